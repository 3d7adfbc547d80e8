// The click procedures of a form's simple controls: push, radio, check, invisible,
// inverting and bevel buttons, button grids and Boolean fields shown as check boxes.
// Each builds an interface object of the control, lets the look's tracker follow the
// mouse from the press (window coordinates, the window's port current), changes the
// object's value through the form object and answers whether the click counts; the
// control object then raises its click event (4, 13 for a double click). A disabled
// object never counts.
#pragma once

#include "forms/appearance/VIObj.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormObject_Control;

namespace appearance {

// The interface object of a control as its form object shows it now: record, bounds,
// value, state, colours, font and the form object itself.
void FillInterfaceObject(VIObj& object, VFormObject_Control& control);
// The look the control is drawn with.
VI_Handler* LookOfControl(VFormObject_Control& control);

bool TrackPushButton(VFormObject_Control& object, TbPoint point);
// Counts also when released outside (the event runs with the value unchanged).
bool TrackRadioButton(VFormObject_Control& object, TbPoint point);
bool TrackCheckBox(VFormObject_Control& object, TbPoint point);
bool TrackInvertButton(VFormObject_Control& object, bool fromKeyboard);
bool TrackInvertRadio(VFormObject_Control& object, bool fromKeyboard);
// The interface object is the caller's (empty); it holds the tracker's results after.
bool TrackBevelButton(VFormObject_Control& object, bool keyboard, TbPoint point, VIObj& interfaceObject);
bool TrackButtonGrid(VFormObject_Control& object, TbPoint point);
// Every other object of the form in the object's radio group with a true value gets 0.
void ClearRadioGroup(VFormObject_Control& object);
// A click (or the space bar) on a Boolean field: tracked as a check box; in query mode
// of its entry context the answer is the field's criterion (0 none, 1 true, 2 false)
// and the record is left alone, else the field is stored and the record marked
// changed. The object is marked modified; its click event (13 for a double click) runs
// when the value changed. False for other fields and when nothing changed.
bool TrackBooleanField(VFormObject_Control& object, TbPoint point, bool doubleClick, bool fromKeyboard);
// Two look numbers of one family (6 reads as 3).
bool IsSameLookFamily(int16_t a, int16_t b);
// Active objects that act as buttons: subtypes 2, 7, 8, 18, 28, 29, and picture
// buttons (27) that switch back when released.
bool IsButtonLike(Handle record);
// The next (or, backward, previous) radio button of the chain from chainStart whose
// variable name starts with the same character as the object's (without case); past
// the end the walk starts over from the other end. Null when none.
Handle FindNeighbourRadio(Handle record, Handle chainStart, bool backward);
// The keyboard's activation of a control (space bar, Return, a program's click): -1
// when the subtype has none here, else whether it counts.
int16_t ActivateFromKeyboard(VFormObject_Control& object);
// Thermometers and rulers (linear) and dials. The track is the bounds, less the room
// of the labels when options bit 1 or 4 shows them: a line of text (lineHeight + 5)
// on the side bit 0 names, and half the display format's width + 5 (horizontal) or
// half a line (vertical) at both ends. A horizontal indicator is wider than high.
TbRect IndicatorTrackRect(const TbRect& bounds, int16_t kind, int16_t options, int16_t lineHeight,
    int16_t formatWidth);
// The value under a point: a dial's angle from the left end (minimum) over the top to
// the right end (maximum), the lower quarters giving the ends; a linear one's distance
// from the track's left or bottom. Rounded to the step when there is one, then kept in
// [minimum, maximum]; a track shorter than a pixel answers the value as it stands.
double IndicatorValueAt(int16_t kind, const TbRect& bounds, const TbRect& track, double minimum, double maximum,
    double step, TbPoint point, double current);
// A drag on a thermometer, ruler or dial: the value follows the mouse into the object's
// variable (a long or 8-byte integer stays one, any other becomes a real) and the
// object is redrawn while the button is held; options above 31 run event 20 on every
// change. False when disabled.
bool TrackIndicator(VFormObject_Control& object, TbPoint point);
// A click on a tab control: the enabled tab under the point that is not the selected
// one becomes the current element of the object's array. False when nothing changed.
bool SelectTabAtPoint(VFormObject_Control& object, TbPoint point);
// The tip of a tab control whose row shows icons only: the label of the tab under the
// point (window coordinates) in the tip window at the tab. False when no tip is due.
bool ShowTabTip(VFormObject_Control& object, TbPoint point);
// The click procedure of the object's subtype: -1 none here, else whether it counts.
int16_t ClickControlProcedure(VFormObject_Control& object, TbPoint point, bool doubleClick);

// Fills and empties the control object's entries for these procedures.
void InstallControlProcedures();
void ReleaseControlProcedures();

} // namespace appearance
