// Parsing speed of the log analyzer: a generated 64 MiB engine log in the
// suite's log format, cut into records and parsed on all cores with the
// shipped Cendro profile, beside a single-threaded memmem scan of the same
// bytes for the same search texts. Both report bytes per second; the parse
// also reports its speed as a share of the scan's ("ratio"). A log of
// 400,000 late-frame records whose times come in scattered order measures
// how fast out-of-order events go into the time-ordered list.
#include "platform/base/ZUVDispatchQueue.h"
#include "loganalyzer/ZUVLogProfile.h"
#include "platform/base/ZUVPropertyList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kLogSize = 64u << 20;
constexpr unsigned kScatteredEvents = 400000;

const zuv::Value &cendroProfile() {
    static const zuv::Value profile = [] {
        auto list = zuv::readPropertyListFile(ZUV_LOG_ANALYZER_RESOURCES "/ZUVLogProfiles.plist");
        if (list)
            if (const zuv::Value *profiles = list->find("profiles"))
                for (const auto &p : *profiles->array())
                    if (p.find("name")->toString() == "cendro 2.0.0 standard") return p;
        return zuv::Value();
    }();
    return profile;
}

// Lines as ZUVCSLog writes them, one in eight a line the profile looks for.
const std::string &generatedLog() {
    static const std::string log = [] {
        const char *texts[] = {
            "<Info>: Skipping frame due to resync",
            "<Info>: Started decoding task for /media/clip.mov with pid 4242",
            "<Error>: output card lost its reference",
            "<Info>: Finished decoding task for /media/clip.mov with pid 4242",
            "<Warning>: reference timecode drifts by 2 frames",
            "<Info>: Duplicating frame due to resync",
            "<Info>: Filling 3 audio frames due to resync duplicate frames",
        };
        std::string out;
        out.reserve(kLogSize + 256);
        out += "================\n= Log file created for cendro\n================\n\n";
        char line[256];
        for (unsigned i = 0; out.size() < kLogSize; ++i) {
            const unsigned second = i / 20;
            const char *text = i % 8 == 0 ? texts[(i / 8) % 7] : "<Info>: playing node 1234 of track 2 at 10:00:00:00";
            const int n = std::snprintf(line, sizeof line, "Dec %2u %02u:%02u:%02u playout-1 cendro[811] %s\n",
                                        1 + second / 86400 % 28, second / 3600 % 24, second / 60 % 60, second % 60,
                                        text);
            out.append(line, size_t(n));
        }
        return out;
    }();
    return log;
}

struct Block {
    ZUVLogProfile *profile;
    const std::string *bytes;
    const std::optional<std::string> *fileString;
    std::vector<ZUVLogRange> ranges;
};

void parseBlock(void *context) {
    auto *block = static_cast<Block *>(context);
    for (const ZUVLogRange &range : block->ranges)
        block->profile->parseLog(*block->fileString, "cendro - 2026-12-01-000000.log", nullptr, range,
                                 block->bytes->data());
}
void nothing(void *) {}

double g_scanBytesPerSecond = 0;

void BM_MemmemScan(benchmark::State &state) {
    const std::string &bytes = generatedLog();
    std::vector<std::string> texts;
    ZUVLogProfile profile(cendroProfile(), nullptr);
    for (ZUVLogProfileSearch *s = profile.searches(); s; s = s->next)
        if (s->searchData) texts.push_back(*s->searchData);
    const auto began = std::chrono::steady_clock::now();
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string &text : texts) {
            const char *at = bytes.data(), *end = bytes.data() + bytes.size();
            while (const void *hit = memmem(at, size_t(end - at), text.data(), text.size())) {
                ++found;
                at = static_cast<const char *>(hit) + text.size();
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    g_scanBytesPerSecond = double(bytes.size()) * double(state.iterations()) / seconds;
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_MemmemScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file's records parsed in blocks on all cores, as the document parses
// them, between its start and its finish.
void loadOnAllCores(ZUVLogProfile &profile, const std::string &bytes, const std::string &name,
                    ZUVDispatchQueueRef queue) {
    std::optional<std::string> fileString;
    std::optional<double> date;
    profile.fileRelevant(name, &fileString, &date);
    profile.addStartForPath(name, nullptr, date);
    std::vector<std::unique_ptr<Block>> blocks;
    blocks.push_back(std::make_unique<Block>(Block{&profile, &bytes, &fileString, {}}));
    ZUVLogForEachRecord(profile, bytes, [&](ZUVLogRange range) {
        if (blocks.back()->ranges.size() == 64) {
            ZUVDispatchAsync(queue, blocks.back().get(), parseBlock);
            blocks.push_back(std::make_unique<Block>(Block{&profile, &bytes, &fileString, {}}));
        }
        blocks.back()->ranges.push_back(range);
    });
    ZUVDispatchAsync(queue, blocks.back().get(), parseBlock);
    ZUVDispatchBarrierSync(queue, nullptr, nothing);
    profile.finishedFile();
}

void BM_ParseOnAllCores(benchmark::State &state) {
    const std::string &bytes = generatedLog();
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreateConcurrent("log parse bench");
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ZUVLogProfile profile(cendroProfile(), nullptr);
        loadOnAllCores(profile, bytes, "cendro - 2026-12-01-000000.log", queue);
        benchmark::DoNotOptimize(profile.logs());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double parseBytesPerSecond = double(bytes.size()) * double(state.iterations()) / seconds;
    if (g_scanBytesPerSecond > 0) state.counters["ratio"] = parseBytesPerSecond / g_scanBytesPerSecond;
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
    ZUVDispatchQueueRelease(queue);
}
BENCHMARK(BM_ParseOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records of late frames, one a record, their times scattered over one day.
const std::string &scatteredLog() {
    static const std::string log = [] {
        std::string out;
        char line[160];
        for (unsigned i = 0; i < kScatteredEvents; ++i) {
            const unsigned second = unsigned((uint64_t(i) * 7919u) % 86400u);
            const int n = std::snprintf(line, sizeof line,
                                        "Dec  1 %02u:%02u:%02u playout-1 cendro[811] <Info>: Skipping frame due to lateness\n",
                                        second / 3600, second / 60 % 60, second % 60);
            out.append(line, size_t(n));
        }
        return out;
    }();
    return log;
}

// The load alone is timed (the records parsed on all cores, the run put in
// order, the range selected); the check of the order and the profile's end
// are not.
void BM_OutOfOrderEvents(benchmark::State &state) {
    const std::string &bytes = scatteredLog();
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreateConcurrent("log order bench");
    uint64_t events = 0;
    for (auto _ : state) {
        ZUVLogProfile profile(cendroProfile(), nullptr);
        const auto began = std::chrono::steady_clock::now();
        loadOnAllCores(profile, bytes, "cendro - 2026-12-01-000000.log", queue);
        profile.finishedLoading();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (!profile.verifyLogTimes()) state.SkipWithError("the events are out of time order");
        events = 0;
        for (const ZUVLogEntry *e = profile.logs(); e; e = e->nextInProfile) ++events;
    }
    state.counters["events"] = double(events);
    ZUVDispatchQueueRelease(queue);
}
BENCHMARK(BM_OutOfOrderEvents)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
