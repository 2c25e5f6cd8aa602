#!/usr/bin/python3
"""Start-up benchmark of the real program under Xvfb.

For each run, in a fresh working directory: the time from starting the process
until its "Velmora" window is mapped and shows drawn pixels; then the CPU time
(user + system, from /proc/PID/stat) that the process spends in the following
idle seconds. Prints every run and the medians.

With --bare, each run of the program follows a run of the floor: a bare GLFW
window opened and drawn by a program of the bench's own (bench/bare_window),
timed the same way; the median of the rounds' ratios is printed against its aim.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import xwindow  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402


def start_xvfb(temp):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stderr=open(os.path.join(temp, "xvfb.log"), "w"))
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return server, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# The program may start at most this many times as slowly as a bare GLFW window.
# The bare window pays for the X connection, the GL context (Mesa's llvmpipe
# under Xvfb) and one swap; the program adds its font atlas, the project's
# files and the first frames of the interface. Three times the floor leaves it
# room for that, and catches start-up work that grows beyond it.
STARTUP_AIM = 3.0
BARE_TITLE = "bare GLFW window"


def one_run(binary, display_name, temp, index, idle_seconds, title="Velmora", args=()):
    work = os.path.join(temp, f"run{index}")
    config = os.path.join(temp, f"config{index}")
    os.makedirs(os.path.join(work, "project"))
    os.makedirs(config)
    env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=config)
    d = xdisplay.Display(display_name)
    start = time.monotonic()
    process = subprocess.Popen([binary, *args], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(work, "stderr"), "w"))
    try:
        window = xwindow.wait_for_window(d, title, 30)
        if window is None or not xwindow.wait_until_drawn(window, 30):
            raise RuntimeError("the window did not appear")
        shown = time.monotonic() - start
        before = cpu_seconds(process.pid)
        time.sleep(idle_seconds)
        idle_cpu = cpu_seconds(process.pid) - before
        xwindow.close_window(d, window)
        process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        d.close()
    return shown, idle_cpu


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--idle", type=float, default=5.0)
    p.add_argument("--bare", help="the bare GLFW window program: the floor, run before each run of the program")
    a = p.parse_args()

    temp = tempfile.mkdtemp(prefix="velmora-bench-")
    server, display_name = start_xvfb(temp)
    try:
        shown_times, idle_times, bare_times = [], [], []
        for i in range(a.runs):
            if a.bare:
                bare, _ = one_run(os.path.abspath(a.bare), display_name, temp, f"-bare{i}", 0.0, BARE_TITLE,
                                  (BARE_TITLE,))
                bare_times.append(bare)
                print(f"  bare GLFW window {i + 1}: drawn after {bare * 1000:7.1f} ms")
            shown, idle_cpu = one_run(os.path.abspath(a.binary), display_name, temp, i, a.idle)
            shown_times.append(shown)
            idle_times.append(idle_cpu)
            print(f"  run {i + 1}: window drawn after {shown * 1000:7.1f} ms; "
                  f"CPU in {a.idle:g} idle s: {idle_cpu * 1000:6.1f} ms")
        print(f"start-up, process start to drawn window: median {statistics.median(shown_times) * 1000:.1f} ms "
              f"(min {min(shown_times) * 1000:.1f}, max {max(shown_times) * 1000:.1f}) over {a.runs} runs")
        tick = 1000 / os.sysconf("SC_CLK_TCK")
        print(f"idle CPU time over {a.idle:g} s after that: median {statistics.median(idle_times) * 1000:.1f} ms "
              f"(max {max(idle_times) * 1000:.1f}; the kernel counts in steps of {tick:g} ms)")
        if a.bare:
            # Each round's ratio to the bare window just before it: a machine
            # busier in some rounds than others moves both alike.
            ratio = statistics.median(p / b for p, b in zip(shown_times, bare_times))
            print(f"start-up: ratio to a bare GLFW window: {ratio:.2f}")
            print(f"  (median of {a.runs} alternating rounds; medians: the program "
                  f"{statistics.median(shown_times) * 1000:.1f} ms, the bare window "
                  f"{statistics.median(bare_times) * 1000:.1f} ms; aim: at most {STARTUP_AIM:g}: "
                  f"{'holds' if ratio <= STARTUP_AIM else 'misses'})")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
