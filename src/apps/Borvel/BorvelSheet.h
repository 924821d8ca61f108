// What Borvel's sheets share: the kit's buttons and the one-column table of
// status lines (their panel is the kit's, zuv::guikit::paintSheetPanel).
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

class ZUVButton;

namespace borvel {

// A button of the kit on the sheet whose action goes to the target.
ZUVButton *makeSheetButton(QWidget &sheet, QObject *target, const char *label, const char *action);

// The table's one column: the lines (held by the owner) as they were at the last reload.
class SheetLinesModel : public QAbstractTableModel {
  public:
    SheetLinesModel(const std::vector<std::string> &lines, QString title, QObject *parent)
        : QAbstractTableModel(parent), lines_(lines), title_(std::move(title)) {}
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : int(lines_.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int, Qt::Orientation orientation, int role) const override;
    void reload() {
        beginResetModel();
        endResetModel();
    }

  private:
    const std::vector<std::string> &lines_;
    QString title_;
};

} // namespace borvel
