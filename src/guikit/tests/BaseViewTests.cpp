// The kit's base view and control, and kit views hosted on a layer: taking
// views out of a container, drawing them, and routing presses and mouse-over.
#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVViewsLayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A target that counts the actions it receives.
class ActionTarget : public QObject {
    Q_OBJECT
  public:
    std::vector<QObject *> senders;
    Q_INVOKABLE void didPress(QObject *sender) { senders.push_back(sender); }
};

struct FailingScripter : ZUVGUIKitScripter {
    int executed = 0;
    void registerScriptableObject(ZUVGUIKitScriptableObject &) override {}
    void unregisterScriptableObject(ZUVGUIKitScriptableObject &) override {}
    bool executeFunctionForScriptableObject(ZUVGUIKitScriptableObject &) override {
        ++executed;
        return false;
    }
};

// A kit view that writes down the mouse events it gets, with their local points, into a shared log.
class LoggingView : public ZUVBaseView {
    Q_OBJECT
  public:
    std::vector<std::string> *log = nullptr;
    QColor fill = Qt::red;

  protected:
    void write(const std::string &what) {
        if (log) log->push_back(objectName().toStdString() + " " + what);
    }
    void mousePressEvent(QMouseEvent *e) override {
        write("down " + std::to_string(int(e->position().x())) + "," + std::to_string(int(e->position().y())));
    }
    void mouseReleaseEvent(QMouseEvent *) override { write("up"); }
    void enterEvent(QEnterEvent *) override { write("entered"); }
    void leaveEvent(QEvent *) override { write("exited"); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), fill);
        p.fillRect(QRect(0, 0, 2, 2), Qt::white); // marks the view's top-left corner
    }
};

QMouseEvent mouseAt(QEvent::Type type, QPointF p) {
    return QMouseEvent(type, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// A host view whose layer tree holds one views layer at (10, 10) in a 200 × 100 view.
struct Host {
    zuv::gui::LayerHostWidget view;
    std::shared_ptr<zuv::gui::Layer> root = zuv::gui::Layer::create();
    std::shared_ptr<ZUVViewsLayer> layer = ZUVViewsLayer::zuvViewsLayer();
    std::vector<std::string> log;
    Host() {
        view.resize(200, 100);
        view.setLayer(root);
        layer->setFrame(QRectF(10, 10, 150, 60));
        root->addSublayer(layer);
    }
    LoggingView *add(const char *name, QRectF frame) {
        auto *v = layer->addViewOfClass<LoggingView>(frame);
        v->setObjectName(name);
        v->log = &log;
        return v;
    }
    // The press at a point of the host view (top-down), passed on as a host view does.
    void press(QPointF at) {
        auto e = mouseAt(QEvent::MouseButtonPress, at);
        QPointF inLayer;
        if (zuv::gui::hitTestForEvent(*root, e, view, &inLayer) == layer.get())
            layer->event(e, view, QEvent::MouseButtonPress);
    }
    void move(QPointF at) {
        auto e = mouseAt(QEvent::MouseMove, at);
        layer->mouseMoved(e, view);
    }
};

} // namespace

TEST(BaseControl, SendActionGoesToTheTargetOnlyWhenNoScriptRan) {
    auto scripter = std::make_shared<FailingScripter>();
    ZUVBaseControl control;
    control.scriptable()->setFunction("onPress");
    control.scriptable()->setScripter(scripter);
    EXPECT_FALSE(control.sendAction()); // no target: nothing happens
    ActionTarget target;
    control.setTarget(&target);
    control.setAction("didPress");
    EXPECT_FALSE(control.sendAction());
    EXPECT_EQ(scripter->executed, 2);
    EXPECT_EQ(target.senders, std::vector<QObject *>{&control});
}

TEST(ViewsLayer, AddViewsFromViewTakesOnlyKitViews) {
    QWidget container;
    auto *label = new ZUVBaseView(&container);
    label->setGeometry(5, 6, 30, 12);
    auto *button = new QPushButton("OK", &container);
    auto layer = ZUVViewsLayer::zuvViewsLayer();
    layer->addViewsFromView(container);
    ASSERT_EQ(layer->views(), std::vector<QWidget *>{label});
    EXPECT_EQ(label->parentWidget(), nullptr);
    EXPECT_EQ(label->geometry(), QRect(5, 6, 30, 12));
    EXPECT_EQ(label->containingLayer(), layer.get());
    EXPECT_TRUE(label->isRenderingInLayer());
    EXPECT_EQ(button->parentWidget(), &container);
    EXPECT_EQ(layer->anchorPoint(), QPointF(0, 0));
}

TEST(ViewsLayer, OverlappingViewsBothGetAPressInHostingOrder) {
    Host host;
    host.add("a", QRectF(0, 0, 40, 20));
    host.add("b", QRectF(30, 0, 40, 20));
    host.add("c", QRectF(100, 0, 20, 20));
    // (45, 85) in the view is (45, 15) bottom-up, (35, 5) in the layer: inside a and b.
    host.press(QPointF(45, 85));
    // Local points are top-down in each view: 5 up from the bottom of a 20-high view is 15 down.
    EXPECT_EQ(host.log, (std::vector<std::string>{"a down 35,15", "b down 5,15"}));
}

TEST(ViewsLayer, MouseOverCountsTheFirstViewAndReportsExitBeforeEnter) {
    Host host;
    host.add("a", QRectF(0, 0, 40, 20));
    host.add("b", QRectF(30, 0, 40, 20));
    host.add("c", QRectF(100, 0, 20, 20));
    host.move(QPointF(45, 85)); // over a and b: a counts
    host.move(QPointF(48, 85)); // still a: nothing
    host.move(QPointF(115, 85)); // onto c
    host.move(QPointF(150, 85)); // empty layer area
    EXPECT_EQ(host.log, (std::vector<std::string>{"a entered", "a exited", "c entered", "c exited"}));
    EXPECT_EQ(host.layer->mouseOverView(), nullptr);
}

TEST(ViewsLayer, HostedViewsConvertHostPointsIntoTheirOwnSpace) {
    Host host;
    auto *b = host.add("b", QRectF(30, 0, 40, 20));
    host.press(QPointF(45, 85)); // records the host view
    EXPECT_EQ(b->containingView(), &host.view);
    EXPECT_EQ(b->convertPoint(QPointF(45, 85), &host.view), QPointF(5, 15));
    EXPECT_EQ(b->convertPoint(QPointF(75, 75), &host.view), QPointF(35, 5));
}

TEST(ViewsLayer, CentringMovesTheBlockToTheOriginAndCentresTheLayer) {
    auto layer = ZUVViewsLayer::zuvViewsLayer();
    for (int x : {10, 40, 70}) layer->addViewOfClass<ZUVBaseView>(QRectF(x, 5, 20, 10));
    layer->centerHorizontallyInRect(QRectF(0, 0, 200, 30), 3);
    std::vector<int> xs;
    for (QWidget *v : layer->views()) {
        xs.push_back(v->x());
        EXPECT_EQ(v->y(), 0);
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 30, 60}));
    EXPECT_EQ(layer->frame(), QRectF(60, 3, 80, 10));
}

TEST(ViewsLayer, DrawsEachViewAtItsFrame) {
    Host host;
    host.add("a", QRectF(0, 0, 40, 20))->fill = Qt::blue;
    host.add("b", QRectF(100, 30, 20, 20))->fill = Qt::green;
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    QPainter p(&picture);
    host.view.render(p);
    p.end();
    // The layer spans x 10-159 and y 30-89 of the picture (top-down): a lies at
    // its bottom-left, x 10-49, y 70-89; b 30 up from its bottom, x 110-129, y 40-59.
    EXPECT_EQ(picture.pixel(10, 70), qRgb(255, 255, 255)); // a's top-left mark
    EXPECT_EQ(picture.pixel(30, 80), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(110, 40), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(115, 50), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(60, 80), qRgb(0, 0, 0));
}

#include "BaseViewTests.moc"
