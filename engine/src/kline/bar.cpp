// The raw bar: copies, range slicing, the next-bar generator and the 48-byte
// big-endian records.
#include "kline/bar.h"
#include "kline/slice.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/error.h"
#include "support/file.h"
#include "support/log.h"
#include "support/random.h"
#include "support/time.h"
#include "types/number_format.h"

namespace kovra::kline {

// Checked before adding, because max + 1 would overflow a signed 64-bit number, which is undefined
// behaviour.
std::int64_t 下一序号(std::int64_t 序号) {
    if (序号 == std::numeric_limits<std::int64_t>::max()) 内部故障("序号已达上限: " + std::to_string(序号));
    return 序号 + 1;
}

std::shared_ptr<K线> K线::深拷贝() const {
    auto copy = std::make_shared<K线>(标签, 序号, 时间戳, 高, 低, 开盘价, 收盘价, 成交量);
    copy->置指标(指标());
    return copy;
}

std::string 文本(const K线& k) {
    std::string out = k.标识();
    out += '<';
    out += std::to_string(k.序号);
    out += ", ";
    out += std::to_string(k.周期());
    out += ", ";
    out += k.方向().文本();
    out += ", ";
    out += std::to_string(k.时间戳);
    // Prices print as open, high, low, close, which is not the order the constructor takes them
    // (high, low, open, close).
    for (double p : {k.开盘价, k.高, k.低, k.收盘价}) {
        out += ", ";
        fmt::追加紧凑(out, p);
    }
    out += '>';
    return out;
}

// ---- Range slicing -----------------------------------------------------------------

std::pair<std::size_t, std::size_t> 截取范围(std::span<const K线指针> 序列, const K线& 始, const K线& 终) {
    // The shared slicing helper matches bars by identity or by the 时间戳 this key function returns.
    return 截取位置(序列, 始, 终, [](const K线& k) { return k.时间戳; });
}

// ---- Next-bar generator -----------------------------------------------------------

namespace {

// Digits after the decimal point in the shortest text of `x` (0 without a point).
int 小数位数(double x) {
    const std::string text = fmt::最短(x);
    const auto dot = text.find('.');
    // Example: shortest text "1.25" has its point at index 1 in a size of 4, so 4 - 1 - 1 = 2
    // digits.
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// Uniform whole number in [t(lo), t(hi)) when that range is non-empty, else t(lo).
double 随机偏移(double lo, double hi) {
    const std::int64_t a = time::浮点转时间戳(lo);
    const std::int64_t b = time::浮点转时间戳(hi);
    // A range with no width, such as d = 0, gives lo = hi, so this returns t(lo) without drawing.
    if (a >= b) return static_cast<double>(a);
    std::uniform_int_distribution<std::int64_t> pick(a, b - 1);
    return static_cast<double>(pick(random::线程随机源()));
}

// Uniform in [0, 1): 53 random bits scaled, so 1.0 can never come out.
double 单位随机() {
    // Shifting by 11 keeps 53 bits of a 64-bit draw, so the largest result is (2^53 - 1)·2^-53,
    // just below 1.
    return static_cast<double>(random::线程随机源()() >> 11) * 0x1.0p-53;
}

}  // namespace

K线指针 根据当前K线生成新K线(const K线& 当前, int 方向代码, bool 居中) {
    if (当前.序号 == std::numeric_limits<std::int64_t>::max())
        取值错误("序号已达上限: " + std::to_string(当前.序号));
    std::int64_t 时间;
    // The builtin reports overflow instead of wrapping, so the next time is either exact or
    // refused.
    if (__builtin_add_overflow(当前.时间戳, 当前.周期(), &时间))
        取值错误("时间戳超出范围: " + std::to_string(当前.时间戳) + " + " + std::to_string(当前.周期()));
    // Offsets are in units of the current range. Example: H = 10, L = 8, d = 2 with 居中 gives a = 1
    // and b = 3, so code 0 yields high 11 and low 9.
    const double H = 当前.高, L = 当前.低, d = H - L;
    double a, b;
    if (居中) {
        a = 0.5 * d;
        b = 1.5 * d;
    } else {
        // Random offsets are whole numbers, so on a narrow range a and b can fall to a single
        // possible value.
        a = 随机偏移(0.1279 * d, 0.883 * d);
        b = 随机偏移(1.1279 * d, 1.883 * d);
    }
    double 新高 = H, 新低 = L;
    switch (方向代码) {
        case 0: 新高 = H + a; 新低 = L + a; break;
        case 1: 新高 = H - a; 新低 = L - a; break;
        case 2: 新高 = H + b; 新低 = L + b; break;
        case 3: 新高 = H - b; 新低 = L - b; break;
        // Codes 4 and 5 put a bar of the same width directly above or below, touching at H or L.
        case 4: 新高 = H + d; 新低 = H; break;
        case 5: 新高 = L; 新低 = L - d; break;
        default: break;  // 顺, 逆, 同 keep the range
    }
    int k = 0;
    // New prices are rounded to the most decimals used by any current price. With 10.5 and 10.25,
    // k = 2 and w = 100, so a high of 11.2549 becomes 11.25.
    for (double p : {当前.开盘价, 当前.高, 当前.低, 当前.收盘价}) k = std::max(k, 小数位数(p));
    const double w = std::pow(10.0, k);
    const double r1 = 单位随机(), r2 = 单位随机(), r3 = 单位随机();
    const double 幅 = 新高 - 新低;
    // Open and close are 新低 + r·幅 with r in [0, 1), so both stay within the new range. Volume lies
    // in [0, 998).
    return std::make_shared<K线>(当前.标签, 当前.序号 + 1, 时间,
                     std::round(新高 * w) / w, std::round(新低 * w) / w,
                     std::round((幅 * r1 + 新低) * w) / w, std::round((r2 * 幅 + 新低) * w) / w,
                     r3 * 998);
}

// ---- Bar records and files ---------------------------------------------------------

namespace {

// The loop fills from out[7] with the low byte, so out[0] gets the most significant byte.
void 写大端(std::uint8_t* out, double x) noexcept {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(bits & 0xff);
        bits >>= 8;
    }
}

double 读大端(const std::uint8_t* in) noexcept {
    std::uint64_t bits = 0;
    // This is the inverse of 写大端: in[0] is shifted in first and ends up as the most significant
    // byte.
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    return std::bit_cast<double>(bits);
}

// Writes all of `data`, retrying interrupted writes and continuing partial ones.
void 全部写出(int fd, const std::uint8_t* data, std::size_t size, const std::string& 路径) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            系统文件错误(err, 路径);
        }
        // A partial write advances past the bytes that were accepted, and the loop writes the
        // rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::array<std::uint8_t, 记录字节数> 转字节(const K线& k) {
    std::array<std::uint8_t, 记录字节数> out{};
    // The time is stored as a double, so a 时间戳 whose magnitude is beyond 2^53 is rounded.
    const double fields[6] = {static_cast<double>(k.时间戳), k.开盘价, k.高, k.低, k.收盘价, k.成交量};
    for (int i = 0; i < 6; ++i) 写大端(out.data() + 8 * i, fields[i]);
    return out;
}

K线指针 读取大端字节数组(std::span<const std::uint8_t> 字节组, std::int64_t 周期, std::string_view 标识) {
    if (字节组.size() < 记录字节数) return nullptr;
    const std::uint8_t* p = 字节组.data();
    // Record offsets are 0 time, 8 open, 16 high, 24 low, 32 close and 40 volume. 创建 takes high,
    // low, open, hence p+16, p+24, p+8.
    return K线::创建(标识, 0, 周期, time::浮点转时间戳(读大端(p)), 读大端(p + 16),
                     读大端(p + 24), 读大端(p + 8), 读大端(p + 32), 读大端(p + 40));
}

void 保存到DAT文件(const std::string& 路径, std::span<const K线指针> 序列) {
    if (log::启用()) log::输出(log::级别::info, log::目标::kline_bar, "保存到DAT文件: " + 路径, true);
    const int fd = ::open(路径.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) 系统文件错误(errno, 路径);
    // Records go out in blocks, so a long sequence needs neither one huge buffer nor
    // one system call per bar.
    constexpr std::size_t 每块 = 1024;
    std::vector<std::uint8_t> block;
    block.reserve(每块 * 记录字节数);
    for (std::size_t i = 0; i < 序列.size(); ++i) {
        const auto rec = 转字节(*序列[i]);
        block.insert(block.end(), rec.begin(), rec.end());
        // A block is flushed when it is full or at the last bar. An empty sequence writes nothing
        // but still leaves the file truncated.
        if (block.size() == 每块 * 记录字节数 || i + 1 == 序列.size()) {
            全部写出(fd, block.data(), block.size(), 路径);
            block.clear();
        }
    }
    // An EINTR from close is not treated as failure, and the close is not retried.
    if (::close(fd) != 0 && errno != EINTR) 系统文件错误(errno, 路径);
}

std::vector<K线指针> 读取K线文件(const std::string& 路径, std::int64_t 周期, std::string_view 标识) {
    file::常规文件读取 文件(路径);
    std::vector<K线指针> out;
    std::vector<std::uint8_t> block(1024 * 记录字节数);
    for (;;) {
        const std::size_t n = 文件.读满({reinterpret_cast<char*>(block.data()), block.size()});
        for (std::size_t off = 0; off + 记录字节数 <= n; off += 记录字节数)
            out.push_back(读取大端字节数组({block.data() + off, 记录字节数}, 周期, 标识));
        // A short count ends the read. Because the block is a whole number of records, only a
        // file's trailing partial record is ever dropped.
        if (n < block.size()) return out;
    }
}

std::optional<文件名信息> 解析文件名(std::string_view 路径) {
    const auto slash = 路径.find_last_of('/');
    // Example: "/data/BTC-60-1-2.dat" gives the name "BTC-60-1-2.dat" and the parts BTC, 60, 1 and
    // "2.dat".
    const std::string_view name = slash == std::string_view::npos ? 路径 : 路径.substr(slash + 1);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dash = name.find('-', start);
        parts.push_back(name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (parts.size() < 4) return std::nullopt;
    文件名信息 info;
    const std::string_view period = parts[1];
    const auto [end, ec] = std::from_chars(period.data(), period.data() + period.size(), info.周期);
    // from_chars must consume the whole part, so "60a" or "+60" returns nothing.
    if (ec != std::errc{} || end != period.data() + period.size()) return std::nullopt;
    info.符号 = std::string(parts[0]);
    return info;
}

}  // namespace kovra::kline
