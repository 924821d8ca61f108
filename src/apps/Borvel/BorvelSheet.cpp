#include "BorvelSheet.h"

#include "ZUVButton.h"
#include "ZUVGUIResources.h"

#include <QDialog>

namespace borvel {

void paintSheetPanel(QDialog &sheet) {
    const ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, skin.colorWithName("Background2"));
    palette.setColor(QPalette::WindowText, skin.colorWithName("Text1"));
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
}

ZUVButton *makeSheetButton(QWidget &sheet, QObject *target, const char *label, const char *action) {
    auto *made = new ZUVButton(&sheet);
    made->setLabel(label);
    made->sizeToFit();
    made->setFixedHeight(24);
    made->setMinimumWidth(made->width());
    made->setTarget(target);
    made->setAction(action);
    made->setEnabled(true);
    return made;
}

QVariant SheetLinesModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= lines_.size())
        return QVariant();
    return QString::fromStdString(lines_[size_t(index.row())]);
}

QVariant SheetLinesModel::headerData(int, Qt::Orientation orientation, int role) const {
    return role == Qt::DisplayRole && orientation == Qt::Horizontal ? QVariant(title_) : QVariant();
}

} // namespace borvel
