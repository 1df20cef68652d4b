#!/usr/bin/env python3
"""Times castorel sql, vb and schema against mdbtools' mdb-schema FILE access in one run and
writes bench/results.md: medians with min-max, ratios, peak memory of the command together
with its engine host, growth per table, the window, and each target with its verdict.

    bench/bench.py [--quick] [--only=TEXT]... [--no-window]     (bench/run builds first)

--quick: 3 runs of each command, no 20,000 tables. --only=TEXT: just the rows whose name
contains TEXT ("Northwind", "query", "queries", "5,000 tables"; repeatable). --no-window:
leave the window out. Every mode rewrites bench/results.md and says which mode it was.

Generated databases are kept in the work folder ($BENCH_WORK, default /tmp/castorel-bench,
shared by the worktrees of this machine) and reused when present. A module too large for
standard output is written into a fresh folder in $BENCH_FILES (default /tmp). The window is
timed with build/default/tests/browser/browser_bench, or $BROWSER_BENCH.
"""
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peak_memory  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
CASTOREL = os.path.join(BUILD, "app", "cli", "castorel")
JETWRITE = os.path.join(BUILD, "tools", "jetwrite", "jetwrite")
WINDOW_BENCH = os.environ.get("BROWSER_BENCH", os.path.join(BUILD, "tests", "browser", "browser_bench"))
NORTHWIND = os.path.normpath(os.path.join(ROOT, "..", "shared", "corpus", "statdata-northwind", "Northwind.mdb"))
RESULTS = os.path.join(ROOT, "bench", "results.md")
OUTPUT = "/dev/null"
WINDOW_TAKES_SIZES = False  # set by measure_window

BIG_QUERY_LENGTH = 62843
MANY_QUERIES = 5000
MANY_QUERIES_TABLES = 10
TABLE_SIZES = [100, 1000, 5000, 20000]
FIELDS, INDEXES = 60, 5

# Targets: median ratio to mdb-schema at most this much.
SMALL_FILES_RATIO = 0.6  # sql and vb on Northwind, the one-big-query and 5,000-query files
TABLES_RATIO = {"sql": 0.3, "vb": 0.3, "schema": 0.5}  # from 100 tables up
MEMORY_LIMIT_MB = 64  # sql, vb and schema at 20,000 tables, command plus host
GROWTH_LIMIT = 1.2  # time per table at 20,000 over that at 1,000
WINDOW_OPEN_LIMIT_MS = {5000: 300, 20000: 1200}
WINDOW_CLICK_LIMIT_MS = 20
WINDOW_MEMORY_LIMIT_MB = 150  # at 20,000 tables

COMMANDS = ["mdb-schema", "sql", "vb", "schema"]
# Timed beside the small files: the command's own start and end, with no engine host and no
# file (`castorel --version`), the floor under every command's time.
START = "start"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


# ---------------------------------------------------------------------------------------
# Databases


def generated_tables(work, n):
    path = os.path.join(work, f"tables-{n}-f{FIELDS}-i{INDEXES}-q{n // 10}.mdb")
    if not os.path.exists(path):
        log(f"writing {path}")
        run([JETWRITE, "--generate-tables", str(n), "--fields", str(FIELDS), "--indexes", str(INDEXES),
             "--queries", str(n // 10), path])
    return path


def many_queries(work):
    path = os.path.join(work, f"queries-{MANY_QUERIES}-tables-{MANY_QUERIES_TABLES}.mdb")
    if not os.path.exists(path):
        log(f"writing {path}")
        run([JETWRITE, "--generate-tables", str(MANY_QUERIES_TABLES), "--fields", str(FIELDS), "--indexes",
             str(INDEXES), "--queries", str(MANY_QUERIES), path])
    return path


def northwind():
    if not os.path.exists(NORTHWIND):
        raise RuntimeError(f"{NORTHWIND} is missing")
    return NORTHWIND


def big_query_description(padding):
    """One 60-field table and one select query of every field, aliased, with a long OR chain
    of comparisons as its WHERE clause; the last literal is lengthened by padding."""
    fields = [{"name": "ID", "type": 4, "attributes": 17}]
    fields += [{"name": f"Field{i:03d}", "type": 10, "size": 50} for i in range(1, FIELDS)]
    clauses = [f'(Orders.Field{1 + i % (FIELDS - 1):03d}="Value{i:05d}")' for i in range(1700)]
    clauses[-1] = clauses[-1][:-2] + "x" * padding + '")'
    rows = [{"attribute": 0, "flag": 0}, {"attribute": 1, "flag": 1}, {"attribute": 3, "flag": 0},
            {"attribute": 5, "name1": "Orders", "order": 1}]
    rows += [{"attribute": 6, "flag": 0, "expression": f"Orders.Field{i:03d}", "name1": f"Column{i:03d}",
              "order": i} for i in range(1, FIELDS)]
    rows += [{"attribute": 8, "expression": " OR ".join(clauses)}, {"attribute": 255}]
    return {"collatingOrder": 1033,
            "tables": [{"name": "Orders", "fields": fields,
                        "indexes": [{"name": "PrimaryKey", "fields": "+ID", "primary": True}]}],
            "queries": [{"name": "Big Query", "rows": rows}]}


def query_lengths(path):
    schema = json.loads(subprocess.run([CASTOREL, "schema", path], check=True, capture_output=True).stdout)
    return [len(q["sql"]) for q in schema["queries"]]


def big_query(work):
    """A file whose one stored query is BIG_QUERY_LENGTH characters of SQL: written once
    unpadded, measured with castorel schema, then written again with the difference added."""
    path = os.path.join(work, f"big-query-{BIG_QUERY_LENGTH}.mdb")
    if os.path.exists(path):
        return path
    log(f"writing {path}")
    description = os.path.join(work, f"big-query-{BIG_QUERY_LENGTH}.{os.getpid()}.json")
    padding = 0
    for _ in range(3):
        with open(description, "w") as f:
            json.dump(big_query_description(padding), f, indent=1)
        temporary = f"{path}.{os.getpid()}.mdb"
        run([JETWRITE, description, temporary])
        (length,) = query_lengths(temporary)
        if length == BIG_QUERY_LENGTH:
            os.replace(temporary, path)
            os.remove(description)
            return path
        padding += BIG_QUERY_LENGTH - length
        os.remove(temporary)
    raise RuntimeError(f"could not write a query of {BIG_QUERY_LENGTH:,} characters into {path}")


# ---------------------------------------------------------------------------------------
# Measuring


def command_line(kind, path, module_files=None):
    """The command of one column; module_files names the first file of a module that has to
    be written in several files (the module generator refuses standard output then)."""
    if kind == "mdb-schema":
        return ["mdb-schema", path, "access"]
    if kind == "vb" and module_files:
        return [CASTOREL, kind, path, "-o", module_files]
    return [CASTOREL, kind, path]


def memory_of_commands(path, files_folder, repeats):
    """Peak memory of each command with its descendants (the largest of `repeats` runs: a
    short-lived host may end between two polls), and the command lines to time: vb goes to
    standard output when the module fits in one file, else to files in files_folder."""
    peaks, lines = {}, {}
    for kind in COMMANDS:
        argv = command_line(kind, path)
        measured = peak_memory.measure(argv, OUTPUT)
        if measured["exit"] != 0 and kind == "vb":
            argv = command_line(kind, path, os.path.join(files_folder, "module.bas"))
            measured = peak_memory.measure(argv, OUTPUT)
        if measured["exit"] != 0:
            raise RuntimeError(f"`{' '.join(os.path.basename(a) for a in argv)}` exited with "
                               f"{measured['exit']}: {measured['stderr']}")
        for _ in range(repeats - 1):
            again = peak_memory.measure(argv, OUTPUT)
            if again["exit"] == 0 and again["total_kb"] > measured["total_kb"]:
                measured = again
        peaks[kind], lines[kind] = measured, argv
    return peaks, lines


def time_commands(work, lines, runs, warmup):
    """hyperfine over the four commands; seconds as {kind: {median, min, max}}."""
    report = os.path.join(work, f"hyperfine.{os.getpid()}.json")
    argv = ["hyperfine", "-N", "--style", "none", "--output", "null", "--warmup", str(warmup), "--runs",
            str(runs), "--export-json", report]
    kinds = [kind for kind in COMMANDS + [START] if kind in lines]
    argv += [" ".join(lines[kind]) for kind in kinds]
    result = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip().splitlines()[-1] if result.stderr.strip() else "hyperfine failed")
    with open(report) as f:
        results = json.load(f)["results"]
    os.remove(report)
    return {kind: {k: r[k] for k in ("median", "min", "max")} for kind, r in zip(kinds, results)}


def window_takes_sizes():
    """True when browser_bench reads its sizes from CASTOREL_BENCH_TABLES (and then reuses the
    tables-N.mdb files of CASTOREL_BENCH_DIR); else it writes 1,000 and 5,000 tables itself."""
    env = dict(os.environ, CASTOREL_BENCH_TABLES="1234", QT_QPA_PLATFORM="offscreen")
    try:
        listed = subprocess.run([WINDOW_BENCH, "--benchmark_list_tests=true"], env=env, capture_output=True,
                                text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return "BM_OpenToFilledLists/1234" in listed.split()


def window_benchmarks(filter_regex, extra=(), env=None):
    """Runs browser_bench once under the memory poller; (benchmarks by name, memory, command)."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"browser-bench-{os.getpid()}.json")
    argv = [WINDOW_BENCH, f"--benchmark_filter={filter_regex}", "--benchmark_out_format=json",
            f"--benchmark_out={report}", *extra]
    saved = dict(os.environ)
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.environ.update(env or {})
    try:
        measured = peak_memory.measure(argv, OUTPUT)
    finally:
        os.environ.clear()
        os.environ.update(saved)
    try:
        with open(report) as f:
            found = json.load(f)["benchmarks"]
        os.remove(report)
    except (OSError, ValueError, KeyError):
        found = []
    by_name = {}
    for b in found:
        if b.get("error_occurred"):
            by_name[b["name"]] = {"error": b.get("error_message", "error")}
        elif b.get("run_type", "iteration") == "iteration":
            by_name[b["name"]] = b
    shown = [f"{k}={v}" for k, v in (env or {}).items()]
    shown += [os.path.basename(a) if a == WINDOW_BENCH else a for a in argv if not a.startswith("--benchmark_out")]
    if measured["exit"] != 0 and not by_name:
        by_name["BM_OpenToFilledLists"] = {"error": f"exit {measured['exit']}: {measured['stderr']}"}
    return by_name, measured, " ".join(shown)


def to_ms(b):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b.get("time_unit", "ns")]
    return b["real_time"] * unit


def measure_window(work, sizes, quick):
    """Open and Tables-click times and peak memory of the window, one process per size."""
    global WINDOW_TAKES_SIZES
    rows = {}
    if not os.access(WINDOW_BENCH, os.X_OK):
        return rows, "browser_bench was not built (Qt Test or Google Benchmark missing)."
    WINDOW_TAKES_SIZES = window_takes_sizes()
    min_time = ["--benchmark_min_time=0.2"] if quick else ["--benchmark_min_time=1"]
    if WINDOW_TAKES_SIZES:
        # browser_bench names its files tables-N.mdb: links to this bench's generated files.
        folder = os.path.join(work, "window")
        os.makedirs(folder, exist_ok=True)
        for n in sizes:
            link = os.path.join(folder, f"tables-{n}.mdb")
            target = generated_tables(work, n)
            if os.path.realpath(link) != os.path.realpath(target):
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(os.path.relpath(target, folder), link)
            rows[n] = window_benchmarks(".*", min_time, {"CASTOREL_BENCH_TABLES": str(n),
                                                         "CASTOREL_BENCH_DIR": folder})
        return rows, ("browser_bench opens this bench's generated files (60 fields, 5 indexes, "
                      "queries N/10), one process per size.")
    note = ("browser_bench writes its own databases inside its process (jetwrite, 60 fields, 5 indexes, "
            "no queries) and offers 1,000 and 5,000 tables only, so its peak includes writing the "
            "database and 20,000 tables is not measured.")
    for n in [s for s in sizes if s in (1000, 5000)]:
        pattern = f"BM_OpenToFilledLists/{n}$" + ("|BM_TablesClick" if n == 1000 else "")
        rows[n] = window_benchmarks(pattern, min_time)
    return rows, note


# ---------------------------------------------------------------------------------------
# Report


def ms(seconds):
    value = seconds * 1000
    return f"{value:,.0f}" if value >= 100 else f"{value:.1f}"


def ratio_text(r):
    return f"{r:.2f}x"


def machine_line():
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        total = int(f.readline().split()[1]) / 1048576
    load = os.getloadavg()[0]
    return (f"{os.cpu_count()} cores, {total:.0f} GiB, {cpu}, Linux {platform.release()}; "
            f"load average {load:.1f} at the start")


def filesystem_of(folder):
    """The type of the file system holding folder, from /proc/mounts (the longest mount point)."""
    best, kind = "", "unknown file system"
    real = os.path.realpath(folder)
    with open("/proc/mounts") as mounts:
        for line in mounts:
            parts = line.split()
            point = parts[1]
            if (real == point or real.startswith(point.rstrip("/") + "/")) and len(point) > len(best):
                best, kind = point, parts[2]
    return kind


def describe_commit():
    try:
        head = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h %s"], capture_output=True,
                              text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True, check=True).stdout.strip()
        return head[:90] + (" (with uncommitted changes)" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


class Verdicts:
    def __init__(self):
        self.lines = []

    def add(self, target, value, met):
        verdict = "not measured" if met is None else ("met" if met else "**not met**")
        self.lines.append(f"| {target} | {value} | {verdict} |")


def main(argv):
    options = argv[1:]
    unknown = [o for o in options if o not in ("--quick", "--no-window") and not o.startswith("--only=")]
    if unknown:
        sys.stderr.write(__doc__)
        return 2
    quick = "--quick" in options
    only = [o.split("=", 1)[1] for o in options if o.startswith("--only=")]
    with_window = "--no-window" not in options
    work = os.environ.get("BENCH_WORK", "/tmp/castorel-bench")
    os.makedirs(work, exist_ok=True)
    if any(c.isspace() for c in work):
        raise SystemExit(f"bench: the work folder '{work}' must have no blanks (hyperfine splits commands)")
    for tool in ("hyperfine", "mdb-schema", "/usr/bin/time"):
        if shutil.which(tool) is None:
            raise SystemExit(f"bench: '{tool}' is missing (scripts/setup --tests installs it)")
    started = time.time()
    start_line = machine_line()
    sizes = [s for s in TABLE_SIZES if not (quick and s == 20000)]

    files_root = os.environ.get("BENCH_FILES", "/tmp")
    files_folder = tempfile.mkdtemp(prefix="castorel-bench-", dir=files_root)
    # (label, how to get the file, runs, warmup, tables or None); files are made when used
    rows = [("Northwind", northwind, 3 if quick else 20, 1 if quick else 3, None),
            (f"one {BIG_QUERY_LENGTH:,}-character query", lambda: big_query(work), 3 if quick else 20,
             1 if quick else 3, None),
            (f"{MANY_QUERIES:,} stored queries ({MANY_QUERIES_TABLES} tables)", lambda: many_queries(work),
             3 if quick else 10, 1 if quick else 2, None)]
    for n in sizes:
        runs = 3 if quick else {100: 10, 1000: 10, 5000: 10, 20000: 5}[n]
        rows.append((f"{n:,} tables", lambda n=n: generated_tables(work, n), runs, 1, n))
    if only:
        rows = [r for r in rows if any(text in r[0] for text in only)]

    measured = []
    for label, make, runs, warmup, tables in rows:
        log(f"timing {label}: {runs} runs")
        path = None
        try:
            path = make()
            memory, lines = memory_of_commands(path, files_folder, 1 if tables and tables >= 5000 else 5)
            if tables is None:
                lines[START] = [CASTOREL, "--version"]
            times = time_commands(work, lines, runs, warmup)
            times["vb files"] = len(lines["vb"]) > 3
            measured.append((label, path, runs, tables, times, memory, None))
        except (RuntimeError, subprocess.CalledProcessError) as e:
            measured.append((label, path, runs, tables, None, None, str(e)))

    shutil.rmtree(files_folder, ignore_errors=True)
    window_rows, window_note = {}, "Not measured in this run (--no-window)."
    if with_window:
        log("timing the window")
        window_rows, window_note = measure_window(work, [s for s in sizes if s >= 1000], quick)

    out = ["# Benchmark results", ""]
    out.append(f"Machine: {start_line}. Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC. "
               f"Commit: {describe_commit()}. Mode: {' '.join(options) or 'full'}.")
    out.append("")
    out.append("Every command writes its whole output to standard output, which is /dev/null "
               "(hyperfine `-N --output null`; the memory runs the same), except `vb` marked \"(files)\": "
               "a module too large for one file is refused on standard output, so it is written with "
               f"`-o` to files in a fresh folder in {files_root} ({filesystem_of(files_root)}; each file "
               "written whole, synced and renamed). Times are hyperfine's median "
               "with min-max over the runs, in milliseconds; a ratio is the castorel median over the "
               "mdb-schema median of the same run, with the range min/max to max/min (the widest the "
               "runs allow). Peak memory is the sum of the peaks of the command and of the processes it "
               "starts (the engine host, `castorel-engine` or a forked child) that run at the same "
               "time: each descendant's VmHWM polled every millisecond, the command's own ru_maxrss "
               "from wait4 (`bench/peak_memory.py`; the largest of 5 runs, of one from 5,000 tables up). The processes need not peak together, "
               "and pages a forked host shares with the command count in both, so the sum is an upper "
               "bound of the joint peak. A host that ends between two polls is not seen: its share "
               "shows as `(-)`, and then the total is a lower bound.")
    out.append("")
    out.append("Databases: Northwind from the corpus; a generated file of one 60-field table and one "
               f"select query whose SQL is {BIG_QUERY_LENGTH:,} characters (a long WHERE clause); "
               f"`jetwrite --generate-tables {MANY_QUERIES_TABLES} --queries {MANY_QUERIES}`; "
               f"`jetwrite --generate-tables N --fields {FIELDS} --indexes {INDEXES} --queries N/10`.")
    out.append("")
    out.append("| database | size | runs | mdb-schema ms | sql ms | sql ratio | vb ms | vb ratio | schema ms | schema ratio |")
    out.append("|---|---|---|---|---|---|---|---|---|---|")
    for label, path, runs, tables, times, memory, error in measured:
        size = f"{os.path.getsize(path) / 1e6:,.1f} MB" if path else "-"
        if error:
            out.append(f"| {label} | {size} | {runs} | failed: {error} |||||||")
            continue
        base = times["mdb-schema"]
        cells = [f"{ms(base['median'])} ({ms(base['min'])}-{ms(base['max'])})"]
        for kind in ("sql", "vb", "schema"):
            t = times[kind]
            mark = " (files)" if kind == "vb" and times["vb files"] else ""
            cells.append(f"{ms(t['median'])} ({ms(t['min'])}-{ms(t['max'])}){mark}")
            cells.append(f"**{ratio_text(t['median'] / base['median'])}** "
                         f"({t['min'] / base['max']:.2f}-{t['max'] / base['min']:.2f})")
        out.append(f"| {label} | {size} | {runs} | " + " | ".join(cells) + " |")
    if any(r[3] == 20000 for r in measured):
        out.append("")
        out.append("The 20,000-table row has fewer runs (5, one warmup) to keep the full run within 15 minutes.")

    out.append("")
    out.append("## Peak memory, MB (command + engine host; the host's share in brackets)")
    out.append("")
    out.append("| database | mdb-schema | sql | vb | schema |")
    out.append("|---|---|---|---|---|")
    for label, path, runs, tables, times, memory, error in measured:
        if error:
            continue
        cells = []
        for kind in COMMANDS:
            m = memory[kind]
            children = m["children_kb"]
            text = f"{m['total_kb'] / 1024:.1f}"
            if kind != "mdb-schema" or children:
                text += f" ({children / 1024:.1f})" if m["children"] else " (-)"
            cells.append(text)
        out.append(f"| {label} | " + " | ".join(cells) + " |")

    starts = [(label, times) for label, _, _, tables, times, _, error in measured
              if tables is None and not error and START in times]
    if starts:
        out.append("")
        out.append("## The command's own start (small files)")
        out.append("")
        out.append("`castorel --version`, timed in the same hyperfine run as the row's commands: the "
                   "command line starts, prints one line and ends, with no engine host and no file read. "
                   "No command can take less; the budget is what the 0.6x target leaves.")
        out.append("")
        out.append("| database | mdb-schema ms | `castorel --version` ms | share of mdb-schema | 0.6x budget ms |")
        out.append("|---|---|---|---|---|")
        for label, times in starts:
            base, start = times["mdb-schema"]["median"], times[START]["median"]
            out.append(f"| {label} | {ms(base)} | {ms(start)} ({ms(times[START]['min'])}-"
                       f"{ms(times[START]['max'])}) | {ratio_text(start / base)} | "
                       f"{ms(base * SMALL_FILES_RATIO)} |")

    by_tables = {tables: (times, memory) for _, _, _, tables, times, memory, error in measured
                 if tables and not error}
    out.append("")
    out.append("## Growth (time per table at 20,000 over time per table at 1,000, medians)")
    out.append("")
    growth = {}
    if 1000 in by_tables and 20000 in by_tables:
        for kind in COMMANDS:
            growth[kind] = (by_tables[20000][0][kind]["median"] / 20000) / (by_tables[1000][0][kind]["median"] / 1000)
        out.append("| | mdb-schema | sql | vb | schema |")
        out.append("|---|---|---|---|---|")
        out.append("| growth | " + " | ".join(f"{growth[k]:.2f}x" for k in COMMANDS) + " |")
    else:
        out.append("Not measured (no 20,000-table row in this run).")

    out.append("")
    out.append("## The window (offscreen, through the engine host)")
    out.append("")
    out.append(window_note + " Times are Google Benchmark's wall time per iteration; memory is the "
               "window process's peak (ru_maxrss) and, in brackets, with its engine host added.")
    out.append("")
    window = {}
    if window_rows:
        out.append("| tables | open to filled lists ms | Tables click ms | peak MB window (+ host) | command |")
        out.append("|---|---|---|---|---|")
        for n, (found, memory, command) in sorted(window_rows.items()):
            opened = next((b for name, b in found.items() if name.startswith("BM_OpenToFilledLists")), None)
            click = next((b for name, b in found.items() if name.startswith("BM_TablesClick")), None)

            def cell(b):
                if b is None:
                    return "-"
                if "error" in b:
                    return "error: " + b["error"]
                return f"{to_ms(b):.1f}"

            own = memory["command_kb"] / 1024
            total = memory["total_kb"] / 1024
            shown = command.replace("|", "\\|")
            out.append(f"| {n:,} | {cell(opened)} | {cell(click)} | {own:.0f} ({total:.0f}) | `{shown}` |")
            window[n] = {"open": to_ms(opened) if opened and "error" not in opened else None,
                         "click": to_ms(click) if click and "error" not in click else None,
                         "memory": own}

    v = Verdicts()
    for label, _, _, tables, times, _, error in measured:
        limits = {"sql": SMALL_FILES_RATIO, "vb": SMALL_FILES_RATIO} if tables is None else TABLES_RATIO
        where = f"on {label}" if tables is None else f"at {label}"
        for kind, limit in limits.items():
            if error:
                v.add(f"`{kind}` at most {limit}x {where}", "failed", None)
                continue
            r = times[kind]["median"] / times["mdb-schema"]["median"]
            v.add(f"`{kind}` at most {limit}x {where}", ratio_text(r), r <= limit)
    for kind in ("sql", "vb", "schema"):
        if 20000 in by_tables:
            mb = by_tables[20000][1][kind]["total_kb"] / 1024
            v.add(f"`{kind}` peak memory (command + host) at most {MEMORY_LIMIT_MB} MB at 20,000 tables",
                  f"{mb:.1f} MB", mb <= MEMORY_LIMIT_MB)
        else:
            v.add(f"`{kind}` peak memory (command + host) at most {MEMORY_LIMIT_MB} MB at 20,000 tables", "-", None)
    for n, limit in WINDOW_OPEN_LIMIT_MS.items():
        value = window.get(n, {}).get("open")
        v.add(f"window opens {n:,} tables in under {limit / 1000:g} s",
              "-" if value is None else f"{value:.0f} ms", None if value is None else value < limit)
    for n in sorted(window):
        value = window[n].get("click")
        if value is not None:
            v.add(f"Tables click under {WINDOW_CLICK_LIMIT_MS} ms at {n:,} tables", f"{value:.1f} ms",
                  value < WINDOW_CLICK_LIMIT_MS)
    for n in (5000, 20000):
        if n not in window or window[n].get("click") is None:
            v.add(f"Tables click under {WINDOW_CLICK_LIMIT_MS} ms at {n:,} tables", "-", None)
    value = window.get(20000, {}).get("memory") if WINDOW_TAKES_SIZES else None
    v.add(f"window peak memory under {WINDOW_MEMORY_LIMIT_MB} MB at 20,000 tables",
          "-" if value is None else f"{value:.0f} MB", None if value is None else value < WINDOW_MEMORY_LIMIT_MB)
    for kind in ("sql", "vb", "schema"):
        g = growth.get(kind)
        v.add(f"`{kind}` time per table at 20,000 within {GROWTH_LIMIT}x of that at 1,000",
              "-" if g is None else f"{g:.2f}x", None if g is None else g <= GROWTH_LIMIT)

    out.append("")
    out.append("## Targets")
    out.append("")
    out.append("| target | measured | verdict |")
    out.append("|---|---|---|")
    out.extend(v.lines)
    out.append("")
    out.append(f"The run took {(time.time() - started) / 60:.1f} minutes; load average "
               f"{os.getloadavg()[0]:.1f} at the end.")
    text = "\n".join(out) + "\n"
    with open(RESULTS, "w") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
