#!/bin/bash
# .doc entries through the installed tavimo-batch.exe and COM, against the
# fake Word server registered in the prefix:
# - a .doc converts to the same text and pictures as its .docx twin;
# - a file Word cannot open fails with the nested messages and the hint,
#   and the run goes on;
# - Word absent: each .doc fails with the creation message, the .docx of the
#   same run still converts;
# - Word is quit exactly once per .doc, and no temporary file stays.
#   doc_test.sh STATE FAKE_WORD.exe
. "$(dirname "$0")/common.sh"
. "$here/fake_word/fake_word.sh"
fake_word=$2
WINE=$WINE64
hint="请确保已安装Microsoft Word，或尝试将文件转换为DOCX格式后再处理"
make_work_dir
log=$work/calls.log
control=$work/control
mkdir -p "$work/文档" "$work/孪生" "$work/输入 文件/子 文件夹"
/usr/bin/python3 "$here/make_docx.py" "$here/../data/ocr/page_one.png" "$work/输入 文件" || exit 1
cp "$work/输入 文件/合同 一.docx" "$work/孪生/合同 一.docx"
# The fake Word reads a package and saves it as it is, as Word does with a
# .doc it converts to .docx.
cp "$work/输入 文件/合同 一.docx" "$work/文档/合同 一.doc"
printf 'not a Word document\n' >"$work/文档/坏.doc"
tempdir=$(wine_env_unix_path 'C:\users\'"$(whoami)"'\AppData\Local\Temp')
[ -d "$tempdir" ] || tempdir=$(wine_env_unix_path "$(wine64 cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
before=$(ls -A "$tempdir" 2>/dev/null | sort)

batch() {  # batch OUT IN...: tavimo-batch.exe word; log and errors in $out (CR removed)
  local o=$1
  shift
  wine64 "$installdir/bin/tavimo-batch.exe" word --out "$o" "$@" >"$work/run.out" 2>&1
  status=$?
  out=$(tr -d '\r' <"$work/run.out")
}

register_fake_word "$fake_word" "$log" "$control" || { fail "registering the fake Word"; finish; }

# The twin, converted directly, and the .doc through Word in one run with a
# file Word cannot open.
batch "$winwork\\孪生 结果" "$winwork\\孪生"
[ $status -eq 0 ] || fail "the .docx twin: status $status: $out"
batch "$winwork\\文档 结果" "$winwork\\文档\\坏.doc" "$winwork\\文档\\合同 一.doc"
[ $status -eq 1 ] || fail "a run with a failing .doc ends with $status, not 1: $out"
fake_word_wait_exit "$log"
diff -r "$work/孪生 结果" "$work/文档 结果" >/dev/null ||
  fail ".doc output differs from its .docx twin's: $(diff -r "$work/孪生 结果" "$work/文档 结果" | head -n 5)"
[ -s "$work/文档 结果/合同 一.txt" ] || fail "no text for the .doc"
ls "$work/文档 结果/合同 一_images/"* >/dev/null 2>&1 || fail "no pictures for the .doc"
grep -qF "处理文件时出错: 无法打开DOC文件: 处理DOC文件时出错: Documents.Open: Word 在试图打开文件时遇到错误。" <<<"$out" ||
  fail "the failing Open is not reported with its nested messages: $out"
grep -qxF "$hint" <<<"$out" || fail "no hint line after the failure: $out"
[ -e "$work/文档 结果/坏.txt" ] && fail "a text file was written for the .doc Word could not open"
[ "$(fake_word_count "$log" Quit)" = 2 ] || fail "Quit called $(fake_word_count "$log" Quit) times for 2 .doc files"
[ "$(fake_word_count "$log" start)" = 2 ] || fail "$(fake_word_count "$log" start) Word instances for 2 .doc files"

# Word absent: the .doc fails with the creation message, the .docx converts.
unregister_fake_word
rm -f "$log"
batch "$winwork\\无 Word" "$winwork\\文档\\合同 一.doc" "$winwork\\孪生\\合同 一.docx"
[ $status -eq 1 ] || fail "Word absent: status $status"
grep -qF "处理文件时出错: 无法打开DOC文件: 无法创建 Word.Application: " <<<"$out" ||
  fail "Word absent: no creation message: $out"
grep -qxF "$hint" <<<"$out" || fail "Word absent: no hint line: $out"
[ -s "$work/无 Word/合同 一.txt" ] || fail "Word absent: the .docx of the same run was not converted"
[ -e "$log" ] && fail "a Word server started although none is registered"

# Nothing of ours stays in the temporary folder.
after=$(ls -A "$tempdir" 2>/dev/null | sort)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep tavimo)
[ -z "$left" ] || fail "left in $tempdir: $left"
finish
