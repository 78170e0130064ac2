# Stubs of kovra._native, the package's private native module (created inside the
# _kovra extension, entered in sys.modules only).

from typing import Any

import numpy.typing as npt

from ._kovra import 观察者

# ---- table columns (kovra.tables, kovra.chart) ----------------------------------------
# Each reads one sequence under the observer's read lock, the interpreter lock released,
# and returns its columns as new numpy arrays (times in Unix seconds, enumerations as
# integer codes; kovra.tables gives them their names).

def bar_columns(obs: 观察者, indicators: bool = True) -> dict[str, Any]:
    """原始K线的列（index, time, open, high, low, close, volume）与 indicators: 指标列名到数组的字典（indicators=False 时为空字典）"""

def merged_bar_columns(obs: 观察者) -> dict[str, npt.NDArray[Any]]:
    """合并K线的列；direction 为 相对方向 代码，mark 为 分型结构 代码（-1 无）"""

def fractal_columns(obs: 观察者) -> dict[str, npt.NDArray[Any]]:
    """分型序列的列；kind 为 分型结构 代码，strength 0 强、1 中、2 弱、3 未知"""

def line_columns(obs: 观察者, kind: str, level: int = 0) -> dict[str, Any]:
    """一种线（stroke, segment, extended, mixed）一层的列；direction 0 向上、1 向下"""

def hub_columns(obs: 观察者, kind: str, level: int = 0) -> dict[str, Any]:
    """一种中枢一层的列；lines 为各中枢所含线的 序号 依次相接（按 line_count 切分）"""

def level_counts(obs: 观察者) -> dict[str, tuple[int, int]]:
    """各线段族的层数: {'segment': (线层数, 中枢层数), 'extended': ..., 'mixed': ...}"""

# ---- bulk feed (kovra.feed) -------------------------------------------------------------

def feed_arrays(obs: 观察者, time: npt.NDArray[Any], open: npt.NDArray[Any], high: npt.NDArray[Any],
                low: npt.NDArray[Any], close: npt.NDArray[Any], volume: npt.NDArray[Any],
                done: npt.NDArray[Any]) -> None:
    """把等长的一维数组逐行经观察者的分析管线送入（全程释放解释器锁），done[0] 记下已送入的行数（出错时也是）"""
