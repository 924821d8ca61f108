/*
 * Shows the title of the selected item and opens a menu from which another can be chosen. A click
 * or key press first lets the delegate adjust the items, then builds a fresh menu, places it and
 * runs it until it closes; a chosen entry comes back through selectedItem, which stores its index
 * and sends the action. The selection is a bare index that may lie outside the items, so readers
 * go through indexOfSelectedItem when they need a real item. Alignment, line break and colour are
 * kept as raw numbers for archiving and passed on to style_ for drawing.
 */
#include "guikit/ZUVGUIKitPopUpButton.h"

#include "guikit/ZUVGUIResources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Applies to the background and the arrow; the title is drawn without it.
constexpr double DisabledOpacity = 0.3;

struct PopUpSkin {
    std::shared_ptr<ZUVStretchedBitmap> background;
    QImage icon;
    PopUpSkin() {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        background = skin.stretchedBitmapWithName("PopupButton");
        icon = skin.bitmapWithName("DropDownIcon");
    }
};

// Loaded when first needed and shared by all buttons; paintEvent leaves out whichever image is
// missing.
const PopUpSkin &popUpSkin() {
    static const PopUpSkin skin;
    return skin;
}

// The font's size in points (a point is a device-independent pixel).
double fontSize(const QFont &font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); }

} // namespace

ZUVPopUpButtonDelegate::~ZUVPopUpButtonDelegate() = default;
void ZUVPopUpButtonDelegate::prepareMenuForPopupButton(ZUVPopUpButton *) {}

ZUVPopUpButton::ZUVPopUpButton(QWidget *parent) : ZUVBaseControl(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The setters are called even for the default zeros because they also pass the values to
    // style_.
    setAlignment(0);
    setLineBreak(0);
    setTextColor(0);
}

ZUVPopUpButton::ZUVPopUpButton(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseControl(coder, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(unsigned(coder.decodeInteger("alignment")));
    setLineBreak(unsigned(coder.decodeInteger("lineBreak")));
    setTextColor(unsigned(coder.decodeInteger("textColor")));
}

ZUVPopUpButton::~ZUVPopUpButton() = default;

void ZUVPopUpButton::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseControl::encodeWithCoder(archive);
    // Going through int32_t keeps the sign: 4294967295 is written as -1, and the decoding
    // constructor's cast turns it back into 4294967295.
    archive["alignment"] = int64_t(int32_t(alignment_));
    archive["lineBreak"] = int64_t(int32_t(lineBreak_));
    archive["textColor"] = int64_t(int32_t(textColor_));
}

void ZUVPopUpButton::setAlignment(unsigned alignment) {
    alignment_ = alignment;
    style_.setAlignment(alignment);
    // Applies the stored line break to the style again after the alignment, and brings the
    // redisplay with it.
    setLineBreak(lineBreak_);
}

void ZUVPopUpButton::setLineBreak(unsigned lineBreak) {
    lineBreak_ = lineBreak;
    style_.setLineBreak(lineBreak);
    update();
}

void ZUVPopUpButton::setTextColor(unsigned textColor) {
    textColor_ = textColor;
    // The number is kept, and archived, even when the style does not take it.
    if (style_.setTextColor(textColor)) update();
}

long long ZUVPopUpButton::indexOfSelectedItem() const {
    // selectedItem_ starts at 0, so a button without items needs this check to report -1.
    return selectedItem_ >= 0 && selectedItem_ < count() ? selectedItem_ : -1;
}

std::optional<QString> ZUVPopUpButton::titleOfSelectedItem() const {
    // A stored selection beyond the last item is no selection either.
    const long long index = indexOfSelectedItem();
    if (index < 0) return std::nullopt;
    return (*items_)[size_t(index)]->title();
}

void ZUVPopUpButton::removeAllItems() {
    // Reset rather than cleared, so that items() reports none again instead of an empty list.
    items_.reset();
    selectedItem_ = -1;
    update();
}

void ZUVPopUpButton::removeItemAtIndex(long long index) {
    // The cast makes a negative index huge, so one comparison rejects both ends. Without items the
    // count is 0 and every index is rejected, so items_ holds a list below.
    if ((unsigned long long)index >= (unsigned long long)count()) return;
    items_->erase(items_->begin() + index);
    // With item 2 selected, removing item 1 leaves the same item selected at 1, while removing
    // item 2 selects the one before it. Removing a selected item 0 gives -1, no selection, even if
    // others remain.
    if (selectedItem_ >= index) --selectedItem_;
    update();
}

long long ZUVPopUpButton::indexOfItemWithTitle(const QString &title) const {
    if (!items_) return -1;
    const auto found = std::find_if(items_->begin(), items_->end(), [&](const auto &item) { return item->title() == title; });
    return found == items_->end() ? -1 : found - items_->begin();
}

void ZUVPopUpButton::addItemsWithTitles(const QStringList &titles) {
    if (!items_) {
        items_.emplace();
        items_->reserve(size_t(titles.size()));
    }
    // Each title is checked against the list as it grows, so repeats within titles are dropped
    // too: A, B, A adds two items to an empty list.
    for (const QString &title : titles)
        if (indexOfItemWithTitle(title) < 0) items_->push_back(std::make_shared<ZUVPopUpButtonItem>(title));
    // An index stored before the items existed survives if it now fits: selecting 2 and then
    // adding three titles keeps 2.
    if (selectedItem_ < 0 || selectedItem_ >= count()) selectedItem_ = count() > 0 ? 0 : -1;
    update();
}

void ZUVPopUpButton::selectItemAtIndex(long long index) {
    selectedItem_ = index;
    update();
}

void ZUVPopUpButton::selectItemWithTitle(const QString &title) {
    const long long index = indexOfItemWithTitle(title);
    if (index >= 0) selectItemAtIndex(index);
}

void ZUVPopUpButton::setEnabledForItemAtIndex(bool enabled, long long index) {
    // No redisplay is needed: the flag is read when makeMenu builds the next menu, not in
    // paintEvent.
    if ((unsigned long long)index < (unsigned long long)count()) (*items_)[size_t(index)]->setEnabled(enabled);
}

void ZUVPopUpButton::selectedItem(QAction *entry) {
    selectedItem_ = entry->data().toLongLong();
    // Sent after the index is stored, so that the receiver already reads the new selection. It is
    // sent even when the same entry is chosen again.
    sendAction();
    update();
}

QMenu *ZUVPopUpButton::makeMenu() {
    auto *menu = new QMenu(QStringLiteral("Contextual Menu"));
    for (long long i = 0; i < count(); ++i) {
        const ZUVPopUpButtonItem &item = *(*items_)[size_t(i)];
        QAction *entry = menu->addAction(item.title());
        // selectedItem reads this index back, so the items must keep their order while the menu is
        // open.
        entry->setData(i);
        entry->setEnabled(item.enabled());
        entry->setCheckable(true);
        entry->setChecked(i == selectedItem_);
        // With the button as the connection's context, Qt drops the connection if the button is
        // destroyed.
        connect(entry, &QAction::triggered, this, [this, entry] { selectedItem(entry); });
    }
    return menu;
}

QPoint ZUVPopUpButton::menuLocation(const QMenu &menu) const {
    const QRect frame = geometry();
    // Taken from the menu's own font, so the font must be set before this is called.
    const double rowHeight = fontSize(menu.font()) + 5;
    // One row per entry up to the selected one rises above the button's bottom edge.
    const double top = frame.y() + frame.height() - 1 - double(selectedItem_ + 1) * rowHeight;
    // For a button at y = 100, 22 high, with a 13-point font and item 2 selected, the top is 100 +
    // 22 - 1 - 3 * 18 = 67. A selection of -1 moves up no rows and gives 121.
    return QPoint(frame.x() - 15, int(std::floor(top)));
}

void ZUVPopUpButton::showMenu(QMenu *menu) {
    menu->setMinimumWidth(width());
    QFont font = QApplication::font();
    const double size = fontSize(style_.font());
    if (size > 0) font.setPixelSize(int(std::lround(size)));
    menu->setFont(font);
    const QPoint location = menuLocation(*menu);
    // The location is in the parent's coordinates, as geometry() is; without a parent it is
    // already a screen position.
    menu->exec(parentWidget() ? parentWidget()->mapToGlobal(location) : location);
}

void ZUVPopUpButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF bounds(rect());
    const double alpha = isEnabled() ? 1.0 : DisabledOpacity;
    if (popUpSkin().background) popUpSkin().background->drawInContext(painter, bounds, alpha);
    const QImage &icon = popUpSkin().icon;
    if (!icon.isNull()) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(alpha);
        // Centred, an odd pixel above rather than below (the half is rounded up from the bottom).
        painter.drawImage(
            QPointF(bounds.x() + bounds.width() - 10, std::floor((bounds.height() - icon.height()) * 0.5)), icon);
        painter.restore();
    }
    // In a button 100 wide the title runs from 7 to 85 and the arrow starts at 90.
    if (const auto title = titleOfSelectedItem())
        zuv::gui::drawVerticallyCenteredInRect(
            painter, *title, QRectF(bounds.x() + 7, bounds.y(), bounds.width() - 22, bounds.height()),
            style_.attributes());
}

void ZUVPopUpButton::mousePressEvent(QMouseEvent *event) {
    ZUVBaseControl::mousePressEvent(event);
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    event->accept(); // the click is the button's, not its superview's
    popUpMenu();
}

void ZUVPopUpButton::keyPressEvent(QKeyEvent *event) {
    const bool opens = event->modifiers() == Qt::NoModifier &&
                       (event->key() == Qt::Key_Space || event->key() == Qt::Key_Up || event->key() == Qt::Key_Down);
    // A key with a modifier, such as Shift+Space, goes to the base class, as does every key while
    // the button is disabled.
    if (!opens || !isEnabled()) return ZUVBaseControl::keyPressEvent(event);
    event->accept();
    popUpMenu();
}

void ZUVPopUpButton::popUpMenu() {
    if (delegate_) delegate_->prepareMenuForPopupButton(this);
    // Built after the delegate call so that its changes show. The menu has no parent and is
    // deleted here, once showMenu has returned and the chosen entry has been handled.
    std::unique_ptr<QMenu> menu(makeMenu());
    showMenu(menu.get());
}
