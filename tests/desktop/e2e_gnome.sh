#!/usr/bin/env bash
# End to end inside the real GNOME Shell (43 on Debian 12, 48 on Debian 13),
# headless (its own compositor), with Debian's AppIndicator extension for the
# tray and gnome-settings-daemon's media keys for custom keybindings; on 48
# also the GlobalShortcuts portal with GNOME's backend, which asks the user in
# a dialog of its own; Velkarin installed into a prefix the
# session knows, the real keyring, the fake GitHub server and an xdg-open
# stand-in. Input is Clutter's virtual keyboard, screenshots the shell's own;
# both through the shell's script interface, opened by a three-line extension
# of the test's own.
#
#   e2e_gnome.sh BUILD_DIR KEYCHAIN_PROBE SOURCE_DIR
#
# As root the session runs as the unprivileged user velkarin-test. Skipped
# (exit 77) where GNOME Shell is not installed. Screenshots go to
# $VELKARIN_SCREENSHOT_DIR when it is set.
set -uo pipefail
media_keys=/usr/libexec/gsd-media-keys

if [ "${1:-}" != "--inner" ]; then
  build=$1 probe=$2 source_dir=$3
  for tool in gnome-shell "$media_keys"; do
    command -v "$tool" >/dev/null || { echo "e2e_gnome: $tool is not installed; skipped"; exit 77; }
  done
  [ -d /usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com ] \
    || { echo "e2e_gnome: the AppIndicator extension is not installed; skipped"; exit 77; }
  major=$(gnome-shell --version 2>/dev/null | grep -oE '[0-9]+' | head -n1)
  if [ "${major:-0}" -ge 48 ] && [ ! -x /usr/libexec/xdg-desktop-portal-gnome ]; then
    echo "e2e_gnome: GNOME Shell $major without its portal backend (xdg-desktop-portal-gnome); skipped"
    exit 77
  fi
  source "$(dirname "$0")/shell-session.sh"
  run_shell_session gnome "$build" "$source_dir" "$0" "$probe" "$(dirname "$0")/gnome.py"
  exit $?
fi

# Inside the private session, as the unprivileged user.
stage=$2
cd "$stage" || exit 1
check_prefix="gnome: "
source "$stage/e2e-common.sh"
gnome() { /usr/bin/python3 "$stage/gnome.py" "$@"; }
shot() { /usr/bin/python3 "$stage/shot.py" gnome "$stage/gnome-$1.png"; }
measure() { /usr/bin/python3 "$stage/shot.py" "$@"; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }

shell_major=$(gnome-shell --version | grep -oE '[0-9]+' | head -n1)
echo "     GNOME Shell $shell_major"
export PATH=$stage/prefix/bin:$PATH
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export XDG_DATA_DIRS=$stage/prefix/share:/usr/local/share:/usr/share

# The shell needs a system bus: a private one, never the machine's.
dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --nofork --nopidfile \
  >"$stage/system-bus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus
wait_for 10 test -S "$XDG_RUNTIME_DIR/system_bus" || { echo "e2e_gnome: no system bus"; exit 1; }

start_github_and_browser "$stage" || exit 1

# The AppIndicator extension and the test's own, enabled before the shell starts;
# and a custom keybinding of the user's that the set-up must keep.
extension=$XDG_DATA_HOME/gnome-shell/extensions/velkarin-test@velkarin.org
mkdir -p "$extension"
printf '{"uuid": "velkarin-test@velkarin.org", "name": "Velkarin test", "description": "Opens the script interface for the tests", "shell-version": ["%s"]}\n' \
  "$shell_major" >"$extension/metadata.json"
if [ "$shell_major" -ge 45 ]; then
  # GNOME 45 and later load extensions as ES modules.
  cat >"$extension/extension.js" <<'JS'
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class VelkarinTest extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() {}
}
JS
else
  printf 'function init() {}\nfunction enable() { global.context.unsafe_mode = true; }\nfunction disable() {}\n' \
    >"$extension/extension.js"
fi
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com', 'velkarin-test@velkarin.org']"
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
# No banners: they would cover what the screenshots compare.
gsettings set org.gnome.desktop.notifications show-banners false
keybinding=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$keybinding']"
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keybinding" name 'Terminal'
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keybinding" command 'weston-terminal'
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keybinding" binding '<Super>t'

gnome-shell --wayland --headless --virtual-monitor 1280x800 --no-x11 >"$stage/shell.log" 2>&1 &
pids+=($!)
wait_for 60 bash -c "gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.gnome.Shell.Eval 'global.context.unsafe_mode' 2>/dev/null | grep -q \"(true, 'true')\"" \
  || { echo "e2e_gnome: GNOME Shell did not start with its script interface"; tail -n 30 "$stage/shell.log"; exit 1; }
export WAYLAND_DISPLAY
WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep -x 'wayland-[0-9]*' | head -n1)
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_DATA_DIRS PATH \
  DBUS_SYSTEM_BUS_ADDRESS >/dev/null 2>&1
"$media_keys" >"$stage/media-keys.log" 2>&1 &
pids+=($!)
# The shell opens the overview once its start-up animation ends: wait for that, then close it.
wait_for 30 bash -c "/usr/bin/python3 '$stage/gnome.py' eval 'Main.layoutManager._startingUp' | grep -qx false"
sleep 1
gnome eval 'Main.overview.hide(); "ok"' >/dev/null
wait_for 10 bash -c "/usr/bin/python3 '$stage/gnome.py' eval 'Main.overview.visible' | grep -qx false"
# The shell may drop the first press of a new virtual keyboard, and on 48 a new
# virtual pointer reaches windows only after it clicked something of the
# shell's own: a harmless key, and a click on the top bar's empty middle.
gnome keys shift
gnome click 400 16 1
sleep 1

panel_focused() { [[ "$(gnome window)" == *focused* ]]; }
panel_gone() { [ -z "$(gnome window)" ]; }

shot before-app
QT_QPA_PLATFORM=wayland velkarin >"$stage/app.out" 2>"$stage/app.err" &
app=$!
pids+=($app)
check "the first sync fetches organisations and two repository pages" \
  wait_for 20 bash -c "[ \$(wc -l <'$stage/requests.jsonl' 2>/dev/null || echo 0) -ge 3 ]"
indicator='Object.values(Main.panel.statusArea).filter(i => i && i._indicator && i._indicator.id === "Velkarin")'
check "the AppIndicator extension shows our item" wait_for 15 bash -c \
  "/usr/bin/python3 '$stage/gnome.py' eval '$indicator.length' | grep -qx 1"
# (Each look is retried for a while: a loaded machine draws late.)
icon_box() {
  shot with-icon
  measure diffbox "$stage/gnome-before-app.png" "$stage/gnome-with-icon.png" 760 0 520 32 >"$stage/icon-box" 2>/dev/null
}
check "the tray icon appears in the top bar" wait_for 20 icon_box
sleep 1
icon_box
read -r bx by bw bh <"$stage/icon-box" || { bx=0 by=0 bw=1 bh=1; }
ratio=$(measure contrast "$stage/gnome-with-icon.png" $((bx - 2)) $((by - 2)) $((bw + 4)) $((bh + 4)))
check "the tray icon reads on GNOME's top bar (contrast $ratio, at least 3)" at_least "${ratio:-0}" 3

hotkey_lines() { grep -c 'hotkey registration' "$1"; }
menu_labels="$indicator[0].menu._getMenuItems().filter(m => m.visible && m.label).map(m => m.label.text).join(\"|\")"
# What the tray menu says as the user sees it: opened, since the AppIndicator
# extension (59) brings the entries up to date when its menu opens.
not() { ! "$@"; }
tray_says() {
  local labels
  gnome eval "$indicator[0].menu.open(false); \"ok\"" >/dev/null
  sleep 1
  labels=$(gnome eval "$menu_labels")
  gnome eval "$indicator[0].menu.close(false); \"ok\"" >/dev/null
  grep -Eq -- "$1" <<<"$labels"
}
search_entry() {
  gnome eval "$indicator[0].menu._getMenuItems().filter(m => m.label && m.label.text.startsWith(\"Search repos\"))[0].label.text"
}
# GNOME 48's GlobalShortcuts dialog, drawn by its settings' provider: "x,y,w,h", or nothing.
portal_dialog() { gnome windows | awk -F'|' '$1 == "org.gnome.Settings.GlobalShortcutsProvider" { print $3; exit }'; }
dialog_shown() { [ -n "$(portal_dialog)" ]; }
dialog_gone() { [ -z "$(portal_dialog)" ]; }
# A click on one of its header bar's buttons: Cancel at the left end, Add at the right.
answer_dialog() {
  local x y w h
  IFS=, read -r x y w h <<<"$(portal_dialog)"
  if [ "$1" = add ]; then gnome click $((x + w - 40)) $((y + 22)) 1; else gnome click $((x + 50)) $((y + 22)) 1; fi
}
if [ "$shell_major" -ge 48 ]; then
  # GNOME 48 asks the user, for as long as they take; Cancel is their choice.
  check "GNOME asks in its own dialog at the first start" wait_for 20 dialog_shown
  sleep 1
  shot portal-dialog
  check "nothing is refused while the dialog waits" test "$(hotkey_lines "$stage/app.err")" -eq 0
  velkarin --toggle
  wait_for 10 panel_focused
  sleep 0.5
  shot portal-waiting
  gnome keys Escape
  check "Escape hides the panel" wait_for 5 panel_gone
  check "the dialog stays open meanwhile" dialog_shown
  answer_dialog cancel
  check "Cancel closes GNOME's dialog" wait_for 10 dialog_gone
  check "Cancel is said as the user's choice, in one line" wait_for 10 grep -q \
    'hotkey registration FAILED (status=2) — the shortcut was not added in the desktop' "$stage/app.err"
  check "only that line" test "$(hotkey_lines "$stage/app.err")" -eq 1
else
  # GNOME 43 has no global-shortcut portal: the line says so, and the set-up is offered.
  # (Where KDE's portal backend is installed too, the portal hands GNOME's request
  # to it, which refuses: status 2 rather than -1.)
  check "the hot-key line says what the desktop lacks" wait_for 10 grep -Eq \
    'hotkey registration FAILED \(status=(-1|2)\) — the desktop' "$stage/app.err"
  check "the line blames no other application" bash -c "! grep -q 'taken by another app' '$stage/app.err'"
fi
check "the tray menu offers \"Set up Ctrl+Super+G…\"" wait_for 10 tray_says 'Set up Ctrl\+Super\+G' 
check "the tray's search entry names no combination while none is bound ($(search_entry))" \
  bash -c "[[ '$(search_entry)' != *Ctrl* ]]"
shot before-panel
rss_before=$(resident_mib "$app")
velkarin --toggle
wait_for 10 panel_focused
# Settled: in its first second a shown panel may still hold extra paint buffers.
sleep 3
echo "     resident memory: $rss_before MiB before the first show, $(resident_mib "$app") MiB with the panel shown over the screen"
shot panel
check "the panel shows with the keyboard" panel_focused
# Where it shows: what changed on the screen below the top bar.
read -r px py pw ph <<<"$(measure diffbox "$stage/gnome-before-panel.png" "$stage/gnome-panel.png" 0 40 1280 760)"
check "the panel is centred across the screen (x=$px, width $pw)" \
  test $(( (px + pw / 2 - 640) * (px + pw / 2 - 640) )) -le 4
check "the panel sits in the screen's top third, as on X11 (y=$py, height $ph)" test "$py" -lt $(((800 - ph) / 2))
# A drag of its background moves it, and it keeps the keyboard.
gnome drag $((px + pw / 2)) $((py + ph - 10)) $((px + pw / 2 + 40)) $((py + ph + 20))
sleep 0.5
shot dragged
read -r dx dy _ _ <<<"$(measure diffbox "$stage/gnome-before-panel.png" "$stage/gnome-dragged.png" 0 40 1280 760)"
check "a drag moves the panel where the pointer left it ($px,$py -> $dx,$dy)" test "$dx,$dy" = "$((px + 40)),$((py + 30))"
check "after a drag the panel keeps the keyboard" panel_focused
# A click beside the panel reaches the window beneath, and the panel goes.
weston-terminal >"$stage/terminal.log" 2>&1 &
pids+=($!)
terminal='global.get_window_actors().map(a => a.meta_window).filter(w => w.get_wm_class() !== "org.velkarin.Velkarin")'
wait_for 10 bash -c "/usr/bin/python3 '$stage/gnome.py' eval '$terminal.length' | grep -qx 1"
velkarin --toggle
wait_for 10 panel_focused
read -r tx ty <<<"$(gnome eval "(function () { const r = $terminal[0].get_frame_rect(); return (r.x + 20) + ' ' + (r.y + r.height - 20); })()" | tr -d '"')"
gnome click "$tx" "$ty" 1
check "a click beside the panel hides it" wait_for 5 panel_gone
velkarin --toggle
wait_for 10 panel_focused
gnome keys Escape
check "Escape hides the panel" wait_for 5 panel_gone
sleep 3.5 # SearchPanel lets the hidden window go after 3 s
echo "     resident memory with the panel hidden again: $(resident_mib "$app") MiB"

# The tray menu, with the pointer: a single left click on the AppIndicator
# extension's icon opens its menu (that extension's rule), then a click on the
# entry that starts with LABEL. Our window then has the keyboard.
menu_open() { [ "$(gnome eval "$indicator[0].menu.isOpen")" = true ]; }
ours_focused() {
  gnome eval 'global.display.focus_window ? global.display.focus_window.get_title() : ""' | grep -q Velkarin
}
choose_in_tray_menu() {
  local ix iy mx my
  read -r ix iy <<<"$(gnome icon)"
  gnome click "$ix" "$iy" 1
  check "a left click on the icon opens the tray menu" wait_for 5 menu_open
  read -r mx my <<<"$(gnome item "$1")"
  gnome click "$mx" "$my" 1
}

if [ "$shell_major" -lt 48 ]; then
# The set-up.
choose_in_tray_menu 'Set up Ctrl+Super+G'
check "a confirmation says it is set up" wait_for 10 ours_focused
sleep 0.5
shot setup-done
gnome keys Return
sleep 1
list=$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)
check "the user's own custom keybinding is kept ($list)" grep -q "custom0" <<<"$list"
ours=$(grep -o "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/velkarin[0-9]*/" <<<"$list" | head -n1)
check "one custom keybinding of ours is added" test "$(grep -o 'velkarin[0-9]*/' <<<"$list" | wc -l)" -eq 1
check "it binds Ctrl+Super+G" test "$(gsettings get "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$ours" binding)" = "'<Control><Super>g'"
check "it runs velkarin --toggle" bash -c \
  "gsettings get 'org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$ours' command | grep -Eq -- \"/velkarin'? --toggle\""
check "the offer is gone from the tray menu" not tray_says 'Set up Ctrl'
check "the tray's search entry names the combination once it is set up" wait_for 10 \
  tray_says 'Search repos & orgs.*Ctrl\+Super\+G' 
sleep 1
gnome keys ctrl+super+g
check "after the set-up, Ctrl+Super+G shows the panel with the keyboard" wait_for 10 panel_focused
gnome type "repo-0042"
sleep 0.3
gnome keys Return
check "a typed query and Return open the exact URL" wait_for 5 opened "https://github.com/octocat/repo-0042"
check "opening hides the panel" wait_for 5 panel_gone
else
  # Ask again, from the panel with the keyboard: Tab lists the actions, a
  # note's links last; "ask" picks that one.
  velkarin --toggle
  wait_for 10 panel_focused
  gnome keys Tab
  sleep 0.3
  gnome type ask
  sleep 0.3
  shot ask-again
  gnome keys Return
  check "Ask again brings GNOME's dialog back" wait_for 20 dialog_shown
  sleep 1
  answer_dialog add
  check "Add closes the dialog" wait_for 10 dialog_gone
  check "the tray's search entry names the combination once it is bound" wait_for 10 \
    tray_says 'Search repos & orgs.*Ctrl\+Super\+G' 
  check "nothing more is refused" test "$(hotkey_lines "$stage/app.err")" -eq 1
  check "the set-up offer is gone: one owner of the combination" not tray_says 'Set up Ctrl' 
  list=$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)
  check "no custom keybinding of ours beside the portal's ($list)" bash -c "! grep -q velkarin <<<\"$list\""
  gnome keys ctrl+super+g
  check "after Add, Ctrl+Super+G shows the panel with the keyboard" wait_for 10 panel_focused
  sleep 0.5
  shot hotkey-panel
  gnome type "repo-0042"
  sleep 0.3
  gnome keys Return
  check "a typed query and Return open the exact URL" wait_for 5 opened "https://github.com/octocat/repo-0042"
  check "opening hides the panel" wait_for 5 panel_gone
  # A restart: GNOME kept the shortcut and asks nothing; the new session holds it.
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
  QT_QPA_PLATFORM=wayland velkarin >"$stage/app.out" 2>"$stage/app-restarted.err" &
  app=$!
  pids+=($app)
  check "the restarted Velkarin's tray item is back" wait_for 20 bash -c \
    "/usr/bin/python3 '$stage/gnome.py' eval '$indicator.length' | grep -qx 1"
  sleep 3
  check "after a restart GNOME shows no dialog" dialog_gone
  check "after a restart nothing is refused" test "$(hotkey_lines "$stage/app-restarted.err")" -eq 0
  gnome keys ctrl+super+g
  check "after a restart Ctrl+Super+G shows the panel" wait_for 10 panel_focused
  gnome keys Escape
  wait_for 5 panel_gone
  cat "$stage/app-restarted.err" >>"$stage/app.err"
fi
velkarin --toggle
wait_for 10 panel_focused
check "GNOME matches our window to the menu entry ($(gnome app))" bash -c \
  "[[ \"\$(/usr/bin/python3 '$stage/gnome.py' app)\" == org.velkarin.Velkarin.desktop* ]]"
gnome keys Escape
wait_for 5 panel_gone

# The token prompt as GNOME users meet it: centred, a dialog's title bar with
# only a close button, no clip-art on its buttons.
choose_in_tray_menu 'Set GitHub token'
check "the token prompt opens" wait_for 10 ours_focused
sleep 1
shot token-prompt
read -r fx fy fw fh ax ay aw ah <<<"$(gnome focused)"
check "the token prompt is centred on the screen ($fx,$fy ${fw}x$fh in $ax,$ay ${aw}x$ah)" \
  test $(( (2 * fx + fw - 2 * ax - aw) ** 2 + (2 * fy + fh - 2 * ay - ah) ** 2 )) -le 8
# Where a fallback title bar has its minimise and maximise buttons, ours has
# only its background: nothing there stands out.
ratio=$(measure contrast "$stage/gnome-token-prompt.png" $((fx + fw - 120)) $((fy + 6)) 75 24)
check "the title bar has no minimise or maximise button (contrast $ratio there)" \
  bash -c "awk -v r='${ratio:-9}' 'BEGIN { exit !(r < 1.3) }'"
gnome drag $((fx + fw / 2)) $((fy + 19)) $((fx + fw / 2 + 40)) $((fy + 19 + 30))
sleep 0.5
read -r mx my _ <<<"$(gnome focused)"
check "a drag of its title bar moves it ($fx,$fy -> $mx,$my)" test "$mx,$my" = "$((fx + 40)),$((fy + 30))"
gnome keys Escape

# A second account, added from the keyboard in the Accounts window (Insert,
# GitHub Enterprise Server, its address, the token); then one of its
# repositories found in the panel with "@HOST " and opened on its own host.
if start_second_github "$stage" "$stage/fake-github-server"; then
  sleep 1
  choose_in_tray_menu 'Accounts'
  check "the Accounts window opens with the keyboard" wait_for 10 ours_focused
  sleep 0.5
  gnome keys Insert
  sleep 1
  gnome keys Down Tab
  gnome type "http://127.0.0.1:$port2"
  gnome keys Return
  sleep 1
  gnome type "ghp_e2e-second-account"
  gnome keys Return
  check "the new account syncs against its own host" \
    wait_for 20 grep -q '/api/v3/user/repos' "$stage/requests2.jsonl"
  sleep 1
  shot accounts
  gnome keys Escape
  sleep 0.5
  velkarin --toggle
  wait_for 10 panel_focused
  gnome type "@127.0.0.1:$port2 repo-0007"
  sleep 0.5
  shot two-accounts
  gnome keys Return
  check "its repository opens on its own host" wait_for 5 opened "http://127.0.0.1:$port2/mona/repo-0007"
  wait_for 5 panel_gone
  # "Recently opened first", ticked from the keyboard in the Accounts window's
  # General settings: the panel's empty query then starts with what was opened last.
  choose_in_tray_menu 'Accounts'
  check "the Accounts window opens again" wait_for 10 ours_focused
  sleep 0.5
  gnome keys alt+o
  sleep 0.5
  shot settings
  check "the setting is kept at once" wait_for 5 grep -q '"recentFirst": true' "$XDG_CONFIG_HOME/velkarin/accounts.json"
  gnome keys Escape
  sleep 0.5
  velkarin --toggle
  wait_for 10 panel_focused
  sleep 0.5
  shot recent-first
  gnome keys Return
  check "with recently opened first, Return on an empty query opens the last one opened" \
    wait_for 5 opened_count "http://127.0.0.1:$port2/mona/repo-0007" 2
  wait_for 5 panel_gone
  slot=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["accounts"][1]["id"])' \
    "$XDG_CONFIG_HOME/velkarin/accounts.json" 2>/dev/null) && "$stage/keychain_probe" clear-slot "github-token:$slot" >/dev/null
else
  check "a second fake GitHub host starts" false
fi

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
# The second account goes with this run.
rm -f "$XDG_CONFIG_HOME/velkarin/accounts.json"
if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$stage/app.err"
  echo "--- shell log (tail)"; tail -n 20 "$stage/shell.log"
  exit 1
fi
echo "all gnome checks passed"
