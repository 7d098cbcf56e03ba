#!/bin/sh
# The Enter key that closes a message box (or the file dialog) goes down in
# the box and comes up in the output field, which has the keyboard focus
# again. That release must leave the field in automatic mode: the second run
# writes its text beside its own source, not into the first run's folder.
# Usage: enter_closing_box.sh TAVIMO_BINARY WM_CLOSE_BINARY
set -u
. "$(dirname "$0")/window.sh"
bin=$1
wm_close=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
/usr/bin/python3 -c "import docx" 2>/dev/null || { echo "python3-docx missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
/usr/bin/python3 - "$work" <<'PY'
import sys, docx
for sub, name in (("a", "x"), ("b", "y")):
    d = docx.Document(); d.add_paragraph(name); d.save(f"{sys.argv[1]}/{sub}/{name}.docx")
PY

wait_file() {  # wait_file PATH: up to 20 s
  for i in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
add_file() {  # "添加文件...", type the path into Tk's dialog, Enter
  xdotool mousemove --window "$win" 65 126 click 1; sleep 1.5
  xdotool type --delay 20 "$1"; xdotool key Return; sleep 1
}

cd "$work"
"$bin" 2>"$work/stderr" &
pid=$!
wait_for_window $pid
add_file "$work/a/x.docx"
# Click into the output field (it shows $work/a, automatically), then start.
xdotool mousemove --window "$win" 370 312 click 1; sleep 0.3
xdotool mousemove --window "$win" 355 361 click 1
wait_file "$work/a/x.txt" || { echo "first run wrote nothing"; kill $pid; exit 1; }
sleep 1.5
# Close the "成功" box with Enter: its release reaches the field.
xdotool key Return; sleep 0.5
add_file "$work/b/y.docx"
xdotool mousemove --window "$win" 355 361 click 1
wait_file "$work/b/y.txt" || wait_file "$work/a/y.txt"
sleep 1
xdotool key Return; sleep 0.3
"$wm_close" "$win"
wait $pid
ls -R "$work/a" "$work/b"
[ -e "$work/a/y.txt" ] && { echo "the second run wrote into the first run's folder"; exit 1; }
[ -e "$work/b/y.txt" ] || { echo "the second run wrote nothing"; exit 1; }
echo "second run wrote beside its source"
