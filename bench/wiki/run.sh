#!/usr/bin/env bash
# Lists a generated knowledge base of 5,000 pages the way wiki_list_tree does (listing and
# its JSON text) and runs find over the same tree with the same pruning and the same facts
# per entry (type, path, modification time); both as fresh processes, side by side.
set -euo pipefail
build=${1:?build directory}
pages=${PAGES:-5000}
work=$(mktemp -d /tmp/vantle-bench-wiki.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bench/wiki_list" generate "$work/kb" "$pages"
echo "tree: $pages pages, $(find "$work/kb" -name '.*' -prune -o -print | wc -l) entries listed by find"

hyperfine -N --warmup 5 --runs "${RUNS:-40}" --export-json "$work/times.json" \
  -n wiki_list_tree "$build/bench/wiki_list list $work/kb" \
  -n find "find $work/kb -name .* -prune -o -printf '%y %P %T@\n'" >/dev/null

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, r in results.items():
    print("%-14s median %.2f ms  min %.2f ms" % (name, r["median"] * 1000, r["min"] * 1000))
ratio = results["wiki_list_tree"]["median"] / results["find"]["median"]
print("summary\twiki_list_tree, 5,000 pages\tfind, same facts\t%.2f\t<= 2" % ratio)
PY
