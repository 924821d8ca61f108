// The canvas on Qt's offscreen platform: its layers as drawn, following the
// model, and editing with mouse and keys.
#include "apps/Ivrent/editor/tests/CanvasFixture.h"
#include "apps/Ivrent/model/Ruler.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/composition/tests/CompositionLogCapture.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"

#include <QImage>
#include <QPainter>

#include <map>

#include <QComboBox>

#include "platform/base/ZUVUndoManager.h"

#include <gtest/gtest.h>

using componentfiles::color;

namespace {

// Drives a CompositionView over a real document and checks the outcome in drawn pixels, in layer
// state or in the model. A test changes the composition or sends mouse and key events in drawing
// coordinates, which are converted to widget points, and then reads back what followed. One
// fixture holds the view by itself, the other places it in a ZoomScrollView that sizes it and adds
// rulers and a zoom pop-up. Sent events act at once, while the timecode's hiding, the movie's
// progress and the separation of undo steps need the event loop to run.
QImage picture(CompositionView &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.render(painter);
    return image;
}

// A canvas of 1000 x 800 on its own (it is its own visible area), PAL (768 x
// 576 square pixels) at zoom 1: the drawing area's bottom-left corner at (116, 112).
struct Canvas : CanvasDocument {
    // The yellow one covers x 100 to 300 and y 100 to 200, the green one x 400 to 550 and y 300 to
    // 450. The points clicked below rely on these places and on the gap between them.
    QuartzComponent *yellow = add("Yellow.qtz", color(1, 1, 0), {100, 100, 200, 100});
    QuartzComponent *green = add("Green.qtz", color(0, 1, 0), {400, 300, 150, 150});
    std::unique_ptr<CompositionView> view;
    Canvas() {
        // The tests count on neither component being selected at the start; a selected one would
        // offer its handles to clicks and to the cursor.
        composition().clearSelection();
        view = std::make_unique<CompositionView>(document);
        view->resize(1000, 800);
        view->show();
    }
    // The view goes while the document it was built on still exists in the base.
    ~Canvas() { view.reset(); }
    // Takes drawing coordinates, with y upward, and follows the view's current zoom, so the same
    // drawing point can be used after a zoom change.
    QPointF at(float x, float y) const { return widgetPoint(*view, x, y); }
};

} // namespace

TEST(CanvasView, DrawsTheComponentsGuidesAndSafeAreasAtTheirPlaces) {
    Canvas c;
    ASSERT_TRUE(c.yellow && c.green);
    // The component pixels checked below need this context, so the test stops here with a clear
    // message when there is none.
    ASSERT_TRUE(c.view->componentsLayer()->context()) << "no OpenGL";
    EXPECT_EQ(c.view->drawingAreaOrigin(), (ivrent::canvas::Point{116, 112}));
    c.composition().addRulerAtPosition(250, true);
    c.composition().setValue(zuv::Value(true), "showsSafeZones");
    const QImage image = picture(*c.view);
    auto rgb = [&](QPointF p) { return image.pixel(p.toPoint()) & 0xFFFFFF; };
    EXPECT_EQ(rgb(c.at(200, 150)), 0xFFFF00u);
    // This point is 2 inside the bottom-left corner, while 97 and 203 below are 3 outside the left
    // and top edges. Together they catch a shifted or upside-down picture that a point in the
    // middle would miss.
    EXPECT_EQ(rgb(c.at(102, 102)), 0xFFFF00u);
    EXPECT_EQ(rgb(c.at(475, 375)), 0x00FF00u);
    EXPECT_NE(rgb(c.at(97, 150)), 0xFFFF00u);
    EXPECT_NE(rgb(c.at(200, 203)), 0xFFFF00u);
    // The guide at y 250: canvas y 362 + 0.5, across the whole canvas.
    const int guideRow = 800 - 363;
    for (int x : {5, 500, 995}) EXPECT_EQ(image.pixel(x, guideRow) & 0xFFFFFF, 0x00C0FFu) << x;
    // The inner safe area's left edge at 5 % of the width: canvas x 154.4, drawn at 154.
    EXPECT_EQ(image.pixel(154, 400) & 0xFFFFFF, 0xFF0000u);
    // The outer one at 1.75 %: canvas x 129.44, drawn at 129.
    EXPECT_EQ(image.pixel(129, 400) & 0xFFFFFF, 0x00C0FFu);
    // Outside the drawing area nothing but the view's background.
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 255);
    EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0u);

    // Guides and safe areas go when they are switched off; a moved component is drawn at its new place.
    c.composition().setValue(zuv::Value(false), "showsRulers");
    c.composition().setValue(zuv::Value(false), "showsSafeZones");
    // The yellow one now covers x 0 to 200, so 50 turns yellow and 250 no longer is.
    c.yellow->setOriginX(0);
    const QImage after = picture(*c.view);
    EXPECT_NE(after.pixel(500, guideRow) & 0xFFFFFF, 0x00C0FFu);
    EXPECT_NE(after.pixel(154, 400) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(after.pixel(c.at(50, 150).toPoint()) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_NE(after.pixel(c.at(250, 150).toPoint()) & 0xFFFFFF, 0xFFFF00u);
}

TEST(CanvasView, ZoomFollowsTheModel) {
    Canvas c;
    c.composition().setZoomMode(200);
    EXPECT_FLOAT_EQ(c.view->zoomFactor(), 2);
    // The canvas centre stays the centre of the drawing area, 768 / 2 and 576 / 2, at any zoom.
    EXPECT_EQ(c.view->drawingPointFromCanvas({500, 400}), (ivrent::canvas::Point{384, 288}));
    // By itself the view keeps its 1000 x 800, so the larger drawing area sticks out on all sides:
    // (1000 - 1536) / 2 = -268 and (800 - 1152) / 2 = -176.
    EXPECT_EQ(c.view->drawingAreaLayer()->frame(), QRectF(-268, -176, 1536, 1152));
    const QImage image = picture(*c.view);
    EXPECT_EQ(image.pixel(c.at(250, 150).toPoint()) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_NE(image.pixel(c.at(250, 205).toPoint()) & 0xFFFFFF, 0xFFFF00u);
}

// A canvas in its scroll view, 800 x 600, shown.
struct ScrolledCanvas {
    // Declared first and so destroyed last: the scroll view goes while the document still exists.
    CanvasDocument d;
    ZoomScrollView scroll;
    CompositionView *view = new CompositionView(d.document);
    ScrolledCanvas() {
        scroll.resize(800, 600);
        scroll.setDocumentView(view);
        scroll.show();
    }
};

TEST(CanvasView, TheScrollViewSizesTheCanvasForItsZoom) {
    ScrolledCanvas c;
    CanvasDocument &d = c.d;
    ZoomScrollView &scroll = c.scroll;
    CompositionView *view = c.view;
    // Read from the viewport rather than written as a number, because the scrollers and rulers
    // take part of the 800 x 600. It is read before the first zoom change and must still hold for
    // the fitted canvas.
    const QSize clip = scroll.viewport()->size();
    d.composition().setZoomMode(200);
    EXPECT_EQ(view->size(), QSize(1536 + 50, 1152 + 50));
    d.composition().setZoomMode(0);
    EXPECT_EQ(view->size(), clip);
    // 818 and 626 are 768 and 576 with the margin of 50; the tighter side decides.
    EXPECT_FLOAT_EQ(view->zoomFactor(), std::min(clip.width() / 818.0f, clip.height() / 626.0f));
    // A fitted canvas re-fits when its window changes.
    scroll.resize(1000, 900);
    EXPECT_EQ(view->size(), scroll.viewport()->size());
}

TEST(CanvasView, TheZoomPopUpBesideTheScrollerShowsAndSetsTheZoomMode) {
    ScrolledCanvas c;
    CanvasDocument &d = c.d;
    ZoomScrollView &scroll = c.scroll;
    CompositionView *view = c.view;
    QComboBox &popup = *scroll.zoomPopup();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.currentText(), "100%");
    // Beside the horizontal scroller, at its left end.
    const QPoint corner = popup.mapTo(&scroll, QPoint(0, 0));
    // In the scroll view's coordinates the pop-up must start at or below the viewport's last row,
    // in the left half.
    EXPECT_GE(corner.y(), scroll.viewport()->geometry().bottom());
    EXPECT_LT(corner.x(), scroll.width() / 2);
    QStringList titles;
    for (int i = 0; i < popup.count(); ++i) titles << popup.itemText(i);
    // The order counts as well as the titles, since the key press below steps from 100% to the
    // next entry.
    EXPECT_EQ(titles, QStringList({"Fit", "25%", "50%", "75%", "100%", "150%", "200%", "400%"}));

    // A mode chosen in it, by the keyboard: the composition zooms.
    sendKey(popup, Qt::Key_Down);
    EXPECT_EQ(d.composition().zoomMode(), 150);
    EXPECT_FLOAT_EQ(view->zoomFactor(), 1.5f);
    // The composition's zoom, however set, shows in it.
    d.composition().setZoomMode(0);
    EXPECT_EQ(popup.currentText(), "Fit");

    // A scroller that would keep 72 or less beside it hides the pop-up.
    scroll.resize(popup.sizeHint().width() + 60, 300);
    EXPECT_FALSE(popup.isVisible());
    scroll.resize(800, 600);
    EXPECT_TRUE(popup.isVisible());
}

TEST(CanvasView, RulersCountFromTheDrawingAreaAndADoubleClickAddsAGuide) {
    ScrolledCanvas c;
    CanvasDocument &d = c.d;
    ZoomScrollView &scroll = c.scroll;
    CompositionView *view = c.view;
    d.composition().setZoomMode(50);
    zuv::gui::RulerView *across = scroll.horizontalRulerView(), *up = scroll.verticalRulerView();
    ASSERT_TRUE(across && up);
    const ivrent::canvas::Point origin = view->drawingAreaOrigin();
    EXPECT_EQ(across->originOffset(), origin.x);
    // Widget y runs down while the drawing area's origin is measured from the bottom, so the
    // vertical ruler's zero lies at the height less the origin's y.
    EXPECT_EQ(up->originOffset(), view->height() - origin.y);
    EXPECT_EQ(across->conversionFactor(), 0.5);
    EXPECT_TRUE(up->countsUpward());
    // Sends the press that comes before a double click in Qt, then the double click itself. The
    // ruler gets its own local point, and the global point stays the same for both.
    auto doubleClick = [](zuv::gui::RulerView &ruler, QPointF globalPoint) {
        const QPointF at = ruler.mapFromGlobal(globalPoint);
        QMouseEvent press(QEvent::MouseButtonPress, at, globalPoint, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&ruler, &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, globalPoint, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&ruler, &twice);
    };
    // In the vertical ruler at the height of drawing y 200; in the horizontal one at drawing x 300.
    const QPointF y200 = view->mapToGlobal(widgetPoint(*view, 0, 200));
    // Only the height matters to this ruler; its x is taken 5 inside the ruler so that the click
    // lands there and not on the canvas.
    doubleClick(*up, QPointF(up->mapToGlobal(QPointF(5, 0)).x(), y200.y()));
    const QPointF x300 = view->mapToGlobal(widgetPoint(*view, 300, 0));
    doubleClick(*across, QPointF(x300.x(), across->mapToGlobal(QPointF(0, 5)).y()));
    const auto rulers = d.composition().rulers();
    ASSERT_EQ(rulers.size(), 2u);
    // Keyed by direction so that the order of the rulers does not matter. The vertical ruler makes
    // the horizontal guide and the other way round; if one kind were missing, its lookup would
    // give 0 and fail.
    std::map<bool, float> byKind{{rulers[0]->horizontal(), rulers[0]->position()}, {rulers[1]->horizontal(), rulers[1]->position()}};
    EXPECT_NEAR(byKind[true], 200, 0.01);
    EXPECT_NEAR(byKind[false], 300, 0.01);
}

TEST(CanvasView, ClicksSelectAndDragsMoveWithThresholdAxisLockAndSnapping) {
    Canvas c;
    CompositionView &v = *c.view;
    // A click on a component selects it alone; a drag under 2 units moves nothing.
    sendMouse(v, QEvent::MouseButtonPress, c.at(150, 150));
    EXPECT_TRUE(c.yellow->selected());
    sendMouse(v, QEvent::MouseMove, c.at(151.5f, 151.5f));
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{100, 100, 200, 100}));
    // Offsets count from the press, not from the last move: (160 - 150, 152 - 150) is (10, 2), and
    // the step held back by the threshold is not lost.
    sendMouse(v, QEvent::MouseMove, c.at(160, 152));
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{110, 102, 200, 100}));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(160, 152));
    // With Shift the first offset fixes the axis.
    sendMouse(v, QEvent::MouseButtonPress, c.at(150, 150));
    // The tie of (5, 5) locks to x, so the next move of (8, 40) takes the yellow one from 110 to
    // 118 and leaves y at 102.
    sendMouse(v, QEvent::MouseMove, c.at(155, 155), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseMove, c.at(158, 190), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseButtonRelease, c.at(158, 190));
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{118, 102, 200, 100}));
    // Shift-click adds the green one; dragging both snaps their union's top edge to the guide.
    sendMouse(v, QEvent::MouseButtonPress, c.at(450, 350), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseButtonRelease, c.at(450, 350), Qt::ShiftModifier);
    EXPECT_TRUE(c.yellow->selected() && c.green->selected());
    c.composition().addRulerAtPosition(455, true);
    sendMouse(v, QEvent::MouseButtonPress, c.at(150, 150));
    // The union spans y 102 to 450. Moved by -3 its top edge is at 447, 8 from the guide at 455,
    // so the whole selection goes up by 5 instead: 102 to 107 and 300 to 305.
    sendMouse(v, QEvent::MouseMove, c.at(150, 147));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(150, 147));
    EXPECT_EQ(c.yellow->originY(), 107);
    EXPECT_EQ(c.green->originY(), 305);
    // With the guides hidden nothing snaps.
    c.composition().setValue(zuv::Value(false), "showsRulers");
    // Pressing a component that is already selected keeps the others selected, so both still move.
    sendMouse(v, QEvent::MouseButtonPress, c.at(150, 150));
    sendMouse(v, QEvent::MouseMove, c.at(150, 153));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(150, 153));
    // The union's top edge goes from 455 to 458. With the guide shown it would be pulled back to
    // 455 and the green one would stay at 305.
    EXPECT_EQ(c.green->originY(), 308);
    // A click on empty canvas without Shift deselects everything; with Shift it keeps the selection.
    sendMouse(v, QEvent::MouseButtonPress, c.at(650, 50), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseButtonRelease, c.at(650, 50), Qt::ShiftModifier);
    EXPECT_EQ(c.composition().selectedComponents().size(), 2u);
    sendMouse(v, QEvent::MouseButtonPress, c.at(650, 50));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(650, 50));
    EXPECT_TRUE(c.composition().selectedComponents().empty());
}

TEST(CanvasView, DrawingFrameAfterFrameLeavesNoOpenGLError) {
    Canvas c;
    ASSERT_TRUE(c.view->componentsLayer()->context()) << "no OpenGL";
    // The pixel check finds a frame that comes out wrong; the log finds an error that still leaves
    // a correct picture.
    zuv::test::LogCapture log;
    // More frames than a matrix stack is deep: whatever a frame pushes, it pops.
    for (int frame = 0; frame < 40; ++frame) {
        c.composition().setEditorTimepoint(frame * 0.04);
        const QImage image = picture(*c.view);
        ASSERT_EQ(image.pixel(c.at(200, 150).toPoint()) & 0xFFFFFF, 0xFFFF00u) << "frame " << frame;
    }
    EXPECT_EQ(log.count("OpenGL error"), 0u) << log.text();
}

TEST(CanvasView, AMoveOfManyStepsUndoesAsOneEdit) {
    Canvas c;
    CompositionView &v = *c.view;
    ZUVUndoManager &undo = *c.document.managedObjectContext().undoManager();
    // Each step in an event of its own, the run loop passing between them (and after the set-up).
    QCoreApplication::processEvents();
    sendMouse(v, QEvent::MouseButtonPress, c.at(150, 150));
    for (float x : {160.f, 170.f, 180.f}) {
        sendMouse(v, QEvent::MouseMove, c.at(x, 160));
        // If the loop did not run here, all three moves would fall into one event, and the test
        // could not tell a joined drag from steps that merely happened together.
        QCoreApplication::processEvents();
    }
    sendMouse(v, QEvent::MouseButtonRelease, c.at(180, 160));
    QCoreApplication::processEvents();
    // The last pointer offset counts alone: (180 - 150, 160 - 150) moves the frame by (30, 10).
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{130, 110, 200, 100}));
    undo.undo();
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{100, 100, 200, 100})) << "one undo takes the whole move back";
    undo.redo();
    EXPECT_EQ(c.yellow->drawingFrame(), (ComponentRect{130, 110, 200, 100}));
}

TEST(CanvasView, RubberBandSelectsWhatItTouches) {
    Canvas c;
    CompositionView &v = *c.view;
    sendMouse(v, QEvent::MouseButtonPress, c.at(50, 50));
    sendMouse(v, QEvent::MouseMove, c.at(420, 250));
    // Read before the release, which resets the band: 420 - 50 = 370. The band passes the green
    // one's left edge at 400 but ends at y 250, below its bottom edge at 300.
    EXPECT_EQ(v.rubberBandLayer()->currentRect().width, 370);
    sendMouse(v, QEvent::MouseButtonRelease, c.at(420, 250));
    EXPECT_TRUE(c.yellow->selected());
    EXPECT_FALSE(c.green->selected());
    EXPECT_EQ(v.rubberBandLayer()->currentRect(), (ComponentRect{}));
    // With Shift a band over both inverts them.
    sendMouse(v, QEvent::MouseButtonPress, c.at(50, 50), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseMove, c.at(600, 500), Qt::ShiftModifier);
    sendMouse(v, QEvent::MouseButtonRelease, c.at(600, 500), Qt::ShiftModifier);
    // The yellow one was selected by the first band and the green one was not, so inverting swaps
    // them.
    EXPECT_FALSE(c.yellow->selected());
    EXPECT_TRUE(c.green->selected());
}

TEST(CanvasView, GuidesAreDraggedAndRemovedOutsideTheDrawingArea) {
    Canvas c;
    CompositionView &v = *c.view;
    Ruler *guide = c.composition().addRulerAtPosition(50, true);
    // A guide is grabbed from less than 2 away. At exactly 2 the press falls through to the empty
    // canvas, and the drag touches no component.
    sendMouse(v, QEvent::MouseButtonPress, c.at(20, 52));
    sendMouse(v, QEvent::MouseMove, c.at(20, 70));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(20, 70));
    EXPECT_EQ(guide->position(), 50) << "52 is no grab";
    EXPECT_TRUE(c.composition().selectedComponents().empty());
    sendMouse(v, QEvent::MouseButtonPress, c.at(20, 51.9f));
    sendMouse(v, QEvent::MouseMove, c.at(20, 80.4f));
    // The guide takes the pointer's own rounded position, 80.4 to 80, and does not keep the 1.9
    // between the press and the guide.
    EXPECT_EQ(guide->position(), 80);
    sendMouse(v, QEvent::MouseMove, c.at(20, -3));
    EXPECT_EQ(v.cursor().shape(), Qt::ForbiddenCursor);
    // Leaving the drawing area removes nothing yet; only the place of the release decides. The
    // edge at 0 counts as inside, so the guide is kept there.
    sendMouse(v, QEvent::MouseMove, c.at(20, 0));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(20, 0));
    ASSERT_EQ(c.composition().rulers().size(), 1u);
    EXPECT_EQ(guide->position(), 0);
    sendMouse(v, QEvent::MouseButtonPress, c.at(20, 0.5f));
    sendMouse(v, QEvent::MouseMove, c.at(20, -1));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(20, -1));
    // The guide pointer is not read after this release, because its ruler has just been removed.
    EXPECT_TRUE(c.composition().rulers().empty());
}

TEST(CanvasView, HandlesResizeAndKeysNudge) {
    Canvas c;
    CompositionView &v = *c.view;
    // Handles take clicks only on a selected component; otherwise this press would not start a
    // resize.
    c.yellow->setSelected(true);
    // The max-X edge handle (7) of the selected yellow one.
    std::array<ComponentRect, 9> handles;
    c.yellow->getHandleRects(handles);
    sendMouse(v, QEvent::MouseButtonPress, c.at(handles[7].midX(), handles[7].midY()));
    sendMouse(v, QEvent::MouseMove, c.at(350, handles[7].midY()));
    sendMouse(v, QEvent::MouseButtonRelease, c.at(350, handles[7].midY()));
    EXPECT_EQ(c.yellow->originX(), 100);
    // The right edge follows the pointer and the left edge stays: 350 - 100 = 250.
    EXPECT_EQ(c.yellow->width(), 250);
    // Taken after the resize, so the nudges count from here: right 10 and 1 make 11, up 1 and down
    // 10 make -9.
    const float x = c.yellow->originX(), y = c.yellow->originY();
    sendKey(v, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(c.yellow->originX(), x + 10);
    sendKey(v, Qt::Key_Right);
    EXPECT_EQ(c.yellow->originX(), x + 11);
    sendKey(v, Qt::Key_Up);
    EXPECT_EQ(c.yellow->originY(), y + 1);
    sendKey(v, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(c.yellow->originY(), y - 9);
    EXPECT_EQ(c.green->originX(), 400);
}

TEST(CanvasView, TheTimecodeShowsOnATimeChangeAndHidesTwoSecondsLater) {
    Canvas c;
    EXPECT_FALSE(c.view->showTimecode());
    EXPECT_EQ(c.view->timecodeTextLayer()->opacity(), 0);
    c.composition().setEditorTimepoint(2);
    EXPECT_TRUE(c.view->showTimecode());
    EXPECT_EQ(c.view->timecodeTextLayer()->opacity(), 1);
    EXPECT_EQ(c.view->timecodeTextLayer()->string(), "00:00:02:00");
    // Centred at the top of the visible part, 8 below its edge.
    EXPECT_EQ(c.view->timecodeTextLayer()->position(), QPointF(500, 792));
    // The hiding needs the event loop. The wait ends as soon as the timecode is gone, and the
    // limit of 5 leaves room beyond the two seconds.
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return !c.view->showTimecode(); }, 5));
    EXPECT_EQ(c.view->timecodeTextLayer()->opacity(), 0);
}

TEST(CanvasView, ArgumentsOfTheCanvas) {
    const zuv::Value arguments = CompositionView::argumentsAtTime(12.5, true);
    EXPECT_DOUBLE_EQ(arguments.find("percentageElapsed")->toReal(), 50);
}

TEST(CanvasView, TheCursorTellsWhatAClickWouldDo) {
    Canvas c;
    CompositionView &v = *c.view;
    auto hover = [&](float x, float y) {
        // No button is held, so this is a hover and not a drag step.
        QMouseEvent move(QEvent::MouseMove, c.at(x, y), v.mapToGlobal(c.at(x, y)), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&v, &move);
        return v.cursor().shape();
    };
    EXPECT_EQ(hover(200, 150), Qt::OpenHandCursor);
    EXPECT_EQ(hover(650, 50), Qt::ArrowCursor);
    c.yellow->setSelected(true);
    std::array<ComponentRect, 9> handles;
    c.yellow->getHandleRects(handles);
    // Before the selection a component offers only the open hand for moving; its handles change
    // the cursor once it is selected.
    EXPECT_EQ(hover(handles[7].midX(), handles[7].midY()), Qt::SizeHorCursor);
    EXPECT_EQ(hover(handles[8].midX(), handles[8].midY()), Qt::SizeBDiagCursor);
    EXPECT_EQ(hover(handles[6].midX(), handles[6].midY()), Qt::SizeFDiagCursor);
}

TEST(CanvasView, TheDrawingAreaShowsTheChessboardOrTheBackgroundColour) {
    const QImage board = DrawingAreaLayer::chessBoardPatternForWidth(1920, 1080);
    ASSERT_EQ(board.size(), QSize(1920, 1080));
    // Row 0 lies at the bottom; the column at 960 starts painted, the one left of it not.
    const QRgb first = ZUVGUIKit2::chessboardBackground1Color().rgb(), second = ZUVGUIKit2::chessboardBackground2Color().rgb();
    // Image row 1079 is the bottom one. 961 lies in the column from 960 to 996, 959 in the one
    // from 924 to 960, and going up 36 pixels enters the next row, where the colours swap.
    EXPECT_EQ(board.pixel(961, 1079), second);
    EXPECT_EQ(board.pixel(959, 1079), first);
    EXPECT_EQ(board.pixel(959, 1079 - 36), second);
    // If the two colours were equal, the pixel checks above would prove nothing.
    EXPECT_NE(ZUVGUIKit2::chessboardBackground1Color(), ZUVGUIKit2::chessboardBackground2Color());

    Canvas c;
    EXPECT_EQ(c.view->drawingAreaLayer()->contents().size(), QSize(768, 576));
    c.composition().setBackgroundColor(color(1, 0, 0));
    c.composition().setValue(zuv::Value(int64_t(1)), "backgroundMode");
    // In mode 1 the layer drops its picture and shows the plain colour; going back to mode 0 has
    // to build the chessboard again.
    EXPECT_TRUE(c.view->drawingAreaLayer()->contents().isNull());
    EXPECT_EQ(c.view->drawingAreaLayer()->backgroundColor(), QColor(Qt::red));
    c.composition().setValue(zuv::Value(int64_t(0)), "backgroundMode");
    EXPECT_FALSE(c.view->drawingAreaLayer()->contents().isNull());
}

namespace {

// How many bars of the movie maker's frame index are white in the picture's middle row.
int whiteBars(const QImage &picture) {
    int white = 0;
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each bar: a picture 64 wide has bars of 8, read at x 4, 12 and so
        // on up to 60. The bound of 200 per channel allows for colours that encoding has shifted a
        // little.
        const QRgb p = picture.pixel(bar * picture.width() / 8 + picture.width() / 16, picture.height() / 2);
        white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
    }
    return white;
}

} // namespace

TEST(CanvasView, ABackgroundMovieLoopsWhileTheCompositionPlays) {
    Canvas c;
    zuv::media::test::MovieSpec spec;
    spec.frames = 50;
    const std::string movie = c.folder.file("Background.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(movie, spec, &error)) << error;
    DrawingAreaLayer &area = *c.view->drawingAreaLayer();
    // A movie that does not open: the image branch (no image: no picture).
    c.composition().setValue(zuv::Value(c.folder.file("Missing.mov")), "backgroundMovie");
    c.composition().setValue(zuv::Value(int64_t(2)), "backgroundMode");
    EXPECT_FALSE(area.showsMovie());
    EXPECT_TRUE(area.contents().isNull());

    c.composition().setValue(zuv::Value(movie), "backgroundMovie");
    // Going through mode 0 makes the layer enter mode 2 afresh, now with a path that opens.
    c.composition().setValue(zuv::Value(int64_t(0)), "backgroundMode");
    c.composition().setValue(zuv::Value(int64_t(2)), "backgroundMode");
    ASSERT_TRUE(area.showsMovie());
    // The contents have the movie's own frame size, not the 768 x 576 of the drawing area.
    EXPECT_EQ(area.contents().size(), QSize(64, 48));
    EXPECT_EQ(whiteBars(area.contents()), 0) << "frame 0 first";
    EXPECT_FALSE(area.moviePlaying());
    c.composition().setPlayMode(true);
    EXPECT_TRUE(area.moviePlaying());
    // Frame 0 has no white bar, so the first white one shows that playback has moved on to a later
    // frame. This needs the event loop, unlike the start and stop, which are seen at once.
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return whiteBars(area.contents()) > 0; }, 10));
    c.composition().setPlayMode(false);
    EXPECT_FALSE(area.moviePlaying());
    // Another mode ends the movie.
    c.composition().setValue(zuv::Value(int64_t(0)), "backgroundMode");
    EXPECT_FALSE(area.showsMovie());
    // The size of the drawing area shows that the chessboard has replaced the movie's frame.
    EXPECT_EQ(area.contents().size(), QSize(768, 576));
}
