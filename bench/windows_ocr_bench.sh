#!/bin/bash
# OCR time per picture under Wine against the native Linux build, on the same
# 20 pictures (those bench/ocr_bench.sh renders and takes from the corpus),
# measured side by side with hyperfine. Not part of the tests.
#
#   bench/windows_ocr_bench.sh [BUILD_DIR] [PICS_DIR]
# Needs the Linux build (BUILD_DIR) and tools/build-windows.sh's installer.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
PICS=${2:-/tmp/tavimo-ocr-bench/pics}
RUNS=${RUNS:-3}
[ -d "$PICS" ] || RUNS=1 "$ROOT/bench/ocr_bench.sh" "$BUILD" "$(dirname "$PICS")" >/dev/null
n=$(ls "$PICS" | wc -l)
state=$(mktemp -d)
trap '"$ROOT/tests/windows/wine-env.sh" destroy "$state"' EXIT
"$ROOT/tests/windows/wine-env.sh" create "$state"
"$ROOT/tests/windows/wine-env.sh" install "$state" "$ROOT"/build-windows/Tavimo-*-win64-setup.exe >/dev/null
. "$ROOT/tests/windows/wine-env.sh"
wine_env_load "$state"
dir=$(cat "$state/installdir")
winpics=$(wine_env_windows_path "$PICS")
out=$(mktemp -d)
hyperfine -r "$RUNS" -N --export-json "$out/times.json" \
  -n linux "$BUILD/src/tavimo-batch image --out $out/linux $PICS" \
  -n wine "$WINE64 '$dir/bin/tavimo-batch.exe' image --out '$(wine_env_windows_path "$out")\\wine' '$winpics'"
python3 - "$out/times.json" "$n" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]; n = int(sys.argv[2])
m = {x["command"]: x["median"] for x in r}
for k, v in m.items():
    print(f"{k}: {v:.1f} s for {n} pictures, {v / n:.2f} s per picture (median of runs)")
print(f"wine/linux: {m['wine'] / m['linux']:.2f}")
PY
for f in "$out"/linux/*.txt; do
  cmp -s <(sed 's/\r$//' "$out/wine/$(basename "$f")") "$f" || echo "text differs: $(basename "$f")"
done
rm -rf "$out"
