#!/bin/bash
# tavimo.exe under Wine: the window appears, a screenshot of each tab is
# taken (SHOTS/tab-word.png, SHOTS/tab-image.png) and its Chinese is read
# back with Tesseract (boxes or clipped glyphs would not read); real OLE
# drags (as from Explorer) put folders with Chinese names into the lists and
# the picture tab's output field, each tab runs from its start button to the
# closing box and its outputs are checked on disk; closing the window ends
# the process with status 0.
#   gui_test.sh STATE SHOTS_DIR WM_CLOSE DATA_DIR DRAG_SOURCE.exe
. "$(dirname "$0")/common.sh"
. "$here/drag/ole_drag.sh"
shots=$2
wm_close=$3
data=$4
drag_source=$5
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
eval "$(xdotool getwindowgeometry --shell "$win")"
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }
# Reads a screenshot, scaled up as Tesseract likes its text.
read_shot() { convert "$1" -resize 300% -colorspace Gray png:- | tesseract - - -l chi_sim+eng 2>/dev/null | tr -d ' '; }
# The texts of the first tab that are not yet legible in its screenshot.
unread() {
  local s
  # What Tesseract reads reliably off the screenshot (white on colour and
  # the small tab labels it misreads even when they show clearly).
  for s in WORD转TXT工具 输入文件 添加文件夹 将随输入文件目录变化 准备就绪; do
    grep -qF "$s" <<<"$text" || printf '"%s" ' "$s"
  done
}

# A busy machine may take a while to draw the whole window.
for i in $(seq 15); do
  sleep 2
  shot "$shots/tab-word.png"
  text=$(read_shot "$shots/tab-word.png")
  [ -z "$(unread)" ] && break
done
[ -z "$(unread)" ] || fail "not legible on the first tab: $(unread)"

# The second tab: its label sits right of the first one's in the tab row.
tabs_y=12
xdotool mousemove --window "$win" 150 $tabs_y click 1
for i in $(seq 10); do
  sleep 2
  shot "$shots/tab-image.png"
  text2=$(read_shot "$shots/tab-image.png")
  grep -qF "图片文字提取工具" <<<"$text2" && break
done
for s in 图片文字提取工具 输入图片 识别引擎 将随输入图片目录变化; do
  grep -qF "$s" <<<"$text2" || fail "\"$s\" not legible on the second tab"
done
cmp -s "$shots/tab-word.png" "$shots/tab-image.png" && fail "clicking the second tab changed nothing"

# Where the widgets sit in the window (the layout is the same on both tabs
# but for the option row of the picture tab).
list_x=396 list_y=197
image_out_x=366 image_out_y=319
start_x=349 start_y=368
make_work_dir
mkdir -p "$work/拖放 文档/子 文件夹" "$work/图片 输入" "$work/识别 输出"
/usr/bin/python3 "$here/make_docx.py" "$data/ocr/page_one.png" "$work/拖放 文档" || exit 1
cp "$data/ocr/page_one.png" "$work/图片 输入/第一页.png"

# Presses the start button and waits for the closing box ("成功"), which it
# closes. $1 names the tab in messages.
run_to_closing_box() {
  xdotool mousemove --window "$win" $start_x $start_y click 1
  local box="" i
  for i in $(seq 1200); do
    box=$(xdotool search --onlyvisible --name "^成功$" 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    fail "$1: no closing box \"成功\" after the start button"
    import -window root "$shots/$1-no-box.png"
    return
  fi
  "$wm_close" "$box"
  sleep 1
}

# The picture tab is showing: a folder onto its list and another onto its
# output field, then a run.
r=$(ole_drag "$drag_source" "$work" $((X + list_x)) $((Y + list_y)) "$winwork\图片 输入")
[ "$r" = copy ] || fail "drag onto the picture list ended with \"$r\""
r=$(ole_drag "$drag_source" "$work" $((X + image_out_x)) $((Y + image_out_y)) "$winwork\识别 输出")
[ "$r" = copy ] || fail "drag onto the picture output field ended with \"$r\""
sleep 1
shot "$shots/image-dropped.png"
run_to_closing_box image
grep -q "图片文字提取测试" "$work/识别 输出/第一页.txt" 2>/dev/null ||
  fail "picture run: no text in the dropped output folder: $(ls -R "$work" | head -n 20)"

# The Word tab: a folder onto its list, then a run (output beside the inputs).
xdotool mousemove --window "$win" 40 $tabs_y click 1
sleep 1
r=$(ole_drag "$drag_source" "$work" $((X + list_x)) $((Y + list_y)) "$winwork\拖放 文档")
[ "$r" = copy ] || fail "drag onto the Word list ended with \"$r\""
sleep 1
shot "$shots/word-dropped.png"
run_to_closing_box word
grep -q "北京某某科技有限公司" "$work/拖放 文档/合同 一.txt" 2>/dev/null || fail "Word run: 合同 一.txt missing or wrong"
[ -s "$work/拖放 文档/子 文件夹/report.txt" ] || fail "Word run: the subfolder's document was not converted"
ls "$work/拖放 文档/合同 一_images/"* >/dev/null 2>&1 || fail "Word run: no pictures beside the text"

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
