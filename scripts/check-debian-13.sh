#!/usr/bin/env bash
# Runs the README's commands on Debian 13 (trixie: JUCE 8.0.6, GCC 14, Ardour 8)
# from a machine of any Debian release, as root: makes a Debian 13 root with
# debootstrap from Debian's archive, clones this repository's current commit
# into it and there runs
#   ./scripts/install-deps.sh && ./scripts/test.sh
#   ./scripts/build-package.sh
#   apt install ./build-package/quarnet_<version>_amd64.deb
# (build-package.sh checks the package with Debian 13's lintian), then plays
# a chord through the installed LV2 with lv2apply and compares it with the same
# chord through the Debian 12 build's LV2 bundle (QUARNET_DEBIAN12_LV2, by
# default this tree's build-package/Quarnet.lv2, as scripts/build-package.sh
# leaves it on Debian 12; skipped when there is none), and has Ardour 8 list
# and load the installed package's factory presets, both formats.
# See docs/debian-13.md.
#
# Options (environment):
#   QUARNET_DEBIAN13_CACHE  folder for the Debian 13 base root and the
#                           downloaded packages, reused by the next run
#                           (default /var/cache/quarnet-debian-13)
#   QUARNET_DEBIAN_MIRROR   Debian's archive (default http://deb.debian.org/debian)
#   QUARNET_DEBIAN13_JOBS   how many cores the root's commands run on, and so
#                           their compiler and test jobs (nproc there): the
#                           first of the cores this script may run on
#                           (default 4; run it under taskset to choose them)
#   QUARNET_DEBIAN13_STEPS  the steps to run, of "tests package presets"
#                           (default all three; "package presets" skips the
#                           long test run)
#   QUARNET_DEBIAN12_LV2    the Debian 12 build's Quarnet.lv2 to compare with
#
# The root is made again from the cached base at every run (the base is made
# once); the previous run's root stays in <cache>/root until the next run, to
# be looked at. The downloaded packages and the compiler cache
# (<cache>/apt-archives, <cache>/ccache) are kept for the next run. Nothing
# but Debian's archive is reached from inside the root.
# Exits non-zero when a step fails, after a summary of the steps.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUARNET_DEBIAN13_CACHE:-/var/cache/quarnet-debian-13}
mirror=${QUARNET_DEBIAN_MIRROR:-http://deb.debian.org/debian}
jobs=${QUARNET_DEBIAN13_JOBS:-4}
steps=${QUARNET_DEBIAN13_STEPS:-tests package presets}
debian12_lv2=${QUARNET_DEBIAN12_LV2:-$here/build-package/Quarnet.lv2}
lv2_uri=urn:kelmaudio:quarnet

if [ "$(id -u)" -ne 0 ]; then
  echo "check-debian-13.sh: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
command -v debootstrap >/dev/null ||
  { echo "check-debian-13.sh: debootstrap is not installed (apt-get install debootstrap)" >&2; exit 2; }

commit=$(git -C "$here" rev-parse HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "check-debian-13.sh: note: uncommitted changes are not checked, only commit $commit" >&2
fi

# The base root, made once: a minimal Debian 13 with git and certificates.
base=$cache/base
if [ ! -e "$base/.quarnet-base-complete" ]; then
  rm -rf "$base.partial"
  mkdir -p "$cache"
  debootstrap --variant=minbase --include=git,ca-certificates trixie "$base.partial" "$mirror"
  touch "$base.partial/.quarnet-base-complete"
  rm -rf "$base"
  mv "$base.partial" "$base"
fi

root=$cache/root
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT
bind() { # bind <what> <where below the root> [mount options...]
  local what=$1 where=$root$2
  shift 2
  mkdir -p "$where"
  mount "$@" "$what" "$where"
  mounted+=("$where")
}

# A fresh root from the base, never the last run's.
if mountpoint -q "$root/proc" 2>/dev/null; then
  echo "check-debian-13.sh: $root is in use by another run" >&2
  exit 2
fi
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb deb-src
URIs: $mirror
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: ${mirror%/debian}/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A root made again at every run need not survive a crash: dpkg skips its
# syncs, which take longer than the unpacking on a busy disk.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/quarnet-unsafe-io"
# The downloaded packages are kept for the next run.
mkdir -p "$cache/apt-archives/partial"
bind proc /proc -t proc
bind sysfs /sys -t sysfs
bind /dev /dev --bind
bind /dev/pts /dev/pts --bind
bind tmpfs /dev/shm -t tmpfs
bind "$cache/apt-archives" /var/cache/apt/archives --bind
# So is the compiler cache: a run after a small change rebuilds only what
# changed, as on a machine of one's own (delete <cache>/ccache to build
# everything from nothing).
mkdir -p "$cache/ccache"
bind "$cache/ccache" /root/.cache/ccache --bind

# The current commit, cloned (not the working tree).
rm -rf "$root/home/quarnet"
git clone --quiet --no-local "$here" "$root/home/quarnet"
git -C "$root/home/quarnet" checkout --quiet --detach "$commit"

# The root's cores: the first $jobs of those this script may run on, so that
# a run under taskset stays on the cores it was given (the scripts in the
# root run as many jobs as nproc finds there).
allowed_cores() { # prints the cores this process may run on, one a line
  local list range
  list=$(taskset -pc $$)
  list=${list##*: }
  for range in ${list//,/ }; do
    seq "${range%-*}" "${range#*-}"
  done
}
root_cores=$(allowed_cores | head -n "$jobs" | paste -sd, -)
in_root() { # in_root <shell commands>: run in the clone, in the root
  taskset -c "$root_cores" chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    /bin/bash -c "cd /home/quarnet && $1"
}

summary=()
failed=0
step() { # step <name> <shell commands in the root>
  local name=$1 start=$SECONDS
  echo "=== Debian 13: $name"
  if in_root "$2"; then
    summary+=("$(printf '%-44s passed (%d s)' "$name" $((SECONDS - start)))")
  else
    summary+=("$(printf '%-44s FAILED (%d s)' "$name" $((SECONDS - start)))")
    failed=$((failed + 1))
  fi
}
wants() { [[ " $steps " == *" $1 "* ]]; }

step "install-deps.sh" "./scripts/install-deps.sh"
if wants tests; then
  step "test.sh (every configuration)" "./scripts/test.sh"
fi
if wants package || wants presets; then
  step "build-package.sh (lintian included)" "./scripts/build-package.sh"
  step "apt install of the package" \
    "apt-get install -y ./build-package/quarnet_*_amd64.deb && test -e /usr/lib/lv2/Quarnet.lv2/manifest.ttl"
  # The chord through fresh instances of the installed LV2 and of the Debian
  # 12 build's bundle (which runs on Debian 13 too), each with a new user's
  # home, so that both start on the factory bank's first program.
  if [ -d "$debian12_lv2" ]; then
    rm -rf "$root/tmp/debian12-lv2"
    mkdir -p "$root/tmp/debian12-lv2"
    cp -a "$debian12_lv2" "$root/tmp/debian12-lv2/Quarnet.lv2"
    step "the chord within -60 dB of the Debian 12 build's" \
      "python3 tools/render/lv2_chord.py write /tmp/chord-in.wav &&
       rm -rf /tmp/home-12 /tmp/home-13 && mkdir /tmp/home-12 /tmp/home-13 &&
       HOME=/tmp/home-13 LV2_PATH=/usr/lib/lv2 lv2apply -i /tmp/chord-in.wav -o /tmp/chord-13.wav $lv2_uri &&
       HOME=/tmp/home-12 LV2_PATH=/tmp/debian12-lv2 lv2apply -i /tmp/chord-in.wav -o /tmp/chord-12.wav $lv2_uri &&
       python3 tools/render/lv2_chord.py compare /tmp/chord-12.wav /tmp/chord-13.wav -60"
  else
    summary+=("the chord against Debian 12's: skipped (no Debian 12 Quarnet.lv2 at $debian12_lv2)")
  fi
fi
if wants presets; then
  step "Ardour 8: the installed VST3's presets" "tools/hosts/quarnet_in_ardour.sh --vst3 --installed"
  step "Ardour 8: the installed LV2's presets" "tools/hosts/quarnet_in_ardour.sh --installed"
fi

echo
echo "Debian 13 ($(cat "$root/etc/debian_version")), commit $commit, on cores $root_cores:"
printf '  %s\n' "${summary[@]}"
echo "  in all: $SECONDS s"
[ "$failed" -eq 0 ]
