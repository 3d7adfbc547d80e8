// Multi-byte integers and money. The arithmetic runs on 128-bit two's complement
// bits, which covers every width up to 16 bytes, and is cut back to the width.
#include "framework/core/VBigLong.h"

#include "framework/core/VString.h"
#include "framework/core/VTextForms.h"
#include "toolbox/Reals.h"

#include <cmath>
#include <cstring>

namespace {

using U128 = unsigned __int128;

// The top bit of a 128-bit value. Bits() sign-extends each value to 128 bits, so testing this one
// bit gives the sign at every width.
constexpr U128 kSignBit128 = U128(1) << 127;

// The bits of a width: cut to 8 x bytes and sign-extended back to 128 bits.
U128 AtWidth(U128 bits, int32_t bytes)
{
    // At 16 bytes there is nothing to cut, and the mask below would need a shift by 128, which is
    // undefined for a 128-bit type.
    if (bytes >= 16)
        return bits;
    int32_t width = 8 * bytes;
    U128 mask = (U128(1) << width) - 1;
    bits &= mask;
    // The top bit of the width is the sign, so it is copied into every higher bit. At 1 byte, 200
    // is 0xC8 with bit 7 set, and the result is -56.
    if (bits & (U128(1) << (width - 1)))
        bits |= ~mask;
    return bits;
}

bool IsNegative(U128 bits)
{
    return (bits & kSignBit128) != 0;
}

// Signed order of two 128-bit values.
int32_t Order(U128 a, U128 b)
{
    if (a == b)
        return 0;
    bool na = IsNegative(a);
    bool nb = IsNegative(b);
    if (na != nb)
        return na ? -1 : 1;
    // With equal signs the unsigned order is also the signed order: -1 is all ones and ranks above
    // -2.
    return a > b ? 1 : -1;
}

// Two's complement negation. The most negative 128-bit value maps to itself, which read as
// unsigned is its correct magnitude, 2^127.
U128 Negative(U128 bits)
{
    return ~bits + 1;
}

// Signed division toward zero at a width; by zero every quotient bit is 1.
U128 DivideAt(U128 dividend, U128 divisor, int32_t bytes)
{
    bool negativeDividend = IsNegative(dividend);
    bool negativeDivisor = IsNegative(divisor);
    U128 a = negativeDividend ? Negative(dividend) : dividend;
    U128 b = negativeDivisor ? Negative(divisor) : divisor;
    // Magnitudes at the width (the most negative value's is itself, unsigned).
    if (bytes < 16) {
        U128 mask = (U128(1) << (8 * bytes)) - 1;
        a &= mask;
        b &= mask;
    }
    // A zero divisor never reaches the division. It counts as not negative, so a negative dividend
    // has its all-ones quotient negated below, giving 1, while other dividends keep -1.
    U128 quotient = b == 0 ? ~U128(0) : a / b;
    if (negativeDividend != negativeDivisor)
        quotient = Negative(quotient);
    return AtWidth(quotient, bytes);
}

// The decimal digits of the value at a width; the most negative value is written in
// full as well.
int32_t DecimalText(U128 bits, char* out)
{
    char digits[48];
    int32_t n = 0;
    bool negative = IsNegative(bits);
    U128 magnitude = negative ? Negative(bits) : bits;
    // The remainders come lowest digit first, so they are collected here and copied out backwards.
    // Testing at the end of the loop lets zero still produce one digit.
    do {
        digits[n++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    int32_t length = 0;
    if (negative)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    out[length] = 0;
    return length;
}

// The integer part of a real as 128-bit two's complement bits (wrapping); NaN and
// infinities give 0.
U128 IntegerPartBits(double value)
{
    if (!std::isfinite(value))
        return 0;
    double whole = std::trunc(std::fabs(value));
    if (whole < 1.0)
        return 0;
    int exponent = 0;
    double fraction = std::frexp(whole, &exponent);  // whole = fraction x 2^exponent
    // A double carries 53 significant bits, so scaling the fraction by 2^53 gives an exact
    // integer. For 10.0 the fraction is 0.625 and the exponent 4, so the shift is -49 and the
    // mantissa moved right by 49 is 10 again.
    uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
    int shift = exponent - 53;
    U128 bits;
    // From this shift on, every set bit lies above bit 127, so the wrapped value is 0; the shift
    // itself would be undefined.
    if (shift >= 128)
        bits = 0;
    else if (shift >= 0)
        bits = U128(mantissa) << shift;
    else
        bits = U128(mantissa >> -shift);
    return value < 0 ? Negative(bits) : bits;
}

// The digits of a string value, '-' anywhere making it negative, wrapped at a width.
U128 ReadDigits(const VString& text, int32_t bytes)
{
    U128 value = 0;
    bool negative = false;
    int32_t length = text.GetLength();
    // String positions count from 1 here, so the last character is at length itself.
    for (int32_t i = 1; i <= length; ++i) {
        char16_t c = text.GetUniCharAt(i);
        if (c == u'-')
            negative = true;
        else if (c >= u'0' && c <= u'9')
            value = AtWidth(value * 10 + U128(c - u'0'), bytes);
    }
    return AtWidth(negative ? Negative(value) : value, bytes);
}

// The text replaces a string target's content.
void PutText(VValue& target, const char* text)
{
    if (target.GetKind() == kValueString)
        static_cast<VString&>(target).FromCString(text, kCharSetAnsi);
}

} // namespace

// ---------------------------------------------------------------- big long

VBigLongInMem::VBigLongInMem(uint8_t* data, int32_t byteCount)
    : fCount(byteCount < 1 ? 1 : (byteCount > kMaxBytes ? kMaxBytes : byteCount))
    , fData(data)
{
}

// Builds the value from the last byte down, because the lowest byte is stored first: bytes 34 12
// (hex) give 0x1234. Without storage the value reads as 0.
U128 VBigLongInMem::Bits() const
{
    U128 bits = 0;
    if (fData == nullptr)
        return 0;
    for (int32_t i = fCount - 1; i >= 0; --i)
        bits = (bits << 8) | fData[i];
    return AtWidth(bits, fCount);
}

// Arithmetic results come through here, and dropping the bytes above fCount is what makes them
// wrap. The null flag is cleared even when there is no storage to write.
void VBigLongInMem::StoreBits(U128 bits)
{
    if (fData != nullptr) {
        for (int32_t i = 0; i < fCount; ++i) {
            fData[i] = uint8_t(bits);
            bits >>= 8;
        }
    }
    SetNull(false);
}

VValue* VBigLongInMem::Clone() const
{
    // The copy owns its bytes, even when this value reads storage that belongs to someone else.
    auto* copy = new VBigLong(fCount);
    if (copy != nullptr)
        copy->StoreBits(Bits());
    return copy;
}

void VBigLongInMem::Clear()
{
    StoreBits(0);
}

bool VBigLongInMem::GetBoolean(int32_t) const
{
    return GetLong() != 0;
}

int16_t VBigLongInMem::GetWord(int32_t) const
{
    return int16_t(uint16_t(Bits()));
}

int32_t VBigLongInMem::GetLong(int32_t) const
{
    return int32_t(uint32_t(Bits()));
}

int64_t VBigLongInMem::GetLong8(int32_t) const
{
    return int64_t(uint64_t(Bits()));
}

int32_t VBigLongInMem::GetHour(int32_t) const
{
    return GetLong();
}

double VBigLongInMem::GetReal(int32_t) const
{
    U128 bits = Bits();
    // The conversion from U128 is unsigned, so a negative value is converted by magnitude and the
    // sign put back afterwards.
    if (IsNegative(bits))
        return -double(Negative(bits));
    return double(bits);
}

// Between big longs the raw bytes are copied at any width; every other target receives only the
// low 64 bits.
void VBigLongInMem::AssignTo(VValue& target, int32_t) const
{
    if (target.GetKind() == kValueBigLong)
        static_cast<VBigLongInMem&>(target).CopyBytesFrom(*this);
    else
        target.FromLong8(GetLong8(), kCurrentElement);
}

void VBigLongInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    char text[48];
    DecimalText(Bits(), text);
    PutText(target, text);
    // The format works on the text already placed in the target, so it must come after PutText.
    if (format != nullptr)
        ApplyNumberFormatTo(target, *format);
}

void VBigLongInMem::FromBoolean(bool value, int32_t)
{
    FromLong(value ? 1 : 0);
}

void VBigLongInMem::FromWord(int16_t value, int32_t)
{
    FromLong(value);
}

void VBigLongInMem::FromLong(int32_t value, int32_t)
{
    // The sign is carried through all 128 bits, so -1 fills every byte of a 12-byte value with FF.
    StoreBits(U128(__int128(value)));
}

void VBigLongInMem::FromLong8(int64_t value, int32_t)
{
    StoreBits(U128(__int128(value)));
}

void VBigLongInMem::FromReal(double value, int32_t)
{
    StoreBits(IntegerPartBits(value));
}

void VBigLongInMem::FromValue(const VValue& source, int32_t)
{
    // The source's null state is applied last because both ways of storing clear the flag. A null
    // source leaves the old bytes in place.
    bool null = source.IsNull();
    if (!null) {
        if (source.GetKind() == kValueBigLong)
            CopyBytesFrom(static_cast<const VBigLongInMem&>(source));
        else
            FromLong8(source.GetLong8());
    }
    SetNull(null);
}

void VBigLongInMem::FromSameKind(const VValue& source, int32_t)
{
    bool null = source.IsNull();
    if (!null && source.GetKind() == kValueString)
        StoreBits(ReadDigits(static_cast<const VString&>(source), fCount));
    SetNull(null);
}

int32_t VBigLongInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    VLong16 wide;
    other.AssignTo(wide);
    // The assignment into 16 bytes does not extend the sign of a big long: a 12-byte -1 arrives as
    // twelve FF bytes below four zero bytes. Rereading it at this width of 12 makes it -1 again.
    return Order(Bits(), AtWidth(wide.Bits(), fCount));
}

const uint8_t* VBigLongInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData != nullptr)
        std::memcpy(fData, p, size_t(fCount));
    SetNull(false);
    // The pointer advances by the full width even without storage, so whatever follows in the data
    // is still read from the right place.
    return p + fCount;
}

uint8_t* VBigLongInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    if (fData != nullptr)
        std::memcpy(p, fData, size_t(fCount));
    else
        std::memset(p, 0, size_t(fCount));
    return p + fCount;
}

void VBigLongInMem::FromUnsignedLong(uint32_t value)
{
    // Zero-extended: 4294967295 keeps its value in 12 bytes, but in 4 bytes it reads back as -1.
    StoreBits(U128(value));
}

void VBigLongInMem::FromUnsignedLong8(uint64_t value)
{
    StoreBits(U128(value));
}

// The source must not share this value's bytes, since they are cleared before the source is
// copied.
void VBigLongInMem::CopyBytesFrom(const VBigLongInMem& source)
{
    if (fData != nullptr) {
        std::memset(fData, 0, size_t(fCount));
        int32_t n = source.fCount < fCount ? source.fCount : fCount;
        if (source.fData != nullptr)
            std::memcpy(fData, source.fData, size_t(n));
    }
    SetNull(false);
}

namespace {

VBigLong* NewOfWidth(int32_t bytes)
{
    return new VBigLong(bytes);
}

} // namespace

VBigLong* VBigLongInMem::Add(const VBigLongInMem& a) const
{
    // Both operands arrive sign-extended from Bits(), so different widths mix freely. Two 1-byte
    // values still wrap: 127 + 1 gives -128.
    int32_t width = fCount > a.fCount ? fCount : a.fCount;
    VBigLong* result = NewOfWidth(width);
    if (result != nullptr)
        result->StoreBits(Bits() + a.Bits());
    return result;
}

VBigLong* VBigLongInMem::Subtract(const VBigLongInMem& b) const
{
    int32_t width = fCount > b.fCount ? fCount : b.fCount;
    VBigLong* result = NewOfWidth(width);
    if (result != nullptr)
        result->StoreBits(Bits() - b.Bits());
    return result;
}

VBigLong* VBigLongInMem::Multiply(const VBigLongInMem& a) const
{
    // Only this operand sets the width, so the order matters: a 1-byte 100 times a 2-byte 3 gives
    // 300, cut to 44. The low bits of a product are the same for signed and unsigned factors, so
    // no sign handling is needed.
    VBigLong* result = NewOfWidth(fCount);
    if (result != nullptr)
        result->StoreBits(Bits() * a.Bits());
    return result;
}

VBigLong* VBigLongInMem::Divide(const VBigLongInMem& b) const
{
    int32_t width = fCount > b.fCount ? fCount : b.fCount;
    VBigLong* result = NewOfWidth(width);
    if (result != nullptr)
        result->StoreBits(DivideAt(Bits(), b.Bits(), width));
    return result;
}

VBigLong* VBigLongInMem::Negated() const
{
    VBigLong* result = NewOfWidth(fCount);
    if (result != nullptr)
        result->StoreBits(Negative(Bits()));
    return result;
}

VBigLong* VBigLongInMem::ShiftedLeft(int32_t bits) const
{
    VBigLong* result = NewOfWidth(fCount);
    // Counts outside 0 to 127 would be undefined for the shift, so they give 0.
    if (result != nullptr)
        result->StoreBits(bits < 0 || bits >= 128 ? U128(0) : Bits() << bits);
    return result;
}

void VBigLongInMem::Negate()
{
    StoreBits(Negative(Bits()));
}

void VBigLongInMem::ShiftLeft1()
{
    StoreBits(Bits() << 1);
}

void VBigLongInMem::AddInPlace(const VBigLongInMem& a)
{
    StoreBits(Bits() + a.Bits());
}

void VBigLongInMem::SubtractInPlace(const VBigLongInMem& b)
{
    StoreBits(Bits() - b.Bits());
}

void VBigLongInMem::MultiplyInPlace(const VBigLongInMem& a)
{
    StoreBits(Bits() * a.Bits());
}

void VBigLongInMem::DivideInPlace(const VBigLongInMem& b)
{
    // Dividing at 16 bytes keeps a wider divisor whole until StoreBits cuts the result: a 1-byte
    // 100 divided by a 2-byte 300 gives 0, whereas at 1 byte the divisor would shrink to 44.
    StoreBits(DivideAt(Bits(), b.Bits(), kMaxBytes));
}

bool VBigLongInMem::Equals(const VBigLongInMem& other) const
{
    // The other value is cut to this width first, so the answer can depend on which side is asked:
    // a 1-byte 44 equals a 2-byte 300, but not the other way round.
    return Bits() == AtWidth(other.Bits(), fCount);
}

bool VBigLongInMem::GreaterThan(const VBigLongInMem& other) const
{
    return Order(Bits(), AtWidth(other.Bits(), fCount)) > 0;
}

bool VBigLongInMem::LessThan(const VBigLongInMem& other) const
{
    return Order(Bits(), AtWidth(other.Bits(), fCount)) < 0;
}

bool VBigLongInMem::GreaterOrEqual(const VBigLongInMem& other) const
{
    return Order(Bits(), AtWidth(other.Bits(), fCount)) >= 0;
}

VBigLong::VBigLong(int32_t byteCount)
    : VBigLongInMem(fStorage, byteCount)
{
}

// The base is given this object's own storage, not the other's pointer, so the two values never
// share bytes. The base constructor only keeps the address, so passing it before the array is
// initialised is fine.
VBigLong::VBigLong(const VBigLong& other)
    : VBigLongInMem(fStorage, other.fCount)
{
    std::memcpy(fStorage, other.fStorage, sizeof fStorage);
    SetNull(other.IsNull());
}

VLong12::VLong12()
    : VBigLongInMem(fStorage, 12)
{
}

VLong12::VLong12(const VLong12& other)
    : VBigLongInMem(fStorage, 12)
{
    std::memcpy(fStorage, other.fStorage, sizeof fStorage);
    SetNull(other.IsNull());
}

VLong16::VLong16()
    : VBigLongInMem(fStorage, 16)
{
}

VLong16::VLong16(const VLong16& other)
    : VBigLongInMem(fStorage, 16)
{
    std::memcpy(fStorage, other.fStorage, sizeof fStorage);
    SetNull(other.IsNull());
}

// ---------------------------------------------------------------- money

VMoney::VMoney(const VBigLongInMem& units)
{
    SetUnits(units);
}

// The units are copied first and then scaled in place at 12 bytes: 3 units become 30000. The money
// value has its own null flag, apart from the amount's, so it is cleared here as well.
void VMoney::SetUnits(const VBigLongInMem& units)
{
    fAmount.FromValue(units);
    VLong12 unit;
    unit.FromLong(kUnit);
    fAmount.MultiplyInPlace(unit);
    SetNull(false);
}

VValue* VMoney::Clone() const
{
    auto* copy = new VMoney;
    if (copy != nullptr)
        copy->fAmount.CopyBytesFrom(fAmount);
    return copy;
}

void VMoney::Clear()
{
    fAmount.Clear();
    SetNull(false);
}

void VMoney::FromLong(int32_t value, int32_t)
{
    VLong12 units;
    units.FromLong(value);
    SetUnits(units);
}

void VMoney::FromReal(double value, int32_t)
{
    // Only the whole units count; a real that names no 64-bit integer gives 0.
    int64_t whole = std::isnan(value) || std::fabs(value) >= 9223372036854775808.0 ? 0 : RealTruncToInt64(value);
    // Only the low 32 bits of the whole part are kept: 2.75 gives 2 units, stored as 20000, and so
    // does 4294967298.5.
    FromLong(int32_t(uint32_t(uint64_t(whole))));
}

// Takes an amount that is already scaled, unlike FromLong: FromLong8(50000) and FromLong(5) store
// the same amount.
void VMoney::FromLong8(int64_t value, int32_t)
{
    fAmount.FromLong8(value);
    SetNull(false);
}

void VMoney::FromSameKind(const VValue& source, int32_t)
{
    fAmount.FromSameKind(source);
    SetNull(source.IsNull());
}

// Hands over the scaled amount, which is also what FromLong8 expects, so money assigned to money
// keeps its value.
void VMoney::AssignTo(VValue& target, int32_t index) const
{
    fAmount.AssignTo(target, index);
}

void VMoney::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    fAmount.FormatInto(target, format, index);
}

int32_t VMoney::CompareTo(const VValue& other, int32_t options, int32_t index) const
{
    // Another money value assigns its scaled amount, so both sides are compared in
    // ten-thousandths.
    return fAmount.CompareTo(other, options, index);
}

const uint8_t* VMoney::ReadFromPtr(const uint8_t* p, int32_t index)
{
    SetNull(false);
    return fAmount.ReadFromPtr(p, index);
}

uint8_t* VMoney::WriteToPtr(uint8_t* p, int32_t index) const
{
    return fAmount.WriteToPtr(p, index);
}
