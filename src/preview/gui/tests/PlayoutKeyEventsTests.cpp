// Qt key events as the keyboard device reads them.
#include "PlayoutKeyboardDevice.h"
#include "ZUVPlayoutKeyEvents.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

struct RecordingKeys : PlayoutKeyResponderProtocol {
    std::vector<std::string> reports;
    void keyDown(PlayoutKeySender *, uint32_t key) override { reports.push_back("down " + std::to_string(key)); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { reports.push_back("up " + std::to_string(key)); }
    void jogFrames(PlayoutKeySender *, int32_t) override {}
    void shuttleSpeed(PlayoutKeySender *, int32_t) override {}
};

TEST(PlayoutKeyEvents, KeysAndModifiersFollowQtsConvention) {
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t code, flags;
        bool modifierKey;
    };
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, 122, 0, false},
        {QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier, 109, 0x20000, false},
        {QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, 123, 0, false},
        {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 126, 0, false},
        {QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, 49, 0, false},
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 53, 0, false},
        {QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier, 34, 0x100000, false},   // Ctrl is Command
        {QEvent::KeyPress, Qt::Key_Meta, Qt::NoModifier, 0x3B, 0x40000, true},     // Meta is Control
        {QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier, 0x3B, 0, true},
        {QEvent::KeyPress, Qt::Key_Alt, Qt::MetaModifier, 0x3A, 0xC0000, true},    // Alt is Option
        {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 0x37, 0x100000, true},
    };
    for (const Case &c : cases) {
        const QKeyEvent event(c.type, c.key, c.modifiers);
        const PlayoutKeyEventCode code = playoutKeyEventCode(event);
        EXPECT_EQ(code.keyCode, c.code) << c.key;
        EXPECT_EQ(code.modifierFlags, c.flags) << c.key;
        EXPECT_EQ(code.modifierKey, c.modifierKey) << c.key;
    }
}

TEST(PlayoutKeyEvents, MetaIsTheLoadKeyAndCtrlIsNoKeyOfTheLiveTable) {
    RecordingKeys keys;
    PlayoutKeyboardDevice device;
    device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
    device.setDelegate(&keys);
    const QKeyEvent events[] = {
        QKeyEvent(QEvent::KeyPress, Qt::Key_Meta, Qt::NoModifier),
        QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::MetaModifier),
        QKeyEvent(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier),
        QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier),
        QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier),
    };
    for (const QKeyEvent &event : events) {
        const PlayoutKeyEventCode code = playoutKeyEventCode(event);
        if (code.modifierKey) device.flagsChanged(code.modifierFlags);
        else if (event.type() == QEvent::KeyPress) device.keyDown(code.keyCode);
        else device.keyUp(code.keyCode);
    }
    EXPECT_EQ(keys.reports, (std::vector<std::string>{"down 0", "down 3", "up 0"}));
}

} // namespace
