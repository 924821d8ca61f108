/*
 * Checks the bounded queues, first on one thread and then between two. The CircularFifo tests
 * cover capacity, order, arguments left alone on failure and the release of what is still queued.
 * The WaitingCircularFifo tests add a second thread to cover the blocking pop, cancellation and
 * the credit scheme, in which a second queue limits how much the first one is given.
 */
#include "beam/CFTypes.h"
#include "beam/CircularFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace zuv::frame_bender;

namespace {

TEST(CircularFifo, CapacityOrderAndWrapAround) {
    // All six places must be usable. The move-only element type shows that pushing and popping
    // work without copies.
    CircularFifo<std::unique_ptr<int>> fifo(6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(fifo.push_element(std::make_unique<int>(i)));
    auto seventh = std::make_unique<int>(7);
    EXPECT_FALSE(fifo.push_element(std::move(seventh)));
    ASSERT_TRUE(seventh) << "a refused push leaves its argument untouched";
    EXPECT_EQ(fifo.element_count(), 6u);

    std::unique_ptr<int> out;
    int expected = 0;
    for (int round = 0; round < 20; ++round) { // wraps the indices many times
        ASSERT_TRUE(fifo.pop(out));
        EXPECT_EQ(*out, expected++);
        // After the pop, expected + 5 is the next value in sequence: round one pops 0 and pushes 6
        // behind 1 to 5. The queue is full again after each round.
        EXPECT_TRUE(fifo.push_element(std::make_unique<int>(expected + 5)));
        EXPECT_EQ(fifo.element_count(), 6u);
    }
    // Twenty rounds leave 20 to 25 in the queue.
    while (fifo.pop(out))
        EXPECT_EQ(*out, expected++);
    auto kept = std::make_unique<int>(99);
    out = std::move(kept);
    // A pop from an empty queue must not touch its output, so the 99 survives.
    EXPECT_FALSE(fifo.pop(out));
    EXPECT_EQ(*out, 99);
    EXPECT_EQ(fifo.element_count(), 0u);
}

TEST(CircularFifo, CopiesPlainRecords) {
    struct Pair {
        int64_t position = 0;
        int tag = 0;
    };
    CircularFifo<Pair> fifo(2);
    const Pair pair{5, 6};
    EXPECT_TRUE(fifo.push_element(pair));
    Pair out;
    EXPECT_TRUE(fifo.pop(out));
    EXPECT_EQ(out.position, 5);
}

TEST(CircularFifo, DestroyingAQueueReleasesQueuedReferences) {
    ZUVValueRef value = zuv::createValueRef(zuv::Value(std::string("held")));
    {
        CircularFifo<zuv::cpp_utils::CFSharedPtr<ZUVValueRef>> fifo(3);
        // One of the two references is popped and dies with out. The other is still queued when
        // the fifo is destroyed, so the queue itself has to release it.
        EXPECT_TRUE(fifo.push_element(zuv::cpp_utils::CFSharedPtr<ZUVValueRef>(value)));
        EXPECT_TRUE(fifo.push_element(zuv::cpp_utils::CFSharedPtr<ZUVValueRef>(value)));
        zuv::cpp_utils::CFSharedPtr<ZUVValueRef> out;
        EXPECT_TRUE(fifo.pop(out));
        EXPECT_EQ(out.get(), value);
    }
    // Only the creating reference is left: releasing it frees the value (checked by ASan).
    ZUVValueRelease(value);
}

TEST(WaitingCircularFifo, PopWaitsForAPush) {
    WaitingCircularFifo<int> fifo(6);
    int out = -1;
    EXPECT_FALSE(fifo.pop(out, false));
    EXPECT_EQ(out, -1);
    // The push may come before or after the pop starts waiting; both orders must deliver 42.
    std::thread producer([&] { EXPECT_TRUE(fifo.push_element(42)); });
    EXPECT_TRUE(fifo.pop(out, true));
    EXPECT_EQ(out, 42);
    producer.join();
}

TEST(WaitingCircularFifo, CancelWakesTheWaiterAndEveryLaterPopThrows) {
    WaitingCircularFifo<int> fifo(6);
    std::atomic<bool> threw{false};
    std::thread consumer([&] {
        int out = 0;
        // An exception leaving the thread function would end the process, so it is caught here.
        // Cancel may come before or after the pop begins, and the pop throws in both cases.
        try {
            fifo.pop(out, true);
        } catch (const CanceledFifoError &error) {
            threw = std::string(error.what()) == "WaitingCircularFifo was canceled.";
        }
    });
    fifo.cancel();
    consumer.join();
    EXPECT_TRUE(threw);
    // Pushing still succeeds after a cancel, yet the queued element can't be popped, with or
    // without waiting.
    EXPECT_TRUE(fifo.push_element(1));
    int out = 0;
    EXPECT_THROW(fifo.pop(out, false), CanceledFifoError);
    EXPECT_THROW(fifo.pop(out, true), CanceledFifoError);
}

// A credit pair under load: the producer takes a credit before each push, the
// consumer gives one back after each pop; no push may ever fail.
TEST(WaitingCircularFifo, CreditPairPassesEveryElementInOrder) {
    constexpr int kCount = 20000;
    // There are as many credits as places in forward, so holding a credit means that a place is
    // free.
    WaitingCircularFifo<int> forward(4), credits(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(credits.push_element(0));
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        int credit;
        for (int i = 0; i < kCount; ++i) {
            credits.pop(credit, true);
            if (!forward.push_element(i)) failed = true;
        }
    });
    int value = 0;
    for (int i = 0; i < kCount; ++i) {
        forward.pop(value, true);
        ASSERT_EQ(value, i);
        // The credit goes back only after the pop has freed the place. The other way round, the
        // producer could push into a full queue.
        if (!credits.push_element(0)) failed = true;
    }
    producer.join();
    EXPECT_FALSE(failed);
}

} // namespace
