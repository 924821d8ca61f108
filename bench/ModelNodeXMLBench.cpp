// Node XML of a day of 3,000 plays: writing it, reading it back, and reading a
// week of such days as the channel server does when it starts (a week should
// take well under a second).
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

#include <benchmark/benchmark.h>

namespace {

using A = ZUVProjectAttribute;

std::string dayText() {
    zuvCS_initXPL();
    // At 25 fps a play of 700 frames lasts 28 s, so 3,000 of them fill 23 h 20 min and the list
    // stays within one day.
    ZUVProjectTimecode::fps25();
    auto day = ZUVProjectDay::create();
    auto list = ZUVProjectContainer::create();
    day->insertChildNode(list);
    auto video = ZUVProjectVideoTrack::create("v0");
    list->insertChildNode(video);
    ZUVProjectTimecode start = ZUVProjectTimecode::withString("24.12.2023 00:00:00:00");
    for (int i = 0; i < 3000; ++i) {
        auto play = ZUVProjectPlay::create();
        // The play gets a copy because start itself is moved on by addFrames at the end of each
        // round.
        play->setStandardAttributesWithStart(start.copy(), ZUVProjectTimecode::timecodeWithFrames(700));
        play->setName("Clip " + std::to_string(i));
        play->setAttribute(A::timecodeAttribute(ZUVProjectTimecode::create(), 0), zuvNodeInPointKey);
        // The out point names the last frame played: with the in point at 0, frame 699 closes a
        // play of 700 frames.
        play->setAttribute(A::timecodeAttribute(ZUVProjectTimecode::timecodeWithFrames(699), 0), zuvNodeOutPointKey);
        play->setAttribute(A::indexAttribute(1, 8, std::nullopt, 0), zuvNodeNextActionKey);
        play->setAttribute(A::boolAttribute(false, 0), zuvNodePlayLoopKey);
        play->setResource("Media/Clip" + std::to_string(i) + ".mov", ZUVProjectResourceMovie);
        play->setFlags(ZUVProjectNodeFlagChained);
        video->insertChildNode(play);
        start.addFrames(700);
    }
    return zuv::XMLDocumentString(*day->encodeToXML());
}

// Built once, on the first call, so the benchmarks all work on identical text.
const std::string &sharedDayText() {
    static const std::string text = dayText();
    return text;
}

void BM_WriteDay(benchmark::State &state) {
    // Parsing stays outside the loop; only encoding the nodes and turning the XML into text are
    // timed.
    auto day = ZUVProjectNode::nodeFromXML(*zuv::parseXML(sharedDayText()));
    for (auto _ : state) benchmark::DoNotOptimize(zuv::XMLDocumentString(*day->encodeToXML()));
    state.counters["bytes"] = double(sharedDayText().size());
}

void BM_ReadDay(benchmark::State &state) {
    // Times both steps, text to XML tree and XML tree to nodes, along with dropping the results.
    for (auto _ : state) benchmark::DoNotOptimize(ZUVProjectNode::nodeFromXML(*zuv::parseXML(sharedDayText())));
}

void BM_ReadWeekAtStart(benchmark::State &state) {
    // The same day is read seven times, 21,000 plays in all, one after another on this thread.
    for (auto _ : state)
        for (int day = 0; day < 7; ++day) benchmark::DoNotOptimize(ZUVProjectNode::nodeFromXML(*zuv::parseXML(sharedDayText())));
}

} // namespace

BENCHMARK(BM_WriteDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWeekAtStart)->Unit(benchmark::kMillisecond);
