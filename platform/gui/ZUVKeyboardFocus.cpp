/*
 * Two kinds of helper object do the work through event filters: one draws a control's ring over
 * its finished paint, the other turns keys that reach a window into button presses. Each helper is
 * a child of the widget it serves and is found again by searching that widget's children. No
 * separate table of widgets is kept, and Qt deletes the helper along with its widget.
 */
#include "platform/gui/ZUVKeyboardFocus.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace zuv::gui {

namespace {

// Paints a control's ring after the control. A scroll area paints on its
// viewport, so its ring goes there; the focus events come to the control.
class FocusRing : public QObject {
  public:
    FocusRing(QWidget &control, FocusRingColor color) : QObject(&control), control_(control), color_(std::move(color)) {
        control.installEventFilter(this);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(&control)) area->viewport()->installEventFilter(this);
    }
    void setColor(FocusRingColor color) { color_ = std::move(color); }

    bool shows() const {
        // Read-only is asked afresh each time, so a line edit made read-only needs keyboardFocus_
        // from its next paint on, like a button.
        if (!control_.hasFocus() || !(isTextEntryControl(control_) || keyboardFocus_)) return false;
        // An empty function is tested first because calling it would throw std::bad_function_call.
        return color_ && color_().isValid();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The filter also sits on a scroll area's viewport, so focus events that are not the
            // control's own are passed over. The reason is noted before falling through to the
            // repaint that depends on it.
            if (watched == &control_) noteFocusReason(static_cast<QFocusEvent *>(event)->reason());
            [[fallthrough]];
        case QEvent::FocusOut:
            // update() only schedules a paint; whether the ring is there is decided by shows()
            // when that paint arrives. This is also how a ring is wiped on focus loss.
            if (watched == &control_) surface()->update();
            break;
        case QEvent::Paint:
            if (watched == surface() && !painting_ && shows()) return paintWithRing(*surface(), event);
            break;
        default: break;
        }
        return false;
    }

  private:
    QWidget *surface() const {
        auto *area = qobject_cast<QAbstractScrollArea *>(&control_);
        return area ? area->viewport() : &control_;
    }

    // The keyboard's own moves light the ring, a click puts it out; the
    // focus coming back with the window or from a menu is as it was; any
    // other move follows whether the window shows focus cues (Qt marks a
    // window once the keyboard moved the focus in it).
    void noteFocusReason(Qt::FocusReason reason) {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: keyboardFocus_ = true; break;
        case Qt::MouseFocusReason: keyboardFocus_ = false; break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason: break;
        // The reasons above that only break keep the old value: a button focused by a click stays
        // without a ring when its window is activated again.
        default: keyboardFocus_ = control_.window()->testAttribute(Qt::WA_KeyboardFocusChange); break;
        }
    }

    bool paintWithRing(QWidget &surface, QEvent *event) {
        // The event is sent again from inside the filter so that the control paints first.
        // painting_ lets this nested event pass through; without it the filter would call itself
        // without end. The painter is opened only afterwards, since a widget can have just one
        // active painter at a time.
        painting_ = true;
        QCoreApplication::sendEvent(&surface, event);
        painting_ = false;
        QPainter painter(&surface);
        drawFocusRing(painter, QRectF(surface.rect()), color_());
        // True stops the outer delivery, which would otherwise paint the control a second time,
        // over the ring.
        return true;
    }

    QWidget &control_;
    FocusRingColor color_;
    bool keyboardFocus_ = false;
    bool painting_ = false;
};

// The helper object a widget holds among its children, if any.
template <class Helper>
Helper *helperOf(const QWidget &widget) {
    // Only direct children are searched, so a helper that belongs to a nested control is not taken
    // for this widget's own.
    for (QObject *child : widget.children())
        if (auto *helper = dynamic_cast<Helper *>(child)) return helper;
    return nullptr;
}

FocusRing *focusRingOf(const QWidget &control) { return helperOf<FocusRing>(control); }

// A window's default and cancel buttons; it presses them on the keys that
// reach the window unused.
class PanelButtons : public QObject {
  public:
    explicit PanelButtons(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

    // QPointer turns null when its button is deleted. A deleted default button thus makes way for
    // the window's default push button, and a deleted cancel button leaves Escape unused.
    QPointer<QWidget> defaultButton, cancelButton;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || watched != parent()) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!pressPanelButton(*static_cast<QWidget *>(watched), *key)) return false;
        // Qt stops passing a key up the parents only when it was both handled and accepted. When
        // nothing was pressed, the false above lets the key go on.
        key->accept();
        return true;
    }
};

PanelButtons *panelButtonsOf(const QWidget &window) { return helperOf<PanelButtons>(window); }

PanelButtons &makePanelButtons(QWidget &window) {
    // Reusing the helper keeps both buttons in one object and the filter installed once, whichever
    // setter is called first.
    if (PanelButtons *buttons = panelButtonsOf(window)) return *buttons;
    return *new PanelButtons(window);
}

bool pressButton(QWidget *button) {
    // isVisible() and isEnabled() also take the ancestors into account, so a button inside a
    // hidden or disabled group is refused.
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    if (auto *qtButton = qobject_cast<QAbstractButton *>(button)) {
        qtButton->click();
        return true;
    }
    bool pressed = false;
    // A button that is no QAbstractButton is called by name. The call fails when there is no
    // invokable performClick() returning bool, and the key counts as used only if that method
    // answers true. The direct connection is what makes the return value available at once.
    return QMetaObject::invokeMethod(button, "performClick", Qt::DirectConnection, Q_RETURN_ARG(bool, pressed)) &&
           pressed;
}

// Without a default button of its own the window's default push button
// serves, as in Qt's dialogs.
QWidget *defaultPushButton(const QWidget &window) {
    // The search covers the whole subtree, including dialogs parented to the window; comparing
    // window() leaves their buttons out.
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->isDefault() && button->window() == &window && button->isVisible()) return button;
    return nullptr;
}

} // namespace

void installFocusRing(QWidget &control, FocusRingColor color) {
    // The existing ring keeps its keyboardFocus_ state, and no repaint is requested, so the new
    // colour appears with the next paint.
    if (FocusRing *ring = focusRingOf(control)) return ring->setColor(std::move(color));
    new FocusRing(control, std::move(color));
}

bool showsFocusRing(const QWidget &control) {
    const FocusRing *ring = focusRingOf(control);
    return ring && ring->shows();
}

bool isTextEntryControl(const QWidget &control) {
    if (auto *line = qobject_cast<const QLineEdit *>(&control)) return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(&control)) return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(&control)) return !plain->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(&control)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(&control) != nullptr;
}

void drawFocusRing(QPainter &painter, const QRectF &bounds, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setPen(QPen(color, kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen covers half its width on either side of its path. With width 2 the inset is 1, so
    // bounds of 100 by 20 give a path of 98 by 18 whose stroke just touches the edge instead of
    // being clipped.
    const double inset = kFocusRingWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), kFocusRingRadius, kFocusRingRadius);
    painter.restore();
}

PanelKey panelKeyOf(const QKeyEvent &event) {
    // Auto-repeat is refused so that holding Return presses once. The keypad modifier is masked
    // out because keypad Enter carries it; Shift+Return still gives None.
    if (event.isAutoRepeat() || (event.modifiers() & ~Qt::KeypadModifier)) return PanelKey::None;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return PanelKey::Default;
    case Qt::Key_Escape: return PanelKey::Cancel;
    default: return PanelKey::None;
    }
}

void handlePanelKeys(QWidget &window) { makePanelButtons(window); }

void setDefaultButton(QWidget &window, QWidget *button) { makePanelButtons(window).defaultButton = button; }
void setCancelButton(QWidget &window, QWidget *button) { makePanelButtons(window).cancelButton = button; }

QWidget *defaultButton(const QWidget &window) {
    const PanelButtons *buttons = panelButtonsOf(window);
    // A button that was set is returned even while hidden or disabled. There is no fallback then:
    // pressButton refuses it and the key goes on.
    return buttons && buttons->defaultButton ? buttons->defaultButton.data() : defaultPushButton(window);
}

QWidget *cancelButton(const QWidget &window) {
    const PanelButtons *buttons = panelButtonsOf(window);
    return buttons ? buttons->cancelButton.data() : nullptr;
}

QWidget *alertCancelButton(std::initializer_list<std::pair<QWidget *, QString>> buttons) {
    // Removing "&" drops Qt's mnemonic mark, so "&Cancel" matches. isHidden() ignores hidden
    // ancestors, unlike isVisible(), so the button can be found before its alert is on screen.
    for (const auto &[button, title] : buttons)
        if (button && !button->isHidden() && QString(title).remove('&').compare("Cancel", Qt::CaseInsensitive) == 0)
            return button;
    return nullptr;
}

bool pressPanelButton(QWidget &window, const QKeyEvent &event) {
    switch (panelKeyOf(event)) {
    case PanelKey::Default: return pressButton(defaultButton(window));
    case PanelKey::Cancel: return pressButton(cancelButton(window));
    case PanelKey::None: return false;
    }
    return false;
}

} // namespace zuv::gui
