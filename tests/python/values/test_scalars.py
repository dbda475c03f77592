"""Scalar value classes: text forms, Python values, int and truth rules, NULL_VALUE objects."""

import datetime
import decimal

import pytest

import _velmoracpp as vm

# (script, class, str, repr) for every scalar class, nulls included.
TEXT_FORMS = [
    pytest.param("true", vm.Bool, "true", "Bool(true)", id="bool-true"),
    pytest.param("false", vm.Bool, "false", "Bool(false)", id="bool-false"),
    pytest.param("00b", vm.Bool, "", "Bool(null)", id="bool-null"),
    pytest.param("'a'", vm.Char, "a", "Char(a)", id="char"),
    pytest.param("00c", vm.Char, "", "Char(null)", id="char-null"),
    pytest.param("3h", vm.Short, "3", "Short(3)", id="short"),
    pytest.param("00h", vm.Short, "", "Short(null)", id="short-null"),
    pytest.param("5", vm.Int, "5", "Int(5)", id="int"),
    pytest.param("00i", vm.Int, "", "Int(null)", id="int-null"),
    pytest.param("5l", vm.Long, "5", "Long(5)", id="long"),
    pytest.param("00l", vm.Long, "", "Long(null)", id="long-null"),
    pytest.param("1.5f", vm.Float, "1.5", "Float(1.5)", id="float"),
    pytest.param("00f", vm.Float, "", "Float(null)", id="float-null"),
    pytest.param("2.5", vm.Double, "2.5", "Double(2.5)", id="double"),
    pytest.param("00F", vm.Double, "", "Double(null)", id="double-null"),
    pytest.param('"abc"', vm.String, "abc", "String(abc)", id="string-unquoted"),
    pytest.param("string(NULL)", vm.String, "", "String(null)", id="string-null"),
    pytest.param('blob("ab")', vm.Blob, "ab", "Blob(ab)", id="blob"),
    pytest.param("2024.01.02", vm.Date, "2024.01.02", "Date(2024.01.02)", id="date"),
    pytest.param("00d", vm.Date, "", "Date(null)", id="date-null"),
    pytest.param("2024.01M", vm.Month, "2024.01M", "Month(2024.01M)", id="month"),
    pytest.param("13:30:10.008", vm.Time, "13:30:10.008", "Time(13:30:10.008)", id="time"),
    pytest.param("13:30m", vm.Minute, "13:30m", "Minute(13:30m)", id="minute"),
    pytest.param("13:30:10", vm.Second, "13:30:10", "Second(13:30:10)", id="second"),
    pytest.param("2024.01.02T13:30:10", vm.DateTime, "2024.01.02T13:30:10", "DateTime(2024.01.02T13:30:10)",
                 id="datetime"),
    pytest.param("2024.01.02T13:30:10.008", vm.Timestamp, "2024.01.02T13:30:10.008",
                 "Timestamp(2024.01.02T13:30:10.008)", id="timestamp"),
    pytest.param("00T", vm.Timestamp, "", "Timestamp(null)", id="timestamp-null"),
    pytest.param("13:30:10.008007006", vm.NanoTime, "13:30:10.008007006", "NanoTime(13:30:10.008007006)",
                 id="nanotime"),
    pytest.param("00N", vm.NanoTimestamp, "", "NanoTimestamp(null)", id="nanotimestamp-null"),
    pytest.param("datehour(2024.01.02T13:00:00)", vm.DateHour, "2024.01.02T13", "DateHour(2024.01.02T13)",
                 id="datehour"),
    pytest.param('uuid("5d212a78-cc48-e3b1-4235-b4d91473ee87")', vm.Uuid, "5d212a78-cc48-e3b1-4235-b4d91473ee87",
                 "Uuid(5d212a78-cc48-e3b1-4235-b4d91473ee87)", id="uuid"),
    pytest.param('ipaddr("192.168.1.13")', vm.Ipaddr, "192.168.1.13", "Ipaddr(192.168.1.13)", id="ipaddr"),
    pytest.param('int128("e1671797c52e15f763380b45e841ec32")', vm.Int128, "e1671797c52e15f763380b45e841ec32",
                 "Int128(e1671797c52e15f763380b45e841ec32)", id="int128"),
    pytest.param('duration("5m")', vm.Duration, "5m", "Duration(5m)", id="duration"),
    pytest.param("decimal32(1.25, 2)", vm.Decimal32, "1.25", "Decimal32(1.25, scale=2)", id="decimal32"),
    pytest.param("decimal64(NULL, 4)", vm.Decimal64, "", "Decimal64(null, scale=4)", id="decimal64-null"),
    pytest.param("decimal128(3.5, 10)", vm.Decimal128, "3.5000000000", "Decimal128(3.5000000000, scale=10)",
                 id="decimal128"),
    pytest.param("NULL", vm.Void, "NULL", "", id="void"),
]


@pytest.mark.parametrize(("script", "cls", "text", "representation"), TEXT_FORMS)
def test_text_forms(run, script, cls, text, representation):
    value = run(script)
    assert type(value) is cls
    assert str(value) == text
    assert repr(value) == representation


def test_repr_reads_the_engine_text_not_a_python_str_override(engine):
    class Loud(vm.Int):
        def __str__(self):
            return "LOUD"

    value = Loud(7)
    assert str(value) == "LOUD"
    assert repr(value) == "Int(7)"


@pytest.mark.parametrize(
    ("script", "expected"),
    [
        pytest.param("true", True, id="bool"),
        pytest.param("00b", None, id="bool-null"),
        pytest.param("char(-1)", -1, id="char-signed"),
        pytest.param("00c", None, id="char-null"),
        pytest.param("-3h", -3, id="short"),
        pytest.param("00i", None, id="int-null"),
        pytest.param("9000000000l", 9000000000, id="long"),
        pytest.param("0.1f", 0.10000000149011612, id="float-widened"),
        pytest.param("00f", None, id="float-null"),
        pytest.param("2.5", 2.5, id="double"),
        pytest.param("00F", None, id="double-null"),
        pytest.param('"héllo"', "héllo", id="string"),
        pytest.param("string(NULL)", "", id="string-null-is-empty"),
        pytest.param('blob("a\\x00b")', b"a\x00b", id="blob"),
        pytest.param('blob("")', b"", id="blob-null-is-empty"),
        pytest.param("NULL", None, id="void"),
    ],
)
def test_to_python_plain_types(run, script, expected):
    result = run(script).to_python()
    assert result == expected
    assert type(result) is type(expected)


@pytest.mark.parametrize(
    ("script", "expected"),
    [
        pytest.param("2024.01.02", datetime.date(2024, 1, 2), id="date"),
        pytest.param("2024.03M", datetime.date(2024, 3, 1), id="month"),
        pytest.param("13:30:10.008", datetime.time(13, 30, 10, 8000), id="time"),
        pytest.param("13:30m", datetime.time(13, 30), id="minute"),
        pytest.param("13:30:10", datetime.time(13, 30, 10), id="second"),
        pytest.param("2024.01.02T13:30:10", datetime.datetime(2024, 1, 2, 13, 30, 10), id="datetime"),
        pytest.param("2024.01.02T13:30:10.008", datetime.datetime(2024, 1, 2, 13, 30, 10, 8000), id="timestamp"),
        pytest.param("datehour(2024.01.02T13:00:00)", datetime.datetime(2024, 1, 2, 13), id="datehour"),
        pytest.param("13:30:10.008007006", 48610008007006, id="nanotime-is-int"),
        pytest.param("1970.01.01T00:00:01.000000002", 1000000002, id="nanotimestamp-is-int"),
        pytest.param("00d", None, id="date-null"),
        pytest.param("00N", None, id="nanotimestamp-null"),
        pytest.param("decimal32(1.25, 2)", decimal.Decimal("1.25"), id="decimal32"),
        pytest.param("decimal64(-0.5, 3)", decimal.Decimal("-0.500"), id="decimal64-negative"),
        pytest.param("decimal128(3.5, 10)", decimal.Decimal("3.5000000000"), id="decimal128"),
        pytest.param("decimal64(NULL, 4)", None, id="decimal-null"),
    ],
)
def test_to_python_temporal_and_decimal(run, script, expected):
    result = run(script).to_python()
    assert result == expected
    assert type(result) is type(expected)
    if isinstance(expected, decimal.Decimal):
        assert result.as_tuple() == expected.as_tuple()


@pytest.mark.parametrize(
    ("script", "name"),
    [
        pytest.param('uuid("5d212a78-cc48-e3b1-4235-b4d91473ee87")', "Uuid", id="uuid"),
        pytest.param('int128("e1671797c52e15f763380b45e841ec32")', "Int128", id="int128"),
        pytest.param('ipaddr("192.168.1.13")', "Ipaddr", id="ipaddr"),
        pytest.param('duration("5m")', "Duration", id="duration"),
    ],
)
def test_to_python_refused_for_types_without_a_python_form(run, script, name):
    with pytest.raises(vm.NotSupportedError, match=f"^Cannot convert a {name} to python object.$"):
        run(script).to_python()


def test_point(engine):
    point = vm.Point(1.0, 2.0)
    assert point.type == vm.POINT
    with pytest.raises(vm.NotSupportedError, match="^Cannot convert a Point to python object.$"):
        point.to_python()


def test_invalid_utf8_string():
    value = vm.String(b"a\xc3(")
    assert str(value) == "a\\xC3("
    with pytest.raises(UnicodeDecodeError):
        value.to_python()


@pytest.mark.parametrize(
    ("value", "expected"),
    [
        pytest.param(vm.Bool(True), 1, id="bool"),
        pytest.param(vm.Char(-5), -5, id="char"),
        pytest.param(vm.Short(300), 300, id="short"),
        pytest.param(vm.Int(-7), -7, id="int"),
        pytest.param(vm.Long(2**40), 2**40, id="long"),
        pytest.param(vm.Int.NULL_VALUE, -(2**63), id="int-null-reads-64-bit-null"),
        pytest.param(vm.Char.NULL_VALUE, -(2**63), id="char-null"),
        pytest.param(vm.Bool.NULL_VALUE, -(2**63), id="bool-null"),
    ],
)
def test_int_of_integer_classes_has_no_null_test(value, expected):
    assert int(value) == expected


@pytest.mark.parametrize(
    "value",
    [
        pytest.param(vm.Double(2.0), id="double"),
        pytest.param(vm.Float(1.0), id="float"),
        pytest.param(vm.String("1"), id="string"),
        pytest.param(vm.Date(1), id="date"),
        pytest.param(vm.Void(), id="void"),
    ],
)
def test_int_refused(value):
    with pytest.raises(vm.NotSupportedError, match="^Conversion to python int is not supported.$"):
        int(value)


def test_float_goes_through_to_python():
    # No __float__: a float comes from to_python(), which also reads nulls as None.
    with pytest.raises(TypeError):
        float(vm.Double(2.5))
    assert vm.Double(2.5).to_python() == 2.5
    assert vm.Double.NULL_VALUE.to_python() is None


def test_truth_only_for_bool():
    assert bool(vm.Bool(True)) is True
    assert bool(vm.Bool(False)) is False
    # No null test: the engine reads the BOOL null as a non-zero byte.
    assert bool(vm.Bool.NULL_VALUE) is True
    assert vm.Bool.NULL_VALUE.to_python() is None
    for value in (vm.Int(1), vm.Double(1.0), vm.String("x"), vm.Void()):
        with pytest.raises(vm.NotSupportedError, match="^The truth value of a Constant is ambigous.$"):
            bool(value)


# (class, engine type) of every scalar class with a NULL_VALUE.
NULL_VALUE_CLASSES = [
    (vm.Bool, vm.BOOL), (vm.Char, vm.CHAR), (vm.Short, vm.SHORT), (vm.Int, vm.INT), (vm.Long, vm.LONG),
    (vm.Float, vm.FLOAT), (vm.Double, vm.DOUBLE), (vm.String, vm.STRING), (vm.Blob, vm.BLOB),
    (vm.Date, vm.DATE), (vm.Month, vm.MONTH), (vm.Time, vm.TIME), (vm.Minute, vm.MINUTE),
    (vm.Second, vm.SECOND), (vm.DateTime, vm.DATETIME), (vm.Timestamp, vm.TIMESTAMP),
    (vm.NanoTime, vm.NANOTIME), (vm.NanoTimestamp, vm.NANOTIMESTAMP), (vm.DateHour, vm.DATEHOUR),
    (vm.Uuid, vm.UUID), (vm.Int128, vm.INT128), (vm.Ipaddr, vm.IPADDR), (vm.Duration, vm.DURATION),
    (vm.Decimal32, None), (vm.Decimal64, None), (vm.Decimal128, None),
]


@pytest.mark.parametrize(("cls", "type_"), NULL_VALUE_CLASSES, ids=lambda p: getattr(p, "__name__", None))
def test_null_value_of_every_class(cls, type_):
    null = cls.NULL_VALUE
    assert type(null) is cls
    assert null.is_null()
    if type_ is not None:
        assert null.type == type_
    if cls not in (vm.String, vm.Blob, vm.Uuid, vm.Int128, vm.Ipaddr, vm.Duration):
        assert null.to_python() is None


def test_decimal_null_values_hold_a_value_of_scale_zero():
    for cls, name in ((vm.Decimal32, "Decimal32"), (vm.Decimal64, "Decimal64"), (vm.Decimal128, "Decimal128")):
        assert repr(cls.NULL_VALUE) == f"{name}(null, scale=0)"
        assert str(cls.NULL_VALUE.type).endswith("(0)")


def test_null_value_attributes_are_read_only():
    with pytest.raises(AttributeError):
        vm.Int.NULL_VALUE = vm.Int(1)
    with pytest.raises(AttributeError):
        vm.Void.VOID_VALUE = vm.Void()


def test_void_values(run):
    values = [vm.Void.VOID_VALUE, vm.Void.NULL_VALUE, vm.Void.DFLT_VALUE, vm.Void(), run("NULL")]
    for value in values:
        assert str(value) == "NULL"
        assert repr(value) == ""
        assert value.is_null()
        assert value.to_python() is None
        assert value.type == vm.VOID
        with pytest.raises(vm.NotSupportedError):
            int(value)
        with pytest.raises(vm.NotSupportedError):
            bool(value)
    # The three shared engine values carry different marks; Void() is the nothing value.
    assert [v.is_nothing() for v in values[:3]] == [True, False, False]
    assert [v.is_default() for v in values[:3]] == [False, False, True]
    assert vm.Void().is_nothing() and not vm.Void().is_default()
    # Every VOID result stands for the shared null.
    assert not run("NULL").is_nothing() and not run("NULL").is_default()
