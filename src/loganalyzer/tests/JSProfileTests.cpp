/*
 * Checks the loading, squashing and CSV output of call profiles. The tests describe calls as
 * depth, name and time, turn them into stream bytes with profileOf and load these from memory.
 * Trees are compared as short strings such as "a(b(c) d) e", or node by node where times, call
 * counts or pointers matter.
 */
#include "loganalyzer/ZUVJSProfile.h"
#include "loganalyzer/tests/ZUVJSProfileTestStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using zuv::jsprofiletest::Call;
using zuv::jsprofiletest::profileOf;

ZUVJSProfile::Roots load(const std::string &bytes) {
    std::istringstream stream(bytes);
    return ZUVJSProfile::loadProfileFromStream(stream);
}

// "name(child child ...)" for a tree, children in order.
std::string shape(const ZUVJSProfile &node) {
    std::string out = *node.function();
    if (node.children() == 0) return out;
    out += "(";
    for (const ZUVJSProfile *child : node.childArray()) out += shape(*child) + (child->next() ? " " : "");
    return out + ")";
}

// Roots are separated by a space, as siblings are within a tree; no roots give an empty string.
std::string shapes(const ZUVJSProfile::Roots &roots) {
    std::string out;
    for (const auto &root : roots) out += (out.empty() ? "" : " ") + shape(*root);
    return out;
}

TEST(JSProfile, RecordsBuildTreesByDepth) {
    const struct {
        std::vector<Call> calls;
        const char *trees;
    } cases[] = {
        {{{0, "a"}, {1, "b"}, {2, "c"}, {1, "d"}, {0, "e"}}, "a(b(c) d) e"},
        {{{0, "a"}, {1, "b"}, {3, "c"}, {3, "d"}}, "a(b(c d))"},
        {{{0, "a"}, {1, "b"}, {2, "c"}, {2, "x"}, {1, "d"}}, "a(b(c x) d)"},
        // a stream that does not begin at depth 0 loses what has no parent
        {{{1, "lost"}, {2, "below"}, {0, "a"}, {1, "b"}}, "a(b)"},
    };
    // A record goes below the nearest earlier one of smaller depth. Depth 3 straight after depth 1
    // therefore makes c a child of b, and d at the same depth its sibling.
    for (const auto &c : cases) EXPECT_EQ(shapes(load(profileOf(c.calls))), c.trees);
}

TEST(JSProfile, NamesAreInternedPerLoad) {
    const std::string bytes = profileOf({{0, "a"}, {1, "x"}, {1, "x"}});
    const auto roots = load(bytes);
    ASSERT_EQ(roots[0]->children(), 2u);
    // The pointers are compared, not the texts: equal names share one string within a load. The
    // two calls of x still stay separate children with one call each.
    EXPECT_EQ(roots[0]->childAtIndex(0)->function(), roots[0]->childAtIndex(1)->function());
    EXPECT_EQ(roots[0]->childAtIndex(0)->calls(), 1u);
    // The second load lives until the end of this statement, so both strings exist during the
    // comparison and cannot share an address.
    EXPECT_NE(load(bytes)[0]->childAtIndex(0)->function(), roots[0]->childAtIndex(0)->function());
    EXPECT_EQ(roots[0]->childAtIndex(0), roots[0]->firstChild());
    EXPECT_EQ(roots[0]->childAtIndex(2), nullptr);
    EXPECT_EQ(roots[0]->childAtIndex(-1), nullptr);
    EXPECT_EQ(roots[0]->childAtIndex(1)->parent(), roots[0].get());
    EXPECT_EQ(roots[0]->lastChild(), roots[0]->childAtIndex(1));
}

TEST(JSProfile, ShortStreamsKeepTheirWholeRecords) {
    EXPECT_TRUE(load(std::string(91, 'a')).empty());
    const std::string three = profileOf({{0, "a", 5}, {1, "b", 3}, {0, "c", 7}});
    // The 50 bytes after the third record are too few for another and leave the tree unchanged.
    EXPECT_EQ(shapes(load(three + std::string(50, '\x01'))), "a(b) c");
    const auto roots = load(three);
    EXPECT_EQ(roots[0]->timer(), 5u);
    EXPECT_EQ(roots[0]->firstChild()->timer(), 3u);
}

// Self time is a node's time less that of its children: b has 60 - 20 = 40. When the last call is
// also c, its 30 joins the 20 of the nested c, giving 50 and two calls. The order is that of
// completion, so c comes before the b that encloses it.
TEST(JSProfile, SquashGivesPerFunctionSelfTimes) {
    struct Expected {
        std::string name;
        uint64_t timer;
        uint32_t calls;
    };
    const struct {
        const char *d;
        std::vector<Expected> children;
    } cases[] = {
        {"d", {{"c", 20, 1}, {"b", 40, 1}, {"d", 30, 1}}},
        {"c", {{"c", 50, 2}, {"b", 40, 1}}},
    };
    for (const auto &c : cases) {
        auto roots = load(profileOf({{0, "a", 100}, {1, "b", 60}, {2, "c", 20}, {1, c.d, 30}}));
        ZUVJSProfile &a = *roots[0];
        a.squash();
        std::vector<Expected> got;
        for (const ZUVJSProfile *child : a.childArray()) {
            got.push_back({*child->function(), child->timer(), child->calls()});
            EXPECT_EQ(child->children(), 0u);
        }
        ASSERT_EQ(got.size(), c.children.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.children[i].name);
            EXPECT_EQ(got[i].timer, c.children[i].timer) << got[i].name;
            EXPECT_EQ(got[i].calls, c.children[i].calls) << got[i].name;
        }
        // The root keeps its total, its own 10 plus the 90 of its children, and not its self time.
        EXPECT_EQ(a.timer(), 100u);
        a.squash(); // a flattened node stays as it is
        EXPECT_EQ(a.timer(), 100u);
        EXPECT_EQ(a.children(), c.children.size());
    }
}

// Holding b at 0 instead of 10 - 30 is also what lets the root's time grow from 100 to 120.
TEST(JSProfile, ChildrenLongerThanTheirParentLeaveASelfTimeOfZero) {
    auto roots = load(profileOf({{0, "a", 100}, {1, "b", 10}, {2, "c", 30}}));
    roots[0]->squash();
    ASSERT_EQ(roots[0]->children(), 2u);
    EXPECT_EQ(*roots[0]->childAtIndex(0)->function(), "c");
    EXPECT_EQ(roots[0]->childAtIndex(1)->timer(), 0u); // b, not 2^64 - 20
    // the root's time is the sum of the self times: 90 + 0 + 30
    EXPECT_EQ(roots[0]->timer(), 120u);
}

TEST(JSProfile, WritesCSV) {
    std::ostringstream csv;
    ZUVJSProfile::writeCSVHeadersToStream(csv);
    auto roots = load(profileOf({{0, "main", 2469134}, {1, "draw", 1234567}, {1, "say \"hi\"", 0}}));
    roots[0]->writeCSVToStream(csv);
    for (const ZUVJSProfile *child : roots[0]->childArray()) child->writeCSVToStream(csv);
    // The share is taken from the parent's time, 1234567 of 2469134 being exactly half, and a root
    // counts as 100. Milliseconds are whole numbers, and quotes within a name are doubled.
    EXPECT_EQ(csv.str(), "Function,ns,ms,% parent,calls\n"
                         "\"main\",2469134,2,100.00,1\n"
                         "\"draw\",1234567,1,50.00,1\n"
                         "\"say \"\"hi\"\"\",0,0,0.00,1\n");
}

TEST(JSProfile, WideSiblingListsAndDeepTreesAreReleasedAndSquashed) {
    std::vector<Call> calls{{0, "root", 1000000}};
    for (int i = 0; i < 200000; ++i) calls.push_back({1, "leaf", 1});
    // The first of these is a sibling of the leaves and each later one a child of the one before,
    // a chain of 59999 nodes. The shape helper recurses, so this test compares counts instead.
    for (uint16_t depth = 1; depth < 60000; ++depth) calls.push_back({depth, "deep", 1});
    const std::string bytes = profileOf(calls);
    EXPECT_EQ(load(bytes).size(), 1u); // released whole, without recursion
    auto roots = load(bytes);
    ASSERT_EQ(roots.size(), 1u);
    roots[0]->squash();
    EXPECT_EQ(roots[0]->children(), 2u);
    EXPECT_EQ(roots[0]->childAtIndex(0)->calls(), 200000u);
    EXPECT_EQ(roots[0]->childAtIndex(1)->calls(), 59999u);
}

} // namespace
