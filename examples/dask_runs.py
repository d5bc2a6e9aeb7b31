"""A sweep's runs spread over a local Dask cluster, run by run, and checked
against the whole sweep: the same rows, byte for byte as CSV.

    build-venv/bin/python examples/dask_runs.py [workers]

Each task is one call of path_system.sweep_run(index, **settings): the run
needs only its index and the sweep's settings, so any scheduler (Dask, Ray,
multiprocessing, a batch queue) can run the indexes anywhere and in any
order; sweep_rows() puts the rows back in run order. Writes
docs/python-dask-coverage.png: the mean coverage per angle and wiggle of the
rows that came back.
"""
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import path_system as ps  # noqa: E402

SETTINGS = dict(angle="0:180:15", wiggle="0:60:20", runs=4, steps=2000, seed=7)


def main(workers):
    count = ps.sweep_run_count(**SETTINGS)
    # Worker processes, one thread each, no dashboard (it needs bokeh).
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        futures = client.map(ps.sweep_run, range(count), **SETTINGS)
        rows = client.gather(futures)
    table = ps.sweep_rows(rows)
    whole = ps.sweep(**SETTINGS)
    same = ps.sweep_csv(table) == ps.sweep_csv(whole)
    print(f"{count} runs on {workers} Dask workers; the rows equal the whole sweep's: {same}")
    if not same:
        sys.exit(1)

    means = table.pivot_table(index="angle", columns="wiggle", values="coverage", aggfunc="mean")
    figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
    for wiggle in means.columns:
        axes.plot(means.index, 100 * means[wiggle], marker="o", label=f"wiggle {wiggle}")
    axes.set(xlabel="angle threshold (degrees)", ylabel="cells visited (%), mean of 4 runs", xlim=(0, 180),
             ylim=(0, None), xticks=range(0, 181, 15),
             title=f"{count} runs of {SETTINGS['steps']} steps, mapped over {workers} Dask workers")
    axes.grid(alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(Path(__file__).resolve().parents[1] / "docs" / "python-dask-coverage.png")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 2)
