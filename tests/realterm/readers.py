#!/usr/bin/python3
"""Screen readers reading zolcfg: Speakup and BRLTTY on the Linux console of Debian's
kernel in QEMU (boots of console.py's harness), Fenrir in its terminal mode in tmux.

One table per reader: a step's keys, then what the reader must give after them:
the words Speakup says or Fenrir speaks, in order, or the text BRLTTY's 40-cell
braille line shows. The expected texts are the screens' own (the dialogs' strings),
and each is first found on the screen zolcfg itself holds after the same keys
(zolcfg_screen); the reader's output is compared word for word, so that a word
glued to the next or cut in two fails.

- Speakup: speakup.ko and speakup_soft.ko from the kernel package; what it would say
  comes out of /dev/softsynth, copied to the second serial port. Keypad * first turns
  its cursor mode to highlight tracking.
- BRLTTY: Debian's brltty (binary, libraries, the tt and lx drivers, its tables)
  copied into the initramfs; its tt driver draws the braille line as text on the
  second serial port, read back through pyte.
- Fenrir: `fenrir -e` in a tmux of its own, speech through its generic driver into
  a file, zolcfg started with --no-explode: it must read each window once, with no
  utterance made of frame lines alone (each step of a growing window gives one).
"""
import configparser
import gzip
import os
import re
import shutil
import stat
import subprocess
import threading
import time

import console
from clicks import LIMIT_S

# What the readers leave unsaid and a screen shows: brackets, and characters outside
# printable ASCII (the frames' lines); taken as blanks on both sides.
UNSAID = re.compile(r"[\[\]()<>{}]|[^\x21-\x7e]")


def words(text):
    """The words of a text as compared here: runs between blanks, without UNSAID
    and without runs that hold no letter or digit (Fenrir's commas for empty lines);
    a run of one punctuation mark counts as one ("Key..." is said "Key.")."""
    text = re.sub(r"([^\w\s])\1+", r"\1", UNSAID.sub(" ", text))
    return [w for w in text.split() if any(c.isalnum() for c in w)]


def missing_phrase(heard, phrases):
    """The first of phrases not heard, whole and in order after the one before it, in
    the words heard; None when all were."""
    at = 0
    for phrase in phrases:
        want = words(phrase)
        for start in range(at, len(heard) - len(want) + 1):
            if heard[start:start + len(want)] == want:
                at = start + len(want)
                break
        else:
            return phrase
    return None


# The screens' texts the tables expect, as the dialogs write them, and where texts
# stand that a step waits to see go.
TSR_HELP = "Use swap method (only 7k resident) or full TSR mode (about 70k)"
TSR_PULL_DOWN = ["Swap memory or full TSR?", "Force to disk swap?"]
SWAP_QUESTION = ["[ Swap or Full TSR ]", "Do you want to use Swap mode? [Y]"]
SWAP_QUESTION_AT = (17, 23, "Do you want to use Swap mode?")
HOT_KEY_REQUEST = ["[ Enter Your Hot Key Selection ]", "Your present Hot Key is <Alt>Z",
                   "Enter your new Hot Key..."]
HOT_KEY_REQUEST_AT = (17, 36, "Enter your new Hot Key...")
HOT_KEY_QUESTION = ["Your choice is <Ctrl><F3>", "Is this correct? [Y]"]
MARKER_DIALOG = ["[ Marker Block Defaults ]", "Column: 5", "Row: 15", "Width: 26",
                 "[ Press Esc to save ]"]
MARKER_DIALOG_AT = (14, 25, "[ Press Esc to save ]")
HELP_SAMPLE = ["This is a sample of the help", "screen colors."]
MARK_SAMPLE = "This is a sample of the marking block"
MARK_SAMPLE_AT = (9, 8, MARK_SAMPLE)
COLOUR_DIALOG = HELP_SAMPLE + [MARK_SAMPLE, "Marking Block", "Use up arrow key to change",
                               "the foreground color and the", "down arrow key to change the",
                               "background color.", "Help Window", "Use left arrow key to change",
                               "the foreground color and the", "rightarrow key to change the",
                               "background color.", "Press <Esc> to save"]
HOT_KEY_HELP = "Define your special Hot Key that pops up ZOL"
COLOURS_HELP = "Change the colors of the help window and marking block"


# zolcfg_screen's names of the keys the tables type (QEMU's names, tmux's names).
SCREEN_KEYS = {"esc": "Esc", "Escape": "Esc", "up": "Up", "Up": "Up", "down": "Down",
               "Down": "Down", "left": "Left", "Left": "Left", "right": "Right",
               "Right": "Right", "ctrl-f3": "Ctrl+F3", "C-F3": "Ctrl+F3"}
# Keys that go to the reader itself, not to zolcfg.
READER_KEYS = {"kp_multiply", "M-:"}


def screen_rows(opts, build, keys):
    """The rows of the screen zolcfg holds after keys, printable ASCII as it is and
    every other character as a blank."""
    names = [SCREEN_KEYS.get(k, k) for k in keys if k not in READER_KEYS]
    return ["".join(chr(c) if 0x20 <= c < 0x7f else " " for c, _ in row)
            for row in console.emulated(opts, build, names)]


def table_check(opts, build, reader, steps):
    """Each expected text of a table, as words in one row of zolcfg's own screen after
    its keys: the table holds the screens' texts, not what a reader made of them."""
    typed = []
    for keys, _, expected in steps:
        typed += keys
        rows = [words(r) for r in screen_rows(opts, build, typed)]
        for phrase in expected:
            if not any(missing_phrase(r, [phrase]) is None for r in rows):
                raise RuntimeError(f"{reader}: \"{phrase}\" is not on zolcfg's screen after "
                                   f"{' '.join(typed)}")


def wait_for(predicate, timeout_s):
    end = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(0.1)


# --- Speakup ------------------------------------------------------------------------

SPEAKUP_INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /speakup.ko
insmod /speakup_soft.ko start=1
cat /dev/softsynth > /dev/ttyS1 &
cd /work
export TERM=linux LANG=C.UTF-8
setsid -c /zolcfg <> /dev/tty1 >&0 2>&1
echo "zolcfg ended: $?" > /dev/ttyS0
poweroff -f
"""

# (keys as QEMU names them, the screen text that goes first, what Speakup must say
# after them in order); the screen text is waited for where Speakup has nothing to say.
SPEAKUP_STEPS = [
    (["right"], None, ["Colors"]),
    (["right"], None, ["Sound or windows"]),
    (["t"], None, [TSR_HELP, "Tsr handling"] + TSR_PULL_DOWN),
    (["s"], None, SWAP_QUESTION),
    (["y"], SWAP_QUESTION_AT, []),
    (["h"], None, HOT_KEY_REQUEST),
    (["ctrl-f3"], None, HOT_KEY_QUESTION),
    (["y"], HOT_KEY_REQUEST_AT, []),
    (["m"], None, MARKER_DIALOG),
    (["esc"], MARKER_DIALOG_AT, []),
    (["c"], None, COLOUR_DIALOG),
    (["up"], None, [MARK_SAMPLE]),
    (["left"], None, HELP_SAMPLE),
    (["down"], None, [MARK_SAMPLE]),
    (["esc"], MARK_SAMPLE_AT, []),
]

# Speakup's own announcement of the mode keypad * turns on.
HIGHLIGHT_TRACKING = "highlight tracking"


def speakup_text(data):
    """What Speakup says, from the bytes of /dev/softsynth: without its settings
    (Ctrl-A, a number and a letter) and its flush (Ctrl-X, sent at each key)."""
    text = data.decode("latin-1")
    return re.sub(r"\x01[+-]?\d*[A-Za-z]|\x18", " ", text)


# Keys the hot key dialog captures: held down until it asks about them, since zolcfg
# reads the console's shift state right after the key (console.Vm.hold).
CAPTURED_KEYS = {"ctrl-f3"}


def type_keys(vm, keys):
    for k in keys:
        if k in CAPTURED_KEYS:
            vm.hold(k, lambda: vm.text(20, 39, 16) == "Is this correct?")
        else:
            vm.key(k)


def wait_gone(vm, where):
    if where and not vm.wait_gone(*where):
        raise RuntimeError(f"the console still shows \"{where[2]}\"")


def fixture(files, opts):
    """A fresh fixture ZOL.EXE in files, the folder of one reader's run."""
    shutil.rmtree(files, ignore_errors=True)
    os.makedirs(files)
    exe = os.path.join(files, "ZOL.EXE")
    subprocess.run([opts.makedemo, exe], check=True)
    return exe


def speakup_initramfs(build, files, opts):
    """build: the console harness's folder (the kernel files); files: this run's."""
    exe = fixture(files, opts)
    f = stat.S_IFREG | 0o644
    entries = console.base_entries(SPEAKUP_INIT, opts.zolcfg, exe)
    for name in ("speakup.ko", "speakup_soft.ko"):
        module = console.kernel_file(build,
                                     f"lib/modules/*/kernel/drivers/accessibility/speakup/{name}")
        entries.append((name, f, open(module, "rb").read()))
    path = os.path.join(files, "initrd.cpio.gz")
    with gzip.open(path, "wb") as out:
        out.write(console.cpio(entries))
    return path


def run_speakup(opts, build, vmlinuz):
    """The Speakup table's rows: (reader, keys, heard, expected, result, note)."""
    files = os.path.join(build, "speakup-files")
    initrd = speakup_initramfs(build, files, opts)
    table_check(opts, files, "Speakup", SPEAKUP_STEPS)
    vm = console.Vm(build, vmlinuz, initrd, "speakup", serials=("speech.log",))
    speech = os.path.join(vm.dir, "speech.log")
    heard_from = lambda at: words(speakup_text(open(speech, "rb").read()[at:]))
    rows = []
    try:
        if not vm.wait_text(8, 6, "Hot key"):
            raise RuntimeError("zolcfg did not show its menu on the console")
        at = os.path.getsize(speech)
        vm.key("kp_multiply")
        if not wait_for(lambda: missing_phrase(heard_from(at), [HIGHLIGHT_TRACKING]) is None,
                        LIMIT_S):
            raise RuntimeError("Speakup did not turn to highlight tracking (keypad *)")
        for keys, gone, expected in SPEAKUP_STEPS:
            at = os.path.getsize(speech)
            type_keys(vm, keys)
            wait_gone(vm, gone)
            if not expected:
                continue
            wait_for(lambda: missing_phrase(heard_from(at), expected) is None, LIMIT_S)
            heard = heard_from(at)
            lost = missing_phrase(heard, expected)
            rows.append(("Speakup", " ".join(keys), " ".join(heard)[:160], " / ".join(expected),
                         "PASS" if lost is None else "FAIL",
                         "" if lost is None else f"not heard: \"{lost}\""))
    finally:
        vm.stop()
    return rows


# --- BRLTTY -------------------------------------------------------------------------

BRLTTY_INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
/usr/sbin/brltty -n -N -q -b tt -d serial:ttyS1 \\
  -B lines=1,columns=40,term=vt100,charset=UTF-8 -x lx -T en-us -s no -A none \\
  > /dev/ttyS0 2>&1 &
cd /work
export TERM=linux LANG=C.UTF-8
setsid -c /zolcfg <> /dev/tty1 >&0 2>&1
echo "zolcfg ended: $?" > /dev/ttyS0
poweroff -f
"""
# What BRLTTY needs of its package: the program, its braille driver (tt) and screen
# driver (lx, the Linux console), its tables, and the terminal description the tt
# driver draws with; the libraries they link come with them.
BRLTTY_PROGRAMS = ("/usr/sbin/brltty", "/lib/brltty/libbrlttybtt.so", "/lib/brltty/libbrlttyxlx.so")
BRLTTY_FILES = ("/etc/brltty", "/lib/terminfo/v/vt100")

# (keys, the screen text that goes before the next step, what the braille line must
# show: the line of the console's cursor, 40 cells of it).
BRLTTY_STEPS = [
    ([], None, ["Hot key  Colors  Sound or windows"]),
    (["t"], None, ["Swap memory or full TSR?"]),
    (["s"], None, ["Swap mode? [Y]"]),
    (["y"], SWAP_QUESTION_AT, []),
    (["h"], None, ["Enter"]),
    (["ctrl-f3"], None, ["this correct?  [Y]"]),
    (["y"], HOT_KEY_REQUEST_AT, []),
    (["m"], None, ["Column: 5   Row: 15"]),
    (["esc"], MARKER_DIALOG_AT, []),
    (["c"], None, ["This is a sample of the marking"]),
    (["left"], None, ["This is a sample of the help"]),
    (["up"], None, ["This is a sample of the marking"]),
    (["right"], None, ["This is a sample of the help"]),
    (["down"], None, ["This is a sample of the marking"]),
    (["esc"], MARK_SAMPLE_AT, []),
]


def brltty_entries():
    """The initramfs entries of BRLTTY: the files of BRLTTY_PROGRAMS and BRLTTY_FILES,
    the libraries ldd lists for the programs and the dynamic loader."""
    d, f, x = stat.S_IFDIR | 0o755, stat.S_IFREG | 0o644, stat.S_IFREG | 0o755
    paths = set(BRLTTY_PROGRAMS)
    for program in BRLTTY_PROGRAMS:
        listed = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
        paths |= set(re.findall(r"(?:=> |^\s*)(/\S+) \(0x", listed, re.M))
    for top in BRLTTY_FILES:
        for root, _, names in os.walk(top):
            paths |= {os.path.join(root, n) for n in names}
        if os.path.isfile(top):
            paths.add(top)
    entries, folders = [], set()
    for path in sorted(paths):
        parts = path.strip("/").split("/")
        folders |= {"/".join(parts[:i]) for i in range(1, len(parts))}
        real = os.path.realpath(path)
        entries.append(("/".join(parts), x if os.access(real, os.X_OK) else f,
                        open(real, "rb").read()))
    return [(folder, d, b"") for folder in sorted(folders)] + entries


def braille_line(path):
    """The text row of what the tt driver drew last, through pyte: the 40 cells of
    the braille window as text (a character with no braille of its own as ~ and
    letters)."""
    import pyte  # python3-pyte, installed with the real-terminal packages
    screen = pyte.Screen(160, 3)
    pyte.ByteStream(screen).feed(open(path, "rb").read())
    return screen.display[0]


def braille_words(line):
    return [w for w in words(line) if "~" not in w]


def run_brltty(opts, build, vmlinuz):
    """The BRLTTY table's rows: (reader, keys, line shown, expected, result, note)."""
    files = os.path.join(build, "brltty-files")
    exe = fixture(files, opts)
    entries = console.base_entries(BRLTTY_INIT, opts.zolcfg, exe) + brltty_entries()
    initrd = os.path.join(files, "initrd.cpio.gz")
    with gzip.open(initrd, "wb") as out:
        out.write(console.cpio(entries))
    table_check(opts, files, "BRLTTY", BRLTTY_STEPS)
    vm = console.Vm(build, vmlinuz, initrd, "brltty", serials=("braille.log",))
    braille = os.path.join(vm.dir, "braille.log")
    rows = []
    try:
        if not vm.wait_text(8, 6, "Hot key"):
            raise RuntimeError("zolcfg did not show its menu on the console")
        for keys, gone, expected in BRLTTY_STEPS:
            type_keys(vm, keys)
            wait_gone(vm, gone)
            if not expected:
                continue
            # The line that showed it: BRLTTY may put a message of its own over the
            # line a moment later ("no key bindings" at start), which passes again.
            seen = [braille_line(braille)]

            def shows():
                seen[0] = braille_line(braille)
                return missing_phrase(braille_words(seen[0]), expected) is None
            wait_for(shows, LIMIT_S)
            line = seen[0]
            lost = missing_phrase(braille_words(line), expected)
            rows.append(("BRLTTY", " ".join(keys) or "start", line.rstrip(), " / ".join(expected),
                         "PASS" if lost is None else "FAIL",
                         "" if lost is None else f"the line does not show \"{lost}\""))
    finally:
        vm.stop()
    return rows


# --- Fenrir -------------------------------------------------------------------------

FENRIR_SETTINGS = "/etc/fenrirscreenreader/settings/settings-pty.conf"
# zolcfg's parameters under Fenrir: the calm windows, so that Fenrir reads each once.
FENRIR_ZOLCFG_ARGS = "--no-explode"
# Utterances end with this in the speech file (one may hold line breaks).
UTTERANCE_END = "\x1e"

# (keys as tmux names them, the screen text that goes first, what Fenrir must say
# after them in order). Alt+: is Fenrir's bypass: the Esc after it reaches zolcfg.
FENRIR_STEPS = [
    ([], None, [HOT_KEY_HELP, "Hot key Colors Sound or windows Marker position Tsr handling Files"]),
    (["Right"], None, [COLOURS_HELP]),
    (["t"], None, [TSR_HELP] + TSR_PULL_DOWN),
    (["s"], None, SWAP_QUESTION),
    (["y"], SWAP_QUESTION_AT, ["Set TSR to use EMS, disk or full memory"]),
    (["h"], None, HOT_KEY_REQUEST),
    (["C-F3"], None, HOT_KEY_QUESTION),
    (["y"], HOT_KEY_REQUEST_AT, []),
    (["m"], None, MARKER_DIALOG),
    (["M-:", "Escape"], MARKER_DIALOG_AT, []),
    (["c"], None, COLOUR_DIALOG),
    (["M-:", "Escape"], MARK_SAMPLE_AT, [COLOURS_HELP]),
]


class Tmux:
    """A tmux server of its own (its socket in folder), one 80x25 window."""

    def __init__(self, folder, command, env):
        self.base = ["tmux", "-S", os.path.join(folder, "tmux.socket"), "-f", "/dev/null"]
        self.env = env
        subprocess.run(self.base + ["new-session", "-d", "-x", "80", "-y", "25", command],
                       env=env, check=True)

    def keys(self, *names):
        subprocess.run(self.base + ["send-keys", *names], env=self.env, check=True)

    def rows(self):
        shown = subprocess.run(self.base + ["capture-pane", "-p"], env=self.env,
                               capture_output=True, text=True).stdout.split("\n")
        return (shown + [""] * 25)[:25]

    def stop(self):
        subprocess.run(self.base + ["kill-server"], env=self.env, capture_output=True)


def fenrir_folder(opts, out):
    """The folder of the Fenrir run: the fixture, the script Fenrir starts, its
    settings (speech through its generic driver into speech.txt, no sound, no remote
    socket) and HOME."""
    folder = os.path.join(out, "fenrir")
    fixture(folder, opts)
    speak = os.path.join(folder, "speak.sh")
    with open(speak, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s{UTTERANCE_END}' \"$1\" >> '{folder}/speech.txt'\n")
    start = os.path.join(folder, "zolcfg.sh")
    with open(start, "w") as f:
        # zolcfg starts when a line is typed, as at a shell: see fenrir_ready.
        f.write(f"#!/bin/sh\ncd '{folder}' && read line && exec '{opts.zolcfg}' "
                f"{FENRIR_ZOLCFG_ARGS}\n")
    for script in (speak, start):
        os.chmod(script, 0o755)
    settings = configparser.RawConfigParser()
    settings.optionxform = str  # Fenrir's names are in mixed case
    settings.read(FENRIR_SETTINGS)
    settings["sound"]["enabled"] = "False"
    settings["speech"]["driver"] = "genericDriver"
    settings["speech"]["genericSpeechCommand"] = speak + " fenrirText"
    settings["general"]["shell"] = start
    settings["remote"]["driver"] = "dummyDriver"
    with open(os.path.join(folder, "fenrir.conf"), "w") as f:
        settings.write(f)
    return folder


def fenrir_ready(tmux, utterances):
    """Starts zolcfg once Fenrir reads what the terminal shows: before that, Fenrir
    takes the screen it finds for its first look and says none of it. A letter typed
    at the line zolcfg.sh reads is echoed; once Fenrir says it, Enter starts zolcfg.
    Where the speech of zolcfg's start begins."""
    heard = lambda: "q" in [w for u in utterances(0) for w in u.split()]
    for _ in range(int(LIMIT_S)):
        tmux.keys("q")
        if wait_for(heard, 1):
            break
    else:
        raise RuntimeError("Fenrir never said a letter typed at its shell")
    said = utterances(0)
    tmux.keys("Enter")
    return sum(len(u) + len(UTTERANCE_END) for u in said)


def run_fenrir(opts, out):
    """The Fenrir table's rows: (reader, keys, heard, expected, result, note)."""
    if not os.path.exists(FENRIR_SETTINGS) or shutil.which("fenrir") is None:
        raise RuntimeError("fenrir is not installed (package fenrir)")
    folder = fenrir_folder(opts, out)
    table_check(opts, folder, "Fenrir", FENRIR_STEPS)
    speech = os.path.join(folder, "speech.txt")
    open(speech, "w").close()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
           "LANG": "C.UTF-8", "TERM": "xterm-256color", "TMPDIR": folder}
    tmux = Tmux(folder, f"fenrir -e -s '{folder}/fenrir.conf'", env)
    utterances = lambda at: open(speech, encoding="utf-8", errors="replace").read()[at:] \
        .split(UTTERANCE_END)[:-1]
    rows = []
    try:
        at = fenrir_ready(tmux, utterances)  # where the speech of the step checked next begins
        for keys, gone, expected in FENRIR_STEPS:
            for k in keys:
                tmux.keys(k)
            if gone and not wait_for(lambda: tmux.rows()[gone[0] - 1][gone[1] - 1:].find(gone[2]) != 0,
                                     LIMIT_S):
                raise RuntimeError(f"Fenrir's terminal still shows \"{gone[2]}\"")
            if not expected:
                continue  # what it says now is checked with the next step's
            heard = lambda: [w for u in utterances(at) for w in words(u)]
            wait_for(lambda: missing_phrase(heard(), expected) is None, LIMIT_S)
            said = utterances(at)
            at += sum(len(u) + len(UTTERANCE_END) for u in said)
            lost = missing_phrase([w for u in said for w in words(u)], expected)
            noise = [u for u in said if not words(u)]
            note = "; ".join(([f"not heard: \"{lost}\""] if lost is not None else []) +
                             ([f"{len(noise)} utterances of frame lines alone: {noise[:3]!r}"]
                              if noise else []))
            rows.append(("Fenrir", " ".join(keys) or "start",
                         " ".join(w for u in said for w in words(u))[:160], " / ".join(expected),
                         "PASS" if not note else "FAIL", note))
    finally:
        tmux.stop()
    return rows


# --- The run ------------------------------------------------------------------------

READERS = ("Speakup", "BRLTTY", "Fenrir")


def missing(opts):
    """What the readers need and this machine lacks (the Makefile installs it all)."""
    why = console.missing(opts)
    if why:
        return why
    for tool, package in (("brltty", "brltty"), ("fenrir", "fenrir"), ("tmux", "tmux"),
                          ("ldd", "libc-bin")):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (package {package})"
    for path, package in ((FENRIR_SETTINGS, "fenrir"),) + tuple((p, "brltty") for p in BRLTTY_PROGRAMS):
        if not os.path.exists(path):
            return f"{path} is not installed (package {package})"
    try:
        import pyte  # noqa: F401
    except ImportError:
        return "the Python module pyte is not installed (package python3-pyte)"
    return None


def run(opts, out):
    """{reader: (rows, failure or None)} for each of READERS. The console boots share
    the kernel that console.py downloads."""
    why = missing(opts)
    if why:
        return {r: ([], f"cannot run: {why}") for r in READERS}
    build = os.path.join(out, "console")
    os.makedirs(build, exist_ok=True)
    results = {}

    def one(reader, work):
        try:
            results[reader] = (work(), None)
        except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
            results[reader] = ([], str(e))

    def on_console(run_reader):
        return lambda: run_reader(opts, build, console.kernel(build))

    threads = [threading.Thread(target=one, args=("Speakup", on_console(run_speakup))),
               threading.Thread(target=one, args=("BRLTTY", on_console(run_brltty))),
               threading.Thread(target=one, args=("Fenrir", lambda: run_fenrir(opts, out)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results
