/*
 * Gives GUI tests their surroundings: a private environment, an X server, a window manager, child
 * programs, picture comparison and waits on Qt's event loop. prepareGUIEnvironment changes the
 * process's own environment, which later children copy, so it has to run before the Application is
 * made and before anything is started. A VirtualDisplay's name then reaches the test's own windows
 * through DisplayArguments, and other programs through the DISPLAY of a copied environment. A
 * gallery test chains these parts: a display, a program that writes a PNG, then comparePixels.
 * Children are held by process id, with -1 for none, and are waited for after they are ended.
 */
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/base/ZUVQuitSignals.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <string_view>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zuv::guitest {

namespace {
// Children start with no signal blocked: the test blocks the quit signals
// for itself, and a child that inherited that could not be ended by them.
struct UnblockedSignals {
    // Has to stay alive until the spawn call that is given its address has returned.
    posix_spawnattr_t attributes;
    UnblockedSignals() {
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        // The mask set above counts only with this flag; without it the child keeps the mask of
        // the thread that starts it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    ~UnblockedSignals() { posix_spawnattr_destroy(&attributes); }
};

// Ends a child by its process id and waits until it has gone.
void endChild(pid_t pid) {
    // -1 means that no child was started. Passed on to kill, -1 would signal every process the
    // user may signal, and 0 the test's own process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    // A signal handler can interrupt the wait, which is then repeated; any other error ends it.
    // The wait also collects the exit status, so no zombie is left.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
} // namespace

// The folder has to exist already, since opening the font file creates no folders, and has to last
// as long as the programs that use these paths.
void prepareGUIEnvironment(const std::string &folder) {
    const std::string fontsConf = folder + "/fonts.conf";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before fontconfig is pointed to it.
    std::ofstream(fontsConf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                "<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                "  <cachedir>"
                             << folder << "/fontconfig-cache</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", fontsConf.c_str(), 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    // Values inherited from a desktop session could change scale or font size, and with them the
    // pixels compared.
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_FONT_DPI");
    // The programs' folders under the home folder (documents, poster frames,
    // playlists) are the test's too, for the programs it starts as well.
    const std::string home = folder + "/home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directories(runtime);
    // The XDG rules want this folder open to its owner only (mode 0700).
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Qt's own settings (the file dialog keeps its history and last folder
    // there) stay in the test's folder: no state carried from run to run.
    const std::string config = folder + "/config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

DisplayArguments::DisplayArguments(int argc, char **argv, const VirtualDisplay &display) : arguments_(argv, argv + argc) {
    for (const char *extra : {"-platform", "xcb", "-display"}) arguments_.emplace_back(extra);
    arguments_.push_back(display.name());
    // Pointers are taken only after the last string is added: a growing vector moves its strings,
    // and pointers to the text of short ones would dangle.
    for (std::string &argument : arguments_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
    // Leaves out the closing null pointer: a program started with 1 argument gets 5 here and 6
    // pointers.
    argc_ = int(arguments_.size());
}

int runTestsOnVirtualDisplay(int argc, char **argv, const char *screen) {
    // Comes before the server and Qt start, because new threads inherit the signal mask of the
    // thread that creates them.
    zuv::QuitSignals::block();
    zuv::test::TempFolder folder;
    prepareGUIEnvironment(folder.path());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    // VirtualDisplay's constructor reads this variable, so it is set first; the last argument 0
    // keeps a value that is already there.
    setenv("ZUV_TEST_SCREEN", screen, 0);
    VirtualDisplay display;
    // The filter "-*" excludes every test, so RUN_ALL_TESTS runs none, and no Application is made
    // without a display to connect to.
    if (!display.valid()) {
        std::fprintf(stderr, "no virtual display (%s): the tests are skipped\n", display.error().c_str());
        ::testing::GTEST_FLAG(filter) = "-*";
        return RUN_ALL_TESTS();
    }
    // Locals are destroyed in reverse order: the application goes first, then the arguments it
    // points into, then the server, then the folder.
    DisplayArguments qtArguments(argc, argv, display);
    zuv::gui::Application application(qtArguments.argc(), qtArguments.argv());
    return RUN_ALL_TESTS();
}

// With -displayfd the server picks a free display number itself and writes it to the pipe, so test
// programs running side by side do not collide. Reading "99" and a line end gives the name ":99".
// On any failure name_ stays empty, which is what valid() looks at.
VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // pipe() sets no close-on-exec flag, so the write end keeps this same number in the child.
    const std::string fdText = std::to_string(fds[1]);
    // A test program whose windows need a larger screen names it in ZUV_TEST_SCREEN ("1920x1200x24").
    const char *screen = std::getenv("ZUV_TEST_SCREEN");
    std::vector<std::string> args{"Xvfb", "-displayfd", fdText, "-nolisten", "tcp", "-screen", "0",
                                  screen && *screen ? screen : "1280x1024x24",
                                  "-dpi", "96", "-nocursor"};
    // These point into args, which must not change from here on.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    UnblockedSignals spawnAttributes;
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, &spawnAttributes.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child may hold the write end now. With a copy open here, a server that dies early
    // would give no end of file, and the loop below would wait out its time limit.
    close(fds[1]);
    if (rc != 0) {
        // After a failed spawn the id has no defined value; -1 keeps the destructor from
        // signalling a stranger.
        pid_ = -1;
        close(fds[0]);
        error_ = "Xvfb could not be started (is the package xvfb installed?)";
        return;
    }
    // Xvfb writes its display number once it takes connections.
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // The 20 seconds apply to each character, not to the whole number.
        if (poll(&p, 1, 20000) <= 0) break;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // pid_ is kept, so the destructor still ends a server that started but reported nothing.
    if (number.empty()) {
        error_ = "Xvfb did not report its display";
        return;
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { endChild(pid_); }

WindowManager::WindowManager(const std::string &display, double seconds) {
    std::vector<std::string> environment{"DISPLAY=" + display};
    // Copies the environment with DISPLAY replaced, leaving the test's own untouched. The first 8
    // characters are compared, so WAYLAND_DISPLAY= is not taken for DISPLAY=.
    for (char **variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 8) != "DISPLAY=") environment.emplace_back(*variable);
    std::vector<char *> envp;
    for (std::string &variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The argument array wants writable characters, which string literals are not.
    std::string program = "openbox", noSession = "--sm-disable";
    char *argv[] = {program.data(), noSession.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    UnblockedSignals spawnAttributes;
    const int rc = posix_spawnp(&pid_, "openbox", &actions, &spawnAttributes.attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        error_ = "openbox could not be started (is the package openbox installed?)";
        return;
    }
    // It manages the screen once the root window names it.
    XInputDriver x(display);
    bool ended = false;
    const bool managing = runEventsUntil(
        [&] {
            int status = 0;
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            return ended || x.windowManagerName() == "Openbox";
        },
        seconds);
    if (ended) {
        pid_ = -1;
        error_ = "openbox ended at its start on " + display;
    } else if (!managing) {
        error_ = "openbox does not manage the screen of " + display;
    }
}

WindowManager::~WindowManager() { endChild(pid_); }

bool comparePixels(const QImage &actualImage, const std::string &referencePath, std::string *message, int tolerance) {
    auto say = [&](const std::string &text) {
        if (message) *message = text;
    };
    // One 32-bit format for both pictures lets their lines be read as QRgb values, whatever format
    // the PNG was stored in.
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const char *update = std::getenv("ZUV_UPDATE_SCREENSHOTS");
    if (update && std::string(update) == "1") {
        // Lets a page whose reference folder does not exist yet get its first picture.
        std::filesystem::create_directories(std::filesystem::path(referencePath).parent_path());
        const bool saved = actual.save(QString::fromStdString(referencePath), "PNG");
        say(saved ? "reference rewritten: " + referencePath : "could not write " + referencePath);
        return saved;
    }
    const QImage reference = QImage(QString::fromStdString(referencePath)).convertToFormat(QImage::Format_ARGB32);
    // A file that is missing or cannot be decoded loads as a null image, and converting that keeps
    // it null.
    if (reference.isNull()) {
        say("no reference picture at " + referencePath);
        return false;
    }
    bool same = reference.size() == actual.size();
    int worst = same ? 0 : 255;
    long differing = 0;
    QImage difference(actual.size(), QImage::Format_ARGB32);
    difference.fill(Qt::black);
    if (same) {
        for (int y = 0; y < actual.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
            const auto *r = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
            auto *d = reinterpret_cast<QRgb *>(difference.scanLine(y));
            for (int x = 0; x < actual.width(); ++x) {
                const int dr = std::abs(qRed(a[x]) - qRed(r[x])), dg = std::abs(qGreen(a[x]) - qGreen(r[x]));
                const int db = std::abs(qBlue(a[x]) - qBlue(r[x])), da = std::abs(qAlpha(a[x]) - qAlpha(r[x]));
                // The channel that is furthest off decides. With tolerance 3, differences of 2, 3,
                // 0 and 0 give 3: the pixel passes and is drawn grey. One channel off by 4 counts
                // as differing and is drawn magenta.
                const int most = std::max({dr, dg, db, da});
                worst = std::max(worst, most);
                if (most > tolerance) {
                    ++differing;
                    d[x] = qRgb(255, 0, 255);
                } else if (most > 0) {
                    d[x] = qRgb(64, 64, 64);
                }
            }
        }
        same = differing == 0;
    }
    if (same) {
        say("");
        return true;
    }
    // Falls back to the current folder when the variable is not set.
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string stem = std::filesystem::path(referencePath).stem().string();
    const std::string actualPath = (folder / (stem + "-actual.png")).string();
    const std::string differencePath = (folder / (stem + "-difference.png")).string();
    actual.save(QString::fromStdString(actualPath), "PNG");
    // Pictures of different sizes were not compared pixel by pixel, so their difference image
    // would be plain black.
    if (reference.size() == actual.size()) difference.save(QString::fromStdString(differencePath), "PNG");
    if (reference.size() != actual.size())
        say("size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + " instead of " +
            std::to_string(reference.width()) + "x" + std::to_string(reference.height()) + "; picture: " + actualPath);
    else
        say(std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) + " levels (at most " +
            std::to_string(worst) + "); picture: " + actualPath + ", difference: " + differencePath);
    return false;
}

} // namespace zuv::guitest

namespace zuv::guitest {

// Blocks the calling thread without running Qt events, so the test's own windows do not repaint
// meanwhile. The program is given as a path; PATH is not searched.
int runProgramOnDisplay(const std::string &program, const std::vector<std::string> &arguments,
                        const VirtualDisplay &display, int timeoutSeconds) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // The old entries are dropped rather than followed by new ones, because a lookup usually finds
    // the first of two equal names.
    for (char **e = environ; *e; ++e)
        if (!std::string(*e).starts_with("DISPLAY=") && !std::string(*e).starts_with("QT_QPA_PLATFORM="))
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + display.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    UnblockedSignals spawnAttributes;
    if (posix_spawn(&pid, program.c_str(), nullptr, &spawnAttributes.attributes, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    // Looks every 10 ms, so 60 seconds are 6000 turns.
    for (int waited = 0; waited < timeoutSeconds * 100; ++waited) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A program ended by a signal, such as a crash, also gives -1.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    // SIGKILL cannot be caught or blocked, so the wait after it comes to an end.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int runGalleryPage(const std::string &gallery, const std::string &page, const std::string &screenshotFile,
                   const VirtualDisplay &display, int timeoutSeconds) {
    return runProgramOnDisplay(gallery, {"-page", page, "-screenshot", screenshotFile}, display, timeoutSeconds);
}

QImage withColorReplaced(const QImage &picture, QRgb from, QRgb to, long *count) {
    // The caller's picture stays as it is: QImage shares its data, and scanLine makes a private
    // copy before the first write. The comparison below includes alpha.
    QImage changed = picture.convertToFormat(QImage::Format_ARGB32);
    long replaced = 0;
    for (int y = 0; y < changed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(changed.scanLine(y));
        for (int x = 0; x < changed.width(); ++x)
            if (line[x] == from) {
                line[x] = to;
                ++replaced;
            }
    }
    if (count) *count = replaced;
    return changed;
}

namespace {
// The colour that covers the most pixels after the commonest (the background).
QRgb secondCommonestColour(const QImage &picture) {
    std::map<QRgb, long> counts;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    // The count comes first in each pair, so sorting ranks by count, and equal counts are settled
    // by colour value, the same way in each run. Counts of 500 white, 120 black and 30 blue give
    // black.
    std::vector<std::pair<long, QRgb>> ranked;
    for (auto [colour, count] : counts) ranked.emplace_back(count, colour);
    std::sort(ranked.rbegin(), ranked.rend());
    // A picture of one colour gives that colour; one without pixels is not allowed here, and the
    // caller rules out null pictures first.
    return ranked.size() > 1 ? ranked[1].second : ranked[0].second;
}
} // namespace

void expectGalleryPageMatchesItsReference(const std::string &gallery, const std::string &referenceFolder,
                                          const std::string &page) {
    // ASSERT_ macros leave the function by a plain return, which is why it returns void.
    VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    zuv::test::TempFolder folder;
    const std::string shot = folder.path() + "/" + page + ".png", reference = referenceFolder + "/" + page + ".png";
    ASSERT_EQ(runGalleryPage(gallery, page, shot, display), 0);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::string message;
    EXPECT_TRUE(comparePixels(picture, reference, &message)) << message;
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return; // rewriting a reference compares nothing

    const QRgb colour = secondCommonestColour(picture);
    long changed = 0;
    // Checks the comparison itself. Red 100 becomes 140; red 230 becomes 270 - 256 = 14. The shift
    // is thus at least 40 levels, so even where the page is 3 off its reference, 37 remain, well
    // above the tolerance.
    const QImage altered =
        withColorReplaced(picture, colour, qRgb((qRed(colour) + 40) % 256, qGreen(colour), qBlue(colour)), &changed);
    // Without a replaced pixel the check below would prove nothing.
    EXPECT_GT(changed, 0);
    EXPECT_FALSE(comparePixels(altered, reference, &message)) << "a page with one colour changed must fail";
}

} // namespace zuv::guitest

namespace zuv::guitest {

// Needs a Qt application object. done is asked before the loop starts, so a condition already met
// returns without running events, and once more at the end; that last answer is the result.
bool runEventsUntil(const std::function<bool()> &done, double seconds) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Qt holds back deleteLater() calls made outside this nested loop until control returns to
        // the outer one. Sending them here lets closed windows really go while the test waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done()) loop.quit();
    });
    // With the loop as context object, a timer still pending when this function returns is dropped
    // and cannot reach a destroyed loop.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    poll.start(10);
    if (!done()) loop.exec();
    return done();
}

std::vector<QWidget *> shownWindowsWithLabel(const QString &message, const QWidget *excluded) {
    std::vector<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == excluded || !window->isVisible()) continue;
        // The search covers labels at any depth, and a hidden label counts too. Its text must
        // equal the message exactly, markup included.
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        if (std::any_of(labels.begin(), labels.end(), [&](const QLabel *label) { return label->text() == message; }))
            windows.push_back(window);
    }
    return windows;
}

bool answerWindowWithLabel(const QString &message, const QString &button, const QWidget *excluded) {
    if (!runEventsUntil([&] { return !shownWindowsWithLabel(message, excluded).empty(); }, 5)) return false;
    // The wait has just seen such a window and no events ran since, so front() exists. Button
    // titles carry "&" before their shortcut letter, so "&Save" is matched by "Save".
    for (QAbstractButton *candidate : shownWindowsWithLabel(message, excluded).front()->findChildren<QAbstractButton *>())
        if (candidate->text().remove('&') == button && candidate->isVisible()) {
            // Slots connected directly run inside click(), so one that opens a modal dialog with
            // its own event loop holds the test here until that closes.
            candidate->click();
            // A second window with the same message also has to go within the 5 seconds, or the
            // answer is false.
            return runEventsUntil([&] { return shownWindowsWithLabel(message, excluded).empty(); }, 5);
        }
    // No visible button has this title; the window stays open.
    return false;
}

} // namespace zuv::guitest
