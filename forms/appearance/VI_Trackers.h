// The trackers a look makes for a pressed object (VI_Handler::CreateTracker): each
// redraws the object pressed or released through the look while VI_Handler::TrackObject
// feeds it the press, the moves in and out and the release, changes the object's value
// where the control has one and leaves the click's answer in the object (part value A:
// released inside; the part code: the result of the track).
#pragma once

#include "forms/appearance/VI_Handler.h"

#include <cstdint>

namespace appearance {

// Push buttons, thermometers, pop-up menus and combo boxes: pressed while the mouse is
// over them.
class VI_Tracker_PushButton : public VI_Tracker {
public:
    void MouseDown(TbPoint) override { }
    void Enter(TbPoint) override;
    void MoveInside(TbPoint) override { }
    void Exit(TbPoint) override;
    void MouseUp(TbPoint point) override;
};

// Radio buttons and check boxes: released inside, the value steps (three-state
// 0 -> 1 -> 2 -> 0, else the opposite of the value at the press).
class VI_Tracker_RadioCheck : public VI_Tracker {
public:
    void MouseDown(TbPoint) override;
    void Enter(TbPoint) override;
    void MoveInside(TbPoint) override { }
    void Exit(TbPoint) override;
    void MouseUp(TbPoint point) override;

    int16_t valueAtPress = 0;
};

// A Boolean shown as two radio buttons: the button under the press is tracked as a
// radio button; a title that does not split is tracked as a check box.
class VI_Tracker_BoolObj : public VI_Tracker_RadioCheck {
public:
    void MouseDown(TbPoint point) override;
    void MouseUp(TbPoint point) override;

    TbRect bounds { 0, 0, 0, 0 };
    uint8_t title[256] { 0 };
    bool hadTitle = false;
    bool split = false;
    uint8_t first[256] { 0 }, second[256] { 0 };
};

// Bevel buttons that push (kind 18).
class VI_Tracker_Bevel : public VI_Tracker_PushButton {
public:
    void MouseDown(TbPoint point) override;
};

// Bevel buttons that toggle or are in a radio group (kinds 19 and 20).
class VI_Tracker_StickyBevel : public VI_Tracker_RadioCheck {
public:
    void MouseDown(TbPoint point) override;
};

// A bevel frame: its content shifts while pressed; one whose second flag byte has
// bits 0 and 1 set acts on the press alone, and bit 0 alone ends the tracking when the
// press is held still.
class VI_Tracker_3DFrame : public VI_Tracker {
public:
    void MouseDown(TbPoint point) override;
    void Enter(TbPoint) override;
    void MoveInside(TbPoint point) override;
    void Exit(TbPoint) override;
    void MouseUp(TbPoint point) override;

    int16_t valueAtPress = 0;
    bool stillHold = false;

private:
    void Press();
    void Release();
};

// A button grid: the cell under the mouse is drawn pressed; released, the value is the
// cell (the cell pressed before when the mouse left the grid).
class VI_Tracker_ButtonGrid : public VI_Tracker {
public:
    void MouseDown(TbPoint) override;
    void Enter(TbPoint point) override;
    void MoveInside(TbPoint point) override { Enter(point); }
    void Exit(TbPoint) override;
    void MouseUp(TbPoint point) override;

    int32_t columns = 0, rows = 0, current = 0, pressed = 0;
};

// A tab control: the press alone selects the tab.
class VI_Tracker_TabControl : public VI_Tracker {
public:
    void MouseDown(TbPoint point) override;
    void Enter(TbPoint) override { }
    void MoveInside(TbPoint) override { }
    void Exit(TbPoint) override { }
    void MouseUp(TbPoint) override { }
};

// The columns and rows a button grid's title gives (0 for a count that is no number,
// below 1 or beyond 32767).
void GridCountsOfTitle(const VIObj& object, int32_t* columns, int32_t* rows);

} // namespace appearance
