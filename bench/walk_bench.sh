#!/bin/sh
# Walks a tree of 100,000 empty Word files (100 folders x 1000) and appends
# them to an input list, side by side with `find DIR -type f` in one hyperfine
# run. Prints both medians and their ratio.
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
json=$(mktemp)
hyperfine -N -w 3 -r 30 --export-json "$json" \
  -n find "find $tree -type f" \
  -n walk+append "$bench $tree"
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
print("median find %.1f ms, walk+append %.1f ms, ratio %.2f" % (r["find"], r["walk+append"], r["walk+append"] / r["find"]))
PY
rm -f "$json"
