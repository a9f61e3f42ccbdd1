#!/usr/bin/python3
"""Checks the reference model against itself: the terms of every group
against a literal enumeration of its possible worlds, the two evaluations
(member factors, signature blocks) against each other, and the analytic
Jacobian against central finite differences. Exit status 1 on a mismatch."""
import itertools
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference as ref  # noqa: E402


def enumerated_terms(sigs, c, x, n):
    """sum over the group's members of signature s of P(member holds v), by
    listing every arrangement of c ones over the members."""
    N = len(sigs)
    W, T = 0.0, np.zeros(n)
    for ones in itertools.combinations(range(N), c):
        world = [1 if p in ones else 0 for p in range(N)]
        w = 1.0
        for p, s in enumerate(sigs):
            w *= x[2 * s + world[p]] if s >= 0 else ((N - c) / N if world[p] == 0 else c / N)
        W += w
        for p, s in enumerate(sigs):
            if s >= 0:
                T[2 * s + world[p]] += w
    return T / W


def system_of(groups, S):
    """A SetSystem over hand-made groups: member lists of signature numbers."""
    sys_ = ref.SetSystem.__new__(ref.SetSystem)
    sys_.S, sys_.n = S, 2 * S
    sys_.N = np.repeat(np.full(S, 10.0), 2)
    sys_.C = np.zeros(2 * S)
    return sys_


def main():
    rng = np.random.default_rng(7)
    failures = checked = 0
    for trial in range(40):
        S = int(rng.integers(1, 5))
        n = 2 * S
        N = int(rng.integers(2, 9))
        sigs = rng.integers(-1, S, size=N)
        if np.all(sigs == sigs[0]):
            sigs[0] = (sigs[0] + 2) % (S + 1) - 1
        c = int(rng.integers(1, N))
        x = rng.uniform(0.05, 0.95, size=n)
        expect = enumerated_terms(sigs, c, x, n)

        small = ref.SmallGroups([(sigs, c)])
        T1, J1 = np.zeros(n), np.zeros((n, n))
        small.add(x, T1, J1)
        large = ref.LargeGroup(sigs, c)
        T2, J2 = np.zeros(n), np.zeros((n, n))
        large.add(x, T2, J2)
        fd = np.zeros((n, n))
        h = 1e-6
        for j in range(n):
            e = np.zeros(n)
            e[j] = h
            Tp, Tm = np.zeros(n), np.zeros(n)
            small.add(x + e, Tp, None)
            small.add(x - e, Tm, None)
            fd[:, j] = (Tp - Tm) / (2 * h)
        checks = {
            "small path vs worlds": np.max(np.abs(T1 - expect)),
            "block path vs worlds": np.max(np.abs(T2 - expect)),
            "block Jacobian vs member Jacobian": np.max(np.abs(J2 - J1)),
            "Jacobian vs finite differences": np.max(np.abs(J1 - fd)),
        }
        for name, err in checks.items():
            checked += 1
            limit = 1e-6 if "finite" in name else 1e-9
            if not err <= limit:
                print("trial %d (sigs %s, c %d): %s differ by %g" % (trial, list(sigs), c, name, err))
                failures += 1
    # A large group: the block path alone, its Jacobian against differences.
    sigs = np.repeat(np.arange(3), [700, 500, 300])
    sigs = np.concatenate([sigs, np.full(200, -1)])
    x = np.array([0.7, 0.3, 0.4, 0.6, 0.9, 0.1])
    g = ref.LargeGroup(sigs, 650)
    T, J = np.zeros(6), np.zeros((6, 6))
    g.add(x, T, J)
    fd = np.zeros((6, 6))
    for j in range(6):
        e = np.zeros(6)
        e[j] = 1e-6
        Tp, Tm = np.zeros(6), np.zeros(6)
        g.add(x + e, Tp, None)
        g.add(x - e, Tm, None)
        fd[:, j] = (Tp - Tm) / 2e-6
    counts = T.reshape(3, 2).sum(axis=1)
    checked += 1
    rel = np.max(np.abs(J - fd)) / np.max(np.abs(J))
    if not (np.allclose(counts, [700, 500, 300]) and abs(T[1::2].sum() + 200 * g.one_probabilities(x)[-1] - 650) < 1e-6
            and rel < 1e-5):
        print("large group: counts %s, ones %g, Jacobian rel. error %g" % (counts, T[1::2].sum(), rel))
        failures += 1
    print("reference self-test: %d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
