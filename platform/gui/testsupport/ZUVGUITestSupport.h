// What the tests of programs with windows share: an X server of their own
// (Xvfb, 1280 × 1024 × 24 at 96 dpi, no TCP) and a window manager for it,
// pixel comparison with reference screenshots, and the test main
// (ZUVGUITestMain.cpp) that runs every test in one zuv::gui::Application on
// Qt's offscreen platform with only DejaVu fonts and a device pixel ratio of 1.
#pragma once

#include <QImage>
#include <QString>

#include <functional>

#include <string>
#include <vector>
#include <sys/types.h>

namespace zuv::guitest {

// Prepares the environment every GUI test and the programs it starts run in:
// a fontconfig file that offers only DejaVu (in the folder given), device
// pixel ratio 1, a private runtime folder and home folder.
void prepareGUIEnvironment(const std::string &folder);

class VirtualDisplay {
  public:
    // Starts Xvfb and waits until it takes connections; valid() tells whether it did.
    VirtualDisplay();
    // Ends the server by its process id.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    bool valid() const { return !name_.empty(); }
    // ":N", what DISPLAY is set to for programs shown on it.
    const std::string &name() const { return name_; }
    pid_t pid() const { return pid_; }
    const std::string &error() const { return error_; }

  private:
    pid_t pid_ = -1;
    std::string name_, error_;
};

// A desktop's window manager on a display: openbox with its own settings,
// started as a child and ended by its process id. It frames the windows,
// gives the focus to the window clicked, moves a window by Alt+drag and
// changes windows by Alt+Tab, as on an operator's desktop. valid() once it
// manages the screen; error() says why not (openbox missing among them).
class WindowManager {
  public:
    explicit WindowManager(const std::string &display, double seconds = 20);
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool valid() const { return error_.empty(); }
    const std::string &error() const { return error_; }

  private:
    pid_t pid_ = -1;
    std::string error_;
};

// A program's arguments with Qt's "-platform xcb -display <name>" added, for
// a test main whose windows go to the virtual display: the display reaches
// Qt on the command line, not in the environment that child processes
// inherit. Lives as long as the application object made with it.
class DisplayArguments {
  public:
    DisplayArguments(int argc, char **argv, const VirtualDisplay &display);
    DisplayArguments(const DisplayArguments &) = delete;
    DisplayArguments &operator=(const DisplayArguments &) = delete;
    int &argc() { return argc_; }
    char **argv() { return pointers_.data(); }

  private:
    std::vector<std::string> arguments_;
    std::vector<char *> pointers_;
    int argc_ = 0;
};

// The main of a test program whose windows are real windows: the GUI
// environment prepared, Xvfb started with the screen ("1920x1200x24"; a
// ZUV_TEST_SCREEN already set wins), one zuv::gui::Application on it through
// Qt's xcb platform, and the tests run; without the display every test is
// skipped with the reason. The program's own first steps (a task server
// forked before any thread) come before it.
int runTestsOnVirtualDisplay(int argc, char **argv, const char *screen);

// Compares the picture with the reference PNG, channel by channel, allowing
// `tolerance` levels for the CPU-specific rounding of Qt's blending. On a
// mismatch the picture and a difference image are written to the build folder
// (ZUV_TEST_BINARY_DIR/screenshots) and message says where. With
// ZUV_UPDATE_SCREENSHOTS=1 the reference is rewritten from the picture instead
// (for developers, after looking at it).
bool comparePixels(const QImage &actual, const std::string &referencePath, std::string *message = nullptr,
                   int tolerance = 3);

} // namespace zuv::guitest

namespace zuv::guitest {

// Runs a program with the arguments on the display (Qt's xcb platform) and
// waits for it. Its exit status, or -1 when it could not be started or was
// ended (by its process id) after the time-out.
int runProgramOnDisplay(const std::string &program, const std::vector<std::string> &arguments,
                        const VirtualDisplay &display, int timeoutSeconds = 60);

// Runs a kit's gallery on the display: "-page <page> -screenshot <file>".
// Its exit status, or -1 when it could not be started or was ended (by its
// process id) after the time-out.
int runGalleryPage(const std::string &gallery, const std::string &page, const std::string &screenshotFile,
                   const VirtualDisplay &display, int timeoutSeconds = 60);

// The picture with every pixel of one colour replaced by another (for showing
// that a changed colour fails the comparison); the count replaced in `count`.
QImage withColorReplaced(const QImage &picture, QRgb from, QRgb to, long *count = nullptr);

// The screenshot test of one gallery page (GoogleTest expectations): the page
// shown on a new virtual display matches "<referenceFolder>/<page>.png", and
// the same picture with its second commonest colour changed does not.
void expectGalleryPageMatchesItsReference(const std::string &gallery, const std::string &referenceFolder,
                                          const std::string &page);

} // namespace zuv::guitest

class QWidget;

namespace zuv::guitest {

// Runs Qt's event loop (and with it the main run loop) until done answers
// true or the time is up; done's last answer.
bool runEventsUntil(const std::function<bool()> &done, double seconds = 20);

// The shown top-level windows (alerts, sheets, panels) with a label whose
// text is the message, the excluded window left out.
std::vector<QWidget *> shownWindowsWithLabel(const QString &message, const QWidget *excluded = nullptr);

// Clicks the button with the title in the first such window shown within five
// seconds; true once no such window is shown any more.
bool answerWindowWithLabel(const QString &message, const QString &button, const QWidget *excluded = nullptr);

} // namespace zuv::guitest
