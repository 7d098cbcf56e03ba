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
