#!/bin/bash
# Runs a tavimo-batch (a release or a sanitizer build) over the shared
# corpus, one file per run, and reports each file that crashed (a signal, a
# sanitizer report) or hung (past the time limit). Converted or failed with
# a message are both fine. Outputs go to a scratch folder.
#   tools/corpus-check.sh TAVIMO_BATCH [CORPUS_DIR] [SECONDS_PER_FILE]
set -u
batch=$1
corpus=${2:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}
limit=${3:-300}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
converted=0 failed=0 bad=0
check() {  # check KIND FILE
  local start rc
  start=$(date +%s.%N)
  timeout -s KILL "$limit" "$batch" "$1" --out "$out/o" "$2" >"$out/log" 2>&1
  rc=$?
  if [ $rc -gt 1 ] || grep -qE "Sanitizer|runtime error:" "$out/log"; then
    bad=$((bad + 1))
    echo "BAD ($rc, $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s): $1 $2"
    grep -m 5 -E "Sanitizer|runtime error:|ERROR|#[0-9] " "$out/log"
  elif [ $rc -eq 0 ]; then
    converted=$((converted + 1))
  else
    failed=$((failed + 1))
  fi
  rm -rf "$out/o"
}
for f in "$corpus"/docx/* "$corpus"/doc/*; do check word "$f"; done
for f in "$corpus"/images/*; do check image "$f"; done
for f in "$corpus"/bad/*; do
  case ${f,,} in
    *.doc | *.docx) check word "$f" ;;
    *) check image "$f" ;;
  esac
done
echo "corpus: $converted converted, $failed failed with a message, $bad crashed or hung"
[ $bad -eq 0 ]
