// The kit's push button: its archive, its backgrounds and icons by state,
// mouse-over, pressing by mouse and by Return, and the Command-key delegate.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVButton.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kittest;

namespace {

// Gives an opaque 8 × 8 image of one colour, so a single pixel read from the drawn button tells
// whether this icon was painted and how faded it is.
QImage solidIcon(QColor color) {
    QImage icon(8, 8, QImage::Format_ARGB32_Premultiplied);
    icon.fill(color);
    return icon;
}

// A button wired to its own target. Tests act on `button`, read the drawing through picture() and
// count sent actions in target.senders. The size of 80 × 24 is fixed here because middle() and the
// background point are written for it: change one and the others must follow.
struct Button {
    ZUVButton button;
    ActionTarget target;
    explicit Button(int64_t kind = ZUVButton::RoundGradient) {
        button.resize(80, 24);
        button.setBackground(kind); // enabled as made
        button.setTarget(&target);
        button.setAction("didAct");
    }
    // The qualified name is needed: inside this struct a plain picture would find this member,
    // which hides the function of the same name in kittest.
    QImage picture() { return kittest::picture(button); }
    QPointF middle() const { return QPointF(40, 12); }
    // A point of the background clear of label and icon.
    static constexpr int bgX = 10, bgY = 12;
};

// Gives the Command-key look (a blue icon, "Cmd") and records Command-clicks.
struct CommandDelegate : ZUVButtonDelegate {
    int cmdClicks = 0;
    // Both questions are answered with true because cmdEvent() needs the pair; a delegate that
    // answers one of them does not turn the Command mode on.
    bool answersGetCmdLabel() const override { return true; }
    bool answersCmdClickedButton() const override { return true; }
    // The icon is blue where the button's own is red in the Command test, so the middle pixel
    // shows which of the two looks was drawn.
    bool getCmdLabel(ZUVButton *, CmdLook &look) override {
        look = {"", solidIcon(Qt::blue), QImage()};
        return true;
    }
    void cmdClickedButton(ZUVButton *) override { ++cmdClicks; }
};

} // namespace

// An archive that holds both "color" and "background" is decoded with the value of "color": 1 wins
// over 3. Encoding writes that 1 under "background" and leaves "color" out, so the older key is
// read but not carried on.
TEST(Button, ArchiveKeysAndTheOlderColourKey) {
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["label"] = "Play";
    archive["color"] = int64_t(1);
    archive["background"] = int64_t(3);
    archive["enabled"] = true;
    archive["tag"] = int64_t(7);
    archive["refusesFirstResponder"] = true;
    // The braces matter. With round brackets C++ would read this line as the declaration of a
    // function that takes a Coder named archive, and no button would be made.
    ZUVButton decoded{zuv::gui::Coder(archive)};
    EXPECT_EQ(decoded.background(), 1);
    EXPECT_EQ(decoded.label(), "Play");
    EXPECT_TRUE(decoded.enabled());
    EXPECT_EQ(decoded.tag(), 7);
    EXPECT_FALSE(decoded.acceptsFirstResponder());

    zuv::Value written{zuv::Value::Dictionary{}};
    decoded.encodeWithCoder(written);
    EXPECT_EQ(written.find("background")->toInteger(), 1);
    EXPECT_EQ(written.find("color"), nullptr);
    EXPECT_EQ(written.find("label")->toString(), "Play");
    EXPECT_NE(written.find("scriptable"), nullptr);
}

// Made by code a button is enabled; an archive's "enabled" key decides for a
// loaded one, and without the key it is enabled too. The driver reads the
// title and the button's own state as properties, while the widget itself
// stays enabled so that it still sees the mouse come and go.
TEST(Button, EnabledAsMadeAnArchivesKeyDecidesAndThePropertiesAnswerBoth) {
    struct Case {
        const char *what;
        std::optional<bool> archived;
        bool enabled;
    };
    auto check = [](const ZUVButton &button, bool enabled, const char *what) {
        EXPECT_EQ(button.enabled(), enabled) << what;
        EXPECT_EQ(button.property("actionEnabled").toBool(), enabled) << what;
        EXPECT_EQ(button.property("label").toString(), "Reset") << what;
        EXPECT_TRUE(button.isEnabled()) << what << ": the widget stays enabled";
    };
    ZUVButton made;
    made.setLabel("Reset");
    check(made, true, "made by code");
    for (const Case &c : {Case{"archived without the key", std::nullopt, true},
                          Case{"archived enabled", true, true}, Case{"archived disabled", false, false}}) {
        zuv::Value archive{zuv::Value::Dictionary{}};
        archive["label"] = "Reset";
        // The key is written for true and for false and left out for nullopt, which keeps "no key"
        // apart from "disabled".
        if (c.archived) archive["enabled"] = *c.archived;
        check(ZUVButton{zuv::gui::Coder(archive)}, c.enabled, c.what);
    }
    // QObject::setProperty returns true for a property declared in the class and false when it
    // merely attaches a dynamic one, so the result also checks that the name is a declared,
    // writable property.
    EXPECT_TRUE(made.setProperty("actionEnabled", false));
    EXPECT_FALSE(made.enabled());
    EXPECT_TRUE(made.setProperty("label", "OK"));
    EXPECT_EQ(made.label(), "OK");
}

TEST(Button, KindFourDrawsNoBackgroundInAnyStateButItsLabelAndIcon) {
    for (const bool disabled : {false, true})
        for (const bool pressed : {false, true}) {
            Button b(ZUVButton::NoBackground);
            b.button.setIconImage(solidIcon(Qt::red));
            // The press has to come before the button is disabled, since a disabled button ignores
            // presses and the pressed and disabled combination would never be reached.
            if (pressed) press(b.button, b.middle());
            b.button.setEnabled(!disabled);
            const QImage image = b.picture();
            EXPECT_EQ(alphaAt(image, Button::bgX, Button::bgY), 0) << disabled << pressed;
            EXPECT_EQ(alphaAt(image, 2, 2), 0);
            // Above 0 rather than equal to 255, because the disabled rounds draw the icon faded.
            EXPECT_GT(alphaAt(image, 40, 12), 0) << "the icon";
        }
    Button labelled(ZUVButton::NoBackground);
    labelled.button.setLabel("Cue");
    // inkedRows gives -1 as its first row when nothing is drawn, so any other value means the
    // label left ink.
    EXPECT_NE(inkedRows(labelled.picture()).first, -1) << "the label";
    // The other kinds have a background.
    for (const int64_t kind : {0, 1, 2, 3, 5}) {
        Button b(kind);
        EXPECT_GT(alphaAt(b.picture(), Button::bgX, Button::bgY), 0) << kind;
    }
}

// The expected alphas come from full opacity: 0.6 × 255 = 153 for the background and 0.3 × 255 =
// 76.5, taken as 77, for the icon. The tolerance of 2 leaves room for rounding while painting.
TEST(Button, DisabledBackgroundAtSixTenthsOrNoneAndTheIconAtThreeTenths) {
    Button enabled;
    const int full = alphaAt(enabled.picture(), Button::bgX, Button::bgY);
    // The 153 below holds only if the enabled background is fully opaque at this point, so the
    // test stops here if it is not.
    ASSERT_EQ(full, 255);

    Button disabled;
    disabled.button.setEnabled(false);
    EXPECT_NEAR(alphaAt(disabled.picture(), Button::bgX, Button::bgY), 153, 2);
    disabled.button.setNoBackgroundWhenDisabled(true);
    EXPECT_EQ(alphaAt(disabled.picture(), Button::bgX, Button::bgY), 0);

    // Without a background the alpha in the middle is the icon's own; an opaque background behind
    // it would hide the fading.
    Button icon(ZUVButton::NoBackground);
    icon.button.setIconImage(solidIcon(Qt::red));
    EXPECT_EQ(alphaAt(icon.picture(), 40, 12), 255);
    icon.button.setEnabled(false);
    EXPECT_NEAR(alphaAt(icon.picture(), 40, 12), 77, 2);
}

TEST(Button, MouseOverBackgroundShowsOnlyBetweenEnteredAndExited) {
    // Declared before the button so that it is destroyed after it. The button becomes a child of
    // this window, and a Qt parent deletes the children it still has; here the button is gone by
    // then and has left the window's list.
    ActiveWindow w;
    Button b;
    b.button.setParent(&w.window);
    b.button.move(150, 100); // away from where the pointer starts
    b.button.setMouseOverBackground(true);
    ASSERT_TRUE(w.activate());
    EXPECT_EQ(alphaAt(b.picture(), Button::bgX, Button::bgY), 0);
    enter(b.button);
    EXPECT_TRUE(b.button.isMouseOver());
    EXPECT_EQ(alphaAt(b.picture(), Button::bgX, Button::bgY), 255);
    leave(b.button);
    EXPECT_FALSE(b.button.isMouseOver());
    EXPECT_EQ(alphaAt(b.picture(), Button::bgX, Button::bgY), 0);
}

// No active window is set up here, so the same enter() that works in the test above must leave
// both the state and the drawing unchanged.
TEST(Button, MouseOverIsNotReportedWhileTheWindowIsInactive) {
    Button b;
    b.button.setMouseOverBackground(true);
    enter(b.button);
    EXPECT_FALSE(b.button.isMouseOver());
    EXPECT_EQ(alphaAt(b.picture(), Button::bgX, Button::bgY), 0);
}

TEST(Button, DraggingOutShowsTheNormalBackgroundAndReleasingThereSendsNothing) {
    Button b;
    const QImage normal = b.picture();
    press(b.button, b.middle());
    const QImage pressed = b.picture();
    // Guards the comparisons that follow: if the two pictures were equal, neither the return to
    // normal nor the second press could be seen.
    EXPECT_NE(pressed, normal);
    drag(b.button, QPointF(120, 12));
    EXPECT_FALSE(b.button.isPressed());
    EXPECT_EQ(b.picture(), normal);
    release(b.button, QPointF(120, 12));
    EXPECT_TRUE(b.target.senders.empty());

    press(b.button, b.middle());
    drag(b.button, QPointF(120, 12));
    // Back inside the 80 × 24 area the same press counts again, so the release sends the action.
    // The point at x 120 lies outside it.
    drag(b.button, QPointF(30, 10));
    EXPECT_EQ(b.picture(), pressed);
    release(b.button, QPointF(30, 10));
    ASSERT_EQ(b.target.senders.size(), 1u);
    EXPECT_EQ(b.target.senders[0], &b.button);
    EXPECT_FALSE(b.button.isPressed());
}

TEST(Button, ADisabledButtonIgnoresPresses) {
    Button b;
    b.button.setEnabled(false);
    click(b.button, b.middle());
    EXPECT_FALSE(b.button.isPressed());
    EXPECT_TRUE(b.target.senders.empty());
}

TEST(Button, ReturnAndEnterSendTheActionOnceWhenTheKeyGoesUp) {
    for (const int qtKey : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        Button b;
        key(b.button, QEvent::KeyPress, qtKey);
        EXPECT_TRUE(b.button.isPressed());
        // A held key repeats; each repeat comes with a release of its own.
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an auto-repeat. Three repeated releases must
            // send nothing; the one real release after the loop sends the single action.
            key(b.button, QEvent::KeyRelease, qtKey, true);
            key(b.button, QEvent::KeyPress, qtKey, true);
        }
        EXPECT_TRUE(b.target.senders.empty());
        key(b.button, QEvent::KeyRelease, qtKey);
        EXPECT_EQ(b.target.senders.size(), 1u) << qtKey;
        EXPECT_FALSE(b.button.isPressed());
    }
    // Other keys do not press.
    Button b;
    key(b.button, QEvent::KeyPress, Qt::Key_Space);
    key(b.button, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(b.button.isPressed());
    EXPECT_TRUE(b.target.senders.empty());
}

TEST(Button, TheCommandDelegateGivesItsLookAndTakesCommandClicks) {
    // The window outlives the button for the same reason as in the mouse-over test.
    ActiveWindow w;
    Button b(ZUVButton::NoBackground);
    b.button.setParent(&w.window);
    b.button.move(150, 100);
    b.button.setIconImage(solidIcon(Qt::red));
    CommandDelegate delegate;
    b.button.setDelegate(&delegate);
    EXPECT_TRUE(b.button.cmdEvent());
    ASSERT_TRUE(w.activate());

    enter(b.button);
    // The button takes the focus on entering, as Qt delivers key events to the focus widget, and
    // gives it up again on leaving.
    EXPECT_TRUE(b.button.hasFocus());
    EXPECT_EQ(b.picture().pixel(40, 12), qRgb(255, 0, 0));
    // On macOS Qt reports the Command key as Key_Control.
    key(b.button, QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(b.picture().pixel(40, 12), qRgb(0, 0, 255));

    click(b.button, b.middle());
    EXPECT_EQ(delegate.cmdClicks, 1);
    EXPECT_TRUE(b.target.senders.empty());

    // Leaving with Ctrl held gives the normal look back.
    leave(b.button);
    EXPECT_FALSE(b.button.hasFocus());
    EXPECT_EQ(b.picture().pixel(40, 12), qRgb(255, 0, 0));
    // The same click call as above now reaches the target, which shows that the button keeps the
    // Command state itself and drops it on leaving.
    click(b.button, b.middle());
    EXPECT_EQ(b.target.senders.size(), 1u);

    // Without Ctrl a click is a click.
    enter(b.button);
    key(b.button, QEvent::KeyPress, Qt::Key_Control);
    // The event still carries the Control modifier although that key is the one going up. The
    // button has to go by the key, or it would stay in the Command mode and the next click would
    // go to the delegate.
    key(b.button, QEvent::KeyRelease, Qt::Key_Control, false, Qt::ControlModifier);
    click(b.button, b.middle());
    EXPECT_EQ(b.target.senders.size(), 2u);
    EXPECT_EQ(delegate.cmdClicks, 1);
}

TEST(Button, ADelegateAnsweringOneMessageGivesNoCommandMode) {
    struct LookOnly : ZUVButtonDelegate {
        bool answersGetCmdLabel() const override { return true; }
    } lookOnly;
    ZUVButtonDelegate none;
    ZUVButton button;
    button.setDelegate(&lookOnly);
    EXPECT_FALSE(button.cmdEvent());
    button.setDelegate(&none);
    EXPECT_FALSE(button.cmdEvent());
}

// The width is the label's plus 24, so a label without any width leaves exactly 24. The height
// stays at 24 throughout, as fitting changes the width alone.
TEST(Button, SizeToFitIsTheLabelWidthRoundedUpPlus24) {
    ZUVButton button;
    button.resize(10, 24);
    button.setLabel("Play all");
    button.sizeToFit();
    const int width = button.width();
    button.setLabel("Play all items of the list");
    button.sizeToFit();
    EXPECT_GT(button.width(), width);
    EXPECT_EQ(button.height(), 24);
    button.setLabel("");
    button.sizeToFit();
    EXPECT_EQ(button.width(), 24);
}
