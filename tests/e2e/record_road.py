#!/usr/bin/python3
"""Walks the road of a record through the real window with real input events.

In a fresh project: "+" beside "Templates", the template's name field, Ctrl+A and
a typed name, Ctrl+S; "+" beside "Projects", the document's text box, a typed paragraph
longer than the box is wide (it wraps), Ctrl+S; "Preview", which shows the preview
panel; more text typed at the end and not saved; then
the window is closed as a window manager would close it, and "Save" in the
"Unsaved changes" modal saves the text and lets the program end.

How the widgets are found: the program is brindlewick_probed (the same App in
the same window, see tests/e2e/probed/main.cpp), which writes after every frame
each visible widget's kind, the part of its rectangle that shows (window
coordinates of the 800 x 600 layout) and its window/scopes/label to the file
named by VELMORA_PROBE_FILE. Each step waits for the widget it aims at to appear
there and clicks the centre of that rectangle, moved to the screen by the window's position. A widget missing from
the layout, or lying outside the window, fails the run naming it; nothing is
clicked blindly. Needs python3-xlib (XTEST).
"""
import argparse
import glob
import json
import os
import sys
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwindow  # noqa: E402


class Failure(Exception):
    pass


def read_probe(path):
    """The widgets of the last frame: kind, enabled, the visible rectangle, window/scopes/label."""
    items = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) != 7:
                    continue
                kind, _enabled, x0, y0, x1, y1, where = parts
                window, _, rest = where.partition("/")
                items.append({"window": window, "where": rest, "kind": kind,
                              "rect": [float(x0), float(y0), float(x1), float(y1)]})
    except FileNotFoundError:
        pass
    return items


def matches(item, window, label, kind, scope_part):
    if item["window"] != window or item["kind"] != kind:
        return False
    where = item["where"]
    if where != label and not where.endswith("/" + label):
        return False
    scopes = where[:len(where) - len(label)].split("/")
    return scope_part is None or scope_part in scopes


def wait_for(path, what, window, label, kind, scope_part=None, timeout=20):
    deadline = time.monotonic() + timeout
    found = []
    while time.monotonic() < deadline:
        found = [i for i in read_probe(path) if matches(i, window, label, kind, scope_part)]
        if len(found) == 1:
            return found[0]
        time.sleep(0.05)
    shown = "\n".join(f"    {i['where']} [{i['kind']}]" for i in read_probe(path) if i["window"] == window)
    raise Failure(f"{what}: expected one {kind} labelled {label!r} in window {window!r}"
                  f"{'' if scope_part is None else ' under ' + repr(scope_part)}, found {len(found)}"
                  f" in the probe file: has the layout changed? The window shows:\n{shown}")


def wait_for_file(pattern, check, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for name in glob.glob(pattern):
            try:
                with open(name, encoding="utf-8") as f:
                    record = json.load(f)
            except (OSError, ValueError):
                continue
            if check(record):
                return name
        time.sleep(0.05)
    raise Failure(f"{what}: no file {pattern} as expected within {timeout} s")


class Input:
    def __init__(self, d, window):
        self.d = d
        self.window = window

    def origin(self):
        at = self.window.translate_coords(self.d.screen().root, 0, 0)
        return -at.x, -at.y

    def click(self, item, what):
        x0, y0, x1, y1 = item["rect"]
        g = self.window.get_geometry()
        if x0 >= x1 or y0 >= y1:
            raise Failure(f"{what}: nothing of it is visible")
        x, y = (x0 + x1) / 2, (y0 + y1) / 2
        if not (0 <= x < g.width and 0 <= y < g.height):
            raise Failure(f"{what}: its centre ({x:.0f}, {y:.0f}) lies outside the {g.width} x {g.height} window")
        ox, oy = self.origin()
        xtest.fake_input(self.d, X.MotionNotify, x=int(ox + x), y=int(oy + y))
        self.d.sync()
        time.sleep(0.15)  # a frame sees the pointer over the widget before the press
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.2)

    def key(self, keysym_name, shift=False, ctrl=False):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        if code == 0:
            raise Failure(f"no key for {keysym_name!r}")
        mods = ([self.d.keysym_to_keycode(XK.XK_Control_L)] if ctrl else []) + \
               ([self.d.keysym_to_keycode(XK.XK_Shift_L)] if shift else [])
        for m in mods:
            xtest.fake_input(self.d, X.KeyPress, m)
        xtest.fake_input(self.d, X.KeyPress, code)
        self.d.sync()
        time.sleep(0.03)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for m in reversed(mods):
            xtest.fake_input(self.d, X.KeyRelease, m)
        self.d.sync()
        time.sleep(0.03)

    def type(self, text):
        for ch in text:
            if ch == " ":
                self.key("space")
            elif ch.isalpha():
                self.key(ch.lower(), shift=ch.isupper())
            else:
                raise Failure(f"cannot type {ch!r}")
        time.sleep(0.2)

    def ctrl_s(self):
        self.key("s", ctrl=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--probe", required=True)
    p.add_argument("--project", required=True)
    p.add_argument("--template-name", required=True)
    p.add_argument("--line", required=True)
    p.add_argument("--unsaved", required=True, help="typed after the save, saved through the modal")
    a = p.parse_args()

    d = xdisplay.Display()
    w = xwindow.wait_for_window(d, "Velmora", 30)
    if w is None:
        print("no window titled 'Velmora'", file=sys.stderr)
        return 1
    ui = Input(d, w)
    try:
        if not xwindow.wait_until_drawn(w, 30):
            raise Failure("the window was never drawn")
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()

        plus = wait_for(a.probe, "\"+\" beside \"Templates\"", "file_browser", "+", "button", "templates")
        ui.click(plus, "\"+\" beside \"Templates\"")
        name = wait_for(a.probe, "the template's name field", "templates", "Template Name", "text_edit",
                        "template_grid")
        ui.click(name, "the template's name field")
        ui.key("a", ctrl=True)  # the field holds "New Template": typing replaces it
        ui.type(a.template_name)
        # The header shows the name once the field holds it.
        wait_for(a.probe, "the typed name in the editor header", "templates", a.template_name, "label",
                 "editor_header")
        ui.ctrl_s()
        wait_for_file(os.path.join(a.project, "templates", "*.json"), lambda r: r.get("name") == a.template_name,
                      "the saved template")

        # The explorer lists the template from the next frame on, which moves the
        # rows below it: aim at "+" beside "Projects" only once that frame is out.
        wait_for(a.probe, "the saved template in the explorer", "file_browser", a.template_name, "selectable")
        plus = wait_for(a.probe, "\"+\" beside \"Projects\"", "file_browser", "+", "button", "projects")
        ui.click(plus, "\"+\" beside \"Projects\"")
        text_box = wait_for(a.probe, "the document's text box", "central", "MainEditor_editor", "multiline_edit")
        ui.click(text_box, "the document's text box")
        ui.type(a.line)
        ui.ctrl_s()
        wait_for_file(os.path.join(a.project, "documents", "*.json"), lambda r: r.get("content") == a.line,
                      "the saved document")
        # The toolbar wraps in the 800 x 600 window: its last check boxes are in reach.
        preview = wait_for(a.probe, "the \"Preview\" check box", "central", "Preview", "check_box")
        ui.click(preview, "the \"Preview\" check box")
        wait_for(a.probe, "the preview panel", "central", "preview_panel", "panel")

        # Back in the narrower text box, at the end of the text.
        text_box = wait_for(a.probe, "the document's text box", "central", "MainEditor_editor", "multiline_edit")
        ui.click(text_box, "the document's text box")
        ui.key("End", ctrl=True)
        ui.type(a.unsaved)
        wait_for(a.probe, "the document marked unsaved", "central", "* Unsaved", "label", "editor_header")
        xwindow.close_window(d, w)
        save = wait_for(a.probe, "\"Save\" in the \"Unsaved changes\" modal", "Unsaved changes", "Save", "button")
        ui.click(save, "\"Save\" in the \"Unsaved changes\" modal")
    except Failure as failure:
        print(f"record road: {failure}", file=sys.stderr)
        xwindow.close_window(d, w)
        return 1
    # The program ends by itself once the modal has saved the text.
    return 0


if __name__ == "__main__":
    sys.exit(main())
