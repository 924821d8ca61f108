// Bounded single-producer, single-consumer queues of pre-built slots, and the
// waiting form whose pop may block and can be cancelled. Each queue has one
// producer thread and one consumer thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zuv::frame_bender {

template <typename T> class CircularFifo {
  public:
    explicit CircularFifo(uint64_t capacity)
        : capacity_(capacity), slot_count_(capacity + 1), slots_(std::make_unique<T[]>(slot_count_)) {}
    virtual ~CircularFifo() = default;
    CircularFifo(const CircularFifo &) = delete;
    CircularFifo &operator=(const CircularFifo &) = delete;

    uint64_t capacity() const { return capacity_; }

    // False, leaving the element untouched, when the queue is full.
    bool push_element(T &&element) {
        const uint64_t write = write_index_.load(std::memory_order_relaxed);
        const uint64_t next = (write + 1) % slot_count_;
        if (next == read_index_.load(std::memory_order_acquire)) return false;
        slots_[write] = std::move(element);
        write_index_.store(next, std::memory_order_release);
        return true;
    }

    // The copying form, for plain records.
    template <typename U = T, typename = std::enable_if_t<std::is_copy_assignable_v<U>>>
    bool push_element(const T &element) {
        T copy(element);
        return push_element(std::move(copy));
    }

    // False, leaving out untouched, when the queue is empty.
    bool pop(T &out) {
        const uint64_t read = read_index_.load(std::memory_order_relaxed);
        if (read == write_index_.load(std::memory_order_acquire)) return false;
        out = std::move(slots_[read]);
        read_index_.store((read + 1) % slot_count_, std::memory_order_release);
        return true;
    }

    uint64_t element_count() const {
        const uint64_t write = write_index_.load(std::memory_order_acquire);
        const uint64_t read = read_index_.load(std::memory_order_acquire);
        return (write + slot_count_ - read) % slot_count_;
    }

  private:
    const uint64_t capacity_;
    const uint64_t slot_count_;
    std::atomic<uint64_t> write_index_{0};
    std::unique_ptr<T[]> slots_;
    std::atomic<uint64_t> read_index_{0};
};

class CanceledFifoError : public std::runtime_error {
  public:
    CanceledFifoError() : std::runtime_error("WaitingCircularFifo was canceled.") {}
};

enum class WaitingPolicy : int {
    kNeverWait = 0,
    kPopMayWait = 1, // pop may wait for an element; push never waits
};

template <typename T, WaitingPolicy Policy = WaitingPolicy::kPopMayWait>
class WaitingCircularFifo : public CircularFifo<T> {
    static_assert(Policy == WaitingPolicy::kPopMayWait, "the library's queues wait in pop only");

  public:
    explicit WaitingCircularFifo(uint64_t capacity) : CircularFifo<T>(capacity) {}

    bool push_element(T &&element) {
        std::lock_guard lock(mutex_);
        bool pushed = CircularFifo<T>::push_element(std::move(element));
        if (pushed) condition_.notify_one();
        return pushed;
    }

    template <typename U = T, typename = std::enable_if_t<std::is_copy_assignable_v<U>>>
    bool push_element(const T &element) {
        T copy(element);
        return push_element(std::move(copy));
    }

    // Throws CanceledFifoError once the queue is cancelled, even when elements are queued.
    bool pop(T &out, bool wait) {
        if (cancelled_.load(std::memory_order_acquire)) throw CanceledFifoError();
        if (CircularFifo<T>::pop(out)) return true;
        if (!wait) return false;
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] {
            if (cancelled_.load(std::memory_order_acquire)) throw CanceledFifoError();
            return CircularFifo<T>::pop(out);
        });
        return true;
    }

    // Wakes the waiting consumer; every later pop throws. Cannot be undone.
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
        condition_.notify_one();
    }

    bool is_cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::atomic<bool> cancelled_{false};
};

} // namespace zuv::frame_bender
