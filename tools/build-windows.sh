#!/bin/sh
# Builds the Windows release on Debian 12 (run as root): the NSIS installer
# Tavimo-<version>-win64-setup.exe and a portable zip, in build-windows/.
#
# The libraries (Tcl/Tk, tkdnd, Tesseract and what it needs, libzip, pugixml)
# are cross-compiled with MinGW-w64 from Debian's source packages into a cache
# outside the clone, keyed by their versions and the build recipe, so a second
# build only rebuilds the program.
#
# Environment:
#   TAVIMO_WIN_CACHE  cache folder (default /var/cache/tavimo-windows)
#   TAVIMO_WIN_KEY    use this cache key instead of the computed one
#   TAVIMO_TKDND_TAR  tkdnd 2.9.5 source tarball (default ../shared/vendor/)
#   TAVIMO_WIN_REFRESH=1  fetch the source packages again (new versions)
#   TAVIMO_WIN_DEPS_ONLY=1  stop after the libraries
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${TAVIMO_WIN_CACHE:-/var/cache/tavimo-windows}
tkdnd_tar=${TAVIMO_TKDND_TAR:-$root/../shared/vendor/tkdnd-2.9.5.tar.gz}
tkdnd_sha=49af8f4b778fc5136e24f5260be66a2553dcb62007019b9af450b3c66242ba49
packages="tcl8.6 tk8.6 zlib libpng1.6 libjpeg-turbo tiff libzip pugixml leptonlib tesseract"
out=$root/build-windows

# --- tools ---------------------------------------------------------------
tools="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
wine64 nsis cmake ninja-build make xvfb dpkg-dev zip pkg-config tesseract-ocr-chi-sim
tesseract-ocr-eng"
missing=""
for p in $tools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 $missing
fi

# --- source packages -----------------------------------------------------
# deb-src entries are derived from the machine's own apt sources (same URIs,
# suites and keys) into a private apt state, so nothing of the system's apt
# configuration changes and no archive is named here.
sources=$cache/sources
have_all=yes
for p in $packages; do
  ls "$sources"/"${p}"_*.dsc >/dev/null 2>&1 || have_all=no
done
if [ "$have_all" = no ] || [ "${TAVIMO_WIN_REFRESH:-0}" = 1 ]; then
  apt_dir=$cache/apt
  rm -rf "$apt_dir" "$sources"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: keep those of type deb, as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
           gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  apt_opts="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt_dir/sources.list.d
    -o Dir::State::Lists=$apt_dir/lists -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sources::Use-Deb822=true"
  # A source list that the archive does not serve (a third-party binary-only
  # repository) fails its update; the Debian ones are what counts.
  apt-get $apt_opts update -qq || true
  # A security update may not be served by a mirror yet: then the release's
  # own version.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for p in $packages; do
    (cd "$sources" && { apt-get $apt_opts source --download-only -qq "$p" 2>/dev/null ||
      apt-get $apt_opts source --download-only -qq "$p/$codename"; })
  done
fi

echo "$tkdnd_sha  $tkdnd_tar" | sha256sum -c --quiet - || {
  echo "build-windows: $tkdnd_tar is not tkdnd 2.9.5 (sha256 mismatch)" >&2
  exit 1
}

# --- cache key -----------------------------------------------------------
# Source package versions, tkdnd, the compiler and the recipe files.
if [ -z "${TAVIMO_WIN_KEY:-}" ]; then
  TAVIMO_WIN_KEY=$( (
    ls "$sources"/*.dsc | xargs -n1 basename
    echo "$tkdnd_sha"
    x86_64-w64-mingw32-g++-posix --version | head -n 1
    cat tools/windows/build-deps.sh cmake/mingw-w64-x86_64.cmake
  ) | sha256sum | cut -c1-16)
fi
prefix=$cache/$TAVIMO_WIN_KEY/prefix
if [ ! -f "$cache/$TAVIMO_WIN_KEY/complete" ]; then
  echo "build-windows: building the libraries into $cache/$TAVIMO_WIN_KEY"
  start=$(date +%s)
  work=$cache/$TAVIMO_WIN_KEY/work
  rm -rf "$cache/$TAVIMO_WIN_KEY"
  mkdir -p "$work/src"
  for dsc in "$sources"/*.dsc; do
    name=$(basename "$dsc" .dsc)
    # apt checked the files against the signed archive index when it fetched them.
    dpkg-source --no-check --skip-patches -x "$dsc" "$work/src/$(echo "$name" | sed 's/_/-/')" >/dev/null
  done
  tar xzf "$tkdnd_tar" -C "$work/src"
  if [ ! -d "$work/src/tkdnd-2.9.5" ]; then
    mv "$work/src"/*tkdnd* "$work/src/tkdnd-2.9.5"
  fi
  ./tools/windows/build-deps.sh "$work/src" "$prefix" "$work/build"
  rm -rf "$work"
  echo "$(($(date +%s) - start)) s" >"$cache/$TAVIMO_WIN_KEY/complete"
  echo "build-windows: libraries built in $(cat "$cache/$TAVIMO_WIN_KEY/complete")"
fi
[ "${TAVIMO_WIN_DEPS_ONLY:-0}" = 1 ] && exit 0

# --- the program -----------------------------------------------------------
version=$(sed -n 's/^project(tavimo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
launcher=""
mkdir -p "$out"
command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B "$out/program" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTAVIMO_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release $launcher >"$out/configure.log" ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out/program" -j"$(nproc)"

# --- the installed tree ------------------------------------------------------
# bin\ programs and the Tcl/Tk DLLs; lib\ the Tcl, Tk and tkdnd libraries
# (Tcl looks for them in ..\lib beside its DLL's folder, Tk and tkdnd are
# found from there); share\tessdata the language data the helper loads.
name=Tavimo-$version-win64
dist=$out/dist/$name
rm -rf "$out/dist"
cmake --install "$out/program" --prefix "$dist" >/dev/null
x86_64-w64-mingw32-strip "$dist"/bin/*.exe
cp "$prefix"/bin/tcl86*.dll "$prefix"/bin/tk86*.dll "$dist/bin/"
# Tcl's zlib; tkdnd's DLL needs MinGW's thread library (the programs link
# it statically), found in the programs' folder.
cp "$prefix/bin/zlib1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$dist/bin/"
mkdir -p "$dist/lib"
# Tcl's script library and modules, Tk's, tkdnd and Tcl's own dde/registry
# packages: every folder of lib/ (the rest are link libraries and configs).
for d in "$prefix"/lib/*/; do
  case $(basename "$d") in cmake | pkgconfig | libpng) ;; *) cp -r "$d" "$dist/lib/" ;; esac
done
tessdata=/usr/share/tesseract-ocr/5/tessdata
mkdir -p "$dist/share/tessdata" "$dist/share/licenses"
cp "$tessdata/chi_sim.traineddata" "$tessdata/eng.traineddata" "$dist/share/tessdata/"
# Licences of what is shipped, as Debian states them for the same sources.
for pkg in libtcl8.6 libtk8.6 tkdnd libtesseract5 liblept5 libzip4 libpugixml1v5 zlib1g \
  libpng16-16 libjpeg62-turbo libtiff6 tesseract-ocr-chi-sim tesseract-ocr-eng; do
  [ -f "/usr/share/doc/$pkg/copyright" ] && cp "/usr/share/doc/$pkg/copyright" "$dist/share/licenses/$pkg.txt"
done

# --- packages ----------------------------------------------------------------
setup=$out/$name-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$setup" \
  -DICON="$root/res/tavimo.ico" packaging/windows/tavimo.nsi
rm -f "$out/$name.zip"
(cd "$out/dist" && zip -qr9 "$out/$name.zip" "$name")
echo "build-windows: $setup ($(du -h "$setup" | cut -f1))"
echo "build-windows: $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"
