// The tab view: the tab layout, the selected tab's bitmaps, clicks, tags,
// hiding and removing.
#include "guikit/ZUVTabView.h"
#include "platform/base/ZUVValue.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : ZUVTabViewDelegate {
    std::vector<ZUVTabButton *> selected;
    void tabView(ZUVTabView *, ZUVTabButton *button) override { selected.push_back(button); }
};

void clickAt(QWidget &w, double x, double y = 5) {
    const QPointF p(x, y);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, p, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &event);
    }
}

TEST(TabLayout, SharesTheGapAndEndsAtTheRightEdge) {
    const struct {
        std::vector<double> widths;
        std::vector<QRectF> rects;
    } cases[] = {
        {{40, 60}, {QRectF(0, 0, 130, 20), QRectF(150, 0, 150, 20)}},
        {{50}, {QRectF(0, 0, 300, 20)}},
        {{30, 30, 31}, {QRectF(0, 0, 86, 20), QRectF(106, 0, 86, 20), QRectF(212, 0, 88, 20)}},
        {{}, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(ZUVTabLayout::tabRects(c.widths, QRectF(0, 0, 300, 20)), c.rects);
}

TEST(TabLayout, TheSelectedTabReachesOverItsNeighbours) {
    const std::vector<QRectF> one{QRectF(0, 0, 300, 20)};
    const auto single = ZUVTabLayout::tabBitmaps(one, 0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].name, "TabRightSelected");
    EXPECT_EQ(single[0].rect, QRectF(0, 0, 320, 20)) << "20 wider than the view";
    const std::vector<QRectF> three{QRectF(0, 0, 80, 20), QRectF(100, 0, 80, 20), QRectF(200, 0, 100, 20)};
    auto names = [](const std::vector<ZUVTabLayout::Bitmap> &b) {
        std::vector<std::pair<std::string, QRectF>> out;
        for (const auto &x : b) out.emplace_back(x.name, x.rect);
        return out;
    };
    using Row = std::vector<std::pair<std::string, QRectF>>;
    EXPECT_EQ(names(ZUVTabLayout::tabBitmaps(three, 1)),
              (Row{{"TabNormal", QRectF(0, 0, 80, 20)}, {"TabSelected", QRectF(80, 0, 120, 20)},
                   {"TabNormal", QRectF(200, 0, 120, 20)}}));
    EXPECT_EQ(names(ZUVTabLayout::tabBitmaps(three, 2)),
              (Row{{"TabNormal", QRectF(0, 0, 100, 20)}, {"TabNormal", QRectF(100, 0, 80, 20)},
                   {"TabLeftSelected", QRectF(180, 0, 120, 20)}}));
}

// Three tabs tagged 10, 20, 30 in a view 300 × 20, with a delegate.
struct Tabs : ::testing::Test {
    ZUVTabView view;
    RecordingDelegate delegate;
    void SetUp() override {
        ZUVTabView::Tabs tabs;
        for (int tag : {10, 20, 30}) {
            auto tab = ZUVTabButton::create();
            tab->setTitle(QString("Tab %1").arg(tag));
            tab->setTag(tag);
            tabs.push_back(tab);
        }
        view.setTabs(tabs);
        view.setDelegate(&delegate);
        view.resize(300, 20);
        view.show(); // shown, it gets its resize events at once
    }
};

TEST_F(Tabs, WithTheFirstHiddenTheSecondVisibleTabIsIndexOne) {
    view.hideButtonAtIndex(0, true);
    ASSERT_EQ(view.visibleTabs().size(), 2u);
    const QRectF second = view.visibleTabs()[1]->rect();
    clickAt(view, second.center().x());
    EXPECT_EQ(view.selectedTab(), 1);
    ASSERT_EQ(delegate.selected.size(), 1u);
    EXPECT_EQ(delegate.selected[0], view.tabs()[2].get());
    view.setSelectedTab(0);
    view.selectButtonWithTag(30);
    EXPECT_EQ(view.selectedTab(), 1);
    EXPECT_EQ(delegate.selected.size(), 2u);
    view.selectButtonWithTag(10);
    EXPECT_EQ(view.selectedTab(), 1) << "a hidden tab's tag selects nothing";
    view.hideButtonAtIndex(7, true); // beyond the tabs: nothing
    EXPECT_EQ(view.visibleTabs().size(), 2u);
}

TEST_F(Tabs, AClickBetweenTwoTabsSelectsNothing) {
    view.setSelectedTab(2);
    const QRectF first = view.visibleTabs()[0]->rect();
    clickAt(view, first.right() + 10);
    EXPECT_EQ(view.selectedTab(), 2);
    EXPECT_TRUE(delegate.selected.empty());
}

TEST_F(Tabs, RemovingPastTheEndChangesNothing) {
    view.removeButtonAtIndex(3);
    EXPECT_EQ(view.tabs().size(), 3u);
    view.removeButtonWithTag(99);
    EXPECT_EQ(view.tabs().size(), 3u);
    view.removeButtonWithTag(20);
    ASSERT_EQ(view.tabs().size(), 2u);
    EXPECT_EQ(view.visibleTabs()[1]->tag(), 30);
    EXPECT_EQ(view.visibleTabs()[1]->rect().right(), 300);
}

TEST_F(Tabs, ArchivedTabsComeBackLaidOut) {
    view.setMarginY(2);
    view.setBackgroundIndex(3);
    zuv::Value archive{zuv::Value::Dictionary{}};
    view.encodeWithCoder(archive);
    ZUVTabView decoded{zuv::gui::Coder(archive)};
    ASSERT_EQ(decoded.tabs().size(), 3u);
    EXPECT_EQ(decoded.tabs()[1]->title(), "Tab 20");
    EXPECT_EQ(decoded.tabs()[1]->tag(), 20);
    EXPECT_EQ(decoded.visibleTabs().size(), 3u);
    EXPECT_EQ(decoded.marginY(), 2.0f);
    EXPECT_EQ(decoded.backgroundIndex(), 3u);
    decoded.setBackgroundIndex(5);
    EXPECT_FALSE(decoded.backgroundColor().isValid()) << "above 4 no background colour";
}

} // namespace
