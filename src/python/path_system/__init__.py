"""path system in Python: the very walks of the program, bit for bit.

    import path_system
    w = path_system.World(seed=7, angle=120)
    w.step(1000)              # 1000 steps, nothing painted, the GIL released
    w.field                   # rows x columns float64, a read-only view (no copy)
    w.picture()               # 404 x 404 x 3 uint8, the picture the window shows
    t = w.trace(100)          # 100 more steps, one row per agent and step
    df = path_system.sweep(angle=range(0, 181, 10), runs=10, steps=1000, seed=1)

Settings are checked by the command line's own parsers: a bad one raises
ValueError with the message `path-system --headless` (for World) or
`path-system --sweep` (for the sweep functions) would print, e.g.
"--angle: 200 is out of range (0 to 180)".

Tables (trace and sweep rows) follow one rule: with frame=None (the
default) they are pandas DataFrames when pandas can be imported; frame=False
gives numpy instead (trace: a structured array; sweep: a dict of column
arrays, first_full_coverage_step -1 where the CSV field is empty); frame=True
insists on pandas.
"""

import json

from . import _core

__all__ = ["World", "sweep", "sweep_run", "sweep_run_count", "sweep_rows", "sweep_csv",
           "TRACE_COLUMNS", "SWEEP_COLUMNS", "SETTINGS"]

# The program's settings table, one dict per setting by its keyword: the
# option, record key and CSV column, range, default, help and, for a
# choice, its names. The keyword defaults below are its defaults.
SETTINGS = {row["name"]: row for row in json.loads(_core.settings_json())}


def _default(name):
    """A setting's default as a keyword takes it: a number, or a choice's name."""
    row = SETTINGS[name]
    if row["kind"] == "choice":
        return next(choice["name"] for choice in row["choices"] if choice["value"] == row["default"])
    return row["default"]


_CELL_SIZE, _ANGLE, _WIGGLE, _SELECTION, _AGENTS, _RUNS, _STEPS = (
    _default(name) for name in ("cell_size", "angle", "wiggle", "selection", "agents", "runs", "steps"))

TRACE_COLUMNS = tuple(_core.TRACE_HEADER.strip().split(","))
SWEEP_COLUMNS = tuple(_core.SWEEP_CSV_HEADER.strip().split(","))


def _text(value):
    """A setting as the command line would carry it: lists and ranges as
    comma lists, everything else as str() gives it."""
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        return value.decode() if isinstance(value, bytes) else str(value)
    return ",".join(_text(item) for item in value)


def _args(**settings):
    """Command-line arguments of the given settings, leaving out None."""
    args = []
    for name, value in settings.items():
        if value is not None:
            args += ["--" + name.replace("_", "-"), _text(value)]
    return args


def _pandas(frame):
    if frame is False:
        return None
    try:
        import pandas
    except ImportError:
        if frame:
            raise
        return None
    return pandas


class World(_core.World):
    __doc__ = """One world, as `path-system --headless` runs it.

    World(seed=None, cell_size={cell_size}, angle={angle}, wiggle={wiggle}, selection="{selection}", agents={agents});
    seed None takes one from the clock (read it back from .seed).

    step(n=1) runs n steps without painting, releasing the GIL (Ctrl-C stops
    it between blocks of 1024 steps). angle, wiggle and selection may be
    changed between steps. field and visited are read-only views of the
    world (rows x columns) without a copy: they follow its steps and keep it
    alive. setup(seed=None, cell_size=None, agents=None) builds a new world
    (None keeps the cell size and agents; the seed then comes from the
    clock) as "new Setup" does; views taken before it keep showing the old
    world, take them again. agents is a copy: (column, row, heading) per
    agent, the lead first. picture() is the composed 404 x 404 x 3 picture
    of the moment, the pixels of --snapshot.
    """.format(cell_size=_CELL_SIZE, angle=_ANGLE, wiggle=_WIGGLE, selection=_SELECTION, agents=_AGENTS)

    def __init__(self, seed=None, cell_size=_CELL_SIZE, angle=_ANGLE, wiggle=_WIGGLE, selection=_SELECTION,
                 agents=_AGENTS):
        super().__init__(_args(seed=seed, cell_size=cell_size, angle=angle, wiggle=wiggle,
                               selection=selection, agents=agents))

    def setup(self, seed=None, cell_size=None, agents=None):
        super().setup(_args(seed=seed, cell_size=cell_size, agents=agents))

    def step(self, n=1):
        super().step(_text(n))

    def trace(self, n=1, frame=None):
        """Runs n steps and returns their trace: the columns and values of
        `--trace` (TRACE_COLUMNS), one row per agent and step."""
        rows = super().trace(_text(n))
        pandas = _pandas(frame)
        return pandas.DataFrame(rows) if pandas else rows

    def __repr__(self):
        return (f"World(seed={self.seed}, cell_size={self.cell_size}, angle={self.angle}, "
                f"wiggle={self.wiggle}, selection={self.selection!r}, agents={self.agent_count}; "
                f"step {self.step_count})")


def _sweep_args(angle, wiggle, cell_size, selection, agents, runs, steps, seed, jobs=None):
    return _args(angle=angle, wiggle=wiggle, cell_size=cell_size, selection=selection, agents=agents,
                 runs=runs, steps=steps, seed=seed, jobs=jobs)


def _table(columns, frame):
    pandas = _pandas(frame)
    if not pandas:
        return columns
    table = pandas.DataFrame(columns)
    never = table["first_full_coverage_step"] < 0
    table["first_full_coverage_step"] = table["first_full_coverage_step"].astype("Int64").mask(never)
    return table


def sweep(angle=_ANGLE, wiggle=_WIGGLE, cell_size=_CELL_SIZE, selection=_SELECTION, agents=_AGENTS, runs=_RUNS,
          steps=_STEPS, seed=1, jobs=None, frame=None):
    """The rows `path-system --sweep` writes for the same settings: every
    combination of angle, wiggle, cell_size and selection (each a value, a
    list, a range or a text such as "0:180:10"), `runs` seeded runs each.
    Runs on `jobs` threads (None: one per core) with the GIL released."""
    return _table(_core.sweep(_sweep_args(angle, wiggle, cell_size, selection, agents, runs, steps, seed, jobs)),
                  frame)


def sweep_run_count(angle=_ANGLE, wiggle=_WIGGLE, cell_size=_CELL_SIZE, selection=_SELECTION, agents=_AGENTS,
                    runs=_RUNS, steps=_STEPS, seed=1):
    """How many runs the sweep of these settings has (its run indexes are 0 to count - 1)."""
    return _core.sweep_run_count(_sweep_args(angle, wiggle, cell_size, selection, agents, runs, steps, seed))


def sweep_run(index, angle=_ANGLE, wiggle=_WIGGLE, cell_size=_CELL_SIZE, selection=_SELECTION, agents=_AGENTS,
              runs=_RUNS, steps=_STEPS, seed=1):
    """Run `index` of the sweep of these settings alone, as a dict of the
    sweep's columns: the same row the whole sweep gives it. Hand the indexes
    to Dask, Ray or multiprocessing and put the rows back together with
    sweep_rows()."""
    columns = _core.sweep_run(_sweep_args(angle, wiggle, cell_size, selection, agents, runs, steps, seed), index)
    return {name: values.tolist()[0] for name, values in columns.items()}


def sweep_rows(rows, frame=None):
    """The table sweep() gives, from rows of sweep_run() in any order."""
    return _table(_core.sweep_rows(list(rows)), frame)


def _records(table):
    """A sweep table (DataFrame or dict of columns) as a list of row dicts."""
    if hasattr(table, "to_dict"):  # a DataFrame: the empty first_full_coverage_step back to -1
        table = table.astype({"first_full_coverage_step": "object"}).fillna({"first_full_coverage_step": -1})
        return table.to_dict("records")
    count = len(table[SWEEP_COLUMNS[0]])
    return [{name: table[name][n] for name in SWEEP_COLUMNS} for n in range(count)]


def sweep_csv(table):
    """The CSV text of a sweep's rows (a table from sweep() or sweep_rows(),
    DataFrame or dict of columns), written by the program's own writer: byte
    for byte what `path-system --sweep` writes for them. (pandas' to_csv
    writes doubles its own way, 1.0 for 1, so it is not.)"""
    return _core.sweep_csv(_records(table))
