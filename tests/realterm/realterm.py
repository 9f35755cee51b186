#!/usr/bin/python3
"""Keys typed in real terminal emulators, read back from the file zolcfg saves.

Each X terminal runs under an Xvfb of its own (Alacritty also under twm), each
Wayland terminal (foot) under a headless sway of its own, with its own TERM and
default settings (an empty HOME), LANG=C.UTF-8. Keys are real X key events (xdotool,
through XTEST), or a virtual keyboard's in the compositor (wlpointer.py).
zolcfg runs inside the terminal under keybytes.py, which passes every byte through
and logs what the terminal sent. For each key of KEYS: "h" opens the hot key dialog,
the key, a sentinel key, "y", then Files, Save; the hot key's scan code and shift
byte are read from the fixture ZOL.EXE. The sentinel is captured only when the key
gave zolcfg nothing; a key without a shift key held leaves the code as it was. Each
key goes in once the capture has asked for the terminal's fullest key report. Before
the keys, the keypad's Enter chooses the hot key dialog and answers its question.

Then one click path with real X pointer events, or the compositor's virtual pointer
(clicks.py, wlpointer.py): Colors, two wheel steps
over the marking block's sample, its Esc bar, Files, Save, read back from the file;
then Files, Exit to DOS, and a click once zolcfg has ended, which must send nothing.

Beside them, the screen readers (readers.py): Speakup and BRLTTY on the Linux
console, Fenrir in a tmux, each with its table of what it must say or show.

Every step waits for what it asserts, as zolcfg's own output shows it (its screen,
through pyte), as the key log shows it (a click's report, zolcfg's end) or as the file
shows it (Save done): never for a fixed time, so that a busy machine only makes a run
slower. Only clicks.LIMIT_S without what a wait waits for fails the step.
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import clicks
import console
import readers
import vfat
import wlpointer
from clicks import LIMIT_S, wait_for

IN_CLOSE_WRITE = 0x8
IN_NONBLOCK = 0o4000


class CloseWatch:
    """inotify on one file: tells when a descriptor opened on it for writing is
    closed, which Get and Save do once they are through with ZOL.EXE."""

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(path), IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + path)

    def wait(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        return bool(ready)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)

HERE = os.path.dirname(os.path.abspath(__file__))

# Offsets in the configuration block.
SCAN, SHIFT, NAME = 97, 98, 56
MARK_FORE, MARK_BACK, HELP_BACK = 99, 101, 105

DROPPED = "dropped"      # zolcfg got nothing (function 0 delivers nothing for it)
UNCHANGED = "unchanged"  # zolcfg got a key without a shift key held

# (xdotool key, expected (scan, shift) or DROPPED). Expected as INT 16h function 0
# delivers the key and the hot key dialog reduces it to its key's scan code.
# The factory hot key is Alt+Z: another key goes first, so Alt+Z changes the code.
KEYS = [
    ("ctrl+z", (44, 4)),
    ("alt+z", (44, 8)),
    ("alt+shift+z", (44, 10)),
    ("ctrl+alt+z", (44, 12)),
    ("shift+z", (44, 2)),
    ("alt+1", (2, 8)),
    ("alt+equal", (13, 8)),
    ("alt+BackSpace", DROPPED),
    ("alt+Return", DROPPED),
    ("ctrl+Return", (28, 4)),
    ("shift+Tab", (15, 2)),
    ("shift+F1", (59, 2)),
    ("shift+F2", (60, 2)),
    ("shift+F3", (61, 2)),
    ("shift+F5", (63, 2)),
    ("shift+F10", (68, 2)),
    ("ctrl+F1", (59, 4)),
    ("ctrl+shift+F1", (59, 6)),
    ("alt+F10", (68, 8)),
    ("ctrl+alt+F1", (59, 12)),
    ("F11", DROPPED),
    ("F12", DROPPED),
    ("ctrl+Left", (75, 4)),
    ("ctrl+Right", (77, 4)),
    ("ctrl+shift+Left", (75, 6)),
    ("ctrl+Up", DROPPED),
    ("shift+Up", (72, 2)),
    ("shift+Left", (75, 2)),
    ("ctrl+Home", (71, 4)),
    ("ctrl+End", (79, 4)),
    ("ctrl+Prior", (73, 4)),
    ("ctrl+Next", (81, 4)),
    ("shift+Insert", (82, 2)),
    ("ctrl+Delete", DROPPED),
    # The right Shift alone (bit 0), and Ctrl+Shift with a letter that no terminal here
    # keeps: both bits, where the terminal reports them (the capture asks for kitty's
    # every-key report or modifyOtherKeys level 2).
    ("rshift+z", (44, 1)),
    ("ctrl+shift+y", (21, 6)),
]

# The right Shift key by itself: its keycode on the standard keymap, since
# "xdotool keydown Shift_R" presses the left Shift as well.
RIGHT_SHIFT_KEYCODE = "62"

# Terminals that send no mouse reports for XTEST clicks under Xvfb, with why; their
# click path is listed as not delivered. Any other terminal must deliver them.
CLICKS_NOT_DELIVERED = {
}
# Terminals that send more than one wheel report for one X wheel step: how many, why.
WHEEL_REPORTS = {
    "alacritty": (2, "Alacritty sends two wheel reports for one XTEST wheel step"),
}

# Keys a terminal keeps for itself or sends as another key, with default settings:
# (terminal, key) -> (what zolcfg then gets, why); NOT_TYPED where the terminal acts
# on the key (opens a menu, a window) and would take the keys after it too. "X" and
# "Wayland" for what the display system does to a key in every terminal under it.
NOT_TYPED = "not typed"
NOT_DELIVERED = {
    ("X", "ctrl+alt+F1"): (DROPPED, "X turns Ctrl+Alt+F1 into XF86Switch_VT_1"),
    ("Wayland", "ctrl+alt+F1"): (DROPPED, "the us keymap turns Ctrl+Alt+F1 into XF86Switch_VT_1"),
    ("xterm", "alt+Return"): (DROPPED, "xterm keeps Alt+Enter (full screen)"),
    ("xterm", "shift+Insert"): (DROPPED, "xterm keeps Shift+Insert (paste)"),
    ("urxvt", "shift+F1"): (DROPPED, "urxvt sends F11's bytes for Shift+F1"),
    ("urxvt", "shift+F2"): (DROPPED, "urxvt sends F12's bytes for Shift+F2"),
    ("urxvt", "ctrl+shift+F1"): (DROPPED, "urxvt sends Ctrl+F11's bytes for Ctrl+Shift+F1"),
    ("urxvt", "ctrl+shift+Left"): ((75, 2), "urxvt drops Ctrl with Ctrl+Shift+arrow"),
    ("urxvt", "ctrl+Return"): (UNCHANGED, "urxvt sends plain Enter for Ctrl+Enter"),
    ("urxvt", "shift+Insert"): (DROPPED, "urxvt keeps Shift+Insert (paste)"),
    ("st", "ctrl+Home"): (UNCHANGED, "st sends plain Home for Ctrl+Home"),
    ("st", "ctrl+alt+F1"): (DROPPED, "st sends nothing for Ctrl+Alt+F1"),
    ("st", "ctrl+shift+F1"): (DROPPED, "st sends nothing for Ctrl+Shift+F1"),
    ("st", "ctrl+Return"): (UNCHANGED, "st sends plain Enter for Ctrl+Enter"),
    ("st", "shift+Insert"): (DROPPED, "st keeps Shift+Insert (paste)"),
    ("kitty", "ctrl+shift+Left"): (DROPPED, "kitty keeps Ctrl+Shift+Left (previous tab)"),
    ("kitty", "ctrl+shift+F1"): (NOT_TYPED, "kitty opens its manual for Ctrl+Shift+F1"),
    ("kitty", "shift+Insert"): (DROPPED, "kitty keeps Shift+Insert (paste)"),
    ("mlterm", "shift+F1"): (DROPPED, "mlterm splits its screen for Shift+F1"),
    ("mlterm", "shift+F2"): (DROPPED, "mlterm splits its screen for Shift+F2"),
    ("mlterm", "ctrl+F1"): (DROPPED, "mlterm opens a screen of its own for Ctrl+F1"),
    ("mlterm", "shift+Insert"): (DROPPED, "mlterm keeps Shift+Insert (paste)"),
    ("konsole", "ctrl+Return"): (UNCHANGED, "Konsole sends plain Enter for Ctrl+Enter"),
    ("gnome-terminal", "ctrl+Return"): (UNCHANGED, "GNOME Terminal sends plain Enter for Ctrl+Enter"),
    ("gnome-terminal", "shift+F10"): (NOT_TYPED, "GNOME Terminal opens its context menu"),
    ("gnome-terminal", "shift+Insert"): (DROPPED, "GNOME Terminal keeps Shift+Insert (paste)"),
    ("alacritty", "ctrl+Return"): (UNCHANGED, "Alacritty sends plain Enter for Ctrl+Enter"),
    ("alacritty", "shift+Insert"): (DROPPED, "Alacritty keeps Shift+Insert (paste)"),
    ("foot", "shift+Insert"): (DROPPED, "foot keeps Shift+Insert (paste)"),
    ("urxvt", "ctrl+shift+y"): ((21, 4), "urxvt sends ^Y for Ctrl+Shift+Y"),
    ("st", "ctrl+shift+y"): (DROPPED, "st sends nothing for Ctrl+Shift+Y"),
    ("konsole", "ctrl+shift+y"): ((21, 4), "Konsole sends ^Y for Ctrl+Shift+Y"),
    ("gnome-terminal", "ctrl+shift+y"): ((21, 4), "GNOME Terminal sends ^Y for Ctrl+Shift+Y"),
    ("alacritty", "ctrl+shift+y"): ((21, 4), "Alacritty sends ^Y for Ctrl+Shift+Y"),
}
# Only the terminals of the kitty keyboard protocol's every-key report tell the right
# Shift from the left; every other one sends Shift without its side (left Shift).
for _name in ("xterm", "urxvt", "st", "mlterm", "konsole", "gnome-terminal", "alacritty"):
    NOT_DELIVERED[(_name, "rshift+z")] = ((44, 2), "it does not report which Shift was held")


# What a terminal cannot do here, with why: the terminal (or its key cases, or its
# click path) is skipped and named with the reason. A terminal that does not run,
# or does not see the modifiers of its keys, for any reason not listed here fails.
KNOWN_LIMITS = {
}

# twm's settings for a terminal that runs under it: no title bar, the window where
# the terminal puts it, and fonts that every X server has.
TWMRC = """NoTitle
RandomPlacement
UsePPosition "on"
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
"""


class Terminal:
    """window_manager: runs under twm. Alacritty (winit) sees the modifiers of XTEST key
    events only in a window that a window manager manages. wayland: a Wayland terminal,
    run under sway (WaylandRun) instead of Xvfb."""

    def __init__(self, name, package, binary, argv, env=None, start_s=LIMIT_S,
                 window_manager=False, wayland=False):
        self.name, self.package, self.binary = name, package, binary
        self.argv, self.env, self.start_s = argv, env or {}, start_s
        self.window_manager, self.wayland = window_manager, wayland


def terminals():
    size = ["-geometry", "100x30+0+0"]
    return [
        Terminal("xterm", "xterm", "xterm", lambda c: ["xterm", *size, "-e", *c]),
        Terminal("urxvt", "rxvt-unicode", "urxvt", lambda c: ["urxvt", *size, "-e", *c]),
        Terminal("st", "stterm", "stterm", lambda c: ["stterm", "-g", "100x30+0+0", "-e", *c]),
        Terminal("kitty", "kitty", "kitty",
                 lambda c: ["kitty", "-o", "initial_window_width=100c",
                            "-o", "initial_window_height=30c", *c],
                 {"LIBGL_ALWAYS_SOFTWARE": "1"}),
        Terminal("mlterm", "mlterm", "mlterm", lambda c: ["mlterm", "-g", "100x30+0+0", "-e", *c]),
        Terminal("konsole", "konsole", "konsole",
                 lambda c: ["konsole", "--nofork", "-p", "TerminalColumns=100",
                            "-p", "TerminalRows=30", "-e", *c],
                 {"QT_QPA_PLATFORM": "xcb"}),
        Terminal("gnome-terminal", "gnome-terminal", "gnome-terminal",
                 lambda c: ["dbus-run-session", "--", "gnome-terminal", "--wait",
                            "--geometry=100x30+0+0", "--", *c],
                 {"GTK_A11Y": "none", "NO_AT_BRIDGE": "1"}),
        Terminal("alacritty", "alacritty", "alacritty",
                 lambda c: ["alacritty", "-o", "window.dimensions.columns=100",
                            "-o", "window.dimensions.lines=30", "-o", "window.position.x=0",
                            "-o", "window.position.y=0", "-e", *c],
                 {"LIBGL_ALWAYS_SOFTWARE": "1"}, window_manager=True),
        Terminal("foot", "foot", "foot", lambda c: ["foot", *c], wayland=True),
    ]


def describe(result):
    if isinstance(result, tuple):
        return f"scan {result[0]} shift {result[1]}"
    return result


class Run:
    """One terminal under its own Xvfb: start, type, read back, stop."""

    def __init__(self, term, opts, workdir):
        self.term, self.opts = term, opts
        self.dir = os.path.join(workdir, term.name)
        os.makedirs(self.dir)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.exe = os.path.join(self.dir, "ZOL.EXE")
        subprocess.run([opts.makedemo, self.exe], check=True)
        data = open(self.exe, "rb").read()
        self.block_at = data.find(b"\x06<Alt>Z") - NAME
        self.log = os.path.join(self.dir, "keys.log")
        self.ready = os.path.join(self.dir, "ready")
        self.rows = []         # (key, bytes, result, name, expected, status, note)
        self.skipped = None    # why the terminal did not run
        self.failed = None     # why the run broke off
        self.after = None      # bytes of Alt+z after zolcfg ended (xterm)
        self.output = os.path.join(self.dir, "screen.out")
        self.shown = None      # what zolcfg has drawn (clicks.Shown), once it runs
        self.path = None       # the click path (clicks.Path) once the cells are found
        self.clicks = None     # its outcome: (status, what was seen)
        self.procs = []

    # --- processes -------------------------------------------------------------
    def start_display(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        if self.term.window_manager:
            rc = os.path.join(self.dir, "twmrc")
            with open(rc, "w") as f:
                f.write(TWMRC)
            self.procs.append(subprocess.Popen(
                ["twm", "-f", rc], env={"DISPLAY": self.display, "PATH": os.environ["PATH"],
                                        "LANG": "C"},
                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "twm.log"), "w")))

    def managed(self):
        """Whether the window manager has taken the terminal's window (WM_STATE)."""
        env = {"DISPLAY": self.display, "PATH": os.environ["PATH"]}
        for w in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                 str(self.terminal.pid), ""], capture_output=True, text=True,
                                env=env).stdout.split():
            state = subprocess.run(["xprop", "-id", w, "WM_STATE"], capture_output=True,
                                   text=True, env=env).stdout
            if "Normal" in state:
                self.client = w
                return True
        return False

    def env(self):
        keep = {k: os.environ[k] for k in ("PATH",) if k in os.environ}
        runtime = os.path.join(self.dir, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(keep, DISPLAY=self.display, HOME=self.home, LANG="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_RUNTIME_DIR=runtime, USER="root", SHELL="/bin/sh")
        env.update(self.term.env)
        return env

    def start_terminal(self):
        cmd = ["/usr/bin/python3", os.path.join(HERE, "keybytes.py"), "--log", self.log,
               "--ready", self.ready, "--output", self.output, "--after", "--",
               self.opts.zolcfg]
        # The terminal starts the relay in the fixture's directory.
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            # Once only: a terminal that opens a session of its own for a key (mlterm's
            # split screen) starts this again, and that session must end at once.
            f.write("#!/bin/sh\n[ -e started ] && exit 0\ncd '%s' && : > started && exec %s\n"
                    % (self.dir, " ".join(f"'{a}'" for a in cmd)))
        os.chmod(script, 0o755)
        self.termlog = open(os.path.join(self.dir, "terminal.log"), "w")
        proc = subprocess.Popen(self.term.argv([script]), env=self.env(), cwd=self.dir,
                                stdout=self.termlog, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.procs.append(proc)
        self.terminal = proc
        if not wait_for(lambda: os.path.exists(self.ready) or proc.poll() is not None,
                        self.term.start_s):
            return "zolcfg did not show its screen within %d s" % self.term.start_s
        if not os.path.exists(self.ready):
            return "the terminal ended at start (exit %s); see %s" % (
                proc.returncode, os.path.join(self.dir, "terminal.log"))
        if clicks.pyte is None:
            raise RuntimeError("python3-pyte is not installed: zolcfg's screen cannot be read")
        self.shown = clicks.Shown(self.output)
        return self.focus()

    def focus(self):
        """Gives the terminal's window the keyboard; why not, or None."""
        if self.term.window_manager and not wait_for(self.managed, LIMIT_S):
            return f"twm did not manage the terminal's window within {LIMIT_S} s"
        # No window manager: the pointer goes over the window and the window gets the
        # focus itself (some toolkits track modifiers only while focused).
        self.xdo("mousemove", "300", "200")
        window = self.client if self.term.window_manager else self.largest_window()
        if window:
            self.xdo("windowfocus", "--sync", window)
        return None

    def largest_window(self):
        """The largest viewable top-level window: the terminal's."""
        env = {"DISPLAY": self.display, "PATH": os.environ["PATH"]}
        best, area = None, 0
        for w in subprocess.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible", ""],
                                capture_output=True, text=True, env=env).stdout.split():
            geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w],
                                 capture_output=True, text=True, env=env).stdout
            g = dict(l.split("=", 1) for l in geo.split() if "=" in l)
            a = int(g.get("WIDTH", 0)) * int(g.get("HEIGHT", 0))
            if a > area:
                best, area = w, a
        return best

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM) if p is getattr(self, "terminal", None) \
                        else p.terminate()
                except (ProcessLookupError, PermissionError):
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    # --- keys and files --------------------------------------------------------
    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env={"DISPLAY": self.display, "PATH": os.environ["PATH"]},
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pointer(self, x, y, button):
        """The pointer to pixel x, y and a click of the X button there."""
        self.xdo("mousemove", str(x), str(y))
        self.xdo("click", str(button))

    def photograph(self):
        return clicks.screenshot(self.display)

    def key(self, name):
        """Types a key as a person does: the modifiers down a moment before the key
        (some toolkits take the modifier state from a separate, later event). The
        moment is how a person types, not a wait for anything: what the key leads to
        is waited for by the test that types it."""
        *mods, key = name.split("+")
        mods = [RIGHT_SHIFT_KEYCODE if m == "rshift" else m for m in mods]
        if not mods:
            self.xdo("key", key)
            return
        self.xdo("keydown", *mods)
        time.sleep(0.05)
        self.xdo("key", key)
        self.xdo("keyup", *reversed(mods))

    def output_size(self):
        try:
            return os.path.getsize(self.output)
        except OSError:
            return 0

    def wait_output(self, at, texts, seconds=LIMIT_S):
        """Waits until what zolcfg wrote after position at holds one of texts."""
        def shown():
            with open(self.output, "rb") as f:
                f.seek(at)
                written = f.read()
            return any(t in written for t in texts)
        return wait_for(shown, seconds)

    def log_size(self):
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def log_since(self, at):
        with open(self.log) as f:
            f.seek(at)
            return f.read()

    def sent_since(self, at):
        """What the terminal sent after log position at, in hex."""
        lines = [l.split(" ", 2) for l in self.log_since(at).splitlines()]
        return " ".join(l[2] for l in lines if len(l) == 3 and l[1] in ("in", "after"))

    def key_bytes(self, name, wait_s=0.5):
        """Types a key; returns the bytes the terminal sent for it (hex), or "". The
        bytes are for the report only (some keys send none, so the wait is short):
        what a test asserts it waits for by itself."""
        at = self.log_size()
        self.key(name)
        wait_for(lambda: self.log_size() > at, wait_s)
        return self.sent_since(at)

    def stamp(self):
        try:
            return os.stat(self.exe).st_mtime_ns
        except OSError:
            return 0

    def block(self):
        data = open(self.exe, "rb").read()
        return data[self.block_at:self.block_at + 118]

    def save(self):
        """Files, Save; waits until Save has closed the file again. A Save whose bytes
        are there already writes nothing, so the file's time is no sign of it."""
        with CloseWatch(self.exe) as watch:
            self.key("f")
            self.key("s")
            if not watch.wait(LIMIT_S):
                raise RuntimeError(f"Save did not finish with ZOL.EXE within {LIMIT_S} s")
        self.shown.wait_menu_alone("the menu after Save")
        return self.block()

    # --- the tests -------------------------------------------------------------
    def menu_test(self):
        """Right on the bar, a lone Esc runs Colors; Up Up Right in it, Esc; Save."""
        self.key_bytes("Right")
        self.shown.wait_text(6, 1, "Change the colors")
        # A lone Esc: nothing may follow it within zolcfg's Esc wait, so the next key
        # goes in once the dialog it opens shows.
        self.key_bytes("Escape")
        self.shown.wait_text(9, 8, "This is a sample of the marking block")
        for k in ("Up", "Up", "Right"):
            self.key_bytes(k)
        self.key_bytes("Escape")
        self.shown.wait_menu_alone("the menu after the colour dialog")
        b = self.save()
        got = (b[MARK_FORE], b[MARK_BACK], b[HELP_BACK])
        want = (2, 7, 2)
        ok = got == want
        self.rows.append(("menu: Right, Esc, Up Up Right, Esc", "", f"colours {got}", "",
                          f"colours {want}", "PASS" if ok else "FAIL", ""))

    def keypad_enter_test(self):
        """The keypad's Enter chooses on the menu (Home, the hot key dialog) and answers
        its question (tmux and Alacritty send LF for it); Alt+X in between; Save."""
        self.key_bytes("Home")
        self.shown.wait_text(6, 1, "Define your special Hot Key")
        at = self.output_size()
        sent = self.key_bytes("KP_Enter")
        self.wait_capture(at)
        self.key("alt+x")
        self.shown.wait_text(20, 39, "Is this correct?")
        sent += " / " + self.key_bytes("KP_Enter")
        self.shown.wait_menu_alone("the menu after the hot key dialog")
        b = self.save()
        got = (b[SCAN], b[SHIFT])
        ok = got == (45, 8)
        self.rows.append(("keypad Enter: chooses, Alt+X, answers", sent, describe(got), "",
                          describe((45, 8)), "PASS" if ok else "FAIL", ""))

    def hot_key_test(self, name, expected):
        kept = NOT_DELIVERED.get((self.term.name, name)) or \
            NOT_DELIVERED.get(("Wayland" if self.term.wayland else "X", name))
        if kept and kept[0] == NOT_TYPED:
            self.rows.append((name, "", NOT_TYPED, "", describe(expected), "KEPT",
                              "not delivered by this terminal: " + kept[1]))
            return
        previous = self.block()
        prev = (previous[SCAN], previous[SHIFT])
        # The sentinel must differ from the code now, or a dropped key and a key
        # without shift would look alike.
        sentinel, sentinel_code = ("ctrl+q", (16, 4)) if prev != (16, 4) else ("ctrl+w", (17, 4))
        at = self.output_size()
        self.key_bytes("h")
        self.wait_capture(at)
        sent = self.key_bytes(name)
        self.key(sentinel)
        self.key("y")
        # The key, or the sentinel when the key gave nothing, is captured, and y
        # answers the question: the dialog closes.
        self.shown.wait_menu_alone("the menu after the hot key dialog")
        b = self.save()
        code = (b[SCAN], b[SHIFT])
        label = b[NAME + 1:NAME + 1 + b[NAME]].decode("latin-1")
        result = DROPPED if code == sentinel_code else UNCHANGED if code == prev else code
        note = ""
        if kept:
            expected, note = kept[0], "not delivered by this terminal: " + kept[1]
        status = "PASS" if result == expected else "FAIL"
        self.rows.append((name, sent, describe(result), label if isinstance(result, tuple) else "",
                          describe(expected), status, note))

    def wait_capture(self, at):
        """Waits for the hot key capture to begin after output position at: it asks
        for the terminal's fullest key report (kitty's every-key flags, or
        modifyOtherKeys 2) as it begins, and a key typed before that would be read as
        every other key is."""
        if not self.wait_output(at, (b"\x1b[>11u", b"\x1b[>4;2m")):
            raise RuntimeError(f"the hot key capture did not begin within {LIMIT_S} s")
        self.shown.wait_text(17, 36, "Enter your new Hot Key...")

    def click_start(self):
        """Finds the cells on the X screen while the first menu shows."""
        if clicks.pyte is None or shutil.which("xwd") is None:
            self.clicks = ("FAIL", "python3-pyte or xwd (x11-apps) is not installed")
            return
        path = clicks.Path(self, self.shown)
        try:
            path.calibrate(self.opts.highlight)
        except (clicks.ClickError, subprocess.CalledProcessError) as e:
            self.clicks = ("FAIL", str(e))
            return
        self.path = path

    def click_test(self):
        """The click path; True when it ended zolcfg (by a click on Exit to DOS)."""
        if self.path is None:
            return False
        kept = CLICKS_NOT_DELIVERED.get(self.term.name)
        per_step, why = WHEEL_REPORTS.get(self.term.name, (1, ""))
        at = self.block_at + MARK_FORE
        before = open(self.exe, "rb").read()
        try:
            want = self.path.run_path(before[at], per_step)
            after = open(self.exe, "rb").read()
            others = [i for i in range(max(len(before), len(after)))
                      if i != at and before[i:i + 1] != after[i:i + 1]]
            seen = (f"MarkFore {before[at]} -> {after[at]} (want {want}), "
                    f"{len(others)} other bytes changed")
            self.path.note("the file after Save", seen, after[at] == want and not others)
            code = self.path.exit_path()
        except clicks.NotDelivered as e:
            self.clicks = ("SKIPPED", f"not delivered: {kept}") if kept else ("FAIL", str(e))
        except clicks.ClickError as e:
            self.clicks = ("FAIL", str(e))
        if self.clicks:
            # Back to the menu by keys, so that the run ends as the key tests do.
            if not self.shown.menu_alone():
                self.key_bytes("Escape")
                wait_for(self.shown.menu_alone, LIMIT_S)
            return False
        seen += f"; exit code {code}" + (f"; {why}" if why else "")
        bad = [step[0] for step in self.path.steps if step[4] != "PASS"]
        if code != 0 or bad:
            self.clicks = ("FAIL", seen + f"; failed: {', '.join(bad) or 'the exit code'}")
        elif kept:
            self.clicks = ("FAIL", f"delivered, but listed as not delivered ({kept}); " + seen)
        else:
            self.clicks = ("PASS", seen)
        return True

    def after_test(self, ended):
        """After Exit: the terminal's own Alt handling is back (xterm: 8-bit Meta); after
        the click path's Exit, its mouse mode too: a click sends nothing."""
        if not ended:
            self.key("f")
            self.key("e")
            # A step that broke off may leave a change unsaved: leaving asks first.
            asked = lambda: self.shown.text(17, 23, 27) == "Exit to DOS without saving?"
            wait_for(lambda: "after" in self.log_since(0) or asked(), LIMIT_S)
            if asked():
                self.key("y")
        if not wait_for(lambda: "after" in self.log_since(0), LIMIT_S):
            raise RuntimeError(f"zolcfg did not end within {LIMIT_S} s after Files, Exit")
        self.after = self.key_bytes("alt+z", LIMIT_S)
        if ended:
            status, seen = self.clicks
            try:
                sent = self.path.after_click()
                self.clicks = ("FAIL" if sent else status,
                               seen + f"; a click after exit sent {sent or 'nothing'}")
            except clicks.ClickError as e:
                self.clicks = ("FAIL", seen + f"; after exit: {e}")
        self.key("q")

    def run(self):
        if shutil.which(self.term.binary) is None:
            self.skipped = f"{self.term.binary} is not installed (package {self.term.package})"
            return
        try:
            self.start_display()
            why = self.start_terminal()
            if why:
                self.skipped = why
                return
            self.click_start()
            self.menu_test()
            self.keypad_enter_test()
            for name, expected in KEYS:
                if self.opts.only and name not in self.opts.only:
                    continue
                self.hot_key_test(name, expected)
            self.after_test(self.click_test())
        except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
            self.failed = str(e)
        finally:
            self.stop()


# sway's settings for a Wayland terminal: one output, the window filling it without a
# border, no X server.
WAYLAND_SIZE = (1280, 1024)
SWAY_CONFIG = """output HEADLESS-1 resolution %dx%d
default_border none
xwayland disable
""" % WAYLAND_SIZE


class WaylandRun(Run):
    """A Wayland terminal under a headless sway of its own; keys go in through a
    virtual keyboard and clicks through a virtual pointer of the compositor
    (wlpointer), photographs come from grim. sway refuses to run as root: it runs in a
    user namespace of its own, where it cannot become root again but still owns the
    files it makes."""

    def start_display(self):
        self.runtime = os.path.join(self.dir, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        env = {"PATH": os.environ["PATH"], "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "LANG": "C.UTF-8"}
        sway = subprocess.Popen(["unshare", "--user", "sway", "-c", config], env=env,
                                stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.dir, "sway.log"), "w"))
        self.procs.append(sway)
        socket = os.path.join(self.runtime, "wayland-1")
        if not wait_for(lambda: os.path.exists(socket) or sway.poll() is not None, LIMIT_S) or \
                sway.poll() is not None:
            raise RuntimeError("sway did not start; see " + os.path.join(self.dir, "sway.log"))
        self.display = "wayland-1"
        self.vpointer = wlpointer.VirtualPointer(socket, *WAYLAND_SIZE)
        self.vkeyboard = wlpointer.VirtualKeyboard(socket)

    def stop(self):
        for device in ("vpointer", "vkeyboard"):
            if getattr(self, device, None):
                getattr(self, device).close()
        super().stop()

    def pointer(self, x, y, button):
        if button == clicks.WHEEL_UP:
            self.vpointer.wheel(x, y, -1)
        else:
            self.vpointer.click(x, y)

    def photograph(self):
        data = subprocess.run(["grim", "-t", "ppm", "-"], capture_output=True, check=True,
                              env=self.wayland_env()).stdout
        return clicks.ppm_rows(data)

    def wayland_env(self):
        return {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": self.display}

    def env(self):
        env = super().env()
        del env["DISPLAY"]
        env.update(WAYLAND_DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime)
        return env

    def focus(self):
        return None  # the only window of the output has the keyboard

    def key(self, name):
        """The key through the run's one virtual keyboard (wlpointer.VirtualKeyboard):
        modifiers down, the key, modifiers up; the right Shift by its own key."""
        self.vkeyboard.key(name)


def print_report(runs, out):
    lines = ["| terminal | key | bytes sent | zolcfg took | name | expected | result | note |",
             "|---|---|---|---|---|---|---|---|"]
    for r in runs:
        for key, sent, got, label, want, status, note in r.rows:
            lines.append(f"| {r.term.name} | {key} | {sent or '-'} | {got} | {label} | {want} "
                         f"| {status} | {note} |")
    lines += ["", "| terminal | click | at pixel | terminal sent | zolcfg showed | result |",
              "|---|---|---|---|---|---|"]
    for r in runs:
        for step, pixel, sent, shown, status in (r.path.steps if r.path else []):
            lines.append(f"| {r.term.name} | {step} | {pixel or '-'} | {sent or '-'} "
                         f"| {shown or '-'} | {status} |")
    text = "\n".join(lines)
    print(text)
    with open(out, "w") as f:
        f.write(text + "\n")


def report_readers(read, out, passed, failed):
    """The screen readers' table (readers.py), and one check for each reader."""
    if not read:
        return passed, failed
    lines = ["| reader | keys | heard or shown | expected | result | note |",
             "|---|---|---|---|---|---|"]
    lines += [f"| {' | '.join(row)} |" for name in readers.READERS for row in read[name][0]]
    print("\n".join(lines))
    with open(os.path.join(out, "results.md"), "a") as f:
        f.write("\n" + "\n".join(lines) + "\n")
    for name in readers.READERS:
        rows, failure = read[name]
        bad = [row for row in rows if row[4] != "PASS"]
        if failure:
            print(f"FAIL {name}: {failure}")
        ok = rows and not bad and not failure
        print(f"{'RAN ' if ok else 'FAIL'} {name}: {len(rows)} steps, {len(bad)} failed")
        passed, failed = passed + bool(ok), failed + (not ok)
    return passed, failed


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zolcfg", required=True)
    p.add_argument("--makedemo", required=True)
    p.add_argument("--screen", required=True, help="zolcfg_screen: the emulated screen after keys")
    p.add_argument("--out", required=True, help="folder for logs and the result table")
    p.add_argument("--terminal", action="append", help="only these terminals")
    p.add_argument("--only", action="append", help="only these keys")
    opts = p.parse_args()
    opts.zolcfg = os.path.abspath(opts.zolcfg)
    opts.makedemo = os.path.abspath(opts.makedemo)
    opts.screen = os.path.abspath(opts.screen)
    os.makedirs(opts.out, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="run-", dir=os.path.abspath(opts.out))
    # The main menu's highlight, where the click paths find the cells on the X screen.
    opts.highlight = clicks.highlight_cells(console.emulated(opts, workdir, []))
    if opts.highlight is None:
        print("FAIL: the main menu has no one rectangle of highlighted cells to find")
        return 1
    began = time.monotonic()
    runs = [(WaylandRun if t.wayland else Run)(t, opts, workdir) for t in terminals()
            if not opts.terminal or t.name in opts.terminal]
    consoled = {}

    def run_console():
        consoled["rows"], consoled["skipped"], consoled["failed"] = console.run(opts, opts.out)

    read = {}

    def run_readers():
        read.update(readers.run(opts, opts.out))

    vfated = []  # Linux's vfat judges FAT32 and long names (tests/realterm/vfat.py)
    threads = [threading.Thread(target=r.run) for r in runs]
    if not opts.terminal or "console" in opts.terminal:
        threads.append(threading.Thread(target=run_console))
    if not opts.terminal or "readers" in opts.terminal:
        threads.append(threading.Thread(target=run_readers))
    if not opts.terminal or "vfat" in opts.terminal:
        threads.append(threading.Thread(target=lambda: vfated.append(vfat.run(opts, opts.out))))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print_report(runs, os.path.join(opts.out, "results.md"))
    passed = failed = skipped = 0
    if consoled:
        lines = ["| console | key | zolcfg took | expected | result | note |",
                 "|---|---|---|---|---|---|"]
        lines += [f"| {' | '.join(row)} |" for row in consoled["rows"]]
        print("\n".join(lines))
        with open(os.path.join(opts.out, "results.md"), "a") as f:
            f.write("\n" + "\n".join(lines) + "\n")
        bad = [row for row in consoled["rows"] if row[4] != "PASS"]
        if consoled["skipped"] and "console" in KNOWN_LIMITS:
            skipped += 1
            print(f"SKIPPED the Linux console: {KNOWN_LIMITS['console']} (a known limit)")
        elif consoled["skipped"]:
            failed += 1
            print(f"FAIL the Linux console: skipped, and not a known limit: {consoled['skipped']}")
        else:
            if consoled["failed"]:
                print(f"FAIL the Linux console: {consoled['failed']}")
            print(f"{'FAIL' if bad or consoled['failed'] else 'RAN '} the Linux console: "
                  f"{len(consoled['rows'])} cases (built-in and console-data's us keymaps), {len(bad)} failed")
            failed += 1 if bad or consoled["failed"] else 0
            passed += 0 if bad or consoled["failed"] else 1
    passed, failed = report_readers(read, opts.out, passed, failed)
    for result in vfated:
        ran, broke = vfat.report(result, os.path.join(opts.out, "results.md"))
        passed, failed = passed + ran, failed + broke
    for r in runs:
        limit = KNOWN_LIMITS.get(r.term.name)
        if r.skipped and limit:
            skipped += 1
            print(f"SKIPPED {r.term.name}: {limit} (a known limit; here: {r.skipped})")
            continue
        if r.skipped:
            failed += 1
            print(f"FAIL {r.term.name}: did not run, and that is not a known limit: {r.skipped}")
            continue
        alt = [row[1] for row in r.rows if row[0] == "alt+z"]
        if alt and alt[0] == "7a":
            # The terminal itself lost Alt (and, as seen, Ctrl): a fault of the X test
            # set-up, not of zolcfg, but no key with a modifier can be judged.
            if limit:
                skipped += 1
                print(f"SKIPPED {r.term.name} keys: {limit} (a known limit; Alt+z arrived as z)")
            else:
                failed += 1
                print(f"FAIL {r.term.name}: it did not see the modifiers of XTEST key events "
                      "(Alt+z arrived as z), and that is not a known limit")
            continue
        bad = [row for row in r.rows if row[5] not in ("PASS", "KEPT")]
        if r.term.name == "xterm" and r.after is not None and r.after != "c3 ba":
            bad.append(("after exit", r.after))
            print(f"FAIL {r.term.name}: after exit Alt+z sent {r.after!r}, not xterm's own c3 ba")
        if r.failed:
            bad.append(("run", r.failed))
            print(f"FAIL {r.term.name}: {r.failed} (logs in {r.dir})")
        print(f"{'FAIL' if bad else 'RAN '} {r.term.name}: {len(r.rows)} cases, "
              f"{len(bad)} failed" + (f"; after exit Alt+z sent {r.after}" if r.after else ""))
        failed += 1 if bad else 0
        passed += 0 if bad else 1
    # The click paths, one check each; they need no modifier keys.
    for r in runs:
        if r.skipped:
            continue
        status, seen = r.clicks or ("FAIL", "not run: " + (r.failed or "the run broke off"))
        where = f" ({r.path.geometry})" if r.path else ""
        print(f"{'RAN ' if status == 'PASS' else status} {r.term.name} clicks{where}: {seen}")
        passed += status == "PASS"
        failed += status == "FAIL"
        skipped += status == "SKIPPED"
    print(f"real terminals in {time.monotonic() - began:.0f} s")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
