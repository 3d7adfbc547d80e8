// The property list's value lists the form editor supplies: the formats and filters
// after the structure's style entries, the choice lists by name with a list number
// turned into its place, the fields and forms of the selected objects' common table,
// and the revert of the form's stored entry.
#include "tests/design/formeditor/EditingPage.h"

#include "design/explorer/HelpTips.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/VarObject.h"

#include "engine/database/ChoiceListDirectory.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogArrays.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Menus.h"
#include "framework/text/IndexedStrings.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/services/ToolboxEditorServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace editingpage;

// The item arrives as a Pascal string, its length in byte 0 and its characters after it, and each
// byte is widened to one UTF-16 unit. The buffer starts as zeros, so a lookup that writes nothing
// gives an empty string.
std::u16string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::u16string(text + 1, text + 1 + text[0]);
}

// The names come by value, so the caller's list stays as it is. The items of the string list are
// counted from 1 and go after the names already there, the order the tests expect for style
// entries followed by shipped formats.
ChoiceNames WithList(ChoiceNames names, int16_t list)
{
    for (int16_t i = 1; i <= TbStringListCount(list); ++i)
        names.push_back(Item(list, i));
    return names;
}

// Builds a form list as the program keeps it: a 2-byte count, the rest of a head of kFormListHead
// bytes, then one fixed-size entry per form with its name as a Pascal string and its id at
// kFormEntryIdOffset. The caller owns the handle; the tests put it into formLists, whose handles
// TearDown frees.
Handle FormList(const std::vector<std::pair<std::string, int16_t>>& entries)
{
    // Zeroed memory matters here, since the loop writes just the name and the id and leaves the
    // other bytes of an entry at 0.
    Handle list = TbHandleNewZeroed(kFormListHead + kFormListEntrySize * int32_t(entries.size()));
    const int16_t count = int16_t(entries.size());
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * i;
        e[0] = uint8_t(entries[i].first.size());
        std::memcpy(e + 1, entries[i].first.data(), entries[i].first.size());
        std::memcpy(e + kFormEntryIdOffset, &entries[i].second, 2);
    }
    return list;
}

// Makes a table's field array in two passes: the types go in through the descriptors, then each
// name is copied as a Pascal string into the descriptor made for it. Fields are numbered from 1,
// hence i + 1. An array placed in TableEntries() is freed by the fixture.
Handle Fields(int16_t table, const std::vector<std::pair<std::string, uint8_t>>& fields)
{
    std::vector<FieldDesc> descs;
    for (const auto& f : fields)
        descs.push_back(FieldDesc { f.second });
    Handle array = NewFieldArray(table, descs);
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = FieldDescriptorAt(array, int16_t(i + 1));
        d[0] = uint8_t(fields[i].first.size());
        std::memcpy(d + 1, fields[i].first.data(), fields[i].first.size());
    }
    return array;
}

// Gives each test a new structure file in a temporary directory, and keeps the program-wide tables
// and form lists aside while the test replaces them with its own. What SetUp saves, TearDown puts
// back, so the two must be changed together.
class PropertyChoicesTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        InitPseudoResManager();
        const std::string path = (fDir.path() / "Base.7QR").string();
        fStructure = PseudoCreateResFileByPath(path.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
        ASSERT_GT(fStructure, 0);
        // Add names no file when it stores a resource, so the structure has to be the current file
        // before a test begins.
        PseudoUseResFile(fStructure);
        fTables = TableEntries();
        fLists = TheDatabaseContext().formLists;
        // Choice lists stay built between calls. Without this release a test could be answered
        // with lists made from an earlier test's structure.
        ReleasePropertyChoiceLists();
    }
    void TearDown() override
    {
        // Frees the arrays the tables hold at the end of the test and only then restores the saved
        // entries. A test therefore leaves the arrays it put into TableEntries() alone and
        // disposes just those it kept out of it.
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        TableEntries() = fTables;
        for (Handle h : TheDatabaseContext().formLists)
            TbHandleDispose(h);
        TheDatabaseContext().formLists = fLists;
        // Released again before the file closes, so that no list built from this structure
        // outlives it.
        ReleasePropertyChoiceLists();
        PseudoCloseResFile(fStructure, false);
        DisposePseudoResManager();
        EditingTest::TearDown();
    }
    // A resource of the structure as the program holds it in memory.
    void Add(ResType type, const std::string& bytes)
    {
        // The handle goes to the resource file with PseudoAddResource and is not disposed here. A
        // failed ASSERT in this helper ends the helper alone, and the test that called it goes on.
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_EQ(PseudoAddResource(h, type, 0), noErr);
    }
    testsupport::TempDir fDir;
    int16_t fStructure = -1;
    std::vector<TableEntry> fTables;
    std::vector<Handle> fLists;
};

TEST_F(PropertyChoicesTest, SharedListsFollowTheStyleEntriesAndChoiceListsSortByName)
{
    // Two style entries of 114 bytes, each beginning with its name; a count of 5
    // claims more than the resource holds and is cut to it.
    std::string entries(2 + 2 * 114, '\0');
    const int16_t count = 5;
    std::memcpy(entries.data(), &count, 2);
    // The first entry starts right after the 2-byte count: its length is at byte 2 and its name at
    // byte 3. The second starts 114 bytes later, with its length at 116 and its name at 117.
    entries[2] = 5;
    std::memcpy(entries.data() + 3, "Money", 5);
    entries[2 + 114] = 6;
    std::memcpy(entries.data() + 3 + 114, "Postal", 6);
    Add(MakeOSType('S', 'T', '7', 'Q'), entries);
    // The choice lists' directory: "Zeta" list 12, then "Alpha" list 4.
    const int16_t zeta = 12, alpha = 4;
    std::string directory(size_t(ChoiceDirectorySize(2)), '\0');
    const int16_t listCount = 2;
    std::memcpy(directory.data(), &listCount, 2);
    // Directory entries start at byte 6 and are 34 bytes apart, so the second one begins at byte
    // 40. Zeta is stored ahead of Alpha on purpose: the expected order can then come from sorting
    // alone.
    directory[6] = 4;
    std::memcpy(directory.data() + 7, "Zeta", 4);
    std::memcpy(directory.data() + 6 + kListEntryNumberAt, &zeta, 2);
    directory[6 + 34] = 5;
    std::memcpy(directory.data() + 7 + 34, "Alpha", 5);
    std::memcpy(directory.data() + 6 + 34 + kListEntryNumberAt, &alpha, 2);
    Add(kChoiceDirectoryType, directory);

    // The expected lists below are read from the same shipped resources as the results. If those
    // were missing, empty lists would match empty lists, so their presence is checked first.
    ASSERT_GT(TbStringListCount(kFilterList), 0) << "the shipped entry filters";
    ASSERT_FALSE(Item(kEmptyChoiceList, kEmptyChoiceItem).empty()) << "the shipped choice of nothing";
    const ChoiceNames styles = { u"Money", u"Postal" };
    // One call of GetPropertyChoiceList: the property and the value handed in, whether a list
    // comes back and which, and the number and text the call leaves in the value.
    struct Case {
        int32_t id;
        int32_t number;
        std::u16string text;
        bool listed;
        ChoiceNames list;
        int32_t outNumber;
        std::u16string outText;
    };
    const ChoiceNames lists = { u"Alpha", u"Zeta" };
    const std::u16string none = Item(kEmptyChoiceList, kEmptyChoiceItem);
    // List number 4 (Alpha) becomes place 1 and list number 12 (Zeta) becomes place 2 in the
    // sorted names. A number that no list has, 999 or 0, stays and the text becomes the choice of
    // nothing. For a property without a list, the text "12" turns into the number 12 and is
    // emptied, while "x1" is no number and stays text.
    const std::vector<Case> cases = {
        { 170, 0, u"", true, WithList(styles, kFirstFormatList), 0, u"" },
        { 171, 0, u"", true, WithList(styles, kSecondFormatList), 0, u"" },
        { 273, 0, u"", true, WithList(styles, kFilterList), 0, u"" },
        { 277, alpha, u"", true, lists, 1, u"" },
        { 278, zeta, u"", true, lists, 2, u"" },
        { 279, 999, u"", true, lists, 999, none },
        { 277, 0, u"", true, lists, 0, none },
        { 172, 0, u"12", false, {}, 12, u"" },
        { 283, 0, u"x1", false, {}, 0, u"x1" },
        { 201, 3, u"", false, {}, 3, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LayoutPropertyValue v;
        v.number = c.number;
        v.text = c.text;
        // The call does two things at once: it returns the list, or null for a property that has
        // none, and it rewrites the value in place. Hence v is made anew for each case.
        const ChoiceNames* list = GetPropertyChoiceList(c.id, &v);
        ASSERT_EQ(list != nullptr, c.listed);
        if (list) {
            EXPECT_EQ(*list, c.list);
        }
        EXPECT_EQ(v.number, c.outNumber);
        EXPECT_EQ(v.text, c.outText);
    }
    // The structure's own formats lead only the lists of 74 and 156; the appearances
    // are items 27 to 32 (and 78 for the look's) of the shipped list 803.
    struct Formats {
        int16_t list;
        ChoiceNames names;
    };
    const Formats formats[] = { { 74, WithList(styles, 74) }, { 156, WithList(styles, 156) }, { 73, WithList({}, 73) },
                                { 148, WithList({}, 148) } };
    for (const Formats& f : formats) {
        SCOPED_TRACE(f.list);
        ChoiceNames names;
        // AddFormatItems appends to what it is given, so names has to start empty for each list.
        AddFormatItems(names, f.list);
        EXPECT_EQ(names, f.names);
    }
    // A null value asks for the list alone. Both pointers are read after the second call, so the
    // first list has to stay in place while the second is built.
    const ChoiceNames* own = GetPropertyChoiceList(221, nullptr);
    const ChoiceNames* looks = GetPropertyChoiceList(517, nullptr);
    ASSERT_TRUE(own && looks);
    EXPECT_EQ(*own, (ChoiceNames { u"None", u"Plain", u"Shadow", u"Raised", u"Sunken", u"Etched" }));
    // Six appearances from items 27 to 32 plus item 78 make seven. The size is asserted first
    // because back() needs a list that is not empty.
    ASSERT_EQ(looks->size(), 7u);
    EXPECT_EQ(looks->back(), u"Look's Own");
}

// Tips kept in memory: only the index and the names matter here.
class MemoryTips : public DesignTipsManager {
protected:
    // A missing entry returns false and leaves out untouched.
    bool ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out) override
    {
        const auto at = fStored.find({ type, id });
        if (at == fStored.end())
            return false;
        out = at->second;
        return true;
    }
    OSErr WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes) override
    {
        fStored[{ type, id }] = bytes;
        return noErr;
    }
    // Erasing an entry that is not there does nothing and still counts as success.
    OSErr RemoveStored(ResType type, int16_t id) override
    {
        fStored.erase({ type, id });
        return noErr;
    }
    // Counts up before returning, so the first number given is 41 and none comes twice from one
    // manager.
    int16_t NewTextNumber() override { return ++fLast; }

private:
    // Keyed by type and id together, so two kinds of resource may share an id without overwriting
    // each other.
    std::map<std::pair<ResType, int16_t>, std::vector<uint8_t>> fStored;
    int16_t fLast = 40;
};

// The style sheets come from the toolbox with the choice of none first (the objects
// take item n as the (n - 2)-th sheet); the help tips sorted by name, a tip's number
// shown as its name.
TEST_F(PropertyChoicesTest, StyleSheetsAndHelpTipsAreListedWithTheValueInTheirTerms)
{
    // The services are global, so the whole set is copied here and put back at the end of the
    // test; otherwise later tests would get these made-up style sheets.
    const ToolboxEditorServices saved = gToolboxEditorServices;
    // The two lists run in parallel: Body is sheet 7 and Title is sheet 3. The numbers are out of
    // order so that a sheet's number cannot be mistaken for its place.
    gToolboxEditorServices.StyleSheetList = [](ChoiceNames& names, std::vector<int16_t>& numbers) {
        names = { u"Body", u"Title" };
        numbers = { 7, 3 };
    };
    int16_t zebra = 0, apple = 0;
    SetDesignTipsManager(std::make_unique<MemoryTips>());
    ASSERT_TRUE(TheDesignTipsManager()->Open());
    // Zebra is made before Apple, so the sorted list differs from the order of creation. CreateTip
    // hands back the new tip's number in its first argument.
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&zebra, "Zebra", "z"));
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&apple, "Apple", "a"));
    const std::u16string none = Item(kEmptyChoiceList, kEmptyChoiceItem);
    const ChoiceNames styles = { none, u"Body", u"Title" };
    const ChoiceNames tips = { u"Apple", u"Zebra" };
    struct Case {
        int32_t id;
        int32_t number;
        const ChoiceNames* list;
        int32_t outNumber;
        std::u16string outText;
    };
    // Sheet 7 is Body at index 0, and the choice of none takes item 1, so it becomes item 2. Sheet
    // 3 is Title at index 1 and becomes item 3, the same figure by coincidence. Tips work the
    // other way: the number stays as it is and the text receives the name.
    const Case cases[] = {
        { 230, 3, &styles, 3, u"" },      // the second sheet is item 3
        { 230, 7, &styles, 2, u"" },
        { 230, 9, &styles, 9, none },     // not listed
        { 230, 0, &styles, 0, none },     // 0 is no sheet of this list
        { 230, -1, &styles, -1, none },   // none
        { 246, zebra, &tips, zebra, u"Zebra" },
        { 246, apple, &tips, apple, u"Apple" },
        { 246, 0, &tips, 0, none },
        { 246, 999, &tips, 999, none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.number));
        LayoutPropertyValue v;
        v.number = c.number;
        const ChoiceNames* list = GetPropertyChoiceList(c.id, &v);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(*list, *c.list);
        EXPECT_EQ(v.number, c.outNumber);
        EXPECT_EQ(v.text, c.outText);
    }
    // A new tip is listed at the next use; the style sheets stay as first built.
    int16_t mango = 0;
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&mango, "Mango", "m"));
    // The source now gives other sheets. The old list still coming back below shows that the style
    // sheets are not asked for again until the lists are released.
    gToolboxEditorServices.StyleSheetList = [](ChoiceNames& names, std::vector<int16_t>& numbers) {
        names = { u"Other" };
        numbers = { 1 };
    };
    EXPECT_EQ(*GetPropertyChoiceList(246, nullptr), (ChoiceNames { u"Apple", u"Mango", u"Zebra" }));
    EXPECT_EQ(*GetPropertyChoiceList(230, nullptr), styles);
    // Both globals are restored here: the services by value, and the tips manager by letting go of
    // the one this test installed.
    gToolboxEditorServices = saved;
    SetDesignTipsManager(nullptr);
}

// The form's own values with nothing selected: the window title or the choice of none,
// the inherited form's table as its place after "none" and its name, the user-editable
// flag.
TEST_F(PropertyChoicesTest, TheFormsTitleInheritedFormAndUserFlagAreShown)
{
    Page page;
    FormProperties& p = page.editor->fProperties;
    const std::u16string none = Item(kEmptyChoiceList, kEmptyChoiceItem);
    // Reads one property through a new value. It uses EXPECT because a fatal ASSERT needs a
    // function that returns nothing, and this one returns the value.
    auto value = [&](int32_t id) {
        LayoutPropertyValue v;
        EXPECT_TRUE(GetFormPropertyValue(*page.editor, id, &v)) << id;
        return v;
    };
    EXPECT_EQ(value(101).text, none);
    // Without an inherited form the table property stands at item 1, the choice of none. Table n
    // is therefore item n + 1, and table 3 shows as 4 below.
    EXPECT_EQ(value(110).number, 1);
    EXPECT_EQ(value(111).number, 1);
    EXPECT_TRUE(value(111).text.empty());
    EXPECT_EQ(value(113).number, 0);
    p.windowTitle[0] = 5;
    std::memcpy(p.windowTitle + 1, "Hello", 5);
    p.inheritedTable = 3;
    p.inheritedFormName[0] = 4;
    std::memcpy(p.inheritedFormName + 1, "Base", 4);
    // The id is any value other than 0. The property answers 1 for it, so it tells whether there
    // is an id and not which one.
    p.userEditableId = 0x12345678;
    EXPECT_EQ(value(101).text, u"Hello");
    EXPECT_EQ(value(110).number, 4);
    EXPECT_EQ(value(111).text, u"Base");
    EXPECT_EQ(value(113).number, 1);
}

TEST_F(PropertyChoicesTest, FieldAndFormListsAreThoseOfTheSelectionsCommonTable)
{
    // A table's number is its place in this list, so these are tables 1 and 2. Lines and Photo
    // have the kinds that the field list leaves out, and they stand between Name and Total so that
    // places and field numbers drift apart.
    TableEntries() = { TableEntry { Fields(1, { { "Name", kFieldAlpha }, { "Lines", 7 }, { "Photo", 30 }, { "Total", kFieldLongValue } }) },
                       TableEntry { Fields(2, { { "Code", kFieldAlpha } }) } };
    TheDatabaseContext().formLists = { FormList({ { "Input", 5 }, { "Output", 6 } }), FormList({ { "Other", 7 } }) };
    Page p;
    p.editor->SetTable(1);
    auto* a = p.Add<FieldObject>("a", { 10, 10, 30, 100 }, true);
    auto* b = p.Add<FieldObject>("b", { 40, 10, 60, 100 }, true);
    // Both selected fields belong to table 1, which makes it their common table. The subform
    // points to table 2, so its list of forms can be told from that of the form's own table.
    a->fTableNumber = b->fTableNumber = 1;
    auto* s = p.Add<SubFormObject>("s", { 70, 10, 200, 200 }, true);
    s->fTable = 2;

    // The same list is passed to every call below. The exact comparisons hold because a call
    // replaces what is in it and does not add to it.
    ChoiceNames out;
    // A null object asks about the selection as a whole; passing an object, as further down with
    // b, asks about that one alone.
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, nullptr, 251, &out));
    EXPECT_EQ(out, (ChoiceNames { u"Name", u"Total" })) << "subtables and blobs are left out";
    const std::vector<FieldMenuItem> menu = BuildFieldMenu(1);
    ASSERT_EQ(menu.size(), 2u);
    // Total is second in the menu but the fourth field of its table, so code that takes a choice
    // has to use the item's number and not its place.
    EXPECT_EQ(menu[0].number, 1);
    EXPECT_EQ(menu[1].number, 4) << "each field keeps its own number";
    EXPECT_EQ(menu[1].name, "Total");
    EXPECT_TRUE(BuildFieldMenu(3).empty()) << "a table the structure lacks";
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, nullptr, 342, &out));
    EXPECT_EQ(out, (ChoiceNames { u"Other" }));
    // With the fields in tables 1 and 2 there is no common table. The call still returns true,
    // with an empty list, which differs from the false given for an unknown property such as 999.
    b->fTableNumber = 2;
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, nullptr, 251, &out));
    EXPECT_TRUE(out.empty()) << "fields of two tables have no list";
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, b, 251, &out));
    EXPECT_EQ(out, (ChoiceNames { u"Code" })) << "one field's own table";

    p.editor->fProperties.inheritedTable = 1;
    // The forms offered follow the inherited table just set, with the choice of none ahead of
    // them.
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, nullptr, 111, &out));
    EXPECT_EQ(out, (ChoiceNames { Item(kEmptyChoiceList, kEmptyChoiceItem), u"Input", u"Output" }));
    EXPECT_FALSE(GetFormPropertyChoices(*p.editor, nullptr, 999, &out));
    // The type: the kinds a field can become.
    ASSERT_TRUE(GetFormPropertyChoices(*p.editor, b, 200, &out));
    EXPECT_EQ(out, (ChoiceNames { u"Field", u"Variable" }));
}

TEST_F(PropertyChoicesTest, RevertPutsBackTheStoredEntryAndCustomOrder)
{
    Handle list = FormList({ { "Stored", 5 } });
    reinterpret_cast<uint8_t*>(*list)[kFormListHead + kFormEntryAutoOrderOffset] = 0;
    TheDatabaseContext().formLists = { list };
    // The editor works on form 5, the id of the stored entry, so the revert can find that entry in
    // table 1's list.
    LayoutEditor e(5, 5, -1);
    e.SetTable(1);
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    // The literal is split because E and d are hexadecimal digits: written as one, the escape
    // would swallow them. Seven bytes are copied, the length 6 and the six letters.
    std::memcpy(e.entry, "\x06" "Edited", 7);
    // Set against the stored state, so that the true expected below can only come from the revert.
    // The stored flag marks the automatic order, hence 0 turns into customOrder true.
    e.customOrder = false;
    e.modified = true;
    e.RevertFormProperties();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.entry + 1), e.entry[0]), "Stored");
    EXPECT_TRUE(e.customOrder) << "a stored 0 is the custom order";
    EXPECT_FALSE(e.modified);
}

} // namespace

// The object tabs come from the shipped list 803 with their values; a disabled current
// tab hands the choice to the first, and the pop-up is written again only on a change.
TEST_F(PropertyChoicesTest, ObjectTabsAreEnabledOneByOneAndADisabledCurrentTabGivesWayToTheFirst)
{
    // A reference to the one list the program keeps, not a copy, so the changes made through
    // EnableObjectTab can be read from it directly.
    ObjectTabList& list = BuildObjectTabList();
    ASSERT_EQ(list.tabs.size(), 10u);
    for (size_t i = 0; i < list.tabs.size(); ++i) {
        EXPECT_FALSE(list.tabs[i].name.empty()) << "the shipped tab " << i + 1;
        EXPECT_EQ(list.tabs[i].value, 807 + int16_t(i));
        EXPECT_TRUE(list.tabs[i].enabled);
    }
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(&BuildObjectTabList(), &list) << "made once";
    list.current = 4;
    // The rows run in order on the same list, and each starts from the state the row before it
    // left. The disabled column is the whole set after the row, so a row cannot be moved or
    // removed without working out the later ones again.
    struct Case {
        int32_t tab;
        bool enable;
        bool changed;
        int32_t current;
        std::vector<int> disabled;
    } cases[] = {
        { 3, false, true, 4, { 3 } },     // another tab: the current one stays
        { 3, false, false, 4, { 3 } },    // no change: the pop-up is left alone
        { 4, false, true, 1, { 3, 4 } },  // the current tab: the first becomes current
        { 0, false, false, 1, { 3, 4 } }, // no such tab
        { 11, false, false, 1, { 3, 4 } },
        { 3, true, true, 1, { 4 } },
        { 1, false, true, 1, { 1, 4 } },  // the first may be disabled too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + (c.enable ? " on" : " off"));
        // New for each row, so an empty map afterwards proves that nothing was written.
        DialogVariables dialog;
        EXPECT_EQ(EnableObjectTab(c.tab, c.enable, &dialog), c.changed);
        EXPECT_EQ(list.current, c.current);
        for (size_t i = 0; i < list.tabs.size(); ++i)
            EXPECT_EQ(list.tabs[i].enabled, std::find(c.disabled.begin(), c.disabled.end(), int(i + 1)) == c.disabled.end())
                << "tab " << i + 1;
        if (!c.changed) {
            EXPECT_TRUE(dialog.empty());
            continue;
        }
        EXPECT_EQ(dialog["tObjTab1"], std::to_string(c.current));
        const std::vector<std::string> names = SplitDialogArray(dialog["tObjTab1.items"]);
        ASSERT_EQ(names.size(), 10u);
        EXPECT_EQ(names[0], list.tabs[0].name);
    }
    // The menu dims the disabled tabs and checks the current one.
    TbMenu* menu = ObjectTabMenu(300);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(TbMenuItemCount(menu), 10);
    // After the last row tabs 1 and 4 are off and tab 1 is still current, so item 1 is both dimmed
    // and checked. Each item carries its tab's value as its property: 807 for item 1 up to 816 for
    // item 10.
    for (int16_t item = 1; item <= 10; ++item) {
        EXPECT_EQ(TbMenuItemIsEnabled(menu, item), item != 1 && item != 4) << item;
        EXPECT_EQ(TbMenuItemGetMark(menu, item) != 0, item == 1) << item;
        EXPECT_EQ(menu->items[size_t(item - 1)].property, 806 + item);
    }
    TbMenuDispose(menu);
    // The tab list outlives this test, so the two tabs still off are enabled again for the tests
    // that follow. A null dialog means there is no pop-up to write.
    EnableObjectTab(1, true, nullptr);
    EnableObjectTab(4, true, nullptr);
}

TEST_F(PropertyChoicesTest, HelpTipsListNoTipFirstThenTheTipsByNameAndAreMadeAgainWhenTheirNumberChanged)
{
    int16_t zebra = 0, apple = 0;
    SetDesignTipsManager(std::make_unique<MemoryTips>());
    ASSERT_TRUE(TheDesignTipsManager()->Open());
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&zebra, "Zebra", "z"));
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&apple, "Apple", "a"));
    const std::u16string none16 = Item(803, 65);
    ASSERT_FALSE(none16.empty()) << "the shipped choice of no tip";
    const std::string none(none16.begin(), none16.end());
    DialogVariables dialog;
    // The choice is a row counted from 1: no tip is row 1, Apple row 2 and Zebra row 3. A tip that
    // does not exist, 0 or 999, falls back to row 1.
    struct Case {
        int16_t current;
        const char* choice;
    } cases[] = { { zebra, "3" }, { apple, "2" }, { 0, "1" }, { 999, "1" } };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(FillHelpTipList(dialog, c.current), first) << "made on the first fill only";
        first = false;
        EXPECT_EQ(dialog["lHlp1101.items"], none + "\rApple\rZebra");
        EXPECT_EQ(dialog["lHlp1101"], c.choice);
    }
    // The way back from a row to a tip's number. The row of no tip and a row past the end both
    // give 0.
    EXPECT_EQ(HelpTipAtRow(1), 0);
    EXPECT_EQ(HelpTipAtRow(2), apple);
    EXPECT_EQ(HelpTipAtRow(3), zebra);
    EXPECT_EQ(HelpTipAtRow(4), 0);
    // A list left behind is kept while the number of tips stays; a new tip makes it again.
    dialog["lHlp1101.items"] = "kept";
    // The marker text would be lost if the items were written again, so its survival shows that
    // the fill left them alone.
    EXPECT_FALSE(FillHelpTipList(dialog, 0));
    EXPECT_EQ(dialog["lHlp1101.items"], "kept");
    int16_t mango = 0;
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&mango, "Mango", "m"));
    // Mango sorts between Apple and Zebra and so takes row 3, which was Zebra's. Row numbers hold
    // only for the list they were read from.
    EXPECT_TRUE(FillHelpTipList(dialog, mango));
    EXPECT_EQ(dialog["lHlp1101.items"], none + "\rApple\rMango\rZebra");
    EXPECT_EQ(dialog["lHlp1101"], "3");
    SetDesignTipsManager(nullptr);
}

TEST_F(PropertyChoicesTest, FormatMenusHoldTheirListsAndTheHeaderOpensFive)
{
    std::string entries(2 + 114, '\0');
    const int16_t count = 1;
    std::memcpy(entries.data(), &count, 2);
    entries[2] = 5;
    std::memcpy(entries.data() + 3, "Money", 5);
    Add(MakeOSType('S', 'T', '7', 'Q'), entries);
    // Reads a menu back into plain names, item by item from 1, so that it can be compared with
    // WithList.
    auto texts = [](TbMenu* menu) {
        std::vector<std::u16string> out;
        for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
            uint8_t t[256] = { 0 };
            TbMenuItemGetText(menu, i, t);
            out.emplace_back(t + 1, t + 1 + t[0]);
        }
        return out;
    };
    // The rows stand in the order of the header's submenus, and the second loop takes cases[i] for
    // submenu i. The own flag marks the kinds that begin with the structure's formats, 74 and 156.
    struct Case {
        int16_t kind;
        int16_t id;
        bool own;
    } cases[] = { { 74, 1, true }, { 73, 2, false }, { 75, 3, false }, { 148, 4, false }, { 156, 5, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TbMenu* menu = BuildFormatMenu(c.kind, nullptr);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->id, c.id);
        EXPECT_EQ(texts(menu), WithList(c.own ? ChoiceNames { u"Money" } : ChoiceNames {}, c.kind));
        TbMenuDispose(menu);
    }
    // A kind with no menu gives null, so callers have to check before they use the result.
    EXPECT_EQ(BuildFormatMenu(99, nullptr), nullptr);
    std::vector<TbMenu*> subs;
    // Kind -1 builds the header, and the five submenus come back through subs. The caller owns all
    // six menus and disposes of each of them.
    TbMenu* header = BuildFormatMenu(-1, &subs);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(subs.size(), 5u);
    ASSERT_EQ(TbMenuItemCount(header), 5);
    EXPECT_EQ(std::u16string(header->title.begin(), header->title.end()), Item(72, 1));
    for (size_t i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(TbMenuItemGetKey(header, int16_t(i + 1)), kTbMenuKeySubmenu);
        // An item that opens a submenu has the submenu key, and its mark then holds that submenu's
        // id, not a check mark.
        EXPECT_EQ(TbMenuItemGetMark(header, int16_t(i + 1)), subs[i]->id);
        EXPECT_EQ(texts(subs[i]), WithList(i == 0 || i == 4 ? ChoiceNames { u"Money" } : ChoiceNames {}, cases[i].kind));
        TbMenuDispose(subs[i]);
    }
    TbMenuDispose(header);
}

TEST_F(PropertyChoicesTest, RealsTextsAndSubtablesForTheDialogs)
{
    struct Real {
        double value;
        std::string format, shown;
    } reals[] = {
        { 1234.5, "", "1234.5" },
        { 1234.5, "###,##0.00", "1,234.50" },
        { -3, "##0", "-3" },
    };
    for (const Real& r : reals) {
        // The first byte is the length and the rest are zeros, so an empty format is a Pascal
        // string of length 0. The number is then shown in its plain form.
        uint8_t format[256] = { uint8_t(r.format.size()) };
        std::memcpy(format + 1, r.format.data(), r.format.size());
        DialogVariables dialog;
        SetRealVariable(dialog, "vValue", r.value, format);
        EXPECT_EQ(dialog["vValue"], r.shown) << r.format;
    }

    const uint8_t hello[] = { 5, 'H', 'e', 'l', 'l', 'o' };
    LanguageValueRecord text = MakeTextFromPString(hello);
    // A fixed string of 20 holding five letters. The expected "Hello" shows that the filling after
    // the letters is not part of the text.
    LanguageValueRecord fixed = MakeFixedString(20, hello);
    LanguageValueRecord number = MakeReal(5);
    struct Text {
        const LanguageValue* value;
        int16_t most;
        std::string out;
    } texts[] = {
        { &text, 255, "Hello" }, { &text, 3, "Hel" }, { &fixed, 255, "Hello" }, { &fixed, 2, "He" },
        { &number, 255, "" }, { &text, 0, "" }, { &text, -4, "" },
    };
    for (const Text& t : texts) {
        // The length byte starts at 255, so the empty results expected for a number or for a limit
        // of 0 or -4 appear only if the call really writes a length of 0.
        uint8_t out[256] = { 0xFF };
        TextValueToPString(*t.value, out, t.most);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), t.out) << int(t.value->type) << "/" << t.most;
    }
    // This value keeps its characters in a handle of its own, which the test has to free.
    TbHandleDispose(text.TextHandle());

    // Table 1 holds its subtable in field 3; table 2 is a table of its own.
    Handle subtable = NewFieldArray(0, { FieldDesc { kFieldAlpha } });
    FieldDesc holder { kFieldSubtable };
    holder.subtable = subtable;
    // The holder is the third descriptor, which makes the subtable field number 3 of table 1.
    Handle own = NewFieldArray(1, { FieldDesc { kFieldAlpha }, FieldDesc { kFieldAlpha }, holder });
    Handle other = NewFieldArray(2, { FieldDesc { kFieldAlpha } });
    Handle stray = NewFieldArray(0, { FieldDesc { kFieldAlpha } });
    TableEntries() = { TableEntry { own }, TableEntry { other } };
    // The sign tells the two kinds of answer apart: 3 is a field of the given table, -2 is table 2
    // itself, and 0 means that neither fits.
    struct Sub {
        Handle array;
        int16_t table, number;
    } subs[] = {
        { subtable, 1, 3 },  // the field that holds it
        { other, 1, -2 },    // a table records its number: negated
        { stray, 1, 0 },     // held by no field
        { subtable, 2, 0 },  // not a subtable of that table
        { subtable, 9, 0 },  // no such table
        { nullptr, 1, 0 },
    };
    for (const Sub& s : subs)
        EXPECT_EQ(SubtableFieldNumber(s.array, s.table), s.number) << s.table << "/" << s.number;
    // The stray array is in no table, so TearDown does not reach it and it is disposed here.
    DisposeFieldArray(stray);
}

// Object > Object Properties...: the dialog opens on the object's lists and tip, its
// tabs switch the page it shows (only the two with a page of their own), and what is
// answered is one undo step.
TEST_F(PropertyChoicesTest, TheObjectPropertiesDialogSetsTheSelectedObjectsListsAndTipAsOneUndoStep)
{
    const int16_t zeta = 12, alpha = 4;
    std::string directory(size_t(ChoiceDirectorySize(2)), '\0');
    const int16_t listCount = 2;
    std::memcpy(directory.data(), &listCount, 2);
    // The same layout as in the first test: entries from byte 6, 34 bytes apart, with Zeta stored
    // first so that sorting changes the order.
    directory[6] = 4;
    std::memcpy(directory.data() + 7, "Zeta", 4);
    std::memcpy(directory.data() + 6 + kListEntryNumberAt, &zeta, 2);
    directory[6 + 34] = 5;
    std::memcpy(directory.data() + 7 + 34, "Alpha", 5);
    std::memcpy(directory.data() + 6 + 34 + kListEntryNumberAt, &alpha, 2);
    Add(kChoiceDirectoryType, directory);
    int16_t zebra = 0, apple = 0;
    SetDesignTipsManager(std::make_unique<MemoryTips>());
    ASSERT_TRUE(TheDesignTipsManager()->Open());
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&zebra, "Zebra", "z"));
    ASSERT_TRUE(TheDesignTipsManager()->CreateTip(&apple, "Apple", "a"));

    Page page;
    auto* field = page.Add<VarObject>("v", { 10, 10, 30, 120 }, true);
    // The choice list and the tip start with values that the answers will change. The required and
    // excluded lists are left unset, which reads as -1.
    field->SetChoiceList(zeta);
    field->SetTipId(zebra);
    // The Help tab first (a tab without a page, then the Help tab), then the answers.
    DialogScript().Push(DialogScriptStep::Form("ObjectProps", { { "tObjTab1", "2" } }, "tObjTab1"));
    // Each scripted step is one showing of the dialog. A step that ends on the tab control brings
    // the dialog up again with the new tab, so two tab changes and the OK make three showings.
    DialogScript().Push(DialogScriptStep::Form("ObjectProps", { { "tObjTab1", "8" } }, "tObjTab1"));
    // The answers are rows with None first: row 2 is Alpha, row 1 is no list, row 3 is Zeta, and
    // row 2 of the tips is Apple.
    DialogScript().Push(DialogScriptStep::Form("ObjectProps",
        { { "tChList801", "2" }, { "tRqList802", "1" }, { "tExList803", "3" }, { "lHlp1101", "2" } }, "bOK"));
    // The command holds the menu in its upper 16 bits and the item in its lower 16, here menu 288
    // and item 33.
    ASSERT_TRUE(page.editor->DoCommand(288 * 65536 + 33)) << "Object > Object Properties...";
    EXPECT_EQ(DialogScript().DialogsRun(), 3);
    const DialogVariables& last = DialogScript().LastFormVariables();
    EXPECT_EQ(last.at("tChList801.items"), "None\rAlpha\rZeta");
    // The list numbers stand in the same order as the names, with -1 for None. Choosing row 3 thus
    // gives 12, the number of Zeta.
    EXPECT_EQ(last.at("tList800Ref"), "-1\r4\r12");
    EXPECT_EQ(last.at("_page"), "2") << "the Help tab's page";
    EXPECT_EQ(last.at("tObjTab1"), "8");
    EXPECT_EQ(SplitDialogArray(last.at("lHlp1101.items")).size(), 3u);
    EXPECT_EQ(field->GetChoiceList(), alpha);
    EXPECT_EQ(field->GetRequiredList(), -1);
    EXPECT_EQ(field->GetExcludedList(), zeta);
    EXPECT_EQ(field->fTipId, apple);
    EXPECT_TRUE(page.editor->modified);
    // A single step back has to restore the lists and the tip together; if they were separate
    // steps, one of the three checks below would still see a new value.
    page.editor->UndoRedo(true);
    EXPECT_EQ(field->GetChoiceList(), zeta) << "one undo puts all back";
    EXPECT_EQ(field->GetExcludedList(), -1);
    EXPECT_EQ(field->fTipId, zebra);

    // It opens on the object's own values and on the tab last shown; cancelled,
    // nothing changes.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(page.editor->EditObjectProperties());
    const DialogVariables& opened = DialogScript().LastFormVariables();
    EXPECT_EQ(opened.at("tChList801"), "3") << "Zeta";
    EXPECT_EQ(opened.at("tRqList802"), "1") << "none";
    EXPECT_EQ(opened.at("lHlp1101"), "3") << "Zebra";
    EXPECT_EQ(opened.at("_page"), "2");
    EXPECT_EQ(field->GetChoiceList(), zeta);

    // A number variable's Display tab: the number formats after none, a number shown
    // in the one chosen while the dialog is open; the answer is the variable's format.
    field->fDataKind = 1;
    DialogScript().Push(DialogScriptStep::Form("ObjectProps", { { "tObjTab1", "7" } }, "tObjTab1"));
    // Row 4 is formats[3], since row 1 is None. Ending on tFormat shows the dialog again, which is
    // how the sample gets its new text before the OK.
    DialogScript().Push(DialogScriptStep::Form("ObjectProps", { { "tFormat", "4" } }, "tFormat"));
    DialogScript().Push(DialogScriptStep::Form("ObjectProps", {}, "bOK"));
    ASSERT_TRUE(page.editor->EditObjectProperties());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    const std::vector<std::string> formats = SplitDialogArray(shown.at("tFormat.items"));
    // This test adds no style entries to the structure, so the number formats are the shipped list
    // 74 alone, and None makes the dialog's list one longer.
    ChoiceNames numbers = WithList({}, 74);
    ASSERT_EQ(formats.size(), numbers.size() + 1);
    EXPECT_EQ(formats[0], "None");
    EXPECT_EQ(shown.at("_page"), "3");
    EXPECT_EQ(formats[3], "###,##0.00");
    EXPECT_EQ(shown.at("vSample"), "-1,234.50") << "the number in the format chosen";
    EXPECT_EQ(field->DisplayFormat(), "###,##0.00");
    page.editor->UndoRedo(true);
    EXPECT_EQ(field->DisplayFormat(), "") << "undone";

    // No object that takes them, or two selected: a beep and no dialog.
    const int32_t run = DialogScript().DialogsRun(), beeps = page.editor->beeps;
    // The first variable is still selected, so adding this one selected makes two, and the command
    // refuses.
    page.Add<VarObject>("w", { 40, 10, 60, 120 }, true);
    EXPECT_FALSE(page.editor->EditObjectProperties());
    EXPECT_EQ(DialogScript().DialogsRun(), run);
    EXPECT_EQ(page.editor->beeps, beeps + 1);
    // Drops this test's manager, and the tips it held in memory, so that a later test does not
    // find them.
    SetDesignTipsManager(nullptr);
}
