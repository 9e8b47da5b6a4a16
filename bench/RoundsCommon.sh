# Sourced by the rounds scripts once `programs` names the programs to run: stops when one is
# not built, sets `pin` (BENCH_CPU pins every run to one core) and `out` (a scratch folder,
# removed at exit), and prints the load average the rounds start at.
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "no $program: build it first (scripts/bench builds build-release/)" >&2; exit 2; }
done

pin=()
[ -n "${BENCH_CPU:-}" ] && pin=(taskset -c "$BENCH_CPU")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
