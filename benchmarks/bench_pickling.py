"""dumps/loads of a 1,000,000-row table next to pickle of the same pandas DataFrame and pyarrow IPC.

The table has an INT, a LONG, a DOUBLE, a SYMBOL (100 distinct values) and a STRING column
(short distinct texts), built deterministically by the engine; the DataFrame and the Arrow
table are conversions of it. Each side writes to bytes and reads back in one process; best of
several rounds. Goal: dumps and loads at least as fast as pandas pickle.

Run: PYTHONPATH=build/python python3 benchmarks/bench_pickling.py
"""

import io
import pickle
import timeit

import pyarrow as pa

import _velmoracpp as vm

ROWS = 1_000_000
SCRIPT = f"""
n = {ROWS}
table(int(0..(n-1) % 1000) as i, 0..(n-1) * 7l as l, (0..(n-1)) * 0.25 as d,
      symbol("s" + string(0..(n-1) % 100)) as sym, "text" + string(0..(n-1)) as s)
"""


def best_ms(call, repeat=5):
    return min(timeit.repeat(call, number=1, repeat=repeat)) * 1e3


def arrow_dumps(table):
    sink = io.BytesIO()
    with pa.ipc.new_stream(sink, table.schema) as writer:
        writer.write_table(table)
    return sink.getvalue()


def arrow_loads(data):
    return pa.ipc.open_stream(data).read_all()


def main():
    vm.vl_init([])
    table = vm.Session().exec(SCRIPT)
    frame = table.to_pandas()
    arrow = pa.Table.from_pandas(frame, preserve_index=False)

    ours = vm.dumps(table)
    theirs = pickle.dumps(frame, protocol=pickle.HIGHEST_PROTOCOL)
    ipc = arrow_dumps(arrow)
    assert str(vm.loads(ours)) == str(table)

    rows = [
        ("dumps", best_ms(lambda: vm.dumps(table)),
         best_ms(lambda: pickle.dumps(frame, protocol=pickle.HIGHEST_PROTOCOL)), best_ms(lambda: arrow_dumps(arrow))),
        ("loads", best_ms(lambda: vm.loads(ours)), best_ms(lambda: pickle.loads(theirs)), best_ms(lambda: arrow_loads(ipc))),
    ]
    print(f"{ROWS:,} rows; bytes: ours {len(ours):,}  pandas pickle {len(theirs):,}  arrow IPC {len(ipc):,}")
    for name, o, p, a in rows:
        print(f"{name:<6} ours {o:8.1f} ms   pandas pickle {p:8.1f} ms (ratio {o / p:5.2f})   "
              f"arrow IPC {a:8.1f} ms (ratio {o / a:5.2f})")
    vm.vl_uninit()


if __name__ == "__main__":
    main()
