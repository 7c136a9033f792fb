#!/usr/bin/env bash
# A 1 MB page and 5,000 small pages read into the editor document and written back, against
# marked alone on the same text.
set -euo pipefail
exec node --expose-gc "$(dirname "$0")/page-model.mjs"
