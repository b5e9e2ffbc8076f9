# Sourced by the scripts that run a JACK server of their own (jackd2's dummy
# driver, no real time). JACK lets one user run 8 servers at once, and runs
# side by side (ctest's jobs, other build trees) may hold all of them: jackd
# then ends at once with "Too many servers already active". Such a server is
# started again at the next look, so that a wait gets a place as soon as
# another run's server ends, and fails only at its deadline.
#
#   start_private_jack_server <pid variable> <log> <jackd argument...>
#                        starts `jackd <argument...>`, its output appended to
#                        the log, its process id into the variable
#   private_jack_server_up <pid variable> <port>
#                        check, for the caller's wait: the server of
#                        $JACK_DEFAULT_SERVER lists the port (jack_lsp); it
#                        calls the caller's fail when jackd ended for any
#                        other reason

declare -gA private_jack_commands private_jack_logs private_jack_log_starts

start_private_jack_server() {
  local variable=$1 log=$2
  shift 2
  private_jack_commands[$variable]=$(printf '%q ' jackd "$@")
  private_jack_logs[$variable]=$log
  start_private_jack_attempt "$variable"
}

# jackd's output of this attempt begins where the log ends now.
start_private_jack_attempt() {
  local variable=$1 log=${private_jack_logs[$1]}
  touch "$log"
  private_jack_log_starts[$variable]=$(($(wc -c <"$log") + 1))
  eval "${private_jack_commands[$variable]}" '>>"$log" 2>&1 &'
  printf -v "$variable" '%s' "$!"
}

private_jack_server_up() {
  local variable=$1 port=$2 log
  log=${private_jack_logs[$variable]}
  if ! kill -0 "${!variable}" 2>/dev/null; then
    wait "${!variable}" 2>/dev/null || true
    tail -c "+${private_jack_log_starts[$variable]}" "$log" | grep -q "Too many servers already active" ||
      fail "jackd ended: $(cat "$log")"
    seen="no place for another JACK server: every one a user may run is running"
    start_private_jack_attempt "$variable"
    return 1
  fi
  seen=$(timeout 20 jack_lsp 2>&1 | tr '\n' ' ')
  [[ $seen == *"$port"* ]]
}
