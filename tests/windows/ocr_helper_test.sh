#!/bin/bash
# The recognition helper under Wine: a helper killed during a run is
# replaced and the next picture succeeds; when the program itself is killed,
# its job object takes the helper with it; after a normal end no helper is
# left.
#   ocr_helper_test.sh STATE DATA_DIR
. "$(dirname "$0")/common.sh"
data=$2
make_work_dir
mkdir -p "$work/图片"
for i in 1 2 3 4 5 6; do cp "$data/ocr/page_one.png" "$work/图片/第${i}页.png"; done
batch=$installdir/bin/tavimo-batch.exe

# Waits up to SECONDS for a helper of this prefix other than those in SEEN;
# prints its process id.
wait_new_helper() {
  local seconds=$1 seen=$2 p
  for i in $(seq $((seconds * 10))); do
    for p in $(wine_processes tavimo-ocr-helper.exe); do
      grep -qw "$p" <<<"$seen" || { echo "$p"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# 1. Kill the helper in the middle of a run.
wine64 "$batch" image --out "$winwork\\文本" "$winwork\\图片" >"$work/run1.out" 2>&1 &
pid=$!
first=$(wait_new_helper 120 "") || fail "no helper started"
sleep 1
kill -9 "$first" 2>/dev/null
second=$(wait_new_helper 120 "$first") || fail "no new helper after the first was killed"
wait $pid
status=$?
failed=$(grep -c "识别图片时" "$work/run1.out")
echo "run with a killed helper: status $status, $failed picture(s) failed, helpers $first then $second"
[ "$failed" -le 1 ] || fail "$failed pictures failed after one helper was killed"
grep -q "图片文字提取测试" "$work/文本/第6页.txt" 2>/dev/null || fail "the last picture was not read after the helper was replaced"
ok=$(ls "$work/文本"/*.txt 2>/dev/null | wc -l)
[ "$ok" -ge 5 ] || fail "only $ok of 6 pictures read"
sleep 1
left=$(wine_processes tavimo-ocr-helper.exe)
[ -z "$left" ] || fail "helper $left still running after tavimo-batch.exe ended"

# 2. Kill the program: the helper goes with it.
rm -rf "$work/文本"
wine64 "$batch" image --out "$winwork\\文本" "$winwork\\图片" >"$work/run2.out" 2>&1 &
pid=$!
helper=$(wait_new_helper 120 "") || fail "no helper started for the second run"
program=$(wine_processes tavimo-batch.exe | head -n 1)
kill -9 "$program" $pid 2>/dev/null
wait $pid 2>/dev/null
gone=no
for i in $(seq 100); do
  [ -z "$(wine_processes tavimo-ocr-helper.exe)" ] && { gone=yes; break; }
  sleep 0.1
done
[ $gone = yes ] || fail "helper $(wine_processes tavimo-ocr-helper.exe) outlived its killed program"
finish
