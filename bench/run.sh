#!/usr/bin/env bash
# Runs every benchmark: bench/<name>/run.sh BUILD_DIR. Usage: bench/run.sh BUILD_DIR [name...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in "$here"/*/; do [ -x "$d/run.sh" ] && names+=("$(basename "$d")"); done
fi
for name in "${names[@]}"; do
  echo "== $name"
  "$here/$name/run.sh" "$build"
done
