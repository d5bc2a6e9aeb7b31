"""Coverage against the angle threshold, and a Sobol sensitivity analysis of
coverage over the angle and wiggle thresholds.

    .venv/bin/python examples/sweep_and_sensitivity.py [--out DIR] [samples]

Writes DIR/python-angle-sweep.png and DIR/python-sobol.png (DIR by default
path-system-pictures/ in the current folder; the pictures in docs/ were made
with --out docs).

1. A sweep: 19 angle thresholds x 10 seeded runs x 2,000 steps, the very
   rows `path-system --sweep --angle 0:180:10 --runs 10 --steps 2000 --seed 1`
   writes, as a pandas DataFrame; mean coverage with its min-max band.

2. Sobol indices: how much of the variance of coverage (after 2,000 steps)
   comes from the angle threshold, from the wiggle threshold, and from the
   two together. SALib, the usual library for this, is not packaged for
   Debian 12 and PyPI cannot be reached here, so the sampling and the
   estimators are written out below with numpy (Saltelli's scheme, Saltelli
   et al. 2010 for the first-order index, Jansen for the total index, with
   bootstrap confidence intervals). With SALib at hand the same is
   `saltelli.sample` + `sobol.analyze` on the outputs of `coverage()` below.
   Both thresholds are whole degrees: a sample in [0, 181) is floored to its
   degree, so each of the 181 values has the same weight. Each row of the
   sample has its own seed, shared by A, B and the mixed rows (common random
   numbers), so the estimators compare walks that differ only in the
   thresholds; the seed's own share of the variance stays in Var(Y) and
   shows as 1 - (sum of first-order indices).
"""
import argparse
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import path_system as ps  # noqa: E402

STEPS = 2000


def angle_sweep(out):
    rows = ps.sweep(angle=range(0, 181, 10), runs=10, steps=STEPS, seed=1)
    by_angle = rows.groupby("angle")["coverage"].agg(["mean", "min", "max"])
    figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
    axes.fill_between(by_angle.index, 100 * by_angle["min"], 100 * by_angle["max"], alpha=0.25,
                      label="min to max of 10 runs")
    axes.plot(by_angle.index, 100 * by_angle["mean"], marker="o", label="mean")
    axes.set(xlabel="angle threshold (degrees)", ylabel="cells visited (%)", xlim=(0, 180), ylim=(0, None),
             xticks=range(0, 181, 20),
             title=f"Coverage after {STEPS} steps at cell size 4 (wiggle 0), 10 seeded runs per angle")
    axes.grid(alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(out / "python-angle-sweep.png")
    print(by_angle.round(4).to_string())
    best = by_angle["mean"].idxmax()
    print(f"highest mean coverage at angle {best}: {by_angle['mean'][best]:.4f}")


def coverage(angle, wiggle, seed):
    """Coverage after STEPS steps of one world."""
    world = ps.World(seed=seed, angle=angle, wiggle=wiggle)
    world.step(STEPS)  # releases the GIL: threads below run worlds side by side
    return world.visited_cells / world.cells


def evaluate(points, seeds):
    with ThreadPoolExecutor() as pool:
        return np.array(list(pool.map(coverage, points[:, 0], points[:, 1], seeds)))


def sobol_indices(f_a, f_b, f_ab):
    """First-order (Saltelli 2010) and total (Jansen 1999) indices of each
    input from f(A), f(B) and f(AB_i) (A with column i taken from B)."""
    variance = np.var(np.concatenate([f_a, f_b]), ddof=1)
    first = np.array([np.mean(f_b * (f_abi - f_a)) for f_abi in f_ab]) / variance
    total = np.array([0.5 * np.mean((f_a - f_abi) ** 2) for f_abi in f_ab]) / variance
    return first, total


def sensitivity(samples, out):
    names = ["angle", "wiggle"]
    rng = np.random.default_rng(2024)
    a = np.floor(rng.uniform(0, 181, size=(samples, 2)))
    b = np.floor(rng.uniform(0, 181, size=(samples, 2)))
    seeds = rng.integers(0, 2**63, size=samples)
    f_a, f_b = evaluate(a, seeds), evaluate(b, seeds)
    f_ab = []
    for i in range(len(names)):
        ab = a.copy()
        ab[:, i] = b[:, i]
        f_ab.append(evaluate(ab, seeds))
    first, total = sobol_indices(f_a, f_b, f_ab)
    # Bootstrap over the sample rows for 95 % intervals.
    draws = [sobol_indices(f_a[r], f_b[r], [f[r] for f in f_ab])
             for r in (rng.integers(0, samples, samples) for _ in range(1000))]
    low = np.percentile(np.array(draws), 2.5, axis=0)
    high = np.percentile(np.array(draws), 97.5, axis=0)
    runs = samples * (len(names) + 2)
    print(f"Sobol indices of coverage after {STEPS} steps ({samples} samples, {runs} runs):")
    for i, name in enumerate(names):
        print(f"  {name:6s} first order {first[i]:.3f} [{low[0][i]:.3f}, {high[0][i]:.3f}]"
              f"  total {total[i]:.3f} [{low[1][i]:.3f}, {high[1][i]:.3f}]")

    figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
    x = np.arange(len(names))
    for offset, values, lo, hi, label in ((-0.18, first, low[0], high[0], "first order S"),
                                          (0.18, total, low[1], high[1], "total ST")):
        axes.bar(x + offset, values, width=0.36, label=label,
                 yerr=[values - lo, hi - values], capsize=6)
    axes.set(xticks=x, xticklabels=[f"{n} threshold" for n in names], ylabel="share of the variance of coverage",
             ylim=(min(0.0, low.min()) - 0.05, max(1.0, high.max()) + 0.05),
             title=f"Sobol indices of coverage after {STEPS} steps\n{samples} samples ({runs} runs), 95 % bootstrap intervals")
    axes.axhline(0, color="black", linewidth=0.8)
    axes.grid(axis="y", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(out / "python-sobol.png")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("samples", type=int, nargs="?", default=4096, help="Sobol samples (default 4096)")
    parser.add_argument("--out", type=Path, default=Path("path-system-pictures"),
                        help="the folder for the pictures (default path-system-pictures)")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    angle_sweep(args.out)
    sensitivity(args.samples, args.out)
