// Layer trees: frames from position and anchor point, hit testing and point
// conversion (bottom-up), drawing through the host, explicit animations.
#include "platform/gui/ZUVLayer.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zuv::gui;

namespace {
// The default colour is transparent, so a layer made just for its geometry or contents paints no
// background.
std::shared_ptr<Layer> layerWithFrame(const QRectF &frame, QColor color = Qt::transparent) {
    auto layer = Layer::create();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}
} // namespace

TEST(Layer, FrameFollowsPositionAndAnchorPoint) {
    auto layer = Layer::create();
    layer->setBounds(QRectF(0, 0, 40, 20));
    layer->setPosition(QPointF(100, 50));
    // The anchor starts at the centre, so the origin is the position less half the size: 100 - 20
    // = 80 and 50 - 10 = 40.
    EXPECT_EQ(layer->frame(), QRectF(80, 40, 40, 20));
    layer->setAnchorPoint(QPointF(1, 0)); // the bottom-right corner
    // The position stays put and the frame moves: 100 - 1 × 40 = 60 and 50 - 0 × 20 = 50.
    EXPECT_EQ(layer->frame(), QRectF(60, 50, 40, 20));
    layer->setFrame(QRectF(0, 0, 10, 10));
    // Setting the frame keeps the anchor and works the position out from it: 0 + 1 × 10 = 10
    // across, 0 up.
    EXPECT_EQ(layer->position(), QPointF(10, 0));
}

TEST(Layer, HitTestAndPointConversion) {
    auto root = layerWithFrame(QRectF(0, 0, 200, 100));
    auto child = layerWithFrame(QRectF(50, 10, 100, 50));
    auto grandchild = layerWithFrame(QRectF(10, 10, 20, 20));
    root->addSublayer(child);
    child->addSublayer(grandchild);
    // Each level subtracts its frame's origin: (65, 25) is (15, 15) in the child and (5, 5) in the
    // grandchild, and the deepest layer containing the point wins.
    EXPECT_EQ(root->hitTest(QPointF(65, 25)), grandchild.get());
    // This is (5, 5) in the child, short of the grandchild, which starts at (10, 10).
    EXPECT_EQ(root->hitTest(QPointF(55, 15)), child.get());
    EXPECT_EQ(root->hitTest(QPointF(5, 90)), root.get());
    EXPECT_EQ(root->hitTest(QPointF(250, 50)), nullptr);
    grandchild->setHidden(true);
    EXPECT_EQ(root->hitTest(QPointF(65, 25)), child.get());
    // Hiding affects hits but not geometry: the hidden grandchild still converts points.
    EXPECT_EQ(grandchild->convertPointFrom(QPointF(65, 25), root.get()), QPointF(5, 5));
    EXPECT_EQ(grandchild->convertPointTo(QPointF(5, 5), root.get()), QPointF(65, 25));
    EXPECT_EQ(child->convertPointTo(QPointF(0, 0), grandchild.get()), QPointF(-10, -10));
    // A sublayer outside a masking parent is not hit.
    auto outside = layerWithFrame(QRectF(120, 0, 20, 20));
    child->addSublayer(outside);
    // The child is 100 wide and this layer starts at 120, so it lies wholly outside its parent.
    // The point is (125, 5) in the child and (5, 5) in the layer, a hit as long as the child does
    // not mask.
    EXPECT_EQ(root->hitTest(QPointF(175, 15)), outside.get());
    child->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest(QPointF(175, 15)), root.get());
    outside->removeFromSuperlayer();
    EXPECT_EQ(outside->superlayer(), nullptr);
    EXPECT_EQ(child->sublayers().size(), 1u);
}

TEST(Layer, ALayerCannotHoldItsAncestor) {
    auto root = Layer::create(), child = Layer::create();
    root->addSublayer(child);
    // The call is ignored and both layers stay as they were. A cycle would leave walks through the
    // tree, such as hitTest(), without an end.
    child->addSublayer(root);
    EXPECT_EQ(root->superlayer(), nullptr);
    EXPECT_TRUE(child->sublayers().empty());
}

TEST(LayerHostWidget, DrawsBottomUpGeometryUprightAndHitTestsWidgetPoints) {
    LayerHostWidget host;
    host.resize(100, 80);
    auto root = Layer::create();
    root->setBackgroundColor(Qt::white);
    host.setLayer(root);
    // The host gives the root layer its own size when it is set.
    EXPECT_EQ(root->frame(), QRectF(0, 0, 100, 80));
    auto bottom = layerWithFrame(QRectF(10, 0, 30, 20), Qt::blue); // at the bottom of the widget
    root->addSublayer(bottom);
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    auto image = layerWithFrame(QRectF(60, 60, 10, 10));
    image->setContents(picture);
    root->addSublayer(image);
    QImage canvas(100, 80, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    host.render(painter);
    // Painting has to be ended before the pixels of the canvas are read.
    painter.end();
    // Layers count y from the bottom, the canvas from the top. With a height of 80, the blue layer
    // at 0 to 20 covers rows 60 to 80, and the image at 60 to 70 covers rows 10 to 20.
    EXPECT_EQ(canvas.pixel(20, 75), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(20, 5), qRgb(255, 255, 255));
    // The picture is a single pixel, so red at this point shows that contents are stretched over
    // the layer's frame.
    EXPECT_EQ(canvas.pixel(65, 15), qRgb(255, 0, 0));
    // layerAt() takes widget points, counted from the top, so the coordinates are the same as for
    // the pixels above.
    EXPECT_EQ(host.layerAt(QPointF(20, 75)), bottom.get());
    EXPECT_EQ(host.layerAt(QPointF(65, 15)), image.get());
    EXPECT_EQ(bottom->host(), &host);
}

TEST(Transaction, OnlyNests) {
    auto layer = Layer::create();
    Transaction::beginWithoutActions();
    Transaction::begin();
    // Both ways of beginning count as one level.
    EXPECT_EQ(Transaction::depth(), 2);
    layer->setOpacity(0.25);
    EXPECT_EQ(layer->presentationValue("opacity").toDouble(), 0.25) << "no implicit animation";
    Transaction::commit();
    Transaction::commit();
    // One commit more than there were begins: it must do nothing, and the depth must not go below
    // zero.
    Transaction::commit();
    EXPECT_EQ(Transaction::depth(), 0);
}

TEST(BasicAnimation, InterpolatesAndEnds) {
    BasicAnimation move{"position", QPointF(0, 0), QPointF(10, 20)};
    EXPECT_EQ(move.valueAt(0.5).toPointF(), QPointF(5, 10));
    BasicAnimation fade{"opacity", 0.0, 1.0};
    EXPECT_DOUBLE_EQ(fade.valueAt(0.25).toDouble(), 0.25);
    BasicAnimation colour{"backgroundColor", QColor(Qt::black), QColor(Qt::white)};
    // Colour components are stored with limited precision, so the middle is compared with a
    // tolerance.
    EXPECT_NEAR(colour.valueAt(0.5).value<QColor>().redF(), 0.5, 0.01);
    auto layer = Layer::create();
    layer->setOpacity(1.0);
    fade.duration = 60;
    // With both ends at 0 the presented value does not depend on how much time has passed, and the
    // duration of 60 keeps the animation running throughout these checks.
    fade.toValue = 0.0;
    fade.fromValue = 0.0;
    layer->addAnimation(fade, "fade");
    EXPECT_EQ(layer->presentationValue("opacity").toDouble(), 0.0);
    EXPECT_EQ(layer->opacity(), 1.0) << "the model value stays";
    EXPECT_TRUE(layer->advanceAnimations());
    layer->removeAnimation("fade");
    EXPECT_EQ(layer->presentationValue("opacity").toDouble(), 1.0);
    BasicAnimation done{"opacity", 0.0, 0.5};
    done.duration = 1e-9;
    layer->addAnimation(done, "done");
    // The tiny duration is over by the time of this call. It returns false as nothing runs any
    // more, and drops the finished animation.
    EXPECT_FALSE(layer->advanceAnimations());
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(BasicAnimation, EasesInAndOut) {
    BasicAnimation eased{"opacity", 0.0, 1.0};
    eased.timingFunction = BasicAnimation::Timing::EaseInEaseOut;
    EXPECT_DOUBLE_EQ(eased.timedProgress(0), 0);
    EXPECT_DOUBLE_EQ(eased.timedProgress(1), 1);
    EXPECT_NEAR(eased.timedProgress(0.5), 0.5, 1e-6) << "symmetric";
    EXPECT_LT(eased.timedProgress(0.2), 0.12) << "slow at the start";
    EXPECT_GT(eased.timedProgress(0.8), 0.88) << "slow at the end";
    EXPECT_DOUBLE_EQ(BasicAnimation{}.timedProgress(0.2), 0.2);
}

TEST(BasicAnimation, ReportsItsStartAndItsEndOnce) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    BasicAnimation move{"position", QPointF(0, 0), QPointF(10, 0)};
    move.duration = 0.01;
    // The ended animation stays attached and goes on supplying its last value until it is removed
    // by its key.
    move.removedOnCompletion = false;
    move.didStart = [&](const BasicAnimation &a) { log.push_back("start " + std::to_string(a.toValue.toPointF().x())); };
    move.didStop = [&](const BasicAnimation &, bool finished) { log.push_back(finished ? "end" : "removed"); };
    layer->addAnimation(move, "position");
    // The start is reported from within addAnimation(), before any event is processed.
    // std::to_string() writes six decimals.
    EXPECT_EQ(log, std::vector<std::string>{"start 10.000000"});
    // It ends by its timer, with nothing drawn.
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        // The end comes from a timer, which fires only while events are processed; without this
        // call the wait would run out.
        QCoreApplication::processEvents();
        return log.size() == 2;
    }));
    EXPECT_EQ(log.back(), "end");
    EXPECT_EQ(layer->presentationValue("position").toPointF(), QPointF(10, 0)) << "kept at its end";
    // Still attached, but no longer running, so there is nothing to advance.
    EXPECT_FALSE(layer->advanceAnimations());
    layer->removeAnimation("position");
    EXPECT_EQ(log.size(), 2u) << "a stopped animation reports nothing more";
    move.duration = 60;
    layer->addAnimation(move, "position");
    // The same key stops the first animation, which reports "removed" before the new one reports
    // its start; the order in the log below depends on that.
    layer->addAnimation(move, "position"); // replaces the running one
    layer->removeAllAnimations();
    EXPECT_EQ(log, (std::vector<std::string>{"start 10.000000", "end", "start 10.000000", "removed", "start 10.000000",
                                             "removed"}));
}

TEST(LayerHostWidget, AMaskKeepsOnlyWhereItsContentsAreOpaque) {
    LayerHostWidget host;
    host.resize(40, 20);
    auto root = Layer::create();
    host.setLayer(root);
    auto masked = layerWithFrame(QRectF(0, 0, 40, 20), Qt::blue);
    // Layer heights 0 to 10 are canvas rows 10 to 20, which is why row 15 is expected green and
    // row 5 blue.
    masked->addSublayer(layerWithFrame(QRectF(0, 0, 40, 10), Qt::green)); // the lower half
    // Two pixels stretched over 40 points: the opaque one covers columns 0 to 20, the clear one
    // the rest.
    QImage coverage(2, 1, QImage::Format_ARGB32);
    coverage.setPixel(0, 0, qRgba(255, 255, 255, 255));
    coverage.setPixel(1, 0, qRgba(0, 0, 0, 0));
    auto mask = layerWithFrame(QRectF(0, 0, 40, 20));
    mask->setContents(coverage); // opaque on the left half only
    masked->setMask(mask);
    root->addSublayer(masked);
    QImage canvas(40, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    host.render(painter);
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(5, 15), qRgb(0, 255, 0)) << "sublayers are masked with it";
    // Black is the canvas's own fill, so nothing of the masked layer or its sublayer was painted
    // here.
    EXPECT_EQ(canvas.pixel(35, 5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(35, 15), qRgb(0, 0, 0));
}
