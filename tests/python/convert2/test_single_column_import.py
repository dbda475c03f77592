"""One Series, Index or 1-D array converted alone (and a dict of them) gives what the
element-wise route gives: the threaded fills are switched off for the reference, and the
result is compared by form, type, values, null flag and pickled bytes, or by the error."""

import contextlib
import pickle

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

# Larger than one piece of the text fills, and not a multiple of one.
TEXTS = 3 * (1 << 16) + 5
SYMBOLS = (1 << 18) + 11
VECTOR, ANY_VECTOR, ARRAY_VECTOR, SET, DICTIONARY_KEY = range(5)


@contextlib.contextmanager
def serial_only():
    vm._convert_force_serial(True)
    try:
        yield
    finally:
        vm._convert_force_serial(False)


def words(n, distinct, seed=3):
    rng = np.random.default_rng(seed)
    pool = np.array([f"w{k}" for k in range(distinct)], dtype=object)
    return pool[rng.integers(0, distinct, n)]


def boundaries(n, piece):
    """Positions on both sides of every piece boundary, and the ends."""
    out = {0, n - 1}
    for edge in range(piece, n, piece):
        out.update((edge - 1, edge))
    return sorted(out)


def outcome(convert):
    try:
        value = convert()
    except Exception as error:  # the error itself is the outcome to compare
        return ("error", type(error), str(error))
    if isinstance(value, vm.Table):
        # Tables pickle under a name of their own: compare the columns.
        columns = [value[name] for name in value.types]
        return ("value", [vm._convert_value(c, None) for c in columns], [pickle.dumps(c) for c in columns])
    return ("value", vm._convert_value(value, None), pickle.dumps(value))


def assert_same_as_serial(convert):
    with serial_only():
        expected = outcome(convert)
    got = outcome(convert)
    assert got[0] == expected[0], (got, expected)
    if got[0] == "error":
        assert got[1:] == expected[1:]
    else:
        assert got[1] == expected[1]
        assert got[2] == expected[2]
    return got


ENTRIES = {
    "constant": lambda data, type_: vm._convert_wrapped(data, type_),
    "vector": lambda data, type_: vm.convert_vector(data, VECTOR, type_),
    "any-vector": lambda data, type_: vm.convert_vector(data, ANY_VECTOR, type_),
    "table": lambda data, type_: vm.convert_table({"c": data}, {"c": type_} if type_ else {}),
}

CONTAINERS = {
    "series": lambda values: pd.Series(values, dtype=values.dtype),
    "index": lambda values: pd.Index(values, dtype=values.dtype),
    "ndarray": lambda values: values,
}


def special_texts(n, distinct):
    texts = words(n, distinct)
    # Non-ASCII of every width, long texts, the empty text and None, at every piece edge.
    specials = ["é", "日本語テキスト", "emoji 🎉 ok", "x" * 40, "", None]
    for k, position in enumerate(boundaries(n, 1 << 16)):
        texts[position] = specials[k % len(specials)]
    return texts


@pytest.mark.parametrize("entry", ENTRIES)
@pytest.mark.parametrize("container", CONTAINERS)
@pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
def test_object_texts(engine, entry, container, type_):
    data = CONTAINERS[container](special_texts(TEXTS, 50))
    assert_same_as_serial(lambda: ENTRIES[entry](data, type_))


@pytest.mark.parametrize("distinct", [3, SYMBOLS])
def test_symbols_across_pieces(engine, distinct):
    texts = words(SYMBOLS, distinct, seed=distinct)
    texts[SYMBOLS - 1] = "only at the end"
    texts[1 << 18] = None
    for data in (texts, pd.Series(texts, dtype=object)):
        assert_same_as_serial(lambda: vm.convert_vector(data, VECTOR, "SYMBOL"))


@pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
@pytest.mark.parametrize("kind", [VECTOR, ANY_VECTOR, ARRAY_VECTOR, SET, DICTIONARY_KEY])
@pytest.mark.parametrize(
    "values",
    [
        pytest.param(["a", None, "b"], id="texts"),
        pytest.param([None, None], id="all-none"),
        pytest.param(["a", 5], id="int"),
        pytest.param(["a", 2.5, "b"], id="float"),
        pytest.param(["a", float("nan")], id="nan"),
        pytest.param(["a", b"bytes"], id="bytes"),
        pytest.param(["a", pd.NA], id="pd.NA"),
        pytest.param(["a", "\ud800"], id="lone-surrogate"),
        pytest.param(["a", ["b", "c"]], id="nested-list"),
        pytest.param(["a", object()], id="object"),
    ],
)
def test_creation_kinds_and_odd_items(engine, type_, kind, values):
    # Odd items make the fill stand down: the element-wise route decides, error included.
    array = np.empty(len(values), dtype=object)
    array[:] = values
    for data in (array, pd.Series(array, dtype=object)):
        assert_same_as_serial(lambda: vm.convert_vector(data, kind, type_))


def test_odd_item_in_the_last_piece_of_a_long_column(engine):
    # Found after the earlier pieces were built: they are undone, nothing leaks into the result.
    texts = words(TEXTS, 10)
    texts[TEXTS - 2] = 7
    for type_ in ("STRING", "SYMBOL", None):
        got = assert_same_as_serial(lambda: vm.convert_vector(texts, ANY_VECTOR, type_))
        assert got[0] == "error" or got[1][1] in ("ANY", "STRING", "SYMBOL")


@pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None, "DATE", "INT", "BLOB"])
def test_numpy_str_arrays(engine, type_):
    texts = special_texts(TEXTS, 30)
    # Trailing NULs are padding to numpy, inner ones are text.
    texts[texts == None] = "inner\x00nul"  # noqa: E711 (element-wise)
    texts[5] = "trailing\x00"
    fixed = texts.astype(str)
    beyond = np.array([0x61, 0x110000], dtype=np.uint32).view("U1")
    for data in (fixed, fixed[::-3], fixed.astype(">U40"), fixed.reshape(-1, 1)[:, 0],
                 np.array(["2024.01.02", "", "1"] * 500), np.array(["a", "\ud800"]), beyond):
        assert_same_as_serial(lambda: vm.convert_vector(data, ANY_VECTOR, type_))
    grid = fixed[: 2 * (TEXTS // 2)].reshape(2, -1)
    assert_same_as_serial(lambda: vm.convert_matrix(grid, type_))


def test_strided_and_empty_arrays(engine):
    texts = special_texts(TEXTS, 9)
    numbers = np.arange(3 * 5000, dtype=np.int64).reshape(5000, 3)
    numbers[7, 1] = np.iinfo(np.int64).min
    for data in (texts[::3], texts[::-1], numbers[:, 1], np.linspace(0, 1, 4000)[::2],
                 np.array([], dtype=object), np.array([], dtype=np.int64)):
        for type_ in (None, "STRING", "SYMBOL", "LONG", "DOUBLE"):
            assert_same_as_serial(lambda: vm.convert_vector(data, ANY_VECTOR, type_))


@pytest.mark.parametrize(
    "values",
    [
        pytest.param(np.array([1, np.iinfo(np.int64).min, 3] * 500_000, dtype=np.int64), id="int64-null"),
        pytest.param(np.array([1, -128, 3] * 1000, dtype=np.int8), id="int8-null"),
        pytest.param(np.array([1.5, np.nan, -np.inf] * 500_000), id="float64-nan-inf"),
        pytest.param(np.array([1.5, np.nan, np.inf] * 1000, dtype=np.float32), id="float32-nan-inf"),
        pytest.param(np.resize(np.array([0, 1, 2, 255], dtype=np.uint8), 4000).view(bool), id="bool-bytes"),
        pytest.param(np.array([0, 1, 2] * 1000, dtype=">i8"), id="big-endian"),
        pytest.param(np.array([0, 1, 2] * 1000, dtype=np.uint32), id="uint32"),
        pytest.param(np.array(["2020-01-01", "NaT"] * 1000, dtype="datetime64[ns]"), id="datetime-ns"),
        pytest.param(np.array(["2020-01-01", "NaT"] * 1000, dtype="datetime64[us]"), id="datetime-us"),
    ],
)
@pytest.mark.parametrize("type_", [None, "LONG", "INT", "DOUBLE", "STRING"])
def test_numeric(engine, values, type_):
    for container in CONTAINERS.values():
        try:
            data = container(values)
        except (TypeError, ValueError):  # pandas refuses some dtypes in an Index
            continue
        for kind in (ANY_VECTOR, ARRAY_VECTOR):
            assert_same_as_serial(lambda: vm.convert_vector(data, kind, type_))
        assert_same_as_serial(lambda: vm.convert_table({"c": data}, {"c": type_} if type_ else {}))


def test_out_of_range_narrowing_raises_the_same_error(engine):
    data = np.array([1, 2, 1 << 40], dtype=np.int64)
    got = assert_same_as_serial(lambda: vm.convert_vector(pd.Series(data), VECTOR, "INT"))
    assert got[0] == "error"


class TestPandasTexts:
    """pandas text dtypes: pyarrow-backed ones read from their buffers, python storage (NA
    either pd.NA or NaN) from its str objects."""

    @pytest.fixture(params=["str", "string[pyarrow]", "arrow-utf8", "string[python]", "str-python"])
    def dtype(self, request):
        pa = pytest.importorskip("pyarrow")
        if request.param == "arrow-utf8":
            return pd.ArrowDtype(pa.string())
        if request.param == "str-python":
            return pd.StringDtype("python", na_value=np.nan)
        return request.param

    @pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
    def test_chunked_sliced_and_null_texts(self, engine, dtype, type_):
        texts = list(special_texts(TEXTS, 40))
        # Two chunks, the second a slice that starts inside its buffers.
        series = pd.concat([pd.Series(texts[:1000], dtype=dtype), pd.Series(texts[1000:], dtype=dtype).iloc[7:]],
                           ignore_index=True)
        for data in (series, pd.Index(series), {"c": series}):
            if isinstance(data, dict):
                assert_same_as_serial(lambda: vm.convert_table(data, {"c": type_} if type_ else {}))
            else:
                assert_same_as_serial(lambda: vm.convert_vector(data, ANY_VECTOR, type_))

    @pytest.mark.parametrize("type_", ["SYMBOL", None, "INT", "BLOB"])
    def test_all_null_and_other_hints(self, engine, dtype, type_):
        for series in (pd.Series([None] * 3000, dtype=dtype), pd.Series(["1", "2", None] * 1000, dtype=dtype)):
            assert_same_as_serial(lambda: vm.convert_vector(series, ANY_VECTOR, type_))


def test_matrix_of_texts(engine):
    grid = np.array([["a", "b", None], ["é", "", "c"]] * 2000, dtype=object)
    for type_ in (None, "STRING", "SYMBOL"):
        assert_same_as_serial(lambda: vm.convert_matrix(grid, type_))


def test_dict_keeps_column_order_and_the_first_error(engine):
    rows = 5000
    columns = {
        "fast": words(rows, 4),
        "slow": pd.Series(list(range(rows)), dtype=object),
        "bad": pd.Series(["x"] * (rows - 1) + [object()], dtype=object),
        "numbers": np.arange(rows),
        "worse": pd.Series([1] * rows, dtype=object),
    }
    assert_same_as_serial(lambda: vm.convert_table(columns, {"bad": "STRING", "worse": "SYMBOL"}))
    del columns["bad"], columns["worse"]
    got = assert_same_as_serial(lambda: vm.convert_table(columns, {"fast": "SYMBOL"}))
    assert got[0] == "value"
