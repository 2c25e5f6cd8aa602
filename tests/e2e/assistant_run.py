#!/usr/bin/python3
"""The writing assistant end to end, in the real window, with real input events.

Starts the probed program (tests/e2e/probed/main.cpp) on the given X display in
a fresh working directory whose project names a local streaming server
(stream_server.py) as its "LLM API URI" override, then as a user would: opens
the document from the explorer, right-clicks its text box, picks "AI Actions" >
"AI Assistant", clicks "Generate", waits until the streamed text has arrived,
clicks "Insert", presses Ctrl+S and closes the window. Checks the document's
file (its text followed by the streamed text) and the request body the server
received.

How widgets are found: the probed program writes, after every frame, each
widget it drew with its kind, label and rectangle in window coordinates. Every
step waits for its widget by kind and label and clicks the middle of the
rectangle it was last drawn at, so a layout change moves the clicks with it; a
widget that is missing, or disabled, fails the step by name, with the list of
what the last frame drew.

Usage: assistant_run.py PROBED_BINARY   (DISPLAY names the X server)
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
import stream_server  # noqa: E402
import xwindow  # noqa: E402

DOC_ID = "5b0d7a3c-2f4e-4c61-9a57-3e0d2c1b9f10"
DOC_TITLE = "Fox story"
DOC_TEXT = "Once upon a time."
AI_CONTEXT = "A tale of foxes."
GENERATE = "Generate \uec10"
SYSTEM_PROMPT = "\n" + "".join(" " * 16 + s + "\n" for s in [
    "Please generate content that is a continuation of the given text.",
    "Your response should be a logical next step in the content and should not repeat any of the text from the"
    " instruction or the content.",
    "Do not generate any text that is not a direct continuation of the content.",
    "if extra instructions are provided, follow them exactly, otherwise continue the text in a logical way.",
    "your output should NEVER be a repeat of any previous content",
]) + " " * 12
STEP_TIMEOUT = 15.0


class Failure(Exception):
    pass


class Widgets:
    """The widgets of the window's last frame, read from the probe file."""

    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        widgets = []
        for line in lines:
            kind, state, x0, y0, x1, y1, address = line.split("\t", 6)
            widgets.append({"kind": kind, "enabled": state == "enabled", "rect": tuple(map(float, (x0, y0, x1, y1))),
                            "address": address, "label": address.rsplit("/", 1)[-1]})
        return widgets

    def find(self, kind, label, enabled=True):
        found = [w for w in self.read() if w["kind"] == kind and w["label"] == label]
        if enabled is not None:
            found = [w for w in found if w["enabled"] == enabled]
        return found[0] if len(found) == 1 else None

    def wait(self, kind, label, enabled=True, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            w = self.find(kind, label, enabled)
            if w is not None:
                return w
            time.sleep(0.05)
        state = {True: "enabled ", False: "disabled ", None: ""}[enabled]
        raise Failure(f"no single {state}{kind} {label!r} in the window after {timeout} s; the last frame drew:\n"
                      + self.dump())

    def wait_label(self, label, timeout=STEP_TIMEOUT):
        """The one widget showing `label` that can be clicked, whatever its kind."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [w for w in self.read() if w["label"] == label and w["enabled"] and w["kind"] != "label"]
            if len(found) == 1:
                return found[0]
            time.sleep(0.05)
        raise Failure(f"no single clickable widget {label!r} in the window after {timeout} s; the last frame drew:\n"
                      + self.dump())

    def wait_until(self, what, predicate, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self.read()):
                return
            time.sleep(0.05)
        raise Failure(f"{what} within {timeout} s; the last frame drew:\n" + self.dump())

    def dump(self):
        return "".join(f"  {w['kind']:<16} {'' if w['enabled'] else '(disabled) '}{w['address']} {w['rect']}\n"
                       for w in self.read())


class Input:
    """Real input events through XTEST, at window coordinates."""

    def __init__(self, d, window):
        self.d = d
        self.root = d.screen().root
        origin = window.translate_coords(self.root, 0, 0)
        self.origin = (-origin.x, -origin.y)

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=int(self.origin[0] + x), y=int(self.origin[1] + y))
        self.d.sync()
        time.sleep(0.15)  # a frame sees the pointer over the widget before the press

    def click(self, widget, button=1):
        x0, y0, x1, y1 = widget["rect"]
        self.move((x0 + x1) / 2, (y0 + y1) / 2)
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.d.sync()
        time.sleep(0.1)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()
        time.sleep(0.2)

    def wheel_down(self, x, y):
        self.move(x, y)
        for kind in (X.ButtonPress, X.ButtonRelease):
            xtest.fake_input(self.d, kind, 5)
            self.d.sync()
        time.sleep(0.2)

    def key_chord(self, modifier, key):
        mod = self.d.keysym_to_keycode(XK.string_to_keysym(modifier))
        code = self.d.keysym_to_keycode(XK.string_to_keysym(key))
        for kind, c in ((X.KeyPress, mod), (X.KeyPress, code), (X.KeyRelease, code), (X.KeyRelease, mod)):
            xtest.fake_input(self.d, kind, c)
            self.d.sync()
            time.sleep(0.08)


def write_project(work, port):
    project = os.path.join(work, "project")
    os.makedirs(os.path.join(project, "documents"))
    with open(os.path.join(project, "project.json"), "w") as f:
        json.dump({"date": "2024-05-01", "project_name": "Foxes", "project_author": "E2E",
                   "project_description": "", "ai_context": AI_CONTEXT}, f)
    with open(os.path.join(project, "settings.json"), "w") as f:
        json.dump({"llm_api_uri": f"http://127.0.0.1:{port}", "llm_api_key": None, "ai_enabled": None,
                   "dark_theme": None}, f)
    with open(os.path.join(project, "documents", DOC_ID + ".json"), "w") as f:
        json.dump({"title": DOC_TITLE, "id": DOC_ID, "description": "", "tags": [], "content": DOC_TEXT,
                   "parent": None}, f)


def expected_body():
    messages = [
        {"role": "system", "content": SYSTEM_PROMPT},
        {"role": "user", "content": "Context / General instructions: " + AI_CONTEXT + "\n"},
        {"role": "user", "content": "Content to continue: " + DOC_TEXT},
        {"role": "user", "content": "Specific instructions: "},
    ]
    body = {"messages": messages, "temperature": 0.7, "max_tokens": 2048, "stream": True, "reasoning_effort": "low"}
    return json.dumps(body, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def document_text(work):
    with open(os.path.join(work, "project", "documents", DOC_ID + ".json"), encoding="utf-8") as f:
        return json.load(f)["content"]


def reveal_counted(widgets, inp, kind, label, notches=20):
    """Turns the wheel down over the assistant panel's scroll bar, one notch at a
    time, until the widget shows whole (at 800 x 600 the panel scrolls). Returns
    the widget, the notches turned and where they were turned."""
    turned, at = 0, None
    for _ in range(notches):
        w = widgets.find(kind, label)
        if w is not None and w["rect"][3] - w["rect"][1] >= 18:
            return w, turned, at
        # The panel may not be drawn yet on a slow machine: wait for it.
        x0, y0, x1, y1 = widgets.wait("scroll_area", "assistant_scroll", enabled=None)["rect"]
        at = (x1 - 4, (y0 + y1) / 2)
        inp.wheel_down(*at)
        turned += 1
    return widgets.wait(kind, label), turned, at


def reveal(widgets, inp, kind, label, notches=20):
    return reveal_counted(widgets, inp, kind, label, notches)[0]


def drive(widgets, inp, work, records):
    # Open the document from the explorer.
    inp.click(widgets.wait_label(DOC_TITLE))
    editor = widgets.wait("multiline_edit", "MainEditor_editor")
    # Its context menu, the sub-menu, the entry.
    inp.click(editor, button=3)
    inp.click(widgets.wait("menu", "AI Actions"))
    inp.click(widgets.wait("menu_item", "AI Assistant"))
    # A generation; the window gets no input while the answer streams in.
    inp.click(reveal(widgets, inp, "button", GENERATE))
    if os.environ.get("E2E_DEBUG"):
        time.sleep(0.5)
        print("after Generate:\n" + widgets.dump())
    reveal(widgets, inp, "button", "Insert")
    widgets.wait_until("the streamed text never showed (the output hint stayed, or the panel never came back to"
                       " \"Idle\" on its own)",
                       lambda ws: any(w["label"] == "Idle" for w in ws)
                       and not any(w["label"] == "Content will appear here..." for w in ws)
                       and os.path.exists(os.path.join(records, "0.body")))
    inp.click(widgets.wait("button", "Insert"))
    inp.key_chord("Control_L", "s")
    expected = DOC_TEXT + stream_server.streamed_text()
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline and document_text(work) != expected:
        time.sleep(0.05)
    if document_text(work) != expected:
        raise Failure(f"the document file holds {document_text(work)!r}, expected {expected!r}")


def main():
    binary = os.path.abspath(sys.argv[1])
    temp = tempfile.mkdtemp()
    app = None
    try:
        work = os.path.join(temp, "work")
        records = os.path.join(temp, "requests")
        os.makedirs(work)
        server, port = stream_server.start(records)
        write_project(work, port)
        probe_file = os.path.join(temp, "widgets.tsv")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(temp, "config"), VELMORA_PROBE_FILE=probe_file)
        out = open(os.path.join(temp, "stdout"), "wb")
        err = open(os.path.join(temp, "stderr"), "wb")
        app = subprocess.Popen([binary], cwd=work, env=env, stdout=out, stderr=err)

        d = xdisplay.Display()
        window = xwindow.wait_for_window(d, "Velmora", 30)
        if window is None:
            raise Failure("no window titled 'Velmora'")
        widgets = Widgets(probe_file)
        try:
            drive(widgets, Input(d, window), work, records)
        finally:
            xwindow.close_window(d, window)
            try:
                status = app.wait(30)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end after its window was closed")
            app = None
        if status != 0:
            raise Failure(f"exit status {status}")
        with open(os.path.join(temp, "stderr"), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        if not lines or lines[-1] != "App closed":
            raise Failure(f"standard error ends with {lines[-1:]!r}, not 'App closed'")
        with open(os.path.join(records, "0.path")) as f:
            path, authorization = f.read().split("\n")[:2]
        if path != "/api/v0/chat/completions":
            raise Failure(f"the request went to {path!r}")
        if authorization:
            raise Failure(f"an empty key sent the Authorization header {authorization!r}")
        with open(os.path.join(records, "0.body"), "rb") as f:
            body = f.read()
        if body != expected_body():
            raise Failure(f"request body\n  got      {body!r}\n  expected {expected_body()!r}")
        if os.path.exists(os.path.join(records, "1.body")):
            raise Failure("more than one request was sent")
        print("ok: assistant: opened, generated, streamed, inserted and saved through the real window")
        return 0
    except Failure as e:
        print(f"FAIL: assistant: {e}")
        for name in ("stderr", "stdout"):
            p = os.path.join(temp, name)
            if os.path.exists(p):
                print(f"--- {name}:")
                print(open(p, encoding="utf-8", errors="replace").read())
        return 1
    finally:
        if app is not None:
            app.kill()
            app.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
