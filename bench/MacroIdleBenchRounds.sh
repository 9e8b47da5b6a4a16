#!/usr/bin/env bash
# Runs the idle macro level's callback (bench_MacroIdleBench) in alternating rounds, each round
# one process per program and size, and prints per size the median callback CPU time and share
# of a core of each program. Given a second program (another version, e.g. built from an earlier
# commit), both run one after the other in every round.
#   bench/MacroIdleBenchRounds.sh [rounds] [program] [other program]   (defaults: 5, build-release/bench_MacroIdleBench)
# BENCH_CPU pins every run to one core.
set -euo pipefail
rounds=${1:-5}
programs=("${2:-"$(cd "$(dirname "$0")/.." && pwd)/build-release/bench_MacroIdleBench"}")
[ -n "${3:-}" ] && programs+=("$3")
. "$(dirname "$0")/RoundsCommon.sh"
oneRound() {
  local size
  for size in 2000 20000; do
    runCase "$1-$size" "^macroIdleCallback/$size/"
  done
}
runRounds "$rounds"

for p in "${!programs[@]}"; do
  echo "== ${programs[$p]}"
  python3 - "$out/$p" <<'PY'
import glob, json, os, statistics, sys
runs = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        runs.setdefault(int(b["ports"]), []).append((b["cpu_time"], b["cpu_pct_of_core"]))
for ports, r in sorted(runs.items()):
    t = [x[0] for x in r]
    print(f"{ports} ports: median {statistics.median(t):.1f} us CPU a callback ({min(t):.1f}-{max(t):.1f}, {len(t)} runs), "
          f"{statistics.median([x[1] for x in r]):.2f} % of a core at 256 samples / 48 kHz")
PY
done
