"""Engine vectors, matrices and tables to numpy arrays and pandas objects."""

import datetime
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm


def vec(items, type_=None):
    return vm.convert_vector(items, 0, type=type_)


@pytest.mark.parametrize(
    ("items", "type_", "dtype", "expected"),
    [
        pytest.param([True, False], "BOOL", "bool", [True, False], id="bool"),
        pytest.param([True, None], "BOOL", "object", [True, None], id="bool-null"),
        pytest.param([1, -2], "CHAR", "int8", [1, -2], id="char"),
        pytest.param([1, None], "CHAR", "float64", [1.0, np.nan], id="char-null"),
        pytest.param([1, None], "SHORT", "float64", [1.0, np.nan], id="short-null"),
        pytest.param([1, 2], "INT", "int32", [1, 2], id="int"),
        pytest.param([1, None], "INT", "float64", [1.0, np.nan], id="int-null"),
        pytest.param([2**53 + 1], "LONG", "int64", [2**53 + 1], id="long-exact"),
        pytest.param([1, None], "LONG", "float64", [1.0, np.nan], id="long-null"),
        pytest.param([1.5, None], "FLOAT", "float32", [1.5, np.nan], id="float-null"),
        pytest.param([1.5, None], "DOUBLE", "float64", [1.5, np.nan], id="double-null"),
        pytest.param([datetime.date(2020, 1, 2), None], "DATE", "datetime64[D]", ["2020-01-02", "NaT"], id="date"),
        pytest.param([datetime.date(2020, 1, 1), None], "MONTH", "datetime64[M]", ["2020-01", "NaT"], id="month"),
        pytest.param([datetime.time(1, 2, 3)], "TIME", "datetime64[ms]", ["1970-01-01T01:02:03"], id="time"),
        pytest.param([datetime.time(1, 2)], "MINUTE", "datetime64[m]", ["1970-01-01T01:02"], id="minute"),
        pytest.param([datetime.datetime(2020, 1, 2, 3, 4, 5)], "DATETIME", "datetime64[s]", ["2020-01-02T03:04:05"],
                     id="datetime"),
        pytest.param([datetime.datetime(2020, 1, 2, 3)], "DATEHOUR", "datetime64[h]", ["2020-01-02T03"],
                     id="datehour"),
        pytest.param([datetime.datetime(2020, 1, 2, 3, 4, 5, 6000), None], "TIMESTAMP", "datetime64[ms]",
                     ["2020-01-02T03:04:05.006", "NaT"], id="timestamp"),
        pytest.param(["a", "", None], "STRING", "object", ["a", "", ""], id="string-empty-not-none"),
        pytest.param([b"a\x00b"], "BLOB", "object", [b"a\x00b"], id="blob-keeps-zero-bytes"),
        pytest.param([Decimal("123.45"), None], "DECIMAL64(2)", "object", [Decimal("123.45"), None], id="decimal"),
        pytest.param([], "INT", "int32", [], id="empty-int"),
        pytest.param([None, None], None, "object", [None, None], id="void"),
    ],
)
def test_vector_to_numpy(engine, items, type_, dtype, expected):
    array = vec(items, type_).to_numpy()
    assert array.dtype == np.dtype(dtype)
    if array.dtype.kind == "M":
        np.testing.assert_array_equal(array, np.array(expected, dtype=dtype))
    elif array.dtype.kind == "f":
        np.testing.assert_array_equal(array, np.array(expected, dtype=dtype))
    else:
        assert array.tolist() == expected


def test_float_without_nulls_is_copied_bit_for_bit(engine):
    data = np.array([0.1, -0.0, 1e-45, 3.4e38], dtype=np.float32)
    back = vm.Vector.from_numpy(data).to_numpy()
    assert back.tobytes() == data.tobytes()


def test_symbols_are_decoded_once_and_shared(engine):
    array = vec(["a", "b"] * 50_000, "SYMBOL").to_numpy()
    assert array.tolist() == ["a", "b"] * 50_000
    assert array[0] is array[2] and array[1] is array[99_999]


def test_any_vector_holds_value_objects(engine):
    array = vm.AnyVector.from_tuple((1, "a")).to_numpy()
    assert array.dtype == object and len(array) == 2
    assert all(isinstance(item, vm.Constant) for item in array)


def test_array_vector_rows_share_one_dtype(engine):
    with_null = vm.ArrayVector.from_list([[1, 2], [3, None]]).to_numpy()
    assert [row.dtype for row in with_null] == [np.float64, np.float64]
    assert np.isnan(with_null[1][1])
    without = vm.convert_vector([[1, 2], [3]], 2, type="INT[]").to_numpy()
    assert [row.dtype for row in without] == [np.int32, np.int32]


def test_result_is_independent_of_the_vector(engine):
    vector = vec([1, 2, 3], "INT")
    array = vector.to_numpy()
    array[0] = 99
    assert vector.to_list() == [1, 2, 3]
    del vector
    assert array.tolist() == [99, 2, 3]


class TestPandas:
    def test_table_to_dataframe_keeps_order_and_dtypes(self, engine):
        table = vm.convert_table({"z": [1, None], "a": ["x", "y"], "t": [datetime.datetime(2020, 1, 1), None]},
                                 {"z": vm.INT})
        frame = table.to_pandas()
        assert list(frame.columns) == ["z", "a", "t"]
        assert frame["z"].dtype == np.float64 and np.isnan(frame["z"][1])
        assert frame["a"].tolist() == ["x", "y"]
        assert frame["t"].dtype.kind == "M" and pd.isna(frame["t"][1])

    @pytest.mark.parametrize(
        "frame",
        [
            pytest.param(pd.DataFrame({"a": np.arange(5), "b": np.linspace(0, 1, 5), "c": list("abcde"),
                                       "d": pd.date_range("2020-01-01", periods=5, freq="s")}), id="numpy-backed"),
            pytest.param(pd.DataFrame({"a": np.zeros(0, dtype=np.int64)}), id="empty"),
        ],
    )
    def test_numpy_backed_round_trip(self, engine, frame):
        back = vm.Table.from_pandas(frame).to_pandas()
        assert list(back.columns) == list(frame.columns)
        for name in frame.columns:
            expected = frame[name]
            if expected.dtype.kind == "M":
                expected = expected.astype("datetime64[ns]")
            np.testing.assert_array_equal(back[name].to_numpy(), expected.to_numpy())

    def test_nullable_extension_columns_set_null_flags(self, engine):
        frame = pd.DataFrame({
            "i": pd.array([1, None, 3], dtype="Int64"),
            "s": pd.array([1, None, 3], dtype="Int16"),
            "b": pd.array([True, None, False], dtype="boolean"),
            "f": pd.array([1.5, None, 2.5], dtype="Float64"),
            "t": pd.array(["a", None, "c"], dtype="string"),
        })
        table = vm.Table.from_pandas(frame)
        assert [table[name].type for name in "isbft"] == [vm.LONG, vm.SHORT, vm.BOOL, vm.DOUBLE, vm.STRING]
        back = table.to_pandas()
        assert np.isnan(back["i"][1]) and np.isnan(back["s"][1]) and np.isnan(back["f"][1])
        assert back["b"].tolist() == [True, None, False]

    @pytest.mark.parametrize(
        ("series", "hint", "expected"),
        [
            pytest.param(pd.Series(pd.array([1, None], dtype="Int64")), "INT", [1, None], id="Int64-as-INT"),
            pytest.param(pd.Series(pd.array([True, None, False], dtype="boolean")), "SHORT", [1, None, 0],
                         id="boolean-as-SHORT"),
            pytest.param(pd.Series(["2020-01-02", None], dtype="string"), "DATE",
                         [datetime.date(2020, 1, 2), None], id="string-as-DATE"),
            pytest.param(pd.Series(np.array([1, "NaT"], dtype="datetime64[us]")), None, [1000, None],
                         id="us-scaled"),
            pytest.param(pd.Index([1, 2]), None, [1, 2], id="index"),
            pytest.param(pd.Series(["a", None, "b", ""] * 600, dtype="string"), "SYMBOL", ["a", "", "b", ""] * 600,
                         id="string-as-SYMBOL-by-code"),
            pytest.param(pd.Series(["a", None, "b"] * 600, dtype=object), "SYMBOL", ["a", "", "b"] * 600,
                         id="object-as-SYMBOL-by-code"),
        ],
    )
    def test_series_hints(self, convert, series, hint, expected):
        assert convert(series, hint, "vector")[3] == expected

    @pytest.mark.parametrize(
        ("series", "hint", "message"),
        [
            pytest.param(pd.Series(pd.array([1.5], dtype="Float64")), "INT", "^Cannot convert pandas dtype Float64 to INT.$",
                         id="float-to-int"),
            pytest.param(pd.Series([1, 2]), "DATE", "^Cannot convert pandas dtype int64 to DATE$", id="int-to-date"),
            pytest.param(pd.Series(pd.array([300, None], dtype="Int64")), "CHAR", "^The value 300 is out of the range of CHAR.$",
                         id="nullable-narrowing"),
            pytest.param(pd.Series([1, 2]), "OBJECT", "^Unsupported to be specificed as OBJECT type.$", id="object"),
            pytest.param(pd.Series([1, 2]), "INT[]",
                         r"^Vector types cannot be specified as arrays \(e.g., BOOL\[\], INT\[\]\).$", id="array"),
            pytest.param(pd.Series(pd.to_datetime(["2020-01-01"]).tz_localize("UTC")), None,
                         "^Cannot convert from pandas extension dtype datetime64", id="tz-aware"),
            pytest.param(pd.Series(np.array([1], dtype=np.uint8)), None, "^Cannot convert from numpy dtype uint8.$",
                         id="uint8"),
        ],
    )
    def test_series_refusals(self, convert, series, hint, message):
        with pytest.raises(vm.DataError, match=message):
            convert(series, hint, "vector")

    @pytest.mark.parametrize(
        ("frame", "types", "message"),
        [
            (pd.DataFrame([[1, 2]]), {}, "^DataFrame column names must be strings.$"),
            (pd.DataFrame({"": [1]}), {}, "^Cannot convert Table with empty column name.$"),
            (pd.DataFrame({"a": [1]}), {"z": "INT"}, "^Cannot convert Table with unknown key: z$"),
            (pd.DataFrame([[1, 2]], columns=["x", "x"]), {},
             r"^Table columns must be vectors \(numpy.ndarray, pandas.Series, tuple, or list\).$"),
        ],
    )
    def test_dataframe_refusals(self, engine, frame, types, message):
        with pytest.raises(vm.DataError, match=message):
            vm.Table.from_pandas(frame, types)

    def test_dataframe_index_is_dropped_and_types_apply(self, engine):
        frame = pd.DataFrame({"a": [1, 2]}, index=[10, 20])
        table = vm.Table.from_pandas(frame, {"a": "DOUBLE"})
        assert list(table.types) == ["a"] and table.a.type == vm.DOUBLE

    def test_object_column_of_lists_becomes_an_array_vector(self, engine):
        table = vm.Table.from_pandas(pd.DataFrame({"a": [[1, 2], [3]]}))
        assert type(table.a) is vm.ArrayVector


class TestTables:
    def test_create_table_from_a_specification(self, engine):
        table = vm.create_table({"b": "INT", "a": "DOUBLE[]"}, 0, 10)
        assert list(table.types) == ["b", "a"]
        with pytest.raises(vm.DataError, match="^When a table contains an ArrayVector column, the initial size must be 0.$"):
            vm.create_table({"a": "INT[]"}, 1, 1)

    def test_convert_table_from_a_dict(self, engine):
        table = vm.convert_table({"a": [1, 2], "b": [[1], [2, 3]]}, {})
        assert type(table.b) is vm.ArrayVector
        for data, message in [({1: [1]}, "^The dict keys must be strings indicating columns names.$"),
                              ({"": [1]}, "^Cannot convert Table with empty column name.$")]:
            with pytest.raises(vm.DataError, match=message):
                vm.convert_table(data, {})

    def test_wrapped_table_is_kept_when_types_agree_and_cast_otherwise(self, engine, run):
        table = run("table(1 2 as a, 1.5 2.5 as b)")
        assert vm.convert_table(table, {"a": "INT"}).a.type == vm.INT
        same = vm.convert_table(table, {"a": "INT", "b": None})
        assert same.b.type == vm.DOUBLE
        with pytest.raises(vm.DataError, match="^Cannot convert Table with unknown keys: z$"):
            vm.convert_table(table, {"z": "INT"})
