#!/bin/bash
# tavimo-batch.exe under Wine against the Linux build on the same inputs:
# the same texts (Windows writes CR LF, and only CR LF) and the same
# pictures, with Chinese names and blanks in input and output folders.
#   batch_test.sh STATE LINUX_TAVIMO_BATCH word|image DATA_DIR
. "$(dirname "$0")/common.sh"
linux_batch=$2
kind=$3
data=$4
make_work_dir
mkdir -p "$work/输入 文件/子 文件夹" "$work/linux"

if [ "$kind" = word ]; then
  /usr/bin/python3 "$here/make_docx.py" "$data/ocr/page_one.png" "$work/输入 文件" || exit 1
  # Two real-world documents when the shared corpus is there.
  for f in dxrs_image_inline_and_anchor.docx pydocx_blk-paras-and-tables.docx; do
    [ -f "${TAVIMO_CORPUS:-}/docx/$f" ] && cp "$TAVIMO_CORPUS/docx/$f" "$work/输入 文件/子 文件夹/"
  done
  args=(word --out)
  out_name="输出 结果"
else
  cp "$data/ocr/page_one.png" "$work/输入 文件/第一页.png"
  cp "$data/ocr/page_two.png" "$work/输入 文件/子 文件夹/page two.png"
  convert "$data/ocr/page_one.png" -quality 95 "$work/输入 文件/扫描 件.jpg"
  args=(image --out)
  out_name="识别 结果"
fi
cp -r "$work/输入 文件" "$work/linux/"

start=$(date +%s.%N)
wine64 "$installdir/bin/tavimo-batch.exe" "${args[@]}" "$winwork\\$out_name" "$winwork\\输入 文件" \
  >"$work/win.out" 2>"$work/win.err"
status=$?
echo "Windows run: status $status, $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s"
[ $status -eq 0 ] || { fail "tavimo-batch.exe ended with $status"; cat "$work/win.out" "$work/win.err"; }
"$linux_batch" "${args[@]}" "$work/linux/$out_name" "$work/linux/输入 文件" >"$work/linux.out" 2>&1 ||
  fail "Linux tavimo-batch failed: $(cat "$work/linux.out")"

# The log names the Windows paths as given: drive letter, backslashes, Chinese.
grep -qF "输入 文件" "$work/win.out" || fail "log does not name the Chinese input folder: $(head -c 400 "$work/win.out")"

win_out=$work/$out_name
lin_out=$work/linux/$out_name
(cd "$lin_out" && find . -type f | sort) >"$work/linux.files"
(cd "$win_out" && find . -type f | sort) >"$work/win.files"
diff "$work/linux.files" "$work/win.files" >/dev/null ||
  fail "different output files: $(diff "$work/linux.files" "$work/win.files")"
[ -s "$work/linux.files" ] || fail "no output at all"
texts=0
while read -r f; do
  [ -f "$win_out/$f" ] || continue
  case $f in
    *.txt)
      texts=$((texts + 1))
      # Every line feed written as CR LF, and no other CR.
      lf=$(tr -cd '\n' <"$win_out/$f" | wc -c)
      crlf=$(grep -c $'\r$' "$win_out/$f")
      cr=$(tr -cd '\r' <"$win_out/$f" | wc -c)
      [ "$lf" -eq "$crlf" ] && [ "$cr" -eq "$lf" ] || fail "$f: $lf line feeds, $crlf CR LF, $cr CR"
      cmp -s <(sed 's/\r$//' "$win_out/$f") "$lin_out/$f" ||
        fail "$f differs from the Linux text: $(diff <(sed 's/\r$//' "$win_out/$f") "$lin_out/$f" | head -n 10)"
      ;;
    *)
      cmp -s "$win_out/$f" "$lin_out/$f" || fail "$f differs from the Linux build's"
      ;;
  esac
done <"$work/linux.files"
echo "compared $texts texts, $(grep -vc '\.txt$' "$work/linux.files") other files"
[ "$kind" = image ] && ! grep -q "图片文字提取测试" "$win_out/第一页.txt" && fail "OCR text wrong: $(cat "$win_out/第一页.txt")"
[ "$kind" = word ] && ! grep -q "北京某某科技有限公司" "$win_out/合同 一.txt" && fail "Word text wrong"
finish
