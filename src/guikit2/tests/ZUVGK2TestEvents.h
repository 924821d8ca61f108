// Input the kit's tests give widgets: clicks and the keyboard focus.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace zuv::gk2test {

// A left press and release at the point.
inline void click(QWidget &widget, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent down(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(&widget, &up);
}

// Shows the widget's window and gives the widget the focus (carets then show without blinking).
inline void giveFocus(QWidget &widget) {
    QApplication::setCursorFlashTime(0);
    widget.window()->show();
    widget.window()->activateWindow();
    widget.setFocus();
    for (int i = 0; i < 100 && !widget.hasFocus(); ++i) QApplication::processEvents();
    ASSERT_TRUE(widget.hasFocus());
}

} // namespace zuv::gk2test
