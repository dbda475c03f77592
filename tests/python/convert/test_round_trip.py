"""Python -> engine -> Python for every type, and a property test over mixed lists."""

import datetime as dt
from decimal import Decimal

import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

import _velmoracpp as vm

ROUND_TRIPS = [
    ("BOOL", [True, False, None]),
    ("CHAR", [1, -127, None]),
    ("SHORT", [300, -32767, None]),
    ("INT", [70000, -2 ** 31 + 1, None]),
    ("LONG", [2 ** 62, -2 ** 63 + 1, None]),
    ("FLOAT", [1.5, -0.25, None]),
    ("DOUBLE", [1e300, -2.5e-300, None]),
    ("STRING", ["a", "é€😀", ""]),
    ("SYMBOL", ["x", "y", ""]),
    ("BLOB", [b"a\x00b", b"\xff", b""]),
    ("DATE", [dt.date(1, 1, 1), dt.date(9999, 12, 31), dt.date(1969, 12, 31), None]),
    ("MONTH", [dt.date(1, 1, 1), dt.date(2024, 2, 1), None]),
    ("TIME", [dt.time(0, 0), dt.time(23, 59, 59, 999000), None]),
    ("MINUTE", [dt.time(23, 59), None]),
    ("SECOND", [dt.time(12, 0, 1), None]),
    ("DATETIME", [dt.datetime(1901, 12, 14), dt.datetime(2038, 1, 19), None]),
    ("TIMESTAMP", [dt.datetime(1, 1, 1), dt.datetime(9999, 12, 31, 23, 59, 59, 999000),
                   dt.datetime(1960, 6, 1, 12, 30, 0, 1000), None]),
    ("NANOTIME", [1, 86399999999999, None]),
    ("NANOTIMESTAMP", [-2 ** 62, 2 ** 62, None]),
    ("DATEHOUR", [dt.datetime(1, 1, 1, 1), dt.datetime(9999, 12, 31, 23), None]),
    ("UUID", ["550e8400-e29b-41d4-a716-446655440000", ""]),
    ("IPADDR", ["192.168.1.1", "2001:db8::1", ""]),
    ("INT128", ["ffffffffffffffffffffffffffffffff", ""]),
    ("DECIMAL32(3)", [Decimal("-999999.999"), Decimal("0.000"), None]),
    ("DECIMAL64(18)", [Decimal("-9.223372036854775807"), None]),
    ("DECIMAL128(38)", [Decimal("1.70141183460469231731687303715884105727"), None]),
]


@pytest.mark.parametrize("hint, values", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
def test_round_trip(convert, hint, values):
    vector = convert(values, hint, "vector", 0)
    assert vector.value == values
    for value in values:
        assert convert(value, hint, "scalar").value == value
    # The engine's list goes back in under the same hint unchanged.
    assert convert(vector.value, hint, "vector", 0).value == values


plain = st.one_of(
    st.none(), st.booleans(), st.integers(), st.floats(), st.text(max_size=5), st.binary(max_size=5),
    st.decimals(allow_nan=True, places=None), st.dates(), st.datetimes(), st.times(),
)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(st.one_of(plain, st.lists(plain, max_size=3)), max_size=8))
@example([False, Decimal("sNaN")])
def test_mixed_lists_convert_or_raise_data_error(items):
    try:
        form, type_name, scale, value, _ = vm._convert_value(items)
    except vm.DataError:
        return
    assert form == "VECTOR" and len(value) == len(items)
    # Each element comes out as that element converted on its own: under the vector's type
    # for a typed vector (bulk and element paths agree), by itself for an ANY vector.
    hint = None if type_name == "ANY" else [type_name, scale]
    for item, element in zip(items, value):
        entry = "constant" if hint is None else "scalar"
        assert vm._convert_value(item, hint, entry)[3] == element or element != element


def _null_of(type_name):
    return "" if type_name in ("STRING", "SYMBOL") else b"" if type_name == "BLOB" else None


def _nullable(values):
    return st.lists(st.one_of(st.none(), values))


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.one_of(
    _nullable(st.integers(-2 ** 63 + 1, 2 ** 63 - 1)),
    # -DBL_MAX is the DOUBLE null itself, so it cannot come back as a number.
    _nullable(st.floats(allow_nan=False, allow_infinity=False).filter(lambda x: x != -1.7976931348623157e308)),
    _nullable(st.text(alphabet=st.characters(exclude_categories=["Cs"]))),
    _nullable(st.binary()),
    _nullable(st.dates()),
    _nullable(st.datetimes().map(lambda d: d.replace(microsecond=d.microsecond // 1000 * 1000))),
    _nullable(st.decimals(allow_nan=False, allow_infinity=False, places=4, min_value=-10 ** 20, max_value=10 ** 20)),
))
def test_homogeneous_lists_round_trip(items):
    _, type_name, _, value, _ = vm._convert_value(items)
    assert value == [_null_of(type_name) if item is None else item for item in items]
