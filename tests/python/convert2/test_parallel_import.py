"""DataFrame columns filled on worker threads give what the column-by-column route gives.

Every column is compared with the same Series converted through a dict of columns with the
threaded fills switched off: form, type, values, null flag and the pickled bytes; failing
columns must fail with the same error. Lengths cross the sizes the threaded fills split
columns at.
"""

import contextlib
import pickle

import numpy as np
import pandas as pd
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _velmoracpp as vm

# Larger than one piece of every kind of fill, and not a multiple of any.
LONG = (1 << 20) + 7
TEXTS = 3 * (1 << 16) + 5
SYMBOLS = (1 << 18) + 11


@contextlib.contextmanager
def serial_only():
    vm._convert_force_serial(True)
    try:
        yield
    finally:
        vm._convert_force_serial(False)


def serial(frame, types):
    with serial_only():
        return vm.convert_table({name: frame[name] for name in frame.columns}, types)


def assert_same_as_serial(frame, types=None, fails=False):
    """fails: True when the conversion must fail, None when either outcome is fine."""
    types = types or {}
    try:
        expected = serial(frame, types)
    except Exception as error:
        if fails is False:
            raise
        with pytest.raises(type(error)) as raised:
            vm.Table.from_pandas(frame, types)
        assert str(raised.value) == str(error)
        return None
    assert fails is not True, "the conversion was expected to fail"
    table = vm.Table.from_pandas(frame, types)
    assert list(table.types) == list(frame.columns)
    for name in frame.columns:
        got = table[name]
        assert vm._convert_value(got, None) == vm._convert_value(expected[name], None), name
        assert pickle.dumps(got) == pickle.dumps(expected[name]), name
    return table


def with_values_at(array, positions, value):
    array = array.copy()
    array[positions] = value
    return array


def boundaries(n, piece):
    """Positions on both sides of every piece boundary, and the ends."""
    out = {0, n - 1}
    for edge in range(piece, n, piece):
        out.update((edge - 1, edge))
    return sorted(out)


class TestNumericColumns:
    @pytest.mark.parametrize(
        ("dtype", "special", "is_null"),
        [
            pytest.param(np.int64, np.iinfo(np.int64).min, True, id="int64-null"),
            pytest.param(np.int32, np.iinfo(np.int32).min, True, id="int32-null"),
            pytest.param(np.int16, np.iinfo(np.int16).min, True, id="int16-null"),
            pytest.param(np.int8, np.iinfo(np.int8).min, True, id="int8-null"),
            pytest.param(np.float64, np.nan, True, id="float64-nan"),
            pytest.param(np.float64, -np.inf, True, id="float64-inf"),
            pytest.param(np.float32, np.inf, True, id="float32-inf"),
            pytest.param(np.float32, -np.finfo(np.float32).max, True, id="float32-null-value"),
            pytest.param(np.float64, np.finfo(np.float64).max, False, id="float64-largest"),
            pytest.param(np.float32, np.nan, True, id="float32-nan"),
        ],
    )
    def test_nulls_at_piece_edges_and_none_at_all(self, engine, dtype, special, is_null):
        rng = np.random.default_rng(1)
        plain = rng.integers(-100, 100, LONG).astype(dtype)
        frame = pd.DataFrame({
            "clean": plain,
            "edges": with_values_at(plain, boundaries(LONG, 1 << 20), special),
            "last": with_values_at(plain, [LONG - 1], special),
        })
        table = assert_same_as_serial(frame)
        assert vm._convert_value(table["clean"], None)[4] is False
        assert vm._convert_value(table["last"], None)[4] is is_null

    def test_bool_and_temporal_columns(self, engine):
        rng = np.random.default_rng(2)
        ns = rng.integers(-(1 << 60), 1 << 60, LONG).astype("datetime64[ns]")
        frame = pd.DataFrame({
            "flag": rng.integers(0, 2, LONG).astype(bool),
            "ns": with_values_at(ns, [0, 1 << 20], np.datetime64("NaT")),
            "ms": np.resize(rng.integers(-(1 << 40), 1 << 40, 1000).astype("datetime64[ms]"), LONG),
            # Scaled on the way in (and range-checked): left to the serial route.
            "us": np.resize(rng.integers(-(1 << 40), 1 << 40, 1000).astype("datetime64[us]"), LONG),
            "s": np.resize(rng.integers(0, 1 << 30, 1000).astype("datetime64[s]"), LONG),
        })
        assert_same_as_serial(frame)
        # bool bytes other than 0 and 1 (an integer buffer viewed as bool) are read by truth.
        raw = np.resize(np.array([0, 1, 2, 128, 255], dtype=np.uint8), LONG).view(bool)
        table = assert_same_as_serial(pd.DataFrame({"flag": raw}, copy=False))
        assert table["flag"].to_numpy().tolist()[:5] == [False, True, True, True, True]

    def test_strided_and_unaligned_columns(self, engine):
        rows = np.arange(3 * 1000, dtype=np.int64).reshape(1000, 3)
        rows[5, 1] = np.iinfo(np.int64).min
        # Each column of a frame over a C-ordered 2-D array is a strided view.
        frame = pd.DataFrame(rows, columns=["a", "b", "c"])
        frame["e"] = np.linspace(0, 1, 2000)[::2]
        assert_same_as_serial(frame)
        # Contiguous but not aligned to the element size (pandas keeps it as it is).
        raw = np.arange(1001, dtype=np.float64).tobytes()
        unaligned = np.frombuffer(raw, dtype=np.uint8)[4:4 + 8000].view(np.float64)
        frame = pd.DataFrame({"u": unaligned}, copy=False)
        assert not frame["u"].to_numpy().flags.aligned
        assert_same_as_serial(frame)

    @pytest.mark.parametrize(
        ("types", "expected"),
        [
            pytest.param({"x": "LONG", "y": "DOUBLE"}, ("LONG", "DOUBLE"), id="same-as-dtype"),
            pytest.param({"x": "INT", "y": "FLOAT"}, ("INT", "FLOAT"), id="narrowed"),
            pytest.param({"x": "DOUBLE", "y": "LONG"}, ("DOUBLE", "LONG"), id="crossed"),
        ],
    )
    def test_hints(self, engine, types, expected):
        frame = pd.DataFrame({"x": np.arange(5000, dtype=np.int64), "y": np.arange(5000) / 4.0})
        table = assert_same_as_serial(frame, types)
        assert tuple(str(t) for t in table.types.values()) == expected

    def test_out_of_range_narrowing_still_raises(self, engine):
        frame = pd.DataFrame({"ok": np.arange(3.0), "x": np.array([1, 2, 1 << 40], dtype=np.int64)})
        assert_same_as_serial(frame, {"x": "INT"}, fails=True)


def words(n, distinct, seed=3):
    rng = np.random.default_rng(seed)
    pool = np.array([f"w{k}" for k in range(distinct)], dtype=object)
    return pool[rng.integers(0, distinct, n)]


class TestObjectTextColumns:
    @pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
    def test_texts_nulls_and_non_ascii(self, engine, type_):
        texts = words(TEXTS, 50)
        # Non-ASCII of every width, long texts, the empty text, and None.
        specials = ["é", "ünïcödé", "日本語テキスト", "emoji 🎉 ok", "x" * 40, "ÿ" * 30, "", None]
        positions = boundaries(TEXTS, 1 << 16)
        for k, position in enumerate(positions):
            texts[position] = specials[k % len(specials)]
        frame = pd.DataFrame({"t": pd.Series(texts, dtype=object)})
        assert_same_as_serial(frame, {"t": type_} if type_ else {})

    @pytest.mark.parametrize("distinct", [3, 5000, SYMBOLS])
    def test_symbols_across_pieces(self, engine, distinct):
        texts = words(SYMBOLS, distinct, seed=distinct)
        texts[SYMBOLS - 1] = "only at the end"
        texts[1 << 18] = None
        frame = pd.DataFrame({"s": pd.Series(texts, dtype=object)})
        assert_same_as_serial(frame, {"s": "SYMBOL"})

    def test_equal_texts_in_distinct_objects_are_one_symbol(self, engine):
        # Built at run time, so every item is its own object.
        texts = np.array(["".join(["ab", "c" * (k % 3)]) for k in range(4000)], dtype=object)
        frame = pd.DataFrame({"s": pd.Series(texts, dtype=object)})
        table = assert_same_as_serial(frame, {"s": "SYMBOL"})
        assert sorted(set(table["s"].to_list())) == ["ab", "abc", "abcc"]

    @pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
    @pytest.mark.parametrize(
        "odd",
        [
            pytest.param(5, id="int"),
            pytest.param(2.5, id="float"),
            pytest.param(float("nan"), id="nan"),
            pytest.param(b"bytes", id="bytes"),
            pytest.param(pd.NA, id="pd.NA"),
            pytest.param("\ud800", id="lone-surrogate"),
        ],
    )
    def test_other_items_take_the_serial_route(self, engine, type_, odd):
        # Placed in the last piece, after the other pieces were built and must be undone.
        texts = words(TEXTS, 10)
        texts[TEXTS - 2] = odd
        frame = pd.DataFrame({"before": np.arange(TEXTS), "t": pd.Series(texts, dtype=object)})
        assert_same_as_serial(frame, {"t": type_} if type_ else {}, fails=None)

    def test_all_none_columns_keep_their_inferred_type(self, engine):
        frame = pd.DataFrame({"n": pd.Series([None] * 3000, dtype=object), "e": pd.Series([""] * 3000, dtype=object)})
        assert_same_as_serial(frame)
        assert_same_as_serial(frame, {"n": "STRING", "e": "SYMBOL"})
        assert_same_as_serial(frame, {"n": "SYMBOL", "e": "STRING"})


class TestArrowTextColumns:
    @pytest.fixture
    def pa(self):
        return pytest.importorskip("pyarrow")

    @pytest.fixture(params=["str", "string[pyarrow]", "arrow-utf8", "string[python]"])
    def text_series(self, request, pa):
        """A maker of pandas text Series: pyarrow-backed (pandas 3 stores str with 64-bit
        offsets, an ArrowDtype utf8 column has 32-bit ones) or str objects with pd.NA."""
        dtype = pd.ArrowDtype(pa.string()) if request.param == "arrow-utf8" else request.param
        return lambda texts: pd.Series(texts, dtype=dtype)

    @pytest.mark.parametrize("type_", ["STRING", "SYMBOL", None])
    def test_chunked_sliced_and_null_texts(self, engine, text_series, type_):
        texts = list(words(TEXTS, 40))
        specials = [None, "", "ß", "长文本" * 10]
        for k, position in enumerate(range(3, TEXTS, 977)):
            texts[position] = specials[k % len(specials)]
        # Two chunks, the second one a slice that starts inside its buffers.
        series = pd.concat([text_series(texts[:1000]), text_series(texts[1000:]).iloc[7:]], ignore_index=True)
        frame = pd.DataFrame({"t": series, "n": np.arange(len(series))})
        assert_same_as_serial(frame, {"t": type_} if type_ else {})

    @pytest.mark.parametrize("type_", ["SYMBOL", None])
    def test_sliced_column_and_all_null(self, engine, text_series, type_):
        series = text_series(list(words(5000, 7)) + [None, "end"])
        frame = pd.DataFrame({
            "t": series.iloc[1234:].reset_index(drop=True),
            "none": text_series([None] * 3768),
        })
        assert_same_as_serial(frame, {"t": type_, "none": type_} if type_ else {})


def test_mixed_frame_keeps_column_order_and_slow_columns(engine):
    rows = 200_000
    rng = np.random.default_rng(9)
    frame = pd.DataFrame({
        "obj_int": pd.Series(list(range(rows)), dtype=object),
        "i": rng.integers(0, 1 << 40, rows),
        "nullable": pd.array(np.where(np.arange(rows) % 7 == 0, None, np.arange(rows)), dtype="Int64"),
        "f": rng.random(rows),
        "low": pd.Series(words(rows, 4), dtype=object),
        "small": rng.integers(0, 9, rows).astype(np.int8),
        "high": pd.Series([f"id{v}" for v in rng.integers(0, 1 << 40, rows)], dtype=object),
    })
    assert_same_as_serial(frame, {"low": "SYMBOL"})


def test_first_failing_column_wins(engine):
    # The fast columns around it do not change which error is raised.
    frame = pd.DataFrame({
        "a": np.arange(3000),
        "bad": pd.Series(["x"] * 2999 + [object()], dtype=object),
        "c": pd.Series(["y"] * 3000, dtype=object),
        "worse": pd.Series([1] * 3000, dtype=object),
    })
    assert_same_as_serial(frame, {"bad": "STRING", "worse": "SYMBOL"}, fails=True)


# Random frames: columns of every kind the threaded fills take, mixed with values that send a
# column (or the whole frame) back to the serial route: nulls of each width, NaN and
# infinities, None, ints and bytes among texts, lone surrogates, non-ASCII text; hints drawn too.
ODD_TEXTS = [None, float("nan"), 7, b"raw", "\ud800", "", "é日\U0001f600", "x" * 40, "\x00"]
WORDS = np.array(["alpha", "beta", "gamma", "δέλτα", "", "a longer text past the inline size"], dtype=object)


def numeric_column(rng, kind, n):
    if kind == "bool":
        return rng.integers(0, 2, n).astype(bool)
    if kind == "datetime":
        values = rng.integers(-(1 << 60), 1 << 60, n).astype("datetime64[ns]")
        values[rng.random(n) < 0.05] = np.datetime64("NaT")
        return values
    dtype = np.dtype(kind)
    if dtype.kind == "f":
        values = rng.standard_normal(n).astype(dtype)
        for special in (np.nan, np.inf, -np.inf, -np.finfo(dtype).max):
            values[rng.random(n) < 0.02] = special
        return values
    info = np.iinfo(dtype)
    values = rng.integers(info.min, info.max, n, dtype=dtype, endpoint=True)
    values[rng.random(n) < 0.05] = info.min  # the engine null of the width
    return values


def text_column(rng, n, distinct, odd):
    if distinct:
        values = np.array([f"t{v}" for v in rng.integers(0, 1 << 40, n)], dtype=object)
    else:
        values = WORDS[rng.integers(0, len(WORDS), n)]
    if odd is not None and n:
        values[rng.integers(0, n)] = odd
    return values


column_kinds = st.sampled_from(["int64", "int32", "int16", "int8", "float64", "float32", "bool", "datetime",
                                "text", "distinct-text", "str-dtype"])


@settings(max_examples=40, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(
    kinds=st.lists(column_kinds, min_size=1, max_size=5),
    n=st.sampled_from([0, 1, 7, 300, TEXTS]),
    odd=st.one_of(st.none(), st.sampled_from(ODD_TEXTS)),
    hints=st.lists(st.sampled_from([None, "STRING", "SYMBOL"]), min_size=5, max_size=5),
    seed=st.integers(0, 2**32 - 1),
)
def test_random_frames_match_the_serial_route(engine, kinds, n, odd, hints, seed):
    rng = np.random.default_rng(seed)
    columns, types = {}, {}
    for k, kind in enumerate(kinds):
        name = f"c{k}"
        if kind in ("text", "distinct-text", "str-dtype"):
            values = text_column(rng, n, kind == "distinct-text", odd if kind != "str-dtype" else None)
            columns[name] = pd.Series(values, dtype="str" if kind == "str-dtype" else object)
            if hints[k] is not None:
                types[name] = hints[k]
        else:
            columns[name] = numeric_column(rng, kind, n)
    frame = pd.DataFrame(columns)
    # Some odd items cannot be converted at all: then both routes must fail alike.
    assert_same_as_serial(frame, types, fails=None)
