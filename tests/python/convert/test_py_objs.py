"""The Python type cache: version flags, pyarrow presence, lifecycle and the null test."""

import decimal

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm


def test_flags_with_pyarrow_installed():
    pytest.importorskip("pyarrow")
    flags = vm._pyobjs_flags()
    assert flags["numpyAtLeast_1_20"] and flags["pyarrowFound"] and flags["pyarrowImported"] and flags["paInt64"]
    assert flags["pandasAtLeast_2_0"] == flags["arrowDtype"]


def test_without_pyarrow_the_arrow_entries_stay_empty(run_python):
    out = run_python("""
        import importlib.util
        real = importlib.util.find_spec
        importlib.util.find_spec = lambda name, *a: None if name == "pyarrow" else real(name, *a)
        vm.pyobjs_init()
        flags = vm._pyobjs_flags()
        print(flags["pyarrowFound"], flags["pyarrowImported"], flags["arrowDtype"], flags["paInt64"])
        print(vm._convert_value([1, None])[1])
    """)
    assert out.split() == ["False", "False", "False", "False", "LONG"]


def test_cache_is_built_on_demand_and_rebuilt_after_uninit(run_python):
    # A conversion before pyobjs_init or after vl_uninit builds the cache instead of
    # reading a missing one.
    out = run_python("""
        print(vm._pyobjs_present())
        print(vm._convert_value(1.5)[3])
        print(vm._pyobjs_present())
        vm.pyobjs_init()
        vm.vl_init([])
        vm.vl_uninit()
        print(vm._pyobjs_present())
        print(vm._convert_value(["a", None])[3])
        print(vm._pyobjs_present())
    """)
    assert out.split("\n")[:6] == ["False", "1.5", "True", "False", "['a', '']", "True"]


def test_failed_build_leaves_no_cache_and_retries(run_python):
    out = run_python("""
        import sys
        sys.modules["pandas"] = None
        for _ in range(2):
            try:
                vm.pyobjs_init()
            except ImportError as e:
                print(type(e).__name__, vm._pyobjs_present())
    """)
    assert out.split("\n")[:2] == ["ModuleNotFoundError False"] * 2


@pytest.mark.parametrize("value, expected", [
    (None, True), (pd.NA, True), (pd.NaT, True), (float("nan"), True), (float("inf"), True),
    (float("-inf"), True), (np.float64("nan"), True), (np.float32("inf"), True),
    (0.0, False), (np.float32(3.4028235e38), False), (1.7976931348623157e308, False),
    (decimal.Decimal("NaN"), False), (np.float16("nan"), False), (np.datetime64("NaT"), False),
])
def test_null_values(value, expected):
    assert vm._is_null_value(value) is expected
