#!/usr/bin/env bash
# readFile of a 200 MB file in the page against a C reader into fresh memory and cat.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
VANTLE_BINARY="$build/vantle" node "$here/read_file.mjs" "$build"
