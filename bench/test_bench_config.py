"""Benchmarks of the configuration record: every change goes through Python's json
module and a strict conversion into the engine record, so these bound what a
parameter sweep pays per configuration.

Run:  pip install '.[bench]' && python -m pytest bench -q
"""

import kovra._kovra as K


def test_construct_with_changes(benchmark):
    cfg = benchmark(K.Kovra配置, 笔内元素数量=7, MACD_参数列表=[["A", 12, 26, 9]], 均线_周期列表=[5, 10, 20])
    assert cfg.笔内元素数量 == 7 and cfg.MACD_参数列表 == [["A", 12, 26, 9]]


def test_assign_one_field(benchmark):
    cfg = K.Kovra配置()

    def run():
        cfg.布林带_周期 = 30
        return cfg

    assert benchmark(run).布林带_周期 == 30


def test_json_round_trip(benchmark):
    cfg = K.Kovra配置(标识="日线")
    back = benchmark(lambda: K.Kovra配置.from_json(cfg.to_json()))
    assert back.对比(cfg) == {}
