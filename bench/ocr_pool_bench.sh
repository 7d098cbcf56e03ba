#!/bin/sh
# Picture runs with a pool of helpers against one helper and against
# Tesseract's command-line tool (not part of the tests).
#
#   bench/ocr_pool_bench.sh [BUILD_DIR] [WORK_DIR]
#
#   BUILD_DIR  a build tree of this project (default: build); tavimo-batch and
#              tavimo-ocr-helper are built there if needed
#   WORK_DIR   scratch folder, emptied first (default: /tmp/tavimo-pool-bench)
#   RUNS=N     hyperfine runs per command (default 3)
#
# The 20 pictures are those of ocr_bench.sh (12 rendered Chinese/English
# pages, 8 corpus pictures from ../shared/corpus/images, linked). hyperfine
# runs, side by side in one session:
#   pool     tavimo-batch image (pool sized by the program)
#   one      tavimo-batch image --helpers 1
#   cli      tesseract IMG OUT -l chi_sim+eng, once per picture, as a script would
# and the script prints the medians, the ratios pool/one and pool/cli, the
# pool size the program chose (the most helpers seen running at once in an
# extra untimed run), whether pool and one wrote byte-identical text files,
# and the machine's load before and after (uptime): on a busy machine the
# ratios say little.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-/tmp/tavimo-pool-bench}
CORPUS=$ROOT/../shared/corpus/images
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
CONVERT=/usr/bin/convert
RUNS=${RUNS:-3}
unset TAVIMO_OCR_HELPERS

cmake --build "$BUILD" -j2 --target tavimo-batch tavimo-ocr-helper >/dev/null
BATCH=$(find "$BUILD/src" -name tavimo-batch -type f | head -n1)

rm -rf "$WORK"
mkdir -p "$WORK/pool" "$WORK/one" "$WORK/cli"
. "$ROOT/bench/ocr_pictures.sh"
PICS=$(ls "$WORK"/pics/* | sort)
echo "== pictures: $(echo "$PICS" | wc -l), cores: $(nproc), $(grep MemAvailable /proc/meminfo)"
echo "== load before: $(uptime)"

# Pool size: the most helpers running at once during one run.
"$BATCH" image --out "$WORK/pool" $PICS >/dev/null 2>&1 &
batch=$!
most=0
while kill -0 $batch 2>/dev/null; do
  n=$(pgrep -c -P $batch tavimo-ocr-help || true)
  [ "$n" -gt "$most" ] && most=$n
  sleep 0.1
done
wait $batch || true
echo "== pool size chosen: $most"

cat >"$WORK/cli.sh" <<EOF
#!/bin/sh
for f in $(echo $PICS); do
  b=\$(basename "\$f"); tesseract "\$f" "$WORK/cli/\${b%.*}" -l chi_sim+eng 2>/dev/null
done
EOF
chmod +x "$WORK/cli.sh"
hyperfine --runs "$RUNS" --export-json "$WORK/timing.json" \
  -n pool "$BATCH image --out $WORK/pool $(echo $PICS)" \
  -n one "$BATCH image --helpers 1 --out $WORK/one $(echo $PICS)" \
  -n cli "$WORK/cli.sh"
echo "== load after: $(uptime)"
python3 - "$WORK/timing.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
p, o, c = (r[k]["median"] for k in ("pool", "one", "cli"))
print(f"median pool {p:.2f} s, one helper {o:.2f} s, command-line tool {c:.2f} s")
print(f"one/pool {o / p:.2f}x faster, pool/cli {p / c:.3f}")
EOF
if diff -r "$WORK/pool" "$WORK/one" >/dev/null; then
  echo "== text: pool and one helper byte-identical ($(ls "$WORK/pool" | wc -l) files)"
else
  echo "== text: pool and one helper DIFFER"; diff -rq "$WORK/pool" "$WORK/one" || true
fi
