// Keyboard focus and the keys of panels, apart from any one kit.
//
// A control shows the keyboard focus with a ring in its kit's colour: a text
// entry control whenever it has the focus (its caret is there), any other
// control only when the focus reached it by the keyboard (Tab, Backtab, a
// shortcut), so that a clicked button does not light up. The ring is drawn
// inside the control's bounds after the control has painted itself (a scroll
// area's round its viewport), so a picture of the control shows it.
//
// A panel or sheet presses its default button on Return or keypad Enter and
// its cancel button on Escape, when the key reaches the window unused (a text
// field passes Return on; a focused button takes it itself). Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

namespace zuv::gui {

// The ring's colour at the moment of drawing; an invalid colour draws no ring
// (the platform's own focus frame serves then).
using FocusRingColor = std::function<QColor()>;

// The ring's pen width in pixels and the radius of its corners.
inline constexpr double kFocusRingWidth = 2.0;
inline constexpr double kFocusRingRadius = 3.0;

// Draws the control's ring while it shows the keyboard focus. Installing it
// again replaces the colour.
ZUV_EXPORT void installFocusRing(QWidget &control, FocusRingColor color);

// Whether the control draws its ring now (also false without a ring).
ZUV_EXPORT bool showsFocusRing(const QWidget &control);

// Line edits, spin boxes, editable text views and combo boxes: they show the
// focus whenever they have it.
ZUV_EXPORT bool isTextEntryControl(const QWidget &control);

// The ring round the bounds, just inside them.
ZUV_EXPORT void drawFocusRing(QPainter &painter, const QRectF &bounds, const QColor &color);

// What a key does in a panel: Return and keypad Enter (no other modifier)
// press the default button, Escape the cancel button.
enum class PanelKey { None, Default, Cancel };
ZUV_EXPORT PanelKey panelKeyOf(const QKeyEvent &event);

// Makes the window press its buttons on these keys (setting a button does too).
ZUV_EXPORT void handlePanelKeys(QWidget &window);

// The window's default and cancel buttons (null: none; without a default
// button of its own, the window's visible default push button serves). A button is pressed
// as a click: a Qt button's click(), or the kit button's performClick(); a
// hidden or disabled one is not pressed and the key goes on.
ZUV_EXPORT void setDefaultButton(QWidget &window, QWidget *button);
ZUV_EXPORT void setCancelButton(QWidget &window, QWidget *button);
ZUV_EXPORT QWidget *defaultButton(const QWidget &window);
ZUV_EXPORT QWidget *cancelButton(const QWidget &window);

// An alert's cancel button among its buttons, each given with its title: the
// shown one titled "Cancel", which Escape presses; null when no shown button
// is, so that Escape never chooses one of the alert's other answers.
ZUV_EXPORT QWidget *alertCancelButton(std::initializer_list<std::pair<QWidget *, QString>> buttons);

// Presses the button for the key, when the window has one that can be
// pressed; true when it was pressed.
ZUV_EXPORT bool pressPanelButton(QWidget &window, const QKeyEvent &event);

} // namespace zuv::gui
