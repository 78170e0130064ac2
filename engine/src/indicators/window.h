// The value windows that travel inside indicator values (the RSI history, the KDJ
// high/low windows, the Bollinger price window).
//
// An indicator value is a plain value, and each bar keeps its own, so a window of N
// numbers copied into every value would cost N numbers per bar. Instead consecutive
// values of one chain share an append-only buffer and each sees its own slice of it:
// stepping a value whose slice ends where the buffer's used part ends appends in place
// (one number per step); stepping any other value (an older one, or a second step
// from the same value) copies its slice into a fresh buffer. A published slice never
// changes, so copies of a value, in any thread, always read the same numbers.
//
// Thread notes: `追加` may run on the same window from several threads at once; one of
// them wins the buffer's tail, the others copy.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kovra::indicators {

template <typename T>
class 滑动窗口 {
public:
    滑动窗口() noexcept = default;

    // A window holding one value.
    static 滑动窗口 单值(T x) {
        滑动窗口 w;
        w.缓冲_ = 新缓冲(最小容量);
        w.缓冲_->数据[0] = x;
        w.缓冲_->已用.store(1, std::memory_order_relaxed);
        w.尾_ = 1;
        w.长_ = 1;
        return w;
    }

    std::size_t size() const noexcept { return 长_; }
    bool empty() const noexcept { return 长_ == 0; }
    const T* begin() const noexcept { return 缓冲_ ? 缓冲_->数据.get() + (尾_ - 长_) : nullptr; }
    const T* end() const noexcept { return begin() + 长_; }
    const T& operator[](std::size_t i) const noexcept { return begin()[i]; }
    const T& front() const noexcept { return *begin(); }
    const T& back() const noexcept { return end()[-1]; }
    std::span<const T> 切片() const noexcept { return {begin(), 长_}; }

    // The window with `x` appended; when it then holds more than `上限` values, the
    // oldest one leaves (one value at most, so a window never shrinks below one). The
    // value that left, if any, is written to `*离开`.
    滑动窗口 追加(T x, std::int64_t 上限, bool* 有离开 = nullptr, T* 离开 = nullptr) const {
        const bool drop = static_cast<std::int64_t>(长_) + 1 > 上限 && 长_ > 0;
        if (有离开) *有离开 = drop;
        if (drop && 离开) *离开 = front();
        const std::uint32_t 新长 = drop ? 长_ : 长_ + 1;

        滑动窗口 w;
        if (缓冲_ && 尾_ < 缓冲_->容量) {
            std::uint32_t expected = 尾_;
            if (缓冲_->已用.compare_exchange_strong(expected, 尾_ + 1, std::memory_order_acq_rel)) {
                缓冲_->数据[尾_] = x;
                w.缓冲_ = 缓冲_;
                w.尾_ = 尾_ + 1;
                w.长_ = 新长;
                return w;
            }
        }
        // Start a new buffer with room for several more steps of a full window.
        const std::uint32_t 容量 = std::max<std::uint32_t>(最小容量, 4 * 新长);
        w.缓冲_ = 新缓冲(容量);
        const std::uint32_t keep = 新长 - 1;
        std::copy(end() - keep, end(), w.缓冲_->数据.get());
        w.缓冲_->数据[keep] = x;
        w.缓冲_->已用.store(新长, std::memory_order_relaxed);
        w.尾_ = 新长;
        w.长_ = 新长;
        return w;
    }

private:
    struct 缓冲 {
        std::atomic<std::uint32_t> 已用{0};
        std::uint32_t 容量 = 0;
        std::unique_ptr<T[]> 数据;
    };
    static constexpr std::uint32_t 最小容量 = 16;

    static std::shared_ptr<缓冲> 新缓冲(std::uint32_t 容量) {
        auto b = std::make_shared<缓冲>();
        b->容量 = 容量;
        b->数据.reset(new T[容量]);
        return b;
    }

    std::shared_ptr<缓冲> 缓冲_;
    std::uint32_t 尾_ = 0;  // end of this window's slice in the buffer
    std::uint32_t 长_ = 0;  // number of values in the slice
};

}  // namespace kovra::indicators
