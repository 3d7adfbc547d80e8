/*
 * Edits the lines of a query and builds such lines from three sources: the "Search Form" dialog,
 * the popup rows of a web dialog, and a record typed into for query by form. The context holds the
 * lines, their subtable paths and the current line; the view holds what the lists and entries
 * show. Most editing functions first store the value being typed into the current line, then
 * change the lines, rebuild the lists and show a line. Lines and paths are parallel vectors, so an
 * insertion or removal has to touch both. The dialog class moves the variables into the view,
 * calls these functions and publishes the view again.
 */
#include "forms/entry/QueryEditor.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/RecordEntry.h"
#include "forms/lists/ChoiceLists.h"
#include "host/DialogProvider.h"
#include "language/code/DialogArrays.h"
#include "language/code/FieldLists.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/code/InternalDialog.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/QueryServices.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <map>
#include <cstring>

namespace {

std::string ListItem(int16_t list, int16_t item)
{
    // The buffer starts zeroed, so an item that fills nothing gives an empty string. Byte 0 is the
    // length and the characters follow.
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

int16_t OwnTable(const QueryEditorContext& context, const QueryLine& line)
{
    // A line stores 0 for the query's own table; OnFieldChosen writes it that way. Go through here
    // before using the number as an index.
    return line.table == 0 ? context.table : line.table;
}

// The field array holding the line's field and its number there (null: no field).
Handle LineFieldArray(const QueryEditorContext& context, const QueryLine& line, const QueryPathEntry& path,
                      int16_t& field)
{
    const int16_t table = OwnTable(context, line);
    if (line.field == 0 || table < 1 || table > int16_t(TableEntries().size()))
        return nullptr;
    Handle fa = TableEntryOf(table)->fieldArray;
    // A positive number is a field of the table itself and needs no path. A negative one is the
    // table's subtable field from which the path leads down.
    if (line.field > 0) {
        field = line.field;
        return field <= FieldArrayCount(fa) ? fa : nullptr;
    }
    // Field -4 with one level {2} means field 2 inside the subtable held by field 4. The clamp
    // keeps the loop within the path's array, whatever count the path carries.
    field = int16_t(-line.field);
    for (int16_t k = 0; k < std::clamp<int16_t>(path.levels, 0, kQueryMaxLevels); ++k) {
        // Checked at each level before going down, since only a subtable field has an array below
        // it. The field reached last is checked after the loop.
        if (fa == nullptr || field > FieldArrayCount(fa) || FieldArrayType(fa, field) != kFieldSubtable)
            return nullptr;
        fa = FieldArraySubtable(fa, field);
        field = path.fields[k];
    }
    return fa != nullptr && field >= 1 && field <= FieldArrayCount(fa) ? fa : nullptr;
}

// The language type a line on this field holds (undefined without a field).
uint8_t LineFieldType(const QueryEditorContext& context, const QueryLine& line, const QueryPathEntry& path)
{
    int16_t field = 0;
    Handle fa = LineFieldArray(context, line, path, field);
    // No field, a number out of range and a broken path all answer undefined, which OnFieldChosen
    // relies on to refuse a choice.
    return fa != nullptr ? FieldArrayType(fa, field) : uint8_t(kLvUndefined);
}

std::string FieldName(const QueryEditorContext& context, const QueryLine& line, const QueryPathEntry& path)
{
    int16_t field = 0;
    Handle fa = LineFieldArray(context, line, path, field);
    if (fa == nullptr)
        return "";
    uint8_t name[256] = {};
    FieldPathName(fa, field, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

QueryLine EmptyLine(bool first)
{
    QueryLine line;
    // The first line has nothing before it to join, so it takes a connector of its own.
    line.connector = first ? kQueryFirst : kQueryAnd;
    return line;
}

void Select(QueryEditorView& view, int16_t n) { view.selected = n; }

// The value in the type of a line's new field: alpha and text keep only an alpha or
// text value; numbers and booleans go through their text; dates and times read an
// empty text.
void RetypeValue(QueryLine& line, uint8_t type)
{
    if (type == line.type)
        return;
    uint8_t text[256] = {};
    const bool textual = line.type == kLvAlpha || line.type == kLvText;
    // Between alpha and text the type alone changes and the payload stays. Any other value turned
    // into alpha or text passes on with an empty text: the number 12 does not become "12".
    if (type == kFieldAlpha || type == kFieldTextValue) {
        if (textual) {
            line.type = type;
            return;
        }
    } else if (type != kFieldDateValue && type != kFieldTimeValue) {
        // Has to be read here, because the payload it comes from is cleared below. The length byte
        // limits it to 255 characters.
        const std::string shown = QueryValueToText(line);
        text[0] = uint8_t(std::min<size_t>(shown.size(), 255));
        std::memcpy(text + 1, shown.data(), text[0]);
    }
    std::memset(line.payload, 0, sizeof line.payload);
    TextToQueryValue(text, type, line);
}

} // namespace

void RefreshQueryLineList(QueryEditorContext& context, QueryEditorView& view)
{
    // Taken before the lists are rebuilt and set again at the end, so that a rebuild does not lose
    // the chosen line.
    const int16_t kept = view.selected;
    view.sfields.clear();
    view.slogic.clear();
    view.scomp.clear();
    view.sval.clear();
    // Gives each line a path before the loop indexes both vectors; a line without one gets an
    // empty path.
    context.lines.paths.resize(context.lines.lines.size());
    for (size_t i = 0; i < context.lines.lines.size(); ++i) {
        const QueryLine& line = context.lines.lines[i];
        view.sfields.push_back(FieldName(context, line, context.lines.paths[i]));
        // Items of a string list count from 1 and the codes from 0, so connector 0 shows item 1
        // and comparison 2 shows item 3.
        view.slogic.push_back(ListItem(kQueryConnectorTexts, int16_t(line.connector + 1)));
        view.scomp.push_back(ListItem(kQueryComparisonTexts, int16_t(line.comparison + 1)));
        view.sval.push_back(QueryValueToText(line));
    }
    // If the chosen line no longer exists the last one is taken: 5 chosen with 3 lines left gives
    // 3, and an empty list gives 0.
    Select(view, kept <= context.LineCount() ? kept : context.LineCount());
}

// The top-level items of the choice list attached to the line's field (none for a
// boolean, a subtable or a field without a list, or a list that cannot be read).
std::vector<std::string> ChoiceItemsOfField(const QueryEditorContext& context, const QueryLine& line,
                                            const QueryPathEntry& path)
{
    std::vector<std::string> items;
    int16_t field = 0;
    Handle fa = LineFieldArray(context, line, path, field);
    if (fa == nullptr)
        return items;
    const uint8_t* d = FieldDescriptorAt(fa, field);
    const uint8_t type = d[kFdType];
    // The number is read along with the rest, but counts only when the flag tested below says that
    // the field has a list.
    const int16_t number = storedbytes::Get<int16_t>(d + kFdChoiceList);
    if ((storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagChoiceList) == 0 || number < 0 || type == kFieldSubtable ||
        type == kFieldBooleanValue)
        return items;
    ChoiceList list;
    // A list that cannot be read counts as no list, so the field falls back to the plain text
    // entry.
    if (ReadChoiceList(number, list) != noErr)
        return items;
    // Only the top level is walked. The items are cut to the limit here, so the cut text is also
    // what a choice puts into the value.
    for (const ChoiceItem& item : list.items)
        items.push_back(item.text.substr(0, kQueryChoiceItemLength));
    return items;
}

void ShowValueEntryForField(QueryEditorContext& context, const QueryLine& line, const QueryPathEntry& path,
                            QueryEditorView* view)
{
    // Leaves at most one of the two flags set: the choice list is not even looked up for a
    // boolean. With both off, the text entry is the one shown.
    context.booleanEntryShown = LineFieldType(context, line, path) == kFieldBooleanValue;
    std::vector<std::string> items;
    if (!context.booleanEntryShown)
        items = ChoiceItemsOfField(context, line, path);
    // Has to be decided before the items are moved into the view. The view may be null, in which
    // case the flags alone are set.
    context.choiceEntryShown = !items.empty();
    if (view)
        view->enumrechval = std::move(items);
}

void ShowQueryLine(QueryEditorContext& context, QueryEditorView& view, int16_t n)
{
    Select(view, n);
    // Indexing the paths below needs them as long as the lines, so a caller that replaces the
    // lines runs RefreshQueryLineList first.
    if (n >= 1 && n <= context.LineCount()) {
        context.currentLine = n;
        const QueryLine& line = context.lines.lines[size_t(n) - 1];
        const QueryPathEntry& path = context.lines.paths[size_t(n) - 1];
        view.rechval = QueryValueToText(line);
        ShowValueEntryForField(context, line, path, &view);
        if (context.booleanEntryShown) {
            // A boolean is kept as a 16-bit number at the start of the payload; StoreEditedValue
            // writes it back in the same form.
            int16_t v = 0;
            std::memcpy(&v, line.payload, 2);
            view.xboolrechval1 = v != 0 ? 1 : 0;
        }
        view.llogic = line.connector;
        view.lcomp = line.comparison;
        view.lfield = line.field;
        view.lfieldTable = line.table;
        view.lfieldPath = path;
        return;
    }
    // Any other number, 0 as a rule, means no current line: the entries are emptied, and
    // StoreEditedValue leaves the lines alone until a line is shown again.
    context.currentLine = 0;
    context.booleanEntryShown = context.choiceEntryShown = false;
    view.rechval.clear();
    view.enumrechval.clear();
    view.llogic = 1;
    view.lcomp = kQueryEqual;
    view.lfield = 0;
    view.lfieldTable = 0;
    view.lfieldPath = QueryPathEntry {};
}

void StoreEditedValue(QueryEditorContext& context, QueryEditorView& view, bool refresh)
{
    // Writes to the line whose value is on show, not to the row chosen in the list. The functions
    // that move to another line call this first, or the typed value would be lost.
    const int16_t n = context.currentLine;
    if (n >= 1 && n <= context.LineCount()) {
        QueryLine& line = context.lines.lines[size_t(n) - 1];
        const QueryPathEntry& path = context.lines.paths[size_t(n) - 1];
        const uint8_t type = LineFieldType(context, line, path);
        // The check box counts only if it was on show and the field is still a boolean; in the
        // other cases the text entry is read.
        if (context.booleanEntryShown && type == kFieldBooleanValue) {
            std::memset(line.payload, 0, sizeof line.payload);
            line.type = kLvBoolean;
            const int16_t v = view.xboolrechval1 != 0 ? 1 : 0;
            std::memcpy(line.payload, &v, 2);
        } else {
            uint8_t text[256] = {};
            text[0] = uint8_t(std::min<size_t>(view.rechval.size(), 255));
            std::memcpy(text + 1, view.rechval.data(), text[0]);
            // The payload has a fixed size, so it is cleared first; the end of a longer former
            // value could otherwise remain behind a shorter one.
            std::memset(line.payload, 0, sizeof line.payload);
            TextToQueryValue(text, type, line);
        }
    }
    if (refresh)
        RefreshQueryLineList(context, view);
}

void AddQueryLine(QueryEditorContext& context, QueryEditorView& view)
{
    // The new line becomes the current one at the end, so the value typed for the former line has
    // to be stored now.
    StoreEditedValue(context, view, false);
    context.lines.lines.push_back(EmptyLine(context.lines.lines.empty()));
    context.lines.paths.resize(context.lines.lines.size());
    // The resize leaves an entry that already existed at this index as it was, so the new line's
    // path is emptied explicitly.
    context.lines.paths.back() = QueryPathEntry {};
    RefreshQueryLineList(context, view);
    ShowQueryLine(context, view, context.LineCount());
}

void InsertQueryLine(QueryEditorContext& context, QueryEditorView& view)
{
    StoreEditedValue(context, view, false);
    const int16_t n = view.selected;
    // With no line chosen there is no place to insert before, so the line goes to the end.
    if (n < 1 || n > context.LineCount()) {
        AddQueryLine(context, view);
        return;
    }
    const int16_t before = context.LineCount();
    // Brings both vectors to one length before the paired inserts; otherwise the position could
    // lie beyond the end of the paths.
    context.lines.paths.resize(context.lines.lines.size());
    context.lines.lines.insert(context.lines.lines.begin() + (n - 1), EmptyLine(n == 1));
    context.lines.paths.insert(context.lines.paths.begin() + (n - 1), QueryPathEntry {});
    RefreshQueryLineList(context, view);
    ShowQueryLine(context, view, before);
}

void DeleteQueryLine(QueryEditorContext& context, QueryEditorView& view)
{
    const int16_t c = view.selected;
    if (c < 1 || c > context.LineCount())
        return;
    // Evened out first so that the erase in the paths hits an existing entry, the one that belongs
    // to the erased line.
    context.lines.paths.resize(context.lines.lines.size());
    context.lines.lines.erase(context.lines.lines.begin() + (c - 1));
    context.lines.paths.erase(context.lines.paths.begin() + (c - 1));
    // The number would now mean the line that moved up into the gap, so no line is current until
    // ShowQueryLine sets one.
    context.currentLine = 0;
    RefreshQueryLineList(context, view);
    ShowQueryLine(context, view, std::min(c, context.LineCount()));
}

void ClearQueryLines(QueryEditorContext& context, QueryEditorView& view)
{
    context.lines = QueryLineSet {};
    // AddQueryLine below begins by storing the typed value; with no current line that does
    // nothing, so the new empty line starts without the old value.
    context.currentLine = 0;
    RefreshQueryLineList(context, view);
    ShowQueryLine(context, view, 0);
    AddQueryLine(context, view);
}

void OnFieldChosen(QueryEditorContext& context, QueryEditorView& view, int16_t table, int16_t field,
                   const QueryPathEntry& path)
{
    const int16_t n = context.currentLine;
    if (n < 1 || n > context.LineCount())
        return;
    StoreEditedValue(context, view, false);
    // The choice is tried on a separate line, so that a subtable itself or a path that leads
    // nowhere leaves the real line's field as it was.
    QueryLine probe;
    probe.table = table == context.table ? int16_t(0) : table;
    // The negative sign marks a field reached through a path, in the form LineFieldArray reads.
    // Field 4 with one level becomes -4, without levels it stays 4.
    probe.field = path.levels > 0 ? int16_t(-field) : field;
    if (field < 1 || LineFieldType(context, probe, path) == kFieldSubtable ||
        LineFieldType(context, probe, path) == kLvUndefined)
        return;
    QueryLine& line = context.lines.lines[size_t(n) - 1];
    line.field = probe.field;
    line.table = probe.table;
    context.lines.paths[size_t(n) - 1] = path.levels > 0 ? path : QueryPathEntry {};
    line.comparison = view.lcomp;
    // Runs after the field, table and path are in place, because the new type is looked up through
    // them.
    RetypeValue(line, LineFieldType(context, line, context.lines.paths[size_t(n) - 1]));
    // Comes before the refresh, which keeps the chosen row: showing line n makes n that row.
    ShowQueryLine(context, view, n);
    RefreshQueryLineList(context, view);
}

void OnComparisonChosen(QueryEditorContext& context, QueryEditorView& view, uint8_t comparison)
{
    // The view takes the comparison even without a current line; the rest needs a line to write
    // to.
    view.lcomp = comparison;
    const int16_t n = context.currentLine;
    if (n < 1 || n > context.LineCount())
        return;
    StoreEditedValue(context, view, false);
    context.lines.lines[size_t(n) - 1].comparison = comparison;
    RefreshQueryLineList(context, view);
}

void OnConnectorChosen(QueryEditorContext& context, QueryEditorView& view, int32_t connector)
{
    view.llogic = connector;
    const int16_t n = context.currentLine;
    if (n < 1 || n > context.LineCount())
        return;
    StoreEditedValue(context, view, false);
    // Limited while still 32 bits wide: 300 put straight into the byte would become 44, a code
    // nobody chose.
    context.lines.lines[size_t(n) - 1].connector = uint8_t(std::clamp<int32_t>(connector, 0, kQueryExcept));
    RefreshQueryLineList(context, view);
}

void ReturnInValueEntry(QueryEditorContext& context, QueryEditorView& view)
{
    StoreEditedValue(context, view, true);
    // On the last line Return adds a line, otherwise it goes to the next. With no lines at all 0
    // >= 0 holds, so the first one is added.
    if (context.currentLine >= context.LineCount())
        AddQueryLine(context, view);
    else
        ShowQueryLine(context, view, int16_t(context.currentLine + 1));
}

void UpdateQueryButtons(QueryEditorContext& context, QueryEditorView& view, bool searchInSelection)
{
    // Judged from the texts of the first row, so the lists must have been refreshed since the last
    // change to that line.
    const bool ready = context.LineCount() >= 1 && !view.sfields.empty() && !view.sfields[0].empty() &&
                       !view.scomp.empty() && !view.scomp[0].empty();
    view.ok2Enabled = ready;
    // When the search was already limited to the selection on opening, only the second button,
    // which searches within it, can become enabled.
    view.okEnabled = ready && !searchInSelection;
}

namespace {

// The texts of list 91 the file error alert shows for a file not read or not written.
constexpr int16_t kFileNotReadMessage = 39;
constexpr int16_t kFileNotWrittenMessage = 40;
constexpr int16_t kSavePromptList = 31;

// Without a slash rfind gives npos, and npos + 1 wraps round to 0, so the whole text is returned.
std::string NameOfPath(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void TellFileError(int16_t message, int16_t code, const std::string& name)
{
    uint8_t text[256] = {};
    text[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(text + 1, name.data(), text[0]);
    ShowErrorWithText(message, code, text);
}

} // namespace

bool SaveQueryLinesAs(QueryEditorContext& context, QueryEditorView& view, std::string& lastName)
{
    // Brings the value still being typed into its line, so that the file contains it.
    StoreEditedValue(context, view, false);
    uint8_t path[256] = {}, prompt[256] = {}, proposed[256] = {};
    TbStringListGetItem(prompt, kSavePromptList, 1);
    proposed[0] = uint8_t(std::min<size_t>(lastName.size(), 255));
    std::memcpy(proposed + 1, lastName.data(), proposed[0]);
    DocumentReply reply;
    OSErr error = 0;
    // A cancelled selection and an empty path both return without an alert; they are not file
    // errors.
    if (SelectDocumentToCreate(path, proposed, true, kQueryFileType, false, &reply, false, &error, prompt) != 0 ||
        path[0] == 0)
        return false;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    // Set before the file is written, so that the next save proposes this name even if the writing
    // fails. The alert below uses it too.
    lastName = NameOfPath(native);
    if (SaveQueryFile(native, context.lines, context.table) != 0) {
        TellFileError(kFileNotWrittenMessage, -36, lastName);
        return false;
    }
    return true;
}

bool LoadQueryLinesFrom(QueryEditorContext& context, QueryEditorView& view)
{
    uint8_t path[256] = {};
    DocumentReply reply;
    if (SelectDocumentToOpen(path, kQueryFileType, false, &reply, nullptr, true) != 0 || path[0] == 0)
        return false;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    QueryLineSet loaded;
    const int16_t error = LoadQueryFile(native, context.table, loaded);
    // Replaces the lines even after an error, so the dialog shows whatever the loader put into the
    // set. The current line is reset because its number belonged to the old lines.
    context.lines = std::move(loaded);
    context.currentLine = 0;
    RefreshQueryLineList(context, view);
    // The lists and the first line are renewed before the alert, so an early return leaves nothing
    // of the old query in the view.
    ShowQueryLine(context, view, context.LineCount() > 0 ? 1 : 0);
    if (error != 0) {
        TellFileError(kFileNotReadMessage, -39, NameOfPath(native));
        return false;
    }
    return true;
}

namespace {

// A field array's fields as rows, a subtable's own after it (no BLOB, no invisible
// field, the subtable itself never a row).
void AddFieldChoices(Handle fa, int16_t depth, std::vector<std::string>& rows)
{
    for (int16_t f = 1; fa != nullptr && f <= FieldArrayCount(fa); ++f) {
        const uint8_t type = FieldArrayType(fa, f);
        uint16_t flags = 0;
        std::memcpy(&flags, FieldDescriptorAt(fa, f) + kFdFlags, 2);
        // Tested before the subtable case, so an invisible subtable also hides the fields inside
        // it.
        if (type == kFieldBlob || (flags & kFieldFlagInvisible))
            continue;
        if (type == kFieldSubtable) {
            // The table's own fields are at depth 0. Stopping at the limit keeps a row from
            // needing more levels than a path can hold.
            if (depth < kQueryMaxLevels)
                AddFieldChoices(FieldArraySubtable(fa, f), int16_t(depth + 1), rows);
            continue;
        }
        uint8_t name[256] = {};
        FieldPathName(fa, f, name);
        rows.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
}

} // namespace

std::vector<std::string> QueryFieldChoices(int16_t table, int16_t kind)
{
    std::vector<std::string> rows;
    const int16_t tables = int16_t(TableEntries().size());
    if (table < 1 || table > tables)
        return rows;
    // The query's own table always comes first, whatever the kind of list; the branches below skip
    // it so that it does not appear twice.
    std::vector<int16_t> shown { table };
    if (kind == kListRelatedTables) {
        std::vector<int32_t> related;
        // Only the negative entries are used, as table numbers with the sign turned: -4 shows
        // table 4. The search in the loop keeps a table that is related in more than one way from
        // being listed again.
        FillRelatedNamesArray(nullptr, nullptr, table, &related);
        for (int32_t n : related)
            if (n < 0 && std::find(shown.begin(), shown.end(), int16_t(-n)) == shown.end())
                shown.push_back(int16_t(-n));
    } else if (kind == kListAllTables) {
        for (int16_t t = 1; t <= tables; ++t)
            if (t != table)
                shown.push_back(t);
    }
    for (int16_t t : shown)
        AddFieldChoices(TableEntryOf(t)->fieldArray, 0, rows);
    return rows;
}

std::vector<int16_t> WebQueryFields(int16_t table)
{
    // The leading 0 stands for the popup's empty element. Choice n is therefore element n - 1, and
    // choice 1 means no field.
    std::vector<int16_t> fields { 0 };
    if (table < 1 || table > int16_t(TableEntries().size()))
        return fields;
    Handle fa = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t type = FieldArrayType(fa, f);
        uint16_t flags = 0;
        std::memcpy(&flags, FieldDescriptorAt(fa, f) + kFdFlags, 2);
        if (type != kFieldPicture && type != kFieldSubtable && type != kFieldBlob && !(flags & kFieldFlagInvisible))
            fields.push_back(f);
    }
    return fields;
}

QueryLineSet LinesFromWebRows(int16_t table, const std::vector<int16_t>& fields, const std::vector<WebQueryRow>& rows)
{
    QueryLineSet set;
    for (const WebQueryRow& row : rows) {
        // The popups count from 1 and begin with an empty element, so choice 1 gives 0 and choice
        // 3 gives code 2.
        const int32_t comparison = row.comparisonChoice - 1;
        const int32_t connector = row.connectorChoice - 1;
        const int16_t field =
            row.fieldChoice >= 1 && size_t(row.fieldChoice) <= fields.size() ? fields[size_t(row.fieldChoice) - 1] : 0;
        // A row without a field, or with a comparison out of range, is left out whole, its
        // connector included. The comparison is tested while still signed, before it is narrowed
        // to a byte.
        if (field <= 0 || comparison < kQueryEqual || comparison > kQueryNotContains)
            continue;
        QueryLine line;
        line.field = field;
        line.comparison = uint8_t(comparison);
        // An empty connector gives 0. The clamp also catches a choice of 0, which gives -1 and
        // would become 255 in the byte.
        line.connector = uint8_t(std::clamp<int32_t>(connector, 0, kQueryExcept));
        uint8_t text[256] = {};
        text[0] = uint8_t(std::min<size_t>(row.value.size(), size_t(kQueryTextLimit)));
        std::memcpy(text + 1, row.value.data(), text[0]);
        TextToQueryValue(text, DeclaredFieldType(table, field), line);
        set.lines.push_back(line);
    }
    // These rows offer only the table's own fields, so empty paths are the right ones; they are
    // added to keep both vectors the same length.
    set.paths.resize(set.lines.size());
    return set;
}

namespace {

int32_t NumberOf(const std::string& text, int32_t otherwise)
{
    try {
        size_t used = 0;
        // Empty text, words and numbers too large for a long throw and end as `otherwise`. "3x" is
        // read as 3 with one character used, so the length test refuses it as well.
        const long v = std::stol(text, &used);
        return used == text.size() ? int32_t(v) : otherwise;
    } catch (...) {
        return otherwise;
    }
}

bool SameName(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The cast to unsigned matters: tolower is not defined for the negative values a plain char
    // can have.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

constexpr int16_t kFieldListKinds = 868;

// The items of a string list from `first` to its last.
std::vector<std::string> ListItemsFrom(int16_t list, int16_t first)
{
    std::vector<std::string> items;
    // The count is read from the list itself; a `first` beyond it gives no items.
    const int16_t count = TbStringListCount(list);
    for (int16_t k = first; k <= count; ++k)
        items.push_back(ListItem(list, k));
    return items;
}

// Works straight on the caller's context, so changed lines remain there even when the dialog is
// not accepted. The view belongs to the dialog and lasts as long as it does.
class ADialSearchForm : public ADial7Q {
public:
    explicit ADialSearchForm(QueryEditorContext& context) : ADial7Q("Search Form"), fContext(context) {}

    void OnBeforeOpen() override
    {
        // The refresh comes first because it gives each line a path, which showing a line then
        // reads.
        RefreshQueryLineList(fContext, fView);
        ShowQueryLine(fContext, fView, fContext.LineCount() > 0 ? 1 : 0);
        Publish();
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        // Takes in everything changed in this round before the button acts, so that adding or
        // saving sees the latest value and field.
        Read();
        int32_t accepted = 0;
        if (SameName(object, "badd"))
            AddQueryLine(fContext, fView);
        else if (SameName(object, "bins"))
            InsertQueryLine(fContext, fView);
        else if (SameName(object, "bdel"))
            DeleteQueryLine(fContext, fView);
        else if (SameName(object, "bClearAll"))
            ClearQueryLines(fContext, fView);
        else if (SameName(object, "bload"))
            LoadQueryLinesFrom(fContext, fView);
        else if (SameName(object, "bsave"))
            SaveQueryLinesAs(fContext, fView, fLastName);
        else if (SameName(object, "bOK") || SameName(object, "bOK2")) {
            const bool inSelection = SameName(object, "bOK2");
            // Worked out again because reading the entries may have changed the first line since
            // the buttons were last shown.
            UpdateQueryButtons(fContext, fView, fOnlySelection);
            // A button the dialog showed disabled accepts nothing.
            if (inSelection ? fView.ok2Enabled : fView.okEnabled) {
                StoreEditedValue(fContext, fView, false);
                // Written only on acceptance, so leaving the dialog in another way does not change
                // where the process searches.
                ProcessQueryRoad().searchInSelection = inSelection;
                accepted = 1;
            }
        }
        Publish();
        *ended = accepted != 0;
        return accepted;
    }

private:
    // What the user changed in the entry area, in the order the dialog acts on it.
    void Read()
    {
        DialogVariables& v = Variables();
        // Another kind of field list: the field rows change, so this round's field row
        // means nothing.
        const int32_t kind = NumberOf(v["tListKind"], fKind);
        // A text that is no number comes back as the present kind, and a kind out of range is
        // ignored; neither counts as a change.
        const bool kindChanged = kind != fKind && kind >= kListOneTable && kind <= kListAllTables;
        if (kindChanged) {
            fKind = int16_t(kind);
            // Kept beyond this dialog, so that the next one opens with the same kind of list.
            RememberedListKind() = fKind;
            fFieldRows = QueryFieldChoices(fContext.table, fKind);
        }
        const std::string typed = v["rechval"];
        // Has to be in the view before the handlers below run, since each of them begins by
        // storing the view's value into the current line.
        fView.rechval = typed;
        fView.xboolrechval1 = int16_t(NumberOf(v["xboolrechval1"], 0) != 0 ? 1 : 0);
        // An item chosen in the field's choice list (of the field shown before this round).
        const int32_t choiceRow = NumberOf(v["xChoice"], fShownChoiceRow);
        std::string chosen;
        // A row equal to the one last published is not a choice by the user. The row is checked
        // against the items that were on show when it was chosen.
        const bool choiceMade = fContext.choiceEntryShown && choiceRow != fShownChoiceRow && choiceRow >= 1
                                && size_t(choiceRow) <= fView.enumrechval.size();
        // Copied now, because choosing a field further down can replace the list of items.
        if (choiceMade)
            chosen = fView.enumrechval[size_t(choiceRow) - 1];
        // Remembered to tell later whether the line and its field are still the ones the chosen
        // item belonged to.
        const int16_t lineBefore = fContext.currentLine;
        const int16_t fieldBefore = lineBefore >= 1 && lineBefore <= fContext.LineCount()
                                        ? fContext.lines.lines[size_t(lineBefore) - 1].field
                                        : int16_t(0);
        // The row chosen in the field list, or a field named as code names it.
        const std::string field = v["lfields"];
        const int32_t fieldRow = NumberOf(field, -1);
        if (kindChanged) {
        } else if (fContext.currentLine >= 1 && fieldRow >= 1 && size_t(fieldRow) <= fFieldRows.size()) {
            // Choosing the row already shown would only repeat the work, so it is left out; the
            // row is turned into its name because ChooseField parses names.
            if (fieldRow != fShownFieldRow)
                ChooseField(fFieldRows[size_t(fieldRow) - 1]);
        } else if (fContext.currentLine >= 1 && fieldRow < 0 && !field.empty() && field != fShownField) {
            // NumberOf gave -1, so the variable holds no number and is taken as a field's name,
            // provided it differs from the name on show.
            ChooseField(field);
        }
        const int32_t comparison = NumberOf(v["lcomp"], fView.lcomp);
        // Ignoring an unchanged or unknown code avoids a needless store and refresh, and keeps the
        // narrowing to a byte exact.
        if (comparison != fView.lcomp && comparison >= kQueryEqual && comparison <= kQueryNotContains)
            OnComparisonChosen(fContext, fView, uint8_t(comparison));
        const int32_t connector = NumberOf(v["llogic"], fView.llogic);
        if (connector != fView.llogic && connector >= kQueryAnd && connector <= kQueryExcept)
            OnConnectorChosen(fContext, fView, connector);
        // A value typed in this round is the line's, in the type of the field chosen.
        if (typed != fShownValue)
            fView.rechval = typed;
        // An item belongs to the list of the field it was shown for. If the field changed in the
        // same round, its text is not put into the new field's value.
        if (choiceMade && fContext.currentLine == lineBefore && lineBefore >= 1
            && fContext.lines.lines[size_t(lineBefore) - 1].field == fieldBefore)
            fView.rechval = chosen;
        StoreEditedValue(fContext, fView, true);
        const int32_t line = NumberOf(v["xLines"], fView.selected);
        if (line != fView.selected && line >= 1 && line <= fContext.LineCount())
            ShowQueryLine(fContext, fView, int16_t(line));
    }

    // A field named as code names it: "[Table]Field", or with its subtable fields.
    void ChooseField(const std::string& name)
    {
        uint8_t text[256] = {};
        text[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(text + 1, name.data(), text[0]);
        uint8_t token[kTokenBufferSize] = {};
        ParseFieldReferenceText(text, token);
        // A text that names no field leaves the line as it is.
        if (token[0] != kTokField)
            return;
        int16_t field = 0, table = 0, steps = 0;
        // The field is at offset 2, its table at 4, the number of subtable steps at 6, and the
        // steps themselves follow from 8, two bytes each.
        std::memcpy(&field, token + 2, 2);
        std::memcpy(&table, token + 4, 2);
        std::memcpy(&steps, token + 6, 2);
        QueryPathEntry path;
        // Limits the copy below to the size of the path's array, whatever number the token
        // carries.
        path.levels = std::clamp<int16_t>(steps, 0, kQueryMaxLevels);
        std::memcpy(path.fields, token + 8, size_t(path.levels) * 2);
        OnFieldChosen(fContext, fView, table == 0 ? fContext.table : table, field, path);
    }

    void Publish()
    {
        DialogVariables& v = Variables();
        auto rows = [](const std::vector<std::string>& texts) {
            std::string joined;
            for (size_t i = 0; i < texts.size(); ++i)
                joined += (i ? "\r" : "") + texts[i];
            return joined;
        };
        v["slogic"] = rows(fView.slogic);
        v["sfields"] = rows(fView.sfields);
        v["scomp"] = rows(fView.scomp);
        v["sval"] = rows(fView.sval);
        v["xLines"] = std::to_string(fView.selected);
        // This and the other fShown members record what was just published; Read compares the
        // variables with them to tell a change by the user from an unchanged value.
        fShownField = fView.selected >= 1 && size_t(fView.selected) <= fView.sfields.size()
                          ? fView.sfields[size_t(fView.selected) - 1]
                          : std::string();
        fShownFieldRow = 0;
        // The row is found by name, as the line stores numbers and the list texts. It stays 0 when
        // the present kind of list does not include the field.
        for (size_t r = 0; r < fFieldRows.size() && !fShownField.empty(); ++r)
            if (fFieldRows[r] == fShownField)
                fShownFieldRow = int32_t(r + 1);
        v["tListKinds"] = rows(ListItemsFrom(kFieldListKinds, 1));
        v["tListKind"] = std::to_string(fKind);
        v["tFieldNames"] = rows(fFieldRows);
        v["lfields"] = std::to_string(fShownFieldRow);
        // Starts at item 2 because item 1 belongs to code 0, which is not offered. Element n of
        // the popup is thus code n, and the code can be published unchanged; the connectors below
        // work the same way.
        v["tComparisons"] = rows(ListItemsFrom(kQueryComparisonTexts, 2));
        v["lcomp"] = std::to_string(fView.lcomp);
        v["tConnectors"] = rows(ListItemsFrom(kQueryConnectorTexts, 2));
        v["llogic"] = std::to_string(fView.llogic);
        v["rechval"] = fShownValue = fView.rechval;
        v["xboolrechval1"] = std::to_string(fView.xboolrechval1);
        v["enumrechval"] = rows(fContext.choiceEntryShown ? fView.enumrechval : std::vector<std::string> {});
        // Stays 0 when the value is not among the items, so that choosing any item then counts as
        // a change in Read.
        fShownChoiceRow = 0;
        for (size_t r = 0; r < fView.enumrechval.size() && fContext.choiceEntryShown; ++r)
            if (fView.enumrechval[r] == fView.rechval)
                fShownChoiceRow = int32_t(r + 1);
        v["xChoice"] = std::to_string(fShownChoiceRow);
        // Must follow the changes of the round, as it reads the view's first row; the two lines
        // below pass the result on to the buttons.
        UpdateQueryButtons(fContext, fView, fOnlySelection);
        EnableVariable("bOK", fView.okEnabled);
        EnableVariable("bOK2", fView.ok2Enabled);
        // One value entry at a time, in the same place: the check box for a boolean
        // field, the items of its choice list for a field with one, else the text.
        ShowVariable("rechval", !fContext.booleanEntryShown && !fContext.choiceEntryShown);
        ShowVariable("xboolrechval1", fContext.booleanEntryShown);
        ShowVariable("xChoice", fContext.choiceEntryShown);
    }

    QueryEditorContext& fContext;
    QueryEditorView fView;
    // The kind of field list last chosen, for the whole run of the program.
    static int16_t& RememberedListKind()
    {
        static int16_t kind = kListOneTable;
        return kind;
    }
    // Members are initialised in the order of their declaration: the field rows below need the
    // context and this kind, so they have to stay after both.
    int16_t fKind = RememberedListKind();
    std::vector<std::string> fFieldRows = QueryFieldChoices(fContext.table, fKind);
    int32_t fShownFieldRow = 0;
    int32_t fShownChoiceRow = 0;
    std::string fShownField;
    std::string fShownValue;
    // The name used by the last save, proposed again by the next one in the same dialog.
    std::string fLastName;
    // Already set on opening: only a search within the selection can be accepted.
    bool fOnlySelection = ProcessQueryRoad().searchInSelection;
};

} // namespace

bool RunSearchFormDialog(QueryEditorContext& context)
{
    bool accepted = false;
    {
        ADialSearchForm dialog(context);
        accepted = dialog.Run() != 0;
    }
    context.accepted = accepted;
    return accepted;
}

bool RunSearchOnWebDialog(QueryEditorContext& context)
{
    const int16_t table = context.table;
    const std::vector<int16_t> fields = WebQueryFields(table);
    auto rows = [](const std::vector<std::string>& texts) {
        std::string joined;
        for (size_t i = 0; i < texts.size(); ++i)
            joined += (i ? "\r" : "") + texts[i];
        return joined;
    };
    std::vector<std::string> numbers, names;
    // Numbers and names run parallel to the fields, so a popup's choice also serves as an index
    // into them. Field 0 gets an empty name.
    for (int16_t f : fields) {
        numbers.push_back(std::to_string(f));
        names.push_back(f == 0 ? std::string() : FieldName(table, f));
    }
    std::vector<std::string> comparisons = ListItemsFrom(kQueryComparisonTexts, 2);
    // The empty element shifts the codes by one, which LinesFromWebRows takes off again: the first
    // real comparison is choice 2 and gives code 1.
    comparisons.insert(comparisons.begin(), std::string());
    std::vector<std::string> connectors = ListItemsFrom(kWebQueryConnectorTexts, 1);
    connectors.insert(connectors.begin(), std::string());
    DialogVariables v;
    v["fieldx"] = rows(numbers);
    for (int row = 1; row <= kWebQueryRows; ++row) {
        const std::string digit = std::to_string(row);
        v["field" + digit] = rows(names);
        v["comp" + digit] = rows(comparisons);
        v["logic" + digit] = rows(connectors);
        v["val" + digit] = "";
    }
    const FormDialogAnswer answer = RunFormDialog("Search On Web", v);
    context.accepted = answer.accepted;
    // Cleared before the answer is looked at, so a cancelled dialog leaves no lines from an
    // earlier query in the context.
    context.lines = QueryLineSet {};
    if (!answer.accepted)
        return false;
    // Each popup answers the element chosen (1 its empty first element).
    std::vector<WebQueryRow> chosen;
    for (int row = 1; row <= kWebQueryRows; ++row) {
        const std::string digit = std::to_string(row);
        WebQueryRow r;
        // If the answer is not a number, 1 is taken, the empty element. For the field that means
        // none, so the row gives no line.
        r.fieldChoice = NumberOf(v["field" + digit], 1);
        r.comparisonChoice = NumberOf(v["comp" + digit], 1);
        r.connectorChoice = NumberOf(v["logic" + digit], 1);
        r.value = v["val" + digit];
        chosen.push_back(std::move(r));
    }
    context.lines = LinesFromWebRows(table, fields, chosen);
    return true;
}

namespace {

// The editor of the query road: the six rows for a process that serves its forms to a
// browser, else the "Search Form".
bool RunQueryEditorDialog(QueryEditorContext& context)
{
    return CurrentEntryProcess().webServed != 0 ? RunSearchOnWebDialog(context) : RunSearchFormDialog(context);
}

} // namespace

QueryLineSet LinesFromQueryByForm(int16_t table, const std::vector<QueryFormEntry>& entries)
{
    QueryLineSet set;
    for (const QueryFormEntry& e : entries) {
        const uint8_t type = DeclaredFieldType(table, e.field);
        QueryLine line;
        line.field = e.field;
        line.table = 0;
        if (type == kFieldBooleanValue) {
            // 1 asks for true and 2 for false. Any other value means that the box sets no
            // condition, so no line is made.
            if (e.boolean != 1 && e.boolean != 2)
                continue;
            line.comparison = kQueryEqual;
            line.type = kLvBoolean;
            const int16_t v = e.boolean == 1 ? 1 : 0;
            std::memcpy(line.payload, &v, 2);
            line.connector = set.lines.empty() ? uint8_t(kQueryFirst) : uint8_t(kQueryAnd);
            set.lines.push_back(line);
            continue;
        }
        if (e.text.empty())
            continue;
        struct Prefix {
            const char* text;
            uint8_t comparison;
        };
        // The longer prefixes first: "<=" before "<".
        static const Prefix prefixes[] = { { "#", kQueryNotEqual }, { "<=", kQueryLessOrEqual },
                                           { "<", kQueryLess },     { "=", kQueryEqual },
                                           { ">=", kQueryGreaterOrEqual }, { ">", kQueryGreater } };
        // The test for an empty entry came before the prefix is removed, so "#" alone still makes
        // a line: not equal, with an empty text as its value.
        std::string rest = e.text;
        line.comparison = kQueryEqual;
        // At most one prefix is taken off: "<=5" becomes less or equal with "5". Text without a
        // prefix asks for equality.
        for (const Prefix& p : prefixes)
            if (rest.compare(0, std::strlen(p.text), p.text) == 0) {
                line.comparison = p.comparison;
                rest.erase(0, std::strlen(p.text));
                break;
            }
        uint8_t text[256] = {};
        // The limit applies to what remains after the prefix, so the prefix takes no room from the
        // value.
        text[0] = uint8_t(std::min<size_t>(rest.size(), size_t(kQueryTextLimit)));
        std::memcpy(text + 1, rest.data(), text[0]);
        TextToQueryValue(text, type, line);
        line.connector = kQueryAnd;
        set.lines.push_back(line);
    }
    set.paths.resize(set.lines.size());
    return set;
}

bool RunQueryByFormEntry(QueryEditorContext& context, int16_t)
{
    const int16_t table = context.table;
    std::map<int16_t, int16_t> booleans;
    std::map<int16_t, std::string> typed;
    const bool accepted = EnterQueryByForm(table, &booleans, &typed);
    std::vector<QueryFormEntry> entries;
    Handle image = TableState(table).image;
    // Without acceptance or without a record image there are no entries, and the unloading below
    // still takes place.
    if (accepted && image != nullptr) {
        for (int16_t f = 1; f <= ImageFieldCount(image); ++f) {
            QueryFormEntry e;
            e.field = f;
            // A Boolean's check box keeps its criterion in the entry, not in the record:
            // none gives no line.
            if (DeclaredFieldType(table, f) == kFieldBooleanValue) {
                // A boolean absent from the map was given no criterion; it is skipped here and
                // never falls through to the record's value.
                if (auto b = booleans.find(f); b != booleans.end()) {
                    e.boolean = b->second;
                    entries.push_back(std::move(e));
                }
                continue;
            }
            // What was typed, prefix and all; a field given its value otherwise (by
            // its method, say) gives that value.
            if (auto t = typed.find(f); t != typed.end()) {
                e.text = t->second;
                entries.push_back(std::move(e));
                continue;
            }
            // An unchanged field sets no condition, so the values a new record starts with do not
            // become part of the query.
            if (!FieldChanged(image, f))
                continue;
            LanguageValueRecord value;
            if (ReadFieldOperand(FieldOperand { table, f }, value) != noErr)
                continue;
            // An alpha value is made beforehand to receive the conversion, because the result is
            // read back through Alpha(). A field that cannot be read or converted gives no line.
            LanguageValueRecord text = MakeAlpha(reinterpret_cast<const uint8_t*>("\0"));
            if (!ConvertValue(value, text, true))
                continue;
            e.text.assign(reinterpret_cast<const char*>(text.Alpha() + 1), text.Alpha()[0]);
            entries.push_back(std::move(e));
        }
    }
    // The record was only a place to type into.
    UnloadRecord(table);
    // Can follow the unloading because the entries hold their own copies of the texts. Cancelling
    // leaves an empty set, not the previous lines.
    context.lines = accepted ? LinesFromQueryByForm(table, entries) : QueryLineSet {};
    context.ownsHandles = !accepted;
    return accepted;
}

void InstallQueryEditor()
{
    // Fills both hooks of the query services, which is how the dialogs above are reached from the
    // language.
    gQueryServices.RunQueryEditor = RunQueryEditorDialog;
    gQueryServices.RunQueryByForm = RunQueryByFormEntry;
}
void RemoveQueryEditor()
{
    // Leaves both hooks null; unlike the order-by editor, this one keeps no earlier hook to put
    // back.
    gQueryServices.RunQueryEditor = nullptr;
    gQueryServices.RunQueryByForm = nullptr;
}
