# Shared by test.sh and demo.sh: messages, the interpreter, and installing what they need.
# Sourced with the repository root as the current directory.

step() { printf '\n==> %s\n' "$*"; }
note() { printf '    %s\n' "$*"; }

PYTHON=$(command -v python3 || true)
if [ -z "$PYTHON" ]; then
    echo "python3 not found: install Python 3.11 first" >&2
    exit 1
fi
# The real interpreter behind shims (pyenv), so CMake and pip agree on one Python.
PYTHON=$("$PYTHON" -c 'import sys; print(sys.executable)')
if ! "$PYTHON" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 11))'; then
    echo "Python 3.11 is required; $PYTHON is $("$PYTHON" --version 2>&1)" >&2
    exit 1
fi

# One compiler name for every build: scikit-build-core would otherwise pick Python's own
# (g++) while CMake picks c++, and ccache keeps the two apart.
if [ -z "${CXX:-}" ] && command -v g++ >/dev/null 2>&1; then
    export CXX=g++
fi

export PIP_DISABLE_PIP_VERSION_CHECK=1
export PIP_ROOT_USER_ACTION=ignore
# A distribution's own Python (Debian 12's /usr/bin/python3) refuses pip installs unless told.
if "$PYTHON" -c 'import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED")))'; then
    export PIP_BREAK_SYSTEM_PACKAGES=1
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Install the Debian packages given, skipping those already installed.
apt_install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        note "apt: already installed: $*"
        return
    fi
    note "apt: installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# pip-install a requirements file, unless every requirement in it is already satisfied.
pip_install_requirements() {
    local file=$1
    if "$PYTHON" - "$file" <<'PY' 2>/dev/null; then
import os, sys
from importlib import metadata
from packaging.requirements import Requirement

def lines(path):
    for raw in open(path):
        line = raw.split("#", 1)[0].strip()
        if line.startswith("-r "):
            yield from lines(os.path.join(os.path.dirname(path), line[3:].strip()))
        elif line:
            yield line

for line in lines(sys.argv[1]):
    req = Requirement(line)
    if not req.specifier.contains(metadata.version(req.name), prereleases=True):
        sys.exit(1)
PY
        note "pip: requirements in $file already satisfied"
    else
        note "pip: installing $file"
        "$PYTHON" -m pip install -q -r "$file"
    fi
}

# CMake 3.20 or newer, from pip when the machine has none.
ensure_cmake() {
    if command -v cmake >/dev/null 2>&1 &&
        cmake --version | "$PYTHON" -c 'import re, sys; v = re.search(r"(\d+)\.(\d+)", sys.stdin.read()); sys.exit(not v or (int(v[1]), int(v[2])) < (3, 20))'; then
        note "cmake: $(cmake --version | head -n 1)"
    else
        note "pip: installing cmake"
        "$PYTHON" -m pip install -q "cmake>=3.20"
    fi
}
