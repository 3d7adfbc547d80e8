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

class VFormObject;
class VFormContext;

void EnableDialogObject(DialogHandle dialog, const char* variable, bool enable);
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
void SetDialogObjectRect(VFormContext* context, const char* objectName, const TbRect& rect);
// The object of the dialog's last form event (empty when none).
void GetDialogEventObjectName(DialogHandle dialog, StringPtr name);
void IgnoreDialogObject(DialogHandle dialog, const char* name);
bool MatchObjectNameLite(ConstStringPtr name, const char* other);

// Plug-in areas: the first active object of the area kind with that variable name.
VFormObject* FindDialogAreaObject(DialogHandle dialog, const char* variable);
// The host's routine of an area is kept per dialog by area name: the host never calls
// an address read from a language value. "<area>#" is set to 1 as the marker that the
// area has its routine.
using DialogAreaRoutine = std::function<int32_t(DialogHandle dialog, int32_t message, intptr_t data)>;
bool SetDialogAreaProc(DialogHandle dialog, const char* area, DialogAreaRoutine routine, intptr_t data);
// The message an area's routine gets when the area is drawn (the update event); the
// port is the dialog's window, clipped to the area.
inline constexpr int32_t kDialogAreaDrawMessage = 6;
// The message of a click in the area; the data points at the click. A routine that
// answers non-zero took it, and the click acts as the area's object event.
inline constexpr int32_t kDialogAreaClickMessage = 1;
struct DialogAreaClick {
    TbPoint where {};   // in the area, from its top left corner
    bool doubleClick = false;
};
// The area's data; 0 when none was given.
intptr_t DialogAreaObjectData(DialogHandle dialog, const char* variable);
// The routine set for the area (empty when none).
DialogAreaRoutine DialogAreaProc(DialogHandle dialog, const char* area);
// Forgets the dialog's routines (its handle is going).
void ForgetDialogAreas(DialogHandle dialog);
