/*
 * Implements the hub record on top of its state block. Accessors go through the base's 读, 写, 看 and
 * 改, so each one takes the lock once. The zone edges come from the first three lines, and the
 * outer extremes from all lines. Direction, start, end and the leaving line come from the first or
 * last line. Adding a line clears both third lines. 完整性 and 当前状态 compare the zone with the leaving
 * line. 复制 and 写时设置第三买卖线 give copy-on-write, and the text functions format a hub for display and
 * dumps.
 */
#include "structure/hub.h"

#include <algorithm>
#include <tuple>
#include <string>
#include <utility>

#include "structure/fractal_obj.h"
#include "support/error.h"
#include "types/number_format.h"

namespace kovra::structure {

// ---- record ----------------------------------------------------------------------------

中枢::中枢(std::int64_t 序号, std::string 标识, std::int64_t 级别_, std::vector<虚线指针> 基础序列)
    : 状态记录(中枢状态{序号, std::move(标识), std::move(基础序列), nullptr, nullptr}), 级别(级别_) {
    // Only the first three lines are kept. A shorter list is kept whole, and 高 and 低 then fail
    // until lines are added.
    if (态_.基础序列.size() > 3) 态_.基础序列.resize(3);
}

void 中枢::置序号(std::int64_t v) { 写(&中枢状态::序号, v); }
std::string 中枢::标识() const { return 读(&中枢状态::标识); }
void 中枢::置标识(std::string v) { 写(&中枢状态::标识, std::move(v)); }
std::vector<虚线指针> 中枢::基础序列() const { return 读(&中枢状态::基础序列); }
void 中枢::取基础(std::vector<虚线指针>& 出) const {
    看([&](const 中枢状态& s) { 出.assign(s.基础序列.begin(), s.基础序列.end()); });
}
void 中枢::置基础序列(std::vector<虚线指针> v) { 写(&中枢状态::基础序列, std::move(v)); }
void 中枢::截断基础(std::size_t n) {
    // Dropped handles are moved into 弃 and released when the function returns, after 改 has given
    // up the lock.
    std::vector<虚线指针> 弃;
    改([&](中枢状态& s) {
        if (s.基础序列.size() <= n) return;
        弃.assign(std::make_move_iterator(s.基础序列.begin() + static_cast<std::ptrdiff_t>(n)),
                  std::make_move_iterator(s.基础序列.end()));
        s.基础序列.resize(n);
    });
}
中枢::验证记 中枢::读验证记() const {
    std::shared_lock lock(锁_);
    return 验证记_;
}
// 验证记 sits outside the state block, so it is written directly under 锁_ instead of through 写. The
// old record, swapped into `k`, is released after the lock goes.
void 中枢::置验证记(验证记 k) {
    std::unique_lock lock(锁_);
    std::swap(验证记_, k);
}
虚线指针 中枢::第三买卖线() const { return 读(&中枢状态::第三买卖线); }
void 中枢::置第三买卖线(虚线指针 v) { 写(&中枢状态::第三买卖线, std::move(v)); }
虚线指针 中枢::本级_第三买卖线() const { return 读(&中枢状态::本级_第三买卖线); }
void 中枢::置本级_第三买卖线(虚线指针 v) { 写(&中枢状态::本级_第三买卖线, std::move(v)); }

std::size_t 中枢::基础数量() const {
    return 看([](const 中枢状态& s) { return s.基础序列.size(); });
}

虚线指针 中枢::基础首项() const {
    return 看([](const 中枢状态& s) { return s.基础序列.empty() ? nullptr : s.基础序列.front(); });
}

虚线指针 中枢::基础末项() const {
    return 看([](const 中枢状态& s) { return s.基础序列.empty() ? nullptr : s.基础序列.back(); });
}

std::array<虚线指针, 3> 中枢::前三() const {
    std::array<虚线指针, 3> out;
    std::size_t n = 0;
    看([&](const 中枢状态& s) {
        const std::vector<虚线指针>& 基 = s.基础序列;
        n = 基.size();
        if (n >= 3) out = {基[0], 基[1], 基[2]};
    });
    // The count is checked outside the lock, because the failure message calls 标识(), which takes
    // the lock again.
    if (n < 3) 内部故障("中枢 基础序列 数量 " + std::to_string(n) + " < 3: " + 标识());
    return out;
}

double 中枢::高() const {
    const auto 三 = 前三();
    // The zone is the overlap of the three lines. For example, highs 10, 12, 11 and lows 5, 7, 6
    // give 高 10 and 低 7.
    return std::min({三[0]->高(), 三[1]->高(), 三[2]->高()});
}

double 中枢::低() const {
    const auto 三 = 前三();
    return std::max({三[0]->低(), 三[1]->低(), 三[2]->低()});
}

std::pair<double, double> 中枢::区间() const {
    // The three lines are read where they are held (their locks nest under the hub's),
    // with no handle copied.
    double h[3], l[3];
    // The lambda returns the size so that the check and the failure can happen after the read lock
    // is released.
    const std::size_t n = 看([&](const 中枢状态& s) {
        const std::vector<虚线指针>& 基 = s.基础序列;
        if (基.size() >= 3)
            for (int i = 0; i < 3; ++i) std::tie(h[i], l[i]) = 基[i]->高低();
        return 基.size();
    });
    if (n < 3) 内部故障("中枢 基础序列 数量 " + std::to_string(n) + " < 3: " + 标识());
    return {std::min({h[0], h[1], h[2]}), std::max({l[0], l[1], l[2]})};
}

namespace {
// `更` (max or min) of one line value over all lines; 0.0 without lines.
template <typename 取, typename 更>
double 全线极值(const std::vector<虚线指针>& 基, 取 v, 更 better) {
    if (基.empty()) return 0.0;
    double x = v(*基.front());
    for (std::size_t i = 1; i < 基.size(); ++i) x = better(x, v(*基[i]));
    return x;
}
}  // namespace

double 中枢::高高() const {
    // 基础序列() copies the list first, so each line's 高 is read without holding the hub lock.
    return 全线极值(基础序列(), [](const 虚线& l) { return l.高(); },
                    [](double a, double b) { return std::max(a, b); });
}

double 中枢::低低() const {
    return 全线极值(基础序列(), [](const 虚线& l) { return l.低(); },
                    [](double a, double b) { return std::min(a, b); });
}

namespace {

虚线指针 首项(const 中枢& h, const char* 读者) {
    虚线指针 x = h.基础首项();
    if (!x) 内部故障(std::string("中枢.") + 读者 + " 基础序列为空: " + h.标识());
    return x;
}

虚线指针 末项(const 中枢& h, const char* 读者) {
    虚线指针 x = h.基础末项();
    if (!x) 内部故障(std::string("中枢.") + 读者 + " 基础序列为空: " + h.标识());
    return x;
}

}  // namespace

// Only the first line counts: the hub's direction is that line's direction flipped.
相对方向 中枢::方向() const { return 首项(*this, "方向")->方向().翻转(); }
分型指针 中枢::文() const { return 首项(*this, "文")->文; }
分型指针 中枢::武() const { return 末项(*this, "武")->武(); }
虚线指针 中枢::离开段() const { return 末项(*this, "离开段"); }

void 中枢::添加虚线(虚线指针 线) {
    // The push and the two clears are three separate writes, so a third line set before an
    // extension does not survive it.
    改([&](中枢状态& s) { s.基础序列.push_back(std::move(线)); });
    置本级_第三买卖线(nullptr);
    置第三买卖线(nullptr);
}

// A stroke hub is complete once a line has left it with a gap right after its last
// line. A higher-level hub is complete when the leaving line's inner-hub list (all
// hubs for "合", the confirmed part for anything else) holds a hub entirely beyond
// this one.
bool 中枢::完整性(std::string_view 虚实) const {
    const 虚线指针 首 = 首项(*this, "完整性");
    // The stroke case is chosen by the first line's 是笔 and tests only whether 第三买卖线 is set.
    if (首->是笔()) return 第三买卖线() != nullptr;
    const 虚线指针 离开 = 末项(*this, "完整性");
    // "合" reads 合_中枢序列; any other string reads 实_中枢序列.
    const std::vector<中枢指针> 内部 = 虚实 == "合" ? 离开->合_中枢序列() : 离开->实_中枢序列();
    if (内部.empty()) return false;
    const double h = 高(), l = 低();
    for (const 中枢指针& g : 内部)
        if (相对方向::分析(h, l, g->高(), g->低()).是否缺口()) return true;
    return false;
}

const char* 中枢::当前状态() const {
    const double h = 高(), l = 低();
    // 获取_武 descends to the stroke-level end fractal, so the leaving line's real end bar is
    // compared. Only an exact 向上缺口 or 向下缺口 counts as outside, and any overlap gives "中枢之中".
    const kline::KovraK指针 M = 获取_武(*离开段())->中;
    const 相对方向 r = 相对方向::分析(h, l, M->高(), M->低());
    if (r == 相对方向::向上缺口) return "中枢之上";
    if (r == 相对方向::向下缺口) return "中枢之下";
    return "中枢之中";
}

中枢指针 中枢::复制() const {
    中枢状态 s = 导出状态();
    // The record is built with no lines and then takes the whole snapshot. This keeps every line,
    // which the constructor would otherwise cut to three.
    auto c = std::make_shared<中枢>(s.序号, s.标识, 级别, std::vector<虚线指针>{});
    c->导入状态(std::move(s));  // a new record: nothing to save
    return c;
}

中枢指针 写时设置第三买卖线(const 中枢指针& h, 虚线指针 线) {
    // A copy is made only while 持有 reports sharing, so callers must keep using the returned
    // pointer and not `h`.
    中枢指针 目标 = h->持有.共享() ? h->复制() : h;
    目标->置第三买卖线(std::move(线));
    return 目标;
}

// ---- texts -----------------------------------------------------------------------------

std::string 文本(const 中枢& h) {
    // 高 and 低 are read first, so a hub below three lines fails before any text is built.
    const double 高 = h.高(), 低 = h.低();
    const std::vector<虚线指针> 基 = h.基础序列();
    std::string out = h.标识();
    out += '(';
    fmt::追加紧凑(out, 高);
    out += ", ";
    fmt::追加紧凑(out, 低);
    out += ", 元素数量: " + std::to_string(基.size()) + ", [";
    for (std::size_t i = 0; i < 基.size(); ++i) {
        if (i) out += ", ";
        out += 文本(*基[i]);
    }
    out += "], " + 文本(*h.文()) + " ===>>> " + 文本(*h.武()) + ")";
    return out;
}

std::string 图表标题(const 中枢& h) {
    const 分型指针 文 = h.文();
    return 文->中->标识() + ":" + std::to_string(文->中->周期()) + ":" + h.标识() + ":" +
           std::to_string(h.序号());
}

std::string 获取数据文本(const 中枢& h) {
    const 分型指针 文 = h.文();
    const 分型指针 武 = h.武();
    std::string out = h.标识() + ", " + std::to_string(h.序号()) + ", " + std::to_string(h.级别) +
                      ", 文:(" + std::to_string(文->时间戳()) + ",";
    // The cached 存特征值 is printed whatever 分型模式 says, while the time goes through the
    // mode-dependent 时间戳().
    fmt::追加紧凑(out, 文->存特征值);
    out += "), 武:(" + std::to_string(武->时间戳()) + ",";
    fmt::追加紧凑(out, 武->存特征值);
    out += "), ";
    const 虚线指针 三 = h.第三买卖线();
    out += 三 ? 文本(*三) : std::string("None");
    out += ", ";
    const 虚线指针 本 = h.本级_第三买卖线();
    out += 本 ? 文本(*本) : std::string("None");
    return out;
}

}  // namespace kovra::structure
