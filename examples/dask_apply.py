#!/usr/bin/env python3
"""Applies Corvane's effect to every picture of a folder on a Dask cluster.

    dask_apply.py [OPTIONS] DIR_IN DIR_OUT [SCHEDULER]

Each regular file of DIR_IN (BMP, PNG or JPEG, told apart by its content) is
treated by corvane.apply_file on one of the cluster's workers and written
into DIR_OUT (made if missing) under its own name, in the format of its
extension, as `corvane-apply -o DIR_OUT DIR_IN/*` writes it: the same bytes
for the same values. Without SCHEDULER the script starts a cluster of worker
processes on this machine, listening on 127.0.0.1 only; with one
(tcp://host:8786) it sends the files to that cluster's workers, which must
see DIR_IN and DIR_OUT under the same names (a shared file system) and have
the module corvane.

A file that fails is named with its reason and the others go on; the script
exits with 1 if any failed, 2 on wrong arguments.
"""

import argparse
import os
import sys
import time


def apply_one(source, target, values):
    """Runs on a worker: one file, its failure returned as text."""
    import corvane

    try:
        corvane.apply_file(source, target, **values)
    except (OSError, ValueError, MemoryError) as error:
        return f"{source}: {error}"
    return None


def pictures(folder):
    """The regular files of a folder, in name order; hidden ones left out."""
    names = []
    with os.scandir(folder) as entries:
        for entry in entries:
            if not entry.name.startswith(".") and entry.is_file(follow_symlinks=True):
                names.append(entry.name)
    return sorted(names)


def cluster_shape(processors, workers=None):
    """Worker processes and threads in each for a local cluster, one thread
    per usable processor in all, every thread treating a file at a time on
    one thread of the effect, as corvane-apply -o shares them. The calls
    release the interpreter lock, so threads of one process run side by
    side; each process, with the nanny that watches it, costs a start of its
    own, so without --workers the processors are split into the fewest
    processes of at most as many threads as processes (15 = 5 x 3)."""
    if workers is None:
        workers = next(count for count in range(1, processors + 1)
                       if processors % count == 0 and count * count >= processors)
    return workers, max(1, processors // workers)


def arguments(argv):
    parser = argparse.ArgumentParser(
        prog="dask_apply.py",
        description="Apply Corvane's effect to every picture of DIR_IN on a Dask cluster.")
    parser.add_argument("dir_in", metavar="DIR_IN")
    parser.add_argument("dir_out", metavar="DIR_OUT")
    parser.add_argument("scheduler", metavar="SCHEDULER", nargs="?",
                        help="a running scheduler's address; without it a cluster on this machine")
    parser.add_argument("--detail", type=int, default=5, help="1 to 20 (default 5)")
    parser.add_argument("--smoothness", type=int, default=2, help="0 to 9 (default 2)")
    parser.add_argument("--center-weight", type=int, default=40, metavar="PERCENT",
                        help="1 to 100 (default 40)")
    parser.add_argument("--seed", type=int, default=1, help="1 to 2147483646 (default 1)")
    parser.add_argument("--workers", type=int, default=None,
                        help="worker processes of the local cluster, which share the usable processors among "
                             "their threads (default: a few, each with a few threads)")
    parser.add_argument("--threads", type=int, default=1,
                        help="threads of the effect for each file (default 1: the workers run side by side)")
    return parser.parse_args(argv)


def main(argv):
    args = arguments(argv)
    # The values are checked here, once, so that a wrong one stops the run
    # before any worker starts rather than failing every file.
    limits = (("detail", args.detail, 1, 20), ("smoothness", args.smoothness, 0, 9),
              ("center-weight", args.center_weight, 1, 100), ("seed", args.seed, 1, 2147483646),
              ("threads", args.threads, 1, 1024))
    for name, value, least, most in limits:
        if not least <= value <= most:
            print(f"dask_apply.py: --{name} must lie from {least} to {most}, not {value}", file=sys.stderr)
            return 2
    if args.workers is not None and args.workers < 1:
        print("dask_apply.py: --workers must be at least 1", file=sys.stderr)
        return 2
    values = dict(detail=args.detail, smoothness=args.smoothness, center_weight=args.center_weight / 100,
                  seed=args.seed, threads=args.threads)

    try:
        names = pictures(args.dir_in)
        os.makedirs(args.dir_out, exist_ok=True)
        # Never over an input: the results go to a folder of their own.
        if os.path.samefile(args.dir_in, args.dir_out):
            print("dask_apply.py: DIR_OUT must not be DIR_IN", file=sys.stderr)
            return 2
    except OSError as error:
        print(f"dask_apply.py: {error}", file=sys.stderr)
        return 2
    sources = [os.path.abspath(os.path.join(args.dir_in, name)) for name in names]
    targets = [os.path.abspath(os.path.join(args.dir_out, name)) for name in names]

    from distributed import Client, LocalCluster

    started = time.monotonic()
    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        workers, threads = cluster_shape(len(os.sched_getaffinity(0)), args.workers)
        # The files run side by side, each on the threads given to the
        # effect. No dashboard, and nothing listens beyond this machine.
        cluster = LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
    connected = time.monotonic()
    failures = []
    workers = 0
    try:
        # pure=False: the same file named twice is still treated twice.
        futures = client.map(apply_one, sources, targets, values=values, pure=False)
        failures = [failure for failure in client.gather(futures) if failure]
        workers = len(client.scheduler_info()["workers"])
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    finished = time.monotonic()
    for failure in failures:
        print(f"dask_apply.py: {failure}", file=sys.stderr)
    done = len(names) - len(failures)
    print(f"{done} of {len(names)} files written into {args.dir_out} in {finished - connected:.2f} s on {workers} workers, "
          f"{connected - started:.2f} s to start or reach the cluster before")
    if failures:
        print(f"dask_apply.py: {len(failures)} files failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
