#include "guikit2/ZUVGK2PopUpButton.h"

#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGK2Menu.h"
#include "platform/base/ZUVValue.h"

#include <QAbstractItemView>

ZUVGK2PopUpButtonDelegate::~ZUVGK2PopUpButtonDelegate() = default;

ZUVGK2PopUpButtonCell::ZUVGK2PopUpButtonCell() : ZUVGK2CellSet(zuvGK2NativePopUpButton) {}

ZUVGK2PopUpButtonCell::ZUVGK2PopUpButtonCell(const QString &titleOfSelectedItem, bool pullsDown)
    : zuv::gui::PopUpButtonCell(titleOfSelectedItem, pullsDown), ZUVGK2CellSet(zuvGK2NativePopUpButton) {}

void ZUVGK2PopUpButtonCell::setMenu(QMenu *menu) {
    if (menu && !isNative() && !qobject_cast<ZUVGK2Menu *>(menu)) {
        auto *copy = new ZUVGK2Menu(*menu);
        copy->setParent(menu, copy->windowFlags());
        menu = copy;
    }
    zuv::gui::PopUpButtonCell::setMenu(menu);
}

const QImage &ZUVGK2PopUpButtonCell::arrowImage() const {
    return pullsDown ? zuvGK2Image_comboIcon : zuvGK2Image_dropDownIcon;
}

bool ZUVGK2PopUpButtonCell::drawBorderAndBackgroundWithFrame(QPainter &painter, const QRectF &frame,
                                                             const QWidget *view) const {
    if (isNative()) return false;
    const double alpha = zuv::gk2::zuvgk2BackgroundAlpha(*this);
    if (!qobject_cast<const QAbstractItemView *>(view) && (bezeled || bordered))
        zuvGK2Image_popUpButton.draw(painter, frame, QPainter::CompositionMode_SourceOver, alpha, false);
    zuv::gk2::drawCenteredInRect(painter, arrowImage(), indicatorFrameForCellFrame(frame),
                                 QPainter::CompositionMode_SourceOver, alpha);
    return true;
}

void ZUVGK2PopUpButtonCell::drawTitle(QPainter &painter, const QString &title, const QRectF &rect,
                                      const QWidget *view) const {
    if (isNative()) return zuv::gui::PopUpButtonCell::drawTitle(painter, title, rect, view);
    zuv::gui::TextAttributes attributes = textAttributes();
    if (view) attributes.font = view->font();
    zuv::gui::drawVerticallyCenteredInRect(painter, title, rect, attributes);
}

ZUVGK2PopUpButton::ZUVGK2PopUpButton(QWidget *parent) : ZUVGK2ViewSet<zuv::gui::PopUpButton>(parent) {
    setCell(newCellOfCellClass());
    zuvgk2Setup(zuvGK2NativePopUpButton);
}

ZUVGK2PopUpButton::ZUVGK2PopUpButton(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2ViewSet<zuv::gui::PopUpButton>(parent) {
    setCell(newCellOfCellClass());
    zuv::gk2::decodeViewKeys(*this, coder);
    setPullsDown(coder.decodeBool("pullsDown"));
    if (const zuv::Value *items = coder.decodeValue("items"); items && items->array())
        for (const zuv::Value &item : *items->array())
            if (const std::string *title = item.string()) addItemWithTitle(QString::fromStdString(*title));
    zuvgk2Setup(zuvGK2NativePopUpButton);
}

std::unique_ptr<zuv::gui::PopUpButtonCell> ZUVGK2PopUpButton::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    std::unique_ptr<zuv::gui::PopUpButtonCell> cell;
    if (zuvGK2IsDark) cell = std::make_unique<ZUVGK2PopUpButtonCell>();
    else cell = std::make_unique<zuv::gui::PopUpButtonCell>();
    cell->bordered = true;
    return cell;
}

void ZUVGK2PopUpButton::selectFirstWhenWasEmpty(int countBefore) {
    if (legacy_ && countBefore == 0 && numberOfItems() > 0) selectItemAtIndex(0);
}

void ZUVGK2PopUpButton::addItemsWithTitles(const QStringList &titles) {
    const int before = numberOfItems();
    for (const QString &title : titles) zuv::gui::PopUpButton::addItemWithTitle(title);
    selectFirstWhenWasEmpty(before);
}

QAction *ZUVGK2PopUpButton::addItemWithTitle(const QString &title) {
    const int before = numberOfItems();
    QAction *item = zuv::gui::PopUpButton::addItemWithTitle(title);
    selectFirstWhenWasEmpty(before);
    return item;
}

void ZUVGK2PopUpButton::mousePressEvent(QMouseEvent *event) {
    if (delegate_) delegate_->prepareMenuForPopupButton(*this);
    zuv::gui::PopUpButton::mousePressEvent(event);
}
