// The element lists below the method pane: adding and removing lists and their widths,
// where the window's parts go, the lists' content from the structure and the shipped
// word lists, and in the window on the headless screen: a double click inserts at the
// caret, the title's menu changes a list, the splitter, the gaps and the toggle.
#include "app/services/DatabaseServices.h"
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodLists.h"
#include "design/methodeditor/MethodMacros.h"
#include "design/methodeditor/MethodStyles.h"

#include "framework/views/VViewSplitter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VNativeEvent.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/language/code/MethodTextFixture.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Markers are stripped first, so expected strings hold just the visible characters. A carriage
// return becomes '|' and a character outside ASCII becomes '?': "vA:=1\rEnd if" reads "vA:=1|End
// if".
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// Used for titles, entries and macro names: unlike Plain it leaves markers and carriage returns as
// they are, so a comparison with it covers the whole string.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(c < 128 ? c : '?');
    return out;
}

// The character goes through uint8_t, so one above 127 cannot spread its sign into the higher
// bytes of the message, where Key puts the key code.
TbEventRecord Char(char c)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = uint8_t(c);
    return r;
}

// Builds a press from a virtual key, such as 0x0D for Return. The key code sits above the low byte
// and the character in the low byte, the same place Char fills.
TbEventRecord Key(uint32_t virtualKey)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = (uint32_t(VirtualKeyCode(virtualKey)) << 8) | (VirtualKeyEntry(virtualKey) & 0xFF);
    return r;
}

// Both vectors must be equally long, as widths is read with the index of kinds. What is not passed
// in, such as params and height, keeps the value a new ME_ListLayout has.
ME_ListLayout Layout(std::vector<uint8_t> kinds, std::vector<float> widths)
{
    ME_ListLayout l;
    l.count = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        l.kinds[i] = kinds[i];
        l.widths[i] = widths[i];
    }
    return l;
}

TEST(MethodLists, AddingAListTakesWidthFromTheOthersAndTheFirstKindNotShown)
{
    // The fourth list gets 100 / 4 = 25 percent, and the others shrink by 3/4 to make room: 40
    // becomes 30 and 30 becomes 22.5.
    ME_ListLayout three = Layout({ 1, 4, 5 }, { 40, 30, 30 });
    ASSERT_TRUE(AddList(three, false));
    ASSERT_EQ(three.count, 4);
    const float widths[] = { 30, 22.5f, 22.5f, 25 };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(three.widths[size_t(i)], widths[i]) << i;

    struct Case {
        std::vector<uint8_t> kinds;
        bool haveTable;
        uint8_t added;
    };
    // The kind added is the first one free in the order 1, 3, 4, 5, 6, 9, 10, 11, and 3 counts
    // just when there is a current table. With 1, 4, 5 and 11 shown that gives 3 with a table and
    // 6 without.
    const Case cases[] = {
        { { 1, 4, 5, 11 }, true, 3 },  // the current table's fields
        { { 1, 4, 5, 11 }, false, 6 }, // no table: kind 3 is skipped
        { { 4 }, false, 1 },
        { { 1, 3, 4, 5, 6, 9, 10 }, true, 11 }, // 7, 8 never taken
    };
    for (const Case& c : cases) {
        // The old lists start with equal shares of 100, so the sum checked below holds only if the
        // new list's width was really taken from them.
        ME_ListLayout l = Layout(c.kinds, std::vector<float>(c.kinds.size(), 100.0f / float(c.kinds.size())));
        ASSERT_TRUE(AddList(l, c.haveTable));
        EXPECT_EQ(l.kinds[c.kinds.size()], c.added) << c.kinds.size() << " " << c.haveTable;
        float sum = 0;
        for (int32_t i = 0; i < l.count; ++i)
            sum += l.widths[size_t(i)];
        // The widths are floats scaled by fractions such as 7/8, so the sum is compared with a
        // small tolerance and not exactly.
        EXPECT_NEAR(sum, 100, 0.01);
    }
    // Every kind shown: the new list has none.
    ME_ListLayout full = Layout({ 1, 3, 4, 5, 6, 9, 10, 11 }, std::vector<float>(8, 12.5f));
    EXPECT_FALSE(AddList(full, true)) << "eight lists at most";
    ME_ListLayout seven = Layout({ 1, 4, 5, 6, 9, 10, 11 }, std::vector<float>(7, 100.0f / 7));
    // Kind 19 takes the place of 11 in the seventh slot. Without a table 3 is passed over, and 4,
    // 5, 6, 9 and 10 are shown, so the search has to run to 11.
    seven.kinds[6] = 19; // a plug-in's list: 11 free
    ASSERT_TRUE(AddList(seven, false));
    EXPECT_EQ(seven.kinds[7], 11);
}

TEST(MethodLists, RemovingSharesTheWidthAndTheLastListStays)
{
    // The removed list's 20 percent is split evenly, not in proportion: each of the three left
    // gains 20 / 3, so 40 becomes about 46.67 and 20 about 26.67.
    ME_ListLayout l = Layout({ 1, 4, 5, 11 }, { 40, 20, 20, 20 });
    // The parameter is set on the list at index 2, which moves to index 1 once the list before it
    // is gone.
    l.params[2] = 7;
    ASSERT_TRUE(RemoveList(l, 1));
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.kinds[1], 5);
    EXPECT_EQ(l.params[1], 7) << "the parameter moves with its list";
    // The slot freed at the end goes back to 0, so no kind is left beyond count.
    EXPECT_EQ(l.kinds[3], 0);
    const float widths[] = { 40 + 20.0f / 3, 20 + 20.0f / 3, 20 + 20.0f / 3 };
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(l.widths[size_t(i)], widths[i]) << i;
    // After the first removal count is 3, so the last valid index is 2.
    EXPECT_FALSE(RemoveList(l, 3)) << "no such list";
    ME_ListLayout one = Layout({ 5 }, { 100 });
    EXPECT_FALSE(RemoveList(one, 0)) << "one list stays";
    EqualListWidths(l);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(l.widths[size_t(i)], 100.0f / 3);
}

TEST(MethodLists, WhereThePaneTheSplitterAndTheListsGo)
{
    // The height is read from the layout after LayoutLists has run: 420 * 33 / 100 is 138 in whole
    // numbers.
    ME_ListLayout l = DefaultListLayout();
    ME_ListGeometry g = LayoutLists(l, 600, 420, 0, true, false);
    EXPECT_EQ(l.height, 138) << "a third of the window";
    // From top to bottom with these numbers: the pane ends at 236, the splitter covers 237 to 241,
    // and the lists run from 242 to 397, which leaves 23 pixels for the search field.
    EXPECT_EQ(g.editorBottom, 420 - 138 - 46);
    EXPECT_EQ(g.splitterTop, 420 - 138 - 45);
    EXPECT_EQ(g.splitterBottom, 420 - 138 - 41);
    EXPECT_EQ(g.listsTop, g.splitterBottom + 1);
    EXPECT_EQ(g.listsBottom, 420 - 23);
    // Each list has a quarter of 600, so 150 pixels, and stays 3 pixels inside it on both sides:
    // the first runs from 3 to 147. Neighbours are therefore 6 pixels apart, which is the gap that
    // can be clicked.
    const int32_t left[] = { 3, 153, 303, 453 }, right[] = { 147, 297, 447, 597 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.left[size_t(i)], left[i]) << i;
        EXPECT_EQ(g.right[size_t(i)], right[i]) << i;
    }
    EXPECT_EQ(g.windowHeight, 420);

    struct Case {
        int32_t height, listHeight;
        bool afterDrag;
        int32_t editorBottom, splitterBottom, windowHeight;
    };
    // In the second case 300 - 220 - 46 would leave the pane 34 pixels, so it is held at 50 and
    // the splitter ends at 55. The third needs 55 + 66 = 121 pixels, more than its 100, so the
    // window grows; the second has room enough at 300.
    const Case cases[] = {
        { 400, 200, false, 400 - 200 - 46, 400 - 200 - 41, 400 },
        { 300, 220, false, 50, 55, 300 },      // the pane keeps 50 pixels
        { 100, 90, false, 50, 55, 55 + 66 },   // the window grows below the splitter
        { 100, 90, true, 50, 55, 100 },        // not right after a drag
    };
    for (const Case& c : cases) {
        // A new layout for each case, because LayoutLists takes the layout's height into account
        // and the cases must not affect each other.
        ME_ListLayout k = DefaultListLayout();
        k.height = c.listHeight;
        const ME_ListGeometry h = LayoutLists(k, 600, c.height, 0, true, c.afterDrag);
        EXPECT_EQ(h.editorBottom, c.editorBottom) << c.height << " " << c.listHeight;
        EXPECT_EQ(h.splitterBottom, c.splitterBottom) << c.height << " " << c.listHeight;
        EXPECT_EQ(h.windowHeight, c.windowHeight) << c.height << " " << c.listHeight << " " << c.afterDrag;
    }
    const ME_ListGeometry hidden = LayoutLists(l, 600, 420, 0, false, false);
    EXPECT_EQ(hidden.editorBottom, 420 - 23) << "without lists the pane reaches the search field";

    // This is the splitterBottom formula solved for the list height: a splitter ending at 200 in a
    // window of 420 gives lists of 179. At 400 the result would be -21, so the smallest height is
    // used instead.
    EXPECT_EQ(DraggedListHeight(420, 200), 420 - 200 - 41);
    EXPECT_EQ(DraggedListHeight(420, 400), kListSmallestHeight);
}

// Gives each test a headless screen, a structure and a method editor of its own. A test calls Open
// first, as editor and view are null until then.
class MethodListsTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        world_.Make();
        // The display has to be running before a frame can be made on it, and both must exist
        // before Open builds a window.
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        // TbRect takes the height before the width, the other way round from the HostRect above;
        // both describe a screen of 1024 by 768.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        // Styles and font are global and outlast a test, so they are dropped before the defaults
        // go in. Otherwise a result could depend on the test that ran before.
        ForgetSyntaxStyles();
        ForgetMethodEditorFont();
        TheSyntaxStyles() = DefaultSyntaxStyles();
    }
    void Open(const std::u16string& tableName = u"")
    {
        // The name is set before the editor is made, because the editor picks it up for itself. An
        // empty name means no current table.
        SetMethodEditorTableName(tableName);
        editor = new MethodEditor(nullptr);
        ASSERT_TRUE(editor->OpenMethod(0, u"Typed"));
        view = editor->View();
    }
    void TearDown() override
    {
        // The editor goes first, while the display and the world it was built on still exist. A
        // test that has deleted it already leaves a null pointer here, which delete accepts.
        delete editor;
        // A menu choice that was scripted but not used up would otherwise answer the first menu of
        // the next test.
        TbMenuPopUpScriptClear();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        world_.End();
        ForgetSyntaxStyles();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // The line of an entry, -1 when the list lacks it.
    static int32_t Find(const ME_ElementList& list, const std::string& shown)
    {
        // Compares the shown text and not the inserted one, and returns the first match. The
        // result is an index into Entries(), the number ClickEntry expects.
        const auto& e = list.Entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (Narrow(e[i].shown) == shown)
                return int32_t(i);
        return -1;
    }
    // A press (count 2: a double click) through the window at a list's entry.
    void ClickEntry(ME_ElementList& list, int32_t entry, int16_t count)
    {
        // Lines start 2 pixels under the title, and the entry's index counts from the first line
        // scrolled into view. The half line added aims at the middle of the line, so rounding
        // cannot hit a neighbour. The entry has to be in view, as nothing is scrolled here.
        const int32_t y = list.GetY() + kListTitleHeight + 2 + (entry - list.FirstShown()) * list.LineHeight()
            + list.LineHeight() / 2;
        VClic press(list.GetX() + 10, y, 0, false, false, false, false, false, count, 0);
        editor->DispatchClick(press);
    }
    // A press on the title opens the list's menu, and the scripted choice is taken during this
    // call. The script must therefore be set before the click.
    void ClickTitle(ME_ElementList& list)
    {
        VClic press(list.GetX() + 10, list.GetY() + 5, 0, false, false, false, false, false, 1, 0);
        editor->DispatchClick(press);
    }

    // Owned by the fixture. A test that deletes it early must set it to null or open another, or
    // TearDown would delete it twice.
    MethodEditor* editor = nullptr;
    ME_EditorView* view = nullptr;

private:
    ViewWorld world_;
};

// Compares what a list shows with what it would insert: a field is shown by its bare name but
// inserted with its table, so "Age" gives "[Customers]Age".
TEST_F(MethodListsTest, TheDefaultListsShowTheStructureAndTheLanguage)
{
    Open();
    const ME_ListLayout& layout = editor->ListLayout();
    ASSERT_TRUE(layout.shown);
    ASSERT_EQ(layout.count, 4);
    const char* titles[] = { "Tables and Fields", "Tables", "Methods", "Commands" };
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Narrow(MethodListTitle(layout.kinds[size_t(i)])), titles[i]) << "the shipped 'STR#' 189";
        ASSERT_TRUE(editor->List(i)->IsShown()) << i;
    }
    EXPECT_FALSE(editor->List(4)->IsShown());
    struct Case {
        int32_t list;
        const char* shown;
        const char* insert; // nullptr: absent
    };
    // "Age" is looked up in two lists: the first has the fields under their tables, while the
    // second has the tables alone, so there it must be missing.
    const Case cases[] = {
        { 0, "[Customers]", "[Customers]" }, { 0, "Age", "[Customers]Age" }, { 0, "Total", "[Invoices]Total" },
        { 1, "[Invoices]", "[Invoices]" },   { 1, "Age", nullptr },          { 2, "Compute", "Compute" },
        { 3, "ALERT", "ALERT" },             { 3, "", nullptr },
    };
    for (const Case& c : cases) {
        const int32_t at = Find(*editor->List(c.list), c.shown);
        if (!c.insert) {
            EXPECT_EQ(at, -1) << c.list << " " << c.shown;
            continue;
        }
        // Asserted before the index is used, since -1 turned into size_t would read far outside
        // the entries.
        ASSERT_GE(at, 0) << c.list << " " << c.shown;
        EXPECT_EQ(Narrow(editor->List(c.list)->Entries()[size_t(at)].insert), c.insert);
    }
    // The fields of the current table, and the constants with their groups as headings.
    EXPECT_EQ(Narrow(MethodListEntries(3, 0, u"Invoices").at(0).insert), "[Invoices]Total");
    // Kind 3 finds its table by name, and a name that the structure lacks gives an empty list.
    EXPECT_TRUE(MethodListEntries(3, 0, u"Nowhere").empty());
    const std::vector<ME_ListEntry> constants = MethodListEntries(14, 0, u"");
    const auto real = std::find_if(constants.begin(), constants.end(),
                                   [](const ME_ListEntry& e) { return Narrow(e.shown) == "Type Real"; });
    ASSERT_NE(real, constants.end());
    // Depth 1 marks an entry under a group heading.
    EXPECT_EQ(real->depth, 1);
    EXPECT_TRUE(MethodListEntries(8, 0, u"").empty()) << "a kind without content";

    // A method added to the structure: the lists refreshed show it.
    AddMethod("Added", { TokenLineBuilder().Take() });
    // A list keeps the entries it was filled with, so the new method stays absent until the lists
    // are refreshed.
    EXPECT_EQ(Find(*editor->List(2), "Added"), -1);
    RefreshMethodEditorLists();
    EXPECT_GE(Find(*editor->List(2), "Added"), 0);
}

// Follows one insertion through focus, caret and undo, with typing before and after it to show
// that the three stay separate steps.
TEST_F(MethodListsTest, ADoubleClickInsertsTheEntryAtTheCaretAsOneUndoStep)
{
    Open();
    for (char c : std::string("vA:="))
        view->KeyDown(Char(c));
    ME_ElementList& tables = *editor->List(0);
    const int32_t age = Find(tables, "Age");
    ASSERT_GE(age, 0);
    ClickEntry(tables, age, 1);
    EXPECT_EQ(tables.Selected(), age) << "a click highlights";
    EXPECT_EQ(Plain(editor->Document().Text()), "vA:=") << "and inserts nothing";
    ClickEntry(tables, age, 2);
    EXPECT_EQ(Plain(editor->Document().Text()), "vA:=[Customers]Age");
    EXPECT_TRUE(view->IsFocused()) << "the pane takes the focus back";
    // Typing goes on after the inserted text.
    view->KeyDown(Char('+'));
    EXPECT_EQ(Plain(editor->Document().Text()), "vA:=[Customers]Age+");
    // Closes the run that '+' began, so the first undo takes back just that character and the
    // second the whole "[Customers]Age". The "vA:=" typed before stays, which shows the insertion
    // did not join the earlier typing.
    editor->Document().EndTypingRun();
    editor->Document().Undo();
    editor->Document().Undo();
    EXPECT_EQ(Plain(editor->Document().Text()), "vA:=");
    // A heading without text inserts nothing.
    const std::vector<ME_ListEntry> constants = MethodListEntries(14, 0, u"");
    ASSERT_FALSE(constants.empty());
    EXPECT_TRUE(constants[0].insert.empty()) << "the first group's heading";
}

// The steps build on each other: each starts from the layout the one before left, so their order
// matters.
TEST_F(MethodListsTest, TheTitlesMenuChangesAddsAndRemovesLists)
{
    Open();
    // The same reference serves for every step, because adding and removing lists changes the
    // layout while the list at this position stays in use.
    ME_ElementList& last = *editor->List(3);
    struct Step {
        int16_t item; // of menu 230
        int32_t count;
        uint8_t kind3; // the kind of list 4 after
    };
    const Step steps[] = {
        { 14, 4, 14 },  // constants
        { 2, 4, 14 },   // a table's fields: the item itself opens the tables' submenu
        { 3, 4, 14 },   // the current table's fields: greyed without a table name
        { 8, 4, 14 },   // a separator
        { 0, 4, 14 },   // dismissed
        { 21, 5, 14 },  // add a list
        { 22, 4, 14 },  // remove list 4: the fifth takes its place
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        // Counted before each click to show that one menu opened. A step that changes nothing
        // could otherwise pass without a menu at all.
        const uint32_t shown = TbMenuPopUpCount();
        TbMenuPopUpScriptItem(s.item);
        ClickTitle(last);
        EXPECT_EQ(TbMenuPopUpCount(), shown + 1);
        EXPECT_EQ(editor->ListLayout().count, s.count);
        if (s.count > 3) {
            // Kinds 1, 4, 5 and 14 are shown when item 21 adds a list, and 3 is skipped without a
            // table name, so the fifth list gets kind 6. Item 22 then removes the fourth list and
            // 6 moves into its place.
            EXPECT_EQ(editor->ListLayout().kinds[3], s.item == 22 ? 6 : s.kind3);
        }
    }
    EXPECT_EQ(editor->ListLayout().kinds[3], 6) << "the added list (kind 6) moved left";
    EXPECT_FALSE(editor->List(4)->IsShown());
    // The tables' submenu: the fields of the second table, titled with its name.
    TbMenuPopUpScriptSubmenuItem(kListTablesMenu, 2);
    ClickTitle(*editor->List(1));
    // Kind 2 needs its parameter as well, the table's number counted from 1. With 2 the list shows
    // the fields of Invoices.
    EXPECT_EQ(editor->ListLayout().kinds[1], 2);
    EXPECT_EQ(editor->ListLayout().params[1], 2);
    EXPECT_EQ(Narrow(MethodListTitle(2, 2)), "Invoices");
    ASSERT_FALSE(editor->List(1)->Entries().empty());
    EXPECT_EQ(Narrow(editor->List(1)->Entries()[0].insert), "[Invoices]Total");
    // Kind 14 shown: the constants' entries.
    TbMenuPopUpScriptItem(14);
    ClickTitle(*editor->List(0));
    EXPECT_GE(Find(*editor->List(0), "Type Real"), 0);
}

// With a table name given, item 3 of the menu takes effect, where the test before saw it change
// nothing.
TEST_F(MethodListsTest, TheCurrentTableNameOffersItsFields)
{
    Open(u"Customers");
    EXPECT_EQ(editor->TableName(), u"Customers");
    TbMenuPopUpScriptItem(3);
    ClickTitle(*editor->List(1));
    EXPECT_EQ(editor->ListLayout().kinds[1], 3);
    EXPECT_EQ(Narrow(editor->List(1)->Entries().at(0).insert), "[Customers]Name");
    TbMenuPopUpScriptItem(21);
    ClickTitle(*editor->List(1));
    EXPECT_EQ(editor->ListLayout().kinds[4], 4) << "kinds 1, 3, 5, 11 shown";
    // Deleted before Open puts a new editor into the same pointer, as the fixture keeps just one.
    delete editor;
    editor = nullptr;
    Open();
    EXPECT_TRUE(editor->TableName().empty()) << "the name is given to one editor";
}

// Checks on the live window what LayoutLists works out in numbers, and that each way of changing
// the layout moves the views too.
TEST_F(MethodListsTest, TheSplitterTheGapsAndTheToggleLayTheWindowOut)
{
    Open();
    const int32_t height = editor->GetHeight();
    ME_ListSplitter* splitter = editor->ListSplitter();
    ASSERT_TRUE(splitter->IsShown());
    VFrame* scroller = view->GetParent();
    // The splitter starts one pixel below the pane, matching editorBottom and splitterTop in
    // LayoutLists.
    EXPECT_EQ(scroller->GetY() + scroller->GetHeight() + 1, splitter->GetY());
    // Dragged up by 40: the lists 40 higher; far down: the smallest height.
    VClic press(5, 2, 0, false, false, false, false, false, 1, 0);
    // The press is what a drag is measured from, so it has to come first. Its coordinates are the
    // splitter's own, while DispatchClick takes the window's.
    splitter->MouseDown(press);
    const int32_t listHeight = editor->ListLayout().height;
    splitter->MouseDragged(VClic(5, 2 - 40, 0, false, false, false, false, false, 1, 0));
    EXPECT_EQ(editor->ListLayout().height, listHeight + 40);
    EXPECT_EQ(editor->List(0)->GetY(), splitter->GetY() + splitter->GetHeight());
    // The splitter has moved with the first drag, so a new press sets a new starting point before
    // the second one.
    splitter->MouseDown(press);
    splitter->MouseDragged(VClic(5, height, 0, false, false, false, false, false, 1, 0));
    EXPECT_EQ(editor->ListLayout().height, kListSmallestHeight);
    EXPECT_EQ(editor->GetHeight(), height) << "a drag does not grow the window";
    // A double click on the splitter: a third again.
    VClic twice(5, 2, 0, false, false, false, false, false, 2, 0);
    splitter->MouseDown(twice);
    EXPECT_EQ(editor->ListLayout().height, height * 33 / 100);

    // A gap's double click: equal widths again.
    editor->ApplyListLayout(Layout({ 1, 4, 5, 11 }, { 40, 30, 20, 10 }));
    // The first list has 40 percent of the width, and the second begins 3 pixels after that share
    // ends.
    EXPECT_EQ(editor->List(1)->GetX(), int32_t(0.4 * editor->GetWidth()) + 3);
    VFrame* gap = editor->ListSeparator(0);
    ASSERT_TRUE(gap->IsShown());
    EXPECT_FALSE(editor->ListSeparator(3)->IsShown()) << "none after the last list";
    EXPECT_EQ(gap->GetX(), editor->List(0)->GetX() + editor->List(0)->GetWidth() + 1);
    VClic onGap(gap->GetX() + 1, gap->GetY() + 20, 0, false, false, false, false, false, 2, 0);
    editor->DispatchClick(onGap);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(editor->ListLayout().widths[size_t(i)], 25) << i;
    ASSERT_TRUE(editor->RunCommand(kMethodToggleListsCommand));
    EXPECT_FALSE(editor->ListLayout().shown);
    EXPECT_FALSE(editor->List(0)->IsShown());
    EXPECT_FALSE(splitter->IsShown());
    EXPECT_EQ(scroller->GetY() + scroller->GetHeight(), editor->GetHeight() - 23);
    ASSERT_TRUE(editor->RunCommand(kMethodToggleListsCommand));
    EXPECT_TRUE(editor->List(3)->IsShown());
}

} // namespace

namespace {

// Kept outside the test so that the lambda put into RunProjectMethod can reach it without a
// capture.
std::vector<std::string> gRan;

// Presses the buttons by name and follows their effect in one document. Each paste is undone
// again, so the later steps start from the same three lines.
TEST_F(MethodListsTest, TheToolBarsButtonsPasteStoreFoldToggleAndRun)
{
    // The numbered clipboards are global and outlive an editor, so they are emptied before the
    // test and again at its end.
    ClearMethodClipboards();
    Open();
    ME_Toolbar* bar = editor->Toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetY(), 0);
    EXPECT_EQ(view->GetParent()->GetY(), bar->GetHeight()) << "the pane under the bar";
    // Return has to arrive as a key with its key code, so '\r' goes through Key and the other
    // characters through Char.
    for (char c : std::string("If (True)\rvA:=1\rEnd if"))
        view->KeyDown(c == '\r' ? Key(0x0D) : Char(c));
    ASSERT_EQ(Plain(editor->Document().Text()), "If (True)|vA:=1|End if");
    // A press through the window at a button's middle.
    auto press = [&](const char* name, bool shift) {
        const ME_ToolButton* b = bar->Button(name);
        ASSERT_NE(b, nullptr) << name;
        // Makes sure the point belongs to the button meant before it is clicked. A button covered
        // by a neighbour would show up here and not as a puzzling result later.
        ASSERT_EQ(bar->ButtonAt(b->left + b->width / 2, 12), b);
        VClic click(b->left + b->width / 2, 12, 0, false, false, false, false, shift, 1, 0);
        editor->DispatchClick(click);
    };
    ME_Document& doc = editor->Document();
    int32_t ls, le;
    // Lines count from 0, so 1 is "vA:=1". The range takes in the line's ending, which is why the
    // clipboard holds "vA:=1|".
    doc.LineRange(1, &ls, &le);
    doc.SetSelection(ls, le);
    press("me_tb_8", true); // Shift: clipboard 2 stores the selection
    EXPECT_EQ(Plain(MethodNumberedEntry(2)), "vA:=1|");
    EXPECT_TRUE(bar->holds("me_tb_8"));
    EXPECT_FALSE(bar->holds("me_tb_9"));
    doc.SetSelection(0, 0);
    press("me_tb_8", false); // pasted at the caret
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|If (True)|vA:=1|End if");
    doc.Undo();
    press("me_tb_9", false); // empty: nothing
    press("me_tb_9", true);  // nothing selected: nothing stored
    EXPECT_TRUE(MethodNumberedEntry(3).empty());
    EXPECT_EQ(Plain(doc.Text()), "If (True)|vA:=1|End if");

    // The history: a copied text pasted from the button's menu.
    doc.LineRange(2, &ls, &le);
    // The last line has no ending, so "End if" is copied without one and the paste at the start
    // runs straight into "If".
    doc.SetSelection(ls, le);
    doc.CopyText();
    doc.SetSelection(0, 0);
    TbMenuPopUpScriptItem(1);
    press("me_tb_5", false);
    EXPECT_EQ(Plain(doc.Text()).substr(0, 8), "End ifIf") << "pasted at the caret";
    doc.Undo();

    // The three lines are counted before folding. With the block folded "vA:=1" is hidden and two
    // remain.
    const int32_t lines = doc.VisibleLineCount();
    ASSERT_EQ(lines, 3);
    press("me_tb_15", false);
    EXPECT_EQ(doc.VisibleLineCount(), lines - 1) << "the block's inside folded";
    press("me_tb_16", false);
    EXPECT_EQ(doc.VisibleLineCount(), lines);
    press("me_tb_17", false);
    EXPECT_FALSE(editor->ListLayout().shown);
    press("me_tb_17", false);
    EXPECT_TRUE(editor->ListLayout().shown);

    // Run: saved first; without a structure to save to, nothing runs.
    gRan.clear();
    // The service is a global shared by the whole program, so the old function is kept and put
    // back after the press.
    const auto before = gDatabaseServices.RunProjectMethod;
    gDatabaseServices.RunProjectMethod = [](const std::string& name) { gRan.push_back(name); };
    press("me_tb_1", false);
    EXPECT_TRUE(gRan.empty()) << "a method that could not be saved is not run";
    gDatabaseServices.RunProjectMethod = before;
    // Buttons 6 to 14 stand for clipboards 0 to 8, the button's number less 6. A number outside
    // that range, a name without a number and one too large for 32 bits give -1.
    EXPECT_EQ(NumberedClipboardOfButton("me_tb_6"), 0);
    EXPECT_EQ(NumberedClipboardOfButton("me_tb_14"), 8);
    EXPECT_EQ(NumberedClipboardOfButton("me_tb_15"), -1);
    EXPECT_EQ(NumberedClipboardOfButton("me_tb_x"), -1);
    EXPECT_EQ(NumberedClipboardOfButton("me_tb_99999999999"), -1);
    ClearMethodClipboards();
}

} // namespace

namespace {

// Both panes show one document, so the text is checked through the editor while the typing goes to
// a certain pane.
TEST_F(MethodListsTest, SplitPanesShowOneMethodAndTheWindowFollowsTheActivePane)
{
    Open();
    VViewSplitter* panes = editor->Panes();
    ASSERT_TRUE(panes->Split(true, 80));
    std::vector<VViewSplitter*> leaves;
    panes->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 2u);
    auto* upper = dynamic_cast<ME_EditorView*>(leaves[0]->GetScrolledView(false));
    auto* lower = dynamic_cast<ME_EditorView*>(leaves[1]->GetScrolledView(false));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr) << "the split pane is a method pane";
    ASSERT_NE(upper, lower);
    EXPECT_EQ(lower->Document(), upper->Document()) << "one document";
    EXPECT_EQ(lower->LineHeight(), upper->LineHeight());

    // Typed in the lower pane; the window's commands go to it.
    ASSERT_TRUE(lower->RequestFocus());
    // View() gives the pane that has the focus and not a fixed one.
    EXPECT_EQ(editor->View(), lower);
    for (char c : std::string("vA:=1"))
        lower->KeyDown(Char(c));
    EXPECT_EQ(Plain(editor->Document().Text()), "vA:=1");
    ASSERT_TRUE(editor->RunCommand(kMethodSelectAllCommand));
    EXPECT_EQ(Plain(editor->Document().SelectionWideText()), "vA:=1");
    // A list's double click goes to the active pane's selection.
    editor->Document().SetSelection(0, 0);
    // The selection was set on the document directly, so the pane has to be told before the next
    // insertion.
    lower->Changed(false);
    // The text ends with a return, so the line that was there moves down whole to become the
    // second.
    editor->InsertText(u"vB:=2\r");
    EXPECT_EQ(Plain(editor->Document().Text()), "vB:=2|vA:=1");
    EXPECT_TRUE(lower->IsFocused());

    // The first pane removed: the window works on with the one left.
    panes->Unsplit(true);
    ASSERT_FALSE(panes->IsSplit());
    // Asked for again, because a pane has been removed and upper or lower may point to it. Neither
    // is used from here on.
    ME_EditorView* left = editor->View();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(editor->RunCommand(kMethodSelectAllCommand));
    EXPECT_EQ(Plain(editor->Document().SelectionWideText()), "vB:=2|vA:=1");
    ASSERT_TRUE(left->RequestFocus());
    editor->KeyDown(Key(0x0D));
    EXPECT_EQ(Plain(editor->Document().Text()), "|") << "Return replaced the selection";
}

} // namespace

namespace {

// Runs the same macro in two ways, from its list and from the tool bar, and expects the same text
// from both.
TEST_F(MethodListsTest, MacrosRunFromTheirListAndTheToolBar)
{
    testsupport::TempDir dir;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    // Macros stay in memory once read. Dropping them after the folder has been redirected makes
    // the next use read from the temporary one.
    ForgetMacros();
    Open();
    // Turns the position shown, counted from 1, into an index into TheMacros(), which counts from
    // 0.
    const int32_t ifMacro = ShownMacroIndex(2); // of the shipped default file
    ASSERT_GE(ifMacro, 0);
    ASSERT_EQ(Narrow(TheMacros()[size_t(ifMacro)].name), "If ... End if");
    // List 1 shows the macros; a double click on the second runs it.
    TbMenuPopUpScriptItem(9);
    ClickTitle(*editor->List(0));
    ME_ElementList& list = *editor->List(0);
    ASSERT_EQ(Narrow(list.Entries().at(1).shown), "If ... End if");
    // A macro's entry holds a reference with its number instead of text. The double click
    // therefore runs the macro and does not insert these characters.
    EXPECT_EQ(Narrow(list.Entries()[1].insert), "Macro:2");
    ClickEntry(list, 1, 2);
    EXPECT_EQ(Plain(editor->Document().Text()), "If ()||End if ");
    editor->Document().Undo();
    EXPECT_EQ(Plain(editor->Document().Text()), "");
    // The tool bar's Macros button: its menu's second item.
    TbMenuPopUpScriptItem(2);
    const ME_ToolButton* b = editor->Toolbar()->Button("me_tb_4");
    ASSERT_NE(b, nullptr);
    VClic press(b->left + 5, 12, 0, false, false, false, false, false, 1, 0);
    editor->DispatchClick(press);
    EXPECT_EQ(Plain(editor->Document().Text()), "If ()||End if ");
    // The temporary folder and the variable end with this function, before TearDown runs. The
    // editor and the macros read from there are dropped while both still exist.
    delete editor;
    editor = nullptr;
    ForgetMacros();
}

} // namespace
