// Text helpers every layer shares: ASCII case folding, trimming, cutting to a width,
// and the one rendering of outside text (file names, names stored in a file) that
// may reach the terminal, standard output and standard error.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Whether a and b are the same but for the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// text without the blanks at either end.
std::string_view Trimmed(std::string_view text);

// text cut to width columns by dropping characters from its front ("...").
std::string CutFromLeft(const std::string& text, std::size_t width);

// Outside text can hold any byte: one that a terminal takes as a control (C0, DEL,
// C1, also in their UTF-8 forms) could move its cursor or set its title, and one that
// is not valid UTF-8 garbles the line. Such bytes are written as \xHH.
//
// For standard output and standard error, in a UTF-8 locale: printable ASCII and
// valid UTF-8 characters as they are, every other byte as \xHH. Outside a UTF-8 locale
// every byte from 80h up is written as \xHH, since an eight-bit terminal takes bytes
// 80h-9Fh as controls even inside a UTF-8 character.
std::string TerminalText(std::string_view text);
// The same with the locale given (tests; the decision of TerminalText).
std::string TerminalText(std::string_view text, bool utf8Locale);
// Outside text as a JSON string, quotes included, for --json: the text TerminalText
// gives in a UTF-8 locale (controls and bytes that are not UTF-8 as \xHH), written in
// printable ASCII only: '"' and '\' escaped, every other character as \uXXXX (two of
// them, a surrogate pair, past U+FFFF). So the JSON is valid in every locale and, read
// back, gives what --get prints in a UTF-8 locale.
std::string JsonString(std::string_view text);
// Outside text echoed in a one-line message on standard error (an unknown option, a
// setting name, a pair): TerminalText, cut after EchoWidth characters with "..." so
// that a name of any length leaves the message readable. The cut never splits a
// character or a \xHH.
constexpr std::size_t EchoWidth = 60;
std::string EchoText(std::string_view text);
// For the code page 437 screen: printable ASCII as it is, each valid UTF-8 character
// that code page 437 has as its code, every other byte as \xHH.
std::string ScreenText(std::string_view text);
