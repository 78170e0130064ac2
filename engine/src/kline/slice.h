// Range slicing shared by the bar kinds: a bar is found by identity or by its time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "support/error.h"

namespace kovra::kline {

// First position holding `k` itself or a record with k's time; `时间(record)` reads a
// record's time.
template <typename T, typename Time>
std::optional<std::size_t> 定位或同时(std::span<const std::shared_ptr<T>> 序列, const T& k, Time 时间) {
    const auto t = 时间(k);
    for (std::size_t i = 0; i < 序列.size(); ++i)
        if (序列[i].get() == &k || 时间(*序列[i]) == t) return i;
    return std::nullopt;
}

// Positions (始, 终) of a slice: each the first record that is it or has its time.
// Throws 故障(取值) "始 不在序列中", "终 不在序列中" or "始 排序在 终 之后".
template <typename T, typename Time>
std::pair<std::size_t, std::size_t> 截取位置(std::span<const std::shared_ptr<T>> 序列, const T& 始, const T& 终,
                                              Time 时间) {
    const auto i = 定位或同时(序列, 始, 时间);
    if (!i) 取值错误("始 不在序列中");
    const auto j = 定位或同时(序列, 终, 时间);
    if (!j) 取值错误("终 不在序列中");
    if (*j < *i) 取值错误("始 排序在 终 之后");
    return {*i, *j};
}

}  // namespace kovra::kline
