"""path system in Python: the very walks of the program, bit for bit.

    import path_system as ps
    w = ps.World(seed=7, angle=120)
    w.step(1000)              # 1000 steps, nothing painted, the GIL released
    w.field                   # rows x columns float64, a read-only view (no copy)
    w.picture()               # 404 x 404 x 3 uint8, the picture the window shows
    t = w.trace(100)          # 100 more steps, one row per agent and step
    s = w.run(2000, every=100)  # a time series: a row every 100 steps
    r = ps.replicates(20, seed=1, angle=90)   # 20 independent runs of one setting
    df = ps.sweep(angle=range(0, 181, 10), runs=10, steps=1000, seed=1)

Settings: whole numbers may be given as int, numpy integers or whole floats
(90.0, from a sampler or linspace); 90.5 is a ValueError. A value out of
range raises ValueError with the message `path-system` prints for it, e.g.
"--angle: 200 is out of range (0 to 180)".

Seeds: an int (0 to 2**64 - 1) or a numpy.random.SeedSequence; None (the
default everywhere) takes one from the clock, readable afterwards (World.seed,
a sweep's sweep_seed column).

Tables (traces, time series, sweeps) follow one rule: with frame=None (the
default) they are pandas DataFrames when pandas can be imported; frame=False
gives numpy instead (trace: a structured array; time series and sweeps: a
dict of column arrays); frame=True insists on pandas. A value that is not
there is None in a scalar, <NA> in a DataFrame and masked in numpy.
"""

import copy as _copy
import difflib
import inspect
import json
import math
import numbers
import os

import numpy as np

from . import _core

try:
    from ._version import version as __version__
except ImportError:  # not installed by pip: the source tree's pyproject.toml
    import re as _re
    from pathlib import Path as _Path

    _found = _re.search(r'^version = "([^"]+)"$',
                        (_Path(__file__).resolve().parents[3] / "pyproject.toml").read_text(), _re.M)
    __version__ = _found.group(1)

__all__ = ["World", "sweep", "replicates", "sweep_run", "sweep_run_count", "sweep_rows", "sweep_csv",
           "TRACE_COLUMNS", "SWEEP_COLUMNS", "SERIES_COLUMNS", "SETTINGS", "__version__"]

# The program's settings table, one dict per setting by its keyword: the
# option, record key and CSV column, range, default, help and, for a
# choice, its names. The keyword defaults and docstrings below follow from it.
SETTINGS = {row["name"]: row for row in json.loads(_core.settings_json())}


def _default(name):
    """A setting's default as a keyword takes it: a number, or a choice's name."""
    row = SETTINGS[name]
    if row["kind"] == "choice":
        return next(choice["name"] for choice in row["choices"] if choice["value"] == row["default"])
    return row["default"]


def _range(name):
    """A setting's values in words: "0 to 180 degrees", "at least 1", "hill or roulette"."""
    row = SETTINGS[name]
    if row["kind"] == "choice":
        names = [choice["name"] for choice in row["choices"]]
        return " or ".join([", ".join(names[:-1]), names[-1]] if len(names) > 1 else names)
    if row["kind"] == "seed":
        return "0 to 2**64 - 1, or a numpy.random.SeedSequence"
    unit = f" {row['unit']}" if row["unit"] else ""
    return f"at least {row['min']}{unit}" if row["at_least"] else f"{row['min']} to {row['max']}{unit}"


def _setting_doc(name):
    """One line for a keyword or property: its help, its values and default."""
    row = SETTINGS[name]
    default = "from the clock" if row["kind"] == "seed" else repr(_default(name))
    return f"{row['help']} ({_range(name)}; default {default})"


def _keyword_default(name):
    """A setting's default as a keyword's: None for a seed (from the clock)."""
    return None if SETTINGS[name]["kind"] == "seed" else _default(name)


# The settings each function takes as keywords, from the table:
# a world's: the seed, then the setup and the step settings, in the table's
# order; a sweep's: the swept settings in the order their runs nest, then
# those every run has alike: the world's, the sweep's own, the run's.
_STEP_SETTINGS = tuple(name for name, row in SETTINGS.items() if row["reach"] == "step")
_SETUP_SETTINGS = tuple(name for name, row in SETTINGS.items() if row["reach"] == "setup")
_SEED = next(name for name, row in SETTINGS.items() if row["kind"] == "seed")
_WORLD_SETTINGS = tuple(name for name, row in SETTINGS.items()
                        if name == _SEED or row["reach"] in ("setup", "step"))
_SWEPT_SETTINGS = tuple(sorted((name for name, row in SETTINGS.items() if row["sweep_order"]),
                               key=lambda name: SETTINGS[name]["sweep_order"]))
_HELD_ORDER = {"setup": 0, "step": 0, "sweep": 1, "run": 2}
_SWEEP_SETTINGS = _SWEPT_SETTINGS + tuple(sorted(
    (name for name, row in SETTINGS.items() if not row["sweep_order"]),
    key=lambda name: _HELD_ORDER[SETTINGS[name]["reach"]]))
# replicates(): a world's settings and how long each run goes.
_REPLICATE_SETTINGS = _WORLD_SETTINGS + tuple(
    name for name, row in SETTINGS.items() if row["reach"] == "run" and name != _SEED)

TRACE_COLUMNS = tuple(_core.TRACE_HEADER.strip().split(","))
SWEEP_COLUMNS = tuple(_core.SWEEP_CSV_HEADER.strip().split(","))
# The columns of World.run(): the world's counters every so many steps.
SERIES_COLUMNS = ("step", "visited_cells", "coverage", "field_max", "field_min")


def _option(name):
    return "--" + name.replace("_", "-")


def _one(value):
    """A 0-d numpy array (np.array(90)) as the one value it holds, as a numpy
    scalar is taken; anything else as it is."""
    return value.item() if isinstance(value, np.ndarray) and value.ndim == 0 else value


def _whole(name, value):
    """A whole number as the command line would carry it. Integers of any
    kind and floats without a fraction are taken; a float with one is a
    ValueError; anything else goes as its text to the command line's parser."""
    value = _one(value)
    if isinstance(value, (bool, np.bool_)):
        return str(value)  # refused by the parser, as the command line refuses "True"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        number = float(value)
        if math.isfinite(number) and number.is_integer():
            return str(int(number))
        raise ValueError(f"{_option(name)}: {value} is not a whole number")
    return value.decode() if isinstance(value, bytes) else str(value)


def _seed(value):
    """A seed as the command line carries it; None stays None (from the clock)."""
    if value is None:
        return None
    if isinstance(value, np.random.SeedSequence):
        return str(int(value.generate_state(1, np.uint64)[0]))
    if isinstance(value, (bool, np.bool_)) or isinstance(value, numbers.Real) and \
            not isinstance(value, numbers.Integral):
        raise TypeError(f"--seed: an int or a numpy.random.SeedSequence, not {value!r}")
    return _whole("seed", value)


def _value(name, value):
    """One value of a setting as text: a choice by name, a seed, a whole number."""
    value = _one(value)
    if name == "seed":
        return _seed(value)
    if name in SETTINGS and SETTINGS[name]["kind"] == "choice":
        return value.decode() if isinstance(value, bytes) else str(value)
    return _whole(name, value)


def _values(name, value):
    """A swept setting as text: a value, or a list or range as a comma list
    (a text such as "0:180:10" goes as it is)."""
    value = _one(value)
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        return _value(name, value)
    return ",".join(_value(name, item) for item in value)


def _args(**settings):
    """Command-line arguments of the given settings, leaving out None."""
    args = []
    for name, value in settings.items():
        if value is not None:
            args += [_option(name), _values(name, value)]
    return args


def _words(names):
    """Names in a sentence: "a, b and c"."""
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


_KEYWORD = inspect.Parameter.POSITIONAL_OR_KEYWORD


def _parameter(name, default=inspect.Parameter.empty, kind=_KEYWORD):
    return inspect.Parameter(name, kind, default=default)


def _setting_parameters(names, default=_keyword_default):
    return [_parameter(name, default(name)) for name in names]


def _signed(*parameters, doc=None):
    """Gives the function the signature of parameters (settings' keywords
    made from the table): a call binds its arguments to them, defaults
    filled in, and the function gets them all by keyword."""
    signature = inspect.Signature(parameters)

    def wrap(body):
        def call(*args, **kwargs):
            bound = signature.bind(*args, **kwargs)
            bound.apply_defaults()
            return body(**bound.arguments)

        call.__name__, call.__qualname__, call.__module__ = body.__name__, body.__qualname__, body.__module__
        call.__doc__ = body.__doc__ if doc is None else doc
        call.__signature__ = signature
        return call

    return wrap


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


def _close_match(name, names):
    match = difflib.get_close_matches(name, [n for n in names if not n.startswith("_")], n=1)
    return f"; did you mean {match[0]!r}?" if match else ""


def _step_setting(name):
    """A property for a setting the steps read: changed between steps, from the next step on."""
    def get(self):
        return getattr(self._world, name)

    def set(self, value):
        setattr(self._world, name, _value(name, value))

    return property(get, set, doc=_setting_doc(name) + " May be changed between steps.")


_THREADS_DOC = ("Threads over the field, 1 or 2 (default 1), as the runner's --threads: 2 splits each pass "
                "over fields of cell sizes 1 to 3, with the very results of one thread.")


def _counter(name, doc, missing=None):
    """A read-only property of the world's state; `missing` marks a value that is not there yet."""
    def get(self):
        value = getattr(self._world, name)
        return None if missing is not None and value == missing else value

    return property(get, doc=doc)


def _setup_setting(name):
    def get(self):
        return getattr(self._world, "agent_count" if name == "agents" else name)

    return property(get, doc=_setting_doc(name) + " Set up with the world: setup() makes a new one.")


def _call_text(names):
    """Keywords with their defaults as a call shows them: seed=None, angle=157, selection="hill"."""
    def shown(value):
        return f'"{value}"' if isinstance(value, str) else str(value)

    return ", ".join(f"{name}={shown(_keyword_default(name))}" for name in names)


class World:
    __doc__ = f"""One world, as `path-system --headless` runs it.

    World({_call_text(_WORLD_SETTINGS)}, threads=1)

    step(n) runs n steps without painting, releasing the GIL; run(steps,
    every=k) does the same and returns a time series; trace(n) the rows of
    --trace. {_words(_STEP_SETTINGS)} may be changed between steps;
    setting any other name is an AttributeError. field and visited are
    read-only views of the world (rows x columns) without a copy: they
    follow its steps and keep it alive. setup() builds a new world as "new
    Setup" does. copy(), copy.deepcopy() and pickle give a world that steps
    on bit for bit like this one.
    """

    __slots__ = ("_world", "__weakref__")

    @_signed(_parameter("self"), *_setting_parameters(_WORLD_SETTINGS), _parameter("threads", 1))
    def __init__(self, threads, **settings):
        object.__setattr__(self, "_world", _core.World(_args(**settings, threads=threads)))

    __init__.__doc__ = "A new world.\n\n" + "\n".join(
        f"{name}: {_setting_doc(name)}" for name in _WORLD_SETTINGS) + f"\nthreads: {_THREADS_DOC}"

    @_signed(_parameter("self"), *_setting_parameters((_SEED,) + _SETUP_SETTINGS, default=lambda name: None))
    def setup(self, **settings):
        """A new world, as "new Setup" does: cell size and agents kept where not
        given, the step settings kept, the seed from the clock where not given.
        Views taken before keep showing the old world."""
        self._world.setup(_args(**settings))

    def step(self, n=1):
        """Runs n steps (0 to 2147483647) without painting, with the GIL released;
        Ctrl-C stops it between blocks of 1,024 steps."""
        self._world.step(_whole("steps", n))

    def trace(self, n=1, frame=None):
        """Runs n steps and returns their trace: the columns and values of
        --trace (TRACE_COLUMNS), one row per agent and step."""
        rows = self._world.trace(_whole("steps", n))
        pandas = _pandas(frame)
        return pandas.DataFrame(rows) if pandas else rows

    def run(self, steps, every=1, frame=None):
        """Runs `steps` steps and returns the time series (SERIES_COLUMNS): a row
        now, one every `every` steps and one at the end."""
        steps = int(_whole("steps", steps))
        every = int(_whole("every", every))
        if every < 1:
            raise ValueError(f"every: {every} is not a step count of at least 1")
        if not 0 <= steps <= SETTINGS["steps"]["max"]:
            self._world.step(str(steps))  # refused with the command line's message
        rows = [self._sample()]
        done = 0
        while done < steps:
            now = min(every, steps - done)
            self._world.step(str(now))
            done += now
            rows.append(self._sample())
        columns = {name: np.array([row[n] for row in rows], dtype=np.float64 if n >= 2 else np.int64)
                   for n, name in enumerate(SERIES_COLUMNS)}
        pandas = _pandas(frame)
        return pandas.DataFrame(columns) if pandas else columns

    def _sample(self):
        w = self._world
        return (w.step_count, w.visited_cells, w.coverage, w.field_max, w.field_min)

    def picture(self):
        """The composed 404 x 404 x 3 uint8 picture of this moment: the pixels of --snapshot."""
        return self._world.picture()

    field = _counter("field", "The chemical field, rows x columns float64: a read-only view that follows the steps.")
    visited = _counter("visited", "Which cells the lead agent has stood on, rows x columns bool: a read-only view.")
    agent_states = _counter("agents", "(column, row, heading) per agent, the lead first: a copy of this moment.")
    step_count = _counter("step_count", "Steps run since the setup.")
    visited_cells = _counter("visited_cells", "Cells the lead agent has stood on.")
    first_full_coverage_step = _counter("first_full_coverage_step",
                                        "The step at which every cell had been visited; None until then.", -1)
    field_max = _counter("field_max", "The largest amount of chemical in a cell.")
    field_min = _counter("field_min", "The smallest amount of chemical in a cell.")
    seed = _counter("seed", "The seed of the setup (0 to 2**64 - 1), also when it came from the clock.")
    columns = _counter("columns", "Cells across.")
    rows = _counter("rows", "Cells down.")
    cells = _counter("cells", "Cells in all: rows x columns.")

    coverage = _counter("coverage", "The share of the cells visited, 0 to 1: the sweep's coverage column.")
    threads = _counter("threads", _THREADS_DOC)

    def copy(self):
        """A world that steps on bit for bit like this one, made again from its
        run record (its seed, its setup and its settings changed between steps,
        as "save run" writes it), replayed as --replay does: it costs the steps
        run so far. Copy a world while no other thread steps it."""
        return _replayed(self._world.record(), self._world.threads)

    __copy__ = copy

    def __deepcopy__(self, memo):
        return self.copy()

    def __reduce__(self):
        return (_replayed, (self._world.record(), self._world.threads))

    def __setattr__(self, name, value):
        # No attribute of one's own: a typo must not pass for a setting.
        if name in _STEP_SETTINGS:
            object.__setattr__(self, name, value)
        elif name in _SETUP_SETTINGS:
            raise AttributeError(f"{name} is set up with the world: setup({name}=...) makes a new one")
        elif isinstance(getattr(type(self), name, None), property):
            raise AttributeError(f"{name} is read-only")
        else:
            raise AttributeError(f"World has no setting {name!r}{_close_match(name, _STEP_SETTINGS)}")

    def __getattr__(self, name):  # only for names that are not there
        raise AttributeError(f"World has no attribute {name!r}{_close_match(name, dir(type(self)))}")

    def __repr__(self):
        settings = ", ".join(f"{name}={getattr(self, name)!r}" for name in _WORLD_SETTINGS)
        return f"World({settings}; step {self._world.step_count})"


for _name in _STEP_SETTINGS:
    setattr(World, _name, _step_setting(_name))
for _name in _SETUP_SETTINGS:
    setattr(World, _name, _setup_setting(_name))


def _replayed(record, threads):
    """The world a run record (the text of a world's record()) gives, replayed
    to its step count, with `threads` threads over the field."""
    world = World.__new__(World)
    object.__setattr__(world, "_world", _core.World.replayed(record, threads))
    return world


def _jobs(jobs):
    """Threads for a sweep: None or -1 for one per core."""
    return None if jobs is None or (isinstance(jobs, numbers.Integral) and jobs == -1) else jobs


def _sweep_args(settings, jobs=None):
    return _args(**settings, jobs=_jobs(jobs))


_MISSING = "first_full_coverage_step"  # the one column with values that may not be there


def _table(columns, frame):
    never = columns[_MISSING] < 0
    pandas = _pandas(frame)
    if not pandas:
        columns[_MISSING] = np.ma.masked_array(columns[_MISSING], mask=never)
        return columns
    table = pandas.DataFrame(columns)
    table[_MISSING] = table[_MISSING].astype("Int64").mask(never)
    return table


class _TextProgress:
    """Runs done of all, on one line of stderr that is written over."""

    def __init__(self):
        import sys
        self.stream = sys.stderr

    def __call__(self, done, total):
        self.stream.write(f"\rsweep: {done} of {total} runs" + ("\n" if done == total else ""))
        self.stream.flush()


class _TqdmProgress:
    def __init__(self, tqdm):
        self.tqdm, self.bar = tqdm, None

    def __call__(self, done, total):
        if self.bar is None:
            self.bar = self.tqdm(total=total, unit="run", desc="sweep")
        self.bar.update(done - self.bar.n)
        if done == total:
            self.bar.close()


def _progress(progress):
    """A sweep's progress callback: None, the caller's own, or for True a
    tqdm bar (tqdm.auto: a notebook's widget) when tqdm is there, else a line
    on stderr."""
    if progress is None or progress is False:
        return None
    if progress is True:
        try:
            from tqdm.auto import tqdm
        except ImportError:
            return _TextProgress()
        return _TqdmProgress(tqdm)
    if not callable(progress):
        raise TypeError(f"progress: None, True or a callable(done, total), not {progress!r}")
    return progress


_TABLE_OPTIONS = (_parameter("jobs", None), _parameter("frame", None), _parameter("progress", None))


@_signed(*_setting_parameters(_SWEEP_SETTINGS), *_TABLE_OPTIONS, doc=f"""The rows `path-system --sweep` writes for the same settings: every
    combination of {_words(_SWEPT_SETTINGS)} (each a value, a
    list, a range or a text such as "0:180:10"), `runs` seeded runs each, on
    `jobs` threads (None or -1: one per core) with the GIL released. seed:
    the sweep's seed, an int or a SeedSequence (None: from the clock).
    progress: a callable(done, total) called as runs finish, or True for a
    tqdm bar (a line on stderr without tqdm).""")
def sweep(jobs, frame, progress, **settings):
    callback = _progress(progress)
    return _table(_core.sweep(_sweep_args(settings, jobs), callback), frame)


@_signed(_parameter("n"), *_setting_parameters(_REPLICATE_SETTINGS), *_TABLE_OPTIONS)
def replicates(n, jobs, frame, progress, **settings):
    """n independent runs of one setting: the rows of sweep(runs=n, ...) of that
    one point, each run with its own seed derived from `seed` (an int or a
    SeedSequence; None: from the clock). progress as for sweep()."""
    for name in _WORLD_SETTINGS:
        value = _one(settings[name])
        if name != _SEED and (not isinstance(value, (str, bytes)) and hasattr(value, "__iter__") or
                              isinstance(value, str) and any(mark in value for mark in ",:")):
            raise ValueError(f"{name}: replicates runs one setting; sweep() takes several ({value!r})")
    return sweep(runs=n, jobs=jobs, frame=frame, progress=progress, **settings)


@_signed(*_setting_parameters(_SWEEP_SETTINGS))
def sweep_run_count(**settings):
    """How many runs the sweep of these settings has (its run indexes are 0 to count - 1)."""
    return _core.sweep_run_count(_sweep_args(settings))


@_signed(_parameter("index"), *_setting_parameters(name for name in _SWEEP_SETTINGS if name != _SEED),
         _parameter(_SEED, kind=inspect.Parameter.KEYWORD_ONLY))
def sweep_run(index, **settings):
    """Run `index` of the sweep of these settings alone, as a dict of the
    sweep's columns: the same row the whole sweep gives it. seed, the
    sweep's seed, must be given: every run of one sweep needs the same one.
    Hand the indexes to Dask, Ray or multiprocessing and put the rows back
    together with sweep_rows()."""
    if settings[_SEED] is None:
        raise ValueError("sweep_run: give the sweep's seed; runs of one sweep must share it")
    columns = _core.sweep_run(_sweep_args(settings), index)
    row = {name: values.tolist()[0] for name, values in columns.items()}
    if row[_MISSING] < 0:
        row[_MISSING] = None
    return row


def _core_rows(rows):
    """Rows as the core takes them: a value that is not there as -1."""
    return [{**row, _MISSING: -1 if row[_MISSING] is None else row[_MISSING]} for row in rows]


def sweep_rows(rows, frame=None):
    """The table sweep() gives, from rows of sweep_run() in any order."""
    return _table(_core.sweep_rows(_core_rows(rows)), frame)


def _records(table):
    """A sweep table (DataFrame or dict of columns) as a list of row dicts."""
    if hasattr(table, "to_dict"):  # a DataFrame
        table = table.astype({_MISSING: "object"}).fillna({_MISSING: -1})
        return table.to_dict("records")
    columns = {name: np.ma.filled(table[name], -1) if name == _MISSING else table[name] for name in SWEEP_COLUMNS}
    count = len(columns[SWEEP_COLUMNS[0]])
    return [{name: columns[name][n] for name in SWEEP_COLUMNS} for n in range(count)]


def sweep_csv(table):
    """The CSV text of a sweep's rows (a table from sweep() or sweep_rows(),
    DataFrame or dict of columns), written by the program's own writer: byte
    for byte what `path-system --sweep` writes for them. (pandas' to_csv
    writes doubles its own way, 1.0 for 1, so it is not.)"""
    return _core.sweep_csv(_records(table))
