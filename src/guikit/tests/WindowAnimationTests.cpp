// Window transitions of the kit: the action runs between the two looks, the
// transition lets go once run, and Shift stretches it.
#include "guikit/ZUVWindow.h"
#include "guikit/ZUVWindowAnimation.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Shift is held while alive.
struct HeldShift {
    HeldShift() {
        // The source is shared by the whole program, so the destructor has to take it away again;
        // otherwise later tests in the same run would also see Shift held.
        zuv::gui::WindowTransitionEffect::setModifierFlagsSource(
            [] { return uint32_t(zuv::gui::WindowTransitionEffect::ShiftModifierFlag); });
    }
    ~HeldShift() { zuv::gui::WindowTransitionEffect::setModifierFlagsSource(nullptr); }
};
} // namespace

TEST(WindowTransition, ShiftTriplesTheDuration) {
    // Read before the guard exists, so this is the plain duration. With Shift it becomes 3 * 0.75
    // = 2.25.
    EXPECT_DOUBLE_EQ(zuv::gui::WindowTransitionEffect::effectiveDuration(0.75), 0.75);
    HeldShift shift;
    EXPECT_DOUBLE_EQ(zuv::gui::WindowTransitionEffect::effectiveDuration(0.75), 2.25);
}

TEST(WindowTransition, TheActionChangesTheWindowBetweenTheTwoLooks) {
    ZUVWindow window;
    window.resize(80, 60);
    window.setStyleSheet("background: red");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int actions = 0;
    QImage before;
    ZUVWindowAnimation::runTransitionWithWindow(&window, zuv::gui::WindowTransitionEffect::FlipType,
                                                zuv::gui::WindowTransitionEffect::FlipLeft, 0.02, [&] {
                                                    ++actions;
                                                    window.setStyleSheet("background: blue");
                                                });
    // Checked right after the call, so the action must have run by the time it returns, and just
    // once.
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(window.grab().toImage().pixelColor(40, 30), QColor(Qt::blue));

    // The first look is captured on construction, so the start image is there before anything
    // runs. The transition is then held until its run and dropped afterwards.
    ZUVWindowTransition transition(&window, 9, 2);
    EXPECT_TRUE(transition.hasTransition());
    EXPECT_EQ(transition.startImage().isNull(), false);
    transition.runTransitionWithDuration(0.02);
    EXPECT_FALSE(transition.hasTransition());
}

TEST(WindowAnimation, AShakeEndsWhereTheWindowWas) {
    ZUVWindow window;
    window.setGeometry(100, 120, 80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Read back once the window is shown, since the window system may place it elsewhere than
    // asked.
    const QPoint start = window.pos();
    window.shake();
    EXPECT_EQ(window.pos(), start);
}
