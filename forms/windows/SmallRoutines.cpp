// Small window and drawing routines.
#include "forms/windows/SmallRoutines.h"

#include "app/ProcessWindows.h"
#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/appearance/VI_Handler.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>

void SetControlBounds(TbControl* control, const TbRect& rect)
{
    if (!control)
        return;
    // The visible byte is put back as it was, so a hidden control stays hidden.
    const bool visible = control->visible;
    control->visible = false;
    TbControlMove(control, rect.left, rect.top);
    // A rectangle whose right is left of its left, or bottom above its top, gives a size of 0
    // instead of a negative one.
    TbControlResize(control, int16_t(std::max(0, rect.right - rect.left)), int16_t(std::max(0, rect.bottom - rect.top)));
    control->visible = visible;
}

void ReassignWindowOwner(int32_t owner, int32_t newOwner, bool giveBack)
{
    // Entries are numbered from 1, and a number may have no entry.
    for (int32_t n = 1; n <= ProcessWindowCount(); ++n) {
        ProcessWindowEntry* e = ProcessWindowEntryAt(n);
        if (!e)
            continue;
        if (!giveBack && e->owner == owner) {
            e->savedOwner = owner;
            e->owner = newOwner;
        } else if (giveBack && e->savedOwner == owner) {
            // The match is on savedOwner alone, so a window comes back whoever holds it now; 0
            // then marks it as not lent.
            e->owner = owner;
            e->savedOwner = 0;
        }
    }
}

void DrawCentredFramedIcon(const TbRect& rect, bool flag)
{
    // The clip is saved in a region of its own, restored at the end and freed here.
    TbRgnHandle saved = TbRegionNew();
    TbClipGetRegion(saved);
    TbClipSetRect(rect);
    // White stands when there is no current look to supply the colour.
    RGBColor back { 0xFFFF, 0xFFFF, 0xFFFF };
    if (appearance::VI_Handler* look = appearance::CurrentLook())
        look->GetLookColor(17, &back);
    TbBackColorSet(back);
    TbRectErase(rect);
    appearance::AIcon icon(flag ? 400 : 401);
    if (icon.IsLoaded()) {
        int16_t width = 0, height = 0;
        icon.GetSize(&width, &height);
        // With a rectangle 100 wide and an icon 32 wide the icon starts 50 - 16 = 34 from the left
        // edge.
        const int16_t left = int16_t(rect.left + (rect.right - rect.left) / 2 - width / 2);
        const int16_t top = int16_t(rect.top + (rect.bottom - rect.top) / 2 - height / 2);
        icon.Draw(TbRect { top, left, int16_t(top + height), int16_t(left + width) }, false, false);
    }
    // The frame is drawn last so that it lies over the icon.
    TbPenSetPattern(kTbPatGray);
    TbPenSetSize(1, 1);
    TbPenSetMode(kTbPatCopy);
    TbRectFrame(rect);
    TbPenReset();
    TbClipSetRegion(saved);
    TbRegionDispose(saved);
}

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

} // namespace

bool MakeDimmedColourTable(ADimmedColourTable* holder, APixelMapColours* pixelMap)
{
    if (!holder)
        return false;
    if (holder->table)
        return true;
    if (!pixelMap || !pixelMap->table)
        return false;
    Handle original = pixelMap->table;
    Handle copy = original;
    // Nothing has been changed yet if the copy fails, so both records stay as they were.
    if (TbHandleDuplicate(&copy) != noErr || copy == original)
        return false;
    holder->table = copy;
    holder->replaced = original;
    // From here on the holder and the pixel map share the copy, and each return is true even when
    // the colours are left unhalved.
    pixelMap->table = copy;
    const int32_t size = TbHandleGetSize(copy);
    if (size < kColourTableHeader)
        return true;
    auto* bytes = reinterpret_cast<uint8_t*>(*copy);
    if (Get16(bytes + 4) & 0x8000)
        return true;
    // The stored number is the count less one: 255 means 256 entries, which need 8 + 256 * 8 =
    // 2056 bytes.
    const int32_t entries = int32_t(Get16(bytes + 6)) + 1;
    if (int64_t(kColourTableHeader) + int64_t(entries) * kColourTableEntry > size)
        return true; // damaged: kept as it is rather than read past its end
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t* e = bytes + kColourTableHeader + i * kColourTableEntry;
        // Part 0 is the entry's value and is left alone; parts 1 to 3 are the colours, 0xFFFF
        // becoming 0x7FFF.
        for (int c = 1; c <= 3; ++c)
            Put16(e + 2 * c, uint16_t(Get16(e + 2 * c) >> 1));
    }
    return true;
}
