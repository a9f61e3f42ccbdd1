#!/usr/bin/python3
"""Reference earth mover's distances, solved as transport linear programs.

Reads a JSON list of cases from the file named on the command line; each case
is {"kind": "hierarchical" | "ordered", "whole": [...], "group": [...],
"parents": [[...], ...]} with the counts of the table and of the group per
sensitive code and, for the hierarchical kind, the parent of every value of
every level below the top (level l's list maps its values to level l + 1).
Prints one distance per case, as the shortest repr of the double.

The transport is solved on integers: the group's counts times N against the
table's counts times n (both totals n * N), unit costs the level of the
lowest common ancestor (hierarchical) or |i - j| (ordered); the optimum is
divided by n * N * height (or n * N * (c - 1)). The cost is that of an
optimal plan found by the LP solver, independently of any closed form.
"""
import json
import sys

import numpy as np
from scipy.optimize import linprog


def lca_level(parents, i, j):
    level = 0
    while i != j:
        i, j = parents[level][i], parents[level][j]
        level += 1
    return level


def distance(case):
    whole, group = case["whole"], case["group"]
    c = len(whole)
    N, n = sum(whole), sum(group)
    if case["kind"] == "hierarchical":
        parents = case["parents"]
        height = len(parents)
        cost = [[lca_level(parents, i, j) for j in range(c)] for i in range(c)]
    else:
        height = c - 1
        cost = [[abs(i - j) for j in range(c)] for i in range(c)]
    if height == 0:
        return 0.0
    supply = [g * N for g in group]
    demand = [w * n for w in whole]
    a_eq = []
    b_eq = []
    for i in range(c):  # everything code i of the group holds leaves it
        row = np.zeros(c * c)
        row[i * c:(i + 1) * c] = 1
        a_eq.append(row)
        b_eq.append(supply[i])
    for j in range(c):  # code j of the table receives what it holds
        row = np.zeros(c * c)
        row[j::c] = 1
        a_eq.append(row)
        b_eq.append(demand[j])
    result = linprog(np.array(cost, dtype=float).ravel(), A_eq=np.array(a_eq), b_eq=np.array(b_eq),
                     bounds=(0, None), method="highs")
    if result.status != 0:
        raise SystemExit(f"linprog failed: {result.message}")
    return result.fun / (n * N * height)


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    for case in cases:
        print(repr(distance(case)))


if __name__ == "__main__":
    main()
