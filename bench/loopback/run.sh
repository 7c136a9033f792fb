#!/usr/bin/env bash
# A 10 MiB extension import against curl posting the same body to a null server, and
# 1,000 sequential tool calls answered by the page against plain requests to the server.
set -euo pipefail
VANTLE_BINARY="$1/vantle" exec node "$(dirname "$0")/loopback.mjs"
