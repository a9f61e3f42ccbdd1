#!/usr/bin/env python3
"""Writes a deterministic mode-31 input: 30,000 rows, 8 QID attributes with
census-like domain sizes and skewed, correlated value frequencies, one
sensitive attribute, a two-level generalization file and conf.txt.

Usage: generate.py OUTPUT_FOLDER [ROWS]
"""

import os
import random
import sys

# Domain sizes of the QID attributes (age, work class, education, marital
# status, occupation, relationship, race, sex) and of the sensitive attribute.
QID_SIZES = [75, 8, 16, 7, 14, 6, 5, 2]
SENSITIVE_SIZE = 10
SEED = 20240531


def zipf_weights(n, s):
    return [1.0 / (i + 1) ** s for i in range(n)]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: generate.py OUTPUT_FOLDER [ROWS]")
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 30000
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
            sensitive = (row[4] + row[2]) % SENSITIVE_SIZE
        else:
            sensitive = rnd.choices(range(SENSITIVE_SIZE), weights=zipf_weights(SENSITIVE_SIZE, 0.8))[0]
        row.append(sensitive)
        data_lines.append(" ".join(map(str, row)))

    sizes = QID_SIZES + [SENSITIVE_SIZE]
    with open(os.path.join(out, "data.txt"), "w") as f:
        f.write("\n".join(data_lines) + "\n")
    with open(os.path.join(out, "domain.txt"), "w") as f:
        f.write("\n".join(map(str, sizes)) + "\n")

    # Two levels per attribute: every code under one top value.
    links = [f"{a} 0 {v} 1 0" for a, size in enumerate(sizes) for v in range(size)]
    with open(os.path.join(out, "gen.txt"), "w") as f:
        f.write("\n".join("2" for _ in sizes) + "\n\n")
        f.write(f"{len(links)}\n" + "\n".join(links) + "\n")

    with open(os.path.join(out, "senset.txt"), "w") as f:
        f.write("1\n\n2\n0\n1\n\n")

    # epsilon 0.05 and delta 1 give the threshold 139.
    conf = [2, rows, len(sizes), "data.txt", "domain.txt", "gen.txt", "output.txt", 0.5,
            1, len(sizes) - 1, 0, 1, "", 4, "senset.txt", 0.05, 100, 3, 0.05, 1, 0.95, 0.9, 31]
    with open(os.path.join(out, "conf.txt"), "w") as f:
        f.write("\n".join(map(str, conf)) + "\n")


if __name__ == "__main__":
    main()
