#!/bin/sh
# Picture job benchmark and page-layout measurement (not part of the tests).
#
#   bench/ocr_bench.sh [BUILD_DIR] [WORK_DIR]
#
# 1. Renders 12 pages of mixed Chinese and English text (12+ lines each,
#    WenQuanYi Zen Hei, several sizes and formats) with known text, and takes
#    8 real pictures from the corpus when it is present.
# 2. score: character error rates of both candidate page layouts (automatic,
#    single block) on every picture whose text is known.
# 3. timing: hyperfine, side by side in one run, the picture job over all 20
#    pictures with one session against Tesseract's command-line tool started
#    once per picture with its default settings, as a script would.
# 4. sameness: our text against the command-line tool's for the same page
#    layout (--psm 6, the library default we use).
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-/tmp/tavimo-ocr-bench}
CORPUS=$ROOT/../shared/corpus/images
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
CONVERT=/usr/bin/convert
RUNS=${RUNS:-3}

cmake --build "$BUILD" -j2 --target ocr_bench tavimo-ocr-helper >/dev/null
BENCH=$(find "$BUILD/bench" -name ocr_bench -type f | head -n1)

rm -rf "$WORK"
mkdir -p "$WORK/ours" "$WORK/cli" "$WORK/cli6"

. "$ROOT/bench/ocr_pictures.sh"

PICS=$(ls "$WORK"/pics/* | sort)
echo "== pictures: $(echo "$PICS" | wc -l)"

echo "== score (character error rate and characters found, per page layout)"
# shellcheck disable=SC2086
OMP_THREAD_LIMIT=1 "$BENCH" score "$WORK/truth" $PICS

echo "== timing"
cat >"$WORK/cli.sh" <<EOF
#!/bin/sh
for f in \$(ls "$WORK"/pics/* | sort); do
  b=\$(basename "\$f"); tesseract "\$f" "$WORK/cli/\${b%.*}" -l chi_sim+eng 2>/dev/null
done
EOF
chmod +x "$WORK/cli.sh"
hyperfine --runs "$RUNS" --export-json "$WORK/timing.json" \
  -n ours "$BENCH run $WORK/ours $(echo $PICS)" \
  -n tesseract-cli "$WORK/cli.sh"
python3 - "$WORK/timing.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
o, c = r["ours"]["median"], r["tesseract-cli"]["median"]
print(f"median ours {o:.2f} s, command-line tool {c:.2f} s, ratio {o / c:.3f}")
EOF

echo "== sameness against the command-line tool with --psm 6"
same=0 differ=0
for f in $PICS; do
  b=$(basename "$f")
  OMP_THREAD_LIMIT=1 tesseract "$f" "$WORK/cli6/${b%.*}" -l chi_sim+eng --psm 6 2>/dev/null
  if cmp -s "$WORK/ours/${b%.*}.txt" "$WORK/cli6/${b%.*}.txt"; then
    same=$((same + 1))
  else
    differ=$((differ + 1)); echo "differs: $b"
  fi
done
echo "same text: $same, different: $differ"
