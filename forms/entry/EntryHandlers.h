// The handlers of the entry events that the dispatcher hands on: opening and closing
// a form, the mouse, activation and idle work, redraw and resize, the standard actions
// and the mandatory check, menu commands and application events, nested entry and the
// list part of a list form. Each is a member of one table so that the entry routines
// built later put their own in; until then each does the least that keeps an entry
// running (below, member by member).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

class saisierec;
class VFormContext;
class VFormObject;
struct TbEventRecord;

struct EntryHandlers {
    // Load (kind 16): form event 1 for every object, the table and the form, then the
    // initial focus.
    std::function<void(saisierec&, TbEventRecord&)> Load;
    // Close, next record, record done (17, 21, 22): the current object ends its entry.
    std::function<void(saisierec&, TbEventRecord&)> Close;
    std::function<void(saisierec&, TbEventRecord&)> NextRecord;
    std::function<void(saisierec&, TbEventRecord&)> RecordDone;
    // Mouse down (1): the enabled object under the point takes the focus and the click.
    std::function<void(saisierec&, TbEventRecord&)> MouseDown;
    // Activate (8, 38) and the idle work (18): nothing.
    std::function<void(saisierec&, TbEventRecord&)> Activate;
    std::function<void(saisierec&, TbEventRecord&)> Idle;
    // Update (6): the form is drawn in its window.
    std::function<void(saisierec&, TbEventRecord&)> Update;
    // RefreshDisplay: the objects are refreshed.
    std::function<void(saisierec&)> RefreshDisplay;
    // HandleWindowResize(context, mode, flags): nothing.
    std::function<void(saisierec&, int16_t, int16_t)> HandleWindowResize;
    // Menu command (36) and application event (40): nothing.
    std::function<void(saisierec&, int32_t command)> MenuCommand;
    std::function<void(saisierec&, TbEventRecord&)> ApplicationEvent;
    // GoToPage: the page becomes current.
    std::function<void(saisierec&, int16_t page)> GoToPage;
    // RunDropEvent: form event 16 for the dropped-on object.
    std::function<void(saisierec&)> RunDropEvent;
    // The per-field change marks (kind 31 and the leave event): nothing.
    std::function<void(saisierec&)> ResetFieldChangeMarks;
    // A mandatory field is empty: false.
    std::function<bool(saisierec&)> MandatoryFieldEmpty;
    // The action states into 34 bytes (index 1..33): the standard actions all enabled.
    std::function<void(saisierec&, uint8_t* states)> ComputeActionStates;
    std::function<void(saisierec&)> RefreshActionButtons;
    // Nested entry: the event handed to the nested context (nothing without one).
    std::function<void(saisierec&, TbEventRecord&)> ForwardToNestedEntry;
    // The form context of an included subform object (null: none is shown).
    std::function<VFormContext*(VFormObject* subform)> SubformContextOf;
    // The list part of a list form: none.
    std::function<bool(saisierec&)> HasListPart;
    std::function<bool(saisierec&, const TbEventRecord&)> IsListKey;
    std::function<void(saisierec&, TbEventRecord&)> ListKey;
    std::function<void(saisierec&)> ListAction;
    // A focus move at the end of a list line: the line moves (nothing here).
    std::function<void(saisierec&, bool forward)> ListMoveFocus;
    // The list part ends its entry (accepting: true).
    std::function<bool(saisierec&, int16_t mode)> ListValidate;
};

// The table with the least handlers filled in.
EntryHandlers& TheEntryHandlers();
void ResetEntryHandlers();
