// Pascal-string, four-character code and file-name helpers.
#include "framework/text/NameHelpers.h"

#include "framework/core/VIntlMgr.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/Pascal.h"
#include "toolbox/Text.h"
#include "toolbox/TextCase.h"

#include <cstring>
#include <vector>

namespace {

int16_t gDoubleByteScript = kTbScriptSystem;
// One value shared by both text preparation functions below: each call overwrites it, so the
// length must be fetched before the next text is prepared.
int32_t gTransformedLength = 0;

// The script whose byte kinds count: Roman while the double-byte flag is clear.
int16_t ActiveScript()
{
    bool doubleByte = gIndexedStringServices.DoubleByteScript && gIndexedStringServices.DoubleByteScript();
    return doubleByte ? gDoubleByteScript : int16_t(kTbScriptRoman);
}

// The script is fixed to Roman whatever `ActiveScript` says, because a lone byte can't show
// whether it is half of a two-byte character.
uint8_t FoldCase(uint8_t c, bool upper)
{
    TbTextCaseFold(&c, 1, upper ? 1 : 0, kTbScriptRoman);
    return c;
}

// Packs bytes [from, end) into a 32-bit code, at most four, never cutting a
// two-byte character; *taken gets the bytes packed.
uint32_t PackBytes(const uint8_t* text, int32_t from, int32_t end, int32_t* taken)
{
    // Bytes enter from the right, so a short text is not padded at its end: "AB" gives 0x4142.
    uint32_t value = 0;
    int32_t packed = 0;
    int32_t i = from;
    while (i < end && packed < 4) {
        // A first byte with nothing after it before `end` is packed as a single byte.
        int32_t width = TextByteKindOf(text, i) == -1 && i + 1 < end ? 2 : 1;
        // After three single bytes a two-byte character no longer fits, so packing stops at three.
        if (packed + width > 4)
            break;
        for (int32_t k = 0; k < width; ++k)
            value = (value << 8) | text[i + k];
        packed += width;
        i += width;
    }
    *taken = packed;
    return value;
}

bool IsUnsafeNameChar(uint8_t c)
{
    return c == ' ' || c == '*' || c == '/' || c == ':' || c == '?' || c == '\\';
}

} // namespace

// The script set here counts only while the double-byte flag is on; until then `ActiveScript`
// keeps answering Roman.
void SetDoubleByteScript(int16_t script)
{
    gDoubleByteScript = script;
}

// The kinds used throughout are 0 for a single byte, -1 for the first byte of a two-byte character
// and 1 for its second. In Roman each byte is 0 without asking the toolbox.
int16_t TextByteKindOf(const void* text, int32_t offset)
{
    int16_t script = ActiveScript();
    return script == kTbScriptRoman ? 0 : TbTextByteKind(text, offset, script);
}

// For walking a text byte by byte: after a first byte the next one must be the second, whatever
// its value. Otherwise the byte is judged as the start of a text.
int16_t NextTextByteKind(int16_t previousKind, const void* byte)
{
    return previousKind == -1 ? 1 : TextByteKindOf(byte, 0);
}

// Leading zero bytes are dropped but later ones kept: 0x00414200 gives three characters, 'A', 'B'
// and a zero byte. Zero gives the empty string.
void OSTypeToPString(StringPtr out, uint32_t value)
{
    out[0] = 0;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t byte = uint8_t(value >> shift);
        if (byte == 0 && !started)
            continue;
        started = true;
        out[++out[0]] = byte;
    }
}

uint32_t PStringToOSType(ConstStringPtr text)
{
    int32_t length = text[0] < 20 ? text[0] : 20;
    int32_t taken = 0;
    return PackBytes(text + 1, 0, length, &taken);
}

// A `start` of -1 reads from offset 0 and also changes the answer for an empty range: 0 instead of
// 1. Since 1 could also be a packed value, `taken` is the sure sign that nothing was read. `end`
// is exclusive.
uint32_t TextToOSType(const uint8_t* text, int32_t start, int32_t end, int32_t* taken)
{
    int32_t from = start == -1 ? 0 : start;
    int32_t packedCount = 0;
    uint32_t value = 0;
    if (text != nullptr && from >= 0)
        value = PackBytes(text, from, end, &packedCount);
    if (taken != nullptr)
        *taken = packedCount;
    if (packedCount == 0 && start != -1)
        return 1;
    return value;
}

// `maximum` counts the length byte too: with 32, a text of 40 characters is cut to 31, while one
// of 31 is left alone.
void ClipPString(StringPtr s, int16_t maximum)
{
    if (maximum < 1 || s[0] < maximum)
        return;
    int16_t length = int16_t(maximum - 1);
    // The last kept character is s[maximum - 1], offset maximum - 2 of the text.
    if (length >= 1 && TextByteKindOf(s + 1, maximum - 2) == -1)
        --length;
    s[0] = uint8_t(length);
}

// The answer counts from 1, so 0 is free to mean "not found", which is also the answer for an
// empty pattern.
int16_t PosPString(ConstStringPtr pattern, ConstStringPtr text)
{
    int32_t n = pattern[0];
    int32_t length = text[0];
    if (n == 0 || n > length)
        return 0;
    int16_t patternKind = TextByteKindOf(pattern + 1, 0);
    for (int32_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(text + 1 + i, pattern + 1, size_t(n)) != 0)
            continue;
        // Equal bytes may start on the second half of a two-byte character; such a match is passed
        // over because its kind differs from that of the pattern's first byte.
        if (TextByteKindOf(text + 1, i) != patternKind)
            continue;
        return int16_t(i + 1);
    }
    return 0;
}

// Only the first '^' is replaced, and a text without one is copied unchanged. The work is done in
// a local copy and `out` is written last, so `out` may be the same buffer as `text` or
// `replacement`.
void ReplacePlaceholder(StringPtr out, ConstStringPtr text, ConstStringPtr replacement)
{
    Str255 result;
    CopyPString(text, result, 256);
    int16_t mark = CharPosInPString('^', result);
    if (mark > 0) {
        DeleteFromPString(result, mark, 1);
        InsertPString(replacement, result, mark);
    }
    CopyPString(result, out, 256);
}

void TrimAndCleanPString(StringPtr s)
{
    int32_t length = s[0];
    // A second byte can have the value of a space; its kind is 1, so it ends the trimming and the
    // character stays whole.
    while (length > 0 && s[length] == ' ' && TextByteKindOf(s + 1, length - 1) <= 0)
        --length;
    int32_t lead = 0;
    while (lead < length && s[1 + lead] == ' ')
        ++lead;
    // The source and target overlap, hence memmove. For "  ab " the length is 4 by now and `lead`
    // is 2, so two bytes move and the final length is 2.
    if (lead > 0)
        std::memmove(s + 1, s + 1 + lead, size_t(length - lead));
    length -= lead;
    s[0] = uint8_t(length);
    if (length <= 1)
        return;
    for (int32_t i = 0; i < length - 1; ++i) {
        // Bytes that belong to a two-byte character are left as they are.
        if (s[1 + i] < 32 && TextByteKindOf(s + 1, i) == 0)
            s[1 + i] = '_';
    }
}

// The kind test keeps a second byte that happens to equal `character` from counting as a match.
int16_t CharPosInPString(uint8_t character, ConstStringPtr s)
{
    for (int32_t i = 0; i < s[0]; ++i) {
        if (s[1 + i] == character && TextByteKindOf(s + 1, i) == 0)
            return int16_t(i + 1);
    }
    return 0;
}

uint8_t UpperCaseChar(uint8_t character)
{
    return FoldCase(character, true);
}

uint8_t LowerCaseChar(uint8_t character)
{
    return FoldCase(character, false);
}

void UpperCaseBytes(void* bytes, int32_t count)
{
    // Unlike the one-character functions this uses the active script, since a run of bytes shows
    // which of them form pairs.
    if (bytes != nullptr && count > 0)
        TbTextCaseFold(bytes, count, 1, ActiveScript());
}

int16_t StripFileExtension(StringPtr name)
{
    int32_t length = name[0];
    // Only the last four characters are searched, so an extension has at most three: "a.txt"
    // becomes "a", but "page.html" is kept whole. A name of four characters or fewer is searched
    // to its start, and ".txt" becomes empty.
    int32_t last = length > 4 ? length - 3 : 1;
    for (int32_t i = length; i >= last; --i) {
        if (name[i] == '.') {
            name[0] = uint8_t(i - 1);
            break;
        }
    }
    return name[0];
}

void AppendFileExtension(StringPtr name, const char* extension)
{
    // An extension already there is replaced, not added to: "report.txt" with "bak" gives
    // "report.bak". `extension` comes without its dot, and a null one leaves just the dot at the
    // end.
    StripFileExtension(name);
    size_t extLength = extension != nullptr ? std::strlen(extension) : 0;
    Str255 suffix;
    suffix[0] = 0;
    suffix[++suffix[0]] = '.';
    for (size_t i = 0; i < extLength && suffix[0] < 255; ++i)
        suffix[++suffix[0]] = uint8_t(extension[i]);
    AppendPString(name, name, suffix);
}

void SafeFileBaseName(ConstStringPtr name, StringPtr out)
{
    int32_t length = name[0];
    // The first dot ends the base name, so "a.b.c" gives "a". A dot in first place counts as none:
    // ".profile.txt" is then taken whole and cut to 8 characters, ".profile".
    int32_t dot = CharPosInPString('.', name);
    int32_t keep = dot > 1 ? dot - 1 : length;
    int32_t limit = dot > 1 ? 79 : 8;
    if (keep > limit)
        keep = limit;
    // A two-byte character is not cut at the limit.
    if (keep > 0 && keep < length && TextByteKindOf(name + 1, keep - 1) == -1)
        --keep;
    out[0] = uint8_t(keep);
    for (int32_t i = 0; i < keep; ++i) {
        uint8_t c = name[1 + i];
        out[1 + i] = IsUnsafeNameChar(c) && TextByteKindOf(name + 1, i) == 0 ? '_' : c;
    }
}

// ---- Texts made ready for comparison

namespace {

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// The single byte of a full-width Japanese character, 0 when it has none.
uint8_t NarrowJapanese(uint16_t code)
{
    if (code == 0x8140)
        return ' ';
    if (code >= 0x824F && code <= 0x8258)
        return uint8_t('0' + (code - 0x824F));
    if (code >= 0x8260 && code <= 0x8279)
        return uint8_t('A' + (code - 0x8260));
    if (code >= 0x8281 && code <= 0x829A)
        return uint8_t('A' + (code - 0x8281));
    return 0;
}

// Hiragana to the katakana of the same sound; the katakana run skips 0x837F.
uint16_t KatakanaOf(uint16_t code)
{
    if (code < 0x829F || code > 0x82F1)
        return code;
    // Up to 0x3E the two runs match one to one, ending at 0x837E; from 0x3F on, one is added to
    // step over the gap, so 0x82DE becomes 0x8380.
    uint16_t k = uint16_t(code - 0x829F);
    return uint16_t(k <= 0x3E ? 0x8340 + k : 0x8341 + k);
}

int32_t FoldSingleByte(uint8_t* buffer, int32_t length)
{
    VIntlMgr* intl = IntlMgr();
    for (int32_t i = 0; i < length; ++i) {
        char16_t code = intl->MacCharToUni(buffer[i]);
        char16_t upper = intl->UppercaseOf(code);
        uint8_t out[4];
        // A capital is stored only when it takes exactly one byte; otherwise the character stays,
        // and the text's length never changes.
        if (upper != code && intl->UniToMac(upper, out) == 1)
            buffer[i] = out[0];
    }
    return length;
}

int32_t FoldMultiByte(uint8_t* buffer, int32_t length, int16_t script, bool kana)
{
    // A negative script number names no particular script, so the start-up settings decide whether
    // the text is Japanese.
    bool japanese = script == kTbScriptJapanese
        || (script < 0 && CurrentStartupSettings().systemScript == kTbScriptJapanese);
    // Byte kinds are read from this copy, because `buffer` is rewritten from the front as the loop
    // runs. Output never overtakes input: a pair gives one or two bytes, a single byte gives one.
    std::vector<uint8_t> in(buffer, buffer + length);
    int32_t out = 0;
    for (int32_t i = 0; i < length;) {
        bool pair = TbTextByteKind(in.data(), i, script) == -1 && i + 1 < length;
        if (!pair) {
            buffer[out++] = UpperAscii(in[size_t(i)]);
            ++i;
            continue;
        }
        uint16_t code = uint16_t((in[size_t(i)] << 8) | in[size_t(i) + 1]);
        if (japanese) {
            // Narrowing comes first, so a full-width letter ends up equal to its plain ASCII form,
            // which `UpperAscii` also turns into a capital.
            if (uint8_t narrow = NarrowJapanese(code); narrow != 0) {
                buffer[out++] = narrow;
                i += 2;
                continue;
            }
            if (kana)
                code = KatakanaOf(code);
        }
        buffer[out++] = uint8_t(code >> 8);
        buffer[out++] = uint8_t(code);
        i += 2;
    }
    // The result may be shorter than the input, and the bytes after it in `buffer` are leftovers,
    // so callers need this length.
    return out;
}

} // namespace

// The text stays as it is; the call only records its length, with 0 for a negative one, so that
// `TransformedTextLength` answers after either preparation.
void NormalizeSingleByteText(uint8_t* buffer, int32_t length)
{
    (void)buffer;
    gTransformedLength = length > 0 ? length : 0;
}

void FoldDoubleByteText(uint8_t* buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0) {
        gTransformedLength = 0;
        return;
    }
    int16_t script = ActiveScript();
    if (script == kTbScriptRoman) {
        gTransformedLength = FoldSingleByte(buffer, length);
        return;
    }
    // Comparison settings 10 to 12 make hiragana and katakana equal; this has an effect only for
    // Japanese text.
    int16_t setting = CurrentFormatPreferences().textComparison;
    gTransformedLength = FoldMultiByte(buffer, length, script, setting >= 10 && setting <= 12);
}

int32_t TransformedTextLength() { return gTransformedLength; }
