#!/usr/bin/python3
"""CPU of the real window while the assistant streams, under Xvfb.

Starts the probed program (it finds the widgets as the end-to-end run does) in a
fresh working directory whose project names a local server that streams one
chunk every 250 ms, opens a document, starts a generation through real clicks,
and measures the process's CPU time (user + system) over the middle seconds of
the stream, when the window gets no input: the spinner turns and each chunk is
drawn. Prints the share of one core.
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


def main():
    binary = os.path.abspath(sys.argv[1])
    stream_server.PIECES = [(None, f" word{k}") for k in range(CHUNKS)]
    temp = tempfile.mkdtemp(prefix="velmora-stream-")
    server, display_name = start_xvfb(temp)
    app = None
    try:
        work = os.path.join(temp, "work")
        os.makedirs(work)
        _, port = stream_server.start(os.path.join(temp, "requests"))
        assistant_run.write_project(work, port)
        probe = os.path.join(temp, "widgets.tsv")
        env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=os.path.join(temp, "config"),
                   VELMORA_PROBE_FILE=probe)
        app = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = xdisplay.Display(display_name)
        window = xwindow.wait_for_window(d, "Velmora", 30)
        if window is None:
            raise RuntimeError("no window titled 'Velmora'")
        widgets = assistant_run.Widgets(probe)
        inp = assistant_run.Input(d, window)
        inp.click(widgets.wait_label(assistant_run.DOC_TITLE))
        inp.click(widgets.wait("multiline_edit", "MainEditor_editor"), button=3)
        inp.click(widgets.wait("menu", "AI Actions"))
        inp.click(widgets.wait("menu_item", "AI Assistant"))
        inp.click(widgets.wait("button", assistant_run.GENERATE))
        # Away from every widget, so no hover changes while measuring.
        inp.move(2, 2)
        time.sleep(1.0)
        before = cpu_seconds(app.pid)
        time.sleep(MEASURE_SECONDS)
        used = cpu_seconds(app.pid) - before
        if not any(w["label"] == "spinner" for w in widgets.read()):
            raise RuntimeError("the generation was not running while measured")
        print(f"CPU during a stream: {used / MEASURE_SECONDS * 100:.0f} % of a core (chunks every "
              f"{stream_server.PAUSE_SECONDS * 1000:.0f} ms)")
        print(f"(over {MEASURE_SECONDS:g} s of the stream, the window untouched; aim: at most 30 %)")
        # The stream's end, so the server is not cut off mid-answer.
        widgets.wait_until("the generation did not end", lambda ws: any(w["label"] == "Idle" for w in ws), 30)
        xwindow.close_window(d, window)
        app.wait(30)
        app = None
        d.close()
    finally:
        if app is not None:
            app.kill()
            app.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
