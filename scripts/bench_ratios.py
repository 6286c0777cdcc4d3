#!/usr/bin/env python3
"""Prints our time over each peer's from a Google Benchmark JSON file.

Benchmarks are named CASE/IMPL: IMPL 'ours' is ours, any other is a peer measured on the same
case in the same run. Each line: case, peer, our time, the peer's, and the ratio."""
import json, sys
from collections import defaultdict

runs = json.load(open(sys.argv[1]))["benchmarks"]
cases = defaultdict(dict)
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    name = r.get("run_name", r["name"])
    name = name.split("/repeats:")[0]  # repetitions are folded into their median
    case, _, impl = name.rpartition("/")
    cases[case][impl] = r["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]

print(f"{'case':58} {'peer':14} {'ours ns':>14} {'peer ns':>14} {'ratio':>7}")
for case, impls in sorted(cases.items()):
    if "ours" not in impls:
        continue
    for peer, t in sorted(impls.items()):
        if peer != "ours":
            print(f"{case:58} {peer:14} {impls['ours']:14.1f} {t:14.1f} {impls['ours'] / t:7.3f}")
