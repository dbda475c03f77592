"""Fixtures for the module's runtime, session, context and exception tests."""

import textwrap

import pytest

import _velmoracpp as vm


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
def session(engine):
    return vm.Session()


@pytest.fixture
def run_python(run_subprocess):
    """Run a script in a fresh interpreter (the module imported, nothing started)."""

    def run(body, timeout=120):
        return run_subprocess("import _velmoracpp as vm\n" + textwrap.dedent(body), timeout)

    return run
