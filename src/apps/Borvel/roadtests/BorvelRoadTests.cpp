// Borvel's playlist refresh and playlist drop against a real channel: Dravik
// and Cendro as child processes on loopback, clips made by FFmpeg, a playout
// client logged in, and a second client whose mirror shows what the channel
// made of the requests.
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "apps/Borvel/RefreshPlaylistController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QMainWindow>

#include <filesystem>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

// The condition runs again and again, each time after Qt's waiting events are handled, so it must
// bear repeated calls. A false answer means the seconds passed first.
bool runUntil(const std::function<bool()> &done, double seconds = 60) {
    return runMainUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

// Refreshes and drops work on the playout client's project, while the mirror is asked what the
// channel stored, so a change made only in the first client cannot satisfy those checks. Each test
// calls startRoad itself and then checks HasFatalFailure, because a failed ASSERT in a helper
// leaves only the helper and not the test.
class BorvelRoad : public ChannelRoadTest {
  protected:
    BorvelRoad() { scheduleAheadSeconds = 1200 + 60; } // the latest playlist starts 20 minutes ahead
    static void SetUpTestSuite() { HostEnvironment("borvel road test").SetUp(); }

    void SetUp() override {
        ChannelRoadTest::SetUp();
        // A skip in the base SetUp leaves only that function, so it is asked for here before more
        // is set up.
        if (IsSkipped()) return;
        defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Borvel.plist"));
    }
    void TearDown() override {
        // The second client goes before the base class tears down its part, the reverse of the
        // order in which they were made.
        mirror.reset();
        ChannelRoadTest::TearDown();
    }

    // The channel on the air, the playout client and a second client logged in.
    void startRoad() {
        // The engine comes first because its port goes into the channel's setup, and the mirror
        // last because it logs in to the running channel. The checks between stop the method at
        // the first step that failed.
        const uint16_t enginePort = freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot());
        if (HasFatalFailure()) return;
        ChannelSetup made = setup(enginePort);
        startChannel(made);
        if (HasFatalFailure()) return;
        waitForAir();
        if (HasFatalFailure()) return;
        mirror = std::make_unique<ChannelClient>(made.port, made.userName);
        mirror->connect();
        ASSERT_TRUE(runUntil([&] { return mirror->ready(); }));
    }
    // A clip of the seconds in the media folder ("name.mov"), made in a side
    // folder and moved over an older one of that name.
    std::string clip(const std::string &name, int seconds) {
        std::string error;
        // The counter gives each call its own folder, so making "Feature" a second time does not
        // meet the first one's output.
        const std::string side = folder.file("Made-" + std::to_string(made_++));
        const auto clips = makeClips(side, {{name, "testsrc2", seconds}}, 96, 72, &error);
        EXPECT_TRUE(clips) << error;
        std::filesystem::create_directories(media);
        const std::string path = media + "/" + name + ".mov";
        // The rename puts the new file at the path the plays already name, which is how a test
        // changes a clip's length behind a playlist's back. Both folders must lie on the same file
        // system for it to work.
        std::filesystem::rename(clips->front(), path);
        return path;
    }
    ZUVProjectClient &project() { return *client->project(); }
    // The node as the client holds it once the channel has it.
    ZUVProjectNode::Ptr waitFor(ChannelClient &on, const std::string &uid) {
        // The condition itself stores the node it finds. When the time runs out a failure is
        // recorded and null comes back, but the test goes on, so a caller must check before using
        // the node.
        ZUVProjectNode::Ptr node;
        EXPECT_TRUE(runUntil([&] { return (node = on.project()->findNodeWithId(uid)) != nullptr; })) << uid;
        return node;
    }
    // Both clients hold the playlist's day and the playlist.
    ZUVProjectNode::Ptr insertSeen(const std::vector<std::string> &clips, const TC &start) {
        // The mirror is asked for the day before the insertion, and the answer is not used here.
        // The node returned at the end is the one the playout client holds, not the one that was
        // sent. It is null when the insertion fails.
        mirror->project()->dayNodeForDate(start, true);
        ZUVProjectContainer::Ptr sent = insertAt(clips, start);
        if (!sent) return nullptr;
        waitFor(*mirror, sent->uid());
        return waitFor(*client, sent->uid());
    }
    // Counts from 0 on track "v0" and answers null when the node is no container or has no such
    // track.
    static ZUVProjectNode::Ptr playAt(const ZUVProjectNode &playlist, size_t index) {
        auto container = dynamic_cast<const ZUVProjectContainer *>(&playlist);
        auto track = container ? container->trackWithIdentifier("v0") : nullptr;
        return track ? track->childNode(index) : nullptr;
    }
    static uint32_t naturalFrames(const ZUVProjectNode &play) {
        // The length is compared in frames at 25 a second, so a two-second clip gives 50. A play
        // without the value gives 0, which no expected length here equals.
        auto value = play.timecodeForKey(zuvNodeNaturalDurationKey);
        return value ? value->framesSinceMidnight() : 0;
    }
    // A node of the mirror, found again every time (answers replace nodes).
    ZUVProjectNode::Ptr mirrored(const std::string &uid) { return mirror->project()->findNodeWithId(uid); }

    std::unique_ptr<zuv::UserDefaults> defaults;
    std::unique_ptr<ChannelClient> mirror;
    int made_ = 0;
};

// The clock is read at each call, so two calls with the same number give different times. A test
// that needs one time twice has to keep the result.
TC secondsFromNow(uint32_t seconds) {
    TC time = *TC::now();
    time.addSeconds(seconds);
    return time;
}

} // namespace

// One playlist goes through four refreshes: a clip grown longer and one missing, the same again,
// the missing one back, and last its removal. Each stage starts from what the channel stored in
// the one before.
TEST_F(BorvelRoad, RefreshBringsDurationsUpToDateAndMarksMissingClipsUntilTheyReturn) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    const std::string longer = clip("Feature", 60), gone = clip("Gone", 2);
    ZUVProjectNode::Ptr playlist = insertSeen({longer, gone}, secondsFromNow(600));
    ASSERT_TRUE(playlist);
    // Ids are kept rather than nodes, since the channel's answers put new nodes in place of the
    // old ones.
    const std::string featureId = playAt(*playlist, 0)->uid(), goneId = playAt(*playlist, 1)->uid();

    // The file now lasts 70 seconds while the play still says 60. The other clip is moved aside,
    // not deleted, so that it can come back unchanged.
    clip("Feature", 70);
    const std::string kept = folder.file("Gone.kept");
    std::filesystem::rename(gone, kept);
    RefreshWarnings warnings;
    // With both flags false the refresh sends its changes itself: the mirror sees them below
    // without any further request from the test.
    RefreshPlaylistController::refreshContainer(playlist, project(), nullptr, false, warnings, false);
    const std::string name = playAt(*playlist, 0)->name().value_or("");
    const std::string goneName = playAt(*playlist, 1)->name().value_or("");
    EXPECT_TRUE(contains(warnings.lines(), "Video '" + name + "' was 00:01:00:00, is now 00:01:10:00"));
    EXPECT_TRUE(contains(warnings.lines(), "Warning: Video '" + goneName + "' has been deleted and will not be played"));
    ASSERT_TRUE(runUntil([&] {
        auto feature = mirrored(featureId), missing = mirrored(goneId);
        return feature && naturalFrames(*feature) == 70 * 25 && missing && missing->attributeForKey(zuvNodeTextColorKey);
    }));
    const auto mark = mirrored(goneId)->attributeForKey(zuvNodeTextColorKey)->colorValue();
    ASSERT_TRUE(mark);
    // The stored colour is compared within a thousandth for each part, which leaves room for
    // rounding on its way through the channel.
    const zuv::Color expected = RefreshPlaylistController::mediaMissingTextColor();
    EXPECT_NEAR(mark->red, expected.red, 1e-3);
    EXPECT_NEAR(mark->green, expected.green, 1e-3);
    EXPECT_NEAR(mark->blue, expected.blue, 1e-3);

    // Every refresh warns again; the colour stays as it was set.
    ASSERT_TRUE(runUntil([&] { return waitFor(*client, goneId)->attributeForKey(zuvNodeTextColorKey) != nullptr; }));
    RefreshWarnings again;
    // The playlist is looked up again so that this refresh reads the stored state, with the mark
    // and the new length. Feature's 1750 frames now match its file, so no line about it is
    // expected.
    RefreshPlaylistController::refreshContainer(waitFor(*client, playlist->uid()), project(), nullptr, false, again, false);
    EXPECT_TRUE(contains(again.lines(), "Warning: Video '" + goneName + "' has been deleted"));
    EXPECT_FALSE(contains(again.lines(), "Video '" + name + "' was"));

    // The file is back: the mark goes.
    std::filesystem::rename(kept, gone);
    RefreshWarnings back;
    RefreshPlaylistController::refreshContainer(waitFor(*client, playlist->uid()), project(), nullptr, false, back, false);
    EXPECT_FALSE(contains(back.lines(), "has been deleted"));
    EXPECT_TRUE(runUntil([&] {
        auto missing = mirrored(goneId);
        return missing && !missing->attributeForKey(zuvNodeTextColorKey);
    }));

    // With remove on, the copy sent with "refresh" lacks the missing clip.
    std::filesystem::remove(gone);
    // Removal is done on a copy, which leaves the client's own playlist as it was until the
    // channel answers the request below.
    ZUVProjectNode::Ptr copy = waitFor(*client, playlist->uid())->copy();
    RefreshWarnings removed;
    RefreshPlaylistController::refreshContainer(copy, project(), nullptr, true, removed, true);
    EXPECT_TRUE(contains(removed.lines(), "Removed missing video '" + goneName + "'"));
    project().requestUpdateNodes({copy}, std::string(RefreshPlaylistController::kRefreshAction));
    // Feature must still be there, otherwise losing the whole playlist would pass for removing one
    // clip.
    EXPECT_TRUE(runUntil([&] { return !mirrored(goneId) && mirrored(featureId); }));
}

TEST_F(BorvelRoad, ALockedPlaylistIsSkippedAndNothingLeaves) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    ZUVProjectNode::Ptr playlist = insertSeen({clip("Locked", 2)}, secondsFromNow(600));
    ASSERT_TRUE(playlist);
    const std::string playId = playAt(*playlist, 0)->uid();
    auto lock = ZUVProjectAttribute::boolAttribute(true, 0);
    // The lock travels through the channel, and the wait below covers both clients: the refresh
    // reads this client's node, so starting before the answer arrives would refresh an unlocked
    // playlist.
    project().requestChangedAttribute(*lock, zuvNodeContainerLockedKey, {playlist}, false);
    ASSERT_TRUE(runUntil([&] {
        auto seen = mirrored(playlist->uid());
        auto locked = seen ? seen->attributeForKey(zuvNodeContainerLockedKey) : nullptr;
        auto mine = project().findNodeWithId(playlist->uid());
        auto mineLocked = mine ? mine->attributeForKey(zuvNodeContainerLockedKey) : nullptr;
        return locked && locked->boolValue() && mineLocked && mineLocked->boolValue();
    }));

    // The file grows from two to four seconds, so a refresh that ignored the lock would have a
    // change to report and send.
    clip("Locked", 4);
    RefreshWarnings warnings;
    RefreshPlaylistController::refreshContainer(project().findNodeWithId(playlist->uid()), project(), nullptr, false,
                                                warnings, false);
    const std::string name = playlist->name().value_or("");
    // The whole list is compared, so any line besides the skip fails the test.
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{"Skipping playlist '" + name + "' as it is locked"});
    // A later playlist's insertion reaches the mirror after anything the refresh could have sent.
    ASSERT_TRUE(insertSeen({clip("After", 2)}, secondsFromNow(900)));
    // No waiting is needed here, because the later playlist has already arrived. A refreshed play
    // would show 100 frames instead of 50.
    EXPECT_EQ(naturalFrames(*mirrored(playId)), 2u * 25);
}

TEST_F(BorvelRoad, RefreshAllLeavesWhatStartsBeforeTheScheduleTime) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    // Ended runs from 300 to 302 seconds, First from 400 to 402 and Second from 402 to 404. The
    // schedule time is derived from the kept late value, so it falls at 401, inside First.
    const TC early = secondsFromNow(300), late = secondsFromNow(400);
    ZUVProjectNode::Ptr ended = insertSeen({clip("Ended", 2)}, early);
    ZUVProjectNode::Ptr running = insertSeen({clip("First", 2), clip("Second", 2)}, late);
    ASSERT_TRUE(ended && running);
    const std::string endedId = playAt(*ended, 0)->uid(), firstId = playAt(*running, 0)->uid(),
                      secondId = playAt(*running, 1)->uid();
    // All three files change, so a play still at 50 frames was left alone and did not merely have
    // an unchanged file.
    for (const char *name : {"Ended", "First", "Second"}) clip(name, 4);

    // The schedule time one second into the second playlist: the first play starts before it.
    TC scheduleTime = late;
    scheduleTime.addSeconds(1);
    // Following is turned off before the time is set, so that the schedule time stays where the
    // test puts it.
    project().setFlags(project().flags() & ~ZUVProjectClientFlagFollowPlayout);
    project().setScheduleTime(scheduleTime, true);
    QMainWindow window;
    RefreshPlaylistController sheet(&window, *defaults, client->project());
    sheet.refreshAll();
    ASSERT_TRUE(runUntil([&] { return !sheet.refreshing(); }));
    EXPECT_TRUE(contains(sheet.shownWarnings(), "Refreshing playlist '" + running->name().value_or("") + "'"));
    EXPECT_FALSE(contains(sheet.shownWarnings(), "Refreshing playlist '" + ended->name().value_or("") + "'"));
    // Second's 100 frames show that the refresh has reached the mirror; only then does it mean
    // something that the other two still have 50.
    ASSERT_TRUE(runUntil([&] { return mirrored(secondId) && naturalFrames(*mirrored(secondId)) == 4 * 25; }));
    EXPECT_EQ(naturalFrames(*mirrored(firstId)), 2u * 25);
    EXPECT_EQ(naturalFrames(*mirrored(endedId)), 2u * 25);
    sheet.cancel();
}

TEST_F(BorvelRoad, DroppedPlaylistFilesBecomeTheChannelsRequests) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    defaults->set(PlayerTimelineDrop::kAutoRefreshKey, zuv::Value(false));
    AlertAnswerer answerer;
    // Tomorrow's day, empty, in both clients.
    TC tomorrow = *TC::now();
    tomorrow.addDays(1);
    // With the time zeroed, the same value serves as the day, as the saved playlists' start and as
    // the base for 10:00 and 11:00.
    tomorrow.zeroTime();
    project().dayNodeForDate(tomorrow, true);
    mirror->project()->dayNodeForDate(tomorrow, true);
    ASSERT_TRUE(runUntil([&] { return project().dayNodeForDate(tomorrow) && mirror->project()->dayNodeForDate(tomorrow); }));

    // Three playlists saved at midnight, of a two-second clip twice each.
    const std::string clipPath = clip("Saved", 2);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        auto playlist = ZUVProjectContainer::create();
        playlist->setName("Saved " + std::to_string(i));
        playlist->startTime()->takeValues(tomorrow);
        playlist->addTracksWithIdentifiers({"v0"});
        // Plays carry times of day, not offsets from their playlist: the two copies start at
        // 00:00:00 and 00:00:02.
        TC start = tomorrow;
        for (int copy = 0; copy < 2; ++copy, start.addSeconds(2)) {
            auto play = ZUVProject::nodeWithReader(project().readerForFile(clipPath, nullptr).get(),
                                                   std::string("v0"));
            ASSERT_TRUE(play);
            play->startTime()->takeValues(start);
            playlist->trackWithIdentifier("v0")->insertChildNode(play, nullptr, false);
        }
        // Two clips of two seconds make four, and this length spaces the playlists when they are
        // dropped back to back.
        playlist->duration()->takeValues(*TC::timecodeWithSeconds(4));
        files.push_back(folder.file("Saved" + std::to_string(i) + ".xml"));
        ASSERT_TRUE(project().saveNode(*playlist, files.back()));
    }
    // The stored playlist's clips lie where they lay in it: from its start, two seconds apart.
    auto expectClipsFrom = [&](const ZUVProjectNode &playlist, const TC &start) {
        // Because plays hold times of day, moving a playlist must move its plays too; this catches
        // one whose clips stayed at midnight.
        for (size_t i = 0; i < 2; ++i) {
            TC expected = start;
            expected.addSeconds(uint32_t(2 * i));
            const ZUVProjectNode::Ptr play = playAt(playlist, i);
            ASSERT_TRUE(play) << i;
            EXPECT_TRUE(play->startTime()->isSameTimecode(expected))
                << playlist.name().value_or("") << " clip " << i << " at "
                << play->startTime()->description();
        }
    };
    auto drop = [&](const TC &at, uint32_t modifiers, const std::vector<std::string> &paths,
                    ZUVProjectNode::Ptr container = nullptr) {
        // A drop is created, given its nodes and then finished, which sends the request. The count
        // is read before finish, and the drop is not touched afterwards.
        PlayerTimelineDrop *made = PlayerTimelineDrop::create(client->project(), &at, container, false, modifiers, *defaults);
        for (const std::string &path : paths)
            if (ZUVProjectNode::Ptr node = made->nodeForFile(path)) made->addNode(node);
        const size_t collected = made->nodes().size();
        made->finish();
        return collected;
    };
    auto mirrorDay = [&] { return mirror->project()->dayNodeForDate(tomorrow); };

    // Rule 0 at 10:00: back to back from 10:00, in one insert.
    TC ten = tomorrow;
    ten.setHours(10, 0, 0, 0);
    EXPECT_EQ(drop(ten, 0, files), 3u);
    // The drops below read this client's own day: wait for the channel's answer in both clients.
    ASSERT_TRUE(runUntil([&] {
        return mirrorDay() && mirrorDay()->childNodeCount() == 3 && project().dayNodeForDate(tomorrow)->childNodeCount() == 3;
    }));
    // The playlists are expected at 10:00:00, 10:00:04 and 10:00:08, so the last one's clips start
    // at 10:00:08 and 10:00:10.
    for (size_t i = 0; i < 3; ++i) {
        TC expected = ten;
        expected.addSeconds(uint32_t(4 * i));
        EXPECT_TRUE(mirrorDay()->childNode(i)->startTime()->isSameTimecode(expected)) << i;
        expectClipsFrom(*mirrorDay()->childNode(i), expected);
    }

    // A saved day on a day that has playlists: the alert, and nothing is sent.
    const std::string dayFile = folder.file("Day.xml");
    ASSERT_TRUE(project().saveNode(*project().dayNodeForDate(tomorrow), dayFile));
    PlayerTimelineDrop *dayDrop = PlayerTimelineDrop::create(client->project(), &ten, nullptr, false, 0, *defaults);
    EXPECT_EQ(dayDrop->nodeForFile(dayFile), nullptr);
    dayDrop->finish();
    EXPECT_TRUE(contains(answerer.alerts, "a day that already has playlists scheduled"));

    // Rule 3 (Control): covered at 10:00:01, ignored; at 10:00:20 chained to the end of the last.
    TC covered = ten;
    // 10:00:01 lies inside the first playlist, which runs to 10:00:04, so no node is collected.
    covered.addSeconds(1);
    EXPECT_EQ(drop(covered, zuv::gui::ControlKeyMask, {files[0]}), 0u);
    TC later = ten;
    later.addSeconds(20);
    EXPECT_EQ(drop(later, zuv::gui::ControlKeyMask, {files[1]}), 1u);
    ASSERT_TRUE(runUntil([&] { return mirrorDay()->childNodeCount() == 4; }));
    ZUVProjectNode::Ptr chained = mirrorDay()->childNode(3);
    TC end = ten;
    // The last playlist starts at 10:00:08 and lasts four seconds, so the chained one begins at
    // 10:00:12 although it was dropped at 10:00:20.
    end.addSeconds(12);
    EXPECT_TRUE(chained->startTime()->isSameTimecode(end)) << chained->startTime()->description();
    expectClipsFrom(*chained, end);
    ASSERT_TRUE(chained->attributeForKey(zuvNodeContainerTypeKey));
    EXPECT_EQ(chained->attributeForKey(zuvNodeContainerTypeKey)->indexValue(), 1u);

    // A Final Cut Pro sequence becomes a playlist with the channel's tracks.
    const std::string fcp = folder.file("Sequence.xml");
    ASSERT_TRUE(zuv::replaceFileContents(
        fcp, "<xmeml version=\"5\"><sequence><name>Evening</name><media><video><track><clipitem><name>One</name>"
             "<file id=\"a\"><pathurl>file://" + clipPath + "</pathurl></file><in>0</in><out>49</out><start>0</start>"
             "<end>50</end></clipitem></track></video></media></sequence></xmeml>"));
    TC eleven = tomorrow;
    eleven.setHours(11, 0, 0, 0);
    EXPECT_EQ(drop(eleven, 0, {fcp}), 1u);
    ASSERT_TRUE(runUntil([&] { return mirrorDay()->childNodeCount() == 5; }));
    auto sequence = std::dynamic_pointer_cast<ZUVProjectContainer>(mirrorDay()->childNode(4));
    ASSERT_TRUE(sequence);
    // The sequence file has a single video track, so the channel's other tracks can only have been
    // added on the way to the stored playlist.
    for (const std::string &track : project().trackIdentifiers())
        EXPECT_TRUE(sequence->trackWithIdentifier(track)) << track;
    ASSERT_TRUE(sequence->trackWithIdentifier("v0"));
    EXPECT_EQ(sequence->trackWithIdentifier("v0")->childNodeCount(), 1u);
    // Its clip moved with it from the time of its reading to the drop's.
    EXPECT_TRUE(playAt(*sequence, 0)->startTime()->isSameTimecode(eleven))
        << playAt(*sequence, 0)->startTime()->description();

    // Onto a playlist at a time before the playout time: refused.
    ZUVProjectNode::Ptr today = insertSeen({clip("Now", 2)}, secondsFromNow(30));
    ASSERT_TRUE(today);
    // The count before the refused drop is kept for the comparison at the end.
    const size_t clips = playAt(*today, 0)->parent()->childNodeCount();
    const TC past = secondsFromNow(0);
    TC before = past;
    // Five seconds ago is before the playout time and also before the playlist's own start, 30
    // seconds ahead.
    before.subtractSeconds(5);
    // Cleared so that the alert of the saved day cannot answer for this drop.
    answerer.alerts.clear();
    drop(before, 0, {files[2]}, project().findNodeWithId(today->uid()));
    EXPECT_TRUE(contains(answerer.alerts, "Invalid Time"));
    EXPECT_TRUE(contains(answerer.alerts, "You cannot drop playlists in the past."));
    ASSERT_TRUE(insertSeen({clip("Fence", 2)}, secondsFromNow(1200)));
    // Once the mirror holds the Fence playlist, anything the refused drop had sent earlier would
    // have arrived as well, so an equal count shows that nothing was added.
    EXPECT_EQ(playAt(*mirrored(today->uid()), 0)->parent()->childNodeCount(), clips);
}
