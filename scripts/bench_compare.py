#!/usr/bin/env python3
"""The change between two `make bench` runs, per case.

  bench_compare.py OLD.json NEW.json

Each line: case, peer, the ratio (our time / the peer's) in the old run and the new, and our
time's change in per cent (negative: the new run is faster). Cases in only one run are listed
at the end. Ratios travel between machines and loads better than times do."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import json
from bench_ratios import ratios, load_goals, goal_for


def rows_of(path):
    return {(case, peer): (ours, ratio) for case, peer, ours, _, ratio in ratios(json.load(open(path))["benchmarks"])}


def main(old_path, new_path):
    old, new = rows_of(old_path), rows_of(new_path)
    goals = load_goals()
    print(f"{'case':58} {'peer':14} {'old':>7} {'new':>7} {'ours':>8}  goal")
    for key in sorted(old.keys() & new.keys()):
        (t0, r0), (t1, r1) = old[key], new[key]
        goal = goal_for(goals, *key)
        mark = "" if goal is None else f"{goal:.2f} {'met' if r1 <= goal else 'MISSED'}"
        print(f"{key[0]:58} {key[1]:14} {r0:7.3f} {r1:7.3f} {100 * (t1 / t0 - 1):+7.1f}%  {mark}")
    for name, only in (("old", old.keys() - new.keys()), ("new", new.keys() - old.keys())):
        for case, peer in sorted(only):
            print(f"only in the {name} run: {case} vs {peer}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
