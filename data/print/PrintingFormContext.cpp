#include "data/print/PrintingFormContext.h"

#include "forms/runtime/FormRecords.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kMoveFlag = 4;
constexpr uint16_t kGrowFlag = 8;
constexpr int32_t kShiftEntrySize = 4;

VPrintingFormContext* gCurrent = nullptr;

int16_t Clamp(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

} // namespace

VPrintingFormContext::VPrintingFormContext(Handle table, bool listMode) : VFormContext(table, listMode) {}

VPrintingFormContext::~VPrintingFormContext()
{
    if (gCurrent == this)
        gCurrent = nullptr;
    if (shifts_)
        TbHandleDispose(shifts_);
}

TbRect VPrintingFormContext::FormRectToPort(const TbRect& r) const
{
    return TbRect { Clamp(r.top + vertical_), Clamp(r.left + horizontal_), Clamp(r.bottom + vertical_),
                    Clamp(r.right + horizontal_) };
}

void VPrintingFormContext::AdjustMarkers(ListLines&) { ReplayObjectShifts(); }

void VPrintingFormContext::RecordObjectShift(int16_t position, int16_t distance)
{
    const int32_t size = shifts_ ? TbHandleGetSize(shifts_) : 0;
    if (!shifts_) {
        Handle h = TbHandleNew(kShiftEntrySize);
        if (!h || TbMemErrorGet() != noErr)
            return;
        shifts_ = h;
    } else {
        TbHandleSetSize(shifts_, size + kShiftEntrySize);
        if (TbMemErrorGet() != noErr || TbHandleGetSize(shifts_) != size + kShiftEntrySize)
            return;
    }
    std::memcpy(*shifts_ + size, &position, 2);
    std::memcpy(*shifts_ + size + 2, &distance, 2);
}

int32_t VPrintingFormContext::ObjectShiftCount() const
{
    return shifts_ ? TbHandleGetSize(shifts_) / kShiftEntrySize : 0;
}

void VPrintingFormContext::ShiftFormObjects(int16_t position, int16_t distance, bool record)
{
    if (record)
        RecordObjectShift(position, distance);
    if (!Form())
        return;
    formrec::ForEachObject(Form(), [&](Handle object, int32_t) {
        TbRect r = formrec::Rect(object);
        const uint16_t flags = uint16_t(formrec::Word(object, formrec::kFlagsOffset));
        if (r.top >= position) {
            r.top = Clamp(r.top + distance);
            r.bottom = Clamp(r.bottom + distance);
        } else if (position <= r.bottom) {
            if (flags & kMoveFlag) {
                r.top = Clamp(r.top + distance);
                r.bottom = Clamp(r.bottom + distance);
            } else if (flags & kGrowFlag) {
                r.bottom = Clamp(r.bottom + distance);
            }
        }
        std::memcpy(*object + formrec::kRectOffset, &r, sizeof r);
        return true;
    });
}

void VPrintingFormContext::ReplayObjectShifts()
{
    const int32_t count = ObjectShiftCount();
    for (int32_t i = 0; i < count; ++i) {
        int16_t position = 0, distance = 0;
        std::memcpy(&position, *shifts_ + i * kShiftEntrySize, 2);
        std::memcpy(&distance, *shifts_ + i * kShiftEntrySize + 2, 2);
        ShiftFormObjects(position, distance, false);
    }
}

VPrintingFormContext* CurrentPrintingFormContext() { return gCurrent; }
void SetCurrentPrintingFormContext(VPrintingFormContext* context) { gCurrent = context; }
