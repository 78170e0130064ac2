// 买卖点类型: the closed set of buy/sell point types — the first, second and third kind
// and the extended kinds T1, T1P, T2, T2S, T3A, T3B, each as a buy (even code) and a
// sell (odd code). A one-byte value; the member name is also its text form.
#pragma once

#include <cstdint>
#include <string_view>

namespace kovra {

class 买卖点类型 {
public:
    enum 代码 : std::uint8_t {
        一买, 一卖, 二买, 二卖, 三买, 三卖, T1买, T1卖, T1P买, T1P卖,
        T2买, T2卖, T2S买, T2S卖, T3A买, T3A卖, T3B买, T3B卖,
    };
    static constexpr int 成员数 = 18;

    constexpr 买卖点类型() noexcept : 代码_(一买) {}
    constexpr 买卖点类型(代码 c) noexcept : 代码_(c) {}
    static constexpr 买卖点类型 从代码(std::uint8_t c) noexcept { return 买卖点类型(static_cast<代码>(c)); }

    constexpr std::uint8_t 值() const noexcept { return 代码_; }
    constexpr bool 是买点() const noexcept { return (代码_ & 1u) == 0; }
    constexpr bool 是卖点() const noexcept { return (代码_ & 1u) == 1; }
    // The bare member name ("T1P买").
    std::string_view 名称() const noexcept;
    // SipHash-1-3 with a zero key over the name's UTF-8 bytes and one byte 0xFF, as a
    // signed value; −1 becomes −2 (so it serves as a Python hash, equal in every process).
    std::int64_t 哈希() const noexcept;
    // The member of a kind ("一", "T2S", …) and side; nothing for an unknown kind.
    static bool 按种类(std::string_view 种类, bool 买, 买卖点类型& 出) noexcept;

    friend constexpr bool operator==(买卖点类型, 买卖点类型) noexcept = default;

private:
    代码 代码_;
};

}  // namespace kovra
