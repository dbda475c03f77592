"""numpy dtypes, pandas extension dtypes and pyarrow types to type hints."""

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

NO = None


@pytest.mark.parametrize("dtype, code", [
    ("bool", 1), ("int8", 2), ("int16", 3), ("int32", 4), ("int64", 5), ("float32", 15), ("float64", 16),
    ("<U1", 18), ("<U20", 18), ("S3", 32),
    ("datetime64[D]", 6), ("datetime64[M]", 7), ("datetime64[m]", 11), ("datetime64[s]", 11),
    ("datetime64[h]", 28), ("datetime64[ms]", 12), ("datetime64[us]", 14), ("datetime64[ns]", 14),
    ("datetime64", 14), ("object", 40),
])
def test_numpy_dtypes(dtype, code):
    assert vm._dtype_hint(np.dtype(dtype)) == ((code, NO), False, False)


@pytest.mark.parametrize("dtype", ["uint8", "float16", "complex128", "timedelta64[ns]", "datetime64[W]", "V8"])
def test_unsupported_numpy_dtypes(dtype):
    with pytest.raises(vm.DataError) as caught:
        vm._dtype_hint(np.dtype(dtype))
    assert str(caught.value) == f"Cannot convert from numpy dtype {np.dtype(dtype)}."


@pytest.mark.parametrize("dtype, code", [
    (pd.BooleanDtype(), 1), (pd.Int8Dtype(), 2), (pd.Int16Dtype(), 3), (pd.Int32Dtype(), 4), (pd.Int64Dtype(), 5),
    (pd.Float32Dtype(), 15), (pd.Float64Dtype(), 16), (pd.StringDtype(), 18), (pd.StringDtype("python"), 18),
])
def test_pandas_extension_dtypes(dtype, code):
    assert vm._dtype_hint(dtype) == ((code, NO), False, True)


@pytest.mark.parametrize("dtype", [pd.UInt8Dtype(), pd.CategoricalDtype(), pd.DatetimeTZDtype(tz="UTC")])
def test_unsupported_extension_dtypes(dtype):
    with pytest.raises(vm.DataError) as caught:
        vm._dtype_hint(dtype)
    assert str(caught.value) == f"Cannot convert from pandas extension dtype {dtype}."


def test_arrow_types():
    pa = pytest.importorskip("pyarrow")
    rows = [
        (pa.bool_(), (1, NO)), (pa.int8(), (2, NO)), (pa.int64(), (5, NO)), (pa.float32(), (15, NO)),
        (pa.date32(), (6, NO)), (pa.time32("s"), (10, NO)), (pa.time32("ms"), (8, NO)), (pa.time64("ns"), (13, NO)),
        (pa.timestamp("s"), (11, NO)), (pa.timestamp("ms"), (12, NO)), (pa.timestamp("ns"), (14, NO)),
        (pa.dictionary(pa.int32(), pa.utf8()), (17, NO)), (pa.dictionary(pa.int32(), pa.large_utf8()), (17, NO)),
        (pa.utf8(), (18, NO)), (pa.binary(16), (31, NO)), (pa.large_binary(), (32, NO)),
        (pa.decimal128(10, 3), (39, 3)), (pa.list_(pa.int32()), (4 + 64, NO)),
        (pa.list_(pa.decimal128(12, 3)), (39 + 64, 3)),
    ]
    for arrow_type, hint in rows:
        assert vm._dtype_hint(arrow_type, arrow=True)[0] == hint, arrow_type
    for arrow_type in [pa.timestamp("us"), pa.timestamp("ns", tz="UTC"), pa.time64("us"), pa.large_utf8(),
                       pa.binary(8), pa.uint8(), pa.dictionary(pa.int8(), pa.utf8()), pa.list_(pa.list_(pa.int32()))]:
        with pytest.raises(vm.DataError) as caught:
            vm._dtype_hint(arrow_type, arrow=True)
        assert str(caught.value) == f"Cannot convert from pandas pyarrow dtype {arrow_type}."


def test_arrow_dtype_of_pandas_only_when_allowed():
    pa = pytest.importorskip("pyarrow")
    dtype = pd.ArrowDtype(pa.int64())
    assert vm._dtype_hint(dtype) == ((5, NO), True, False)
    # Without the arrow route the ArrowDtype is just another extension dtype.
    with pytest.raises(vm.DataError, match="^Cannot convert from pandas extension dtype"):
        vm._dtype_hint(dtype, arrow_allowed=False)
