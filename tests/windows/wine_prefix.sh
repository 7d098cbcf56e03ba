# Sourced by Wine tests: each test gets a Wine prefix of its own in a scratch
# folder ($scratch) and, when it is run outside one, an X server of its own.
#
#   . wine_prefix.sh             # first thing in the test; re-runs it under xvfb-run
#   new_prefix                   # sets WINEPREFIX, WINE and $scratch; removed on exit
#
# A test exits 77 (skipped) when Wine is not installed.

if [ -z "${TAVIMO_WINE_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "SKIPPED: xvfb-run not installed"; exit 77; }
  TAVIMO_WINE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

WINE=${TAVIMO_WINE64:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || { echo "SKIPPED: $WINE not installed (package wine64)"; exit 77; }
WINESERVER=$(dirname "$WINE")/wineserver
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

_end_prefix() {
  if [ -n "${WINEPREFIX:-}" ]; then
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
  fi
  [ -n "${scratch:-}" ] && rm -rf "$scratch"
}

new_prefix() {
  scratch=$(mktemp -d /tmp/tavimo-wine-test.XXXXXX)
  trap _end_prefix EXIT
  trap 'exit 1' INT TERM
  export WINEPREFIX=$scratch/prefix
  "$WINE" wineboot -i >"$scratch/wineboot.log" 2>&1 || {
    cat "$scratch/wineboot.log"
    echo "wineboot failed"
    exit 1
  }
  # wineboot returns while the prefix's services are still being set up; a
  # COM server started before they have settled is never reached.
  "$WINESERVER" -w
}
