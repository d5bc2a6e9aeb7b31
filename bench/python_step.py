"""Steps per second through World.step(n) against the headless runner, and
what a call of step() costs from a Python loop. CPU time throughout, the
runs of each pair taken in turn in one session, the least of `rounds`
(time the shared machine gives to other work counts as little as can be).

    .venv/bin/python bench/python_step.py [rounds]     (default 5)

Needs the program in build/ (scripts/build.sh) and the module installed
(installed into .venv as docs/python.md says).

- module: World(seed=1, cell_size=K).step(N), CPU time of the call alone.
- runner: `path-system --headless --seed 1 --cell-size K --steps N`, CPU
  time of the process (user + system) less that of the same with --steps 0,
  as scripts/speed.sh counts it.
- step(0), step(1) in a loop, step(n) in bulk: the cost per call with no
  step (the binding's own overhead: the call, the argument check, the lock
  and the GIL), per step when each call runs one step (that overhead, plus a
  pass over the field for every step instead of one for up to eight), and
  per step in bulk.
"""
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

import path_system as ps

ROOT = Path(__file__).resolve().parents[1]
BINARY = ROOT / "build" / "path-system"
# Steps per measured run: about a second of CPU at each cell size.
STEPS = {1: 30000, 4: 500000, 10: 2000000}


def module_seconds(cell_size, steps):
    world = ps.World(seed=1, cell_size=cell_size)
    start = time.process_time()
    world.step(steps)
    return time.process_time() - start


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def runner_seconds(cell_size, steps):
    def one(n):
        before = child_cpu()
        subprocess.run([str(BINARY), "--headless", "--seed", "1", "--cell-size", str(cell_size), "--steps", str(n)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return child_cpu() - before
    return one(steps) - one(0)


def loop_seconds_per_call(n_calls, steps_per_call, cell_size=4):
    world = ps.World(seed=1, cell_size=cell_size)
    step = world.step
    start = time.process_time()
    for _ in range(n_calls):
        step(steps_per_call)
    return (time.process_time() - start) / n_calls


def main(rounds):
    print(f"load average {os.getloadavg()[0]:.2f}, {rounds} rounds, least CPU time of each")
    print("| cell size | steps | World.step(n) steps/s | headless runner steps/s | module / runner |")
    print("|---|---|---|---|---|")
    for cell_size, steps in STEPS.items():
        module, runner = [], []
        for _ in range(rounds):
            module.append(module_seconds(cell_size, steps))
            runner.append(runner_seconds(cell_size, steps))
        m, r = steps / min(module), steps / min(runner)
        print(f"| {cell_size} | {steps} | {m:,.0f} | {r:,.0f} | {m / r:.3f} |")

    calls = 200000
    zero = min(loop_seconds_per_call(calls, 0) for _ in range(rounds))
    single = min(loop_seconds_per_call(calls, 1) for _ in range(rounds))
    bulk = min(loop_seconds_per_call(1, calls) for _ in range(rounds)) / calls
    print()
    print(f"cell size 4, {calls} calls: step(0) {zero * 1e6:.2f} µs a call; step(1) {single * 1e6:.2f} µs a step; "
          f"step({calls}) {bulk * 1e6:.2f} µs a step")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
