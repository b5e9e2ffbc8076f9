#!/bin/sh
# Runs a Windows program under Wine (Debian's wine64), the cross build's
# emulator: scripts/wine-run.sh [--prefix FOLDER] PROGRAM.exe [ARGUMENTS...]
#
# The prefix (default: $QUARNET_WINE_PREFIX, else ~/.cache/quarnet-wine) is
# made on first use, once even when many programs start together, with the
# user's folders (Documents, ...) its own, not links to the Unix home. Wine keeps
# one server per prefix and temporary folder: TMPDIR is fixed here, since a
# caller's own (a test's) would start a server of its own, and Windows
# programs never see TMPDIR or HOME anyway (their folders are the prefix's).
set -eu

prefix=${QUARNET_WINE_PREFIX:-${HOME:-/root}/.cache/quarnet-wine}
if [ "${1:-}" = --prefix ]; then
  prefix=$2
  shift 2
fi
wine=${QUARNET_WINE:-/usr/lib/wine/wine64}

case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
export WINEPREFIX="$prefix"
export WINEDEBUG=${QUARNET_WINEDEBUG:--all}
# No Mono or Gecko download prompt when the prefix is made, and no
# crash dialog that would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export TMPDIR=/tmp

if [ ! -f "$prefix/system.reg" ] || [ ! -f "$prefix/.quarnet-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # flock serialises the first programs of a parallel test run.
  flock "$prefix.lock" sh -c '
    if [ ! -f "$WINEPREFIX/.quarnet-ready" ]; then
      DISPLAY= "$1" wineboot --init >/dev/null 2>&1
      /usr/lib/wine/wineserver64 -w 2>/dev/null || true
      # Wine links the user'"'"'s Documents, Desktop and the like to the Unix
      # home: real folders of the prefix keep every run out of the caller'"'"'s.
      for folder in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
      done
      touch "$WINEPREFIX/.quarnet-ready"
    fi' sh "$wine"
fi

exec "$wine" "$@"
