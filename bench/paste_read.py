#!/usr/bin/env python3
"""How long star's reader takes over a paste of 30 KB of arrows (10,000, in one go), on one core
(taskset -c 0), where it shares the core with the tick's busy wait: usage
bench/paste_read.py STAR [STAR...], each star run 5 times. The paste is more than the input
queue holds, so star reads until the queue is full (about 26 KB) and then one key a tick: the
time measured ends at the first 100 ms in which the terminal's unread bytes did not move."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time


def reader_thread(pid):
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/comm") as comm:
            if comm.read().strip() == "star-input":
                return int(tid)
    return None


def cpu_seconds(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def unread(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def one_run(star):
    pid, master = pty.fork()
    if pid == 0:
        os.execvp("taskset", ["taskset", "-c", "0", star])
    started = time.time()
    while time.time() - started < 1.5:  # past the first star and the terminal's answers
        if select.select([master], [], [], 0.05)[0]:
            os.read(master, 65536)
    tid = reader_thread(pid)
    cpu_before = cpu_seconds(pid, tid)
    terminal = os.open(f"/proc/{pid}/fd/0", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    paste = b"\x1b[C" * 10000
    os.set_blocking(master, False)
    sent = 0
    start = last_change = time.perf_counter()
    seen = None
    while True:
        if sent < len(paste):
            try:
                sent += os.write(master, paste[sent:])
            except BlockingIOError:
                pass
        if select.select([master], [], [], 0.002)[0]:
            try:
                os.read(master, 65536)
            except BlockingIOError:
                pass
        now = time.perf_counter()
        left = unread(terminal)
        if (sent, left) != seen:
            seen, last_change = (sent, left), now
        if now - last_change > 0.1:
            break
    cpu = cpu_seconds(pid, tid) - cpu_before
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(terminal)
    return sent - left, (last_change - start) * 1000, cpu * 1000


for star in sys.argv[1:]:
    runs = [one_run(star) for _ in range(5)]
    print(star, "bytes read", [r[0] for r in runs], "ms", [round(r[1]) for r in runs],
          "reader CPU ms", [round(r[2]) for r in runs])
