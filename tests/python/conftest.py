import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def binary():
    """The program built by scripts/build.sh: the reference the module must match."""
    path = Path(os.environ.get("PATH_SYSTEM_BINARY", ROOT / "build" / "path-system"))
    if not path.exists():
        pytest.fail(f"{path} is missing: build the program first (scripts/build.sh)")
    return path


@pytest.fixture(scope="session")
def run(binary):
    """Runs the program with the arguments; returns the finished process."""
    def run_program(*args, check=True):
        result = subprocess.run([str(binary), *map(str, args)], capture_output=True, text=True)
        if check and result.returncode != 0:
            raise AssertionError(f"path-system {' '.join(map(str, args))}: {result.stderr}")
        return result
    return run_program
