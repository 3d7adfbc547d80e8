// The least handlers of the entry events handed on by the dispatcher.
#include "forms/entry/EntryHandlers.h"

#include "forms/entry/EntryKeys.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject.h"

#include <cstring>
#include <vector>

namespace {

void EndCurrentEntry(saisierec& context)
{
    if (VFormObject* current = context.CurrentEntryObject())
        current->DoEndEntry(false);
}

EntryHandlers LeastHandlers()
{
    EntryHandlers h;
    h.Load = [](saisierec& context, TbEventRecord&) {
        if (!context.Form())
            return;
        context.RunEventMethods(kFormEventLoad, false);
        SetInitialFocus(context, nullptr);
    };
    h.Close = [](saisierec& context, TbEventRecord&) {
        EndCurrentEntry(context);
        if (context.Form() && !context.withoutRecord_)
            context.RunEventMethods(kFormEventClose, false);
    };
    h.NextRecord = [](saisierec&, TbEventRecord&) {};
    h.RecordDone = [](saisierec& context, TbEventRecord&) { EndCurrentEntry(context); };
    h.MouseDown = [](saisierec&, TbEventRecord&) {};
    h.Activate = [](saisierec&, TbEventRecord&) {};
    // The least idle work: every object of the form does its own (the caret blinks).
    h.Idle = [](saisierec& context, TbEventRecord&) {
        if (!context.Form())
            return;
        const std::vector<VFormObject*> objects = context.Objects();
        for (VFormObject* object : objects)
            object->DoIdle();
    };
    h.Update = [](saisierec& context, TbEventRecord&) { context.DrawNow(); };
    h.RefreshDisplay = [](saisierec& context) { context.RefreshObjects(); };
    h.HandleWindowResize = [](saisierec&, int16_t, int16_t) {};
    h.MenuCommand = [](saisierec&, int32_t) {};
    h.ApplicationEvent = [](saisierec&, TbEventRecord&) {};
    h.GoToPage = [](saisierec& context, int16_t page) { context.SetCurrentPage(page); };
    h.RunDropEvent = [](saisierec& context) {
        VFormObject* object = context.drop_.droppedOn ? RuntimeObjectOf(context.drop_.droppedOn) : nullptr;
        context.ExecuteEvent(kFormEventDrop, 0, object, nullptr, false);
    };
    h.ResetFieldChangeMarks = [](saisierec&) {};
    h.MandatoryFieldEmpty = [](saisierec&) { return false; };
    h.ComputeActionStates = [](saisierec&, uint8_t* states) { std::memset(states, 1, 34); };
    h.RefreshActionButtons = [](saisierec&) {};
    h.ForwardToNestedEntry = [](saisierec& context, TbEventRecord&) { (void)context; };
    h.SubformContextOf = [](VFormObject*) -> VFormContext* { return nullptr; };
    h.HasListPart = [](saisierec&) { return false; };
    h.IsListKey = [](saisierec&, const TbEventRecord&) { return false; };
    h.ListKey = [](saisierec&, TbEventRecord&) {};
    h.ListAction = [](saisierec&) {};
    h.ListMoveFocus = [](saisierec&, bool) {};
    h.ListValidate = [](saisierec&, int16_t) { return true; };
    return h;
}

} // namespace

EntryHandlers& TheEntryHandlers()
{
    static EntryHandlers handlers = LeastHandlers();
    return handlers;
}

void ResetEntryHandlers() { TheEntryHandlers() = LeastHandlers(); }
