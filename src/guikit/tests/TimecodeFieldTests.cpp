// The editable timecode field: typing under the frame rate and the drop-frame
// rule, arrows, committing with Return and by leaving, clicks on pairs, and
// its archived settings.
#include "guikit/ZUVTimecodeField.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ActionTarget : public QObject {
    Q_OBJECT
  public:
    std::vector<std::string> values;
    Q_INVOKABLE void timecodeChanged(QObject *sender) {
        values.push_back(static_cast<ZUVTimecodeField *>(sender)->stringValue());
    }
};

// A window with the field and a line edit to move the focus to.
struct Window {
    QWidget window;
    ZUVTimecodeField *field = new ZUVTimecodeField;
    QLineEdit *other = new QLineEdit;
    ActionTarget target;
    Window() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        field->setTarget(&target);
        field->setAction("timecodeChanged");
        window.show();
        window.activateWindow();
        field->setFocus();
        QApplication::processEvents();
    }
    void type(const char *keys) {
        for (const char *k = keys; *k; ++k) QTest::keyClick(field, *k);
    }
};

std::string value(const ZUVTimecodeField &field) { return field.stringValue(); }

} // namespace

TEST(TimecodeField, DropFrameTypingRaisesTheDroppedFramesOfAMinuteStart) {
    struct Case {
        int64_t fps;
        const char *typed, *expected;
    } cases[] = {
        {3, "00010000", "00:01:00:02"}, // 29.97 drop-frame
        {3, "00100000", "00:10:00:00"}, // every tenth minute keeps them
        {0, "00010000", "00:01:00:00"}, // 23.98 drops no frames
        {4, "00010000", "00:01:00:00"},
    };
    for (const Case &c : cases) {
        Window w;
        w.field->setFps(c.fps);
        w.type(c.typed);
        EXPECT_EQ(value(*w.field), c.expected) << c.fps << " " << c.typed;
    }
}

TEST(TimecodeField, TheFrameSeparatorFollowsTheRate) {
    ZUVTimecodeField field;
    for (const auto &[fps, separator] : std::vector<std::pair<int64_t, char>>{{0, ':'}, {3, ';'}, {6, ';'}, {7, ':'}}) {
        field.setFps(fps);
        EXPECT_EQ(field.editing().displayText()[8], separator) << fps;
        EXPECT_EQ(value(field)[8], ':') << fps; // the string value always has colons
    }
}

TEST(TimecodeField, DigitsAboveAPairsLimitAreRefusedAndPassedOn) {
    struct Case {
        int64_t fps;
        uint64_t position;
        int64_t hours;
        char digit;
        bool taken;
    } cases[] = {
        {2, 6, 0, '3', false}, // frame tens at 25 fps: at most 2
        {2, 6, 0, '2', true},
        {7, 6, 0, '5', true},  // at 60 fps: at most 5
        {5, 6, 0, '5', false}, // at 50 fps: at most 4
        {2, 0, 0, '3', false}, // hours tens: at most 2
        {2, 1, 20, '5', false}, // 25 hours
        {2, 1, 20, '3', true},
    };
    for (const Case &c : cases) {
        Window w;
        w.field->setFps(c.fps);
        w.field->setHoursMinutesSecondsFrames(c.hours, 0, 0, 0);
        w.field->editing().setEditPosition(c.position);
        // A refused key goes on to the window: the press reaches its parent.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.digit - '0'), Qt::NoModifier, QString(QChar(c.digit)));
        QApplication::sendEvent(w.field, &press);
        EXPECT_EQ(press.isAccepted(), c.taken) << c.fps << " " << c.position << " " << c.digit;
        EXPECT_EQ(w.field->editing().editPosition(), c.taken ? c.position + 1 : c.position);
        EXPECT_EQ(w.field->editing().changed(), c.taken);
    }
}

TEST(TimecodeField, DeleteIsSwallowedAndChangesNothing) {
    Window w;
    w.field->setFps(2);
    w.field->setHoursMinutesSecondsFrames(1, 2, 3, 4);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(127)));
    QApplication::sendEvent(w.field, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(value(*w.field), "01:02:03:04");
    EXPECT_EQ(w.field->editing().editPosition(), 0u);
    EXPECT_FALSE(w.field->editing().changed());
}

TEST(TimecodeField, ArrowsStepOnePairWithoutCarrying) {
    Window w;
    w.field->setFps(3);
    w.field->setHoursMinutesSecondsFrames(0, 1, 0, 2);
    w.field->editing().setEditPosition(6);
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(value(*w.field), "00:01:00:29"); // 00 and 01 are dropped: the minute's last frame
    w.field->setHoursMinutesSecondsFrames(0, 5, 59, 0);
    QTest::keyClick(w.field, Qt::Key_Left);
    EXPECT_EQ(w.field->editing().editPosition(), 4u);
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(value(*w.field), "00:05:00:02"); // seconds wrap, the minutes stay; frames 00 are dropped
    QTest::keyClick(w.field, Qt::Key_Right);
    QTest::keyClick(w.field, Qt::Key_Right);
    EXPECT_EQ(w.field->editing().editPosition(), 0u);
}

TEST(TimecodeField, ReturnCommitsOnlyAValueInRange) {
    Window w;
    w.field->setFps(2);
    w.field->setHoursMinutesSecondsFrames(1, 0, 0, 25);
    QTest::keyClick(w.field, Qt::Key_Return);
    EXPECT_TRUE(w.target.values.empty());
    w.field->setFrames(24);
    QTest::keyClick(w.field, Qt::Key_Enter);
    EXPECT_EQ(w.target.values, std::vector<std::string>{"01:00:00:24"});
}

TEST(TimecodeField, LeavingAfterAChangeSendsTheActionOnce) {
    Window w;
    w.field->setFps(2);
    w.field->setHoursMinutesSecondsFrames(1, 2, 3, 4);
    QTest::keyClick(w.field, Qt::Key_Up);
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.target.values, std::vector<std::string>{"02:02:03:04"});
    w.field->setFocus();
    QApplication::processEvents();
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.target.values.size(), 1u);
}

TEST(TimecodeField, AClickSelectsThePairUnderItAfterTheFieldWasWidened) {
    Window w;
    w.field->setFps(2);
    w.window.resize(400, 80);
    QApplication::processEvents();
    // Seconds: the third of the four pairs of the text, at the right.
    const auto clickOnPair = [&](int pair, int pairs) {
        const QRectF area = w.field->textRect();
        const double x = area.x() + area.width() * (pair + 0.5) / pairs;
        QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(int(x), w.field->height() / 2));
    };
    clickOnPair(2, 4);
    EXPECT_EQ(w.field->editing().editPosition(), 4u);
    w.window.resize(600, 80);
    QApplication::processEvents();
    clickOnPair(2, 4);
    EXPECT_EQ(w.field->editing().editPosition(), 4u);
    // A day count that takes no clicks moves the pairs, not the click area's meaning.
    w.field->setShowDays(true);
    w.field->setDays(1);
    clickOnPair(1, 4);
    EXPECT_EQ(w.field->editing().editPosition(), 2u);
    // With an editable day count the day is the first of five pairs.
    w.field->setEditDays(true);
    clickOnPair(0, 5);
    EXPECT_EQ(w.field->editing().editPosition(), 0u);
    clickOnPair(4, 5);
    EXPECT_EQ(w.field->editing().editPosition(), 8u);
    // A click left of the text selects nothing new.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(3, w.field->height() / 2));
    EXPECT_EQ(w.field->editing().editPosition(), 8u);
}

TEST(TimecodeField, WithoutAFrameRateTheFramesTakeNoDigitAndNoStep) {
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["framesPerSecond"] = 29; // a rate the key never held
    archive["frames"] = 3;
    Window w;
    auto *field = new ZUVTimecodeField(zuv::gui::Coder(archive));
    w.window.layout()->addWidget(field);
    field->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->maxFrames(), 0);
    field->editing().setEditPosition(6);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, '1');
    EXPECT_EQ(field->frames(), 3);
    EXPECT_FALSE(field->editing().changed());
}

TEST(TimecodeField, ArchivedSettingsAndTheOlderFrameRateKey) {
    struct Case {
        const char *key;
        int64_t value;
        int64_t fps, maxFrames;
        bool dropFrame;
    } cases[] = {
        {"framesPerSecond", 30, 4, 30, false}, {"framesPerSecond", 24, 1, 24, false},
        {"framesPerSecond", 60, 7, 60, false}, {"fps", 3, 3, 30, true},
        {"fps", 6, 6, 60, true},               {"fps", 0, 0, 24, false},
    };
    for (const Case &c : cases) {
        zuv::Value archive{zuv::Value::Dictionary{}};
        archive[c.key] = c.value;
        ZUVTimecodeField field{zuv::gui::Coder(archive)};
        EXPECT_EQ(field.fps(), c.fps) << c.key << " " << c.value;
        EXPECT_EQ(field.maxFrames(), c.maxFrames) << c.key << " " << c.value;
        EXPECT_EQ(field.dropFrameTimecode(), c.dropFrame) << c.key << " " << c.value;
    }
    // The older key wins over "fps".
    zuv::Value both{zuv::Value::Dictionary{}};
    both["fps"] = 3;
    both["framesPerSecond"] = 25;
    EXPECT_EQ(ZUVTimecodeField(zuv::gui::Coder(both)).fps(), 2);

    ZUVTimecodeField field;
    field.setFps(5);
    field.setHoursMinutesSecondsFrames(1, 2, 3, 4);
    field.setDays(1);
    field.setShowDays(true);
    zuv::Value archive{zuv::Value::Dictionary{}};
    field.encodeWithCoder(archive);
    ZUVTimecodeField copy{zuv::gui::Coder(archive)};
    EXPECT_EQ(copy.stringValue(), "01:02:03:04");
    EXPECT_EQ(copy.days(), 1);
    EXPECT_TRUE(copy.showDays());
    EXPECT_EQ(copy.fps(), 5);
}

#include "TimecodeFieldTests.moc"
