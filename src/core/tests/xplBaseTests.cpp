/*
 * Tests the portable xpl layer through direct calls: memory, files, byte order, events, timers,
 * and the mapping of its codes to the engine's. File tests work in temporary folders of their own.
 * The timer test swaps the process-wide timer callback for a recording one and must put the host's
 * back at the end.
 */
#include "core/cs/ZUVCoreServices.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "core/xpl/xplFiles.h"
#include "core/xpl/xplTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// std::memmove on a second copy gives the expected bytes. For {2, 0, 6} that is "0101234589"; a
// plain forward copy would read bytes it had already overwritten and repeat "01". In {4, 0, 4} and
// {0, 4, 4} the ranges touch without overlapping.
TEST(xplMemory, CopyHandlesOverlappingAndTouchingRanges) {
    struct Case {
        size_t dst, src, size;
    } cases[] = {{2, 0, 6}, {0, 2, 6}, {4, 0, 4}, {0, 4, 4}, {0, 5, 3}};
    for (const auto &c : cases) {
        char buf[16] = "0123456789";
        // The explicit length takes in the zeros after the digits, so a write past the range shows
        // up too.
        std::string expected(buf, sizeof buf);
        std::memmove(expected.data() + c.dst, expected.data() + c.src, c.size);
        EXPECT_EQ(xpl_memcpy(buf + c.dst, buf + c.src, c.size), 0);
        EXPECT_EQ(std::string(buf, sizeof buf), expected) << c.dst << "<-" << c.src;
    }
}

TEST(xplMemory, NullBlocksAndDuplicates) {
    void *p = xpl_realloc(nullptr, 10);
    ASSERT_NE(p, nullptr);
    xpl_free(p);
    xpl_free(nullptr);
    EXPECT_EQ(xpl_fclose(nullptr), -1);
    EXPECT_EQ(xpl_memdup(nullptr, 4), nullptr);
    EXPECT_EQ(xpl_strdup(nullptr), nullptr);
    char *s = xpl_strdup("tape");
    EXPECT_STREQ(s, "tape");
    xpl_free(s);
    auto *z = static_cast<unsigned char *>(xpl_zeromalloc(32));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(z[i], 0);
    xpl_free(z);
    // One more than 32 bits can hold. The cast comes before the addition, which would otherwise
    // wrap to 0 and ask for an empty block.
    EXPECT_EQ(xpl_malloc(size_t(UINT32_MAX) + 1), nullptr);
}

// A first request for 1 byte yields 4, so asking for 3 changes nothing. xplMemPtr_realloc grows 4
// to 100, while going down to 8 takes xplMemPtr_forceRealloc.
TEST(xplMemory, MemPtrGrowsOnlyWhenAskedAndForceShrinks) {
    xplMemPtr m;
    ASSERT_EQ(xplMemPtr_init(&m, 1), XPL_NOERR);
    EXPECT_EQ(m.m_size, 4u);
    EXPECT_EQ(xplMemPtr_realloc(&m, 3), XPL_NOERR);
    EXPECT_EQ(m.m_size, 4u);
    EXPECT_EQ(xplMemPtr_realloc(&m, 100), XPL_NOERR);
    EXPECT_EQ(m.m_size, 100u);
    EXPECT_EQ(xplMemPtr_forceRealloc(&m, 8), XPL_NOERR);
    EXPECT_EQ(m.m_size, 8u);
    xplMemPtr_free(&m);
    EXPECT_EQ(m.m_buffer, nullptr);
    EXPECT_EQ(m.m_size, 0u);
    EXPECT_EQ(xplMemPtr_realloc(nullptr, 4), XPL_PARAM_ERR);
}

TEST(xplFiles, FgetsSplitsLongLinesAndReadFileTerminates) {
    zuv::test::TempFolder dir;
    std::string path = dir.file("lines.txt");
    ASSERT_EQ(xpl_write_file(path.c_str(), "w", "abcdefgh\nxy", 11), XPL_NOERR);
    xplFile *f = xpl_fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Room for four characters and a terminator. The eight-letter line comes back in two full
    // pieces, and its newline then arrives alone as a third.
    char buf[5];
    EXPECT_STREQ(xpl_fgets(buf, 5, f), "abcd");
    EXPECT_STREQ(xpl_fgets(buf, 5, f), "efgh");
    EXPECT_STREQ(xpl_fgets(buf, 5, f), "\n");
    EXPECT_STREQ(xpl_fgets(buf, 5, f), "xy");
    EXPECT_EQ(xpl_fgets(buf, 5, f), nullptr);
    EXPECT_EQ(xpl_fclose(f), 0);

    std::string empty = dir.file("empty");
    ASSERT_EQ(xpl_write_file(empty.c_str(), "w", "", 0), XPL_NOERR);
    // Starts at 99, so the zero below must have been written by the call. An empty file gives a
    // terminated block and a missing one gives null, so the size alone does not tell them apart.
    uint32_t size = 99;
    auto *block = static_cast<char *>(xpl_read_file(empty.c_str(), &size, 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block[0], '\0');
    xpl_free(block);

    size = 99;
    EXPECT_EQ(xpl_read_file(dir.file("missing").c_str(), &size, 1), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(xpl_write_file(dir.file("no/such/folder").c_str(), "w", "x", 1), XPL_FILE_OPEN_ERR);
    EXPECT_EQ(xpl_fexists(path.c_str()), 1);
    EXPECT_EQ(xpl_fexists(dir.file("missing").c_str()), 0);
}

// The return value says whether anything was cut. The only dot in ".profile" is its first
// character, so the name stays whole; "a.b.c" loses just ".c".
TEST(xplFiles, ExtensionsAreCutAtTheLastDotButNeverTheFirstCharacter) {
    struct Case {
        const char *in;
        int cut;
        const char *out;
    } cases[] = {
        {".profile", 0, ".profile"},
        {"clip.mov", 1, "clip"},
        {"a.b.c", 1, "a.b"},
        {"dir.d/file", 1, "dir"},
        {"plain", 0, "plain"},
    };
    for (const auto &c : cases) {
        char name[64];
        std::strcpy(name, c.in);
        EXPECT_EQ(xpl_stripFileExtension(name), c.cut) << c.in;
        EXPECT_STREQ(name, c.out);
    }
    char name[64] = "show.xml";
    // The new extension brings its own dot. A name without an extension is left alone and gets
    // none.
    EXPECT_EQ(xpl_changeFileExtension(name, ".bak"), 1);
    EXPECT_STREQ(name, "show.bak");
    char bare[64] = "show";
    EXPECT_EQ(xpl_changeFileExtension(bare, ".bak"), 0);
    EXPECT_STREQ(bare, "show");
}

TEST(xplByteOrder, SwapsAndDetects) {
    EXPECT_EQ(xplSwapLong(0x11223344u), 0x44332211u);
    EXPECT_EQ(xplSwapShort(0xABCD), 0xCDAB);
    uint32_t v = 0x01020304;
    xplSwapLongInPlace(&v);
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_EQ(xplEndianDetect(), 1); // every machine this builds on is little-endian
}

TEST(xplEvents, OnlyPointerEventsMove) {
    xplEvent e{};
    xplEvent_init(&e);
    e.m_type = XPL_EVENT_POINTER;
    e.m_x = 32767;
    e.m_y = 10;
    xplEvent_offsetPointer(&e, 1, -20);
    // The coordinate is 16 bits wide and wraps: 32767 + 1 becomes -32768.
    EXPECT_EQ(e.m_x, -32768);
    EXPECT_EQ(e.m_y, -10);
    e.m_type = 2;
    xplEvent_offsetPointer(&e, 5, 5);
    EXPECT_EQ(e.m_y, -10);
}

namespace {
std::vector<uint32_t> g_timerRequests;
// Plays the host: it notes each request and answers that it worked, but never fires a timer. The
// size it reports leaves 8 bytes beyond xplTimer itself.
void recordingTimerCallback(uint32_t op, void *request) {
    g_timerRequests.push_back(op);
    auto *r = static_cast<xplTimerRequest *>(request);
    if (op == XPL_TIMER_GET_SIZE) r->m_param.m_ticks_p.m_result = sizeof(xplTimer) + 8;
    if (op == XPL_TIMER_ACTIVATE || op == XPL_TIMER_DEACTIVATE) r->m_param.m_activate_p.m_result = 1;
}
void noop(void *) {}
} // namespace

TEST(xplTimers, ChangeIntervalRestartsAnActiveTimerAndSkipsAnUnchangedOne) {
    xplTimer_init(recordingTimerCallback);
    g_timerRequests.clear();
    xplTimer *t = xplTimer_create(40, noop, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_active, 0);
    EXPECT_EQ(xplTimer_activate(t), 1);
    // Drops the requests made by creating and activating, so the checks below see only what
    // changing the interval causes.
    g_timerRequests.clear();
    EXPECT_EQ(xplTimer_changeInterval(t, 40), 1);
    EXPECT_TRUE(g_timerRequests.empty());
    EXPECT_EQ(xplTimer_changeInterval(t, 20), 1);
    // The order matters: the running timer is stopped before it is started again with the new
    // interval.
    EXPECT_EQ(g_timerRequests, (std::vector<uint32_t>{XPL_TIMER_DEACTIVATE, XPL_TIMER_ACTIVATE}));
    EXPECT_EQ(t->m_interval, 20);
    xplTimer_delete(t);
    // The callback is shared by the whole process; without this, later timers would go to the
    // recorder and never fire.
    xplTimer_init(zuvCS_xplTimerCallback);
}

TEST(xplHostGlue, TranslatesPortableCodes) {
    EXPECT_EQ(zuvCS_xplErr2ZUVErr(XPL_NOERR), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCS_xplErr2ZUVErr(XPL_PARAM_ERR), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCS_xplErr2ZUVErr(XPL_LOCKED_ERR), ZUVPLUGIN_LOCK_ERR);
    EXPECT_EQ(zuvCS_xplErr2ZUVErr(XPL_MEMALLOC_ERR), ZUVPLUGIN_MEMALLOC_ERR);
    // The specific reason is lost here: the caller sees only an unknown error.
    EXPECT_EQ(zuvCS_xplErr2ZUVErr(XPL_NOT_FOUND_ERR), ZUVPLUGIN_UNKNOWN_ERR);
}

// A null destination ends the process instead of returning an error, so the call runs in a child,
// whose error output must contain the argument's name.
TEST(xplAssertions, AStopsTheProcessWithTheArgumentName) {
    EXPECT_DEATH(xpl_memcpy(nullptr, "x", 1), "_dst");
}
