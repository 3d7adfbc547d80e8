/*
 * Supplies the lists of choices offered for object and form properties, and turns a stored number
 * into the list position or text that goes with it. Lists that do not depend on the selection are
 * built on first request and kept in one shared structure, until a change mark or a release makes
 * the next request build them again. Lists that depend on the form or its selected objects are
 * worked out from the objects concerned, with the last field and form lists remembered by table.
 * Where a list is sorted by name, a second vector in the same order holds the numbers, so both
 * must be filled together.
 */
#include "design/formeditor/PropertyChoices.h"

#include "design/explorer/HelpTips.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"

#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/Maintenance.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "framework/services/CacheServices.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "support/services/ToolboxEditorServices.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr ResType kStyleEntriesType = MakeOSType('S', 'T', '7', 'Q');
constexpr int32_t kStyleEntrySize = 114;

// Turns a string with a leading length byte into UTF-16. Bytes from 0x80 up go through the Mac
// Roman table, whose first entry stands for 0x80. With limit 31, a length byte of 40 yields 31
// characters.
std::u16string Wide(const uint8_t* p, size_t limit = 255)
{
    std::u16string out;
    const size_t n = std::min<size_t>(p[0], limit);
    for (size_t i = 1; i <= n; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

std::u16string EmptyChoice()
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kEmptyChoiceList, kEmptyChoiceItem);
    return Wide(text);
}

void AppendStringList(ChoiceNames& out, int16_t list)
{
    const int16_t count = TbStringListCount(list);
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, list, i);
        out.push_back(Wide(text));
    }
}

// The names of the structure's style entries, a 16-bit count then 114-byte records that
// begin with the name; a count beyond what the resource holds is cut to it.
ChoiceNames StyleEntryNames()
{
    ChoiceNames out;
    Handle h = PseudoGetResource(kStyleEntriesType, 0, true);
    if (!h || !*h)
        return out;
    const int32_t size = TbHandleGetSize(h);
    if (size < 2)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    int16_t count = 0;
    std::memcpy(&count, p, 2);
    // The two count bytes are taken off before dividing: a resource of 230 bytes has room for (230
    // - 2) / 114 = 2 records, so a stored count of 5 becomes 2 and a negative one 0.
    count = int16_t(std::clamp<int32_t>(count, 0, (size - 2) / kStyleEntrySize));
    for (int16_t i = 0; i < count; ++i)
        out.push_back(Wide(p + 2 + kStyleEntrySize * i, 31));
    return out;
}

// The lists kept between requests. Callers get pointers and references into this structure, so a
// rebuild changes what they see. The starting values -1 match no real table or tip count, which
// makes the first request build the list even when it turns out empty.
struct SharedLists {
    bool formatsBuilt = false, filtersBuilt = false, choiceListsBuilt = false, stylesBuilt = false;
    ChoiceNames firstFormats, secondFormats, filters, choiceLists, styles, tips, actions;
    std::vector<int16_t> choiceListNumbers, styleNumbers, tipNumbers;
    size_t tipCount = size_t(-1);
    ChoiceNames fields, forms;
    int16_t fieldsTable = -1, formsTable = -1;
};
SharedLists& Shared()
{
    static SharedLists lists;
    return lists;
}

void BuildChoiceLists(SharedLists& s)
{
    if (s.choiceListsBuilt)
        return;
    std::vector<std::pair<std::u16string, int16_t>> named;
    for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
        uint8_t name[256] = { 0 };
        ChoiceListName(i, name, true);
        named.emplace_back(Wide(name, 31), ChoiceListNumberAt(i));
    }
    // Names and numbers are sorted as pairs and split afterwards, so position n means the same
    // list in both vectors. Lists with equal names keep their original order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.choiceLists.clear();
    s.choiceListNumbers.clear();
    for (const auto& [name, number] : named) {
        s.choiceLists.push_back(name);
        s.choiceListNumbers.push_back(number);
    }
    s.choiceListsBuilt = true;
}

// The help tips by name, built again when their number changed.
void BuildTipList(SharedLists& s)
{
    std::vector<std::string> names;
    std::vector<int16_t> numbers;
    if (DesignTipsManager* tips = TheDesignTipsManager())
        tips->GetAllTips(names, numbers);
    // The tips are fetched on each call, but sorting and splitting are skipped while their count
    // is the same as last time.
    if (names.size() == s.tipCount)
        return;
    std::vector<std::pair<std::u16string, int16_t>> named;
    for (size_t i = 0; i < names.size() && i < numbers.size(); ++i) {
        uint8_t pascal[256] = { uint8_t(std::min<size_t>(names[i].size(), 255)) };
        std::memcpy(pascal + 1, names[i].data(), pascal[0]);
        named.emplace_back(Wide(pascal, kTipNameMost), numbers[i]);
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.tips.clear();
    s.tipNumbers.clear();
    for (const auto& [name, number] : named) {
        s.tips.push_back(name);
        s.tipNumbers.push_back(number);
    }
    s.tipCount = names.size();
}

// A number the holder carries as text becomes a number.
void AsNumber(LayoutPropertyValue* value)
{
    if (value->text.empty())
        return;
    std::string digits;
    for (char16_t c : value->text)
        digits += c < 0x80 ? char(c) : '?';
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    if (end && *end == 0 && !digits.empty()) {
        value->number = int32_t(std::clamp<long>(n, -2147483647L, 2147483647L));
        value->text.clear();
    }
}

ChoiceNames FormNamesOf(int16_t table)
{
    ChoiceNames out;
    const DatabaseContext& c = TheDatabaseContext();
    // Tables count from 1 and formLists from 0. Table 0, which stands for no common table, gives
    // an empty list.
    if (table <= 0 || size_t(table) > c.formLists.size())
        return out;
    Handle list = c.formLists[size_t(table - 1)];
    for (int16_t i = 1; i <= FormListCount(list); ++i)
        out.push_back(Wide(FormListEntry(list, i), 31));
    return out;
}

// The selected objects, or the one asked about.
std::vector<LayoutObject*> Concerned(LayoutEditor& e, LayoutObject* object)
{
    std::vector<LayoutObject*> out;
    if (object) {
        out.push_back(object);
        return out;
    }
    // A child selected inside its group is concerned too.
    for (LayoutObjectIterator it(e.PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance())
        out.push_back(o);
    return out;
}

} // namespace

void AddFormatItems(ChoiceNames& names, int16_t list)
{
    // The structure's own style entries come before the built-in formats of these two lists, so
    // they shift the positions of the built-in ones.
    if (list == kFirstFormatList || list == kSecondFormatList) {
        const ChoiceNames own = StyleEntryNames();
        names.insert(names.end(), own.begin(), own.end());
    }
    AppendStringList(names, list);
}

// Returns a list owned by this code, or null when the property has none. A value, if given, is
// adjusted in place: its number becomes a position in the list, or its text is filled in. In the
// cases that look a number up, a value that already carries text is left alone.
const ChoiceNames* GetPropertyChoiceList(int32_t id, LayoutPropertyValue* value)
{
    SharedLists& s = Shared();
    switch (id) {
    case 170:
    case 171:
        if (!s.formatsBuilt) {
            s.firstFormats.clear();
            s.secondFormats.clear();
            AddFormatItems(s.firstFormats, kFirstFormatList);
            AddFormatItems(s.secondFormats, kSecondFormatList);
            s.formatsBuilt = true;
        }
        return id == 170 ? &s.firstFormats : &s.secondFormats;
    case 273:
        if (!s.filtersBuilt) {
            s.filters = StyleEntryNames();
            AppendStringList(s.filters, kFilterList);
            s.filtersBuilt = true;
        }
        return &s.filters;
    case 172:
    case 173:
    case 176:
    case 283:
        if (value)
            AsNumber(value);
        return nullptr;
    case 230:
        // The choice of none first: the objects take item n as the (n - 2)-th sheet.
        if (!s.stylesBuilt) {
            ChoiceNames names;
            gToolboxEditorServices.StyleSheetList(names, s.styleNumbers);
            s.styles.assign(1, EmptyChoice());
            s.styles.insert(s.styles.end(), names.begin(), names.end());
            s.stylesBuilt = true;
        }
        if (value && value->text.empty()) {
            // -1 is none; 0 is a sheet like any other.
            const auto at = std::find(s.styleNumbers.begin(), s.styleNumbers.end(), int16_t(value->number));
            // Position 1 is the choice of none, so the first sheet is at 2. With sheet numbers 0,
            // 4 and 7, the value 4 is found at index 1 and becomes 3; a number that is not found
            // shows the text for none.
            if (value->number >= 0 && at != s.styleNumbers.end())
                value->number = int32_t(at - s.styleNumbers.begin()) + 2;
            else
                value->text = EmptyChoice();
        }
        return &s.styles;
    case 246:
        BuildTipList(s);
        if (value && value->text.empty()) {
            const auto at = std::find(s.tipNumbers.begin(), s.tipNumbers.end(), int16_t(value->number));
            // Here the number stays and the tip's name is put into the text; 0 or an unknown
            // number shows the choice of none.
            if (value->number != 0 && at != s.tipNumbers.end())
                value->text = s.tips[size_t(at - s.tipNumbers.begin())];
            else
                value->text = EmptyChoice();
        }
        return &s.tips;
    case 243:
        // The automatic actions; the objects answer the position already.
        if (s.actions.empty())
            for (const std::string& name : SubSubtypeNames()) {
                uint8_t text[256] = { uint8_t(std::min<size_t>(name.size(), 255)) };
                std::memcpy(text + 1, name.data(), text[0]);
                s.actions.push_back(Wide(text));
            }
        return &s.actions;
    case 231:
        if (value && value->text.empty()) {
            uint8_t name[256] = { 0 };
            TbFontGetName(int16_t(value->number), name);
            // Without a font name the text stays empty, so the value keeps showing its number.
            if (name[0] != 0)
                value->text = Wide(name);
        }
        return nullptr;
    case 221:
    case 517: {
        // The appearances 0 to 5 (the value is the appearance + 1); an object drawn by its
        // look also takes the look's own.
        static ChoiceNames appearances[2];
        // Each of the two properties has its own vector, so refilling one does not disturb a list
        // already handed out for the other.
        ChoiceNames& names = appearances[id == 517 ? 1 : 0];
        names.clear();
        // Items 27 to 32 give the six names at positions 1 to 6. Property 517 goes one further,
        // and its seventh name is read from item 78 in place of 33.
        for (int16_t item = 27; item <= (id == 517 ? 33 : 32); ++item) {
            uint8_t text[256] = { 0 };
            GetIndexedString(text, 803, item == 33 ? int16_t(78) : item);
            names.push_back(Wide(text));
        }
        return &names;
    }
    case 277:
    case 278:
    case 279: {
        BuildChoiceLists(s);
        if (value && value->text.empty()) {
            const auto at = std::find(s.choiceListNumbers.begin(), s.choiceListNumbers.end(), int16_t(value->number));
            // Positions count from 1 and there is no entry for none in this list: with numbers 12
            // and 5 in name order, 5 becomes position 2. Number 0 or an unknown one shows the text
            // for none.
            if (value->number != 0 && at != s.choiceListNumbers.end())
                value->number = int32_t(at - s.choiceListNumbers.begin()) + 1;
            else
                value->text = EmptyChoice();
        }
        return &s.choiceLists;
    }
    default: return nullptr;
    }
}

const std::vector<int16_t>& ChoiceListNumbersByName()
{
    BuildChoiceLists(Shared());
    return Shared().choiceListNumbers;
}

// Empties the shared lists in place and resets their marks. Pointers handed out earlier still
// point at the same vectors, which stay empty until the next request fills them.
void ReleasePropertyChoiceLists() { Shared() = SharedLists {}; }

// Positions count from 1 in the sorted tip list; one outside it gives 0, the number that the tip
// property shows as none.
int16_t TipNumberAtPosition(int32_t position)
{
    SharedLists& s = Shared();
    BuildTipList(s);
    return position >= 1 && size_t(position) <= s.tipNumbers.size() ? s.tipNumbers[size_t(position - 1)] : int16_t(0);
}
void MarkStyleSheetListChanged() { Shared().stylesBuilt = false; }
// Both kinds of list begin with the style entries, so both are marked.
void MarkFilterListsChanged() { Shared().formatsBuilt = Shared().filtersBuilt = false; }
void MarkChoiceListsChanged() { Shared().choiceListsBuilt = false; }

const ChoiceNames& FillFieldChoiceList(LayoutEditor& e, LayoutObject* object)
{
    SharedLists& s = Shared();
    int16_t table = 0;
    bool differ = false;
    for (LayoutObject* o : Concerned(e, object))
        if (auto* f = dynamic_cast<FieldObject*>(o)) {
            // Objects of different tables have no common field list: with tables 3, 5 and 5 the
            // second object sets differ, and the table falls back to 0.
            if (table != 0 && f->fTableNumber != table)
                differ = true;
            table = f->fTableNumber;
        }
    if (differ)
        table = 0;
    // The remembered list serves again if the table is the same, except for the form's own table,
    // whose fields are read anew each time.
    if (table == s.fieldsTable && table != e.Table())
        return s.fields;
    s.fieldsTable = table;
    s.fields.clear();
    for (const FieldMenuItem& item : BuildFieldMenu(table)) {
        uint8_t name[32] = { uint8_t(std::min<size_t>(item.name.size(), 31)) };
        std::memcpy(name + 1, item.name.data(), name[0]);
        s.fields.push_back(Wide(name, 31));
    }
    return s.fields;
}

const ChoiceNames& FillSubformChoiceList(LayoutEditor& e, LayoutObject* object)
{
    SharedLists& s = Shared();
    int16_t table = 0;
    bool differ = false;
    for (LayoutObject* o : Concerned(e, object))
        if (auto* sub = dynamic_cast<SubFormObject*>(o)) {
            // A table joined through a relation is stored as a negative number (see
            // SubformTables), so -7 and 7 both mean the forms of table 7.
            const int16_t t = int16_t(std::abs(sub->fTable));
            if (table != 0 && t != table)
                differ = true;
            table = t;
        }
    if (differ)
        table = 0;
    if (table != s.formsTable || table == e.Table()) {
        s.formsTable = table;
        s.forms = FormNamesOf(table);
    }
    return s.forms;
}

// Lists what a subform on a form of this table can show, as pairs of number and name. A positive
// number stands for a subtable, a negative one for a related table: -7 is table 7. An unknown form
// table gives an empty list.
std::vector<std::pair<int16_t, std::u16string>> SubformTables(int16_t formTable)
{
    std::vector<std::pair<int16_t, std::u16string>> out;
    const TableEntry* own = formTable > 0 ? TableEntryOf(formTable) : nullptr;
    if (!own)
        return out;
    auto wide = [](const std::string& s) {
        uint8_t p[256] = { uint8_t(std::min<size_t>(s.size(), 255)) };
        std::memcpy(p + 1, s.data(), p[0]);
        return Wide(p);
    };
    for (int16_t f = 1; f <= FieldArrayCount(own->fieldArray); ++f)
        if (FieldArrayType(own->fieldArray, f) == kFieldSubtable) {
            // A subform names a subtable by the field that holds it.
            const int16_t number = SubtableFieldNumber(FieldArraySubtable(own->fieldArray, f), formTable);
            const int16_t field[3] = { f, formTable, 0 };
            // When no subtable field number is found, the field's own number stands in for it.
            out.emplace_back(number != 0 ? number : f, wide(FieldFullName(field)));
        }
    // A table with a field that leads to the form's table holds its many records.
    for (int16_t k = 1; k <= gCacheServices.TableCount(); ++k) {
        const TableEntry* entry = k == formTable ? nullptr : TableEntryOf(k);
        if (!entry)
            continue;
        bool related = false;
        // The search ends at the first field that leads to the form's table, so a table with two
        // such fields is listed once.
        for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray) && !related; ++f)
            related = RelatedTable(entry->fieldArray, f) == formTable;
        if (related) {
            Str255 name = { 0 };
            EngineTableName(k, name);
            out.emplace_back(int16_t(-k), Wide(name));
        }
    }
    return out;
}

// Covers the properties whose choices depend on the form or its objects. True means that the
// property is handled here, even if the list is empty; for other properties the result is false
// and out is untouched.
bool GetFormPropertyChoices(LayoutEditor& e, LayoutObject* object, int32_t id, ChoiceNames* out)
{
    switch (id) {
    case 340:
        out->clear();
        for (auto& [number, name] : SubformTables(e.Table()))
            out->push_back(std::move(name));
        return true;
    case 111:
        // The choice of none takes position 1, so the first form of the inherited table is at
        // position 2.
        out->assign(1, EmptyChoice());
        for (std::u16string& name : FormNamesOf(e.fProperties.inheritedTable))
            out->push_back(std::move(name));
        return true;
    case 200: {
        // The kinds every concerned object can become (its own among them).
        out->clear();
        bool first = true;
        std::vector<std::pair<int16_t, std::string>> kinds;
        for (LayoutObject* o : Concerned(e, object)) {
            // Keeps what all objects share: kinds A, B, C followed by B, C, D leave B and C. A
            // group offers no kinds, so one group among the objects empties the list. The first
            // object must fill the list, because there is nothing yet to cut down.
            const auto own = o->IsGroup() ? decltype(kinds) {} : ConversionChoices(o->GetClassKind());
            if (first)
                kinds = own;
            else
                kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                                           [&](const auto& k) { return std::find(own.begin(), own.end(), k) == own.end(); }),
                            kinds.end());
            first = false;
        }
        for (const auto& k : kinds)
            out->push_back(std::u16string(k.second.begin(), k.second.end()));
        return true;
    }
    // The list is copied, so a later refill of the shared one does not change what the caller
    // holds.
    case 251: *out = FillFieldChoiceList(e, object); return true;
    case 341:
    case 342: *out = FillSubformChoiceList(e, object); return true;
    default: return false;
    }
}
