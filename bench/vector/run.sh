#!/usr/bin/env bash
# The vector search against NumPy's brute-force scan of the same vectors. Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
"$build/bench/vector_bench" "$build/test-fixtures/migration-scripts.json" "$(dirname "$0")/numpy_scan.py" 20
