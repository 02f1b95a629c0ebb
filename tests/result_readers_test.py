"""The result files read by the tools they are written for.

Runs the grovan binary on the built-in data set with every method and on
data files of tied, random, reversing and oddly named cases, then:
  - Python's json and scipy read every JSON line; is_valid_linkage holds,
    dendrogram, fcluster and cophenet take the merges as they are, and the
    levels, rebuilt into the link table, are the values the report prints;
  - R builds an hclust from each line, and its cutree agrees with scipy's
    fcluster;
  - ape's read.tree reads every Newick line with the whole names as its
    leaves, and its cophenetic distances are twice the merge levels;
  - xmllint --noout accepts every picture and rsvg-convert renders it.

Usage: result_readers_test.py WORK_FOLDER GROVAN_COMMAND...  Exits 77 (skipped)
when a reader is missing, unless GROVAN_REQUIRE_READERS or CI is set, when
a missing reader is a failure.
"""

import json
import math
import os
import random
import shutil
import subprocess
import sys

SKIPPED = 77


def readers_required():
    return bool(os.environ.get("GROVAN_REQUIRE_READERS") or os.environ.get("CI"))


def missing(what):
    if readers_required():
        sys.exit(f"result readers: {what} is missing, and this run must have every reader")
    print(f"result readers: {what} is missing; skipped")
    sys.exit(SKIPPED)


try:
    import numpy
    from scipy.cluster import hierarchy
except ImportError as error:
    missing(f"scipy or numpy ({error})")

for tool in ("Rscript", "xmllint", "rsvg-convert"):
    if shutil.which(tool) is None:
        missing(tool)
if subprocess.run(["Rscript", "-e", "library(ape)"], capture_output=True).returncode != 0:
    missing("R's package ape")

WORK, GROVAN = sys.argv[1], sys.argv[2:]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


# ------------------------------------------------------------------ runs

def answers(method, metric, alpha=None):
    """The answer lines of one analysis; the median, centroid and Ward's
    methods (and the fractional codes above 5) ask no metric."""
    lines = [str(method)]
    if method == 8:
        lines.append(str(alpha))
    if not (5 <= method < 8):
        lines.append(str(metric))
    return lines


def session(analyses):
    lines = []
    for k, analysis in enumerate(analyses):
        lines += answers(*analysis)
        lines.append("Y" if k + 1 < len(analyses) else "N")
    return "\n".join(lines) + "\n"


EVERY_METHOD = [(m, k) for m in (1, 2, 3, 4) for k in (1, 2, 3)] + [
    (5, 2), (6, 2), (7, 2), (8, 1, 0.6), (8, 2, 0.65), (8, 3, 0.7), (7.5, 2)]


def write_data(name, rows, header=None):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        if header:
            out.write(header + "\n")
        for row in rows:
            out.write(", ".join(row) + "\n")
    return path


rng = random.Random(26)
# ape reads a quoted name with its quotes, and a doubled quote inside as
# NA: no name here holds a quote (the unit tests write those).
odd_names = ["North Carolina", "\"a, b\"", "f(x)", "[note]", "k:v", "s;t", "Station_1",
             "Station_2", "Station_10", "Genève", "東京", "Zürich—Ost  Mitte"]
odd_rows = [[name] + [f"{rng.gauss(0, 1):.4f}" for _ in range(3)] for name in odd_names]
tied_rows = [[f"T{i}"] + [str(rng.randint(0, 2)) for _ in range(3)] for i in range(1, 41)]
random_rows = [[f"Case {i}"] + [f"{rng.gauss(0, 1):.5f}" for _ in range(4)]
               for i in range(1, 151)]
# Three cases at the corners of a narrow triangle, and a far one: the
# centroid and median methods merge the close pair, then go down.
reversing_rows = [["P", "0", "0"], ["Q", "1", "0"], ["R", "0.5", "0.8"], ["S", "6", "5"]]

RUNS = [
    ("builtin", None, EVERY_METHOD),
    ("odd", write_data("odd.csv", odd_rows, "name, x, y, z"), [(1, 2), (7, 2), (4, 3)]),
    ("tied", write_data("tied.csv", tied_rows), [(1, 1), (2, 3), (3, 1), (5, 2), (6, 2), (7, 2)]),
    ("random", write_data("random.csv", random_rows), [(1, 2), (4, 2), (7, 2), (8, 2, 0.62)]),
    ("reversing", write_data("reversing.csv", reversing_rows), [(5, 2), (6, 2), (2, 2)]),
]


def run(name, data, analyses):
    base = os.path.join(WORK, name)
    command = GROVAN + ["--printer", base + ".prn", "--json", base + ".jsonl",
               "--newick", base + ".nwk", "--svg", base + ".svg"]
    if data:
        command += ["--data", data]
        if name == "odd":
            command.append("--names")
    done = subprocess.run(command, input=session(analyses).encode(), capture_output=True,
                          timeout=120)
    if not check(done.returncode == 0, f"{name}: exit code {done.returncode}: {done.stderr!r}"):
        return [], "", []
    with open(base + ".jsonl", encoding="utf-8") as lines:
        records = [json.loads(line) for line in lines]
    with open(base + ".prn", encoding="utf-8", errors="replace", newline="") as printer:
        report = printer.read()
    check(len(records) == len(analyses), f"{name}: {len(records)} lines for {len(analyses)}")
    pictures = [base + ".svg"] + [f"{base}-{n}.svg" for n in range(2, len(analyses) + 1)]
    return records, report, pictures


# ------------------------------------------------------------ the checks

def printed_link_tables(report):
    """Each report's link table: (absorbed name, partner name, level text)
    for every line; None for a report with IER not 0."""
    tables = []
    for block in report.split("HIERARCHIAL CLUSTER ANALYSIS")[1:]:
        lines = block.split("\r\n")
        if "*** DENDROGRAM NOT VALID ***" in lines:
            tables.append(None)
            continue
        start = lines.index("---- links with ----       At distance") + 1
        table = []
        for line in lines[start:]:
            if not line:
                break
            # Two zones of 14 columns for the names, then the level; where a
            # name is not ASCII only the level is read.
            names = (line[0:14].rstrip(), line[14:28].rstrip()) if line.isascii() else (None, None)
            table.append((*names, line.split()[-1]))
        tables.append(table)
    return tables


def seven_digits(value):
    """The report's seven significant digits, as a number."""
    return float(f"{value:.7g}")


def check_linkage(where, record, table):
    n = len(record["cases"])
    Z = numpy.array(record["merges"], dtype=float)
    check(Z.shape == (n - 1, 4), f"{where}: merges of shape {Z.shape}")
    levels_not_negative = bool((Z[:, 2] >= 0).all())
    if levels_not_negative:
        check(hierarchy.is_valid_linkage(Z), f"{where}: not a valid linkage")
    else:
        # scipy refuses negative levels; the rest of the matrix must hold.
        check(hierarchy.is_valid_linkage(numpy.column_stack([Z[:, :2], abs(Z[:, 2]), Z[:, 3]])),
              f"{where}: not a valid linkage but for its negative levels")
    hierarchy.dendrogram(Z, no_plot=True)
    hierarchy.fcluster(Z, 2, criterion="maxclust")
    if levels_not_negative:
        hierarchy.cophenet(Z)
    check((record["order"] is None) == (record["ier"] != 0), f"{where}: order and ier disagree")
    if record["order"] is not None:
        check(sorted(record["order"]) == list(range(n)), f"{where}: order is no permutation")
    # The link table rebuilt from the merges: a cluster stands for its
    # smallest case, the larger of the two is the one absorbed.
    smallest = list(range(n))
    rebuilt = {}
    for a, b, level, _ in record["merges"]:
        low, high = sorted((smallest[int(a)], smallest[int(b)]))
        smallest.append(low)
        rebuilt[high] = (low, level)
    check(sorted(rebuilt) == list(range(1, n)), f"{where}: a case absorbed twice or never")
    if table is None:
        check(record["ier"] != 0, f"{where}: no link table with IER 0")
        return
    names = [name[:8] for name in record["cases"]]
    check(len(table) == n - 1, f"{where}: {len(table)} printed links for {n} cases")
    for i, (absorbed, partner, printed) in enumerate(table, start=1):
        low, level = rebuilt.get(i, (None, None))
        # The names as the report cuts them to 8 characters.
        same_names = absorbed is None or (absorbed, partner) == (names[i], names[low])
        check(same_names and float(printed) == seven_digits(level),
              f"{where}: printed link {absorbed} {partner} {printed}, merges give "
              f"{names[i]} {names[low] if low is not None else None} {level}")


def r_strings(values):
    return "c(" + ", ".join(json.dumps(v, ensure_ascii=False) for v in values) + ")"


def check_r_and_ape(where, records, newick_path):
    """One R session for a file: an hclust and cutree for each line, and
    ape's reading of every tree."""
    script = ["suppressMessages(library(ape))", "options(digits = 17)",
              f"trees <- read.tree({json.dumps(newick_path)})",
              "if (inherits(trees, 'phylo')) trees <- list(trees)",
              "cat('trees', length(trees), '\\n')"]
    for k, record in enumerate(records):
        n = len(record["cases"])
        merge = [[-(int(x) + 1) if x < n else int(x) - n + 1 for x in row[:2]]
                 for row in record["merges"]]
        order = [p + 1 for p in record["order"]] if record["order"] else list(range(1, n + 1))
        script += [
            f"h <- structure(list(merge = matrix(c({', '.join(str(m) for pair in merge for m in pair)}),"
            f" ncol = 2, byrow = TRUE), height = c({', '.join(repr(r[2]) for r in record['merges'])}),"
            f" order = c({', '.join(map(str, order))}), labels = {r_strings(record['cases'])},"
            " method = 'grovan'), class = 'hclust')",
        ]
        # scipy's maxclust never makes more than n - 2 clusters.
        for clusters in range(2, min(n - 2, 6) + 1):
            script.append(f"cat('cut {k} {clusters}', cutree(h, k = {clusters}), '\\n')")
        script += [
            f"t <- trees[[{k + 1}]]",
            "writeLines(paste('tips', " + str(k) + ", paste(t$tip.label, collapse = '\\t')))",
            "t$tip.label <- sub(\"^'(.*)'$\", '\\\\1', t$tip.label)",
            f"d <- cophenetic(t)[{r_strings(record['cases'])}, {r_strings(record['cases'])}]",
            f"cat('cophenetic {k}', format(d[lower.tri(d)], digits = 17), '\\n')",
        ]
    done = subprocess.run(["Rscript", "-"], input="\n".join(script).encode(),
                          capture_output=True, timeout=300)
    if not check(done.returncode == 0, f"{where}: R failed: {done.stderr.decode()[-2000:]}"):
        return
    output = done.stdout.decode("utf-8").splitlines()
    check(f"trees {len(records)} " in output, f"{where}: ape read {output[:1]} for {len(records)}")
    global cuts_compared
    for k, record in enumerate(records):
        read = set()
        n = len(record["cases"])
        Z = numpy.array(record["merges"], dtype=float)
        levels = Z[:, 2]
        distinct = len(set(levels.tolist())) == len(levels) and bool((numpy.diff(levels) > 0).all())
        for line in output:
            words = line.split()
            if len(words) > 2 and words[:2] == ["cut", str(k)] and distinct:
                clusters = int(words[2])
                r_cut = [int(w) for w in words[3:]]
                scipy_cut = hierarchy.fcluster(Z, clusters, criterion="maxclust").tolist()
                cuts_compared += 1
                check(same_partition(r_cut, scipy_cut),
                      f"{where} line {k}: cutree {r_cut} and fcluster {scipy_cut} for {clusters}")
            if line.startswith(f"tips {k} "):
                read.add("tips")
                tips = [unquoted(tip) for tip in line[len(f"tips {k} "):].split("\t")]
                check(sorted(tips) == sorted(record["cases"]),
                      f"{where} line {k}: ape's leaves {tips} are not {record['cases']}")
            if words[:2] == ["cophenetic", str(k)]:
                read.add("cophenetic")
                ape = [float(w) for w in words[2:]]
                # The merge level of every pair, in the order of R's lower
                # triangle (column by column).
                level = merge_levels(record)
                expected = [2 * level[i][j] for j in range(n) for i in range(j + 1, n)]
                check(len(ape) == len(expected) and all(
                    math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-12) for x, y in zip(ape, expected)),
                    f"{where} line {k}: cophenetic {ape[:6]} is not twice the levels {expected[:6]}")
        check(read == {"tips", "cophenetic"}, f"{where} line {k}: R gave only {read}")


def unquoted(label):
    """A leaf's name as ape gives it, without the quotes it keeps."""
    return label[1:-1] if len(label) >= 2 and label[0] == label[-1] == "'" else label


def same_partition(x, y):
    pairs = set(zip(x, y))
    return len(pairs) == len(set(x)) == len(set(y))


def merge_levels(record):
    n = len(record["cases"])
    members = [[c] for c in range(n)]
    level = [[0.0] * n for _ in range(n)]
    for a, b, height, _ in record["merges"]:
        for i in members[int(a)]:
            for j in members[int(b)]:
                level[i][j] = level[j][i] = height
        members.append(members[int(a)] + members[int(b)])
    return level


def check_pictures(where, pictures):
    for picture in pictures:
        done = subprocess.run(["xmllint", "--noout", picture], capture_output=True)
        check(done.returncode == 0, f"{where}: xmllint refuses {picture}: {done.stderr!r}")
        png = picture[:-4] + ".png"
        done = subprocess.run(["rsvg-convert", "-o", png, picture], capture_output=True)
        check(done.returncode == 0 and os.path.getsize(png) > 0,
              f"{where}: rsvg-convert cannot render {picture}: {done.stderr!r}")


reversals = 0
cuts_compared = 0
for name, data, analyses in RUNS:
    records, report, pictures = run(name, data, analyses)
    if not records:
        continue
    tables = printed_link_tables(report)
    check(len(tables) == len(records), f"{name}: {len(tables)} reports, {len(records)} lines")
    for k, (record, table) in enumerate(zip(records, tables)):
        check_linkage(f"{name} line {k}", record, table)
        reversals += record["ier"] >= 1000
    if name == "odd" and records:
        check(records[0]["cases"] == [n.strip('"') for n in odd_names],
              f"odd: the names are {records[0]['cases']}")
    check_r_and_ape(name, records, os.path.join(WORK, name + ".nwk"))
    check_pictures(name, pictures)
check(reversals > 0, "no analysis went down: the reversing data no longer reverses")
check(cuts_compared > 50, f"only {cuts_compared} cuts of R and scipy compared")

for failure in failures:
    print("FAIL:", failure)
print(f"result readers: {len(failures)} failures")
sys.exit(1 if failures else 0)
