#!/usr/bin/python3
"""The bytes a terminal sends for each key.

    keybytes.py                 prints the bytes of each key typed, in hex; q ends
    keybytes.py --log F -- CMD  runs CMD in a pseudo-terminal of its own and passes
                                every byte through both ways, so CMD sets its modes
                                on this terminal as if it ran here, and appends what
                                the terminal sent to F, one line a read

With --ready F the file F is made once CMD has written --ready-text (the first
frame); with --output F everything CMD writes is appended to F as it passes on. With
--after, once CMD has ended, the keys typed next are logged too until q, so a test
can see the terminal's modes after CMD gave it back.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import tty


def log_line(log, text):
    if log is None:
        return
    with open(log, "a") as f:
        f.write(text + "\n")


def hexed(data):
    return " ".join(f"{b:02x}" for b in data)


def copy_size(src, dst):
    try:
        size = fcntl.ioctl(src, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(dst, termios.TIOCSWINSZ, size)
    except OSError:
        pass


def dump_keys(log, start, prefix):
    """Logs (and without a log prints) each read until the byte q arrives."""
    while True:
        data = os.read(0, 1024)
        if not data:
            return
        log_line(log, f"{time.monotonic() - start:.3f} {prefix} {hexed(data)}")
        if log is None:
            os.write(1, (hexed(data) + "\r\n").encode())
        if b"q" in data:
            return


def relay(args):
    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(args.command[0], args.command)
        finally:
            os._exit(127)
    copy_size(0, master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(0, master))
    outer = termios.tcgetattr(0)
    tty.setraw(0)
    seen = b""
    ready = args.ready is None
    output = open(args.output, "ab", buffering=0) if args.output else None
    try:
        while True:
            try:
                readable, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            if master in readable:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                os.write(1, data)
                if output:
                    output.write(data)
                if not ready:
                    seen = (seen + data)[-4096:]
                    if args.ready_text.encode() in seen:
                        ready = True
                        open(args.ready, "w").close()
            if 0 in readable:
                data = os.read(0, 65536)
                if not data:
                    break
                log_line(args.log, f"{time.monotonic() - start:.3f} in {hexed(data)}")
                os.write(master, data)
    finally:
        _, status = os.waitpid(pid, 0)
        code = os.waitstatus_to_exitcode(status)
        log_line(args.log, f"{time.monotonic() - start:.3f} exit {code}")
        if args.after:
            # The terminal as the program left it, but raw, so each key shows.
            tty.setraw(0)
            log_line(args.log, f"{time.monotonic() - start:.3f} after")
            dump_keys(args.log, start, "after")
        termios.tcsetattr(0, termios.TCSAFLUSH, outer)
    return code if code >= 0 else 128 - code


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--log", help="append what the terminal sends to this file")
    p.add_argument("--ready", help="make this file once the program has drawn")
    p.add_argument("--ready-text", default="ZOL Configuration")
    p.add_argument("--output", help="append what CMD writes to this file")
    p.add_argument("--after", action="store_true", help="log keys after the program ended")
    p.add_argument("command", nargs="*")
    args = p.parse_args()
    if args.command:
        return relay(args)
    outer = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        os.write(1, b"keys as hex, q ends\r\n")
        dump_keys(args.log, time.monotonic(), "in")
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, outer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
