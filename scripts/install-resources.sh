#!/usr/bin/env bash
# Puts the resource archive that the build draws (build/resources/Quarnet.rsc)
# into the resources folder the editor reads it from: the common
# application-data folder ($VANTOR_COMMON_APPDATA, else /usr/local/share)
# followed by "Kelm Audio/Quarnet/Resources". Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-build/resources/Quarnet.rsc}
folder="${VANTOR_COMMON_APPDATA:-/usr/local/share}/Kelm Audio/Quarnet/Resources"
if [ ! -f "$archive" ]; then
  echo "No archive at $archive: build first (cmake --build build)." >&2
  exit 1
fi
mkdir -p "$folder"
# Copied beside the target and renamed into place: a running editor never
# reads half an archive.
install -m 0644 "$archive" "$folder/Quarnet.rsc.partial"
mv -f "$folder/Quarnet.rsc.partial" "$folder/Quarnet.rsc"
echo "Installed $folder/Quarnet.rsc"
