#!/usr/bin/env bash
# Choosing a knowledge-base folder of 1,000 and 5,000 pages in the real app until the
# topics board is drawn, against a program reading and parsing the same folder.
# Usage: run.sh BUILD_DIR
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/wiki-board.mjs"
