// The swipe button: dragging the knob, snapping, ends, states set by the
// program, the sliding strip, the disabled button and the scripting hook.
#include "guikit/ZUVSwipeButton.h"
#include "platform/base/ZUVValue.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends mouse events to a swipe button and checks the knob's position, the state, the track image
// and how often the action was sent. Images are set before awakeFromNib, which builds the layers
// from them. A snap starts an animation, and state, track image and action follow only when it
// ends, so the tests wait for that before reading them. The knob tests share one fixture; the last
// three tests build a button of their own.
class ActionTarget : public QObject {
    Q_OBJECT
  public:
    int actions = 0;
    // Q_INVOKABLE puts the method into the meta-object, where it can be found by the name given to
    // setAction. With the class in a .cpp file, this needs the .moc include at the end.
    Q_INVOKABLE void toggled(QObject *) { ++actions; }
};

// Counts script runs and answers true, meaning the script was run, in which case the button does
// not send its action.
struct RunningScripter : ZUVGUIKitScripter {
    int executed = 0;
    void registerScriptableObject(ZUVGUIKitScriptableObject &) override {}
    void unregisterScriptableObject(ZUVGUIKitScriptableObject &) override {}
    bool executeFunctionForScriptableObject(ZUVGUIKitScriptableObject &) override {
        ++executed;
        return true;
    }
};

QImage solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Delivers the event directly, so the button has handled it when this returns. A release reports
// no button as held any more, the way Qt does it.
void send(QWidget &w, QEvent::Type type, double x) {
    const QPointF p(x, 12);
    QMouseEvent event(type, p, p, p, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

// A knob switch: track 60 wide, knob 24 (travel 36), moving in a hundredth of a second.
struct KnobSwitch : ::testing::Test {
    ZUVSwipeButton button;
    ActionTarget target;
    // Kept as members so that the track layer's contents can be compared with them later.
    const QImage off = solid(60, 24, Qt::darkGray), on = solid(60, 24, Qt::green), knob = solid(24, 24, Qt::white);
    void SetUp() override {
        button.setImage1(off);
        button.setImage2(on);
        button.setImage3(knob);
        button.setAnimationDuration(0.01);
        button.resize(60, 24);
        button.awakeFromNib();
        button.setTarget(&target);
        button.setAction("toggled");
    }
    double knobX() const { return button.layer2()->position().x(); }
    // The end of a move arrives through the event loop, so waiting has to process events. The long
    // limit matters only on a slow machine.
    void waitForTheMove() { QTRY_VERIFY_WITH_TIMEOUT(!button.isAnimating(), 10000); }
};

TEST_F(KnobSwitch, ADragShortOfAQuarterLeavesTheKnobWhereDropped) {
    EXPECT_EQ(button.maximumKnobX(), 36);
    // The grip is kept during the drag: pressed 5 into the knob, a mouse at 13 puts it at 13 − 5 =
    // 8. A quarter of the travel of 36 is 9.
    send(button, QEvent::MouseButtonPress, 5);
    send(button, QEvent::MouseMove, 13); // the knob at 8, short of 9
    send(button, QEvent::MouseButtonRelease, 13);
    EXPECT_EQ(knobX(), 8);
    EXPECT_FALSE(button.isAnimating());
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(button.layer1()->contents(), off);
    // Three times the duration of a move, so an action sent late would still be counted.
    QTest::qWait(30);
    EXPECT_EQ(target.actions, 0);
}

TEST_F(KnobSwitch, AQuarterOfTheTravelSnapsOnAndSendsTheActionOnce) {
    send(button, QEvent::MouseButtonPress, 5);
    send(button, QEvent::MouseMove, 14); // the knob at 9
    EXPECT_TRUE(button.isAnimating());
    EXPECT_EQ(knobX(), 36) << "placed at the end at once, the animation showing the way";
    send(button, QEvent::MouseMove, 3); // ignored while the knob moves
    send(button, QEvent::MouseButtonRelease, 3);
    waitForTheMove();
    EXPECT_EQ(button.state(), 1);
    EXPECT_EQ(button.layer1()->contents(), on);
    EXPECT_EQ(target.actions, 1);
    // Back: dragging left from on to 27 or less snaps off.
    send(button, QEvent::MouseButtonPress, 40); // 4 into the knob
    send(button, QEvent::MouseMove, 32);        // the knob at 28
    EXPECT_FALSE(button.isAnimating());
    send(button, QEvent::MouseMove, 31); // at 27
    EXPECT_TRUE(button.isAnimating());
    waitForTheMove();
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(target.actions, 2);
}

TEST_F(KnobSwitch, ADragAtOrBeyondAnEndPlacesTheKnobThereAndChangesNothingElse) {
    send(button, QEvent::MouseButtonPress, 5);
    // 60 − 5 = 55 is also past the quarter at 9, but a drag that reaches an end only places the
    // knob there. No move starts, so neither state nor action follows.
    send(button, QEvent::MouseMove, 60); // far beyond the right end, in one step
    EXPECT_EQ(knobX(), 36);
    EXPECT_FALSE(button.isAnimating());
    send(button, QEvent::MouseMove, -20);
    EXPECT_EQ(knobX(), 0);
    send(button, QEvent::MouseButtonRelease, -20);
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(button.layer1()->contents(), off);
    QTest::qWait(30);
    EXPECT_EQ(target.actions, 0);
}

TEST_F(KnobSwitch, AStateSetByTheProgramMovesWithoutAnAction) {
    // Starts the same move as a snap, but one that is to end without an action.
    button.setState(1);
    EXPECT_EQ(button.state(), 0) << "the state changes when the move ends";
    EXPECT_TRUE(button.isAnimating());
    waitForTheMove();
    EXPECT_EQ(button.state(), 1);
    EXPECT_EQ(knobX(), 36);
    EXPECT_EQ(target.actions, 0);
    send(button, QEvent::MouseButtonPress, 40);
    // 20 − 4 = 16 is below 27, so this snaps off.
    send(button, QEvent::MouseMove, 20);
    waitForTheMove();
    EXPECT_EQ(button.state(), 0);
    // The silence covers only the move started by setState and must not last into this one.
    EXPECT_EQ(target.actions, 1) << "the next toggle by the user sends the action";
}

TEST_F(KnobSwitch, DisabledItIsFadedAndIgnoresTheMouse) {
    // the window test driver finds it by its accessible name and asks its state
    button.setAccessibleName("Loop");
    // The property reflects the accessible name, as actionEnabled below reflects whether the
    // button is enabled.
    EXPECT_EQ(button.property("label").toString(), "Loop");
    EXPECT_TRUE(button.property("actionEnabled").toBool());
    button.setEnabled(false);
    EXPECT_FALSE(button.property("actionEnabled").toBool());
    EXPECT_DOUBLE_EQ(button.viewLayer()->opacity(), 0.6);
    send(button, QEvent::MouseButtonPress, 5);
    // On an enabled button this drag would put the knob at 25 and snap it on.
    send(button, QEvent::MouseMove, 30);
    send(button, QEvent::MouseButtonRelease, 30);
    EXPECT_EQ(knobX(), 0);
    EXPECT_FALSE(button.isAnimating());
    button.setEnabled(true);
    EXPECT_DOUBLE_EQ(button.viewLayer()->opacity(), 1.0);
}

TEST_F(KnobSwitch, AScriptRunsInsteadOfTheActionOnlyWithATarget) {
    auto scripter = std::make_shared<RunningScripter>();
    button.scriptable()->setFunction("toggle");
    button.scriptable()->setScripter(scripter);
    // Switches on first, so that the user's drag below goes from on to off.
    button.setState(1);
    waitForTheMove();
    EXPECT_EQ(scripter->executed, 0) << "a state set by the program runs nothing";
    send(button, QEvent::MouseButtonPress, 40);
    send(button, QEvent::MouseMove, 20);
    waitForTheMove();
    EXPECT_EQ(scripter->executed, 1);
    EXPECT_EQ(target.actions, 0);
    // Without a target the knob still moves and the state still changes; only the script and the
    // action are left out.
    button.setTarget(nullptr);
    send(button, QEvent::MouseButtonPress, 5);
    send(button, QEvent::MouseMove, 20);
    waitForTheMove();
    EXPECT_EQ(button.state(), 1);
    EXPECT_EQ(scripter->executed, 1) << "without a target no script runs";
}

TEST(SwipeButton, GoingAwayWhileItsKnobMovesLeavesNothingBehind) {
    ActionTarget target;
    {
        // On the heap, so that it can be deleted in the middle of its move, while the target lives
        // on to count a late action.
        auto *button = new ZUVSwipeButton;
        button->setImage1(solid(60, 24, Qt::darkGray));
        button->setImage2(solid(60, 24, Qt::green));
        button->setImage3(solid(24, 24, Qt::white));
        button->setAnimationDuration(0.01);
        button->awakeFromNib();
        button->setTarget(&target);
        button->setAction("toggled");
        button->setState(1);
        EXPECT_TRUE(button->isAnimating());
        delete button;
    }
    QTest::qWait(50); // the move's end comes for a button no longer there
    EXPECT_EQ(target.actions, 0);
}

TEST(SlidingStrip, AClickWhileOffSlidesToZeroTurnsOnAndSendsOnce) {
    ZUVSwipeButton button;
    ActionTarget target;
    // Type 1 is the sliding strip: the second image is wider than the button and moves as a whole.
    button.setButtonType(1);
    button.setImage1(solid(80, 24, Qt::darkGray));
    button.setImage2(solid(136, 24, Qt::green));
    button.setImage3(solid(80, 24, Qt::white));
    button.setAnimationDuration(0.01);
    button.resize(80, 24);
    button.awakeFromNib();
    button.setTarget(&target);
    button.setAction("toggled");
    // 80 − 136 = −56, which lines up the strip's right end with the button's.
    EXPECT_EQ(button.layer2()->position().x(), -56) << "off: the strip shifted left";
    EXPECT_EQ(button.layer1()->mask(), button.layer3());
    // Press and release at the same place, so no drag is involved and the click alone toggles.
    send(button, QEvent::MouseButtonPress, 70);
    send(button, QEvent::MouseButtonRelease, 70);
    EXPECT_TRUE(button.isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(!button.isAnimating(), 10000);
    EXPECT_EQ(button.layer2()->position().x(), 0);
    EXPECT_EQ(button.state(), 1);
    // Waits on after the move so that a second action would be noticed.
    QTest::qWait(30);
    EXPECT_EQ(target.actions, 1);
}

TEST(SwipeButton, ArchivedSettingsAndImagesMissingFromTheBundle) {
    ZUVSwipeButton button;
    // The name is kept although no image can be loaded for it, so archiving does not lose the
    // setting.
    button.setImage1Name("NoSuchTrack.png");
    EXPECT_EQ(button.image1Name(), "NoSuchTrack.png");
    EXPECT_TRUE(button.image1().isNull());
    button.setButtonType(1);
    button.setAnimationDuration(0.25);
    button.setEnabled(false);
    zuv::Value archive{zuv::Value::Dictionary{}};
    button.encodeWithCoder(archive);
    EXPECT_EQ(archive.find("image2Name"), nullptr) << "names are written only when set";
    // Reads back what was just written, so both directions have to agree on the keys.
    ZUVSwipeButton decoded{zuv::gui::Coder(archive)};
    EXPECT_EQ(decoded.image1Name(), "NoSuchTrack.png");
    EXPECT_EQ(decoded.buttonType(), 1);
    EXPECT_EQ(decoded.animationDuration(), 0.25);
    EXPECT_FALSE(decoded.isEnabled());
    decoded.awakeFromNib();
    EXPECT_EQ(decoded.layer1(), nullptr) << "without its three images the button builds nothing";
    // The fading of a disabled button is applied even when no layers are built.
    EXPECT_DOUBLE_EQ(decoded.viewLayer()->opacity(), 0.6);
}

} // namespace

#include "SwipeButtonTests.moc"
