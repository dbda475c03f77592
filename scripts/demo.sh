#!/usr/bin/env bash
# Install the velmora package with pip, then run the quickstart example against the
# installed copy (from outside the source tree, so the checkout cannot shadow it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh
root=$PWD

step "Build tools"
pip_install_requirements requirements-build.txt
ensure_cmake

step "Installing velmora with pip (builds the engine and the module; slow on a cold cache)"
# Without build isolation the build reuses the fixed build-wheel/ folder and the compiler
# cache; pip still installs the runtime dependencies.
"$PYTHON" -m pip install --no-build-isolation "$root"

step "Running examples/quickstart.py"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"
"$PYTHON" "$root/examples/quickstart.py"
