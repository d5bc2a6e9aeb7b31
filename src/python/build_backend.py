"""The build backend of `pip install .` (PEP 517): CMake builds the module
path_system._core from our CMakeLists (the window, the plot, the tests and
the benchmarks off) into build-python/, and this file packs it with the
package's Python files into a wheel.

It needs nothing beyond the standard library, CMake, Ninja, a compiler and
Debian's pybind11-dev and python3-dev, so pip builds offline: the build
requires no packages from an index (with or without build isolation).

Before anything is compiled it checks that the interpreter pip runs has
numpy and its headers and that CMake, Ninja, a C++ compiler and pybind11
are there, and stops at once with one line that says what is missing and
what to do (rather than compiling for minutes and then asking an index for
numpy). While CMake builds, the steps done are shown on the terminal.
"""

import base64
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tomllib
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = ROOT / "src" / "python" / "path_system"
BUILD = ROOT / "build-python"


def _project():
    with open(ROOT / "pyproject.toml", "rb") as file:
        return tomllib.load(file)["project"]


def _dist_name(project):
    return project["name"].replace("-", "_")


def _tag():
    interpreter = "cp" + sys.implementation.cache_tag.split("-")[1]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata(project):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {project['version']}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}"]
    lines += [f"Requires-Dist: {requirement}" for requirement in project.get("dependencies", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {requirement}; extra == "{extra}"' for requirement in requirements]
    return "\n".join(lines) + "\n"


# The oldest CMake our CMakeLists takes (its cmake_minimum_required).
CMAKE_MINIMUM = (3, 25)

DEBIAN_ADVICE = ("on Debian 12 run `bash scripts/deps.sh` as root and make the environment from Debian's Python: "
                 "/usr/bin/python3 -m venv --system-site-packages .venv && .venv/bin/pip install .")


def _interpreter_env():
    """The environment without what pip's build isolation adds, so that a
    child interpreter sees the packages the installed module will see."""
    env = dict(os.environ)
    env.pop("PYTHONNOUSERSITE", None)
    paths = [path for path in env.pop("PYTHONPATH", "").split(os.pathsep) if path and "pip-build-env" not in path]
    if paths:
        env["PYTHONPATH"] = os.pathsep.join(paths)
    return env


def _has_numpy(python):
    result = subprocess.run([python, "-c", "import numpy"], env=_interpreter_env(), capture_output=True)
    return result.returncode == 0


def _cmake_version(cmake):
    result = subprocess.run([cmake, "--version"], capture_output=True, text=True)
    found = re.search(r"(\d+)\.(\d+)", result.stdout)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


def _pybind11_dirs(env):
    """Where CMake's find_package(pybind11) looks on this machine."""
    roots = [Path(p) for p in env.get("CMAKE_PREFIX_PATH", "").split(os.pathsep) if p]
    roots += [Path(sys.prefix), Path(sys.base_prefix), Path("/usr/local"), Path("/usr")]
    dirs = [Path(env["pybind11_DIR"])] if env.get("pybind11_DIR") else []
    multiarch = sysconfig.get_config_var("MULTIARCH")
    for root in roots:
        dirs += [root / "lib" / "cmake" / "pybind11", root / "share" / "cmake" / "pybind11"]
        if multiarch:
            dirs.append(root / "lib" / multiarch / "cmake" / "pybind11")
    return dirs


def missing_requirements(python=sys.executable, env=None, pybind11_dirs=None):
    """What the build lacks, one phrase each; empty when nothing."""
    env = os.environ if env is None else env
    path = env.get("PATH", os.defpath)
    missing = []
    if not _has_numpy(python):
        version = ".".join(map(str, sys.version_info[:3]))
        missing.append(f"numpy cannot be imported by {python} (Python {version} from {sys.base_prefix})")
    if not (Path(sysconfig.get_paths()["include"]) / "Python.h").exists():
        missing.append(f"no Python.h for {python} (python3-dev)")
    cmake = shutil.which("cmake", path=path)
    if not cmake:
        missing.append("no cmake on the PATH")
    elif _cmake_version(cmake) < CMAKE_MINIMUM:
        missing.append(f"{cmake} is older than CMake {'.'.join(map(str, CMAKE_MINIMUM))}")
    if not shutil.which("ninja", path=path):
        missing.append("no ninja on the PATH (ninja-build)")
    compiler = env.get("CXX", "")
    if not (shutil.which(compiler.split()[0], path=path) if compiler.strip() else
            any(shutil.which(name, path=path) for name in ("c++", "g++", "clang++"))):
        missing.append(f"no C++ compiler ({compiler.strip() or 'c++, g++ or clang++'}) on the PATH")
    dirs = _pybind11_dirs(env) if pybind11_dirs is None else pybind11_dirs
    if not any((Path(d) / "pybind11Config.cmake").exists() for d in dirs):
        missing.append("no pybind11 for CMake (pybind11-dev)")
    return missing


def _check_requirements():
    missing = missing_requirements()
    if missing:
        # One line, shown by pip in its box of the backend's output.
        raise SystemExit(f"path-system: cannot build the module: {'; '.join(missing)}. "
                         f"What to do: {DEBIAN_ADVICE}; elsewhere install numpy, CMake {CMAKE_MINIMUM[0]}."
                         f"{CMAKE_MINIMUM[1]} or later, Ninja, a C++20 compiler, pybind11 and the Python headers "
                         f"for this interpreter first.")


class _Progress:
    """Ninja's "[done/total]" lines as a short line on the terminal, at each
    tenth of the way and at the end; every line of the build goes on to
    the log (what pip shows with -v or when the build fails)."""

    PATTERN = re.compile(r"^\[(\d+)/(\d+)\]")

    def __init__(self, log, terminal):
        self.log, self.terminal, self.shown = log, terminal, -1

    def line(self, text):
        self.log.write(text)
        found = self.PATTERN.match(text)
        if not found or not self.terminal:
            return
        done, total = int(found.group(1)), int(found.group(2))
        tenth = 10 * done // total
        if tenth > self.shown:
            self.shown = tenth
            # On a line of its own; pip's spinner goes on behind it.
            self.terminal.write(f"\npath-system: building the module: {done} of {total} build steps ")
            self.terminal.flush()


def _terminal():
    """The terminal pip runs in, whose output pip does not capture; None without one."""
    try:
        return open("/dev/tty", "w")
    except OSError:
        return None


def _build_module():
    """Configures and builds the module; returns the path of the built file."""
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPATH_SYSTEM_BUILD_UI=OFF", "-DPATH_SYSTEM_BUILD_PLOT=OFF", "-DPATH_SYSTEM_BUILD_TESTS=OFF",
                    "-DPATH_SYSTEM_BUILD_BENCH=OFF", "-DPATH_SYSTEM_BUILD_PYTHON=ON",
                    f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=sys.stderr)
    build = subprocess.Popen(["cmake", "--build", str(BUILD), "--target", "path_system_python", "--parallel",
                              str(os.cpu_count() or 1)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    terminal = _terminal()
    try:
        progress = _Progress(sys.stderr, terminal)
        for text in build.stdout:
            progress.line(text)
    finally:
        if terminal:
            terminal.close()
    if build.wait() != 0:
        raise subprocess.CalledProcessError(build.returncode, build.args)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    module = BUILD / "src" / "python" / f"_core{suffix}"
    if not module.exists():
        raise RuntimeError(f"the build made no {module}")
    return module


def _stub(files):
    """The package's __init__.pyi, written by write_stub.py from the
    package put together in build-python/stub/ (files: its files by name)."""
    stage = BUILD / "stub"
    shutil.rmtree(stage, ignore_errors=True)
    for name, data in files.items():
        (stage / name).parent.mkdir(parents=True, exist_ok=True)
        (stage / name).write_bytes(data)
    stub = stage / "__init__.pyi"
    subprocess.run([sys.executable, str(ROOT / "src" / "python" / "write_stub.py"), str(stage), str(stub)],
                   check=True, env=_interpreter_env(), stdout=sys.stderr)
    return stub.read_bytes()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def get_requires_for_build_wheel(config_settings=None):
    # The first hook pip calls: a build that cannot succeed stops here, in
    # a second, before pip asks for metadata or dependencies.
    _check_requirements()
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    """The wheel's metadata without building it, so that pip checks the
    dependencies before a minute of compiling rather than after."""
    _check_requirements()
    project = _project()
    info = Path(metadata_directory) / f"{_dist_name(project)}-{project['version']}.dist-info"
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata(project))
    return info.name


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    dist = _dist_name(project)
    module = _build_module()
    files = {f"path_system/{path.name}": path.read_bytes()
             for path in sorted([*PACKAGE.glob("*.py"), PACKAGE / "py.typed"])}
    # __version__ from the project's one version, pyproject.toml.
    files["path_system/_version.py"] = f'version = "{project["version"]}"\n'.encode()
    files[f"path_system/{module.name}"] = module.read_bytes()
    files["path_system/__init__.pyi"] = _stub(files)
    info = f"{dist}-{project['version']}.dist-info"
    files[f"{info}/METADATA"] = _metadata(project).encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: path-system build_backend\n"
                              f"Root-Is-Purelib: false\nTag: {_tag()}\n").encode()
    files[f"{info}/top_level.txt"] = b"path_system\n"
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for name, data in files.items():
        writer.writerow(_record_line(name, data))
    writer.writerow([f"{info}/RECORD", "", ""])
    files[f"{info}/RECORD"] = record.getvalue().encode()

    wheel = f"{dist}-{project['version']}-{_tag()}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    """The files git tracks, as name-version.tar.gz."""
    project = _project()
    base = f"{_dist_name(project)}-{project['version']}"
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
    sdist = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / sdist, "w:gz") as archive:
        for name in filter(None, tracked.decode().split("\0")):
            if (ROOT / name).is_file():
                archive.add(ROOT / name, arcname=f"{base}/{name}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata(project).encode()
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    return sdist
