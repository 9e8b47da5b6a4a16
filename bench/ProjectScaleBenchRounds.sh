#!/usr/bin/env bash
# Opens and saves 500, 10,000 and 50,000 "Constant" blocks, each size in a process of its own
# (the same heap for every size), in alternating rounds, and prints the median CPU time of each
# with its spread and the ratios the targets name (10,000 within 20 times 500, 50,000 within
# 5 times 10,000), then the memory a block takes. Given a second build dir (another version of
# the program, e.g. built from an earlier commit), every size runs in both, one after the other
# in each round, and both are reported.
#   bench/ProjectScaleBenchRounds.sh [rounds] [build dir] [other build dir]   (defaults: 3, build-release)
# Cases: openConstants (each open replaces an equal project), openConstantsIntoEmpty (the
# document emptied first, untimed: the open alone), freeConstants (emptying an opened
# project) and saveConstants.
# BENCH_CPU pins every run to one core; BENCH_FILTER narrows what runs (default "open|save",
# matched at the start of a case's name).
set -euo pipefail
rounds=${1:-3}
dir=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build-release"}
other=${3:-}
filter=${BENCH_FILTER:-open|save}
programs=("$dir/bench_ProjectScaleBench")
[ -n "$other" ] && programs+=("$other/bench_ProjectScaleBench")
. "$(dirname "$0")/RoundsCommon.sh"

# Each case in a process of its own too: what one leaves in the heap is not the next one's.
cases=()
for c in openConstants openConstantsIntoEmpty freeConstants saveConstants; do
  [[ $c =~ ^($filter) ]] && cases+=("$c")
done
[ ${#cases[@]} -gt 0 ] || { echo "BENCH_FILTER=$filter names no case" >&2; exit 2; }

oneRound() {
  local size c
  for size in 500 10000 50000; do
    for c in "${cases[@]}"; do
      runCase "$1-$size-$c" "^$c/$size\$"
    done
  done
}
runRounds "$rounds"
for p in "${!programs[@]}"; do
  "${pin[@]}" "${programs[$p]}" --benchmark_filter='memoryPerBlock' --benchmark_format=json > "$out/$p/memory.json" 2> /dev/null
done

for p in "${!programs[@]}"; do
[ ${#programs[@]} -gt 1 ] && echo "== ${programs[$p]}"
python3 - "$out/$p" <<'PY'
import glob, json, os, statistics, sys
out = sys.argv[1]
times = {}
for path in sorted(glob.glob(os.path.join(out, "*-*-*.json"))):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        kind, size = b["name"].split("/")[:2]
        times.setdefault((kind, int(size)), []).append(b["cpu_time"])

for kind in sorted({k for k, _ in times}):
    med = {}
    for size in (500, 10000, 50000):
        t = times.get((kind, size), [])
        if not t:
            continue
        med[size] = statistics.median(t)
        print(f"{kind}/{size}: median {med[size]:.1f} ms CPU ({min(t):.1f}-{max(t):.1f}, {len(t)} runs)")
    # This machine runs a process in one of two speeds (about 1.5 times apart), so that a median
    # of few runs can mix them: the ratios of the fastest runs are printed beside.
    fast = {size: min(times[(kind, size)]) for size in med}
    if 500 in med and 10000 in med:
        print(f"  10,000 / 500: {med[10000] / med[500]:.1f} x, fastest runs {fast[10000] / fast[500]:.1f} x (target 20)")
    if 10000 in med and 50000 in med:
        print(f"  50,000 / 10,000: {med[50000] / med[10000]:.1f} x, fastest runs {fast[50000] / fast[10000]:.1f} x (target 5)")

for b in json.load(open(os.path.join(out, "memory.json")))["benchmarks"]:
    print(f"memory per \"Constant\" block: {b['bytes_per_block'] / 1024:.1f} KB (target under 20)")
    if 'heap_pieces_per_block' in b:
        print(f"heap pieces per \"Constant\" block: {b['heap_pieces_per_block']:.1f}")
PY
done
