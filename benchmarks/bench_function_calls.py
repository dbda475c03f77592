"""Per-call overhead of engine functions called from Python, next to numpy ufunc calls.

Three measurements, each ours against the reference in the same run:
- a built-in on a scalar (`_abs(-3.5)`) against `numpy.abs` on a numpy float64 scalar;
- a built-in on a 1,000-element vector already held by the engine (`_abs(v)`) against
  `numpy.abs` on a 1,000-element array;
- a tiny script through `Session.exec` (goal: at most 20 us), and a Python callable
  called by the engine through `each` over 1,000 elements (per element).
Goals: at most 2 us per built-in call on a scalar, within 2x of numpy's call overhead.

Run: PYTHONPATH=build/python python3 benchmarks/bench_function_calls.py
"""

import timeit

import numpy as np

import _velmoracpp as vm


def per_call_us(stmt, number, repeat=7, **names):
    best = min(timeit.repeat(stmt, number=number, repeat=repeat, globals=names))
    return best / number * 1e6


def report(label, ours, reference=None, reference_label=""):
    if reference is None:
        print(f"{label:<44} {ours:8.3f} us")
    else:
        print(f"{label:<44} {ours:8.3f} us   {reference_label} {reference:8.3f} us   ratio {ours / reference:5.2f}")


def main():
    vm.vl_init([])
    rng = np.random.default_rng(20240601)
    array = rng.standard_normal(1000)
    vector = vm._global_exec("x -> x")(array.tolist())  # an engine vector, converted once
    scalar = np.float64(-3.5)
    session = vm.Session()
    f_abs = vm._abs
    np_abs = np.abs

    number = 200_000
    ours = per_call_us("f(-3.5)", number, f=f_abs)
    ref = per_call_us("g(s)", number, g=np_abs, s=scalar)
    report("built-in on a scalar", ours, ref, "numpy.abs")

    number = 50_000
    ours = per_call_us("f(v)", number, f=f_abs, v=vector)
    ref = per_call_us("g(a)", number, g=np_abs, a=array)
    report("built-in on a 1,000-element vector", ours, ref, "numpy.abs")

    number = 50_000
    ours = per_call_us("s.exec('1 + 2')", number, s=session)
    report("Session.exec of '1 + 2' (goal <= 20 us)", ours)

    callback = vm.FunctionDef(lambda x: x)
    session.variable({"cb": callback, "xs": vector})
    number = 50
    ours = per_call_us("s.exec('each(cb, xs)')", number, s=session) / 1000
    report("Python callable through each, per element", ours)

    vm.vl_uninit()


if __name__ == "__main__":
    main()
