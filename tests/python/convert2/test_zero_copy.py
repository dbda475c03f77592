"""Table columns lent to pandas without a copy, and what the engine and the frame may do after."""

import datetime
import gc

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm

TS = datetime.datetime(2020, 1, 2, 3, 4, 5, 6000)


@pytest.fixture(autouse=True)
def copy_on_write():
    """Columns are lent only under copy-on-write: always on in pandas 3, an option in pandas 2."""
    if int(pd.__version__.split(".")[0]) >= 3:
        yield
    else:
        with pd.option_context("mode.copy_on_write", True):
            yield


def one_column(items, type_):
    return vm._table(vm.convert_vector(items, 0, type=type_))


def same_memory(a, b):
    return np.shares_memory(np.asarray(a), np.asarray(b))


@pytest.mark.parametrize(
    ("items", "type_", "lent"),
    [
        pytest.param([True, False, True], "BOOL", True, id="bool"),
        pytest.param([True, None], "BOOL", False, id="bool-null"),
        pytest.param([1, -2, 127], "CHAR", True, id="char"),
        pytest.param([1, None], "CHAR", False, id="char-null"),
        pytest.param([1, -2], "SHORT", True, id="short"),
        pytest.param([1, None], "SHORT", False, id="short-null"),
        pytest.param([1, -2], "INT", True, id="int"),
        pytest.param([1, None], "INT", False, id="int-null"),
        pytest.param([2**53 + 1, -1], "LONG", True, id="long"),
        pytest.param([1, None], "LONG", False, id="long-null"),
        pytest.param([1.5, -0.0], "FLOAT", True, id="float"),
        pytest.param([1.5, None], "FLOAT", False, id="float-null"),
        pytest.param([0.1, 1e300], "DOUBLE", True, id="double"),
        pytest.param([0.1, None], "DOUBLE", False, id="double-null"),
        pytest.param([TS, None], "TIMESTAMP", True, id="timestamp-null-is-NaT"),
        pytest.param([TS, None], "NANOTIMESTAMP", True, id="nanotimestamp-null-is-NaT"),
        pytest.param([datetime.time(1, 2, 3), None], "NANOTIME", True, id="nanotime"),
        pytest.param([datetime.date(2020, 1, 2), None], "DATE", False, id="date-widened"),
        pytest.param([datetime.time(1, 2, 3)], "TIME", False, id="time-widened"),
        pytest.param([TS], "DATETIME", False, id="datetime-widened"),
        pytest.param([], "LONG", False, id="empty"),
    ],
)
def test_frame_matches_the_copying_route(engine, items, type_, lent):
    table = one_column(items, type_)
    expected = table["col0"].to_numpy()
    first = table.to_pandas()["col0"]
    second = table.to_pandas()["col0"]
    # The copying route is a Series over the to_numpy array.
    pd.testing.assert_series_equal(first, pd.Series(expected, name="col0"))
    # Two exports share memory only when both are views of the engine buffer.
    assert same_memory(first, second) == lent
    # to_numpy still hands out a fresh writable array.
    again = table["col0"].to_numpy()
    assert again.flags.writeable and not same_memory(again, expected)


@pytest.fixture
def session(engine):
    s = vm.Session()
    s.exec("t = table(1 2 3 4 as id, 1.5 2.5 3.5 4.5 as px, "
           "2020.01.01T00:00:00.000 + 0 1 2 3 as ts, nanotimestamp(10 NULL 30 40) as nt)")
    return s


def export(session):
    return session.exec("t").to_pandas()


@pytest.mark.parametrize(
    ("change", "px_after"),
    [
        pytest.param("update t set px = 0.0 where id > 2", [1.5, 2.5, 0.0, 0.0], id="update-some-rows"),
        pytest.param("update t set px = 7.0, id = 0, ts = NULL, nt = NULL", [7.0] * 4, id="update-every-row"),
        pytest.param("t.append!(table(5 as id, 5.5 as px, 2020.01.02T00:00:00.000 as ts, nanotimestamp(50) as nt))",
                     [1.5, 2.5, 3.5, 4.5, 5.5], id="append"),
        pytest.param("insert into t values (5, 5.5, 2020.01.02T00:00:00.000, nanotimestamp(50))",
                     [1.5, 2.5, 3.5, 4.5, 5.5], id="insert"),
        pytest.param("delete from t where id = 1", [2.5, 3.5, 4.5], id="delete"),
        pytest.param("delete from t", [], id="delete-all"),
    ],
)
def test_frame_keeps_its_values_when_the_table_changes(session, change, px_after):
    frame = export(session)
    assert same_memory(frame["px"], export(session)["px"])
    before = frame.copy(deep=True)
    session.exec(change)
    pd.testing.assert_frame_equal(frame, before)
    assert export(session)["px"].tolist() == px_after


def test_frame_outlives_the_table(session):
    frame = export(session)
    before = frame.copy(deep=True)
    session.undef("t")
    session.exec("t = table(9 9 9 9 as id, 0.0 0.0 0.0 0.0 as px)")
    del session
    gc.collect()
    pd.testing.assert_frame_equal(frame, before)


def test_writes_into_the_frame_copy_first(session):
    frame = export(session)
    column = frame["px"]
    frame.loc[0, "px"] = 9.0
    frame.iloc[1, 0] = 20
    frame["ts"] = frame["ts"] + pd.Timedelta(1, "D")
    frame.loc[2, "nt"] = pd.Timestamp(0)
    column.iloc[3] = -1.0
    assert frame["px"].tolist() == [9.0, 2.5, 3.5, 4.5]
    assert frame["id"].tolist() == [1, 20, 3, 4]
    assert column.tolist() == [1.5, 2.5, 3.5, -1.0]
    engine_side = export(session)
    assert engine_side["id"].tolist() == [1, 2, 3, 4]
    assert engine_side["px"].tolist() == [1.5, 2.5, 3.5, 4.5]
    assert engine_side["ts"][0] == pd.Timestamp("2020-01-01") and pd.isna(engine_side["nt"][1])
    assert engine_side["nt"][2] == pd.Timestamp(30)


def test_views_of_a_dropped_frame_still_copy_before_writing(session):
    tail = export(session)["px"][1:]
    gc.collect()
    tail.iloc[0] = 0.0
    assert tail.tolist() == [0.0, 3.5, 4.5]
    assert export(session)["px"].tolist() == [1.5, 2.5, 3.5, 4.5]


@pytest.mark.filterwarnings("ignore:The 'mode.copy_on_write' option")
@pytest.mark.parametrize(
    ("version", "copy_on_write", "lent"),
    [
        pytest.param("2.2.3", False, False, id="pandas2-plain"),
        pytest.param("2.2.3", True, True, id="pandas2-copy-on-write"),
        pytest.param("1.5.3", True, False, id="pandas1"),
    ],
)
def test_lending_follows_pandas_copy_on_write(engine, monkeypatch, version, copy_on_write, lent):
    table = one_column([1.5, 2.5], "DOUBLE")
    monkeypatch.setattr(pd, "__version__", version)
    with pd.option_context("mode.copy_on_write", copy_on_write):
        first, second = table.to_pandas()["col0"], table.to_pandas()["col0"]
    assert same_memory(first, second) == lent
    if not lent:
        # Without copy-on-write pandas writes in place, so the frame must own writable arrays.
        first.iloc[0] = 0.0
        assert first.tolist() == [0.0, 2.5]
