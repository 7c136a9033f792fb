#!/usr/bin/env bash
# Prettier's check over web/ and e2e/. Prettier names only the files it would change, so
# each is followed by the first lines it would change, as file:line.
set -euo pipefail
cd "$(dirname "$0")/.."
prettier=web/node_modules/.bin/prettier

if "$prettier" --check web e2e; then exit 0; fi
{ "$prettier" --list-different web e2e || true; } | while read -r file; do
  { "$prettier" "$file" | diff --old-line-format="$file:%dn: not as Prettier writes it: %l"$'\n' \
    --new-line-format= --unchanged-line-format= "$file" - || true; } | head -n 5
done
exit 1
