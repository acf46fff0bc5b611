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
