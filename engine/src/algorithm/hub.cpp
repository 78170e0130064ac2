#include "algorithm/hub.h"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kline/bar.h"
#include "structure/fractal_obj.h"
#include "support/arith.h"
#include "support/error.h"
#include "support/settings.h"
#include "support/undo.h"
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

}  // namespace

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

namespace {

// The appending rule on any hub list kind (序列, or the inner-list view of
// algorithm/hub.h).
template <typename 列型>
void 尾部添加(列型& 中枢序列, 中枢指针 新中枢) {
    if (!中枢序列.empty()) {
        const 中枢指针 前 = 中枢序列.back();
        新中枢->置序号(kline::下一序号(前->序号()));
        const 虚线指针 a = 前->基础末项();
        const 虚线指针 b = 新中枢->基础末项();
        if (!a || !b) 内部故障("向中枢序列尾部添加 基础序列为空");
        if (b->序号() < a->序号())
            内部故障("向中枢序列尾部添加 序号错误 前last=" + std::to_string(a->序号()) +
                     " > new_last=" + std::to_string(b->序号()));
    }
    中枢序列.push_back(std::move(新中枢));
}

}  // namespace

void 向中枢序列尾部添加(序列<中枢指针>& 中枢序列, 中枢指针 新中枢) { 尾部添加(中枢序列, std::move(新中枢)); }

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

// One analysis call: the lines and the hub list (a 序列, or the inner-list view).
template <typename 列型>
struct 运行 {
    std::span<const 虚线指针> L;
    列型& 列;

    // The position of line `x` in L by its 序号, confirmed by identity; npos when absent.
    std::size_t 位置(const 虚线* x) const { return structure::线位置(L, x); }
    bool 在(const 虚线指针& x) const { return 位置(x.get()) != 无; }
    bool 在(const 虚线* x) const { return 位置(x) != 无; }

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
        const 算术::宽整数 j = 算术::差(号, f);
        if (j >= 2) {
            if (j - 2 >= static_cast<算术::宽整数>(L.size()))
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

// A hub that no longer stands loses both third lines (written only when set, so that an
// unchanged hub is not saved for the forming bar's undo).
void 清第三买卖线(中枢& H) {
    if (H.第三买卖线() || H.本级_第三买卖线()) {
        H.置第三买卖线(nullptr);
        H.置本级_第三买卖线(nullptr);
    }
}

// How many leading lines of hub `H` (holding `数` lines) its last re-validation vouches
// for; 0 when it vouches for none.
//
// A record of a list the analyses keep is changed in place only while it is the last
// of its list, and a record taken off a list is never put back by an analysis (taking
// back a forming bar's version puts back what it took off, and the states of the records
// it changed, as they were). So while the line that followed the last vouched-for line
// is still in its place, no line up to that one has left the list or changed since.
// Writes from outside the observers (Python calls on shared records) and a change of the
// global modes (which change what the high and low of a line read) end the vouching.
// Only hub lists over a level's own lines are vouched for: the inner hubs of a segment
// work on a part of its lines, which the rule above does not cover.
template <typename 列型>
constexpr bool 可担保 = std::is_same_v<列型, 序列<中枢指针>>;

template <typename 列型>
std::size_t 可信前缀(const 中枢& H, const 运行<列型>& r, std::size_t 数) {
    if (!可担保<列型> || settings::全量运行()) return 0;
    const 中枢::验证记 k = H.读验证记();
    if (k.数 < 3 || k.数 > 数 || !k.次 || k.外部代 != undo::外部写代() || k.模式 != settings::模式签名()) return 0;
    // the hub's own line, compared by address before it is read
    const 虚线指针 末 = H.看基础([&](const std::vector<虚线指针>& 基) {
        return k.数 <= 基.size() && 基[k.数 - 1].get() == k.末 ? 基[k.数 - 1] : nullptr;
    });
    if (!末) return 0;
    const std::size_t p = r.位置(末.get());
    if (p == 运行<列型>::无 || p + 1 >= r.L.size() || r.L[p + 1] != k.次) return 0;
    return k.数;
}

// Lines at the end of a list that the analyses often take back and replace: the
// vouching stops this far before the end, so that replacing them does not void it.
constexpr std::size_t 尾留 = 8;

// Records that the first `数` lines of `H` are present, chained and inside the zone, as
// far as the line after the last one vouched for lies 尾留 lines before the end of the
// list or earlier.
template <typename 列型>
void 记可信前缀(中枢& H, const 运行<列型>& r, std::size_t 数) {
    if (!可担保<列型>) return;
    中枢::验证记 k;
    const 虚线指针 首 = H.基础首项();
    const std::size_t p0 = 首 ? r.位置(首.get()) : 运行<列型>::无;
    if (p0 != 运行<列型>::无 && r.L.size() > p0 + 尾留 + 1) {
        // the lines are chained and in place, so line j sits at p0 + j
        const std::size_t 可 = std::min(数, r.L.size() - 尾留 - 1 - p0);
        if (可 >= 3) {
            const 虚线指针 末 = H.看基础([&](const std::vector<虚线指针>& 基) { return 基[可 - 1]; });
            if (r.位置(末.get()) == p0 + 可 - 1) {
                k.末 = 末.get();
                k.次 = r.L[p0 + 可];
                k.数 = 可;
                k.外部代 = undo::外部写代();
                k.模式 = settings::模式签名();
            }
        }
    }
    const 中枢::验证记 旧 = H.读验证记();
    if (旧.末 != k.末 || 旧.次 != k.次 || 旧.数 != k.数 || 旧.外部代 != k.外部代 || 旧.模式 != k.模式)
        H.置验证记(std::move(k));
}

// Brings the last hub up to date with the current lines: keeps the prefix of its lines
// that is still in the list, chained and inside its zone, and re-checks its third line.
// Returns false when the hub no longer stands; when it stands, `区` gets its zone (the
// first three lines stay, so it is the zone 中枢::区间 reads).
//
// The hub's lines are read where the hub holds them (under its read lock, the lines'
// own locks nesting under it), so an unchanged hub costs no handle copies, and the
// lines its last re-validation vouches for are not looked at again: a hub that goes on
// extending costs no more per call as it grows.
template <typename 列型>
bool 重新验证(const 中枢指针& H, 运行<列型>& r, std::pair<double, double>& 区) {
    const std::size_t 起 = 可信前缀(*H, r, H->基础数量());

    // The lines still in the list, up to the first one that is gone.
    std::size_t 原数 = 0;
    const std::size_t 留 = H->看基础([&](const std::vector<虚线指针>& v) {
        原数 = v.size();
        for (std::size_t i = 起; i < v.size(); ++i) {
            if (r.在(v[i])) continue;
            const 算术::宽整数 c = 算术::差(v[i]->序号(), v.front()->序号());
            return c < 0 ? std::size_t{0}
                         : static_cast<std::size_t>(std::min<算术::宽整数>(c, static_cast<算术::宽整数>(i)));
        }
        return v.size();
    });
    if (留 < 3) {
        清第三买卖线(*H);
        return false;
    }
    if (留 < 原数) H->截断基础(留);

    // The zone is fixed by the first three lines; a line beyond it with a gap ends the
    // hub's lines.
    double h[3] = {}, l[3] = {};
    double ZG = 0, ZD = 0;
    std::size_t 数 = 0, 内 = 0;
    bool 链 = true;
    虚线指针 末;
    H->看基础([&](const std::vector<虚线指针>& v) {
        数 = v.size();
        if (数 < 3) return;  // changed by another thread since: the hub does not stand
        for (int i = 0; i < 3; ++i) std::tie(h[i], l[i]) = v[i]->高低();
        ZG = std::min({h[0], h[1], h[2]});
        ZD = std::max({l[0], l[1], l[2]});
        内 = std::min(起, 数);
        while (内 < 数) {
            const 相对方向 x = 内 < 3 ? 相对方向::分析(ZG, ZD, h[内], l[内]) : 关系(ZG, ZD, *v[内]);
            if (x.是否缺口()) break;
            ++内;
        }
        if (内 < 3) return;
        for (std::size_t i = 起 ? 起 - 1 : 0; i + 1 < 内 && 链; ++i) 链 = v[i]->之后是(*v[i + 1]);
        if (链) 末 = v[内 - 1];
    });
    if (数 < 3) return false;
    if (内 < 数) H->截断基础(内);
    if (内 < 3 || !链) return false;
    if (!相对方向::分析(h[0], l[0], h[2], l[2]).是否缺口() && ZG < ZD) return false;
    记可信前缀(*H, r, 内);

    区 = {ZG, ZD};
    const 虚线指针 T = H->第三买卖线();
    if (!T) return true;
    if (!r.在(T) || !末->之后是(*T)) {
        H->置第三买卖线(nullptr);
    } else if (!关系(ZG, ZD, *T).是否缺口()) {
        // The third line has come back into the zone: it extends the hub.
        H->添加虚线(T);
    }
    return true;
}

// Extends the last hub by the lines after it, records its leaving line, and starts new
// hubs from the lines after it; each new hub's first line runs against the previous
// hub's last line. `区`: the last hub's zone when the caller has just read it.
template <typename 列型, typename 标识源>
void 跟进(运行<列型>& r, 标识源& 标识, const std::optional<std::pair<double, double>>& 区) {
    const std::span<const 虚线指针> L = r.L;
    中枢指针 H = r.列.back();
    auto [ZG, ZD] = 区 ? *区 : H->区间();
    虚线指针 末 = H->基础末项();
    const 算术::宽整数 s = 算术::差(末->序号(), L.front()->序号()) + 1;
    if (s < 0 || s > static_cast<算术::宽整数>(L.size()))
        内部故障("中枢.分析 起始位置超出序列: " + 算术::文本(s) + " > " + std::to_string(L.size()));

    thread_local std::vector<虚线指针> 待;
    struct 清 {
        std::vector<虚线指针>& v;
        ~清() { v.clear(); }
    } 清空{待};
    待.clear();
    for (std::size_t p = static_cast<std::size_t>(s); p < L.size(); ++p) {
        const 虚线指针& x = L[p];
        const bool 在内 = !关系(ZG, ZD, *x).是否缺口();
        if (在内 && 待.empty()) {
            if (!末->之后是(*x))
                内部故障("中枢延伸: 不连续 " + structure::文本(*末) + ", " + structure::文本(*x));
            H->添加虚线(x);
            末 = x;
        } else {
            待.push_back(x);
            if (!在内 && 末->之后是(*x) && H->第三买卖线() != x) {
                H->置第三买卖线(x);
            }
        }
        while (待.size() > 2) {
            const 相对方向 D = 末->方向().翻转();
            中枢指针 N = 从序列中获取中枢(待, D, 标识());
            if (!N) {
                待.erase(待.begin());
                continue;
            }
            尾部添加(r.列, N);
            H = std::move(N);
            std::tie(ZG, ZD) = H->区间();
            末 = H->基础末项();
            待.clear();
        }
    }
}

template <typename 列型, typename 标识源>
void 分析于(std::span<const 虚线指针> 虚线序列, 列型& 中枢序列, bool 跳过首部, 标识源& 标识) {
    if (虚线序列.size() < 3) {
        // No hub stands on fewer than three lines, so every hub left in the list rests on
        // lines that have been taken back: each is dropped as an invalid last hub is
        // (third lines cleared, then removed), instead of lingering until the list has
        // three lines again.
        while (!中枢序列.empty()) {
            清第三买卖线(*中枢序列.back());
            中枢序列.pop_back();
        }
        return;
    }
    运行<列型> r{虚线序列, 中枢序列};
    std::optional<std::pair<double, double>> 区;
    // An invalid last hub is dropped and the previous one re-validated, until one stands
    // or the list is empty and the first hub is searched afresh.
    for (;;) {
        if (中枢序列.empty()) {
            中枢指针 首 = 首个中枢(虚线序列, 跳过首部, 标识());
            if (!首) return;
            尾部添加(中枢序列, std::move(首));
            break;
        }
        const 中枢指针 H = 中枢序列.back();
        std::pair<double, double> z;
        if (重新验证(H, r, z)) {
            区 = z;
            break;
        }
        中枢序列.pop_back();
    }
    跟进(r, 标识, 区);
}

}  // namespace

void 分析(std::span<const 虚线指针> 虚线序列, 序列<中枢指针>& 中枢序列, bool 跳过首部,
          std::string_view 标识, std::int64_t 层级) {
    (void)层级;  // carried through re-runs only; it changes nothing
    auto 名 = [&] { return 标识; };
    分析于(虚线序列, 中枢序列, 跳过首部, 名);
}

void 分析(std::span<const 虚线指针> 虚线序列, 尾改列& 中枢序列, bool 跳过首部,
          std::string_view (*标识)(const void*), const void* 标识源) {
    auto 名 = [&] { return 标识(标识源); };
    分析于(虚线序列, 中枢序列, 跳过首部, 名);
}

std::optional<std::vector<中枢指针>> 尾改列::结果(const std::vector<中枢指针>& 原) const {
    if (!变()) return std::nullopt;
    const std::size_t 留 = std::min(原.size(), 原数 - 弹);
    if (原.size() == 留 + 加.size() && std::equal(加.begin(), 加.end(), 原.begin() + static_cast<std::ptrdiff_t>(留)))
        return std::nullopt;
    std::vector<中枢指针> 新;
    新.reserve(留 + 加.size());
    新.assign(原.begin(), 原.begin() + static_cast<std::ptrdiff_t>(留));
    新.insert(新.end(), 加.begin(), 加.end());
    return 新;
}

}  // namespace kovra::algorithm
