// The local playout preview offscreen on generated clips: what opens when,
// stills without transport, jogs, the content rectangle, marks on owned and
// schedule nodes, the keys, and in and out changes held off during a drag.
#include "views/PlayoutPreviewView.h"

#include "beam/testsupport/ClipMaker.h"
#include "views/LibraryController.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/media/ZUVAudioDevices.h"
#include "platform/base/RunLoop.h"
#include "model/ZUVProjectPlay.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <thread>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using TC = ZUVProjectTimecode;

// Calls are kept as text, a word and a number, so a test can compare a whole sequence with a list
// of strings: keyDown with 7 becomes "down 7". The sender is left out of the record.
struct RecordingResponder : PlayoutKeyResponderProtocol {
    std::vector<std::string> calls;
    void keyDown(PlayoutKeySender *, uint32_t key) override { calls.push_back("down " + std::to_string(key)); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { calls.push_back("up " + std::to_string(key)); }
    void jogFrames(PlayoutKeySender *, int32_t frames) override { calls.push_back("jog " + std::to_string(frames)); }
    void shuttleSpeed(PlayoutKeySender *, int32_t speed) override {
        calls.push_back("speed " + std::to_string(speed));
    }
};

// Keys are appended in the order they arrive, repeats included, so a test can check how often a
// change was reported as well as which one.
struct RecordingDelegate : PlayoutPreviewViewDelegate {
    std::vector<std::string> keys;
    void previewChangedAttributeWithKey(PlayoutPreviewView &, const std::string &key) override {
        keys.push_back(key);
    }
};

// The clip is made once for the suite, while gtest builds a new fixture object, and with it a new
// view, for each test. No preview state carries over from one test to the next.
class PlayoutPreviewViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TC::fps25();
        folder = new zuv::test::TempFolder;
        zuv::beam::test::ClipSpec spec;
        spec.width = 320;
        spec.height = 180;
        // The tests count on this length: 50 frames are two seconds at 25 a second and run from 0
        // to 49, which is why 49 turns up as the last frame and as an out point.
        spec.frames = 50;
        // The sound test also opens this clip as its example of a movie without sound, so it has
        // to stay without audio streams.
        spec.audioStreams = 0;
        spec.videoSource = "testsrc2";
        spec.container = "mov";
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(clipPath(), spec, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static std::string clipPath() { return folder->file("testsrc2.mov"); }

    void SetUp() override {
        TC::fps25();
        view.resize(400, 300);
    }

    // The in and out points are frame numbers within the clip, and the natural duration stays at
    // 50 whatever they are. The type is separate from the file, so the same movie file can be set
    // up as an image.
    ZUVProjectPlay::Ptr movieNode(uint32_t in, uint32_t out, int32_t type = ZUVProjectResourceMovie) {
        auto node = ZUVProjectPlay::create();
        node->setStoredResource(clipPath(), type);
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(50), 1),
                           zuvNodeNaturalDurationKey);
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(in), 0), zuvNodeInPointKey);
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(out), 0),
                           zuvNodeOutPointKey);
        return node;
    }

    // Without a movie the answer is -1, which is no frame number, so a comparison fails with a
    // readable value instead of dereferencing null.
    int64_t shownFrame() const { return view.movie() ? view.movie()->currentTime() : -1; }

    static zuv::test::TempFolder *folder;
    PlayoutPreviewView view;
};
zuv::test::TempFolder *PlayoutPreviewViewTest::folder = nullptr;

TEST_F(PlayoutPreviewViewTest, StillImageHasNoOverlayAndIgnoresTheMouse) {
    // The resource is still a movie file and just its type says image. The missing strip therefore
    // follows from the node's type and not from what the file holds.
    view.setNode(movieNode(0, 49, ZUVProjectResourceImage));
    EXPECT_FALSE(view.hasOverlay());
    // The bar has a rectangle even when the strip isn't shown, so the press lands exactly where a
    // drag would begin on a movie.
    const QPoint onBar = view.overlay().barRect().center();
    QTest::mousePress(&view, Qt::LeftButton, {}, onBar);
    EXPECT_FALSE(view.overlay().isDragging());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, onBar);
    view.setPreviewSpeed(1);
    EXPECT_FALSE(view.previewing());
    // Nothing but the chessboard is painted where the strip would be.
    QImage chessboard(view.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in a block of its own because it has to finish before the pixels of
        // its image are read.
        QPainter painter(&chessboard);
        view.background().draw(painter, chessboard.rect());
    }
    // Both images are brought to the same pixel format, as the pixels below are compared for
    // equality and not for likeness.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QPoint &at : {onBar, view.overlay().barRect().topLeft() + QPoint(3, 3)})
        EXPECT_EQ(shot.pixel(at), chessboard.pixel(at));
    // A movie has them.
    view.setNode(movieNode(0, 49));
    EXPECT_TRUE(view.hasOverlay());
}

TEST_F(PlayoutPreviewViewTest, SameSpeedDoesNothingButEnsurePreviewingOpensAtTheInPoint) {
    // An in point of 12 tells opening at the in point apart from opening at the start of the file.
    view.setNode(movieNode(12, 40));
    // The speed is 0 already, so this changes nothing and opens no movie. ensurePreviewing is the
    // call that opens one without making it run.
    view.setPreviewSpeed(0);
    EXPECT_FALSE(view.previewing());
    EXPECT_EQ(view.movie(), nullptr);
    EXPECT_TRUE(view.ensurePreviewing());
    ASSERT_TRUE(view.previewing());
    EXPECT_EQ(view.previewSpeed(), 0);
    EXPECT_EQ(shownFrame(), 12);
    EXPECT_FALSE(view.movie()->picture().isNull());
    // The result says whether this call opened something. The movie is there by now, so the second
    // call returns false.
    EXPECT_FALSE(view.ensurePreviewing());
    // Playing runs frame by frame and shows new pictures.
    const QImage first = view.movie()->picture();
    view.setPreviewSpeed(1);
    // The ticks are given by hand, so the count is exact: five at speed 1 lead from 12 to 17.
    for (int i = 0; i < 5; ++i) view.frameTimer();
    EXPECT_EQ(shownFrame(), 17);
    EXPECT_NE(view.movie()->picture(), first);
    // A shuttle rate moves by that many frames a tick; the end stops it.
    view.setPreviewSpeed(8);
    // Four ticks of 8 lead from 17 to 49, the last frame, and the other six can't go further. The
    // out point at 40 is passed on the way, so it's the end of the clip that stops a shuttle and
    // sets the speed back to 0.
    for (int i = 0; i < 10; ++i) view.frameTimer();
    EXPECT_EQ(shownFrame(), 49);
    EXPECT_EQ(view.previewSpeed(), 0);
}

TEST_F(PlayoutPreviewViewTest, JoggingBackBeyondZeroStopsThere) {
    view.setNode(movieNode(3, 40));
    // The jog opens the movie itself, at the in point. From there 3 - 10 would be -7, which is
    // held at 0, so the in point is no lower limit for jogging.
    view.jogFrames(-10);
    EXPECT_TRUE(view.previewing());
    EXPECT_EQ(shownFrame(), 0);
    // This shows that the surplus of the first jog isn't remembered: counted from -7 the result
    // would be 0, but it is 7.
    view.jogFrames(7);
    EXPECT_EQ(shownFrame(), 7);
    view.jogFrames(-7);
    EXPECT_EQ(shownFrame(), 0);
    EXPECT_TRUE(view.overlay().contextOn());
    EXPECT_EQ(view.overlay().cti().framesSinceMidnight(), 0u);
}

TEST_F(PlayoutPreviewViewTest, WideContentInANarrowViewIsInsetTopAndBottom) {
    struct Case {
        QSize viewSize;
        uint32_t aspectIndex;
        QRect expected;
    } cases[] = {
        {{400, 300}, 2, QRect(0, 37, 400, 226)},
        {{400, 225}, 1, QRect(49, 0, 302, 225)}, // floor of 49.99996
        {{400, 230}, 2, QRect(0, 0, 400, 230)}, // ratios closer than 0.1 keep the bounds
    };
    for (const auto &c : cases) {
        // The size and the aspect ratio are both in place before the movie opens, and each case
        // has a fresh node, so nothing is left of the case before.
        view.resize(c.viewSize);
        auto node = movieNode(0, 49);
        node->setAttribute(ZUVProjectAttribute::indexAttribute(c.aspectIndex, 2, std::nullopt, 0),
                           zuvNodeAspectRatioKey);
        view.setNode(node);
        ASSERT_TRUE(view.ensurePreviewing());
        // The expected rectangles are the whole pixels around the exact ones. At 400 by 300 the
        // picture is 225 high and runs from 37.5 to 262.5, so it takes rows 37 up to 263, which is
        // 226. In the second case the edges at about 50 and 350 widen to 49 and 351, which is 302.
        EXPECT_EQ(view.previewFrame(), c.expected) << c.viewSize.width() << "x" << c.viewSize.height();
    }
    // The node of the last case is still shown. At this size its picture begins at row 37, so row
    // 10 lies in the black bar and row 150 in the picture.
    view.resize(400, 300);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(200, 10)), QColor(Qt::black));
    EXPECT_NE(QColor(shot.pixel(200, 150)), QColor(Qt::black));
}

TEST_F(PlayoutPreviewViewTest, InAndOutChangesWaitWhileTheStripIsDragged) {
    auto node = movieNode(10, 40);
    view.setNode(node);
    view.ensurePreviewing();
    const QPointF handle = view.overlay().outPointRect().center();
    // A non-null result means that the point hit something that can be dragged. Without a drag
    // under way the checks below would prove nothing, hence the ASSERT.
    ASSERT_NE(view.overlay().mouseDown(handle), nullptr);
    ASSERT_FALSE(view.canUpdate());
    // The node's own timecode is changed in place and the view is then told by hand. The node
    // holds 30 from here on while the strip keeps showing 40.
    node->attributeForKey(zuvNodeOutPointKey)->setTimecodeValue(TC::timecodeWithFrames(30));
    view.attributeChanged(node, zuvNodeOutPointKey);
    EXPECT_EQ(view.overlay().outPoint()->framesSinceMidnight(), 40u);
    view.overlay().mouseUp();
    ASSERT_TRUE(view.canUpdate());
    // The view is told a second time after the release, and now the strip takes over the 30 the
    // node has held since the drag.
    view.attributeChanged(node, zuvNodeOutPointKey);
    EXPECT_EQ(view.overlay().outPoint()->framesSinceMidnight(), 30u);
}

TEST_F(PlayoutPreviewViewTest, MarksOnAnOwnedFileAndTheirButtons) {
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.setPath(clipPath());
    // Given a path instead of a node, the view makes a node of its own. It has no out point, as
    // the end of this test shows, so a mark that was refused can be told from one that was set.
    ASSERT_TRUE(view.ownsNode());
    ASSERT_TRUE(view.hasOverlay());
    view.jogFrames(9);
    EXPECT_TRUE(view.markInPointEnabled());
    view.markInPoint();
    ASSERT_NE(view.node()->timecodeForKey(zuvNodeInPointKey), nullptr);
    EXPECT_EQ(view.node()->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 9u);
    EXPECT_EQ(delegate.keys, std::vector<std::string>{zuvNodeInPointKey});
    view.frameTimer();
    EXPECT_FALSE(view.markInPointEnabled()); // the time is the in point
    EXPECT_TRUE(view.posterFrameEnabled());
    // In the past neither point can be marked.
    view.setTense(-1);
    EXPECT_FALSE(view.markInPointEnabled());
    EXPECT_FALSE(view.markOutPointEnabled());
    view.jogFrames(5);
    // The method is called although its button is disabled, to show that markOutPoint refuses by
    // itself: the node gets no out point and the delegate hears of no second key.
    view.markOutPoint();
    EXPECT_EQ(view.node()->timecodeForKey(zuvNodeOutPointKey), nullptr);
    EXPECT_EQ(delegate.keys.size(), 1u);
}

TEST_F(PlayoutPreviewViewTest, KeysGoThroughTheKeyResponder) {
    RecordingResponder responder;
    view.setKeysResponderSource([&responder]() -> PlayoutKeyResponderProtocol * { return &responder; });
    view.setNode(movieNode(0, 49));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *call;
    } cases[] = {
        {Qt::Key_I, {}, "down 7"},  {Qt::Key_I, Qt::ShiftModifier, "down 25"}, {Qt::Key_O, {}, "down 8"},
        {Qt::Key_J, {}, "jog -1"},  {Qt::Key_K, {}, "speed 1"},               {Qt::Key_L, {}, "jog 1"},
        {Qt::Key_X, {}, nullptr},
    };
    for (const auto &c : cases) {
        responder.calls.clear();
        // keyClick sends a press and a release. A single recorded call is expected, so the release
        // must not add an "up" or a second jog.
        QTest::keyClick(&view, c.key, c.modifiers);
        if (c.call) EXPECT_EQ(responder.calls, std::vector<std::string>{c.call}) << c.call;
        else EXPECT_TRUE(responder.calls.empty());
    }
}

} // namespace

TEST_F(PlayoutPreviewViewTest, AGrowingFileIsReopenedOnAWorkerAndSwappedInAtTheSameTime) {
    zuv::beam::test::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 25;
    spec.audioStreams = 0;
    spec.container = "mov";
    std::string error;
    const std::string path = folder->file("growing.mov");
    ASSERT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
    view.setPath(path);
    view.jogFrames(20);
    ASSERT_TRUE(view.movie());
    EXPECT_EQ(view.movie()->durationFrames(), 25);
    // The address is kept to tell the players apart, since a swap shows as a different object.
    const PlayoutPreviewPlayer *before = view.movie();

    // The file has grown to two seconds.
    spec.frames = 50;
    // The longer clip is written beside the old one and then renamed over it. The path thus
    // changes from one complete file to another, and the open movie keeps the old file.
    ASSERT_TRUE(zuv::beam::test::makeClip(folder->file("grown.mov"), spec, &error)) << error;
    std::filesystem::rename(folder->file("grown.mov"), path);
    view.updateNode();
    EXPECT_TRUE(view.isInUpdate());
    view.updateNode(); // skipped while the first reload runs
    EXPECT_EQ(view.movie(), before) << "the old movie plays on until the new one is there";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInUpdate(); }, 10000));
    ASSERT_TRUE(view.movie());
    EXPECT_NE(view.movie(), before);
    EXPECT_EQ(view.movie()->durationFrames(), 50);
    EXPECT_EQ(view.movie()->currentTime(), 20);
    EXPECT_EQ(view.movie()->rate(), 0);
    // 20 + 25 is 45, while the old clip ended at frame 24, so this jog works just with the new
    // length.
    view.jogFrames(25);
    EXPECT_EQ(shownFrame(), 45) << "beyond the old end";
}

TEST_F(PlayoutPreviewViewTest, TheLibrarysGrowingFileNotificationReloadsOnlyThePreviewOfThatFile) {
    LibraryController library;
    library.setPreviewView(&view);
    // As the metadata client posts it, on its worker thread.
    const auto post = [](const std::string &path) {
        ZUVMovieAttributes attributes{};
        attributes.flags = ZUVMovieAttributesGrowing;
        const auto *raw = reinterpret_cast<const uint8_t *>(&attributes);
        // The struct travels as its raw bytes, so it is zeroed above before the one flag is set.
        zuv::Value::Dictionary object{{"filename", path}, {"attr", zuv::Value::Data(raw, raw + sizeof attributes)}};
        std::thread worker([&] {
            zuv::NotificationCenter::defaultCenter().post({ZUVMovieMetadataChangedNotification, zuv::Value(object), {}});
        });
        // The join makes sure that the post has returned before the test goes on, and keeps what
        // the thread captured by reference alive long enough.
        worker.join();
    };
    // Blocks and events posted before run once this one has.
    const auto settle = [] {
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    };

    view.setPath(clipPath());
    view.jogFrames(3);
    const PlayoutPreviewPlayer *before = view.movie();
    ZUVProjectNode::Ptr shown = view.node();
    post(folder->file("other.mov"));
    settle();
    EXPECT_FALSE(view.isInUpdate());
    EXPECT_EQ(view.node(), shown) << "another file's growth leaves the preview";

    post(clipPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.movie() != before; }, 10000));
    EXPECT_NE(view.node(), shown) << "the node of the file is made again";
    EXPECT_EQ(shownFrame(), 3);

    // a schedule node of that file reloads too, and stays the window's node
    auto node = movieNode(0, 49);
    view.setNode(node);
    view.jogFrames(2);
    // The pointer is read again because the movie from the start of the test has been replaced.
    // Compared with that one, the wait below would end at once.
    before = view.movie();
    ASSERT_TRUE(before);
    post(clipPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.movie() != before; }, 10000));
    // A node handed in from outside survives the reload as the same object, unlike the owned node
    // above, which was made anew.
    EXPECT_EQ(view.node(), node);
}

TEST_F(PlayoutPreviewViewTest, SoundPlaysOnlyAtRateOneAndFromTheNewTimeAfterAJump) {
    ::setenv(zuv::kAudioDevicesEnvironment, "virtual", 1); // the null device is the built-in output
    zuv::beam::test::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 100;
    spec.audioStreams = 1;
    spec.container = "mov";
    std::string error;
    const std::string path = folder->file("tone.mov");
    ASSERT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
    std::string glError;
    // The surface is declared before the players that are opened on it, so it's destroyed after
    // them.
    auto surface = PlayoutPreviewSurface::create(&glError);
    ASSERT_TRUE(surface) << glError;
    auto movie = PlayoutPreviewPlayer::open(path, 25, *surface);
    ASSERT_TRUE(movie);
    movie->tick();
    EXPECT_FALSE(movie->soundPlaying()) << "stopped";

    // The ticks fill the controller's audio ring, one frame's sound each, as the output takes it.
    const auto playsUntil = [&](const std::function<bool()> &done) {
        return QTest::qWaitFor([&] {
            movie->tick();
            return done();
        }, 10000);
    };
    movie->setRate(1);
    movie->tick();
    ASSERT_TRUE(movie->soundPlaying());
    ASSERT_TRUE(playsUntil([&] { return movie->soundFramesPlayed() >= 4800; }));
    EXPECT_GT(movie->soundPeak(), 0.05f) << "the tone, not silence";

    // shuttling is silent: the output has stopped and hands out nothing more
    movie->setRate(2);
    movie->tick();
    EXPECT_FALSE(movie->soundPlaying());
    // The count is taken once the output has stopped, so a further tick that leaves it unchanged
    // shows that shuttling plays no sound.
    const uint64_t played = movie->soundFramesPlayed();
    movie->tick();
    EXPECT_EQ(movie->soundFramesPlayed(), played);

    // playing again after a jump
    movie->setCurrentTime(50);
    movie->setRate(1);
    movie->tick();
    EXPECT_TRUE(movie->soundPlaying());
    EXPECT_TRUE(playsUntil([&] { return movie->soundFramesPlayed() > played; }));

    // a clip without sound plays without output
    auto silent = PlayoutPreviewPlayer::open(clipPath(), 25, *surface);
    ASSERT_TRUE(silent);
    silent->setRate(1);
    silent->tick();
    EXPECT_FALSE(silent->soundPlaying());
    EXPECT_EQ(silent->soundFramesPlayed(), 0u);
}

TEST_F(PlayoutPreviewViewTest, AReloadForContentThatWentMeanwhileIsDropped) {
    view.setPath(clipPath());
    view.jogFrames(3);
    view.updateNode();
    ASSERT_TRUE(view.isInUpdate());
    // It's the same path on purpose: comparing paths couldn't tell the late reload from the
    // content set now.
    view.setPath(clipPath()); // new content before the reload is swapped in
    view.jogFrames(7);
    const PlayoutPreviewPlayer *current = view.movie();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInUpdate(); }, 10000));
    EXPECT_EQ(view.movie(), current);
    // Frame 3 here would mean that the dropped reload had brought back its own time.
    EXPECT_EQ(shownFrame(), 7);
}

TEST_F(PlayoutPreviewViewTest, AViewGoneWhileReloadingLeavesNothingToRun) {
    // The view is held by a pointer so that the test picks the moment it is destroyed, with the
    // reload still under way.
    auto preview = std::make_unique<PlayoutPreviewView>();
    preview->setPath(clipPath());
    preview->jogFrames(3);
    preview->updateNode();
    preview.reset(); // waits for the worker and drops its swap
    // Blocks run in the order posted: once this one ran, a swap left behind would have run too.
    bool ran = false;
    zuv::RunLoop::main()->performAsync([&ran] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

// A movie whose file never opens (a named pipe nobody writes stands for a file
// on a stalled mount) holds the window no longer than the open wait: nothing
// is previewed, and the view goes without waiting on the open. When the open
// ends at last (a writer comes and goes) it found no movie, and nothing is
// left to run for the view that went.
TEST_F(PlayoutPreviewViewTest, AMovieWhoseOpenHangsHoldsTheWindowNoLongerThanTheOpenWait) {
    // A frame, and what a sanitized build on a busy machine adds.
    constexpr auto kMargin = std::chrono::milliseconds(40) + zuv::test::kSanitizerMargin;
    const std::string hangs = folder->file("hangs.mov");
    // Opening a named pipe for reading blocks until somebody opens it for writing, so the movie's
    // open hangs here without a slow disk.
    ASSERT_EQ(mkfifo(hangs.c_str(), 0600), 0);
    auto preview = std::make_unique<PlayoutPreviewView>();
    preview->resize(400, 300);
    ZUVProjectPlay::Ptr node = movieNode(0, 40);
    node->setStoredResource(hangs, ZUVProjectResourceMovie);
    preview->setNode(node);
    const auto began = std::chrono::steady_clock::now();
    preview->setPreviewSpeed(1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, PlayoutPreviewView::kOpenWait + kMargin);
    EXPECT_EQ(preview->movie(), nullptr);
    const auto closing = std::chrono::steady_clock::now();
    preview.reset();
    // Just the margin is allowed here, without the open wait: destroying the view must not wait
    // for the hanging open a second time.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, kMargin) << "the view waited on the open";
    // A non-blocking open for writing fails on a pipe without a reader, so its success proves that
    // the movie's open is still under way. Closing this end then lets the reader run into the end
    // of the file.
    const int writer = ::open(hangs.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << "the open under way holds the reading end";
    ::close(writer);
    bool ran = false;
    // The pause gives the hanging open time to end and to post whatever it would post, so that the
    // block below comes after it.
    QTest::qWait(200);
    zuv::RunLoop::main()->performAsync([&ran] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}
