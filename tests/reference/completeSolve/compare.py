#!/usr/bin/python3
"""Solves every signature set of a finished linkage run with the reference
model and compares it with what the harness reported.

Usage: compare.py FOLDER [--sets 1,4,85] [--max-point-diff D] [--max-first-phase-diff D]
                  [--max-prob-diff D]
                  [--em-check STEPS] [--jobs N] [--quiet]

FOLDER holds a run of mode 30, 51 or 52 with its inputs, results.json,
violate.txt and the published table; a run with --complete-solve lists every
set in results.json (figures.signature_sets.list). Per set the reference
runs its own second phase from the set's starting point and compares:
- the harness's outcome with the reference's (solved or not, and whether the
  harness's point meets the sign condition in the reference's evaluation);
- the harness's point with the reference's: the largest component difference
  (--max-point-diff for the second phase's points, --max-first-phase-diff
  for single-precision Newton points the harness kept), and that the
  harness's point settles on a root meeting the sign condition; a kept
  first-phase root farther away that meets the condition is another
  stationary point of the likelihood, listed with both objective values
  but no failure (the condition is of first order: it holds at saddles too);
- for a set whose first-phase point the harness replaced, whether the
  reference also finds that point no root or a root breaking the condition;
- the records: the same tuples linked to value 1 above 1/l, probabilities
  within --max-prob-diff (tuples within that distance of 1/l may differ).
Sets are numbered from 1 in the order of the run. Exit status 1 when a
difference exceeds its bound; the last line counts the sets compared.
--em-check STEPS also runs STEPS EM steps from the starting point and prints
the distance of their end to the reference's point.
"""
import argparse
import gzip
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference as ref  # noqa: E402


def read_records(folder):
    """Every record of violate.txt (or violate.txt.gz): (id, value, prob, group)."""
    path = os.path.join(folder, "violate.txt")
    opener = open
    if not os.path.exists(path):
        path += ".gz"
        opener = gzip.open
    out = []
    with opener(path, "rt") as f:
        cur = {}
        for line in f:
            if line.startswith("  id = "):
                cur = {"id": int(line.split()[2])}
            elif line.startswith("  senValue = "):
                cur["value"] = int(line.split()[2])
            elif line.startswith("  prob. = "):
                cur["prob"] = float(line.split()[2])
            elif line.startswith("  eqID  = "):
                cur["group"] = int(line.split()[2])
                out.append(cur)
    return out


STATE = {}


def solve_set(number):
    run, sets = STATE["run"], STATE["sets"]
    attrs, sigs = sets[number - 1]
    system = ref.SetSystem(run["groups"], sigs, run["data"].shape[0])
    x0 = ref.initial_point(system, run["groups"])
    solved, x, rounds, solves = ref.second_phase(system, x0)
    F, J = system.FJ(x)
    res = {"set": number, "attributes": list(attrs), "solved": bool(solved), "x": x.tolist(),
           "residual": system.residual(F), "rounds": rounds, "solves": solves}
    if STATE["em"]:
        y = np.clip(x0, 0, 1)
        for _ in range(STATE["em"]):
            y = system.em(y)
        res["em_distance"] = float(np.max(np.abs(y - x)))
    cpp = STATE["cpp"].get(number)
    if cpp is not None and cpp.get("point") is not None:
        p = np.array(cpp["point"], dtype=float)
        Fp, _ = system.FJ(p)
        res["cpp_residual"] = system.residual(Fp)
        res["cpp_root"], res["cpp_sign"] = ref.check_point(system, p)
        res["point_diff"] = float(np.max(np.abs(p - x))) if len(p) == len(x) else float("inf")
        res["cpp_objective"], res["objective"] = system.objective(np.clip(p, 0, 1)), system.objective(x)
        if cpp.get("first_phase_point") is not None:
            res["first_root"], res["first_sign"] = ref.check_point(system, np.array(cpp["first_phase_point"]))
            res["first_distance"] = float(np.max(np.abs(np.array(cpp["first_phase_point"]) - x)))
        probs = system.member_probabilities(run["groups"], p)
        bar = 1.0 / run["l"]
        res["records"] = sorted((t, g, pr) for (g, t), pr in probs.items() if pr > bar)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--sets", default=None)
    ap.add_argument("--max-point-diff", type=float, default=1e-5)
    ap.add_argument("--max-first-phase-diff", type=float, default=1e-2)
    ap.add_argument("--max-prob-diff", type=float, default=1e-5)
    ap.add_argument("--em-check", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--quiet", action="store_true")
    a = ap.parse_args()

    run = ref.read_run(a.folder)
    sets = [s for s in ref.signature_sets(run["data"], run["threshold"]) if s[1]]
    listing = run["results"]["figures"].get("signature_sets", {}).get("list", [])
    cpp = {i + 1: entry for i, entry in enumerate(listing)}
    if listing and len(listing) != len(sets):
        print("the run lists %d sets, the reference finds %d" % (len(listing), len(sets)))
        return 1
    STATE.update(run=run, sets=sets, cpp=cpp, em=a.em_check)
    wanted = [int(t) for t in a.sets.split(",")] if a.sets else list(range(1, len(sets) + 1))

    # The harness's records, cut into sets by each set's record count.
    records = {}
    if listing:
        flat = read_records(a.folder)
        at = 0
        for i, entry in enumerate(listing):
            k = entry.get("records", 0)
            records[i + 1] = flat[at: at + k]
            at += k

    if a.jobs > 1:
        with ProcessPoolExecutor(a.jobs) as pool:
            results = list(pool.map(solve_set, wanted))
    else:
        results = [solve_set(n) for n in wanted]

    bad = 0
    worst = {"first_phase": 0.0, "second_phase": 0.0, "other_root": 0.0}
    other_roots = []
    worst_prob = 0.0
    for r in results:
        n = r["set"]
        entry = cpp.get(n, {})
        line = "set %d %s: reference %s (residual %.1e, rounds %d, solves %d)" % (
            n, r["attributes"], "solved" if r["solved"] else "unsolved", r["residual"], r["rounds"], r["solves"])
        if "em_distance" in r:
            line += ", %d EM steps end %.2e away" % (a.em_check, r["em_distance"])
        problems = []
        if not r["solved"]:
            problems.append("the reference did not solve it")
        if entry:
            outcome = entry.get("outcome")
            line += "; harness %s after %s" % (outcome, entry.get("first_phase"))
            if outcome == "unsolved":
                problems.append("the harness left it unsolved")
            if "first_root" in r:
                line += " (its point %s, %.3g from the optimum)" % (
                    "no root" if not r["first_root"] else "sign condition broken" if not r["first_sign"]
                    else "sound", r["first_distance"])
                if r["first_root"] and r["first_sign"] and entry.get("first_phase") == "converged":
                    problems.append("the reference finds the first phase's root sound")
            if "point_diff" in r and outcome != "unsolved":
                line += ", point within %.2e, residual %.1e" % (r["point_diff"], r["cpp_residual"])
                bound = a.max_point_diff if outcome == "second_phase" else a.max_first_phase_diff
                if r["point_diff"] > bound:
                    if outcome == "first_phase" and r["cpp_root"] and r["cpp_sign"]:
                        # Kept by the harness as a root meeting the sign condition: another
                        # stationary point than the reference's (first order says no more).
                        other_roots.append("set %d: the kept root lies %.3g from the reference's, objective %.6g "
                                           "against %.6g" % (n, r["point_diff"], r["cpp_objective"], r["objective"]))
                        worst["other_root"] = max(worst["other_root"], r["point_diff"])
                    else:
                        problems.append("points differ by %.2e" % r["point_diff"])
                else:
                    worst[outcome] = max(worst[outcome], r["point_diff"])
                if not (r["cpp_root"] and r["cpp_sign"]):
                    problems.append("the harness's point is %s" % ("no root" if not r["cpp_root"]
                                                                   else "a root breaking the sign condition"))
                if entry.get("sign_condition") is False:
                    problems.append("the harness says its point breaks the sign condition")
                mine = {(t, g): pr for t, g, pr in r["records"]}
                theirs = {(x["id"], x["group"]): x["prob"] for x in records.get(n, []) if x["value"] == 1}
                bar = 1.0 / run["l"]
                for key in set(mine) | set(theirs):
                    p, q = mine.get(key), theirs.get(key)
                    if p is not None and q is not None:
                        worst_prob = max(worst_prob, abs(p - q))
                        if abs(p - q) > a.max_prob_diff:
                            problems.append("tuple %d: probability %.8f against %.8f" % (key[0], q, p))
                    else:
                        near = abs((p if p is not None else q) - bar) <= a.max_prob_diff
                        if not near:
                            problems.append("tuple %d recorded only by the %s" %
                                            (key[0], "reference" if q is None else "harness"))
        if problems:
            bad += 1
            line += " -- " + "; ".join(problems[:4])
        if problems or not a.quiet:
            print(line)
    for note in other_roots:
        print(note)
    print("largest point difference: second phase %.3e, kept first-phase points %.3e; "
          "largest probability difference %.3e" % (worst["second_phase"], worst["first_phase"], worst_prob))
    if other_roots:
        print("%d kept first-phase roots meeting the sign condition are other stationary points than the "
              "reference's (up to %.3g away)" % (len(other_roots), worst["other_root"]))
    print("reference comparison: %d passed, %d failed" % (len(results) - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
