// The component timeline on Qt's offscreen platform: its geometry and row
// walk, the time axis, the tree's clicks, and editing spans and key frames
// with the mouse and keys.
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/editor/tests/CanvasFixture.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "apps/Ivrent/editor/TimeAxisView.h"
#include "apps/Ivrent/editor/TimelineComponentsView.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "apps/Ivrent/editor/TooltipWindow.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/composition/ZUVQCImageFilters.h"

#include <QImage>
#include <QPainter>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include "platform/base/ZUVUndoManager.h"

#include <gtest/gtest.h>

using componentfiles::color;
using namespace ivrent::timeline;

namespace {

// A document of one component spanning 2 to 4 s in a composition of the duration, and its timeline.
struct Timeline : CanvasDocument {
    // Filled in the constructor body and not here, so that the composition has its duration before
    // the component is added.
    QuartzComponent *a = nullptr;
    // Owned here, so it is destroyed before the base with the document it was made for.
    std::unique_ptr<TimelineView> view;

    explicit Timeline(double duration = 10) {
        composition().setDuration(duration);
        a = add("A.qtz", color(1, 1, 0), {0, 0, 100, 100});
        a->setStartTime(2);
        a->setEndTime(4);
        // Adding a component leaves it selected; clearing this lets each test begin with nothing
        // selected. The view is made last, over the finished document.
        composition().clearSelection();
        view = std::make_unique<TimelineView>(document);
        view->resize(900, 400);
    }
    // The view is cleaned up while it and the document are both still alive.
    ~Timeline() { view->cleanUp(); }
    TimelineComponentsView &components() { return *view->componentsView(); }
    // The key must exist on the component, as the result is dereferenced without a check.
    Attribute &attribute(const char *key) { return *a->attributeForKey(key); }
    // Key frames at the times, holding the given numbers.
    void keyFrames(Attribute &attribute, std::initializer_list<std::pair<double, double>> frames) {
        // The attribute is made animated first and its stored values are then dropped, so that
        // afterwards it holds exactly the frames given here and nothing left from before.
        attribute.setAnimateable(true);
        attribute.setValue(zuv::Value(), "values");
        for (const auto &[t, v] : frames) attribute.setValueForTimepoint(zuv::Value(v), t);
    }
    // Sets the flag in the model and rebuilds the rows. Attribute rows exist only after this, so
    // rowOf() is asked afterwards.
    void expand(AbstractComponent &object) {
        object.setExpanded(true);
        view->reloadTree();
    }
    // Gives the attribute's present row, or -1 while the object it belongs to is collapsed. The
    // number goes stale when something above it is expanded, added or removed.
    int rowOf(const Attribute &attribute) const {
        for (const Row &row : view->rows())
            if (row.attribute == &attribute) return row.index;
        return -1;
    }
    // The centre of the diamond at t on the row.
    static QPointF keyFramePoint(double t, int row) { return QPointF(xForTime(t), kRowHeight * row + 8.5); }
    // One press, one move straight to the target and one release there. Code that depends on the
    // path in between needs its own series of moves, as in the undo test.
    void drag(QWidget &widget, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        sendMouse(widget, QEvent::MouseButtonPress, from, modifiers);
        sendMouse(widget, QEvent::MouseMove, to, modifiers);
        sendMouse(widget, QEvent::MouseButtonRelease, to, modifiers);
    }
    // Keyed by time, so the result is in time order whatever the order of storage, and two key
    // frames at the same time would count as one.
    std::map<double, double> frames(const Attribute &attribute) const {
        std::map<double, double> out;
        for (double t : keyFrameTimes(attribute)) out[t] = attribute.valueForTimepoint(t).toReal();
        return out;
    }
};

// Key frames equal up to float precision of their times.
testing::AssertionResult sameFrames(const std::map<double, double> &actual, const std::map<double, double> &expected) {
    // The sizes are compared first, because the loop walks both maps together but checks only the
    // end of one.
    bool same = actual.size() == expected.size();
    // Times may differ by less than 0.00001, as they pass through single precision: 1.2 comes back
    // about 0.00000005 off. The numbers held by the key frames must match exactly.
    for (auto a = actual.begin(), e = expected.begin(); same && a != actual.end(); ++a, ++e)
        same = std::abs(a->first - e->first) < 1e-5 && a->second == e->second;
    if (same) return testing::AssertionSuccess();
    auto text = [](const std::map<double, double> &m) {
        std::string out;
        for (const auto &[t, v] : m) out += "(" + std::to_string(t) + ", " + std::to_string(v) + ") ";
        return out;
    };
    return testing::AssertionFailure() << text(actual) << "instead of " << text(expected);
}

// Works for a view that was never shown. The format has no transparency, so pixels can be compared
// directly with an opaque colour's value.
QImage picture(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    widget.render(&painter);
    return image;
}

} // namespace

// ---- geometry ----

TEST(TimelineGeometry, AComponentOf2To4sLiesFrom210To410AndTheViewsAre1450WideAt12_5s) {
    // Time 0 lies at x 10 and a second is 100 wide, so 2 s is at 210 and 4 s at 410. The width is
    // 100 for each of the 12.5 seconds plus 200.
    Timeline t(12.5);
    EXPECT_EQ(timeAxisWidth(12.5), 1450);
    EXPECT_EQ(t.view->componentsView()->width(), 1450);
    EXPECT_EQ(t.view->timeAxisView()->width(), 1450);
    EXPECT_EQ(spanRect(*t.a, 0), (Rect{210, 0, 200, 17}));
    // The box of a key frame is 9 wide and centred on its time: 10 - 4.5 is 5.5. Row 2 begins at
    // 34, and the box starts 4 below that.
    EXPECT_EQ(keyFrameBox(0, 2), (Rect{5.5, 38, 9, 9}));

    // Drawn: the span's image between 210 and 410 on the first row, the row's stripe outside it.
    const QImage image = picture(*t.view->componentsView());
    const QRgb stripe = ZUVGUIKit2::primaryTableBackgroundColor().rgb();
    // Pixels 5 outside either end must be plain stripe, while those 1 and 2 inside must not, which
    // pins both edges of the span.
    EXPECT_EQ(image.pixel(205, 8), stripe);
    EXPECT_EQ(image.pixel(415, 8), stripe);
    EXPECT_NE(image.pixel(300, 8), stripe);
    EXPECT_NE(image.pixel(211, 8), stripe);
    EXPECT_NE(image.pixel(408, 8), stripe);
}

TEST(TimelineGeometry, TheRowWalkListsExpandedChildrenAndCollapsingRemovesThemFromBothPanes) {
    Timeline t;
    // Added after A and therefore above it, so B is row 0 and A is row 1 throughout the test.
    QuartzComponent *b = t.add("B.qtz", color(0, 1, 0), {0, 0, 50, 50});
    const auto monochrome = zuv::QCCompositionRepository::compositionWithName("Monochrome");
    ASSERT_TRUE(monochrome);
    auto filter = QuartzComponentFilter::filterWithComposition(*monochrome, *t.a, *t.document.composition()->managedObjectContext());
    ASSERT_TRUE(filter);
    // Rebuilds the rows after the filter has been attached to A. The count stays at two, as A is
    // still collapsed.
    t.view->reloadTree();
    auto *model = static_cast<QStandardItemModel *>(t.view->timelineTree()->model());
    ASSERT_EQ(t.view->rows().size(), 2u);
    EXPECT_EQ(t.view->rows()[0].component, b) << "the topmost component first";
    EXPECT_EQ(model->rowCount(), 2);

    // Counts A's direct children: its filter and its own attributes. The filter's attributes are
    // counted separately, as they show only once the filter is expanded too.
    const size_t children = childCount(*t.a);
    const size_t filterChildren = animatableChildAttributes(*filter).size();
    ASSERT_GT(filterChildren, 0u);
    // Expanding through the tree sets the component's flag and adds its rows to both panes.
    const QModelIndex aIndex = model->index(1, 0);
    // Goes through the tree and not through the model's flag, to show that the view writes the
    // flag back and then extends the walk.
    t.view->timelineTree()->expand(aIndex);
    EXPECT_TRUE(t.a->expanded());
    ASSERT_EQ(t.view->rows().size(), 2 + children);
    // Filters come before the component's own attributes, so the filter is directly below A.
    EXPECT_EQ(t.view->rows()[2].filter, filter.get());
    EXPECT_EQ(t.view->rows()[2].kind, Row::Kind::Filter);
    EXPECT_GE(t.view->componentsView()->height(), int(17 * (2 + children)));
    t.expand(*filter);
    ASSERT_EQ(t.view->rows().size(), 2 + children + filterChildren);
    // The filter's attributes are inserted right after it and push A's own attributes down.
    EXPECT_EQ(t.view->rows()[3].attribute, animatableChildAttributes(*filter)[0]);
    EXPECT_EQ(t.view->rows()[3].filter, filter.get());
    // The walk is flat but the tree is nested: the filter's attributes sit one level deeper, so
    // A's count of children does not change.
    EXPECT_EQ(model->rowCount(model->index(1, 0)), int(children));

    // Collapsing removes them again from both panes: the walk's rows and the
    // tree's shown rows (the tree keeps the children, hidden, for the disclosure).
    t.view->timelineTree()->collapse(model->index(1, 0));
    EXPECT_FALSE(t.a->expanded());
    EXPECT_EQ(t.view->rows().size(), 2u);
    EXPECT_FALSE(t.view->timelineTree()->isExpanded(model->index(1, 0)));
    // A child that is hidden by the collapse has no rectangle, although it still has an index in
    // the model.
    EXPECT_FALSE(t.view->timelineTree()->visualRect(model->index(0, 1, model->index(1, 0))).isValid());
}

// The rows the tree shows, top to bottom, by their titles.
QStringList shownTreeRows(QTreeView &tree) {
    // Starts at the row just below the top edge and goes down over the visible rows until there is
    // none, so the tree must be scrolled to the top. An empty tree gives an empty list. The title
    // is read from its own column, whichever column lies at the middle.
    QStringList titles;
    for (QModelIndex index = tree.indexAt(QPoint(tree.width() / 2, 2)); index.isValid(); index = tree.indexBelow(index))
        titles << index.siblingAtColumn(TimelineView::TitleColumn).data().toString();
    return titles;
}

TEST(TimelineTree, AComponentRowOpensByItsDisclosureTheArrowKeysAndADoubleClick) {
    Timeline t;
    // The clicks and keys below need real row rectangles and the focus, so the view is shown.
    t.view->show();
    TimelineTreeView &tree = *t.view->timelineTree();
    auto *model = static_cast<QStandardItemModel *>(tree.model());
    const QModelIndex row = model->index(0, TimelineView::TitleColumn);
    // In this model the children hang on the first column, so the title's index is moved there
    // before asking.
    ASSERT_TRUE(model->hasChildren(row.siblingAtColumn(0))) << "a collapsed component offers its disclosure";
    const size_t children = childCount(*t.a);
    ASSERT_GT(children, 0u);
    // Measured once while collapsed. It stays valid because this is the first row and the children
    // open below it.
    const QRect title = tree.visualRect(row);
    // The disclosure sits left of the title, one indentation wide.
    const QPointF disclosure(title.left() - tree.indentation() / 2.0, title.center().y());
    // Runs the input and then compares three things that must agree: the component's flag, the
    // rows of the walk and the rows visible in the tree. Expanded means one row for the component
    // plus one for each child.
    const auto expandedAfter = [&](const std::function<void()> &input, bool expanded) {
        input();
        EXPECT_EQ(t.a->expanded(), expanded);
        EXPECT_EQ(t.view->rows().size(), expanded ? 1 + children : 1u);
        EXPECT_EQ(size_t(shownTreeRows(tree).size()), t.view->rows().size()) << "the tree shows the walk's rows";
    };
    // A click on it (the style decides whether the press or the release opens it).
    const auto clickDisclosure = [&] {
        sendMouse(*tree.viewport(), QEvent::MouseButtonPress, disclosure);
        sendMouse(*tree.viewport(), QEvent::MouseButtonRelease, disclosure);
    };
    expandedAfter(clickDisclosure, true);
    expandedAfter(clickDisclosure, false);

    // The keys work on the current row.
    tree.setFocus();
    // The right and left arrows act on the current row, which a click on the disclosure need not
    // have set.
    tree.setCurrentIndex(row);
    expandedAfter([&] { sendKey(tree, Qt::Key_Right); }, true);
    ASSERT_TRUE(t.view->rows()[1].attribute) << "the component has no filters: its attributes follow it";
    EXPECT_EQ(shownTreeRows(tree).value(1), QString::fromStdString(t.view->rows()[1].attribute->label()));
    expandedAfter([&] { sendKey(tree, Qt::Key_Left); }, false);

    // A double click on the title opens and closes it.
    const QPointF onTitle = title.center();
    // A double click arrives as press, release, double click and release. The first press and
    // release must not open the row by themselves, or the pair would open and close it again.
    const auto doubleClick = [&] {
        sendMouse(*tree.viewport(), QEvent::MouseButtonPress, onTitle);
        sendMouse(*tree.viewport(), QEvent::MouseButtonRelease, onTitle);
        sendMouse(*tree.viewport(), QEvent::MouseButtonDblClick, onTitle);
        sendMouse(*tree.viewport(), QEvent::MouseButtonRelease, onTitle);
    };
    expandedAfter(doubleClick, true);
    expandedAfter(doubleClick, false);
}

TEST(TimelineTree, TheTimelineAsksForTheHeightOfItsComponentRows) {
    Timeline t;
    // With a single component the height is already that of the time axis and a minimum number of
    // rows.
    const int few = t.view->sizeHint().height();
    EXPECT_GE(few, TimelineView::kTimeAxisHeight + TimelineView::kFirstRows * int(kRowHeight));
    // Six more make seven components, which is where the expected seven rows below come from. The
    // hint is asked again, so it has to follow the document.
    for (int i = 0; i < 6; ++i) t.add("More.qtz", color(0, 0, 1), {0, 0, 10, 10});
    EXPECT_GE(t.view->sizeHint().height(), TimelineView::kTimeAxisHeight + 7 * int(kRowHeight));
    EXPECT_GT(t.view->sizeHint().height(), few);
}

TEST(TimelineTree, TheKeyFrameColumnOfAComponentRowTogglesAKeyFrameOnEachAnimatedAttribute) {
    Timeline t;
    const char *keys[] = {"originX", "originY", "opacity"};
    // Each attribute begins with a key frame at 0, away from the editor time of 2, so that
    // removing the one at 2 can be seen to leave others alone.
    for (const char *key : keys) t.keyFrames(t.attribute(key), {{0, 1}});
    t.composition().setEditorTimepoint(2);
    t.view->timelineTreeClicked(0, TimelineView::KeyFrameColumn);
    for (const char *key : keys) EXPECT_TRUE(t.attribute(key).hasKeyframeAtTimePoint(2)) << key;
    EXPECT_FALSE(t.attribute("zRotation").animateable()) << "an attribute not animated is left alone";
    // The same click again takes the key frames at 2 away, since every animated attribute now has
    // one there.
    t.view->timelineTreeClicked(0, TimelineView::KeyFrameColumn);
    for (const char *key : keys) {
        EXPECT_FALSE(t.attribute(key).hasKeyframeAtTimePoint(2)) << key;
        EXPECT_TRUE(t.attribute(key).hasKeyframeAtTimePoint(0)) << key;
    }
    // On an attribute row that is not animated: animated, with its value at the editor time.
    t.expand(*t.a);
    Attribute &rotation = t.attribute("zRotation");
    // Set before the click, because the key frame made for an attribute that was not animated
    // takes the value it has at that moment.
    rotation.setCurrentValue(zuv::Value(30.0));
    t.view->timelineTreeClicked(t.rowOf(rotation), TimelineView::KeyFrameColumn);
    EXPECT_TRUE(rotation.animateable());
    EXPECT_EQ(rotation.valueForTimepoint(2).toReal(), 30.0);
    // The neighbouring column switches the animation itself off again, not just the key frame at
    // the editor time.
    t.view->timelineTreeClicked(t.rowOf(rotation), TimelineView::AnimateColumn);
    EXPECT_FALSE(rotation.animateable());
    t.view->timelineTreeClicked(-1, TimelineView::KeyFrameColumn); // no row: nothing
}

TEST(TimelineTree, AKeyFrameAddedInTheTreeUndoesAndRedoes) {
    Timeline t;
    t.expand(*t.a);
    Attribute &opacity = t.attribute("opacity");
    ZUVUndoManager &undo = *t.document.managedObjectContext().undoManager();
    QCoreApplication::processEvents(); // the set-up's changes are an edit of their own
    t.composition().setEditorTimepoint(2);
    // This single click both makes the attribute animated and adds the key frame, so the undo has
    // to take it back as one edit.
    t.view->timelineTreeClicked(t.rowOf(opacity), TimelineView::KeyFrameColumn);
    // Closes the click's edit before it is undone.
    QCoreApplication::processEvents();
    ASSERT_TRUE(opacity.hasKeyframeAtTimePoint(2));
    undo.undo();
    EXPECT_FALSE(opacity.hasKeyframeAtTimePoint(2));
    undo.redo();
    EXPECT_TRUE(opacity.hasKeyframeAtTimePoint(2));
}

// ---- time axis ----

TEST(TimeAxis, SecondsLabelsAndTicksOfA3_5sCompositionAt25Ticks) {
    // Labels stand at 12 and long ticks at 10 plus 100 for each second, and a second begun still
    // gets both. Seconds 0 to 3 give four of each.
    const AxisScale scale = axisScale(3.5, 25);
    EXPECT_EQ(scale.labels, (std::vector<std::pair<int, double>>{{0, 12}, {1, 112}, {2, 212}, {3, 312}}));
    EXPECT_EQ(scale.longTicks, (std::vector<double>{10, 110, 210, 310}));
    // At 25 ticks a second the first is the long one, leaving 24 short ones. Three whole seconds
    // give 72, and the half second at the end has none.
    ASSERT_EQ(scale.shortTicks.size(), 72u);
    // Ticks are 4 apart. For second 1 and j 1 the index is 24 and the place is 100 + 10 + 4, or
    // 114.
    for (int second = 0; second < 3; ++second)
        for (int j = 1; j < 25; ++j) EXPECT_DOUBLE_EQ(scale.shortTicks[size_t(second * 24 + j - 1)], 100 * second + 10 + 4 * j);
    // Zero ticks must not lead to a division: the labels remain, but there is a single long tick
    // and no short one.
    const AxisScale none = axisScale(3.5, 0);
    EXPECT_EQ(none.longTicks, std::vector<double>{10});
    EXPECT_TRUE(none.shortTicks.empty());
    EXPECT_EQ(none.labels.size(), 4u);
}

TEST(TimeAxis, AClickScrubsTheEditorTimeAndADraggedStopFrameStaysWithinTheComposition) {
    Timeline t;
    TimeAxisView &axis = *t.view->timeAxisView();
    // Snapped to the nearest tick: 1.5 s lies between two ticks of 25 a second.
    sendMouse(axis, QEvent::MouseButtonPress, QPointF(160, 20));
    sendMouse(axis, QEvent::MouseButtonRelease, QPointF(160, 20));
    // The click at 160 means 1.5 s, or 37.5 ticks, which is rounded to 38 and gives 1.52. With 10
    // ticks a second, 1.5 is itself a tick and is kept.
    EXPECT_DOUBLE_EQ(t.composition().editorTimepoint(), 1.52);
    t.composition().setTicksPerSecond(10);
    sendMouse(axis, QEvent::MouseButtonPress, QPointF(160, 20));
    // The marker is held from press to release and let go even when the pointer did not move.
    EXPECT_TRUE(axis.markerSelected());
    sendMouse(axis, QEvent::MouseButtonRelease, QPointF(160, 20));
    EXPECT_FALSE(axis.markerSelected());
    EXPECT_DOUBLE_EQ(t.composition().editorTimepoint(), 1.5);

    // A stop frame at 3 s is picked up in the top 9 points; lower down the same x scrubs.
    StopFrame *stop = dynamic_cast<StopFrame *>(
        t.composition().managedObjectContext()->insertNewObjectForEntityForName("StopFrame").get());
    ASSERT_TRUE(stop);
    // Made in the context and linked by hand, not through the document's command, so it can be put
    // at 3 s without moving the editor time.
    stop->setObject(&t.composition(), "composition");
    stop->setTimepoint(3);
    // The stop frame lies at 310, so this press is 1 beside it and still takes hold. The height of
    // 4 is within the strip for stop frames.
    sendMouse(axis, QEvent::MouseButtonPress, QPointF(311, 4));
    EXPECT_EQ(axis.draggedStopFrame(), stop);
    EXPECT_FALSE(TooltipWindow::sharedWindow().isVisible()) << "no tooltip before the pointer moves";
    // An x of 2000 would be 19.9 s; the time is limited to the composition's 10 s.
    sendMouse(axis, QEvent::MouseMove, QPointF(2000, 4));
    EXPECT_TRUE(TooltipWindow::sharedWindow().isVisible());
    sendMouse(axis, QEvent::MouseButtonRelease, QPointF(2000, 4));
    EXPECT_FALSE(TooltipWindow::sharedWindow().isVisible());
    EXPECT_DOUBLE_EQ(stop->timepoint(), 10);
    EXPECT_DOUBLE_EQ(t.composition().editorTimepoint(), 1.5) << "the stop frame's drag leaves the editor time";
    // The place for 10 s, where the stop frame now is as well. At height 20 the press moves the
    // editor time and leaves the stop frame.
    sendMouse(axis, QEvent::MouseButtonPress, QPointF(1010, 20));
    sendMouse(axis, QEvent::MouseButtonRelease, QPointF(1010, 20));
    EXPECT_EQ(stop->timepoint(), 10);
    EXPECT_DOUBLE_EQ(t.composition().editorTimepoint(), 10);
}

// ---- editing spans ----

TEST(TimelineEditing, SpanDragsKeepTheirLengthAndTheirLimits) {
    const struct {
        // Pointer positions and the resulting times in seconds. The span runs from 210 to 410: 300
        // is in its body, 212 and 408 are 2 inside its edges. In the last case 0.89 s to the left
        // gives 1.11 s, or 27.75 frames at 25 a second, which becomes frame 28 and so 1.12 s.
        double fromX, toX, start, end;
    } cases[] = {
        {300, 1200, 10, 12},  // the body 9 s right: held at the end, not shortened
        {300, 200, 1, 3},     // the body 1 s left
        {300, 0, 0, 2},       // the body left beyond 0
        {408, 100, 2, 2.5},   // the end edge left: 0.5 s at least
        {408, 2000, 2, 10},   // the end edge right: up to the end
        {212, 500, 3.5, 4},   // the start edge right: 0.5 s at least
        {212, 123, 1.12, 4},  // the start edge left, to a whole frame
    };
    for (const auto &c : cases) {
        // Each case begins with the span at 2 to 4 s again, as the drags would otherwise add up.
        Timeline t;
        t.drag(t.components(), QPointF(c.fromX, 8), QPointF(c.toX, 8));
        EXPECT_NEAR(t.a->startTime(), c.start, 1e-9) << c.fromX << " -> " << c.toX;
        EXPECT_NEAR(t.a->endTime(), c.end, 1e-9) << c.fromX << " -> " << c.toX;
        EXPECT_TRUE(t.a->selected());
    }
}

TEST(TimelineEditing, ASpanDraggedInManyStepsUndoesAsOneEdit) {
    Timeline t;
    ZUVUndoManager &undo = *t.document.managedObjectContext().undoManager();
    // Each step in an event of its own, the run loop passing between them (and after the set-up).
    QCoreApplication::processEvents();
    sendMouse(t.components(), QEvent::MouseButtonPress, QPointF(300, 8));
    // The positions are measured from the press at 300, so the last move alone decides the result:
    // 2 s to the right, from 2 to 4.
    for (double x : {350.0, 400.0, 500.0}) {
        sendMouse(t.components(), QEvent::MouseMove, QPointF(x, 8));
        // Each pass ends an event, which would otherwise close an edit. The drag must therefore
        // hold its steps together from press to release.
        QCoreApplication::processEvents();
    }
    sendMouse(t.components(), QEvent::MouseButtonRelease, QPointF(500, 8));
    QCoreApplication::processEvents();
    EXPECT_NEAR(t.a->startTime(), 4, 1e-9);
    undo.undo();
    EXPECT_NEAR(t.a->startTime(), 2, 1e-9) << "one undo takes the whole drag back";
    EXPECT_NEAR(t.a->endTime(), 4, 1e-9);
    // Redoing also restores the end at 6, so start and end belong to the same edit.
    undo.redo();
    EXPECT_NEAR(t.a->startTime(), 4, 1e-9);
    EXPECT_NEAR(t.a->endTime(), 6, 1e-9);
}

TEST(TimelineEditing, MovingAComponentMovesItsAndItsFiltersKeyFrames) {
    Timeline t;
    const auto monochrome = zuv::QCCompositionRepository::compositionWithName("Monochrome");
    ASSERT_TRUE(monochrome);
    auto filter = QuartzComponentFilter::filterWithComposition(*monochrome, *t.a, *t.composition().managedObjectContext());
    ASSERT_TRUE(filter);
    Attribute &x = t.attribute("originX");
    // Two of the frames are 1 s apart and the drag below is 1 s long, so the frame at 2 lands
    // where the one at 3 was. Neither may overwrite the other on the way.
    t.keyFrames(x, {{2, 10}, {3, 20}, {3.5, 30}});
    ASSERT_FALSE(animatableChildAttributes(*filter).empty());
    // The filter has key frames of its own, at other times, to show that they are shifted by the
    // same amount as the component's.
    Attribute *filterAttribute = animatableChildAttributes(*filter)[0];
    t.keyFrames(*filterAttribute, {{2.5, 1}, {3.5, 2}});

    t.drag(t.components(), QPointF(300, 8), QPointF(400, 8));
    EXPECT_DOUBLE_EQ(t.a->startTime(), 3);
    EXPECT_DOUBLE_EQ(filter->startTime(), 3);
    // Compared exactly, which works because whole and half seconds have no rounding error even in
    // single precision.
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{3, 10}, {4, 20}, {4.5, 30}}));
    EXPECT_EQ(t.frames(*filterAttribute), (std::map<double, double>{{3.5, 1}, {4.5, 2}}));
    // And back, leftwards.
    t.drag(t.components(), QPointF(400, 8), QPointF(300, 8));
    // Moving left reverses the danger: now the frame at 4 lands on the old place of the one at 3,
    // so both directions need checking.
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{2, 10}, {3, 20}, {3.5, 30}}));
}

TEST(TimelineEditing, AClickOnASpanChangesNoTimeAndDeselectsKeyFrames) {
    Timeline t;
    // The frame rate is shared by the whole program and not kept in the document, so it is set
    // back to 25 at the end for the tests that follow.
    ZUVProjectTimecode::fps2997();
    // A third of a second is no whole frame at this rate, so a click that rounded the start would
    // be noticed. The span now begins at about 43, and 300 is still within it.
    t.a->setStartTime(1.0 / 3);
    Attribute &x = t.attribute("originX");
    t.keyFrames(x, {{1, 5}});
    x.setTimePointSelected(1, true);
    sendMouse(t.components(), QEvent::MouseButtonPress, QPointF(300, 8));
    sendMouse(t.components(), QEvent::MouseButtonRelease, QPointF(300, 8));
    EXPECT_DOUBLE_EQ(t.a->startTime(), 1.0 / 3);
    // The click takes the span, so the selection of key frames is given up although no time
    // changed.
    EXPECT_FALSE(x.isTimePointSelected(1));
    ZUVProjectTimecode::fps25();
}

// ---- editing key frames ----

TEST(TimelineEditing, AClickOnAKeyFrameAt29_97LeavesItWhereItIs) {
    Timeline t;
    ZUVProjectTimecode::fps2997();
    Attribute &x = t.attribute("originX");
    // At 29.97 frames a second, 1 s falls between two frames, so rounding on a mere click would
    // move this key frame.
    t.keyFrames(x, {{1, 5}});
    t.expand(*t.a);
    const QPointF at = Timeline::keyFramePoint(1, t.rowOf(x));
    sendMouse(t.components(), QEvent::MouseButtonPress, at);
    // The selection happens on the press already, before it is known whether a drag follows.
    EXPECT_TRUE(x.isTimePointSelected(1));
    sendMouse(t.components(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{1, 5}}));
    // A drag does truncate to whole frames: frame 29 of 29.97 lies below 1 s.
    t.drag(t.components(), at, at - QPointF(0.4, 0));
    ASSERT_EQ(keyFrameTimes(x).size(), 1u);
    // A move of 0.4 to the left is 0.996 s, or about 29.85 frames. That is cut down to 29, giving
    // about 0.9676 s.
    EXPECT_NEAR(keyFrameTimes(x)[0], 29 / 29.97, 1e-3);
    ZUVProjectTimecode::fps25();
}

TEST(TimelineEditing, ADraggedKeyFrameShowsItsTimeOnWholeFrames) {
    Timeline t;
    ZUVProjectTimecode::fps25();
    Attribute &x = t.attribute("originX");
    t.keyFrames(x, {{1, 5}});
    t.expand(*t.a);
    const int row = t.rowOf(x);
    sendMouse(t.components(), QEvent::MouseButtonPress, Timeline::keyFramePoint(1, row));
    // Unlike a stop frame, a key frame shows its tooltip on the press, before any movement.
    EXPECT_TRUE(TooltipWindow::sharedWindow().isVisible());
    sendMouse(t.components(), QEvent::MouseMove, Timeline::keyFramePoint(1.23, row));
    // 1.23 s is 30.75 frames at 25 a second; cut down to 30 that is one second and five frames,
    // the last two pairs of the text.
    EXPECT_EQ(TooltipWindow::sharedWindow().text(), "00:00:01:05");
    sendMouse(t.components(), QEvent::MouseButtonRelease, Timeline::keyFramePoint(1.23, row));
    EXPECT_FALSE(TooltipWindow::sharedWindow().isVisible());
    // The new time has been through single precision, so the expected key is converted in the same
    // way; a plain 1.2 would not compare equal.
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{double(float(1.2)), 5}}));
    EXPECT_TRUE(x.isTimePointSelected(float(1.2)));
}

TEST(TimelineEditing, SelectedKeyFramesMoveTogether) {
    // One attribute with two selected key frames keeps their spacing; single
    // selected key frames of several attributes all go to the dragged time.
    {
        Timeline t;
        Attribute &x = t.attribute("originX");
        // The frame at 5 is never selected and has to stay where it is through both drags.
        t.keyFrames(x, {{1, 10}, {2, 20}, {5, 50}});
        x.setTimePointSelected(1, true);
        x.setTimePointSelected(2, true);
        t.expand(*t.a);
        const int row = t.rowOf(x);
        t.drag(t.components(), Timeline::keyFramePoint(1, row), Timeline::keyFramePoint(1.6, row));
        EXPECT_TRUE(sameFrames(t.frames(x), {{1.6, 10}, {2.6, 20}, {5, 50}}));
        // Dragged left beyond 0: the pair stops with the first at 0, still 1 s apart.
        t.drag(t.components(), Timeline::keyFramePoint(2.6, row), Timeline::keyFramePoint(0.2, row));
        // From 2.6 to 0.2 would be 2.4 to the left, but the first of the pair is at 1.6 and can go
        // no further than that. Both move by 1.6, to 0 and 1.
        EXPECT_TRUE(sameFrames(t.frames(x), {{0, 10}, {1, 20}, {5, 50}}));
    }
    {
        Timeline t;
        Attribute &x = t.attribute("originX"), &y = t.attribute("originY");
        t.keyFrames(x, {{1, 10}});
        t.keyFrames(y, {{2, 20}});
        y.setTimePointSelected(2, true);
        t.expand(*t.a);
        // Command adds to the selection; then a plain drag of a selected key frame keeps it.
        sendMouse(t.components(), QEvent::MouseButtonPress, Timeline::keyFramePoint(1, t.rowOf(x)), Qt::ControlModifier);
        // The press with the modifier adds this key frame without giving up the one selected on
        // the other attribute.
        sendMouse(t.components(), QEvent::MouseButtonRelease, Timeline::keyFramePoint(1, t.rowOf(x)), Qt::ControlModifier);
        EXPECT_TRUE(x.isTimePointSelected(1));
        t.drag(t.components(), Timeline::keyFramePoint(1, t.rowOf(x)), Timeline::keyFramePoint(3, t.rowOf(x)));
        EXPECT_EQ(t.frames(x), (std::map<double, double>{{3, 10}}));
        // The second attribute goes from 2 to 3, the time of the drag. Shifted by the same 2 s as
        // the first it would be at 4.
        EXPECT_EQ(t.frames(y), (std::map<double, double>{{3, 20}}));
    }
}

TEST(TimelineEditing, ShiftClickOnASelectedKeyFrameDeselectsItAndStartsNoDrag) {
    Timeline t;
    Attribute &x = t.attribute("originX"), &y = t.attribute("originY");
    t.keyFrames(x, {{1, 10}});
    t.keyFrames(y, {{2, 20}});
    x.setTimePointSelected(1, true);
    y.setTimePointSelected(2, true);
    t.expand(*t.a);
    const QPointF at = Timeline::keyFramePoint(1, t.rowOf(x));
    // The pointer moves a full second after the press, so an unmoved key frame proves that no drag
    // was begun.
    t.drag(t.components(), at, at + QPointF(100, 0), Qt::ShiftModifier);
    EXPECT_FALSE(x.isTimePointSelected(1));
    EXPECT_TRUE(y.isTimePointSelected(2));
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{1, 10}}));
    // A plain click on another key frame selects it alone.
    sendMouse(t.components(), QEvent::MouseButtonPress, at);
    sendMouse(t.components(), QEvent::MouseButtonRelease, at);
    EXPECT_TRUE(x.isTimePointSelected(1));
    EXPECT_FALSE(y.isTimePointSelected(2));
}

TEST(TimelineEditing, DeleteRemovesSelectedKeyFramesElseTheSelectedComponents) {
    Timeline t;
    QuartzComponent *b = t.add("B.qtz", color(0, 1, 0), {0, 0, 50, 50}); // selected alone
    // The new component B is selected and so is a key frame of A, so the key has two possible
    // targets and the order of preference shows.
    Attribute &x = t.attribute("originX");
    t.keyFrames(x, {{1, 10}, {2, 20}});
    x.setTimePointSelected(2, true);
    sendKey(t.components(), Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(keyFrameTimes(x).size(), 2u) << "Shift-Delete does nothing";
    sendKey(t.components(), Qt::Key_Delete);
    EXPECT_EQ(t.frames(x), (std::map<double, double>{{1, 10}}));
    // B was selected during the first Delete and is still there: a selected key frame is taken in
    // its place.
    EXPECT_EQ(t.composition().componentArray().size(), 2u);
    // No key frame is selected any more, so the same command now reaches the selected component.
    sendKey(t.components(), Qt::Key_Backspace);
    ASSERT_EQ(t.composition().componentArray().size(), 1u);
    EXPECT_NE(t.composition().componentArray()[0], b);
    EXPECT_EQ(t.view->rows().size(), 1u);
    sendKey(t.components(), Qt::Key_Space);
    EXPECT_TRUE(t.composition().playMode());
    sendKey(t.components(), Qt::Key_Space);
    EXPECT_FALSE(t.composition().playMode());
}

TEST(TimelineEditing, TheCursorFollowsTheSpanPartUnderThePointer) {
    Timeline t;
    const struct {
        // The span lies from 210 to 410. The points at 212 and 408 are near its edges, 300 is in
        // its body and 500 is outside.
        double x;
        Qt::CursorShape shape;
    } cases[] = {{212, Qt::SizeHorCursor}, {300, Qt::PointingHandCursor}, {408, Qt::SizeHorCursor}, {500, Qt::ArrowCursor}};
    for (const auto &c : cases) {
        // A move without a pressed button, so the cursor changes from hovering alone.
        sendMouse(t.components(), QEvent::MouseMove, QPointF(c.x, 8));
        EXPECT_EQ(t.components().currentCursorShape(), c.shape) << c.x;
    }
}

TEST(TimelineTree, TheTreeAndTheCompositionShareTheSelection) {
    Timeline t;
    QuartzComponent *b = t.add("B.qtz", color(0, 1, 0), {0, 0, 50, 50}); // on top, selected alone
    QItemSelectionModel &selection = *t.view->timelineTree()->selectionModel();
    auto *model = static_cast<QStandardItemModel *>(t.view->timelineTree()->model());
    // B is on top and so is row 0, with A at row 1. The tree has taken over the selection made
    // before it was asked.
    EXPECT_TRUE(selection.isRowSelected(0, {}));
    EXPECT_FALSE(selection.isRowSelected(1, {}));
    // Selected on the canvas: the tree follows.
    t.composition().clearSelection();
    // The tree must show this without running the event loop, as it is checked on the next line.
    t.a->setSelected(true);
    EXPECT_FALSE(selection.isRowSelected(0, {}));
    EXPECT_TRUE(selection.isRowSelected(1, {}));
    // Selected in the tree: the composition follows.
    selection.select(model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(b->selected());
    EXPECT_FALSE(t.a->selected());
}

TEST(TimelineTree, AClickOnAnAttributesKeyFrameCellKeepsItsComponentSelected) {
    Timeline t;
    t.a->setSelected(true);
    t.expand(*t.a);
    t.view->show();
    TimelineTreeView &tree = *t.view->timelineTree();
    Attribute &opacity = t.attribute("opacity");
    // The walk counts the component as row 0, while the tree counts its children from 0 beneath
    // it, hence the 1 taken off. This holds because the component is the first and has no expanded
    // filter.
    const QModelIndex row = tree.model()->index(t.rowOf(opacity) - 1, TimelineView::KeyFrameColumn, tree.model()->index(0, 0));
    // Makes sure the converted index is the row meant before its cell is clicked.
    ASSERT_EQ(row.siblingAtColumn(TimelineView::TitleColumn).data().toString(), QString::fromStdString(opacity.label()));
    const QPointF cell = tree.visualRect(row).center();
    sendMouse(*tree.viewport(), QEvent::MouseButtonPress, cell);
    sendMouse(*tree.viewport(), QEvent::MouseButtonRelease, cell);
    // The editor time has not been changed, so the key frame appears at 0. Without this check the
    // selection tests below could pass on a click that missed.
    EXPECT_TRUE(opacity.hasKeyframeAtTimePoint(0)) << "the click reached the cell";
    EXPECT_TRUE(t.a->selected());
    EXPECT_TRUE(tree.selectionModel()->isRowSelected(0, {}));
}
