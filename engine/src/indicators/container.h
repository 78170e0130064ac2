// The per-bar indicator snapshot `指标容器`.
//
// A container maps names to entries: one indicator value (MACD, RSI, KDJ, BOLL), a map
// of moving averages ("均线"), a map of single values ("单值"), or an absent value. A
// new container holds six names: "macd", "rsi", "kdj", "boll" (absent) and "均线",
// "单值" (empty maps).
//
// Every bar with indicators carries one, so the layout is compact: the four standard
// indicator names are typed slots held inline, the rest (moving averages, further parameter sets, and
// an entry of an unexpected kind stored under a standard name) lives in a side block
// that is allocated only when needed. Names are interned (`名称`), so a name is one
// pointer per entry and never a string per bar.
//
// Thread notes: a container is a plain value; the bar that owns one guards it with
// its own read/write lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "indicators/values.h"

namespace kovra::indicators {

// An interned name: equal texts give the same handle, so comparing names compares
// pointers. Interned texts live for the rest of the process (names are few: the
// standard ones, the configured parameter sets and moving-average keys).
class 名称 {
public:
    static 名称 取(std::string_view 文本);
    const std::string& 文本() const noexcept { return *p_; }
    bool operator==(const 名称& o) const noexcept { return p_ == o.p_; }

    // The six standard names.
    static 名称 macd();
    static 名称 rsi();
    static 名称 kdj();
    static 名称 boll();
    static 名称 均线();
    static 名称 单值();

private:
    explicit 名称(const std::string* p) noexcept : p_(p) {}
    const std::string* p_;
};

enum class 指标种类 : std::uint8_t { 无, MACD, RSI, KDJ, BOLL, 映射 };

// One indicator value of any of the four kinds.
using 指标值 = std::variant<平滑异同移动平均线, 相对强弱指数, 随机指标, 布林带>;

// A small map from interned key to number ("均线" and "单值"), in insertion order.
using 数值映射 = std::vector<std::pair<名称, double>>;

// A read-only view of one entry: its kind and a pointer to it (null when absent).
struct 条目视图 {
    指标种类 种类 = 指标种类::无;
    const void* 值 = nullptr;

    const 平滑异同移动平均线* macd() const noexcept { return 种类 == 指标种类::MACD ? static_cast<const 平滑异同移动平均线*>(值) : nullptr; }
    const 相对强弱指数* rsi() const noexcept { return 种类 == 指标种类::RSI ? static_cast<const 相对强弱指数*>(值) : nullptr; }
    const 随机指标* kdj() const noexcept { return 种类 == 指标种类::KDJ ? static_cast<const 随机指标*>(值) : nullptr; }
    const 布林带* boll() const noexcept { return 种类 == 指标种类::BOLL ? static_cast<const 布林带*>(值) : nullptr; }
    const 数值映射* 映射() const noexcept { return 种类 == 指标种类::映射 ? static_cast<const 数值映射*>(值) : nullptr; }
};

class 指标容器 {
public:
    指标容器() noexcept = default;
    指标容器(const 指标容器& o);
    指标容器& operator=(const 指标容器& o);
    指标容器(指标容器&&) noexcept = default;
    指标容器& operator=(指标容器&&) noexcept = default;

    // Whether `名` is a key (names whose value is absent included).
    bool 包含(名称 名) const noexcept;
    bool 包含(std::string_view 名) const;
    // The entry under `名`: kind 无 with a null pointer for a missing name or an absent
    // value (use 包含 to tell them apart). The view is valid until the container changes.
    条目视图 查找(名称 名) const noexcept;
    条目视图 查找(std::string_view 名) const;

    // Stores a copy of `值` under `名`, replacing any entry.
    void 设置(名称 名, 指标值 值);
    void 设置(名称 名, const 平滑异同移动平均线& v) { 设置(名, 指标值(v)); }

    // The moving average stored under `键` in the "均线" map (nothing when the key is
    // missing or "均线" holds no map).
    std::optional<double> 均线值(名称 键) const noexcept;
    // Stores a moving average; does nothing when "均线" holds no map.
    void 存均线(名称 键, double 值);

    // All names, in a fixed order: the six standard names first, then the others in
    // the order they were first stored.
    std::vector<名称> 名称表() const;
    // The names whose entries hold a value (maps count, absent values do not).
    std::vector<名称> 有值名称表() const;

private:
    // Where one of the six standard names is not served by its typed slot: the side
    // block holds its entry among the others (bit i for standard name i).
    struct 侧块 {
        数值映射 均线;
        数值映射 单值;
        std::vector<std::pair<名称, 指标值>> 其他;
        std::uint8_t 改存 = 0;
    };
    侧块& 侧() ;
    const 指标值* 其他值(名称 名) const noexcept;

    bool 有(std::size_t i) const noexcept { return 槽有值_ >> i & 1; }
    void 置有(std::size_t i, bool v) noexcept {
        槽有值_ = static_cast<std::uint8_t>(v ? 槽有值_ | (1u << i) : 槽有值_ & ~(1u << i));
    }

    // The typed slots, present by bit i of 槽有值_ (one byte instead of four optionals'
    // flags, each padded to eight). An absent slot holds a default value.
    平滑异同移动平均线 macd_;
    相对强弱指数 rsi_;
    随机指标 kdj_;
    布林带 boll_;
    std::unique_ptr<侧块> 侧_;
    std::uint8_t 槽有值_ = 0;
};

}  // namespace kovra::indicators
