#!/usr/bin/python3
"""Quick key taps in the real window: none is lost.

Starts the probed program on the given X display with one document, clicks
into its text, goes to the end and sends 20 Backspace taps through XTEST, each
press and release 0.6 ms apart (far quicker than a frame), then saves with
Ctrl+S and closes the window. The document's file must have lost exactly 20
characters.

Usage: quick_taps.py PROBED_BINARY   (DISPLAY names the X server)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import assistant_run  # noqa: E402
import xwindow  # noqa: E402

DOC_ID = "0c0f6a1e-5d0b-4d6e-8a55-7b3c9f1e2d40"
TITLE = "Taps"
TEXT = "The keeper counted every step of the stair."
TAPS = 20


def document_text(work):
    with open(os.path.join(work, "project", "documents", DOC_ID + ".json"), encoding="utf-8") as f:
        return json.load(f)["content"]


def main():
    binary = os.path.abspath(sys.argv[1])
    temp = tempfile.mkdtemp()
    app = None
    try:
        work = os.path.join(temp, "work")
        os.makedirs(os.path.join(work, "project", "documents"))
        with open(os.path.join(work, "project", "documents", DOC_ID + ".json"), "w") as f:
            json.dump({"title": TITLE, "id": DOC_ID, "description": "", "tags": [], "content": TEXT,
                       "parent": None}, f)
        probe = os.path.join(temp, "widgets.tsv")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(temp, "config"), VELMORA_PROBE_FILE=probe)
        app = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = xdisplay.Display()
        window = xwindow.wait_for_window(d, "Velmora", 30)
        if window is None:
            raise assistant_run.Failure("no window titled 'Velmora'")
        widgets = assistant_run.Widgets(probe)
        inp = assistant_run.Input(d, window)
        try:
            inp.click(widgets.wait_label(TITLE))
            x0, y0, _, _ = widgets.wait("multiline_edit", "MainEditor_editor")["rect"]
            inp.click({"rect": (x0, y0, x0 + 80, y0 + 20)})
            inp.key_chord("Control_L", "End")
            backspace = d.keysym_to_keycode(XK.string_to_keysym("BackSpace"))
            for _ in range(TAPS):
                for kind in (X.KeyPress, X.KeyRelease):
                    xtest.fake_input(d, kind, backspace)
                    d.sync()
                    time.sleep(0.0006)
            expected = TEXT[:-TAPS]
            deadline = time.monotonic() + assistant_run.STEP_TIMEOUT
            while time.monotonic() < deadline and document_text(work) != expected:
                inp.key_chord("Control_L", "s")
                time.sleep(0.3)
            if document_text(work) != expected:
                raise assistant_run.Failure(f"after {TAPS} quick Backspace taps the document holds "
                                            f"{document_text(work)!r}, expected {expected!r}")
        finally:
            xwindow.close_window(d, window)
            app.wait(30)
            app = None
        print(f"ok: taps: {TAPS} quick Backspace taps removed {TAPS} characters")
        return 0
    except assistant_run.Failure as e:
        print(f"FAIL: taps: {e}")
        return 1
    finally:
        if app is not None:
            app.kill()
            app.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
