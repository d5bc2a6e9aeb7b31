"""The installed module against the program: the same traces, pictures and
sweep rows, the command line's messages for bad settings, and views that
stay safe whatever the world does."""
import gc
import io
import threading

import numpy as np
import pytest
from PIL import Image

import path_system as ps


def test_the_module_is_the_installed_one():
    # Run from the repository, a stray path_system folder must not shadow the package under test.
    assert "site-packages" in ps.__file__ or "dist-packages" in ps.__file__, ps.__file__


def csv_columns(text):
    """A CSV's columns, numbers read back exactly (floats round-trip)."""
    lines = text.splitlines()
    names = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:]]
    return {name: [row[n] for row in rows] for n, name in enumerate(names)}


def assert_trace_equal(module_rows, program_csv):
    expected = csv_columns(program_csv)
    assert tuple(expected) == ps.TRACE_COLUMNS
    assert len(module_rows) == len(expected["step"])
    for name in ps.TRACE_COLUMNS:
        parse = float if module_rows.dtype[name].kind == "f" else int
        want = np.array([parse(value) for value in expected[name]], dtype=module_rows.dtype[name])
        # Exact: every double bit for bit.
        np.testing.assert_array_equal(module_rows[name], want, err_msg=name)


RUNS = [
    # name, World settings, steps
    pytest.param(dict(seed=5), 300, id="defaults"),
    pytest.param(dict(seed=11, cell_size=1, angle=90, wiggle=30), 120, id="cell1_wiggle"),
    pytest.param(dict(seed=3, cell_size=7, angle=45, selection="roulette"), 300, id="cell7_roulette"),
    pytest.param(dict(seed=2**64 - 1, cell_size=10, angle=180, wiggle=180, agents=3), 2600, id="cell10_three_agents"),
]


def headless_args(settings):
    return [item for name, value in settings.items() for item in ("--" + name.replace("_", "-"), value)]


@pytest.mark.parametrize("settings,steps", RUNS)
def test_trace_equals_the_headless_runners(run, settings, steps):
    program = run("--headless", *headless_args(settings), "--steps", steps, "--trace", "-").stdout
    assert_trace_equal(ps.World(**settings).trace(steps, frame=False), program)


@pytest.mark.parametrize("settings,steps", RUNS)
def test_steps_in_bulk_then_traced_equal_the_runners_trace(run, settings, steps):
    # step(n) runs many steps a pass; the rows after it must still be the runner's.
    program = run("--headless", *headless_args(settings), "--steps", steps, "--trace", "-").stdout
    world = ps.World(**settings)
    world.step(steps - 40)
    lines = program.splitlines(keepends=True)
    tail = "".join(lines[:1] + lines[1 + (steps - 40) * world.agents:])
    assert_trace_equal(world.trace(40, frame=False), tail)


def test_settings_changed_between_steps_equal_a_replayed_record(run, tmp_path):
    record = tmp_path / "changes.run"
    record.write_text("path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 300\n"
                      "angle 157\nwiggle 0\nselection hill\nat 101 angle 90\nat 151 wiggle 20\n"
                      "at 201 selection roulette\nat 251 angle 30\nend\n")
    program = run("--headless", "--replay", record, "--trace", "-").stdout
    world = ps.World(seed=7)
    rows = [world.trace(100, frame=False)]
    world.angle = 90
    world.step(50)  # no trace: these steps go several to a pass
    world.wiggle = 20
    rows.append(world.trace(50, frame=False))
    world.selection = "roulette"
    rows.append(world.trace(50, frame=False))
    world.angle = "30"  # as the command line would give it
    rows.append(world.trace(50, frame=False))
    lines = program.splitlines(keepends=True)
    expected = "".join(lines[:101] + lines[151:])
    assert_trace_equal(np.concatenate(rows), expected)
    assert (world.angle, world.wiggle, world.selection) == (30, 20, "roulette")


def png_pixels(data):
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGB"))


@pytest.mark.parametrize("cell_size,steps", [(1, 0), (1, 57), (4, 1), (4, 2500), (7, 333), (10, 1000)],
                         ids=lambda value: str(value))
def test_picture_equals_the_snapshot(run, tmp_path, cell_size, steps):
    snapshot = tmp_path / "snapshot.png"
    run("--headless", "--seed", 21, "--cell-size", cell_size, "--steps", steps, "--snapshot", snapshot)
    world = ps.World(seed=21, cell_size=cell_size)
    world.step(steps)
    picture = world.picture()
    assert picture.shape == (404, 404, 3) and picture.dtype == np.uint8
    np.testing.assert_array_equal(picture, png_pixels(snapshot.read_bytes()))


def test_picture_of_each_moment_after_single_steps(run, tmp_path):
    # Pictures taken between steps must not disturb the walk or each other.
    world = ps.World(seed=4, cell_size=5)
    for steps in (1, 2, 3, 10):
        world.step(steps - world.step_count)
        snapshot = tmp_path / f"s{steps}.png"
        run("--headless", "--seed", 4, "--cell-size", 5, "--steps", steps, "--snapshot", snapshot)
        np.testing.assert_array_equal(world.picture(), png_pixels(snapshot.read_bytes()), err_msg=str(steps))


SWEEPS = [
    pytest.param(dict(angle="0:180:45", runs=3, steps=400, seed=1), id="angles"),
    pytest.param(dict(angle=[30, 150], wiggle=range(0, 41, 20), cell_size=[2, 9], selection=["hill", "roulette"],
                      runs=1, steps=150, seed=99), id="every_setting"),
    # Long enough runs to cover every cell: first_full_coverage_step is filled in.
    pytest.param(dict(cell_size=10, angle=0, wiggle=180, runs=2, steps=30000, seed=5), id="full_coverage"),
]


def sweep_args(settings):
    return [item for name, value in settings.items()
            for item in ("--" + name.replace("_", "-"), ps._values(name, value))]


@pytest.mark.parametrize("settings", SWEEPS)
def test_sweep_equals_the_programs_csv_byte_for_byte(run, settings):
    program = run("--sweep", *sweep_args(settings), "--jobs", 2).stdout
    frame = ps.sweep(**settings, jobs=2)
    assert ps.sweep_csv(frame) == program
    assert ps.sweep_csv(ps.sweep(**settings, jobs=1, frame=False)) == program
    # Run by run, in any order, the rows come back the same.
    count = ps.sweep_run_count(**settings)
    rows = [ps.sweep_run(index, **settings) for index in reversed(range(count))]
    assert ps.sweep_csv(ps.sweep_rows(rows)) == program
    assert ps.sweep_rows(rows).equals(frame)


def test_sweep_frame_holds_the_csvs_values(run):
    settings = SWEEPS[2].values[0]
    frame = ps.sweep(**settings)
    columns = csv_columns(run("--sweep", *sweep_args(settings)).stdout)
    assert tuple(frame.columns) == ps.SWEEP_COLUMNS
    for name in ps.SWEEP_COLUMNS:
        values = frame[name]
        if name == "selection":
            assert list(values) == columns[name]
        elif name == "first_full_coverage_step":
            assert [("" if v is pd_na() else str(v)) for v in values] == columns[name]
        else:
            parse = float if values.dtype.kind == "f" else int
            assert [parse(v) for v in columns[name]] == list(values), name
    assert frame["first_full_coverage_step"].notna().any(), "the case should cover every cell in some run"
    assert frame["seed"].dtype == np.uint64


def pd_na():
    import pandas
    return pandas.NA


def test_field_view_follows_the_steps_and_keeps_its_world():
    world = ps.World(seed=8)
    field, visited = world.field, world.visited
    assert field.shape == visited.shape == (world.rows, world.columns) == (101, 101)
    assert field.dtype == np.float64 and visited.dtype == np.bool_
    assert not field.any() and not visited.any()
    world.step(250)
    assert field.max() == world.field_max and field.min() == world.field_min
    assert visited.sum() == world.visited_cells > 0
    lead = world.agent_states[0]
    before = field.copy()
    world.step(1)
    assert not np.array_equal(before, field), "the view shows the world as it steps"
    assert visited[lead["row"], lead["column"]]
    # No copy: the view is the world's own memory, read-only for good.
    assert field.base is not None and not field.flags.owndata
    with pytest.raises(ValueError):
        field[0, 0] = 1.0
    with pytest.raises(ValueError):
        field.flags.writeable = True
    # The world goes; the views keep it.
    kept = field.copy()
    del world
    gc.collect()
    np.testing.assert_array_equal(field, kept)
    assert visited.sum() > 0


def test_a_new_setup_leaves_old_views_on_the_old_world():
    world = ps.World(seed=8, cell_size=2)
    world.step(100)
    old = world.field
    kept = old.copy()
    world.setup(seed=9, cell_size=10)
    world.step(500)
    assert world.field.shape == (40, 40) and old.shape == (202, 202)
    np.testing.assert_array_equal(old, kept)
    assert (world.seed, world.cell_size, world.step_count) == (9, 10, 500)
    # Cell size and agents carry over when not given, as "new Setup" keeps the field's text.
    world.angle = 100
    world.setup(seed=1)
    assert (world.cell_size, world.angle) == (10, 100)
    with pytest.raises(ValueError, match="^--cell-size: 0 is out of range"):
        world.setup(cell_size=0)
    assert world.cell_size == 10 and world.seed == 1


def test_agents_and_counters():
    world = ps.World(seed=12, agents=4)
    world.step(10)
    states = world.agent_states
    assert states.dtype.names == ("column", "row", "heading") and len(states) == world.agents == 4
    trace = world.trace(1, frame=False)
    np.testing.assert_array_equal(trace["column"], world.agent_states["column"])
    np.testing.assert_array_equal(trace["heading"], world.agent_states["heading"])
    assert world.step_count == 11 and world.first_full_coverage_step is None
    assert world.cells == 101 * 101


def test_seed_from_the_clock_is_readable_and_repeats():
    world = ps.World()
    world.step(50)
    again = ps.World(seed=world.seed)
    again.step(50)
    np.testing.assert_array_equal(world.field, again.field)


def test_trace_table_rule():
    pandas = pytest.importorskip("pandas")
    world = ps.World(seed=1)
    assert isinstance(world.trace(2), pandas.DataFrame)
    assert isinstance(world.trace(2, frame=True), pandas.DataFrame)
    rows = world.trace(2, frame=False)
    assert isinstance(rows, np.ndarray) and rows.dtype.names == ps.TRACE_COLUMNS
    assert list(world.trace(3).columns) == list(ps.TRACE_COLUMNS)
    assert isinstance(ps.sweep(runs=1, steps=5, frame=False), dict)
    assert len(world.trace(0)) == 0


# Bad settings: the module's message is the command line's, word for word.
BAD = [
    ("angle", lambda: ps.World(angle=181), ["--headless", "--angle", "181"]),
    ("wiggle", lambda: ps.World(wiggle=-1), ["--headless", "--wiggle", "-1"]),
    ("cell_size_text", lambda: ps.World(cell_size="x"), ["--headless", "--cell-size", "x"]),
    ("selection", lambda: ps.World(selection="uphill"), ["--headless", "--selection", "uphill"]),
    ("seed", lambda: ps.World(seed=-1), ["--headless", "--seed", "-1"]),
    ("seed_too_big", lambda: ps.World(seed=2**64), ["--headless", "--seed", str(2**64)]),
    ("agents", lambda: ps.World(agents=0), ["--headless", "--agents", "0"]),
    ("steps", lambda: ps.World(seed=1).step(-5), ["--headless", "--steps", "-5"]),
    ("trace_steps", lambda: ps.World(seed=1).trace(2**31), ["--headless", "--steps", str(2**31)]),
    ("set_angle", lambda: setattr(ps.World(seed=1), "angle", 200), ["--headless", "--angle", "200"]),
    ("set_selection", lambda: setattr(ps.World(seed=1), "selection", 2), ["--headless", "--selection", "2"]),
    ("sweep_backwards", lambda: ps.sweep(angle="90:10"), ["--sweep", "--angle", "90:10"]),
    ("sweep_twice", lambda: ps.sweep(angle=[10, 10]), ["--sweep", "--angle", "10,10"]),
    ("sweep_empty", lambda: ps.sweep(angle=[]), ["--sweep", "--angle", ""]),
    ("sweep_runs", lambda: ps.sweep(runs=0), ["--sweep", "--runs", "0"]),
    ("sweep_jobs", lambda: ps.sweep(jobs=0), ["--sweep", "--jobs", "0"]),
    ("sweep_selection", lambda: ps.sweep(selection="hill,hill"), ["--sweep", "--selection", "hill,hill"]),
    ("sweep_run_steps", lambda: ps.sweep_run(0, steps=-1, seed=1), ["--sweep", "--steps", "-1"]),
    ("sweep_too_many", lambda: ps.sweep_run_count(angle="0:180", wiggle="0:180", runs=1000),
     ["--sweep", "--angle", "0:180", "--wiggle", "0:180", "--runs", "1000"]),
]


@pytest.mark.parametrize("call,args", [pytest.param(c, a, id=name) for name, c, a in BAD])
def test_bad_settings_raise_the_command_lines_message(run, call, args):
    result = run(*args, check=False)
    assert result.returncode == 2
    message = result.stderr.splitlines()[0].removeprefix("path-system: ")
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def test_a_run_index_outside_the_sweep_raises():
    assert ps.sweep_run_count(angle="0:180:90", runs=2) == 6
    for index in (-1, 6):
        with pytest.raises(IndexError, match=r"^run %d is not in the sweep \(0 to 5\)$" % index):
            ps.sweep_run(index, angle="0:180:90", runs=2, seed=1)


def test_threads_share_one_world_safely():
    # Steps, pictures, settings and setups from several threads at once: each
    # call sees the world whole, and the steps all count.
    world = ps.World(seed=6, cell_size=3)
    errors = []

    def stepper():
        try:
            for _ in range(20):
                world.step(37)
        except Exception as error:  # noqa: BLE001 - collected for the assert below
            errors.append(error)

    def reader():
        try:
            for n in range(20):
                assert world.picture().shape == (404, 404, 3)
                world.wiggle = n % 3
                assert world.field.shape == (world.rows, world.columns)
        except Exception as error:  # noqa: BLE001
            errors.append(error)

    threads = [threading.Thread(target=stepper) for _ in range(3)] + [threading.Thread(target=reader)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    assert world.step_count == 3 * 20 * 37


def test_sweep_csv_refuses_rows_no_sweep_writes():
    rows = ps.sweep(runs=2, steps=10, frame=False)
    rows["selection"][0] = "uphill"
    with pytest.raises(ValueError, match="^selection: 'uphill' is not a selection method"):
        ps.sweep_csv(rows)


def test_keyword_defaults_and_ranges_are_the_settings_tables(run):
    """Every keyword default is the table's, the program's --help states the
    same default, and the World accepts exactly the table's range."""
    import inspect
    headless_help = run("--headless", "--help").stdout
    signatures = {
        "World": inspect.signature(ps.World.__init__),
        "sweep": inspect.signature(ps.sweep),
        "sweep_run": inspect.signature(ps.sweep_run),
        "sweep_run_count": inspect.signature(ps.sweep_run_count),
        "replicates": inspect.signature(ps.replicates),
    }
    checked = 0
    for name, row in ps.SETTINGS.items():
        if row["kind"] == "seed":
            continue
        default = row["default"]
        if row["kind"] == "choice":
            default = next(c["name"] for c in row["choices"] if c["value"] == row["default"])
            assert "|".join(c["name"] for c in row["choices"]) in headless_help
        for function, signature in signatures.items():
            if name in signature.parameters:
                assert signature.parameters[name].default == default, (function, name)
                checked += 1
        if row["reach"] in ("setup", "step"):
            assert f'{name}={default!r}' in ps.World.__doc__.replace('"', "'") or \
                f"{name}={default}" in ps.World.__doc__, name
            line = next(l for l in headless_help.splitlines() if l.startswith("  " + row["option"] + " "))
            assert f"(default {default})" in line, line
            if row["kind"] == "number":
                ps.World(**{name: row["min"]})
                if not row["at_least"]:
                    ps.World(**{name: row["max"]})
                    with pytest.raises(ValueError, match=f"out of range \\({row['min']} to {row['max']}\\)"):
                        ps.World(**{name: row["max"] + 1})
                with pytest.raises(ValueError, match="out of range"):
                    ps.World(**{name: row["min"] - 1})
            else:
                for choice in row["choices"]:
                    assert ps.World(**{name: choice["name"]}).__getattribute__(name) == choice["name"]
    assert checked > 0


def test_step_settings_are_properties_with_the_tables_help():
    w = ps.World(seed=1)
    for name, row in ps.SETTINGS.items():
        if row["reach"] != "step":
            continue
        doc = getattr(type(w), name).__doc__
        assert doc.startswith(row["help"]) and f"({ps._range(name)}; default " in doc, doc
        value = row["max"] if row["kind"] == "number" else row["choices"][-1]["name"]
        setattr(w, name, value)
        assert getattr(w, name) == value
        with pytest.raises(ValueError, match=row["option"]):
            setattr(w, name, "nothing")
