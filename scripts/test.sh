#!/usr/bin/env bash
# Install what the build and the tests need, build everything, run the C++ tests, then the
# Python tests. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh

started=$SECONDS
jobs=$(nproc)

step "System packages"
packages=(libgtest-dev ccache)
command -v g++ >/dev/null 2>&1 || packages+=(g++)
command -v ninja >/dev/null 2>&1 || packages+=(ninja-build)
apt_install_missing "${packages[@]}"

step "Python packages"
pip_install_requirements requirements-test.txt
ensure_cmake

step "Configure"
# A build folder made by another generator cannot be reused with Ninja.
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
    note "build/ was configured with another generator; starting it afresh"
    rm -rf build
fi
# Unity builds stay off unless asked for (VELMORA_UNITY=ON): they defeat ccache's per-file
# reuse, which is what keeps repeated CI runs on one machine fast.
cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DPython_EXECUTABLE="$PYTHON" \
    -DVELMORA_BUILD_TESTS=ON \
    -DVELMORA_ASAN_TESTS=ON \
    -DVELMORA_BUILD_BENCHMARKS=ON \
    -DVELMORA_UNITY="${VELMORA_UNITY:-OFF}"

step "Build"
build_started=$SECONDS
cmake --build build -j"$jobs"
note "build took $((SECONDS - build_started)) s"

step "C++ tests (ctest)"
ctest --test-dir build --output-on-failure --no-tests=ignore -j"$jobs"

step "Python tests (pytest)"
PYTHONPATH="$PWD/build/python" "$PYTHON" -m pytest tests/python -q

step "Python tests without pyarrow (pytest)"
# pyarrow is optional at run time: the same suite with it hidden from every import.
VELMORA_HIDE_PYARROW=1 PYTHONPATH="$PWD/build/python" "$PYTHON" -m pytest tests/python -q -p no:cacheprovider

step "Python tests on the oldest numpy and pandas, without pyarrow (pytest)"
# A virtual environment of its own, kept in build/ and refreshed when the list changes.
compat=build/venv-compat
if [ ! -x "$compat/bin/python" ] || ! cmp -s requirements-compat.txt "$compat/requirements-compat.txt"; then
    rm -rf "$compat"
    "$PYTHON" -m venv "$compat"
    "$compat/bin/python" -m pip install -q -r requirements-compat.txt
    cp requirements-compat.txt "$compat/requirements-compat.txt"
fi
PYTHONPATH="$PWD/build/python" "$compat/bin/python" -m pytest tests/python -q -p no:cacheprovider

step "All tests passed in $((SECONDS - started)) s"
