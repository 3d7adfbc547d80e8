// A dialog's form objects changed by name.
//
// By variable name: every active object of every page whose variable name is the
// name; by object name: every object of any kind with that object name. Pages are
// visited from the last to page 0 where objects change. Names are cut to 255
// characters (area names to 30) and compared as object names.
#pragma once

#include "forms/entry/DialogContext.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VFormObject;
class VFormContext;

void EnableDialogObject(DialogHandle dialog, const char* variable, bool enable);
// The same for every active object of that object name.
void EnableDialogObjectByName(DialogHandle dialog, const char* objectName, bool enable);
void HideDialogObject(DialogHandle dialog, const char* variable, bool show);
void HideDialogObjectByName(DialogHandle dialog, const char* objectName, bool show);
// Every active object of the page: enterable ones through their control, the others
// through their variable's disabled bit. Nothing for a page out of range.
void EnableDialogPage(DialogHandle dialog, int16_t page, bool enable);
// Static texts and group boxes get the title as their text; active objects as their
// title (the record grows to fit; it keeps its old title when it cannot).
void SetDialogObjectTitle(DialogHandle dialog, const char* name, bool byVariable, ConstStringPtr title);
// The same change on one object record; true when it took the title.
bool SetObjectRecordTitle(Handle object, ConstStringPtr title);
void SetDialogObjectTitleQuiet(VFormContext* context, const char* variable, ConstStringPtr title);
// From the last matching active object; all zero when none.
void GetDialogObjectFont(DialogHandle dialog, const char* variable, int16_t* font, uint8_t* size, int16_t* style,
                         uint8_t* alignment);
void SetDialogObjectFont(DialogHandle dialog, const char* variable, uint8_t size, int16_t font, int16_t style,
                         uint8_t alignment);
// The first object of that object name, the first active object of that variable;
// the empty rectangle when none.
void GetDialogObjectRect(DialogHandle dialog, const char* objectName, TbRect* rect);
void GetDialogVariableRect(DialogHandle dialog, const char* variable, TbRect* rect);
// The object of that name is a radio button or a check box (a click only switches it).
bool DialogObjectIsSwitch(DialogHandle dialog, ConstStringPtr objectName);
// The object of that name is a field or an enterable variable (what is typed there
// changes its value).
bool DialogObjectIsEntryArea(DialogHandle dialog, ConstStringPtr objectName);
void SetDialogObjectRect(VFormContext* context, const char* objectName, const TbRect& rect);
// The object of the dialog's last form event (empty when none).
void GetDialogEventObjectName(DialogHandle dialog, StringPtr name);
void IgnoreDialogObject(DialogHandle dialog, const char* name);
bool MatchObjectNameLite(ConstStringPtr name, const char* other);

// Areas with routines: the first scroll, plug-in or outside area with that variable name.
VFormObject* FindDialogAreaObject(DialogHandle dialog, const char* variable);
// The host's routine of an area is kept per dialog by area name: the host never calls
// an address read from a language value. "<area>#" is set to 1 as the marker that the
// area has its routine.
using DialogAreaRoutine = std::function<int32_t(DialogHandle dialog, int32_t message, intptr_t data)>;
bool SetDialogAreaProc(DialogHandle dialog, const char* area, DialogAreaRoutine routine, intptr_t data);
// The message an area's routine gets when the area is drawn (the update event); the
// port is the dialog's window, clipped to the area.
inline constexpr int32_t kDialogAreaDrawMessage = 6;
// A press in the area (1; the data points at the press, a DialogAreaClick), a key-down
// or auto-key while no text has the focus (3), and the wheel turned over the area (50;
// the notches, positive away from the user, in the low word of the event's message).
// The port is the dialog's window, the event that of DialogAreaEvent. A routine answers
// non-zero when it took a key or the wheel; a press it answers non-zero to acts as the
// area's object event.
inline constexpr int32_t kDialogAreaClickMessage = 1;
inline constexpr int32_t kDialogAreaKeyMessage = 3;
inline constexpr int32_t kDialogAreaWheelMessage = 50;
struct DialogAreaClick {
    TbPoint where {};   // in the area, from its top left corner
    bool doubleClick = false;
};
// The mouse moved over the area (37; the data points at a DialogAreaClick whose point
// is in the area) or left it (36; no data), as the form's events 37 and 36 tell an
// object; the port is the dialog's window.
inline constexpr int32_t kDialogAreaMouseMovedMessage = 37;
inline constexpr int32_t kDialogAreaMouseLeftMessage = 36;
// Tells the area the object is (one with a routine) that the mouse moved to `point`
// (window coordinates) or, with `left`, went away; false when it is no such area.
bool MoveOverDialogArea(DialogHandle dialog, VFormObject* object, TbPoint point, bool left);
// The event an area's routine is being given (its point in the window's coordinates).
const TbEventRecord& DialogAreaEvent();
// Calls the area's routine with a message and the event; its answer (0 without one).
int32_t CallDialogArea(DialogHandle dialog, const char* area, int32_t message, const TbEventRecord& event);
// Offers a key or wheel event of the dialog's window to its areas (the wheel to the one
// under the pointer); true when a routine took it.
bool OfferEventToDialogAreas(DialogHandle dialog, const TbEventRecord& event);
// The area's data; 0 when none was given.
intptr_t DialogAreaObjectData(DialogHandle dialog, const char* variable);
// The routine set for the area (empty when none).
DialogAreaRoutine DialogAreaProc(DialogHandle dialog, const char* area);
// A press on one of the dialog's scroll, plug-in or outside areas that has a routine
// goes to it (`point` in the window's coordinates; `doubleClick` the second press of a
// double click); false when the object is no such area.
bool PressDialogArea(DialogHandle dialog, VFormObject* object, const TbEventRecord& event, TbPoint point,
                     bool doubleClick = false);
// The dialog an area object record belongs to when the dialog set a routine for it
// (the area's name in `area`); null for any other record.
DialogHandle DialogOfAreaObject(Handle record, std::string* area);
// An area event for the area's routine: `inArea` (a point from the area's top left
// corner) for the events at a point, which the routine reads as a DialogAreaClick; the
// area's data otherwise. The routine's answer.
int32_t SendEventToDialogArea(DialogHandle dialog, const char* area, const TbEventRecord& event, const TbPoint* inArea);
// Forgets the dialog's routines (its handle is going).
void ForgetDialogAreas(DialogHandle dialog);
// A drag over an area that has a routine asks the routine as a drag asks a plug-in
// area: 84 (the drag record), 80 (may it drop here), 83 (its own feedback), 81 (the
// default feedback), and 82 gives it the drop; the data points at a DialogAreaClick
// with the point in the area. The routine's answer is the area's ('OK', 'NO' or 0).
inline constexpr int32_t kDialogAreaMayDropMessage = 80;
inline constexpr int32_t kDialogAreaDropMessage = 82;
// Whether the object (a record of a dialog's form) is an area with a routine; what it
// answers a drag at a global point (0 for an object that is none).
bool DialogAreaTakesDrags(Handle record);
uint16_t AskDialogAreaForDrag(Handle record, int16_t what, TbPoint global);

// Enterable variables (subtype 0) of that variable name take the font of that name (the
// record keeps a font number: the name's number is stored; an unknown name changes
// nothing).
void SetDialogObjectFontName(DialogHandle dialog, const char* variable, ConstStringPtr fontName);
// Enterable variables (subtype 0) take the colour, three components of 0 to 65535 (red,
// green, blue), as their text's foreground or background.
void SetDialogObjectColour(VFormContext* context, const char* variable, const uint32_t colour[3], bool background);
// Every active object of that variable name keeps the byte as its option byte (the
// editor option of its record) and is drawn again.
void SetDialogObjectOption(DialogHandle dialog, const char* variable, uint8_t value);
// Every active object of that variable name keeps the two values after the options of
// its record (the record grows to hold them; it keeps its old bytes when it cannot).
void SetDialogObjectRange(VFormContext* context, const char* variable, int16_t first, int16_t second);
// The two values of an active object's record (0 when it holds none).
void GetObjectRange(Handle object, int16_t* first, int16_t* second);
// The entry filter (Pascal) of every active object of that variable name, its entry
// properties made when missing.
void SetDialogEntryFilter(DialogHandle dialog, const char* variable, ConstStringPtr filter);
// A typed bound of every active object of that variable name (the lower or upper slot
// of its entry properties, which grow to hold the bounds): kind 1 a number and 11 a
// time in seconds (`number`), 4 a date, 5 clears the slot. False for another kind.
bool SetDialogEntryBound(DialogHandle dialog, const char* variable, bool upper, int16_t kind, double number,
                         const int16_t date[3]);
// The objects named as the first active object of that variable name moved or sized to
// the rectangle (form coordinates, absolute).
void MoveDialogObject(DialogHandle dialog, const char* variable, const TbRect& rect);
// The current object's text selected from `start` to `end` (character offsets).
void SelectDialogText(DialogHandle dialog, int16_t start, int16_t end);
// What the dialog's last drop was on: the object, subform and area dropped on (their
// object names, empty when none) and the row (-1 none).
struct DialogDropInfo {
    uint8_t objectName[32] = {};
    uint8_t subformName[32] = {};
    bool onArea = false;
    int32_t element = -1;
    // Where the drag came from: the object's name, its row (-1 none) and its dialog
    // (null when the source is no dialog).
    uint8_t sourceName[32] = {};
    int32_t sourceElement = -1;
    DialogHandle sourceDialog = nullptr;
};
void GetDialogDropInfo(DialogHandle dialog, DialogDropInfo* info);
// A new handle with the text of the context's current text object (the caller's), null
// when it holds none.
class saisierec;
Handle CopyCurrentObjectText(saisierec* context);

// The lists of a dialog are its list boxes: the rows chosen in the list box of that
// variable name, the row's number standing for its reference and the text of its first
// column (up to 80 characters) for its text. True when a row is chosen; every out given
// is cleared when none is.
bool GetDialogListSelection(DialogHandle dialog, const char* variable, int32_t* reference, int16_t* number,
                            uint8_t text[81]);
// True for a list that allows several chosen rows, with their count; any other: 1 when a
// row is chosen, else 0.
bool CountDialogListSelection(DialogHandle dialog, const char* variable, int32_t* count);
// A list of several chosen rows: one entry per chosen row, in row order; 0 for others.
int32_t GetDialogListSelections(DialogHandle dialog, const char* variable, std::vector<int32_t>* references,
                                std::vector<int16_t>* numbers, std::vector<std::string>* texts);

// The list box of that object name gets the focus, then in-place editing of its chosen
// row's first enterable column begins; true when an edit began.
bool EditDialogListItem(DialogHandle dialog, const char* objectName);
// The list box of that variable name shows its arrays again (its rows redrawn).
void UpdateDialogList(DialogHandle dialog, const char* variable);
