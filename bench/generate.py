#!/usr/bin/env python3
"""Writes a deterministic benchmark input: ROWS rows (default 30,000), 8 QID
attributes with census-like domain sizes and skewed, correlated value
frequencies, one sensitive attribute, a generalization file, a sensitive-set
file and conf.txt.

Usage: generate.py OUTPUT_FOLDER [ROWS] [options]

Without options it writes the mode-31 input of bench/mode31/run (10 sensitive
codes, two levels per attribute, sensitive codes 0..1). The mode-41 and mode-30
benchmarks ask for an occupation-like sensitive attribute and hierarchies of
two to five levels:

  generate.py OUT 30000 --mode 41 --sensitive-size 14 --sensitive-range 11:13 \\
      --hierarchies levelled --selectivity 0.1 --queries 1000

The same seed gives the same files on every machine; the QID columns do not
depend on the options (the sensitive column depends on --sensitive-size only).
"""

import argparse
import os
import random

# Domain sizes of the QID attributes (age, work class, education, marital
# status, occupation, relationship, race, sex).
QID_SIZES = [75, 8, 16, 7, 14, 6, 5, 2]
SEED = 20240531

# Level sizes of the levelled hierarchies, bottom to top, per QID attribute:
# age in 5-year, 10-year and 20-year bands under its top, the others in a few
# groups; 2 to 5 levels, as census hierarchies have.
QID_LEVELS = [
    [75, 15, 8, 4, 1],
    [8, 3, 1],
    [16, 7, 3, 1],
    [7, 3, 1],
    [14, 3, 1],
    [6, 2, 1],
    [5, 1],
    [2, 1],
]


def zipf_weights(n, s):
    return [1.0 / (i + 1) ** s for i in range(n)]


def parse_range(text):
    low, sep, high = text.partition(":")
    if not sep:
        raise argparse.ArgumentTypeError("expected LOW:HIGH")
    return int(low), int(high)


def parse_args():
    p = argparse.ArgumentParser(description="Writes a generated benchmark input.")
    p.add_argument("out", help="output folder (created if needed)")
    p.add_argument("rows", nargs="?", type=int, default=30000, help="number of rows (default 30000)")
    p.add_argument("--mode", type=int, default=31, help="run mode written to conf.txt (default 31)")
    p.add_argument("--sensitive-size", type=int, default=10,
                   help="number of sensitive codes (default 10)")
    p.add_argument("--sensitive-range", type=parse_range, default=(0, 1), metavar="LOW:HIGH",
                   help="senLow:senHigh, also the one set of senset.txt (default 0:1)")
    p.add_argument("--hierarchies", choices=["flat", "levelled"], default="flat",
                   help="flat: every code under one top; levelled: 2 to 5 levels (default flat)")
    p.add_argument("--l", type=int, default=4, help="l (default 4)")
    p.add_argument("--selectivity", default="0.05", help="query selectivity (default 0.05)")
    p.add_argument("--queries", type=int, default=100, help="number of queries (default 100)")
    args = p.parse_args()
    if args.rows < 1:
        p.error("ROWS must be at least 1")
    if args.sensitive_size < 2:
        p.error("--sensitive-size must be at least 2")
    low, high = args.sensitive_range
    if not 0 <= low <= high < args.sensitive_size:
        p.error("--sensitive-range must lie within 0..sensitive-size-1")
    return args


def level_sizes(size, levelled, known):
    if not levelled:
        return [size, 1]
    if known is not None and known[0] == size:
        return known
    # Any other size: about three children per value up to the top.
    sizes = [size]
    while sizes[-1] > 5 and len(sizes) < 4:
        sizes.append((sizes[-1] + 2) // 3)
    return sizes + [1]


def hierarchy_links(attribute, sizes):
    """Links of one attribute, level by level, value by value: value v of a
    level of n values goes under value v * m // n of the level above (m
    values), so every value of a level has at least one child below it and the
    values under one parent are consecutive."""
    links = []
    for level in range(len(sizes) - 1):
        n, m = sizes[level], sizes[level + 1]
        for v in range(n):
            links.append(f"{attribute} {level} {v} {level + 1} {v * m // n}")
    return links


def main():
    args = parse_args()
    out = args.out
    rows = args.rows
    sensitive_size = args.sensitive_size
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(SEED)

    # Marginals: skewed, with a per-attribute shuffle so that the most frequent
    # code is not always code 0.
    marginals = []
    for size in QID_SIZES:
        w = zipf_weights(size, 1.3)
        codes = list(range(size))
        rnd.shuffle(codes)
        weights = [0.0] * size
        for rank, code in enumerate(codes):
            weights[code] = w[rank]
        marginals.append(weights)

    # Latent profiles tie attributes together the way census records do
    # (marital status, relationship and sex go together; education and
    # occupation too). Each profile prefers one code per attribute.
    profiles = []
    for _ in range(14):
        centre_age = rnd.randint(12, 60)
        prefs = [None] + [rnd.choices(range(size), weights=marginals[a + 1])[0]
                          for a, size in enumerate(QID_SIZES[1:])]
        stick = [None] + [rnd.uniform(0.55, 0.95) for _ in QID_SIZES[1:]]
        profiles.append((centre_age, prefs, stick))
    profile_weights = zipf_weights(len(profiles), 0.9)

    data_lines = []
    for _ in range(rows):
        centre_age, prefs, stick = rnd.choices(profiles, weights=profile_weights)[0]
        age = int(round(rnd.gauss(centre_age, 9)))
        age = min(max(age, 0), QID_SIZES[0] - 1)
        row = [age]
        for a in range(1, len(QID_SIZES)):
            if rnd.random() < stick[a]:
                row.append(prefs[a])
            else:
                row.append(rnd.choices(range(QID_SIZES[a]), weights=marginals[a])[0])
        # The sensitive code leans on occupation and education.
        if rnd.random() < 0.5:
            sensitive = (row[4] + row[2]) % sensitive_size
        else:
            sensitive = rnd.choices(range(sensitive_size),
                                    weights=zipf_weights(sensitive_size, 0.8))[0]
        row.append(sensitive)
        data_lines.append(" ".join(map(str, row)))

    sizes = QID_SIZES + [sensitive_size]
    with open(os.path.join(out, "data.txt"), "w") as f:
        f.write("\n".join(data_lines) + "\n")
    with open(os.path.join(out, "domain.txt"), "w") as f:
        f.write("\n".join(map(str, sizes)) + "\n")

    levelled = args.hierarchies == "levelled"
    known = QID_LEVELS + [None]
    levels = [level_sizes(size, levelled, known[a]) for a, size in enumerate(sizes)]
    links = [link for a, ls in enumerate(levels) for link in hierarchy_links(a, ls)]
    with open(os.path.join(out, "gen.txt"), "w") as f:
        f.write("\n".join(str(len(ls)) for ls in levels) + "\n\n")
        f.write(f"{len(links)}\n" + "\n".join(links) + "\n")

    low, high = args.sensitive_range
    with open(os.path.join(out, "senset.txt"), "w") as f:
        codes = "".join(f"{c}\n" for c in range(low, high + 1))
        f.write(f"1\n\n{high - low + 1}\n{codes}\n")

    # epsilon 0.05 and delta 1 give the threshold 139.
    conf = [2, rows, len(sizes), "data.txt", "domain.txt", "gen.txt", "output.txt", 0.5,
            1, len(sizes) - 1, low, high, "", args.l, "senset.txt", args.selectivity,
            args.queries, 3, 0.05, 1, 0.95, 0.9, args.mode]
    with open(os.path.join(out, "conf.txt"), "w") as f:
        f.write("\n".join(map(str, conf)) + "\n")


if __name__ == "__main__":
    main()
