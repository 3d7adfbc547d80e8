// The record-entry context: construction, the form context operations it overrides
// and its small operations.
#include "forms/entry/saisierec.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/NavigationPalette.h"

#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "language/code/FieldReferences.h"
#include "engine/records/CacheHeap.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t gPluginAreaEventCode = 19;

} // namespace

// The form context is a virtual base, so this initialiser for it runs only when saisierec itself
// is the most derived class; a class derived from it must pass the table to VFormContext itself.
// The form is installed before the entry fields are set.
saisierec::saisierec(Handle form, bool constructBase, Handle table) : VFormContext(table, false)
{
    if (constructBase && form)
        InstallForm(form);
    InitEntryFields(form);
}

saisierec::saisierec(void* dialog, bool) : VFormContext(nullptr, false)
{
    InitEntryFields(nullptr);
    dialog_ = dialog;
}

// Reads the table through Table(), so the base must already hold it. A missing table or a number
// of 0 or below gives entry table 1. The handle passed in is not used.
void saisierec::InitEntryFields(Handle)
{
    const int16_t table = Table() ? FieldArrayTableNumber(Table()) : int16_t(0);
    entryTable_ = table > 0 ? table : 1;
    remoteAtStart_ = CurrentEntryProcess().remoteMode;
}

// Gives up the retained focus reference and the owned objects and handles. The process's two
// context pointers are cleared only where they still name this context, so another context that
// has since taken either place keeps it.
saisierec::~saisierec()
{
    if (objectToFocus_)
        objectToFocus_->Release();
    objectToFocus_ = nullptr;
    delete deferredObject_;
    delete nested_;
    delete navigationPalette_;
    DisposeExternalControls(*this);
    DisposeHandleAndClear(&perFieldValues_);
    DisposeHandleAndClear(&editCopy_);
    EntryProcessGlobals& process = CurrentEntryProcess();
    if (process.currentEntryContext == this)
        process.currentEntryContext = nullptr;
    if (process.frontDialogContext == this)
        process.frontDialogContext = nullptr;
    ForgetEntryWindowHandlers(this);
}

// The base's answer comes first; after it, a context with a dialog is never passive, even during
// an event or a modal alert. Any other is passive while an event runs in it or when another window
// of the process's stack is in front; an empty stack does not make it so.
bool saisierec::IsPassive() const
{
    if (VFormContext::IsPassive())
        return true;
    if (dialog_)
        return false;
    if (eventDepth_ != 0 || CurrentEntryProcess().inModalAlert)
        return true;
    TbWindow* top = FrontWindowOfProcessStack();
    return top && top != EntryWindow();
}

TbWindow* FrontWindowOfProcessStack()
{
    const std::vector<TbWindow*> stack = ProcessWindowStack(CurrentProcessNumber());
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (std::find(stack.begin(), stack.end(), w) != stack.end())
            return w;
    return nullptr;
}

void saisierec::Draw(const TbRect* updateRect)
{
    ChangeUpdateLock(false);
    // The form is drawn first so that the palette lies over it; both fall between the two lock
    // changes.
    VFormContext::Draw(updateRect);
    if (ANavigator* palette = NavigationPaletteOf(*this))
        palette->DrawPalette();
    ChangeUpdateLock(true);
}

TbWindow* saisierec::EntryWindow() const { return entryWindow_ ? entryWindow_ : GetToolboxWindow(); }

void saisierec::KeepEditCopy(Handle value)
{
    if (fieldEdited_)
        ReleaseEditCopy();
    if (!value)
        return;
    // The duplication replaces the handle it is given, so it works on a local one and the caller's
    // value stays the caller's. If it fails, no copy is kept and the field does not count as
    // edited.
    Handle copy = value;
    if (TbHandleDuplicate(&copy) == noErr) {
        editCopy_ = copy;
        fieldEdited_ = 1;
    }
}

// The result tells whether a copy was held, not whether the field was marked edited: after
// SetFieldEdited(true) alone it is false.
bool saisierec::ReleaseEditCopy()
{
    const bool had = editCopy_ != nullptr;
    DisposeHandleAndClear(&editCopy_);
    fieldEdited_ = 0;
    return had;
}

VFormObject* saisierec::CurrentObject() const { return currentObject_ ? RuntimeObjectOf(currentObject_) : nullptr; }

VFormObject* saisierec::CurrentEntryObject() const
{
    if (!currentObject_ || formrec::Kind(currentObject_) == formrec::kKindSubform)
        return nullptr;
    return RuntimeObjectOf(currentObject_);
}

VFormObject* saisierec::CurrentControl() const
{
    if (!currentObject_)
        return nullptr;
    const uint8_t kind = formrec::Kind(currentObject_);
    return kind == formrec::kKindField || kind == formrec::kKindActive ? RuntimeObjectOf(currentObject_) : nullptr;
}

void saisierec::SetObjectToFocus(VFormObjectRef* reference)
{
    SetObjectToFocus(reference, -1);
    // The call above marks an element as given, so the mark must be cleared after it, not before.
    elementGiven_ = 0;
}

void saisierec::SetObjectToFocus(VFormObjectRef* reference, int32_t element)
{
    // Retained before the old one is released: if both are the same reference, releasing first
    // could destroy it.
    if (reference)
        reference->Retain();
    if (objectToFocus_)
        objectToFocus_->Release();
    objectToFocus_ = reference;
    elementToFocus_ = element;
    elementGiven_ = 1;
}

void saisierec::ClearVisitedObjects(int32_t value)
{
    std::memset(touchedTables_, 0, sizeof touchedTables_);
    for (VFormObject* object : Objects())
        if (object)
            object->SetStateFlags(uint16_t(value));
}

void saisierec::SetAllObjectsState(int32_t value)
{
    for (VFormObject* object : Objects())
        if (object)
            object->SetStateFlags(uint16_t(value));
}

int32_t saisierec::TimerDelay() const
{
    // Periods 1 to 4 pass unchanged and all others but 0 and -1 give 5: 3 stays 3, 60 becomes 5,
    // and so does -2.
    if (timerPeriod_ == -1 || timerPeriod_ == 0)
        return 0;
    if (timerPeriod_ >= 1 && timerPeriod_ <= 4)
        return timerPeriod_;
    return 5;
}

void SetPluginAreaEventCode(uint8_t code) { gPluginAreaEventCode = code; }
uint8_t PluginAreaEventCode() { return gPluginAreaEventCode; }

saisierec* CurrentEntryContext(saisierec* processContext)
{
    if (processContext)
        return processContext;
    EntryProcessGlobals& process = CurrentEntryProcess();
    return process.frontDialogContext ? process.frontDialogContext : process.currentEntryContext;
}
