// UTF-8 source text to Mac Roman, through the toolbox's table of the upper half.
#include "tools/rescomp/MacRoman.h"
#include "toolbox/Text.h"

#include <cstdint>
#include <cstdio>

namespace rescomp {

namespace {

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
    // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // are continuation bytes, so none of them may lead a sequence.
    if (b >= 0xC2 && b <= 0xDF)
        extra = 1;
    else if (b >= 0xE0 && b <= 0xEF)
        extra = 2;
    else if (b >= 0xF0 && b <= 0xF4)
        extra = 3;
    else
        return -1;
    // The remaining size includes the lead byte, so it must exceed `extra`; this keeps the reads
    // below inside the text.
    if (s.size() - i <= size_t(extra))
        return -1;
    // The mask keeps the lead byte's payload bits. E2 82 AC has `extra` 2: E2 & 0F gives 2, then
    // 82 makes it 0x82 and AC makes it 0x20AC.
    int32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t t = byte(i + size_t(k));
        if ((t & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (t & 0x3F);
    }
    // The smallest value each length may encode, indexed by `extra`: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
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
        if (kMacRomanHighToUnicode[i] == c)
            return 0x80 + i;
    return -1;
}

bool AppendMacRoman(std::string_view utf8, std::string& out, std::string& error)
{
    // Decode advances `i`. On failure `out` keeps the characters converted before the bad one.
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
