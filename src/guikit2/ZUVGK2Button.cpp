/*
 * Implements the kit's button as a Qt push button whose look and state live in a separate cell.
 * Clicks arrive through Qt's clicked signal, update the cell's state for check boxes and radio
 * buttons, and then send the target action. Painting first copies the widget's live values into
 * the cell, then draws either with the theme's images or through the Qt style, depending on the
 * kind of cell and its native flag.
 */
#include "guikit2/ZUVGK2Button.h"

#include "guikit2/ZUVGK2Additions.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// The theme's check boxes by control size and state (mixed, off, on), normal and disabled.
const QImage &checkBoxImage(zuv::gui::ControlSize size, zuv::gui::CellState state, bool enabled) {
    // Rows follow the control size and columns the state plus one, because Mixed is -1: a small
    // checked box is row 1, column 2. The disabled table must keep the same order.
    static const QImage *const normal[3][3] = {
        {&zuvGK2Image_checkboxMixedRegularIcon, &zuvGK2Image_checkboxUncheckedRegularIcon,
         &zuvGK2Image_checkboxCheckedRegularIcon},
        {&zuvGK2Image_checkboxMixedSmallIcon, &zuvGK2Image_checkboxUncheckedSmallIcon,
         &zuvGK2Image_checkboxCheckedSmallIcon},
        {&zuvGK2Image_checkboxMixedMiniIcon, &zuvGK2Image_checkboxUncheckedMiniIcon,
         &zuvGK2Image_checkboxCheckedMiniIcon}};
    static const QImage *const disabled[3][3] = {
        {&zuvGK2Image_checkboxMixedRegularDisabledIcon, &zuvGK2Image_checkboxUncheckedRegularDisabledIcon,
         &zuvGK2Image_checkboxCheckedRegularDisabledIcon},
        {&zuvGK2Image_checkboxMixedSmallDisabledIcon, &zuvGK2Image_checkboxUncheckedSmallDisabledIcon,
         &zuvGK2Image_checkboxCheckedSmallDisabledIcon},
        {&zuvGK2Image_checkboxMixedMiniDisabledIcon, &zuvGK2Image_checkboxUncheckedMiniDisabledIcon,
         &zuvGK2Image_checkboxCheckedMiniDisabledIcon}};
    return *(enabled ? normal : disabled)[int(size)][int(state) + 1];
}

// Guards the table lookup in checkBoxImage, which does no range check of its own.
bool validSizeAndState(zuv::gui::ControlSize size, zuv::gui::CellState state) {
    return int(size) >= 0 && int(size) <= 2 && int(state) >= -1 && int(state) <= 1;
}

} // namespace

ZUVGK2ButtonCell::ZUVGK2ButtonCell() : ZUVGK2CellSet(zuvGK2NativeButton) {}

const ZUVGK2NinePartImage *ZUVGK2ButtonCell::bezelImage() const {
    if (isNative()) return nullptr;
    // A tint of 1 selects blue; any other value falls through to gray.
    if (controlTint == 1) return highlighted ? &zuvGK2Image_roundedBlueButtonPressed : &zuvGK2Image_roundedBlueButton;
    return highlighted ? &zuvGK2Image_roundedGrayButtonPressed : &zuvGK2Image_roundedGrayButton;
}

void ZUVGK2ButtonCell::drawBezelWithFrame(QPainter &painter, const QRectF &frame) const {
    if (const ZUVGK2NinePartImage *image = bezelImage())
        image->draw(painter, frame, QPainter::CompositionMode_SourceOver, zuv::gk2::zuvgk2BackgroundAlpha(*this),
                    false);
}

// The result may refer to the argument itself, so it must not outlive the image passed in.
const QImage &ZUVGK2ButtonCell::imageToDraw(const QImage &given) const {
    if (isNative() || (buttonType != ZUVGK2SwitchButton && buttonType != ZUVGK2RadioButton) ||
        !validSizeAndState(controlSize, state))
        return given;
    return checkBoxImage(controlSize, state, enabled);
}

void ZUVGK2ButtonCell::drawImage(QPainter &painter, const QImage &given, const QRectF &frame) const {
    const QImage &image = imageToDraw(given);
    // A null image draws nothing, which happens when the given image is used and is empty.
    if (!image.isNull()) painter.drawImage(frame, image);
}

ZUVGK2Button::ZUVGK2Button(QWidget *parent) : ZUVGK2ViewSet<QPushButton>(parent), cell_(newCellOfCellClass()) {
    // Inside this class the name pressed means the private method, which hides Qt's signal of that
    // name; the method runs on a completed click, not on mouse down.
    connect(this, &QPushButton::clicked, this, &ZUVGK2Button::pressed);
    zuvgk2Setup(zuvGK2NativeButton);
}

ZUVGK2Button::ZUVGK2Button(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2ViewSet<QPushButton>(parent), cell_(newCellOfCellClass()) {
    connect(this, &QPushButton::clicked, this, &ZUVGK2Button::pressed);
    zuv::gk2::decodeViewKeys(*this, coder);
    setText(QString::fromStdString(coder.decodeLocalizedString("title")));
    // The type has to come before the state: it makes the button checkable, and Qt ignores
    // setChecked on a button that is not.
    setButtonType(int(coder.decodeInteger("buttonType")));
    const int64_t state = coder.decodeInteger("state");
    // Any negative number in the file means mixed and any positive one means on, so -5 and 7 are
    // accepted too.
    setState(state < 0 ? zuv::gui::CellState::Mixed : state > 0 ? zuv::gui::CellState::On : zuv::gui::CellState::Off);
    const int64_t size = coder.decodeInteger("controlSize");
    setControlSize(size == 1 ? zuv::gui::ControlSize::Small : size == 2 ? zuv::gui::ControlSize::Mini
                                                                         : zuv::gui::ControlSize::Regular);
    zuvgk2Setup(zuvGK2NativeButton);
}

// The kind of cell is settled when the button is built; a later change of the dark flag does not
// swap it. The call to enterGUIKit2 comes before the flag is read and should stay there.
std::unique_ptr<zuv::gui::ButtonCell> ZUVGK2Button::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return std::make_unique<ZUVGK2ButtonCell>();
    return std::make_unique<zuv::gui::ButtonCell>();
}

void ZUVGK2Button::setButtonType(int type) {
    // Every type except momentary light becomes checkable. The size hint depends on the type as
    // well, hence the geometry update.
    cell_->buttonType = type;
    setCheckable(type != ZUVGK2MomentaryLightButton);
    updateGeometry();
    update();
}

// The cell holds all three states while Qt's checked flag has two, so both Mixed and Off leave the
// button unchecked.
void ZUVGK2Button::setState(zuv::gui::CellState state) {
    cell_->state = state;
    setChecked(state == zuv::gui::CellState::On);
    update();
}

void ZUVGK2Button::setControlSize(zuv::gui::ControlSize size) {
    cell_->controlSize = size;
    updateGeometry();
    update();
}

void ZUVGK2Button::setZuvBlueControl(bool blue) {
    cell_->controlTint = blue ? 1 : 0;
    update();
}

bool ZUVGK2Button::isSwitchOrRadio() const {
    return cell_->buttonType == ZUVGK2SwitchButton || cell_->buttonType == ZUVGK2RadioButton;
}

void ZUVGK2Button::pressed() {
    // Qt has already flipped its own checked flag by now, so the new state is taken from the cell
    // and written back through setState. A radio button stays on when clicked again; a check box
    // goes from off or mixed to on, and from on to off.
    if (isSwitchOrRadio())
        setState(cell_->buttonType == ZUVGK2RadioButton || cell_->state != zuv::gui::CellState::On
                     ? zuv::gui::CellState::On
                     : zuv::gui::CellState::Off);
    // Sent after the state change, so a receiver that asks the button sees the new state.
    targetAction_.send(this);
}

// The cell keeps its own copies of these values, and paintEvent calls this before it draws;
// without that call the cell would show an outdated title, font, or pressed or enabled look.
void ZUVGK2Button::syncCell() {
    cell_->enabled = isEnabled();
    cell_->highlighted = isDown();
    cell_->title = text();
    cell_->font = font();
    cell_->controlView = this;
}

QSize ZUVGK2Button::sizeHint() const {
    if (!isSwitchOrRadio()) return QPushButton::sizeHint();
    // The unchecked, enabled image stands for the box's size here and in paintEvent. A 14-wide
    // image with a 50-wide title gives 14 + 4 + 50 = 68; with no title the gap is dropped and the
    // width is 14.
    const QImage &image = checkBoxImage(cell_->controlSize, zuv::gui::CellState::Off, true);
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {image.width() + (text.width() ? 4 + text.width() : 0), std::max(image.height(), text.height())};
}

void ZUVGK2Button::paintEvent(QPaintEvent *) {
    syncCell();
    QStylePainter painter(this);
    prepareText(painter);
    const ZUVGK2ButtonCell *kit = kitCell();
    // A kit cell can still be native, so having one is not enough to use the theme's images.
    const bool skinned = kit && !kit->isNative();
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!drawsFocusFrame()) option.state &= ~QStyle::State_HasFocus;

    if (!isSwitchOrRadio()) {
        if (!skinned) return painter.drawControl(QStyle::CE_PushButton, option);
        kit->drawBezelWithFrame(painter, QRectF(rect()));
        zuv::gui::TextAttributes attributes = kit->textAttributes();
        attributes.alignment = Qt::AlignHCenter;
        zuv::gui::drawVerticallyCenteredInRect(painter, text(), QRectF(rect()), attributes);
        return;
    }

    // A check box or radio button: the box at the left, the title after it.
    const QImage &box = checkBoxImage(cell_->controlSize, zuv::gui::CellState::Off, true);
    const QRectF boxRect(0, (height() - box.height()) / 2, box.width(), box.height());
    if (skinned) {
        // The empty image is only a fallback argument; for a skinned check box or radio button
        // with valid size and state, the cell picks the theme's image instead.
        kit->drawImage(painter, QImage(), boxRect);
    } else {
        option.rect = boxRect.toRect();
        // The option was filled from Qt's checked flag, which cannot express mixed, so the three
        // state bits are cleared and set again from the cell.
        option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        option.state |= cell_->state == zuv::gui::CellState::On    ? QStyle::State_On
                        : cell_->state == zuv::gui::CellState::Off ? QStyle::State_Off
                                                                   : QStyle::State_NoChange;
        painter.drawPrimitive(cell_->buttonType == ZUVGK2RadioButton ? QStyle::PE_IndicatorRadioButton
                                                                     : QStyle::PE_IndicatorCheckBox,
                              option);
    }
    zuv::gui::TextAttributes attributes;
    if (kit) attributes = kit->textAttributes();
    else {
        attributes.font = font();
        attributes.color = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    }
    // The gap of 4 matches the one in sizeHint: in a button 100 wide with a 14-wide box, the title
    // starts at 18 and has 82 left.
    const QRectF titleRect(boxRect.right() + 4, 0, width() - boxRect.right() - 4, height());
    zuv::gui::drawVerticallyCenteredInRect(painter, text(), titleRect, attributes);
}
