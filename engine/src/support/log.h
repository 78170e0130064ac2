// The engine's log facility.
//
// Every message has a level and a target named after the engine module it comes
// from. Three modes: "off" writes nothing; "simple" writes the bare message and a
// line break to standard error; "tracing" hands the message to a line formatter that
// adds time, level and target, filters by its own level and writes to standard
// output. A log site costs one relaxed byte load while logging is disabled; the
// message is built only after that test passes, so use the KOVRA_LOG macro:
//
//     KOVRA_LOG(kovra::log::级别::warn, kovra::log::目标::types_fractal,
//               "未匹配的关系 " + ...);
//
// Thread notes: all state is single bytes; changing a setting while another thread
// logs gives that thread the old or the new value for each message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace kovra::log {

enum class 级别 : std::uint8_t { trace = 0, debug = 1, info = 2, warn = 3, error = 4, off = 5 };
enum class 模式 : std::uint8_t { off = 0, simple = 1, tracing = 2 };

namespace 目标 {
inline constexpr std::string_view algorithm_bi = "kovra::algorithm::bi";
inline constexpr std::string_view algorithm_segment = "kovra::algorithm::segment";
inline constexpr std::string_view business_multi_frame = "kovra::business::multi_frame";
inline constexpr std::string_view business_observer = "kovra::business::observer";
inline constexpr std::string_view business_synthesizer = "kovra::business::synthesizer";
inline constexpr std::string_view config = "kovra::config";
inline constexpr std::string_view config_py = "kovra::config_py";
inline constexpr std::string_view kline_bar = "kovra::kline::bar";
inline constexpr std::string_view structure_dash_line = "kovra::structure::dash_line";
inline constexpr std::string_view structure_fractal_obj = "kovra::structure::fractal_obj";
inline constexpr std::string_view types_fractal = "kovra::types::fractal";
}  // namespace 目标

namespace detail {
extern std::atomic<std::uint8_t> g_enabled;
}

// True when a message would be written at all (mode and level permitting).
inline bool 启用() noexcept { return detail::g_enabled.load(std::memory_order_relaxed) != 0; }

// Writes one message by the rules of the current mode. Call only after 启用().
// `标准输出` sends a simple-mode line to standard output instead of standard error
// (used for file notices that belong with a program's regular output).
void 输出(级别 lv, std::string_view target, std::string_view message, bool 标准输出 = false);

// Mode and level, by their texts. The setters throw 故障(取值) with the user-facing
// message for an unknown text and change nothing then.
void 设置模式(std::string_view text);
std::string_view 当前模式名();
模式 当前模式() noexcept;
void 设置级别(std::string_view text);
std::string_view 当前级别名();

// Reads KOVRA_LOG_MODE once at start-up: "1", "on", "debug", "simple" select simple;
// "2", "tracing" select tracing; anything else leaves logging off.
void 从环境初始化();

// Level filter of the tracing formatter (only meaningful once it is installed).
bool 格式器已安装() noexcept;
级别 格式器过滤级别() noexcept;

}  // namespace kovra::log

#define KOVRA_LOG(level, target, message)                            \
    do {                                                             \
        if (::kovra::log::启用()) ::kovra::log::输出(level, target, message); \
    } while (0)
