// One drawing pass of the operator's timeline: 2,000 live entries queued on
// six lanes, with stop frames, start and end events and tool tips for all,
// painted into a 1920-wide image. The timeline redraws on every 40 ms frame
// tick, so a pass has to fit well within one; the counter "ms_per_pass"
// reports it.
#include "apps/Astrel/ManagerTimeline.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>

namespace {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

// QApplication keeps references to argc and argv, so they are static. The platform has to be in
// the environment before the constructor reads it. The object is not deleted, so it still exists
// when the static Show is destroyed at exit.
QApplication &application() {
    static int argc = 1;
    static char name[] = "TimelineDrawBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Builds the project and the timeline once. The view is declared after the project and so is
// destroyed before it.
struct Show {
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    std::unique_ptr<ManagerTimeline> view;

    Show() {
        application();
        // The frame counts below take 25 frames for a second and rely on this rate.
        TC::fps25();
        zuv::UserDefaults::standard().setArguments({"-timelineTooltipsForAll", "YES"});
        // The position in this list is what i % 6 selects below: 0 and 1 are v0 and v1, whose
        // entries become movies, and the other four lanes get compositions.
        const char *tracks[] = {"v0", "v1", "g0", "g1", "g2", "a0"};
        // Format and tracks are handed in as the strings a network client would receive, with no
        // client behind them.
        project->networkClientReceivedString(nullptr, "retRequestFormat HD 1080i25");
        std::string list = "<retRequestTracks>";
        for (const char *id : tracks)
            list += std::string("<track><identifier>") + id + "</identifier><name>" + id +
                    "</name><visible>1</visible></track>";
        project->networkClientReceivedString(nullptr, list + "</retRequestTracks>");
        TC now = TC::withString("10:00:00:00");
        TC date;
        date.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
        now.takeDateValues(date);
        // Schedule and playout start from the same fixed time, not from the computer's clock.
        project->scheduleTime()->takeValues(now);
        project->playoutTime()->takeValues(now);

        auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
        project->setRealTimeContainer(live);
        const auto folder = live->contentsContainer()->firstChildNode();
        for (int i = 0; i < 2000; ++i) {
            auto play = ZUVProjectPlay::create();
            play->setName("Entry " + std::to_string(i));
            play->removeAttributeForKey(zuvNodeStartKey); // queued: no start time
            play->setResource("entry.mov", i % 6 < 2 ? ZUVProjectResourceMovie : ZUVProjectResourceComposition);
            // Lengths run from 5 to 24 seconds and repeat every 20 entries: i = 0 gives 125
            // frames, i = 19 gives 600.
            const uint32_t frames = uint32_t(25 * (5 + i % 20));
            play->duration()->takeValues(TC::withFrames(frames));
            play->setAttribute(A::timecodeAttribute(TC::create(), 0), zuvNodeInPointKey);
            // The out point is the last frame itself, counted from 0: an entry of 125 frames ends
            // at frame 124.
            play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames - 1), 0), zuvNodeOutPointKey);
            play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames), 0), zuvNodeNaturalDurationKey);
            play->setAttribute(A::arrayAttribute(ZUVProjectArray{1.0, 3.0}, 0), zuvNodeStopFramesKey);
            play->setAttribute(A::stringAttribute("cue", 0), zuvNodeStartEventKey);
            play->setAttribute(A::stringAttribute("out", 0), zuvNodeEndEventKey);
            play->setAttribute(A::indexAttribute(uint32_t(i % 9), 8, std::nullopt, 0), zuvNodeNextActionKey);
            folder->insertChildNode(play);
            // The entry itself lives in the folder; the schedule gets a node that refers to it and
            // carries the lane. Neighbouring entries land on different lanes, 333 or 334 on each.
            live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, tracks[i % 6]));
        }
        view = std::make_unique<ManagerTimeline>();
        view->setProject(project);
        view->resize(1920, 300);
        view->awakeFromNib();
        view->recalculateHeight();
        view->setZoom(600); // about 6.6 pixels per second: a few minutes in view
    }
};

void BM_TimelineDrawingPass(benchmark::State &state) {
    // The library may call this function several times while it settles on an iteration count. The
    // static object is built on the first call and reused, outside the timed loop.
    static Show show;
    QImage image(1920, 300, QImage::Format_ARGB32_Premultiplied);
    const ProjectTimelineRect tracks = show.view->timelineTracksBounds();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        show.view->drawTimelineInRect(painter, tracks);
        // Ends painting inside the measured time and before the image's bits are read below.
        painter.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ms_per_pass"] = total / double(state.iterations());
    // Counts the mouse areas the view holds after the last pass.
    state.counters["entries_drawn"] = double(show.view->mouseAreas().size());
}
BENCHMARK(BM_TimelineDrawingPass)->Unit(benchmark::kMillisecond);

} // namespace
