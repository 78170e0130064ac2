// The raw bar `K线` and the 48-byte big-endian bar records.
//
// A bar is a shared record: analyses, merged bars and Python wrappers hold it through
// std::shared_ptr, and identity is the pointer. The nine value fields never change once
// the record is shared; only the indicator container changes, under the bar's own
// read/write lock (the calculator writes it once, readers copy out).
#pragma once

#include <array>
#include <cstddef>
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

#include "indicators/container.h"
#include "support/lock.h"
#include "types/direction.h"

namespace kovra::kline {

struct K线 : std::enable_shared_from_this<K线> {
    std::string 标识 = "bar";
    std::int64_t 序号 = 0;
    std::int64_t 周期 = 60;
    std::int64_t 时间戳 = 0;
    double 高 = 0.0;
    double 低 = 0.0;
    double 开盘价 = 0.0;
    double 收盘价 = 0.0;
    double 成交量 = 0.0;

    K线() = default;
    K线(std::string 标识, std::int64_t 序号, std::int64_t 周期, std::int64_t 时间戳, double 高,
        double 低, double 开盘价, double 收盘价, double 成交量)
        : 标识(std::move(标识)), 序号(序号), 周期(周期), 时间戳(时间戳), 高(高), 低(低),
          开盘价(开盘价), 收盘价(收盘价), 成交量(成交量) {}
    K线(const K线&) = delete;
    K线& operator=(const K线&) = delete;

    static std::shared_ptr<K线> 创建(std::string 标识, std::int64_t 序号, std::int64_t 周期,
                                     std::int64_t 时间戳, double 高, double 低, double 开盘价,
                                     double 收盘价, double 成交量) {
        return std::make_shared<K线>(std::move(标识), 序号, 周期, 时间戳, 高, 低, 开盘价, 收盘价, 成交量);
    }

    // 向上 when the close is above the open, else 向下 (NaN counts as downward).
    相对方向 方向() const noexcept { return 收盘价 > 开盘价 ? 相对方向::向上 : 相对方向::向下; }

    // The price of this bar for a price mode.
    double 取价(indicators::计算方式 方式) const noexcept {
        return indicators::指标::K线取值(开盘价, 高, 低, 收盘价, 方式);
    }

    // A new record with the same values, label and a copy of the indicator container
    // (taken under the read lock); the copy has its own lock.
    std::shared_ptr<K线> 深拷贝() const;

    // Reads under the read lock.
    indicators::指标容器 指标副本() const {
        std::shared_lock lock(指标锁);
        return 指标;
    }
    // Runs `f(const 指标容器&)` under the read lock and returns its result.
    template <typename F>
    auto 读指标(F&& f) const {
        std::shared_lock lock(指标锁);
        return f(std::as_const(指标));
    }
    // Runs `f(指标容器&)` under the write lock.
    template <typename F>
    auto 写指标(F&& f) {
        std::unique_lock lock(指标锁);
        return f(指标);
    }

    mutable 读写锁 指标锁;
    indicators::指标容器 指标;  // guarded by 指标锁
};

using K线指针 = std::shared_ptr<K线>;

// "{标识}<{序号}, {周期}, {方向}, {时间戳}, {开盘价}, {高}, {低}, {收盘价}>": integers in
// decimal, the direction as "相对方向.向上", prices in the compact number format.
std::string 文本(const K线& k);

// ---- Range slicing, MACD area and the next-bar generator ------------------------

// Positions (始, 终) of the slice 截取 returns: the first bar that is 始 or has its
// time, then likewise for 终, both scanning from the start. Throws 故障(取值)
// "始 不在序列中", "终 不在序列中" or "始 排序在 终 之后".
std::pair<std::size_t, std::size_t> 截取范围(std::span<const K线指针> 序列, const K线& 始, const K线& 终);

struct MACD面积 {
    double 阳 = 0.0, 阴 = 0.0, 合 = 0.0, 总 = 0.0;
};
// Sums of the positive and negative MACD histogram values over the bars from 始 to 终
// (located by identity). Throws 故障(内部) "获取MACD: 始K线不在序列中",
// "获取MACD: 终K线不在序列中", or for 终 two or more positions before 始.
MACD面积 获取MACD(std::span<const K线指针> 序列, const K线& 始, const K线& 终);

// A plausible next bar after `当前` for randomised tests; `方向代码` is a 相对方向
// code 0..8 (the caller validates). `居中` uses fixed offsets instead of random ones.
K线指针 根据当前K线生成新K线(const K线& 当前, int 方向代码, bool 居中);

// ---- Bar records and bar files ---------------------------------------------------

inline constexpr std::size_t 记录字节数 = 48;

// The 48-byte record: 时间戳 (as a double), 开盘价, 高, 低, 收盘价, 成交量, each an
// IEEE-754 double in big-endian order.
std::array<std::uint8_t, 记录字节数> 转字节(const K线& k);

// A new bar from the first 48 bytes of `字节组` (序号 0, the given 周期 and 标识),
// or null when fewer than 48 bytes are given.
K线指针 读取大端字节数组(std::span<const std::uint8_t> 字节组, std::int64_t 周期, std::string 标识);

// Writes the records of `序列` to `路径` (created or truncated), logging
// "保存到DAT文件: {路径}" at info level first. Throws 故障(文件) with the system's
// error on failure; bytes already written stay.
void 保存到DAT文件(const std::string& 路径, std::span<const K线指针> 序列);

// Every whole record of a bar file, in order (trailing bytes ignored), as bars with the
// given 标识 and 周期 and 序号 0. Throws 故障(文件) when the file cannot be read.
std::vector<K线指针> 读取K线文件(const std::string& 路径, std::int64_t 周期, const std::string& 标识);

// Symbol and timeframe from a bar file name "{符号}-{周期}-{start}-{end}.{ext}"
// (directories stripped): nothing when the name has fewer than four "-" parts or
// the second part is not an integer.
struct 文件名信息 {
    std::string 符号;
    std::int64_t 周期 = 0;
};
std::optional<文件名信息> 解析文件名(std::string_view 路径);

}  // namespace kovra::kline
