"""kovra 缠论分析引擎: 逐根K线增量分解为合并K线、分型、笔、线段、中枢、背驰与买卖点"""

from collections.abc import Sequence
import os
from typing import Any

from kovra import 内部故障 as _内部故障


def get_分型模式() -> bool:
    """获取分型模式（True: 分型使用构造时的值）"""

def set_分型模式(value: bool) -> None:
    """设置分型模式"""

def get_扩展线段模式() -> bool:
    """获取扩展线段模式"""

def set_扩展线段模式(value: bool) -> None:
    """设置扩展线段模式"""

def get_log_level() -> str:
    """获取日志级别"""

def set_log_level(level: str) -> None:
    """设置日志级别: trace, debug, info, warn, error, off"""

def get_log_mode() -> str:
    """获取日志模式"""

def set_log_mode(mode: str) -> None:
    """设置日志模式: 'off', 'simple', 'tracing'"""

def get_cache_mode() -> str:
    """获取包装缓存模式"""

def set_cache_mode(mode: str) -> None:
    """设置包装缓存模式: 'thread_local', 'global'（只能在首次使用前设置一次）"""

class 相对方向:
    """相对方向: 后一价格区间相对前一区间的关系（向上、向下、缺口、衔接、包含）"""

    @staticmethod
    def 分析(前高: float, 前低: float, 后高: float, 后低: float) -> 相对方向:
        """判断后一区间相对前一区间的方向"""

    @staticmethod
    def 从序列中机选(数量: int, 可选方向: Sequence[相对方向], 可重复: bool = True) -> list[相对方向]:
        """从可选方向中随机选取 数量 个方向"""

    def 翻转(self) -> 相对方向:
        """返回相反方向（同 翻转为 同）"""

    def 是否向上(self) -> bool:
        """向上、向上缺口、衔接向上"""

    def 是否向下(self) -> bool:
        """向下、向下缺口、衔接向下"""

    def 是否包含(self) -> bool:
        """顺、逆、同"""

    def 是否缺口(self) -> bool:
        """向上缺口、向下缺口"""

    def 是否衔接(self) -> bool:
        """衔接向上、衔接向下"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __lt__(self, other: object, /) -> bool: ...

    def __le__(self, other: object, /) -> bool: ...

    def __gt__(self, other: object, /) -> bool: ...

    def __ge__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    def __reduce__(self) -> tuple:
        """pickle 支持 — 通过 getattr(类, 名称) 重建实例"""

    向上: 相对方向 = ...

    向下: 相对方向 = ...

    向上缺口: 相对方向 = ...

    向下缺口: 相对方向 = ...

    衔接向上: 相对方向 = ...

    衔接向下: 相对方向 = ...

    顺: 相对方向 = ...

    逆: 相对方向 = ...

    同: 相对方向 = ...

    __members__: dict = ...

class 分型结构:
    """分型结构: 三根相邻区间构成的形态（上、下、顶、底、散）"""

    @staticmethod
    def 分析(左: Any, 中: Any, 右: Any, 可以逆序包含: bool = False, 忽视顺序包含: bool = False) -> 分型结构 | None:
        """由左、中、右三个带 高/低 属性的对象判断分型结构；无形态时返回 None"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __lt__(self, other: object, /) -> bool: ...

    def __le__(self, other: object, /) -> bool: ...

    def __gt__(self, other: object, /) -> bool: ...

    def __ge__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    def __reduce__(self) -> tuple:
        """pickle 支持 — 通过 getattr(类, 名称) 重建实例"""

    上: 分型结构 = ...

    下: 分型结构 = ...

    顶: 分型结构 = ...

    底: 分型结构 = ...

    散: 分型结构 = ...

    __members__: dict = ...

class 缺口:
    """缺口: 价格区间，高 > 低"""

    def __init__(self, 高: float, 低: float) -> None: ...

    @property
    def 高(self) -> float:
        """上沿"""

    @高.setter
    def 高(self, arg: float, /) -> None: ...

    @property
    def 低(self) -> float:
        """下沿"""

    @低.setter
    def 低(self, arg: float, /) -> None: ...

    @staticmethod
    def 居中截取区间(起点: float, 终点: float, 比例: float = 0.15) -> 缺口 | None:
        """取 起点 与 终点 之间以中点为中心、半宽为 比例×区间宽度 的子区间"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, arg: 缺口, /) -> bool: ...

    def __ne__(self, arg: 缺口, /) -> bool: ...

    def __lt__(self, arg: 缺口, /) -> bool: ...

    def __le__(self, arg: 缺口, /) -> bool: ...

    def __gt__(self, arg: 缺口, /) -> bool: ...

    def __ge__(self, arg: 缺口, /) -> bool: ...

    def __hash__(self) -> int: ...

    def __reduce__(self) -> tuple:
        """pickle 支持 — 通过 cls(高, 低) 重建实例"""

class 买卖点类型:
    """买卖点类型 — Kovra的三类买卖点及扩展类型。"""

    @property
    def 是买点(self) -> bool:
        """判断是否为买入类型（名称中含"买"字）"""

    @property
    def 是卖点(self) -> bool:
        """判断是否为卖出类型（名称中含"卖"字）"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __lt__(self, other: object, /) -> bool: ...

    def __le__(self, other: object, /) -> bool: ...

    def __gt__(self, other: object, /) -> bool: ...

    def __ge__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    def __reduce__(self) -> tuple:
        """pickle 支持 — 通过 getattr(类, 名称) 重建实例"""

    一买: 买卖点类型 = ...

    一卖: 买卖点类型 = ...

    二买: 买卖点类型 = ...

    二卖: 买卖点类型 = ...

    三买: 买卖点类型 = ...

    三卖: 买卖点类型 = ...

    T1买: 买卖点类型 = ...

    T1卖: 买卖点类型 = ...

    T1P买: 买卖点类型 = ...

    T1P卖: 买卖点类型 = ...

    T2买: 买卖点类型 = ...

    T2卖: 买卖点类型 = ...

    T2S买: 买卖点类型 = ...

    T2S卖: 买卖点类型 = ...

    T3A买: 买卖点类型 = ...

    T3A卖: 买卖点类型 = ...

    T3B买: 买卖点类型 = ...

    T3B卖: 买卖点类型 = ...

    __members__: dict = ...

def 转化为时间戳(ts: object | None) -> int:
    """
    将 int、float、时间文本（%Y-%m-%dT%H:%M:%S、%Y-%m-%d %H:%M:%S、%Y-%m-%d，按 UTC）或带 timestamp() 的对象转化为 Unix 秒
    """

def 转化为时间戳_数字(ts: object | None) -> int:
    """
    将 int、float、时间文本（%Y-%m-%dT%H:%M:%S、%Y-%m-%d %H:%M:%S、%Y-%m-%d，按 UTC）或带 timestamp() 的对象转化为 Unix 秒
    """

class Kovra配置:
    """缠论分析的全部参数（74 个字段）"""

    def __init__(self, **kwargs: Any) -> None:
        """以默认值为底，按关键字参数设置字段"""

    def __getattr__(self, name: str, /) -> Any: ...

    def __setattr__(self, name: str, value: Any, /) -> None: ...

    def __delattr__(self, name: str, /) -> None: ...

    def __getstate__(self) -> dict: ...

    def __setstate__(self, state: object | None) -> None: ...

    def __dir__(self) -> list: ...

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    @staticmethod
    def 不推送() -> Kovra配置:
        """默认配置，但关闭内部中枢图显与全部展示、推送开关（纯计算用）"""

    def to_dict(self) -> dict:
        """字段名到值的新字典"""

    def to_json(self) -> str:
        """json.dumps(to_dict())"""

    def 保存配置(self, path: str | os.PathLike[str] = ...) -> None:
        """把 to_json() 写入 path（默认 "Kovra配置.json"），先写同目录临时文件再改名"""

    @staticmethod
    def 加载配置(path: str | os.PathLike[str] = ...) -> Kovra配置:
        """读取 UTF-8 文件 path（默认 "Kovra配置.json"），按 from_json 构造"""

    @staticmethod
    def from_json(json_str: str) -> Kovra配置:
        """由 JSON 对象文本构造；缺少的字段取默认值"""

    @staticmethod
    def from_dict(data: dict) -> Kovra配置:
        """由字典构造；非字段的键被忽略"""

    def model_copy(self, update: dict | None = None) -> Kovra配置:
        """复制，并以 update 的条目覆盖"""

    def 对比(self, other: Kovra配置) -> dict:
        """值不同的字段（按展示顺序）: 字段名 -> other 的值"""

    @staticmethod
    def 按序号重组字典(默认配置: Any, 原始字典: dict) -> dict:
        """按 默认配置 的键序取 原始字典 的值，缺者取默认"""

class 指标容器:
    """每根K线的指标快照: 名称 -> MACD/RSI/KDJ/BOLL 值或均线、单值映射"""

    def __init__(self) -> None:
        """含六个标准名称的新容器（macd、rsi、kdj、boll 无值，均线、单值 为空映射）"""

    def 获取(self, 名称: str) -> 平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带 | dict[str, float] | None:
        """名称下条目的副本；名称不存在或无值时为 None"""

    def 设置(self, 名称: str, 值: 平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带) -> None:
        """在名称下存入值的副本（替换原条目）"""

    def 包含(self, 名称: str) -> bool:
        """名称是否为容器的键（含无值的名称）"""

    def __contains__(self, 名称: str) -> bool: ...

    def keys(self) -> list[str]:
        """全部名称（含无值的名称）"""

    def __getitem__(self, 名称: str) -> 平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带 | dict[str, float]: ...

    def __getattr__(self, 名称: str) -> 平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带 | dict[str, float]: ...

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 指标:
    """按计算方式从K线取价"""

    @staticmethod
    def K线取值(k线: object | None, 指标计算方式: str) -> float:
        """读取对象的 开盘价、高、低、收盘价 属性，按计算方式取值（未知方式取收盘价）"""

class 均线工具:
    """K线序列的增量 SMA / EMA"""

    @staticmethod
    def 增量SMA(普K序列: Sequence[K线], period: int, 计算方式: str) -> float:
        """末根K线的简单移动平均；前一根K线存有 SMA_{period} 时增量计算"""

    @staticmethod
    def 增量EMA(普K序列: Sequence[K线], period: int, 计算方式: str, 前值: float | None = None) -> float:
        """末根K线的指数移动平均；无前值时为末根K线的价格"""

class 平滑异同移动平均线:
    """MACD 值: 快慢 EMA、DIF、DEA 与 MACD柱，由前值与新价格增量计算"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用 首次计算 或 增量计算"""

    @property
    def 时间戳(self) -> str:
        """K线时间（秒）的十进制文本"""

    @property
    def 收盘价(self) -> float:
        """本值所用价格（按计算方式取得）"""

    @property
    def 快线周期(self) -> int:
        """快线周期"""

    @property
    def 慢线周期(self) -> int:
        """慢线周期"""

    @property
    def 信号周期(self) -> int:
        """信号周期"""

    @property
    def DIF(self) -> float | None:
        """快线EMA - 慢线EMA"""

    @property
    def DEA(self) -> float | None:
        """信号线: DIF 的 EMA"""

    @property
    def MACD柱(self) -> float:
        """DIF - DEA"""

    @property
    def 快线EMA(self) -> float | None:
        """价格的快线 EMA"""

    @property
    def 慢线EMA(self) -> float | None:
        """价格的慢线 EMA"""

    @property
    def DEA_EMA(self) -> float | None:
        """信号线的 EMA 状态（等于 DEA）"""

    @staticmethod
    def 首次计算(初始收盘价: float, 初始时间: int, 快线周期: int | None = None, 慢线周期: int | None = None, 信号周期: int | None = None) -> 平滑异同移动平均线:
        """由一个价格开始新的 MACD 序列（周期缺省 12、26、9）"""

    @staticmethod
    def 首次计算_K线(k线: object | None, 计算方式: str, 快线周期: int | None = None, 慢线周期: int | None = None, 信号周期: int | None = None) -> 平滑异同移动平均线:
        """以K线按计算方式所取价格与其时间戳开始新的 MACD 序列"""

    @staticmethod
    def 增量计算(前一个MACD: 平滑异同移动平均线, 当前收盘价: float, 当前时间: int) -> 平滑异同移动平均线:
        """由前值与新价格计算下一个 MACD 值"""

    @staticmethod
    def 增量计算_K线(前一个MACD: 平滑异同移动平均线, 当前K线: object | None, 计算方式: str) -> 平滑异同移动平均线:
        """由前值与K线按计算方式所取价格计算下一个 MACD 值"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 相对强弱指数:
    """RSI 值（Wilder 平滑），可带 RSI 的简单移动平均，由前值与新价格增量计算"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用 首次计算 或 增量计算"""

    @property
    def 时间戳(self) -> str:
        """K线时间（秒）的十进制文本"""

    @property
    def 收盘价(self) -> float:
        """本值所用价格（按计算方式取得）"""

    @property
    def 周期(self) -> int:
        """RSI 周期"""

    @property
    def 超买阈值(self) -> float:
        """超买阈值"""

    @property
    def 超卖阈值(self) -> float:
        """超卖阈值"""

    @property
    def RSI_SMA周期(self) -> int | None:
        """RSI 移动平均周期；None 表示不计算"""

    @property
    def RSI(self) -> float | None:
        """RSI（0..100）；首值为 None"""

    @property
    def 平均上涨(self) -> float | None:
        """平滑后的平均上涨"""

    @property
    def 平均下跌(self) -> float | None:
        """平滑后的平均下跌"""

    @property
    def RSI_SMA(self) -> float | None:
        """最近 RSI_SMA周期 个 RSI 的平均"""

    @property
    def 上涨幅度(self) -> float:
        """本步上涨幅度"""

    @property
    def 下跌幅度(self) -> float:
        """本步下跌幅度"""

    @property
    def 平滑系数(self) -> float:
        """1 / 周期"""

    @property
    def RSI历史队列(self) -> list[float]:
        """移动平均窗口内的 RSI（新列表，旧在前）"""

    @staticmethod
    def 首次计算(初始收盘价: float, 初始时间: int, 周期: int | None = None, 超买阈值: float | None = None, 超卖阈值: float | None = None, RSI_SMA周期: int | None = None) -> 相对强弱指数:
        """由一个价格开始新的 RSI 序列（缺省 周期 14、阈值 70/30、无移动平均）"""

    @staticmethod
    def 首次计算_K线(k线: object | None, 计算方式: str, 周期: int | None = None, 超买阈值: float | None = None, 超卖阈值: float | None = None, RSI_SMA周期: int | None = None) -> 相对强弱指数:
        """以K线按计算方式所取价格与其时间戳开始新的 RSI 序列"""

    @staticmethod
    def 增量计算(前一个RSI: 相对强弱指数, 当前收盘价: float, 当前时间: int) -> 相对强弱指数:
        """由前值与新价格计算下一个 RSI 值"""

    @staticmethod
    def 增量计算_K线(前一个RSI: 相对强弱指数, 当前K线: object | None, 计算方式: str) -> 相对强弱指数:
        """由前值与K线按计算方式所取价格计算下一个 RSI 值"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 随机指标:
    """KDJ 值: 最近 N 根K线的 RSV 与 K、D、J，由前值与新K线的高、低、收增量计算"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用 首次计算 或 增量计算"""

    @property
    def 时间戳(self) -> str:
        """K线时间（秒）的十进制文本"""

    @property
    def 最高价(self) -> float:
        """本K线最高价"""

    @property
    def 最低价(self) -> float:
        """本K线最低价"""

    @property
    def 收盘价(self) -> float:
        """本K线收盘价"""

    @property
    def N(self) -> int:
        """RSV 窗口长度"""

    @property
    def M1(self) -> int:
        """K 平滑周期"""

    @property
    def M2(self) -> int:
        """D 平滑周期"""

    @property
    def 超买阈值(self) -> float:
        """超买阈值"""

    @property
    def 超卖阈值(self) -> float:
        """超卖阈值"""

    @property
    def RSV(self) -> float | None:
        """未成熟随机值（0..100）；窗口未满时为 None"""

    @property
    def K(self) -> float | None:
        """RSV 的平滑"""

    @property
    def D(self) -> float | None:
        """K 的平滑"""

    @property
    def J(self) -> float | None:
        """3K - 2D"""

    @property
    def 前一个RSV(self) -> float | None:
        """等于本值的 RSV（供下一步使用）"""

    @property
    def 前一个K(self) -> float | None:
        """等于本值的 K"""

    @property
    def 前一个D(self) -> float | None:
        """等于本值的 D"""

    @property
    def 历史最高价队列(self) -> list[float]:
        """最近 N 根K线的最高价（新列表，旧在前）"""

    @property
    def 历史最低价队列(self) -> list[float]:
        """最近 N 根K线的最低价（新列表，旧在前）"""

    @staticmethod
    def 首次计算(初始最高价: float, 初始最低价: float, 初始收盘价: float, 初始时间: int, N: int | None = None, M1: int | None = None, M2: int | None = None, 超买阈值: float | None = None, 超卖阈值: float | None = None) -> 随机指标:
        """由一根K线的高、低、收开始新的 KDJ 序列（缺省 9、3、3，阈值 80/20）"""

    @staticmethod
    def 首次计算_K线(k线: object | None, _计算方式: str, RSV周期: int | None = None, K值平滑周期: int | None = None, D值平滑周期: int | None = None, 超买阈值: float | None = None, 超卖阈值: float | None = None) -> 随机指标:
        """以K线的 高、低、收盘价 与时间戳开始新的 KDJ 序列（_计算方式 不使用）"""

    @staticmethod
    def 增量计算(前一个KDJ: 随机指标, 当前最高价: float, 当前最低价: float, 当前收盘价: float, 当前时间: int) -> 随机指标:
        """由前值与新K线的高、低、收计算下一个 KDJ 值"""

    @staticmethod
    def 增量计算_K线(前一个KDJ: 随机指标, 当前K线: object | None, _计算方式: str) -> 随机指标:
        """由前值与K线的 高、低、收盘价 计算下一个 KDJ 值（_计算方式 不使用）"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 布林带:
    """布林带值: 最近 N 个价格的均值（中轨）与上下 k 倍总体标准差"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用 首次计算 或 增量计算"""

    @property
    def 时间戳(self) -> int:
        """K线时间（秒）"""

    @property
    def 周期(self) -> int:
        """窗口长度 N"""

    @property
    def 标准差倍数(self) -> float:
        """带宽 k（标准差倍数）"""

    @property
    def 上轨(self) -> float:
        """中轨 + k × 标准差"""

    @property
    def 中轨(self) -> float:
        """窗口均值"""

    @property
    def 下轨(self) -> float:
        """中轨 - k × 标准差"""

    @staticmethod
    def 首次计算(k线: object | None, 计算方式: str, 周期: int = 20, 标准差倍数: float = 2.0) -> 布林带:
        """以K线按计算方式所取价格与其时间戳开始新的布林带序列"""

    @staticmethod
    def 增量计算(前一个布林带: 布林带, 当前K线: object | None, 计算方式: str) -> 布林带:
        """由前值与K线按计算方式所取价格计算下一个布林带值"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 指标计算器:
    """逐根K线计算并挂载指标"""

    @staticmethod
    def 计算并挂载(_当前K线: K线, 全序列: Sequence[K线], 配置: Kovra配置) -> None:
        """按配置计算 全序列 末根K线的指标（由前一根K线的同名指标增量计算）并存入其指标容器"""

class K线:
    """原始K线（普K）：一个 OHLCV 样本"""

    def __init__(self, 标识: str = 'bar', 序号: int = 0, 周期: int = 60, 时间戳: int = 0, 高: float = 0.0, 低: float = 0.0, 开盘价: float = 0.0, 收盘价: float = 0.0, 成交量: float = 0.0) -> None: ...

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    @staticmethod
    def 创建普K(标识: str, 时间戳: int, 开盘价: float, 最高价: float, 最低价: float, 收盘价: float, 成交量: float, 序号: int | None = None, 周期: int | None = None) -> K线:
        """由开高低收量创建普K（注意参数顺序：开盘价在最高价、最低价之前）；序号默认 0，周期默认 60"""

    @property
    def 标识(self) -> str: ...

    @property
    def 序号(self) -> int: ...

    @property
    def 周期(self) -> int: ...

    @property
    def 时间戳(self) -> int: ...

    @property
    def 高(self) -> float: ...

    @property
    def 低(self) -> float: ...

    @property
    def 开盘价(self) -> float: ...

    @property
    def 收盘价(self) -> float: ...

    @property
    def 成交量(self) -> float: ...

    @property
    def 方向(self) -> 相对方向:
        """收盘价 > 开盘价 为 相对方向.向上，否则 相对方向.向下"""

    @property
    def macd(self) -> 平滑异同移动平均线 | None:
        """指标容器中 "macd" 的副本，没有时为 None"""

    @property
    def rsi(self) -> 相对强弱指数 | None:
        """指标容器中 "rsi" 的副本，没有时为 None"""

    @property
    def kdj(self) -> 随机指标 | None:
        """指标容器中 "kdj" 的副本，没有时为 None"""

    @property
    def 指标(self) -> 指标容器:
        """整个指标容器的副本；修改副本不影响K线"""

    def __bytes__(self) -> bytes:
        """48 字节大端记录：时间戳、开盘价、高、低、收盘价、成交量"""

    @staticmethod
    def 读取大端字节数组(字节组: bytes, 周期: int, 标识: str) -> K线 | None:
        """由 48 字节大端记录创建K线；不足 48 字节时返回 None"""

    @staticmethod
    def 保存到DAT文件(路径: str | os.PathLike, K线序列: Sequence[K线]) -> None:
        """把每根K线的 48 字节记录依次写入 路径（创建或截断）"""

    @staticmethod
    def 截取(序列: Sequence[K线], 始: K线, 终: K线) -> list[K线]:
        """从 始 到 终（含两端）的K线；按同一对象或相同时间戳定位"""

    @staticmethod
    def 获取MACD(k线序列: Sequence[K线], 始: K线, 终: K线) -> dict[str, float]:
        """始 到 终 的 MACD 柱面积：阳、阴、合、总"""

    def 根据当前K线生成新K线(self, 方向: Any, 居中: bool = False) -> K线:
        """按方向随机生成下一根K线（居中时取固定偏移），用于随机回测"""

class KovraK线:
    """合并K线：经包含处理后的K线"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用 创建KovraK"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    @staticmethod
    def 创建KovraK(时间戳: int, 高: float, 低: float, 方向: 相对方向, 结构: 分型结构 | None, 原始序号: int, 普k: K线, 之前: KovraK线 | None = None) -> KovraK线:
        """新建合并K线；给出 之前 时序号为其序号 + 1，且新区间必须严格高于或低于 之前"""

    @staticmethod
    def 分析(当前K线: K线, KovraK序列: list, 普K序列: list, 配置: Kovra配置) -> tuple[str, 分型 | None]:
        """
        把 当前K线 的副本加入 普K序列 并做包含处理与分型标记（两个列表原地修改）；返回 (状态, 候选分型)，状态为 新建、创建、替换 或 兼并
        """

    @staticmethod
    def 时间戳对齐(基线: Sequence[KovraK线], k线: KovraK线) -> int:
        """在另一周期的合并K线 基线 中找与 k线 时间相容且分型特征值相同者的时间戳；没有时为 k线.时间戳"""

    @staticmethod
    def 截取(序列: Sequence[KovraK线], 始: KovraK线, 终: KovraK线) -> list[KovraK线]:
        """从 始 到 终（含两端）的合并K线；按同一对象或相同时间戳定位"""

    @property
    def 序号(self) -> int: ...

    @property
    def 时间戳(self) -> int: ...

    @property
    def 高(self) -> float: ...

    @property
    def 低(self) -> float: ...

    @property
    def 周期(self) -> int: ...

    @property
    def 标识(self) -> str: ...

    @property
    def 分型特征值(self) -> float:
        """顶与上取高，底与下取低；创建时为 高"""

    @property
    def 原始起始序号(self) -> int: ...

    @property
    def 原始结束序号(self) -> int: ...

    @property
    def 方向(self) -> 相对方向:
        """最后并入的普K的方向"""

    @property
    def 分型(self) -> 分型结构 | None:
        """分型标记，未标记时为 None"""

    @property
    def 标的K线(self) -> K线:
        """代表本合并K线的普K（同一对象）"""

    @property
    def 与MACD柱子匹配(self) -> bool:
        """上/顶: MACD柱 > 0；下/底: MACD柱 < 0"""

    @property
    def 与RSI匹配(self) -> bool:
        """上/顶: RSI > RSI_SMA；下/底: RSI < RSI_SMA"""

    @property
    def 与KDJ匹配(self) -> bool:
        """上/顶: K > D；下/底: K < D"""

    @property
    def 镜像(self) -> KovraK线:
        """各字段的副本组成的新合并K线（标的K线 为同一普K）"""

    @property
    def 买卖点信息(self) -> set[str]:
        """买卖点标签集合；同一对象每次读取返回同一个 set"""

class 分型:
    """分型：左、中、右三根相邻合并K线构成的转折（顶、底）或延续（上、下）"""

    def __init__(self, 左: KovraK线 | None, 中: KovraK线, 右: KovraK线 | None) -> None:
        """由左、中、右合并K线构造；左右都给出时三者时间戳必须严格递增"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    @property
    def 左(self) -> KovraK线 | None:
        """左侧合并K线，没有时为 None"""

    @property
    def 中(self) -> KovraK线:
        """中间（转折）合并K线"""

    @property
    def 右(self) -> KovraK线 | None:
        """右侧合并K线，没有时为 None"""

    @property
    def 结构(self) -> 分型结构:
        """分型模式开: 构造时的结构；关: 中 当前的分型标记（未标记为 散）"""

    @property
    def 时间戳(self) -> int:
        """分型模式开: 构造时的时间戳；关: 中 当前的时间戳"""

    @property
    def 分型特征值(self) -> float:
        """分型模式开: 构造时的分型特征值；关: 中 当前的分型特征值"""

    @property
    def 关系组(self) -> tuple[相对方向, 相对方向, 相对方向] | None:
        """(左→中, 中→右, 左→右) 三个相对方向；缺左或右时为 None"""

    @property
    def 强度(self) -> str:
        """强、中、弱 或 未知（按右相对左的方向）"""

    @property
    def 与MACD柱子分型匹配(self) -> bool:
        """底: 中的 MACD柱 严格低于左右；顶: 严格高于左右"""

    @staticmethod
    def 判断分型(左: 分型, 右: 分型, 模式: str = '中') -> bool:
        """左 与 右 是否为同一个分型"""

    @staticmethod
    def 从KovraK序列中获取分型(K线序列: Sequence[KovraK线], 中: KovraK线) -> 分型 | None:
        """以 中 在 K线序列 中的前后相邻合并K线构造分型；不在序列中时为 None"""

    @staticmethod
    def 向序列中添加(分型序列: Any, 当前分型: 分型) -> None:
        """调用 分型序列.append(当前分型)；不做检查"""

class 虚线:
    """虚线：两个分型之间的线（笔、线段、扩展线段）"""

    def __init__(self, 序号: int, 标识: str, 文: 分型, 武: 分型, 级别: int, 有效性: bool = True) -> None:
        """由序号、标识、起止分型与级别构造；其余字段取初始值"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    @property
    def 序号(self) -> int:
        """在所属序列中的位置编号"""

    @property
    def 级别(self) -> int:
        """级别：笔为 1，线段为元素级别 + 1"""

    @property
    def 标识(self) -> str:
        """种类标识：笔、线段、线段<…> 等"""

    @property
    def 模式(self) -> str:
        """模式标识，通常为 文武"""

    @property
    def 图表标题(self) -> str:
        """文.中.标识:文.中.周期:标识:序号"""

    @property
    def 文(self) -> 分型:
        """起点分型"""

    @property
    def 武(self) -> 分型:
        """终点分型（延伸时原地替换）"""

    @property
    def 方向(self) -> 相对方向:
        """顶→下/底 为 向下，底→上/顶 为 向上；其余组合为内部故障"""

    @property
    def 高(self) -> float:
        """最高价（取自分型的中间合并K线）"""

    @property
    def 低(self) -> float:
        """最低价（取自分型的中间合并K线）"""

    @property
    def 有效性(self) -> bool:
        """为 False 时已被算法作废"""

    @property
    def 短路修正(self) -> bool:
        """线段是否被修正提前结束"""

    @property
    def 确认K线(self) -> KovraK线 | None:
        """确认时的合并K线，没有时为 None"""

    @property
    def 前一缺口(self) -> 缺口 | None:
        """前一线段第一、二特征元素之间的缺口，没有时为 None"""

    @property
    def 前一结束位置(self) -> 虚线 | None:
        """前一线段结束处的线，没有时为 None"""

    @property
    def 基础序列(self) -> list[虚线]:
        """构成本线的低一级线（笔为空）"""

    @property
    def 笔序列(self) -> list[虚线]:
        """基础序列 的别名"""

    @property
    def 特征序列(self) -> list[线段特征 | None]:
        """特征序列分型的左、中、右三个元素，缺位为 None"""

    @property
    def 实_中枢序列(self) -> list[中枢]:
        """结束点之前的中枢"""

    @property
    def 虚_中枢序列(self) -> list[中枢]:
        """结束点之后的中枢"""

    @property
    def 合_中枢序列(self) -> list[中枢]:
        """全部元素上的中枢"""

    def 之前是(self, 之前: 虚线) -> bool:
        """标识相同且 之前.武 就是 self.文"""

    def 之后是(self, 之后: 虚线) -> bool:
        """标识相同且 self.武 就是 之后.文"""

    def 获取普K序列(self, 观察员: 观察者) -> list[K线]:
        """观察者普通K线序列中 文 到 武 的原始K线；按身份找不到时回退到序号区间"""

    def 获取KovraK序列(self, 观察员: 观察者) -> list[KovraK线]:
        """观察者KovraK线序列中 文.中 到 武.中 的合并K线；任一不在时为空"""

    def 获取数据文本(self) -> str:
        """转存用的一行文本：标识、序号、级别、文、武、有效性；线段另有元素数、特征序列状态、分割序列、内部中枢、模式、前一缺口、前一结束位置、短路修正"""

    @staticmethod
    def 获取_武(实线: 虚线) -> 分型:
        """笔级别的真实终点分型：沿 基础序列 的最后一项下降到笔"""

    @staticmethod
    def 创建笔(文: 分型, 武: 分型, 有效性: bool = True) -> 虚线:
        """序号 0、标识 笔、级别 1 的新笔"""

    @staticmethod
    def 创建线段(虚线序列: Sequence[虚线]) -> 虚线:
        """由单数（至少 3）条线构造线段"""

    @staticmethod
    def 计算MACD柱子均值(普K序列: Sequence[K线], 实线: 虚线) -> float:
        """
        线内各K线 |MACD柱| 之和除以线内K线数（无 MACD 的K线只计入分母）；空区间为 0.0

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 计算MACD柱子均值_阳(普K序列: Sequence[K线], 实线: 虚线) -> float | None:
        """
        线内严格为正的 MACD柱 的均值；没有时为 None

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 计算MACD柱子均值_阴(普K序列: Sequence[K线], 实线: 虚线) -> float | None:
        """
        线内严格为负的 MACD柱 的绝对值均值；没有时为 None

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 武之全量MACD均值(普K序列: Sequence[K线], 实线: 虚线) -> bool:
        """
        武 的 |MACD柱| 严格小于 计算MACD柱子均值

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 武之MACD均值(普K序列: Sequence[K线], 实线: 虚线) -> bool:
        """
        向下的线取 武之MACD均值_阴，否则取 武之MACD均值_阳

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 武之MACD均值_阳(普K序列: Sequence[K线], 实线: 虚线) -> bool:
        """
        武 的 |MACD柱| 严格小于 计算MACD柱子均值_阳

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 武之MACD均值_阴(普K序列: Sequence[K线], 实线: 虚线) -> bool:
        """
        武 的 |MACD柱| 严格小于 计算MACD柱子均值_阴

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 武之MACD极值(普K序列: Sequence[K线], 实线: 虚线) -> bool:
        """
        武 的 MACD柱 是否为线内的极值（正取最大，否则取最小）

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def 计算K线序列MACD趋向背驰(普K序列: Sequence[K线], 方向: 相对方向) -> list[bool]:
        """
        计算K线序列的MACD柱/DIF/DEA趋向背驰（三元素判断）

        :param 普K序列: 完整K线序列
        :return: [柱, DIF, DEA] 三个标志
        """

    @staticmethod
    def 计算MACD柱子分段(k线序列: Sequence[K线]) -> list[list[float]]:
        """MACD柱 的同号分段（正: > 0，负: ≤ 0）；首根K线无 MACD 时为空"""

    @staticmethod
    def 密集区域按间隔(交叉标记: Sequence[int], 最大间隔: int = 5, 最少交叉数: int = 3) -> list[tuple[int, int, int]]:
        """
        相邻交叉相距不超过 最大间隔 的交叉归为一组，保留至少 最少交叉数 个交叉的组: (首位置, 末位置, 交叉数)

        交叉标记: 长度为len(macd_list)的列表，0=无交叉, 1=金叉, -1=死叉
        """

    @staticmethod
    def 统计MACD行为(普K序列: Sequence[K线], 最大间隔: int = 8, 最少交叉数: int = 3) -> dict:
        """
        DIF/DEA 上穿下穿零轴次数、金叉死叉次数与密集交叉区域

        :param 普K序列: 完整K线序列
        """

    @staticmethod
    def KovraK买卖点模式(模式: str, KovraK: KovraK线, 配置: Kovra配置) -> bool:
        """
        按 模式 检测KovraK的指标匹配

        :param 模式: "全量", "任意", "配置", "相对" 之一；其他文本为 False
        """

    @staticmethod
    def 买卖点配置匹配(KovraK: KovraK线, 配置: Kovra配置) -> bool:
        """根据配置中的指标开关检测KovraK匹配情况（MACD/KDJ/RSI组合）"""

    @staticmethod
    def 买卖点任意匹配(KovraK: KovraK线) -> bool:
        """MACD、KDJ、RSI 任一匹配（依次检测，遇真即止）"""

    @staticmethod
    def 买卖点全量匹配(KovraK: KovraK线) -> bool:
        """MACD、KDJ、RSI 全部匹配（依次检测，遇假即止）"""

    @staticmethod
    def 买卖点相对匹配(KovraK: KovraK线) -> bool:
        """MACD、KDJ、RSI 至少两项匹配"""

    @staticmethod
    def 买卖意义(实线: 虚线, 观察员: 观察者) -> tuple[bool, str]:
        """
        静止是相对的，而运动是绝对的

        笔、线段 或 线段<线段> 的终点是否有买卖意义，以及原因
        """

class 线段特征:
    """线段特征：线段内与线段反向的线合并而成的特征序列元素"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    @property
    def 序号(self) -> int:
        """编号；静态分析得到的元素为 0"""

    @序号.setter
    def 序号(self, value: int) -> None: ...

    @property
    def 标识(self) -> str:
        """标签；静态分析得到的元素为 特征<虚线>"""

    @标识.setter
    def 标识(self, value: str) -> None: ...

    @property
    def 线段方向(self) -> 相对方向:
        """所属线段的方向"""

    @property
    def 方向(self) -> 相对方向:
        """线段方向 的翻转"""

    @property
    def 基础序列(self) -> list[虚线]:
        """并入本元素的线，按加入顺序"""

    @property
    def 文(self) -> 分型:
        """各线起点分型中的极值（向上线段取最大，否则取最小；相等取时间不早者）"""

    @property
    def 武(self) -> 分型:
        """各线终点分型中的极值（规则同 文）"""

    @property
    def 高(self) -> float:
        """文、武 分型特征值中的较大者"""

    @property
    def 低(self) -> float:
        """文、武 分型特征值中的较小者"""

    @property
    def 图表标题(self) -> str:
        """标识 的副本"""

    @staticmethod
    def 静态分析(虚线序列: Sequence[虚线], 线段方向: 相对方向, 四象: str, 是否忽视: bool = False) -> list[线段特征]:
        """由一串线得到特征序列元素：反向线按包含关系合并，被破坏的分型折叠为一条无效笔"""

class 中枢:
    """中枢：至少三条连续同级别虚线的重叠价格区间"""

    def __init__(self, 序号: int, 标识: str, 级别: int, 基础序列: Sequence[虚线]) -> None:
        """只取 基础序列 的前三条虚线（不足三条时全部取用）；两条第三买卖线为空"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object, /) -> bool: ...

    def __ne__(self, other: object, /) -> bool: ...

    def __hash__(self) -> int: ...

    @property
    def 序号(self) -> int:
        """在所属中枢序列中的位置编号"""

    @property
    def 级别(self) -> int:
        """级别（其虚线的级别）"""

    @property
    def 标识(self) -> str:
        """标识，例如 中枢<笔>"""

    @property
    def 图表标题(self) -> str:
        """文.中.标识:文.中.周期:标识:序号"""

    @property
    def 基础序列(self) -> list[虚线]:
        """构成中枢的虚线（延伸时增长）"""

    @property
    def 第三买卖线(self) -> 虚线 | None:
        """紧接最后一条虚线、以缺口离开中枢的虚线，没有时为 None"""

    @property
    def 本级_第三买卖线(self) -> 虚线 | None:
        """同级别第三买卖线，没有时为 None"""

    @property
    def 离开段(self) -> 虚线:
        """:return: 最后一条虚线"""

    @property
    def 方向(self) -> 相对方向:
        """进入中枢的方向（第一条虚线方向的翻转）"""

    @property
    def 高(self) -> float:
        """:return: 中枢上沿（前三段中虚线高点的最小值）"""

    @property
    def 低(self) -> float:
        """:return: 中枢下沿（前三段中虚线低点的最大值）"""

    @property
    def 高高(self) -> float:
        """全部虚线高点的最大值；没有虚线时为 0.0"""

    @property
    def 低低(self) -> float:
        """全部虚线低点的最小值；没有虚线时为 0.0"""

    @property
    def 文(self) -> 分型:
        """第一条虚线的 文"""

    @property
    def 武(self) -> 分型:
        """最后一条虚线的 武"""

    def 设置第三买卖线(self, 线: 虚线) -> None:
        """设置第三买卖线；中枢仍被引擎共享时本对象先换成自己的副本再修改，引擎中的中枢保持不变"""

    def 获取序列(self) -> list[虚线]:
        """基础序列，设置了第三买卖线时其后再加第三买卖线"""

    def 完整性(self, 虚实: str = '合') -> bool:
        """笔中枢: 是否已有第三买卖线；其他: 离开段的 合_中枢序列（虚实 为 合）或 实_中枢序列 中是否有中枢以缺口远离本中枢"""

    def 当前状态(self) -> str:
        """离开段真实终点的中间合并K线相对中枢: 中枢之上、中枢之下 或 中枢之中"""

    def 获取数据文本(self) -> str:
        """转存用的一行文本"""

    def 获取扩展中枢(self, 扩展中枢: list, 配置: Kovra配置) -> None:
        """当基础序列>=9时，从中枢中提取扩展线段中枢"""

    @staticmethod
    def 基础检查(左: 虚线, 中: 虚线, 右: 虚线) -> bool:
        """左→中→右 首尾相接，且 左 与 右 在一段正长度的区间上重叠"""

    @staticmethod
    def 创建(左: 虚线, 中: 虚线, 右: 虚线, 级别: int, 标识: str = '') -> 中枢:
        """由三条虚线构造中枢（标识 为 前缀 + 中枢<中.标识>）；基础检查 不通过时为内部故障"""

    @staticmethod
    def 分析(虚线序列: Sequence[虚线], 中枢序列: list, 跳过首部: bool = True, 标识: str = '', 层级: int = 0) -> None:
        """在 虚线序列 上增量更新 中枢序列（原地修改：先重新验证最后一个中枢，再延伸并寻找新中枢）"""

    @staticmethod
    def 从序列中获取中枢(虚线序列: Sequence[虚线], 起始方向: 相对方向, 标识: str) -> 中枢 | None:
        """第一条虚线方向为 起始方向 的第一个中枢（级别 0），没有时为 None"""

class 笔:
    """笔：分型序列到笔序列的分析（仅类方法）"""

    @staticmethod
    def 分析(当前分型: 分型 | None, 分型序列: list, 笔序列: list, KovraK序列: Sequence[KovraK线], 普K序列: Sequence[K线], 递归层次: int, 配置: Kovra配置) -> int:
        """以 当前分型 更新 分型序列 与 笔序列（原地修改）；返回所有嵌套修正之后的递归计数"""

    @staticmethod
    def 以文会友(笔序列: Sequence[虚线], 文: 分型) -> 虚线 | None:
        """从前往后第一条 文 为同一分型的笔，没有时为 None"""

    @staticmethod
    def 以武会友(笔序列: Sequence[虚线], 武: 分型) -> 虚线 | None:
        """从后往前第一条 武 为同一分型的笔，没有时为 None"""

    @staticmethod
    def 根据KovraK找笔(笔序列: Sequence[虚线], KovraK: KovraK线, 偏移: int = 1) -> 虚线 | None:
        """从后往前第一条满足 文.中.序号 − 偏移 ≤ KovraK.序号 ≤ 武.中.序号 且周期、标识相同的笔"""

    @staticmethod
    def 获取所有停顿位置(筆: 虚线, 观察员: 观察者) -> list[虚线]:
        """获取笔内所有可能的停顿位置（用于背驰检测）"""

    @staticmethod
    def 是否背驰过(当前筆: 虚线, 观察员: 观察者) -> list[KovraK线]:
        """判断笔内是否发生过MACD趋向背驰"""

class 线段:
    """线段：线序列到线段序列的分析（仅类方法）"""

    @staticmethod
    def 分析(笔序列: Sequence[虚线], 线段序列: list, 配置: Kovra配置, 层级: int = 0, 关系序列: Sequence[相对方向] | None = None) -> None:
        """以 笔序列 增量更新 线段序列（原地修改；失败时列表保持原样）"""

    @staticmethod
    def 扩展分析(虚线序列: Sequence[虚线], 线段序列: list, 配置: Kovra配置) -> None:
        """即同级别分析"""

    @staticmethod
    def 四象(段: 虚线) -> str:
        """老阳、老阴（有前一缺口）或 小阳、少阴（没有）"""

    @staticmethod
    def 获取缺口(段: 虚线) -> 缺口 | None:
        """特征序列左、中元素之间的缺口，没有时为 None"""

    @staticmethod
    def 特征序列状态(段: 虚线) -> tuple[bool, bool, bool]:
        """特征序列左、中、右三个位置是否有元素"""

    @staticmethod
    def 特征分型终结(段: 虚线) -> bool:
        """线段自身的线是否以终结的特征分型结束"""

    @staticmethod
    def 查找贯穿伤(段: 虚线) -> 虚线 | None:
        """查找贯穿伤"""

    @staticmethod
    def 分割序列(段: 虚线, 所属中枢: Any | None = None) -> tuple[list[虚线], list[虚线], list[虚线], 虚线 | None]:
        """将线段基础序列分割为前/后/第三买卖/贯穿伤四部分"""

    @staticmethod
    def 获取内部中枢序列(段: 虚线, 配置: Kovra配置) -> tuple[Any, Any, Any]:
        """获取内部中枢序列"""

    @staticmethod
    def 获取所有停顿位置(段: 虚线, 观察员: 观察者) -> list[虚线]:
        """获取所有停顿位置"""

    @staticmethod
    def 是否背驰过(当前段: 虚线, 观察员: 观察者) -> list[KovraK线]:
        """判断线段内是否发生过背驰（遍历所有停顿位置）"""

    @staticmethod
    def 判断线段内部是否背驰(当前段: 虚线, 观察员: 观察者) -> bool:
        """判断线段内部是否发生背驰（基于内部中枢和MACD）"""

class 背驰分析:
    """背驰分析：进入段与离开段的背驰检测（仅类方法）"""

    @staticmethod
    def MACD背驰(进入段: 虚线, 离开段: 虚线, K线序列: Sequence[K线], 方式: str = '总') -> bool:
        """MACD柱状线面积背驰"""

    @staticmethod
    def MACD背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 方式: str = '总') -> bool:
        """MACD柱状线面积背驰（取观察者的普通K线序列）"""

    @staticmethod
    def 斜率背驰(进入段: 虚线, 离开段: 虚线) -> bool:
        """价格斜率背驰"""

    @staticmethod
    def 测度背驰(进入段: 虚线, 离开段: 虚线) -> bool:
        """价格测度背驰（欧氏距离）"""

    @staticmethod
    def 全量背驰(进入段: 虚线, 离开段: 虚线, 普K序列: Sequence[K线]) -> bool:
        """判断是否满足全部三种背驰条件（MACD + 测度 + 斜率）"""

    @staticmethod
    def 全量背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者) -> bool:
        """判断是否满足全部三种背驰条件（MACD + 测度 + 斜率）（取观察者的普通K线序列）"""

    @staticmethod
    def 任意背驰(进入段: 虚线, 离开段: 虚线, 普K序列: Sequence[K线]) -> bool:
        """判断是否满足任一背驰条件"""

    @staticmethod
    def 任意背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者) -> bool:
        """判断是否满足任一背驰条件（取观察者的普通K线序列）"""

    @staticmethod
    def 任选背驰(进入段: 虚线, 离开段: 虚线, 普K序列: Sequence[K线]) -> bool:
        """三个背驰条件中至少两个满足即视为背驰"""

    @staticmethod
    def 任选背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者) -> bool:
        """三个背驰条件中至少两个满足即视为背驰（取观察者的普通K线序列）"""

    @staticmethod
    def 配置背驰(进入段: 虚线, 离开段: 虚线, 普K序列: Sequence[K线], 配置: Kovra配置) -> bool:
        """根据配置选择对应的背驰检测组合"""

    @staticmethod
    def 配置背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 配置: Kovra配置) -> bool:
        """根据配置选择对应的背驰检测组合（取观察者的普通K线序列）"""

    @staticmethod
    def 背驰模式(进入段: 虚线, 离开段: 虚线, 普K序列: Sequence[K线], 配置: Kovra配置, 模式: str) -> bool:
        """根据模式字符串选择背驰检测策略"""

    @staticmethod
    def 背驰模式_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 配置: Kovra配置, 模式: str) -> bool:
        """根据模式字符串选择背驰检测策略（取观察者的普通K线序列）"""

class 观察者:
    """单周期缠论分析器：逐根接收原始K线，维护合并K线、分型、笔、线段、中枢等全部序列"""

    def __init__(self, *args, **kwargs) -> None:
        """不做任何事，便于子类 __init__ 调用"""

    @property
    def 符号(self) -> str: ...

    @property
    def 周期(self) -> int: ...

    @property
    def 标识(self) -> str:
        """符号:周期，如 btcusd:300"""

    @property
    def 观察员(self) -> 观察者:
        """观察者自身"""

    @property
    def 当前K线(self) -> K线 | None:
        """普通K线序列的最后一根，或 None"""

    @property
    def 当前KovraK(self) -> KovraK线 | None:
        """KovraK线序列的最后一根，或 None"""

    @property
    def 配置(self) -> Kovra配置:
        """附着的配置对象；对它的修改在下一次 增加原始K线 时生效"""

    @配置.setter
    def 配置(self, value: Kovra配置, /) -> None: ...

    @property
    def 普通K线序列(self) -> list[K线]: ...

    @property
    def KovraK线序列(self) -> list[KovraK线]: ...

    @property
    def 分型序列(self) -> list[分型]: ...

    @property
    def 基础KovraK序列(self) -> list[KovraK线]:
        """调用方保管的合并K线序列；设置时整体替换"""

    @基础KovraK序列.setter
    def 基础KovraK序列(self, value: list[KovraK线], /) -> None: ...

    @property
    def 笔序列(self) -> list[虚线]: ...

    @property
    def 笔_中枢序列(self) -> list[中枢]: ...

    @property
    def 线段序列(self) -> list[虚线]: ...

    @property
    def 扩展线段序列(self) -> list[虚线]: ...

    @property
    def 扩展线段序列_线段(self) -> list[虚线]: ...

    @property
    def 线段_线段序列(self) -> list[虚线]: ...

    @property
    def 扩展线段序列_扩展线段(self) -> list[虚线]: ...

    @property
    def 中枢序列(self) -> list[中枢]: ...

    @property
    def 扩展中枢序列(self) -> list[中枢]: ...

    @property
    def 扩展中枢序列_线段(self) -> list[中枢]: ...

    @property
    def 线段_中枢序列(self) -> list[中枢]: ...

    @property
    def 扩展中枢序列_扩展线段(self) -> list[中枢]: ...

    @property
    def 线段序列组(self) -> list[list[虚线]]: ...

    @property
    def 扩展线段序列组(self) -> list[list[虚线]]: ...

    @property
    def 混合扩展线段序列组(self) -> list[list[虚线]]: ...

    @property
    def 中枢序列组(self) -> list[list[中枢]]: ...

    @property
    def 扩展中枢序列组(self) -> list[list[中枢]]: ...

    @property
    def 混合扩展中枢序列组(self) -> list[list[中枢]]: ...

    def 增加原始K线(self, 普K: K线) -> None:
        """接收一根原始K线：先同步附着配置的修改，再运行分析管线（K线被复制，原对象不变）"""

    def 投喂原始数据(self, 时间戳: int, 开: float, 高: float, 低: float, 收: float, 量: float) -> None:
        """以 符号、周期 构造一根K线并经 self.增加原始K线 送入"""

    def 重置基础序列(self) -> None:
        """经 self._重置基础序列 清空全部序列"""

    def 静态重新分析(self) -> None:
        """经 self._静态重新分析 从合并K线重建笔及以上的全部结构"""

    @property
    def 线段分析层次(self) -> int:
        """层数；在下一次 重置基础序列 时生效"""

    @线段分析层次.setter
    def 线段分析层次(self, value: int) -> None: ...

    @property
    def 扩展线段分析层次(self) -> int:
        """层数；在下一次 重置基础序列 时生效"""

    @扩展线段分析层次.setter
    def 扩展线段分析层次(self, value: int) -> None: ...

    @property
    def 混合扩展线段分析层次(self) -> int:
        """层数；在下一次 重置基础序列 时生效"""

    @混合扩展线段分析层次.setter
    def 混合扩展线段分析层次(self, value: int) -> None: ...

    def 加载本地数据(self, 文件路径: str | os.PathLike) -> None:
        """重置后把 48 字节记录的K线文件逐根经 self.投喂原始数据 送入"""

    def 测试_保存数据(self, root: str | os.PathLike | None = None) -> str:
        """经 self._测试_保存数据 把各序列分文件转存为文本，返回其结果"""

    @classmethod
    def 读取数据文件(cls, 文件路径: str | os.PathLike, 配置: Kovra配置 | None = None, 观察员: 观察者 | None = None) -> Any:
        """由文件名 "{符号}-{周期}-{始}-{终}.{扩展名}" 取符号与周期，创建（或设置）观察者并加载文件"""

class 基础买卖点:
    """
    基础买卖点 — 买卖点的数据结构，描述偏离买入/卖出位置的程度。

    偏移: int — 买卖点距当前K线的偏差
    失效偏移: int — 买卖点失效的最大偏差
    有效性: bool — 买卖点是否仍有效
    与MACD柱子匹配: bool|None — 是否与MACD柱状图方向匹配
    与MACD柱子分型匹配: bool|None — 是否与MACD柱分型匹配
    """

    def __init__(self, 类型: 买卖点类型, 当前K线: K线, 买卖点分型: 分型, 备注: str, 中枢破位值: float) -> None:
        """由类型、当前K线、买卖点分型、备注与中枢破位值构造；买卖点K线 取 买卖点分型.中"""

    @property
    def 类型(self) -> 买卖点类型:
        """买卖点类型"""

    @property
    def 当前K线(self) -> K线:
        """识别买卖点时的原始K线"""

    @property
    def 买卖点分型(self) -> 分型:
        """买卖点所在的分型"""

    @property
    def 买卖点K线(self) -> KovraK线:
        """买卖点分型 的中间合并K线"""

    @property
    def 备注(self) -> str:
        """备注文本（可修改）"""

    @备注.setter
    def 备注(self, value: str) -> None: ...

    @property
    def 破位值(self) -> float:
        """中枢破位值"""

    @property
    def 偏移(self) -> int:
        """(参考序号 或 当前K线.序号) − 买卖点K线.序号"""

    @property
    def 失效偏移(self) -> int:
        """失效K线.序号 − 买卖点K线.序号；没有失效K线时为 −1"""

    @property
    def 有效性(self) -> bool:
        """是否有 失效K线"""

    @property
    def 失效K线(self) -> K线 | None:
        """买卖点失效时的原始K线，没有时为 None"""

    @property
    def 终结K线(self) -> K线 | None:
        """买卖点终结时的原始K线，没有时为 None"""

    @property
    def 结构(self) -> 分型结构 | None:
        """分型结构，没有时为 None"""

    @property
    def 与MACD柱子匹配(self) -> bool:
        """买卖点K线.与MACD柱子匹配"""

    @property
    def 与MACD柱子分型匹配(self) -> bool:
        """买卖点分型.与MACD柱子分型匹配"""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

class 买卖点(基础买卖点):
    """买卖点 — 继承 基础买卖点，提供一二三类及扩展类型（T1/T1P/T2/T2S/T3A/T3B）的工厂类方法。"""

    def __init__(self, *args, **kwargs) -> None:
        """不可直接构造：请使用工厂类方法"""

    @staticmethod
    def 一买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 一买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 一卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 一卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 二买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 二买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 二卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 二卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 三买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 三买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 三卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 三卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T1买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T1买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T1卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T1卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T1P买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T1P买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T1P卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T1P卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T2买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T2买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T2卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T2卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T2S买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T2S买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T2S卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T2S卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T3A买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T3A买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T3A卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T3A卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T3B买点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T3B买 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def T3B卖点(买卖点分型: 分型, 当前K线: K线, 标识: str, 备注: str, 中枢破位值: float) -> 买卖点:
        """构造类型为 T3B卖 的买卖点；标识 须为文本，不参与构造"""

    @staticmethod
    def 生成买卖点(特征: str, 序号: str, 级别: str, 买卖点分型: 分型, 当前KovraK: KovraK线) -> 买卖点:
        """
        按 序号（一、二、三、T1、T1P、T2、T2S、T3A、T3B）与分型方向（下/底 为买，其余为卖）生成买卖点；备注 为 {特征}_{级别}{序号}{买卖}，参考序号 取 当前KovraK.序号
        """

class K线合成器:
    """
    K线合成器 — 将小周期K线合成为大周期K线。

    K线合成器(标识, 周期组) — 周期组为升序排列的整数列表（如 [60, 300, 900]）
    投喂K线(普K) — 喂入普通K线，完成事件通过回调分发
    投喂(时间戳, 开盘价, 最高价, 最低价, 收盘价, 成交量) — 快捷入口
    获取当前K线(周期) -> K线|None — 获取指定周期的当前合成结果
    """

    def __init__(self, 标识: str, 周期组: Sequence[int]) -> None:
        """周期组为升序排列的整数列表（如 [60, 300, 900]）；构造时排序"""

    @property
    def 标识(self) -> str:
        """写入每根合成K线的标识"""

    @property
    def 周期组(self) -> list[int]:
        """升序排列的周期（秒）"""

    def 投喂K线(self, 普K: K线) -> None:
        """喂入普通K线（只读取其时间戳与开高低收量），完成事件通过回调分发"""

    def 投喂(self, 时间戳: int, 开: float, 高: float, 低: float, 收: float, 量: float) -> None:
        """快捷入口：由时间戳与开高低收量构造K线并喂入"""

    def 获取当前K线(self, 周期: int) -> K线 | None:
        """获取指定周期的当前合成结果（新的K线对象）；周期不在周期组中或尚无K线时为 None"""

class 立体分析器:
    """
    立体分析器 — 多周期分析器，内部包含 K线合成器 + 每周期一个观察者。
    通过最小周期数据合成大周期，并将各周期分析结果对齐。

    立体分析器(符号, 周期组, 配置?, 配置组?) — 周期组为升序列表（如 [60, 300, 900]）
    配置为默认配置，配置组为各周期独立配置（dict[周期, Kovra配置]）
    投喂K线(普K) — 喂入最小周期K线，自动合成大周期并分发给各周期观察者
    测试_保存数据(root?) — 保存各周期的分析数据到文件
    """

    def __init__(self, 符号: str, 周期组: Sequence[int], 配置: Kovra配置 | None = None, 配置组: dict[int, Kovra配置] | None = None) -> None:
        """周期组排序后至少两个周期；配置为默认配置，配置组为各周期独立配置"""

    def 投喂K线(self, 普K: K线) -> None:
        """喂入最小周期K线，自动合成大周期并分发给各周期观察者；各观察者只收到本周期已完成的K线"""

    def 测试_保存数据(self, root: str | os.PathLike | None) -> None:
        """保存各周期的分析数据到文件：root 为 None 时取环境变量 KOVRA_DATA_DIR，再取系统临时目录"""

    @property
    def 周期组(self) -> list[int]:
        """升序排列的周期（秒）"""

def K线相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两根K线（浮点按容差），返回 (是否一致, 说明)"""

def KovraK线相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两根合并K线（含标的K线），返回 (是否一致, 说明)"""

def 分型相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两个分型（含左中右三根合并K线），返回 (是否一致, 说明)"""

def 虚线相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两条虚线及其全部嵌套结构，返回 (是否一致, 说明)"""

def 线段特征相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两个线段特征（含内部虚线序列），返回 (是否一致, 说明)"""

def 中枢相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """逐字段比较两个中枢（含基础序列与第三买卖线），返回 (是否一致, 说明)"""

def 缺口相等(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]:
    """按容差比较两个缺口的上下沿，返回 (是否一致, 说明)"""

def 观察者相等(a: 观察者, b: 观察者, 浮点容差: float | None) -> tuple[bool, str]:
    """比较两个观察者的K线与分型数量、笔、笔中枢及各级线段与中枢，返回 (是否一致, 说明)；浮点容差 None 即 1e-9"""

def 立体分析器相等(a: 立体分析器, b: 立体分析器, 浮点容差: float | None) -> tuple[bool, str]:
    """逐周期比较两个立体分析器的观察者，返回 (是否一致, 说明)；浮点容差 None 即 1e-9"""
