"""A sweep's runs spread over a Dask cluster, run by run, and checked against
the whole sweep: the same rows, byte for byte as CSV.

    .venv/bin/python examples/dask_runs.py [--workers N] [--host ADDRESS] [--out DIR]
    .venv/bin/python examples/dask_runs.py --scheduler tcp://HOST:PORT [--out DIR]

Without --scheduler it starts a cluster of its own on this machine: N worker
processes (default 2), one thread each, the scheduler and the workers
listening on 127.0.0.1 only (--host for another address). With --scheduler
it uses the cluster there; the workers must be able to import path_system,
so start them from the environment the module is installed in (see
docs/python.md). Before any run it asks every worker to import the module
and stops at once, naming the workers that cannot, instead of waiting for
tasks that never finish.

Each task is one call of path_system.sweep_run(index, **settings): the run
needs only its index and the sweep's settings, so any scheduler (Dask, Ray,
multiprocessing, a batch queue) can run the indexes anywhere and in any
order; sweep_rows() puts the rows back in run order. Writes
DIR/python-dask-coverage.png (DIR by default path-system-pictures/ in the
current folder): the mean coverage per angle and wiggle of the rows that
came back.
"""
import argparse
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import path_system as ps  # noqa: E402

SETTINGS = dict(angle="0:180:15", wiggle="0:60:20", runs=4, steps=2000, seed=7)


def module_on_worker():
    """Runs on a worker: where its path_system comes from (raises when it
    cannot import it). Defined here, so Dask ships it by value and the
    worker needs nothing of this file."""
    import importlib

    return importlib.import_module("path_system").__file__


def check_workers(client, scheduler, wait):
    """The workers' count and threads, once every worker imports path_system;
    exits with a message when there are none or one cannot."""
    try:
        client.wait_for_workers(1, timeout=wait)
    except TimeoutError:
        sys.exit(f"dask_runs: no worker joined {scheduler} within {wait:g} s; start workers with the Python "
                 f"the module is installed in: VENV/bin/python -m dask worker {scheduler}")
    where = client.run(module_on_worker, on_error="return")
    lacking = {worker: error for worker, error in where.items() if isinstance(error, BaseException)}
    if lacking:
        lines = "\n".join(f"  {worker}: {type(error).__name__}: {error}" for worker, error in sorted(lacking.items()))
        sys.exit(f"dask_runs: {len(lacking)} of {len(where)} workers cannot import path_system:\n{lines}\n"
                 "Start the workers with the Python the module is installed in: VENV/bin/python -m dask worker "
                 f"{scheduler} (Debian's `dask` command runs /usr/bin/python3, which lacks it)")
    workers = client.scheduler_info()["workers"]
    return len(workers), sum(worker["nthreads"] for worker in workers.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                        help="a running Dask scheduler (default: start a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster (default 2)")
    parser.add_argument("--host", default="127.0.0.1",
                        help="the address the local cluster listens on (default 127.0.0.1: this machine only)")
    parser.add_argument("--wait", type=float, default=30,
                        help="seconds to wait for the scheduler and the first worker (default 30)")
    parser.add_argument("--out", type=Path, default=Path("path-system-pictures"),
                        help="the folder for the picture (default path-system-pictures)")
    args = parser.parse_args()

    count = ps.sweep_run_count(**SETTINGS)
    if args.scheduler:
        cluster = None
        try:
            client = Client(args.scheduler, timeout=args.wait)
        except OSError as error:
            sys.exit(f"dask_runs: no scheduler at {args.scheduler}: {error}")
        scheduler = args.scheduler
    else:
        # Worker processes, one thread each. Each of them and the scheduler
        # also serve HTTP (a dashboard when bokeh is there; Debian 12's
        # Dask has none), on every address unless given one: the host's.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host=args.host,
                               dashboard_address=f"{args.host}:0", worker_dashboard_address=f"{args.host}:0")
        client = Client(cluster)
        scheduler = cluster.scheduler_address
    try:
        workers, threads = check_workers(client, scheduler, args.wait)
        futures = client.map(ps.sweep_run, range(count), **SETTINGS)
        rows = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    table = ps.sweep_rows(rows)
    whole = ps.sweep(**SETTINGS)
    same = ps.sweep_csv(table) == ps.sweep_csv(whole)
    print(f"{count} runs on {workers} Dask worker{'s' if workers != 1 else ''} "
          f"({threads} thread{'s' if threads != 1 else ''}) at {scheduler}; the rows equal the whole sweep's: {same}")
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
    args.out.mkdir(parents=True, exist_ok=True)
    figure.savefig(args.out / "python-dask-coverage.png")


if __name__ == "__main__":
    main()
