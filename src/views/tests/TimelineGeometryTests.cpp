// The timelines' geometry without any toolkit: ruler rows, the mapping with
// zoom, focus and blocked time, track rows, hit tests, snapping, pointer
// actions and the ruler's ticks and labels.
#include "views/ProjectTimelineGeometry.h"
#include "model/ZUVProjectPlay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TC = ZUVProjectTimecode;

// Puts one fixed calendar day on a time of day, so that differences between times are counted with
// their dates and do not depend on the day the test runs.
TC dated(const char *time) {
    TC t = TC::withString(time);
    TC date;
    date.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    t.takeDateValues(date);
    return t;
}

ZUVProjectPlay::Ptr playOfType(ZUVProjectResourceType type) {
    auto play = ZUVProjectPlay::create();
    play->setResource("clip", type);
    return play;
}

// The mapping holds the same client as the fixture, so a test moves the schedule or playout time
// on project and the mapping follows with no further call. Both times start out equal.
class MappingTest : public ::testing::Test {
  protected:
    MappingTest() {
        TC::fps25();
        mapping.project = project;
        mapping.focusX = 275;
        project->scheduleTime()->takeValues(dated("10:00:00:00"));
        project->playoutTime()->takeValues(dated("10:00:00:00"));
        // Pixels per second are zoom × width / seconds, here 1 × 1728 / 172800.
        mapping.setZoom(1, 1728, 172800); // 0.01 pixels per second
    }
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ProjectTimelineMapping mapping;
};

} // namespace

TEST(TimelineRulerScales, RowsByPixelsPerSecondWithThresholdsInclusive) {
    struct Case {
        double pps;
        size_t row;
    } cases[] = {{100, 0},  {14, 0}, {13.99, 1}, {8, 1},   {2.5, 3},    {2.49, 4},    {2.0, 4}, {1.5, 4},
                 {1.49, 5}, {1, 5},  {0.5, 6},   {0.1, 8}, {0.015, 11}, {0.0149, 12}, {0, 12},  {-3, 12}};
    // The rows run from the highest minimum down, and the first one whose minimum is not above the
    // value is taken: 2.5 still gets row 3 and 2.49 falls to row 4. The last row takes whatever is
    // left, including 0 and negative values.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pps);
        EXPECT_EQ(rulerScaleRowForPixelsPerSecond(TimelineRulerScales, c.pps), c.row);
    }
    // Row 4 labels each minute, cuts it into 12 ticks of 5 seconds and makes each sixth one, at 30
    // seconds, a middle tick.
    EXPECT_EQ(TimelineRulerScales[4].majorSeconds, 60u);
    EXPECT_EQ(TimelineRulerScales[4].subdivisions, 12u);
    EXPECT_EQ(TimelineRulerScales[4].midTickEvery, 6u);
    EXPECT_FALSE(TimelineRulerScales[4].showsSeconds);
    EXPECT_TRUE(TimelineRulerScales[0].showsSeconds);
    EXPECT_EQ(TimelineRulerScales[TimelineRulerScaleCount - 1].minPixelsPerSecond, 0.0f);
}

TEST_F(MappingTest, ZoomDerivesPixelsPerSecondAndIgnoresValuesAtOrBelowZero) {
    // 1728 pixels over 48 hours: zoom 1400 gives exactly 14 pixels per second.
    ASSERT_TRUE(mapping.setZoom(1400, 1728, 172800));
    EXPECT_DOUBLE_EQ(mapping.pixelsPerSecond(), 14.0);
    EXPECT_EQ(mapping.rulerRow(), 0u);
    ASSERT_TRUE(mapping.setZoom(150, 1728, 172800));
    EXPECT_DOUBLE_EQ(mapping.pixelsPerSecond(), 1.5);
    EXPECT_EQ(mapping.rulerRow(), 4u);
    // A refused value must leave both the zoom and the derived scale as they were. NaN is in the
    // list because it is false in ordered comparisons, so a plain test for zoom <= 0 would let it
    // through.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(mapping.setZoom(bad, 1728, 172800));
        EXPECT_DOUBLE_EQ(mapping.zoom(), 150);
        EXPECT_DOUBLE_EQ(mapping.pixelsPerSecond(), 1.5);
    }
    // A new extent with the kept zoom.
    ASSERT_TRUE(mapping.setZoom(mapping.zoom(), 3456, 172800));
    EXPECT_DOUBLE_EQ(mapping.pixelsPerSecond(), 3.0);
    EXPECT_EQ(mapping.rulerRow(), 3u);
}

TEST_F(MappingTest, FocusIsTheScheduleTimeAndPositionsRoundTrip) {
    mapping.setZoom(100, 1728, 172800); // 1 pixel per second
    // The position is focusX + (time - schedule time) × pixels per second, so the focus gives the
    // schedule time whatever focusX is.
    for (double focus : {0.0, 275.0, 612.5}) {
        SCOPED_TRACE(focus);
        mapping.focusX = focus;
        EXPECT_EQ(mapping.screenPositionToTimecode(focus)->ticks(), project->scheduleTime()->ticks());
        EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(*project->scheduleTime(), false, false), focus);
    }
    mapping.focusX = 275;
    EXPECT_EQ(mapping.screenPositionToTimecode(275 + 90)->ticks(), dated("10:01:30:00").ticks());
    EXPECT_EQ(mapping.screenPositionToTimecode(275 - 60)->ticks(), dated("09:59:00:00").ticks());
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(dated("09:58:00:00"), false, false), 275 - 120);
    // With the second argument true the 12 frames are dropped; at 25 frames a second they would
    // otherwise add 0.48 pixels.
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(dated("10:00:00:12"), true, false), 275 + 0);
    // Across midnight the difference of the dates counts.
    TC tomorrow = dated("00:00:10:00");
    tomorrow.addDays(1);
    // From 10:00:00 to 00:00:10 of the next day is 14 hours and 10 seconds, 50410 pixels to the
    // right. By time of day alone the point would land far to the left.
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(tomorrow, false, false), 275 + 14 * 3600 + 10);
}

TEST_F(MappingTest, BlockedTimeShiftsEverythingFromTheBlockToThePlayout) {
    mapping.setZoom(100, 1728, 172800);
    project->setBlockTimecode(dated("10:00:00:00").copy());
    project->playoutTime()->takeValues(dated("10:05:00:00"));
    bool blocked = false;
    // The block at 10:00 and the playout at 10:05 give a shift of five minutes, so 10:02 is drawn
    // where 10:07 would be, at 275 + 420 = 695. Times before the block keep their place.
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(dated("10:02:00:00"), false, true, &blocked),
                     mapping.timecodeToScreenPosition(dated("10:07:00:00"), false, false));
    EXPECT_TRUE(blocked);
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(dated("09:59:00:00"), false, true, &blocked), 275 - 60);
    EXPECT_FALSE(blocked);
    // Without blockTime nothing moves, and the flag is cleared.
    blocked = true;
    EXPECT_DOUBLE_EQ(mapping.timecodeToScreenPosition(dated("10:02:00:00"), false, false, &blocked),
                     275 + 120);
    EXPECT_FALSE(blocked);
    // The blocked style holds while the playout is past the block time; set back to 09:59, before
    // the block, it is the plain playout style again.
    EXPECT_EQ(mapping.playoutCTIType(), ProjectTimelineCTIBlockedTime);
    // The inverse takes the shift back out.
    EXPECT_EQ(mapping.screenPositionToTimecode(275 + 420)->ticks(), dated("10:02:00:00").ticks());
    project->playoutTime()->takeValues(dated("09:59:00:00"));
    EXPECT_EQ(mapping.playoutCTIType(), ProjectTimelineCTIPlayoutTime);
}

TEST_F(MappingTest, DraggingMovesTheContentWithThePointer) {
    mapping.setZoom(100, 1728, 172800);
    // Thirty pixels to the left are 30 seconds later at this scale. This call works the time out
    // without storing it: the later dragTimeline(-30) still starts from 10:00:00 and ends at
    // 10:00:30.
    EXPECT_EQ(mapping.scheduleTimeAfterDrag(-30)->ticks(), dated("10:00:30:00").ticks());
    EXPECT_EQ(mapping.scheduleTimeAfterDrag(45)->ticks(), dated("09:59:15:00").ticks());
    // A live client stops following the playout once the user scrolls.
    project->setFlags(project->flags() | ZUVProjectClientFlagLive);
    mapping.dragTimeline(-30);
    EXPECT_EQ(project->scheduleTime()->ticks(), dated("10:00:30:00").ticks());
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
}

TEST_F(MappingTest, ScheduleIndicatorStyleFollowsTheClockAndTheFollowFlag) {
    struct Case {
        uint32_t flags;
        const char *schedule;
        int type;
    } cases[] = {
        {ZUVProjectClientFlagLive | ZUVProjectClientFlagFollowPlayout, "10:00:00:00",
         ProjectTimelineCTIPlayoutTime},
        {ZUVProjectClientFlagLive | ZUVProjectClientFlagFollowPlayout, "10:00:01:00",
         ProjectTimelineCTIOffline},
        {ZUVProjectClientFlagFollowPlayout, "10:00:00:00", ProjectTimelineCTIOffline},
        {ZUVProjectClientFlagLive, "10:00:00:00", ProjectTimelineCTIScheduleTime},
        {0, "11:00:00:00", ProjectTimelineCTIScheduleTime},
    };
    // The playout time stays at 10:00:00:00 throughout. Following while live gives the playout
    // style only if both times are equal; one second apart, or following without being live, is
    // offline. Without the follow flag the schedule style holds, live or not.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.schedule);
        project->setFlags(c.flags);
        project->scheduleTime()->takeValues(dated(c.schedule));
        EXPECT_EQ(mapping.scheduleCTIType(), c.type);
    }
}

TEST(ProjectTimelineArea, PointerActionsNearTheEdges) {
    TC::fps25();
    const ProjectTimelineRect rect{100, 50, 200, 21};
    auto still = ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::Node, rect,
                                                                playOfType(ZUVProjectResourceImage), nullptr);
    struct Case {
        double x, delta;
        bool editing;
        int action;
    } cases[] = {
        {104, 0, true, 2},  {105, 0, true, 1},  {100, 0, true, 2},  {295, 0, true, 3},
        {299, 0, true, 3},  {294, 0, true, 1},  {104, 0, false, 1}, {299, 0, false, 1},
        {200, 0, false, 1}, {92, -10, true, 2}, {95, -10, true, 1}, // a leftward motion moves the start zone
                                                                    // with it
        {305, 10, true, 3}, {304, 10, true, 1}, // a rightward one widens towards the end zone
    };
    // Action 2 is the start edge, 3 the end edge and 1 the rest of the area. The edge zones are 5
    // pixels wide inside the area, 100 to 104 and 295 to 299. A motion of -10 or 10 carries the
    // zone on that side along by 10, so 92 is on the start edge and 95 is not. Without editing
    // there are no edge zones.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.delta << " " << c.editing);
        EXPECT_EQ(still->actionAtPoint({c.x, 60}, c.delta, c.editing), c.action);
    }
    // An event play is never trimmed, nor does it snap.
    auto event = ProjectTimelineArea::projectTimelineAreaOfType(
        ProjectTimelineArea::Node, rect, playOfType(ZUVProjectResourceEventScript), nullptr);
    EXPECT_FALSE(event->canResize());
    EXPECT_EQ(event->actionAtPoint({101, 60}, 0, true), 1);
    TC time = TC::withString("01:00:00:00");
    EXPECT_FALSE(event->hitTestTimecode(time, 101));
    EXPECT_EQ(time.ticks(), TC::withString("01:00:00:00").ticks());
    // Not a node area: no action.
    auto mark = ProjectTimelineArea::projectTimelineAreaOfType(
        ProjectTimelineArea::TimeMark, {100, 50, 40, 21}, nullptr, TC::timecodeWithString("10:00:00:00"));
    EXPECT_EQ(mark->actionAtPoint({101, 60}, 0, true), 0);
    // The given width of 40 is cut to 10 for a time mark, so its strip ends 10 pixels right of its
    // start.
    EXPECT_EQ(mark->rect().width, 10);
}

TEST(ProjectTimelineArea, HitTestsStretchTowardsTheMotionAndSnapNearEdges) {
    TC::fps25();
    auto play = playOfType(ZUVProjectResourceImage);
    play->startTime()->takeValues(TC::withString("10:00:00:00"));
    play->duration()->takeValues(TC::withString("00:00:10:00"));
    auto area = ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::Node, {100, 50, 200, 21},
                                                               play, nullptr);
    // The edges at x 100 and y 50 belong to the area, the opposite ones at x 300 and y 71 do not.
    // The motion widens the area on the side it heads for, so -10 lets x 90 hit and 10 lets x 309
    // hit.
    EXPECT_TRUE(area->hitTestWithPoint({100, 50}, 0));
    EXPECT_FALSE(area->hitTestWithPoint({300, 50}, 0));
    EXPECT_FALSE(area->hitTestWithPoint({150, 71}, 0));
    EXPECT_TRUE(area->hitTestWithPoint({90, 60}, -10));
    EXPECT_FALSE(area->hitTestWithPoint({89, 60}, -10));
    EXPECT_TRUE(area->hitTestWithPoint({309, 60}, 10));
    EXPECT_FALSE(area->hitTestWithPoint({310, 60}, 10));

    struct Case {
        double x;
        const char *snap; // nullptr: no snap
    } cases[] = {{100, "10:00:00:00"},   {109.9, "10:00:00:00"}, {110, nullptr}, {290, "10:00:10:00"},
                 {299.5, "10:00:10:00"}, {300, nullptr},         {99, nullptr}};
    // The first 10 pixels snap to the start time and the last 10 to the start plus the 10 second
    // duration, both half open: 109.9 snaps and 110 does not. A miss returns false and keeps the
    // 05:00 put in beforehand.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        TC time = TC::withString("05:00:00:00");
        EXPECT_EQ(area->hitTestTimecode(time, c.x), c.snap != nullptr);
        EXPECT_EQ(time.ticks(), TC::withString(c.snap ? c.snap : "05:00:00:00").ticks());
    }
    auto mark = ProjectTimelineArea::projectTimelineAreaOfType(
        ProjectTimelineArea::TimeMark, {400, 0, 40, 10}, nullptr, TC::timecodeWithString("11:00:00:00"));
    TC time;
    EXPECT_TRUE(mark->hitTestTimecode(time, 409));
    EXPECT_EQ(time.ticks(), TC::withString("11:00:00:00").ticks());
    EXPECT_FALSE(mark->hitTestTimecode(time, 410));
}

namespace {

std::vector<ZUVProjectNodePlayingContext::Ptr> contextsFor(std::initializer_list<const char *> tracks) {
    std::vector<ZUVProjectNodePlayingContext::Ptr> contexts;
    for (const char *track : tracks)
        contexts.push_back(std::make_shared<ZUVProjectNodePlayingContext>(track, track, std::nullopt, true,
                                                                          std::nullopt, nullptr));
    return contexts;
}

} // namespace

TEST(ProjectTimelineTrackLayout, RowsStackUpwardsAndHiddenTracksTakeNoRow) {
    auto contexts = contextsFor({"v0", "g0", "g1", "e0", "a0", "x9", "c"});
    ProjectTimelineTrackLayout layout;
    layout.recalculateHeight(contexts);
    // The video row adds 39 pixels and the five others 20 each, plus one closing border line: 39 +
    // 5 × 20 + 1 = 140. The track x9 takes no row.
    EXPECT_EQ(layout.totalHeight, 140);
    EXPECT_EQ(layout.videoTracks, 1);
    EXPECT_EQ(layout.graphicTracks, 2);
    const ProjectTimelineRect bounds{0, 52, 800, 140};
    struct Row {
        const char *track;
        ProjectTimelineRect rect;
    } rows[] = {{"v0", {10, 52, 91, 40}},
                {"g0", {10, 91, 91, 21}},
                {"g1", {10, 111, 91, 21}},
                {"e0", {10, 131, 91, 21}},
                {"a0", {10, 151, 91, 21}},
                {"c", {10, 171, 91, 21}},
                {"x9", {}},
                {"nowhere", {}}};
    // Neighbouring rows overlap by one pixel, hence 21 high at steps of 20. The x range runs from
    // 10 to 100 with both ends counted, hence 91 wide. A track without a row, or one not in the
    // list, gives a zero rectangle.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.track);
        const std::string id = row.track;
        EXPECT_EQ(layout.rectForTrack(contexts, &id, 10, 100, bounds), row.rect);
    }
    EXPECT_EQ(layout.rectForTrack(contexts, nullptr, 10, 100, bounds),
              (ProjectTimelineRect{10, 52, 91, 140}));
    // The last row ends exactly at the top of the track area.
    EXPECT_EQ(rows[5].rect.top(), bounds.top());

    contexts[2]->setHidden(true); // g1
    layout.recalculateHeight(contexts);
    EXPECT_EQ(layout.totalHeight, 120);
    const std::string g1 = "g1", e0 = "e0";
    EXPECT_TRUE(layout.rectForTrack(contexts, &g1, 10, 100, bounds).isZero());
    EXPECT_EQ(layout.rectForTrack(contexts, &e0, 10, 100, bounds).y, 111);
    layout.showHiddenTracks = true;
    layout.recalculateHeight(contexts);
    EXPECT_EQ(layout.totalHeight, 140);
    EXPECT_EQ(layout.rectForTrack(contexts, &g1, 10, 100, bounds).y, 111);
}

namespace {

// The labels' texts left to right.
std::vector<std::string> labelTexts(const ProjectTimelineRulerLayout &layout) {
    std::vector<std::string> texts;
    for (const auto &label : layout.labels)
        texts.push_back(label.text);
    return texts;
}

} // namespace

TEST_F(MappingTest, RulerOfRowZeroLabelsEveryFiveSecondsWithATickEverySecond) {
    mapping.setZoom(1400, 1728, 172800); // 14 pixels per second
    mapping.focusX = 28;                 // two seconds of the past show
    project->scheduleTime()->takeValues(dated("10:00:02:00"));
    // At 14 pixels per second x 28 is two seconds after x 0, so the view starts at 10:00:00 and
    // the 10:00:05 label belongs to x 70. Its box starts 100 pixels left of the tick.
    const ProjectTimelineRulerLayout layout = mapping.rulerLayout({0, 0, 100, 36});
    // The first labelled tick is the whole minute before the focus.
    ASSERT_GE(layout.labels.size(), 1u);
    EXPECT_EQ(layout.labels.back().text, "00:05\"");
    EXPECT_DOUBLE_EQ(layout.labels.back().box.x, 28 + 3 * 14 - 100);
    EXPECT_EQ(layout.labels.back().box.height, 36 - 10 - 2);
    // Ticks hang from the top: every second, the labelled ones 10 long and the others 5.
    std::vector<double> visible;
    for (const auto &tick : layout.ticks) {
        EXPECT_EQ(tick.from.y, 36);
        if (tick.from.x >= 0 && tick.from.x < 100) visible.push_back(tick.from.x);
        // Labelled ticks are 5 × 14 = 70 pixels apart, starting at 0.5. Adding 1400, a multiple of
        // 70, keeps slightly negative positions positive without changing the remainder: 70.5
        // gives 1470 and 0, 14.5 gives 1414 and 14.
        const bool major = std::fmod(tick.from.x - 0.5 + 1400, 70) == 0;
        EXPECT_EQ(tick.to.y, major ? 26 : 31) << tick.from.x;
    }
    EXPECT_EQ(visible, (std::vector<double>{0.5, 14.5, 28.5, 42.5, 56.5, 70.5, 84.5, 98.5}));
}

TEST_F(MappingTest, StaticRulerLabelsNothingLeftOfZeroAndZeroInTheMidnightStyle) {
    mapping.setZoom(150, 1728, 172800); // 1.5 pixels per second: a label every minute
    mapping.staticRuler = true;
    mapping.focusX = 200;
    // A static ruler counts from zero at the focus and not from the schedule time, which is still
    // 10:00 here. Minutes are 90 pixels apart, at 200, 290, 380 and 470; the next, at 560, lies
    // past the width of 500.
    const ProjectTimelineRulerLayout layout = mapping.rulerLayout({0, 0, 500, 36});
    ASSERT_FALSE(layout.labels.empty());
    EXPECT_EQ(layout.labels.front().text, "00:00'");
    EXPECT_TRUE(layout.labels.front().midnight);
    EXPECT_DOUBLE_EQ(layout.labels.front().box.x, 200 - 100);
    EXPECT_EQ(labelTexts(layout), (std::vector<std::string>{"00:00'", "00:01'", "00:02'", "00:03'"}));
    for (size_t i = 1; i < layout.labels.size(); ++i)
        EXPECT_FALSE(layout.labels[i].midnight);
    // Ticks do reach left of zero, and only the zero tick is in the midnight path.
    size_t midnightTicks = 0;
    double leftmost = 1e9;
    for (const auto &tick : layout.ticks) {
        midnightTicks += tick.midnight;
        leftmost = std::min(leftmost, tick.from.x);
        if (tick.midnight) {
            EXPECT_EQ(tick.from.x, 200.5);
        }
    }
    EXPECT_EQ(midnightTicks, 1u);
    EXPECT_LT(leftmost, 0);
}

TEST_F(MappingTest, CrossingMidnightStrokesTheZeroTickInTheMidnightPath) {
    mapping.setZoom(150, 1728, 172800);
    mapping.focusX = 100;
    project->scheduleTime()->takeValues(dated("23:59:00:00"));
    const ProjectTimelineRulerLayout layout = mapping.rulerLayout({0, 0, 400, 36});
    const std::vector<std::string> texts = labelTexts(layout);
    ASSERT_GE(texts.size(), 4u);
    const auto zero = std::find(texts.begin(), texts.end(), "00:00'");
    // Fatal because an index taken from end() would make the neighbouring lookups read outside the
    // vector.
    ASSERT_NE(zero, texts.end()) << testing::PrintToString(texts);
    const size_t z = size_t(zero - texts.begin());
    EXPECT_EQ(texts[z - 1], "23:59'");
    EXPECT_TRUE(layout.labels[z].midnight);
    EXPECT_FALSE(layout.labels[z - 1].midnight);
    EXPECT_FALSE(layout.labels[z + 1].midnight);
    EXPECT_EQ(texts[z + 1], "00:01'");
    // The zero tick lies one minute right of the focus.
    size_t midnightTicks = 0;
    for (const auto &tick : layout.ticks) {
        if (!tick.midnight) continue;
        ++midnightTicks;
        EXPECT_EQ(tick.from.x, 100 + 90 + 0.5);
    }
    EXPECT_EQ(midnightTicks, 1u);
}

TEST_F(MappingTest, NoRulerWithoutPixelsPerSecond) {
    // A width of 0 makes the scale 0 whatever the zoom, which leaves no spacing to step by.
    mapping.setZoom(1, 0, 172800);
    EXPECT_TRUE(mapping.rulerLayout({0, 0, 400, 36}).ticks.empty());
    // A tiny zoom ends with the ruler cut short, not with a hang.
    mapping.setZoom(1e-12, 1728, 172800);
    // At 1e-14 pixels per second the ticks that fit into 400 pixels are practically endless, so
    // the layout has to stop at a bound.
    EXPECT_LE(mapping.rulerLayout({0, 0, 400, 36}).labels.size(), 10000u);
}
