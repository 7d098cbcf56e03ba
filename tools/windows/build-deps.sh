#!/bin/sh
# Cross-compiles the libraries the Windows programs link against, from
# Debian's source packages unpacked in SOURCES, into PREFIX (static libraries,
# except Tcl/Tk and tkdnd, which are DLLs loaded by the Tcl runtime).
# Called by tools/build-windows.sh; this file is part of the cache key, so a
# change here rebuilds the dependencies.
#   build-deps.sh SOURCES PREFIX WORK
set -eu
src=$1
prefix=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=${TAVIMO_WIN_JOBS:-$(nproc)}
export CC=$host-gcc-posix CXX=$host-g++-posix
mkdir -p "$prefix/lib" "$prefix/include" "$work"

# The one unpacked source folder of a package (NAME-VERSION).
srcdir() { find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

step() { echo "== $1 ($(date -u +%H:%M:%S))"; }

cmake_static() { # NAME SOURCE [cmake args...]
  name=$1
  dir=$2
  shift 2
  step "$name"
  cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAVIMO_WIN_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$work/$name.log"
  cmake --build "$work/$name" -j"$jobs" >>"$work/$name.log"
  cmake --install "$work/$name" >>"$work/$name.log"
}

# Tcl and Tk: their own configure scripts for Windows.
step tcl
tcl=$(srcdir tcl8.6)
mkdir -p "$work/tcl"
(cd "$work/tcl" && "$tcl/win/configure" --host=$host --prefix="$prefix" --enable-64bit \
  --enable-threads >configure.log && make -j"$jobs" binaries libraries >make.log &&
  make install-binaries install-libraries >install.log)
step tk
tk=$(srcdir tk8.6)
mkdir -p "$work/tk"
(cd "$work/tk" && "$tk/win/configure" --host=$host --prefix="$prefix" --enable-64bit \
  --enable-threads --with-tcl="$work/tcl" >configure.log && make -j"$jobs" binaries libraries >make.log &&
  make install-binaries install-libraries >install.log)

step tkdnd
tkdnd=$(srcdir tkdnd)
# tkdnd 2.9.5 on Windows: STRING_() expands its argument before turning it
# into the format's name, so CF_HDROP is registered as "15" and a file drag
# never matches DND_Files. Stringise the argument as written.
sed -i 's/^#define STRING_(s) {s, WSTRINGIFY(s)}/#define STRING_(s) {s, WIDEN(#s)}/' "$tkdnd/win/OleDND.h"
grep -q '^#define STRING_(s) {s, WIDEN(#s)}' "$tkdnd/win/OleDND.h"
mkdir -p "$work/tkdnd"
(cd "$work/tkdnd" && "$tkdnd/configure" --host=$host --prefix="$prefix" --enable-64bit \
  --with-tcl="$work/tcl" --with-tk="$work/tk" --with-tclinclude="$tcl/generic" \
  --with-tkinclude="$tk/generic" >configure.log &&
  make -j"$jobs" LDFLAGS="-static-libgcc -static-libstdc++ -Wl,-Bstatic -lwinpthread -Wl,-Bdynamic" >make.log &&
  make install-binaries install-libraries >install.log)

# zlib: the Debian source lacks the resource file of the DLL, so only the
# static library is built and installed by hand.
step zlib
zlib=$(srcdir zlib)
cmake -S "$zlib" -B "$work/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >"$work/zlib.log"
cmake --build "$work/zlib" -j"$jobs" --target zlibstatic >>"$work/zlib.log"
cp "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
zlib_args="-DZLIB_LIBRARY=$prefix/lib/libz.a -DZLIB_INCLUDE_DIR=$prefix/include"

cmake_static libpng "$(srcdir libpng1.6)" $zlib_args -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF
cmake_static libjpeg "$(srcdir libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF
cmake_static tiff "$(srcdir tiff)" $zlib_args -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF \
  -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF -Dcxx=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
  -Dtiff-contrib=OFF -Dtiff-docs=OFF
cmake_static libzip "$(srcdir libzip)" $zlib_args -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
cmake_static pugixml "$(srcdir pugixml)"
cmake_static leptonica "$(srcdir leptonlib)" $zlib_args -DSW_BUILD=OFF -DBUILD_PROG=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenJPEG=ON

# Tesseract links "Ws2_32"; the MinGW library is lower case, so its command
# line program finds an alias in the prefix.
ln -sf "/usr/$host/lib/libws2_32.a" "$prefix/lib/libWs2_32.a"
cmake_static tesseract "$(srcdir tesseract)" $zlib_args -DSW_BUILD=OFF -DDISABLE_ARCHIVE=ON \
  -DDISABLE_CURL=ON -DOPENMP_BUILD=OFF -DGRAPHICS_DISABLED=ON -DBUILD_TRAINING_TOOLS=OFF \
  -DBUILD_TESTS=OFF -DENABLE_LTO=OFF -DCMAKE_LIBRARY_PATH="$prefix/lib" \
  -DCMAKE_EXE_LINKER_FLAGS="-L$prefix/lib" \
  -DLeptonica_DIR="$prefix/lib/cmake/leptonica"
step done
