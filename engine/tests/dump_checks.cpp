// Checks of the observer's dump on hand-built states: the labels that name its files are
// data, never paths (no analysis makes such a label, so Python cannot show this).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "business/dump.h"
#include "check.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

using namespace kovra;
using business::观察者状态;

namespace {

namespace fs = std::filesystem;

structure::分型指针 点(std::int64_t t, double p, 分型结构 s) {
    auto raw = kline::K线::创建("x", 0, 60, t, p, p, p, p, 1);
    auto k = std::make_shared<kline::KovraK线>(t, p, p, 相对方向::向上, s, 0, raw);
    return std::make_shared<structure::分型>(nullptr, k, nullptr);
}

// A state with one line labelled `标识` (read as a segment unless it is "笔") in 笔序列's
// place, and no levels.
std::unique_ptr<观察者状态> 状态(std::string 符号, const std::string& 标识) {
    auto s = std::make_unique<观察者状态>();
    s->符号 = std::move(符号);
    s->周期 = 60;
    s->线段分析层次 = s->扩展线段分析层次 = s->混合扩展线段分析层次 = 0;
    s->笔序列.push_back(
        std::make_shared<structure::虚线>(0, 标识, 点(0, 10, 分型结构::顶), 点(60, 5, 分型结构::底), 1));
    return s;
}

fs::path 新根(const char* 名) {
    const fs::path p = fs::temp_directory_path() / (std::string("kovra-dump-check-") + 名);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Every file under `根`, as paths relative to it.
std::set<std::string> 全部文件(const fs::path& 根) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(根))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), 根).native());
    return out;
}

std::string 读(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
}

}  // namespace

TEST_CASE("symbols and labels with separators, NUL or percent signs stay inside the dump directory") {
    const fs::path 根 = 新根("unsafe");
    const std::string 标识s[] = {"../../逃", "a/b", "a\\b", std::string("a\0b", 3), "%2F", ".", ".."};
    for (const std::string& 标识 : 标识s) {
        const auto s = 状态("../" + 标识, 标识);
        const std::string 目录 = business::保存数据(*s, 根.native());
        CHECK_EQ(fs::path(目录).parent_path(), 根);
        CHECK_EQ(读(fs::path(目录) / (business::安全文件名(标识) + ".txt")),
                 标识 + ", 0, 1, 文:(0,10), 武:(60,5), True, 0, (False, False, False), "
                        "(前: [], 后: [], 三: [], 伤: None), 实: [], 虚: [], 合: [], 文武, None, None, False\n");
    }
    // one directory per symbol, three files in each, nothing anywhere else
    const std::set<std::string> files = 全部文件(根);
    CHECK_EQ(files.size(), 3u * std::size(标识s));
    for (const std::string& f : files) CHECK_EQ(std::count(f.begin(), f.end(), '/'), 1);
    CHECK(files.count("Natv_..%2F..%2F..%2F逃:60_0_0/..%2F..%2F逃.txt"));
    CHECK(files.count("Natv_..%2Fa%2Fb:60_0_0/a%2Fb.txt"));
    CHECK(files.count("Natv_..%2Fa%5Cb:60_0_0/a%5Cb.txt"));
    CHECK(files.count("Natv_..%2Fa%00b:60_0_0/a%00b.txt"));
    CHECK(files.count("Natv_..%2F%252F:60_0_0/%252F.txt"));
    CHECK(files.count("Natv_..%2F.:60_0_0/..txt"));
    CHECK(files.count("Natv_..%2F..:60_0_0/...txt"));
    fs::remove_all(根);
}
