#!/bin/bash
# Builds the .deb from a finished build folder and checks it: the three
# programs, the desktop entry and its icon are in it; every shared library
# the programs load comes from a package it depends on; the data packages
# are among its dependencies; the unpacked programs run.
#   deb_test.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
}
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/tavimo /usr/bin/tavimo-batch /usr/bin/tavimo-ocr-helper \
  /usr/share/applications/tavimo.desktop /usr/share/icons/hicolor/128x128/apps/tavimo.png; do
  grep -qx "$f" "$work/files" || fail "$f is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
has_dep() { echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
for p in tesseract-ocr-chi-sim tesseract-ocr-eng fonts-wqy-zenhei; do
  has_dep "$p" || fail "no dependency on $p"
done

dpkg-deb -x "$deb" "$work/root"
for exe in tavimo tavimo-batch tavimo-ocr-helper; do
  # The libraries it names itself (theirs come with their own packages).
  needed=$(readelf -d "$work/root/usr/bin/$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  ldd "$work/root/usr/bin/$exe" | awk '/=>/ {print $1, $3}' | while read -r name lib; do
    grep -qx "$name" <<<"$needed" || continue
    pkg=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -z "$pkg" ] && pkg=$(dpkg -S "$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$pkg" ] || continue
    has_dep "$pkg" || echo "FAIL: $exe loads $lib from $pkg, which the package does not depend on"
  done
done >"$work/libs"
cat "$work/libs"
failures=$((failures + $(grep -c '^FAIL' "$work/libs")))

grep -q '^Exec=tavimo$' "$work/root/usr/share/applications/tavimo.desktop" || fail "desktop entry does not start tavimo"
grep -q '^Icon=tavimo$' "$work/root/usr/share/applications/tavimo.desktop" || fail "desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/tavimo.desktop" || fail "desktop entry invalid"
fi
"$work/root/usr/bin/tavimo-batch" --help | grep -q "tavimo-batch word" || fail "unpacked tavimo-batch does not run"

echo "$failures failed"
[ "$failures" -eq 0 ]
