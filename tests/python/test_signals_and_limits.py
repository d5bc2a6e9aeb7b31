"""The module under real signals and real limits, each in a child
interpreter: a signal handler that uses the world while it steps, a copy of
a world past the largest step count of one call, a sweep with more threads
than the system will start, rows no sweep writes, and a kernel forced by a
name that is not there."""
import os
import subprocess
import sys
import textwrap

import pytest

import path_system as ps

# Only ever reached when the child hangs: a handler waiting for good for the
# world's lock. A passing child ends in about a second.
HANG_SECONDS = 120


# What a child that is interrupted runs first: once tick_until(on_tick) is
# called, SIGALRM every 20 ms, on_tick() at each, and KeyboardInterrupt from
# the first one at which it returns True. The timer stops there, not after
# the call it ends: on a busy machine another tick could come before the
# except clause runs. (A handler that steps the world may run inside
# another: only on_tick's own count says when to stop.)
TICKER = """
import signal
def tick_until(on_tick):
    def handler(signum, frame):
        if on_tick():
            signal.setitimer(signal.ITIMER_REAL, 0)
            raise KeyboardInterrupt
    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
"""


def run_child(code, env=None):
    """Runs code in a fresh interpreter; returns the finished process."""
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                              timeout=HANG_SECONDS, env=env)
    except subprocess.TimeoutExpired as hang:
        pytest.fail(f"the child hung for {HANG_SECONDS} s: {hang.stderr!r}")


@pytest.mark.parametrize("long_call", ["step", "trace"])
@pytest.mark.parametrize("in_handler", [
    pytest.param("seen.append(w.step_count)", id="reads_step_count"),
    pytest.param("seen.append(float(w.field.max()))", id="reads_field"),
    pytest.param("w.step(1); seen.append(w.step_count)", id="steps_the_world"),
])
def test_a_signal_handler_may_use_the_world_that_steps(long_call, in_handler):
    # SIGALRM comes every 20 ms while a call runs far longer than any test;
    # the third handler raises, which must end the call between two blocks.
    result = run_child(TICKER + textwrap.dedent(f"""
        import path_system as ps
        w = ps.World(seed=4, cell_size=1)
        seen = []
        def on_tick():
            {in_handler}
            return len(seen) == 3
        tick_until(on_tick)
        try:
            while True:
                w.{long_call}(2147483647)
        except KeyboardInterrupt:
            signal.setitimer(signal.ITIMER_REAL, 0)
        before = w.step_count
        w.step(5)
        print(len(seen), w.step_count - before)
    """))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["3", "5"]


def test_a_world_past_the_largest_step_call_is_rebuilt_from_its_record():
    # A world past 2**31 - 1 steps (w.step(2**31 - 1); w.step(10)) takes
    # hours to step to, so a pickle is made with that step count instead: the
    # world's own run record with the step count raised. Unpickled (as copy()
    # and deepcopy() do), the record is replayed in blocks between which a
    # signal may stop it; no step() call is asked for all the steps (which
    # would refuse 2147483657 at once). SIGALRM every 20 ms stops it at the
    # third.
    result = run_child(TICKER + textwrap.dedent("""
        import pickle
        import path_system as ps
        w = ps.World(seed=4, cell_size=10)
        w.step(3)
        w.angle = 90
        rebuild, (record, threads) = w.__reduce__()
        assert "steps 3\\n" in record and "at 4 angle 90\\n" in record, record
        class PastTheLargestCall:
            def __reduce__(self):
                return rebuild, (record.replace("steps 3\\n", "steps 2147483657\\n"), threads)
        data = pickle.dumps(PastTheLargestCall())
        ticks = []
        tick_until(lambda: ticks.append(1) or len(ticks) == 3)
        try:
            twin = pickle.loads(data)
            print("rebuilt at step", twin.step_count)
        except KeyboardInterrupt:
            print("stopped while replaying")
        except ValueError as error:
            print("refused:", error)
    """))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "stopped while replaying"


def test_a_sweep_under_a_memory_limit_runs_on_the_threads_that_start():
    # 2 GB of address space holds far fewer than 1024 thread stacks: the sweep
    # says how many started, and its rows are those of one thread.
    result = run_child("""
        import resource, warnings
        import path_system as ps
        resource.setrlimit(resource.RLIMIT_AS, (2_000_000_000, 2_000_000_000))
        settings = dict(angle=[1, 2], runs=600, steps=10, seed=3, frame=False)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            many = ps.sweep(jobs=1024, **settings)
        one = ps.sweep(jobs=1, **settings)
        print(ps.sweep_csv(many) == ps.sweep_csv(one))
        print(caught[0].category.__name__ if caught else "no warning")
        print(caught[0].message if caught else "")
    """)
    assert result.returncode == 0, result.stderr
    same, category, message = result.stdout.splitlines()
    assert same == "True"
    assert category == "RuntimeWarning"
    assert message.startswith("jobs: only ") and " of 1024 threads could be started (" in message


def test_a_sweep_with_no_thread_to_run_on_raises():
    # As an unprivileged user with a process limit of 1 not one thread starts.
    result = run_child("""
        import os, resource
        import path_system as ps
        if os.geteuid() == 0:
            os.setgid(65534)
            os.setuid(65534)
        resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
        try:
            ps.sweep(angle=[1, 2], runs=4, steps=10, jobs=4)
        except RuntimeError as error:
            print(error)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("jobs: no thread could be started (")
    assert result.stdout.rstrip().endswith("the sweep did not run")


@pytest.mark.parametrize("column,value,error,message", [
    pytest.param("angle", 2**32 + 30, ValueError, r"^angle: 4294967326 is out of range", id="angle_past_32_bits"),
    pytest.param("angle", 2**40, ValueError, r"^angle: 1099511627776 is out of range", id="angle_2_to_40"),
    pytest.param("steps", -1, ValueError, r"^sweep_csv: the CSV's line 2: not a sweep row", id="negative_steps"),
    pytest.param("angle", 181, ValueError, r"^sweep_csv: the CSV's line 2: not a sweep row", id="angle_181"),
    pytest.param("seed", -1, ValueError, r"^seed: -1 is out of range \(0 to ", id="negative_seed"),
    pytest.param("selection", 1, TypeError, r"^selection: 'hill' or 'roulette', not a whole number$",
                 id="selection_number"),
    pytest.param("field_max", "big", TypeError, r"^field_max: a number, not a text$", id="field_max_text"),
])
def test_rows_no_sweep_writes_are_refused_with_a_message(column, value, error, message):
    # Never cut to the field's low bits, never a row the sweep's reader refuses.
    table = ps.sweep(runs=2, steps=10, frame=False)
    table[column] = list(table[column])
    table[column][0] = value
    with pytest.raises(error, match=message):
        ps.sweep_csv(table)
    if error is TypeError or "out of range" in message:
        row = ps.sweep_run(0, runs=2, steps=10, seed=1)
        row[column] = value
        with pytest.raises(error, match=message):
            ps.sweep_rows([row])


def test_a_kernel_forced_by_an_unknown_name_fails_the_import():
    env = dict(os.environ, PATH_SYSTEM_KERNEL="bogus")
    result = run_child("import path_system", env=env)
    assert result.returncode != 0
    assert "ImportError: PATH_SYSTEM_KERNEL: " in result.stderr
    assert "bogus" in result.stderr
