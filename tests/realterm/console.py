#!/usr/bin/python3
"""zolcfg on the Linux console of Debian's kernel in QEMU (no KVM needed).

The kernel comes from Debian's linux-image package: downloaded into the build folder
with apt-get download (once; only its vmlinuz is unpacked, nothing is installed) when
everything else the run needs is there. A small initramfs holds busybox, the static
zolcfg and a fixture ZOL.EXE. nomodeset keeps the console in VGA text mode. Keys go in as PC scan codes
through QMP's input events; a key the hot key dialog is to capture is held down until
the dialog shows it took it (zolcfg reads the console's shift state right after the
key's bytes, however long the machine takes to get there). The screen is read from
VGA text memory through the QEMU monitor (xp at 0xb8000): characters and attributes. Each key is typed into the hot key dialog, and
the name the dialog shows is read back; once with the kernel's built-in keymap, once
with console-data's us keymap loaded (loadkmap of kbd's loadkeys -b output). With the
built-in keymap, the main menu, a pull-down and the colour dialog are first compared
cell for cell with the screen zolcfg itself holds after the same keys, and the
console's cursor, read from the VGA's CRT controller, must rest on the highlighted
item as the highlight moves, hidden as it is.
"""
import glob
import gzip
import io
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import threading
import time

from clicks import LIMIT_S

DROPPED, UNCHANGED = "dropped", "unchanged"

# (QEMU key, expected name as the hot key dialog shows it, or DROPPED).
KEYS = [
    ("ctrl-z", "<Ctrl>Z"),
    ("alt-z", "<Alt>Z"),
    ("ctrl-f1", "<Ctrl><F1>"),
    ("shift-f1", "<LShift><F1>"),
    ("shift-f2", "<LShift><F2>"),
    ("shift-f3", "<LShift><F3>"),
    ("shift-f5", "<LShift><F5>"),
    ("shift-f10", "<LShift><F10>"),
    ("alt-f10", DROPPED),
    ("ctrl-left", "<Ctrl><Left>"),
    ("ctrl-home", "<Ctrl><Home>"),
    ("ctrl-pgup", "<Ctrl><PgUp>"),
    ("shift-tab", "<LShift><Tab>"),
    ("shift-up", "<LShift><Up>"),
    ("f11", DROPPED),
    ("f12", DROPPED),
    ("ctrl-up", DROPPED),
    ("alt-ret", DROPPED),
    ("alt-backspace", DROPPED),
    ("alt-shift-z", "<Alt><LShift>Z"),
]

# What the console itself does with a key, by keymap ("*" both).
NOT_DELIVERED = {
    ("*", "alt-f10"): (DROPPED, "Alt+F10 switches to console 10"),
    ("us", "shift-f10"): (DROPPED, "console-data's us keymap gives Shift+F9-F12 no string"),
    ("us", "ctrl-f1"): (DROPPED, "console-data's us keymap gives Ctrl+F1-F12 no string"),
    ("builtin", "alt-shift-z"): (DROPPED, "the built-in keymap sends nothing for Alt+Shift+Z"),
}

INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
grep -q keymap=us /proc/cmdline && loadkmap < /us.bkeymap
cd /work
export TERM=linux LANG=C.UTF-8
setsid -c /zolcfg <> /dev/tty1 >&0 2>&1
echo "zolcfg ended: $?" > /dev/ttyS0
poweroff -f
"""


def cpio(entries):
    """A newc cpio archive of (name, mode, data) entries."""
    out = io.BytesIO()
    for ino, (name, mode, data) in enumerate(entries + [("TRAILER!!!", 0, b"")], 1):
        nb = name.encode() + b"\0"
        head = "070701" + "".join(f"{v:08x}" for v in (
            ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(nb), 0))
        out.write(head.encode() + nb)
        out.write(b"\0" * ((4 - out.tell() % 4) % 4))
        out.write(data)
        out.write(b"\0" * ((4 - out.tell() % 4) % 4))
    return out.getvalue()


US_KEYMAP = "/usr/share/keymaps/i386/qwerty/us.kmap.gz"


def statically_linked(path):
    """Whether an ELF file has no program interpreter (needs no dynamic loader)."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:4] != b"\x7fELF":
            return False
        wide, order = head[4] == 2, "little" if head[5] == 1 else "big"
        num = lambda at, n: int.from_bytes(head[at:at + n], order)
        phoff, phentsize, phnum = (num(32, 8), num(54, 2), num(56, 2)) if wide else \
            (num(28, 4), num(42, 2), num(44, 2))
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            if int.from_bytes(f.read(4), order) == 3:  # PT_INTERP
                return False
    return True


def missing(opts):
    """What the run needs and this machine lacks (the Makefile installs all of it):
    checked before anything is downloaded or built. None when nothing is missing."""
    for tool, package in (("qemu-system-x86_64", "qemu-system-x86"), ("loadkeys", "kbd"),
                          ("dpkg-deb", "dpkg"), ("apt-get", "apt"), ("apt-cache", "apt")):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (package {package})"
    if not os.path.exists(US_KEYMAP):
        return f"{US_KEYMAP} is not installed (package console-data)"
    if not os.path.exists("/bin/busybox") or not statically_linked("/bin/busybox"):
        return "no static /bin/busybox (package busybox-static)"
    for path in (opts.zolcfg, opts.screen, opts.makedemo):
        if not os.access(path, os.X_OK):
            return f"{path} has not been built"
    if not statically_linked(opts.zolcfg):
        return f"{opts.zolcfg} is linked dynamically; the initramfs holds no libraries"
    return None


# What is unpacked of the kernel package: the kernel, and the modules the screen
# reader boots load (tests/realterm/readers.py) and the vfat boots (tests/realterm/vfat.py).
KERNEL_FILES = ("./boot/vmlinuz-*",
                "./lib/modules/*/kernel/drivers/accessibility/speakup/speakup.ko",
                "./lib/modules/*/kernel/drivers/accessibility/speakup/speakup_soft.ko",
                "./lib/modules/*/kernel/drivers/virtio/virtio*.ko",
                "./lib/modules/*/kernel/drivers/block/virtio_blk.ko",
                "./lib/modules/*/kernel/fs/fat/*.ko",
                "./lib/modules/*/kernel/fs/nls/nls_cp437.ko",
                "./lib/modules/*/kernel/fs/nls/nls_iso8859-1.ko")


def kernel_file(build, pattern):
    """The path of one of KERNEL_FILES unpacked into build, or None."""
    found = glob.glob(os.path.join(os.path.abspath(build), "kernel", pattern))
    return found[0] if found else None


# The console's boots and the screen readers' share one download.
KERNEL_LOCK = threading.Lock()


def kernel(build):
    """The vmlinuz of Debian's kernel package, downloaded into build once and kept,
    with the other KERNEL_FILES beside it."""
    with KERNEL_LOCK:
        return fetch_kernel(build)


def fetch_kernel(build):
    store = os.path.abspath(os.path.join(build, "kernel"))
    found = glob.glob(os.path.join(store, "boot", "vmlinuz-*"))
    if found and all(kernel_file(build, f) for f in KERNEL_FILES):
        return found[0]
    dep = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True,
                         text=True).stdout
    m = re.search(r"Depends: (linux-image-\S+)", dep)
    if not m:
        raise RuntimeError("apt-cache knows no linux-image-amd64: the package lists are "
                           "missing (apt-get update)")
    package = m.group(1)
    shutil.rmtree(store, ignore_errors=True)
    os.makedirs(store)
    got = subprocess.run(["apt-get", "download", package], cwd=store, capture_output=True,
                         text=True)
    debs = glob.glob(os.path.join(store, package + "_*.deb"))
    if got.returncode != 0 or not debs:
        last = (got.stderr.strip().splitlines() or ["no package file"])[-1]
        raise RuntimeError(f"apt-get download {package} failed: {last}")
    # Only the kernel image and a few modules of the package's ~400 MB.
    wanted = " ".join(f"'{f}'" for f in KERNEL_FILES)
    unpack = subprocess.run(f"dpkg-deb --fsys-tarfile '{debs[0]}' | "
                            f"tar -x -C . --wildcards {wanted}",
                            shell=True, cwd=store, capture_output=True, text=True)
    os.remove(debs[0])
    found = glob.glob(os.path.join(store, "boot", "vmlinuz-*"))
    if unpack.returncode != 0 or not found:
        raise RuntimeError(f"no vmlinuz in {package}: {unpack.stderr.strip()}")
    return found[0]


def initramfs(build, zolcfg, makedemo):
    exe = os.path.join(build, "ZOL.EXE")
    if os.path.exists(exe):
        os.remove(exe)
    subprocess.run([makedemo, exe], check=True)
    made = subprocess.run(["loadkeys", "-b", US_KEYMAP], capture_output=True, text=False)
    if made.returncode != 0 or not made.stdout:
        raise RuntimeError(f"loadkeys -b {US_KEYMAP} failed: "
                           f"{made.stderr.decode(errors='replace').strip()}")
    keymap = made.stdout
    entries = base_entries(INIT, zolcfg, exe) + [("us.bkeymap", stat.S_IFREG | 0o644, keymap)]
    path = os.path.join(build, "initrd.cpio.gz")
    with gzip.open(path, "wb") as out:
        out.write(cpio(entries))
    return path


def base_entries(init, zolcfg, exe):
    """The entries every initramfs here holds: busybox, the init script, the static
    zolcfg and the fixture ZOL.EXE in /work, where init starts zolcfg."""
    d, f, x = stat.S_IFDIR | 0o755, stat.S_IFREG | 0o644, stat.S_IFREG | 0o755
    return [("bin", d, b""), ("proc", d, b""), ("sys", d, b""), ("dev", d, b""),
            ("work", d, b""),
            ("bin/busybox", x, open("/bin/busybox", "rb").read()),
            ("init", x, init.encode()),
            ("zolcfg", x, open(zolcfg, "rb").read()),
            ("work/ZOL.EXE", f, open(exe, "rb").read())]


class Vm:
    """One boot. keymap names the console keymap (us: console-data's) and the boot's
    folder; each of serials is a further serial port (ttyS1 on), written to that file
    in the folder."""

    def __init__(self, build, vmlinuz, initrd, keymap, serials=()):
        self.dir = os.path.join(build, keymap)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.sock = os.path.join(self.dir, "monitor")
        self.qmp_sock = os.path.join(self.dir, "qmp")
        self.proc = subprocess.Popen(
            ["qemu-system-x86_64", "-m", "256", "-kernel", vmlinuz, "-initrd", initrd,
             "-append", f"nomodeset quiet console=tty1 keymap={keymap}", "-display", "none",
             "-vga", "std", "-monitor", f"unix:{self.sock},server,nowait",
             "-qmp", f"unix:{self.qmp_sock},server,nowait",
             "-serial", f"file:{os.path.join(self.dir, 'serial.log')}", "-no-reboot"] +
            [a for name in serials for a in ("-serial", f"file:{os.path.join(self.dir, name)}")],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "qemu.log"), "w"))
        end = time.monotonic() + LIMIT_S
        while not (os.path.exists(self.sock) and os.path.exists(self.qmp_sock)):
            if time.monotonic() > end or self.proc.poll() is not None:
                raise RuntimeError("QEMU did not start; see " + self.dir)
            time.sleep(0.05)
        self.mon = socket.socket(socket.AF_UNIX)
        self.mon.connect(self.sock)
        self.read_prompt()
        self.qmp = socket.socket(socket.AF_UNIX)
        self.qmp.connect(self.qmp_sock)
        self.qmp_buffer = b""
        self.qmp_reply()  # the greeting
        self.qmp_command("qmp_capabilities")

    def read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.mon.recv(65536)
            if not chunk:
                raise RuntimeError("the QEMU monitor closed")
            data += chunk
        return data.decode("latin-1")

    def command(self, text):
        self.mon.sendall(text.encode() + b"\n")
        return self.read_prompt()

    def qmp_reply(self):
        """The next QMP message that is no event."""
        while True:
            while b"\n" not in self.qmp_buffer:
                chunk = self.qmp.recv(65536)
                if not chunk:
                    raise RuntimeError("the QMP socket closed")
                self.qmp_buffer += chunk
            line, self.qmp_buffer = self.qmp_buffer.split(b"\n", 1)
            message = json.loads(line)
            if "event" not in message:
                return message

    def qmp_command(self, name, arguments=None):
        request = {"execute": name} if arguments is None else {"execute": name, "arguments": arguments}
        self.qmp.sendall(json.dumps(request).encode() + b"\n")
        reply = self.qmp_reply()
        if "error" in reply:
            raise RuntimeError(f"QMP {name}: {reply['error']}")
        return reply

    def screen(self):
        """VGA text memory: 25 rows of 80 (character, attribute) pairs."""
        out = self.command("xp /4000xb 0xb8000")
        values = [int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})\b", out.split("\n", 1)[1])]
        cells = [(values[i], values[i + 1]) for i in range(0, min(len(values), 4000), 2)]
        return [cells[r * 80:(r + 1) * 80] for r in range(25)] if len(cells) == 2000 else None

    def text(self, row, col, length):
        s = self.screen()
        if s is None:
            return ""
        return "".join(chr(c) for c, _ in s[row - 1][col - 1:col - 1 + length])

    def wait_text(self, row, col, text, timeout_s=LIMIT_S):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            if self.text(row, col, len(text)) == text:
                return True
            time.sleep(0.05)
        return False

    def wait_gone(self, row, col, text, timeout_s=LIMIT_S):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            if self.text(row, col, len(text)) != text:
                return True
            time.sleep(0.05)
        return False

    def port(self, address, value=None):
        """Reads (or writes) one byte of an I/O port through the monitor."""
        if value is not None:
            self.command(f"o /b {address:#x} {value:#x}")
            return value
        out = self.command(f"i /b {address:#x}")
        found = re.search(r"\]\s*=\s*0x([0-9a-f]+)", out)
        if not found:
            raise RuntimeError(f"no answer from port {address:#x}: {out!r}")
        return int(found.group(1), 16)

    def cursor(self):
        """Where the console's cursor is, shown or hidden, as the VGA's CRT controller
        holds it (cursor location less the start address, registers 0Eh/0Fh and
        0Ch/0Dh): (row, column), 1-based. Read with the machine stopped, the index
        register put back as it was."""
        self.command("stop")
        try:
            index = self.port(0x3D4)
            regs = {}
            for r in (0x0C, 0x0D, 0x0E, 0x0F):
                self.port(0x3D4, r)
                regs[r] = self.port(0x3D5)
            self.port(0x3D4, index)
        finally:
            self.command("cont")
        at = (regs[0x0E] << 8 | regs[0x0F]) - (regs[0x0C] << 8 | regs[0x0D])
        return at // 80 + 1, at % 80 + 1

    def key(self, name):
        """Presses and lets go the keys of name at once; a key whose shift keys zolcfg
        must see goes in through hold() instead. Every key goes through QMP, so that
        they reach the machine in the order typed."""
        self.key_events(name, True)
        self.key_events(name, False)

    def key_events(self, name, down):
        keys = name.split("-")
        events = [{"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": k}}}
                  for k in (keys if down else reversed(keys))]
        self.qmp_command("input-send-event", {"events": events})

    def hold(self, name, taken):
        """Presses the keys of name (as sendkey names them, "ctrl-z"), holds them until
        taken() says zolcfg took the key, then lets go; False when it did not within
        LIMIT_S."""
        self.key_events(name, True)
        end = time.monotonic() + LIMIT_S
        try:
            while not taken():
                if time.monotonic() > end:
                    return False
                time.sleep(0.05)
            return True
        finally:
            self.key_events(name, False)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.command("quit")
            except (OSError, RuntimeError):
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def choice(vm):
    """The name after "Your choice is " in the hot key dialog."""
    return vm.text(19, 41, 38).rstrip()


# Screens compared cell for cell with the emulated screen zolcfg holds after the same
# keys (zolcfg_screen), one after another from the start, each left with Esc:
# (name, keys, text that shows the screen has come: row, column, text).
SCREENS = [
    ("main menu", [], (8, 6, "Hot key")),
    ("Files pull-down", ["f"], (12, 62, "Exit to DOS")),
    ("colour dialog", ["c"], (9, 8, "This is a sample of the marking block")),
]
# zolcfg_screen's names of the QEMU keys used there.
SCREEN_KEYS = {"f": "f", "c": "c", "esc": "Esc"}


def emulated(opts, build, keys):
    """The 25 rows of 80 (character, attribute) cells zolcfg_screen prints."""
    out = subprocess.run([opts.screen, *keys], cwd=build, capture_output=True, text=True,
                         check=True).stdout.splitlines()
    return [[(int(v[:2], 16), int(v[2:], 16)) for v in line.split()] for line in out[:25]]


def on_console(cell):
    """The cell as the console holds it in video memory after zolcfg has drawn it.

    zolcfg sends each character as its code page 437 glyph in UTF-8 (0 and 255 as a
    blank), and the console's Unicode map takes the glyph back to the position of its
    VGA font, which is code page 437: so the character byte is the emulated one, a
    blank for 0 and 255. The attribute is the SGR colours as the console turns them
    into a VGA attribute: 30-37 and 40-47 through its colour table, 90-97 as bold
    (bit 3, which stays until SGR 22): for foregrounds 0-15 and backgrounds 0-7 the
    emulated attribute itself. A background 8-15 (bit 7) goes out as SGR 100-107,
    which the console shows as the dark background; these screens hold none, and one
    would fail here. The cursor is the VGA's own (not in video memory): not compared."""
    ch, attr = cell
    return (0x20 if ch in (0, 255) else ch, attr)


def screen_check(vm, want, name, keymap, timeout_s=LIMIT_S):
    """Polls video memory until it equals want or the time is up; the row of the
    table, with the cells that differ (row, column, zolcfg's char/attr, console's)."""
    want = [[on_console(c) for c in row] for row in want]
    end = time.monotonic() + timeout_s
    while True:
        got = vm.screen()
        if got == want or time.monotonic() >= end:
            break
        time.sleep(0.1)
    if got is None:
        return (f"console ({keymap})", f"screen: {name}", "no video memory read",
                "2000 cells equal", "FAIL", "")
    bad = [(r + 1, c + 1, want[r][c], got[r][c]) for r in range(25) for c in range(80)
           if got[r][c] != want[r][c]]
    kinds = {}
    for _, _, w, g in bad:
        key = (f"{w[0]:02x}/{w[1]:02x}", f"{g[0]:02x}/{g[1]:02x}") if w[0] != g[0] else \
            (f"attr {w[1]:02x}", f"attr {g[1]:02x}")
        kinds[key] = kinds.get(key, 0) + 1
    note = "; ".join(f"{n} cells zolcfg {w}, console {g}" for (w, g), n in
                     sorted(kinds.items(), key=lambda kv: -kv[1])[:4])
    if bad:
        note += f"; first at row {bad[0][0]} column {bad[0][1]}"
    return (f"console ({keymap})", f"screen: {name}", f"{2000 - len(bad)} cells equal",
            "2000 cells equal", "PASS" if not bad else "FAIL", note)


def screens_check(vm, opts, build, keymap, rows):
    """Each screen of SCREENS in turn from the main menu, each closed with Esc."""
    typed = []
    for name, keys, (row, col, text) in SCREENS:
        for k in keys:
            vm.key(k)
        typed += keys
        if not vm.wait_text(row, col, text):
            raise RuntimeError(f"the {name} did not show")
        want = emulated(opts, build, [SCREEN_KEYS[k] for k in typed])
        rows.append(screen_check(vm, want, name, keymap))
        if keys:
            vm.key("esc")
            typed.append("esc")
            if not vm.wait_gone(row, col, text):
                raise RuntimeError(f"Esc did not close the {name}")


# The hidden cursor rests on the first letter of the highlighted item, for screen
# readers and braille displays that follow it: (keys, the item's text there).
CURSOR_STEPS = [
    (["home"], "Hot key"),
    (["right"], "Colors"),
    (["f"], "Get"),
    (["down"], "Save"),
    (["esc", "left"], "Tsr handling"),
]


def cursor_check(vm, keymap, rows):
    for keys, item in CURSOR_STEPS:
        for i, k in enumerate(keys):
            before = vm.screen()
            vm.key(k)
            # A key before the last one goes in once the screen shows what it did, so
            # that an Esc is alone.
            end = time.monotonic() + LIMIT_S
            while i + 1 < len(keys) and vm.screen() == before and time.monotonic() < end:
                time.sleep(0.05)
        end = time.monotonic() + LIMIT_S
        while True:
            row, col = vm.cursor()
            there = vm.text(row, col, len(item))
            if there == item or time.monotonic() >= end:
                break
            time.sleep(0.1)
        rows.append((f"console ({keymap})", "cursor after " + (" ".join(keys) or "start"),
                     f"at {row},{col}: {there!r}", f"on {item!r}",
                     "PASS" if there == item else "FAIL", ""))


def run_keymap(opts, build, vmlinuz, initrd, keymap, rows):
    vm = Vm(build, vmlinuz, initrd, keymap)
    try:
        if not vm.wait_text(8, 6, "Hot key"):
            raise RuntimeError(f"zolcfg did not show its menu on the console ({keymap} keymap)")
        if keymap == "builtin":
            screens_check(vm, opts, build, keymap, rows)
            cursor_check(vm, keymap, rows)
        previous = "<Alt>Z"
        asked = lambda: vm.text(20, 39, 16) == "Is this correct?"
        for name, expected in KEYS:
            sentinel = "<Ctrl>Q" if previous != "<Ctrl>Q" else "<Ctrl>W"
            sentinel_key = "ctrl-q" if sentinel == "<Ctrl>Q" else "ctrl-w"
            kept = NOT_DELIVERED.get((keymap, name)) or NOT_DELIVERED.get(("*", name))
            vm.key("h")
            if not vm.wait_text(17, 36, "Enter your new Hot Key..."):
                raise RuntimeError("the hot key dialog did not open")
            # The key the capture should take is held until the dialog asks about it;
            # where the key gives nothing, the sentinel after it is.
            if (kept[0] if kept else expected) == DROPPED:
                vm.key(name)
                vm.hold(sentinel_key, asked)
            else:
                vm.hold(name, asked)
                vm.key(sentinel_key)
            if not vm.wait_text(20, 39, "Is this correct?"):
                raise RuntimeError("the hot key dialog did not ask")
            got = choice(vm)
            vm.key("y")
            if not vm.wait_gone(17, 36, "Enter your new Hot Key..."):
                raise RuntimeError("the hot key dialog did not close")
            result = DROPPED if got == sentinel else UNCHANGED if got == previous else got
            note = ""
            if kept:
                expected, note = kept[0], "not delivered by the console: " + kept[1]
            rows.append((f"console ({keymap})", name, result, expected,
                         "PASS" if result == expected else "FAIL", note))
            previous = got
    finally:
        vm.stop()


def run(opts, out):
    """Returns (rows, skipped reason or None, failure or None). Nothing the run needs
    may be missing: that is a failure, with what is missing."""
    why = missing(opts)
    if why:
        return [], None, f"cannot run: {why}"
    build = os.path.join(out, "console")
    os.makedirs(build, exist_ok=True)
    try:
        initrd = initramfs(build, opts.zolcfg, opts.makedemo)
    except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
        return [], None, f"no initramfs: {e}"
    try:
        vmlinuz = kernel(build)
    except (RuntimeError, OSError) as e:
        return [], None, f"no kernel: {e}"
    rows, errors = {}, []

    def one(keymap):
        rows[keymap] = []
        try:
            run_keymap(opts, build, vmlinuz, initrd, keymap, rows[keymap])
        except (RuntimeError, OSError) as e:
            errors.append(str(e))

    threads = [threading.Thread(target=one, args=(k,)) for k in ("builtin", "us")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return rows.get("builtin", []) + rows.get("us", []), None, "; ".join(errors) or None
