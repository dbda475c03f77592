"""Reference leaks: many values created, operated on and dropped leave counts and memory flat."""

import gc
import os

import _velmoracpp as vm

PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def churn(count, vector, table):
    for i in range(count):
        scalar = vm.Int(i)
        total = (vector + scalar) * 2
        total[0] = i
        _ = total[1:3]
        _ = -scalar
        _ = 3 - scalar
        _ = i in vector
        _ = table.a
        _ = repr(total), str(scalar), scalar.type, total.form
        for item in vector:
            _ = item.to_python()
        _ = vm.Vector.__add__(vector, object())


def test_values_do_not_leak(run):
    vector = run("1 2 3")
    table = run("table(1 2 3 as a)")
    churn(10_000, vector, table)
    gc.collect()
    objects_before = vm._value_object_count()
    vector_refs = vm._engine_ref_count(vector)
    table_refs = vm._engine_ref_count(table)
    rss_before = resident_bytes()

    churn(100_000, vector, table)
    gc.collect()

    assert vm._value_object_count() == objects_before
    assert vm._engine_ref_count(vector) == vector_refs
    assert vm._engine_ref_count(table) == table_refs
    # A leak of one engine value per step would cost far more than this.
    assert resident_bytes() - rss_before < 16 * 1024 * 1024
