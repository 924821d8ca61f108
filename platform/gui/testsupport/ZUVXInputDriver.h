// The test driver of another program's windows on an X display (the tests'
// VirtualDisplay): the windows found by their titles as the display holds
// them, and only the display's own input sent to them through the XTEST
// extension, as if from the keyboard and the mouse: keys with modifiers (Alt
// and a menu title's letter opens the menu, arrows and Return choose an
// item), clicks at a point of a window. Pictures of windows as the display
// shows them. For programs the in-process driver (ZUVInputDriver.h) cannot
// reach, such as a child process. Test support only.
#pragma once

#include <QImage>
#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <string>
#include <vector>

struct _XDisplay;
class QWidget;

namespace zuv::guitest {

class XInputDriver {
  public:
    // An X window id.
    using WindowId = unsigned long;
    // A shown top-level window: its title, its place on the screen, and
    // whether it is a popup (a menu or tooltip, which no window manager places).
    struct Window {
        WindowId id = 0;
        QString title;
        QRect frame;
        bool popup = false;
    };

    // Connects to the display (":N"); valid() tells whether it could, and
    // whether the display has the XTEST extension.
    explicit XInputDriver(const std::string &display);
    ~XInputDriver();
    XInputDriver(const XInputDriver &) = delete;
    XInputDriver &operator=(const XInputDriver &) = delete;
    bool valid() const { return display_ != nullptr; }
    const std::string &error() const { return error_; }

    // The shown top-level windows, bottom to top (under a window manager, the frames it put around them).
    std::vector<Window> windows();
    // Waits for a shown window that matches (the topmost); an id of 0 after the time.
    Window waitForWindow(const std::function<bool(const Window &)> &matches, double seconds = 10);
    // Waits for a shown window with the title (_NET_WM_NAME, else WM_NAME), not one of the excluded.
    Window waitForWindowTitled(const QString &title, double seconds = 10, const std::vector<WindowId> &excluded = {});
    // Waits until the window is no longer shown; false when it still is.
    bool waitUntilGone(WindowId window, double seconds = 10);
    // Waits for a shown popup (an open menu); an id of 0 after the time.
    Window waitForPopup(double seconds = 5);
    // Waits until no popup is shown; false when one still is.
    bool waitUntilNoPopup(double seconds = 5);

    // Raises the window and gives it the input focus, as a click on it would
    // (a display without a window manager has nobody else to do it); false
    // when it does not have the focus within the time.
    bool focus(WindowId window, double seconds = 5);

    // A press and release of the key with the modifiers held (Shift, Control, Alt, Meta).
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The sequence pressed chord by chord.
    void pressKeys(const QKeySequence &sequence);
    // The text typed key by key, Shift held for the characters on a key's
    // shifted level (capitals, '_', ':'); Latin-1 characters only.
    void type(const std::string &text);
    // A press and release of the mouse button at the point of the window (its middle when null).
    void click(WindowId window, QPoint at = QPoint(), Qt::MouseButton button = Qt::LeftButton);
    // Two clicks of the left button at the point, within the double-click time.
    void doubleClick(WindowId window, QPoint at = QPoint());
    // The mouse wheel turned by `notches` at the point of the window: positive
    // scrolls the content up (towards its start), negative down.
    void wheel(WindowId window, QPoint at, int notches);
    // The pointer moved to the point of the window (its middle when null), no button pressed.
    void moveTo(WindowId window, QPoint at);
    // A key (a modifier such as Qt::Key_Alt too) pressed or let go on its own,
    // for holds that other input comes into.
    void holdKey(Qt::Key key);
    void releaseKey(Qt::Key key);
    // A drag as the hand makes it: the left button pressed at the point of
    // one window, the pointer moved in steps to the point of another (or the
    // same) and held there a moment, then let go. The events come from a
    // thread of the driver's own, on a connection of its own, while this
    // thread runs its events: a program in this process that runs a drag
    // loop of its own, as Qt's drag and drop does, sees the whole drag.
    // A quick one is a flick of the hand, over in a quarter of a second and
    // not held over its end (a window that its manager moves needs no hold).
    void drag(WindowId from, QPoint fromAt, WindowId to, QPoint toAt, bool quick = false);

    // The name of the window manager that manages the screen (as it names
    // itself on the root window's _NET_SUPPORTING_WM_CHECK), or "" without one.
    QString windowManagerName();
    // A plain window of another program (the driver's connection is its
    // client), shown with the title at the place; it goes with closeWindow
    // or the driver.
    WindowId openWindow(const QString &title, const QRect &frame);
    void closeWindow(WindowId window);

    // The X window that shows the widget's window in this process, or 0.
    static WindowId windowOf(const QWidget *widget);
    // The display this process's windows are on (":N"), or "" when it has none.
    static std::string applicationDisplay();

    // The window's picture as the display shows it (the window raised first), or a null image.
    QImage picture(WindowId window);
    // The whole screen's picture.
    QImage screenPicture();
    // The screen's picture written to ZUV_TEST_BINARY_DIR/screenshots/<name>.png; the path, or "" when it failed.
    QString saveScreenshot(const QString &name);

  private:
    // Every request sent and answered.
    void sync();
    bool sendKey(unsigned long keysym, bool press);

    _XDisplay *display_ = nullptr;
    std::string error_;
};

// Writes the screen's picture when the current test has failed by the time it goes.
class XScreenshotsOnFailure {
  public:
    explicit XScreenshotsOnFailure(XInputDriver &driver) : driver_(driver) {}
    ~XScreenshotsOnFailure();
    XScreenshotsOnFailure(const XScreenshotsOnFailure &) = delete;
    XScreenshotsOnFailure &operator=(const XScreenshotsOnFailure &) = delete;

  private:
    XInputDriver &driver_;
};

} // namespace zuv::guitest
