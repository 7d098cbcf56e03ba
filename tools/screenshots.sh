#!/bin/sh
# Starts the program on a private X server and writes a PNG of each tab into
# the folder given (default: shots/).
set -e
cd "$(dirname "$0")/.."
out=${1:-shots}
mkdir -p "$out"
bin=${TAVIMO_BIN:-build/src/tavimo}
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  "$0" & pid=$!
  for i in $(seq 50); do xdotool search --name "^Tavimo" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 0.5
  import -window root "$1/word-tab.png"
  win=$(xdotool search --name "^Tavimo" | head -n 1)
  # The second notebook tab sits right of the first, near the top left corner.
  xdotool mousemove --window "$win" 120 12 click 1
  sleep 0.5
  import -window root "$1/image-tab.png"
  kill $pid
' "$bin" "$out"
echo "wrote $out/word-tab.png and $out/image-tab.png"
