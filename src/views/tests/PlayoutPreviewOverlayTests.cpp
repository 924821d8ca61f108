// The local preview's strip and background offscreen: durations, handle
// drags and their limits, read-only points, graphics' stop frames, and what
// the passes paint, checked by values and by pixels.
#include "views/PlayoutPreviewOverlay.h"

#include "model/ZUVProjectPlay.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using TC = ZUVProjectTimecode;

// A point or natural duration that is not passed leaves its attribute off the node, which differs
// from storing 0. The duration is always stored, so 0 frames there stands for a node without a
// usable one.
ZUVProjectPlay::Ptr playNode(int32_t resourceType, uint32_t durationFrames, std::optional<uint32_t> naturalFrames,
                             std::optional<std::pair<uint32_t, uint32_t>> inOut = std::nullopt) {
    auto node = ZUVProjectPlay::create();
    node->setStoredResource(std::string("clip.mov"), resourceType);
    node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(durationFrames), 0),
                       zuvNodeDurationKey);
    if (naturalFrames)
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(*naturalFrames), 1),
                           zuvNodeNaturalDurationKey);
    if (inOut) {
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(inOut->first), 0),
                           zuvNodeInPointKey);
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(inOut->second), 0),
                           zuvNodeOutPointKey);
    }
    return node;
}

// Counts the reports to the owner, so the tests can check that a drag is reported once and a mere
// move of the indicator not at all.
struct Recorder : PlayoutPreviewOverlayOwner {
    int ins = 0, outs = 0;
    void markInPoint() override { ++ins; }
    void markOutPoint() override { ++outs; }
};

class PlayoutPreviewOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        overlay.setPreview(&recorder);
        // With these bounds the bar is 416 pixels wide from x = 75, so a node of 100 frames has
        // 4.16 pixels per frame. The positions in the tests follow from this.
        overlay.centerInBounds(QRect(0, 0, 566, 318));
    }
    QImage paint() const {
        QImage image(566, 318, QImage::Format_ARGB32_Premultiplied);
        // The overlay is painted onto plain black, so any blue that is found was drawn by it.
        image.fill(Qt::black);
        QPainter painter(&image);
        overlay.draw(painter);
        return image;
    }
    // Pixels of the range's blue anywhere on the bar's middle row.
    int rangePixels(const QImage &image) const {
        int count = 0;
        const int y = overlay.barRect().center().y() - 6;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Grey, white and black have equal parts of red and blue and are not counted, nor are
            // the red stop marks.
            if (qBlue(p) > qRed(p) + 60) ++count;
        }
        return count;
    }
    PlayoutPreviewOverlay overlay;
    Recorder recorder;
};

TEST_F(PlayoutPreviewOverlayTest, BarSitsInsideTheBoundsAboveTheBottom) {
    // The bar leaves 75 pixels free at each side and 34 below; with a height of 32 its top is at
    // 252.
    EXPECT_EQ(overlay.barRect(), QRect(75, 318 - 34 - 32, 566 - 150, 32));
    // The selection is 12 pixels wider at either end, 63 to the left instead of 75, which leaves
    // room for a handle at the first and last frame.
    EXPECT_EQ(overlay.selectionRect(), QRect(63, 318 - 34 - 32, 566 - 150 + 24, 32));
}

TEST_F(PlayoutPreviewOverlayTest, ZeroDurationWithoutNaturalDurationHasNoDuration) {
    overlay.setNode(playNode(ZUVProjectResourceMovie, 0, std::nullopt, std::pair{10u, 40u}), true);
    EXPECT_EQ(overlay.duration(), nullptr);
    // Without a duration there is no scale from frames to pixels: the time is handed back
    // unchanged, and the indicator must stay where it is.
    const float before = overlay.ctiPoint();
    EXPECT_EQ(overlay.updateCTIPositionFromElapsed(TC::timecodeWithFrames(20))->framesSinceMidnight(), 20u);
    EXPECT_EQ(overlay.ctiPoint(), before);
    const QPointF onBar(overlay.barRect().left() + 100, overlay.barRect().center().y());
    // A press and a drag must still answer with a time although a position cannot be turned into a
    // frame.
    const auto answered = overlay.mouseDown(onBar);
    ASSERT_NE(answered, nullptr);
    EXPECT_NE(overlay.mouseDragged(onBar + QPointF(30, 0)), nullptr);
    // The node has points at 10 and 40, but with no duration to place them against, no range may
    // appear.
    EXPECT_TRUE(overlay.rangeRect().isEmpty());
    EXPECT_EQ(rangePixels(paint()), 0);
}

TEST_F(PlayoutPreviewOverlayTest, NaturalDurationWinsAndTheRangeIsDrawnBetweenThePoints) {
    overlay.setNode(playNode(ZUVProjectResourceMovie, 0, 100, std::pair{25u, 75u}), true);
    ASSERT_NE(overlay.duration(), nullptr);
    // The stored duration is 0, so the 100 can only come from the natural duration.
    EXPECT_EQ(overlay.duration()->framesSinceMidnight(), 100u);
    const QRect bar = overlay.barRect();
    const QRectF range = overlay.rangeRect();
    // Frame 25 of 100 lies at 75 + 104 = 179, and the range begins 12 pixels before it, at 167.
    // The right end is 75 + 312 + 12 = 399.
    EXPECT_DOUBLE_EQ(range.left(), bar.left() + 0.25 * bar.width() - 12);
    EXPECT_DOUBLE_EQ(range.right(), bar.left() + 0.75 * bar.width() + 12);
    // The indicator starts at the in point.
    EXPECT_EQ(overlay.ctiPoint(), std::floor(25.0 / 100 * bar.width() + bar.left()));
    const QImage image = paint();
    const int y = bar.center().y() - 6;
    // x = 283 is the middle of the range and must be blue; x = 116, at a tenth of the bar, is
    // before the in point and must not be.
    EXPECT_GT(qBlue(image.pixel(int(bar.left() + 0.5 * bar.width()), y)), 150);
    EXPECT_LT(qBlue(image.pixel(int(bar.left() + 0.1 * bar.width()), y)), 100);
    // Without displaysNode no range is drawn.
    overlay.setNode(playNode(ZUVProjectResourceMovie, 0, 100, std::pair{25u, 75u}), false);
    EXPECT_EQ(rangePixels(paint()), 0);
}

TEST_F(PlayoutPreviewOverlayTest, HandleDragsStopAtZeroAndAtTheLastFrame) {
    struct Case {
        bool outPoint;
        double dx;
        uint32_t expected;
    } cases[] = {
        {true, 2000, 99}, {true, -40000, 0}, {false, -2000, 0}, {false, 2000, 99}, {true, -104, 50},
    };
    for (const auto &c : cases) {
        // A new node for each case puts both points back to 25 and 75 after the drag before it.
        overlay.setNode(playNode(ZUVProjectResourceMovie, 100, 100, std::pair{25u, 75u}), true);
        const QRectF handle = c.outPoint ? overlay.outPointRect() : overlay.inPointRect();
        const QPointF start = handle.center();
        const auto first = overlay.mouseDown(start);
        ASSERT_NE(first, nullptr);
        // The press answers with the time of the point itself, not the one under the mouse, so
        // taking hold of a handle does not shift it.
        EXPECT_EQ(first->framesSinceMidnight(), c.outPoint ? 75u : 25u);
        const auto moved = overlay.mouseDragged(start + QPointF(c.dx, 0));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->framesSinceMidnight(), c.expected) << "out " << c.outPoint << " dx " << c.dx;
        EXPECT_EQ((c.outPoint ? overlay.outPoint() : overlay.inPoint())->framesSinceMidnight(), c.expected);
        // The drag has to be ended here, as a node set during a drag does not replace the dragged
        // point.
        overlay.mouseUp();
    }
    EXPECT_EQ(recorder.ins, 2);
    EXPECT_EQ(recorder.outs, 3);
}

TEST_F(PlayoutPreviewOverlayTest, NegativeTenseMakesBothPointsReadOnly) {
    auto node = playNode(ZUVProjectResourceMovie, 100, 100, std::pair{25u, 75u});
    overlay.setNode(node, true);
    EXPECT_FALSE(overlay.inPointReadOnly());
    EXPECT_FALSE(overlay.outPointReadOnly());
    // Given the tense -1, the same node with the same attributes locks both points.
    overlay.updateInOutPointForNode(node, -1);
    EXPECT_TRUE(overlay.inPointReadOnly());
    EXPECT_TRUE(overlay.outPointReadOnly());
    // A press on either handle moves the indicator, never the point.
    for (const QRectF &handle : {overlay.inPointRect(), overlay.outPointRect()}) {
        // The press is still answered, because it falls through to the indicator.
        ASSERT_NE(overlay.mouseDown(handle.center()), nullptr);
        overlay.mouseDragged(handle.center() + QPointF(60, 0));
        overlay.mouseUp();
    }
    EXPECT_EQ(overlay.inPoint()->framesSinceMidnight(), 25u);
    EXPECT_EQ(overlay.outPoint()->framesSinceMidnight(), 75u);
    EXPECT_EQ(recorder.ins + recorder.outs, 0);
    // The tense is kept for the next node.
    overlay.setNode(playNode(ZUVProjectResourceMovie, 100, 100, std::pair{10u, 20u}), true);
    EXPECT_TRUE(overlay.inPointReadOnly());
    // A read-only attribute keeps its point however the tense is.
    auto locked = playNode(ZUVProjectResourceMovie, 100, 100, std::pair{10u, 20u});
    // The flag sits on the attribute of the in point alone. Tense 0 then lifts the general lock,
    // so the in point stays locked and the out point becomes free.
    locked->attributeForKey(zuvNodeInPointKey)->setFlags(ZUVProjectAttributeFlagReadOnly);
    overlay.updateInOutPointForNode(locked, 0);
    overlay.setNode(locked, true);
    EXPECT_TRUE(overlay.inPointReadOnly());
    EXPECT_FALSE(overlay.outPointReadOnly());
}

TEST_F(PlayoutPreviewOverlayTest, ClickOnTheBarJumpsThere) {
    overlay.setNode(playNode(ZUVProjectResourceMovie, 100, 100, std::pair{0u, 99u}), false);
    const QRect bar = overlay.barRect();
    // Half of the bar is 208 of 416 pixels, which is frame 50 of 100.
    const auto time = overlay.mouseDown(QPointF(bar.left() + bar.width() * 0.5, bar.center().y()));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->framesSinceMidnight(), 50u);
    EXPECT_TRUE(overlay.contextOn());
    overlay.mouseUp();
    EXPECT_FALSE(overlay.contextOn());
    // A press away from the bar answers null, which is how a caller can tell that the overlay was
    // not hit.
    EXPECT_EQ(overlay.mouseDown(QPointF(bar.left(), bar.top() - 100)), nullptr);
}

TEST_F(PlayoutPreviewOverlayTest, CompositionShowsStopFramesAndNoRangeNorPopUp) {
    auto node = playNode(ZUVProjectResourceComposition, 250, std::nullopt, std::pair{0u, 249u});
    // The stop frames are in seconds and the overlay keeps them as fractions of the duration: 250
    // frames are 10 s, so 2.0 and 5.0 become 0.2 and 0.5.
    node->setAttribute(ZUVProjectAttribute::arrayAttribute(ZUVProjectArray{2.0, 5.0}, 0), zuvNodeStopFramesKey);
    overlay.setNode(node, true);
    EXPECT_TRUE(overlay.showingQuartz());
    ASSERT_EQ(overlay.stopFrames().size(), 2u);
    EXPECT_DOUBLE_EQ(overlay.stopFrames()[0], 0.2);
    EXPECT_DOUBLE_EQ(overlay.stopFrames()[1], 0.5);
    // The node does have in and out points; for a composition they must be ignored.
    EXPECT_TRUE(overlay.rangeRect().isEmpty());
    // Asking for the pop-up has no effect for this kind of node.
    overlay.showContext(true);
    EXPECT_FALSE(overlay.contextOn());
    const QImage image = paint();
    EXPECT_EQ(rangePixels(image), 0);
    const QRect bar = overlay.barRect();
    for (double fraction : {0.2, 0.5}) {
        // The marks are looked for at x = 158 and x = 283, two pixels below the top of the bar.
        const QRgb mark = image.pixel(int(fraction * bar.width() + bar.left()), bar.top() + 2);
        EXPECT_GT(qRed(mark), 200);
        EXPECT_LT(qBlue(mark), 80);
    }
    // A script graphic alike.
    node->setStoredResource(std::string("g.zuvgfx"), ZUVProjectResourceScriptGraphic);
    overlay.setNode(node, true);
    EXPECT_TRUE(overlay.showingQuartz());
}

TEST_F(PlayoutPreviewOverlayTest, NodeChangeDuringADragKeepsTheDraggedValue) {
    overlay.setNode(playNode(ZUVProjectResourceMovie, 100, 100, std::pair{25u, 75u}), true);
    const QPointF start = overlay.outPointRect().center();
    overlay.mouseDown(start);
    // 40 pixels to the left are nearly 10 frames. The exact frame does not matter, it just has to
    // differ from the stored 75.
    overlay.mouseDragged(start + QPointF(-40, 0));
    const uint32_t dragged = overlay.outPoint()->framesSinceMidnight();
    ASSERT_NE(dragged, 75u);
    // The new node has its out point at 90; taking it over now would pull the handle away from
    // under the mouse.
    overlay.setNode(playNode(ZUVProjectResourceMovie, 100, 100, std::pair{10u, 90u}), true);
    EXPECT_TRUE(overlay.isDragging());
    EXPECT_EQ(overlay.outPoint()->framesSinceMidnight(), dragged);
    overlay.mouseUp();
    // The release still reports the point once, although the node was exchanged in between.
    EXPECT_EQ(recorder.outs, 1);
}

TEST(PlayoutPreviewBackgroundTest, ChessboardAndThumbnail) {
    PlayoutPreviewBackground background;
    QImage image(72, 36, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels are read; the image is then free to
        // be filled and painted again.
        QPainter painter(&image);
        background.draw(painter, image.rect());
    }
    const QRgb first = PlayoutPreviewBackground::fill1().rgb(), second = PlayoutPreviewBackground::fill2().rgb();
    ASSERT_NE(first, second);
    // The samples are nine pixels apart and must alternate along both axes, so the diagonal
    // neighbour at (11, 11) has the first colour again, as has (20, 2).
    EXPECT_EQ(image.pixel(2, 2), first);
    EXPECT_EQ(image.pixel(11, 2), second);
    EXPECT_EQ(image.pixel(11, 11), first);
    EXPECT_EQ(image.pixel(2, 11), second);
    EXPECT_EQ(image.pixel(20, 2), first);

    QImage thumb(16, 9, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    background.setThumbnail(thumb, true);
    // Wipes the chessboard of the first pass, so it cannot be taken for something drawn beside the
    // thumbnail.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        background.draw(painter, image.rect());
    }
    // Full height, width in proportion (64), centred: 4 pixels free on each side.
    EXPECT_EQ(image.pixel(2, 18), QColor(Qt::black).rgb());
    // The picture of 16 x 9 grows to 64 x 36 and covers x from 4 to 67, so 6 is inside, while 2
    // and 69 are in the free strips.
    EXPECT_EQ(image.pixel(6, 18), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(69, 18), QColor(Qt::black).rgb());

    // With false, the strips get the third fill. The image is not wiped this time, so they must
    // really be painted over.
    background.setThumbnail(thumb, false);
    {
        QPainter painter(&image);
        background.draw(painter, image.rect());
    }
    EXPECT_EQ(image.pixel(1, 1), PlayoutPreviewBackground::fill3().rgb());
    EXPECT_EQ(image.pixel(36, 18), QColor(Qt::red).rgb());
}

} // namespace
