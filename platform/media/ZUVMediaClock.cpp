/*
 * Implements reference-counted clocks and a process-wide registry that finds a clock again by
 * number. Each clock enters the registry in its base constructor and leaves it in its base
 * destructor, both under the registry mutex. A clock's value form holds only the number, so
 * turning it back into a clock means a registry lookup plus a new reference. Setting a manual
 * clock stores the time first and then calls the observers on the same thread.
 */
#include "platform/media/ZUVMediaClock.h"

#include "platform/media/ZUVAudioDevices.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// The live clocks by their numbers, for the value form.
struct ClockRegistry {
    // Guards both the map and nextID. Do not drop a clock's last reference while holding it,
    // because the destructor locks it again.
    std::mutex mutex;
    std::map<uint64_t, ZUVClock *> clocks;
    // Numbers only count up, so the value of a deleted clock does not come to name a newer one.
    uint64_t nextID = 1;
};
ClockRegistry &registry() {
    static ClockRegistry *const instance = new ClockRegistry; // outlives every clock
    return *instance;
}
const char kClockIDKey[] = "ZUVClockID";
} // namespace

struct ZUVClock {
    ZUVClock() {
        auto &r = registry();
        std::lock_guard lock(r.mutex);
        id = r.nextID++;
        r.clocks.emplace(id, this);
    }
    // The entry is erased before the memory is freed, so a pointer found in the map under the
    // mutex still points to allocated memory.
    virtual ~ZUVClock() {
        auto &r = registry();
        std::lock_guard lock(r.mutex);
        r.clocks.erase(id);
    }
    virtual ZUVMediaTime now() = 0;
    virtual bool runsInRealTime() const = 0;
    // A shared clock takes no part in reference counting: retain, release and the lookup by value
    // leave its count alone.
    virtual bool isShared() const { return false; }

    uint64_t id = 0;
    // Starts at 1 for the creator's reference.
    std::atomic<int> references{1};
    std::mutex observerMutex;
    std::vector<std::pair<void *, ZUVClockJumpCallback>> observers;

    // Callbacks run with observerMutex held, so one that adds or removes an observer of this clock
    // would deadlock. In return, a removal from another thread waits until a running announcement
    // has ended.
    void announceJump() {
        std::lock_guard lock(observerMutex);
        for (auto &[context, callback] : observers)
            callback(context);
    }
};

namespace {

struct HostClock final : ZUVClock {
    ZUVMediaTime now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ZUVMediaTimeMake(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec, 1000000000);
    }
    bool runsInRealTime() const override { return true; }
    bool isShared() const override { return true; }
};

struct ManualClock final : ZUVClock {
    explicit ManualClock(ZUVMediaTime start) : time(start) {}
    ZUVMediaTime now() override {
        std::lock_guard lock(timeMutex);
        return time;
    }
    bool runsInRealTime() const override { return false; }

    std::mutex timeMutex;
    ZUVMediaTime time;
};

struct AudioDeviceClock final : ZUVClock {
    explicit AudioDeviceClock(int32_t rate) : sampleRate(rate) {}
    ZUVMediaTime now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // The product needs 128 bits: at 48000 Hz it would pass 64 bits once the monotonic time
        // exceeds about 4.4 days. The division truncates to whole samples, so 1.5 s gives 72000
        // and 1 ms at 44100 Hz gives 44.
        const unsigned __int128 nanoseconds = (unsigned __int128)ts.tv_sec * 1000000000u + unsigned(ts.tv_nsec);
        return ZUVMediaTimeMake(int64_t(nanoseconds * unsigned(sampleRate) / 1000000000u), sampleRate);
    }
    bool runsInRealTime() const override { return true; }

    const int32_t sampleRate;
};

} // namespace

ZUVClockRef ZUVAudioDeviceClockCreate(uint32_t deviceID) {
    const auto device = zuv::AudioDevices::device(deviceID);
    // The range is checked before the conversion to int32_t below, which adds 0.5 to round to the
    // nearest whole rate, as in 44099.6 to 44100.
    if (!device || device->nominalSampleRate < 1 || device->nominalSampleRate > 0x7fffffff) return nullptr;
    return new AudioDeviceClock(int32_t(device->nominalSampleRate + 0.5));
}

ZUVClockRef ZUVClockGetHostTimeClock(void) {
    static HostClock *const clock = new HostClock; // lives as long as the process
    return clock;
}

ZUVClockRef ZUVManualClockCreate(ZUVMediaTime start) {
    return new ManualClock(start);
}

int32_t ZUVManualClockSetTime(ZUVClockRef clock, ZUVMediaTime time) {
    // The cast also yields null for a null clock, which therefore gets -1 like a clock of another
    // kind.
    auto *manual = dynamic_cast<ManualClock *>(clock);
    if (!manual) return -1;
    {
        std::lock_guard lock(manual->timeMutex);
        manual->time = time;
    }
    // Announced after timeMutex is released, so that a callback may read the new time through
    // now() without deadlocking. Observers are called even when the time set equals the old one.
    manual->announceJump();
    return 0;
}

ZUVClockRef ZUVClockRetain(ZUVClockRef clock) {
    if (clock && !clock->isShared()) clock->references.fetch_add(1);
    return clock;
}

void ZUVClockRelease(ZUVClockRef clock) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (clock && !clock->isShared() && clock->references.fetch_sub(1) == 1) delete clock;
}

ZUVMediaTime ZUVClockGetTime(ZUVClockRef clock) {
    return clock ? clock->now() : kZUVMediaTimeInvalid;
}

int ZUVClockRunsInRealTime(ZUVClockRef clock) {
    return clock && clock->runsInRealTime();
}

void ZUVClockAddJumpObserver(ZUVClockRef clock, void *context, ZUVClockJumpCallback callback) {
    if (!clock || !callback) return;
    std::lock_guard lock(clock->observerMutex);
    clock->observers.emplace_back(context, callback);
}

// Removes one entry matching both context and callback. A pair added twice needs two removals, and
// an unknown pair is ignored.
void ZUVClockRemoveJumpObserver(ZUVClockRef clock, void *context, ZUVClockJumpCallback callback) {
    if (!clock) return;
    std::lock_guard lock(clock->observerMutex);
    auto &list = clock->observers;
    auto found = std::find(list.begin(), list.end(), std::make_pair(context, callback));
    if (found != list.end()) list.erase(found);
}

zuv::Value zuv::media::clockToValue(ZUVClockRef clock) {
    if (!clock) return {};
    zuv::Value value{zuv::Value::Dictionary{}};
    // The cast to a signed number is undone in copyClockFromValue, so the number survives the
    // round trip.
    value[kClockIDKey] = static_cast<int64_t>(clock->id);
    return value;
}

ZUVClockRef zuv::media::copyClockFromValue(const zuv::Value &value) {
    // The dictionary must hold this key and nothing else; a larger one is not taken for a clock.
    const zuv::Value *id = value.isDictionary() && value.size() == 1 ? value.find(kClockIDKey) : nullptr;
    if (!id || !id->isInteger()) return nullptr;
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.clocks.find(static_cast<uint64_t>(id->toInteger()));
    if (found == r.clocks.end()) return nullptr;
    ZUVClock *clock = found->second;
    if (clock->isShared()) return clock;
    // A clock whose last reference is going is no longer handed out.
    int references = clock->references.load();
    // Adds a reference only while the count is above zero. A failed exchange reloads the count: if
    // it was read as 1 and a release then makes it 0, the loop ends and the result is null. A
    // plain increment could revive a clock already being deleted.
    while (references > 0 && !clock->references.compare_exchange_weak(references, references + 1)) {
    }
    return references > 0 ? clock : nullptr;
}

ZUVValueRef ZUVClockCopyAsValue(ZUVClockRef clock) {
    return clock ? zuv::createValueRef(zuv::media::clockToValue(clock)) : nullptr;
}

ZUVClockRef ZUVClockCopyFromValue(ZUVValueRef value) {
    const zuv::Value *held = zuv::valueOf(value);
    return held ? zuv::media::copyClockFromValue(*held) : nullptr;
}
