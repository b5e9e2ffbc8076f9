#!/usr/bin/env bash
# The Debian package made from this build tree, checked the way Debian
# checks packages:
#
#   package_check.sh <source folder> <build folder> <work folder>
#
# CPack builds it from the build tree's install rules into the work folder
# (gzip instead of the release's xz, which only costs time here); lintian
# reports no error and no warning on it; it holds every deliverable where the
# file-system hierarchy and the desktop expect it (the LV2 bundle too, when
# the tree builds one); its description and manual page name every plug-in
# it installs; its version is the changelog's.
set -euo pipefail
source=$1
build=$2
work=$3

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
package=$(ls "$work"/quarnet_*_"$(dpkg --print-architecture)".deb)

# lintian warns when run as root; that line is no finding.
lintian "$package" 2>&1 | grep -v '^running with root privileges' >"$work/lintian.log" || true
cat "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then
  fail "lintian reports errors or warnings"
fi

dpkg-deb -c "$package" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents.txt"
expected=(
  ./usr/bin/quarnet
  ./usr/lib/vst3/Quarnet.vst3/Contents/x86_64-linux/Quarnet.so
  ./usr/lib/lv2/Quarnet.lv2/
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
if grep -vE '^\./usr/(bin|lib/vst3|lib/lv2|share)/' "$work/contents.txt" | grep -vxE '\./usr/(lib/)?' | grep .; then
  fail "files outside /usr/bin, /usr/lib/vst3, /usr/lib/lv2 and /usr/share"
fi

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

version=$(dpkg-deb -f "$package" Version)
changelog=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
[ "$version" = "$changelog" ] || fail "package version $version, changelog $changelog"
echo "The package $(basename "$package") is lintian clean and complete."
