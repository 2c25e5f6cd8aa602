#!/usr/bin/python3
"""Finds, inspects, photographs and closes a top-level X window by its title.

Used by the end-to-end test and the start-up benchmark. Needs python3-xlib.
"""
import argparse
import struct
import sys
import time
import zlib

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.protocol import event as xevent


def window_title(d, w):
    try:
        net_name = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        if net_name is not None and net_name.value:
            v = net_name.value
            return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        name = w.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode("latin-1")
        return name
    except xerror.XError:
        return None


def find_window(d, title):
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            if window_title(d, w) == title:
                return w
            stack.extend(w.query_tree().children)
        except xerror.XError:
            continue
    return None


def is_mapped(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except xerror.XError:
        return False


def wait_for_window(d, title, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        w = find_window(d, title)
        if w is not None and is_mapped(w):
            return w
        time.sleep(0.005)
    return None


def pixels(w):
    g = w.get_geometry()
    image = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    return g.width, g.height, image.data


def has_drawn(w):
    try:
        _, _, data = pixels(w)
    except xerror.XError:
        return False
    # BGRX: any non-zero colour byte means something was drawn.
    return any(data[i] or data[i + 1] or data[i + 2] for i in range(0, len(data), 4 * 37))


def wait_until_drawn(w, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if has_drawn(w):
            return True
        time.sleep(0.005)
    return False


def write_png(path, width, height, bgrx):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        row = bgrx[y * width * 4:(y + 1) * width * 4]
        for x in range(0, len(row), 4):
            rows += bytes((row[x + 2], row[x + 1], row[x]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


def close_window(d, w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = xevent.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(message, event_mask=X.NoEventMask)
    d.flush()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["wait", "check-and-close", "screenshot", "close"])
    p.add_argument("--title", required=True)
    p.add_argument("--timeout", type=float, default=30)
    p.add_argument("--width", type=int)
    p.add_argument("--height", type=int)
    p.add_argument("--png")
    a = p.parse_args()

    d = xdisplay.Display()
    w = wait_for_window(d, a.title, a.timeout)
    if w is None:
        print(f"no mapped window titled {a.title!r} within {a.timeout} s", file=sys.stderr)
        return 1
    if a.action == "wait":
        return 0 if wait_until_drawn(w, a.timeout) else 1
    if a.action == "screenshot":
        if not wait_until_drawn(w, a.timeout):
            print("window never drawn", file=sys.stderr)
            return 1
        time.sleep(0.5)
        width, height, data = pixels(w)
        write_png(a.png, width, height, data)
        return 0
    if a.action == "check-and-close":
        g = w.get_geometry()
        if (a.width, a.height) != (g.width, g.height):
            print(f"inner size {g.width} x {g.height}, expected {a.width} x {a.height}", file=sys.stderr)
            close_window(d, w)
            return 1
        if not wait_until_drawn(w, a.timeout):
            print("window never drawn", file=sys.stderr)
            close_window(d, w)
            return 1
    close_window(d, w)
    return 0


if __name__ == "__main__":
    sys.exit(main())
