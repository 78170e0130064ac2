/*
 * Keeps the log settings in single-byte atomics and writes every message as one line. 启用 reads
 * only g_enabled, which both 设置模式 and 设置级别 overwrite, so whichever setter ran last decides whether
 * anything is written. Tracing mode installs the formatter once, taking its filter from
 * KOVRA_LOG_FILTER and its colour from NO_COLOR. After that, 设置级别 also moves the formatter's
 * filter. 输出 sends tracing messages through format_event and writes the bare message in every
 * other mode.
 */
#include "support/log.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "support/error.h"

namespace kovra::log {

namespace detail {
// 1 when the last mode set was not off, or when the last level set was not off, whichever setter
// ran later.
std::atomic<std::uint8_t> g_enabled{0};
}

namespace {

std::atomic<std::uint8_t> g_mode{static_cast<std::uint8_t>(模式::off)};
std::atomic<std::uint8_t> g_level{static_cast<std::uint8_t>(级别::info)};
std::atomic<std::uint8_t> g_formatter_installed{0};
// The lowest level the tracing formatter writes.
std::atomic<std::uint8_t> g_formatter_filter{static_cast<std::uint8_t>(级别::info)};
std::atomic<std::uint8_t> g_formatter_colour{1};
std::once_flag g_formatter_once;

// Environment variable holding the tracing formatter's initial level filter.
constexpr const char* kFilterEnv = "KOVRA_LOG_FILTER";

// Index equals the 级别 value, so a level converts straight to a position. Only the names include
// off: 输出 returns before formatting an off message, so the label and colour arrays have five
// entries.
constexpr std::array<std::string_view, 6> kLevelNames = {"trace", "debug", "info",
                                                         "warn",  "error", "off"};
constexpr std::array<std::string_view, 5> kLevelLabels = {"TRACE", "DEBUG", " INFO", " WARN",
                                                          "ERROR"};
constexpr std::array<std::string_view, 5> kLevelColours = {"\x1b[35m", "\x1b[34m", "\x1b[32m",
                                                           "\x1b[33m", "\x1b[31m"};

// A name matches only at exactly its length. ignore_case lowers ASCII A-Z in the text only, so
// "WARN" gives warn (3) with it and fails without it. Empty text matches nothing.
bool parse_level(std::string_view text, 级别& out, bool ignore_case) {
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        std::string_view name = kLevelNames[i];
        bool same = text.size() == name.size();
        for (std::size_t j = 0; same && j < text.size(); ++j) {
            char c = text[j];
            if (ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == name[j];
        }
        if (same) {
            out = static_cast<级别>(i);
            return true;
        }
    }
    return false;
}

void write_line(std::FILE* stream, std::string_view line) {
    // One write per line, so lines from several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stream);
    // Flushing each line keeps output visible immediately.
    std::fflush(stream);
}

void install_formatter() {
    // Runs once per process. A level set before this does not reach the filter, which starts from
    // KOVRA_LOG_FILTER or info, and later switches to tracing do not re-read the environment.
    std::call_once(g_formatter_once, [] {
        级别 filter = 级别::info;
        if (const char* env = std::getenv(kFilterEnv)) {
            级别 parsed;
            // The env text is compared case-insensitively. An unknown value is ignored and info
            // stays.
            if (parse_level(env, parsed, true)) filter = parsed;
        }
        g_formatter_filter.store(static_cast<std::uint8_t>(filter), std::memory_order_relaxed);
        const char* no_colour = std::getenv("NO_COLOR");
        // Colour is off only when NO_COLOR is set and non-empty.
        g_formatter_colour.store(no_colour == nullptr || *no_colour == '\0',
                                 std::memory_order_relaxed);
        // Release, paired with the acquire in 格式器已安装, so a caller that sees the flag also sees the
        // filter stored before it.
        g_formatter_installed.store(1, std::memory_order_release);
    });
}

void format_event(级别 lv, std::string_view target, std::string_view message) {
    // E.g. with the filter at warn (3), an info (2) message is dropped here.
    if (static_cast<std::uint8_t>(lv) < g_formatter_filter.load(std::memory_order_relaxed)) return;
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Division truncates toward zero, so a time before the epoch gives a negative fraction. For
    // micros -1, secs 0 and frac -1 become secs -1 and frac 999999.
    std::time_t secs = static_cast<std::time_t>(micros / 1000000);
    long frac = static_cast<long>(micros % 1000000);
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char stamp[64];
    // ISO 8601 in UTC with six fraction digits and a trailing Z.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, frac);

    const bool colour = g_formatter_colour.load(std::memory_order_relaxed) != 0;
    const auto idx = static_cast<std::size_t>(lv);
    std::string line;
    line.reserve(64 + target.size() + message.size());
    // With colour, the stamp and target are dimmed, the label takes its level's colour, and a
    // reset follows each part.
    if (colour) line += "\x1b[2m";
    line += stamp;
    if (colour) line += "\x1b[0m";
    line += ' ';
    if (colour) line += kLevelColours[idx];
    // The labels are padded to five characters so the columns line up.
    line += kLevelLabels[idx];
    if (colour) line += "\x1b[0m";
    line += ' ';
    if (colour) line += "\x1b[2m";
    line += target;
    line += ':';
    if (colour) line += "\x1b[0m";
    line += ' ';
    line += message;
    line += '\n';
    // Tracing output always goes to stdout, whatever 标准输出 says.
    write_line(stdout, line);
}

void refresh_enabled_after_mode(模式 m) {
    detail::g_enabled.store(m != 模式::off, std::memory_order_relaxed);
}

}  // namespace

void 输出(级别 lv, std::string_view target, std::string_view message, bool 标准输出) {
    // An off-level message is never written, in any mode.
    if (!启用() || lv == 级别::off) return;
    if (当前模式() == 模式::tracing) {
        format_event(lv, target, message);
        return;
    }
    // simple mode, and "off" mode re-enabled by a level: the bare text, every level passes.
    std::string line;
    line.reserve(message.size() + 1);
    line += message;
    line += '\n';
    write_line(标准输出 ? stdout : stderr, line);
}

void 设置模式(std::string_view text) {
    模式 m;
    // Numeric aliases are accepted. Unlike 从环境初始化, "debug" is not.
    if (text == "0" || text == "off") {
        m = 模式::off;
    } else if (text == "1" || text == "on" || text == "simple") {
        m = 模式::simple;
    } else if (text == "2" || text == "tracing") {
        m = 模式::tracing;
        // The formatter is set up before the mode is stored.
        install_formatter();
    } else {
        取值错误("无效日志模式，有效值: 'off', 'simple', 'tracing'");
    }
    // This also overrides g_enabled, so a mode other than off re-enables output after 设置级别("off").
    g_mode.store(static_cast<std::uint8_t>(m), std::memory_order_relaxed);
    refresh_enabled_after_mode(m);
}

模式 当前模式() noexcept { return static_cast<模式>(g_mode.load(std::memory_order_relaxed)); }

std::string_view 当前模式名() {
    switch (当前模式()) {
        case 模式::simple:
            return "simple";
        case 模式::tracing:
            return "tracing";
        default:
            return "off";
    }
}

void 设置级别(std::string_view text) {
    级别 lv;
    // Case-sensitive here, unlike the KOVRA_LOG_FILTER text.
    if (!parse_level(text, lv, false)) {
        std::string msg = "无效日志级别 '";
        msg += text;
        msg += "'，有效值: trace, debug, info, warn, error, off";
        取值错误(std::move(msg));
    }
    g_level.store(static_cast<std::uint8_t>(lv), std::memory_order_relaxed);
    // off silences every mode. Any other level enables output even in off mode, which then writes
    // the bare text.
    detail::g_enabled.store(lv != 级别::off, std::memory_order_relaxed);
    // Before installation the formatter filter is left alone.
    if (格式器已安装())
        g_formatter_filter.store(static_cast<std::uint8_t>(lv), std::memory_order_relaxed);
}

// g_level only ever holds a parsed value 0-5, so the index stays in range.
std::string_view 当前级别名() { return kLevelNames[g_level.load(std::memory_order_relaxed)]; }

void 从环境初始化() {
    const char* env = std::getenv("KOVRA_LOG_MODE");
    // An unset or unrecognised value changes nothing and never throws, unlike 设置模式.
    if (env == nullptr) return;
    std::string_view v = env;
    if (v == "1" || v == "on" || v == "debug" || v == "simple") {
        设置模式("simple");
    } else if (v == "2" || v == "tracing") {
        设置模式("tracing");
    }
}

bool 格式器已安装() noexcept {
    return g_formatter_installed.load(std::memory_order_acquire) != 0;
}

级别 格式器过滤级别() noexcept {
    return static_cast<级别>(g_formatter_filter.load(std::memory_order_relaxed));
}

}  // namespace kovra::log
