// The raw bar `K线` and the 48-byte big-endian bar records.
//
// A bar is a shared record: analyses, merged bars and Python wrappers hold it through
// std::shared_ptr, and identity is the pointer. The value fields never change once the
// record is shared; only the indicator snapshot is replaced, under the bar's own
// read/write lock (held for the one pointer read or swap, never while a snapshot is
// read).
//
// Bars are many, so the record is small: the label and timeframe sit in a node shared
// by the bars of a series (`序列标签`), and the indicator snapshot is a separate,
// immutable record that exists only once indicators were computed for the bar. The
// snapshot type belongs to the indicators area, which reads and builds it; here it is
// only held.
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

#include "kline/tag.h"
#include "support/lock.h"
#include "types/direction.h"

namespace kovra::indicators {
class 指标容器;
}

namespace kovra::kline {

// An indicator snapshot as a bar holds it: shared, never changed after it is attached.
using 指标快照 = std::shared_ptr<const indicators::指标容器>;

struct K线 : std::enable_shared_from_this<K线> {
    序列标签 标签;  // 标识 and 周期
    std::int64_t 序号 = 0;
    std::int64_t 时间戳 = 0;
    double 高 = 0.0;
    double 低 = 0.0;
    double 开盘价 = 0.0;
    double 收盘价 = 0.0;
    double 成交量 = 0.0;

    K线() = default;
    K线(序列标签 标签, std::int64_t 序号, std::int64_t 时间戳, double 高, double 低, double 开盘价,
        double 收盘价, double 成交量) noexcept
        : 标签(std::move(标签)), 序号(序号), 时间戳(时间戳), 高(高), 低(低), 开盘价(开盘价),
          收盘价(收盘价), 成交量(成交量) {}
    K线(const K线&) = delete;
    K线& operator=(const K线&) = delete;

    static std::shared_ptr<K线> 创建(std::string_view 标识, std::int64_t 序号, std::int64_t 周期,
                                     std::int64_t 时间戳, double 高, double 低, double 开盘价,
                                     double 收盘价, double 成交量) {
        return std::make_shared<K线>(序列标签(标识, 周期), 序号, 时间戳, 高, 低, 开盘价, 收盘价, 成交量);
    }

    const std::string& 标识() const noexcept { return 标签.标识(); }
    std::int64_t 周期() const noexcept { return 标签.周期(); }

    // 向上 when the close is above the open, else 向下 (NaN counts as downward).
    相对方向 方向() const noexcept { return 收盘价 > 开盘价 ? 相对方向::向上 : 相对方向::向下; }

    // A new record with the same values and tag, holding the same indicator snapshot
    // (read under the read lock; a snapshot never changes, so sharing it is a copy);
    // the new record has its own lock.
    std::shared_ptr<K线> 深拷贝() const;

    // The indicator snapshot, null while none was attached. Read under the read lock.
    指标快照 指标() const {
        std::shared_lock lock(指标锁_);
        return 指标_;
    }
    // Attaches `快照` (null detaches); the old one is released outside the lock.
    void 置指标(指标快照 快照) noexcept {
        {
            std::unique_lock lock(指标锁_);
            指标_.swap(快照);
        }
    }

private:
    指标快照 指标_;  // guarded by 指标锁_
    mutable 读写锁 指标锁_;
};

using K线指针 = std::shared_ptr<K线>;

// The number of the bar that follows one numbered `序号`. Numbers are signed 64-bit and
// a caller may start a series anywhere, so the largest one has no successor: that fails
// with 内部故障 "序号已达上限: {序号}".
std::int64_t 下一序号(std::int64_t 序号);

// "{标识}<{序号}, {周期}, {方向}, {时间戳}, {开盘价}, {高}, {低}, {收盘价}>": integers in
// decimal, the direction as "相对方向.向上", prices in the compact number format.
std::string 文本(const K线& k);

// ---- Range slicing and the next-bar generator ------------------------

// Positions (始, 终) of the slice 截取 returns: the first bar that is 始 or has its
// time, then likewise for 终, both scanning from the start. Throws 故障(取值)
// "始 不在序列中", "终 不在序列中" or "始 排序在 终 之后".
std::pair<std::size_t, std::size_t> 截取范围(std::span<const K线指针> 序列, const K线& 始, const K线& 终);

// A plausible next bar after `当前` for randomised tests; `方向代码` is a 相对方向
// code 0..8 (the caller validates). `居中` uses fixed offsets instead of random ones.
// A bar with no successor fails with 故障(取值): "序号已达上限: {序号}" for the largest
// number, "时间戳超出范围: {时间戳} + {周期}" when the next time is not a 64-bit number.
K线指针 根据当前K线生成新K线(const K线& 当前, int 方向代码, bool 居中);

// ---- Bar records and bar files ---------------------------------------------------

inline constexpr std::size_t 记录字节数 = 48;

// The 48-byte record: 时间戳 (as a double), 开盘价, 高, 低, 收盘价, 成交量, each an
// IEEE-754 double in big-endian order.
std::array<std::uint8_t, 记录字节数> 转字节(const K线& k);

// A new bar from the first 48 bytes of `字节组` (序号 0, the given 周期 and 标识),
// or null when fewer than 48 bytes are given.
K线指针 读取大端字节数组(std::span<const std::uint8_t> 字节组, std::int64_t 周期, std::string_view 标识);

// Writes the records of `序列` to `路径` (created or truncated), logging
// "保存到DAT文件: {路径}" at info level first. Throws 故障(文件) with the system's
// error on failure; bytes already written stay.
void 保存到DAT文件(const std::string& 路径, std::span<const K线指针> 序列);

// Every whole record of a bar file, in order (trailing bytes ignored), as bars with the
// given 标识 and 周期 and 序号 0. Throws 故障(文件) when the file cannot be read or is
// not a regular file (file::常规文件读取).
std::vector<K线指针> 读取K线文件(const std::string& 路径, std::int64_t 周期, std::string_view 标识);

// Symbol and timeframe from a bar file name "{符号}-{周期}-{start}-{end}.{ext}"
// (directories stripped): nothing when the name has fewer than four "-" parts or
// the second part is not an integer.
struct 文件名信息 {
    std::string 符号;
    std::int64_t 周期 = 0;
};
std::optional<文件名信息> 解析文件名(std::string_view 路径);

}  // namespace kovra::kline
