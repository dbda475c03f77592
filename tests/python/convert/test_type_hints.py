"""The `type` argument: its grammar, the hint word, merging and the exact error texts."""

import pytest

import _velmoracpp as vm

NO = None  # no scale

INT, LONG, DOUBLE, FLOAT, BOOL, CHAR = 4, 5, 16, 15, 1, 2
DATE, TIMESTAMP, SYMBOL, STRING, ANY, VOID = 6, 12, 17, 18, 25, 0
DECIMAL32, DECIMAL64, DECIMAL128 = 37, 38, 39


@pytest.mark.parametrize("given, expected", [
    pytest.param(None, (42, NO), id="none-is-unknown"),
    pytest.param("int", (INT, NO), id="lower"),
    pytest.param("INT", (INT, NO), id="upper"),
    pytest.param("Int", (INT, NO), id="mixed-case"),
    pytest.param("int[]", (INT + 64, NO), id="array"),
    pytest.param("decimal32(2)", (DECIMAL32, 2), id="decimal32-scale"),
    pytest.param("DECIMAL128(10)[]", (DECIMAL128 + 64, 10), id="decimal-array"),
    pytest.param("DECIMAL64", (DECIMAL64, NO), id="decimal-without-scale"),
    pytest.param(["DECIMAL64", 4], (DECIMAL64, 4), id="list-scale"),
    pytest.param(["DECIMAL64(2)", None], (DECIMAL64, NO), id="list-none-drops-scale"),
    pytest.param(["INT", 3], (INT, 3), id="list-scale-on-any-code"),
    pytest.param([DECIMAL32, 5], (DECIMAL32, 5), id="list-int-code"),
    pytest.param(True, (BOOL, NO), id="bool-is-int"),
    pytest.param(4.7, (INT, NO), id="float-truncated"),
    pytest.param(SYMBOL, (SYMBOL, NO), id="int-code"),
    pytest.param("any", (ANY, NO), id="any"),
])
def test_parse(given, expected):
    assert vm._parse_type_hint(given) == expected


@pytest.mark.parametrize("given, message", [
    pytest.param([], "Conversion failed. Specify a valid type.", id="empty-list"),
    pytest.param([1, 2, 3], "Conversion failed. Specify a valid type.", id="long-list"),
    pytest.param(("INT", 2), "Conversion failed. Specify a valid type.", id="tuple"),
    pytest.param(b"INT", "Conversion failed. Specify a valid type.", id="bytes"),
    pytest.param(2 ** 40, "Conversion failed. Specify a valid type.", id="code-beyond-32-bits"),
    pytest.param([object()], "Conversion failed. Specify a valid type, the first element of the list must be "
                             "of type int, str or DataType.", id="first-element"),
    pytest.param(["INT", "2"], "Conversion failed. Specify a valid type, the second element of the list must be "
                               "of type int or None.", id="second-element"),
    pytest.param("DECIMAL16(2)", "Invalid type string. Unsupported DECIMAL16.", id="decimal-width"),
    # Mended: an unknown name is refused at once instead of becoming whatever code the
    # engine answers; arrays of arrays are no engine type.
    pytest.param("foo", "Conversion failed. Specify a valid type.", id="unknown-name"),
    pytest.param("DECIMAL32( 2)", "Conversion failed. Specify a valid type.", id="blank-in-decimal"),
    pytest.param("int[][]", "Conversion failed. Specify a valid type.", id="array-of-array"),
    # Mended: scales a width cannot hold are refused where they are given.
    pytest.param("DECIMAL32(10)", "Scale out of bound (valid range: [0, 9], but get: 10)", id="scale-32"),
    pytest.param(["DECIMAL64", 19], "Scale out of bound (valid range: [0, 18], but get: 19)", id="scale-64"),
    pytest.param("DECIMAL128(39)", "Scale out of bound (valid range: [0, 38], but get: 39)", id="scale-128"),
])
def test_parse_errors(given, message):
    with pytest.raises(vm.DataError) as caught:
        vm._parse_type_hint(given)
    assert str(caught.value) == message


@pytest.mark.parametrize("given, word", [
    pytest.param(None, 0x800000000000002A, id="unknown"),
    pytest.param("ANY", 0x8000000000000019, id="any"),
    pytest.param("BOOL", 0x8000000000000001, id="bool"),
    pytest.param("DECIMAL64(4)", 0x0000000400000026, id="decimal"),
])
def test_hint_word(given, word):
    assert vm._hint_word(given) == word


@pytest.mark.parametrize("hint, integer", [
    pytest.param((DECIMAL64, 4), 0x80040026, id="decimal64-4"),
    pytest.param((DECIMAL32, NO), 0x80000025, id="decimal-no-scale-packs-0"),
    pytest.param((DECIMAL128 + 64, 10), 0x800A0067, id="decimal-array"),
    pytest.param((INT, NO), INT, id="plain"),
    pytest.param((INT, 3), INT, id="scale-ignored-for-plain"),
])
def test_type_code_integer(hint, integer):
    packed = integer - (1 << 32) if integer >= 1 << 31 else integer
    assert vm._type_code_integer(hint) == packed


@pytest.mark.parametrize("integer, hint", [
    pytest.param(INT, (INT, NO), id="plain"),
    pytest.param(DECIMAL32, (DECIMAL32, 0), id="unpacked-decimal-is-scale-0"),
    pytest.param(0x80040026 - (1 << 32), (DECIMAL64, 4), id="packed-decimal"),
    pytest.param(-5, (VOID, NO), id="negative-non-decimal"),
])
def test_hint_from_type_code_integer(integer, hint):
    assert vm._hint_from_type_code_integer(integer) == hint


@pytest.mark.parametrize("running, element, expected, ok", [
    pytest.param((VOID, NO), (VOID, NO), (ANY, NO), True, id="void-void"),
    pytest.param((VOID, NO), (INT, NO), (INT, NO), True, id="void-takes-other"),
    pytest.param((INT, NO), (ANY, NO), (ANY, NO), True, id="any-absorbs"),
    pytest.param((INT, NO), (LONG, NO), (LONG, NO), True, id="int-long"),
    pytest.param((LONG, NO), (FLOAT, NO), (FLOAT, NO), True, id="long-float"),
    pytest.param((CHAR, NO), (DOUBLE, NO), (DOUBLE, NO), True, id="char-double"),
    pytest.param((BOOL, NO), (INT, NO), (ANY, NO), False, id="bool-int"),
    pytest.param((DATE, NO), (TIMESTAMP, NO), (ANY, NO), False, id="date-timestamp"),
    pytest.param((SYMBOL, NO), (STRING, NO), (ANY, NO), False, id="symbol-string"),
    pytest.param((DECIMAL32, 2), (DECIMAL64, 2), (ANY, NO), False, id="decimal-widths"),
    pytest.param((DECIMAL32, NO), (DECIMAL32, 0), (DECIMAL32, 0), True, id="missing-scale-equals-0"),
    pytest.param((DECIMAL32, NO), (DECIMAL32, 2), (ANY, NO), False, id="missing-scale-not-2"),
    pytest.param((DECIMAL32, 2), (DECIMAL32, 2), (DECIMAL32, 2), True, id="equal-scales"),
])
def test_merge(running, element, expected, ok):
    assert vm._merge_type_hints(running, element) == (expected, ok)


def test_data_type_objects():
    assert vm._parse_type_hint(vm.INT) == (INT, NO)
    assert vm._parse_type_hint(vm.create_type_enum(DECIMAL64, 4)) == (DECIMAL64, 4)
    # A DataType in a list takes the list's scale, which overrides its own.
    assert vm._parse_type_hint([vm.INT, 3]) == (INT, 3)
    assert vm._parse_type_hint([vm.create_type_enum(DECIMAL64, 4), None]) == (DECIMAL64, NO)
    # A value object that is not a DataType is no type.
    with pytest.raises(vm.DataError, match=r"^Conversion failed\. Specify a valid type\.$"):
        vm._parse_type_hint(vm.Constant())


@pytest.mark.parametrize("kind, name, position, flag, place", [
    pytest.param(0, "", 0, False, "at index 3", id="standalone"),
    pytest.param(1, "price", 0, False, 'column "price", row 3', id="table-column"),
    pytest.param(2, "", 7, True, "column 7, row 3", id="nested-flag-set"),
    pytest.param(2, "", 7, False, "column 3, col 7", id="nested-flag-clear"),
])
def test_value_type_error_places(kind, name, position, flag, place):
    with pytest.raises(vm.DataError) as caught:
        vm._raise_value_type_error(3, "x", "INT", kind, name, position, flag)
    assert str(caught.value) == f"The value x ({place}) must be of INT type."
