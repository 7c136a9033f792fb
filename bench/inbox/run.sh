#!/usr/bin/env bash
# The feed inbox's first rows drawn at 10,000 and 100,000 stored entries, against a warm
# sqlite3 connection running the same SELECT plus a bare page drawing 50 rows.
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/inbox.mjs"
