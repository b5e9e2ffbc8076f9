#!/usr/bin/env bash
# The Debian package, checked the way Debian checks packages:
#
#   package_check.sh [--no-debug-information] <source folder> <build folder> <work folder>
#   package_check.sh --package <quarnet_*.deb> <source folder> <work folder>
#
# The first form has CPack build the package from the build tree's install
# rules into the work folder (gzip instead of the release's xz, which only
# costs time here); the second checks a package already built (the one
# scripts/build-package.sh makes, which runs this check on it). Either way,
# lintian reports no error and no warning on the package and on its
# debug-symbol package quarnet-dbgsym beside it; the package holds every
# deliverable where the file-system hierarchy and the desktop expect it (the
# LV2 bundle with its library and every Turtle file its manifest names, and
# nothing else, when the tree builds one; the VST3's factory presets, one
# per program of the factory bank); every ELF file in it is stripped and has
# its full debugging information in quarnet-dbgsym under its build ID; its
# description and manual page name every plug-in it installs; its version is
# the changelog's.
#
# A build tree compiled without debugging information (a Release build) has
# none for quarnet-dbgsym: with --no-debug-information the debug-symbol
# package is left unchecked, saying so (the packages scripts/build-package.sh
# builds, with Debian's flags, are always checked in full).
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

debug_information=yes
if [ "${1:-}" = --no-debug-information ]; then
  debug_information=no
  shift
fi
if [ "${1:-}" = --package ]; then
  package=$(realpath "$2")
  source=$3
  work=$4
  rm -rf "$work"
  mkdir -p "$work"
else
  source=$1
  build=$2
  work=$3
  rm -rf "$work"
  mkdir -p "$work"
  cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
  package=$(ls "$work"/quarnet_*.deb)
fi
[ -f "$package" ] || fail "no package $package"
version=$(dpkg-deb -f "$package" Version)
architecture=$(dpkg-deb -f "$package" Architecture)
# The VST3 bundle's folder for the package's processor, as hosts name it.
case $architecture in
  amd64) vst3_folder=x86_64-linux ;;
  arm64) vst3_folder=aarch64-linux ;;
  *) fail "no VST3 folder known for the architecture $architecture" ;;
esac
dbgsym=
for candidate in "$(dirname "$package")/quarnet-dbgsym_${version}_${architecture}".{ddeb,deb}; do
  [ -f "$candidate" ] && dbgsym=$candidate
done
[ -n "$dbgsym" ] || fail "no quarnet-dbgsym_${version}_${architecture}.ddeb (or .deb) beside $package"
# Both compressed alike: the release's xz, the check's own gzip.
data_member() { ar t "$1" | grep '^data\.tar' || true; }
[ "$(data_member "$dbgsym")" = "$(data_member "$package")" ] ||
  fail "$(basename "$dbgsym") holds $(data_member "$dbgsym"), $(basename "$package") $(data_member "$package")"

checked_packages=("$package")
if [ $debug_information = yes ]; then
  checked_packages+=("$dbgsym")
else
  echo "SKIPPED: the build tree holds no debugging information (a build without -g, such as Release):" \
    "$(basename "$dbgsym") is neither judged by lintian nor checked for every binary's debugging information"
fi
# lintian warns when run as root; that line is no finding.
for checked in "${checked_packages[@]}"; do
  lintian "$checked" 2>&1 | grep -v '^running with root privileges' >"$work/lintian.log" || true
  cat "$work/lintian.log"
  if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then
    fail "lintian reports errors or warnings on $(basename "$checked")"
  fi
done

dpkg-deb -c "$package" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents.txt"
expected=(
  ./usr/bin/quarnet
  "./usr/lib/vst3/Quarnet.vst3/Contents/$vst3_folder/Quarnet.so"
  ./usr/lib/lv2/Quarnet.lv2/Quarnet.so
  ./usr/lib/lv2/Quarnet.lv2/manifest.ttl
  "./usr/share/Kelm Audio/Quarnet/Resources/Quarnet.rsc"
  "./usr/share/Kelm Audio/Quarnet/Banks/KELM AUDIO.bank"
  ./usr/share/applications/quarnet.desktop
  ./usr/share/doc/quarnet/copyright
  ./usr/share/doc/quarnet/changelog.gz
  ./usr/share/man/man1/quarnet.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quarnet.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents.txt" || fail "the package has no $path"
done
if grep -vE '^\./usr/(bin|lib/vst3|lib/lv2|share)/' "$work/contents.txt" | grep -vxE '\./(usr/(lib/)?)?' | grep .; then
  fail "files outside /usr/bin, /usr/lib/vst3, /usr/lib/lv2 and /usr/share"
fi

# The LV2 bundle: the library and every Turtle file the manifest names
# (relative references in the bundle), and nothing else.
mkdir -p "$work/root"
dpkg-deb -x "$package" "$work/root"
bundle=$work/root/usr/lib/lv2/Quarnet.lv2
named=$( (echo manifest.ttl; grep -oE '<[^<>:/]+>' "$bundle/manifest.ttl" | tr -d '<>') | sort -u)
grep -qx Quarnet.so <<<"$named" || fail "the LV2 manifest names no Quarnet.so"
grep -q '\.ttl$' <<<"$(grep -vx manifest.ttl <<<"$named")" || fail "the LV2 manifest names no Turtle file"
for file in $named; do
  [ -s "$bundle/$file" ] || fail "the LV2 manifest names $file, which the package does not hold (or holds empty)"
done
held=$(cd "$bundle" && find . -mindepth 1 -printf '%P\n' | sort)
[ "$held" = "$named" ] || fail "the LV2 bundle holds $(comm -23 <(echo "$held") <(echo "$named") | tr '\n' ' ')beyond what its manifest names"

# The VST3's factory presets, where VST3 hosts look for every user's: one
# preset file per program of the factory bank, named after it.
if grep -qxF ./usr/lib/vst3/Quarnet.vst3/ "$work/contents.txt"; then
  presets="./usr/share/vst3/presets/Kelm Audio/Quarnet/"
  held=$(grep -F "$presets" "$work/contents.txt" | cut -c$((${#presets} + 1))- | grep . | sort)
  programs=$(/usr/bin/python3 -c 'import json, sys
for program in json.load(open(sys.argv[1]))["Programs"]:
    print(program["Name"] + ".vstpreset")' "$source/plugin/banks/KELM AUDIO.bank" | sort)
  [ "$held" = "$programs" ] ||
    fail "the VST3 presets in ${presets#.} are not one per factory program: $(tr '\n' ',' <<<"$held")"
fi

# Debugging information: every ELF file stripped, its debug file in
# quarnet-dbgsym under /usr/lib/debug/.build-id, and nothing else there.
# (grep reads readelf's output to its end: grep -q, leaving at the first
# match, could end readelf with SIGPIPE before its last write, and pipefail
# would take the pipeline for a miss.)
[ "$(dpkg-deb -f "$dbgsym" Package)" = quarnet-dbgsym ] || fail "$(basename "$dbgsym") is no quarnet-dbgsym package"
grep -qF "quarnet (= $version)" <<<"$(dpkg-deb -f "$dbgsym" Depends)" || fail "quarnet-dbgsym does not depend on quarnet (= $version)"
mkdir -p "$work/dbgsym"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
expected_debug=
while IFS= read -r -d '' file; do
  [ "$(head -c4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  if readelf -S "$file" | grep -E '\.debug_(info|line)' >/dev/null; then
    fail "${file#"$work/root"} is not stripped"
  fi
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] || fail "${file#"$work/root"} has no build ID"
  debug=usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$work/dbgsym/$debug" ] || fail "quarnet-dbgsym holds no debug file for ${file#"$work/root"} ($debug)"
  [ $debug_information = no ] || readelf -S "$work/dbgsym/$debug" 2>/dev/null | grep '\.debug_info' >/dev/null ||
    fail "quarnet-dbgsym holds no debugging information for ${file#"$work/root"} ($debug)"
  # Full information, not line tables alone (the tests' -g1, which still
  # describes functions and global variables): the functions' parameters.
  [ $debug_information = no ] || readelf --debug-dump=abbrev "$work/dbgsym/$debug" 2>/dev/null |
    grep -F DW_TAG_formal_parameter >/dev/null ||
    fail "quarnet-dbgsym holds line tables alone for ${file#"$work/root"} ($debug): no function's parameters"
  expected_debug+="$debug"$'\n'
done < <(find "$work/root" -type f -print0)
[ -n "$expected_debug" ] || fail "the package holds no ELF file"
debug_files=$(cd "$work/dbgsym" && find . -type f -printf '%P\n' | grep -v '^usr/share/doc/' | sort)
[ "$debug_files" = "$(sort <<<"${expected_debug%$'\n'}")" ] || fail "quarnet-dbgsym holds other files: $debug_files"

# The package says what it holds: apt's description names every plug-in
# format it installs (users search for "LV2" or "VST3"), and the manual page
# every bundle's place.
description=$(dpkg-deb -f "$package" Description)
manual=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/man/man1/quarnet.1.gz | gzip -dc)
for format in VST3:vst3 LV2:lv2; do
  name=${format%%:*}
  bundle=$(grep -m1 -E "^\./usr/lib/${format#*:}/[^/]+/$" "$work/contents.txt") || continue
  bundle=${bundle#.}
  bundle=${bundle%/}
  grep -qw "$name" <<<"$description" || fail "the package holds $bundle, and its description names no $name plug-in"
  grep -qF "$bundle" <<<"$manual" || fail "the package holds $bundle, and its manual page does not name it"
done

changelog=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
[ "$version" = "$changelog" ] || fail "package version $version, changelog $changelog"
echo "The package $(basename "$package") is lintian clean and complete."
