// Process-wide behaviour settings shared by every analyzer.
//
// The two structure flags are single bytes read without locks on every use. The
// wrapper-cache mode is a once-only cell: it is fixed by an explicit choice or, at
// the first use, from KOVRA_CACHE_MODE, and never changes afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace kovra::settings {

namespace detail {
extern std::atomic<bool> g_分型模式;
extern std::atomic<bool> g_扩展线段模式;
}  // namespace detail

// True: a fractal reports the values stored when it was built; false: the current
// values of its middle merged bar.
inline bool 分型模式() noexcept { return detail::g_分型模式.load(std::memory_order_relaxed); }
inline void 设置分型模式(bool v) noexcept { detail::g_分型模式.store(v, std::memory_order_relaxed); }

// Chooses how dashed lines take their high and low.
inline bool 扩展线段模式() noexcept {
    return detail::g_扩展线段模式.load(std::memory_order_relaxed);
}
inline void 设置扩展线段模式(bool v) noexcept {
    detail::g_扩展线段模式.store(v, std::memory_order_relaxed);
}

// Both modes as one number (分型模式 in bit 0, 扩展线段模式 in bit 1): what changes the
// values line analyses read, for the caches that must notice a change.
inline std::uint8_t 模式签名() noexcept {
    return static_cast<std::uint8_t>(分型模式() | (扩展线段模式() << 1));
}

// KOVRA_NO_STAGE_SKIP set (to anything) at start-up: the analyses do all their work on
// every call, without the shortcuts that remember what an earlier call established (the
// observer's stage skipping, the hubs' re-validation from where the last one ended). The
// reference those shortcuts are checked against.
bool 全量运行() noexcept;

enum class 缓存模式 : std::uint8_t { 未定 = 0, 线程本地 = 1, 全局 = 2 };

// "thread_local"/"local" or "global". Throws 故障(取值) for another text and
// 故障(运行) when the mode is already fixed; neither changes anything.
void 设置缓存模式(std::string_view text);
// "global" when fixed to global, else "thread_local" (also while not fixed).
std::string_view 缓存模式名() noexcept;
// Fixes the mode from KOVRA_CACHE_MODE if nothing fixed it yet, and returns it.
// Called when the first shared record is handed to Python.
缓存模式 确定缓存模式() noexcept;

}  // namespace kovra::settings
