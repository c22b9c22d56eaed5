# Shared by the benchmarks' run scripts (sourced, from the project's folder):
# the clock, fresh targets, the tools needed, and the rows and ratios they
# print (bench/stats.sh).
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
fresh() { rm -rf "$1" && mkdir -p "$1" && sync; }
need() { command -v "$1" >/dev/null || { echo "bench: $1 is needed (apt-get install $2)" >&2; exit 1; }; }
# Adds a time to the named list (a|b|...).
record() { eval "$1=\"\${$1:+\$$1|}$2\""; }
. bench/stats.sh
