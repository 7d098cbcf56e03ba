#!/bin/bash
# tavimo.exe under Wine: the window appears, a screenshot of each tab is
# taken (SHOTS/tab-word.png, SHOTS/tab-image.png) and its Chinese is read
# back with Tesseract (boxes or clipped glyphs would not read), and closing
# the window ends the process with status 0.
#   gui_test.sh STATE SHOTS_DIR WM_CLOSE
. "$(dirname "$0")/common.sh"
shots=$2
wm_close=$3
mkdir -p "$shots"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

wine64 "$installdir/bin/tavimo.exe" >"$log" 2>&1 &
pid=$!
win=""
for i in $(seq 600); do
  win=$(xdotool search --onlyvisible --name "^Tavimo" 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
[ -n "$win" ] || {
  echo "FAIL: the window did not appear"
  cat "$log"
  kill $pid 2>/dev/null
  exit 1
}
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")"
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }
# Reads a screenshot, scaled up as Tesseract likes its text.
read_shot() { convert "$1" -resize 300% -colorspace Gray png:- | tesseract - - -l chi_sim+eng 2>/dev/null | tr -d ' '; }

shot "$shots/tab-word.png"
text=$(read_shot "$shots/tab-word.png")
for s in WORD转TXT 图片文字提取 选择文件 开始; do
  grep -qF "$s" <<<"$text" || fail "\"$s\" not legible on the first tab"
done

# The second tab: its label sits right of the first one's in the tab row.
tabs_y=12
xdotool mousemove --window "$win" 150 $tabs_y click 1
sleep 2
shot "$shots/tab-image.png"
text2=$(read_shot "$shots/tab-image.png")
grep -qF "图片" <<<"$text2" || fail "second tab not legible"
cmp -s "$shots/tab-word.png" "$shots/tab-image.png" && fail "clicking the second tab changed nothing"

"$wm_close" "$win"
for i in $(seq 300); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  fail "the program did not end after its window was closed"
  kill $pid
fi
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status after closing the window"
echo "screenshots: $shots/tab-word.png $shots/tab-image.png"
finish
