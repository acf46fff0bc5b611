#!/usr/bin/env bash
# End to end inside the real KDE Plasma 6 shell (Debian 13), headless:
# kwin_wayland nested in an Xvfb screen (KWin 6's virtual backend has no
# screenshot service without a GPU; the test captures that screen instead),
# plasmashell with its tray
# and clipboard, kglobalacceld and kded6, Velkarin installed into a prefix the
# session knows (menu entry, icons, shortcut, runner), the real keyring, the
# fake GitHub server and an xdg-open stand-in. Input is KWin's fake-input
# protocol, the window list a KWin script, KRunner's side KF6's own
# RunnerManager (velkarin_test_krunnerquery) and KRunner's window.
#
#   e2e_plasma6.sh BUILD_DIR KEYCHAIN_PROBE KWININPUT KRUNNERQUERY SOURCE_DIR
#
# As root the session runs as the unprivileged user velkarin-test. Skipped
# (exit 77) where Plasma 6 is not installed, or KF6's runner library was
# missing at build time (KRUNNERQUERY is then "none"). Screenshots
# (plasma6-*.png) go to $VELKARIN_SCREENSHOT_DIR when it is set.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  build=$1 probe=$2 kwininput=$3 query=$4 source_dir=$5
  skip() { echo "e2e_plasma6: $1; skipped"; exit 77; }
  for tool in kwin_wayland plasmashell kbuildsycoca6 kded6 qdbus6 plasma-apply-colorscheme krunner Xvfb import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  compgen -G '/usr/lib/*/libexec/kglobalacceld' >/dev/null || skip "kglobalacceld is not installed"
  [ -x "$query" ] || skip "the KRunner query tool was not built (KF6Runner not found)"
  # kwin_wayland carries a file capability that a container's bounding set may
  # lack (exec then fails); a plain copy runs everywhere. Xvfb and Xwayland
  # need /tmp/.X11-unix root's and world-writable with the sticky bit.
  stage_ready='install -m 755 "$(command -v kwin_wayland)" "$stage/kwin_wayland"
    if [ "$(id -u)" -eq 0 ]; then
      mkdir -p /tmp/.X11-unix && chown root:root /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
    fi'
  source "$(dirname "$0")/shell-session.sh"
  run_shell_session plasma6 "$build" "$source_dir" "$0" "$probe" "$kwininput" "$query"
  exit $?
fi

# Inside the private session, as the unprivileged user.
stage=$2
cd "$stage" || exit 1
check_prefix="plasma 6: "
source "$stage/e2e-common.sh"
measure() { /usr/bin/python3 "$stage/shot.py" "$@"; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
started=$SECONDS

export PATH=$stage/prefix/bin:$PATH
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6 XDG_SESSION_TYPE=wayland
export XDG_DATA_DIRS=$stage/prefix/share:/usr/local/share:/usr/share
start_github_and_browser "$stage" || exit 1
kbuildsycoca6 >"$stage/sycoca.log" 2>&1

# The screen KWin draws into; screenshots are of it.
mkfifo "$stage/displayfd"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$stage/displayfd" >"$stage/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 xvfb <"$stage/displayfd" || { echo "e2e_plasma6: Xvfb did not start"; cat "$stage/xvfb.log"; exit 1; }
xvfb=:$xvfb
shot() { DISPLAY=$xvfb import -window root "PNG24:$stage/plasma6-$1.png"; }

# The session, as Plasma's startup would run it inside KWin. kglobalacceld is
# not started by the bus; Plasma's startup starts it, and kded6.
kglobalacceld=$(compgen -G '/usr/lib/*/libexec/kglobalacceld' | head -n1)
cat >"$stage/session.sh" <<SESSION
#!/bin/bash
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP KDE_FULL_SESSION \
  KDE_SESSION_VERSION XDG_SESSION_TYPE XDG_DATA_DIRS PATH QT_QPA_PLATFORM=wayland
env >"$stage/session.env"
QT_LOGGING_RULES= QT_QPA_PLATFORM=wayland $kglobalacceld >"$stage/kglobalaccel.log" 2>&1 &
QT_LOGGING_RULES= QT_QPA_PLATFORM=wayland kded6 >"$stage/kded.log" 2>&1 &
QT_LOGGING_RULES= QT_QPA_PLATFORM=wayland plasmashell --no-respawn >"$stage/plasmashell.log" 2>&1 &
exec sleep infinity
SESSION
chmod +x "$stage/session.sh"
DISPLAY=$xvfb KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting.debug=true" \
  "$stage/kwin_wayland" --x11-display "$xvfb" --width 1280 --height 800 --no-lockscreen --xwayland \
  --exit-with-session "$stage/session.sh" >"$stage/kwin.log" 2>&1 &
pids+=($!)
wait_for 30 test -s "$stage/session.env" || { echo "e2e_plasma6: KWin did not start"; tail -n 20 "$stage/kwin.log"; exit 1; }
set -a
source <(grep -E '^(WAYLAND_DISPLAY|DISPLAY|XAUTHORITY)=' "$stage/session.env")
set +a
qdbus() { qdbus6 "$@"; }
sni_items() {
  qdbus org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null
}
export QT_LOGGING_RULES="*.debug=false"
wait_for 60 bash -c "qdbus6 org.kde.StatusNotifierWatcher >/dev/null 2>&1" \
  || { echo "e2e_plasma6: plasmashell's tray did not start"; tail -n 20 "$stage/plasmashell.log"; exit 1; }
sleep 3 # the panel finishes its first layout

# Real input.
coproc INPUT { "$stage/velkarin_test_kwininput"; }
pids+=($INPUT_PID)
read -r -t 10 line <&"${INPUT[0]}"
[ "${line:-}" = ready ] || { echo "e2e_plasma6: no fake input"; exit 1; }
input() { echo "$1" >&"${INPUT[1]}"; read -r -t 10 _ <&"${INPUT[0]}"; }
declare -A keycode=([e]=18 [o]=24 [p]=25 [r]=19 [-]=12 [0]=11 [1]=2 [3]=4)
type_text() { local i; for ((i = 0; i < ${#1}; i++)); do input "key ${keycode[${1:i:1}]}"; sleep 0.03; done; }
press() { case "$1" in Return) input "key 28" ;; Escape) input "key 1" ;; esac; }

# KWin 6's window list, one line per window:
# class|caption|x,y,w,h (frame)|active|skipTaskbar|skipSwitcher|noBorder|client height
cat >"$stage/windows.js" <<'JS'
var windows = workspace.windowList();
for (var i = 0; i < windows.length; i++) {
  var w = windows[i], f = w.frameGeometry;
  print("VELKARIN-WINDOW " + w.resourceClass + "|" + w.caption + "|" + Math.round(f.x) + "," + Math.round(f.y) + ","
        + Math.round(f.width) + "," + Math.round(f.height) + "|" + (workspace.activeWindow === w) + "|"
        + w.skipTaskbar + "|" + w.skipSwitcher + "|" + w.noBorder + "|" + Math.round(w.clientGeometry.height));
}
JS
windows() {
  local name="list$RANDOM$RANDOM" before
  before=$(wc -l <"$stage/kwin.log")
  qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript "$stage/windows.js" "$name" >/dev/null
  qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
  sleep 0.3
  qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript "$name" >/dev/null
  tail -n +$((before + 1)) "$stage/kwin.log" | grep -o 'VELKARIN-WINDOW .*' | cut -d' ' -f2-
}
ours() { windows | grep '^org.velkarin.Velkarin|' | head -n1; }
ours_active() { [ "$(ours | cut -d'|' -f4)" = true ]; }
ours_gone() { [ -z "$(ours)" ]; }

shot before-app
velkarin >"$stage/app.out" 2>"$stage/app.err" &
app=$!
pids+=($app)
check "the first sync fetches organisations and two repository pages" \
  wait_for 20 bash -c "[ \$(wc -l <'$stage/requests.jsonl' 2>/dev/null || echo 0) -ge 3 ]"
check "the tray item registers with Plasma's tray" wait_for 15 bash -c "$(declare -f sni_items qdbus); sni_items | grep -q ."
item=$(sni_items | head -n1)
item_property() {
  qdbus "${item%%/*}" "/${item#*/}" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1" 2>/dev/null
}
check "the tray item names the themed symbolic icon" test "$(item_property IconName)" = org.velkarin.Velkarin-symbolic

# The icon on Plasma's panel, drawn by Plasma from the themed name: where it
# appeared (the panel's system tray, left of the clock), then its contrast
# there under each scheme, switched while we run.
icon_box() {
  shot with-icon
  measure diffbox "$stage/plasma6-before-app.png" "$stage/plasma6-with-icon.png" 700 740 440 60 >"$stage/icon-box" 2>/dev/null
}
check "the tray icon appears in Plasma's panel" wait_for 20 icon_box
sleep 1
icon_box
read -r bx by bw bh <"$stage/icon-box" || { bx=0 by=0 bw=1 bh=1; }
tray_reads() {
  shot "tray-$1"
  measure contrast "$stage/plasma6-tray-$1.png" $((bx - 2)) $((by - 2)) $((bw + 4)) $((bh + 4)) >"$stage/contrast-$1"
  at_least "$(cat "$stage/contrast-$1")" 3
}
for scheme in BreezeLight BreezeDark; do
  plasma-apply-colorscheme "$scheme" >/dev/null
  sleep 1
  check "the tray icon reads on the $scheme panel (contrast at least 3)" wait_for 15 tray_reads "$scheme"
  echo "     contrast on $scheme: $(cat "$stage/contrast-$scheme")"
done

# The hot key: Ctrl+Meta+G reaches the menu entry's shortcut through kglobalacceld.
check "kglobalacceld holds the menu entry's shortcut" wait_for 10 bash -c \
  "qdbus6 org.kde.kglobalaccel /component/org_velkarin_Velkarin_desktop org.kde.kglobalaccel.Component.shortcutNames | grep -qx toggle"
input "down 29"; input "down 125"; input "key 34"; input "up 125"; input "up 29"
check "Ctrl+Meta+G shows the panel with the keyboard" wait_for 10 ours_active
sleep 0.5
shot panel
check "no hot-key failure is logged on Plasma 6" bash -c "! grep -q 'registration FAILED' '$stage/app.err'"
line=$(ours)
check "the panel stays out of the task manager ($line)" test "$(cut -d'|' -f5 <<<"$line")" = true
check "the panel stays out of Alt+Tab" test "$(cut -d'|' -f6 <<<"$line")" = true
type_text "repo-0031"
sleep 0.3
press Return
check "a typed query and Return open the exact URL" wait_for 5 opened "https://github.com/octocat/repo-0031"
check "opening hides the panel" wait_for 5 ours_gone

# KRunner as Plasma 6 drives it: KF6's RunnerManager finds the runner in
# share/krunner/dbusplugins, asks it once per keystroke, runs a match's action,
# and ends the session (Teardown).
krunner_query() { "$stage/velkarin_test_krunnerquery" org.velkarin.Velkarin "$@" 2>>"$stage/krunnerquery.err"; }
repo42=https://github.com/octocat/repo-0042
krunner_query repo repo-00 repo-0042 --run "$repo42" issues >"$stage/krunner-issues.out"
check "RunnerManager finds the runner and ends its session" grep -qx 'torn down' "$stage/krunner-issues.out"
top=$(sed -n '/^query repo-0042$/,$p' "$stage/krunner-issues.out" | grep -m1 '^match ')
check "the exact name comes first, with its owner ($top)" \
  test "$(cut -f1-3 <<<"$top")" = "match $repo42	repo-0042	octocat"
check "its actions are Open, Issues, Pull requests and Copy the URL" test "$(cut -f5 <<<"$top")" = open,issues,pulls,copy
check "KRunner runs the Issues action" wait_for 5 opened "$repo42/issues"
krunner_query repo-004 --run "$repo42" - >"$stage/krunner-open.out"
grep '^match ' "$stage/krunner-open.out" | cut -f1 | cut -d' ' -f2 >"$stage/krunner-order"
/usr/bin/python3 -c '
import dbus
runner = dbus.Interface(dbus.SessionBus().get_object("org.velkarin.Velkarin", "/org/velkarin/Velkarin/Search"),
                        "org.kde.krunner1")
print("\n".join(str(m[0]) for m in runner.Match("repo-004")))' >"$stage/our-order"
check "KRunner shows all 20 matches of repo-004 in our order" \
  bash -c "[ \$(wc -l <'$stage/krunner-order') -eq 20 ] && cmp -s '$stage/our-order' '$stage/krunner-order'"
check "KRunner runs the match itself (Return) to open it" wait_for 5 opened "$repo42"
krunner_query repo-0007 --run https://github.com/octocat/repo-0007 copy >/dev/null
check "KRunner's \"Copy the URL\" reaches Plasma's clipboard" wait_for 5 bash -c \
  "[ \"\$(qdbus6 org.kde.klipper /klipper org.kde.klipper.klipper.getClipboardContents)\" = https://github.com/octocat/repo-0007 ]"

# KRunner's own window, for the record (and its own session's end).
krunner --daemon >"$stage/krunner.log" 2>&1 &
pids+=($!)
if wait_for 15 bash -c "qdbus6 org.kde.krunner /App >/dev/null 2>&1"; then
  qdbus org.kde.krunner /App org.kde.krunner.App.query repo-004 >/dev/null
  krunner_shown() { windows | grep -q '^krunner|'; }
  check "KRunner's window shows the query" wait_for 10 krunner_shown
  sleep 2
  shot krunner
  press Escape
  sleep 1
else
  echo "FAIL - ${check_prefix}KRunner's window did not start"; failures=$((failures + 1))
fi
check "every KRunner call found its method (no \"no slot matched\")" bash -c "! grep -q 'no slot matched' '$stage/app.err'"

# The token prompt from the tray menu (Plasma shows the menu itself and sends
# the chosen entry's Event): a window of ours, with KWin's title bar.
/usr/bin/python3 - "$item" 'Set GitHub token' <<'PY' || echo "e2e_plasma6: no such tray menu entry"
import sys, dbus
bus = dbus.SessionBus()
service, path = sys.argv[1].split('/', 1)
item = bus.get_object(service, '/' + path)
menu_path = item.Get('org.kde.StatusNotifierItem', 'Menu', dbus_interface='org.freedesktop.DBus.Properties')
menu = dbus.Interface(bus.get_object(service, menu_path), 'com.canonical.dbusmenu')
_, layout = menu.GetLayout(0, -1, [])
def find(node):
    if str(node[1].get('label', '')).replace('_', '').startswith(sys.argv[2]):
        return node[0]
    for child in node[2]:
        found = find(child)
        if found is not None:
            return found
found = find(layout)
if found is None:
    sys.exit(1)
menu.Event(found, 'clicked', dbus.String('', variant_level=1), dbus.UInt32(0))
PY
check "the token prompt opens with the keyboard" wait_for 10 ours_active
sleep 1
shot token-prompt
line=$(ours)
IFS=, read -r _ _ _ fh <<<"$(cut -d'|' -f3 <<<"$line")"
check "KWin decorates the token prompt ($line)" \
  test "$(cut -d'|' -f7 <<<"$line")" = false -a "${fh:-0}" -gt "$(cut -d'|' -f8 <<<"$line")"
press Escape
check "Escape closes the token prompt" wait_for 5 ours_gone

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
echo "     the session took $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$stage/app.err"
  echo "--- query tool stderr"; cat "$stage/krunnerquery.err" 2>/dev/null
  echo "--- kwin log (tail)"; tail -n 20 "$stage/kwin.log"
  exit 1
fi
echo "all plasma 6 checks passed"
