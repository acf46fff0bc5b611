#!/usr/bin/env bash
# End to end inside the real KDE Plasma 5.27 shell, headless: kwin_wayland
# --virtual with plasmashell (its tray and clipboard), kglobalaccel and the real
# xdg-desktop-portal with its KDE backend, Velkarin installed into a prefix the
# session knows (menu entry, icons, shortcut, runner), the real keyring, the
# fake GitHub server and an xdg-open stand-in. Input is KWin's fake-input
# protocol, screenshots KWin's own, the window list a KWin script.
#
#   e2e_plasma.sh BUILD_DIR KEYCHAIN_PROBE KWININPUT SOURCE_DIR
#
# As root the session runs as the unprivileged user velkarin-test. Skipped
# (exit 77) where Plasma is not installed. Screenshots go to
# $VELKARIN_SCREENSHOT_DIR when it is set.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  build=$1 probe=$2 kwininput=$3 source_dir=$4
  for tool in kwin_wayland plasmashell kglobalaccel5 plasma-apply-colorscheme /usr/libexec/xdg-desktop-portal; do
    command -v "$tool" >/dev/null || { echo "e2e_plasma: $tool is not installed; skipped"; exit 77; }
  done
  # kwin_wayland carries a file capability that a container's bounding set may
  # lack (exec then fails); a plain copy runs everywhere. Xwayland starts only
  # when /tmp/.X11-unix is root's and world-writable with the sticky bit.
  stage_ready='install -m 755 "$(command -v kwin_wayland)" "$stage/kwin_wayland"
    if [ "$(id -u)" -eq 0 ]; then
      mkdir -p /tmp/.X11-unix && chown root:root /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
    fi'
  source "$(dirname "$0")/shell-session.sh"
  run_shell_session plasma "$build" "$source_dir" "$0" "$probe" "$kwininput"
  exit $?
fi

# Inside the private session, as the unprivileged user.
stage=$2
cd "$stage" || exit 1
check_prefix="plasma: "
source "$stage/e2e-common.sh"
shot() { /usr/bin/python3 "$stage/shot.py" kwin "$stage/plasma-$1.png"; }
measure() { /usr/bin/python3 "$stage/shot.py" "$@"; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }

export PATH=$stage/prefix/bin:$PATH
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
export XDG_DATA_DIRS=$stage/prefix/share:/usr/local/share:/usr/share
start_github_and_browser "$stage" || exit 1
kbuildsycoca5 >"$stage/sycoca.log" 2>&1

# The session, as Plasma's startup would run it inside KWin.
cat >"$stage/session.sh" <<SESSION
#!/bin/bash
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP KDE_FULL_SESSION \
  KDE_SESSION_VERSION XDG_SESSION_TYPE XDG_DATA_DIRS PATH QT_QPA_PLATFORM=wayland
env >"$stage/session.env"
QT_LOGGING_RULES= kglobalaccel5 >"$stage/kglobalaccel.log" 2>&1 &
QT_LOGGING_RULES= QT_QPA_PLATFORM=wayland plasmashell >"$stage/plasmashell.log" 2>&1 &
exec sleep infinity
SESSION
chmod +x "$stage/session.sh"
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
QT_LOGGING_RULES="kwin_scripting.debug=true" \
  "$stage/kwin_wayland" --virtual --width 1280 --height 800 --no-lockscreen --xwayland \
  --exit-with-session "$stage/session.sh" >"$stage/kwin.log" 2>&1 &
pids+=($!)
wait_for 30 test -s "$stage/session.env" || { echo "e2e_plasma: KWin did not start"; tail -n 20 "$stage/kwin.log"; exit 1; }
set -a
source <(grep -E '^(WAYLAND_DISPLAY|DISPLAY|XAUTHORITY)=' "$stage/session.env")
set +a
sni_items() {
  qdbus org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null
}
export QT_LOGGING_RULES="*.debug=false"
wait_for 60 bash -c "qdbus org.kde.StatusNotifierWatcher >/dev/null 2>&1" \
  || { echo "e2e_plasma: plasmashell's tray did not start"; tail -n 20 "$stage/plasmashell.log"; exit 1; }
sleep 3 # the panel finishes its first layout

# Real input.
coproc INPUT { "$stage/velkarin_test_kwininput"; }
pids+=($INPUT_PID)
read -r -t 10 line <&"${INPUT[0]}"
[ "${line:-}" = ready ] || { echo "e2e_plasma: no fake input"; exit 1; }
input() { echo "$1" >&"${INPUT[1]}"; read -r -t 10 _ <&"${INPUT[0]}"; }
declare -A keycode=([a]=30 [b]=48 [c]=46 [d]=32 [e]=18 [f]=33 [g]=34 [h]=35 [i]=23 [j]=36 [k]=37 [l]=38 [m]=50
  [n]=49 [o]=24 [p]=25 [q]=16 [r]=19 [s]=31 [t]=20 [u]=22 [v]=47 [w]=17 [x]=45 [y]=21 [z]=44 [1]=2 [2]=3 [3]=4
  [4]=5 [5]=6 [6]=7 [7]=8 [8]=9 [9]=10 [0]=11 [-]=12)
type_text() { local i; for ((i = 0; i < ${#1}; i++)); do input "key ${keycode[${1:i:1}]}"; sleep 0.03; done; }
press() { case "$1" in Return) input "key 28" ;; Escape) input "key 1" ;; esac; }

# KWin's window list, one line per window: class|caption|x,y,w,h|active|skipTaskbar|skipSwitcher.
cat >"$stage/windows.js" <<'JS'
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
  var c = clients[i];
  print("VELKARIN-WINDOW " + c.resourceClass + "|" + c.caption + "|" + c.x + "," + c.y + "," + c.width + ","
        + c.height + "|" + (workspace.activeClient === c) + "|" + c.skipTaskbar + "|" + c.skipSwitcher);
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
panel() { windows | grep '^org.velkarin.Velkarin|Velkarin|' | head -n1; }
panel_active() { [ "$(panel | cut -d'|' -f4)" = true ]; }
panel_gone() { [ -z "$(panel)" ]; }
geometry() { panel | cut -d'|' -f3; }

shot before-app
velkarin >"$stage/app.out" 2>"$stage/app.err" &
app=$!
pids+=($app)
check "the first sync fetches organisations and two repository pages" \
  wait_for 20 bash -c "[ \$(wc -l <'$stage/requests.jsonl' 2>/dev/null || echo 0) -ge 3 ]"
check "the tray item registers with Plasma's tray" wait_for 15 bash -c "$(declare -f sni_items); sni_items | grep -q ."
item=$(sni_items | head -n1)
item_property() {
  qdbus "${item%%/*}" "/${item#*/}" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1" 2>/dev/null
}
check "the tray item's title is \"Velkarin\"" test "$(item_property Title)" = Velkarin
check "the tray item names the themed symbolic icon" test "$(item_property IconName)" = org.velkarin.Velkarin-symbolic

# The icon on Plasma's own panels, drawn by Plasma from the themed name: where
# it appeared, then its contrast there under each scheme, switched while we run.
# (Each look is retried for a while: a loaded machine draws late.)
icon_box() {
  shot with-icon
  measure diffbox "$stage/plasma-before-app.png" "$stage/plasma-with-icon.png" 600 756 530 44 >"$stage/icon-box" 2>/dev/null
}
check "the tray icon appears in Plasma's panel" wait_for 20 icon_box
sleep 1
icon_box
read -r bx by bw bh <"$stage/icon-box" || { bx=0 by=0 bw=1 bh=1; }
tray_reads() {
  shot "tray-$1"
  measure contrast "$stage/plasma-tray-$1.png" $((bx - 2)) $((by - 2)) $((bw + 4)) $((bh + 4)) >"$stage/contrast-$1"
  at_least "$(cat "$stage/contrast-$1")" 3
}
for scheme in BreezeLight BreezeDark; do
  plasma-apply-colorscheme "$scheme" >/dev/null
  sleep 1
  check "the tray icon reads on the $scheme panel (contrast at least 3)" wait_for 15 tray_reads "$scheme"
  echo "     contrast on $scheme: $(cat "$stage/contrast-$scheme")"
done

# The hot key: Ctrl+Meta+G reaches the menu entry's shortcut through kglobalaccel.
check "kglobalaccel holds the menu entry's Ctrl+Meta+G" bash -c \
  "qdbus org.kde.kglobalaccel /component/org_velkarin_Velkarin_desktop org.kde.kglobalaccel.Component.shortcutNames | grep -qx toggle"
rss_before=$(resident_mib "$app")
input "down 29"; input "down 125"; input "key 34"; input "up 125"; input "up 29"
check "Ctrl+Meta+G shows the panel with the keyboard" wait_for 10 panel_active
sleep 0.5
echo "     resident memory: $rss_before MiB before the first show, $(resident_mib "$app") MiB with the panel shown"
check "no hot-key failure is logged on Plasma" bash -c "! grep -q 'registration FAILED' '$stage/app.err'"
line=$(panel)
check "the panel stays out of the task manager ($line)" test "$(cut -d'|' -f5 <<<"$line")" = true
check "the panel stays out of Alt+Tab" test "$(cut -d'|' -f6 <<<"$line")" = true
IFS=, read -r x y w h <<<"$(geometry)"
check "the panel is centred across the screen (x=$x)" test "$x" -eq $(((1280 - w) / 2))
check "the panel sits in the screen's top third, as on X11 (y=$y)" test "$y" -lt $(((756 - h) / 2 - 60))
panel_luminance() {
  shot "panel-$1"
  measure luminance "$stage/plasma-panel-$1.png" $((x + 8)) $((y + h - 8)) >"$stage/luminance-$1"
}
panel_is_dark() { panel_luminance dark && below "$(cat "$stage/luminance-dark")" 0.2; }
panel_is_light() { panel_luminance light && at_least "$(cat "$stage/luminance-light")" 0.6; }
check "the panel is dark under BreezeDark" wait_for 10 panel_is_dark
# A scheme change while the panel runs: back to light, all of it.
plasma-apply-colorscheme BreezeLight >/dev/null
check "the panel follows BreezeLight while running" wait_for 15 panel_is_light
echo "     panel luminance: $(cat "$stage/luminance-dark") under BreezeDark, $(cat "$stage/luminance-light") under BreezeLight"

type_text "repo-0042"
sleep 0.3
press Return
check "a typed query and Return open the exact URL" wait_for 5 opened "https://github.com/octocat/repo-0042"
check "opening hides the panel" wait_for 5 panel_gone

# The right-click menu: Escape closes the menu, and only the menu.
velkarin --toggle
wait_for 5 panel_active
IFS=, read -r x y w h <<<"$(geometry)"
input "move $((x + 20)) $((y + h - 14))"
input "click 273"
sleep 1
shot menu
press Escape
sleep 1
check "Escape in the panel's menu leaves the panel shown and focused" panel_active

# A drag of the background, at a hand's pace, five times: where the pointer left it, and focused.
for run in 1 2 3 4 5; do
  IFS=, read -r x y w h <<<"$(geometry)"
  input "move $((x + w / 2)) $((y + h - 14))"
  input "press 272"; sleep 0.15
  input "move $((x + w / 2 + 10)) $((y + h - 4))"; sleep 0.05
  input "move $((x + w / 2 + 20 * run)) $((y + h - 14 + 10 * run))"; sleep 0.15
  input "release 272"; sleep 0.5
  check "drag $run moves the panel where the pointer left it" test "$(geometry)" = "$((x + 20 * run)),$((y + 10 * run)),$w,$h"
  check "drag $run leaves the panel focused" panel_active
done
press Escape
wait_for 5 panel_gone

# KRunner's calls: Plasma's clipboard takes the copy, and KRunner keeps our order.
check "KRunner's \"Copy the URL\" is offered where Plasma's clipboard runs" bash -c \
  "dbus-send --session --print-reply --dest=org.velkarin.Velkarin /org/velkarin/Velkarin/Search \
     org.kde.krunner1.Actions | grep -q '\"copy\"'"
dbus-send --session --print-reply --dest=org.velkarin.Velkarin /org/velkarin/Velkarin/Search \
  org.kde.krunner1.Run string:https://github.com/octocat/repo-0007 string:copy >/dev/null
check "KRunner's \"Copy the URL\" reaches Plasma's clipboard" wait_for 5 bash -c \
  "[ \"\$(qdbus org.kde.klipper /klipper org.kde.klipper.klipper.getClipboardContents)\" = https://github.com/octocat/repo-0007 ]"

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null

# The real portal answers our requests (a process it can identify), even where it binds nothing.
dbus-monitor --session "type='signal',interface='org.freedesktop.portal.Request',member='Response'" \
  >"$stage/responses.log" 2>&1 &
monitor=$!
pids+=($monitor)
sleep 0.5
VELKARIN_HOTKEY_BACKEND=portal velkarin >"$stage/app-portal.out" 2>"$stage/app-portal.err" &
app=$!
pids+=($app)
check "the desktop portal answers our requests" wait_for 40 grep -q 'member=Response' "$stage/responses.log"
sleep 1
check "nothing is refused as unidentifiable" bash -c "! grep -Eq 'status=(-1|2)\\)' '$stage/app-portal.err'"
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
kill "$monitor" 2>/dev/null

if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$stage/app.err" "$stage/app-portal.err"
  echo "--- kwin log (tail)"; tail -n 20 "$stage/kwin.log"
  exit 1
fi
echo "all plasma checks passed"
