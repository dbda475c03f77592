"""Fixtures for the engine-function tests: a running engine and fresh interpreters."""

import pathlib
import textwrap

import pytest

import _velmoracpp as vm

BUILTIN_NAMES = pathlib.Path(__file__).with_name("builtin_names.txt").read_text().split()


@pytest.fixture(scope="session")
def engine():
    """The engine, started once for the whole run; tests that stop it start it again."""
    vm.vl_init([])
    yield vm


@pytest.fixture
def restart_engine(engine):
    """For tests that stop and start the engine: leave it running afterwards."""
    yield engine
    if not vm.vl_check():
        vm.vl_init([])


@pytest.fixture
def run_python(run_subprocess):
    """Run a script in a fresh interpreter (the module imported, nothing started); return
    its stdout lines, failing with its stderr when it does not exit cleanly."""

    def run(body, timeout=120):
        result = run_subprocess("import _velmoracpp as vm\n" + textwrap.dedent(body), timeout)
        assert result.returncode == 0, result.stderr
        assert result.stderr == ""
        return result.stdout.splitlines()

    return run
