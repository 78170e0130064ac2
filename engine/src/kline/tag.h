// The series tag of a bar: its label text (`标识`) and timeframe (`周期`).
//
// Every bar of a series carries the same two values, so they live once, in an
// immutable reference-counted node, and each record keeps one pointer to it. A tag is
// a small value: copying it shares the node, and no operation changes a node after it
// is built, so readers on any thread need no lock.
//
// Building a tag from text reuses the node this thread built last when it holds the
// same label and timeframe, so bars made one after another for one series share one
// node without a global table (and without one growing with every label ever seen).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kovra::kline {

// A bar's label and timeframe when its maker gives none.
inline constexpr std::string_view 缺省标识 = "bar";
inline constexpr std::int64_t 缺省周期 = 60;

class 序列标签 {
public:
    // The default bar's tag: 缺省标识, 缺省周期.
    序列标签() noexcept;
    // A tag with these values (a node shared with the previous tag built on this
    // thread when that one has the same values).
    序列标签(std::string_view 标识, std::int64_t 周期);

    序列标签(const 序列标签& o) noexcept : p_(o.p_) { 加(); }
    序列标签(序列标签&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    序列标签& operator=(序列标签 o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~序列标签() { 减(); }

    const std::string& 标识() const noexcept { return p_->标识; }
    std::int64_t 周期() const noexcept { return p_->周期; }

    // Whether this tag holds exactly these values (one comparison when the node is shared).
    bool 等于(std::string_view 标识, std::int64_t 周期) const noexcept {
        return p_->周期 == 周期 && p_->标识 == 标识;
    }
    // Whether both tags share one node (then they are certainly equal).
    bool 同节点(const 序列标签& o) const noexcept { return p_ == o.p_; }

private:
    struct 节点 {
        std::atomic<std::uint32_t> 引用{1};
        std::int64_t 周期;
        std::string 标识;
    };
    void 加() const noexcept {
        if (p_) p_->引用.fetch_add(1, std::memory_order_relaxed);
    }
    void 减() noexcept {
        if (p_ && p_->引用.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
    }

    节点* p_;
};

}  // namespace kovra::kline
