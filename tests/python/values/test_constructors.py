"""Typed constructors of the value classes, their defaults and their refusals."""

import decimal

import pytest

import _velmoracpp as vm


@pytest.mark.parametrize(
    ("make", "cls", "text"),
    [
        pytest.param(lambda: vm.Bool(True), vm.Bool, "true", id="bool"),
        pytest.param(lambda: vm.Bool(0), vm.Bool, "false", id="bool-from-truth"),
        pytest.param(lambda: vm.Char("a"), vm.Char, "a", id="char-from-str"),
        pytest.param(lambda: vm.Char(65), vm.Char, "A", id="char-from-int"),
        pytest.param(lambda: vm.Char(321), vm.Char, "A", id="char-int-narrowed"),
        pytest.param(lambda: vm.Short(-300), vm.Short, "-300", id="short"),
        pytest.param(lambda: vm.Int(5), vm.Int, "5", id="int"),
        pytest.param(lambda: vm.Long(2**62), vm.Long, str(2**62), id="long"),
        pytest.param(lambda: vm.Float(1.5), vm.Float, "1.5", id="float"),
        pytest.param(lambda: vm.Double(2), vm.Double, "2", id="double-from-int"),
        pytest.param(lambda: vm.String("x" * 22), vm.String, "x" * 22, id="string-inline"),
        pytest.param(lambda: vm.String("y" * 23), vm.String, "y" * 23, id="string-buffer"),
        pytest.param(lambda: vm.Blob(b"\x01b"), vm.Blob, "\x01b", id="blob"),
        pytest.param(lambda: vm.Int128("e1671797c52e15f763380b45e841ec32"), vm.Int128,
                     "e1671797c52e15f763380b45e841ec32", id="int128"),
        pytest.param(lambda: vm.Date(2024, 1, 31), vm.Date, "2024.01.31", id="date-parts"),
        pytest.param(lambda: vm.Date(1), vm.Date, "1970.01.02", id="date-count"),
        pytest.param(lambda: vm.DateTime(2024, 1, 2, 3, 4, 5), vm.DateTime, "2024.01.02T03:04:05", id="datetime"),
        pytest.param(lambda: vm.Timestamp(2024, 1, 2, 3, 4, 5, 6), vm.Timestamp, "2024.01.02T03:04:05.006",
                     id="timestamp"),
        pytest.param(lambda: vm.NanoTimestamp(2024, 1, 2, 3, 4, 5, 7), vm.NanoTimestamp,
                     "2024.01.02T03:04:05.000000007", id="nanotimestamp"),
        pytest.param(lambda: vm.DateHour(2024, 1, 2, 3), vm.DateHour, "2024.01.02T03", id="datehour"),
        pytest.param(lambda: vm.Duration("5m"), vm.Duration, "5m", id="duration-text"),
        pytest.param(lambda: vm.Duration(5), vm.Duration, "5ns", id="duration-count"),
        pytest.param(lambda: vm.Duration(3, "d"), vm.Duration, "3d", id="duration-unit"),
        pytest.param(lambda: vm.Duration(True), vm.Duration, "1ns", id="duration-bool-is-int"),
        pytest.param(lambda: vm.Point(1.0, 2.0), vm.Point, "(1, 2)", id="point"),
        pytest.param(lambda: vm.Void(), vm.Void, "NULL", id="void"),
    ],
)
def test_constructed_values(make, cls, text):
    value = make()
    assert type(value) is cls
    assert str(value) == text


@pytest.mark.parametrize(
    ("value", "count"),
    [
        pytest.param(vm.Month(2024, 1), 24288, id="month"),
        pytest.param(vm.Minute(1, 30), 90, id="minute"),
        pytest.param(vm.Second(1, 0, 1), 3601, id="second"),
        pytest.param(vm.Time(0, 0, 1, 5), 1005, id="time"),
        pytest.param(vm.NanoTime(0, 0, 1, 5), 1000000005, id="nanotime"),
        pytest.param(vm.Month(24288), 24288, id="month-count"),
    ],
)
def test_multi_part_temporal_arithmetic(engine, value, count):
    # The engine's long() reads the count behind a temporal value.
    assert vm.Session().call("long", value).to_python() == count


@pytest.mark.parametrize(
    "cls",
    [vm.Char, vm.Short, vm.Int, vm.Long, vm.Float, vm.Double, vm.Date, vm.Month, vm.Time, vm.Minute,
     vm.Second, vm.DateTime, vm.Timestamp, vm.NanoTime, vm.NanoTimestamp, vm.DateHour],
    ids=lambda c: c.__name__,
)
def test_no_argument_constructors_give_nulls(cls):
    value = cls()
    assert value.is_null()
    assert value.to_python() is None


def test_text_constructors_default_to_empty():
    assert vm.String().to_python() == ""
    assert vm.String().is_null()
    assert vm.Blob().to_python() == b""
    assert vm.Int128().is_null()
    assert vm.Bool().is_null() and vm.Bool().to_python() is None


def test_double_nan_and_infinity_are_null_but_float_keeps_nan():
    assert vm.Double(float("nan")).is_null()
    assert vm.Double(float("inf")).is_null()
    nan = vm.Float(float("nan"))
    result = nan.to_python()
    assert result is None or result != result


@pytest.mark.parametrize(
    ("make", "error", "message"),
    [
        pytest.param(lambda: vm.Char("ab"), ValueError, None, id="char-two-characters"),
        pytest.param(lambda: vm.Char(""), ValueError, None, id="char-empty"),
        pytest.param(lambda: vm.Short(40000), TypeError, None, id="short-out-of-range"),
        pytest.param(lambda: vm.Int(1.5), TypeError, None, id="int-from-float"),
        pytest.param(lambda: vm.Duration("x"), vm.DataError, "^Cannot convert str to DURATION.$", id="duration-text"),
        pytest.param(lambda: vm.Duration(1.5, "s"), ValueError, "^Value must be an int.$", id="duration-float"),
        pytest.param(lambda: vm.Duration("5"), vm.DataError, "^Cannot convert str to DURATION.$",
                     id="duration-digits-only"),
        pytest.param(lambda: vm.Duration(5, "lightyear"), RuntimeError, "lightyear", id="duration-unit"),
        pytest.param(lambda: vm.Duration(2**31), RuntimeError, None, id="duration-beyond-32-bit"),
        pytest.param(lambda: vm.Int128("xyz"), vm.DataError, "^Cannot convert str to INT128.$", id="int128-text"),
        pytest.param(lambda: vm.Uuid(), TypeError, None, id="uuid-has-no-constructor"),
        pytest.param(lambda: vm.Point(1.0), TypeError, None, id="point-needs-two"),
        pytest.param(lambda: vm.Date(2024, 1), TypeError, None, id="date-two-parts"),
    ],
)
def test_constructor_refusals(make, error, message):
    with pytest.raises(error, match=message):
        make()


@pytest.mark.parametrize(
    ("make", "expected", "scale"),
    [
        pytest.param(lambda: vm.Decimal32(125, 2), decimal.Decimal("1.25"), 2, id="decimal32-raw"),
        pytest.param(lambda: vm.Decimal64(-5, 1), decimal.Decimal("-0.5"), 1, id="decimal64-raw"),
        pytest.param(lambda: vm.Decimal128(10**30, 2), decimal.Decimal(10**28), 2, id="decimal128-raw-wide"),
        pytest.param(lambda: vm.Decimal32(1.25, 2), decimal.Decimal("1.25"), 2, id="decimal32-float"),
        pytest.param(lambda: vm.Decimal64("1.5", 3), decimal.Decimal("1.500"), 3, id="decimal64-text"),
        pytest.param(lambda: vm.Decimal128("3.25", 4), decimal.Decimal("3.2500"), 4, id="decimal128-text"),
        pytest.param(lambda: vm.Decimal64(decimal.Decimal("2.5"), 2), decimal.Decimal("2.50"), 2,
                     id="decimal64-python-decimal"),
        pytest.param(lambda: vm.Decimal32(None, 2), None, 2, id="decimal32-null"),
        pytest.param(lambda: vm.Decimal128(None, 6), None, 6, id="decimal128-null"),
    ],
)
def test_decimal_constructors(make, expected, scale):
    value = make()
    assert value.to_python() == expected
    assert str(value.type).endswith(f"({scale})")


def test_decimal_raw_value_without_scale_counts_as_scale_zero():
    assert repr(vm.Decimal32(7, -2147483648)) == "Decimal32(7, scale=0)"


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: vm.Decimal128("abc", 2), id="decimal128"),
        pytest.param(lambda: vm.Decimal64("abc", 2), id="decimal64"),
        pytest.param(lambda: vm.Decimal32("1.2.3", 2), id="decimal32"),
    ],
)
def test_decimal_text_that_cannot_be_parsed_raises(make):
    with pytest.raises(vm.DataError):
        make()


def test_empty_constructors_hold_nothing(engine):
    for cls in (vm.Vector, vm.AnyVector, vm.ArrayVector, vm.Matrix, vm.Pair, vm.Set, vm.Dictionary, vm.Table,
                vm.Unknown):
        empty = cls()
        with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
            len(empty)
        with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
            str(empty)
