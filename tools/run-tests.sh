#!/bin/sh
# Installs what is missing, builds everything and runs every test; GUI tests
# run against a real Tk window on a private X server (Xvfb).
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
