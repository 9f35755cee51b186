/*
 * Rebuilds VFAT long names from directory entries handed over in disk order, and compares such
 * names. TakeLongNameEntry gathers a run in the LongNameReader, counting Expected down to 0;
 * LongNameFor then checks the run against the 8.3 entry behind it and joins the parts as UTF-8.
 * The reader carries its state from call to call, so entries must come in order, and a run cut
 * short by another kind of entry must be ended with ForgetLongName.
 */
#include "files/LongNames.h"

#include <cstring>

namespace {

constexpr int MaxEntries = 20;  // 255 characters in 13 a piece
constexpr std::uint8_t LastMark = 0x40;
// Where an entry's 13 characters lie: 5 at 1, 6 at 14, 2 at 28.
constexpr int CharAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Writes one to four bytes by the size of the code point: U+00E9 becomes C3 A9.
void Utf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// UTF-16 as UTF-8; empty when a surrogate stands alone or a control character is in
// it (no name holds one).
std::string FromUtf16(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second half is skipped, or it would count as standing alone.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            return {};
        }
        if (u < 0x20 || u == 0x7F) return {};
        Utf8(u, out);
    }
    return out;
}

// One character of UTF-8 folded for comparing: ASCII and Latin-1 letters upper case.
char32_t Fold(char32_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    // Capitals lie 32 below the small letters here; 0xF7 is the division sign, not a letter.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    // The capital of this letter lies outside Latin-1, so subtracting 32 would not give it.
    if (u == 0xFF) return 0x178;
    return u;
}

std::u32string Folded(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t u = c;
        int n = 1;
        // A lead byte too close to the end for its sequence is taken as one character, so no read
        // passes the string.
        if (c >= 0xF0 && i + 3 < s.size()) {
            u = (c & 0x07u) << 18 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 |
                (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            u = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            u = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            n = 2;
        }
        out += Fold(u);
        i += static_cast<std::size_t>(n);
    }
    while (!out.empty() && (out.back() == U'.' || out.back() == U' ')) out.pop_back();
    return out;
}

}  // namespace

std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
    std::uint8_t sum = 0;
    // Rotates the sum right by one bit within 8 bits before adding each byte: 0x01 becomes 0x80.
    for (int i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

void ForgetLongName(LongNameReader& r) {
    // Parts and Checksum may keep old values: with Count at 0 no name is built from them.
    r.Expected = 0;
    r.Count = 0;
    r.Broken = false;
}

bool TakeLongNameEntry(LongNameReader& r, const std::uint8_t* e) {
    if (e[0] == 0 || e[0] == 0xE5 || (e[11] & 0x3F) != 0x0F) return false;
    const int number = e[0] & 0x3F;
    if (e[0] & LastMark) {
        ForgetLongName(r);  // a new run begins, whatever came before
        if (number < 1 || number > MaxEntries) {
            r.Broken = true;
            // Neither 0 nor a valid number, so the rest of this run cannot match; the entry is
            // still reported as a long-name one.
            r.Expected = -1;
            return true;
        }
        r.Count = number;
        r.Checksum = e[13];
    } else if (r.Expected <= 0 || number != r.Expected || e[13] != r.Checksum) {
        // Stays set until a new run starts or the reader is cleared, so one bad entry spoils the
        // whole run.
        r.Broken = true;
    }
    if (!r.Broken) {
        std::u16string part;
        for (const int at : CharAt) {
            const auto c = static_cast<char16_t>(e[at] | e[at + 1] << 8);
            // A zero ends the name and 0xFFFF fills the places after it.
            if (c == 0 || c == 0xFFFF) break;
            part += c;
        }
        // The number lies in 1 to 20 here: it was checked at the run's start or equals Expected.
        r.Parts[number - 1] = part;
        r.Expected = number - 1;
    }
    return true;
}

std::string LongNameFor(LongNameReader& r, const std::uint8_t* entry) {
    // Expected at 0 means entry 1 has arrived; Count above 0 tells that from having no run.
    const bool whole =
        r.Count > 0 && !r.Broken && r.Expected == 0 && ShortNameChecksum(entry) == r.Checksum;
    std::u16string name;
    if (whole)
        for (int i = 0; i < r.Count; ++i) name += r.Parts[i];
    ForgetLongName(r);
    return whole ? FromUtf16(name) : std::string();
}

bool SameLongName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }
