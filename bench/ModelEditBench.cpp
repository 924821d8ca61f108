// One edit on a full playlist: a clip inserted at the head of a 2,000-clip video
// track with a graphic behind every clip. Chain repair re-times every clip and
// the graphics move with them. The channel server applies edits on the thread
// that runs the schedule, so compare the time per edit with a 20 ms frame at 50 fps.
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

#include <benchmark/benchmark.h>

namespace {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

ZUVProjectPlay::Ptr clip(uint32_t frames, ZUVProjectResourceType type) {
    auto play = ZUVProjectPlay::create();
    play->setResource("clip.mov", type);
    play->duration()->takeValues(TC::withFrames(frames));
    play->setAttribute(A::timecodeAttribute(TC::create(), 0), zuvNodeInPointKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames - 1), 0), zuvNodeOutPointKey);
    play->setFlags(ZUVProjectNodeFlagChained);
    return play;
}

void BM_InsertAtHeadOf2000Clips(benchmark::State &state) {
    zuvCS_initXPL();
    TC::fps50();
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(TC::withString("1.1.2024 00:00:00:00"));
    list->duration()->takeValues(TC::withHours(23));
    auto video = ZUVProjectVideoTrack::create("v0");
    auto graphic = ZUVProjectGraphicTrack::create("g0");
    list->insertChildNode(video);
    list->insertChildNode(graphic);
    for (int i = 0; i < 2000; ++i) {
        video->insertChildNode(clip(1000, ZUVProjectResourceMovie), nullptr, true);
        auto g = clip(100, ZUVProjectResourceComposition);
        g->setFlags(0);
        g->startTime()->takeValues(*video->lastChildNode()->startTime());
        graphic->insertChildNode(g);
    }
    for (auto _ : state) {
        auto head = clip(50, ZUVProjectResourceMovie);
        video->insertChildNode(head, video->firstChildNode(), true);
        state.PauseTiming();
        video->removeChild(head); // back to the same playlist for the next round
        state.ResumeTiming();
    }
    state.counters["frame_budget_us"] = 20000;
}

} // namespace

BENCHMARK(BM_InsertAtHeadOf2000Clips)->Unit(benchmark::kMicrosecond);
