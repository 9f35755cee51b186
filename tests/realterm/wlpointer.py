"""A virtual pointer (wlr-virtual-pointer-unstable-v1) and a virtual keyboard
(virtual-keyboard-unstable-v1) in a wlroots compositor, spoken over the Wayland socket
directly: no Debian package moves a pointer there. Creating the pointer gives the
compositor's seat a pointer, so clients get pointer events at all. The keyboard is one
for the whole run, made before the terminal starts: a keyboard made for each key (as
wtype makes one) can lose its first key while the compositor is still taking it in."""
import array
import os
import socket
import struct
import time

BTN_LEFT = 0x110
MANAGER = "zwlr_virtual_pointer_manager_v1"


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    def __init__(self, path, width, height):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.width, self.height = width, height
        self.buffer = b""
        # wl_display (1): get_registry (2), then sync (3) to know every global is in.
        self._send(1, 1, struct.pack("<I", 2))
        self._send(1, 0, struct.pack("<I", 3))
        manager = None
        while True:
            obj, opcode, body = self._event()
            if obj == 2 and opcode == 0:  # wl_registry.global: name, interface, version
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                if interface == MANAGER:
                    manager = (name, version)
            elif obj == 3:  # wl_callback.done
                break
            elif obj == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError("the compositor refused the virtual pointer")
        if manager is None:
            raise RuntimeError(f"the compositor has no {MANAGER}")
        # wl_registry.bind the manager as 4; create_virtual_pointer(no seat) as 5.
        self._send(2, 0, struct.pack("<I", manager[0]) + _string(MANAGER) +
                   struct.pack("<II", min(manager[1], 2), 4))
        self._send(4, 0, struct.pack("<II", 0, 5))
        self._roundtrip()

    def _send(self, obj, opcode, body):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def _event(self):
        while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<I", self.buffer, 4)[0] >> 16:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack_from("<II", self.buffer)
        size = word >> 16
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        return obj, word & 0xFFFF, body

    # The id of each wl_display.sync's callback: the next after the objects made (new
    # ids go in order), used again once the compositor has deleted it.
    SYNC_ID = 6

    def _roundtrip(self):
        """Waits until the compositor has handled every request sent so far."""
        self._send(1, 0, struct.pack("<I", self.SYNC_ID))  # wl_display.sync
        while True:
            obj, opcode, _ = self._event()
            if obj == self.SYNC_ID:
                return
            if obj == 1 and opcode == 0:
                raise RuntimeError("the compositor refused a virtual pointer request")
            # wl_display.delete_id and other events: nothing to do

    @staticmethod
    def _ms():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        self._send(5, 1, struct.pack("<IIIII", self._ms(), x, y, self.width, self.height))
        self._send(5, 4, b"")  # frame
        self._roundtrip()

    def click(self, x, y, button=BTN_LEFT):
        self.move(x, y)
        for state in (1, 0):
            self._send(5, 2, struct.pack("<III", self._ms(), button, state))
            self._send(5, 4, b"")
            self._roundtrip()

    def wheel(self, x, y, steps):
        """steps wheel notches, negative up, at x, y."""
        self.move(x, y)
        t = self._ms()
        self._send(5, 5, struct.pack("<I", 0))  # axis_source: wheel
        # axis_discrete: vertical, 15 units a notch as wlroots counts them, steps notches
        self._send(5, 7, struct.pack("<IIii", t, 0, steps * 15 * 256, steps))
        self._send(5, 4, b"")
        self._roundtrip()

    # The device's object and the opcode of its destroy request.
    DEVICE, DESTROY = 5, 8

    def close(self):
        try:
            self._send(self.DEVICE, self.DESTROY, b"")
            self._roundtrip()
        except (OSError, RuntimeError):
            pass
        self.sock.close()


KEYBOARD_MANAGER = "zwp_virtual_keyboard_manager_v1"
# The keymap the keyboard sends: the compositor compiles it from xkb-data (a
# dependency of libxkbcommon, which every wlroots compositor links).
US_KEYMAP = """xkb_keymap {
    xkb_keycodes { include "evdev+aliases(qwerty)" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { include "pc+us+inet(evdev)" };
    xkb_geometry { include "pc(pc105)" };
};
"""
# Linux input key codes (linux/input-event-codes.h) of the keys the tests type, by
# their X key names, and of the modifiers with their masks in the us keymap.
KEY_CODES = {
    "Escape": 1, "minus": 12, "equal": 13, "BackSpace": 14, "Tab": 15, "Return": 28,
    "space": 57, "KP_Enter": 96, "Home": 102, "Up": 103, "Prior": 104, "Left": 105,
    "Right": 106, "End": 107, "Down": 108, "Next": 109, "Insert": 110, "Delete": 111,
    "F11": 87, "F12": 88,
}
KEY_CODES.update({str(d): 2 + (d - 1) % 10 for d in range(10)})
KEY_CODES.update({f"F{n}": 58 + n for n in range(1, 11)})
for row, first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    KEY_CODES.update({c: first + i for i, c in enumerate(row)})
MODIFIERS = {"shift": (42, 1), "rshift": (54, 1), "ctrl": (29, 4), "alt": (56, 8)}


class VirtualKeyboard(VirtualPointer):
    """The compositor's seat's keyboard for the run; key() types "ctrl+shift+F1"."""

    SYNC_ID = 7
    DEVICE, DESTROY = 6, 3

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self._send(1, 1, struct.pack("<I", 2))
        self._send(1, 0, struct.pack("<I", 3))
        found = {}
        while True:
            obj, opcode, body = self._event()
            if obj == 2 and opcode == 0:
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                if interface in (KEYBOARD_MANAGER, "wl_seat") and interface not in found:
                    found[interface] = (name, version)
            elif obj == 3:
                break
            elif obj == 1 and opcode == 0:
                raise RuntimeError("the compositor refused the virtual keyboard")
        for interface in (KEYBOARD_MANAGER, "wl_seat"):
            if interface not in found:
                raise RuntimeError(f"the compositor has no {interface}")
        # The seat as 4, the manager as 5, the keyboard as 6.
        seat, manager = found["wl_seat"], found[KEYBOARD_MANAGER]
        self._send(2, 0, struct.pack("<I", seat[0]) + _string("wl_seat") +
                   struct.pack("<II", 1, 4))
        self._send(2, 0, struct.pack("<I", manager[0]) + _string(KEYBOARD_MANAGER) +
                   struct.pack("<II", 1, 5))
        self._send(5, 0, struct.pack("<II", 4, 6))  # create_virtual_keyboard(seat, id)
        keymap = US_KEYMAP.encode() + b"\0"
        fd = os.memfd_create("zolcfg-keymap")
        try:
            os.write(fd, keymap)
            # keymap(format 1: XKB text, fd, size); the fd goes beside the message.
            body = struct.pack("<II", 1, len(keymap))
            message = struct.pack("<II", 6, (8 + len(body)) << 16 | 0) + body
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                           array.array("i", [fd]))])
        finally:
            os.close(fd)
        self._roundtrip()

    def _keys(self, codes, state):
        for code in codes:
            self._send(6, 1, struct.pack("<III", self._ms(), code, state))

    def _modifiers(self, mask):
        self._send(6, 2, struct.pack("<IIII", mask, 0, 0, 0))

    def key(self, name):
        """Modifiers down (their keys, then their state), the key down and up, the
        modifiers up; each step handled by the compositor before the next."""
        *mods, key = name.split("+")
        if key not in KEY_CODES:
            raise RuntimeError(f"no key code for {key!r}")
        held = [MODIFIERS[m] for m in mods]
        mask = 0
        for code, bit in held:
            mask |= bit
            self._keys([code], 1)
            self._modifiers(mask)
            self._roundtrip()
        self._keys([KEY_CODES[key]], 1)
        self._roundtrip()
        self._keys([KEY_CODES[key]], 0)
        self._roundtrip()
        for code, bit in reversed(held):
            mask &= ~bit
            self._keys([code], 0)
            self._modifiers(mask)
            self._roundtrip()
