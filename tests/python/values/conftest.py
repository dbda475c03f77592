"""Fixtures for the value-class tests: a running engine, a session and small values."""

import pytest

import _velmoracpp as vm


@pytest.fixture(scope="session")
def engine():
    vm.vl_init([])
    yield vm


@pytest.fixture
def session(engine):
    return vm.Session()


@pytest.fixture
def run(session):
    """Evaluate a script in the test's session and return the wrapped result."""
    return session.exec


@pytest.fixture
def ints(run):
    """The INT vector [1, 2, 3, 4, 5]."""
    return run("1..5")


@pytest.fixture
def matrix(run):
    """A 3-row, 2-column INT matrix: columns [1, 2, 3] and [4, 5, 6]."""
    return run("matrix(1 2 3, 4 5 6)")


@pytest.fixture
def table(run):
    """A three-row table with an INT, a SYMBOL and a DOUBLE column."""
    return run("table(1 2 3 as id, `a`b`c as sym, 1.5 2.5 3.5 as price)")


@pytest.fixture
def dictionary(run):
    """An ordered dictionary from STRING keys to INT values: a->1, b->2."""
    return run('dict(["a", "b"], 1 2, true)')
