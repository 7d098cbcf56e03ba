#!/bin/sh
# Hostile picture files against the bounds one picture file may cost. Builds
# each generator's file, recognises it alone with build-*/src/tavimo-batch
# (one helper) under /usr/bin/time -v, with Tesseract and, when its parts are
# installed, PP-OCR, and reports per file and engine: exit status, wall time,
# peak memory (the largest of the program and its helper) and bytes written,
# beside the bounds.
#
#   bench/hostile_pictures.sh [BUILD_DIR]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
[ ! -f "$build/CMakeCache.txt" ] || cmake --build "$build" -j2 --target tavimo-batch tavimo-ocr-helper >/dev/null
batch=$(realpath "$build/src/tavimo-batch")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, struct, sys, zlib
work = sys.argv[1]

def g4_tiff(name, width, height, pages):
    """`pages` blank 1-bit pages sharing one CCITT G4 strip (one bit a row)."""
    strip = bytearray((height + 7) // 8 + 3)
    for r in range(height):
        strip[r // 8] |= 0x80 >> (r % 8)
    strip[(height + 7) // 8 + 1:] = b"\x10\x01"
    body = bytearray(b"II*\0\0\0\0\0") + strip
    if len(body) % 2:
        body += b"\0"
    struct.pack_into("<I", body, 4, len(body))
    tags = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 4), (262, 3, 0),
            (273, 4, 8), (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    size = 2 + 12 * len(tags) + 4
    for p in range(pages):
        ifd = struct.pack("<H", len(tags))
        for tag, typ, value in tags:
            ifd += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", value, 0) if typ == 3 else struct.pack("<I", value))
        ifd += struct.pack("<I", len(body) + size if p + 1 < pages else 0)
        body += ifd
    open(os.path.join(work, name), "wb").write(body)

def png(name, width, height, colour_type, pixel):
    """Every row the same pixels; deflate flushed after each row, so each row
    compresses to the same bytes and the file stays small."""
    row = b"\0" + pixel * width
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = z.compress(row) + z.flush(zlib.Z_FULL_FLUSH)
    adler = 1
    for _ in range(height):
        adler = zlib.adler32(row, adler)
    data = b"\x78\xda" + block * height + b"\x03\x00" + struct.pack(">I", adler)
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    head = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    open(os.path.join(work, name), "wb").write(
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", data) + chunk(b"IEND", b""))

side = 11585  # largest square page within the bound of 2^27 pixels
g4_tiff("1-tiff-1000x16384x16384.tif", 16384, 16384, 1000)  # each page beyond the page bound
g4_tiff("2-tiff-1000x8192x8192.tif", 8192, 8192, 1000)      # pages within, the file beyond
g4_tiff("3-tiff-9-pages-at-bound.tif", side, side, 9)       # the ninth page passes the file bound
g4_tiff("4-tiff-8-pages-at-bound.tif", side, side, 8)       # just within both: recognised
png("5-png-rgba-32767x8192.png", 32767, 8192, 6, b"\0\0\0\0")  # 4 GB decoded
png("6-png-rgb-at-bound.png", side, side, 2, b"\xff\xff\xff")   # 512 MB decoded: recognised
PY

# A real page at the largest common scan size, A4 at 600 dpi, when
# ImageMagick and a Chinese font are at hand.
font=$(fc-list 2>/dev/null | grep -i -m1 'zenhei' | cut -d: -f1 || true)
if command -v convert >/dev/null && [ -n "$font" ]; then
  convert -size 4961x7016 xc:white -font "$font" -pointsize 100 -fill black \
    -annotate +300+300 '关于2024年第三季度工作安排的通知' -annotate +300+470 'Tavimo Document Converter v2.1' \
    -annotate +300+640 '各部门：根据公司年度计划，现将有关事项通知如下。' -density 600 -units PixelsPerInch \
    "$work/7-a4-600dpi.png"
fi

engines=tesseract
[ ! -f /opt/tavimo-ppocr/models/ch_PP-OCRv4_det_infer.onnx ] || engines="tesseract ppocr"

run() {  # engine file
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -v -o "$work/time.txt" "$batch" image --engine "$1" --helpers 1 --out "$work/out" "$2" \
    >"$work/log.txt" 2>&1 && rc=0 || rc=$?
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  written=$(du -sb "$work/out" | cut -f1)
  said=$(grep -m1 '错误' "$work/log.txt" | sed 's/.*处理文件时出错: //; s/: \/.*//')
  printf "  %-9s exit %-3s wall %-8s peak %5d MB   written %7d bytes  %s\n" "$1" "$rc" "$wall" \
    $((rss / 1024)) "$written" "$said"
}
echo "bounds: 32767 pixels a side; 134217728 (2^27) pixels a page; 1073741824 (2^30) pixels a file;"
echo "        1000 pages a file; helper memory 3072 MB (RLIMIT_DATA)"
for f in "$work"/*.tif "$work"/*.png; do
  echo "$(basename "$f") ($(stat -c %s "$f") bytes)"
  for e in $engines; do run "$e" "$f"; done
done
