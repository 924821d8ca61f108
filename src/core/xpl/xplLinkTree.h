// The link tree: an ordered tree of intrusive nodes built from the linked
// list. Every node carries a list element for its place among its siblings
// and a list of its own children. Nodes can be locked against structural
// change, marked inactive so that traversals skip their subtree, and carry an
// identifier for their owner. A tree is a pointer to its root node (null when
// empty); every function takes the address of that pointer.
#pragma once

#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_LINKTREE_INACTIVE = 1,  // traversals skip the node and everything below it
    XPL_LINKTREE_LOCKED = 2,    // no structural change at or below a locked node
    XPL_LINKTREE_ALLOCATED = 4, // made by xplLinkTree_newNode
};

struct xplLinkTreeNode;
typedef struct xplLinkTreeNode *xplLinkTree;

// Called for a node by a traversal; in a traversal that stops early a
// non-zero result stops it.
typedef int32_t (*xplLinkTreeNodeFunc)(xplLinkTree *_tree, struct xplLinkTreeNode *_node, void *_user);

#pragma pack(push, 1)
// The header at the start of the owner's record.
typedef struct xplLinkTreeNode {
    xplLinkElem m_link;                // place among the siblings
    xplLinkList m_children;            // the children in order
    struct xplLinkTreeNode *m_parent;  // null for the root and for nodes attached nowhere
    xplLinkTreeNodeFunc m_callback;    // may be null
    uint32_t m_flags;
    int32_t m_id;                      // free for the owner
} xplLinkTreeNode;
#pragma pack(pop)

ZUV_EXPORT xplErr xplLinkTree_init(xplLinkTree *_tree);
// A node of at least the header's size (the owner's fields follow it); null when memory is short.
ZUV_EXPORT xplLinkTreeNode *xplLinkTree_newNode(uint32_t _size, xplLinkTreeNodeFunc _callback);
ZUV_EXPORT xplErr xplLinkTree_initNode(xplLinkTreeNode *_node, xplLinkTreeNodeFunc _callback);
ZUV_EXPORT xplErr xplLinkTree_setNodeFlag(xplLinkTreeNode *_node, uint32_t _bits);
ZUV_EXPORT xplErr xplLinkTree_getNodeFlag(xplLinkTreeNode *_node, uint32_t _bits, int32_t *_set);
ZUV_EXPORT xplErr xplLinkTree_getNodeID(xplLinkTreeNode *_node, int32_t *_id);
ZUV_EXPORT xplErr xplLinkTree_setNodeID(xplLinkTreeNode *_node, int32_t _id);

// With a parent the node becomes its last child; without one it becomes the
// root (the former root is detached).
ZUV_EXPORT xplErr xplLinkTree_attachNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, xplLinkTreeNode *_node);
ZUV_EXPORT xplErr xplLinkTree_attachNewNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, uint32_t _size,
                                            xplLinkTreeNodeFunc _callback, xplLinkTreeNode **_node);
// The node goes directly before the successor, a child of the parent.
ZUV_EXPORT xplErr xplLinkTree_insertNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, xplLinkTreeNode *_successor,
                                         xplLinkTreeNode *_node);
ZUV_EXPORT xplErr xplLinkTree_detachNode(xplLinkTree *_tree, xplLinkTreeNode *_node);
// _release 1: gives the memory of a node made by xplLinkTree_newNode back;
// any other value resets the node (keeping its callback).
ZUV_EXPORT xplErr xplLinkTree_freeNode(xplLinkTreeNode *_node, int32_t _release);
ZUV_EXPORT xplErr xplLinkTree_free(xplLinkTree *_tree);
ZUV_EXPORT int32_t __xplLinkTree_freeNodeCallback(xplLinkTree *_tree, xplLinkTreeNode *_node, void *_user);

// Depth first, a node before its children, from the start node (the root when
// null). Without a callback each node's own callback is called.
ZUV_EXPORT int32_t xplLinkTree_traverseNodes(xplLinkTree *_tree, xplLinkTreeNode *_start, xplLinkTreeNode **_stopped,
                                             xplLinkTreeNodeFunc _callback, void *_user, int32_t _visit_all);
ZUV_EXPORT xplErr xplLinkTree_countNodes(xplLinkTree *_tree, xplLinkTreeNode *_start, uint32_t *_counter);
// 0 when the node is the root or below it; XPL_NOT_FOUND_ERR otherwise.
ZUV_EXPORT xplErr xplLinkTree_isTreeNode(xplLinkTree *_tree, xplLinkTreeNode *_node);
// XPL_LOCKED_ERR when the node's parent or any node above it is locked.
ZUV_EXPORT xplErr xplLinkTree_anyParentNodeLocked(xplLinkTreeNode *_node);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(xplLinkTreeNode, m_children) == 24 && offsetof(xplLinkTreeNode, m_parent) == 44);
static_assert(offsetof(xplLinkTreeNode, m_flags) == 60 && sizeof(xplLinkTreeNode) == 68);
#endif
