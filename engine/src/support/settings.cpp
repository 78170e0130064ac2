/*
 * Holds the process-wide structure flags and the once-only cache mode. fix moves the cache mode
 * out of 未定 with one compare-exchange, so whichever of 设置缓存模式 and 确定缓存模式 runs first wins, and
 * later calls find it fixed.
 */
#include "support/settings.h"

#include <cstdlib>
#include <cstring>

#include "support/error.h"

namespace kovra::settings {

namespace detail {
// Both flags start true.
std::atomic<bool> g_分型模式{true};
std::atomic<bool> g_扩展线段模式{true};
}  // namespace detail

namespace {
std::atomic<std::uint8_t> g_cache_mode{static_cast<std::uint8_t>(缓存模式::未定)};

// Fails whenever the mode is already fixed, even to the same value, so a repeated identical 设置缓存模式
// also throws.
bool fix(缓存模式 m) noexcept {
    std::uint8_t expected = static_cast<std::uint8_t>(缓存模式::未定);
    return g_cache_mode.compare_exchange_strong(expected, static_cast<std::uint8_t>(m),
                                                std::memory_order_acq_rel);
}
}  // namespace

void 设置缓存模式(std::string_view text) {
    缓存模式 m;
    if (text == "thread_local" || text == "local") {
        m = 缓存模式::线程本地;
    } else if (text == "global") {
        m = 缓存模式::全局;
    } else {
        取值错误("无效缓存模式，有效值: 'thread_local', 'global'");
    }
    // Parsing comes first, so an invalid text reports the 取值 failure even when the mode is fixed.
    if (!fix(m)) 运行错误("缓存模式已初始化，请在创建任何观察者之前调用 set_cache_mode");
}

std::string_view 缓存模式名() noexcept {
    return g_cache_mode.load(std::memory_order_acquire) == static_cast<std::uint8_t>(缓存模式::全局)
               ? "global"
               : "thread_local";
}

缓存模式 确定缓存模式() noexcept {
    auto current = static_cast<缓存模式>(g_cache_mode.load(std::memory_order_acquire));
    if (current != 缓存模式::未定) return current;
    const char* env = std::getenv("KOVRA_CACHE_MODE");
    // If another thread fixed the mode meanwhile, this fix fails. The reload below returns
    // whichever value won. Only an exact "global" selects global, so "local" or anything else
    // gives 线程本地.
    fix(env != nullptr && std::strcmp(env, "global") == 0 ? 缓存模式::全局 : 缓存模式::线程本地);
    return static_cast<缓存模式>(g_cache_mode.load(std::memory_order_acquire));
}

bool 全量运行() noexcept {
    // Read on the first call only. Later changes to the environment are not seen.
    static const bool v = std::getenv("KOVRA_NO_STAGE_SKIP") != nullptr;
    return v;
}

}  // namespace kovra::settings
