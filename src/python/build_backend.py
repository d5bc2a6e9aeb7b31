"""The build backend of `pip install .` (PEP 517): CMake builds the module
path_system._core from our CMakeLists (the window, the plot, the tests and
the benchmarks off) into build-python/, and this file packs it with the
package's Python files into a wheel.

It needs nothing beyond the standard library, CMake, Ninja, a compiler and
Debian's pybind11-dev and python3-dev, so pip builds offline: the build
requires no packages from an index (with or without build isolation).
"""

import base64
import csv
import hashlib
import io
import os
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


def _build_module():
    """Configures and builds the module; returns the path of the built file."""
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPATH_SYSTEM_BUILD_UI=OFF", "-DPATH_SYSTEM_BUILD_PLOT=OFF", "-DPATH_SYSTEM_BUILD_TESTS=OFF",
                    "-DPATH_SYSTEM_BUILD_BENCH=OFF", "-DPATH_SYSTEM_BUILD_PYTHON=ON",
                    f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "path_system_python", "--parallel",
                    str(os.cpu_count() or 1)], check=True, stdout=sys.stderr)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    module = BUILD / "src" / "python" / f"_core{suffix}"
    if not module.exists():
        raise RuntimeError(f"the build made no {module}")
    return module


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    dist = _dist_name(project)
    module = _build_module()
    files = {f"path_system/{path.name}": path.read_bytes() for path in sorted(PACKAGE.glob("*.py"))}
    files[f"path_system/{module.name}"] = module.read_bytes()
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
