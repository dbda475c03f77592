"""Python lists to engine vectors and back, next to numpy.array(list) and pyarrow.array(list).

Three lists of 1,000,000 elements (ints, floats, short strings) are converted to a vector
with the type inferred (Converter::toConstant) and the vector back to a list
(Converter::toPython), measured inside the module so that no Python value object is built
on the way. numpy.array(list) / ndarray.tolist() and pyarrow.array(list) / to_pylist() run
on the same data in the same process. Goal: at least as fast as pyarrow in each direction.

Run: PYTHONPATH=build/python python3 benchmarks/python_list_convert.py
"""


import numpy as np

import _velmoracpp as vm
from timing import best_of

try:
    import pyarrow as pa
except ImportError:  # pyarrow is optional; its columns are left out then
    pa = None

SIZE = 1_000_000
REPEAT = 5


def ours(data):
    best_in = best_out = float("inf")
    for _ in range(REPEAT):
        back, seconds_in, seconds_out = vm._list_round_trip(data)
        best_in, best_out = min(best_in, seconds_in), min(best_out, seconds_out)
    assert back == data
    return best_in, best_out


def main():
    rng = np.random.default_rng(20240101)
    lists = {
        "int": rng.integers(-10 ** 12, 10 ** 12, SIZE).tolist(),
        "float": rng.standard_normal(SIZE).tolist(),
        "short str": ["k%05d" % i for i in rng.integers(0, 50_000, SIZE)],
    }
    print(f"{SIZE:,} elements, best of {REPEAT}; times in ms, ratio = reference / ours (above 1: we are faster)")
    header = f"{'list':<10} {'direction':<10} {'ours':>8} {'numpy':>8} {'ratio':>6}"
    if pa is not None:
        header += f" {'pyarrow':>8} {'ratio':>6}"
    print(header)
    for name, data in lists.items():
        ours_in, ours_out = ours(data)
        numpy_in, array = best_of(lambda: np.array(data), REPEAT)
        numpy_out, _ = best_of(array.tolist, REPEAT)
        rows = [("to engine", ours_in, numpy_in, None), ("to list", ours_out, numpy_out, None)]
        if pa is not None:
            arrow_in, arrow = best_of(lambda: pa.array(data), REPEAT)
            arrow_out, _ = best_of(arrow.to_pylist, REPEAT)
            rows = [("to engine", ours_in, numpy_in, arrow_in), ("to list", ours_out, numpy_out, arrow_out)]
        for direction, mine, numpy_time, arrow_time in rows:
            line = f"{name:<10} {direction:<10} {mine * 1e3:8.1f} {numpy_time * 1e3:8.1f} {numpy_time / mine:6.2f}"
            if arrow_time is not None:
                line += f" {arrow_time * 1e3:8.1f} {arrow_time / mine:6.2f}"
            print(line)


if __name__ == "__main__":
    main()
