#!/usr/bin/env bash
# Puts the resource archive that the build draws (build/resources/Quarnet.rsc)
# where the editor reads it: "Kelm Audio/Quarnet/Resources" in a data folder
# (see scripts/lib/data-folders.sh). Safe to run again.
#
#   scripts/install-resources.sh [--user | --system] [archive]
#
#   --user     into the user's own data folder ($XDG_DATA_HOME, default
#              ~/.local/share): the editor of that user is whole, no root
#              needed; the default for a user other than root
#   --system   into /usr/local/share, for every user; the default for root
# With $VANTOR_COMMON_APPDATA set, into that folder either way.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/data-folders.sh

scope=user
[ "$(id -u)" -ne 0 ] || scope=system
case "${1:-}" in
  --user) scope=user; shift ;;
  --system) scope=system; shift ;;
  -*) echo "usage: $0 [--user | --system] [archive]" >&2; exit 2 ;;
esac
archive=${1:-build/resources/Quarnet.rsc}
folder="$(data_folder "$scope")/Kelm Audio/Quarnet/Resources"
if [ ! -f "$archive" ]; then
  echo "No archive at $archive: build first (cmake --build build)." >&2
  exit 1
fi
install_file_atomically "$archive" "$folder/Quarnet.rsc"
echo "Installed $folder/Quarnet.rsc"
