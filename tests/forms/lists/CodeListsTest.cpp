// The language's lists over the list engine: the field lists by flags and kinds, the
// field list view's drag data and double click, the formula editor's field and routine
// lists, and the two choice-list dialogs (choosing an item, editing a list) over a
// structure file.
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListsStart.h"
#include "language/code/FieldLists.h"
#include "language/code/FormulaEditor.h"
#include "language/runtime/DisplayTitles.h"
#include "language/services/ListServices.h"

#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "tests/language/code/MethodTextFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using codetest::SetFieldName;
using interptest::RecordingDialogsScope;

constexpr uint16_t kInvisible = kFieldFlagInvisible;

// The texts of a list's tree, "(" and ")" around the sub-items.
std::string Tree(void* first)
{
    // Walks one level through the next-item links and calls itself for sub-items; a null first
    // item gives an empty text. Sub-items are included whether or not they are expanded on screen.
    std::string out;
    for (void* item = first; item; item = gHierListServices.NextItem(item)) {
        uint8_t text[256];
        gHierListServices.ItemText(item, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]);
        // A style other than 0 is written behind the name, so the trees below also check it: the
        // indexed field reads "Name*1" and the subtable "[Kids]*2".
        if (gHierListServices.ItemFields(item).style)
            out += "*" + std::to_string(gHierListServices.ItemFields(item).style);
        if (void* sub = gHierListServices.SubItems(item))
            out += "(" + Tree(sub) + ")";
        out += ";";
    }
    return out;
}

class CodeListsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        StartLists();
        // The subtable's field array has to exist before People's, because the Kids field
        // descriptor carries its handle.
        Handle kids = NewFieldArray(0, {FieldDesc {kFieldAlpha}, FieldDesc {kFieldLongValue}});
        SetFieldName(kids, 1, "First");
        SetFieldName(kids, 2, "Age");
        FieldDesc kidsField {kFieldSubtable};
        kidsField.subtable = kids;
        // One field of each kind that the list flags can leave out, and an invisible one at the
        // end. Tests count on this order: Kids is field 5 and Born field 4.
        Handle people = NewFieldArray(1, {FieldDesc {kFieldAlpha, 20, 1, kFieldFlagIndexed}, FieldDesc {kFieldTextValue},
                                          FieldDesc {kFieldPicture}, FieldDesc {kFieldDateValue}, kidsField,
                                          FieldDesc {kFieldBlob}, FieldDesc {kFieldAlpha, 20, -1, kInvisible}});
        const char* names[] = {"Name", "Notes", "Photo", "Born", "Kids", "Data", "Secret"};
        for (int16_t f = 1; f <= 7; ++f)
            SetFieldName(people, f, names[f - 1]);
        Handle pets = NewFieldArray(2, {FieldDesc {kFieldAlpha}, FieldDesc {kFieldLongValue}});
        SetFieldName(pets, 1, "Called");
        SetFieldName(pets, 2, "Owner");
        const int16_t owners = 1; // Pets' Owner relates to People
        // The relation is written straight into the descriptor's bytes at its offset, as a 16-bit
        // table number; the titles test overwrites the same place.
        std::memcpy(FieldDescriptorAt(pets, 2) + kFdRelatedTable, &owners, 2);
        Handle notes = NewFieldArray(3, {FieldDesc {kFieldTextValue}});
        SetFieldName(notes, 1, "Text");
        // The order of these calls makes the table numbers: People is 1, Pets 2 and Notes 3. They
        // must agree with the numbers given to NewFieldArray and with the names in the service
        // below.
        TableEntries().push_back(TableEntry {people, nullptr, 0});
        TableEntries().push_back(TableEntry {pets, nullptr, 0});
        TableEntries().push_back(TableEntry {notes, nullptr, 0});
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            // A table number outside 1 to 3 gives an empty name.
            const char* n = table == 1 ? "People" : table == 2 ? "Pets" : table == 3 ? "Notes" : "";
            out[0] = uint8_t(std::strlen(n));
            std::memcpy(out + 1, n, out[0]);
        };
        list = gHierListServices.NewList(255);
        // Called here and again in TearDown, so the allowed methods one test sets do not reach the
        // next.
        ReleaseCommandEnabler();
    }
    void TearDown() override
    {
        ReleaseCommandEnabler();
        // The list goes while the list engine still runs; StopLists comes after it. The field
        // arrays are disposed before the table entries that hold their handles are cleared.
        gHierListServices.DisposeList(list);
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        TableEntries().clear();
        StopLists();
        InterpreterFixture::TearDown();
    }
    // One list serves all calls, so a build has to replace what the last one left. The tests
    // compare whole trees and would see leftovers at once.
    std::string Build(int16_t table, int16_t kind, int32_t flags)
    {
        BuildTableFieldList(table, kind, flags, list);
        return Tree(gHierListServices.FirstItem(list));
    }

    void* list = nullptr;
};

TEST_F(CodeListsTest, FieldListsLeaveOutWhatTheirFlagsSay)
{
    struct Case {
        int16_t table, kind;
        int32_t flags;
        const char* tree;
    };
    // Notes shows as a bare "[Notes]" where texts are left out, since its one field is a text;
    // Name stays, being of another kind. In sorted lists "[Kids]" comes before "Born", although
    // the bracket follows the capital letters in ASCII. Secret disappears only in the rows that
    // ask for visible fields.
    const Case cases[] = {
        {1, kListOneTable, 0, "Name*1;Notes;Photo;Born;[Kids]*2(First;Age;);Data;Secret;"},
        {1, kListOneTable, kFieldListNoTexts | kFieldListNoPictures, "Name*1;Born;[Kids]*2(First;Age;);Data;Secret;"},
        {1, kListOneTable, kFieldListNoSubtables | kFieldListNoBlobs | kFieldListVisibleOnly,
         "Name*1;Notes;Photo;Born;"},
        {1, kListOneTable, kFieldListSorted | kFieldListNoTexts, "[Kids]*2(First;Age;);Born;Data;Name*1;Photo;Secret;"},
        // Every table, from the last; sorted, and without a table, all of them.
        {1, kListAllTables, kFieldListNoTexts | kFieldListNoPictures | kFieldListNoSubtables | kFieldListNoBlobs,
         "[Notes];[Pets](Called;Owner;);[People](Name*1;Born;Secret;);"},
        {0, kListOneTable, kFieldListSorted | kFieldListVisibleOnly | kFieldListNoSubtables | kFieldListNoTexts |
                               kFieldListNoPictures | kFieldListNoBlobs,
         "[Notes];[People](Name*1;Born;);[Pets](Called;Owner;);"},
        // The table and those related to it.
        {1, kListRelatedTables, kFieldListNoTexts | kFieldListNoPictures | kFieldListNoSubtables | kFieldListNoBlobs,
         "[People](Name*1;Born;Secret;);[Pets](Called;Owner;);"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tree, Build(c.table, c.kind, c.flags)) << c.flags;
}

// The custom titles decide which fields a list shows through them, in what order and
// under which names; a relation is followed once per table.
TEST_F(CodeListsTest, TheTitlesShapeTheFieldListsThroughThem)
{
    // Titles outlast a single call, so the test starts by dropping them and does so again before
    // its relation checks.
    ForgetDisplayTitles();
    const int32_t titles = kFieldListUseTitles;
    auto one = [&](int16_t table, int32_t flags) { return Build(table, kListOneTable, flags); };
    auto title = [](int16_t table, int16_t field) {
        // Room for a length byte and 31 characters, the most a title keeps, as the 40-character
        // title below shows.
        uint8_t out[32] = {};
        if (field == 0)
            GetTableTitle(TableEntryOf(table)->fieldArray, out);
        else
            GetFieldTitle(TableEntryOf(table)->fieldArray, field, out);
        return std::string(reinterpret_cast<char*>(out + 1), out[0]);
    };
    // Going through the titles leaves out the invisible Secret even when none are set, while a
    // plain list without flags shows it.
    EXPECT_EQ("Name*1;Notes;Photo;Born;[Kids]*2(First;Age;);Data;", one(1, titles)) << "no titles: the structure";
    EXPECT_EQ("People", title(1, 0));

    // Table number 0 stands for the titles of the tables themselves; any other number sets the
    // titles of that table's fields.
    SetDisplayTitles(0, {{3, "Jots"}, {1, "Folk"}});
    const DisplayTitleList order = DisplayTitlesOf(0);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(3, order[0].first) << "the order the titles were given";
    EXPECT_EQ(1, order[1].first);
    EXPECT_EQ("", one(2, titles)) << "a main table without titles once others have some";
    EXPECT_EQ("Called;Owner;", one(2, 0)) << "not through the titles";
    // A table without a title still answers with its own name, though its field list is empty
    // through the titles. A field in the same position answers with an empty text, as checked
    // below for field 2.
    EXPECT_EQ("Pets", title(2, 0));
    EXPECT_EQ("Folk", title(1, 0));

    SetDisplayTitles(1, {{4, "Birthday"}, {1, "Who"}});
    EXPECT_EQ("Birthday;Who*1;", one(1, titles)) << "the titled fields alone, in their order";
    EXPECT_EQ("", title(1, 2)) << "a field without a title once the table has some";
    EXPECT_EQ("Who", title(1, 1));

    // Setting the table titles replaces the whole set. Table 1 is no longer in it and loses its
    // field titles too, so its count goes to -1, no set at all, which differs from the 0 of an
    // empty set.
    SetDisplayTitles(0, {{3, "Jots"}});
    EXPECT_EQ(-1, FieldTitleCount(1)) << "table 1's entry went with its field titles";
    // Positions among the titled tables count from 1, and -1 means that the table is not among
    // them.
    EXPECT_EQ(1, TableTitlesPosition(TableEntryOf(3)->fieldArray));
    EXPECT_EQ(-1, TableTitlesPosition(TableEntryOf(1)->fieldArray));
    EXPECT_EQ("", one(1, titles));
    EXPECT_EQ("Text;", one(3, titles));
    SetDisplayTitles(3, {});
    EXPECT_EQ(0, FieldTitleCount(3));
    EXPECT_EQ("", one(3, titles)) << "an empty set of field titles lists no field";

    SetDisplayTitles(0, {{2, std::string(40, 'x')}});
    EXPECT_EQ(std::string(31, 'x'), title(2, 0));
    ForgetDisplayTitles();

    // Pets' Owner related to Pets itself: the table once, no endless sublist; related
    // to People: People's fields below it.
    Handle pets = TableEntryOf(2)->fieldArray;
    const int16_t self = 2, people = 1, first = 1;
    std::memcpy(FieldDescriptorAt(pets, 2) + kFdRelatedTable, &self, 2);
    // Both halves of the relation are set here, table and field. The second case below changes
    // just the table, so the field stays 1, which is then Name in People.
    std::memcpy(FieldDescriptorAt(pets, 2) + kFdRelatedField, &first, 2);
    EXPECT_EQ("Called;Owner;", one(2, kFieldListFollowRelations));
    std::memcpy(FieldDescriptorAt(pets, 2) + kFdRelatedTable, &people, 2);
    // Owner now opens into People's fields. Kids is left out by its flag, while Secret appears
    // because visible fields alone were not asked for.
    EXPECT_EQ("Called;Owner(Name*1;Notes;Photo;Born;Data;Secret;);", one(2, kFieldListFollowRelations | kFieldListNoSubtables));
}

// Stands in for the control that takes a double-clicked field and records each value and table it
// receives, so the test can check both the count and the content.
class Target : public AFieldItemListBase {
public:
    Target() : AFieldItemListBase("target") {}
    void Receive(int32_t value, int32_t table) override { got.push_back({value, table}); }
    std::vector<std::pair<int32_t, int32_t>> got;
};

TEST_F(CodeListsTest, TheFieldListViewOffersAndSendsItsFields)
{
    AFieldListView view;
    // Kept by the view as the table to report when its items name none, which the subtable list
    // further down relies on.
    view.SetDefaultTable(1);
    view.Fill(kListAllTables, kFieldListNoSubtables);
    Target target;
    view.SetTarget(&target);
    // Line 1 is the table "[Pets]", its fields below it are not shown until expanded.
    int16_t table = 0, field = 0;
    EXPECT_FALSE(view.GetItemField(1, &table, &field)) << "a table item names no field";
    EXPECT_EQ(0u, view.DragFlavour(1));
    // A list of a subtable's fields names no table: the view's own is taken.
    gHierListServices.ClearList(view.List());
    // Fills the view's list directly with the fields of Kids, field 5 of People. The Refresh that
    // follows comes before items are asked for by line.
    BuildFieldList(0, 0, view.List(), nullptr, FieldArraySubtable(TableEntryOf(1)->fieldArray, 5));
    gHierListServices.Refresh(view.List());
    ASSERT_TRUE(view.GetItemField(2, &table, &field));
    EXPECT_EQ(1, table);
    EXPECT_EQ(2, field);
    EXPECT_EQ(kFieldDragFlavour, view.DragFlavour(2));
    const std::vector<uint8_t> data = view.DragData(2);
    // Four bytes of table and two of field, packed without padding. They are copied out separately
    // because a struct of the two would normally take 8 bytes.
    ASSERT_EQ(6u, data.size());
    int32_t dragTable = 0;
    int16_t dragField = 0;
    std::memcpy(&dragTable, data.data(), 4);
    std::memcpy(&dragField, data.data() + 4, 2);
    EXPECT_EQ(1, dragTable);
    EXPECT_EQ(2, dragField);
    view.DoubleClick(2);
    ASSERT_EQ(1u, target.got.size());
    // The field number travels in the upper 16 bits: field 2 becomes 2 << 16 = 131072, with the
    // table as the second value.
    EXPECT_EQ((std::pair<int32_t, int32_t>(2 << 16, 1)), target.got[0]);
}

TEST_F(CodeListsTest, TheFormulaEditorInsertsFieldsAndRoutinesFromItsLists)
{
    AddMethod("Compute", {TokenLineBuilder().Take()});
    AddMethod("Hidden one", {TokenLineBuilder().Take()});
    reinterpret_cast<uint8_t*>(*fRecords)[44 + 36] = 0x01; // "Hidden one" is invisible
    // The allowed methods are a 16-bit count followed by length-prefixed names: 2 + 8 + 11 = 21
    // bytes here. Count and names must agree.
    std::vector<uint8_t> methods(2);
    const int16_t count = 2;
    std::memcpy(methods.data(), &count, 2);
    for (const std::string name : {"Compute", "Hidden one"}) {
        methods.push_back(uint8_t(name.size()));
        methods.insert(methods.end(), name.begin(), name.end());
    }
    Handle allowed = TbHandleNew(int32_t(methods.size()));
    std::memcpy(*allowed, methods.data(), methods.size());
    // The handle is passed on and not disposed by this test; TearDown releases the enabler.
    GetCommandEnabler()->SetAllowedMethods(allowed);

    Handle formula = nullptr;
    {
        // Each pushed step is one showing of the form: its variables are set, then the named
        // button or list acts. The recorded variables are those the form came up with, so the
        // effect of one step is seen in the next showing.
        RecordingDialogsScope scope;
        ADialEditCalc editor(1, &formula, kFormulaCommand, true, kFormulaFileType, true);
        // The fields of one table, visible ones sorted: the subtable [Kids] (line 1)
        // opened before the second round, its first field is then line 2.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"tListKind", "1"}}, "tListKind"));
        scope.dialogs.whileShown = [&](const std::string&) {
            if (scope.dialogs.shown.size() == 2)
                gHierListServices.SetItemExpanded(editor.FieldList(),
                                                  gHierListServices.ItemAtLine(editor.FieldList(), 1), true);
        };
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"tFields", "2"}}, "tFields"));
        // By theme: the one theme with an allowed command pops its commands up.
        TbMenuPopUpScriptItem(1);
        // Clears the formula before the pick, so the next showing holds nothing but the inserted
        // "Length". The step after it clears it again.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", ""}, {"tRoutines", "1"}}, "tRoutines"));
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", ""}, {"bRoutines", "1"}}, "bRoutines"));
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"tRoutines", "19"}}, "tRoutines"));
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {}, "bOK"));
        EXPECT_EQ(1, editor.Run());
        EXPECT_EQ(kListOneTable, editor.ListKind());
        ASSERT_EQ(6u, scope.dialogs.shown.size());
        EXPECT_EQ("[People]Kids'First", scope.dialogs.shown[2].variables["vFormula"]);
        EXPECT_EQ("Length", scope.dialogs.shown[3].variables["vFormula"]);
        EXPECT_EQ("Arctan;Cos;Day of;Dec;Exp;Int;Length;Log;Lowercase;Month of;Num;Position;Sin;String;Substring;Tan;"
                  "Uppercase;Year of;Compute;",
                  Tree(gHierListServices.FirstItem(editor.RoutineList())))
            << "alphabetical: the allowed commands that have names, then the visible allowed methods";
        EXPECT_EQ("Compute ", scope.dialogs.shown[5].variables["vFormula"]) << "shown as its tokens read";
        EXPECT_EQ("", scope.dialogs.shown[5].variables["vMessage"]);
    }
    // The scripted menu choice is kept outside the editor and is cleared so that later tests do
    // not meet it.
    TbMenuPopUpScriptClear();
    EXPECT_EQ(kListOneTable, RememberedFieldListKind()) << "the next editor starts with it";

    // Kind 4: only the list of every table, and invisible methods too.
    {
        RecordingDialogsScope scope;
        // The remembered kind is still that of one table, and the step even asks to change the
        // kind, yet the editor must end with all tables. The script holds no further step, so the
        // run ends as cancelled and its result is not used.
        ADialEditCalc oneTable(1, &formula, kFormulaOneTable, false, kFormulaFileType, false);
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"tListKind", "1"}}, "tListKind"));
        oneTable.Run();
        EXPECT_EQ(kListAllTables, oneTable.ListKind());
        EXPECT_EQ("Strings;Compute;Hidden one;", Tree(gHierListServices.FirstItem(oneTable.RoutineList())));
    }
    // The handle starts null and is the caller's to dispose if an editor has filled it.
    if (formula)
        TbHandleDispose(formula);
}

// A structure file with one choice list of three items.
class ChoiceDialogsTest : public CodeListsTest {
protected:
    void SetUp() override
    {
        // The base fixture starts the list engine first; TearDown closes the structure file and
        // its manager before the base fixture stops.
        CodeListsTest::SetUp();
        LoadChoiceListTemplates();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath((dir.path() / "Base.7QR").c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        ChoiceList colors;
        colors.editable = 1;
        for (const char* t : {"Red", "Green", "Blue"}) {
            ChoiceItem i;
            i.text = t;
            colors.items.push_back(i);
        }
        uint8_t name[] = {6, 'C', 'o', 'l', 'o', 'r', 's'};
        // The new list must take position 1, and number receives the resource number by which the
        // tests reach it.
        ASSERT_EQ(1, AddChoiceListRecord(colors, name, &number));
    }
    void TearDown() override
    {
        PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
        CodeListsTest::TearDown();
    }
    std::string Stored()
    {
        ChoiceList read;
        // Reads the record anew and not the dialog's working list, so it shows what was really
        // saved. The error is not looked at: an unreadable record shows as a shorter or empty text
        // and fails the comparison.
        ReadChoiceList(number, read);
        std::string out;
        for (const ChoiceItem& i : read.items)
            out += i.text + ";";
        return out;
    }
    testsupport::TempDir dir;
    int16_t ref = 0;
    int16_t number = 0;
};

TEST_F(ChoiceDialogsTest, ChoosingAnItemOrCancelling)
{
    uint8_t text[256];
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("GetEnumList", {{"MyEnumList", "2"}}, "bOK"));
        EXPECT_TRUE(ChooseFromChoiceList(number, text));
        EXPECT_EQ("Green", std::string(reinterpret_cast<char*>(text + 1), text[0]));
        ASSERT_EQ(1u, scope.dialogs.shown.size());
        EXPECT_EQ("Colors", scope.dialogs.shown[0].variables["mess0"]);
        // The script sets "2", yet "1" is recorded, since the variables are noted before the step
        // changes them.
        EXPECT_EQ("1", scope.dialogs.shown[0].variables["MyEnumList"]) << "line 1 selected at first";
    }
    {
        RecordingDialogsScope scope; // nothing scripted: cancelled
        // A length other than 0, so the check below proves that cancelling empties the text.
        text[0] = 3;
        EXPECT_FALSE(ChooseFromChoiceList(number, text));
        EXPECT_EQ(0, text[0]);
    }
}

TEST_F(ChoiceDialogsTest, EditingSavesOnlyWhatIsAccepted)
{
    uint8_t text[256];
    {
        RecordingDialogsScope scope;
        // From "GetEnumList" the list may be changed: on to "ModifyEnumList".
        scope.dialogs.Push(DialogScriptStep::Form("GetEnumList", {}, "bModify"));
        // From Red, Green, Blue the second is deleted, a new item is inserted and named Yellow,
        // and sorting gives Blue, Red, Yellow. White is added after the third and named as the
        // dialog is accepted; no sort follows, so it stays last.
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"EnumList", "2"}}, "bDelete"));
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"EnumList", "1"}}, "bInsert"));
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"vSelection", "Yellow"}}, "bSort"));
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"EnumList", "3"}}, "bAppend"));
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"vSelection", "White"}}, "bOK"));
        EXPECT_TRUE(ChooseFromChoiceList(number, text));
        // Accepting the editing dialog also answers the first one: the caller gets the item that
        // was current at that moment.
        EXPECT_EQ("White", std::string(reinterpret_cast<char*>(text + 1), text[0]));
    }
    EXPECT_EQ("Blue;Red;Yellow;White;", Stored());
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("ModifyEnumList", {{"EnumList", "1"}}, "bDelete"));
        // A copy, because the call may write to the number it is given, as the missing list below
        // shows, and Stored still needs the real one.
        int16_t n = number;
        // The script ends after the deletion, so the next showing is cancelled and the stored
        // record must not have lost Blue.
        EXPECT_FALSE(EditChoiceList(&n, text)) << "cancelled after a change";
    }
    EXPECT_EQ("Blue;Red;Yellow;White;", Stored());
    // No dialog is scripted, since a number without a list has to fail before any editing. The
    // caller learns of it through the -1 put in place of the number.
    int16_t missing = 999;
    EXPECT_FALSE(EditChoiceList(&missing, text));
    EXPECT_EQ(-1, missing);
}

} // namespace
