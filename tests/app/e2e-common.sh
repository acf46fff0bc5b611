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
# us and the programs we start their core dumps: the session's core-size limit
# (only the token's pages are left out), and /proc/PID stays the user's (the
# portal reads its root).
check_process_protection() {
  local pid=$1
  check "the session's core-size limit, which the programs we start inherit" \
    test "$(grep '^Max core file size' "/proc/$pid/limits")" = "$(grep '^Max core file size' /proc/self/limits)"
  check "/proc/PID belongs to the user, as the portal needs" test "$(stat -c %u "/proc/$pid")" = "$(id -u)"
  check "/proc/PID/root can be opened by the user's own services" readlink "/proc/$pid/root"
}

# What a session in the staging folder STAGE needs around the app: an xdg-open
# stand-in first on PATH that records each URL in STAGE/opened (see opened),
# the fake GitHub server logging to STAGE/requests.jsonl, the API URL pointing
# at it, the cache in STAGE/cache and a stored token. Says what failed.
start_github_and_browser() {
  local stage=$1
  mkdir -p "$stage/bin"
  # (It also notes whether the browser inherited Qt's title-bar switch, meant for Velkarin alone.)
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\nprintf "%%s\\n" "${QT_WAYLAND_DISABLE_WINDOWDECORATION-unset}" >>"%s/opened-env"\n' \
    "$stage" "$stage" >"$stage/bin/xdg-open"
  chmod +x "$stage/bin/xdg-open"
  export PATH=$stage/bin:$PATH
  opened_file=$stage/opened
  python3 "$stage/fake-github-server" --port 0 --orgs 2 --repos 150 --log "$stage/requests.jsonl" >"$stage/port" &
  pids+=($!)
  wait_for 10 test -s "$stage/port" || { echo "e2e: fake server did not start"; return 1; }
  export VELKARIN_GITHUB_API_URL=http://127.0.0.1:$(head -n1 "$stage/port")
  export XDG_CACHE_HOME=$stage/cache
  "$stage/keychain_probe" set >/dev/null || { echo "e2e: could not store a token"; return 1; }
}

# A second GitHub host, as an Enterprise server with its API under /api/v3
# whose repositories are mona's; sets port2. Its requests go to STAGE/requests2.jsonl.
start_second_github() {
  local stage=$1 server=$2
  port2=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$server" --port "$port2" --repos 20 --login mona --api-prefix /api/v3 \
    --html-url-base "http://127.0.0.1:$port2" --log "$stage/requests2.jsonl" >"$stage/port2" &
  pids+=($!)
  wait_for 10 test -s "$stage/port2" || { echo "e2e: the second fake server did not start"; return 1; }
}

# Whether the browser stand-in was asked to open exactly URL.
opened() { grep -qx "$1" "$opened_file" 2>/dev/null; }
# opened_count URL N: URL went to the browser at least N times.
opened_count() { [ "$(grep -cx "$1" "$opened_file" 2>/dev/null)" -ge "$2" ]; }

# Resident memory of process PID, in MiB (for the figures the tests print).
resident_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
