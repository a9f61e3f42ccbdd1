"""The figures of scripts/sweep: names of algorithms and privacy models, the
figures a results.json holds, the series drawn from the runs of a sweep and the
print-size figures with their captions.

A run row is a dict: "mode", the swept parameters by name, "repetition",
"status", and every figure of its results.json by its dotted name (plus the
derived shares below). Only rows with status "ok" are drawn.
"""

import math
import os
import re
import textwrap

# --- Algorithms and models -------------------------------------------------

# The release each mode publishes, and whether the mode evaluates it (the
# report: utility and breach counts) or analyses its linkage.
MODES = {
    "41": ("anatomy", "evaluation"),
    "43": ("injector", "evaluation"),
    "44": ("t-closeness", "evaluation"),
    "42": ("top-down", "evaluation"),
    "30": ("anatomy", "linkage"),
    "51": ("injector", "linkage"),
    "52": ("t-closeness", "linkage"),
    "53": ("top-down-linkage", "linkage"),
    "31": ("signatures", "listing"),
}

ALGORITHM_NAMES = {
    "41": "anatomy",
    "43": "injector",
    "44": "t-closeness full-domain",
    "42": "top-down (\u03b1,k) + distortion",
    "30": "linkage of anatomy",
    "51": "linkage of injector",
    "52": "linkage of t-closeness",
    "53": "linkage of top-down",
    "31": "signature listing",
}

# The releases of the trade-off figure. Mode 53 runs the top-down search with
# alpha = 1/l and k = 1, so its release is not mode 42's; it carries its own
# report and stands alone.
RELEASE_NAMES = {
    "anatomy": "anatomy",
    "injector": "injector",
    "t-closeness": "t-closeness full-domain",
    "top-down": "top-down (\u03b1,k) + distortion",
    "top-down-linkage": "top-down + distortion (linkage run: \u03b1 = 1/l, k = 1)",
}

# Modes whose release the --privacy-model options choose (the full-domain search).
MODEL_MODES = {"44", "52"}

# One colour (colour-blind safe) and marker per release; evaluation runs are
# drawn with solid lines and filled markers, linkage runs dashed with open ones.
STYLES = {
    "anatomy": ("#0072B2", "o"),
    "injector": ("#E69F00", "s"),
    "t-closeness": ("#009E73", "^"),
    "top-down": ("#D55E00", "D"),
    "top-down-linkage": ("#D55E00", "D"),
    "signatures": ("#CC79A7", "v"),
}


def algorithm_name(mode):
    return ALGORITHM_NAMES.get(mode, f"mode {mode}")


def release_of(mode):
    return MODES.get(mode, (f"mode {mode}", "evaluation"))[0]


def model_name(text):
    """A readable name of one --privacy-model MODEL: 'k-anonymity:5' -> '5-anonymity'.
    A parameter given as {NAME} (swept) is named by NAME."""
    name, _, rest = text.partition(":")
    vals = [re.sub(r"^\{(\w+)\}$", r"\1", a) for a in (rest.split(":") if rest else [])]
    swept = [bool(re.fullmatch(r"\{\w+\}", a)) for a in (rest.split(":") if rest else [])]
    if name == "k-anonymity" and len(vals) == 1:
        return f"{vals[0]}-anonymity"
    if name in ("distinct-l-diversity", "entropy-l-diversity") and len(vals) == 1:
        return f"{name.split('-')[0]} {vals[0]}-diversity"
    if name == "recursive-l-diversity" and len(vals) == 2:
        return f"recursive ({vals[0]}, {vals[1]})-diversity"
    distances = {"t-closeness": "hierarchical distance", "t-closeness-ordered": "ordered distance",
                 "t-closeness-greedy": "greedy distance"}
    if name in distances and len(vals) == 1:
        return f"t-closeness ({distances[name]})" if swept[0] else f"t-closeness (t = {vals[0]}, {distances[name]})"
    if name == "alpha-k" and len(vals) == 2:
        alpha = "\u03b1" if swept[0] else f"\u03b1 = {vals[0]}"
        k = "k" if swept[1] else f"k = {vals[1]}"
        return f"({alpha}, {k})-anonymity"
    return text


def privacy_models(options):
    """The models of every --privacy-model in a harness command line, in order."""
    models = []
    for i, token in enumerate(options):
        if token == "--privacy-model" and i + 1 < len(options):
            models.append(options[i + 1])
        elif token.startswith("--privacy-model="):
            models.append(token.split("=", 1)[1])
    return models


def series_name(mode, models):
    """The legend name of a mode's runs, given the model names of the sweep's options."""
    if mode in MODEL_MODES and models:
        joined = " + ".join(models)
        return f"full-domain {joined}" if mode == "44" else f"linkage of full-domain {joined}"
    return algorithm_name(mode)


# --- Figures of results.json -------------------------------------------------

class Metric:
    def __init__(self, key, title, quantity, unit, kind, short=None):
        self.key, self.title, self.quantity, self.unit, self.kind = key, title, quantity, unit, kind
        self.short = short or title  # in the titles of the trade-off panels

    @property
    def axis_label(self):
        return f"{self.quantity}\n({self.unit})"


# kind: "utility" and "privacy" enter the trade-off figure (lower is better for
# both); "count" is a raw count drawn beside its share; "other" is drawn alone.
KNOWN_METRICS = [
    Metric("average_relative_error", "Average relative error", "average relative error",
           "share of the true count", "utility", "Relative error"),
    Metric("information_loss", "Information loss", "information loss", "0 exact \u2013 1 fully generalized",
           "utility"),
    Metric("distortion", "Sensitive distortion", "distortion", "0 kept \u2013 1 replaced by the top", "utility"),
    Metric("breach_groups", "Groups with a privacy breach", "groups in breach", "groups", "count"),
    Metric("breach_share", "Share of groups in breach", "groups in breach / groups", "share, 0\u20131", "privacy",
           "breach share"),
    Metric("linked_tuples", "Tuples linked above 1/l", "linked tuples", "tuples", "count"),
    Metric("linked_proportion", "Share of tuples linked above 1/l", "linked tuples / tuples", "share, 0\u20131",
           "privacy", "linked share"),
    Metric("average_credibility", "Average credibility of the linked tuples", "average linkage probability",
           "probability", "other"),
    Metric("average_group_size", "Average group size", "average group size", "tuples", "other"),
    Metric("suppressed_tuples", "Suppressed tuples", "suppressed tuples", "tuples", "other"),
]

# Figures other parts of the harness may add to results.json, recognised by
# their names: (pattern, kind, quantity, unit). The first match names a key;
# "utility" and "privacy" figures must be ones where lower is better.
PATTERN_METRICS = [
    (r"discernib", "utility", "discernibility", "tuples\u00b2, sum of squared group sizes"),
    (r"c_?avg|normali[sz]ed_average", "utility", "normalized average group size", "C_avg, 1 ideal"),
    (r"entropy", "utility", "non-uniform entropy", "information units"),
    # Precision may count up (1 = nothing generalized): drawn, but kept out of the trade-off.
    (r"precision", "other", "generalization precision", "0\u20131"),
    (r"(max|highest).*risk|risk.*(max|highest)", "privacy", "highest re-identification risk", "probability"),
    (r"(average|mean).*risk|risk.*(average|mean)", "privacy", "average re-identification risk", "probability"),
    (r"(risk|reident).*(share|above|exceed)|(share|above|exceed).*risk", "privacy", "records above the risk threshold",
     "share, 0\u20131"),
    (r"unique", "count", "sample uniques", "records"),
]

# Keys never drawn: times, the per-set statistics of the linkage listing and
# the largest groups (the CSV keeps them all).
SKIPPED = re.compile(r"^(report\.)?(times|signature_sets|estimate_error|largest_groups|levels|provenance)\b")
KNOWN_BY_KEY = {m.key: m for m in KNOWN_METRICS}
SHARES = {"breach_groups": "breach_share", "linked_tuples": "linked_proportion"}


def derive_shares(figures):
    """Adds breach_share = breach_groups / groups (also under report.) in place."""
    for prefix in ("", "report."):
        breach, groups = figures.get(prefix + "breach_groups"), figures.get(prefix + "groups")
        if isinstance(breach, (int, float)) and isinstance(groups, (int, float)) and groups > 0:
            figures[prefix + "breach_share"] = breach / groups


def value_of(row, key):
    """A row's figure: its own key, or the report's (mode 53) when it has none."""
    v = row.get(key, "")
    if v == "" or v is None:
        v = row.get("report." + key, "")
    try:
        v = float(v)
    except (TypeError, ValueError):
        return None
    return v if math.isfinite(v) else None


def metrics_present(rows, figure_keys):
    """The metrics some row holds: the known ones in their order, then the
    figures recognised by name, in the order of `figure_keys`."""
    found = []
    for m in KNOWN_METRICS:
        values = [v for v in (value_of(r, m.key) for r in rows) if v is not None]
        if values and (any(values) or m.key not in ("distortion", "suppressed_tuples")):
            found.append(m)  # (a panel of zeros says nothing)
    seen = set(KNOWN_BY_KEY)
    for k in figure_keys:
        base = k[len("report."):] if k.startswith("report.") else k
        if base in seen or SKIPPED.match(k) or all(value_of(r, base) is None for r in rows):
            continue
        seen.add(base)
        for pattern, kind, quantity, unit in PATTERN_METRICS:
            if re.search(pattern, base):
                found.append(Metric(base, quantity[0].upper() + quantity[1:], quantity, unit, kind))
                break
    return found


# --- Parameters ----------------------------------------------------------------

PARAM_LABELS = {
    "k": ("k", "minimum group size, tuples"),
    "l": ("l", "sensitive values per group; breach bar 1/l"),
    "alpha": ("\u03b1", "largest share of sensitive tuples in a group"),
    "epsilon": ("\u03b5", "error bound of the signature sample size"),
    "delta": ("\u03b4", "failure probability of the sample size"),
    "selectivity": ("selectivity", "share of value combinations a query covers"),
    "noOfQuery": ("queries", "number in the workload"),
    "queryDimension": ("query dimension", "QI attributes per query"),
    "ruleConfidence": ("rule confidence", "of the negative association rules, 0\u20131"),
    "supportConfidence": ("support confidence", "probability behind the rules' supports"),
    "noOfTuple": ("rows", "tuples read"),
    "senLow": ("lowest sensitive code", "code"),
    "senHigh": ("highest sensitive code", "code"),
}

# Parameters of --privacy-model values, by model and position.
MODEL_PARAMS = {
    "k-anonymity": [("k", "minimum group size, tuples")],
    "distinct-l-diversity": [("l", "distinct sensitive values per group")],
    "entropy-l-diversity": [("l", "entropy diversity per group")],
    "recursive-l-diversity": [("c", "recursive diversity constant"), ("l", "diversity per group")],
    "t-closeness": [("t", "largest distance to the table's distribution")],
    "t-closeness-ordered": [("t", "largest distance to the table's distribution")],
    "t-closeness-greedy": [("t", "largest distance to the table's distribution")],
    "alpha-k": [("\u03b1", "largest share of sensitive tuples"), ("k", "minimum group size, tuples")],
}


def param_label(name, option_templates):
    """The axis label of a swept parameter: a conf.txt field or a placeholder in the options."""
    if name in PARAM_LABELS:
        symbol, unit = PARAM_LABELS[name]
        return f"{symbol} ({unit})"
    for text in privacy_models(option_templates):
        model, _, rest = text.partition(":")
        for i, arg in enumerate(rest.split(":") if rest else []):
            if arg == "{" + name + "}" and model in MODEL_PARAMS and i < len(MODEL_PARAMS[model]):
                symbol, unit = MODEL_PARAMS[model][i]
                return f"{symbol} ({unit})"
    for i, token in enumerate(option_templates):
        if "{" + name + "}" in token:
            option = token.split("=", 1)[0] if token.startswith("--") else (
                option_templates[i - 1] if i > 0 else token)
            return f"{name} (value of {option})"
    return name


def short_param(name):
    return PARAM_LABELS.get(name, (name, ""))[0]


# --- Series ----------------------------------------------------------------------

def as_number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def aggregate(values):
    """(mean, lowest, highest, count) of the repetitions of one point."""
    lo, hi = min(values), max(values)
    return min(max(sum(values) / len(values), lo), hi), lo, hi, len(values)  # the mean rounded into its range


class Series:
    """One line of a panel: at each x the mean, lowest and highest value over
    the repetitions. `labels` holds (name, value of the second parameter) of
    every series it stands for (several when identical series are merged)."""

    def __init__(self, label, style, points):
        self.labels = [label]
        self.style = style  # (release, drawn as a linkage run, shade index, shade count)
        self.points = points  # [(x, mean, lowest, highest, count)]

    def same_as(self, other):
        """Same x values (the first field of a point) and the same figures."""
        if len(self.points) != len(other.points):
            return False
        return all(a[0] == b[0] and all(math.isclose(u, v, rel_tol=1e-9, abs_tol=1e-12) for u, v in zip(a[1:], b[1:]))
                   for a, b in zip(self.points, other.points))


def merge_identical(series):
    """Series with the same points are drawn once, under all their names."""
    merged = []
    for s in series:
        for m in merged:
            if m.same_as(s):
                m.labels += s.labels
                break
        else:
            merged.append(s)
    return merged


class Plan:
    """What the figures of one sweep draw and say."""

    def __init__(self, rows, params, figure_keys, models, option_templates, caption, seeds_note, version):
        self.rows = [r for r in rows if r["status"] == "ok"]
        self.params = params  # [(name, values)]
        self.x_name = params[0][0]
        self.p2 = params[1] if len(params) > 1 else None
        self.models = models
        self.option_templates = option_templates
        self.caption = caption
        self.seeds_note = seeds_note
        self.version = version
        self.metrics = metrics_present(self.rows, figure_keys)
        self.repeated = any(int(r.get("repetition") or 1) > 1 for r in self.rows)
        values = []
        for r in self.rows:
            if r[self.x_name] not in values:
                values.append(r[self.x_name])
        if all(as_number(v) is not None for v in values):
            self.xpos, self.xcategories = {v: as_number(v) for v in values}, None
        else:  # drawn in sweep order, labelled with the values
            self.xpos, self.xcategories = {v: float(i) for i, v in enumerate(values)}, values

    @property
    def x_label(self):
        return param_label(self.x_name, self.option_templates)

    def label(self, labels):
        """The legend entry of a series: its name and second-parameter value,
        or all of them for merged series ('anatomy, k = 5, 10 (identical)')."""
        names, values = [], {}
        for name, p2value in labels:
            if name not in values:
                names.append(name)
                values[name] = []
            if p2value is not None:
                values[name].append(p2value)
        parts = [f"{n}, {short_param(self.p2[0])} = {', '.join(values[n])}" if values[n] else n for n in names]
        return "; ".join(parts) + (" (identical)" if len(labels) > 1 else "")

    def shade(self, p2value):
        values = self.p2[1] if self.p2 else [None]
        return (values.index(p2value) if p2value in values else 0), len(values)

    def series(self, metric):
        groups = {}
        for r in self.rows:
            v = value_of(r, metric.key)
            if v is None:
                continue
            p2value = r[self.p2[0]] if self.p2 else None
            groups.setdefault((r["mode"], p2value), {}).setdefault(self.xpos[r[self.x_name]], []).append(v)
        out = []
        for (mode, p2value), by_x in groups.items():
            release, role = MODES.get(mode, (mode, "evaluation"))
            points = [(x, *aggregate(vs)) for x, vs in sorted(by_x.items())]
            out.append(Series((series_name(mode, self.models), p2value),
                              (release, role == "linkage", *self.shade(p2value)), points))
        return merge_identical(out)


def release_label(release, models):
    if release == "t-closeness" and models:
        return "full-domain " + " + ".join(models)
    return RELEASE_NAMES.get(release, release)


# --- Drawing -----------------------------------------------------------------------

FONT = 8  # points, at print size
DPI = 300  # of the PNGs
SINGLE_WIDTH = 3.5  # inches: one column of a two-column page
DOUBLE_WIDTH = 7.2  # inches: the full text width
PANEL_HEIGHT = 2.1  # inches


def _setup():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams.update({
        "font.family": "DejaVu Sans", "font.size": FONT, "axes.titlesize": FONT, "axes.labelsize": FONT,
        "xtick.labelsize": FONT - 1, "ytick.labelsize": FONT - 1, "legend.fontsize": FONT - 1,
        "lines.linewidth": 1.2, "lines.markersize": 4, "axes.grid": True, "grid.alpha": 0.3,
        # Text stays text in the SVG (editable, searchable); the ids stay the same from run to run.
        "svg.fonttype": "none", "svg.hashsalt": "microanon-sweep",
    })
    return plt


def style_kwargs(style):
    """Colour and marker of the release (lightened for the later values of the
    second parameter); dashed with open markers for a linkage run."""
    release, linkage, index, count = style
    colour, marker = STYLES.get(release, ("#555555", "x"))
    if count > 1 and index > 0:
        f = 0.6 * index / (count - 1)
        colour = "#%02x%02x%02x" % tuple(int(c + (255 - c) * f) for c in
                                         (int(colour[i:i + 2], 16) for i in (1, 3, 5)))
    return dict(color=colour, marker=marker, linestyle="--" if linkage else "-",
                markerfacecolor="white" if linkage else colour, markeredgecolor=colour)


def wrap(text, width_in, size):
    # DejaVu Sans averages about half an em per character of running text.
    return textwrap.wrap(text, max(20, int(width_in * 72 / (size * 0.5))))


class Layout:
    """A figure of panels at print size: the panels, one legend below them and
    the caption under it, all placed in inches."""

    LEFT, RIGHT, TOP, WSPACE, HSPACE, XLABEL = 0.72, 0.12, 0.3, 0.78, 0.72, 0.48
    CAPTION_FONT = FONT - 1.5

    def __init__(self, plt, panels, ncols, width, legend_count, caption):
        nrows = math.ceil(panels / ncols)
        self.legend_cols = 1 if width < 5 else 2
        legend_rows = math.ceil(legend_count / self.legend_cols)
        self.caption_lines = wrap(caption, width - 0.2, self.CAPTION_FONT)
        legend_h = legend_rows * 0.17 + (0.2 if legend_rows else 0)
        caption_h = len(self.caption_lines) * self.CAPTION_FONT * 1.3 / 72 + 0.1
        grid_h = nrows * PANEL_HEIGHT + (nrows - 1) * self.HSPACE
        height = self.TOP + grid_h + self.XLABEL + legend_h + caption_h
        self.fig = plt.figure(figsize=(width, height))
        panel_w = (width - self.LEFT - self.RIGHT - (ncols - 1) * self.WSPACE) / ncols
        self.axes = []
        for n in range(panels):
            i, j = divmod(n, ncols)
            x0 = self.LEFT + j * (panel_w + self.WSPACE)
            y0 = height - self.TOP - (i + 1) * PANEL_HEIGHT - i * self.HSPACE
            self.axes.append(self.fig.add_axes([x0 / width, y0 / height, panel_w / width, PANEL_HEIGHT / height]))
        self.width, self.height = width, height
        self.legend_top = (height - self.TOP - grid_h - self.XLABEL) / height
        self.caption_top = caption_h / height

    def finish(self, handles, labels, title=None):
        if handles:
            self.fig.legend(handles, labels, loc="upper center", bbox_to_anchor=(0.5, self.legend_top),
                            ncol=self.legend_cols, frameon=False, title=title, title_fontsize=FONT - 1,
                            handlelength=2.6)
        self.fig.text(0.1 / self.width, self.caption_top, "\n".join(self.caption_lines), ha="left", va="top",
                      fontsize=self.CAPTION_FONT, linespacing=1.3)


def _panel_title(i, count, text):
    return f"({chr(ord('a') + i)}) {text}" if count > 1 else text


def _lower(text):
    return text[0].lower() + text[1:]


def merge_note(plan, panels):
    """'Identical series drawn once: anatomy, k = 5, 10 (a, b).' for the series
    merged in a figure's panels (a list of series lists)."""
    where = {}
    for i, series in enumerate(panels):
        for s in series:
            if len(s.labels) > 1:
                where.setdefault(plan.label(s.labels).replace(" (identical)", ""), []).append(chr(ord("a") + i))
    if not where:
        return ""
    parts = [label + (f" ({', '.join(letters)})" if len(panels) > 1 else "") for label, letters in where.items()]
    return "Identical series drawn once: " + "; ".join(parts) + "."


class Writer:
    def __init__(self, plt, plan, out_dir):
        self.plt, self.plan, self.out_dir, self.written = plt, plan, out_dir, []

    def caption(self, what, *notes):
        """What the figure shows, the sweep's caption, then the figure's own notes."""
        plan = self.plan
        return " ".join(e for e in (what, plan.caption, plan.seeds_note, *notes, f"{plan.version}.") if e)

    def save(self, layout, name, caption):
        for ext in ("png", "svg"):
            path = os.path.join(self.out_dir, f"{name}.{ext}")
            layout.fig.savefig(path, dpi=self.plan.dpi, metadata={"Date": None} if ext == "svg" else None)
            self.written.append(path)
        path = os.path.join(self.out_dir, f"{name}.caption.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(caption + "\n")
        self.written.append(path)
        self.plt.close(layout.fig)

    def x_axis(self, ax):
        from matplotlib.ticker import MaxNLocator
        plan = self.plan
        ax.set_xlabel(plan.x_label)
        if plan.xcategories is not None:
            ax.set_xticks(range(len(plan.xcategories)))
            ax.set_xticklabels(plan.xcategories)
        elif all(float(x).is_integer() for x in plan.xpos.values()):
            ax.xaxis.set_major_locator(MaxNLocator(integer=True))

    def metric_figure(self, name, metrics, width):
        """One panel per metric, two to a row, with one legend below."""
        plan = self.plan
        panels = [(m, plan.series(m)) for m in metrics]
        panels = [(m, s) for m, s in panels if s]
        if not panels:
            return
        labels = []
        for _, series in panels:
            for s in series:
                if plan.label(s.labels) not in labels:
                    labels.append(plan.label(s.labels))
        titles = [_lower(m.title) if i else m.title for i, (m, _) in enumerate(panels)]
        what = ", ".join(titles[:-1]) + " and " + titles[-1] if len(titles) > 1 else titles[0]
        caption = self.caption(f"{what} against {short_param(plan.x_name)}.", merge_note(plan, [s for _, s in panels]))
        layout = Layout(self.plt, len(panels), 1 if len(panels) == 1 else 2, width, len(labels), caption)
        handles = {}
        for i, (ax, (metric, series)) in enumerate(zip(layout.axes, panels)):
            for s in series:
                kw = style_kwargs(s.style)
                xs, ys = [p[0] for p in s.points], [p[1] for p in s.points]
                line, = ax.plot(xs, ys, **kw)
                if plan.repeated:
                    ax.errorbar(xs, ys, yerr=[[p[1] - p[2] for p in s.points], [p[3] - p[1] for p in s.points]],
                                fmt="none", ecolor=kw["color"], elinewidth=0.8, capsize=2)
                handles.setdefault(plan.label(s.labels), line)
            ax.set_ylabel(metric.axis_label)
            ax.set_title(_panel_title(i, len(panels), metric.title))
            self.x_axis(ax)
        layout.finish([handles[lab] for lab in labels], labels)
        self.save(layout, name, caption)

    def tradeoff_figure(self, width):
        """Each utility figure against each privacy figure, one curve per release."""
        plan = self.plan
        utility = [m for m in plan.metrics if m.kind == "utility"]
        privacy = [m for m in plan.metrics if m.kind == "privacy"]
        entries, mismatched = tradeoff_points(plan)
        panels = []
        for u in utility:
            for p in privacy:
                curves = {}
                for e in entries:
                    f = e["figures"]
                    if u.key in f and p.key in f:
                        curves.setdefault((e["release"], e["p2"]), {}).setdefault(e["x"], (e["xtext"], []))[1].append(
                            (f[p.key], f[u.key]))
                series = []
                for (release, p2value), by_x in curves.items():
                    # A point: (value of the swept parameter, then privacy and
                    # utility as mean, lowest, highest over the repetitions).
                    points = [(xtext, *aggregate([a for a, _ in pairs])[:3], *aggregate([b for _, b in pairs])[:3])
                              for _, (xtext, pairs) in sorted(by_x.items())]
                    series.append(Series((release_label(release, plan.models), p2value),
                                         (release, release == "top-down-linkage", *plan.shade(p2value)), points))
                if series:
                    panels.append((u, p, merge_identical(series)))
        if not panels:
            return
        labels = []
        for _, _, series in panels:
            for s in series:
                if plan.label(s.labels) not in labels:
                    labels.append(plan.label(s.labels))
        what = (f"Privacy against utility: each curve follows {short_param(plan.x_name)}, and each point is "
                "labelled with its value; lower left is better on both axes.")
        notes = ["The utility figures and the breach share come from the evaluation run, the linked share from the "
                 "linkage run of the same release (the same published table) at the same point.",
                 merge_note(plan, [s for _, _, s in panels])]
        if mismatched:
            notes.append("Linked shares left out where the two runs published different tables: "
                         + ", ".join(mismatched) + ".")
        caption = self.caption(what, *notes)
        layout = Layout(self.plt, len(panels), min(len(privacy), 3), width, len(labels), caption)
        handles = {}
        for i, (ax, (u, p, series)) in enumerate(zip(layout.axes, panels)):
            for s in series:
                kw = style_kwargs(s.style)
                xs, ys = [pt[1] for pt in s.points], [pt[4] for pt in s.points]
                line, = ax.plot(xs, ys, **kw)
                if plan.repeated:
                    ax.errorbar(xs, ys, xerr=[[pt[1] - pt[2] for pt in s.points], [pt[3] - pt[1] for pt in s.points]],
                                yerr=[[pt[4] - pt[5] for pt in s.points], [pt[6] - pt[4] for pt in s.points]],
                                fmt="none", ecolor=kw["color"], elinewidth=0.7, capsize=1.5)
                for pt in s.points:
                    ax.annotate(pt[0], (pt[1], pt[4]), xytext=(3, 2), textcoords="offset points", fontsize=FONT - 2,
                                color=kw["color"])
                handles.setdefault(plan.label(s.labels), line)
            ax.set_xlabel(p.axis_label.replace("\n", " "))
            ax.set_ylabel(u.axis_label)
            ax.set_title(_panel_title(i, len(panels), f"{u.short} vs. {_lower(p.short)}"), fontsize=FONT - 0.5)
        layout.finish([handles[lab] for lab in labels], labels,
                      title=f"points labelled with {short_param(plan.x_name)}")
        self.save(layout, "tradeoff", caption)


def tradeoff_points(plan):
    """One entry per release, point and repetition with every figure of its
    runs: an evaluation run is joined with the linkage run of the same release
    when both published the same table; returns the entries and the names of
    the releases whose two runs published different tables."""
    keyed = {}
    for r in plan.rows:
        release, role = MODES.get(r["mode"], (r["mode"], "evaluation"))
        p2value = r[plan.p2[0]] if plan.p2 else None
        key = (release, tuple(r[n] for n, _ in plan.params), r.get("repetition") or "1")
        entry = keyed.setdefault(key, {"release": release, "p2": p2value, "x": plan.xpos[r[plan.x_name]],
                                       "xtext": r[plan.x_name], "tables": {}, "figures": {}, "linkage": {}})
        entry["tables"][role] = r.get("_published")
        target = entry["figures"] if role != "linkage" else entry["linkage"]
        for m in plan.metrics:
            v = value_of(r, m.key)
            if v is not None:
                target[m.key] = v
    mismatched = set()
    for entry in keyed.values():
        t = entry["tables"]
        if "evaluation" in t and "linkage" in t and (t["evaluation"] is None or t["evaluation"] != t["linkage"]):
            mismatched.add(release_label(entry["release"], plan.models))
            entry["linkage"] = {}
        for k, v in entry["linkage"].items():
            entry["figures"].setdefault(k, v)  # the evaluation's own figures first
    return list(keyed.values()), sorted(mismatched)


def draw(rows, params, figure_keys, models, option_templates, texts, out_dir, dpi=DPI):
    """Draws every figure of the sweep into out_dir; returns the files written.
    texts: the sweep's "caption", the "seeds" note and the harness "version"."""
    plt = _setup()
    plan = Plan(rows, params, figure_keys, models, option_templates, texts["caption"], texts["seeds"],
                texts["version"])
    plan.dpi = dpi
    writer = Writer(plt, plan, out_dir)
    by_key = {m.key: m for m in plan.metrics}
    overview = [by_key[k] for k in ("average_relative_error", "information_loss", "breach_share",
                                    "linked_proportion") if k in by_key]
    if overview:
        writer.metric_figure("overview", overview, DOUBLE_WIDTH)
    beside = {share for count, share in SHARES.items() if count in by_key}
    for m in plan.metrics:
        if m.key in SHARES:
            pair = [m] + ([by_key[SHARES[m.key]]] if SHARES[m.key] in by_key else [])
            writer.metric_figure(m.key, pair, DOUBLE_WIDTH if len(pair) > 1 else SINGLE_WIDTH)
        elif m.key not in beside:
            writer.metric_figure(m.key, [m], SINGLE_WIDTH)
    writer.tradeoff_figure(DOUBLE_WIDTH)
    return writer.written
