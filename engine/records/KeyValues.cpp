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
    uint8_t mark = 0;
    // An alpha key's length byte (and what follows it) is kept even when empty, so
    // that a key of type 0 always reads back its text.
    size_t alphaBytes = 0;
    if (v.alpha[0] != 0 || v.type == 0) {
        mark |= kHasAlpha;
        alphaBytes = std::min<size_t>(size_t(v.alpha[0]) + 1, sizeof v.alpha);
    }
    // The double's bits, so that a negative zero is kept as it came.
    uint64_t realBits = 0;
    std::memcpy(&realBits, &v.real, 8);
    mark |= realBits != 0 ? kHasReal : 0;
    mark |= Set(v.date[0]) || Set(v.date[1]) || Set(v.date[2]) ? kHasDate : 0;
    mark |= Set(v.i16) ? kHasI16 : 0;
    mark |= Set(v.i32) ? kHasI32 : 0;
    mark |= Set(v.i64) ? kHasI64 : 0;
    mark |= Set(v.trailing) ? kHasTrailing : 0;
    size_t at = fBytes.size();
    size_t bytes = 2 + alphaBytes + (mark & kHasReal ? 8 : 0) + (mark & kHasDate ? 6 : 0) +
                   (mark & kHasI16 ? 2 : 0) + (mark & kHasI32 ? 4 : 0) + (mark & kHasI64 ? 8 : 0) +
                   (mark & kHasTrailing ? 2 : 0);
    fStarts.push_back(uint32_t(at));
    fBytes.resize(at + bytes);
    uint8_t* p = fBytes.data() + at;
    *p++ = v.type;
    *p++ = mark;
    auto put = [&p](const void* from, size_t n) {
        std::memcpy(p, from, n);
        p += n;
    };
    if (mark & kHasAlpha)
        put(v.alpha, alphaBytes);
    if (mark & kHasReal)
        put(&v.real, 8);
    if (mark & kHasDate)
        put(v.date, 6);
    if (mark & kHasI16)
        put(&v.i16, 2);
    if (mark & kHasI32)
        put(&v.i32, 4);
    if (mark & kHasI64)
        put(&v.i64, 8);
    if (mark & kHasTrailing)
        put(&v.trailing, 2);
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
