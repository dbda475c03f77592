"""Python scalars under every kind of hint: the engine type and value made, or the exact error."""

import datetime as dt
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm


class Err:
    """An expected DataError with this exact text."""

    def __init__(self, message):
        self.message = message


def check(convert, value, hint, expected, entry="scalar"):
    if isinstance(expected, Err):
        with pytest.raises(vm.DataError) as caught:
            convert(value, hint, entry)
        assert str(caught.value) == expected.message
    else:
        result = convert(value, hint, entry)
        assert (result.type, result.value) == expected
        if expected[1] is not None:
            assert type(result.value) is type(expected[1])


PYTHON_SCALARS = [
    # bool
    (True, None, ("BOOL", True)),
    (False, "BOOL", ("BOOL", False)),
    (True, "INT", Err("Cannot convert bool to INT.")),
    # int: default LONG, narrower targets range-checked, 128-bit only for DECIMAL128
    (1, None, ("LONG", 1)),
    (7, "INT", ("INT", 7)),
    (5, "CHAR", ("CHAR", 5)),
    (5, "BOOL", ("BOOL", True)),
    (0, "BOOL", ("BOOL", False)),
    (200, "BOOL", Err("int cannot be converted because it exceeds the range of BOOL.")),
    (40000, "SHORT", Err("int cannot be converted because it exceeds the range of SHORT.")),
    (2 ** 31, "INT", Err("int cannot be converted because it exceeds the range of INT.")),
    (-2 ** 31, "INT", ("INT", None)),
    (-2 ** 63, None, ("LONG", None)),
    (3, "DOUBLE", ("DOUBLE", 3.0)),
    (3, "FLOAT", ("FLOAT", 3.0)),
    (3, "DATE", ("DATE", dt.date(1970, 1, 4))),
    (1, "TIMESTAMP", ("TIMESTAMP", dt.datetime(1970, 1, 1, 0, 0, 0, 1000))),
    (3, "DECIMAL32(2)", ("DECIMAL32", Decimal("3.00"))),
    (10 ** 9, "DECIMAL32(2)", Err("int cannot be converted because it exceeds the range of DECIMAL32.")),
    (5, "STRING", Err("Cannot convert int to STRING.")),
    (70000, "STRING", Err("int cannot be converted because it exceeds the range of STRING.")),
    (2 ** 63, None, Err("int cannot be converted because it exceeds the range of LONG.")),
    (2 ** 63, "DECIMAL128", ("DECIMAL128", Decimal(2 ** 63))),
    (2 ** 100, "DOUBLE", ("DOUBLE", float(2 ** 100))),
    (2 ** 127, "DECIMAL128", Err("int cannot be converted because it exceeds the range of DECIMAL128.")),
    # float: NaN and infinities are the null of whatever the target is
    (1.5, None, ("DOUBLE", 1.5)),
    (float("nan"), None, ("DOUBLE", None)),
    (float("inf"), "INT", ("INT", None)),
    (1.5, "INT", Err("Cannot convert float to INT.")),
    (1.5, "FLOAT", ("FLOAT", 1.5)),
    (1e300, "FLOAT", ("FLOAT", None)),
    (1.005, "DECIMAL32(2)", ("DECIMAL32", Decimal("1.01"))),
    (1e30, "DECIMAL32(2)", Err("Cannot convert float to DECIMAL32.")),
    # str: parsed for typed targets, the empty text is the null of the target
    ("a", None, ("STRING", "a")),
    ("a", "SYMBOL", ("SYMBOL", "a")),
    ("a", "BLOB", ("BLOB", b"a")),
    ("", "INT", ("INT", None)),
    ("x", "INT", Err("Cannot convert str to INT.")),
    ("a", "CHAR", ("CHAR", 97)),
    ("ab", "CHAR", Err("Cannot convert str to CHAR.")),
    ("2024.01.02", "DATE", ("DATE", dt.date(2024, 1, 2))),
    ("2024-01-02T03:04:05.006", "TIMESTAMP", ("TIMESTAMP", dt.datetime(2024, 1, 2, 3, 4, 5, 6000))),
    ("2024-13-01", "DATE", Err("Cannot convert str to DATE.")),
    ("1.250", "DECIMAL64", ("DECIMAL64", Decimal("1.250"))),
    ("x", "DECIMAL64", Err("Cannot convert str to DECIMAL64.")),
    ("550e8400-e29b-41d4-a716-446655440000", "UUID", ("UUID", "550e8400-e29b-41d4-a716-446655440000")),
    ("1.2.3.4", "IPADDR", ("IPADDR", "1.2.3.4")),
    ("1.2.3", "IPADDR", Err("Cannot convert str to IPADDR.")),
    ("0123456789abcdef0123456789abcdef", "INT128", ("INT128", "0123456789abcdef0123456789abcdef")),
    ("\ud800", None, Err("Cannot convert str to STRING.")),
    # bytes keep every byte, NULs included
    (b"a\x00b", None, ("BLOB", b"a\x00b")),
    (b"ab", "STRING", ("STRING", "ab")),
    # nulls
    (None, None, ("VOID", None)),
    (None, "INT", ("INT", None)),
    (pd.NA, "DOUBLE", ("DOUBLE", None)),
    (pd.NaT, None, ("NANOTIMESTAMP", None)),
    (pd.NaT, "DATE", ("DATE", None)),
    # anything else
    ([1], None, Err("Cannot convert <class 'list'> to Scalar as it is an unsupported python type.")),
    (object(), None, Err("Cannot convert <class 'object'> to Scalar as it is an unsupported python type.")),
]


@pytest.mark.parametrize("value, hint, expected", PYTHON_SCALARS)
def test_python_scalars(convert, value, hint, expected):
    check(convert, value, hint, expected)


DECIMALS = [
    (Decimal("1.25"), None, ("DECIMAL128", Decimal("1.25"))),
    (Decimal("1.25"), "DECIMAL32", ("DECIMAL32", Decimal("1.25"))),
    (Decimal("1.25"), ["DECIMAL64", 4], ("DECIMAL64", Decimal("1.2500"))),
    (Decimal("1.25"), "DOUBLE", ("DOUBLE", 1.25)),
    (Decimal("1.25"), "INT", Err("Cannot convert Decimal to INT.")),
    # digits beyond the target scale are cut, not rounded
    (Decimal("1.239"), "DECIMAL32(2)", ("DECIMAL32", Decimal("1.23"))),
    (Decimal("-1.239"), "DECIMAL32(2)", ("DECIMAL32", Decimal("-1.23"))),
    (Decimal("NaN"), None, ("DECIMAL128", None)),
    (Decimal("-Infinity"), "DECIMAL64(2)", ("DECIMAL64", None)),
    (Decimal("NaN"), "DOUBLE", ("DOUBLE", None)),
    (Decimal("sNaN"), ["BOOL", 0], ("BOOL", None)),
    # mended: a positive exponent is a whole number at scale 0
    (Decimal("1E+2"), None, ("DECIMAL128", Decimal("100"))),
    (Decimal("-0.00"), None, ("DECIMAL128", Decimal("0.00"))),
    # scale limits 9, 18 and 38
    (Decimal("0.123456789"), "DECIMAL32", ("DECIMAL32", Decimal("0.123456789"))),
    (Decimal("0.1234567891"), "DECIMAL32", Err("Scale out of bound (valid range: [0, 9], but get: 10)")),
    (Decimal("1E-18"), "DECIMAL64", ("DECIMAL64", Decimal("1E-18"))),
    (Decimal("1E-19"), "DECIMAL64", Err("Scale out of bound (valid range: [0, 18], but get: 19)")),
    (Decimal("1E-38"), None, ("DECIMAL128", Decimal("1E-38"))),
    (Decimal("1E-39"), None, Err("Scale out of bound (valid range: [0, 38], but get: 39)")),
    # width limits
    (Decimal("3"), "DECIMAL32(9)", Err("Decimal math overflow.")),
    (Decimal("9" * 19), "DECIMAL64", Err("Decimal math overflow.")),
    (Decimal("9" * 38), None, ("DECIMAL128", Decimal("9" * 38))),
    (Decimal("9" * 39), None, Err("Decimal math overflow.")),
]


@pytest.mark.parametrize("value, hint, expected", DECIMALS)
def test_decimals(convert, value, hint, expected):
    check(convert, value, hint, expected)
    if not isinstance(expected, Err) and isinstance(expected[1], Decimal):
        # The scale survives, not only the value.
        assert convert(value, hint, "scalar").value.as_tuple() == expected[1].as_tuple()


MOMENT = dt.datetime(2024, 1, 2, 3, 4, 5, 678901)

TEMPORALS = [
    (MOMENT, None, ("TIMESTAMP", dt.datetime(2024, 1, 2, 3, 4, 5, 678000))),
    (MOMENT, "DATE", ("DATE", dt.date(2024, 1, 2))),
    (MOMENT, "MONTH", ("MONTH", dt.date(2024, 1, 1))),
    (MOMENT, "TIME", ("TIME", dt.time(3, 4, 5, 678000))),
    (MOMENT, "MINUTE", ("MINUTE", dt.time(3, 4))),
    (MOMENT, "SECOND", ("SECOND", dt.time(3, 4, 5))),
    (MOMENT, "DATETIME", ("DATETIME", dt.datetime(2024, 1, 2, 3, 4, 5))),
    (MOMENT, "NANOTIME", ("NANOTIME", (3 * 3600 + 4 * 60 + 5) * 10 ** 9 + 678901000)),
    (MOMENT, "NANOTIMESTAMP", ("NANOTIMESTAMP", 1704164645678901000)),
    (MOMENT, "DATEHOUR", ("DATEHOUR", dt.datetime(2024, 1, 2, 3))),
    (MOMENT, "INT", Err("Unsupported conversion from python datetime.datetime to INT")),
    (dt.date(2024, 1, 2), None, ("DATE", dt.date(2024, 1, 2))),
    (dt.date(2024, 1, 2), "TIMESTAMP", ("TIMESTAMP", dt.datetime(2024, 1, 2))),
    (dt.date(2024, 1, 2), "INT", Err("Unsupported conversion from python datetime.date to INT")),
    (dt.time(10, 30), None, ("NANOTIME", (10 * 3600 + 30 * 60) * 10 ** 9)),
    (dt.time(10, 30), "MONTH", ("MONTH", None)),
    (dt.time(10, 30), "SECOND", ("SECOND", dt.time(10, 30))),
    (dt.time(10, 30), "STRING", Err("Unsupported conversion from python datetime.time to STRING")),
    # edges: year 1, year 9999, before 1970
    (dt.datetime(1, 1, 1), None, ("TIMESTAMP", dt.datetime(1, 1, 1))),
    (dt.date(1, 1, 1), None, ("DATE", dt.date(1, 1, 1))),
    (dt.datetime(9999, 12, 31, 23, 59, 59, 999999), None,
     ("TIMESTAMP", dt.datetime(9999, 12, 31, 23, 59, 59, 999000))),
    (dt.date(9999, 12, 31), "MONTH", ("MONTH", dt.date(9999, 12, 1))),
    (dt.datetime(1969, 12, 31, 23, 59, 59), "DATETIME", ("DATETIME", dt.datetime(1969, 12, 31, 23, 59, 59))),
    (dt.datetime(1969, 12, 31, 23, 59, 59), "NANOTIMESTAMP", ("NANOTIMESTAMP", -10 ** 9)),
    (dt.datetime(1, 1, 1, 1), "DATEHOUR", ("DATEHOUR", dt.datetime(1, 1, 1, 1))),
    # mended: moments outside a type's range raise instead of becoming a silent null
    (dt.datetime(2100, 1, 1), "DATETIME", Err("datetime cannot be converted because it exceeds the range of DATETIME.")),
    (dt.datetime(1600, 1, 1), "NANOTIMESTAMP",
     Err("datetime cannot be converted because it exceeds the range of NANOTIMESTAMP.")),
    # zoned moments are taken as UTC, so one instant gives one value
    (dt.datetime(2024, 1, 1, 12, tzinfo=dt.timezone(dt.timedelta(hours=2))), None,
     ("TIMESTAMP", dt.datetime(2024, 1, 1, 10))),
    (dt.datetime(2024, 1, 1, 10, tzinfo=dt.timezone.utc), None, ("TIMESTAMP", dt.datetime(2024, 1, 1, 10))),
    (dt.time(1, 0, tzinfo=dt.timezone(dt.timedelta(hours=2))), "SECOND", ("SECOND", dt.time(23, 0))),
    (pd.Timestamp("2024-01-02 03:04:05.123456789"), None, ("TIMESTAMP", dt.datetime(2024, 1, 2, 3, 4, 5, 123000))),
    (pd.Timestamp("2024-01-02 03:04:05.123456789"), "NANOTIMESTAMP", ("NANOTIMESTAMP", 1704164645123456789)),
    (pd.Timestamp("2024-01-01 12:00", tz="Europe/Paris"), None, ("TIMESTAMP", dt.datetime(2024, 1, 1, 11))),
]


@pytest.mark.parametrize("value, hint, expected", TEMPORALS)
def test_temporals(convert, value, hint, expected):
    check(convert, value, hint, expected)


NUMPY_SCALARS = [
    (np.bool_(True), None, ("BOOL", True)),
    (np.int8(5), None, ("CHAR", 5)),
    (np.int16(-5), None, ("SHORT", -5)),
    (np.int32(7), None, ("INT", 7)),
    (np.int64(2 ** 40), None, ("LONG", 2 ** 40)),
    (np.int64(2 ** 40), "INT", Err("int64 cannot be converted because it exceeds the range of INT.")),
    (np.int32(7), "DOUBLE", ("DOUBLE", 7.0)),
    (np.float32(2.5), None, ("FLOAT", 2.5)),
    (np.float32("nan"), None, ("FLOAT", None)),
    (np.float32("nan"), "INT", ("INT", None)),
    (np.float64(2.5), None, ("DOUBLE", 2.5)),
    (np.str_("a"), None, ("STRING", "a")),
    (np.uint8(5), None, Err("Cannot convert uint8 to Scalar as it is an unsupported numpy dtype.")),
    (np.float16(1), None, Err("Cannot convert float16 to Scalar as it is an unsupported numpy dtype.")),
    (np.complex128(1), None, Err("Cannot convert complex128 to Scalar as it is an unsupported numpy dtype.")),
    # datetime64 in every unit
    (np.datetime64("2024-01-02", "D"), None, ("DATE", dt.date(2024, 1, 2))),
    (np.datetime64("2024-02", "M"), None, ("MONTH", dt.date(2024, 2, 1))),
    (np.datetime64("1969-12", "M"), None, ("MONTH", dt.date(1969, 12, 1))),
    (np.datetime64("2024-01-02T03:04", "m"), None, ("DATETIME", dt.datetime(2024, 1, 2, 3, 4))),
    (np.datetime64("2024-01-02T03:04:05", "s"), None, ("DATETIME", dt.datetime(2024, 1, 2, 3, 4, 5))),
    (np.datetime64("2024-01-02T03", "h"), None, ("DATEHOUR", dt.datetime(2024, 1, 2, 3))),
    (np.datetime64("2024-01-02T03:04:05.006", "ms"), None, ("TIMESTAMP", dt.datetime(2024, 1, 2, 3, 4, 5, 6000))),
    (np.datetime64("1970-01-01T00:00:00.000007", "us"), None, ("NANOTIMESTAMP", 7000)),
    (np.datetime64(5, "ns"), None, ("NANOTIMESTAMP", 5)),
    (np.datetime64("NaT"), None, ("NANOTIMESTAMP", None)),
    (np.datetime64("NaT", "D"), "TIMESTAMP", ("TIMESTAMP", None)),
    (np.datetime64("2024-01-02", "D"), "TIMESTAMP", ("TIMESTAMP", dt.datetime(2024, 1, 2))),
    # The engine's refusal to cast is a conversion error like the others.
    (np.datetime64(0, "m"), "DECIMAL64", Err("Cannot convert DATETIME to DECIMAL64")),
    (np.datetime64("2024", "Y"), None, Err("Cannot convert datetime64[Y] to Scalar as it is an unsupported numpy dtype.")),
    (np.datetime64("2024-01-01", "W"), None,
     Err("Cannot convert datetime64[W] to Scalar as it is an unsupported numpy dtype.")),
    # mended: far counts raise instead of wrapping
    (np.datetime64(2 ** 40, "m"), None,
     Err("numpy.datetime64 cannot be converted because it exceeds the range of DATETIME.")),
    (np.datetime64(2 ** 62, "us"), None,
     Err("numpy.datetime64 cannot be converted because it exceeds the range of NANOTIMESTAMP.")),
]


@pytest.mark.parametrize("value, hint, expected", NUMPY_SCALARS)
def test_numpy_scalars(convert, value, hint, expected):
    check(convert, value, hint, expected)


def test_wrapped_scalar_is_cast_to_the_hint_and_empty_wrapper_refused(convert):
    wrapped = vm._convert_wrapped(3, "INT")
    assert convert(wrapped, "DOUBLE", "scalar")[:2] == ("SCALAR", "DOUBLE")
    # toConstant hands a wrapped value back untouched, whatever the hint.
    assert convert(wrapped, "DOUBLE")[:2] == ("SCALAR", "INT")
    vector = vm._convert_wrapped([1, 2], None)
    with pytest.raises(vm.DataError, match=r"^Cannot convert VECTOR to SCALAR\.$"):
        convert(vector, None, "scalar")
