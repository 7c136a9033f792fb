#!/usr/bin/env bash
# Runs every benchmark: bench/<name>/run.sh BUILD_DIR, then prints one table of what each
# measured against its peer. Usage: bench/run.sh BUILD_DIR [name...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in "$here"/*/; do [ -x "$d/run.sh" ] && names+=("$(basename "$d")"); done
fi
# Each benchmark prints its rows as "summary<TAB>path<TAB>peer<TAB>ratio<TAB>goal", the
# goal as "<= N" or ">= N".
output=$(mktemp)
trap 'rm -f "$output"' EXIT
failed=()
for name in "${names[@]}"; do
  echo "== $name"
  "$here/$name/run.sh" "$build" 2>&1 | tee -a "$output" || failed+=("$name")
done
echo
echo "== summary (medians; ratio = path / peer)"
{
  printf 'path\tpeer\tratio\tgoal\tresult\n'
  { grep '^summary'$'\t' "$output" || true; } | cut -f2- | awk -F'\t' -v OFS='\t' '{
    split($4, goal, " ")
    met = goal[1] == "<=" ? $3 + 0 <= goal[2] + 0 : $3 + 0 >= goal[2] + 0
    print $0, met ? "met" : "not met" }'
} | awk -F'\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
  END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= 5; i++) line = line sprintf("%-*s  ", w[i], cell[r, i]); print line } }'
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
