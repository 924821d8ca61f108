// The inspector: group heights and places, header drawing and clicks, rows
// made by the factories, the resizing rule, moving groups, the keyboard loop
// and the touchpad.
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "guikit2/ZUVGK2InspectorView.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/tests/ZUVGK2TestEvents.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2TimecodeField.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using zuv::gk2test::click;

namespace {

// Lays out inspectors of known width and checks the resulting geometry, clicks, delegate calls and
// focus order against worked numbers. Groups stack from the top in Qt's coordinates, while rows
// inside a group are reckoned bottom-up, so row frames are converted before they are compared. The
// delegates and the counter only record calls, which shows both whether something happened and in
// what order. Factories hand their controls back through pointer arguments, and those are then
// measured, clicked or followed along the focus chain. Touchpads are tested alone at the end.
class ActionCounter : public QObject {
    Q_OBJECT
  public:
    int count = 0;
    Q_INVOKABLE void changed(QObject *) { ++count; }
};

// Stands in for a program's delegate. It gives the same answer for each group and notes the
// indexes it was asked about and told about, in the order of the calls.
class RecordingDelegate : public ZUVGK2InspectorViewDelegate {
  public:
    // Left empty it expresses no opinion, and the header click then goes ahead as it would after
    // true.
    std::optional<bool> answer;
    std::vector<int64_t> asked, toggled;
    std::optional<bool> inspectorViewGroupShouldExpandOrCollapse(ZUVGK2InspectorView *, ZUVGK2InspectorGroup *,
                                                                 int64_t index) override {
        asked.push_back(index);
        return answer;
    }
    void inspectorViewGroupWasExpandedOrCollapsed(ZUVGK2InspectorView *, ZUVGK2InspectorGroup *, int64_t index) override {
        toggled.push_back(index);
    }
};

// An inspector 400 wide with two expanded groups of content heights 100 and 50.
struct TwoGroups {
    ZUVGK2InspectorView inspector;
    ZUVGK2InspectorGroup *first, *second;
    TwoGroups() {
        // Only the width matters here; the inspector sets its own height from its groups, so the
        // 10 is soon replaced.
        inspector.resize(400, 10);
        first = inspector.addGroupWithTitle("First");
        second = inspector.addGroupWithTitle("Second");
        inspector.groupHeight(first, 100);
        inspector.groupHeight(second, 50);
    }
};

// A view's frame in its group's bottom-up coordinates.
QRectF rowFrame(ZUVGK2InspectorGroup *group, QWidget *view) { return group->toRowCoordinates(QRectF(view->geometry())); }

} // namespace

TEST(Inspector, StacksGroupsWithHeadersGapsAndTheSpaceAfterEach) {
    TwoGroups two;
    // First block 30 + 100 + 30 = 160, a gap of 1, second block 30 + 50 + 30 = 110: together 271.
    EXPECT_EQ(two.inspector.height(), 271);
    // A group's geometry covers its content only. The header lies above it and is drawn by the
    // inspector, which is why the tests subtract from y() to reach a header.
    EXPECT_EQ(two.first->geometry(), QRect(0, 30, 400, 100));
    // The second header's top lies 1 below the end of the first block (30 + 100 + 30).
    EXPECT_EQ(two.second->y() - 30, 161);
    two.inspector.groupCollapsed(two.second, true);
    // The second block starts at 161, and collapsed it is just a header of 20, without content or
    // space after it.
    EXPECT_EQ(two.inspector.height(), 181);
    EXPECT_TRUE(two.second->isHidden());
    two.inspector.groupVisible(two.first, false);
    // With the first group hidden, its block and the gap both go, and only the collapsed header
    // remains.
    EXPECT_EQ(two.inspector.height(), 20);
    EXPECT_EQ(two.second->y(), 20);
}

TEST(Inspector, DrawsTheSeparatorHalfAPointAboveTheSecondHeader) {
    TwoGroups two;
    QImage picture(400, 271, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's background, so pixels that nothing paints stay
    // transparent and cannot be mistaken for the separator.
    two.inspector.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb separator = zuvGK2Color_boxSeparator.rgba();
    for (int x : {0, 200, 399}) {
        // Row 160 is the single row between the first block, which ends at 30 + 100 + 30, and the
        // second header at 161. The three columns show that the line runs the full width.
        EXPECT_EQ(picture.pixel(x, 160), separator) << x;
        EXPECT_NE(picture.pixel(x, 159), separator) << x;
        EXPECT_NE(picture.pixel(x, 161), separator) << x;
    }
    // Only the second group has one.
    for (int y = 0; y < 160; ++y) EXPECT_NE(picture.pixel(399, y), separator) << y;
}

TEST(Inspector, HeaderClicksToggleOnlyInTheHeadersTopPart) {
    TwoGroups two;
    RecordingDelegate delegate;
    two.inspector.setDelegate(&delegate);
    // 5 above the content top: inside the header, below its clickable part.
    click(two.inspector, QPointF(100, two.second->y() - 5));
    EXPECT_FALSE(two.second->isCollapsed());
    // The second content starts at 191, so this click is at 166 and the one before was at 186.
    // Both lie in the header from 161 to 191, but only the higher one toggles.
    click(two.inspector, QPointF(100, two.second->y() - 25));
    EXPECT_TRUE(two.second->isCollapsed());
    // Each of the two clicks asks about group 0 and then group 1, even the one that toggles
    // nothing. Asking is therefore no sign that a header was hit.
    EXPECT_EQ(delegate.asked, (std::vector<int64_t>{0, 1, 0, 1}));
    EXPECT_EQ(delegate.toggled, (std::vector<int64_t>{1}));
    // A collapsed group's header is 20 high; a click in it expands the group again.
    click(two.inspector, QPointF(100, two.second->y() - 10));
    EXPECT_FALSE(two.second->isCollapsed());
}

TEST(Inspector, ADelegateAnsweringNoForTheFirstGroupBlocksEveryHeader) {
    TwoGroups two;
    RecordingDelegate delegate;
    delegate.answer = false;
    two.inspector.setDelegate(&delegate);
    click(two.inspector, QPointF(100, two.second->y() - 25));
    click(two.inspector, QPointF(100, two.first->y() - 25));
    EXPECT_FALSE(two.first->isCollapsed());
    EXPECT_FALSE(two.second->isCollapsed());
    // Group 0 is asked first on each click, and its no ends the handling there, so group 1 is
    // never asked, even when its own header was clicked.
    EXPECT_EQ(delegate.asked, (std::vector<int64_t>{0, 0}));
    EXPECT_TRUE(delegate.toggled.empty());
    delegate.answer = true;
    click(two.inspector, QPointF(100, two.second->y() - 25));
    EXPECT_TRUE(two.second->isCollapsed());
}

TEST(Inspector, RowsSplitIntoLabelAndControlColumn) {
    const struct {
        int width;
        int label, control;
    } cases[] = {{400, 195, 165}, {240, 91, 110}}; // 0.5467 × 200 = 109.34: both made integral outwards
    for (const auto &c : cases) {
        ZUVGK2InspectorView inspector;
        inspector.resize(c.width, 10);
        ZUVGK2InspectorGroup *group = inspector.addGroupWithTitle("Rows");
        ZUVGK2TextField *label = nullptr;
        // The returned rectangle is the place left for a control in this row; the label itself
        // comes back through the last argument.
        const QRect control = inspector.createLabelInGroup(group, "Name", &label);
        ASSERT_NE(label, nullptr);
        // At 400 wide, 20 is left free on each side and the columns share 360 as 195 + 165. At 240
        // they share 200: the label's 90.66 grows to 91 and the control's 109.34 to 110, so the
        // two overlap by one pixel.
        EXPECT_EQ(label->width(), c.label) << c.width;
        EXPECT_EQ(control.width(), c.control) << c.width;
        EXPECT_EQ(label->x(), 20);
        // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge.
        EXPECT_EQ(control.right() + 1, c.width - 20);
        EXPECT_EQ(label->text(), "Name");
        EXPECT_TRUE(label->isReadOnly());
    }
}

TEST(Inspector, RowsStackDownwardsAndTheGroupShrinksToFitThem) {
    ZUVGK2InspectorView inspector;
    inspector.resize(400, 10);
    ZUVGK2InspectorGroup *group = inspector.addGroupWithTitle("Rows");
    EXPECT_EQ(group->height(), 100);
    // In an empty group the position starts 2 above the top. The next row goes 3 below it, so a
    // label 17 high lands at 102 - 3 - 17 = 82.
    EXPECT_EQ(inspector.positionOfLastControlInGroup(group), 102);
    ZUVGK2TextField *label = nullptr, *value = nullptr;
    // The label is passed by address and may be left out with nullptr, as the later calls do; the
    // control argument is always filled.
    inspector.addLabelToGroup(group, "Name", "Value", &label, value);
    EXPECT_EQ(rowFrame(group, label).y(), 82);
    EXPECT_EQ(rowFrame(group, value).y(), 82);
    EXPECT_EQ(value->width(), 165 - 7);
    EXPECT_TRUE(value->isReadOnly());
    inspector.sizeGroupToFitControls(group);
    // The lowest row moves from 82 down to 2, so the group loses those 80 and ends up 20 high.
    EXPECT_EQ(group->height(), 20);
    EXPECT_EQ(rowFrame(group, label).y(), 2);
    EXPECT_EQ(inspector.height(), 30 + 20 + 30);

    // The next rows go below, each 3 under the one before.
    ZUVGK2Button *button = nullptr;
    inspector.addButtonToGroup(group, "Action", "Go", nullptr, button);
    // x is 20 + 195 = 215. The y of -20 is below the group's bottom edge: adding a row does not
    // enlarge the group, so sizeGroupToFitControls has to follow.
    EXPECT_EQ(rowFrame(group, button), QRectF(215, 2 - 3 - 19, 165, 19));
    EXPECT_EQ(button->text(), "Go");
    EXPECT_EQ(button->buttonType(), 7);
    inspector.sizeGroupToFitControls(group);
    // The button at -20 has to rise by 22 to reach 2. The group grows by the same 22, from 20 to
    // 42, and the label goes along from 2 to 24.
    EXPECT_EQ(group->height(), 42);
    EXPECT_EQ(rowFrame(group, button).y(), 2);
    EXPECT_EQ(rowFrame(group, label).y(), 24);
}

TEST(Inspector, EveryFactoryMakesItsControlAtItsHeight) {
    ZUVGK2InspectorView inspector;
    inspector.resize(400, 10);
    ZUVGK2InspectorGroup *group = inspector.addGroupWithTitle("All");
    // With height 0 the first row starts from 0 + 2, which is the starting value of bottom below.
    group->resize(400, 0);
    ZUVGK2TextField *field = nullptr, *sliderField = nullptr, *extraField = nullptr;
    ZUVGK2Button *extra = nullptr, *check = nullptr;
    ZUVGK2Slider *slider = nullptr;
    ZUVGK2PopUpButton *popUp = nullptr;
    ZUVGK2TimecodeField *timecode = nullptr;
    ZUVGK2ColorWell *well = nullptr;
    ZUVGK2TouchpadView *pad = nullptr;
    ZUVGK2ImageView *image = nullptr;
    ZUVGK2TextView *text = nullptr;
    double bottom = 2; // the lowest row's y, below an empty group of height 0
    const auto expectRow = [&](QWidget *control, double height, const char *what) {
        // Follows the rows down: the text field takes 3 + 19, so bottom goes from 2 to -20. The
        // check compares the row's top edge, here -1. The calls must come in the order in which
        // the rows are added, since a wrong height shows up in the rows after it.
        bottom -= 3 + height;
        EXPECT_EQ(rowFrame(group, control).y() + rowFrame(group, control).height(), bottom + height) << what;
    };
    inspector.addTextFieldToGroup(group, "Text", "abc", nullptr, field);
    expectRow(field, 19, "text field");
    EXPECT_FALSE(field->isReadOnly());
    inspector.addTextFieldWithExtraButtonToGroup(group, "Path", "/a", nullptr, extraField, extra, 40, "…");
    expectRow(extraField, 19, "field with button");
    EXPECT_EQ(extra->width(), 40);
    // The field gives up the button's 40 and a gap of 4, which leaves 121.
    EXPECT_EQ(extraField->width(), 165 - 40 - 4);
    inspector.addTextFieldWithSliderToGroup(group, "Level", 0, 10, 2.9, nullptr, slider, sliderField);
    expectRow(sliderField, 19, "slider");
    // The text shows the value cut to a whole number, 2 and not 3, while the slider keeps the full
    // 2.9.
    EXPECT_EQ(sliderField->text(), "2");
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 2.9);
    EXPECT_EQ(sliderField->width(), 80);
    // The field's fixed 80 and a gap of 5 leave 80 for the slider.
    EXPECT_EQ(slider->width(), 165 - 80 - 5);
    inspector.addCheckboxToGroup(group, "On", true, nullptr, check);
    expectRow(check, 17, "check box");
    EXPECT_EQ(check->width(), 17);
    EXPECT_EQ(check->state(), zuv::gui::CellState::On);
    inspector.addPopupButtonToGroup(group, "Choice", nullptr, popUp);
    expectRow(popUp, 22, "pop-up");
    EXPECT_FALSE(popUp->cell().autoenablesItems);
    inspector.addTimecodeFieldToGroup(group, "Start", nullptr, timecode);
    expectRow(timecode, 17, "timecode");
    inspector.addColorWellToGroup(group, "Colour", zuv::Color{1, 0, 0, 1}, true, nullptr, well);
    expectRow(well, 17, "colour well");
    inspector.addImageViewToGroup(group, "Poster", QImage(), nullptr, image);
    expectRow(image, 60, "image view");
    EXPECT_TRUE(image->isEditable());
    EXPECT_EQ(image->imageFrameStyle(), ZUVGK2ImageFrameGroove);
    EXPECT_EQ(image->imageScaling(), ZUVGK2ImageScaleProportionallyUpOrDown);
    inspector.addTextViewToGroup(group, "Notes", "line", 3, nullptr, text);
    // The text view sits two levels deep inside its scrolling container, and it is the container
    // that is placed as the row. Three lines make it 57 high.
    expectRow(text->parentWidget()->parentWidget(), 57, "text view");
    EXPECT_EQ(text->toPlainText(), "line");
    // The touchpad is a square hanging from the row's top.
    inspector.addTouchpadToGroup(group, "Pad", 0.25, 0.75, nullptr, pad);
    // Its height follows the control column's width of 165, not a row height. As the last row it
    // is measured directly and bottom is not moved on.
    EXPECT_EQ(pad->geometry().size(), QSize(165, 165));
    EXPECT_EQ(rowFrame(group, pad).y() + 165, bottom - 3);
    EXPECT_EQ(pad->xValue(), 0.25);
    EXPECT_EQ(pad->yValue(), 0.75);
}

TEST(Inspector, WideningAGroupWidensLabelsAndKeepsControlsAtTheRight) {
    // In an ordinary group the label takes up the extra width and the control moves right. In a
    // custom group neither changes, though the group itself widens in both.
    for (bool custom : {false, true}) {
        ZUVGK2InspectorView inspector;
        inspector.resize(400, 10);
        ZUVGK2InspectorGroup *group = inspector.addGroupWithTitle("Rows");
        group->setCustomGroup(custom);
        ZUVGK2TextField *label = nullptr, *field = nullptr;
        inspector.addTextFieldToGroup(group, "Name", "v", &label, field);
        // Copies, not references, because the same widgets are measured again after the resize.
        const QRect labelBefore = label->geometry(), fieldBefore = field->geometry();
        inspector.setFrameSize(QSize(450, inspector.height()));
        EXPECT_EQ(group->width(), 450);
        EXPECT_EQ(label->width(), labelBefore.width() + (custom ? 0 : 50)) << custom;
        EXPECT_EQ(field->x(), fieldBefore.x() + (custom ? 0 : 50)) << custom;
        EXPECT_EQ(field->width(), fieldBefore.width());
        EXPECT_EQ(field->y(), fieldBefore.y());
        // Growing the group keeps the rows' distance from its top.
        inspector.groupHeight(group, 300);
        // Qt's y counts from the group's top and so must not change, while the row's bottom-up y
        // grows with the group.
        EXPECT_EQ(field->y(), fieldBefore.y());
    }
}

TEST(Inspector, MovesGroupsWithinTheirPlaces) {
    ZUVGK2InspectorView inspector;
    inspector.resize(300, 10);
    ZUVGK2InspectorGroup *a = inspector.addGroupWithTitle("A"), *b = inspector.addGroupWithTitle("B"),
                         *c = inspector.addGroupWithTitle("C");
    const auto order = [&] {
        std::string titles;
        for (ZUVGK2InspectorGroup *group : inspector.groups()) titles += group->title().toStdString();
        return titles;
    };
    inspector.moveGroupDown(a);
    EXPECT_EQ(order(), "BAC");
    // The layout must follow the new order at once, not only the list.
    EXPECT_LT(b->y(), a->y());
    // Already the first group, so moving it up changes nothing.
    inspector.moveGroupUp(b);
    EXPECT_EQ(order(), "BAC");
    // An index past the end is brought back to the last place instead of being refused.
    inspector.moveGroup(b, 99);
    EXPECT_EQ(order(), "ACB");
    inspector.moveGroup(b, 0);
    EXPECT_EQ(order(), "BAC");
    ZUVGK2InspectorGroup stranger;
    // A group that the inspector does not hold is ignored; the order stays and looking it up gives
    // NotFound.
    inspector.moveGroup(&stranger, 1);
    EXPECT_EQ(order(), "BAC");
    EXPECT_EQ(inspector.indexOfGroup(&stranger), ZUVGK2InspectorView::NotFound);
    EXPECT_EQ(inspector.indexOfGroup(c), 2);
    EXPECT_EQ(inspector.groupWithTitle("C"), c);
    EXPECT_EQ(inspector.groupWithTitle("D"), nullptr);
}

TEST(Inspector, RemovingControlsTakesTheirTargets) {
    ZUVGK2InspectorView inspector;
    inspector.resize(300, 10);
    ZUVGK2InspectorGroup *group = inspector.addGroupWithTitle("Rows");
    ZUVGK2Button *button = nullptr;
    inspector.addButtonToGroup(group, "Do", "Go", nullptr, button);
    ActionCounter counter;
    button->setTargetAction({&counter, "changed"});
    // A QPointer turns null when its object is destroyed, so it can tell later whether the button
    // is really gone.
    QPointer<ZUVGK2Button> watched = button;
    group->willRemoveGroup();
    // The button still exists and is still clicked, but willRemoveGroup has taken its target, so
    // the counter is not reached. This covers the time between that call and the deletion.
    click(*button, QPointF(5, 5));
    EXPECT_EQ(counter.count, 0);
    inspector.removeAllControlsInGroup(group);
    EXPECT_TRUE(group->subviews().empty());
    EXPECT_EQ(group->height(), 0);
    // The controls leave the group at once but are destroyed later through deferred deletes. No
    // event loop runs in the test, so those events are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    inspector.removeAllGroups();
    EXPECT_TRUE(inspector.groups().empty());
    EXPECT_EQ(inspector.height(), 0);
}

TEST(Inspector, LinksItsControlsIntoOneKeyboardLoop) {
    ZUVGK2InspectorView inspector;
    inspector.resize(400, 10);
    ZUVGK2InspectorGroup *first = inspector.addGroupWithTitle("One"), *second = inspector.addGroupWithTitle("Two");
    ZUVGK2TextField *a = nullptr, *c = nullptr;
    ZUVGK2Button *b = nullptr;
    inspector.addTextFieldToGroup(first, "A", "", nullptr, a);
    inspector.addButtonToGroup(first, "B", "b", nullptr, b);
    inspector.addTextFieldToGroup(second, "C", "", nullptr, c);
    // The loop is built by this call, after all rows exist; false leaves the focus where it is.
    inspector.updateKeyViewsAndSelectFirstControl(false);
    // The labels are in the walk too, but take no focus; the controls follow each other and close the loop.
    const auto nextFocusable = [](QWidget *from) {
        // Steps over the labels and anything else without the Tab bit in its focus policy. Qt's
        // focus chain is a ring, so the walk comes round again.
        QWidget *next = from->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(nextFocusable(a), b);
    // The step from the last control of one group to the first of the next: the loop does not stop
    // at group borders.
    EXPECT_EQ(nextFocusable(b), c);
    EXPECT_EQ(nextFocusable(c), a);
}

TEST(Inspector, TellsItsDelegateWhenItsScrollViewScrolls) {
    struct ScrollCounter : ZUVGK2InspectorViewDelegate {
        int scrolled = 0;
        void inspectorViewDidScroll(ZUVGK2InspectorView *) override { ++scrolled; }
    } delegate;
    QScrollArea scrollArea;
    scrollArea.resize(300, 100);
    // Made on the heap because QScrollArea::setWidget takes ownership and deletes it. The delegate
    // is declared before the scroll area and so outlives the inspector that points to it.
    auto *inspector = new ZUVGK2InspectorView;
    inspector->setDelegate(&delegate);
    inspector->resize(280, 10);
    scrollArea.setWidget(inspector);
    ZUVGK2InspectorGroup *first = inspector->addGroupWithTitle("One");
    ZUVGK2InspectorGroup *second = inspector->addGroupWithTitle("Two");
    (void)first;
    EXPECT_EQ(inspector->height(), 30 + 100 + 30 + 1 + 30 + 100 + 30);
    // The scroll area is never shown, so its range is set by hand; otherwise the bar could hold
    // the target value back to a smaller maximum.
    scrollArea.verticalScrollBar()->setRange(0, inspector->height());
    inspector->scrollToGroup(second);
    // Scrolls to the header's top and not to the content: 191 - 30 = 161.
    EXPECT_EQ(scrollArea.verticalScrollBar()->value(), second->y() - 30);
    EXPECT_EQ(delegate.scrolled, 1);
}

TEST(Touchpad, ReportsWhereItIsPressedAndSendsItsAction) {
    const struct {
        QSize size;
        QPointF at;
        double x, y;
    } cases[] = {
        // y is measured bottom-up (a point at Qt's y lies height - y above the
        // bottom) and reported as 1 less its share: 0 at the top.
        {{101, 101}, {50, 51}, 0.5, 0.5}, {{101, 101}, {0, 1}, 0, 0}, {{101, 101}, {0, 91}, 0, 0.9}, {{101, 101}, {100, 51}, 1, 0.5},
        // A pad one point across reports 0 on that axis.
        {{1, 51}, {0, 26}, 0, 0.5}, {{51, 1}, {25, 0}, 0.5, 0},
    };
    // Shares are taken over the size less one. In the pad of 101, a press at y = 91 lies 10 above
    // the bottom, so 10 / 100 is the share and 0.9 is reported. An axis of size 1 would divide by
    // 0, so it reports 0 instead.
    for (const auto &c : cases) {
        ZUVGK2TouchpadView pad;
        pad.resize(c.size);
        ActionCounter counter;
        pad.setTargetAction({&counter, "changed"});
        click(pad, c.at);
        EXPECT_DOUBLE_EQ(pad.xValue(), c.x) << c.size.width() << "x" << c.size.height();
        EXPECT_DOUBLE_EQ(pad.yValue(), c.y) << c.size.width() << "x" << c.size.height();
        // A press and release together send one action.
        EXPECT_EQ(counter.count, 1);
        // Outside the pad nothing changes.
        click(pad, QPointF(c.size.width() + 3, 0));
        EXPECT_EQ(counter.count, 1);
    }
}

#include "InspectorTests.moc"
