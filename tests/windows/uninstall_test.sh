#!/bin/bash
# Silent uninstall removes what the installer put there (programs,
# libraries, data, the Start menu entry, the uninstall registration) and
# leaves a user's own file in the folder alone. Then the environment goes.
#   uninstall_test.sh STATE
. "$(dirname "$0")/common.sh"
echo "mine" >"$installdir/用户 笔记.txt"
# The uninstaller copies itself to the temporary folder and runs from there
# (so it can remove itself); waiting for the prefix's last process waits
# for it.
wine64 "$installdir/uninstall.exe" /S
"$WINESERVER" -w
for f in bin lib share uninstall.exe; do
  [ -e "$installdir/$f" ] && fail "$f still there after uninstalling"
done
[ -f "$installdir/用户 笔记.txt" ] || fail "the uninstaller removed a file it did not install"
lnk=$(find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Tavimo*' 2>/dev/null)
[ -z "$lnk" ] || fail "Start menu entry left: $lnk"
wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavimo' >/dev/null 2>&1 &&
  fail "uninstall registration left"
"$here/wine-env.sh" destroy "$state"
finish
