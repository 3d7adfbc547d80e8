// The form runtime's start: the services of the lower layers that it fills.
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "engine/services/EngineServices.h"
#include "support/resources/FormResources.h"
#include "support/services/FormServices.h"
#include "toolbox/Memory.h"

#include <set>

namespace {

// One page's chain from its first record: each text object's font number renumbered.
void RenumberChainFonts(Handle first, const std::function<int16_t(int16_t)>& renumber)
{
    std::set<Handle> seen;
    for (Handle h = first; h && TbHandleIsValid(h) && seen.insert(h).second; h = formrec::Next(h)) {
        const int32_t offset = formrec::FontOffset(formrec::Kind(h));
        if (offset != 0 && offset + 2 <= formrec::Size(h))
            formrec::SetWord(h, offset, renumber(formrec::Word(h, offset)));
    }
}

} // namespace

void StartFormRuntime()
{
    RegisterFormProcessSlot();
    TheFormServices().RunEventMethods = [](void* context, int16_t event) -> int16_t {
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
}

void StopFormRuntime()
{
    TheFormServices().RunEventMethods = FormServices {}.RunEventMethods;
    TheFormServices().TableForms = FormServices {}.TableForms;
    TheFormResourceServices().RenumberChainFonts = FormResourceServices {}.RenumberChainFonts;
    gEngineSave.RunFormEventMethods = EngineSaveServices {}.RunFormEventMethods;
}
