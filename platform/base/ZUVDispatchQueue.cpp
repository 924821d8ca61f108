#include "platform/base/ZUVDispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A queue with one worker (serial) or one worker per core (concurrent).
// Jobs start in the order they were queued; a barrier job waits until every
// job queued before it has finished and runs alone, and the jobs after it
// wait until it has finished.
struct ZUVDispatchQueue {
    struct Job {
        std::function<void()> work;
        bool barrier = false;
    };

    std::string label;
    std::atomic<int> references{1};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    size_t running = 0;      // jobs being run now
    bool barrierRunning = false;
    bool stopping = false;
    bool deleteWhenDone = false;
    size_t workersLeft = 0;  // workers that have not ended yet
    std::vector<std::thread> workers;

    bool isWorker(std::thread::id id) const {
        return std::any_of(workers.begin(), workers.end(), [&](const std::thread &t) { return t.get_id() == id; });
    }

    bool canStartFront() const {
        if (jobs.empty() || barrierRunning) return false;
        return !jobs.front().barrier || running == 0;
    }

    void run() {
        // Thread names are at most 15 characters.
        pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return canStartFront() || (stopping && jobs.empty()); });
            if (jobs.empty()) break; // stopping, and nothing left to run
            Job job = std::move(jobs.front());
            jobs.pop_front();
            ++running;
            barrierRunning = job.barrier;
            lock.unlock();
            job.work();
            lock.lock();
            --running;
            if (job.barrier) barrierRunning = false;
            // The jobs held back by a barrier, or a barrier waiting for the
            // last job before it, may start now.
            if (job.barrier || (running == 0 && !jobs.empty() && jobs.front().barrier)) wake.notify_all();
        }
        bool selfDelete = deleteWhenDone && --workersLeft == 0;
        lock.unlock();
        if (selfDelete) delete this;
    }

    // The workers are woken under the lock: once it is released, the job may
    // have run and dropped the queue's last reference, deleting the queue.
    void post(std::function<void()> work, bool barrier = false) {
        std::lock_guard lock(mutex);
        jobs.push_back(Job{std::move(work), barrier});
        wake.notify_one(); // any idle worker can take the front job
    }
};

namespace {

ZUVDispatchQueueRef createQueue(const char *label, size_t workerCount) {
    auto *queue = new ZUVDispatchQueue;
    queue->label = label ? label : "dispatch";
    // The workers wait for the lock until all of them are started, so that
    // none looks at the worker list while it grows.
    std::unique_lock lock(queue->mutex);
    try {
        for (size_t i = 0; i < workerCount; ++i) queue->workers.emplace_back([queue] { queue->run(); });
    } catch (...) {
        queue->stopping = true;
        lock.unlock();
        queue->wake.notify_all();
        for (auto &worker : queue->workers) worker.join();
        delete queue;
        return nullptr;
    }
    queue->workersLeft = queue->workers.size();
    return queue;
}

} // namespace

ZUVDispatchQueueRef ZUVDispatchQueueCreate(const char *label) { return createQueue(label, 1); }

ZUVDispatchQueueRef ZUVDispatchQueueCreateConcurrent(const char *label) {
    return createQueue(label, std::max(1u, std::thread::hardware_concurrency()));
}

ZUVDispatchQueueRef ZUVDispatchQueueRetain(ZUVDispatchQueueRef queue) {
    if (queue) queue->references.fetch_add(1);
    return queue;
}

void ZUVDispatchQueueRelease(ZUVDispatchQueueRef queue) {
    if (!queue || queue->references.fetch_sub(1) != 1) return;
    bool onWorker = queue->isWorker(std::this_thread::get_id());
    {
        std::lock_guard lock(queue->mutex);
        queue->stopping = true;
        queue->deleteWhenDone = onWorker;
    }
    queue->wake.notify_all();
    if (onWorker) {
        // the last worker to end deletes the queue when it has been drained
        for (auto &worker : queue->workers) worker.detach();
    } else {
        for (auto &worker : queue->workers) worker.join();
        delete queue;
    }
}

const char *ZUVDispatchQueueGetLabel(ZUVDispatchQueueRef queue) { return queue ? queue->label.c_str() : ""; }

void ZUVDispatchAsync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function) {
    if (!queue || !function) return;
    queue->post([context, function] { function(context); });
}

int ZUVDispatchQueueIsCurrent(ZUVDispatchQueueRef queue) {
    return queue && queue->isWorker(std::this_thread::get_id());
}

namespace {

void runAndWait(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function, bool barrier) {
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    queue->post(
        [&] {
            function(context);
            std::lock_guard lock(mutex);
            done = true;
            doneSignal.notify_one();
        },
        barrier);
    std::unique_lock lock(mutex);
    doneSignal.wait(lock, [&] { return done; });
}

} // namespace

void ZUVDispatchSync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function) {
    if (!queue || !function) return;
    if (ZUVDispatchQueueIsCurrent(queue)) {
        function(context);
        return;
    }
    runAndWait(queue, context, function, false);
}

void ZUVDispatchBarrierSync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function) {
    if (!queue || !function) return;
    if (ZUVDispatchQueueIsCurrent(queue)) {
        function(context); // waiting for the other jobs from one of them would never end
        return;
    }
    runAndWait(queue, context, function, true);
}
