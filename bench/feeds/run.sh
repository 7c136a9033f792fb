#!/usr/bin/env bash
# A 1,000-entry feed parsed in the app against fast-xml-parser alone on the same text, and
# 100,000 stored entries listed by the feed repository against the sqlite3 command line.
set -euo pipefail
VANTLE_BINARY="$1/vantle" exec node "$(dirname "$0")/feeds.mjs"
