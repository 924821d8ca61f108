// The operator timeline's side columns and overview scroller, painted
// offscreen and read back by pixels, and their clicks on a live show
// mirrored from the loopback channel.
#include "model/tests/ModelTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerTimeline.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVThumbnailCache.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace modeltest;
using namespace devicestest;

namespace {

// Puts one fixed calendar date over the time of day from `at`. The fixture sets both the schedule
// time and the playout time from it, so the two clocks start on the same day whatever day the test
// runs.
TC::Ptr today(const char *time) {
    TC::Ptr t = at(time);
    t->takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    return t;
}

// Fixture for a timeline over one video track, v0, and two graphics tracks, g0 and g1, with both
// clocks at 10:00. The tests reach the side columns and the scroller through the view, change
// track contexts or send clicks, and read the result from pixels, received commands or the
// schedule time.
class ColumnsTest : public LiveShowTest {
  protected:
    ColumnsTest() : LiveShowTest({"v0", "g0", "g1"}) {
        project->scheduleTime()->takeValues(*today("10:00:00:00"));
        project->playoutTime()->takeValues(*today("10:00:00:00"));
        view.setProject(project);
        view.resize(1201, 200);
        view.awakeFromNib();
        view.recalculateHeight();
        // The scroller test counts on this value: at zoom 4 the knob takes a quarter of its slot.
        view.setZoom(4);
    }

    static QImage picture(QWidget &widget) {
        // RGB32 has no alpha, so pixel() returns opaque colours that compare directly with
        // QColor::rgb(). The black fill stays wherever the widget paints nothing.
        QImage image(widget.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        widget.render(&image);
        // DUMP names one file, and each call overwrites it, so the last picture painted is the one
        // that remains.
        if (const char *dump = getenv("DUMP")) image.save(dump);
        return image;
    }
    ZUVProjectNodePlayingContext &context(const char *track) { return *project->playingContextForTrack(track); }
    // The row's middle line in the column's coordinates.
    static int middleOf(const QRectF &row) { return int(row.center().y()); }

    // Events go straight to the widget, so it needs no shown window and no real pointer. sendEvent
    // is synchronous and takes no ownership, which lets both events live on the stack. The release
    // reports no buttons held, because its own button is already up.
    void click(QWidget &widget, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    ManagerTimeline view;
};

TEST_F(ColumnsTest, TheColumnsRowsLineUpWithTheTimelinesTracks) {
    for (const char *track : {"v0", "g0", "g1"}) {
        const std::string id = track;
        // The horizontal range 400 to 500 has no bearing on the result, since just y and height
        // are compared with the columns.
        const QRectF lane = view.toQt(view.rectForTrack(&id, 400, 500, view.timelineTracksBounds()));
        for (ProjectTimelineTracks *column : {static_cast<ProjectTimelineTracks *>(view.titles()),
                                              static_cast<ProjectTimelineTracks *>(view.next())}) {
            // rowForTrack answers in the column's own coordinates. Adding the column's position in
            // its parent makes the row comparable with the lane, and exactly so: there is no
            // tolerance for a rounding difference.
            const QRectF row = column->rowForTrack(id).translated(column->geometry().topLeft());
            EXPECT_EQ(row.y(), lane.y()) << track;
            EXPECT_EQ(row.height(), lane.height()) << track;
            EXPECT_EQ(row.width(), column->width()) << track;
        }
    }
}

TEST_F(ColumnsTest, AHiddenTrackHasNoRowEvenWhenTheTimelineShowsHiddenTracks) {
    context("g1").setHidden(true);
    view.setShowHiddenTracks(true);
    ProjectTimelineLiveTitles &titles = *view.titles();
    const QRectF row = titles.rowForTrack("g1");
    ASSERT_FALSE(row.isEmpty()); // the timeline has a row for it
    EXPECT_FALSE(titles.playingContextAtPoint(row.center()));
    // The same lookup has to succeed on g0, or the empty answer for g1 would prove nothing.
    EXPECT_EQ(titles.playingContextAtPoint(titles.rowForTrack("g0").center()).get(), &context("g0"));

    const QImage image = picture(titles);
    const QRgb ground = view.resources().colors().background1().rgb();
    for (int x = 2; x < titles.width() - 2; x += 7)
        EXPECT_EQ(image.pixel(x, middleOf(row)), ground) << x;
    // A shown row is drawn over the ground.
    int drawn = 0;
    // Some samples in a drawn row may happen to have the ground colour, so the test counts
    // differing pixels and asks for at least one.
    for (int x = 2; x < titles.width() - 2; x += 7) drawn += image.pixel(x, middleOf(titles.rowForTrack("g0"))) != ground;
    EXPECT_GT(drawn, 0);
}

TEST_F(ColumnsTest, AGraphicsTrackNotVisibleIsDimmedWithItsButtonAndTextsInTheGapColour) {
    ProjectTimelineLiveNext &next = *view.next();
    const QRectF row = next.rowForTrack("g0");
    const int y = middleOf(row);
    // The row's ground where no text or button is, for the track shown and not shown.
    const int groundX = 3;
    // Painted before the track is switched off, because this picture supplies the full-strength
    // colours for the blends below.
    const QImage shown = picture(next);
    context("g0").setVisible(false);
    const QImage dimmed = picture(next);

    // The row bitmap at 0.3 over the background colour.
    const QColor ground = view.resources().colors().background1();
    const QColor full = shown.pixel(groundX, y), faint = dimmed.pixel(groundX, y);
    // Expected channel value at 0.3 opacity: 200 over 100 gives 60 + 70 = 130. The comparisons
    // allow a few steps for rounding to 8 bits.
    auto blend = [](double over, double under) { return 0.3 * over + 0.7 * under; };
    EXPECT_NEAR(faint.red(), blend(full.red(), ground.red()), 3);
    EXPECT_NEAR(faint.green(), blend(full.green(), ground.green()), 3);
    EXPECT_NEAR(faint.blue(), blend(full.blue(), ground.blue()), 3);

    // The eye in the middle of the button part (part 1, 47 wide after 1 + 99 + 1).
    const QImage &eye = next.showHideIcon();
    ASSERT_FALSE(eye.isNull());
    // The button part starts at x = 101. The inset of 8 on each side leaves a box from 109, 31
    // wide, and the height loses 3 at top and bottom.
    const QRectF box = QRectF(1 + 99 + 1, row.y(), 47, row.height()).adjusted(8, 3, -8, -3);
    // Finds where pixel (8, 5) of the centred icon lands. For an icon 17 wide, the left edge is
    // 109 + (31 - 17) / 2 = 116, so ex is 124.
    const int ex = int(box.x() + std::round((box.width() - eye.width()) / 2)) + 8;
    const int ey = int(box.y() + std::round((box.height() - eye.height()) / 2)) + 5;
    // ex - 9 is one pixel left of the icon's first column, so `under` is the button's ground,
    // already dimmed, and not part of the eye.
    const QColor eyeColour = eye.pixel(8, 5), under = dimmed.pixel(ex - 9, ey), seen = dimmed.pixel(ex, ey);
    // At full strength the icon pixel must arrive unchanged. That makes its colour a valid upper
    // layer for the blend checked next.
    EXPECT_EQ(QColor(shown.pixel(ex, ey)).rgb(), eyeColour.rgb());
    EXPECT_NEAR(seen.red(), blend(eyeColour.red(), under.red()), 4);
    EXPECT_NEAR(seen.green(), blend(eyeColour.green(), under.green()), 4);

    const QColor gap = view.resources().colorWithName("GapUnderText");
    for (int part = 0; part < 3; ++part) EXPECT_EQ(view.titles()->colorForContext(context("g0"), part), gap) << part;
    EXPECT_EQ(next.colorForContext(context("g0"), 0), gap);
    // g1 is still visible, which shows that the gap colour depends on the row's own track.
    EXPECT_NE(next.colorForContext(context("g1"), 0), gap);
}

TEST_F(ColumnsTest, ALiveRowShowsItsThumbnailWithAButtonByItsStatus) {
    zuv::Image blue;
    blue.width = 160, blue.height = 90;
    blue.bgra.assign(size_t(160 * 90), 0);
    // Four bytes a pixel make 57600. The bytes added by resize are zero, like the first 14400.
    blue.bgra.resize(size_t(160 * 90 * 4));
    // Byte 0 of each pixel is blue and byte 3 is alpha, so with green and red left at zero the
    // picture is opaque pure blue.
    for (size_t i = 0; i < blue.bgra.size(); i += 4) blue.bgra[i] = 255, blue.bgra[i + 3] = 255;
    auto thumbnail = std::make_shared<ZUVThumbnail>();
    thumbnail->image = blue;
    thumbnail->width = 160, thumbnail->height = 90;
    context("v0").setThumbnail(thumbnail);
    ProjectTimelineLiveTitles &titles = *view.titles();
    const QRectF row = titles.rowForTrack("v0");
    // The parts before the thumbnail are 47, 88 and 124 wide with one-pixel gaps, so the thumbnail
    // part starts at 263 and the sample lies at x = 297.
    const QPoint centre(1 + 47 + 1 + 88 + 1 + 124 + 1 + 34, middleOf(row));

    struct Case {
        int32_t status;
        // Just "blue" is tested for: it means the bare thumbnail, with no button over it. The
        // other words tell the reader what to expect, while the expected pixel comes from
        // statusIcon.
        const char *icon; // the colour at the centre
    } cases[] = {{ZUVLiveNodeStatusQueued, "blue"},
                 {ZUVLiveNodeStatusNext, "play"},
                 {ZUVLiveNodeStatusPlaying, "skip"},
                 {ZUVLiveNodeStatusPaused, "play"}};
    for (const Case &c : cases) {
        context("v0").setStatus(c.status);
        const QColor seen = picture(titles).pixel(centre);
        const std::string icon = c.icon;
        if (icon == "blue") {
            EXPECT_EQ(seen.rgb(), QColor(0, 0, 255).rgb()) << c.status;
        } else {
            const QImage expected = titles.statusIcon(c.status, row.height() <= 21);
            ASSERT_FALSE(expected.isNull());
            // The mask drops the alpha byte, which may differ between the opaque picture and the
            // icon's own format.
            EXPECT_EQ(seen.rgb() & 0xFFFFFF,
                      expected.pixel(expected.width() / 2, expected.height() / 2) & 0xFFFFFF)
                << c.status;
        }
    }
}

TEST_F(ColumnsTest, TheButtonsWriteTheTrackCommandsAndHandTheQueuedItemToTheResponder) {
    // Empties the record of commands, so that the list compared below holds what the clicks sent
    // and nothing from the set-up.
    receivedSinceLastCall();
    ProjectTimelineLiveNext &next = *view.next();
    // 20 pixels into the button part, which starts at 101.
    const double buttonX = 1 + 99 + 1 + 20;
    click(next, {buttonX, next.rowForTrack("g0").center().y()});
    // With g1 switched off first, the same kind of click has to produce the opposite command from
    // the one for g0.
    context("g1").setVisible(false);
    click(next, {buttonX, next.rowForTrack("g1").center().y()});
    click(next, {buttonX, next.rowForTrack("v0").center().y()}); // a video track has no button
    EXPECT_EQ(receivedSinceLastCall(), (std::vector<std::string>{"hideTracks g0", "visibleTracks g1"}));

    auto play = clip("first", 10);
    play->removeAttributeForKey(zuvNodeStartKey);
    folder->insertChildNode(play);
    // The schedule holds a node that references `play`, yet the handler is expected to receive
    // `play` itself. The final comparison is by pointer, so an equal copy would fail.
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));
    std::vector<ZUVProjectNode::Ptr> handed;
    view.titles()->setLiveNodeClick([&](const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers) {
        handed.push_back(node);
    });
    const double thumbnailX = 1 + 47 + 1 + 88 + 1 + 124 + 1 + 30;
    click(*view.titles(), {thumbnailX, view.titles()->rowForTrack("v0").center().y()});
    click(*view.titles(), {thumbnailX, view.titles()->rowForTrack("g0").center().y()}); // nothing queued there
    EXPECT_EQ(handed, (std::vector<ZUVProjectNode::Ptr>{play}));
}

TEST_F(ColumnsTest, TheScrollerKnobShowsTheScheduleTimeInTheDayAndMovesIt) {
    ProjectTimelineScroller &scroller = *view.scroller();
    const QRectF slot = scroller.knobSlotRect();
    // Keeps the quarter-width knob above 25 pixels, clear of the 15-pixel minimum that would upset
    // the formulas below.
    ASSERT_GT(slot.width(), 100);
    EXPECT_NEAR(scroller.knobRect().width(), slot.width() / 4, 1e-9);
    const double spp = scroller.secondsPerPixel();
    // The day's 86399 seconds are spread over the knob's free travel, not the whole slot. A slot
    // of 1200 leaves 900 to travel, about 96 seconds a pixel, and 10:00 then lies 375 pixels in.
    EXPECT_NEAR(spp, 86399 / (slot.width() - slot.width() / 4), 1e-9);
    EXPECT_NEAR(scroller.knobRect().x(), slot.x() + 36000 / spp, 1e-6); // 10:00

    // A knob narrower than 15 pixels is made 15.
    view.setZoom(10000);
    EXPECT_EQ(scroller.knobRect().width(), 15);
    // `spp` was measured at zoom 4 and is used again below, so the zoom has to return to 4 first.
    view.setZoom(4);

    // A click right of the knob pages forward by 2 % of the slot.
    const double before = project->scheduleTime()->secondsSinceMidnight();
    scroller.mouseDown({scroller.knobRect().right() + 5, 5});
    EXPECT_NEAR(project->scheduleTime()->secondsSinceMidnight() - before, spp * slot.width() * 0.02, 0.04);

    // A knob drag with as much vertical as horizontal motion scrolls.
    scroller.mouseDown(scroller.knobRect().center());
    // Read after the paging click, so the drag is measured from where the knob now stands.
    const double knobX = scroller.knobRect().x();
    scroller.mouseDragged(-20, 20);
    EXPECT_EQ(scroller.draggingMode(), ProjectTimelineScroller::DraggingScrolling);
    EXPECT_NEAR(scroller.knobRect().x(), knobX - 20, 0.05); // back from the schedule time, in whole frames
    EXPECT_NEAR(project->scheduleTime()->secondsSinceMidnight(), (knobX - 20 - slot.x()) * spp, 0.04);
}

TEST_F(ColumnsTest, AtZoomOneOrBelowTheKnobFillsTheSlotAndNothingMoves) {
    ProjectTimelineScroller &scroller = *view.scroller();
    for (double zoom : {1.0, 0.5}) {
        scroller.setZoom(zoom);
        // With the knob as wide as the slot there is no travel left, and seconds per pixel, a
        // division by that travel, has no finite value. Presses and drags must therefore leave the
        // time alone.
        EXPECT_EQ(scroller.knobRect(), scroller.knobSlotRect());
        // Ticks are compared exactly, so even a shift of less than a frame would fail.
        const uint64_t before = project->scheduleTime()->ticks();
        scroller.mouseDown({scroller.knobSlotRect().x() + 3, 5});
        scroller.mouseDragged(30, 0);
        scroller.mouseDown({scroller.knobSlotRect().right() - 3, 5});
        EXPECT_EQ(project->scheduleTime()->ticks(), before);
        EXPECT_EQ(scroller.knobRect(), scroller.knobSlotRect());
    }
}

} // namespace
