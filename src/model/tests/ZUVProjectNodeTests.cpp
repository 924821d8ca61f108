/*
 * Exercises the tree that project nodes form: linking, moving, replacing and removing children,
 * looking nodes up, their attributes, copies and dirty marks. Small parents are built from a
 * string of one-letter names, changed, and read back as a string, so an expected order such as
 * "cabd" shows the whole result at once. Reading back also compares the forward and backward
 * chains and the parent of each child. A recorder collects the node events, since the tests care
 * as much about removals that must stay silent as about those that are reported.
 */
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectTrack.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using Node = ZUVProjectNode;

// Records the events of the node categories.
struct Recorder : ZUVProjectEventObserver {
    // Holds owning pointers, so a node that was taken out can still be compared afterwards.
    std::vector<std::pair<ZUVProjectEventType, Node::Ptr>> events;
    void zuvProjectEventOccured(const ZUVProjectEvent &e) override { events.emplace_back(e.type(), e.node()); }
};

class ProjectNode : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        // The recorder already exists here because it is created by its member initialiser.
        // Building a tree with parentWith() leaves its list empty, which the tests rely on when
        // they check for exactly one event.
        ZUVProjectEvent::registerForEvents(recorder, ZUVProjectEventCategoryNodes);
    }
    void TearDown() override { ZUVProjectEvent::deregisterAll(); }

    // A parent with children named a, b, c ...
    Node::Ptr parentWith(const std::string &names) {
        auto parent = ZUVProjectContainer::create();
        for (char n : names) {
            auto play = ZUVProjectPlay::create();
            play->setName(std::string(1, n));
            parent->insertChildNode(play);
        }
        return parent;
    }
    // Returns the names in forward order, with "?" for a child without one. The walk back from the
    // last child has to give the same string, so a link mended on one side alone is noticed.
    static std::string order(const Node::Ptr &parent) {
        std::string names;
        for (Node::Ptr c = parent->firstChildNode(); c; c = c->nextNode()) {
            names += c->name().value_or("?");
            EXPECT_EQ(c->parent(), parent.get());
        }
        std::string backwards;
        for (Node::Ptr c = parent->lastChildNode(); c; c = c->previousNode()) backwards.insert(0, c->name().value_or("?"));
        EXPECT_EQ(names, backwards); // both chains agree
        return names;
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ProjectNode, IdsAreUpperCaseUUIDs) {
    const std::string id = Node::generateUUID();
    ASSERT_EQ(id.size(), 36u);
    // The usual grouping of 8-4-4-4-12 digits puts the hyphens at these positions in the 36
    // characters.
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
    for (char c : id) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << id;
    EXPECT_NE(Node::generateUUID(), id);
    auto node = parentWith("ab");
    const std::string childId = node->firstChildNode()->uid();
    const std::string suffix = "-copy";
    // With true the suffix reaches the children as well. The call with false below leaves the id
    // of the child alone.
    node->makeUniqueIDWithSuffix(&suffix, true);
    EXPECT_EQ(node->firstChildNode()->uid(), childId + "-copy");
    node->makeUniqueIDWithSuffix(nullptr, false);
    EXPECT_EQ(node->firstChildNode()->uid(), childId + "-copy");
}

TEST_F(ProjectNode, LockedNodesRefuseChildrenButCanLoseThem) {
    auto parent = parentWith("ab");
    parent->setFlags(ZUVProjectNodeFlagLocked);
    auto extra = ZUVProjectPlay::create();
    // Both forms of insertion answer a refusal with null and leave the offered node without a
    // parent.
    EXPECT_EQ(parent->insertChildNode(extra), nullptr);
    EXPECT_EQ(parent->insertChildNode(extra, parent->firstChildNode()), nullptr);
    EXPECT_EQ(order(parent), "ab");
    EXPECT_EQ(extra->parent(), nullptr);
    // The lock guards against additions, not removals, and a removal is still reported.
    parent->removeChild(parent->firstChildNode());
    EXPECT_EQ(order(parent), "b");
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].first, ZUVProjectEventNodeDeleted);
}

TEST_F(ProjectNode, InsertBeforeMovesWithinTheParentWithOneDeletedEvent) {
    auto parent = parentWith("abcd");
    auto c = parent->childNode(2);
    // Moving a node takes it out of its old place and links it in front of the sibling. The
    // removal is reported as one deletion, the insertion adds no event of its own here.
    EXPECT_EQ(parent->insertChildNode(c, parent->firstChildNode()), c);
    EXPECT_EQ(order(parent), "cabd");
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].first, ZUVProjectEventNodeDeleted);
    EXPECT_EQ(recorder->events[0].second, c);
    parent->insertChildNode(c, nullptr);
    EXPECT_EQ(order(parent), "abdc");
    parent->insertChildNode(c, c); // before itself: stays
    EXPECT_EQ(order(parent), "abdc");
    // From another parent.
    auto other = parentWith("xy");
    // "x" comes from the other parent and goes in front of "b", the child at index 1.
    parent->insertChildNode(other->firstChildNode(), parent->childNode(1));
    EXPECT_EQ(order(parent), "axbdc");
    EXPECT_EQ(order(other), "y");
    // A sibling of another parent is refused.
    EXPECT_EQ(parent->insertChildNode(c, other->firstChildNode()), nullptr);
    EXPECT_EQ(order(parent), "axbdc");
}

TEST_F(ProjectNode, LinksRefuseNodesWithParentsAndCycles) {
    auto parent = parentWith("ab");
    auto child = parent->firstChildNode();
    auto other = parentWith("");
    // The form without a sibling takes nodes that have no parent, unlike the form with one, which
    // moves a node over from its present parent.
    EXPECT_EQ(other->insertChildNode(child), nullptr); // still has a parent
    // Hanging a parent below its own child would close a ring that walks up or down the tree could
    // not leave, so both forms refuse it, as well as a node below itself.
    EXPECT_EQ(child->insertChildNode(parent), nullptr); // its own ancestor
    EXPECT_EQ(parent->insertChildNode(parent, nullptr), nullptr);
    EXPECT_EQ(child->insertChildNode(parent, nullptr), nullptr);
    EXPECT_EQ(order(parent), "ab");
    // Removing a node that is no child changes nothing.
    other->removeChild(child);
    EXPECT_EQ(order(parent), "ab");
    EXPECT_TRUE(recorder->events.empty());
    // Replacing.
    auto fresh = ZUVProjectPlay::create();
    fresh->setName("z");
    // The replacement has to be free: "b" still has a parent, so nothing is replaced.
    EXPECT_EQ(parent->replaceChildNode(child, parent->lastChildNode()), nullptr);
    EXPECT_EQ(parent->replaceChildNode(child, fresh), fresh);
    EXPECT_EQ(order(parent), "zb");
    // The replaced node leaves with its links cleared, and without the deletion event that a
    // removal sends.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->nextNode(), nullptr);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ProjectNode, SilentRemovalsAndReleaseSendNoEvents) {
    auto parent = parentWith("abc");
    auto b = parent->childNode(1);
    // This flag on the node itself keeps its own removal from being reported.
    b->setFlags(ZUVProjectNodeFlagSilentRemoval);
    b->remove();
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(order(parent), "ac");
    // Keeps the first child alive beyond its parent, to show that its links are cleared and do not
    // point to released nodes.
    auto kept = parent->firstChildNode();
    parent.reset(); // released: children leave silently
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->nextNode(), nullptr);
    // A long row of siblings is released without deep recursion.
    auto wide = parentWith("");
    // If releasing one sibling released the next from within, this row would nest 200000 calls and
    // could exhaust the stack. The release below passes simply by returning.
    for (int i = 0; i < 200000; ++i) wide->insertChildNode(Node::create(ZUVProjectNodeTypePlay));
    EXPECT_EQ(wide->childNodeCount(), 200000u);
    wide.reset();
}

TEST_F(ProjectNode, LookupsAndDescriptions) {
    auto day = ZUVProjectDay::create();
    auto container = parentWith("ab");
    day->insertChildNode(container);
    auto b = container->childNode(1);
    EXPECT_EQ(container->childNode(2), nullptr);
    EXPECT_EQ(container->indexOfChildNode(*b), 1u);
    // The search upwards begins with the node itself, and so does isDescendentOf() below.
    EXPECT_EQ(b->enclosingNodeOfType(ZUVProjectNodeTypePlay), b);
    EXPECT_EQ(b->enclosingNodeOfType(ZUVProjectNodeTypeDay), day);
    EXPECT_EQ(b->enclosingNodeOfType(ZUVProjectNodeTypeTrack), nullptr);
    EXPECT_TRUE(b->isDescendentOf(b.get()));
    EXPECT_TRUE(b->isDescendentOf(day.get()));
    EXPECT_FALSE(day->isDescendentOf(b.get()));
    EXPECT_EQ(container->childNodesOfType(ZUVProjectNodeTypePlay).size(), 2u);
    EXPECT_EQ(day->childNodeWithId(container->uid()), container);
    // Looks at direct children alone, and "b" is a grandchild of the day. findNodeWithId()
    // searches the whole tree below.
    EXPECT_EQ(day->childNodeWithId(b->uid()), nullptr);
    // Two nodes with one id: the first in pre-order wins.
    auto twin = b->copy();
    // The copy has the id of "b" but hangs below "a", which is visited first: day, container, a,
    // twin, b.
    container->firstChildNode()->insertChildNode(twin);
    EXPECT_EQ(day->findNodeWithId(b->uid()), twin);
    EXPECT_EQ(day->findNodeWithId("nothing"), nullptr);

    // Without a name the description falls back to the type, and to "?" for a node created without
    // one.
    EXPECT_EQ(ZUVProjectPlay::create()->description(), "Play");
    EXPECT_EQ(Node::create()->description(), "?");
    EXPECT_EQ(b->description(), "b");
    EXPECT_NE(b->debugDescription().find("zuvName = b;"), std::string::npos);
    EXPECT_NE(Node::create()->debugDescription().find("<no attributes>"), std::string::npos);
}

TEST_F(ProjectNode, AttributesAndKeys) {
    auto node = ZUVProjectPlay::create();
    EXPECT_EQ(node->name(), std::nullopt);
    node->setName("clip");
    auto name = node->attributeForKey(zuvNodeNameKey);
    ASSERT_TRUE(name);
    node->setName("renamed");
    // Setting a name again changes the value inside the existing attribute, so a pointer fetched
    // earlier remains valid and shows the new name.
    EXPECT_EQ(node->attributeForKey(zuvNodeNameKey), name); // the same attribute
    EXPECT_EQ(node->keyForAttribute(name.get()), "zuvName");
    // The key is found by identity: another attribute with an equal value belongs to no key and
    // gives an empty string.
    EXPECT_EQ(node->keyForAttribute(ZUVProjectAttribute::stringAttribute("renamed", 0).get()), "");
    node->removeAttributeForKey(zuvNodeNameKey);
    EXPECT_EQ(node->attributeForKey(zuvNodeNameKey), nullptr);
    node->setStandardAttributesWithStart(ZUVProjectTimecode::timecodeWithHours(10), ZUVProjectTimecode::timecodeWithHours(1));
    EXPECT_EQ(node->timecodeForKey(zuvNodeStartKey)->description(), "10:00:00:00");
    // The name was removed above and is not among the two.
    EXPECT_EQ(node->attributes().size(), 2u);
    EXPECT_TRUE(Node::contentTrack("g1"));
    EXPECT_FALSE(Node::contentTrack("x0"));
    EXPECT_TRUE(Node::trackWithAudio("a0"));
    EXPECT_FALSE(Node::trackWithAudio("g0"));
    // These defaults belong to the class and not to a node. Two seconds at 25 fps are the 50
    // frames read back below.
    Node::setDefaultNextActionForMovies(6, ZUVProjectTimecode::timecodeWithSeconds(2), nullptr);
    EXPECT_EQ(Node::defaultMovieNextAction(), 6u);
    EXPECT_EQ(Node::defaultHoldAndCueTime()->framesSinceMidnight(), 50u);
}

TEST_F(ProjectNode, CopiesKeepIdsAndLocksAndOwnTheirAttributes) {
    auto track = ZUVProjectVideoTrack::create("v0");
    auto parent = parentWith("ab");
    parent->insertChildNode(track);
    parent->setName("list");
    // The lock is set after the children are in, as a locked parent would refuse them.
    parent->setFlags(ZUVProjectNodeFlagLocked | ZUVProjectNodeFlagChained);
    auto copy = parent->copy();
    EXPECT_EQ(copy->uid(), parent->uid());
    EXPECT_EQ(copy->flags(), parent->flags());
    EXPECT_EQ(copy->classType(), ZUVProjectNodeClassContainer);
    // The copy is locked too and yet has its children, so copying must not be stopped by the
    // refusal that insertChildNode() gives. The track has no name and appears as "?".
    EXPECT_EQ(order(copy), "ab?");
    EXPECT_EQ(std::static_pointer_cast<ZUVProjectTrack>(copy->lastChildNode())->identifier(), "v0");
    // Renaming the copy leaves the original alone, which shows that the attributes are not shared.
    copy->setName("other");
    EXPECT_EQ(parent->name(), "list");
    EXPECT_EQ(copy->parent(), nullptr);
}

TEST_F(ProjectNode, DirtyMarksTheDayOrTheOutermostLiveContainer) {
    auto day = ZUVProjectDay::create();
    auto list = parentWith("a");
    day->insertChildNode(list);
    // The mark is set on a clip but lands on the day two levels up.
    list->firstChildNode()->setDirty();
    EXPECT_TRUE(day->dirty());

    auto root = ZUVProjectRTContainer::create(), folder = ZUVProjectRTContainer::create();
    root->insertChildNode(folder);
    auto item = ZUVProjectPlay::create();
    folder->insertChildNode(item);
    // There is no day above this item, so the mark goes past the folder to the outermost
    // container.
    item->setDirty();
    EXPECT_TRUE(root->dirty());
    EXPECT_FALSE(folder->dirty());
    // A plain playlist outside a day marks nothing.
    auto loose = parentWith("a");
    // With neither a day nor a live container above it, the call has nothing to mark and simply
    // has to return.
    loose->firstChildNode()->setDirty();
}

} // namespace
