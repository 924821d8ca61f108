// Dravik's memory over a long run: a real Dravik and Cendro on loopback (as the
// road tests start them), a playout client inserting a playlist of three clips
// every ten seconds, one after the other on today's day, for twenty minutes
// (ZUV_BENCH_MINUTES sets another length, ZUV_BENCH_DRAVIK another Dravik).
// Every minute it prints Dravik's resident size (VmRSS), the nodes of today's
// day as Dravik stored it last and the playlists inserted so far; the counters
// give the growth per inserted playlist and per stored node from the first
// sample to the last, and the heap the schedule model takes per node of that day.
#include "bench/ChannelBench.h"

#include "apps/ZUVDemoChannel/AirRecorder.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"

#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVXMLDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using namespace zuv::demo;
using namespace zuv::bench;
using TC = ZUVProjectTimecode;

constexpr double kStartupSeconds = 120;
constexpr double kInsertEverySeconds = 10;
constexpr int kClipSeconds = 3; // three clips: a playlist of nine seconds, so one follows the other

// The heap the schedule model takes for the day stored in the channel (read
// in this process, as Dravik reads a stored day), per node; 0 without the day.
double modelHeapBytesPerNode(const std::string &bundle, const TC &day, size_t nodes) {
    const ZUVProjectServer::Ptr store = ZUVProjectServer::initWithPath(bundle + "/Schedule");
    const std::optional<std::string> path = store->schedulePathForDate(day);
    if (!path || nodes == 0) return 0;
    const size_t before = mallinfo2().uordblks;
    ZUVProjectNode::Ptr read = store->loadNodeAtPath(*path);
    const size_t after = mallinfo2().uordblks;
    return read ? double(after - before) / double(nodes) : 0;
}

// The Dravik to measure: ZUV_BENCH_DRAVIK names another build's (a sanitizer's, say), else this build's.
std::string dravikProgram() {
    const char *other = std::getenv("ZUV_BENCH_DRAVIK");
    return other && *other ? std::string(other) : binary("Dravik");
}

void BM_DravikMemoryWhileInserting(benchmark::State &state) {
    TC::fps25();
    const char *minutesText = std::getenv("ZUV_BENCH_MINUTES");
    const int minutes = std::max(1, minutesText ? std::atoi(minutesText) : 20);
    if (TC::now()->framesSinceMidnight() + TC::framesPerSecond() * (minutes * 60 + 300) > TC::framesPerDay()) {
        state.SkipWithError("too close to midnight for a run of today");
        return;
    }
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    zuvCS_initHost("dravik memory bench", "", kZUVLogInfo, kZUVLogError, 0);
    sendMediaLibraryMessagesToLog();
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string error;

    const std::optional<std::vector<std::string>> clips = makeClips(
        folder.file("Media"),
        {{"Bars", "smptebars", kClipSeconds}, {"Pattern", "testsrc2", kClipSeconds}, {"Colours", "rgbtestsrc", kClipSeconds}},
        320, 240, &error);
    if (!clips) return state.SkipWithError(("clips: " + error).c_str());
    const std::string pipe = roots.userRoot() + "/card-frames";
    if (!declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error))
        return state.SkipWithError(("card: " + error).c_str());
    FrameCounter frames(pipe);

    ChannelSetup setup;
    setup.port = freeLoopbackPort();
    setup.masterPort = freeLoopbackPort();
    setup.videoRepository = folder.file("Media");
    setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
    const std::optional<std::string> bundle = createChannel(setup, &error);
    if (!bundle) return state.SkipWithError(("channel: " + error).c_str());

    ChildProcess cendro, dravik;
    if (!cendro.start(binary("Cendro"),
                      {"-tcpPort", std::to_string(setup.masterPort), "-tcpBindAddress", "127.0.0.1", "-startupDelay", "0",
                       "-preRollSeconds", "1", "-arlFolderPath", folder.file("AsRun")},
                      folder.file("cendro.out"), &error) ||
        !dravik.start(dravikProgram(), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
        return state.SkipWithError(("programs: " + error).c_str());
    if (!runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds))
        return state.SkipWithError("Dravik did not listen");
    ChannelClient client(setup.port, setup.userName);
    client.connect();
    if (!runMainUntil([&] { return client.ready() && client.live() && frames.frames() > 0; }, kStartupSeconds))
        return state.SkipWithError("the channel did not come on air");

    struct Sample {
        int minute;
        long dravikKB, cendroKB;
        size_t nodes;
        int playlists;
    };
    std::vector<Sample> samples;
    int playlists = 0;
    TC::Ptr scheduledUntil;
    auto sample = [&](int minute) {
        samples.push_back({minute, residentKilobytes(dravik.pid()), residentKilobytes(cendro.pid()),
                           storedNodes(*bundle, *TC::now()), playlists});
        const Sample &s = samples.back();
        std::printf("minute %2d: Dravik %6ld kB, Cendro %7ld kB, %5zu nodes stored for today, %4d playlists inserted\n",
                    s.minute, s.dravikKB, s.cendroKB, s.nodes, s.playlists);
        std::fflush(stdout);
    };

    for (auto _ : state) {
        sample(0);
        const int inserts = int(minutes * 60 / kInsertEverySeconds);
        const int perMinute = int(60 / kInsertEverySeconds);
        for (int insert = 1; insert <= inserts; ++insert) {
            TC start = *TC::now();
            start.addSeconds(4);
            if (scheduledUntil && scheduledUntil->ticks() > start.ticks()) start = *scheduledUntil;
            const ZUVProjectContainer::Ptr playlist = client.insertPlaylist(*clips, start, &error);
            if (!playlist) return state.SkipWithError(("insert: " + error).c_str());
            scheduledUntil = playlist->endTime();
            ++playlists;
            runMainUntil([] { return false; }, kInsertEverySeconds);
            if (!dravik.running()) return state.SkipWithError("Dravik ended");
            if (insert % perMinute == 0) sample(insert / perMinute);
        }
    }

    const Sample &first = samples.front(), &last = samples.back();
    const double grownKB = double(last.dravikKB - first.dravikKB);
    state.counters["dravik_start_kB"] = double(first.dravikKB);
    state.counters["dravik_end_kB"] = double(last.dravikKB);
    state.counters["playlists"] = double(last.playlists);
    state.counters["nodes"] = double(last.nodes);
    state.counters["kB_per_playlist"] = grownKB / std::max(1, last.playlists - first.playlists);
    state.counters["bytes_per_node"] = grownKB * 1024 / double(std::max<size_t>(1, last.nodes - first.nodes));
    state.counters["model_heap_bytes_per_node"] = modelHeapBytesPerNode(*bundle, *TC::now(), last.nodes);
    // The growth after the first minute, once the server's caches and the engine's connection have settled.
    if (samples.size() > 2) {
        const Sample &settled = samples[1];
        state.counters["settled_bytes_per_node"] =
            double(last.dravikKB - settled.dravikKB) * 1024 / double(std::max<size_t>(1, last.nodes - settled.nodes));
    }
}
BENCHMARK(BM_DravikMemoryWhileInserting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
