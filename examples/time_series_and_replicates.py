"""How coverage grows over a run, for four settings of the angle and wiggle
thresholds, 12 replicates each: a notebook's first cells, as a script.

    .venv/bin/python examples/time_series_and_replicates.py [--out DIR] [--replicates N] [--steps N]

Writes DIR/python-time-series.png (DIR by default path-system-pictures/ in
the current folder; the picture in docs/ was made with --out docs).

1. replicates(n, seed=..., angle=a, wiggle=w) runs n independent worlds of
   one setting: the rows `path-system --sweep --runs n --seed S --angle a
   --wiggle w` writes, each run with its own seed (the table's seed column).
2. World(seed=row.seed, angle=a, wiggle=w).run(steps, every=k) walks one of them again
   and returns its time series: steps, visited cells, coverage and the
   field's bounds every k steps. Its last row is the replicate's row.
"""
import argparse
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import path_system as ps  # noqa: E402

# The default, a narrow angle, the same with a large wiggle, and the widest angle.
CASES = (dict(angle=157, wiggle=0), dict(angle=30, wiggle=0), dict(angle=30, wiggle=90), dict(angle=180, wiggle=90))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=Path("path-system-pictures"),
                        help="the folder for the picture (default path-system-pictures)")
    parser.add_argument("--replicates", type=int, default=12, help="runs per angle (default 12)")
    parser.add_argument("--steps", type=int, default=20000, help="steps per run (default 20000)")
    args = parser.parse_args()
    every = max(1, args.steps // 100)

    figure, (growth, final) = plt.subplots(1, 2, figsize=(11, 4.8), dpi=100, width_ratios=(2, 1))
    seed = np.random.SeedSequence(2026)
    for place, (case, case_seed) in enumerate(zip(CASES, seed.spawn(len(CASES)))):
        label = f"angle {case['angle']}, wiggle {case['wiggle']}"
        table = ps.replicates(args.replicates, seed=case_seed, steps=args.steps, **case)
        series = [ps.World(seed=int(row.seed), **case).run(args.steps, every=every) for row in table.itertuples()]
        # The series end where the replicates' rows do.
        assert [s["coverage"].iloc[-1] for s in series] == list(table["coverage"])
        steps = series[0]["step"]
        coverage = 100 * np.array([s["coverage"] for s in series])
        line, = growth.plot(steps, np.median(coverage, axis=0), label=label)
        growth.fill_between(steps, coverage.min(axis=0), coverage.max(axis=0), color=line.get_color(), alpha=0.2)
        final.scatter(np.full(len(table), place) + np.linspace(-0.25, 0.25, len(table)), 100 * table["coverage"],
                      color=line.get_color(), s=14)
        never = table["first_full_coverage_step"].isna().sum()
        print(f"{label:>21}: coverage after {args.steps} steps {100 * table['coverage'].mean():5.1f} % "
              f"(min {100 * table['coverage'].min():.1f}, max {100 * table['coverage'].max():.1f}); "
              f"{never} of {len(table)} runs never covered every cell")
    growth.set(xlabel="step", ylabel="cells visited (%)", ylim=(0, 100), xlim=(0, args.steps),
               title=f"Coverage over time: median of {args.replicates} replicates, min to max shaded")
    growth.grid(alpha=0.3)
    growth.legend(loc="upper left")
    final.set(ylabel=f"cells visited after {args.steps} steps (%)", xticks=range(len(CASES)), xlim=(-0.6, len(CASES) - 0.4),
              xticklabels=[f"{c['angle']}/{c['wiggle']}" for c in CASES], xlabel="angle / wiggle (degrees)",
              ylim=(0, 100), title="Each replicate")
    final.grid(alpha=0.3)
    figure.tight_layout()
    args.out.mkdir(parents=True, exist_ok=True)
    figure.savefig(args.out / "python-time-series.png")
    print(f"wrote {args.out / 'python-time-series.png'}")


if __name__ == "__main__":
    main()
