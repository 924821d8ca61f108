// The player window's parts in process on Qt's offscreen platform: the
// buffer bar and the movie preview by pixels, the now/next strip's buttons
// and sync-point labels, the calendar's day segments, the context menu and
// the layout; the application controller's defaults, quit, delete and Final
// Cut Pro XML import. Channel messages go to a recording server on loopback.
#include "apps/Borvel/testsupport/BorvelAppTesting.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "apps/Borvel/PlayerControlController.h"
#include "apps/Borvel/PlayerTimeline.h"
#include "apps/Borvel/PlayerViews.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "apps/Borvel/PlayerWorkbenchController.h"
#include "guikit2/ZUVGK2Additions.h"
#include "views/PlayoutPreviewPlayer.h"
#include "guikit/ZUVButton.h"
#include "platform/base/ZUVFileIO.h"
#include "network/ZUVGUIFolders.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTitleView.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using TC = ZUVProjectTimecode;
using zuv::test::runMainUntil;

// A playlist on the day at the start, of the clip lengths (seconds) on v0 and the same on a0.
ZUVProjectContainer::Ptr playlistAt(ZUVProjectClient &project, const TC &start, std::initializer_list<int> clips,
                                    const std::string &file = "clip.mov") {
    // The sum of the clip lengths becomes the playlist's duration, so the clips fill it without a
    // gap: {60, 60, 60} gives a list of 180 s.
    double total = 0;
    for (int length : clips) total += length;
    auto list = project.containerAtTime(start, *TC::timecodeWithSeconds(total), zuv::Color{0.2, 0.4, 0.8, 1});
    list->addTracksWithIdentifiers({"v0", "a0"});
    for (const char *id : {"v0", "a0"}) {
        const auto track = list->trackWithIdentifier(id);
        // Each track starts again at the playlist's start, so picture and sound run in parallel.
        // With {60, 60, 60} the clips of v0 and those of a0 both begin at 0, 60 and 120 s into the
        // list.
        TC at = start;
        for (int length : clips) {
            auto play = ZUVProjectPlay::create();
            play->setName(std::string(id) + " clip");
            // The track's first letter picks the resource type: "v0" gets a movie, "a0" gets audio
            // from the same file.
            play->setResource(file, id[0] == 'v' ? ZUVProjectResourceMovie : ZUVProjectResourceAudio);
            play->duration()->takeValues(*TC::timecodeWithSeconds(length));
            track->insertChildNode(play);
            play->startTime()->takeValues(at);
            at.addSeconds(uint32_t(length));
        }
    }
    return list;
}

// Shared ground for the tests that need folders, defaults or a channel. Tests create the window
// with plain new and leave its deletion to the destructor. The order of the members matters, as
// they are built from top to bottom and destroyed in reverse.
class PlayerTest : public ::testing::Test {
  protected:
    // The defaults file lies in the temporary folder, so the folder member must stay declared
    // before the defaults.
    PlayerTest() : defaults("Borvel", folder.file("Borvel.plist")) {
        TC::fps25();
        // Registration goes to the standard defaults, not to the fixture's own.
        // ASecondInitialisationRegistersNothing depends on this first call having been made.
        AppController::initialize(zuv::UserDefaults::standard());
    }
    ~PlayerTest() override {
        // The body of the destructor runs before any member is destroyed, so the window goes while
        // the folder, the defaults and the channel still exist.
        if (CommonWindowController *window = CommonWindowController::sharedWindowController()) delete window;
        // A null receiver drops the events still posted for every object, so nothing queued by
        // this test is delivered during the next one.
        QCoreApplication::removePostedEvents(nullptr);
    }
    // A window joined to the recording channel.
    PlayerWindowController *joinedWindow() {
        EXPECT_TRUE(channel.started());
        auto *window = new PlayerWindowController;
        net = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
        window->setNetClient(net);
        net->connect();
        // Waits for both the server's end of the connection and the first message. After that a
        // test can write to the stream, or clear the received messages, without racing the start
        // of the connection.
        EXPECT_TRUE(runMainUntil([&] { return channel.stream && !channel.received.empty(); }));
        return window;
    }
    // The controller's panel joins the recording channel; the connection is then lost for good.
    void joinThenLoseTheConnection(StandInAppController &controller) {
    // A failed ASSERT leaves only this helper, not the test that called it, which is why callers
    // check HasFatalFailure() right afterwards.
    ASSERT_TRUE(channel.started());
    net = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
    controller.channelConnectBrowserConnectToNetClient(*controller.connectController(), net);
    ASSERT_TRUE(controller.shownMainWindow());
    CommonWindowController::sharedWindowController()->closeAndReconnect(CommonWindowController::kConnectionLostReason);
    // The window does not have to be gone when closeAndReconnect() returns, so the event loop runs
    // until the shared pointer is null. Only then is the new connect panel looked for.
    ASSERT_TRUE(runMainUntil([] { return CommonWindowController::sharedWindowController() == nullptr; }));
    ASSERT_NE(controller.connectController(), nullptr);
    }
    // A project client joined to the recording channel.
    ZUVProjectClient::Ptr joinedProject() {
        auto project = ZUVProjectClient::create();
        EXPECT_TRUE(channel.started());
        // The project is handed over as a plain pointer that keeps nothing alive. A test that uses
        // this must call dropConnection() before its project goes out of scope.
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        EXPECT_TRUE(runMainUntil([&] { return channel.stream && !channel.received.empty(); }));
        return project;
    }
    // The connection goes before the project client it reports to.
    void dropConnection() {
        // The delegate is cleared first, so that nothing cleanUp() sets off can call back into the
        // project.
        net->setClientDelegate(nullptr);
        net->cleanUp();
        net.reset();
    }
    // Whether a message holding the text reaches the channel.
    bool received(const std::string &part) {
        // Looks through all messages recorded since the list was last cleared, not just new ones.
        // A test that expects a message from a certain step must clear channel.received before
        // that step, or an older message may match.
        return runMainUntil([&] {
            for (const std::string &text : channel.received)
                if (text.find(part) != std::string::npos) return true;
            return false;
        }, 10);
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults;
    // The server's side of the connection: received holds the messages that arrived, and stream is
    // what tests write the channel's answers to.
    devicestest::RecordingChannel channel;
    // Declared last, so this reference is released before the recording channel is destroyed.
    ZUVNetworkClient::Ptr net;
};

QImage grab(QWidget &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content. Filling it gives pixels the view leaves unpainted a
    // fixed value, without which two grabs of the same state could differ.
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

} // namespace

// ---- views ------------------------------------------------------------------------------------------

TEST_F(PlayerTest, TheBufferBarGrowsFromTheLeftWithTheLevel) {
    PlayerEngineStatus status;
    // Taken before any level is set, as the reference for the empty slot in the comparisons below.
    const QImage empty = grab(status);
    status.setBufferStatus(0.5);
    // Half the level gives 224.5, which is half of 449. With its left edge at 7 the bar ends at x
    // = 231.5.
    EXPECT_DOUBLE_EQ(status.barRect().width(), 224.5);
    EXPECT_EQ(status.barRect().topLeft(), QPointF(7, 7));
    const QImage half = grab(status);
    // The gradient's pixel (2, 4) must appear at (7 + 2, 7 + 4) in the view, since the bar's top
    // left corner is at (7, 7).
    const QColor gradientStart = status.engineStatusGradient().pixelColor(2, 4);
    EXPECT_EQ(half.pixelColor(7 + 2, 7 + 4), gradientStart);      // inside the bar
    // x = 247 lies beyond the bar's end at 231.5, so this pixel must be the same as in the empty
    // view.
    EXPECT_EQ(half.pixelColor(7 + 240, 7 + 4), empty.pixelColor(7 + 240, 7 + 4)); // past its end: the slot
    status.setBufferStatus(0);
    EXPECT_TRUE(status.barRect().isEmpty());
    EXPECT_EQ(grab(status), empty);
    // Shows that the check inside the bar meant something: if the empty slot had the gradient's
    // colour at this point, that check would pass with no bar drawn.
    EXPECT_NE(empty.pixelColor(7 + 2, 7 + 4), gradientStart);
}

TEST_F(PlayerTest, TheMoviePreviewFollowsALoopingPlaylistFromTheInPoint) {
    zuv::media::test::MovieSpec spec;
    spec.width = 160;
    spec.height = 90;
    // 500 frames, 20 s at 25 frames a second. The file must reach past second 12, where the
    // picture is read below.
    spec.frames = 25 * 20;
    std::string error;
    const std::string clip = folder.file("Bars.mov");
    ASSERT_TRUE(zuv::media::test::makeMovie(clip, spec, &error)) << error;
    auto project = ZUVProjectClient::create();
    project->setTrackIdentifiers({"v0"});
    const TC start = *TC::timecodeWithString("10:00:00:00");
    auto list = playlistAt(*project, start, {60}, clip);
    list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(3);
    const ZUVProjectNode::Ptr play = list->trackWithIdentifier("v0")->childNodes().front();
    play->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithSeconds(2), 0), zuvNodeInPointKey);

    // Declared after the project and the play, so the parent, and with it the view it owns, is
    // destroyed before them.
    QWidget parent;
    auto *view = new PlayerMovieView(&parent);
    view->resize(160, 90);
    view->awakeFromNib(project);
    parent.show();
    view->setNode(play);
    ASSERT_NE(view->movie(), nullptr);
    TC at = start;
    // 70 s is past the end of the 60 s playlist. One whole pass is taken off, which leaves 10 s
    // into the second pass, and the in point of 2 s is added: second 12 of the file.
    at.addSeconds(70);
    view->updateMovieTime(at);
    EXPECT_DOUBLE_EQ(view->movieSeconds(), 12.0);
    // The frame reader works on raw bytes with a row length, so the picture is first brought into
    // a known pixel layout.
    QImage shown = view->movie()->picture().convertToFormat(QImage::Format_ARGB32);
    // Checks the decoded picture and not only the reported time. Second 12 is frame 300, which the
    // bars show as 300 - 256 = 44.
    EXPECT_EQ(zuv::media::test::frameIndexOfARGB(shown.constBits(), size_t(shown.bytesPerLine()), shown.width(),
                                                 shown.height()),
              (12 * 25) % 256); // the bars carry the frame number modulo 256
    // Hidden, the movie goes; shown again at the same time it comes back there.
    view->setNode(play);
    view->setVisible(false);
    EXPECT_EQ(view->movie(), nullptr);
    EXPECT_FALSE(view->currentNodeUID());
}

// ---- the now/next strip -----------------------------------------------------------------------------

TEST_F(PlayerTest, NowWithTheEngineOfflineJumpsToTheClockWithoutFollowing) {
    QWidget parent;
    auto project = ZUVProjectClient::create();
    project->setTrackIdentifiers({"v0"});
    project->setScheduleTime(*TC::timecodeWithString("03:00:00:00"), false);
    // Both flags are cleared beforehand, so the last check shows that now() does not turn
    // following on by itself.
    project->setFlags(project->flags() & ~uint32_t(ZUVProjectClientFlagFollowPlayout | ZUVProjectClientFlagLive));
    PlayerControlController strip(&parent, defaults);
    strip.setProject(project);
    strip.awakeFromNib();
    // Read before the call, so the difference includes the time the call takes; the limit of two
    // seconds leaves room for that.
    const TC before = *TC::now();
    strip.now();
    EXPECT_LT(std::fabs(project->scheduleTime()->differenceInSecondsTo(before)), 2.0);
    EXPECT_FALSE(project->flags() & ZUVProjectClientFlagFollowPlayout);
}

TEST_F(PlayerTest, NextWhileATimeIsBlockedUnblocksAndCoolsDown) {
    QWidget parent;
    const ZUVProjectClient::Ptr project = joinedProject();
    // joinedProject() returns a value and so can use only EXPECT, which does not stop the test.
    // Without this return the test would go on with a connection that may not exist.
    if (HasFailure()) return;
    PlayerControlController strip(&parent, defaults);
    strip.setProject(project);
    strip.awakeFromNib();
    const auto timer = [&]() -> QTimer * {
        // The strip is searched for a single-shot timer because the cool-down is not exposed by
        // name. Repeating timers are passed over.
        for (QTimer *t : strip.findChildren<QTimer *>())
            if (t->isSingleShot()) return t;
        return nullptr;
    };
    // The blocked pass comes first. The second pass clears the block, and the same button then
    // asks for the next track on v0 instead.
    for (const bool blocked : {true, false}) {
        project->setBlockTimecode(blocked ? TC::timecodeWithString("12:00:00:00") : nullptr);
        // The first pass leaves the button disabled for its cool-down, so it is enabled by hand
        // here rather than waiting two seconds.
        strip.nextButton->setEnabled(true);
        strip.next();
        EXPECT_TRUE(received(blocked ? "unblockTime" : "nexttrack reschedule v0")) << blocked;
        EXPECT_FALSE(strip.nextButton->enabled());
        ASSERT_NE(timer(), nullptr);
        EXPECT_TRUE(timer()->isActive());
        EXPECT_EQ(timer()->interval(), 2000);
        // Without this the second pass would also search the messages of the first.
        channel.received.clear();
    }
    dropConnection();
}

// The channel's warning (here of an insert it did not take) shows in the
// strip until an answer without one clears it.
TEST_F(PlayerTest, TheChannelsWarningShowsUntilAnAnswerWithoutOneClearsIt) {
    QWidget parent;
    const ZUVProjectClient::Ptr project = joinedProject();
    if (HasFailure()) return;
    project->setFormat("PAL");
    PlayerControlController strip(&parent, defaults);
    strip.setProject(project);
    strip.awakeFromNib();
    // A label without text reads as an empty string, so the comparisons need no separate case for
    // it.
    const auto shown = [&] { return strip.warningsLabel->label().value_or("").toStdString(); };
    const std::string warning = "Not inserted: \"Demo\" (P1) starts at 10:00:00:00, before \"News\" (P0) ends at 10:05:00:00";
    // The quotation marks travel as XML entities and must arrive in the label as plain quotes, as
    // in the string above.
    channel.stream->writeString("<retRequestWarnings><warning>Not inserted: &quot;Demo&quot; (P1) starts at 10:00:00:00, "
                                "before &quot;News&quot; (P0) ends at 10:05:00:00</warning></retRequestWarnings>");
    ASSERT_TRUE(runMainUntil([&] { return shown() == warning; })) << shown();
    EXPECT_EQ(strip.warningsLabel->textColor(), 5u);
    // An answer with no warning element in it is what clears the label. The text then becomes
    // kNoWarnings, not an empty string, and the colour index goes from 5 to 4.
    channel.stream->writeString("<retRequestWarnings/>");
    ASSERT_TRUE(runMainUntil([&] { return shown() == PlayerControlController::kNoWarnings; })) << shown();
    EXPECT_EQ(strip.warningsLabel->textColor(), 4u);
    dropConnection();
}

TEST_F(PlayerTest, ASyncPointShowsTheDifferenceToItsNodesStart) {
    QWidget parent;
    auto project = ZUVProjectClient::create();
    PlayerControlController strip(&parent, defaults);
    strip.setProject(project);
    strip.awakeFromNib();
    struct Case {
        int offset;
        std::string right;
        unsigned colour;
    };
    // The sign decides the word and the colour: a sync point after the start reads "Add", one
    // before it "Delete", both in colour 5. An exact match shows the bare zero time in colour 0.
    // For -10 the sync point is 09:59:50:00, and the label gives the distance without a sign.
    for (const Case &c : {Case{10, "Add 00:00:10:00", 5}, Case{-10, "Delete 00:00:10:00", 5}, Case{0, "00:00:00:00", 0}}) {
        auto node = ZUVProjectPlay::create();
        node->startTime()->takeValues(*TC::timecodeWithString("10:00:00:00"));
        TC sync = *node->startTime();
        // The seconds are passed as unsigned numbers, so a negative offset has to be turned round
        // and subtracted.
        if (c.offset > 0) sync.addSeconds(uint32_t(c.offset));
        if (c.offset < 0) sync.subtractSeconds(uint32_t(-c.offset));
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(sync.copy(), 0), zuvNodeSyncPointKey);
        // The event names only the node. The strip picks it up by itself, with no call from the
        // test.
        ZUVProjectEvent::sendSyncPointChangedEvent(node);
        EXPECT_EQ(strip.syncPointRightLabel->label().value_or("").toStdString(), c.right);
        EXPECT_EQ(strip.syncPointRightLabel->textColor(), c.colour);
        EXPECT_EQ(strip.syncPointLeftLabel->label().value_or("").toStdString(), sync.description());
        EXPECT_EQ(strip.syncPointNode(), node);
    }
    // An event without a node empties the label, so the zero time of the last case does not stay
    // on show.
    ZUVProjectEvent::sendSyncPointChangedEvent(nullptr);
    EXPECT_EQ(strip.syncPointRightLabel->label().value_or("").toStdString(), "");
}

// ---- the window -------------------------------------------------------------------------------------

TEST_F(PlayerTest, TheCalendarsLeftSegmentOnTheFirstGoesToTheLastDayOfTheMonthBefore) {
    auto *window = new PlayerWindowController;
    const ZUVProjectClient::Ptr project = window->projectClient();
    // 1 March 2001 at noon (UTC; the same day in every zone within eleven hours).
    const TC day = *TC::timecodeWithDate(ZUVAbsoluteTime(59 * 86400 + 12 * 3600));
    project->setScheduleTime(day, false);
    // Following is switched on first, so the check after the click shows that choosing a day turns
    // it off.
    project->setFlags(project->flags() | ZUVProjectClientFlagFollowPlayout | ZUVProjectClientFlagLive);
    window->zuvSegmentedControl(window->calendarSegmentedControl(), nullptr, 0, true);
    EXPECT_EQ(project->scheduleTime()->descriptionWithCalendarFormat("%Y-%m-%d"), "2001-02-28");
    EXPECT_FALSE(project->flags() & ZUVProjectClientFlagFollowPlayout); // by user action
    window->zuvSegmentedControl(window->calendarSegmentedControl(), nullptr, 2, false); // button up: nothing
    EXPECT_EQ(project->scheduleTime()->descriptionWithCalendarFormat("%Y-%m-%d"), "2001-02-28");
    // Segment 2 goes one day forward, back across the end of the month.
    window->zuvSegmentedControl(window->calendarSegmentedControl(), nullptr, 2, true);
    EXPECT_EQ(project->scheduleTime()->descriptionWithCalendarFormat("%Y-%m-%d"), "2001-03-01");
}

TEST_F(PlayerTest, OnlyAVideoNodeNotYetStartedOffersASplit) {
    auto *window = new PlayerWindowController;
    const ZUVProjectClient::Ptr project = window->projectClient();
    project->setTrackIdentifiers({"v0", "a0"});
    TC start = *TC::now();
    // A start one day ahead keeps all the clips in the future, so the track is the only difference
    // between the two nodes compared.
    start.addDays(1);
    auto list = playlistAt(*project, start, {60, 60, 60});
    // The middle one of three clips, so the playlist has a clip on either side of it.
    const auto second = [&](const char *track) { return list->trackWithIdentifier(track)->childNodes()[1]; };
    const auto offers = [&](const ZUVProjectNode::Ptr &node) {
        // The caller owns the returned menu, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(window->contextMenuForPath("", node));
        for (QAction *item : menu->actions())
            if (item->text() == "Split playlist here") return true;
        return false;
    };
    EXPECT_TRUE(offers(second("v0")));
    EXPECT_FALSE(offers(second("a0")));
}

TEST(PlayerLayout, TheDocksLeaveTheirSideToTheColumns) {
    struct Case {
        bool library, inspector;
        int calendarX, workbenchX, workbenchRight;
    };
    // A docked library takes 364 from the left and a docked inspector 364 from the right. The
    // workbench begins 178 after the calendar: 364 + 178 = 542 with the library, 0 + 178 without
    // it. With the inspector it ends at 1280 - 364 = 916.
    for (const Case &c : {Case{true, true, 364, 542, 1280 - 364}, Case{false, true, 0, 178, 1280 - 364},
                          Case{true, false, 364, 542, 1280}, Case{false, false, 0, 178, 1280}}) {
        const borvel::PlayerLayout layout = borvel::layoutPlayerWindow({1280, 860, 200, c.library, c.inspector});
        // The timeline keeps the full width whichever docks are shown.
        EXPECT_EQ(layout.timeline, QRect(0, 219, 1280, 200));
        EXPECT_EQ(layout.calendarHeader.x(), c.calendarX);
        EXPECT_EQ(layout.calendarHeader.width(), 169);
        EXPECT_EQ(layout.workbench.x(), c.workbenchX);
        EXPECT_EQ(layout.workbench.x() + layout.workbench.width(), c.workbenchRight);
        // The status bar runs from the calendar's left edge to the workbench's right edge. With
        // both docks that is x = 364 and a width of 916 - 364 = 552.
        EXPECT_EQ(layout.statusBar, QRect(c.calendarX, 860 - 34, c.workbenchRight - c.calendarX, 34));
        EXPECT_EQ(layout.library.isEmpty(), !c.library);
    }
}

TEST_F(PlayerTest, AFloatingLibraryPutsTheCalendarAtTheWindowsLeftEdge) {
    auto *window = new PlayerWindowController;
    window->window()->resize(1280, 860);
    window->window()->show();
    window->libraryDock()->toggleDocked(nullptr);
    // Status 0 means docked. If the toggle had not worked, the positions below would be checked
    // against the wrong layout.
    ASSERT_NE(window->libraryDock()->status(), 0);
    window->resizeComponents();
    // The same numbers as the layout cases without a library: calendar at 0, workbench at 178.
    EXPECT_EQ(window->calendarHeader()->geometry().x(), 0);
    EXPECT_EQ(window->workbenchView()->geometry().x(), 178);
    EXPECT_EQ(window->workbenchView()->parentWidget(), window->window()->centralWidget());
}

TEST_F(PlayerTest, TheWorkbenchFillsItsPaneAndItsColumnsTravelWithTheWindowState) {
    auto *window = new PlayerWindowController;
    window->window()->resize(1280, 860);
    window->window()->show();
    window->resizeComponents();
    PlayerWorkbenchOutlineView *outline = window->workbenchOutlineView();
    ASSERT_TRUE(outline && window->workbenchController());
    EXPECT_EQ(outline->parentWidget(), window->workbenchView());
    EXPECT_EQ(outline->width(), window->workbenchView()->width());
    EXPECT_EQ(window->workbenchController()->mode(), PlayerWorkbenchController::TodaysPlaylists);
    QMenu *menu = window->workbenchColumnsMenu();
    ASSERT_TRUE(menu);
    const auto item = [&](int64_t tag) { return zuv::gk2::itemAtAnyLevelWithTag(*menu, tag); };
    const auto columns = [&](const zuv::Value::Dictionary &state) {
        return state.at("workbench").dictionary()->at("columns").array()->size();
    };
    // Hide all, then the name column back: the saved state lists it alone, and restoring brings back what was saved.
    window->toggleWorkbenchColumn(*item(PlayerWorkbenchController::kHideAllColumnsTag));
    EXPECT_EQ(columns(window->saveWindowState()), 0u);
    EXPECT_FALSE(window->workbenchController()->isColumnVisible("1"));
    // The menu item with tag 2001 belongs to the column with identifier "1".
    window->toggleWorkbenchColumn(*item(2001));
    const zuv::Value::Dictionary state = window->saveWindowState();
    EXPECT_EQ(columns(state), 1u);
    // All columns are shown before the restore, so it has to hide columns as well as show the
    // saved one.
    window->toggleWorkbenchColumn(*item(PlayerWorkbenchController::kShowAllColumnsTag));
    EXPECT_GT(columns(window->saveWindowState()), 10u);
    window->restoreWindowState(state);
    EXPECT_EQ(columns(window->saveWindowState()), 1u);
    EXPECT_TRUE(window->workbenchController()->isColumnVisible("1"));
    EXPECT_FALSE(window->workbenchController()->isColumnVisible("2"));
}

TEST_F(PlayerTest, TheWorkbenchListsTheTrackSelectedAndStopsFollowingWhenScrolledByHand) {
    auto *window = new PlayerWindowController;
    PlayerWorkbenchController &workbench = *window->workbenchController();
    EXPECT_EQ(workbench.visibleTrack(), "v0");
    ZUVProjectEvent::sendTrackSelectedEvent("g0", true);
    // Deselecting g0 does not bring back the track shown before; the workbench stays on the last
    // one selected.
    ZUVProjectEvent::sendTrackSelectedEvent("g0", false);
    EXPECT_EQ(workbench.visibleTrack(), "g0");
    EXPECT_FALSE(workbench.infiniteTrack());
    ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(true);
    EXPECT_TRUE(workbench.playoutSync());
    // triggerAction() emits actionTriggered as a user's step does, which setValue() would not, so
    // this counts as scrolling by hand.
    window->workbenchOutlineView()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_FALSE(workbench.playoutSync());
    // The mode switch clicked: the focused playlist's items, then today's playlists again.
    ZUVSegmentedControl *modes = window->workbenchSegmentedControl();
    // A fixed size makes the click points certain: at a width of 140, x = 10 falls in the first
    // segment and x = 130 in the last.
    modes->setGeometry(0, 0, 140, 20);
    QTest::mouseClick(modes, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(workbench.mode(), PlayerWorkbenchController::FocusedPlaylist);
    EXPECT_EQ(workbench.adjustChildrenForDragAndDrop(), 0);
    QTest::mouseClick(modes, Qt::LeftButton, {}, QPoint(130, 10));
    EXPECT_EQ(workbench.mode(), PlayerWorkbenchController::TodaysPlaylists);
    EXPECT_EQ(workbench.adjustChildrenForDragAndDrop(), 1);
}

// ---- the application controller ---------------------------------------------------------------------

TEST_F(PlayerTest, ASecondInitialisationRegistersNothing) {
    // The fixture's constructor has already initialised the standard defaults. This second call
    // must return false and leave the other defaults object empty, while the values registered
    // first stay readable.
    EXPECT_FALSE(AppController::initialize(defaults));
    EXPECT_FALSE(defaults.object("omdalBasePort"));
    EXPECT_EQ(zuv::UserDefaults::standard().integer("omdalBasePort"), 6300);
    EXPECT_TRUE(zuv::UserDefaults::standard().boolean("timelineLivePreview"));
}

TEST_F(PlayerTest, AQuitBeforeAnyConnectionWritesNoWindowStateButOneAfterALostConnectionDoes) {
    {
        // The first controller lives in its own block, so it is gone before the second starts on
        // the same defaults. As no state is written here, the one found at the end must come from
        // the second controller.
        StandInAppController controller(defaults);
        controller.awakeFromNib();
        ASSERT_NE(controller.connectController(), nullptr);
        controller.channelConnectDidQuit(*controller.connectController());
        controller.applicationShouldTerminate(*zuv::gui::Application::shared());
        EXPECT_FALSE(defaults.object("windowState"));
    }
    StandInAppController controller(defaults);
    controller.awakeFromNib();
    joinThenLoseTheConnection(controller);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(controller.connectController()->connectPanel().status(), "Connection to dravik lost, please re-try");
    controller.applicationShouldTerminate(*zuv::gui::Application::shared());
    const std::optional<zuv::Value> state = defaults.object("windowState");
    ASSERT_TRUE(state && state->dictionary());
    EXPECT_TRUE(state->dictionary()->count("windowRect"));
}

TEST_F(PlayerTest, AutoconnectJoinsTheLocalChannelAtStartOnlyAndAPanelAfterALostConnectionKeepsTheReason) {
    StandInAppController controller(defaults, false, {"autoconnect"});
    controller.awakeFromNib();
    ASSERT_NE(controller.connectController(), nullptr);
    const ZUVNetworkClient::Ptr local = controller.connectController()->netClient();
    ASSERT_NE(local, nullptr);
    // Only the attempt and its port are checked; the test does not wait for a connection on it.
    EXPECT_EQ(local->port(), ZUVConnectPanelChannel::kLocalChannelPort);
    joinThenLoseTheConnection(controller);
    ASSERT_FALSE(HasFatalFailure());
    // This controller still has the autoconnect argument, yet its new panel has no client. The
    // status checked next therefore stays the reason for the loss.
    EXPECT_EQ(controller.connectController()->netClient(), nullptr) << "no second attempt of its own";
    EXPECT_EQ(controller.connectController()->connectPanel().status(), "Connection to dravik lost, please re-try");
}

TEST_F(PlayerTest, DeleteWithTheAlertSilencedSendsAtOnce) {
    PlayerWindowController *window = joinedWindow();
    const ZUVProjectClient::Ptr project = window->projectClient();
    project->setTrackIdentifiers({"v0", "a0"});
    TC start = *TC::now();
    // The playlist began ten minutes ago and lasts an hour, so the playout time set below falls
    // inside it: the delete is tried on a list that is on air.
    start.subtractSeconds(600);
    auto list = playlistAt(*project, start, {3600});
    project->playoutTime()->takeValues(*TC::now());
    project->setInspectedNodes({list});
    // Set in the standard defaults, not in the object given to the controller.
    zuv::UserDefaults::standard().set("removePlaylistAlert", zuv::Value(true));
    StandInAppController controller(defaults);
    channel.received.clear();
    controller.deleteSelection(); // an alert shown would block here
    EXPECT_TRUE(received("<requestDelete><id>" + list->uid() + "</id>"));
}

// Every sheet of the player window, opened as the program opens it: no
// button is disabled while its action can run; only the refresh sheet's
// "Save..." waits, by its rule, for a line to save. Each sheet then closes by
// its own button.
TEST_F(PlayerTest, EverySheetOffersEachButtonWhoseActionCanRun) {
    zuv::guitest::ScreenshotsOnFailure pictures;
    PlayerWindowController *window = joinedWindow();
    window->window()->show();
    StandInAppController controller(defaults);
    struct Case {
        const char *title;
        std::function<void()> open;
        // The captions of the buttons expected to be disabled, joined by ", "; empty when there
        // should be none.
        const char *unusable;
        const char *closeButton;
    };
    const Case cases[] = {
        {"Preferences", [&] { window->showPreferences(); }, "", "Cancel"},
        {"Import Playlist", [&] { controller.importPlaylist(); }, "", "Cancel"},
        {"Import Playlist with Script", [&] { controller.importScriptPlaylist(); }, "", "Cancel"},
        {"Refresh Playlists", [&] { controller.updateContainers(); }, "Save...", "Done"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // The call must return with the sheet still open, because the sheet is found and closed by
        // the lines that follow.
        c.open();
        QWidget *sheet = zuv::guitest::waitForWindowTitled(c.title, 5);
        ASSERT_NE(sheet, nullptr);
        // Without this, a sheet whose buttons were not found would pass the next check with an
        // empty list.
        EXPECT_FALSE(zuv::guitest::shownButtons(sheet).empty());
        EXPECT_EQ(zuv::guitest::unusableButtons(sheet).join(", ").toStdString(), c.unusable);
        std::string why;
        EXPECT_TRUE(zuv::guitest::clickButton(c.closeButton, sheet, &why)) << why;
        // The pointer is only compared, never followed, since the sheet may already be deleted
        // once it has closed.
        EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == sheet; }, 5));
    }
}

TEST_F(PlayerTest, AFinalCutProImportReplacesAPlaylistFileOfTheSameName) {
    zuv::test::TempFolder playlists;
    // The folder list is shared by the whole process, so it is emptied first to leave the
    // temporary folder as the only playlists folder.
    ZUVGUIFolders::resetFolders();
    ZUVGUIFolders::addPlaylistsFolder(playlists.path());
    const std::string source = folder.file("Evening.xml");
    ASSERT_TRUE(zuv::test::writeFile(
        source, "<?xml version=\"1.0\"?><xmeml version=\"5\"><sequence><name>Evening</name><rate><timebase>25"
                "</timebase></rate><media><video><track><clipitem><name>a</name><duration>50</duration><rate>"
                "<timebase>25</timebase></rate><in>0</in><out>50</out><start>0</start><end>50</end><file id=\"f\">"
                "<name>a.mov</name><pathurl>file:///tmp/a.mov</pathurl></file></clipitem></track></video></media>"
                "</sequence></xmeml>"));
    const std::string target = playlists.file("Evening.xml");
    ASSERT_TRUE(zuv::test::writeFile(target, "old"));
    auto project = ZUVProjectClient::create();
    const std::optional<std::string> written = AppController::importFCPXMLFile(source, *project);
    // Reset before the first ASSERT that follows the import: a failure there would leave the test
    // at once, with the shared list still naming a folder that is about to be deleted.
    ZUVGUIFolders::resetFolders();
    ASSERT_TRUE(written);
    // The import writes to the very path that was taken, not to a new name beside it. The checks
    // below show that the old content is gone.
    EXPECT_EQ(*written, target);
    const std::optional<std::string> bytes = zuv::readFileBytes(target);
    ASSERT_TRUE(bytes);
    EXPECT_NE(*bytes, "old");
    EXPECT_NE(bytes->find("Evening"), std::string::npos);
}
