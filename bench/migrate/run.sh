#!/usr/bin/env bash
set -euo pipefail
VANTLE_BINARY="$1/vantle" exec node "$(dirname "$0")/migrate.mjs"
