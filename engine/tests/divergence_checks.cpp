// Checks of the divergence tests on hand-made lines with known MACD areas, slopes and
// measures: each elementary test, the combinations and the configured and named modes.
#include <cmath>
#include <optional>
#include <vector>

#include "algorithm/divergence.h"
#include "check.h"
#include "config/config.h"
#include "measure_support.h"

using namespace kovra;
using namespace kovra::check;
using kline::K线指针;
namespace 背 = kovra::algorithm::背驰分析;

namespace {

// Bars 0..10. The entering leg rises from bar 0 (low 10) to bar 4 (high 20) with
// histograms 1, 2, 3, 2, −1 (阳 8, 阴 −1); the leaving leg rises from bar 6 (low 15) to
// bar 10 (high `末高`) with histograms 1, 1, −2, 1, 0.5 (阳 3.5, 阴 −2), or with the
// histograms `离柱` when given.
struct 两腿 {
    std::vector<K线指针> bars;
    structure::虚线指针 进, 离;
};
两腿 做(double 末高 = 21, std::vector<double> 离柱 = {1, 1, -2, 1, 0.5}) {
    const std::vector<std::optional<double>> 柱{1, 2, 3, 2, -1, 0.2};
    两腿 t;
    for (int i = 0; i <= 5; ++i) t.bars.push_back(柱K(i, i == 4 ? 20 : 12 + i, i == 0 ? 10 : 11 + i, 柱[i]));
    for (int i = 6; i <= 10; ++i)
        t.bars.push_back(柱K(i, i == 10 ? 末高 : 16 + (i - 6) * 0.5, i == 6 ? 15 : 15.5, 离柱[i - 6]));
    t.进 = 线(t.bars, 0, 4, true, 1);
    t.离 = 线(t.bars, 6, 10, true, 3);
    return t;
}

}  // namespace

TEST_CASE("MACD area test: 总 compares both sides, another mode the side of the entering line") {
    auto t = 做();
    const auto a = 背::线的MACD面积(t.bars, *t.进);
    CHECK(a.阳 == 8 && a.阴 == -1);
    CHECK(背::MACD背驰(*t.进, *t.离, t.bars));        // 9 > 5.5
    CHECK(背::MACD背驰(*t.进, *t.离, t.bars, "阳"));  // 8 > 3.5
    t = 做(21, {1, 1, -8, 1, 0.5});                   // 阳 3.5, 阴 −8
    CHECK(!背::MACD背驰(*t.进, *t.离, t.bars));       // 9 < 11.5
    CHECK(背::MACD背驰(*t.进, *t.离, t.bars, "阳"));  // only the positive areas: 8 > 3.5
    // a leaving line whose bars are not in the list has area 0
    const std::vector<K线指针> 前段(t.bars.begin(), t.bars.begin() + 6);
    CHECK(背::MACD背驰(*t.进, *t.离, 前段));
    // a downward entering line compares the negative areas
    auto 下进 = 线(t.bars, 4, 5, false, 1), 下离 = 线(t.bars, 7, 8, false, 3);
    CHECK(!背::MACD背驰(*下进, *下离, t.bars, "阴"));  // |−1| against |−8|
}

TEST_CASE("slope and measure tests need a new extreme; equal times make the slope test false") {
    auto t = 做();  // slopes 10/240 against 6/240; lengths likewise
    CHECK(背::斜率背驰(*t.进, *t.离) && 背::测度背驰(*t.进, *t.离));
    t = 做(19.5);  // no new high
    CHECK(!背::斜率背驰(*t.进, *t.离) && !背::测度背驰(*t.进, *t.离));
    CHECK(背::MACD背驰(*t.进, *t.离, t.bars));  // the area test needs none
    // an entering line whose ends share their time: no slope, a length of |dv|
    t = 做();
    auto 同时 = structure::创建笔(端点(t.bars[4], 分型结构::底), 端点(t.bars[4], 分型结构::顶));
    同时->置序号(1);
    CHECK(!背::斜率背驰(*同时, *t.离));
    auto 短 = 线(t.bars, 9, 10, true, 3);  // rises 5.5 in 60 s: longer than the 5 of 同时
    CHECK(!背::测度背驰(*同时, *短));
    auto 长进 = 线(t.bars, 0, 4, true, 1);
    CHECK(背::测度背驰(*长进, *短) && 背::斜率背驰(*长进, *t.离));
}

TEST_CASE("combinations, configured and named modes") {
    config::Kovra配置 c;
    // all three true
    auto t = 做();
    CHECK(背::全量背驰(*t.进, *t.离, t.bars) && 背::任意背驰(*t.进, *t.离, t.bars) && 背::任选背驰(*t.进, *t.离, t.bars));
    // exactly two (slope and measure, not MACD)
    t = 做(21, {1, 1, -8, 1, 0.5});
    CHECK(!背::全量背驰(*t.进, *t.离, t.bars) && 背::任选背驰(*t.进, *t.离, t.bars));
    CHECK(背::背驰模式(*t.进, *t.离, t.bars, c, "相对") && !背::背驰模式(*t.进, *t.离, t.bars, c, "全量"));
    CHECK(!背::背驰模式(*t.进, *t.离, t.bars, c, "总") && !背::背驰模式(*t.进, *t.离, t.bars, c, ""));
    // exactly one (MACD alone)
    t = 做(19.5);
    CHECK(背::任意背驰(*t.进, *t.离, t.bars) && !背::任选背驰(*t.进, *t.离, t.bars));
    CHECK(背::背驰模式(*t.进, *t.离, t.bars, c, "任意"));
    // configured: none on is false; only the slope equals the slope test
    c.线段内部背驰_MACD = c.线段内部背驰_测度 = c.线段内部背驰_斜率 = false;
    CHECK(!背::配置背驰(*t.进, *t.离, t.bars, c));
    c.线段内部背驰_MACD = true;
    CHECK(背::配置背驰(*t.进, *t.离, t.bars, c) && 背::背驰模式(*t.进, *t.离, t.bars, c, "配置"));
    c.线段内部背驰_MACD = false;
    c.线段内部背驰_斜率 = true;
    for (double 高 : {19.5, 21.0}) {
        t = 做(高);
        CHECK_EQ(背::配置背驰(*t.进, *t.离, t.bars, c), 背::斜率背驰(*t.进, *t.离));
    }
}
