/*
 * Handles the mouse on pressed controls: each tracker reacts to press, enter, exit and release by
 * changing the object's highlight or value and redrawing it through the look. What the press
 * stores, such as the starting value, bounds or grid counts, is used by the later steps, so
 * MouseDown has to come first. The outcome is left in partA and, for most controls, in the
 * record's partCode. Setting done ends the tracking before a release.
 */
#include "forms/appearance/VI_Trackers.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/BevelParameters.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace appearance {

namespace {

bool Inside(const VIObj& o, TbPoint p) { return TbPointInRect(p, o.Record().rect); }

void Redraw(VI_Tracker& t, bool erase) { t.look->DrawObject(*t.object, erase, false); }

} // namespace

void GridCountsOfTitle(const VIObj& o, int32_t* columns, int32_t* rows)
{
    // The counts are checked before the cast because converting a non-finite or oversized double
    // to an integer is undefined. A title giving 4.9 and 0.5 yields 4 columns and 0 rows.
    double c = 0, r = 0;
    o.GetRangeFromTitle(&c, &r);
    *columns = std::isfinite(c) && c >= 1 && c <= 32767 ? int32_t(c) : 0;
    *rows = std::isfinite(r) && r >= 1 && r <= 32767 ? int32_t(r) : 0;
}

// ---- Push buttons

void VI_Tracker_PushButton::Enter(TbPoint)
{
    object->hilite = kHilitePressed;
    Redraw(*this, true);
}

void VI_Tracker_PushButton::Exit(TbPoint)
{
    object->hilite = kHiliteOutside;
    Redraw(*this, false);
}

void VI_Tracker_PushButton::MouseUp(TbPoint point)
{
    const bool inside = Inside(*object, point);
    // A long click leaves the button pressed for what the caller shows next.
    object->hilite = changed ? kHilitePressed : inside ? kHiliteActivated : kHiliteNormal;
    Redraw(*this, false);
    // The part depends only on where the release happened, even when changed keeps the button
    // drawn pressed.
    object->partA = inside ? 1 : 0;
    object->Record().partCode = inside ? 1 : 0;
}

// ---- Radio buttons and check boxes

void VI_Tracker_RadioCheck::MouseDown(TbPoint) { valueAtPress = int16_t(object->Record().value); }

void VI_Tracker_RadioCheck::Enter(TbPoint)
{
    object->hilite = kHilitePressed;
    Redraw(*this, false);
}

void VI_Tracker_RadioCheck::Exit(TbPoint)
{
    object->hilite = kHiliteOutside;
    Redraw(*this, false);
}

void VI_Tracker_RadioCheck::MouseUp(TbPoint point)
{
    // The new value is worked out from valueAtPress, and a release outside puts that value back.
    // With three states 0 becomes 1, 1 becomes 2, and 2 or anything else becomes 0; with two, any
    // nonzero value becomes 0.
    VIStruct& r = object->Record();
    object->hilite = kHiliteNormal;
    const bool inside = Inside(*object, point);
    object->partA = inside ? 1 : 0;
    r.partCode = inside ? 1 : 0;
    if (inside) {
        if (r.flags & kVIThreeState)
            r.value = valueAtPress >= 0 && valueAtPress < 2 ? valueAtPress + 1 : 0;
        else
            r.value = valueAtPress != 0 ? 0 : 1;
    } else {
        r.value = valueAtPress;
    }
    object->hilite = inside ? kHiliteActivated : kHiliteNormal;
    Redraw(*this, true);
}

// ---- Booleans as two radio buttons

void VI_Tracker_BoolObj::MouseDown(TbPoint point)
{
    // For the length of the tracking the object is borrowed: its class, and for a split title its
    // bounds and title too, are those of a single button. The originals are saved here for MouseUp
    // to restore.
    VIStruct& r = object->Record();
    bounds = r.rect;
    hadTitle = r.title != nullptr;
    title[0] = 0;
    // The title is a Pascal string, so the copy takes the length byte plus that many characters.
    if (r.title)
        std::memcpy(title, r.title, size_t(r.title[0]) + 1);
    split = object->SplitTitle(first, second);
    valueAtPress = int16_t(r.value);
    if (!split) {
        r.drawingClass = kClassCheckBox;
        return;
    }
    // The first button takes its label's width and 40 pixels from the leading side.
    object->ApplyFont();
    // With a label 60 wide and bounds from 10 to 200, the first button spans 10 to 110 and the
    // second 110 to 200; right to left, the first spans 100 to 200. The clamping below keeps a
    // long label within the bounds.
    const int16_t firstWidth = int16_t(TbTextMeasurePascal(first) + 40);
    const bool rtl = TextDirection() < 0;
    TbRect one = bounds, two = bounds;
    if (rtl) {
        one.left = int16_t(std::max<int32_t>(bounds.left, bounds.right - firstWidth));
        two.right = one.left;
    } else {
        one.right = int16_t(std::min<int32_t>(bounds.right, bounds.left + firstWidth));
        two.left = one.right;
    }
    const bool onFirst = TbPointInRect(point, one);
    // The other button shows released, as it stands.
    r.drawingClass = kClassRadio;
    const uint8_t flags = r.flags;
    r.flags = uint8_t(flags & ~kVIFocused);
    object->SetBounds(onFirst ? two : one);
    object->SetTitle(onFirst ? second : first);
    // After a press on the first button with value 1, the second is drawn with 0.
    r.value = onFirst ? (valueAtPress != 0 ? 0 : 1) : valueAtPress;
    object->hilite = kHiliteNormal;
    look->Draw(*object);
    // From here the object stands for the pressed button alone, so the inherited steps draw and
    // hit-test only that half.
    r.flags = flags;
    object->SetBounds(onFirst ? one : two);
    object->SetTitle(onFirst ? first : second);
    r.value = valueAtPress;
}

void VI_Tracker_BoolObj::MouseUp(TbPoint point)
{
    // Has to run before the bounds are restored, since it tests the release point against the
    // pressed button's half.
    VI_Tracker_RadioCheck::MouseUp(point);
    VIStruct& r = object->Record();
    object->SetBounds(bounds);
    // hadTitle keeps a null title apart from an empty one, as both leave title[0] at 0.
    if (hadTitle)
        object->SetTitle(title);
    else
        object->SetTitle(nullptr);
    r.drawingClass = kClassBoolean;
    object->hilite = kHiliteNormal;
    if (split && valueAtPress == 1 && (r.flags & kVIThreeState))
        r.value = 2;
    look->DrawObject(*object, false, false);
}

// ---- Bevel buttons

namespace {

// A press on the pop-up arrow of a bevel whose parameters give it one, when the form
// object asks for the arrow click: the arrow is drawn pressed and the tracking ends
// with part 2.
bool PressOnBevelArrow(VI_Tracker& t, TbPoint point)
{
    if (!t.arrowClickWanted)
        return false;
    VI_BevelInfoBlockRef ref(*t.object);
    VI_BevelInfoBlock& block = *ref;
    // Without parsed parameters or a pop-up mode there is no arrow to hit, and the press goes on
    // as an ordinary one.
    if (!block.parsed || block.popUpMode == 0)
        return false;
    block.Layout(*t.object, *t.look);
    if (block.HitPart(point) != 2)
        return false;
    t.object->partA = 2;
    t.object->hilite = kHiliteArrow;
    Redraw(t, false);
    t.done = true;
    return true;
}

} // namespace

void VI_Tracker_Bevel::MouseDown(TbPoint point) { PressOnBevelArrow(*this, point); }

void VI_Tracker_StickyBevel::MouseDown(TbPoint point)
{
    // An arrow press leaves valueAtPress unset, as the tracking is already over and the value must
    // not toggle.
    if (!PressOnBevelArrow(*this, point))
        VI_Tracker_RadioCheck::MouseDown(point);
}

void VI_Tracker_3DFrame::Press()
{
    VIStruct& r = object->Record();
    // Value 1 marks the frame as pressed. Returning early keeps the content from being shifted a
    // second time when Enter follows a press that has already been shown.
    if (r.value == 1)
        return;
    look->ShiftPressedContent(*object);
    r.value = 1;
    Redraw(*this, false);
}

void VI_Tracker_3DFrame::Release()
{
    VIStruct& r = object->Record();
    if (r.value != 1)
        return;
    r.value = 0;
    Redraw(*this, true);
}

void VI_Tracker_3DFrame::MouseDown(TbPoint)
{
    VIStruct& r = object->Record();
    valueAtPress = int16_t(r.value);
    // Bit 0x01 alone arms the hold that MoveInside times; together with 0x02 the frame acts at
    // once.
    stillHold = (r.moreFlags & 0x01) != 0;
    if ((r.moreFlags & 0x03) == 0x03) {
        // Acts on the press alone.
        Press();
        r.partCode = 1;
        object->partA = 1;
        done = true;
    }
}

void VI_Tracker_3DFrame::Enter(TbPoint) { Press(); }

void VI_Tracker_3DFrame::MoveInside(TbPoint point)
{
    if (!stillHold)
        return;
    // Moving more than 2 pixels on either axis cancels the hold for the rest of this press: from
    // 100, 102 still counts and 103 does not.
    if (std::abs(point.h - startPoint.h) > 2 || std::abs(point.v - startPoint.v) > 2) {
        stillHold = false;
        return;
    }
    if (TbTicksGet() - startTime > TbDoubleClickTime()) {
        object->Record().partCode = 1;
        object->Record().value = 1;
        object->partA = 1;
        done = true;
    }
}

void VI_Tracker_3DFrame::Exit(TbPoint)
{
    stillHold = false;
    Release();
}

void VI_Tracker_3DFrame::MouseUp(TbPoint point)
{
    const bool inside = Inside(*object, point);
    object->Record().partCode = inside ? 1 : 0;
    object->partA = inside ? 1 : 0;
    // The frame does not latch: its value ends at 0 wherever the release falls.
    object->Record().value = 0;
    Redraw(*this, true);
}

// ---- Button grids

void VI_Tracker_ButtonGrid::MouseDown(TbPoint)
{
    GridCountsOfTitle(*object, &columns, &rows);
    // pressed remembers the cell chosen at the start, while current follows the cell now drawn as
    // selected.
    current = pressed = object->Record().value;
}

void VI_Tracker_ButtonGrid::Enter(TbPoint point)
{
    const TbRect& b = object->Record().rect;
    const int32_t cell = look->HitTestGrid(b, columns, rows, pressed, point);
    if (cell == current)
        return;
    look->DrawGridCell(b, current, columns, rows, false);
    look->DrawGridCell(b, cell, columns, rows, true);
    current = cell;
}

void VI_Tracker_ButtonGrid::Exit(TbPoint)
{
    const TbRect& b = object->Record().rect;
    // The old cell is cleared before the original is drawn, so the original ends up selected even
    // when both are the same cell. A release outside then reports no change.
    look->DrawGridCell(b, current, columns, rows, false);
    look->DrawGridCell(b, pressed, columns, rows, true);
    current = pressed;
}

void VI_Tracker_ButtonGrid::MouseUp(TbPoint point)
{
    VIStruct& r = object->Record();
    r.value = current;
    // Releasing on the cell that was already chosen gives partCode 0 but partA 1.
    r.partCode = current != pressed ? 1 : 0;
    object->partA = Inside(*object, point) ? 1 : 0;
}

// ---- Tab controls

void VI_Tracker_TabControl::MouseDown(TbPoint point)
{
    // The look deals with the click inside this call, so the tracking ends on the press, with
    // partA 1 whatever came of it.
    look->TrackTabClick(*object, point);
    object->partA = 1;
    done = true;
}

} // namespace appearance
