"""The read-only properties of the four indicator value classes, shared by the value
and calculator tests."""

import kovra._kovra as K

MACD, RSI, KDJ, BOLL = K.平滑异同移动平均线, K.相对强弱指数, K.随机指标, K.布林带

PROPS = {
    MACD: ["时间戳", "收盘价", "快线周期", "慢线周期", "信号周期", "DIF", "DEA", "MACD柱", "快线EMA", "慢线EMA", "DEA_EMA"],
    RSI: ["时间戳", "收盘价", "周期", "超买阈值", "超卖阈值", "RSI_SMA周期", "RSI", "平均上涨", "平均下跌", "RSI_SMA",
          "上涨幅度", "下跌幅度", "平滑系数", "RSI历史队列"],
    KDJ: ["时间戳", "最高价", "最低价", "收盘价", "N", "M1", "M2", "超买阈值", "超卖阈值", "RSV", "K", "D", "J",
          "前一个RSV", "前一个K", "前一个D", "历史最高价队列", "历史最低价队列"],
    BOLL: ["时间戳", "周期", "标准差倍数", "上轨", "中轨", "下轨"],
}
