// The form runtime's start: the services of the lower layers that it fills.
#include "forms/listbox/ListBoxCommands.h"
#include "forms/runtime/FormObjectCommands.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormObject_List.h"
#include "forms/runtime/VFormObject_Subform.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/Splitters.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/services/EntryServices.h"
#include "engine/services/EngineServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "support/resources/FormResources.h"
#include "support/services/FormServices.h"
#include "toolbox/Memory.h"

#include <set>

namespace {

// One page's chain from its first record: each text object's font number renumbered.
void RenumberChainFonts(Handle first, const std::function<int16_t(int16_t)>& renumber)
{
    // Stops at a record seen before, which ends a circular chain and keeps a font number from
    // being renumbered twice.
    std::set<Handle> seen;
    for (Handle h = first; h && TbHandleIsValid(h) && seen.insert(h).second; h = formrec::Next(h)) {
        const int32_t offset = formrec::FontOffset(formrec::Kind(h));
        // Offset 0 marks a kind without a font number. The two bytes must lie inside the record:
        // offset 40 needs a size of at least 42.
        if (offset != 0 && offset + 2 <= formrec::Size(h))
            formrec::SetWord(h, offset, renumber(formrec::Word(h, offset)));
    }
}

// The object records of a form by their position in the walk of every page.
Handle ObjectAt(Handle form, int32_t index)
{
    Handle found = nullptr;
    int32_t i = 0;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        // Positions start at 0, and returning false ends the walk at the match. A negative index
        // or one past the end gives null after a full walk. Each call starts from the first object
        // again, so visiting a whole form by index takes time quadratic in its objects.
        if (i++ == index)
            found = h;
        return found == nullptr;
    });
    return found;
}

} // namespace

// Fills the function slots through which lower layers reach the form runtime without depending on
// it. StopFormRuntime gives each slot assigned here its default value again, so a slot added here
// needs its line there.
void StartFormRuntime()
{
    RegisterFormProcessSlot();
    TheFormServices().DrawTextBox = DrawTextBox;
    // Adapts the argument order: the service passes the width third, MeasureTextBox takes it last.
    TheFormServices().MeasureTextBox = [](const char* text, int32_t length, int32_t width, int16_t* widest,
                                          int16_t* height) { MeasureTextBox(text, length, widest, height, width); };
    RegisterControlObjectClass();
    RegisterSubformObjectClass();
    RegisterListBoxClass();
    FillListBoxOperations();
    RegisterListBoxCommands();
    RegisterFormObjectCommands();
    TheFormServices().RunEventMethods = [](void* context, int16_t event) -> int16_t {
        // Without a context no method runs and the answer is 0.
        return context ? static_cast<VFormContext*>(context)->RunEventMethods(event, false) : int16_t(0);
    };
    TheFormServices().TableForms = [](int16_t table, int32_t* input, int32_t* output) {
        TableFormIds(table, input, output);
    };
    TheFormResourceServices().RenumberChainFonts = RenumberChainFonts;
    gEngineSave.RunFormEventMethods = [](void* context, int16_t event) {
        if (context)
            static_cast<VFormContext*>(context)->RunEventMethods(event, false);
    };
    gInterpreterServices.ExecutionPhase = [] { return CurrentFormProcess().currentEvent; };
    // The method code's walk over a form's objects (finding the object of a method).
    gMethodCodeServices.LoadFormResource = [](int16_t, int16_t formId) -> Handle {
        // The first argument is ignored; the form id alone selects the record.
        Handle form = ReadFormRecord(formId, nullptr, nullptr);
        // A damaged form is freed here, because the caller gets null and would have nothing to
        // release.
        if (form && !formrec::IsSoundForm(form)) {
            formrec::FreeForm(form, nullptr);
            return nullptr;
        }
        return form;
    };
    gMethodCodeServices.FormObjectCount = [](Handle form) {
        int32_t n = 0;
        formrec::ForEachObject(form, [&](Handle, int32_t) {
            ++n;
            return true;
        });
        return n;
    };
    gMethodCodeServices.FormObjectAt = [](Handle form, int32_t index) -> const uint8_t* {
        // The pointer leads into the record itself, not to a copy, so it must not be used after
        // ReleaseForm has freed the form.
        Handle h = ObjectAt(form, index);
        return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
    };
    gMethodCodeServices.ReleaseForm = [](Handle form) { formrec::FreeForm(form, nullptr); };
    TheFormServices().RunStylesDialog = EditStyleSheets;
    StartPluginAreas();
    FillListObjectServices();
    TheEventEnablingServices().SplitterMoveBy = [](Handle splitter, int16_t offset) {
        // The cast yields null for a splitter without a runtime object or with one of another
        // class, and the move is then ignored.
        if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(splitter)))
            SplitterMoveBy(*control, offset);
    };
}

// Each slot is set back from a freshly built service structure, so it gets that structure's
// default member value, whatever that is, and no longer leads into the form runtime.
void StopFormRuntime()
{
    TheFormServices().DrawTextBox = FormServices {}.DrawTextBox;
    TheFormServices().MeasureTextBox = FormServices {}.MeasureTextBox;
    TheFormServices().RunEventMethods = FormServices {}.RunEventMethods;
    TheFormServices().TableForms = FormServices {}.TableForms;
    TheFormResourceServices().RenumberChainFonts = FormResourceServices {}.RenumberChainFonts;
    gEngineSave.RunFormEventMethods = EngineSaveServices {}.RunFormEventMethods;
    gInterpreterServices.ExecutionPhase = InterpreterServices {}.ExecutionPhase;
    // One default structure serves the four slots below; other members of gMethodCodeServices keep
    // their values.
    const MethodCodeServices least;
    gMethodCodeServices.LoadFormResource = least.LoadFormResource;
    gMethodCodeServices.FormObjectCount = least.FormObjectCount;
    gMethodCodeServices.FormObjectAt = least.FormObjectAt;
    gMethodCodeServices.ReleaseForm = least.ReleaseForm;
    TheEventEnablingServices().SplitterMoveBy = EventEnablingServices {}.SplitterMoveBy;
    StopPluginAreas();
    ClearListObjectServices();
    TheFormServices().RunStylesDialog = FormServices {}.RunStylesDialog;
    // The list box operations are replaced as a whole, not slot by slot.
    TheListBoxOperations() = ListBoxOperations {};
    UnregisterListBoxCommands();
    UnregisterFormObjectCommands();
}
