#include "host/WindowsKeys.h"

#include "base/CodePage.h"
#include "base/KeyLayout.h"

namespace {

// Virtual keys, as winuser.h numbers them.
enum : std::uint16_t {
    VkCancel = 0x03,  // Ctrl+Break
    VkBack = 0x08,
    VkTab = 0x09,
    VkClear = 0x0C,  // keypad 5 without Num Lock
    VkReturn = 0x0D,
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12,  // Alt
    VkPause = 0x13,
    VkCapital = 0x14,
    VkEscape = 0x1B,
    VkPrior = 0x21,
    VkNext = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkSnapshot = 0x2C,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkNumpad0 = 0x60,
    VkMultiply = 0x6A,
    VkAdd = 0x6B,
    VkSubtract = 0x6D,
    VkDecimal = 0x6E,
    VkDivide = 0x6F,
    VkF1 = 0x70,
    VkF12 = 0x7B,
    VkNumLock = 0x90,
    VkScroll = 0x91,
    VkLeftShift = 0xA0,
    VkRightShift = 0xA5,  // VK_LSHIFT ... VK_RMENU
};

constexpr std::uint8_t ScanRightShift = 0x36;

// The keys of the main block and the keypad by scan code, in the order of PcKey, where
// the scan codes skip the modifier and lock keys.
PcKey KeyOfScan(std::uint16_t scan) {
    const auto key = [](int k) { return static_cast<PcKey>(k); };
    if (scan >= 0x01 && scan <= 0x1C) return key(scan);      // Esc ... Enter
    if (scan >= 0x1E && scan <= 0x29) return key(scan - 1);  // A ... `
    if (scan >= 0x2B && scan <= 0x35) return key(scan - 2);  // \ ... /
    if (scan == 0x37) return PcKey::KpStar;
    if (scan == 0x39) return PcKey::Space;
    if (scan >= 0x3B && scan <= 0x44) return key(static_cast<int>(PcKey::F1) + scan - 0x3B);
    if (scan >= 0x47 && scan <= 0x53) return key(static_cast<int>(PcKey::KpHome) + scan - 0x47);
    if (scan == 0x56) return PcKey::Key102;
    if (scan == 0x57) return PcKey::F11;
    if (scan == 0x58) return PcKey::F12;
    return PcKey::None;
}

bool IsModifierOrLock(std::uint16_t vk) {
    return vk == VkShift || vk == VkControl || vk == VkMenu || vk == VkCapital || vk == VkNumLock ||
           vk == VkScroll || (vk >= VkLeftShift && vk <= VkRightShift);
}

}  // namespace

PcKey PcKeyOfRecord(const ConsoleKeyRecord& r) {
    const std::uint16_t vk = r.VirtualKey;
    if (IsModifierOrLock(vk)) return PcKey::None;
    switch (vk) {
        case VkPrior:
            return PcKey::PgUp;
        case VkNext:
            return PcKey::PgDn;
        case VkEnd:
            return PcKey::End;
        case VkHome:
            return PcKey::Home;
        case VkLeft:
            return PcKey::Left;
        case VkUp:
            return PcKey::Up;
        case VkRight:
            return PcKey::Right;
        case VkDown:
            return PcKey::Down;
        case VkInsert:
            return PcKey::Ins;
        case VkDelete:
            return PcKey::Del;
        case VkClear:
            return PcKey::Kp5;
        case VkMultiply:
            return PcKey::KpStar;
        case VkAdd:
            return PcKey::KpPlus;
        case VkSubtract:
            return PcKey::KpMinus;
        case VkDecimal:
            return PcKey::KpDel;
        case VkDivide:
            return PcKey::KpSlash;
        case VkSnapshot:
            return PcKey::PrintScreen;
        case VkPause:
        case VkCancel:
            return PcKey::Pause;
        case VkReturn:
            return (r.State & ConEnhanced) ? PcKey::KpEnter : PcKey::Enter;
        case VkBack:
            return PcKey::Backspace;
        case VkTab:
            return PcKey::Tab;
        case VkEscape:
            return PcKey::Esc;
        default:
            break;
    }
    if (vk >= VkNumpad0 && vk <= VkNumpad0 + 9) {
        // The keypad's digits in the order of their rows: 7 8 9, 4 5 6, 1 2 3, 0.
        constexpr PcKey digits[] = {PcKey::KpIns,  PcKey::KpEnd, PcKey::KpDown,  PcKey::KpPgDn,
                                    PcKey::KpLeft, PcKey::Kp5,   PcKey::KpRight, PcKey::KpHome,
                                    PcKey::KpUp,   PcKey::KpPgUp};
        return digits[vk - VkNumpad0];
    }
    if (vk >= VkF1 && vk <= VkF12)
        return vk - VkF1 < 10 ? static_cast<PcKey>(static_cast<int>(PcKey::F1) + vk - VkF1)
                              : (vk == VkF12 ? PcKey::F12 : PcKey::F11);
    return KeyOfScan(r.ScanCode);
}

std::uint8_t ShiftOfRecord(const ConsoleKeyRecord& r, const ConsoleKeyState& state) {
    std::uint8_t shift = 0;
    if (r.State & ConShift) {
        if (state.HeldShifts & ConHeldLeftShift) shift |= ShiftLeft;
        if (state.HeldShifts & ConHeldRightShift) shift |= ShiftRight;
        if (shift == 0) shift = ShiftLeft;
    }
    if (r.State & (ConLeftCtrl | ConRightCtrl)) shift |= ShiftCtrl;
    if (r.State & (ConLeftAlt | ConRightAlt)) shift |= ShiftAlt;
    if (r.State & ConNumLock) shift |= ShiftNumLock;
    if (r.State & ConCapsLock) shift |= ShiftCapsLock;
    if (r.State & ConScrollLock) shift |= ShiftScrollLock;
    return shift;
}

bool TranslateConsoleKey(const ConsoleKeyRecord& r, ConsoleKeyState& state, KeyStroke& out) {
    const std::uint16_t vk = r.VirtualKey;
    if (vk == VkShift || vk == VkLeftShift || vk == VkLeftShift + 1) {
        // Each Shift by its own scan code; VK_LSHIFT and VK_RSHIFT where a program sent them.
        const bool right = vk == VkLeftShift + 1 || (vk == VkShift && r.ScanCode == ScanRightShift);
        const std::uint8_t bit = right ? ConHeldRightShift : ConHeldLeftShift;
        state.HeldShifts =
            static_cast<std::uint8_t>(r.Down ? state.HeldShifts | bit : state.HeldShifts & ~bit);
        return false;
    }
    // A record whose state no longer has Shift: every Shift is up, whatever was missed.
    if (!(r.State & ConShift)) state.HeldShifts = 0;
    const std::uint8_t shift = ShiftOfRecord(r, state);
    if (!r.Down) {
        // Alt's release carries what Alt with keypad digits composed: scan 0, as the BIOS.
        if (vk != VkMenu || r.Char == 0) return false;
        const int code = r.Char < 0x80 ? r.Char : UnicodeToCp437(static_cast<char32_t>(r.Char));
        if (code <= 0) return false;
        out = KeyStroke{MakeKeyWord(0, static_cast<std::uint8_t>(code)), shift};
        return true;
    }
    const bool ctrlOrAlt = (shift & (ShiftCtrl | ShiftAlt)) != 0;
    const PcKey key = PcKeyOfRecord(r);
    const char16_t c = r.Char;
    if (!ctrlOrAlt && c >= 0x20 && c != 0x7F) {
        if (c < 0x7F) {
            // As typed: the key's own scan code, the layout's character.
            std::uint8_t scan = ScanOfTypedChar(static_cast<char>(c));
            KeyWord word;
            if (key != PcKey::None && BiosKeyWord(key, shift, word)) scan = ScanOf(word);
            if (scan == 0) return false;
            out = KeyStroke{MakeKeyWord(scan, static_cast<std::uint8_t>(c)), shift};
            return true;
        }
        const int code = UnicodeToCp437(static_cast<char32_t>(c));
        if (code <= 0) return false;
        out = KeyStroke{MakeKeyWord(0, static_cast<std::uint8_t>(code)), shift};
        return true;
    }
    if (key == PcKey::None) {
        if (IsModifierOrLock(vk)) return false;
        // A control character with no key behind it (pasted, or sent by a program).
        if (c >= 1 && c < 0x20) {
            out = KeyStroke{MakeKeyWord(0, static_cast<std::uint8_t>(c)), shift};
            return true;
        }
        return false;
    }
    KeyWord word;
    if (!BiosKeyWord(key, shift, word)) return false;
    out = KeyStroke{word, shift};
    return true;
}
