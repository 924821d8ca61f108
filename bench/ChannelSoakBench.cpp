// A channel left on the air: a real Dravik and Cendro on loopback with the
// simulated card, one playout client refilling the air with a playlist of
// six five-second clips every 30 seconds, and another inserting a playlist
// of three clips ten minutes ahead every 45 seconds (so the refills go in
// before the day's later playlists), for an hour (ZUV_BENCH_MINUTES sets
// another length). Every minute it prints the resident size, the open
// descriptors and the threads of Cendro and Dravik, the bytes of their logs
// and of the as-run log on disk, the frames the card took and the periods it
// went without one, the frames the engine reports late or skipped, and the
// plays that aired once, never, or more than once. At the end: each figure's
// slope per hour after the warm-up (the first sixth of the run) and what a
// year would reach at that slope.
//
// BM_BroadcastUnderLoad (--benchmark_filter=Broadcast) plays the broadcast
// clips for twenty minutes under a busy thread per core instead (or
// ZUV_BENCH_BUSY_THREADS of them); see there.
//
// The log settings of both programs can be given for the run:
// ZUV_BENCH_MAX_LOG_MEGABYTES ("maxLogFileMegabytes"), ZUV_BENCH_LOG_RETENTION_DAYS
// ("logRetentionDays") and ZUV_BENCH_ARL_RETENTION_DAYS ("arlRetentionDays").
#include "bench/ChannelBench.h"

#include "apps/ZUVDemoChannel/AirRecorder.h"
#include "apps/ZUVDemoChannel/BroadcastAir.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "engine/ZUVVantorDiagnostics.h"
#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zuv::demo;
using namespace zuv::bench;
using TC = ZUVProjectTimecode;

constexpr double kStartupSeconds = 120;
constexpr int kClipSeconds = 5;
constexpr int kRefillClips = 6, kAheadClips = 3;
constexpr double kRefillEverySeconds = 30, kAheadEverySeconds = 45;
constexpr int kRefillLeadSeconds = 4, kAheadSeconds = 600;
constexpr double kHoursPerYear = 24 * 365.25;

int minutesToRun(int fallback) {
    const char *text = std::getenv("ZUV_BENCH_MINUTES");
    return std::max(1, text ? std::atoi(text) : fallback);
}

// The program arguments that set a log setting from the environment variable, when it is set.
void addSetting(std::vector<std::string> &arguments, const char *variable, const char *key) {
    if (const char *value = std::getenv(variable); value && *value) {
        arguments.push_back(std::string("-") + key);
        arguments.push_back(value);
    }
}

// A channel of the build on the air for a benchmark: the simulated card
// (its frames read through its pipe), Dravik and Cendro on loopback under
// temporary roots, the clips in the media folder.
struct BenchChannel {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    CardRecording recording;
    ChannelSetup setup;
    std::string bundle;
    std::unique_ptr<FrameCounter> frames;
    ChildProcess cendro, dravik;

    BenchChannel() {
        setup.port = freeLoopbackPort();
        setup.masterPort = freeLoopbackPort();
        setup.videoRepository = media();
        setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
    }
    std::string media() const { return folder.file("Media"); }
    std::string asRun() const { return folder.file("AsRun"); }
    // Declares the card, makes the channel and starts both programs with the
    // arguments given beside their own, until Dravik listens: "" then, else what failed.
    std::string start(FrameCounter::Inspector inspect, const std::vector<std::string> &cendroSettings,
                      const std::vector<std::string> &dravikSettings) {
        std::string error;
        const std::string pipe = roots.userRoot() + "/card-frames";
        if (!declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error, {}, recording))
            return "card: " + error;
        frames = std::make_unique<FrameCounter>(pipe, std::move(inspect));
        const std::optional<std::string> made = createChannel(setup, &error);
        if (!made) return "channel: " + error;
        bundle = *made;
        std::vector<std::string> cendroArguments = {"-tcpPort",         std::to_string(setup.masterPort),
                                                    "-tcpBindAddress",  "127.0.0.1",
                                                    "-startupDelay",    "0",
                                                    "-preRollSeconds",  "1",
                                                    "-arlFolderPath",   asRun()};
        std::vector<std::string> dravikArguments = {"-tcpBindAddress", "127.0.0.1"};
        cendroArguments.insert(cendroArguments.end(), cendroSettings.begin(), cendroSettings.end());
        dravikArguments.insert(dravikArguments.end(), dravikSettings.begin(), dravikSettings.end());
        if (!cendro.start(binary("Cendro"), cendroArguments, folder.file("cendro.out"), &error) ||
            !dravik.start(binary("Dravik"), dravikArguments, folder.file("dravik.out"), &error))
            return "programs: " + error;
        if (!runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds))
            return "Dravik did not listen";
        return {};
    }
};

// A playout client that also prints, when the engine reports frames late or
// skipped, the longest times of each stage of the pipeline over the 25 frames
// of that report (decoding, rendering, compressing, the output's wait).
class DiagnosedClient : public ChannelClient {
  public:
    using ChannelClient::ChannelClient;
    void networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override {
        if (contentType == "framediagnostics" && data.size() == sizeof(ZUVFrameDiagnostics)) {
            ZUVFrameDiagnostics record;
            std::memcpy(&record, data.data(), sizeof record);
            if (record.skippedFrames > skipped_) {
                uint32_t decode = 0, render = 0, compress = 0, out = 0;
                for (const ZUVFrameTimes &times : record.frameTimes) {
                    decode = std::max(decode, times.timeQuicktime);
                    render = std::max(render, times.timeRender);
                    compress = std::max(compress, times.timeCompressed);
                    out = std::max(out, times.timeOut);
                }
                std::printf("%s: %u frames late or skipped; the longest of the last %u frames: decoding %u ms, "
                            "rendering %u ms, compressing %u ms, output %u ms\n",
                            TC::now()->debugDescription().c_str(), record.skippedFrames - skipped_,
                            record.frameSamples, decode, render, compress, out);
                std::fflush(stdout);
            }
            skipped_ = record.skippedFrames;
        }
        ChannelClient::networkClientReceivedBinaryData(client, data, contentType);
    }

  private:
    uint32_t skipped_ = 0;
};

// Sets up the host as the programs do, once, with the virtual sound devices.
void setUpHost() {
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    zuvCS_initHost("channel soak bench", "", kZUVLogInfo, kZUVLogError, 0);
    sendMediaLibraryMessagesToLog();
}

// Today's schedule as both clients fill it, in frames since midnight: every
// playlist starts on a grid of whole clips from the origin and is as long as
// the room there allows, so none is shortened by the channel.
class Schedule {
  public:
    explicit Schedule(int64_t origin) : origin_(origin) {}
    static int64_t clipFrames() { return int64_t(kClipSeconds) * TC::framesPerSecond(); }
    // The first free grid point at or after from, and the whole clips up to most that fit there.
    std::pair<int64_t, int> place(int64_t from, int most) const {
        int64_t at = onGrid(std::max(from, origin_));
        for (;;) {
            const auto covering = std::find_if(taken_.begin(), taken_.end(),
                                               [&](const auto &span) { return span.first <= at && at < span.second; });
            if (covering != taken_.end()) {
                at = onGrid(covering->second);
                continue;
            }
            int64_t next = INT64_MAX;
            for (const auto &span : taken_)
                if (span.first > at) next = std::min(next, span.first);
            const int64_t fits = next == INT64_MAX ? most : (next - at) / clipFrames();
            if (fits > 0) return {at, int(std::min<int64_t>(most, fits))};
            at = next;
        }
    }
    void take(int64_t start, int64_t end) { taken_.emplace_back(start, end); }

  private:
    int64_t onGrid(int64_t frames) const {
        return origin_ + (frames - origin_ + clipFrames() - 1) / clipFrames() * clipFrames();
    }
    int64_t origin_;
    std::vector<std::pair<int64_t, int64_t>> taken_;
};

// A playlist one of the clients inserted: its span and its plays.
struct Inserted {
    int64_t start = 0, end = 0;
    std::vector<std::string> plays;
};

// What the card's frame-times file says: frames taken, and the frame periods
// of its clock that passed without a frame (late or missing ones).
struct CardTimes {
    uint64_t frames = 0, emptyPeriods = 0;
};
CardTimes cardTimes(const std::string &file) {
    std::vector<zuv::devices::OutputFrameTime> times;
    CardTimes card;
    if (!zuv::devices::readOutputFrameTimes(file, times) || times.size() < 2) return card;
    card.frames = times.size();
    // The clock's ticks of a frame: the smallest step between two frames.
    uint64_t period = UINT64_MAX;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i].clockTicks > times[i - 1].clockTicks)
            period = std::min(period, times[i].clockTicks - times[i - 1].clockTicks);
    for (size_t i = 1; i < times.size(); ++i) {
        const uint64_t step = times[i].clockTicks - times[i - 1].clockTicks;
        card.emptyPeriods += uint64_t(std::llround(double(step) / double(period))) - 1;
    }
    return card;
}

// What the as-run log says of the air: the seconds without an aired item
// between the first item and the last, and the items logged more than once.
struct AsRunAir {
    size_t items = 0;
    double gapSeconds = 0;
    int gaps = 0, repeated = 0;
};
AsRunAir asRunAir(const std::string &folder) {
    AsRunTail tail(folder);
    std::vector<std::pair<int64_t, int64_t>> spans; // start and end in frames since midnight
    std::map<std::string, int> uids;
    for (const std::string &line : tail.newLines()) {
        std::vector<std::string> fields;
        for (size_t at = 0; at <= line.size();) {
            const size_t comma = std::min(line.find(',', at), line.size());
            fields.push_back(line.substr(at, comma - at));
            at = comma + 1;
        }
        if (fields.size() < 9 || fields[7] != "Aired") continue;
        const int64_t start = TC::withString(fields[1]).framesSinceMidnight();
        spans.emplace_back(start, start + TC::withString(fields[2]).framesSinceMidnight());
        ++uids[fields[8]];
    }
    std::sort(spans.begin(), spans.end());
    AsRunAir aired;
    aired.items = spans.size();
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first > spans[i - 1].second) {
            ++aired.gaps;
            aired.gapSeconds += double(spans[i].first - spans[i - 1].second) / TC::framesPerSecond();
        }
    for (const auto &[uid, count] : uids) aired.repeated += count > 1;
    return aired;
}

struct Sample {
    double hours = 0;
    double figures[16] = {};
};
const char *const kFigures[] = {"Dravik RSS kB", "Cendro RSS kB",   "Dravik fds",       "Cendro fds",
                                "Dravik threads", "Cendro threads", "Dravik log bytes", "Cendro log bytes",
                                "log files",      "as-run bytes",   "card frames",      "card empty periods",
                                "engine late",    "playlists",      "log bytes written", "load average"};
static_assert(std::size(kFigures) == std::size(Sample{}.figures));

// The least-squares slope per hour of a figure over the samples from the first one on.
double slopePerHour(const std::vector<Sample> &samples, size_t from, size_t figure) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = from; i < samples.size(); ++i, ++n) {
        const double x = samples[i].hours, y = samples[i].figures[figure];
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double det = n * sxx - sx * sx;
    return n < 2 || det == 0 ? 0 : (n * sxy - sx * sy) / det;
}

bool tooCloseToMidnight(int minutes) {
    return TC::now()->framesSinceMidnight() + TC::framesPerSecond() * (minutes * 60 + kAheadSeconds * 3) >
           TC::framesPerDay();
}

void BM_ChannelSoak(benchmark::State &state) {
    TC::fps25();
    const int minutes = minutesToRun(60);
    if (tooCloseToMidnight(minutes)) return state.SkipWithError("too close to midnight for a run of today");
    setUpHost();
    BenchChannel channel;
    std::string error;
    const std::optional<std::vector<std::string>> clips = makeClips(
        channel.media(),
        {{"Bars", "smptebars", kClipSeconds, {}, {}},
         {"Pattern", "testsrc2", kClipSeconds, {}, {}},
         {"Colours", "rgbtestsrc", kClipSeconds, {}, {}}},
        320, 240, &error);
    if (!clips) return state.SkipWithError(("clips: " + error).c_str());
    channel.recording.frameTimes = channel.folder.file("card-times");
    std::vector<std::string> logSettings;
    addSetting(logSettings, "ZUV_BENCH_MAX_LOG_MEGABYTES", "maxLogFileMegabytes");
    addSetting(logSettings, "ZUV_BENCH_LOG_RETENTION_DAYS", "logRetentionDays");
    std::vector<std::string> cendroSettings = logSettings;
    addSetting(cendroSettings, "ZUV_BENCH_ARL_RETENTION_DAYS", "arlRetentionDays");
    if (const std::string failed = channel.start({}, cendroSettings, logSettings); !failed.empty())
        return state.SkipWithError(failed.c_str());
    const ChannelSetup &setup = channel.setup;
    const FrameCounter &frames = *channel.frames;
    ChildProcess &cendro = channel.cendro, &dravik = channel.dravik;
    DiagnosedClient refill(setup.port, setup.userName);
    ChannelClient ahead(setup.port, setup.userName);
    std::map<std::string, int> playing; // plays by uid: the "playingNode" reports of each
    refill.onState = [&](const NodeState &node) {
        if (node.state == "playingNode") ++playing[node.id];
    };
    refill.connect();
    ahead.connect();
    if (!runMainUntil([&] { return refill.ready() && ahead.ready() && refill.live() && frames.frames() > 0; },
                      kStartupSeconds))
        return state.SkipWithError("the channel did not come on air");
    refill.enableDiagnostics();

    const std::string logs = zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane";
    const uint64_t dayTicks = TC::now()->ticks() & ~uint64_t(0xFFFFFFFF);
    auto timecodeOf = [&](int64_t frames) { return TC(dayTicks | uint64_t(frames)); };
    auto framesNow = [] { return int64_t(TC::now()->framesSinceMidnight()); };
    Schedule schedule(framesNow() + kRefillLeadSeconds * TC::framesPerSecond());
    std::vector<Inserted> inserted;
    int refused = 0, shortened = 0;
    int64_t refillEnd = 0;
    // A playlist of the client at the first free place from the frame on: where it ends, 0 when refused.
    auto insert = [&](ChannelClient &client, int64_t from, int most) {
        const auto [start, count] = schedule.place(from, most);
        std::vector<std::string> playlistClips;
        for (int i = 0; i < count; ++i) playlistClips.push_back((*clips)[(inserted.size() + size_t(i)) % clips->size()]);
        const ZUVProjectContainer::Ptr playlist = client.insertPlaylist(playlistClips, timecodeOf(start), &error);
        if (!playlist) {
            ++refused;
            std::printf("refused: %s\n", error.c_str());
            return int64_t(0);
        }
        const int64_t end = playlist->endTime()->framesSinceMidnight();
        inserted.push_back({start, end, ChannelClient::playIds(*playlist)});
        if (inserted.back().plays.size() != size_t(count)) ++shortened;
        schedule.take(start, end);
        return end;
    };

    // The largest size each log file had when seen: what the programs wrote, removed files included.
    std::map<std::string, uintmax_t> logFilesSeen;
    auto logBytesWritten = [&] {
        uintmax_t written = 0;
        std::error_code failure;
        for (std::filesystem::recursive_directory_iterator it(logs, failure), end; !failure && it != end;
             it.increment(failure))
            if (it->is_regular_file(failure) && !it->is_symlink(failure)) {
                uintmax_t &seen = logFilesSeen[it->path().string()];
                seen = std::max(seen, it->file_size(failure));
            }
        for (const auto &[file, size] : logFilesSeen) written += size;
        return double(written);
    };
    auto loadAverage = [] {
        double load = 0;
        if (FILE *file = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(file, "%lf", &load) != 1) load = 0;
            std::fclose(file);
        }
        return load;
    };

    std::vector<Sample> samples;
    const double startTime = wallClock();
    auto sample = [&] {
        Sample s;
        s.hours = (wallClock() - startTime) / 3600;
        const CardTimes card = cardTimes(channel.recording.frameTimes);
        const FolderSize dravikLogs = folderSize(logs + "/dravik"), cendroLogs = folderSize(logs + "/cendro");
        const double figures[] = {double(residentKilobytes(dravik.pid())),
                                  double(residentKilobytes(cendro.pid())),
                                  double(openDescriptors(dravik.pid())),
                                  double(openDescriptors(cendro.pid())),
                                  double(processStatus(dravik.pid(), "Threads")),
                                  double(processStatus(cendro.pid(), "Threads")),
                                  double(dravikLogs.bytes),
                                  double(cendroLogs.bytes),
                                  double(dravikLogs.files + cendroLogs.files),
                                  double(folderSize(channel.asRun()).bytes),
                                  double(card.frames),
                                  double(card.emptyPeriods),
                                  double(refill.diagnostics().lateOrSkipped),
                                  double(inserted.size()),
                                  logBytesWritten(),
                                  loadAverage()};
        std::copy(std::begin(figures), std::end(figures), s.figures);
        samples.push_back(s);
        std::printf("%6.1f min: Dravik %7.0f kB %3.0f fds %3.0f threads, Cendro %7.0f kB %3.0f fds %3.0f threads, "
                    "logs %8.0f + %8.0f B in %2.0f files, as-run %7.0f B, card %7.0f frames %3.0f empty, late %3.0f, "
                    "%4.0f playlists, %5zu nodes stored, %8.0f log bytes written, load %4.1f\n",
                    s.hours * 60, s.figures[0], s.figures[2], s.figures[4], s.figures[1], s.figures[3], s.figures[5],
                    s.figures[6], s.figures[7], s.figures[8], s.figures[9], s.figures[10], s.figures[11],
                    s.figures[12], s.figures[13], storedNodes(channel.bundle, *TC::now()), s.figures[14], s.figures[15]);
        std::fflush(stdout);
    };

    for (auto _ : state) {
        sample();
        // The refills keep one playlist ahead of the air, so one late answer leaves no gap.
        refillEnd = insert(refill, framesNow() + kRefillLeadSeconds * TC::framesPerSecond(), kRefillClips);
        double nextRefill = wallClock(), nextAhead = wallClock(), nextSample = wallClock() + 60;
        const double end = startTime + minutes * 60.0;
        while (wallClock() < end) {
            if (wallClock() >= nextRefill) {
                const int64_t from = std::max(refillEnd, framesNow() + kRefillLeadSeconds * TC::framesPerSecond());
                if (const int64_t until = insert(refill, from, kRefillClips)) refillEnd = until;
                nextRefill += kRefillEverySeconds;
            }
            if (wallClock() >= nextAhead) {
                insert(ahead, framesNow() + kAheadSeconds * TC::framesPerSecond(), kAheadClips);
                nextAhead += kAheadEverySeconds;
            }
            if (wallClock() >= nextSample) {
                sample();
                nextSample += 60;
            }
            if (!dravik.running() || !cendro.running()) return state.SkipWithError("a program ended");
            runMainUntil([] { return false; }, std::max(0.05, std::min({nextRefill, nextAhead, nextSample}) - wallClock()));
        }
        sample();
    }

    // The plays of the playlists that ended a few seconds before the last sample.
    const int64_t aired = framesNow() - 5 * TC::framesPerSecond();
    int once = 0, never = 0, more = 0;
    for (const Inserted &playlist : inserted) {
        if (playlist.end > aired) continue;
        for (const std::string &play : playlist.plays) {
            const int count = playing.count(play) ? playing[play] : 0;
            (count == 1 ? once : count == 0 ? never : more)++;
        }
    }
    const size_t settled = samples.size() / 6;
    std::printf("\n%-20s %14s %14s %14s %16s\n", "figure", "after warm-up", "at the end", "slope per hour",
                "a year would be");
    for (size_t figure = 0; figure < std::size(kFigures); ++figure) {
        const double slope = slopePerHour(samples, settled, figure);
        const double last = samples.back().figures[figure];
        std::printf("%-20s %14.0f %14.0f %14.1f %16.0f\n", kFigures[figure], samples[settled].figures[figure], last,
                    slope, last + slope * (kHoursPerYear - samples.back().hours));
        state.counters[std::string(kFigures[figure]) + " per hour"] = slope;
    }
    const double playlistsPerHour = slopePerHour(samples, settled, 13);
    if (playlistsPerHour > 0)
        for (size_t figure : {0, 1})
            std::printf("%s per playlist after warm-up: %.2f kB\n", kFigures[figure],
                        slopePerHour(samples, settled, figure) / playlistsPerHour);
    const double expectedFrames = (samples.back().hours - samples.front().hours) * 3600 * TC::framesPerSecond();
    std::printf("card frames %.0f of %.0f expected from the clock; plays aired once %d, never %d, more than once %d; "
                "playlists refused %d, shortened %d\n",
                samples.back().figures[10] - samples.front().figures[10], expectedFrames, once, never, more, refused,
                shortened);
    const AsRunAir asRun = asRunAir(channel.asRun());
    std::printf("as-run: %zu items aired, %d logged more than once, %d gaps between them of %.1f s in all\n",
                asRun.items, asRun.repeated, asRun.gaps, asRun.gapSeconds);
    std::printf("log folders under %s:\n", logs.c_str());
    std::error_code failure;
    for (const auto &entry : std::filesystem::directory_iterator(logs, failure)) {
        const FolderSize size = folderSize(entry.path().string());
        std::printf("  %s: %ld files, %ju bytes\n", entry.path().filename().c_str(), size.files, size.bytes);
    }
    state.counters["plays_aired_once"] = once;
    state.counters["plays_never_aired"] = never;
    state.counters["plays_aired_again"] = more;
    state.counters["playlists_refused"] = refused;
    state.counters["as-run gap seconds"] = asRun.gapSeconds;
}
BENCHMARK(BM_ChannelSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- the broadcast clips under load --------------------------------------------------------------------

// Spins a thread on every core beside the channel's programs while it lives.
class BusyCores {
  public:
    explicit BusyCores(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread &thread : threads_) thread.join();
    }
    size_t count() const { return threads_.size(); }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// One busy thread per core, or ZUV_BENCH_BUSY_THREADS.
unsigned busyThreads() {
    const char *text = std::getenv("ZUV_BENCH_BUSY_THREADS");
    return text && *text ? unsigned(std::max(0, std::atoi(text))) : std::max(1u, std::thread::hardware_concurrency());
}

// The sample aspect ratio of the file's first video stream as ffprobe reports it ("16:15"), "" without ffprobe.
std::string ffprobeSampleAspect(const std::string &file) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio "
                                "-of default=noprint_wrappers=1:nokey=1 '" + file + "' 2>/dev/null";
    std::string answer;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe)) answer += line;
        pclose(pipe);
    }
    return answer.substr(0, answer.find_first_of("\r\n"));
}

// The smallest and largest of the values, and their spread; "none" when empty.
std::string range(const std::vector<double> &values) {
    if (values.empty()) return "none";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%zu from %+.3f to %+.3f ms (spread %.3f ms)", values.size(), *low, *high,
                  *high - *low);
    return text;
}

// What one way to the air kept: its flashes' offsets, its tone across every cut, its pictures.
void reportAir(benchmark::State &state, const char *where, const air::Air &aired, const air::Exactness &exactness,
               size_t cycles) {
    const std::vector<double> delays = air::beepDelays(aired);
    // The first and the last flash's time from the first picture: which ones aired.
    double firstFlash = -1, lastFlash = -1;
    for (const air::AiredPicture &picture : aired.pictures)
        if (picture.flash && air::isSyncClip(picture.code / 64)) {
            if (firstFlash < 0) firstFlash = picture.time - aired.pictures.front().time;
            lastFlash = picture.time - aired.pictures.front().time;
        }
    std::printf("%s: flashes from %.2f s to %.2f s after the first picture\n", where, firstFlash, lastFlash);
    const std::vector<air::ToneRun> runs = air::toneRuns(aired, exactness);
    int broken = 0, unmeasured = 0;
    for (const air::ToneRun &run : runs) {
        if (!run.error.empty()) ++unmeasured;
        if (!run.breaks.empty()) {
            ++broken;
            std::printf("  %s: the tone breaks %.1f ms from a cut (level %.4f, phase step %.4f rad, a sample %.4f off)\n",
                        where, run.breaks[0].msFromCut, run.breaks[0].level, run.breaks[0].phaseStep,
                        run.breaks[0].worstSample);
        }
    }
    const air::Holes holes = air::pictureHoles(aired);
    const int outside = int(std::count_if(delays.begin(), delays.end(), [](double d) { return std::fabs(d) > 2; }));
    std::printf("%s: %zu pictures; flashes with their beep %s, %d beyond 2 ms, of %zu flashes played; "
                "T1-T2 cuts %zu of %zu played, %d with the tone broken, %d not measured; "
                "holes between pictures %d, the longest %.0f ms; sound breaks %d\n",
                where, aired.pictures.size(), range(delays).c_str(), outside, cycles * 4, runs.size(), cycles, broken,
                unmeasured, holes.count, holes.longestSeconds * 1000, aired.sound.breaks);
    std::fflush(stdout);
    const std::string prefix = where;
    state.counters[prefix + " flashes"] = double(delays.size());
    state.counters[prefix + " offsets beyond 2 ms"] = outside;
    state.counters[prefix + " cuts broken"] = broken;
    state.counters[prefix + " holes"] = holes.count;
    state.counters[prefix + " longest hole ms"] = holes.longestSeconds * 1000;
}

// The four broadcast clips S1 T1 T2 S2 back to back for twenty minutes
// (ZUV_BENCH_MINUTES sets another length) to the card and to the stream,
// with a busy thread on every core: the flashes' A/V offsets on both, the
// tone across every cut from T1 to T2, the holes between pictures, the
// stream's key frames and its sample aspect as ffprobe reads it.
void BM_BroadcastUnderLoad(benchmark::State &state) {
    TC::fps25();
    const int minutes = minutesToRun(20);
    if (tooCloseToMidnight(minutes)) return state.SkipWithError("too close to midnight for a run of today");
    setUpHost();
    air::CardPictures card; // filled on the card's reading thread, which ends with the channel
    BenchChannel channel;
    std::string error;
    std::vector<ClipRequest> requests;
    for (int clip = 0; clip < air::kClips; ++clip) requests.push_back(air::clipRequest(clip));
    const std::optional<std::vector<std::string>> clips =
        makeClips(channel.media(), requests, air::kWidth, air::kHeight, &error);
    if (!clips) return state.SkipWithError(("clips: " + error).c_str());
    channel.recording = {channel.folder.file("card-times"), channel.folder.file("card-sound"), 256};
    const std::string stream = channel.folder.file("air.ts");
    channel.setup.streaming = streamingTo(stream);
    if (const std::string failed = channel.start(card.inspector(), {}, {}); !failed.empty())
        return state.SkipWithError(failed.c_str());
    DiagnosedClient client(channel.setup.port, channel.setup.userName);
    client.connect();
    if (!runMainUntil(
            [&] {
                return client.ready() && client.live() && channel.frames->frames() > 0 &&
                       streamTimeZero(channel.roots.userRoot());
            },
            kStartupSeconds))
        return state.SkipWithError("the channel did not come on air with its stream");
    client.enableDiagnostics();

    // Playlists of a few minutes each, one after the other.
    constexpr size_t kCyclesPerPlaylist = 15;
    const size_t cycles = size_t(minutes) * 60 * 25 / (air::kClips * air::kClipFrames);
    std::optional<air::Air> onStream;
    air::Air onCard;
    for (auto _ : state) {
        BusyCores busy(busyThreads());
        std::printf("%zu busy threads beside the channel, %zu plays of S1 T1 T2 S2\n", busy.count(), cycles);
        std::fflush(stdout);
        TC start = *TC::now();
        start.addSeconds(6);
        std::string lastPlay;
        for (size_t done = 0; done < cycles; done += kCyclesPerPlaylist) {
            std::vector<std::string> playlistClips;
            for (size_t cycle = done; cycle < std::min(cycles, done + kCyclesPerPlaylist); ++cycle)
                playlistClips.insert(playlistClips.end(), clips->begin(), clips->end());
            const ZUVProjectContainer::Ptr playlist = client.insertPlaylist(playlistClips, start, &error);
            if (!playlist) return state.SkipWithError(("insert: " + error).c_str());
            start = *playlist->endTime();
            lastPlay = ChannelClient::playIds(*playlist).back();
        }
        const bool finished = runMainUntil(
            [&] {
                return std::any_of(client.states().begin(), client.states().end(), [&](const NodeState &node) {
                    return node.state == "finishedNode" && node.id == lastPlay;
                });
            },
            minutes * 60.0 + 120);
        if (!finished) return state.SkipWithError("the last play did not finish");
    }
    const EngineDiagnostics diagnostics = client.diagnostics();
    // The stream's last pictures pass the streaming library's queues into the file.
    runMainUntil([] { return false; }, 15);
    onStream = air::airOfStream(stream, &error);
    if (!onStream) return state.SkipWithError(("stream: " + error).c_str());
    std::vector<zuv::devices::OutputFrameTime> times;
    zuv::AudioRecording recording;
    if (!zuv::devices::readOutputFrameTimes(channel.recording.frameTimes, times) ||
        !zuv::readAudioRecording(channel.recording.sound, recording))
        return state.SkipWithError("the card's recording cannot be read");
    onCard.pictures = card.timed(times);
    onCard.sound = air::soundOfRecording(recording);
    recording = {};

    reportAir(state, "card", onCard, {"the card", 2e-4, 0.006}, cycles);
    reportAir(state, "stream", *onStream, {"the stream", 0.01, 0.03}, cycles);
    std::map<int, int> intervals;
    for (int interval : air::keyFrameIntervals(*onStream)) ++intervals[interval];
    std::string gops;
    for (const auto &[interval, count] : intervals)
        gops += " " + std::to_string(count) + " x " + std::to_string(interval);
    const CardTimes cardClock = cardTimes(channel.recording.frameTimes);
    std::printf("stream key frames every:%s pictures; sample aspect %d:%d in the stream, ffprobe \"%s\"\n",
                gops.c_str(), onStream->sampleAspectNum, onStream->sampleAspectDen,
                ffprobeSampleAspect(stream).c_str());
    std::printf("card: %ju frames, %ju frame periods without one; engine: %u late or skipped, %u repeated or dropped to "
                "keep step, stream pictures filled in %ju, video packets dropped %ju\n",
                uintmax_t(cardClock.frames), uintmax_t(cardClock.emptyPeriods), diagnostics.lateOrSkipped,
                diagnostics.resyncFrames, uintmax_t(diagnostics.streamFramesMissed),
                uintmax_t(diagnostics.streamPacketsDropped));
    state.counters["card empty periods"] = double(cardClock.emptyPeriods);
    state.counters["engine late"] = diagnostics.lateOrSkipped;
    state.counters["key frame intervals"] = double(intervals.size());
}
BENCHMARK(BM_BroadcastUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
