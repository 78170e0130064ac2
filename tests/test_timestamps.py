"""Timestamp conversion: 转化为时间戳 and its second name 转化为时间戳_数字.

Ints pass unchanged, anything float-like is truncated toward zero and saturated to the
int64 range, texts are read as UTC in three fixed layouts, and other objects are asked
for their timestamp().
"""

import calendar
import datetime as dt
import decimal
import enum
import fractions
import math

import pytest

import kovra._kovra as K

INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)
UTC = dt.timezone.utc


@pytest.fixture(params=["转化为时间戳", "转化为时间戳_数字"])
def convert(request):
    """Both names must behave identically, so every case runs through each."""
    return getattr(K, request.param)


def utc_seconds(*fields):
    return calendar.timegm(dt.datetime(*fields).timetuple())


# ---------------------------------------------------------------------------
# integers


class Color(enum.IntEnum):
    RED = 7


class MyInt(int):
    pass


@pytest.mark.parametrize(
    "value, expected",
    [
        (0, 0),
        (1700000000, 1700000000),
        (-1, -1),
        (-1700000000, -1700000000),
        (INT64_MAX, INT64_MAX),
        (INT64_MIN, INT64_MIN),
        (2**53 + 1, 2**53 + 1),  # not representable as a float: must not go through one
        (True, 1),
        (False, 0),
        (Color.RED, 7),
        (MyInt(-42), -42),
    ],
    ids=repr,
)
def test_ints_pass_unchanged(convert, value, expected):
    result = convert(value)
    assert result == expected
    assert type(result) is int


@pytest.mark.parametrize("value", [2**63, INT64_MIN - 1, 10**30, -(10**30)], ids=repr)
def test_ints_beyond_int64_overflow(convert, value):
    with pytest.raises(OverflowError):
        convert(value)


def test_keyword_argument(convert):
    assert convert(ts=5) == 5


# ---------------------------------------------------------------------------
# floats and float-like objects


@pytest.mark.parametrize(
    "value, expected",
    [
        (1700000000.9, 1700000000),
        (1700000000.0, 1700000000),
        (0.999, 0),
        (-0.5, 0),
        (-0.0, 0),
        (-1.9, -1),
        (-1700000000.9, -1700000000),
        (1e18, 10**18),
        (2.0**62, 2**62),
        # the largest float below 2**63 still fits
        (9223372036854774784.0, 9223372036854774784),
        (-(2.0**63), INT64_MIN),
        # beyond the range: saturate instead of wrapping or raising
        (2.0**63, INT64_MAX),
        (1e300, INT64_MAX),
        (-(2.0**64), INT64_MIN),
        (-1e300, INT64_MIN),
        (math.inf, INT64_MAX),
        (-math.inf, INT64_MIN),
        (math.nan, 0),
        (-math.nan, 0),
    ],
    ids=repr,
)
def test_floats_truncate_toward_zero_and_saturate(convert, value, expected):
    result = convert(value)
    assert result == expected
    assert type(result) is int


class MyFloat(float):
    pass


class FloatOnly:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IndexAndFloat(IndexOnly):
    def __float__(self):
        return 0.5


@pytest.mark.parametrize(
    "value, expected",
    [
        (MyFloat(-3.7), -3),
        (decimal.Decimal("1700000000.9"), 1700000000),
        (decimal.Decimal("-1.9"), -1),
        (decimal.Decimal("NaN"), 0),
        (decimal.Decimal("Infinity"), INT64_MAX),
        (decimal.Decimal("-1e30"), INT64_MIN),
        (fractions.Fraction(7, 2), 3),
        (fractions.Fraction(-7, 2), -3),
        (FloatOnly(2.5), 2),
        (FloatOnly(-1e300), INT64_MIN),
        # integer-like objects are exact, even where a float would round
        (IndexOnly(2**53 + 1), 2**53 + 1),
        (IndexOnly(INT64_MIN), INT64_MIN),
        (IndexAndFloat(2**62 + 1), 2**62 + 1),
    ],
    ids=repr,
)
def test_number_protocol_objects(convert, value, expected):
    result = convert(value)
    assert result == expected
    assert type(result) is int


def test_index_object_beyond_int64_overflows(convert):
    with pytest.raises(OverflowError):
        convert(IndexOnly(2**63))


# ---------------------------------------------------------------------------
# texts


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2024-10-15T16:45:00", 1729010700),
        ("2024-10-15 16:45:00", 1729010700),
        ("2024-10-15", 1728950400),
        ("1970-01-01", 0),
        ("1970-01-01T00:00:01", 1),
        ("1969-12-31 23:59:59", -1),
        ("1900-01-01", utc_seconds(1900, 1, 1)),
        ("2024-02-29", utc_seconds(2024, 2, 29)),
        ("2000-02-29T12:00:00", utc_seconds(2000, 2, 29, 12)),
        ("2023-12-31T23:59:59", utc_seconds(2023, 12, 31, 23, 59, 59)),
        ("2038-01-19 03:14:08", 2**31),
        ("9999-12-31T23:59:59", utc_seconds(9999, 12, 31, 23, 59, 59)),
    ],
)
def test_texts_are_utc(convert, text, expected):
    result = convert(text)
    assert result == expected
    assert type(result) is int


@pytest.mark.parametrize(
    "text",
    [
        "2024/10/15",
        "2024.10.15",
        "15-10-2024",
        "20241015",
        "2024-10-15T16:45",
        "2024-10-15 16:45:00.5",
        "2024-10-15T16:45:00.000000",
        "2024-10-15T16:45:00Z",
        "2024-10-15T16:45:00+08:00",
        "2024-10-15T16:45:00 UTC",
        "2024-10-15t16:45:00",
        "2024-10-15  16:45:00",
        "2024-10-15T",
        "2023-02-29",
        "1900-02-29",
        "2024-04-31",
        "2024-13-01",
        "2024-00-10",
        "2024-10-00",
        "2024-10-15T24:00:00",
        "2024-10-15T16:60:00",
        "2024-10-15T16:45:60",
        "2024-10-15x",
        "2024-10-15T16:45:00abc",
        "2024-10-15 ",
        " 2024-10-15",
        "2024-10-15\n",
        "2024-10-15\x00",
        "",
        "1700000000",
        "1700000000.5",
        "nan",
        "2024年10月15日",
    ],
    ids=repr,
)
def test_unparseable_texts(convert, text):
    with pytest.raises(ValueError) as excinfo:
        convert(text)
    assert str(excinfo.value) == f"无法解析时间字符串: {text}"


# ---------------------------------------------------------------------------
# objects with timestamp()


@pytest.mark.parametrize(
    "value, expected",
    [
        (dt.datetime(2024, 10, 15, 16, 45, tzinfo=UTC), 1729010700),
        (dt.datetime(2024, 10, 15, 16, 45, 0, 999999, tzinfo=UTC), 1729010700),
        (dt.datetime(2024, 10, 16, 0, 45, tzinfo=dt.timezone(dt.timedelta(hours=8))), 1729010700),
        (dt.datetime(1970, 1, 1, tzinfo=UTC), 0),
        # -0.5 seconds truncates toward zero, not down to -1
        (dt.datetime(1969, 12, 31, 23, 59, 59, 500000, tzinfo=UTC), 0),
        (dt.datetime(1969, 12, 31, 23, 59, 58, 250000, tzinfo=UTC), -1),
    ],
    ids=str,
)
def test_aware_datetimes(convert, value, expected):
    assert convert(value) == expected


@pytest.mark.parametrize(
    "value",
    [
        dt.datetime(2024, 10, 15, 16, 45),
        dt.datetime(2024, 10, 15, 16, 45, 30, 750000),
        dt.datetime(2001, 3, 4, 5, 6, 7, 1),
    ],
    ids=str,
)
def test_naive_datetimes_follow_their_own_timestamp(convert, value):
    assert convert(value) == math.trunc(value.timestamp())


class Stamped:
    def __init__(self, result):
        self.result = result

    def timestamp(self):
        return self.result


class StampedFloatLike(FloatOnly):
    def timestamp(self):
        return 99


class StampedIndexLike(IndexOnly):
    def timestamp(self):
        return 99


@pytest.mark.parametrize(
    "value, expected",
    [
        (Stamped(1700000000), 1700000000),
        (Stamped(1700000000.9), 1700000000),
        (Stamped(-1.9), -1),
        (Stamped(math.nan), 0),
        (Stamped(math.inf), INT64_MAX),
        (Stamped(decimal.Decimal("12.7")), 12),
        (Stamped(True), 1),
        # the result of timestamp() goes through the float rule
        (Stamped(2**63), INT64_MAX),
        (Stamped(2**53 + 1), 2**53),
        # a number is converted as a number before timestamp() is considered
        (StampedFloatLike(5.5), 5),
        (StampedIndexLike(6), 6),
    ],
    ids=lambda v: repr(getattr(v, "result", v)),
)
def test_timestamp_method_results(convert, value, expected):
    result = convert(value)
    assert result == expected
    assert type(result) is int


@pytest.mark.parametrize("result", ["1700000000", None, b"1", [1], object()], ids=repr)
def test_timestamp_returning_non_number(convert, result):
    with pytest.raises(TypeError) as excinfo:
        convert(Stamped(result))
    assert str(excinfo.value) == "无法获取时间戳"


@pytest.mark.parametrize("error", [KeyError("boom"), ValueError("bad"), OverflowError("big")])
def test_exception_from_timestamp_passes_through(convert, error):
    class Failing:
        def timestamp(self):
            raise error

    with pytest.raises(type(error)) as excinfo:
        convert(Failing())
    assert excinfo.value is error


def test_timestamp_called_without_arguments(convert):
    class Strict:
        def timestamp(self, *args, **kwargs):
            assert args == () and kwargs == {}
            return 3.5

    assert convert(Strict()) == 3


# ---------------------------------------------------------------------------
# objects that cannot be converted


class Shown:
    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text

    def __repr__(self):
        return "<repr must not be used>"


@pytest.mark.parametrize(
    "value",
    [
        None,
        object(),
        [1],
        {"ts": 1},
        b"2024-10-15",
        1 + 2j,
        dt.date(2024, 10, 15),  # no timestamp(); its str() is a date text but is not parsed
        decimal.Decimal("sNaN"),
        Shown("一个对象"),
        Shown("a\x00b"),
    ],
    ids=repr,
)
def test_objects_without_timestamp(convert, value):
    with pytest.raises(ValueError) as excinfo:
        convert(value)
    assert str(excinfo.value) == f"无法转化为时间戳: {value}"


def test_none_message(convert):
    with pytest.raises(ValueError) as excinfo:
        convert(None)
    assert str(excinfo.value) == "无法转化为时间戳: None"
