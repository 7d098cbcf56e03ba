#!/bin/sh
# Regenerates the picture fixtures of tests/ocr (kept in the repository so the
# tests do not depend on a font renderer's version). Needs ImageMagick and
# fonts-wqy-zenhei.
set -e
cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
render() {
  out=$1
  shift
  tmp=$(mktemp -d)
  i=0
  for line in "$@"; do
    convert -background white -fill black -font "$FONT" -pointsize 30 label:"$line" "$tmp/$i.png"
    i=$((i + 1))
  done
  convert "$tmp"/*.png -background white -splice 0x12 -append -bordercolor white -border 24 \
    -alpha off -colorspace Gray -depth 8 -strip "$out"
  rm -rf "$tmp"
}
render page_one.png "图片文字提取测试" "Tavimo reads pictures" "第一页 2024"
render page_two.png "第二页的内容" "Second page here"

# PP-OCR engine fixtures: light text on a coloured banner, a line turned by
# 12 degrees, and Chinese mixed with spaced English words.
convert -background '#c0392b' -fill '#ffe9a8' -font "$FONT" -pointsize 40 label:"欢迎光临本店 全场八折" \
  -bordercolor '#c0392b' -border 30 -strip ppocr_banner.png
convert -background white -fill '#202020' -font "$FONT" -pointsize 32 label:"旋转的文字行 Rotated 2024" \
  -bordercolor white -border 30 -background white -rotate -12 -alpha off -strip ppocr_rotated.png
tmp=$(mktemp -d)
convert -background white -fill black -font "$FONT" -pointsize 30 label:"会议时间 Monday morning at nine" "$tmp/0.png"
convert -background white -fill black -font "$FONT" -pointsize 30 label:"请带上 your laptop and charger" "$tmp/1.png"
convert "$tmp/0.png" "$tmp/1.png" -background white -splice 0x16 -append -bordercolor white -border 24 \
  -strip ppocr_mixed.png
rm -rf "$tmp"
