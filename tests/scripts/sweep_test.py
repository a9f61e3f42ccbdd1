#!/usr/bin/python3
"""scripts/sweep end to end.

With the harness, on a nine-tuple fixture: modes 41, 43, 30 and 51 over
l = 0, 1, 2, twice each. l = 0 fails at start-up; those runs are reported
with the harness's message while the others finish. Every repetition is a
row of results.csv with the figures of its results.json, every figure is
written as PNG, SVG and caption, the SVGs carry the algorithms' names, the
axes' quantities and the caption, the violation listings are gone, and a
harness option reaches the runs (--compress-violations: the listing kept with
--keep-listings is violate.txt.gz).

With a stand-in harness that records its command line: --seed 1..S is passed
only when its --help lists --seed, a parameter swept through a
--harness-option placeholder reaches the runs, the privacy model is named
in the CSV and the legend, and figures the sweep has no entry for are drawn
when their names say what they are.

Exit status 77 (skipped) when matplotlib is missing."""

import csv
import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

harness, source = sys.argv[1], sys.argv[2]
try:
    import matplotlib  # noqa: F401
except ImportError:
    print("skipped: matplotlib is not installed (Debian: python3-matplotlib; scripts/setup-deps installs it)")
    sys.exit(77)

SWEEP = os.path.join(source, "scripts", "sweep")
FIXTURE = os.path.join(source, "tests/e2e/fixtures/mode30-hand")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def sweep(*args, env=None):
    return subprocess.run([SWEEP, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)


def read_rows(out):
    with open(os.path.join(out, "results.csv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def svg_texts(path):
    """Every text of an SVG, in document order."""
    return [t.text or "" for t in ET.parse(path).getroot().iter("{http://www.w3.org/2000/svg}text")]


def files_under(folder):
    return {os.path.relpath(os.path.join(r, f), folder) for r, _, fs in os.walk(folder) for f in fs}


def normal(text):
    return " ".join(text.split())


# --- The harness on a small grid -------------------------------------------------
with tempfile.TemporaryDirectory() as out:
    done = sweep("--folder", FIXTURE, "--modes", "41,43,30,51", "--param", "l=0:2", "--set", "noOfQuery=5",
                 "--seeds", "2", "--harness-option=--compress-violations", "--table", "nine-tuple fixture",
                 "--out", out, "--jobs", "4", "--harness", harness, "--dpi", "50")
    check(done.returncode == 1, f"exit status {done.returncode}, expected 1 (the l = 0 runs fail)\n{done.stderr}")
    check("mode 41, l = 0, repetition 1 failed (exit status 1: File conf.txt, line 14: field l must be at least 1 in mode 41, "
          "found 0.)" in done.stderr, "the failed run is reported with its message:\n" + done.stderr)
    rows = read_rows(out)
    seeded = "--seed" in subprocess.run([harness, "--help"], stdout=subprocess.PIPE, text=True).stdout
    expected = [(m, l, rep, "failed" if l == "0" else "ok") for m in ("41", "43", "30", "51") for l in "012"
                for rep in "12"]
    check([(r["mode"], r["l"], r["repetition"], r["status"]) for r in rows] == expected,
          f"one row per run and repetition: {[(r['mode'], r['l'], r['repetition'], r['status']) for r in rows]}")
    check([r["algorithm"] for r in rows[::6]] == ["anatomy", "injector", "linkage of anatomy", "linkage of injector"],
          f"algorithm names: {[r['algorithm'] for r in rows[::6]]}")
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
        for metric in ("average_relative_error", "breach_groups") if r["mode"] in ("41", "43") else \
                ("linked_proportion", "linked_tuples"):
            check(float(r[metric]) == figures[metric], f"{metric} of {r['folder']}: {r[metric]} vs {figures[metric]}")
        if r["mode"] in ("41", "43"):
            check(float(r["breach_share"]) == figures["breach_groups"] / figures["groups"],
                  f"breach share of {r['folder']}")
    check(not any(os.path.basename(f).startswith("violate.txt") for f in files_under(os.path.join(out, "runs"))),
          "violation listings left in the run folders")
    check(re.search(r"sweep: [0-9.]+ MB on disk in .*; [0-9.]+ MB of violation listings removed", done.stdout),
          "the disk used is printed:\n" + done.stdout)

    for name in ("overview", "average_relative_error", "information_loss", "breach_groups", "linked_tuples",
                 "tradeoff"):
        for ext in ("png", "svg", "caption.txt"):
            path = os.path.join(out, f"{name}.{ext}")
            check(os.path.exists(path) and os.path.getsize(path) > 200, f"{path} not written")
    with open(os.path.join(out, "overview.png"), "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "overview.png is not a PNG")

    version = subprocess.run([harness, "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    with open(os.path.join(out, "overview.caption.txt"), encoding="utf-8") as f:
        caption = f.read().strip()
    for part in ("Table nine-tuple fixture (9 rows, 2 QI attributes, sensitive codes 1\u20132).",
                 "Swept: l = 0, 1, 2 (x axis).", "queries = 5", "Harness options: --compress-violations.",
                 f"{version}."):
        check(part in caption, f"caption lacks {part!r}: {caption}")
    texts = svg_texts(os.path.join(out, "overview.svg"))
    joined = normal(" ".join(texts))
    check(normal(caption) in joined, f"the overview's SVG lacks its caption: {joined}")
    for label in ("l (sensitive values per group; breach bar 1/l)", "average relative error",
                  "(share of the true count)", "groups in breach / groups", "linked tuples / tuples"):
        check(label in texts, f"overview.svg lacks the axis label {label!r}")
    # Legend entries name the algorithms (identical series share one entry).
    for name in ("anatomy", "injector", "linkage of anatomy", "linkage of injector"):
        check(any(t == name or t.startswith(name + ";") or f"; {name} (identical)" in t for t in texts),
              f"overview.svg has no legend entry for {name!r}")
    check(not any(t.startswith("mode ") for t in texts), "a legend names a mode number")
    texts = svg_texts(os.path.join(out, "tradeoff.svg"))
    for label in ("points labelled with l", "anatomy", "injector", "linked tuples / tuples (share, 0\u20131)"):
        check(label in texts, f"tradeoff.svg lacks the text {label!r}")
    check("Each point run 2 times" in caption or "runs with --seed 1\u20262" in caption,
          f"the caption says how the points were repeated: {caption}")
    if seeded:
        check("_seed-2" in rows[-1]["folder"], "seeded repetitions get their own folders")

with tempfile.TemporaryDirectory() as out:
    done = sweep("--folder", FIXTURE, "--modes", "30", "--param", "l=2", "--harness-option=--compress-violations",
                 "--keep-listings", "--no-plots", "--out", out, "--harness", harness)
    check(done.returncode == 0, f"--keep-listings sweep: exit status {done.returncode}\n{done.stderr}")
    kept = files_under(os.path.join(out, "runs"))
    check("mode30_l-2/violate.txt.gz" in kept and "mode30_l-2/violate.txt" not in kept,
          f"the option reaches the run and --keep-listings keeps its listing: {sorted(kept)}")

# --- A stand-in harness: seeds and options ----------------------------------------
STAND_IN = r'''#!/usr/bin/python3
import json, os, sys
args = sys.argv[1:]
if args == ["--help"]:
    print("Options:\n  --threads N\n  --privacy-model MODEL" + ("\n  --seed N" if os.environ.get("WITH_SEED") else ""))
    sys.exit(0)
if args == ["--version"]:
    print("microanon 9.9.9")
    sys.exit(0)
tokens = open("conf.txt").read().split()
mode, l = int(tokens[-1]), int(tokens[12])
seed = int(args[args.index("--seed") + 1]) if "--seed" in args else 0
json.dump(args, open("argv.json", "w"))
open("violate.txt", "w").write("x" * 100000)
d = 0.001 * mode + 0.01 * seed  # no two modes or seeds alike
figures = {"average_relative_error": 0.1 * l + d, "information_loss": 0.05 * l + d, "groups": 10,
           "breach_groups": l, "linked_proportion": 0.2 + d, "linked_tuples": 2, "tuples": 10,
           "discernibility": 100 * l, "reidentification": {"highest_risk": 0.5 / l}}
json.dump({"microanon_version": "9.9.9", "mode": mode, "figures": figures}, open("results.json", "w"))
'''
with tempfile.TemporaryDirectory() as work:
    fake = os.path.join(work, "microanon")
    with open(fake, "w") as f:
        f.write(STAND_IN)
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
    for with_seed in (True, False):
        out = os.path.join(work, f"out-{with_seed}")
        env = dict(os.environ, WITH_SEED="1" if with_seed else "")
        done = sweep("--folder", FIXTURE, "--modes", "44,52", "--param", "t=0.1,0.2", "--param", "l=2,3",
                     "--harness-option=--privacy-model t-closeness:{t}", "--harness-option=--threads=2",
                     "--seeds", "3", "--out", out, "--harness", fake, "--jobs", "4", "--dpi", "50", env=env)
        check(done.returncode == 0, f"stand-in sweep: exit status {done.returncode}\n{done.stderr}")
        rows = read_rows(out)
        check(len(rows) == 2 * 2 * 2 * 3, f"stand-in sweep: {len(rows)} rows, expected 24")
        for r in rows:
            with open(os.path.join(out, r["folder"], "argv.json")) as f:
                argv = json.load(f)
            want = ["--privacy-model", f"t-closeness:{r['t']}", "--threads=2"]
            if with_seed:
                want += ["--seed", r["repetition"]]
            check(argv == want, f"harness arguments {argv}, expected {want}")
            check(r["seed"] == (r["repetition"] if with_seed else ""), f"seed column {r['seed']!r}")
            check(r["privacy_model"] == "t-closeness (hierarchical distance)", f"model name {r['privacy_model']!r}")
            check(not os.path.exists(os.path.join(out, r["folder"], "violate.txt")), "listing not removed")
        means = {}
        for r in rows:
            means.setdefault((r["mode"], r["t"], r["l"]), []).append(float(r["average_relative_error"]))
        check(len({max(v) - min(v) > 0 for v in means.values()}) == 1 and
              all((max(v) - min(v) > 0) == with_seed for v in means.values()),
              "seeded repetitions differ, unseeded ones agree")
        with open(os.path.join(out, "overview.caption.txt"), encoding="utf-8") as f:
            caption = f.read()
        check(("mean of 3 runs with --seed 1\u20263" in caption) == with_seed and
              ("no --seed option" in caption) != with_seed, f"caption on the repetitions: {caption}")
        # Figures the harness does not know yet are drawn when their names say what they are.
        texts = svg_texts(os.path.join(out, "tradeoff.svg"))
        check("highest re-identification risk (probability)" in texts and "discernibility" in texts and
              os.path.exists(os.path.join(out, "discernibility.svg")), f"new figures recognised: {texts}")
        texts = svg_texts(os.path.join(out, "overview.svg"))
        check("full-domain t-closeness (hierarchical distance), l = 2" in texts and
              "t (largest distance to the table's distribution)" in texts,
              f"legend and axis of a swept model parameter: {texts}")

for message in failures:
    print("FAILED:", message)
print(f"sweep test: {len(failures)} failed checks" if failures else "sweep test: all checks passed")
sys.exit(1 if failures else 0)
