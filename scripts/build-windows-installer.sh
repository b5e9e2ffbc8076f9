#!/bin/bash
# Makes the Windows installer, <build>/Quarnet-<version>-win64-setup.exe, with
# NSIS (packaging/windows/Quarnet.nsi) from a cross build:
#
#   scripts/build-windows-installer.sh [BUILD_FOLDER [DEPS_FOLDER]]
#
# BUILD_FOLDER defaults to build-windows/, DEPS_FOLDER to $QUARNET_WINDOWS_DEPS
# or build-windows-deps/ (scripts/build-windows-deps.sh keeps the licence
# terms of the libraries it built there). Prints the installer's path.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
deps=${2:-${QUARNET_WINDOWS_DEPS:-$root/build-windows-deps}}
version=$(sed -n 's/^project(Quarnet VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
command -v makensis >/dev/null || { echo "makensis is missing (Debian's nsis)" >&2; exit 1; }

for file in Quarnet.exe Quarnet.vst3/Contents/x86_64-win/Quarnet.vst3 resources/Quarnet.rsc standalone/Quarnet.ico; do
  [ -f "$build/$file" ] || { echo "$build/$file is missing: build the cross build first" >&2; exit 1; }
done
presets=$build/vst3-presets/Kelm\ Audio/Quarnet
ls "$presets"/*.vstpreset >/dev/null 2>&1 || { echo "no VST3 presets in $presets" >&2; exit 1; }

stage=$build/installer
rm -rf "$stage"
mkdir -p "$stage/licences"

# The licence terms of everything the installer ships.
licence() { # NAME FILE...
  local name=$1
  shift
  for file in "$@"; do
    [ -f "$file" ] || { echo "licence file $file is missing" >&2; exit 1; }
  done
  cat "$@" > "$stage/licences/$name.txt"
}
licence Quarnet "$build/packaging/copyright" "$root/LICENSE"
licence Roboto-Apache-2.0 /usr/share/common-licenses/Apache-2.0
licence JUCE /usr/share/doc/juce-modules-source/copyright
licence VST3-SDK /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt
for name in FFTW soxr libpng libjpeg-turbo; do
  licence "$name" "$deps/prefix/share/licences/$name.txt"
done
licence zlib /usr/share/doc/libz-mingw-w64-dev/copyright
# The MinGW-w64 runtime, winpthreads and GCC's runtime libraries, linked in.
licence MinGW-w64-runtime /usr/share/doc/mingw-w64-x86-64-dev/copyright /usr/share/doc/gcc-mingw-w64-base/copyright

cp "$root/plugin/banks/KELM AUDIO.bank" "$stage/"

# The uninstaller deletes what was installed by pattern, file by file.
: > "$stage/uninstall-licences.nsh"
for file in "$stage"/licences/*.txt; do
  printf 'Delete "$INSTDIR\\Licences\\%s"\n' "$(basename "$file")" >> "$stage/uninstall-licences.nsh"
done
: > "$stage/uninstall-presets.nsh"
for file in "$presets"/*.vstpreset; do
  printf 'Delete "${PRESETS_FOLDER}\\%s"\n' "$(basename "$file")" >> "$stage/uninstall-presets.nsh"
done

installer=$build/Quarnet-$version-win64-setup.exe
makensis -V2 -DVERSION="$version" -DBUILD="$build" -DSTAGE="$stage" -DOUTFILE="$installer" \
  "$root/packaging/windows/Quarnet.nsi" >&2
printf '%s\n' "$installer"
