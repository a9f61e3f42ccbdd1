#!/usr/bin/env python3
"""Writes a census-like table of any size drawn from the full Adult example.

Usage: generate.py OUTPUT_FOLDER ROWS [--seed N] [--mode M] [--source DIR]

Rows are drawn from examples/adult/full/data.txt with replacement. In every
drawn row the age code is shifted by a uniform offset in -2 .. 2 and reflected
into its domain (a code below 0 or above the largest code is mirrored at that
end); each of race, marital status, education, native country and work class
is replaced, with probability 0.2 (--replace), by the value of that column in another row
drawn at random (a draw from the column's marginal). Sex, the salary class and
the sensitive occupation code stay as drawn. The folder then holds data.txt,
conf.txt (the full example's values with ROWS and the mode) and copies of the
example's domain.txt, gen.txt and senset.txt.

The same seed gives the same table on every machine (Python's standard
library only). Statistics of the written table go to standard output as
"key value" lines: rows, distinct QID combinations, distinct rows.
"""

import argparse
import os
import random
import shutil

# Column numbers in the Adult coding (examples/adult/full/codebook.csv).
AGE = 1
REPLACED = [2, 3, 4, 5, 6]  # race, marital status, education, native country, work class
REPLACE_PROBABILITY = 0.2  # gives about 110,000 distinct QID combinations at 1M rows
AGE_SHIFT = 2
DEFAULT_SEED = 20240601


def parse_args():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description="Writes a census-like table drawn from the Adult example.")
    p.add_argument("out", help="output folder (created if needed)")
    p.add_argument("rows", type=int, help="number of rows")
    p.add_argument("--seed", type=int, default=DEFAULT_SEED, help=f"random seed (default {DEFAULT_SEED})")
    p.add_argument("--mode", type=int, default=41, help="run mode written to conf.txt (default 41)")
    p.add_argument("--replace", type=float, default=REPLACE_PROBABILITY,
                   help=f"probability of each column's replacement (default {REPLACE_PROBABILITY})")
    p.add_argument("--source", default=os.path.join(here, "..", "..", "examples", "adult", "full"),
                   help="folder of the source table (default examples/adult/full)")
    args = p.parse_args()
    if args.rows < 1:
        p.error("ROWS must be at least 1")
    if not 0 <= args.replace <= 1:
        p.error("--replace must lie in 0 .. 1")
    return args


def read_tokens(path):
    with open(path) as f:
        return f.read().split()


def reflect(code, top):
    if code < 0:
        return -code
    if code > top:
        return 2 * top - code
    return code


def main():
    args = parse_args()
    src = os.path.abspath(args.source)
    conf = read_tokens(os.path.join(src, "conf.txt"))  # row count second, mode last
    domain = [int(v) for v in read_tokens(os.path.join(src, "domain.txt"))]
    attrs = int(conf[2])
    source_rows = int(conf[1])
    cells = [int(v) for v in read_tokens(os.path.join(src, conf[3]))]
    rows = [cells[r * attrs:(r + 1) * attrs] for r in range(source_rows)]
    age_top = domain[AGE] - 1

    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    qids = set()
    distinct_rows = set()
    # Row by row, so that tables of ten million rows need no more memory than
    # their distinct combinations.
    with open(os.path.join(args.out, "data.txt"), "w") as f:
        lines = []
        for _ in range(args.rows):
            row = list(rows[rng.randrange(source_rows)])
            row[AGE] = reflect(row[AGE] + rng.randint(-AGE_SHIFT, AGE_SHIFT), age_top)
            for col in REPLACED:
                if rng.random() < args.replace:
                    row[col] = rows[rng.randrange(source_rows)][col]
            key = tuple(row)
            qids.add(key[:-1])
            distinct_rows.add(key)
            lines.append(" ".join(map(str, row)))
            if len(lines) == 65536:
                f.write("\n".join(lines) + "\n")
                lines.clear()
        if lines:
            f.write("\n".join(lines) + "\n")
    for name in ("domain.txt", "gen.txt", "senset.txt"):
        shutil.copyfile(os.path.join(src, name), os.path.join(args.out, name))
    conf[1] = str(args.rows)
    conf[-1] = str(args.mode)
    # Same layout as the example: the empty line before l, one value a line.
    sen_attrs = int(conf[8])
    blank_after = 9 + 3 * sen_attrs
    lines = conf[:blank_after] + [""] + conf[blank_after:]
    with open(os.path.join(args.out, "conf.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    print(f"rows {args.rows}")
    print(f"distinct_qid {len(qids)}")
    print(f"distinct_rows {len(distinct_rows)}")


if __name__ == "__main__":
    main()
