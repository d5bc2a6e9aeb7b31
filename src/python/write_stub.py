"""Writes the package's type stub, __init__.pyi, from stub_template.pyi:
each placeholder there (a name between at signs) becomes the settings'
keywords, attributes and types, from the settings table of the module
just built, in the order of its functions' signatures.

    python3 write_stub.py FOLDER OUT.pyi

FOLDER holds the package path_system with its built _core. Run by the
wheel's build (build_backend.py) and by the sanitizer builds' package.
"""

import re
import sys
from pathlib import Path

TEMPLATE = Path(__file__).resolve().parent / "stub_template.pyi"


def _type_name(name):
    """The type of a choice's names: "selection" -> "Selection"."""
    return "".join(part.capitalize() for part in name.split("_"))


def _annotation(ps, name, swept):
    """A keyword's type: a seed, a whole number or a choice's names; a
    swept setting takes several of them."""
    row = ps.SETTINGS[name]
    if row["kind"] == "seed":
        return "Seed | None"
    if row["kind"] == "choice":
        return "Choices" if swept else _type_name(name)
    return "Values" if swept else "Whole"


def _keywords(ps, names, swept=False, none=False):
    """Keywords with their types and defaults (None for every one with none=True)."""
    swept_names = ps._SWEPT_SETTINGS if swept else ()
    keywords = []
    for name in names:
        annotation = _annotation(ps, name, name in swept_names)
        default = None if none else ps._keyword_default(name)
        if default is None and not annotation.endswith("| None"):
            annotation += " | None"
        keywords.append(f"{name}: {annotation} = {default!r}".replace("'", '"'))
    return ", ".join(keywords)


def _fields(ps):
    choices = [name for name, row in ps.SETTINGS.items() if row["kind"] == "choice"]
    seed = ps._SEED
    return {
        "choice_types": "\n".join(
            f"{_type_name(name)}: TypeAlias = Literal[{', '.join(repr(c['name']) for c in ps.SETTINGS[name]['choices'])}]"
            .replace("'", '"') for name in choices),
        "step_attributes": "\n".join(
            f"    {name}: {'int' if ps.SETTINGS[name]['kind'] == 'number' else _type_name(name)}"
            for name in ps._STEP_SETTINGS),
        "setup_properties": "\n".join(f"    @property\n    def {name}(self) -> int: ..." for name in ps._SETUP_SETTINGS),
        "world": _keywords(ps, ps._WORLD_SETTINGS),
        "setup": _keywords(ps, (seed,) + ps._SETUP_SETTINGS, none=True),
        "sweep": _keywords(ps, ps._SWEEP_SETTINGS, swept=True),
        "sweep_run": _keywords(ps, [name for name in ps._SWEEP_SETTINGS if name != seed], swept=True),
        "replicates": _keywords(ps, ps._REPLICATE_SETTINGS),
    }


def stub_text(ps):
    """The stub of the imported package ps."""
    fields = _fields(ps)
    used = set()

    def fill(match):
        used.add(match.group(1))
        return fields[match.group(1)]

    text = re.sub(r"@([a-z_]+)@", fill, TEMPLATE.read_text())
    if used != set(fields):
        raise SystemExit(f"write_stub.py: the template lacks {sorted(set(fields) - used)}")
    return text


def main():
    folder, out = sys.argv[1:]
    sys.path.insert(0, str(Path(folder).resolve()))
    import path_system
    Path(out).write_text(stub_text(path_system))


if __name__ == "__main__":
    main()
