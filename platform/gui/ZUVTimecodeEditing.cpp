#include "ZUVTimecodeEditing.h"

#include "ZUVGUIEvents.h"

#include <QKeyEvent>

#include <cstdio>

namespace zuv::gui {

namespace {

struct Rate {
    int64_t maxFrames;
    bool dropFrame;
};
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
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    changed_ = false;
    checkValidTimecode();
}

std::string TimecodeEditing::stringValue() const {
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", uint32_t(hours), uint32_t(minutes), uint32_t(seconds),
                  uint32_t(frames));
    return text;
}

bool TimecodeEditing::inRange() const { return hours <= 23 && minutes <= 59 && seconds <= 59 && frames < maxFrames_; }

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
    case 1: hours = up ? (hours + 1) % 24 : (hours == 0 ? 23 : hours - 1); break;
    case 2:
    case 3: {
        int64_t &value = part == 2 ? minutes : seconds;
        value = up ? (value + 1) % 60 : (value == 0 ? 59 : value - 1);
        checkValidTimecode();
        break;
    }
    case 4:
        // Before a frame rate is set the frames take no step.
        if (maxFrames_ <= 0) return;
        if (up) {
            frames = (frames + 1) % maxFrames_;
            checkValidTimecode();
        } else {
            frames = frames == 0 ? maxFrames_ - 1 : frames - 1;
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

std::string TimecodeEditing::displayText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%s%02d", int(hours), int(minutes), int(seconds),
                  dropFrame_ ? ";" : ":", int(frames));
    return dayPrefix() + text;
}

size_t TimecodeEditing::editPositionOffset() const { return editDays ? 0 : dayPrefix().size(); }

} // namespace zuv::gui
