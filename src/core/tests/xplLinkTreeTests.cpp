#include "core/cs/ZUVCSString.h"
#include "core/xpl/xplLinkTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fields of the packed node read by value (a reference to an unaligned field is not allowed).
xplLinkTreeNode *parentOf(const xplLinkTreeNode &node) { return node.m_parent; }
xplLinkList *listOf(const xplLinkTreeNode &node) { return node.m_link.m_list; }
uint32_t childCount(const xplLinkTreeNode &node) { return node.m_children.m_count; }

// A record that carries a tree node as its header.
struct Item {
    xplLinkTreeNode node;
    int value;
};

// Nodes on the stack of a test, named by their ids.
class LinkTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xplLinkTree_init(&tree);
        for (int i = 0; i < kCount; ++i) {
            xplLinkTree_initNode(&nodes[i], nullptr);
            xplLinkTree_setNodeID(&nodes[i], i);
        }
    }

    // root 0 with children 1 and 2; 3 below 1.
    void buildSmallTree() {
        ASSERT_EQ(xplLinkTree_attachNode(&tree, nullptr, &nodes[0]), XPL_NOERR);
        ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[0], &nodes[1]), XPL_NOERR);
        ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[0], &nodes[2]), XPL_NOERR);
        ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[1], &nodes[3]), XPL_NOERR);
    }

    // The ids in traversal order.
    std::vector<int> order(xplLinkTreeNode *start = nullptr) {
        std::vector<int> ids;
        xplLinkTree_traverseNodes(&tree, start, nullptr, collect, &ids, 1);
        return ids;
    }

    static int32_t collect(xplLinkTree *, xplLinkTreeNode *node, void *user) {
        static_cast<std::vector<int> *>(user)->push_back(node->m_id);
        return 0;
    }

    static constexpr int kCount = 6;
    xplLinkTree tree = nullptr;
    xplLinkTreeNode nodes[kCount];
};

} // namespace

TEST_F(LinkTreeTest, AttachInsertAndOrder) {
    buildSmallTree();
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 3, 2}));
    ASSERT_EQ(xplLinkTree_insertNode(&tree, &nodes[0], &nodes[2], &nodes[4]), XPL_NOERR);
    ASSERT_EQ(xplLinkTree_insertNode(&tree, &nodes[0], &nodes[1], &nodes[5]), XPL_NOERR);
    EXPECT_EQ(order(), (std::vector<int>{0, 5, 1, 3, 4, 2}));
    EXPECT_EQ(parentOf(nodes[4]), &nodes[0]);
    // Moving a node takes it out of its former place.
    ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[2], &nodes[1]), XPL_NOERR);
    EXPECT_EQ(order(), (std::vector<int>{0, 5, 4, 2, 1, 3}));
    EXPECT_EQ(childCount(nodes[0]), 3u);
    // The successor must be a child of the parent, and a node cannot go below itself.
    EXPECT_EQ(xplLinkTree_insertNode(&tree, &nodes[5], &nodes[3], &nodes[4]), XPL_PARAM_ERR);
    EXPECT_EQ(xplLinkTree_attachNode(&tree, &nodes[3], &nodes[2]), XPL_PARAM_ERR);
    EXPECT_EQ(order(), (std::vector<int>{0, 5, 4, 2, 1, 3}));
}

TEST_F(LinkTreeTest, SecondRootResetsTheFirst) {
    buildSmallTree();
    ASSERT_EQ(xplLinkTree_attachNode(&tree, nullptr, &nodes[4]), XPL_NOERR);
    EXPECT_EQ(tree, &nodes[4]);
    EXPECT_EQ(childCount(nodes[0]), 0u);
    EXPECT_EQ(int32_t(nodes[0].m_id), 0); // reset: the id is cleared with the rest
    EXPECT_EQ(listOf(nodes[1]), nullptr);
    EXPECT_EQ(order(), (std::vector<int>{4}));
    // A former child can be attached again without trouble.
    ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[4], &nodes[2]), XPL_NOERR);
    ASSERT_EQ(xplLinkTree_attachNode(&tree, &nodes[4], &nodes[1]), XPL_NOERR);
    EXPECT_EQ(order(), (std::vector<int>{4, 2, 1, 3})); // 3 stays below 1
    EXPECT_EQ(childCount(nodes[4]), 2u);
}

TEST_F(LinkTreeTest, LocksGuardTheAncestry) {
    buildSmallTree();
    xplLinkTree_setNodeFlag(&nodes[0], XPL_LINKTREE_LOCKED);
    // Below 3 the grandparent 0 is locked.
    EXPECT_EQ(xplLinkTree_attachNode(&tree, &nodes[3], &nodes[4]), XPL_LOCKED_ERR);
    EXPECT_EQ(zuvCSLinkTree_attachNode(&tree, &nodes[3], &nodes[4]), ZUVPLUGIN_LOCK_ERR);
    EXPECT_EQ(parentOf(nodes[4]), nullptr);
    // A locked parent whose own ancestors are free does not block.
    EXPECT_EQ(xplLinkTree_attachNode(&tree, &nodes[0], &nodes[4]), XPL_NOERR);
    EXPECT_EQ(xplLinkTree_detachNode(&tree, &nodes[3]), XPL_LOCKED_ERR);
    EXPECT_EQ(xplLinkTree_detachNode(&tree, &nodes[1]), XPL_NOERR);
    xplLinkTree_setNodeFlag(&nodes[2], XPL_LINKTREE_LOCKED);
    EXPECT_EQ(xplLinkTree_freeNode(&nodes[2], 0), XPL_LOCKED_ERR);
    EXPECT_EQ(zuvCSLinkTree_detachNode(&tree, &nodes[2]), ZUVPLUGIN_LOCK_ERR);
    // A node attached nowhere that is not the root cannot be detached.
    EXPECT_EQ(xplLinkTree_detachNode(&tree, &nodes[5]), XPL_LOCKED_ERR);
    EXPECT_EQ(zuvCSLinkTree_attachNode(nullptr, nullptr, &nodes[5]), ZUVPLUGIN_PARAM_ERR);
    int32_t set = 0;
    xplLinkTree_getNodeFlag(&nodes[2], XPL_LINKTREE_LOCKED | XPL_LINKTREE_INACTIVE, &set);
    EXPECT_EQ(set, 1);
}

TEST_F(LinkTreeTest, TraversalStopsAndReportsTheNode) {
    buildSmallTree();
    auto stopAtThree = [](xplLinkTree *, xplLinkTreeNode *node, void *user) -> int32_t {
        ++*static_cast<int *>(user);
        return node->m_id == 3 ? 3 : 0;
    };
    int visited = 0;
    xplLinkTreeNode *stopped = nullptr;
    EXPECT_EQ(xplLinkTree_traverseNodes(&tree, nullptr, &stopped, stopAtThree, &visited, 0), 3);
    EXPECT_EQ(stopped, &nodes[3]);
    EXPECT_EQ(visited, 3);
    visited = 0;
    EXPECT_EQ(xplLinkTree_traverseNodes(&tree, nullptr, nullptr, stopAtThree, &visited, 1), 0);
    EXPECT_EQ(visited, 4);

    // The node's own callback serves when the traversal brings none.
    nodes[2].m_callback = stopAtThree;
    nodes[3].m_callback = stopAtThree;
    visited = 0;
    EXPECT_EQ(xplLinkTree_traverseNodes(&tree, nullptr, &stopped, nullptr, &visited, 0), 3);
    EXPECT_EQ(visited, 1);

    // Inactive subtrees are skipped but counted.
    xplLinkTree_setNodeFlag(&nodes[1], XPL_LINKTREE_INACTIVE);
    EXPECT_EQ(order(), (std::vector<int>{0, 2}));
    uint32_t count = 0;
    ASSERT_EQ(xplLinkTree_countNodes(&tree, nullptr, &count), XPL_NOERR);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(xplLinkTree_countNodes(&tree, &nodes[1], &count), XPL_NOERR);
    EXPECT_EQ(count, 6u);
    xplLinkTree empty = nullptr;
    EXPECT_EQ(xplLinkTree_countNodes(&empty, nullptr, &count), XPL_NOERR);
    EXPECT_EQ(count, 6u);
}

TEST_F(LinkTreeTest, MembershipOfTrees) {
    buildSmallTree();
    xplLinkTree other = nullptr;
    ASSERT_EQ(xplLinkTree_attachNode(&other, nullptr, &nodes[4]), XPL_NOERR);
    ASSERT_EQ(xplLinkTree_attachNode(&other, &nodes[4], &nodes[5]), XPL_NOERR);
    EXPECT_EQ(xplLinkTree_isTreeNode(&tree, &nodes[3]), XPL_NOERR);
    EXPECT_EQ(xplLinkTree_isTreeNode(&tree, &nodes[0]), XPL_NOERR);
    EXPECT_EQ(xplLinkTree_isTreeNode(&tree, &nodes[5]), 6);
    EXPECT_EQ(xplLinkTree_anyParentNodeLocked(nullptr), XPL_PARAM_ERR);
}

TEST_F(LinkTreeTest, FreeingATreeReleasesAllocatedNodes) {
    // Allocated nodes with a locked leaf that lives on the stack; sanitizer
    // builds report any allocated node left behind.
    xplLinkTreeNode *root = nullptr, *child = nullptr, *grandchild = nullptr;
    ASSERT_EQ(zuvCSLinkTree_attachNewNode(&tree, nullptr, sizeof(Item), nullptr, &root), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSLinkTree_attachNewNode(&tree, root, 0, nullptr, &child), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSLinkTree_attachNewNode(&tree, child, sizeof(Item), nullptr, &grandchild), ZUVPLUGIN_NOERR);
    reinterpret_cast<Item *>(grandchild)->value = 7; // the owner's fields follow the header
    int32_t allocated = 0;
    xplLinkTree_getNodeFlag(child, XPL_LINKTREE_ALLOCATED, &allocated);
    EXPECT_EQ(allocated, 1);
    ASSERT_EQ(xplLinkTree_attachNode(&tree, child, &nodes[0]), XPL_NOERR);
    xplLinkTree_setNodeFlag(&nodes[0], XPL_LINKTREE_LOCKED);

    ASSERT_EQ(xplLinkTree_free(&tree), XPL_NOERR);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(listOf(nodes[0]), nullptr); // no list names freed memory
    EXPECT_EQ(parentOf(nodes[0]), nullptr);
}

TEST_F(LinkTreeTest, DetachedAllocatedNodeCanStillBeReleased) {
    xplLinkTreeNode *node = nullptr;
    ASSERT_EQ(zuvCSLinkTree_newNode(0, nullptr, &node), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSLinkTree_attachNode(&tree, nullptr, &nodes[0]), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSLinkTree_insertNode(&tree, &nodes[0], nullptr, node), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSLinkTree_detachNode(&tree, node), ZUVPLUGIN_NOERR);
    EXPECT_EQ(childCount(nodes[0]), 0u);
    EXPECT_EQ(zuvCSLinkTree_freeNode(node, 1), ZUVPLUGIN_NOERR); // the sanitizer build checks the memory went
#ifdef NDEBUG
    EXPECT_EQ(zuvCSLinkTree_newNode(0, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
#else
    EXPECT_DEATH(zuvCSLinkTree_newNode(0, nullptr, nullptr), "outNode");
#endif
}
