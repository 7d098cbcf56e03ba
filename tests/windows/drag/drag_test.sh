#!/bin/bash
# A real OLE drag under Wine, as from Explorer: the drag source (a Windows
# program calling DoDragDrop with CF_HDROP) is moved by xdotool onto a list
# and an entry of a Windows Tk with the release's tkdnd, and the folders with
# Chinese names and blanks must arrive as they were offered.
#   drag_test.sh DRAG_SOURCE.exe WISH.exe
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine-env.sh"
. "$here/ole_drag.sh"
source_exe=$1
wish=$2
[ -x "$WINE64" ] || { echo "SKIPPED: $WINE64 not installed (package wine64)"; exit 77; }
[ -f "$wish" ] || { echo "SKIPPED: no Windows Tk ($wish); tools/build-windows.sh builds one"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: xdotool not installed"; exit 77; }
scratch=$(mktemp -d /tmp/tavimo-drag-test.XXXXXX)
trap 'wine_env_destroy "$scratch/wine"; rm -rf "$scratch"' EXIT
wine_env_create "$scratch/wine" || exit 1
# The MinGW runtime tkdnd's DLL links against.
export WINEPATH="$(wine_env_windows_path /usr/x86_64-w64-mingw32/lib)"
set -u
failed=0

mkdir -p "$scratch/拖放 文件夹/子 文件夹" "$scratch/输出 目录"
echo x >"$scratch/拖放 文件夹/报告.docx"
drops=$scratch/drops.txt
"$WINE64" "$wish" -encoding utf-8 "$(wine_env_windows_path "$here/drop_target.tcl")" \
  "$(wine_env_windows_path "$drops")" >"$scratch/wish.log" 2>&1 &
wish_pid=$!
for _ in $(seq 300); do
  grep -q '^ready' "$drops" 2>/dev/null && break
  sleep 0.1
done
read -r _ list_x list_y entry_x entry_y < <(grep '^ready' "$drops")
[ -n "${entry_y:-}" ] || { echo "FAIL the Tk window did not come up"; cat "$scratch/wish.log"; exit 1; }

folder=$(wine_env_windows_path "$scratch/拖放 文件夹")
file=$(wine_env_windows_path "$scratch/拖放 文件夹/报告.docx")
out=$(wine_env_windows_path "$scratch/输出 目录")
# Tk shows Windows paths with forward slashes.
tk_path() { printf '%s' "$1" | tr '\\' /; }

check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failed=1
  fi
}

# A folder and a file onto the list, then a folder onto the entry.
result=$(ole_drag "$source_exe" "$scratch" "$list_x" "$list_y" "$folder" "$file")
check "drag onto the list: end" copy "$result"
result=$(ole_drag "$source_exe" "$scratch" "$entry_x" "$entry_y" "$out")
check "drag onto the entry: end" copy "$result"
check "dropped items" "list $(tk_path "$folder")
list $(tk_path "$file")
entry $(tk_path "$out")" "$(grep -v '^ready' "$drops")"

kill "$wish_pid" 2>/dev/null
[ "$failed" = 0 ] && echo "0 failed"
exit "$failed"
