/*
 * Carries USB events from whichever thread reports them to the run loop that wants them, and picks
 * the host the process uses. Read completions and device arrivals or removals take the same path:
 * an entry is queued under a mutex, a RunLoopSource is signalled, and its routine empties the
 * queue, calling out with the mutex released. Ending either side invalidates its source first and
 * then drops what is still queued. An installed host takes precedence over the libusb one.
 */
#include "platform/devices/ZUVUSBHost.h"

#include "platform/base/RunLoop.h"

#include <ctime>

namespace zuv::devices {

// ---- interface: completions -------------------------------------------------------

struct USBInterface::CompletionQueue {
    struct Done {
        ReadCompletion completion;
        int32_t status = 0;
        uint32_t bytesRead = 0;
    };
    std::mutex mutex;
    std::deque<Done> pending;

    void deliverAll() {
        for (;;) {
            Done done;
            {
                // The lock covers one pop and is released before the completion runs, so a
                // completion can start another read and deliver() can queue meanwhile.
                std::lock_guard lock(mutex);
                if (pending.empty()) return;
                done = std::move(pending.front());
                pending.pop_front();
            }
            if (done.completion) done.completion(done.status, done.bytesRead);
        }
    }
};

USBInterface::USBInterface() : queue_(std::make_shared<CompletionQueue>()) {
    // The routine captures the queue and not this, so it can finish its loop after the interface
    // is gone.
    eventSource_ = RunLoopSource::create([queue = queue_] { queue->deliverAll(); });
}

USBInterface::~USBInterface() {
    // Waits for a delivery running on another thread; from a completion
    // itself it returns at once (the queue stays with the routine).
    eventSource_->invalidate();
    discardUndelivered();
}

void USBInterface::deliver(ReadCompletion completion, int32_t status, uint32_t bytesRead) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->pending.push_back({std::move(completion), status, bytesRead});
    }
    eventSource_->signal();
}

void USBInterface::discardUndelivered() {
    // Declared before the lock, so it is destroyed after the unlock: whatever the dropped
    // completions own is released without the queue's mutex held.
    std::deque<CompletionQueue::Done> dropped;
    std::lock_guard lock(queue_->mutex);
    dropped.swap(queue_->pending);
}

// ---- device ------------------------------------------------------------------------

USBDevice::~USBDevice() = default;

// ---- matching notifications ----------------------------------------------------------

USBMatchingNotification::USBMatchingNotification(uint16_t vendorID, uint16_t productID,
                                                 const std::shared_ptr<RunLoop> &loop, Handler arrived,
                                                 Handler removed)
    : vendorID_(vendorID), productID_(productID), arrived_(std::move(arrived)), removed_(std::move(removed)) {
    // The routine captures a bare this; the destructor's cancel() invalidates the source before
    // the members go.
    source_ = RunLoopSource::create([this] { deliver(); });
    if (loop) loop->addSource(source_, RunLoop::DefaultMode);
}

USBMatchingNotification::~USBMatchingNotification() {
    cancel();
}

bool USBMatchingNotification::matches(uint16_t vendorID, uint16_t productID) const {
    return vendorID == vendorID_ && productID == productID_;
}

void USBMatchingNotification::deviceArrived(const std::shared_ptr<USBDevice> &device) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        queued_.emplace_back(true, device);
    }
    source_->signal();
}

void USBMatchingNotification::deviceRemoved(const std::shared_ptr<USBDevice> &device) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        queued_.emplace_back(false, device);
    }
    source_->signal();
}

void USBMatchingNotification::deliver() {
    // One handler call per run of arrivals or removals, in their order.
    for (;;) {
        Handler handler;
        USBDevices devices;
        {
            std::lock_guard lock(mutex_);
            // Checked again on each round, so a handler that calls cancel() stops the rest of the
            // queue.
            if (queued_.empty() || cancelled_) return;
            const bool arrived = queued_.front().first;
            size_t n = 0;
            // Queued arrivals A, B and then a removal of A give two calls: arrived with {A, B},
            // then removed with {A}.
            while (n < queued_.size() && queued_[n].first == arrived)
                devices.push_back(queued_[n++].second);
            queued_.erase(queued_.begin(), queued_.begin() + long(n));
            // A copy, because cancel() may empty the members while the handler runs unlocked.
            handler = arrived ? arrived_ : removed_;
        }
        if (handler) handler(devices);
    }
}

void USBMatchingNotification::cancel() {
    // A delivery running on another thread ends before the handlers go.
    source_->invalidate();
    // The handlers move into locals that outlive the lock, so their captures are destroyed
    // unlocked. A second cancel() finds empty functions and calls nothing.
    Handler arrived, removed;
    std::function<void()> cancelHandler;
    decltype(queued_) queued;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        arrived.swap(arrived_);
        removed.swap(removed_);
        cancelHandler.swap(cancelHandler_);
        queued.swap(queued_);
    }
    if (cancelHandler) cancelHandler();
}

void USBMatchingNotification::setCancelHandler(std::function<void()> handler) {
    std::unique_lock lock(mutex_);
    if (!cancelled_) {
        cancelHandler_ = std::move(handler);
        return;
    }
    // Already cancelled: the handler runs at once, after unlocking, so that it may use this
    // notification.
    lock.unlock();
    if (handler) handler();
}

// ---- host --------------------------------------------------------------------------

USBHost::~USBHost() = default;

std::chrono::microseconds USBHost::realTimeUntil(uint64_t microseconds) {
    const uint64_t now = this->microseconds();
    // Compared before subtracting because the values are unsigned: at 1500, a target of 2000 gives
    // 500 and a target of 1000 gives 0.
    return std::chrono::microseconds(microseconds > now ? microseconds - now : 0);
}

uint64_t usbMonotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

namespace {
std::mutex g_hostMutex;
std::shared_ptr<USBHost> &installedHost() {
    static auto *host = new std::shared_ptr<USBHost>(); // outlives every user at exit
    return *host;
}
} // namespace

std::shared_ptr<USBHost> usbHost() {
    {
        std::lock_guard lock(g_hostMutex);
        // The lock ends with this block, so making the libusb host below does not hold up
        // setUSBHost().
        if (installedHost()) return installedHost();
    }
    return libusbHost();
}

void setUSBHost(std::shared_ptr<USBHost> host) {
    std::lock_guard lock(g_hostMutex);
    installedHost() = std::move(host);
}

} // namespace zuv::devices
