#include "ZUVDispatchQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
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
