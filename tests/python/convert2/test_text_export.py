"""STRING and SYMBOL columns to pandas: pandas' own string dtype with the values of the object route."""

import pickle

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

try:
    import pyarrow as pa
except ImportError:  # pandas then stores str in Python objects; the results must still agree
    pa = None

TEXT_TYPES = ["STRING", "SYMBOL"]
# pandas 3 infers its own string dtype for text; pandas 2 keeps object columns.
PANDAS_3 = int(pd.__version__.split(".")[0]) >= 3
# The string inference option exists from pandas 2.1 (reading it warns under pandas 3).
HAS_INFER_OPTION = tuple(int(part) for part in pd.__version__.split(".")[:2]) >= (2, 1)


def column(items, type_):
    """One-column table of items under type_, exported by to_pandas."""
    return vm._table(vm.convert_vector(items, 0, type=type_)).to_pandas()["col0"]


def assert_same_series(got, expected):
    assert got.dtype == expected.dtype, (got.dtype, expected.dtype)
    assert len(got) == len(expected)
    assert got.tolist() == expected.tolist()


def varied_texts(count, seed):
    """Texts of 0 to 40 characters, some multi-byte, so that inline and heap texts alternate."""
    rng = np.random.default_rng(seed)
    alphabet = np.array([ord(c) for c in "abcdefghij\u00e9\u20ac\u65e5\U0001f600\x00"], dtype="<u4")
    lengths = rng.integers(0, 41, count)
    pool = alphabet[rng.integers(0, len(alphabet), int(lengths.sum()))].tobytes().decode("utf-32-le")
    ends = np.cumsum(lengths).tolist()
    return [pool[end - length:end] for end, length in zip(ends, lengths.tolist())]


CASES = [
    pytest.param(["a", "bc", "xyz"], id="ascii"),
    pytest.param(["é", "日本語", "\U0001f600 ok", "mixed é and a"], id="multi-byte"),
    pytest.param(["a\x00b", "\x00", "\x00\x00end"], id="zero-bytes"),
    pytest.param(["", "a", "", ""], id="empty-texts"),
    pytest.param(["", ""], id="only-empty"),
    # Inline texts end at 22 bytes; 23 and longer live on the heap.
    pytest.param(["x" * k for k in (21, 22, 23, 24, 200)] + ["é" * 11, "é" * 12], id="inline-boundary"),
    pytest.param(["ab", "cd"] * 2048, id="one-block"),
    pytest.param(["ab", "cd", "e"] * 1365, id="block-minus-one"),
    pytest.param(["ab", "é"] * 2048 + ["z"], id="block-plus-one"),
]


@pytest.mark.parametrize("type_", TEXT_TYPES)
@pytest.mark.parametrize("items", CASES)
def test_text_column_matches_pandas_inference(engine, type_, items):
    assert_same_series(column(items, type_), pd.Series(items))


@pytest.mark.parametrize(
    ("type_", "symbols"),
    [("STRING", None), ("SYMBOL", None), ("SYMBOL", 1000)],
    ids=["STRING", "SYMBOL-distinct", "SYMBOL-1000-symbols"],
)
@pytest.mark.parametrize("count", [4097, 2 * 65536 + 7, 8 * 65536 + 3])
def test_large_columns_split_over_threads_keep_every_text(engine, type_, symbols, count):
    # Heap and inline texts of varied lengths meet at every part boundary.
    items = varied_texts(count, seed=count)
    if symbols is not None:
        items = [items[k] for k in np.random.default_rng(1).integers(0, symbols, count)]
    got = column(items, type_)
    assert_same_series(got, pd.Series(items))
    if isinstance(got.dtype, pd.StringDtype) and got.dtype.storage == "pyarrow":
        assert got.array._pa_array.type == pa.large_string()


def test_exported_texts_outlive_the_table(engine):
    # Big enough for buffers of their own; they must stay valid while pandas holds them.
    items = varied_texts(600_000, seed=5)
    table = vm._table(vm.convert_vector(items, 0, type="STRING"))
    frame = table.to_pandas()
    del table
    part = frame["col0"].iloc[::7]
    del frame
    copied = pickle.loads(pickle.dumps(part))
    assert copied.tolist() == items[::7]
    assert part.str.len().sum() == sum(len(t) for t in items[::7])


def test_zero_rows_keep_the_object_route(engine):
    for type_ in TEXT_TYPES:
        got = column([], type_)
        assert got.dtype == np.dtype(object)
        assert len(got) == 0


def test_frame_round_trip_keeps_text_next_to_other_columns(engine):
    texts = ["b", "a", "", "c\x00d", "é"] * 1000
    frame = pd.DataFrame({"sym": texts, "n": np.arange(5000), "str": texts[::-1]})
    back = vm.Table.from_pandas(frame, {"sym": "SYMBOL", "str": "STRING"}).to_pandas()
    assert list(back.columns) == ["sym", "n", "str"]
    assert_same_series(back["sym"], pd.Series(texts))
    assert_same_series(back["str"], pd.Series(texts[::-1]))
    assert back["n"].tolist() == list(range(5000))
    pd.testing.assert_frame_equal(back, frame)


def raw_strings(blobs):
    """A STRING vector holding exactly these bytes (valid UTF-8 or not)."""
    return vm._string(vm.convert_vector(blobs, 0, type="BLOB"))


INVALID = [
    pytest.param([b"\xffab", b"ok"], id="bad-lead-byte"),
    pytest.param([b"ok", b"\xc3", b"\xa9"], id="character-split-over-two-texts"),
    pytest.param([b"\xed\xa0\x80x"], id="surrogate"),
    pytest.param([b"\xc0\x80"], id="overlong-zero"),
    pytest.param([b"\xe0\x80\xaf"], id="overlong-three-bytes"),
    pytest.param([b"\xf4\x90\x80\x80"], id="past-max-code-point"),
    pytest.param([b"ab\xe2\x82"], id="truncated-at-end"),
    pytest.param([b"a" * 30 + b"\xc3(" + b"b" * 30], id="heap-text"),
    pytest.param([b"x"] * 300_000 + [b"y\x80"] + [b"z"] * 10, id="late-in-large-column"),
]


@pytest.mark.parametrize("to_type", [lambda v: v, vm._symbol], ids=TEXT_TYPES)
@pytest.mark.parametrize("blobs", INVALID)
def test_invalid_utf8_gives_the_object_route_result(engine, to_type, blobs):
    vector = to_type(raw_strings(blobs))
    got = vm._table(vector).to_pandas()["col0"]
    # The object route drops the invalid bytes, text by text.
    assert_same_series(got, pd.Series(vector.to_numpy()))


def test_valid_multi_byte_text_next_to_ascii_is_not_refused(engine):
    # A block with non-ASCII bytes is checked text by text: valid neighbours stay valid.
    blobs = [b"plain"] * 5000 + ["é€\U0001f600".encode()] + [b"plain"] * 5000
    got = vm._table(raw_strings(blobs)).to_pandas()["col0"]
    assert_same_series(got, pd.Series([b.decode() for b in blobs]))


@pytest.mark.skipif(not PANDAS_3, reason="pandas 2 infers object columns for text")
def test_python_string_storage_keeps_the_object_route(engine):
    with pd.option_context("mode.string_storage", "python"):
        for type_ in TEXT_TYPES:
            got = column(["a", "é", ""], type_)
            expected = pd.Series(["a", "é", ""])
            assert expected.dtype.storage == "python"
            assert_same_series(got, expected)


@pytest.mark.parametrize(
    ("setup", "expected_dtype"),
    [
        pytest.param("import pandas as pd\npd.options.future.infer_string = False", "object", id="inference-off",
                     marks=pytest.mark.skipif(not HAS_INFER_OPTION, reason="this pandas has no string inference")),
        pytest.param("import sys\nsys.modules['pyarrow'] = None\nimport pandas as pd", "str" if PANDAS_3 else "object",
                     id="no-pyarrow"),
    ],
)
def test_other_pandas_setups_keep_the_object_route(run_python, setup, expected_dtype):
    out = run_python(
        setup
        + """
import numpy as np
import _velmoracpp as vm
vm.vl_init([])
items = ["a", "é", "", "x\\x00y"] * 3
for type_ in ("STRING", "SYMBOL"):
    got = vm._table(vm.convert_vector(items, 0, type=type_)).to_pandas()["col0"]
    expected = pd.Series(np.array(items, dtype=object))
    assert got.dtype == expected.dtype, (got.dtype, expected.dtype)
    assert got.tolist() == items
    if str(got.dtype) == "str":
        assert got.dtype.storage == "python"
    print(type_, got.dtype)
"""
    )
    assert out.split() == ["STRING", expected_dtype, "SYMBOL", expected_dtype]
