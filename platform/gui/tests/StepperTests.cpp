// Steppers: the upper half steps up, the lower half down; limits hold or wrap.
#include "platform/gui/ZUVStepper.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using zuv::gui::Stepper;

namespace {

class StepCounter : public QObject {
    Q_OBJECT
  public:
    int count = 0;
    // Called by its name through Qt's meta-object system, so the string given to setTargetAction
    // must match it. That also needs Q_OBJECT above and the moc include at the end.
    Q_INVOKABLE void stepped(QObject *) { ++count; }
};

// sendEvent() delivers at once, so the effect can be checked right after the call and no event
// loop is needed. With release false the button stays down, and the caller has to send the
// release.
void press(Stepper &stepper, double y, bool release = true) {
    const QPointF at(7, y);
    QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&stepper, &down);
    if (!release) return;
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&stepper, &up);
}

} // namespace

TEST(Stepper, HalvesStepUpAndDownWithinOrAcrossTheLimits) {
    const struct {
        bool wraps;
        double start;
        double y;
        double expected;
    } cases[] = {
        {false, 5, 4, 7},  {false, 5, 18, 3},  {false, 9, 4, 10}, {false, 1, 18, 0},
        {true, 9, 4, 0},   {true, 1, 18, 10},  {true, 10, 4, 0},  {true, 0, 18, 10},
    };
    // At a height of 22, y 4 is in the upper half and y 18 in the lower. From 9 a step of 2 would
    // reach 11: without wrapping it stops at 10, with wrapping it lands on 0 exactly, and the
    // excess is not carried over.
    for (const auto &c : cases) {
        Stepper stepper;
        stepper.resize(15, 22);
        // Without repeats one press can send just one action, which the count below relies on.
        stepper.setAutorepeat(false);
        stepper.setMaxValue(10);
        stepper.setIncrement(2);
        stepper.setValueWraps(c.wraps);
        stepper.setDoubleValue(c.start);
        StepCounter counter;
        stepper.setTargetAction({&counter, "stepped"});
        press(stepper, c.y);
        EXPECT_EQ(stepper.doubleValue(), c.expected) << c.wraps << " " << c.start << " " << c.y;
        EXPECT_EQ(counter.count, 1);
    }
}

TEST(Stepper, HeldDownItIsHighlightedInThePressedHalf) {
    Stepper stepper;
    stepper.resize(15, 22);
    stepper.setDoubleValue(70);
    EXPECT_EQ(stepper.doubleValue(), 59); // clamped to the default maximum
    press(stepper, 18, false);
    EXPECT_TRUE(stepper.isHighlighted());
    EXPECT_EQ(stepper.pressedDirection(), -1);
    // Grabbed while the button is down, to show below that the pressed look differs from the
    // released one.
    const QImage held = stepper.grab().toImage();
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(7, 18), QPointF(7, 18), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&stepper, &up);
    EXPECT_FALSE(stepper.isHighlighted());
    EXPECT_NE(stepper.grab().toImage(), held);
    // Disabled, a press does nothing.
    stepper.setEnabled(false);
    press(stepper, 4);
    // 59 less the one step of the held press. Had the disabled stepper taken the second press, in
    // the upper half, it would be back at 59.
    EXPECT_EQ(stepper.doubleValue(), 58);
}

#include "StepperTests.moc"
