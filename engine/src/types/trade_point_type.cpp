/*
 * Looks up type names, hashes a type by its name, and finds the member for a kind and side.
 */
#include "types/trade_point_type.h"

#include <array>
#include <string>

#include "support/hash.h"

namespace kovra {

namespace {
constexpr std::array<std::string_view, 买卖点类型::成员数> k名称 = {
    "一买", "一卖", "二买", "二卖", "三买", "三卖", "T1买", "T1卖", "T1P买", "T1P卖",
    "T2买", "T2卖", "T2S买", "T2S卖", "T3A买", "T3A卖", "T3B买", "T3B卖",
};
// k种类 lists the kinds in enum order, so kind i has buy code 2i and sell code 2i + 1.
constexpr std::array<std::string_view, 9> k种类 = {"一", "二", "三", "T1", "T1P", "T2", "T2S", "T3A", "T3B"};
}  // namespace

std::string_view 买卖点类型::名称() const noexcept { return k名称[代码_]; }

std::int64_t 买卖点类型::哈希() const noexcept {
    std::string bytes(名称());
    bytes.push_back(static_cast<char>(0xFF));
    const auto h = static_cast<std::int64_t>(hash::siphash13(bytes.data(), bytes.size()));
    return h == -1 ? -2 : h;
}

bool 买卖点类型::按种类(std::string_view 种类, bool 买, 买卖点类型& 出) noexcept {
    for (std::size_t i = 0; i < k种类.size(); ++i)
        if (k种类[i] == 种类) {
            // Example: "T2S" is index 6, so a sell gives code 13, T2S卖.
            出 = 从代码(static_cast<std::uint8_t>(2 * i + (买 ? 0 : 1)));
            return true;
        }
    return false;
}

}  // namespace kovra
