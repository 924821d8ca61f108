// The operator's keys end to end on loopback: a live channel with Dravik and
// Cendro as child processes, an operator client logged in through the project
// client, and the key responder loading a generated clip with Load and
// "Play Video 1" and playing it with "Play Video 1": the client is told the
// entry plays and, later, that it finished; loaded and played again, it plays again.
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"

#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <gtest/gtest.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

class OperatorKeysRoadTest : public OperatorRoadTest {};

} // namespace

TEST_F(OperatorKeysRoadTest, LoadAndPlayVideo1PutAClipOnAir) {
    ASSERT_NO_FATAL_FAILURE(startLiveChannel({{"bars", "smptebars", 5}}));
    std::string error;

    // The clip in the live folder, selected.
    const ZUVProjectNode::Ptr item = client->insertLiveItem(clips.front(), &error);
    ASSERT_TRUE(item) << error;
    ZUVProjectClient &project = *client->project();
    project.setInspectedNodes({item});

    ShowAccess show(project);
    PlayoutKeyResponder responder(&show, 0);
    PlayoutKeyboardDevice keyboard;
    keyboard.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
    keyboard.setDelegate(&responder);

    auto press = [&](uint32_t modifiers) {
        keyboard.flagsChanged(modifiers);
        keyboard.keyDown(kPlayoutKeyCodeF1);
        keyboard.keyUp(kPlayoutKeyCodeF1);
        keyboard.flagsChanged(0);
    };
    // Ctrl (Load) held with F1 (Play Video 1): the clip is loaded onto v0, not played.
    press(kPlayoutModifierCommand);
    auto live = [&] { return project.realTimeContainer(); };
    ASSERT_TRUE(runMainUntil([&] { return live() && live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, 30))
        << "the clip was not loaded";
    ASSERT_EQ(live()->scheduleContainer()->childNodeCount(), 1u);
    EXPECT_EQ(live()->scheduledNodeForNode(*item)->trackIdentifier(), "v0");

    const std::string entry = live()->scheduledNodeForNode(*item)->uid();
    // F1 alone plays what is next on v0: the engine starts the clip and reports its entry done.
    EXPECT_TRUE(pressPlayUntilStarted(*item, "bars", [&] { press(0); })) << "the engine did not start the clip";
    EXPECT_TRUE(runMainUntil([&] { return reported("playingNode", entry); }, kStartupSeconds))
        << "the client was not told the clip's entry plays";
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", entry); }, kStartupSeconds))
        << "the engine did not report the clip's entry finished";
    ASSERT_TRUE(runMainUntil([&] { return live()->scheduleContainer()->childNodeCount() == 0; }, 30))
        << "the finished entry stayed in the client's live schedule";

    // Loaded and played again, the clip plays again: the engine kept a decoder for it.
    press(kPlayoutModifierCommand);
    ASSERT_TRUE(runMainUntil([&] { return live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, 30))
        << "the clip was not loaded again";
    const std::string again = live()->scheduledNodeForNode(*item)->uid();
    bool playing = false;
    for (int attempt = 0; attempt < 6 && !playing; ++attempt) {
        if (live()->statusForNode(*item) == ZUVLiveNodeStatusNext) press(0);
        playing = runMainUntil([&] { return reported("playingNode", again); }, kStartupSeconds / 6);
    }
    EXPECT_TRUE(playing) << "the client was not told the clip plays again";
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode", again); }, kStartupSeconds));
}
