// Code page 437: the glyph of every character code, as UTF-8, and an ASCII stand-in
// for terminals without UTF-8. 0 and 255 are blanks; 1-31 and 127 are the graphic
// glyphs a PC shows for them in text mode.
#include "base/CodePage.h"

#include <iterator>

// clang-format off
constexpr const char* Cp437Utf8[256] = {
    /*   0 */ " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2", "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    /*  16 */ "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8", "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    /*  32 */ " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    /*  48 */ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    /*  64 */ "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    /*  96 */ "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    /* 112 */ "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",
    /* 128 */ "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7", "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    /* 144 */ "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9", "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    /* 160 */ "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba", "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    /* 176 */ "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96", "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    /* 192 */ "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f", "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    /* 208 */ "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab", "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    /* 224 */ "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84", "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    /* 240 */ "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88", "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", " ",
};

constexpr char Cp437AsciiTable[257] =
    /*   0 */ " ???????????????"
    /*  16 */ "????????????????"
    /*  32 */ " !\"#$%&'()*+,-./"
    /*  48 */ "0123456789:;<=>?"
    /*  64 */ "@ABCDEFGHIJKLMNO"
    /*  80 */ "PQRSTUVWXYZ[\\]^_"
    /*  96 */ "`abcdefghijklmno"
    /* 112 */ "pqrstuvwxyz{|}~?"
    /* 128 */ "CueaaaaceeeiiiAA"
    /* 144 */ "E??ooouuyOU?????"
    /* 160 */ "aiounNao???11???"
    /* 176 */ "###|++++++|+++++"
    /* 192 */ "++++-++++++++=++"
    /* 208 */ "+++++++++++#####"
    /* 224 */ "????????????????"
    /* 240 */ "????????????n2# ";

// DEC special graphics: j k l m corners, n crossing, q horizontal, t u v w tees,
// x vertical, a shade, ` diamond, f degree, g plus-minus, y z less and greater or
// equal, { pi, } pound, ~ middle dot. "." marks a code the set cannot draw.
constexpr char Cp437DecTable[257] =
    /*   0 */ "....`..~........"
    /*  16 */ "................"
    /*  32 */ "................"
    /*  48 */ "................"
    /*  64 */ "................"
    /*  80 */ "................"
    /*  96 */ "................"
    /* 112 */ "................"
    /* 128 */ "................"
    /* 144 */ "............}..."
    /* 160 */ "................"
    /* 176 */ "aaaxuuukkuxkjjjk"
    /* 192 */ "mvwtqnttmlvwtqnv"
    /* 208 */ "vwwmmllnnjl....."
    /* 224 */ "...{............"
    /* 240 */ ".gzy....f~~.....";
// clang-format on
static_assert(std::size(Cp437Utf8) == 256);

const char* GlyphUtf8(std::uint8_t code) { return Cp437Utf8[code]; }

char GlyphAscii(std::uint8_t code) { return Cp437AsciiTable[code]; }

char GlyphDec(std::uint8_t code) {
    const char c = Cp437DecTable[code];
    return c == '.' ? '\0' : c;
}

int DecodeUtf8One(const char* s, int n, char32_t& out) {
    if (n < 1) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    // The lead byte gives the length and the range of the second byte, which rules out
    // overlong forms, surrogates and code points past U+10FFFF.
    int len = 0;
    char32_t v = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if (i >= n) return 0;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return -1;
        v = v << 6 | (b & 0x3F);
    }
    out = v;
    return len;
}

int UnicodeToCp437(char32_t u) {
    if (u >= 32 && u < 127) return static_cast<int>(u);
    for (int code = 128; code < 255; ++code) {
        char32_t g = 0;
        const char* s = Cp437Utf8[code];
        int n = 0;
        while (s[n]) ++n;
        if (DecodeUtf8One(s, n, g) == n && g == u) return code;
    }
    if (u == 0xA0) return 255;
    return -1;
}
