"""Shared pytest fixtures for the Python suites; each subsystem folder adds its own."""

import os
import sys

# VELMORA_HIDE_PYARROW=1 runs the suite as on a machine without pyarrow: every later
# `import pyarrow` (ours, pandas', the tests') fails as if it were not installed.
if os.environ.get("VELMORA_HIDE_PYARROW") == "1":
    sys.modules["pyarrow"] = None
