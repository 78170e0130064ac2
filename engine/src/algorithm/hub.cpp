#include "algorithm/hub.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "algorithm/journal.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "types/number_format.h"

namespace kovra::algorithm {

namespace {

// The relation of interval (前高, 前低) to the later interval of line `x`.
相对方向 关系(double 前高, double 前低, const 虚线& x) {
    const auto [高, 低] = x.高低();
    return 相对方向::分析(前高, 前低, 高, 低);
}
相对方向 关系(const 虚线& 前, const 虚线& 后) {
    const auto [高, 低] = 前.高低();
    return 关系(高, 低, 后);
}

// Replaces a locked field, releasing the old value outside the lock.
template <typename T>
void 换(读写锁& l, T& v, T 新) {
    {
        std::unique_lock lock(l);
        std::swap(v, 新);
    }
}

template <typename T>
T 取(读写锁& l, const T& v) {
    std::shared_lock lock(l);
    return v;
}

}  // namespace

// ---- record ----------------------------------------------------------------------------

中枢::中枢(std::int64_t 序号_, std::string 标识, std::int64_t 级别_, std::vector<虚线指针> 基础序列)
    : 序号(序号_), 级别(级别_), 标识_(std::move(标识)), 基础_(std::move(基础序列)) {
    if (基础_.size() > 3) 基础_.resize(3);
}

std::string 中枢::标识() const { return 取(标识锁_, 标识_); }
void 中枢::置标识(std::string v) { 换(标识锁_, 标识_, std::move(v)); }
std::vector<虚线指针> 中枢::基础序列() const { return 取(基础锁_, 基础_); }
void 中枢::置基础序列(std::vector<虚线指针> v) { 换(基础锁_, 基础_, std::move(v)); }
虚线指针 中枢::第三买卖线() const { return 取(第三锁_, 第三_); }
void 中枢::置第三买卖线(虚线指针 v) { 换(第三锁_, 第三_, std::move(v)); }
虚线指针 中枢::本级_第三买卖线() const { return 取(本级锁_, 本级第三_); }
void 中枢::置本级_第三买卖线(虚线指针 v) { 换(本级锁_, 本级第三_, std::move(v)); }

std::size_t 中枢::基础数量() const {
    std::shared_lock lock(基础锁_);
    return 基础_.size();
}

虚线指针 中枢::基础首项() const {
    std::shared_lock lock(基础锁_);
    return 基础_.empty() ? nullptr : 基础_.front();
}

虚线指针 中枢::基础末项() const {
    std::shared_lock lock(基础锁_);
    return 基础_.empty() ? nullptr : 基础_.back();
}

std::array<虚线指针, 3> 中枢::前三() const {
    std::array<虚线指针, 3> out;
    std::size_t n = 0;
    {
        std::shared_lock lock(基础锁_);
        n = 基础_.size();
        if (n >= 3) out = {基础_[0], 基础_[1], 基础_[2]};
    }
    if (n < 3) 内部故障("中枢 基础序列 数量 " + std::to_string(n) + " < 3: " + 标识());
    return out;
}

double 中枢::高() const {
    const auto 三 = 前三();
    return std::min({三[0]->高(), 三[1]->高(), 三[2]->高()});
}

double 中枢::低() const {
    const auto 三 = 前三();
    return std::max({三[0]->低(), 三[1]->低(), 三[2]->低()});
}

double 中枢::高高() const {
    const std::vector<虚线指针> 基 = 基础序列();
    if (基.empty()) return 0.0;
    double v = 基.front()->高();
    for (std::size_t i = 1; i < 基.size(); ++i) v = std::max(v, 基[i]->高());
    return v;
}

double 中枢::低低() const {
    const std::vector<虚线指针> 基 = 基础序列();
    if (基.empty()) return 0.0;
    double v = 基.front()->低();
    for (std::size_t i = 1; i < 基.size(); ++i) v = std::min(v, 基[i]->低());
    return v;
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

相对方向 中枢::方向() const { return 首项(*this, "方向")->方向().翻转(); }
分型指针 中枢::文() const { return 首项(*this, "文")->文; }
分型指针 中枢::武() const { return 末项(*this, "武")->武(); }
虚线指针 中枢::离开段() const { return 末项(*this, "离开段"); }

void 中枢::添加虚线(虚线指针 线) {
    {
        std::unique_lock lock(基础锁_);
        基础_.push_back(std::move(线));
    }
    置本级_第三买卖线(nullptr);
    置第三买卖线(nullptr);
}

// A stroke hub is complete once a line has left it with a gap right after its last
// line. A higher-level hub is complete when the leaving line's inner-hub list (all
// hubs for "合", the confirmed part for anything else) holds a hub entirely beyond
// this one.
bool 中枢::完整性(std::string_view 虚实) const {
    const 虚线指针 首 = 首项(*this, "完整性");
    if (首->是笔()) return 第三买卖线() != nullptr;
    const 虚线指针 离开 = 末项(*this, "完整性");
    const std::vector<中枢指针> 内部 = 虚实 == "合" ? 离开->合_中枢序列() : 离开->实_中枢序列();
    if (内部.empty()) return false;
    const double h = 高(), l = 低();
    for (const 中枢指针& g : 内部)
        if (相对方向::分析(h, l, g->高(), g->低()).是否缺口()) return true;
    return false;
}

const char* 中枢::当前状态() const {
    const double h = 高(), l = 低();
    const kline::KovraK指针 M = structure::获取_武(*离开段())->中;
    const 相对方向 r = 相对方向::分析(h, l, M->高(), M->低());
    if (r == 相对方向::向上缺口) return "中枢之上";
    if (r == 相对方向::向下缺口) return "中枢之下";
    return "中枢之中";
}

中枢指针 中枢::复制() const {
    auto c = std::make_shared<中枢>(序号, 标识(), 级别, std::vector<虚线指针>{});
    c->置基础序列(基础序列());
    c->置第三买卖线(第三买卖线());
    c->置本级_第三买卖线(本级_第三买卖线());
    return c;
}

// ---- construction and lists ------------------------------------------------------------

bool 基础检查(const 虚线& 左, const 虚线& 中, const 虚线& 右) {
    if (!左.之后是(中) || !中.之后是(右)) return false;
    const 相对方向 r = 关系(左, 右);
    return !r.是否缺口() && !r.是否衔接();
}

中枢指针 创建(虚线指针 左, 虚线指针 中, 虚线指针 右, std::int64_t 级别, std::string_view 标识) {
    if (!基础检查(*左, *中, *右)) 内部故障("中枢.创建 基础检查失败");
    std::string 名(标识);
    名 += "中枢<";
    名 += 中->标识();
    名 += '>';
    return std::make_shared<中枢>(0, std::move(名), 级别,
                                  std::vector<虚线指针>{std::move(左), std::move(中), std::move(右)});
}

void 向中枢序列尾部添加(std::vector<中枢指针>& 中枢序列, 中枢指针 新中枢, 变更日志* 日志) {
    if (!中枢序列.empty()) {
        const 中枢& 前 = *中枢序列.back();
        新中枢->序号 = 前.序号 + 1;
        const 虚线指针 a = 前.基础末项();
        const 虚线指针 b = 新中枢->基础末项();
        if (!a || !b) 内部故障("向中枢序列尾部添加 基础序列为空");
        if (b->序号() < a->序号())
            内部故障("向中枢序列尾部添加 序号错误 前last=" + std::to_string(a->序号()) +
                     " > new_last=" + std::to_string(b->序号()));
    }
    中枢序列.push_back(std::move(新中枢));
    if (日志) 日志->中枢入(中枢序列);
}

中枢指针 从序列中获取中枢(std::span<const 虚线指针> 虚线序列, 相对方向 起始方向, std::string_view 标识) {
    for (std::size_t i = 2; i < 虚线序列.size(); ++i) {
        const 虚线指针& 左 = 虚线序列[i - 2];
        const 虚线指针& 中 = 虚线序列[i - 1];
        const 虚线指针& 右 = 虚线序列[i];
        if (基础检查(*左, *中, *右) && 左->方向() == 起始方向) return 创建(左, 中, 右, 0, 标识);
    }
    return nullptr;
}

// ---- the incremental analysis ----------------------------------------------------------

namespace {

// One analysis call: the hub list, the journal, and which hubs were in the list when the
// call started. Only the last hub is ever changed, and hubs are removed only before any
// new hub is appended, so the hubs that predate the call are always the first `原有`
// elements of the list.
struct 运行 {
    std::span<const 虚线指针> L;
    std::vector<中枢指针>& 列;
    变更日志* 日志;
    std::size_t 原有;
    const 中枢* 已记 = nullptr;  // the last hub whose state went into the journal

    // The position of line `x` in L by its 序号, confirmed by identity; npos when absent.
    std::size_t 位置(const 虚线指针& x) const {
        const std::int64_t k = x->序号() - L.front()->序号();
        if (k < 0 || static_cast<std::uint64_t>(k) >= L.size()) return 无;
        const auto i = static_cast<std::size_t>(k);
        return L[i].get() == x.get() ? i : 无;
    }
    bool 在(const 虚线指针& x) const { return 位置(x) != 无; }

    // Call before changing the last hub `h`: a hub that predates the call has its state
    // journalled once, before its first change.
    void 将改(const 中枢指针& h) {
        if (!日志 || h.get() == 已记 || 列.size() > 原有) return;
        日志->中枢状态(h);
        已记 = h.get();
    }
    void 弹出() {
        中枢指针 h = std::move(列.back());
        列.pop_back();
        原有 = std::min(原有, 列.size());
        if (日志) 日志->中枢出(列, std::move(h));
    }

    static constexpr std::size_t 无 = static_cast<std::size_t>(-1);
};

// The first hub of an empty list: three chained, overlapping lines whose first line
// neither starts the list (with 跳过首部) nor continues the displacement from the line
// of its own direction two places before.
中枢指针 首个中枢(std::span<const 虚线指针> L, bool 跳过首部, std::string_view 标识) {
    const std::int64_t f = L.front()->序号();
    for (std::size_t i = 1; i + 1 < L.size(); ++i) {
        const 虚线指针& 左 = L[i - 1];
        const 虚线指针& 中 = L[i];
        const 虚线指针& 右 = L[i + 1];
        if (!基础检查(*左, *中, *右)) continue;
        const std::int64_t 号 = 左->序号();
        if (跳过首部 && (号 == f || 号 == 0)) continue;
        const std::int64_t j = 号 - f;
        if (j >= 2) {
            if (static_cast<std::uint64_t>(j - 2) >= L.size())
                内部故障("中枢.分析 虚线位置超出序列: 序号=" + std::to_string(号) +
                         ", 首序号=" + std::to_string(f) + ", 数量=" + std::to_string(L.size()));
            const 相对方向 r = 关系(*L[static_cast<std::size_t>(j - 2)], *左);
            const 相对方向 d = 左->方向();
            if (r.是否向下() && d == 相对方向::向下) continue;
            if (r.是否向上() && d == 相对方向::向上) continue;
        }
        return 创建(左, 中, 右, 中->级别, 标识);
    }
    return nullptr;
}

// Brings the last hub up to date with the current lines: keeps the prefix of its lines
// that is still in the list, chained and inside its zone, and re-checks its third line.
// Returns false when the hub no longer stands.
bool 重新验证(const 中枢指针& H, 运行& r) {
    std::vector<虚线指针> 基 = H->基础序列();

    // The lines still in the list, up to the first one that is gone.
    std::size_t 留 = 基.size();
    for (std::size_t i = 0; i < 基.size(); ++i) {
        if (r.在(基[i])) continue;
        const std::int64_t c = 基[i]->序号() - 基.front()->序号();
        留 = static_cast<std::size_t>(std::clamp<std::int64_t>(c, 0, static_cast<std::int64_t>(i)));
        break;
    }
    if (留 < 3) {
        if (H->第三买卖线() || H->本级_第三买卖线()) {
            r.将改(H);
            H->置第三买卖线(nullptr);
            H->置本级_第三买卖线(nullptr);
        }
        return false;
    }
    if (留 < 基.size()) {
        基.resize(留);
        r.将改(H);
        H->置基础序列(基);
    }

    // The zone is fixed by the first three lines; a line beyond it with a gap ends the
    // hub's lines.
    const auto [h0, l0] = 基[0]->高低();
    const auto [h1, l1] = 基[1]->高低();
    const auto [h2, l2] = 基[2]->高低();
    const double ZG = std::min({h0, h1, h2});
    const double ZD = std::max({l0, l1, l2});
    std::size_t 内 = 0;
    while (内 < 基.size() && !关系(ZG, ZD, *基[内]).是否缺口()) ++内;
    if (内 < 基.size()) {
        基.resize(内);
        r.将改(H);
        H->置基础序列(基);
    }
    if (基.size() < 3) return false;
    for (std::size_t i = 0; i + 1 < 基.size(); ++i)
        if (!基[i]->之后是(*基[i + 1])) return false;
    if (!关系(*基[0], *基[2]).是否缺口() && ZG < ZD) return false;

    const 虚线指针 T = H->第三买卖线();
    if (!T) return true;
    if (!r.在(T) || !基.back()->之后是(*T)) {
        r.将改(H);
        H->置第三买卖线(nullptr);
    } else if (!关系(ZG, ZD, *T).是否缺口()) {
        // The third line has come back into the zone: it extends the hub.
        r.将改(H);
        H->添加虚线(T);
    }
    return true;
}

// Extends the last hub by the lines after it, records its leaving line, and starts new
// hubs from the lines after it; each new hub's first line runs against the previous
// hub's last line.
void 跟进(运行& r, std::string_view 标识) {
    const std::span<const 虚线指针> L = r.L;
    中枢指针 H = r.列.back();
    double ZG = H->高(), ZD = H->低();
    虚线指针 末 = H->基础末项();
    const std::int64_t s = 末->序号() - L.front()->序号() + 1;
    if (s < 0 || static_cast<std::uint64_t>(s) > L.size())
        内部故障("中枢.分析 起始位置超出序列: " + std::to_string(s) + " > " + std::to_string(L.size()));

    std::vector<虚线指针> 待;
    待.reserve(3);
    for (std::size_t p = static_cast<std::size_t>(s); p < L.size(); ++p) {
        const 虚线指针& x = L[p];
        const bool 在内 = !关系(ZG, ZD, *x).是否缺口();
        if (在内 && 待.empty()) {
            if (!末->之后是(*x))
                内部故障("中枢延伸: 不连续 " + structure::文本(*末) + ", " + structure::文本(*x));
            r.将改(H);
            H->添加虚线(x);
            末 = x;
        } else {
            待.push_back(x);
            if (!在内 && 末->之后是(*x) && H->第三买卖线() != x) {
                r.将改(H);
                H->置第三买卖线(x);
            }
        }
        while (待.size() > 2) {
            const 相对方向 D = 末->方向().翻转();
            中枢指针 N = 从序列中获取中枢(待, D, 标识);
            if (!N) {
                待.erase(待.begin());
                continue;
            }
            向中枢序列尾部添加(r.列, N, r.日志);
            H = std::move(N);
            ZG = H->高();
            ZD = H->低();
            末 = H->基础末项();
            待.clear();
        }
    }
}

}  // namespace

void 分析(std::span<const 虚线指针> 虚线序列, std::vector<中枢指针>& 中枢序列, bool 跳过首部,
          std::string_view 标识, std::int64_t 层级, 变更日志* 日志) {
    (void)层级;  // carried through re-runs only; it changes nothing
    if (虚线序列.size() < 3) return;
    运行 r{虚线序列, 中枢序列, 日志, 中枢序列.size()};
    // An invalid last hub is dropped and the previous one re-validated, until one stands
    // or the list is empty and the first hub is searched afresh.
    for (;;) {
        if (中枢序列.empty()) {
            中枢指针 首 = 首个中枢(虚线序列, 跳过首部, 标识);
            if (!首) return;
            向中枢序列尾部添加(中枢序列, std::move(首), 日志);
            break;
        }
        const 中枢指针 H = 中枢序列.back();
        if (重新验证(H, r)) break;
        r.弹出();
    }
    跟进(r, 标识);
}

// ---- texts -----------------------------------------------------------------------------

std::string 文本(const 中枢& h) {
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
        out += structure::文本(*基[i]);
    }
    out += "], " + structure::文本(*h.文()) + " ===>>> " + structure::文本(*h.武()) + ")";
    return out;
}

std::string 图表标题(const 中枢& h) {
    const 分型指针 文 = h.文();
    return 文->中->标识() + ":" + std::to_string(文->中->周期()) + ":" + h.标识() + ":" +
           std::to_string(h.序号);
}

std::string 获取数据文本(const 中枢& h) {
    const 分型指针 文 = h.文();
    const 分型指针 武 = h.武();
    std::string out = h.标识() + ", " + std::to_string(h.序号) + ", " + std::to_string(h.级别) +
                      ", 文:(" + std::to_string(文->时间戳()) + ",";
    fmt::追加紧凑(out, 文->存特征值);
    out += "), 武:(" + std::to_string(武->时间戳()) + ",";
    fmt::追加紧凑(out, 武->存特征值);
    out += "), ";
    const 虚线指针 三 = h.第三买卖线();
    out += 三 ? structure::文本(*三) : std::string("None");
    out += ", ";
    const 虚线指针 本 = h.本级_第三买卖线();
    out += 本 ? structure::文本(*本) : std::string("None");
    return out;
}

}  // namespace kovra::algorithm
