// The engine's modes and four stage threads on the screen output: frames flow
// from "play" to the frame sinks, Pause holds the picture, tear-down ends the
// four threads; resync marks skip frames at output or show one frame again;
// the stages and the air's other threads (a clip decoded in process, the
// stream's encoder and muxer, the audio output) run at a raised priority
// unless a setting turns it off.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestSetUp.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSTimecode.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVGapInput.h"
#include "engine/ZUVQuartzLocalComposition.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVThreadPriority.h"
#include "engine/ZUVFrameCompressorBeam.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectNode.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "preview/ZUVVideoController.h"

#include <atomic>
#include <map>
#include <chrono>
#include <condition_variable>
#include <future>
#include <tuple>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <pthread.h>

using namespace enginetest;

namespace {

// Notes what the output stage hands it.
class RecordingSink : public ZUVFrameSink {
  public:
    explicit RecordingSink(uint32_t flags) : flags_(flags) {}
    void compressFrame(ZUVPixelBufferRef, int64_t, int64_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++compressed_;
    }
    void sendFrame(ZUVFrame *frame) override {
        std::lock_guard<std::mutex> lock(mutex_);
        timecodes_.push_back(frame->timecode()->ticks());
        times_.push_back(std::chrono::steady_clock::now());
        changed_.notify_all();
    }
    uint32_t sendFlags() const override { return flags_; }
    uint32_t expectedFormat() const override { return 0; }

    size_t sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timecodes_.size();
    }
    int compressed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return compressed_;
    }
    std::vector<uint64_t> timecodes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timecodes_;
    }
    std::vector<std::chrono::steady_clock::time_point> times() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    bool waitForSent(size_t count, double seconds = 60) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return timecodes_.size() >= count; });
    }

  private:
    const uint32_t flags_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint64_t> timecodes_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    int compressed_ = 0;
};

struct ModeDelegate : ZUVVantorDelegate {
    std::mutex mutex;
    std::vector<std::string> modes;
    void requestTerminateWithRestart(bool) override {}
    void onRenderModeChanged(const std::string &mode) override {
        std::lock_guard<std::mutex> lock(mutex);
        modes.push_back(mode);
    }
};

size_t occurrences(const std::string &text, const std::string &line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

bool waitUntil(const std::function<bool()> &done, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The names of this process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string name = zuv::test::readFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

// After tear-down: each stage logged its end once and no engine thread is left.
void expectEngineThreadsEnded(const ZUVVantor &engine, const LogCapture &log) {
    EXPECT_EQ(engine.threadsActive(), 0);
    const std::string text = log.text();
    for (const char *line : {"Thread quicktime task exiting", "Thread render task exiting",
                             "Thread convert task exiting", "Thread out task exiting"})
        EXPECT_EQ(occurrences(text, line), 1u) << line;
    for (const std::string &name : threadNames())
        for (const char *thread : {"quicktime", "render", "convert", "out", "schedule", "event"})
            EXPECT_NE(name, thread);
}

// One frame through the decode stage, as its thread does it.
ZUVFrame *decodeOneFrame(ZUVVantor &engine) {
    ZUVFramePipeline *pipeline = engine.pipeline();
    ZUVFrame *frame = engine.decodeFrame(pipeline->beginFrameForStage(0, 0));
    pipeline->endFrame(frame, 0);
    return frame;
}

class VantorStages : public CardsTest {
  protected:
    // SD PAL on the screen output with ten frames in the pipeline.
    static std::vector<std::string> configuration() { return enginetest::sdPalConfiguration(); }
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
        engine = std::make_unique<ZUVVantor>(&delegate);
        const auto failure = engine->configureWithArguments(configuration());
        ASSERT_FALSE(failure) << *failure;
        ASSERT_EQ(engine->outputComponent()->name(), "Screen");
    }
    void TearDown() override {
        engine.reset();
        CardsTest::TearDown();
    }

    // The channel and its tracks, the pipeline past its pre-roll and one frame
    // decoded; answers the time that many frames after that frame.
    ZUVProjectTimecode tracksPlayingFrom(const std::string &tracks, uint32_t framesAhead,
                                         const std::string &more = "") {
        for (const std::string &command : {std::string("channel C"), "tracks " + tracks, more})
            if (!command.empty()) engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
        engine->pipeline()->preRollWithFrames(0);
        ZUVProjectTimecode time = *decodeOneFrame(*engine)->timecode();
        time.addFrames(framesAhead);
        return time;
    }

    ModeDelegate delegate;
    std::unique_ptr<ZUVVantor> engine;
};

} // namespace

TEST_F(VantorStages, PlayRunsFramesThroughTheFourStagesPauseHoldsAndTearDownEndsThem) {
    LogCapture log;
    auto sink = std::make_shared<RecordingSink>(ZUVFrameSink::kSendRepeatedFrames);
    engine->addFrameSink(sink);
    engine->setRenderMode(ZUVVantor::kModePlay);
    ASSERT_TRUE(sink->waitForSent(10));
    const std::vector<uint64_t> played = sink->timecodes();
    for (size_t i = 1; i < played.size(); ++i) EXPECT_GT(played[i], played[i - 1]);
    EXPECT_EQ(engine->threadsActive(), 6); // schedule, event and the four stages

    // Pause: at most one more picture, while frames go on through the stages.
    engine->setRenderMode(ZUVVantor::kModePause);
    const uint64_t outputBefore = engine->pipeline()->totalFramesForStage(3);
    ASSERT_TRUE(waitUntil([&] { return engine->pipeline()->totalFramesForStage(3) >= outputBefore + 15; }));
    const size_t pausedCount = sink->sent();
    ASSERT_TRUE(waitUntil([&] { return engine->pipeline()->totalFramesForStage(3) >= outputBefore + 25; }));
    EXPECT_EQ(sink->sent(), pausedCount);

    engine->setRenderMode(ZUVVantor::kModePlay);
    ASSERT_TRUE(sink->waitForSent(pausedCount + 5));

    engine->cleanUp();
    expectEngineThreadsEnded(*engine, log);
    std::lock_guard<std::mutex> lock(delegate.mutex);
    EXPECT_EQ(delegate.modes, (std::vector<std::string>{"Play", "Pause", "Play"}));
}

// The stages driven frame by frame from the test: the engine never played, so
// its stage threads are not running.
// The scheduling of this process's threads by name: (kind, value) of each.
std::vector<std::pair<std::string, zuv::threadpriority::Outcome>> threadPriorities() {
    std::vector<std::pair<std::string, zuv::threadpriority::Outcome>> threads;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return threads;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const pid_t tid = pid_t(std::atoi(entry->d_name));
        std::string name = zuv::test::readFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        zuv::threadpriority::Outcome outcome;
        const int policy = sched_getscheduler(tid);
        sched_param param{};
        if ((policy == SCHED_RR || policy == SCHED_FIFO) && sched_getparam(tid, &param) == 0) {
            outcome.kind = zuv::threadpriority::Kind::RealTime;
            outcome.value = param.sched_priority;
        } else {
            outcome.value = getpriority(PRIO_PROCESS, id_t(tid));
            outcome.kind = outcome.value < 0 ? zuv::threadpriority::Kind::Nice : zuv::threadpriority::Kind::Normal;
        }
        threads.emplace_back(name, outcome);
    }
    closedir(tasks);
    return threads;
}

// In a process of its own: the GL driver (Mesa's llvmpipe) starts its
// rasterizer threads with the process's first context, here the render
// context of the first engine, made with the raise on.
class EngineThreadPriority : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
    }
    void TearDown() override {
        zuv::UserDefaults::standard().setArguments({});
        CardsTest::TearDown();
    }
    ModeDelegate delegate;
};

// The threads on the air's road, by name, and how many of each: the four
// stages (the card's output is the last one's); a clip decoded in this
// process; the stream's input pacing and muxer with the time bases that fire
// them, and its encoder; the audio output.
const std::map<std::string, int> kAirThreads = {
    {"quicktime", 1},   {"render", 1},       {"convert", 1},     {"out", 1},         {"avf.decode", 1},
    {"InputParser", 1}, {"LavMuxer", 1},     {"ZUVTimebase", 2}, {"h264 encoder", 1}, {"audio output", 1}};

// The threads on the air's road run at the priority this process may give a
// thread, and so do the GL driver's threads started for the render context;
// the setting engineThreadPriority off leaves them as the process's other threads.
TEST_F(EngineThreadPriority, TheAirsThreadsRunRaisedUnlessTheSettingTurnsItOff) {
    namespace tp = zuv::threadpriority;
    const tp::Outcome allowed = tp::raisedThread();
    const tp::Outcome plain = tp::currentThread();
    zuv::test::TempFolder media;
    // An H.264 clip, decoded in process as the channel's decode table has it.
    zuv::media::test::MovieSpec spec;
    spec.frames = 100;
    spec.bFrames = 0;
    const std::string clip = media.file("clip.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(clip, spec, &error)) << error;
    constexpr int32_t kAvc1 = 0x61766331;
    ZUVVideoController::setDecodeStrategies({zuv::Value::Dictionary{{"fourcc", kAvc1}, {"name", "H.264"}, {"strategy", 2}}});
    const std::string load = "<loadResources><node id=\"C\">" +
                             ZUVProjectAttribute::integerAttribute(kAvc1, 0)->encodeToXMLWithKey(zuvNodeCodecKey, 0)->XMLString() +
                             "<resource type=\"0\">" + clip + "</resource></node></loadResources>";
    const zuv::XMLNodePtr stream = zuv::parseXML("<streaming><container>0</container><destination>" +
                                                 media.file("air.ts") + "</destination><videoResolution>0</videoResolution>"
                                                 "<videoBitRate>500</videoBitRate><audioChannels>0</audioChannels></streaming>");
    ASSERT_TRUE(stream);
    for (const bool raised : {true, false}) {
        SCOPED_TRACE(raised ? "on" : "off");
        zuv::UserDefaults::standard().setArguments(
            raised ? std::vector<std::string>{} : std::vector<std::string>{"-engineThreadPriority", "off"});
        ZUVVantor playing(&delegate);
        ASSERT_FALSE(playing.configureWithArguments(enginetest::sdPalConfiguration()));
        // Frames skipped as late count too: on a machine too busy for the engine to keep time, the stages
        // still run, and their priorities are what this test reads.
        auto sink =
            std::make_shared<RecordingSink>(ZUVFrameSink::kSendRepeatedFrames | ZUVFrameSink::kSendSkippedFrames);
        playing.addFrameSink(sink);
        playing.scheduleUpdate(zuv::parseXML(load));
        auto streaming = ZUVFrameCompressorBeam::initWithEngine(playing, *stream);
        ASSERT_TRUE(streaming->hasStream());
        playing.addFrameSink(streaming);
        streaming->start();
        playing.setRenderMode(ZUVVantor::kModePlay);
        ASSERT_TRUE(sink->waitForSent(3));
        ASSERT_TRUE(zuv::test::waitUntil([&] { return streaming->streaming(); }));
        // Each thread may start a moment after what made it.
        std::vector<std::pair<std::string, tp::Outcome>> threads;
        std::map<std::string, int> found;
        EXPECT_TRUE(zuv::test::waitUntil([&] {
            threads = threadPriorities();
            found.clear();
            for (const auto &thread : threads)
                if (kAirThreads.count(thread.first)) ++found[thread.first];
            return found == kAirThreads;
        }, std::chrono::seconds(60)));
        const tp::Outcome &expected = raised ? allowed : plain;
        int driverThreads = 0, driverThreadsRaised = 0;
        for (const auto &[name, outcome] : threads) {
            if (kAirThreads.count(name)) {
                EXPECT_EQ(outcome.kind, expected.kind) << name;
                EXPECT_EQ(outcome.value, expected.value) << name;
            } else if (name.starts_with("llvmpipe-")) {
                ++driverThreads;
                if (outcome.kind == allowed.kind && outcome.value == allowed.value) ++driverThreadsRaised;
            }
        }
        for (const auto &[name, count] : kAirThreads) EXPECT_EQ(found[name], count) << name;
        // The driver's threads are the display's, started once (by the first engine, raised).
        EXPECT_EQ(driverThreadsRaised, driverThreads);
        streaming->stop();
        playing.cleanUp();
    }
}

TEST_F(VantorStages, ResyncCountsSkipFramesOrShowAFrameAgain) {
    LogCapture log;
    auto skipTaker = std::make_shared<RecordingSink>(ZUVFrameSink::kSendSkippedFrames);
    auto repeatTaker = std::make_shared<RecordingSink>(ZUVFrameSink::kSendRepeatedFrames);
    engine->addFrameSink(skipTaker);
    engine->addFrameSink(repeatTaker);
    ZUVFramePipeline *pipeline = engine->pipeline();
    pipeline->preRollWithFrames(0);
    // The render line well ahead of the reference, so that no frame is late.
    const auto decodeOne = [&] { return decodeOneFrame(*engine); };
    ZUVFrame *first = decodeOne();
    engine->masterClock()->renderTime()->addFrames(25);
    first = decodeOne();
    std::vector<ZUVFrame *> frames{first};
    for (int i = 0; i < 3; ++i) frames.push_back(decodeOne());

    // A drift of 7 frames, limited to 3: the last frame and the two before it are skipped.
    engine->preferences().setSynchronizeTimecode(true);
    engine->preferences().setMaximumResyncFrames(3);
    engine->setOffsetTimecodeFrames(7);
    engine->stages().checkResyncForFrame(frames[3]);
    EXPECT_EQ(frames[3]->resyncFrames(), 3);
    engine->stages().markResyncSkips(frames[3]);
    EXPECT_EQ(frames[0]->flags() & ZUVVantor::kFrameFlagResyncSkip, 0u);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(frames[size_t(i)]->flags() & ZUVVantor::kFrameFlagResyncSkip, 0x8u) << i;

    engine->diagnostics().enableDiagnostics(1, 50);
    for (ZUVFrame *frame : frames) engine->outputFrame(frame);
    EXPECT_EQ(occurrences(log.text(), "Skipping frame due to resync"), 3u);
    // The output stage feeds the diagnostics: resync skips are counted as resync, not as late.
    EXPECT_EQ(engine->diagnostics().resyncFrames(), 3u);
    EXPECT_EQ(engine->diagnostics().skippedFrames(), 0u);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(frames[size_t(i)]->flags() & ZUVVantor::kFrameFlagSkipped, 0x2u) << i;
    EXPECT_EQ(repeatTaker->sent(), 1u); // only the frame shown
    EXPECT_EQ(skipTaker->sent(), 4u);   // the frame shown and the three skipped
    EXPECT_EQ(skipTaker->compressed(), 4);

    // -2: shown three times in consecutive slots, the repeats only to the sink that takes them.
    ZUVFrame *repeated = decodeOne();
    repeated->setResyncFrames(-2);
    engine->outputFrame(repeated);
    EXPECT_EQ(occurrences(log.text(), "Duplicating frame due to resync"), 2u);
    EXPECT_EQ(engine->diagnostics().resyncFrames(), 5u);
    EXPECT_EQ(skipTaker->sent(), 5u);
    ASSERT_EQ(repeatTaker->sent(), 4u);
    const auto times = repeatTaker->times();
    const auto timecodes = repeatTaker->timecodes();
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(timecodes[i], repeated->timecode()->ticks());
    // The repeats wait for the output slots after the first showing.
    EXPECT_GE(times[3] - times[1], std::chrono::milliseconds(30));
    EXPECT_EQ(engine->offsetTimecodeFrames() > 0, true); // measured at output: the frames lie ahead
}

namespace {
// An engine whose start report fails.
class FailingEngine : public ZUVVantor {
  public:
    using ZUVVantor::ZUVVantor;
    int starts = 0;
    void engineTrackStartedPlayingEventAtFrame(ZUVVantorTrack &, ZUVFrame *) override {
        ++starts;
        throw std::runtime_error("no media for the item");
    }
};
} // namespace

TEST_F(VantorStages, AFailingTrackStepIsLoggedAndTheStageGoesOn) {
    LogCapture log;
    engine.reset();
    FailingEngine failing(&delegate);
    ASSERT_FALSE(failing.configureWithArguments(configuration()));
    for (const char *command : {"channel C", "tracks v0T"})
        failing.networkServiceNetworkStreamReceivedString(*failing.netService(), nullptr, command);
    ASSERT_EQ(failing.tracks().size(), 1u);
    ZUVFramePipeline *pipeline = failing.pipeline();
    pipeline->preRollWithFrames(0);
    const auto decodeOne = [&] { return decodeOneFrame(failing); };
    ZUVProjectTimecode start = *decodeOne()->timecode();
    start.addFrames(3);
    const std::string playlist = "<track id=\"v0\"><node id=\"N\"><attribute key=\"zuvStart\" type=\"7\">" +
                                 start.XMLRepresentation() +
                                 "</attribute><attribute key=\"zuvDuration\" type=\"7\">50</attribute></node></track>";
    failing.tracks()[0]->setTrack(zuv::parseXML(playlist), ZUVVantorTrack::kUpdateReplace, false);
    for (int i = 0; i < 5; ++i) decodeOne();
    EXPECT_EQ(failing.starts, 1);
    EXPECT_TRUE(log.contains("Track v0 failed in its frame step: no media for the item")) << log.text();
    EXPECT_TRUE(failing.tracks()[0]->itemPlaying()); // the step went on after the report failed
    failing.cleanUp();
}

// ---- what the output stage does once a frame is out ----------------------------------------------

namespace {

struct NotedEvent : ZUVFrameEventObject {
    std::vector<std::string> calls;
    void trigger(bool start) override { calls.push_back(start ? "start" : "stop"); }
    void cleanUp() override { calls.push_back("cleanUp"); }
};
struct FailingEvent : ZUVFrameEventObject {
    void trigger(bool) override { throw std::runtime_error("the daemon is gone"); }
};

// Notes the event scripts it runs and the thread it runs them on.
class ScriptNotingEngine : public ZUVVantor {
  public:
    using ZUVVantor::ZUVVantor;
    void runScriptEvent(const std::string &text) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(mutex);
        scripts.push_back(text + " on " + name);
    }
    std::vector<std::string> ranScripts() {
        std::lock_guard<std::mutex> lock(mutex);
        return scripts;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> scripts;
};

// Captured live input that pre-rolls until the test says otherwise.
struct FakeLiveInput : ZUVLiveInputBuffer {
    std::atomic<int> starts{0}, stops{0}, flushes{0};
    std::atomic<bool> prerolling{true};
    std::shared_ptr<ZUVVideoController> controller = ZUVGapInput::create();
    void start() override { ++starts; }
    void stop() override { ++stops; }
    bool preRoll() const override { return prerolling.load(); }
    void flushFrame(ZUVFrame *) override { ++flushes; }
    std::shared_ptr<ZUVVideoController> createController() override { return controller; }
};

// The timecodes the MIDI stand-in was sent: how many, and the last one's frames since midnight.
std::pair<int32_t, uint32_t> midiTimecodesSent(zuv::test::EngineFixture &plugIns, ZUVPlugInEntry *instance) {
#pragma pack(push, 1)
    struct {
        uint32_t stamp = 0;
        void *caller = nullptr;
        int32_t count = 0;
        uint64_t last = 0;
    } block;
#pragma pack(pop)
    EXPECT_FALSE(ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(&plugIns.engine, instance, ZUV_FOURCC('t', 's', 'n', 't'),
                                                               reinterpret_cast<ZUVPlugInParams *>(&block))));
    uint32_t frames = 0;
    const ZUVCSTimecodeValue last = block.last;
    zuvCSTimecode_getFramesSinceMidnight(&last, &frames);
    return {block.count, frames};
}

} // namespace

TEST_F(VantorStages, AFrameOutSendsItsMIDITimecodeStartsAndStopsItsEventsAndRunsItsScriptsOnTheEventThread) {
    LogCapture log;
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.load({"TestMIDI"}), ZUVPLUGIN_NOERR);
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set("broadcastMIDITimecode", int64_t(3)); // the frame's own timecode
    defaults.set("broadcastMIDIDevice", std::string("Test MIDI Out"));
    engine.reset();
    ScriptNotingEngine noting(&delegate, &plugIns.engine);
    const auto failure = noting.configureWithArguments(configuration());
    defaults.remove("broadcastMIDITimecode");
    defaults.remove("broadcastMIDIDevice");
    ASSERT_FALSE(failure);
    ASSERT_TRUE(noting.midiOutputPlugin());
    noting.pipeline()->preRollWithFrames(0);
    decodeOneFrame(noting);
    noting.masterClock()->renderTime()->addFrames(25); // well ahead: no frame is late
    ZUVFrame *first = decodeOneFrame(noting);

    auto started = std::make_shared<NotedEvent>(), stopped = std::make_shared<NotedEvent>();
    noting.stages().addStartStopEvent(stopped); // stopped by the next decoded frame
    ZUVFrame *frame = decodeOneFrame(noting);
    ASSERT_EQ(frame->eventStops().count(), 1u);
    EXPECT_EQ(decodeOneFrame(noting)->eventStops().count(), 0u); // once
    frame->eventStarts().add(std::make_shared<FailingEvent>()); // logged; the others still act
    frame->eventStarts().add(started);
    frame->eventScripts().add("first()");
    frame->eventScripts().add("second()");
    noting.outputFrame(first);
    noting.outputFrame(frame);
    EXPECT_EQ(started->calls, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(log.contains("An event failed in its start: the daemon is gone")) << log.text();
    EXPECT_EQ(stopped->calls, (std::vector<std::string>{"stop", "cleanUp"}));
    ASSERT_TRUE(waitUntil([&] { return noting.ranScripts().size() == 2; }));
    EXPECT_EQ(noting.ranScripts(), (std::vector<std::string>{"first() on event", "second() on event"}));
    const auto [sent, lastFrames] = midiTimecodesSent(plugIns, noting.midiOutputPlugin());
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(lastFrames, frame->timecode()->framesSinceMidnight());
    EXPECT_EQ(frame->broadcastTimecode()->ticks(), frame->timecode()->ticks());
    noting.cleanUp();
}

// A MIDI timecode mode set while the engine plays holds from the next decoded
// frame: each frame goes to the MIDI output with the timecode of the mode it
// was decoded in (1 the video track's remaining time, 2 its elapsed time, 3
// the frame's own timecode, 0 none at all).
TEST_F(VantorStages, AMIDITimecodeModeSetAtRunTimeReachesTheMIDIOutputFromTheNextDecodedFrame) {
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.load({"TestMIDI"}), ZUVPLUGIN_NOERR);
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set("broadcastMIDITimecode", int64_t(3));
    defaults.set("broadcastMIDIDevice", std::string("Test MIDI Out"));
    engine.reset();
    engine = std::make_unique<ZUVVantor>(&delegate, &plugIns.engine);
    const auto failure = engine->configureWithArguments(configuration());
    defaults.remove("broadcastMIDITimecode");
    defaults.remove("broadcastMIDIDevice");
    ASSERT_FALSE(failure);
    ASSERT_TRUE(engine->midiOutputPlugin());
    ASSERT_EQ(engine->broadcastTimecode(), 3);

    // A 100-frame gap on v0 gives the video track its elapsed and remaining time.
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 1);
    const ZUVVantorTrack::Ptr track = engine->tracks().at(0);
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"G\"><resource type=\"5\"></resource>"
                                  "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">100</attribute></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    ZUVFramePipeline *pipeline = engine->pipeline();
    const auto passOn = [&](bool output) {
        for (uint32_t stage : {1u, 2u, 3u}) {
            ZUVFrame *frame = pipeline->beginFrameForStage(stage, 0);
            if (stage == 3 && output) engine->outputFrame(frame);
            pipeline->endFrame(frame, stage);
        }
    };
    passOn(false);
    for (int i = 0; i < 3; ++i) {
        decodeOneFrame(*engine);
        passOn(false);
    }
    ASSERT_TRUE(track->itemPlaying());

    // What a frame decoded now must send: nothing with mode 0.
    const auto framesOf = [](const ZUVProjectTimecode::Ptr &time) { return time ? time->framesSinceMidnight() : 0u; };
    const auto decodeExpecting = [&](int32_t mode) -> std::optional<uint32_t> {
        ZUVFrame *frame = decodeOneFrame(*engine);
        switch (mode) {
        case 1: return framesOf(track->remaining());
        case 2: return framesOf(track->elapsed());
        case 3: return frame->timecode()->framesSinceMidnight();
        default: return std::nullopt;
        }
    };
    int32_t sentBefore = midiTimecodesSent(plugIns, engine->midiOutputPlugin()).first;
    const auto expectSent = [&](const std::optional<uint32_t> &expected, const std::string &what) {
        passOn(true);
        const auto [sent, last] = midiTimecodesSent(plugIns, engine->midiOutputPlugin());
        EXPECT_EQ(sent, sentBefore + (expected ? 1 : 0)) << what;
        if (expected) EXPECT_EQ(last, *expected) << what;
        sentBefore = sent;
    };
    int32_t previous = 3;
    for (const int32_t mode : {2, 1, 0, 3, 2}) {
        const std::string what = "from mode " + std::to_string(previous) + " to " + std::to_string(mode);
        const std::optional<uint32_t> earlier = decodeExpecting(previous);
        engine->setBroadcastTimecode(mode);
        EXPECT_EQ(engine->broadcastTimecode(), mode);
        const std::optional<uint32_t> next = decodeExpecting(mode);
        expectSent(earlier, what + ", the frame before");
        expectSent(next, what + ", the frame after");
        previous = mode;
    }
    // The three modes' timecodes differ, so each row above tells them apart.
    ZUVFrame *frame = decodeOneFrame(*engine);
    const uint32_t elapsed = framesOf(track->elapsed()), remaining = framesOf(track->remaining());
    EXPECT_GT(elapsed, 0u);
    EXPECT_NE(elapsed, remaining);
    EXPECT_NE(frame->timecode()->framesSinceMidnight(), elapsed);
    EXPECT_NE(frame->timecode()->framesSinceMidnight(), remaining);
    passOn(false);
    engine->cleanUp();
}

TEST_F(VantorStages, LiveModeMakesTheBackgroundTransparentAndPutsCapturedInputOnItsOwnTrackOncePreRolled) {
    // Without captured input: transparent background and live sound at the next frame.
    for (const char *command : {"channel C", "tracks v0T", "transparentBackground"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    EXPECT_FLOAT_EQ(engine->backgroundAlpha(), 1.0f);
    engine->pipeline()->preRollWithFrames(0);
    decodeOneFrame(*engine);
    EXPECT_FLOAT_EQ(engine->backgroundAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(engine->liveVolume(), 1.0f);
    EXPECT_FALSE(engine->switchToLiveMode());
    EXPECT_EQ(engine->tracks().size(), 1u);

    // Captured input (live input 4) switches at configuration, once the buffer has pre-rolled.
    engine.reset();
    std::vector<std::string> list = configuration();
    list[10] = "4";
    engine = std::make_unique<ZUVVantor>(&delegate);
    ASSERT_FALSE(engine->configureWithArguments(list));
    for (const char *command : {"channel C", "tracks v0T"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    auto live = std::make_shared<FakeLiveInput>();
    engine->setLiveInputBuffer(live);
    EXPECT_TRUE(engine->switchToLiveMode());
    engine->pipeline()->preRollWithFrames(0);
    ZUVFrame *first = decodeOneFrame(*engine);
    EXPECT_TRUE(engine->switchToLiveMode()); // still pre-rolling
    EXPECT_EQ(engine->tracks().size(), 1u);
    live->prerolling = false;
    decodeOneFrame(*engine);
    EXPECT_FALSE(engine->switchToLiveMode());
    const auto tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->identifier(), "vl"); // drawn first
    EXPECT_EQ(tracks[0]->videoController(), live->controller);
    EXPECT_EQ(tracks[0]->composition(), engine->renderVideoStandard());
    EXPECT_TRUE(tracks[0]->visible() && tracks[0]->enabled());
    EXPECT_FLOAT_EQ(engine->backgroundAlpha(), 0.0f);
    decodeOneFrame(*engine);
    EXPECT_EQ(engine->tracks().size(), 2u); // once

    // Every output frame is handed to the buffer.
    engine->masterClock()->renderTime()->addFrames(25);
    engine->outputFrame(first);
    EXPECT_EQ(live->flushes, 1);
    engine->cleanUp();
}

// ---- a configured engine on a simulated card --------------------------------------------------


TEST_F(VantorStages, PlaySentToAnEngineOnASimulatedCardRunsFramesOntoTheCardPauseAndPlayThenTearDownEndsTheStages) {
    engine.reset();
    zuv::test::TempFolder card;
    declareCards({enginetest::card("AJA", "AjaV", {mode("AJA 625i 25 8 Bit", 1, 720, 576, 25)}, {audio("AJA Audio", 2)},
                                   {{"FrameDestination", card.file("frames")}})});
    std::vector<std::string> list = configuration();
    list[19] = "1"; // the AJA card and its audio device
    engine = std::make_unique<ZUVVantor>(&delegate);
    const auto failure = engine->configureWithArguments(list);
    ASSERT_FALSE(failure) << *failure;
    ASSERT_EQ(engine->outputComponent()->name(), "AJA");
    LogCapture log;
    auto live = std::make_shared<FakeLiveInput>();
    engine->setLiveInputBuffer(live);
    for (const char *command : {"channel C", "tracks v0T,g0T", "play"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    EXPECT_EQ(engine->mode(), uint32_t(ZUVVantor::kModePlay));
    ASSERT_TRUE(waitUntil([&] { return framesWritten(card.file("frames")) >= 10; })) << log.text();
    for (uint32_t stage = 0; stage < ZUVFramePipeline::kStages; ++stage)
        EXPECT_GE(engine->pipeline()->totalFramesForStage(stage), 10u) << stage;
    EXPECT_EQ(frameHeadersWritten(card.file("frames"))[0].length, 720u * 576u * 2u); // '2vuy' pictures of the mode

    engine->setRenderMode(ZUVVantor::kModePause);
    const uint64_t output = engine->pipeline()->totalFramesForStage(3);
    ASSERT_TRUE(waitUntil([&] { return engine->pipeline()->totalFramesForStage(3) >= output + 10; }));
    const size_t held = framesWritten(card.file("frames")); // the card keeps its last picture
    ASSERT_TRUE(waitUntil([&] { return engine->pipeline()->totalFramesForStage(3) >= output + 20; }));
    EXPECT_EQ(framesWritten(card.file("frames")), held);
    engine->setRenderMode(ZUVVantor::kModePlay);
    const size_t resumedFrom = framesWritten(card.file("frames"));
    ASSERT_TRUE(waitUntil([&] { return framesWritten(card.file("frames")) >= resumedFrom + 5; }));

    EXPECT_EQ(live->starts, 1); // with the first Play only
    EXPECT_GE(live->flushes, 10);  // every output frame
    engine->cleanUp();
    expectEngineThreadsEnded(*engine, log);
    EXPECT_EQ(live->stops, 1); // at tear-down
    EXPECT_FALSE(engine->liveInputBuffer());
    std::lock_guard<std::mutex> lock(delegate.mutex);
    EXPECT_EQ(delegate.modes, (std::vector<std::string>{"Play", "Pause", "Play"}));
}

// ---- schedule updates, resources, finish reports and field passes ------------------------------

namespace {

ZUVVantor::Resource scriptResource(const std::string &text) { return ZUVVantor::Resource{nullptr, nullptr, text}; }

} // namespace

TEST(VantorFieldPasses, ProgressiveRendersOnePassInterlacedModeOneStartsWithFieldOneModeZeroWithFieldTwo) {
    struct Case {
        int32_t mode;
        std::vector<std::tuple<int32_t, bool, int32_t>> passes; // field, first, "interlaceField"
    };
    for (const Case &c : {Case{2, {{0, true, 0}}}, Case{1, {{1, true, 1}, {2, false, 0}}},
                          Case{0, {{2, true, 0}, {1, false, 1}}}}) {
        std::vector<std::tuple<int32_t, bool, int32_t>> passes;
        for (const ZUVVantorRender::FieldPass &pass : ZUVVantorRender::fieldPassesForInterlaceMode(c.mode))
            passes.emplace_back(pass.field, pass.firstField, pass.interlaceField);
        EXPECT_EQ(passes, c.passes) << "interlace mode " << c.mode;
    }
}

TEST_F(VantorStages, ARemovalBeforeTheFirstPlayReturnsAtOnce) {
    LogCapture log;
    engine->schedule().setRemoveResourceWaitSeconds(600); // would hang the test if it waited for a render stage
    engine->schedule().setResourceForUID("R", scriptResource("script"));
    engine->schedule().removeResourceSchedule("R");
    EXPECT_FALSE(engine->resourceForUID("R"));
    EXPECT_TRUE(log.contains("Removing QTZ resource with ID R")) << log.text();
}

// Plays, then removes the resource "R" while the test holds the render lock as
// the render stage does for a frame; whileInside runs before the lock is let go.
static void removeWhileInsideAFrame(ZUVVantor &engine, double waitSeconds, const std::function<void()> &whileInside) {
    engine.schedule().setRemoveResourceWaitSeconds(waitSeconds);
    engine.schedule().setResourceForUID("R", scriptResource("script"));
    engine.setRenderMode(ZUVVantor::kModePlay);
    std::future<void> removal;
    {
        std::lock_guard<std::mutex> insideFrame(engine.renderMutex());
        removal = std::async(std::launch::async, [&] { engine.schedule().removeResourceSchedule("R"); });
        whileInside();
        EXPECT_NE(removal.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
        EXPECT_TRUE(engine.resourceForUID("R")); // never while a frame may still draw it
    }
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(engine.resourceForUID("R"));
    engine.cleanUp();
}

TEST_F(VantorStages, ARemovalWhileTheRenderStageIsInsideAFrameWaitsForThatFrameToFinish) {
    removeWhileInsideAFrame(*engine, 120, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
}

TEST_F(VantorStages, ARemovalTheRenderStageDoesNotTakeInTimeIsLoggedAndDoneUnderTheRenderLock) {
    LogCapture log;
    removeWhileInsideAFrame(*engine, 0.2, [&] {
        EXPECT_TRUE(waitUntil([&] { return log.contains("Render stage did not take the removal of resource R"); }))
            << log.text();
    });
}

TEST_F(VantorStages, LoadResourcesLoadsANodeOnceAndRemoveResourcesDropsIt) {
    LogCapture log;
    const auto load = [&](const std::string &script) {
        engine->scheduleUpdate(zuv::parseXML(
            "<loadResources><node id=\"E\"><attribute key=\"zuvEventScript\" type=\"0\">" + script +
            "</attribute><resource type=\"6\">script</resource></node>"
            "<node id=\"Q\"><resource type=\"1\">/nonexistent/Missing.qtz</resource></node>"
            "<node id=\"X\"><resource type=\"6\">a</resource><resource type=\"6\">b</resource></node></loadResources>"));
    };
    load("first");
    load("second");
    ASSERT_TRUE(engine->resourceForUID("E"));
    EXPECT_EQ(engine->resourceForUID("E")->script, "first");
    ASSERT_TRUE(engine->resourceForUID("Q"));
    EXPECT_TRUE(engine->resourceForUID("Q")->composition);
    EXPECT_FALSE(engine->resourceForUID("X")); // two resources: not a loadable node
    EXPECT_EQ(occurrences(log.text(), "Loading QTZ file /nonexistent/Missing.qtz with ID Q"), 1u) << log.text();
    EXPECT_TRUE(log.contains("Could not load Quartz Composition /nonexistent/Missing.qtz")) << log.text();
    engine->scheduleUpdate(zuv::parseXML("<removeResources><node id=\"E\"/><node id=\"Q\"/></removeResources>"));
    EXPECT_FALSE(engine->resourceForUID("E"));
    EXPECT_FALSE(engine->resourceForUID("Q"));
}

TEST_F(VantorStages, APlaylistUpdateSetsTheNamedTracksOnceAndUnlocksThemAll) {
    for (const char *command : {"channel C", "tracks v0T,g0T,g1T"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    const std::vector<ZUVVantorTrack::Ptr> all = engine->tracks();
    ASSERT_EQ(all.size(), 3u);
    for (const auto &track : all) track->setLockUpdate(true);
    const std::string node = "<node id=\"%\"><attribute key=\"zuvDuration\" type=\"7\">50</attribute></node>";
    const auto nodeWith = [&](const std::string &id) {
        std::string text = node;
        text.replace(text.find('%'), 1, id);
        return text;
    };
    engine->scheduleUpdate(zuv::parseXML("<playlist action=\"replace\"><track id=\"v0\">" + nodeWith("A") +
                                         "</track><track id=\"g0\">" + nodeWith("B") + "</track><track id=\"g0\">" +
                                         nodeWith("C") + "</track></playlist>"));
    const auto holds = [](const ZUVVantorTrack::Ptr &track, const std::string &id) {
        return track->encodeToXML()->XMLString().find("id=\"" + id + "\"") != std::string::npos;
    };
    EXPECT_TRUE(holds(all[0], "A"));
    EXPECT_FALSE(holds(all[1], "B")); // two elements for g0: ignored
    EXPECT_FALSE(holds(all[1], "C"));
    for (const auto &track : all) EXPECT_FALSE(track->lockUpdate()) << track->identifier();
}

// A live schedule entry names the item it plays by node id: it plays the
// resource loaded for that item and is reported under its own id.
TEST_F(VantorStages, ANodeWhoseResourceNamesAnotherNodePlaysThatNodesResourceAndReportsItself) {
    for (const char *command : {"channel C", "tracks v0T"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    engine->pipeline()->preRollWithFrames(0);
    const auto composition = ZUVQuartzLocalComposition::create("/graphics/item.qtz", nullptr);
    ZUVVantor::Resource loaded;
    loaded.composition = composition;
    engine->schedule().setResourceForUID("ITEM", loaded);
    ZUVProjectTimecode start = *decodeOneFrame(*engine)->timecode();
    start.addFrames(2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"ENTRY\"><attribute key=\"zuvStart\" type=\"7\">" +
                                  start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">500</attribute>"
                                  "<resource type=\"257\">ITEM</resource></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    std::vector<std::string> reports;
    for (int i = 0; i < 5 && !track->itemPlaying(); ++i)
        for (const zuv::XMLNodePtr &report : decodeOneFrame(*engine)->events().items())
            reports.push_back(report->name() + " " + *report->attribute("id"));
    ASSERT_TRUE(track->itemPlaying());
    EXPECT_EQ(reports, std::vector<std::string>{"playingNode ENTRY"});
    EXPECT_EQ(track->resourceKind(), 1);
    EXPECT_EQ(track->resourceUID(), "ITEM");
    EXPECT_EQ(track->composition(), composition);
}

// What the entry played stays with the item for its next play.
TEST_F(VantorStages, AFinishedNodeLeavesTheResourceItPlayedToTheNodeItNames) {
    for (const char *command : {"channel C", "tracks v0T"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    engine->pipeline()->preRollWithFrames(0);
    for (const char *item : {"ITEM", "ENTRY"}) {
        ZUVVantor::Resource script;
        script.script = std::string("run ") + item;
        engine->schedule().setResourceForUID(item, script);
    }
    ZUVProjectTimecode start = *decodeOneFrame(*engine)->timecode();
    start.addFrames(2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"ENTRY\"><attribute key=\"zuvStart\" type=\"7\">" +
                                  start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">500</attribute>"
                                  "<resource type=\"262\">ITEM</resource></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    ZUVFrame *frame = nullptr;
    for (int i = 0; i < 5 && !track->itemPlaying(); ++i) frame = decodeOneFrame(*engine);
    ASSERT_TRUE(track->itemPlaying());
    engine->engineTrackFinishedPlayingEventAtFrame(*track, frame, 0);
    const std::optional<ZUVVantor::Resource> kept = engine->resourceForUID("ITEM");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->script, "run ITEM");
    EXPECT_TRUE(engine->resourceForUID("ENTRY")) << "only the resource played is the finish's concern";
}

TEST_F(VantorStages, AFinishReportsReplayAndSkippedFromItsFlagsAndTheOtherCallbacksReportTheirNode) {
    for (const char *command : {"channel C", "tracks v0T"})
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    ZUVFramePipeline *pipeline = engine->pipeline();
    pipeline->preRollWithFrames(0);
    const auto decodeOne = [&] { return decodeOneFrame(*engine); };
    ZUVProjectTimecode start = *decodeOne()->timecode();
    start.addFrames(2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"N\"><attribute key=\"zuvStart\" type=\"7\">" +
                                  start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">500</attribute></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    // The pipeline's ten frames are enough: the test decodes no more than it must.
    ZUVFrame *frame = nullptr;
    for (int i = 0; i < 5 && !track->itemPlaying(); ++i) frame = decodeOne();
    ASSERT_TRUE(track->itemPlaying());
    struct Case {
        uint32_t flags;
        const char *replay, *skipped;
    };
    for (const Case &c : {Case{0, "F", "F"}, Case{1, "T", "F"}, Case{2, "T", "F"}, Case{4, "T", "F"},
                          Case{8, "F", "T"}, Case{9, "T", "T"}}) {
        ZUVFrame::safeRemoveAll(frame->events());
        engine->engineTrackFinishedPlayingEventAtFrame(*track, frame, c.flags);
        const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
        ASSERT_EQ(reports.size(), 1u) << "flags " << c.flags;
        const zuv::XMLNode &report = *reports[0];
        EXPECT_EQ(report.name(), "finishedNode");
        EXPECT_EQ(*report.attribute("id"), "N");
        EXPECT_EQ(*report.attribute("trackID"), "v0");
        EXPECT_EQ(*report.attribute("replay"), c.replay) << "flags " << c.flags;
        EXPECT_EQ(*report.attribute("skipped"), c.skipped) << "flags " << c.flags;
        EXPECT_EQ(report.textFromSingleChildElementWithName("timecode"), frame->videoTimecode()->XMLRepresentation());
    }
    // The other reports: element, attributes in order, and the timecode child.
    struct Report {
        std::function<void(ZUVFrame *)> call;
        std::string element;
        bool timecode;
    };
    for (const Report &r : std::vector<Report>{
             {[&](ZUVFrame *f) { engine->engineTrackPausedEventAtFrame(*track, f); },
              "<pausedNode id=\"N\" trackID=\"v0\">", true},
             {[&](ZUVFrame *f) { engine->engineTrackWaitingForTriggerAtFrame(*track, f); }, "<stopFrameNode id=\"N\">",
              true},
             {[&](ZUVFrame *f) { engine->engineTrackSentTriggerAtFrame(*track, f); }, "<triggerNode id=\"N\">", true},
             {[&](ZUVFrame *f) { engine->engineTrackResetNodeStart(*track, "M", f); }, "<resetNode id=\"M\"/>", false},
         }) {
        ZUVFrame::safeRemoveAll(frame->events());
        r.call(frame);
        const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
        ASSERT_EQ(reports.size(), 1u) << r.element;
        const std::string text = reports[0]->XMLString();
        EXPECT_EQ(text.rfind(r.element, 0), 0u) << text;
        // Reports carry the frame's timecode with its date.
        const std::optional<std::string> timecode = reports[0]->textFromSingleChildElementWithName("timecode");
        EXPECT_EQ(timecode.has_value(), r.timecode) << text;
        if (timecode) {
            EXPECT_EQ(*timecode, frame->videoTimecode()->XMLRepresentation()) << text;
        }
    }
    ASSERT_FALSE(frame->videoTimecode()->isDuration()) << "the frames of the engine carry the date";
    engine->takeTrackEvents();
    engine->engineTrackRequestingCommand(*track, "playtrack");
    engine->engineTrackRequestingCommand(*track, "playtrack");
    EXPECT_EQ(engine->takeTrackEvents(), std::vector<std::string>{"playtrack v0"});
    engine->cleanUp();
}

// ---- starts of clips and the media they take ---------------------------------------------------

namespace {

// A clip controller that notes what the engine does with it.
class NotingClip : public ZUVVideoController {
  public:
    int prepared = 0, started = 0, finished = 0;
    bool cuedMark = false;
    bool opened = true; // its file opened
    bool videoMediaAvailable() const override { return opened; }
    void prepareToReadAtTimecode(const ZUVProjectTimecode &, const ZUVTrackElementPtr &) override { ++prepared; }
    void startPlayingOnTrack(const ZUVTrackElementPtr &) override { ++started; }
    void finish() override { ++finished; }
    void setCued(bool cued) override { cuedMark = cued; }
    bool cued() const override { return cuedMark; }
};

std::string movieNode(const std::string &id, const ZUVProjectTimecode &start, int frames, int speedIndex,
                      const std::string &extra = "") {
    return "<node id=\"" + id + "\"><resource type=\"0\">/clips/" + id + ".mov</resource>" +
           "<attribute key=\"zuvName\" type=\"0\">Clip " + id + "</attribute>" +
           "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() + "</attribute>" +
           "<attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(frames) + "</attribute>" +
           "<attribute key=\"zuvPlaybackSpeed\" type=\"4\">" + std::to_string(speedIndex) + "</attribute>" + extra +
           "</node>";
}

} // namespace

// Two clips one after the other on v0, their decoders loaded ahead: each
// start reports the node with its track and name, only the clip at full speed
// starts its sound, the finish writes the as-run line, stops the sound and
// hands the decoder to the frame.
TEST_F(VantorStages, AMovieStartsWithItsReportAndItsSoundOnlyAtFullSpeed) {
    LogCapture log;
    zuv::test::TempFolder asRun;
    zuv::UserDefaults::standard().set("arlFolderPath", asRun.path());
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 2, "asRunLog <asRunLog arlFormat=\"1\"/>");
    ASSERT_TRUE(engine->asRunLog());
    ASSERT_TRUE(engine->audioOutput());
    ZUVProjectTimecode second = start;
    second.addFrames(3);
    auto clipA = std::make_shared<NotingClip>(), clipB = std::make_shared<NotingClip>();
    engine->schedule().setResourceForUID("A", ZUVVantor::Resource{clipA, nullptr, std::nullopt});
    engine->schedule().setResourceForUID("B", ZUVVantor::Resource{clipB, nullptr, std::nullopt});
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\">" +
                                  movieNode("A", start, 3, 0, "<attribute key=\"zuvEndEvent\" type=\"0\">gone</attribute>") +
                                  movieNode("B", second, 3, 3) + "</track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    const auto playUntil = [&](const std::string &uid) {
        for (int i = 0; i < 6; ++i) {
            ZUVFrame *frame = decodeOneFrame(*engine);
            if (track->currentNodeUID() == uid) return frame;
        }
        return static_cast<ZUVFrame *>(nullptr);
    };
    const auto reportsOf = [](ZUVFrame *frame) {
        std::vector<std::string> texts;
        for (const zuv::XMLNodePtr &report : frame->events().items()) texts.push_back(report->XMLString());
        return texts;
    };

    ZUVFrame *frame = playUntil("A");
    ASSERT_TRUE(frame);
    EXPECT_EQ(reportsOf(frame), std::vector<std::string>{"<playingNode id=\"A\" nodeUID=\"A\" trackID=\"v0\"><timecode>" +
                                                         start.XMLRepresentation() + "</timecode><name>Clip A</name></playingNode>"});
    EXPECT_TRUE(frame->flags() & ZUVVantor::kFrameFlagNodeStarted);
    EXPECT_EQ(track->videoController(), clipA);
    EXPECT_EQ(track->lockedUID(), "A");
    EXPECT_EQ(clipA->started, 1);
    EXPECT_EQ(clipA->prepared, 1);
    EXPECT_EQ(engine->audioOutput()->pendingAudioEvents(), 1u);

    frame = playUntil("B");
    ASSERT_TRUE(frame);
    const std::vector<std::string> reports = reportsOf(frame);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].rfind("<finishedNode id=\"A\" replay=\"F\" skipped=\"F\" trackID=\"v0\">", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1].rfind("<playingNode id=\"B\" nodeUID=\"B\" trackID=\"v0\">", 0), 0u) << reports[1];
    EXPECT_EQ(clipA->finished, 1);
    const std::vector<std::shared_ptr<void>> released = frame->releaseResources().items();
    EXPECT_NE(std::find(released.begin(), released.end(), std::static_pointer_cast<void>(clipA)), released.end());
    EXPECT_FALSE(engine->resourceForUID("A"));
    // A's start and stop; B, slowed, starts without sound.
    EXPECT_EQ(engine->audioOutput()->pendingAudioEvents(), 2u);
    EXPECT_EQ(occurrences(log.text(), "Start audio event at"), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Stop audio event at"), 1u) << log.text();
    EXPECT_TRUE(log.contains("Error, resource gone not found for track v0 at")) << log.text();
    const std::string asRunLine = zuv::test::readFile(engine->asRunLog()->currentPath());
    EXPECT_NE(asRunLine.find(",A.mov,Aired,A"), std::string::npos) << asRunLine;
    zuv::UserDefaults::standard().remove("arlFolderPath");
    engine->cleanUp();
}

// A clip whose file did not open goes by as "Skipped" in the as-run log, with
// no actual duration, and the diagnostics count it; the next clip airs.
TEST_F(VantorStages, AClipWhoseFileDidNotOpenIsLoggedAsSkipped) {
    LogCapture log;
    zuv::test::TempFolder asRun;
    zuv::UserDefaults::standard().set("arlFolderPath", asRun.path());
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 2, "asRunLog <asRunLog arlFormat=\"1\"/>");
    ASSERT_TRUE(engine->asRunLog());
    ZUVProjectTimecode second = start, third = start;
    second.addFrames(3);
    third.addFrames(6);
    auto broken = std::make_shared<NotingClip>(), good = std::make_shared<NotingClip>();
    broken->opened = false;
    engine->schedule().setResourceForUID("A", ZUVVantor::Resource{broken, nullptr, std::nullopt});
    engine->schedule().setResourceForUID("B", ZUVVantor::Resource{good, nullptr, std::nullopt});
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\">" + movieNode("A", start, 3, 0) + movieNode("B", second, 3, 0) +
                                  movieNode("C", third, 3, 0) + "</track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    for (int i = 0; i < 12 && track->currentNodeUID() != "C"; ++i) decodeOneFrame(*engine);
    ASSERT_EQ(track->currentNodeUID(), "C");
    const std::string lines = zuv::test::readFile(engine->asRunLog()->currentPath());
    const size_t skipped = lines.find(",A.mov,Skipped,A");
    ASSERT_NE(skipped, std::string::npos) << lines;
    EXPECT_NE(lines.find(",B.mov,Aired,B"), std::string::npos) << lines;
    // The line of A says nothing went out; B's says its three frames did.
    const std::string lineA = lines.substr(lines.rfind('\n', skipped) + 1, skipped - lines.rfind('\n', skipped));
    EXPECT_NE(lineA.find(",00:00:00:00,"), std::string::npos) << lineA;
    EXPECT_EQ(engine->diagnostics().skippedClips(), 1u);
    EXPECT_TRUE(log.contains("A.mov did not air on track v0: its media did not open")) << log.text();
    zuv::UserDefaults::standard().remove("arlFolderPath");
    engine->cleanUp();
}

// A gap plays the gap filler with its sound start and reports nothing; a
// placeholder plays nothing and says so.
TEST_F(VantorStages, GapsAndPlaceholdersNeverReport) {
    LogCapture log;
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 1);
    std::string playlist = "<track id=\"v0\">";
    for (const auto &[id, type] : {std::pair<const char *, int>{"G", 5}, {"P", 9}}) {
        playlist += std::string("<node id=\"") + id + "\"><resource type=\"" + std::to_string(type) +
                    "\"></resource><attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() +
                    "</attribute><attribute key=\"zuvDuration\" type=\"7\">2</attribute></node>";
        start.addFrames(2);
    }
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML(playlist + "</track>"), ZUVVantorTrack::kUpdateReplace, false);
    bool sawGap = false;
    for (int i = 0; i < 7; ++i) {
        ZUVFrame *frame = decodeOneFrame(*engine);
        EXPECT_EQ(frame->events().count(), 0u) << "frame " << i;
        sawGap = sawGap || std::dynamic_pointer_cast<ZUVGapInput>(track->videoController()) != nullptr;
    }
    EXPECT_TRUE(sawGap);
    EXPECT_FALSE(track->videoController());
    EXPECT_EQ(occurrences(log.text(), "Start audio event at"), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Stop audio event at"), 1u) << log.text();
    EXPECT_TRUE(log.contains("Error: Placeholder was not updated, playing nothing")) << log.text();
    engine->cleanUp();
}

// The next clip's decoder is made on the main thread, ready at its in point,
// unless the channel server had the clip loaded already.
TEST_F(VantorStages, TheNextClipIsPreloadedOnTheMainThreadUnlessItWasLoaded) {
    ZUVProjectTimecode start = tracksPlayingFrom("v0T,v1T", 100);
    auto loaded = std::make_shared<NotingClip>();
    engine->schedule().setResourceForUID("L", ZUVVantor::Resource{loaded, nullptr, std::nullopt});
    const std::vector<ZUVVantorTrack::Ptr> all = engine->tracks();
    all[0]->setTrack(zuv::parseXML("<track id=\"v0\">" + movieNode("N", start, 3, 0) + "</track>"),
                     ZUVVantorTrack::kUpdateReplace, false);
    all[1]->setTrack(zuv::parseXML("<track id=\"v1\">" + movieNode("L", start, 3, 0) + "</track>"),
                     ZUVVantorTrack::kUpdateReplace, false);
    decodeOneFrame(*engine); // both tracks take their playlist: the clips are next
    // Blocks on the main thread run in the order they were posted: the
    // preloads first, then this one.
    bool done = false;
    zuv::RunLoop::main()->performAsync([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] {
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.01, true);
        return done;
    }));
    const std::shared_ptr<ZUVVideoController> preloaded = all[0]->preloadedResource();
    ASSERT_TRUE(preloaded);
    EXPECT_EQ(preloaded->resourcePath(), "/clips/N.mov");
    EXPECT_TRUE(preloaded->preload());
    EXPECT_FALSE(all[1]->preloadedResource());
    engine->cleanUp();
}

// A clip cued on its track starts without a new decoder and is reported like
// any other; a looping finish leaves the decoder running.
TEST_F(VantorStages, ACuedClipStartsWithItsDecoderAndTheFullReportAndALoopLeavesItRunning) {
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\">" + movieNode("Q", start, 3, 0) + "</track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    auto cued = std::make_shared<NotingClip>();
    cued->setCued(true);
    track->setVideoController(cued);
    ZUVFrame *frame = nullptr;
    for (int i = 0; i < 4 && track->currentNodeUID() != "Q"; ++i) frame = decodeOneFrame(*engine);
    ASSERT_EQ(track->currentNodeUID(), "Q");
    EXPECT_EQ(track->videoController(), cued);
    EXPECT_FALSE(cued->cued());
    EXPECT_EQ(cued->started, 0); // it runs already
    EXPECT_FALSE(engine->resourceForUID("Q"));
    const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->XMLString(), "<playingNode id=\"Q\" nodeUID=\"Q\" trackID=\"v0\"><timecode>" +
                                           start.XMLRepresentation() + "</timecode><name>Clip Q</name></playingNode>");

    // A loop keeps the decoder running but takes it off the track and out of the dictionary.
    engine->schedule().setResourceForUID("Q", ZUVVantor::Resource{cued, nullptr, std::nullopt});
    const size_t audioEvents = engine->audioOutput()->pendingAudioEvents();
    engine->engineTrackFinishedPlayingEventAtFrame(*track, frame, ZUVVantorTrack::kFinishLoop);
    EXPECT_EQ(cued->finished, 0);
    EXPECT_FALSE(track->videoController());
    EXPECT_FALSE(engine->resourceForUID("Q"));
    EXPECT_EQ(engine->audioOutput()->pendingAudioEvents(), audioEvents);
    engine->cleanUp();
}

// A node that controls an infinite graphic takes it off air while it plays;
// the next node without that control puts it back.
TEST_F(VantorStages, AClipWithInfiniteTrackControlTakesTheInfiniteGraphicOffWhileItPlays) {
    ZUVProjectTimecode start = tracksPlayingFrom("v0T,g1T", 2);
    ZUVProjectTimecode second = start;
    second.addFrames(2);
    const std::vector<ZUVVantorTrack::Ptr> all = engine->tracks();
    all[1]->setInfinite(true);
    engine->schedule().setResourceForUID("X", ZUVVantor::Resource{std::make_shared<NotingClip>(), nullptr, std::nullopt});
    engine->schedule().setResourceForUID("Y", ZUVVantor::Resource{std::make_shared<NotingClip>(), nullptr, std::nullopt});
    all[0]->setTrack(zuv::parseXML("<track id=\"v0\">" +
                                   movieNode("X", start, 2, 0, "<attribute key=\"zuvInfiniteTrackg1\" type=\"3\">T</attribute>") +
                                   movieNode("Y", second, 2, 0) + "</track>"),
                     ZUVVantorTrack::kUpdateReplace, false);
    for (const auto &[uid, at, off] : {std::tuple<const char *, ZUVProjectTimecode, bool>{"X", start, true}, {"Y", second, false}}) {
        for (int i = 0; i < 4 && all[0]->currentNodeUID() != uid; ++i) decodeOneFrame(*engine);
        ASSERT_EQ(all[0]->currentNodeUID(), uid);
        const ZUVProjectTimecode::Ptr changed = off ? all[1]->disableAtTimecode() : all[1]->enableAtTimecode();
        ASSERT_TRUE(changed) << uid;
        EXPECT_EQ(changed->ticks(), at.ticks()) << uid;
        EXPECT_FALSE(off ? all[1]->enableAtTimecode() : all[1]->disableAtTimecode()) << uid;
    }
    engine->cleanUp();
}

// "loadResources" makes a clip's decoder once: loaded again it is only
// prepared again and keeps its cued mark. Stills and graphic movies get the
// application's composition for them.
TEST_F(VantorStages, LoadResourcesMakesADecoderOnceAndCompositionsForStillsAndGraphicMovies) {
    LogCapture log;
    const std::string document = "<loadResources><node id=\"M\"><resource type=\"0\">/clips/M.mov</resource>"
                                 "<attribute key=\"zuvInPoint\" type=\"7\">50</attribute></node>"
                                 "<node id=\"S\"><resource type=\"10\">/clips/S.wav</resource></node>"
                                 "<node id=\"I\"><resource type=\"3\">/stills/I.png</resource></node>"
                                 "<node id=\"G\"><resource type=\"4\">/clips/G.mov</resource></node></loadResources>";
    engine->scheduleUpdate(zuv::parseXML(document));
    ASSERT_TRUE(engine->resourceForUID("M"));
    const std::shared_ptr<ZUVVideoController> decoder = engine->resourceForUID("M")->controller;
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->resourcePath(), "/clips/M.mov");
    ASSERT_TRUE(engine->resourceForUID("S"));
    EXPECT_TRUE(engine->resourceForUID("S")->controller);
    decoder->setCued(true);
    engine->scheduleUpdate(zuv::parseXML(document));
    EXPECT_EQ(engine->resourceForUID("M")->controller, decoder);
    EXPECT_TRUE(decoder->cued());
    for (const char *uid : {"I", "G"}) {
        ASSERT_TRUE(engine->resourceForUID(uid)) << uid;
        EXPECT_TRUE(engine->resourceForUID(uid)->composition) << uid;
    }
    EXPECT_EQ(occurrences(log.text(), "Loading IMG file /stills/I.png with ID I"), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Loading GRAPHICMOV file /clips/G.mov with ID G"), 1u) << log.text();
    engine->cleanUp();
}

namespace {

// A clip that counts a preparation overlapping another one or its start, and
// a preparation for the schedule (without a track) once a track took it on.
class HandOverClip : public ZUVVideoController {
  public:
    std::atomic<int> inside{0}, overlaps{0}, preparedOnAir{0}, started{0};
    void prepareToReadAtTimecode(const ZUVProjectTimecode &, const ZUVTrackElementPtr &track) override {
        if (inside.fetch_add(1) != 0) ++overlaps;
        if (!track && started.load() != 0) ++preparedOnAir;
        std::this_thread::sleep_for(std::chrono::microseconds(20)); // a decoder seeking
        --inside;
    }
    void startPlayingOnTrack(const ZUVTrackElementPtr &) override {
        if (inside.load() != 0) ++overlaps;
        ++started;
    }
};

} // namespace

// The schedule thread prepares a loaded clip again while a stage starts it:
// the two never prepare it at once, and once on air the schedule leaves it.
TEST_F(VantorStages, AClipLoadedAgainWhileItStartsIsPreparedByOneThreadAtATime) {
    ZUVProjectTimecode start = tracksPlayingFrom("v0T", 2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    // Each decoded frame is handed on through the later stages, so that the ring never fills.
    ZUVFramePipeline *pipeline = engine->pipeline();
    const auto handOn = [&] {
        for (uint32_t stage : {1u, 2u, 3u}) pipeline->endFrame(pipeline->beginFrameForStage(stage, 0), stage);
    };
    handOn();
    const auto playOneFrame = [&] {
        ZUVFrame *frame = decodeOneFrame(*engine);
        handOn();
        return frame;
    };
    for (int round = 0; round < 40; ++round) {
        const std::string uid = "M" + std::to_string(round);
        auto clip = std::make_shared<HandOverClip>();
        engine->schedule().setResourceForUID(uid, ZUVVantor::Resource{clip, nullptr, std::nullopt});
        track->setTrack(zuv::parseXML("<track id=\"v0\">" + movieNode(uid, start, 100, 0) + "</track>"),
                        ZUVVantorTrack::kUpdateReplace, false);
        const std::string load = "<loadResources><node id=\"" + uid + "\"><resource type=\"0\">/clips/" + uid +
                                 ".mov</resource></node></loadResources>";
        std::atomic<bool> stop{false};
        std::thread schedule([&] {
            while (!stop.load()) engine->scheduleUpdate(zuv::parseXML(load));
        });
        ZUVFrame *frame = nullptr;
        for (int i = 0; i < 6 && track->currentNodeUID() != uid; ++i) frame = playOneFrame();
        frame = playOneFrame(); // on air a while with the schedule still loading
        stop = true;
        schedule.join();
        ASSERT_EQ(track->currentNodeUID(), uid);
        EXPECT_EQ(track->videoController(), clip);
        EXPECT_EQ(clip->started.load(), 1) << uid;
        EXPECT_EQ(clip->overlaps.load(), 0) << uid;
        EXPECT_EQ(clip->preparedOnAir.load(), 0) << uid;
        start = *frame->timecode();
        start.addFrames(2);
    }
    engine->cleanUp();
}

// A live-input node without live input on the channel plays nothing but is
// reported with the audio device's channel count.
TEST_F(VantorStages, ALiveNodeWithoutLiveInputIsReportedWithTheAudioChannels) {
    LogCapture log;
    const ZUVProjectTimecode start = tracksPlayingFrom("v0T", 2);
    const ZUVVantorTrack::Ptr track = engine->tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"L\"><resource type=\"2\">Live</resource>"
                                  "<attribute key=\"zuvName\" type=\"0\">Studio</attribute>"
                                  "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">5</attribute></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    ZUVFrame *frame = nullptr;
    for (int i = 0; i < 4 && track->currentNodeUID() != "L"; ++i) frame = decodeOneFrame(*engine);
    ASSERT_EQ(track->currentNodeUID(), "L");
    EXPECT_FALSE(track->videoController());
    const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->XMLString(), "<playingNode id=\"L\" nodeUID=\"L\" trackID=\"v0\"><timecode>" +
                                           start.XMLRepresentation() + "</timecode><audioTracks>" +
                                           std::to_string(engine->audioDevice()->channels()) +
                                           "</audioTracks><name>Studio</name></playingNode>");
    EXPECT_TRUE(log.contains("Live input event without a controller, live input probably disabled for this channel"))
        << log.text();
    engine->cleanUp();
}
