#!/usr/bin/env bash
# The shelf with 10 and 1,000 books, with and without covers. Usage: run.sh BUILD_DIR
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/shelf.mjs"
