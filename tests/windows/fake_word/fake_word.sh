# Sourced by the Wine tests that need Word: registers the fake Word server in
# the current Wine prefix ($WINEPREFIX, run with $WINE) and reads its call log.
#
#   register_fake_word EXE LOG CONTROL   # Linux paths; LOG and CONTROL may not exist yet
#   unregister_fake_word
#   fake_word_calls LOG                  # the log without process ids
#   fake_word_count LOG CALL             # how many lines start with CALL
#   fake_word_wait_exit LOG              # until every server started has ended

# The class id compiled into fake_word.exe.
FAKE_WORD_CLSID='{6E1F6F0C-5B7A-4E52-9D5B-2A4C8F1E7D31}'

# A Linux path as Wine sees it through its Z: drive.
wine_path() {
  printf 'Z:%s' "$1" | tr / '\\'
}

register_fake_word() {
  _server="\"$(wine_path "$1")\" /log \"$(wine_path "$2")\" /control \"$(wine_path "$3")\""
  "$WINE" reg add 'HKCR\Word.Application\CLSID' /ve /d "$FAKE_WORD_CLSID" /f >/dev/null &&
    "$WINE" reg add "HKCR\\CLSID\\$FAKE_WORD_CLSID\\LocalServer32" /ve /d "$_server" /f >/dev/null &&
    "$WINE" reg add "HKCR\\CLSID\\$FAKE_WORD_CLSID\\ProgID" /ve /d 'Word.Application' /f >/dev/null
}

unregister_fake_word() {
  "$WINE" reg delete 'HKCR\Word.Application' /f >/dev/null 2>&1
  "$WINE" reg delete "HKCR\\CLSID\\$FAKE_WORD_CLSID" /f >/dev/null 2>&1
  return 0
}

fake_word_calls() {
  [ -f "$1" ] && sed 's/^[0-9]* //' "$1"
  return 0
}

fake_word_count() {
  fake_word_calls "$1" | grep -c "^$2\\( \\|=\\|\$\\)"
}

fake_word_wait_exit() {
  for _ in $(seq 100); do
    [ "$(fake_word_count "$1" start)" = "$(fake_word_count "$1" exit)" ] && return
    sleep 0.1
  done
}
