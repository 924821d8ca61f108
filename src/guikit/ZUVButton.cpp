/*
 * Turns mouse and key events into one press state and draws the button from it. Left clicks and
 * Return or Enter share mouseDown and mouseUp, and a release that still finds the button pressed
 * runs the script or action, or goes to the delegate as a Command-click. The Command state is
 * known only from key events, so a button with a delegate takes the focus while the mouse is over
 * it. Handlers just change fields and ask for a repaint; paintEvent derives the look from those
 * fields. Bitmaps and text attributes are shared by all buttons.
 */
#include "guikit/ZUVButton.h"

#include "platform/gui/ZUVGUIBundles.h"
#include "guikit/ZUVGUIResources.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double DisabledBackgroundOpacity = 0.6;
constexpr double DisabledIconOpacity = 0.3;
constexpr uint16_t ReturnKeyCode = 36, EnterKeyCode = 76;

// What the class fetches once from the skin: the bitmaps of the kinds, and
// the label's attributes enabled and disabled.
struct ButtonSkin {
    // Indexed by background kind. Slot 4, the kind without a background, is never filled and stays
    // null.
    std::shared_ptr<ZUVStretchedBitmap> normal[6], pressed[6];
    zuv::gui::TextAttributes enabledText, disabledText;

    ButtonSkin() {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        // The rows must stay in the order of ZUVButton::Background, since the kind is used
        // directly as the index: kind 5 loads "ContextButton" and "ContextButtonPushed".
        const char *const names[6][2] = {{"RoundGradientButton", "RoundGradientButtonPressed"},
                                         {"RoundGradientBlueButton", "RoundGradientBlueButtonPressed"},
                                         {"LargeButton", "LargeButtonPressed"},
                                         {"LargeRedButton", "LargeRedButtonPressed"},
                                         {nullptr, nullptr},
                                         {"ContextButton", "ContextButtonPushed"}};
        for (int kind = 0; kind < 6; ++kind)
            if (names[kind][0]) {
                normal[kind] = skin.stretchedBitmapWithName(names[kind][0]);
                pressed[kind] = skin.stretchedBitmapWithName(names[kind][1]);
            }
        const QFont font = skin.fontOfSize("standardtext");
        enabledText = ZUVGUIResources::stringAttributesWithFont(font, skin.colors().text1(), skin.textAlignCenter());
        disabledText =
            ZUVGUIResources::stringAttributesWithFont(font, skin.colors().text1Disabled(), skin.textAlignCenter());
        enabledText.fontSmoothing = disabledText.fontSmoothing = false;
    }
};

// Built on the first call, not at program start, and then kept until exit, so later changes to the
// skin do not reach it.
const ButtonSkin &buttonSkin() {
    static const ButtonSkin skin;
    return skin;
}

bool isReturnOrEnter(const QKeyEvent &event) {
    const uint16_t code = zuv::gui::virtualKeyCode(event);
    return code == ReturnKeyCode || code == EnterKeyCode;
}

} // namespace

ZUVButtonDelegate::~ZUVButtonDelegate() = default;
// Answering false makes the button draw its own label and icons even while Command is held.
bool ZUVButtonDelegate::getCmdLabel(ZUVButton *, CmdLook &) { return false; }
void ZUVButtonDelegate::cmdClickedButton(ZUVButton *) {}

ZUVButton::ZUVButton(QWidget *parent) : ZUVBaseView(parent) { setFocusPolicy(Qt::StrongFocus); }

ZUVButton::ZUVButton(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    setLabel(QString::fromStdString(coder.decodeLocalizedString("label")));
    if (coder.containsValue("iconName")) setIconName(QString::fromStdString(coder.decodeString("iconName")));
    if (coder.containsValue("altIconName")) setAltIconName(QString::fromStdString(coder.decodeString("altIconName")));
    // Without the key the button keeps the enabled state of one made by code.
    if (coder.containsValue("enabled")) setEnabled(coder.decodeBool("enabled"));
    // Assigned directly, as a view under construction needs no repaint. Unknown kinds are kept as
    // they are; backgroundBitmap answers null for them.
    background_ = int32_t(coder.decodeInteger(coder.containsValue("color") ? "color" : "background"));
    setTag(int32_t(coder.decodeInteger("tag")));
    setMouseOverBackground(coder.decodeBool("mouseOverBackground"));
    setNoBackgroundWhenDisabled(coder.decodeBool("noBackgroundWhenDisabled"));
    // Called for false as well, because this setter also gives a decoded button its focus policy;
    // the other constructor sets the policy itself.
    setRefusesFirstResponder(coder.decodeBool("refusesFirstResponder"));
}

ZUVButton::~ZUVButton() = default;

// Target, action and delegate are not written here, so they have to be connected again after
// loading.
void ZUVButton::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["label"] = label_.toStdString();
    archive["iconName"] = iconName_.toStdString();
    archive["altIconName"] = altIconName_.toStdString();
    archive["enabled"] = enabled_;
    // Always written under "background", even if it was read from "color". Only the low 32 bits
    // are kept, so 4294967297 would be stored as 1.
    archive["background"] = int64_t(int32_t(background_));
    archive["tag"] = int64_t(int32_t(tag_));
    archive["mouseOverBackground"] = mouseOverBackground_;
    archive["noBackgroundWhenDisabled"] = noBackgroundWhenDisabled_;
    archive["refusesFirstResponder"] = refusesFirstResponder_;
}

void ZUVButton::setLabel(const QString &label) {
    if (label == label_) return;
    label_ = label;
    setNeedsDisplay(true);
}

void ZUVButton::setIconName(const QString &name) {
    iconName_ = name;
    // An empty name clears only the stored name; iconImage_ keeps the image it had.
    if (!name.isEmpty()) setIconImage(zuv::gui::namedImage(name.toStdString()));
}

void ZUVButton::setAltIconName(const QString &name) {
    altIconName_ = name;
    if (!name.isEmpty()) altIconImage_ = zuv::gui::namedImage(name.toStdString());
}

void ZUVButton::setIconImage(const QImage &image) {
    iconImage_ = image;
    setNeedsDisplay(true);
}

void ZUVButton::setBackground(int64_t background) {
    background_ = background;
    setNeedsDisplay(true);
}

void ZUVButton::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setNeedsDisplay(true);
}

void ZUVButton::setDelegate(ZUVButtonDelegate *delegate) {
    delegate_ = delegate;
    // Worked out only here, so a delegate whose answers change later must be set again. It is
    // false for a null delegate, which lets mouseUp call delegate_ without a test of its own. The
    // pointer is not owned: call setDelegate(nullptr) before the delegate is destroyed.
    cmdEvent_ = delegate && delegate->answersGetCmdLabel() && delegate->answersCmdClickedButton();
    enableTracking();
}

void ZUVButton::setMouseOverBackground(bool flag) {
    mouseOverBackground_ = flag;
    // Clearing the flag leaves tracking on, since a delegate may depend on it too; nothing turns
    // tracking_ off again.
    if (flag) enableTracking();
}

void ZUVButton::setRefusesFirstResponder(bool flag) {
    refusesFirstResponder_ = flag;
    setFocusPolicy(flag ? Qt::NoFocus : Qt::StrongFocus);
}

void ZUVButton::enableTracking() {
    if (tracking_) return;
    tracking_ = true;
    setMouseTracking(true);
}

void ZUVButton::sizeToFit() {
    // The huge bounds keep the label from being wrapped or cut while it is measured. A text width
    // of 50.2 gives 51 + 24 = 75; the height stays as it is.
    const QSizeF size = zuv::gui::boundingSizeOfText(label_, QSizeF(1e6, 1e6), buttonSkin().enabledText);
    resize(int(std::ceil(size.width())) + 24, height());
}

void ZUVButton::buttonClicked() {
    // The inherited sendAction only runs the script, so the fallback to the target is made here.
    if (!sendAction()) targetAction_.send(this);
}

// Goes straight to the action: the pressed look is not shown, and a held Command key does not
// divert the click to the delegate.
bool ZUVButton::performClick() {
    if (!enabled_) return false;
    buttonClicked();
    return true;
}

std::shared_ptr<ZUVStretchedBitmap> ZUVButton::backgroundBitmap(int64_t kind, bool pressed) {
    // Keeps the index inside the six slots. Kind 4 passes this test but still gives null, as its
    // slot is empty.
    if (kind < 0 || kind > 5) return nullptr;
    return pressed ? buttonSkin().pressed[kind] : buttonSkin().normal[kind];
}

// Reads the flags stored by the last modifier key event, not the keyboard itself.
bool ZUVButton::commandKeyDown() const { return modifierFlags_ & zuv::gui::CommandKeyMask; }

bool ZUVButton::commandLook(ZUVButtonDelegate::CmdLook &look) const {
    // The delegate is asked again at every paint while Command is held, so its answer may change
    // between paints; it should be quick and must not rely on being called once.
    return cmdEvent_ && commandKeyDown() && delegate_ && delegate_->getCmdLabel(const_cast<ZUVButton *>(this), look);
}

void ZUVButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF bounds(rect());
    // Both conditions must hold: a disabled button with noBackgroundWhenDisabled_ shows no
    // background even under the mouse.
    const bool backgroundShows = (!mouseOverBackground_ || mouseOver_) && (!noBackgroundWhenDisabled_ || enabled_);
    if (backgroundShows)
        if (auto bitmap = backgroundBitmap(background_, pressed_))
            bitmap->drawInContext(painter, bounds, enabled_ ? 1.0 : DisabledBackgroundOpacity);

    ZUVButtonDelegate::CmdLook look;
    // When the delegate answers false, anything it wrote into the look is replaced here.
    if (!commandLook(look)) look = {label_, iconImage_, altIconImage_};
    if (!look.label.isEmpty())
        zuv::gui::drawVerticallyCenteredInRect(painter, look.label, bounds,
                                               enabled_ ? buttonSkin().enabledText : buttonSkin().disabledText);
    // A pressed button without a pressed icon keeps showing the normal one.
    const QImage &icon = pressed_ && !look.altIcon.isNull() ? look.altIcon : look.icon;
    if (icon.isNull()) return;
    // Rounded down to whole coordinates so the icon is not blurred by a half-pixel offset: in a
    // button 100 wide, an icon 15 wide goes to floor(50 - 7.5) = 42.
    const QPointF at(std::floor(float(bounds.center().x() - icon.width() / 2.0f)),
                     std::floor(float(bounds.center().y() - icon.height() / 2.0f)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Set only after the background and label are drawn, so it dims the icon alone; the disabled
    // label has its own text attributes.
    painter.setOpacity(enabled_ ? 1.0 : DisabledIconOpacity);
    painter.drawImage(at, icon);
}

// ---- pressing and releasing ----

void ZUVButton::mouseDown() {
    if (!enabled_) return;
    pressed_ = true;
    setNeedsDisplay(true);
}

void ZUVButton::mouseDragged(const QPointF &location) {
    if (!enabled_) return;
    // Dragging out drops the pressed look and dragging back restores it. A release outside
    // therefore finds pressed_ false and mouseUp sends nothing.
    const bool inside = QRectF(rect()).contains(location);
    if (inside == pressed_) return;
    pressed_ = inside;
    setNeedsDisplay(true);
}

void ZUVButton::mouseUp() {
    if (!enabled_ || !pressed_) return;
    // The click is handled before pressed_ is cleared, so isPressed() is still true inside the
    // handler and the button must still exist when it returns.
    if (cmdEvent_ && commandKeyDown()) delegate_->cmdClickedButton(this);
    else buttonClicked();
    pressed_ = false;
    setNeedsDisplay(true);
}

void ZUVButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return ZUVBaseView::mousePressEvent(event);
    mouseDown();
}

void ZUVButton::mouseMoveEvent(QMouseEvent *event) {
    // With tracking on, moves also arrive with no button held; this test keeps mere hovering from
    // pressing the button.
    if (event->buttons() & Qt::LeftButton) mouseDragged(event->position());
}

void ZUVButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return ZUVBaseView::mouseReleaseEvent(event);
    mouseUp();
}

void ZUVButton::keyPressEvent(QKeyEvent *event) {
    // A modifier key only updates the stored flags and is then passed on; it never presses the
    // button.
    if (const auto flags = zuv::gui::modifierFlagsAfterModifierKey(*event)) {
        flagsChanged(*flags);
        return ZUVBaseView::keyPressEvent(event);
    }
    // Repeats of a held key are passed on, so holding Return presses only once.
    if (!isReturnOrEnter(*event) || event->isAutoRepeat()) return ZUVBaseView::keyPressEvent(event);
    haveFirstKeyDownEvent_ = true;
    mouseDown();
}

void ZUVButton::keyReleaseEvent(QKeyEvent *event) {
    if (const auto flags = zuv::gui::modifierFlagsAfterModifierKey(*event)) {
        flagsChanged(*flags);
        return ZUVBaseView::keyReleaseEvent(event);
    }
    if (!isReturnOrEnter(*event)) return ZUVBaseView::keyReleaseEvent(event);
    // The window system pairs each repeat of a held key with a release: the key is still down.
    if (event->isAutoRepeat()) return;
    if (haveFirstKeyDownEvent_) return mouseUp();
    ZUVBaseView::keyReleaseEvent(event);
}

// ---- mouse-over and the Command key ----

void ZUVButton::mouseEntered() {
    // Recorded even while disabled, so the background is right if the button is enabled with the
    // mouse already over it.
    mouseOver_ = true;
    if (!enabled_) return;
    // Without the focus, presses of the Command key would not reach flagsChanged and the
    // delegate's look could not appear.
    if (delegate_) setFocus(Qt::MouseFocusReason);
    if (mouseOverBackground_) setNeedsDisplay(true);
}

void ZUVButton::mouseExited() {
    mouseOver_ = false;
    if (delegate_ && hasFocus()) {
        clearFocus();
        if (cmdEvent_ && commandKeyDown()) {
            // Having given up the focus, the button will not see Command released; without this
            // reset it would keep the Command look.
            modifierFlags_ = 0;
            setNeedsDisplay(true);
        }
    }
    if (enabled_ && mouseOverBackground_) setNeedsDisplay(true);
}

void ZUVButton::flagsChanged(uint32_t flags) {
    // The exclusive or leaves just the bits that differ: going from Shift to Shift+Command sets
    // the Command bit here, while adding Shift alone does not and causes no repaint.
    const bool commandChanged = (flags ^ modifierFlags_) & zuv::gui::CommandKeyMask;
    modifierFlags_ = flags;
    if (cmdEvent_ && commandChanged) setNeedsDisplay(true);
}

// Entered and exited are reported only once tracking is on and while the window is active.
void ZUVButton::enterEvent(QEnterEvent *event) {
    if (tracking_ && isActiveWindow()) mouseEntered();
    ZUVBaseView::enterEvent(event);
}

void ZUVButton::leaveEvent(QEvent *event) {
    // The mouseOver_ test prevents a second exit when changeEvent has already reported the mouse
    // gone.
    if (tracking_ && mouseOver_) mouseExited();
    ZUVBaseView::leaveEvent(event);
}

void ZUVButton::changeEvent(QEvent *event) {
    // A window that is no longer active reports the mouse gone.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && tracking_ && mouseOver_) mouseExited();
    ZUVBaseView::changeEvent(event);
}
