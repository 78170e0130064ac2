// The single-timeframe analyzer `观察者`: every sequence the analysis of one instrument
// and one timeframe produces, and the per-bar pipeline that grows them.
//
// Locking: the record sits behind one read/write lock (`锁`). The operations below
// that change it (处理K线, 重置, 替换配置, the level counts) require the caller to hold
// it for writing; readers of the sequences hold it for reading. Nothing here takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "config/config.h"
#include "indicators/calculator.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "algorithm/journal.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

namespace kovra::business {

using structure::中枢指针;
using structure::虚线指针;
template <typename T>
using 层组 = std::vector<std::vector<T>>;

inline constexpr std::size_t 默认层次 = 3;

struct 观察者 {
    mutable std::shared_mutex 锁;

    std::string 符号;
    std::int64_t 周期 = 0;
    std::optional<std::int64_t> 终止时间;  // from 手动终止 at construction
    std::shared_ptr<const config::Kovra配置> 配置;
    indicators::计算方案 指标方案;  // resolved from 配置

    std::vector<kline::K线指针> 普通K线序列;
    std::vector<kline::KovraK指针> 基础KovraK序列;  // the caller's; the pipeline never touches it
    std::vector<kline::KovraK指针> KovraK线序列;
    std::vector<structure::分型指针> 分型序列;
    std::vector<虚线指针> 笔序列;
    std::vector<中枢指针> 笔_中枢序列;
    层组<虚线指针> 线段序列组;
    层组<中枢指针> 中枢序列组;
    层组<虚线指针> 扩展线段序列组;
    层组<中枢指针> 扩展中枢序列组;
    层组<虚线指针> 混合扩展线段序列组;
    层组<中枢指针> 混合扩展中枢序列组;

    std::uint64_t 线段分析层次 = 默认层次;
    std::uint64_t 扩展线段分析层次 = 默认层次;
    std::uint64_t 混合扩展线段分析层次 = 默认层次;

    // The merged tail as it was before the still-forming raw bar, so that a new version
    // of that bar can take back what the old one did.
    kline::尾部快照 快照;
    // What the layered analysis did for the current version of the still-forming bar,
    // taken back before the next version of the same bar is analysed.
    algorithm::变更日志 日志;

    // Empty sequences, three levels per group, the stop time from 配置.手动终止.
    static std::shared_ptr<观察者> 创建(std::string 符号, std::int64_t 周期,
                                        std::shared_ptr<const config::Kovra配置> 配置);
};

// Replaces the configuration (the stop time stays). Requires the write lock.
void 替换配置(观察者& o, std::shared_ptr<const config::Kovra配置> 配置);

// One bar through the pipeline, on a bar the caller has already copied and gives away:
// the stop time, the merged-bar step (raw-bar append, indicators, merge, marking and
// candidate fractal), then the layered analysis. Failures throw 故障 with the changes
// made before them kept. Requires the write lock.
void 处理K线(观察者& o, kline::K线指针 副本);

// Rebuilds everything above the merged bars from the merged bars and their marks:
// every interior merged bar's fractal goes through the stroke analysis, seeing the
// merged bars only up to its right neighbour (as the bar-by-bar run saw them), then
// the hub and higher stages run once over the complete history. Raw and merged bars
// stay as they are. Failures throw 故障. Requires the write lock.
void 静态重新分析(观察者& o);

// Empties every sequence and gives the groups as many empty levels as the level counts
// say; configuration, 符号, 周期 and the stop time stay. Requires the write lock.
void 重置(观察者& o);

// Level `i` of a group, failing with 内部故障 when there is no such level.
[[noreturn]] void 层越界(std::size_t i, std::size_t n);
template <typename T>
std::vector<T>& 层(层组<T>& g, std::size_t i) {
    if (i >= g.size()) 层越界(i, g.size());
    return g[i];
}
template <typename T>
const std::vector<T>& 层(const 层组<T>& g, std::size_t i) {
    if (i >= g.size()) 层越界(i, g.size());
    return g[i];
}

}  // namespace kovra::business
