#!/usr/bin/python3
"""The harness's second phase against the reference model.

Usage: check_random.py MICROANON [--tables N] [--seed S]
                       [--sample FOLDER [--sample-mode M] [--sample-sets 1,2,3]]

Generates N small random tables (three quasi-identifiers of two or three
codes, three sensitive codes of which the last is sensitive, 30 to 70 rows,
signatures from four tuples on), runs the harness on each in modes 30 and 51
with --complete-solve, and compares every signature set with the reference
(compare.py): the outcome, the point, and the records. With --sample, also
the given sets of a run on FOLDER's inputs (run in a scratch copy, in mode M
when given: the last line of its conf.txt replaced). The last line counts the runs compared."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

CONF = """10
{rows}
4
data.txt
domain.txt
gen.txt
output.txt
0.5
1
3
2
2

{l}
senset.txt
0.1
10
2
0.3
1
0.95
0.9
{mode}
"""


def write_table(folder, rng, mode):
    rows = int(rng.integers(30, 71))
    domains = [int(rng.integers(2, 4)) for _ in range(3)] + [3]
    data = np.column_stack([rng.integers(0, d, size=rows) for d in domains])
    # Sensitive values that depend on the first attribute, so that the
    # signatures tell something.
    bias = rng.uniform(0.1, 0.6, size=domains[0])
    data[:, 3] = np.where(rng.uniform(size=rows) < bias[data[:, 0]], 2, rng.integers(0, 2, size=rows))
    with open(os.path.join(folder, "data.txt"), "w") as f:
        for r in data:
            f.write(" ".join(str(v) for v in r) + "\n")
    with open(os.path.join(folder, "domain.txt"), "w") as f:
        f.write(" ".join(str(d) for d in domains) + "\n")
    with open(os.path.join(folder, "gen.txt"), "w") as f:
        f.write("\n".join("2" for _ in domains) + "\n\n%d\n" % sum(domains))
        for a, d in enumerate(domains):
            for v in range(d):
                f.write("%d 0 %d 1 0\n" % (a, v))
    with open(os.path.join(folder, "senset.txt"), "w") as f:
        f.write("1\n\n1\n2\n")
    with open(os.path.join(folder, "conf.txt"), "w") as f:
        f.write(CONF.format(rows=rows, l=2, mode=mode))


def run_harness(binary, folder):
    r = subprocess.run([binary, "--complete-solve", "--threads", "1"], cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise SystemExit("harness failed in %s: %s" % (folder, r.stderr))


def compare(folder, sets=None):
    cmd = [sys.executable, os.path.join(HERE, "compare.py"), folder, "--quiet"]
    if sets:
        cmd += ["--sets", sets]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return r.returncode == 0, r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("microanon")
    ap.add_argument("--tables", type=int, default=12)
    ap.add_argument("--seed", type=int, default=11)
    ap.add_argument("--sample", default=None)
    ap.add_argument("--sample-sets", default=None)
    ap.add_argument("--sample-mode", type=int, default=None)
    a = ap.parse_args()
    binary = os.path.abspath(a.microanon)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        runs = []
        for t in range(a.tables):
            for mode in (30, 51):
                folder = os.path.join(tmp, "table%d-mode%d" % (t, mode))
                os.makedirs(folder)
                write_table(folder, np.random.default_rng([a.seed, t]), mode)
                runs.append((folder, None))
        if a.sample:
            folder = os.path.join(tmp, "sample")
            shutil.copytree(a.sample, folder)
            if a.sample_mode is not None:
                conf = os.path.join(folder, "conf.txt")
                with open(conf) as f:
                    lines = f.read().rstrip("\n").split("\n")
                lines[-1] = str(a.sample_mode)
                with open(conf, "w") as f:
                    f.write("\n".join(lines) + "\n")
            runs.append((folder, a.sample_sets))
        for folder, sets in runs:
            run_harness(binary, folder)
            ok, text = compare(folder, sets)
            if ok:
                passed += 1
            else:
                failed += 1
                print("%s:\n%s" % (os.path.basename(folder), text))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
