// The track playlist state machine: hand-written playlists at 25 fps run
// frame by frame with track commands, and a recording delegate notes every
// call the track makes, with the frame flags it sets.
#include "engine/tests/EngineTestLog.h"
#include "preview/ZUVFrame.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVVantorQuartzComposition.h"
#include "engine/ZUVVantorTrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace enginetest;

namespace {

// Frame 0 of every run: 10:00:00:00 at 25 fps.
constexpr uint32_t kBase = 10 * 3600 * 25;

// Negative frames work through unsigned wrap-around: uint32_t(-20) added to kBase overflows back
// to kBase - 20, so -20 gives "899980" and 5 gives "900005". The playlists therefore carry
// absolute frame counts, not offsets from the start of the run.
std::string frameText(int frame) { return std::to_string(kBase + uint32_t(frame)); }

// One playlist item: start and duration in frames from frame 0 (-1: none).
struct Item {
    // The defaults let a table row stop at the last field it needs, as in {"A", -1, 10}. Not
    // explicit, so brace lists convert straight to items.
    Item(std::string id, int start = -1, int duration = -1, std::string extra = "", std::string nodeAttributes = "")
        : id(std::move(id)), start(start), duration(duration), extra(std::move(extra)),
          nodeAttributes(std::move(nodeAttributes)) {}
    std::string id;
    // Exactly -1 is the marker, so an item can't be given a start one frame before the run. Other
    // negative values are real starts in the past: -5 is written as frame 899995.
    int start;            // -1: none
    // Zero is a real duration and is written out; a negative value leaves the attribute off.
    int duration;         // -1: none
    std::string extra;    // further attribute elements or child nodes
    // Pasted directly behind the class attribute of the node tag, so the text must begin with a
    // space, as in " flags=\"8\"".
    std::string nodeAttributes;
};

// Neither key nor text is escaped, so markup characters in them would end up as XML. The type
// number must suit the key: the playlists here use 7 for frame counts and 0 for names.
std::string attribute(const std::string &key, int type, const std::string &text) {
    return "<attribute key=\"" + key + "\" type=\"" + std::to_string(type) + "\">" + text + "</attribute>";
}
// The number picks what the track does after the item. The cases show 0 leaving the next item
// waiting, 3 holding the last frame until a command, 4 reloading, 5 cueing the same item again and
// 7 holding before the next one plays.
std::string nextAction(int action) { return attribute("zuvNextAction", 4, std::to_string(action)); }
std::string frames(const std::string &key, int count) { return attribute(key, 7, std::to_string(count)); }

// The track id written here should match the identifier the track object was made with; callers
// that use a track other than v0 pass the same id to both.
std::string playlistXML(const std::vector<Item> &items, const std::string &trackID = "v0") {
    std::string xml = "<playlist><track id=\"" + trackID + "\">";
    for (const Item &item : items) {
        xml += "<node id=\"" + item.id + "\" class=\"1\"" + item.nodeAttributes + ">";
        xml += attribute("zuvName", 0, "Name " + item.id);
        // Compared with -1 rather than tested for a negative value, because items that began
        // before frame 0 are needed for the resync cases.
        if (item.start != -1) xml += attribute("zuvStart", 7, frameText(item.start));
        if (item.duration >= 0) xml += frames("zuvDuration", item.duration);
        xml += "<resource type=\"2\">/media/" + item.id + ".mov</resource>";
        // The extra text comes after the standard attributes and inside the node, so it can hold
        // attribute elements as well as child nodes such as a trigger.
        xml += item.extra + "</node>";
    }
    return xml + "</track></playlist>";
}

// EXPECT_TRUE doesn't stop the caller: on a parse error the test is marked failed with the
// parser's message, and a null node is returned.
zuv::XMLNodePtr trackOf(const std::string &xml) {
    std::string error;
    const zuv::XMLNodePtr root = zuv::parseXML(xml, &error);
    EXPECT_TRUE(root) << error;
    return root ? root->firstElementForName("track") : nullptr;
}

// Notes the calls as "F<frame> <call> <node id> [detail]".
class RecordingDelegate : public ZUVVantorTrackDelegate {
  public:
    // Set by Runner::step before the tracks are updated. A call made between two steps, for
    // instance from setTrack, would be noted with the frame stepped last.
    int frame = 0;
    // Calls of several tracks land in one list in the order they are made, and Runner::step adds
    // the frame flags to it, so a comparison with the expected list checks order as well as
    // content.
    std::vector<std::string> calls;
    // Kept apart from the calls so that the expected lists needn't name preloads.
    std::vector<std::string> preloads;
    std::map<std::string, std::string> finishedDurations; // node id -> "zuvDuration" text when it finished

    // The node id is read from the track during the call, so it shows which item is current at
    // that moment. "-" stands for no current node, as in "F-1 request - playtrack" for an item
    // that is armed but not yet started.
    void note(ZUVVantorTrack &track, const std::string &call, const std::string &detail = "") {
        std::string line = "F" + std::to_string(frame) + " " + call + " " + track.currentNodeUID().value_or("-");
        if (!detail.empty()) line += " " + detail;
        calls.push_back(line);
    }
    void engineTrackCueEventAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "cue"); }
    void engineTrackStartedPlayingEventAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "started"); }
    void engineTrackFinishedPlayingEventAtFrame(ZUVVantorTrack &t, ZUVFrame *, uint32_t flags) override {
        std::ostringstream hex;
        hex << "0x" << std::hex << flags;
        note(t, "finished", hex.str());
        // Read during the callback because the finishing item is still the current one here. The
        // text is converted at once, and an item that finishes again overwrites its earlier entry.
        if (const auto attribute = t.attributeForKey("zuvDuration"))
            finishedDurations[t.currentNodeUID().value_or("")] = attribute->timecodeValue()->description();
    }
    void engineTrackPausedEventAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "paused"); }
    void engineTrackResumeEventAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "resume"); }
    void engineTrackHoldPlayingEventAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "hold"); }
    void engineTrackSentTriggerAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "trigger"); }
    void engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "waiting"); }
    void engineTrackUpdatedPlayingEventAtFrame(ZUVVantorTrack &t, ZUVFrame *,
                                               const std::vector<std::string> &keys) override {
        std::string list;
        // Joins the changed keys with commas and no spaces, so two keys a and b give "a,b" and one
        // key stands alone.
        for (const std::string &key : keys) list += (list.empty() ? "" : ",") + key;
        note(t, "updated", list);
    }
    void engineTrackRequestingCommand(ZUVVantorTrack &t, const std::string &command) override {
        note(t, "request", command);
    }
    void engineTrackResetNodeStart(ZUVVantorTrack &t, const std::string &uid, ZUVFrame *) override {
        // The node whose start is reset needn't be the current one, so its id goes into the
        // detail: "F-1 reset - A" means no current node and A reset.
        note(t, "reset", uid);
    }
    void engineTrackRescheduledAtFrame(ZUVVantorTrack &t, ZUVFrame *) override { note(t, "rescheduled"); }
    void engineTrackPreload(ZUVVantorTrack &t) override {
        const auto next = t.nextElement();
        // A preload without a next item, or with one that has no id, is noted as "-" and so still
        // counts in the list.
        preloads.push_back(next && next->attribute("id") ? *next->attribute("id") : "-");
    }
};

// Steps tracks over frames with the commands due at each.
struct Runner {
    // Tracks are given the address of this delegate, so the runner has to stay in place and
    // outlive the tracks it steps.
    RecordingDelegate delegate;
    // One frame object serves the whole run. Its timecode, events and flags are set anew in each
    // step, while the render attributes are left as the tracks set them.
    ZUVFrame::Ptr frame = ZUVFrame::create(16, 16, zuv::Value(), nullptr);
    // Frame -1 takes the playlist in, so items at frame 0 start on time.
    int next = -1;

    // Steps exactly one frame and moves on. Tracks are updated in the order given on the same
    // frame object, so flags set by one are still there when the next is updated.
    void step(const std::vector<ZUVVantorTrack::Ptr> &tracks, const std::vector<std::string> &events = {}) {
        delegate.frame = next;
        frame->timecode()->takeValues(ZUVProjectTimecode::withFrames(kBase + uint32_t(next)));
        // Cleared before the new commands go in; otherwise a command such as skiptrack would still
        // be in the list on the following frame and be carried out again.
        frame->trackEvents().removeAll();
        frame->trackEvents().addAll(events);
        // Must come before the updates: the flags line below should tell what this frame's updates
        // set, not what an earlier frame left behind.
        frame->setFlags(0);
        for (const auto &track : tracks) track->updateAtFrame(frame.get());
        // Noted after all tracks are updated, so the flags line follows the calls of its frame:
        // "F7 finished A 0x8" and then "F7 flags 0x400". A frame without flags adds no line.
        if (frame->flags()) {
            std::ostringstream hex;
            hex << "F" << next << " flags 0x" << std::hex << frame->flags();
            delegate.calls.push_back(hex.str());
        }
        ++next;
    }
};

using Commands = std::map<int, std::vector<std::string>>;

// One row of the table: a playlist, the commands to send and what the run must produce. The
// constructor's order is the order in which kCases lists the values.
struct Case {
    using Check = std::function<void(ZUVVantorTrack &, RecordingDelegate &)>;
    // The last two arguments are optional. A row that needs a log line but no check passes nullptr
    // for the check, which makes an empty function that the test skips.
    Case(const char *name, std::string track, std::vector<Item> playlist, Commands commands, int frames,
         std::vector<std::string> expected, Check check = nullptr, std::string logLine = "")
        : name(name), track(std::move(track)), playlist(std::move(playlist)), commands(std::move(commands)),
          frames(frames), expected(std::move(expected)), check(std::move(check)), logLine(std::move(logLine)) {}
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique in the table.
    const char *name;
    std::string track;
    std::vector<Item> playlist;
    // Keyed by frame number of the run; several commands for one frame go into the same vector.
    Commands commands;
    // The first frame not stepped: 20 runs frames -1 to 19. To see an event at frame 20, as the
    // loop case does, the value must be at least 21.
    int frames;
    // The whole list must match, so an extra call fails too. Finish flags in the table: 0x0 for a
    // normal end, 0x1 looped, 0x2 cued again, 0x4 reloaded, 0x8 ended by skiptrack, nexttrack or
    // endtrack, 0x10 from the item's resync flag. Frame flags: 0x400 with nexttrack, 0x4 with
    // unblockTime.
    std::vector<std::string> expected;
    Check check;                                                       // further checks after the run
    std::string logLine;                                               // a line the run logs
};

// ctest lists each case by its name rather than a byte dump of the record
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Looks at the node's direct children only, so a zuvStart inside a nested trigger node isn't taken
// for the item's own. An empty result means the item has no start, which is how the checks
// recognise an armed item.
std::string startText(const zuv::XMLNodePtr &node) {
    for (const auto &child : node->children())
        if (child->isElement() && child->attribute("key") && *child->attribute("key") == "zuvStart")
            return child->stringValue();
    return "";
}

class VantorTrackTable : public ::testing::TestWithParam<Case> {
  protected:
    // kBase and the expected durations count 25 frames to the second, so the rate is set once
    // before the first test of the suite. The table itself holds only numbers and text, hence its
    // creation before this call does no harm.
    static void SetUpTestSuite() { ZUVProjectTimecode::fps25(); }
};

TEST_P(VantorTrackTable, CallsAndFlags) {
    const Case &c = GetParam();
    // Made before the track, so that lines logged while the playlist is set and taken in are
    // captured too.
    LogCapture log;
    Runner runner;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier(c.track, &runner.delegate);
    track->setTrack(trackOf(playlistXML(c.playlist, c.track)), ZUVVantorTrack::kUpdateReplace, false);
    // i keeps pace with runner.next, which also starts at -1, so the commands looked up for i
    // reach the track at that very frame.
    for (int i = -1; i < c.frames; ++i) {
        const auto due = c.commands.find(i);
        runner.step({track}, due == c.commands.end() ? std::vector<std::string>{} : due->second);
    }
    // Not an ASSERT, so a wrong call list still lets the row's own check and log line report,
    // which helps to tell where the state went wrong.
    EXPECT_EQ(runner.delegate.calls, c.expected);
    if (c.check) c.check(*track, runner.delegate);
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    }
}

// An item on hold makes one call per frame, so this spells out a run of them: holds(10, 7, "A")
// gives F10 to F16, and the finish follows at F17.
std::vector<std::string> holds(int from, int count, const std::string &id) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("F" + std::to_string(from + i) + " hold " + id);
    return lines;
}

// Joins the parts in order, so that generated hold lines can stand between hand-written ones.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An item's end is exclusive: start 0 and duration 10 finish at F10, where the next may start in
// the same frame. In the block time cases the block lasts from 20 to 30, which moves B's start
// from 25 to 35. The video item plays on until B starts at 35, the graphic item stops at 20, and
// the roll-under item stops at 30, where B is joined in progress and still ends at 35.
const Case kCases[] = {
    {"TimedItemsPlayInTurn", "v0", {{"A", 0, 10}, {"B", 10, 5}}, {}, 20,
     {"F0 started A", "F10 finished A 0x0", "F10 started B", "F15 finished B 0x0"}},
    {"PlaytrackStartsArmedItemAtOnce", "v0", {{"A", -1, 10}}, {{5, {"playtrack v0"}}}, 20,
     {"F5 started A", "F15 finished A 0x0"}},
    {"CuedItemStartedByPlaytrackEndsOneFrameEarlier", "v0", {{"A", -1, 10}},
     {{2, {"cuedtrack v0"}}, {5, {"playtrack v0"}}}, 20,
     {"F2 cue A", "F5 started A", "F14 finished A 0x0"}},
    {"PauseAndResumeShiftEndNextStartAndStart", "v0", {{"A", 0, 100}, {"B", 100, 10}},
     {{10, {"pausetrack v0"}}, {60, {"resumetrack v0"}}}, 100, {"F0 started A", "F10 paused A", "F60 resume A"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         // The pause lasts from frame 10 to 60, that is 50 frames, so the end moves from 100 to
         // 150 and B's start moves along with it, leaving no gap or overlap.
         EXPECT_EQ(track.currentEnd()->framesSinceMidnight(), kBase + 150);
         EXPECT_EQ(track.nextStart()->framesSinceMidnight(), kBase + 150);
         // The shift is written back into the playlist node as well: A's start goes from 0 to 50,
         // so start plus duration still gives the end at 150.
         EXPECT_EQ(startText(track.currentElement()), frameText(50));
         EXPECT_FALSE(track.pausedTimecode());
     }},
    {"ResumedItemEndsLateAndNextFollows", "v0", {{"A", 0, 100}, {"B", 100, 10}},
     {{10, {"pausetrack v0"}}, {60, {"resumetrack v0"}}}, 170,
     {"F0 started A", "F10 paused A", "F60 resume A", "F150 finished A 0x0", "F150 started B",
      "F160 finished B 0x0"}},
    {"SkiptrackWithActionTwoCuesTheNext", "v0", {{"A", 0, 100, nextAction(1)}, {"B", 100, 10}},
     {{20, {"skiptrack 2 v0"}}}, 120, {"F0 started A", "F20 finished A 0x8", "F20 cue B"},
     [](ZUVVantorTrack &track, RecordingDelegate &delegate) {
         // The node asked for 100 frames, which would read 00:00:04:00. The skip at frame 20
         // shortens zuvDuration before the finished call is made.
         EXPECT_EQ(delegate.finishedDurations["A"], "00:00:00:20"); // the length played
         EXPECT_TRUE(track.cued());
         // B is current but not started. The run goes on to frame 119, past B's planned start at
         // 100, so a cued item doesn't start by its time alone.
         EXPECT_EQ(track.currentNodeUID(), "B");
     }},
    {"CuedtrackWhilePlayingIsIgnored", "v0", {{"A", 0, 30}, {"B", -1, 10}}, {{10, {"cuedtrack v0"}}}, 40,
     {"F0 started A", "F30 finished A 0x0"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         // B has no start and the cue command at frame 10 was dropped rather than kept for later,
         // so after A ends B is still next and nothing plays.
         EXPECT_FALSE(track.itemPlaying());
         EXPECT_EQ(*track.nextElement()->attribute("id"), "B");
     },
     "Track v0 ignores \"cuedtrack v0\" while node A plays"},
    {"NexttrackWithoutNextItemMarksSkippedTime", "v0", {{"A", 0, 50}}, {{7, {"nexttrack v0"}}}, 60,
     {"F0 started A", "F7 finished A 0x8", "F7 flags 0x400"}},
    {"NexttrackStartsTimedNextItemNow", "v0", {{"A", 0, 50}, {"B", 50, 10}}, {{7, {"nexttrack v0"}}}, 60,
     {"F0 started A", "F7 finished A 0x8", "F7 started B", "F7 flags 0x400", "F17 finished B 0x0"}},
    {"NexttrackKeepsFixedTimeOfNextItem", "v0", {{"A", 0, 50}, {"B", 50, 10, "", " fixedTime=\"T\""}},
     {{7, {"nexttrack v0"}}}, 55, {"F0 started A", "F7 finished A 0x8", "F7 flags 0x400", "F50 started B"}},
    {"HoldAndPlayNextHoldsUpToHoldTime", "v0",
     {{"A", 0, 10, nextAction(7) + frames("zuvHoldTime", 8)}, {"B", -1, 5}}, {}, 30,
     concat({{"F0 started A"}, holds(10, 7, "A"), {"F17 finished A 0x0", "F17 started B", "F22 finished B 0x0"}})},
    {"SkiptrackEndsHoldAtOnce", "v0", {{"A", 0, 10, nextAction(7) + frames("zuvHoldTime", 8)}, {"B", -1, 5}},
     {{12, {"skiptrack v0"}}}, 20,
     concat({{"F0 started A"}, holds(10, 2, "A"), {"F12 finished A 0x8", "F12 started B", "F17 finished B 0x0"}})},
    {"HoldLastHoldsUntilCommand", "v0", {{"A", 0, 5, nextAction(3)}}, {{8, {"endtrack v0"}}}, 12,
     concat({{"F0 started A"}, holds(5, 3, "A"), {"F8 finished A 0x8"}})},
    {"NoneLeavesNextWaiting", "v0", {{"A", 0, 10, nextAction(0)}, {"B", 10, 5}}, {}, 20,
     {"F0 started A", "F10 finished A 0x0"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         EXPECT_EQ(*track.nextElement()->attribute("id"), "B");
         // Next action 0 takes away B's start at 10, so the track passes that frame and B waits
         // for a command.
         EXPECT_FALSE(track.nextStart());
     }},
    {"RecueCuesTheSameItemAgain", "v0", {{"A", 0, 10, nextAction(5)}}, {}, 15,
     {"F0 started A", "F10 finished A 0x2", "F10 cue A"}},
    {"ReloadLeavesItemArmed", "v0", {{"A", 0, 10, nextAction(4)}}, {}, 15, {"F0 started A", "F10 finished A 0x4"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         EXPECT_EQ(*track.nextElement()->attribute("id"), "A");
         // The start is removed from the node; with the old start at 0 left in, the item would
         // count as one from the past instead of waiting for a command.
         EXPECT_EQ(startText(track.nextElement()), "");
     }},
    {"LoopPlaysItemAgain", "v0", {{"A", 0, 10, attribute("zuvPlayLoop", 3, "T")}}, {}, 21,
     {"F0 started A", "F10 finished A 0x1", "F10 started A", "F20 finished A 0x1", "F20 started A"}},
    {"ResyncFlagAddsFinishFlag", "v0", {{"A", 0, 10, "", " flags=\"512\""}}, {}, 12,
     {"F0 started A", "F10 finished A 0x10"}},
    {"ArmedItemWithPlayFlagRequestsPlaytrack", "v0", {{"A", -1, 10, "", " flags=\"8\""}}, {}, 2,
     {"F-1 request - playtrack"}},
    {"ArmedItemWithCueFlagRequestsCuedtrack", "v0", {{"A", -1, 10, "", " flags=\"16\""}}, {}, 2,
     {"F-1 request - cuedtrack"}},
    {"ResyncJoinsItemInProgress", "v0", {{"A", -20, 0}, {"B", -10, 30}, {"C", 20, 5}}, {}, 26,
     {"F-1 started B", "F20 finished B 0x0", "F20 started C", "F25 finished C 0x0"}},
    {"ResyncResetsStartOfPastItemWithNextAction", "v0", {{"A", -5, 30, nextAction(1)}, {"B", 10, 5}}, {}, 16,
     {"F-1 reset - A"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         // At frame -1 item A is inside its span of -5 to 25 but has a next action, so it isn't
         // joined the way B is in the case above. It loses its start and stays next, which also
         // keeps B from starting at 10.
         EXPECT_EQ(*track.nextElement()->attribute("id"), "A");
         EXPECT_FALSE(track.nextStart());
     }},
    {"VideoItemPlaysPastBlockTimeUntilUnblocked", "v0", {{"A", 0, 20}, {"B", 25, 10}},
     {{0, {"blockTime " + frameText(20)}}, {30, {"unblockTime"}}}, 46,
     {"F0 started A", "F30 flags 0x4", "F35 finished A 0x0", "F35 started B", "F45 finished B 0x0"},
     [](ZUVVantorTrack &track, RecordingDelegate &) { EXPECT_FALSE(track.blockTimecode()); }},
    {"GraphicItemEndsAtBlockTime", "g0", {{"A", 0, 20}, {"B", 25, 10}},
     {{0, {"blockTime " + frameText(20)}}, {30, {"unblockTime"}}}, 46,
     {"F0 started A", "F20 finished A 0x0", "F30 flags 0x4", "F35 started B", "F45 finished B 0x0"}},
    {"RollUnderItemEndsAtUnblockAndResyncs", "v0", {{"A", 0, 20, "", " rollUnder=\"T\""}, {"B", 25, 10}},
     {{0, {"blockTime " + frameText(20)}}, {30, {"unblockTime"}}}, 36,
     {"F0 started A", "F30 finished A 0x0", "F30 started B", "F30 flags 0x4", "F35 finished B 0x0"}, nullptr,
     "Dropping playlist item with ID B because it is already in the past"},
    {"LoopingItemJoinedAtItsPass", "v0", {{"A", -55, 20, attribute("zuvPlayLoop", 3, "T")}}, {}, 2,
     {"F-1 started A"},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         // Passes of 20 frames from -55 begin at -35, -15 and 5. Frame -1 falls into the pass from
         // -15 to 5, so the start is moved to -15 and the end is 5.
         EXPECT_EQ(startText(track.currentElement()), frameText(-15));
         EXPECT_EQ(track.currentEnd()->framesSinceMidnight(), kBase + 5);
     }},
    {"PlaylistAllInThePastLeavesTrackEmpty", "v0", {{"A", -30, 10}, {"B", -20, 10}}, {}, 2, {},
     [](ZUVVantorTrack &track, RecordingDelegate &) {
         // The items end at -20 and -10, both before the first step at -1, so they are dropped
         // without a started or finished call.
         EXPECT_FALSE(track.currentElement());
         EXPECT_FALSE(track.nextElement());
     }},
};

// Without this name function the cases would be numbered, and adding a row in the middle would
// rename those after it.
INSTANTIATE_TEST_SUITE_P(Track, VantorTrackTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// For tests that change a track between steps, which the table can't express. They share the
// runner below, and a new fixture object, with the frame back at -1, is made for each test.
class VantorTrackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ZUVProjectTimecode::fps25(); }

    // The playlist is only handed over here as a replacement; the track takes it in at its next
    // step. Tests with several tracks use this and then step them together.
    ZUVVantorTrack::Ptr made(const std::vector<Item> &items, const std::string &id = "v0") {
        auto track = ZUVVantorTrack::engineTrackWithIdentifier(id, &runner.delegate);
        track->setTrack(trackOf(playlistXML(items, id)), ZUVVantorTrack::kUpdateReplace, false);
        return track;
    }
    // Made and stepped at frame -1.
    ZUVVantorTrack::Ptr loaded(const std::vector<Item> &items, const std::string &id = "v0") {
        // Stepping moves the runner on, so the playlist is taken in at frame -1 only if nothing
        // was stepped before. Frame 0 is the next one when this returns.
        auto track = made(items, id);
        runner.step({track});
        return track;
    }
    // Gives ids in playlist order and ignores other children. The id is dereferenced unchecked, so
    // each node must have one.
    static std::vector<std::string> nodeIDs(const zuv::XMLNodePtr &track) {
        std::vector<std::string> ids;
        for (const auto &child : track->children())
            if (child->isElement() && child->name() == "node") ids.push_back(*child->attribute("id"));
        return ids;
    }

    Runner runner;
};

TEST_F(VantorTrackTest, AppendSkipsNodesThePlaylistEndsWith) {
    auto track = loaded({{"A", 0, 10}, {"B", 10, 10}});
    const zuv::XMLNodePtr before = track->trackElement();
    // The current list ends with A, B and the new one begins with them, so just C and D are added.
    // The lock argument is true here, yet lockUpdate stays false because nothing is waiting to be
    // swapped in.
    track->setTrack(trackOf(playlistXML({{"A", 0, 10}, {"B", 10, 10}, {"C", 20, 10}, {"D", 30, 10}})),
                    ZUVVantorTrack::kUpdateAppend, true);
    EXPECT_EQ(track->trackElement(), before); // appended in place, no replacement
    EXPECT_FALSE(track->replaceElement());
    EXPECT_FALSE(track->lockUpdate());
    EXPECT_EQ(nodeIDs(track->trackElement()), (std::vector<std::string>{"A", "B", "C", "D"}));

    // E and F share nothing with the end of the list, so both are added.
    track->setTrack(trackOf(playlistXML({{"E", 40, 10}, {"F", 50, 10}})), ZUVVantorTrack::kUpdateAppend, false);
    EXPECT_EQ(nodeIDs(track->trackElement()), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

TEST_F(VantorTrackTest, AppendToEmptyTrackBecomesNextAndToNoPlaylistAReplacement) {
    // An empty playlist still gives the track a track element. That sets it apart from the fresh
    // track further down, which has none at all.
    auto track = loaded({});
    EXPECT_FALSE(track->nextElement());
    track->setTrack(trackOf(playlistXML({{"A", 5, 10}})), ZUVVantorTrack::kUpdateAppend, false);
    // No step in between: the append itself makes A the next item, sets its start and asks for the
    // preload.
    EXPECT_EQ(*track->nextElement()->attribute("id"), "A");
    EXPECT_EQ(track->nextStart()->framesSinceMidnight(), kBase + 5);
    EXPECT_EQ(runner.delegate.preloads, (std::vector<std::string>{"A"}));

    auto fresh = ZUVVantorTrack::engineTrackWithIdentifier("v1", &runner.delegate);
    const auto list = trackOf(playlistXML({{"A", 5, 10}}));
    fresh->setTrack(list, ZUVVantorTrack::kUpdateAppend, false);
    EXPECT_FALSE(fresh->trackElement());
    // The very node that was passed in waits as the replacement, and trackElement stays null until
    // a step swaps it in.
    EXPECT_EQ(fresh->replaceElement(), list);
}

// An append that arrives before a replacement is swapped in joins the
// replacement, on a track with a playlist and on one without.
TEST_F(VantorTrackTest, AppendWhileAReplacementWaitsJoinsTheReplacement) {
    for (const bool withPlaylist : {true, false}) {
        SCOPED_TRACE(withPlaylist);
        auto track = withPlaylist ? loaded({{"A", 0, 10}})
                                  : ZUVVantorTrack::engineTrackWithIdentifier("v1", &runner.delegate);
        // Null on the second pass. The comparison after the append then shows that the track still
        // has no playlist, and the guard keeps nodeIDs from being called on null.
        const zuv::XMLNodePtr before = track->trackElement();
        track->setTrack(trackOf(playlistXML({{"R", 20, 10}, {"S", 30, 10}})), ZUVVantorTrack::kUpdateReplace, false);
        // The overlap is looked for in the waiting list R, S rather than in the playing one, so S
        // is skipped and T added.
        track->setTrack(trackOf(playlistXML({{"S", 30, 10}, {"T", 40, 10}})), ZUVVantorTrack::kUpdateAppend, false);
        EXPECT_EQ(nodeIDs(track->replaceElement()), (std::vector<std::string>{"R", "S", "T"}));
        EXPECT_EQ(track->trackElement(), before);
        if (before) EXPECT_EQ(nodeIDs(before), std::vector<std::string>{"A"});
    }
}

TEST_F(VantorTrackTest, LockedReplacementWaitsForTheFlagOnEveryTrack) {
    // Made without stepping, because both tracks must share the steps at frames -1 and 0; loaded
    // would step the first one alone.
    auto video = made({{"A", 0, 10}, {"B", 10, 10}}, "v0");
    auto graphics = made({{"G", 0, 10}}, "g0");
    runner.step({video, graphics});
    runner.step({video, graphics}); // frame 0: both play
    const zuv::XMLNodePtr oldVideo = video->trackElement();
    video->setTrack(trackOf(playlistXML({{"A", 0, 30}, {"C", 30, 5}}, "v0")), ZUVVantorTrack::kUpdateReplace, true);
    graphics->setTrack(trackOf(playlistXML({{"G", 0, 10}, {"H", 10, 5}}, "g0")), ZUVVantorTrack::kUpdateReplace,
                       true);
    // A is playing and is in the waiting list, while B is neither. The change to A is noted for
    // later and reported once the lists are swapped.
    EXPECT_TRUE(video->updatedNodeWithID("A", "zuvName"));
    EXPECT_TRUE(video->updatedNodeWithID("A", "zuvName")); // recorded once
    EXPECT_FALSE(video->updatedNodeWithID("B", "zuvName"));
    const size_t callsBefore = runner.delegate.calls.size();
    // Frames 1 to 3 pass with the lock set. Neither list is swapped in, although both replacements
    // are complete.
    for (int i = 0; i < 3; ++i) runner.step({video, graphics});
    EXPECT_EQ(runner.delegate.calls.size(), callsBefore); // no attribute update while held back
    EXPECT_EQ(video->trackElement(), oldVideo);
    EXPECT_TRUE(video->replaceElement());

    // Both locks are opened before the next step, so the two tracks change over in the same frame.
    video->setLockUpdate(false);
    graphics->setLockUpdate(false);
    runner.step({video, graphics}); // frame 4: both swap in
    EXPECT_FALSE(video->replaceElement());
    EXPECT_FALSE(graphics->replaceElement());
    EXPECT_EQ(nodeIDs(video->trackElement()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(nodeIDs(graphics->trackElement()), (std::vector<std::string>{"G", "H"}));
    // One line with the key named once, although the change was announced twice.
    EXPECT_EQ(runner.delegate.calls.back(), "F4 updated A zuvName");
    // Same start, longer duration: the playing item's end moves; its next is the new list's.
    EXPECT_EQ(video->currentEnd()->framesSinceMidnight(), kBase + 30);
    EXPECT_EQ(*video->nextElement()->attribute("id"), "C");
    EXPECT_EQ(*graphics->nextElement()->attribute("id"), "H");
}

TEST_F(VantorTrackTest, ReplacementWithoutPlayingItemFinishesItAndContinues) {
    auto track = loaded({{"A", 0, 30}, {"B", 30, 10}});
    runner.step({track});
    track->setTrack(trackOf(playlistXML({{"X", 10, 5}})), ZUVVantorTrack::kUpdateReplaceAndUnblock, false);
    // Set after setTrack on purpose: the block is gone after the next step, which shows that the
    // update mode lifts it at the swap and not when the list is handed over.
    track->setBlockTimecode(ZUVProjectTimecode::timecodeWithFrames(kBase + 40));
    runner.step({track}); // frame 1: A is not in the new list
    EXPECT_EQ(runner.delegate.calls,
              (std::vector<std::string>{"F0 started A", "F1 finished A 0x0"}));
    EXPECT_FALSE(track->blockTimecode());
    EXPECT_EQ(*track->nextElement()->attribute("id"), "X");
    while (runner.next <= 10) runner.step({track});
    // The new list is followed at once: X waits for its own start at 10, and B from the old list
    // at 30 plays no part.
    EXPECT_EQ(runner.delegate.calls.back(), "F10 started X");
}

// A composition whose stop-frame output and trigger input the test sets.
class TestComposition : public ZUVQuartzComposition {
  public:
    // keys_ is set directly to declare both the trigger input and the waiting output. The tests
    // then drive the output through observeValueForKeyPath and read the pulse from trigger().
    TestComposition() : ZUVQuartzComposition("/graphics/test.qtz", nullptr) {
        keys_ = kKeyTriggerInput | kKeyWaitingForTriggerOutput;
    }
};

TEST_F(VantorTrackTest, StopFrameStretchesItemUntilPlaytrack) {
    auto track = loaded({{"A", 0, 10}}, "g0");
    auto composition = std::make_shared<TestComposition>();
    track->setComposition(composition);
    while (runner.next < 3) runner.step({track});
    // Sent after frame 2 was stepped, so frame 3 is the first that the item spends waiting.
    composition->observeValueForKeyPath("patch.waitingForTrigger.value", true);
    // With the stop frame reached, playtrack means go on with this item, so the track accepts it
    // although an item is already playing.
    EXPECT_TRUE(track->reactsToEvent("playtrack g0"));
    while (runner.next < 15) runner.step({track});
    // Frame 14 is past the planned end at 10, and the item still plays because its end moves on by
    // a frame for each frame waited.
    EXPECT_TRUE(track->realtimeDuration());
    runner.step({track}, {"playtrack g0"}); // frame 15
    // The command reaches the composition as a trigger pulse instead of starting a new item, and
    // the waiting status is cleared in the same step.
    EXPECT_EQ(composition->trigger(), ZUVQuartzComposition::kTriggerPulseRenders);
    EXPECT_EQ(composition->keysStatus() & ZUVQuartzComposition::kStatusWaitingForTrigger, 0u);
    while (runner.next < 25) runner.step({track});
    // Waiting from frame 3 to 14 moved the end from 10 to 22.
    EXPECT_EQ(runner.delegate.calls,
              (std::vector<std::string>{"F0 started A", "F15 trigger A", "F22 finished A 0x0"}));
}

TEST_F(VantorTrackTest, TriggerChildSendsTriggerAtItsTime) {
    // The trigger's start is an absolute frame like that of an item, not an offset into its
    // parent.
    const std::string trigger = "<node id=\"T\" class=\"6\">" + attribute("zuvStart", 7, frameText(5)) + "</node>";
    auto track = loaded({{"A", 0, 10, trigger}}, "g0");
    auto composition = std::make_shared<TestComposition>();
    track->setComposition(composition);
    ASSERT_EQ(track->secondaryEvents().size(), 0u); // not started yet
    while (runner.next < 5) runner.step({track});
    // Child events are collected when their parent starts at frame 0, not when the playlist is
    // taken in at -1. After frame 4 the trigger is still pending.
    ASSERT_EQ(track->secondaryEvents().size(), 1u);
    EXPECT_EQ(composition->trigger(), 0u);
    runner.step({track});
    EXPECT_EQ(composition->trigger(), ZUVQuartzComposition::kTriggerPulseRenders);
    EXPECT_EQ(runner.delegate.calls, (std::vector<std::string>{"F0 started A", "F5 trigger A"}));
}

TEST_F(VantorTrackTest, LookAheadCollectsThreeNames) {
    auto track = loaded({{"A", 0, 10}, {"B", 10, 10}, {"C", 20, 10}, {"D", 30, 10}, {"E", 40, 10}});
    // Frame 0: A starts and becomes current, so the look-ahead begins with B.
    runner.step({track});
    EXPECT_EQ(track->currentName(), "Name A");
    // Stops at three names although E follows as well.
    EXPECT_EQ(track->nextNames(), (std::vector<std::string>{"Name B", "Name C", "Name D"}));
    EXPECT_EQ(track->resourceFile(), "/media/A.mov");
    EXPECT_EQ(track->resourceType(), 2);
    EXPECT_EQ(track->nextResourceFile(), "/media/B.mov");
    // The end of the last item, E: 40 + 10. It reaches past the three names of the look-ahead.
    EXPECT_EQ(track->latestScheduledItem()->framesSinceMidnight(), kBase + 50);
    EXPECT_EQ(track->attributeForKeyFromNextElement("zuvName")->stringValue(), "Name B");
    // The preload is asked once per next item.
    EXPECT_EQ(runner.delegate.preloads, (std::vector<std::string>{"A", "B"}));
}

TEST_F(VantorTrackTest, MainVideoTrackPublishesTimingIntoTheFrame) {
    auto track = loaded({{"A", 0, 100}, {"B", 100, 10}});
    while (runner.next <= 26) runner.step({track}); // frame 26 shows the 25 frames played up to it
    const zuv::Value &attributes = runner.frame->renderAttributes();
    // In seconds at 25 fps: 25 of 100 frames are played, so 1.0 is elapsed, 3.0 remain of 4.0, and
    // the percentage is 25.
    EXPECT_DOUBLE_EQ(attributes.find("elapsedTime")->toReal(), 1.0);
    EXPECT_DOUBLE_EQ(attributes.find("remainingTime")->toReal(), 3.0);
    EXPECT_DOUBLE_EQ(attributes.find("currentDuration")->toReal(), 4.0);
    EXPECT_DOUBLE_EQ(attributes.find("percentageElapsed")->toReal(), 25.0);
    EXPECT_EQ(attributes.find("currentName")->toString(), "Name A");
    // ASSERT because the next line dereferences the array.
    ASSERT_TRUE(attributes.find("nextNames")->array());
    EXPECT_EQ(attributes.find("nextNames")->array()->size(), 1u);
}

TEST_F(VantorTrackTest, ReactsToCommandsByState) {
    auto track = loaded({{"A", -1, 10}, {"B", -1, 10, nextAction(1)}});
    // Armed: A waits for a command.
    EXPECT_TRUE(track->reactsToEvent("playtrack v0"));
    EXPECT_TRUE(track->reactsToEvent("cuedtrack v0"));
    EXPECT_TRUE(track->reactsToEvent("starttrack v0"));
    EXPECT_TRUE(track->reactsToEvent("nexttrack v0"));
    // Skip and pause need a playing item, and A is only armed.
    EXPECT_FALSE(track->reactsToEvent("skiptrack v0"));
    EXPECT_FALSE(track->reactsToEvent("pausetrack v0"));
    EXPECT_TRUE(track->reactsToEvent("unblockTime"));
    EXPECT_FALSE(track->reactsToEvent("other v0"));
    runner.step({track}, {"playtrack v0"});
    // Playing A (no next action), B next without start.
    EXPECT_FALSE(track->reactsToEvent("cuedtrack v0"));
    EXPECT_TRUE(track->reactsToEvent("skiptrack v0"));
    EXPECT_TRUE(track->reactsToEvent("pausetrack v0"));
    // A has no next action, so endtrack has nothing to end. B, which has one, accepts it further
    // down.
    EXPECT_FALSE(track->reactsToEvent("endtrack v0"));
    // Locking the playing item by its id refuses the commands that would take it off early;
    // nullopt lifts the lock.
    track->setLockedUID("A");
    EXPECT_FALSE(track->reactsToEvent("skiptrack v0"));
    EXPECT_FALSE(track->reactsToEvent("nexttrack v0"));
    track->setLockedUID(std::nullopt);
    runner.step({track}, {"skiptrack v0"});
    // B has no start of its own, so skipping A leaves the track idle until the next playtrack.
    EXPECT_FALSE(track->itemPlaying());
    runner.step({track}, {"playtrack v0"});
    EXPECT_EQ(track->currentNodeUID(), "B");
    EXPECT_TRUE(track->reactsToEvent("endtrack v0"));
    track->setInfinite(true);
    // An infinite track that isn't blocked doesn't react to unblockTime, unlike the playlist track
    // above, which did so without a block.
    EXPECT_FALSE(track->reactsToEvent("unblockTime"));
}

TEST_F(VantorTrackTest, InfiniteTrackFollowsTimedEvents) {
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("g1", &runner.delegate);
    track->setInfinite(true);
    auto composition = std::make_shared<TestComposition>();
    track->setComposition(composition);
    track->setDisableAtTimecode(ZUVProjectTimecode::timecodeWithFrames(kBase + 2));
    track->setEnableAtTimecode(ZUVProjectTimecode::timecodeWithFrames(kBase + 4));
    track->setTriggerAtTimecode(ZUVProjectTimecode::timecodeWithFrames(kBase + 6));
    // There is no playlist to take in, so the step at frame -1 is left out and the first frame
    // stepped is 0.
    runner.next = 0;
    runner.step({track}, {"blockTime " + frameText(5)});
    EXPECT_TRUE(track->enabled());
    while (runner.next < 3) runner.step({track});
    EXPECT_FALSE(track->enabled());
    // The time is cleared once it has been acted on, so the track isn't disabled again on later
    // frames.
    EXPECT_FALSE(track->disableAtTimecode());
    while (runner.next < 5) runner.step({track});
    EXPECT_TRUE(track->enabled());
    EXPECT_EQ(composition->keysStatus(), ZUVQuartzComposition::kStatusActive); // its time went back to 0
    while (runner.next < 8) runner.step({track});
    // Frames 5 to 7 are stepped by now. The trigger was due at 6 but the block began at 5, so it
    // is kept and sent with the unblock at frame 8.
    EXPECT_EQ(composition->trigger(), 0u); // a trigger waits while blocked
    runner.step({track}, {"unblockTime"});
    EXPECT_EQ(composition->trigger(), ZUVQuartzComposition::kTriggerPulseRenders);
    EXPECT_FALSE(track->triggerAtTimecode());
    // Runner::step would add frame flags to this list too, so being empty it also shows that
    // unblockTime set none here.
    EXPECT_TRUE(runner.delegate.calls.empty());
}

// Playlist updates and attribute changes arrive on the schedule thread while
// a stage thread steps the track.
TEST_F(VantorTrackTest, ScheduleThreadAndStageThreadShareTheTrack) {
    // A lasts 2000 frames and 300 are stepped, so it never reaches its end however the threads
    // interleave.
    auto track = loaded({{"A", 0, 2000}, {"B", 2000, 10}});
    auto other = ZUVVantorTrack::engineTrackWithIdentifier("g0", &runner.delegate);
    std::atomic<bool> done{false};
    std::thread schedule([&] {
        for (int i = 0; !done.load(); ++i) {
            // Handed over locked and released at the end of the pass, so the stage thread may step
            // at any point in between and find the list held back. A keeps its id and start, so
            // swaps don't interrupt it.
            track->setTrack(trackOf(playlistXML({{"A", 0, 2000}, {"B", 2000, 10}})), ZUVVantorTrack::kUpdateReplace,
                            true);
            track->updatedNodeWithID("A", "zuvName");
            track->attributeForKeyFromNextElement("zuvName");
            track->setBlockTimecode(nullptr);
            other->rescheduleFromTrack(*track, nullptr);
            track->setLockUpdate(false);
        }
    });
    for (int i = 0; i < 300; ++i) runner.step({track, other});
    done = true;
    // Joined before the results are read and before the locals the thread refers to go away.
    // Between start and join nothing may return early, as an ASSERT would: destroying a joinable
    // thread ends the program.
    schedule.join();
    EXPECT_EQ(track->currentNodeUID(), "A");
    // Only the first call is compared, since how many updates follow depends on the timing of the
    // threads.
    EXPECT_EQ(runner.delegate.calls.front(), "F0 started A");
}

} // namespace
