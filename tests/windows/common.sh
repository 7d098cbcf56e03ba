# Sourced by the Wine tests: the environment made by setup.sh (STATE is the
# first argument of every test), the installed folder, and check helpers.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
state=$1
wine_env_load "$state" || exit 1
installdir=$(cat "$state/installdir")
windir=$(cat "$state/windir")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  echo "$failures failed"
  [ "$failures" -eq 0 ]
  exit
}
# A fresh folder inside the prefix's C: drive (so it has a drive-letter
# path), removed when the test ends. Its name has Chinese and a blank.
make_work_dir() {
  work="$WINEPREFIX/drive_c/测试 数据-$$"
  rm -rf "$work"
  mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
  winwork=$(wine_env_windows_path "$work")
}
# Windows processes of this prefix whose program is NAME (tavimo-ocr-helper.exe).
wine_processes() { pgrep -f "$1" | while read -r p; do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
done; }
