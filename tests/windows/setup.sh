#!/bin/bash
# Fixture of the Wine tests: a fresh prefix on its own Xvfb, the installer
# installed silently into a folder with Chinese characters and a blank.
#   setup.sh STATE SETUP.exe
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-env.sh" create "$1" || exit 1
start=$(date +%s)
"$here/wine-env.sh" install "$1" "$2" 'C:\Program Files\塔维莫 工具' || exit 1
echo "installed silently in $(($(date +%s) - start)) s"
. "$here/wine-env.sh"
wine_env_load "$1"
dir=$(cat "$1/installdir")
missing=0
for f in bin/tavimo.exe bin/tavimo-batch.exe bin/tavimo-ocr-helper.exe bin/tcl86.dll bin/tk86.dll bin/zlib1.dll \
  lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl share/tessdata/chi_sim.traineddata share/tessdata/eng.traineddata \
  uninstall.exe; do
  [ -e "$dir/$f" ] || { echo "FAIL: $f not installed"; missing=1; }
done
ls -d "$dir"/lib/tkdnd* >/dev/null 2>&1 || { echo "FAIL: tkdnd not installed"; missing=1; }
lnk=$(find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Tavimo.lnk' 2>/dev/null)
[ -n "$lnk" ] || { echo "FAIL: no Start menu shortcut"; missing=1; }
exit $missing
