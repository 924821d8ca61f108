// The local playout preview in the main window's Preview pane, as a real
// window on a virtual display joined to a recording channel on loopback: a
// generated clip of colour bars played there shows the bars in the screen's
// picture, and a moving test picture changes the pane from one second to the next.
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "beam/testsupport/ClipMaker.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Checks playback by what reaches the display: each test makes a clip, hands its path to the
// preview view and reads pixels from grabs of the main window. The fixture joins the window to the
// channel and waits until it is exposed before a test body runs. Positions are taken from the
// view's own geometry and mapped into the window, since a grab covers the whole window. The screen
// size is put into the environment during static initialisation, before main runs, and SetUp
// checks that this succeeded.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;

class PlayoutPreviewScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        ASSERT_TRUE(channel.started());
        window = new ManagerWindowController;
        // An ASSERT inside the helper returns only from the helper; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
        main = window->window();
        ASSERT_TRUE(wideScreen);
        main->move(0, 0);
        main->show();
        main->centralWidget()->setFixedSize(1920, 1000);
        // The window takes its size from the content fixed just before, so this comes last. At x
        // 0, content 1920 wide just fills a 1920 wide display.
        main->adjustSize();
        ASSERT_TRUE(zuv::webtest::waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the window may not have been made.
        if (!window) return;
        window->closeAndReconnect("test over");
        // No event loop runs between tests, so pending deferred deletions are delivered here,
        // while the channel and the temporary folders still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string clip(const char *name, const char *source) {
        zuv::beam::test::ClipSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.frames = 125;
        spec.audioStreams = 0;
        spec.videoSource = source;
        spec.container = "mov";
        const std::string path = folder.file(name);
        std::string error;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The path is
        // returned even on failure; the tests then check that the preview has a movie.
        EXPECT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
        return path;
    }
    // The file played in the preview from its start.
    PlayoutPreviewView *play(const std::string &path) {
        PlayoutPreviewView *preview = window->playoutPreview();
        preview->setPath(path);
        preview->setPreviewSpeed(1);
        return preview;
    }
    QImage screen() const { return main->screen()->grabWindow(main->winId()).toImage(); }
    // The point at the fractions of the preview's content rectangle, in the window.
    QPoint inContent(PlayoutPreviewView *preview, double fx, double fy) const {
        // Fractions count from the content rectangle, not the view, so borders around the picture
        // do not shift them. With content 700 wide, bar 3 is sampled at 3.5 / 7, 350 pixels from
        // its left edge.
        const QRect content = preview->previewFrame();
        return preview->mapTo(main, QPoint(content.x() + int(content.width() * fx),
                                           content.y() + int(content.height() * fy)));
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    devicestest::RecordingChannel channel;
    ManagerWindowController *window = nullptr;
    QMainWindow *main = nullptr;
};

// Compares channel by channel, limits included: with tolerance 12, a channel of 191 matches 179 to
// 203.
bool near(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST_F(PlayoutPreviewScreen, ColourBarsPlayedInThePreviewPaneShowOnTheScreen) {
    PlayoutPreviewView *preview = play(clip("bars.mov", "smptebars"));
    ASSERT_TRUE(preview->movie());
    EXPECT_EQ(preview->size(), window->pane("preview")->size());
    // The seven bars of the upper two thirds, left to right, at 75 %.
    static const QColor bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                  {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    QImage picture;
    // Each call grabs afresh into the outer picture, so after the wait the checks and the saved
    // file use the last grab.
    const auto barsShown = [&] {
        picture = screen();
        for (int bar = 0; bar < 7; ++bar)
            if (!near(picture.pixelColor(inContent(preview, (bar + 0.5) / 7, 0.3)), bars[bar], 12)) return false;
        return true;
    };
    const bool shown = zuv::webtest::waitFor(barsShown);
    for (int bar = 0; bar < 7; ++bar)
        EXPECT_TRUE(near(picture.pixelColor(inContent(preview, (bar + 0.5) / 7, 0.3)), bars[bar], 12))
            << bar << " " << picture.pixelColor(inContent(preview, (bar + 0.5) / 7, 0.3)).name().toStdString();
    EXPECT_TRUE(shown);
    EXPECT_GT(preview->movie()->currentTime(), 0) << "the movie plays";
    // Kept beside the other screenshots for a look.
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const std::filesystem::path shots = std::filesystem::path(binary ? binary : ".") / "screenshots";
    std::filesystem::create_directories(shots);
    picture.save(QString::fromStdString((shots / "playoutpreview-bars.png").string()));
}

TEST_F(PlayoutPreviewScreen, AMovingTestPictureChangesThePaneFromOneSecondToTheNext) {
    PlayoutPreviewView *preview = play(clip("testsrc2.mov", "testsrc2"));
    ASSERT_TRUE(preview->movie());
    ASSERT_TRUE(zuv::webtest::waitFor([&] { return preview->movie()->currentTime() >= 5; }));
    const QRect pane(preview->mapTo(main, QPoint(0, 0)), preview->size());
    const QImage first = screen().copy(pane);
    QElapsedTimer clock;
    clock.start();
    // Waits on the clock rather than on the movie, so a frozen picture still reaches the
    // comparison and fails there.
    zuv::webtest::waitFor([&] { return clock.elapsed() >= 1000; });
    const QImage second = screen().copy(pane);
    ASSERT_EQ(first.size(), second.size());
    long differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) differing += first.pixel(x, y) != second.pixel(x, y);
    // More than a twentieth of the pixels must differ: for a pane of 400 × 300, over 6000 of
    // 120000.
    EXPECT_GT(differing, first.width() * first.height() / 20) << "pixels that changed in a second: " << differing;
    EXPECT_GT(preview->movie()->currentTime(), 5) << "frames were played";
}
