/*
 * Drives the windows of an X display over a connection of its own: it reads the window tree, sends
 * keys and mouse events through XTEST and copies pixels back. A null display_ marks a display that
 * cannot be used, and the public input methods check for it first. windows() is the base of the
 * waits and of picture(): the waits ask it repeatedly inside runEventsUntil, so this process keeps
 * handling its own events meanwhile. Input is synced to the server and followed by a short run of
 * events, so that its effects can show before the next step.
 */
#include "platform/gui/testsupport/ZUVXInputDriver.h"

#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace zuv::guitest {

namespace {

// A window may go between the question and the answer: its errors are no
// reason to end the test program (Xlib's own handler would).
int ignoreXErrors(Display *, XErrorEvent *) { return 0; }

// The X key symbol of a Qt key: the printable ASCII keys are their own
// symbols (letters in lower case, as the unshifted key reads).
KeySym keysymOf(Qt::Key key) {
    // Qt numbers these keys by their capital ASCII letters, X by the character itself: Qt::Key_A
    // is 65 and becomes 97, the symbol of 'a'. Shift therefore has to come from the modifiers,
    // never from the key.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return KeySym(std::tolower(int(key)));
    // Both sides number F1 to F35 without gaps, so the offset carries over: F5 is XK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + KeySym(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backtab: return XK_ISO_Left_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_Meta: return XK_Super_L;
    // Callers take NoSymbol as a key that cannot be sent and report a test failure.
    default: return NoSymbol;
    }
}

// The modifier keys held for the modifiers, in the order they are pressed.
std::vector<KeySym> modifierKeys(Qt::KeyboardModifiers modifiers) {
    std::vector<KeySym> keys;
    // pressKey lets the keys go in the reverse of this order. Other flags, such as the keypad's,
    // add no key.
    if (modifiers & Qt::ControlModifier) keys.push_back(XK_Control_L);
    if (modifiers & Qt::AltModifier) keys.push_back(XK_Alt_L);
    if (modifiers & Qt::ShiftModifier) keys.push_back(XK_Shift_L);
    if (modifiers & Qt::MetaModifier) keys.push_back(XK_Super_L);
    return keys;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME, read as Latin-1, when the first is
// absent, empty or of another type.
QString titleOf(Display *display, ::Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == utf8 && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
    // Freed outside the condition above, since Xlib may hand out a buffer even when the type or
    // format does not fit.
    if (data) XFree(data);
    if (!title.isEmpty()) return title;
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLatin1(name);
        XFree(name);
    }
    return title;
}

// The channel of a pixel under its mask, scaled to 0...255.
int channel(unsigned long pixel, unsigned long mask) {
    // Without a set bit the loop below would have nothing to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long most = mask >> shift;
    // Multiplied before it is divided, so narrow channels keep their range: under the mask 0xF800
    // the shift is 11 and the greatest value 31, so 31 gives 255 and 16 gives 4080 / 31 = 131.
    return int(((pixel & mask) >> shift) * 255 / most);
}

// The point of the window (its middle when null) on the screen.
QPoint rootPoint(Display *display, ::Window window, QPoint at) {
    XWindowAttributes attributes;
    // A window that has gone leaves the point as it was given.
    if (!XGetWindowAttributes(display, window, &attributes)) return at;
    // QPoint(0, 0) counts as null too, so it means the middle and not the corner: in a window of
    // 200 by 100 it becomes (100, 50).
    if (at.isNull()) at = QPoint(attributes.width / 2, attributes.height / 2);
    int x = 0, y = 0;
    ::Window child = 0;
    // The server does the translation, so it also holds for a window that sits inside a window
    // manager's frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), at.x(), at.y(), &x, &y, &child);
    return QPoint(x, y);
}

} // namespace

XInputDriver::XInputDriver(const std::string &display) {
    // Set before the first request. Xlib keeps one handler for the whole process, so it also
    // applies to the process's other X connections.
    XSetErrorHandler(ignoreXErrors);
    display_ = XOpenDisplay(display.c_str());
    if (!display_) {
        error_ = "the display " + display + " takes no connection";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // Closed again, so that a non-null display_ means both a connection and XTEST, which is
        // all that valid() looks at.
        XCloseDisplay(display_);
        display_ = nullptr;
        error_ = "the display " + display + " has no XTEST extension";
    }
}

XInputDriver::~XInputDriver() {
    if (display_) XCloseDisplay(display_);
}

void XInputDriver::sync() {
    if (display_) XSync(display_, False);
}

// Lists the root window's viewable children in the order XQueryTree gives them, bottom to top.
// waitForWindow and picture() rely on that order.
std::vector<XInputDriver::Window> XInputDriver::windows() {
    std::vector<Window> shown;
    if (!display_) return shown;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window that went after the tree was read fails here and is left out, as are unmapped
        // ones.
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        // The parent is the root window, so x and y are already places on the screen.
        shown.push_back({children[i], titleOf(display_, children[i]),
                         QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                         attributes.override_redirect != 0});
    }
    if (children) XFree(children);
    return shown;
}

// Polls windows() and searches from the end of the list, so that the topmost match wins.
XInputDriver::Window XInputDriver::waitForWindow(const std::function<bool(const Window &)> &matches, double seconds) {
    Window found;
    runEventsUntil(
        [&] {
            const std::vector<Window> shown = windows();
            const auto topmost = std::find_if(shown.rbegin(), shown.rend(), matches);
            // Written anew at every poll, so after a timeout it holds the empty Window with the id
            // 0 and no stale match.
            found = topmost == shown.rend() ? Window() : *topmost;
            return found.id != 0;
        },
        seconds);
    return found;
}

XInputDriver::Window XInputDriver::waitForWindowTitled(const QString &title, double seconds,
                                                       const std::vector<WindowId> &excluded) {
    return waitForWindow(
        [&](const Window &window) {
            // Popups do not count even with the right title. The excluded ids let a caller wait
            // for a second window with the title of one already open.
            return !window.popup && window.title == title &&
                   std::find(excluded.begin(), excluded.end(), window.id) == excluded.end();
        },
        seconds);
}

// A window that is only unmapped counts as gone too, because windows() lists viewable ones alone.
bool XInputDriver::waitUntilGone(WindowId window, double seconds) {
    return runEventsUntil(
        [&] {
            const std::vector<Window> shown = windows();
            return std::none_of(shown.begin(), shown.end(), [&](const Window &each) { return each.id == window; });
        },
        seconds);
}

XInputDriver::Window XInputDriver::waitForPopup(double seconds) {
    return waitForWindow([](const Window &window) { return window.popup; }, seconds);
}

bool XInputDriver::waitUntilNoPopup(double seconds) {
    return runEventsUntil(
        [&] {
            const std::vector<Window> shown = windows();
            return std::none_of(shown.begin(), shown.end(), [](const Window &window) { return window.popup; });
        },
        seconds);
}

bool XInputDriver::focus(WindowId window, double seconds) {
    if (!display_ || !window) return false;
    XRaiseWindow(display_, window);
    // The server refuses the focus to a window that is not viewable. ignoreXErrors swallows that
    // error, and the wait below then ends with false.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    sync();
    return runEventsUntil(
        [&] {
            ::Window focused = 0;
            int revert = 0;
            XGetInputFocus(display_, &focused, &revert);
            // The window itself must hold the focus; one of its child windows holding it does not
            // count.
            return focused == window;
        },
        seconds);
}

// Callers check display_ first. A symbol that no key of the display's keyboard map carries sends
// nothing and gives false.
bool XInputDriver::sendKey(unsigned long keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (!code) return false;
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    sync();
    return true;
}

void XInputDriver::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!display_) return;
    const KeySym symbol = keysymOf(key);
    if (symbol == NoSymbol) {
        ADD_FAILURE() << "the key " << QKeySequence(key).toString().toStdString() << " has no X key symbol";
        return;
    }
    const std::vector<KeySym> held = modifierKeys(modifiers);
    // The modifiers go down first and come up last, in reverse: Ctrl+Shift+S is Control down,
    // Shift down, S down and up, Shift up, Control up.
    for (KeySym modifier : held) sendKey(modifier, true);
    sendKey(symbol, true);
    sendKey(symbol, false);
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) sendKey(*modifier, false);
    // the program's turn before the next key
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::pressKeys(const QKeySequence &sequence) {
    // Each chord lets its modifiers go before the next begins, so Ctrl+K, Ctrl+C presses Control
    // twice.
    for (int i = 0; i < sequence.count(); ++i) pressKey(sequence[i].key(), sequence[i].keyboardModifiers());
}

void XInputDriver::type(const std::string &text) {
    if (!display_) return;
    for (const char c : text) {
        // The Latin-1 key symbols are their characters.
        const KeySym symbol = KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        // A character without a key is reported and skipped; the rest of the text is still typed.
        if (!code) {
            ADD_FAILURE() << "no key types '" << c << "'";
            continue;
        }
        // Level 0 is what the key gives without Shift. For 'A' the key is that of 'a', whose level
        // 0 differs from the wanted symbol, so Shift is held.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
        if (shifted) sendKey(XK_Shift_L, true);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) sendKey(XK_Shift_L, false);
        sync();
    }
    // The condition is never true, so this runs events for the whole time given.
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::click(WindowId window, QPoint at, Qt::MouseButton button) {
    if (!display_ || !window) return;
    // X numbers the buttons 1 left, 2 middle and 3 right; a button other than these is sent as the
    // left one.
    const unsigned number = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 2 : 1;
    // XTEST button events carry no place and land where the pointer is, so the pointer moves
    // first.
    moveTo(window, at);
    XTestFakeButtonEvent(display_, number, True, CurrentTime);
    sync();
    XTestFakeButtonEvent(display_, number, False, CurrentTime);
    sync();
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::doubleClick(WindowId window, QPoint at) {
    if (!display_ || !window) return;
    moveTo(window, at);
    // No events are run between the two clicks, which keeps them close together in time.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        sync();
    }
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::wheel(WindowId window, QPoint at, int notches) {
    if (!display_ || !window || notches == 0) return;
    moveTo(window, at);
    // X's buttons 4 and 5 are the wheel's notches up and down.
    const unsigned number = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display_, number, True, CurrentTime);
        XTestFakeButtonEvent(display_, number, False, CurrentTime);
        sync();
        runEventsUntil([] { return false; }, 0.02);
    }
    runEventsUntil([] { return false; }, 0.05);
}

// The pointer goes to a place on the screen and the window is not raised: if another window covers
// that point, that one gets the input. focus() raises a window first.
void XInputDriver::moveTo(WindowId window, QPoint at) {
    if (!display_ || !window) return;
    const QPoint onScreen = rootPoint(display_, window, at);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), onScreen.x(), onScreen.y(), CurrentTime);
    sync();
    runEventsUntil([] { return false; }, 0.05);
}

// The key stays down on the display until releaseKey sends its release; the destructor does not.
void XInputDriver::holdKey(Qt::Key key) {
    if (!display_) return;
    const KeySym symbol = keysymOf(key);
    if (symbol == NoSymbol || !sendKey(symbol, true)) ADD_FAILURE() << "the key " << int(key) << " has no X key";
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::releaseKey(Qt::Key key) {
    if (!display_) return;
    const KeySym symbol = keysymOf(key);
    if (symbol == NoSymbol || !sendKey(symbol, false)) ADD_FAILURE() << "the key " << int(key) << " has no X key";
    runEventsUntil([] { return false; }, 0.05);
}

void XInputDriver::drag(WindowId from, QPoint fromAt, WindowId to, QPoint toAt, bool quick) {
    if (!display_ || !from || !to) return;
    // Both points are worked out before the button goes down, so a window that moves along with
    // the drag does not shift its own target.
    const QPoint start = rootPoint(display_, from, fromAt), end = rootPoint(display_, to, toAt);
    const std::string name = DisplayString(display_);
    std::atomic<bool> done{false};
    // The thread uses this function's locals by reference, so it has to be joined before they go.
    // It opens its own connection because display_ stays with the calling thread.
    std::thread hand([&] {
        Display *display = XOpenDisplay(name.c_str());
        if (display) {
            const auto pause = [&](int milliseconds) {
                XSync(display, False);
                // The pauses add up to about 1.3 seconds with the hold; a quick drag skips the
                // hold and quarters the rest, 940 ms becoming 235.
                std::this_thread::sleep_for(std::chrono::milliseconds(quick ? milliseconds / 4 : milliseconds));
            };
            const auto moveTo = [&](QPoint at) { XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime); };
            moveTo(start);
            pause(100);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            pause(100);
            // Past the drag distance first, then on in steps, each its own motion event.
            constexpr int kSteps = 16;
            for (int step = 1; step <= kSteps; ++step) {
                // Counted from the start each time, so rounding does not add up: from (0, 0) to
                // (160, 80), step 1 is at (10, 5) and step 16 exactly at the end.
                moveTo(start + (end - start) * step / kSteps);
                pause(40);
            }
            // Held over the target while it answers where the drop would go.
            if (!quick)
                for (const QPoint nudge : {QPoint(1, 0), QPoint(0, 0)}) {
                    // One pixel aside and back, since only a change of place makes a motion event.
                    moveTo(end + nudge);
                    pause(200);
                }
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            pause(100);
            XCloseDisplay(display);
        }
        // Set even when the connection failed, so the wait below does not run to its limit.
        done = true;
    });
    runEventsUntil([&] { return done.load(); }, 30);
    hand.join();
    // Gives the program time to handle the drop before the caller looks at the result.
    runEventsUntil([] { return false; }, 0.2);
}

QString XInputDriver::windowManagerName() {
    if (!display_) return QString();
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    ::Window manager = 0;
    // The root window's property holds the id of a window of the manager, whose title is the
    // manager's name. Xlib returns 32-bit items as longs, which is why the data is read as a
    // ::Window.
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        manager = *reinterpret_cast<::Window *>(data);
    if (data) XFree(data);
    return manager ? titleOf(display_, manager) : QString();
}

XInputDriver::WindowId XInputDriver::openWindow(const QString &title, const QRect &frame) {
    if (!display_) return 0;
    const int screen = DefaultScreen(display_);
    const ::Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), frame.x(), frame.y(), unsigned(frame.width()),
                            unsigned(frame.height()), 0, BlackPixel(display_, screen), WhitePixel(display_, screen));
    const QByteArray name = title.toUtf8();
    XStoreName(display_, window, name.constData());
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.constData()), int(name.size()));
    // Placed where asked, as a program that remembers its place asks for it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = frame.x(), hints.y = frame.y(), hints.width = frame.width(), hints.height = frame.height();
    // Set before the window is mapped, as a window manager reads the hints when it places the
    // window.
    XSetWMNormalHints(display_, window, &hints);
    XMapRaised(display_, window);
    sync();
    // Waits up to 5 seconds to be shown. The id is returned either way, so a caller that needs it
    // visible has to check.
    runEventsUntil(
        [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
        },
        5);
    return window;
}

void XInputDriver::closeWindow(WindowId window) {
    if (!display_ || !window) return;
    XDestroyWindow(display_, window);
    sync();
}

XInputDriver::WindowId XInputDriver::windowOf(const QWidget *widget) {
    const QWidget *window = widget ? widget->window() : nullptr;
    // A widget that has not been given a native window yet has no window handle and gives 0.
    return window && window->windowHandle() ? WindowId(window->windowHandle()->winId()) : 0;
}

std::string XInputDriver::applicationDisplay() {
    // Null when Qt runs on a platform other than X11, which leads to the empty string.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    return display ? DisplayString(display) : std::string();
}

QImage XInputDriver::screenPicture() {
    if (!display_) return QImage();
    const Screen *screen = DefaultScreenOfDisplay(display_);
    XImage *image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, unsigned(WidthOfScreen(screen)),
                              unsigned(HeightOfScreen(screen)), AllPlanes, ZPixmap);
    if (!image) return QImage();
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Scaling by the image's own masks makes this work for 16-bit screens as well as
            // 24-bit ones.
            line[x] = qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

QImage XInputDriver::picture(WindowId window) {
    const std::vector<Window> shown = windows();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const Window &each) { return each.id == window; });
    if (found == shown.end()) return QImage();
    // Uncovered, and its newly shown parts drawn by its program before the picture is taken.
    const bool onTop = std::none_of(found + 1, shown.end(), [&](const Window &above) {
        return above.frame.intersects(found->frame);
    });
    if (!onTop) {
        XRaiseWindow(display_, window);
        sync();
        runEventsUntil([] { return false; }, 0.5);
    }
    const QImage screen = screenPicture();
    // Cut to the part on the screen: a frame that begins 10 pixels left of it and is 100 wide
    // gives a picture 90 wide.
    return screen.copy(found->frame.intersected(screen.rect()));
}

QString XInputDriver::saveScreenshot(const QString &name) {
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const QString folder = QString::fromUtf8(binary ? binary : ".") + "/screenshots";
    QDir().mkpath(folder);
    QString safe = name;
    // Names of parameterized tests contain slashes, which would read as folders:
    // "Sizes/Menu.Opens/0" becomes "Sizes_Menu.Opens_0".
    safe.replace('/', '_');
    const QString path = folder + "/" + safe + ".png";
    const QImage screen = screenPicture();
    return !screen.isNull() && screen.save(path, "PNG") ? path : QString();
}

// Has to go before the driver it refers to and while its test is still the current one, so it
// belongs after the driver in the test or its fixture.
XScreenshotsOnFailure::~XScreenshotsOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        test ? QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name()) : "failure";
    const QString path = driver_.saveScreenshot(name + "-display");
    if (!path.isEmpty()) std::fprintf(stderr, "screenshot: %s\n", qPrintable(path));
}

} // namespace zuv::guitest
