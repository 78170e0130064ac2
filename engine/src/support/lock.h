// A compact read/write lock for the mutable fields of shared records.
//
// Records are many (one per bar and more), so their locks must be small: this one is
// a single 32-bit word. Readers share it, a writer excludes everyone; waiting spins
// briefly and then yields the processor. Holds are short (one field read or one
// replacement), so there is no queueing and no fairness guarantee.
//
// It meets the standard Lockable and SharedLockable requirements, so std::unique_lock
// and std::shared_lock work with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kovra {

class 读写锁 {
public:
    读写锁() noexcept = default;
    读写锁(const 读写锁&) = delete;
    读写锁& operator=(const 读写锁&) = delete;

    void lock() noexcept {
        for (unsigned spins = 0;; ++spins) {
            std::uint32_t free = 0;
            if (状态_.compare_exchange_weak(free, 写位, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            pause(spins);
        }
    }
    bool try_lock() noexcept {
        std::uint32_t free = 0;
        return 状态_.compare_exchange_strong(free, 写位, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() noexcept { 状态_.store(0, std::memory_order_release); }

    void lock_shared() noexcept {
        for (unsigned spins = 0;; ++spins) {
            std::uint32_t seen = 状态_.load(std::memory_order_relaxed);
            if ((seen & 写位) == 0 &&
                状态_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            pause(spins);
        }
    }
    bool try_lock_shared() noexcept {
        std::uint32_t seen = 状态_.load(std::memory_order_relaxed);
        return (seen & 写位) == 0 &&
               状态_.compare_exchange_strong(seen, seen + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }
    void unlock_shared() noexcept { 状态_.fetch_sub(1, std::memory_order_release); }

private:
    static constexpr std::uint32_t 写位 = 0x8000'0000u;

    static void pause(unsigned spins) noexcept {
        if (spins >= 64) std::this_thread::yield();
    }

    // Bit 31: a writer holds the lock; bits 0-30: the number of readers.
    std::atomic<std::uint32_t> 状态_{0};
};

}  // namespace kovra
