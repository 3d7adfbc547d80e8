/*
 * Maps form coordinates into the printing port and keeps a list of vertical shifts in a growing
 * handle. A shift goes into the list and onto the loaded form's objects; when the form is read
 * again, AdjustMarkers replays the list, so the fresh objects land where the earlier ones stood.
 * Marker numbers are turned into slots of the base class's list block, with the break and header
 * counts deciding which slots are in use.
 */
#include "data/print/PrintingFormContext.h"

#include "forms/runtime/FormRecords.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kMoveFlag = 4;
constexpr uint16_t kGrowFlag = 8;
constexpr int32_t kShiftEntrySize = 4;

// Not owned: the destructor clears it when the context it points to goes.
VPrintingFormContext* gCurrent = nullptr;

// Saturates instead of wrapping: 32760 moved by 20 gives 32767, not a negative coordinate.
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
    // The size before growth is also the offset of the new entry: with two entries, 8.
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
    // Recorded even with no form loaded, so that a form read later still gets the shift.
    if (record)
        RecordObjectShift(position, distance);
    if (!Form())
        return;
    formrec::ForEachObject(Form(), [&](Handle object, int32_t) {
        TbRect r = formrec::Rect(object);
        const uint16_t flags = uint16_t(formrec::Word(object, formrec::kFlagsOffset));
        // With position 100 and distance 20, an object from 120 to 140 goes to 140 to 160. One
        // from 80 to 130 becomes 100 to 150 with the move bit, or 80 to 150 with the grow bit; the
        // move bit wins when both are set.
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
    // Oldest first, because a later shift's position refers to objects already moved by the
    // earlier ones.
    for (int32_t i = 0; i < count; ++i) {
        int16_t position = 0, distance = 0;
        std::memcpy(&position, *shifts_ + i * kShiftEntrySize, 2);
        std::memcpy(&distance, *shifts_ + i * kShiftEntrySize + 2, 2);
        // Not recorded again, or the list would double with each replay.
        ShiftFormObjects(position, distance, false);
    }
}

// The limit of 10 keeps the derived slots inside the block: breaks end at 12, headers at 22.
int16_t VPrintingFormContext::MarkerBreakCount() const { return std::clamp<int16_t>(listSettings_[0], 0, 10); }
int16_t VPrintingFormContext::MarkerHeaderCount() const { return std::clamp<int16_t>(listSettings_[1], 0, 10); }

int16_t VPrintingFormContext::MarkerSlot(int32_t number) const
{
    const int32_t headers = MarkerHeaderCount(), breaks = MarkerBreakCount();
    if (number == 0)
        return 2;
    if (number == 100)
        return 0;
    if (number == 200)
        return 1;
    // 201 gives slot 13 and 210 slot 22.
    if (number >= 201 && number <= 200 + headers)
        return int16_t(number - 188);
    // Break numbers run against the slots: with 2 breaks, 300 gives slot 4 and 301 slot 3.
    if (number >= 300 && number <= 299 + breaks)
        return int16_t(breaks + 302 - number);
    return -1;
}

int16_t VPrintingFormContext::MarkerPosition(int16_t slot) const
{
    int16_t v = 0;
    if (slot >= 0 && slot < 23)
        std::memcpy(&v, listBlock_ + 2 * slot, 2);
    return v;
}

void VPrintingFormContext::SetMarkerPosition(int16_t slot, int16_t position)
{
    if (slot >= 0 && slot < 23)
        std::memcpy(listBlock_ + 2 * slot, &position, 2);
}

std::vector<int16_t> VPrintingFormContext::MarkerOrder() const
{
    // With 2 headers and 1 break: 1, 13, 14, 2, 3, 0.
    std::vector<int16_t> order { 1 };
    for (int16_t s = 13; s <= 12 + MarkerHeaderCount(); ++s)
        order.push_back(s);
    order.push_back(2);
    for (int16_t s = 3; s <= 2 + MarkerBreakCount(); ++s)
        order.push_back(s);
    order.push_back(0);
    return order;
}

void VPrintingFormContext::SetMarkerTable(int16_t breaks, int16_t headers, const int16_t positions[23])
{
    // Stored as given; the count methods limit them when read.
    listSettings_[0] = breaks;
    listSettings_[1] = headers;
    std::memcpy(listBlock_, positions, 23 * sizeof(int16_t));
}

VPrintingFormContext* CurrentPrintingFormContext() { return gCurrent; }
void SetCurrentPrintingFormContext(VPrintingFormContext* context) { gCurrent = context; }
