#!/usr/bin/env bash
# The web process's memory after the same EPUB and the same long PDF were each opened and
# closed in the reader twenty times, against its memory after the first time.
set -euo pipefail
exec node "$(dirname "$0")/reader-memory.mjs" "$1"
