// Change stamps: numbers a record takes on each change of some of its fields, so that a
// reader that remembers values derived from them can tell, by one load, whether they
// still hold. Every number is new (never handed out twice in the process, whichever
// thread asks), so a stamp also tells a new record from an old one at the same address.
// Each thread draws numbers from a block of its own: no shared counter per stamp.
#pragma once

#include <atomic>
#include <cstdint>

namespace kovra::stamp {

namespace detail {
inline std::atomic<std::uint64_t> g_块源{0};
}

inline std::uint64_t 新() noexcept {
    constexpr std::uint64_t 块 = std::uint64_t{1} << 16;
    thread_local std::uint64_t 下 = 0, 止 = 0;
    if (下 == 止) {
        下 = detail::g_块源.fetch_add(块, std::memory_order_relaxed) + 1;
        止 = 下 + 块 - 1;
    }
    return 下++;
}

}  // namespace kovra::stamp
