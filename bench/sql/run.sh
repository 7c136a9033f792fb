#!/usr/bin/env bash
# The SQL bridge against the sqlite3 command line. Usage: run.sh BUILD_DIR
set -euo pipefail
"${1:?build directory}/bench/sql_bench" 10
