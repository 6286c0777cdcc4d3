#!/usr/bin/env python3
"""Our time over each peer's, from Google Benchmark runs.

Benchmarks are named CASE/IMPL: IMPL 'ours' is ours, any other is a peer measured on the same
case in the same run. Each line: case, peer, our time, the peer's, and the ratio.

  bench_ratios.py --run KX_BENCH OUT.json   runs the benchmarks group by group (the name before
                                            the first '.'), a line per group as it finishes,
                                            keeps every result in OUT.json, then the table
  bench_ratios.py RESULTS.json              the table of an earlier run

A case with a goal in bench/goals.txt shows it beside the ratio, marked met or MISSED."""
import fnmatch, json, os, subprocess, sys, tempfile, time
from collections import defaultdict, OrderedDict

GOALS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "goals.txt")

UNIT = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def ratios(runs):
    """{case: {impl: ns}}, medians when the run has repetitions."""
    cases, from_median = defaultdict(dict), set()
    for r in runs:
        median = r.get("run_type") == "aggregate"
        if median and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"]).split("/repeats:")[0]  # benchmarks that repeat themselves
        name = name.removesuffix("/manual_time")  # benchmarks that time themselves
        case, _, impl = name.rpartition("/")
        if median or (case, impl) not in from_median:  # a median outranks the single repetitions
            cases[case][impl] = r["real_time"] * UNIT[r["time_unit"]]
        if median:
            from_median.add((case, impl))
    rows = []
    for case, impls in sorted(cases.items()):
        if "ours" in impls:
            rows += [(case, peer, impls["ours"], t, impls["ours"] / t) for peer, t in sorted(impls.items()) if peer != "ours"]
    return rows


def load_goals(path=GOALS):
    """[(case pattern, peer, ratio)] in file order."""
    goals = []
    for line in open(path):
        line = line.split("#")[0].split()
        if line:
            if len(line) != 3:
                sys.exit(f"bench: bad goal line in {path}: {' '.join(line)}")
            goals.append((line[0], line[1], float(line[2])))
    return goals


def goal_for(goals, case, peer):
    return next((g for pattern, p, g in goals if p == peer and fnmatch.fnmatchcase(case, pattern)), None)


def run_groups(binary, out, goals):
    names = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True, text=True).stdout.split()
    groups = OrderedDict((n.split(".")[0].split("/")[0], None) for n in names)
    # Groups holding a goal run several interleaved repetitions and report medians: a single
    # run on a shared machine moves by tens of per cent.
    repeats = int(os.environ.get("BENCH_REPETITIONS", "3"))
    goal_groups = {g for g in groups for pattern, _, _ in goals
                   if any(fnmatch.fnmatchcase(n.rpartition("/")[0], pattern) for n in names if n.startswith(g + "."))}
    print(f"bench: {len(names)} benchmarks in {len(groups)} groups; {repeats} repetitions where a goal is set")
    runs, context = [], None
    for g in groups:
        start = time.time()
        with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
            path = f.name
        try:
            extra = [f"--benchmark_repetitions={repeats}", "--benchmark_enable_random_interleaving=true",
                     "--benchmark_report_aggregates_only=true"] if g in goal_groups and repeats > 1 else []
            done = subprocess.run([binary, f"--benchmark_filter=^{g}[./]", f"--benchmark_out={path}",
                                   "--benchmark_out_format=json"] + extra, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            if done.returncode:
                sys.exit(f"bench: {g} failed:\n{done.stderr}")
            data = json.load(open(path))
        finally:
            os.unlink(path)
        context = context or data.get("context")
        runs += data["benchmarks"]
        rs = [r[4] for r in ratios(data["benchmarks"])]
        span = f"ratios {min(rs):.3f} .. {max(rs):.3f}" if rs else "no peers"
        print(f"  {g:14} {len(data['benchmarks']):4} runs  {span:24} {time.time() - start:6.1f} s", flush=True)
    json.dump({"context": context, "benchmarks": runs}, open(out, "w"), indent=1)
    return runs


def report(runs, goals):
    rows = ratios(runs)
    print()
    print("ratio = our time / the peer's time on the same case in the same run: below 1 we are faster,")
    print("above 1 the peer is. Times are medians when the benchmarks repeat. goal: the ratio to stay")
    print("at or below (bench/goals.txt), then met or MISSED.")
    print()
    print(f"{'case':58} {'peer':14} {'ours ns':>14} {'peer ns':>14} {'ratio':>7} {'goal':>6}")
    met, missed = [], []
    for case, peer, ours, theirs, ratio in rows:
        goal = goal_for(goals, case, peer)
        mark = ""
        if goal is not None:
            ok = ratio <= goal
            (met if ok else missed).append((case, peer, ratio, goal))
            mark = f"{goal:6.2f} {'met' if ok else 'MISSED'}"
        print(f"{case:58} {peer:14} {ours:14.1f} {theirs:14.1f} {ratio:7.3f} {mark}")
    if not rows:
        return
    by_ratio = sorted(rows, key=lambda r: r[4])
    slower = sum(1 for r in rows if r[4] > 1)
    print()
    print(f"summary: {len(rows)} comparisons, {len(rows) - slower} at or below 1, {slower} above 1")
    print("  best:  " + ", ".join(f"{c} vs {p} {r:.3f}" for c, p, _, _, r in by_ratio[:3]))
    print("  worst: " + ", ".join(f"{c} vs {p} {r:.3f}" for c, p, _, _, r in reversed(by_ratio[-3:])))
    print(f"goals: {len(met) + len(missed)} with a goal, {len(met)} met, {len(missed)} missed")
    for case, peer, ratio, goal in missed:
        print(f"  missed: {case} vs {peer} {ratio:.3f} (goal {goal:.2f}, {ratio / goal:.2f} times over)")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--run":
        goals = load_goals()
        report(run_groups(sys.argv[2], sys.argv[3], goals), goals)
    elif len(sys.argv) == 2:
        report(json.load(open(sys.argv[1]))["benchmarks"], load_goals())
    else:
        sys.exit(__doc__)
