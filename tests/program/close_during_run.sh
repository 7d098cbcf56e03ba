#!/bin/sh
# Starts the real program, fills the picture list through the file dialog,
# starts a long recognition run, closes the window and expects exit status 0
# within 2 seconds. Usage: close_during_run.sh TAVIMO_BINARY WM_CLOSE_BINARY
set -u
. "$(dirname "$0")/window.sh"
bin=$1
wm_close=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v convert >/dev/null || { echo "imagemagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A large page of text keeps the recognition busy for several seconds.
set -- -size 2400x3400 xc:white -font DejaVu-Sans -pointsize 36 -fill black
i=0
while [ $i -lt 60 ]; do
  set -- "$@" -annotate "+40+$((60 + i * 54))" "Line $i of a long page with enough words to keep the engine busy"
  i=$((i+1))
done
convert "$@" "$work/page.png" || exit 1
for n in 1 2 3; do cp "$work/page.png" "$work/page$n.png"; done

cd "$work"
"$bin" 2>"$work/stderr" &
pid=$!
wait_for_window $pid
# Picture tab, then "添加文件...", type the path into the dialog.
xdotool mousemove --window "$win" 145 12 click 1; sleep 0.3
xdotool mousemove --window "$win" 65 126 click 1; sleep 1
xdotool type --delay 20 "$work/page1.png"; xdotool key Return; sleep 0.5
# Start the run ("开始提取").
xdotool mousemove --window "$win" 355 369 click 1
sleep 2
kill -0 $pid 2>/dev/null || { echo "program ended early"; exit 1; }
# The run has started (its output folder exists) and is still on the picture.
[ -d "$work/提取的文本" ] || { echo "the run did not start"; kill $pid; exit 1; }
[ -e "$work/提取的文本/page1.txt" ] && { echo "the run ended before the close"; kill $pid; exit 1; }
start=$(date +%s.%N)
"$wm_close" "$win"
for i in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
if kill -0 $pid 2>/dev/null; then
  echo "still running 2 s after the window closed"; kill -9 $pid; exit 1
fi
wait $pid; status=$?
end=$(date +%s.%N)
echo "exit status $status after $(echo "$end - $start" | bc) s"
[ -s "$work/stderr" ] && { echo "stderr:"; cat "$work/stderr"; exit 1; }
[ $status -eq 0 ]
