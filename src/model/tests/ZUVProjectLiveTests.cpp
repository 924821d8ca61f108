/*
 * Tests the live part of a project: folders that hold the items, and a schedule whose entries
 * point to those items by uid. Playing status and queue position are not stored but worked out
 * from the schedule order together with attributes of the item and its entry. Folders carry
 * presets for track and next action, each with a switch that decides whether it is applied to
 * matching items. Calls on the root must keep folders, schedule and event locks in step when
 * tracks or items go away. The project is involved where a client wants to be told of a changed
 * next action.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;

// A project client stand-in that answers the hold-time update.
struct ClientProject : ZUVProject {
    // One pair for each node passed in, so the size shows how many items were reported and not how
    // many calls were made.
    std::vector<std::pair<uint32_t, std::string>> updates;
    bool respondsToRequestUpdateNextAction() const override { return true; }
    void requestUpdateNextAction(uint32_t action, const std::vector<ZUVProjectNode::Ptr> &nodes) override {
        for (const auto &n : nodes) updates.emplace_back(action, n->uid());
    }
};

class Live : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        root = ZUVProjectRTContainer::realTimeContainerWithContents();
        // The root comes with one folder ready in its contents container. The cast is unchecked
        // and relies on that first child being a live container.
        folder = std::static_pointer_cast<ZUVProjectRTContainer>(root->contentsContainer()->firstChildNode());
    }
    // Event registrations are shared by the whole process and would otherwise reach the next test.
    void TearDown() override { ZUVProjectEvent::deregisterAll(); }

    // A live item: a play without times, on its kind's track, with a next action.
    static ZUVProjectPlay::Ptr item(const std::string &name, ZUVProjectResourceType type, const char *track) {
        auto play = clip(name, 10, type);
        // The clip helper gives a start time, and it has to go: a start time on a scheduled item
        // is what makes the root report it as playing.
        play->removeAttributeForKey(zuvNodeStartKey);
        play->setAttribute(A::stringAttribute(track, 0), zuvNodeTrackKey);
        // The attribute must already exist with some value, since the folder presets and the
        // checks below work on it.
        play->setAttribute(A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0), zuvNodeNextActionKey);
        return play;
    }
    // Adds an entry to the end of the schedule while the play itself stays in its folder. The
    // entry has a track of its own, so moving an item to another track has to change both places.
    ZUVProjectRTNode::Ptr queue(const ZUVProjectNode::Ptr &play, const char *track) {
        auto entry = ZUVProjectRTNode::realTimeNodeReferencing(*play, track);
        root->scheduleContainer()->insertChildNode(entry);
        return entry;
    }
    static std::string track(const ZUVProjectNode::Ptr &n) { return n->attributeForKey(zuvNodeTrackKey)->stringValue().value_or(""); }

    ZUVProjectRTContainer::Ptr root, folder;
};

TEST_F(Live, ContainersAndFoldersAreMadeAsDescribed) {
    EXPECT_EQ(root->type(), ZUVProjectNodeTypeContainer);
    EXPECT_EQ(root->classType(), ZUVProjectNodeClassRTContainer);
    // The two children are the contents container and the schedule container.
    EXPECT_EQ(root->childNodeCount(), 2u);
    EXPECT_EQ(root->scheduleContainer()->childNodeCount(), 0u);
    EXPECT_FALSE(root->startTime());
    EXPECT_FALSE(root->duration());
    EXPECT_FALSE(root->uid().empty());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), "New Folder");
    EXPECT_EQ(folder->attributeForKey(zuvNodeDefaultVideoTrackKey)->stringValue(), "v0");
    EXPECT_EQ(folder->attributeForKey(zuvNodeDefaultGraphicTrackKey)->stringValue(), "g0");
    // A preset is read-only while its switch is off, and new folders start with the switches off.
    for (const char *key : {zuvNodeDefaultVideoTrackKey, zuvNodeDefaultGraphicTrackKey, zuvNodeDefaultVideoNextActionKey,
                            zuvNodeDefaultGraphicNextActionKey})
        EXPECT_EQ(folder->attributeForKey(key)->flags(), ZUVProjectAttributeFlagReadOnly) << key;
    EXPECT_FALSE(folder->attributeForKey(zuvNodeEnableDefaultVideoTrackKey)->boolValue());
    EXPECT_EQ(folder->attributeForKey(zuvNodeDefaultVideoNextActionKey)->type(), ZUVProjectAttributeTypeIndex);

    // The project holds it as its live part and finds its items.
    auto project = ZUVProject::create();
    project->setRealTimeContainer(root);
    auto play = item("A", ZUVProjectResourceMovie, "v0");
    folder->insertChildNode(play);
    // The item lies two levels below the live root, so finding it by uid shows that the project
    // searches the live part as well.
    EXPECT_EQ(project->findNodeWithId(play->uid()), play);
    EXPECT_EQ(project->realTimePlaylistContainer(), folder);
}

TEST_F(Live, StatusAndQueuePositionFollowTheScheduleOrder) {
    auto a = item("A", ZUVProjectResourceMovie, "v0"), b = item("B", ZUVProjectResourceMovie, "v0");
    auto g = item("G", ZUVProjectResourceComposition, "g0"), idle = item("Idle", ZUVProjectResourceMovie, "v0");
    for (auto &p : {a, b, g, idle}) folder->insertChildNode(p);
    EXPECT_EQ(root->statusForNode(*idle), ZUVLiveNodeStatusNotScheduled);
    // Zero means not scheduled; positions in the queue count from 1.
    EXPECT_EQ(root->queueStatusForNode(*idle), 0u);

    auto entryA = queue(a, "v0");
    queue(g, "g0");
    // B is third in the schedule but second on its track. Positions are counted for each track
    // separately, so G is first on "g0" even though A stands before it.
    queue(b, "v0");
    EXPECT_EQ(root->scheduledNodeForNode(*a), entryA);
    EXPECT_EQ(root->queueStatusForNode(*a), 1u);
    EXPECT_EQ(root->statusForNode(*a), ZUVLiveNodeStatusNext);
    EXPECT_EQ(root->queueStatusForNode(*b), 2u);
    EXPECT_EQ(root->statusForNode(*b), ZUVLiveNodeStatusQueued);
    EXPECT_EQ(root->queueStatusForNode(*g), 1u);
    EXPECT_EQ(root->statusForNode(*g), ZUVLiveNodeStatusNext);

    // On air: playing, on a stop frame, paused.
    a->setAttribute(A::timecodeAttribute(at("10:00:00:00"), 0), zuvNodeStartKey);
    EXPECT_EQ(root->statusForNode(*a), ZUVLiveNodeStatusPlaying);
    entryA->setOnStopframe(true);
    EXPECT_EQ(root->statusForNode(*a), ZUVLiveNodeStatusStopFrame);
    // The stop frame mark on the entry is still set here, so this shows the order of precedence:
    // paused wins over stop frame, and stop frame wins over playing.
    a->setAttribute(A::boolAttribute(true, 0), zuvNodePausedKey);
    EXPECT_EQ(root->statusForNode(*a), ZUVLiveNodeStatusPaused);

    // A copied entry keeps its reference and track but is not on a stop frame.
    auto copied = std::static_pointer_cast<ZUVProjectRTNode>(entryA->copy());
    EXPECT_EQ(copied->referenceNode(), a->uid());
    EXPECT_EQ(copied->trackIdentifier(), "v0");
    // The original entry still has its mark set, so the copy must have been given a fresh one.
    EXPECT_FALSE(copied->onStopframe());
}

TEST_F(Live, PresetSwitchesApplyToMatchingItems) {
    auto video = item("V", ZUVProjectResourceMovie, "v0"), graphic = item("G", ZUVProjectResourceComposition, "g0");
    folder->insertChildNode(video);
    folder->insertChildNode(graphic);
    auto preset = folder->attributeForKey(zuvNodeDefaultVideoTrackKey), enable = folder->attributeForKey(zuvNodeEnableDefaultVideoTrackKey);
    // The call succeeds although the preset is read-only at this point: the flag does not stop
    // this request.
    ASSERT_TRUE(folder->requestSetAttributeWithObject(preset, std::string("v1"))); // while off: stored, not applied
    EXPECT_EQ(track(video), "v0");
    ASSERT_TRUE(folder->requestSetAttributeWithBOOL(enable, true));
    EXPECT_EQ(preset->flags() & ZUVProjectAttributeFlagReadOnly, 0u);
    EXPECT_EQ(track(video), "v1"); // switching on applies the preset
    // The graphic is left alone because the video preset only reaches items that pass the video
    // filter.
    EXPECT_EQ(track(graphic), "g0");
    ASSERT_TRUE(folder->requestSetAttributeWithObject(preset, std::string("v2")));
    EXPECT_EQ(track(video), "v2");
    EXPECT_EQ(track(graphic), "g0");

    ASSERT_TRUE(folder->requestSetAttributeWithBOOL(enable, false));
    EXPECT_NE(preset->flags() & ZUVProjectAttributeFlagReadOnly, 0u);
    // Switching off does not undo anything: the item keeps the track that the preset gave it.
    EXPECT_EQ(track(video), "v2");
    ASSERT_TRUE(folder->requestSetAttributeWithObject(preset, std::string("v3")));
    EXPECT_EQ(track(video), "v2");

    ZUVProjectAttribute::Ptr found;
    std::string key;
    ZUVProjectNodeFilter filter = nullptr;
    // Given a preset, the folder names the three things needed to apply it: the switch that guards
    // it, the key of the attribute to set on the items, and the filter that picks them.
    EXPECT_TRUE(folder->getDefaultAttribute(&found, &key, &filter, *folder->attributeForKey(zuvNodeDefaultGraphicNextActionKey)));
    EXPECT_EQ(found, folder->attributeForKey(zuvNodeEnableDefaultGraphicNextActionKey));
    EXPECT_EQ(key, zuvNodeNextActionKey);
    EXPECT_EQ(filter, &_filterGraphicNodes);
    EXPECT_FALSE(folder->getDefaultAttribute(&found, &key, &filter, *folder->attributeForKey(zuvNodeNameKey)));
    // For an attribute that is not a preset, the result from the earlier call must be cleared to
    // null and not left standing.
    EXPECT_FALSE(found);
}

TEST_F(Live, NewItemsTakeTheSwitchedOnNextActionAndTheClientUpdatesHoldTimes) {
    auto client = std::make_shared<ClientProject>();
    ClientProject &project = *client;
    project.setRealTimeContainer(root);
    folder->requestSetAttributeWithBOOL(folder->attributeForKey(zuvNodeEnableDefaultGraphicNextActionKey), true);
    // The folder is still empty here, so setting the preset changes no item and the client hears
    // nothing yet.
    folder->requestSetAttributeWithInteger(folder->attributeForKey(zuvNodeDefaultGraphicNextActionKey), ZUVProjectNextActionCueNext);
    auto graphic = item("G", ZUVProjectResourceComposition, "g0"), video = item("V", ZUVProjectResourceMovie, "v0");
    folder->insertChildNode(graphic);
    // Both forms of insertion are used, with and without a sibling argument, and both must go
    // through the preset check.
    folder->insertChildNode(video, nullptr);
    EXPECT_EQ(graphic->attributeForKey(zuvNodeNextActionKey)->indexValue(), ZUVProjectNextActionCueNext);
    EXPECT_EQ(video->attributeForKey(zuvNodeNextActionKey)->indexValue(), ZUVProjectNextActionNone);
    // Only the graphic is reported. The switch for the video next action is off, so the video
    // keeps its own action and causes no update.
    ASSERT_EQ(project.updates.size(), 1u);
    EXPECT_EQ(project.updates[0], std::make_pair(uint32_t(ZUVProjectNextActionCueNext), graphic->uid()));
    // The live container is taken away from the client before another project gets it. The last
    // check of this test relies on this: the client's count stays at 1 while the preset changes
    // again.
    project.setRealTimeContainer(nullptr);

    // A plain project does not answer: the preset still applies.
    auto plain = ZUVProject::create();
    plain->setRealTimeContainer(root);
    folder->requestSetAttributeWithInteger(folder->attributeForKey(zuvNodeDefaultGraphicNextActionKey), ZUVProjectNextActionPlayNext);
    EXPECT_EQ(graphic->attributeForKey(zuvNodeNextActionKey)->indexValue(), ZUVProjectNextActionPlayNext);
    EXPECT_EQ(project.updates.size(), 1u);
}

TEST_F(Live, RemovedTracksFallBackToTrackZero) {
    // The switch is turned on before the preset is changed, so items inserted later into this
    // folder are moved to "g2".
    folder->requestSetAttributeWithBOOL(folder->attributeForKey(zuvNodeEnableDefaultGraphicTrackKey), true);
    auto preset = folder->attributeForKey(zuvNodeDefaultGraphicTrackKey);
    folder->requestSetAttributeWithObject(preset, std::string("g2"));
    auto onG2 = item("G", ZUVProjectResourceComposition, "g2"), onG1 = item("H", ZUVProjectResourceComposition, "g1");
    folder->insertChildNode(onG2);
    folder->insertChildNode(onG1);
    // Inserting the item above made the folder's preset overwrite its track with "g2". It is set
    // back so that the test has an item on a track that is not removed.
    onG1->attributeForKey(zuvNodeTrackKey)->setStringValue("g1");
    auto sub = ZUVProjectRTContainer::realTimeFolder();
    auto inner = item("I", ZUVProjectResourceComposition, "g2");
    // A new folder has its own presets, switched off, so this item simply keeps the "g2" it was
    // made with. It shows that the removal also reaches nested folders.
    sub->insertChildNode(inner);
    folder->insertChildNode(sub);
    auto entry = queue(onG2, "g2"), other = queue(onG1, "g1");

    // One call has to clear the track out of folder presets, items at each depth and schedule
    // entries. A place left out would still name a track that no longer exists.
    root->removeTracks({"g2"});
    EXPECT_EQ(preset->stringValue(), "g0");
    EXPECT_NE(preset->flags() & ZUVProjectAttributeFlagReadOnly, 0u);
    // The preset falls back to "g0" and is also switched off, so later items are not moved to "g0"
    // without anyone asking for it.
    EXPECT_FALSE(folder->attributeForKey(zuvNodeEnableDefaultGraphicTrackKey)->boolValue());
    EXPECT_EQ(track(onG2), "g0");
    EXPECT_EQ(track(onG1), "g1");
    EXPECT_EQ(track(inner), "g0");
    EXPECT_EQ(entry->trackIdentifier(), "g0");
    EXPECT_EQ(other->trackIdentifier(), "g1");
}

TEST_F(Live, DeletingAFolderRemovesTheEntriesBelowIt) {
    auto sub = ZUVProjectRTContainer::realTimeFolder(), deeper = ZUVProjectRTContainer::realTimeFolder();
    auto a = item("A", ZUVProjectResourceMovie, "v0"), b = item("B", ZUVProjectResourceMovie, "v0");
    auto kept = item("K", ZUVProjectResourceMovie, "v0");
    // B lies two folders below the one that is deleted, A only one.
    deeper->insertChildNode(b);
    sub->insertChildNode(a);
    sub->insertChildNode(deeper);
    folder->insertChildNode(sub);
    folder->insertChildNode(kept);
    queue(a, "v0");
    queue(b, "v0");
    auto keptEntry = queue(kept, "v0");
    // The second argument is true for a deletion. The entries of A and B go, although the call
    // names only the folder above them.
    root->cleanUpScheduleForNode(sub, true);
    ASSERT_EQ(root->scheduleContainer()->childNodeCount(), 1u);
    EXPECT_EQ(root->scheduleContainer()->firstChildNode(), keptEntry);
    // K was third on track "v0". With the two entries before it gone, it moves up to first.
    EXPECT_EQ(root->queueStatusForNode(*kept), 1u);
}

TEST_F(Live, ItemsStartedByEventAreLockedWhileReferenced) {
    auto a = item("A", ZUVProjectResourceComposition, "g0"), b = item("B", ZUVProjectResourceComposition, "g0");
    // A's end event names B by uid. B is then started by A, which is why B and not A becomes
    // locked.
    a->setAttribute(A::stringAttribute(b->uid(), 0), zuvNodeEndEventKey);
    a->setAttribute(A::stringAttribute("", 0), zuvNodeStartEventKey);
    folder->insertChildNode(a);
    folder->insertChildNode(b);
    root->cleanUpScheduleForNode(a, false); // after a change: the locks follow the references
    EXPECT_TRUE(b->isLocked());
    EXPECT_FALSE(a->isLocked());
    a->attributeForKey(zuvNodeEndEventKey)->setStringValue("");
    // The locks are worked out again from the references that are left. Here this is done
    // directly, without the schedule clean-up that did it above.
    root->updateEventNodes();
    EXPECT_FALSE(b->isLocked());
}

TEST_F(Live, ChangesInsideMarkTheLiveRootDirty) {
    auto a = item("A", ZUVProjectResourceMovie, "v0");
    folder->insertChildNode(a);
    // Inserting an item this way does not count as a change, so the root is still unmarked before
    // the item itself reports one.
    EXPECT_FALSE(root->dirty());
    a->setDirty();
    EXPECT_TRUE(root->dirty());
    // The mark goes up to the live root and is not left on the folder in between, so the root is
    // the place to ask.
    EXPECT_FALSE(folder->dirty());
}

} // namespace
