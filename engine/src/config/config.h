// The configuration record: every switch and parameter of the analysis stages.
//
// `Kovra配置` is a plain value with 74 typed fields, read directly by the analysis
// code. It is built from a JSON object (the form in which Python hands over its value
// map) by `读取`, strictly, and written back by `写出`. `规范化` is the lenient step
// before reading: values of the wrong kind and unknown enumerated texts are replaced
// by the defaults, with a warning each.
//
// Thread notes: a record is a value; share it as std::shared_ptr<const Kovra配置> and
// replace it whole, never field by field, while another thread may read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/json_value.h"

namespace kovra::config {

// Price taken from a bar for the indicators (field `指标计算方式`).
enum class 计算方式 : std::uint8_t { 开, 高, 低, 收, 高低均值, 高低收均值, 开高低收均值 };
// How several tests combine (fields `买卖点_指标模式`, `线段内部背驰_模式`).
enum class 匹配模式 : std::uint8_t { 任意, 配置, 全量, 相对 };

// Accepted texts, indexed by the enumerators above.
inline constexpr std::array<std::string_view, 7> 计算方式文本 = {
    "开", "高", "低", "收", "高低均值", "高低收均值", "开高低收均值"};
inline constexpr std::array<std::string_view, 4> 匹配模式文本 = {"任意", "配置", "全量", "相对"};

inline std::string_view 名称(计算方式 v) { return 计算方式文本[static_cast<std::size_t>(v)]; }
inline std::string_view 名称(匹配模式 v) { return 匹配模式文本[static_cast<std::size_t>(v)]; }

// One element of each parameter-set list.
struct MACD参数 {
    std::string 名称;
    std::int64_t 快线周期 = 0, 慢线周期 = 0, 信号周期 = 0;
    bool operator==(const MACD参数&) const = default;
};
struct RSI参数 {
    std::string 名称;
    std::int64_t 周期 = 0;
    bool operator==(const RSI参数&) const = default;
};
struct KDJ参数 {
    std::string 名称;
    std::int64_t RSV周期 = 0, K值平滑周期 = 0, D值平滑周期 = 0;
    bool operator==(const KDJ参数&) const = default;
};
struct BOLL参数 {
    std::string 名称;
    std::int64_t 周期 = 0;
    double 标准差倍数 = 0.0;
    bool operator==(const BOLL参数&) const = default;
};

// The 74 fields in record order: X(name, C++ type, default).
#define KOVRA_CONFIG_FIELDS(X)                                      \
    X(标识, std::string, "bar")                                     \
    X(KovraK合并替换, bool, false)                                  \
    X(笔内元素数量, std::int64_t, 5)                                \
    X(笔内相同终点取舍, bool, false)                                \
    X(笔内起始分型包含整笔, bool, false)                            \
    X(笔内起始分型包含整笔_包括右, bool, false)                     \
    X(笔内原始K线包含整笔, bool, false)                             \
    X(笔次级成笔, bool, false)                                      \
    X(笔弱化, bool, false)                                          \
    X(笔弱化_原始数量, std::int64_t, 3)                             \
    X(线段_非缺口下穿刺, bool, false)                               \
    X(线段_特征序列忽视老阴老阳, bool, false)                       \
    X(线段_缺口后紧急修正, bool, true)                              \
    X(线段_修正, bool, false)                                       \
    X(线段内部中枢图显, bool, true)                                 \
    X(扩展线段_当下分析, bool, false)                               \
    X(分析笔, bool, true)                                           \
    X(分析线段, bool, true)                                         \
    X(分析扩展线段, bool, true)                                     \
    X(分析笔中枢, bool, true)                                       \
    X(分析线段中枢, bool, true)                                     \
    X(手动终止, std::string, "")                                    \
    X(计算指标, bool, true)                                         \
    X(计算BOLL, bool, false)                                        \
    X(指标计算方式, 计算方式, 计算方式::收)                         \
    X(平滑异同移动平均线_快线周期, std::int64_t, 13)                \
    X(平滑异同移动平均线_慢线周期, std::int64_t, 31)                \
    X(平滑异同移动平均线_信号周期, std::int64_t, 11)                \
    X(MACD_参数列表, std::vector<MACD参数>, {})                     \
    X(相对强弱指数_周期, std::int64_t, 13)                          \
    X(相对强弱指数_移动平均线周期, std::int64_t, 13)                \
    X(相对强弱指数_超买阈值, double, 75.0)                          \
    X(相对强弱指数_超卖阈值, double, 25.0)                          \
    X(RSI_周期列表, std::vector<RSI参数>, {})                       \
    X(随机指标_RSV周期, std::int64_t, 13)                           \
    X(随机指标_K值平滑周期, std::int64_t, 5)                        \
    X(随机指标_D值平滑周期, std::int64_t, 5)                        \
    X(随机指标_超买阈值, double, 80.0)                              \
    X(随机指标_超卖阈值, double, 20.0)                              \
    X(KDJ_参数列表, std::vector<KDJ参数>, {})                       \
    X(布林带_周期, std::int64_t, 20)                                \
    X(布林带_标准差倍数, double, 2.0)                               \
    X(BOLL_参数列表, std::vector<BOLL参数>, {})                     \
    X(均线_类型列表, std::vector<std::string>, {})                  \
    X(均线_周期列表, std::vector<std::uint64_t>, {})                \
    X(图表展示, bool, true)                                         \
    X(推送K线, bool, true)                                          \
    X(推送笔, bool, true)                                           \
    X(推送线段, bool, true)                                         \
    X(推送中枢, bool, true)                                         \
    X(图表展示_笔, bool, true)                                      \
    X(图表展示_线段, bool, true)                                    \
    X(图表展示_扩展线段, bool, true)                                \
    X(图表展示_扩展线段_线段, bool, true)                           \
    X(图表展示_线段_线段, bool, true)                               \
    X(图表展示_中枢_笔, bool, true)                                 \
    X(图表展示_中枢_线段, bool, true)                               \
    X(图表展示_中枢_扩展线段, bool, true)                           \
    X(图表展示_中枢_扩展线段_线段, bool, true)                      \
    X(图表展示_中枢_线段_线段, bool, true)                          \
    X(图表展示_中枢_线段内部, bool, true)                           \
    X(买卖点偏移, std::int64_t, 1)                                  \
    X(买卖点激进识别, bool, false)                                  \
    X(买卖点与MACD柱强相关, bool, false)                            \
    X(买卖点错过误差值, double, 0.01)                               \
    X(买卖点_指标模式, 匹配模式, 匹配模式::配置)                    \
    X(买卖点_指标匹配_MACD, bool, true)                             \
    X(买卖点_指标匹配_KDJ, bool, true)                              \
    X(买卖点_指标匹配_RSI, bool, true)                              \
    X(线段内部背驰_MACD, bool, true)                                \
    X(线段内部背驰_斜率, bool, true)                                \
    X(线段内部背驰_测度, bool, true)                                \
    X(线段内部背驰_模式, 匹配模式, 匹配模式::相对)                  \
    X(加载文件路径, std::string, "")

struct Kovra配置 {
#define KOVRA_CONFIG_DECLARE(名, 类型, 默认) 类型 名 = 默认;
    KOVRA_CONFIG_FIELDS(KOVRA_CONFIG_DECLARE)
#undef KOVRA_CONFIG_DECLARE

    bool operator==(const Kovra配置&) const = default;
};

inline constexpr std::size_t 字段数 = 74;

// Field names in record order, and in display order (record order with the six
// list fields moved, in their order, to follow `布林带_标准差倍数`).
const std::array<std::string_view, 字段数>& 字段名表() noexcept;
const std::array<std::string_view, 字段数>& 显示顺序() noexcept;

// Position of a field in record order, or nothing for a name that is not a field.
std::optional<std::size_t> 字段序号(std::string_view 名) noexcept;

// The record as a JSON object, fields in record order: texts as strings (the
// enumerated fields by their texts), integers as integers, floats as floats, the
// parameter sets as arrays of arrays.
JSON对象 写出(const Kovra配置& 配置);

// The defaults of `Kovra配置{}` as written by `写出`.
const JSON对象& 默认对象();

// Lenient step: for each member of `对象` that names a field and is not null, taken in
// the byte order of the names, a value whose kind differs from the default's kind, or
// an enumerated text outside its accepted values, is replaced by the default with a
// warning (log target kovra::config_py). Other members are left as they are.
void 规范化(JSON对象& 对象);

// Strict step: a record with the defaults, overwritten by every member of `对象` that
// names a field. Members that name no field are ignored. Throws 故障(取值)
// "配置转换失败: {reason}" for null, a kind that does not fit, a number with a fraction
// or an exponent for an integer field, or a list element of the wrong shape; replaces
// an unknown enumerated text by the default with a warning (target kovra::config).
Kovra配置 读取(const JSON对象& 对象);

}  // namespace kovra::config
