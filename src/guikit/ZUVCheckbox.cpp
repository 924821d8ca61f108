/*
 * Implements a check box twice, as a widget and as a table delegate, over one shared set of
 * images. In the widget, mouse, keyboard and caption clicks all end in toggleState, which changes
 * the value and sends the action. The table delegate holds no value: it reads the check state from
 * the model to draw and writes the opposite state back on a click.
 */
#include "guikit/ZUVCheckbox.h"

#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIResources.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double DisabledOpacity = 0.3;
constexpr uint16_t SpaceKeyCode = 49;

struct CheckboxImages {
    QImage checked, unchecked, uncheckedDisabled;
    CheckboxImages() {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        checked = skin.bitmapWithName("CheckboxChecked");
        unchecked = skin.bitmapWithName("CheckboxUnchecked");
        uncheckedDisabled = skin.bitmapWithName("CheckboxUncheckedDisabled");
    }
};

// Loaded on first use and shared by the widget and the table cell for the rest of the run.
const CheckboxImages &checkboxImages() {
    static const CheckboxImages images;
    return images;
}

} // namespace

ZUVCheckbox::ZUVCheckbox(QWidget *parent) : ZUVBaseControl(parent) { setFocusPolicy(Qt::StrongFocus); }

ZUVCheckbox::ZUVCheckbox(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseControl(coder, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setBoolValue(coder.decodeBool("boolValue"));
}

ZUVCheckbox::~ZUVCheckbox() = default;

void ZUVCheckbox::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseControl::encodeWithCoder(archive);
    archive["boolValue"] = boolValue_;
}

// Sends no action, so loading from an archive or setting the value by program does not look like a
// user's click.
void ZUVCheckbox::setBoolValue(bool value) {
    boolValue_ = value;
    update();
}

void ZUVCheckbox::toggleState() {
    if (!isEnabled()) return;
    // Inverted before the action is sent, so the script or target already reads the new value. The
    // repaint comes last and shows whatever value the handler leaves.
    boolValue_ = !boolValue_;
    sendAction();
    update();
}

void ZUVCheckbox::zuvTextLabelClicked(ZUVTextLabel *, bool mouseDown) {
    // toggleState makes the enabled test, so clicking the caption of a disabled box changes
    // nothing.
    if (!mouseDown) toggleState();
}

void ZUVCheckbox::paintEvent(QPaintEvent *) {
    // A disabled box uses these same images at lower opacity, so it still shows whether it is on;
    // the separate disabled image serves only the table cell. The x position below uses the
    // checked image's width in both states, so the left edge does not move on toggling: in a view
    // 100 wide with a 16 wide image it is 84.
    const QImage &image = boolValue_ ? checkboxImages().checked : checkboxImages().unchecked;
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(isEnabled() ? 1.0 : DisabledOpacity);
    // The box sits at the bottom-right corner of the view.
    painter.drawImage(QPointF(width() - checkboxImages().checked.width(), height() - image.height()), image);
}

void ZUVCheckbox::mousePressEvent(QMouseEvent *event) {
    // Acts on the press, without waiting for the release as the caption does.
    if (event->button() == Qt::LeftButton) toggleState();
}

void ZUVCheckbox::keyPressEvent(QKeyEvent *event) {
    if (zuv::gui::virtualKeyCode(*event) != SpaceKeyCode) return ZUVBaseControl::keyPressEvent(event);
    toggleState();
}

void ZUVCheckbox::focusInEvent(QFocusEvent *event) {
    if (isEnabled()) {
        firstResponder_ = true;
        update();
    }
    ZUVBaseControl::focusInEvent(event);
}

void ZUVCheckbox::focusOutEvent(QFocusEvent *event) {
    firstResponder_ = false;
    update();
    ZUVBaseControl::focusOutEvent(event);
}

void ZUVCheckbox::changeEvent(QEvent *event) {
    // Only an enabled box takes the keyboard focus.
    if (event->type() == QEvent::EnabledChange) setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    ZUVBaseControl::changeEvent(event);
}

// ---- the table cell ----

ZUVCheckboxCell::ZUVCheckboxCell(QObject *parent) : QStyledItemDelegate(parent) {}

ZUVCheckboxCell::Images ZUVCheckboxCell::imagesFor(bool enabled) {
    const CheckboxImages &images = checkboxImages();
    // No image exists for a disabled box that is on.
    if (!enabled) return {images.uncheckedDisabled, images.uncheckedDisabled};
    return {images.unchecked, images.checked};
}

// A disabled item that is on gets the disabled unchecked image, since both entries are then the
// same.
QImage ZUVCheckboxCell::imageForState(bool on, bool enabled) {
    const Images images = imagesFor(enabled);
    return on ? images.alternateImage : images.image;
}

namespace {
// A partially checked item counts as off, so it is drawn unchecked and the next click makes it
// checked. An item without a check state reads as 0, also off.
bool itemIsOn(const QModelIndex &index) { return index.data(Qt::CheckStateRole).toInt() == Qt::Checked; }
bool itemIsEnabled(const QStyleOptionViewItem &option, const QModelIndex &index) {
    // Both the view's option and the item's own flags must allow it.
    return (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
}
QRectF boxRect(const QStyleOptionViewItem &option, const QImage &image) {
    const QRectF cell(option.rect);
    // At the left edge of the cell and centred in height: a cell at y = 40 that is 24 high puts a
    // 16 high image at 40 + (24 - 16) / 2 = 44. Painting and hit testing share this so that clicks
    // match the drawn box.
    return QRectF(QPointF(cell.x(), cell.y() + (cell.height() - image.height()) / 2), QSizeF(image.size()));
}
} // namespace

void ZUVCheckboxCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QImage image = imageForState(itemIsOn(index), itemIsEnabled(option, index));
    if (image.isNull()) return;
    // The painter belongs to the view and is used for other cells too, so its state is put back.
    // The base paint is not called, so no item text or selection is drawn here.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(boxRect(option, image).topLeft(), image);
    painter->restore();
}

QSize ZUVCheckboxCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return checkboxImages().checked.size();
}

bool ZUVCheckboxCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    // Only a mouse release can toggle; false for everything else tells the view that the event was
    // not used here.
    if (event->type() != QEvent::MouseButtonRelease || !itemIsEnabled(option, index) ||
        !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The rest of the cell does not toggle, so a click beside the box is left to the view.
    if (mouse->button() != Qt::LeftButton || !boxRect(option, checkboxImages().checked).contains(mouse->position()))
        return false;
    // The answer is the model's own: if it refuses the change, the event counts as unhandled and
    // the box keeps its state.
    return model->setData(index, itemIsOn(index) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
