/*
 * Wraps the toolbox's handle calls in a validity check and builds counted lists of handles on top
 * of them. The block routines do nothing, or answer with an error, when the value they get is not
 * a live handle. Blocks made or resized here end up locked, so a pointer into one holds until its
 * next resize. The list routines take the count from the block but cap it by the block's size, use
 * 1-based indexes, and write the count after a resize has succeeded.
 */
#include "plugins/chart/ChartMemory.h"

#include "toolbox/Fonts.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

void PutCount(Handle list, int16_t count) { std::memcpy(Bytes(list), &count, 2); }

bool IsList(Handle list) { return ChartIsValidHandle(list) && *list != nullptr && TbHandleGetSize(list) >= 2; }

// The entries a list's size really holds, whatever its count says.
int16_t SafeCount(Handle list)
{
    if (!IsList(list))
        return 0;
    int16_t count = 0;
    std::memcpy(&count, Bytes(list), 2);
    // Two bytes of count, then four per entry: a 14-byte block has room for 3, so a stored count
    // of 9 is read as 3 and a negative one as 0.
    const int32_t room = (TbHandleGetSize(list) - 2) / 4;
    return int16_t(std::clamp<int32_t>(count, 0, room));
}

} // namespace

bool ChartIsValidHandle(const void* value)
{
    const auto address = reinterpret_cast<uintptr_t>(value);
    if (address == 0 || (address & 1) != 0)
        return false;
    // Only a live slot of the layer is ever read through.
    if (!TbHandleIsValid(value))
        return false;
    // Null is even, so an emptied block passes; code that goes on to touch the bytes has to test
    // *h as well.
    const auto master = reinterpret_cast<uintptr_t>(*static_cast<Ptr const*>(value));
    return (master & 1) == 0;
}

Handle ChartNewHandle(int32_t size)
{
    if (size < 0)
        return nullptr;
    Handle h = TbHandleNewZeroed(size);
    if (h != nullptr)
        TbHandleLock(h);
    return h;
}

void ChartDisposeHandle(Handle h)
{
    if (!ChartIsValidHandle(h))
        return;
    if (ChartIsHandleLocked(h))
        TbHandleUnlock(h);
    if (ChartIsResourceHandle(h))
        TbResourceRelease(h);
    else
        TbHandleDispose(h);
}

void ChartDisposeAndClear(Handle* variable)
{
    if (variable == nullptr)
        return;
    ChartDisposeHandle(*variable);
    *variable = nullptr;
}

void ChartHLock(Handle h)
{
    if (ChartIsValidHandle(h))
        TbHandleLock(h);
}

void ChartHUnlock(Handle h)
{
    if (ChartIsValidHandle(h))
        TbHandleUnlock(h);
}

bool ChartIsHandleLocked(Handle h)
{
    if (!ChartIsValidHandle(h))
        return false;
    const uint8_t state = TbHandleGetState(h);
    return TbMemErrorGet() == 0 && (state & kTbHandleLocked) != 0;
}

bool ChartIsResourceHandle(Handle h) { return ChartIsValidHandle(h) && TbResourceHomeFile(h) != -1; }

void ChartSetHandleSize(Handle h, int32_t size)
{
    if (!ChartIsValidHandle(h))
        return;
    if (ChartIsHandleLocked(h))
        TbHandleUnlock(h);
    // The lock comes off because a locked block cannot move to grow. Pointers taken from *h before
    // this call are stale afterwards, and the handle ends locked even if it came in unlocked or
    // the resize failed.
    TbHandleSetSize(h, size);
    const OSErr error = TbMemErrorGet();
    TbHandleLock(h);
    // The caller reads the resize's outcome, not the lock's.
    TbMemErrorSet(error);
}

OSErr ChartDuplicateHandle(Handle* variable)
{
    if (variable == nullptr || !ChartIsValidHandle(*variable))
        return kChartErrNotHandle;
    return TbHandleDuplicate(variable);
}

void ChartBlockMove(const void* source, void* destination, int32_t count)
{
    if (source == nullptr || destination == nullptr || count <= 0)
        return;
    TbBytesCopy(source, destination, count);
}

void ChartAppendPString(const void* text, int32_t count, uint8_t* string)
{
    if (string == nullptr || text == nullptr || count <= 0)
        return;
    // With 250 characters present and 10 offered, the first 5 are added. The buffer must have 256
    // bytes.
    const int32_t room = 255 - string[0];
    const int32_t n = std::min(count, room);
    if (n <= 0)
        return;
    std::memmove(string + 1 + string[0], text, size_t(n));
    string[0] = uint8_t(string[0] + n);
}

// Negated as unsigned to avoid signed overflow: the smallest 32-bit value has no positive
// counterpart and comes back unchanged.
int32_t ChartAbsLong(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }

double ChartAbsReal(double v) { return std::fabs(v); }

void ChartDefaultTextStyle(int16_t* font, int16_t* size, int16_t* style)
{
    int16_t f = 22, s = 12, st = 0;
    Handle h = TbResourceGet(MakeOSType('S', 't', 'l', 'x'), 430);
    if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 244) {
        uint8_t name[256] = {};
        const uint8_t* p = Bytes(h);
        // The name may fill bytes 177 to 241, so it is held to 65 characters whatever its length
        // byte says; byte 242 already belongs to the size.
        const int32_t length = std::min<int32_t>(p[176], 242 - 177);
        name[0] = uint8_t(length);
        std::memcpy(name + 1, p + 177, size_t(length));
        int16_t number = f;
        TbFontGetNumberByName(name, &number);
        f = number;
        s = p[242];
        st = p[243];
    }
    if (font != nullptr)
        *font = f;
    if (size != nullptr)
        *size = s;
    if (style != nullptr)
        *style = st;
}

int16_t ChartHandleListCount(Handle list) { return SafeCount(list); }

Handle ChartHandleListEntry(Handle list, int16_t index)
{
    if (index < 1 || index > SafeCount(list))
        return nullptr;
    uint32_t v = 0;
    std::memcpy(&v, Bytes(list) + 2 + 4 * (index - 1), 4);
    return TbHandleFrom32(v);
}

void ChartSetHandleListEntry(Handle list, int16_t index, Handle entry)
{
    if (index < 1 || index > SafeCount(list))
        return;
    const uint32_t v = entry == nullptr ? 0 : TbHandleTo32(entry);
    std::memcpy(Bytes(list) + 2 + 4 * (index - 1), &v, 4);
}

OSErr ChartNewHandleList(int32_t count, Handle* list)
{
    if (list == nullptr)
        return -50;
    *list = nullptr;
    if (count < 0 || count > 32767)
        return -50;
    Handle h = ChartNewHandle(2 + 4 * count);
    // -108 (memory full) stands in when the toolbox recorded no error, so that a null list is not
    // paired with success.
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : OSErr(-108);
    PutCount(h, int16_t(count));
    *list = h;
    return 0;
}

OSErr ChartResizeHandleList(Handle list, int32_t count)
{
    if (!ChartIsValidHandle(list))
        return kChartErrNotHandle;
    if (count < 0 || count > 32767)
        return -50;
    const int32_t before = TbHandleGetSize(list);
    ChartSetHandleSize(list, 2 + 4 * count);
    const OSErr error = TbMemErrorGet();
    if (error != 0)
        return error;
    // New room is cleared so that new entries read as null: growing from 2 to 5 entries zeroes
    // bytes 10 to 21. Shrinking drops entries without disposing of their handles.
    const int32_t after = 2 + 4 * count;
    if (after > before)
        std::memset(Bytes(list) + std::max<int32_t>(before, 0), 0, size_t(after - std::max<int32_t>(before, 0)));
    PutCount(list, int16_t(count));
    return 0;
}

OSErr ChartResizeObjectList(Handle list, int32_t count)
{
    if (count > kChartMaxObjectList)
        return kChartErrListFull;
    return ChartResizeHandleList(list, count);
}

void ChartCompactHandleList(Handle list)
{
    const int16_t count = SafeCount(list);
    if (!IsList(list))
        return;
    int16_t kept = 0;
    // `kept` cannot run ahead of `i`, so entries move down within the same block: A, null, B
    // becomes A, B with a count of 2.
    for (int16_t i = 1; i <= count; ++i) {
        Handle entry = ChartHandleListEntry(list, i);
        if (entry != nullptr)
            ChartSetHandleListEntry(list, ++kept, entry);
    }
    ChartResizeHandleList(list, kept);
}

OSErr ChartAppendToHandleList(Handle entry, Handle list)
{
    if (!IsList(list))
        return kChartErrNotHandle;
    const int16_t count = SafeCount(list);
    const OSErr error = ChartResizeObjectList(list, count + 1);
    if (error != 0)
        return error;
    ChartSetHandleListEntry(list, int16_t(count + 1), entry);
    return 0;
}

OSErr ChartAppendHandleList(Handle list, Handle target)
{
    if (!IsList(list) || !IsList(target))
        return kChartErrNotHandle;
    const int16_t add = SafeCount(list);
    const int16_t count = SafeCount(target);
    if (int32_t(add) + count > kChartMaxObjectList)
        return kChartErrListFull;
    // Handles are copied, not the blocks behind them: afterwards both lists name the same blocks,
    // and just one of them may dispose of them.
    const OSErr error = ChartResizeObjectList(target, count + add);
    if (error != 0)
        return error;
    for (int16_t i = 1; i <= add; ++i)
        ChartSetHandleListEntry(target, int16_t(count + i), ChartHandleListEntry(list, i));
    return 0;
}

void ChartDisposeHandleList(Handle* list)
{
    if (list == nullptr)
        return;
    // Entries go before the block that holds them, since their handles are read from it.
    const int16_t count = SafeCount(*list);
    for (int16_t i = 1; i <= count; ++i)
        ChartDisposeHandle(ChartHandleListEntry(*list, i));
    ChartDisposeHandle(*list);
    *list = nullptr;
}

OSErr ChartCopyHandleListRange(Handle source, int16_t first, int16_t last, int16_t shift, Handle* out)
{
    if (out == nullptr)
        return -50;
    *out = nullptr;
    const int16_t count = SafeCount(source);
    if (!IsList(source) || first < 1 || last > count || first > last)
        return -50;
    Handle copy = nullptr;
    OSErr error = ChartNewHandleList(last - first + 1, &copy);
    if (error != 0)
        return error;
    for (int16_t i = first; i <= last; ++i) {
        Handle entry = ChartHandleListEntry(source, i);
        if (!ChartIsValidHandle(entry) || *entry == nullptr) {
            error = kChartErrNotHandle;
            break;
        }
        Handle dup = entry;
        error = ChartDuplicateHandle(&dup);
        if (error != 0 || dup == nullptr) {
            error = error != 0 ? error : OSErr(-108);
            break;
        }
        // Locked like the blocks ChartNewHandle makes, so that the bytes stay put while the first
        // field is rewritten.
        TbHandleLock(dup);
        if (TbHandleGetSize(dup) >= 2) {
            int16_t field = 0;
            std::memcpy(&field, *dup, 2);
            // With a shift of 3, first fields 4, 5 and 6 become 1, 2 and 3.
            field = int16_t(field - shift);
            std::memcpy(*dup, &field, 2);
        }
        ChartSetHandleListEntry(copy, int16_t(i - first + 1), dup);
    }
    if (error != 0) {
        // The copies made so far go with the partial list; entries not reached are still null and
        // are passed over.
        ChartDisposeHandleList(&copy);
        return error;
    }
    *out = copy;
    return 0;
}
