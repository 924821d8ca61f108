/*
 * Builds the sheets' buttons at one height and answers the status table from a list that the owner
 * keeps, so the model stores no lines itself.
 */
#include "apps/Borvel/BorvelSheet.h"

#include "guikit/ZUVButton.h"

namespace borvel {

ZUVButton *makeSheetButton(QWidget &sheet, QObject *target, const char *label, const char *action) {
    auto *made = new ZUVButton(&sheet);
    made->setLabel(label);
    made->sizeToFit();
    made->setFixedHeight(24);
    made->setMinimumWidth(made->width());
    made->setTarget(target);
    made->setAction(action);
    return made;
}

QVariant SheetLinesModel::data(const QModelIndex &index, int role) const {
    // The row is checked against the owner's list as it stands now: with two lines, row 2 gives an
    // empty QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= lines_.size())
        return QVariant();
    return QString::fromStdString(lines_[size_t(index.row())]);
}

QVariant SheetLinesModel::headerData(int, Qt::Orientation orientation, int role) const {
    return role == Qt::DisplayRole && orientation == Qt::Horizontal ? QVariant(title_) : QVariant();
}

} // namespace borvel
