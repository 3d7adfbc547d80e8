// Record entry's start and release.
#include "forms/entry/RecordEntryStart.h"

#include "forms/entry/EntryControlServices.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "language/services/DispatcherServices.h"

void StartRecordEntry()
{
    RegisterEntryProcessSlot();
    StartEntryControlServices();
    gDispatcherServices.CurrentFormContext = []() -> FormContextWords* {
        saisierec* context = CurrentEntryContext(nullptr);
        if (!context)
            return nullptr;
        context->dispatcherWords_.currentPage = int16_t(context->CurrentPage());
        return &context->dispatcherWords_;
    };
    gDispatcherServices.RefreshEntryContext = [] {
        if (saisierec* context = CurrentEntryContext(nullptr))
            TheEntryHandlers().RefreshDisplay(*context);
    };
}

void StopRecordEntry()
{
    const DispatcherServices defaults;
    gDispatcherServices.CurrentFormContext = defaults.CurrentFormContext;
    gDispatcherServices.RefreshEntryContext = defaults.RefreshEntryContext;
    ResetEntryHandlers();
    StopEntryControlServices();
    CurrentEntryProcess() = EntryProcessGlobals {};
}
