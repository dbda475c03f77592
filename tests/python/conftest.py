"""Shared pytest set-up for the Python suites; each subsystem folder adds its own fixtures."""

import os
import subprocess
import sys
import warnings

import pytest

from hypothesis import settings

# VELMORA_HIDE_PYARROW=1 runs the suite as on a machine without pyarrow: every later
# `import pyarrow` (ours, pandas', the tests') fails as if it were not installed.
if os.environ.get("VELMORA_HIDE_PYARROW") == "1":
    sys.modules["pyarrow"] = None

# Loaded now, with its deprecation warnings silenced: hypothesis imports it while it reports
# a failing example, where the suite's warnings-as-errors would hide the failure itself.
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    try:
        import hypothesis.extra._patching  # noqa: F401
    except ImportError:
        pass

# No example database: the property tests leave nothing behind in the source tree.
settings.register_profile("velmora", database=None)
settings.load_profile("velmora")


@pytest.fixture
def run_subprocess():
    """Run Python source in a fresh interpreter that finds what this one finds; the
    finished process (returncode, stdout, stderr as text)."""

    def run(script, timeout=120):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
        return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env,
                              timeout=timeout)

    return run
