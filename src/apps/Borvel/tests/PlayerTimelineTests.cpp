// The player timeline painted offscreen into an image, on a project client
// that was told the channel's format and tracks and holds today's playlist
// locally: repetitions of looping playlists, the unfilled tail of "v0" and the
// band over hidden tracks.
#include "apps/Borvel/testsupport/BorvelScheduleTesting.h"
#include "apps/Borvel/PlayerTimeline.h"
#include "views/ProjectTimelineTracks.h"
#include "model/ZUVProjectAttributeReader.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "model/ZUVProjectDay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <filesystem>

using namespace modeltest;
using borveltest::today;
using borveltest::track;

namespace {

// A timeline 1510 wide (800 between the insets of 355) at 10 pixels a second
// over the tracks v0 and g0; the schedule time 10:00:15 lies at x 630, so
// today's playlist at 10:00:00 starts at x 480 and each second is 10 points.
class PlayerTimelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        project = ZUVProjectClient::create();
        // The format and track replies are handed in as strings with a null client, so no server
        // or connection takes part.
        project->networkClientReceivedString(nullptr, "retRequestFormat SD PAL");
        ASSERT_FALSE(project->format().empty());
        project->networkClientReceivedString(nullptr, "<retRequestTracks>" + track("g0") + track("v0") + "</retRequestTracks>");
        // Two tracks were announced, yet three entries are expected. The message does not mention
        // the row "c", which the loop test reads as the playlist's own.
        ASSERT_EQ(project->playingContext().size(), 3u);
        day = ZUVProjectDay::dayForDate(*today("00:00:00:00"));
        project->insertChildNode(day);
        project->setScheduleTime(*today("10:00:15:00"), false);
        view.setProject(project);
        view.resize(1510, 200);
        view.awakeFromNib();
        view.recalculateHeight();
        view.setZoom(2160);
        // Each x position in these tests rests on this scale: 800 points show 80 seconds, and
        // 10:00:15 at x 630 puts 10:00:00 at 630 - 150 = 480. A fatal failure here keeps the test
        // body from running, so a changed zoom shows up as this one line and not as many wrong
        // pixels.
        ASSERT_DOUBLE_EQ(view.pixelsPerSecond(), 10);
    }

    // Today's playlist of the seconds at 10:00:00 with clips of the lengths one after the other on v0.
    Playlist schedule(uint32_t seconds, std::initializer_list<uint32_t> clips) {
        Playlist list = playlist("10:00:00:00", seconds, false);
        // The start is set again from today(), the source that the day node and the schedule time
        // also use, so that all of them lie on one date.
        list.list->startTime()->takeValues(*today("10:00:00:00"));
        TC start = *today("10:00:00:00");
        int i = 0;
        // Clips lie end to end: lengths of 10 and 20 start at 10:00:00 and 10:00:10 and leave the
        // running start at 10:00:30. Nothing checks the sum against the playlist's length, so a
        // case may fill it exactly or overrun it.
        for (uint32_t length : clips) {
            auto play = clip("clip" + std::to_string(i++), length);
            list.video->insertChildNode(play);
            play->startTime()->takeValues(start);
            start.addSeconds(length);
        }
        // The playlist joins the day only once its clips are in place with their times.
        day->insertChildNode(list.list);
        return list;
    }
    // Sets the number of passes. A playlist that never gets this call is drawn once, which the
    // loop test takes as its starting point.
    void setLoops(const Playlist &list, int32_t loops) {
        list.list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(loops);
    }
    // Paints the view as it now stands. Tests call this before they read nodeAreas() or gapRect(),
    // even where they drop the image, so that those answers belong to the current nodes and focus.
    QImage picture() {
        QImage image(view.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels. The fill gives parts that the view leaves unpainted
        // the same value in each picture, which the pixel comparisons need.
        image.fill(Qt::black);
        view.render(&image);
        return image;
    }
    // The Qt row in the middle of the track's row.
    int rowOf(const std::string &id) {
        // Only the row's y and height are used, so the x range of 0 to 10 is arbitrary. The
        // timeline counts y upwards from the bottom and Qt downwards from the top, hence the
        // subtraction: in a view 200 high, a row at y 40 with height 20 has its middle at Qt row
        // 150.
        const ProjectTimelineRect row = view.rectForTrack(&id, 0, 10, view.timelineTracksBounds());
        return int(view.height() - (row.y + row.height / 2));
    }
    // Keeps the order of mouseAreas(); the loop test expects the passes from left to right by
    // index.
    std::vector<ProjectTimelineRect> nodeAreas() {
        std::vector<ProjectTimelineRect> rects;
        for (const auto &area : view.mouseAreas())
            if (area->type() == ProjectTimelineArea::Node) rects.push_back(area->rect());
        return rects;
    }

    ZUVProjectClient::Ptr project;
    ZUVProjectNode::Ptr day;
    // Members are destroyed in reverse order, so the view goes before the fixture's references to
    // the day and the project.
    PlayerTimeline view;
};

} // namespace

// With 30 seconds a pass, the clips start at x 480, 780 and 1080, each 100 points wide. The pixels
// read at 530, 830 and 1130 are the middles of the three.
TEST_F(PlayerTimelineTest, ALoopingPlaylistDrawsItsClipsOncePerPassOnePlaylistLengthApart) {
    const Playlist list = schedule(30, {10});
    const int v0 = rowOf("v0");
    const QImage once = picture();
    ASSERT_EQ(nodeAreas().size(), 1u);
    EXPECT_NEAR(nodeAreas()[0].x, 480, 1);

    setLoops(list, 3);
    const QImage thrice = picture();
    // With the variable unset nothing is saved; the picture is only for looking at and no check
    // depends on it.
    if (const char *save = getenv("ZUV_SAVE_PICTURES")) thrice.save(QString(save) + "/playertimeline.png");
    const std::vector<ProjectTimelineRect> areas = nodeAreas();
    ASSERT_EQ(areas.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(areas[i].x, 480 + 300.0 * double(i), 1) << i;
    // The first pass is drawn as before; the later ones' clips stand where the single pass had none
    // (the first clip lies in the shaded past, the others after the playout time).
    EXPECT_EQ(thrice.pixel(530, v0), once.pixel(530, v0));
    EXPECT_NE(thrice.pixel(830, v0), once.pixel(830, v0));
    EXPECT_NE(thrice.pixel(1130, v0), once.pixel(1130, v0));
    EXPECT_EQ(thrice.pixel(830, v0), thrice.pixel(1130, v0));

    // Zero passes means no clips at all, not a fallback to one.
    setLoops(list, 0);
    const QImage none = picture();
    EXPECT_TRUE(nodeAreas().empty());
    EXPECT_NE(none.pixel(530, v0), once.pixel(530, v0));
    // The playlist's own row is still drawn.
    const int c = rowOf("c");
    EXPECT_EQ(none.pixel(600, c), once.pixel(600, c));
    // x 400 lies before the playlist's start at 480 and x 600 inside it, so the difference proves
    // that the row is painted there and not merely empty in both pictures.
    EXPECT_NE(none.pixel(600, c), none.pixel(400, c));
    // And so is its tail after the clip.
    project->setFocusNode(list.list);
    picture();
    // The tail starts one point after the clip's end: 480 + 100 + 1. It is measured from the clip
    // even though no pass draws that clip.
    EXPECT_NEAR(view.gapRect().x, 581, 1.01);
}

// The playlist spans x 480 to 780. Without clips the tail starts at 481, after one clip of 10
// seconds at 581. Clips of 10 and 20 seconds fill the 30 exactly, and 10 and 25 overrun them by 5;
// both must give a zero rectangle, not one of negative width.
TEST_F(PlayerTimelineTest, TheUnfilledTailOfV0IsTheRestOfThePlaylistAfterItsLastClip) {
    const struct {
        std::initializer_list<uint32_t> clips;
        double tailFrom; // seconds into the playlist; negative: no tail
    } cases[] = {{{}, 0}, {{10}, 10}, {{10, 20}, -1}, {{10, 25}, -1}};
    for (const auto &each : cases) {
        for (const auto &old : day->childNodes()) day->removeChild(old);
        const Playlist list = schedule(30, each.clips);
        // The tail is read for the focused playlist, so the focus has to move to each case's new
        // one before painting.
        project->setFocusNode(list.list);
        picture();
        const ProjectTimelineRect gap = view.gapRect();
        if (each.tailFrom < 0) {
            EXPECT_TRUE(gap.isZero()) << each.clips.size() << " clips: " << gap.x << " " << gap.width;
        } else {
            EXPECT_NEAR(gap.x, 480 + 10 * each.tailFrom + 1, 1.01) << each.clips.size();
            EXPECT_NEAR(gap.right(), 780, 1.01) << each.clips.size();
        }
    }
}

TEST_F(PlayerTimelineTest, AHiddenTrackIsAnOverlayBandOverTheWholeVisibleWidth) {
    schedule(30, {10});
    const QImage shown = picture();
    project->setTracksVisible("g0", false);
    const QImage hidden = picture();
    const int g0 = rowOf("g0"), v0 = rowOf("v0");
    const ProjectTimelineRect area = view.timelineTracksBounds();
    // The samples are the two ends of the track area, a point on the clip (530) and one past the
    // playlist's end at 780 (900), so the band must cover empty track as well.
    for (int x : {int(area.left()) + 1, 530, 900, int(area.right()) - 2}) {
        // The overlay, a grey of 0.157 at 0.65 opacity, over what was there.
        const QColor before = shown.pixelColor(x, g0), after = hidden.pixelColor(x, g0);
        // 0.157 of 255 is 40. A channel of 100 becomes 26 + 35 = 61, and black becomes 26; the
        // tolerance of 2 absorbs rounding.
        EXPECT_NEAR(after.red(), 0.65 * 40 + 0.35 * before.red(), 2) << x;
        EXPECT_NEAR(after.green(), 0.65 * 40 + 0.35 * before.green(), 2) << x;
        EXPECT_NEAR(after.blue(), 0.65 * 40 + 0.35 * before.blue(), 2) << x;
        EXPECT_EQ(hidden.pixel(x, v0), shown.pixel(x, v0)) << x;
    }
    // Outside the track area nothing changes.
    EXPECT_EQ(hidden.pixel(100, g0), shown.pixel(100, g0));
}

TEST_F(PlayerTimelineTest, AGraphicDraggedInsideItsTrackSnapsItsStartOrEndToTheEdgesOfPlaysNearby) {
    // 10:00:00 to 10:01:00 with one clip over the whole of v0: its edges lie at x 480 and 1081.
    const Playlist list = schedule(60, {60});
    auto dragged = graphicAt(list.graphic, "card", "10:00:20:00", 5);
    dragged->startTime()->takeValues(*today("10:00:20:00"));
    picture();
    // The drag takes up the inspected nodes, so they are set before it is prepared. Preparing
    // removes the graphic from its parent, and the first update puts it back.
    project->setInspectedNodes({dragged});
    view.prepareForInternalDraggingOfType(PlayerTimeline::DragGraphicPlays, true);
    ASSERT_EQ(dragged->parent(), nullptr);
    view.setDraggingTracksAllowed({"g0"});
    const std::string g0 = "g0";
    const ProjectTimelineRect row = view.rectForTrack(&g0, 0, 10, view.timelineTracksBounds());
    // The point goes in as timeline coordinates, with y counted from the bottom, so it is not
    // passed through toQt() as the points of Qt events are.
    const auto dragTo = [&](const char *time) {
        const double x = view.timecodeToScreenPosition(*today(time), false, false);
        return view.updateDraggingNodeFromPosition({x, row.y + row.height / 2});
    };
    // At 25 frames a second, frame 13 is 0.52 seconds or 5.2 points, so the second case is near
    // enough to the clip's start. In the third the graphic would end at 10:00:59:13, about 5
    // points short of the clip's end, and its start moves to 10:00:55:00 to close that gap.
    const struct {
        const char *pointer, *start;
    } cases[] = {
        {"10:00:30:00", "10:00:30:00"}, // nothing near: where the pointer is
        {"10:00:00:13", "10:00:00:00"}, // the start within 10 points of the clip's start
        {"10:00:54:13", "10:00:55:00"}, // the end within 10 points of the clip's end
    };
    for (const auto &each : cases) {
        EXPECT_EQ(dragTo(each.pointer), Qt::CopyAction) << each.pointer;
        EXPECT_EQ(view.draggingTrack(), "g0");
        ASSERT_EQ(dragged->parent(), list.graphic.get()) << each.pointer;
        // All cases belong to one drag without a doneDragging() between them. A count of one shows
        // that each update moves the same graphic and adds no second.
        EXPECT_EQ(list.graphic->childNodeCount(), 1u);
        EXPECT_TRUE(dragged->startTime()->isSameTimecode(*today(each.start)))
            << each.pointer << ": " << dragged->startTime()->description();
    }
    view.doneDragging();
}

TEST_F(PlayerTimelineTest, DroppedFilesAreReadThroughFoldersAndAddUpTheirDurations) {
    zuv::test::TempFolder folder;
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    std::filesystem::create_directories(folder.file("stills"));
    for (const char *name : {"stills/a.png", "stills/b.png", "stills/.hidden.png", "c.png"})
        ASSERT_TRUE(image.save(QString::fromStdString(folder.file(name))));
    // Nothing readable at all answers false; below, the same missing file among good ones is
    // merely passed over.
    EXPECT_FALSE(view.loadReadersForFiles({folder.file("missing.png")}));
    ASSERT_TRUE(view.loadReadersForFiles({folder.file("stills"), folder.file("c.png"), folder.file("missing.png")}));
    // The three are a.png and b.png, found through the folder, and c.png. The dot file and the
    // missing one do not count.
    ASSERT_EQ(view.draggingReaders().size(), 3u);
    EXPECT_EQ(view.draggingTracksAllowed(), std::vector<std::string>{"g"});
    TC total = *TC::create();
    for (const auto &reader : view.draggingReaders()) total.addTimecode(*reader->duration());
    // Without this, durations that were all zero would pass the comparison below.
    ASSERT_GT(total.framesSinceMidnight(), 0u);
    EXPECT_TRUE(view.draggingDuration()->isSameTimecode(total));
    // The view outlives this test's folder, so its readers are dropped while the files are still
    // there.
    view.doneDragging();
    EXPECT_TRUE(view.draggingReaders().empty());
}

TEST_F(PlayerTimelineTest, TheSideColumnsStandBesideTheTrackRowsAndFollowTheTrackSelection) {
    ASSERT_TRUE(view.titlesView() && view.nextView());
    const int strip = int(std::lround(view.timelineTotalHeight()));
    ASSERT_GT(strip, 0);
    EXPECT_EQ(view.titlesView()->geometry(), QRect(0, 0, 355, strip));
    EXPECT_EQ(view.nextView()->geometry(), QRect(1510 - 355, 0, 355, strip));
    // Each column's row of a track lies level with the track's row in the timeline.
    const std::string v0 = "v0";
    // The columns start at y 0 of the view, so a row inside a column can be compared directly with
    // the timeline's row once toQt() has turned it over.
    const QRectF row = view.toQt(view.rectForTrack(&v0, 400, 410, view.timelineTracksBounds()));
    EXPECT_NEAR(view.titlesView()->rowForTrack("v0").center().y(), row.center().y(), 1);
    // Qt holds back the resize event of a hidden widget until it is shown. The view must be
    // visible for the next column to move at once, from x 1155 to 845.
    view.show();
    view.resize(1200, 200);
    EXPECT_EQ(view.nextView()->geometry(), QRect(1200 - 355, 0, 355, strip));

    // True marks the track as being selected and false ends that. Afterwards the timeline's
    // selectedTrack() is empty, like the columns' selectingTrack(), while the columns keep "g0" as
    // their selectedTrack().
    ZUVProjectEvent::sendTrackSelectedEvent("g0", true);
    EXPECT_EQ(view.selectedTrack(), "g0");
    EXPECT_EQ(view.titlesView()->selectingTrack(), "g0");
    EXPECT_EQ(view.nextView()->selectingTrack(), "g0");
    ZUVProjectEvent::sendTrackSelectedEvent("g0", false);
    EXPECT_EQ(view.selectedTrack(), "");
    for (ProjectTimelineTracks *column : {static_cast<ProjectTimelineTracks *>(view.titlesView()),
                                          static_cast<ProjectTimelineTracks *>(view.nextView())}) {
        EXPECT_EQ(column->selectingTrack(), "");
        EXPECT_EQ(column->selectedTrack(), "g0");
    }
}

TEST_F(PlayerTimelineTest, AStillDraggedOverTheGraphicsRowShowsWhereItWillLieAndNothingOverTheVideoRow) {
    schedule(60, {60});
    zuv::test::TempFolder folder;
    QImage still(32, 24, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    ASSERT_TRUE(still.save(QString::fromStdString(folder.file("still.png"))));
    QMimeData data;
    // Qt's drag events hold only a pointer to this data, so it has to live as long as the events
    // that use it.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.file("still.png")))});
    const QImage plain = picture();
    const TC::Ptr at = today("10:00:20:00");
    const double x = view.timecodeToScreenPosition(*at, true, true);
    const auto dragOver = [&](const char *track) {
        const std::string id = track;
        const ProjectTimelineRect row = view.rectForTrack(&id, 0, 10, view.timelineTracksBounds());
        const QPointF point = view.toQt(ProjectTimelinePoint{x, row.y + row.height / 2});
        // Enter comes before move, as in a real drag. sendEvent() delivers both before it returns,
        // so the picture taken afterwards already shows their effect.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent over(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &over);
        EXPECT_TRUE(over.isAccepted());
        EXPECT_EQ(view.draggingTrack(), id);
        return picture();
    };
    const QImage overGraphics = dragOver("g0");
    ASSERT_TRUE(view.draggingTimecode() && view.draggingDuration());
    EXPECT_TRUE(view.draggingTimecode()->isSameTimecode(*at)) << view.draggingTimecode()->description();
    TC end = *at;
    end.addTimecode(*view.draggingDuration());
    const double x1 = view.timecodeToScreenPosition(end, true, true);
    // A block of more than 20 points keeps the sampled middle well away from both of its edges.
    ASSERT_GT(x1 - x, 20);
    const int g0 = rowOf("g0"), v0 = rowOf("v0"), middle = int((x + x1) / 2);
    EXPECT_NE(overGraphics.pixel(middle, g0), plain.pixel(middle, g0));
    EXPECT_EQ(overGraphics.pixel(int(x1) + 10, g0), plain.pixel(int(x1) + 10, g0));
    // The first drag is ended completely, so that a block found below could come only from the
    // second.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    view.doneDragging();

    // A still may not go onto the video row: no track, no block.
    const std::string videoTrack = "v0";
    const ProjectTimelineRect row = view.rectForTrack(&videoTrack, 0, 10, view.timelineTracksBounds());
    const QPointF point = view.toQt(ProjectTimelinePoint{x, row.y + row.height / 2});
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDragMoveEvent over(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &over);
    EXPECT_EQ(view.draggingTrack(), "");
    const QImage overVideo = picture();
    // Both rows must match the picture taken before any drag: no block on the video row, and none
    // left or redirected to the graphics row.
    EXPECT_EQ(overVideo.pixel(middle, g0), plain.pixel(middle, g0));
    EXPECT_EQ(overVideo.pixel(middle, v0), plain.pixel(middle, v0));
    view.doneDragging();
}
