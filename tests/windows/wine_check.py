#!/usr/bin/env python3
"""zolcfg built for Windows, tested under Wine (make test-windows, a step of make check).

1. The unit tests built for Windows (BUILD/tests/*_tests.exe), each GoogleTest test one
   check.
2. zolcfg.exe from a script: --show, --get, --set, --json, --image and their exit codes
   and messages, PATH with ';', the program's own directory, a name beyond ASCII, a
   read-only file; disk images checked with mtools and fsck.fat.
3. zolcfg.exe in Wine's console over a terminal (tmux): the start-up screen, every menu
   item and dialog, Save and Get on a file, the question before leaving unsaved.
4. The hot key capture in Wine's own console window (wineconsole) under Xvfb, with real
   X key events from xdotool: a terminal cannot carry a modifier's side, Wine's window
   hands it on as key records, so left and right Shift, Ctrl and Alt are proved there,
   each read back from the ZOL.EXE that zolcfg saves.

Everything lives in one temporary directory under TMPDIR: the Wine prefix, HOME, the
files; the prefix's wineserver is stopped and the directory removed at the end, however
the run ends. Prints one line per check that failed and ends with
"N passed, N failed, N skipped".
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Existing unit tests whose expectations are POSIX's, not built into a Windows check:
# GoogleTest name -> why. Windows' file names ignore case, so a named ZOL.EXE is shown as
# it was typed ("dos/zol.exe"), where POSIX shows the name the directory holds.
NOT_FOR_WINDOWS = {
    "Causes.TheNamedFileIsTheOnlyOneGetAndSaveUse":
        "Windows ignores case: a named file is shown as typed",
    "StartUp.TheFileGetWouldReadIsReadAtStartWithGetsWindows":
        "Windows ignores case: a named file is shown as typed",
    "CauseWords.MessagesForStandardErrorNameTheFileAndTheCause":
        "zolcfg's own directory is a Windows path (Z:\\...), not one that begins with /",
}

# The keys of the hot key capture in Wine's console window: xdotool's modifiers (X key
# codes of the standard keymap where the key name would press another key too, as
# xdotool's Shift_R does), the key, and the shift byte and scan code zolcfg must store.
# The menu bar's row (row 8) as the screen shows it.
BAR = "   \u2551 Hot key  Colors  Sound or windows  Marker position  Tsr handling  Files \u2551"

RIGHT_SHIFT, LEFT_SHIFT, RIGHT_CTRL, RIGHT_ALT = "62", "50", "105", "108"
CAPTURES = [
    ("right Shift+F1", [RIGHT_SHIFT], "F1", 1, 59),
    ("left Shift+F2", [LEFT_SHIFT], "F2", 2, 60),
    ("both Shifts+F5", [LEFT_SHIFT, RIGHT_SHIFT], "F5", 3, 63),
    ("right Ctrl+F3", [RIGHT_CTRL], "F3", 4, 61),
    ("left Ctrl+F4", ["Control_L"], "F4", 4, 62),
    ("right Alt+Z", [RIGHT_ALT], "z", 8, 44),
    ("left Alt+X", ["Alt_L"], "x", 8, 45),
    ("right Shift+Z", [RIGHT_SHIFT], "z", 1, 44),
]


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed.append(name)
            print(f"FAILED {name}" + (f": {detail}" if detail else ""), flush=True)
        return ok


def wait_for(test, seconds, step=0.1):
    end = time.monotonic() + seconds
    while True:
        if test():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(step)


class Wine:
    def __init__(self, root):
        self.root = root
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.join(root, "prefix"),
            "WINEDEBUG": "-all",
            # No Mono, no Gecko, no menu entries in the desktop's folders.
            "WINEDLLOVERRIDES": "mscoree=;mshtml=;winemenubuilder.exe=",
            "HOME": os.path.join(root, "home"),
            # Where the wineserver keeps its socket, removed with the rest.
            "TMPDIR": os.path.join(root, "tmp"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.env.pop("DISPLAY", None)
        os.makedirs(self.env["HOME"])
        os.makedirs(self.env["TMPDIR"])

    def boot(self):
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)

    def run(self, args, cwd, extra=None, timeout=120):
        env = dict(self.env)
        env.update(extra or {})
        return subprocess.run(["wine", *args], cwd=cwd, env=env, capture_output=True, timeout=timeout)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


def windows_path(path):
    """A Linux path as Wine's drive Z: names it."""
    return "Z:" + path.replace("/", "\\")


def text(out):
    return out.decode("utf-8", "replace").replace("\r\n", "\n")


# --- 1. The unit tests ----------------------------------------------------------------
def unit_tests(c, wine, build, root):
    tests = sorted(f for f in os.listdir(os.path.join(build, "tests")) if f.endswith("_tests.exe"))
    c.check("unit test programs built", len(tests) >= 7, ", ".join(tests))
    work = os.path.join(root, "unit")
    os.makedirs(work)
    left_out = "-" + ":".join(NOT_FOR_WINDOWS)
    for t in tests:
        r = wine.run([os.path.join(build, "tests", t), "--gtest_filter=" + left_out], work,
                     {"ZOLCFG_TEST_TMP": windows_path(work)}, timeout=600)
        out = text(r.stdout)
        ran = 0
        for line in out.splitlines():
            if line.startswith("[       OK ]"):
                ran += 1
                c.check(line.split()[3], True)
            elif line.startswith("[  FAILED  ]") and "(" in line and "ms)" in line:
                ran += 1
                c.check(t + " " + line.split()[3], False, "see the log above")
        if r.returncode != 0 or ran == 0:
            c.check(t + " ran to its end", False, f"exit {r.returncode}\n{out[-3000:]}")
        if r.returncode != 0:
            print(out[-6000:])
    for name, why in NOT_FOR_WINDOWS.items():
        print(f"not a Windows test: {name}: {why}")


# --- 2. From a script -------------------------------------------------------------------
def command_line(c, wine, build, root):
    exe = os.path.join(build, "zolcfg.exe")
    work = os.path.join(root, "cli")
    os.makedirs(work)
    r = wine.run([os.path.join(build, "makedemoexe.exe"), "ZOL.EXE"], work)
    c.check("demo ZOL.EXE made", r.returncode == 0 and os.path.exists(os.path.join(work, "ZOL.EXE")))

    def z(*args, cwd=work, extra=None):
        return wine.run([exe, *args], cwd, extra)

    r = z("--show")
    out = text(r.stdout)
    c.check("--show exits 0", r.returncode == 0, text(r.stderr))
    c.check("--show prints the settings", "# settings read from ZOL.EXE\nHotKey='<Alt>Z'\nHotKeyScan=44\n" in out, out)
    c.check("--show ends its lines as Windows does", b"\r\n" in r.stdout)
    r = z("--show", "--json")
    try:
        shown = json.loads(text(r.stdout))
    except ValueError:
        shown = {}
    c.check("--show --json is one JSON object", shown.get("HotKeyScan") == 44 and shown.get("SwapMode") is True,
            text(r.stdout))
    r = z("--set", "HotKey=Ctrl+Q", "MarkCol=9")
    c.check("--set exits 0", r.returncode == 0, text(r.stderr))
    r = z("--get", "HotKey", "HotKeyShift", "MarkCol")
    c.check("--get reads back what --set wrote", text(r.stdout) == "<Ctrl>Q\n4\n9\n", text(r.stdout))
    r = z("--set", "MarkCol=10", "--dry-run")
    c.check("--dry-run says what would change", r.returncode == 0 and text(r.stdout) == "MarkCol: 9 -> 10\n",
            text(r.stdout))
    before = open(os.path.join(work, "ZOL.EXE"), "rb").read()
    r = z("--set", "Bogus=1")
    c.check("an unknown setting exits 2", r.returncode == 2, str(r.returncode))
    c.check("with one line on standard error",
            text(r.stderr).startswith("zolcfg: ") and text(r.stderr).count("\n") == 1, text(r.stderr))
    r = z("--set", "MarkCol=100")
    c.check("a value out of range exits 2 and names the range",
            r.returncode == 2 and "0 to 99" in text(r.stderr), text(r.stderr))
    c.check("and the file is as it was", open(os.path.join(work, "ZOL.EXE"), "rb").read() == before)
    r = z("--show", "--file", windows_path(os.path.join(work, "none", "ZOL.EXE")))
    c.check("a missing file exits 1 with its name", r.returncode == 1 and "no such file" in text(r.stderr),
            text(r.stderr))

    # Read-only, as the attribute says.
    wine.run(["cmd", "/c", "attrib", "+r", "ZOL.EXE"], work)
    r = z("--set", "MarkCol=11")
    c.check("a read-only ZOL.EXE is refused", r.returncode == 1 and text(r.stderr) == "zolcfg: ZOL.EXE: read-only\n",
            text(r.stderr))
    r = z("--get", "MarkCol")
    c.check("and still shown", r.returncode == 0 and text(r.stdout) == "9\n", text(r.stdout))
    wine.run(["cmd", "/c", "attrib", "-r", "ZOL.EXE"], work)

    # PATH with ';', the program's own directory, a name beyond ASCII.
    empty = os.path.join(work, "empty")
    far = os.path.join(work, "J\u00f6rg \u65e5\u672c")
    own = os.path.join(work, "own")
    for d in (empty, far, own):
        os.makedirs(d)
    shutil.copy(os.path.join(work, "ZOL.EXE"), os.path.join(far, "ZOL.EXE"))
    r = z("--show", cwd=empty, extra={"WINEPATH": windows_path(empty) + ";;" + windows_path(far)})
    first = text(r.stdout).split("\n", 1)[0]
    c.check("Get looks along PATH split at ';'", r.returncode == 0 and first.startswith("# settings read from Z:\\")
            and first.endswith("\\ZOL.EXE"), first + text(r.stderr))
    r = z("--set", "MarkRow=7", "--file", windows_path(far))
    c.check("a directory named beyond ASCII", r.returncode == 0, text(r.stderr))
    r = z("--get", "MarkRow", "--file", windows_path(os.path.join(far, "ZOL.EXE")))
    c.check("is read back", text(r.stdout) == "7\n", text(r.stdout) + text(r.stderr))
    shutil.copy(exe, os.path.join(own, "zolcfg.exe"))
    shutil.copy(os.path.join(work, "ZOL.EXE"), os.path.join(own, "ZOL.EXE"))
    r = wine.run([os.path.join(own, "zolcfg.exe"), "--show"], empty)
    first = text(r.stdout).split("\n", 1)[0]
    c.check("Get looks in the program's own directory", r.returncode == 0 and first.endswith("\\own\\ZOL.EXE"),
            first + text(r.stderr))

    objdump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in objdump.splitlines() if "DLL Name:" in line}
    c.check("zolcfg.exe is static: it needs no DLL but Windows' own",
            dlls and dlls <= {"kernel32.dll", "msvcrt.dll", "shell32.dll"}, str(dlls))

    r = z("--help")
    c.check("--help says what differs on Windows", r.returncode == 0 and "Windows" in text(r.stdout))

    # A disk image: a FAT12 floppy made and checked with tools no one here wrote.
    img = os.path.join(work, "floppy.img")
    subprocess.run(["mkfs.fat", "-C", img, "1440"], check=True, capture_output=True)
    subprocess.run(["mmd", "-i", img, "::ZOL"], check=True, capture_output=True)
    subprocess.run(["mcopy", "-i", img, os.path.join(work, "ZOL.EXE"), "::ZOL/ZOL.EXE"], check=True,
                   capture_output=True)
    r = z("--get", "HotKey", "--image", windows_path(img))
    c.check("--image reads the ZOL.EXE inside", r.returncode == 0 and text(r.stdout) == "<Ctrl>Q\n",
            text(r.stdout) + text(r.stderr))
    r = z("--set", "SoundNotify=sound", "--image", windows_path(img), "--file", "/ZOL/ZOL.EXE")
    c.check("--set --image exits 0", r.returncode == 0, text(r.stderr))
    inside = subprocess.run(["mtype", "-i", img, "::ZOL/ZOL.EXE"], capture_output=True).stdout
    outside = open(os.path.join(work, "ZOL.EXE"), "rb").read()
    diff = [i for i in range(min(len(inside), len(outside))) if inside[i] != outside[i]]
    c.check("the image's file changed in one byte alone", len(inside) == len(outside) and len(diff) == 1,
            str(diff))
    r = z("--get", "SoundNotify", "--image", windows_path(img))
    c.check("the one that --set changed", text(r.stdout) == "sound\n", text(r.stdout) + text(r.stderr))
    fsck = subprocess.run(["fsck.fat", "-n", img], capture_output=True)
    c.check("fsck.fat finds the image clean", fsck.returncode == 0, text(fsck.stdout))


# --- 3. Wine's console over a terminal ---------------------------------------------------
class Tmux:
    started = 0

    def __init__(self, root, wine, cwd, exe):
        # A server of its own each time: one just killed may still hold its socket.
        Tmux.started += 1
        self.sock = os.path.join(root, f"tmux-{Tmux.started}.sock")
        env = " ".join(f"{k}='{v}'" for k, v in wine.env.items()
                       if k.startswith("WINE") or k in ("HOME", "TMPDIR", "LANG", "LC_ALL"))
        cmd = f"cd '{cwd}' && env {env} wine '{exe}'; echo EXIT=$?; sleep 600"
        subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                        cmd], check=True)

    def screen(self):
        return subprocess.run(["tmux", "-S", self.sock, "capture-pane", "-p"], capture_output=True,
                              text=True).stdout

    def keys(self, *keys):
        for k in keys:
            subprocess.run(["tmux", "-S", self.sock, "send-keys", k], check=True)
            time.sleep(0.3)

    def shows(self, what, seconds=10):
        return wait_for(lambda: what in self.screen(), seconds)

    def kill(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], stderr=subprocess.DEVNULL)


def console_over_terminal(c, wine, build, root):
    exe = os.path.join(build, "zolcfg.exe")
    work = os.path.join(root, "tty")
    os.makedirs(work)
    wine.run([os.path.join(build, "makedemoexe.exe"), "ZOL.EXE"], work)
    t = Tmux(root, wine, work, exe)
    try:
        c.check("the start-up screen", t.shows("ZOL Configuration Program Ver 1.0", 60), t.screen())

        # Start-up reads ZOL.EXE with Get's window, a second long; then the menu.
        def menu_shown():
            rows = t.screen().splitlines()
            return (len(rows) >= 9 and "Hot key  Colors  Sound or windows  Marker position  Tsr handling  Files"
                    in rows[7] and rows[5].startswith("Define your special Hot Key that pops up ZOL")
                    and "\u2550" not in "".join(rows[9:]))
        c.check("the bar and its help line after the start-up Get", wait_for(menu_shown, 15), t.screen())
        s = t.screen().splitlines()
        c.check("the title box in rows 1 to 4", s[0].startswith("\u2552") and s[3].startswith("\u2558")
                and "ZOL Configuration Program Ver 1.0 (c) 1991" in s[1], t.screen())
        # Every item: its first letter opens it, its dialog shows, its own key leaves.
        dialogs = [
            ("Hot key", ["h"], "Enter Your Hot Key Selection", ["M-q", "y"], "Your choice is <Alt>Q"),
            ("Colors", ["c"], "This is a sample of the help", ["Up", "Escape"], None),
            ("Sound or windows", ["s"], "Want to display results on screen? [Y]", ["n"], None),
            ("Marker position", ["m"], "Marker Block Defaults", ["Escape"], None),
            ("Swap memory or full TSR?", ["t", "s"], "Do you want to use Swap mode? [Y]", ["y"], None),
            ("Force to disk swap?", ["t", "f"], "Use Disk Swapping Only Mode? [N]", ["n"], None),
        ]
        for name, open_keys, shown, leave_keys, after in dialogs:
            t.keys(*open_keys)
            c.check(f"{name} opens", t.shows(shown), t.screen())
            if after:
                t.keys(leave_keys[0])
                c.check(f"{name} takes its key", t.shows(after), t.screen())
                leave_keys = leave_keys[1:]
            t.keys(*leave_keys)
            c.check(f"{name} closes", wait_for(lambda: shown not in t.screen(), 5), t.screen())
        t.keys("f")
        c.check("the Files pull-down", t.shows("Exit to DOS"), t.screen())
        t.keys("s")
        c.check("Save's window", t.shows("Patching the ZOL.EXE file"), t.screen())
        wait_for(lambda: "Patching" not in t.screen(), 5)
        r = wine.run([exe, "--get", "HotKey", "SoundNotify", "AllowEms", "MarkFore"], work)
        saved = text(r.stdout).split("\n")
        c.check("Save wrote the dialogs' changes", saved[:3] == ["<Alt>Q", "sound", "yes"] and saved[3] != "black",
                text(r.stdout))
        r = wine.run([exe, "--set", "HotKey=Ctrl+F1"], work)
        t.keys("f", "g")
        c.check("Get's window", t.shows("Reading the ZOL.EXE defaults"), t.screen())
        wait_for(lambda: "Reading" not in t.screen(), 5)
        t.keys("h")
        c.check("Get read the file", t.shows("Your present Hot Key is <Ctrl><F1>"), t.screen())
        t.keys("Enter", "y")
        c.check("a key without Shift, Ctrl or Alt keeps it",
                wait_for(lambda: "Enter Your Hot Key" not in t.screen(), 5), t.screen())
        t.keys("s", "y", "f", "e")
        c.check("leaving unsaved asks first", t.shows("Exit to DOS without saving? [N]"), t.screen())
        t.keys("y")
        c.check("Exit to DOS ends with 0", t.shows("EXIT=0", 15), t.screen())
        r = wine.run([exe, "--get", "SoundNotify"], work)
        c.check("leaving unsaved changed nothing", text(r.stdout) == "sound\n", text(r.stdout))
    finally:
        t.kill()
    # Ctrl+C, which Wine's console over a terminal turns into the console's Ctrl+C
    # event: zolcfg gives the console back and ends with Windows' status for it
    # (STATUS_CONTROL_C_EXIT, whose low byte the shell sees).
    t = Tmux(root, wine, work, exe)
    try:
        c.check("a second start", t.shows("Define your special Hot Key", 60), t.screen())
        t.keys("C-c")
        c.check("Ctrl+C as an event ends it with its status", t.shows("EXIT=58", 15), t.screen())
    finally:
        t.kill()


# --- 4. Wine's console window under Xvfb ---------------------------------------------------
def console_window(c, wine, build, root):
    exe = os.path.join(build, "zolcfg.exe")
    work = os.path.join(root, "window")
    os.makedirs(work)
    wine.run([os.path.join(build, "makedemoexe.exe"), "ZOL.EXE"], work)
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 32).decode().strip()
    os.close(read)
    display = ":" + number
    env = dict(wine.env, DISPLAY=display)
    console = None

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)

    def stored():
        r = wine.run([exe, "--get", "HotKeyShift", "HotKeyScan"], work)
        return text(r.stdout)

    try:
        c.check("Xvfb started", number.isdigit(), number)
        log = open(os.path.join(root, "wineconsole.log"), "wb")
        console = subprocess.Popen(["wineconsole", exe], cwd=work, env=env, stdout=log, stderr=log,
                                   start_new_session=True)
        window = ""

        def found():
            nonlocal window
            window = xdo("search", "--name", "^zolcfg$").stdout.split("\n")[0]
            return window != ""
        if not c.check("wineconsole shows zolcfg's window", wait_for(found, 60),
                       "windows: " + xdo("search", "--name", ".").stdout.replace("\n", " ")
                       + f"; exit {console.poll()}; " + open(os.path.join(root, "wineconsole.log")).read()):
            return
        xdo("windowfocus", "--sync", window)
        time.sleep(2)
        for name, mods, key, shift, scan in CAPTURES:
            before = stored()
            xdo("key", "h")
            time.sleep(0.8)
            xdo("keydown", *mods)
            time.sleep(0.1)
            xdo("key", key)
            xdo("keyup", *reversed(mods))
            time.sleep(0.5)
            xdo("key", "y")
            time.sleep(0.5)
            xdo("key", "f")
            time.sleep(0.3)
            xdo("key", "s")
            want = f"{shift}\n{scan}\n"
            got = want if wait_for(lambda: stored() == want, 8, 0.5) else stored()
            c.check(f"the capture of {name} stores shift {shift}, scan {scan}", got == want,
                    f"stored {got!r}, before {before!r}")
            time.sleep(1.2)
        # The mouse: a click on Files in the bar opens its pull-down, one on Exit to
        # DOS leaves. Cells from the window's size, 80x25 cells without a frame.
        geometry = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", window).stdout.split())
        x0, y0 = int(geometry["X"]), int(geometry["Y"])
        cw, ch = int(geometry["WIDTH"]) / 80, int(geometry["HEIGHT"]) / 25

        def click(row, col):
            xdo("mousemove", str(int(x0 + (col - 0.5) * cw)), str(int(y0 + (row - 0.5) * ch)))
            time.sleep(0.2)
            xdo("click", "1")
            time.sleep(0.8)
        click(8, BAR.index("Files") + 3)
        click(12, 63)
        try:
            console.wait(15)
            c.check("clicks on Files and Exit to DOS end it", True)
        except subprocess.TimeoutExpired:
            c.check("clicks on Files and Exit to DOS end it", False, str(geometry))
            xdo("key", "Escape")
            time.sleep(1.5)
            xdo("key", "f")
            time.sleep(0.3)
            xdo("key", "e")
        try:
            console.wait(30)
            c.check("the console window's zolcfg ends", True)
        except subprocess.TimeoutExpired:
            c.check("the console window's zolcfg ends", False)
    finally:
        if console and console.poll() is None:
            os.killpg(console.pid, signal.SIGKILL)
            console.wait()
        xvfb.terminate()
        xvfb.wait()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    p.add_argument("--build", required=True, help="the Windows build with its tests (build/wintest)")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    c = Checks()
    root = tempfile.mkdtemp(prefix="zolcfg-wine-")
    wine = Wine(root)
    try:
        wine.boot()
        for part in (unit_tests, command_line, console_over_terminal, console_window):
            try:
                part(c, wine, build, root)
            except Exception as e:  # a part that breaks fails, the others still run
                c.check(part.__name__, False, repr(e))
    finally:
        wine.stop()
        shutil.rmtree(root, ignore_errors=True)
    print(f"{c.passed} passed, {len(c.failed)} failed, 0 skipped")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
