/*
 * Turns request bytes into system text, system text into escaped output, and language values into
 * text and back, with the search and slicing helpers this needs. Incoming text passes through URL
 * decoding and then the character set conversion; outgoing text goes to the shared web encoder
 * with a mode for HTML or URLs. The conversions copy, so a source handle stays the caller's. The
 * character set is read from the web settings at each conversion, so a change there applies to the
 * next call.
 */
#include "net/web/WebTextConversions.h"

#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextEncoding.h"
#include "support/drawing/PortDrawing.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int32_t kSearchWindow = 32767;
// Keeps each side of a WBMP within two bytes of its multi-byte integer and the bitmap within 32
// bytes a row.
constexpr int32_t kWbmpLimit = 255;

// A null handle and a handle without a block both count as empty. BytesOf gives null in the same
// cases, so a loop bounded by this size never touches that null pointer.
int32_t SizeOf(Handle h) { return h && *h ? TbHandleGetSize(h) : 0; }
const uint8_t* BytesOf(Handle h) { return h && *h ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }

// A negative length counts as zero, and bytes may be null when nothing is to be copied. An empty
// text is thus a real handle of size 0, while null means the allocation failed.
Handle NewHandleWith(const void* bytes, int32_t length)
{
    if (length < 0)
        length = 0;
    Handle h = TbHandleNew(length);
    if (h != nullptr && length > 0)
        std::memcpy(*h, bytes, size_t(length));
    return h;
}

// The -1 lets callers tell a character that is no digit from the digit 0.
int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Folds the letters A to Z only; bytes of accented letters must match exactly in the searches.
uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

// A Pascal string of the first `limit` bytes of a handle.
void HandlePrefix(Handle h, StringPtr out, int32_t limit)
{
    // The limit must not exceed 255, since the count goes into the length byte, and out needs
    // limit + 1 bytes.
    const int32_t n = std::min(SizeOf(h), limit);
    out[0] = uint8_t(n);
    if (n > 0)
        std::memcpy(out + 1, *h, size_t(n));
}

// The display kind a date or time format names.
int16_t DisplayKind(bool formatGiven, ConstStringPtr format)
{
    if (!formatGiven || format == nullptr || format[0] == 0)
        return 1;
    // A first byte below 32 is itself the kind: a format holding the single byte 5 gives 5. Digits
    // have codes from 48 up, so the format "12" goes on to be read as the number 12.
    if (format[1] < 32)
        return format[1];
    return int16_t(PStringToLong(format));
}

Handle PStringHandle(ConstStringPtr s) { return NewHandleWith(s + 1, s[0]); }

// A real cut toward zero into the range of an integer type.
template <typename T>
T Truncated(double v)
{
    // NaN fails both range comparisons below, so it is caught first. The bounds are tested before
    // the cast because converting a double outside the target's range is undefined. For a 16-bit
    // result 70000.9 gives 32767 and -3.7 gives -3.
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (t <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (t >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(t);
}

} // namespace

Handle ConvertFromWeb(Handle source)
{
    const int32_t n = SizeOf(source);
    Handle h = TbHandleNew(n);
    if (h == nullptr)
        return nullptr;
    const int32_t set = TheWebSettings().characterSet;
    const uint8_t* in = BytesOf(source);
    auto* out = reinterpret_cast<uint8_t*>(*h);
    // These sets need no table, but the caller still gets a copy of its own to dispose.
    if (set >= 1 && set <= 3) {
        if (n > 0)
            std::memcpy(out, in, size_t(n));
        return h;
    }
    const uint8_t* table = set == 0 ? WebIsoTable(1) : TheWebSettings().fromWeb;
    for (int32_t i = 0; i < n; ++i)
        out[i] = table[in[i]];
    return h;
}

Handle DecodeURLText(Handle source)
{
    const int32_t n = SizeOf(source);
    // Decoded text is never longer than its source, so the full length is reserved and cut at the
    // end: "a%20b+c" takes 7 bytes here and leaves 5, "a b c".
    Handle h = TbHandleNew(n);
    if (h == nullptr)
        return nullptr;
    const uint8_t* in = BytesOf(source);
    auto* out = reinterpret_cast<uint8_t*>(*h);
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = in[i];
        if (c == '+') {
            // Both digits must lie inside the text, so a "%4" at the very end is copied as it
            // stands. A decoded byte is not looked at again: "%2B" gives a plus sign, not a blank.
            out[written++] = ' ';
        } else if (c == '%' && i + 2 < n && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
            out[written++] = uint8_t(HexValue(in[i + 1]) << 4 | HexValue(in[i + 2]));
            i += 2;
        } else {
            out[written++] = c;
        }
    }
    TbHandleSetSize(h, written);
    return h;
}

Handle DecodeFromWeb(Handle source)
{
    // The escapes are undone first because the bytes they give are in the web character set too
    // and must pass through its table. The intermediate handle is disposed even when the second
    // step fails.
    Handle decoded = DecodeURLText(source);
    if (decoded == nullptr)
        return nullptr;
    Handle converted = ConvertFromWeb(decoded);
    TbHandleDispose(decoded);
    return converted;
}

Handle EncodeHTML(const void* bytes, int32_t length) { return EncodeWebTextDefault(bytes, length, kWebEncodeHtml); }

Handle EncodeHTMLHandle(Handle source)
{
    if (source == nullptr || *source == nullptr)
        return EncodeHTML(nullptr, 0);
    // The lock keeps the dereferenced pointer valid while the encoder works. The saved state is
    // put back instead of simply unlocking, so a handle the caller had locked stays locked.
    const uint8_t state = TbHandleGetState(source);
    TbHandleLock(source);
    Handle h = EncodeHTML(*source, TbHandleGetSize(source));
    TbHandleSetState(source, state);
    return h;
}

Handle UrlEncodeHandle(Handle source)
{
    // A null source still goes through the encoder, with length 0, so the result comes from the
    // same place as for any other text.
    if (source == nullptr || *source == nullptr)
        return EncodeWebTextDefault(nullptr, 0, kWebEncodeUrl);
    const uint8_t state = TbHandleGetState(source);
    TbHandleLock(source);
    Handle h = EncodeWebTextDefault(*source, TbHandleGetSize(source), kWebEncodeUrl);
    TbHandleSetState(source, state);
    return h;
}

OSErr AppendHTMLEscapedCString(TextBuffer* buffer, const char* text)
{
    return TextBufferAppendEscapedCString(buffer, text);
}

OSErr TextBufferAppendLine(TextBuffer* buffer, const char* text)
{
    // A failed append returns at once, so no line end follows a text that did not go in.
    const OSErr code = TextBufferAppendCString(buffer, text);
    if (code != noErr)
        return code;
    return TextBufferAppend(buffer, "\r\n", 2);
}

void DecodeHexName(ConstStringPtr name, StringPtr out)
{
    const int32_t n = name[0];
    // Hexadecimal names are read only while compiled code runs; otherwise "0x4142" stays a
    // six-character name. With n at least 2, both prefix characters are inside the string.
    if (RunningCompiledCode() && n >= 2 && name[1] == '0' && (name[2] == 'x' || name[2] == 'X')) {
        int32_t written = 0;
        // Takes whole pairs from the third character on: "0x414243" gives "ABC". An odd last digit
        // is ignored, a pair that is not hexadecimal ends the name with what came before it, and
        // "0x" alone gives an empty name. The result stops at 31 bytes, so out needs 32.
        for (int32_t i = 3; i + 1 <= n && written < 31; i += 2) {
            const int high = HexValue(name[i]), low = HexValue(name[i + 1]);
            if (high < 0 || low < 0)
                break;
            out[++written] = uint8_t(high << 4 | low);
        }
        out[0] = uint8_t(written);
        return;
    }
    const int32_t kept = std::min(n, 31);
    out[0] = uint8_t(kept);
    std::memcpy(out + 1, name + 1, size_t(kept));
}

// Each branch copies into a new handle, so the result does not depend on the value afterwards.
// Numbers, dates and times are first formed in a local Pascal string, while texts and BLOBs are
// copied directly and can exceed 255 bytes.
Handle ValueToTextHandle(const LanguageValue& value, bool formatGiven, ConstStringPtr format)
{
    Str255 text = {};
    const bool numberFormat = formatGiven && format != nullptr && format[0] > 0;
    switch (value.type) {
    case kLvReal: {
        const double v = value.Real();
        FormatNumber(&v, text, false);
        if (numberFormat)
            ApplyNumberFormat(text, format);
        return PStringHandle(text);
    }
    case kLvText: {
        Handle h = value.TextHandle();
        // The stored count is held between 0 and the real size of the handle, so a negative or too
        // large count cannot make the copy read outside it. BLOBs are treated the same way below.
        return NewHandleWith(BytesOf(h), std::min<int32_t>(std::max<int16_t>(value.TextCount(), 0), SizeOf(h)));
    }
    case kLvBlob: {
        Handle h = value.DataHandle();
        return NewHandleWith(BytesOf(h), std::min(std::max(value.DataSize(), 0), SizeOf(h)));
    }
    case kLvDate: {
        const DateRecord date { value.Get<int16_t>(2), value.Get<int16_t>(4), value.Get<int16_t>(6) };
        DateToString(date, text, DisplayKind(formatGiven, format));
        return PStringHandle(text);
    }
    case kLvBoolean:
    case kLvInteger:
    case kLvLong: {
        // Booleans become 1 or 0 and then follow the integer path, number format included.
        const int32_t n = value.type == kLvBoolean ? (value.Boolean() ? 1 : 0)
                        : value.type == kLvInteger ? value.Integer()
                                                   : value.Long();
        NumToPString(n, text);
        if (numberFormat) {
            // The display formats shape the canonical text of a real.
            const double v = n;
            FormatNumber(&v, text, false);
            ApplyNumberFormat(text, format);
        }
        return PStringHandle(text);
    }
    case kLvTime:
        TimeToString(value.Long(), text, DisplayKind(formatGiven, format));
        return PStringHandle(text);
    case kLvAlpha: return PStringHandle(value.Alpha());
    case kLvFixedString: return PStringHandle(value.FixedText());
    default: return TbHandleNew(0);
    }
}

// Either result pointer may be null when the caller does not want that part; neither is written
// when the answer is false.
bool ArrayInfo(const LanguageValue& variable, Handle* data, int32_t* count)
{
    if (!IsArrayType(variable.type))
        return false;
    if (data)
        *data = variable.DataHandle();
    if (count)
        *count = variable.ArrayCount();
    return true;
}

Handle ArrayElementToText(LanguageValue& variable, int32_t element, bool formatGiven, ConstStringPtr format)
{
    // Element 0 is accepted along with 1 up to the count. A refused element leaves the array's
    // current element as it was.
    if (!IsArrayType(variable.type) || element < 0 || element > variable.ArrayCount())
        return TbHandleNew(0);
    // The current element is a 16-bit field, so larger element numbers are stored as 32767; the
    // element fetched below is still the one asked for.
    variable.Set<int16_t>(kLvArrayCurrent, int16_t(std::min(element, 32767)));
    LanguageValueRecord item;
    GetArrayElement(variable, element, -1, true, item);
    Handle h = ValueToTextHandle(item, formatGiven, format);
    // The item can be cleared here because its text has already been copied into h.
    ClearValue(item);
    return h;
}

// The value's existing type decides the conversion, so it must be set before the call. The scalar
// kinds keep that type and have only their payload fields overwritten.
void AssignValueFromText(Handle text, LanguageValue& value)
{
    Str255 s = {};
    HandlePrefix(text, s, 80);
    switch (value.type) {
    case kLvReal: {
        double v = 0;
        PStringToReal(s, &v, false);
        value.Set<double>(kLvPayload, v);
        return;
    }
    case kLvDate: {
        DateRecord date;
        StringToDate(s, &date);
        value.Set<int16_t>(2, date.day);
        value.Set<int16_t>(4, date.month);
        value.Set<int16_t>(6, date.year);
        return;
    }
    case kLvInteger:
    case kLvBoolean:
    case kLvLong: {
        double v = 0;
        PStringToReal(s, &v, false);
        // All three kinds are parsed as a real and cut toward zero, so a fraction is dropped and a
        // number too large stops at the type's limit. For a Boolean, 0.5 is cut to 0 and gives
        // false, while 2 gives true.
        if (value.type == kLvLong)
            value.Set<int32_t>(kLvPayload, Truncated<int32_t>(v));
        else if (value.type == kLvInteger)
            value.Set<int16_t>(kLvPayload, Truncated<int16_t>(v));
        else
            value.Bytes()[kLvPayload] = Truncated<int16_t>(v) != 0;
        return;
    }
    case kLvTime: {
        int32_t seconds = 0;
        StringToTime(s, &seconds);
        value.Set<int32_t>(kLvPayload, seconds);
        return;
    }
    case kLvFixedString: {
        // The field's own capacity bounds the copy, not the 80 bytes used for the other kinds. The
        // bytes are gathered in a local string first, then moved together with their length byte.
        const uint16_t capacity = std::min<uint16_t>(value.FixedCapacity(), 255);
        uint8_t* out = value.FixedText();
        Str255 whole = {};
        HandlePrefix(text, whole, capacity);
        std::memcpy(out, whole, size_t(whole[0]) + 1);
        return;
    }
    case kLvBlob: {
        // Copied before the old block is disposed, so the text may be the value's own handle. If
        // the copy cannot be made, the value ends with a null handle and size 0; its former
        // content is gone either way.
        Handle copy = NewHandleWith(BytesOf(text), SizeOf(text));
        if (Handle old = value.DataHandle())
            TbHandleDispose(old);
        value.SetHandle(kLvDataHandle, copy);
        value.Set<int32_t>(kLvDataSize, copy ? SizeOf(copy) : 0);
        return;
    }
    default: {
        const int32_t n = std::min(SizeOf(text), int32_t(kTextLimit));
        ClearValue(value);
        value = MakeText(BytesOf(text), n);
        return;
    }
    }
}

bool TextAt(const std::string& bytes, const char* text, size_t at)
{
    const size_t m = text ? std::strlen(text) : 0;
    // The position is tested first because the sizes are unsigned, and the subtraction would wrap
    // for a position past the end. An empty or null text matches at any position up to the end.
    if (at > bytes.size() || m > bytes.size() - at)
        return false;
    for (size_t k = 0; k < m; ++k)
        if (Lower(uint8_t(bytes[at + k])) != Lower(uint8_t(text[k])))
            return false;
    return true;
}

size_t FindTextIn(const std::string& bytes, const char* text, size_t from)
{
    const size_t m = text ? std::strlen(text) : 0;
    // An empty pattern counts as absent here, although TextAt would accept it at once.
    if (m == 0)
        return std::string::npos;
    for (size_t i = from; i + m <= bytes.size(); ++i)
        if (TextAt(bytes, text, i))
            return i;
    return std::string::npos;
}

std::string HandleBytes(Handle h)
{
    return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

Handle HandleOfBytes(const std::string& bytes) { return NewHandleWith(bytes.data(), int32_t(bytes.size())); }

int32_t FindText(const char* text, Handle h)
{
    const int32_t m = text ? int32_t(std::strlen(text)) : 0;
    const int32_t n = SizeOf(h);
    // A pattern longer than the text ends here, and so does an empty handle, before its null bytes
    // are used.
    if (m == 0 || m > n)
        return -1;
    const uint8_t* bytes = BytesOf(h);
    // Windows of 32,767 bytes overlapping by the pattern's length, as the bounded
    // search of the support library reads them.
    for (int32_t start = 0; start < n; start += kSearchWindow - m + 1) {
        // With a pattern of 5 bytes the first window tries starts 0 to 32762 and the next begins
        // at 32763, so a match across the border is found and no start is tried twice.
        const int32_t end = std::min(n, start + kSearchWindow);
        for (int32_t i = start; i + m <= end; ++i) {
            int32_t k = 0;
            while (k < m && Lower(bytes[i + k]) == Lower(uint8_t(text[k])))
                ++k;
            if (k == m)
                return i;
        }
        // Stops once a window has reached the end of the text; a further window could only hold
        // starts too near the end for a match.
        if (end == n)
            break;
    }
    return -1;
}

int32_t FindCharInHandle(uint8_t byte, Handle h, int32_t start)
{
    const int32_t n = SizeOf(h);
    const uint8_t* bytes = BytesOf(h);
    for (int32_t i = std::max(start, 0); i < n; ++i) {
        if (bytes[i] == byte)
            return i;
        // The second byte of a two-byte character may equal the byte sought, so it is stepped
        // over. The start must therefore lie on the first byte of a character, or the pairs are
        // read out of step.
        if (IsWebLeadByte(bytes[i]))
            ++i;
    }
    return -1;
}

// Both ends are included and 0-based: 2 to 4 gives three bytes. Ends outside the text are pulled
// in, and a range with nothing left gives an empty handle, not null.
Handle CopyHandleRange(Handle h, int32_t first, int32_t last)
{
    const int32_t n = SizeOf(h);
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (last < first)
        return TbHandleNew(0);
    return NewHandleWith(BytesOf(h) + first, last - first + 1);
}

void CopyHandleRangeToPString(Handle h, int32_t first, int32_t last, StringPtr out)
{
    const int32_t n = SizeOf(h);
    first = std::max(first, 0);
    // The range includes both ends, so first + 254 allows 255 bytes, the most a length byte can
    // hold; the rest is cut off.
    last = std::min({ last, n - 1, first + 254 });
    out[0] = 0;
    if (last < first)
        return;
    out[0] = uint8_t(last - first + 1);
    std::memcpy(out + 1, BytesOf(h) + first, out[0]);
}

void CopyPStringRange(ConstStringPtr text, int32_t first, int32_t last, StringPtr out)
{
    // Positions are 1-based because byte 0 is the length: 2 to 4 of "Hello" gives "ell".
    first = std::max(first, 1);
    // The source length is read before out[0] is cleared and the bytes are moved with memmove, so
    // out may be the same string as text.
    last = std::min<int32_t>(last, text[0]);
    out[0] = 0;
    if (last < first)
        return;
    out[0] = uint8_t(last - first + 1);
    std::memmove(out + 1, text + first, out[0]);
}

Handle NewHandleFromCString(const char* text)
{
    return NewHandleWith(text, text ? int32_t(std::strlen(text)) : 0);
}

Handle NewHandleFromPString(ConstStringPtr text) { return text ? PStringHandle(text) : TbHandleNew(0); }

Handle ReplaceHandle(Handle& variable, Handle replacement)
{
    // Storing the handle the variable already holds must not dispose it. A null replacement just
    // disposes the old handle and empties the variable.
    if (variable != nullptr && variable != replacement)
        TbHandleDispose(variable);
    variable = replacement;
    return replacement;
}

// Repeated calls walk a path with the same position variable. In "/a/bc/d" a start at 0 finds the
// slash at 2, gives "bc" and moves to 5; the next call gives "d" and moves to 7, the length; after
// that the result is empty.
Handle NextPathSegment(Handle h, int32_t& position)
{
    const int32_t n = SizeOf(h);
    const uint8_t* bytes = BytesOf(h);
    int32_t at = position;
    if (at <= 0) {
        at = -1;
        // The search begins at 1 so that a leading slash is passed over together with the first
        // segment.
        for (int32_t i = 1; i < n; ++i)
            if (bytes[i] == '/') {
                at = i;
                break;
            }
        if (at < 0) {
            position = n;
            return TbHandleNew(0);
        }
    }
    // An empty segment alone does not mean the end, as two slashes in a row give one too; a
    // position equal to the length does.
    if (at >= n) {
        position = n;
        return TbHandleNew(0);
    }
    int32_t next = at + 1;
    while (next < n && bytes[next] != '/')
        ++next;
    Handle segment = CopyHandleRange(h, at + 1, next - 1);
    position = next;
    return segment;
}

Handle RestOfText(Handle h, int32_t& position)
{
    const int32_t n = SizeOf(h);
    // The byte at the position itself, normally the slash where NextPathSegment stopped, is left
    // out. A position already at the end gives an empty handle.
    Handle rest = CopyHandleRange(h, position + 1, n - 1);
    position = n;
    return rest;
}

OSErr CloseFontTag(TextBuffer* buffer, int32_t code)
{
    // These codes leave the buffer untouched and count as success.
    if (code == 0 || code == -1 || code == -2)
        return noErr;
    return TextBufferAppendCString(buffer, "</FONT>");
}

OSErr AppendTagError(Handle tag, int32_t offset, TextBuffer* buffer)
{
    const int32_t n = SizeOf(tag);
    // An offset outside the tag is pulled to its nearest end, so the count below cannot be
    // negative; at the very end no tag bytes are shown.
    const int32_t from = std::clamp(offset, 0, n);
    const int32_t count = std::min(16, n - from);
    TextBufferAppendEscaped(buffer, BytesOf(tag) ? BytesOf(tag) + from : nullptr, count);
    TextBufferAppendCString(buffer, " : ");
    Str255 item = {};
    TbStringListGetItem(item, 872, 14);
    std::string message(reinterpret_cast<const char*>(item + 1), item[0]);
    // Two characters are replaced, the percent sign and the one after it, or just the sign when it
    // ends the message. The replacement is already escaped, so the message is appended without
    // escaping.
    if (size_t at = message.find('%'); at != std::string::npos)
        message.replace(at, std::min<size_t>(2, message.size() - at), "--&gt;");
    return TextBufferAppend(buffer, message.data(), int32_t(message.size()));
}

int32_t WriteWbmpInteger(uint32_t value, uint8_t* out)
{
    uint8_t groups[5];
    int32_t count = 0;
    // The groups come out lowest first and are written back in reverse. 200 splits into 0x48 and
    // 0x01 and is written as 0x81 0x48. The loop runs at least once, so 0 takes one byte; out
    // needs room for up to five.
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint8_t(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
    return count;
}

Handle EncodeWBMP(Handle picture)
{
    int32_t width = 1, height = 1;
    TbRect frame { 0, 0, 1, 1 };
    // The frame is read from the first 10 bytes of the picture, so a shorter handle is treated as
    // no picture and leaves a blank 1 x 1 image.
    if (picture != nullptr && *picture != nullptr && TbHandleGetSize(picture) >= 10) {
        const auto* p = reinterpret_cast<const uint8_t*>(*picture);
        auto word = [p](int at) { return int16_t(uint16_t(p[at] << 8 | p[at + 1])); };
        // The words at 2, 4, 6 and 8 are top, left, bottom and right, high byte first. Reversed or
        // empty frames give a side of 1. A larger picture is drawn into the reduced frame.
        width = std::clamp(int32_t(word(8)) - word(4), 1, kWbmpLimit);
        height = std::clamp(int32_t(word(6)) - word(2), 1, kWbmpLimit);
    } else {
        picture = nullptr;
    }
    frame.bottom = int16_t(height);
    frame.right = int16_t(width);

    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, frame, 0) != noErr || world == nullptr)
        return nullptr;
    {
        // The port is set for the drawing only; the block ends that before the pixels are read and
        // the offscreen is disposed.
        PortSetter keep(world);
        if (picture != nullptr)
            TbPictureDraw(picture, frame);
    }
    cairo_surface_t* surface = world->surface;
    // Cairo requires a flush before the pixel memory is read directly, or pending drawing could be
    // missing from it.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Each row starts on a new byte: 9 pixels take 2 bytes, the last 7 bits staying 0.
    const int32_t rowBytes = (width + 7) / 8;
    uint8_t head[12] = { 0, 0 };
    int32_t headLength = 2;
    headLength += WriteWbmpInteger(uint32_t(width), head + headLength);
    headLength += WriteWbmpInteger(uint32_t(height), head + headLength);
    Handle h = data ? TbHandleNew(headLength + rowBytes * height) : nullptr;
    if (h != nullptr) {
        auto* out = reinterpret_cast<uint8_t*>(*h);
        std::memcpy(out, head, size_t(headLength));
        // The bitmap is cleared first because the loop below only sets bits.
        std::memset(out + headLength, 0, size_t(rowBytes * height));
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = out + headLength + y * rowBytes;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel;
                // Rows are found through the surface's stride, which may be wider than the pixels.
                // The mask leaves out the top byte, so only the colour decides. The leftmost pixel
                // is the high bit: x = 9 sets 0x40 in the second byte.
                std::memcpy(&pixel, data + int64_t(y) * stride + int64_t(x) * 4, 4);
                if ((pixel & 0xFFFFFF) != 0)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    // Also reached when the output handle could not be had, so the offscreen is released in that
    // case too.
    TbOffscreenDispose(world);
    return h;
}
