// Placeholder decoder: printable ASCII, CR and a lone ESC only.
#include "kit/HostInput.h"

int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions&,
                InputEvent& out) {
    out = InputEvent{};
    if (count <= 0) return 0;
    const std::uint8_t c = bytes[0];
    // More bytes may follow an ESC, so a lone one is left unconsumed until the wait has passed.
    if (c == 0x1B && count == 1 && !timedOut) return 0;
    out.What = InputEvent::Key;
    if (c == 0x1B) out.Stroke = KeyStroke{0x011B, 0};
    else if (c == 0x0D) out.Stroke = KeyStroke{0x1C0D, 0};
    else if (c >= 32 && c < 127) out.Stroke = KeyStroke{c, 0};
    else out.What = InputEvent::Nothing;
    // A byte that gives no event is consumed as well, so a caller's loop moves on.
    return 1;
}

bool TranslateKey(int, std::uint8_t, const DecodeOptions&, KeyStroke&) { return false; }
