/*
 * Undoes recorded list and field changes by applying each entry's inverse, newest first, then
 * emptying the journal; hub state entries restore a hub's lines and both third lines.
 */
#include "algorithm/journal.h"

#include "algorithm/hub.h"

namespace kovra::algorithm {

void 变更日志::中枢状态(const 中枢指针& h) {
    条目& e = 记(种类::中枢状态);
    e.中枢 = h;
    e.旧基础 = h->基础序列();
    e.旧第三 = h->第三买卖线();
    e.旧本级第三 = h->本级_第三买卖线();
}

void 变更日志::撤销() {
    // Reverse order keeps each pop and push matched to the list state its entry saw.
    for (auto it = 条目_.rbegin(); it != 条目_.rend(); ++it) {
        条目& e = *it;
        switch (e.类) {
        case 种类::分型入: e.分型表->pop_back(); break;
        case 种类::分型出: e.分型表->push_back(std::move(e.分型)); break;
        case 种类::线入: e.线表->pop_back(); break;
        case 种类::线出: e.线表->push_back(std::move(e.线)); break;
        // 旧值 holds the validity as 1 or 0.
        case 种类::有效性: e.线->置有效性(e.旧值 != 0); break;
        case 种类::序号: e.线->置序号(e.旧值); break;
        case 种类::武: e.线->置武(std::move(e.分型)); break;
        case 种类::中枢入: e.中枢表->pop_back(); break;
        case 种类::中枢出: e.中枢表->push_back(std::move(e.中枢)); break;
        case 种类::中枢状态:
            e.中枢->置基础序列(std::move(e.旧基础));
            e.中枢->置第三买卖线(std::move(e.旧第三));
            e.中枢->置本级_第三买卖线(std::move(e.旧本级第三));
            break;
        }
    }
    条目_.clear();
}

}  // namespace kovra::algorithm
