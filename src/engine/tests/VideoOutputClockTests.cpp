// The output clock: slots on the card's grid, lateness, the 32-bit wrap, and
// the audio device's and the monotonic clock when there is no card clock.
#include "engine/tests/EngineTestCards.h"
#include "platform/base/ZUVDispatchSemaphore.h"
#include "engine/ZUVVideoOutputClock.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kTicksPerSecond = 1000;
constexpr uint64_t kPeriod = 40; // 25 fps at 1000 ticks per second
constexpr uint64_t k2To32 = uint64_t(1) << 32;

uint64_t firstSlotAfter(uint64_t now) { return (now + kPeriod) / kPeriod * kPeriod; }

uint64_t monotonicNanoseconds() { return ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_NOW, 0); }

// A card with a manual clock at 1000 ticks per second and a 25 fps mode.
class ManualCardClock : public CardsTest {
  protected:
    void openCard(uint64_t start) {
        declareCards({card("AJA", "AjaV", {mode("AJA 1080i 25 8 Bit", 1, 1920, 1080, 25)}, {},
                           {{"Clock", Value::Dictionary{{"Kind", "manual"},
                                                        {"TicksPerSecond", int64_t(kTicksPerSecond)},
                                                        {"Start", int64_t(start)}}}})});
        auto devices = zuv::devices::OutputDevice::find({});
        ASSERT_EQ(devices.size(), 1u);
        component = ZUVVideoOutputComponent::initWithComponent(devices.front());
        component->setDisplayMode(component->displayModes().at(0));
        ASSERT_TRUE(component->open());
        clock = ZUVVideoOutputClock::initWithEngine(component, nullptr);
    }
    void setClock(uint64_t ticks) { component->instance()->setManualClockTime(ticks); }
    // Starts a wait on its own thread and returns once it has read the
    // clock, so that the first wait has taken its target from what was set before.
    std::future<void> startWait(ZUVVideoOutputClock *on = nullptr) {
        if (!on) on = clock.get();
        const uint64_t reads = component->instance()->manualClockReads();
        auto wait = std::async(std::launch::async, [on] { on->waitForFrame(); });
        EXPECT_TRUE(zuv::test::waitUntil([&] { return component->instance()->manualClockReads() > reads; }));
        return wait;
    }
    // Ends a wait that a failing check left behind.
    void finish(std::future<void> &wait) {
        if (wait.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end";
            setClock(~uint64_t(0) >> 1);
            wait.wait();
        }
    }

    ZUVVideoOutputComponent::Ptr component;
    std::unique_ptr<ZUVVideoOutputClock> clock;
};

} // namespace

TEST_F(ManualCardClock, FirstSlotIsTheNextWholePeriodThenSlotsStayOnTheGrid) {
    for (uint64_t start : {uint64_t(1001), uint64_t(1000)}) {
        openCard(start);
        EXPECT_EQ(clock->timeScale(), int32_t(kTicksPerSecond));
        EXPECT_EQ(clock->duration(), int32_t(kPeriod));
        EXPECT_EQ(clock->cmClock(), nullptr);
        EXPECT_FALSE(clock->isLate()); // nothing is late before the first wait

        // 1001 waits 39 ticks for 1040; 1000, on a boundary, a whole period
        auto wait = startWait();
        setClock(1039);
        EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
        setClock(1040);
        finish(wait);
        EXPECT_EQ(clock->lastSlot(), 1040u);

        // woken late: the slot is still the grid's 1080, not the time read
        setClock(1095);
        clock->waitForFrame();
        EXPECT_EQ(clock->lastSlot(), 1080u);
        EXPECT_FALSE(clock->isLate()); // 1120 has not begun
        setClock(1125);
        EXPECT_TRUE(clock->isLate()); // counted as passed
        EXPECT_EQ(clock->lastSlot(), 1120u);
        EXPECT_FALSE(clock->isLate());
        wait = startWait();
        setClock(1160);
        finish(wait);
        EXPECT_EQ(clock->lastSlot(), 1160u);
    }
}

TEST_F(ManualCardClock, FollowsA32BitCounterAcrossItsWrap) {
    // 2^32 = 107374182 x 40 + 16: the grid's slots around it are 2^32 - 56,
    // 2^32 - 16 and then, counted in 32 bits, 24
    const uint64_t lastBeforeWrap = k2To32 - 16;
    ASSERT_EQ(firstSlotAfter(k2To32 - 30), lastBeforeWrap);
    openCard(k2To32 - 30);
    auto wait = startWait();
    setClock(lastBeforeWrap);
    finish(wait);
    ASSERT_EQ(clock->lastSlot(), lastBeforeWrap);
    // the next slot lies beyond 2^32: after the wrap it is 24, not 2^32 + 24
    wait = startWait();
    setClock(23);
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
    setClock(24);
    finish(wait);
    EXPECT_EQ(clock->lastSlot(), 24u);
    wait = startWait();
    setClock(64);
    finish(wait);
    EXPECT_EQ(clock->lastSlot(), 64u);
    setClock(104);
    EXPECT_TRUE(clock->isLate());
    EXPECT_EQ(clock->lastSlot(), 104u);
}

TEST_F(ManualCardClock, SlotsBeforeTheWrapHavePassedWhenTheClockIsReadAfterIt) {
    openCard(k2To32 - 100);
    const uint64_t first = firstSlotAfter(k2To32 - 100);
    ASSERT_EQ(first, k2To32 - 96);
    auto wait = startWait();
    setClock(first);
    finish(wait);
    // the thread wakes only after the counter wrapped: the two slots before
    // 2^32 and the first after it have all begun
    setClock(30);
    for (uint64_t slot : {k2To32 - 56, k2To32 - 16, uint64_t(24)}) {
        auto wait = startWait();
        finish(wait);
        EXPECT_EQ(clock->lastSlot(), slot);
    }
    EXPECT_FALSE(clock->isLate()); // 64 has not begun
    setClock(64);
    EXPECT_TRUE(clock->isLate());
}

TEST_F(ManualCardClock, AClockBeyond32BitsCountsAs64Bits) {
    const uint64_t start = (uint64_t(1) << 33) + 5;
    openCard(start);
    const uint64_t first = firstSlotAfter(start);
    auto wait = startWait();
    setClock(first - 1);
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
    setClock(first);
    finish(wait);
    EXPECT_EQ(clock->lastSlot(), first);
}

TEST_F(ManualCardClock, TheCardsClockPacesEvenWithAnAudioDevice) {
    openCard(1001);
    auto device = ZUVAudioDevice::initWithDeviceID(zuv::AudioDevices::nullDeviceID());
    ASSERT_TRUE(device);
    auto both = ZUVVideoOutputClock::initWithEngine(component, device);
    EXPECT_EQ(both->timeScale(), int32_t(kTicksPerSecond));
    ASSERT_NE(both->cmClock(), nullptr); // made for the streaming output all the same
    EXPECT_EQ(ZUVClockGetTime(both->cmClock()).timescale, 48000);
    auto wait = startWait(both.get());
    setClock(1040);
    finish(wait);
    EXPECT_EQ(both->lastSlot(), 1040u);
}

TEST_F(CardsTest, TheAudioDevicesClockPacesTheScreenOutput) {
    auto screen = ZUVVideoOutputComponentScreen::create();
    screen->setDisplayMode(screen->displayModes().at(0));
    const double fps = screen->displayMode()->frameRate();
    auto device = ZUVAudioDevice::initWithDeviceID(zuv::AudioDevices::nullDeviceID());
    ASSERT_TRUE(device);
    auto clock = ZUVVideoOutputClock::initWithEngine(screen, device);
    ASSERT_NE(clock->cmClock(), nullptr);
    EXPECT_EQ(clock->timeScale(), 48000); // sample time of the device
    EXPECT_EQ(clock->duration(), int32_t(std::lround(48000 / fps)));

    // the same path over a media clock that a test moves: the first slot is
    // a whole period of its grid, every later one a period after the last
    ZUVClockRef manual = ZUVManualClockCreate(ZUVMediaTimeMake(1000, 48000));
    ZUVVideoOutputClock paced(nullptr, manual, 25);
    EXPECT_EQ(paced.duration(), 1920);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (int64_t sample = 1000; !done.load(); sample += 8) {
            ZUVManualClockSetTime(manual, ZUVMediaTimeMake(sample, 48000));
            std::this_thread::yield();
        }
    });
    paced.waitForFrame();
    done = true;
    ticker.join();
    const uint64_t first = paced.lastSlot();
    EXPECT_EQ(first % 1920, 0u);
    EXPECT_GT(first, 1000u);
    ZUVManualClockSetTime(manual, ZUVMediaTimeMake(int64_t(first) + 1919, 48000));
    auto wait = std::async(std::launch::async, [&] { paced.waitForFrame(); });
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
    ZUVManualClockSetTime(manual, ZUVMediaTimeMake(int64_t(first) + 1920, 48000));
    EXPECT_EQ(wait.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(paced.lastSlot(), first + 1920);
    ZUVClockRelease(manual);
}

TEST_F(CardsTest, WithoutCardOrAudioDeviceTheMonotonicClockPacesTheScreenOutput) {
    auto screen = ZUVVideoOutputComponentScreen::create();
    for (auto &m : screen->displayModes())
        if (m->frameRate() == 25.0f) screen->setDisplayMode(m);
    ASSERT_TRUE(screen->displayMode());
    auto clock = ZUVVideoOutputClock::initWithEngine(screen, nullptr);
    EXPECT_EQ(clock->cmClock(), nullptr);
    EXPECT_EQ(clock->timeScale(), 1000000000);
    EXPECT_EQ(clock->duration(), 40000000);
    const uint64_t period = 40000000;
    const uint64_t before = monotonicNanoseconds();
    clock->waitForFrame();
    const uint64_t first = clock->lastSlot();
    EXPECT_EQ(first % period, 0u);
    EXPECT_GT(first, before);
    EXPECT_LE(first, before + period);
    EXPECT_GE(monotonicNanoseconds(), first);
    clock->waitForFrame();
    EXPECT_EQ(clock->lastSlot(), first + period);
    EXPECT_GE(monotonicNanoseconds(), first + period);
}
