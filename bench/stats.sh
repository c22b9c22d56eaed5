# Figures of rounds, for the bench/*/run scripts (sourced). A list of a
# figure's rounds is kept as "a|b|...".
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
# A ratio: its label, then the two lists of figures, round by round, each
# optionally scaled by its factor (a count of files): the median of the
# rounds' ratios and their spread.
ratio() {
  label=$1 ours=$2 theirs=$3
  set -- $(awk -v a="$ours" -v b="$theirs" -v p="${4:-1}" -v q="${5:-1}" 'BEGIN {
    n = split(a, x, "|"); split(b, y, "|")
    for (i = 1; i <= n; i++) printf "%.4f ", (x[i] / p) / (y[i] / q) }')
  set -- $(spread "$@")
  printf "  %s: %.2f (min-max %.2f-%.2f)\n" "$label" "$1" "$2" "$3"
}
# A list's rounds, one word each.
each() { echo "$1" | tr '|' ' '; }
