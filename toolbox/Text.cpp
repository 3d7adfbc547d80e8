/*
 * Converts Mac Roman text in place through 256-entry tables, tells which half of a two-byte
 * character a byte is, and turns Mac Roman into UTF-8. The two in-place conversions share one loop
 * and keep the byte count, while the UTF-8 one builds a new string that can grow to three bytes
 * for a single input byte.
 */
#include "toolbox/Text.h"

namespace {

void Map(void* bytes, int32_t count, const uint8_t* table)
{
    auto* p = static_cast<uint8_t*>(bytes);
    // The pointer is tested in the loop condition, so null, like a count of zero or less, changes
    // nothing.
    for (int32_t i = 0; p && i < count; ++i)
        p[i] = table[p[i]];
}

// The first bytes of pairs in the Windows code pages of the double-byte scripts.
bool IsLeadByte(uint8_t b, int16_t script)
{
    switch (script) {
    case kTbScriptJapanese:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case kTbScriptTradChinese:
    case kTbScriptKorean:
    case kTbScriptSimpChinese:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

}  // namespace

void TbTextToNative(void* bytes, int32_t count) { Map(bytes, count, kMacToAnsi); }

void TbTextFromNative(void* bytes, int32_t count) { Map(bytes, count, kAnsiToMac); }

int16_t TbTextByteKind(const void* text, int32_t offset, int16_t script)
{
    if (script == kTbScriptCurrent || script == kTbScriptSystem)
        script = kTbScriptRoman;
    const auto* p = static_cast<const uint8_t*>(text);
    if (p == nullptr || offset < 0)
        return 0;
    // A byte's kind depends on all before it: walk from the start.
    for (int32_t i = 0; i <= offset; ++i) {
        if (!IsLeadByte(p[i], script))
            continue;
        if (i == offset)
            return -1;
        // Stepping over the second byte keeps it from being taken for a first byte. In Japanese
        // 0x41 0x82 0xA0, offset 1 answers -1 and offset 2 answers 1.
        if (++i == offset)
            return 1;
    }
    return 0;
}

std::string TbMacRomanToUtf8(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            // Two-byte form: U+00E9 gives 0xC3 0xA9.
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}
