// The search's settings, comparisons and phases; the searches inside forms, methods
// and comments are in SearchInside.cpp, the dialog and the results window in
// SearchWindow.cpp.
#include "design/explorer/GlobalSearch.h"

#include "design/explorer/SearchShared.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/code/FieldReferences.h"
#include "language/code/Tokeniser.h"
#include "language/services/InterpreterServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <functional>
#include <cstring>

namespace search {

// Copied byte by byte because the records read here are packed, so a 16-bit value may lie at an
// odd address.
int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The length byte is capped by `limit`, so a damaged one cannot carry the read past the field: in
// a 32-byte name read with limit 31, a length byte of 200 gives 31 characters.
std::string Pascal(const uint8_t* p, size_t limit)
{
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], limit));
}

std::string IndexedText(int16_t list, int16_t item)
{
    Str255 s = { 0 };
    GetIndexedString(s, list, item);
    return Pascal(s, 255);
}

// Without a module manager nothing restricts the structure, and every object counts as available.
bool Available(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectAvailable(type, id);
}

bool Readable(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectReadable(type, id);
}

// Table numbers are 16 bits wide, so the count is capped before the cast, which could otherwise
// turn it negative.
int16_t Tables() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

std::string TableName(int16_t table)
{
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    return Pascal(name, 255);
}

Handle TableFields(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    return e ? e->fieldArray : nullptr;
}

// The list's first two bytes hold its count, but the handle's size has the last word: a stored
// count of 10 in a list with room for 3 entries gives 3, and a negative count gives 0. Callers can
// then read each entry below the result.
int32_t FormCount(Handle list)
{
    if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
        return 0;
    const int32_t room = (TbHandleGetSize(list) - kTableFormListHead) / kTableFormListEntrySize;
    return std::min<int32_t>(std::max<int16_t>(0, Word(reinterpret_cast<const uint8_t*>(*list))), room);
}

// `index` is 0-based and must be below FormCount. The pointer goes into the handle's block, so it
// holds only while that block neither moves nor is resized.
const uint8_t* FormEntry(Handle list, int32_t index)
{
    return reinterpret_cast<const uint8_t*>(*list) + kTableFormListHead + index * kTableFormListEntrySize;
}

// Case-sensitive "@" matching (with backtracking) for "bCase".
bool WildcardEqual(const uint8_t* t, size_t tn, const uint8_t* p, size_t pn)
{
    // Only the latest "@" is remembered. On a mismatch it swallows one more character and the rest
    // of the pattern is tried again. With "@ab@" on "xaab", the "@" first takes "x", then "xa"
    // when the second "a" fails against "b", after which "ab" matches and the closing "@" matches
    // nothing.
    size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ti < tn) {
        // Tested before plain equality, so an "@" in the pattern acts as a wildcard even where the
        // text itself has an "@".
        if (pi < pn && p[pi] == '@') {
            star = pi++;
            mark = ti;
        } else if (pi < pn && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up. What remains of the pattern may only be "@" signs, each matching
    // nothing.
    while (pi < pn && p[pi] == '@')
        ++pi;
    return pi == pn;
}

} // namespace search

using namespace search;

// ---- The last search

void ApplySearchKind(int16_t kind, GlobalSearchOptions* o)
{
    // An unknown kind thus leaves every category off, with the form and method switches as the
    // caller had them.
    o->flags.fill(0);
    auto set = [&](std::initializer_list<int> flags) {
        for (int f : flags)
            o->flags[size_t(f)] = 1;
    };
    switch (kind) {
    case 1: set({ kSearchFlagMenus, kSearchFlagTables, kSearchFlagVariables, kSearchFlagFields, kSearchFlagTokens }); break;
    case 2: set({ kSearchFlagVariables, kSearchFlagTokens }); break;
    case 3: set({ kSearchFlagTables, kSearchFlagFields, kSearchFlagTokens }); break;
    case 4:
        set({ kSearchFlagNames });
        o->searchForms = 1;
        o->searchMethods = 0;
        break;
    case 5: set({ kSearchFlagComments, kSearchFlagTokens }); break;
    case 6:
        // The loop sets flags 0 to 9 and the line after it sets 11, so flag 10 (kSearchFlagTokens)
        // stays 0 here, unlike in kinds 1, 2, 3 and 5.
        for (int f = 0; f <= kSearchFlagUnused; ++f)
            o->flags[size_t(f)] = 1;
        o->flags[kSearchFlagMethodNames] = 1;
        break;
    default: break;
    }
}

namespace {

// Null when the record is missing or shorter than its full size, so callers can use its fixed
// offsets without further checks.
Handle Settings()
{
    InitGlobalSearchSettings();
    Handle h = GlobalSearchSettings();
    return h && *h && TbHandleGetSize(h) >= kGlobalSearchSettingsSize ? h : nullptr;
}

} // namespace

GlobalSearchOptions LastSearchOptions()
{
    GlobalSearchOptions o;
    Handle h = Settings();
    // Without a record the defaults of GlobalSearchOptions apply: forms and methods searched, no
    // category flag set.
    if (!h)
        return o;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    o.whole = p[6];
    o.caseSensitive = p[7];
    o.searchForms = p[8];
    o.searchMethods = p[9];
    std::memcpy(o.flags.data(), p + 10, kSearchFlagCount);
    return o;
}

int16_t LastSearchKind()
{
    Handle h = Settings();
    const int16_t kind = h ? Word(reinterpret_cast<const uint8_t*>(*h) + 4) : int16_t(6);
    // Anything but 1 to 6 in the record is read as kind 6, the widest one.
    return kind >= 1 && kind <= 6 ? kind : int16_t(6);
}

// The text itself is kept beside the record: its first four bytes cannot hold a
// pointer of this machine.
std::string& SearchTextStore()
{
    static std::string text;
    return text;
}

std::string LastSearchText() { return SearchTextStore(); }

void StoreLastSearch(const std::string& text, int16_t kind, const GlobalSearchOptions& o)
{
    // Stored before the record is fetched, so the text is remembered even when there is no record
    // for the options.
    SearchTextStore() = text;
    Handle h = Settings();
    if (!h)
        return;
    std::memcpy(*h + 4, &kind, 2);
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    p[6] = o.whole;
    p[7] = o.caseSensitive;
    p[8] = o.searchForms;
    p[9] = o.searchMethods;
    std::memcpy(p + 10, o.flags.data(), kSearchFlagCount);
}

// ---- The run

struct GlobalSearchRun::References {
    TbTypedIdTable<SearchCommentItem> ids { kSearchReferenceIdKind };
    // The id table is given the bare addresses of these items. Each one is allocated on its own so
    // that its address stays the same when the vector grows.
    std::vector<std::unique_ptr<SearchCommentItem>> items;
};

// Cut to 253 characters so that the pattern with an "@" on both sides is at most 255, the longest
// a Pascal string can hold; NameMatchesPattern would otherwise drop the closing "@".
GlobalSearchRun::GlobalSearchRun(const std::string& text, const GlobalSearchOptions& options)
    : fText(text.substr(0, 253)), fOptions(options), fReferences(std::make_unique<References>())
{
}

// Defined here and not in the header because destroying fReferences needs the complete References
// type.
GlobalSearchRun::~GlobalSearchRun()
{
    if (fSearchLine)
        TbHandleDispose(fSearchLine);
}

// May be called again to restart the run: the old token line is freed and the lines and count are
// cleared. The reference records stay, so ids given earlier still resolve through CommentItem.
void GlobalSearchRun::Prepare()
{
    fPhaseShown = false;
    if (fSearchLine)
        TbHandleDispose(fSearchLine);
    fSearchLine = NewTokenLine();
    // If the text cannot be tokenised, the token line is freed and set to null, which also keeps
    // the destructor from freeing it twice. The name and text patterns do not depend on it.
    if (fSearchLine && !TokeniseBytes(nullptr, fSearchLine, reinterpret_cast<const uint8_t*>(fText.data()),
                                      int32_t(fText.size()), true)) {
        TbHandleDispose(fSearchLine);
        fSearchLine = nullptr;
    }
    fTextPattern = "@" + fText + "@";
    // For "ord" the pattern is "@ord@", which finds "Word"; with `whole` it is "ord" and the full
    // name must match. An "@" typed by the user remains a wildcard in both cases.
    fNamePattern = fOptions.whole ? fText : fTextPattern;
    fPhase = 1;
    fFound = 0;
    fCursor = fSubCursor = 0;
    fLines.clear();
    fTarget = &fLines;
}

bool GlobalSearchRun::NameMatches(const std::string& name) const { return NameMatchesPattern(name, fNamePattern); }

// The case-sensitive branch compares the raw bytes at full length. The other one goes through
// Pascal strings, so both sides are cut to 255 characters.
bool GlobalSearchRun::NameMatchesPattern(const std::string& name, const std::string& p) const
{
    if (fOptions.caseSensitive)
        return WildcardEqual(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                             reinterpret_cast<const uint8_t*>(p.data()), p.size());
    Str255 a = { 0 }, b = { 0 };
    a[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(a + 1, name.data(), a[0]);
    b[0] = uint8_t(std::min<size_t>(p.size(), 255));
    std::memcpy(b + 1, p.data(), b[0]);
    return ComparePStringsIntl(a, b, kCompareMatch) == 0;
}

// Always uses fTextPattern, so the whole word option has no effect on texts. An empty text is
// refused first, or it would match the "@@" made from an empty search text.
bool GlobalSearchRun::TextMatches(const uint8_t* text, int32_t length) const
{
    if (!text || length <= 0)
        return false;
    return CompareTextBuffers(text, length, reinterpret_cast<const uint8_t*>(fTextPattern.data()),
                              int32_t(fTextPattern.size())) == 0;
}

// With `counted` false the line is listed without raising the found count that Message shows at
// the end.
void GlobalSearchRun::Append(SearchLine line, bool counted)
{
    if (counted)
        ++fFound;
    fTarget->push_back(std::move(line));
}

// Keeps a copy of the item for as long as the run lives, so the returned id can be resolved long
// after the search has ended.
uint32_t GlobalSearchRun::NewReference(const SearchCommentItem& item)
{
    fReferences->items.push_back(std::make_unique<SearchCommentItem>(item));
    return fReferences->ids.Register(fReferences->items.back().get());
}

// `item` is left untouched when the id is unknown.
bool GlobalSearchRun::CommentItem(uint32_t reference, SearchCommentItem* item) const
{
    const SearchCommentItem* found = fReferences->ids.Lookup(reference);
    if (!found)
        return false;
    *item = *found;
    return true;
}

std::string GlobalSearchRun::Message() const
{
    if (Done())
        return IndexedText(kSearchMessagesList, 2) + std::to_string(fFound);
    // The phase texts start at item 4: phase 1 shows item 4 and phase 8 shows item 11.
    return IndexedText(kSearchMessagesList, 3) + IndexedText(kSearchMessagesList, int16_t(fPhase + 3));
}

// The cursors must return to 0 with each change of phase: StepTables takes a cursor of 0 as its
// first step, and StepForms rebuilds its table list when fPhaseShown is false.
void GlobalSearchRun::NextPhase()
{
    ++fPhase;
    fPhaseShown = false;
    fCursor = fSubCursor = 0;
}

void GlobalSearchRun::ShowPhase() { fPhaseShown = true; }

bool GlobalSearchRun::Step()
{
    switch (fPhase) {
    case 1: StepTables(); break;
    // Phase 2 searches nothing; it is shown and left in the same step.
    case 2:
        ShowPhase();
        NextPhase();
        break;
    case 3: StepMenus(); break;
    case 4: StepChoiceLists(); break;
    case 5: StepForms(); break;
    case 6: StepMethods(); break;
    case 7: StepTableMethods(); break;
    case 8: StepPictures(); break;
    // Also taken in phase 0, so a run stepped without Prepare ends at once with nothing found.
    // RunToEnd calls Prepare itself; RunSlice leaves that to its caller.
    default: fPhase = kSearchDonePhase; break;
    }
    return !Done();
}

bool GlobalSearchRun::RunSlice(uint32_t ticks)
{
    const uint32_t start = TbTicksGet();
    while (!Done()) {
        Step();
        // The clock is read after each step, so a slice does at least one step even with `ticks`
        // 0, and a long step, such as all menus, can overrun it. The unsigned difference stays
        // right when the tick counter wraps.
        if (TbTicksGet() - start >= ticks)
            break;
    }
    return !Done();
}

void GlobalSearchRun::RunToEnd()
{
    if (fPhase == 0)
        Prepare();
    while (Step()) {
    }
}

// Phase 1: one table a step.
void GlobalSearchRun::StepTables()
{
    const bool names = fOptions.Flag(kSearchFlagTables), comments = fOptions.Flag(kSearchFlagComments);
    if (fCursor == 0) {
        // The phase is skipped when neither names nor comments are wanted. The flag for tables
        // covers field names as well.
        if (!names && !comments) {
            NextPhase();
            return;
        }
        ShowPhase();
    }
    // The cursor advances before anything can return, so a table without fields is passed over and
    // not tried again at the next step.
    const int16_t table = int16_t(++fCursor);
    if (table > Tables()) {
        NextPhase();
        return;
    }
    Handle fields = TableFields(table);
    if (!fields)
        return;
    const std::string name = TableName(table);
    if (names && NameMatches(name))
        Append({ name, kSearchLineTable, table, 0, 0, 0, {} });
    if (comments)
        SearchComment({ 6, table, table }, name);
    SearchFields(table, fields, name, 0);
}

// Calls itself for subtables, whose fields are listed under the main table's name and number. The
// depth limit ends the recursion if damaged data makes a subtable contain itself.
void GlobalSearchRun::SearchFields(int16_t table, Handle fields, const std::string& tableName, int depth)
{
    if (!fields || depth > 16)
        return;
    for (int16_t f = 1; f <= FieldArrayCount(fields); ++f) {
        const uint8_t* d = FieldDescriptorAt(fields, f);
        if (!d)
            continue;
        const std::string field = Pascal(d + kFdName, 31);
        const uint8_t type = d[kFdType];
        // The line's kind carries the field's type: type 2 gives 1152. Its data is the field's
        // 0-based index, while `f` counts from 1.
        if (fOptions.Flag(kSearchFlagTables) && NameMatches(field))
            Append({ "[" + tableName + "]" + field, int16_t(kSearchLineFieldBase + type), table, f - 1, 0, 0, {} });
        // Comments are looked up for the table's own fields only, not for those of subtables.
        if (fOptions.Flag(kSearchFlagComments) && depth == 0)
            SearchComment({ 7, f, table }, "[" + tableName + "]" + field);
        if (type == kFieldSubtable)
            SearchFields(table, FieldArraySubtable(fields, f), tableName, depth + 1);
    }
}

// Phase 3: every menu of every menu bar, in one step.
void GlobalSearchRun::StepMenus()
{
    if (!fOptions.Flag(kSearchFlagMenus)) {
        NextPhase();
        return;
    }
    ShowPhase();
    const int16_t bars = StructureMenuBarCount();
    for (int16_t b = 1; b <= bars; ++b) {
        const int16_t id = StructureMenuBarResource(b);
        if (id < 0 || !Available("BA7Q"_os, id))
            continue;
        Handle bar = PseudoGetResource("BA7Q"_os, id, true);
        // The stored bytes are checked before their counts are used, since the loops below rely on
        // those counts to stay inside the record.
        if (!bar || !IsSoundStoredBar(bar))
            continue;
        for (int16_t k = 1; k <= StoredBarMenuCount(bar); ++k) {
            const int16_t menuNumber = StoredBarMenuNumber(bar, k);
            if (menuNumber == 0 || !Available("MEN4"_os, menuNumber))
                continue;
            Handle menu = PseudoGetResource("MEN4"_os, menuNumber, true);
            if (!menu || !IsSoundStoredMenu(menu))
                continue;
            Str255 title = { 0 };
            StoredMenuTitle(menu, title);
            // The title's line has data 0 and the items' lines have their number from 1, which
            // tells the two apart. A menu used in two bars is visited, and listed, once for each.
            if (NameMatches(Pascal(title, 255)))
                Append({ Pascal(title, 255), kSearchLineMenu, menuNumber, 0, 0, 0, {} });
            for (int16_t i = 1; i <= StoredMenuItemCount(menu); ++i) {
                StoredMenuItem item;
                if (ReadStoredMenuItem(menu, i, &item) && NameMatches(Pascal(item.text, 31)))
                    Append({ Pascal(item.text, 31), kSearchLineMenu, menuNumber, i, 0, 0, {} });
            }
        }
    }
    NextPhase();
}

// Phase 4: every choice list, in one step.
void GlobalSearchRun::StepChoiceLists()
{
    if (!fOptions.Flag(kSearchFlagChoiceLists)) {
        NextPhase();
        return;
    }
    ShowPhase();
    // A std::function because the lambda calls itself for the children. Item lines have number 0;
    // only the line of a list's own name has the list's number.
    std::function<void(const std::vector<ChoiceItem>&, int)> items = [&](const std::vector<ChoiceItem>& level, int depth) {
        if (depth > kChoiceListMaxDepth)
            return;
        for (const ChoiceItem& i : level) {
            if (NameMatches(i.text))
                Append({ i.text, kSearchLineChoiceList, 0, 0, 0, 0, {} });
            items(i.children, depth + 1);
        }
    };
    for (int16_t index = 1; index <= ChoiceListCount(); ++index) {
        const int16_t number = ChoiceListNumberAt(index);
        if (!Available(kChoiceListType, number))
            continue;
        Str255 name = { 0 };
        ChoiceListName(index, name, true);
        if (NameMatches(Pascal(name, 255)))
            Append({ Pascal(name, 255), kSearchLineChoiceList, number, 0, 0, 0, {} });
        ChoiceList list;
        // A list read with an error is still searched when some of its items were obtained.
        if (ReadChoiceList(number, list) == noErr || !list.items.empty())
            items(list.items, 0);
    }
    NextPhase();
}

// Phase 5: table by table, one form a step: the table's forms, then those of its
// sub-tables (which the structure numbers as tables of their own).
void GlobalSearchRun::StepForms()
{
    if (!fOptions.searchForms) {
        NextPhase();
        return;
    }
    // Runs once, on the phase's first step: the whole order of tables is fixed here and fCursor
    // then indexes it. If main table 3 has a subtable numbered 12, the entries are {3, 3} and {12,
    // 3}.
    if (!fPhaseShown) {
        ShowPhase();
        fFormTables.clear();
        std::function<void(Handle, int16_t, int)> subtables = [&](Handle fields, int16_t owner, int depth) {
            for (int16_t f = 1; fields && depth < 16 && f <= FieldArrayCount(fields); ++f) {
                const uint8_t* d = FieldDescriptorAt(fields, f);
                if (!d || d[kFdType] != kFieldSubtable)
                    continue;
                Handle sub = FieldArraySubtable(fields, f);
                const int16_t number = sub ? FieldArrayTableNumber(sub) : int16_t(0);
                // A subtable without a number, or with its owner's, is left out together with
                // anything below it, so the owner's forms are not searched a second time through
                // it.
                if (number > 0 && number != owner) {
                    fFormTables.push_back({ number, owner });
                    subtables(sub, owner, depth + 1);
                }
            }
        };
        for (int16_t t = 1; t <= Tables(); ++t) {
            fFormTables.push_back({ t, t });
            subtables(TableFields(t), t, 0);
        }
    }
    // Tables with no forms left are passed within the same step; the loop ends once a form has
    // been searched or the tables run out.
    for (;;) {
        if (size_t(fCursor) >= fFormTables.size()) {
            NextPhase();
            return;
        }
        const auto [table, owner] = fFormTables[size_t(fCursor)];
        // Fetched and counted anew at each step, so a list that got shorter between two slices
        // ends its table early and is not read past its end.
        Handle list = TheFormResourceServices().TableFormList(table);
        const int32_t count = FormCount(list);
        if (fSubCursor >= count) {
            ++fCursor;
            fSubCursor = 0;
            continue;
        }
        const uint8_t* e = FormEntry(list, fSubCursor++);
        uint8_t entry[kTableFormListEntrySize];
        // Copied out because the pointer would go stale if the list's block moved while the form
        // is being searched.
        std::memcpy(entry, e, sizeof entry);
        // The main table, even for a subtable's form: field tokens of table 0 are resolved against
        // it.
        fCurrentTable = owner;
        SearchForm(entry, "[" + TableName(owner) + "]" + Pascal(entry, 31));
        return;
    }
}

// Phase 6: one project method a step, then the database methods in one step.
void GlobalSearchRun::StepMethods()
{
    if (!fOptions.searchMethods) {
        NextPhase();
        return;
    }
    ShowPhase();
    fCurrentTable = 0;
    auto one = [&](int16_t number, const std::string& name, int16_t commentKind) {
        if (!Available(kMethodCodeType, number))
            return;
        // A method whose name matches gets that single line and its code is not searched; the code
        // is read only when the name is not wanted or does not match. The comment is searched
        // either way.
        if (fOptions.Flag(kSearchFlagMethodNames) && NameMatches(name))
            Append({ name, kSearchLineMethod, number, 0, 0, 0, {} });
        else
            SearchMethod(number, name);
        if (fOptions.Flag(kSearchFlagComments))
            SearchComment({ commentKind, number, 0 }, name);
    };
    Handle table = PseudoGetResource(kMethodTableType, 0, true);
    const int32_t count = table && *table ? TbHandleGetSize(table) / kMethodRecordBytesStored : 0;
    // One stored record a step. Once the cursor reaches the count, control falls through to the
    // database methods, which run once because NextPhase follows them.
    if (fCursor < count) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*table) + fCursor * kMethodRecordBytesStored;
        const std::string name = Pascal(r, 31);
        const int16_t number = Word(r + kMethodCodeNumberAt);
        ++fCursor;
        one(number, name, 1);
        return;
    }
    Handle numbers = PseudoGetResource(kDatabaseMethodsType, 0, true);
    if (numbers && *numbers) {
        // At most eight numbers are read, fewer when the resource is shorter. 0 and -1 mark an
        // empty place, and the names start at item 2, so the first number takes item 2 and the
        // eighth item 9.
        const int32_t n = std::min<int32_t>(8, TbHandleGetSize(numbers) / 2);
        for (int32_t i = 0; i < n; ++i) {
            const int16_t number = Word(reinterpret_cast<const uint8_t*>(*numbers) + i * 2);
            if (number != 0 && number != -1)
                one(number, IndexedText(kDatabaseMethodNamesList, int16_t(i + 2)), 5);
        }
    }
    NextPhase();
}

// Phase 7: one table's method a step.
void GlobalSearchRun::StepTableMethods()
{
    if (!fOptions.searchMethods) {
        NextPhase();
        return;
    }
    ShowPhase();
    const int16_t table = int16_t(++fCursor);
    if (table > Tables()) {
        NextPhase();
        return;
    }
    Handle fields = TableFields(table);
    // The method's number is two bytes at kFaTrigger; a shorter field array has none to read.
    if (!fields || !*fields || TbHandleGetSize(fields) < kFaTrigger + 2)
        return;
    const int16_t number = Word(reinterpret_cast<const uint8_t*>(*fields) + kFaTrigger);
    if (number == 0 || number == -1 || !Available(kMethodCodeType, number))
        return;
    const std::string name = TableName(table);
    // Set before the search so that field tokens of table 0 in this method name the table it
    // belongs to.
    fCurrentTable = table;
    SearchMethod(number, name);
    if (fOptions.Flag(kSearchFlagComments))
        SearchComment({ 2, number, table }, name);
}

// Phase 8: the library's pictures ('PIC#' 128: 34-byte entries, a 32-byte Pascal name
// and the picture's number).
void GlobalSearchRun::StepPictures()
{
    if (fOptions.Flag(kSearchFlagNames)) {
        ShowPhase();
        Handle dir = PseudoGetResource("PIC#"_os, 128, true);
        const int32_t n = dir && *dir ? TbHandleGetSize(dir) / 34 : 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(*dir) + i * 34;
            const std::string name = Pascal(e, 31);
            // Unnamed entries are skipped first, since an empty name would match a pattern made
            // only of "@".
            if (!name.empty() && NameMatches(name))
                Append({ name, kSearchLinePicture, Word(e + 32), 0, 0, 0, {} });
        }
    }
    NextPhase();
}
