#!/usr/bin/env python3
"""Runs two builds of one benchmark program in alternation and compares the
median time of each benchmark.

  compare_builds.py BASE_BINARY NEW_BINARY [--rounds N] [--filter REGEX] [--min-time S]

Each round runs BASE, then NEW (the order flips every round), each writing
JSON; the table gives per benchmark the median over the rounds of both builds
and their ratio (base / new), then the median of the per-program ratios and
the growth per doubling of the BM_Growth series.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(binary, flt, min_time, out):
    binary = os.path.abspath(binary)
    cmd = [binary, "--benchmark_format=json", "--benchmark_out=" + out, "--benchmark_out_format=json",
           "--benchmark_min_time=" + str(min_time)]
    if flt:
        cmd.append("--benchmark_filter=" + flt)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   cwd=os.path.dirname(os.path.abspath(binary)))
    with open(out) as f:
        data = json.load(f)
    return {b["name"]: (b["real_time"], b.get("label", ""), b) for b in data["benchmarks"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("base")
    ap.add_argument("new")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--filter", default="")
    ap.add_argument("--min-time", type=float, default=0.05)
    args = ap.parse_args()
    times = {"base": {}, "new": {}}
    last = {}
    with tempfile.TemporaryDirectory() as tmp:
        for r in range(args.rounds):
            order = ["base", "new"] if r % 2 == 0 else ["new", "base"]
            for which in order:
                binary = args.base if which == "base" else args.new
                res = run(binary, args.filter, args.min_time, os.path.join(tmp, which + ".json"))
                for name, (t, label, b) in res.items():
                    times[which].setdefault(name, []).append(t)
                    last[(which, name)] = b
            print("round %d done" % (r + 1), file=sys.stderr)
    names = [n for n in times["base"] if n in times["new"]]
    ratios = []
    print("%-44s %10s %10s %7s  %s" % ("benchmark", "base_us", "new_us", "ratio", "labels"))
    for n in names:
        b = statistics.median(times["base"][n])
        w = statistics.median(times["new"][n])
        ratio = b / w if w > 0 else float("inf")
        labels = "/".join(x for x in (last[("base", n)].get("label", ""), last[("new", n)].get("label", "")) if x)
        print("%-44s %10.1f %10.1f %7.2f  %s" % (n, b, w, ratio, labels))
        if n.startswith("BM_Shipped/"):
            ratios.append((ratio, n, b, w))
    if ratios:
        rs = sorted(r[0] for r in ratios)
        print("\nshipped programs: %d; median base %.1f us, median new %.1f us; median ratio %.2f, lowest %.2f (%s)"
              % (len(ratios), statistics.median(r[2] for r in ratios), statistics.median(r[3] for r in ratios),
                 statistics.median(rs), rs[0], min(ratios)[1]))
    series = {}
    for n in names:
        if n.startswith("BM_Growth/"):
            _, s, k = n.split("/")
            series.setdefault(s, []).append((int(k), n))
    for s, items in sorted(series.items()):
        items.sort()
        for which in ("base", "new"):
            meds = [statistics.median(times[which][n]) for _, n in items]
            steps = ["%d->%d %.2fx" % (items[i][0], items[i + 1][0], meds[i + 1] / meds[i])
                     for i in range(len(items) - 1)]
            print("growth %-11s %-4s %s" % (s, which, ", ".join(steps)))
    for n in names:
        for which in ("base", "new"):
            b = last[(which, n)]
            counters = {k: v for k, v in b.items() if k.endswith("_kib")}
            if counters:
                print("%s %s %s" % (n, which, " ".join("%s=%.1f" % kv for kv in sorted(counters.items()))))


if __name__ == "__main__":
    main()
