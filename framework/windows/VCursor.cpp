/*
 * Sends tool tip requests to the engine and keeps the cursor on screen in step with a numeric id.
 * A tip travels as one parameter block, and hiding it is the same request with an empty text. A
 * cursor change runs from SetCursor, which drops a repeated id, to Apply, which picks a built-in
 * cursor, a resource or the arrow. The resource handle stays held until the next Apply or the
 * destructor.
 */
#include "framework/windows/VCursor.h"

#include "framework/core/VEngine.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

namespace {

constexpr int32_t kCursorResourceSize = 68;

uint16_t BigWord(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

void VTip::Hide()
{
    VStr<4> none;
    Show(none, nullptr, nullptr);
}

void VTip::Show(const VString& text, const VFrame* frame, const VPoint* point)
{
    PluginParamBlock block {};
    uint8_t pascal[256];
    text.ToPString(pascal, 255, kCharSetMac);
    block.SetPString(kPbText, pascal, 247);
    int32_t ox = 0, oy = 0, width = 0, height = 0;
    if (frame != nullptr) {
        frame->GetWindowOrigin(&ox, &oy);
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    // With no frame the rectangle is four zeros; a frame of 200 by 20 at origin 100, 50 gives 100,
    // 50, 300, 70.
    block.SetInt32(kPbArg1, ox);
    block.SetInt32(kPbArg2, oy);
    block.SetInt32(kPbArg3, ox + width);
    block.SetInt32(kPbArg4, oy + height);
    if (point != nullptr) {
        block.SetInt32(kPbLong, int32_t(kTipPointMarker));
        block.SetInt16(kPbTable, int16_t(point->x + ox));
        block.SetInt16(kPbField, int16_t(point->y + oy));
    } else {
        block.SetInt32(kPbLong, 0);
    }
    CallEngine(kEngineSelectorShowTip, block);
}

bool ReadCursorResource(const uint8_t* data, int32_t size, TbCursor* cursor)
{
    // The last read touches byte 67, so the size is checked first; on false the cursor record is
    // left as it was.
    if (data == nullptr || size < kCursorResourceSize)
        return false;
    for (int row = 0; row < 16; ++row) {
        cursor->data[row] = BigWord(data + 2 * row);
        cursor->mask[row] = BigWord(data + 32 + 2 * row);
    }
    cursor->hotSpot.v = int16_t(BigWord(data + 64));
    cursor->hotSpot.h = int16_t(BigWord(data + 66));
    return true;
}

VCursor::VCursor() { Apply(kCursorNone); }

VCursor::~VCursor() { ReleaseResource(); }

void VCursor::ReleaseResource()
{
    if (fResource != nullptr)
        TbResourceRelease(fResource);
    fResource = nullptr;
}

void VCursor::SetCursor(int32_t id)
{
    if (id == fId)
        return;
    // The id is stored even for -1, so choosing the former id after it applies that cursor again.
    fId = id;
    if (id != kCursorStore)
        Apply(id);
}

void VCursor::ToggleBusyFrame()
{
    if (fId == kCursorBusyFirst)
        SetCursor(kCursorBusySecond);
    else if (fId == kCursorBusySecond)
        SetCursor(kCursorBusyFirst);
}

void VCursor::Apply(int32_t id)
{
    ReleaseResource();
    // Only the local id changes: fId stays -2, so a later SetCursor(4) is not taken for a repeat.
    if (id == kCursorNone)
        id = kCursorStart;
    TbCursor record;
    const TbCursor* shown = nullptr;
    if (id >= 1 && id <= 4) {
        shown = TbCursorGet(int16_t(id));
    } else if (id > 4 && id <= 32767) {
        fResource = TbResourceGet("CURS"_os, int16_t(id));
        // A short or damaged resource is no cursor: the arrow shows instead.
        if (fResource != nullptr && *fResource != nullptr
            && ReadCursorResource(reinterpret_cast<const uint8_t*>(*fResource), TbHandleGetSize(fResource), &record))
            shown = &record;
    }
    TbCursorSet(shown != nullptr ? shown : &TbCursorArrow());
}

void CreateCursorObject()
{
    if (gCursor == nullptr)
        gCursor = new VCursor;
}

void DeleteCursorObject()
{
    delete gCursor;
    gCursor = nullptr;
}

void CreateTipObject()
{
    if (gTip == nullptr)
        gTip = new VTip;
}

void DeleteTipObject()
{
    delete gTip;
    gTip = nullptr;
}
