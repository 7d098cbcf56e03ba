#!/bin/sh
# Recognition engines side by side (not part of the tests).
#
#   bench/ppocr_bench.sh [BUILD_DIR] [WORK_DIR]
#
# Reads 9 Chinese pictures (a screenshot, a photographed page, a street
# sign, a shop sign, an EXIF-turned photo, traditional characters from the
# corpus, plus a composed photo-like receipt and a traditional-character
# text) and 3 English pages with both engines, one picture per run of
# tavimo-batch (so each time includes loading the engine), the engines
# interleaved picture by picture. Ground truth: bench/engine_truth, written
# by looking at the pictures. Times are CPU seconds of the run (batch and
# helper, one thread each) and wall seconds; memory is the run's peak, which
# is the helper's.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-/tmp/tavimo-engine-bench}
CORPUS=$ROOT/../shared/corpus/images
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
TRUTH=$ROOT/bench/engine_truth

cmake --build "$BUILD" -j2 --target tavimo-batch tavimo-ocr-helper >/dev/null
BATCH=$BUILD/src/tavimo-batch
[ -x "$BATCH" ] || BATCH=$(find "$BUILD" -name tavimo-batch -type f | head -n1)

rm -rf "$WORK"
mkdir -p "$WORK/pics"

# A till receipt photographed: grey-beige paper, slightly turned, soft, noisy.
convert -background '#efe9dc' -fill '#2a2a2a' -font "$FONT" -pointsize 26 \
  label:"$(cat "$TRUTH/composed_receipt.txt")" -bordercolor '#efe9dc' -border 30 \
  -background '#8a8a8a' -rotate 3 -blur 0x0.8 -attenuate 0.4 +noise Gaussian -quality 85 \
  "$WORK/pics/composed_receipt.jpg"
# Traditional characters on a coloured card.
convert -background '#d9ecf7' -fill '#1b3a57' -font "$FONT" -pointsize 30 \
  label:"$(cat "$TRUTH/composed_traditional.txt")" -bordercolor '#d9ecf7' -border 24 \
  "$WORK/pics/composed_traditional.png"

zh="cnocr_multi-line_cn2.png cnocr_multi-line_cn1.png easyocr_chinese.jpg rapid_text_rec.jpg
rapid_img_exif_orientation.jpg tjs_chinese.png"
en="tess_phototest.tif easyocr_english.png cnocr_multi-line_en_white.png"

run() {  # run KIND PICTURE
  kind=$1 pic=$2
  name=$(basename "$pic")
  stem=${name%.*}
  for engine in tesseract ppocr; do
    mkdir -p "$WORK/$engine"
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" \
      "$BATCH" image --engine "$engine" --out "$WORK/$engine" "$pic" >/dev/null 2>&1 || true
    read -r wall user sys peak <"$WORK/time"
    cpu=$(echo "$user $sys" | awk '{print $1 + $2}')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$engine" "$stem" "$kind" "$WORK/$engine/$stem.txt" \
      "$wall" "$cpu" "$peak" >>"$WORK/results.tsv"
  done
}

for p in $zh; do run zh "$CORPUS/$p"; done
run zh "$WORK/pics/composed_receipt.jpg"
run zh "$WORK/pics/composed_traditional.png"
for p in $en; do run en "$CORPUS/$p"; done

echo "machine load while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$ROOT/bench/engine_score.py" "$TRUTH" "$WORK/results.tsv"
