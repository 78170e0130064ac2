#include "business/multi_frame.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "business/dump.h"
#include "business/loading.h"
#include "support/error.h"
#include "support/log.h"

namespace kovra::business {

namespace {

constexpr auto 目标 = log::目标::business_multi_frame;
using 配置指针 = 立体分析器::配置指针;
using 观察者表 = 立体分析器::观察者表;

// The periods sorted ascending (stably), at least two of them.
std::vector<std::int64_t> 排序周期(std::vector<std::int64_t> 周期组) {
    if (周期组.size() < 2)
        内部故障("立体分析器 周期组至少需要两个周期: 当前 " + std::to_string(周期组.size()) + " 个");
    std::stable_sort(周期组.begin(), 周期组.end());
    return 周期组;
}

std::shared_ptr<观察者> 查找(const 观察者表& 表, std::int64_t 周期) noexcept {
    for (const auto& [p, o] : 表)
        if (p == 周期) return o;
    return nullptr;
}

// Fills `表` with one observer per distinct period of `周期组` (sorted), each with its
// own configuration.
void 建观察者(观察者表& 表, const std::string& 符号, const std::vector<std::int64_t>& 周期组,
             const config::Kovra配置& 默认, const std::vector<std::pair<std::int64_t, 配置指针>>& 配置组) {
    for (std::int64_t p : 周期组) {
        if (!表.empty() && 表.back().first == p) continue;  // one observer per period
        const config::Kovra配置* 源 = &默认;
        for (const auto& [q, c] : 配置组)
            if (q == p) 源 = c.get();  // the last entry for p stands
        auto K = std::make_shared<config::Kovra配置>(*源);
        K->推送K线 = false;
        K->推送线段 = false;
        K->标识 = 符号;
        表.emplace_back(p, 观察者::创建(符号, p, std::move(K)));
    }

    // The display observer shows everything; the others start from its merged bars.
    const std::int64_t 显示 = 周期组[1];
    const std::shared_ptr<观察者> 展示 = 查找(表, 显示);
    auto K = std::make_shared<config::Kovra配置>(*展示->读([](const 观察者状态& s) { return s.配置; }));
    K->图表展示 = true;
    K->推送K线 = true;
    K->推送笔 = true;
    K->推送线段 = true;
    展示->替换配置(std::move(K));
    展示->重置();
    const std::vector<kline::KovraK指针> 合并 = 展示->读([](const 观察者状态& s) { return s.KovraK线序列; });
    for (const auto& [p, o] : 表) {
        if (p == 显示) continue;
        std::vector<kline::KovraK指针> v = 合并;
        o->换基础KovraK序列(v);
    }
}

// Feeds each closed bar to its period's observer; a failure propagates to the
// synthesizer, which logs it.
K线合成器::完成回调 分发(std::shared_ptr<const 观察者表> 表) {
    return [表 = std::move(表)](std::string_view, const std::string&, std::int64_t 周期, kline::K线指针 K) {
        for (const auto& [p, o] : *表) {
            if (p == 周期) {
                o->处理K线原样(std::move(K));
                return;
            }
        }
    };
}

// The dump root when the caller names none. An empty KOVRA_DATA_DIR would make the
// dump land in whatever the working directory is: it counts as unset.
std::string 默认根() {
    const char* env = std::getenv("KOVRA_DATA_DIR");
    if (env != nullptr && *env != '\0' && 是UTF8(env)) return env;
    return 临时目录();
}

}  // namespace

立体分析器::立体分析器(std::string 符号, std::vector<std::int64_t> 周期组, 配置指针 默认,
                       const std::vector<std::pair<std::int64_t, 配置指针>>& 配置组)
    : 符号_(std::move(符号)),
      观察者_(std::make_shared<观察者表>()),
      合成器_(符号_, 排序周期(std::move(周期组)), 分发(观察者_)) {
    // The callback holds the table already; it is filled here, before any feed.
    建观察者(*观察者_, 符号_, 合成器_.周期组(), 默认 ? *默认 : config::Kovra配置(), 配置组);
}

std::shared_ptr<观察者> 立体分析器::观察者of(std::int64_t 周期) const noexcept { return 查找(*观察者_, 周期); }

void 立体分析器::投喂K线(const 输入K线& b, std::int64_t 周期) {
    if (周期 != 基础周期())
        内部故障("立体分析器.投喂K线 周期不匹配 " + std::to_string(周期) + " != " + std::to_string(基础周期()));
    std::lock_guard lock(锁_);
    合成器_.投喂(b);
}

std::string 立体分析器::测试_保存数据(const std::optional<std::string>& 根) const {
    const std::string r = 根 ? *根 : 默认根();
    const std::string 名 = 观察者of(基础周期())->读([](const 观察者状态& s) {
        const std::int64_t 首 = s.普通K线序列.empty() ? 0 : s.普通K线序列.front()->时间戳;
        const std::int64_t 末 = s.普通K线序列.empty() ? 0 : s.普通K线序列.back()->时间戳;
        return "NatvM_" + 安全文件名(s.符号) + ":" + std::to_string(s.周期) + "_" + std::to_string(首) + "_" +
               std::to_string(末);
    });
    const std::string 目录文本 = 建转存目录(r, 名, 目标);
    if (目录文本.empty()) return "";
    for (std::int64_t p : 周期组())
        if (const std::shared_ptr<观察者> o = 观察者of(p)) business::测试_保存数据(*o, 目录文本);
    KOVRA_LOG(log::级别::warn, 目标, "多级别数据拆分保存完成，目录：" + 目录文本);
    return 目录文本;
}

}  // namespace kovra::business
