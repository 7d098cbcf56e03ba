#!/bin/sh
# Whole-process comparison of `tavimo-batch word` with a python-docx loop that
# does the same (open each document, join its paragraph texts, write a .txt),
# side by side in one hyperfine run, over (a) the shared corpus's .docx files
# and (b) 200 generated documents.
#   bench/batch_bench.sh [BUILD_DIR]      (default: build)
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target tavimo-batch >/dev/null
batch=$(realpath "$build/src/tavimo-batch")
py=/usr/bin/python3
corpus=$(realpath ../shared/corpus 2>/dev/null || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/gen"

cat > "$work/loop.py" <<'PY'
import os, sys, docx
out = sys.argv[1]
for root, dirs, files in os.walk(sys.argv[2]):
    for name in files:
        if not name.lower().endswith(".docx"):
            continue
        try:
            text = "\n".join(p.text for p in docx.Document(os.path.join(root, name)).paragraphs)
        except Exception as e:
            print("error:", name, e, file=sys.stderr)
            continue
        with open(os.path.join(out, os.path.splitext(name)[0] + ".txt"), "w", encoding="utf-8") as o:
            o.write(text)
PY

# (a) the corpus documents that python-docx can open (so both do the same work).
if [ -d "$corpus/docx" ]; then
  for f in "$corpus"/docx/*.docx; do
    $py -c "import docx,sys; docx.Document(sys.argv[1])" "$f" 2>/dev/null && cp "$f" "$work/corpus/"
  done
fi
# (b) 200 generated documents of 20 to 400 paragraphs.
$py - "$work/gen" <<'PY'
import os, sys, docx
for i in range(200):
    d = docx.Document()
    d.add_heading("报告 %d" % i, 1)
    for k in range(20 + (i * 7) % 380):
        d.add_paragraph("第%d段：the quick brown fox jumps over the lazy dog, 办公室文件转换。" % k)
    d.save(os.path.join(sys.argv[1], "g%03d.docx" % i))
PY

for set in corpus gen; do
  n=$(ls "$work/$set" | wc -l)
  [ "$n" -gt 0 ] || continue
  echo "== $set: $n documents"
  rm -rf "$work/o1" "$work/o2"; mkdir -p "$work/o1" "$work/o2"
  hyperfine -N --warmup 1 --runs 7 --export-json "$work/$set.json" \
    -n tavimo-batch "$batch word --no-images --out $work/o1 $work/$set" \
    -n tavimo-batch-pictures "$batch word --out $work/o1 $work/$set" \
    -n python-docx "$py $work/loop.py $work/o2 $work/$set" >/dev/null
  $py - "$work/$set.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
p = r["python-docx"]
for k in ("tavimo-batch", "tavimo-batch-pictures"):
    print("  %-22s median %8.1f ms   python-docx %8.1f ms   %.1fx faster" % (k, r[k] * 1000, p * 1000, p / r[k]))
PY
done
