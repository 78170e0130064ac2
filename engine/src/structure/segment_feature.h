// The segment feature element `线段特征`: the lines inside a segment that run against
// it, merged where one lies inside the other. Three consecutive elements that make a
// fractal (a top for an up segment, a bottom for a down one) end the segment.
//
// A shared record that the analyses never change: merging makes a new element. Only
// Python may renumber or relabel one (序号 is an atomic, 标识 sits behind a small lock).
// 文, 武, 高 and 低 are derived from the lines on every read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/lock.h"
#include "types/direction.h"
#include "types/gap.h"

namespace kovra::structure {

inline constexpr std::string_view 特征标识 = "特征<虚线>";

struct 线段特征 {
    线段特征(std::vector<虚线指针> 基础序列, 相对方向 线段方向, std::int64_t 序号 = 0,
             std::string 标识 = std::string(特征标识));
    线段特征(const 线段特征&) = delete;
    线段特征& operator=(const 线段特征&) = delete;

    const std::vector<虚线指针> 基础序列;
    const 相对方向 线段方向;

    std::int64_t 序号() const noexcept { return 序号_.load(std::memory_order_relaxed); }
    void 置序号(std::int64_t v) noexcept { 序号_.store(v, std::memory_order_relaxed); }
    std::string 标识() const {
        std::shared_lock lock(锁_);
        return 标识_;
    }
    bool 标识是(std::string_view v) const {
        std::shared_lock lock(锁_);
        return 标识_ == v;
    }
    void 置标识(std::string v) {
        {
            std::unique_lock lock(锁_);
            std::swap(标识_, v);
        }
    }

    相对方向 方向() const noexcept { return 线段方向.翻转(); }
    // Over the lines' start (end) fractals: the largest value for an upward segment
    // direction, the smallest otherwise, the later one among equal values whose time
    // is not earlier. Null without lines.
    分型指针 文() const;
    分型指针 武() const;
    // The larger and the smaller of the values of 文 and 武 (NaN without lines).
    double 高() const { return 高低().first; }
    double 低() const { return 高低().second; }
    std::pair<double, double> 高低() const;

    // A copy with one more line, or null with 错误 set to "添加方向与线段方向相同" when the
    // line runs with the segment.
    std::shared_ptr<线段特征> 添加(const 虚线指针& 线, std::string* 错误 = nullptr) const;

private:
    std::atomic<std::int64_t> 序号_;
    mutable 读写锁 锁_;
    std::string 标识_;  // guarded by 锁_
};

// "{标识}<{线段方向}, {文}, {武}, {数量}>", or "{标识}<{线段方向}, 空>" without lines.
std::string 文本(const 线段特征& e);

// The feature elements of a run of lines: the lines against `线段方向` merged where the
// later lies inside the earlier (or, for "老阳"/"老阴" unless 是否忽视, either inside the
// other), and a broken top (bottom) of three elements folded into one stroke record.
std::vector<线段特征指针> 静态分析(std::span<const 虚线指针> 虚线序列, 相对方向 线段方向,
                                   std::string_view 四象, bool 是否忽视 = false);

// The static analysis without records: each element is a run of lines with its chosen
// ends' values already folded in. The analyses call it with a buffer they reuse, and
// read the lines of the last three elements only: `线` holds those (the fold itself runs
// on positions, without copying a handle per line), and 线于 gives them for the last
// three elements. Elements before them keep their values and count, not their lines.
struct 特征折叠 {
    struct 元 {
        std::uint32_t 始 = 0, 数 = 0;  // its lines: 线[始, 始 + 数) (the last three elements)
        double 文值 = 0, 武值 = 0;
        std::int64_t 文时 = 0, 武时 = 0;
        double 高 = 0, 低 = 0;
    };
    std::vector<虚线指针> 线;
    std::vector<元> 元素;

    std::span<const 虚线指针> 线于(const 元& e) const { return {线.data() + e.始, e.数}; }

    // Working state of the fold: each line as its position in the input, or (top bit
    // set) in 新线, the stroke records a broken fractal folds into.
    std::vector<std::uint32_t> 位;
    std::vector<虚线指针> 新线;
    // The shape of the last three elements' (high, low) intervals (both containment
    // flags on), 散 when there is none; at least three elements.
    分型结构 末三形态() const;
};
void 静态分析(std::span<const 虚线指针> 虚线序列, 相对方向 线段方向, std::string_view 四象, bool 是否忽视,
              特征折叠& 出);
// The same fold over `虚线序列`, a run of lines of `序列`, a sequence an observer keeps
// (its lines change in place only while they are last, and a line taken off it is never
// put back). What was folded of the same run at an earlier call on this thread is
// resumed where it still holds, so that a run that grows costs its new lines only.
// `出` gets the last three elements (fewer when there are fewer), with their lines.
void 静态分析续(std::span<const 虚线指针> 虚线序列, std::span<const 虚线指针> 序列, 相对方向 线段方向,
                std::string_view 四象, bool 是否忽视, 特征折叠& 出);
// Whether `e` is an element made of exactly `线` for a segment direction `D`, untouched by
// Python (number 0, the analysis's label).
bool 同元素(const 线段特征& e, std::span<const 虚线指针> 线, 相对方向 D);

// The gap between the left and middle feature elements of a "文武" segment: 高/低 the
// larger/smaller of the two elements' 文 values; none when they touch or overlap.
std::optional<缺口> 获取缺口(const 虚线& 段);

}  // namespace kovra::structure
