// zuv::gui::TimecodeEditing: the editing model of a timecode entry field,
// apart from any drawing: hours, minutes, seconds and frames (and a day count
// in front), a frame-rate code, the digit position being edited, typed digits
// under per-digit limits, moves between the parts, steps with wrap-around, and
// the drop-frame rule that keeps a frame count legal.
//
// Digit positions: without day editing 0-1 hours, 2-3 minutes, 4-5 seconds,
// 6-7 frames; with day editing 0 the day (1 unused), then 2-9 the same parts.
// Main thread only, like the field that holds it.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <utility>

class QKeyEvent;

namespace zuv::gui {

class ZUV_EXPORT TimecodeEditing {
  public:
    // What a typed character did.
    enum class Key {
        Taken,    // a digit was taken (or a day digit above 1 swallowed)
        Commit,   // Return or Enter on a value in range: the action is to be sent
        NotTaken, // the key goes on to the control's usual handling
    };

    int64_t days = 0, hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool showDays = false, editDays = false;

    // Codes 0-7: 23.98, 24, 25, 29.97 (drop-frame), 30, 50, 59.94 (drop-frame), 60.
    // Another code is kept but changes no frame count and is not drop-frame.
    void setFps(int64_t code);
    int64_t fps() const { return fps_; }
    // Frames per second of the code; 0 until a known code is set.
    int64_t maxFrames() const { return maxFrames_; }
    bool dropFrameTimecode() const { return dropFrame_; }

    // Loads a value: not a change; a part below zero becomes 0, and the
    // drop-frame rule may raise the frames.
    void setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f);
    // "HH:MM:SS:FF", always with ":" and without the day.
    std::string stringValue() const;
    // Every part within its range (none below zero).
    bool inRange() const;

    uint64_t editPosition() const { return editPosition_; }
    void setEditPosition(uint64_t position) { editPosition_ = position; }
    // Edited since the value was loaded or the action last sent.
    bool changed() const { return changed_; }
    // The action was sent: no change is pending.
    void actionSent() { changed_ = false; }

    // At a drop-frame rate, in the first second of a minute that is not a
    // tenth one, frames below the dropped count (2 or 4) become that count: false then.
    bool checkValidTimecode();
    // The tens or units digit of a part, under the maximum; advances the position.
    bool setMajorValue(int64_t &part, int digit, int64_t maximum);
    bool setMinorValue(int64_t &part, int digit, int64_t maximum);

    // One typed character: a digit, or Return (13) or Enter (3).
    Key typeCharacter(char32_t character);
    // A key press: the arrows move between the parts or step one (Taken),
    // Return and Enter type 13 and 3, a key of one character types it.
    Key keyDown(const QKeyEvent &event);
    void moveLeft();
    void moveRight();
    void moveUp() { step(1); }
    void moveDown() { step(-1); }

    // The drawn text: "HH:MM:SS;FF" (";" at drop-frame rates), after "<day>d "
    // when days are shown and the day is editable or above 0.
    std::string displayText() const;
    // The characters in front of the hour digits (0 when the day is editable).
    size_t editPositionOffset() const;
    // The two characters marking the part being edited: first index and count.
    std::pair<size_t, size_t> markedRange() const { return {editPositionOffset() + editPosition_ / 2 * 3, 2}; }

  private:
    // The number of digit positions, and the slot (position, or position + 2 without day editing).
    uint64_t positions() const { return editDays ? 10 : 8; }
    uint64_t slot() const { return editDays ? editPosition_ : editPosition_ + 2; }
    void advance() { editPosition_ = (editPosition_ + 1) % positions(); }
    void step(int direction);
    std::string dayPrefix() const;
    std::string partsText(const char *frameSeparator) const;

    int64_t fps_ = 0, maxFrames_ = 0;
    bool dropFrame_ = false;
    uint64_t editPosition_ = 0;
    bool changed_ = false;
};

} // namespace zuv::gui
