#!/bin/sh
# The real program when the drop extension fails to load, and without a
# display. Usage: start_without_dnd.sh TAVIMO_BINARY WM_CLOSE_BINARY
set -u
. "$(dirname "$0")/window.sh"
bin=$1
wm_close=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tcl looks in TCLLIBPATH first: a newer "tkdnd" there fails to load.
mkdir -p "$work/fake_tkdnd"
echo 'package ifneeded tkdnd 99.0 {error "simulated broken tkdnd"}' > "$work/fake_tkdnd/pkgIndex.tcl"
TCLLIBPATH="$work/fake_tkdnd" "$bin" >"$work/stdout" 2>"$work/stderr" &
pid=$!
wait_for_window $pid
"$wm_close" "$win"
wait $pid; status=$?
[ $status -eq 0 ] || { echo "exit status $status"; exit 1; }
if [ -s "$work/stderr" ] || [ -s "$work/stdout" ]; then
  echo "unexpected output:"; cat "$work/stdout" "$work/stderr"; exit 1
fi

# No display: one line on stderr, non-zero status.
env -u DISPLAY "$bin" >"$work/stdout" 2>"$work/stderr"; status=$?
[ $status -ne 0 ] || { echo "started without a display"; exit 1; }
[ "$(wc -l < "$work/stderr")" -eq 1 ] || { echo "expected one line:"; cat "$work/stderr"; exit 1; }
grep -q "display" "$work/stderr" || { echo "line does not name the display:"; cat "$work/stderr"; exit 1; }
echo "ok"
