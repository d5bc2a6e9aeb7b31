"""`pip install .` tells the truth: a build that cannot succeed stops before
compiling with one line that says what is missing and what to do, and the
steps of a build that goes on are shown as it goes."""
import importlib.util
import io
import os
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT


def load_backend():
    # By its file: src/python on sys.path would put the package's sources
    # before the installed package under test.
    spec = importlib.util.spec_from_file_location("build_backend", ROOT / "src" / "python" / "build_backend.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


build_backend = load_backend()


@pytest.fixture
def tools(tmp_path):
    """A PATH folder holding links to the build's tools; a test takes some away."""
    folder = tmp_path / "bin"
    folder.mkdir()
    for tool in ("cmake", "ninja", "c++"):
        os.symlink(shutil.which(tool), folder / tool)
    return folder


@pytest.fixture
def python_without_numpy(tmp_path):
    """Debian's Python without its site-packages: an interpreter that lacks numpy."""
    script = tmp_path / "python-without-numpy"
    script.write_text(f'#!/bin/sh\nexec {sys.executable} -S "$@"\n')
    script.chmod(0o755)
    return str(script)


@pytest.mark.parametrize("remove,missing", [
    pytest.param("cmake", ["no cmake on the PATH"], id="cmake"),
    pytest.param("ninja", ["no ninja on the PATH (ninja-build)"], id="ninja"),
    pytest.param("c++", ["no C++ compiler (c++, g++ or clang++) on the PATH"], id="compiler"),
    pytest.param(None, [], id="nothing_missing"),
])
def test_each_missing_tool_is_named(tools, remove, missing):
    if remove:
        (tools / remove).unlink()
    env = {"PATH": str(tools)}
    assert build_backend.missing_requirements(env=env) == missing


def test_an_interpreter_without_numpy_and_no_pybind11_are_named(tools, python_without_numpy, tmp_path):
    missing = build_backend.missing_requirements(python=python_without_numpy, env={"PATH": str(tools)},
                                                 pybind11_dirs=[tmp_path])
    assert missing[0].startswith(f"numpy cannot be imported by {python_without_numpy} (Python ")
    assert missing[1:] == ["no pybind11 for CMake (pybind11-dev)"]


def test_a_compiler_named_by_cxx_must_be_there(tools):
    env = {"PATH": str(tools), "CXX": "clang++-99 -stdlib=libc++"}
    assert build_backend.missing_requirements(env=env) == ["no C++ compiler (clang++-99 -stdlib=libc++) on the PATH"]


def test_pip_with_an_interpreter_that_lacks_numpy_stops_before_compiling(tmp_path):
    # A venv of Debian's Python without its packages is such an interpreter,
    # as another python3 first on the PATH would be.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    env = {**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1", "PIP_NO_INDEX": "1"}
    result = subprocess.run([str(venv / "bin" / "pip"), "install", str(ROOT)], capture_output=True, text=True,
                            env=env, cwd=tmp_path)
    output = result.stdout + result.stderr
    assert result.returncode != 0
    lines = [line.strip() for line in output.splitlines() if "path-system: cannot build the module" in line]
    assert len(lines) == 1, output
    assert lines[0].startswith(f"path-system: cannot build the module: numpy cannot be imported by {venv}/bin/python")
    assert "/usr/bin/python3 -m venv --system-site-packages .venv && .venv/bin/pip install ." in lines[0]
    # It stopped at the first question pip asks, before metadata, a build or an index.
    assert "Getting requirements to build wheel did not run successfully" in output, output
    assert "Building wheel" not in output and "Preparing metadata" not in output


def test_build_progress_goes_to_the_terminal_at_each_tenth_and_everything_to_the_log():
    log, terminal = io.StringIO(), io.StringIO()
    progress = build_backend._Progress(log, terminal)
    lines = ["-- Configuring done\n"] + [f"[{n}/20] Building CXX object x{n}.o\n" for n in range(1, 21)]
    for line in lines:
        progress.line(line)
    assert log.getvalue() == "".join(lines)
    shown = [int(part.split()[0]) for part in terminal.getvalue().split("building the module: ")[1:]]
    assert shown == [1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20]
    assert terminal.getvalue().startswith("\npath-system: building the module: 1 of 20 build steps")

