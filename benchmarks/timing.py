"""Timing shared by the Python benchmarks (run as scripts, so this folder is on sys.path)."""

import time


def best_of(fn, repeat=3):
    """The fastest of repeat runs of fn() in seconds, and the result of the last run."""
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result
