"""The executor the cluster scripts run their jobs on: a Dask distributed
scheduler given by its address, or a local cluster on the loopback address.

    with daskexecutor.executor(address, workers=4) as pool:
        future = pool.submit(function, *args)   # a concurrent.futures.Future

The jobs run in the workers' processes, so whatever they read or write (the
harness, the run folders) must be at the same paths where the workers run: on
one machine, or on a file system the machines share.
"""

import contextlib
import os


def available():
    """Whether Dask distributed can be imported (Debian: python3-distributed)."""
    try:
        import distributed  # noqa: F401
    except ImportError:
        return False
    return True


@contextlib.contextmanager
def executor(address=None, workers=None, threads_per_worker=1):
    """A concurrent.futures executor over the scheduler at `address`, or over
    a local cluster of `workers` workers (default: one per core) of
    `threads_per_worker` threads each, started for the duration.
    The local workers are threads of this process: every job runs the harness
    as a process of its own, so they only wait, and they start at once."""
    import distributed

    if address:
        client = distributed.Client(address, set_as_default=False)
        cluster = None
    else:
        # Within this process the scheduler and workers talk in memory, over no socket.
        cluster = distributed.LocalCluster(n_workers=workers or os.cpu_count() or 1,
                                           threads_per_worker=threads_per_worker, processes=False,
                                           dashboard_address=None, silence_logs=40)
        client = distributed.Client(cluster, set_as_default=False)
    try:
        # Every job is a run of its own, never the same computation twice.
        yield client.get_executor(pure=False)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def worker_count(pool):
    """The number of workers the executor's scheduler has now."""
    return len(pool._client.scheduler_info().get("workers", {}))
