#!/usr/bin/env bash
# End to end under a real Wayland compositor without a display: sway (wlroots,
# a tiling desktop) or mutter (GNOME's compositor), each headless, with the
# real binary on Qt's Wayland plugin, the real keyring, the fake GitHub server
# and an xdg-open stand-in. Another window has the focus first, as it would.
#
#   e2e_wayland.sh sway|mutter VELKARIN KEYCHAIN_PROBE SNITRAY MUTTERKEYS SOURCE_DIR
#
# sway refuses to run as root, so as root the session runs as an unprivileged
# user (created once) from a staging folder that user can read. Screenshots
# go to $VELKARIN_SCREENSHOT_DIR when it is set.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  compositor=$1 velkarin=$2 probe=$3 snitray=$4 mutterkeys=$5 source_dir=$6
  stage=$(mktemp -d /tmp/velkarin-wayland.XXXXXX)
  trap 'rm -rf "$stage"' EXIT
  cp "$velkarin" "$probe" "$snitray" "$mutterkeys" "$0" "$(dirname "$0")/e2e-common.sh" \
     "$source_dir/scripts/headless-session" "$source_dir/scripts/fake-github-server" \
     "$source_dir/tests/desktop/shot.py" "$stage/"
  mkdir -p "$stage/home"
  chmod 755 "$stage"
  run_as=()
  if [ "$(id -u)" -eq 0 ]; then
    user=velkarin-test
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    chown -R "$user" "$stage"
    run_as=(runuser -u "$user" --)
  fi
  # Under scripts/sanitize: the same options, with reports in a folder the
  # user can write, copied to the run's own report folder afterwards.
  sanitizer_env=()
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    value=${!name:-}
    [ -n "$value" ] || continue
    mkdir -p "$stage/sanitizer"
    value=$(sed -E "s#log_path=[^:]*/([a-z]+)#log_path=$stage/sanitizer/\\1#" <<<"$value")
    if [[ "$value" =~ suppressions=([^:]*) ]]; then
      cp "${BASH_REMATCH[1]}" "$stage/lsan.supp"
      value=${value/${BASH_REMATCH[1]}/$stage/lsan.supp}
    fi
    # Whole stacks through Qt's own libraries (built without frame pointers),
    # so a suppression of a Qt frame matches every allocation made below it.
    [ "$name" = ASAN_OPTIONS ] && value="$value:fast_unwind_on_malloc=0"
    sanitizer_env+=("$name=$value")
  done
  [ -d "$stage/sanitizer" ] && chmod 777 "$stage/sanitizer"
  # A clean environment: the session builds its own bus, keyring and runtime folder.
  "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$stage/home" LANG=C.UTF-8 "${sanitizer_env[@]}" \
    "$stage/headless-session" --no-x -- "$stage/$(basename "$0")" --inner "$compositor" "$stage"
  status=$?
  if [ -d "$stage/sanitizer" ] && [[ "${ASAN_OPTIONS:-}" =~ log_path=([^:]*)/ ]]; then
    for report in "$stage"/sanitizer/*; do
      [ -e "$report" ] && cp "$report" "${BASH_REMATCH[1]}/wayland-$compositor-$(basename "$report")"
    done
  fi
  if [ -n "${VELKARIN_SCREENSHOT_DIR:-}" ]; then
    cp "$stage"/*.png "$VELKARIN_SCREENSHOT_DIR/" 2>/dev/null
  fi
  exit $status
fi

# Inside the private session, as the unprivileged user.
compositor=$2 stage=$3
cd "$stage" || exit 1
check_prefix="$compositor: "
source "$stage/e2e-common.sh"
tray_grace=30 # seconds: StatusMenu::trayGrace
request_count() { [ -f "$stage/requests.jsonl" ] && wc -l <"$stage/requests.jsonl" || echo 0; }
start_github_and_browser "$stage" || exit 1

# --- The compositor, and a way to type into it.
case "$compositor" in
  sway)
    printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$stage/sway.conf"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
      sway -c "$stage/sway.conf" >"$stage/compositor.log" 2>&1 &
    pids+=($!)
    wait_for 20 bash -c "ls '$XDG_RUNTIME_DIR'/sway-ipc.*.sock >/dev/null 2>&1" \
      || { echo "e2e: sway did not start"; cat "$stage/compositor.log"; exit 1; }
    export SWAYSOCK
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n1)
    ;;
  mutter)
    mutter --wayland --headless --virtual-monitor 1280x800 --no-x11 >"$stage/compositor.log" 2>&1 &
    pids+=($!)
    ;;
  *) echo "e2e: unknown compositor $compositor"; exit 2 ;;
esac
wait_for 20 bash -c "ls '$XDG_RUNTIME_DIR' | grep -qx 'wayland-[0-9]*'" \
  || { echo "e2e: $compositor did not open a Wayland socket"; cat "$stage/compositor.log"; exit 1; }
export WAYLAND_DISPLAY
WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep -x 'wayland-[0-9]*' | head -n1)

case "$compositor" in
  sway)
    # One virtual keyboard for the whole test: when the last keyboard goes
    # away, sway takes the keyboard focus from every window.
    wtype -s 600000 &
    pids+=($!)
    type_text() { wtype -d 15 "$1"; }
    press() { wtype -k "$1"; }
    copy_url() { wtype -M ctrl -k c -m ctrl; }
    copy_clone() { wtype -M ctrl -M shift -k c -m shift -m ctrl; }
    ;;
  mutter)
    coproc KEYS { "$stage/velkarin_test_mutterkeys"; }
    pids+=($KEYS_PID)
    read -r -t 15 line <&"${KEYS[0]}"
    [ "${line:-}" = ready ] || { echo "e2e: no remote-desktop keyboard on mutter"; cat "$stage/compositor.log"; exit 1; }
    keys() { echo "$1" >&"${KEYS[1]}"; read -r -t 10 _ <&"${KEYS[0]}"; }
    type_text() { keys "type $1"; }
    press() { keys "key $1"; }
    copy_url() { keys "ctrl c"; }
    copy_clone() { keys "ctrl C"; }
    ;;
esac

# What sway shows: the app's views as "floating|tiled focused|- width".
sway_views() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating):
    if node.get("app_id") == "org.velkarin.Velkarin" or node.get("name") == "Velkarin" and node.get("pid"):
        print("floating" if floating else "tiled", "focused" if node.get("focused") else "-", node["rect"]["width"])
    for child in node.get("nodes", []):
        walk(child, floating)
    for child in node.get("floating_nodes", []):
        walk(child, True)
walk(json.load(sys.stdin), False)'
}
# Built with the layer shell (Qt 6.5 and later), the panel is a layer surface on
# sway: no view in sway's tree, and seen only on the screen. Where it shows: what
# differs from the screen before Velkarin started, around the screen's middle.
layered=false
# (ldd's whole output first: under pipefail an early-exiting grep -q can fail the pipe.)
[ "$compositor" = sway ] && [[ "$(ldd "$stage/velkarin")" == *LayerShellQt* ]] && layered=true
panel_box() {
  grim "$stage/now.png" 2>/dev/null &&
    /usr/bin/python3 "$stage/shot.py" diffbox "$stage/before.png" "$stage/now.png" 200 50 880 700 2>/dev/null
}
panel_focused() {
  case "$compositor" in
    sway)
      if $layered; then
        [ -z "$(sway_views)" ] && panel_box >/dev/null
      else
        [ "$(sway_views)" = "floating focused 600" ]
      fi ;;
    *) sleep 1 ;; # mutter tells no one which window has the focus: the typed query below proves it
  esac
}
# sway's windows of ours: only the panel's, or none where the panel is a layer surface.
only_the_panel() {
  if $layered; then [ -z "$(sway_views)" ]; else [ "$(sway_views)" = "floating focused 600" ]; fi
}
panel_gone() {
  case "$compositor" in
    sway) [ -z "$(sway_views)" ] && { ! $layered || ! panel_box >/dev/null; } ;;
    *) sleep 0.5 ;;
  esac
}

# Another application has the focus first.
weston-terminal >"$stage/terminal.log" 2>&1 &
pids+=($!)
sleep 1

QT_QPA_PLATFORM=wayland "$stage/velkarin" >"$stage/app.out" 2>"$stage/app.err" &
app=$!
app_started=$SECONDS
pids+=($app)
# A tray on sway's bus, as waybar would provide. It comes after Velkarin, as
# at a login where the panel is up late; mutter has none.
if [ "$compositor" = sway ]; then
  sleep 2
  coproc TRAY { "$stage/velkarin_test_snitray"; }
  pids+=($TRAY_PID)
  read -r -t 10 line <&"${TRAY[0]}"
fi
check "the first sync fetches organisations and two repository pages" \
  wait_for 20 bash -c "[ \$(wc -l <'$stage/requests.jsonl' 2>/dev/null || echo 0) -ge 3 ]"
check_process_protection "$app"

rss_before=$(resident_mib "$app")
$layered && grim "$stage/before.png"
"$stage/velkarin" --toggle
check "velkarin --toggle shows the panel with the keyboard" wait_for 5 panel_focused
if $layered; then
  sleep 0.5
  read -r px py pw ph <<<"$(panel_box)"
  check "the panel is a layer surface, in no task bar: sway lists no window of ours" test -z "$(sway_views)"
  check "the layer surface is centred across the screen (x=${px:-?}, width ${pw:-?})" \
    test $(( (${px:-0} + ${pw:-0} / 2 - 640) ** 2 )) -le 4
  check "it sits in the screen's top third, as on X11 (y=${py:-?}, height ${ph:-?})" \
    test "${py:-999}" -lt $(( (800 - ${ph:-0}) / 2 ))
fi
# Qt before 6.8 would start EGL, Mesa and LLVM here only to ask about title bars.
check "showing the panel loads no EGL or Mesa driver ($rss_before -> $(resident_mib "$app") MiB resident)" \
  bash -c "! grep -qE 'libEGL_mesa|_dri\.so|libLLVM' /proc/$app/maps"
type_text "repo-0042"
sleep 0.3
[ "$compositor" = sway ] && grim "$stage/wayland-$compositor.png" 2>/dev/null
press Return
check "a typed query and Return open the exact URL" wait_for 5 opened "https://github.com/octocat/repo-0042"
check "opening hides the panel" wait_for 5 panel_gone
check "the browser keeps its own title bars (Qt's switch is not inherited)" \
  bash -c "! grep -qvx unset '$stage/opened-env'"

"$stage/velkarin" --toggle
wait_for 5 panel_focused
press Escape
check "Escape hides the panel" wait_for 5 panel_gone

# Copying; wl-paste reads the clipboard once the panel is gone.
"$stage/velkarin" --toggle
wait_for 5 panel_focused
type_text "repo-0042"
sleep 0.3
copy_url
check "Ctrl+C hides the panel after the copy" wait_for 5 panel_gone
check "Ctrl+C copied the exact URL, still there once the panel is gone" \
  wait_for 5 bash -c "[ \"\$(timeout 5 wl-paste --no-newline 2>/dev/null)\" = https://github.com/octocat/repo-0042 ]"
"$stage/velkarin" --toggle
wait_for 5 panel_focused
type_text "repo-0042"
sleep 0.3
copy_clone
check "Ctrl+Shift+C copied the clone command" \
  wait_for 5 bash -c "[ \"\$(timeout 5 wl-paste --no-newline 2>/dev/null)\" = 'git clone https://github.com/octocat/repo-0042.git' ]"
wait_for 5 panel_gone
"$stage/velkarin" --toggle
wait_for 5 panel_focused
type_text "repo-0042"
sleep 0.3
press Tab
press Down
press Down
press Return
check "Tab, then \"Pull requests\", opens exactly its pull requests" \
  wait_for 5 opened "https://github.com/octocat/repo-0042/pulls"
wait_for 5 panel_gone

"$stage/velkarin" --toggle
check "the next toggle shows the panel again" wait_for 5 panel_focused
type_text "repo-0007"
sleep 0.3
press Return
check "the next panel is fresh: its own query opens its own URL" \
  wait_for 5 opened "https://github.com/octocat/repo-0007"

# The log speaks of a missing tray only once the grace period has passed with none.
while [ $((SECONDS - app_started)) -le $((tray_grace + 2)) ]; do sleep 1; done
missing_tray=$(grep -c 'no system tray found' "$stage/app.err")
if [ "$compositor" = sway ]; then
  check "no line about a missing tray when the tray came late" test "$missing_tray" -eq 0
else
  check "one line about a missing tray when none came" test "$missing_tray" -eq 1
fi

if [ "$compositor" = sway ]; then
  line=
  read -r -t 10 line <&"${TRAY[0]}"
  check "the tray item registers with the watcher that came after it" test "${line%% *}" = registered
  wait_for 5 panel_gone
  echo activate >&"${TRAY[1]}"
  read -r -t 10 line <&"${TRAY[0]}"
  check "a left click on the tray item shows the panel" wait_for 5 panel_focused
  sleep 0.5
  check "a left click on the tray item opens no other window ($(sway_views | tr '\n' ';'))" \
    only_the_panel
  press Escape
  wait_for 5 panel_gone

  # The tray menu's Ctrl+Q works from the panel here too.
  "$stage/velkarin" --toggle
  wait_for 5 panel_focused
  wtype -M ctrl -k q -m ctrl
  check "Ctrl+Q in the panel quits Velkarin" wait_for 5 bash -c "! kill -0 $app 2>/dev/null"
fi

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$stage/app.err"
  echo "--- compositor log (tail)"; tail -n 20 "$stage/compositor.log"
  exit 1
fi
echo "all $compositor checks passed"
