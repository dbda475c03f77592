"""pyarrow-backed pandas columns, and the suite's behaviour when pyarrow is absent."""

import datetime

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm


@pytest.fixture
def pa():
    return pytest.importorskip("pyarrow")


def test_arrow_backed_columns(convert, pa):
    cases = [
        (pd.Series([1, None, 3], dtype="int64[pyarrow]"), "LONG", [1, None, 3]),
        (pd.Series([1.5, None], dtype="float64[pyarrow]"), "DOUBLE", [1.5, None]),
        (pd.Series([True, None], dtype="bool[pyarrow]"), "BOOL", [True, None]),
        (pd.Series(["a", None], dtype="string[pyarrow]"), "STRING", ["a", ""]),
        (pd.Series(pd.to_datetime(["2020-01-01", None])).astype("timestamp[ms][pyarrow]"), "TIMESTAMP",
         [datetime.datetime(2020, 1, 1), None]),
    ]
    for series, type_name, values in cases:
        _, type_, _, value, _ = convert(series, None, "vector")
        assert (type_, value) == (type_name, values), series.dtype


def test_sliced_arrow_column(convert, pa):
    series = pd.Series(range(10), dtype="int32[pyarrow]")[3:6]
    assert convert(series, None, "vector")[3] == [3, 4, 5]


def test_without_pyarrow_numpy_and_pandas_still_convert(run_python):
    out = run_python("""
        import sys
        sys.modules["pyarrow"] = None
        import numpy as np, pandas as pd
        import _velmoracpp as vm
        vm.vl_init([])
        frame = pd.DataFrame({"a": [1, 2], "b": pd.array([1, None], dtype="Int32"), "c": ["x", "y"]})
        back = vm.Table.from_pandas(frame).to_pandas()
        print(back["a"].tolist(), back["b"].isna().tolist(), back["c"].tolist())
        print(vm.Vector.from_numpy(np.array([1.5, np.nan])).to_numpy().tolist())
    """)
    assert out.splitlines() == ["[1, 2] [False, True] ['x', 'y']", "[1.5, nan]"]


def test_arrow_types_convert_by_value(convert, pa):
    from decimal import Decimal
    arrow = pd.arrays.ArrowExtensionArray
    cases = [
        (pd.Series(arrow(pa.array(["a", "b", "a", None]).dictionary_encode())), None, "SYMBOL", ["a", "b", "a", ""]),
        (pd.Series(arrow(pa.array([Decimal("1.25"), None], pa.decimal128(10, 2)))), None, "DECIMAL128",
         [Decimal("1.25"), None]),
        # Another unit is converted, not relabelled.
        (pd.Series(pd.to_datetime(["1970-01-01 00:00:00.001"])).astype("timestamp[ms][pyarrow]"), "NANOTIMESTAMP",
         "NANOTIMESTAMP", [1_000_000]),
        (pd.Series(arrow(pa.array([datetime.date(2020, 1, 2), None]))), "TIMESTAMP", "TIMESTAMP",
         [datetime.datetime(2020, 1, 2), None]),
    ]
    for series, hint, type_name, values in cases:
        _, type_, _, value, _ = convert(series, hint, "vector")
        assert (type_, value) == (type_name, values), series.dtype


def test_arrow_list_columns_become_array_vectors(engine, pa):
    column = pd.Series(pd.arrays.ArrowExtensionArray(pa.array([[1, 2], [3], None, [4, None]])))
    table = vm.Table.from_pandas(pd.DataFrame({"a": column}))
    assert type(table.a) is vm.ArrayVector and table.a.to_list() == [[1, 2], [3], [], [4, None]]
    sliced = vm.Table.from_pandas(pd.DataFrame({"a": column[1:]}).reset_index(drop=True))
    assert sliced.a.to_list() == [[3], [], [4, None]]
    with pytest.raises(vm.DataError, match=r"^Vector types cannot be specified as arrays"):
        vm.convert_vector(column, 0)


def test_mixed_frame_round_trip(engine, pa):
    frame = pd.DataFrame({
        "n": np.arange(3, dtype=np.int32),
        "x": pd.array([1, None, 3], dtype="Int64"),
        "p": pd.Series([0.5, None, 1.5], dtype="float64[pyarrow]"),
        "s": pd.Series(["a", None, "c"], dtype="string[pyarrow]"),
    })
    back = vm.Table.from_pandas(frame).to_pandas()
    assert list(back.columns) == ["n", "x", "p", "s"]
    assert back["n"].dtype == np.int32
    np.testing.assert_array_equal(back["x"].to_numpy(), [1.0, np.nan, 3.0])
    np.testing.assert_array_equal(back["p"].to_numpy(), [0.5, np.nan, 1.5])
    assert back["s"].tolist() == ["a", "", "c"]
