# Shared by the benchmarks' run scripts (sourced): the clock, fresh targets,
# and the rows and ratios they print.
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
fresh() { rm -rf "$1" && mkdir -p "$1" && sync; }
need() { command -v "$1" >/dev/null || { echo "bench: $1 is needed (apt-get install $2)" >&2; exit 1; }; }

# The median, minimum and maximum of the numbers given.
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.3f %.3f %.3f", m, v[1], v[NR] }'; }
# A row: label, then the times of the rounds.
row() {
  label=$1; shift
  set -- $(spread "$@")
  printf "  %-56s %8s s  (min-max %s-%s)\n" "$label" "$1" "$2" "$3"
}
# A ratio: its label, then the two lists of times, round by round (a|b|...).
ratio() {
  label=$1 ours=$2 theirs=$3
  set -- $(awk -v a="$ours" -v b="$theirs" 'BEGIN {
    n = split(a, x, "|"); split(b, y, "|")
    for (i = 1; i <= n; i++) printf "%.4f ", x[i] / y[i] }')
  set -- $(spread "$@")
  printf "  %s: %.2f (min-max %.2f-%.2f)\n" "$label" "$1" "$2" "$3"
}
# The rounds of a list, one word each.
each() { echo "$1" | tr '|' ' '; }
# Adds a time to the named list (a|b|...).
record() { eval "$1=\"\${$1:+\$$1|}$2\""; }
