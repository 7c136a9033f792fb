#!/usr/bin/env bash
# A 20 MB text file opened in the reader against a 35 KB one. Usage: run.sh BUILD_DIR
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/long-text.mjs"
