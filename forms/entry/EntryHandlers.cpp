// The handlers of the entry events handed on by the dispatcher.
#include "forms/entry/EntryHandlers.h"

#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/StandardActions.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject.h"

#include <cstring>
#include <vector>

namespace {

// Builds the single table of callbacks through which entry code reaches work that can be replaced
// at run time. Every member gets a callable here, so callers invoke them without testing for an
// empty one. The accessor makes one static copy on its first call and hands out a reference to it,
// so a routine stored in a member is what later callers get until the reset puts a fresh table in
// its place.
EntryHandlers LeastHandlers()
{
    EntryHandlers h;
    h.Load = LoadEntryForm;
    h.Close = CloseEntryForm;
    h.NextRecord = NextRecordInForm;
    h.RecordDone = RecordDoneInForm;
    h.MouseDown = MouseDownInEntry;
    h.Activate = ActivateEventInEntry;
    h.Idle = IdleInEntry;
    h.Update = [](saisierec& context, TbEventRecord&) { context.DrawNow(); };
    h.RefreshDisplay = RefreshEntryDisplay;
    h.HandleWindowResize = [](saisierec& context, int16_t runEventNow, int16_t force) {
        HandleWindowResize(context, runEventNow != 0, force != 0);
    };
    h.MenuCommand = MenuCommandInEntry;
    h.ApplicationEvent = ApplicationEventInEntry;
    h.GoToPage = [](saisierec& context, int16_t page) { context.SetCurrentPage(page); };
    // With no object under the drop the form event still runs, with a null object, so the form
    // itself hears of it.
    h.RunDropEvent = [](saisierec& context) {
        VFormObject* object = context.drop_.droppedOn ? RuntimeObjectOf(context.drop_.droppedOn) : nullptr;
        // An area takes the drop itself first, where the mouse let it go.
        if (object && IsAskedAsArea(object->Record()))
            TheDragServices().AskArea(object->Record(), kAreaDropMessage,
                                      FormPointToGlobal(context, context.drop_.mouse));
        context.ExecuteEvent(kFormEventDrop, 0, object, nullptr, false);
    };
    h.ResetFieldChangeMarks = ResetFieldChangeMarks;
    h.MandatoryFieldEmpty = CheckMandatoryFields;
    h.ComputeActionStates = ComputeActionStates;
    h.RefreshActionButtons = RefreshActionButtons;
    h.ForwardToNestedEntry = [](saisierec& context, TbEventRecord&) { (void)context; };
    h.SubformContextOf = [](VFormObject*) -> VFormContext* { return nullptr; };
    h.HasListPart = [](saisierec&) { return false; };
    h.IsListKey = [](saisierec&, const TbEventRecord&) { return false; };
    h.ListKey = [](saisierec&, TbEventRecord&) {};
    h.ListAction = [](saisierec&) {};
    h.ListMoveFocus = [](saisierec&, bool) {};
    // Answers true because ValidateCurrentObject returns this value in list mode; false would keep
    // an accept key from ending the entry.
    h.ListValidate = [](saisierec&, int16_t) { return true; };
    return h;
}

} // namespace

EntryHandlers& TheEntryHandlers()
{
    static EntryHandlers handlers = LeastHandlers();
    return handlers;
}

// Assigns into the same static object, so a reference taken earlier stays usable and sees the
// least handlers.
void ResetEntryHandlers() { TheEntryHandlers() = LeastHandlers(); }
