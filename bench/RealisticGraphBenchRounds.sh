#!/usr/bin/env bash
# Runs the realistic graph at 500 and 1000 blocks, 0 and 16 events a callback, each case in a
# process of its own, in alternating rounds, and prints the median CPU time of a callback per
# case (the median over the rounds of each round's median), the 1000 / 500 ratios (target: at
# most 2.2) and the 500-block share of the deadline. Given a second build dir (another version,
# e.g. built from an earlier commit), every case runs in both, one after the other in each round,
# and the second's figures and the ratio of the two are printed beside.
#   bench/RealisticGraphBenchRounds.sh [rounds] [build dir] [other build dir]   (defaults: 3, build-release)
# BENCH_CPU pins every run to one core. Every run checks its outputs (the benchmark fails
# otherwise) and that nothing was allocated or refused.
set -euo pipefail
rounds=${1:-3}
dir=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build-release"}
other=${3:-}
programs=("$dir/bench_RealisticGraphBench")
[ -n "$other" ] && programs+=("$other/bench_RealisticGraphBench")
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

def medians(p):
    runs = {}
    for path in glob.glob(os.path.join(out, str(p), "*.json")):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
            blocks = 1000 if "blocks:1000" in b["name"] else 500
            events = int(b["name"].split("events:")[1].split("/")[0])
            runs.setdefault((blocks, events), []).append((b["cpu_median_us"], b["cpu_p99_us"]))
    return {k: (statistics.median(m for m, _ in v), statistics.median(q for _, q in v), len(v)) for k, v in runs.items()}

all_medians = [medians(p) for p in range(count)]
for p, med in enumerate(all_medians):
    print(f"== build {p + 1}")
    for events in (0, 16):
        small, large = med.get((500, events)), med.get((1000, events))
        if small is None or large is None:
            continue
        print(f"{events} events: 500 blocks {small[0]:.1f} us CPU ({100 * small[0] / deadline:.1f} % of the deadline, "
              f"p99 {100 * small[1] / deadline:.1f} %), 1000 blocks {large[0]:.1f} us: {large[0] / small[0]:.2f} x "
              f"(target 2.2; {small[2]} rounds)")
if count == 2:
    for key in sorted(all_medians[0]):
        if key in all_medians[1]:
            print(f"{key[0]} blocks, {key[1]} events: build 1 / build 2 = {all_medians[0][key][0] / all_medians[1][key][0]:.2f}")
PY
