#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build tree for a bounded time from its seed corpus.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS. New inputs go to a scratch corpus in the build
# tree, never into the committed seeds; a crash, leak or time-out fails the run and leaves
# its input in BUILD_DIR/findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=$2
mkdir -p "$build/findings"
status=0
for seeds in "$here"/tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  scratch="$build/corpus/$name"
  mkdir -p "$scratch"
  echo "[fuzz] $name: ${seconds}s"
  if ! "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$scratch" "$seeds" \
      >"$build/fuzz_$name.log" 2>&1; then
    echo "[fuzz] $name failed; its input is in $build/findings/ and its log in $build/fuzz_$name.log" >&2
    tail -n 40 "$build/fuzz_$name.log" >&2
    status=1
  fi
done
exit $status
