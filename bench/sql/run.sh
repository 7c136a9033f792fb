#!/usr/bin/env bash
# The SQL bridge from the page against a warm sqlite3 connection, and a large answer's
# route to the page. Usage: run.sh BUILD_DIR
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/sql_page.mjs"
