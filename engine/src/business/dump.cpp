#include "business/dump.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "algorithm/line_text.h"
#include "support/error.h"
#include "support/file.h"
#include "support/log.h"
#include "types/number_format.h"

namespace kovra::business {

namespace {

namespace fs = std::filesystem;
using structure::中枢指针;
using structure::虚线指针;

constexpr auto 目标 = log::目标::business_observer;

// A path for a log line: a NUL byte (which no path may hold) shown as "\x00".
std::string 可读(std::string_view 路径) {
    std::string out;
    out.reserve(路径.size());
    for (char c : 路径) {
        if (c == '\0')
            out += "\\x00";
        else
            out += c;
    }
    return out;
}

// The dump's files, written one at a time into the directory.
class 写者 {
public:
    explicit 写者(fs::path 目录) : 目录_(std::move(目录)) {}

    // Writes `行` (each followed by a line feed; an empty list gives one line feed) to
    // the file `名` (already safe). A file failure is logged and the file skipped.
    void 写(const std::string& 名, const std::vector<std::string>& 行) {
        std::size_t n = 1;
        for (const std::string& x : 行) n += x.size() + 1;
        std::string 内容;
        内容.reserve(n);
        for (const std::string& x : 行) {
            内容 += x;
            内容 += '\n';
        }
        if (内容.empty()) 内容 += '\n';
        const std::string 路径 = (目录_ / 名).native();
        try {
            file::原子写入(路径, 内容);
        } catch (const 故障& e) {
            if (e.种类() != 故障种类::文件) throw;
            KOVRA_LOG(log::级别::error, 目标, "保存文件失败: " + 路径 + " -> " + e.消息());
        }
    }

    // A line or hub sequence, named after its first element's 标识; nothing when empty.
    void 线(std::span<const 虚线指针> v) { 序列(v, [](const structure::虚线& l) { return algorithm::获取数据文本(l); }); }
    void 枢(std::span<const 中枢指针> v) { 序列(v, [](const structure::中枢& h) { return structure::获取数据文本(h); }); }

private:
    template <typename T, typename F>
    void 序列(std::span<const std::shared_ptr<T>> v, F 文本) {
        if (v.empty()) return;
        std::vector<std::string> 行;
        行.reserve(v.size());
        for (const auto& x : v) 行.push_back(文本(*x));
        写(安全文件名(v.front()->标识()) + ".txt", 行);
    }

    fs::path 目录_;
};

// "KovraK, {序号}, {时间戳}, RwLock { data: {Some(顶)|None} }, {相对方向.x}, {高}, {低},
// {原始起始序号}, {原始结束序号}" (高 and 低 in the shortest decimal format).
std::string 合并K线行(const kline::KovraK线& k) {
    std::string out = "KovraK, " + std::to_string(k.序号()) + ", " + std::to_string(k.时间戳()) +
                      ", RwLock { data: ";
    const std::optional<分型结构> 型 = k.分型();
    if (型) {
        out += "Some(";
        out += 型->名称();
        out += ")";
    } else {
        out += "None";
    }
    out += " }, ";
    out += k.方向().文本();
    out += ", ";
    fmt::追加最短(out, k.高());
    out += ", ";
    fmt::追加最短(out, k.低());
    out += ", " + std::to_string(k.原始起始序号()) + ", " + std::to_string(k.原始结束序号());
    return out;
}

// "分型, {i}, {时间戳}, {结构}, {分型特征值}, {中时间戳}, {中低}": the mode-dependent time,
// the stored shape and value, the middle bar's current time and low.
std::string 分型行(std::size_t i, const structure::分型& f) {
    std::string out = "分型, " + std::to_string(i) + ", " + std::to_string(f.时间戳()) + ", ";
    out += f.存结构.名称();
    out += ", ";
    fmt::追加最短(out, f.存特征值);
    out += ", " + std::to_string(f.中->时间戳()) + ", ";
    fmt::追加最短(out, f.中->低());
    return out;
}

}  // namespace

std::string 安全文件名(std::string_view 名) {
    std::string out;
    out.reserve(名.size());
    for (char c : 名) {
        switch (c) {
            case '/': out += "%2F"; break;
            case '\\': out += "%5C"; break;
            case '\0': out += "%00"; break;
            case '%': out += "%25"; break;
            default: out += c;
        }
    }
    return out;
}

std::string 转存目录名(const 观察者状态& s) {
    const std::int64_t 首 = s.普通K线序列.empty() ? 0 : s.普通K线序列.front()->时间戳;
    const std::int64_t 末 = s.普通K线序列.empty() ? 0 : s.普通K线序列.back()->时间戳;
    return "Natv_" + 安全文件名(s.符号) + ":" + std::to_string(s.周期) + "_" + std::to_string(首) + "_" +
           std::to_string(末);
}

std::string 临时目录() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) return "/tmp";
    return p.native();
}

std::string 建转存目录(std::string_view 根, std::string_view 名, std::string_view 日志目标) {
    const fs::path 目录 = fs::path(std::string(根)) / std::string(名);
    std::string 目录文本 = 目录.native();
    std::error_code ec;
    if (根.find('\0') != std::string_view::npos) {
        // The system would read the path only up to the NUL: refuse it instead.
        ec = std::make_error_code(std::errc::invalid_argument);
    } else {
        fs::create_directories(目录, ec);
        if (!ec && !fs::is_directory(目录, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (ec) {
        KOVRA_LOG(log::级别::error, 日志目标, "创建目录失败: " + 可读(目录文本) + " -> " + ec.message());
        return "";
    }
    return 目录文本;
}

std::string 保存数据(const 观察者状态& s, std::string_view 根) {
    const std::string 目录文本 = 建转存目录(根, 转存目录名(s), 目标);
    if (目录文本.empty()) return "";
    const fs::path 目录 = 目录文本;

    写者 w(目录);
    w.线(s.笔序列);
    w.枢(s.笔_中枢序列);
    const auto 层族 = [&](const 层组<虚线指针>& 线组, const 层组<中枢指针>& 枢组, std::uint64_t 层数) {
        for (std::uint64_t i = 0; i < 层数; ++i) {
            w.线(层(线组, static_cast<std::size_t>(i)));
            w.枢(层(枢组, static_cast<std::size_t>(i)));
        }
    };
    层族(s.线段序列组, s.中枢序列组, s.线段分析层次);
    层族(s.扩展线段序列组, s.扩展中枢序列组, s.扩展线段分析层次);
    层族(s.混合扩展线段序列组, s.混合扩展中枢序列组, s.混合扩展线段分析层次);

    std::vector<std::string> 行;
    行.reserve(s.KovraK线序列.size());
    for (const kline::KovraK指针& k : s.KovraK线序列) 行.push_back(合并K线行(*k));
    w.写("KovraK序列_数据文本.txt", 行);
    行.clear();
    行.reserve(s.分型序列.size());
    for (std::size_t i = 0; i < s.分型序列.size(); ++i) 行.push_back(分型行(i, *s.分型序列[i]));
    w.写("分型序列_数据文本.txt", 行);

    KOVRA_LOG(log::级别::warn, 目标, "全部数据拆分保存完成，目录：" + 目录文本);
    return 目录文本;
}

std::string 测试_保存数据(const 观察者& o, const std::optional<std::string>& 根) {
    const std::string r = 根 ? *根 : 临时目录();
    return o.读([&](const 观察者状态& s) { return 保存数据(s, r); });
}

}  // namespace kovra::business
