// The hash map: growth, removal inside probe runs, replacement and iteration.
#include "core/xpl/xplHashMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> makeKeys(int n, const std::string &prefix = "key") {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i));
    return keys;
}

// Every key in one probe run starting at slot 0.
uint32_t sameHome(xplHashMap *, const char *) { return 0; }

} // namespace

// These keys never fill a whole probe run of 8 in 256 slots: the map grows
// because it is half full.
TEST(xplHashMap, GrowsTo512OnThe129thInsert) {
    xplHashMap map;
    // Size 0 selects the default of 256 slots with probe runs of 8.
    ASSERT_EQ(xplHashMap_init(&map, 0), XPL_NOERR);
    EXPECT_EQ(map.m_size, 256);
    EXPECT_EQ(map.m_chainLength, 8);
    const auto keys = makeKeys(129);
    std::vector<int> values(129);
    // 128 entries are exactly half of 256 and still fit. The next one crosses the limit and
    // doubles the table.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(xplHashMap_addElem(&map, keys[i].c_str(), &values[i]), XPL_NOERR);
    EXPECT_EQ(map.m_size, 256);
    ASSERT_EQ(xplHashMap_addElem(&map, keys[128].c_str(), &values[128]), XPL_NOERR);
    EXPECT_EQ(map.m_size, 512);
    int32_t count = 0;
    EXPECT_EQ(xplHashMap_getSize(&map, &count), XPL_NOERR);
    EXPECT_EQ(count, 129);
    // Growth moves the entries to a table with other slot positions, so each key is looked up
    // again and must still give its own pointer.
    for (int i = 0; i < 129; ++i) {
        void *value = nullptr;
        ASSERT_EQ(xplHashMap_getElem(&map, keys[i].c_str(), &value), XPL_NOERR) << keys[i];
        EXPECT_EQ(value, &values[i]);
    }
    EXPECT_EQ(xplHashMap_free(&map), XPL_NOERR);
    EXPECT_EQ(map.m_slots, nullptr);
}

TEST(xplHashMap, AFullProbeRunGrowsTheMapEarly) {
    xplHashMap map;
    ASSERT_EQ(xplHashMap_init(&map, 0), XPL_NOERR);
    const auto keys = makeKeys(128, "clip-"); // a run of 8 fills before half the slots do
    // One value serves for all keys, because only their presence is checked here.
    int value = 0;
    for (const auto &k : keys) ASSERT_EQ(xplHashMap_addElem(&map, k.c_str(), &value), XPL_NOERR);
    // 128 entries alone do not exceed half of 256, as the test before shows, so this growth comes
    // from the full run.
    EXPECT_EQ(map.m_size, 512);
    void *found = nullptr;
    for (const auto &k : keys) EXPECT_EQ(xplHashMap_getElem(&map, k.c_str(), &found), XPL_NOERR) << k;
    xplHashMap_free(&map);
}

TEST(xplHashMap, RemovalInsideAProbeRun) {
    xplHashMap map;
    ASSERT_EQ(xplHashMap_init(&map, 16), XPL_NOERR);
    // Set while the map is empty: entries placed by another hash function would no longer be found
    // where the new one looks.
    ASSERT_EQ(xplHashMap_setHashFunc(&map, sameHome), XPL_NOERR);
    int a = 1, b = 2, c = 3, b2 = 4;
    ASSERT_EQ(xplHashMap_addElem(&map, "a", &a), XPL_NOERR);
    ASSERT_EQ(xplHashMap_addElem(&map, "b", &b), XPL_NOERR);
    ASSERT_EQ(xplHashMap_addElem(&map, "c", &c), XPL_NOERR);
    // The three keys occupy slots 0, 1 and 2. This opens a gap at the place where each lookup
    // begins, so a search that stopped at the first free slot would lose b and c.
    ASSERT_EQ(xplHashMap_remElem(&map, "a"), XPL_NOERR);
    EXPECT_EQ(xplHashMap_remElem(&map, "a"), XPL_HASH_NOT_FOUND_ERR);

    // Starts as a valid pointer to show that a failed lookup sets it to null.
    void *value = &a;
    EXPECT_EQ(xplHashMap_getElem(&map, "a", &value), XPL_HASH_NOT_FOUND_ERR);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(xplHashMap_getElem(&map, "c", &value), XPL_NOERR); // behind the gap
    EXPECT_EQ(value, &c);

    // Adding a present key replaces its value; the gap before it is not used.
    ASSERT_EQ(xplHashMap_addElem(&map, "b", &b2), XPL_NOERR);
    int32_t count = 0;
    xplHashMap_getSize(&map, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(xplHashMap_getElem(&map, "b", &value), XPL_NOERR);
    EXPECT_EQ(value, &b2);
    ASSERT_EQ(xplHashMap_remElem(&map, "b"), XPL_NOERR);
    // A second copy of b further along the run would turn up here after the removal.
    EXPECT_EQ(xplHashMap_getElem(&map, "b", &value), XPL_HASH_NOT_FOUND_ERR);
    xplHashMap_free(&map);
}

TEST(xplHashMap, KeysThatAlwaysCollideStopGrowing) {
    xplHashMap map;
    ASSERT_EQ(xplHashMap_init(&map, 64), XPL_NOERR);
    xplHashMap_setHashFunc(&map, sameHome);
    const auto keys = makeKeys(9);
    int value = 0;
    // Eight keys with the same home fill the whole run of 8, though 56 of the 64 slots are free.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(xplHashMap_addElem(&map, keys[i].c_str(), &value), XPL_NOERR);
    // Growing cannot help, because each key still starts at slot 0 in a larger table. The insert
    // therefore has to give up after a bounded number of attempts.
    EXPECT_EQ(xplHashMap_addElem(&map, keys[8].c_str(), &value), XPL_MEMALLOC_ERR);
    EXPECT_LE(map.m_size, 2 * 1024 * 9); // gave up long before running out of memory
    void *found = nullptr;
    // The failed insert must not cost any of the entries already stored.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(xplHashMap_getElem(&map, keys[i].c_str(), &found), XPL_NOERR);
    // A longer run makes room.
    ASSERT_EQ(xplHashMap_setChainLength(&map, 9), XPL_NOERR);
    EXPECT_EQ(xplHashMap_addElem(&map, keys[8].c_str(), &value), XPL_NOERR);
    xplHashMap_free(&map);
}

TEST(xplHashMap, IterationAndArguments) {
    xplHashMap map;
    ASSERT_EQ(xplHashMap_init(&map, 0), XPL_NOERR);
    int calls = 0;
    // Counts its calls through the user pointer and returns 9 on the second one, 0 otherwise.
    auto count = [](void *user, void *) -> int32_t { return ++*static_cast<int *>(user) == 2 ? 9 : 0; };
    // An empty map reports that nothing was found and never calls the function.
    EXPECT_EQ(xplHashMap_iterate(&map, count, &calls), XPL_HASH_NOT_FOUND_ERR);
    EXPECT_EQ(calls, 0);
    int v[3] = {};
    xplHashMap_addElem(&map, "x", &v[0]);
    xplHashMap_addElem(&map, "y", &v[1]);
    xplHashMap_addElem(&map, "z", &v[2]);
    // A result other than 0 ends the iteration and is handed back to the caller, so the third
    // entry is not visited.
    EXPECT_EQ(xplHashMap_iterate(&map, count, &calls), 9);
    EXPECT_EQ(calls, 2);
    auto all = [](void *user, void *) -> int32_t { return ++*static_cast<int *>(user), 0; };
    // The counter is shared with the earlier callback and has to start again at 0.
    calls = 0;
    EXPECT_EQ(xplHashMap_iterate(&map, all, &calls), XPL_NOERR);
    EXPECT_EQ(calls, 3);

    EXPECT_EQ(xplHashMap_addElem(&map, nullptr, &v[0]), XPL_PARAM_ERR);
    // Null values are refused, so a null from a lookup cannot be mistaken for a stored one.
    EXPECT_EQ(xplHashMap_addElem(&map, "w", nullptr), XPL_PARAM_ERR);
    EXPECT_EQ(xplHashMap_setChainLength(&map, 0), XPL_PARAM_ERR);
    void *value = nullptr;
    EXPECT_EQ(xplHashMap_getElem(&map, "X", &value), XPL_HASH_NOT_FOUND_ERR); // case matters
    EXPECT_EQ(xplHashMap_getElem(&map, "x", nullptr), XPL_PARAM_ERR);
    xplHashMap_free(&map);
}
