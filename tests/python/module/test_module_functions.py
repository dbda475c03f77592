"""Module functions: server and plugin versions, dynamic settings, create_partial, fast_convert."""

import gc

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

NOT_STARTED = "Please initialize Kelvadb runtime first"
INT64_MIN = -(2**63)


@pytest.fixture
def run(session):
    return session.exec


def test_plugin_texts_need_no_engine(run_python):
    result = run_python(
        f"""
        print(vm.get_plugin_info(), "|", vm.get_plugin_version())
        for call in (vm.get_server_info, vm.get_server_version, lambda: vm.set_dynamic_config("a", 1)):
            try:
                call()
            except vm.InterfaceError as e:
                assert str(e) == {NOT_STARTED!r}, e
            else:
                raise AssertionError("ran before vl_init")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "3.00.4.3 2025.10.23 | 3.00.4.3"


def test_server_version_is_first_piece_of_info(engine):
    info = vm.get_server_info()
    assert isinstance(info, str) and info
    assert vm.get_server_version() == info.split(" ")[0]


@pytest.mark.parametrize(
    "info, version",
    [("", ""), ("3.00.4 2025.10.23 velmora", "3.00.4"), ("solo", "solo")],
)
def test_server_version_rule(engine, info, version):
    assert vm._server_version_of(info) == version


@pytest.mark.parametrize(
    "value, type_name, stored",
    [
        (2147483647, "INT", 2147483647),
        (-2147483647, "INT", -2147483647),
        (2147483648, "LONG", 2147483648),
        # The INT null: sent as a LONG so the number arrives, not a null.
        (-2147483648, "LONG", -2147483648),
        (2**63 - 1, "LONG", 2**63 - 1),
        (True, "INT", 1),
        (0, "INT", 0),
        (1.5, "DOUBLE", 1.5),
        ("text", "STRING", "text"),
    ],
)
def test_set_dynamic_config_types(engine, value, type_name, stored):
    vm.set_dynamic_config("pickleTestSetting", value)
    setting = vm._get_dynamic_config("pickleTestSetting")
    assert str(setting.type) == type_name
    assert not setting.is_null()
    assert setting.to_python() == stored


def test_set_dynamic_config_refusals(engine):
    with pytest.raises(RuntimeError):  # beyond 64 bits: the binding's cast error
        vm.set_dynamic_config("pickleTestSetting", 2**63)
    with pytest.raises(Exception, match="must not be empty"):
        vm.set_dynamic_config("", 1)
    with pytest.raises(TypeError):
        vm.set_dynamic_config(1, 1)


def long_table(run, name="fastTable"):
    return run(f"{name} = table(1l NULL 3l as a, long(4 5 6) as b, take(long(NULL), 3) as c); {name}")


def test_fast_convert_values_and_nulls(run):
    df = vm.fast_convert(long_table(run))
    assert isinstance(df, pd.DataFrame)
    assert list(df.columns) == ["a", "b", "c"]
    assert all(dtype == np.int64 for dtype in df.dtypes)
    # Nulls stay the engine's sentinel: no conversion to NaN.
    assert df["a"].tolist() == [1, INT64_MIN, 3]
    assert df["c"].tolist() == [INT64_MIN] * 3


def test_fast_convert_shares_storage_read_only(run):
    t = long_table(run)
    first, second = vm.fast_convert(t), vm.fast_convert(t)
    a = first["a"].to_numpy()
    assert np.shares_memory(a, second["a"].to_numpy())
    # Writing would bypass the engine's own bookkeeping (its null flag).
    assert not a.flags.writeable
    with pytest.raises(ValueError):
        a[0] = 5


def test_fast_convert_views_outlive_their_columns(run, session):
    t = run("table(1l NULL 3l as a, long(4 5 6) as b)")
    df = vm.fast_convert(t)
    # The engine table drops its old columns: one replaced in place, then the whole table.
    session.exec("def replaceA(mutable x){ x[`a] = long(7 8 9); return 0 }")
    session.call("replaceA", t)
    assert t["a"].to_list() == [7, 8, 9]
    del t
    gc.collect()
    # Freed vector buffers come back to the next vectors of the same size: a view that
    # dangled would now read 99s.
    reuse = [session.exec("take(99l, 3)") for _ in range(50)]
    assert df["a"].tolist() == [1, INT64_MIN, 3]
    assert df["b"].tolist() == [4, 5, 6]
    del reuse


def test_fast_convert_views_survive_appends_to_the_table(run, session):
    t = run("table(1l 2l 3l as a)")
    df = vm.fast_convert(t)
    # Growing the column far past its capacity would move its storage under the view.
    session.call("append!", t, run("table(take(5l, 200000) as a)"))
    assert len(t) == 200003
    reuse = [session.exec("take(99l, 3)") for _ in range(50)]
    assert df["a"].tolist() == [1, 2, 3]
    del reuse


def test_fast_convert_frame_is_a_snapshot(run, session):
    run("fc = table(1l 2l 3l as a)")
    df = vm.fast_convert(run("fc"))
    # An in-place update of the engine table must not reach the frame ...
    session.exec("update fc set a = 9 where a = 2")
    assert run("fc")["a"].to_list() == [1, 9, 3]
    assert df["a"].tolist() == [1, 2, 3]
    # ... and, where pandas copies on write, a write through the frame must not reach the engine.
    if int(pd.__version__.split(".")[0]) >= 3:
        df.loc[0, "a"] = 5
        assert df["a"].tolist() == [5, 2, 3]
        assert run("fc")["a"].to_list() == [1, 9, 3]


def test_fast_convert_empty_tables(run):
    empty_rows = vm.fast_convert(run("table(1:0, [`a, `b], [LONG, LONG])"))
    assert empty_rows.shape == (0, 2)
    assert list(empty_rows.dtypes) == [np.int64, np.int64]


def test_fast_convert_refusals(run):
    for script in [
        "table(1 2 as a)",
        "table(long(1 2) as a, 1.5 2.5 as b)",
        "table(long(1 2) as a, `x`y as b)",
        "table(arrayVector(1 2, long(1 2)) as a)",
    ]:
        with pytest.raises(RuntimeError, match=r"^only support long\.$"):
            vm.fast_convert(run(script))
    for not_a_table in [run("long(1 2)"), 1, None]:
        with pytest.raises(TypeError):
            vm.fast_convert(not_a_table)
    with pytest.raises(vm.InterfaceError):
        vm.fast_convert(vm.Table())
