#!/usr/bin/env bash
# First display of a 5 MB EPUB and one page turn in the app's reader, against the same
# epub.js rendition in a bare page of the same web view (bench/epub/bare_epub).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
VANTLE_BINARY="$build/vantle" BARE_EPUB="$build/bench/bare_epub" node "$here/epub.mjs"
