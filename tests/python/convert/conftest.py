"""Fixtures for the conversion tests: conversions described as plain tuples."""

import collections
import textwrap

import pytest

import _velmoracpp as vm

Result = collections.namedtuple("Result", "form type scale value null_flag")


@pytest.fixture
def convert():
    """Run one conversion entry and describe the engine value it made."""

    def run(data, type=None, entry="constant", kind=1, value_type=None, ordered=True):
        return Result(*vm._convert_value(data, type, entry, kind, value_type, ordered))

    return run


@pytest.fixture
def run_python(run_subprocess):
    """Run a script in a fresh interpreter with the module importable; return its stdout."""

    def run(body, timeout=120):
        done = run_subprocess("import _velmoracpp as vm\n" + textwrap.dedent(body), timeout)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run
