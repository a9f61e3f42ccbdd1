#!/usr/bin/python3
"""scripts/distributed-linkage and scripts/sweep --scheduler on a Dask
cluster of one scheduler and two workers on the loopback address.

The Adult sample in modes 30 and 51, split into three shards on the cluster
and merged: the folder then holds the single run's files byte for byte
(times aside), and the script's standard output is the single run's. A sweep
of two runs over the same scheduler finishes both. The scheduler and the
workers are stopped at the end, whatever happened.

Exit status 77 (skipped) when Dask distributed is missing."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

harness, source = os.path.abspath(sys.argv[1]), sys.argv[2]
try:
    import distributed
except ImportError:
    print("skipped: Dask distributed is not installed (Debian: python3-distributed; scripts/setup-deps installs it)")
    sys.exit(77)

TIME = re.compile(rb"((User|System) time : )[-0-9.e+naif]+( seconds)")
# The times, and the command line in results.json's provenance (the merge's own).
JSON_TIME = re.compile(rb'("(user|system|inputs|run|total)": )[-0-9.e+]+')
COMMAND_LINE = re.compile(rb'("command_line": )"[^"]*"')
FILES = ["debug.txt", "violate.txt", "violateStat.txt", "injector.txt", "output.txt", "output-sensitive.txt",
         "results.json"]
failures = []


def masked(data):
    return COMMAND_LINE.sub(rb"\1C", JSON_TIME.sub(rb"\1T", TIME.sub(rb"\1T\3", data)))


def read(path):
    if not os.path.exists(path):
        return b"<missing>"
    with open(path, "rb") as f:
        return masked(f.read())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_cluster(log_dir):
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    logs = [open(os.path.join(log_dir, f"{name}.log"), "wb") for name in ("scheduler", "worker-1", "worker-2")]
    processes = [subprocess.Popen(["/usr/bin/python3", "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                   "--port", str(port), "--no-dashboard"],
                                  stdout=logs[0], stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)]
    for log in logs[1:]:
        processes.append(subprocess.Popen(["/usr/bin/python3", "-m", "distributed.cli.dask_worker", address,
                                           "--host", "127.0.0.1", "--nthreads", "1", "--nworkers", "1",
                                           "--no-dashboard", "--no-nanny"],
                                          stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
    return address, processes


def stop(processes):
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
    for p in reversed(processes):
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def check(condition, message):
    if not condition:
        failures.append(message)


def main(work):
    address, processes = start_cluster(work)
    try:
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
        shutil.copytree(os.path.join(source, "examples/adult/sample"), os.path.join(work, "sample"))
        for mode in ("30", "51"):
            single = os.path.join(work, "single" + mode)
            split = os.path.join(work, "split" + mode)
            for d in (single, split):
                os.makedirs(d)
                shutil.copy(os.path.join(source, f"examples/adult/mode{mode}/conf.txt"), d)
            alone = subprocess.run([harness], cwd=single, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL, timeout=300)
            check(alone.returncode == 0, f"mode {mode}: the single run failed")
            run = subprocess.run(["/usr/bin/python3", os.path.join(source, "scripts/distributed-linkage"), "--folder",
                                  split, "--scheduler", address, "--shards", "3", "--threads", "2", "--harness",
                                  harness], stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                 timeout=300)
            err = run.stderr.decode("utf-8", "replace")
            check(run.returncode == 0, f"mode {mode}: distributed-linkage ended with {run.returncode}: {err}")
            check(err.count("done in") == 3, f"mode {mode}: not three shards done: {err}")
            check(masked(run.stdout) == masked(alone.stdout), f"mode {mode}: standard output differs")
            for name in FILES:
                check(read(os.path.join(single, name)) == read(os.path.join(split, name)),
                      f"mode {mode}: {name} differs")
            check(read(os.path.join(split, "violate.txt")) != b"<missing>", f"mode {mode}: no violate.txt")
        sweep = subprocess.run(["/usr/bin/python3", os.path.join(source, "scripts/sweep"), "--folder",
                                os.path.join(source, "tests/e2e/fixtures/mode30-hand"), "--modes", "30",
                                "--param", "l=2:3", "--out", os.path.join(work, "sweep"), "--no-plots",
                                "--scheduler", address, "--harness", harness],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=300)
        check(sweep.returncode == 0, f"sweep --scheduler ended with {sweep.returncode}: {sweep.stderr[-500:]!r}")
        with open(os.path.join(work, "sweep", "results.csv"), encoding="utf-8") as f:
            rows = f.read().splitlines()[1:]
        check(len(rows) == 2 and all(",ok," in r for r in rows), f"sweep --scheduler rows: {rows}")
    finally:
        stop(processes)


with tempfile.TemporaryDirectory() as work:
    main(work)
for f in failures:
    print("FAIL:", f)
print(f"distributed: {'0 failed' if not failures else str(len(failures)) + ' failed'}")
sys.exit(1 if failures else 0)
