#!/bin/sh
# Hostile .docx files against the bounds one document may cost. Builds each
# generator's file, converts it with build-*/bench/docx_bench (the Word tab's
# job; pictures on) under /usr/bin/time -v, and reports per file: exit
# status, wall time, peak memory and bytes written, beside the bound.
#
#   bench/hostile_docx.sh [BUILD_DIR] [OTHER_DOCX_BENCH]
#
# OTHER_DOCX_BENCH, when given, is a second docx_bench binary (an older
# build) run on the same files with a 120 s limit, for comparison (not on the
# picture file, which it would turn into 10 GB).
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
[ ! -f "$build/CMakeCache.txt" ] || cmake --build "$build" -j2 --target docx_bench >/dev/null
bench=$(realpath "$build/bench/docx_bench")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys, zipfile
work = sys.argv[1]
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
CT = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="word/document.xml"/></Relationships>')
def package(name, document, rels=None, parts=()):
    with zipfile.ZipFile(os.path.join(work, name), "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml", CT)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", document)
        if rels:
            z.writestr("word/_rels/document.xml.rels", rels)
        for n, b in parts:
            z.writestr(n, b)

# Item 1: 1000 namespace bindings on the root (within the bound), 1 MB of
# elements alternating between the first two prefixes.
binds = "".join(' xmlns:n%d="urn:n%d"' % (i, i) for i in range(1000))
elems = "<n0:a/><n1:b/>" * ((1 << 20) // 14)
doc = '<w:document xmlns:w="%s"%s><w:body><w:p>%s<w:r><w:t>ok</w:t></w:r></w:p></w:body></w:document>' % (W, binds, elems)
package("1-namespaces-1000.docx", doc)
# ... and 3000 bindings: over the bound, refused at once.
binds = "".join(' xmlns:n%d="urn:n%d"' % (i, i) for i in range(3000))
package("1-namespaces-3000.docx", '<w:document xmlns:w="%s"%s><w:body>%s</w:body></w:document>' % (W, binds, elems))

# Item 2: 40 image relationships to one 255 MB part of zeros.
rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                'image" Target="media/big.png"/>' % i for i in range(1, 41)) + "</Relationships>")
package("2-pictures-40x255MB.docx", '<w:document xmlns:w="%s"><w:body><w:p/></w:body></w:document>' % W, rels,
        [("word/media/big.png", bytes(255 << 20))])

# Item 5: a UTF-16 main part (200 MB, 100 million characters of text) ...
text = "x" * (100 * 1000 * 1000)
doc = '<?xml version="1.0" encoding="UTF-16"?><w:document xmlns:w="%s"><w:body><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:body></w:document>' % (W, text)
package("5-utf16-200MB.docx", "\ufeff".encode("utf-16-le") + doc.encode("utf-16-le"))
del doc, text
# ... and 44 million empty paragraphs (default namespace, 4 bytes each).
package("5-empty-paragraphs-44M.docx", '<document xmlns="%s"><body>%s</body></document>' % (W, "<p/>" * 44000000))
PY

run() {  # label binary file
  rm -rf "$work/out" && mkdir "$work/out"
  if [ "$1" = other ]; then lim="timeout 120"; else lim=""; fi
  /usr/bin/time -v -o "$work/time.txt" $lim "$2" --pictures "$work/out" "$3" >/dev/null 2>"$work/err.txt" && rc=0 || rc=$?
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  written=$(du -sb "$work/out" | cut -f1)
  printf "  %-6s exit %-3s wall %-8s peak %7d MB   written %6d MB  %s\n" "$1" "$rc" "$wall" $((rss / 1024)) \
    $((written / 1048576)) "$(head -c 150 "$work/err.txt" | tr '\n' ' ')"
}
echo "bounds: output 1024 MB per document; memory = text + fixed window (scan window 256 KB, longest token 32 MB);"
echo "        1024 namespace bindings in scope; part 256 MB"
for f in "$work"/*.docx; do
  echo "$(basename "$f") ($(stat -c %s "$f") bytes)"
  run ours "$bench" "$f"
  # The older build would write 10 GB for the picture file: not run there.
  case "$f" in *2-pictures*) ;; *) [ -z "$other" ] || run other "$other" "$f" ;; esac
done
