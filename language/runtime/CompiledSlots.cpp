/*
 * Carries out operations of compiled code directly on the bytes of values: texts and blobs held
 * through handles, fixed strings stored in place, numbers and dates. Sources arrive as views that
 * own nothing, so the storing functions copy the characters before they touch the destination.
 * Errors go through the context, which shows the report and, for the graver ones, sets an unwind
 * flag. The functions still return normally after that, so the caller has to test the flag. Some
 * checks depend on the context's checks setting, while others report regardless.
 */
#include "language/runtime/CompiledSlots.h"

#include "language/runtime/CompiledCode.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Debug.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Copied as bytes because a handle inside a value may be unaligned, such as the one at offset 6 of
// a blob.
Handle HandleAt(const uint8_t* p)
{
    Handle h;
    std::memcpy(&h, p, sizeof h);
    return h;
}

void PutHandle(uint8_t* p, Handle h) { std::memcpy(p, &h, sizeof h); }

int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutWord(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The characters into a text value's handle (resized or made); the destination is left
// as it was when memory ran out.
bool StoreTextBytes(uint8_t* text, const uint8_t* chars, int32_t length)
{
    // From here on the length is within the limit. A negative length counts as 0, and an empty
    // text owns no handle at all.
    length = std::clamp<int32_t>(length, 0, kMaxCompiledText);
    Handle h = HandleAt(text + kSlotTextHandleOffset);
    if (length == 0) {
        if (h)
            TbHandleDispose(h);
        PutHandle(text + kSlotTextHandleOffset, nullptr);
        PutWord(text + kSlotTextLengthOffset, 0);
        return true;
    }
    if (h) {
        TbHandleSetSize(h, length);
        // The size is read back to learn whether the resize worked. The length field is written
        // only after that, so a failure leaves the old text whole.
        if (TbHandleGetSize(h) != length)
            return false;
    } else {
        h = TbHandleNew(length);
        if (!h)
            return false;
        PutHandle(text + kSlotTextHandleOffset, h);
    }
    // The handle is followed only now, since the resize may have moved its block. For the same
    // reason chars must not point into this handle, and the callers pass copies.
    std::memmove(*h, chars, size_t(length));
    PutWord(text + kSlotTextLengthOffset, int16_t(length));
    return true;
}

void StoreFixedBytes(CompiledSlotContext& c, uint8_t* fixed, const uint8_t* chars, int32_t length)
{
    // The capacity comes from the value itself. It is held to 0 to 255 because the length is kept
    // in a single byte.
    const int32_t capacity = std::clamp<int32_t>(Word(fixed + kSlotFixedCapacityOffset), 0, 255);
    if (length > capacity) {
        // The text is cut with or without checks; they decide only whether it is reported. With
        // capacity 10, a source of 14 characters keeps its first 10.
        if (c.checks)
            c.Report(kCeStringTooLong);
        length = capacity;
    }
    std::memmove(fixed + kSlotFixedLengthOffset + 1, chars, size_t(std::max(length, 0)));
    fixed[kSlotFixedLengthOffset] = uint8_t(std::max(length, 0));
}

// Makes a Pascal string of one character, or an empty one when c is null.
void OneCharacter(uint8_t* result, const uint8_t* c)
{
    result[0] = c ? 1 : 0;
    if (c)
        result[1] = *c;
}

void DefaultReport(int16_t number, ConstStringPtr name, int32_t line)
{
    ShowCompiledModeError(number, name, line);
}

} // namespace

void CompiledSlotContext::Report(int16_t number)
{
    // The current name is shown without its in-place mark, which is put back after.
    uint8_t* name = nullptr;
    int32_t line = 0;
    if (area) {
        std::memcpy(&name, area + kAreaName, sizeof name);
        std::memcpy(&line, area + kAreaLine, 4);
    }
    uint8_t shown[256] = {0};
    if (name) {
        name[0] &= 0x7F;
        int32_t length = name[0];
        const uint8_t* chars = name + 1;
        if (length == 0) {
            // Zero low bits mean the long form, with the length in the second byte, as in
            // CompiledModule::CurrentName.
            length = name[1];
            chars = name + 2;
        }
        shown[0] = uint8_t(length);
        std::memcpy(shown + 1, chars, size_t(length));
    }
    (report ? report : DefaultReport)(number, shown, int32_t(int16_t(line & 0xFFFF)));
    if (name)
        name[0] |= 0x80;
}

// The view points into the handle's block and is good only until the handle is resized or freed.
// The stored length is cut to the handle's real size, so the view never runs past it.
SlotString SlotString::OfText(const uint8_t* value)
{
    SlotString s;
    Handle h = HandleAt(value + kSlotTextHandleOffset);
    if (h && *h) {
        s.length = std::clamp<int32_t>(Word(value + kSlotTextLengthOffset), 0, TbHandleGetSize(h));
        s.chars = reinterpret_cast<const uint8_t*>(*h);
    }
    return s;
}

SlotString SlotString::OfPascal(const uint8_t* storage)
{
    return SlotString{storage + kSlotPascalHead + 1, storage[kSlotPascalHead]};
}

// Values count as equal when they differ by less than the precision: at 0.000001, 1.0 and
// 1.0000005 give 0. The precision must be above zero, since with 0 even two identical values would
// give -1.
int32_t SlotCompareReals(const CompiledSlotContext& c, double a, double b)
{
    if (std::fabs(a - b) < c.precision)
        return 0;
    return a > b ? 1 : -1;
}

// The sign runs opposite to SlotCompareReals: a = 1 and b = 2 give 1 here and -1 there.
int32_t SlotCompareRealsExactly(double a, double b)
{
    if (b > a)
        return 1;
    return a != b ? -1 : 0;
}

// A null view empties the text. False means that memory ran out.
bool SlotStoreText(uint8_t* text, SlotString source)
{
    if (source.chars == nullptr)
        return StoreTextBytes(text, reinterpret_cast<const uint8_t*>(""), 0);
    // The source may be the destination's own handle: copy it out first.
    std::vector<uint8_t> copy(source.chars, source.chars + source.length);
    return StoreTextBytes(text, copy.data(), int32_t(copy.size()));
}

void SlotStoreFixed(CompiledSlotContext& c, uint8_t* fixed, SlotString source)
{
    std::vector<uint8_t> copy(source.chars, source.chars + (source.chars ? source.length : 0));
    StoreFixedBytes(c, fixed, copy.data(), int32_t(copy.size()));
}

// The second operand comes first in the result: a = "CD" and b = "AB" give "ABCD". Text over the
// limit is cut from the end without a report. Either operand may be the destination's own text, as
// both are copied beforehand.
bool SlotConcatenateText(SlotString a, SlotString b, uint8_t* text)
{
    std::vector<uint8_t> joined;
    joined.reserve(size_t(a.length + b.length));
    if (b.chars)
        joined.insert(joined.end(), b.chars, b.chars + b.length);
    if (a.chars)
        joined.insert(joined.end(), a.chars, a.chars + a.length);
    if (joined.size() > size_t(kMaxCompiledText))
        joined.resize(size_t(kMaxCompiledText));
    return StoreTextBytes(text, joined.data(), int32_t(joined.size()));
}

// Joins in the same order, b before a. The cut to capacity and its report are left to
// StoreFixedBytes.
void SlotConcatenateFixed(CompiledSlotContext& c, SlotString a, SlotString b, uint8_t* fixed)
{
    std::vector<uint8_t> joined;
    if (b.chars)
        joined.insert(joined.end(), b.chars, b.chars + b.length);
    if (a.chars)
        joined.insert(joined.end(), a.chars, a.chars + a.length);
    StoreFixedBytes(c, fixed, joined.data(), int32_t(joined.size()));
}

// Position 0 is accepted and yields the length byte as a character. For "abc", 0 gives the
// character with code 3, 3 gives "c", and 4 gives an empty result.
void SlotCharacterOfPascal(CompiledSlotContext& c, int32_t position, const uint8_t* pascal, uint8_t* result)
{
    if (position >= 0 && position <= pascal[0]) {
        OneCharacter(result, pascal + position);
        return;
    }
    if (c.checks)
        c.Report(kCeCharacterPosition);
    OneCharacter(result, nullptr);
}

// Positions start at 1 here, and 0 is out of range, unlike in the Pascal form.
void SlotCharacterOfText(CompiledSlotContext& c, int32_t position, const uint8_t* text, uint8_t* result)
{
    const SlotString s = SlotString::OfText(text);
    if (s.chars && position >= 1 && position <= s.length) {
        OneCharacter(result, s.chars + position - 1);
        return;
    }
    if (c.checks)
        c.Report(kCeCharacterPosition);
    OneCharacter(result, nullptr);
}

// Multiplied as unsigned because signed overflow is undefined in C++. The product wraps at 32
// bits, so 65536 x 65536 gives 0.
int32_t SlotMultiply(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The divisor comes first. The quotient is cut toward zero, so -7 divided by 2 gives -3.
int32_t SlotDivide(CompiledSlotContext& c, int32_t divisor, int32_t dividend)
{
    if (divisor == 0) {
        // Unchecked code gets 0 rather than a fault.
        if (c.checks) {
            c.Report(kCeDivisionByZero);
            c.unwind = true;
        }
        return 0;
    }
    // The lowest 32-bit value divided by -1 does not fit and can stop the program on x86. Negating
    // it as unsigned wraps back to the same lowest value.
    if (divisor == -1)
        return int32_t(0u - uint32_t(dividend));
    return dividend / divisor;
}

int32_t SlotModulo(CompiledSlotContext& c, int32_t divisor, int32_t dividend)
{
    if (divisor == 0) {
        if (c.checks) {
            c.Report(kCeModuloByZero);
            c.unwind = true;
        }
        return 0;
    }
    // The remainder by -1 is 0 for any number, and answering it here avoids the same overflow.
    // Otherwise the sign follows the dividend: -7 modulo 3 gives -1.
    if (divisor == -1)
        return 0;
    return dividend % divisor;
}

// The out buffer needs one byte more than the length, 256 at most.
void SlotFixedToPascal(const uint8_t* fixed, uint8_t* out)
{
    const uint8_t n = fixed[kSlotFixedLengthOffset];
    out[0] = n;
    std::memmove(out + 1, fixed + kSlotFixedLengthOffset + 1, n);
}

// Code 22 rounds the quotient down, so -7 and 2 give -4 where SlotDivide gives -3. A zero divisor
// is not reported here. An unknown code leaves the result untouched.
void SlotRealArithmetic(int16_t op, double a, double b, double* result)
{
    switch (op) {
    case 0: *result = a + b; break;
    case 2: *result = a - b; break;
    case 4: *result = a * b; break;
    case 6: *result = a / b; break;
    case 22: *result = std::floor(a / b); break;
    default: break;
    }
}

// For 31 January and 1 February of one year the years match, and month 1 against 2 decides with -1
// before the days are looked at.
int32_t SlotCompareDates(const uint8_t* a, const uint8_t* b)
{
    // day, month, year: compared from the year down.
    for (int at : {4, 2, 0}) {
        const int16_t x = Word(a + at), y = Word(b + at);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool SlotCopyBlob(const uint8_t* source, uint8_t* destination)
{
    constexpr int32_t kSize = 2, kHandle = 6;
    Handle from = HandleAt(source + kHandle);
    Handle to = HandleAt(destination + kHandle);
    int32_t size;
    std::memcpy(&size, source + kSize, 4);
    // An empty source frees the destination's handle and leaves it with size 0.
    if (from == nullptr || *from == nullptr || size <= 0) {
        if (to)
            TbHandleDispose(to);
        PutHandle(destination + kHandle, nullptr);
        std::memset(destination + kSize, 0, 4);
        return true;
    }
    // The stored size is cut to what the handle really holds: 100 with a handle of 80 bytes copies
    // 80.
    size = std::min(size, TbHandleGetSize(from));
    if (to) {
        TbHandleSetSize(to, size);
        if (TbHandleGetSize(to) != size)
            return false;
    } else if ((to = TbHandleNew(size)) == nullptr) {
        return false;
    }
    std::memmove(*to, *from, size_t(size));
    // The handle and size are written only after the bytes are in place, so a failed allocation
    // leaves both fields as they were.
    PutHandle(destination + kHandle, to);
    std::memcpy(destination + kSize, &size, 4);
    return true;
}

// Frees the handle of the types that own one and leaves other types alone.
void SlotReleaseValue(uint8_t* value)
{
    int32_t at = -1;
    switch (value[0]) {
    case 2: at = kSlotTextHandleOffset; break;
    case 3:
    case 23: at = 2; break;
    case 10:
    case 30: at = 6; break;
    default: break;
    }
    if (at < 0)
        return;
    if (Handle h = HandleAt(value + at))
        TbHandleDispose(h);
    // Clears from byte 2 to the end of the handle, for a blob bytes 2 to 13. The type stays, and a
    // second release finds a null handle and frees nothing.
    std::memset(value + 2, 0, size_t(at) - 2 + sizeof(Handle));
}

void SlotAbort(CompiledSlotContext& c)
{
    c.status = kCompiledAbortStatus;
    c.unwind = true;
}

// Replaces one existing character and never lengthens the value: "xyz" at position 2 of "abc"
// gives "axc". Errors are reported even with checks off, but do not unwind.
void SlotSetCharacter(CompiledSlotContext& c, int32_t position, SlotString source, uint8_t* value)
{
    if (source.chars == nullptr || source.length < 1) {
        c.Report(kCeEmptyCharacter);
        return;
    }
    uint8_t* target = nullptr;
    if (value[0] == 24) {
        if (position >= 1 && position <= value[kSlotFixedLengthOffset])
            target = value + kSlotFixedLengthOffset + position;
    } else {
        Handle h = HandleAt(value + kSlotTextHandleOffset);
        const int32_t length = Word(value + kSlotTextLengthOffset);
        if (h && *h && position >= 1 && position <= std::min(length, TbHandleGetSize(h)))
            target = reinterpret_cast<uint8_t*>(*h) + position - 1;
    }
    if (target == nullptr) {
        c.Report(kCeCharacterPosition);
        return;
    }
    *target = source.chars[0];
}

// Index 0 and the count itself are both accepted: a count of 5 allows 0 to 5 and refuses 6. Array
// type 5 is refused for any index. The report does not depend on checks.
bool SlotIndexCheck(CompiledSlotContext& c, int32_t index, int32_t count, uint8_t arrayType)
{
    if (arrayType != 5 && index >= 0 && index <= count)
        return true;
    c.Report(kCeIndexRange);
    c.unwind = true;
    return false;
}

bool SlotStackCheck(CompiledSlotContext& c, intptr_t remaining, int32_t needed)
{
    const int32_t reserve = c.area ? CompiledModule::StackReserve(c.area) : kInitialStackReserve;
    // With the reserve of 10240, 12000 bytes remaining and 2000 needed leave 10000, which is too
    // little.
    if (remaining - needed >= reserve)
        return true;
    // The error dialog itself needs stack: the reserve is lowered while it runs.
    auto setReserve = [&c](int32_t r) {
        if (c.area)
            std::memcpy(c.area + kAreaStackReserve, &r, 4);
    };
    setReserve(kLowStackReserve);
    if (c.raise) {
        c.raise(kCompiledStackFull);
    } else {
        uint8_t text[256];
        ErrorCodeText(kCompiledStackFull, text);
        RaiseNegatedErrorOptional(kCompiledStackFull, text);
    }
    // Goes back to the initial value, not to the one read above.
    setReserve(kInitialStackReserve);
    c.unwind = true;
    return false;
}

void SlotDebugMessage(ConstStringPtr text)
{
    // The literal is in two parts because "d", "e" and "b" are hex digits and would be read as
    // part of the \x0b escape, which is the length, 11.
    static const uint8_t kBreak[] = "\x0b" "debug break";
    TbDebugMessage(text && text[0] ? text : kBreak);
}

void SlotFreeHandle(Handle h)
{
    if (h)
        TbHandleDispose(h);
}

// The exponent comes first: 3 and 2 give 8.
double SlotPower(double exponent, double base) { return std::pow(base, exponent); }

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2. Values out of range stop at the nearest
// limit before the cast, whose result would be undefined for them.
int32_t CompiledRealToLong(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Each case reads its source into a local before it writes, so source and result may be the same
// storage. An unknown code writes nothing.
void SlotConvertNumber(int16_t code, const void* source, void* result)
{
    double d;
    int32_t l;
    int16_t w;
    switch (code) {
    case 1:
        std::memcpy(&l, source, 4);
        d = l;
        std::memcpy(result, &d, 8);
        break;
    case 2:
        std::memcpy(&d, source, 8);
        l = CompiledRealToLong(d);
        std::memcpy(result, &l, 4);
        break;
    case 3:
        std::memcpy(&w, source, 2);
        d = w;
        std::memcpy(result, &d, 8);
        break;
    case 4:
        std::memcpy(&d, source, 8);
        // Held to the 16-bit range, so 40000.0 becomes 32767 rather than wrapping to a negative
        // number.
        w = int16_t(std::clamp<int32_t>(CompiledRealToLong(d), -32768, 32767));
        std::memcpy(result, &w, 2);
        break;
    case 5:
        std::memcpy(&d, source, 8);
        d = -d;
        std::memcpy(result, &d, 8);
        break;
    default: break;
    }
}
