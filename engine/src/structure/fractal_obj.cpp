/*
 * Builds the fractal record from three merged bars and derives readings from it. The constructor
 * checks the bars' times before it caches the middle bar's mark, time and value. 关系组, 强度 and the
 * MACD match compare the outer bars with the middle one or with each other. The two text functions
 * format a record. 从KovraK序列中获取分型 finds a middle bar in a bar view and wraps it with its
 * neighbours. 向序列中添加 rejects a fractal with the same shape as the one before it.
 */
#include "structure/fractal_obj.h"

#include <string>

#include "indicators/bar_values.h"
#include "support/error.h"
#include "support/log.h"
#include "types/number_format.h"

namespace kovra::structure {

namespace {

// A null middle bar always fails. Time order is checked only when both neighbours exist and must
// strictly increase, so times 1, 2, 2 fail.
void 时间检查(const kline::KovraK指针& 左, const kline::KovraK指针& 中,
                     const kline::KovraK指针& 右) {
    if (!中) 内部故障("分型: 中 不能为空");
    if (左 && 右) {
        const std::int64_t a = 左->时间戳(), b = 中->时间戳(), c = 右->时间戳();
        if (!(a < b && b < c))
            内部故障("分型时间戳断言失败: 左=" + std::to_string(a) + ", 中=" + std::to_string(b) +
                     ", 右=" + std::to_string(c));
    }
}

}  // namespace

// The comma expression runs 时间检查 before `l` is moved from and before the cache initializers
// dereference 中, so a null middle fails cleanly instead of crashing. 中 is declared before the
// caches, so it is already set when they read it.
分型::分型(kline::KovraK指针 l, kline::KovraK指针 m, kline::KovraK指针 r)
    : 左((时间检查(l, m, r), std::move(l))), 中(std::move(m)), 右(std::move(r)),
      存结构(中->分型().value_or(分型结构::散)), 存时间戳(中->时间戳()), 存特征值(中->分型特征值()) {}

std::optional<std::array<相对方向, 3>> 分型::关系组() const {
    if (!左 || !右) return std::nullopt;
    return std::array<相对方向, 3>{
        相对方向::分析(左->高(), 左->低(), 中->高(), 中->低()),
        相对方向::分析(中->高(), 中->低(), 右->高(), 右->低()),
        相对方向::分析(左->高(), 左->低(), 右->高(), 右->低()),
    };
}

const char* 分型::强度() const {
    const 分型结构 s = 结构();
    // Only 左 and 右 are compared. Containment gives "中". A bottom whose outer bars rise, or a top
    // whose outer bars fall, gives "强", and the opposite gives "弱".
    if ((s != 分型结构::顶 && s != 分型结构::底) || !左 || !右) return "未知";
    const 相对方向 r = 相对方向::分析(左->高(), 左->低(), 右->高(), 右->低());
    if (r.是否包含()) return "中";
    const bool 同向 = s == 分型结构::底 ? r.是否向上() : r.是否向下();
    return 同向 ? "强" : "弱";
}

bool 分型::与MACD柱子分型匹配() const {
    if (!左 || !右) return false;
    const 分型结构 s = 结构();
    if (s != 分型结构::顶 && s != 分型结构::底) return false;
    // Each value is read from the merged bar's 标的K线; one missing value on any of the three makes
    // the match false.
    auto 柱 = [](const kline::KovraK线& k) -> std::optional<double> {
        return indicators::MACD柱(*k.标的K线());
    };
    const auto l = 柱(*左), m = 柱(*中), r = 柱(*右);
    if (!l || !m || !r) return false;
    // The comparisons are strict, so a histogram equal to a neighbour's gives false.
    return s == 分型结构::底 ? (*l > *m && *r > *m) : (*m > *l && *m > *r);
}

std::string 文本(const 分型& f) {
    std::string out(f.结构().名称());
    out += '<';
    out += std::to_string(f.时间戳());
    out += ", ";
    fmt::追加紧凑(out, f.分型特征值());
    // Each flag prints "True" when that neighbour is absent.
    out += ", None: ";
    out += f.左 ? "False" : "True";
    out += ", None: ";
    out += f.右 ? "False" : "True";
    out += '>';
    return out;
}

std::string 字段文本(const 分型& f) {
    // 中 is dereferenced without a check because the constructor refuses a null one.
    auto bar = [](const kline::KovraK指针& k) { return k ? "Some(" + kline::文本(*k) + ")" : std::string("None"); };
    std::string out = "分型 { 左: " + bar(f.左) + ", 中: " + kline::文本(*f.中) + ", 右: " + bar(f.右) +
                      ", 结构: ";
    out += f.结构().名称();
    out += ", 时间戳: " + std::to_string(f.时间戳()) + ", 分型特征值: ";
    fmt::追加最短(out, f.分型特征值());
    out += " }";
    return out;
}

分型指针 从KovraK序列中获取分型(kline::KovraK序列视图 K线序列, const kline::KovraK线& 中) {
    std::optional<std::size_t> pos;
    const std::int64_t n = 中.序号();
    // The index named by 序号 is tried first. If that slot holds another bar, a forward scan finds
    // the first identical handle.
    if (n >= 0 && static_cast<std::uint64_t>(n) < K线序列.size() &&
        K线序列[static_cast<std::size_t>(n)].get() == &中)
        pos = static_cast<std::size_t>(n);
    for (std::size_t i = 0; !pos && i < K线序列.size(); ++i)
        if (K线序列[i].get() == &中) pos = i;
    if (!pos) return nullptr;
    const std::size_t i = *pos;
    // At either end of the view the neighbour is null, so the record lacks 左 or 右 and its
    // constructor skips the time check.
    kline::KovraK指针 左 = i > 0 ? K线序列[i - 1] : nullptr;
    kline::KovraK指针 右 = i + 1 < K线序列.size() ? K线序列[i + 1] : nullptr;
    return std::make_shared<分型>(std::move(左), K线序列[i], std::move(右));
}

void 向序列中添加(序列<分型指针>& S, 分型指针 F) {
    if (!S.empty()) {
        const 分型& last = *S.back();
        // Only the last entry is compared, so shapes need to differ only from the immediate
        // predecessor.
        if (last.结构() == F->结构())
            内部故障("分型相同无法添加 " + 字段文本(last) + " " + 字段文本(*F));
        // This case only logs a warning; the append still happens.
        if (!last.右)
            KOVRA_LOG(log::级别::warn, log::目标::structure_fractal_obj,
                      "分型.向序列中添加, 分型异常 " + 字段文本(last));
    } else {
        const 分型结构 s = F->结构();
        if (s != 分型结构::顶 && s != 分型结构::底) 内部故障("首次添加分型不为 顶底 " + 字段文本(*F));
    }
    S.push_back(std::move(F));
}

}  // namespace kovra::structure
