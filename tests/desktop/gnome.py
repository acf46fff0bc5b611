#!/usr/bin/python3
# Drives the real GNOME Shell of a test session through its script interface
# (org.gnome.Shell.Eval, opened by the test's own unsafe-mode extension).
#
#   gnome.py eval 'JS'            prints the script's result
#   gnome.py keys COMBO...        presses combinations on a virtual keyboard:
#                                 "ctrl+super+g", "Return", "Escape", "r", …
#   gnome.py type TEXT            types TEXT on the virtual keyboard
#   gnome.py click X Y [BUTTON]   moves a virtual pointer there and clicks (1 left, 3 right)
#   gnome.py drag X Y X2 Y2       presses the left button at X Y, moves at a hand's pace, releases at X2 Y2
#   gnome.py window               our window: "x,y,w,h focused|-", or nothing
#   gnome.py app                  the app GNOME matched our windows to
#   gnome.py focused              "x y w h" of the focused window, then "x y w h" of its monitor's work area
#   gnome.py item LABEL           "x y" of the centre of our tray menu's entry starting with LABEL
#   gnome.py icon                 "x y" of the centre of our tray icon in the top bar
#   gnome.py windows              every window: "class|title|x,y,w,h|focused or -", one a line
import sys
import time

import dbus

KEYVALS = {'ctrl': 'Control_L', 'super': 'Super_L', 'shift': 'Shift_L', 'alt': 'Alt_L'}
# Typed characters by their key names (the virtual keyboard adds the level's Shift itself).
CHARS = {'-': 'minus', '.': 'period', ':': 'colon', '/': 'slash', '@': 'at', ' ': 'space', '_': 'underscore'}


def shell():
    bus = dbus.SessionBus()
    return dbus.Interface(bus.get_object('org.gnome.Shell', '/org/gnome/Shell'), 'org.gnome.Shell')


def run(script):
    ok, result = shell().Eval(script)
    if not ok:
        raise SystemExit('gnome.py: the shell refused the script: %s' % result)
    return str(result)


# One virtual keyboard for the whole session: kept on the shell's global object.
KEYBOARD = '''(function () {
  const Clutter = imports.gi.Clutter;
  if (!global._velkarinKeyboard)
    global._velkarinKeyboard = Clutter.get_default_backend().get_default_seat()
      .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
  return global._velkarinKeyboard;
})()'''


def keyval(name):
    name = KEYVALS.get(name.lower(), name)
    return 'Clutter.KEY_%s' % name


def press(names):
    steps = []
    for name in names:
        steps.append('kb.notify_keyval(GLib.get_monotonic_time(), %s, Clutter.KeyState.PRESSED);' % keyval(name))
    for name in reversed(names):
        steps.append('kb.notify_keyval(GLib.get_monotonic_time(), %s, Clutter.KeyState.RELEASED);' % keyval(name))
    run('const GLib = imports.gi.GLib; const Clutter = imports.gi.Clutter; const kb = %s; %s "ok"' % (KEYBOARD, ' '.join(steps)))


POINTER = '''(function () {
  const Clutter = imports.gi.Clutter;
  if (!global._velkarinPointer)
    global._velkarinPointer = Clutter.get_default_backend().get_default_seat()
      .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
  return global._velkarinPointer;
})()'''

INDICATOR = 'Object.values(Main.panel.statusArea).filter(i => i && i._indicator && i._indicator.id === "Velkarin")[0]'


def centre(actor):
    return run('(function () { const a = %s; const [x, y] = a.get_transformed_position(); '
               'const [w, h] = a.get_transformed_size(); return Math.round(x + w / 2) + " " + Math.round(y + h / 2); })()'
               % actor).strip('"')


def click(x, y, button):
    run('const GLib = imports.gi.GLib; const Clutter = imports.gi.Clutter; const p = %s; '
        'p.notify_absolute_motion(GLib.get_monotonic_time(), %d, %d); "ok"' % (POINTER, x, y))
    time.sleep(0.1)
    for state in ('PRESSED', 'RELEASED'):
        run('const GLib = imports.gi.GLib; const Clutter = imports.gi.Clutter; const p = %s; '
            'p.notify_button(GLib.get_monotonic_time(), %d, Clutter.ButtonState.%s); "ok"' % (POINTER, button, state))
        time.sleep(0.05)


def pointer(script):
    run('const GLib = imports.gi.GLib; const Clutter = imports.gi.Clutter; const p = %s; %s; "ok"' % (POINTER, script))


def drag(x, y, x2, y2):
    pointer('p.notify_absolute_motion(GLib.get_monotonic_time(), %d, %d)' % (x, y))
    time.sleep(0.1)
    pointer('p.notify_button(GLib.get_monotonic_time(), 1, Clutter.ButtonState.PRESSED)')
    time.sleep(0.15)
    for step in range(1, 6):
        pointer('p.notify_absolute_motion(GLib.get_monotonic_time(), %d, %d)'
                % (x + (x2 - x) * step // 5, y + (y2 - y) * step // 5))
        time.sleep(0.05)
    time.sleep(0.1)
    pointer('p.notify_button(GLib.get_monotonic_time(), 1, Clutter.ButtonState.RELEASED)')


def main(argv):
    if argv[1] == 'eval':
        print(run(argv[2]))
    elif argv[1] == 'keys':
        for combo in argv[2:]:
            press(combo.split('+'))
            time.sleep(0.05)
    elif argv[1] == 'type':
        for char in argv[2]:
            press([CHARS.get(char, char)])
            time.sleep(0.03)
    elif argv[1] == 'click':
        click(int(argv[2]), int(argv[3]), int(argv[4]) if len(argv) > 4 else 1)
    elif argv[1] == 'drag':
        drag(*(int(v) for v in argv[2:6]))
    elif argv[1] == 'item':
        print(centre('%s.menu._getMenuItems().filter(m => m.label && m.label.text.startsWith(%r))[0]'
                     % (INDICATOR, argv[2])))
    elif argv[1] == 'icon':
        print(centre(INDICATOR))
    elif argv[1] == 'window':
        print(run('''global.get_window_actors().map(a => a.meta_window)
          .filter(w => w.get_wm_class() === 'org.velkarin.Velkarin' && w.get_title() === 'Velkarin')
          .map(w => { const r = w.get_frame_rect();
                      return [r.x, r.y, r.width, r.height].join(',') + ' ' + (w.has_focus() ? 'focused' : '-'); })
          .join(';')''').strip('"'))
    elif argv[1] == 'focused':
        print(run('''(function () { const w = global.display.focus_window; if (!w) return "";
          const r = w.get_frame_rect(), a = w.get_work_area_current_monitor();
          return [r.x, r.y, r.width, r.height, a.x, a.y, a.width, a.height].join(" "); })()''').strip('"'))
    elif argv[1] == 'windows':
        print(run('''global.get_window_actors().map(a => a.meta_window)
          .map(w => { const r = w.get_frame_rect();
                      return [w.get_wm_class(), w.get_title(), [r.x, r.y, r.width, r.height].join(','),
                              w.has_focus() ? 'focused' : '-'].join('|'); })
          .join('\\n')''').strip('"').replace('\\n', '\n'))
    elif argv[1] == 'app':
        print(run('''global.get_window_actors().map(a => a.meta_window)
          .filter(w => w.get_wm_class() === 'org.velkarin.Velkarin')
          .map(w => { const app = imports.gi.Shell.WindowTracker.get_default().get_window_app(w);
                      return app ? app.get_id() : ''; }).join(';')''').strip('"'))
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
