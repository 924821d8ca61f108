/*
 * Runs one table of frame sets through alignmentMoves and compares the moves it returns with
 * hand-worked ones. A move holds a frame's index, whether it is horizontal, and the new origin, so
 * aligning right edges still answers with an x for the left side. Frames already in place get no
 * move. Modes 0 to 5 align edges or centres, 6 to 11 distribute them, and a higher mode moves
 * nothing.
 */
#include "apps/Ivrent/model/ComponentAlignment.h"

#include <gtest/gtest.h>

using ivrent::AlignmentMove;
using ivrent::alignmentMoves;
using Frames = std::vector<ComponentRect>;
using Moves = std::vector<AlignmentMove>;

namespace {

ComponentRect at(float x, float y, float w = 20, float h = 20) { return {x, y, w, h}; }

struct AlignmentCase {
    const char *name;
    Frames frames;
    unsigned mode;
    std::optional<size_t> anchor;
    // Decides where the frames give no reference, as with centres when no frame has any width:
    // index 2 then gives 30.
    size_t first;
    Moves expected;
};

} // namespace

TEST(ComponentAlignment, ModesOnFrames) {
    // Distributing spaces the inner frames evenly between the outermost two: right edges 10, 200
    // and 60 give a step of 95, so the third must end at 105 and, 30 wide, starts at 75.
    const std::vector<AlignmentCase> cases = {
        {"left edges", {at(10, 0), at(40, 5), at(70, 9)}, 0, {}, 0, {{1, true, 10}, {2, true, 10}}},
        {"left edges to the anchor", {at(10, 0), at(40, 5), at(70, 9)}, 0, 2, 2, {{0, true, 70}, {1, true, 70}}},
        {"bottom edges to the anchor", {at(0, 10), at(0, 40)}, 5, 1, 1, {{0, false, 40}}},
        {"right edges all negative", {at(-70, 0), at(-40, 0)}, 2, {}, 0, {{0, true, -40}}},
        {"top edges all negative", {at(0, -70), at(0, -40)}, 3, {}, 1, {{0, false, -40}}},
        {"centre of the widest", {at(0, 0, 10), at(100, 0, 40), at(300, 0, 20)}, 1, {}, 0,
         {{0, true, 115}, {2, true, 110}}},
        {"equally wide: the earlier wins", {at(0, 0, 40), at(100, 0, 40)}, 1, {}, 0, {{1, true, 0}}},
        {"no width: the first selected's centre", {at(0, 0, 0), at(100, 0, 0), at(30, 0, 0)}, 1, {}, 2,
         {{0, true, 30}, {1, true, 30}}},
        {"vertical centres of the tallest", {at(0, 0, 10, 10), at(0, 100, 10, 50)}, 4, {}, 0, {{0, false, 120}}},
        {"one component", {at(5, 5)}, 0, {}, 0, {}},
        {"distribute left edges", {at(0, 0), at(100, 0), at(30, 0)}, 6, {}, 0, {{2, true, 50}}},
        {"distribute in selection order, not by place", {at(0, 0), at(90, 0), at(10, 0), at(300, 0)}, 6, {}, 0,
         {{1, true, 100}, {2, true, 200}}},
        {"distribute right edges", {at(0, 0, 10), at(100, 0, 100), at(30, 0, 30)}, 8, {}, 0, {{2, true, 75}}},
        {"distribute top edges", {at(0, 0), at(0, 100), at(0, 10)}, 9, {}, 0, {{2, false, 50}}},
        {"distribute vertical centres", {at(0, 0, 20, 20), at(0, 100, 20, 20), at(0, 10, 20, 40)}, 10, {}, 0,
         {{2, false, 40}}},
        {"distribute bottom edges", {at(0, 0), at(0, 100), at(0, 10)}, 11, {}, 0, {{2, false, 50}}},
        {"distribute two", {at(0, 0), at(100, 0)}, 6, {}, 0, {}},
        {"distribute with step 0", {at(0, 0), at(0, 0, 50), at(10, 0, 10)}, 6, {}, 0, {}},
        {"both outermost: step 0", {at(0, 0, 100), at(10, 0), at(20, 0)}, 6, {}, 0, {}},
        {"mode above 11", {at(0, 0), at(100, 0), at(30, 0)}, 12, {}, 0, {}},
    };
    for (const AlignmentCase &c : cases)
        EXPECT_EQ(alignmentMoves(c.frames, c.mode, c.anchor, c.first), c.expected) << c.name;
}
