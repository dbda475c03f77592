"""Importing _velmoracpp: the module object and its interpreter-version guard."""

import shutil
import subprocess
import sys

import pytest

import _velmoracpp


def test_module_imports_with_one_line_doc():
    assert _velmoracpp.__name__ == "_velmoracpp"
    assert _velmoracpp.__doc__
    assert "\n" not in _velmoracpp.__doc__


@pytest.mark.parametrize(
    ("version", "accepted"),
    [
        pytest.param("3.11.4 (main, Jun  7 2023, 00:00:00) [GCC 12.2.0]", True, id="full-version-string"),
        pytest.param("3.11", True, id="bare-series"),
        pytest.param("3.11.0rc1", True, id="release-candidate"),
        pytest.param("3.11+", True, id="non-digit-suffix"),
        pytest.param("3.110", False, id="digit-after-series"),
        pytest.param("3.12.0", False, id="next-minor"),
        pytest.param("3.1", False, id="shorter-prefix"),
        pytest.param("", False, id="empty"),
        pytest.param("2.7.18", False, id="python-2"),
        pytest.param(" 3.11.4", False, id="leading-space"),
    ],
)
def test_version_guard(version, accepted):
    assert _velmoracpp._is_compatible_python_version(version) is accepted


def test_running_interpreter_passes_guard():
    assert _velmoracpp._is_compatible_python_version(sys.version)


def test_version_mismatch_message():
    assert _velmoracpp._python_version_mismatch_message("3.12.1 (main)") == (
        "Python version mismatch: module was compiled for Python 3.11, "
        "but the interpreter version is incompatible: 3.12.1 (main)."
    )


def test_init_function_is_the_only_exported_symbol():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run(
        [nm, "-D", "--defined-only", _velmoracpp.__file__],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    exported = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    assert exported == {"PyInit__velmoracpp"}


def test_import_does_not_start_the_engine():
    # A fresh interpreter: importing builds no engine state and no session.
    probe = "import _velmoracpp as vm; print(vm.vl_check(), vm._context_stack_depth())"
    result = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True)
    assert result.stdout.split() == ["False", "0"]


def test_public_names_in_registration_order():
    names = [
        "pyobjs_init", "vl_init", "vl_uninit", "vl_check", "vl_info",
        "get_home_dir", "get_working_dir", "get_exec_dir",
        "_global_exec", "_global_call", "_global_vars", "_global_undef", "_global_sql",
        "Session", "ConnectionImpl", "BaseConnectionImpl", "ContextImpl",
        "DefaultSessionConnectionImpl", "EmptyContextImpl", "Constant",
        "Warning", "Error", "NotSupportedError",
    ]
    attributes = list(vars(_velmoracpp))
    positions = [attributes.index(name) for name in names]
    assert positions == sorted(positions)
