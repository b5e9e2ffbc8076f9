#!/usr/bin/env bash
# The built Quarnet.lv2 in Ardour 7, checked by hand (not part of the tests:
# Ardour is no dependency of the project). Needs Debian's ardour7-lua (the
# package ardour), Xvfb and python3:
#
#   tools/hosts/quarnet_in_ardour.sh [build folder [work folder]]
#
# The build folder (default: build) holds Quarnet.lv2; the work folder
# (default: a new temporary one) gets a HOME of its own, the session and the
# logs. Ardour runs headless on its dummy back end (no JACK, no sound card)
# and sees no LV2 bundle but the build's. It checks that
# - a new instance's controls and the ports' defaults are the values of the
#   program a new user starts on ("American Clean");
# - Ardour lists every factory program among the presets, and loading each
#   sets every control to its values;
# - controls changed after loading "High Gain Lead" come back so when the
#   saved session is reopened (in a new Ardour process);
# - after each save the plug-in's own state (the program inside the LV2
#   state Ardour saved) holds what the saved ports say;
# and prints the scale points and enumerations Ardour holds for the choice
# ports. Ends with status 0 when every check passed.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
build=$(realpath "${1:-$root/build}")
work=${2:-$(mktemp -d -t quarnet-in-ardour.XXXXXX)}
bundle="$build/Quarnet.lv2"
bank="$root/plugin/banks/KELM AUDIO.bank"
[ -f "$bundle/manifest.ttl" ] || { echo "No LV2 bundle at $bundle: build quarnet_lv2 first" >&2; exit 2; }
command -v ardour7-lua >/dev/null || { echo "ardour7-lua is not installed (Debian's package ardour)" >&2; exit 2; }

rm -rf "$work/home" "$work/lv2" "$work/session" "$work/common-appdata"
mkdir -p "$work/home" "$work/lv2"
work=$(realpath "$work")
# Nothing of the user's: HOME, the XDG folders and the common
# application-data folder lie in the work folder, and the only LV2 bundle is
# the build's.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export VANTOR_COMMON_APPDATA="$work/common-appdata"
export LV2_PATH="$work/lv2"
ln -s "$bundle" "$work/lv2/Quarnet.lv2"
# The factory bank where an installation keeps it, which the plug-in copies
# at its first start.
mkdir -p "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks"
cp "$bank" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks/"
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

status=0
for phase in create reopen; do
  echo "=== $phase"
  # Ardour's own chatter goes to the log; the script's lines are shown.
  timeout 300 ardour7-lua "$here/quarnet_in_ardour.lua" "$phase" "$work" >"$work/$phase.log" 2>&1 || true
  grep -E '^(PASS|FAIL|  |Choices|Error|.*: [0-9]+ failed)' "$work/$phase.log" || true
  grep -q "^$phase: 0 failed" "$work/$phase.log" || { status=1; echo "($phase did not finish clean; see $work/$phase.log)"; }
  check_saved_state | tee "$work/$phase-state.txt" || status=1
  ! grep -q '^FAIL' "$work/$phase-state.txt" || status=1
done
echo "Work folder: $work"
exit $status
