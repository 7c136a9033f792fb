#!/usr/bin/env bash
# A 300-page PDF's text imported in the app (pdf.js in its worker) against pdftotext on the same file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
VANTLE_BINARY="$build/vantle" node "$here/import.mjs"
