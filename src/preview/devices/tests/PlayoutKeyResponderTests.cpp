// The key responder against a channel server on loopback that records every
// message: loads with their entry flags, track commands, clicks, and the
// hand-over of reports from other threads to the main thread.
#include "model/tests/ModelTestSupport.h"
#include "preview/devices/tests/DevicesTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "network/ZUVNetworkClient.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace zuv::test;
using namespace modeltest;
using namespace devicestest;

namespace {

// Drives the key responder with key, click and jog reports and compares what reaches the channel,
// the preview and the list with short texts. A test places items in the live folder, may queue
// them in the live schedule or give them a start time, and then builds a responder on the show.
// Calling sent() takes the messages that came in since the previous call, so tests call it once
// after the setup to drop what that caused and again to read the result. The table cases replay
// steps on this fixture; the later tests call the responder directly or from a second thread.
class ResponderTest : public LiveShowTest {
  protected:
    // The first sent() drops what setting up the show put on the channel, so a test's own reading
    // starts empty.
    ResponderTest() : LiveShowTest({"v0", "v1", "g0", "g1"}) { sent(); }

    // A live item on its track, in the live folder.
    ZUVProjectPlay::Ptr item(const std::string &name, const char *track) {
        // The first letter of the track picks the kind: "g0" gives a composition, "v0" a movie.
        // The track and the kind must agree, because a load onto a track of another kind is
        // expected to send nothing.
        auto play = clip(name, 10, track[0] == 'g' ? ZUVProjectResourceComposition : ZUVProjectResourceMovie);
        // An item with a start time counts as on air here, so a new one must have none until
        // setPlaying() gives it one.
        play->removeAttributeForKey(zuvNodeStartKey);
        play->setAttribute(A::stringAttribute(track, 0), zuvNodeTrackKey);
        folder->insertChildNode(play);
        // Inserts carry only the uid, so summary() needs this entry to print the readable name.
        names[play->uid()] = name;
        return play;
    }
    void queue(const ZUVProjectNode::Ptr &play, const char *track) {
        // The schedule holds a node that refers to the item, not the item itself. The order of
        // queue() calls is therefore the schedule order that the track key cases rely on.
        live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, track));
    }
    static void setPlaying(const ZUVProjectNode::Ptr &play) {
        play->setAttribute(A::timecodeAttribute(at("10:00:00:00"), 0), zuvNodeStartKey);
    }

    // The messages sent since the last call, documents as "insert <item>@<track>[+play|+cue] ...".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const std::string &message : receivedSinceLastCall()) out.push_back(summary(message));
        return out;
    }
    std::string summary(const std::string &message) {
        // Track commands are plain text and do not parse as XML, so "playtrack v0" comes back
        // unchanged. Documents other than an insert shrink to their name in angle brackets.
        zuv::XMLNodePtr doc = zuv::parseXML(message);
        if (!doc) return message;
        if (doc->name() != "requestInsert") return "<" + doc->name() + ">";
        std::string text = "insert";
        const std::string *parent = doc->attribute("parentId");
        // The text grows only when the parent is wrong, so an insert into another container fails
        // the comparison without each expectation naming the schedule.
        if (!parent || *parent != live->scheduleContainer()->uid()) text += " (not into the live schedule)";
        for (const auto &entry : doc->children()) {
            if (!entry->isElement()) continue;
            const std::string *reference = entry->attribute("reference");
            const std::string *track = entry->attribute("trackID");
            const std::string *flagsText = entry->attribute("flags");
            // A missing flags attribute counts as 0, which prints as a load that neither plays nor
            // cues.
            const uint32_t flags = flagsText ? uint32_t(std::stoul(*flagsText)) : 0;
            // An entry without a reference prints "?", while a uid that item() never registered
            // prints an empty name, as in " @v0".
            text += " " + (reference ? names[*reference] : "?") + "@" + (track ? *track : "?");
            if (flags & kPlayoutEntryPlayWhenLoaded) text += "+play";
            if (flags & kPlayoutEntryCueWhenLoaded) text += "+cue";
        }
        return text;
    }

    std::map<std::string, std::string> names;
};

// One input to the responder. A case is a list of these, run in order on the same responder, so a
// Down without its Up leaves the key held for the next step.
struct Step {
    enum Kind { Down, Up, Click, Used } kind;
    uint32_t value; // manager key, or modifier flags of a click on the clicked item; Used: a shortcut's key
};

// A row of the table: the state to build, the input to replay and the exact messages in order. An
// empty expected list means that nothing may be sent.
struct ResponderCase {
    const char *name;
    int keyMode;
    // The items: selected video "clip" on v0, graphic "logo" on g0, and the live state.
    enum Setup { Selection, NextThenPlayingOnV0, PlayingThenQueuedOnV0, PlayingVideo, PausedVideo, BlockTime } setup;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

class ResponderCases : public ResponderTest, public ::testing::WithParamInterface<ResponderCase> {};

TEST_P(ResponderCases, SendsTheChannelMessages) {
    const ResponderCase &c = GetParam();
    auto clipItem = item("clip", "v0"), logo = item("logo", "g0");
    ZUVProjectNode::Ptr clicked = clipItem;
    switch (c.setup) {
    case ResponderCase::Selection: project->setInspectedNodes({clipItem}); break;
    case ResponderCase::NextThenPlayingOnV0: {
        // A waiting entry, and one loaded behind it with play that went on air at once.
        auto next = item("next", "v0");
        // The waiting entry must come first: the track key walks the schedule in order, so "next"
        // yields "playtrack v0" and the playing clip behind it yields "skiptrack v0".
        queue(next, "v0");
        queue(clipItem, "v0");
        setPlaying(clipItem);
        break;
    }
    case ResponderCase::PlayingThenQueuedOnV0: {
        auto queued = item("queued", "v0");
        queue(clipItem, "v0");
        queue(queued, "v0");
        // Here the playing entry comes first, and only "skiptrack v0" is expected; the queued
        // entry behind it must not be started by the same key press.
        setPlaying(clipItem);
        break;
    }
    case ResponderCase::PlayingVideo:
        queue(clipItem, "v0");
        setPlaying(clipItem);
        break;
    case ResponderCase::PausedVideo:
        queue(clipItem, "v0");
        setPlaying(clipItem);
        // A paused item keeps its start time; the extra attribute is what turns a plain click into
        // "resumetrack v0".
        clipItem->setAttribute(A::boolAttribute(true, 0), zuvNodePausedKey);
        break;
    case ResponderCase::BlockTime: project->setBlockTimecode(at("10:00:00:00")); break;
    }
    // The case name is also input: a name containing "Graphic" selects the logo after the switch
    // has run, replacing any selection made there. Renaming a case can thus change its setup.
    if (std::string(c.name).find("Graphic") != std::string::npos) {
        project->setInspectedNodes({logo});
        clicked = logo;
    }
    PlayoutKeyResponder responder(&show, c.keyMode);
    PlayoutKeyboardDevice sender;
    // Drops messages caused by the setup, so that the comparison below covers the steps alone.
    sent();
    for (const Step &step : c.steps) {
        if (step.kind == Step::Down) responder.keyDown(&sender, step.value);
        else if (step.kind == Step::Up) responder.keyUp(&sender, step.value);
        else if (step.kind == Step::Used) responder.heldKeyUsedElsewhere(&sender);
        else EXPECT_TRUE(responder.clickedNode(clicked, step.value));
    }
    EXPECT_EQ(sent(), c.expected);
    // Every case must end with no key held. Cases with only a Down of a track key also pass this,
    // so such a key does not wait for its Up as Load and On Air do.
    EXPECT_EQ(responder.currentKeyState(), PlayoutKeyResponder::kKeyStateIdle);
}

using S = Step;
// Load and On Air act on release unless another key used them up. With Load held, key 29 inserts
// the clip on v1 at once, and the Up then adds nothing, which leaves one insert. The key mode
// changes the meaning of a track key: On Air with key 4 inserts the logo on g1 in mode 0 but sends
// "playtrack g1" in mode 1. Names become part of the test names, so they must be unique and hold
// no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponderCases,
    ::testing::Values(
        ResponderCase{"LoadAloneLoadsTheSelectionWithoutPlaying", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyLoad}, {S::Up, kManagerKeyLoad}}, {"insert clip@v0"}},
        ResponderCase{"LoadWithATrackKeyLoadsOntoThatTrackOnce", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyLoad}, {S::Down, 29}, {S::Up, kManagerKeyLoad}}, {"insert clip@v1"}},
        ResponderCase{"LoadWithATrackKeyOfAnotherKindLoadsNothing", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyLoad}, {S::Down, 4}, {S::Up, kManagerKeyLoad}}, {}},
        ResponderCase{"LoadSpentOnAShortcutLoadsNothing", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyLoad}, {S::Used, 0}, {S::Up, kManagerKeyLoad}}, {}},
        ResponderCase{"OnAirSpentOnAMenuLetterPlaysNothing", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyOnAir}, {S::Used, 0}, {S::Up, kManagerKeyOnAir}}, {}},
        ResponderCase{"AShortcutWithNothingHeldLeavesTheNextLoadAlone", 0, ResponderCase::Selection,
                      {{S::Used, 0}, {S::Down, kManagerKeyLoad}, {S::Up, kManagerKeyLoad}}, {"insert clip@v0"}},
        ResponderCase{"OnAirAloneLoadsAndPlays", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyOnAir}, {S::Up, kManagerKeyOnAir}}, {"insert clip@v0+play"}},
        ResponderCase{"OnAirWithPlayGraphic2KeyMode0LoadsOntoG1AndPlays", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyOnAir}, {S::Down, 4}, {S::Up, kManagerKeyOnAir}}, {"insert logo@g1+play"}},
        ResponderCase{"OnAirWithPlayGraphic2KeyMode1PlaysTheTrack", 1, ResponderCase::Selection,
                      {{S::Down, kManagerKeyOnAir}, {S::Down, 4}, {S::Up, kManagerKeyOnAir}}, {"playtrack g1"}},
        ResponderCase{"TrackKeyAloneActsOnEveryEntryOfItsTrackInScheduleOrder", 0, ResponderCase::NextThenPlayingOnV0,
                      {{S::Down, kManagerKeyPlayVideo1}}, {"playtrack v0", "skiptrack v0"}},
        ResponderCase{"TrackKeyAloneSkipsThePlayingAndLeavesTheQueued", 0, ResponderCase::PlayingThenQueuedOnV0,
                      {{S::Down, kManagerKeyPlayVideo1}}, {"skiptrack v0"}},
        ResponderCase{"TrackKeyAloneInKeyMode1LoadsAndPlays", 1, ResponderCase::Selection,
                      {{S::Down, 29}}, {"insert clip@v1+play"}},
        ResponderCase{"ShiftClickOnAPlayingVideoPauses", 0, ResponderCase::PlayingVideo,
                      {{S::Click, kPlayoutModifierShift}}, {"pausetrack v0"}},
        ResponderCase{"CommandClickOnAPlayingVideoRecues", 0, ResponderCase::PlayingVideo,
                      {{S::Click, kPlayoutModifierCommand}}, {"skiptrack 5 v0"}},
        ResponderCase{"ClickOnAPausedItemResumes", 0, ResponderCase::PausedVideo, {{S::Click, 0}},
                      {"resumetrack v0"}},
        ResponderCase{"ClickOnAnUnscheduledSelectedItemLoadsTheSelection", 0, ResponderCase::Selection,
                      {{S::Click, 0}}, {"insert clip@v0"}},
        ResponderCase{"UnblockWhileABlockTimecodeExists", 0, ResponderCase::BlockTime,
                      {{S::Down, kManagerKeyUnblockOrReschedule}}, {"unblockTime"}},
        ResponderCase{"RescheduleWithoutABlockTimecode", 0, ResponderCase::Selection,
                      {{S::Down, kManagerKeyUnblockOrReschedule}}, {"nexttrack reschedule v0"}},
        ResponderCase{"SkipAndNextKeysOfTheSecondVideo", 0, ResponderCase::Selection,
                      {{S::Down, 32}, {S::Down, 35}, {S::Down, 27}, {S::Down, 28}},
                      {"skiptrack v1", "nexttrack v1", "starttrack v0", "endtrack v0"}}),
    [](const ::testing::TestParamInfo<ResponderCase> &info) { return std::string(info.param.name); });

TEST_F(ResponderTest, ALockedTrackGetsNoCommandAndNoLoad) {
    auto clipItem = item("clip", "v0");
    project->setInspectedNodes({clipItem});
    // Locks v0 only. The clip's own track is v0, so both the skip and load() must stay silent,
    // while the same kind of calls for v1 get through and show that the responder still works.
    project->playingContextForTrack("v0")->setLocked(true);
    PlayoutKeyResponder responder(&show, 0);
    sent();
    responder.skipTrack("v0");
    responder.load();
    responder.skipTrack("v1");
    // The pair false, true gives "+cue" without "+play", and the given track v1 overrides the
    // clip's own v0.
    responder.loadNodesToTrack(std::string("v1"), false, true);
    EXPECT_EQ(sent(), (std::vector<std::string>{"skiptrack v1", "insert clip@v1+cue"}));
}

TEST_F(ResponderTest, AlreadyScheduledItemsAreNotLoadedAgainAndLiveFoldersGiveTheirItems) {
    auto a = item("a", "v0"), b = item("b", "g0");
    // Item a now has a schedule entry, so loading the folder that holds both items must insert b
    // alone.
    queue(a, "v0");
    PlayoutKeyResponder responder(&show, 0);
    sent();
    responder.loadFolder(live->contentsContainer()); // the live folder holds a and b
    EXPECT_EQ(sent(), (std::vector<std::string>{"insert b@g0"}));
}

TEST_F(ResponderTest, CommandClickOnANextGraphicDoesNothing) {
    auto logo = item("logo", "g0");
    queue(logo, "g0");
    PlayoutKeyResponder responder(&show, 0);
    sent();
    // The logo is queued but has no start time. The false result tells the caller that the click
    // was not used, and the single "playtrack g0" below comes from the plain click.
    EXPECT_FALSE(responder.clickedNode(logo, kPlayoutModifierCommand));
    EXPECT_TRUE(responder.clickedNode(logo, 0));
    EXPECT_EQ(sent(), (std::vector<std::string>{"playtrack g0"}));
}

TEST_F(ResponderTest, PreviewAndListKeysDriveTheViews) {
    RecordingPreview preview;
    RecordingList list;
    PlayoutKeyResponder responder(&show, 0);
    responder.setPreview(&preview);
    responder.setWbInterfaceController(&list);
    PlayoutKeyboardDevice device;
    // Rewind depends on the speed at the time of the press: from 1 it goes to -2, and the release
    // brings back 1.
    preview.speed = 1;
    for (uint32_t key : {7u, 8u, 25u, 26u, 13u, 14u}) responder.keyDown(&device, key);
    responder.keyDown(&device, kManagerKeyRewind);
    responder.keyUp(&device, kManagerKeyRewind);
    // A jog first stops playback, so one call records both "speed 0" and "jog -3".
    responder.jogFrames(&device, -3);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"markIn", "markOut", "gotoIn", "gotoOut", "speed -2", "speed 1",
                                                       "speed 0", "jog -3"}));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"up", "down"}));

    // A preview that reports itself is the one that moves.
    RecordingPreview other;
    // The sender is itself a preview here, so it takes the speed instead of the one given to
    // setPreview().
    responder.shuttleSpeed(&other, 4);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"speed 4"}));
}

// Reports from another thread wait for the main thread, in their order; a
// fast jog wheel leaves at most one step waiting.
TEST_F(ResponderTest, ReportsFromAnotherThreadRunOnTheMainThreadInOrder) {
    RecordingPreview preview;
    PlayoutKeyResponder responder(&show, 0);
    responder.setPreview(&preview);
    PlayoutKeyboardDevice device;
    // The steps are dropped, not added up: 100 jogs of 1 must end as a single "jog 1", while the
    // keys before and after them are all kept.
    std::thread reader([&] {
        responder.keyDown(&device, kManagerKeySetIn);
        for (int i = 0; i < 100; ++i) responder.jogFrames(&device, 1);
        responder.keyDown(&device, kManagerKeySetOut);
        responder.keyDown(&device, kManagerKeyUnblockOrReschedule);
    });
    reader.join();
    // The join returned although the main thread ran nothing, so the reports were queued without
    // blocking the reader.
    EXPECT_TRUE(preview.calls.empty()); // the main thread has not run yet
    // True while a jog step is waiting; this is what holds back the other 99.
    EXPECT_TRUE(responder.blockJogShuttle());
    EXPECT_TRUE(runMainUntil([&] { return preview.calls.size() >= 4; }));
    // Gives surplus calls time to show up, since the wait above ends as soon as the fourth call is
    // there.
    runMainFor(0.05);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"markIn", "speed 0", "jog 1", "markOut"}));
    EXPECT_FALSE(responder.blockJogShuttle());
    EXPECT_EQ(sent(), (std::vector<std::string>{"nexttrack reschedule v0"}));

    // Once the step has run, the next one passes again.
    std::thread([&] { responder.jogFrames(&device, -2); }).join();
    // Four earlier calls plus "speed 0" and "jog -2" make six.
    EXPECT_TRUE(runMainUntil([&] { return preview.calls.size() == 6; }));
    EXPECT_EQ(preview.calls.back(), "jog -2");
}

// A responder that goes away first leaves its waiting blocks unrun.
TEST_F(ResponderTest, BlocksOfAResponderThatIsGoneDoNotRun) {
    RecordingPreview preview;
    // The order within a round matters: queue from another thread, destroy the responder, and only
    // then run the main thread, where a leftover block would reach the preview. The preview is
    // declared outside the loop and outlives each responder.
    for (int round = 0; round < 50; ++round) {
        auto responder = std::make_unique<PlayoutKeyResponder>(&show, 0);
        responder->setPreview(&preview);
        std::thread([&] {
            responder->keyDown(nullptr, kManagerKeySetIn);
            responder->jogFrames(nullptr, 1);
        }).join();
        responder.reset();
        runMainFor(0.001);
    }
    EXPECT_TRUE(preview.calls.empty());
}

} // namespace
