#!/usr/bin/env python3
"""Peak memory of a command together with every process it starts.

    peak_memory.py [--output FILE] [--json] -- COMMAND [ARGS...]

Starts COMMAND under GNU time with its standard output on FILE (default /dev/null), polls
its process tree every millisecond (/proc/PID/task/*/children, recursively) and keeps each
descendant's VmHWM, which only grows. The command's own peak is its ru_maxrss from wait4
(as GNU time reports it). Prints, in KB, the command's peak plus the peaks of its
descendants that were alive together (the largest such sum over the polls; with one engine
host this is the sum of the per-process peaks; descendants that ran one after another are
not added up). With --json: also the command's and each descendant's peak, the exit
status and the last line of standard error. The processes need not peak at the same
moment, so the sum is an upper bound of the joint peak; pages a forked child shares with
its parent count in both.

wait4's ru_maxrss is the larger of the command's peak and that of the children it waited
for; when it is not above every child's polled peak it may be a child's, and the command's
own polled VmHWM is used instead.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

POLL_SECONDS = 0.001


def read_status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return None


def start_time(pid):
    """Start time in clock ticks: tells a reused pid from the process seen before."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[19])
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None


def children(pid):
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except (FileNotFoundError, ProcessLookupError):
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.extend(int(c) for c in f.read().split())
        except (FileNotFoundError, ProcessLookupError):
            pass
    return found


def descendants(pid):
    found, pending = [], children(pid)
    while pending:
        child = pending.pop()
        found.append(child)
        pending.extend(children(child))
    return found


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except (FileNotFoundError, ProcessLookupError):
        return "?"


def measure(command, output="/dev/null"):
    # GNU time starts the command from its own small address space and reports the
    # command's ru_maxrss; started from here directly, the command's ru_maxrss would begin
    # at this interpreter's size (fork and exec keep the larger of the old and new peak).
    with tempfile.NamedTemporaryFile("r", prefix="peak-memory-") as report, \
            tempfile.TemporaryFile("w+", prefix="peak-memory-stderr-") as errors:
        with open(output, "wb") as out:
            timer = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name, "--"] + command,
                                     stdout=out, stderr=errors)
        own_polled = 0
        peaks = {}  # (pid, start time) -> [name, peak KB]
        together = 0  # the largest sum of the peaks so far of the descendants alive at one poll
        while timer.poll() is None:
            tree = children(timer.pid)
            for pid in tree:
                own_polled = max(own_polled, read_status_kb(pid, "VmHWM:") or 0)
            alive = 0
            for child in (d for pid in tree for d in descendants(pid)):
                key = (child, start_time(child))
                hwm = read_status_kb(child, "VmHWM:")
                if key[1] is None or hwm is None:
                    continue
                entry = peaks.setdefault(key, [comm(child), 0])
                entry[1] = max(entry[1], hwm)
                alive += entry[1]
            together = max(together, alive)
            time.sleep(POLL_SECONDS)
        lines = report.read().split()
        errors.seek(0)
        stderr = errors.read().strip().splitlines()
    exit_code = timer.returncode
    own = int(lines[-1]) if lines and lines[-1].isdigit() else own_polled
    child_peaks = [peak for _, peak in peaks.values()]
    if child_peaks and own <= max(child_peaks):
        own = own_polled
    return {
        "total_kb": own + together,
        "command_kb": own,
        "children_kb": together,
        "children": [{"pid": p, "name": n, "peak_kb": k} for (p, _), (n, k) in peaks.items()],
        "exit": exit_code,
        "stderr": stderr[-1] if stderr else "",
    }


def main(argv):
    output, as_json = "/dev/null", False
    args = argv[1:]
    while args and args[0] != "--":
        if args[0] == "--output" and len(args) > 1:
            output, args = args[1], args[2:]
        elif args[0] == "--json":
            as_json, args = True, args[1:]
        else:
            break
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    result = measure(args, output)
    print(json.dumps(result) if as_json else result["total_kb"])
    return 0 if result["exit"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
