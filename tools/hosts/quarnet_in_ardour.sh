#!/usr/bin/env bash
# The built Quarnet.lv2, or Quarnet.vst3 with its factory presets, in Ardour 7
# or 8 (Debian 12's or 13's ardour7-lua or ardour8-lua, from the package
# ardour; Xvfb is not needed, python3 is):
#
#   tools/hosts/quarnet_in_ardour.sh [--installed] [build folder [work folder]]
#   tools/hosts/quarnet_in_ardour.sh --vst3 [--installed] [build folder [work folder]]
#
# The build folder (default: build) holds Quarnet.lv2 (Quarnet.vst3 and
# vst3-presets/); the work folder (default: a new temporary one) gets a HOME
# of its own, the session and the logs. Ardour runs headless on its dummy
# back end (no JACK, no sound card) and sees no plug-in of the user's.
#
# The LV2 (checked by hand; Ardour is not needed by the LV2's tests): Ardour
# sees no LV2 bundle but the build's (with --installed the one the Debian
# package installed, /usr/lib/lv2/Quarnet.lv2), and the script checks that
# - a new instance's controls and the ports' defaults are the values of the
#   program a new user starts on ("American Clean");
# - Ardour lists every factory program among the presets, and loading each
#   sets every control to its values;
# - controls changed after loading "High Gain Lead" come back so when the
#   saved session is reopened (in a new Ardour process);
# - after each save the plug-in's own state (the program inside the LV2
#   state Ardour saved) holds what the saved ports say;
# and prints the scale points and enumerations Ardour holds for the choice
# ports.
#
# The VST3 (--vst3; the test VST3Presets.ArdourListsAndLoadsTheFactoryPresets
# runs it): the build's bundle and presets where a user's installation puts
# them (~/.vst3, ~/.vst3/presets/Kelm Audio/Quarnet), or with --installed
# what the Debian package installed (/usr/lib/vst3, /usr/share/vst3/presets),
# found by Ardour's own VST3 scanner; the script checks that
# - the instance's preset list (what its window offers) holds every factory
#   program (that the folder holds one file per program and nothing else,
#   the VST3Presets and packaging tests check);
# - loading "American Clean", then "High Gain Lead" from it sets every
#   control to the program's values;
# - the plug-in's state Ardour saved then holds "High Gain Lead", its routing
#   and its values (what choosing it in the editor gives; that the two play
#   the same, sample for sample, VST3Presets.* checks through JUCE's VST3
#   hosting).
#
# Ends with status 0 when every check passed, 77 when Ardour is not installed.
# ARDOUR_VERSION picks one of two installed Ardours (default: the newest).
set -euo pipefail

format=lv2
installed=no
while [ $# -gt 0 ] && [ "${1#--}" != "$1" ]; do
  case $1 in
    --vst3) format=vst3 ;;
    --installed) installed=yes ;;
    *) echo "usage: $0 [--vst3] [--installed] [build folder [work folder]]" >&2; exit 2 ;;
  esac
  shift
done
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
build=$(realpath "${1:-$root/build}")
work=${2:-$(mktemp -d -t quarnet-in-ardour.XXXXXX)}
bank="$root/plugin/banks/KELM AUDIO.bank"
# Debian 12 has Ardour 7, Debian 13 Ardour 8: the same Lua session and scanner
# under the major version's name.
ardour=${ARDOUR_VERSION:-}
if [ -z "$ardour" ]; then
  for version in 8 7; do
    if command -v ardour$version-lua >/dev/null; then
      ardour=$version
      break
    fi
  done
fi
scanner=/usr/lib/ardour$ardour/ardour-vst3-scanner
if [ -z "$ardour" ] || ! command -v ardour$ardour-lua >/dev/null || [ ! -x $scanner ]; then
  echo "SKIPPED: neither Ardour 7 nor Ardour 8 is installed (Debian's package ardour)" >&2
  exit 77
fi
if [ $format = lv2 ] && [ $installed = yes ]; then
  bundle=/usr/lib/lv2/Quarnet.lv2
  [ -f "$bundle/manifest.ttl" ] || { echo "No LV2 at $bundle: install the package first" >&2; exit 2; }
elif [ $format = lv2 ]; then
  bundle="$build/Quarnet.lv2"
  [ -f "$bundle/manifest.ttl" ] || { echo "No LV2 bundle at $bundle: build quarnet_lv2 first" >&2; exit 2; }
elif [ $installed = yes ]; then
  bundle=/usr/lib/vst3/Quarnet.vst3
  presets="/usr/share/vst3/presets/Kelm Audio/Quarnet"
  [ -d "$bundle" ] || { echo "No VST3 at $bundle: install the package first" >&2; exit 2; }
else
  bundle="$build/Quarnet.vst3"
  presets="$build/vst3-presets/Kelm Audio/Quarnet"
  [ -d "$bundle" ] && [ -d "$presets" ] || { echo "No VST3 or presets in $build: build quarnet_vst3 first" >&2; exit 2; }
fi

rm -rf "$work/home" "$work/lv2" "$work/session" "$work/common-appdata"
mkdir -p "$work/home" "$work/lv2"
work=$(realpath "$work")
# Nothing of the user's: HOME, the XDG folders and the common
# application-data folder lie in the work folder, and the only LV2 bundle is
# the build's (none for the VST3).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export LV2_PATH="$work/lv2"
# The factory bank where an installation keeps it, which the plug-in copies
# at its first start (the package's own, for the installed VST3).
if [ $installed = no ]; then
  export VANTOR_COMMON_APPDATA="$work/common-appdata"
  mkdir -p "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks"
  cp "$bank" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks/"
fi
if [ $format = lv2 ]; then
  ln -s "$bundle" "$work/lv2/Quarnet.lv2"
else
  # As the user's installation puts them (scripts/install-plugin.sh), and as
  # Ardour's plug-in scan finds the VST3 (its scanner fills the cache that a
  # headless Ardour reads).
  if [ $installed = no ]; then
    mkdir -p "$HOME/.vst3/presets/Kelm Audio"
    ln -s "$(realpath "$bundle")" "$HOME/.vst3/Quarnet.vst3"
    cp -R "$presets" "$HOME/.vst3/presets/Kelm Audio/Quarnet"
    bundle="$HOME/.vst3/Quarnet.vst3"
  fi
  LD_LIBRARY_PATH=/usr/lib/ardour$ardour $scanner -q -f "$bundle" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; echo "Ardour's VST3 scanner failed on $bundle" >&2; exit 1; }
fi
# No editor opens: the plug-in needs no display, and touches none.
unset DISPLAY

# The bank's programs as a Lua table for the script.
/usr/bin/python3 - "$bank" >"$work/bank.lua" <<'EOF'
import json, sys
bank = json.load(open(sys.argv[1]))
def lua(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
names = [next(iter(p)) for p in bank["Programs"][0]["Parameters"]]
print("bank = { default = %d, names = { %s }, programs = {" % (bank.get("Default Program", 0), ", ".join(map(lua, names))))
for program in bank["Programs"]:
    values = [float(next(iter(p.values()))) for p in program["Parameters"]]
    print("  { name = %s, values = { %s } }," % (lua(program["Name"]), ", ".join("%.9g" % v for v in values)))
print("} }")
EOF

# The plug-in's state in the saved session (JUCE's base-64 of the program
# document) beside the ports Ardour saved with it.
check_saved_state() {
  /usr/bin/python3 - "$work/session/quarnet.ardour" "$work/session" <<'EOF'
import json, os, re, sys
import xml.etree.ElementTree as ET
session, folder = sys.argv[1], sys.argv[2]
processor = next(p for p in ET.parse(session).iter("Processor") if p.get("unique-id") == "urn:kelmaudio:quarnet")
ports = {p.get("symbol"): float(p.get("value")) for p in processor.iter("Port")}
state_dir = processor.find("lv2").get("state-dir")
ttl = open(os.path.join(folder, "plugins", processor.get("id"), state_dir, "state.ttl")).read()
size, chars = re.search(r'StateString> "([^"]*)"', ttl).group(1).split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for k, c in enumerate(chars):
    bits |= table.index(c) << (6 * k)
block = bits.to_bytes(len(chars) * 6 // 8 + 1, "little")[: int(size)]
program = json.loads(block.rstrip(b"\0").decode("utf-8"))
symbol = lambda name: re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")
differing = []
for parameter in program["Parameters"]:
    (name, value), = parameter.items()
    if abs(float(value) - ports[symbol(name)]) > 1e-6:
        differing.append("%s: state %.6f, port %.6f" % (name, float(value), ports[symbol(name)]))
print("%s: the plug-in's saved state (program \"%s\", %s) holds what the saved ports say%s"
      % ("PASS" if not differing else "FAIL", program["Name"], program["Metadata"]["Routing"],
         "" if not differing else ": %d differ" % len(differing)))
for d in differing:
    print("  " + d)
EOF
}

# The VST3's state in the saved session (a VST3 preset file, base-64, whose
# component state is the plug-in's block): the program the preset gave.
check_saved_vst3_state() {
  /usr/bin/python3 - "$work/session/quarnet.ardour" "$bank" "High Gain Lead" <<'EOF'
import base64, json, struct, sys
import xml.etree.ElementTree as ET
session, bank_file, expected = sys.argv[1], sys.argv[2], sys.argv[3]
processor = next(p for p in ET.parse(session).iter("Processor") if p.get("type") == "vst3")
data = base64.b64decode(processor.find("vst3").find("chunk").text)
assert data[:4] == b"VST3", "the saved state is no VST3 preset file"
(list_at,) = struct.unpack_from("<q", data, 40)
assert data[list_at:list_at + 4] == b"List"
(count,) = struct.unpack_from("<i", data, list_at + 4)
chunks = {}
for k in range(count):
    at = list_at + 8 + 20 * k
    offset, size = struct.unpack_from("<qq", data, at + 4)
    chunks[data[at:at + 4]] = data[offset:offset + size]
program = json.loads(chunks[b"Comp"].split(b"\0")[0].decode("utf-8"))
wanted = next(p for p in json.load(open(bank_file))["Programs"] if p["Name"] == expected)
differing = []
for held, want in zip(program["Parameters"], wanted["Parameters"]):
    (name, value), = held.items()
    if abs(float(value) - float(want[name])) > 1e-6:
        differing.append("%s: state %.6f, program %.6f" % (name, float(value), float(want[name])))
same = program["Name"] == expected and program["Metadata"]["Routing"] == wanted["Metadata"]["Routing"] and not differing
print("%s: the plug-in's saved state holds \"%s\" (%s) with its values, as the editor's choice gives it%s"
      % ("PASS" if same else "FAIL", program["Name"], program["Metadata"]["Routing"],
         "" if not differing else ": %d differ" % len(differing)))
for d in differing:
    print("  " + d)
EOF
}

status=0
if [ $format = lv2 ]; then
  phases="create reopen"
else
  phases=vst3
fi
for phase in $phases; do
  echo "=== $phase"
  # Ardour's own chatter goes to the log; the script's lines are shown.
  timeout 120 ardour$ardour-lua "$here/quarnet_in_ardour.lua" "$phase" "$work" >"$work/$phase.log" 2>&1 || true
  grep -E '^(PASS|FAIL|  |Choices|Error|.*: [0-9]+ failed)' "$work/$phase.log" || true
  grep -q "^$phase: 0 failed" "$work/$phase.log" || { status=1; echo "($phase did not finish clean; see $work/$phase.log)"; }
  if [ $format = lv2 ]; then
    check_saved_state | tee "$work/$phase-state.txt" || status=1
  else
    check_saved_vst3_state | tee "$work/$phase-state.txt" || status=1
  fi
  ! grep -q '^FAIL' "$work/$phase-state.txt" || status=1
done
echo "Work folder: $work"
exit $status
