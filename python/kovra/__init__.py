"""kovra: incremental Chan-theory chart analysis.

The compiled engine lives in :mod:`kovra._kovra`; its classes and functions are
re-exported here. ``内部故障`` is the exception raised when an engine invariant breaks;
it derives from BaseException, so ``except Exception`` does not catch it.

For tables of bars: :func:`load` reads a CSV, Parquet or bar file (or takes a
DataFrame) and returns an analysed observer; :func:`feed` feeds a table to an observer
in one call; :mod:`kovra.io` reads and writes bar tables; :mod:`kovra.tables` gives every
sequence as a DataFrame and :mod:`kovra.chart` draws them (``pip install 'kovra[chart]'``);
:func:`analyze_many` (:mod:`kovra.batch`) analyses many series in worker processes or on a
Dask cluster.
"""

from . import _kovra
from ._kovra import *  # noqa: F401,F403
from ._kovra import _内部故障 as 内部故障
from .summary import summary
from . import batch, chart, frame, io, tables
from .batch import BatchResult, Series, SeriesResult, analyze_many
from .frame import FeedResult, bars_from, feed, infer_period
from .io import load, read, write

__all__ = [name for name in dir(_kovra) if not name.startswith("_")] + [
    "内部故障", "summary", "frame", "io", "tables", "chart", "FeedResult", "bars_from", "feed", "infer_period",
    "load", "read", "write", "batch", "analyze_many", "Series", "SeriesResult", "BatchResult"]
