#!/usr/bin/env bash
# Builds and starts the standalone program, build/quarnet, with the editor's
# pictures installed where it reads them and the factory bank "KELM AUDIO" in
# the user's Banks folder (exactly as scripts/install-plugin.sh gives it: only
# when the user has no bank of that name). Where no display is present it says
# so and runs the program for a few seconds on a virtual X server instead,
# saving a screenshot of its window into the build folder, so that the command
# still shows that the program starts.
#
# QUARNET_BUILD_DIR names another build folder than build (the tests run the
# command on their own build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/factory-bank.sh
build=${QUARNET_BUILD_DIR:-build}
# A folder configured before keeps its configuration (the build itself runs
# the configuration again when a CMake file changed).
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
program=$build/quarnet
# The editor's pictures, where the program reads them.
scripts/install-resources.sh "$build/resources/Quarnet.rsc" ||
  echo "The editor's pictures are not installed (no write access to the resources folder): it shows none." >&2
install_factory_bank
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set): running Quarnet for 5 seconds on a virtual X server (Xvfb)."
  exec scripts/run-headless.sh "$program" "$build/quarnet-window.png" 5
fi
exec "$program"
