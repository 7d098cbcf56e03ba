# Sourced first by the program tests. Other tests open windows of the same
# title, so each program test runs on an X server of its own.
if [ -z "${TAVIMO_OWN_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  TAVIMO_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# Sourced by the program tests: wait_for_window PID sets $win to the id of the
# program's main window, or fails the test when it does not appear.
wait_for_window() {
  win=""
  for i in $(seq 100); do
    win=$(xdotool search --name "^Tavimo" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "window did not appear"; kill "$1"; exit 1; }
  sleep 0.5
}
