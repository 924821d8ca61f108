// The master clock: the reference timecode source chosen by the setting and
// found by name in the plug-in engine, the frame offset, the render line and
// the output line on a card's manual clock.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "engine/tests/plugins/TestTimecodePlugIn.h"
#include "engine/ZUVMasterClock.h"
#include "engine/ZUVVantorPreferences.h"

#include <chrono>
#include <future>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

// Bundle names, which differ from the names the plug-ins report: tests compare the latter with
// "LtcReader", "AJA Video Output" and "ClockTimecodePlugIn".
const std::vector<std::string> kAllTimecodePlugIns = {"TestTimecodeLtcReader", "TestTimecodeAJAVideoOutput",
                                                      "TestTimecodeClockTimecodePlugIn"};
// 10:00:00:00 as a frame count, 900000. It holds at 25 frames a second, the rate SetUp gives to
// both timecode types.
constexpr uint32_t kTenOClock = 10 * 3600 * 25;

// Builds clocks on a private plug-in engine and steers the time their reference plug-in reports.
// The clock gets a raw pointer to the engine, so the engine has to live longer than the clock.
class MasterClock : public CardsTest {
  protected:
    // The project timecode and the C timecode functions each keep their own rate. Both are set,
    // because tests build a value with zuvCSTimecode_initWithFrames and read it back through
    // framesSinceMidnight.
    void SetUp() override {
        CardsTest::SetUp();
        ZUVProjectTimecode::fps25();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    }
    // A master clock over the monotonic clock, with the given bundles installed.
    std::unique_ptr<ZUVMasterClock> makeClock(const std::vector<std::string> &bundles, int32_t type,
                                              zuv::AudioDeviceID ltcDevice = 0, int32_t preRoll = 0) {
        // Replaces the engine of an earlier call, so a clock made by that call must be gone by
        // now. The loop in the first test ensures this by declaring its clock inside the loop
        // body.
        plugIns = std::make_unique<zuv::test::EngineFixture>();
        const ZUVErr loaded = plugIns->load(bundles);
        if (!bundles.empty()) EXPECT_EQ(loaded, ZUVPLUGIN_NOERR); // an empty folder loads nothing
        return std::make_unique<ZUVMasterClock>(std::make_unique<ZUVVideoOutputClock>(nullptr, nullptr, 25.0), preRoll,
                                                type, ltcDevice, &plugIns->engine);
    }
    // What the clock's plug-in answers to 'tcgc' from now on.
    void setReference(ZUVMasterClock &clock, uint64_t value, bool fail = false) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the old
        // reference.
        zuv::test::SelectorBlock<TestTimecodeSetParams> block;
        block.p = {value, fail ? 1 : 0};
        ASSERT_EQ(zuv::test::callSelector(&plugIns->engine, clock.timecodePlugin(), kTestTimecodeSet, block),
                  ZUVPLUGIN_NOERR);
    }
    // Reads back what the plug-in recorded about its own set-up. EXPECT is used since ASSERT
    // cannot return from a function with a result; after a failed call the block is still
    // returned.
    TestTimecodeGetParams received(ZUVMasterClock &clock) {
        zuv::test::SelectorBlock<TestTimecodeGetParams> block;
        EXPECT_EQ(zuv::test::callSelector(&plugIns->engine, clock.timecodePlugin(), kTestTimecodeGet, block),
                  ZUVPLUGIN_NOERR);
        return block.p;
    }
    // The computer's date as the high word of a timecode.
    static uint64_t today() { return ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true).ticks() >> 32; }

    // Held by the fixture, so it is destroyed after the clocks that are locals of a test body.
    std::unique_ptr<zuv::test::EngineFixture> plugIns;
};

} // namespace

TEST_F(MasterClock, OpensTheReferenceSourceOfTheSettingAndFallsBackToTheComputerClock) {
    // The null device has an ID of its own, distinct from 0: the reader accepts this one and
    // refuses 0 in the table below.
    const zuv::AudioDeviceID null = zuv::AudioDevices::nullDeviceID();
    struct Case {
        const char *name;
        std::vector<std::string> bundles;
        int32_t type;
        zuv::AudioDeviceID ltcDevice;
        const char *plugIn; // the instance's plug-in, null for none
        const char *line;   // the line logged, null for none
    };
    // Type 1 asks for the LTC reader, 2 for the card's reader and 0 for the computer clock. When
    // the wanted reader is absent or refuses, the computer clock plug-in steps in if it is
    // installed. With type 2 and just the LTC reader present, that reader must not be taken as a
    // substitute.
    const Case cases[] = {
        {"LTC on an audio input", kAllTimecodePlugIns, 1, null, "LtcReader", "LTC Up"},
        {"LTC reader refuses the device", kAllTimecodePlugIns, 1, 0, "ClockTimecodePlugIn", "NTP Up"},
        {"LTC read by the card", kAllTimecodePlugIns, 2, 0, "AJA Video Output", "LTC @ AJA Up"},
        {"computer time of day", kAllTimecodePlugIns, 0, null, "ClockTimecodePlugIn", "NTP Up"},
        {"no LTC reader installed", {"TestTimecodeClockTimecodePlugIn"}, 1, null, "ClockTimecodePlugIn", "NTP Up"},
        {"no card reader installed", {"TestTimecodeLtcReader"}, 2, null, nullptr, nullptr},
        {"no plug-in at all", {}, 0, 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing starts before the clock is made, because the source is opened and logged
        // during construction.
        LogCapture log;
        auto clock = makeClock(c.bundles, c.type, c.ltcDevice);
        if (!c.plugIn) {
            EXPECT_EQ(clock->timecodePlugin(), nullptr);
        } else {
            ASSERT_NE(clock->timecodePlugin(), nullptr);
            EXPECT_STREQ(clock->timecodePlugin()->m_desc.m_name, c.plugIn);
        }
        // All three lines are checked in each case, so a source that was tried and wrongly
        // announced fails as well. None of the three texts contains another, so a match is
        // unambiguous.
        for (const char *line : {"LTC Up", "LTC @ AJA Up", "NTP Up"})
            EXPECT_EQ(log.contains(line), c.line && std::string(line) == c.line) << line;
        // a set-up that failed leaves no instance behind
        ZUVPlugInEntry *ltc = nullptr, *instance = nullptr;
        // The lookup fails where the reader is not installed, and then there is no instance to
        // check. In the refused-device case the reader is found but must have no instance.
        if (ZUVPlugInEngine_findPlugInByName(&plugIns->engine, "LtcReader", &ltc) == ZUVPLUGIN_NOERR) {
            ZUVPlugInEngine_getFirstPlugInInstance(&plugIns->engine, ltc, &instance);
            // The empty string stands in for a null plug-in name, from which a std::string must
            // not be built.
            EXPECT_EQ(instance != nullptr, std::string(c.plugIn ? c.plugIn : "") == "LtcReader");
        }
        // Holds without a plug-in too: the clock then still offers a timecode.
        EXPECT_TRUE(clock->hasTimecode());
    }
}

TEST_F(MasterClock, TheLTCReaderGetsTheDeviceAndACallbackThatAnswersZero) {
    const zuv::AudioDeviceID null = zuv::AudioDevices::nullDeviceID();
    auto clock = makeClock(kAllTimecodePlugIns, 1, null);
    ASSERT_NE(clock->timecodePlugin(), nullptr);
    const TestTimecodeGetParams got = received(*clock);
    // The reader is set up once; a second attempt on the same instance would show here.
    EXPECT_EQ(got.setUpCalls, 1u);
    EXPECT_EQ(got.deviceID, null);
    EXPECT_EQ(got.callbackAnswer, 0);
}

TEST_F(MasterClock, ReferenceTimecodeIsThePlugInsTimeOfDayOnTheComputersDate) {
    auto clock = makeClock(kAllTimecodePlugIns, 0);
    ZUVCSTimecodeValue tenOClock = 0;
    ASSERT_EQ(zuvCSTimecode_initWithFrames(&tenOClock, kTenOClock), ZUVPLUGIN_NOERR);
    setReference(*clock, tenOClock);
    ASSERT_TRUE(clock->hasTimecode());
    // The date is read on both sides of the call, so a midnight passing in between leaves one of
    // the two matching.
    const uint64_t dayBefore = today();
    const ZUVProjectTimecode now = clock->currentTimecode();
    const uint64_t dayAfter = today();
    EXPECT_EQ(now.framesSinceMidnight(), kTenOClock);
    EXPECT_TRUE(now.ticks() >> 32 == dayBefore || now.ticks() >> 32 == dayAfter);

    // a failing query: no timecode, and the computer's time of day for the call
    setReference(*clock, tenOClock, true);
    EXPECT_FALSE(clock->hasTimecode());
    const double before = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true).secondsSinceMidnight();
    const double computer = clock->currentTimecode().secondsSinceMidnight();
    const double after = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true).secondsSinceMidnight();
    // after < before means midnight passed during the test and the seconds started again from
    // zero; the range check says nothing then.
    EXPECT_TRUE((computer >= before && computer <= after) || after < before) << computer;
}

TEST_F(MasterClock, TakesTheSuitesOwnComputerClockPlugInAsItsReference) {
    // loadBuilt takes the real plug-in in place of the test bundles, so its time cannot be set and
    // is compared with the computer's clock instead.
    plugIns = std::make_unique<zuv::test::EngineFixture>();
    ASSERT_EQ(plugIns->loadBuilt({"ClockTimecodePlugIn"}), ZUVPLUGIN_NOERR);
    LogCapture log;
    ZUVMasterClock clock(std::make_unique<ZUVVideoOutputClock>(nullptr, nullptr, 25.0), 0, 0, 0, &plugIns->engine);
    ASSERT_NE(clock.timecodePlugin(), nullptr);
    EXPECT_STREQ(clock.timecodePlugin()->m_desc.m_name, "ClockTimecodePlugIn");
    EXPECT_EQ(clock.timecodePlugin()->m_desc.m_sub_type, ZUV_FOURCC('C', 'M', 'T', 'C'));
    EXPECT_TRUE(log.contains("NTP Up"));
    ASSERT_TRUE(clock.hasTimecode());
    const double before = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true).secondsSinceMidnight();
    const double reference = clock.currentTimecode().secondsSinceMidnight();
    const double after = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true).secondsSinceMidnight();
    // the computer's time of day, to the frame
    EXPECT_TRUE((reference >= before - 0.04 && reference <= after + 0.04) || after < before) << reference;
}

TEST_F(MasterClock, FrameOffsetMovesEveryReferenceTimecodeAndCrossesMidnight) {
    auto clock = makeClock(kAllTimecodePlugIns, 0);
    struct Case {
        uint32_t reference;
        int32_t offset;
        uint32_t frames;
        int32_t days; // the date moves by so many days
    };
    // 2160000 frames. Reference 2 with offset -5 gives -3, which is frame 2159997 of the day
    // before; 2159998 with offset 5 gives 2160003, which is frame 3 of the next day.
    const uint32_t perDay = 24 * 3600 * 25;
    for (const Case &c : {Case{1000, -5, 995, 0}, Case{2, -5, perDay - 3, -1}, Case{2, 5, 7, 0},
                          Case{perDay - 2, 5, 3, 1}, Case{kTenOClock, 0, kTenOClock, 0}}) {
        SCOPED_TRACE(std::to_string(c.reference) + " " + std::to_string(c.offset));
        ZUVCSTimecodeValue value = 0;
        ASSERT_EQ(zuvCSTimecode_initWithFrames(&value, c.reference), ZUVPLUGIN_NOERR);
        setReference(*clock, value);
        // One clock serves all rows, so an offset must replace the previous one and not add to it.
        // The last row, with offset 0, shows that nothing is left over.
        clock->setFrameOffset(c.offset);
        EXPECT_EQ(clock->frameOffset(), c.offset);
        ZUVProjectTimecode expectedDate = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true);
        const ZUVProjectTimecode now = clock->currentTimecode();
        if (c.days < 0) expectedDate.subtractDays(1);
        if (c.days > 0) expectedDate.addDays(1);
        EXPECT_EQ(now.framesSinceMidnight(), c.frames);
        // The high word alone is compared, as it holds the date; the time of day was checked
        // through the frame count.
        EXPECT_EQ(now.ticks() >> 32, expectedDate.ticks() >> 32);
    }
}

TEST_F(MasterClock, RenderLineStartsAtTheReferencePlusPreRollAndAdvancesOneFramePerFrame) {
    auto clock = makeClock(kAllTimecodePlugIns, 0, 0, 3);
    ZUVCSTimecodeValue tenOClock = 0;
    ASSERT_EQ(zuvCSTimecode_initWithFrames(&tenOClock, kTenOClock), ZUVPLUGIN_NOERR);
    setReference(*clock, tenOClock);
    // There is no render time until the first advanceFrame has read the reference.
    EXPECT_EQ(clock->renderTime(), nullptr);
    const ZUVProjectTimecode first = clock->advanceFrame();
    // 900000 plus a pre-roll of 3 gives 900003.
    EXPECT_EQ(first.framesSinceMidnight(), kTenOClock + 3);
    ASSERT_NE(clock->renderTime(), nullptr);
    EXPECT_EQ(clock->renderTime()->ticks(), first.ticks());
    EXPECT_DOUBLE_EQ(clock->secondsSinceReference(), first.toDate());
    // The scaled time counts advances and not the timecode: one duration after the first, two
    // after the second.
    EXPECT_EQ(clock->currentTimeInScale(), int64_t(clock->duration()));

    // the reference is not read again
    setReference(*clock, 0);
    const ZUVProjectTimecode second = clock->advanceFrame();
    // Had the reference been read again, the line would have dropped to the start of the day; it
    // goes from 900003 to 900004.
    EXPECT_EQ(second.framesSinceMidnight(), kTenOClock + 4);
    EXPECT_NEAR(clock->secondsSinceReference(), first.toDate() + 0.04, 1e-6);
    EXPECT_EQ(clock->currentTimeInScale(), 2 * int64_t(clock->duration()));

    // a rewind moves the live render time back; the line goes on from there
    clock->renderTime()->takeValues(first);
    // The line stood at 900004 and was put back to 900003, so it yields 900004 again and not
    // 900005. This works because renderTime() hands out the live object, unlike outputTime().
    EXPECT_EQ(clock->advanceFrame().framesSinceMidnight(), kTenOClock + 4);
}

TEST_F(MasterClock, OutputLineAlignsToTheFirstFrameAndCountsSlotsOnTheCardsClock) {
    // The card's clock moves when the test sets it. It starts at 1001, just past a multiple of the
    // 40-tick frame, so alignment to the next slot is visible.
    declareCards({card("AJA", "AjaV", {mode("AJA 1080i 25 8 Bit", 1, 1920, 1080, 25)}, {},
                       {{"Clock", Value::Dictionary{{"Kind", "manual"}, {"TicksPerSecond", 1000}, {"Start", 1001}}}})});
    auto devices = zuv::devices::OutputDevice::find({});
    ASSERT_EQ(devices.size(), 1u);
    auto component = ZUVVideoOutputComponent::initWithComponent(devices.front());
    component->setDisplayMode(component->displayModes().at(0));
    ASSERT_TRUE(component->open());
    auto *card = component->instance();
    plugIns = std::make_unique<zuv::test::EngineFixture>();
    ASSERT_EQ(plugIns->load(kAllTimecodePlugIns), ZUVPLUGIN_NOERR);
    ZUVMasterClock clock(ZUVVideoOutputClock::initWithEngine(component, nullptr), 0, 0, 0, &plugIns->engine);
    EXPECT_EQ(clock.timeScale(), 1000);
    // 1000 ticks a second at 25 frames a second make 40 ticks a frame.
    EXPECT_EQ(clock.duration(), 40);
    ZUVCSTimecodeValue tenOClock = 0;
    ASSERT_EQ(zuvCSTimecode_initWithFrames(&tenOClock, kTenOClock), ZUVPLUGIN_NOERR);
    setReference(clock, tenOClock);
    const ZUVProjectTimecode reference = clock.currentTimecode();

    auto frame = ZUVFrame::create(0, 0, Value(), nullptr);
    // Each call rewrites the timecode of the one shared frame and returns that frame. It must not
    // be called while a wait is running, since the waiting thread reads the same timecode.
    auto frameAt = [&](uint32_t ahead) {
        ZUVProjectTimecode t = reference;
        t.addFrames(ahead);
        frame->timecode()->takeValues(t);
        return frame;
    };
    // before the first output: late once the reference time has reached the frame
    EXPECT_TRUE(clock.isOutputFrameLate(*frameAt(0)));
    EXPECT_FALSE(clock.isOutputFrameLate(*frameAt(1)));
    EXPECT_EQ(clock.outputTime(), nullptr);
    clock.skipOutputFrame(); // nothing to move yet
    EXPECT_EQ(clock.outputTime(), nullptr);

    // runs a wait once the clock has been read
    auto waitFor = [&](uint32_t ahead) {
        // The count is taken before the thread starts. A higher count then proves that the wait
        // has read the old time, so the test can move the clock without racing it.
        const uint64_t reads = card->manualClockReads();
        // The future blocks in its destructor until the wait ends, so the card's time has to reach
        // the slot before the future is dropped.
        auto wait = std::async(std::launch::async, [&clock, f = frameAt(ahead)] { clock.waitForOutputFrame(*f); });
        EXPECT_TRUE(zuv::test::waitUntil([&] { return card->manualClockReads() > reads; }));
        return wait;
    };
    auto wait = waitFor(1);
    // From 1001 the next multiple of 40 is 1040, which becomes the slot of the first frame.
    card->setManualClockTime(1040); // the next whole period
    ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
    ASSERT_NE(clock.outputTime(), nullptr);
    EXPECT_EQ(clock.outputTime()->ticks(), frameAt(1)->timecode()->ticks());

    // a frame two ahead of the next waits three slots
    wait = waitFor(4);
    // The line stands at frame 1 in slot 1040, so frame 4 is due at 1040 + 3 * 40 = 1160. One tick
    // earlier the wait must still hold.
    card->setManualClockTime(1159);
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
    card->setManualClockTime(1160);
    ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(clock.outputClock().lastSlot(), 1160u);
    EXPECT_EQ(clock.outputTime()->ticks(), frameAt(4)->timecode()->ticks());

    // a passed slot is counted; skips and repeats move the line without waiting
    EXPECT_FALSE(clock.isOutputFrameLate(*frameAt(5)));
    // Frame 5 belongs to slot 1200: not late at 1160, late at 1205.
    card->setManualClockTime(1205);
    EXPECT_TRUE(clock.isOutputFrameLate(*frameAt(5)));
    // The lateness query itself moved the line from frame 4 to 5, so asking is not free of side
    // effects.
    EXPECT_EQ(clock.outputTime()->ticks(), frameAt(5)->timecode()->ticks());
    clock.skipOutputFrame();
    EXPECT_EQ(clock.outputTime()->ticks(), frameAt(6)->timecode()->ticks());
    clock.repeatOutputFrame();
    // A repeat takes the line one frame back, from 6 to 5, so that the next output lands on the
    // same timecode again.
    EXPECT_EQ(clock.outputTime()->ticks(), frameAt(5)->timecode()->ticks());
    // the copy handed out does not move with the line
    auto copy = clock.outputTime();
    clock.skipOutputFrame();
    EXPECT_EQ(copy->ticks(), frameAt(5)->timecode()->ticks());

    LogCapture log;
    clock.logCurrent("Output");
    // The log shows the card's present time, 1205, and not the slot at 1200.
    EXPECT_TRUE(log.contains("Output at 1205"));
}

TEST_F(MasterClock, TheEngineSettingsChooseTheOutputClockAndTheReferenceSource) {
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults(ZUVVantorPreferences::registeredDefaults());
    // The defaults store is shared, and a stored value would win over the registered one. Removing
    // it makes the source follow the registered default.
    defaults.remove("referenceTimecodeType");
    ZUVVantorPreferences settings;
    // the screen in 1080i25 with the null audio device
    std::vector<std::string> list(ZUVVantorPreferences::kConfigurationListLength, "0");
    list[0] = "HD 1080i25";
    list[1] = "2";
    list[14] = "YES";
    list[21] = "2";
    list[25] = "320";
    list[26] = "180";
    // The result is empty on success and otherwise holds the message printed by the next line.
    const auto failure = settings.configureWithArguments(list);
    ASSERT_FALSE(failure) << *failure;
    ASSERT_TRUE(settings.audioDevice());
    plugIns = std::make_unique<zuv::test::EngineFixture>();
    ASSERT_EQ(plugIns->load(kAllTimecodePlugIns), ZUVPLUGIN_NOERR);
    auto clock = ZUVMasterClock::initWithEngine(settings, 0, &plugIns->engine);
    EXPECT_EQ(clock->timeScale(), 48000); // the audio device's sample time
    // 48000 samples a second at 25 frames a second make 1920 samples a frame.
    EXPECT_EQ(clock->duration(), 1920);
    EXPECT_NE(clock->cmClock(), nullptr);
    ASSERT_NE(clock->timecodePlugin(), nullptr);
    EXPECT_STREQ(clock->timecodePlugin()->m_desc.m_name, "ClockTimecodePlugIn");
}
