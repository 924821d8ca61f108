// The kit's inspector: heights and frames of expanded, collapsed and invisible
// groups, title-bar clicks and the delegate, group order, the keyboard loop,
// and the rows: their geometry, fitting a group to them, and how they follow
// a group that is resized.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVColorWell.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVScrollView.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTouchpadView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <limits>

using namespace kittest;

namespace {

// A delegate that logs both toggle messages with the group's title and index in one list, so a
// test can check their order as well as their number.
struct Toggles : ZUVInspectorViewDelegate {
    // What the delegate replies when asked; false refuses the toggle.
    bool answer = true;
    std::vector<std::string> log;
    // The question is logged before the reply, so a refused toggle leaves a "should" entry with no
    // "was" after it.
    std::optional<bool> inspectorViewGroupShouldExpandOrCollapse(ZUVInspectorView *, ZUVInspectorGroup *group,
                                                                 int64_t index) override {
        log.push_back("should " + group->title().toStdString() + " " + std::to_string(index));
        return answer;
    }
    void inspectorViewGroupWasExpandedOrCollapsed(ZUVInspectorView *, ZUVInspectorGroup *group,
                                                  int64_t index) override {
        log.push_back("was " + group->title().toStdString() + " " + std::to_string(index));
    }
};

// An inspector of a given width. The height of 10 is a placeholder, since the view sets its own
// height when groups are added or changed.
struct Inspector {
    ZUVInspectorView view;
    explicit Inspector(int width = 400) { view.resize(width, 10); }
    // Adds a group and gives it a content height, after which the view is already laid out again;
    // tests read positions directly without calling sizeToFit().
    ZUVInspectorGroup *group(const QString &title, double height) {
        ZUVInspectorGroup *group = view.addGroupWithTitle(title);
        view.groupHeight(group, height);
        return group;
    }
};

} // namespace

// An expanded group takes 30 for its title bar, then its content, then 30 below; a collapsed one
// takes 20; 1 point separates neighbouring blocks. With 80 expanded and a second group collapsed
// the height is 140 + 1 + 20 = 161.
TEST(InspectorView, ItsHeightIsItsGroupsBlocksAndContents) {
    Inspector inspector;
    inspector.view.sizeToFit();
    EXPECT_EQ(inspector.view.height(), 0);
    ZUVInspectorGroup *first = inspector.group("One", 80);
    EXPECT_EQ(inspector.view.height(), 30 + 80 + 30);
    EXPECT_EQ(first->geometry(), QRect(0, 30, 400, 80));
    ZUVInspectorGroup *second = inspector.group("Two", 50);
    inspector.view.groupCollapsed(second, true);
    EXPECT_EQ(inspector.view.height(), 30 + 80 + 30 + 1 + 20);
    EXPECT_TRUE(second->isCollapsed());
    // A group's y is where its content begins, under its bar. For a collapsed last group that is
    // the bottom of the view, 161 here.
    EXPECT_EQ(second->y(), 30 + 80 + 30 + 1 + 20);

    // Collapsing the first brings its frame to 20 and the second's block right after its bar.
    inspector.view.groupCollapsed(first, true);
    EXPECT_EQ(first->y(), 20);
    EXPECT_EQ(second->y(), 20 + 1 + 20);
    EXPECT_EQ(inspector.view.height(), 20 + 1 + 20);
}

TEST(InspectorView, AnInvisibleGroupTakesNoPartAndVisibleExpandsAGroup) {
    Inspector inspector;
    Toggles delegate;
    inspector.view.setDelegate(&delegate);
    ZUVInspectorGroup *hidden = inspector.group("Hidden", 60);
    ZUVInspectorGroup *shown = inspector.group("Shown", 40);
    // The hidden group gives up its block and the separating point too: the height falls from 120
    // + 1 + 100 = 221 to 100.
    inspector.view.groupVisible(hidden, false);
    EXPECT_EQ(inspector.view.height(), 30 + 40 + 30);
    EXPECT_EQ(shown->y(), 30);
    EXPECT_FALSE(hidden->isExpanded());
    EXPECT_FALSE(hidden->isCollapsed());

    // Collapsing leaves it alone; its title bar is neither drawn nor clicked.
    inspector.view.groupCollapsed(hidden, false);
    EXPECT_FALSE(hidden->isGroupVisible());
    EXPECT_TRUE(hidden->isHidden());
    // The hidden group takes no space, so y 5 falls in the bar of "Shown". Its logged index is
    // still 1, because indexes count invisible groups as well.
    click(inspector.view, QPointF(100, 5));
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"should Shown 1", "was Shown 1"}));

    // Made visible while collapsed, the group comes back expanded.
    inspector.view.groupCollapsed(shown, false);
    // The two pairs of calls differ. This collapse meets an invisible group and changes nothing;
    // the next one collapses a visible group, and groupVisible(true) on that group, already
    // visible, must still expand it.
    inspector.view.groupCollapsed(hidden, true);
    inspector.view.groupVisible(hidden, true);
    inspector.view.groupCollapsed(hidden, true);
    inspector.view.groupVisible(hidden, true);
    EXPECT_TRUE(hidden->isExpanded());
    EXPECT_EQ(inspector.view.height(), 30 + 60 + 30 + 1 + 30 + 40 + 30);
}

TEST(InspectorView, AnInvisibleGroupDrawsNothing) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("Title", 40);
    group->setRightTitle("Right");
    const QImage drawn = picture(inspector.view);
    // Shows first that the bar does leave ink, otherwise the empty picture at the end would prove
    // nothing.
    EXPECT_NE(inkedRows(drawn).first, -1);
    inspector.view.groupVisible(group, false);
    // With its one group invisible the view has no height, and a picture of it would have no rows
    // to search.
    inspector.view.resize(400, 70); // the old size, to look at where the bar was
    EXPECT_EQ(inkedRows(picture(inspector.view)).first, -1);
}

TEST(InspectorView, ATitleBarClickTogglesUnlessTheDelegateSaysNo) {
    Inspector inspector;
    Toggles delegate;
    inspector.view.setDelegate(&delegate);
    ZUVInspectorGroup *first = inspector.group("One", 40);
    ZUVInspectorGroup *second = inspector.group("Two", 40);
    // second->y() is 30 + 40 + 30 + 1 + 30 = 131, so its bar starts at 101 and the click goes to
    // 111, the middle of the 20 clickable points.
    const QPointF secondBar(50, second->y() - 30 + 10);

    delegate.answer = false;
    click(inspector.view, secondBar);
    EXPECT_TRUE(second->isExpanded());
    EXPECT_EQ(delegate.log, std::vector<std::string>{"should Two 1"});

    delegate.answer = true;
    delegate.log.clear();
    click(inspector.view, secondBar);
    EXPECT_TRUE(second->isCollapsed());
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"should Two 1", "was Two 1"}));

    // Below the clickable 20 points of the bar, and inside a group, nothing happens.
    delegate.log.clear();
    click(inspector.view, QPointF(50, 25));
    // first->y() is 30, so this click lands at 40, inside the content of the first group.
    click(inspector.view, QPointF(50, first->y() + 10));
    EXPECT_TRUE(delegate.log.empty());
    EXPECT_TRUE(first->isExpanded());
}

// Moves that would pass an end change nothing, and an index past the end means the last place.
// Titles are matched with regard to case, and a title that is not found gives nullptr.
TEST(InspectorView, MovesGroupsWithinItsEndsAndFindsThemByIndexAndTitle) {
    Inspector inspector;
    ZUVInspectorGroup *a = inspector.group("A", 10), *b = inspector.group("B", 20), *c = inspector.group("C", 30);
    const auto order = [&] {
        std::string titles;
        for (ZUVInspectorGroup *group : inspector.view.groups()) titles += group->title().toStdString();
        return titles;
    };
    inspector.view.moveGroupUp(a);
    inspector.view.moveGroupDown(c);
    EXPECT_EQ(order(), "ABC");
    inspector.view.moveGroup(a, 99);
    EXPECT_EQ(order(), "BCA");
    // A now comes third: 80 for B, 1, 90 for C, 1, then its own bar of 30, which makes 202.
    EXPECT_EQ(a->y(), 30 + 20 + 30 + 1 + 30 + 30 + 30 + 1 + 30);
    inspector.view.moveGroup(a, 0);
    EXPECT_EQ(order(), "ABC");
    EXPECT_EQ(inspector.view.indexOfGroup(b), 1);
    EXPECT_EQ(inspector.view.groupWithTitle("C"), c);
    EXPECT_EQ(inspector.view.groupWithTitle("c"), nullptr);

    // A group that was never added has no index. indexOfGroup answers with the largest int64_t
    // rather than -1, so callers must compare with that value, and moving such a group must not
    // insert it.
    ZUVInspectorGroup stranger;
    EXPECT_EQ(inspector.view.indexOfGroup(&stranger), std::numeric_limits<int64_t>::max());
    inspector.view.moveGroup(&stranger, 0);
    EXPECT_EQ(order(), "ABC");
}

TEST(InspectorView, RemovingGroupsDetachesTheirControls) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 40);
    ZUVCheckbox *box = nullptr;
    inspector.view.addCheckboxToGroup(group, "Box", false, nullptr, box);
    ActionTarget target;
    box->setTarget(&target);
    box->setAction("didAct");
    // A QPointer turns null when its object is destroyed, so it can be asked safely after the
    // group is gone.
    QPointer<ZUVInspectorGroup> watched = group;
    inspector.view.removeAllGroups();
    // Read before the pending deletions run, while the control still exists. The target is cleared
    // at once, so a control waiting for its deletion can no longer send to it.
    EXPECT_EQ(box->target(), nullptr);
    EXPECT_TRUE(inspector.view.groups().empty());
    EXPECT_EQ(inspector.view.height(), 0);
    // Groups are deleted later, not inside removeAllGroups(). No event loop runs in this test, so
    // the deferred deletions have to be carried out by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// The loop follows the order of the groups and of the rows inside them, crosses from one group to
// the next and returns from the last control to the first.
TEST(InspectorView, LinksItsControlsIntoOneKeyboardLoop) {
    Inspector inspector;
    ZUVInspectorGroup *first = inspector.group("One", 100), *second = inspector.group("Two", 100);
    ZUVCheckbox *a = nullptr, *c = nullptr;
    ZUVButton *b = nullptr;
    inspector.view.addCheckboxToGroup(first, "A", false, nullptr, a);
    inspector.view.addButtonToGroup(first, "B", "b", nullptr, b);
    inspector.view.addCheckboxToGroup(second, "C", true, nullptr, c);
    ZUVTimecodeField *d = nullptr;
    inspector.view.addTimecodeFieldToGroup(second, "D", nullptr, d);
    inspector.view.updateKeyViewsAndSelectFirstControl(false);
    // Qt's focus chain is a ring that also holds widgets the Tab key does not stop at, such as
    // captions and groups. Those are skipped to find where Tab would really go.
    const auto nextFocusable = [](QWidget *from) {
        QWidget *next = from->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(nextFocusable(a), b);
    EXPECT_EQ(nextFocusable(b), c);
    EXPECT_EQ(nextFocusable(c), d);
    EXPECT_EQ(nextFocusable(d), a);
    EXPECT_TRUE(ZUVInspectorView::isKeyView(d));
    EXPECT_TRUE(ZUVInspectorView::isKeyView(b));
    EXPECT_FALSE(ZUVInspectorView::isKeyView(first));
}

TEST(InspectorView, ASingleKeyViewIsNotLinkedToItself) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("One", 100);
    ZUVCheckbox *only = nullptr;
    inspector.view.addCheckboxToGroup(group, "A", false, nullptr, only);
    // Walks the whole ring once, from the checkbox until it comes round to it again. Comparing
    // complete lists shows that no other widget was moved or dropped either.
    const auto chain = [&] {
        std::vector<QWidget *> widgets{only};
        for (QWidget *next = only->nextInFocusChain(); next != only; next = next->nextInFocusChain())
            widgets.push_back(next);
        return widgets;
    };
    const std::vector<QWidget *> before = chain();
    inspector.view.updateKeyViewsAndSelectFirstControl(false);
    EXPECT_EQ(chain(), before);
    // The ring also holds other widgets, so a checkbox that follows itself would have been cut out
    // of it.
    EXPECT_NE(only->nextInFocusChain(), only);
}

TEST(InspectorView, TellsItsDelegateWhenItsScrollViewScrolls) {
    struct ScrollCounter : ZUVInspectorViewDelegate {
        int scrolled = 0;
        void inspectorViewDidScroll(ZUVInspectorView *) override { ++scrolled; }
    } delegate;
    // Declared after the delegate and so destroyed before it. The inspector goes with the scroll
    // area, and its delegate pointer stays valid until then.
    QScrollArea scrollArea;
    scrollArea.resize(300, 100);
    // Made with new because QScrollArea::setWidget takes ownership and deletes it.
    auto *inspector = new ZUVInspectorView;
    inspector->setDelegate(&delegate);
    inspector->resize(280, 10);
    scrollArea.setWidget(inspector);
    inspector->addGroupWithTitle("One");
    ZUVInspectorGroup *second = inspector->addGroupWithTitle("Two");
    // A scroll bar cuts its value to its range. The area is never shown here, so the range is set
    // by hand; with too small a maximum, scrollToGroup could not reach the group.
    scrollArea.verticalScrollBar()->setRange(0, inspector->height());
    inspector->scrollToGroup(second);
    // The target is the top of the group's title bar, 30 above its content, so the title is in
    // view after the scroll.
    EXPECT_EQ(scrollArea.verticalScrollBar()->value(), second->y() - 30);
    EXPECT_EQ(delegate.scrolled, 1);
}

// ---- rows ----

TEST(InspectorRows, ARowIsACaptionAndAControlAtTheRight) {
    // Row frames count y from the bottom of the group: 100 - 18 = 82, and 82 + 17 leaves 1 free at
    // the top. At width 400 the row runs from 20 to 380. There 0.5467 × 360 would be 196.8, but
    // the control is 165 wide, and the caption gets the 195 to its left.
    struct Case {
        int width;
        QRectF caption, control;
    } const cases[] = {
        {400, QRectF(20, 82, 195, 17), QRectF(215, 82, 165, 17)},
        // 0.5467 x 260 = 142.142 wide, made integral outward: the two overlap by a point.
        {300, QRectF(20, 82, 118, 17), QRectF(137, 82, 143, 17)},
    };
    for (const Case &c : cases) {
        Inspector inspector(c.width);
        ZUVInspectorGroup *group = inspector.group("G", 100);
        ZUVTextLabel *caption = nullptr;
        ZUVButton *button = nullptr;
        inspector.view.addButtonToGroup(group, "Caption", "Press", &caption, button);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(group->rowFrame(caption), c.caption) << c.width;
        EXPECT_EQ(group->rowFrame(button), c.control) << c.width;
        EXPECT_EQ(caption->label(), QString("Caption"));
        EXPECT_EQ(caption->textColor(), 1u);
        EXPECT_EQ(caption->lineBreak(), 4u);
        EXPECT_EQ(button->label(), "Press");
        EXPECT_TRUE(button->enabled());
        EXPECT_EQ(group->height(), 100); // rows never resize their group
    }
}

// Rows are 17 high and 20 apart, so each one-line row sits 20 lower than the row before it,
// starting from 282. The controls differ in how they use the space of 165 that starts at x 215.
TEST(InspectorRows, EveryKindOfRowPlacesAndPresetsItsControl) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 300);
    ZUVTextLabel *label = nullptr, *textLabel = nullptr, *emptyLabel = nullptr;
    ZUVCheckbox *box = nullptr;
    ZUVPopUpButton *popUp = nullptr;
    ZUVColorWell *well = nullptr;
    ZUVTouchpadView *pad = nullptr;
    const zuv::Color red = zuv::Color::rgb(1, 0, 0, 1);
    inspector.view.addLabelToGroup(group, "Label", "Value", nullptr, label);
    inspector.view.addCheckboxToGroup(group, "Box", true, nullptr, box);
    inspector.view.addPopupButtonToGroup(group, "Pop", nullptr, popUp);
    inspector.view.addColorWellToGroup(group, "Colour", red, true, nullptr, well);
    inspector.view.addTextLabelToGroup(group, "Text", "Plain", nullptr, textLabel);
    inspector.view.addTextLabelToGroup(group, "None", QString(), nullptr, emptyLabel);
    inspector.view.addTouchpadToGroup(group, "Pad", 0.25, 0.75, nullptr, pad);
    ZUVTimecodeField *timecode = nullptr;
    inspector.view.addTimecodeFieldToGroup(group, "Timecode", nullptr, timecode);

    const double top = 300 - 18;
    EXPECT_EQ(group->rowFrame(label), QRectF(215, top, 158, 17));
    EXPECT_EQ(label->label(), QString("Value"));
    EXPECT_EQ(label->alignment(), 2u);
    EXPECT_EQ(label->textColor(), 1u);
    EXPECT_EQ(label->lineBreak(), 4u);
    // A checkbox is 17 wide and pushed to the right edge of the row at 380, instead of starting at
    // 215 like the others.
    EXPECT_EQ(group->rowFrame(box), QRectF(380 - 17, top - 20, 17, 17));
    EXPECT_TRUE(box->boolValue());
    EXPECT_EQ(group->rowFrame(popUp), QRectF(215, top - 40, 165, 17));
    EXPECT_EQ(group->rowFrame(well), QRectF(215, top - 60, 165, 17));
    EXPECT_EQ(well->color(), red);
    EXPECT_TRUE(well->showFinderColors());
    EXPECT_EQ(group->rowFrame(textLabel), QRectF(215, top - 80, 158, 17));
    EXPECT_EQ(textLabel->label(), QString("Plain"));
    EXPECT_EQ(textLabel->alignment(), 0u);
    // A null QString leaves the label with no value at all, which is different from a label
    // holding an empty text.
    EXPECT_FALSE(emptyLabel->label().has_value());
    // The pad is a square from the row's top downward.
    EXPECT_EQ(group->rowFrame(pad), QRectF(215, top - 120 - (165 - 17), 165, 165));
    // x() and y() are the pad's two values here, not the widget's position as in QWidget.
    EXPECT_EQ(pad->x(), 0.25);
    EXPECT_EQ(pad->y(), 0.75);
    // The next row goes below the pad.
    EXPECT_EQ(group->rowFrame(timecode), QRectF(215, top - 120 - 148 - 20, 165, 17));
}

TEST(InspectorRows, AMultilineFieldIsATextViewInAScrollViewOfItsLines) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 200);
    ZUVTextView *notes = nullptr;
    ZUVTextLabel *caption = nullptr;
    inspector.view.addMultilineTextFieldToGroup(group, "Notes", "First line", 3, &caption, notes);
    ASSERT_NE(notes, nullptr);
    // Two steps up, because QScrollArea puts its widget inside a viewport and the viewport is the
    // child of the scroll view.
    auto *scrollView = qobject_cast<ZUVScrollView *>(notes->parentWidget()->parentWidget());
    ASSERT_NE(scrollView, nullptr);
    EXPECT_EQ(scrollView->widget(), notes);
    EXPECT_EQ(scrollView->parentWidget(), group);
    // Three lines, 51 high, the top in line with the caption's.
    const double top = 200 - 18;
    // Three lines of 17 make 51. The extra 34 go downward, from 182 to 148, so that 148 + 51 = 199
    // is also the top of the caption.
    EXPECT_EQ(group->rowFrame(scrollView), QRectF(215, top - 34, 165, 51));
    EXPECT_EQ(group->rowFrame(caption), QRectF(20, top, 195, 17));
    EXPECT_EQ(notes->toPlainText(), "First line");
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    EXPECT_EQ(notes->textColor(), colors.text1());
    EXPECT_EQ(notes->insertionPointColor(), colors.text2());
    EXPECT_EQ(notes->palette().color(QPalette::Base), colors.background1());
    EXPECT_EQ(scrollView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scrollView->frameShape(), QFrame::Box);

    // The next row starts 20 below the scroll view's origin.
    ZUVCheckbox *box = nullptr;
    inspector.view.addCheckboxToGroup(group, "Box", false, nullptr, box);
    EXPECT_EQ(group->rowFrame(box).y(), top - 34 - 20);

    // Text taller than the lines: the scroll view's scroller scrolls it.
    inspector.view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(scrollView->verticalScrollBar()->maximum(), 0);
    notes->setPlainText("1\n2\n3\n4\n5\n6\n7\n8");
    QCoreApplication::processEvents();
    // The text view itself grows past the visible 51 points, which is what gives the scroll view
    // something to scroll.
    EXPECT_GT(notes->height(), 51);
    EXPECT_GT(scrollView->verticalScrollBar()->maximum(), 0);
}

// The two calls form a chain: the first adds the caption and returns the space for a control, and
// the second puts a slider in that space and returns what is left for a field. The 165 points are
// split into 80, a gap of 5, and 80, which puts the field at 215 + 85 = 300.
TEST(InspectorRows, ASliderLeavesItsRightEightyPointsForAField) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 100);
    const QRectF rect = inspector.view.createLabelInGroup(group, "Level", nullptr);
    ZUVSlider *slider = nullptr;
    const QRectF field = inspector.view.createSliderInGroup(group, rect, -1, 1, 0.5, slider);
    EXPECT_EQ(field, QRectF(300, 82, 80, 17));
    EXPECT_EQ(group->rowFrame(slider), QRectF(215, 82, 80, 17));
    EXPECT_EQ(slider->minValue(), -1);
    EXPECT_EQ(slider->maxValue(), 1);
    EXPECT_EQ(slider->doubleValue(), 0.5);
}

TEST(InspectorRows, TextFieldsAreRightAlignedCutAtTheTailAndSendOnEndEditing) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 100);
    ZUVTextField *field = nullptr, *companion = nullptr;
    ZUVSlider *slider = nullptr;
    inspector.view.addTextFieldToGroup(group, "Name", "Start", nullptr, field);
    inspector.view.addTextFieldWithSliderToGroup(group, "Level", 0, 10, 4, nullptr, slider, companion);
    EXPECT_EQ(group->rowFrame(field), QRectF(215, 82, 165, 17));
    EXPECT_EQ(field->text(), "Start");
    EXPECT_EQ(group->rowFrame(slider), QRectF(215, 62, 80, 17));
    EXPECT_EQ(slider->doubleValue(), 4);
    EXPECT_EQ(group->rowFrame(companion), QRectF(300, 62, 80, 17));
    // The slider's starting value of 4 is not written into the field beside it; the caller has to
    // fill it.
    EXPECT_TRUE(companion->text().isEmpty());
    for (ZUVTextField *f : {field, companion}) {
        // The mask drops the vertical part of the alignment, which is stored in the same flags.
        EXPECT_EQ(f->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(f->cell().lineBreakMode, zuv::gui::LineBreak::TruncatingTail);
        EXPECT_TRUE(f->cell().sendsActionOnEndEditing);
        EXPECT_TRUE(ZUVInspectorView::isKeyView(f));
    }
}

TEST(InspectorRows, AFittedGroupHoldsItsRowsAndFollowsAWiderInspector) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 100);
    ZUVTextLabel *caption = nullptr, *secondCaption = nullptr;
    ZUVButton *button = nullptr;
    ZUVCheckbox *box = nullptr;
    inspector.view.addButtonToGroup(group, "One", "b", &caption, button);
    EXPECT_EQ(group->rowFrame(button).y(), 82);
    // Fitting takes the height minus the last row's position plus 1: 100 - 82 + 1 = 19. The rows
    // move down by the 81 points removed, keeping their distance to the top.
    inspector.view.sizeGroupToFitControls(group);
    EXPECT_EQ(group->height(), 19);
    EXPECT_EQ(group->rowFrame(button).y(), 1);
    EXPECT_EQ(inspector.view.height(), 30 + 19 + 30);

    // The new row first lands at 1 - 20 = -19, outside the group. The fit below makes the height
    // 19 + 19 + 1 = 39 and lifts both rows by 20.
    inspector.view.addCheckboxToGroup(group, "Two", false, &secondCaption, box);
    inspector.view.sizeGroupToFitControls(group);
    EXPECT_EQ(group->height(), 2 * 20 - 1);
    EXPECT_EQ(group->rowFrame(button).y(), 21); // the top row stays 1 below the top
    EXPECT_EQ(group->rowFrame(box).y(), 1);

    const QRect buttonBefore = button->geometry(), boxBefore = box->geometry();
    // From 400 to 500 the controls keep their size and move right by the 100 gained, while the
    // captions keep their left edge and grow from 195 to 295.
    inspector.view.setFrameSize(QSize(500, inspector.view.height()));
    EXPECT_EQ(button->geometry(), buttonBefore.translated(100, 0));
    EXPECT_EQ(box->geometry(), boxBefore.translated(100, 0));
    for (ZUVTextLabel *label : {caption, secondCaption}) {
        EXPECT_EQ(label->x(), 20);
        EXPECT_EQ(label->width(), 500 - 205);
    }
    EXPECT_EQ(group->rowFrame(button).y(), 21);

    // An empty group fitted has the height -1, as the rule gives; Qt keeps no negative size.
    ZUVInspectorGroup *empty = inspector.group("E", 100);
    // With no row yet the position is 2 above the top, so that the usual step of 20 down puts the
    // first row at 82.
    EXPECT_EQ(inspector.view.positionOfLastControlInGroup(empty), 102);
}

// Positions come from the lowest visible control. With the second row hidden that is the first
// one, at 82, so a new row takes the place at 62 and would overlap the hidden row if it were shown
// again.
TEST(InspectorRows, AHiddenControlIsPassedOverAndRemovalTakesOnlyTheGroupsOwn) {
    Inspector inspector;
    ZUVInspectorGroup *group = inspector.group("G", 100);
    ZUVTextLabel *caption = nullptr;
    ZUVCheckbox *first = nullptr, *second = nullptr;
    inspector.view.addCheckboxToGroup(group, "One", false, nullptr, first);
    inspector.view.addCheckboxToGroup(group, "Two", false, &caption, second);
    second->hide();
    caption->hide();
    EXPECT_EQ(inspector.view.positionOfLastControlInGroup(group), 82);
    ZUVCheckbox *third = nullptr;
    inspector.view.addCheckboxToGroup(group, "Three", false, nullptr, third);
    EXPECT_EQ(group->rowFrame(third).y(), 62); // where the hidden one sits

    ZUVCheckbox outsider;
    // A control that does not belong to the group is ignored.
    inspector.view.removeControl(&outsider, group);
    inspector.view.removeControl(third, group);
    // Removal detaches the control from the group without destroying it on the spot, so it can
    // still be asked for its parent here.
    EXPECT_EQ(third->parentWidget(), nullptr);
    // Taking out a row leaves the height as it was, just as adding one does.
    EXPECT_EQ(group->height(), 100);
    inspector.view.removeAllControlsInGroup(group);
    EXPECT_TRUE(group->subviews().empty());
}
