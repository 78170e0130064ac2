/*
 * Converts the configuration between `Kovra配置` and JSON objects, driven by the field table
 * `KOVRA_CONFIG_FIELDS`. `读取` sets each field the object names through a per-type `读` overload. A
 * wrong JSON kind throws, while unknown enum text only warns and keeps the default. `写出` emits
 * every field in table order, and `默认对象` caches that output for a default configuration. `规范化`
 * repairs an object in place against those defaults, and `显示顺序` moves the six list fields to just
 * after `布林带_标准差倍数`.
 */
#include "config/config.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "support/error.h"
#include "support/log.h"

namespace kovra::config {

namespace {

// ---- names -------------------------------------------------------------------------

constexpr std::array<std::string_view, 字段数> k字段名 = {
#define KOVRA_CONFIG_NAME(名, 类型, 默认) #名,
    KOVRA_CONFIG_FIELDS(KOVRA_CONFIG_NAME)
#undef KOVRA_CONFIG_NAME
};

// These six fields are skipped where they stand in the table and shown as a block after
// `布林带_标准差倍数`.
constexpr std::array<std::string_view, 6> k列表字段 = {
    "MACD_参数列表", "RSI_周期列表", "KDJ_参数列表", "BOLL_参数列表", "均线_类型列表", "均线_周期列表"};

// Every slot gets filled only when each of the six names is a field and `布林带_标准差倍数` occurs once.
// Each list field is then written exactly once, so `n` ends at `字段数`.
std::array<std::string_view, 字段数> 排显示顺序() {
    std::array<std::string_view, 字段数> out{};
    std::size_t n = 0;
    for (auto 名 : k字段名) {
        if (std::find(k列表字段.begin(), k列表字段.end(), 名) != k列表字段.end()) continue;
        out[n++] = 名;
        if (名 == "布林带_标准差倍数")
            for (auto 列表 : k列表字段) out[n++] = 列表;
    }
    return out;
}

// Accepted texts of an enumerated field, empty for the other fields.
std::span<const std::string_view> 有效值(std::string_view 名) {
    // `指标计算方式` takes the `计算方式` texts, and the two mode fields share the `匹配模式` texts.
    if (名 == "指标计算方式") return 计算方式文本;
    if (名 == "买卖点_指标模式" || 名 == "线段内部背驰_模式") return 匹配模式文本;
    return {};
}

// For example, the values A and B give `["A", "B"]`, with each value quoted.
std::string 有效值文本(std::span<const std::string_view> 值) {
    std::string out = "[";
    for (std::size_t i = 0; i < 值.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        out += 值[i];
        out += '"';
    }
    out += ']';
    return out;
}

// Both callers check `log::启用` first, so this message is only built when it will be written. It
// names the field, the given text, the accepted list and the default as JSON text.
void 无效值警告(std::string_view 目标, std::string_view 名, std::string_view 给定,
                std::span<const std::string_view> 有效, const JSON值& 默认) {
    std::string msg = "[配置警告] ";
    msg += 名;
    msg += ": \"";
    msg += 给定;
    msg += "\" 不在有效值 ";
    msg += 有效值文本(有效);
    msg += " 内，已使用默认值 ";
    msg += 默认.文本();
    log::输出(log::级别::warn, 目标, msg);
}

// ---- strict conversion, one overload per field type -----------------------------

[[noreturn]] void 转换失败(std::string_view 位置, std::string_view 需要, const JSON值& 给定) {
    // `取值错误` throws, so the getters below need no return after calling `转换失败`.
    std::string msg = "配置转换失败: ";
    msg += 位置;
    msg += ": 需要 ";
    msg += 需要;
    msg += "，收到 ";
    msg += 给定.文本();
    取值错误(std::move(msg));
}

// Each reader gets the JSON value and the text that names its place in messages.
const std::string& 取文本(const JSON值& v, std::string_view 位置) {
    if (auto* s = std::get_if<std::string>(&v.值)) return *s;
    转换失败(位置, "字符串", v);
}
std::int64_t 取整数(const JSON值& v, std::string_view 位置) {
    if (auto* i = std::get_if<std::int64_t>(&v.值)) return *i;
    转换失败(位置, "整数", v);
}
double 取浮点(const JSON值& v, std::string_view 位置) {
    if (auto* d = std::get_if<double>(&v.值)) return *d;
    // An integer is accepted for a float field and widened, so 3 reads as 3.0. The reverse does
    // not hold: `取整数` refuses a double such as 3.0.
    if (auto* i = std::get_if<std::int64_t>(&v.值)) return static_cast<double>(*i);
    转换失败(位置, "浮点数", v);
}
const JSON数组& 取数组(const JSON值& v, std::string_view 位置, std::string_view 需要) {
    if (auto* a = std::get_if<JSON数组>(&v.值)) return *a;
    转换失败(位置, 需要, v);
}

void 读(const JSON值& v, std::string_view 名, std::string& out) { out = 取文本(v, 名); }
void 读(const JSON值& v, std::string_view 名, bool& out) {
    if (auto* b = std::get_if<bool>(&v.值)) {
        out = *b;
        return;
    }
    转换失败(名, "布尔", v);
}
void 读(const JSON值& v, std::string_view 名, std::int64_t& out) { out = 取整数(v, 名); }
void 读(const JSON值& v, std::string_view 名, double& out) { out = 取浮点(v, 名); }

template <typename E, std::size_t N>
void 读枚举(const JSON值& v, std::string_view 名, const std::array<std::string_view, N>& 文本,
            E& out) {
    const std::string& s = 取文本(v, 名);
    // Unknown text neither throws nor changes `out`, which keeps the default. A non-string still
    // throws inside `取文本`.
    auto it = std::find(文本.begin(), 文本.end(), s);
    if (it != 文本.end()) {
        // The enum value is the text's index in the array, so the array order must match the enum
        // order.
        out = static_cast<E>(it - 文本.begin());
        return;
    }
    // `out` still holds the default.
    if (log::启用()) 无效值警告(log::目标::config, 名, s, 文本, JSON值(std::string(名称(out))));
}
void 读(const JSON值& v, std::string_view 名, 计算方式& out) { 读枚举(v, 名, 计算方式文本, out); }
void 读(const JSON值& v, std::string_view 名, 匹配模式& out) { 读枚举(v, 名, 匹配模式文本, out); }

// Parameter sets: each element an array of exactly the listed items.
template <typename T, typename F>
void 读列表(const JSON值& v, std::string_view 名, std::string_view 元素形状, std::size_t 项数,
            std::vector<T>& out, F 读元素) {
    // Position texts name the failing element, for example `MACD_参数列表[2]`. An element of the wrong
    // length is reported with the whole element and the expected shape.
    const JSON数组& 数组 = 取数组(v, 名, "数组");
    // Results are built in a local and assigned at the end, so a failure part way through leaves
    // `out` as it was.
    std::vector<T> 结果;
    结果.reserve(数组.size());
    for (std::size_t i = 0; i < 数组.size(); ++i) {
        std::string 位置 = std::string(名) + "[" + std::to_string(i) + "]";
        const JSON数组& 项 = 取数组(数组[i], 位置, 元素形状);
        if (项.size() != 项数) 转换失败(位置, 元素形状, 数组[i]);
        结果.push_back(读元素(项, 位置));
    }
    out = std::move(结果);
}

// A name and three integers: the MACD and KDJ parameter sets.
template <typename T>
void 读名称与三整数(const JSON值& v, std::string_view 名, std::string_view 形状, std::vector<T>& out) {
    // Item positions nest, for example `MACD_参数列表[0][1]` for the fast period of the first set.
    读列表(v, 名, 形状, 4, out, [&](const JSON数组& a, const std::string& 位置) {
        return T{取文本(a[0], 位置 + "[0]"), 取整数(a[1], 位置 + "[1]"), 取整数(a[2], 位置 + "[2]"),
                 取整数(a[3], 位置 + "[3]")};
    });
}

void 读(const JSON值& v, std::string_view 名, std::vector<MACD参数>& out) {
    读名称与三整数(v, 名, "[名称: str, 快线周期: int, 慢线周期: int, 信号周期: int]", out);
}
void 读(const JSON值& v, std::string_view 名, std::vector<RSI参数>& out) {
    constexpr std::string_view 形状 = "[名称: str, 周期: int]";
    读列表(v, 名, 形状, 2, out, [&](const JSON数组& a, const std::string& 位置) {
        return RSI参数{取文本(a[0], 位置 + "[0]"), 取整数(a[1], 位置 + "[1]")};
    });
}
void 读(const JSON值& v, std::string_view 名, std::vector<KDJ参数>& out) {
    读名称与三整数(v, 名, "[名称: str, RSV周期: int, K值平滑周期: int, D值平滑周期: int]", out);
}
void 读(const JSON值& v, std::string_view 名, std::vector<BOLL参数>& out) {
    constexpr std::string_view 形状 = "[名称: str, 周期: int, 标准差倍数: float]";
    读列表(v, 名, 形状, 3, out, [&](const JSON数组& a, const std::string& 位置) {
        return BOLL参数{取文本(a[0], 位置 + "[0]"), 取整数(a[1], 位置 + "[1]"),
                        取浮点(a[2], 位置 + "[2]")};
    });
}
void 读(const JSON值& v, std::string_view 名, std::vector<std::string>& out) {
    const JSON数组& 数组 = 取数组(v, 名, "数组");
    std::vector<std::string> 结果;
    结果.reserve(数组.size());
    for (std::size_t i = 0; i < 数组.size(); ++i)
        结果.push_back(取文本(数组[i], std::string(名) + "[" + std::to_string(i) + "]"));
    out = std::move(结果);
}
void 读(const JSON值& v, std::string_view 名, std::vector<std::uint64_t>& out) {
    const JSON数组& 数组 = 取数组(v, 名, "数组");
    std::vector<std::uint64_t> 结果;
    结果.reserve(数组.size());
    for (std::size_t i = 0; i < 数组.size(); ++i) {
        std::string 位置 = std::string(名) + "[" + std::to_string(i) + "]";
        std::int64_t 周期 = 取整数(数组[i], 位置);
        // Negatives are refused before the cast to unsigned, where −5 would otherwise become a
        // huge period.
        if (周期 < 0) 转换失败(位置, "非负整数", 数组[i]);
        结果.push_back(static_cast<std::uint64_t>(周期));
    }
    out = std::move(结果);
}

// ---- writing, one overload per field type -----------------------------------------

JSON值 写(const std::string& v) { return JSON值(v); }
JSON值 写(bool v) { return JSON值(v); }
JSON值 写(std::int64_t v) { return JSON值(v); }
JSON值 写(double v) { return JSON值(v); }
JSON值 写(计算方式 v) { return JSON值(std::string(名称(v))); }
JSON值 写(匹配模式 v) { return JSON值(std::string(名称(v))); }
JSON值 写(const MACD参数& p) {
    return JSON数组{p.名称, p.快线周期, p.慢线周期, p.信号周期};
}
JSON值 写(const RSI参数& p) { return JSON数组{p.名称, p.周期}; }
JSON值 写(const KDJ参数& p) {
    return JSON数组{p.名称, p.RSV周期, p.K值平滑周期, p.D值平滑周期};
}
JSON值 写(const BOLL参数& p) { return JSON数组{p.名称, p.周期, p.标准差倍数}; }
JSON值 写(std::uint64_t v) { return JSON值(static_cast<std::int64_t>(v)); }
template <typename T>
JSON值 写(const std::vector<T>& v) {
    JSON数组 out;
    out.reserve(v.size());
    for (const auto& x : v) out.push_back(写(x));
    return out;
}

// The table is built once, on first use. Its keys view the constexpr names in `k字段名`, so the keys
// stay valid.
const std::unordered_map<std::string_view, std::size_t>& 序号表() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < 字段数; ++i) m.emplace(k字段名[i], i);
        return m;
    }();
    return table;
}

}  // namespace

// This check counts the macro entries at compile time, so a field added to the table without
// updating `字段数` fails the build.
static_assert(
    [] {
        std::size_t n = 0;
#define KOVRA_CONFIG_COUNT(名, 类型, 默认) ++n;
        KOVRA_CONFIG_FIELDS(KOVRA_CONFIG_COUNT)
#undef KOVRA_CONFIG_COUNT
        return n;
    }() == 字段数,
    "the field table and the field count disagree");

const std::array<std::string_view, 字段数>& 字段名表() noexcept { return k字段名; }

const std::array<std::string_view, 字段数>& 显示顺序() noexcept {
    static const auto order = 排显示顺序();
    return order;
}

std::optional<std::size_t> 字段序号(std::string_view 名) noexcept {
    const auto& table = 序号表();
    auto it = table.find(名);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

JSON对象 写出(const Kovra配置& 配置) {
    JSON对象 out;
    out.reserve(字段数);
// Fields are written in table order, so entry i of the output is field i. `规范化` relies on this
// when it indexes the defaults by `字段序号`.
#define KOVRA_CONFIG_WRITE(名, 类型, 默认) out.emplace_back(#名, 写(配置.名));
    KOVRA_CONFIG_FIELDS(KOVRA_CONFIG_WRITE)
#undef KOVRA_CONFIG_WRITE
    return out;
}

const JSON对象& 默认对象() {
    static const JSON对象 defaults = 写出(Kovra配置{});
    return defaults;
}

void 规范化(JSON对象& 对象) {
    const JSON对象& 默认 = 默认对象();
    // Entries are visited in the byte order of their names so that warnings come out sorted
    // whatever the input order is. Values are still changed in place at their own positions.
    std::vector<std::size_t> 次序(对象.size());
    std::iota(次序.begin(), 次序.end(), std::size_t{0});
    // std::string compares bytes as unsigned char: the byte order of the UTF-8 texts.
    std::sort(次序.begin(), 次序.end(),
              [&](std::size_t a, std::size_t b) { return 对象[a].first < 对象[b].first; });
    for (std::size_t i : 次序) {
        auto& [名, 值] = 对象[i];
        auto 序号 = 字段序号(名);
        // Unknown names and null values are left as given.
        if (!序号 || 值.种类() == 值种类::null) continue;
        const JSON值& 默认值 = 默认[*序号].second;
        if (值.种类() != 默认值.种类()) {
            if (log::启用()) {
                std::string msg = "[配置警告] ";
                msg += 名;
                msg += ": 类型不匹配（需要 ";
                msg += 种类名(默认值.种类());
                msg += "，收到 ";
                msg += 种类名(值.种类());
                msg += "），已使用默认值 ";
                msg += 默认值.文本();
                log::输出(log::级别::warn, log::目标::config_py, msg);
            }
            // The entry is replaced by the default, and `continue` skips the enum check because
            // the default is already valid.
            值 = 默认值;
            continue;
        }
        auto 有效 = 有效值(名);
        if (有效.empty()) continue;
        // `std::get` holds because the kinds matched and `写` emits enum fields as strings.
        const auto& 文本 = std::get<std::string>(值.值);
        if (std::find(有效.begin(), 有效.end(), 文本) != 有效.end()) continue;
        if (log::启用()) 无效值警告(log::目标::config_py, 名, 文本, 有效, 默认值);
        值 = 默认值;
    }
}

Kovra配置 读取(const JSON对象& 对象) {
    std::array<const JSON值*, 字段数> 给定{};
    // When a name appears twice, the later entry overwrites the slot, and unknown names are
    // ignored.
    for (const auto& [名, 值] : 对象)
        if (auto 序号 = 字段序号(名)) 给定[*序号] = &值;

    Kovra配置 配置;
    std::size_t i = 0;
// The macro expands in table order, so `i` equals each field's `字段序号`. Fields the object leaves
// out keep the defaults of `Kovra配置{}`.
#define KOVRA_CONFIG_READ(名, 类型, 默认) \
    if (给定[i] != nullptr) 读(*给定[i], #名, 配置.名); \
    ++i;
    KOVRA_CONFIG_FIELDS(KOVRA_CONFIG_READ)
#undef KOVRA_CONFIG_READ
    return 配置;
}

}  // namespace kovra::config
