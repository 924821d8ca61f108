// The title view: backgrounds, the header bitmap's ends, label margins, the
// layout of its sub-views and the scrolled sub-view's slide.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTitleView.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A sub-view that counts the notices of its slides.
class NoticedView : public QWidget {
    Q_OBJECT
  public:
    int willIn = 0, in = 0, out = 0;
    // The title view takes any QWidget as its sub-view, so these notices have to be found by name
    // through the meta-object, which needs Q_INVOKABLE.
    Q_INVOKABLE void viewWillScrollIn() { ++willIn; }
    Q_INVOKABLE void viewScrolledIn() { ++in; }
    Q_INVOKABLE void viewScrolledOut() { ++out; }
};

QImage render(QWidget &view, QColor background) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // The empty flags leave out the window background and the children that render draws by
    // default, so the picture holds only what the view itself paints over the given colour.
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(TitleView, BackgroundIndexesFillTheContent) {
    ZUVTitleView view;
    view.resize(200, 100);
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    // The point lies below the header, whose bitmap would otherwise hide the content's colour.
    const QPoint inContent(100, 60);
    view.setBackgroundIndex(3);
    EXPECT_EQ(view.backgroundColor(), colors.background5());
    EXPECT_EQ(QColor(render(view, Qt::magenta).pixel(inContent)), colors.background5());
    view.setBackgroundIndex(4);
    EXPECT_EQ(QColor(render(view, Qt::magenta).pixel(inContent)), colors.background6());
    view.setBackgroundIndex(5);
    EXPECT_NE(view.backgroundImage(), nullptr);
    EXPECT_FALSE(view.isOpaque());
    view.setBackgroundIndex(9);
    // Magenta is the colour the picture was filled with, so seeing it means that nothing was
    // painted there and that no earlier background remained.
    EXPECT_EQ(QColor(render(view, Qt::magenta).pixel(inContent)), QColor(Qt::magenta)) << "no colour, no fill";
}

TEST(TitleView, HeaderEndCapsFallOutsideWithoutImageBorders) {
    ZUVTitleView view;
    view.resize(200, 100);
    const auto header = ZUVGUIResources::sharedResources().stretchedBitmapWithName("Header");
    ASSERT_TRUE(header);
    const double h = double(ZUVTitleView::headerHeight());
    EXPECT_EQ(h, header->size().height());
    // Without image borders the end caps are pushed past both edges and clipped. With margins of
    // 5, for example, the bitmap would start at -5 and be 210 wide.
    EXPECT_EQ(view.headerBitmapRect(),
              QRectF(-header->margins().left, 0, 200 + header->margins().left + header->margins().right, h));
    view.setLeftImageBorder(true);
    view.setRightImageBorder(true);
    // With both borders the bitmap is exactly as wide as the view, so its caps become visible.
    EXPECT_EQ(view.headerBitmapRect(), QRectF(0, 0, 200, h));
}

TEST(TitleView, TextMarginInsetsTheLabelsFromTheirSides) {
    ZUVTitleView view;
    view.resize(200, 100);
    view.setTextMargin(8u);
    EXPECT_EQ(view.labelRect(view.headerRect(), Qt::AlignLeft).left(), 8);
    // A QRectF's right edge is x plus width, so a margin of 8 in a width of 200 gives 192.
    EXPECT_EQ(view.labelRect(view.headerRect(), Qt::AlignRight).right(), 192);
    EXPECT_EQ(view.labelRect(view.headerRect(), Qt::AlignHCenter), view.headerRect());
    view.setTextMargin(QString("12"));
    EXPECT_EQ(view.textMargin(), 12u);
}

// A 200 × 100 title view with a content view and a scrolled sub-view 30 high, awoken.
struct Slides : ::testing::Test {
    ZUVTitleView view;
    // Both sub-views are children of the view, which deletes them; the fixture must not.
    QWidget *content = new QWidget(&view);
    NoticedView *scrolled = new NoticedView;
    void SetUp() override {
        view.resize(200, 100);
        scrolled->setParent(&view);
        // 70 + 30 reaches the bottom edge at 100. This is the place the sub-view returns to when
        // it slides in, so it is set before awakeFromNib.
        scrolled->setGeometry(0, 70, 200, 30);
        view.setScrolledSubView(scrolled);
        view.awakeFromNib();
        view.show(); // shown, it gets its resize events at once
    }
};

TEST_F(Slides, AResizeLeavesTheSubViewsAloneWithResizeTypeOne) {
    const QRect before = content->geometry();
    view.setResizeType(1);
    view.resize(300, 150);
    EXPECT_EQ(content->geometry(), before);
    view.setResizeType(0);
    // Changing the type back moves nothing by itself; the content is laid out at the next resize,
    // from the header down to the bottom edge.
    view.resize(320, 160);
    const int h = int(ZUVTitleView::headerHeight());
    EXPECT_EQ(content->geometry(), QRect(0, h, 320, 160 - h));
}

TEST_F(Slides, AScrolledSubViewThatIsOutGoesJustBelowTheBottomEdge) {
    view.resize(240, 120);
    // Only the position follows the new height of 120; the sub-view keeps its width of 200,
    // although the view is now 240 wide.
    EXPECT_EQ(scrolled->geometry(), QRect(0, 120, 200, 30));
}

TEST_F(Slides, ASecondToggleDuringTheSlideDoesNothing) {
    view.toggleScrolledSubView();
    EXPECT_TRUE(view.isScrolling());
    // The state changes when the slide starts, not when it ends, so a second toggle that took
    // effect would turn this false again.
    EXPECT_TRUE(view.hasScrolledInView());
    EXPECT_EQ(scrolled->willIn, 1);
    view.toggleScrolledSubView();
    EXPECT_TRUE(view.hasScrolledInView()) << "the second toggle is ignored";
    // The slide advances only while events are processed, which this wait does until the slide is
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(!view.isScrolling(), 10000);
    EXPECT_EQ(scrolled->in, 1);
    EXPECT_EQ(scrolled->out, 0);
    const double travel = view.scrolledSubViewHeight();
    // The content gives up as much height as the sub-view takes, so the two do not overlap.
    EXPECT_EQ(content->geometry().height(), int(100 - ZUVTitleView::headerHeight() - travel));
    EXPECT_EQ(scrolled->geometry(), QRect(0, 70, 200, 30)) << "in at its recorded place";
    view.toggleScrolledSubView();
    QTRY_VERIFY_WITH_TIMEOUT(!view.isScrolling(), 10000);
    EXPECT_EQ(scrolled->out, 1);
    EXPECT_FALSE(view.hasScrolledInView());
}

TEST(TitleView, GoingAwayDuringASlideLeavesNothingBehind) {
    auto *view = new ZUVTitleView;
    view->resize(200, 100);
    // This plain child becomes the content view; without one the slide would not start.
    new QWidget(view);
    auto *scrolled = new NoticedView;
    scrolled->setParent(view);
    scrolled->setGeometry(0, 70, 200, 30);
    view->setScrolledSubView(scrolled);
    view->awakeFromNib();
    view->toggleScrolledSubView();
    ASSERT_TRUE(view->isScrolling());
    delete view;
    // Events run on after the deletion, so a timer or callback left over from the slide would fire
    // now, on a view that is gone.
    QTest::qWait(600);
}

TEST(TitleView, AScrolledSubViewAloneDoesNotScrollIn) {
    ZUVTitleView view;
    view.resize(200, 100);
    auto *scrolled = new QWidget(&view);
    scrolled->setGeometry(0, 70, 200, 30);
    view.setScrolledSubView(scrolled);
    view.awakeFromNib();
    view.toggleScrolledSubView();
    // The only child is the scrolled sub-view, so there is no content to make room; the toggle is
    // ignored and neither state changes.
    EXPECT_FALSE(view.isScrolling());
    EXPECT_FALSE(view.hasScrolledInView());
}

} // namespace

#include "TitleViewTests.moc"
