#include "platform/gui/ZUVTimecodeEditing.h"

#include "platform/gui/ZUVGUIEvents.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstdio>

namespace zuv::gui {

namespace {

struct Rate {
    int64_t maxFrames;
    bool dropFrame;
};
// One step of a part that counts 0 to count - 1, wrapping at both ends; a
// part stored below zero steps into the range.
int64_t stepped(int64_t value, int64_t count, bool up) {
    if (up) return value < 0 ? 0 : (value + 1) % count;
    return value <= 0 ? count - 1 : value - 1;
}

constexpr Rate Rates[8] = {{24, false}, {24, false}, {25, false}, {30, true},
                           {30, false}, {50, false}, {60, true},  {60, false}};

} // namespace

void TimecodeEditing::setFps(int64_t code) {
    fps_ = code;
    dropFrame_ = false;
    if (code < 0 || code > 7) return;
    maxFrames_ = Rates[code].maxFrames;
    dropFrame_ = Rates[code].dropFrame;
}

void TimecodeEditing::setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f) {
    // A timecode has no negative part: one below zero loads as 0, so that the
    // field shows and commits the same value. Parts above their range stay
    // (as while typing) and are refused by Return.
    hours = std::max<int64_t>(h, 0);
    minutes = std::max<int64_t>(m, 0);
    seconds = std::max<int64_t>(s, 0);
    frames = std::max<int64_t>(f, 0);
    changed_ = false;
    checkValidTimecode();
}

std::string TimecodeEditing::stringValue() const { return partsText(":"); }

// The committed and the drawn text print the parts alike, so they always agree.
std::string TimecodeEditing::partsText(const char *frameSeparator) const {
    char text[128];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%s%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), frameSeparator,
                  static_cast<long long>(frames));
    return text;
}

bool TimecodeEditing::inRange() const {
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59 &&
           frames >= 0 && frames < maxFrames_;
}

bool TimecodeEditing::checkValidTimecode() {
    if (!dropFrame_ || seconds != 0 || minutes % 10 == 0) return true;
    const int64_t dropped = maxFrames_ == 60 ? 4 : 2;
    if (frames >= dropped) return true;
    frames = dropped;
    return false;
}

bool TimecodeEditing::setMajorValue(int64_t &part, int digit, int64_t maximum) {
    if (digit > maximum) return false;
    part = digit * 10 + part % 10;
    advance();
    changed_ = true;
    return true;
}

bool TimecodeEditing::setMinorValue(int64_t &part, int digit, int64_t maximum) {
    const int64_t value = part / 10 * 10 + digit;
    if (value > maximum) return false;
    part = value;
    advance();
    changed_ = true;
    return true;
}

TimecodeEditing::Key TimecodeEditing::typeCharacter(char32_t character) {
    if (character == 13 || character == 3) {
        if (!inRange()) return Key::NotTaken;
        checkValidTimecode();
        return Key::Commit;
    }
    if (character < U'0' || character > U'9') return Key::NotTaken;
    const int digit = int(character - U'0');
    // The frame tens may not reach the rate's count (2 at 24, 25 and 30; 4 at 50; 5 at 60).
    const int64_t frameTens = maxFrames_ / 10 - (maxFrames_ % 10 == 0 ? 1 : 0);
    bool taken = false;
    switch (slot()) {
    case 0:
        if (digit <= 1) {
            days = digit;
            editPosition_ = (editPosition_ + 2) % positions();
            changed_ = true;
        }
        return Key::Taken;
    case 2: return setMajorValue(hours, digit, 2) ? Key::Taken : Key::NotTaken;
    case 3: return setMinorValue(hours, digit, 23) ? Key::Taken : Key::NotTaken;
    case 4: taken = setMajorValue(minutes, digit, 5); break;
    case 5: taken = setMinorValue(minutes, digit, 59); break;
    case 6: taken = setMajorValue(seconds, digit, 5); break;
    case 7: taken = setMinorValue(seconds, digit, 59); break;
    // Before a frame rate is set the frames take no digit.
    case 8: taken = maxFrames_ > 0 && setMajorValue(frames, digit, frameTens); break;
    case 9: taken = maxFrames_ > 0 && setMinorValue(frames, digit, maxFrames_ - 1); break;
    default: return Key::NotTaken;
    }
    if (!taken) return Key::NotTaken;
    checkValidTimecode();
    return Key::Taken;
}

TimecodeEditing::Key TimecodeEditing::keyDown(const QKeyEvent &event) {
    // Virtual key codes of the keys that move and commit.
    enum : uint16_t { KeyReturn = 0x24, KeyEnter = 0x4C, KeyLeft = 0x7B, KeyRight = 0x7C, KeyDown = 0x7D, KeyUp = 0x7E };
    const uint16_t code = virtualKeyCode(event);
    switch (code) {
    case KeyLeft: moveLeft(); return Key::Taken;
    case KeyRight: moveRight(); return Key::Taken;
    case KeyUp: moveUp(); return Key::Taken;
    case KeyDown: moveDown(); return Key::Taken;
    case KeyReturn: return typeCharacter(13);
    case KeyEnter: return typeCharacter(3);
    default: {
        const QString text = event.text();
        return text.size() == 1 ? typeCharacter(text.at(0).unicode()) : Key::NotTaken;
    }
    }
}

void TimecodeEditing::moveLeft() {
    const uint64_t lastPart = editDays ? 8 : 6;
    editPosition_ = editPosition_ <= 1 ? lastPart : (editPosition_ - 2) / 2 * 2;
}

void TimecodeEditing::moveRight() {
    const uint64_t lastPart = editDays ? 8 : 6;
    editPosition_ = editPosition_ < lastPart ? (editPosition_ + 2) / 2 * 2 : 0;
}

void TimecodeEditing::step(int direction) {
    const uint64_t part = editPosition_ / 2 + (editDays ? 0 : 1);
    const bool up = direction > 0;
    switch (part) {
    case 0:
        if (up && days <= 0) ++days;
        else if (!up && days > 0) --days;
        break;
    case 1: hours = stepped(hours, 24, up); break;
    case 2:
    case 3: {
        int64_t &value = part == 2 ? minutes : seconds;
        value = stepped(value, 60, up);
        checkValidTimecode();
        break;
    }
    case 4:
        // Before a frame rate is set the frames take no step.
        if (maxFrames_ <= 0) return;
        if (up) {
            frames = stepped(frames, maxFrames_, true);
            checkValidTimecode();
        } else {
            frames = stepped(frames, maxFrames_, false);
            // Below the first legal frame of a dropped minute: round to the minute's last frame.
            if (!checkValidTimecode()) frames = maxFrames_ - 1;
        }
        break;
    default: return;
    }
    changed_ = true;
}

std::string TimecodeEditing::dayPrefix() const {
    if (!showDays || !(editDays || days > 0)) return {};
    return std::to_string(days) + "d ";
}

std::string TimecodeEditing::displayText() const { return dayPrefix() + partsText(dropFrame_ ? ";" : ":"); }

size_t TimecodeEditing::editPositionOffset() const { return editDays ? 0 : dayPrefix().size(); }

} // namespace zuv::gui
