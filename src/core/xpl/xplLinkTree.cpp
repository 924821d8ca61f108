#include "core/xpl/xplLinkTree.h"

namespace {

bool hasFlag(const xplLinkTreeNode *node, uint32_t bits) { return (node->m_flags & bits) != 0; }
bool isLocked(const xplLinkTreeNode *node) { return hasFlag(node, XPL_LINKTREE_LOCKED); }

xplLinkTreeNode *nodeOf(xplLinkElem *elem) { return reinterpret_cast<xplLinkTreeNode *>(elem); }
xplLinkTreeNode *firstChild(xplLinkTreeNode *node) { return nodeOf(node->m_children.m_next); }
xplLinkTreeNode *nextSibling(xplLinkTreeNode *node) { return nodeOf(node->m_link.m_next); }

// True when node is ancestor or the same node as other.
bool isAtOrAbove(const xplLinkTreeNode *node, const xplLinkTreeNode *other) {
    for (const xplLinkTreeNode *p = other; p; p = p->m_parent)
        if (p == node) return true;
    return false;
}

// The children of a node that is reset or released leave its child list: no
// list names the node's memory any more. Their sibling links stay as they
// were, so that a traversal in progress still walks on from one to the next;
// they keep naming the node as parent unless its memory goes away.
void orphanChildren(xplLinkTreeNode *node, bool forgetParent) {
    for (xplLinkTreeNode *child = firstChild(node); child; child = nextSibling(child)) {
        child->m_link.m_list = nullptr;
        if (forgetParent) child->m_parent = nullptr;
    }
}

int32_t visit(xplLinkTree *tree, xplLinkTreeNode *node, xplLinkTreeNode **stopped, xplLinkTreeNodeFunc callback,
              void *user, bool visitAll) {
    if (hasFlag(node, XPL_LINKTREE_INACTIVE)) return 0;
    xplLinkTreeNode *child = firstChild(node);
    xplLinkTreeNodeFunc call = callback ? callback : node->m_callback;
    int32_t result = call ? call(tree, node, user) : 0;
    if (result && !visitAll) {
        if (stopped) *stopped = node;
        return result;
    }
    while (child) {
        xplLinkTreeNode *next = nextSibling(child);
        result = visit(tree, child, stopped, callback, user, visitAll);
        if (result && !visitAll) return result;
        child = next;
    }
    return 0;
}

// Children before their parent, so that no node is touched after its memory has gone.
void freeSubtree(xplLinkTree *tree, xplLinkTreeNode *node) {
    if (hasFlag(node, XPL_LINKTREE_INACTIVE)) return;
    for (xplLinkTreeNode *child = firstChild(node); child;) {
        xplLinkTreeNode *next = nextSibling(child);
        freeSubtree(tree, child);
        child = next;
    }
    __xplLinkTree_freeNodeCallback(tree, node, nullptr);
}

uint32_t countSubtree(xplLinkTreeNode *node) {
    uint32_t count = 1;
    for (xplLinkTreeNode *child = firstChild(node); child; child = nextSibling(child)) count += countSubtree(child);
    return count;
}

} // namespace

static_assert(offsetof(xplLinkTreeNode, m_link) == 0, "a node and its sibling link share one address");

xplErr xplLinkTree_init(xplLinkTree *_tree) {
    if (!_tree) return XPL_PARAM_ERR;
    *_tree = nullptr;
    return XPL_NOERR;
}

xplLinkTreeNode *xplLinkTree_newNode(uint32_t _size, xplLinkTreeNodeFunc _callback) {
    auto *node = static_cast<xplLinkTreeNode *>(xpl_malloc(_size > sizeof(xplLinkTreeNode) ? _size
                                                                                          : sizeof(xplLinkTreeNode)));
    if (!node) return nullptr;
    xplLinkTree_initNode(node, _callback);
    node->m_flags = XPL_LINKTREE_ALLOCATED;
    return node;
}

xplErr xplLinkTree_initNode(xplLinkTreeNode *_node, xplLinkTreeNodeFunc _callback) {
    if (!_node) return XPL_PARAM_ERR;
    xpl_memzero(_node, sizeof(xplLinkTreeNode));
    _node->m_callback = _callback;
    return XPL_NOERR;
}

xplErr xplLinkTree_setNodeFlag(xplLinkTreeNode *_node, uint32_t _bits) {
    if (!_node) return XPL_PARAM_ERR;
    _node->m_flags |= _bits;
    return XPL_NOERR;
}

xplErr xplLinkTree_getNodeFlag(xplLinkTreeNode *_node, uint32_t _bits, int32_t *_set) {
    if (!_node || !_set) return XPL_PARAM_ERR;
    *_set = hasFlag(_node, _bits) ? 1 : 0;
    return XPL_NOERR;
}

xplErr xplLinkTree_getNodeID(xplLinkTreeNode *_node, int32_t *_id) {
    if (!_node || !_id) return XPL_PARAM_ERR;
    *_id = _node->m_id;
    return XPL_NOERR;
}

xplErr xplLinkTree_setNodeID(xplLinkTreeNode *_node, int32_t _id) {
    if (!_node) return XPL_PARAM_ERR;
    _node->m_id = _id;
    return XPL_NOERR;
}

xplErr xplLinkTree_attachNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, xplLinkTreeNode *_node) {
    if (!_tree || !_node) return XPL_PARAM_ERR;
    if (isLocked(_node)) return XPL_LOCKED_ERR;
    // A node cannot go below itself.
    if (_parent && isAtOrAbove(_node, _parent)) return XPL_PARAM_ERR;
    // Every check comes before the node moves: a refused node stays where it was.
    if (_parent) {
        if (xplLinkTree_anyParentNodeLocked(_parent) != XPL_NOERR) return XPL_LOCKED_ERR;
        if (*_tree == _node) *_tree = nullptr; // the root moves below another tree's node
        xplLinkList_appendElem(&_parent->m_children, &_node->m_link);
    } else {
        if (*_tree && *_tree != _node) {
            if (xplErr err = xplLinkTree_detachNode(_tree, *_tree)) return err;
        }
        xplLinkElem_unlink(&_node->m_link);
        *_tree = _node;
    }
    _node->m_parent = _parent;
    return XPL_NOERR;
}

xplErr xplLinkTree_attachNewNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, uint32_t _size,
                                 xplLinkTreeNodeFunc _callback, xplLinkTreeNode **_node) {
    if (!_tree || !_node) return XPL_PARAM_ERR;
    xplLinkTreeNode *node = xplLinkTree_newNode(_size, _callback);
    *_node = node;
    if (!node) return XPL_MEMALLOC_ERR;
    return xplLinkTree_attachNode(_tree, _parent, node);
}

xplErr xplLinkTree_insertNode(xplLinkTree *_tree, xplLinkTreeNode *_parent, xplLinkTreeNode *_successor,
                              xplLinkTreeNode *_node) {
    if (!_successor) return xplLinkTree_attachNode(_tree, _parent, _node);
    if (!_tree || !_node || !_parent) return XPL_PARAM_ERR;
    if (isLocked(_node) || isLocked(_successor) || xplLinkTree_anyParentNodeLocked(_parent) != XPL_NOERR)
        return XPL_LOCKED_ERR;
    if (_successor == _node || _successor->m_link.m_list != &_parent->m_children || isAtOrAbove(_node, _parent))
        return XPL_PARAM_ERR;
    xplLinkElem_unlink(&_node->m_link);
    xplLinkList_insertElemBefore(&_node->m_link, &_successor->m_link);
    _node->m_parent = _parent;
    return XPL_NOERR;
}

xplErr xplLinkTree_detachNode(xplLinkTree *_tree, xplLinkTreeNode *_node) {
    if (!_tree || !_node) return XPL_PARAM_ERR;
    if (isLocked(_node)) return XPL_LOCKED_ERR;
    if (_node == *_tree) {
        xplLinkTree_freeNode(_node, 0);
        *_tree = nullptr;
        return XPL_NOERR;
    }
    // A node with no parent that is not the root is refused like a locked one.
    if (xplLinkTree_anyParentNodeLocked(_node->m_parent) != XPL_NOERR) return XPL_LOCKED_ERR;
    xplLinkList_removeElem(&_node->m_parent->m_children, &_node->m_link);
    return xplLinkTree_freeNode(_node, 0);
}

xplErr xplLinkTree_freeNode(xplLinkTreeNode *_node, int32_t _release) {
    if (!_node) return XPL_PARAM_ERR;
    if (isLocked(_node)) return XPL_LOCKED_ERR;
    xplLinkElem_unlink(&_node->m_link);
    if (_release == 1) {
        if (hasFlag(_node, XPL_LINKTREE_ALLOCATED)) {
            orphanChildren(_node, true);
            xpl_free(_node);
        }
        return XPL_NOERR;
    }
    orphanChildren(_node, false);
    // The reset keeps the callback and what is known of the node's memory,
    // so that the owner can still release a node made by xplLinkTree_newNode.
    xplLinkTreeNodeFunc callback = _node->m_callback;
    const uint32_t allocated = _node->m_flags & XPL_LINKTREE_ALLOCATED;
    xplLinkTree_initNode(_node, callback);
    _node->m_flags = allocated;
    return XPL_NOERR;
}

xplErr xplLinkTree_free(xplLinkTree *_tree) {
    if (!_tree) return XPL_PARAM_ERR;
    if (*_tree) freeSubtree(_tree, *_tree);
    *_tree = nullptr;
    return XPL_NOERR;
}

int32_t __xplLinkTree_freeNodeCallback(xplLinkTree *, xplLinkTreeNode *_node, void *) {
    return xplLinkTree_freeNode(_node, hasFlag(_node, XPL_LINKTREE_ALLOCATED) ? 1 : 0);
}

int32_t xplLinkTree_traverseNodes(xplLinkTree *_tree, xplLinkTreeNode *_start, xplLinkTreeNode **_stopped,
                                  xplLinkTreeNodeFunc _callback, void *_user, int32_t _visit_all) {
    if (!_tree) return XPL_PARAM_ERR;
    xplLinkTreeNode *start = _start ? _start : *_tree;
    if (!start) return 0;
    return visit(_tree, start, _stopped, _callback, _user, _visit_all != 0);
}

xplErr xplLinkTree_countNodes(xplLinkTree *_tree, xplLinkTreeNode *_start, uint32_t *_counter) {
    if (!_tree || !_counter) return XPL_PARAM_ERR;
    xplLinkTreeNode *start = _start ? _start : *_tree;
    if (start) *_counter += countSubtree(start);
    return XPL_NOERR;
}

xplErr xplLinkTree_isTreeNode(xplLinkTree *_tree, xplLinkTreeNode *_node) {
    if (!_tree || !_node) return XPL_PARAM_ERR;
    return *_tree && isAtOrAbove(*_tree, _node) ? XPL_NOERR : XPL_NOT_FOUND_ERR;
}

xplErr xplLinkTree_anyParentNodeLocked(xplLinkTreeNode *_node) {
    if (!_node) return XPL_PARAM_ERR;
    for (const xplLinkTreeNode *p = _node->m_parent; p; p = p->m_parent)
        if (isLocked(p)) return XPL_LOCKED_ERR;
    return XPL_NOERR;
}
