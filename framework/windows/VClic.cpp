#include "framework/windows/VClic.h"

#include "framework/core/VSystem.h"
#include "framework/windows/WindowServices.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

VClic::VClic()
{
    int32_t gx = 0, gy = 0;
    VSystem::GetCursorPosition(gx, gy);
    x = fGlobalX = gx;
    y = fGlobalY = gy;
    fTime = TbTicksGet();
    fUp = !VSystem::IsMouseButtonDown();
    fRight = VSystem::IsRightButtonDown();
    fControl = VSystem::IsControlKeyDown();
    fAlt = VSystem::IsAltKeyDown();
    fShift = VSystem::IsShiftKeyDown();
}

VClic::VClic(int32_t px, int32_t py, uint32_t time, bool up, bool right, bool control, bool alt, bool shift,
    int16_t count, int16_t wheel)
    : VPoint(px, py), fTime(time), fGlobalX(px), fGlobalY(py), fCount(count), fUp(up), fRight(right),
      fControl(control), fAlt(alt), fShift(shift), fWheel(wheel)
{
}

VClic::VClic(const TbEventRecord& record, TbWindow* window, bool isDouble)
{
    SetFromEvent(record, window);
    if (isDouble)
        fCount = 2;
}

void VClic::CopyFrom(const VClic& other)
{
    x = other.x;
    y = other.y;
    fRecord = other.fRecord;
    fHasRecord = other.fHasRecord;
    fTime = other.fTime;
    fGlobalX = other.fGlobalX;
    fGlobalY = other.fGlobalY;
    fCount = other.fCount;
    fUp = other.fUp;
    fRight = other.fRight;
    fControl = other.fControl;
    fAlt = other.fAlt;
    fShift = other.fShift;
    fWheel = other.fWheel;
}

void VClic::SetFromEvent(const TbEventRecord& record, TbWindow* window)
{
    TbPoint where = record.where;
    if (window == nullptr)
        TbWindowFindAtPoint(where, &window);
    if (window != nullptr) {
        TbPortSetCurrent(&window->port);
        TbPortGlobalToLocal(&where);
    }
    x = fGlobalX = where.h;
    y = fGlobalY = where.v;
    fTime = record.when;
    fWheel = 0;
    if (record.what == kEventMouseDown)
        fUp = false;
    else if (record.what == kEventMouseUp)
        fUp = true;
    else {
        if (record.what == kWheelEventKind)
            fWheel = int16_t(uint16_t(record.message & 0xFFFF));
        fUp = !VSystem::IsMouseButtonDown();
    }
    fRight = (record.modifiers & kModifierControl) != 0;
    fControl = (record.modifiers & kModifierCommand) != 0;
    fAlt = (record.modifiers & kModifierOption) != 0;
    fShift = (record.modifiers & kModifierShift) != 0;
    fRecord = record;
    fHasRecord = 1;
    fCount = 0;
}

void VClic::UpdateClickCount()
{
    if (fUp) {
        fCount = 0;
        return;
    }
    ClickRecord click;
    click.x = fGlobalX;
    click.y = fGlobalY;
    click.tick = fTime;
    if (gSystem == nullptr) {
        // Without the framework's system object a click counts once.
        fCount = 1;
        return;
    }
    fCount = int16_t(gSystem->GetClickCount(click));
}
