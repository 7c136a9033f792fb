#!/usr/bin/env bash
# A 500-page PDF opened in the app's reader until its first page is drawn, and a jump to page
# 400, against pdf.js alone drawing the same pages in a fresh page of the same web view.
set -euo pipefail
VANTLE_BINARY="${1:?build directory}/vantle" exec node "$(dirname "$0")/pdf-first-page.mjs"
