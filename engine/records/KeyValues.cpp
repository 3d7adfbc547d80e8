#include "engine/records/KeyValues.h"

#include <algorithm>
#include <cstring>

namespace {

// The fields a value sets, one bit each, in the order their bytes follow the mark.
enum : uint8_t {
    kHasAlpha = 1,
    kHasReal = 2,
    kHasDate = 4,
    kHasI16 = 8,
    kHasI32 = 16,
    kHasI64 = 32,
    kHasTrailing = 64,
};

template <typename T> bool Set(const T& v) { return v != T {}; }

} // namespace

KeyValues::KeyValues(const std::vector<KeyValue>& values)
{
    reserve(values.size());
    for (const KeyValue& v : values)
        push_back(v);
}

void KeyValues::reserve(size_t count, size_t bytesEach)
{
    fStarts.reserve(count);
    fBytes.reserve(count * (2 + bytesEach));
}

void KeyValues::shrink_to_fit()
{
    // Only room well beyond what is used goes back (giving it back copies the list).
    if (fStarts.capacity() > 2 * fStarts.size() + 64)
        fStarts.shrink_to_fit();
    if (fBytes.capacity() > 2 * fBytes.size() + 1024)
        fBytes.shrink_to_fit();
}

void KeyValues::push_back(const KeyValue& v)
{
    // The value is put together here and appended in one copy.
    uint8_t out[2 + sizeof v.alpha + 8 + 6 + 2 + 4 + 8 + 2];
    uint8_t* p = out + 2;
    auto put = [&p](const void* from, size_t n) {
        std::memcpy(p, from, n);
        p += n;
    };
    uint8_t mark = 0;
    // An alpha key's length byte (and what follows it) is kept even when empty, so
    // that a key of type 0 always reads back its text.
    if (v.alpha[0] != 0 || v.type == 0) {
        mark |= kHasAlpha;
        put(v.alpha, std::min<size_t>(size_t(v.alpha[0]) + 1, sizeof v.alpha));
    }
    // The double's bits, so that a negative zero is kept as it came.
    uint64_t realBits = 0;
    std::memcpy(&realBits, &v.real, 8);
    if (realBits != 0) {
        mark |= kHasReal;
        put(&v.real, 8);
    }
    if (Set(v.date[0]) || Set(v.date[1]) || Set(v.date[2])) {
        mark |= kHasDate;
        put(v.date, 6);
    }
    if (Set(v.i16)) {
        mark |= kHasI16;
        put(&v.i16, 2);
    }
    if (Set(v.i32)) {
        mark |= kHasI32;
        put(&v.i32, 4);
    }
    if (Set(v.i64)) {
        mark |= kHasI64;
        put(&v.i64, 8);
    }
    if (Set(v.trailing)) {
        mark |= kHasTrailing;
        put(&v.trailing, 2);
    }
    out[0] = v.type;
    out[1] = mark;
    fStarts.push_back(uint32_t(fBytes.size()));
    fBytes.insert(fBytes.end(), out, p);
}

KeyValue KeyValues::operator[](size_t i) const
{
    KeyValue v;
    const uint8_t* p = fBytes.data() + fStarts[i];
    v.type = *p++;
    const uint8_t mark = *p++;
    auto get = [&p](void* to, size_t n) {
        std::memcpy(to, p, n);
        p += n;
    };
    if (mark & kHasAlpha)
        get(v.alpha, std::min<size_t>(size_t(p[0]) + 1, sizeof v.alpha));
    if (mark & kHasReal)
        get(&v.real, 8);
    if (mark & kHasDate)
        get(v.date, 6);
    if (mark & kHasI16)
        get(&v.i16, 2);
    if (mark & kHasI32)
        get(&v.i32, 4);
    if (mark & kHasI64)
        get(&v.i64, 8);
    if (mark & kHasTrailing)
        get(&v.trailing, 2);
    return v;
}

std::vector<KeyValue> KeyValues::ToVector() const
{
    std::vector<KeyValue> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back((*this)[i]);
    return out;
}
