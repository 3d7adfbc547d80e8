// The animated busy cursor: the 'acur' list with its frames' 'CURS' resources.
#include "language/commands/CommandArguments.h"

#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kAnimatedCursorType = MakeOSType('a', 'c', 'u', 'r');
constexpr ResType kCursorType = MakeOSType('C', 'U', 'R', 'S');
constexpr int32_t kListHeader = 4;
constexpr int32_t kFrameEntry = 4;

Handle gList = nullptr;
bool gForbidden = false;

}  // namespace

bool& AnimatedCursorForbidden() { return gForbidden; }
Handle AnimatedCursorList() { return gList; }

// The list and its cursors are detached from their file when loaded, so they stay
// valid whichever resource file closes, and are freed here.
void ReleaseAnimatedCursor()
{
    if (!gList)
        return;
    const int32_t frames = AnimatedCursorFrameCount();
    for (int32_t i = 0; i < frames; ++i)
        if (Handle cursor = AnimatedCursorFrame(i))
            TbHandleDispose(cursor);
    TbHandleUnlock(gList);
    TbHandleDispose(gList);
    gList = nullptr;
}

Handle LoadAnimatedCursor()
{
    if (gForbidden)
        return gList;
    ReleaseAnimatedCursor();
    Handle list = TbResourceGet(kAnimatedCursorType, 0);
    if (!list)
        list = TbResourceGet(kAnimatedCursorType, 2);
    if (!list || !*list)
        return nullptr;
    TbResourceDetach(list);
    TbHandleLock(list);
    auto* bytes = reinterpret_cast<uint8_t*>(*list);
    const int32_t size = TbHandleGetSize(list);
    // The stored count, held to the entries the resource really has.
    int32_t frames = size >= kListHeader ? int16_t(TbReadBE16(bytes)) : 0;
    frames = std::clamp(frames, 0, (size - kListHeader) / kFrameEntry);
    for (int32_t i = 0; i < frames; ++i) {
        uint8_t* entry = bytes + kListHeader + i * kFrameEntry;
        const int16_t id = int16_t(TbReadBE16(entry + 2));
        Handle cursor = TbResourceGet(kCursorType, id);
        if (cursor)
            TbResourceDetach(cursor);
        const uint32_t h = cursor ? TbHandleTo32(cursor) : 0;
        std::memcpy(entry, &h, 4);
    }
    gList = list;
    return list;
}

int32_t AnimatedCursorFrameCount()
{
    if (!gList || !*gList || TbHandleGetSize(gList) < kListHeader)
        return 0;
    const int32_t frames = int16_t(TbReadBE16(*gList));
    return std::clamp(frames, 0, (TbHandleGetSize(gList) - kListHeader) / kFrameEntry);
}

Handle AnimatedCursorFrame(int32_t frame)
{
    if (frame < 0 || frame >= AnimatedCursorFrameCount())
        return nullptr;
    uint32_t h;
    std::memcpy(&h, *gList + kListHeader + frame * kFrameEntry, 4);
    return TbHandleFrom32(h);
}
