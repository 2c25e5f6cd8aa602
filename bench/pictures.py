#!/usr/bin/python3
"""A document of 5,000 distinct pictures in the real window, under Xvfb.

The project holds two documents: one whose text is 5,000 picture lines, each
naming a picture file of its own (128 x 128, a colour each: together more than
the 256 MiB texture budget), and the floor, the same number of lines of plain
text. The probed program finds the explorer's entries and the "Preview" check
box; then the plain program, clicked at the same places, opens each document
with its preview in a fresh process, and the process's CPU time (user +
system, /proc/PID/stat) is sampled from the click on "Preview": the window is
idle once no CPU time has been spent for a second, and the CPU over the next
5 s is the share of one core. The window's pixels then tell how many of the
pictures show.

Usage: pictures.py PROBED_BINARY BINARY
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import assistant_run  # noqa: E402
import xwindow  # noqa: E402
from startup import cpu_seconds, start_xvfb  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402

COUNT = 5000
SIDE = 128
QUIET_SECONDS = 1.0
MEASURE_SECONDS = 5.0
CPU_AIM = 0.02  # of one core, once idle
PICTURES = ("a1c5e0f2-7b3d-4e58-9f61-0c2d4b6a8e01", "Pictures")
PLAIN = ("b2d6f1a3-8c4e-4f69-a072-1d3e5c7b9f12", "Plain")


def colour(k):
    return (40 + k % 200, (k * 37) % 256, (k * 91 + 17) % 256)


def png(k):
    r, g, b = colour(k)
    row = b"\0" + bytes((r, g, b)) * SIDE

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * SIDE, 6)) + chunk(b"IEND", b""))


def write_project(work):
    project = os.path.join(work, "project")
    os.makedirs(os.path.join(project, "documents"))
    os.makedirs(os.path.join(project, "assets"))
    lines = []
    for k in range(COUNT):
        with open(os.path.join(project, "assets", f"p{k}.png"), "wb") as f:
            f.write(png(k))
        lines.append(f"![picture {k}](project/assets/p{k}.png)")
    plain = [f"Plain line {k} of the floor, about as long." for k in range(COUNT)]
    for (doc_id, title), text in ((PICTURES, lines), (PLAIN, plain)):
        with open(os.path.join(project, "documents", doc_id + ".json"), "w") as f:
            json.dump({"title": title, "id": doc_id, "description": "", "tags": [], "content": "\n\n".join(text),
                       "parent": None}, f)


def start_app(binary, display_name, work, config, probe=None):
    env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=config)
    if probe:
        env["VELMORA_PROBE_FILE"] = probe
    return subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_idle(pid, start, limit=120.0):
    """Milliseconds from `start` to the last CPU time spent before a quiet second."""
    last_cpu, last_busy = cpu_seconds(pid), time.monotonic()
    while time.monotonic() - last_busy < QUIET_SECONDS:
        if time.monotonic() - start > limit:
            raise RuntimeError(f"not idle within {limit:g} s")
        time.sleep(0.01)
        now = cpu_seconds(pid)
        if now != last_cpu:
            last_cpu, last_busy = now, time.monotonic()
    return (last_busy - start) * 1000


def pictures_shown(window):
    width, height, data = xwindow.pixels(window)
    wanted = {colour(k)[::-1]: k for k in range(COUNT)}  # BGRX
    seen = set()
    for i in range(0, len(data), 4 * 7):
        k = wanted.get(tuple(data[i:i + 3]))
        if k is not None:
            seen.add(k)
    return seen


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def open_with_preview(binary, display_name, d, work, config, title, points=None, probe=None):
    """Opens the document and its preview; returns the app, its window, the click's time and the points used."""
    app = start_app(binary, display_name, work, config, probe)
    window = xwindow.wait_for_window(d, "Velmora", 30)
    if window is None or not xwindow.wait_until_drawn(window, 30):
        raise RuntimeError("no window titled 'Velmora'")
    inp = assistant_run.Input(d, window)
    widgets = assistant_run.Widgets(probe) if probe else None
    used = []
    for k, find in enumerate((lambda: widgets.wait_label(title), lambda: widgets.wait("check_box", "Preview"))):
        if points is None:
            widget = find()
        else:
            time.sleep(0.5)
            widget = points[title][k]
        used.append(widget)
        if k == 1:
            time.sleep(1.0)  # the document's own frames are over before the clock starts
            start = time.monotonic()
        inp.click(widget)
    return app, window, start, used


def main():
    probed, plain = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    temp = tempfile.mkdtemp(prefix="velmora-pictures-")
    server, display_name = start_xvfb(temp)
    apps = []
    try:
        work = os.path.join(temp, "work")
        write_project(work)
        d = xdisplay.Display(display_name)
        probe = os.path.join(temp, "widgets.tsv")
        points = {}
        for title in (PLAIN[1], PICTURES[1]):
            app, window, _, used = open_with_preview(probed, display_name, d, work, os.path.join(temp, "probed"),
                                                     title, probe=probe)
            apps.append(app)
            points[title] = used
            xwindow.close_window(d, window)
            app.wait(30)
            apps.remove(app)
        results = {}
        for title in (PLAIN[1], PICTURES[1]):
            app, window, start, _ = open_with_preview(plain, display_name, d, work, os.path.join(temp, title),
                                                      title, points)
            apps.append(app)
            idle_ms = wait_idle(app.pid, start)
            before = cpu_seconds(app.pid)
            time.sleep(MEASURE_SECONDS)
            share = (cpu_seconds(app.pid) - before) / MEASURE_SECONDS
            results[title] = (idle_ms, share, len(pictures_shown(window)), rss_mib(app.pid))
            xwindow.close_window(d, window)
            app.wait(30)
            apps.remove(app)
        idle_ms, share, shown, rss = results[PICTURES[1]]
        floor_ms, floor_share, _, floor_rss = results[PLAIN[1]]
        print(f"pictures, 5,000 in one document: idle after {idle_ms:.0f} ms, CPU over the next 5 s "
              f"{share * 100:.1f} %")
        print(f"  (floor, {COUNT} lines of plain text: idle after {floor_ms:.0f} ms, CPU {floor_share * 100:.1f} %; "
              f"ratio {idle_ms / max(floor_ms, 1.0):.2f}; {shown} pictures in view shown; resident memory "
              f"{rss:.0f} MiB, floor {floor_rss:.0f} MiB, texture budget 256 MiB)")
        holds = share < CPU_AIM and shown > 0
        print(f"  (aim: CPU below {CPU_AIM * 100:g} % once idle, the pictures in view shown: "
              f"{'holds' if holds else 'misses'})")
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
