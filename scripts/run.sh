#!/usr/bin/env bash
# Builds and starts the standalone program, build/Quarnet. Where no display is
# present it says so and runs the program for a few seconds on a virtual X
# server instead, saving a screenshot of its window into build/, so that the
# command still shows that the program starts. Until the program exists (it
# needs the amplifier's processor and its editor), builds and runs the test
# suite instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
program=build/Quarnet
if [ -x "$program" ]; then
  # The editor's pictures, where the program reads them.
  scripts/install-resources.sh ||
    echo "The editor's pictures are not installed (no write access to the resources folder): it shows none." >&2
  if [ -z "${DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set): running Quarnet for 5 seconds on a virtual X server (Xvfb)."
    exec scripts/run-headless.sh "$program" build/quarnet-window.png 5
  fi
  exec "$program"
fi
echo "The standalone program is not built yet; running the test suite instead."
exec scripts/test.sh
