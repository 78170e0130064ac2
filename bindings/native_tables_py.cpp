// Column extraction for the kovra package's tables (kovra.tables).
//
// Each function reads one sequence of an observer under its read lock, the interpreter
// lock released, into plain columns, and hands them out as a dict of one-dimensional
// numpy arrays that own their memory (the vector they were filled in, held by a
// capsule). Times are Unix seconds; directions, fractal shapes and other small
// enumerations are integer codes whose meaning kovra.tables gives (the code tables at
// the top of this file and of tables.py must agree); text fields that are the same for
// most rows (a line's 标识) come as codes into a list of distinct texts.
#include <nanobind/ndarray.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "indicators/bar_values.h"
#include "indicators/container.h"
#include "native_py.h"
#include "observer_py.h"

namespace kovra::py {

namespace {

using business::观察者状态;
using structure::中枢;
using structure::中枢指针;
using structure::分型;
using structure::虚线;
using structure::虚线指针;

// NaN is the fill for float columns with no value: indicator rows a bar does not carry, and the
// prices and zone of a hub with no lines or fewer than three. Integer columns use -1 for the same
// purpose.
constexpr double 缺值 = std::numeric_limits<double>::quiet_NaN();

// Line directions: 0 up, 1 down (a line runs from a bottom up or from a top down).
std::int8_t 线向码(相对方向 d) noexcept { return d.是否向上() ? 0 : 1; }

// 分型.强度 as a code: 0 strong, 1 medium, 2 weak, 3 unknown.
std::int8_t 强度码(const char* s) noexcept {
    if (std::strcmp(s, "强") == 0) return 0;
    if (std::strcmp(s, "中") == 0) return 1;
    if (std::strcmp(s, "弱") == 0) return 2;
    // Only an exact match of one of the three texts gets 0–2, so any other strength text reads as
    // unknown (3) rather than failing.
    return 3;
}

// 中枢.当前状态 as a code: 0 above, 1 below, 2 inside.
std::int8_t 状态码(const char* s) noexcept {
    if (std::strcmp(s, "中枢之上") == 0) return 0;
    if (std::strcmp(s, "中枢之下") == 0) return 1;
    // There is no "unknown" code: any text other than the two outside states counts as inside (2).
    return 2;
}

// ---- numpy arrays over vectors ---------------------------------------------------------

template <typename T>
nb::object 数组(std::vector<T>&& v) {
    if (v.capacity() == 0) v.reserve(1);  // a non-null data pointer for empty columns
    // The vector moves to the heap, and a vector's move keeps its buffer. So `数据`, taken after the
    // move, points into the storage the capsule will free.
    auto 持 = std::make_unique<std::vector<T>>(std::move(v));
    const std::size_t 形[1] = {持->size()};
    T* 数据 = 持->data();
    // The capsule's deleter frees the vector when numpy drops its last reference to the array. `持`
    // releases only after the capsule exists, so a throw while building it still frees the vector.
    nb::capsule owner(持.get(), [](void* p) noexcept { delete static_cast<std::vector<T>*>(p); });
    持.release();
    // A one-dimensional numpy array of `形[0]` elements viewing `数据`, kept alive by `owner`.
    return nb::cast(nb::ndarray<nb::numpy, T, nb::ndim<1>>(数据, 1, 形, owner));
}

// Flags, kept one byte each and handed out as numpy bool.
struct 真列 {
    // One byte per flag, because std::vector<bool> packs bits and has no data() buffer numpy could
    // view.
    std::vector<std::uint8_t> v;
    void push_back(bool b) { v.push_back(b ? 1 : 0); }
    void reserve(std::size_t n) { v.reserve(n); }
};
nb::object 数组(真列&& c) {
    auto& v = c.v;
    if (v.capacity() == 0) v.reserve(1);
    auto 持 = std::make_unique<std::vector<std::uint8_t>>(std::move(v));
    const std::size_t 形[1] = {持->size()};
    // Reading the bytes as bool holds because push_back stores only 0 or 1.
    bool* 数据 = reinterpret_cast<bool*>(持->data());
    nb::capsule owner(持.get(), [](void* p) noexcept { delete static_cast<std::vector<std::uint8_t>*>(p); });
    持.release();
    return nb::cast(nb::ndarray<nb::numpy, bool, nb::ndim<1>>(数据, 1, 形, owner));
}

// Texts by code: the distinct texts in order of first appearance.
struct 文本码 {
    std::vector<std::int32_t> 码;
    std::vector<std::string> 文;
    // The search over distinct texts is linear, so the cost is rows × distinct texts. Example:
    // pushing "a", "b", "a" gives 码 [0, 1, 0] and 文 ["a", "b"].
    void push_back(std::string s) {
        for (std::size_t i = 0; i < 文.size(); ++i)
            if (文[i] == s) {
                码.push_back(static_cast<std::int32_t>(i));
                return;
            }
        码.push_back(static_cast<std::int32_t>(文.size()));
        文.push_back(std::move(s));
    }
};
// Writes two keys: 名 "label" gives "label_codes" (an int32 array) and "label_names" (a list of
// str), where code i stands for names[i].
void 放入(nb::dict& d, const char* 名, 文本码&& t) {
    nb::list 文;
    for (const auto& s : t.文) 文.append(nb::str(s.data(), s.size()));
    d[(std::string(名) + "_codes").c_str()] = 数组(std::move(t.码));
    d[(std::string(名) + "_names").c_str()] = 文;
}

// ---- the observer's sequences --------------------------------------------------------

enum class 家族 : std::uint8_t { 笔, 线段, 扩展, 混合 };

// Raises ValueError for any text outside the four kinds, before any engine state is read.
家族 家族从文本(std::string_view s) {
    if (s == "stroke") return 家族::笔;
    if (s == "segment") return 家族::线段;
    if (s == "extended") return 家族::扩展;
    if (s == "mixed") return 家族::混合;
    throw nb::value_error(("unknown kind '" + std::string(s) +
                           "': expected one of 'stroke', 'segment', 'extended', 'mixed'")
                              .c_str());
}

// The plural family name used in the out-of-range message of 无此层.
const char* 家族名(家族 f) noexcept {
    switch (f) {
        case 家族::笔: return "strokes";
        case 家族::线段: return "segments";
        case 家族::扩展: return "extended segments";
        case 家族::混合: return "mixed extended segments";
    }
    // Reached only by a value outside the four enumerators; it gives the function a return on
    // every path.
    return "";
}

// The lines (or hubs) of one family and level, or null when there is no such level;
// `层数` gets how many levels the family has.
const 序列<虚线指针>* 线序列(const 观察者状态& o, 家族 f, std::int64_t 层, std::size_t& 层数) {
    // Strokes have a single level held directly in the state; the other families come from a
    // per-level group.
    const business::层组<虚线指针>* g = nullptr;
    switch (f) {
        // 层数 is set to 1 even when the level is wrong, so the error can say "only level 0".
        case 家族::笔: 层数 = 1; return 层 == 0 ? &o.笔序列 : nullptr;
        case 家族::线段: g = &o.线段序列组; break;
        case 家族::扩展: g = &o.扩展线段序列组; break;
        case 家族::混合: g = &o.混合扩展线段序列组; break;
    }
    层数 = g->size();
    // A negative level or one ≥ size gives null. The cast happens only after the ≥ 0 check, so a
    // negative value never becomes huge. Example: with two levels, 层 2 gives null and 层数 2.
    return 层 >= 0 && static_cast<std::uint64_t>(层) < g->size() ? &(*g)[static_cast<std::size_t>(层)] : nullptr;
}
// Same shape as 线序列, for hubs; stroke hubs sit in 笔_中枢序列.
const 序列<中枢指针>* 枢序列(const 观察者状态& o, 家族 f, std::int64_t 层, std::size_t& 层数) {
    const business::层组<中枢指针>* g = nullptr;
    switch (f) {
        case 家族::笔: 层数 = 1; return 层 == 0 ? &o.笔_中枢序列 : nullptr;
        case 家族::线段: g = &o.中枢序列组; break;
        case 家族::扩展: g = &o.扩展中枢序列组; break;
        case 家族::混合: g = &o.混合扩展中枢序列组; break;
    }
    层数 = g->size();
    return 层 >= 0 && static_cast<std::uint64_t>(层) < g->size() ? &(*g)[static_cast<std::size_t>(层)] : nullptr;
}

[[noreturn]] void 无此层(家族 f, std::int64_t 层, std::size_t 层数, bool 中枢) {
    // Example: hubs of segments, level 5, three levels gives "level 5 out of range: hubs of
    // segments have levels 0..2".
    std::string what = std::string(中枢 ? "hubs of " : "") + 家族名(f);
    throw nb::value_error(("level " + std::to_string(层) + " out of range: " + what + " have " +
                           (层数 == 1 ? std::string("only level 0") : "levels 0.." + std::to_string(层数 - 1)) +
                           (层数 == 0 ? " (none)" : ""))
                              .c_str());
}

// ---- raw bars with their indicators ------------------------------------------------

// One indicator column: which entry (by interned name text) and which field of it.
struct 指标列 {
    const std::string* 名;   // the entry's name (interned: identity is the text's address)
    const std::string* 键;   // the key inside a map entry, else null
    int 字段;                // the field of a value entry
    // One entry per raw bar; 取 sizes it to n and fills it with NaN.
    std::vector<double> 值;
};

// ASCII-only: every byte outside A–Z, including each byte of a multi-byte UTF-8 character, is left
// unchanged.
std::string 小写(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Columns are collected across all bars. n is the bar count and must be set before the first 取; 列
// and 列名 are parallel, so index j names and holds the same column.
struct 指标表 {
    std::size_t n;
    std::vector<指标列> 列;
    std::vector<std::string> 列名;

    // The column of (名, 键, 字段), created NaN-filled on first sight and named by
    // `起名()` then (a name already taken gets "_2", "_3", …).
    template <typename 起名>
    std::vector<double>& 取(const std::string* 名, const std::string* 键, int 字段, 起名&& 名字) {
        // The lookup is linear in the number of columns on every value set.
        for (auto& c : 列)
            if (c.名 == 名 && c.键 == 键 && c.字段 == 字段) return c.值;
        // The name is built only when the column is first created, so `名字` runs once per column.
        const std::string 基 = 名字();
        std::string 定 = 基;
        // Example: with base "rsi" already taken, it tries "rsi_2" and then "rsi_3", keeping the
        // first free one.
        for (int i = 2;; ++i) {
            bool 重 = false;
            for (const auto& x : 列名) 重 = 重 || x == 定;
            if (!重) break;
            定 = 基 + "_" + std::to_string(i);
        }
        列名.push_back(std::move(定));
        列.push_back({名, 键, 字段, std::vector<double>(n, 缺值)});
        // The reference stays valid only until the next column is appended; both callers write
        // through it at once.
        return 列.back().值;
    }
};

// Value fields by entry kind: the field number (unique across kinds) and the column
// suffix ("" for the entry's own name).
struct 字段 {
    int 号;
    const char* 后缀;
};
// Field numbers are distinct across kinds, so entries that share a name text but differ in kind
// still get separate columns.
constexpr 字段 MACD字段[] = {{0, "_dif"}, {1, "_dea"}, {2, "_hist"}};
constexpr 字段 RSI字段[] = {{10, ""}, {11, "_sma"}};
constexpr 字段 KDJ字段[] = {{20, "_k"}, {21, "_d"}, {22, "_j"}};
constexpr 字段 BOLL字段[] = {{30, "_upper"}, {31, "_mid"}, {32, "_lower"}};
// All map entries share field 40 and are told apart by the interned key address.
constexpr int 映射字段 = 40;

// Writes row i of `t` from every entry of bar i's container, creating each column the first time
// any bar carries it.
void 读指标(指标表& t, std::size_t i, const indicators::指标容器& c) {
    using indicators::指标种类;
    for (const indicators::名称& 名 : c.名称表()) {
        const indicators::条目视图 e = c.查找(名);
        const std::string* np = &名.文本();
        // An empty optional leaves NaN in row i but still creates the column.
        auto 置 = [&](const 字段& f, std::optional<double> v) {
            // Example: an entry named MACD gives "macd_dif", "macd_dea" and "macd_hist".
            auto& col = t.取(np, nullptr, f.号, [&] { return 小写(*np) + f.后缀; });
            if (v) col[i] = *v;
        };
        switch (e.种类) {
            case 指标种类::MACD: {
                const auto* m = e.macd();
                置(MACD字段[0], m->差值);
                置(MACD字段[1], m->信号);
                置(MACD字段[2], m->MACD柱);
                break;
            }
            case 指标种类::RSI: {
                const auto* r = e.rsi();
                置(RSI字段[0], r->RSI());
                置(RSI字段[1], r->RSI_SMA());
                break;
            }
            case 指标种类::KDJ: {
                const auto* k = e.kdj();
                置(KDJ字段[0], k->K());
                置(KDJ字段[1], k->D());
                置(KDJ字段[2], k->J());
                break;
            }
            case 指标种类::BOLL: {
                const auto* b = e.boll();
                置(BOLL字段[0], b->上轨);
                置(BOLL字段[1], b->中轨);
                置(BOLL字段[2], b->下轨);
                break;
            }
            case 指标种类::映射: {
                // moving averages ("均线") by their key, lower-cased ("sma_5"); single
                // values ("单值") by their key as it is; any other map "{name}_{key}"
                const bool 均线 = 名 == indicators::名称::均线(), 单值 = 名 == indicators::名称::单值();
                for (const auto& [键, v] : *e.映射()) {
                    const std::string* kp = &键.文本();
                    // Each key of a map entry gets its own column, named once on first sight.
                    t.取(np, kp, 映射字段, [&] { return 均线 ? 小写(*kp) : 单值 ? *kp : 小写(*np) + "_" + *kp; })[i] = v;
                }
                break;
            }
            // Entries of kind 无 contribute no column.
            case 指标种类::无: break;
        }
    }
}

// All copying happens inside the read lock with the interpreter lock released. The numpy arrays
// are built only after 读 returns, when the interpreter lock is held again.
nb::dict 原K列(观察者对象& self, bool 带指标) {
    struct 结果 {
        std::vector<std::int64_t> 序号, 时间;
        std::vector<double> 开, 高, 低, 收, 量;
        指标表 指标{0, {}, {}};
    };
    结果 r = 读(self, [&](const 观察者状态& o) {
        结果 r;
        const std::size_t n = o.普通K线序列.size();
        r.指标.n = n;
        for (auto* v : {&r.序号, &r.时间}) v->reserve(n);
        for (auto* v : {&r.开, &r.高, &r.低, &r.收, &r.量}) v->reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const kline::K线& k = *o.普通K线序列[i];
            r.序号.push_back(k.序号);
            r.时间.push_back(k.时间戳);
            r.开.push_back(k.开盘价);
            r.高.push_back(k.高);
            r.低.push_back(k.低);
            r.收.push_back(k.收盘价);
            r.量.push_back(k.成交量);
            if (!带指标) continue;
            // A bar without an indicator snapshot is skipped, so its row stays NaN in every
            // indicator column.
            if (const kline::指标快照 s = k.指标()) 读指标(r.指标, i, *s);
        }
        return r;
    });
    nb::dict d;
    d["index"] = 数组(std::move(r.序号));
    d["time"] = 数组(std::move(r.时间));
    d["open"] = 数组(std::move(r.开));
    d["high"] = 数组(std::move(r.高));
    d["low"] = 数组(std::move(r.低));
    d["close"] = 数组(std::move(r.收));
    d["volume"] = 数组(std::move(r.量));
    nb::dict ind;
    // Indicator columns appear in order of first sight across bars; with 带指标 false the dict is
    // empty.
    for (std::size_t j = 0; j < r.指标.列.size(); ++j)
        ind[r.指标.列名[j].c_str()] = 数组(std::move(r.指标.列[j].值));
    d["indicators"] = ind;
    return d;
}

// ---- merged bars and fractals --------------------------------------------------------

nb::dict 合并K列(观察者对象& self) {
    struct 结果 {
        std::vector<std::int64_t> 序号, 时间, 始, 终;
        std::vector<double> 高, 低, 特征值;
        std::vector<std::int8_t> 方向, 分型;
    };
    结果 r = 读(self, [](const 观察者状态& o) {
        结果 r;
        for (const auto& p : o.KovraK线序列) {
            const kline::KovraK线& k = *p;
            r.序号.push_back(k.序号());
            r.时间.push_back(k.时间戳());
            // The range of raw-bar 序号 that this merged bar covers.
            r.始.push_back(k.原始起始序号());
            r.终.push_back(k.原始结束序号());
            r.高.push_back(k.高());
            r.低.push_back(k.低());
            r.特征值.push_back(k.分型特征值());
            r.方向.push_back(static_cast<std::int8_t>(k.方向().值()));
            const auto f = k.分型();
            // -1 marks a merged bar with no fractal.
            r.分型.push_back(f ? static_cast<std::int8_t>(f->值()) : std::int8_t{-1});
        }
        return r;
    });
    nb::dict d;
    d["index"] = 数组(std::move(r.序号));
    d["time"] = 数组(std::move(r.时间));
    d["high"] = 数组(std::move(r.高));
    d["low"] = 数组(std::move(r.低));
    d["direction"] = 数组(std::move(r.方向));
    d["mark"] = 数组(std::move(r.分型));
    d["fractal_value"] = 数组(std::move(r.特征值));
    d["first_bar"] = 数组(std::move(r.始));
    d["last_bar"] = 数组(std::move(r.终));
    return d;
}

nb::dict 分型列(观察者对象& self) {
    struct 结果 {
        std::vector<std::int64_t> 时间, 中;
        std::vector<double> 值, 高, 低;
        std::vector<std::int8_t> 结构, 强度;
    };
    结果 r = 读(self, [](const 观察者状态& o) {
        结果 r;
        for (const auto& p : o.分型序列) {
            const 分型& f = *p;
            r.时间.push_back(f.时间戳());
            // 中 is the fractal's middle merged bar: merged_bar, high and low come from it, and
            // price is the fractal's own value.
            r.中.push_back(f.中->序号());
            r.值.push_back(f.分型特征值());
            r.高.push_back(f.中->高());
            r.低.push_back(f.中->低());
            r.结构.push_back(static_cast<std::int8_t>(f.结构().值()));
            r.强度.push_back(强度码(f.强度()));
        }
        return r;
    });
    nb::dict d;
    d["time"] = 数组(std::move(r.时间));
    d["kind"] = 数组(std::move(r.结构));
    d["price"] = 数组(std::move(r.值));
    d["merged_bar"] = 数组(std::move(r.中));
    d["high"] = 数组(std::move(r.高));
    d["low"] = 数组(std::move(r.低));
    d["strength"] = 数组(std::move(r.强度));
    return d;
}

// ---- lines and hubs ----------------------------------------------------------------

nb::dict 线列(观察者对象& self, std::string_view kind, std::int64_t 层) {
    // The kind is parsed before any lock, so a bad kind raises without touching the engine.
    const 家族 f = 家族从文本(kind);
    struct 结果 {
        // A bad level is only recorded inside the read and is raised after 读 returns, outside the
        // engine's lock.
        bool 有层 = true;
        std::size_t 层数 = 0;
        std::vector<std::int64_t> 序号, 始, 终, 级别, 数, 首, 末;
        std::vector<double> 始价, 终价, 高, 低;
        std::vector<std::int8_t> 方向;
        真列 有效;
        文本码 标识;
    };
    结果 r = 读(self, [&](const 观察者状态& o) {
        结果 r;
        const 序列<虚线指针>* L = 线序列(o, f, 层, r.层数);
        if (!L) {
            r.有层 = false;
            return r;
        }
        const std::size_t n = L->size();
        for (auto* v : {&r.序号, &r.始, &r.终, &r.级别, &r.数, &r.首, &r.末}) v->reserve(n);
        for (auto* v : {&r.始价, &r.终价, &r.高, &r.低}) v->reserve(n);
        r.方向.reserve(n);
        r.有效.reserve(n);
        r.标识.码.reserve(n);
        for (const 虚线指针& p : *L) {
            const 虚线& x = *p;
            const structure::分型指针 武 = x.武();
            const auto [h, l] = x.高低();
            r.序号.push_back(x.序号());
            r.始.push_back(x.文->时间戳());
            r.终.push_back(武->时间戳());
            r.始价.push_back(x.文->分型特征值());
            r.终价.push_back(武->分型特征值());
            r.高.push_back(h);
            r.低.push_back(l);
            // The direction is derived from the start and end fractals through 线方向, not read from
            // the line.
            r.方向.push_back(线向码(structure::线方向(*x.文, *武)));
            r.有效.push_back(x.有效性());
            r.级别.push_back(x.级别);
            // Visits the line's base lines. line_count, first_line and last_line hold their count
            // and the first and last 序号, or -1 when there are none; the 0 returned is unused.
            x.看基础([&](const std::vector<虚线指针>& B) {
                r.数.push_back(static_cast<std::int64_t>(B.size()));
                r.首.push_back(B.empty() ? -1 : B.front()->序号());
                r.末.push_back(B.empty() ? -1 : B.back()->序号());
                return 0;
            });
            r.标识.push_back(x.标识());
        }
        return r;
    });
    // Raised only now, with the interpreter lock held again, so the message reports the level
    // count read under the lock.
    if (!r.有层) 无此层(f, 层, r.层数, false);
    nb::dict d;
    d["index"] = 数组(std::move(r.序号));
    d["start"] = 数组(std::move(r.始));
    d["end"] = 数组(std::move(r.终));
    d["start_price"] = 数组(std::move(r.始价));
    d["end_price"] = 数组(std::move(r.终价));
    d["high"] = 数组(std::move(r.高));
    d["low"] = 数组(std::move(r.低));
    d["direction"] = 数组(std::move(r.方向));
    d["valid"] = 数组(std::move(r.有效));
    d["level"] = 数组(std::move(r.级别));
    d["line_count"] = 数组(std::move(r.数));
    d["first_line"] = 数组(std::move(r.首));
    d["last_line"] = 数组(std::move(r.末));
    放入(d, "label", std::move(r.标识));
    return d;
}

nb::dict 枢列(观察者对象& self, std::string_view kind, std::int64_t 层) {
    const 家族 f = 家族从文本(kind);
    struct 结果 {
        bool 有层 = true;
        std::size_t 层数 = 0;
        std::vector<std::int64_t> 序号, 始, 终, 级别, 数, 首, 末, 线, 第三;
        std::vector<double> 始价, 终价, 区高, 区低, 高, 低;
        std::vector<std::int8_t> 方向, 状态;
        真列 完整;
        文本码 标识;
    };
    结果 r = 读(self, [&](const 观察者状态& o) {
        结果 r;
        const 序列<中枢指针>* H = 枢序列(o, f, 层, r.层数);
        if (!H) {
            r.有层 = false;
            return r;
        }
        for (const 中枢指针& p : *H) {
            const 中枢& h = *p;
            r.序号.push_back(h.序号());
            r.标识.push_back(h.标识());
            // one pass over the lines: ends, extremes and their numbers
            struct 端 {
                std::int64_t 始 = 0, 终 = 0, 数 = 0, 首 = -1, 末 = -1, 级别 = 0;
                double 始价 = 缺值, 终价 = 缺值, 高 = 缺值, 低 = 缺值;
                std::int8_t 方向 = -1;
            } e;
            h.看基础([&](const std::vector<虚线指针>& B) {
                e.数 = static_cast<std::int64_t>(B.size());
                if (B.empty()) return 0;
                const 虚线& a = *B.front();
                const structure::分型指针 武 = B.back()->武();
                e.始 = a.文->时间戳();
                e.始价 = a.文->分型特征值();
                e.终 = 武->时间戳();
                e.终价 = 武->分型特征值();
                e.首 = a.序号();
                e.级别 = a.级别;
                e.末 = B.back()->序号();
                // the hub's direction is the flip of its first line's
                e.方向 = static_cast<std::int8_t>(1 - 线向码(a.方向()));
                // High and low start at −∞ and +∞ so the first line sets both.
                double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
                for (const 虚线指针& x : B) {
                    const auto [xh, xl] = x->高低();
                    hi = std::max(hi, xh);
                    lo = std::min(lo, xl);
                    // 线 is concatenated across all hubs: line counts [3, 4] mean entries 0–2
                    // belong to hub 0 and entries 3–6 to hub 1.
                    r.线.push_back(x->序号());
                }
                e.高 = hi;
                e.低 = lo;
                return 0;
            });
            // the level of the lines it holds: the hub analysis records the middle line's
            // 级别 only on the first hub of a list, the hubs it finds after it get 0
            r.级别.push_back(e.数 > 0 ? e.级别 : h.级别);
            r.始.push_back(e.始);
            r.终.push_back(e.终);
            r.始价.push_back(e.始价);
            r.终价.push_back(e.终价);
            r.高.push_back(e.高);
            r.低.push_back(e.低);
            r.数.push_back(e.数);
            r.首.push_back(e.首);
            r.末.push_back(e.末);
            r.方向.push_back(e.方向);
            // Zone, status and completeness are asked of the hub only when it holds at least three
            // lines.
            if (e.数 >= 3) {
                const auto [zh, zl] = h.区间();
                r.区高.push_back(zh);
                r.区低.push_back(zl);
                r.状态.push_back(状态码(h.当前状态()));
                r.完整.push_back(h.完整性());
            } else {  // a hub the analyses never hand out: no zone
                r.区高.push_back(缺值);
                r.区低.push_back(缺值);
                r.状态.push_back(-1);
                r.完整.push_back(false);
            }
            const 虚线指针 t = h.第三买卖线();
            // The 序号 of the hub's third buy/sell line, or -1 when there is none.
            r.第三.push_back(t ? t->序号() : -1);
        }
        return r;
    });
    if (!r.有层) 无此层(f, 层, r.层数, true);
    nb::dict d;
    d["index"] = 数组(std::move(r.序号));
    d["start"] = 数组(std::move(r.始));
    d["end"] = 数组(std::move(r.终));
    d["start_price"] = 数组(std::move(r.始价));
    d["end_price"] = 数组(std::move(r.终价));
    d["zone_high"] = 数组(std::move(r.区高));
    d["zone_low"] = 数组(std::move(r.区低));
    d["high"] = 数组(std::move(r.高));
    d["low"] = 数组(std::move(r.低));
    d["direction"] = 数组(std::move(r.方向));
    d["level"] = 数组(std::move(r.级别));
    d["line_count"] = 数组(std::move(r.数));
    d["first_line"] = 数组(std::move(r.首));
    d["last_line"] = 数组(std::move(r.末));
    d["lines"] = 数组(std::move(r.线));
    d["status"] = 数组(std::move(r.状态));
    d["complete"] = 数组(std::move(r.完整));
    d["third_line"] = 数组(std::move(r.第三));
    放入(d, "label", std::move(r.标识));
    return d;
}

// Level counts per family as (lines, hubs), all read under one lock; strokes are left out because
// they always have exactly one level.
nb::dict 层数表(观察者对象& self) {
    struct 结果 {
        std::size_t 线段, 扩展, 混合, 线段枢, 扩展枢, 混合枢;
    };
    const 结果 r = 读(self, [](const 观察者状态& o) {
        return 结果{o.线段序列组.size(),     o.扩展线段序列组.size(), o.混合扩展线段序列组.size(),
                    o.中枢序列组.size(), o.扩展中枢序列组.size(), o.混合扩展中枢序列组.size()};
    });
    nb::dict d;
    d["segment"] = nb::make_tuple(r.线段, r.线段枢);
    d["extended"] = nb::make_tuple(r.扩展, r.扩展枢);
    d["mixed"] = nb::make_tuple(r.混合, r.混合枢);
    return d;
}

}  // namespace

void register_native_tables(nb::module_& native) {
    // indicators defaults to True, so indicator columns come unless the caller turns them off.
    native.def("bar_columns", &原K列, "obs"_a, "indicators"_a = true,
               "原始K线的列（index, time, open, high, low, close, volume）与 indicators: 指标列名到数组的字典"
               "（indicators=False 时为空字典）");
    native.def("merged_bar_columns", &合并K列, "obs"_a,
               "合并K线的列；direction 为 相对方向 代码，mark 为 分型结构 代码（-1 无）");
    native.def("fractal_columns", &分型列, "obs"_a,
               "分型序列的列；kind 为 分型结构 代码，strength 0 强、1 中、2 弱、3 未知");
    native.def("line_columns", &线列, "obs"_a, "kind"_a, "level"_a = 0,
               "一种线（stroke, segment, extended, mixed）一层的列；direction 0 向上、1 向下");
    native.def("hub_columns", &枢列, "obs"_a, "kind"_a, "level"_a = 0,
               "一种中枢一层的列；lines 为各中枢所含线的 序号 依次相接（按 line_count 切分）");
    native.def("level_counts", &层数表, "obs"_a,
               "各线段族的层数: {'segment': (线层数, 中枢层数), 'extended': ..., 'mixed': ...}");
}

}  // namespace kovra::py
