"""Lists, tuples, sets and dicts to vectors, sets and dictionaries: inference, null
priorities, creation kinds, mixing errors, wrapped values and the text appends."""

import datetime as dt
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

VECTOR, ANY_VECTOR, ARRAY_VECTOR, SET, KEY = 0, 1, 2, 3, 4

MIXING = {kind: opening + "with mixing incompatible types." for kind, opening in [
    (VECTOR, "Cannot create a Vector "), (ARRAY_VECTOR, "Cannot create an ArrayVector "),
    (SET, "Cannot create a Set "), (KEY, "Cannot create a Dictionary key ")]}
ONLY_NULLS = "containing only null elements."


@pytest.mark.parametrize("items, expected", [
    pytest.param([1, 2.5], ("DOUBLE", [1.0, 2.5]), id="int-double"),
    pytest.param([1, np.float32(2.5)], ("FLOAT", [1.0, 2.5]), id="larger-code-wins"),
    pytest.param([np.int8(1), np.int32(2)], ("INT", [1, 2]), id="numpy-ints"),
    pytest.param(["a", "b"], ("STRING", ["a", "b"]), id="strings"),
    pytest.param([b"a", None], ("BLOB", [b"a", b""]), id="bytes"),
    pytest.param([None, None], ("VOID", [None, None]), id="untyped-nulls"),
    pytest.param([None, float("nan")], ("DOUBLE", [None, None]), id="float-nan-beats-none"),
    pytest.param([np.float32("nan"), float("nan")], ("DOUBLE", [None, None]), id="double-nan-beats-float-nan"),
    pytest.param([float("nan"), pd.NaT], ("NANOTIMESTAMP", [None, None]), id="nat-beats-nan"),
    pytest.param([pd.NaT, Decimal("NaN")], ("DECIMAL128", [None, None]), id="decimal-nan-beats-nat"),
    pytest.param([np.datetime64("NaT", "D"), None], ("DATE", [None, None]), id="nat-of-a-unit"),
    pytest.param([None, "a"], ("STRING", ["", "a"]), id="null-then-value"),
    pytest.param([pd.NA, 1, None], ("LONG", [None, 1, None]), id="pandas-na"),
    pytest.param([], ("VOID", []), id="empty"),
    pytest.param([dt.date(2024, 1, 1), None], ("DATE", [dt.date(2024, 1, 1), None]), id="dates"),
    pytest.param([Decimal("1.10"), Decimal("2.25")], ("DECIMAL128", [Decimal("1.10"), Decimal("2.25")]),
                 id="decimal-scale"),
    pytest.param([Decimal("NaN"), Decimal("1.5")], ("DECIMAL128", [None, Decimal("1.5")]), id="decimal-nan-first"),
    pytest.param((1, 2, 3), ("LONG", [1, 2, 3]), id="tuple"),
])
def test_inference(convert, items, expected):
    result = convert(items, None, "vector", VECTOR)
    assert (result.type, result.value) == expected
    assert result.null_flag == any(v in (None, "", b"") for v in expected[1])


@pytest.mark.parametrize("items, kind, expected", [
    pytest.param([True, 1], VECTOR, MIXING[VECTOR], id="bool-int-vector"),
    pytest.param([True, 1], SET, MIXING[SET], id="bool-int-set"),
    pytest.param([dt.date(2024, 1, 1), dt.datetime(2024, 1, 1)], KEY, MIXING[KEY], id="date-timestamp-key"),
    pytest.param(["a", np.str_("b"), b"c"], VECTOR, MIXING[VECTOR], id="string-blob"),
    pytest.param([Decimal("1.1"), Decimal("2.25")], VECTOR, MIXING[VECTOR], id="decimal-scales"),
    # The scan stops at the first conflict: the dict after it is never examined.
    pytest.param([1, "a", {}], VECTOR, MIXING[VECTOR], id="stops-at-conflict"),
    pytest.param([1, {}], VECTOR, "Cannot convert <class 'dict'> to Scalar as it is an unsupported numpy dtype.",
                 id="unsupported-element"),
    pytest.param([[1, 2], [3]], VECTOR,
                 "Cannot convert the specified object to a 1D Vector as it contains array-like elements.",
                 id="nested-in-1d"),
    pytest.param([None], SET, "Cannot create a Set " + ONLY_NULLS, id="only-nulls-set"),
    pytest.param([], KEY, "Cannot create a Dictionary key " + ONLY_NULLS, id="empty-key"),
])
def test_creation_errors(convert, items, kind, expected):
    with pytest.raises(vm.DataError) as caught:
        convert(items, None, "vector", kind)
    assert str(caught.value) == expected


@pytest.mark.parametrize("items, expected", [
    pytest.param([True, 1], [True, 1], id="conflict"),
    pytest.param([1, [2, 3], "x"], [1, [2, 3], "x"], id="nested-list-is-one-element"),
    pytest.param([1, [2, "a"]], [1, [2, "a"]], id="nested-any-stays-nested"),
    pytest.param([1, {"k": 2}], [1, {"k": 2}], id="dict-element"),
])
def test_any_vector(convert, items, expected):
    result = convert(items)
    assert (result.type, result.value) == ("ANY", expected)


def test_typed_nulls_type_a_set_and_a_given_hint_ignores_the_kind(convert):
    assert convert({float("nan")}, None, "set")[1:4] == ("DOUBLE", 0, {None})
    assert convert({None}, "INT", "set")[1:4] == ("INT", 0, {None})
    assert convert([1, "a"], "ANY", "vector", VECTOR)[1] == "ANY"
    with pytest.raises(vm.DataError, match="^Cannot create a Set containing only null elements.$"):
        convert(set(), None, "set")


@pytest.mark.parametrize("items, hint, expected", [
    pytest.param([None, Decimal("1.23"), 4], "DECIMAL32", ("DECIMAL32", 2, [None, Decimal("1.23"), Decimal("4.00")]),
                 id="scale-from-first-decimal"),
    pytest.param([None, None], "DECIMAL32", ("DECIMAL32", 0, [None, None]), id="all-null"),
    pytest.param([Decimal("1.5"), Decimal("2.25")], "DECIMAL64(1)", ("DECIMAL64", 1, [Decimal("1.5"), Decimal("2.2")]),
                 id="given-scale-truncates"),
    pytest.param([1, 2], "INT", ("INT", 0, [1, 2]), id="given-type"),
    pytest.param([1, None, 2.0], "DOUBLE", ("DOUBLE", 0, [1.0, None, 2.0]), id="ints-as-double"),
])
def test_given_hint(convert, items, hint, expected):
    result = convert(items, hint, "vector", VECTOR)
    assert (result.type, result.scale, result.value) == expected


@pytest.mark.parametrize("items, hint, message", [
    pytest.param(["a"], "DECIMAL32", "The value a (at index 0) must be of DECIMAL32 type.", id="scan-text"),
    pytest.param([None, 1.5], "DECIMAL64", "The value 1.5 (at index 1) must be of DECIMAL64 type.", id="scan-float"),
    pytest.param([1, "x"], "INT", "Cannot convert str to INT.", id="element-of-given-type"),
    pytest.param([1, 2 ** 40], "INT", "int cannot be converted because it exceeds the range of INT.", id="range"),
    pytest.param(["ok", "\ud800"], "STRING", "The value \\ud800 (at index 1) must be of STRING type.",
                 id="lone-surrogate"),
])
def test_given_hint_errors(convert, items, hint, message):
    with pytest.raises(vm.DataError) as caught:
        convert(items, hint, "vector", VECTOR)
    assert str(caught.value) == message


def test_fast_and_element_paths_agree(convert):
    # Plain ints take the bulk path, numpy ints and int subclasses the element path.
    class MyInt(int):
        pass

    mixed = [1, np.int64(2), MyInt(3), None, True and 4]
    assert convert(mixed, "LONG", "vector", VECTOR).value == [1, 2, 3, None, 4]
    assert convert([1.5, np.float64(2.5), 3, None], "DOUBLE", "vector", VECTOR).value == [1.5, 2.5, 3.0, None]
    assert convert(["a", np.str_("b"), None], "SYMBOL", "vector", VECTOR).value == ["a", "b", ""]
    with pytest.raises(vm.DataError, match=r"^Cannot convert bool to LONG\.$"):
        convert([1, True], "LONG", "vector", VECTOR)


def test_long_lists_cross_chunk_boundaries(convert):
    items = list(range(20000)) + [None]
    assert convert(items).value == items
    texts = ["t%d" % i for i in range(2500)] + [None]
    assert convert(texts).value == texts[:-1] + [""]


@pytest.mark.parametrize("data, key_hint, value_hint, expected", [
    pytest.param({"a": 1, "b": 2}, None, None, ("LONG", {"a": 1, "b": 2}), id="typed-values"),
    pytest.param({"a": 1, "b": "x"}, None, None, ("ANY", {"a": 1, "b": "x"}), id="mixed-values"),
    pytest.param({1: None}, None, None, ("ANY", {1: None}), id="null-values"),
    pytest.param({}, "INT", None, ("ANY", {}), id="empty-with-key-type"),
    pytest.param({1: 1.5}, "INT", "FLOAT", ("FLOAT", {1: 1.5}), id="both-hints"),
])
def test_dictionaries(convert, data, key_hint, value_hint, expected):
    result = convert(data, key_hint, "dictionary", value_type=value_hint)
    assert (result.type, result.value) == expected


@pytest.mark.parametrize("data, message", [
    pytest.param({}, "Empty Dictionary creation requires a specific type.", id="empty"),
    pytest.param({None: 1}, "Cannot create a Dictionary key containing only null elements.", id="null-key"),
    pytest.param({1: 1, "a": 2}, "Cannot create a Dictionary key with mixing incompatible types.", id="mixed-keys"),
    pytest.param([1], "Cannot convert <class 'list'> to Dictionary as it is an unsupported python type.",
                 id="not-a-dict"),
])
def test_dictionary_errors(convert, data, message):
    with pytest.raises(vm.DataError) as caught:
        convert(data, None, "dictionary")
    assert str(caught.value) == message


def test_entry_points_refuse_other_kinds(convert):
    with pytest.raises(vm.DataError, match=r"^Cannot convert <class 'frozenset'> to Set as it is an unsupported"):
        convert(frozenset([1]), None, "set")
    with pytest.raises(vm.DataError, match=r"^Cannot convert <class 'int'> to Vector as it is an unsupported"):
        convert(1, None, "vector")
    # toConstant of a set or dict gives the container; of a tuple a vector.
    assert convert({1, 2})[:2] == ("SET", "LONG")
    assert convert({"a": 1})[:2] == ("DICTIONARY", "LONG")


class Holder:
    def __init__(self, inner):
        self.__vr_constant__ = inner


class Loop:
    @property
    def __vr_constant__(self):
        return self


def test_wrapped_values_and_chains(convert):
    value = vm._convert_wrapped(7, "INT")
    # A chain of __vr_constant__ attributes leads to the value object at its end.
    assert convert(Holder(Holder(value)))[:4] == ("SCALAR", "INT", 0, 7)
    # A chain that ends in a plain value is no wrapped value: the holder itself is converted.
    with pytest.raises(vm.DataError, match="unsupported python type"):
        convert(Holder(Holder(5)))
    # Wrapped scalars take part in inference; a wrapped null has the highest priority.
    assert convert([value, 1, 2])[1] == "LONG"
    null_date = vm._convert_wrapped(None, "DATE")
    assert convert([None, null_date])[1:4] == ("DATE", 0, [None, None])
    vector = vm._convert_wrapped([1, 2], "INT")
    assert convert(vector, "DOUBLE", "vector")[1:4] == ("DOUBLE", 0, [1.0, 2.0])
    with pytest.raises(vm.DataError, match=r"^Cannot convert the specified object to a 1D Vector"):
        convert([vector], None, "vector", VECTOR)
    assert convert([vector, 1])[1] == "ANY"


@pytest.mark.parametrize("entry", ["constant", "scalar", "vector", "set", "dictionary"])
def test_empty_value_object_is_refused_by_every_entry(convert, entry):
    with pytest.raises(vm.DataError, match=r"^unsupport to convert null object\.$"):
        convert(vm.Constant(), None, entry)
    with pytest.raises(vm.DataError, match=r"^unsupport to convert null object\.$"):
        convert([1, Holder(vm.Constant())])


def test_wrapped_containers_are_cast_only_when_a_hint_differs(convert):
    dictionary = vm._convert_wrapped({"a": 1, "b": 2}, None)
    assert convert(dictionary, None, "dictionary")[1:4] == ("LONG", 0, {"a": 1, "b": 2})
    assert convert(dictionary, None, "dictionary", value_type="DOUBLE")[1:4] == ("DOUBLE", 0, {"a": 1.0, "b": 2.0})
    assert convert(vm._convert_wrapped({1, 2}, None), "INT", "set")[1:4] == ("INT", 0, {1, 2})
    decimals = vm._convert_wrapped([Decimal("1.2345")], "DECIMAL64(4)")
    # Mended: a decimal hint without a scale keeps the value's scale instead of cutting to 0.
    assert convert(decimals, "DECIMAL64", "vector")[1:4] == ("DECIMAL64", 4, [Decimal("1.2345")])
    assert convert(decimals, "DECIMAL64(2)", "vector")[1:4] == ("DECIMAL64", 2, [Decimal("1.23")])
    with pytest.raises(vm.DataError, match=r"^Cannot convert SET to DICTIONARY\.$"):
        convert(vm._convert_wrapped({1}, None), None, "dictionary")


def test_cycles_raise_instead_of_exhausting_the_stack(convert):
    with pytest.raises(vm.DataError, match=r"^Cannot follow __vr_constant__ more than 64 levels deep\.$"):
        convert(Loop())
    looped = [1]
    looped.append(looped)
    with pytest.raises(vm.DataError, match=r"nested more than 256 levels deep"):
        convert(looped)
    deep = [1]
    for _ in range(100):
        deep = [deep, "x"]
    assert convert(deep)[1] == "ANY"


@pytest.mark.parametrize("hint, items, expected", [
    pytest.param("STRING", [None, "a", b"b", 5, float("nan")], ["", "a", "b", "5", ""], id="string"),
    pytest.param("SYMBOL", ["x", "y", "x"], ["x", "y", "x"], id="symbol"),
    pytest.param("UUID", ["", "550e8400-e29b-41d4-a716-446655440000"],
                 ["", "550e8400-e29b-41d4-a716-446655440000"], id="uuid-empty-is-null"),
    pytest.param("IPADDR", ["1.2.3.4", None], ["1.2.3.4", ""], id="ipaddr"),
    pytest.param("INT128", ["0123456789abcdef0123456789abcdef"], ["0123456789abcdef0123456789abcdef"], id="int128"),
])
def test_append_string_values(hint, items, expected):
    result = vm._string_values(hint, items, len(items))
    assert result[1] == hint and result[3] == expected


def test_append_string_values_batches_start_and_count():
    items = ["s%d" % i for i in range(2500)]
    assert vm._string_values("STRING", items, 2500)[3] == items
    assert vm._string_values("STRING", list("abcdefg"), 3, 2)[3] == ["c", "d", "e"]
    assert vm._string_values("STRING", iter(["a", "b"]), 5)[3] == ["a", "b"]


@pytest.mark.parametrize("hint, items, message", [
    # Failing items are named by their position in the iterable, start included.
    pytest.param("UUID", ["550e8400-e29b-41d4-a716-446655440000"] * 1030 + ["bad"],
                 'The value bad (column "c", row 1030) must be of UUID type.', id="uuid-after-a-batch"),
    pytest.param("INT128", ["zz"], 'The value zz (column "c", row 0) must be of INT128 type.', id="int128"),
    # Mended: malformed addresses and unencodable text are refused, not stored as nulls.
    pytest.param("IPADDR", ["1.2.3.4", "1.2.3"], 'The value 1.2.3 (column "c", row 1) must be of IPADDR type.',
                 id="ipaddr"),
    pytest.param("STRING", ["a", "\ud800"], 'The value \\ud800 (column "c", row 1) must be of STRING type.',
                 id="surrogate"),
])
def test_append_string_value_errors(hint, items, message):
    with pytest.raises(vm.DataError) as caught:
        vm._string_values(hint, items, len(items))
    assert str(caught.value) == message


def test_set_string_values():
    assert vm._string_values("STRING", [None, "a", b"b\x00c"], 3, set=True, size=3)[3] == ["", "a", "b\x00c"]
    assert vm._string_values("BLOB", ["x", "y", "z"], 3, 1, set=True, size=3)[3] == [b"", b"y", b"z"]
    with pytest.raises(vm.DataError, match=r"^The value 5 \(at index 1\) must be of BLOB type\.$"):
        vm._string_values("BLOB", [b"a", 5], 2, set=True, size=2)


def test_typed_appends_keep_the_null_flag():
    described, flags = vm._append_blocks("INT", [[1, 2, 3], [None], [4]])
    assert flags == [False, True, True]
    assert described[3] == [1, 2, 3, None, 4]
