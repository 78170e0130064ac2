/*
 * Builds a line's dump text by appending fields in a fixed order: identity, sequence number,
 * level, the start and end fractals as time,value pairs, then validity. Strokes stop there; every
 * other line goes on with its base count, feature-slot flags, the four split parts, the three hub
 * lists, mode, previous gap, previous end position and short-circuit flag, using the small
 * appenders above for lists and absent values.
 */
#include "algorithm/line_text.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "algorithm/segment.h"
#include "structure/hub.h"
#include "types/gap.h"
#include "types/number_format.h"

namespace kovra::algorithm {

namespace {

using structure::中枢指针;
using structure::分型;
using structure::虚线;
using structure::虚线指针;

const char* 布尔(bool b) { return b ? "True" : "False"; }

// "{时间戳},{stored value}": no blank after the comma.
void 追加端点(std::string& out, const 分型& f) {
    out += std::to_string(f.时间戳());
    out += ',';
    fmt::追加紧凑(out, f.存特征值);
}

template <typename T>
void 追加列表(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The separator goes before every element but the first, so three items give "[a, b, c]"
        // and an empty vector gives "[]".
        if (i) out += ", ";
        out += structure::文本(*v[i]);
    }
    out += ']';
}

// An empty pointer writes "None" instead of a line's text.
void 追加可空(std::string& out, const 虚线指针& l) { out += l ? structure::文本(*l) : std::string("None"); }

}  // namespace

std::string 获取数据文本(const 虚线& 线) {
    const structure::分型指针 武 = 线.武();
    std::string out = 线.标识();
    out += ", " + std::to_string(线.序号()) + ", " + std::to_string(线.级别) + ", 文:(";
    追加端点(out, *线.文);
    out += "), 武:(";
    追加端点(out, *武);
    out += "), ";
    out += 布尔(线.有效性());
    // Strokes end after validity; everything below applies only to the other lines.
    if (线.是笔()) return out;

    out += ", " + std::to_string(线.基础数量()) + ", (";
    const std::array<bool, 3> 槽 = 线段::特征序列状态(线);
    out += std::string(布尔(槽[0])) + ", " + 布尔(槽[1]) + ", " + 布尔(槽[2]) + "), (前: ";
    const 线段::分割 p = 线段::分割序列(线);
    追加列表(out, p.前);
    out += ", 后: ";
    追加列表(out, p.后);
    out += ", 三: ";
    追加列表(out, p.三);
    out += ", 伤: ";
    追加可空(out, p.伤);
    out += "), 实: ";
    追加列表(out, 线.实_中枢序列());
    out += ", 虚: ";
    追加列表(out, 线.虚_中枢序列());
    out += ", 合: ";
    追加列表(out, 线.合_中枢序列());
    out += ", " + 线.模式() + ", ";
    const std::optional<缺口> 缺 = 线.前一缺口();
    out += 缺 ? 缺->文本() : std::string("None");
    out += ", ";
    追加可空(out, 线.前一结束位置());
    out += ", ";
    out += 布尔(线.短路修正());
    return out;
}

}  // namespace kovra::algorithm
