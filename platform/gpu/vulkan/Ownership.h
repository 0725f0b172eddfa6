#pragma once
// Small types that say who may touch shared state of the Vulkan device, so that the compiler holds
// every thread to it:
// - Guarded<T>: a value shared under a lock, reachable only through a handle that holds the lock;
// - CompletionCounter: a counter that only grows, and a wait for a condition it announces;
// - OnceFlag: a flag set once, from any thread, and read anywhere.
// State owned by one thread is reachable only from that thread's jobs (Worker<State>,
// QueueWorker.h); what is fixed when the device is made is reachable only as const (Core::fixed).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace quill::gpu::vk {

// A value and the mutex that guards it. There is no way to the value but a Handle, which holds the
// lock for as long as it lives:
//     Guarded<std::vector<int>> list;
//     list.lock()->push_back(1);   // locked for this statement
//     auto held = list.lock();     // locked until `held` goes
//     list.value.clear();          // does not compile: the value is private
template <class T>
class Guarded {
public:
    class Handle {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class Guarded;
        Handle(std::unique_lock<std::mutex> lock, T& value)
            : lock_(std::move(lock)), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Waits for the lock.
    Handle lock() { return Handle(std::unique_lock(mutex_), value_); }
    // The lock when it is free now, else none.
    std::optional<Handle> tryLock() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Handle(std::move(lock), value_);
    }

private:
    std::mutex mutex_;
    T value_;
};

// Counts events (command buffers seen done) and wakes whoever waits for one. A waiter checks its
// own condition, which the event's thread made true before it announced the event:
//     counter.waitUntil([&] { return done.load(std::memory_order_acquire); });
class CompletionCounter {
public:
    // Announces an event: every waiter checks its condition again.
    void announce() {
        count_.fetch_add(1, std::memory_order_release);
        count_.notify_all();
    }
    // Returns once `done()` is true; checked again after each event.
    template <class Done>
    void waitUntil(Done&& done) const {
        for (;;) {
            const std::uint32_t seen = count_.load(std::memory_order_acquire);
            if (done()) return;
            count_.wait(seen, std::memory_order_acquire);
        }
    }

private:
    std::atomic<std::uint32_t> count_{0};
};

// A flag that is set once and never cleared; what was written before `set` is seen by whoever
// finds it set.
class OnceFlag {
public:
    void set() { set_.store(true, std::memory_order_release); }
    bool isSet() const { return set_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> set_{false};
};

}  // namespace quill::gpu::vk
