"""sum(x * y) over 10M doubles: the engine's fused evaluation next to numpy's (x * y).sum().

Run with PYTHONPATH=build/python python3 benchmarks/script_vs_numpy.py [rows]. Prints the
best of five timings of each and their ratio (goal: the engine at most 0.3x of numpy's time).
"""
import sys

import numpy as np

import _velmoracpp as vm
from timing import best_of


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    rng = np.random.default_rng(7)
    x = rng.random(rows)
    y = rng.random(rows)
    vm.vl_init([])
    try:
        session = vm.Session()
        session.variable({"x": x, "y": y})
        ours = session.exec("sum(x * y)").to_python()
        theirs = float((x * y).sum())
        assert abs(ours - theirs) <= 1e-9 * abs(theirs), (ours, theirs)
        engine, _ = best_of(lambda: session.exec("sum(x * y)"), 5)
        numpy, _ = best_of(lambda: (x * y).sum(), 5)
        print(f"{rows} doubles, best of 5")
        print(f"  engine  sum(x * y)      {engine * 1e3:8.2f} ms")
        print(f"  numpy   (x * y).sum()   {numpy * 1e3:8.2f} ms")
        print(f"  ratio engine / numpy    {engine / numpy:8.2f}x   (goal <= 0.3x)")
    finally:
        vm.vl_uninit()


if __name__ == "__main__":
    main()
