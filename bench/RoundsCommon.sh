# Sourced by the rounds scripts once `programs` names the programs to run, and `speedProbe`
# the load-latency probe if the script records each run's speed: stops when one is not built,
# sets `pin` (BENCH_CPU pins every run to one core) and `out` (a scratch folder, removed at
# exit), and prints the load average the rounds start at. A script defines `oneRound ROUND`,
# which calls `runCase` once a case, and calls `runRounds COUNT`.

# A script that sets `speedProbe` (bench_CacheLatencyBench) has each run's speed recorded: the
# machine runs at one of two speeds, and switches within minutes.
speedProbe=${speedProbe:-}

for program in "${programs[@]}" ${speedProbe:+"$speedProbe"}; do
  [ -x "$program" ] || { echo "no $program: build it first (scripts/bench builds build-release/)" >&2; exit 2; }
done

pin=()
[ -n "${BENCH_CPU:-}" ] && pin=(taskset -c "$BENCH_CPU")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# runCase NAME FILTER: every program runs the cases the filter matches, in a process of its own,
# one after the other; the results go to $out/<program index>/NAME.json, and with a speed probe
# what it measured right before and right after, on the same core, to NAME.before.speed.json and
# NAME.after.speed.json. A failing run stops the script with its errors.
runCase() {
  local name=$1 filter=$2 p
  for p in "${!programs[@]}"; do
    mkdir -p "$out/$p"
    probeSpeed "$out/$p/$name.before" again
    "${pin[@]}" "${programs[$p]}" --benchmark_filter="$filter" --benchmark_format=json \
        > "$out/$p/$name.json" 2> "$out/$p/$name.err" \
      || { cat "$out/$p/$name.err" >&2; exit 1; }
    probeSpeed "$out/$p/$name.after"
  done
}

# probeSpeed PREFIX [again]: with a speed probe, what it measures now on the run's core, to
# PREFIX.speed.json. "again": the last probe's figures where there was one, since nothing ran
# after it (runs follow each other, so a run's probe after is the next one's before).
lastProbe=""
probeSpeed() {
  [ -n "$speedProbe" ] || return 0
  if [ "${2:-}" = again ] && [ -n "$lastProbe" ]; then
    cp "$lastProbe" "$1.speed.json"
    return 0
  fi
  "${pin[@]}" "$speedProbe" --benchmark_filter='^CacheLatency/kb/(32|768)/' --benchmark_format=json \
      > "$1.speed.json" 2> "$1.err" \
    || { cat "$1.err" >&2; exit 1; }
  lastProbe="$1.speed.json"
}

# runRounds COUNT: the script's oneRound for rounds 1 to COUNT, then the load average they end at.
runRounds() {
  local round
  for round in $(seq "$1"); do
    oneRound "$round"
  done
  echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
}
