// A table column's identifier: its header section's data in this role
// (QAbstractItemModel::headerData, horizontal).
#pragma once

#include <Qt>

namespace zuv::gui {

constexpr int ColumnIdentifierRole = Qt::UserRole + 0x4349; // 'CI'

} // namespace zuv::gui
