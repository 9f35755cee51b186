// The Windows console's key records to BIOS keystrokes, with records as Windows and
// Wine send them: Wine's console over a tty presses a left Shift (scan 2Ah) before a
// shifted character and sends the cursor keys without the enhanced bit; its own console
// window, and Windows, tell each modifier's side.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/WindowsKeys.h"

namespace {

constexpr std::uint16_t VkShift = 0x10, VkCtrl = 0x11, VkAlt = 0x12;

ConsoleKeyRecord Down(std::uint16_t vk, std::uint16_t scan, char16_t c, std::uint32_t state) {
    return ConsoleKeyRecord{true, 1, vk, scan, c, state};
}
ConsoleKeyRecord Up(std::uint16_t vk, std::uint16_t scan, char16_t c, std::uint32_t state) {
    return ConsoleKeyRecord{false, 1, vk, scan, c, state};
}

struct RecordCase {
    const char* What;
    std::vector<ConsoleKeyRecord> Records;
    // The keystroke of the last record; nullopt: that record gives none.
    std::optional<KeyStroke> Last;
};

const RecordCase Cases[] = {
    {"Shift+A after Wine's left Shift",
     {Down(VkShift, 0x2A, 0, ConShift), Down('A', 0x1E, u'A', ConShift)},
     KeyStroke{0x1E41, ShiftLeft}},
    {"right Shift+A",
     {Down(VkShift, 0x36, 0, ConShift), Down('A', 0x1E, u'A', ConShift)},
     KeyStroke{0x1E41, ShiftRight}},
    {"both Shifts",
     {Down(VkShift, 0x2A, 0, ConShift), Down(VkShift, 0x36, 0, ConShift),
      Down('Z', 0x2C, u'Z', ConShift)},
     KeyStroke{0x2C5A, ShiftLeft | ShiftRight}},
    {"right Shift let go, left still held",
     {Down(VkShift, 0x36, 0, ConShift), Down(VkShift, 0x2A, 0, ConShift),
      Up(VkShift, 0x36, 0, ConShift), Down(0x70, 0x3B, 0, ConShift)},
     KeyStroke{0x5400, ShiftLeft}},
    {"Shift in the state with no press seen is the left one",
     {Down('A', 0x1E, u'A', ConShift)},
     KeyStroke{0x1E41, ShiftLeft}},
    {"a record without Shift forgets a Shift whose release was missed",
     {Down(VkShift, 0x36, 0, ConShift), Down('A', 0x1E, u'a', 0), Down('A', 0x1E, u'A', ConShift)},
     KeyStroke{0x1E41, ShiftLeft}},
    {"Alt+A",
     {Down(VkAlt, 0x38, 0, ConLeftAlt), Down('A', 0x1E, u'a', ConLeftAlt)},
     KeyStroke{0x1E00, ShiftAlt}},
    {"right Ctrl, then Ctrl+F3",
     {Down(VkCtrl, 0x1D, 0, ConEnhanced | ConRightCtrl), Down(0x72, 0x3D, 0, ConRightCtrl)},
     KeyStroke{0x6000, ShiftCtrl}},
    {"Ctrl+C is a key", {Down('C', 0x2E, 3, ConLeftCtrl)}, KeyStroke{0x2E03, ShiftCtrl}},
    {"Ctrl+Break", {Down(0x03, 0x46, 3, ConEnhanced | ConLeftCtrl)}, KeyStroke{0x0000, ShiftCtrl}},
    {"Ctrl+Enter", {Down(0x0D, 0x1C, 10, ConLeftCtrl)}, KeyStroke{0x1C0A, ShiftCtrl}},
    {"Esc", {Down(0x1B, 0x01, 0x1B, 0)}, KeyStroke{0x011B, 0}},
    {"Shift+Tab", {Down(0x09, 0x0F, 9, ConShift)}, KeyStroke{0x0F00, ShiftLeft}},
    {"F12 is no key of function 0", {Down(0x7B, 0x58, 0, 0)}, std::nullopt},
    // The virtual key decides where Wine leaves the enhanced bit off: a gray key,
    // whose word Shift leaves alone, not the keypad's 4.
    {"Wine's Shift+Left without the enhanced bit",
     {Down(0x25, 0x4B, 0, ConShift)},
     KeyStroke{0x4B00, ShiftLeft}},
    {"Windows' gray Left", {Down(0x25, 0x4B, 0, ConEnhanced)}, KeyStroke{0x4B00, 0}},
    {"keypad 4 with Num Lock",
     {Down(0x64, 0x4B, u'4', ConNumLock)},
     KeyStroke{0x4B34, ShiftNumLock}},
    {"Ctrl+keypad Enter",
     {Down(0x0D, 0x1C, 10, ConEnhanced | ConLeftCtrl)},
     KeyStroke{0x1C0A, ShiftCtrl}},
    {"keypad / by its virtual key", {Down(0x6F, 0x35, u'/', 0)}, KeyStroke{0x352F, 0}},
    // A character the layout types is taken as typed, on its key's scan code: the
    // German layout's Z key lies where the US layout has Y.
    {"a layout's letter on its own key", {Down('Z', 0x15, u'z', 0)}, KeyStroke{0x157A, 0}},
    {"a character beyond ASCII, as its code page 437 code",
     {Down(0, 0, u'\u00e9', 0)},
     KeyStroke{0x0082, 0}},
    {"a character with no code page 437 code", {Down(0, 0, u'\u20ac', 0)}, std::nullopt},
    // AltGr as Windows reports it: right Alt with left Ctrl, the key's Alt word.
    {"AltGr+Q",
     {Down('Q', 0x10, u'@', ConRightAlt | ConLeftCtrl)},
     KeyStroke{0x1000, ShiftCtrl | ShiftAlt}},
    {"Caps Lock's A", {Down('A', 0x1E, u'A', ConCapsLock)}, KeyStroke{0x1E41, ShiftCapsLock}},
    {"a release gives nothing", {Up('A', 0x1E, u'a', 0)}, std::nullopt},
    {"Alt's release with a character composed on the keypad",
     {Down(VkAlt, 0x38, 0, ConLeftAlt), Down(0x66, 0x4D, 0, ConLeftAlt | ConNumLock),
      Up(VkAlt, 0x38, u'A', ConNumLock)},
     KeyStroke{0x0041, ShiftNumLock}},
    {"a modifier's press gives nothing", {Down(VkCtrl, 0x1D, 0, ConLeftCtrl)}, std::nullopt},
};

TEST(WindowsKeys, RecordsGiveExactKeystrokes) {
    for (const RecordCase& c : Cases) {
        ConsoleKeyState state;
        KeyStroke out{0xFFFF, 0xFF};
        bool given = false;
        for (const ConsoleKeyRecord& r : c.Records) given = TranslateConsoleKey(r, state, out);
        if (c.Last) {
            EXPECT_TRUE(given) << c.What;
            EXPECT_EQ(out.Key, c.Last->Key) << c.What;
            EXPECT_EQ(out.Shift, c.Last->Shift) << c.What;
        } else {
            EXPECT_FALSE(given) << c.What;
        }
    }
}

// Each key of the main block and the keypad, by its scan code alone, is the key whose
// plain word carries that scan code.
TEST(WindowsKeys, ScanCodesNameTheirKeys) {
    for (std::uint16_t scan = 1; scan <= 0x58; ++scan) {
        const ConsoleKeyRecord r = Down(0xFF, scan, 0, 0);
        const PcKey key = PcKeyOfRecord(r);
        const bool modifierOrLock = scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 ||
                                    scan == 0x3A || scan == 0x45 || scan == 0x46;
        if (modifierOrLock || scan == 0x54 || scan == 0x55) {
            EXPECT_EQ(key, PcKey::None) << scan;
            continue;
        }
        ASSERT_NE(key, PcKey::None) << scan;
        KeyWord word = 0;
        // Shift gives a word where the plain key gives none (keypad 5, F11 and F12 none).
        if (BiosKeyWord(key, 0, word) || BiosKeyWord(key, ShiftLeft, word))
            EXPECT_EQ(ScanOf(word), scan);
        else
            EXPECT_TRUE(key == PcKey::F11 || key == PcKey::F12) << scan;
    }
}

}  // namespace
