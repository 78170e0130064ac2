// Bulk feeds of the kovra package: rows of numpy arrays go through an observer's bar
// pipeline with the interpreter lock released for the whole call, one engine write lock
// per bar (so readers on other threads see whole bars, as with the per-bar feed).
#include <nanobind/ndarray.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "business/observer.h"
#include "kline/bar.h"
#include "native_py.h"
#include "observer_py.h"

namespace kovra::py {

namespace {

template <typename T>
using 列 = nb::ndarray<const T, nb::ndim<1>, nb::c_contig, nb::device::cpu>;
using 计数列 = nb::ndarray<std::int64_t, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// Feeds rows [0, n) as the built-in 投喂原始数据 does for each (the attached
// configuration synced once, before the first row). `已投喂[0]` receives the number of
// rows whose bar went through the pipeline, also when a row fails: the failing row's
// pipeline error propagates, and the rows before it stay fed.
void 投喂数组(观察者对象& self, 列<std::int64_t> 时间戳, 列<double> 开, 列<double> 高, 列<double> 低,
              列<double> 收, 列<double> 量, 计数列 已投喂) {
    const std::size_t n = 时间戳.shape(0);
    if (开.shape(0) != n || 高.shape(0) != n || 低.shape(0) != n || 收.shape(0) != n || 量.shape(0) != n)
        throw nb::value_error("投喂数组: 各列长度必须相同");
    if (已投喂.shape(0) < 1) throw nb::value_error("投喂数组: 已投喂 至少要有一个元素");
    business::观察者& o = 引擎(self);
    同步配置(self);
    const std::int64_t* t = 时间戳.data();
    const double *op = 开.data(), *hp = 高.data(), *lp = 低.data(), *cp = 收.data(), *vp = 量.data();
    std::int64_t* done = 已投喂.data();
    done[0] = 0;
    nb::gil_scoped_release release;
    for (std::size_t i = 0; i < n; ++i) {
        o.处理K线以([&](const business::观察者状态& s) {
            return kline::K线::创建(s.符号, 0, s.周期, t[i], hp[i], lp[i], op[i], cp[i], vp[i]);
        });
        done[0] = static_cast<std::int64_t>(i + 1);
    }
}

}  // namespace

void register_native_feed(nb::module_& native) {
    native.def("feed_arrays", &投喂数组, "obs"_a, "time"_a, "open"_a, "high"_a, "low"_a, "close"_a, "volume"_a, "done"_a,
               "把等长的一维数组逐行经观察者的分析管线送入（全程释放解释器锁），"
               "done[0] 记下已送入的行数（出错时也是）");
}

}  // namespace kovra::py
