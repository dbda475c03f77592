"""Engine values back to plain Python objects: counts at the edges of Python's calendar,
decimals, texts that are not valid UTF-8, and the containers."""

import datetime as dt
from decimal import Decimal

import pytest

import _velmoracpp as vm


@pytest.mark.parametrize("count, hint, expected", [
    pytest.param(-719162, "DATE", dt.date(1, 1, 1), id="date-year-1"),
    pytest.param(-719163, "DATE", -719163, id="date-before-year-1-is-int"),
    pytest.param(2932896, "DATE", dt.date(9999, 12, 31), id="date-year-9999"),
    pytest.param(-1, "DATE", dt.date(1969, 12, 31), id="date-before-1970"),
    pytest.param(12, "MONTH", dt.date(1, 1, 1), id="month-year-1"),
    pytest.param(11, "MONTH", 11, id="month-year-0-is-int"),
    pytest.param(2020 * 12 + 1, "MONTH", dt.date(2020, 2, 1), id="month"),
    pytest.param(45296789, "TIME", dt.time(12, 34, 56, 789000), id="time"),
    pytest.param(61, "MINUTE", dt.time(1, 1), id="minute"),
    pytest.param(3661, "SECOND", dt.time(1, 1, 1), id="second"),
    pytest.param(-1, "DATETIME", dt.datetime(1969, 12, 31, 23, 59, 59), id="datetime-before-1970"),
    pytest.param(1, "TIMESTAMP", dt.datetime(1970, 1, 1, 0, 0, 0, 1000), id="timestamp"),
    pytest.param(-1, "TIMESTAMP", dt.datetime(1969, 12, 31, 23, 59, 59, 999000), id="timestamp-before-1970"),
    pytest.param(-17259888, "DATEHOUR", -17259888, id="datehour-year-1-midnight-is-int"),
    pytest.param(-17259887, "DATEHOUR", dt.datetime(1, 1, 1, 1), id="datehour-year-1"),
    pytest.param(5, "NANOTIMESTAMP", 5, id="nanotimestamp-is-int"),
    pytest.param(5, "NANOTIME", 5, id="nanotime-is-int"),
])
def test_temporal_counts(convert, count, hint, expected):
    value = convert(count, hint, "scalar").value
    assert value == expected and type(value) is type(expected)


def test_times_of_a_day_or_more_raise_the_python_error(convert):
    with pytest.raises(ValueError):
        convert(86400, "SECOND", "scalar")


@pytest.mark.parametrize("text, hint, expected", [
    ("-5", "DECIMAL64(0)", (1, (5,), 0)),
    ("-123.45", "DECIMAL32(2)", (1, (1, 2, 3, 4, 5), -2)),
    ("0", "DECIMAL128(3)", (0, (0,), -3)),
    ("170141183460469231731687303715884105727", "DECIMAL128(0)",
     (0, tuple(map(int, "170141183460469231731687303715884105727")), 0)),
])
def test_decimal_tuples(convert, text, hint, expected):
    value = convert(text, hint, "scalar").value
    assert isinstance(value, Decimal) and tuple(value.as_tuple()) == expected


def test_float_and_blob_values(convert):
    assert convert(0.1, "FLOAT", "scalar").value == 0.10000000149011612
    assert convert(b"a\x00b", None, "scalar").value == b"a\x00b"
    assert convert(b"", "BLOB", "scalar").value == b""
    assert convert("", "STRING", "scalar").value == ""


def test_types_without_python_form(convert):
    with pytest.raises(vm.DataError, match=r"^Cannot convert DURATION Scalar to a python object\.$"):
        convert("5m", "DURATION", "scalar")


def test_invalid_utf8_is_dropped_and_logged_escaped_and_bounded(convert):
    result = []
    lines = vm._capture_engine_log(lambda: result.append(convert(b"a\xffb", "STRING", "scalar").value))
    assert result == ["ab"]
    assert [line.split(" :", 1)[1] for line in lines if "<ERROR>" in line] == [
        "Cannot decode data: a\\xFFb, Please encode the string using the UTF-8 format."]
    # Mended: control bytes cannot reach the log and long data is cut.
    lines = vm._capture_engine_log(lambda: convert(b"\x1b[2J\n" + b"\xff" * 500, "STRING", "scalar"))
    (line,) = [line for line in lines if "<ERROR>" in line]
    assert "\x1b" not in line and "\n" not in line
    assert len(line) < 600 and "(505 bytes)" in line


def test_containers(convert):
    assert convert({"b": 2, "a": 1}).value == {"b": 2, "a": 1}
    assert list(convert({"b": 2, "a": 1}).value) == ["b", "a"]
    assert convert({3, 1, 2}).value == {1, 2, 3}
    assert convert([1, None, 3], "INT", "vector", 0).value == [1, None, 3]
    assert convert([True, None], "BOOL", "vector", 0).value == [True, None]
    assert convert(["x", None], "SYMBOL", "vector", 0).value == ["x", ""]


def test_any_elements_come_back_as_value_objects():
    # ANY vectors and ANY-valued dictionaries hold engine values; they come back wrapped.
    items = vm._to_python([1, "a", [2, 3]], None)
    assert len(items) == 3 and all(isinstance(item, vm.Constant) for item in items)
    values = vm._to_python({"a": 1, "b": "x"}, None)
    assert list(values) == ["a", "b"] and all(isinstance(v, vm.Constant) for v in values.values())
    # Typed vectors come back as plain values.
    assert vm._to_python([1, 2], None) == [1, 2]
