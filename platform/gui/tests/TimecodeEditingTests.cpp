// Timecode editing: typed digits under their limits, Return, the drop-frame
// rule, moves and steps, and the drawn text with its marked part.
#include "platform/gui/ZUVTimecodeEditing.h"

#include <gtest/gtest.h>

using zuv::gui::TimecodeEditing;
using Key = TimecodeEditing::Key;

namespace {

// Types the characters one by one; the results in order.
std::vector<Key> type(TimecodeEditing &editing, std::u32string_view keys) {
    std::vector<Key> results;
    for (const char32_t key : keys) results.push_back(editing.typeCharacter(key));
    return results;
}

TimecodeEditing at(int64_t fps, int64_t h, int64_t m, int64_t s, int64_t f) {
    TimecodeEditing editing;
    editing.setFps(fps);
    editing.setHoursMinutesSecondsFrames(h, m, s, f);
    return editing;
}

} // namespace

TEST(TimecodeEditing, HourDigitsAndReturn) {
    TimecodeEditing editing = at(2, 19, 0, 0, 0);
    // The tens digit is checked alone: 2 over 19 gives 29, and Return is refused.
    EXPECT_EQ(type(editing, U"2"), std::vector<Key>{Key::Taken});
    EXPECT_EQ(editing.hours, 29);
    EXPECT_EQ(editing.editPosition(), 1u);
    EXPECT_EQ(editing.typeCharacter(13), Key::NotTaken);
    // The units digit may not pass 23: 5 is refused, 3 taken; then Return and Enter commit.
    EXPECT_EQ(type(editing, U"53"), (std::vector<Key>{Key::NotTaken, Key::Taken}));
    EXPECT_EQ(editing.hours, 23);
    EXPECT_TRUE(editing.changed());
    EXPECT_EQ(editing.typeCharacter(13), Key::Commit);
    EXPECT_EQ(editing.typeCharacter(3), Key::Commit);
    EXPECT_EQ(editing.typeCharacter(U'x'), Key::NotTaken);
}

TEST(TimecodeEditing, FrameDigitsFollowTheRate) {
    const struct {
        int64_t fps;
        std::u32string keys;
        int64_t frames;
        std::vector<Key> results;
    } cases[] = {
        {4, U"3", 0, {Key::NotTaken}},                   // 30: tens 0-2
        {4, U"29", 29, {Key::Taken, Key::Taken}},        // up to 29
        {2, U"25", 20, {Key::Taken, Key::NotTaken}},     // 25: up to 24
        {2, U"24", 24, {Key::Taken, Key::Taken}},
        {5, U"5", 0, {Key::NotTaken}},                   // 50: tens 0-4
        {6, U"59", 59, {Key::Taken, Key::Taken}},        // 59.94: tens 0-5
        {99, U"1", 0, {Key::NotTaken}},                  // no rate yet: no frame digit
    };
    for (const auto &c : cases) {
        TimecodeEditing editing = at(c.fps, 1, 2, 3, 0);
        editing.setEditPosition(6);
        EXPECT_EQ(type(editing, c.keys), c.results) << c.fps;
        EXPECT_EQ(editing.frames, c.frames) << c.fps;
    }
    // After the last frame digit the position wraps to the first.
    TimecodeEditing editing = at(4, 0, 0, 0, 0);
    type(editing, U"01020304");
    EXPECT_EQ(editing.stringValue(), "01:02:03:04");
    EXPECT_EQ(editing.editPosition(), 0u);
}

TEST(TimecodeEditing, DropFrameMinutesSkipTheirFirstFrames) {
    const struct {
        int64_t fps, minutes, frames, expected;
    } loads[] = {
        {3, 1, 0, 2}, {3, 1, 1, 2}, {3, 1, 2, 2}, {3, 10, 0, 0}, {3, 0, 0, 0},
        {6, 1, 0, 4}, {6, 1, 3, 4}, {6, 1, 4, 4}, {4, 1, 0, 0},
    };
    for (const auto &l : loads)
        EXPECT_EQ(at(l.fps, 0, l.minutes, 0, l.frames).frames, l.expected) << l.fps << " " << l.minutes << " " << l.frames;
    // Typed too: 00:01:00 then frame 00 becomes 02.
    TimecodeEditing editing = at(3, 0, 0, 0, 0);
    type(editing, U"00010000");
    EXPECT_EQ(editing.frames, 2);
    // A drop-frame value still reads with ":".
    EXPECT_EQ(editing.stringValue(), "00:01:00:02");
    EXPECT_EQ(editing.displayText(), "00:01:00;02");
    // Stepping down from the first legal frame wraps to the minute's last, without carry.
    editing.setEditPosition(6);
    editing.moveDown();
    EXPECT_EQ(editing.stringValue(), "00:01:00:29");
}

TEST(TimecodeEditing, StepsWrapWithoutCarrying) {
    TimecodeEditing editing = at(2, 23, 59, 59, 24);
    editing.moveUp(); // hours
    EXPECT_EQ(editing.stringValue(), "00:59:59:24");
    editing.moveRight();
    editing.moveUp(); // minutes
    EXPECT_EQ(editing.stringValue(), "00:00:59:24");
    editing.moveRight();
    editing.moveRight();
    editing.moveUp(); // frames
    EXPECT_EQ(editing.stringValue(), "00:00:59:00");
    editing.moveDown();
    EXPECT_EQ(editing.stringValue(), "00:00:59:24");
    editing.moveRight(); // past the frames: back to the hours
    EXPECT_EQ(editing.editPosition(), 0u);
    editing.moveDown();
    EXPECT_EQ(editing.hours, 23);
    editing.moveLeft(); // from the hours to the frames
    EXPECT_EQ(editing.editPosition(), 6u);
    editing.setEditPosition(3);
    editing.moveLeft(); // back to the first digit of the previous part
    EXPECT_EQ(editing.editPosition(), 0u);

    // Before a frame rate is set the frames take no step.
    TimecodeEditing unset;
    unset.setEditPosition(6);
    unset.moveUp();
    unset.moveDown();
    EXPECT_EQ(unset.frames, 0);
    EXPECT_FALSE(unset.changed());
}

TEST(TimecodeEditing, ALoadedValueIsNoChange) {
    TimecodeEditing editing = at(2, 1, 2, 3, 4);
    EXPECT_FALSE(editing.changed());
    editing.moveUp();
    EXPECT_TRUE(editing.changed());
    editing.actionSent();
    EXPECT_FALSE(editing.changed());
    editing.setHoursMinutesSecondsFrames(5, 6, 7, 8);
    EXPECT_FALSE(editing.changed());
}

TEST(TimecodeEditing, DaysShowWhenEditableOrAboveZero) {
    TimecodeEditing editing = at(2, 1, 2, 3, 4);
    editing.showDays = true;
    EXPECT_EQ(editing.displayText(), "01:02:03:04");
    editing.days = 1;
    EXPECT_EQ(editing.displayText(), "1d 01:02:03:04");
    // The hours stand after the prefix.
    EXPECT_EQ(editing.markedRange(), (std::pair<size_t, size_t>{3, 2}));
    editing.days = 0;
    editing.editDays = true;
    EXPECT_EQ(editing.displayText(), "0d 01:02:03:04");
    // Position 0 marks the day and its "d"; the day takes 0 or 1 and the position skips to the hours.
    EXPECT_EQ(editing.markedRange(), (std::pair<size_t, size_t>{0, 2}));
    EXPECT_EQ(type(editing, U"5"), std::vector<Key>{Key::Taken});
    EXPECT_EQ(editing.days, 0);
    EXPECT_EQ(editing.editPosition(), 0u);
    EXPECT_EQ(type(editing, U"1"), std::vector<Key>{Key::Taken});
    EXPECT_EQ(editing.days, 1);
    EXPECT_EQ(editing.editPosition(), 2u);
    EXPECT_EQ(editing.markedRange(), (std::pair<size_t, size_t>{3, 2}));
    // Steps keep the day at 0 or 1.
    editing.setEditPosition(0);
    editing.moveUp();
    EXPECT_EQ(editing.days, 1);
    editing.moveDown();
    editing.moveDown();
    EXPECT_EQ(editing.days, 0);
    // With day editing the frames are positions 8 and 9.
    editing.moveLeft();
    EXPECT_EQ(editing.editPosition(), 8u);
}
