/*
 * Converts text between UTF-8, UTF-16 and Mac Roman and tests it against the characters of XML
 * 1.0. Everything read from UTF-8 goes through one strict decoder, which the converter answers
 * with U+FFFD and the test answers with a refusal. The Mac Roman writers all end in one routine
 * that yields one byte for each UTF-16 unit, so callers can size the output beforehand. No state
 * is kept between calls.
 */
#include "net/xml/XmlText.h"

#include "toolbox/Text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One code point from UTF-8 at `i` (moved past it); false for a malformed sequence
// (then `i` moves one byte).
bool NextUtf8(std::string_view text, size_t& i, uint32_t& c)
{
    // The caller guarantees i < text.size(); the first byte is read without a test.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    c = p[i];
    size_t len = 1;
    if (c >= 0x80) {
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            c &= 0x07;
        } else {
            ++i;
            return false;
        }
        // A sequence cut off by the end of the text is malformed; this test also keeps the loop
        // below inside the buffer.
        if (i + len > n) {
            ++i;
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ++i;
                return false;
            }
            c = c << 6 | (p[i + k] & 0x3F);
        }
        // The smallest value each length may carry, indexed by length, refuses overlong forms: C0
        // 80 decodes to 0 with length 2, and 0 is below 0x80. Encoded surrogates and values past
        // U+10FFFF are refused as well.
        const uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            ++i;
            return false;
        }
    }
    i += len;
    return true;
}

// Surrogates pass this test, so both callers deal with them first: NextUtf8 refuses them and
// XmlCharsAllowed checks their pairing.
bool CharAllowed(uint32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Expects a code point that is no surrogate and at most U+10FFFF. For example U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

char MacRomanOf(char16_t c)
{
    if (c < 0x80)
        return char(c);
    for (int k = 0; k < 128; ++k)
        if (kMacRomanHighToUnicode[k] == c)
            return char(0x80 + k);
    return '?';
}

} // namespace

std::u16string XmlFromUtf8(std::string_view text)
{
    std::u16string out;
    // One unit for each byte is enough room: a four-byte sequence gives two units and a malformed
    // byte gives one.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        if (!NextUtf8(text, i, c))
            c = 0xFFFD;
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 | c >> 10));
            out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string XmlToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so U+FFFD stands in for it.
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string XmlToUtf8(const char16_t* text) { return text != nullptr ? XmlToUtf8(std::u16string_view(text)) : std::string(); }

std::u16string XmlFromMacRoman(const void* bytes, size_t count)
{
    std::u16string out;
    out.reserve(count);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        out.push_back(p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80]);
    return out;
}

std::string XmlToMacRoman(std::u16string_view text)
{
    std::string out;
    XmlToMacRomanInto(text, out);
    return out;
}

void XmlToMacRomanInto(std::u16string_view text, std::string& out)
{
    // One byte for each UTF-16 unit, so a character stored as a surrogate pair comes out as two
    // question marks.
    out.resize(text.size());
    XmlToMacRomanAt(text, out.data());
}

void XmlToMacRomanAt(std::u16string_view text, char* to)
{
    const char16_t* from = text.data();
    const char16_t* const end = from + text.size();
#if defined(__SSE2__)
    // Most values are plain ASCII: eight characters at a time are narrowed in one go.
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
    while (end - from >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // All sixteen mask bits set means no unit has a bit above 0x7F, so the saturating pack
        // below changes no value.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, high), _mm_setzero_si128())) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(chars, chars));
            from += 8;
            to += 8;
            continue;
        }
        // One unit beyond ASCII sends just this block through the table; the next eight are tried
        // together again.
        for (const char16_t* stop = from + 8; from != stop;)
            *to++ = MacRomanOf(*from++);
    }
#endif
    // Then four at a time while they are ASCII, the rest one by one.
    while (end - from >= 4) {
        // Copied through memcpy because `from` need not be aligned for a 64-bit read.
        uint64_t four;
        std::memcpy(&four, from, sizeof four);
        if ((four & 0xFF80FF80FF80FF80u) != 0)
            break;
        // The first character is taken from the lowest bits, which relies on little-endian order.
        to[0] = char(four);
        to[1] = char(four >> 16);
        to[2] = char(four >> 32);
        to[3] = char(four >> 48);
        from += 4;
        to += 4;
    }
    while (from != end)
        *to++ = MacRomanOf(*from++);
}

bool XmlTextAllowed(const std::string& text)
{
    // Empty text passes.
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        if (!NextUtf8(text, i, c) || !CharAllowed(c))
            return false;
    }
    return true;
}

bool XmlCharsAllowed(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || !CharAllowed(c)) {
            return false;
        }
    }
    return true;
}

std::u16string XmlUrlScheme(std::u16string_view id)
{
    size_t i = 0;
    while (i < id.size() && ((id[i] >= u'a' && id[i] <= u'z') || (id[i] >= u'A' && id[i] <= u'Z') ||
                             (i > 0 && ((id[i] >= u'0' && id[i] <= u'9') || id[i] == u'+' || id[i] == u'-' ||
                                        id[i] == u'.'))))
        ++i;
    if (i < 2 || i >= id.size() || id[i] != u':')
        return std::u16string();
    std::u16string scheme(id.substr(0, i));
    for (char16_t& c : scheme)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return scheme;
}
