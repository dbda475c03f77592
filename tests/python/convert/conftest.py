"""Fixtures for the conversion tests: conversions described as plain tuples."""

import collections
import os
import subprocess
import sys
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
def run_python():
    """Run a script in a fresh interpreter with the module importable; return its stdout."""

    def run(body, timeout=120):
        script = "import _velmoracpp as vm\n" + textwrap.dedent(body)
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env,
                              timeout=timeout)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run
