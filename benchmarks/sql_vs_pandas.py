"""Grouped SQL through Session.exec next to pandas (and DuckDB when installed) on one frame.

10M rows: an int32 key with 1,000 values in random order and float64 values. The frame is
uploaded once (its time printed apart); each query then runs best of 3 inside the session
with the result kept there, so only the query is timed, and is checked against pandas.
Ratios are ours / theirs (below 1 means we are faster).

Run: PYTHONPATH=build/python python3 benchmarks/sql_vs_pandas.py [rows]   (default 10,000,000)
"""

import sys
import time

import numpy as np
import pandas as pd

import _velmoracpp as vm
from timing import best_of

try:
    import duckdb
except ImportError:  # optional, never installed for this
    duckdb = None

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
GROUPS = 1_000
WINDOW = 20
REPEAT = 3
GOAL_GROUP_BY = 0.35
GOAL_MAVG = 0.05

GROUP_BY_SQL = "select sum(v) from t group by k"
MAVG_SQL = f"select mavg(v, {WINDOW}) from t context by k"


def make_frame(rows):
    rng = np.random.default_rng(11)
    keys = rng.integers(0, GROUPS, rows).astype(np.int32)
    values = rng.standard_normal(rows) * 100.0
    return pd.DataFrame({"k": keys, "v": values})


def report(name, ours, theirs, goal=None):
    ratio = ours / theirs
    line = f"  {name:<40} ours {ours * 1e3:8.1f} ms   pandas {theirs * 1e3:8.1f} ms   ratio {ratio:6.3f}x"
    if goal is not None:
        line += f"   goal <= {goal:.2f}x: {'met' if ratio <= goal else 'NOT met'}"
    print(line)


def engine_query(session, sql):
    # The result stays in the session; fetching it is timed apart.
    return lambda: session.exec(f"r = {sql}; 0")


def main():
    vm.vl_init([])
    frame = make_frame(ROWS)
    print(f"rows: {ROWS:,}; groups: {GROUPS}; window: {WINDOW}; best of {REPEAT}")

    session = vm.Session()
    start = time.perf_counter()
    session.variable({"t": frame})
    print(f"upload of the frame (conversion, not in the query times): {(time.perf_counter() - start) * 1e3:.1f} ms")
    assert int(session.exec("exec count(*) from t")) == ROWS

    # (a) group by sum
    t_ours, _ = best_of(engine_query(session, GROUP_BY_SQL))
    start = time.perf_counter()
    ours_sum = session.exec("r").to_pandas()
    t_fetch_sum = time.perf_counter() - start
    t_pandas, pandas_sum = best_of(lambda: frame.groupby("k")["v"].sum())
    ours_keys = np.asarray(ours_sum["k"])
    ours_vals = np.asarray(ours_sum.iloc[:, 1], dtype=np.float64)
    assert np.array_equal(ours_keys, pandas_sum.index.to_numpy()), "group keys differ"
    assert np.allclose(ours_vals, pandas_sum.to_numpy(), rtol=1e-9, atol=1e-6), "group sums differ"

    # (b) per-group moving average
    t_ours_m, _ = best_of(engine_query(session, MAVG_SQL))
    start = time.perf_counter()
    ours_mavg = session.exec("r").to_pandas()
    t_fetch_mavg = time.perf_counter() - start
    t_pandas_m, pandas_mavg = best_of(lambda: frame.groupby("k")["v"].rolling(WINDOW).mean())
    # Both give rows group after group in ascending key order, each group in table order.
    ours_m = np.asarray(ours_mavg.iloc[:, 0], dtype=np.float64)
    theirs_m = pandas_mavg.to_numpy()
    order = np.argsort(frame["k"].to_numpy(), kind="stable")
    assert np.array_equal(pandas_mavg.index.get_level_values(1).to_numpy(), order), "pandas row order"
    assert ours_m.shape == theirs_m.shape, "moving average lengths differ"
    assert np.array_equal(np.isnan(ours_m), np.isnan(theirs_m)), "moving average nulls differ"
    assert np.allclose(ours_m, theirs_m, rtol=1e-9, atol=1e-9, equal_nan=True), "moving averages differ"

    print("results agree with pandas (sums per key; moving averages per row)")
    report(GROUP_BY_SQL, t_ours, t_pandas, GOAL_GROUP_BY)
    report(MAVG_SQL, t_ours_m, t_pandas_m, GOAL_MAVG)
    print(f"  fetching the results to Python (not in the times): group by {t_fetch_sum * 1e3:.1f} ms, "
          f"context by {t_fetch_mavg * 1e3:.1f} ms")

    # (c) DuckDB, in the same process on the same frame
    if duckdb is None:
        print("DuckDB: not installed, skipped")
        return
    con = duckdb.connect()
    con.register("t", frame)
    start = time.perf_counter()
    con.execute("create table dt as select * from t")
    print(f"DuckDB load of the frame: {(time.perf_counter() - start) * 1e3:.1f} ms")
    t_duck, _ = best_of(lambda: con.execute("select k, sum(v) from dt group by k").fetchall())
    t_duck_m, _ = best_of(lambda: con.execute(
        f"select avg(v) over (partition by k order by rowid rows between {WINDOW - 1} preceding "
        "and current row) from dt").fetchnumpy())
    print(f"  group by sum: ours {t_ours * 1e3:.1f} ms, DuckDB {t_duck * 1e3:.1f} ms, ratio {t_ours / t_duck:.3f}x")
    print(f"  moving average: ours {t_ours_m * 1e3:.1f} ms, DuckDB {t_duck_m * 1e3:.1f} ms, "
          f"ratio {t_ours_m / t_duck_m:.3f}x (DuckDB averages short windows too)")


if __name__ == "__main__":
    main()
