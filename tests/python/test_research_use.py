"""What a researcher does in a notebook, against the program: settings from
samplers and typos, one rule for values that are not there and for seeds,
time series, replicates, copies and pickles of a world, and help()."""
import ast
import copy
import inspect
import pickle
import pydoc
import subprocess
import sys
import tomllib
from importlib import metadata
from pathlib import Path

import numpy as np
import pytest

import path_system as ps
from conftest import ROOT
from test_path_system import assert_trace_equal, csv_columns


# ---- attributes: a typo is an error, not a silent wrong experiment ----

@pytest.mark.parametrize("name,value,message", [
    ("wigle", 3, r"^World has no setting 'wigle'; did you mean 'wiggle'\?$"),
    ("angel", 90, r"^World has no setting 'angel'; did you mean 'angle'\?$"),
    ("selektion", "roulette", r"^World has no setting 'selektion'; did you mean 'selection'\?$"),
    ("speed", 2, r"^World has no setting 'speed'$"),
    ("cell_size", 2, r"^cell_size is set up with the world: setup\(cell_size=\.\.\.\) makes a new one$"),
    ("agents", 2, r"^agents is set up with the world: setup\(agents=\.\.\.\) makes a new one$"),
    ("step_count", 5, r"^step_count is read-only$"),
    ("field", None, r"^field is read-only$"),
])
def test_setting_an_unknown_or_fixed_attribute_is_refused(name, value, message):
    world = ps.World(seed=3)
    with pytest.raises(AttributeError, match=message):
        setattr(world, name, value)
    # Nothing changed: the walk is the default one.
    assert (world.angle, world.wiggle, world.selection, world.cell_size, world.agents) == (157, 0, "hill", 4, 1)
    assert not hasattr(world, "__dict__")


def test_reading_an_unknown_attribute_names_the_close_match():
    with pytest.raises(AttributeError, match=r"^World has no attribute 'wigle'; did you mean 'wiggle'\?$"):
        ps.World(seed=1).wigle


# ---- whole numbers from samplers, numpy and linspace ----

WHOLE = [
    pytest.param(90.0, id="float"),
    pytest.param(np.float64(90), id="numpy_float64"),
    pytest.param(np.float32(90), id="numpy_float32"),
    pytest.param(np.int32(90), id="numpy_int32"),
    pytest.param(np.uint8(90), id="numpy_uint8"),
    pytest.param(np.array(90), id="numpy_0d_int"),
    pytest.param(np.array(90.0), id="numpy_0d_float"),
]


@pytest.mark.parametrize("angle", WHOLE)
def test_whole_floats_and_numpy_numbers_are_the_integer_setting(run, angle):
    program = run("--headless", "--seed", 9, "--angle", 90, "--wiggle", 20, "--steps", 200, "--trace", "-").stdout
    world = ps.World(seed=np.uint64(9), angle=angle, wiggle=np.float64(20.0))
    assert (world.angle, world.wiggle) == (90, 20) and type(world.angle) is int
    assert_trace_equal(world.trace(np.float64(200), frame=False), program)
    world.angle = angle  # as a property too
    assert world.angle == 90


@pytest.mark.parametrize("call,message", [
    pytest.param(lambda: ps.World(angle=90.5), "--angle: 90.5 is not a whole number", id="angle"),
    pytest.param(lambda: ps.World(wiggle=np.float64(0.25)), "--wiggle: 0.25 is not a whole number", id="numpy"),
    pytest.param(lambda: ps.World(cell_size=4.5), "--cell-size: 4.5 is not a whole number", id="cell_size"),
    pytest.param(lambda: ps.World(angle=float("nan")), "--angle: nan is not a whole number", id="nan"),
    pytest.param(lambda: ps.World(angle=float("inf")), "--angle: inf is not a whole number", id="inf"),
    pytest.param(lambda: setattr(ps.World(seed=1), "wiggle", 1.5), "--wiggle: 1.5 is not a whole number",
                 id="property"),
    pytest.param(lambda: ps.World(seed=1).step(2.5), "--steps: 2.5 is not a whole number", id="steps"),
    pytest.param(lambda: ps.sweep(angle=[0, 22.5]), "--angle: 22.5 is not a whole number", id="sweep_list"),
])
def test_a_float_with_a_fraction_is_refused_saying_so(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def test_0d_arrays_are_the_one_value_they_hold_for_replicates_and_sweeps():
    plain = ps.sweep_csv(ps.replicates(2, seed=5, angle=90, selection="roulette", steps=50))
    assert ps.sweep_csv(ps.replicates(np.array(2), seed=np.array(5), angle=np.array(90),
                                      selection=np.array("roulette"), steps=np.array(50))) == plain
    assert ps.sweep_csv(ps.sweep(angle=np.array(90), selection=np.array("roulette"), runs=np.array(2.0),
                                 steps=50, seed=5)) == plain


def test_a_linspace_sweeps_as_the_programs_list(run):
    program = run("--sweep", "--angle", "0,45,90,135,180", "--runs", 2, "--steps", 300, "--seed", 4).stdout
    assert ps.sweep_csv(ps.sweep(angle=np.linspace(0, 180, 5), runs=2.0, steps=300, seed=4)) == program


# ---- seeds: an int or a SeedSequence, None from the clock, everywhere ----

def test_a_seed_sequence_is_its_first_64_bit_word():
    sequence = np.random.SeedSequence(2024)
    word = int(sequence.generate_state(1, np.uint64)[0])
    assert ps.World(seed=sequence).seed == word
    assert ps.sweep_csv(ps.sweep(runs=2, steps=50, seed=sequence)) == \
        ps.sweep_csv(ps.sweep(runs=2, steps=50, seed=word))


@pytest.mark.parametrize("seed,error", [(7.0, TypeError), (True, TypeError), (-1, ValueError), (2**64, ValueError)])
def test_a_seed_that_is_no_seed_is_refused(seed, error):
    for call in (lambda: ps.World(seed=seed), lambda: ps.sweep(runs=1, steps=1, seed=seed),
                 lambda: ps.replicates(1, seed=seed, steps=1)):
        with pytest.raises(error, match="^--seed: "):
            call()


def test_no_seed_means_one_from_the_clock_that_can_be_read_back():
    table = ps.sweep(runs=2, steps=100, frame=False)
    base = int(table["sweep_seed"][0])
    again = ps.sweep(runs=2, steps=100, seed=base, frame=False)
    np.testing.assert_array_equal(table["visited_cells"], again["visited_cells"])
    world = ps.World(seed=int(table["seed"][1]))
    world.step(100)
    assert world.visited_cells == table["visited_cells"][1]
    with pytest.raises(ValueError, match="^sweep_run: give the sweep's seed"):
        ps.sweep_run(0, runs=2, steps=10, seed=None)


# ---- one missing-value rule: None in scalars, <NA> in tables, masked in numpy ----

COVERS = dict(cell_size=10, angle=0, wiggle=180, steps=20000)  # covers every cell in some runs, not all


def test_a_value_not_there_is_none_na_or_masked_alike(run):
    program = run("--sweep", *[a for k, v in COVERS.items() for a in (f"--{k.replace('_', '-')}", v)], "--runs", 4,
                  "--seed", 5).stdout
    expected = csv_columns(program)["first_full_coverage_step"]
    assert "" in expected and any(expected), "the case must have runs with and without full coverage"
    want = [None if field == "" else int(field) for field in expected]

    frame = ps.replicates(4, seed=5, **COVERS)
    assert [None if value is ps_na() else value for value in frame["first_full_coverage_step"]] == want
    arrays = ps.replicates(4, seed=5, frame=False, **COVERS)
    assert np.ma.is_masked(arrays["first_full_coverage_step"])
    assert arrays["first_full_coverage_step"].tolist() == want
    rows = [ps.sweep_run(index, runs=4, seed=5, **COVERS) for index in range(4)]
    assert [row["first_full_coverage_step"] for row in rows] == want
    # Back to the program's CSV from each form.
    for table in (frame, arrays, ps.sweep_rows(rows), ps.sweep_rows(rows, frame=False)):
        assert ps.sweep_csv(table) == program

    world = ps.World(seed=int(frame["seed"][want.index(None)]), **{k: v for k, v in COVERS.items() if k != "steps"})
    world.step(COVERS["steps"])
    assert world.first_full_coverage_step is None
    world = ps.World(seed=int(frame["seed"][next(n for n, v in enumerate(want) if v)]),
                     **{k: v for k, v in COVERS.items() if k != "steps"})
    world.step(COVERS["steps"])
    assert world.first_full_coverage_step in want


def ps_na():
    import pandas
    return pandas.NA


def test_jobs_minus_one_is_every_core(run):
    program = run("--sweep", "--angle", "0:180:60", "--runs", 3, "--steps", 200, "--seed", 2).stdout
    assert ps.sweep_csv(ps.sweep(angle="0:180:60", runs=3, steps=200, seed=2, jobs=-1)) == program
    with pytest.raises(ValueError, match="^--jobs: -2 "):
        ps.sweep(runs=1, steps=1, seed=1, jobs=-2)


# ---- time series ----

def test_time_series_rows_are_the_programs_at_each_step(run):
    # A sweep of one run with --steps k gives the world after k steps; the
    # series must hold that world's counters at every k it samples.
    seed_row = csv_columns(run("--sweep", "--runs", 1, "--steps", 0, "--seed", 31, "--cell-size", 2).stdout)
    world = ps.World(seed=int(seed_row["seed"][0]), cell_size=2)
    series = world.run(1000, every=300, frame=False)
    assert tuple(series) == ps.SERIES_COLUMNS
    assert series["step"].tolist() == [0, 300, 600, 900, 1000]
    for n, steps in enumerate(series["step"]):
        row = csv_columns(run("--sweep", "--runs", 1, "--steps", steps, "--seed", 31, "--cell-size", 2).stdout)
        assert row["seed"] == seed_row["seed"]
        for name in ("visited_cells", "coverage", "field_max", "field_min"):
            parse = float if series[name].dtype.kind == "f" else int
            assert series[name][n] == parse(row[name][0]), (steps, name)
    assert world.step_count == 1000


def test_time_series_edges():
    pandas = pytest.importorskip("pandas")
    world = ps.World(seed=2)
    frame = world.run(0)
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == list(ps.SERIES_COLUMNS)
    assert frame["step"].tolist() == [0]
    assert world.run(5, every=np.float64(2.0))["step"].tolist() == [0, 2, 4, 5]
    assert world.run(3)["step"].tolist() == [5, 6, 7, 8]  # from where the world is
    for every in (0, -3):
        with pytest.raises(ValueError, match=f"^every: {every} is not a step count of at least 1$"):
            world.run(10, every=every)
    with pytest.raises(ValueError, match=r"^--steps: -1 is out of range \(0 to 2147483647\)$"):
        world.run(-1)
    assert world.step_count == 8


# ---- replicates ----

@pytest.mark.parametrize("settings", [
    pytest.param(dict(), id="defaults"),
    pytest.param(dict(angle=60, wiggle=10, cell_size=3, selection="roulette", agents=2), id="every_setting"),
])
def test_replicates_are_the_programs_sweep_of_one_point(run, settings):
    args = [item for k, v in settings.items() for item in (f"--{k.replace('_', '-')}", v)]
    program = run("--sweep", *args, "--runs", 6, "--steps", 400, "--seed", 77).stdout
    table = ps.replicates(6, seed=77, steps=400, **settings)
    assert ps.sweep_csv(table) == program
    assert table["seed"].nunique() == 6, "each run its own seed"


def test_replicates_take_one_value_per_setting():
    for settings in (dict(angle=[10, 20]), dict(wiggle="0:20:10"), dict(selection="hill,roulette")):
        with pytest.raises(ValueError, match="replicates runs one setting"):
            ps.replicates(2, seed=1, **settings)


# ---- copies and pickles, bit for bit ----

def world_with_history():
    world = ps.World(seed=13, cell_size=3, agents=2)
    world.step(150)
    world.angle = 100
    world.step(70)
    world.wiggle = 30
    world.selection = "roulette"
    world.step(25)
    return world


@pytest.mark.parametrize("make_copy", [
    pytest.param(lambda w: w.copy(), id="copy"),
    pytest.param(copy.copy, id="copy_module"),
    pytest.param(copy.deepcopy, id="deepcopy"),
    pytest.param(lambda w: pickle.loads(pickle.dumps(w)), id="pickle"),
])
def test_a_copy_steps_on_bit_for_bit_like_the_original(make_copy):
    world = world_with_history()
    twin = make_copy(world)
    assert repr(twin) == repr(world)
    np.testing.assert_array_equal(twin.field, world.field)
    np.testing.assert_array_equal(twin.visited, world.visited)
    np.testing.assert_array_equal(twin.agent_states, world.agent_states)
    # Both step on alike, also with a setting changed after the copy.
    for w in (world, twin):
        w.angle = 20
    np.testing.assert_array_equal(twin.trace(300, frame=False), world.trace(300, frame=False))
    assert twin.field.tobytes() == world.field.tobytes()
    # They are two worlds: a change or a step of one leaves the other be.
    twin.wiggle = 0
    twin.step(10)
    assert world.wiggle == 30 and twin.step_count == world.step_count + 10


def test_a_copy_after_a_new_setup_starts_from_that_setup(run):
    world = world_with_history()
    world.setup(seed=8, cell_size=5)
    world.step(40)
    twin = pickle.loads(pickle.dumps(world))
    program = run("--headless", "--seed", 8, "--cell-size", 5, "--agents", 2, "--angle", 100, "--wiggle", 30,
                  "--selection", "roulette", "--steps", 100, "--trace", "-").stdout
    lines = program.splitlines(keepends=True)
    assert_trace_equal(twin.trace(60, frame=False), "".join(lines[:1] + lines[1 + 40 * 2:]))


# ---- help(), signatures, the stub, the version ----

def test_help_shows_keywords_defaults_and_one_line_for_everything():
    text = pydoc.render_doc(ps.World, renderer=pydoc.plaintext)
    assert "arg0" not in text and "List[str]" not in text, text
    signature = inspect.signature(ps.World)
    assert list(signature.parameters) == ["seed", "cell_size", "angle", "wiggle", "selection", "agents", "threads"]
    for name in ("angle", "wiggle", "selection", "cell_size", "agents"):
        doc = getattr(ps.World, name).__doc__
        assert doc.startswith(ps.SETTINGS[name]["help"]) and f"default {ps._default(name)!r}" in doc, doc
    assert "(0 to 180 degrees; default 157)" in ps.World.angle.__doc__
    assert "(1 to 10 pixels; default 4)" in ps.World.cell_size.__doc__
    assert "(hill or roulette; default 'hill')" in ps.World.selection.__doc__
    public = [name for name in dir(ps.World) if not name.startswith("_")]
    for name in public:
        doc = inspect.getdoc(getattr(ps.World, name))
        assert doc and doc.strip(), f"World.{name} has no docstring"
    for name in ps.__all__:
        value = getattr(ps, name)
        if callable(value):
            assert inspect.getdoc(value), name
            assert "arg0" not in str(inspect.signature(value)), name


def stub_functions():
    """The stub's functions and World's methods by name, as ast nodes."""
    tree = ast.parse((Path(ps.__file__).parent / "__init__.pyi").read_text())
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    world = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "World")
    methods = {node.name: node for node in world.body if isinstance(node, ast.FunctionDef)}
    return functions, methods


def stub_parameters(node):
    args = node.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    listed = [(a.arg, d) for a, d in zip(positional, defaults)]
    listed += [(a.arg, d) for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return [(name, inspect.Parameter.empty if d is None else ast.literal_eval(d)) for name, d in listed
            if name != "self"]


def runtime_parameters(function):
    return [(p.name, p.default) for p in inspect.signature(function).parameters.values() if p.name != "self"]


def test_the_stub_has_the_modules_signatures_and_is_installed_with_py_typed():
    package = Path(ps.__file__).parent
    assert (package / "py.typed").exists()
    functions, methods = stub_functions()
    for name in ps.__all__:
        if inspect.isfunction(getattr(ps, name)):
            assert stub_parameters(functions[name]) == runtime_parameters(getattr(ps, name)), name
    assert set(functions) == {name for name in ps.__all__ if inspect.isfunction(getattr(ps, name))}
    for name, node in methods.items():
        runtime = getattr(ps.World, name)
        if isinstance(runtime, property):
            assert any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list), name
        else:
            assert stub_parameters(node) == runtime_parameters(runtime), name
    public = {name for name in dir(ps.World) if not name.startswith("_")}
    annotated = {node.target.id for cls in ast.parse((package / "__init__.pyi").read_text()).body
                 if isinstance(cls, ast.ClassDef) for node in cls.body if isinstance(node, ast.AnnAssign)}
    assert public == (set(methods) | annotated) - {"__init__", "__copy__", "__deepcopy__"}


def test_the_keywords_and_their_defaults_follow_the_settings_table():
    # A world takes its seed, setup and step settings; the sweeps every
    # setting, the swept ones first in the order their runs nest (their
    # columns' and command line's order); each default is the table's.
    def settings_of(function):
        return [p for p in inspect.signature(function).parameters.values() if p.name in ps.SETTINGS]

    world = [name for name, row in ps.SETTINGS.items() if row["kind"] == "seed" or row["reach"] in ("setup", "step")]
    swept = sorted((name for name, row in ps.SETTINGS.items() if row["sweep_order"]),
                   key=lambda name: ps.SETTINGS[name]["sweep_order"])
    assert [p.name for p in settings_of(ps.World)] == world
    for function in (ps.sweep, ps.sweep_run_count, ps.sweep_run):
        names = [p.name for p in settings_of(function)]
        assert sorted(names) == sorted(ps.SETTINGS) and names[:len(swept)] == swept, function.__name__
    for function in (ps.World, ps.sweep, ps.sweep_run_count, ps.sweep_run, ps.replicates):
        for parameter in settings_of(function):
            row = ps.SETTINGS[parameter.name]
            expected = (None if function is not ps.sweep_run else inspect.Parameter.empty) \
                if row["kind"] == "seed" else ps._default(parameter.name)
            assert parameter.default == expected, (function.__name__, parameter.name)


def test_version_is_the_projects():
    with open(ROOT / "pyproject.toml", "rb") as file:
        version = tomllib.load(file)["project"]["version"]
    assert ps.__version__ == version == metadata.version("path-system")


def test_the_notebook_example_writes_its_picture_where_it_is_told(tmp_path):
    # The example checks itself that each series ends on its replicate's row.
    script = ROOT / "examples" / "time_series_and_replicates.py"
    result = subprocess.run([sys.executable, str(script), "--out", str(tmp_path / "pictures"), "--replicates", "3",
                             "--steps", "500"], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "pictures" / "python-time-series.png").stat().st_size > 0
    assert list(tmp_path.iterdir()) == [tmp_path / "pictures"]
    assert "angle 30, wiggle 90: coverage after 500 steps" in result.stdout


# ---- a sweep's progress ----

def test_progress_is_called_with_the_runs_done_up_to_all(run):
    program = run("--sweep", "--angle", "0:180:30", "--runs", 4, "--steps", 3000, "--seed", 6).stdout
    calls = []
    table = ps.sweep(angle="0:180:30", runs=4, steps=3000, seed=6, jobs=2,
                     progress=lambda done, total: calls.append((done, total)))
    assert ps.sweep_csv(table) == program
    assert calls and calls[-1] == (28, 28)
    assert {total for _, total in calls} == {28}
    done = [d for d, _ in calls]
    assert done == sorted(set(done)), "runs done only grow, each count once"


def test_what_the_progress_callback_raises_ends_the_sweep():
    def stop(done, total):
        raise RuntimeError(f"stopped at {done} of {total}")

    with pytest.raises(RuntimeError, match=r"^stopped at \d+ of 40$"):
        ps.replicates(40, seed=1, steps=2000, jobs=1, progress=stop)
    with pytest.raises(TypeError, match="^progress: None, True or a callable"):
        ps.sweep(runs=1, steps=1, seed=1, progress="bar")


class FakeTqdm:
    """Records what a tqdm bar is told."""
    made = []

    def __init__(self, total, **options):
        self.total, self.n, self.closed = total, 0, False
        FakeTqdm.made.append(self)

    def update(self, count):
        self.n += count

    def close(self):
        self.closed = True


def test_progress_true_is_a_tqdm_bar_or_else_a_line_on_stderr(monkeypatch, capsys):
    import types
    monkeypatch.setitem(sys.modules, "tqdm", types.ModuleType("tqdm"))
    monkeypatch.setitem(sys.modules, "tqdm.auto", types.SimpleNamespace(tqdm=FakeTqdm))
    ps.replicates(6, seed=2, steps=100, progress=True)
    bar = FakeTqdm.made[-1]
    assert (bar.total, bar.n, bar.closed) == (6, 6, True)

    monkeypatch.setitem(sys.modules, "tqdm.auto", None)  # tqdm not installed
    ps.replicates(6, seed=2, steps=100, progress=True)
    assert capsys.readouterr().err.endswith("\rsweep: 6 of 6 runs\n")


# ---- two threads over the field ----

@pytest.mark.parametrize("cell_size", [1, 3, 4])
def test_two_threads_over_the_field_walk_as_one(run, cell_size):
    program = run("--headless", "--seed", 17, "--cell-size", cell_size, "--threads", 1, "--steps", 400,
                  "--trace", "-").stdout
    world = ps.World(seed=17, cell_size=cell_size, threads=2)
    assert world.threads == 2
    world.step(150)
    lines = program.splitlines(keepends=True)
    assert_trace_equal(world.trace(250, frame=False), "".join(lines[:1] + lines[151:]))
    one = ps.World(seed=17, cell_size=cell_size)
    one.step(400)
    assert world.field.tobytes() == one.field.tobytes()
    # A copy and a new setup keep the threads.
    assert world.copy().threads == 2
    world.setup(seed=3)
    assert world.threads == 2


def test_threads_beyond_two_are_refused_as_the_runner_refuses_them(run):
    result = run("--headless", "--threads", 3, check=False)
    assert result.returncode == 2
    with pytest.raises(ValueError) as raised:
        ps.World(threads=3)
    assert str(raised.value) == result.stderr.splitlines()[0].removeprefix("path-system: ")


# Which settings of the table each function takes as keywords: a setting
# added to the table and left out of a signature fails here by name.
_SETTING_KEYWORDS = [
    ("World", lambda: ps.World.__init__, lambda row: row["kind"] == "seed" or row["reach"] in ("setup", "step")),
    ("sweep", lambda: ps.sweep, lambda row: True),
    ("sweep_run_count", lambda: ps.sweep_run_count, lambda row: True),
    ("sweep_run", lambda: ps.sweep_run, lambda row: True),
    ("replicates", lambda: ps.replicates, lambda row: row["reach"] != "sweep"),
]


@pytest.mark.parametrize("function, takes", [case[1:] for case in _SETTING_KEYWORDS],
                         ids=[case[0] for case in _SETTING_KEYWORDS])
def test_every_setting_is_a_keyword_of_each_function_that_takes_it(function, takes):
    parameters = inspect.signature(function()).parameters
    missing = [name for name, row in ps.SETTINGS.items() if takes(row) and name not in parameters]
    assert not missing
