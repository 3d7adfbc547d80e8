/*
 * Turns language values into flat bytes and back, with the data behind their handles copied
 * inline. Writing goes through Out, which appends to a byte vector; reading goes through In, a
 * cursor over the caller's buffer that checks the remaining length before it copies. WriteValue
 * and WriteArray call each other for two-dimensional arrays, as do ReadValue and ReadArray, and
 * the inRow flag holds that recursion to one level of rows. Variables documents use the same two
 * cursors in big-endian order with simpler record layouts. Both public readers move the caller's
 * position once a whole record has been accepted.
 */
#include "language/runtime/ValueSerialiser.h"

#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// --- Writing -------------------------------------------------------------------------

struct Out {
    // Held by reference: bytes go straight into the vector given, so a write that fails half-way
    // leaves behind what it had already appended.
    std::vector<uint8_t>& b;
    bool bigEndian = false; // documents; value records go in this machine's order
    void Byte(uint8_t v) { b.push_back(v); }
    // Picks bytes by shifting, so 0x1234 with n = 2 gives 34 12, or 12 34 with bigEndian set. n is
    // at most 8, and bits of v above those n bytes are dropped.
    void Number(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * (bigEndian ? n - 1 - i : i))));
    }
    void Bytes(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        // HandleBytes gives a null p together with a size of 0, so no range is formed from a null
        // pointer.
        if (n > 0)
            b.insert(b.end(), c, c + n);
    }
};

template <typename T>
T Load(const uint8_t* p)
{
    // Copied rather than read through a cast pointer, because numbers sit at unaligned offsets: a
    // text element holds its 32-bit handle at offset 2, a pointer block its last number at offset
    // 38.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A null handle and one whose master pointer is null both count as 0 bytes, so writers need no
// check of their own and put out an empty payload.
int32_t HandleSize(Handle h) { return h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0; }
const uint8_t* HandleBytes(Handle h) { return h != nullptr && *h != nullptr ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }

void WriteSized(Out& o, Handle h)
{
    const int32_t n = HandleSize(h);
    o.Number(uint32_t(n), 4);
    o.Bytes(HandleBytes(h), size_t(n));
}

// Needs 42 readable bytes at p. Both layouts fill them: 2 + 32 + 4 + 4 for kind 1, 2 + 4 x 2 + 32
// for the others. The numbers go one by one through Number so that they follow the byte order of
// the output; the 32-byte field is copied as it stands.
void WritePointerBlock(Out& o, const uint8_t* p)
{
    o.Byte(p[0]);
    o.Byte(p[1]);
    if (p[0] == 1) {
        o.Bytes(p + 2, 32);
        o.Number(Load<uint32_t>(p + 34), 4);
        o.Number(Load<uint32_t>(p + 38), 4);
    } else {
        for (int at = 2; at < 10; at += 2)
            o.Number(Load<uint16_t>(p + at), 2);
        o.Bytes(p + 10, 32);
    }
}

// Declared ahead because a two-dimensional array writes its rows through WriteValue, which in turn
// writes a row's array through WriteArray.
bool WriteArray(Out& o, const LanguageValue& v, bool inRow);

// The type and filler bytes go out before it is known whether the value can be written, so a false
// result leaves a partial record in o. WriteValueRecord hands in a scratch vector for that reason.
bool WriteValue(Out& o, const LanguageValue& v, bool inRow)
{
    o.Byte(v.type);
    o.Byte(0);
    switch (v.type) {
    case kLvAlpha:
        // Within a row, an alpha stands for an empty slot and is just the two bytes already
        // written. One that holds characters fails the whole record, as the reader would not look
        // for them there.
        if (inRow)
            return v.payload[0] == 0;
        o.Byte(v.Alpha()[0]);
        o.Bytes(v.Alpha() + 1, v.Alpha()[0]);
        return true;
    case kLvFixedString: {
        // The smallest of the length byte, the capacity and 255 is used: a length byte of 20 in a
        // string of capacity 10 writes 10 characters.
        const uint8_t length = std::min<uint8_t>(v.FixedText()[0], uint8_t(std::min<uint16_t>(v.FixedCapacity(), 255)));
        o.Number(v.FixedCapacity(), 2);
        o.Byte(length);
        o.Bytes(v.FixedText() + 1, length);
        return true;
    }
    case kLvReal: o.Number(Load<uint64_t>(v.payload), 8); return true;
    case kLvText: {
        // The stored count is not believed beyond the handle: a count of 10 over a 6-byte handle
        // writes 6 characters, and a negative count writes 0.
        const int32_t n = std::clamp<int32_t>(std::min<int32_t>(v.TextCount(), HandleSize(v.TextHandle())), 0, kTextLimit);
        o.Number(uint32_t(n), 4);
        o.Bytes(HandleBytes(v.TextHandle()), size_t(n));
        return true;
    }
    case kLvDate:
        for (int at = 0; at < 6; at += 2)
            o.Number(Load<uint16_t>(v.payload + at), 2);
        return true;
    case kLvBoolean: o.Byte(v.payload[0]); return true;
    case kLvInteger: o.Number(uint16_t(v.Integer()), 2); return true;
    case kLvLong:
    case kLvTime: o.Number(uint32_t(v.Long()), 4); return true;
    case kLvLong8: o.Number(uint64_t(v.Long8()), 8); return true;
    case kLvPicture:
    case kLvBlob: WriteSized(o, v.DataHandle()); return true;
    case kLvPointer: {
        const Handle block = v.PointerBlock();
        // A missing or too short block is written as the single byte 0, so WritePointerBlock is
        // reached just when there are enough bytes for it to read.
        if (HandleSize(block) < kPointerBlockSize) {
            o.Byte(0);
            return true;
        }
        o.Byte(1);
        WritePointerBlock(o, HandleBytes(block));
        return true;
    }
    case kLvUndefined:
    case kLvSubtable:
    case kLvOpenArray: return true;
    case kLvCompositePicture: return false;
    default:
        // Outside a row any array type is accepted. Inside a row a two-dimensional array is
        // refused, which bounds the nesting, and so is a type that is neither an array nor handled
        // above.
        return IsArrayType(v.type) && !inRow ? WriteArray(o, v, false)
            : IsArrayType(v.type) && v.type != kLvTwoDArray ? WriteArray(o, v, true)
                                                             : false;
    }
}

bool WriteArray(Out& o, const LanguageValue& v, bool /*inRow*/)
{
    const int32_t count = v.ArrayCount();
    if (count < 0)
        return false;
    const Handle h = v.DataHandle();
    const int32_t have = HandleSize(h);
    const uint8_t* p = HandleBytes(h);
    // Arrays carry an element 0 besides their count, so a count of 3 means 4 elements. The sum is
    // made in 64 bits because a count of INT32_MAX would overflow 32.
    const int64_t elements = int64_t(count) + 1;
    o.Number(uint32_t(count), 4);
    o.Number(uint16_t(v.ArrayCurrent()), 2);
    if (v.type == kLvStringArray) {
        // The handle of a string array starts with the 16-bit width of an element, followed by the
        // elements. With count 3 and width 20 it must hold at least 2 + 4 x 20 = 82 bytes.
        const int16_t width = have >= 2 ? Load<int16_t>(p) : 0;
        if (width <= 0 || 2 + elements * width > have)
            return false;
        o.Number(uint16_t(width), 2);
        o.Bytes(p + 2, size_t(elements * width));
        return true;
    }
    if (v.type == kLvBooleanArray) {
        // One bit per element, rounded up to bytes: (count + 8) / 8 equals (count + 1 + 7) / 8.
        // Count 7 needs 1 byte, count 8 needs 2. The whole handle is written, so the size that
        // follows may exceed this least one.
        if (have < (count + 8) / 8)
            return false;
        o.Number(uint32_t(have), 4);
        o.Bytes(p, size_t(have));
        return true;
    }
    const int32_t size = v.type == kLvTwoDArray ? kLanguageValueSize : ArrayElementSize(v.type);
    // Checked before the loop, which then reads each element without testing the handle's size
    // again. A size of 0 or less means the type has no fixed element layout to walk.
    if (size <= 0 || elements * size > have)
        return false;
    for (int64_t i = 0; i < elements; ++i) {
        const uint8_t* e = p + i * size;
        switch (v.type) {
        case kLvRealArray:
        case kLvLong8Array: o.Number(Load<uint64_t>(e), 8); break;
        case kLvIntegerArray: o.Number(Load<uint16_t>(e), 2); break;
        case kLvLongArray:
        case kLvTimeArray: o.Number(Load<uint32_t>(e), 4); break;
        case kLvDateArray:
            for (int at = 0; at < 6; at += 2)
                o.Number(Load<uint16_t>(e + at), 2);
            break;
        case kLvTextArray: {
            // A text element is a 16-bit count followed by a handle in 32-bit form. The length is
            // cut to what the handle holds, as for a single text value.
            const Handle t = TbHandleFrom32(Load<uint32_t>(e + 2));
            const int32_t n = std::clamp<int32_t>(std::min<int32_t>(Load<int16_t>(e), HandleSize(t)), 0, kTextLimit);
            o.Number(uint32_t(n), 4);
            o.Bytes(HandleBytes(t), size_t(n));
            break;
        }
        case kLvPictureArray:
        case kLvBlobArray: WriteSized(o, TbHandleFrom32(Load<uint32_t>(e))); break;
        case kLvPointerArray: WritePointerBlock(o, e); break;
        case kLvTwoDArray: {
            // The row is copied out of the handle into a proper value before use, since element
            // addresses need not suit its alignment. It is a borrowed view: its handles still
            // belong to the array.
            LanguageValue row;
            std::memcpy(&row, e, sizeof row);
            if (!WriteValue(o, row, true))
                return false;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// --- Reading -------------------------------------------------------------------------

struct In {
    const uint8_t* data;
    size_t size;
    // Must not exceed size, or Left would wrap round to a huge number. Both public readers check
    // the caller's position before they build an In.
    size_t pos;
    bool swap;
    bool bigEndian = false;
    size_t Left() const { return size - pos; }
    bool Bytes(void* out, size_t n)
    {
        // Compared with what is left instead of adding n to pos, so a huge n cannot wrap past the
        // test. A failed read copies nothing and leaves pos alone.
        if (n > Left())
            return false;
        if (n > 0)
            std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    // The number as this machine holds it.
    template <typename T>
    bool Number(T* out)
    {
        uint8_t b[sizeof(T)];
        if (!Bytes(b, sizeof b))
            return false;
        // Either flag reverses the bytes, and both together still reverse them once. With neither,
        // the bytes are taken as they stand.
        if (bigEndian || swap)
            std::reverse(b, b + sizeof b);
        std::memcpy(out, b, sizeof b);
        return true;
    }
};

Handle NewHandleOf(In& in, size_t n, bool* ok)
{
    *ok = false;
    // Both limits come before the allocation: n must be present in the input and must fit the
    // signed 32-bit size TbHandleNew takes. After this test the copy below cannot run short, so
    // its result is not looked at.
    if (n > in.Left() || n > size_t(INT32_MAX))
        return nullptr;
    Handle h = TbHandleNew(int32_t(n));
    if (h == nullptr)
        return nullptr;
    in.Bytes(*h, n);
    *ok = true;
    return h;
}

// A size-led handle; a size of 0 gives no handle.
bool ReadSized(In& in, Handle* out, int32_t* size)
{
    int32_t n = 0;
    // A negative size has to be refused before the cast to size_t, which would turn -1 into the
    // largest possible size.
    if (!in.Number(&n) || n < 0 || size_t(n) > in.Left())
        return false;
    *size = n;
    *out = nullptr;
    if (n == 0)
        return true;
    bool ok = false;
    *out = NewHandleOf(in, size_t(n), &ok);
    return ok;
}

bool ReadPointerBlock(In& in, uint8_t* p)
{
    // Fills a plain buffer and allocates nothing, so a failure has nothing to release. On false, p
    // may be partly filled and is to be dropped.
    std::memset(p, 0, kPointerBlockSize);
    if (!in.Bytes(p, 2))
        return false;
    if (p[0] == 1) {
        uint32_t element = 0, frame = 0;
        if (!in.Bytes(p + 2, 32) || !in.Number(&element) || !in.Number(&frame))
            return false;
        // The first of the 32 bytes is capped at 31, so that as a length it stays within the 31
        // bytes that follow it.
        p[2] = std::min<uint8_t>(p[2], 31);
        std::memcpy(p + 34, &element, 4);
        std::memcpy(p + 38, &frame, 4);
        return true;
    }
    for (int at = 2; at < 10; at += 2) {
        uint16_t n = 0;
        if (!in.Number(&n))
            return false;
        std::memcpy(p + at, &n, 2);
    }
    return in.Bytes(p + 10, 32);
}

bool ReadArray(In& in, uint8_t type, LanguageValueRecord& out);

// Reads into `out` (taken as undefined); on failure `out` is cleared.
bool ReadValue(In& in, LanguageValueRecord& out, bool inRow)
{
    out = MakeUndefined();
    uint8_t type = 0, filler = 0;
    if (!in.Bytes(&type, 1) || !in.Bytes(&filler, 1))
        return false;
    // A row may be an empty slot or a one-dimensional array. Refusing a nested two-dimensional
    // array here stops damaged input from driving ReadValue and ReadArray into unbounded
    // recursion.
    if (inRow && type != kLvAlpha && (!IsArrayType(type) || type == kLvTwoDArray))
        return false;
    switch (type) {
    case kLvAlpha: {
        out.type = kLvAlpha;
        if (inRow)
            return true;
        uint8_t n = 0;
        // The length byte is set after the characters have been read, so a cut record does not
        // leave a length that promises characters which never came. The comma expression gives
        // true.
        return in.Bytes(&n, 1) && in.Bytes(out.Alpha() + 1, n) && ((out.Alpha()[0] = n), true);
    }
    case kLvFixedString: {
        uint16_t capacity = 0;
        uint8_t n = 0;
        // The capacity limit keeps the length byte and characters within the 256-byte buffer
        // below, and the length in turn may not exceed the capacity.
        if (!in.Number(&capacity) || !in.Bytes(&n, 1) || capacity > 255 || n > capacity)
            return false;
        uint8_t s[256] = {};
        s[0] = n;
        if (!in.Bytes(s + 1, n))
            return false;
        out = MakeFixedString(capacity, s);
        return true;
    }
    case kLvReal: {
        double d = 0;
        if (!in.Number(&d))
            return false;
        out = MakeReal(d);
        return true;
    }
    case kLvText: {
        int32_t n = 0;
        if (!in.Number(&n) || n < 0 || n > kTextLimit || size_t(n) > in.Left())
            return false;
        out = MakeText(in.data + in.pos, n);
        // An empty text may have no handle, so a null handle counts as a failed allocation when n
        // is above 0.
        if (n > 0 && out.TextHandle() == nullptr) {
            ClearValue(out);
            return false;
        }
        // MakeText took the characters straight from the buffer, not through Bytes, so the cursor
        // has to be moved by hand.
        in.pos += size_t(n);
        return true;
    }
    case kLvDate: {
        int16_t d = 0, m = 0, y = 0;
        if (!in.Number(&d) || !in.Number(&m) || !in.Number(&y))
            return false;
        out = MakeDate(d, m, y);
        return true;
    }
    case kLvBoolean: {
        uint8_t b = 0;
        if (!in.Bytes(&b, 1))
            return false;
        out = MakeBoolean(b != 0);
        return true;
    }
    case kLvInteger: {
        int16_t n = 0;
        if (!in.Number(&n))
            return false;
        out = MakeInteger(n);
        return true;
    }
    case kLvLong:
    case kLvTime: {
        int32_t n = 0;
        if (!in.Number(&n))
            return false;
        out = type == kLvLong ? MakeLong(n) : MakeTime(n);
        return true;
    }
    case kLvLong8: {
        int64_t n = 0;
        if (!in.Number(&n))
            return false;
        out = MakeLong8(n);
        return true;
    }
    case kLvPicture:
    case kLvBlob: {
        Handle h = nullptr;
        int32_t n = 0;
        if (!ReadSized(in, &h, &n))
            return false;
        // The type is set after the read has succeeded; until then out stays undefined. From here
        // out holds the new handle, or null for a size of 0.
        out.type = type;
        out.Set<int32_t>(kLvDataSize, n);
        out.SetHandle(kLvDataHandle, h);
        return true;
    }
    case kLvPointer: {
        uint8_t present = 0;
        if (!in.Bytes(&present, 1) || present > 1)
            return false;
        out.type = kLvPointer;
        if (present == 0)
            return true;
        // Read into a local buffer first, so that a cut block fails before any handle exists.
        uint8_t block[kPointerBlockSize];
        if (!ReadPointerBlock(in, block))
            return false;
        Handle h = TbHandleNew(kPointerBlockSize);
        if (h == nullptr) {
            out = MakeUndefined();
            return false;
        }
        std::memcpy(*h, block, kPointerBlockSize);
        out.SetHandle(kLvPayload, h);
        return true;
    }
    case kLvUndefined:
    case kLvSubtable:
    case kLvOpenArray: out.type = type; return true;
    default:
        if (!IsArrayType(type))
            return false;
        return ReadArray(in, type, out);
    }
}

// The least bytes one element takes in the record: a bound on the count before the
// element handle is allocated.
int32_t LeastElementBytes(uint8_t type)
{
    // These must be true lower bounds: a figure too high would refuse valid records, while a low
    // one merely weakens the check. A pointer element has at least its kind and scope bytes, and
    // an empty row is exactly 2 bytes.
    switch (type) {
    case kLvRealArray: case kLvLong8Array: return 8;
    case kLvIntegerArray: return 2;
    case kLvDateArray: return 6;
    case kLvPointerArray: return 2;
    case kLvTwoDArray: return 2;
    default: return 4; // longs, times, sized elements
    }
}

bool ReadArray(In& in, uint8_t type, LanguageValueRecord& out)
{
    int32_t count = 0;
    int16_t current = 0;
    // INT32_MAX is refused because element 0 would bring the number of elements past 32 bits.
    if (!in.Number(&count) || !in.Number(&current) || count < 0 || count == INT32_MAX)
        return false;
    const int64_t elements = int64_t(count) + 1;
    out.type = type;
    out.Set<int32_t>(kLvArrayCount, count);
    out.Set<int16_t>(kLvArrayCurrent, current);
    if (type == kLvStringArray) {
        int16_t width = 0;
        if (!in.Number(&width) || width <= 0 || elements * width > int64_t(in.Left())) {
            out = MakeUndefined();
            return false;
        }
        // The two extra bytes hold the width at the front of the handle, as WriteArray expects it.
        // The characters then follow in one copy, whose length was checked above.
        Handle h = TbHandleNew(int32_t(2 + elements * width));
        if (h == nullptr) {
            out = MakeUndefined();
            return false;
        }
        std::memcpy(*h, &width, 2);
        in.Bytes(*h + 2, size_t(elements * width));
        out.SetHandle(kLvDataHandle, h);
        return true;
    }
    if (type == kLvBooleanArray) {
        uint32_t n = 0;
        // The byte count comes from the input, so it must cover the bits of elements 0 to count as
        // well as fit in what remains. Count 8 with a byte count of 1 is refused.
        if (!in.Number(&n) || int64_t(n) < (int64_t(count) + 8) / 8 || n > in.Left()) {
            out = MakeUndefined();
            return false;
        }
        bool ok = false;
        Handle h = NewHandleOf(in, n, &ok);
        if (!ok) {
            out = MakeUndefined();
            return false;
        }
        out.SetHandle(kLvDataHandle, h);
        return true;
    }
    const int32_t size = type == kLvTwoDArray ? kLanguageValueSize : ArrayElementSize(type);
    // The count is weighed against the input before memory is taken: a long array claiming count
    // 1,000,000 needs at least 4,000,004 more bytes. The last test keeps the handle size within
    // the 32 bits it is cast to.
    if (size <= 0 || elements * LeastElementBytes(type) > int64_t(in.Left()) || elements * size > INT32_MAX) {
        out = MakeUndefined();
        return false;
    }
    // Zeroed first: a value cut half-way holds only empty elements, which clear cleanly.
    Handle h = TbHandleNewZeroed(int32_t(elements * size));
    if (h == nullptr) {
        out = MakeUndefined();
        return false;
    }
    // Attached to out before the loop, so that ClearValue on a failure also reaches the handles of
    // the elements already stored.
    out.SetHandle(kLvDataHandle, h);
    for (int64_t i = 0; i < elements; ++i) {
        bool ok = true;
        // Each element is built here and copied into the array once it is complete. Starting from
        // zeros, an empty text or a null picture needs no further work.
        uint8_t e[kLanguageValueSize] = {};
        switch (type) {
        case kLvRealArray:
        case kLvLong8Array: { uint64_t n = 0; ok = in.Number(&n); std::memcpy(e, &n, 8); break; }
        case kLvIntegerArray: { uint16_t n = 0; ok = in.Number(&n); std::memcpy(e, &n, 2); break; }
        case kLvLongArray:
        case kLvTimeArray: { uint32_t n = 0; ok = in.Number(&n); std::memcpy(e, &n, 4); break; }
        case kLvDateArray:
            for (int at = 0; at < 6 && ok; at += 2) {
                uint16_t n = 0;
                ok = in.Number(&n);
                std::memcpy(e + at, &n, 2);
            }
            break;
        case kLvTextArray: {
            int32_t n = 0;
            ok = in.Number(&n) && n >= 0 && n <= kTextLimit && size_t(n) <= in.Left();
            // For a length of 0 the count and handle stay zero. Otherwise the count fits 16 bits
            // because n was held to kTextLimit.
            if (ok && n > 0) {
                Handle t = NewHandleOf(in, size_t(n), &ok);
                const int16_t count16 = int16_t(n);
                std::memcpy(e, &count16, 2);
                const uint32_t t32 = t ? TbHandleTo32(t) : 0;
                std::memcpy(e + 2, &t32, 4);
            }
            break;
        }
        case kLvPictureArray:
        case kLvBlobArray: {
            Handle t = nullptr;
            int32_t n = 0;
            ok = ReadSized(in, &t, &n);
            const uint32_t t32 = t ? TbHandleTo32(t) : 0;
            std::memcpy(e, &t32, 4);
            break;
        }
        case kLvPointerArray: {
            // Pointer elements use a buffer of their own size and go directly into the array,
            // which is why the common copy at the end of the loop leaves them out.
            uint8_t block[kPointerBlockSize];
            ok = ReadPointerBlock(in, block);
            if (ok)
                std::memcpy(*h + i * size, block, kPointerBlockSize);
            break;
        }
        case kLvTwoDArray: {
            LanguageValueRecord row;
            ok = ReadValue(in, row, true);
            // Copying the bytes hands the row's handles over to the array, which is then the one
            // that must release them.
            if (ok)
                std::memcpy(e, &row, kLanguageValueSize);
            break;
        }
        default: ok = false; break;
        }
        // The failed element was not copied in, so the array holds the earlier elements and zeros
        // after them. ClearValue deals with those, and out then becomes undefined.
        if (!ok) {
            ClearValue(out);
            out = MakeUndefined();
            return false;
        }
        // The address is taken from *h again for each element, so no pointer into the array is
        // kept across the allocations made while elements are read.
        if (type != kLvPointerArray)
            std::memcpy(*h + i * size, e, size_t(size));
    }
    return true;
}

} // namespace

bool WriteValueRecord(const LanguageValue& value, std::vector<uint8_t>& out)
{
    // Built apart and appended on success, which is how out stays as it was when WriteValue gives
    // up part of the way through.
    std::vector<uint8_t> bytes;
    Out o { bytes };
    if (!WriteValue(o, value, false))
        return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool ReadValueRecord(const uint8_t* data, size_t size, size_t* pos, bool swap, LanguageValueRecord& out)
{
    out = MakeUndefined();
    if (data == nullptr || *pos > size)
        return false;
    // The cursor works on a copy of the position. The caller's *pos changes after the whole record
    // has been read, so a failed call can be tried again from the same place.
    In in { data, size, *pos, swap };
    if (!ReadValue(in, out, false)) {
        out = MakeUndefined();
        return false;
    }
    *pos = in.pos;
    return true;
}

// --- Variables documents ------------------------------------------------------------

namespace {
constexpr int32_t kDocumentTextLimit = 32000;
}

void WriteVariablesDocumentRecord(const LanguageValue& value, std::vector<uint8_t>& out)
{
    // Writes directly to out without a scratch vector, since no branch below can fail.
    Out o { out, true };
    switch (value.type) {
    case kLvReal: {
        o.Byte(kLvReal);
        o.Byte(value.reserved);
        uint8_t x[10];
        DoubleToExtended(value.Real(), x);
        o.Bytes(x, 10);
        return;
    }
    case kLvAlpha:
    case kLvText: {
        o.Byte(kLvText);
        o.Byte(value.reserved);
        const bool alpha = value.type == kLvAlpha;
        const int32_t n = alpha ? value.Alpha()[0]
                                : std::clamp<int32_t>(std::min<int32_t>(value.TextCount(), HandleSize(value.TextHandle())), 0,
                                                      kTextLimit);
        o.Number(uint16_t(n), 2);
        o.Bytes(alpha ? value.Alpha() + 1 : HandleBytes(value.TextHandle()), size_t(n));
        return;
    }
    case kLvDate:
        o.Byte(kLvDate);
        o.Byte(value.reserved);
        for (int at = 0; at < 6; at += 2)
            o.Number(Load<uint16_t>(value.payload + at), 2);
        return;
    case kLvBoolean:
        o.Byte(kLvBoolean);
        o.Byte(value.reserved);
        o.Byte(value.payload[0]);
        o.Byte(value.payload[1]);
        return;
    case kLvInteger:
    case kLvLong:
        o.Byte(kLvLong);
        o.Byte(value.reserved);
        // An integer is widened with its sign before it is written: -2 goes as FF FF FF FE.
        o.Number(uint32_t(value.type == kLvInteger ? int32_t(value.Integer()) : value.Long()), 4);
        return;
    case kLvTime:
        o.Byte(kLvTime);
        o.Byte(value.reserved);
        o.Number(uint32_t(value.Long()), 4);
        return;
    case kLvPicture: {
        o.Byte(kLvPicture);
        o.Byte(value.reserved);
        const Handle h = value.DataHandle();
        const int32_t n = HandleSize(h);
        o.Number(uint32_t(n), 4);
        const uint8_t* p = HandleBytes(h);
        // The header's five words are held in this machine's order.
        const int32_t header = n >= 10 ? 10 : 0;
        for (int at = 0; at < header; at += 2)
            o.Number(Load<uint16_t>(p + at), 2);
        if (n > header)
            o.Bytes(p + header, size_t(n - header));
        return;
    }
    case kLvFixedString: {
        o.Byte(kLvFixedString);
        o.Byte(value.reserved);
        const uint16_t capacity = std::min<uint16_t>(value.FixedCapacity(), 255);
        o.Number(capacity, 2);
        // The buffer is written at full capacity, whatever the current length: capacity 20 gives
        // 21 bytes, the length byte included.
        o.Bytes(value.FixedText(), size_t(capacity) + 1);
        return;
    }
    case kLvBlob:
        o.Byte(kLvBlob);
        o.Byte(value.reserved);
        WriteSized(o, value.DataHandle());
        return;
    default:
        // Kind 5 ends the document: an undefined value goes as another kind without payload.
        o.Byte(value.type == kLvUndefined ? uint8_t(kLvSubtable) : value.type);
        o.Byte(value.reserved);
        return;
    }
}

void WriteVariablesDocumentEnd(std::vector<uint8_t>& out)
{
    // The end takes two bytes like the start of any record, because the reader fetches kind and
    // filler together before it looks at the kind.
    out.push_back(kVariablesDocumentEnd);
    out.push_back(0);
}

DocumentRecordRead ReadVariablesDocumentRecord(const uint8_t* data, size_t size, size_t* pos, LanguageValueRecord& out)
{
    out = MakeUndefined();
    if (data == nullptr || *pos > size)
        return DocumentRecordRead::kDamaged;
    // Swap is off and bigEndian on, so numbers are read in document order.
    In in { data, size, *pos, false, true };
    uint8_t kind = 0, filler = 0;
    if (!in.Bytes(&kind, 1) || !in.Bytes(&filler, 1))
        return DocumentRecordRead::kDamaged;
    // The branches record failure in ok instead of returning, so that one place below releases
    // what was made. A value built from a failed read, such as a real of 0, is discarded there.
    bool ok = true;
    DocumentRecordRead result = DocumentRecordRead::kValue;
    switch (kind) {
    case kLvReal: {
        uint8_t x[10];
        ok = in.Bytes(x, 10);
        double d = 0;
        if (ok)
            ExtendedToDouble(x, &d);
        out = MakeReal(d);
        break;
    }
    case kLvText: {
        uint16_t n = 0;
        ok = in.Number(&n) && n <= kDocumentTextLimit && n <= in.Left();
        if (ok) {
            out = MakeText(in.data + in.pos, n);
            ok = n == 0 || out.TextHandle() != nullptr;
            in.pos += n;
        }
        break;
    }
    case kLvDate: {
        int16_t d = 0, m = 0, y = 0;
        ok = in.Number(&d) && in.Number(&m) && in.Number(&y);
        out = MakeDate(d, m, y);
        break;
    }
    case kLvBoolean: {
        uint8_t b[2] = {};
        ok = in.Bytes(b, 2);
        out = MakeBoolean(b[0] != 0);
        break;
    }
    case kLvLong:
    case kLvTime: {
        int32_t n = 0;
        ok = in.Number(&n);
        out = kind == kLvLong ? MakeLong(n) : MakeTime(n);
        break;
    }
    case kLvPicture:
    case kLvBlob: {
        Handle h = nullptr;
        int32_t n = 0;
        ok = ReadSized(in, &h, &n);
        // Undoes the header conversion of the writer in place. Joining the bytes by shifts gives
        // the right number on any machine: 01 2C becomes 300. With n at least 10, ReadSized has
        // returned a real handle.
        if (ok && kind == kLvPicture && n >= 10) {
            for (int at = 0; at < 10; at += 2) {
                uint8_t* w = reinterpret_cast<uint8_t*>(*h) + at;
                const uint16_t v = uint16_t(w[0] << 8 | w[1]);
                std::memcpy(w, &v, 2);
            }
        }
        if (ok) {
            out.type = kind;
            out.Set<int32_t>(kLvDataSize, n);
            out.SetHandle(kLvDataHandle, h);
        }
        break;
    }
    case kLvFixedString: {
        uint16_t capacity = 0;
        uint8_t s[256] = {};
        // The order of these tests matters: the capacity is limited before that many bytes are
        // read into the 256-byte buffer, and the length byte is compared after it has arrived.
        ok = in.Number(&capacity) && capacity <= 255 && in.Bytes(s, size_t(capacity) + 1) && s[0] <= capacity;
        if (ok)
            out = MakeFixedString(capacity, s);
        break;
    }
    case kVariablesDocumentEnd: result = DocumentRecordRead::kEnd; break;
    // Records without a value still move the position past their two bytes, as does the end mark.
    default: result = DocumentRecordRead::kNoValue; break;
    }
    if (!ok) {
        ClearValue(out);
        out = MakeUndefined();
        return DocumentRecordRead::kDamaged;
    }
    *pos = in.pos;
    return result;
}
