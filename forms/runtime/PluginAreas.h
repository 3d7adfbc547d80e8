// The host's side of plug-in areas: how an event reaches the routine that serves an
// area, what the area sees of itself (the area description), what the host keeps of
// its answer, and how an area is first initialised. Also the layer every call of an
// outside routine goes through: the plug-in's resource file, the texts converted
// between the program's Mac Roman and the native Windows-1252 set, and the error told
// for a plug-in that is not there.
//
// One area event is current in the program (CurrentAreaEvent): callers fill it before
// a call and read the area's answer from it after. Each call works on a copy and
// writes it back, so nested calls (an area calling back into the host) leave the
// innermost answer.
//
// The area description (54 bytes, little-endian, version 0x0606) is written down in
// plugins/gateway/SevenQPluginApi.h. Its private data, port, window and device fields
// hold ids of the gateway's id table (kind kAreaIdKind), never addresses; an id the
// host does not know names nothing. The ids of an area are retired when it goes.
//
// Who serves an area: in a dialog, the routine the dialog set for the area by name
// (forms/entry/DialogObjects.h SetDialogAreaProc; the host never calls an address read
// from a language value); else the plug-in routine its title names (or gives by
// number), or for the chart area (subtype 10) the chart plug-in's first routine.
// Plug-in calls go through CallPluginEntry (plugins/gateway/PluginLoader.h) and are
// quiet.
#pragma once

#include "forms/services/LayoutAreaServices.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Types.h"

#include <cstdint>

// The current area event: a toolbox event record of 16 bytes as a plug-in reads it.
using AreaEvent = SqAreaEvent;
static_assert(sizeof(AreaEvent) == 16, "the area event is 16 bytes");
AreaEvent& CurrentAreaEvent();

// The modes of CallPluginAreaEvent.
enum : int16_t {
    kAreaCallInit = 0,    // event 16; the active and selected flags cleared, the result 0
    kAreaCallAsSet = 1,   // as the caller set it
    kAreaCallDeinit = 2,  // event 17
    kAreaCallMoved = 3,   // event 18
};
// The result of an event the delivery filter held back.
inline constexpr int32_t kAreaFiltered = -2;

// What the caller of an initialisation gave: the description keeps it at 24 to 29.
struct AreaInitCaller {
    int32_t message = 0;
    int16_t modifiers = 0;
    int32_t when = 0;
    int16_t whereH = 0;
};

// Sends the current area event to the area (an object record of kind 9, subtype 10 or
// 11). Transitions are delivered once: 21 only to an area not selected, 22 only to a
// selected one, 40 only to one not active, 41 only to an active one; another is held
// back (the result -2). Without a routine message becomes 4444 and nothing is called.
// The answer is in the current area event and in the area's kept result.
void CallPluginAreaEvent(Handle area, int16_t mode);

// The same with the area's description in message (its id) and in the call's fifth
// slot, the caller's values at 24 to 29; the description names nothing after it.
void CallPluginAreaEventDescribed(Handle area, int16_t mode, const AreaInitCaller& caller);

// The initialisation: the description (602, and 607 when the area answers 0x900 to it)
// for a plug-in of API version 0x600 or more, then event 16 with the caller's values
// unless the area answered 0x600.
void InitPluginAreaObject(Handle area, int32_t message, int16_t modifiers, int32_t when, int16_t whereH);

// The area description as the initialisation writes it (its ids registered for the
// area).
void BuildAreaDescription(Handle area, const AreaInitCaller& caller, uint8_t out[kSqAreaDescriptionSize]);

// The ids of the description: what each names, looked up by the host.
inline constexpr uint32_t kAreaIdKind = 2;
enum class AreaIdTarget : uint8_t { PrivateData = 1, Port = 2, Window = 3, Device = 4, Description = 5, Area = 6 };
// The id of an object of an area (0 for null); the same object keeps its id until the
// area's ids are retired.
uint32_t AreaIdFor(Handle area, AreaIdTarget target, void* object);
// What an id names, null for an id of another target or one the host does not know.
void* AreaIdLookup(uint32_t id, AreaIdTarget target);
void RetireAreaIds(Handle area);

// The rectangle event 29 (printing) gives the area: the printing layer sets it.
void SetAreaPrintingRect(const TbRect& rect);

// The design-time twin for the form editor's plug-in areas: the routine looked up as
// for a form's area and called with the layout object's rectangle, name and private
// data; message 4444 when no routine serves it. The event goes in and comes back out.
void CallLayoutPluginAreaEvent(ILayoutPluginArea& layout, AreaEvent& event);

// --- Calls of outside routines ---------------------------------------------------

// The routine of that index among every plug-in's (from 1): texts converted to the
// native set when its descriptor asks for it, the plug-in called, the texts converted
// back. False when there is no such routine.
bool CallExternalRoutineByIndex(int32_t routineIndex, SqRoutineCall* params, int32_t* result, bool quiet);
// By name, and by plug-in number (0: the routine index alone) and routine number
// (from 1 in that plug-in): an unknown routine raises error -9939.
bool CallExternalRoutineByName(ConstStringPtr name, SqRoutineCall* params, int32_t* result);
bool CallExternalRoutineByNumber(int16_t plugin, int16_t routine, SqRoutineCall* params, int32_t* result);
// The routine index of a name (0 none).
int32_t FindAreaRoutine(ConstStringPtr name);

// The conversions. The parameters of a routine whose descriptor asks for native texts
// (codes 4, 7, 8, and 10 and 15 holding text or string arrays), and its text result
// unless `result` is the address -1.
void ConvertExternalParameters(int32_t routineIndex, SqRoutineCall* params, void* result, bool toNative);
// A text in a handle: the converted length is measured first and the handle sized to
// it when it differs (the old handle is freed and *text replaced); *length follows.
bool ConvertTextHandleCharset(Handle* text, int32_t* length, bool toNative);
// A Pascal string in place, cut to `maximum` characters without splitting a two-byte
// character.
void ConvertPStringCharset(bool toNative, int16_t maximum, StringPtr text);

// A drag asks the area (84 the drag record, 80 may it drop, 83 its own feedback, 81
// the default feedback) at a global point: its answer ('OK', 'NO' or 0).
uint16_t AskPluginAreaForDrag(Handle area, int16_t what, TbPoint global);

// --- What plug-ins ask of the areas (SevenQPluginApi.h: 500-503, 515, 524, 525, 536)

// The reference a plug-in is given for an area: an id of the area record, valid until
// the area goes.
uint32_t PluginAreaReference(Handle area);
// The area a reference names among the current form's plug-in areas (the form being
// entered, else the process's entry context), then the area windows'; null for none.
Handle FindPluginAreaByReference(uint32_t reference);
// The area's notifiers go with its end.
void DropPluginAreaNotifiers(Handle area);
void RegisterPluginAreaServices();
void UnregisterPluginAreaServices();

// The form runtime's start fills the plug-in area services of record entry and of the
// web server, and sends the language's outside routines through the conversions.
void StartPluginAreas();
void StopPluginAreas();
