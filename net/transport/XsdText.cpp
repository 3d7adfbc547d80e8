/*
 * Converts single language values to the text carried in XML Schema typed elements and back, and
 * maps value types to schema type names. XsdTextOf picks the spelling by the value's type, and
 * FormatValueAsXsdText wraps that text in a new handle. ParseXsdText goes the other way: the
 * caller names the wanted type, and the text is read leniently rather than validated. The Pascal
 * string helpers at the top bridge to the toolbox number and time routines. The only state kept
 * between calls is the cached UTC offset.
 */
#include "net/transport/XsdText.h"

#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "net/transport/HttpFormats.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string PText(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The length byte can hold at most 255, so longer text is cut there even when the limit is larger.
// With limit 80, a 100-byte text gives out[0] = 80 and the rest is dropped.
void ToPString(const std::string& text, size_t limit, uint8_t out[256])
{
    out[0] = uint8_t(std::min<size_t>({ text.size(), limit, 255 }));
    std::memcpy(out + 1, text.data(), out[0]);
}

std::string HandleText(Handle h, int32_t count)
{
    if (h == nullptr || *h == nullptr || count <= 0)
        return {};
    // The smaller of the recorded count and the real block size wins, so a count larger than the
    // handle never reads past its end.
    return std::string(*h, size_t(std::min(count, TbHandleGetSize(h))));
}

// Kept once per run: the offset does not change under a running program.
int32_t UtcOffsetOnce()
{
    static const int32_t offset = GetUtcOffset();
    return offset;
}

// Without a format the kind is 1. A first character below 32 is itself the kind, so a byte of 5
// gives 5; anything else is read as a number written in digits.
int16_t TimeKind(bool withFormat, ConstStringPtr format)
{
    if (!withFormat || format == nullptr || format[0] == 0)
        return 1;
    if (format[1] < 32)
        return format[1];
    return int16_t(PStringToLong(format));
}

} // namespace

std::string XsdTextOf(const LanguageValue& value, bool withFormat, ConstStringPtr format)
{
    uint8_t text[256] = { 0 };
    const bool numberFormat = withFormat && format != nullptr && format[0] > 0;
    switch (value.type) {
    case kLvReal: {
        const double v = value.Real();
        FormatNumber(&v, text, true);
        if (numberFormat)
            ApplyNumberFormat(text, format);
        return PText(text);
    }
    case kLvInteger:
    case kLvLong: {
        const int32_t n = value.type == kLvInteger ? value.Integer() : value.Long();
        NumToPString(n, text);
        // The plain digits are replaced through a double because ApplyNumberFormat works on the
        // text FormatNumber produces.
        if (numberFormat) {
            const double v = n;
            FormatNumber(&v, text, true);
            ApplyNumberFormat(text, format);
        }
        return PText(text);
    }
    case kLvDate: {
        char d[32];
        std::snprintf(d, sizeof d, "%04d-%02d-%02d", int(value.Get<int16_t>(6)), int(value.Get<int16_t>(4)),
                      int(value.Get<int16_t>(2)));
        return d;
    }
    case kLvTime: {
        TimeToString(value.Long(), text, TimeKind(withFormat, format));
        const int32_t offset = UtcOffsetOnce();
        // The sign is split off first, since dividing a negative offset would put a minus in both
        // fields. An offset of -12600 seconds gives a = 12600, then 3 hours and 30 minutes,
        // written "-03:30".
        const int32_t a = offset < 0 ? -offset : offset;
        char z[16];
        std::snprintf(z, sizeof z, "%c%02d:%02d", offset < 0 ? '-' : '+', int(a / 3600), int(a % 3600 / 60));
        return PText(text) + z;
    }
    case kLvBoolean: return value.Boolean() ? "1" : "0";
    case kLvText: return HandleText(value.TextHandle(), value.TextCount());
    case kLvFixedString: return PText(value.FixedText());
    case kLvAlpha: return PText(value.Alpha());
    case kLvBlob: return HandleText(value.DataHandle(), value.DataSize());
    default: return {};
    }
}

// The returned handle belongs to the caller. Empty text still yields a handle of size 0, so null
// means that the allocation failed.
Handle FormatValueAsXsdText(const LanguageValue& value, bool withFormat, ConstStringPtr format)
{
    const std::string text = XsdTextOf(value, withFormat, format);
    Handle h = TbHandleNew(int32_t(text.size()));
    if (h != nullptr && !text.empty())
        std::memcpy(*h, text.data(), text.size());
    return h;
}

// Splits at the hyphens and drops what follows a "T": "2024-03-15T10:00:00" gives 2024, 3 and 15.
// Without a hyphen all three are 0; "2024-03" leaves only the day 0.
void ParseIsoDate(const std::string& text, int16_t& day, int16_t& month, int16_t& year)
{
    auto number = [](const std::string& s) {
        int32_t n = 0;
        // Characters other than digits are skipped. Clamping at each step keeps the product within
        // int32_t and the result within int16_t.
        for (char c : s)
            if (c >= '0' && c <= '9')
                n = std::min(n * 10 + (c - '0'), 32767);
        return int16_t(n);
    };
    const size_t first = text.find('-');
    if (first == std::string::npos) {
        day = month = year = 0;
        return;
    }
    year = number(text.substr(0, first));
    const size_t second = text.find('-', first + 1);
    month = number(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second == std::string::npos) {
        day = 0;
        return;
    }
    const size_t t = text.find('T', second + 1);
    day = number(text.substr(second + 1, t == std::string::npos ? std::string::npos : t - second - 1));
}

// Returns false only when a handle could not be allocated; malformed text is not reported that
// way.
bool ParseXsdText(const std::string& text, uint8_t type, LanguageValueRecord& out, int32_t fixedLength)
{
    uint8_t shortText[256] = { 0 };
    ToPString(text, 80, shortText);
    switch (type) {
    case kLvReal: {
        double v = 0;
        PStringToReal(shortText, &v, true);
        out = MakeReal(v);
        return true;
    }
    case kLvDate: {
        int16_t d = 0, m = 0, y = 0;
        ParseIsoDate(text.substr(0, 80), d, m, y);
        out = MakeDate(d, m, y);
        return true;
    }
    case kLvBoolean: {
        // Only "0" and three spellings of "false" give false; all other text, empty included,
        // stays true.
        bool v = true;
        if (text.size() == 1)
            v = text != "0";
        else if (text.size() == 5)
            v = text != "false" && text != "False" && text != "FALSE";
        out = MakeBoolean(v);
        return true;
    }
    case kLvInteger: out = MakeInteger(int16_t(PStringToLong(shortText))); return true;
    case kLvLong: out = MakeLong(PStringToLong(shortText)); return true;
    case kLvTime: {
        int32_t seconds = 0;
        StringToTime(shortText, &seconds);
        out = MakeTime(seconds);
        return true;
    }
    case kLvAlpha: out = MakeAlpha(shortText); return true;
    case kLvFixedString: {
        uint8_t s[256] = { 0 };
        ToPString(text, size_t(std::clamp(fixedLength, 0, 255)), s);
        out = MakeFixedString(uint16_t(std::clamp(fixedLength, 0, 255)), s);
        return true;
    }
    case kLvBlob: {
        Handle h = TbHandleNew(int32_t(text.size()));
        // This check precedes any write to out, so a failed allocation leaves the caller's record
        // as it was.
        if (h == nullptr)
            return false;
        if (!text.empty())
            std::memcpy(*h, text.data(), text.size());
        out = LanguageValueRecord {};
        out.type = kLvBlob;
        out.Set<int32_t>(kLvDataSize, int32_t(text.size()));
        out.SetHandle(kLvDataHandle, h);
        return true;
    }
    default: {
        const size_t n = std::min<size_t>(text.size(), size_t(kTextLimit));
        out = MakeText(text.data(), int32_t(n));
        // A null handle counts as failure only when there were bytes to store.
        return n == 0 || out.TextHandle() != nullptr;
    }
    }
}

// A nonzero forArray makes types not listed here return null, so callers must test the result;
// with 0 they fall back to "string".
const char* XsdTypeName(uint8_t type, int16_t forArray)
{
    switch (type) {
    case kLvReal:
    case kLvRealArray: return "float";
    case kLvDate:
    case kLvDateArray: return "date";
    case kLvBoolean:
    case kLvBooleanArray: return "boolean";
    case kLvInteger:
    case kLvLong:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvLong8: return "int";
    case kLvTime:
    case kLvTimeArray: return "time";
    case kLvBlob: return forArray == 2 ? "string" : "base64Binary";
    case kLvAlpha:
    case kLvText:
    case kLvUndefined:
    case kLvOpenArray:
    case kLvTextArray:
    case kLvStringArray:
    case kLvFixedString: return "string";
    default: return forArray != 0 ? nullptr : "string";
    }
}

// Blob arrays have no name of their own in XsdTypeName, but their element type does. Arrays not
// listed give kLvUndefined.
uint8_t ArrayElementType(uint8_t arrayType)
{
    switch (arrayType) {
    case kLvRealArray: return kLvReal;
    case kLvIntegerArray: return kLvInteger;
    case kLvLongArray: return kLvLong;
    case kLvDateArray: return kLvDate;
    case kLvTextArray: return kLvText;
    case kLvStringArray: return kLvAlpha;
    case kLvBooleanArray: return kLvBoolean;
    case kLvTimeArray: return kLvTime;
    case kLvBlobArray: return kLvBlob;
    case kLvPictureArray: return kLvPicture;
    default: return kLvUndefined;
    }
}
