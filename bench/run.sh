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
BENCH_SUMMARY=$(mktemp)
export BENCH_SUMMARY
trap 'rm -f "$BENCH_SUMMARY"' EXIT
failed=()
for name in "${names[@]}"; do
  echo "== $name"
  "$here/$name/run.sh" "$build" || failed+=("$name")
done
echo
echo "== summary (medians; ratio = path / peer)"
{
  printf 'path\tpeer\tratio\tgoal\tresult\n'
  cat "$BENCH_SUMMARY"
} | awk -F'\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
  END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= 5; i++) line = line sprintf("%-*s  ", w[i], cell[r, i]); print line } }'
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
