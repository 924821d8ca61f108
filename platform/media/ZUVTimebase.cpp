/*
 * Moves a media time along a master clock and fires timers when that time is reached. A timebase
 * stores an anchor pair (its own time and the clock's reading at that moment) and a rate, and
 * works out its current time on request. One watcher thread per timebase scans the attached
 * sources, hands the due ones to their dispatch queues and sleeps until the next is due; setters,
 * resumes and clock jumps wake it to scan again. The timebase's mutex guards the anchors, the
 * rate, the source list and the arming of sources, while a source's own mutex covers just its
 * handler and context.
 */
#include "platform/media/ZUVTimebase.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct ZUVTimerSource {
    std::atomic<int> references{1};
    ZUVDispatchQueueRef queue = nullptr;
    std::mutex mutex; // guards handler and context
    void *context = nullptr;
    ZUVDispatchFunction handler = nullptr;
    std::atomic<bool> resumed{false};
    std::atomic<bool> canceled{false};
    // Owned by the timebase's mutex:
    std::atomic<ZUVTimebase *> timebase{nullptr}; // written under the timebase's mutex
    bool armed = false;
    ZUVMediaTime fireTime = kZUVMediaTimeInvalid;

    ~ZUVTimerSource() { ZUVDispatchQueueRelease(queue); }

    // Runs on the queue: the handler, unless the source was canceled meanwhile.
    static void fire(void *job) {
        // The job owns the reference that watch() took before dispatching, so the source outlives
        // a removal or release made while the job waits in the queue.
        auto *source = static_cast<ZUVTimerSource *>(job);
        if (!source->canceled.load()) {
            ZUVDispatchFunction handler;
            void *context;
            {
                // Handler and context are read as a pair and the lock is dropped before the call,
                // so a handler may set a new handler or context without deadlock.
                std::lock_guard lock(source->mutex);
                handler = source->handler;
                context = source->context;
            }
            if (handler) handler(context);
        }
        ZUVTimerSourceRelease(source);
    }
};

struct ZUVTimebase {
    explicit ZUVTimebase(ZUVClockRef masterClock) : clock(ZUVClockRetain(masterClock)) {
        clockAnchor = ZUVClockGetTime(clock);
        ZUVClockAddJumpObserver(clock, this, &ZUVTimebase::clockJumped);
        // Started last, because watch() reads the clock, the anchors and the flags at once.
        watcher = std::thread([this] { watch(); });
    }

    ~ZUVTimebase() {
        ZUVClockRemoveJumpObserver(clock, this, &ZUVTimebase::clockJumped);
        {
            // Set under the mutex so that the watcher cannot test the flag, miss the change and
            // then wait for a wake-up that has already passed.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        watcher.join();
        for (auto *source : sources) {
            source->timebase = nullptr;
            ZUVTimerSourceRelease(source);
        }
        ZUVClockRelease(clock);
    }

    static void clockJumped(void *context) { static_cast<ZUVTimebase *>(context)->changed(); }

    // Timebase time for a clock reading; caller holds the mutex.
    ZUVMediaTime timeAt(ZUVMediaTime clockNow) const {
        // With anchor 10 s, clockAnchor 100 s and rate 2, a clock reading of 103 s gives 10 + 3 *
        // 2 = 16 s. At rate 1 the multiplication is skipped, which keeps floating point out of the
        // sum.
        if (rate == 0) return anchor;
        ZUVMediaTime elapsed = ZUVMediaTimeSubtract(clockNow, clockAnchor);
        if (rate != 1) elapsed = ZUVMediaTimeMultiplyByFloat64(elapsed, rate);
        return ZUVMediaTimeAdd(anchor, elapsed);
    }

    // Re-anchors on the clock's current time; caller holds the mutex.
    void reanchor() {
        ZUVMediaTime clockNow = ZUVClockGetTime(clock);
        anchor = timeAt(clockNow);
        clockAnchor = clockNow;
    }

    void watch() {
        pthread_setname_np(pthread_self(), "ZUVTimebase");
        std::unique_lock lock(mutex);
        while (!stopping) {
            ZUVMediaTime now = timeAt(ZUVClockGetTime(clock));
            const ZUVMediaTime *earliest = nullptr;
            for (auto *source : sources) {
                // A source that is armed but not resumed stays armed, so a fire time that passes
                // meanwhile fires once the source is resumed.
                if (!source->armed || source->canceled.load() || !source->resumed.load()) continue;
                if (ZUVMediaTimeCompare(source->fireTime, now) <= 0) {
                    // Disarmed before it is queued, so one set fire time gives one firing however
                    // often the loop comes round.
                    source->armed = false;
                    ZUVTimerSourceRetain(source); // released by the job
                    ZUVDispatchAsync(source->queue, source, &ZUVTimerSource::fire);
                } else if (!earliest || ZUVMediaTimeCompare(source->fireTime, *earliest) < 0) {
                    earliest = &source->fireTime;
                }
            }
            // A timeout is of use only while the timebase moves forward by itself. At rate 0 or
            // below a fire time ahead is not reached, so the watcher sleeps until changed() or the
            // destructor wakes it.
            if (earliest && rate > 0 && ZUVClockRunsInRealTime(clock)) {
                // The wait is in clock time: 3 s of timebase time at rate 2 is 1.5 s. The cap of
                // an hour keeps far fire times within the range of the nanosecond conversion;
                // after it the loop computes a fresh wait.
                double seconds = ZUVMediaTimeGetSeconds(ZUVMediaTimeSubtract(*earliest, now)) / rate;
                auto delay = std::chrono::duration<double>(std::min(seconds, 3600.0));
                wake.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(delay));
            } else {
                wake.wait(lock);
            }
        }
    }

    // Wakes the watcher after a change made without its mutex held by the caller.
    void changed() {
        { std::lock_guard lock(mutex); }
        // Taking the mutex once, just above, means the watcher is either before its scan or
        // already waiting, so this wake-up cannot fall between the two. ZUVTimerSourceResume
        // depends on it, as it sets its flag without the mutex.
        wake.notify_all();
    }

    std::atomic<int> references{1};
    ZUVClockRef clock;
    std::mutex mutex;
    std::condition_variable wake;
    ZUVMediaTime anchor = kZUVMediaTimeZero;
    ZUVMediaTime clockAnchor;
    double rate = 0;
    bool stopping = false;
    std::vector<ZUVTimerSource *> sources; // retained
    std::thread watcher;
};

int32_t ZUVTimebaseCreateWithMasterClock(ZUVClockRef clock, ZUVTimebaseRef *outTimebase) {
    if (!clock || !outTimebase) return ZUVTimebaseInvalidArgument;
    *outTimebase = new ZUVTimebase(clock);
    return ZUVTimebaseSuccess;
}

ZUVTimebaseRef ZUVTimebaseRetain(ZUVTimebaseRef timebase) {
    if (timebase) timebase->references.fetch_add(1);
    return timebase;
}

void ZUVTimebaseRelease(ZUVTimebaseRef timebase) {
    if (timebase && timebase->references.fetch_sub(1) == 1) delete timebase;
}

ZUVMediaTime ZUVTimebaseGetTime(ZUVTimebaseRef timebase) {
    if (!timebase) return kZUVMediaTimeInvalid;
    std::lock_guard lock(timebase->mutex);
    return timebase->timeAt(ZUVClockGetTime(timebase->clock));
}

int32_t ZUVTimebaseSetTime(ZUVTimebaseRef timebase, ZUVMediaTime time) {
    if (!timebase || !ZUVMediaTimeIsNumeric(time)) return ZUVTimebaseInvalidArgument;
    {
        std::lock_guard lock(timebase->mutex);
        timebase->anchor = time;
        timebase->clockAnchor = ZUVClockGetTime(timebase->clock);
    }
    timebase->changed();
    return ZUVTimebaseSuccess;
}

double ZUVTimebaseGetRate(ZUVTimebaseRef timebase) {
    if (!timebase) return 0;
    std::lock_guard lock(timebase->mutex);
    return timebase->rate;
}

int32_t ZUVTimebaseSetRate(ZUVTimebaseRef timebase, double rate) {
    // NaN is the one value unequal to itself; zero and negative rates are accepted.
    if (!timebase || !(rate == rate)) return ZUVTimebaseInvalidArgument;
    {
        std::lock_guard lock(timebase->mutex);
        // Must come before the new rate is stored, or the time already elapsed would be counted at
        // the new rate: after 10 s at rate 1, a change to rate 2 would make the time leap from 10
        // s to 20 s.
        timebase->reanchor();
        timebase->rate = rate;
    }
    timebase->changed();
    return ZUVTimebaseSuccess;
}

ZUVTimerSourceRef ZUVTimerSourceCreate(ZUVDispatchQueueRef queue) {
    if (!queue) return nullptr;
    auto *source = new ZUVTimerSource;
    source->queue = ZUVDispatchQueueRetain(queue);
    return source;
}

ZUVTimerSourceRef ZUVTimerSourceRetain(ZUVTimerSourceRef source) {
    if (source) source->references.fetch_add(1);
    return source;
}

void ZUVTimerSourceRelease(ZUVTimerSourceRef source) {
    if (source && source->references.fetch_sub(1) == 1) delete source;
}

void ZUVTimerSourceSetHandler(ZUVTimerSourceRef source, void *context, ZUVDispatchFunction handler) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    source->context = context;
    source->handler = handler;
}

void ZUVTimerSourceSetContext(ZUVTimerSourceRef source, void *context) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    source->context = context;
}

void ZUVTimerSourceResume(ZUVTimerSourceRef source) {
    if (!source) return;
    source->resumed = true;
    if (ZUVTimebase *timebase = source->timebase.load()) timebase->changed();
}

void ZUVTimerSourceCancel(ZUVTimerSourceRef source) {
    // Only marks the source: it stays in the timebase's list, with the list's reference, until it
    // is removed or the timebase is destroyed.
    if (source) source->canceled = true;
}

int ZUVTimerSourceIsCanceled(ZUVTimerSourceRef source) {
    return source && source->canceled.load();
}

int32_t ZUVTimebaseAddTimerSource(ZUVTimebaseRef timebase, ZUVTimerSourceRef source) {
    if (!timebase || !source) return ZUVTimebaseInvalidArgument;
    std::lock_guard lock(timebase->mutex);
    // Attaching again to the same timebase succeeds without a second entry or reference, so a
    // single removal undoes it.
    if (ZUVTimebase *current = source->timebase.load())
        return current == timebase ? ZUVTimebaseSuccess : ZUVTimebaseInvalidArgument;
    source->timebase = timebase;
    timebase->sources.push_back(ZUVTimerSourceRetain(source));
    return ZUVTimebaseSuccess;
}

int32_t ZUVTimebaseRemoveTimerSource(ZUVTimebaseRef timebase, ZUVTimerSourceRef source) {
    if (!timebase || !source) return ZUVTimebaseInvalidArgument;
    {
        std::lock_guard lock(timebase->mutex);
        auto &list = timebase->sources;
        auto found = std::find(list.begin(), list.end(), source);
        if (found == list.end()) return ZUVTimebaseNotAttached;
        list.erase(found);
        source->timebase = nullptr;
        source->armed = false;
    }
    // Gives back the list's reference, outside the mutex because it may be the last one. A firing
    // already queued still runs after a removal; a cancel is what stops it.
    ZUVTimerSourceRelease(source);
    return ZUVTimebaseSuccess;
}

int32_t ZUVTimebaseSetTimerSourceNextFireTime(ZUVTimebaseRef timebase, ZUVTimerSourceRef source,
                                              ZUVMediaTime fireTime) {
    if (!timebase || !source || !(fireTime.flags & ZUVMediaTimeFlag_Valid)) return ZUVTimebaseInvalidArgument;
    {
        std::lock_guard lock(timebase->mutex);
        if (source->timebase != timebase) return ZUVTimebaseNotAttached;
        source->fireTime = fireTime;
        source->armed = true;
    }
    timebase->changed();
    return ZUVTimebaseSuccess;
}
