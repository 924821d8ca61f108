/*
 * Checks the linked list, the queue over the same link elements, the fixed stack and the growable
 * list through return values and raw fields. The linked containers hold pointers into Items that a
 * test's local vector owns, so that vector must not be resized while its elements are linked.
 * keys() is both reader and check: it follows the forward links and compares the backward links,
 * the last element and the count on the way. Most steps continue from the state the previous step
 * left, so their order within a test matters.
 */
#include "core/xpl/xplContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A record linked through its first field, as the system's records are.
struct Item {
    // Must stay the first field: item() and the compare functions treat the address of the link as
    // the address of the Item.
    xplLinkElem m_elem{};
    int m_key = 0;
    // Position at creation. It tells Items with equal keys apart and, where set from the index,
    // leads back to the vector slot.
    int m_seq = 0;
};

Item *item(xplLinkElem *e) {
    return reinterpret_cast<Item *>(e);
}

// The sign of the difference gives the order. The keys used here are small, so the subtraction
// cannot overflow.
int32_t byKey(const void *a, const void *b) {
    return static_cast<const Item *>(a)->m_key - static_cast<const Item *>(b)->m_key;
}

// Returns a difference, not a truth value: 0 means equal. The sign matters too, because the sorted
// search stops at the first positive result. The second argument points to a plain int, not to an
// Item.
int32_t keyEquals(const void *elem, const void *key) {
    return static_cast<const Item *>(elem)->m_key - *static_cast<const int *>(key);
}

// Linked elements store the address of their list in m_list, so the returned list must be in its
// final place before anything is appended.
xplLinkList emptyList() {
    return xplLinkList{nullptr, nullptr, 0};
}

// The keys from first to last, checking the backward links on the way.
std::vector<int> keys(const xplLinkList &list) {
    std::vector<int> out;
    xplLinkElem *prev = nullptr;
    // The walk ends only at a null m_next, so a chain with a loop would never finish. Afterwards
    // prev is the last element, or null for an empty list, which is what m_prev of the list must
    // hold.
    for (xplLinkElem *e = list.m_next; e; prev = e, e = e->m_next) {
        EXPECT_EQ(e->m_prev, prev);
        out.push_back(item(e)->m_key);
    }
    EXPECT_EQ(list.m_prev, prev);
    EXPECT_EQ(list.m_count, out.size());
    return out;
}

void appendAll(xplLinkList &list, std::vector<Item> &items) {
    for (auto &it : items)
        xplLinkList_appendElem(&list, &it.m_elem);
}

std::vector<Item> makeItems(std::initializer_list<int> ks) {
    std::vector<Item> items;
    int seq = 0;
    // The empty braces clear the link, so a new Item belongs to no list when it is first appended.
    for (int k : ks)
        items.push_back(Item{{}, k, seq++});
    return items;
}

} // namespace

TEST(xplLinkList, AppendingAnElementOfAnotherListMovesIt) {
    auto items = makeItems({1, 2, 3});
    xplLinkList a = emptyList(), b = emptyList();
    appendAll(a, items);
    // Element 2 sits in the middle of a, so its neighbours 1 and 3 have to be joined and the count
    // lowered before b takes it.
    xplLinkList_appendElem(&b, &items[1].m_elem);
    EXPECT_EQ(keys(a), (std::vector<int>{1, 3}));
    EXPECT_EQ(keys(b), (std::vector<int>{2}));
    EXPECT_EQ(items[1].m_elem.m_list, &b);
    // Element 3 is the last of a, so this move also has to set the last pointer of a back to
    // element 1.
    xplLinkList_prependElem(&b, &items[2].m_elem);
    EXPECT_EQ(keys(a), (std::vector<int>{1}));
    EXPECT_EQ(keys(b), (std::vector<int>{3, 2}));
    EXPECT_EQ(xplLinkList_checkValid(&a), 1);
    EXPECT_EQ(xplLinkList_checkValid(&b), 1);
}

TEST(xplLinkList, RemovingAnElementOfAnotherListChangesNeither) {
    auto items = makeItems({1, 2, 3});
    xplLinkList a = emptyList(), b = emptyList();
    xplLinkList_appendElem(&a, &items[0].m_elem);
    xplLinkList_appendElem(&b, &items[1].m_elem);
    xplLinkList_appendElem(&b, &items[2].m_elem);
    // The result is the list the element really belongs to. The caller can see from &b that
    // nothing was removed from a.
    EXPECT_EQ(xplLinkList_removeElem(&a, &items[1].m_elem), &b);
    EXPECT_EQ(keys(a), (std::vector<int>{1}));
    EXPECT_EQ(keys(b), (std::vector<int>{2, 3}));

    // On success the result is the same list that was passed in, and the element's own links are
    // cleared, so it can be linked again.
    EXPECT_EQ(xplLinkList_removeElem(&b, &items[1].m_elem), &b);
    EXPECT_EQ(keys(b), (std::vector<int>{3}));
    EXPECT_EQ(items[1].m_elem.m_list, nullptr);
    EXPECT_EQ(items[1].m_elem.m_next, nullptr);
    EXPECT_EQ(xplLinkElem_unlink(&items[1].m_elem), nullptr); // in no list: left alone
    // Unlinking needs no list argument; it finds the owner through m_list and returns it. This was
    // the last element, so b must end up empty but valid.
    EXPECT_EQ(xplLinkElem_unlink(&items[2].m_elem), &b);
    EXPECT_EQ(keys(b), std::vector<int>{});
    EXPECT_EQ(xplLinkList_checkValid(&b), 1);
}

TEST(xplLinkList, GetElemCountsFromTheFirstAndRefusesOutOfRange) {
    auto items = makeItems({10, 20, 30});
    xplLinkList list = emptyList();
    appendAll(list, items);
    EXPECT_EQ(xplLinkList_getElem(&list, 0), &items[0].m_elem);
    EXPECT_EQ(xplLinkList_getElem(&list, 2), &items[2].m_elem);
    EXPECT_EQ(xplLinkList_getElem(&list, 3), nullptr);
    EXPECT_EQ(xplLinkList_getElem(&list, -1), nullptr);
    // Freeing only detaches the elements. The Items still belong to the vector and are read right
    // after.
    xplLinkList_free(&list);
    EXPECT_EQ(list.m_count, 0u);
    for (auto &it : items)
        EXPECT_EQ(it.m_elem.m_list, nullptr);
    EXPECT_EQ(xplLinkList_getElem(&list, 0), nullptr);
}

TEST(xplLinkList, InsertsLandNextToTheirAnchors) {
    auto items = makeItems({1, 2, 3, 4, 5});
    xplLinkList list = emptyList();
    // Only key 2 is appended; the others are placed relative to an element already in the list.
    // The first argument is the element to insert, the second its anchor.
    xplLinkList_appendElem(&list, &items[1].m_elem);
    xplLinkList_insertElemAfter(&items[3].m_elem, &items[1].m_elem);  // becomes last
    xplLinkList_insertElemBefore(&items[0].m_elem, &items[1].m_elem); // becomes first
    // Goes between 2 and 4, so here both neighbours need new links, while the two inserts before
    // it changed the last and the first pointer of the list.
    xplLinkList_insertElemAfter(&items[2].m_elem, &items[1].m_elem);
    xplLinkList_insertElemBefore(&items[4].m_elem, &items[0].m_elem);
    EXPECT_EQ(keys(list), (std::vector<int>{5, 1, 2, 3, 4}));

    // An element still in another list is taken out of it first.
    xplLinkList other = emptyList();
    auto extra = makeItems({9});
    xplLinkList_appendElem(&other, &extra[0].m_elem);
    // Only the anchor names the target list. The 9 leaves the other list and lands between 3 and
    // 4.
    xplLinkList_insertElemAfter(&extra[0].m_elem, &items[2].m_elem);
    EXPECT_EQ(keys(list), (std::vector<int>{5, 1, 2, 3, 9, 4}));
    EXPECT_EQ(keys(other), std::vector<int>{});
    EXPECT_EQ(xplLinkList_checkValid(&list), 1);
    EXPECT_EQ(xplLinkList_checkValid(&other), 1);
}

TEST(xplLinkList, SortedInsertGoesInFrontOfEqualsAndFindStopsEarly) {
    auto items = makeItems({3, 1, 2, 2, 5});
    xplLinkList list = emptyList();
    // The list grows as 3, then 1 3, then 1 2 3. The second 2 stops at the first key that is not
    // smaller and goes before the older 2; 5 passes everything and becomes last.
    for (auto &it : items)
        xplLinkList_sortedInsert(&list, &it.m_elem, byKey);
    EXPECT_EQ(keys(list), (std::vector<int>{1, 2, 2, 3, 5}));
    EXPECT_EQ(item(list.m_next->m_next)->m_seq, 3); // the later 2 stands in front

    int two = 2, four = 4, five = 5;
    // The search runs from the front, so of the two equal keys it returns the one inserted later.
    EXPECT_EQ(xplLinkList_find(&list, keyEquals, &two), &items[3].m_elem);
    EXPECT_EQ(xplLinkList_find(&list, keyEquals, &four), nullptr);
    EXPECT_EQ(xplLinkList_findInSortedList(&list, keyEquals, &five), &items[4].m_elem);

    // The sorted search gives up at the first larger key: key 5 moved to the
    // front of an otherwise ascending list is found, a key behind a larger one is not.
    xplLinkList_prependElem(&list, &items[4].m_elem);
    // The list is now 5 1 2 2 3. For key 1 the first comparison gives 5 - 1 = 4, so the sorted
    // search ends there, while the plain search goes on to the second element.
    int one = 1;
    EXPECT_EQ(xplLinkList_find(&list, keyEquals, &one), &items[1].m_elem);
    EXPECT_EQ(xplLinkList_findInSortedList(&list, keyEquals, &one), nullptr);
}

TEST(xplLinkList, SortIsStableAndLeavesAConsistentList) {
    // A fixed seed makes the keys the same on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 5, 8, 16, 17, 63, 200}) {
        for (int round = 0; round < 5; ++round) {
            // The vector gets its full size first and is then filled by assignment, so no element
            // moves after it has been linked.
            std::vector<Item> items(n);
            // Keys run only from 0 to 4, so lists of more than five elements are certain to hold
            // equal keys, which stability needs to be tested at all.
            for (int i = 0; i < n; ++i)
                items[i] = Item{{}, int(rng() % 5), i};
            xplLinkList list = emptyList();
            appendAll(list, items);
            xplLinkList_sort(&list, byKey);
            // This check is fatal and comes before the walks below, which rely on the chain ending
            // in null.
            ASSERT_EQ(xplLinkList_checkValid(&list), 1) << n;

            // Sorting the list changes links, not the places in the vector, so items still has the
            // original order. The links in this copy point to the originals; only its keys and
            // sequence numbers are used.
            std::vector<Item> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const Item &a, const Item &b) { return a.m_key < b.m_key; });
            std::vector<std::pair<int, int>> got, want;
            for (xplLinkElem *e = list.m_next; e; e = e->m_next)
                got.emplace_back(item(e)->m_key, item(e)->m_seq);
            for (auto &it : expected)
                want.emplace_back(it.m_key, it.m_seq);
            ASSERT_EQ(got, want) << n;
            keys(list); // checks the backward links and the last element

            // Appending after sorting links behind the element that sorted last.
            Item tail{{}, -1, -1};
            xplLinkList_appendElem(&list, &tail.m_elem);
            // The sequence number equals the index in items, so the back of the expected order
            // leads to the element that must be last. The key -1 plays no part, as appending does
            // not compare; with n = 0 there is no previous element.
            EXPECT_EQ(tail.m_elem.m_prev, n ? &items[expected.back().m_seq].m_elem : nullptr);
            EXPECT_EQ(xplLinkList_checkValid(&list), 1);
        }
    }
}

TEST(xplLinkList, MovesAroundAnchors) {
    struct Case {
        // In front means towards the end of the list here: moving 1 in front of 3 turns 1 2 3 4
        // into 2 3 1 4. Behind means directly before the anchor. This differs from the sorted
        // insert, where in front means nearer to the first element.
        bool inFront;
        int elem;   // index into 1,2,3,4
        // Without an anchor the element goes all the way: to the last place in front, to the first
        // place behind.
        int anchor; // -1: none
        // 1 when the element was moved, 0 when it already stood next to its anchor on the right
        // side, as 4 does in front of 3.
        int result;
        std::vector<int> order;
    } cases[] = {
        {true, 0, 2, 1, {2, 3, 1, 4}},   {true, 3, 2, 0, {1, 2, 3, 4}},  {true, 1, -1, 1, {1, 3, 4, 2}},
        {true, 3, 0, 1, {1, 4, 2, 3}},   {false, 3, 1, 1, {1, 4, 2, 3}}, {false, 0, 1, 0, {1, 2, 3, 4}},
        {false, 2, -1, 1, {3, 1, 2, 4}}, {false, 0, 3, 1, {2, 3, 1, 4}},
    };
    for (const auto &c : cases) {
        auto items = makeItems({1, 2, 3, 4});
        xplLinkList list = emptyList();
        appendAll(list, items);
        xplLinkElem *anchor = c.anchor < 0 ? nullptr : &items[c.anchor].m_elem;
        int r = c.inFront ? xplLinkElem_moveInFront(&items[c.elem].m_elem, anchor)
                          : xplLinkElem_moveBehind(&items[c.elem].m_elem, anchor);
        EXPECT_EQ(r, c.result) << c.inFront << c.elem << c.anchor;
        EXPECT_EQ(keys(list), c.order) << c.inFront << c.elem << c.anchor;
        EXPECT_EQ(xplLinkList_checkValid(&list), 1);
    }

    auto single = makeItems({1});
    xplLinkList list = emptyList();
    appendAll(list, single);
    // Without an anchor the result is 1 even though a single element has nowhere to go. First and
    // last pointer must both still name it.
    EXPECT_EQ(xplLinkElem_moveInFront(&single[0].m_elem, nullptr), 1);
    EXPECT_EQ(xplLinkList_checkValid(&list), 1);
    EXPECT_EQ(keys(list), std::vector<int>{1});
    EXPECT_EQ(xplLinkElem_moveBehind(&single[0].m_elem, nullptr), 1);
    EXPECT_EQ(xplLinkList_checkValid(&list), 1);
}

TEST(xplLinkList, CheckValidDetectsDamage) {
    struct Case {
        const char *what;
        // How many elements are linked before the damage. The cases use 0, 1 and 4 because an
        // empty list, a single element and a longer chain break in different ways.
        int count;
        void (*damage)(xplLinkList &, std::vector<Item> &);
    } cases[] = {
        {"empty list with a first", 0,
         [](xplLinkList &l, std::vector<Item> &it) { l.m_next = &it[0].m_elem; }},
        {"empty list with a count", 0, [](xplLinkList &l, std::vector<Item> &) { l.m_count = 1; }},
        {"single element of another list", 1,
         [](xplLinkList &l, std::vector<Item> &) { l.m_next->m_list = nullptr; }},
        {"single element with a next", 1,
         [](xplLinkList &l, std::vector<Item> &it) { l.m_next->m_next = &it[1].m_elem; }},
        {"single element that is not the last", 1,
         [](xplLinkList &l, std::vector<Item> &) { l.m_prev = nullptr; }},
        {"first with a previous", 4,
         [](xplLinkList &l, std::vector<Item> &it) { l.m_next->m_prev = &it[3].m_elem; }},
        {"last with a next", 4,
         [](xplLinkList &l, std::vector<Item> &it) { l.m_prev->m_next = &it[0].m_elem; }},
        {"broken backward link", 4, [](xplLinkList &l, std::vector<Item> &) { l.m_prev->m_prev = l.m_next; }},
        {"stranger in the middle", 4,
         [](xplLinkList &, std::vector<Item> &it) { it[2].m_elem.m_list = nullptr; }},
        {"loop in the middle", 4,
         [](xplLinkList &, std::vector<Item> &it) { it[2].m_elem.m_next = &it[1].m_elem; }},
        {"chain ends early", 4, [](xplLinkList &, std::vector<Item> &it) { it[1].m_elem.m_next = nullptr; }},
        {"missing last", 4, [](xplLinkList &l, std::vector<Item> &) { l.m_prev = nullptr; }},
    };
    for (const auto &c : cases) {
        // Four Items exist in each case, so the cases with fewer linked elements can use the rest
        // as strangers.
        auto items = makeItems({1, 2, 3, 4});
        xplLinkList list = emptyList();
        for (int i = 0; i < c.count; ++i)
            xplLinkList_appendElem(&list, &items[i].m_elem);
        // The list must be valid first; otherwise the 0 below would not prove that the damage was
        // noticed.
        ASSERT_EQ(xplLinkList_checkValid(&list), 1) << c.what;
        c.damage(list, items);
        // In the loop case 3 points back to 2, so the check must not simply walk until it meets a
        // null link, or it would never return.
        EXPECT_EQ(xplLinkList_checkValid(&list), 0) << c.what;
    }
    EXPECT_EQ(xplLinkList_checkValid(nullptr), 0);
}

TEST(xplLinkList, MisuseStopsWithTheArgumentsName) {
    // In this style the test program is started anew for each death test and runs the statement
    // there, so the list in this process is not changed by the failing calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the first Item is linked below. The second stays in no list and serves as the invalid
    // anchor.
    auto items = makeItems({1, 2});
    xplLinkList list = emptyList();
    xplLinkList_appendElem(&list, &items[0].m_elem);
    // The second argument is a pattern searched for in the error output, so the message must
    // contain the failed condition with its argument names.
    EXPECT_DEATH(xplLinkList_find(&list, keyEquals, nullptr), "_cmp_elem");
    EXPECT_DEATH(xplLinkList_insertElemAfter(&items[0].m_elem, &items[0].m_elem), "_f_elem != _b_elem");
    EXPECT_DEATH(xplLinkList_insertElemBefore(&items[0].m_elem, &items[1].m_elem), "_b_elem->m_list");
    EXPECT_DEATH(xplLinkElem_moveInFront(&items[0].m_elem, &items[1].m_elem),
                 "_f_elem->m_list == _b_elem->m_list");
    EXPECT_DEATH(xplLinkList_sort(&list, nullptr), "_cmp_func");
}

TEST(xplQueue, PopsInTheOrderOfPushes) {
    auto items = makeItems({'A', 'B', 'C', 'D'});
    xplQueue q{nullptr};
    EXPECT_EQ(xplQueue_pop(&q), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(xplQueue_push(&q, &items[i].m_elem), &items[i].m_elem);
    // Indexes count from the newest element, the opposite of the order in which pop returns them.
    EXPECT_EQ(xplQueue_getElem(&q, 0), &items[2].m_elem); // the newest
    EXPECT_EQ(xplQueue_getElem(&q, 2), &items[0].m_elem);
    EXPECT_EQ(xplQueue_getElem(&q, 3), nullptr);
    EXPECT_EQ(xplQueue_getElem(&q, -1), nullptr);
    std::string popped;
    while (xplLinkElem *e = xplQueue_pop(&q))
        popped += char(item(e)->m_key);
    EXPECT_EQ(popped, "ABC");

    // Popped elements can be queued again, so the same Items serve for the second half.
    for (int i = 0; i < 4; ++i)
        xplQueue_enqueue(&q, &items[i].m_elem);
    // Dequeue takes an element from any position. Of A B C D, removing B and D leaves A and C,
    // which must still come out in push order.
    xplQueue_dequeue(&q, &items[1].m_elem); // the middle
    xplQueue_dequeue(&q, &items[3].m_elem); // the newest
    Item stranger{};
    xplQueue_dequeue(&q, &stranger.m_elem); // not queued: nothing happens
    popped.clear();
    while (xplLinkElem *e = xplQueue_pop(&q))
        popped += char(item(e)->m_key);
    EXPECT_EQ(popped, "AC");
}

TEST(xplStack, RefusesPushWhenFullAndPopWhenEmpty) {
    uint32_t slots[3] = {0, 0, 0xDEAD}; // the third slot lies outside the stack
    xplStack s;
    // The capacity is 2, so a push that went one slot too far would overwrite the marker in the
    // third.
    xplStack_init(&s, 2, slots);
    uintptr_t v = 99;
    EXPECT_EQ(xplStack_pop(&s, &v), XPL_STACK_EMPTY_ERR);
    // A refused pop must leave the caller's variable as it was.
    EXPECT_EQ(v, 99u);
    // The slots have 32 bits. With a wider uintptr_t, a signed conversion on the way out would set
    // the upper bits too.
    EXPECT_EQ(xplStack_push(&s, 0xFFFFFFFFu), XPL_NOERR);
    EXPECT_EQ(xplStack_push(&s, 2), XPL_NOERR);
    EXPECT_EQ(xplStack_push(&s, 3), XPL_STACK_FULL_ERR);
    EXPECT_EQ(slots[2], 0xDEADu);
    EXPECT_EQ(xplStack_pop(&s, &v), XPL_NOERR);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(xplStack_pop(&s, &v), XPL_NOERR);
    EXPECT_EQ(v, uintptr_t(0xFFFFFFFFu)); // zero-extended
    EXPECT_EQ(xplStack_pop(&s, &v), XPL_STACK_EMPTY_ERR);
    // The stack is empty at this point as well, so the missing output pointer is reported ahead of
    // the emptiness.
    EXPECT_EQ(xplStack_pop(&s, nullptr), XPL_PARAM_ERR);

    // The slots are a local array, so freeing the stack can only let go of the pointer, not
    // release memory.
    xplStack_free(&s);
    EXPECT_EQ(xplStack_push(&s, 1), XPL_PARAM_ERR); // no array any more
}

TEST(xplStack, LargeCapacityStopsWhereTheTopIndexEnds) {
    std::vector<uint32_t> slots(0xFFFF, 0);
    xplStack s;
    xplStack_init(&s, 0xFFFF, slots.data());
    int pushed = 0;
    while (xplStack_push(&s, uint32_t(pushed)) == XPL_NOERR)
        ++pushed;
    // The pushes end at 32768 items although 32767 slots are still free. m_top is the index of the
    // newest item, so it stands at 0x7FFF, the largest signed 16-bit number.
    EXPECT_EQ(pushed, 0x8000);
    EXPECT_EQ(s.m_top, 0x7FFF);
    uintptr_t v;
    EXPECT_EQ(xplStack_pop(&s, &v), XPL_NOERR);
    EXPECT_EQ(v, 0x7FFFu);
}

TEST(xplList, UniqueListsKeepOneCopyAndFullListsGrow) {
    xplList l;
    // The arguments are the capacity, the growth step and the flags.
    ASSERT_EQ(xplList_init(&l, 2, 3, XPL_LIST_UNIQUE), XPL_NOERR);
    uint32_t index = 99, count = 0;
    EXPECT_EQ(xplList_addItem(&l, 7, &index), XPL_NOERR);
    EXPECT_EQ(xplList_addItem(&l, 5, &index), XPL_NOERR);
    EXPECT_EQ(index, 1u);
    // Adding a value that is already there counts as success and reports the index of the existing
    // copy. The list is full by now, so this must not make it grow either.
    EXPECT_EQ(xplList_addItem(&l, 5, &index), XPL_NOERR);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(xplList_getItemCount(&l, &count), XPL_NOERR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(l.m_capacity, 2u);

    EXPECT_EQ(xplList_addItem(&l, 9, &index), XPL_NOERR); // full: grows by 3
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(l.m_capacity, 5u);
    const uint32_t expected[] = {7, 5, 9};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t v;
        ASSERT_EQ(xplList_getItem(&l, i, &v), XPL_NOERR);
        EXPECT_EQ(v, expected[i]);
    }
    EXPECT_EQ(l.m_items[3], 0u); // new slots are cleared
    ASSERT_EQ(xplList_free(&l), XPL_NOERR);
    EXPECT_EQ(l.m_items, nullptr);
    EXPECT_EQ(l.m_capacity, 0u);

    // Zero for capacity and increment selects 4 for both.
    ASSERT_EQ(xplList_init(&l, 0, 0, 0), XPL_NOERR);
    EXPECT_EQ(l.m_capacity, 4u);
    EXPECT_EQ(l.m_increment, 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(xplList_addItem(&l, 5, nullptr), XPL_NOERR);
    EXPECT_EQ(l.m_count, 3u); // duplicates allowed without the flag
    xplList_free(&l);
}

TEST(xplList, ZeroIncrementStillStaysInsideTheArray) {
    xplList l;
    ASSERT_EQ(xplList_init(&l, 1, 1, 0), XPL_NOERR);
    // The zero has to be set afterwards because init would replace it with its default. Twenty
    // adds starting from one slot then show that the list still makes room.
    ASSERT_EQ(xplList_setIncrement(&l, 0), XPL_NOERR);
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(xplList_addItem(&l, i, nullptr), XPL_NOERR);
    EXPECT_EQ(l.m_count, 20u);
    EXPECT_GE(l.m_capacity, 20u);
    uint32_t v;
    ASSERT_EQ(xplList_getItem(&l, 19, &v), XPL_NOERR);
    EXPECT_EQ(v, 19u);
    xplList_free(&l);
}

TEST(xplList, RemovalsShiftAndBadIndexesAreRefused) {
    xplList l;
    ASSERT_EQ(xplList_init(&l, 4, 4, 0), XPL_NOERR);
    uint32_t v, index;
    EXPECT_EQ(xplList_remItem(&l, 1), XPL_NOT_FOUND_ERR); // empty
    for (uint32_t x : {10, 20, 30, 20})
        xplList_addItem(&l, x, nullptr);
    // The list goes from 10 20 30 20 to 10 30 20, so the remaining 20 is found at index 2.
    // Removing index 0 below leaves 30 20.
    EXPECT_EQ(xplList_remItem(&l, 20), XPL_NOERR); // the first 20
    EXPECT_EQ(xplList_findItem(&l, 20, &index), XPL_NOERR);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(xplList_remItemAtIndex(&l, 0), XPL_NOERR);
    EXPECT_EQ(l.m_count, 2u);
    EXPECT_EQ(xplList_getItem(&l, 0, &v), XPL_NOERR);
    EXPECT_EQ(v, 30u);
    EXPECT_EQ(xplList_findItem(&l, 10, &index), XPL_NOT_FOUND_ERR);
    EXPECT_EQ(xplList_remItem(&l, 99), XPL_NOT_FOUND_ERR);

    // Index 2 is within the four slots but not below the count of 2; the count is the limit.
    EXPECT_EQ(xplList_remItemAtIndex(&l, 2), XPL_NOT_FOUND_ERR);
    EXPECT_EQ(xplList_getItem(&l, 2, &v), XPL_NOT_FOUND_ERR);
    EXPECT_EQ(xplList_setItem(&l, 2, 1), XPL_NOT_FOUND_ERR);
    EXPECT_EQ(xplList_setItem(&l, 1, 44), XPL_NOERR);
    EXPECT_EQ(xplList_getItem(&l, 1, &v), XPL_NOERR);
    EXPECT_EQ(v, 44u);
    EXPECT_EQ(xplList_getItem(&l, 0, nullptr), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_findItem(&l, 30, nullptr), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_reset(&l), XPL_NOERR);
    EXPECT_EQ(l.m_count, 0u);
    // Reset keeps the array and clears its slots as well as the count.
    EXPECT_EQ(l.m_items[0], 0u);

    // A record that claims more items than it has slots is refused, not read.
    l.m_count = l.m_capacity + 1;
    EXPECT_EQ(xplList_getItem(&l, l.m_capacity, &v), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_addItem(&l, 1, nullptr), XPL_PARAM_ERR);
    // The count is put back in range first, since a record that claims too much is refused.
    l.m_count = 0;
    xplList_free(&l);

    // A freed list has no array.
    EXPECT_EQ(xplList_addItem(&l, 1, nullptr), XPL_PARAM_ERR);
    // The variable v only receives a possible count; the missing array is reported first. The
    // second free is refused too, so nothing is released twice.
    EXPECT_EQ(xplList_getItemCount(&l, &v), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_free(&l), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_init(nullptr, 1, 1, 0), XPL_PARAM_ERR);
    EXPECT_EQ(xplList_setIncrement(nullptr, 1), XPL_PARAM_ERR);
}
