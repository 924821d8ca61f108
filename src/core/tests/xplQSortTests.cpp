/*
 * Runs xplQSort and its partitioning stage xplQSortRec on exhaustive, random and awkward inputs
 * and compares the results with std::sort. The compare functions get no user pointer, so they
 * report through the global g_bounds, which has to describe the array before each sort starts. A
 * sort passes only if the order is right, the elements are the same ones as before, and no compare
 * was handed a pointer outside the array or into the middle of an element.
 */
#include "core/xpl/xplQSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Every compare checks that both pointers name whole elements of the array
// being sorted.
struct Bounds {
    const char *base = nullptr;
    size_t count = 0, size = 0;
    int outside = 0;
    long calls = 0;
    void check(const void *p) {
        auto *c = static_cast<const char *>(p);
        // The order of the tests matters: a pointer below base must be caught before the
        // subtraction is cast to size_t, and with a count of 0 the second test is already true, so
        // a size of 0 never reaches the modulo.
        if (c < base || c >= base + count * size || size_t(c - base) % size != 0) ++outside;
    }
};
Bounds g_bounds;

// A record of 7 bytes, so elements do not line up with words.
#pragma pack(push, 1)
struct Odd {
    int32_t key;
    char tag[3];
};
#pragma pack(pop)
static_assert(sizeof(Odd) == 7);

int32_t compareInts(const void *a, const void *b) {
    g_bounds.check(a);
    g_bounds.check(b);
    ++g_bounds.calls;
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Gives -1, 0 or 1 without subtracting the values, which could overflow for operands far
    // apart. For 2 and 5 it is 0 - 1 = -1.
    return (x > y) - (x < y);
}

int32_t compareOdd(const void *a, const void *b) {
    g_bounds.check(a);
    g_bounds.check(b);
    // Elements 7 bytes apart are mostly unaligned for an int32_t, so both records are copied out
    // before their keys are read.
    Odd x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return (x.key > y.key) - (x.key < y.key);
}

// Seeded with a constant, so a failing run can be repeated. It is global because a compare
// function has no other way to reach it.
std::mt19937 g_rng(1234);

// A compare function that contradicts itself.
int32_t compareAtRandom(const void *a, const void *b) {
    g_bounds.check(a);
    g_bounds.check(b);
    return int32_t(g_rng() % 3) - 1;
}

void sortInts(std::vector<int> &v) {
    g_bounds = Bounds{reinterpret_cast<const char *>(v.data()), v.size(), sizeof(int)};
    // A failed ASSERT leaves only this helper, not the test that called it; callers go on to their
    // own checks.
    ASSERT_EQ(xplQSort(v.data(), v.size(), sizeof(int), compareInts), XPL_NOERR);
    EXPECT_EQ(g_bounds.outside, 0) << "compare called outside the array";
}

void expectSortsLikeStdSort(std::vector<int> v) {
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    // v is sorted in place, so the unsorted input is kept for the failure message.
    std::vector<int> input = v;
    sortInts(v);
    EXPECT_EQ(v, expected) << ::testing::PrintToString(input);
}

} // namespace

TEST(xplQSort, SortsEveryPermutationOfTwoToSevenElements) {
    for (int n = 2; n <= 7; ++n) {
        // Distinct values, and a multiset with repeated values.
        std::vector<int> distinct(n), repeated(n);
        // next_permutation visits every arrangement only when it starts from ascending order,
        // which both arrays have. For n = 5, repeated is 0 0 1 1 2.
        std::iota(distinct.begin(), distinct.end(), 0);
        for (int i = 0; i < n; ++i)
            repeated[i] = i / 2;
        for (auto *values : {&distinct, &repeated}) {
            std::vector<int> perm = *values;
            do {
                expectSortsLikeStdSort(perm);
                // Stops at the first failing arrangement; seven distinct values alone would give
                // 5040 reports.
                if (HasFailure()) return;
            } while (std::next_permutation(perm.begin(), perm.end()));
        }
    }
}

TEST(xplQSort, SortsRandomAndShapedArrays) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 299, so empty and one-element arrays occur too. Small ranges force
        // many duplicates, and a range of 1 makes all values 0.
        std::vector<int> v(rng() % 300);
        int range = 1 + int(rng() % 50);
        for (int &x : v)
            x = int(rng() % range) - range / 2;
        expectSortsLikeStdSort(v);
    }
    for (int n : {8, 33, 1000}) {
        std::vector<int> up(n), organ(n);
        std::iota(up.begin(), up.end(), 0);
        // Rises to the middle and falls again: for n = 8 it is 0 1 2 3 4 3 2 1.
        for (int i = 0; i < n; ++i)
            organ[i] = std::min(i, n - i);
        expectSortsLikeStdSort(up);
        expectSortsLikeStdSort(std::vector<int>(up.rbegin(), up.rend()));
        expectSortsLikeStdSort(organ);
    }
}

TEST(xplQSort, EqualElementsStayInsideTheArray) {
    for (int n = 0; n <= 64; ++n) {
        // With all values equal, a scan that stops only at a smaller or larger element would find
        // none and leave the array, which g_bounds would count.
        std::vector<int> v(n, 42);
        sortInts(v);
        EXPECT_EQ(v, std::vector<int>(n, 42));
    }
}

TEST(xplQSort, MovesWholeElementsOfAnySize) {
    std::mt19937 rng(5);
    // 200 records share at most 40 keys, so ties are certain, while char(i) differs for each i
    // below 200 and keeps every record unique.
    std::vector<Odd> v(200);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = Odd{int32_t(rng() % 40), {char('a' + i % 26), char(i), 'z'}};
    std::vector<Odd> original = v;
    g_bounds = Bounds{reinterpret_cast<const char *>(v.data()), v.size(), sizeof(Odd)};
    ASSERT_EQ(xplQSort(v.data(), v.size(), sizeof(Odd), compareOdd), XPL_NOERR);
    EXPECT_EQ(g_bounds.outside, 0);
    for (size_t i = 1; i < v.size(); ++i) {
        int32_t before = v[i - 1].key, after = v[i].key; // copies: the records are unaligned
        EXPECT_LE(before, after);
    }
    // The same records, each intact.
    auto asBytes = [](const std::vector<Odd> &r) {
        std::vector<std::string> out;
        for (const Odd &o : r)
            out.emplace_back(reinterpret_cast<const char *>(&o), sizeof o);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(asBytes(v), asBytes(original));
}

TEST(xplQSort, PartitioningLeavesOnlySmallBlocksUnsorted) {
    std::mt19937 rng(17);
    for (int round = 0; round < 50; ++round) {
        // At least 4 elements, so there is at least one pair 3 apart to check.
        std::vector<int> v(4 + rng() % 200);
        for (int &x : v)
            x = int(rng() % 100);
        std::vector<int> before = v;
        g_bounds = Bounds{reinterpret_cast<const char *>(v.data()), v.size(), sizeof(int)};
        ASSERT_EQ(xplQSortRec(v.data(), v.size(), sizeof(int), compareInts), XPL_NOERR);
        EXPECT_EQ(g_bounds.outside, 0);
        // Unsorted blocks hold at most 3 elements: elements 3 or more apart are in order.
        for (size_t i = 0; i + 3 < v.size(); ++i)
            for (size_t j = i + 3; j < v.size(); ++j)
                ASSERT_LE(v[i], v[j]) << i << " " << j;
        std::sort(before.begin(), before.end());
        std::vector<int> after = v;
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(xplQSort, ContradictoryCompareStaysInsideTheArray) {
    for (int n : {2, 5, 17, 300}) {
        std::vector<int> v(n);
        std::iota(v.begin(), v.end(), 0);
        g_bounds = Bounds{reinterpret_cast<const char *>(v.data()), v.size(), sizeof(int)};
        ASSERT_EQ(xplQSort(v.data(), v.size(), sizeof(int), compareAtRandom), XPL_NOERR);
        EXPECT_EQ(g_bounds.outside, 0);
        // No order can be expected from such a compare. Sorting again with std::sort shows whether
        // the array still holds each of 0 to n - 1 once.
        std::sort(v.begin(), v.end());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(v[i], i); // nothing lost or duplicated
    }
}

TEST(xplQSort, RefusesArgumentsThatDoNotFit) {
    int v[4] = {3, 1, 2, 0};
    EXPECT_EQ(xplQSort(nullptr, 2, sizeof(int), compareInts), XPL_PARAM_ERR);
    EXPECT_EQ(xplQSort(v, 4, 0, compareInts), XPL_PARAM_ERR);
    EXPECT_EQ(xplQSort(v, 4, sizeof(int), nullptr), XPL_PARAM_ERR);
    // The byte size does not fit in size_t: SIZE_MAX / 2 times 4 would wrap to SIZE_MAX - 3. The
    // next call wraps in the same way with an element size of 2.
    EXPECT_EQ(xplQSort(v, SIZE_MAX / 2, sizeof(int), compareInts), XPL_PARAM_ERR);
    EXPECT_EQ(xplQSortRec(v, SIZE_MAX, 2, compareInts), XPL_PARAM_ERR);
    EXPECT_EQ(v[0], 3);                                               // untouched
    EXPECT_EQ(xplQSort(nullptr, 1, sizeof(int), nullptr), XPL_NOERR); // nothing to sort
    EXPECT_EQ(xplQSort(nullptr, 0, 0, nullptr), XPL_NOERR);
}
