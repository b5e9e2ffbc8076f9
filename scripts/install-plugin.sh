#!/usr/bin/env bash
# Builds Quarnet.vst3 and installs it where Linux hosts look for VST3
# plug-ins with its factory presets and the editor's pictures, then gives the
# user the factory bank. Safe to run again.
#
#   scripts/install-plugin.sh            the bundle into ~/.vst3, the presets
#                                        into ~/.vst3/presets and the
#                                        pictures into ~/.local/share of the
#                                        user running it (no root needed),
#                                        the factory bank into that user's
#                                        Banks folder
#   scripts/install-plugin.sh --system   the bundle into /usr/local/lib/vst3,
#                                        the presets, the pictures and the
#                                        factory bank into /usr/local/share,
#                                        for every user (as root); each user's
#                                        first start copies the bank into a
#                                        new Banks folder
#   scripts/install-plugin.sh --bank     only the factory bank, for the user
#                                        running it
#
# The factory bank "KELM AUDIO" goes into the Banks folder (Documents, from
# the XDG user-dirs file or ~/Documents, then "Kelm Audio/Quarnet/Banks")
# only when that folder holds no bank of that name in any letter case: a bank
# the user has changed is never replaced. (The Debian package, built by
# scripts/build-package.sh, installs everything for every user instead.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/factory-bank.sh

mode=user
case "${1:-}" in
  "") ;;
  --system) mode=system ;;
  --bank) mode=bank ;;
  *) echo "usage: $0 [--system | --bank]" >&2; exit 2 ;;
esac

install_bundle() {
  local target=$1
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)" --target quarnet_vst3
  mkdir -p "$target"
  # Copied beside the target and renamed into place, so a host scanning now
  # never loads half a bundle; the installed copy has no debug information.
  rm -rf "$target/Quarnet.vst3.partial"
  cp -R build/Quarnet.vst3 "$target/Quarnet.vst3.partial"
  strip --strip-debug "$target"/Quarnet.vst3.partial/Contents/*-linux/Quarnet.so
  rm -rf "$target/Quarnet.vst3"
  mv "$target/Quarnet.vst3.partial" "$target/Quarnet.vst3"
  echo "Installed $target/Quarnet.vst3"
}

# The factory programs as VST3 preset files, into <folder>/Kelm Audio/Quarnet,
# where hosts list them. Presets a host saved there stay.
install_presets() {
  local target="$1/Kelm Audio/Quarnet"
  mkdir -p "$target"
  cp build/vst3-presets/"Kelm Audio"/Quarnet/*.vstpreset "$target/"
  echo "Installed the factory presets into $target"
}

# The editor's pictures: the resource archive into a data folder (see
# scripts/install-resources.sh). Without it the editor works but is bare.
install_pictures() {
  cmake --build build -j "$(nproc)" --target quarnet_resources
  scripts/install-resources.sh "--$1"
}

case $mode in
  user) install_bundle "$HOME/.vst3"; install_presets "$HOME/.vst3/presets"; install_pictures user; install_factory_bank ;;
  system)
    install_bundle /usr/local/lib/vst3
    install_presets /usr/local/share/vst3/presets
    install_pictures system
    install_system_factory_bank
    ;;
  bank) install_factory_bank ;;
esac
