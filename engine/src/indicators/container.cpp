/*
 * Interns indicator names in one process-wide pool and stores each bar's indicator entries in a
 * compact container. A name is a pointer into the pool, so lookups compare addresses. The four
 * standard indicator names use inline typed slots, with one presence bit each in 槽有值_. Everything
 * else lives in a side block that is created on first need: the two maps, further names, and
 * entries stored under a standard name whose kind does not fit its slot. Bit i of 改存 marks
 * standard name i as redirected to the side block, and every lookup, store and name list checks
 * that bit first.
 */
#include "indicators/container.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace kovra::indicators {

// ---- Interned names --------------------------------------------------------------

namespace {

constexpr std::size_t 标准数 = 6;
// The first four positions match the variant's alternative order, so 设置 can compare 值.index() with
// the standard position.
constexpr std::array<std::string_view, 标准数> 标准文本 = {"macd", "rsi", "kdj", "boll", "均线", "单值"};
constexpr std::size_t 均线序号 = 4, 单值序号 = 5;

// The process-wide pool. Set nodes never move, so a text's address is its handle. The
// pool is never destroyed: names may be used by other objects' destructors at exit.
struct 名称池 {
    // Guards only insertion into 集; the 标准 pointers are fixed once at creation and are read
    // without the lock.
    std::mutex 锁;
    std::set<std::string, std::less<>> 集;
    std::array<const std::string*, 标准数> 标准{};
};

名称池& 池() {
    static 名称池* const p = [] {
        auto* q = new 名称池;
        // Set nodes never relocate, so the address of each emplaced text stays valid as its handle
        // for the life of the pool.
        for (std::size_t i = 0; i < 标准数; ++i) q->标准[i] = &*q->集.emplace(标准文本[i]).first;
        return q;
    }();
    return *p;
}

// Position of `名` among the six standard names, or 标准数 for any other name.
inline std::size_t 标准序号(const std::string* 名) noexcept {
    // Compares addresses, so only handles obtained from the pool are recognised as standard.
    const auto& 标准 = 池().标准;
    for (std::size_t i = 0; i < 标准数; ++i)
        if (标准[i] == 名) return i;
    return 标准数;
}

// Compares text directly, so string lookups never intern their argument.
inline std::size_t 标准序号(std::string_view 文本) noexcept {
    for (std::size_t i = 0; i < 标准数; ++i)
        if (标准文本[i] == 文本) return i;
    return 标准数;
}

// Shared empty map returned for "均线" and "单值" while no side block exists.
const 数值映射 空映射;

名称 标准名(std::size_t i) {
    switch (i) {
        case 0: return 名称::macd();
        case 1: return 名称::rsi();
        case 2: return 名称::kdj();
        case 3: return 名称::boll();
        case 均线序号: return 名称::均线();
        default: return 名称::单值();
    }
}

条目视图 视图(const 指标值& v) noexcept {
    // Adds 1 because 指标种类::无 is 0, so variant index 0 (MACD) maps to 指标种类::MACD.
    return {static_cast<指标种类>(v.index() + 1), std::visit([](const auto& x) -> const void* { return &x; }, v)};
}

}  // namespace

名称 名称::取(std::string_view 文本) {
    auto& p = 池();
    // Holding the lock across find and emplace makes concurrent interning of one text yield a
    // single node.
    std::lock_guard lock(p.锁);
    auto it = p.集.find(文本);
    if (it == p.集.end()) it = p.集.emplace(文本).first;
    return 名称(&*it);
}

名称 名称::macd() { return 名称(池().标准[0]); }
名称 名称::rsi() { return 名称(池().标准[1]); }
名称 名称::kdj() { return 名称(池().标准[2]); }
名称 名称::boll() { return 名称(池().标准[3]); }
名称 名称::均线() { return 名称(池().标准[4]); }
名称 名称::单值() { return 名称(池().标准[5]); }

// ---- Container ---------------------------------------------------------------------

指标容器::指标容器(const 指标容器& o)
    : macd_(o.macd_), rsi_(o.rsi_), kdj_(o.kdj_), boll_(o.boll_),
      侧_(o.侧_ ? std::make_unique<侧块>(*o.侧_) : nullptr), 槽有值_(o.槽有值_) {}

指标容器& 指标容器::operator=(const 指标容器& o) {
    if (this != &o) {
        macd_ = o.macd_;
        rsi_ = o.rsi_;
        kdj_ = o.kdj_;
        boll_ = o.boll_;
        侧_ = o.侧_ ? std::make_unique<侧块>(*o.侧_) : nullptr;
        槽有值_ = o.槽有值_;
    }
    return *this;
}

指标容器::侧块& 指标容器::侧() {
    if (!侧_) 侧_ = std::make_unique<侧块>();
    return *侧_;
}

const 指标值* 指标容器::其他值(名称 名) const noexcept {
    if (!侧_) return nullptr;
    for (const auto& [n, v] : 侧_->其他)
        if (n == 名) return &v;
    return nullptr;
}

bool 指标容器::包含(名称 名) const noexcept {
    // The six standard names are always keys, even when their slots are absent.
    return 标准序号(&名.文本()) < 标准数 || 其他值(名) != nullptr;
}

bool 指标容器::包含(std::string_view 名) const {
    if (标准序号(名) < 标准数) return true;
    if (!侧_) return false;
    return std::any_of(侧_->其他.begin(), 侧_->其他.end(),
                       [&](const auto& e) { return e.first.文本() == 名; });
}

条目视图 指标容器::查找(名称 名) const noexcept {
    const std::size_t i = 标准序号(&名.文本());
    // A redirected standard name is served from 其他, just like a non-standard name.
    if (i == 标准数 || (侧_ && (侧_->改存 >> i & 1))) {
        const 指标值* v = 其他值(名);
        return v ? 视图(*v) : 条目视图{};
    }
    switch (i) {
        case 0: return 有(0) ? 条目视图{指标种类::MACD, &macd_} : 条目视图{};
        case 1: return 有(1) ? 条目视图{指标种类::RSI, &rsi_} : 条目视图{};
        case 2: return 有(2) ? 条目视图{指标种类::KDJ, &kdj_} : 条目视图{};
        case 3: return 有(3) ? 条目视图{指标种类::BOLL, &boll_} : 条目视图{};
        // The maps are always present, and are empty while no side block exists.
        case 均线序号: return {指标种类::映射, 侧_ ? &侧_->均线 : &空映射};
        default: return {指标种类::映射, 侧_ ? &侧_->单值 : &空映射};
    }
}

条目视图 指标容器::查找(std::string_view 名) const {
    const std::size_t i = 标准序号(名);
    if (i < 标准数) return 查找(标准名(i));
    if (!侧_) return {};
    for (const auto& [n, v] : 侧_->其他)
        if (n.文本() == 名) return 视图(v);
    return {};
}

void 指标容器::设置(名称 名, 指标值 值) {
    const std::size_t i = 标准序号(&名.文本());
    // For example, an RSI value stored under "rsi" (i=1, index 1) goes into rsi_.
    if (i < 4 && 值.index() == i) {
        // The kind that the standard name's typed slot holds: store it there, and take
        // back an entry of another kind that was stored in its place.
        switch (i) {
            case 0: macd_ = std::move(std::get<0>(值)); break;
            case 1: rsi_ = std::move(std::get<1>(值)); break;
            case 2: kdj_ = std::move(std::get<2>(值)); break;
            default: boll_ = std::move(std::get<3>(值)); break;
        }
        置有(i, true);
        if (侧_ && (侧_->改存 >> i & 1)) {
            auto& 其他 = 侧_->其他;
            // When bit i is set, 其他 holds an entry under 名, so find_if never returns end here.
            其他.erase(std::find_if(其他.begin(), 其他.end(), [&](const auto& e) { return e.first == 名; }));
            侧_->改存 &= static_cast<std::uint8_t>(~(1u << i));
        }
        return;
    }
    auto& 侧块 = 侧();
    // For example, a MACD value stored under "rsi" clears rsi_, sets bit 1 of 改存, and goes into
    // 其他.
    if (i < 标准数) {
        // Another kind under a standard name replaces what the name served before.
        switch (i) {
            case 0: macd_ = {}; 置有(0, false); break;
            case 1: rsi_ = {}; 置有(1, false); break;
            case 2: kdj_ = {}; 置有(2, false); break;
            case 3: boll_ = {}; 置有(3, false); break;
            case 均线序号: 数值映射().swap(侧块.均线); break;
            default: 数值映射().swap(侧块.单值); break;
        }
        侧块.改存 |= static_cast<std::uint8_t>(1u << i);
    }
    for (auto& [n, v] : 侧块.其他) {
        if (n == 名) {
            v = std::move(值);
            return;
        }
    }
    侧块.其他.emplace_back(名, std::move(值));
}

std::optional<double> 指标容器::均线值(名称 键) const noexcept {
    // Bit 4 set means "均线" holds an indicator value instead of a map.
    if (!侧_ || (侧_->改存 >> 均线序号 & 1)) return std::nullopt;
    for (const auto& [k, v] : 侧_->均线)
        if (k == 键) return v;
    return std::nullopt;
}

void 指标容器::存均线(名称 键, double 值) {
    // Skipped silently so that a redirected "均线" entry is left intact.
    if (侧_ && (侧_->改存 >> 均线序号 & 1)) return;
    auto& 映射 = 侧().均线;
    for (auto& [k, v] : 映射) {
        if (k == 键) {
            v = 值;
            return;
        }
    }
    映射.emplace_back(键, 值);
}

std::vector<名称> 指标容器::名称表() const {
    std::vector<名称> out;
    out.reserve(标准数 + (侧_ ? 侧_->其他.size() : 0));
    for (std::size_t i = 0; i < 标准数; ++i) out.push_back(标准名(i));
    if (侧_)
        for (const auto& e : 侧_->其他)
            if (标准序号(&e.first.文本()) == 标准数) out.push_back(e.first);
    return out;
}

std::vector<名称> 指标容器::有值名称表() const {
    std::vector<名称> out;
    out.reserve(标准数 + (侧_ ? 侧_->其他.size() : 0));
    const std::uint8_t 改存 = 侧_ ? 侧_->改存 : 0;
    const bool 槽有值[4] = {有(0), 有(1), 有(2), 有(3)};
    for (std::size_t i = 0; i < 标准数; ++i)
        if (i >= 4 || 槽有值[i] || (改存 >> i & 1)) out.push_back(标准名(i));
    if (侧_)
        for (const auto& e : 侧_->其他)
            if (标准序号(&e.first.文本()) == 标准数) out.push_back(e.first);
    return out;
}

}  // namespace kovra::indicators
