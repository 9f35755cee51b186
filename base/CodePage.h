// Code page 437 glyphs: how each character code of video memory is shown.
#pragma once
#include <cstdint>

// UTF-8 text of the glyph of a character code (box drawing as Unicode box drawing,
// 0 and 255 as a blank, 1-31 and 127 as their graphic glyphs).
const char* GlyphUtf8(std::uint8_t code);
// A plain printable ASCII stand-in for terminals that are not UTF-8.
char GlyphAscii(std::uint8_t code);
// The character of the DEC special graphics set that draws the glyph of a character
// code (a line, corner or tee; single lines stand for double ones), or 0 when the set
// has none and the ASCII stand-in is drawn instead.
char GlyphDec(std::uint8_t code);
// The code page 437 code whose glyph is u, or -1. Printable ASCII maps to itself;
// control characters map to nothing.
int UnicodeToCp437(char32_t u);
// Decodes one UTF-8 sequence from s (n bytes available): its length, 0 when more
// bytes are needed, -1 when the bytes are no valid sequence (overlong forms,
// surrogates and code points past U+10FFFF are not).
int DecodeUtf8One(const char* s, int n, char32_t& out);
