#!/usr/bin/env bash
# Indexes a generated knowledge base of 5,000 pages against grep -r finding the same links,
# and refreshes the unchanged folder again.
set -euo pipefail
exec node --expose-gc "$(dirname "$0")/wiki-index.mjs"
