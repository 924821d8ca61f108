// The SurfaceBridgePlugIn bundle loaded by the plug-in engine with the
// message port and task plug-ins, a companion process it launches, and a real
// OpenGL context: set-up, frames read back from the texture with their audio,
// a companion that keeps a surface locked or exits, ducklings and the
// handover, the filter selectors, and the companion's end.
#include "plugins/Deinterlacer/DeinterlacerPlugIn.h"
#include "plugins/MachPortPlugIn/MachPortPlugIn.h"
#include "plugins/common/tests/observer/RecordingObserverTestSupport.h"
#include "platform/base/RunLoop.h"
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgePlugIn.h"
#include "plugins/TaskManager/TaskManager.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/gl/ZUVGLSharedSurface.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

using namespace zuv;
using namespace zuv::test;
using namespace std::chrono_literals;

namespace {

// Runs this thread's run loop in slices of 10 ms between looks at the condition, so work scheduled
// on that loop goes on while the test waits. The condition is asked before the clock, so one that
// already holds succeeds whatever the limit.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        RunLoop::current()->run(RunLoop::DefaultMode, 0.01);
    }
    return true;
}

// What the texture selector returned. The audio pointer is borrowed from the plug-in, not a copy.
struct Texture {
    int32_t id = 0, width = 0, height = 0;
    const uint8_t *audio = nullptr;
    int32_t audioSize = 0;
};

// Holds the bridge instance under test, any further instances, the GL context and the process ids
// of launched companions, so that teardown can free the instances and wait for the processes.
class SurfaceBridge : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        installRecordingObserver(engine);
        loadInstance({"SurfaceBridgePlugIn", "MachPortPlugIn", "TaskManager", "Deinterlacer"}, "SurfaceBridgePlugIn");
        std::string error;
        context_ = GLContext::create(&error);
        ASSERT_TRUE(context_) << error;
    }
    void TearDown() override {
        // The extra instances go before the base's teardown, and the observer goes last, after the
        // bridge instances that were told of it.
        for (ZUVPlugInEntry *other : others_) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
        }
        BuiltPlugInTest::TearDown();
        instance = nullptr;
        // every companion ends with the last instance; one that does not is ended here, by its process id
        for (pid_t pid : pids_) {
            // Signal 0 delivers nothing and just asks whether the process exists. An exited child
            // that has not been reaped still counts as existing, so this waits for the reaping
            // too.
            const bool ended = runUntil([&] { return kill(pid, 0) != 0; }, 10s);
            EXPECT_TRUE(ended) << "companion " << pid << " still runs";
            if (!ended) kill(pid, SIGKILL);
        }
        if (observer_) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, observer_->instance), ZUVPLUGIN_NOERR);
        }
    }

    // Looks the state up at each call, because an instance can move to another state in the
    // handover; do not keep the reference across one.
    SurfaceBridgeState &state(ZUVPlugInEntry *entry = nullptr) {
        return *static_cast<SurfaceBridgeLocals *>((entry ? entry : instance)->m_locals)->m_state;
    }
    // Goes through instance, so a test that frees it must point instance at a living one before
    // asking again.
    SurfaceBridgeGlobals &globals() { return *static_cast<SurfaceBridgeGlobals *>(instance->m_globals); }

    // The entry is freed in teardown; a test that makes it the main instance has to take it out of
    // others_, or it would be freed twice.
    ZUVPlugInEntry *another() {
        ZUVPlugInEntry *entry = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "SurfaceBridgePlugIn", &entry), ZUVPLUGIN_NOERR);
        if (entry) others_.push_back(entry);
        return entry;
    }
    // A failed assertion here leaves just this helper, and the calling test runs on.
    void init(int32_t width, int32_t height, int32_t fps, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<SurfaceBridgeInitParams> b;
        b.p = {context_.get(), width, height, fps, nullptr};
        ASSERT_EQ(callSelector(&engine.engine, of ? of : instance, kSurfaceBridgeInit, b), ZUVPLUGIN_NOERR);
    }
    // Hands the error back instead of asserting, as one test expects a failure.
    ZUVErr setValue(uint32_t selector, int32_t value, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<SurfaceBridgeValueParams> b;
        b.p.m_value = value;
        return callSelector(&engine.engine, of ? of : instance, selector, b);
    }
    // Call this before the launch whose notifications are to be counted.
    void observe() {
        observer_ = newRecordingObserver(&engine.engine);
        ASSERT_NE(observer_, nullptr);
        SelectorBlock<SurfaceBridgeObserverParams> b;
        b.p.m_observer = observer_->instance;
        ASSERT_EQ(call(kSurfaceBridgeSetObserver, b), ZUVPLUGIN_NOERR);
    }
    // Adds each comparison as 0 or 1; without an observer the answer is 0.
    size_t notified(uint32_t selector) {
        size_t count = 0;
        if (observer_)
            for (const RecordedCall &c : observer_->calls) count += c.selector == selector;
        return count;
    }
    // 'lnch' with the companion's options; its result.
    int32_t launch(const std::string &path, const std::vector<std::string> &options = {}) {
        Value::Array arguments(options.begin(), options.end());
        ZUVValueRef list = createValueRef(Value(std::move(arguments)));
        SelectorBlock<SurfaceBridgeLaunchParams> b;
        // The 7 is a value no test expects back, so a result left unwritten cannot pass for 0 or
        // 1.
        b.p = {path.c_str(), list, 0, 7};
        EXPECT_EQ(call(kSurfaceBridgeLaunch, b), ZUVPLUGIN_NOERR);
        ZUVValueRelease(list);
        if (state().m_task) {
            SelectorBlock<TaskManagerProcessIDParams> pid;
            callSelector(&engine.engine, state().m_task, kTaskManagerGetProcessID, pid);
            // An id of 0 or below must not be kept: kill would take it for a process group rather
            // than one companion.
            if (copyOf(pid.p.m_pid) > 0) pids_.push_back(copyOf(pid.p.m_pid));
        }
        return copyOf(b.p.m_result);
    }
    // A launch result of 1 does not yet mean a connection, so this also waits until the state says
    // connected.
    void launchConnected(const std::vector<std::string> &options = {}) {
        ASSERT_EQ(launch(ZUV_SURFACE_BRIDGE_COMPANION, options), 1);
        ASSERT_TRUE(runUntil([&] { return state().m_connected == 1; })) << "the companion answers";
    }
    // Counts from the start of the state, not from this call; to wait for three more frames, pass
    // the present count plus 3.
    bool framesArrived(uint32_t count, ZUVPlugInEntry *of = nullptr) {
        return runUntil([&] { return state(of).m_framesReceived >= count; });
    }
    Texture texture(int32_t frame, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<SurfaceBridgeTextureParams> b;
        b.p.m_frame = frame;
        // Starts at -1, so an ID of 0 shows that the plug-in itself answered that there is no
        // texture.
        b.p.m_tex_id = -1;
        EXPECT_EQ(callSelector(&engine.engine, of ? of : instance, kSurfaceBridgeGetTexture, b), ZUVPLUGIN_NOERR);
        return {copyOf(b.p.m_tex_id), copyOf(b.p.m_tex_w), copyOf(b.p.m_tex_h),
                static_cast<const uint8_t *>(copyOf(b.p.m_audioDataPtr)), copyOf(b.p.m_audioDataSize)};
    }
    // The first texel of a texture, as RGBA bytes.
    std::array<uint8_t, 4> firstTexel(const Texture &t, int32_t texelsWide) {
        // The GL calls need the context, which is held until return. glGetTexImage writes the
        // whole level, so texelsWide must be the real width in texels, which for packed 4:2:2 is
        // half the width in pixels.
        GLContext::Lock lock(*context_);
        std::vector<uint8_t> pixels(size_t(texelsWide) * size_t(t.height) * 4);
        glBindTexture(GL_TEXTURE_2D, GLuint(t.id));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return {pixels[0], pixels[1], pixels[2], pixels[3]};
    }
    // The companion's counter of a BGRA frame read back from its texture (B low, G high).
    uint32_t counterOf(const Texture &t) {
        // A counter of 300 is 0x012C: blue holds 0x2C and green 0x01, which gives 44 + 256 = 300.
        // The red 0x80 is constant and shows that the channels are not swapped.
        const auto texel = firstTexel(t, t.width);
        EXPECT_EQ(texel[0], 0x80);
        return uint32_t(texel[2]) | uint32_t(texel[1]) << 8;
    }
    // Asks about the companion launched last.
    bool companionRuns() { return !pids_.empty() && kill(pids_.back(), 0) == 0; }

    TempRoots roots_; // the companions inherit these roots
    std::shared_ptr<GLContext> context_;
    RecordingLog *observer_ = nullptr;
    std::vector<ZUVPlugInEntry *> others_;
    std::vector<pid_t> pids_;
};

} // namespace

// The record sizes of the selectors are written as numbers, so a changed parameter record fails
// here, while the sizes of globals and locals follow their structs.
TEST_F(SurfaceBridge, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "SurfaceBridgePlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"SurfaceBridgePlugIn", "SurfaceBridgePlugIn PlugIn - receive frame via ZUVGLSharedSurface",
                    ZUV_FOURCC('S', 'C', 'G', 'R'), ZUV_FOURCC('I', 'O', 'S', 'U'), uint32_t(sizeof(SurfaceBridgeGlobals)),
                    uint32_t(sizeof(SurfaceBridgeLocals)), "3DF4B5A5-B75B-485F-A972-4F1EE465EA8C"},
                   {{kSurfaceBridgeInit, 28},
                    {kSurfaceBridgeGetTexture, 32},
                    {kSurfaceBridgeSend, 16},
                    {kSurfaceBridgeLaunch, 24},
                    {kSurfaceBridgeSetMasterLocals, 16},
                    {kSurfaceBridgeObserveMessage, 28},
                    {kSurfaceBridgeSetObserver, 8},
                    {kSurfaceBridgeObserveConnected, 8},
                    {kSurfaceBridgeObserveTaskFinished, 12}});
}

TEST_F(SurfaceBridge, SetUpSettingsAndTheirBounds) {
    struct Case {
        int32_t width, height;
        uint32_t displayWidth;
    };
    // The 576 and 480 line pictures are widened to 16:9: 576 × 16 / 9 = 1024, and 480 × 16 / 9 =
    // 853.3, cut to 853. The other two keep their own width, 486 lines included.
    for (const Case c : {Case{720, 576, 1024}, Case{720, 480, 853}, Case{640, 360, 640}, Case{720, 486, 720}}) {
        init(c.width, c.height, 25);
        EXPECT_EQ(state().m_displayWidth, c.displayWidth) << c.width << "x" << c.height;
    }
    EXPECT_EQ(state().m_ringSize, 160u) << "50 frames × 3 + 10";
    EXPECT_EQ(state().m_timeout, 30000);
    ASSERT_EQ(setValue(kSurfaceBridgeSetBufferSize, 4), ZUVPLUGIN_NOERR);
    // The same rule as above with a buffer of 4: 4 × 3 + 10 = 22.
    EXPECT_EQ(state().m_ringSize, 22u);
    // The force is clamped to 0 to 5: 9 becomes 5, -1 becomes 0, and 2 stays.
    for (auto [given, stored] : {std::pair{9, 5}, std::pair{-1, 0}, std::pair{2, 2}}) {
        ASSERT_EQ(setValue(kSurfaceBridgeSetTerminationForce, given), ZUVPLUGIN_NOERR);
        EXPECT_EQ(state().m_terminationForce, stored) << given;
    }
    // Given in seconds, kept in milliseconds.
    ASSERT_EQ(setValue(kSurfaceBridgeSetTimeout, 3), ZUVPLUGIN_NOERR);
    EXPECT_EQ(state().m_timeout, 3000);
    SelectorBlock<SurfaceBridgeAudioFormatParams> format;
    // The sevens are markers: without a format the rate becomes -1 and the channel count must stay
    // untouched.
    format.p = {0.0f, 7, 7, 7};
    ASSERT_EQ(call(kSurfaceBridgeGetAudioFormat, format), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(format.p.m_rate), -1.0f) << "no audio format yet";
    EXPECT_EQ(copyOf(format.p.m_channels), 7);
    EXPECT_EQ(texture(1).id, 0) << "nothing arrived";
    SelectorBlock<SurfaceBridgeSendParams> send;
    send.p = {"head", "body"};
    EXPECT_EQ(call(kSurfaceBridgeSend, send), ZUVPLUGIN_NOERR) << "not connected: printed, not returned";
    // A missing program shows in the result field; the selector itself still returns no error,
    // which launch checks.
    EXPECT_EQ(launch("/no/such/SurfaceBridgeCompanion"), 0);
}

// Follows frames from the launch to the texture: the waiting phase, rising counters, a repeated
// request and a step back.
TEST_F(SurfaceBridge, FramesArriveInOrderWithTheirAudioOnceTheBufferHoldsEnough) {
    observe();
    // every message waits half a frame for its answer and the set-up messages go once: 5 frames a second
    // give them 100 ms, so a loaded machine still answers the audio format request in time
    init(64, 32, 5);
    ASSERT_EQ(setValue(kSurfaceBridgeSetBufferSize, 4), ZUVPLUGIN_NOERR);
    // the companion is found among the bundle's resources by its name
    const std::string resources = engine.folder.path() + "/SurfaceBridgePlugIn.bundle/Contents/Resources";
    std::filesystem::create_directories(resources);
    std::filesystem::copy_file(ZUV_SURFACE_BRIDGE_COMPANION, resources + "/SurfaceBridgeCompanion.app");
    // Neither the case nor the extension matches the copied file, so the lookup has to disregard
    // both.
    ASSERT_EQ(launch("surfacebridgecompanion"), 1);
    ASSERT_TRUE(runUntil([&] { return state().m_connected == 1; }));
    EXPECT_EQ(notified(kSurfaceBridgeNotifyConnected), 1u);

    SelectorBlock<SurfaceBridgeAudioFormatParams> format;
    ASSERT_EQ(call(kSurfaceBridgeGetAudioFormat, format), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(format.p.m_rate), 48000.0f);
    EXPECT_EQ(copyOf(format.p.m_bitrate), 16);
    EXPECT_EQ(copyOf(format.p.m_channels), 2);
    EXPECT_EQ(copyOf(format.p.m_format), 2) << "format flags 4";

    // nothing is handed out until buffer size + 10 frames have arrived
    while (state().m_framesReceived < 4 + 10) {
        // The count is taken before the request, so the wait below ends when a further frame has
        // come in.
        const uint32_t before = state().m_framesReceived;
        EXPECT_EQ(texture(1).id, 0) << before;
        ASSERT_TRUE(runUntil([&] { return state().m_framesReceived > before; }));
    }
    uint32_t last = 0;
    const void *lastAudio = nullptr;
    for (int32_t frame = 1; frame <= 5; ++frame) {
        const Texture t = texture(frame);
        ASSERT_NE(t.id, 0) << frame;
        EXPECT_EQ(t.width, 64);
        EXPECT_EQ(t.height, 32);
        const uint32_t counter = counterOf(t);
        // Asks for a rise, not a step of one, since a frame whose answer comes late may be
        // dropped.
        EXPECT_GT(counter, last) << "in order";
        last = counter;
        // These are 1920 sample frames of two 16-bit channels. The first and last byte both carry
        // the counter's low byte, which ties the whole block to its picture.
        ASSERT_EQ(t.audioSize, 7680);
        EXPECT_EQ(t.audio[0], uint8_t(counter));
        EXPECT_EQ(t.audio[7679], uint8_t(counter));
        lastAudio = t.audio;
    }
    const Texture again = texture(5);
    EXPECT_EQ(counterOf(again), last) << "the same frame number hands out the same frame";
    EXPECT_EQ(again.audio, lastAudio);
    // three frames back: the read index goes back by four, then reads on
    const uint32_t readIndex = state().m_readIndex;
    EXPECT_NE(texture(2).id, 0);
    const uint32_t ringSize = state().m_ringSize;
    ASSERT_EQ(ringSize, 22u);
    // The ring size is added before subtracting because the index is unsigned. From index 2: (2 +
    // 22 - 4 + 1) % 22 = 21.
    EXPECT_EQ(state().m_readIndex, (readIndex + ringSize - 4 + 1) % ringSize);
}

// The companion is told to keep the surface of frame 3 locked; the bridge must report it, skip
// that frame and go on.
TEST_F(SurfaceBridge, AFrameWhoseSurfaceStaysLockedIsDroppedAndTheNextArrives) {
    // 10 frames a second give each request 50 ms: a loaded machine still answers in time
    init(16, 8, 10);
    ASSERT_EQ(setValue(kSurfaceBridgeSetBufferSize, 1), ZUVPLUGIN_NOERR);
    // Capturing starts before the launch, so that no early message is missed.
    testing::internal::CaptureStdout();
    launchConnected({"--lock-frame", "3", "--format", "2vuy"});
    // The result is kept and asserted later, so that the capture is ended even if the frames do
    // not come.
    const bool arrived = framesArrived(6);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(arrived);
    EXPECT_NE(printed.find("kIOReturnCannotLock on locking"), std::string::npos);
    std::vector<uint32_t> counters;
    // Reads the ring directly. With a buffer of 1 it has 1 × 3 + 10 = 13 slots, so the first six
    // frames still lie in slots 0 to 5.
    for (uint32_t i = 0; i < 6; ++i) {
        ZUVPixelBufferRef frame = state().m_ring[i].m_pixelBuffer;
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(frame), GLSharedSurface::kPixelFormat2vuy);
        media::PixelBufferLock bytes(frame);
        counters.push_back(uint32_t(bytes.bytes()[0]) | uint32_t(bytes.bytes()[1]) << 8);
    }
    // an answer that comes after its request's time is dropped too, so only the order is fixed
    EXPECT_EQ(std::count(counters.begin(), counters.end(), 3u), 0) << "frame 3 was dropped";
    // is_sorted accepts equal neighbours, so adjacent_find is needed to rule out a frame stored
    // twice.
    EXPECT_TRUE(std::is_sorted(counters.begin(), counters.end()) &&
                std::adjacent_find(counters.begin(), counters.end()) == counters.end())
        << "in order, none twice";
    EXPECT_TRUE(std::any_of(counters.begin(), counters.end(), [](uint32_t c) { return c > 3u; }))
        << "the next one came";
    // '2vuy' goes through the packed 4:2:2 texture: half as many texels, Cb Y0 Cr Y1 each
    ASSERT_TRUE(framesArrived(11));
    // The 11 frames awaited above are the buffer size of 1 plus 10, the count from which textures
    // are handed out.
    const Texture t = texture(1);
    ASSERT_NE(t.id, 0);
    EXPECT_EQ(t.width, 16);
    // The width of 16 is in pixels; at two pixels a texel the texture is 8 texels wide.
    const auto texel = firstTexel(t, 8);
    EXPECT_EQ(texel[2], 0x80);
    EXPECT_EQ(texel[3], 0x40);
    // Cb carries the counter's low byte, as does the audio, so both come from one frame.
    EXPECT_EQ(uint8_t(t.audio[0]), texel[0]);
}

TEST_F(SurfaceBridge, ACompanionThatExitsClearsConnectedAndGetsNoMoreRequests) {
    observe();
    init(16, 8, 25);
    // One second, so that the reconnect loop gives up within the 5 s allowed below.
    ASSERT_EQ(setValue(kSurfaceBridgeSetTimeout, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(launch(ZUV_SURFACE_BRIDGE_COMPANION, {"--exit-after", "8"}), 1);
    // it may come and go between two looks at the state: the observer heard of it
    ASSERT_TRUE(runUntil([&] { return notified(kSurfaceBridgeNotifyConnected) >= 1; }));
    EXPECT_TRUE(runUntil([&] { return kill(pids_.back(), 0) != 0; }));
    ASSERT_TRUE(runUntil([&] { return state().m_connected == 0; }));
    EXPECT_GE(notified(kSurfaceBridgeNotifyInvalidated), 1u);
    // Taken once the connection is down; from here on the count must stand still.
    const uint32_t requested = state().m_framesRequested;
    // the reconnect loop finds no process and gives up after the time-out
    EXPECT_TRUE(runUntil([&] { return notified(kSurfaceBridgeNotifyTimeout) == 1; }, 5s));
    // At 25 frames a second this spans seven frame intervals, enough for a request timer still
    // running to show in the count.
    RunLoop::current()->run(RunLoop::DefaultMode, 0.3);
    EXPECT_EQ(state().m_framesRequested, requested);
    EXPECT_EQ(state().m_connected, 0);
    // the task plug-in's word of the exit: nothing is launched any more
    SelectorBlock<SurfaceBridgeTaskFinishedParams> finished;
    // The test plays the task plug-in here and calls the selector by hand with the bridge's own
    // task.
    finished.p = {state().m_task, 0};
    ASSERT_EQ(call(kSurfaceBridgeObserveTaskFinished, finished), ZUVPLUGIN_NOERR);
    EXPECT_EQ(state().m_launched, 0);
}

// Two instances share one companion: the first is the master, the second draws frames through it
// and later inherits its state.
TEST_F(SurfaceBridge, ADucklingIsServedByTheMasterAndTakesTheCompanionOverWhenTheMasterGoes) {
    init(16, 8, 25);
    ASSERT_EQ(setValue(kSurfaceBridgeSetBufferSize, 1), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *duckling = another();
    ASSERT_NE(duckling, nullptr);
    init(16, 8, 25, duckling);
    EXPECT_EQ(globals().m_master, instance);
    EXPECT_EQ(globals().m_ducklingCount, 1u);
    launchConnected();
    ASSERT_TRUE(framesArrived(12));
    const Texture fromMaster = texture(3);
    ASSERT_NE(fromMaster.id, 0);
    // Read before the duckling asks, because its request puts the next frame into this same
    // texture.
    const uint32_t masterCounter = counterOf(fromMaster);
    const Texture served = texture(1, duckling); // the master's next frame
    ASSERT_NE(served.id, 0);
    EXPECT_EQ(served.id, fromMaster.id) << "the master's texture";
    EXPECT_GT(counterOf(served), masterCounter);
    // The duckling's own frame number 1 plays no part: the master stood at 3 and moves on to 4.
    EXPECT_EQ(globals().m_masterFrame, 4u);

    // Kept to compare addresses after the master is gone: the state must survive the instance that
    // created it.
    SurfaceBridgeState *companionState = &state();
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
    // The duckling becomes the main instance and leaves others_, so that teardown frees it once.
    instance = duckling;
    others_.clear();
    EXPECT_EQ(globals().m_master, duckling);
    EXPECT_EQ(globals().m_ducklingCount, 0u);
    EXPECT_EQ(&state(duckling), companionState) << "the duckling runs on the master's state";
    EXPECT_TRUE(companionRuns());
    EXPECT_EQ(state().m_connected, 1);
    const uint32_t before = state().m_framesReceived;
    ASSERT_TRUE(framesArrived(before + 3)) << "frames keep coming for the duckling";
    // A jump from frame 4 to 100 must still give a texture.
    EXPECT_NE(texture(100).id, 0);
}

TEST_F(SurfaceBridge, TheFilterSelectorsGoToTheDeinterlacer) {
    EXPECT_EQ(setValue(kSurfaceBridgeDoShader, 1), ZUVPLUGIN_FAILED_ERR) << "no filter";
    ZUVPlugInEntry *filter = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "Deinterlacer", &filter), ZUVPLUGIN_NOERR);
    others_.push_back(filter);
    state().m_filter = filter; // the host's choice
    // Reads the filter's own locals, so the checks below show that the values arrived there, not
    // merely that the calls returned no error.
    auto &d = *static_cast<DeinterlacerLocals *>(filter->m_locals);
    ASSERT_EQ(setValue(kSurfaceBridgeDoShader, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(d.useShader, 1);
    ASSERT_EQ(setValue(kSurfaceBridgeMipMapping, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(d.mipmapping, 1);
    ASSERT_EQ(setValue(kSurfaceBridgeFieldOrder, 0), ZUVPLUGIN_NOERR);
    // The value is turned round on the way: field order 0 sets evenField to 1.
    EXPECT_EQ(d.evenField, 1);
}

TEST_F(SurfaceBridge, MessagesFromTheCompanionAreAnsweredAndTextsReachIt) {
    init(16, 8, 25);
    launchConnected();
    SelectorBlock<SurfaceBridgeMessageParams> message;
    ASSERT_EQ(call(kSurfaceBridgeObserveMessage, message), ZUVPLUGIN_NOERR);
    ZUVValueRef reply = copyOf(message.p.m_returnData);
    ASSERT_NE(reply, nullptr);
    const Value::Data &bytes = *valueOf(reply)->data();
    // Seven bytes: the six characters of the text and its terminating zero, which belongs to the
    // reply.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a test", 7));
    // The reply is the caller's to release.
    ZUVValueRelease(reply);
    // Longer than the 128 byte head field of the text message, so sending has to shorten it.
    const std::string longHead(300, 'h');
    SelectorBlock<SurfaceBridgeSendParams> send;
    send.p = {longHead.c_str(), "body"};
    EXPECT_EQ(call(kSurfaceBridgeSend, send), ZUVPLUGIN_NOERR);
    EXPECT_EQ(state().m_connected, 1) << "a head cut to its field goes out";
}
