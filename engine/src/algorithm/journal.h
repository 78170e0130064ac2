// An undo journal for the structures above the merged bars.
//
// The observer sees the still-forming bar several times (one version per update). To
// make a run fed with versions end exactly like a run fed only final versions, every
// change the layered analysis makes while one version is processed is written here,
// and the next version first takes them all back, newest first. The analyses take an
// optional journal; without one (the class methods, the static re-analysis) nothing is
// recorded.
//
// Entries hold the sequences they changed by address: the observer's sequences and
// level groups stay put between two versions of a bar (a reset or re-analysis clears
// the journal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

namespace kovra::algorithm {

struct 中枢;

using structure::中枢指针;
using structure::分型指针;
using structure::虚线指针;

class 变更日志 {
public:
    void 分型入(std::vector<分型指针>& s) { 记(种类::分型入).分型表 = &s; }
    void 分型出(std::vector<分型指针>& s, 分型指针 f) {
        条目& e = 记(种类::分型出);
        e.分型表 = &s;
        e.分型 = std::move(f);
    }
    void 线入(std::vector<虚线指针>& s) { 记(种类::线入).线表 = &s; }
    void 线出(std::vector<虚线指针>& s, 虚线指针 x) {
        条目& e = 记(种类::线出);
        e.线表 = &s;
        e.线 = std::move(x);
    }
    void 有效性(const 虚线指针& x) {
        条目& e = 记(种类::有效性);
        e.线 = x;
        e.旧值 = x->有效性() ? 1 : 0;
    }
    void 序号(const 虚线指针& x) {
        条目& e = 记(种类::序号);
        e.线 = x;
        e.旧值 = x->序号();
    }
    void 武(const 虚线指针& x) {
        条目& e = 记(种类::武);
        e.线 = x;
        e.分型 = x->武();
    }
    void 中枢入(std::vector<中枢指针>& s) { 记(种类::中枢入).中枢表 = &s; }
    void 中枢出(std::vector<中枢指针>& s, 中枢指针 h) {
        条目& e = 记(种类::中枢出);
        e.中枢表 = &s;
        e.中枢 = std::move(h);
    }
    // The hub's mutable state (基础序列 and both third lines) before a change.
    void 中枢状态(const 中枢指针& h);

    // Takes back every recorded change, newest first, and empties the journal.
    void 撤销();
    void 清空() noexcept { 条目_.clear(); }
    bool 空() const noexcept { return 条目_.empty(); }

private:
    enum class 种类 : std::uint8_t { 分型入, 分型出, 线入, 线出, 有效性, 序号, 武, 中枢入, 中枢出, 中枢状态 };
    struct 条目 {
        种类 类;
        std::int64_t 旧值 = 0;
        std::vector<分型指针>* 分型表 = nullptr;
        std::vector<虚线指针>* 线表 = nullptr;
        std::vector<中枢指针>* 中枢表 = nullptr;
        分型指针 分型;
        虚线指针 线;
        中枢指针 中枢;
        std::vector<虚线指针> 旧基础;
        虚线指针 旧第三, 旧本级第三;
    };
    条目& 记(种类 k) {
        条目_.emplace_back();
        条目_.back().类 = k;
        return 条目_.back();
    }

    std::vector<条目> 条目_;
};

}  // namespace kovra::algorithm
