#!/bin/sh
# Installs what is missing, builds everything and runs every test; GUI tests
# run against a real Tk window on a private X server (Xvfb). The threading
# tests run a second time in a ThreadSanitizer build. The Windows release is
# built too (its libraries cached outside the clone, see the README) and
# tested under Wine; TAVIMO_WINDOWS=0 leaves it out.
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh --tests
jobs=$(nproc)
# The Windows release (cross-compiled, libraries cached outside the clone)
# and its tests under Wine.
windows=""
if [ "${TAVIMO_WINDOWS:-1}" = 1 ]; then
  ./tools/build-windows.sh
  windows=$(pwd)/build-windows
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMO_WINDOWS_BUILD="$windows"
cmake --build build -j"$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j"$jobs" "$@"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTAVIMO_TSAN=ON
cmake --build build-tsan -j"$jobs" --target gui_tests runs_tests
TSAN_OPTIONS="halt_on_error=1" xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build-tsan --output-on-failure -R "^(RunsTest|ShellTest|GuiTest|ImageRunTest)\\."
