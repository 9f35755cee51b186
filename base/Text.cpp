#include "base/Text.h"

#include <cstdlib>

#include "base/CodePage.h"
#include "base/Locale.h"

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string CutFromLeft(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    if (width <= 3) return text.substr(text.size() - width);
    return "..." + text.substr(text.size() - (width - 3));
}

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += Hex[b >> 4];
        out += Hex[b & 15];
    }
}

bool PrintableAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Walks text one character at a time: hands each valid UTF-8 character that is no
// control to keep (which appends it its own way, or says no), escapes the rest.
template <typename Keep>
std::string Render(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (PrintableAscii(b)) {
            out += text[i++];
            continue;
        }
        char32_t u = 0;
        const int n = DecodeUtf8One(text.data() + i, static_cast<int>(text.size() - i), u);
        const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;
        const std::string_view piece = text.substr(i, len);
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (n <= 0 || control || !keep(out, piece, u)) AppendEscaped(out, piece);
        i += len;
    }
    return out;
}

}  // namespace

std::string TerminalText(std::string_view text, bool utf8Locale) {
    return Render(text, [utf8Locale](std::string& out, std::string_view piece, char32_t) {
        if (!utf8Locale) return false;
        out += piece;
        return true;
    });
}

std::string TerminalText(std::string_view text) {
    return TerminalText(
        text, LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
}

std::string EchoText(std::string_view text) {
    const std::string shown = TerminalText(text);
    // Characters counted as they show: an escape as one, a UTF-8 character as one.
    std::size_t at = 0, count = 0, keep = 0;
    while (at < shown.size()) {
        if (count == EchoWidth - 3) keep = at;
        if (++count > EchoWidth) return shown.substr(0, keep) + "...";
        const auto b = static_cast<unsigned char>(shown[at]);
        if (shown.compare(at, 2, "\\x") == 0 && at + 4 <= shown.size())
            at += 4;
        else if (b < 0x80)
            ++at;
        else
            for (++at; at < shown.size() && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80;)
                ++at;
    }
    return shown;
}

std::string ScreenText(std::string_view text) {
    return Render(text, [](std::string& out, std::string_view, char32_t u) {
        const int code = UnicodeToCp437(u);
        if (code < 0) return false;
        out += static_cast<char>(code);
        return true;
    });
}

namespace {

void AppendU16(std::string& out, unsigned unit) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(unit >> shift) & 15];
}

}  // namespace

std::string JsonString(std::string_view text) {
    const std::string safe = TerminalText(text, true);
    std::string out = "\"";
    out.reserve(safe.size() + 2);
    std::size_t i = 0;
    while (i < safe.size()) {
        const auto b = static_cast<unsigned char>(safe[i]);
        if (PrintableAscii(b)) {
            if (b == '"' || b == '\\') out += '\\';
            out += safe[i++];
            continue;
        }
        // What TerminalText kept is valid UTF-8 and no control.
        char32_t u = 0;
        const int n = DecodeUtf8One(safe.data() + i, static_cast<int>(safe.size() - i), u);
        i += n > 0 ? static_cast<std::size_t>(n) : 1;
        if (u >= 0x10000) {
            const char32_t v = u - 0x10000;
            AppendU16(out, 0xD800 + (v >> 10));
            AppendU16(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendU16(out, u);
        }
    }
    return out + '"';
}
