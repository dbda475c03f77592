"""DataFrame -> engine table -> DataFrame, next to pyarrow, DuckDB (when installed) and memcpy.

The frame has 4 int64, 4 float64, 1 datetime64[ns], 1 low-cardinality and 1 high-cardinality
string column. Each tool imports the frame and exports it back in the same process; the
ratios are ours / theirs (below 1 means we are faster). The numeric columns are also timed
alone and reported in GB/s next to numpy.copy (a memcpy), and single text and numeric
columns are converted alone.

Run: PYTHONPATH=build/python python3 benchmarks/bench_conversion.py [rows]   (default 10,000,000)
"""

import os
import sys

import numpy as np
import pandas as pd

import _velmoracpp as vm
from timing import best_of

try:
    import pyarrow as pa
except ImportError:  # optional
    pa = None
try:
    import duckdb
except ImportError:  # optional
    duckdb = None

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000


def make_frame(rows):
    rng = np.random.default_rng(7)
    frame = {f"i{k}": rng.integers(0, 1 << 40, rows) for k in range(4)}
    frame.update({f"f{k}": rng.random(rows) for k in range(4)})
    frame["ts"] = pd.to_datetime(rng.integers(0, 1 << 60, rows)).astype("datetime64[ns]")
    frame["low"] = pd.Series(np.array(["alpha", "beta", "gamma", "delta"], dtype=object)[rng.integers(0, 4, rows)])
    frame["high"] = pd.Series([f"id{v}" for v in rng.integers(0, 1 << 40, rows)], dtype=object)
    return pd.DataFrame(frame)


def main():
    vm.vl_init([])
    frame = make_frame(ROWS)
    numeric = frame[[c for c in frame.columns if c[0] in "if"] + ["ts"]]
    numeric_bytes = sum(frame[c].to_numpy().nbytes for c in numeric.columns)
    print(f"rows: {ROWS:,}; numeric bytes: {numeric_bytes / 1e9:.2f} GB; cores: {len(os.sched_getaffinity(0))}")

    t_copy, _ = best_of(lambda: [np.copy(numeric[c].to_numpy()) for c in numeric.columns])
    print(f"numpy.copy of the numeric columns: {t_copy:.3f}s ({numeric_bytes / t_copy / 1e9:.2f} GB/s)")

    t_in_num, table = best_of(lambda: vm.Table.from_pandas(numeric))
    t_out_num, _ = best_of(lambda: table.to_pandas())
    print(f"ours numeric import: {t_in_num:.3f}s ({numeric_bytes / t_in_num / 1e9:.2f} GB/s, "
          f"{t_in_num / t_copy:.2f}x numpy.copy)")
    print(f"ours numeric export: {t_out_num:.3f}s ({numeric_bytes / t_out_num / 1e9:.2f} GB/s, "
          f"{t_out_num / t_copy:.2f}x numpy.copy)")

    for name in ("low", "high"):
        column = frame[[name]]
        t_in, sym = best_of(lambda: vm.Table.from_pandas(column, {name: "SYMBOL" if name == "low" else "STRING"}))
        t_out, _ = best_of(lambda: sym.to_pandas())
        print(f"ours {name}-cardinality strings: import {ROWS / t_in / 1e6:.1f}M/s, export {ROWS / t_out / 1e6:.1f}M/s")

    # One column alone: a Series, its object array, and the same texts as a numpy str array.
    for name in ("low", "high"):
        series = frame[name]
        sources = ((f"Series ({series.dtype})", series), ("object array", series.to_numpy()),
                   ("numpy str array", series.to_numpy().astype(str)))
        for label, data in sources:
            rates = []
            for hint in ("SYMBOL", "STRING"):
                if name == "high" and hint == "SYMBOL":
                    continue  # millions of distinct symbols measure the symbol table, not the import
                t, _ = best_of(lambda: vm.convert_vector(data, 1, hint))
                rates.append(f"{hint} {ROWS / t / 1e6:.0f}M/s")
            print(f"ours {name}-cardinality {label} alone: " + ", ".join(rates))
    for name in ("i0", "f0"):
        t, _ = best_of(lambda: vm.convert_vector(frame[name], 1, None))
        print(f"ours {frame[name].dtype} Series alone: {t * 1000:.1f} ms ({t / t_copy * numeric.shape[1]:.2f}x numpy.copy)")

    t_in, table = best_of(lambda: vm.Table.from_pandas(frame, {"low": "SYMBOL"}))
    t_out, _ = best_of(lambda: table.to_pandas())
    ours = t_in + t_out
    print(f"ours round trip: import {t_in:.3f}s + export {t_out:.3f}s = {ours:.3f}s")

    if pa is not None:
        a_in, arrow = best_of(lambda: pa.Table.from_pandas(frame))
        a_out, _ = best_of(lambda: arrow.to_pandas())
        print(f"pyarrow round trip: {a_in:.3f}s + {a_out:.3f}s = {a_in + a_out:.3f}s; "
              f"ratio ours/pyarrow {ours / (a_in + a_out):.2f} (import {t_in / a_in:.2f}, export {t_out / a_out:.2f})")
    else:
        print("pyarrow not installed: skipped")
    if duckdb is not None:
        con = duckdb.connect()

        def duck_in():
            con.register("frame_view", frame)
            return con.execute("CREATE OR REPLACE TABLE t AS SELECT * FROM frame_view")

        d_in, _ = best_of(duck_in)
        d_out, _ = best_of(lambda: con.execute("SELECT * FROM t").df())
        print(f"duckdb round trip: {d_in:.3f}s + {d_out:.3f}s = {d_in + d_out:.3f}s; "
              f"ratio ours/duckdb {ours / (d_in + d_out):.2f}")
    else:
        print("duckdb not installed: skipped")


if __name__ == "__main__":
    main()
