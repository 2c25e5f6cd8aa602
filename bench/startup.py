#!/usr/bin/python3
"""Start-up benchmark of the real program under Xvfb.

For each run, in a fresh working directory: the time from starting the process
until its "Velmora" window is mapped and shows drawn pixels; then the CPU time
(user + system, from /proc/PID/stat) that the process spends in the following
idle seconds. Prints every run and the medians.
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


def one_run(binary, display_name, temp, index, idle_seconds):
    work = os.path.join(temp, f"run{index}")
    config = os.path.join(temp, f"config{index}")
    os.makedirs(os.path.join(work, "project"))
    os.makedirs(config)
    env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=config)
    d = xdisplay.Display(display_name)
    start = time.monotonic()
    process = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(work, "stderr"), "w"))
    try:
        window = xwindow.wait_for_window(d, "Velmora", 30)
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
    a = p.parse_args()

    temp = tempfile.mkdtemp(prefix="velmora-bench-")
    server, display_name = start_xvfb(temp)
    try:
        shown_times, idle_times = [], []
        for i in range(a.runs):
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
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
