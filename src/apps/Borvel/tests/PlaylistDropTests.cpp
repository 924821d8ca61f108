// A saved playlist dropped on the calendar and on the player timeline,
// offscreen, on a project client joined to a recording channel on loopback:
// what the insert request carries, the playlist at the drop's time and each
// of its clips where it lay in the playlist.
#include "apps/Borvel/testsupport/BorvelScheduleTesting.h"
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/PlayerTimeline.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "apps/Borvel/SchedulingView.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using TC = ZUVProjectTimecode;
using borveltest::track;

// Tomorrow at the time of day.
TC::Ptr tomorrow(const char *time) {
    // Works on a copy of today's date, so month and year ends are left to addDays(); the parsed
    // text then supplies just the time of day.
    TC date = *TC::calendarDate();
    date.addDays(1);
    return TC::timecodeCombiningDate(date, *TC::timecodeWithString(time));
}

// Joins a client to a channel that records what it is sent, saves a playlist file with two clips
// and puts the file's path on a drag. A test sends that drag to a view with dropOn() and reads the
// outcome back with inserted(), so it judges the request itself and not the client's own nodes.
class PlaylistDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Sets the frame rate before the timecodes below are built.
        TC::fps25();
        ASSERT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        // Joined: the client's greeting has arrived (it moves the schedule time to the present).
        ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel.received.size() == 5; }));
        project->networkClientReceivedString(nullptr, "retRequestFormat SD PAL");
        project->networkClientReceivedString(nullptr, "<retRequestTracks>" + track("v0") + track("g0") +
                                                          "</retRequestTracks>");
        project->insertChildNode(ZUVProjectDay::dayForDate(*tomorrow("00:00:00:00")));
        // Clears this one flag and keeps the others, so that following the playout cannot move the
        // schedule time set next.
        project->setFlags(project->flags() & ~uint32_t(ZUVProjectClientFlagFollowPlayout));
        // Has to come after the join, which would overwrite it. 10:00:15 is close to the drop
        // times of 10:00:20 and 10:05.
        project->setScheduleTime(*tomorrow("10:00:15:00"), false);

        // A playlist saved three days ago at 06:30: two clips of two seconds, the second a second after the
        // first.
        zuv::media::test::MovieSpec spec;
        spec.frames = 50;
        std::string error;
        const std::string clip = folder.file("Clip.mov");
        ASSERT_TRUE(zuv::media::test::makeMovie(clip, spec, &error)) << error;
        TC start = *TC::calendarDate();
        start.subtractDays(3);
        start.setHours(6, 30, 0, 0);
        auto saved = ZUVProjectContainer::create();
        saved->setName("Saved");
        saved->startTime()->takeValues(start);
        // The track must exist before the loop looks it up to insert the clips.
        saved->addTracksWithIdentifiers({"v0"});
        // Both clips come from the same movie. With offsets 0 and 3 they cover seconds 0 to 2 and
        // 3 to 5, and the hole between them would vanish if a drop merely lined the clips up.
        for (const uint32_t offset : kClipOffsets) {
            auto play =
                ZUVProject::nodeWithReader(project->readerForFile(clip, nullptr).get(), std::string("v0"));
            ASSERT_TRUE(play);
            TC at = start;
            at.addSeconds(offset);
            play->startTime()->takeValues(at);
            saved->trackWithIdentifier("v0")->insertChildNode(play, nullptr, false);
        }
        // The last clip starts at 3 and lasts 2 seconds, so the playlist ends with it at 5.
        saved->duration()->takeValues(*TC::timecodeWithSeconds(5));
        ASSERT_TRUE(project->saveNode(*saved, file));
        // The drag carries a property list holding an array of one path, not the nodes, so the
        // drop has to read the saved file.
        data.setData(SchedulingView::LibraryContainerPasteboardType,
                     QByteArray::fromStdString(
                         *zuv::writeXMLPropertyList(zuv::Value(zuv::Value::Array{zuv::Value(file)}))));
    }
    void TearDown() override {
        // The delegate is removed before disconnecting so that the client is not told of it. The
        // short run of the main loop then lets pending events finish while the members still
        // exist.
        net->setClientDelegate(nullptr);
        net->disconnect();
        zuv::test::runMainFor(0.05);
    }

    // The drag over the view's point and the drop there, with the modifier keys held.
    void dropOn(QWidget &view, const QPointF &point, Qt::KeyboardModifiers modifiers) {
        // Sends enter, move and drop in the order of a real drag. Each must be accepted, because a
        // view that refuses the earlier events would not be offered the drop.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent over(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view, &over);
        ASSERT_TRUE(over.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view, &drop);
        ASSERT_TRUE(drop.isAccepted());
    }
    // The playlist of the insert request the channel received, or none.
    ZUVProjectNode::Ptr inserted() {
        // Runs the main loop and searches all received strings anew each time until a request
        // yields a node. Text that does not parse is passed over, the last match wins, and null
        // comes back if none arrives in time.
        ZUVProjectNode::Ptr playlist;
        zuv::test::runMainUntil([&] {
            for (const std::string &text : channel.received)
                if (text.find("<requestInsert") != std::string::npos)
                    if (const zuv::XMLNodePtr root = zuv::parseXML(text))
                        if (const zuv::XMLNodePtr node = root->firstElementForName("node"))
                            playlist = ZUVProjectNode::nodeFromXML(*node);
            return playlist != nullptr;
        });
        return playlist;
    }

    static constexpr uint32_t kClipOffsets[] = {0, 3};
    // Must stay ahead of the file path and the defaults, whose initialisers ask it for names.
    zuv::test::TempFolder folder;
    const std::string file = folder.file("Saved.xml");
    devicestest::RecordingChannel channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
    // Kept in the temporary folder, so the test neither reads nor changes the user's own settings.
    zuv::UserDefaults defaults{"Borvel", folder.file("Borvel.plist")};
    QMimeData data;
};

} // namespace

// Runs the same drag through both views. The expected start differs with view and modifier, while
// the clips must keep offsets 0 and 3 from whatever start results.
TEST_F(PlaylistDropTest, ADroppedPlaylistTakesTheDropTimeAndItsClipsKeepTheirPlaceInIt) {
    enum View { Calendar, Timeline };
    const struct {
        const char *what;
        View view;
        const char *pointer;
        Qt::KeyboardModifiers modifiers;
        bool refresh;
        const char *start;
    } cases[] = {
        // The calendar snaps the drop to the quarter hour; the timeline takes the pointer's time.
        {"on the calendar", Calendar, "10:05:00:00", Qt::NoModifier, false, "10:00:00:00"},
        {"on the player timeline", Timeline, "10:00:20:00", Qt::NoModifier, false, "10:00:20:00"},
        // The clips are read again (in place) before the playlist is placed.
        {"refreshed on its drop", Calendar, "10:05:00:00", Qt::NoModifier, true, "10:00:00:00"},
        // Alt: the playlist's own time of day on the drop's date, three days on.
        {"on the calendar with Alt", Calendar, "10:05:00:00", Qt::AltModifier, false, "06:30:00:00"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        // Without this, inserted() could find the request of the previous case.
        channel.received.clear();
        // Written in every case, false included, because the value true from the refresh case
        // would otherwise last into the next one.
        defaults.set(PlayerTimelineDrop::kAutoRefreshKey, zuv::Value(each.refresh));
        AlertAnswerer alerts; // the refresh's summary
        const TC::Ptr pointer = tomorrow(each.pointer);
        if (each.view == Calendar) {
            SchedulingView view;
            view.setProject(project);
            view.setUserDefaults(&defaults);
            view.resize(300, 600);
            view.awakeFromNib();
            // Half the width of 300 puts the pointer in the middle. The extra point keeps rounding
            // from placing it above the wanted time.
            dropOn(view, QPointF(150, std::lround(view.timecodeToScreenPosition(*pointer, true, true)) + 1),
                   each.modifiers);
        } else {
            PlayerTimeline view;
            view.setProject(project);
            view.setUserDefaults(&defaults);
            view.resize(1510, 200);
            view.awakeFromNib();
            view.recalculateHeight();
            view.setZoom(2160);
            // rectForTrack() takes the identifier by pointer, so it needs a named string.
            const std::string v0 = "v0";
            const ProjectTimelineRect row = view.rectForTrack(&v0, 0, 10, view.timelineTracksBounds());
            // The time gives the horizontal place and the middle of the v0 row the vertical one,
            // read after height and zoom are set.
            dropOn(view,
                   view.toQt(ProjectTimelinePoint{view.timecodeToScreenPosition(*pointer, true, true),
                                                  row.y + row.height / 2}),
                   each.modifiers);
        }
        // A failed assertion inside dropOn() only leaves that function, so the test has to stop
        // itself here.
        if (HasFatalFailure()) return;
        const ZUVProjectNode::Ptr playlist = inserted();
        ASSERT_TRUE(playlist) << "no insert request";
        const TC::Ptr start = tomorrow(each.start);
        EXPECT_TRUE(playlist->startTime()->isSameTimecode(*start)) << playlist->startTime()->description();
        auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist);
        ASSERT_TRUE(container && container->trackWithIdentifier("v0"));
        const std::vector<ZUVProjectNode::Ptr> clips = container->trackWithIdentifier("v0")->childNodes();
        // Guards the indexing of the offsets below.
        ASSERT_EQ(clips.size(), std::size(kClipOffsets));
        for (size_t i = 0; i < clips.size(); ++i) {
            // Both clips move by the same amount as the playlist: they are expected at 10:00:20
            // and 10:00:23 on the timeline, and at 06:30:00 and 06:30:03 with Alt.
            TC expected = *start;
            expected.addSeconds(kClipOffsets[i]);
            EXPECT_TRUE(clips[i]->startTime()->isSameTimecode(expected))
                << "clip " << i << " at " << clips[i]->startTime()->description() << " on day "
                << clips[i]->startTime()->day() << ", not " << expected.description() << " on day "
                << expected.day();
        }
        // Checks both directions: the refresh must report something, and a plain drop must raise
        // no alert.
        EXPECT_EQ(!alerts.alerts.empty(), each.refresh) << ::testing::PrintToString(alerts.alerts);
    }
}
