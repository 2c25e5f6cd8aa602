#!/usr/bin/python3
"""CPU of the real window while the assistant streams, under Xvfb.

Starts the probed program (it finds the widgets as the end-to-end run does) in a
fresh working directory whose project names a local server that streams one
chunk every 250 ms, opens a document, starts a generation through real clicks,
and measures the process's CPU time (user + system) over the middle seconds of
the stream, when the window gets no input: the spinner turns and each chunk is
drawn. Then the plain program, clicked at the same places. Prints the share of
one core.

Usage: stream_cpu.py PROBED_BINARY BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import assistant_run  # noqa: E402
import stream_server  # noqa: E402
import xwindow  # noqa: E402
from startup import cpu_seconds, start_xvfb  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402

CHUNKS = 32
MEASURE_SECONDS = 5.0


def start_app(binary, display_name, temp, name, port, probe=None):
    work = os.path.join(temp, name)
    os.makedirs(work)
    assistant_run.write_project(work, port)
    env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=os.path.join(temp, name + "-config"))
    if probe:
        env["VELMORA_PROBE_FILE"] = probe
    return subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def generate(inp, widgets=None, points=None):
    """Opens the document and starts a generation: finds each widget through the
    probe (and records where it was), or replays the recorded points."""
    steps = [(lambda: widgets.wait_label(assistant_run.DOC_TITLE), 1),
             (lambda: widgets.wait("multiline_edit", "MainEditor_editor"), 3),
             (lambda: widgets.wait("menu", "AI Actions"), 1),
             (lambda: widgets.wait("menu_item", "AI Assistant"), 1),
             (lambda: assistant_run.reveal_counted(widgets, inp, "button", assistant_run.GENERATE), 1)]
    recorded = []
    for k, (find, button) in enumerate(steps):
        if points is None:
            widget = find()
            recorded.append(widget)
        else:
            time.sleep(0.5)
            widget = points[k]
        if isinstance(widget, tuple):
            # At 800 x 600 the assistant panel scrolls down to its Generate
            # button: the plain program gets the same turns of the wheel.
            widget, turned, at = widget
            if points is not None:
                for _ in range(turned):
                    inp.wheel_down(*at)
        inp.click(widget, button=button)
    # Away from every widget, so no hover changes while measuring.
    inp.move(2, 2)
    return recorded


def measure(pid):
    time.sleep(1.0)
    before = cpu_seconds(pid)
    time.sleep(MEASURE_SECONDS)
    return (cpu_seconds(pid) - before) / MEASURE_SECONDS


def main():
    probed, plain = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    stream_server.PIECES = [(None, f" word{k}") for k in range(CHUNKS)]
    temp = tempfile.mkdtemp(prefix="velmora-stream-")
    server, display_name = start_xvfb(temp)
    apps = []
    try:
        records = os.path.join(temp, "requests")
        _, port = stream_server.start(records)
        d = xdisplay.Display(display_name)
        shares = []
        # The probed program finds the widgets; the plain one, with the same
        # layout, is then clicked at the same places and measured too.
        probe = os.path.join(temp, "widgets.tsv")
        points = None
        for name, binary in (("probed", probed), ("plain", plain)):
            app = start_app(binary, display_name, temp, name, port, probe if name == "probed" else None)
            apps.append(app)
            window = xwindow.wait_for_window(d, "Velmora", 30)
            if window is None or not xwindow.wait_until_drawn(window, 30):
                raise RuntimeError("no window titled 'Velmora'")
            inp = assistant_run.Input(d, window)
            widgets = assistant_run.Widgets(probe)
            requests = len(os.listdir(records)) if os.path.isdir(records) else 0
            recorded = generate(inp, widgets if points is None else None, points)
            points = points or recorded
            shares.append(measure(app.pid))
            if len(os.listdir(records)) <= requests:
                raise RuntimeError(f"the {name} program sent no request: the generation did not run")
            # The stream's end, so the server is not cut off mid-answer.
            time.sleep(CHUNKS * stream_server.PAUSE_SECONDS - MEASURE_SECONDS)
            xwindow.close_window(d, window)
            app.wait(30)
            apps.remove(app)
        print(f"CPU during a stream: {shares[1] * 100:.0f} % of a core (chunks every "
              f"{stream_server.PAUSE_SECONDS * 1000:.0f} ms)")
        print(f"(the program over {MEASURE_SECONDS:g} s of the stream, the window untouched; the probed program, "
              f"which also writes out its widgets every frame: {shares[0] * 100:.0f} %; aim: at most 30 %)")
        d.close()
    finally:
        for app in apps:
            app.kill()
            app.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
