// Qt key events as the keyboard device reads them.
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "preview/gui/ZUVPlayoutKeyEvents.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct RecordingKeys : PlayoutKeyResponderProtocol {
    std::vector<std::string> reports;
    void keyDown(PlayoutKeySender *, uint32_t key) override { reports.push_back("down " + std::to_string(key)); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { reports.push_back("up " + std::to_string(key)); }
    void jogFrames(PlayoutKeySender *, int32_t) override {}
    void shuttleSpeed(PlayoutKeySender *, int32_t) override {}
    void heldKeyUsedElsewhere(PlayoutKeySender *) override { reports.push_back("used"); }
    std::vector<std::string> taken() { return std::exchange(reports, {}); }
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

TEST(PlayoutKeyEvents, CtrlIsTheLoadKeyAndMetaIsNoKeyOfTheLiveTable) {
    RecordingKeys keys;
    PlayoutKeyboardDevice device;
    device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
    device.setDelegate(&keys);
    const QKeyEvent events[] = {
        QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier),
        QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier),
        QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier),
        QKeyEvent(QEvent::KeyPress, Qt::Key_Meta, Qt::NoModifier),
        QKeyEvent(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier),
    };
    for (const QKeyEvent &event : events) {
        const PlayoutKeyEventCode code = playoutKeyEventCode(event);
        if (code.modifierKey) device.flagsChanged(code.modifierFlags);
        else if (event.type() == QEvent::KeyPress) device.keyDown(code.keyCode);
        else device.keyUp(code.keyCode);
    }
    EXPECT_EQ(keys.reports, (std::vector<std::string>{"down 0", "down 3", "up 0"}));
}

// An operator window with a File menu, two buttons (the first has the
// focus), a text field and two shortcuts (F1 and Ctrl+S), and a dialog of the
// program that is no operator window, the keys sent through the window
// system's entry.
class KeyboardEventsTest : public ::testing::Test {
  protected:
    KeyboardEventsTest() {
        device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
        device.setDelegate(&keys);
        auto *layout = new QVBoxLayout(&window);
        auto *menus = new QMenuBar(&window);
        menus->addMenu("&File")->addAction("Close");
        layout->setMenuBar(menus);
        button = new QPushButton("Button", &window);
        otherButton = new QPushButton("Other", &window);
        field = new QLineEdit(&window);
        layout->addWidget(button);
        layout->addWidget(otherButton);
        layout->addWidget(field);
        for (QAction *action : {help, save}) {
            window.addAction(action);
            QObject::connect(action, &QAction::triggered, [this, action] { triggered.push_back(action->text().toStdString()); });
        }
        help->setShortcut(Qt::Key_F1);
        save->setShortcut(QKeySequence("Ctrl+S"));
        window.show();
        focusOn(button);
    }
    void focusOn(QWidget *widget) {
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        QApplication::processEvents();
    }

    RecordingKeys keys;
    PlayoutKeyboardDevice device;
    QWidget window, dialog;
    QPushButton *button = nullptr, *otherButton = nullptr;
    QLineEdit *field = nullptr;
    QAction *help = new QAction("help", &window), *save = new QAction("save", &window);
    std::vector<std::string> triggered;
    PlayoutKeyboardEvents events{&device, [this](const QWidget *w) { return w == &window; }};
};

TEST_F(KeyboardEventsTest, ManagerKeysOfTheOperatorWindowAreTheDevicesAndShortcutsSpendAHeldLoad) {
    using zuv::guitest::pressKey;
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> reports, triggered;
    };
    const Case cases[] = {
        // F1 is Play Video 1, before the window's own F1 shortcut.
        {"F1", Qt::Key_F1, Qt::NoModifier, {"down 2", "up 2"}, {}},
        // Ctrl held is Load: with F1 it loads onto the track, let go it does nothing more.
        {"Ctrl+F1", Qt::Key_F1, Qt::ControlModifier, {"down 0", "down 2", "up 2", "up 0"}, {}},
        // Alt held is On Air.
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, {"down 1", "down 2", "up 2", "up 1"}, {}},
        // Ctrl+S stays the window's shortcut and spends the held Load.
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, {"down 0", "used", "up 0"}, {"save"}},
        // Keys that are no manager keys go on to the window.
        {"S", Qt::Key_S, Qt::NoModifier, {}, {}},
    };
    for (const Case &c : cases) {
        triggered.clear();
        pressKey(c.key, c.modifiers);
        EXPECT_EQ(keys.taken(), c.reports) << c.name;
        EXPECT_EQ(triggered, c.triggered) << c.name;
    }
    // F7 held (rewind): its repeats are further key-downs, and it goes up once.
    for (const auto &[type, repeat] : {std::pair{QEvent::KeyPress, false}, {QEvent::KeyRelease, true},
                                       {QEvent::KeyPress, true}, {QEvent::KeyRelease, false}}) {
        QKeyEvent event(type, Qt::Key_F7, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(button, &event);
    }
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 9", "down 9", "up 9"}));
}

TEST_F(KeyboardEventsTest, ACtrlLetGoWhereTheWindowDoesNotHearItLoadsNothing) {
    dialog.show();
    struct Case {
        const char *name;
        QWidget *releasedIn; // null: the release never comes, the next key is F1
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"let go in the text field", field, {"down 0", "used", "up 0"}},
        {"let go in the dialog", &dialog, {"down 0", "used", "up 0"}},
        {"release missed, then F1", nullptr, {"down 0", "used", "up 0", "down 2", "up 2"}},
    };
    for (const Case &c : cases) {
        focusOn(button);
        QTest::keyPress(window.windowHandle(), Qt::Key_Control);
        if (c.releasedIn) {
            focusOn(c.releasedIn);
            QTest::keyRelease(c.releasedIn->window()->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        } else {
            zuv::guitest::pressKey(Qt::Key_F1);
        }
        EXPECT_EQ(keys.taken(), c.reports) << c.name;
    }
}

TEST_F(KeyboardEventsTest, ATextFieldKeepsItsKeysAndOtherWindowsAreLeftAlone) {
    using zuv::guitest::pressKey;
    focusOn(field);
    zuv::guitest::typeText("ab");
    pressKey(Qt::Key_A, Qt::ControlModifier); // select all: no Load
    pressKey(Qt::Key_F1);                    // the field ignores F1: the window's shortcut takes it
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(field->hasSelectedText());
    EXPECT_EQ(keys.taken(), std::vector<std::string>{});
    EXPECT_EQ(triggered, std::vector<std::string>{"help"});

    // A dialog of the program is no operator window.
    dialog.show();
    focusOn(&dialog);
    pressKey(Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(keys.taken(), std::vector<std::string>{});

    // Back in the operator window, away from the field, F1 is the device's again.
    focusOn(button);
    pressKey(Qt::Key_F1);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 2", "up 2"}));
}

// Load (Ctrl) and On Air (Alt) are also the desktop's keys: only a deliberate
// press and release acts. What the responder is told: a held key "used"
// before its release acts on nothing; Ctrl or Alt with F1 acts on the track.
TEST_F(KeyboardEventsTest, LoadAndOnAirActOnADeliberatePressAndReleaseOnly) {
    constexpr double kTapSeconds = 0.2;
    constexpr int kFrameMs = 40;
    events.setTapSeconds(kTapSeconds);
    dialog.show();
    QWindow *handle = window.windowHandle();
    const QPoint inside = button->mapTo(&window, button->rect().center());
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) { QTest::keyPress(handle, key, held); };
    auto release = [&](Qt::Key key, Qt::KeyboardModifiers held) { QTest::keyRelease(handle, key, held); };
    // A press and release, the modifiers pressed before the key and let go after it.
    auto pressKey = [&](Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
        press(key, held);
        release(key, held);
    };
    auto altTap = [&](const std::function<void()> &during) {
        press(Qt::Key_Alt);
        during();
        release(Qt::Key_Alt, Qt::AltModifier);
    };
    const std::vector<std::string> nothing{"down 1", "used", "up 1"}, onAir{"down 1", "up 1"};
    struct Case {
        const char *name;
        std::function<void()> keys;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        // Accidental: nothing is loaded or goes on air.
        {"bare Ctrl", [&] { pressKey(Qt::Key_Control); }, {"down 0", "used", "up 0"}},
        {"Alt, the pointer moved",
         [&] {
             QTest::mouseMove(handle, inside);
             altTap([&] { QTest::mouseMove(handle, inside + QPoint(3, 0)); });
         },
         nothing},
        {"Alt, a mouse button pressed (Alt+drag)",
         [&] {
             QTest::mouseMove(handle, inside);
             altTap([&] {
                 QTest::mousePress(handle, Qt::LeftButton, Qt::AltModifier, inside);
                 QTest::mouseRelease(handle, Qt::LeftButton, Qt::AltModifier, inside);
             });
         },
         nothing},
        {"Alt, the window manager moved the window (Alt+drag, its pointer grabbed)",
         [&] { altTap([&] { window.move(window.pos() + QPoint(40, 30)); QApplication::processEvents(); }); }, nothing},
        {"Alt, the pointer elsewhere at the release",
         [&] { altTap([&] { QCursor::setPos(QCursor::pos() + QPoint(500, 500)); }); }, nothing},
        // The window manager takes the Tab and the Alt release goes to the window it activates.
        {"Alt+Tab, another window takes the keys",
         [&] {
             press(Qt::Key_Alt);
             ASSERT_TRUE(zuv::guitest::activate(&dialog));
         },
         nothing},
        {"Alt+F, the File menu", [&] { pressKey(Qt::Key_F, Qt::AltModifier); }, nothing},
        {"Alt+Shift, a layout switch", [&] { pressKey(Qt::Key_Shift, Qt::AltModifier); }, nothing},
        {"Alt held past the tap time", [&] { altTap([&] { QTest::qWait(int(kTapSeconds * 1000) + kFrameMs); }); },
         nothing},
        {"Alt, the focus moved to another control", [&] { altTap([&] { otherButton->setFocus(); }); }, nothing},
        {"Alt, the window lost the activation and got it back",
         [&] {
             altTap([&] {
                 ASSERT_TRUE(zuv::guitest::activate(&dialog));
                 ASSERT_TRUE(zuv::guitest::activate(&window));
             });
         },
         nothing},
        // Deliberate: as the keys' table says.
        {"Alt tap", [&] { pressKey(Qt::Key_Alt); }, onAir},
        {"Alt+F1", [&] { pressKey(Qt::Key_F1, Qt::AltModifier); }, {"down 1", "down 2", "up 2", "up 1"}},
        {"Ctrl+F1", [&] { pressKey(Qt::Key_F1, Qt::ControlModifier); }, {"down 0", "down 2", "up 2", "up 0"}},
        {"Alt+F1 held past the tap time",
         [&] {
             altTap([&] {
                 press(Qt::Key_F1, Qt::AltModifier);
                 release(Qt::Key_F1, Qt::AltModifier);
                 QTest::qWait(int(kTapSeconds * 1000) + kFrameMs);
             });
         },
         {"down 1", "down 2", "up 2", "up 1"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(zuv::guitest::activate(&window)) << c.name;
        focusOn(button);
        keys.taken();
        c.keys();
        EXPECT_EQ(keys.taken(), c.told) << c.name;
        EXPECT_EQ(device.modifierFlags(), 0u) << c.name;
        zuv::guitest::closeMenus();
    }
    // The Alt tap was the operator's: the menu bar did not take the keys.
    focusOn(button);
    pressKey(Qt::Key_Alt);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(keys.taken(), onAir);
}

} // namespace
