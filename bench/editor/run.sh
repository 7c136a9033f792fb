#!/usr/bin/env bash
# Typing latency in a 1 MB page: the page view's editor in the app against the same tiptap
# editor alone in the same web view.
set -euo pipefail
exec node "$(dirname "$0")/editor.mjs" "$1"
