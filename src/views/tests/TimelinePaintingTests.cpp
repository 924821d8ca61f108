// The track view painted offscreen and read back by pixels: the ruler in its
// static and midnight forms, the current-time indicators and the shading of
// the past; and which schedule events redraw the view.
#include "views/tests/TimelineTestSupport.h"
#include "model/ZUVProjectContainer.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <set>

using namespace timelinetest;

namespace {

using TC = ZUVProjectTimecode;

TC dated(const char *time) {
    TC t = TC::withString(time);
    TC date;
    date.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    t.takeDateValues(date);
    return t;
}

bool magenta(QRgb c) {
    return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 100;
}
bool green(QRgb c) {
    return qGreen(c) > 150 && qRed(c) < 100 && qBlue(c) < 100;
}
bool reddish(QRgb c) {
    return qRed(c) > 100 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool cyanish(QRgb c) {
    return qRed(c) < 60 && qGreen(c) > 100 && std::abs(qGreen(c) - qBlue(c)) < 10;
}

// The columns in the rows [top, bottom) holding a pixel of the kind.
template <typename Kind> std::set<int> columnsWith(const QImage &image, int top, int bottom, Kind kind) {
    std::set<int> columns;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (kind(image.pixel(x, y))) columns.insert(x);
    return columns;
}

bool anyIn(const std::set<int> &columns, int from, int to) {
    auto it = columns.lower_bound(from);
    return it != columns.end() && *it < to;
}

class PaintingTest : public ::testing::Test {
  protected:
    PaintingTest() {
        TC::fps25();
        project->scheduleTime()->takeValues(dated("10:00:00:00"));
        project->playoutTime()->takeValues(dated("10:00:00:00"));
        view.setResources(&testSkin());
        view.setProject(project);
        view.resize(600, 176); // 140 of tracks over the 36 of the ruler
        view.awakeFromNib();
        view.setZoom(432); // 1.5 pixels per second: a label every minute
    }

    // Only the ruler, painted into a picture of the view's size.
    QImage ruler() {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        view.drawTimelineRulerInRect(painter, {0, 0, 600, 36}, QColor(0, 0, 0x40));
        if (getenv("DUMP")) image.save(getenv("DUMP"));
        return image;
    }

    static constexpr int H = 176;
    static constexpr int labelTop = H - 24, tickTop = H - 36, tickBottom = H - 26;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    TestTimeline view;
};

} // namespace

TEST_F(PaintingTest, StaticRulerDrawsNoLabelsLeftOfZeroAndZeroInTheMidnightStyle) {
    view.setStaticRuler(true);
    const QImage image = ruler();
    // Left of the zero label the label band is empty.
    for (int y = labelTop; y < H; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0x40)) << x << "," << y;
    const std::set<int> midnightLabel = columnsWith(image, labelTop, H, magenta);
    EXPECT_TRUE(anyIn(midnightLabel, 250, 300));
    EXPECT_FALSE(anyIn(midnightLabel, 300, 600));
    EXPECT_TRUE(anyIn(columnsWith(image, labelTop, H, green), 340, 390)); // "00:01'"
    // The zero tick is magenta, its neighbours left of zero are green ticks.
    const std::set<int> midnightTicks = columnsWith(image, tickTop, tickBottom, magenta);
    EXPECT_EQ(midnightTicks, (std::set<int>{275}));
    const std::set<int> ticks = columnsWith(image, tickTop, tickBottom, green);
    EXPECT_TRUE(ticks.count(185)) << testing::PrintToString(ticks);
    EXPECT_TRUE(anyIn(ticks, 0, 100));
}

TEST_F(PaintingTest, CrossingMidnightStrokesTheZeroTickInTheMidnightColour) {
    project->scheduleTime()->takeValues(dated("23:59:00:00"));
    const QImage image = ruler();
    // 00:00 lies a minute (90 pixels) right of the focus.
    EXPECT_EQ(columnsWith(image, tickTop, tickBottom, magenta), (std::set<int>{365}));
    const std::set<int> ticks = columnsWith(image, tickTop, tickBottom, green);
    EXPECT_TRUE(ticks.count(275));
    EXPECT_TRUE(ticks.count(455));
    EXPECT_TRUE(anyIn(columnsWith(image, labelTop, H, magenta), 345, 385));
    EXPECT_TRUE(anyIn(columnsWith(image, labelTop, H, green), 435, 475)); // "00:01'" in the normal colour
    // Without midnight in view every tick is green.
    project->scheduleTime()->takeValues(dated("12:00:00:00"));
    EXPECT_TRUE(columnsWith(ruler(), tickTop, H, magenta).empty());
}

TEST_F(PaintingTest, OneIndicatorWhileFollowingThePlayoutTwoAndThePastShadedAfterAUserScroll) {
    project->setFlags(project->flags() | ZUVProjectClientFlagLive | ZUVProjectClientFlagFollowPlayout);
    QImage image = view.picture();
    EXPECT_EQ(view.ctiType(), ProjectTimelineCTIPlayoutTime);
    std::set<int> cyan = columnsWith(image, 0, 140, cyanish);
    ASSERT_FALSE(cyan.empty());
    EXPECT_LE(*cyan.rbegin() - *cyan.begin(), 1) << testing::PrintToString(cyan);
    EXPECT_TRUE(anyIn(cyan, 274, 277));
    EXPECT_TRUE(columnsWith(image, 0, 140, reddish).empty());
    EXPECT_EQ(image.pixel(500, 70), qRgb(0x80, 0x80, 0x80));
    EXPECT_LT(qRed(image.pixel(100, 70)), 0x60); // the past, left of the playout, is shaded

    // The user scrolls a minute ahead: the schedule line in its own style, the playout line behind it.
    project->setScheduleTime(dated("10:01:00:00"), true);
    ASSERT_EQ(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    image = view.picture();
    EXPECT_EQ(view.ctiType(), ProjectTimelineCTIScheduleTime);
    const std::set<int> red = columnsWith(image, 0, 140, reddish);
    cyan = columnsWith(image, 0, 140, cyanish);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(cyan.empty());
    EXPECT_TRUE(anyIn(red, 274, 277)) << testing::PrintToString(red);
    EXPECT_LE(*red.rbegin() - *red.begin(), 1);
    EXPECT_TRUE(anyIn(cyan, 184, 187)) << testing::PrintToString(cyan);
    EXPECT_LE(*cyan.rbegin() - *cyan.begin(), 1);
    EXPECT_LT(qRed(image.pixel(100, 70)), 0x60);
    EXPECT_EQ(image.pixel(230, 70), qRgb(0x80, 0x80, 0x80)); // between the lines: not the past
}

TEST_F(PaintingTest, StopFrameMarkersHangFromTheRowAndStopAtTheRightEdge) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const ProjectTimelineRect row{0, 100, 600, 21};
    view.drawStopFrameAtTime(painter, dated("10:00:00:00"), nullptr, row, 0, false);
    const TC delta = TC::withString("00:00:10:00"); // 15 pixels of band
    view.drawStopFrameAtTime(painter, dated("10:02:00:00"), &delta, row, 0, true);
    view.drawStopFrameAtTime(painter, dated("10:05:00:00"), nullptr, row, 0, false); // x 725: outside
    painter.end();
    const int markerRow = H - 121 + 2; // 2 pixels below the marker's top
    auto orange = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 160 && qBlue(c) < 60; };
    auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; };
    auto blue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
    EXPECT_TRUE(anyIn(columnsWith(image, markerRow, markerRow + 1, orange), 271, 280));
    EXPECT_TRUE(anyIn(columnsWith(image, markerRow, markerRow + 1, yellow), 451, 460));
    EXPECT_TRUE(anyIn(columnsWith(image, markerRow, markerRow + 1, blue), 436, 450));
    EXPECT_TRUE(columnsWith(image, 0, H, orange).size() < 20);        // the third marker was not drawn
    EXPECT_TRUE(columnsWith(image, H - 121 + 13, H, orange).empty()); // 10 high, no more
}

TEST_F(PaintingTest, EventsRedrawOnlyWhenTheTimelineShowsTheChange) {
    auto send = [&](ZUVProjectEventType type, std::optional<std::string> text = std::nullopt) {
        view.zuvProjectEventOccured(
            *ZUVProjectEvent::eventWithType(type, nullptr, nullptr, nullptr, 0, text));
    };
    struct Case {
        const char *key;
        bool redraws;
    } cases[] = {{"zuvComment", false},   {"zuvInPoint", false},       {zuvNodeDurationKey, true},
                 {zuvNodeStartKey, true}, {"zuvInfiniteTrack3", true}, {"zuvColor", true},
                 {"zuvName", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const int before = view.redraws;
        send(ZUVProjectEventAttributeChanged, std::string(c.key));
        EXPECT_EQ(view.redraws - before, c.redraws ? 1 : 0);
    }
    // Nothing redraws between the begin and end of a multi-node insert, then once.
    int before = view.redraws;
    send(ZUVProjectEventMultiNodeInsertingBegins);
    send(ZUVProjectEventNodeInserted);
    send(ZUVProjectEventAttributeChanged, std::string(zuvNodeDurationKey));
    send(ZUVProjectEventScheduleTimeChanged);
    EXPECT_EQ(view.redraws, before);
    EXPECT_TRUE(view.multiLocked());
    send(ZUVProjectEventMultiNodeInsertingEnds);
    EXPECT_EQ(view.redraws, before + 1);
    // Deleting likewise, and any other event redraws.
    before = view.redraws;
    send(ZUVProjectEventMultiNodeDeletingBegins);
    send(ZUVProjectEventNodeDeleted);
    EXPECT_EQ(view.redraws, before);
    send(ZUVProjectEventMultiNodeDeletingEnds);
    send(ZUVProjectEventPlayoutTimeChanged);
    EXPECT_EQ(view.redraws, before + 2);
}

TEST_F(PaintingTest, EventsArriveThroughTheBus) {
    std::shared_ptr<ZUVProjectEventObserver> registration(std::shared_ptr<void>(), &view);
    ZUVProjectEvent::registerForEvents(registration, ZUVProjectEventCategoryAll);
    const int before = view.redraws;
    ZUVProjectEvent::sendMultiNodeInsertingEvent(true);
    ZUVProjectEvent::sendNodeInsertedEvent(ZUVProjectContainer::create());
    EXPECT_EQ(view.redraws, before);
    ZUVProjectEvent::sendMultiNodeInsertingEvent(false);
    EXPECT_EQ(view.redraws, before + 1);
    ZUVProjectEvent::deregisterForEvents(&view);
}

TEST_F(PaintingTest, AnInsertionPointRunsUpwardsFromItsPoint) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.drawInsertionPointAtPoint(painter, {100, 50}, 40, false);
    painter.end();
    auto lit = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) > 60; };
    // Unflipped y 50 to 90 are Qt's rows 126 down to 86.
    EXPECT_TRUE(lit(image.pixel(100, H - 80)));
    EXPECT_FALSE(lit(image.pixel(100, H - 30)));
}
