#include "support/undo.h"

namespace kovra::undo {

// Versions are unique across journals (change stamps: per-thread blocks of one
// process-wide pool, never 0), so a record saved by one observer's journal is never taken
// as saved by another's, and observers on different threads share no counter.
void 日志::新版本() noexcept { 版本_ = stamp::新(); }

namespace {

// A version that changed very much (a long chain of corrections) leaves a large entry
// buffer behind; it is given back rather than kept for the life of the observer.
constexpr std::size_t 保留条目 = 4096;

}  // namespace

void 日志::撤销() {
    if (!条目_.empty()) detail::g_撤销代.fetch_add(1, std::memory_order_relaxed);
    // Entries are taken one by one from the end, so a failure part-way leaves the
    // journal holding exactly what is still to be taken back.
    while (!条目_.empty()) {
        条目 e = std::move(条目_.back());
        条目_.pop_back();
        if (e.档)
            e.档->恢复();
        else
            e.撤(e);
    }
    if (条目_.capacity() > 保留条目) std::vector<条目>().swap(条目_);
    新版本();
}

void 日志::清空() noexcept {
    for (条目& e : 条目_)
        if (e.弃) e.弃(e);
    条目_.clear();
    if (条目_.capacity() > 保留条目) std::vector<条目>().swap(条目_);
    新版本();
}

}  // namespace kovra::undo
