#include "kline/tag.h"

#include <memory>

namespace kovra::kline {

序列标签::序列标签() noexcept {
    // One reference belongs to the process for good, so the node outlives every bar,
    // including bars destroyed during exit.
    static 节点* const 默认 = [] {
        auto* n = new 节点;
        n->周期 = 缺省周期;
        n->标识 = std::string(缺省标识);
        return n;
    }();
    p_ = 默认;
    加();
}

序列标签::序列标签(std::string_view 标识, std::int64_t 周期) {
    // The node this thread built last, with the reference the cache holds.
    struct 最近节点 {
        节点* p = nullptr;
        ~最近节点() {
            if (p && p->引用.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
        }
    };
    thread_local 最近节点 最近;
    if (最近.p && 最近.p->周期 == 周期 && 最近.p->标识 == 标识) {
        p_ = 最近.p;
        加();
        return;
    }
    auto n = std::make_unique<节点>();
    n->周期 = 周期;
    n->标识 = std::string(标识);
    n->引用.store(2, std::memory_order_relaxed);  // this tag and the cache
    if (最近.p && 最近.p->引用.fetch_sub(1, std::memory_order_acq_rel) == 1) delete 最近.p;
    最近.p = p_ = n.release();
}

}  // namespace kovra::kline
