// The refresh sheet and the drop object in process on Qt's offscreen
// platform, with a project client that holds its schedule locally.
#include "apps/Borvel/testsupport/BorvelScheduleTesting.h"
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "apps/Borvel/RefreshPlaylistController.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVTableView.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/RunLoop.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTest>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using TC = ZUVProjectTimecode;

// Drives the platform run loop and Qt's event queue in turn on the calling thread, since a refresh
// may have work waiting in either one. The condition is tested before the clock, so one that
// already holds returns true without running an event; false means that the deadline passed first.
bool runUntil(const std::function<bool()> &done, double seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.005, true);
        QCoreApplication::processEvents();
    }
    return true;
}

// The threads of this process with the name.
int threadsNamed(const std::string &name) {
    // Linux keeps a directory for each thread under /proc/self/task, with the thread's name in
    // comm. The kernel cuts names to 15 characters, so a longer name would never match;
    // "zuv.refresh" has 11. A thread that ends between the listing and the open leaves the text
    // empty and does not count.
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        count += text == name;
    }
    return count;
}

// The temporary folder is declared first and so destroyed last, after the project and the defaults
// whose files lie in it.
class BorvelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // At 25 frames a second the 50 frames of the clip are two seconds, the step by which
        // scheduleToday spaces its plays.
        TC::fps25();
        zuv::media::test::MovieSpec spec;
        spec.frames = 50;
        std::string error;
        clipPath = folder.file("Clip.mov");
        // A failed assertion here ends SetUp, and googletest then skips the test body, so no test
        // runs with the null project.
        ASSERT_TRUE(zuv::media::test::makeMovie(clipPath, spec, &error)) << error;
        project = ZUVProjectClient::create();
        project->setTrackIdentifiers({"v0", "g0"});
        defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Borvel.plist"));
    }
    // A playlist of plays (of the clip, or of a missing file every other one
    // when asked, and a placeholder every fourth when asked) on the schedule
    // time's day, starting a minute after it.
    std::shared_ptr<ZUVProjectContainer> scheduleToday(int plays, bool withMissing, bool withPlaceholders = false) {
        TC start = *project->scheduleTime();
        // The minute puts the whole playlist ahead of the schedule time, so a refresh finds it
        // still to come.
        start.addSeconds(60);
        auto day = ZUVProjectDay::dayForDate(start);
        project->insertChildNode(day);
        auto playlist = ZUVProjectContainer::create();
        playlist->setName("Long");
        // Taken before the loop, which moves start on with each play and leaves it at the end of
        // the last one.
        playlist->startTime()->takeValues(start);
        playlist->addTracksWithIdentifiers({"v0"});
        auto track = playlist->trackWithIdentifier("v0");
        for (int i = 0; i < plays; ++i) {
            auto play = ZUVProject::nodeWithReader(project->readerForFile(clipPath, nullptr).get(), std::string("v0"));
            // Odd plays lose their file but keep the name 'Clip', which is why the warnings about
            // them name the clip and not the missing file. Of 200 plays these are 1, 3 up to 199,
            // a hundred.
            if (withMissing && i % 2) play->setResource(folder.file("Missing" + std::to_string(i) + ".mov"), 0);
            // Multiples of four are even, so a placeholder never falls on a play made missing
            // above. Of 200 plays these are 0, 4 up to 196, fifty, and the other fifty even ones
            // keep the real clip.
            if (withPlaceholders && i % 4 == 0) {
                play->setName(folder.file("Coming" + std::to_string(i) + ".mov"));
                play->setResource(*play->name(), 9);
            }
            play->startTime()->takeValues(start);
            track->insertChildNode(play, nullptr, false);
            start.addSeconds(2);
        }
        // Set by hand to match the plays: 200 of two seconds give 400 seconds, 2 give the four
        // seconds that the tests about the time of day count on.
        playlist->duration()->takeValues(*TC::timecodeWithSeconds(2.0 * plays));
        day->insertChildNode(playlist);
        return playlist;
    }

    zuv::test::TempFolder folder;
    std::string clipPath;
    ZUVProjectClient::Ptr project;
    std::unique_ptr<zuv::UserDefaults> defaults;
};

} // namespace

// The rule is read from the flags alone, so this needs neither the fixture nor a drop.
TEST(PlayerTimelineDropRule, TheModifierKeysGiveThePlacementRule) {
    using namespace zuv::gui;
    // Alternate, Command and Control each choose a rule when held without another of the three,
    // while the pairs listed fall back to 0. Shift has no say: with Control it still gives 3,
    // alone it gives 0.
    const struct {
        uint32_t flags;
        int32_t rule;
    } cases[] = {{0, 0},
                 {AlternateKeyMask, 1},
                 {CommandKeyMask, 2},
                 {ControlKeyMask, 3},
                 {AlternateKeyMask | CommandKeyMask, 0},
                 {ControlKeyMask | AlternateKeyMask, 0},
                 {ShiftKeyMask | ControlKeyMask, 3},
                 {ShiftKeyMask, 0}};
    for (const auto &each : cases) EXPECT_EQ(PlayerTimelineDrop::placementRule(each.flags), each.rule) << each.flags;
}

// Under ThreadSanitizer this is the refresh thread's check: lines arrive from
// it while the main thread reads the table, and no thread outlives the sheet.
TEST_F(BorvelTest, RefreshAllOverManyPlaysWhileTheTableIsRead) {
    // Placeholders warn from the refresh thread itself, the clips from the main thread.
    auto playlist = scheduleToday(200, true, true);
    QMainWindow window;
    auto sheet = std::make_unique<RefreshPlaylistController>(&window, *defaults, project);
    ZUVTableView *table = sheet->warningsTable();
    sheet->refreshAll();
    // The call returns with the work still under way, and since no event has run yet the state
    // cannot have changed before these two checks.
    EXPECT_TRUE(sheet->refreshing());
    EXPECT_FALSE(sheet->doneButton()->enabled());
    // The thread names itself, then waits for the main thread to take its first play.
    const auto named = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadsNamed("zuv.refresh") != 1 && std::chrono::steady_clock::now() < named) std::this_thread::yield();
    // The wait above only yields and runs no events, so the thread is still held at its first play
    // and can be counted.
    EXPECT_EQ(threadsNamed("zuv.refresh"), 1);
    // Neither Escape nor the window's close ends the sheet while it refreshes.
    QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    QCloseEvent close;
    // sendEvent delivers the close before it returns, so the visibility can be checked on the next
    // line without running the loop.
    QCoreApplication::sendEvent(sheet->sheet(), &close);
    EXPECT_TRUE(sheet->sheet()->isVisible());
    // Between the plays handed to it, the main thread reads the table and the lines that have arrived.
    size_t reads = 0;
    // The condition does the reading too: runUntil calls it before each pass through the events,
    // so the reads fall between the pieces of work the main thread does for the refresh.
    ASSERT_TRUE(runUntil([&] {
        // The text is thrown away, as the access itself is what matters: it touches the rows while
        // the refresh thread may be adding lines.
        for (int row = 0; row < table->model()->rowCount(); ++row) table->model()->index(row, 0).data();
        reads += sheet->warnings().lines().size() > 0;
        return !sheet->refreshing();
    }));
    EXPECT_GT(reads, 0u);

    // One line for the playlist, one for each of the hundred missing clips and the fifty placeholders.
    const std::vector<std::string> &shown = sheet->shownWarnings();
    EXPECT_EQ(shown.size(), 151u);
    // The table and the list behind it are checked apart, so a line that reached only one of them
    // shows up.
    EXPECT_EQ(table->model()->rowCount(), 151);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Refreshing playlist 'Long'");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Warning: Video 'Clip' has been deleted and will not be played"),
              100);
    // Only the beginning is compared, because each placeholder has its own file name, such as
    // Coming0.mov or Coming4.mov.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string &line) { return line.starts_with("Warning: Placeholder clip '"); }),
              50);
    EXPECT_TRUE(sheet->doneButton()->enabled());
    EXPECT_TRUE(sheet->saveWarningsButton()->enabled());
    // The refresh works on a copy: the schedule itself waits for the channel's answer.
    EXPECT_FALSE(playlist->trackWithIdentifier("v0")->childNode(1)->attributeForKey(zuvNodeTextColorKey));

    const std::string saved = folder.file("warnings.txt");
    ASSERT_TRUE(sheet->writeWarnings(saved));
    const std::string text = zuv::test::readFile(saved);
    // Each line is written with its own line end, the last one too, so 151 lines give 151 line
    // ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 151);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Refreshing playlist 'Long'");

    // The box is ticked after the refresh has ended, so it has no effect on the lines above. It is
    // there to be stored when the sheet closes, which the defaults show further down.
    sheet->removeClipsCheckbox()->setBoolValue(true);
    bool finished = false;
    QObject::connect(sheet.get(), &RefreshPlaylistController::finished, [&] { finished = true; });
    QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(sheet->sheet()->isVisible());
    EXPECT_TRUE(defaults->boolean(RefreshPlaylistController::kRemoveMissingClipsKey));
    // Nothing waits between the reset and the count, so the thread must be gone by the time the
    // sheet's destructor returns.
    sheet.reset();
    EXPECT_EQ(threadsNamed("zuv.refresh"), 0);
}

TEST_F(BorvelTest, RefreshSelectedWithoutAFocusedPlaylistSaysSo) {
    // With a playlist on the schedule the answer can only come from the lack of a selection, not
    // from an empty day.
    scheduleToday(2, false);
    QMainWindow window;
    RefreshPlaylistController sheet(&window, *defaults, project);
    sheet.refreshSelected();
    ASSERT_TRUE(runUntil([&] { return !sheet.refreshing(); }));
    // Comparing the whole list also shows that the scheduled playlist was not refreshed, as that
    // would add its own line.
    EXPECT_EQ(sheet.shownWarnings(), std::vector<std::string>{"No playlist currectly selected"});
    sheet.cancel();
}

TEST_F(BorvelTest, RefreshAllWithNothingToRefreshSaysSo) {
    QMainWindow window;
    // Each call makes a new sheet, so the lines returned belong to that one refresh. The wait is
    // an EXPECT because a googletest ASSERT returns no value and cannot stand in a lambda that
    // returns the lines.
    const auto refreshAll = [&] {
        RefreshPlaylistController sheet(&window, *defaults, project);
        sheet.refreshAll();
        EXPECT_TRUE(runUntil([&] { return !sheet.refreshing(); }));
        // A copy, since the sheet and its list end with the lambda.
        std::vector<std::string> lines = sheet.shownWarnings();
        sheet.cancel();
        return lines;
    };
    // Noon today: the playlist below starts a minute later and runs four seconds.
    project->setScheduleTime(*borveltest::today("12:00:00:00"), false);
    // Nothing has been put on the schedule yet. This answer differs from the one for a day whose
    // playlists are over or locked.
    EXPECT_EQ(refreshAll(), std::vector<std::string>{RefreshPlaylistController::kNoPlaylistsToday});

    auto playlist = scheduleToday(2, false);
    // Both plays have their file, so the playlist's own line stands alone.
    EXPECT_EQ(refreshAll(), std::vector<std::string>{"Refreshing playlist 'Long'"});
    playlist->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeContainerLockedKey);
    // A locked playlist is named as skipped and then counts as nothing to refresh, hence two
    // lines.
    EXPECT_EQ(refreshAll(), (std::vector<std::string>{"Skipping playlist 'Long' as it is locked",
                                                      RefreshPlaylistController::kNothingLeftToday}));
    playlist->removeAttributeForKey(zuvNodeContainerLockedKey);
    // The playlist ran from 12:01:00 to 12:01:04, so at 12:10 it is over. It is unlocked again
    // first, or the line about the lock would come too.
    project->setScheduleTime(*borveltest::today("12:10:00:00"), false);
    EXPECT_EQ(refreshAll(), std::vector<std::string>{RefreshPlaylistController::kNothingLeftToday});
}

TEST_F(BorvelTest, InPlaceTheMissingClipsAreMarkedOrRemovedAndPlaceholdersOnlyWarn) {
    // Of the plays 0 to 3, numbers 1 and 3 have no file. The placeholder added below becomes the
    // fifth node.
    auto playlist = scheduleToday(4, true);
    auto placeholder = ZUVProjectPlay::create();
    placeholder->setName(clipPath);
    // The placeholder points to a clip that exists, so its warning comes from the kind of resource
    // and not from a missing file.
    placeholder->setResource(clipPath, 9);
    placeholder->startTime()->takeValues(*playlist->endTime());
    playlist->trackWithIdentifier("v0")->insertChildNode(placeholder, nullptr, false);

    // refreshContainer changes the container it is given, so marking and removing each work on
    // their own copy and the second starts without the marks of the first.
    auto marked = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist->copy());
    RefreshWarnings warnings;
    RefreshPlaylistController::refreshContainer(marked, *project, nullptr, false, warnings, true);
    auto track = marked->trackWithIdentifier("v0");
    ASSERT_EQ(track->childNodeCount(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(track->childNode(i)->attributeForKey(zuvNodeTextColorKey) != nullptr, i % 2 == 1) << i;
    auto colour = track->childNode(1)->attributeForKey(zuvNodeTextColorKey);
    EXPECT_EQ(colour->flags(), 1u);
    EXPECT_EQ(colour->colorValue(), RefreshPlaylistController::mediaMissingTextColor());
    const std::vector<std::string> lines = warnings.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.starts_with("Warning: Placeholder clip '");
    }));

    auto removed = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist->copy());
    RefreshWarnings removing;
    RefreshPlaylistController::refreshContainer(removed, *project, nullptr, true, removing, true);
    // Five nodes less the missing clips 1 and 3.
    EXPECT_EQ(removed->trackWithIdentifier("v0")->childNodeCount(), 3u); // two clips and the placeholder
    const std::vector<std::string> removedLines = removing.lines();
    EXPECT_EQ(std::count(removedLines.begin(), removedLines.end(), "Removed missing video 'Clip'"), 2);
}

TEST_F(BorvelTest, AFileThatDoesNotParseIsLoggedAndTheOthersOfTheDropGoThrough) {
    zuv::test::HostLogCapture log;
    scheduleToday(1, false);
    // Automatic refresh is off, so that the drop is tested without a refresh sheet.
    defaults->set(PlayerTimelineDrop::kAutoRefreshKey, zuv::Value(false));
    auto saved = ZUVProjectContainer::create();
    saved->setName("Saved");
    saved->addTracksWithIdentifiers({"v0"});
    saved->duration()->takeValues(*TC::timecodeWithSeconds(10));
    const std::string good = folder.file("Good.xml"), bad = folder.file("Bad.xml");
    ASSERT_TRUE(project->saveNode(*saved, good));
    ASSERT_TRUE(zuv::replaceFileContents(bad, "<node class=\"2\"><unclosed>"));

    TC at = *project->scheduleTime();
    // An hour on is well clear of the scheduled playlist, which starts after a minute and lasts
    // two seconds.
    at.addSeconds(3600);
    PlayerTimelineDrop *drop = PlayerTimelineDrop::create(project, &at, nullptr, false, 0, *defaults);
    // The bad file goes first, to show that its failure does not stop the one after it.
    // nodeForFile gives null for it, and null is not added.
    for (const std::string &path : {bad, good})
        if (ZUVProjectNode::Ptr node = drop->nodeForFile(path)) drop->addNode(node);
    // An ASSERT, because front() below needs a node.
    ASSERT_EQ(drop->nodes().size(), 1u);
    // The dropped playlist took the channel's tracks and a start at the drop time.
    auto placed = std::dynamic_pointer_cast<ZUVProjectContainer>(drop->nodes().front());
    // The saved playlist had only v0, so g0 can only have come from the project.
    EXPECT_TRUE(placed->trackWithIdentifier("g0"));
    EXPECT_TRUE(placed->startTime()->isSameTimecode(at));
    // The dropped playlist gets an identity of its own and does not share that of the saved one.
    EXPECT_NE(placed->uid(), saved->uid());
    EXPECT_TRUE(drop->finish());
    EXPECT_TRUE(log.contains("XML Error in file " + bad + " (")) << log.text();
}

TEST_F(BorvelTest, AnInsertTheChannelsTimesRefuseShowsTheInsertIntoThePastAlert) {
    defaults->set(PlayerTimelineDrop::kAutoRefreshKey, zuv::Value(false));
    auto saved = ZUVProjectContainer::create();
    saved->addTracksWithIdentifiers({"v0"});
    saved->duration()->takeValues(*TC::timecodeWithSeconds(10));
    const std::string file = folder.file("Saved.xml");
    ASSERT_TRUE(project->saveNode(*saved, file));
    // The playout time blocks everything before it; the drop lands an hour earlier.
    project->setFlags(project->flags() | ZUVProjectClientFlagLive);
    project->playoutTime()->takeValues(*TC::now());
    TC earlier = *project->playoutTime();
    // One minute before the playout time is enough to be in the past for a live project.
    earlier.subtractMinutes(1);
    project->insertChildNode(ZUVProjectDay::dayForDate(earlier));
    // Made before the drop and alive until the end of the test, so it can answer the alert that
    // finish raises and keep its text.
    AlertAnswerer answerer;
    PlayerTimelineDrop *drop = PlayerTimelineDrop::create(project, &earlier, nullptr, false, 0, *defaults);
    drop->addNode(drop->nodeForFile(file));
    // Loading and adding the node succeed and raise no alert; the refusal comes only when finish
    // tries the insert.
    EXPECT_EQ(drop->nodes().size(), 1u);
    EXPECT_TRUE(answerer.alerts.empty());
    drop->finish();
    ASSERT_EQ(answerer.alerts.size(), 1u);
    EXPECT_TRUE(contains(answerer.alerts, "Cannot change schedules in the past"));
}
