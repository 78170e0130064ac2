/*
 * Classifies three consecutive intervals by the two 相对方向 steps between them, and maps a shape code
 * to its name.
 */
#include "types/fractal.h"

#include <array>
#include <string>

#include "support/error.h"
#include "support/log.h"

namespace kovra {

namespace {
constexpr std::array<std::string_view, 分型结构::成员数> kNames = {"上", "下", "顶", "底", "散"};
}

std::optional<分型结构> 分型结构::分析(高低 左, 高低 中, 高低 右, bool 可以逆序包含,
                                      bool 忽视顺序包含) {
    const 相对方向 h = 相对方向::分析(左.高, 左.低, 中.高, 中.低);
    const 相对方向 l = 相对方向::分析(中.高, 中.低, 右.高, 右.低);

    if (!忽视顺序包含) {
        if (h == 相对方向::顺) 内部故障("顺序包含 左中相对方向");
        if (l == 相对方向::顺) 内部故障("顺序包含 中右相对方向");
    }

    // Directional pairs are decided first: for example left (10,5), middle (12,7) and right (11,6)
    // give 向上 then 向下, hence 顶.
    if (h.是否向上() && l.是否向上()) return 上;
    if (h.是否向上() && l.是否向下()) return 顶;
    if (h.是否向下() && l.是否向上()) return 底;
    if (h.是否向下() && l.是否向下()) return 下;

    // When the right interval contains the middle one, the first step's direction carries on. When
    // the middle contains the left one, the result is 底 if the second step rises and 顶 if it
    // falls.
    if (可以逆序包含) {
        if (l == 相对方向::逆) {
            if (h.是否向上()) return 上;
            if (h.是否向下()) return 下;
            if (h == 相对方向::逆) return 散;
        } else if (h == 相对方向::逆) {
            if (l.是否向上()) return 底;
            if (l.是否向下()) return 顶;
        }
    }

    KOVRA_LOG(log::级别::warn, log::目标::types_fractal,
              std::string("未匹配的关系 ") + (可以逆序包含 ? "true" : "false") + ", " +
                  std::string(h.文本()) + ", " + std::string(l.文本()));
    return std::nullopt;
}

std::string_view 分型结构::名称() const noexcept { return kNames[代码_]; }

}  // namespace kovra
