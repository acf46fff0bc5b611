#!/usr/bin/env bash
# End to end, as a user meets Velkarin: the real binary on the session's X
# display with openbox and a tray, the real keyring, the fake GitHub server,
# and an xdg-open stand-in that records what the browser was asked to open.
#
#   e2e.sh VELKARIN KEYCHAIN_PROBE XGRAB SOURCE_DIR
set -uo pipefail
velkarin=$1 probe=$2 xgrab=$3 source_dir=$4

[ -n "${DISPLAY:-}" ] || { echo "e2e: needs the X display of scripts/headless-session"; exit 1; }
work=$(mktemp -d /tmp/velkarin-e2e.XXXXXX)
source "$(dirname "$0")/e2e-common.sh"
on_exit+=("rm -rf '$work'")
panel_visible() { xdotool search --onlyvisible --name '^Velkarin$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }
panel_active() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  xdotool search --onlyvisible --name '^Velkarin$' 2>/dev/null | grep -qx "$active"
}
request_count() { [ -f "$work/requests.jsonl" ] && wc -l <"$work/requests.jsonl" || echo 0; }

# The browser stand-in.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

python3 "$source_dir/scripts/fake-github-server" --port 0 --orgs 2 --repos 150 \
  --log "$work/requests.jsonl" >"$work/port" &
pids+=($!)
wait_for 10 test -s "$work/port" || { echo "e2e: fake server did not start"; exit 1; }
port=$(head -n1 "$work/port")
export VELKARIN_GITHUB_API_URL=http://127.0.0.1:$port
export XDG_CACHE_HOME=$work/cache
# The list of accounts this run adds to is its own.
export XDG_CONFIG_HOME=$work/config
"$probe" set >/dev/null   # a stored token

"$velkarin" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
check "the first sync fetches organisations and two repository pages" \
  wait_for 15 bash -c "[ \$(wc -l <'$work/requests.jsonl' 2>/dev/null || echo 0) -ge 3 ]"
check "the sync wrote the cache" wait_for 10 test -s "$work/cache/velkarin/velkarin.items"
check_process_protection "$app"

xdotool key ctrl+super+g
check "Ctrl+Super+G shows the panel" wait_for 5 panel_visible
xdotool type --delay 30 "repo-0042"
sleep 0.3
xdotool key Return
check "Return opens the selected repository in the browser" \
  wait_for 5 grep -qx "https://github.com/octocat/repo-0042" "$work/opened"
check "opening hides the panel" wait_for 5 panel_hidden

xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool key Escape
check "Escape hides the panel" wait_for 5 panel_hidden

# Copying, the action list and typed references, as a user types them.
xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool type --delay 30 "repo-0042"
sleep 0.3
xdotool key ctrl+c
check "Ctrl+C hides the panel after the copy" wait_for 5 panel_hidden
check "Ctrl+C copied the exact URL, still there once the panel is gone" \
  wait_for 5 bash -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = https://github.com/octocat/repo-0042 ]"
xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool type --delay 30 "repo-0042"
sleep 0.3
xdotool key ctrl+shift+c
check "Ctrl+Shift+C copied the clone command" \
  wait_for 5 bash -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = 'git clone https://github.com/octocat/repo-0042.git' ]"
wait_for 5 panel_hidden
xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool type --delay 30 "repo-0042"
sleep 0.3
xdotool key Tab Escape
sleep 0.3
check "Escape in the action list goes back to the results, the panel stays" panel_visible
xdotool key Tab Down Down Return
check "Tab, then \"Pull requests\", opens exactly its pull requests" \
  wait_for 5 grep -qx "https://github.com/octocat/repo-0042/pulls" "$work/opened"
wait_for 5 panel_hidden
xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool type --delay 30 "repo-0042 #123"
sleep 0.3
xdotool key Return
check "\"repo-0042 #123\" opens its issue 123" \
  wait_for 5 grep -qx "https://github.com/octocat/repo-0042/issues/123" "$work/opened"
wait_for 5 panel_hidden

xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool key ctrl+super+g
check "the hot key toggles the panel off" wait_for 5 panel_hidden

xmessage -geometry 300x80+20+680 "another application" &
pids+=($!)
wait_for 5 bash -c "xdotool search --onlyvisible --class xmessage >/dev/null"
xdotool key ctrl+super+g
check "the shown panel has the keyboard focus" wait_for 5 panel_active
xdotool mousemove 60 700 click 1
check "clicking another application's window hides the panel" wait_for 5 panel_hidden

# The tray menu: right-click the icon in trayer, then "Refresh now".
before=$(request_count)
# trayer maps itself only while it holds an icon: give it the time to (a loaded
# machine docks late), and report a missing tray as failed checks, never a click.
check "the tray holds our icon" wait_for 30 bash -c "xdotool search --onlyvisible --class trayer >/dev/null"
tray=$(xdotool search --onlyvisible --class trayer | head -n1)
if [ -n "$tray" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT / 2)) click 3
  sleep 0.5
  xdotool key Down Down Return
  check "\"Refresh now\" in the tray menu makes new requests" \
    wait_for 10 bash -c "[ \$(wc -l <'$work/requests.jsonl') -ge $((before + 3)) ]"

  # A plain click on the tray icon shows the panel, as on StatusNotifierItem trays.
  xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT / 2)) click 1
  check "a click on the tray icon shows the panel" wait_for 5 panel_visible
  xdotool key Escape
  wait_for 5 panel_hidden
else
  check "\"Refresh now\" in the tray menu makes new requests (no tray icon to click)" false
  check "a click on the tray icon shows the panel (no tray icon to click)" false
fi

# A second account, added from the keyboard: the tray menu's "Accounts…", Insert,
# GitHub Enterprise Server and its address, the token; then one of its
# repositories found in the panel with "@HOST ", and opened on its own host.
start_second_github "$work" "$source_dir/scripts/fake-github-server"
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
if [ -n "$tray" ]; then
  xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT / 2)) click 3
  sleep 0.5
  xdotool key Down Down Down Return
fi
check "\"Accounts…\" in the tray menu opens the Accounts window" wait_for 5 window_shown '^Velkarin Accounts$'
xdotool key Insert
sleep 0.5
xdotool key Down Tab
xdotool type --delay 20 "http://127.0.0.1:$port2"
xdotool key Return
sleep 0.5
xdotool type --delay 20 "ghp_e2e-second-account"
xdotool key Return
check "the new account syncs against its own host" \
  wait_for 15 bash -c "grep -q '/api/v3/user/repos' '$work/requests2.jsonl' 2>/dev/null"
check "the new account's catalogue is cached apart" \
  wait_for 10 bash -c "ls '$work/cache/velkarin/' | grep -q '^velkarin-.*\\.items$'"
check "the second host never saw the first account's token" \
  bash -c "! grep -q \"\$(printf %s 'ghp_probe-tøken-for-e2e' | sha256sum | cut -d' ' -f1)\" '$work/requests2.jsonl'"
check "the list of accounts names the new host" grep -q "127.0.0.1:$port2" "$work/config/velkarin/accounts.json"
xdotool key Escape
sleep 0.3
xdotool key ctrl+super+g
wait_for 5 panel_visible
xdotool type --delay 30 "@127.0.0.1:$port2 repo-0007"
sleep 0.5
xdotool key Return
check "its repository opens on its own host" \
  wait_for 5 grep -qx "http://127.0.0.1:$port2/mona/repo-0007" "$work/opened"
wait_for 5 panel_hidden
slot=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["accounts"][1]["id"])' \
  "$work/config/velkarin/accounts.json" 2>/dev/null) && "$probe" clear-slot "github-token:$slot" >/dev/null

"$velkarin"
status=$?
check "a second velkarin exits 0" test "$status" -eq 0
check "a second velkarin shows the panel of the first" wait_for 5 panel_visible
"$velkarin" --toggle
check "velkarin --toggle hides it again" wait_for 5 panel_hidden

kill "$app"; wait "$app" 2>/dev/null
check "no refusal line while the combination was free" bash -c "! grep -q 'registration FAILED' '$work/app.err'"

# Someone else holds the combination: the app still starts and says so once.
coproc GRAB { "$xgrab" hold; }
pids+=($GRAB_PID)
read -r -t 5 line <&"${GRAB[0]}"
"$velkarin" >"$work/app2.out" 2>"$work/app2.err" &
app2=$!
pids+=($app2)
check "the refusal is logged exactly once" \
  wait_for 10 bash -c "[ \$(grep -c 'Velkarin: hotkey registration FAILED (status=10) — combo likely taken by another app' '$work/app2.err') -eq 1 ]"
check "the app keeps running without the hot key" kill -0 "$app2"
"$velkarin" --toggle
check "velkarin --toggle still opens the panel" wait_for 5 panel_visible
sleep 0.5
check "still logged only once" bash -c "[ \$(grep -c 'registration FAILED' '$work/app2.err') -eq 1 ]"
wait_for 5 panel_active
xdotool key ctrl+q
check "Ctrl+Q in the panel quits Velkarin" wait_for 5 bash -c "! kill -0 $app2 2>/dev/null"

if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$work/app.err" "$work/app2.err"
  exit 1
fi
echo "all end-to-end checks passed"
