#!/usr/bin/env bash
# Installs the Python module into a fresh virtual environment (build-venv/,
# Debian's python3 with its numpy and pandas) with `pip install .`, offline,
# and runs its tests against the program in build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export PIP_DISABLE_PIP_VERSION_CHECK=1
rm -rf build-venv
/usr/bin/python3 -m venv --system-site-packages build-venv
# --no-index: nothing comes from a package index; the build needs nothing
# and numpy comes from Debian.
build-venv/bin/pip install --no-index --quiet .
# From the tests' folder, so that only the installed package can be imported.
cd tests/python
../../build-venv/bin/python -m pytest -q -p no:cacheprovider .
