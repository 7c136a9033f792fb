#!/usr/bin/env bash
# Lays out a map of 2,000 nodes and 6,000 links in a worker thread against d3-force run
# directly on the same graph.
set -euo pipefail
exec node "$(dirname "$0")/map.mjs"
