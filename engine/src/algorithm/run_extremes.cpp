#include "algorithm/run_extremes.h"

#include <algorithm>
#include <optional>

namespace kovra::algorithm {

namespace {

const auto 更高 = [](double a, double b) { return a > b; };
const auto 更低 = [](double a, double b) { return a < b; };

struct 候选 {
    double 值;
    std::size_t 早, 晚;
};

// The better of two candidates, `a` from the earlier run, `b` from the later; equal
// values join (first position from a, last from b).
template <typename 更优>
候选 较优(const 候选& a, const 候选& b, 更优 better) {
    if (better(a.值, b.值)) return a;
    if (better(b.值, a.值)) return b;
    return {a.值, a.早, b.晚};
}

}  // namespace

template <typename 更优>
void 单侧极值::并(const 单侧极值& b, 更优 better) noexcept {
    if (!b.有) return;
    if (!有) {
        *this = b;
        return;
    }
    const 候选 甲{值, 早, 晚}, 乙{b.值, b.早, b.晚};
    // The second extreme is the better of what each run has apart from the joint extreme:
    // its own extreme when that is not the joint one, else its own second extreme. A run's
    // values other than its extreme are at most its second extreme, and a run whose
    // extreme is beaten holds no value equal to the joint extreme.
    std::optional<候选> a次, b次;
    if (better(值, b.值)) {
        if (次有) a次 = 候选{次值, 次早, 次晚};
        b次 = 乙;
    } else if (better(b.值, 值)) {
        a次 = 甲;
        if (b.次有) b次 = 候选{b.次值, b.次早, b.次晚};
    } else {
        if (次有) a次 = 候选{次值, 次早, 次晚};
        if (b.次有) b次 = 候选{b.次值, b.次早, b.次晚};
    }
    const 候选 主 = 较优(甲, 乙, better);
    值 = 主.值, 早 = 主.早, 晚 = 主.晚;
    if (a次 && b次) {
        const 候选 c = 较优(*a次, *b次, better);
        次值 = c.值, 次早 = c.早, 次晚 = c.晚, 次有 = true;
    } else if (a次 || b次) {
        const 候选& c = a次 ? *a次 : *b次;
        次值 = c.值, 次早 = c.早, 次晚 = c.晚, 次有 = true;
    } else {
        次有 = false;
    }
}

区间极值 区间极值::读(KovraK序列视图 K, 区间 r) noexcept {
    区间极值 x;
    x.段 = {r.始, r.始};
    for (std::size_t i = r.始; i < r.终; ++i) {
        x.高.加(i, K[i]->高(), 更高);
        x.低.加(i, K[i]->低(), 更低);
    }
    x.段.终 = std::max(r.始, r.终);
    return x;
}

void 区间极值::并(const 区间极值& 后) noexcept {
    if (后.段.终 == 后.段.始) return;
    if (段.终 == 段.始) {
        *this = 后;
        return;
    }
    高.并(后.高, 更高);
    低.并(后.低, 更低);
    段.终 = 后.段.终;
}

void 区间极值索引::清空() noexcept {
    层_.clear();
    块末_.clear();
}

void 区间极值索引::校验(KovraK序列视图 K) {
    std::size_t n = 块末_.size();
    while (n > 0) {
        const std::size_t 末 = n * 宽 - 1;
        if (末 < K.size() && K[末] == 块末_[n - 1]) break;
        --n;
    }
    if (n == 块末_.size()) return;
    块末_.resize(n);
    std::size_t 块 = n;  // blocks of the level below that stay
    for (std::vector<区间极值>& 层 : 层_) {
        层.resize(std::min(层.size(), 块));
        块 /= 宽;
    }
}

void 区间极值索引::补建(KovraK序列视图 K, std::size_t 稳) {
    if (层_.empty()) 层_.emplace_back();
    while ((块末_.size() + 1) * 宽 <= 稳) {
        const std::size_t b = 块末_.size();
        层_[0].push_back(区间极值::读(K, {b * 宽, (b + 1) * 宽}));
        块末_.push_back(K[(b + 1) * 宽 - 1]);
        // Complete blocks of the levels above.
        for (std::size_t j = 0; 层_[j].size() % 宽 == 0; ++j) {
            if (j + 1 == 层_.size()) 层_.emplace_back();
            const std::vector<区间极值>& 下 = 层_[j];
            区间极值 x = 下[下.size() - 宽];
            for (std::size_t i = 下.size() - 宽 + 1; i < 下.size(); ++i) x.并(下[i]);
            层_[j + 1].push_back(x);
        }
    }
}

// Adds the run r, whose ends are multiples of the blocks of level `层` below (or the
// run's own ends), to 结果, from the coarsest summaries that fit.
void 区间极值索引::收(KovraK序列视图 K, 区间 r, std::size_t 层, 区间极值& 结果) const {
    if (r.终 <= r.始) return;
    // Block size of this level in bars.
    std::size_t w = 宽;
    for (std::size_t j = 0; j < 层; ++j) w *= 宽;
    // The whole summarised blocks inside: [首块, 末块).
    const std::size_t 首块 = (r.始 + w - 1) / w;
    const std::size_t 末块 = 层 < 层_.size() ? std::min(r.终 / w, 层_[层].size()) : 0;
    if (首块 >= 末块) {
        // No whole summarised block of this level inside: finer levels, or the bars.
        if (层 == 0) {
            结果.并(区间极值::读(K, r));
        } else {
            收(K, r, 层 - 1, 结果);
        }
        return;
    }
    if (层 > 0) {
        收(K, {r.始, 首块 * w}, 层 - 1, 结果);
    } else {
        结果.并(区间极值::读(K, {r.始, 首块 * w}));
    }
    for (std::size_t b = 首块; b < 末块; ++b) 结果.并(层_[层][b]);
    if (层 > 0) {
        收(K, {末块 * w, r.终}, 层 - 1, 结果);
    } else {
        结果.并(区间极值::读(K, {末块 * w, r.终}));
    }
}

区间极值 区间极值索引::求(KovraK序列视图 K, 区间 r) {
    if (r.终 <= r.始 || r.终 - r.始 < 直读) return 区间极值::读(K, r);
    校验(K);
    补建(K, K.size() >= 2 ? K.size() - 2 : 0);
    区间极值 结果;
    结果.段 = {r.始, r.始};
    收(K, r, 层_.empty() ? 0 : 层_.size() - 1, 结果);
    结果.段 = r;
    return 结果;
}

}  // namespace kovra::algorithm
