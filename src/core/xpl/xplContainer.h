// The portable layer's containers: the intrusive doubly linked list, a singly
// linked queue, a fixed-capacity stack of 32-bit values and a growable array
// of 32-bit values (the item list). None of them allocates the records it
// links: the caller owns every element, and freeing a list only unlinks.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

// Compare callback of the lists and of xplQSort: two element pointers (or an
// element and a key); negative, zero or positive.
typedef int32_t (*xplCompareFunc)(const void *_a, const void *_b);

#pragma pack(push, 1)

struct xplLinkList;

// Embedded in the record it links, usually as its first field.
typedef struct xplLinkElem {
    struct xplLinkElem *m_next; // null at the end
    struct xplLinkElem *m_prev; // null at the front
    struct xplLinkList *m_list; // null when in no list
} xplLinkElem;

// The first two words are laid out like an element's m_next and m_prev: the
// list's first and last element.
typedef struct xplLinkList {
    xplLinkElem *m_next; // first element, null when empty
    xplLinkElem *m_prev; // last element, null when empty
    uint32_t m_count;
} xplLinkList;

// The newest element; each queued element's m_next names the next older one.
typedef struct xplQueue {
    xplLinkElem *m_next;
} xplQueue;

typedef struct xplStack {
    uint16_t m_capacity;
    int16_t m_top;     // -1 when empty
    uint32_t *m_items; // the caller's array
} xplStack;

enum { XPL_LIST_UNIQUE = 2 };

typedef struct xplList {
    uint32_t m_flags;
    uint32_t m_capacity;
    uint32_t m_count;
    uint32_t m_increment;
    uint32_t *m_items; // allocated with xpl_malloc
} xplList;

#pragma pack(pop)

// ---- lists -----------------------------------------------------------------
ZUV_EXPORT void xplLinkList_appendElem(xplLinkList *_list, xplLinkElem *_elem);
ZUV_EXPORT void xplLinkList_prependElem(xplLinkList *_list, xplLinkElem *_elem);
ZUV_EXPORT xplLinkList *xplLinkList_removeElem(xplLinkList *_list, xplLinkElem *_elem);
ZUV_EXPORT xplLinkList *xplLinkElem_unlink(xplLinkElem *_elem);
// The new element (_b_elem) goes directly behind the anchor (_f_elem).
ZUV_EXPORT void xplLinkList_insertElemAfter(xplLinkElem *_b_elem, xplLinkElem *_f_elem);
// The new element (_f_elem) goes directly in front of the anchor (_b_elem).
ZUV_EXPORT void xplLinkList_insertElemBefore(xplLinkElem *_f_elem, xplLinkElem *_b_elem);
ZUV_EXPORT void xplLinkList_sortedInsert(xplLinkList *_list, xplLinkElem *_elem, xplCompareFunc _cmp_func);
ZUV_EXPORT xplLinkElem *xplLinkList_find(xplLinkList *_list, xplCompareFunc _cmp_func, const void *_cmp_elem);
ZUV_EXPORT xplLinkElem *xplLinkList_findInSortedList(xplLinkList *_list, xplCompareFunc _cmp_func,
                                                     const void *_cmp_elem);
ZUV_EXPORT xplLinkElem *xplLinkList_getElem(xplLinkList *_list, int32_t _index);
ZUV_EXPORT void xplLinkList_unlinkElems(xplLinkList *_list);
ZUV_EXPORT void xplLinkList_free(xplLinkList *_list);
ZUV_EXPORT void xplLinkList_sort(xplLinkList *_list, xplCompareFunc _cmp_func);
ZUV_EXPORT xplLinkElem *xplLinkList_sortElems(xplLinkElem *_elem, xplCompareFunc _cmp_func);
ZUV_EXPORT int32_t xplLinkList_checkValid(xplLinkList *_list);
ZUV_EXPORT void xplLinkList_checkFailed(xplLinkList *_list, int32_t _code, xplLinkElem *_elem);
// Moves _f_elem directly behind the anchor _b_elem, or to the end without one.
ZUV_EXPORT int32_t xplLinkElem_moveInFront(xplLinkElem *_f_elem, xplLinkElem *_b_elem);
// Moves _b_elem directly in front of the anchor _f_elem, or to the front without one.
ZUV_EXPORT int32_t xplLinkElem_moveBehind(xplLinkElem *_b_elem, xplLinkElem *_f_elem);

// ---- queues ----------------------------------------------------------------
ZUV_EXPORT xplLinkElem *xplQueue_enqueue(xplQueue *_queue, xplLinkElem *_elem);
ZUV_EXPORT xplLinkElem *xplQueue_push(xplQueue *_queue, xplLinkElem *_elem);
ZUV_EXPORT xplLinkElem *xplQueue_pop(xplQueue *_queue);
ZUV_EXPORT void xplQueue_dequeue(xplQueue *_queue, xplLinkElem *_elem);
ZUV_EXPORT xplLinkElem *xplQueue_getElem(xplQueue *_queue, int32_t _n);

// ---- stacks ----------------------------------------------------------------
ZUV_EXPORT void xplStack_init(xplStack *_stack, uint16_t _capacity, uint32_t *_items);
ZUV_EXPORT void xplStack_free(xplStack *_stack);
ZUV_EXPORT xplErr xplStack_push(xplStack *_stack, uint32_t _value);
ZUV_EXPORT xplErr xplStack_pop(xplStack *_stack, uintptr_t *_value);

// ---- item lists ------------------------------------------------------------
ZUV_EXPORT xplErr xplList_init(xplList *_list, uint32_t _capacity, uint32_t _increment, uint32_t _flags);
ZUV_EXPORT xplErr xplList_reset(xplList *_list);
ZUV_EXPORT xplErr xplList_free(xplList *_list);
ZUV_EXPORT xplErr xplList_setIncrement(xplList *_list, uint32_t _increment);
ZUV_EXPORT xplErr xplList_findItem(xplList *_list, uint32_t _value, uint32_t *_index);
ZUV_EXPORT xplErr xplList_addItem(xplList *_list, uint32_t _value, uint32_t *_index);
ZUV_EXPORT xplErr xplList_remItem(xplList *_list, uint32_t _value);
ZUV_EXPORT xplErr xplList_remItemAtIndex(xplList *_list, uint32_t _index);
ZUV_EXPORT xplErr xplList_getItem(xplList *_list, uint32_t _index, uint32_t *_value);
ZUV_EXPORT xplErr xplList_setItem(xplList *_list, uint32_t _index, uint32_t _value);
ZUV_EXPORT xplErr xplList_getItemCount(xplList *_list, uint32_t *_count);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplLinkElem) == 24 && offsetof(xplLinkElem, m_list) == 16);
static_assert(sizeof(xplLinkList) == 20 && offsetof(xplLinkList, m_count) == 16);
static_assert(offsetof(xplLinkList, m_next) == offsetof(xplLinkElem, m_next) &&
              offsetof(xplLinkList, m_prev) == offsetof(xplLinkElem, m_prev));
static_assert(sizeof(xplQueue) == 8);
static_assert(sizeof(xplStack) == 12 && offsetof(xplStack, m_items) == 4);
static_assert(sizeof(xplList) == 24 && offsetof(xplList, m_items) == 16);
#endif
