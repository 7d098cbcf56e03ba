#!/bin/sh
# Walks a tree of 100,000 empty Word files (100 folders x 1000) and appends
# them to an input list, side by side with `find DIR -type f` in one hyperfine
# run (also the append that stats every file again). Prints the medians and
# the ratios to find's.
#   bench/walk_bench.sh [BUILD_DIR]     (default: build)
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
tree=${WALK_BENCH_TREE:-/tmp/tavimo-walk-bench}
if [ ! -f "$tree/d100/f1000.docx" ]; then
  rm -rf "$tree"
  for d in $(seq 1 100); do
    mkdir -p "$tree/d$d"
    (cd "$tree/d$d" && seq -f "f%g.docx" 1 1000 | xargs touch)
  done
fi
cmake --build "$build" -j2 --target walk_bench >/dev/null
bench="$build/bench/walk_bench"
"$bench" "$tree" --phases
"$bench" "$tree" --phases --recheck
json=$(mktemp)
hyperfine -N -w 3 -r 30 --export-json "$json" \
  -n find "find $tree -type f" \
  -n walk+append "$bench $tree" \
  -n walk+append-recheck "$bench $tree --recheck"
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
for name in ("walk+append", "walk+append-recheck"):
    print("median find %.1f ms, %s %.1f ms, ratio %.2f" % (r["find"], name, r[name], r[name] / r["find"]))
PY
rm -f "$json"
