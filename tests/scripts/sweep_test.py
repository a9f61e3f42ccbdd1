#!/usr/bin/python3
"""scripts/sweep end to end on a small grid: modes 41 and 30 over l = 0, 1, 2
on a nine-tuple fixture. l = 0 fails at start-up in both modes; those runs
must be reported with the harness's message while the others finish, their
figures must be those of each run's results.json, and the plots must be
written. Exit status 77 (skipped) when matplotlib is missing."""

import csv
import json
import os
import subprocess
import sys
import tempfile

harness, source = sys.argv[1], sys.argv[2]
try:
    import matplotlib  # noqa: F401
except ImportError:
    print("skipped: matplotlib is not installed (Debian: python3-matplotlib; scripts/setup-deps installs it)")
    sys.exit(77)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with tempfile.TemporaryDirectory() as out:
    done = subprocess.run(
        [os.path.join(source, "scripts", "sweep"), "--folder", os.path.join(source, "tests/e2e/fixtures/mode30-hand"),
         "--modes", "41,30", "--param", "l=0:2", "--set", "noOfQuery=5", "--out", out, "--jobs", "3",
         "--harness", harness],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(done.returncode == 1, f"exit status {done.returncode}, expected 1 (two runs fail)")
    check("mode 41, l = 0 failed (exit status 1: File conf.txt, line 14: field l must be at least 1 in mode 41, found 0.)"
          in done.stderr, "the failed run is reported with its message:\n" + done.stderr)
    with open(os.path.join(out, "results.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    check([(r["mode"], r["l"], r["status"]) for r in rows] ==
          [("41", "0", "failed"), ("41", "1", "ok"), ("41", "2", "ok"),
           ("30", "0", "failed"), ("30", "1", "ok"), ("30", "2", "ok")], f"rows {rows}")
    for r in rows:
        if r["status"] != "ok":
            check("field l must be at least 1" in r["message"], f"message of a failed run: {r['message']}")
            continue
        with open(os.path.join(out, r["folder"], "results.json")) as f:
            results = json.load(f)
        check(results["configuration"]["l"] == int(r["l"]) and results["mode"] == int(r["mode"]),
              f"run folder {r['folder']} ran another configuration")
        check(results["configuration"]["noOfQuery"] == 5, "--set noOfQuery=5 not applied")
        figures = results["figures"]
        metric = "average_relative_error" if r["mode"] == "41" else "linked_proportion"
        check(float(r[metric]) == figures[metric], f"{metric} of {r['folder']}: {r[metric]} vs {figures[metric]}")
    for name in ("average_relative_error", "information_loss", "breach_groups", "linked_proportion", "overview"):
        for ext in ("png", "svg"):
            path = os.path.join(out, f"{name}.{ext}")
            check(os.path.exists(path) and os.path.getsize(path) > 1000, f"{path} not written")
    with open(os.path.join(out, "overview.png"), "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "overview.png is not a PNG")

for message in failures:
    print("FAILED:", message)
sys.exit(1 if failures else 0)
