#!/usr/bin/env bash
# The real binary on plain X11 as many users have it: a window manager
# (openbox) and no compositor, on a white desktop so that anything drawn
# black shows up. Checks the panel's shape, a click and a drag on its
# background, a held hot key, and the hot key while the token prompt is open.
#
#   e2e_x11desktop.sh VELKARIN KEYCHAIN_PROBE SOURCE_DIR
set -uo pipefail
velkarin=$1 probe=$2 source_dir=$3

[ -n "${DISPLAY:-}" ] || { echo "e2e: needs the X display of scripts/headless-session"; exit 1; }
work=$(mktemp -d /tmp/velkarin-x11desktop.XXXXXX)
source "$(dirname "$0")/e2e-common.sh"
on_exit+=("rm -rf '$work'")
# The panel and the token prompt share the title; the panel is a utility window, the prompt a dialog.
window_of_type() { # _NET_WM_WINDOW_TYPE suffix
  local w
  for w in $(xdotool search --onlyvisible --name '^Velkarin$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1" && { echo "$w"; return; }
  done
}
panel_id() { window_of_type UTILITY; }
panel_visible() { [ -n "$(panel_id)" ]; }
panel_hidden() { ! panel_visible; }
panel_active() { local p; p=$(panel_id); [ -n "$p" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$p" ]; }
prompt_id() { window_of_type DIALOG; }
prompt_active() { local p; p=$(prompt_id); [ -n "$p" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$p" ]; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; } # sets X Y WIDTH HEIGHT
pixel() { # image x y -> "r,g,b"
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
is_white() { [ "$(pixel "$1" "$2" "$3")" = "255,255,255" ]; }
window_under() { # x y -> window id under the pointer there
  xdotool mousemove "$1" "$2"; sleep 0.1
  eval "$(xdotool getmouselocation --shell)"; echo "$WINDOW"
}
frame_of() { # the window manager's frame around a window, in decimal like xdotool
  printf '%d\n' "$(xwininfo -id "$1" -tree | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
}

xsetroot -solid white

python3 "$source_dir/scripts/fake-github-server" --port 0 --orgs 1 --repos 3 >"$work/port" &
pids+=($!)
wait_for 10 test -s "$work/port" || { echo "e2e: fake server did not start"; exit 1; }
port=$(head -n1 "$work/port")
export VELKARIN_GITHUB_API_URL=http://127.0.0.1:$port
export XDG_CACHE_HOME=$work/cache
"$probe" clear >/dev/null 2>&1   # no token: the prompt opens at launch

"$velkarin" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
check "the token prompt opens at the first launch" wait_for 10 prompt_active

# While the prompt is open the hot key and --toggle bring it forward, never the panel.
xdotool key ctrl+super+g
sleep 0.7
check "the hot key leaves the panel hidden while the prompt is open" panel_hidden
check "the prompt keeps the keyboard focus after the hot key" prompt_active
xmessage -geometry 300x80+20+680 "another application" &
pids+=($!)
wait_for 5 bash -c "xdotool search --onlyvisible --class xmessage >/dev/null"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --class xmessage | head -n1)" 2>/dev/null
"$velkarin" --toggle
check "velkarin --toggle raises and focuses the open prompt" wait_for 5 prompt_active
check "velkarin --toggle leaves the panel hidden while the prompt is open" panel_hidden
xdotool type --delay 20 "typed-while-open"
xdotool key Escape
check "Cancel closes the prompt" wait_for 5 bash -c "$(declare -f window_of_type prompt_id); [ -z \"\$(prompt_id)\" ]"

# The empty state ("No GitHub token yet") is the shortest panel.
xdotool key ctrl+super+g
check "the hot key shows the panel" wait_for 5 panel_active
panel=$(panel_id)
geometry "$panel"
check "the window is as tall as the empty state, not the full list (height $HEIGHT)" test "$HEIGHT" -lt 300
import -window root "$work/shown.png"
check "no black at the panel's four corners (the desktop shows through)" bash -c "
  $(declare -f pixel is_white)
  is_white '$work/shown.png' $X $Y && is_white '$work/shown.png' $((X + WIDTH - 1)) $Y &&
  is_white '$work/shown.png' $X $((Y + HEIGHT - 1)) && is_white '$work/shown.png' $((X + WIDTH - 1)) $((Y + HEIGHT - 1))"
check "nothing drawn below the panel" is_white "$work/shown.png" $((X + WIDTH / 2)) $((Y + HEIGHT + 2))
frame=$(frame_of "$panel")
check "a click beside a rounded corner reaches the window below" \
  test "$(window_under $((X + 1)) $((Y + 1)))" != "$frame"
check "a click inside the panel reaches the panel" \
  test "$(window_under $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" = "$frame"
[ -n "${VELKARIN_SCREENSHOT_DIR:-}" ] && cp "$work/shown.png" "$VELKARIN_SCREENSHOT_DIR/x11-no-compositor.png"

# A click on the footer (its empty middle) keeps the panel.
footer_x=$((X + WIDTH / 2)) footer_y=$((Y + HEIGHT - 12))
xdotool mousemove "$footer_x" "$footer_y" click 1
sleep 0.7
check "a click on the footer keeps the panel shown" panel_visible
check "a click on the footer keeps the panel focused" panel_active

# A drag on the footer moves it and keeps it.
xdotool mousemove "$footer_x" "$footer_y" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((footer_x + step * 10)) $((footer_y + step * 6)); sleep 0.03
done
xdotool mouseup 1
sleep 0.7
check "a drag on the footer keeps the panel shown" panel_visible
check "a drag on the footer keeps the panel focused" panel_active
old_x=$X old_y=$Y
geometry "$panel"
check "a drag on the footer moves the panel by the pointer's way ($old_x,$old_y -> $X,$Y)" \
  test $((X - old_x)) -eq 100 -a $((Y - old_y)) -eq 60
xdotool key Escape
check "Escape hides the panel" wait_for 5 panel_hidden

# A held combination: one physical press is one toggle, however long it repeats.
xset r on 2>/dev/null
xset r rate 200 40 2>/dev/null
states=""
xdotool keydown ctrl+super+g
for _ in $(seq 1 40); do
  if panel_visible; then states+=1; else states+=0; fi
  sleep 0.05
done
xdotool keyup ctrl+super+g
sleep 0.5
if panel_visible; then states+=1; else states+=0; fi
flips=$(printf '%s' "$states" | grep -o '01\|10' | wc -l)
check "a held combination shows the panel once and never hides it ($states)" \
  bash -c "[ '${states: -1}' = 1 ] && [ '$flips' -le 1 ]"
xdotool key Escape

kill "$app"; wait "$app" 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- app stderr"; cat "$work/app.err"
  exit 1
fi
echo "all plain-X11 desktop checks passed"
