/*
 * Turns a text such as ":12,3" into the string that it selects. ResolveListItemReference splits
 * the text at its first comma and hands both halves to ReadNumberOrVariable, which adds up digits
 * itself and looks any other text up as a variable. The list is opened only when both halves are
 * nonzero, and its copy is disposed of before the return.
 */
#include "forms/runtime/ListItemReference.h"

#include "framework/text/Pascal.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

int16_t Saturated(double v)
{
    return int16_t(std::clamp<double>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

} // namespace

int16_t ReadNumberOrVariable(ConstStringPtr text)
{
    const int32_t n = text ? text[0] : 0;
    if (n == 0)
        return 0;
    bool number = true;
    for (int32_t i = 1; i <= n && number; ++i)
        number = (text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == ' ';
    if (number) {
        // The cap of 2^40 keeps a long run of digits from overflowing the sum and is still far
        // beyond 16 bits, so saturation gives the same end value. Spaces are skipped and signs
        // count anywhere: "1 2-" gives -12.
        int64_t sum = 0;
        bool negative = false;
        for (int32_t i = 1; i <= n; ++i) {
            if (text[i] == '-')
                negative = !negative;
            else if (text[i] != ' ')
                sum = std::min<int64_t>(sum * 10 + (text[i] - '0'), int64_t(1) << 40);
        }
        return Saturated(double(negative ? -sum : sum));
    }
    // Stripping the marker or prefix shifts the name in place, so it works on a copy and leaves
    // the caller's text alone.
    uint8_t name[256];
    std::memcpy(name, text, size_t(n) + 1);
    uint8_t scope = 1;
    const ConstStringPtr prefix = NamePrefix();
    if (name[0] > 1 && name[1] == kInterprocessMarker) {
        scope = 2;
        std::memmove(name + 1, name + 2, size_t(name[0] - 1));
        --name[0];
    } else if (prefix && prefix[0] > 0 && name[0] > prefix[0] && std::memcmp(name + 1, prefix + 1, prefix[0]) == 0) {
        scope = 2;
        std::memmove(name + 1, name + 1 + prefix[0], size_t(name[0] - prefix[0]));
        name[0] = uint8_t(name[0] - prefix[0]);
    }
    if (name[0] > 31)
        return 0;
    LanguageValueRecord v;
    double value = 0;
    bool numeric = false;
    if (GetVariable(scope, name, v, 0)) {
        numeric = true;
        switch (v.type) {
        case kLvReal: value = std::isfinite(v.Real()) ? std::round(v.Real()) : 0; break;
        case kLvInteger: value = v.Integer(); break;
        case kLvLong:
        case kLvTime: value = v.Long(); break;
        default: numeric = false; break;
        }
    }
    ClearValue(v);
    return numeric ? Saturated(value) : int16_t(0);
}

int16_t ResolveListItemReference(StringPtr text)
{
    if (!text || text[0] < 2 || text[1] != ':')
        return 0;
    const uint8_t* comma = static_cast<const uint8_t*>(std::memchr(text + 2, ',', size_t(text[0] - 1)));
    if (!comma)
        return 0;
    uint8_t first[256], second[256];
    first[0] = uint8_t(comma - (text + 2));
    std::memcpy(first + 1, text + 2, first[0]);
    // For ":12,3" the length is 5 and the comma is byte 4, so the first half gets 2 bytes and the
    // second 5 - 4 = 1.
    second[0] = uint8_t(text + text[0] - comma);
    std::memcpy(second + 1, comma + 1, second[0]);
    const int16_t list = ReadNumberOrVariable(first), item = ReadNumberOrVariable(second);
    if (list == 0 || item == 0)
        return 0;
    Handle copy = nullptr;
    if (item > 0 && GetResourceCopy(MakeOSType('S', 'T', 'R', '#'), list, &copy, true) == noErr && copy) {
        const auto* data = reinterpret_cast<const uint8_t*>(*copy);
        const int32_t size = TbHandleGetSize(copy);
        const int32_t count = size >= 2 ? uint16_t((data[0] << 8) | data[1]) : 0;
        int32_t at = 2;
        // Items are length-prefixed and have no index, so reaching item 3 means stepping over two
        // strings.
        for (int32_t i = 1; i < item && at < size; ++i)
            at += 1 + data[at];
        // The string must lie wholly inside the resource before it is copied; `text` needs room
        // for up to 256 bytes.
        if (item <= count && at < size && at + 1 + data[at] <= size)
            std::memcpy(text, data + at, size_t(data[at]) + 1);
    }
    if (copy)
        TbHandleDispose(copy);
    return item;
}
