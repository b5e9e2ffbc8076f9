#!/usr/bin/env bash
# Builds and starts the standalone program. Until the program exists, builds
# and runs the test suite instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
program=$(find build -type f -name Quarnet -perm -u+x 2>/dev/null | head -n 1)
if [ -n "$program" ]; then
  exec "$program"
fi
echo "The standalone program is not built yet; running the test suite instead."
exec "$(dirname "$0")/test.sh"
