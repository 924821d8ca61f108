// The LTC reader: its thresholds and time arithmetic, and the bundle loaded
// by the plug-in engine decoding libltc's signals from a test audio device.
#include "plugins/LtcReader/LTCReader.h"
#include "plugins/LtcReader/tests/LTCTestSignal.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/media/ZUVAudioInput.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/ZUVPlugInModule.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;
using namespace ltctest;

// ---- thresholds and SMPTE times ----------------------------------------------------------------
TEST(LTCReaderTimeConstants, ThresholdsFollowTheSampleRateOnly) {
    // At 48 kHz a half cell of LTC is 12 samples at 25 fps and 10 at 30 fps, with whole cells of
    // 24 and 20, so a long threshold of 16 separates them at either rate. That is why the
    // thresholds need not follow the frame rate.
    struct Case {
        double rate;
        uint32_t longThreshold, shortThreshold;
    };
    for (const Case &c : {Case{48000, 16, 6}, Case{44100, 15, 5}, Case{96000, 32, 14}, Case{12000, 4, 0}}) {
        for (int32_t fps : {25, 30}) {
            LTCReaderTimeConstants k;
            k.sampleRate = c.rate;
            k.frameRate = fps;
            ASSERT_TRUE(k.calculateTimes()) << c.rate;
            EXPECT_EQ(k.longThreshold, c.longThreshold) << c.rate;
            EXPECT_EQ(k.shortThreshold, c.shortThreshold) << c.rate;
            EXPECT_EQ(k.ticksPerSample, uint64_t(1.0e9 / c.rate));
            // The watchdog interval does follow the frame rate: 1.8 frame times, which is 0.072 s
            // at 25 fps.
            EXPECT_DOUBLE_EQ(k.watchdogInterval, 1.8 / fps);
        }
    }
    // at 48 kHz one bit cell of 25 fps LTC is 24 samples
    EXPECT_EQ(uint64_t(48000 / 25) / 80, 24u);
}

TEST(LTCReaderTimeConstants, RatesOutOfRangeAreRefusedAndChangeNothing) {
    // below about 11.7 kHz the short threshold would wrap to a value near 4 x 10^9
    for (double rate : {0.0, -48000.0, 11025.0, 8000.0}) {
        // Valid values are computed first, so that a short threshold still at 6 after the refusal
        // shows that it was not overwritten.
        LTCReaderTimeConstants k;
        k.sampleRate = 48000;
        ASSERT_TRUE(k.calculateTimes());
        k.sampleRate = rate;
        EXPECT_FALSE(k.calculateTimes()) << rate;
        EXPECT_EQ(k.shortThreshold, 6u);
        EXPECT_FALSE(LTCReaderTimeConstants::supportsSampleRate(rate));
    }
    LTCReaderTimeConstants k;
    k.sampleRate = 48000;
    k.frameRate = 0;
    EXPECT_FALSE(k.calculateTimes());
}

TEST(LTCSMPTETime, AddsFramesWithCarryAndDropFrameRules) {
    struct Case {
        uint32_t type;
        Time from;
        int add;
        Time to;
    };
    // The first two rows differ in the minute reached: minute 1 drops frames 0 and 1, minute 10
    // does not. The row with -1 borrows through seconds, minutes and hours, and 48 frames at base
    // 24 are two whole seconds.
    const Case cases[] = {
        {kLTCTime2997Drop, {0, 0, 59, 29}, 1, {0, 1, 0, 2}},
        {kLTCTime2997Drop, {0, 9, 59, 29}, 1, {0, 10, 0, 0}},
        {kLTCTime30Drop, {1, 0, 59, 28}, 2, {1, 1, 0, 2}},
        {kLTCTime30, {0, 0, 59, 29}, 1, {0, 1, 0, 0}},
        {kLTCTime25, {23, 59, 59, 24}, 1, {0, 0, 0, 0}},
        {kLTCTime24, {10, 0, 0, 0}, -1, {9, 59, 59, 23}},
        {kLTCTime2398, {0, 0, 0, 23}, 48, {0, 0, 2, 23}},
    };
    for (const Case &c : cases) {
        LTCSMPTETime t;
        // The type comes before setTime, which normalises at once: at the default base of 25,
        // 00:00:59:29 would turn into 00:01:00:04.
        t.time.type = c.type;
        t.setTime(c.from[0], c.from[1], c.from[2], c.from[3]);
        t.addFrames(c.add);
        EXPECT_EQ((Time{t.time.hours, t.time.minutes, t.time.seconds, t.time.frames}), c.to)
            << "type " << c.type << " + " << c.add;
    }
    // Both keep the default 25 fps type, so borrowing one frame from a full hour gives frame 24.
    LTCSMPTETime a, b;
    a.setTime(1, 0, 0, 0);
    b.setTime(0, 0, 0, 1);
    a.dropFrame = 1;
    LTCSMPTETime difference = a - b;
    EXPECT_EQ((Time{difference.time.hours, difference.time.minutes, difference.time.seconds, difference.time.frames}),
              (Time{0, 59, 59, 24}));
    EXPECT_EQ(difference.dropFrame, 0);
    LTCSMPTETime sum = difference + b;
    // sameTime looks at the four fields alone, so the drop flag that is still set in the first
    // time does not matter.
    EXPECT_TRUE(sum.sameTime(a));
}

TEST(LTCSMPTETime, TheDropFlagMovesOnlyTheThirtyFrameTypes) {
    // Pairs of the type before and after setting the flag: 30 and 29.97 fps go to their drop
    // forms, and the others stay.
    const std::pair<uint32_t, uint32_t> set[] = {{3, 2}, {4, 5}, {2, 2}, {1, 1}, {0, 0}, {11, 11}};
    for (auto [from, to] : set) {
        LTCSMPTETime t;
        t.time.type = from;
        t.setDropFrame(true);
        EXPECT_EQ(t.time.type, to) << from;
        t.setDropFrame(false);
        // Clearing does not restore the start: a time that began as 30 drop ends as 30 fps,
        // because nothing remembers the earlier type.
        EXPECT_EQ(t.time.type, from == 2 ? 3u : from == 5 ? 4u : from) << from;
    }
}

// ---- the bundle ------------------------------------------------------------------------------------
namespace {
template <typename P> using Block = SelectorBlock<P>;

// Each test loads the built bundle through the engine and talks to it by selectors, as a host
// does. The order in SetUp matters: the bundle must be in the folder before it is enumerated, and
// enumerated and loaded before an instance can be created.
class LtcPlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        Recorder::shared().clear();
        // getCurrent converts the fields to a core timecode value, and timecode() builds the
        // expected one with the same call, so the rate they count at is fixed first.
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
        installBundle(engine.folder.path(), "LtcReader", "", builtPlugInsFolder());
        ASSERT_EQ(engine.init(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "LtcReader", &instance), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        if (instance) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        }
    }
    template <typename P> ZUVErr call(uint32_t selector, Block<P> &block) {
        return callSelector(&engine.engine, instance, selector, block);
    }
    ZUVErr open(AudioDeviceID id, LtcEventCallback callback = Recorder::callback) {
        Block<LtcOpenDeviceParams> b;
        b.p = {int32_t(id), callback};
        return call(kLtcOpenDevice, b);
    }
    ZUVErr close() {
        Block<uint32_t> b;
        return call(kLtcCloseDevice, b);
    }
    std::pair<ZUVErr, ZUVCSTimecodeValue> current() {
        Block<LtcGetCurrentParams> b;
        // Preset, so that a selector which wrote nothing would not pass for the 0 expected when
        // there is no time.
        b.p.m_timecode = 0xFFFF;
        ZUVErr err = call(kLtcGetCurrent, b);
        // The record is packed, and pair's constructor takes references, which cannot bind to a
        // packed field; hence the copy.
        return {err, copyOf(b.p.m_timecode)};
    }
    // Plays the samples as fast as the reader takes them and waits until all were decoded.
    void play(AudioTestDevice &device, std::vector<float> samples) {
        device.play({std::move(samples)}, false);
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(device.waitUntilPlayed(60));
    }
    // A new instance, and a new recording.
    void renew() {
        Recorder::shared().clear();
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        // Cleared between the two calls, so TearDown does not free the old instance again if
        // creating the new one fails.
        instance = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "LtcReader", &instance), ZUVPLUGIN_NOERR);
    }
    static ZUVCSTimecodeValue timecode(Time t) {
        ZUVCSTimecodeValue v = 0;
        zuvCSTimecode_initWithTimecodeFields(&v, uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2]), uint32_t(t[3]));
        return v;
    }

    EngineFixture engine;
    ZUVPlugInEntry *instance = nullptr;
};
} // namespace

TEST_F(LtcPlugIn, LoadsWithItsIdentityAndSixtyFourBitSizes) {
    ZUVPlugInEntry *plugIn = engine.plugIn(0);
    expectIdentity(&engine.engine, plugIn,
                   {"LtcReader", "LTC device plugin", ZUV_FOURCC('D', 'E', 'V', '_'), ZUV_FOURCC('L', 'T', 'C', '_'), 128,
                    52, "527D8F48-35C9-11DF-81C3-0016CB07628E"},
                   {{kLtcOpenDevice, 12}});
    // The device list is answered when called but has no row in the selector table, so looking it
    // up has to fail.
    uint32_t index = 0;
    EXPECT_NE(ZUVPlugInEngine_findSelector(plugIn, kLtcAudioDeviceList, &index), ZUVPLUGIN_NOERR);
}

TEST_F(LtcPlugIn, TimeTypeTextsAndChecks) {
    Block<LtcTimecodeStringParams> s;
    s.p.m_timecode = 11;
    // Filled with non-zero bytes, so the terminator and the cleared tail can only come from the
    // plug-in.
    std::memset(s.p.m_string, 'x', sizeof s.p.m_string);
    EXPECT_EQ(call(kLtcTimecodeString, s), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(s.p.m_string, "23.98 fps");
    EXPECT_EQ(s.p.m_string[19], 0);
    // The first code past the table: the error comes with a fully cleared string, and the block's
    // stamp must be unchanged.
    s.p.m_timecode = 12;
    std::memset(s.p.m_string, 'x', sizeof s.p.m_string);
    EXPECT_EQ(call(kLtcTimecodeString, s), ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);
    EXPECT_EQ(s.stamp, ZUVPLUGIN_STAMP);
    for (char c : s.p.m_string) EXPECT_EQ(c, 0);

    Block<LtcTimecodeValidParams> v;
    // 0 in m_is_valid means a known type. The 7 put in beforehand is neither of the possible
    // results.
    for (auto [index, valid] : {std::pair{0, 0}, std::pair{11, 0}, std::pair{12, int32_t(ZUVPLUGIN_ILLEGAL_TIMECODE_ERR)},
                                std::pair{-1, int32_t(ZUVPLUGIN_ILLEGAL_TIMECODE_ERR)}}) {
        v.p = {index, 7};
        EXPECT_EQ(call(kLtcIsTimecodeValid, v), ZUVPLUGIN_NOERR);
        EXPECT_EQ(copyOf(v.p.m_is_valid), valid) << index;
    }
}

TEST_F(LtcPlugIn, OpeningAndClosingRefuseWhatCannotWork) {
    auto device = AudioTestDevice::create("LTC in", 2, 48000);
    // 8000 Hz is below the lowest rate the thresholds allow, so opening this device has to fail.
    auto slow = AudioTestDevice::create("Too slow", 1, 8000);
    EXPECT_EQ(close(), ZUVErr(0x6E6F7469)); // never opened: 'noti'
    EXPECT_EQ(open(device->id(), nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(open(0x7FFFFFF0), ZUVPLUGIN_DEVICE_OPEN_ERR);
    EXPECT_EQ(open(slow->id()), ZUVPLUGIN_DEVICE_OPEN_ERR);
    auto [err, tc] = current();
    EXPECT_EQ(err, ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(tc, 0u);
    EXPECT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    // the attach itself reaches no host callback
    EXPECT_TRUE(Recorder::shared().take().empty());
    EXPECT_EQ(close(), ZUVPLUGIN_NOERR);

    // without its reader ('tpii' not run) the instance is not ready
    ZUVPlugInEntry *plugIn = engine.plugIn(0);
    Block<LtcOpenDeviceParams> b;
    b.p = {int32_t(device->id()), Recorder::callback};
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, plugIn, kLtcOpenDevice,
                                                 reinterpret_cast<ZUVPlugInParams *>(&b)),
              ZUVPLUGIN_DEVICE_NOT_READY_ERR);
}

TEST_F(LtcPlugIn, ListsAudioDevicesInRecordsOf268Bytes) {
    auto device = AudioTestDevice::create("Listed LTC input", 3, 48000);
    Block<LtcAudioDeviceListParams> b;
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, kLtcAudioDeviceList,
                                                 reinterpret_cast<ZUVPlugInParams *>(&b)),
              ZUVPLUGIN_NOERR);
    auto *elements = copyOf(b.p.m_elems);
    ASSERT_NE(elements, nullptr);
    bool found = false;
    // The machine may have audio devices of its own, so the test looks for its device by ID and
    // does not expect a fixed count.
    for (int i = 0; i < copyOf(b.p.m_count); ++i) {
        if (elements[i].deviceID != device->id()) continue;
        found = true;
        EXPECT_STREQ(elements[i].name, "Listed LTC input");
        EXPECT_EQ(elements[i].inputChannels, 3u);
        EXPECT_EQ(elements[i].outputChannels, 0u);
    }
    EXPECT_TRUE(found);
    // The plug-in allocated the records with calloc, and the caller owns them.
    std::free(elements);
}

TEST_F(LtcPlugIn, CleanTwentyFiveFrameSignalLocksAtTheSecondBoundaryAndFollowsEveryFrame) {
    auto device = AudioTestDevice::create("LTC 25", 2, 48000);
    ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    // The 40 frames run from 10:00:00:20 to 10:00:02:09. Five pass before the second boundary,
    // 10:00:01:00 gives the lock but no 'lttc', and the last stays incomplete, which leaves 40 - 5
    // - 1 - 1 = 33 times.
    play(*device, encode(48000, 25, run({10, 0, 0, 20}, 40, 25)));
    auto events = Recorder::shared().take();

    // locked at 10:00:01:00 (after :24): 'ltva' 1 with the rate 25 ('lttt' 1) just before it
    auto valid = values(events, kLtcEventValidAddress);
    ASSERT_EQ(valid, std::vector<uint64_t>{1});
    EXPECT_EQ(values(events, kLtcEventTimeType), std::vector<uint64_t>{kLTCTime25});
    // then every frame after it
    auto times = timecodes(events);
    // (10:00:02:09, the last frame sent, waits for the edge that ends its sync word)
    std::vector<Time> expected = run({10, 0, 1, 1}, 33, 25);
    EXPECT_EQ(times, expected);
    auto [err, tc] = current();
    EXPECT_EQ(err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(tc, timecode({10, 0, 2, 8}));
}

TEST_F(LtcPlugIn, RepeatedFrameLosesLockUntilTheNextSecondBoundary) {
    auto device = AudioTestDevice::create("LTC repeat", 1, 48000);
    ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    std::vector<Time> frames = run({1, 2, 3, 20}, 10, 25);       // ... 01:02:04:04
    auto after = run({1, 2, 4, 4}, 40, 25);                      // 04 again, then on to 01:02:05:18
    frames.insert(frames.end(), after.begin(), after.end());
    play(*device, encode(48000, 25, frames));
    auto events = Recorder::shared().take();

    // The repeated frame breaks the count, so the lock goes at the second 01:02:04:04 and returns
    // at 01:02:05:00. The frames between them bring no 'lttc'.
    EXPECT_EQ(values(events, kLtcEventValidAddress), (std::vector<uint64_t>{1, 0, 1}));
    std::vector<Time> expected = run({1, 2, 4, 1}, 4, 25);        // 04:01 ... 04:04
    auto relocked = run({1, 2, 5, 1}, 17, 25);                    // 05:01 ... 05:17
    expected.insert(expected.end(), relocked.begin(), relocked.end());
    EXPECT_EQ(timecodes(events), expected);
}

TEST_F(LtcPlugIn, FrameRateTypesFollowTheMeasuredRate) {
    struct Case {
        double fps;
        int base;
        bool dropFrame;
        std::vector<uint64_t> types;
    };
    // A fractional rate is reported in two steps, first the whole-number type and then the
    // measured one; a true 30 or 24 fps signal gives one event.
    const Case cases[] = {
        {30000.0 / 1001, 30, true, {kLTCTime30Drop, kLTCTime2997Drop}},
        {30, 30, false, {kLTCTime30}},
        {24000.0 / 1001, 24, false, {kLTCTime24, kLTCTime2398}},
        {24, 24, false, {kLTCTime24}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        renew();
        auto device = AudioTestDevice::create("LTC rate", 1, 48000);
        ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
        // Starts five frames before minute 1, so the drop-frame signal jumps from 00:00:59:29 to
        // 00:01:00:02 and the reader has to cope with that.
        play(*device, encode(48000, c.fps, run({0, 0, 59, c.base - 5}, 3 * c.base, c.base, c.dropFrame)));
        auto events = Recorder::shared().take();
        EXPECT_EQ(values(events, kLtcEventTimeType), c.types);
        EXPECT_GT(timecodes(events).size(), size_t(c.base));
        EXPECT_EQ(close(), ZUVPLUGIN_NOERR);
    }
}

TEST_F(LtcPlugIn, DecodesAtTheCommonSampleRates) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        renew();
        auto device = AudioTestDevice::create("LTC any rate", 1, rate);
        ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
        play(*device, encode(rate, 25, run({5, 6, 7, 22}, 30, 25)));
        // Three frames lead up to the second boundary, 05:06:08:00 locks, and the last of the 30
        // stays incomplete, which leaves 25. At 44.1 kHz a bit cell is 22.05 samples, so the edges
        // cannot all fall at equal distances.
        EXPECT_EQ(timecodes(Recorder::shared().take()), run({5, 6, 8, 1}, 25, 25));
        EXPECT_EQ(close(), ZUVPLUGIN_NOERR);
    }
}

TEST_F(LtcPlugIn, SignalLossUnlocksThroughTheWatchdogOnTheMainRunLoop) {
    auto device = AudioTestDevice::create("LTC loss", 1, 48000);
    ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    device->play({encode(48000, 25, run({0, 0, 0, 20}, 15, 25))}, true);
    ASSERT_TRUE(device->waitUntilPlayed(60));
    // Still a single event, because the watchdog fires on the main run loop and the test has not
    // run that loop yet.
    ASSERT_EQ(values(Recorder::shared().take(), kLtcEventValidAddress), std::vector<uint64_t>{1});
    // nothing more arrives: about 72 ms later the main run loop clears the lock
    auto loop = RunLoop::main();
    // The test has to turn the main run loop itself, for about 30 s at most, and stops once the
    // second event is in.
    for (int i = 0; i < 300 && values(Recorder::shared().take(), kLtcEventValidAddress).size() < 2; ++i)
        loop->run(RunLoop::DefaultMode, 0.1, true);
    EXPECT_EQ(values(Recorder::shared().take(), kLtcEventValidAddress), (std::vector<uint64_t>{1, 0}));
    // 'tcgc' keeps the last time decoded
    EXPECT_EQ(current().second, timecode({0, 0, 1, 8}));
}

TEST_F(LtcPlugIn, ARateChangeWhileRunningReconfiguresTheInput) {
    auto device = AudioTestDevice::create("LTC change", 1, 48000);
    ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    play(*device, encode(48000, 25, run({2, 0, 0, 20}, 10, 25)));
    // Emptied, so that the events awaited below can only come from the rate change.
    Recorder::shared().clear();

    device->setSampleRate(96000);
    // the device is announced again: 'ltic' and 'ltca' reach the host
    ASSERT_TRUE(Recorder::shared().waitFor([&](auto &events) { return !values(events, kLtcEventAudioDevice).empty(); }));
    EXPECT_EQ(values(Recorder::shared().take(), kLtcEventAudioDevice), std::vector<uint64_t>{device->id()});
    play(*device, encode(96000, 25, run({3, 0, 0, 20}, 10, 25)));
    // the frame left over from before the change may complete first; the new signal locks again
    auto times = timecodes(Recorder::shared().take());
    // Of the ten frames the sixth locks and the tenth stays incomplete, so three times are
    // certain.
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(std::vector<Time>(times.end() - 3, times.end()), run({3, 0, 1, 1}, 3, 25));

    // a rate too low to decode stops the input: nothing is taken from the device any more
    Recorder::shared().clear();
    device->setSampleRate(8000);
    // Playing waits until the input has stopped; otherwise a unit still running might take the
    // samples and the next check would fail.
    ASSERT_TRUE(device->waitForRunningUnits(0, 30));
    device->play({encode(8000, 25, run({4, 0, 0, 20}, 10, 25))}, false);
    EXPECT_FALSE(device->waitUntilPlayed(1.0));
    EXPECT_TRUE(timecodes(Recorder::shared().take()).empty());
}

TEST_F(LtcPlugIn, HostCallbackErrorsAreReportedAndDecodingGoesOn) {
    auto device = AudioTestDevice::create("LTC errors", 1, 48000);
    ASSERT_EQ(open(device->id()), ZUVPLUGIN_NOERR);
    // From here each event is answered with an error, until clear() in the next SetUp puts the
    // answer back to 0.
    Recorder::shared().answer = int32_t(ZUVPLUGIN_DEVICE_FAILED_ERR);
    play(*device, encode(48000, 25, run({0, 0, 0, 20}, 12, 25)));
    EXPECT_TRUE(wasReported(ZUVPLUGIN_DEVICE_FAILED_ERR));
    // Twelve frames less the five before the boundary, the locking one and the incomplete last
    // leave five, so the errors cost no frame.
    EXPECT_EQ(timecodes(Recorder::shared().take()), run({0, 0, 1, 1}, 5, 25));
}
