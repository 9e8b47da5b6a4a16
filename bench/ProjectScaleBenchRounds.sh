#!/usr/bin/env bash
# Opens and saves 500, 10,000 and 50,000 "Constant" blocks, each size in a process of its own
# (the same heap for every size), in alternating rounds, and prints the median CPU time of each
# with its spread and the ratios the targets name (10,000 within 20 times 500, 50,000 within
# 5 times 10,000), then the memory a block takes.
#   bench/ProjectScaleBenchRounds.sh [rounds] [build dir]      (defaults: 3, build-release)
# BENCH_CPU pins every run to one core.
set -euo pipefail
rounds=${1:-3}
dir=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build-release"}
program="$dir/bench_ProjectScaleBench"
[ -x "$program" ] || { echo "no $program: build it first (scripts/bench builds build-release/)" >&2; exit 2; }

pin=()
[ -n "${BENCH_CPU:-}" ] && pin=(taskset -c "$BENCH_CPU")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

for round in $(seq "$rounds"); do
  for size in 500 10000 50000; do
    "${pin[@]}" "$program" --benchmark_filter="(open|save)Constants/$size\$" \
        --benchmark_format=json > "$out/$round-$size.json" 2> "$out/$round-$size.err" \
      || { cat "$out/$round-$size.err" >&2; exit 1; }
  done
done
"${pin[@]}" "$program" --benchmark_filter='memoryPerBlock' --benchmark_format=json > "$out/memory.json" 2> /dev/null

echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
out = sys.argv[1]
times = {}
for path in sorted(glob.glob(os.path.join(out, "*-*.json"))):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        kind, size = b["name"].split("/")[:2]
        times.setdefault((kind, int(size)), []).append(b["cpu_time"])

for kind in ("openConstants", "saveConstants"):
    med = {}
    for size in (500, 10000, 50000):
        t = times.get((kind, size), [])
        if not t:
            continue
        med[size] = statistics.median(t)
        print(f"{kind}/{size}: median {med[size]:.1f} ms CPU ({min(t):.1f}-{max(t):.1f}, {len(t)} runs)")
    if 500 in med and 10000 in med:
        print(f"  10,000 / 500: {med[10000] / med[500]:.1f} x (target 20)")
    if 10000 in med and 50000 in med:
        print(f"  50,000 / 10,000: {med[50000] / med[10000]:.1f} x (target 5)")

for b in json.load(open(os.path.join(out, "memory.json")))["benchmarks"]:
    print(f"memory per \"Constant\" block: {b['bytes_per_block'] / 1024:.1f} KB (target under 20)")
PY
