// The calendar painted offscreen into an image, on a project client that holds
// its days locally: the boxes of playlists of known colours, the zoom from
// sideways wheel movements and the scroller over the day.
#include "apps/Borvel/SchedulingView.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QWheelEvent>

namespace {

using TC = ZUVProjectTimecode;

// The calendar 300 by 600 over a week of empty days around 10:30 today.
class SchedulingViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        project = ZUVProjectClient::create();
        const TC today = *TC::calendarDate();
        for (int offset = -6; offset <= 2; ++offset) {
            TC date = today;
            if (offset < 0) date.subtractDays(uint32_t(-offset));
            if (offset > 0) date.addDays(uint32_t(offset));
            auto day = ZUVProjectDay::dayForDate(date);
            project->insertChildNode(day);
            if (offset == 0) this->today = day;
        }
        project->setScheduleTime(*at("10:30:00:00"), false);
        view.setProject(project);
        view.resize(300, 600);
        view.awakeFromNib();
    }

    static TC::Ptr at(const char *time) {
        return TC::timecodeCombiningDate(*TC::calendarDate(), *TC::timecodeWithString(time));
    }
    // A playlist of the colour on today's day.
    std::shared_ptr<ZUVProjectContainer> playlist(const char *start, double seconds, const QColor &colour) {
        auto list = project->containerAtTime(*at(start), *TC::timecodeWithSeconds(seconds), zuv::gui::toColor(colour));
        today->insertChildNode(list);
        return list;
    }
    QImage picture() {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    }

    ZUVProjectClient::Ptr project;
    ZUVProjectNode::Ptr today;
    SchedulingView view;
};

// The rows and columns where two pictures differ: top, bottom (inclusive), left, right; none when equal.
struct Changed {
    int top = -1, bottom = -1, left = -1, right = -1;
};
Changed changedArea(const QImage &a, const QImage &b) {
    Changed changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (changed.top < 0) changed.top = y;
                changed.bottom = y;
                if (changed.left < 0 || x < changed.left) changed.left = x;
                changed.right = std::max(changed.right, x);
            }
    return changed;
}

} // namespace

TEST_F(SchedulingViewTest, APlaylistFillsItsBoxBetweenThePositionsOfItsTimesAndNothingOutside) {
    ASSERT_DOUBLE_EQ(view.zoom(), 2.0);
    const QImage empty = picture();
    const QColor colour(200, 30, 40);
    auto list = playlist("10:00:00:00", 3600, colour);
    project->setInspectedNodes({list}); // drawn in a gradient of its own colour
    const QImage drawn = picture();
    if (const char *save = getenv("ZUV_SAVE_PICTURES")) drawn.save(QString(save) + "/calendar.png");

    const double top = view.timecodeToScreenPosition(*at("10:00:00:00"), true, true);
    const double bottom = view.timecodeToScreenPosition(*at("11:00:00:00"), true, true);
    ASSERT_LT(top, bottom);
    // At zoom 2 the 600 points show 12 hours: one hour is 50 points.
    EXPECT_NEAR(bottom - top, 50, 1);

    const Changed changed = changedArea(empty, drawn);
    ASSERT_GE(changed.top, 0) << "the playlist drew nothing";
    const ProjectTimelineRect content = view.contentRect();
    // Everything that changed lies in the box (the block is inset a point inside it) ...
    EXPECT_GE(changed.top, int(std::floor(top)));
    EXPECT_LE(changed.bottom, int(std::ceil(bottom)));
    EXPECT_GE(changed.left, int(content.x));
    EXPECT_LE(changed.right, int(content.right()));
    // ... and the block fills it within the block's own inset.
    EXPECT_LE(changed.top, int(top) + 2);
    EXPECT_GE(changed.bottom, int(bottom) - 3);
    // The title row at the box's top is of the playlist's colour family (its gradient).
    const QColor middle = drawn.pixelColor(int(content.x + content.width / 2), int(top) + 12);
    EXPECT_GT(middle.red(), 2 * middle.green());
    EXPECT_GT(middle.red(), 2 * middle.blue());
    // Nowhere outside the box is that colour family.
    for (int y = 0; y < drawn.height(); ++y) {
        if (y >= int(top) && y <= int(bottom)) continue;
        for (int x = int(content.x); x < int(content.right()); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            ASSERT_FALSE(c.red() > 2 * c.green() + 20 && c.red() > 2 * c.blue() + 20) << x << "," << y;
        }
    }
}

TEST_F(SchedulingViewTest, SidewaysWheelMovementsZoomInTenthsWithinOneToTwenty) {
    auto wheel = [&](int notches) {
        // One platform step is one notch of 120.
        QWheelEvent event(QPointF(150, 300), view.mapToGlobal(QPointF(150, 300)), QPoint(), QPoint(notches * 120, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(10);
    EXPECT_DOUBLE_EQ(view.zoom(), 3.0);
    wheel(-5);
    EXPECT_DOUBLE_EQ(view.zoom(), 2.5);
    for (int i = 0; i < 30; ++i) wheel(10);
    EXPECT_DOUBLE_EQ(view.zoom(), 20.0);
    for (int i = 0; i < 30; ++i) wheel(-10);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    // A vertical movement scrolls through time and leaves the zoom.
    const TC before = *project->scheduleTime();
    QWheelEvent down(QPointF(150, 300), view.mapToGlobal(QPointF(150, 300)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &down);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    EXPECT_FALSE(project->scheduleTime()->isSameTimecode(before));
}

TEST_F(SchedulingViewTest, TheScrollerShowsTheVisibleShareOfTheDayAndItsPosition) {
    // Zoom 1: the view's height shows the whole day; the knob fills the scroller at 0.
    view.setZoom(1.0);
    EXPECT_DOUBLE_EQ(view.scrollerKnobProportion(), 1.0);
    EXPECT_DOUBLE_EQ(view.scrollerValue(), 0.0);
    // Zoom 4: a quarter of the day, at 10:30 of 24 hours.
    view.setZoom(4.0);
    EXPECT_NEAR(view.scrollerKnobProportion(), 0.25, 1e-4);
    EXPECT_NEAR(view.scrollerValue(), 10.5 / 24, 1e-4);
    // Moving the scroller to the middle moves the schedule time to midday, same date.
    view.scroller()->setValue(view.scroller()->maximum() / 2);
    EXPECT_NEAR(project->scheduleTime()->secondsSinceMidnight(), 86399.0 / 2, 1);
    EXPECT_TRUE(project->scheduleTime()->isSameDay(*at("00:00:00:00")));
}

TEST(SchedulingViewDragData, OnlyATimedPlaylistThatHasNotStartedCanBeMovedInsideTheCalendar) {
    TC::fps25();
    auto project = ZUVProjectClient::create();
    const TC start = *TC::timecodeCombiningDate(*TC::calendarDate(), *TC::timecodeWithString("12:00:00:00"));
    auto list = project->containerAtTime(start, *TC::timecodeWithSeconds(600), std::nullopt);
    TC before = start, after = start;
    before.subtractSeconds(1);
    after.addSeconds(1);
    const struct {
        const TC *playout;
        uint32_t containerType;
        bool movable;
    } cases[] = {{&before, 0, true}, {&start, 0, true}, {&after, 0, false}, {&before, 1, false}};
    for (const auto &each : cases) {
        list->attributeForKey(zuvNodeContainerTypeKey)->setIndexValue(each.containerType);
        std::unique_ptr<QMimeData> data(SchedulingView::dragDataForContainer(*list, each.playout));
        EXPECT_TRUE(data->hasFormat(SchedulingView::ContainerPasteboardType));
        EXPECT_EQ(data->hasFormat(SchedulingView::ContainerDragPasteboardType), each.movable)
            << each.playout->description() << " type " << each.containerType;
        const QByteArray xml = data->data(SchedulingView::ContainerPasteboardType);
        EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).toStdString();
        EXPECT_NE(xml.indexOf(QByteArray::fromStdString("id=\"" + list->uid() + "\"")), -1);
    }
}
