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
