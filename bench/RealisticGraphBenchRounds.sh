#!/usr/bin/env bash
# Runs the realistic graph at 500 and 1000 blocks, 0 and 16 events a callback, each case in a
# process of its own, in alternating rounds, and prints the median CPU time of a callback per
# case (the median over the rounds of each round's median), the 1000 / 500 ratios (target: at
# most 2.2) and the 500-block share of the deadline, for each of the machine's two speeds apart:
# right before and right after each run, bench_CacheLatencyBench (built beside it) times a load
# on the same core, and a run is counted at the slower speed when a load from the first-level
# cache or from 768 KB takes longer than it does at the faster (bench/README.md), both times; a
# run whose speed changed is left out. A ratio is taken within a round, of two runs at one speed.
# Given a second build dir (another version, e.g. built from an earlier commit), every case runs
# in both, one after the other in each round, and the second's figures and the ratio of the two
# are printed beside.
#   bench/RealisticGraphBenchRounds.sh [rounds] [build dir] [other build dir]   (defaults: 3, build-release)
# BENCH_CPU pins every run to one core. Every run checks its outputs (the benchmark fails
# otherwise) and that nothing was allocated or refused.
set -euo pipefail
rounds=${1:-3}
dir=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build-release"}
other=${3:-}
programs=("$dir/bench_RealisticGraphBench")
[ -n "$other" ] && programs+=("$other/bench_RealisticGraphBench")
speedProbe="$dir/bench_CacheLatencyBench"
. "$(dirname "$0")/RoundsCommon.sh"

cases=("RealisticGraph/events:0/round:1" "RealisticGraph/blocks:1000/events:0/round:1"
       "RealisticGraph/events:16/round:1" "RealisticGraph/blocks:1000/events:16/round:1")

oneRound() {
  local c
  for c in "${!cases[@]}"; do
    runCase "$1-$c" "^${cases[$c]}/"
  done
}
runRounds "$rounds"

python3 - "$out" "${#programs[@]}" <<'PY'
import glob, json, os, statistics, sys
out, count = sys.argv[1], int(sys.argv[2])
deadline = 1.0e6 * 64 / 48000.0
cases = [(500, 0), (1000, 0), (500, 16), (1000, 16)]

# Where the faster speed ends (seconds a load): the first-level cache, and 768 KB.
fasterL1, faster768 = 1.29e-9, 9.0e-9

def speedAt(path):
    loads = {b["name"].split("/")[2]: b["per_load"] for b in json.load(open(path))["benchmarks"]}
    return "slower" if loads["32"] > fasterL1 or loads["768"] > faster768 else "faster"

def speedOf(prefix):
    """The speed a run was made at: the probe's before and after it, when they agree."""
    before, after = speedAt(prefix + ".before.speed.json"), speedAt(prefix + ".after.speed.json")
    return before if before == after else "changing"

def runs(p):
    found = {}   # (round, case) -> (median, p99, speed)
    for path in glob.glob(os.path.join(out, str(p), "*-*.json")):
        name = os.path.basename(path)[:-len(".json")]
        if name.endswith(".speed"):
            continue
        for b in json.load(open(path))["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
            r, c = map(int, name.split("-"))
            found[(r, c)] = (b["cpu_median_us"], b["cpu_p99_us"], speedOf(os.path.join(out, str(p), name)))
    return found

all_runs = [runs(p) for p in range(count)]
for p, found in enumerate(all_runs):
    changing = sum(1 for v in found.values() if v[2] == "changing")
    print(f"== build {p + 1}" + (f" ({changing} runs left out: the speed changed during them)" if changing else ""))
    for speed in ("faster", "slower"):
        for events in (0, 16):
            small_c, large_c = cases.index((500, events)), cases.index((1000, events))
            small = [v for (r, c), v in found.items() if c == small_c and v[2] == speed]
            large = [v for (r, c), v in found.items() if c == large_c and v[2] == speed]
            ratios = [found[(r, large_c)][0] / v[0] for (r, c), v in found.items()
                      if c == small_c and v[2] == speed and found.get((r, large_c), (0, 0, ""))[2] == speed]
            if not small or not large:
                continue
            m, q, l = statistics.median(v[0] for v in small), statistics.median(v[1] for v in small), statistics.median(v[0] for v in large)
            growth = f"{statistics.median(ratios):.2f} x in {len(ratios)} rounds" if ratios else "no round at one speed"
            print(f"{speed} speed, {events} events: 500 blocks {m:.1f} us CPU ({100 * m / deadline:.1f} % of the deadline, "
                  f"p99 {100 * q / deadline:.1f} %; {len(small)} runs), 1000 blocks {l:.1f} us ({len(large)} runs): "
                  f"{growth} (target 2.2)")
if count == 2:
    for c, key in enumerate(cases):
        pairs = [all_runs[0][k][0] / all_runs[1][k][0] for k in all_runs[0]
                 if k[1] == c and k in all_runs[1] and all_runs[0][k][2] == all_runs[1][k][2]]
        if pairs:
            print(f"{key[0]} blocks, {key[1]} events: build 1 / build 2 = {statistics.median(pairs):.2f} ({len(pairs)} rounds at one speed)")
PY
