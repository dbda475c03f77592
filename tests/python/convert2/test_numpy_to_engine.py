"""numpy arrays to engine vectors and matrices: dtypes, hints, nulls, layouts and errors."""

import datetime

import numpy as np
import pytest

import _velmoracpp as vm

NAT = np.datetime64("NaT")


@pytest.mark.parametrize(
    ("array", "type_name", "values", "null_flag"),
    [
        pytest.param(np.array([True, False]), "BOOL", [True, False], False, id="bool"),
        pytest.param(np.array([1, -1], dtype=np.int8), "CHAR", [1, -1], False, id="int8"),
        pytest.param(np.array([1, -1], dtype=np.int16), "SHORT", [1, -1], False, id="int16"),
        pytest.param(np.array([1, -2**31 + 1], dtype=np.int32), "INT", [1, -2**31 + 1], False, id="int32"),
        pytest.param(np.array([2**62, -5]), "LONG", [2**62, -5], False, id="int64"),
        pytest.param(np.array([1.5, np.nan], dtype=np.float32), "FLOAT", [1.5, None], True, id="float32-nan"),
        pytest.param(np.array([1.0, np.nan, np.inf, -np.inf]), "DOUBLE", [1.0, None, None, None], True,
                     id="float64-nan-inf"),
        pytest.param(np.array([1.0, 2.0]), "DOUBLE", [1.0, 2.0], False, id="float64-clean"),
        pytest.param(np.array(["a", "bé"]), "STRING", ["a", "bé"], False, id="unicode"),
        pytest.param(np.array([b"a\x00b", b""]), "BLOB", [b"a\x00b", b""], True, id="bytes-keep-zero-bytes"),
        pytest.param(np.array(["2020-01-02", "NaT"], dtype="datetime64[D]"), "DATE",
                     [datetime.date(2020, 1, 2), None], True, id="datetime64-D"),
        pytest.param(np.array(["1970-01", "2020-01", "NaT"], dtype="datetime64[M]"), "MONTH",
                     [datetime.date(1970, 1, 1), datetime.date(2020, 1, 1), None], True, id="datetime64-M"),
        pytest.param(np.array([1, NAT], dtype="datetime64[m]"), "DATETIME",
                     [datetime.datetime(1970, 1, 1, 0, 1), None], True, id="datetime64-m-scaled"),
        pytest.param(np.array([90061], dtype="datetime64[s]"), "DATETIME",
                     [datetime.datetime(1970, 1, 2, 1, 1, 1)], False, id="datetime64-s"),
        pytest.param(np.array([25], dtype="datetime64[h]"), "DATEHOUR", [datetime.datetime(1970, 1, 2, 1)], False,
                     id="datetime64-h"),
        pytest.param(np.array([1500, NAT], dtype="datetime64[ms]"), "TIMESTAMP",
                     [datetime.datetime(1970, 1, 1, 0, 0, 1, 500000), None], True, id="datetime64-ms"),
        pytest.param(np.array([1, NAT], dtype="datetime64[us]"), "NANOTIMESTAMP", [1000, None], True,
                     id="datetime64-us-scaled"),
        pytest.param(np.array([7, NAT], dtype="datetime64[ns]"), "NANOTIMESTAMP", [7, None], True,
                     id="datetime64-ns"),
        pytest.param(np.array([], dtype=np.int64), "LONG", [], False, id="empty"),
    ],
)
def test_dtype_gives_its_own_type(convert, array, type_name, values, null_flag):
    before = array.copy()
    form, type_, _, value, flag = convert(array)
    assert (form, type_, value, flag) == ("VECTOR", type_name, values, null_flag)
    np.testing.assert_array_equal(array, before)


@pytest.mark.parametrize(
    ("array", "hint", "type_name", "values"),
    [
        pytest.param(np.array([1, 0, 5]), "BOOL", "BOOL", [True, False, True], id="int-to-bool-normalised"),
        pytest.param(np.array([1, 2], dtype=np.int8), "LONG", "LONG", [1, 2], id="widen"),
        pytest.param(np.array([-2**63, 5]), "INT", "INT", [None, 5], id="int64-null-stays-null"),
        pytest.param(np.array([-128, 3], dtype=np.int8), "INT", "INT", [None, 3], id="int8-null-stays-null"),
        pytest.param(np.array([1.9, -1.9, np.nan]), "INT", "INT", [1, -1, None], id="float-truncates-nan-null"),
        pytest.param(np.array([1e300]), "FLOAT", "FLOAT", [None], id="float-overflow-is-null"),
        pytest.param(np.array([3, 4], dtype=np.uint16), "INT", "INT", [3, 4], id="uint-under-hint"),
        pytest.param(np.array([1500]), "TIMESTAMP", "TIMESTAMP", [datetime.datetime(1970, 1, 1, 0, 0, 1, 500000)],
                     id="int-counts-in-hinted-unit"),
        pytest.param(np.array(["2020-01-02"]), "DATE", "DATE", [datetime.date(2020, 1, 2)], id="text-parsed"),
        pytest.param(np.array(["2020-01-02T10:00"], dtype="datetime64[ns]"), "DATE", "DATE",
                     [datetime.date(2020, 1, 2)], id="ns-cast-to-date"),
        pytest.param(np.array([1.5, 2.25]), "DECIMAL64(2)", "DECIMAL64", None, id="decimal-by-element"),
        pytest.param(np.array(["a", "b", "a"]), "SYMBOL", "SYMBOL", ["a", "b", "a"], id="symbol"),
        pytest.param(np.array([1, 2]), "ANY", "ANY", None, id="any"),
    ],
)
def test_hint_converts(convert, array, hint, type_name, values):
    form, type_, _, value, _ = convert(array, hint, "vector")
    assert (form, type_) == ("VECTOR", type_name)
    if values is not None:
        assert value == values


@pytest.mark.parametrize(
    ("array", "hint", "message"),
    [
        pytest.param(np.array([2**40]), "INT", "^The value 1099511627776 is out of the range of INT.$", id="narrow"),
        pytest.param(np.array([300]), "CHAR", "out of the range of CHAR", id="char"),
        pytest.param(np.array([2**64 - 1], dtype=np.uint64), "LONG", "out of the range of LONG", id="uint64"),
        pytest.param(np.array([1e10]), "INT", "out of the range of INT", id="float-narrow"),
        pytest.param(np.array([2**62], dtype="datetime64[us]"), None, "out of the range of NANOTIMESTAMP",
                     id="us-scaling"),
        pytest.param(np.array([2**62], dtype="datetime64[m]"), None, "out of the range of DATETIME", id="m-scaling"),
        pytest.param(np.array([2**40], dtype="datetime64[D]"), None, "out of the range of DATE", id="date-32-bit"),
        pytest.param(np.array([1], dtype=np.uint8), None, "^Cannot convert from numpy dtype uint8.$", id="uint8"),
        pytest.param(np.array([1 + 1j]), None, "^Cannot convert from numpy dtype complex128.$", id="complex"),
        pytest.param(np.array([1.5]), "DURATION", "^Cannot convert float64 to DURATION$", id="no-fill-rule"),
        pytest.param(np.array([1, 2]), "INT[]", r"^Vector types cannot be specified as arrays \(e.g., BOOL\[\], INT\[\]\).$",
                     id="array-hint"),
        pytest.param(np.array([[1, 2]]), None, "^Cannot create a Vector from numpy.ndarray with dimension greater than 1.$",
                     id="two-dimensions"),
        pytest.param(np.zeros((1, 1, 1)), None,
                     "^Cannot create a Matrix from the given numpy.ndarray with dimension greater than 2.$",
                     id="three-dimensions"),
    ],
)
def test_refusals(convert, array, hint, message):
    with pytest.raises(vm.DataError, match=message):
        convert(array, hint, "vector")


def test_array_vector_from_numpy_needs_object_dtype(engine):
    with pytest.raises(vm.DataError, match="^To create an ArrayVector from numpy.ndarray, dtype must be 'object'.$"):
        vm.ArrayVector.from_numpy(np.array([1, 2]), "INT[]")


@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.float64, "datetime64[ms]", "U3"])
def test_strided_and_reversed_views_convert_like_their_copies(convert, dtype):
    base = np.arange(20).astype(dtype)
    for view in (base[::3], base[::-2], base.reshape(4, 5)[:, 1]):
        assert convert(view) == convert(np.ascontiguousarray(view))


def test_big_endian_input_is_read_by_value(convert):
    assert convert(np.array([1, 258], dtype=">i4"))[3] == [1, 258]


@pytest.mark.parametrize("n", [0, 1, 8191, 8192, 8193, 65535, 65536, 100_001])
def test_block_boundaries(engine, n):
    doubles = np.arange(n, dtype=np.float64)
    doubles[::7] = np.nan
    back = vm.Vector.from_numpy(doubles).to_numpy()
    np.testing.assert_array_equal(back, doubles)
    stamps = np.arange(n).astype("datetime64[us]")
    stamps[::5] = NAT
    back = vm.Vector.from_numpy(stamps).to_numpy()
    np.testing.assert_array_equal(back, stamps.astype("datetime64[ns]"))


def test_object_array_goes_element_by_element(convert):
    assert convert(np.array([1, None, 3], dtype=object))[1:4:2] == ("LONG", [1, None, 3])


class TestMatrices:
    def test_rows_stay_rows(self, engine):
        grid = vm.convert_matrix(np.array([[1, 2, 3], [4, 5, 6]]), None)
        np.testing.assert_array_equal(grid.to_numpy(), [[1, 2, 3], [4, 5, 6]])

    @pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
    def test_numpy_matrix_equals_its_array(self, engine):
        data = [[1, 2, 3], [4, 5, 6]]
        np.testing.assert_array_equal(vm.convert_matrix(np.matrix(data), None).to_numpy(),
                                      vm.convert_matrix(np.array(data), None).to_numpy())

    def test_fortran_ordered_input(self, engine):
        data = np.asfortranarray(np.arange(6.0).reshape(2, 3))
        np.testing.assert_array_equal(vm.convert_matrix(data, None).to_numpy(), data)

    def test_nested_lists_are_columns(self, engine):
        np.testing.assert_array_equal(vm.convert_matrix([[1, 2, 3], [4, 5, 6]], None).to_numpy(),
                                      [[1, 4], [2, 5], [3, 6]])

    @pytest.mark.parametrize(("hint", "shape"), [(None, (3, 1)), (vm.INT, (1, 3))])
    def test_flat_sequence_is_a_column_without_type_and_a_row_with_one(self, engine, hint, shape):
        assert vm.convert_matrix([1, 2, 3], hint).to_numpy().shape == shape

    def test_nulls_and_cast(self, engine):
        grid = vm.convert_matrix(np.array([[1.0, np.nan], [3.0, 4.0]]), vm.INT)
        assert grid.type == vm.INT
        np.testing.assert_array_equal(grid.to_numpy(), [[1, np.nan], [3, 4]])

    def test_to_numpy_leaves_the_matrix_unchanged(self, engine):
        grid = vm.convert_matrix(np.array([[1, 2], [3, 4]]), None)
        text = str(grid)
        grid.to_numpy()
        assert str(grid) == text and type(grid) is vm.Matrix

    @pytest.mark.parametrize(
        ("data", "hint", "message"),
        [
            ([], None, "^Cannot create a Matrix with 0 rows or 0 columns.$"),
            ([[1, 2], [3]], None, "^Each column of the Matrix must have the same length.$"),
            ([[1, 2], 3], None, "^Cannot create a Matrix with mixing incompatible types.$"),
            ([[1], ["a"]], None, "^Cannot create a Matrix with mixing incompatible types.$"),
            ([[1]], "INT[]", r"^Cannot create a Matrix with INT\[\] type.$"),
            ([[1]], "ANY", "^Cannot create a Matrix with ANY type.$"),
        ],
    )
    def test_refusals(self, engine, data, hint, message):
        with pytest.raises(vm.DataError, match=message):
            vm.convert_matrix(data, hint)

    @pytest.mark.parametrize("shape", [(0, 3), (3, 0)])
    def test_empty_arrays_are_refused(self, engine, shape):
        with pytest.raises(vm.DataError, match="^Cannot create a Matrix with 0 rows or 0 columns.$"):
            vm.convert_matrix(np.zeros(shape), None)


class TestArrayVectors:
    def test_inferred_rows_merge(self, engine):
        rows = vm.ArrayVector.from_list([[1, 2], [1.5]])
        assert rows.to_list() == [[1.0, 2.0], [1.5]]

    def test_empty_and_null_rows_keep_their_place(self, engine):
        rows = vm.ArrayVector.from_list([[], [None], [1, 2]])
        assert rows.to_list() == [[], [None], [1, 2]]

    def test_typed_rows(self, engine):
        rows = vm.convert_vector([[1, 2], [3]], 2, type="INT[]")
        assert type(rows) is vm.ArrayVector and rows.to_list() == [[1, 2], [3]]

    def test_decimal_rows_take_the_first_scale(self, engine):
        from decimal import Decimal
        rows = vm.convert_vector([[None], [Decimal("1.25")]], 2, type="DECIMAL64[]")
        assert rows.to_list() == [[None], [Decimal("1.25")]]

    @pytest.mark.parametrize(
        ("data", "hint", "message"),
        [
            ([[1], ["a"]], None, "^Cannot create an ArrayVector with mixing incompatible types.$"),
            ([[None], []], None, "^Cannot create an ArrayVector with VOID type.$"),
            ([[1, 2], 3], "INT[]", r"^The value 3 \(at index 1\) must be of INT\[\] type.$"),
        ],
    )
    def test_refusals(self, engine, data, hint, message):
        with pytest.raises(vm.DataError, match=message):
            vm.convert_vector(data, 2, type=hint)


@pytest.mark.parametrize("n", [10, 5000])
def test_symbols_by_code_and_by_element_agree(convert, n):
    texts = np.array(["x", "yy", None, "", "x"] * n, dtype=object)
    assert convert(texts, "SYMBOL", "vector")[3] == ["x", "yy", "", "", "x"] * n


def test_bad_symbol_text_is_reported_at_its_position(convert):
    texts = np.array(["a"] * 3000 + ["\ud800"], dtype=object)
    with pytest.raises(vm.DataError, match=r"\(at index 3000\)"):
        convert(texts, "SYMBOL", "vector")
