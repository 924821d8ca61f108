// A scheduled channel refilled while another client schedules further ahead,
// end to end on loopback (Dravik and Cendro as child processes): the refill
// goes in before the other client's playlist and airs, and one that would
// start while a playlist still plays is refused with the channel's reason.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTimecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

class RefillRoadTest : public ChannelRoadTest {};

TEST_F(RefillRoadTest, ARefillGoesInBeforeAPlaylistScheduledAheadAndAirsAndAnOverlapIsRefused) {
    const std::string clip = makeClip("Refill", kClipFrames);
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot());
    if (HasFatalFailure()) return;
    const ChannelSetup made = setup(enginePort);
    startChannel(made);
    if (HasFatalFailure()) return;
    waitForAir();
    if (HasFatalFailure()) return;
    ChannelClient other(made.port, made.userName);
    other.connect();
    ASSERT_TRUE(runMainUntil([&] { return other.ready(); }, kStartupSeconds));

    // The first playlist, and two clips' time after it another client's.
    const ZUVProjectContainer::Ptr first = insert({clip}, 6);
    ASSERT_TRUE(first);
    TC aheadStart = *first->endTime();
    aheadStart.addFrames(2 * kClipFrames);
    std::string error;
    const ZUVProjectContainer::Ptr ahead = other.insertPlaylist({clip}, aheadStart, &error);
    ASSERT_TRUE(ahead) << error;

    const ZUVProjectContainer::Ptr refill = client->insertPlaylist({clip, clip}, *first->endTime(), &error);
    ASSERT_TRUE(refill) << error;
    EXPECT_EQ(refill->endTime()->ticks(), aheadStart.ticks()) << refill->endTime()->description();

    // Inside the other client's playlist: refused, and said so.
    TC inside = aheadStart;
    inside.addFrames(kClipFrames / 2);
    EXPECT_FALSE(client->insertPlaylist({clip}, inside, &error));
    EXPECT_NE(error.find("the channel refused it: Not inserted: "), std::string::npos) << error;
    EXPECT_NE(error.find(" starts at " + inside.description() + ", before "), std::string::npos) << error;
    EXPECT_NE(error.find(ahead->uid()), std::string::npos) << "the playlist it overlaps is named: " << error;

    // On the air in their order: the first playlist, both clips of the refill, the other client's.
    std::vector<std::string> ids = ChannelClient::playIds(*first);
    for (const ZUVProjectContainer::Ptr &playlist : {refill, ahead})
        for (const std::string &id : ChannelClient::playIds(*playlist)) ids.push_back(id);
    ASSERT_EQ(ids.size(), 4u);
    ASSERT_TRUE(runMainUntil([&] { return reported("playingNode", ids.back()); }, kPlaySeconds));
    std::vector<std::string> playing;
    for (const std::string &report : reportsOf(ids))
        if (report.starts_with("playingNode ")) playing.push_back(report.substr(12));
    EXPECT_EQ(playing, ids);
}

} // namespace
