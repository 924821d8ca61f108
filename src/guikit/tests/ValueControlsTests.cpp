// The kit's slider, check box (and its table cell) and touchpad: values,
// sections, tracking, toggling and reported positions, with the cases where a
// range, a track or a pad is too small to divide by.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVTouchpadView.h"

#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace kittest;

namespace {

// The calls land in one list in order of arrival, so a test that compares the whole list catches a
// missing, repeated or swapped call.
struct Tracking : ZUVSliderDelegate {
    std::vector<std::string> log;
    void sliderStarting(ZUVSlider *) override { log.push_back("starting"); }
    void sliderFinished(ZUVSlider *) override { log.push_back("finished"); }
};

// A slider with its target and delegate in one object, since the slider is handed only their
// addresses. The range is set before the target, so no action from setting it up is counted.
struct Slider {
    ZUVSlider slider;
    ActionTarget target;
    Tracking tracking;
    Slider(double min, double max, int width = 200) {
        slider.resize(width, 20);
        slider.setMinValue(min);
        slider.setMaxValue(max);
        slider.setTarget(&target);
        slider.setAction("didAct");
        slider.setDelegate(&tracking);
    }
    size_t actions() const { return target.senders.size(); }
};

} // namespace

TEST(Slider, ValuesAreClampedAndOnlyAChangeIsSent) {
    Slider s(0, 10);
    // The value is limited first and compared afterwards: 12 becomes 10, which differs from the
    // starting 0, so one action goes out.
    s.slider.setDoubleValue(12);
    EXPECT_EQ(s.slider.doubleValue(), 10);
    EXPECT_EQ(s.actions(), 1u);
    // Limited to 10 again, which is already the value, so the count stays at one.
    s.slider.setDoubleValue(12);
    EXPECT_EQ(s.actions(), 1u);
    s.slider.setIntegerValue(-3);
    EXPECT_EQ(s.slider.doubleValue(), 0);
    s.slider.setDoubleValue(7.9);
    // The fraction is cut off and not rounded: 7.9 reads as 7. The third action comes from the
    // move from 0 to 7.9.
    EXPECT_EQ(s.slider.integerValue(), 7);
    EXPECT_EQ(s.actions(), 3u);
}

TEST(Slider, SectionsMapTheKnobPositionBothWays) {
    Slider s(0, 10);
    // Three values split the positions 0 to 1 into two equal halves, with straight lines between
    // neighbours. Position 0.75 is halfway through the second half, so it gives 10 + 0.5 * 90 =
    // 55; 0.25 is halfway through the first and gives 5.
    s.slider.setSectionsString("0,10,100");
    EXPECT_EQ(s.slider.sectionsString(), "0,10,100");
    EXPECT_EQ(s.slider.minValue(), 0);
    EXPECT_EQ(s.slider.maxValue(), 1);
    const std::pair<double, double> cases[] = {{0.5, 10}, {0.75, 55}, {1, 100}, {0.25, 5}};
    for (const auto &[position, value] : cases) {
        s.slider.setDoubleValue(position);
        EXPECT_DOUBLE_EQ(s.slider.doubleValue(), value) << position;
        // With sections, doubleValue() answers the mapped value while absoluteValue() keeps the
        // bare position, though setDoubleValue() takes a position.
        EXPECT_DOUBLE_EQ(s.slider.absoluteValue(), position);
    }
    // The way back: 55 lies halfway between 10 and 100, so the position is 0.5 + 0.5 * 0.5 = 0.75.
    s.slider.setSectionsValue(55);
    EXPECT_DOUBLE_EQ(s.slider.absoluteValue(), 0.75);

    // One section value: every position gives it, nothing is read past the list.
    s.slider.setSectionsString("42");
    for (const double position : {0.0, 0.3, 1.0}) {
        s.slider.setDoubleValue(position);
        EXPECT_EQ(s.slider.doubleValue(), 42);
    }
    // An empty text leaves no sections and the rest as it was.
    s.slider.setDoubleValue(0.5);
    // With the list gone, doubleValue() answers the position itself again, hence 0.5 and not 42.
    s.slider.setSectionsString("");
    EXPECT_FALSE(s.slider.sections());
    EXPECT_EQ(s.slider.doubleValue(), 0.5);
}

TEST(Slider, NewSectionsSendAnActionOnlyWhenTheValueWasNotZero) {
    // Both sliders already have the range 0 to 1 that sections bring, so they differ in their
    // value alone.
    Slider atZero(0, 1), atSome(0, 1);
    atSome.slider.setDoubleValue(0.4);
    // Counted after the value is set, so that the action for 0.4 is not taken for the one the
    // sections send.
    const size_t before = atSome.actions();
    atZero.slider.setSectionsString("0,10,100");
    atSome.slider.setSectionsString("0,10,100");
    EXPECT_EQ(atZero.actions(), 0u);
    EXPECT_EQ(atSome.actions(), before + 1);
}

TEST(Slider, APressOnTheKnobStartsTrackingWithoutAChangeAndTheReleaseFinishes) {
    Slider s(0, 100);
    s.slider.setDoubleValue(50);
    const size_t before = s.actions();
    // The knob's place on the track: its left edge from knobX(), its own width, and the full
    // height of the view.
    const QRectF knob(s.slider.knobX(), 0, s.slider.knobRect().width(), 20);
    ASSERT_GT(knob.width(), 0);
    press(s.slider, knob.center());
    EXPECT_TRUE(s.slider.isDraggingKnob());
    EXPECT_EQ(s.slider.doubleValue(), 50);
    // The press hits the middle of the knob, away from its left edge. Tracking has to remember
    // that offset, or the knob would jump and send an action.
    EXPECT_EQ(s.actions(), before);
    EXPECT_EQ(s.tracking.log, std::vector<std::string>{"starting"});
    // A drag moves the value by the movement; the release ends tracking.
    const double perPoint = 100 / (200 - knob.width());
    drag(s.slider, knob.center() + QPointF(10, 0));
    EXPECT_NEAR(s.slider.doubleValue(), 50 + 10 * perPoint, 1e-9);
    release(s.slider, knob.center() + QPointF(10, 0));
    EXPECT_FALSE(s.slider.isDraggingKnob());
    EXPECT_EQ(s.tracking.log, (std::vector<std::string>{"starting", "finished"}));

    // A press beside the knob brings its left edge there.
    press(s.slider, QPointF(20, 10));
    // The left edge goes to x = 20, not the centre, so the value is 20 points' worth from the
    // minimum. The same press also takes hold of the knob, ready for a drag.
    EXPECT_NEAR(s.slider.doubleValue(), 20 * perPoint, 1e-9);
    EXPECT_TRUE(s.slider.isDraggingKnob());
}

TEST(Slider, AnEmptyRangeOrATrackNoWiderThanTheKnobKeepsTheValueAndTheKnobAtTheLeft) {
    // The minimum equals the maximum, so a knob position worked out as a share of the range would
    // divide by zero.
    Slider empty(5, 5);
    empty.slider.setDoubleValue(5);
    EXPECT_EQ(empty.slider.knobX(), 0);
    press(empty.slider, QPointF(150, 10));
    drag(empty.slider, QPointF(180, 10));
    release(empty.slider, QPointF(180, 10));
    EXPECT_EQ(empty.slider.doubleValue(), 5);
    // Painting uses the knob position too, so the view must still leave ink with an empty range.
    EXPECT_NE(inkedRows(picture(empty.slider)).first, -1);

    Slider narrow(0, 10, 4);
    // Makes sure the case is the intended one: a track of 4 less a knob of at least 4 leaves no
    // travel, or a negative one, to divide a movement by.
    ASSERT_GE(narrow.slider.knobRect().width(), 4);
    narrow.slider.setDoubleValue(6);
    // The value 6 would put the knob at 0.6 of its travel; with no travel it rests at the left
    // edge and the value is kept.
    EXPECT_EQ(narrow.slider.knobX(), 0);
    press(narrow.slider, QPointF(3, 10));
    drag(narrow.slider, QPointF(1, 10));
    EXPECT_EQ(narrow.slider.doubleValue(), 6);
    picture(narrow.slider);
}

TEST(Slider, DecodesRangeThenValueThenSections) {
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["minValue"] = 0.0;
    archive["maxValue"] = 1.0;
    // This is the position, not the mapped value: 0.75 within 0 to 1 becomes 55 once the sections
    // are in.
    archive["doubleValue"] = 0.75;
    archive["sections"] = zuv::Value(zuv::Value::Array{zuv::Value(0.0), zuv::Value(10.0), zuv::Value(100.0)});
    ZUVSlider slider{zuv::gui::Coder(archive)};
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 55);
    zuv::Value written{zuv::Value::Dictionary{}};
    slider.encodeWithCoder(written);
    ZUVSlider again{zuv::gui::Coder(written)};
    // Shows that encoding writes the position. Had it written the mapped 55, decoding would limit
    // that to the maximum of 1 and read back 100.
    EXPECT_DOUBLE_EQ(again.doubleValue(), 55);
    EXPECT_EQ(again.sectionsString(), "0,10,100");
}

TEST(Checkbox, TogglesByPressSpaceBarAndTheCaptionsRelease) {
    ZUVCheckbox box;
    ActionTarget target;
    box.resize(20, 20);
    box.setTarget(&target);
    box.setAction("didAct");
    press(box, QPointF(10, 10));
    // The box toggles on the press itself; no release is sent here.
    EXPECT_TRUE(box.boolValue());
    key(box, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(box.boolValue());
    key(box, QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(box.boolValue());
    ZUVTextLabel caption;
    // The box is the caption's delegate, so a click on the caption reaches the box through the
    // label's report, which comes on release.
    caption.setDelegate(&box);
    press(caption, QPointF(1, 1));
    EXPECT_FALSE(box.boolValue());
    release(caption, QPointF(1, 1));
    EXPECT_TRUE(box.boolValue());
    // One each for the press, the space bar and the caption's release; the A key and the caption's
    // press added none.
    EXPECT_EQ(target.senders.size(), 3u);
    // Setting the value sends nothing.
    box.setState(0);
    EXPECT_EQ(box.state(), 0);
    // A state of 2 does not count as on: boolValue() is not simply "other than zero".
    box.setState(2);
    EXPECT_FALSE(box.boolValue());
    EXPECT_EQ(target.senders.size(), 3u);
}

TEST(Checkbox, ADisabledBoxIgnoresClicksTheSpaceBarAndLabelClicksAndDrawsAtThreeTenths) {
    ZUVCheckbox box;
    ActionTarget target;
    box.resize(40, 20);
    box.setTarget(&target);
    box.setAction("didAct");
    const QImage image = ZUVGUIResources::sharedResources().bitmapWithName("CheckboxUnchecked");
    ASSERT_FALSE(image.isNull());
    // The most opaque pixel of the box, which sits at the bottom-right corner of the view.
    QPoint opaque;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(image.pixel(opaque))) opaque = QPoint(x, y);
    // The image is aligned to the view's bottom-right corner. For an image of 16 by 16, its pixel
    // (3, 4) would be at (40 - 16 + 3, 20 - 16 + 4) = (27, 8) in the view.
    const QPoint inView(40 - image.width() + opaque.x(), 20 - image.height() + opaque.y()); // bottom-right
    const int full = alphaAt(picture(box), inView.x(), inView.y());
    // An enabled box draws its image at full strength, which makes this alpha the base for the
    // disabled comparison below.
    EXPECT_EQ(full, qAlpha(image.pixel(opaque)));

    box.setEnabled(false);
    // Each way to toggle is tried by itself: mouse, keyboard, a direct call and a label's report.
    // The check for a disabled box must therefore cover toggleState() too, not just the event
    // handlers.
    press(box, QPointF(30, 10));
    key(box, QEvent::KeyPress, Qt::Key_Space);
    box.toggleState();
    box.zuvTextLabelClicked(nullptr, false);
    EXPECT_FALSE(box.boolValue());
    EXPECT_TRUE(target.senders.empty());
    // A full alpha of 255 should come out near 76.5; the margin of 2 allows for rounding in the
    // blending.
    EXPECT_NEAR(alphaAt(picture(box), inView.x(), inView.y()), full * 0.3, 2);
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
}

TEST(Checkbox, DecodesItsValue) {
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["boolValue"] = true;
    ZUVCheckbox box{zuv::gui::Coder(archive)};
    // A new box starts off, so an on box can only come from the archive.
    EXPECT_TRUE(box.boolValue());
    zuv::Value written{zuv::Value::Dictionary{}};
    box.encodeWithCoder(written);
    EXPECT_TRUE(written.find("boolValue")->toBool());
}

TEST(CheckboxCell, ImagesByStateAndADisabledBoxThatIsOnShowsUnchecked) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    const QImage checked = skin.bitmapWithName("CheckboxChecked"), unchecked = skin.bitmapWithName("CheckboxUnchecked"),
                 disabled = skin.bitmapWithName("CheckboxUncheckedDisabled");
    // Were two of these images equal, the checks below would pass even with the wrong one chosen.
    ASSERT_NE(checked, unchecked);
    ASSERT_NE(disabled, unchecked);
    EXPECT_EQ(ZUVCheckboxCell::imageForState(true, true), checked);
    EXPECT_EQ(ZUVCheckboxCell::imageForState(false, true), unchecked);
    // Being disabled is decided before being checked, so the on state does not show.
    EXPECT_EQ(ZUVCheckboxCell::imageForState(true, false), disabled);
    EXPECT_EQ(ZUVCheckboxCell::imageForState(false, false), disabled);
}

TEST(CheckboxCell, AClickOnAnEnabledCheckableItemToggles) {
    QStandardItemModel model(2, 1);
    for (int row = 0; row < 2; ++row) {
        auto *item = new QStandardItem;
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        model.setItem(row, item);
    }
    model.item(1)->setEnabled(false);
    ZUVCheckboxCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 20);
    // The option says enabled for both rows. The refusal on row 1 therefore has to come from the
    // item's own flags in the model.
    option.state = QStyle::State_Enabled;
    const auto clickAt = [&](int row, QPointF at) {
        // The cell acts on the release alone, without a press before it, and answers whether it
        // used the event.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        return cell.editorEvent(&release, &model, option, model.index(row, 0));
    };
    EXPECT_TRUE(clickAt(0, QPointF(4, 10)));
    EXPECT_EQ(model.item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(clickAt(0, QPointF(38, 10))) << "beside the box";
    EXPECT_FALSE(clickAt(1, QPointF(4, 10)));
    EXPECT_EQ(model.item(1)->checkState(), Qt::Unchecked);
}

TEST(Touchpad, ReportsPositionsFromTheTopLeftAndNothingOutside) {
    ZUVTouchpadView pad;
    ActionTarget target;
    // The last points are 100 and 50, so positions are divided by the size less one. Point (50,
    // 25) gives exactly 0.5 on both axes, and y grows downwards.
    pad.resize(101, 51);
    pad.setTarget(&target);
    pad.setAction("didAct");
    const struct {
        QPointF at;
        double x, y;
    } cases[] = {{{0, 50}, 0, 1}, {{100, 0}, 1, 0}, {{50, 25}, 0.5, 0.5}};
    for (const auto &c : cases) {
        press(pad, c.at);
        EXPECT_DOUBLE_EQ(pad.x(), c.x);
        EXPECT_DOUBLE_EQ(pad.y(), c.y);
    }
    EXPECT_EQ(target.senders.size(), 3u);
    // x = 101 equals the width and y = 51 the height, so both are one past the last point. Such
    // drags are dropped, not limited to the edge.
    for (const QPointF outside : {QPointF(101, 10), QPointF(-1, 10), QPointF(10, 51)}) drag(pad, outside);
    EXPECT_DOUBLE_EQ(pad.x(), 0.5);
    EXPECT_EQ(target.senders.size(), 3u);
    // Without a target nothing is sent, but the position is kept.
    pad.setTarget(nullptr);
    drag(pad, QPointF(0, 0));
    EXPECT_EQ(pad.x(), 0);
}

TEST(Touchpad, APadOnePointWideOrHighReportsZeroOnThatAxis) {
    ZUVTouchpadView pad;
    // The size less one is 0 here, and 0 / 0 would give a NaN, which never equals 0.
    pad.resize(1, 1);
    press(pad, QPointF(0, 0));
    EXPECT_EQ(pad.x(), 0);
    EXPECT_EQ(pad.y(), 0);
}
