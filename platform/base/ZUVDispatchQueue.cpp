#include "ZUVDispatchQueue.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct ZUVDispatchQueue {
    std::string label;
    std::atomic<int> references{1};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool deleteWhenDone = false;
    std::thread worker;

    void run() {
        // Thread names are at most 15 characters.
        pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) break; // stopping, and nothing left to run
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        bool selfDelete = deleteWhenDone;
        lock.unlock();
        if (selfDelete) delete this;
    }

    // The worker is woken under the lock: once it is released, the job may
    // have run and dropped the queue's last reference, deleting the queue.
    void post(std::function<void()> job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }
};

ZUVDispatchQueueRef ZUVDispatchQueueCreate(const char *label) {
    auto *queue = new ZUVDispatchQueue;
    queue->label = label ? label : "dispatch";
    try {
        queue->worker = std::thread([queue] { queue->run(); });
    } catch (...) {
        delete queue;
        return nullptr;
    }
    return queue;
}

ZUVDispatchQueueRef ZUVDispatchQueueRetain(ZUVDispatchQueueRef queue) {
    if (queue) queue->references.fetch_add(1);
    return queue;
}

void ZUVDispatchQueueRelease(ZUVDispatchQueueRef queue) {
    if (!queue || queue->references.fetch_sub(1) != 1) return;
    bool onWorker = std::this_thread::get_id() == queue->worker.get_id();
    {
        std::lock_guard lock(queue->mutex);
        queue->stopping = true;
        queue->deleteWhenDone = onWorker;
    }
    queue->wake.notify_one();
    if (onWorker) {
        queue->worker.detach(); // the worker deletes the queue when it has drained it
    } else {
        queue->worker.join();
        delete queue;
    }
}

const char *ZUVDispatchQueueGetLabel(ZUVDispatchQueueRef queue) { return queue ? queue->label.c_str() : ""; }

void ZUVDispatchAsync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function) {
    if (!queue || !function) return;
    queue->post([context, function] { function(context); });
}

int ZUVDispatchQueueIsCurrent(ZUVDispatchQueueRef queue) {
    return queue && std::this_thread::get_id() == queue->worker.get_id();
}

void ZUVDispatchSync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function) {
    if (!queue || !function) return;
    if (ZUVDispatchQueueIsCurrent(queue)) {
        function(context);
        return;
    }
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    queue->post([&] {
        function(context);
        std::lock_guard lock(mutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(mutex);
    doneSignal.wait(lock, [&] { return done; });
}
