#include "support/error.h"

#include <cstring>

namespace kovra {

// Out of line so that throw sites stay small on the hot paths that check invariants.
void 内部故障(std::string 消息) { throw 故障(故障种类::内部, std::move(消息)); }
void 取值错误(std::string 消息) { throw 故障(故障种类::取值, std::move(消息)); }
void 类型错误(std::string 消息) { throw 故障(故障种类::类型, std::move(消息)); }
void 运行错误(std::string 消息) { throw 故障(故障种类::运行, std::move(消息)); }
void 文件错误(std::string 消息) { throw 故障(故障种类::文件, std::move(消息)); }
void 属性错误(std::string 消息) { throw 故障(故障种类::属性, std::move(消息)); }
void 系统文件错误(int 错误码, std::string 路径) {
    throw 故障(错误码, std::strerror(错误码), std::move(路径));
}

}  // namespace kovra
