// The record entry routines.
#include "forms/entry/RecordEntry.h"

#include "framework/windows/WindowsStart.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/EngineLowerServices.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRef.h"
#include "app/VSecurityManager.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VDial7Q.h"
#include "language/code/CodeWords.h"
#include "language/services/InterpreterServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/text/TextCompare.h"
#include "forms/services/EntryServices.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "host/DialogProvider.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Shows one table record, a subrecord or an empty query record in an input form and serves events
// until the form is left. A run builds its own saisierec context, fills it, sends it a load event,
// and finishes with the end-of-entry event followed by the close event. RunRecordEntry reads
// cancelled_ and result_ after its event loop to choose between saving, deleting, moving in the
// selection and stopping. AcceptEntryRecord and LoadEntryRecord do the saving and the move, and
// report through action.ok. Query by form shares the windows and the closing events but hands back
// what was typed instead of saving it.
constexpr int16_t kMessageList = 91;
constexpr int16_t kSaveFailedItem = 126;
constexpr int16_t kRecordLockedItem = 127;
// QUERY EDITOR, whose star starts query by form.
constexpr int16_t kQueryEditorCommand = 292;

// Entry steps travel as made-up events through the same dispatcher as real ones. The event is
// dropped afterwards, so an answer written into it is lost here; Dispatched reads it back.
void Dispatch(saisierec& context, uint16_t kind, uint32_t message = 0)
{
    TbEventRecord event {};
    event.what = kind;
    event.message = message;
    DispatchEntryEvent(context, event);
}

// The answer comes back in the event itself: message starts at 0, so an event that nobody answers
// reads as 0.
uint32_t Dispatched(saisierec& context, uint16_t kind)
{
    TbEventRecord event {};
    event.what = kind;
    DispatchEntryEvent(context, event);
    return event.message;
}

// A save that failed is told, with the engine's error code.
void TellSaveFailed(int16_t code)
{
    // A length-prefixed string: text[0] holds the length and the characters start at text[1].
    uint8_t text[256] = {};
    GetIndexedString(text, kMessageList, kSaveFailedItem);
    char number[24];
    const int n = std::snprintf(number, sizeof number, " (%d)", int(code));
    // The code is appended only while the total stays below 255, which the length byte can hold. A
    // 40-character message with " (-1)" becomes 45 long; one of 250 would reach 255 and is shown
    // without its code.
    if (text[0] + n < 255) {
        std::memcpy(text + 1 + text[0], number, size_t(n));
        text[0] = uint8_t(text[0] + n);
    }
    AlertDialog(text);
}

// One pass of the entry's event loop: the next event of the process, or idle work.
void NextEntryEvent(saisierec& context)
{
    TbEventRecord event {};
    // Any other return value, or a null event, becomes one idle event, so each pass dispatches
    // exactly once and idle work goes on while nothing happens.
    if (NextProcessEvent(0xFFFF, &event, 1) != 257 || event.what == kEventNull) {
        Dispatch(context, kEntryIdle);
        return;
    }
    DispatchEntryEvent(context, event);
}

// The record at the table's position is deleted and leaves the selection.
void DeleteCurrentFromSelection(int16_t table)
{
    // The record to delete is taken from the selection's position; currentRecord is tested only to
    // be sure that the table stands on a saved record.
    TableSelection* selection = SelectionOf(table);
    if (!selection || TableState(table).currentRecord < 0)
        return;
    // Positions count from 0: with a count of 3, only 0 to 2 are accepted.
    const int32_t position = selection->position;
    if (position < 0 || position >= selection->count)
        return;
    const int32_t record = SelectedRecordNumber(position, table);
    // When the delete does not succeed the selection is left as it was, so the record stays
    // listed.
    if (record < 0 || !DeleteRecord(table, record, true, true))
        return;
    // The list is fetched after the delete, hence the second test of the position against its
    // size. From records 12, 7 and 30 at position 1, record 7 goes and 12 and 30 are stored back.
    std::vector<int32_t> records = SelectionRecords(table);
    if (position < int32_t(records.size()))
        records.erase(records.begin() + position);
    SetSelectionRecords(table, records);
}

// The entry's window, titled with its form's own title (else the table's name),
// brought to the front.
void ShowTitledEntryWindow(saisierec& context, int16_t table)
{
    // An entry served to a browser has no window, and then there is nothing to title or raise.
    TbWindow* window = context.EntryWindow();
    if (!window)
        return;
    Str255 title = {};
    if (!FormOwnWindowTitle(&context, title))
        EngineTableName(table, title);
    TbWindowSetTitle(window, title);
    SelectProcessWindow(window);
}

// Serves the entry's events until it is left, ends and closes it; true when it was
// not cancelled.
bool RunEntryToItsEnd(saisierec& context, bool web)
{
    while (!context.leaveRequested_)
        NextEntryEvent(context);
    // End of entry goes before close. cancelled_ is read after both, so a handler of either event
    // can still change the answer.
    Dispatch(context, kEntryEndOfRecordEntry);
    Dispatch(context, kEntryClose);
    const bool accepted = !context.cancelled_;
    if (!web)
        if (TbWindow* window = context.EntryWindow()) {
            // The port setter lives to the end of this block, so the rectangle is invalidated with
            // the window's own port set.
            PortSetter port(&window->port);
            InvalidateWindowRect(window, window->port.portRect);
        }
    return accepted;
}

// Query by form in a process serving a browser: the web server's page exchange drives
// the form as it drives a served dialog. The form goes as the page, what the browser
// posts becomes what was typed, its accept or a button ends it; an aborted connection,
// or a page nobody can answer, ends it cancelled.
bool RunQueryFormOnTheWeb(saisierec& context)
{
    // A non-empty object name is what ends the loop below as accepted. A name left from earlier
    // would end it after the first page.
    context.currentObjectName_[0] = 0;
    context.cancelled_ = 0;

    for (;;) {
        const EntryServices::WebFormRequest request = TheEntryServices().RunWebFormLoop(context);
        // Ending and aborting are both turned into a cancel, so the caller sees false and does not
        // take a half-filled form for a query.
        if (request.ending || request.aborting) {
            context.cancelled_ = 1;
            break;
        }
        // The first byte of the name is its length: non-zero means that an object of the page
        // ended the form. With neither a cancel nor a name the page is served again.
        if (context.cancelled_ || context.currentObjectName_[0] != 0)
            break;
    }
    Dispatch(context, kEntryEndOfRecordEntry);
    Dispatch(context, kEntryClose);
    return !context.cancelled_;
}

} // namespace

VFormWindow* NewEntryWindow()
{
    auto* window = new VFormWindow(nullptr, 5, true, true, true);
    // Below the tool bar, which takes the top of the client area.
    window->SetPosition(40, 60 + ClientAreaShift(), 0);
    window->SetSize(520, 360, 0);
    if (TbWindow* w = window->GetToolboxWindow()) {
        // The local origin turned into global coordinates tells where the window's content really
        // lies. A corner at -9940 is below -5000, so 10000 is added and the window lands at 60.
        TbPoint corner { 0, 0 };
        {
            PortSetter port(&w->port);
            TbPortLocalToGlobal(&corner);
        }
        // A window parked off screen comes back before the form is shown.
        if (corner.v < -5000)
            TbWindowMove(w, int16_t(corner.h + 10000), int16_t(corner.v + 10000), false);
    }
    // Shown only after the move, so it does not first appear at the parked place. The callers in
    // these routines hand the new window straight to their context with SetWindow.
    window->SetShown(true);
    return window;
}

bool ValidateOwnTransaction(saisierec&, RecordActionRecord& action)
{
    // Nothing is validated when automatic transactions are off, when none is open, or when one was
    // already open at the start: that one belongs to the caller and has to outlive this entry.
    if (!TheEntryServices().AutomaticTransactions() || !CurrentEngineProcess().inTransaction ||
        action.transactionAtStart)
        return true;
    ValidateTransaction(true);
    // A duplicate found at validation is no accepted record.
    const int16_t error = CurrentEngineProcess().pendingError;
    if (error != 0) {
        // The failure is told here, and AcceptEntryRecord relies on that to avoid a second
        // message.
        TellSaveFailed(error);
        return false;
    }
    return true;
}

// Saves what was entered and answers through action.ok. With 1 the run may end or move on; with 0
// leaveRequested_ is cleared as well, so the event loop starts again on the same form.
void AcceptEntryRecord(RecordActionRecord& action)
{
    saisierec& context = *action.context;
    action.ok = 0;
    // The form is asked first, and a non-zero answer refuses the accept before anything is saved.
    // In a process serving a browser the question is not sent at all.
    if (!CurrentEntryProcess().webServed && Dispatched(context, kEntryAcceptQuery) != 0) {
        context.leaveRequested_ = 0;
        return;
    }
    action.ok = 1;
    // A record shown without entry has nothing to save, yet it counts as accepted, so the user can
    // still move through the selection.
    if (!context.entryEnabled_)
        return;
    const int16_t table = action.table;
    // pendingError is read after the save; clearing it first keeps an older error from being taken
    // for a failure of this save.
    ClearEngineError();
    const bool isNew = context.recordNumber_ == kRecordNew;
    if (!isNew && TableState(table).currentRecord != context.recordNumber_) {
        // Another record became current meanwhile: the entered one cannot be saved, and
        // that is no accepted entry.
        TellSaveFailed(-1);
        action.ok = 0;
        context.leaveRequested_ = 0;
        return;
    }
    // The table is put back on kRecordNew right before the save. Afterwards a currentRecord of 0
    // or more shows that the record was given a real number.
    if (isNew)
        TableState(table).currentRecord = kRecordNew;
    SaveRecord(table, static_cast<VFormContext*>(&context), true);
    int16_t error = CurrentEngineProcess().pendingError;
    // Both signs are needed: a new record that was not stored may leave no error code, but its
    // number is then still negative (kRecordNew is -3).
    bool accepted = error == 0 && TableState(table).currentRecord >= 0;
    // The order of the branches avoids telling a failure twice: a failed validation has already
    // shown its message, so only a failed save is told in the second branch, with -1 when the
    // engine gave no code.
    if (accepted && !ValidateOwnTransaction(context, action))
        accepted = false;
    else if (!accepted)
        TellSaveFailed(error != 0 ? error : int16_t(-1));
    if (accepted && isNew) {
        // The new record becomes the table's selection.
        SelectSingleRecord(table, TableState(table).currentRecord);
        if (TableSelection* selection = SelectionOf(table))
            selection->position = 0;
    }
    // All three flags go back together. A cancelled_ left set would make the next accept of the
    // form look like a cancel.
    if (!accepted) {
        action.ok = 0;
        context.leaveRequested_ = 0;
        context.cancelled_ = 0;
    }
}

// Replaces the record shown in the open form by action.nextRecord. action.ok becomes 1 only once
// the record is loaded and not held by another process; each earlier return leaves it 0, on which
// RunRecordEntry ends the entry.
void LoadEntryRecord(RecordActionRecord& action)
{
    saisierec& context = *action.context;
    UnloadRecord(action.table);
    context.recordNumber_ = action.nextRecord;
    action.ok = 0;
    int32_t second = 0;
    // A record number with no valid address is given up here, before the table's read-only state
    // is touched.
    if (ReadRecordAddress(action.nextRecord, action.table, &second) < 0)
        return;
    // A record shown without entry is loaded read-only, and leaves no lock behind.
    ProcessTableState& state = TableState(action.table);
    const uint8_t wasReadOnly = state.tableReadOnly;
    if (!context.entryEnabled_)
        state.tableReadOnly = 1;
    const bool loaded = GotoRecord(action.nextRecord, action.table, true, true);
    // Restored before the result is tested, so that a failed load cannot leave the whole table
    // read-only.
    TableState(action.table).tableReadOnly = wasReadOnly;
    if (!loaded)
        return;
    if (context.entryEnabled_ && TableState(action.table).readOnly) {
        const int16_t locker = RecordLocker(action.table, action.nextRecord);
        // The locker's number may carry either sign. For process 4 the answers 4 and -4 are its
        // own lock and 0 is none, so the load goes on; an answer of 7 is told to the user and
        // refused.
        if (locker != 0 && locker != CurrentProcessNumber() && -locker != CurrentProcessNumber()) {
            uint8_t text[256] = {};
            GetIndexedString(text, kMessageList, kRecordLockedItem);
            AlertDialog(text);
            return;
        }
    }
    action.ok = 1;
    if (TbWindow* window = context.EntryWindow())
        InvalidateWindowRect(window, window->port.portRect);
    // Both events are sent only after the new record is in memory and the window is marked for
    // redrawing.
    Dispatch(context, kEntryRecordDone);
    Dispatch(context, kEntryNextRecord);
}

bool RunRecordEntry(Handle structure, int32_t record, int16_t table, bool modifiable, int16_t reserved,
                    bool subrecord, bool scrollBars, TbWindow* sharedWindow, int16_t formIndex)
{
    // The context is destroyed when this function returns, and action points into it, so neither
    // may be kept beyond the call.
    std::unique_ptr<saisierec> owned(new saisierec(Handle(nullptr), true, structure));
    if (!owned)
        return false;
    saisierec& context = *owned;
    RecordActionRecord action;
    action.context = &context;
    action.table = table;
    action.reserved = reserved;
    // Noted before anything runs, because later it alone tells a transaction opened during the
    // entry from one the caller had open. The caller's is neither validated nor cancelled here.
    action.transactionAtStart = CurrentEngineProcess().inTransaction ? 1 : 0;
    const bool web = CurrentEntryProcess().webServed != 0;
    // Three cases: a browser gets no window, a shared window is wrapped and keeps its size, and
    // otherwise a new window is made and sized to the form.
    if (!web && sharedWindow) {
        // The window keeps its size: the form is scrolled in it when larger.
        context.SetWindow(new VFormWindow(nullptr, sharedWindow));
    } else if (!web) {
        context.SetWindow(NewEntryWindow());
        context.sizeWindowToForm_ = 1;
    }
    context.entryTable_ = table;
    context.recordNumber_ = record;
    context.entryEnabled_ = modifiable ? 1 : 0;
    context.subrecord_ = subrecord ? 1 : 0;
    context.scrollBarsWanted_ = scrollBars ? 1 : 0;
    // formIndex counts only for a subrecord; for a whole record 0 says that no particular form was
    // asked for.
    context.formNumber_ = subrecord ? formIndex : int16_t(0);
    EntryProcessGlobals& process = CurrentEntryProcess();
    // A locked field prepared for the next entry is used only if it names this table. It is
    // cleared in either case, so it cannot reach a later entry by mistake.
    if (process.nextEntryLockedTable == table) {
        context.lockedTable_ = process.nextEntryLockedTable;
        context.lockedField_ = process.nextEntryLockedField;
    }
    process.nextEntryLockedTable = 0;
    process.nextEntryLockedField = 0;
    // Taken over and cleared before the form loads, so an entry started from within this one does
    // not inherit the question.
    const auto leaveQuestion = process.nextEntryLeaveQuestion;
    process.nextEntryLeaveQuestion = nullptr;
    // A new record comes with its default values: only what differs from them is a
    // change worth the question.
    const std::vector<std::vector<uint8_t>> atStart = leaveQuestion ? FieldsOfRecord(table) : decltype(atStart) {};

    // The first event the context gets, so every setting above has to be in place by now.
    Dispatch(context, kEntryLoad);
    if (!web && !context.GetDialog())
        ShowTitledEntryWindow(context, table);
    // Each pass serves events until the form asks to leave, then decides what that means. A
    // continue with leaveRequested_ cleared returns the user to the form; a break goes on to the
    // closing steps.
    for (;;) {
        while (!context.leaveRequested_)
            NextEntryEvent(context);
        if (leaveQuestion && !web && context.cancelled_ && context.result_ == kEntryCancelled) {
            // The value being typed counts as a change of the record.
            ValidateCurrentObject(context, 0);
            // The modified flag alone is not enough: a value changed and then typed back sets it,
            // but the fields equal those at the start and no question is asked.
            if (TableState(table).modified && FieldsOfRecord(table) != atStart) {
                // The depth is one higher while the question is up and is lowered as soon as it is
                // answered, whatever the answer.
                ++context.eventDepth_;
                const int16_t answer = leaveQuestion(context.EntryWindow());
                --context.eventDepth_;
                // Answer 1 turns the cancel into an accept, which then takes the normal save path.
                // Answer 5 keeps the cancel, and any other answer goes back to the form.
                if (answer == 1) {
                    context.cancelled_ = 0;
                    context.result_ = kEntryAccepted;
                } else if (answer != 5) {
                    context.leaveRequested_ = 0;
                    context.cancelled_ = 0;
                    continue;
                }
            }
        }
        Dispatch(context, kEntryEndOfRecordEntry);
        // A subrecord stops here, accepted or cancelled: the save, delete and move steps below are
        // for whole records.
        if (context.subrecord_)
            break;
        if (context.cancelled_) {
            // Result 7 is the request to delete and arrives with cancelled_ set. Without entry
            // enabled it is refused and the form goes on.
            if (context.result_ == 7 && !context.entryEnabled_) {
                context.leaveRequested_ = 0;
                context.cancelled_ = 0;
                continue;
            }
            if (context.result_ == 7)
                DeleteCurrentFromSelection(table);
            if (TheEntryServices().AutomaticTransactions() && CurrentEngineProcess().inTransaction &&
                !action.transactionAtStart)
                CancelTransaction();
            break;
        }
        // A result outside 2 to 6 leaves without saving, though the function still answers true
        // because cancelled_ is not set.
        if (context.result_ < 2 || context.result_ > 6)
            break;
        AcceptEntryRecord(action);
        if (!action.ok) {
            context.leaveRequested_ = 0;
            continue;
        }
        if (context.result_ == kEntryAccepted)
            break;
        // Accepted and moved within the selection; no move possible ends the entry.
        TableSelection* selection = SelectionOf(table);
        if (!selection)
            break;
        // Read after the save, because saving a new record has just replaced the selection.
        const int32_t position = selection->position, count = selection->count;
        // At position 2 of 5, next gives 3, previous 1, first 0 and last 4. At position 4, next
        // finds no place, to stays -1 and the entry ends as accepted.
        int32_t to = -1;
        if (context.result_ == kEntryNext && position < count - 1)
            to = position + 1;
        else if (context.result_ == kEntryPrevious && position > 0)
            to = position - 1;
        else if (context.result_ == kEntryFirst && count > 0)
            to = 0;
        else if (context.result_ == kEntryLast && count > 0)
            to = count - 1;
        if (to < 0)
            break;
        selection->position = to;
        action.nextRecord = SelectedRecordNumber(to, table);
        LoadEntryRecord(action);
        // The previous record is already saved at this point, so failing to load the next one ends
        // the entry without making it a cancel.
        if (!action.ok)
            break;
    }
    Dispatch(context, kEntryClose);
    const bool accepted = !context.cancelled_;
    if (!web)
        if (TbWindow* window = context.EntryWindow()) {
            PortSetter port(&window->port);
            InvalidateWindowRect(window, window->port.portRect);
        }
    // Catches the exits that did not pass through the cancel branch, such as a subrecord's, so
    // that a transaction opened during the entry does not stay open after it.
    if (TheEntryServices().AutomaticTransactions() && CurrentEngineProcess().inTransaction &&
        !action.transactionAtStart)
        CancelTransaction();
    return accepted;
}

bool EnterRecordInNamedForm(int16_t table, ConstStringPtr formName)
{
    // Form numbers count from 1, so 0 or less means that no form bears the name; this is settled
    // before a context or window is made.
    const int16_t index = FindTableFormByName(table, formName);
    TableEntry* entry = TableEntryOf(table);
    if (index <= 0 || !entry)
        return false;
    std::unique_ptr<saisierec> owned(new saisierec(Handle(nullptr), true, entry->fieldArray));
    saisierec& context = *owned;
    const bool web = CurrentEntryProcess().webServed != 0;
    if (!web) {
        context.SetWindow(NewEntryWindow());
        context.sizeWindowToForm_ = 1;
    }
    context.entryTable_ = table;
    const ProcessTableState& state = TableState(table);
    // With no record loaded the form is opened on -1 rather than on the number of an earlier
    // record.
    context.recordNumber_ = state.loaded ? state.currentRecord : -1;
    context.entryEnabled_ = 1;
    context.subrecord_ = 0;
    context.scrollBarsWanted_ = 0;
    context.noMandatoryCheck_ = 1;
    context.formNumber_ = index;
    Dispatch(context, kEntryLoad);
    const EntryProcessGlobals& process = CurrentEntryProcess();
    // The window stays where it is only when the first dialogMode flag is set and the second is
    // not; every other combination brings it to the front.
    if (!web && !(process.dialogMode[0] && !process.dialogMode[1]))
        if (TbWindow* window = context.EntryWindow())
            SelectProcessWindow(window);
    // Accepting only makes the answer true: this path does not go through AcceptEntryRecord, so no
    // save follows.
    return RunEntryToItsEnd(context, web);
}

namespace {

std::map<const saisierec*, std::map<int16_t, std::string>>& QueryTexts()
{
    static std::map<const saisierec*, std::map<int16_t, std::string>> texts;
    return texts;
}

}  // namespace

// Asking for a context not seen before creates its empty entry. The reference stays valid while
// other contexts are added, until this context's entry is erased.
std::map<int16_t, std::string>& QueryTextsOf(const saisierec& context) { return QueryTexts()[&context]; }

bool EnterQueryByForm(int16_t table, std::map<int16_t, int16_t>* booleanCriteria,
                      std::map<int16_t, std::string>* typedTexts)
{
    TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return false;
    const bool web = CurrentEntryProcess().webServed != 0;
    // Nobody at the screen types the values: answered Cancel at once.
    if (!web && EntryAnsweredCancel(kQueryEditorCommand, table))
        return false;
    // The loaded record is dropped first, then the table is put on a new one, whose empty image
    // receives the typed values.
    UnloadRecord(table);
    if (!GotoRecord(kRecordNew, table))
        return false;
    std::unique_ptr<saisierec> owned(new saisierec(Handle(nullptr), true, entry->fieldArray));
    saisierec& context = *owned;
    if (!web) {
        context.SetWindow(NewEntryWindow());
        context.sizeWindowToForm_ = 1;
    }
    context.entryTable_ = table;
    context.recordNumber_ = kEntryNewRecord;
    context.entryEnabled_ = 1;
    context.subrecord_ = 0;
    context.scrollBarsWanted_ = 0;
    // The values are searched for, never checked or saved.
    context.noMandatoryCheck_ = 1;
    context.queryMode_ = 1;
    context.formNumber_ = 0;
    // A browser's page has no window to open the form in: the form is loaded here.
    if (web) {
        // Both 0 (no form) and -1 (user refused) end the query here, before any event has been
        // sent to the context.
        if (LoadInputFormWithoutWindow(context, table, kEntryNewRecord, true) <= 0)
            return false;
        context.SetCurrentPage(1);
    }
    Dispatch(context, kEntryLoad);
    if (!web && !context.GetDialog())
        ShowTitledEntryWindow(context, table);
    const bool accepted = web ? RunQueryFormOnTheWeb(context) : RunEntryToItsEnd(context, web);
    // Criteria and texts are handed back after a cancel too, so the caller has to look at the
    // answer before using them.
    if (booleanCriteria) {
        booleanCriteria->clear();
        for (const auto& [field, criterion] : context.booleanCriteria_)
            if (criterion == 1 || criterion == 2)
                (*booleanCriteria)[field] = criterion;
    }
    if (typedTexts)
        *typedTexts = QueryTextsOf(context);
    // The texts are keyed by the context's address, which a later context may be given again. They
    // are erased while this context still exists, after the copy above.
    QueryTexts().erase(&context);
    return accepted;
}

bool EntryAnsweredCancel(int16_t command, int16_t table)
{
    constexpr int16_t kEntryTexts = 103, kNobodyAtScreenItem = 5;
    if (!DialogsUnattended())
        return false;
    uint8_t name[256] = {}, tableName[256] = {}, pattern[256] = {};
    CommandName(command, name);
    gInterpreterServices.TableName(table, tableName);
    GetIndexedString(pattern, kEntryTexts, kNobodyAtScreenItem);
    std::string text(reinterpret_cast<const char*>(pattern + 1), pattern[0]);
    const std::pair<const char*, std::string> fields[] = {
        { "^0", std::string(reinterpret_cast<const char*>(name + 1), name[0]) },
        { "^1", std::string(reinterpret_cast<const char*>(tableName + 1), tableName[0]) },
    };
    // Each marker is replaced once, at its first place; a pattern without it stays unchanged. The
    // length 2 is that of the markers themselves.
    for (const auto& [key, value] : fields)
        if (const size_t at = text.find(key); at != std::string::npos)
            text.replace(at, 2, value);
    AlertDialogText(text);
    return true;
}

int16_t LoadInputFormWithoutWindow(saisierec& context, int16_t table, int32_t record, bool modifiable)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    const int16_t count = FormListCount(list);
    const FormRef& input = TableInputForm(table);
    // The current input form counts only when it belongs to this table's own list; an index into
    // another list would pick an unrelated form.
    const int16_t current = input.FormList() == list ? input.GetIndex() : 0;
    // Without a current form the first one serves: a count of 3 gives 1, while an empty list gives
    // 0 and ends just below.
    const int16_t index = current > 0 ? current : int16_t(count > 0 ? 1 : 0);
    if (index <= 0 || index > count)
        return 0;
    int16_t group = 0;
    // Copied byte by byte because the field lies at an offset inside a raw entry and need not be
    // aligned. Group 0 asks for no membership.
    std::memcpy(&group, FormListEntry(list, index) + kFormEntryAccessOffset, 2);
    if (group != 0 && !UserInGroup(group, nullptr))
        return -1;
    context.entryTable_ = table;
    context.recordNumber_ = record;
    context.entryEnabled_ = modifiable ? 1 : 0;
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(index, FormListEntry(list, index));
    if (!context.LoadForm(reference, true))
        return 0;
    // Recorded only after the form has loaded, so a failed load does not leave its number in the
    // context.
    context.formNumber_ = index;
    return 1;
}

bool RunNamedDialog(ConstStringPtr formName)
{
    // The program's internal dialogs run through the dialog provider by name.
    DialogVariables variables;
    const std::string name(reinterpret_cast<const char*>(formName + 1), formName[0]);
    // The variables live only for this call, so values typed into the dialog are dropped and just
    // the acceptance is returned.
    return RunFormDialog(name, variables).accepted;
}
