#!/usr/bin/env bash
# The web process's memory after a hundred knowledge-base pages opened in a row, against its
# memory after the first one.
set -euo pipefail
exec node "$(dirname "$0")/page-opens.mjs" "$1"
