#include "platform/base/ZUVDispatchQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
struct Recorder {
    std::vector<int> order;
    int next = 0;
    std::string threadName;
    ZUVDispatchQueueRef queue = nullptr;
};
void record(void *context) {
    auto *r = static_cast<Recorder *>(context);
    r->order.push_back(r->next++);
}
} // namespace

TEST(DispatchQueue, RunsJobsInOrderOnANamedWorkerAndDrainsOnRelease) {
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("zuv.test.queue.long.label");
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(ZUVDispatchQueueGetLabel(queue), "zuv.test.queue.long.label");
    Recorder r;
    for (int i = 0; i < 100; ++i) ZUVDispatchAsync(queue, &r, record);
    ZUVDispatchSync(queue, &r, [](void *context) {
        auto *rec = static_cast<Recorder *>(context);
        char name[32] = {0};
        pthread_getname_np(pthread_self(), name, sizeof name);
        rec->threadName = name;
    });
    EXPECT_EQ(r.threadName, "zuv.test.queue.");
    ASSERT_EQ(r.order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(r.order[i], i);
    EXPECT_FALSE(ZUVDispatchQueueIsCurrent(queue));

    Recorder late;
    for (int i = 0; i < 10; ++i) ZUVDispatchAsync(queue, &late, record);
    ZUVDispatchQueueRelease(queue); // queued jobs still run before the worker ends
    EXPECT_EQ(late.order.size(), 10u);
}

TEST(DispatchQueue, SyncFromTheWorkerRunsAtOnceAndTheLastReleaseMayComeFromIt) {
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("nested");
    Recorder r;
    r.queue = queue;
    ZUVDispatchSync(queue, &r, [](void *context) {
        auto *rec = static_cast<Recorder *>(context);
        ZUVDispatchSync(rec->queue, rec, record); // would wait for itself without the shortcut
        rec->order.push_back(ZUVDispatchQueueIsCurrent(rec->queue) ? 100 : -1);
    });
    EXPECT_EQ(r.order, (std::vector<int>{0, 100}));
    // the worker drops the last reference itself
    ZUVDispatchQueueRetain(queue);
    ZUVDispatchQueueRelease(queue);
    ZUVDispatchSync(queue, &r, [](void *) {});
    ZUVDispatchAsync(queue, queue, [](void *q) { ZUVDispatchQueueRelease(static_cast<ZUVDispatchQueueRef>(q)); });
}

// The worker may run a job, and the job drop the queue's last reference,
// as soon as the job is queued: queuing must not touch the queue after that
// (shown by the thread sanitizer).
TEST(DispatchQueue, AQueuedJobMayReleaseTheQueueAtOnce) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    } done;
    constexpr int kQueues = 200;
    for (int i = 0; i < kQueues; ++i) {
        ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("release");
        ASSERT_NE(queue, nullptr);
        // The first job holds the worker until the second is queued.
        ZUVDispatchAsync(queue, &done, [](void *) { std::this_thread::yield(); });
        struct Last {
            ZUVDispatchQueueRef queue;
            Done *done;
        };
        ZUVDispatchAsync(queue, new Last{queue, &done}, [](void *context) {
            std::unique_ptr<Last> last(static_cast<Last *>(context));
            ZUVDispatchQueueRelease(last->queue);
            std::lock_guard lock(last->done->mutex);
            ++last->done->count;
            last->done->changed.notify_all();
        });
    }
    std::unique_lock lock(done.mutex);
    EXPECT_TRUE(done.changed.wait_for(lock, std::chrono::seconds(30), [&] { return done.count == kQueues; }));
}

namespace {
// Jobs that count how many of them run at once; each one waits until a
// second job is running too (or until all are started), so a queue that ran
// them one at a time would never see two at once.
struct Overlap {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, finished = 0, mostAtOnce = 0, total = 0;
    int finishedWhenBarrierRan = -1;
    bool barrierAlone = false;
};
void overlappingJob(void *context) {
    auto *o = static_cast<Overlap *>(context);
    std::unique_lock lock(o->mutex);
    ++o->running;
    o->mostAtOnce = std::max(o->mostAtOnce, o->running);
    o->changed.notify_all();
    o->changed.wait(lock, [&] { return o->running >= 2 || o->finished + o->running == o->total; });
    --o->running;
    ++o->finished;
    o->changed.notify_all();
}
void barrierJob(void *context) {
    auto *o = static_cast<Overlap *>(context);
    std::lock_guard lock(o->mutex);
    o->finishedWhenBarrierRan = o->finished;
    o->barrierAlone = o->running == 0;
}
} // namespace

TEST(DispatchQueue, ConcurrentQueueRunsJobsAtOnceAndABarrierWaitsForAllBeforeIt) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: jobs cannot overlap";
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreateConcurrent("zuv.test.concurrent");
    ASSERT_NE(queue, nullptr);
    Overlap overlap;
    overlap.total = 8;
    for (int i = 0; i < overlap.total; ++i) ZUVDispatchAsync(queue, &overlap, overlappingJob);
    ZUVDispatchBarrierSync(queue, &overlap, barrierJob);
    EXPECT_EQ(overlap.finishedWhenBarrierRan, 8);
    EXPECT_TRUE(overlap.barrierAlone);
    EXPECT_GE(overlap.mostAtOnce, 2);
    ZUVDispatchQueueRelease(queue);
}

TEST(DispatchQueue, BarrierOnASerialQueueRunsAfterTheQueuedJobs) {
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("zuv.test.serial.barrier");
    Recorder recorder;
    for (int i = 0; i < 3; ++i) ZUVDispatchAsync(queue, &recorder, record);
    ZUVDispatchBarrierSync(queue, &recorder, record);
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2, 3}));
    ZUVDispatchQueueRelease(queue);
}
