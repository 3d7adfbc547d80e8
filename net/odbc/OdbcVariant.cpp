/*
 * Holds column and parameter values in the C layouts ODBC uses, and converts them to and from
 * language values. A buffer is sized from its C type, allocated, then filled either by a driver or
 * by the typed setters; next to the data runs an array of indicators giving the length of each
 * element. CopyColumnToValue reads through the getters into whatever type the language value
 * already has, and SetFromValueRecord goes the other way, led by the buffer's C type. The type
 * tables choose the SQL, C and value types for a column. Functions that report status return 0 for
 * success and 1 for failure.
 */
#include "net/odbc/OdbcVariant.h"

#include "net/transport/XsdText.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Bytes for one element. Text gets one byte more than its length for the terminator, so length 10
// gives 11; a negative length counts as 0. Fixed types ignore the length: a date or time is three
// 16-bit fields, a timestamp six of them and a 32-bit fraction. An unlisted C type gives 0, which
// makes Write refuse the element.
uint32_t CODBCVariant::ElementSizeFor(int16_t cType, int32_t length)
{
    length = std::clamp<int32_t>(length, 0, cType == SQL_C_CHAR ? kOdbcMaxTextLength : kOdbcMaxBufferLength);
    switch (cType) {
    case SQL_C_CHAR: return uint32_t(length) + 1;
    case SQL_C_SHORT: case SQL_C_SSHORT: return 2;
    case SQL_C_FLOAT: case SQL_C_SLONG: return 4;
    case SQL_C_DOUBLE: return 8;
    case SQL_C_DATE: case SQL_C_TIME: case SQL_C_TYPE_DATE: case SQL_C_TYPE_TIME: return 6;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return 16;
    case SQL_C_BIT: return 1;
    case SQL_C_BINARY: return uint32_t(length);
    default: return 0;
    }
}

// Only computes sizes; no memory is taken until Allocate or Resize. A count below 1 becomes 1.
CODBCVariant::CODBCVariant(int16_t cType, int32_t length, int16_t count)
    : fCType(cType), fElementSize(ElementSizeFor(cType, length)), fCount(std::max<int16_t>(count, 1))
{
}

// Zero-fills data and indicators, so an element not yet written reads as zero or as empty text.
int16_t CODBCVariant::Allocate()
{
    try {
        fData.assign(size_t(fElementSize) * size_t(fCount), 0);
        fIndicators.assign(size_t(fCount), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// Lengthens the element by n zeroed bytes and returns its old size, which is the offset where the
// next piece belongs: 100 grown by 50 returns 100 and leaves 150. Returns -1 when memory runs out,
// with the size unchanged. The bytes may move, so addresses taken before must be taken again.
int64_t CODBCVariant::Grow(uint32_t n)
{
    // Only one-element buffers grow (an unbound column read in pieces).
    try {
        const size_t old = fElementSize;
        fData.resize(size_t(fElementSize + n) * size_t(fCount), 0);
        fElementSize += n;
        return int64_t(old);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// In an empty buffer n is the size per element, in an allocated one the size of the whole; with
// one element the two agree. It can shrink as well as grow.
int16_t CODBCVariant::Resize(uint32_t n)
{
    try {
        fData.resize(fData.empty() ? size_t(n) * size_t(fCount) : size_t(n), 0);
        // A variant that skipped Allocate gets its indicators here, since the setters write one
        // right after resizing.
        if (fIndicators.empty())
            fIndicators.assign(size_t(fCount), 0);
        fElementSize = fCount > 0 ? uint32_t(fData.size() / size_t(fCount)) : n;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// Copies with memcpy because a byte buffer promises no alignment for T. An element too small for T
// reads as zero. The index is not checked here: callers ask Readable first.
template <typename T>
T CODBCVariant::Read(int32_t index) const
{
    T v {};
    if (fElementSize >= sizeof(T))
        std::memcpy(&v, Element(index), sizeof v);
    return v;
}

// The shared end of the fixed-size setters. Besides the bytes it stores the value's size in the
// indicator, replacing a null mark left by an earlier row.
template <typename T>
int16_t CODBCVariant::Write(int32_t index, T v)
{
    if (!Valid(index) || fElementSize < sizeof(T))
        return 1;
    std::memcpy(Element(index), &v, sizeof v);
    Indicator(index) = SQLLEN(sizeof v);
    return 0;
}

// This and the next four setters convert nothing: a C type other than their own returns 1 and
// leaves the buffer as it was. Conversion happens earlier, in SetFromValueRecord.
int16_t CODBCVariant::SetLong(int32_t index, int32_t v) { return fCType == SQL_C_SLONG ? Write(index, v) : 1; }
int16_t CODBCVariant::SetShort(int32_t index, int16_t v)
{
    return fCType == SQL_C_SHORT || fCType == SQL_C_SSHORT ? Write(index, v) : 1;
}
int16_t CODBCVariant::SetFloat(int32_t index, float v) { return fCType == SQL_C_FLOAT ? Write(index, v) : 1; }
int16_t CODBCVariant::SetDouble(int32_t index, double v) { return fCType == SQL_C_DOUBLE ? Write(index, v) : 1; }
int16_t CODBCVariant::SetBit(int32_t index, uint8_t v) { return fCType == SQL_C_BIT ? Write(index, v) : 1; }

int16_t CODBCVariant::SetDate(int32_t index, int16_t year, int16_t month, int16_t day)
{
    if (fCType != SQL_C_TYPE_DATE)
        return 1;
    // A date without a day or month cannot be sent as it stands, so the whole date is replaced:
    // 2020-05-00 goes out as 1753-01-01. SetFromValueRecord relies on this when it passes three
    // zeros for a value that is not a date.
    if (day == 0 || month == 0) {
        year = 1753;
        month = 1;
        day = 1;
    }
    SQL_DATE_STRUCT d { SQLSMALLINT(year), SQLUSMALLINT(month), SQLUSMALLINT(day) };
    return Write(index, d);
}

int16_t CODBCVariant::SetTime(int32_t index, int16_t hour, int16_t minute, int16_t second)
{
    if (fCType != SQL_C_TYPE_TIME)
        return 1;
    SQL_TIME_STRUCT t { SQLUSMALLINT(hour), SQLUSMALLINT(minute), SQLUSMALLINT(second) };
    return Write(index, t);
}

int16_t CODBCVariant::SetTimestamp(int32_t index, const OdbcTimestamp& ts)
{
    if (fCType != SQL_C_TIMESTAMP && fCType != SQL_C_TYPE_TIMESTAMP)
        return 1;
    SQL_TIMESTAMP_STRUCT t { SQLSMALLINT(ts.year),   SQLUSMALLINT(ts.month),  SQLUSMALLINT(ts.day),
                             SQLUSMALLINT(ts.hour),  SQLUSMALLINT(ts.minute), SQLUSMALLINT(ts.second),
                             SQLUINTEGER(ts.fraction) };
    return Write(index, t);
}

// Text longer than the room is cut without an error. A null pointer is accepted with length 0 and
// stores empty text.
int16_t CODBCVariant::SetChar(int32_t index, const void* bytes, uint32_t length, bool unbound)
{
    if (fCType != SQL_C_CHAR || (bytes == nullptr && length > 0))
        return 1;
    // An unbound value sizes the buffer to itself, so it is not cut; a bound one keeps its element
    // size, which the driver was told.
    if (unbound && Resize(length + 1) != 0)
        return 1;
    if (!Valid(index))
        return 1;
    // Room for the terminator the driver expects after the text.
    const uint32_t room = fElementSize > 0 ? fElementSize - (unbound ? 1 : 0) : 0;
    const uint32_t n = std::min(length, room);
    if (n > 0)
        std::memcpy(Element(index), bytes, n);
    // The zero is written only where a byte is left, which keeps it inside the element; the
    // indicator carries the length in either case.
    if (n < fElementSize)
        Element(index)[n] = 0;
    Indicator(index) = SQLLEN(n);
    return 0;
}

int16_t CODBCVariant::SetBinary(int32_t index, const void* bytes, uint32_t length, bool unbound)
{
    if (fCType != SQL_C_BINARY || (bytes == nullptr && length > 0))
        return 1;
    // At least one byte is kept, so that even an empty value has an address to hand over; its
    // indicator still says 0.
    if (unbound && Resize(std::max<uint32_t>(length, 1)) != 0)
        return 1;
    if (!Valid(index))
        return 1;
    const uint32_t n = std::min(length, fElementSize);
    if (n > 0)
        std::memcpy(Element(index), bytes, n);
    Indicator(index) = SQLLEN(n);
    return 0;
}

// The characters really present in an element. After a truncated fetch the indicator holds the
// full length, so it is capped: 25 in an 11-byte element gives 10. A negative indicator states no
// length, and the text is then measured up to its zero byte.
size_t CODBCVariant::CharLength(int32_t index) const
{
    const SQLLEN ind = Indicator(index);
    const size_t limit = fElementSize > 0 ? fElementSize - 1 : 0;
    if (ind < 0)
        return strnlen(reinterpret_cast<const char*>(Element(index)), limit);
    return std::min<size_t>(size_t(ind), limit);
}

bool CODBCVariant::GetBoolean(int32_t index) const
{
    if (!Readable(index) || fElementSize == 0)
        return false;
    // For text only the first character decides, and case matters: "True" and "1" are true;
    // "true", "Y" and empty text are false.
    if (fCType == SQL_C_CHAR) {
        const uint8_t c = CharLength(index) > 0 ? Element(index)[0] : 0;
        return c == 'T' || c == '1';
    }
    return Element(index)[0] != 0;
}

namespace {

// Takes the number the text starts with, and 0 when it starts with none.
double TextToReal(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
// Stops at the first character that is not a digit, so "12.9" gives 12, and clamps what 32 bits
// cannot hold: "3000000000" gives 2147483647.
int32_t TextToLong(const std::string& s) { return int32_t(std::clamp<long long>(std::strtoll(s.c_str(), nullptr, 10), INT32_MIN, INT32_MAX)); }

} // namespace

int16_t CODBCVariant::GetShort(int32_t index) const
{
    if (!Readable(index))
        return 0;
    // Clamped a second time for 16 bits: "70000" gives 32767 instead of wrapping around.
    if (fCType == SQL_C_CHAR)
        return int16_t(std::clamp<int32_t>(TextToLong(GetString(index)), INT16_MIN, INT16_MAX));
    if (fCType == SQL_C_BIT)
        return Element(index)[0] != 0 ? 1 : 0;
    return Read<int16_t>(index);
}

int32_t CODBCVariant::GetLong(int32_t index) const
{
    if (!Readable(index))
        return 0;
    if (fCType == SQL_C_CHAR)
        return TextToLong(GetString(index));
    if (fCType == SQL_C_BIT)
        return Element(index)[0] != 0 ? 1 : 0;
    // Must come before the 32-bit read: a short element has two bytes, for which Read<int32_t>
    // would give 0.
    if (fCType == SQL_C_SHORT || fCType == SQL_C_SSHORT)
        return Read<int16_t>(index);
    return Read<int32_t>(index);
}

float CODBCVariant::GetFloat(int32_t index) const
{
    if (!Readable(index))
        return 0;
    if (fCType == SQL_C_CHAR)
        return float(TextToReal(GetString(index)));
    if (fCType == SQL_C_BIT)
        return Element(index)[0] != 0 ? 1.0f : 0.0f;
    return Read<float>(index);
}

double CODBCVariant::GetDouble(int32_t index) const
{
    if (!Readable(index))
        return 0;
    // Each narrower number is read in its own layout and then widened, because reading its bytes
    // as a double would not give its value.
    switch (fCType) {
    case SQL_C_CHAR: return TextToReal(GetString(index));
    case SQL_C_BIT: return Element(index)[0] != 0 ? 1.0 : 0.0;
    case SQL_C_FLOAT: return Read<float>(index);
    case SQL_C_SLONG: return Read<int32_t>(index);
    case SQL_C_SHORT: case SQL_C_SSHORT: return Read<int16_t>(index);
    default: return Read<double>(index);
    }
}

// Takes the time part of a timestamp as well. For other C types, or an element that is not
// readable, the result is a default OdbcTime.
OdbcTime CODBCVariant::GetTime(int32_t index) const
{
    OdbcTime t;
    if (!Readable(index))
        return t;
    if (fCType == SQL_C_TYPE_TIME || fCType == SQL_C_TIME) {
        const auto s = Read<SQL_TIME_STRUCT>(index);
        t = { int16_t(s.hour), int16_t(s.minute), int16_t(s.second) };
    } else if (fCType == SQL_C_TIMESTAMP || fCType == SQL_C_TYPE_TIMESTAMP) {
        const auto s = Read<SQL_TIMESTAMP_STRUCT>(index);
        t = { int16_t(s.hour), int16_t(s.minute), int16_t(s.second) };
    }
    return t;
}

// The counterpart of GetTime: a timestamp gives its date part, and other types a default OdbcDate.
OdbcDate CODBCVariant::GetDate(int32_t index) const
{
    OdbcDate d;
    if (!Readable(index))
        return d;
    if (fCType == SQL_C_TYPE_DATE || fCType == SQL_C_DATE) {
        const auto s = Read<SQL_DATE_STRUCT>(index);
        d = { int16_t(s.year), int16_t(s.month), int16_t(s.day) };
    } else if (fCType == SQL_C_TIMESTAMP || fCType == SQL_C_TYPE_TIMESTAMP) {
        const auto s = Read<SQL_TIMESTAMP_STRUCT>(index);
        d = { int16_t(s.year), int16_t(s.month), int16_t(s.day) };
    }
    return d;
}

// Gives text for character and bit buffers only; numbers, dates and binary data yield an empty
// string, so the caller has to pick the getter that suits the C type.
std::string CODBCVariant::GetString(int32_t index) const
{
    if (!Readable(index))
        return {};
    if (fCType == SQL_C_BIT)
        return Element(index)[0] != 0 ? "1" : "0";
    if (fCType != SQL_C_CHAR)
        return {};
    return std::string(reinterpret_cast<const char*>(Element(index)), CharLength(index));
}

// Lends the buffer's own bytes without copying; the pointer holds until the buffer is resized or
// destroyed. Buffers of several rows are refused, as there is no index to choose one. A negative
// indicator, such as null, comes back as length 0, and a length beyond the element is capped to
// it.
bool CODBCVariant::GetRaw(const uint8_t** bytes, SQLLEN* length) const
{
    if (fCount != 1 || (fCType != SQL_C_CHAR && fCType != SQL_C_BINARY) || fData.empty())
        return false;
    *bytes = Element(1);
    const SQLLEN ind = Indicator(1);
    *length = ind < 0 ? 0 : std::min<SQLLEN>(ind, SQLLEN(fElementSize));
    return true;
}

// ------------------------------------------------------------------ type tables

uint8_t SQLTypeToValueType(int16_t t)
{
    switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: return kLvAlpha;
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE: return kLvReal;
    case SQL_INTEGER: case SQL_TINYINT: case SQL_BIGINT: return kLvLong;
    case SQL_SMALLINT: return kLvInteger;
    case SQL_TYPE_DATE: return kLvDate;
    case SQL_TYPE_TIME: return kLvTime;
    case SQL_TYPE_TIMESTAMP: return kLvFixedString;
    case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return kLvText;
    case SQL_BIT: return kLvBoolean;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return kLvBlob;
    default: return kLvUndefined;
    }
}

// The SQL side of a parameter; ValueTypeToCType gives the C side for the same value type. The
// driver converts between the two, so a change in one table needs a look at the other.
int16_t ValueTypeToSQLType(uint8_t v)
{
    switch (v) {
    case 1: case 14: return SQL_DOUBLE;
    case 2: return SQL_LONGVARCHAR;
    case 3: case 10: return SQL_CHAR;
    case 19: case 30: case 31: return SQL_LONGVARBINARY;
    case 4: case 17: return SQL_DATE;
    case 6: case 22: return SQL_BIT;
    case 8: case 15: return SQL_SMALLINT;
    case 9: case 16: return SQL_INTEGER;
    case 11: return SQL_TIME;
    default: return SQL_CHAR;
    }
}

int16_t ValueTypeToCType(uint8_t v)
{
    switch (v) {
    case 1: case 14: return SQL_C_DOUBLE;
    case 2: return SQL_C_CHAR;
    case 3: case 10: case 19: case 30: case 31: return SQL_C_BINARY;
    case 4: case 17: return SQL_C_TYPE_DATE;
    case 6: case 22: return SQL_C_BIT;
    case 8: case 15: return SQL_C_SHORT;
    case 9: case 16: return SQL_C_SLONG;
    case 11: case 32: return SQL_C_TYPE_TIME;
    default: return SQL_C_CHAR;
    }
}

// 0 for the codes in the three ranges -7 to -1, 1 to 12 and 91 to 93, and 1 for the rest:
// SQL_VARCHAR (12) gives 0, SQL_WCHAR (-8) gives 1.
int32_t DefaultColumnSize(int16_t t) { return (t >= -7 && t <= -1) || (t >= 1 && t <= 12) || (t >= 91 && t <= 93) ? 0 : 1; }

// The wide character types are not counted, though SQLTypeToValueType reads them as text.
bool IsCharacterSQLType(int16_t t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR; }

// Drops the fraction towards zero, then clamps: -2.7 gives -2 and 3e9 gives 2147483647. Clamping
// comes before the cast because casting a double outside the target's range is undefined. NaN is
// caught first, since a clamp lets it through.
int32_t ClampToLong(double v)
{
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

int16_t ClampToShort(double v)
{
    if (std::isnan(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), double(INT16_MIN), double(INT16_MAX)));
}

// ------------------------------------------------------------------ conversions

namespace {

// A real whose exact decimal value has at most 17 digits and lies in [1e-4, 1e17) (a
// long, or a few halvings of one: the common case of money and measures): "%.17g"
// writes that value in plain notation, with no zeros after the last digit. 0 for the
// others.
uint32_t ExactRealChars(double v, char* out)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0 || biased == 0x7FF)
        return 0; // zero, subnormals, NaN and the infinities
    // Normal numbers leave their leading 1 bit unstored. Setting it also makes the mantissa
    // nonzero, which __builtin_ctzll requires.
    mantissa |= uint64_t(1) << 52;
    int exponent = biased - 1075; // v = mantissa * 2^exponent
    const int zeros = __builtin_ctzll(mantissa);
    // An odd mantissa gives the smallest possible count of halvings, hence no trailing zeros in
    // the fraction.
    mantissa >>= zeros;
    exponent += zeros;
    constexpr uint64_t kLimit = 100000000000000000ull; // 10^17
    uint64_t digits = mantissa;
    int fraction = 0; // digits after the point: 2^-k is 5^k / 10^k
    if (exponent >= 0) {
        // The tests run in this order so that the last shift cannot lose bits: 2^57 is already
        // above the limit, and the second test rejects results of 2^63 or more.
        if (exponent > 56 || (mantissa >> (63 - exponent)) != 0 || (mantissa << exponent) >= kLimit)
            return 0;
        digits = mantissa << exponent;
    } else {
        fraction = -exponent;
        // At most 23 keeps the scale computed below at 10^19 or less, which 64 bits hold; 10^20
        // would overflow.
        if (fraction > 23)
            return 0;
        for (int k = 0; k < fraction; ++k) {
            // Tested before multiplying, so the product is at most 10^17 and cannot overflow; the
            // check after the loop turns away exactly 10^17.
            if (digits > kLimit / 5)
                return 0;
            digits *= 5;
        }
        if (digits >= kLimit)
            return 0;
        // Below 1e-4 "%g" turns to an exponent.
        uint64_t scale = 1;
        for (int k = 0; k < fraction - 4; ++k)
            scale *= 10;
        // The value is digits / 10^fraction, so it is at least 1e-4 when digits reach 10^(fraction
        // - 4). 2^-13 passes with 1220703125 against 10^9; 2^-14 is left to the caller with
        // 6103515625 against 10^10.
        if (fraction >= 4 && digits < scale)
            return 0;
    }
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + digits % 10);
        digits /= 10;
    } while (digits != 0);
    // Pads until one digit stands before the point: 0.0625 has digits 625 and a fraction of 4, so
    // two zeros are added and "0.0625" comes out.
    while (n <= fraction)
        reversed[n++] = '0';
    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    for (int k = n - 1; k >= fraction; --k)
        *p++ = reversed[k];
    if (fraction > 0) {
        // The last fraction digit is the 5 of the lowest halving: never a zero.
        *p++ = '.';
        for (int k = fraction - 1; k >= 0; --k)
            *p++ = reversed[k];
    }
    return uint32_t(p - out);
}

} // namespace

// Writes no terminator and returns the length; `out` needs room for kOdbcNumberChars. The quick
// path is tried first, and what it declines, such as zero or 0.1, is formatted with 17 significant
// digits, enough to read the same double back: 0.1 becomes "0.10000000000000001".
uint32_t RealChars(double v, char* out)
{
    const char* named = std::isnan(v) ? "NaN" : std::isinf(v) ? (v < 0 ? "-Infinity" : "Infinity") : nullptr;
    if (named != nullptr) {
        const size_t n = std::strlen(named);
        std::memcpy(out, named, n);
        return uint32_t(n);
    }
    if (const uint32_t n = ExactRealChars(v, out); n > 0)
        return n;
    // Precision given, to_chars writes what printf writes for it.
    const std::to_chars_result r = std::to_chars(out, out + kOdbcNumberChars, v, std::chars_format::general, 17);
    return uint32_t(r.ptr - out);
}

// Like RealChars, without a terminator. The longest result is "-2147483648", 11 characters.
uint32_t IntegerChars(int32_t v, char* out)
{
    return uint32_t(std::to_chars(out, out + kOdbcNumberChars, v).ptr - out);
}

namespace {

// One byte maps to one byte, so the length stays the same. The cast to uint8_t keeps characters
// above 127 from becoming negative table indexes.
std::string AnsiToMac(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = char(kAnsiToMac[uint8_t(c)]);
    return out;
}

std::string XsdAnsi(const LanguageValue& value)
{
    std::string s = XsdTextOf(value);
    for (char& c : s)
        c = char(kMacToAnsi[uint8_t(c)]);
    return s;
}

} // namespace

// The type already in `value` decides the conversion. Returns 1 only when memory for a handle
// cannot be had; a value type not listed is left alone and returns 0. `cut` tells the caller that
// text was shortened, which is not treated as a failure.
int16_t CopyColumnToValue(const CODBCVariant& column, LanguageValueRecord& value, bool* cut, int32_t index)
{
    if (cut != nullptr)
        *cut = false;
    switch (value.type) {
    case kLvAlpha:
    case kLvFixedString: {
        // Characters are read where the buffer holds them.
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        // Declared outside the branch because `bytes` may point into it until the copy is done.
        std::string other;
        if (!column.GetChars(index, &bytes, &length)) {
            other = column.GetString(index);
            bytes = reinterpret_cast<const uint8_t*>(other.data());
            length = other.size();
        }
        uint8_t* p = value.type == kLvAlpha ? value.Alpha() : value.FixedText();
        // The length goes into the single byte before the text, hence 255 at most. A fixed string
        // lowers this to its capacity: 100 characters into a capacity of 80 store 80 and set
        // `cut`.
        size_t limit = 255;
        if (value.type == kLvFixedString && value.FixedCapacity() > 0)
            limit = std::min<size_t>(limit, value.FixedCapacity());
        const size_t n = std::min(length, limit);
        p[0] = uint8_t(n);
        for (size_t k = 0; k < n; ++k)
            p[1 + k] = kAnsiToMac[bytes[k]];
        if (cut != nullptr)
            *cut = n < length;
        return 0;
    }
    case kLvReal: value.Set<double>(kLvPayload, column.GetDouble(index)); return 0;
    case kLvBoolean: value.Bytes()[kLvPayload] = column.GetBoolean(index) ? 1 : 0; return 0;
    case kLvInteger: value.Set<int16_t>(kLvPayload, column.GetShort(index)); return 0;
    case kLvLong: value.Set<int32_t>(kLvPayload, column.GetLong(index)); return 0;
    case kLvText:
    case kLvUndefined: {
        const std::string s = AnsiToMac(column.GetString(index));
        const int32_t n = int32_t(std::min<size_t>(s.size(), size_t(kTextLimit)));
        if (cut != nullptr)
            *cut = size_t(n) < s.size();
        // An existing text handle is reused and resized. An undefined value has none to keep; it
        // turns into text and gets a new one.
        Handle h = value.type == kLvText ? value.TextHandle() : nullptr;
        value.type = kLvText;
        if (h == nullptr) {
            h = TbHandleNew(n);
            if (h == nullptr)
                return 1;
        } else {
            TbHandleSetSize(h, n);
            // The size is read back to learn whether the resize worked. The block's address is
            // fetched from the handle only after that, as resizing may move it.
            if (TbHandleGetSize(h) != n)
                return 1;
        }
        if (n > 0)
            std::memcpy(*h, s.data(), size_t(n));
        value.Set<int16_t>(kLvTextCount, int16_t(n));
        value.SetHandle(kLvTextHandle, h);
        return 0;
    }
    case kLvCompositePicture:
    case kLvPicture:
    case kLvBlob: {
        const uint8_t* bytes = nullptr;
        SQLLEN length = 0;
        // Reads one-row buffers only and takes no account of `index`; if the bytes cannot be had,
        // the value becomes empty data.
        if (!column.GetRaw(&bytes, &length))
            length = 0;
        if (Handle old = value.DataHandle())
            TbHandleDispose(old);
        // Handle and size are cleared before the new allocation, so that if it fails the value
        // does not keep a handle already disposed of.
        value.SetHandle(kLvDataHandle, nullptr);
        value.Set<int32_t>(kLvDataSize, 0);
        Handle h = TbHandleNew(int32_t(length));
        if (h == nullptr)
            return 1;
        if (length > 0)
            std::memcpy(*h, bytes, size_t(length));
        value.SetHandle(kLvDataHandle, h);
        value.Set<int32_t>(kLvDataSize, int32_t(length));
        return 0;
    }
    case kLvDate: {
        const OdbcDate d = column.GetDate(index);
        // Day, month and year lie at offsets 2, 4 and 6 of the record; SetFromValueRecord reads
        // them from the same places.
        value.Set<int16_t>(2, d.day);
        value.Set<int16_t>(4, d.month);
        value.Set<int16_t>(6, d.year);
        return 0;
    }
    case kLvTime: {
        const OdbcTime t = column.GetTime(index);
        // Seconds since midnight: 13:45:30 gives 46800 + 2700 + 30 = 49530.
        value.Set<int32_t>(kLvPayload, t.hour * 3600 + t.minute * 60 + t.second);
        return 0;
    }
    default: return 0;
    }
}

// The buffer's C type decides what is stored, and the value is converted to suit. `unbound`
// matters only for text and binary data, where it lets the buffer take the value's size.
int16_t SetFromValueRecord(CODBCVariant& b, bool unbound, const LanguageValue& value, int32_t index)
{
    // Any numeric, time or boolean value as a double, which holds 32-bit integers exactly. Other
    // types count as 0, so text sent to a numeric buffer stores 0.
    auto number = [&]() -> double {
        switch (value.type) {
        case kLvReal: return value.Real();
        case kLvInteger: return value.Integer();
        case kLvLong: case kLvTime: return value.Long();
        case kLvBoolean: return value.Boolean() ? 1 : 0;
        default: return 0;
        }
    };
    switch (b.CType()) {
    case SQL_C_SHORT:
    // A real of 70000.9 is stored as 32767: out-of-range values are clamped without an error.
    case SQL_C_SSHORT: return b.SetShort(index, ClampToShort(number()));
    case SQL_C_SLONG: return b.SetLong(index, ClampToLong(number()));
    case SQL_C_FLOAT: return b.SetFloat(index, float(number()));
    case SQL_C_DOUBLE: return b.SetDouble(index, number());
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        if (value.type != kLvDate)
            return b.SetDate(index, 0, 0, 0);
        return b.SetDate(index, value.Get<int16_t>(6), value.Get<int16_t>(4), value.Get<int16_t>(2));
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
        // Negative times count as midnight, and a value that is neither time nor long does too.
        // 49530 splits back into 13, 45 and 30.
        const int32_t s = std::max<int32_t>(value.type == kLvTime || value.type == kLvLong ? value.Long() : 0, 0);
        return b.SetTime(index, int16_t(s / 3600), int16_t(s % 3600 / 60), int16_t(s % 60));
    }
    case SQL_C_TYPE_TIMESTAMP: {
        OdbcTimestamp ts;
        if (value.type == kLvDate) {
            ts.day = value.Get<int16_t>(2);
            ts.month = value.Get<int16_t>(4);
            ts.year = value.Get<int16_t>(6);
        } else if (value.type == kLvTime) {
            const int32_t s = std::max<int32_t>(value.Long(), 0);
            // A time alone still needs a valid date in a timestamp, since month 0 and day 0 do not
            // exist; it gets day 1 of month 1 of year 1.
            ts.year = 1;
            ts.month = 1;
            ts.day = 1;
            ts.hour = int16_t(s / 3600);
            ts.minute = int16_t(s % 3600 / 60);
            ts.second = int16_t(s % 60);
        }
        return b.SetTimestamp(index, ts);
    }
    case SQL_C_BIT: return b.SetBit(index, value.Bytes()[kLvPayload]);
    case SQL_C_BINARY: {
        const bool data = value.type == kLvPicture || value.type == kLvBlob;
        Handle h = data ? value.DataHandle() : nullptr;
        // Without data an empty value is sent. The "" gives SetBinary a pointer that is not null,
        // though no byte of it is copied.
        if (h == nullptr)
            return b.SetBinary(index, "", 0, unbound);
        return b.SetBinary(index, *h, uint32_t(std::max<int32_t>(value.DataSize(), 0)), unbound);
    }
    // Whatever is left goes as ANSI text in its XSD form; in a bound buffer SetChar cuts it to the
    // element.
    default: {
        const std::string s = XsdAnsi(value);
        return b.SetChar(index, s.data(), uint32_t(s.size()), unbound);
    }
    }
}
