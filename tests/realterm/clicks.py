"""Mouse clicks in a real terminal: where a cell is on the X screen, and one click path.

Where the cells are: the terminal's window is photographed (xwd) while zolcfg shows
its main menu, whose only cells with a background other than black are the bar's
highlight (found in the screen zolcfg_screen prints). Terminals fill a cell's
background as a whole rectangle of pixels, so the one colour that fills a rectangle
of that many cells, and nothing else, is the highlight: its pixel edges give the
cell size and the place of the first cell, whatever font, border, scroll bar or menu
bar the terminal has. Each click's report (SGR 1006, logged by keybytes.py) must
then name the cell the click was meant for.

What zolcfg shows is read back from its own output (pyte keeps the screen it draws),
so each step waits for the screen it leads to, and each click for its reports: every
wait ends as soon as what it waits for is there, and only LIMIT_S without it fails.
"""
import array
import os
import re
import struct
import subprocess
import time

try:
    import pyte
except ImportError:  # the caller reports the click paths as not run
    pyte = None

LEFT, WHEEL_UP = 1, 4  # X buttons
# The SGR 1006 report's button numbers for the X buttons.
REPORT_BUTTON = {LEFT: 0, WHEEL_UP: 64}
REPORT = re.compile(rb"\x1b\[<(\d+);(\d+);(\d+)([Mm])")
# How pyte names each CGA colour as a foreground: from SGR 30-37 and 90-97 (dark and
# bright share one name), and from 24-bit colour (in terminals that say they have it).
PYTE_FORE = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
CGA_RGB = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
           "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]


def _public_only(name):
    base = getattr(pyte.Screen, name)

    def method(self, *params, private=False, **kw):
        if not private:
            base(self, *params, **kw)
    return method


# pyte's screen, taking every private CSI sequence (DECSET, XTSAVE, XTRESTORE and the
# like) as a no-op: they set modes, which do not change what the screen shows, and
# some of pyte's procedures cannot take them.
Screen = type("Screen", (pyte.Screen,), {
    name: _public_only(name) for name in set(pyte.ByteStream.csi.values())}) if pyte else None


# How long a wait for what a step asserts (a screen, a report, the program's end) may
# take before the step fails: long, since a busy machine slows every terminal.
LIMIT_S = 120


class ClickError(RuntimeError):
    pass


class NotDelivered(ClickError):
    """The terminal sent nothing for a click although zolcfg had asked for reports."""


def highlight_cells(cells):
    """The rectangle (top, left, bottom, right; 1-based) of the cells whose background
    is not black, from zolcfg_screen's cells; None unless they form one rectangle."""
    marked = [(r + 1, c + 1) for r, row in enumerate(cells) for c, (_, attr) in enumerate(row)
              if attr >> 4 & 0x07]
    if not marked:
        return None
    top, bottom = min(r for r, _ in marked), max(r for r, _ in marked)
    left, right = min(c for _, c in marked), max(c for _, c in marked)
    if len(marked) != (bottom - top + 1) * (right - left + 1):
        return None
    return top, left, bottom, right


def ppm_rows(data):
    """A binary PPM (P6, 8 bits) as (width, height, pixel rows as arrays of 32-bit
    values), as screenshot gives them."""
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; blanks between
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ClickError("the photograph is no 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    start = at + 1
    rows = []
    for y in range(height):
        line = data[start + y * width * 3:start + (y + 1) * width * 3]
        wide = bytearray(width * 4)
        for i in range(3):
            wide[i::4] = line[i::3]
        row = array.array("I")
        row.frombytes(bytes(wide))
        rows.append(row)
    return width, height, rows


def screenshot(display):
    """The root window as (width, height, pixel rows as arrays of 32-bit values)."""
    data = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True,
                          env={"DISPLAY": display, "PATH": os.environ["PATH"]}).stdout
    (header_size, _, _, _, width, height, _, _, _, _, _, bits_per_pixel,
     bytes_per_line, _, _, _, _, _, _, ncolors) = struct.unpack(">20I", data[:80])
    start = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + (y + 1) * bytes_per_line]
        if bits_per_pixel == 24:  # three bytes a pixel: widened to four
            wide = bytearray(width * 4)
            for i in range(3):
                wide[i::4] = line[i:width * 3:3]
            line = wide
        elif bits_per_pixel != 32:
            raise ClickError(f"xwd gave {bits_per_pixel} bits a pixel")
        row = array.array("I")
        row.frombytes(line[:width * 4])
        rows.append(row)
    return width, height, rows


def colour_boxes(rows):
    """Each pixel value's bounding box and count: {value: [left, top, right, bottom, n]}."""
    boxes = {}
    for y, row in enumerate(rows):
        reverse = None
        for v in set(row):
            first = row.index(v)
            if reverse is None:
                reverse = row[::-1]
            last = len(row) - 1 - reverse.index(v)
            n = row.count(v)
            b = boxes.get(v)
            if b is None:
                boxes[v] = [first, y, last, y, n]
            else:
                b[0], b[2], b[3], b[4] = min(b[0], first), max(b[2], last), y, b[4] + n
    return boxes


class Geometry:
    """Cell (row, col) of the terminal, 1-based, to its centre on the X screen."""

    def __init__(self, left, top, width, height):
        self.left, self.top, self.width, self.height = left, top, width, height

    def centre(self, row, col):
        return (self.left + (col - 1) * self.width + self.width // 2,
                self.top + (row - 1) * self.height + self.height // 2)

    def __str__(self):
        return f"cells {self.width}x{self.height} px, cell 1,1 at {self.left},{self.top}"


def find_geometry(rows, rect):
    """The Geometry from a photograph that shows the highlight rect; None when no
    colour, or more than one, fills exactly such a rectangle."""
    top, left, bottom, right = rect
    ncols, nrows = right - left + 1, bottom - top + 1
    found = []
    for value, (x0, y0, x1, y1, n) in colour_boxes(rows).items():
        w, h = x1 - x0 + 1, y1 - y0 + 1
        # A cell is a whole number of pixels (in every terminal here), taller than wide
        # and at least a few pixels; the colour fills most of its box (glyphs cover the
        # rest) and shows nowhere else.
        if w % ncols or h % nrows:
            continue
        cw, ch = w // ncols, h // nrows
        if not (3 <= cw <= 40 and 6 <= ch <= 80 and 1.2 <= ch / cw <= 3.5):
            continue
        if n < 0.5 * w * h:
            continue
        found.append(Geometry(x0 - (left - 1) * cw, y0 - (top - 1) * ch, cw, ch))
    return found[0] if len(found) == 1 else None


class Shown:
    """What zolcfg has drawn so far, read from its output file (keybytes.py --output)
    through pyte, for waits on its screen."""

    def __init__(self, output):
        self.output = output
        self.screen = Screen(200, 60)
        self.stream = pyte.ByteStream(self.screen)
        self.fed = 0

    def output_bytes(self):
        with open(self.output, "rb") as f:
            return f.read()

    def catch_up(self):
        """Feeds pyte what zolcfg wrote since the last look, and only that."""
        with open(self.output, "rb") as f:
            f.seek(self.fed)
            data = f.read()
        if data:
            self.stream.feed(data)
            self.fed += len(data)

    def text(self, row, col, length):
        self.catch_up()
        return self.screen.display[row - 1][col - 1:col - 1 + length]

    def fore(self, row, col):
        self.catch_up()
        return self.screen.buffer[row - 1][col - 1].fg

    def menu_alone(self):
        """The menu bar and nothing over or below it: no pull-down, no window."""
        self.catch_up()
        rows = self.screen.display
        return rows[7][5:12] == "Hot key" and "╦" not in rows[8][:80] and \
            all(rows[r][:80].strip() == "" for r in range(9, 25))

    def wait(self, pred, what, timeout_s=LIMIT_S):
        if not wait_for(pred, timeout_s):
            rows = "; ".join(f"{r}: {self.screen.display[r - 1][:80].rstrip()}"
                             for r in (6, 8, 9, 12, 17, 20))
            raise ClickError(f"zolcfg did not show {what} within {timeout_s} s (rows {rows})")

    def wait_text(self, row, col, text):
        self.wait(lambda: self.text(row, col, len(text)) == text,
                  f'"{text}" at row {row}, column {col}')

    def wait_menu_alone(self, what="the menu alone"):
        self.wait(self.menu_alone, what)


class Path:
    """The click path in one terminal run (realterm.Run): the run gives xdo, the key
    log, the fixture and what zolcfg drew (Shown)."""

    def __init__(self, run, shown):
        self.run, self.shown = run, shown
        self.geometry = None
        self.steps = []  # (step, pixel, report, zolcfg showed, status)

    # --- what zolcfg drew --------------------------------------------------------
    def output_bytes(self):
        return self.shown.output_bytes()

    def text(self, row, col, length):
        return self.shown.text(row, col, length)

    def fore(self, row, col):
        return self.shown.fore(row, col)

    def wait(self, pred, what):
        self.shown.wait(pred, what)

    def wait_text(self, row, col, text):
        self.shown.wait_text(row, col, text)

    # --- where the cells are -----------------------------------------------------
    def calibrate(self, rect, timeout_s=LIMIT_S):
        """Photographs the screen until two photographs in a row show the highlight
        rect in the same place (a terminal may be photographed while it draws)."""
        end = time.monotonic() + timeout_s
        last = None
        while True:
            _, _, rows = self.run.photograph()
            found = find_geometry(rows, rect)
            if found is not None and last is not None and str(found) == str(last):
                self.geometry = found
                return
            last = found
            if time.monotonic() > end:
                raise ClickError("no colour of the X screen fills the bar's highlight "
                                 f"(cells {rect}) alone: the cells cannot be found")

    # --- clicks --------------------------------------------------------------------
    def reports(self, at):
        """The mouse reports (button, row, col, final) in the key log after at."""
        data = bytes.fromhex(self.run.sent_since(at))
        return [(int(b), int(r), int(c), f.decode()) for b, c, r, f in REPORT.findall(data)]

    def click(self, step, row, col, button=LEFT, reports=1, ends=False):
        """One press and release at the cell's centre; waits for the terminal's reports
        and checks them: for the left button a press and a release, for the wheel
        reports presses. ends: the press ends zolcfg, so the release may come after
        the mouse mode is given back, and then is not reported."""
        x, y = self.geometry.centre(row, col)
        want = [(REPORT_BUTTON[button], row, col, "M")] * reports
        if button == LEFT:
            want = [want[0], (REPORT_BUTTON[button], row, col, "m")]
        at = self.run.log_size()
        self.run.pointer(x, y, button)
        wait_for(lambda: len(self.reports(at)) >= len(want) - ends, LIMIT_S)
        got = self.reports(at)
        sent = " ".join(f"{b};{c};{r}{f}" for b, r, c, f in got) or "nothing"
        self.steps.append([step, f"{x},{y}", sent, "", "FAIL"])
        if not got:
            drawn = self.output_bytes()
            if b"\x1b[?1000h" in drawn and b"\x1b[?1006h" in drawn:
                raise NotDelivered(f"the terminal sent nothing for a click at {x},{y} "
                                   f"(cell {row},{col}; {self.geometry})")
            raise ClickError("zolcfg did not ask for mouse reports (DECSET 1000 and 1006)")
        if got != want and not (ends and got == want[:-1]):
            raise ClickError(f"a click at {x},{y} meant for cell {row},{col} ({self.geometry}) "
                             f"was reported as {sent}")

    def showed(self, what):
        """The last click led to what zolcfg shows now."""
        self.steps[-1][3:] = [what, "PASS"]

    def note(self, step, seen, ok):
        """A step of the path that is no click."""
        self.steps.append([step, "", "", seen, "PASS" if ok else "FAIL"])

    # --- the path --------------------------------------------------------------------
    def run_path(self, fore_before, wheel_reports=1):
        """Colors, two wheel steps up over the marking block's sample, its Esc bar,
        Files, Save; returns the MarkFore the steps should give. wheel_reports: how
        many reports the terminal sends for one X wheel step (each is one step)."""
        self.click("Colors on the bar", 8, 17)
        self.wait_text(9, 8, "This is a sample of the marking block")
        self.showed("the colour dialog")
        for i in (1, 2):
            fore = (fore_before + i * wheel_reports) % 16
            self.click(f"wheel up {i} over the marking sample", 9, 20, WHEEL_UP, wheel_reports)
            self.wait(lambda: self.fore(9, 20) in (PYTE_FORE[fore & 7], CGA_RGB[fore]),
                      f"the sample in colour {fore}")
            self.showed(f"the sample's foreground {fore}")
        want = (fore_before + 2 * wheel_reports) % 16
        self.click('"Press <Esc> to save"', 24, 60)
        self.shown.wait_menu_alone("the menu after the colour dialog")
        self.showed("the menu")
        self.click("Files on the bar", 8, 73)
        self.wait_text(12, 62, "Exit to DOS")
        self.showed("the Files pull-down")
        stamp = self.run.stamp()
        self.click("Save", 11, 64)
        self.wait(lambda: self.run.stamp() != stamp, "a written ZOL.EXE")
        # The file is written while the Save window shows (after it has grown): until
        # the menu is back, zolcfg shows the pull-down or the window below it.
        self.shown.wait_menu_alone("the menu after Save")
        self.showed("Save, then the menu")
        return want

    def exit_path(self):
        """Files, Exit to DOS; waits for zolcfg's exit and returns its code."""
        self.click("Files on the bar", 8, 73)
        self.wait_text(12, 62, "Exit to DOS")
        self.showed("the Files pull-down")
        self.click("Exit to DOS", 12, 63, ends=True)
        if not wait_for(lambda: re.search(r" exit (-?\d+)\n", self.run.log_since(0)), LIMIT_S):
            raise ClickError(f"zolcfg did not end within {LIMIT_S} s after the click on Exit to DOS")
        code = int(re.search(r" exit (-?\d+)\n", self.run.log_since(0)).group(1))
        self.showed(f"zolcfg ended, exit code {code}")
        return code

    def after_click(self):
        """A click once zolcfg has ended, then the key x: what the terminal sent before
        the x (the terminal's mouse mode given back: nothing)."""
        at = self.run.log_size()
        x, y = self.geometry.centre(20, 40)
        self.run.pointer(x, y, LEFT)
        self.run.key("x")
        if not wait_for(lambda: "78" in self.run.sent_since(at).split(), LIMIT_S):
            raise ClickError(f"the key x after exit did not arrive within {LIMIT_S} s")
        sent = self.run.sent_since(at).split()
        before_x = " ".join(sent[:len(sent) - 1 - sent[::-1].index("78")])
        self.steps.append(["click after exit, then x", f"{x},{y}", before_x or "nothing",
                           "", "PASS" if not before_x else "FAIL"])
        return before_x


def wait_for(pred, timeout_s, step_s=0.01):
    end = time.monotonic() + timeout_s
    while True:
        if pred():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(step_s)
