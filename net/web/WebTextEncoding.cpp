/*
 * Turns runs of 8-bit text into new handles of web text, either converted only or also escaped for
 * HTML or URLs. EncodeWebText walks the input once, takes the conversion from the character set
 * and the escape from the mode, and collects the output in a TextBuffer that Finish turns into a
 * handle or null. The plain converters map byte for byte, so they size their handle up front. The
 * ISO tables load on demand, while the lead-byte table stays empty until BuildLeadByteTable runs;
 * until then a double-byte set sees single bytes only.
 */
#include "net/web/WebTextEncoding.h"

#include "app/ProcessLaunch.h"
#include "framework/core/VIntlMgr.h"
#include "net/web/WebSettings.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

struct IsoTable {
    bool loaded = false;
    uint8_t bytes[256];
};

IsoTable gIso[2];
uint8_t gLeadBytes[256] = {};

const char kHex[] = "0123456789ABCDEF";

bool IsDoubleByteSet(int32_t set) { return set >= 1 && set <= 3; }

OSErr AppendHexEscape(TextBuffer* out, uint8_t c)
{
    const char escape[3] = { '%', kHex[c >> 4], kHex[c & 15] };
    return TextBufferAppend(out, escape, 3);
}

OSErr AppendDecimalReference(TextBuffer* out, uint8_t c)
{
    // The longest reference takes six characters. 203 gives the digits 2, 203 / 10 % 10 = 0 and 3:
    // the tests look at c and not at the digit, so a middle zero is kept while leading zeros are
    // left out.
    char text[8];
    int n = 0;
    text[n++] = '&';
    text[n++] = '#';
    if (c >= 100)
        text[n++] = char('0' + c / 100);
    if (c >= 10)
        text[n++] = char('0' + c / 10 % 10);
    text[n++] = char('0' + c % 10);
    text[n++] = ';';
    return TextBufferAppend(out, text, n);
}

bool EscapedInHtml(uint8_t c, bool extended)
{
    switch (c) {
    case 34: case 37: case 38: case 60: case 61: case 62: return true;
    default: return c > 126 && !extended;
    }
}

bool EscapedInUrl(uint8_t c)
{
    switch (c) {
    case 32: case 34: case 37: case 38: case 58: case 60: case 61: case 62: return true;
    default: return c > 126;
    }
}

Handle Finish(TextBuffer& out)
{
    // A failed buffer is freed here, so the caller gets the complete text or null, not a cut one.
    if (out.error != noErr || out.handle == nullptr) {
        FreeTextBuffer(&out);
        return nullptr;
    }
    return TrimTextBuffer(&out);
}

} // namespace

const uint8_t* WebIsoTable(int16_t id)
{
    IsoTable& t = gIso[id == 1 ? 1 : 0];
    // Only a resource of at least 256 bytes sets the flag, so a failed read is tried again at the
    // next call, with the identity filled in meanwhile. Every id other than 1 uses table 0.
    if (!t.loaded) {
        Handle h = TbResourceGet(MakeOSType('I', 'S', 'O', ' '), id == 1 ? 1 : 0);
        if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 256) {
            std::memcpy(t.bytes, *h, 256);
            t.loaded = true;
        } else {
            for (int i = 0; i < 256; ++i)
                t.bytes[i] = uint8_t(i);
        }
    }
    return t.bytes;
}

bool WebIsoTableLoaded(int16_t id)
{
    WebIsoTable(id);
    return gIso[id == 1 ? 1 : 0].loaded;
}

const uint8_t* WebLeadByteTable() { return gLeadBytes; }

bool IsWebLeadByte(uint8_t byte) { return gLeadBytes[byte] != 0; }

void ClearLeadByteTable() { std::memset(gLeadBytes, 0, sizeof gLeadBytes); }

void BuildLeadByteTable(int16_t script)
{
    ClearLeadByteTable();
    Handle h = IntlTableFetch(MakeOSType('m', 'a', 'c', 'u'), script);
    if (h == nullptr)
        return;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    int16_t words[2] = {};
    if (size >= 4)
        std::memcpy(words, p, 4);
    const int32_t n = words[0];
    if (n >= 2 && n <= 4) {
        // The sequence is padded to an even length: n = 2 gives entries of 4 bytes, n = 3 or 4
        // gives 6. An entry that would pass the end of the handle stops the loop: three entries of
        // 4 in 14 bytes end at 8, 12 and 16, so the third is not read.
        const int32_t entry = 2 + (n + 1) / 2 * 2;
        const int32_t count = words[1];
        for (int32_t i = 0; i < count && 4 + int64_t(i + 1) * entry <= size; ++i) {
            const uint8_t* sequence = p + 4 + i * entry + 2;
            if (sequence[1] != 0)
                gLeadBytes[sequence[0]] = 1;
        }
    }
    TbHandleDispose(h);
}

bool CurrentExtendedCharacters()
{
    const taskuser* process = CurrentTaskUser();
    return process ? process->webSettings[1] != 0 : TheWebSettings().extendedCharacters != 0;
}

Handle EncodeWebText(const void* data, int32_t length, int16_t mode, int32_t set)
{
    TextBuffer out;
    TextBufferInit(&out, false, false);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || length < 0)
        length = 0;
    const uint8_t* iso = set == 0 ? WebIsoTable(0) : nullptr;
    const uint8_t* toWeb = TheWebSettings().toWeb;
    const bool extended = mode == kWebEncodeHtml && CurrentExtendedCharacters();
    const bool doubleByte = IsDoubleByteSet(set);
    int32_t i = 0;
    while (i < length && out.error == noErr) {
        const uint8_t b = bytes[i];
        // A lead byte as the last byte is taken as a single byte.
        if (doubleByte && IsWebLeadByte(b) && i + 1 < length) {
            // The pair is taken whole, so a second byte of 38 or 60 is not escaped as a character
            // of its own. URL mode escapes both bytes: 0x83 0x41 becomes %83%41.
            const uint8_t second = bytes[i + 1];
            if (mode == kWebEncodeHtml || mode == kWebEncodeConvertOnly) {
                TextBufferAppendByte(&out, b);
                TextBufferAppendByte(&out, second);
            } else if (mode == kWebEncodeUrl) {
                AppendHexEscape(&out, b);
                AppendHexEscape(&out, second);
            }
            i += 2;
            continue;
        }
        uint8_t c = b;
        // With extended characters on, a byte above 126 skips the table and then passes
        // EscapedInHtml as it is. With them off, a single byte 177 of a double-byte set is not
        // converted but leaves HTML mode as a decimal reference.
        if (!(extended && b > 126)) {
            if (set == 0)
                c = iso[b];
            else if (!doubleByte)
                c = toWeb[b];
        }
        ++i;
        switch (mode) {
        case kWebEncodeHtml:
            if (EscapedInHtml(c, extended))
                AppendDecimalReference(&out, c);
            else
                TextBufferAppendByte(&out, c);
            break;
        case kWebEncodeUrl:
            if (EscapedInUrl(c))
                AppendHexEscape(&out, c);
            else
                TextBufferAppendByte(&out, c);
            break;
        case kWebEncodeConvertOnly: TextBufferAppendByte(&out, c); break;
        default: break;
        }
    }
    return Finish(out);
}

Handle EncodeWebTextDefault(const void* bytes, int32_t length, int16_t mode)
{
    return EncodeWebText(bytes, length, mode, TheWebSettings().characterSet);
}

Handle ConvertToWebCharset(const void* data, int32_t length)
{
    const int32_t set = TheWebSettings().characterSet;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || length < 0)
        length = 0;
    Handle h = TbHandleNew(length);
    if (h == nullptr)
        return nullptr;
    auto* out = reinterpret_cast<uint8_t*>(*h);
    if (IsDoubleByteSet(set)) {
        // The bytes of two-byte characters and single bytes alike pass unchanged.
        if (length > 0)
            std::memcpy(out, bytes, size_t(length));
        return h;
    }
    const uint8_t* table = set == 0 ? WebIsoTable(0) : TheWebSettings().toWeb;
    for (int32_t i = 0; i < length; ++i)
        out[i] = table[bytes[i]];
    return h;
}

Handle ConvertHandleToWebCharset(Handle source)
{
    if (source == nullptr || *source == nullptr)
        return ConvertToWebCharset(nullptr, 0);
    const uint8_t state = TbHandleGetState(source);
    // The conversion allocates while it holds the raw pointer, so the block must not move.
    // Restoring the saved state, instead of unlocking, keeps a handle locked that came in locked.
    TbHandleLock(source);
    Handle h = ConvertToWebCharset(*source, TbHandleGetSize(source));
    TbHandleSetState(source, state);
    return h;
}
