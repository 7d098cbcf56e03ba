#!/bin/sh
# Installs what is missing, builds and installs the program, then opens its window.
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cmake --install build
exec tavimo
