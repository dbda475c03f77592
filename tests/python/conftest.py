"""Shared pytest set-up for the Python suites; each subsystem folder adds its own fixtures."""

import os
import sys
import warnings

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
