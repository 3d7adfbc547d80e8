// Drag and drop between the objects of forms, inside the program. A field or active
// object carries drag settings (a flavour table of the framework, VDragDropProperties,
// kept as a block in a handle slot of its record); a drag starts once the mouse moved
// 4 pixels from the click, and on release the object under the mouse is asked whether
// it takes the drop: its settings must accept the drag and its method, when it has one
// and form event 21 is enabled, must answer 0. Of overlapping objects the one later in
// the page chain decides. The drop is recorded in the target's entry context, from
// which the entry dispatcher later sends form event 16; a row dragged back onto itself
// records nothing. The drag goes through the stand-in frames of Frame7Q.h.
#pragma once

#include "forms/runtime/FormRecords.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

class saisierec;
class VDragDropDragger;
class VDragDropProperties;
class VFormObject;
struct TbEventRecord;
struct TbWindow;

// The program's own flavour, the drag kind of objects and the option of structure drags.
inline constexpr const char16_t* kObjectDragFlavor = u"__OBJECT7Q__";
inline constexpr int16_t kObjectDragKind = 1024;
inline constexpr uint32_t kStructureDragOption = 0x400;
// A plug-in area's answers.
inline constexpr uint16_t kAreaAnswerOK = 0x4F4B;
inline constexpr uint16_t kAreaAnswerNO = 0x4E4F;
// The mouse must move this far from the click (either way) before a drag starts.
inline constexpr int16_t kDragThreshold = 4;

// The slot of the drag settings (a handle of a stored flavour table) in a field's and
// an active object's record (after the active object's 32-bit options at 420 and the
// two 16-bit values the dialogs set at 424).
inline constexpr int32_t kFieldDragSettingsOffset = formrec::kFieldDragSlot;
inline constexpr int32_t kActiveDragSettingsOffset = formrec::kActiveDragSlot;

// The drag settings of a field or active object as a table (empty for none or other kinds).
bool GetDragSettings(Handle record, VDragDropProperties* out);
// Stores a table as the record's settings (the record grows to hold the slot).
bool SetDragSettings(Handle record, const VDragDropProperties& settings);
// The record keeps no settings after (its handle freed).
void ClearDragSettings(Handle record);

// A field whose settings let it be dragged; an active object too, except an external
// area (subtype 11) and, in a list, a hierarchical list (subtype 23).
bool IsDragSource(Handle record, bool inList);

// Waits while the button is down: true once the mouse (local coordinates) moved the
// threshold from the click; when the button came up first, whether it came up that far.
bool WaitForDragThreshold(TbPoint click);

// The row (from 1) of a scrollable area or hierarchical list under a point (form
// coordinates), -1 for none or past the last row, with the row's rectangle; a zero row
// height gives -1.
int32_t RowAtPoint(Handle record, TbPoint point, TbRect* rowRect);

// The drop feedback over an object: a 2-pixel grey frame around its rectangle grown by
// 3 and, over a row (form coordinates `inForm`), a 1-pixel frame around the row; drawn
// in XOR, so the same call again takes it away. `scroll` turns form coordinates into
// the current port's; drawing stays inside the grown rectangle.
void DrawDropFeedback(Handle record, TbPoint inForm, TbPoint scroll);

// What drags ask of the list engine and of plug-in areas; until they answer, lists
// have no rows and areas give no answer (0).
struct DragServices {
    // A hierarchical list's first visible row (from 0), its row count and row height.
    std::function<bool(Handle record, int32_t* firstVisible, int32_t* count, int32_t* rowHeight)> ListGeometry =
        [](Handle, int32_t*, int32_t*, int32_t*) { return false; };
    // A plug-in area asked with what = 84 (the drag record), 80 (may it drop), 83 (its
    // own feedback) or 81 (the default feedback): its answer.
    std::function<uint16_t(Handle area, int16_t what, TbPoint where)> AskArea = [](Handle, int16_t, TbPoint) {
        return uint16_t(0);
    };
    // Whether an object that is no plug-in area is asked like one (an area of a dialog
    // with a routine of its own).
    std::function<bool(Handle record)> AnswersAsArea = [](Handle) { return false; };
    // A plug-in's external window: its index in the external-window table (0: not
    // one), its reference value and its drag properties.
    std::function<int32_t(TbWindow* window, int32_t* reference, VDragDropProperties* properties)> ExternalWindow =
        [](TbWindow*, int32_t*, VDragDropProperties*) { return int32_t(0); };
    // The external window's routine asked like an area.
    std::function<uint16_t(TbWindow* window, int16_t what, TbPoint where)> AskExternalWindow =
        [](TbWindow*, int16_t, TbPoint) { return uint16_t(0); };
    // A structure-editor window's design record (null: not one), its window routine
    // (message 11: the element under the point, 0 refuses; 12: the feedback of a type)
    // and the drop handed to it (process, first value of the properties, item).
    std::function<void*(TbWindow* window)> StructureWindow = [](TbWindow*) -> void* { return nullptr; };
    std::function<int32_t(void* record, int16_t message, TbPoint where, int16_t type)> AskStructureWindow =
        [](void*, int16_t, TbPoint, int16_t) { return int32_t(0); };
    std::function<void(void* record, int16_t process, uint32_t firstValue, int32_t item)> RecordStructureDrop =
        [](void*, int16_t, uint32_t, int32_t) {};
};
DragServices& TheDragServices();

// A plug-in area object, or an object that answers like one: a drag asks it (AskArea)
// and gives it the drop (82, at the drop's mouse in global coordinates) before the
// drop event runs.
bool IsAskedAsArea(Handle record);
inline constexpr int16_t kAreaDropMessage = 82;
// A point of the context's form in global coordinates.
TbPoint FormPointToGlobal(saisierec& context, TbPoint inForm);

// Whether a plug-in area takes the drop: 'OK' to 84 lets the object test decide;
// otherwise, once the object test passed, 'OK' to 80 accepts, 'NO' refuses, no answer
// accepts and any other answer refuses. `answered` tells whether the area answered.
bool PluginAreaAccepts(Handle area, TbPoint where, bool objectAccepts, bool* answered);

// Whether the object takes the drag: its settings accept it and its method (form event
// 21 enabled) answers 0.
bool ObjectAcceptsDrag(saisierec& context, VFormObject& object, const VDragDropDragger& dragger);
// The object of the current page under the point (form coordinates) that decides the
// drop, and whether it accepts; null when no droppable object lies there.
VFormObject* FindDropObject(saisierec& context, TbPoint point, const VDragDropDragger& dragger, bool* accepts);

// Where a drag started.
struct DragSource {
    Handle record = nullptr;
    int32_t element = -1;
    saisierec* context = nullptr;
    int16_t process = 0;
};
// Fills the target's drop record (drop pending, the object and element dropped on, the
// mouse, the source); nothing when the source object is dropped on itself at the
// element it started from. Answers whether a drop was recorded.
bool RecordDrop(saisierec& target, Handle targetRecord, int32_t element, TbPoint mouse, const DragSource& source);

// A drag from an object, tracked while the button is down (kind 1024 from objects):
// the target's entry context with the drop recorded, or null (released before the
// threshold, or no object took it).
// `dragged` (may be null) tells whether the mouse moved far enough for a drag.
saisierec* BeginObjectDrag(Handle record, saisierec& context, const TbEventRecord& mouseDown, int16_t kind,
    bool* dragged = nullptr);
// A drag a plug-in's external window starts itself (no threshold): the drop record's
// entry context, or null.
saisierec* BeginExternalAreaDrag(TbWindow* window, int32_t reference, const TbEventRecord& mouseDown, int16_t kind);
// Record entry's start: a click on a drag source of an entry form begins a drag.
void StartObjectDrags();

// The framework's drag properties of structure-editor drops: option 0x400 and the one
// flavour "__OBJECT7Q__" (drag flags 0, drop flags 1).
void MakeStructureDragProperties(VDragDropProperties* out);
