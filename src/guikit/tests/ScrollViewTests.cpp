// The kit's scrollers and scroll view: the skin's bitmaps by shape, inverse
// drags, the outline header kept at 21 points, the extra view's strip, the
// user-scroll message and the corner and status bar bitmaps.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVScrollView.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "guikit/ZUVTableView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Calls draw directly, so the scroller needs no window. A new QImage has undefined pixels, hence
// the fill.
QImage scrollerPicture(const ZUVScroller &scroller) {
    QImage image(scroller.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scroller.draw(painter);
    return image;
}

// The image drawn unscaled at that point of the picture, over the scroller's
// background scaled to the picture; without an image, the background alone.
bool showsImageAt(const QImage &picture, const QImage &background, const QImage &image, QPoint at) {
    QImage expected(picture.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels of the expected picture are read.
        QPainter painter(&expected);
        painter.drawImage(QRectF(expected.rect()), background);
        painter.drawImage(at, image);
    }
    // Without an image: the whole picture.
    const QRect region = image.isNull() ? picture.rect() : QRect(at, image.size());
    // QRect's right and bottom are inclusive, hence <=: an image 10 high at y 190 has its bottom
    // at 199.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (picture.pixel(x, y) != expected.pixel(x, y)) return false;
    return true;
}

// Presses at the start point, moves and releases, all sent synchronously, so the result can be
// checked on return. The moves are steps, not positions: from (7, 100), the steps (5, 1) and (0,
// 20) lead to (12, 101) and (12, 121).
void sendDrag(QWidget &widget, QPointF from, const std::vector<QPointF> &moves) {
    QMouseEvent down(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    QPointF at = from;
    for (const QPointF &move : moves) {
        at += move;
        // No button causes a move, so the button is NoButton while the held set still has the left
        // one. On the release it is the other way round.
        QMouseEvent moved(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &moved);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

// Parent of the scroller under test; keeps the steps it is handed, in order.
struct DragTarget : QWidget, ZUVScrollerInverseDragTarget {
    std::vector<QPointF> drags;
    void customScrollerInverseDrag(const QMouseEvent &, const QPointF &delta) override { drags.push_back(delta); }
};

struct ScrollCounter : ZUVScrollViewDelegate {
    int scrolls = 0;
    void scrollViewScrolledByUserAction() override { ++scrolls; }
};

} // namespace

TEST(ScrollerTest, DrawsTheBitmapsOfItsShape) {
    // A null image would make showsImageAt compare the whole picture instead of one part, so a
    // skin that failed to load must stop the test here.
    ASSERT_FALSE(ZUVScroller::verticalBitmaps().decrementLine.isNull());
    ASSERT_FALSE(ZUVScroller::horizontalBitmaps().incrementLine.isNull());
    ZUVScroller scroller;
    scroller.setRange(0, 300);
    scroller.setPageStep(100);
    // No orientation was given: it follows from the frame, vertical for 15 × 200 and horizontal
    // for 200 × 15 below.
    scroller.setFrame(QRect(0, 0, 15, 200));
    EXPECT_EQ(scroller.orientation(), Qt::Vertical);
    const ZUVScroller::Bitmaps &v = ZUVScroller::verticalBitmaps(), &h = ZUVScroller::horizontalBitmaps();
    // The arrow placement is a global setting. The test sets it before drawing and puts it back to
    // false after the check with both arrows together.
    zuv::gui::setScrollerArrowsTogether(false);
    QImage picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, v.background, v.decrementLine, {0, 0}));
    // The last image ends flush with the far edge, so its top is the length 200 less its own
    // height.
    EXPECT_TRUE(showsImageAt(picture, v.background, v.incrementLine, {0, 200 - v.incrementLine.height()}));
    // Both arrows at the far end: the together image.
    zuv::gui::setScrollerArrowsTogether(true);
    picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, v.background, v.incrementLineTogether, {0, 200 - v.incrementLineTogether.height()}));
    zuv::gui::setScrollerArrowsTogether(false);

    scroller.setFrame(QRect(0, 0, 200, 15));
    EXPECT_EQ(scroller.orientation(), Qt::Horizontal);
    picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, h.background, h.decrementLine, {0, 0}));
    EXPECT_TRUE(showsImageAt(picture, h.background, h.incrementLine, {200 - h.incrementLine.width(), 0}));
    // Counter-check: the vertical image must not match here, or the comparison could not tell the
    // two sets apart.
    EXPECT_FALSE(showsImageAt(picture, h.background, v.decrementLine, {0, 0}));

    // No room for any part: only the empty background, scaled.
    scroller.setFrame(QRect(0, 0, 15, 20));
    // 15 × 20 is still taller than wide, so the vertical set applies. The null image makes the
    // helper compare the whole picture, and the ordinary background must then fail.
    EXPECT_TRUE(showsImageAt(scrollerPicture(scroller), v.backgroundEmpty, QImage(), {0, 0}));
    EXPECT_FALSE(showsImageAt(scrollerPicture(scroller), v.background, QImage(), {0, 0}));
}

TEST(ScrollerTest, InverseDragsGoToTheServedView) {
    DragTarget target;
    // The target is the scroller's parent, which is how the drags find it, and it deletes the
    // scroller with its other children.
    auto *scroller = new ZUVScroller(Qt::Vertical, &target);
    scroller->setRange(0, 300);
    scroller->setPageStep(100);
    scroller->setFrame(QRect(0, 0, 15, 200));
    scroller->setEnableInverseDragging(true);
    // The first step decides the mode: (5, 1) goes mostly across the vertical scroller, so the
    // drag is inverse. The second step runs along it and still goes to the target, while the value
    // stays 0.
    sendDrag(*scroller, scroller->parts().knob.center(), {{5, 1}, {0, 20}});
    EXPECT_EQ(scroller->draggingMode(), zuv::gui::ScrollerDragMode::InverseDrag);
    EXPECT_EQ(target.drags, (std::vector<QPointF>{{5, 1}, {0, 20}}));
    EXPECT_EQ(scroller->value(), 0);
    target.drags.clear();
    // Here the first step (1, 5) goes mostly along the scroller, so the knob is tracked, the value
    // rises and the target hears nothing. The mode can still be read after the release.
    sendDrag(*scroller, scroller->parts().knob.center(), {{1, 5}, {0, 20}});
    EXPECT_EQ(scroller->draggingMode(), zuv::gui::ScrollerDragMode::KnobTracking);
    EXPECT_TRUE(target.drags.empty());
    EXPECT_GT(scroller->value(), 0);
}

TEST(ScrollViewTest, KeepsAnOutlinesHeaderAt21) {
    QStandardItemModel model(20, 1);
    ZUVScrollView view;
    // 317 leaves 296 for the rows once the header has taken its 21.
    view.setFixedSize(300, 317);
    auto *outline = new ZUVOutlineView;
    outline->setModel(&model);
    // Starts at another height, so the 21 found below must come from the scroll view.
    outline->header()->setFixedHeight(17);
    view.setWidget(outline);
    view.show();
    view.tile();
    // Lets posted layout events run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(outline->header()->height(), ZUVScrollView::OutlineHeaderHeight);
    EXPECT_EQ(outline->viewport()->geometry().top(), 21);
    EXPECT_EQ(outline->viewport()->height(), 296);
}

TEST(ScrollViewTest, PlacesTheExtraViewAboveTheContent) {
    ZUVScrollView view;
    view.setFixedSize(400, 321);
    view.setWidget(new QWidget);
    QWidget strip;
    // The width of 10 gives way to the view's 400, while the height of 24 is kept. The content
    // gets the other 321 - 24 = 297.
    strip.resize(10, 24);
    view.setExtraView(&strip);
    view.show();
    view.tile();
    EXPECT_EQ(strip.parentWidget(), &view);
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 400, 24));
    EXPECT_EQ(view.viewport()->geometry(), QRect(0, 24, 400, 297));
    // The strip is declared after the view and so destroyed before it; the view has to let go of
    // it first.
    view.setExtraView(nullptr);
}

TEST(ScrollViewTest, PlacesTheExtraViewBetweenAnOutlinesHeaderAndItsRows) {
    QStandardItemModel model(40, 1);
    ZUVScrollView view;
    view.setFixedSize(400, 321);
    auto *outline = new ZUVOutlineView;
    // A frame would shift the header away from (0, 0) and spoil the exact numbers below.
    outline->setFrameStyle(QFrame::NoFrame);
    outline->setModel(&model);
    view.setWidget(outline);
    QWidget strip;
    strip.resize(10, 24);
    view.setExtraView(&strip);
    view.show();
    view.tile();
    QApplication::processEvents();
    // The header at the top, the strip at y = header height, the rows below both.
    EXPECT_EQ(strip.parentWidget(), outline);
    EXPECT_EQ(outline->header()->geometry(), QRect(0, 0, outline->viewport()->width(), 21));
    EXPECT_EQ(strip.geometry(), QRect(0, 21, outline->viewport()->width(), 24));
    // Header and strip together: 21 + 24 = 45. The bottom is inclusive, 320 in a view 321 high,
    // which leaves 276 for the rows.
    EXPECT_EQ(outline->viewport()->geometry().top(), 45);
    EXPECT_EQ(outline->viewport()->geometry().bottom(), 320);
    // Scrolled to the end, the last row shows whole below the strip.
    outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum());
    // visualRect is in viewport coordinates, so the last of the 40 rows is measured against the
    // viewport's height, 276 - 1 = 275, and not against 320.
    const QRect last = outline->visualRect(model.index(39, 0));
    EXPECT_EQ(last.bottom(), outline->viewport()->height() - 1);
    // Without the strip the rows start right below the header again.
    view.setExtraView(nullptr);
    view.tile();
    QApplication::processEvents();
    // Taking the strip away also hides it; its room goes back to the rows.
    EXPECT_FALSE(strip.isVisible());
    EXPECT_EQ(outline->viewport()->geometry().top(), 21);
}

TEST(ScrollViewTest, TellsTheDelegateOfUserScrollsOnly) {
    ZUVScrollView view;
    view.resize(200, 200);
    auto *content = new QWidget;
    // Much taller than the view, so that the vertical bar has a range to move in.
    content->setMinimumSize(200, 1000);
    view.setWidget(content);
    ScrollCounter counter;
    view.setDelegate(&counter);
    view.show();
    QApplication::processEvents();
    // A value set in code must not count, even though the content moves.
    view.verticalScrollBar()->setValue(50);
    EXPECT_EQ(counter.scrolls, 0);
    // triggerAction takes the path of a user's step and emits actionTriggered, which setValue does
    // not. One step must give exactly one message.
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(counter.scrolls, 1);
    EXPECT_NE(dynamic_cast<ZUVScroller *>(view.verticalScrollBar()), nullptr);
}

TEST(ScrollViewTest, BackgroundIndexAboveFourKeepsTheColour) {
    ZUVScrollView view;
    view.setBackgroundIndex(1);
    const QColor second = zuvBackgroundColorForIndex(1);
    EXPECT_EQ(view.viewport()->palette().color(QPalette::Window), second);
    // The index is stored as given, but the colour stays that of index 1, the last one that had a
    // colour.
    view.setBackgroundIndex(7);
    EXPECT_EQ(view.backgroundIndex(), 7u);
    EXPECT_EQ(view.viewport()->palette().color(QPalette::Window), second);
}

TEST(ScrollViewTest, CornerAndStatusBarPaintTheirBitmaps) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    for (const auto &[view, name] : std::vector<std::pair<std::shared_ptr<QWidget>, std::string>>{
             {std::make_shared<ZUVCornerView>(), "ColumnHeader"}, {std::make_shared<ZUVStatusBar>(), "StatusBar"}}) {
        view->resize(40, 20);
        // The attribute tells Qt not to clear the background first, so the widget has to cover its
        // whole area itself.
        EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
        QImage expected(40, 20, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            // The expected picture is drawn with the skin's own bitmap, so the test checks which
            // bitmap is used and over which rectangle, whatever it looks like.
            auto bitmap = skin.stretchedBitmapWithName(name);
            ASSERT_NE(bitmap, nullptr) << name;
            bitmap->drawInContext(painter, QRectF(0, 0, 40, 20));
        }
        EXPECT_EQ(kittest::picture(*view), expected) << name;
    }
}
