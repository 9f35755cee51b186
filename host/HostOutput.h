// Video memory to terminal bytes: the pure half of the terminal back-end's output.
// BuildFrame compares what the terminal shows with what video memory holds and
// encodes only the difference; the back-end sends the result with one write.
// Nothing here touches a file descriptor or the environment, so tests drive it
// with plain screens and read the bytes back.
#pragma once
#include <cstdint>
#include <string>

#include "host/TextScreen.h"

enum class ColourMode : std::uint8_t {
    TrueColour,  // the sixteen CGA colours as exact 24-bit colours
    Ansi16,      // the terminal's sixteen colours (SGR 30-37, 90-97, 40-47, 100-107)
    Mono,        // as a monochrome adapter shows attributes: bold, reverse, underline
};

struct FrameOptions {
    ColourMode Colours = ColourMode::Ansi16;
    bool Utf8 = true;          // glyphs as UTF-8; otherwise printable ASCII stand-ins
    bool LinuxCursor = false;  // the Linux console: cursor shape through CSI ? n c
};

// What the terminal shows, as far as our own output has put it there.
struct TerminalView {
    bool Known = false;  // false: nothing is known; the next frame clears and draws all
    VideoMemory Screen;  // the 80x25 cells last sent (valid when Known)
    int Attr = -1;       // the attribute the terminal's SGR state stands for; -1 unknown
    int Row = 0;         // where the terminal's cursor is, 1-based; 0 when unknown
    int Col = 0;
    int Visible = -1;  // cursor shown 1, hidden 0, unknown -1
    int Shape = -1;    // last cursor shape sent (CursorShape value), -1 unknown
};

// The CGA palette, red-green-blue as 0xRRGGBB by colour number.
extern const std::uint32_t CgaPalette[16];

// Appends to out the bytes that turn the terminal from shown into next and updates
// shown to match. An unknown view gives a complete frame (clear, every cell); a known
// one only the changed cells, then the cursor. Every character goes through the code
// page 437 glyph table, so no byte of video memory reaches the terminal raw.
void BuildFrame(TerminalView& shown, const VideoMemory& next, const FrameOptions& options,
                std::string& out);

// The SGR sequence that sets attribute attr from the state of attribute from (-1:
// unknown, so everything is set).
void AppendAttr(int from, std::uint8_t attr, const FrameOptions& options, std::string& out);

// What the environment says about the terminal. Null pointers stand for unset
// variables.
struct TerminalEnv {
    const char* Term = nullptr;       // TERM
    const char* ColorTerm = nullptr;  // COLORTERM
    const char* NoColor = nullptr;    // NO_COLOR
    const char* LcAll = nullptr;      // LC_ALL, LC_CTYPE, LANG: the first one set decides
    const char* LcCtype = nullptr;
    const char* Lang = nullptr;
};

// Whether the locale's character set is UTF-8.
bool LocaleIsUtf8(const TerminalEnv& env);
// Colours, glyphs and cursor style for the terminal the environment describes.
FrameOptions ChooseFrameOptions(const TerminalEnv& env);
