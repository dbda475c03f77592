"""Fixtures for the numpy, pandas and pyarrow conversion tests."""

import textwrap

import pytest

import _velmoracpp as vm


@pytest.fixture(scope="session", autouse=True)
def engine():
    vm.vl_init([])
    yield vm


@pytest.fixture
def convert():
    """Convert under an entry and hint; (form, type, scale, plain value, null flag)."""

    def run(data, type=None, entry="constant", kind=1):
        return vm._convert_value(data, type, entry, kind, None, True)

    return run


@pytest.fixture
def run_python(run_subprocess):
    """Run a script in a fresh interpreter with the module importable; return its stdout."""

    def run(body, timeout=120):
        done = run_subprocess(textwrap.dedent(body), timeout)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture
def run():
    """Evaluate a script in a fresh session and return the wrapped result."""
    return vm.Session().exec
