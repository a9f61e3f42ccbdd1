"""An independent double-precision model of the linkage equations of a run.

Built from a run's inputs and its published groups, not from the harness's
code: the data file, the configuration the run recorded in results.json, and
the published table (output.txt and its -sensitive table for the bucketizing
modes 30 and 51; the one generalized table for mode 52).

The model. For one attribute set, x(s, v) is the probability that a tuple of
signature s holds the (0/1 recoded) sensitive value v. A group of N members,
c of them holding 1, weighs each of its possible worlds (each way of giving
its values to its members) by the product, over its members, of x(s, w) for a
member of signature s given w and of n(w)/N for a member without a
signature. Its total weight W is therefore the coefficient of z^c in
prod_members (f(0) + f(1) z). The equation of x(s, v) is

    F(s, v) = N(s) x(s, v) - C(s, v) - sum_g T_g(s, v) = 0,
    T_g(s, v) = x(s, v) dW_g/dx(s, v) / W_g

(the expected number of group g's members of signature s holding v), C the
terms of the groups that have no choice (all members of one signature, or all
holding one value). With l(x) = sum_g log W_g, F(s, v) = x(s, v) (N(s) -
dl/dx(s, v)) up to C, so a root is an optimum of l(x) - sum N(s) x(s, v) over
x >= 0 only when N(s) - dl/dx(s, v) >= 0 wherever x(s, v) = 0: the sign
condition, the diagonal Jacobian entry there. The map x <- (C + sum_g T_g) / N
is one EM step.

Two evaluations of a group's terms, which the self-test compares:
- small groups, vectorised over all of them: member factors, the product
  polynomial without one member (and without two, for the Jacobian);
- large groups, one at a time: one factor per held signature, the product
  normalised (each factor divided by its coefficient sum) and tilted so that
  the sum of Bernoulli variables it describes has mean c, convolved with FFTs,
  with one or two members of a signature removed by convolving the others.
"""
import json
import math
import os

import numpy as np
from scipy.optimize import brentq
from scipy.signal import fftconvolve
from scipy.stats import binom

SMALL_GROUP = 12  # groups up to this size take the vectorised member path


# ---------------------------------------------------------------- inputs

def read_ints(path):
    with open(path) as f:
        return [int(t) for t in f.read().split()]


def read_run(folder):
    """The run's configuration, data, signature threshold and groups."""
    with open(os.path.join(folder, "results.json")) as f:
        results = json.load(f)
    conf = results["configuration"]
    n, q = conf["noOfTuple"], conf["noOfAttr"]
    data = np.array(read_ints(os.path.join(folder, conf["dataFile"]))[: n * q], dtype=np.int64).reshape(n, q)
    run = {
        "results": results,
        "conf": conf,
        "mode": results["mode"],
        "data": data,
        "threshold": results["sample_threshold"],
        "l": conf["l"],
    }
    lo, hi = conf["senLow"], conf["senHigh"]
    if run["mode"] in (30, 51):
        run["groups"] = read_bucketization(folder, conf["outputFile"], lo, hi)
    elif run["mode"] == 52:
        run["groups"] = read_generalization(folder, conf, data, lo, hi)
    else:
        raise SystemExit("reference: mode %d is not modelled (its published values are distorted)" % run["mode"])
    return run


def sensitive_name(path):
    head, name = os.path.split(path)
    dot = name.rfind(".")
    if dot > 0:
        name = name[:dot] + "-sensitive" + name[dot:]
    else:
        name = name + "-sensitive"
    return os.path.join(head, name)


def read_bucketization(folder, output, lo, hi):
    """Per group: its members (tuple ids, in order) and its count of value 1."""
    members = {}
    with open(os.path.join(folder, output)) as f:
        next(f)
        for line in f:
            fields = line.strip().split(",")
            members.setdefault(int(fields[-1]), []).append(int(fields[0]))
    ones = {g: 0 for g in members}
    with open(os.path.join(folder, sensitive_name(output))) as f:
        next(f)
        for line in f:
            g, code, count = (int(t) for t in line.strip().split(","))
            if lo <= code <= hi:
                ones[g] += count
    return [(members[g], ones[g]) for g in sorted(members)]


def read_hierarchies(path, q):
    tokens = read_ints(path)
    levels = tokens[:q]
    links = tokens[q]
    parent = {}
    for i in range(links):
        a, bl, bv, tl, tv = tokens[q + 1 + 5 * i: q + 6 + 5 * i]
        parent[(a, bl, bv)] = tv
    return levels, parent


def read_generalization(folder, conf, data, lo, hi):
    """Groups of a full-domain generalization: every tuple belongs to the group
    whose generalized value its codes lift to."""
    q = conf["noOfAttr"]
    _, parent = read_hierarchies(os.path.join(folder, conf["genFile"]), q)
    rows = []
    with open(os.path.join(folder, conf["outputFile"])) as f:
        next(f)
        for line in f:
            rows.append([int(t) for t in line.strip().split(",")])
    key_of = {}
    ones = {}
    for r in rows:
        g = r[0]
        cells = tuple((r[1 + 2 * i], r[2 + 2 * i]) for i in range(q - 1))
        key_of.setdefault(cells, g)
        ones[g] = ones.get(g, 0) + (1 if lo <= r[-1] <= hi else 0)
    members = {g: [] for g in ones}
    for t in range(data.shape[0]):
        for cells, g in key_of.items():
            ok = True
            for i, (code, level) in enumerate(cells):
                v = int(data[t, i])
                for lv in range(level):
                    v = parent[(i, lv, v)]
                if v != code:
                    ok = False
                    break
            if ok:
                members[g].append(t)
                break
    return [(members[g], ones[g]) for g in sorted(members)]


# ---------------------------------------------------------------- signatures

def signature_sets(data, threshold):
    """Every attribute set's signatures, size 1 upwards, in the harness's set
    order: a list of (attributes, [(codes, member ids), ...])."""
    q = data.shape[1] - 1
    level = []
    for a in range(q):
        sigs = []
        for code in range(int(data[:, a].max()) + 1 if data.shape[0] else 0):
            ids = np.nonzero(data[:, a] == code)[0]
            if len(ids) >= threshold:
                sigs.append(((code,), ids))
        level.append(((a,), sigs))
    out = []
    while level:
        out.extend(level)
        nxt = []
        for i in range(len(level)):
            for j in range(i + 1, len(level)):
                (ai, si), (aj, sj) = level[i], level[j]
                if not si or not sj or ai[:-1] != aj[:-1]:
                    continue
                sigs = []
                for c1, m1 in si:
                    for c2, m2 in sj:
                        ids = np.intersect1d(m1, m2, assume_unique=True)
                        if len(ids) >= threshold:
                            sigs.append((c1 + (c2[-1],), ids))
                nxt.append((ai + (aj[-1],), sigs))
        level = nxt
    return out


# ---------------------------------------------------------------- one set's system

class SetSystem:
    """The equations of one attribute set, in double precision. Variable
    x(s, v) has index v + 2 s."""

    def __init__(self, groups, signatures, n_tuples):
        S = len(signatures)
        self.S, self.n = S, 2 * S
        sig_of = np.full(n_tuples, -1, dtype=np.int64)
        for s, (_, ids) in enumerate(signatures):
            sig_of[ids] = s
        self.sig_of = sig_of
        self.N = np.repeat(np.array([len(ids) for _, ids in signatures], dtype=float), 2)
        self.C = np.zeros(self.n)
        small, self.large = [], []
        for members, c in groups:
            sigs = sig_of[np.array(members, dtype=np.int64)]
            N = len(members)
            if np.all(sigs == sigs[0]):
                if sigs[0] >= 0:  # no choice: the group's shares
                    self.C[2 * sigs[0]] += N - c
                    self.C[2 * sigs[0] + 1] += c
                continue
            if c == 0 or c == N:  # one world: every member holds the one value
                for s in sigs[sigs >= 0]:
                    self.C[2 * s + (1 if c == N else 0)] += 1
                continue
            (small if N <= SMALL_GROUP else self.large).append((sigs, c))
        self.small = SmallGroups(small) if small else None
        self.large = [LargeGroup(sigs, c) for sigs, c in self.large]

    def terms(self, x, jacobian=False):
        """sum_g T_g (and its Jacobian)."""
        T = np.zeros(self.n)
        J = np.zeros((self.n, self.n)) if jacobian else None
        if self.small is not None:
            self.small.add(x, T, J)
        for g in self.large:
            g.add(x, T, J)
        return T, J

    def F(self, x):
        T, _ = self.terms(x)
        return self.N * x - self.C - T

    def FJ(self, x):
        T, dT = self.terms(x, True)
        return self.N * x - self.C - T, np.diag(self.N) - dT

    def em(self, x):
        T, _ = self.terms(x)
        return (self.C + T) / self.N

    def objective(self, x):
        """l(x) - sum N(s) x(s, v), l including the constant groups' terms
        C(s, v) log x(s, v) (the constant factors of the weights left out)."""
        with np.errstate(divide="ignore"):
            logs = np.where(self.C > 0, np.log(np.where(self.C > 0, x, 1.0)), 0.0)
        total = float(np.sum(self.C * logs) - np.sum(self.N * x))
        if self.small is not None:
            total += self.small.log_weight(x)
        for g in self.large:
            total += g.log_weight(x)
        return total

    def residual(self, F):
        return float(np.max(np.abs(F) / self.N)) if self.n else 0.0

    def member_probabilities(self, groups, x):
        """Per (group, tuple) of a group with worlds, the probability that the
        tuple holds 1."""
        out = {}
        for gi, (members, c) in enumerate(groups):
            sigs = self.sig_of[np.array(members, dtype=np.int64)]
            N = len(members)
            if np.all(sigs == sigs[0]) or c == 0 or c == N:
                continue
            if N <= SMALL_GROUP:
                f = np.array([(x[2 * s], x[2 * s + 1]) if s >= 0 else ((N - c) / N, c / N) for s in sigs])
                W = poly_product(f)[c]
                for i, t in enumerate(members):
                    rest = poly_product(np.delete(f, i, axis=0))
                    out[(gi, t)] = f[i, 1] * (rest[c - 1] if c >= 1 else 0.0) / W
            else:
                g = LargeGroup(sigs, c)
                by_block = g.one_probabilities(x)
                for t, s in zip(members, sigs):
                    out[(gi, t)] = by_block[s]
        return out


def logistic(t):
    if t >= 0:
        return 1.0 / (1.0 + math.exp(-t))
    e = math.exp(t)
    return e / (1.0 + e)


def poly_product(f):
    p = np.array([1.0])
    for a, b in f:
        p = np.convolve(p, [a, b])
    return p


class SmallGroups:
    """All groups of at most SMALL_GROUP members, evaluated together: member
    factors padded with (1, 0), which multiplies by 1 and shifts nothing."""

    def __init__(self, groups):
        G = len(groups)
        M = max(len(s) for s, _ in groups)
        self.M = M
        self.sig = np.full((G, M), -1, dtype=np.int64)
        self.pad = np.ones((G, M), dtype=bool)
        self.unsigned = np.zeros((G, M, 2))
        self.c = np.array([c for _, c in groups], dtype=np.int64)
        for g, (sigs, c) in enumerate(groups):
            N = len(sigs)
            self.sig[g, :N] = sigs
            self.pad[g, :N] = False
            self.unsigned[g, :N] = ((N - c) / N, c / N)
        self.signed = (self.sig >= 0) & ~self.pad
        self.rows = np.arange(G)

    def factors(self, x):
        f = np.zeros(self.sig.shape + (2,))
        f[..., 0] = 1.0
        s = np.where(self.signed, self.sig, 0)
        f[self.signed, 0] = x[2 * s[self.signed]]
        f[self.signed, 1] = x[2 * s[self.signed] + 1]
        real_unsigned = (self.sig < 0) & ~self.pad
        f[real_unsigned] = self.unsigned[real_unsigned]
        return f

    def product(self, f, skip=()):
        """Coefficients of prod (f0 + f1 z) over the members not in `skip`
        (each an array of member positions per group), per group."""
        G, M = self.sig.shape
        p = np.zeros((G, M + 1))
        p[:, 0] = 1.0
        for m in range(M):
            a, b = f[:, m, 0].copy(), f[:, m, 1].copy()
            for k in skip:
                hit = k == m
                a[hit], b[hit] = 1.0, 0.0
            new = p * a[:, None]
            new[:, 1:] += p[:, :-1] * b[:, None]
            p = new
        return p

    def coef(self, p, k):
        out = np.zeros(len(k))
        ok = (k >= 0) & (k < p.shape[1])
        out[ok] = p[self.rows[ok], k[ok]]
        return out

    def log_weight(self, x):
        with np.errstate(divide="ignore"):
            return float(np.sum(np.log(self.coef(self.product(self.factors(x)), self.c))))

    def add(self, x, T, J):
        f = self.factors(x)
        G, M = self.sig.shape
        W = self.coef(self.product(f), self.c)
        rest = [[None, None] for _ in range(M)]  # W_-p(c - v)
        for p in range(M):
            prod = self.product(f, (np.full(G, p),))
            for v in (0, 1):
                rest[p][v] = self.coef(prod, self.c - v)
        for p in range(M):
            ok = self.signed[:, p]
            for v in (0, 1):
                t = f[:, p, v] * rest[p][v] / W
                np.add.at(T, 2 * self.sig[ok, p] + v, t[ok])
        if J is None:
            return
        # d T_p(v) / d x(t, w) over the members q of signature t:
        #   [q = p, w = v] W_-p(c - v) / W + f_p(v) W_-p-q(c - v - w) / W
        #   - f_p(v) W_-p(c - v) W_-q(c - w) / W^2
        for p in range(M):
            for q in range(M):
                both = self.signed[:, p] & self.signed[:, q]
                if not both.any():
                    continue
                pair = self.product(f, (np.full(G, p), np.full(G, q))) if q != p else None
                for v in (0, 1):
                    for w in (0, 1):
                        d = -f[:, p, v] * rest[p][v] * rest[q][w] / (W * W)
                        if q == p:
                            if v == w:
                                d = d + rest[p][v] / W
                        else:
                            d = d + f[:, p, v] * self.coef(pair, self.c - v - w) / W
                        rows = 2 * self.sig[both, p] + v
                        cols = 2 * self.sig[both, q] + w
                        np.add.at(J, (rows, cols), d[both])


class LargeGroup:
    """A group evaluated by signature blocks: the normalised, tilted product
    of one binomial per held signature (and one for the members without a
    signature), so that the probabilities of the members' values given the
    group's count c are those of independent Bernoulli variables conditioned
    on their sum."""

    def __init__(self, sigs, c):
        sigs = np.asarray(sigs)
        self.N, self.c = len(sigs), c
        self.held, self.m = np.unique(sigs[sigs >= 0], return_counts=True)
        self.u = int(np.sum(sigs < 0))

    def blocks(self, x):
        """(a, b, count) per block: its two coefficients and its members."""
        out = [(x[2 * s], x[2 * s + 1], int(m)) for s, m in zip(self.held, self.m)]
        if self.u:
            out.append(((self.N - self.c) / self.N, self.c / self.N, self.u))
        return out

    def tilt(self, blocks):
        c = self.c
        lo = sum(m for a, b, m in blocks if a == 0)
        hi = self.N - sum(m for a, b, m in blocks if b == 0)
        if not lo <= c <= hi:
            return None
        free = [(a, b, m) for a, b, m in blocks if a > 0 and b > 0]
        if not free:
            return 1.0
        target = min(max(c, lo + 0.5), hi - 0.5) - lo

        def mean(logt):
            return sum(m * logistic(math.log(b) - math.log(a) + logt) for a, b, m in free) - target

        return math.exp(brentq(mean, -700, 700, xtol=1e-13))

    @staticmethod
    def pmf(m, p):
        k = np.arange(m + 1)
        return binom.pmf(k, m, p)

    @staticmethod
    def conv(a, b):
        return fftconvolve(a, b) if min(len(a), len(b)) > 64 else np.convolve(a, b)

    def setup(self, x):
        blocks = self.blocks(x)
        t = self.tilt(blocks)
        if t is None:
            return None
        p = np.array([b * t / (a + b * t) for a, b, m in blocks])
        m = [mm for _, _, mm in blocks]
        # the ratio of an untilted, unnormalised coefficient to its tilted,
        # normalised one, per block and value: t^v / (a + b t)
        scale = np.array([[1.0 / (a + b * t), t / (a + b * t)] for a, b, _ in blocks])
        return blocks, p, m, scale

    def product_without(self, p, m, remove):
        """The tilted distribution of the members' sum with remove[i] members
        of block i left out."""
        out = np.array([1.0])
        for i in range(len(p)):
            k = m[i] - remove.get(i, 0)
            if k > 0:
                out = np.clip(self.conv(out, self.pmf(k, p[i])), 0, None)
        return out

    @staticmethod
    def at(d, k):
        return d[k] if 0 <= k < len(d) else 0.0

    def log_weight(self, x):
        """log W(c) = -c log t + sum m log(a + b t) + log Q(c)."""
        st = self.setup(x)
        if st is None:
            return -math.inf
        blocks, p, m, scale = st
        t = scale[0][1] / scale[0][0]
        Q = self.product_without(p, m, {})
        q = self.at(Q, self.c)
        if q <= 0:
            return -math.inf
        return -self.c * math.log(t) + sum(mm * math.log(a + b * t) for a, b, mm in blocks) + math.log(q)

    def one_probabilities(self, x):
        """The probability that a member holds 1, per held signature (and -1
        for the members without one)."""
        blocks, p, m, scale = self.setup(x)
        Q = self.product_without(p, m, {})
        Wc = self.at(Q, self.c)
        out = {}
        for i in range(len(p)):
            key = int(self.held[i]) if i < len(self.held) else -1
            out[key] = p[i] * self.at(self.product_without(p, m, {i: 1}), self.c - 1) / Wc
        return out

    def add(self, x, T, J):
        st = self.setup(x)
        if st is None:
            T[:] = np.nan
            return
        blocks, p, m, scale = st
        H = len(self.held)
        c = self.c
        Q = self.product_without(p, m, {})
        Wc = self.at(Q, c)
        q = np.stack([1 - p, p], axis=1)
        rest = [self.product_without(p, m, {i: 1}) for i in range(H)]
        # ratio[i][v] = W_-i(c - v) / W(c) in untilted terms, times x(i, v)
        prob = np.zeros((H, 2))
        for i in range(H):
            for v in (0, 1):
                prob[i, v] = q[i, v] * self.at(rest[i], c - v) / Wc
                T[2 * self.held[i] + v] += m[i] * prob[i, v]
        if J is None:
            return
        # d [m_s P(s, v)] / d x(t, w): chain rule through the untilted
        # coefficients, d/dx(t, w) of a coefficient of W scales by
        # scale[t][w] relative to the tilted distribution.
        for i in range(H):
            for j in range(H):
                if i != j:
                    pair = self.product_without(p, m, {i: 1, j: 1})
                else:
                    pair = self.product_without(p, m, {i: 2}) if m[i] >= 2 else None
                for v in (0, 1):
                    for w in (0, 1):
                        s = 0.0
                        if i == j and v == w:
                            s += self.at(rest[i], c - v) / Wc
                        k = m[j] - (1 if i == j else 0)
                        if k > 0 and pair is not None:
                            s += q[i, v] * k * self.at(pair, c - v - w) / Wc
                        s -= prob[i, v] * m[j] * self.at(rest[j], c - w) / Wc
                        J[2 * self.held[i] + v, 2 * self.held[j] + w] += m[i] * scale[j][w] * s


# ---------------------------------------------------------------- the phases

TOLERANCE = 1e-9  # max |F(s, v)| / N(s) of an accepted point
ZERO = 1e-9       # a component at most this is on the boundary
SIGN_SLACK = 1e-9  # the sign condition: J(i, i) / N(s) >= -SIGN_SLACK there


def sign_broken(system, x, J):
    """Indices of the boundary components whose diagonal entry is negative."""
    d = np.diag(J) / system.N
    return [i for i in range(system.n) if x[i] <= ZERO and d[i] < -SIGN_SLACK]


def projected_newton(system, x, iterations=60):
    """Newton's method clipped to [0, 1] with backtracking on ||F||; returns
    the point, its F and J, and the Jacobian solves used."""
    F, J = system.FJ(x)
    solves = 0
    for _ in range(iterations):
        if system.residual(F) < TOLERANCE:
            break
        try:
            step = np.linalg.solve(J, -F)
        except np.linalg.LinAlgError:
            break
        solves += 1
        if not np.all(np.isfinite(step)):
            break
        norm = np.linalg.norm(F / system.N)
        alpha, moved = 1.0, False
        for _ in range(40):
            y = np.clip(x + alpha * step, 0.0, 1.0)
            Fy = system.F(y)
            if np.all(np.isfinite(Fy)) and np.linalg.norm(Fy / system.N) < norm:
                moved = True
                break
            alpha /= 2
        if not moved:
            break
        x = y
        F, J = system.FJ(x)
    return x, F, J, solves


def second_phase(system, x0, em_steps=100, rounds=6, release_steps=20):
    """The phases: EM, projected Newton, the sign check, release; returns
    (solved, x, rounds used, Jacobian solves)."""
    x = np.clip(np.asarray(x0, dtype=float), 0.0, 1.0)
    for _ in range(em_steps):
        x = system.em(x)
    solves = 0
    for r in range(1, rounds + 1):
        x, F, J, k = projected_newton(system, x)
        solves += k
        if system.residual(F) < TOLERANCE:
            broken = sign_broken(system, x, J)
            if not broken:
                return True, x, r, solves
            for i in broken:
                s = i // 2
                total = x[2 * s] + x[2 * s + 1]
                x[i] = 0.01
                x[2 * s: 2 * s + 2] *= total / (x[2 * s] + x[2 * s + 1])
        for _ in range(release_steps):
            x = system.em(x)
    return False, x, rounds, solves


def check_point(system, p, iterations=8, distance=1e-2):
    """Whether p approximates a root that meets the sign condition: a few
    projected Newton steps settle it on the root; (root, sign condition)."""
    x, F, J, _ = projected_newton(system, np.clip(np.asarray(p, dtype=float), 0, 1), iterations)
    root = system.residual(F) < TOLERANCE and float(np.max(np.abs(x - p))) <= distance
    return root, root and not sign_broken(system, x, J)


def initial_point(system, groups):
    """The average group share of each value over the tuples of signature s."""
    est = np.zeros(system.n)
    count = np.zeros(system.S)
    for members, c in groups:
        N = len(members)
        for t in members:
            s = system.sig_of[t]
            if s >= 0:
                est[2 * s] += (N - c) / N
                est[2 * s + 1] += c / N
                count[s] += 1
    cnt = np.repeat(count, 2)
    return np.divide(est, cnt, out=np.zeros_like(est), where=cnt > 0)
