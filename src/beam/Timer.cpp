/*
 * Runs a function once per interval of media time. The constructor builds a timebase on the given
 * clock, a dispatch queue and a timer source that joins the two; start() arms the first fire time.
 * Each firing runs the event on the queue and then arms the next one, so the chain lasts only as
 * long as running_ stays set. stop() and the destructor clear that flag first and then wait for
 * the queue, so that no event is still running when they go on.
 */
#include "beam/Timer.h"

#include "beam/Logging.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>

namespace zuv::beam {

using audio_engine::Time;

namespace {
Time host_time_now() {
    return Time(ZUVClockGetTime(ZUVClockGetHostTimeClock()));
}
} // namespace

Timer::Timer(ZUVClockRef clock, const Time &interval, std::function<void()> event, std::string name)
    : event_(std::move(event)), interval_(interval), name_(std::move(name)) {
    if (!clock) throw std::invalid_argument("Null-ptr in clock for timer during construction.");
    if (!(interval.flags() & ZUVMediaTimeFlag_Valid)) {
        ZUVBEAM_LOG(logging::kError) << "Invalid delta time for Timer.";
        throw std::invalid_argument("Invalid delta time for timer.");
    }
    if (!event_) {
        ZUVBEAM_LOG(logging::kError) << "It is not valid to use a non-callable function as a Timer event.";
        throw std::invalid_argument("Invalid event for timer.");
    }
    ZUVTimebaseRef timebase = nullptr;
    if (ZUVTimebaseCreateWithMasterClock(clock, &timebase) != ZUVTimebaseSuccess)
        throw std::runtime_error("Could not create timebase for timer.");
    // Takes over the reference from the create call, so the timebase is released even if a later
    // step of the constructor throws.
    timebase_ = cpp_utils::make_cfshared_and_release(timebase);
    queue_ = ZUVDispatchQueueCreate(("com.quorvane.ZUVBeam.mediaTimer." + name_).c_str());
    if (!queue_) throw std::runtime_error("Could not create queue for timer.");
    // The queue's thread is this timer's alone: it goes by the timer's name.
    ZUVDispatchSync(queue_, this, [](void *timer) {
        // Linux limits a thread name to 16 bytes with its terminating zero; a longer one is
        // refused, hence the cut to 15.
        pthread_setname_np(pthread_self(), static_cast<Timer *>(timer)->name_.substr(0, 15).c_str());
    });
    source_ = ZUVTimerSourceCreate(queue_);
    ZUVTimebaseAddTimerSource(timebase_.get(), source_);
    // The handler is set before the source is resumed, so a firing finds its callback and context
    // in place.
    ZUVTimerSourceSetHandler(source_, this, &Timer::dispatch_callback);
    ZUVTimerSourceResume(source_);
    ZUVBEAM_LOG(logging::kInfo) << "Created timer '" << name_ << "'.";
}

// The order matters: the cleared flag turns a pending firing into a no-op, the empty synchronous
// call waits out one in progress, and only then are the source, timebase and queue taken apart.
Timer::~Timer() {
    running_ = false;
    ZUVTimerSourceCancel(source_);
    ZUVDispatchSync(queue_, nullptr, [](void *) {});
    ZUVTimebaseRemoveTimerSource(timebase_.get(), source_);
    timebase_.reset();
    ZUVTimerSourceSetContext(source_, nullptr);
    ZUVTimerSourceRelease(source_);
    ZUVDispatchQueueRelease(queue_);
}

// The first event comes one interval after the call, not at once. Starting a running timer only
// logs a warning.
void Timer::start() {
    if (running_) {
        ZUVBEAM_LOG(logging::kWarning) << "Timer '" << name_ << "' is already running, can't start again.";
        return;
    }
    ZUVTimebaseSetRate(timebase_.get(), 1.0);
    // The firing reads these on the queue once it sees the running flag set.
    next_fire_time_ = current_time_of_timebase() + interval_;
    first_fire_time_ = next_fire_time_;
    start_host_time_ = host_time_now();
    // Set before arming: a firing that found the flag still false would return without arming the
    // next one, and the timer would stay silent.
    running_ = true;
    ZUVTimebaseSetTimerSourceNextFireTime(timebase_.get(), source_, next_fire_time_.to_cmtime());
    ZUVBEAM_LOG(logging::kInfo) << "Started timer '" << name_ << "'.";
}

void Timer::stop() {
    if (!running_) {
        ZUVBEAM_LOG(logging::kWarning) << "Timer '" << name_ << "' is not running, can't stop.";
        return;
    }
    ZUVBEAM_LOG(logging::kInfo) << "Will stop timer '" << name_ << "'.";
    running_ = false;
    auto nothing = [](void *) {};
    // Waits for a firing in progress, which may still have armed another fire time. The second
    // wait below covers a firing that came due before the rate became 0.
    ZUVDispatchSync(queue_, nullptr, nothing);
    ZUVTimebaseSetRate(timebase_.get(), 0.0);
    ZUVDispatchSync(queue_, nullptr, nothing);
    ZUVBEAM_LOG(logging::kInfo) << "Stopped timer '" << name_ << "'.";
}

Time Timer::current_time_of_timebase() const {
    return Time(ZUVTimebaseGetTime(timebase_.get()));
}

void Timer::dispatch_callback(void *context) {
    auto *timer = static_cast<Timer *>(context);
    // A fire time armed before the last stop may still come due: a stopped timer stays silent.
    if (!timer || !timer->running_) return;
    if (logging::tracing()) {
        Time host_elapsed = host_time_now() - timer->start_host_time_;
        // Counts from the first planned firing, while the host time counts from start(). With an
        // interval of 1/25 the third firing shows 2/25 here against roughly 3/25 of host time.
        Time timebase_elapsed = timer->next_fire_time_ - timer->first_fire_time_;
        ZUVBEAM_LOG(logging::kInfo) << "TS == Timer '" << timer->name_ << "' firing. TB-time = '"
                                    << timebase_elapsed << "', host time = " << host_elapsed;
    }
    // An exception from the event ends here and does not reach the queue; the next firing is still
    // armed as long as running_ is set.
    try {
        timer->event_();
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Timer '" << timer->name_ << "' caught an exception: " << error.what()
                                     << ". Will cancel.";
    } catch (...) {
        ZUVBEAM_LOG(logging::kError) << "Timer '" << timer->name_ << "' caught an unknown exception.";
    }
    // Read again because stop() may have cleared the flag while the event ran.
    if (timer->running_) timer->arm_next_fire_time();
}

// Adds the interval to the planned time, not to the current one, so a late firing does not shift
// those after it: from 0 with 1/25 the targets stay 1/25, 2/25, 3/25.
void Timer::arm_next_fire_time() {
    next_fire_time_ += interval_;
    if (ZUVTimebaseSetTimerSourceNextFireTime(timebase_.get(), source_, next_fire_time_.to_cmtime()) !=
        ZUVTimebaseSuccess)
        ZUVBEAM_LOG(logging::kError) << "BREAK";
}

} // namespace zuv::beam
