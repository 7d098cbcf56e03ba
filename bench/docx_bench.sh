#!/bin/sh
# Times .docx to text conversion side by side in one run:
#   ours    build-*/bench/docx_bench (the job the Word tab runs, text only)
#   python  python-docx: open, join paragraph texts with line feeds, write .txt
#   floor   unzip -p FILE word/document.xml > /dev/null (inflating alone)
# over (a) one large document of 20,000 paragraphs and (b) 200 small real
# documents (from the shared corpus when present, else made with python-docx),
# then reports medians, ratios and our peak memory.
#
#   bench/docx_bench.sh [BUILD_DIR]      (default: build-docx)
set -e
cd "$(dirname "$0")/.."
build=${1:-build-docx}
cmake --build "$build" -j2 --target docx_bench >/dev/null
bench=$(realpath "$build/bench/docx_bench")
py=/usr/bin/python3
corpus=$(realpath ../shared/corpus 2>/dev/null || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/out" "$work/pyout"

cat > "$work/pyconv.py" <<'EOF'
import os, sys, docx
out = sys.argv[1]
for f in sys.argv[2:]:
    text = "\n".join(p.text for p in docx.Document(f).paragraphs)
    with open(os.path.join(out, os.path.splitext(os.path.basename(f))[0] + ".txt"), "w", encoding="utf-8") as o:
        o.write(text)
EOF

# (a) one large document.
$py - "$work/large.docx" <<'EOF'
import sys, docx
d = docx.Document()
for i in range(20000):
    p = d.add_paragraph("Paragraph %d: the quick brown fox jumps over the lazy dog; " % i)
    p.add_run("办公室的工作人员把文件转换成纯文本。").bold = i % 2 == 0
d.save(sys.argv[1])
EOF

# (b) 200 small real documents: corpus files python-docx can open, cycled.
n=0
if [ -d "$corpus/docx" ]; then
  for f in "$corpus"/docx/*.docx; do
    [ "$(stat -c %s "$f")" -lt 150000 ] || continue
    $py -c "import docx,sys; docx.Document(sys.argv[1])" "$f" 2>/dev/null || continue
    set -- "$@" "$f"
  done
fi
if [ $# -eq 0 ]; then
  $py - "$work/gen" <<'EOF'
import os, sys, docx
os.makedirs(sys.argv[1])
for i in range(20):
    d = docx.Document()
    for k in range(30 + 10 * i):
        d.add_paragraph("Document %d, paragraph %d, 第%d段。" % (i, k, k))
    d.save(os.path.join(sys.argv[1], "g%02d.docx" % i))
EOF
  set -- "$work"/gen/*.docx
fi
while [ $n -lt 200 ]; do
  for f in "$@"; do
    [ $n -lt 200 ] || break
    n=$((n + 1))
    cp "$f" "$work/small/$(printf %03d $n).docx"
  done
done
small="$work"/small/*.docx

cat > "$work/floor.sh" <<EOF
for f in $work/small/*.docx; do unzip -p "\$f" word/document.xml > /dev/null; done
EOF

xml_large=$(unzip -p "$work/large.docx" word/document.xml | wc -c)
echo "large: $(stat -c %s "$work/large.docx") bytes, document.xml $xml_large bytes; small: 200 files"

hyperfine -N --warmup 2 --runs 15 --export-json "$work/a.json" \
  -n ours "$bench $work/out $work/large.docx" \
  -n python-docx "$py $work/pyconv.py $work/pyout $work/large.docx" \
  -n unzip-floor "sh -c 'unzip -p $work/large.docx word/document.xml > /dev/null'" >/dev/null
hyperfine -N --warmup 1 --runs 10 --export-json "$work/b.json" \
  -n ours "$bench $work/out $(echo $small)" \
  -n python-docx "$py $work/pyconv.py $work/pyout $(echo $small)" \
  -n unzip-floor "sh $work/floor.sh" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
peak_large=$(peak "$bench" "$work/out" "$work/large.docx")
big="$corpus/docx/poi_bug65649.docx"

$py - "$work/a.json" "$work/b.json" <<EOF
import json, sys
for title, path in (("(a) one document, 20,000 paragraphs", sys.argv[1]), ("(b) 200 small real documents", sys.argv[2])):
    r = {x["command"]: x for x in json.load(open(path))["results"]}
    med = {k: v["median"] * 1000 for k, v in r.items()}
    cpu = {k: (v["user"] + v["system"]) * 1000 for k, v in r.items()}
    print(title)
    for k in ("ours", "python-docx", "unzip-floor"):
        print("  %-12s median %9.1f ms   cpu (user+sys, mean) %9.1f ms" % (k, med[k], cpu[k]))
    print("  python-docx / ours = %.1fx (cpu %.1fx)   ours / unzip-floor = %.2fx (cpu %.2fx)" % (
        med["python-docx"] / med["ours"], cpu["python-docx"] / cpu["ours"],
        med["ours"] / med["unzip-floor"], cpu["ours"] / cpu["unzip-floor"]))
EOF
echo "peak memory, large document: ${peak_large} KB (document.xml $((xml_large / 1024)) KB; bound 2 x XML + 20 MB = $(( (2 * xml_large) / 1024 + 20480 )) KB)"
if [ -f "$big" ]; then
  xml_big=$(unzip -p "$big" word/document.xml | wc -c)
  echo "peak memory, $(basename "$big"): $(peak "$bench" "$work/out" "$big") KB (document.xml $((xml_big / 1024)) KB; bound $(( (2 * xml_big) / 1024 + 20480 )) KB)"
fi
