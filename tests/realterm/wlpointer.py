"""A virtual pointer in a wlroots compositor (wlr-virtual-pointer-unstable-v1), spoken
over the Wayland socket directly: no Debian package moves a pointer there. Creating
it gives the compositor's seat a pointer, so clients get pointer events at all."""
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

    def _roundtrip(self):
        """Waits until the compositor has handled every request sent so far."""
        self._send(1, 0, struct.pack("<I", 6))  # wl_display.sync as 6
        while True:
            obj, opcode, _ = self._event()
            if obj == 6:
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

    def close(self):
        try:
            self._send(5, 8, b"")  # destroy
            self._roundtrip()
        except (OSError, RuntimeError):
            pass
        self.sock.close()
