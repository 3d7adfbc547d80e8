// The upper half of Mac Roman (0x80..0xFF) as code points; the lower half is ASCII.
#include "tools/rescomp/MacRoman.h"

#include <cstdint>
#include <cstdio>

namespace rescomp {

namespace {

constexpr char16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // F8
};

// Decodes one UTF-8 sequence at s[i]; advances i. -1 when malformed.
int32_t Decode(std::string_view s, size_t& i)
{
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int extra;
    if (b >= 0xC2 && b <= 0xDF)
        extra = 1;
    else if (b >= 0xE0 && b <= 0xEF)
        extra = 2;
    else if (b >= 0xF0 && b <= 0xF4)
        extra = 3;
    else
        return -1;
    if (s.size() - i <= size_t(extra))
        return -1;
    int32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t t = byte(i + size_t(k));
        if ((t & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (t & 0x3F);
    }
    static constexpr int32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    i += size_t(extra) + 1;
    return c;
}

} // namespace

int MacRomanFromCodePoint(char32_t c)
{
    if (c < 0x80)
        return int(c);
    for (int i = 0; i < 128; ++i)
        if (kHighHalf[i] == c)
            return 0x80 + i;
    return -1;
}

bool AppendMacRoman(std::string_view utf8, std::string& out, std::string& error)
{
    for (size_t i = 0; i < utf8.size();) {
        int32_t c = Decode(utf8, i);
        if (c < 0) {
            error = "malformed UTF-8 text";
            return false;
        }
        int m = MacRomanFromCodePoint(char32_t(c));
        if (m < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "U+%04X has no Mac Roman character", unsigned(c));
            error = text;
            return false;
        }
        out.push_back(char(uint8_t(m)));
    }
    return true;
}

} // namespace rescomp
