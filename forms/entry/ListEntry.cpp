// A table's selection in its list form: the lines, their drawing and highlighting, the
// clicks and keys of the list, and the display-selection routine.
#include "forms/entry/ListEntry.h"

#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryProcess.h"
#include "forms/services/EntryServices.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/Transactions.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormScroller.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/text/IndexedStrings.h"
#include "host/Region.h"
#include "host/SystemColors.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/DispatcherServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The text shown when a record turns out to be held by another process; OpenRecordAt, EnterLine
// and LoadLineForEntry all read this item.
constexpr int16_t kMessageList = 91;
constexpr int16_t kRecordLockedItem = 127;
// These are compared with the low byte of the event's message, so they are character codes.
// KeyInList tests them before its type-ahead rule, which takes only codes above 31; the delete
// key, 0x7F, would otherwise be taken as typed text.
constexpr uint8_t kUpArrow = 0x1E;
constexpr uint8_t kDownArrow = 0x1F;
constexpr uint8_t kHomeKey = 0x01;
constexpr uint8_t kEndKey = 0x04;
constexpr uint8_t kPageUpKey = 0x0B;
constexpr uint8_t kPageDownKey = 0x0C;
constexpr uint8_t kBackspaceKey = 0x08;
constexpr uint8_t kDeleteKey = 0x7F;
// The same number is a double-click action and a case of PerformListAction. It edits the line
// where it stands, while the other nonzero double-click actions go through pendingOpen_ to the
// record's input form.
constexpr uint8_t kEnterInPlace = 29;
// The deletion questions: several records (the count at ^0), one record.
constexpr int16_t kEntryTexts = 27;
constexpr int16_t kDeleteSeveralItem = 10;
constexpr int16_t kDeleteOneItem = 11;
// Typing pauses longer than this (ticks) start a new search text.
constexpr uint32_t kTypeAheadPause = 45;
// The longest text searched for (the wildcard included).
constexpr size_t kTypeAheadLimit = 80;
constexpr int32_t kLinesPerNotch = 3;
// Only this action can give an entry that may modify the record, and only while the list's entry
// is enabled; DisplaySelection opens the record for reading with every other one.
constexpr uint8_t kOpenForEntry = 12;
constexpr uint8_t kOpenToDisplay = 30;
// The band values are single bits handed to DrawObjects and RunObjectMethodsFiltered, so they must
// stay distinct powers of two.
constexpr int32_t kHeaderBand = 1;
constexpr int32_t kDetailBand = 2;
// The objects between the detail and the break line, and those from the break line to
// the end line.
constexpr int32_t kBreakBand = 4;
constexpr int32_t kEndBand = 8;
constexpr int16_t kFormEventDisplayDetail = 8;
constexpr int16_t kFormEventHighlightChanged = 31;
constexpr int16_t kFormEventLineEntered = 40;
constexpr int16_t kFormEventRecordLoaded = 25;
// The empty lines below the last record, as the last clicked line.
constexpr int32_t kBelowRecords = -2;

struct ScopedRegion {
    TbScopedRegion region;
    // Members are initialised in the order they are declared, so region has to stay above h, which
    // is taken from it.
    TbRgnHandle h = region;
};

// A context without a field array, or with a number of zero or less, answers table 1, so callers
// get a positive number that they can use for lookups.
int16_t ListTable(const VFormContext& context)
{
    const int16_t table = context.Table() ? FieldArrayTableNumber(context.Table()) : int16_t(0);
    return table > 0 ? table : int16_t(1);
}

// Null for a context that is no list. The handlers installed by StartListEntry use that to pass
// the call on to the handler they replaced.
saisierec_list* ListOf(saisierec& context) { return dynamic_cast<saisierec_list*>(&context); }

// The lists with a bar: a bar's reference value cannot hold a pointer, so its action
// finds the list here.
std::vector<VFormListContext*>& ListsWithBars()
{
    // The pointers are not owned. UpdateLineBar adds a list when it makes the bar; DisposeLineBar
    // and the destructor take it out. An entry left behind by a dead list would be dereferenced by
    // LineBarAction.
    static std::vector<VFormListContext*> lists;
    return lists;
}

int16_t BarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

// The record at the position loaded without a lock (the list only reads it).
bool LoadForReading(int16_t table, int32_t record)
{
    // A line added in place holds no stored record until it is saved.
    if (record < 0)
        return false;
    // The flag is raised just for the length of the load and put back whether the load worked or
    // not. The state is looked up again for that, so nothing depends on this reference outliving
    // GotoRecord.
    ProcessTableState& state = TableState(table);
    const uint8_t was = state.tableReadOnly;
    state.tableReadOnly = 1;
    const bool loaded = GotoRecord(record, table);
    TableState(table).tableReadOnly = was;
    return loaded;
}

// The record of the position opened in the table's input form in a window of its own;
// a record another process holds is shown without entry.
bool OpenRecordAt(int16_t table, int32_t position, bool modifiable, bool scrollBars, TbWindow* shared = nullptr)
{
    TableSelection* selection = SelectionOf(table);
    TableEntry* entry = TableEntryOf(table);
    if (!selection || !entry || position < 0 || position >= selection->count)
        return false;
    // The position moves before the record is read, so the selection already points at this record
    // while its entry runs. It stays there when the load fails.
    selection->position = position;
    const int32_t record = SelectedRecordNumber(position, table);
    UnloadRecord(table);
    ProcessTableState& state = TableState(table);
    const uint8_t was = state.tableReadOnly;
    if (!modifiable)
        state.tableReadOnly = 1;
    // A negative record number skips the load and takes the failure path, which leaves no record
    // loaded.
    const bool loaded = record >= 0 && GotoRecord(record, table);
    TableState(table).tableReadOnly = was;
    if (!loaded) {
        UnloadRecord(table);
        return false;
    }
    // The load may succeed and still give a read-only record. A locker of 0, or this process's
    // number with either sign, is no obstacle: for process 3 the values 0, 3 and -3 pass, while 5
    // turns the entry into a display.
    if (modifiable && TableState(table).readOnly) {
        const int16_t locker = RecordLocker(table, record);
        if (locker != 0 && locker != CurrentProcessNumber() && -locker != CurrentProcessNumber()) {
            // If the table was read-only before the call the user expects no entry, so the locked
            // record is shown without the alert.
            if (!was) {
                uint8_t text[256] = {};
                GetIndexedString(text, kMessageList, kRecordLockedItem);
                AlertDialog(text);
            }
            modifiable = false;
        }
    }
    // The result tells whether the entry was accepted. The record is unloaded either way, so the
    // caller finds no current record afterwards.
    const bool accepted = RunRecordEntry(entry->fieldArray, record, table, modifiable, 0, false, scrollBars, shared);
    UnloadRecord(table);
    return accepted;
}

void InvalidateWholeWindow(saisierec& context)
{
    if (TbWindow* window = context.EntryWindow()) {
        // The window's port is made current for the invalidation, and the setter puts the former
        // one back at the end of the block. A context without a window is left alone.
        PortSetter port(&window->port);
        InvalidateWindowRect(window, window->port.portRect);
    }
}

// With one highlighted line the table's current record is that line's, loaded for
// reading.
void FollowHighlight(saisierec_list& list)
{
    // An entered line's record holds what is being typed, and unloading it here would lose that.
    // In modes 0 and 2 the highlight does not decide the current record.
    if (list.highlightMode_ != 1 || list.enteredLine_ >= 0)
        return;
    const int16_t table = ListTable(list);
    // Unloading comes first and without condition, so a list with no highlighted line ends with no
    // current record.
    UnloadRecord(table);
    if (list.currentLine_ >= 0 && list.IsHighlighted(list.currentLine_))
        LoadForReading(table, SelectedRecordNumber(list.currentLine_, table));
}

// The highlighted records in record order: what a click or a key changed is told by
// comparing them before and after.
std::vector<int32_t> HighlightedRecords(const VFormListContext& list)
{
    // With highlighting off the result is empty both before and after a change, so NotifyHighlight
    // never sends event 31 in that mode.
    std::vector<int32_t> records;
    if (list.highlightMode_ == 0)
        return records;
    // Each search starts one past the last hit, and a negative answer ends the walk. The numbers
    // come out ascending, which lets two results be compared with a plain !=.
    for (int32_t r = list.Highlighted()->FindNext(0, true); r >= 0; r = list.Highlighted()->FindNext(r + 1, true))
        records.push_back(r);
    return records;
}

// The list's own change of its highlight: event 31 when the highlight differs from
// `before`, then (with `click`) event 4 in every case.
void NotifyHighlight(saisierec_list& list, const std::vector<int32_t>& before, bool click)
{
    // The comparison is by record and not by line, so clicking the line that is already the only
    // highlighted one sends no event 31, though its click event still goes out.
    if (HighlightedRecords(list) != before)
        list.ExecuteEvent(kFormEventHighlightChanged, 0, nullptr, nullptr, true);
    if (click)
        list.ExecuteEvent(kFormEventClicked, 0, nullptr, nullptr, true);
}

// A click in the empty lines below the last record: the highlight goes; a double click
// adds a record by the list's action for it (14 and 28 in the input form, 33 in place).
void ClickBelowRecords(saisierec_list& list, const TbEventRecord& event)
{
    // The highlight and the current record are settled before event 31 runs, so a method called by
    // the event sees the new state.
    if (list.HighlightCount() > 0) {
        list.HighlightOnly(-1);
        FollowHighlight(list);
        InvalidateWholeWindow(list);
        list.ExecuteEvent(kFormEventHighlightChanged, 0, nullptr, nullptr, true);
    }
    // With no current line the next down arrow starts at the first line and the next up arrow at
    // the last one, as KeyInList works out.
    list.currentLine_ = -1;
    // kBelowRecords is -2 and not -1 because -1 is what lastClickLine_ is reset to after a double
    // click; with -1 a third quick click would count as another double click. The tick difference
    // is unsigned, so it survives the counter wrapping round.
    const bool twice = list.lastClickLine_ == kBelowRecords && event.when - list.lastClickWhen_ <= TbDoubleClickTime();
    if (!twice) {
        list.lastClickLine_ = kBelowRecords;
        list.lastClickWhen_ = event.when;
        list.ExecuteEvent(kFormEventClicked, 0, nullptr, nullptr, true);
        return;
    }
    list.lastClickLine_ = -1;
    list.ExecuteEvent(kFormEventDoubleClicked, 0, nullptr, nullptr, true);
    switch (list.emptyDoubleClickAction_) {
    case 14:
    case 28:
        // The input form is not run from within the click. The flag is picked up by the loop of
        // DisplaySelection, which suspends the list and lends it the window.
        if (list.entryEnabled_)
            list.pendingAdd_ = 1;
        break;
    case 33:
        list.AddRecordInList();
        break;
    default:
        break;
    }
}

// The object lies wholly inside the detail band: it is drawn on every line.
bool InDetailLine(const VFormContext& context, const VFormObject* object)
{
    // The comparison is in form coordinates and includes both edges: with the header at 40 and the
    // detail at 58, an object from 40 to 58 is inside and one from 39 to 58 is not.
    const ListLines lines = context.GetListLines();
    const TbRect r = object->GetRecordRect();
    return r.top >= lines.header && r.bottom <= lines.detail;
}

// The object under the point on the entered line takes the focus and the click.
void ClickObject(saisierec_list& list, VFormObject* object, TbPoint local)
{
    if (!object)
        return;
    // When the focus cannot move, for instance because the object that has it refuses to end its
    // entry, the click is dropped and the focus stays where it was.
    if (list.CurrentEntryObject() != object && !SetEntryFocus(list, object, kFocusRequest))
        return;
    // Objects that are not controls get the focus only. A control's click is tracked with the
    // window's port current, because the point is in that window's coordinates.
    if (auto* control = dynamic_cast<VFormObject_Control*>(object)) {
        TbWindow* window = list.EntryWindow();
        PortSetter port(window ? &window->port : TbPortCurrent());
        control->Click(local, false);
    }
}

// The mouse in the lines: highlighting by the mode and the modifiers, a double click
// on a line asks for its record, a click on an enterable object of a line edits the
// line in place when the list allows it.
bool ClickInLines(saisierec_list& list, const TbEventRecord& event)
{
    // True means that the click was used up; false lets the MouseDown handler pass it to the
    // handler it replaced, which serves the header, break and end bands.
    TbWindow* window = list.EntryWindow();
    if (!window)
        return false;
    TbPoint local = event.where;
    {
        PortSetter port(&window->port);
        TbPortGlobalToLocal(&local);
    }
    {
        PortSetter port(&window->port);
        if (list.TrackLineBar(local))
            return true;
    }
    const int16_t height = list.LineHeight();
    // A point above the first shown line belongs to the header. A form without a line height has
    // no lines to click at all.
    if (height <= 0 || local.v < list.LineTop(list.FirstShown()))
        return false;
    const int32_t line = list.LineAtPoint(local);
    // Any click in the lines cancels the delayed entry of an earlier one, so the second half of a
    // double click cannot also enter the line in place.
    list.pendingClickLine_ = -1;
    if (line >= 0 && line == list.enteredLine_) {
        // Within the entered line the objects take the clicks.
        if (VFormObject* object = list.ObjectInLine(local, line, true))
            ClickObject(list, object, local);
        return true;
    }
    // The break and end bands below the lines: their objects take the click.
    if (line < 0 && local.v >= list.DetailBottom())
        return false;
    // Leaving the entered line may be refused, as when its field does not accept the value. The
    // click is then used up without effect and the user stays in the line.
    if (!list.EndListEntry(true))
        return true;
    if (line < 0) {
        ClickBelowRecords(list, event);
        return true;
    }
    // Both clicks must fall on the same line within the system's double-click time. Resetting
    // lastClickLine_ below makes a third click start again as a single one.
    const bool twice = line == list.lastClickLine_ && event.when - list.lastClickWhen_ <= TbDoubleClickTime();
    if (twice) {
        list.lastClickLine_ = -1;
        // The double-click event runs with the line's record loaded.
        const int16_t table = ListTable(list);
        // If the record cannot be read the event is skipped, but the action after it still goes
        // ahead. With one highlighted line the record stays loaded, because in that mode the
        // table's current record is the highlighted one.
        if (LoadForReading(table, SelectedRecordNumber(line, table))) {
            list.ExecuteEvent(kFormEventDoubleClicked, 0, nullptr, nullptr, true);
            if (list.highlightMode_ != 1)
                UnloadRecord(table);
        }
        // Entry in place starts here and now. Every other nonzero action only notes the line in
        // pendingOpen_, which the loop of DisplaySelection serves after this event.
        if (list.lineDoubleClickAction_ == kEnterInPlace)
            list.EnterLineAtFirstObject(line);
        else if (list.lineDoubleClickAction_ != 0)
            list.pendingOpen_ = line;
        return true;
    }
    list.lastClickLine_ = line;
    list.lastClickWhen_ = event.when;
    const bool plain = (event.modifiers & (kModifierShift | kModifierCommand)) == 0;
    // Shift and command belong to highlighting, so a click with either of them never looks for an
    // object to enter.
    VFormObject* object = list.listEntryAllowed_ && list.entryEnabled_ && plain ? list.ObjectInLine(local, line, true) : nullptr;
    if (object) {
        // Entering needs a line that was already highlighted alone. The first click on a line
        // therefore highlights it, and a later one starts the wait that FirePendingClick ends.
        const bool onlyThis = list.IsHighlighted(line) && list.HighlightCount() == 1;
        if (list.highlightMode_ != 0 && onlyThis) {
            // A second click on the only highlighted line: it enters unless a second
            // click makes a double click of it first.
            list.pendingClickLine_ = line;
            list.pendingClickWhen_ = event.when;
            list.pendingClickPoint_ = local;
            return true;
        }
        // Without highlighting the first click enters at once. The object is looked up again after
        // EnterLine, since that call can scroll the list and move what lies under the point.
        if (list.highlightMode_ == 0) {
            if (list.EnterLine(line))
                ClickObject(list, list.ObjectInLine(local, line, true), local);
            return true;
        }
    }
    // Taken before the branches below change the set, as NotifyHighlight compares it with the set
    // afterwards.
    const std::vector<int32_t> before = HighlightedRecords(list);
    // Shift and command extend and toggle only in mode 2. In mode 1 a command click on the
    // highlighted line clears it; every other combination highlights just the clicked line.
    if (list.highlightMode_ == 2 && (event.modifiers & kModifierShift))
        list.ExtendHighlightTo(line);
    else if (list.highlightMode_ == 2 && (event.modifiers & kModifierCommand))
        list.ToggleHighlight(line);
    else if (list.highlightMode_ == 1 && (event.modifiers & kModifierCommand) && list.IsHighlighted(line))
        list.HighlightOnly(-1); // the record goes with the highlight
    else
        list.HighlightOnly(line);
    // The table's position follows the click even when the click took the line's highlight away.
    if (TableSelection* selection = SelectionOf(ListTable(list)))
        selection->position = line;
    // The stamps are taken after the position has moved. Otherwise the next Synchronise would
    // treat the list's own click as a change made by somebody else.
    list.TakeStamps();
    // The record is loaded before the events are sent, so their methods can read the fields of the
    // clicked line when mode 1 is on.
    FollowHighlight(list);
    InvalidateWholeWindow(list);
    NotifyHighlight(list, before, true);
    return true;
}

// Works in this order: deletion, type-ahead, scrolling, then moving the highlight. An empty
// selection ignores every key.
void KeyInList(saisierec_list& list, const TbEventRecord& event)
{
    const uint8_t c = uint8_t(event.message & 0xFF);
    const int32_t count = list.LineCount();
    if (count <= 0)
        return;
    if (c == kBackspaceKey || c == kDeleteKey) {
        if (list.deleteAllowed_)
            list.DeleteHighlightedRecords(true);
        return;
    }
    const bool arrow = c == kUpArrow || c == kDownArrow;
    const bool scrolling = c == kHomeKey || c == kEndKey || c == kPageUpKey || c == kPageDownKey;
    // Characters up to 31 that are none of the known keys are dropped here, so control codes never
    // get into the search text.
    if (!arrow && !scrolling) {
        if (c > 31)
            list.TypeAheadKey(c, event.when);
        return;
    }
    if (!list.EndListEntry(true))
        return;
    if (!arrow || list.highlightMode_ == 0) {
        // The scrolling keys (and the arrows without highlighting) move the lines only.
        const int32_t page = std::max<int32_t>(1, list.FullLineCount() - 1);
        // A page is one line less than what fits, so one line stays as context: with 10 full lines
        // it moves by 9, and by 1 when only one fits. The sums below may leave the range, because
        // ScrollLinesTo clamps them.
        int32_t first = list.FirstShown();
        switch (c) {
        case kHomeKey: first = 0; break;
        case kEndKey: first = list.LastFirstShown(); break;
        case kPageUpKey: first -= page; break;
        case kPageDownKey: first += page; break;
        case kUpArrow: first -= 1; break;
        case kDownArrow: first += 1; break;
        default: return;
        }
        list.ScrollLinesTo(first);
        return;
    }
    int32_t to = list.currentLine_;
    if (c == kUpArrow)
        to = to < 0 ? count - 1 : to - 1;
    else
        to = to < 0 ? 0 : to + 1;
    to = std::clamp<int32_t>(to, 0, count - 1);
    const std::vector<int32_t> before = HighlightedRecords(list);
    if (list.highlightMode_ == 2 && (event.modifiers & kModifierShift))
        list.ExtendHighlightTo(to);
    else
        list.HighlightOnly(to);
    if (TableSelection* selection = SelectionOf(ListTable(list)))
        selection->position = to;
    list.TakeStamps();
    // The highlighted line is always shown: scrolled into view at once.
    list.RequestScroll(to + 1, false);
    // RequestScroll, whose line counts from 1, only notes the wish; this call carries it out. As
    // the stamps were just taken, it finds no outside change and only scrolls.
    list.Synchronise();
    FollowHighlight(list);
    InvalidateWholeWindow(list);
    NotifyHighlight(list, before, true);
}

// The handler table as it stood before StartListEntry changed it. The list's handlers fall back on
// it for contexts that are no list.
EntryHandlers gPrevious;

} // namespace

// ---- The lines

VFormListContext::VFormListContext() : VFormContext(nullptr, true)
{
    // The list's own set serves modes 0 and 1, and also mode 2 when the process has no set for the
    // table.
    highlighted_ = std::make_unique<VUserSet>(ListTable(*this));
}

VFormListContext::~VFormListContext()
{
    // Done here as well as in DisposeLineBar, so the registry loses the list even if the bar was
    // never disposed of. Removing an absent pointer changes nothing.
    auto& lists = ListsWithBars();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

VUserSet* VFormListContext::Highlighted() const
{
    // In mode 2 the highlighted set is the one the process keeps for the table, shared with
    // whatever else changes that set; Synchronise is there to notice this. The choice is made anew
    // on each call, so it follows highlightMode_ and the running process.
    if (highlightMode_ == 2)
        if (taskuser* process = CurrentTaskUser()) {
            const int16_t table = ListTable(*this);
            if (table >= 1 && table <= kPerTableSlots && !process->perTable)
                EnsurePerTableRecords(0);
            // The table number is checked before it is used as index table - 1, and a process
            // without a set for the table falls through to the list's own one.
            if (table >= 1 && table <= kPerTableSlots && process->perTable && process->perTable[table - 1] &&
                process->perTable[table - 1]->userSet)
                return static_cast<VUserSet*>(process->perTable[table - 1]->userSet);
        }
    return highlighted_.get();
}

int16_t VFormListContext::LineHeight() const
{
    // A line is as high as the detail band: header 40 and detail 58 give 18. A band without height
    // answers 0, which callers test before they divide by it.
    const ListLines lines = GetListLines();
    const int32_t height = int32_t(lines.detail) - lines.header;
    return height > 0 ? int16_t(height) : int16_t(0);
}

int32_t VFormListContext::LineTop(int32_t line) const
{
    return int32_t(windowTop_) - vScroll_ + GetListLines().header + (line - firstShown_) * int32_t(LineHeight());
}

int32_t VFormListContext::VisibleLineCount() const
{
    const int16_t height = LineHeight();
    if (height <= 0)
        return 0;
    // Rounded up, so a line cut off at the bottom counts: 100 pixels of room and lines of 18 give
    // (100 + 17) / 18 = 6, where FullLineCount gives 5. The number of records is not considered
    // here.
    const int32_t room = DetailBottom() - LineTop(firstShown_);
    return room > 0 ? (room + height - 1) / height : 0;
}

int32_t VFormListContext::ContentBottom() const
{
    TbWindow* window = GetToolboxWindow();
    return window ? window->port.portRect.bottom : ContentRectInWindow(false).bottom;
}

int32_t VFormListContext::DetailBottom() const
{
    const ListLines lines = GetListLines();
    // The break and end bands are kept clear at the bottom of the content: with a content bottom
    // of 300, detail 58 and end 88 the lines stop at 270. In a very low window the result is held
    // at the header, so the detail area never has a negative height.
    const int32_t top = int32_t(windowTop_) + lines.header;
    return std::max<int32_t>(top, ContentBottom() - (int32_t(lines.end) - lines.detail));
}

int32_t VFormListContext::LineCount() const
{
    const TableSelection* selection = SelectionOf(ListTable(*this));
    return selection ? selection->count : 0;
}

int32_t VFormListContext::LineAtPoint(TbPoint point) const
{
    const int16_t height = LineHeight();
    if (height <= 0)
        return -1;
    const int32_t y = int32_t(point.v) - LineTop(firstShown_);
    if (y < 0 || point.v >= DetailBottom())
        return -1;
    const int32_t line = firstShown_ + y / height;
    return line < LineCount() ? line : -1;
}

// The highlight is kept by record number and not by line, so a record stays highlighted when the
// selection is put in another order.
int32_t VFormListContext::HighlightKey(int32_t line) const { return SelectedRecordNumber(line, ListTable(*this)); }

bool VFormListContext::IsHighlighted(int32_t line) const
{
    // The range is tested first because the position has to be valid before it is turned into a
    // record number.
    if (line < 0 || line >= LineCount())
        return false;
    return Highlighted()->Contains(HighlightKey(line));
}

// The list's own change of the highlighted set is no news to it.
class OwnHighlightChange {
public:
    // Notes at the start whether the list had seen the set's latest change. If not, the stamp is
    // left alone at the end, so that Synchronise still finds the change somebody else made before
    // this one.
    OwnHighlightChange(VUserSet* set, uint32_t& seen) : set_(set), seen_(seen), wasSeen_(set->ChangeCounter() == seen) {}
    ~OwnHighlightChange()
    {
        if (wasSeen_)
            seen_ = set_->ChangeCounter();
    }

private:
    VUserSet* set_;
    // A reference into the list's stamps, so the guard must not outlive the list; it is used as a
    // local variable only.
    uint32_t& seen_;
    bool wasSeen_;
};

void VFormListContext::HighlightOnly(int32_t line)
{
    // A line of -1 clears the highlight, the current line and the anchor together. With
    // highlighting off a valid line still becomes the current one, but nothing enters the set.
    OwnHighlightChange own(Highlighted(), seen_.set);
    Highlighted()->ClearBits();
    currentLine_ = line;
    anchor_ = line;
    if (highlightMode_ != 0 && line >= 0 && line < LineCount())
        Highlighted()->Add(HighlightKey(line));
}

void VFormListContext::ToggleHighlight(int32_t line)
{
    if (line < 0 || line >= LineCount())
        return;
    if (highlightMode_ != 2) {
        HighlightOnly(line);
        return;
    }
    OwnHighlightChange own(Highlighted(), seen_.set);
    const int32_t record = HighlightKey(line);
    if (Highlighted()->Contains(record))
        Highlighted()->Remove(record);
    else
        Highlighted()->Add(record);
    // The anchor moves even when the line was taken out of the set, so a shift click that follows
    // extends from this line.
    currentLine_ = anchor_ = line;
}

void VFormListContext::ExtendHighlightTo(int32_t line)
{
    if (line < 0 || line >= LineCount())
        return;
    if (highlightMode_ != 2) {
        HighlightOnly(line);
        return;
    }
    // Without an anchor the range is the one line. The anchor is not moved otherwise, so repeated
    // shift clicks grow or shrink the range from the same end.
    if (anchor_ < 0)
        anchor_ = line;
    OwnHighlightChange own(Highlighted(), seen_.set);
    // The old range is cleared and the new one built whole. Lines highlighted singly outside it
    // lose their highlight.
    Highlighted()->ClearBits();
    // The two arguments differ in kind: the range starts at the anchor's record number and ends at
    // a position in the selection.
    Highlighted()->AddRange(SelectedRecordNumber(anchor_, ListTable(*this)), line);
    currentLine_ = line;
}

int32_t VFormListContext::FullLineCount() const
{
    const int16_t height = LineHeight();
    if (height <= 0)
        return 0;
    // At least 1 whenever lines have a height, even if not one fits whole. Scrolling by pages and
    // the limit in LastFirstShown rely on that in very low windows.
    return std::max<int32_t>(1, (DetailBottom() - LineTop(firstShown_)) / height);
}

int32_t VFormListContext::LastFirstShown() const
{
    const int32_t full = FullLineCount();
    // The highest line that may stand at the top without leaving room below the last record: 20
    // lines of which 5 fit give 15, and 3 lines give 0.
    return full > 0 ? std::max<int32_t>(0, LineCount() - full) : 0;
}

void VFormListContext::ShowLine(int32_t line)
{
    const int32_t shown = FullLineCount();
    int32_t first = firstShown_;
    if (line < first)
        first = line;
    else if (shown > 0 && line >= first + shown)
        first = line - shown + 1;
    first = std::clamp<int32_t>(first, 0, LastFirstShown());
    if (first != firstShown_) {
        firstShown_ = first;
        InvalidateRect(GetToolboxWindow() ? GetToolboxWindow()->port.portRect : ContentRectInWindow(false));
    }
    UpdateLineBar();
}

void VFormListContext::RequestScroll(int32_t line, bool toTop)
{
    // Only notes the request, and a later one replaces it. Kind 3 puts the line at the top, kind 2
    // just brings it into view, and kind 1, for line -1, goes to the highlight. Lines count from 1
    // here.
    pendingScrollLine_ = line;
    pendingScrollKind_ = toTop ? 3 : line == -1 ? 1 : 2;
}

void VFormListContext::ScrollToHighlight()
{
    const int32_t count = LineCount();
    if (highlightMode_ == 1) {
        // The current line is tried first because it spares the search through the selection that
        // the loop below makes for the highlighted record.
        if (currentLine_ >= 0 && IsHighlighted(currentLine_)) {
            ShowLine(currentLine_);
            return;
        }
        const int32_t record = Highlighted()->FindNext(0, true);
        for (int32_t line = 0; record >= 0 && line < count; ++line)
            if (HighlightKey(line) == record) {
                ShowLine(line);
                return;
            }
        return;
    }
    if (highlightMode_ != 2)
        return;
    // Lines shown whole are told apart from one cut off at the bottom. A highlight on a whole line
    // means that nothing moves; on the cut-off line it is brought to the top.
    const int32_t whole = std::min(count, firstShown_ + FullLineCount());
    const int32_t shown = std::min(count, firstShown_ + VisibleLineCount());
    for (int32_t line = firstShown_; line < whole; ++line)
        if (IsHighlighted(line))
            return;
    for (int32_t line = whole; line < shown; ++line)
        if (IsHighlighted(line)) {
            ScrollLinesTo(line);
            return;
        }
    for (int32_t line = 0; line < count; ++line) {
        // Every 256 lines other processes get their turn. If the selection shrinks meanwhile,
        // IsHighlighted answers false for lines past its end, so the old count does no harm.
        if ((line & 255) == 255)
            YieldIfSliceOver();
        if (IsHighlighted(line)) {
            ScrollLinesTo(line);
            return;
        }
    }
}

// Has to be called after each change the list itself makes to the selection or its position. If it
// is left out in modes 0 and 2, the next Synchronise takes a changed selection for a new one,
// clears the highlight and returns to the top.
void VFormListContext::TakeStamps()
{
    const TableSelection* selection = SelectionOf(ListTable(*this));
    seen_.taken = true;
    seen_.selection = selection ? selection->changeCounter : 0;
    seen_.position = selection ? selection->position : -1;
    seen_.set = Highlighted()->ChangeCounter();
}

bool VFormListContext::Synchronise()
{
    // The first call has nothing to compare with, so it takes the stamps and finds no change.
    if (!seen_.taken)
        TakeStamps();
    const TableSelection* selection = SelectionOf(ListTable(*this));
    const bool selectionChanged = selection && selection->changeCounter != seen_.selection;
    const bool setChanged = Highlighted()->ChangeCounter() != seen_.set;
    const int32_t position = selection ? selection->position : -1;
    const bool moved = position != seen_.position;
    bool changed = false, clear = false;
    int32_t kind = 0, line = -1;
    // The set is looked at before the selection. When a command changed both, the highlight it
    // made is kept instead of being cleared as for a new selection.
    if (highlightMode_ == 2 && setChanged) {
        changed = true;
        // A command highlighted them for the user to see: they are scrolled to.
        if (Highlighted()->ScrollFlag()) {
            Highlighted()->SetScrollFlag(false);
            kind = 1;
        }
    } else if (selectionChanged) {
        changed = true;
        if (highlightMode_ != 1) {
            // Another selection is shown from its top, nothing highlighted.
            clear = true;
            kind = 3;
            line = 1;
        }
    }
    // From here on the changes are the list's own. With the stamps fresh, the guard in
    // HighlightOnly can keep them up to date.
    TakeStamps();
    // While a line is entered the highlight does not follow the position, since the record being
    // edited has to stay the current one.
    if (highlightMode_ == 1 && moved && enteredLine_ < 0) {
        // One highlighted line follows the table's position.
        const int32_t to = position >= 0 && position < LineCount() ? position : -1;
        if (!(to >= 0 && IsHighlighted(to) && HighlightCount() == 1)) {
            // If nothing else changed, just the old and the new line are drawn again; otherwise
            // the whole window is invalidated further down anyway.
            if (!changed) {
                if (currentLine_ >= 0)
                    InvalidateLine(currentLine_);
                if (to >= 0)
                    InvalidateLine(to);
            }
            HighlightOnly(to);
        }
    }
    if (changed) {
        // A click waiting to enter a line refers to the lines as they were, so it is dropped when
        // they change.
        pendingClickLine_ = -1;
        if (clear)
            HighlightOnly(-1);
        if (TbWindow* window = GetToolboxWindow())
            InvalidateWindowRect(window, window->port.portRect);
        UpdateLineBar();
    }
    // A request made through RequestScroll wins over the scrolling worked out above, and it is
    // cleared at once so that it acts a single time.
    if (pendingScrollKind_ != 0) {
        kind = pendingScrollKind_;
        line = pendingScrollLine_;
        pendingScrollKind_ = 0;
        pendingScrollLine_ = -1;
    }
    const int32_t count = LineCount();
    if (kind == 1) {
        ScrollToHighlight();
    } else if (kind == 2 || kind == 3) {
        // A number of 0 or less stands for the first highlighted line. If none is highlighted n
        // stays below 1 and nothing scrolls, and a number past the last line is ignored as well.
        int32_t n = line;
        for (int32_t l = 0; n <= 0 && l < count; ++l)
            if (IsHighlighted(l))
                n = l + 1;
        if (n > 0 && n <= count) {
            if (kind == 2)
                ShowLine(n - 1);
            else if (changed) {
                // The whole list is drawn again anyway: no pixels to shift.
                firstShown_ = std::clamp<int32_t>(n - 1, 0, LastFirstShown());
                UpdateLineBar();
            } else {
                ScrollLinesTo(n - 1);
            }
        }
    }
    // True tells the key and click handlers that the lines are not those the user aimed at, so
    // they drop the event.
    return changed;
}

void VFormListContext::ScrollLinesTo(int32_t first)
{
    // Clamping comes first, and no movement returns before the entered line is touched: a scroll
    // key at the end of the list does not disturb an entry.
    first = std::clamp<int32_t>(first, 0, LastFirstShown());
    const int32_t delta = first - firstShown_;
    if (delta == 0)
        return;
    // A line edited in place is saved before the lines move.
    if (!EndListEntry(true))
        return;
    TbWindow* window = GetToolboxWindow();
    const int16_t height = LineHeight();
    // With no visible window or with the lines suspended there are no valid pixels to shift, so
    // the new top is set and the window marked to be drawn whole.
    if (!window || !window->visible || LinesSuspended() || height <= 0) {
        firstShown_ = first;
        UpdateLineBar();
        if (window)
            InvalidateWindowRect(window, window->port.portRect);
        return;
    }
    // What waits to be drawn is drawn before the pixels move.
    DrawNow();
    const TbRect bar = LineBarRect();
    const TbRect lines { int16_t(std::max<int32_t>(LineTop(firstShown_), window->port.portRect.top)),
                         window->port.portRect.left, int16_t(std::min<int32_t>(DetailBottom(), window->port.portRect.bottom)),
                         lineBar_ ? bar.left : window->port.portRect.right };
    // Changed after the rectangle is worked out and before any drawing, as LineTop depends on it:
    // what is uncovered must be drawn with the new top.
    firstShown_ = first;
    // Pixels are shifted only when some full lines stay in view. Going 2 lines down with a height
    // of 18 moves the area by -36 and leaves just the uncovered strip to draw; a jump of a whole
    // page or more draws all lines.
    if (std::abs(delta) < FullLineCount() && lines.bottom > lines.top) {
        host::Region uncovered;
        TbWindowScrollRect(window, lines, 0, int16_t(-delta * height), &uncovered);
        InvalidateWindowRegion(window, uncovered);
    } else {
        InvalidateWindowRect(window, lines);
    }
    UpdateLineBar();
    // Drawn at once, so that each step shows while a bar arrow is held down and the following
    // shift starts from finished pixels.
    DrawNow();
}

void VFormListContext::ScrollByWheel(int32_t notches)
{
    // A positive count moves towards the first line; the range is left to ScrollLinesTo.
    ScrollLinesTo(firstShown_ - notches * kLinesPerNotch);
}

TbRect VFormListContext::LineBarRect() const
{
    TbWindow* window = GetToolboxWindow();
    const TbRect port = window ? window->port.portRect : ContentRectInWindow(false);
    // The size box keeps its corner.
    const int16_t bottom = window && window->growBox ? int16_t(port.bottom - kTbGrowBoxSize) : port.bottom;
    // The bar starts below the window's offset and not at the port's top, so the strip above
    // windowTop_ stays free.
    return TbRect { std::max(port.top, windowTop_), int16_t(port.right - BarWidth()), bottom, port.right };
}

void VFormListContext::UpdateLineBar()
{
    TbWindow* window = GetToolboxWindow();
    if (!window)
        return;
    const TbRect r = LineBarRect();
    // The bar's value is the first shown line, so its maximum is the last line that may stand at
    // the top and its view size the lines that fit. With a line entered, firstShown_ is not pulled
    // back, because the entry must not move under the user.
    const int32_t maximum = LastFirstShown();
    // A taller window shows the last records from higher up.
    if (firstShown_ > maximum && enteredLine_ < 0)
        firstShown_ = maximum;
    const int32_t page = FullLineCount();
    // Made when first needed and entered in the registry at the same time, as its action can find
    // the list in no other way. If the control cannot be made the list goes on without a bar,
    // which the other methods allow for.
    if (!lineBar_) {
        lineBar_ = TbControlNew(window, r, nullptr, false, 0, 0, maximum, kTbScrollBar, 0);
        if (!lineBar_)
            return;
        TbControlSetAction(lineBar_, &VFormListContext::LineBarAction);
        ListsWithBars().push_back(this);
    }
    // Quietly: the bar is drawn with the list.
    const bool changed = lineBar_->rect.top != r.top || lineBar_->rect.left != r.left ||
                         lineBar_->rect.bottom != r.bottom || lineBar_->rect.right != r.right ||
                         lineBar_->maximum != maximum || lineBar_->value != firstShown_ || lineBar_->viewSize != page;
    // Hidden while it is adjusted so the setters draw nothing. The comparison above has to come
    // before them, since afterwards the bar would always match, and an invalidation on every call
    // would make drawing ask for more drawing.
    lineBar_->visible = false;
    if (lineBar_->rect.top != r.top || lineBar_->rect.left != r.left)
        TbControlMove(lineBar_, r.left, r.top);
    TbControlResize(lineBar_, int16_t(r.right - r.left), int16_t(r.bottom - r.top));
    TbControlSetMaximum(lineBar_, maximum);
    TbControlSetValue(lineBar_, firstShown_);
    TbControlSetViewSize(lineBar_, page);
    lineBar_->visible = true;
    if (changed)
        InvalidateWindowRect(window, r);
}

bool VFormListContext::TrackLineBar(TbPoint local)
{
    if (!lineBar_ || TbControlTestPart(lineBar_, local) == kTbPartNone)
        return false;
    // Arrows and pages scroll during the tracking, through LineBarAction. For the thumb, which
    // that action ignores, the final value is applied afterwards.
    const int16_t part = TbControlTrack(lineBar_, local, &VFormListContext::LineBarAction);
    // The thumb moves no lines while dragged: the lines follow its final value.
    if (part == kTbPartThumb)
        ScrollLinesTo(lineBar_->value);
    // The click is the bar's even when nothing moved, so it must not go on to the lines.
    return true;
}

void VFormListContext::LineBarAction(TbControl* bar, int16_t part)
{
    VFormListContext* list = nullptr;
    // A bar that is not in the registry any more belongs to a list being taken down, and its
    // action does nothing.
    for (VFormListContext* l : ListsWithBars())
        if (l->lineBar_ == bar)
            list = l;
    if (!list)
        return;
    // The same page as for the page keys: one full line stays in view.
    const int32_t page = std::max<int32_t>(1, list->FullLineCount() - 1);
    switch (part) {
    case kTbPartUpArrow: list->ScrollLinesTo(list->firstShown_ - 1); break;
    case kTbPartDownArrow: list->ScrollLinesTo(list->firstShown_ + 1); break;
    case kTbPartPageUp: list->ScrollLinesTo(list->firstShown_ - page); break;
    case kTbPartPageDown: list->ScrollLinesTo(list->firstShown_ + page); break;
    default: break;
    }
}

void VFormListContext::DisposeLineBar()
{
    // The list leaves the registry before its control goes. A second call finds nothing to do,
    // because the pointer is cleared at the end.
    auto& lists = ListsWithBars();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    if (lineBar_)
        TbControlDispose(lineBar_);
    lineBar_ = nullptr;
}

// Where each object of the page is drawn in the lines: 1 on a record's line, 4 on a
// highlighted line drawn again, 8 on an empty line slot below the records, 2 once over
// the detail area (an object crossing the band's edges). An action object (a button)
// inside the band is drawn on the lines only when the list is entered in place; an
// object over one that is drawn on the lines is drawn with it.
void VFormListContext::ComputeBandFlags()
{
    // Overlaps are followed in object order, so an object can pass its flags only to those after
    // it, which are drawn over it.
    const ListLines lines = GetListLines();
    std::vector<VFormObject*> chain;
    for (VFormObject* o : Objects())
        if (o && o->IsOnCurrentPage())
            chain.push_back(o);
    auto inside = [&](const VFormObject* o) {
        const TbRect r = o->GetRecordRect();
        return r.top >= lines.header && r.bottom <= lines.detail;
    };
    auto meets = [&](const VFormObject* o) {
        const TbRect r = o->GetRecordRect();
        return r.top < lines.detail && r.bottom > lines.header;
    };
    // All flags are cleared before the main loop, because that loop adds to objects further on;
    // clearing each one at its turn would wipe what earlier objects passed to it.
    for (VFormObject* o : chain)
        o->SetStateFlags(0);
    for (size_t i = 0; i < chain.size(); ++i) {
        VFormObject* o = chain[i];
        // Starts from the flags that earlier overlapping objects have already left here, so they
        // are handed on along a chain of overlaps.
        uint16_t flags = o->StateFlags();
        const bool action = o->IsActionObject();
        if (inside(o)) {
            // Empty line slots show the band's drawing objects (rules, frames), not
            // the fields and variables, which have no record to show there.
            const bool drawing = o->Kind() != formrec::kKindField && o->Kind() != formrec::kKindActive;
            // A drawing object gets 9, which is 1 for record lines and 8 for empty slots; a field
            // or variable gets 1. An action object gets 1 only in a list that can be entered in
            // place, and otherwise is not drawn on the lines.
            if (!action)
                flags |= drawing ? 9 : 1;
            else if (listEntryAllowed_)
                flags |= 1;
        } else {
            flags |= 2;
            // Objects that cross the band pass their flags on only when they are fields or
            // variables. The others, and all those that never touch the band, end here with what
            // they have.
            if (!meets(o) || (o->Kind() != formrec::kKindField && o->Kind() != formrec::kKindActive)) {
                o->SetStateFlags(flags);
                continue;
            }
        }
        if (listEntryAllowed_ || !action || !inside(o))
            flags |= 4;
        o->SetStateFlags(flags);
        const TbRect r = o->GetRecordRect();
        for (size_t k = i + 1; k < chain.size(); ++k) {
            VFormObject* later = chain[k];
            TbRect overlap;
            if (!TbRectIntersect(r, later->GetRecordRect(), &overlap))
                continue;
            // A button inside the band stays off the lines of a list without entry in place, even
            // if it lies over a field.
            if (later->IsActionObject() && inside(later) && !listEntryAllowed_)
                continue;
            const bool drawing = later->Kind() != formrec::kKindField && later->Kind() != formrec::kKindActive;
            // The masks keep 2 from spreading. A drawing object may take over 1, 4 and 8 (mask
            // 13), a field or variable just 1 and 4 (mask 5): with flags 13 below it, a field gets
            // 5 and so stays off the empty slots.
            later->SetStateFlags(uint16_t(later->StateFlags() | (flags & (drawing ? 13 : 5))));
        }
    }
}

void VFormListContext::DrawListLines(TbRgnHandle region)
{
    const int16_t height = LineHeight();
    const int16_t table = ListTable(*this);
    const int32_t count = LineCount();
    if (height <= 0)
        return;
    const TbRect bounds = (*region)->bounds;
    // The box is the line cut to the region's bounds, so a line outside them comes out with its
    // bottom at or above its top and is skipped.
    auto boxOf = [&](int32_t line) {
        const int32_t top = LineTop(line);
        return TbRect { int16_t(std::max<int32_t>(top, bounds.top)), bounds.left,
                        int16_t(std::min<int32_t>(top + height, bounds.bottom)), bounds.right };
    };
    // The band codes of the objects drawn: on a record's line, on an empty slot, and
    // once, those that cross the detail band's edges (meeting the band).
    constexpr int32_t kOnLines = 0x1010F, kOnEmptyLines = 0x8010F, kAcrossLines = 0x20122;
    ComputeBandFlags();
    // The slots the region spans, record lines and empty ones below them.
    const int32_t slots = std::max<int32_t>(0, (DetailBottom() - LineTop(firstShown_) + height - 1) / height);
    const int32_t last = std::min(count, firstShown_ + VisibleLineCount());
    const int32_t end = firstShown_ + slots;
    // No line is current while the objects that cross the band are drawn, so FormToWindowRect
    // leaves them at their form position unless a line is entered.
    drawingLine_ = -1;
    DrawObjects(region, 1, kAcrossLines);
    auto drawEmptySlots = [&] {
        for (int32_t line = std::max(last, firstShown_); line < end; ++line) {
            const TbRect box = boxOf(line);
            if (box.bottom <= box.top)
                continue;
            drawingLine_ = line;
            ScopedRegion slot;
            // Each slot is clipped to its own box, so an object of an empty line cannot draw over
            // its neighbours.
            TbRegionSetRect(slot.h, box);
            TbRegionIntersect(slot.h, region, slot.h);
            DrawObjects(slot.h, 0, kOnEmptyLines);
        }
        drawingLine_ = -1;
    };
    if (enteredLine_ >= 0) {
        // The entered record is the table's current one: the other lines cannot be
        // loaded without losing what is typed, they show the values their objects
        // kept when they were last drawn.
        for (int32_t line = firstShown_; line < last; ++line) {
            const TbRect box = boxOf(line);
            if (box.bottom <= box.top)
                continue;
            drawingLine_ = line;
            DrawObjects(region, 1, kOnLines);
            drawingLine_ = -1;
            // The entered line is not inverted, so that its fields look like fields being edited.
            if (line != enteredLine_ && IsHighlighted(line))
                InvertListLine(*this, box);
        }
        drawEmptySlots();
        return;
    }
    // The kept values go only when every line is about to be drawn. After a partial draw they are
    // still needed for the other lines, as an entry in place shows them from there.
    if (bounds.top <= LineTop(firstShown_) && bounds.bottom >= std::min<int32_t>(DetailBottom(), LineTop(last)))
        // Every shown line is drawn again: what the objects kept of lines out of view goes.
        for (VFormObjectIterator it(this); it.Current(); it.Next())
            if (VFormObject* object = it.CurrentObject())
                object->ValueCache().Clear();
    // Lines over a table's selection load its records: the current one comes back
    // after them. Subrecord lines leave the parent's record where it is.
    const bool ownRecords = LinesLoadTableRecords();
    ProcessTableState& state = TableState(table);
    // Noted before the lines replace it, to be loaded again at the end.
    const bool wasLoaded = state.loaded != 0;
    const int32_t wasRecord = state.currentRecord;
    if (ownRecords)
        UnloadRecord(table);
    std::unique_ptr<VDrawListFormIterator> lines =
        NewDrawIterator(firstShown_, std::max<int32_t>(0, last - firstShown_), !displayEventFailed_);
    for (int32_t line = firstShown_; line < last; ++line) {
        const TbRect box = boxOf(line);
        if (box.bottom <= box.top)
            continue;
        // The detail band's objects drawn at the line.
        drawingLine_ = line;
        // The record is loaded and its display event run before the objects are drawn, so a method
        // can still change what the line shows. EndLine gives the record back once they are drawn.
        lines->BeginLine(line);
        DrawObjects(region, 1, kOnLines);
        lines->EndLine(line);
        drawingLine_ = -1;
        if (IsHighlighted(line))
            InvertListLine(*this, box);
        // An abort asked for by a display method stops at this line, but the steps after the loop
        // still run and give the table its record back.
        if (CurrentLanguageProcess().abortRequested)
            break;
    }
    drawingLine_ = -1;
    // Remembered in the list, so that later draws do not run the failing event again and tell the
    // same error each time.
    if (lines->Stopped())
        displayEventFailed_ = 1;
    // The iterator goes before the table's record is unloaded and restored, so nothing it still
    // holds can interfere.
    lines.reset();
    if (ownRecords)
        UnloadRecord(table);
    // Below the records, the objects of empty lines (a line drawn under each row).
    drawEmptySlots();
    // Only a stored record comes back, and it comes without a lock. A new record, with its
    // negative number, is not loaded again.
    if (ownRecords && wasLoaded && wasRecord >= 0)
        LoadForReading(table, wasRecord);
}

bool VFormListContext::RunDisplayEvent()
{
    LanguageProcessState& process = CurrentLanguageProcess();
    // The stop code is saved and cleared so that the code found afterwards comes from this event
    // alone; the caller's is put back whatever happened.
    const int16_t saved = process.stopCode;
    process.stopCode = 0;
    // The objects' methods run first. The form's method follows only if none of them stopped with
    // an error and the form has event 8 switched on.
    RunObjectMethodsFiltered(kFormEventDisplayDetail, kDetailBand);
    uint8_t eventByte = 0;
    if (process.stopCode == 0 && Form() && IsEventInSet(formrec::Events(Form(), formrec::kFormEventsOffset), kFormEventDisplayDetail, &eventByte))
        RunFormMethod(eventByte, -1, 0);
    // The error was told once; the list goes on without the event, the method that
    // showed the list without the error.
    const bool ran = process.stopCode == 0;
    process.stopCode = saved;
    return ran;
}

std::unique_ptr<VDrawListFormIterator> VFormListContext::NewDrawIterator(int32_t first, int32_t count, bool runDisplayEvent)
{
    // DrawListLines uses the iterator only through BeginLine, EndLine and Stopped, so how a line
    // gets its record is decided here alone.
    return std::make_unique<VDrawListFormIterator_Table>(*this, first, count, runDisplayEvent);
}

// ---- The draw iterator

VDrawListFormIterator::VDrawListFormIterator(VFormListContext& list, int32_t first, int32_t count, bool runDisplayEvent)
    : list_(list), first_(first), count_(std::max<int32_t>(0, count)), runDisplayEvent_(runDisplayEvent)
{
}

void VDrawListFormIterator::BeginLine(int32_t line)
{
    // HasRecord is asked here and in EndLine alike, so a record is released for exactly those
    // lines that loaded one.
    if (!HasRecord(line))
        return;
    LoadLineRecord(line);
    // After the first failure the event is off for the remaining lines, but their records are
    // still loaded and drawn. DrawListLines reads the failure through Stopped.
    if (runDisplayEvent_ && !RunDisplayEvent()) {
        stopped_ = true;
        runDisplayEvent_ = false;
    }
}

void VDrawListFormIterator::EndLine(int32_t line)
{
    if (HasRecord(line))
        ReleaseLineRecord(line);
}

bool VDrawListFormIterator::RunDisplayEvent() { return list_.RunDisplayEvent(); }

void VDrawListFormIterator_Table::LoadLineRecord(int32_t line)
{
    // The table is looked up for every line, so the iterator keeps no table state between lines.
    const int16_t table = ListTable(list_);
    // A record that cannot be read shows as an empty one.
    if (!LoadForReading(table, SelectedRecordNumber(line, table))) {
        UnloadRecord(table);
        GotoRecord(kRecordNew, table);
    }
}

void VDrawListFormIterator_Table::ReleaseLineRecord(int32_t) { UnloadRecord(ListTable(list_)); }

TbRect VFormListContext::FormToWindowRect(const TbRect& rect) const
{
    TbRect r = VFormContext::FormToWindowRect(rect);
    const ListLines lines = GetListLines();
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    if (rect.top >= lines.detail && lines.end > lines.detail) {
        // The break and end bands sit at the bottom of the content, whatever its height.
        const int32_t dv = ContentBottom() - lines.end - (int32_t(windowTop_) - vScroll_);
        // With a content bottom of 300, an end line at 88 and no offset or scroll the shift is
        // 212, so an object from 60 to 80 in the form is placed at 272 to 292.
        r.top = clamp(r.top + dv);
        r.bottom = clamp(r.bottom + dv);
        return r;
    }
    const int16_t height = LineHeight();
    // A line being drawn or hit-tested takes precedence over the entered one. Outside of both, the
    // entered line places the objects, so that the focus and the typing happen on its row.
    const int32_t line = drawingLine_ >= 0 ? drawingLine_ : enteredLine_;
    if (height <= 0 || line < 0 || rect.top < lines.header || rect.top >= lines.detail)
        return r;
    const int32_t dv = (line - firstShown_) * int32_t(height);
    r.top = clamp(r.top + dv);
    r.bottom = clamp(r.bottom + dv);
    return r;
}

int32_t VFormListContext::HighlightCount() const
{
    // With highlighting off the entered line counts as one, which lets DeleteHighlightedRecords
    // work on it.
    if (highlightMode_ == 0)
        return enteredLine_ >= 0 ? 1 : 0;
    int32_t n = 0;
    // Counted over the lines and not over the set, so highlighted records that are not in the
    // selection do not count. The cost grows with the selection.
    for (int32_t line = 0, count = LineCount(); line < count; ++line)
        n += IsHighlighted(line) ? 1 : 0;
    return n;
}

void VFormListContext::InvalidateLine(int32_t line)
{
    TbWindow* window = GetToolboxWindow();
    if (!window)
        return;
    const int32_t top = LineTop(line);
    // The width is that of the port, bar included; an entered line that is out of view gives a
    // rectangle outside the window.
    InvalidateRect(TbRect { int16_t(top), window->port.portRect.left, int16_t(top + LineHeight()),
                            window->port.portRect.right });
}

// ---- The list entry context

saisierec_list::saisierec_list(Handle structure)
    : VFormContext(structure, true), VFormListContext(), saisierec(Handle(nullptr), false, structure)
{
}

// The bar goes while the window it belongs to is still there; a line still entered
// gives its record (and its lock) back unsaved.
saisierec_list::~saisierec_list()
{
    if (enteredLine_ >= 0 && enteredTable_ > 0)
        UnloadRecord(enteredTable_);
    DisposeLineBar();
}

void saisierec_list::Draw(const TbRect* updateRect)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    // Released here and taken again as the last step. The return without a port comes earlier, so
    // the two calls stay paired.
    ChangeUpdateLock(false);
    ScopedRegion region, savedClip;
    if (port->visRegion)
        TbRegionCopy(port->visRegion, region.h);
    else
        TbRegionSetRect(region.h, port->portRect);
    TbClipGetRegion(savedClip.h);
    // What is drawn is the part that is visible, inside the caller's clip and, when given, inside
    // the update rectangle. Nothing is erased or drawn when that is empty.
    TbRegionIntersect(region.h, savedClip.h, region.h);
    if (updateRect) {
        ScopedRegion r;
        TbRegionSetRect(r.h, *updateRect);
        TbRegionIntersect(region.h, r.h, region.h);
    }
    if (!TbRegionIsEmpty(region.h)) {
        TbClipSetRegion(region.h);
        TbRectErase((*region.h)->bounds);
        // Called before the region is split, because it may make the bar or move it, and the
        // column cut out below is taken from its rectangle.
        UpdateLineBar();
        // The header and the lines stay left of the bar.
        ScopedRegion lines;
        TbRegionCopy(region.h, lines.h);
        if (lineBar_) {
            // The bar's column down to the window's bottom, the size box's corner with it.
            const TbRect r = lineBar_->rect;
            ScopedRegion bar;
            TbRegionSetRect(bar.h, TbRect { r.top, r.left, std::max(r.bottom, port->portRect.bottom), r.right });
            TbRegionDifference(lines.h, bar.h, lines.h);
        }
        // From here the clip is narrowed to one part after the other: header, detail, footer. An
        // object that reaches over its band is cut off there.
        TbClipSetRegion(lines.h);
        DrawObjects(lines.h, 1, kHeaderBand);
        // The lines between the header and the break band, the two bands below them.
        const int16_t detailTop = int16_t(std::clamp<int32_t>(LineTop(firstShown_), INT16_MIN, INT16_MAX));
        const int16_t detailBottom = int16_t(std::clamp<int32_t>(DetailBottom(), INT16_MIN, INT16_MAX));
        ScopedRegion detail, footer;
        TbRegionSetRect(detail.h, TbRect { detailTop, port->portRect.left, detailBottom, port->portRect.right });
        TbRegionIntersect(lines.h, detail.h, detail.h);
        TbRegionSetRect(footer.h, TbRect { detailBottom, port->portRect.left, port->portRect.bottom, port->portRect.right });
        TbRegionIntersect(lines.h, footer.h, footer.h);
        // In a suspended list the table's current record belongs to another entry, and drawing the
        // lines would load their records over it.
        if (!suspended_ && !TbRegionIsEmpty(detail.h)) {
            TbClipSetRegion(detail.h);
            DrawListLines(detail.h);
        }
        if (!TbRegionIsEmpty(footer.h)) {
            TbClipSetRegion(footer.h);
            DrawObjects(footer.h, 1, kBreakBand);
            DrawObjects(footer.h, 1, kEndBand);
        }
        // Widened again for the bars, which lie outside the region of the lines; the caller's clip
        // is put back after them.
        TbClipSetRegion(region.h);
        if (lineBar_)
            TbControlDraw(lineBar_);
        if (GetScroller())
            GetScroller()->DrawBars();
        TbClipSetRegion(savedClip.h);
        // What the lines show now reaches the screen with the next composite.
        TbWindowsMarkScreenChanged();
    }
    ChangeUpdateLock(true);
}

// ---- In-place entry, deletion and type-ahead

VFormObject* saisierec_list::ObjectInLine(TbPoint local, int32_t line, bool enterableOnly)
{
    if (line < 0 || line >= LineCount())
        return nullptr;
    // Objects are placed by drawingLine_, so it is set to the line for the hit test and put back
    // afterwards. This keeps the call harmless in the middle of a draw.
    const int32_t saved = drawingLine_;
    drawingLine_ = line;
    VFormObject* found = nullptr;
    for (VFormObject* o : Objects()) {
        if (!o || !InDetailLine(*this, o) || !o->IsOnCurrentPage() || o->IsHidden() || !o->HitTest(local, line))
            continue;
        if (enterableOnly && (!o->IsEnterable(line) || !o->CanTabIntoRow(kFocusRequest, line)))
            continue;
        // The loop goes on after a hit, so the last object under the point wins: the one drawn
        // over the others.
        found = o;
    }
    drawingLine_ = saved;
    return found;
}

VFormObject* saisierec_list::FirstEntryObject(int32_t line)
{
    // Here the first fitting object in order wins, which gives the line's start for the Tab key.
    for (VFormObject* o : Objects())
        if (o && InDetailLine(*this, o) && o->IsOnCurrentPage() && !o->IsHidden() && o->IsEnterable(line) &&
            o->CanTabIntoRow(kFocusTab, line))
            return o;
    return nullptr;
}

bool saisierec_list::EnterLine(int32_t line)
{
    if (line < 0 || line >= LineCount() || !entryEnabled_)
        return false;
    // The line entered before has to be finished first. If it refuses, nothing about the highlight
    // or the position has changed yet.
    if (!EndListEntry(true))
        return false;
    const int16_t table = ListTable(*this);
    const std::vector<int32_t> before = HighlightedRecords(*this);
    HighlightOnly(line);
    if (TableSelection* selection = SelectionOf(table))
        selection->position = line;
    // Stamped before the events, so that a change made by their methods is still noticed by the
    // next Synchronise.
    TakeStamps();
    NotifyHighlight(*this, before, true);
    ShowLine(line);
    InvalidateLine(line);
    // The lines drawn while their records can still be loaded.
    DrawNow();
    // The record is read again from the selection after the events and the drawing, as both may
    // have loaded others.
    UnloadRecord(table);
    const int32_t record = SelectedRecordNumber(line, table);
    // kRecordNew is the one negative number allowed, for a line that AddRecordInList has just put
    // in the selection.
    if ((record < 0 && record != kRecordNew) || !GotoRecord(record, table)) {
        UnloadRecord(table);
        return false;
    }
    // A new record has no lock to ask about. The locker is tested as in OpenRecordAt, but here a
    // record held elsewhere ends the attempt instead of being shown.
    if (record >= 0 && TableState(table).readOnly) {
        // Another process holds the record: it is not edited from the list.
        const int16_t locker = RecordLocker(table, record);
        if (locker != 0 && locker != CurrentProcessNumber() && -locker != CurrentProcessNumber()) {
            UnloadRecord(table);
            uint8_t text[256] = {};
            GetIndexedString(text, kMessageList, kRecordLockedItem);
            AlertDialog(text);
            return false;
        }
    }
    // Set only when the record is loaded and free, so none of the failures above leaves a line
    // marked as entered. The table is kept beside it, for the destructor and for EndListEntry.
    enteredLine_ = line;
    enteredTable_ = table;
    ExecuteEvent(kFormEventLineEntered, 0, nullptr, nullptr, true);
    InvalidateLine(line);
    return true;
}

bool saisierec_list::EnterLineAtFirstObject(int32_t line)
{
    if (line < 0 || line >= LineCount())
        return false;
    if (!EndListEntry(true) || !EnterLine(line))
        return false;
    if (VFormObject* object = FirstEntryObject(line))
        SetEntryFocus(*this, object, kFocusTab);
    // True means that the line is entered, even if none of its objects could take the focus.
    return true;
}

namespace {

void KeepNestedRecordAtLoad(VFormListContext& list, int16_t table) { list.nestedRecordAtLoad_ = FieldsOfRecord(table); }

} // namespace

std::vector<std::vector<uint8_t>> FieldsOfRecord(int16_t table)
{
    std::vector<std::vector<uint8_t>> fields;
    const TableEntry* entry = TableEntryOf(table);
    const ProcessTableState& state = TableState(table);
    // An empty result stands for no loaded record, so comparing it with a loaded record's fields
    // shows a difference.
    if (!entry || !state.loaded || !state.image)
        return fields;
    const int16_t count = FieldArrayCount(entry->fieldArray);
    fields.resize(size_t(std::max<int16_t>(count, 0)));
    // Fields are numbered from 1 and the list from 0, hence the f - 1.
    for (int16_t f = 1; f <= count; ++f)
        GetRecordFieldBytes(state.image, f, fields[size_t(f - 1)]);
    return fields;
}

bool VFormListContext::NestedRecordChanged() const
{
    const int16_t table = ListTable(*this);
    const ProcessTableState& state = TableState(table);
    // The flag alone is not enough: a value that was typed and then put back leaves it set. The
    // fields are therefore compared with those kept when the record was loaded. A new record that
    // was modified counts as changed without a comparison.
    if (!state.modified)
        return false;
    if (state.currentRecord < 0)
        return true;
    return FieldsOfRecord(table) != nestedRecordAtLoad_;
}

VFormListContext::NestedLeave VFormListContext::DecideNestedLeave(saisierec& nested)
{
    // This version never answers Stay; ForwardToNested handles that answer for a list that decides
    // otherwise.
    return nested.cancelled_ ? NestedLeave::Drop : NestedLeave::Save;
}

bool saisierec_list::EndListEntry(bool save)
{
    if (enteredLine_ < 0)
        return true;
    // The object in entry must give up its value first. If it refuses, the line stays entered and
    // callers give up what they were about to do.
    if (VFormObject* current = CurrentEntryObject(); current && !current->DoEndEntry(save))
        return false;
    const int16_t table = enteredTable_ > 0 ? enteredTable_ : ListTable(*this);
    const ProcessTableState& state = TableState(table);
    if (save && entryEnabled_ && state.loaded && state.modified && !state.readOnly)
        SaveRecord(table, nullptr, false);
    const int32_t line = enteredLine_;
    // A line added in place stands in the selection as kRecordNew until now. From {5, 9, new}, a
    // record saved as 12 gives {5, 9, 12}; without a saved record the line goes and {5, 9}
    // remains.
    if (SelectedRecordNumber(line, table) == kRecordNew) {
        // A line added in place keeps the record it saved, else it goes again.
        const int32_t saved = TableState(table).loaded ? TableState(table).currentRecord : -1;
        if (saved >= 0) {
            SetSelectedRecordNumber(line, table, saved);
        } else {
            std::vector<int32_t> records = SelectionRecords(table);
            if (line < int32_t(records.size()))
                records.erase(records.begin() + line);
            SetSelectionRecords(table, records);
            HighlightOnly(-1);
            UpdateLineBar();
            InvalidateWholeWindow(*this);
        }
        RecordsAdded();
        // The selection was changed here by the list itself, so it is stamped as seen.
        TakeStamps();
    }
    // Unloading comes before enteredLine_ is cleared: while it is set, drawing takes the loaded
    // record for the entered one. The line is invalidated from the copy made above.
    UnloadRecord(table);
    enteredLine_ = -1;
    enteredTable_ = 0;
    InvalidateLine(line);
    return true;
}

int32_t VFormListContext::ActionLine() const
{
    // Tries the current line if it is highlighted, then the first highlighted one, then the
    // entered one; -1 means that the action has no line to work on.
    if (currentLine_ >= 0 && currentLine_ < LineCount() && IsHighlighted(currentLine_))
        return currentLine_;
    for (int32_t line = 0, count = LineCount(); line < count; ++line)
        if (IsHighlighted(line))
            return line;
    return enteredLine_;
}

bool saisierec_list::AddRecordInList()
{
    if (!entryEnabled_ || !EndListEntry(true))
        return false;
    const int16_t table = ListTable(*this);
    std::vector<int32_t> records = SelectionRecords(table);
    // The new line is a placeholder number at the end of the selection, which EnterLine accepts
    // and EndListEntry replaces or removes.
    records.push_back(kRecordNew);
    if (!SetSelectionRecords(table, records)) {
        records.pop_back();
        SetSelectionRecords(table, records);
        return false;
    }
    const int32_t line = int32_t(records.size()) - 1;
    UpdateLineBar();
    // The selection has changed, so it is stamped before the line is entered; otherwise the next
    // event would clear the highlight as for a new selection.
    TakeStamps();
    if (EnterLineAtFirstObject(line))
        return true;
    // The line could not be entered, so its placeholder is taken out again and the selection is as
    // it was.
    records.pop_back();
    SetSelectionRecords(table, records);
    TakeStamps();
    UpdateLineBar();
    InvalidateWholeWindow(*this);
    return false;
}

bool saisierec_list::SelectAllLines()
{
    if (!EndListEntry(true))
        return false;
    // In the other modes there is nothing to do, but the call still succeeds; false is kept for an
    // entered line that would not end.
    if (highlightMode_ != 2 || LineCount() <= 0)
        return true;
    const std::vector<int32_t> before = HighlightedRecords(*this);
    HighlightOnly(0);
    ExtendHighlightTo(LineCount() - 1);
    InvalidateWholeWindow(*this);
    NotifyHighlight(*this, before, true);
    return true;
}

bool saisierec_list::PerformListAction(int16_t action)
{
    // The result tells whether the number is an action of the list and not whether it had an
    // effect: deleting with nothing highlighted is still true.
    switch (action) {
    case 12:
    case 30: {
        // The line is read before the entry ends, because the entered line may be the one meant
        // and is forgotten by EndListEntry.
        const int32_t line = ActionLine();
        if (line >= 0 && EndListEntry(true)) {
            pendingOpen_ = line;
            // Overrides the double-click action for this one opening. DisplaySelection clears it,
            // so later double clicks follow the list's own setting again.
            pendingOpenAction_ = uint8_t(action);
        }
        return true;
    }
    case 13:
        DeleteHighlightedRecords(true);
        return true;
    case 14:
        // A list that can be entered in place gets its new line there. Any other takes the path of
        // 28 and uses the input form.
        if (listEntryAllowed_) {
            AddRecordInList();
            return true;
        }
        [[fallthrough]];
    case 28:
        if (entryEnabled_ && EndListEntry(true))
            pendingAdd_ = 1;
        return true;
    case 29:
        if (const int32_t line = ActionLine(); line >= 0)
            EnterLineAtFirstObject(line);
        return true;
    case 33:
        AddRecordInList();
        return true;
    default:
        return false;
    }
}

void saisierec_list::MoveToNextLine(bool forward)
{
    // Kept before EndListEntry resets it. The line count is read after it, as a line added in
    // place and left empty is gone by then. At either end the entry just stops, without wrapping
    // round.
    const int32_t line = enteredLine_;
    if (line < 0 || !EndListEntry(true))
        return;
    const int32_t next = forward ? line + 1 : line - 1;
    if (next >= 0 && next < LineCount())
        EnterLineAtFirstObject(next);
}

bool saisierec_list::DeleteHighlightedRecords(bool ask)
{
    const int32_t count = HighlightCount();
    if (count <= 0)
        return false;
    // With highlighting off this is the only mark of the line to delete, and EndListEntry clears
    // it.
    const int32_t entered = enteredLine_;
    if (!EndListEntry(true))
        return false;
    // The count goes into the question, and a single record has a wording of its own. A refusal
    // leaves the records alone, though the entered line has already been ended.
    if (ask && !ConfirmIndexedDialog(nullptr, kEntryTexts, count == 1 ? kDeleteOneItem : kDeleteSeveralItem,
                                     { VFormatArg(count) }))
        return false;
    const int16_t table = ListTable(*this);
    const std::vector<int32_t> records = SelectionRecords(table);
    // What is highlighted is read before any record goes.
    std::vector<uint8_t> marked(records.size(), 0);
    for (size_t position = 0; position < records.size(); ++position)
        marked[position] = highlightMode_ == 0 ? int32_t(position) == entered : IsHighlighted(int32_t(position));
    std::vector<int32_t> kept;
    kept.reserve(records.size());
    UnloadRecord(table);
    bool deleted = false;
    for (size_t position = 0; position < records.size(); ++position) {
        // A record that cannot be deleted stays in the selection in its old place: of 4, 7 and 9
        // with 7 and 9 marked and 9 refused, 4 and 9 are kept.
        if (marked[position] && DeleteRecord(table, records[position], true, true)) {
            deleted = true;
            continue;
        }
        kept.push_back(records[position]);
    }
    // When every deletion was refused, the selection, highlight and position stay as they were and
    // no event is sent.
    if (!deleted)
        return false;
    SetSelectionRecords(table, kept);
    // The highlight goes with the records.
    HighlightOnly(-1);
    // Held inside the shorter selection, or at 0 when it is empty.
    if (TableSelection* selection = SelectionOf(table))
        selection->position = std::min<int32_t>(selection->position, std::max<int32_t>(0, selection->count - 1));
    TakeStamps();
    ShowLine(std::min<int32_t>(firstShown_, LastFirstShown()));
    firstShown_ = std::min<int32_t>(firstShown_, LastFirstShown());
    UpdateLineBar();
    InvalidateWholeWindow(*this);
    ExecuteEvent(kFormEventHighlightChanged, 0, nullptr, nullptr, true);
    RecordsDeleted();
    return true;
}

void saisierec_list::TypeAheadKey(uint8_t c, uint32_t when)
{
    // The tick difference is unsigned and holds across a wrap of the counter. Keys less than about
    // three quarters of a second apart build one text: s, m, i typed quickly search for "smi".
    if (when - lastKeyTicks_ > kTypeAheadPause)
        typeAheadText_.clear();
    lastKeyTicks_ = when;
    // The text stops growing at 255 characters, while the search looks at no more than its first
    // 80.
    if (typeAheadText_.size() < 255)
        typeAheadText_ += char(c);
    TypeAheadSearch(typeAheadText_);
}

int32_t saisierec_list::TypeAheadSearch(const std::string& typed)
{
    const int16_t table = ListTable(*this);
    TableEntry* entry = TableEntryOf(table);
    const std::string text = typed.substr(0, kTypeAheadLimit);
    if (text.empty() || !entry)
        return -1;
    Handle fields = entry->fieldArray;
    std::unordered_map<int32_t, int32_t> positions;
    const std::vector<int32_t> records = SelectionRecords(table);
    // Walked backwards so that the earliest position overwrites later ones, should a record stand
    // in the selection twice.
    for (size_t i = records.size(); i-- > 0;)
        positions[records[i]] = int32_t(i);
    int32_t found = -1;
    for (VFormObject* o : Objects()) {
        if (found >= 0)
            break;
        int16_t fieldTable = 0, field = 0;
        // Only fields of the list's own table that are drawn in the lines are searched, in object
        // order, and the first field with a hit ends the search.
        if (!o || !InDetailLine(*this, o) || !o->IsOnCurrentPage() || !o->GetFieldSource(&fieldTable, &field, nullptr) ||
            fieldTable != table)
            continue;
        const int16_t index = FieldIndexNumber(fields, field);
        const uint8_t type = FieldArrayType(fields, field);
        if (index < 1)
            continue;
        std::string value = text;
        if (type == kFieldAlpha) {
            // Below three characters the text must equal the whole value; from three on the
            // wildcard makes it a search by beginning. A text already at the limit gets none, as
            // it would grow past it.
            if (value.size() >= 3 && value.size() < kTypeAheadLimit)
                value += char(WildcardCharacter());
        } else if (type == kFieldRealValue) {
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            char back[64];
            // The number is written back and has to give the same text. "1.5" is searched, while
            // "1.50" comes back as "1.5" and the field is skipped.
            std::snprintf(back, sizeof back, "%.15g", number);
            // "12a" searches no number field.
            if (!end || *end != 0 || text != back)
                continue;
        } else if (type == kFieldIntegerValue || type == kFieldLongValue) {
            char* end = nullptr;
            const long number = std::strtol(text.c_str(), &end, 10);
            // The same test for whole numbers: "007" comes back as "7" and is skipped. 40000 is
            // searched in a long field but not in an integer one, which ends at 32767.
            if (!end || *end != 0 || text != std::to_string(number) ||
                (type == kFieldIntegerValue && (number < INT16_MIN || number > INT16_MAX)))
                continue;
        } else {
            continue;
        }
        // The conversion takes a text with its length in the first byte, so the length is held to
        // 255.
        uint8_t pascal[256] = { uint8_t(std::min<size_t>(value.size(), 255)) };
        std::memcpy(pascal + 1, value.data(), pascal[0]);
        QueryLine line;
        TextToQueryValue(pascal, type, line);
        LanguageValueRecord searched = QueryLineValue(line);
        QueryBounds bounds;
        const bool key = KeyForValue(searched, type, bounds.low);
        // The value is released before the test, so it is freed on the way out through continue
        // too.
        ClearValue(searched);
        if (!key || !EnterIndexAccess(index))
            continue;
        // Equal bounds ask the index for one key. The access that was entered is left straight
        // after the query, and the result sets are freed at the end of each field.
        bounds.high = bounds.low;
        QueryIndex(table, bounds);
        LeaveIndexAccess();
        QuerySets& sets = CurrentQuerySets();
        for (const RecordSet* set : { &sets.main, &sets.transaction }) {
            // Records of the transaction set are numbered from 0 there, while the selection holds
            // them with this offset; without it none of them would be found.
            const int32_t offset = set == &sets.transaction ? kFirstTemporaryRecord : 0;
            for (int32_t n : set->Records()) {
                // A record that is in the index but not in the list's selection is passed over.
                auto at = positions.find(n + offset);
                if (at != positions.end()) {
                    found = at->second;
                    break;
                }
            }
            if (found >= 0)
                break;
        }
        FreeQuerySets();
    }
    // Without a hit the highlight stays where it is; the typed text is kept, so that the next key
    // can lengthen it.
    if (found < 0)
        return -1;
    const std::vector<int32_t> before = HighlightedRecords(*this);
    HighlightOnly(found);
    if (TableSelection* selection = SelectionOf(table))
        selection->position = found;
    TakeStamps();
    RequestScroll(found + 1, false);
    Synchronise();
    InvalidateWholeWindow(*this);
    NotifyHighlight(*this, before, true);
    return found;
}

void saisierec_list::FirePendingClick(uint32_t now)
{
    // Waits until a second click could no longer make a double click. The loop of DisplaySelection
    // calls this when it has no event to handle.
    if (pendingClickLine_ < 0 || now - pendingClickWhen_ <= TbDoubleClickTime())
        return;
    const int32_t line = pendingClickLine_;
    const TbPoint point = pendingClickPoint_;
    // Cleared before the line is entered, so the same click cannot fire again from anything that
    // runs during the entry.
    pendingClickLine_ = -1;
    if (EnterLine(line))
        ClickObject(*this, ObjectInLine(point, line, true), point);
}

bool saisierec_list::CanOpenRecord(int32_t line, bool)
{
    const int16_t table = ListTable(*this);
    if (line < 0 || line >= LineCount())
        return true;
    // The record is loaded for reading just while event 25 runs, and unloaded so that the entry
    // can load it again with its lock. A line that cannot be read skips the event, and the answer
    // is still true.
    UnloadRecord(table);
    if (TableSelection* selection = SelectionOf(table))
        selection->position = line;
    if (LoadForReading(table, SelectedRecordNumber(line, table)))
        ExecuteEvent(kFormEventRecordLoaded, 0, nullptr, nullptr, true);
    UnloadRecord(table);
    return true;
}

bool saisierec_list::CanAddRecord()
{
    const int16_t table = ListTable(*this);
    UnloadRecord(table);
    // The new record exists only for the event: its method sees an empty record before the input
    // form opens.
    if (GotoRecord(kRecordNew, table))
        ExecuteEvent(kFormEventRecordLoaded, 0, nullptr, nullptr, false);
    // The record the input form enters is a new one of its own.
    UnloadRecord(table);
    return true;
}

// ---- The display routine

bool ListWheel(saisierec_list& list, const TbEventRecord& event)
{
    // The kind of a system event is in the top byte of its message. The low 16 bits hold the
    // notches with their sign, so 0xFFFF is -1 and moves the lines three down.
    if (event.what != kEventOperatingSystem || (event.message >> 24) != (kOsWheelMessage >> 24))
        return false;
    TbWindow* hit = nullptr;
    if (TbWindowFindAtPoint(event.where, &hit) == kTbInContent && hit && hit == list.EntryWindow())
        list.ScrollByWheel(int16_t(uint16_t(event.message & 0xFFFF)));
    // A wheel event is used up even when the pointer is outside the list, so it is not dispatched
    // any further.
    return true;
}

bool DisplaySelection(int16_t table, bool modify, bool forceList, bool option, int16_t mode, bool enterList)
{
    TableEntry* entry = TableEntryOf(table);
    TableSelection* selection = SelectionOf(table);
    if (!entry || !selection)
        return false;
    // A selection of one record skips the list and opens the record itself, unless the caller
    // insists on the list.
    if (!forceList && selection->count == 1)
        return OpenRecordAt(table, 0, modify, option);

    saisierec_list list(entry->fieldArray);
    list.highlightMode_ = std::clamp<int16_t>(mode, 0, 2);
    list.lineDoubleClickAction_ = modify ? kOpenForEntry : kOpenToDisplay;
    list.entryTable_ = table;
    list.recordNumber_ = kEntryNewRecord;
    list.entryEnabled_ = modify ? 1 : 0;
    list.formNumber_ = 0;
    list.withoutRecord_ = 0;
    list.listEntryAllowed_ = enterList && modify ? 1 : 0;
    // A record left loaded by the caller is let go first, as the lines load their own.
    UnloadRecord(table);
    list.SetWindow(NewEntryWindow());
    TbEventRecord load {};
    load.what = kEntryLoad;
    DispatchEntryEvent(list, load);
    if (TbWindow* window = list.EntryWindow())
        SelectProcessWindow(window);
    while (!list.leaveRequested_) {
        // An abort counts as a cancel, so the entered line is given up below without being saved.
        if (CurrentLanguageProcess().abortRequested) {
            list.leaveRequested_ = 1;
            list.cancelled_ = 1;
            break;
        }
        TbEventRecord event {};
        // Idle time serves the delayed clicks and the changes that others made. Without a
        // dispatched idle event these would show only after the next key or click.
        if (NextProcessEvent(0xFFFF, &event, 1) != 257 || event.what == kEventNull) {
            event = {};
            event.what = kEntryIdle;
            DispatchEntryEvent(list, event);
            list.FirePendingClick(TbTicksGet());
            // What a method changed meanwhile shows before the next click.
            if (!list.suspended_)
                list.Synchronise();
        } else if ((list.nested_ || !ListWheel(list, event)) && !HandleEventOutsideDialog(&event)) {
            // While a record of the list is entered, the dispatcher gives it the events.
            DispatchEntryEvent(list, event);
        }
        // The opening waits until the event that asked for it is finished, and is left for later
        // while another record is still open in the list.
        if (list.pendingOpen_ >= 0 && !list.leaveRequested_ && !list.nested_) {
            const int32_t line = list.pendingOpen_;
            list.pendingOpen_ = -1;
            // The record is entered in the list's own window until its entry ends; the
            // list, whose lines load each record to draw it, waits meanwhile.
            const uint8_t action = list.pendingOpenAction_ ? list.pendingOpenAction_ : list.lineDoubleClickAction_;
            list.pendingOpenAction_ = 0;
            // Everything but action 12 opens the record for reading, and so does a list whose
            // entry is not enabled.
            const bool modifiable = action == kOpenForEntry && list.entryEnabled_;
            if (list.CanOpenRecord(line, modifiable))
                EnterRecordFromList(list, line, modifiable, option, 1);
        }
        if (list.pendingAdd_ && !list.leaveRequested_) {
            list.pendingAdd_ = 0;
            // While this is set the lines are not drawn, because the new record is the table's
            // current one and drawing them would unload it.
            list.suspended_ = 1;
            TbWindow* window = list.EntryWindow();
            // The input form borrows the list's window and may change its title, so the title is
            // kept and put back.
            uint8_t title[256] = {};
            if (window)
                TbWindowGetTitle(window, title);
            const int32_t added = list.CanAddRecord() ? AddRecordThroughInputForm(table, option, window) : -1;
            if (window) {
                TbWindowSetTitle(window, title);
                SelectProcessWindow(window);
            }
            list.suspended_ = 0;
            if (added >= 0) {
                const int32_t last = list.LineCount() - 1;
                list.HighlightOnly(last);
                list.ShowLine(last);
            }
            // Taken whether a record was added or not: the selection was rebuilt in both cases,
            // and Synchronise would otherwise jump to the top.
            list.TakeStamps();
            list.UpdateLineBar();
            InvalidateWholeWindow(list);
            TheEntryHandlers().RefreshActionButtons(list);
        }
    }
    // A line still entered is saved when the list is accepted.
    if (!list.EndListEntry(!list.cancelled_))
        list.EndListEntry(false);
    // The close event goes out while the list and its window still exist, and after the entered
    // line has been ended or dropped.
    TbEventRecord close {};
    close.what = kEntryClose;
    DispatchEntryEvent(list, close);
    InvalidateWholeWindow(list);
    return !list.cancelled_;
}

int32_t AddRecordThroughInputForm(int16_t table, bool scrollBars, TbWindow* shared)
{
    TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return -1;
    // The entry makes the new record the table's selection; the list keeps its own
    // and gains the record at its end.
    std::vector<int32_t> records = SelectionRecords(table);
    // The copy of the selection is taken before this point, as nothing after it can be relied on
    // to leave the selection alone.
    UnloadRecord(table);
    int32_t added = -1;
    // The new record's number has to be read before the record is unloaded; -1 stays when the
    // entry was cancelled.
    if (GotoRecord(kRecordNew, table) &&
        RunRecordEntry(entry->fieldArray, kRecordNew, table, true, 0, false, scrollBars, shared))
        added = TableState(table).currentRecord;
    UnloadRecord(table);
    if (added >= 0)
        records.push_back(added);
    // Put back after a cancel too. The selection {3, 8} with a new record 11 becomes {3, 8, 11},
    // with the position on its last line.
    SetSelectionRecords(table, records);
    if (added >= 0)
        if (TableSelection* selection = SelectionOf(table))
            selection->position = int32_t(records.size()) - 1;
    return added;
}

bool OpenSelectedRecord(int16_t table, int32_t position, bool modifiable, bool scrollBars)
{
    return OpenRecordAt(table, position, modifiable, scrollBars);
}

// ---- Nested record entry

namespace {

void DispatchKind(saisierec& context, uint16_t kind)
{
    TbEventRecord event {};
    event.what = kind;
    DispatchEntryEvent(context, event);
}

RecordActionRecord NestedAction(saisierec& nested)
{
    RecordActionRecord action;
    action.context = &nested;
    action.table = int16_t(nested.entryTable_);
    // Says whether a transaction was already running when the entry began, so that one belonging
    // to the caller can be told from the entry's own.
    action.transactionAtStart = nested.transactionWasActive_;
    return action;
}

// The record of the list's line loaded for the entry: read-only when the entry is
// not enabled or another process holds it (told then); false when it cannot be read.
bool LoadLineForEntry(int16_t table, int32_t line, bool& entryEnabled, int32_t& record)
{
    // Like OpenRecordAt up to the lock test, but the record stays loaded for the nested entry.
    // entryEnabled goes in as the wish and comes out false when another process holds the record.
    TableSelection* selection = SelectionOf(table);
    if (!selection || line < 0 || line >= selection->count)
        return false;
    selection->position = line;
    // Passed back to the caller even if the load below fails, so it is meaningful only when the
    // result is true.
    record = SelectedRecordNumber(line, table);
    UnloadRecord(table);
    ProcessTableState& state = TableState(table);
    const uint8_t was = state.tableReadOnly;
    if (!entryEnabled)
        state.tableReadOnly = 1;
    const bool loaded = record >= 0 && GotoRecord(record, table);
    TableState(table).tableReadOnly = was;
    if (!loaded) {
        UnloadRecord(table);
        return false;
    }
    if (entryEnabled && TableState(table).readOnly) {
        const int16_t locker = RecordLocker(table, record);
        if (locker != 0 && locker != CurrentProcessNumber() && -locker != CurrentProcessNumber()) {
            // No alert when the table was read-only already, as no entry could have been expected.
            if (!was) {
                uint8_t text[256] = {};
                GetIndexedString(text, kMessageList, kRecordLockedItem);
                AlertDialog(text);
            }
            entryEnabled = false;
        }
    }
    return true;
}

void MoveNestedEntry(saisierec_list& parentList, saisierec& nestedEntry, uint8_t result);

// The parent's events go to its nested entry; when the nested entry asks to leave,
// its record is saved (or dropped) and the entry ends, or moves to the line asked for.
void ForwardToNested(saisierec& context, TbEventRecord& event)
{
    saisierec_list* parent = ListOf(context);
    saisierec* nested = context.nested_;
    if (!parent || !nested) {
        gPrevious.ForwardToNestedEntry(context, event);
        return;
    }
    // Within a list the end of a record closes the nested entry. The event is changed in place, so
    // the caller sees the new kind as well.
    if (event.what == kEntryRecordDone)
        event.what = kEntryClose;
    DispatchEntryEvent(*nested, event);
    // After a close event the entry has been told to end already, and no decision about its record
    // is made here.
    if (event.what == kEntryClose || !nested->leaveRequested_)
        return;
    switch (parent->DecideNestedLeave(*nested)) {
    case saisierec_list::NestedLeave::Stay:
        // The record stays open as it is, its changes kept.
        nested->leaveRequested_ = 0;
        nested->cancelled_ = 0;
        return;
    case saisierec_list::NestedLeave::Drop:
        if (!nested->cancelled_) {
            // An arrow whose record is not saved: dropped, then the line asked for.
            const uint8_t asked = nested->result_;
            // SaveNestedRecord drops the record only when the entry is marked as cancelled, so the
            // mark is set for that call alone. The result is put back from asked because an event
            // is dispatched in between.
            nested->cancelled_ = 1;
            SaveNestedRecord(*parent);
            nested->cancelled_ = 0;
            nested->result_ = asked;
            // Results 3 to 6 are the arrows. Any other one leaves the entry, closed here as a
            // cancelled one.
            if (asked < 3 || asked > 6) {
                nested->cancelled_ = 1;
                nested->result_ = 1;
                CloseNestedEntry(*parent);
                return;
            }
            MoveNestedEntry(*parent, *nested, asked);
            return;
        }
        break;
    case saisierec_list::NestedLeave::Save:
        // Result 7 is the entry's delete and stays cancelled, because SaveNestedRecord deletes in
        // its cancelled branch.
        if (nested->cancelled_ && nested->result_ != 7) {
            // Cancelled, but the user chose to keep the changes.
            nested->cancelled_ = 0;
            nested->result_ = 2;
        }
        break;
    }
    if (nested->cancelled_) {
        CloseNestedEntry(*parent);
        return;
    }
    const uint8_t result = nested->result_;
    if (result < 3 || result > 6) {
        CloseNestedEntry(*parent);
        return;
    }
    // Next, previous, first or last: the record shown is saved, then the line asked
    // for opens; with no such line the entry stays where it is.
    if (!SaveNestedRecord(*parent)) {
        // The record was not accepted, so the entry stays open for the user to correct it and the
        // arrow is forgotten.
        nested->leaveRequested_ = 0;
        return;
    }
    MoveNestedEntry(*parent, *nested, result);
}

// The nested entry, its record saved or dropped, goes to the line the arrow asked for;
// with no such line it stays where it is.
void MoveNestedEntry(saisierec_list& parentList, saisierec& nestedEntry, uint8_t result)
{
    saisierec_list* parent = &parentList;
    saisierec* nested = &nestedEntry;
    const int32_t count = parent->LineCount();
    // nestedListEntry_ counts from 1, with 0 for no entry, while lines count from 0.
    const int32_t at = parent->nestedListEntry_ - 1;
    int32_t to = -1;
    if (result == kEntryNext && at < count - 1)
        to = at + 1;
    else if (result == kEntryPrevious && at > 0)
        to = at - 1;
    else if (result == kEntryFirst && count > 0)
        to = 0;
    else if (result == kEntryLast && count > 0)
        to = count - 1;
    if (to < 0 || !NextNestedRecord(*parent, to)) {
        // The record stays shown, loaded again for its entry.
        bool enabled = nested->entryEnabled_ != 0;
        int32_t record = -1;
        // The record was unloaded when it was saved or dropped, so it is loaded again, and the
        // copy for comparing changes is taken afresh with it.
        LoadLineForEntry(ListTable(*parent), at, enabled, record);
        KeepNestedRecordAtLoad(*parent, ListTable(*parent));
        nested->leaveRequested_ = 0;
        nested->cancelled_ = 0;
    }
}

} // namespace

void SuspendForNested(saisierec& parent)
{
    // A second call must not overwrite the object noted by the first one.
    if (parent.suspended_)
        return;
    parent.suspended_ = 1;
    parent.objectAtEvent_ = parent.CurrentEntryObject();
}

void RestoreProcessMenuBar(saisierec& parent)
{
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The process's current area object is forgotten only if it belongs to this parent; one of
    // another context stays.
    if (process.currentAreaObject && RuntimeObjectOf(process.currentAreaObject)
        && RuntimeObjectOf(process.currentAreaObject)->Context() == static_cast<VFormContext*>(&parent))
        process.currentAreaObject = nullptr;
    parent.MarkActionStatesStale();
}

bool EnterRecordFromList(saisierec_list& parent, int32_t line, bool entryEnabled, bool scrollBars, int16_t page)
{
    // One nested entry at a time. The list's current object must accept its value before the
    // window is given away.
    if (parent.nested_ || !ValidateCurrentObject(parent, 1))
        return false;
    const int16_t table = ListTable(parent);
    TableEntry* entry = TableEntryOf(table);
    TbWindow* window = parent.EntryWindow();
    int32_t record = -1;
    if (!entry || !window || !LoadLineForEntry(table, line, entryEnabled, record))
        return false;
    // Taken before the form's events run, so that what their methods change counts as a change of
    // the record.
    KeepNestedRecordAtLoad(parent, table);
    SuspendForNested(parent);
    parent.nestedListEntry_ = line + 1;
    parent.openingNested_ = 1;
    // Owned through parent.nested_ and deleted by CloseNestedEntry. It is made after all the tests
    // that can fail, so no early return leaves it behind.
    auto* nested = new saisierec(Handle(nullptr), true, entry->fieldArray);
    nested->entryTable_ = table;
    nested->entryEnabled_ = entryEnabled ? 1 : 0;
    nested->scrollBarsWanted_ = scrollBars ? 1 : 0;
    nested->page_ = std::max<int16_t>(page, 1);
    nested->subrecord_ = 0;
    nested->recordNumber_ = record;
    nested->formNumber_ = 0;
    // The list's window, kept at its size: the form is scrolled in it when larger.
    nested->SetWindow(new VFormWindow(nullptr, window));
    nested->creating_ = 0;
    nested->transactionWasActive_ = CurrentEngineProcess().inTransaction ? 1 : 0;
    uint8_t title[256] = {};
    TbWindowGetTitle(window, title);
    // The title has its length in the first byte; it is kept as text here for CloseNestedEntry to
    // put back.
    parent.titleBeforeNested_.assign(reinterpret_cast<const char*>(title + 1), title[0]);
    RestoreProcessMenuBar(parent);
    parent.openingNested_ = 0;
    // Set before the load event, so that code run by it already finds the nested entry and the
    // list's events are forwarded to it.
    parent.nested_ = nested;
    DispatchKind(*nested, kEntryLoad);
    // The window is the active one already: the entry is told it is active, as a
    // window of its own would have been when it came to the front.
    TbEventRecord activate {};
    activate.what = kEventActivate;
    activate.message = window->id;
    activate.modifiers = kModifierActive;
    DispatchEntryEvent(*nested, activate);
    // The window takes the input form's own title, else the table's name.
    Str255 shown = {};
    if (!FormOwnWindowTitle(nested, shown))
        EngineTableName(table, shown);
    TbWindowSetTitle(window, shown);
    SelectProcessWindow(window);
    return true;
}

bool NextNestedRecord(saisierec_list& parent, int32_t line)
{
    saisierec* nested = parent.nested_;
    if (!nested)
        return false;
    // LoadLineForEntry may lower this copy when another process holds the record. The entry takes
    // it over only after the record has been loaded.
    bool enabled = nested->entryEnabled_ != 0;
    int32_t record = -1;
    const int16_t table = ListTable(parent);
    if (!LoadLineForEntry(table, line, enabled, record))
        return false;
    parent.openingNested_ = 1;
    nested->entryEnabled_ = enabled ? 1 : 0;
    RecordActionRecord action = NestedAction(*nested);
    action.nextRecord = record;
    LoadEntryRecord(action);
    parent.openingNested_ = 0;
    // On failure nestedListEntry_ still names the former line, which MoveNestedEntry then loads
    // again.
    if (!action.ok)
        return false;
    KeepNestedRecordAtLoad(parent, table);
    parent.nestedListEntry_ = line + 1;
    // The list follows: the line shown in the entry is its highlighted one.
    parent.HighlightOnly(line);
    parent.ShowLine(line);
    // Highlight and scrolling were the list's own doing, so Synchronise finds nothing to undo when
    // the list shows again.
    parent.TakeStamps();
    return true;
}

bool SaveNestedRecord(saisierec_list& parent)
{
    saisierec* nested = parent.nested_;
    if (!nested)
        return true;
    // Sent before the record is judged, so its handling can still set cancelled_ or change the
    // record.
    DispatchKind(*nested, kEntryEndOfRecordEntry);
    const int16_t table = int16_t(nested->entryTable_);
    if (nested->cancelled_) {
        if (nested->result_ == 7)
            // The entry's delete: the record goes, and its line with it.
            if (TableSelection* selection = SelectionOf(table); selection && nested->recordNumber_ >= 0) {
                DeleteRecord(table, nested->recordNumber_, true, true);
                std::vector<int32_t> records = SelectionRecords(table);
                // Every occurrence of the number leaves the selection, so no line refers to the
                // deleted record.
                records.erase(std::remove(records.begin(), records.end(), nested->recordNumber_), records.end());
                SetSelectionRecords(table, records);
            }
        // Cancels only a transaction that began with this entry: automatic ones are on, one is
        // running now and none was when the entry opened. One started by the caller goes on.
        if (TheEntryServices().AutomaticTransactions() && CurrentEngineProcess().inTransaction
            && !nested->transactionWasActive_)
            CancelTransaction();
        UnloadRecord(table);
        return true;
    }
    RecordActionRecord action = NestedAction(*nested);
    AcceptEntryRecord(action);
    // False keeps the record loaded, so the user can go on editing it; the other ways out unload
    // it.
    if (!action.ok)
        return false;
    UnloadRecord(table);
    return true;
}

int32_t CloseNestedEntry(saisierec_list& parent)
{
    saisierec* nested = parent.nested_;
    if (!nested)
        return parent.result_;
    if (!SaveNestedRecord(parent)) {
        // The record was refused: the entry goes on, the list stays suspended, and -1 tells the
        // caller that nothing was closed.
        nested->leaveRequested_ = 0;
        return -1;
    }
    DispatchKind(*nested, kEntryClose);
    // Copied out before the entry is deleted. The close event above needs the entry alive, and
    // nested_ is cleared before the delete so that nothing reaches it afterwards.
    parent.result_ = nested->result_;
    parent.nested_ = nullptr;
    parent.nestedListEntry_ = 0;
    parent.nestedWithoutList_ = 0;
    delete nested;
    TbWindow* window = parent.EntryWindow();
    if (window) {
        // The title is given its length byte again, held to 255, which matches the buffer.
        uint8_t title[256] = { uint8_t(std::min<size_t>(parent.titleBeforeNested_.size(), 255)) };
        std::memcpy(title + 1, parent.titleBeforeNested_.data(), title[0]);
        TbWindowSetTitle(window, title);
        SelectProcessWindow(window);
    }
    // The list shows again, with what the entry changed.
    parent.suspended_ = 0;
    InvalidateWholeWindow(parent);
    // Comes after suspended_ is cleared, so that the scrolling and drawing it may cause reach the
    // screen. The event below then finds the list up to date.
    parent.Synchronise();
    parent.ExecuteEvent(kFormEventNestedEntryEnded, 0, nullptr, nullptr, true);
    TheEntryHandlers().RefreshActionButtons(parent);
    return parent.result_;
}

void StartListEntry()
{
    EntryHandlers& handlers = TheEntryHandlers();
    // A copy taken before any entry is replaced. This must run once: a second call would copy the
    // list's own handlers here, and their fallback would then call itself.
    gPrevious = handlers;
    handlers.HasListPart = [](saisierec& context) { return ListOf(context) != nullptr || gPrevious.HasListPart(context); };
    handlers.ForwardToNestedEntry = ForwardToNested;
    handlers.ListKey = [](saisierec& context, TbEventRecord& event) {
        if (saisierec_list* list = ListOf(context)) {
            // The highlight the keys move enables the list's buttons.
            list->MarkActionStatesStale();
            // A key that finds the list changed under it is dropped.
            if (!list->Synchronise())
                KeyInList(*list, event);
        } else
            gPrevious.ListKey(context, event);
    };
    handlers.ListAction = [](saisierec& context) {
        saisierec_list* list = ListOf(context);
        if (!list) {
            gPrevious.ListAction(context);
            return;
        }
        // Works from the current line, highlighted or not, and asks for an opening in the same way
        // as a double click.
        if (list->currentLine_ >= 0 && list->lineDoubleClickAction_ != 0)
            list->pendingOpen_ = list->currentLine_;
    };
    handlers.ListValidate = [](saisierec& context, int16_t mode) {
        // Mode 0 drops what was typed in the entered line, every other mode saves it. False means
        // that the line would not end.
        if (saisierec_list* list = ListOf(context))
            return list->EndListEntry(mode != 0);
        return gPrevious.ListValidate(context, mode);
    };
    handlers.ListMoveFocus = [](saisierec& context, bool forward) {
        if (saisierec_list* list = ListOf(context))
            list->MoveToNextLine(forward);
        else
            gPrevious.ListMoveFocus(context, forward);
    };
    handlers.MouseDown = [](saisierec& context, TbEventRecord& event) {
        saisierec_list* list = ListOf(context);
        if (list)
            list->MarkActionStatesStale();
        TbWindow* hit = nullptr;
        // Clicks outside the window's content, and those that the lines do not use, go to the
        // replaced handler.
        if (list && TbWindowFindAtPoint(event.where, &hit) == kTbInContent && hit == list->EntryWindow()) {
            // A click that finds the list changed under it is dropped.
            if (list->Synchronise() || ClickInLines(*list, event))
                return;
        }
        gPrevious.MouseDown(context, event);
    };
    gDispatcherServices.RunListForm = [](int16_t table, bool modifiable, int16_t mode, bool option, bool enterable) -> bool {
        // Nobody at the screen: answered Cancel at once.
        if (EntryAnsweredCancel(modifiable ? int16_t(204) : int16_t(59), table))
            return false;
        // The list is not forced, so a selection of exactly one record opens in its input form.
        return DisplaySelection(table, modifiable, false, option, mode, enterable);
    };
}

void StopListEntry()
{
    gDispatcherServices.RunListForm = nullptr;
}
