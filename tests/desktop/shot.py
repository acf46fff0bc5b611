#!/usr/bin/python3
# Screenshots from a desktop shell's own screenshot service, and what the tests
# read off them.
#
#   shot.py kwin OUT.png              KWin's ScreenShot2 (needs KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 in kwin)
#   shot.py gnome OUT.png             GNOME Shell's org.gnome.Shell.Screenshot
#   shot.py contrast PNG X Y W H      contrast ratio (WCAG) of the region's most distant
#                                     colour against its most common one (a glyph on its panel)
#   shot.py luminance PNG X Y         relative luminance of one pixel, 0 (black) to 1 (white)
#   shot.py diffbox A B X Y W H       "x y w h" of the pixels that differ between two
#                                     screenshots within the region (where an icon appeared)
import os
import struct
import sys
import zlib


def write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    raw = b''.join(b'\x00' + row for row in rgb_rows)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                  + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: what the shells and write_png produce."""
    with open(path, 'rb') as f:
        data = f.read()
    pos, idat, width, height, channels = 8, b'', 0, 0, 3
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit('shot.py: unsupported PNG')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def pixel(image, x, y):
    _, _, channels, rows = image
    row = rows[y]
    return tuple(row[x * channels:x * channels + 3])


def luminance(rgb):
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def kwin(out):
    import dbus
    bus = dbus.SessionBus()
    shots = dbus.Interface(bus.get_object('org.kde.KWin', '/org/kde/KWin/ScreenShot2'), 'org.kde.KWin.ScreenShot2')
    r, w = os.pipe()
    meta = shots.CaptureActiveScreen({'native-resolution': True}, dbus.types.UnixFd(w))
    os.close(w)
    data = bytearray()
    while True:
        chunk = os.read(r, 1 << 20)
        if not chunk:
            break
        data += chunk
    width, height, stride = int(meta['width']), int(meta['height']), int(meta['stride'])
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]  # B G R A, little-endian ARGB32
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(rgb))
    write_png(out, width, height, rows)


def gnome(out):
    import dbus
    bus = dbus.SessionBus()
    shots = dbus.Interface(bus.get_object('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot'),
                           'org.gnome.Shell.Screenshot')
    ok, _ = shots.Screenshot(False, False, os.path.abspath(out))
    if not ok:
        raise SystemExit('shot.py: GNOME Shell took no screenshot')


def main(argv):
    if argv[1] == 'kwin':
        kwin(argv[2])
    elif argv[1] == 'gnome':
        gnome(argv[2])
    elif argv[1] == 'contrast':
        image = read_png(argv[2])
        x, y, w, h = (int(v) for v in argv[3:7])
        counts = {}
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                rgb = pixel(image, xx, yy)
                counts[rgb] = counts.get(rgb, 0) + 1
        background = max(counts, key=counts.get)
        lb = luminance(background)
        best = max(counts, key=lambda rgb: abs(luminance(rgb) - lb))
        hi, lo = max(lb, luminance(best)), min(lb, luminance(best))
        print('%.2f' % ((hi + 0.05) / (lo + 0.05)))
    elif argv[1] == 'diffbox':
        a, b = read_png(argv[2]), read_png(argv[3])
        x, y, w, h = (int(v) for v in argv[4:8])
        xs, ys = [], []
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                if pixel(a, xx, yy) != pixel(b, xx, yy):
                    xs.append(xx)
                    ys.append(yy)
        if not xs:
            raise SystemExit('shot.py: nothing differs')
        print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    elif argv[1] == 'luminance':
        image = read_png(argv[2])
        print('%.3f' % luminance(pixel(image, int(argv[3]), int(argv[4]))))
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
