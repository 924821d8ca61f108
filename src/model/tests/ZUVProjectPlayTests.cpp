/*
 * Checks the editing rules of plays: how requested changes to points, speed, duration and start
 * are accepted, corrected or refused, and what they do to triggers, graphics and neighbouring
 * clips. Further tests cover how resource paths are stored and resolved, how workflow attributes
 * reach a client's ports, and how a play takes its colour from its file. Durations are compared in
 * frames, so the fixture fixes the frame rate first. It also clears the repositories, which are
 * shared by the whole process, before and after each test.
 */
#include "model/tests/ModelTestSupport.h"

#include "platform/base/ZUVFileMetadata.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrigger.h"
#include "model/ZUVProjectWorkflow.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace modeltest;

class ProjectPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
        ZUVProjectResource::setVerifyRepositories(true);
    }
    // Repositories may point into temporary folders that are gone once the test body ends, so they
    // must not be left for the next test.
    void TearDown() override { ZUVProjectResource::resetRepositories(); }
    // The request methods take the attribute object itself, not its key, hence this lookup before
    // each call.
    static ZUVProjectAttribute::Ptr key(const ZUVProjectNode::Ptr &n, const char *k) { return n->attributeForKey(k); }
};

TEST_F(ProjectPlay, InAndOutPointsAreCorrectedAndAnswerNo) {
    auto p = clip("P", 10); // in 0, out 249, natural 250
    // Both points are inclusive, so the duration is out - in + 1: 100 - 0 + 1 = 101.
    EXPECT_TRUE(p->requestSetAttributeWithObject(key(p, zuvNodeOutPointKey), TC::timecodeWithFrames(100)));
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 101u);
    // The in point has to stay before the out point, so 100 becomes 99 and two frames remain. No
    // means "not as asked", not "nothing changed": callers have to read the value again.
    EXPECT_FALSE(p->requestSetAttributeWithObject(key(p, zuvNodeInPointKey), TC::timecodeWithFrames(100)));
    EXPECT_EQ(p->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 99u);
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 2u);
    // 400 lies past the last natural frame and is cut to 249, giving 249 - 99 + 1 = 151 frames.
    EXPECT_FALSE(p->requestSetAttributeWithObject(key(p, zuvNodeOutPointKey), TC::timecodeWithFrames(400)));
    EXPECT_EQ(p->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), 249u);
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 151u);
}

TEST_F(ProjectPlay, SpeedScalesAMoviesDuration) {
    auto p = clip("P", 10);
    p->setAttribute(A::indexAttribute(0, 5, std::nullopt, 0), zuvNodePlaybackSpeedKey);
    // The 101 frames between the points are the base for the speeds below.
    p->requestSetAttributeWithObject(key(p, zuvNodeOutPointKey), TC::timecodeWithFrames(100));
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 101u);
    EXPECT_TRUE(p->requestSetAttributeWithInteger(key(p, zuvNodePlaybackSpeedKey), 3));
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 202u);
    // Worked out from the 101 frames between the points, not from the current 202, so changing
    // speed repeatedly does not add up errors. 404 / 3 is 134.67 and is cut to 134.
    p->requestSetAttributeWithInteger(key(p, zuvNodePlaybackSpeedKey), 1);
    EXPECT_EQ(p->duration()->framesSinceMidnight(), 134u); // 101 * 4 / 3
}

TEST_F(ProjectPlay, DurationRulesByResourceType) {
    // A composition can run longer than its 10 seconds but cannot be cut below them.
    auto composition = clip("C", 10, ZUVProjectResourceComposition);
    EXPECT_FALSE(composition->setDuration(seconds(5)));
    EXPECT_TRUE(composition->setDuration(seconds(15)));
    // An event script keeps its length; the refused request must leave the old duration in place.
    auto script = clip("S", 10, ZUVProjectResourceEventScript);
    EXPECT_FALSE(script->requestSetAttributeWithObject(key(script, zuvNodeDurationKey), seconds(20)));
    EXPECT_EQ(script->duration()->description(), "00:00:10:00");
    // The reverse of a composition: it can be shortened but not extended past its material.
    auto graphicMovie = clip("G", 10, ZUVProjectResourceGraphicMovie);
    EXPECT_FALSE(graphicMovie->requestSetAttributeWithObject(key(graphicMovie, zuvNodeDurationKey), seconds(11)));
    EXPECT_TRUE(graphicMovie->requestSetAttributeWithObject(key(graphicMovie, zuvNodeDurationKey), seconds(9)));
    auto workflow = clip("W", 10, ZUVProjectResourceWorkflow);
    // Read-only is respected by setDuration too, not just by the request methods.
    workflow->attributeKeySetReadOnly(zuvNodeDurationKey, true);
    EXPECT_FALSE(workflow->setDuration(seconds(3)));
}

TEST_F(ProjectPlay, LoopingClearsHoldActionsAndLocksAreReported) {
    auto p = clip("P", 10);
    p->setAttribute(A::indexAttribute(ZUVProjectNextActionHoldLast, 8, std::nullopt, 0), zuvNodeNextActionKey);
    p->setAttribute(A::boolAttribute(false, 0), zuvNodePlayLoopKey);
    // A looping play has no last frame to hold, so the next action is reset as a side effect, and
    // the request still answers yes.
    EXPECT_TRUE(p->requestSetAttributeWithBOOL(key(p, zuvNodePlayLoopKey), true));
    EXPECT_EQ(key(p, zuvNodeNextActionKey)->indexValue(), ZUVProjectNextActionNone);
    // A locked play refuses, and says so; its play status can always be updated.
    p->setFlags(ZUVProjectNodeFlagLocked);
    EXPECT_FALSE(p->requestSetAttributeWithBOOL(key(p, zuvNodePlayLoopKey), false));
    EXPECT_TRUE(key(p, zuvNodePlayLoopKey)->boolValue());
    // The lock stops requests, not setAttribute, which can still store an attribute on a locked
    // play.
    p->setAttribute(A::integerAttribute(0, 0), zuvNodePlayStatusKey);
    EXPECT_TRUE(p->requestSetAttributeWithInteger(key(p, zuvNodePlayStatusKey), 3));
}

TEST_F(ProjectPlay, TriggersShareTheExtraLengthAsHolds) {
    auto p = clip("Graphic", 10, ZUVProjectResourceComposition);
    p->startTime()->takeValues(*at("1.1.2024 10:00:00:00"));
    // The stop frames, in seconds, match the two triggers inserted below at 2 and 6 seconds.
    p->setAttribute(A::arrayAttribute(ZUVProjectArray{2.0, 6.0}, ZUVProjectAttributeFlagReadOnly), zuvNodeStopFramesKey);
    p->insertChildNode(ZUVProjectTrigger::triggerAtTimecode(*seconds(2)));
    p->insertChildNode(ZUVProjectTrigger::triggerAtTimecode(*seconds(6)));
    // The 51 extra frames are split over two holds, 51 / 2 = 25 each. A trigger moves by the holds
    // up to and including its own, so the first lands at 2 s + 25 frames. The last takes the odd
    // frame as well, but its hold time still reads 25.
    EXPECT_TRUE(p->setDuration(TC::timecodeWithFrames(250 + 51)));
    auto first = p->childNode(0), second = p->childNode(1);
    EXPECT_EQ(first->startTime()->SMPTERepresentation(), "1.1.2024 10:00:03:00"); // 2 s + 25 frames
    EXPECT_EQ(second->startTime()->SMPTERepresentation(), "1.1.2024 10:00:08:01"); // 6 s + 51 frames
    EXPECT_EQ(first->timecodeForKey(zuvNodeStopFrameTimeKey)->framesSinceMidnight(), 25u);
    EXPECT_EQ(second->timecodeForKey(zuvNodeStopFrameTimeKey)->framesSinceMidnight(), 25u);
    // At 29.97 the hold is exactly the frames, not one fewer.
    TC::fps2997();
    EXPECT_TRUE(p->setDuration(TC::timecodeWithFrames(250 + 50)));
    EXPECT_EQ(first->timecodeForKey(zuvNodeStopFrameTimeKey)->framesSinceMidnight(), 25u);
    // Moving the play moves them.
    TC::fps25();
    p->setStartTime(at("1.1.2024 11:00:00:00"));
    EXPECT_EQ(first->startTime()->SMPTERepresentation(), "1.1.2024 11:00:03:00");
}

TEST_F(ProjectPlay, LiveInputLengthShiftsGraphicsAndEvents) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, false);
    auto live = clip("Live", 60, ZUVProjectResourceLiveInput);
    p.video->insertChildNode(live, nullptr, true);
    // Starts before the live clip, so no change to the clip's length may touch it.
    auto early = graphicAt(p.graphic, "early", "1.1.2024 09:59:59:00", 1);
    auto inside = graphicAt(p.events, "inside", "1.1.2024 10:00:05:00", 1);
    auto later = graphicAt(p.graphic, "later", "1.1.2024 10:00:30:00", 1);
    // Ten seconds more push back whatever starts after the clip's own start, even items that lie
    // inside it, on the graphic and event tracks alike.
    EXPECT_TRUE(live->setDuration(seconds(70)));
    EXPECT_EQ(inside->startTime()->SMPTERepresentation(), "1.1.2024 10:00:15:00");
    EXPECT_EQ(later->startTime()->SMPTERepresentation(), "1.1.2024 10:00:40:00");
    EXPECT_EQ(early->startTime()->SMPTERepresentation(), "1.1.2024 09:59:59:00");
    // At this point the inner event starts 15 seconds in, more than the 10 being removed, so it
    // moves back and is not deleted.
    EXPECT_TRUE(live->setDuration(seconds(60)));
    EXPECT_EQ(inside->startTime()->SMPTERepresentation(), "1.1.2024 10:00:05:00");
    EXPECT_EQ(later->startTime()->SMPTERepresentation(), "1.1.2024 10:00:30:00");
    // Shortening: those starting within 10 s of its start go, the rest move back.
    EXPECT_TRUE(live->setDuration(seconds(50)));
    // It started 5 seconds in; moved back by 10 it would begin at 09:59:55, before the clip. It is
    // taken out of its track, but the test's own pointer keeps the object alive for this check.
    EXPECT_EQ(inside->parent(), nullptr);
    EXPECT_EQ(later->startTime()->SMPTERepresentation(), "1.1.2024 10:00:20:00");
    EXPECT_EQ(early->startTime()->SMPTERepresentation(), "1.1.2024 09:59:59:00");
}

TEST_F(ProjectPlay, NeighboursAcrossPlaylists) {
    auto parent = ZUVProjectNode::create(ZUVProjectNodeTypeDay);
    auto one = playlist("1.1.2024 10:00:00:00", 60, false), two = playlist("1.1.2024 11:00:00:00", 60, false);
    parent->insertChildNode(one.list);
    parent->insertChildNode(two.list);
    auto a = clip("a", 5), b = clip("b", 5);
    one.video->insertChildNode(a, nullptr, true);
    two.video->insertChildNode(b, nullptr, true);
    // The search leaves the clip's own track and goes on in the next playlist, and gives null
    // after the last clip.
    EXPECT_EQ(a->absoluteNextNode(), b);
    EXPECT_EQ(b->absolutePreviousNode(), a);
    EXPECT_EQ(b->absoluteNextNode(), nullptr);
    // A start that would run into the next clip is refused.
    EXPECT_FALSE(a->requestSetAttributeWithObject(a->attributeForKey(zuvNodeStartKey), at("1.1.2024 10:59:58:00")));
    EXPECT_TRUE(a->requestSetAttributeWithObject(a->attributeForKey(zuvNodeStartKey), at("1.1.2024 10:00:01:00")));
}

TEST_F(ProjectPlay, RepositoriesStoreRelativeNamesAndResolveThemInOrder) {
    zuv::test::TempFolder here, there;
    const std::string outer = here.path() + "/Media", inner = here.path() + "/Media/News";
    std::filesystem::create_directories(inner);
    EXPECT_TRUE(ZUVProjectResource::addVideoRepository(outer));
    EXPECT_TRUE(ZUVProjectResource::addVideoRepository(inner));
    // A missing folder answers no but is still recorded, as the list of unreachable ones shows.
    EXPECT_FALSE(ZUVProjectResource::addGraphicRepository(here.path() + "/missing"));
    EXPECT_EQ(ZUVProjectResource::unreachableRepositories().size(), 1u);
    auto p = ZUVProjectPlay::create();
    p->setResource(inner + "/clip.mov", ZUVProjectResourceMovie);
    // Both folders contain the path. Had the inner one been added first, the stored name would be
    // just clip.mov. The file itself does not exist, so shortening works on the path alone.
    EXPECT_EQ(p->storedResourceFile(), "News/clip.mov"); // the first repository wins
    p->setResource("/elsewhere/clip.mov", ZUVProjectResourceMovie);
    // A path outside the repositories is stored in full.
    EXPECT_EQ(p->storedResourceFile(), "/elsewhere/clip.mov");

    // Another machine: only its own folder, holding the file.
    ZUVProjectResource::resetRepositories();
    std::filesystem::create_directories(there.path() + "/News");
    // The temporary stream closes at the end of this statement, so the file is on disk before it
    // is looked up.
    std::ofstream(there.path() + "/News/clip.mov") << "x";
    ZUVProjectResource::addVideoRepository(there.path());
    // Takes the name in its stored form, as a project file would hold it, without shortening it
    // again.
    p->setStoredResource("News/clip.mov", ZUVProjectResourceMovie);
    EXPECT_EQ(p->resourceFile(), there.path() + "/News/clip.mov");
    p->setStoredResource("News/other.mov", ZUVProjectResourceMovie);
    // When no repository holds the file, the stored name is returned as it is, so a result is no
    // proof that the file exists.
    EXPECT_EQ(p->resourceFile(), "News/other.mov");
    // With this flag the text names a node, so it is not resolved even though a matching file
    // exists. resourceType gives the type without the flag.
    p->setStoredResource("News/clip.mov", ZUVProjectResourceMovie | ZUVProjectResourceNodeIdFlag);
    EXPECT_EQ(p->resourceFile(), "News/clip.mov");
    EXPECT_EQ(p->resourceType(), ZUVProjectResourceMovie);
    EXPECT_EQ(ZUVProjectPlay::trackPrefixForResourceType(11), "e");
    EXPECT_EQ(ZUVProjectPlay::trackPrefixForResourceType(13), std::nullopt);

    // Custom interfaces.
    std::filesystem::create_directories(here.path() + "/Lower.zuvInterface");
    std::filesystem::create_directories(here.path() + "/Show.jscomposition/customInterface.zuvInterface");
    // For a file inside a .composition folder, the interface is sought beside that folder under
    // the folder's base name. A .jscomposition carries its own inside.
    EXPECT_EQ(ZUVProjectResource::customInterfaceForFile(here.path() + "/Lower.composition/Composition.qtz"),
              here.path() + "/Lower.zuvInterface");
    EXPECT_EQ(ZUVProjectResource::customInterfaceForFile(here.path() + "/Show.jscomposition"),
              here.path() + "/Show.jscomposition/customInterface.zuvInterface");
    EXPECT_EQ(ZUVProjectResource::customInterfaceForFile(here.path() + "/None.qtz"), std::nullopt);
}

TEST_F(ProjectPlay, GapsAndNames) {
    auto gap = ZUVProjectPlay::gapOfDuration(*seconds(3));
    EXPECT_EQ(gap->name(), "Gap");
    EXPECT_EQ(gap->resourceType(), ZUVProjectResourceGap);
    EXPECT_FALSE(gap->resourceFile());
    EXPECT_EQ(gap->duration()->description(), "00:00:03:00");
    // The next action is stored as an index, so a name's position in this list is part of the
    // data; reordering would relabel existing plays.
    EXPECT_EQ(ZUVProjectPlay::nextActionNames().at(8), "Hold or Play Next");
    EXPECT_EQ(ZUVProjectPlay::emvarTypeNames().at(2), "Timed Recording");
    EXPECT_TRUE(ZUVProjectPlay::create()->startTime()->isToday());
}

TEST_F(ProjectPlay, WorkflowInputsReachTheirPorts) {
    auto stored = ZUVProjectWorkflow::create();
    stored->setAttribute(A::integerAttribute(5, 0x82), "wkp0");
    EXPECT_EQ(stored->attributeForKey("wkp0")->integerValue(), 5); // no client: only stored
    // The client is not part of the XML, so a workflow read back has none until one is set.
    auto back = ZUVProjectNode::nodeFromXML(*stored->encodeToXML());
    EXPECT_EQ(back->classType(), ZUVProjectNodeClassWorkflow);
    EXPECT_FALSE(std::static_pointer_cast<ZUVProjectWorkflow>(back)->client());

    auto client = std::make_shared<FakeClient>();
    // The arguments are port type and value type. The number in a wkp key is the index in this
    // full list, with ports that receive nothing counted too.
    client->workflow->ports = {std::make_shared<FakePort>(0, 1), std::make_shared<FakePort>(0, 3),
                               std::make_shared<FakePort>(1, 5), std::make_shared<FakePort>(0, 5)};
    {
        // The inner block ends the node's life while the test still holds the client, so the quit
        // counted afterwards comes from the node going away.
        auto running = ZUVProjectWorkflow::create();
        running->setClient(client);
        running->setAttribute(A::integerAttribute(7, 0x82), "wkp0");
        running->setAttribute(A::integerAttribute(8, 0x82), "wkp1"); // value type 3: nothing
        running->setAttribute(A::stringAttribute("x", 0x82), "wkp2"); // port type 1: nothing
        running->setAttribute(A::stringAttribute("y", 0x82), "wkp3");
        running->setAttribute(A::stringAttribute("z", 0), "other");
        // Just wkp0 and wkp3 get through: an integer for value type 1 and a string for value type
        // 5, both on ports of type 0.
        ASSERT_EQ(client->sent.size(), 2u);
        EXPECT_EQ(client->sent[0].first, client->workflow->ports[0].get());
        EXPECT_EQ(client->sent[0].second, zuv::Value(7));
        EXPECT_EQ(client->sent[1].second, zuv::Value("y"));
        EXPECT_EQ(client->quits, 0);
    }
    EXPECT_EQ(client->quits, 1); // the client quits with its node
}

} // namespace

// Stands outside the unnamed namespace, whose fixture and using directive are still visible in the
// rest of the file.
TEST_F(ProjectPlay, ColourIsTheResourceFilesFirstLabelTag) {
    zuv::test::TempFolder media;
    const std::string clip = media.file("clip.mov");
    ASSERT_TRUE(zuv::test::writeFile(clip, "x"));
    // Tags need a file system with user attributes; without one the test is skipped, not failed.
    if (!zuv::ZUVFileMetadata::setTagsForItem(clip, {"Interview", "Red"})) GTEST_SKIP() << "no user attributes";
    auto p = ZUVProjectPlay::create();
    p->setResource(clip, ZUVProjectResourceMovie);
    p->setColor();
    // "Interview" is not a label name and is passed over, so the colour comes from "Red", the
    // second tag.
    EXPECT_EQ(key(p, zuvNodeColorKey)->colorValue(), zuv::ZUVFileMetadata::labelColor(6));
    p->setResource(media.file("missing.mov"), ZUVProjectResourceMovie);
    // With the file missing, the earlier red must be replaced by clear, not kept.
    p->setColor();
    EXPECT_EQ(key(p, zuvNodeColorKey)->colorValue(), zuv::Color::clear());
}
