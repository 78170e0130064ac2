/*
 * Supplies the out-of-line parts of 相对方向: the failure message for intervals that 分析 cannot
 * classify, random selection of directions from a given set, and the name and text lookups, which
 * index two tables by the one-byte code.
 */
#include "types/direction.h"

#include <array>
#include <string>

#include <algorithm>
#include <numeric>
#include <random>

#include "support/error.h"
#include "support/random.h"
#include "types/number_format.h"

namespace kovra {

namespace {
// Both tables are indexed by 代码_, so their order must follow the enum codes 0..8.
constexpr std::array<std::string_view, 相对方向::成员数> kNames = {
    "向上", "向下", "向上缺口", "向下缺口", "衔接向上", "衔接向下", "顺", "逆", "同"};
constexpr std::array<std::string_view, 相对方向::成员数> kTexts = {
    "相对方向.向上",     "相对方向.向下",     "相对方向.向上缺口",
    "相对方向.向下缺口", "相对方向.衔接向上", "相对方向.衔接向下",
    "相对方向.顺",       "相对方向.逆",       "相对方向.同"};

[[noreturn]] void unrecognised(double h1, double l1, double h2, double l2) {
    std::string msg = "无法识别的方向: 前(";
    fmt::追加最短(msg, h1);
    msg += ',';
    fmt::追加最短(msg, l1);
    msg += "), 后(";
    fmt::追加最短(msg, h2);
    msg += ',';
    fmt::追加最短(msg, l2);
    msg += ')';
    内部故障(std::move(msg));
}
}  // namespace

void 相对方向::无法识别(double h1, double l1, double h2, double l2) { unrecognised(h1, l1, h2, l2); }

std::vector<相对方向> 相对方向::从序列中机选(std::size_t 数量, std::span<const 相对方向> 可选方向,
                                           bool 可重复) {
    std::vector<相对方向> result;
    // Returning early here keeps size() - 1 below from wrapping around on an empty span.
    if (数量 == 0 || 可选方向.empty()) return result;
    auto& rng = random::线程随机源();
    if (可重复) {
        std::uniform_int_distribution<std::size_t> pick(0, 可选方向.size() - 1);
        result.reserve(数量);
        for (std::size_t i = 0; i < 数量; ++i) result.push_back(可选方向[pick(rng)]);
        return result;
    }
    // The size check comes after the repeat branch, so with repetition 数量 may exceed the number of
    // choices.
    if (数量 > 可选方向.size()) 内部故障("数量超过可选方向数");
    std::vector<std::size_t> positions(可选方向.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::shuffle(positions.begin(), positions.end(), rng);
    result.reserve(数量);
    for (std::size_t i = 0; i < 数量; ++i) result.push_back(可选方向[positions[i]]);
    return result;
}

std::string_view 相对方向::名称() const noexcept { return kNames[代码_]; }
std::string_view 相对方向::文本() const noexcept { return kTexts[代码_]; }

}  // namespace kovra
