// What the tests of the kit's widgets share: pictures of a widget on a
// transparent ground, mouse and key events sent straight to it, an active
// window for mouse-over, and a target that counts actions.
#pragma once

#include "platform/base/ZUVValue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace kittest {

// Counts the actions it receives and remembers their senders.
class ActionTarget : public QObject {
    Q_OBJECT
  public:
    std::vector<QObject *> senders;
    Q_INVOKABLE void didAct(QObject *sender) { senders.push_back(sender); }
};

// The widget drawn alone on a transparent picture of its size.
inline QImage picture(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline int alphaAt(const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The rows that hold any ink, first and last; (-1, -1) for a blank picture.
inline std::pair<int, int> inkedRows(const QImage &image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

inline void mouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}
inline void press(QWidget &w, QPointF at) { mouse(w, QEvent::MouseButtonPress, at); }
inline void drag(QWidget &w, QPointF at) { mouse(w, QEvent::MouseMove, at); }
inline void release(QWidget &w, QPointF at) { mouse(w, QEvent::MouseButtonRelease, at); }
inline void click(QWidget &w, QPointF at) {
    press(w, at);
    release(w, at);
}

inline void key(QWidget &widget, QEvent::Type type, int qtKey, bool autoRepeat = false,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, qtKey, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&widget, &event);
}

// A top-level window made active, for widgets that care about the key window.
struct ActiveWindow {
    QWidget window;
    explicit ActiveWindow(QSize size = QSize(300, 200)) { window.resize(size); }
    bool activate() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

inline void enter(QWidget &widget) {
    QEnterEvent event(QPointF(1, 1), widget.mapTo(widget.window(), QPointF(1, 1)), widget.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&widget, &event);
}
inline void leave(QWidget &widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

} // namespace kittest
