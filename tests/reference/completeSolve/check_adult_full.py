#!/usr/bin/python3
"""The second phase on the full Adult example (mode 30, 30,162 rows): about
a minute of harness time, so a script rather than part of the test command.

Usage: check_adult_full.py MICROANON [--threads N] [--reference-jobs N] [--keep DIR]

Runs mode 30 with and without --complete-solve (both --omit-member-lines)
and checks:
- with the option every signature set with signatures is solved, none left
  unsolved, every final point meets the sign condition, the second phase's
  points within the tolerance;
- every tuple's probability (debug.txt) and every record's lies in [0, 1];
- every set that the first phase solved with a root meeting the sign
  condition lists exactly the records it lists without the option;
- with --reference-jobs N, the reference comparison (compare.py) of every
  set, on N processes (about 8 CPU minutes).
Prints the outcome table and one line per check; exit status 1 on a failure.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
FULL = os.path.join(ROOT, "examples", "adult", "full")


def prepare(folder):
    os.makedirs(folder)
    for name in ("data.txt", "domain.txt", "gen.txt", "senset.txt"):
        shutil.copy(os.path.join(FULL, name), folder)
    with open(os.path.join(FULL, "conf.txt")) as f:
        lines = f.read().rstrip("\n").split("\n")
    lines[-1] = "30"
    with open(os.path.join(folder, "conf.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def run(binary, folder, options):
    r = subprocess.run([binary, "--omit-member-lines"] + options, cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise SystemExit("harness failed: %s" % r.stderr)
    return r.stdout, r.stderr


def record_blocks(folder):
    """The records of violate.txt, each as its text."""
    with open(os.path.join(folder, "violate.txt")) as f:
        text = f.read()
    sep = " ----------------------------\n"
    return [sep + b for b in text.split(sep)[1:]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("microanon")
    ap.add_argument("--threads", default="0")
    ap.add_argument("--reference-jobs", type=int, default=0)
    ap.add_argument("--keep", default=None)
    a = ap.parse_args()
    binary = os.path.abspath(a.microanon)
    tmp = a.keep or tempfile.mkdtemp()
    plain, full = os.path.join(tmp, "without"), os.path.join(tmp, "with")
    for d in (plain, full):
        shutil.rmtree(d, ignore_errors=True)
        prepare(d)
    out_plain, err_plain = run(binary, plain, ["--threads", a.threads])
    out_full, err_full = run(binary, full, ["--threads", a.threads, "--complete-solve"])
    print(err_plain, end="")
    print(err_full, end="")

    checks = []
    with open(os.path.join(full, "results.json")) as f:
        sets = json.load(f)["figures"]["signature_sets"]
    listing, outcomes = sets["list"], sets["outcomes"]
    with_signatures = sum(outcomes[k] for k in ("converged", "iteration_limit", "diverged", "inverse_failed_initial",
                                                "inverse_failed_taken", "inverse_failed_refused"))
    checks.append(("%d of %d sets solved, %d unsolved" % (sets["solved"], with_signatures, outcomes["unsolved"]),
                   sets["solved"] == with_signatures == len(listing) and outcomes["unsolved"] == 0))
    broken = [i + 1 for i, e in enumerate(listing) if not e["sign_condition"]]
    checks.append(("no final point breaks the sign condition (%d do)" % len(broken), not broken))
    loose = [i + 1 for i, e in enumerate(listing) if e["outcome"] == "second_phase" and not e["residual"] < 1e-9]
    checks.append(("every second-phase point within max|F|/N(s) < 1e-9", not loose))

    with open(os.path.join(full, "debug.txt")) as f:
        lines = f.read().split("\n")
    n = 30162
    probs = [float(v) for v in lines[4: 4 + n]]
    blocks = record_blocks(full)
    record_probs = [float(b.split("  prob. = ")[1].split("\n")[0]) for b in blocks]
    checks.append(("%d tuple and %d record probabilities within [0, 1]" % (len(probs), len(record_probs)),
                   len(probs) == n and all(0 <= p <= 1 for p in probs + record_probs)))

    # Records per set: from the listing with the option, from the standard
    # output's per-set counts without it (the sets the first phase solved).
    counts_plain = [int(l.split(":")[1]) for l in out_plain.split("\n") if l.startswith("No. of violated tuples :")]
    plain_blocks = record_blocks(plain)
    at_full = at_plain = 0
    k = 0
    same = differ = 0
    for e in listing:
        mine = blocks[at_full: at_full + e["records"]]
        at_full += e["records"]
        if e["first_phase"] in ("converged", "inverse_failed_initial", "inverse_failed_taken"):
            c = counts_plain[k]
            k += 1
            theirs = plain_blocks[at_plain: at_plain + c]
            at_plain += c
            if e["outcome"] == "first_phase":
                if mine == theirs:
                    same += 1
                else:
                    differ += 1
    checks.append(("%d kept first-phase sets list the same records as without the option (%d differ)" %
                   (same, differ), differ == 0 and k == len(counts_plain)))

    if a.reference_jobs:
        r = subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), full, "--quiet", "--jobs",
                            str(a.reference_jobs)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(r.stdout, end="")
        checks.append(("the reference comparison of every set", r.returncode == 0))

    failed = 0
    for name, ok in checks:
        print("%s: %s" % ("ok" if ok else "FAILED", name))
        failed += 0 if ok else 1
    if not a.keep:
        shutil.rmtree(tmp)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
