// What the form runtime asks of the subsystems built after it: the debugger's call
// stack and its pending window, and the structure settings that method runs read.
// Header only: each subsystem fills its entries when it starts; until then call
// descriptors are dropped, no debugger window is pending, table methods run from
// forms and method code stays loaded between runs.
#pragma once

#include "language/code/CodeDescriptors.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

class VFormContext;

struct FormRuntimeServices {
    // The form of the process's current entry context (record entry's), null for none:
    // where the commands on objects by reference look without a context of their own.
    std::function<VFormContext*()> CurrentEntryForm = []() -> VFormContext* { return nullptr; };
    // The process's call stack (the debugger's): a pushed descriptor belongs to it.
    std::function<void(ACodeDesc* descriptor)> PushCallDescriptor = [](ACodeDesc* descriptor) { delete descriptor; };
    std::function<void()> PopCallDescriptor = [] {};
    // Closes a pending debugger window of the process after an event's methods ran;
    // its answer is the answer of RunEventMethods.
    std::function<int16_t()> CloseProcessDebugWindow = []() -> int16_t { return 0; };
    // The structure's compatibility settings.
    std::function<bool()> RunTableMethodsFromForms = [] { return true; };
    std::function<bool()> KeepNoMethodCodeLoaded = [] { return false; };
    // A picture of page 1 of the table's form (its 1-based index in the table's form
    // list) at that size, the caller's handle; null for none. The form choosers show
    // it; until the design environment fills it there is none.
    std::function<Handle(int16_t table, int16_t formIndex, int16_t width, int16_t height)> FormPreviewPicture =
        [](int16_t, int16_t, int16_t, int16_t) -> Handle { return nullptr; };
    // The form editor's size dialog, started from `current` (12 when not 1 to 127):
    // the size, or -1000 when cancelled. Without the form editor there is no dialog.
    std::function<int16_t(int16_t current)> ChooseAnotherSize = [](int16_t) -> int16_t { return -1000; };
};

inline FormRuntimeServices& TheFormRuntimeServices()
{
    static FormRuntimeServices services;
    return services;
}
