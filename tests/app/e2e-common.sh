# Shared by the end-to-end scripts (sourced): background processes stopped on
# exit, a check that counts failures, and a bounded wait.
#
#   pids+=($!)                       stopped and waited for on exit
#   on_exit+=("rm -rf '$work'")       run on exit, after the processes are gone
#   check DESCRIPTION COMMAND...      prints ok/FAIL (prefixed by $check_prefix)
#   wait_for SECONDS COMMAND...       retries every 50 ms until COMMAND succeeds

pids=()
on_exit=()
failures=0
check_prefix=${check_prefix:-}

e2e_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for action in "${on_exit[@]}"; do eval "$action"; done
}
trap e2e_cleanup EXIT

check() {
  local what=$1; shift
  if "$@"; then echo "ok   - $check_prefix$what"; else echo "FAIL - $check_prefix$what"; failures=$((failures + 1)); fi
}

wait_for() {
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}

# The token's protection that leaves the desktop's services able to identify
# us: no core dumps, yet /proc/PID stays the user's (the portal reads its root).
check_process_protection() {
  local pid=$1
  check "core dumps are off (RLIMIT_CORE 0)" grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits"
  check "/proc/PID belongs to the user, as the portal needs" test "$(stat -c %u "/proc/$pid")" = "$(id -u)"
  check "/proc/PID/root can be opened by the user's own services" readlink "/proc/$pid/root"
}
