/*
 * Plugs record-entry behaviour into the shared ControlServices table, through which form controls
 * reach filters, text editing, value checks, choice lists and dialog drawing.
 * StartEntryControlServices fills the slots with the helpers above it and with small lambdas;
 * StopEntryControlServices puts default values back in the same slots. A control's filter text is
 * compiled into a VEntryFilter, and the key, text, click and paste hooks then look that compiled
 * filter up again on the control at each call. State lives in the control, its context and its
 * record, so the helpers keep nothing between calls.
 */
#include "forms/entry/EntryControlServices.h"

#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/EntryFilters.h"
#include "forms/entry/ValueChecks.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/windows/VDial7Q.h"
#include "language/code/FieldReferences.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// The cast gives null both when the control has no filter and when its filter is of another class,
// so the hooks below pass a null handle on in those cases. The handle is borrowed from the filter:
// callers here don't dispose it.
Handle CompiledFilterOf(VFormObject_Control& control)
{
    auto* filter = dynamic_cast<VEntryFilter*>(control.EntryFilter());
    return filter ? filter->GetFilter() : nullptr;
}

// Returns a newly allocated filter, or null when the control has no filter text or the text
// compiles to no groups. Null therefore means unfiltered entry, and a field's declared length is
// then not applied here.
VInputFilter* MakeEntryFilter(VFormObject_Control& control)
{
    uint8_t text[256];
    control.GetFilterText(text);
    if (text[0] == 0)
        return nullptr;
    auto* filter = new VEntryFilter(text);
    Handle compiled = filter->GetFilter();
    if (FilterGroupCount(compiled) == 0) {
        delete filter;
        return nullptr;
    }
    // An alphanumeric field without a mask holds at most its declared length.
    int16_t table = 0, field = 0;
    if (!IsMaskedFilter(compiled) && control.GetFieldSource(&table, &field, nullptr)) {
        const uint8_t* d = FieldDescriptorAt(TableFieldArrayOf(table), field);
        if (d && d[kFdType] == kFieldAlpha) {
            int16_t length = 0;
            // The descriptor is a plain byte array, so the 16-bit length is copied out rather than
            // read through a cast pointer, which could be misaligned.
            std::memcpy(&length, d + kFdAlphaLength, 2);
            if (length > 0)
                SetFilterPosition(compiled, length);
        }
    }
    return filter;
}

// Gives -1 for a control with no field behind it; otherwise the current record of the field's own
// table, which need not be the form's table.
int32_t CurrentRecordOf(VFormObject_Control& control)
{
    int16_t table = 0, field = 0;
    if (!control.GetFieldSource(&table, &field, nullptr))
        return -1;
    return TableState(table).currentRecord;
}

// An area of a dialog is drawn by the routine its dialog set for it.
bool DrawDialogArea(VFormObject& control, const TbRect&)
{
    VFormContext* context = control.Context();
    void* owner = context ? context->GetDialog() : nullptr;
    // A control's context may hold no dialog itself while its entry context does, so both are
    // tried before giving up.
    if (!owner && context && context->GetEntryContext())
        owner = context->GetEntryContext()->GetDialog();
    if (!owner)
        return false;
    auto* dialog = static_cast<DialogHandle>(owner);
    uint8_t name[256];
    formrec::Name(control.Record(), formrec::kActiveVariableOffset, name);
    // Names are length-prefixed: the bytes 3, 'a', 'b', 'c' become "abc". The 256-byte buffer
    // holds the length byte and up to 255 characters.
    const std::string area(reinterpret_cast<const char*>(name + 1), name[0]);
    DialogAreaRoutine routine = DialogAreaProc(dialog, area.c_str());
    if (!routine)
        return false;
    routine(dialog, kDialogAreaDrawMessage, DialogAreaObjectData(dialog, area.c_str()));
    return true;
}

// The choice list an entry area offers: its entry properties' list, else a field's own.
int16_t OfferedChoiceList(VFormObject_Control& control)
{
    // The properties' list wins only when its flag byte is set and its number is above 0;
    // otherwise the search goes on to the field's descriptor.
    if (Handle props = control.EntryPropertiesIfAny(); props && (*props)[formrec::kEntryHasChoiceListOffset] != 0) {
        int16_t number = -1;
        std::memcpy(&number, *props + formrec::kEntryChoiceListOffset, 2);
        if (number > 0)
            return number;
    }
    int16_t table = 0, field = 0;
    if (!control.IsField() || !control.GetFieldSource(&table, &field, nullptr))
        return 0;
    const uint8_t* d = FieldDescriptorAt(TableFieldArrayOf(table), field);
    if (!d)
        return 0;
    uint16_t flags = 0;
    int16_t number = -1;
    std::memcpy(&flags, d + kFdFlags, 2);
    std::memcpy(&number, d + kFdChoiceList, 2);
    // Both conditions count: number 12 with the flag set gives 12, while 12 with the flag clear,
    // or -1 with it set, gives 0, meaning no list.
    return (flags & kFieldFlagChoiceList) != 0 && number > 0 ? number : 0;
}

// Record entry shows the area's choice list as entry begins: the item chosen goes into
// the editor as if typed, checked and stored when the entry ends. A dialog's areas, and
// a run where nobody can answer, offer none.
void OfferChoiceList(VFormObject_Control& control)
{
    VFormContext* context = control.Context();
    if (!context || context->GetDialog() || DialogsUnattended())
        return;
    if (!control.IsField() && control.Subtype() != kCtlEnterable)
        return;
    const int16_t number = OfferedChoiceList(control);
    if (number <= 0)
        return;
    uint8_t chosen[256] = {};
    // An empty choice is treated like none, so the editor's present text stays.
    if (ChooseFromChoiceList(number, chosen) && chosen[0] != 0)
        control.ReplaceEditorText(std::string(reinterpret_cast<const char*>(chosen + 1), chosen[0]));
}

} // namespace

void StartEntryControlServices()
{
    ControlServices& s = TheControlServices();
    s.DrawArea = DrawDialogArea;
    s.MakeEntryFilter = MakeEntryFilter;
    s.NewClassicEditor = NewClassicEntryEditor;
    s.FilteredClassicKey = [](VFormObject_Control& control, TbTextEdit* edit, const TbEventRecord& key) {
        // The low byte of a key event's message is the character: 0x2441 passes 0x41, 'A'.
        return FilteredTextEditKey(uint8_t(key.message & 0xFF), edit, key.modifiers, CompiledFilterOf(control));
    };
    s.FilteredClassicText = [](VFormObject_Control& control, TbTextEdit* edit, const std::string& text) {
        ApplyFilterToTextEdit(text.data(), int32_t(text.size()), edit, CompiledFilterOf(control), false);
    };
    s.ShowValueInClassic = [](VFormObject_Control& control, TbTextEdit* edit) {
        if (!control.Record())
            return false;
        ShowObjectValue(control.Record(), edit);
        return true;
    };
    s.FilteredClassicClick = [](VFormObject_Control& control, TbTextEdit* edit) {
        PlaceTextEditCaretInMask(edit, CompiledFilterOf(control));
    };
    s.FilteredClassicPaste = [](VFormObject_Control& control, TbTextEdit* edit) {
        return FilteredTextEditPaste(edit, CompiledFilterOf(control));
    };
    s.AcceptEnteredText = [](VFormObject_Control& control, bool quiet, const std::string& text) {
        // The record is looked up at the moment of acceptance, so it follows the table's current
        // record; a control without a field passes -1.
        return AcceptEnteredText(control, quiet, CurrentRecordOf(control), text);
    };
    s.FillFromChoiceList = [](VFormObject_Control& control) {
        FillObjectArrayFromList(control);
        AttachChoiceListToListObject(control);
    };
    s.ObjectGoing = [](VFormObject_Control& control) { ReleaseObjectList(control.Record()); };
    s.OfferChoiceList = OfferChoiceList;
    s.EnteredText = [](VFormObject_Control& control, const std::string& text) {
        return StripFilterLiterals(text, CompiledFilterOf(control));
    };
    s.ShownThroughFilter = [](VFormObject_Control& control, const std::string& text) {
        uint8_t filter[256];
        control.GetFilterText(filter);
        if (filter[0] == 0)
            return text;
        // Compiles a filter of its own from the text, so a value can be shown even when the
        // control has no entry filter object. This handle belongs to the lambda and must be
        // disposed after the merge, which still reads it. Without a mask the text comes back
        // unchanged.
        Handle compiled = CompileEntryFilterText(filter, nullptr);
        std::string shown = text;
        if (IsMaskedFilter(compiled))
            shown = MergeIntoMask(FilterMask(compiled), text, compiled, nullptr);
        TbHandleDispose(compiled);
        return shown;
    };
}

void StopEntryControlServices()
{
    ControlServices& s = TheControlServices();
    // A default-constructed table supplies the values to restore. A slot newly set in
    // StartEntryControlServices needs a matching line here, or it would keep pointing at this code
    // after the stop.
    const ControlServices defaults;
    s.MakeEntryFilter = defaults.MakeEntryFilter;
    s.DrawArea = defaults.DrawArea;
    s.NewClassicEditor = defaults.NewClassicEditor;
    s.FilteredClassicKey = defaults.FilteredClassicKey;
    s.FilteredClassicText = defaults.FilteredClassicText;
    s.ShowValueInClassic = defaults.ShowValueInClassic;
    s.FilteredClassicPaste = defaults.FilteredClassicPaste;
    s.FilteredClassicClick = defaults.FilteredClassicClick;
    s.AcceptEnteredText = defaults.AcceptEnteredText;
    s.FillFromChoiceList = defaults.FillFromChoiceList;
    s.ObjectGoing = defaults.ObjectGoing;
    s.OfferChoiceList = defaults.OfferChoiceList;
    // With ObjectGoing back at its default, controls that go away later no longer reach
    // ReleaseObjectList, so the lists are released together here.
    ReleaseObjectLists();
    s.EnteredText = defaults.EnteredText;
    s.ShownThroughFilter = defaults.ShownThroughFilter;
    ResetValueCheckServices();
}
