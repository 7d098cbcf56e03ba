#!/bin/bash
# The Windows Word automation layer against the fake Word server, under Wine:
#   automation_test.sh DRIVER.exe FAKE_WORD.exe
# DRIVER is tests/doc/com_driver_win.cpp built with the layer. A real COM
# round trip: the driver creates "Word.Application" by ProgID, Wine starts the
# registered server process, and every call goes through IDispatch across the
# process boundary.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine-env.sh"
. "$here/fake_word.sh"
driver=$1
fake_word=$2
[ -x "$WINE64" ] || { echo "SKIPPED: $WINE64 not installed (package wine64)"; exit 77; }
scratch=$(mktemp -d /tmp/tavimo-word-test.XXXXXX)
trap 'wine_env_destroy "$scratch/wine"; rm -rf "$scratch"' EXIT
wine_env_create "$scratch/wine" || exit 1
WINE=$WINE64
set -u
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failed=1
  fi
}
# Runs the driver; its stdout and stderr land in $out and $err (without the
# CR of Windows' text-mode line ends).
drive() {
  "$WINE" "$driver" "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}

log=$scratch/calls.log
control=$scratch/control
docs="$scratch/文档 目录"
mkdir -p "$docs" "$scratch/输出"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("word/document.xml", "<w:document/>")' "$docs/报告 一.doc"
printf 'not a Word document\n' >"$docs/坏.doc"

register_fake_word "$fake_word" "$log" "$control" || { echo "FAIL registering the server"; exit 1; }

# Success: Word is locked down before it opens anything, opens read-only,
# saves as a .docx package (FileFormat 16), closes, gets its link setting
# back, and quits once.
drive "$(wine_path "$docs/报告 一.doc")" "$(wine_path "$scratch/输出/报告.docx")"
check "success: status and output" "0 ok" "$rc $out$err"
cmp -s "$docs/报告 一.doc" "$scratch/输出/报告.docx" || { echo "FAIL success: saved package differs"; failed=1; }
fake_word_wait_exit "$log"
check "success: calls" "start
create
AutomationSecurity=3
DisplayAlerts=0
get Options
get Options.UpdateLinksAtOpen
Options.UpdateLinksAtOpen=false
Visible=false
get Documents
Open FileName=\"$(wine_path "$docs/报告 一.doc")\" ConfirmConversions=false ReadOnly=true AddToRecentFiles=false PasswordDocument=\"tavimo-no-password\"
SaveAs FileName=\"$(wine_path "$scratch/输出/报告.docx")\" FileFormat=16
Close
get Options
Options.UpdateLinksAtOpen=true
Quit
exit" "$(fake_word_calls "$log")"

# A document Word cannot read: Word's own description, source and code
# (EXCEPINFO) make the message.
fake_word_wait_exit "$log"  # the last case's server logs its exit first
rm -f "$log"
drive "$(wine_path "$docs/坏.doc")" "$(wine_path "$scratch/输出/坏.docx")"
check "unreadable: status" 1 "$rc"
check "unreadable: message" "Documents.Open: Word 在试图打开文件时遇到错误。 (Microsoft Word, 0x800A1772)" "$err"
[ -e "$scratch/输出/坏.docx" ] && { echo "FAIL unreadable: output written"; failed=1; }

# A Word that refuses the lock-down is quit and never asked to open.
fake_word_wait_exit "$log"  # the last case's server logs its exit first
rm -f "$log"
echo "fail AutomationSecurity" >"$control"
drive "$(wine_path "$docs/报告 一.doc")" "$(wine_path "$scratch/输出/锁.docx")"
check "lock-down refused: status" 1 "$rc"
check "lock-down refused: message" "Application.AutomationSecurity: 命令失败 (Microsoft Word, 0x800A1066)" "$err"
fake_word_wait_exit "$log"
check "lock-down refused: calls" "start
create
AutomationSecurity=3
AutomationSecurity failed (injected)
Quit
exit" "$(fake_word_calls "$log")"
rm -f "$control"

# Word absent: the ProgID is unknown.
unregister_fake_word
drive
check "absent: status" 1 "$rc"
case $err in
  "无法创建 Word.Application: "*0x800401F3*) ;;
  *) check "absent: message" "无法创建 Word.Application: ... (0x800401F3)" "$err" ;;
esac

# Every Word started has ended.
fake_word_wait_exit "$log"
check "servers ended" "$(fake_word_count "$log" start)" "$(fake_word_count "$log" exit)"

[ "$failed" = 0 ] && echo "0 failed"
exit "$failed"
