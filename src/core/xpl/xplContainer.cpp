/*
 * Implements four small containers: doubly linked lists, queues, fixed stacks and growable arrays
 * of 32-bit values. List and queue elements carry their own links, so these functions neither
 * allocate nor free them. A linked element names its list in m_list, and the inserting functions
 * first unlink it from there and then join it through one shared helper that keeps the ends and
 * the count right. Queues use the same element type but touch only m_next. Stacks work in the
 * caller's array, while item lists own theirs and must be initialised before use and freed
 * afterwards.
 */
#include "core/xpl/xplContainer.h"

// ============================================================================
// Linked lists
// ============================================================================

// Links an element that is in no list between two neighbours of the list (a
// null neighbour means the element becomes the list's first or last).
static void linkBetween(xplLinkList *list, xplLinkElem *elem, xplLinkElem *prev, xplLinkElem *next) {
    // prev and next must be direct neighbours, or the elements between them would drop out of the
    // chain. The list record serves as the anchor: its m_next is the first element and its m_prev
    // the last.
    elem->m_prev = prev;
    elem->m_next = next;
    elem->m_list = list;
    if (prev)
        prev->m_next = elem;
    else
        list->m_next = elem;
    if (next)
        next->m_prev = elem;
    else
        list->m_prev = elem;
    list->m_count++;
}

xplLinkList *xplLinkList_removeElem(xplLinkList *_list, xplLinkElem *_elem) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_elem);
    // An element of another list, or of none, is left alone, and the caller gets the list it
    // really belongs to, or null.
    if (_elem->m_list != _list) return _elem->m_list;
    if (_list->m_count == 0) return _list;

    xplLinkElem *prev = _elem->m_prev, *next = _elem->m_next;
    if (prev)
        prev->m_next = next;
    else
        _list->m_next = next;
    if (next)
        next->m_prev = prev;
    else
        _list->m_prev = prev;
    // A null m_list is what marks an element as free, and xplLinkElem_unlink relies on it.
    _elem->m_next = _elem->m_prev = nullptr;
    _elem->m_list = nullptr;
    _list->m_count--;
    return _list;
}

// Returns the list the element was taken from, or null when it was in none, so it can be called on
// an element that is already free.
xplLinkList *xplLinkElem_unlink(xplLinkElem *_elem) {
    XPL_ASSERT(_elem);
    if (!_elem->m_list) return nullptr;
    return xplLinkList_removeElem(_elem->m_list, _elem);
}

void xplLinkList_appendElem(xplLinkList *_list, xplLinkElem *_elem) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_elem);
    // Unlinking must come before m_prev of the list is read. If the element is already the last
    // one, it would otherwise be linked to itself.
    xplLinkElem_unlink(_elem);
    linkBetween(_list, _elem, _list->m_prev, nullptr);
}

void xplLinkList_prependElem(xplLinkList *_list, xplLinkElem *_elem) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_elem);
    // As with appending, the list's first element is read only after the unlink, since it may be
    // this very element.
    xplLinkElem_unlink(_elem);
    linkBetween(_list, _elem, nullptr, _list->m_next);
}

// The new element is taken out of any list it is still in: linking it twice
// would corrupt the other list.
void xplLinkList_insertElemAfter(xplLinkElem *_b_elem, xplLinkElem *_f_elem) {
    XPL_ASSERT(_b_elem);
    XPL_ASSERT(_f_elem);
    XPL_ASSERT(_f_elem->m_list);
    // With both the same, the unlink below would clear m_list of the anchor that the insertion
    // still needs.
    XPL_ASSERT(_f_elem != _b_elem);
    xplLinkElem_unlink(_b_elem);
    // The anchor's neighbour is read after the unlink because _b_elem may have been that
    // neighbour.
    linkBetween(_f_elem->m_list, _b_elem, _f_elem, _f_elem->m_next);
}

void xplLinkList_insertElemBefore(xplLinkElem *_f_elem, xplLinkElem *_b_elem) {
    XPL_ASSERT(_f_elem);
    XPL_ASSERT(_b_elem);
    XPL_ASSERT(_b_elem->m_list);
    XPL_ASSERT(_f_elem != _b_elem);
    xplLinkElem_unlink(_f_elem);
    linkBetween(_b_elem->m_list, _f_elem, _b_elem->m_prev, _b_elem);
}

// Expects a list already in ascending order. The walk stops at the first element that is not
// smaller, so a new element goes ahead of its equals: adding a 3 to 1, 3, 7 puts it right after
// the 1.
void xplLinkList_sortedInsert(xplLinkList *_list, xplLinkElem *_elem, xplCompareFunc _cmp_func) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_elem);
    XPL_ASSERT(_cmp_func);
    xplLinkElem_unlink(_elem);
    xplLinkElem *e = _list->m_next;
    while (e && _cmp_func(_elem, e) > 0)
        e = e->m_next;
    if (e)
        linkBetween(_list, _elem, e->m_prev, e);
    else
        linkBetween(_list, _elem, _list->m_prev, nullptr);
}

// Walks the list; stops at the first element for which compare is 0, or with
// null at the first for which it is positive when the list is sorted.
static xplLinkElem *findElem(xplLinkList *_list, xplCompareFunc _cmp_func, const void *_cmp_elem,
                             bool sorted) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_cmp_func);
    XPL_ASSERT(_cmp_elem);
    for (xplLinkElem *e = _list->m_next; e; e = e->m_next) {
        // The list element is the first argument and the key the second, so the key may be of
        // another type if the function treats its arguments accordingly. In a sorted list 1, 3, 7
        // a search for 5 ends at 7.
        int32_t r = _cmp_func(e, _cmp_elem);
        if (r == 0) return e;
        if (sorted && r > 0) return nullptr;
    }
    return nullptr;
}

xplLinkElem *xplLinkList_find(xplLinkList *_list, xplCompareFunc _cmp_func, const void *_cmp_elem) {
    return findElem(_list, _cmp_func, _cmp_elem, false);
}

xplLinkElem *xplLinkList_findInSortedList(xplLinkList *_list, xplCompareFunc _cmp_func,
                                          const void *_cmp_elem) {
    return findElem(_list, _cmp_func, _cmp_elem, true);
}

xplLinkElem *xplLinkList_getElem(xplLinkList *_list, int32_t _index) {
    XPL_ASSERT(_list);
    // The sign is tested first, since a negative index would turn into a large unsigned number in
    // the comparison.
    if (_index < 0 || uint32_t(_index) >= _list->m_count) return nullptr;
    xplLinkElem *e = _list->m_next;
    while (e && _index-- > 0)
        e = e->m_next;
    return e;
}

// Takes elements off the front until none is left; the elements themselves stay with their owner.
// The m_list test matters because xplLinkList_removeElem refuses an element of another list, and
// the loop would then make no progress.
void xplLinkList_unlinkElems(xplLinkList *_list) {
    XPL_ASSERT(_list);
    // Bounded by the count, so a damaged list cannot keep this going forever.
    while (_list->m_count > 0 && _list->m_next && _list->m_next->m_list == _list)
        xplLinkList_removeElem(_list, _list->m_next);
}

void xplLinkList_free(xplLinkList *_list) {
    XPL_ASSERT(_list);
    xplLinkList_unlinkElems(_list);
    // The unlinking may stop early on a damaged list, so the record is emptied here in any case.
    // Neither the record nor its elements are released.
    _list->m_next = _list->m_prev = nullptr;
    _list->m_count = 0;
}

// Bottom-up merge sort of the chain: each pass merges neighbouring runs of
// length k, taking from the first run on ties, so equal elements keep their
// order.
xplLinkElem *xplLinkList_sortElems(xplLinkElem *_elem, xplCompareFunc _cmp_func) {
    // Needs a chain that starts at _elem and ends with a null m_next. It returns the new first
    // element and knows nothing of the list record, which the caller must update.
    XPL_ASSERT(_elem);
    XPL_ASSERT(_cmp_func);
    xplLinkElem *head = _elem;
    // For 3, 1, 2 the pass with k = 1 merges 3 with 1 and leaves 2 alone, giving 1, 3, 2; the pass
    // with k = 2 merges 1, 3 with 2 and is done.
    for (size_t k = 1;; k *= 2) {
        xplLinkElem *p = head, *tail = nullptr;
        size_t merges = 0;
        head = nullptr;
        while (p) {
            merges++;
            xplLinkElem *q = p;
            size_t psize = 0, qsize = k;
            // q moves to the start of the second run. psize counts the elements really passed,
            // because the last run may be shorter than k.
            while (psize < k && q) {
                psize++;
                q = q->m_next;
            }
            // The second run ends after k elements or at the end of the chain, whichever comes
            // first.
            while (psize > 0 || (qsize > 0 && q)) {
                xplLinkElem *taken;
                // The first run gives way only when its element compares greater, which is what
                // keeps the sort stable.
                if (psize > 0 && !(qsize > 0 && q && _cmp_func(p, q) > 0)) {
                    taken = p;
                    p = p->m_next;
                    psize--;
                } else {
                    taken = q;
                    q = q->m_next;
                    qsize--;
                }
                taken->m_prev = tail;
                if (tail)
                    tail->m_next = taken;
                else
                    head = taken;
                tail = taken;
            }
            // Both runs are used up, so q now stands at the start of the next pair.
            p = q;
        }
        // The last element taken may still point at an element that now stands before it; without
        // this the chain could loop.
        tail->m_next = nullptr;
        // A pass with a single merge has joined the whole chain into one sorted run.
        if (merges <= 1) return head;
    }
}

void xplLinkList_sort(xplLinkList *_list, xplCompareFunc _cmp_func) {
    XPL_ASSERT(_list);
    XPL_ASSERT(_cmp_func);
    if (_list->m_count < 2) return;
    XPL_ASSERT(_list->m_next);
    // The sort relinks only the elements, so both ends of the list are set here; the last one has
    // to be found by walking the chain.
    xplLinkElem *last = _list->m_next = xplLinkList_sortElems(_list->m_next, _cmp_func);
    while (last->m_next)
        last = last->m_next;
    _list->m_prev = last;
}

// Does nothing: a place for a debugger to stop when a small list is damaged.
__attribute__((noinline)) void xplLinkList_checkFailed(xplLinkList *_list, int32_t _code,
                                                       xplLinkElem *_elem) {
    // The empty asm statement takes the arguments as inputs, so the compiler cannot drop the calls
    // as having no effect.
    asm volatile("" ::"r"(_list), "r"(_code), "r"(_elem));
}

// Returns 1 for a consistent list and 0 for a damaged or null one. Only lists with a count of 0 or
// 1 report through xplLinkList_checkFailed, with code 1 or 2.
int32_t xplLinkList_checkValid(xplLinkList *_list) {
    if (!_list) return 0;
    xplLinkElem *first = _list->m_next, *last = _list->m_prev;
    if (_list->m_count == 0) {
        if (!first && !last) return 1;
        xplLinkList_checkFailed(_list, 1, first);
        return 0;
    }
    if (_list->m_count == 1) {
        if (first && first->m_list == _list && !first->m_next && !first->m_prev && last == first) return 1;
        xplLinkList_checkFailed(_list, 2, first);
        return 0;
    }
    if (!first || !last || first->m_prev || last->m_next) return 0;
    // Every element names its predecessor, so a chain that loops back fails
    // this walk instead of running forever.
    xplLinkElem *e = first;
    for (;; e = e->m_next) {
        if (e->m_list != _list) return 0;
        if (!e->m_next) break;
        if (e->m_next->m_prev != e) return 0;
    }
    return e == last; // the chain must end at the list's last element
}

// Places an element of a list directly after (or before) the anchor, or at
// the end (or front) of its list without one; 0 when it already stands there.
static int32_t moveNextTo(xplLinkElem *elem, xplLinkElem *anchor, bool after) {
    xplLinkList *list = elem->m_list;
    // The shortcut needs an anchor. Without one the element is always taken out and linked again,
    // and the result is 1 even if it already stood at that end.
    if (anchor && (after ? anchor->m_next : anchor->m_prev) == elem) return 0;
    // The removal comes first so that the neighbours read below are current: if elem was the last
    // element, list->m_prev now names the one before it. Moving C after A in A, B, C gives A, C,
    // B.
    xplLinkList_removeElem(list, elem);
    if (after)
        linkBetween(list, elem, anchor ? anchor : list->m_prev, anchor ? anchor->m_next : nullptr);
    else
        linkBetween(list, elem, anchor ? anchor->m_prev : nullptr, anchor ? anchor : list->m_next);
    return 1;
}

// In front means nearer to the end of the list: _f_elem lands directly after _b_elem, or becomes
// the last element when _b_elem is null.
int32_t xplLinkElem_moveInFront(xplLinkElem *_f_elem, xplLinkElem *_b_elem) {
    XPL_ASSERT(_f_elem);
    XPL_ASSERT(_f_elem->m_list);
    if (_b_elem) {
        XPL_ASSERT(_f_elem != _b_elem);
        XPL_ASSERT(_f_elem->m_list == _b_elem->m_list);
    }
    return moveNextTo(_f_elem, _b_elem, true);
}

// The mirror case: _b_elem lands directly before _f_elem, or becomes the first element when
// _f_elem is null.
int32_t xplLinkElem_moveBehind(xplLinkElem *_b_elem, xplLinkElem *_f_elem) {
    XPL_ASSERT(_b_elem);
    XPL_ASSERT(_b_elem->m_list);
    if (_f_elem) {
        XPL_ASSERT(_f_elem != _b_elem);
        XPL_ASSERT(_f_elem->m_list == _b_elem->m_list);
    }
    return moveNextTo(_b_elem, _f_elem, false);
}

// ============================================================================
// Queues: newest first, each element's m_next names the next older one
// ============================================================================

xplLinkElem *xplQueue_enqueue(xplQueue *_queue, xplLinkElem *_elem) {
    XPL_ASSERT(_queue);
    XPL_ASSERT(_elem);
    // Only m_next is written, so the element must not be in a linked list or a queue at this time;
    // its old link would be lost and that chain broken.
    _elem->m_next = _queue->m_next;
    _queue->m_next = _elem;
    return _elem;
}

xplLinkElem *xplQueue_push(xplQueue *_queue, xplLinkElem *_elem) {
    return xplQueue_enqueue(_queue, _elem);
}

// Returns the oldest element, so together with xplQueue_push this is first in, first out. The
// oldest stands at the end of the chain, so each call walks the whole queue.
xplLinkElem *xplQueue_pop(xplQueue *_queue) {
    XPL_ASSERT(_queue);
    xplLinkElem *newer = nullptr, *e = _queue->m_next;
    if (!e) return nullptr;
    while (e->m_next) {
        newer = e;
        e = e->m_next;
    }
    // The next newer element becomes the end of the chain; with none, the queue is empty.
    if (newer)
        newer->m_next = nullptr;
    else
        _queue->m_next = nullptr;
    return e;
}

// Takes one given element out, wherever it stands. If it is not in the queue, nothing changes and
// the caller is not told.
void xplQueue_dequeue(xplQueue *_queue, xplLinkElem *_elem) {
    XPL_ASSERT(_queue);
    XPL_ASSERT(_elem);
    xplLinkElem *newer = nullptr;
    for (xplLinkElem *e = _queue->m_next; e; newer = e, e = e->m_next) {
        if (e != _elem) continue;
        if (newer)
            newer->m_next = e->m_next;
        else
            _queue->m_next = e->m_next;
        e->m_next = nullptr;
        return;
    }
}

// Index 0 is the newest element, the one pop would return last; an index past the oldest gives
// null.
xplLinkElem *xplQueue_getElem(xplQueue *_queue, int32_t _n) {
    XPL_ASSERT(_queue);
    if (_n < 0) return nullptr;
    xplLinkElem *e = _queue->m_next;
    while (e && _n-- > 0)
        e = e->m_next;
    return e;
}

// ============================================================================
// Stacks of 32-bit values in a caller-supplied array
// ============================================================================

void xplStack_init(xplStack *_stack, uint16_t _capacity, uint32_t *_items) {
    XPL_ASSERT(_stack);
    _stack->m_capacity = _capacity;
    _stack->m_items = _items;
    // m_top is the index of the top value, so -1 means empty and m_top + 1 is the number of values
    // held.
    _stack->m_top = -1;
}

void xplStack_free(xplStack *_stack) {
    // The array belongs to the caller and is only forgotten here. With m_items null, later pushes
    // and pops give XPL_PARAM_ERR.
    XPL_ASSERT(_stack);
    _stack->m_capacity = 0;
    _stack->m_items = nullptr;
    _stack->m_top = -1;
}

xplErr xplStack_push(xplStack *_stack, uint32_t _value) {
    XPL_ASSERT(_stack);
    if (!_stack->m_items || _stack->m_top < -1) return XPL_PARAM_ERR;
    // The top is a 16-bit signed index: slots above 32767 cannot be reached.
    int32_t usable = _stack->m_capacity < 0x8000 ? _stack->m_capacity : 0x8000;
    // With a capacity of 4 the fourth push still finds m_top at 2 and succeeds; the fifth finds 3
    // and is refused.
    if (_stack->m_top + 1 >= usable) return XPL_STACK_FULL_ERR;
    _stack->m_items[++_stack->m_top] = _value;
    return XPL_NOERR;
}

xplErr xplStack_pop(xplStack *_stack, uintptr_t *_value) {
    XPL_ASSERT(_stack);
    if (!_value || !_stack->m_items) return XPL_PARAM_ERR;
    if (_stack->m_top < 0) return XPL_STACK_EMPTY_ERR;
    // Catches a record whose top lies outside its array before the slot is read.
    if (_stack->m_top >= _stack->m_capacity) return XPL_PARAM_ERR;
    *_value = _stack->m_items[_stack->m_top--];
    return XPL_NOERR;
}

// ============================================================================
// Item lists: growable arrays of 32-bit values
// ============================================================================

static constexpr uint32_t kDefaultListSlots = 4;

// A list the functions may work on: it has its array and holds no more items
// than the array has slots.
static bool isUsable(const xplList *list) {
    return list && list->m_items && list->m_count <= list->m_capacity;
}

xplErr xplList_init(xplList *_list, uint32_t _capacity, uint32_t _increment, uint32_t _flags) {
    if (!_list) return XPL_PARAM_ERR;
    // A capacity or increment of 0 stands for the default of 4 slots.
    if (_capacity == 0) _capacity = kDefaultListSlots;
    if (_increment == 0) _increment = kDefaultListSlots;
    auto *items = static_cast<uint32_t *>(xpl_malloc(size_t(_capacity) * sizeof(uint32_t)));
    if (!items) return XPL_MEMALLOC_ERR;
    xpl_memzero(items, size_t(_capacity) * sizeof(uint32_t));
    // The fields are set only once the array exists, so a failed call leaves the record as it was.
    // An array the record already had is not released; such a list must go through xplList_free
    // first.
    _list->m_flags = _flags;
    _list->m_increment = _increment;
    _list->m_capacity = _capacity;
    _list->m_count = 0;
    _list->m_items = items;
    return XPL_NOERR;
}

// Empties the list but keeps its array and capacity, so it can be filled again without an
// allocation.
xplErr xplList_reset(xplList *_list) {
    if (!_list || !_list->m_items) return XPL_PARAM_ERR;
    xpl_memzero(_list->m_items, size_t(_list->m_capacity) * sizeof(uint32_t));
    _list->m_count = 0;
    return XPL_NOERR;
}

xplErr xplList_free(xplList *_list) {
    // The reset also does the checking: a null list or one already freed has no array and comes
    // back as XPL_PARAM_ERR, so nothing is released twice.
    xplErr err = xplList_reset(_list);
    if (err != XPL_NOERR) return err;
    xpl_free(_list->m_items);
    _list->m_items = nullptr;
    _list->m_capacity = 0;
    return XPL_NOERR;
}

// A list whose increment was set to 0 grows by the default number of slots.
xplErr xplList_setIncrement(xplList *_list, uint32_t _increment) {
    if (!_list || !_list->m_items) return XPL_PARAM_ERR;
    _list->m_increment = _increment;
    return XPL_NOERR;
}

static bool findIndex(const xplList *list, uint32_t value, uint32_t *index) {
    // Finds the first match; *index stays unwritten when there is none.
    for (uint32_t i = 0; i < list->m_count; ++i) {
        if (list->m_items[i] == value) {
            *index = i;
            return true;
        }
    }
    return false;
}

xplErr xplList_findItem(xplList *_list, uint32_t _value, uint32_t *_index) {
    if (!isUsable(_list) || !_index) return XPL_PARAM_ERR;
    return findIndex(_list, _value, _index) ? XPL_NOERR : XPL_NOT_FOUND_ERR;
}

// Replaces the array by one with increment more slots; the list is unchanged
// when the larger array cannot be had.
static xplErr growList(xplList *list) {
    uint32_t increment = list->m_increment ? list->m_increment : kDefaultListSlots;
    // Refuses growth that would wrap the 32-bit capacity to a small number.
    if (list->m_capacity > UINT32_MAX - increment) return XPL_MEMALLOC_ERR;
    uint32_t capacity = list->m_capacity + increment;
    auto *items = static_cast<uint32_t *>(xpl_malloc(size_t(capacity) * sizeof(uint32_t)));
    if (!items) return XPL_MEMALLOC_ERR;
    xpl_memzero(items, size_t(capacity) * sizeof(uint32_t));
    // The old array is released only after its items are copied; the slots behind them stay zero.
    xpl_memcpy(items, list->m_items, size_t(list->m_count) * sizeof(uint32_t));
    xpl_free(list->m_items);
    list->m_items = items;
    list->m_capacity = capacity;
    return XPL_NOERR;
}

xplErr xplList_addItem(xplList *_list, uint32_t _value, uint32_t *_index) {
    if (!isUsable(_list)) return XPL_PARAM_ERR;
    uint32_t found;
    // In a unique list, adding a value already present counts as success and reports the index of
    // the existing item.
    if ((_list->m_flags & XPL_LIST_UNIQUE) && findIndex(_list, _value, &found)) {
        if (_index) *_index = found;
        return XPL_NOERR;
    }
    // With capacity and increment 4, the fifth item makes the array 8 slots long. If that fails,
    // neither the list nor *_index is changed.
    if (_list->m_count == _list->m_capacity) {
        xplErr err = growList(_list);
        if (err != XPL_NOERR) return err;
    }
    if (_index) *_index = _list->m_count;
    _list->m_items[_list->m_count++] = _value;
    return XPL_NOERR;
}

// The items behind the index move down by one; the freed slot is cleared.
static void removeAt(xplList *list, uint32_t index) {
    // The callers have checked that index is below m_count; otherwise this subtraction would wrap.
    // With 5 items and index 1, three are behind it.
    uint32_t behind = list->m_count - index - 1;
    xpl_memcpy(list->m_items + index, list->m_items + index + 1, size_t(behind) * sizeof(uint32_t));
    list->m_items[--list->m_count] = 0;
}

// Removes only the first item with this value; later duplicates stay, and the indexes of all items
// behind it drop by one.
xplErr xplList_remItem(xplList *_list, uint32_t _value) {
    if (!isUsable(_list)) return XPL_PARAM_ERR;
    uint32_t index;
    if (!findIndex(_list, _value, &index)) return XPL_NOT_FOUND_ERR;
    removeAt(_list, index);
    return XPL_NOERR;
}

xplErr xplList_remItemAtIndex(xplList *_list, uint32_t _index) {
    if (!isUsable(_list)) return XPL_PARAM_ERR;
    if (_index >= _list->m_count) return XPL_NOT_FOUND_ERR;
    removeAt(_list, _index);
    return XPL_NOERR;
}

xplErr xplList_getItem(xplList *_list, uint32_t _index, uint32_t *_value) {
    if (!isUsable(_list) || !_value) return XPL_PARAM_ERR;
    if (_index >= _list->m_count) return XPL_NOT_FOUND_ERR;
    *_value = _list->m_items[_index];
    return XPL_NOERR;
}

xplErr xplList_setItem(xplList *_list, uint32_t _index, uint32_t _value) {
    if (!isUsable(_list)) return XPL_PARAM_ERR;
    // Only an existing item can be replaced. An index equal to m_count is refused, so a list gets
    // longer through xplList_addItem alone.
    if (_index >= _list->m_count) return XPL_NOT_FOUND_ERR;
    _list->m_items[_index] = _value;
    return XPL_NOERR;
}

xplErr xplList_getItemCount(xplList *_list, uint32_t *_count) {
    // Tests only for the array, not for count against capacity as isUsable does.
    if (!_list || !_list->m_items || !_count) return XPL_PARAM_ERR;
    *_count = _list->m_count;
    return XPL_NOERR;
}
