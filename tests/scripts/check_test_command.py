#!/usr/bin/env python3
"""Runs scripts/test.sh, copied into a folder of its own, with stand-ins for
cmake and ctest on PATH that record what ran, when and at what priority, and
checks how it schedules and reports its three configurations.

  check_test_command.py beside <source folder>
      The next configuration is configured and built while the current one's
      tests run, at the lowest priority, the tests at the script's own; the
      build's output goes to its log, not into the tests' output; each
      step's CPU seconds are those of its own processes.
  check_test_command.py failures <source folder>
      A failed configure, build or test step skips only the rest of its own
      configuration; every configuration's result is printed and the exit
      status says whether any failed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

FOLDERS = ["build", "build-asan", "build-tsan"]
NAMES = ["normal", "AddressSanitizer", "ThreadSanitizer"]
# How long a stand-in's wait for the script may take: the build beside runs
# at the lowest priority, so on a machine whose cores are all busy it gets
# about a seventieth of a core.
DEADLINE = 120
# The CPU seconds each build burns where the times are checked: small, as the
# build beside the tests may get little of a busy machine.
BURN = 0.4

# The stand-ins. Each call appends "<tool> <folder> <event> <nice>" to
# $FAKE_EVENTS. A build marks <folder>/prepared when it ends (and a configure
# when it fails), so that the tests of the configuration before it can wait
# for it (where $FAKE_WAIT is 1); it burns $FAKE_BURN_TICKS hundredths of a
# second of CPU time, the tests almost none.
FAKE_CMAKE = textwrap.dedent("""\
    #!/usr/bin/env bash
    # Reads this process's CPU ticks and nice value from /proc (no process of its own).
    own() { local stat f; read -r stat < /proc/$$/stat; f=(${stat##*) }); ticks=$((f[11] + f[12])) nice=${f[16]}; }
    if [ "$1" = --build ]; then folder=$2 step=build; else
      while [ "$1" != -B ]; do shift; done; folder=$2 step=configure; fi
    note() { own; echo "cmake $folder $step-$1 $nice" >> "$FAKE_EVENTS"; }
    note start
    mkdir -p "$folder"
    echo "fake $step of $folder: output"
    failed=0
    [[ ",$FAKE_FAIL," == *",$step:$folder,"* ]] && failed=1
    if [ $step = build ] && [ $failed = 0 ]; then
      clock_ticks=$(getconf CLK_TCK)
      own; end=$((ticks + FAKE_BURN_TICKS * clock_ticks / 100))
      while [ "$ticks" -lt "$end" ]; do own; done
    fi
    note end
    if [ $step = build ] || [ $failed = 1 ]; then : > "$folder/prepared"; fi
    if [ $failed = 1 ]; then echo "fake $step of $folder: error"; exit 1; fi
    """)

FAKE_CTEST = textwrap.dedent("""\
    #!/usr/bin/env bash
    own() { local stat f; read -r stat < /proc/$$/stat; f=(${stat##*) }); nice=${f[16]}; }
    folder=${PWD##*/}
    note() { own; echo "ctest $folder tests-$1 $nice" >> "$FAKE_EVENTS"; }
    note start
    echo "fake tests of $folder: first line"
    read -ra folders <<< "$FAKE_FOLDERS"
    for ((i = 0; i < ${#folders[@]} - 1; i++)); do
      [ "${folders[i]}" = "$folder" ] && following=${folders[i + 1]}
    done
    if [ -n "${following:-}" ] && [ "$FAKE_WAIT" = 1 ]; then
      # Waits on a pipe that never speaks, a tenth of a second at a time
      # (a sleep would start a process each time).
      exec {pause}<> <(:)
      deadline=$((SECONDS + FAKE_DEADLINE))
      until [ -e "../$following/prepared" ]; do
        if [ "$SECONDS" -gt "$deadline" ]; then
          echo "fake tests of $folder: no build of $following beside the tests"
          note end
          exit 1
        fi
        read -rt 0.1 -u "$pause"
      done
    fi
    echo "fake tests of $folder: last line"
    note end
    [[ ",$FAKE_FAIL," == *",tests:$folder,"* ]] && exit 1
    exit 0
    """)


def run_test_command(source, fail="", burn=0, wait=False):
    """Returns (exit status, output, events, work folder) of one run."""
    work = tempfile.mkdtemp(prefix="test-command-")
    os.makedirs(os.path.join(work, "scripts"))
    shutil.copy(os.path.join(source, "scripts", "test.sh"), os.path.join(work, "scripts", "test.sh"))
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    for name, text in (("cmake", FAKE_CMAKE), ("ctest", FAKE_CTEST)):
        path = os.path.join(tools, name)
        with open(path, "w") as tool:
            tool.write(text)
        os.chmod(path, 0o755)
    events = os.path.join(work, "events")
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], FAKE_EVENTS=events, FAKE_FAIL=fail,
               FAKE_FOLDERS=" ".join(FOLDERS), FAKE_DEADLINE=str(DEADLINE), FAKE_BURN_TICKS=str(round(burn * 100)),
               FAKE_WAIT="1" if wait else "0", TMPDIR=work)
    done = subprocess.run(["bash", os.path.join(work, "scripts", "test.sh")], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=4 * DEADLINE)
    with open(events) as lines:
        recorded = [line.split() for line in lines]
    return done.returncode, done.stdout, recorded, work


def summary_line(output, name):
    lines = [line for line in output.splitlines() if line.strip().startswith(name + " ")]
    return lines[-1] if lines else ""


def seconds(line, step):
    found = re.search(step + r" (\d+) s \((\d+\.\d) s CPU\)", line)
    return (int(found.group(1)), float(found.group(2))) if found else None


def check_beside(source):
    faults = []
    status, output, events, work = run_test_command(source, burn=BURN, wait=True)
    own_nice = os.nice(0)
    for i in range(2):
        tests, following = FOLDERS[i], FOLDERS[i + 1]
        test_span = [n for n, event in enumerate(events) if event[0] == "ctest" and event[1] == tests]
        builds = [(n, event) for n, event in enumerate(events)
                  if event[0] == "cmake" and event[1] == following and event[2] == "build-start"]
        if not test_span or not builds:
            faults.append(f"{tests}: no tests, or no build of {following}, in {events}")
            continue
        first, (start, build) = test_span[0], builds[0]
        if not (first < start < test_span[-1]):
            faults.append(f"the build of {following} did not run while the tests of {tests} ran: {events}")
        if int(build[3]) != 19:
            faults.append(f"the build of {following} beside the tests ran at nice {build[3]}, not 19")
        if int(events[first][3]) != own_nice:
            faults.append(f"the tests of {tests} ran at nice {events[first][3]}, not at the script's {own_nice}")
        # The tests' output stays whole: no line of the build beside comes
        # between their first and last line.
        block = output[output.find(f"fake tests of {tests}: first line"):output.find(f"fake tests of {tests}: last line")]
        if "fake build" in block or "fake configure" in block:
            faults.append(f"the build's output came into the tests' output of {tests}:\n{block}")
        log = os.path.join(work, following, "background-build.log")
        if not os.path.exists(log) or f"fake build of {following}: output" not in open(log).read():
            faults.append(f"{log} does not hold the output of the build beside the tests")
        if f"fake build of {following}: output" not in output:
            faults.append(f"the output of the build of {following} was not printed")
    for i, name in enumerate(NAMES):
        line = summary_line(output, name)
        build, tests = seconds(line, "build"), seconds(line, "tests")
        if "passed" not in line or build is None or tests is None:
            faults.append(f"{name}: expected passed with build and test times, found {line!r}")
            continue
        # Each stand-in build burns BURN CPU seconds and its tests next to
        # none: a build that ended during the tests counts for the build.
        if build[1] < BURN:
            faults.append(f"{name}: the build's CPU seconds were not counted to it: {line!r}")
        if tests[1] > BURN / 2:
            faults.append(f"{name}: the tests were charged with CPU seconds not theirs: {line!r}")
    if status != 0:
        faults.append(f"exit status {status} when every configuration passed")
    shutil.rmtree(work)
    return faults, output


# (failing steps, each configuration's expected result, expected exit status)
FAILURE_CASES = [
    ("build:build", ["failed in the build", "passed", "passed"], 1),
    ("configure:build-asan", ["passed", "failed in the configure step", "passed"], 1),
    ("build:build-asan,tests:build", ["failed in the tests", "failed in the build", "passed"], 1),
    ("tests:build-asan,build:build-tsan", ["passed", "failed in the tests", "failed in the build"], 1),
    ("configure:build,configure:build-asan,configure:build-tsan", ["failed in the configure step"] * 3, 1),
]


def check_failures(source):
    faults, outputs = [], []
    for fail, results, expected_status in FAILURE_CASES:
        status, output, events, work = run_test_command(source, fail)
        outputs.append(output)
        for name, folder, result in zip(NAMES, FOLDERS, results):
            line = summary_line(output, name)
            if not re.search(r"\b" + re.escape(result) + r"\b", line):
                faults.append(f"{fail}: {name}: expected {result!r}, found {line!r}")
            ran = {event[2] for event in events if event[1] == folder and event[2].endswith("-start")}
            expected = {"configure-start"}
            if result != "failed in the configure step":
                expected.add("build-start")
                if result != "failed in the build":
                    expected.add("tests-start")
            if ran != expected:
                faults.append(f"{fail}: {name}: expected the steps {sorted(expected)}, ran {sorted(ran)}")
            if result.startswith("failed in the") and result != "failed in the tests":
                step = "configure" if "configure" in result else "build"
                if f"fake {step} of {folder}: error" not in output:
                    faults.append(f"{fail}: the failed {step} of {name} was not printed")
        counted = f"configurations: {results.count('passed')} passed, {3 - results.count('passed')} failed"
        if counted not in output:
            faults.append(f"{fail}: expected {counted!r}")
        if status != expected_status:
            faults.append(f"{fail}: exit status {status}, expected {expected_status}")
        shutil.rmtree(work)
    return faults, "\n".join(outputs)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("beside", "failures"):
        print(__doc__, file=sys.stderr)
        return 2
    faults, output = (check_beside if sys.argv[1] == "beside" else check_failures)(sys.argv[2])
    if faults:
        print(output)
        print("\n".join(faults))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
