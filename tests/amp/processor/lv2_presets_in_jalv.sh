#!/usr/bin/env bash
# The factory presets in jalv (Debian's LV2 host for the command line), as a
# user loads them from its console:
#
#   lv2_presets_in_jalv.sh <Quarnet.lv2> <factory bank> <work folder>
#
# On a JACK server of the test's own (the dummy driver) and with a HOME of
# its own, jalv lists every program of the factory bank among its presets
# ("presets"), loads "High Gain Lead" and then "American Clean" by URI
# ("preset URI") without a complaint, and each time its controls
# ("controls") hold that program's values.
set -euo pipefail

bundle=$(realpath "$1")
bank=$(realpath "$2")
work=$3
python=/usr/bin/python3
patience=60
jack_pid=

rm -rf "$work"
mkdir -p "$work/home" "$work/lv2"
# Nothing of the user's is read: HOME, the XDG folders and the common
# application-data folder lie in the work folder; the only LV2 bundle jalv
# sees is the one under test.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export VANTOR_COMMON_APPDATA="$work/common-appdata"
export LV2_PATH="$work/lv2"
ln -s "$bundle" "$work/lv2/Quarnet.lv2"
# The factory bank where an installation keeps it: the plug-in copies it at
# its first start and starts on it.
mkdir -p "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks"
cp "$bank" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks/"
# The plug-in's JUCE opens a display even for jalv's console (":0.0" when
# none is set): an X server of the test's own, never the machine's.
source "$(dirname "$(realpath "$0")")/../../../scripts/lib/private-display.sh"
source "$(dirname "$(realpath "$0")")/../../../scripts/lib/private-jack.sh"
# A server of this test's own name; none is started for a client.
export JACK_DEFAULT_SERVER="quarnet-presets-$$"
export JACK_NO_START_SERVER=1

cleanup() {
  stop_private_display
  if [ -n "$jack_pid" ]; then
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

# Runs the check again until it holds; fails with what it last saw when
# $patience seconds pass first.
expect() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  seen=
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: not so within $patience s; last seen: $seen"
    sleep 0.2
  done
}

start_private_display "$work" || fail "no virtual X server"
start_private_jack_server jack_pid "$work/jackd.log" --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
expect "the JACK server" private_jack_server_up jack_pid system:

# The presets' URIs and values, from the bank file: the URI names the bank
# and the program as port symbols name parameters, in lower case with "_"
# between words.
"$python" - "$bank" >"$work/expected" <<'EOF'
import json, re, sys
bank = json.load(open(sys.argv[1]))
def symbol(name):
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")
for program in bank["Programs"]:
    uri = "urn:kelmaudio:quarnet:preset:%s:%s" % (symbol(bank["Name"]), symbol(program["Name"]))
    values = []
    for parameter in program["Parameters"]:
        (name, value), = parameter.items()
        values.append("%s = %.6f" % (symbol(name), float(value)))
    print("%s\t%s\t%s" % (program["Name"], uri, ";".join(values)))
EOF
uri_of() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' "$work/expected"; }
values_of() { awk -F'\t' -v n="$1" '$1 == n { print $3 }' "$work/expected" | tr ';' '\n'; }
lead=$(uri_of "High Gain Lead")
clean=$(uri_of "American Clean")
[ -n "$lead" ] && [ -n "$clean" ] || fail "the factory bank has no \"High Gain Lead\" or \"American Clean\""

# jalv takes its commands from its console one after another (a preset is
# applied before the next command is read), each after its prompt ("> "),
# and ends at the end of its input. It prints the preset list on its standard
# output and the controls on either stream (standard error from jalv 1.6.8
# on), so both go to one log, the standard output unbuffered: each answer
# then lies after its command's prompt, as jalv wrote them.
printf 'presets\npreset %s\ncontrols\npreset %s\ncontrols\n' "$lead" "$clean" |
  timeout 120 stdbuf -o0 jalv -n quarnet-presets urn:kelmaudio:quarnet >"$work/jalv.log" 2>&1 ||
  fail "jalv ended with status $?"

! grep -iq "error\|fail\|missing\|warn" "$work/jalv.log" || fail "jalv complained"
# What jalv printed after its k-th prompt: 1 the preset list, 3 the controls
# after "High Gain Lead", 5 those after "American Clean".
answer() { awk -v k="$1" 'BEGIN { RS = "> " } NR == k + 1' "$work/jalv.log"; }
while IFS=$'\t' read -r name uri _; do
  answer 1 | grep -qxF "$uri ($name)" || fail "\"$name\" ($uri) is not among jalv's presets"
done <"$work/expected"
for k in 3 5; do
  name=$([ "$k" = 3 ] && echo "High Gain Lead" || echo "American Clean")
  missing=$(values_of "$name" | grep -vxF -f <(answer "$k") || true)
  [ -z "$missing" ] || fail "after \"$name\", jalv's controls are not the program's: $(echo "$missing" | tr '\n' ' ')"
done
echo "jalv lists the factory presets and loads them"
