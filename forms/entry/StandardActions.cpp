// The standard actions, their states and the mandatory check.
#include "forms/entry/StandardActions.h"
#include "forms/entry/NavigationPalette.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/EntryServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/InterpreterServices.h"
#include "support/dialogs/AlertDialogs.h"

#include <cstring>

namespace {

// The string list whose items 1 to 5 are the fixed pieces of the mandatory-field alert;
// MandatoryAlertText uses either item 3 or item 4, not both.
constexpr int16_t kMandatoryList = 146;
constexpr int16_t kDeleteConfirmList = 27;
constexpr int16_t kDeleteConfirmItem = 11;

// Both strings are Pascal strings, with the length in byte 0, so out needs 256 bytes and a valid
// length beforehand. Text past 255 characters is cut silently: with 250 already in out, a string
// of 10 adds only 5.
void Append(StringPtr out, ConstStringPtr s)
{
    const int n = std::min<int>(s[0], 255 - out[0]);
    std::memcpy(out + 1 + out[0], s + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

void AppendItem(StringPtr out, int16_t item)
{
    uint8_t s[256] = {};
    GetIndexedString(s, kMandatoryList, item);
    Append(out, s);
}

// Fields are numbered from 1 and tried in order, so the alert names the first empty one. fieldName
// needs 32 bytes and is left untouched when the result is false.
bool MandatoryFieldEmptyIn(int16_t table, Handle fieldArray, StringPtr fieldName)
{
    const int16_t count = FieldArrayCount(fieldArray);
    for (int16_t f = 1; f <= count; ++f) {
        const uint8_t* d = FieldDescriptorAt(fieldArray, f);
        uint16_t flags = 0;
        // Copied rather than read through a cast, because the descriptor is a plain byte pointer
        // with no promise of alignment.
        std::memcpy(&flags, d + kFdFlags, 2);
        const uint8_t type = d[kFdType];
        if (type == kLvSubtable || !(flags & kFieldFlagMandatory))
            continue;
        LanguageValueRecord v;
        // A field that cannot be read is passed over, not reported as empty. The value is cleared
        // on this path as well as on the normal one.
        if (ReadFieldOperand(FieldOperand { table, f }, v) != 0) {
            ClearValue(v);
            continue;
        }
        const bool empty = FieldValueIsEmpty(type, v);
        ClearValue(v);
        if (empty) {
            std::memcpy(fieldName, d + kFdName, size_t(std::min<int>(d[kFdName], 31)) + 1);
            return true;
        }
    }
    return false;
}

} // namespace

// The field type decides how the value is read, so the two must belong together. Zero counts as
// empty for the numeric cases: a mandatory number holding 0 is reported just like a blank text.
bool FieldValueIsEmpty(uint8_t fieldType, const LanguageValueRecord& v)
{
    switch (fieldType) {
    case 0:
        // Either string form may arrive here, so the value's own type selects the accessor; a
        // value of neither form counts as filled.
        return v.type == kLvAlpha ? v.Alpha()[0] == 0 : v.type == kLvText && v.TextCount() == 0;
    case 1:
        return v.Real() == 0.0;
    case 2:
        return v.type == kLvText ? v.TextCount() == 0 : v.type == kLvAlpha && v.Alpha()[0] == 0;
    case 3:
        return v.DataSize() == 0;
    case 4:
        // All three words must be zero; a single nonzero one makes the value filled.
        return v.Get<int16_t>(2) == 0 && v.Get<int16_t>(4) == 0 && v.Get<int16_t>(6) == 0;
    case 8:
        return v.Integer() == 0;
    case 9:
    case 11:
        return v.Long() == 0;
    case 25:
        return v.Long8() == 0;
    // A type without a rule here is never empty, so a mandatory flag on such a field has no
    // effect.
    default:
        return false;
    }
}

// Joins item 1, the field, item 2, the table part and item 5. For field Name and table People the
// table part is item 4 and "[People]" when ownTable is set, else item 3 and "People". out must
// hold 256 bytes.
void MandatoryAlertText(ConstStringPtr field, ConstStringPtr table, bool ownTable, StringPtr out)
{
    out[0] = 0;
    AppendItem(out, 1);
    Append(out, field);
    AppendItem(out, 2);
    if (ownTable) {
        AppendItem(out, 4);
        const uint8_t open[] = { 1, '[' }, close[] = { 1, ']' };
        Append(out, open);
        Append(out, table);
        Append(out, close);
    } else {
        AppendItem(out, 3);
        Append(out, table);
    }
    AppendItem(out, 5);
}

bool CheckMandatoryFields(saisierec& context)
{
    // False here means the check does not apply, not that the fields were found filled.
    if (context.noMandatoryCheck_ || context.ListMode() || context.withoutRecord_)
        return false;
    const int16_t table = int16_t(context.entryTable_);
    TableEntry* entry = TableEntryOf(table);
    // Without a current record (-1) there are no field values to test.
    if (!entry || !entry->fieldArray || TableState(table).currentRecord == -1)
        return false;
    uint8_t field[32] = {};
    if (!MandatoryFieldEmptyIn(table, entry->fieldArray, field))
        return false;
    uint8_t name[256] = {};
    EngineTableName(table, name);
    uint8_t text[256];
    MandatoryAlertText(field, name, true, text);
    AlertDialog(text);
    return true;
}

// From page 3 of 5, action 8 goes to 4, 9 to 2, 10 to 1 and 11 to 5. Action 8 on the last page and
// 9 on the first do nothing.
void PageAction(int16_t action, saisierec& context)
{
    // The object being edited must validate before its page is left; a refusal keeps the page. A
    // web-served process skips this step.
    if (!CurrentEntryProcess().webServed && !ValidateCurrentObject(context, 1))
        return;
    const int32_t page = context.CurrentPage();
    const int32_t count = context.Form() ? formrec::PageCount(context.Form()) : 1;
    EntryHandlers& h = TheEntryHandlers();
    if (action == 8 && page < count)
        h.GoToPage(context, int16_t(page + 1));
    else if (action == 9 && page >= 2)
        h.GoToPage(context, int16_t(page - 1));
    else if (action == 10)
        h.GoToPage(context, 1);
    else if (action == 11)
        h.GoToPage(context, int16_t(count));
}

// False is returned only when an empty mandatory field stops actions 2 to 6; a declined
// confirmation or an unknown number still gives true. Only actions 1 to 7 break out of the switch
// to the leaving code at the end. objectRecord serves action 15 alone and may be null.
bool PerformStandardAction(int16_t action, Handle objectRecord, saisierec& context)
{
    switch (action) {
    case 1:
        context.cancelled_ = 1;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Tested before any flag changes, so a refused accept leaves the entry open as it was.
        if (TheEntryHandlers().MandatoryFieldEmpty(context))
            return false;
        context.cancelled_ = 0;
        break;
    case 7: {
        uint8_t message[256] = {};
        GetIndexedString(message, kDeleteConfirmList, kDeleteConfirmItem);
        if (!ConfirmDialog(nullptr, message))
            return true;
        // Deleting leaves with the same flag as cancelling; result_, set to 7 below, is what tells
        // them apart.
        context.cancelled_ = 1;
        break;
    }
    case 8:
    case 9:
    case 10:
    case 11:
        PageAction(action, context);
        return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22: {
        // Null both when nothing has the focus and when the focused object is not a control. The
        // first case lets a list take Select All; the second hands the action number to the object
        // itself.
        VFormObject_Control* focus = dynamic_cast<VFormObject_Control*>(context.CurrentEntryObject());
        if (!focus) {
            if (VFormObject* object = context.CurrentEntryObject())
                object->EditCommand(action);
            else if (auto* list = dynamic_cast<saisierec_list*>(&context); list && action == 22)
                list->SelectAllLines();
            return true;
        }
        if (action == 17)
            focus->Undo();
        else if (action == 18)
            focus->Cut();
        else if (action == 19)
            focus->Copy();
        else if (action == 20)
            focus->Paste();
        else if (action == 21)
            focus->Clear();
        else if (action == 22)
            focus->SelectAll();
        return true;
    }
    case 23:
        TheEntryServices().ShowClipboard();
        return true;
    case 12:
    case 13:
    case 14:
    case 28:
    case 29:
    case 30:
    case 33:
        // The list's own work: its lines, the records it adds and deletes.
        if (auto* list = dynamic_cast<saisierec_list*>(&context))
            list->PerformListAction(action);
        return true;
    case 15: {
        // The page the button's value names: a number, or an array's current element.
        VFormObject* object = objectRecord ? RuntimeObjectOf(objectRecord) : nullptr;
        if (!object)
            return true;
        LanguageValueRecord value;
        bool changed = false;
        int32_t page = 0;
        if (object->GetValue(value, &changed, false)) {
            // The range is tested before the conversion, as casting a real that does not fit an
            // integer is undefined. 2.7 gives page 2; 40000 gives 0, meaning no page.
            if (value.type == kLvReal)
                page = value.Real() >= 1 && value.Real() < 32768 ? int32_t(value.Real()) : 0;
            else if (value.type == kLvLong)
                page = value.Long();
            else if (value.type == kLvInteger)
                page = value.Integer();
            else if (IsArrayType(value.type))
                page = value.ArrayCurrent();
        }
        ClearValue(value);
        // Tested at full width before narrowing: 70000 is dropped instead of wrapping to page
        // 4464. The page is only noted in pendingPage_ here, not shown.
        if (page > 0 && page <= 32767)
            context.pendingPage_ = int16_t(page);
        return true;
    }
    case 24:
        // The design environment, for a user with design access.
        if (HasDesignAccess())
            gInterpreterServices.OpenDesignProcess();
        return true;
    case 25:
        // Leaving the running application: back to design with design access, else
        // every entry ends.
        if (HasDesignAccess())
            TheEntryStopRequests().backToDesign = 1;
        else
            TheEntryStopRequests().stop[0] = 1;
        return true;
    case 27:
        if (AreYouSureDialog(nullptr))
            PostApplicationEvent(CurrentProcessNumber(), "QUIT"_os, 1);
        return true;
    default:
        return true;
    }
    // Actions 1 to 7 leave the entry.
    context.leaveRequested_ = 1;
    context.result_ = uint8_t(action);
    // The current object is still validated when cancelling or deleting, but the result is
    // ignored, so it cannot hold the entry open.
    if (action == 1 || action == 7)
        ValidateCurrentObject(context, 0);
    return true;
}

// states needs 34 bytes, indexed directly by action number. Entries not set below, such as 1, 2
// and 27, keep kActionLeave, and ApplyActionStatesToButtons then leaves their buttons alone.
void ComputeActionStates(saisierec& context, uint8_t* states)
{
    std::memset(states, kActionLeave, 34);
    states[32] = 1;
    const bool list = context.ListMode();
    const int32_t page = context.CurrentPage();
    const int32_t count = context.Form() ? formrec::PageCount(context.Form()) : 1;
    for (int a = 8; a <= 11; ++a)
        states[a] = 0;
    if (!list) {
        // On page 1 of 3 next and last are enabled, previous and first disabled; in list mode all
        // four stay disabled.
        states[8] = states[11] = page < count ? 1 : 0;
        states[9] = states[10] = page >= 2 ? 1 : 0;
    }
    if (!context.GetDialog()) {
        // A new record has no place in the selection yet, so moving from it and deleting it are
        // disabled, as in the other cases here.
        const bool noMoves = list || context.withoutRecord_ || context.noMandatoryCheck_ ||
                             context.recordNumber_ == kRecordNew;
        for (int a = 3; a <= 6; ++a)
            states[a] = 0;
        if (!noMoves) {
            const TableSelection* selection = SelectionOf(int16_t(context.entryTable_));
            // The position counts from 0: with 3 records, position 0 allows only next and last,
            // position 2 only previous and first.
            const bool next = selection && selection->position < selection->count - 1;
            const bool previous = selection && selection->position > 0 && selection->count > 0;
            states[3] = states[6] = next ? 1 : 0;
            states[4] = states[5] = previous ? 1 : 0;
        }
        states[7] = noMoves ? 0 : context.entryEnabled_;
        const bool listPart = TheEntryHandlers().HasListPart(context) && context.entryEnabled_;
        for (int a : { 28, 33, 14 })
            states[a] = listPart ? 1 : 0;
        // The actions on lines want one highlighted.
        const auto* list = dynamic_cast<const VFormListContext*>(&context);
        // A context that is not itself a list has no line to ask about, so its list part alone
        // enables these actions.
        const bool line = listPart && (!list || list->ActionLine() >= 0);
        for (int a : { 13, 30, 29, 12 })
            states[a] = line ? 1 : 0;
        // Without a focus, Select All is the list's.
        if (list && !context.CurrentEntryObject())
            states[22] = 1;
    }
    const bool design = HasDesignAccess();
    states[24] = design ? 1 : 0;
    states[25] = design ? 1 : 0;
    states[26] = 1;
    states[23] = 1;
}

// True only if some control really changed, which lets RefreshActionButtons skip redrawing
// otherwise.
bool ApplyActionStatesToButtons(saisierec& context, const uint8_t* states)
{
    bool changed = false;
    if (!context.Form())
        return false;
    for (VFormObject* o : context.Objects()) {
        auto* control = dynamic_cast<VFormObject_Control*>(o);
        if (!control)
            continue;
        const uint8_t action = control->AutomaticAction();
        // The upper bound keeps the index inside the 34 states.
        if (action == 0 || action > 33 || states[action] == kActionLeave)
            continue;
        const bool disable = states[action] == 0;
        if (control->IsDisabled() != disable) {
            control->SetDisabled(disable);
            changed = true;
        }
    }
    return changed;
}

void RefreshActionButtons(saisierec& context)
{
    uint8_t states[34];
    TheEntryHandlers().ComputeActionStates(context, states);
    if (ApplyActionStatesToButtons(context, states))
        TheEntryHandlers().RefreshDisplay(context);
    // The palette is updated even when no button changed, since its states are not covered by that
    // result.
    if (ANavigator* palette = NavigationPaletteOf(context))
        palette->UpdatePaletteStates(true);
}
