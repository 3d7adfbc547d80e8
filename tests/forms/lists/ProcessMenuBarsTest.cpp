// The structure's menu bars: stored in big-endian order, read through the storage
// layer's templates, loaded into toolbox menus with the shipped system menus, numbered
// and shown per process.
#include "forms/lists/MenuBarEditor.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/lists/MenuCommands.h"

#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/StandardMenuBars.h"
#include "app/ToolboxStart.h"
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "forms/services/EntryServices.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using menutest::Item;
using menutest::Menu;
using menutest::PutStored;
using menutest::PutStoredBars;
using menutest::StoredBar;

// The enabled flag by itself. Rows of the item tables add other flags to it, and a row stored
// without it is expected to come up dimmed.
constexpr uint16_t kOn = kStoredItemEnabled;

// Toolbox strings hold their length in byte 0 and the characters from byte 1, so the length has to
// be taken from the string itself and no terminator is looked for.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Reads one item through the toolbox, counting from 1. The buffer starts zeroed, so a call that
// writes nothing gives an empty string and not stray bytes.
std::string ItemText(const TbMenu* menu, int16_t item)
{
    Str255 s = {};
    TbMenuItemGetText(menu, item, s);
    return Text(s);
}

// The ids of the current list's menus.
std::vector<int16_t> Shown()
{
    // Walks the positions from 1 until one gives no menu, so the ids come back in the order of the
    // bar and can be compared with an ordered list.
    std::vector<int16_t> ids;
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
        ids.push_back(m->id);
    return ids;
}

// The same walk as Shown, but through a bar object, so that a list which is not the current one
// can be checked too.
std::vector<int16_t> IdsOf(V7QMenuBar* bar)
{
    std::vector<int16_t> ids;
    for (int16_t i = 1; TbMenu* m = bar->FindMenuNative(i); ++i)
        ids.push_back(m->id);
    return ids;
}

// A structure resource file, current, and the program's own resources (the system's
// menus and texts) with the standard bars built from them.
class StructureWithBars {
public:
    StructureWithBars()
    {
        // Kept before any resource file is opened here, because opening and using the structure's
        // file changes the current one; the destructor puts this one back.
        savedFile_ = TbResFileGetCurrent();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref_ = PseudoCreateResFileByPath((dir_.path() / "Base.7QR").c_str(), "BAS5"_os, "7Q06"_os);
        EXPECT_GT(ref_, 0);
        PseudoUseResFile(ref_);
        OpenProgramResourceFiles();
        BuildStandardMenuBars();
        // With no bar current and the list emptied, a test starts from no shown menus. The tests
        // compare the whole of Shown(), so one menu left over would make them fail.
        TbMenuBarSetCurrent(nullptr);
        TbMenuBarClear();
    }
    ~StructureWithBars()
    {
        // The teardown runs roughly backwards through the constructor: first the menus made from
        // the resources, then the resource files, then the manager that holds them.
        ReleaseStructureMenuBars();
        ReleaseStandardMenuBars();
        TbMenuBarSetCurrent(nullptr);
        TbMenuBarClear();
        CloseProgramResourceFiles();
        SetProgramShareFolder("");
        PseudoCloseResFile(ref_, false);
        DisposePseudoResManager();
        // The test of installed items turns literal texts off and does not turn them on again
        // itself. Setting them here keeps the next test independent of it, even when a failed
        // assertion leaves that test early.
        SetLiteralMenuItemTexts(true);
        if (savedFile_ != kTbResNoFile)
            TbResFileSetCurrent(savedFile_);
    }

private:
    // Destroyed only after the destructor's body has run, so the directory is still there while
    // the structure file inside it is being closed.
    testsupport::TempDir dir_;
    int16_t ref_ = 0;
    int16_t savedFile_ = kTbResNoFile;
};

class ProcessMenuBarsTest : public ::testing::Test {
protected:
    // A member and not a part of SetUp, so the open structure exists before a derived fixture's
    // SetUp stores bars in it, and lasts until after TearDown.
    StructureWithBars structure;
};

// Builds a menu whose items are told apart by number: Named("D", 3) has the items "D 1", "D 2" and
// "D 3". None of them names a method.
Menu Named(const std::string& title, int items = 1)
{
    Menu m { title, {} };
    for (int i = 1; i <= items; ++i)
        m.items.push_back(Item { title + " " + std::to_string(i), "" });
    return m;
}

// Writes two items, reads them back and compares field by field. The first item's fields hold
// different values, so a field read at its neighbour's offset shows up as a wrong number.
TEST_F(ProcessMenuBarsTest, StoredFieldsAreReadAtTheirOffsets)
{
    Item first;
    first.text = "Open";
    first.method = "M_Open";
    first.flags = kStoredItemBold | kStoredItemHasKey | kStoredItemEnabled | kStoredItemNewProcess;
    // Two different bytes, so a value read in the wrong byte order would come out as 0x3412 and be
    // noticed.
    first.value = 0x1234;
    first.key = 'o';
    first.mark = '*';
    first.creator = 7;
    first.access = -3;
    first.action = 27;
    first.picture = 0x20005;
    Item second;
    second.text = "Line";
    second.flags = kStoredItemSeparator | kStoredItemChecked | kStoredItemNoValidation;
    // The top bit is set, which makes this a negative number once stored as a signed 32-bit value;
    // the check at the end compares it in that same signed form.
    second.picture = int32_t(0x80020001u);
    PutStoredBars({ StoredBar { { 300, 301 }, 0 } }, { { 300, Menu { "Orders", { first, second } } }, { 301, Named("Reports") } });
    // Bar 2 does not exist, bar 1 is the one above.
    PutStored(kMenuBarListType, 0, menutest::BarListBytes({ 128, -1 }));
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    // The count is that of the list's entries, so the bar without a resource is counted as well:
    // bar 2 keeps its number and its -1, and only loading it gives nothing.
    EXPECT_EQ(StructureMenuBarCount(), 2);
    EXPECT_EQ(StructureMenuBarResource(1), 128);
    EXPECT_EQ(StructureMenuBarResource(2), -1);
    EXPECT_EQ(LoadMenuBar(2, false), nullptr);

    Handle bar = LoadMenuBar(1, false);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(StoredBarMenuCount(bar), 2);
    EXPECT_EQ(StoredBarMenuNumber(bar, 1), 300);
    EXPECT_EQ(StoredBarMenuNumber(bar, 2), 301);
    EXPECT_EQ(StoredBarEditFlag(bar), 0);
    EXPECT_EQ(StoredBarUseCount(bar), 1);
    Handle menu = LoadedBarMenuCopy(1, 1);
    ASSERT_NE(menu, nullptr);
    // A header of 24 bytes and 86 for each item: 24 + 2 * 86 = 196 bytes for the two items.
    EXPECT_EQ(TbHandleGetSize(menu), 24 + 2 * 86);
    Str255 title = {};
    StoredMenuTitle(menu, title);
    EXPECT_EQ(Text(title), "Orders");

    StoredMenuItem a, b;
    ASSERT_TRUE(ReadStoredMenuItem(menu, 1, &a));
    ASSERT_TRUE(ReadStoredMenuItem(menu, 2, &b));
    // The checks on b below come after this refused read into the same record, so they also hold
    // that an item number past the end leaves the record as it was.
    EXPECT_FALSE(ReadStoredMenuItem(menu, 3, &b));
    EXPECT_EQ(Text(a.text), "Open");
    EXPECT_EQ(Text(a.method), "M_Open");
    EXPECT_EQ(a.flags, first.flags);
    EXPECT_EQ(a.value, 0x1234);
    EXPECT_EQ(a.key, 'o');
    EXPECT_EQ(a.mark, '*');
    EXPECT_EQ(a.creator, 7);
    EXPECT_EQ(a.access, -3);
    EXPECT_EQ(a.action, 27);
    EXPECT_EQ(a.picture, 0x20005);
    EXPECT_EQ(b.flags, kStoredItemSeparator | kStoredItemChecked | kStoredItemNoValidation);
    EXPECT_EQ(b.picture, int32_t(0x80020001u));
}

// Each table row is both the stored item and what the toolbox menu must show for it. The rows
// become the items of one menu in table order, so item i belongs to row i - 1.
TEST_F(ProcessMenuBarsTest, ItemsAreInstalledAsStored)
{
    struct Case {
        const char* what;
        Item stored;
        std::string text;
        uint8_t key, style, mark;
        bool enabled;
        int16_t ord545;
    };
    // A key counts only with its flag and only when it is not a space: 'a' with the flag gives
    // 'A', while ' ' with the flag and 'f' without it both give 0. Bold, italic and underline
    // together give the style 7. A separator's text is replaced by "-", and an empty text by
    // "Untitled".
    const Case cases[] = {
        { "a letter key in capitals", { "Open", "", kOn | kStoredItemHasKey, 0, 'a' }, "Open", 'A', 0, 0, true, 0 },
        { "a key of space is none", { "Close", "", kStoredItemHasKey, 0, ' ' }, "Close", 0, 0, 0, false, 0 },
        { "a key without its flag is none", { "Find", "", kOn, 0, 'f' }, "Find", 0, 0, 0, true, 0 },
        { "a separator whatever its text", { "ignored", "", kOn | kStoredItemSeparator }, "-", 0, 0, 0, true, 0 },
        { "bold, italic, underline",
          { "Styled", "", kOn | kStoredItemBold | kStoredItemItalic | kStoredItemUnderline }, "Styled", 0, 7, 0, true, 0 },
        { "checked", { "Checked", "", kOn | kStoredItemChecked }, "Checked", 0, 0, kTbMenuCheckMark, true, 0 },
        { "disabled", { "Off", "", 0 }, "Off", 0, 0, 0, false, 0 },
        { "the item value", { "Valued", "", kOn, 9 }, "Valued", 0, 0, 0, true, 9 },
        { "a reference to an indexed string", { ":13,1", "", kOn }, "About 7Q...", 0, 0, 0, true, 0 },
        { "an empty text", { "", "", kOn }, "Untitled", 0, 0, 0, true, 0 },
        { "metacharacters stay text", { "Save/S;(Quit", "", kOn }, "Save/S;(Quit", 0, 0, 0, true, 0 },
    };
    // The title takes the same kind of reference as an item's text, a colon with a list and an
    // item number; it must come out as "Font" and not as the digits.
    Menu menu { ":70,1", {} };
    for (const Case& c : cases)
        menu.items.push_back(c.stored);
    // The second menu has neither title nor items. It must still load, under the title "Untitled".
    PutStoredBars({ StoredBar { { 300, 301 } } }, { { 300, menu }, { 301, Menu { "", {} } } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_NE(LoadMenuBar(1, false), nullptr);
    TbMenu* m = LoadedBarMenu(1, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->title, "Font") << "a title naming an indexed string";
    EXPECT_EQ(LoadedBarMenu(1, 2)->title, "Untitled");
    // Asserted and not just expected, because the loop below uses the menu's own count to index
    // the table; a longer menu would read past its end.
    ASSERT_EQ(TbMenuItemCount(m), int16_t(std::size(cases)));
    for (int16_t i = 1; i <= TbMenuItemCount(m); ++i) {
        const Case& c = cases[i - 1];
        EXPECT_EQ(ItemText(m, i), c.text) << c.what;
        EXPECT_EQ(TbMenuItemGetKey(m, i), c.key) << c.what;
        EXPECT_EQ(TbMenuItemGetStyle(m, i), c.style) << c.what;
        EXPECT_EQ(TbMenuItemGetMark(m, i), c.mark) << c.what;
        EXPECT_EQ(TbMenuItemIsEnabled(m, i), c.enabled) << c.what;
        EXPECT_EQ(m->items[size_t(i - 1)].ord545, c.ord545) << c.what;
    }

    // Without literal texts the layer reads the metacharacters: one stored item may
    // then be several.
    UnloadMenuBar(1);
    // The switch takes effect when the menus are built. The bar is unloaded before it, since
    // loading a bar that is still loaded hands back the working copy with its menus already made.
    SetLiteralMenuItemTexts(false);
    ASSERT_NE(LoadMenuBar(1, false), nullptr);
    m = LoadedBarMenu(1, 1);
    // Only the last row has metacharacters. In "Save/S;(Quit" the slash gives the key S, the
    // semicolon starts a new item and the parenthesis dims it, so 11 rows become 12 items and the
    // last row fills items 11 and 12.
    ASSERT_EQ(TbMenuItemCount(m), int16_t(std::size(cases) + 1));
    EXPECT_EQ(ItemText(m, 11), "Save");
    EXPECT_EQ(TbMenuItemGetKey(m, 11), 'S');
    EXPECT_EQ(ItemText(m, 12), "Quit");
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 12));
}

TEST_F(ProcessMenuBarsTest, DamagedOrMissingStoredBarsLoadWhatIsSound)
{
    // A list whose count runs past its data is refused, and nothing is loaded.
    PutStored(kMenuBarListType, 0, { 0, 3, 0, 128 });
    // The stored bytes are a count of 3 and the single number 128: 4 bytes, where a list of three
    // needs 2 + 3 * 2 = 8. The load reports an error, and the count stays 0 rather than the 3 that
    // was claimed.
    EXPECT_EQ(LoadStructureMenuBars(), -199);
    EXPECT_EQ(StructureMenuBarCount(), 0);
    // No list at all: no bars.
    PseudoRemoveResourceByID(kMenuBarListType, 0, true);
    // A structure without a list is an ordinary one with no bars, so this succeeds where the
    // damaged list gave an error.
    EXPECT_EQ(LoadStructureMenuBars(), noErr);
    EXPECT_EQ(StructureMenuBarCount(), 0);

    // Bar 1 sound with a short menu, a missing one and a sound one; bar 2 too short
    // for its count; bar 3's resource missing.
    PutStoredBars({ StoredBar { { 300, 301, 302 } }, StoredBar { { 302 } } }, { { 302, Named("Fine") } });
    // (native order: the templates refuse data shorter than their counts)
    auto putNative = [](ResType type, int16_t id, int16_t count, int32_t size) {
        // Replaces the resource with a zeroed block that holds nothing but its count, in the
        // machine's own byte order. A failed assertion in here leaves the lambda only, and the
        // test goes on.
        PseudoRemoveResourceByID(type, id, true);
        Handle h = TbHandleNewZeroed(size);
        std::memcpy(*h, &count, 2);
        ASSERT_EQ(noErr, PseudoAddResource(h, type, id));
    };
    // Two menus need 12 + 6 * 2 = 24 bytes, and this block has 23: one byte short is enough to
    // refuse the bar.
    putNative(kMenuBarType, 129, 2, 12 + 6 * 2 - 1);
    // One item needs 24 + 86 = 110 bytes, and this block has 109.
    putNative(kStoredMenuType, 300, 1, 24 + 85);
    PutStored(kMenuBarListType, 0, menutest::BarListBytes({ 128, 129, 130 }));
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_EQ(StructureMenuBarCount(), 3);
    // Menus that cannot be loaded do not stop their bar. They leave empty places, so the sound
    // menu is still found at position 3 and does not move up to 1.
    ASSERT_NE(LoadMenuBar(1, false), nullptr);
    EXPECT_EQ(LoadedBarMenu(1, 1), nullptr) << "a menu shorter than its items";
    EXPECT_EQ(LoadedBarMenu(1, 2), nullptr) << "a missing menu";
    ASSERT_NE(LoadedBarMenu(1, 3), nullptr);
    EXPECT_EQ(LoadedBarMenu(1, 3)->title, "Fine");
    // Counts the menus really loaded, not the three places of the bar.
    EXPECT_EQ(LoadedMenuCount(), 1);
    EXPECT_EQ(LoadMenuBar(2, false), nullptr) << "a bar shorter than its menus";
    EXPECT_EQ(LoadMenuBar(3, false), nullptr) << "a missing bar";
    // Bar numbers run from 1 to the count, here 3, so 0 and 4 are just outside on either side.
    EXPECT_EQ(LoadMenuBar(0, false), nullptr);
    EXPECT_EQ(LoadMenuBar(4, false), nullptr);
}

// An id is the lowest free one from 2500 up: after 2500, 2501 and 2502 are taken and 2501 is given
// back, the next request gets 2501 and not 2503. A result of 0 means that none is left.
TEST_F(ProcessMenuBarsTest, MenuIdsAreTheFirstFreeBitAndNeverShared)
{
    EXPECT_EQ(AllocateMenuId(), 2500);
    EXPECT_EQ(AllocateMenuId(), 2501);
    EXPECT_EQ(AllocateMenuId(), 2502);
    FreeMenuId(2501);
    EXPECT_EQ(AllocateMenuId(), 2501);
    // The calls in the condition do the work: they use up every id until 0 comes back, so the body
    // stays empty.
    while (AllocateMenuId() != 0) {
    }
    EXPECT_EQ(AllocateMenuId(), 0) << "all 4,096 in use";

    // With no id free the menu is not loaded; the bar is, without it.
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Named("Orders") } });
    ASSERT_EQ(noErr, LoadStructureMenuBars()); // the tables start afresh
    while (AllocateMenuId() != 0) {
    }
    // The bar is loaded although its only menu found no id, so a caller must be ready for a loaded
    // bar with an empty place.
    ASSERT_NE(LoadMenuBar(1, false), nullptr);
    EXPECT_EQ(LoadedBarMenu(1, 1), nullptr);
    EXPECT_EQ(LoadedMenuCount(), 0);
    // Unloaded first, because a second load of a loaded bar would return the same working copy,
    // still without its menu.
    UnloadMenuBar(1);
    // The only free id at this point, so the menu loaded next has to get exactly this one.
    FreeMenuId(2600);
    ASSERT_NE(LoadMenuBar(1, false), nullptr);
    ASSERT_NE(LoadedBarMenu(1, 1), nullptr);
    EXPECT_EQ(LoadedBarMenu(1, 1)->id, 2600);
}

// Process bar 1 with three menus, form bar 2 with two.
class NumberedBars : public ProcessMenuBarsTest {
protected:
    // The shown application menus are then A, B and C at positions 1 to 3 from the process bar,
    // followed by D and E at positions 4 and 5 from the form bar. The tests below count on this
    // numbering.
    void SetUp() override
    {
        PutStoredBars({ StoredBar { { 300, 301, 302 } }, StoredBar { { 303, 304 } } },
                      { { 300, Named("A", 2) }, { 301, Named("B", 2) }, { 302, Named("C") }, { 303, Named("D", 3) },
                        { 304, Named("E") } });
        ASSERT_EQ(noErr, LoadStructureMenuBars());
        ASSERT_TRUE(SetProcessMenuBarNumber(1));
        InstallProcessMenuBar();
        SetFormMenuBar(2);
    }
};

// A menu may be named by its position over both bars, by its position within the form bar, or by
// its id; all three are turned into the position over both bars, or 0 when nothing matches.
TEST_F(NumberedBars, MenuReferencesAndPositions)
{
    ASSERT_EQ(CurrentMenuState().formBar, 2);
    const int16_t b = LoadedBarMenu(1, 2)->id, d = LoadedBarMenu(2, 1)->id;
    // Numbers from 2049 on count within the form bar: 2049 is its first menu, which comes after
    // the three of the process bar, so 3 + 1 = 4. 2050 gives 5, and 2051 gives 0 because that bar
    // has only two menus.
    const struct {
        int32_t ref;
        int16_t position;
    } cases[] = {
        { 0, 0 }, { 1, 1 }, { 5, 5 }, { 6, 0 }, { 100, 0 },
        { 2049, 4 }, { 2050, 5 }, { 2051, 0 },
        { 101, 0 }, // not a position: an id, and no shown menu has it
        { b, 2 }, { d, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveMenuNumber(c.ref), c.position) << c.ref;

    // The way back, from a position to a bar and a place in it: position 4 is past the three menus
    // of bar 1, so it is menu 4 - 3 = 1 of bar 2.
    const struct {
        int16_t position, bar, inBar;
    } splits[] = { { 2, 1, 2 }, { 3, 1, 3 }, { 4, 2, 1 }, { 5, 2, 2 }, { 6, 0, 0 }, { 0, 0, 0 } };
    for (const auto& s : splits) {
        // Starts at a value no row expects, so the rows that want 0 also prove that the place is
        // written for a position outside the bars.
        int16_t inBar = -1;
        EXPECT_EQ(SplitMenuPosition(s.position, &inBar), s.bar) << s.position;
        EXPECT_EQ(inBar, s.inBar) << s.position;
    }

    // An application item's command, with or without the 1000 of application items.
    StoredMenuItem item;
    bool found = false;
    // The upper half of a command is the menu's id and the lower half the item; 1002 and 2 both
    // mean item 2.
    for (int32_t low : { 1002, 2 }) {
        ASSERT_TRUE(FindApplicationItem(int32_t(d) << 16 | low, &item, &found)) << low;
        EXPECT_TRUE(found);
        EXPECT_EQ(Text(item.text), "D 2");
    }
    // Two answers in one call: the result says whether the menu is one of the application's, and
    // the flag whether it has that item. Here 1009 means item 9 of a menu with three items, so the
    // menu is known and the item is not.
    EXPECT_TRUE(FindApplicationItem(int32_t(d) << 16 | 1009, &item, &found));
    EXPECT_FALSE(found) << "the menu has three items";
    EXPECT_FALSE(FindApplicationItem(1400 << 16 | 1, &item, &found)) << "a system menu";

    // A form bar whose menus are out: positions past the process bar go.
    SetFormMenuBar(0);
    // The id in d was read while the form bar was loaded, so the same number can be tried again
    // now that its menu is gone. Position 3 belongs to the process bar and still resolves.
    EXPECT_EQ(ResolveMenuNumber(4), 0);
    EXPECT_EQ(ResolveMenuNumber(d), 0);
    EXPECT_EQ(ResolveMenuNumber(3), 3);
    EXPECT_EQ(TbMenuFindById(d), nullptr) << "the form bar's menus left the list";
    EXPECT_EQ(LoadedMenuBar(2), nullptr) << "and the form bar was unloaded";
}

TEST_F(ProcessMenuBarsTest, TheSystemEditMenuGoesWhereTheBarsFirstMenuSays)
{
    // The ids of the bar's menus are handed out at load and cannot be written in the table. These
    // negative numbers hold their places, and the loop puts the real ids in: -1 stands for the
    // bar's menu 1.
    constexpr int16_t kFirst = -1, kSecond = -2; // the bar's menus
    // With the flag set, menu 1500 is not added at all. Without it the first title decides: after
    // a first menu called "Edit" the system's menu comes second, and before any other first menu
    // it comes ahead of the bar's own.
    const struct {
        const char* what;
        int16_t editFlag;
        const char* firstTitle;
        std::vector<int16_t> order;
    } cases[] = {
        { "the bar has its own Edit menu", 1, "Edit", { kSystemFirstMenuId, kFirst, kSecond } },
        { "a first menu titled as the Edit menu", 0, "Edit", { kSystemFirstMenuId, kFirst, 1500, kSecond } },
        { "any other first menu", 0, "Orders", { kSystemFirstMenuId, 1500, kFirst, kSecond } },
    };
    for (const auto& c : cases) {
        PutStoredBars({ StoredBar { { 300, 301 }, c.editFlag } }, { { 300, Named(c.firstTitle) }, { 301, Named("Reports") } });
        // Every case stores a different bar under the same number, so the tables are loaded again
        // and the menu list is emptied before each one.
        ASSERT_EQ(noErr, LoadStructureMenuBars());
        TbMenuBarClear();
        ASSERT_TRUE(SetProcessMenuBarNumber(1));
        InstallProcessMenuBar();
        std::vector<int16_t> expected;
        for (int16_t n : c.order)
            expected.push_back(n < 0 ? LoadedBarMenu(1, int16_t(-n))->id : n);
        EXPECT_EQ(Shown(), expected) << c.what;
        RemoveProcessMenuBars();
        EXPECT_EQ(LoadedMenuBar(1), nullptr) << c.what;
    }
}

// A new bar object starts with one use. Retain and Release return the count they leave, and 0 for
// a null bar; the release that reaches 0 also ends the object.
TEST_F(ProcessMenuBarsTest, UseCountsOfBarsAndMenus)
{
    EXPECT_EQ(V7QMenuBar::Retain(nullptr), 0);
    EXPECT_EQ(V7QMenuBar::Release(nullptr), 0);
    V7QMenuBar* single = new V7QMenuBar(0);
    TbMenuList* list = single->MenuList();
    ASSERT_TRUE(TbMenuListIsLive(list));
    EXPECT_EQ(V7QMenuBar::Retain(single), 2);
    EXPECT_EQ(V7QMenuBar::Release(single), 1);
    EXPECT_EQ(V7QMenuBar::Release(single), 0);
    // After the last release only the list's address is used, and only to ask whether such a list
    // is still live; the bar itself must not be touched any more.
    EXPECT_FALSE(TbMenuListIsLive(list)) << "the bar went with its own list";

    // A bar of the current list borrows it; a copy holds the same menus in a list of
    // its own.
    TbMenu* menu = TbMenuNew(7, nullptr);
    TbMenuInsert(menu, 0);
    V7QMenuBar* borrowed = new V7QMenuBar(2);
    V7QMenuBar* copy = new V7QMenuBar(1);
    EXPECT_TRUE(borrowed->IsCurrent());
    EXPECT_FALSE(copy->IsCurrent());
    EXPECT_EQ(IdsOf(copy), (std::vector<int16_t> { 7 }));
    copy->Clear();
    EXPECT_EQ(Shown(), (std::vector<int16_t> { 7 })) << "a copy's change stays its own";
    V7QMenuBar::Release(copy);
    V7QMenuBar::Release(borrowed);
    EXPECT_EQ(Shown(), (std::vector<int16_t> { 7 })) << "the borrowed list is still there";
    TbMenuDispose(menu);

    // Loading a bar twice gives its one working copy twice; one unload keeps its menus.
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Named("Orders") } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    Handle first = LoadMenuBar(1, false);
    Handle second = LoadMenuBar(1, false);
    ASSERT_NE(first, nullptr);
    // The same handle twice, with the uses counted on it: the bar and each of its menus stand at
    // 2, and each unload takes one off both.
    EXPECT_EQ(first, second);
    EXPECT_EQ(StoredBarUseCount(first), 2);
    EXPECT_EQ(StoredMenuUseCount(LoadedBarMenuCopy(1, 1)), 2);
    TbMenu* orders = LoadedBarMenu(1, 1);
    TbMenuInsert(orders, 0);
    UnloadMenuBar(1);
    EXPECT_EQ(LoadedMenuBar(1), first);
    EXPECT_EQ(StoredBarUseCount(first), 1);
    EXPECT_EQ(LoadedBarMenu(1, 1), orders);
    EXPECT_EQ(TbMenuFindById(orders->id), orders);
    // Read before the last unload, because the menu must not be used after it; the id is needed
    // for the two checks that follow.
    const int16_t id = orders->id;
    UnloadMenuBar(1);
    EXPECT_EQ(LoadedMenuBar(1), nullptr);
    EXPECT_EQ(LoadedMenuCount(), 0);
    EXPECT_EQ(TbMenuFindById(id), nullptr) << "the last unload took the menu out of the list";
    EXPECT_EQ(AllocateMenuId(), id) << "and gave its id back";
}

// Two lists hold the bar's menus here, the current one and a copy in an object of its own. Closing
// the structure must clear both, or the copy would be left with menus that no longer exist.
TEST_F(ProcessMenuBarsTest, TheStructuresClosingTakesItsMenusOffEveryList)
{
    PutStoredBars({ StoredBar { { 300, 301 } } }, { { 300, Named("Orders") }, { 301, Named("Reports") } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_TRUE(SetProcessMenuBarNumber(1));
    InstallProcessMenuBar();
    V7QMenuBar* other = new V7QMenuBar(1); // another list holding the same menus
    // The system's first menu and the two of the bar.
    ASSERT_EQ(Shown().size(), 3u);
    ReleaseStructureMenuBars();
    EXPECT_EQ(Shown(), (std::vector<int16_t> { kSystemFirstMenuId }));
    EXPECT_EQ(IdsOf(other), (std::vector<int16_t> { kSystemFirstMenuId }));
    EXPECT_EQ(CurrentMenuState().processBar, 0);
    EXPECT_EQ(StructureMenuBarCount(), 0);
    V7QMenuBar::Release(other);
}

// A command has the menu's id in its upper 16 bits and the item in the lower 16, so Quit is 1400 *
// 65536 + 11.
TEST_F(ProcessMenuBarsTest, SystemMenuCommandsFindTheirMenus)
{
    const int32_t quit = 1400 << 16 | 11;
    // An item past the menu's end or an unknown menu gives no menu, but the item number is still
    // reported, as with 12 and 1. A command with nothing in its upper half, such as 7, gives 0 for
    // both.
    const struct {
        int32_t command;
        int16_t menu, item;
    } cases[] = {
        { quit, 1400, 11 }, { 141 << 16 | 1, 141, 1 }, { 1601 << 16 | 1, 1601, 1 },
        { 1400 << 16 | 0, 0, 0 }, { 1400 << 16 | 12, 0, 12 }, { 999 << 16 | 1, 0, 1 }, { 7, 0, 0 },
    };
    for (const auto& c : cases) {
        int16_t item = -1;
        TbMenu* menu = FindMenuForCommand(c.command, &item);
        EXPECT_EQ(menu ? menu->id : 0, c.menu) << c.command;
        EXPECT_EQ(item, c.item) << c.command;
    }
    EXPECT_TRUE(IsMenuCommandEnabled(quit));
    EnableMenuCommand(quit, false);
    EXPECT_FALSE(IsMenuCommandEnabled(quit));
    EnableMenuCommand(quit, true);
    CheckMenuCommand(quit, true);
    EXPECT_EQ(TbMenuItemGetMark(StandardMenu(1400), 11), kTbMenuCheckMark);
    const uint8_t text[] = { 4, 'E', 'x', 'i', 't' };
    SetMenuCommandText(quit, text);
    EXPECT_EQ(ItemText(StandardMenu(1400), 11), "Exit");
    // A command whose menu does not exist reads as disabled, so a caller need not look for the
    // menu first.
    EXPECT_FALSE(IsMenuCommandEnabled(999 << 16 | 1));
}

// Extra data is tied to a resource by a type made from the letters F and i and the owner's id in
// the low 16 bits. It can therefore be reached through the owner's handle or directly by that type
// and its number.
TEST_F(ProcessMenuBarsTest, CompanionResourcesLiveBesideTheirResource)
{
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Named("Orders") } });
    Handle bar = PseudoGetResource(kMenuBarType, 128, true);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(CompanionResourceType(128), ResType('F') << 24 | ResType('i') << 16 | 128);
    EXPECT_EQ(GetCompanionResource(bar, 5), nullptr);
    Handle data = TbHandleNew(3);
    std::memcpy(*data, "abc", 3);
    ASSERT_EQ(noErr, AddCompanionResource(bar, 5, data));
    Handle again = GetCompanionResource(bar, 5);
    ASSERT_NE(again, nullptr);
    // The block is three characters without a terminator, so the length is given.
    EXPECT_EQ(std::string(*again, 3), "abc");
    EXPECT_EQ(PseudoGetResource(CompanionResourceType(128), 5, true), again);
    RemoveCompanionResource(bar, 5);
    EXPECT_EQ(GetCompanionResource(bar, 5), nullptr);
    // With no owner there is nothing to find, and the answer is null, as for a number that was not
    // stored.
    EXPECT_EQ(GetCompanionResource(nullptr, 5), nullptr);
}

// The entry's action states reach the shown items bound to an action: 0 disables, 1
// enables, 255 leaves the item as it is; items without an action are left alone.
TEST_F(ProcessMenuBarsTest, ActionStatesEnableAndDisableTheItemsBoundToThem)
{
    Item next { "Next", "" }, previous { "Previous", "" }, quit { "Quit", "" }, plain { "Plain", "" };
    next.action = 3;
    previous.action = 4;
    quit.action = 27;
    previous.flags = 0; // stored disabled
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Menu { "Records", { next, previous, quit, plain } } } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_TRUE(SetProcessMenuBarNumber(1));
    InstallProcessMenuBar();
    TbMenu* menu = LoadedBarMenu(1, 1);
    ASSERT_NE(menu, nullptr);
    // Taken before the states are applied, so the two items that must not change are compared with
    // what they really were and not with an assumed state.
    const bool quitBefore = TbMenuItemIsEnabled(menu, 3), plainBefore = TbMenuItemIsEnabled(menu, 4);
    // Indexed by action code: entry 3 is for the item whose action is 3. The fill with 255 makes
    // every action one to leave alone, and the lines after it set only those under test.
    uint8_t states[34];
    std::memset(states, 255, sizeof states);
    states[3] = 0;
    states[4] = 1;
    states[6] = 0; // no item carries it
    ApplyActionStatesToShownMenus(states);
    EXPECT_FALSE(TbMenuItemIsEnabled(menu, 1)) << "next record disabled";
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 2)) << "previous record enabled";
    EXPECT_EQ(TbMenuItemIsEnabled(menu, 3), quitBefore) << "255: as it was";
    EXPECT_EQ(TbMenuItemIsEnabled(menu, 4), plainBefore);
}

// Around a modal dialog the application bar keeps the items whose standard action the
// dialog may use; the others it had enabled are dimmed and given back after, and an
// item that was dimmed before stays dimmed.
TEST_F(ProcessMenuBarsTest, ADialogDimsTheApplicationBarAndGivesItBack)
{
    Item cut { "Cut", "" }, quit { "Quit", "" }, plain { "Plain", "" }, off { "Off", "" };
    cut.action = 18;
    quit.action = 27;
    off.flags = 0; // stored disabled
    PutStoredBars({ StoredBar { { 300, 301 } } },
                  { { 300, Menu { "Records", { cut, quit, plain, off } } }, { 301, Named("Reports") } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_TRUE(SetProcessMenuBarNumber(1));
    InstallProcessMenuBar();
    TbMenu* records = LoadedBarMenu(1, 1);
    TbMenu* reports = LoadedBarMenu(1, 2);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(reports, nullptr);
    // One digit per item in bar order, the four of Records and then the one of Reports. "11101"
    // therefore means that only the item Off, stored disabled, is dimmed.
    auto states = [&] {
        std::string s;
        for (TbMenu* m : { records, reports })
            for (int16_t i = 1; i <= TbMenuItemCount(m); ++i)
                s += TbMenuItemIsEnabled(m, i) ? '1' : '0';
        return s;
    };
    ASSERT_EQ(states(), "11101");

    // In the first case Cut and Quit keep their state, since their actions are left at 255; Plain
    // and the item of Reports have no action and are dimmed, which gives "11000". Setting Quit's
    // action to 0 dims it as well, "10000". Excepting Reports keeps its item on, "11001".
    const struct {
        const char* what;
        int16_t except;
        int leaveQuit; // the state the dialog gives Quit's action
        const char* during;
    } cases[] = {
        { "actions the dialog leaves stay", 0, 255, "11000" },
        { "an action the dialog sets is dimmed too", 0, 0, "10000" },
        { "the menu excepted keeps its items", reports->id, 255, "11001" },
    };
    for (const auto& c : cases) {
        uint8_t dialogStates[34];
        std::memset(dialogStates, 255, sizeof dialogStates);
        dialogStates[27] = uint8_t(c.leaveQuit);
        // The result is what RestoreAfterDialog needs to undo the dimming, so it has to be kept
        // for as long as the dialog is open. Off must not be switched on by it, which the check
        // after the restore holds.
        const std::vector<SavedBarItem> saved = DisableForDialog(c.except, dialogStates);
        EXPECT_EQ(states(), c.during) << c.what;
        RestoreAfterDialog(saved);
        EXPECT_EQ(states(), "11101") << c.what << ": given back, the item dimmed before still dimmed";
    }
    // A saved entry past the bar's menus is skipped.
    RestoreAfterDialog({ { 3, 1 }, { 0, 1 }, { 1, 99 } });
    // The three entries are menu 3 of a bar with two, menu 0, and item 99 of a menu with four
    // items; none of them may change a state.
    EXPECT_EQ(states(), "11101");
}

// Record entry's command keys: the shown item whose key it is, typed with the
// command key as a letter or as its control character.
TEST_F(ProcessMenuBarsTest, ACommandKeyNamesTheItemThatHasIt)
{
    Item find { "Find", "" };
    find.key = 'K';
    find.flags = kStoredItemEnabled | kStoredItemHasKey;
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Menu { "Records", { Item { "First", "" }, find } } } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_TRUE(SetProcessMenuBarNumber(1));
    InstallProcessMenuBar();
    StartProcessMenuBars();
    // The menu's id is only known once it is loaded, so the expected command is asked of the
    // toolbox and not written out.
    const int32_t expected = TbMenuKey('K');
    ASSERT_NE(expected, 0) << "the shown item has the key";
    struct Case {
        const char* name;
        uint32_t character;
        uint16_t modifiers;
        int32_t command;
    };
    // The key is stored as 'K' but is found for a typed 'k'. Control-K arrives as 11, the letter's
    // code 75 less 64, and must lead to the same command. Without the command modifier the letter
    // is ordinary typing and gives 0.
    const Case cases[] = {
        { "command-k", 'k', kModifierCommand, expected },
        { "control-k as its control character", 11, kModifierCommand, expected },
        { "k without the command key", 'k', 0, 0 },
        { "a key no item has", 'q', kModifierCommand, 0 },
    };
    for (const Case& c : cases) {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = c.character;
        e.modifiers = c.modifiers;
        EXPECT_EQ(TheEntryServices().MenuCommandOfKey(e), c.command) << c.name;
    }
    StopProcessMenuBars();
}

// Kept outside the test because the callback that fills it captures nothing. The test empties it
// before use.
std::vector<std::string> gRan;

TEST_F(NumberedBars, ChosenItemsRunTheirMethodOrLeave)
{
    DatabaseServices saved = gDatabaseServices;
    gRan.clear();
    // Every method exists except M_Gone, so one item can name a method that is missing while the
    // others stay runnable.
    gDatabaseServices.MethodExists = [](const std::string& name) { return name != "M_Gone"; };
    gDatabaseServices.RunProjectMethod = [](const std::string& name) { gRan.push_back(name); };
    // Menu A of bar 1 again, with items that name methods, one that does not and one
    // whose standard action is the system's.
    Item run { "Run", "M_Orders" }, gone { "Gone", "M_Gone" }, action { "Copy", "" }, leave { "Leave", "" };
    Item leaveByAction { "Back", "" }, quit { "Quit", "" };
    action.action = 5;
    leaveByAction.action = 25;
    quit.action = 27;
    // The fixture has already installed its own two bars. They are removed and released before
    // another bar 1 is stored, so that none of the old menus stays in the list.
    RemoveProcessMenuBars();
    ReleaseStructureMenuBars();
    PutStoredBars({ StoredBar { { 300 } } }, { { 300, Menu { "A", { run, gone, action, leave, leaveByAction, quit } } } });
    ASSERT_EQ(noErr, LoadStructureMenuBars());
    ASSERT_TRUE(SetProcessMenuBarNumber(1));
    InstallProcessMenuBar();
    const int32_t a = int32_t(LoadedBarMenu(1, 1)->id) << 16;
    // True means that the command was dealt with, even when nothing ran: a missing method and an
    // item that does not exist count as well. False hands the command back to the caller.
    EXPECT_TRUE(RunApplicationMenuCommand(a | 1001));
    EXPECT_TRUE(RunApplicationMenuCommand(a | 2)) << "a method that is not there: nothing runs";
    EXPECT_TRUE(RunApplicationMenuCommand(a | 9)) << "no such item: nothing happens";
    EXPECT_EQ(gRan, (std::vector<std::string> { "M_Orders" }));
    EXPECT_FALSE(RunApplicationMenuCommand(a | 3)) << "the system's action is left to the caller";
    EXPECT_FALSE(RunApplicationMenuCommand(1400 << 16 | 11)) << "not an application menu";
    // Without design access (no structure is open here) leaving the application quits;
    // Quit (27, the code the system's Quit items and FindQuitCommand use) quits too.
    for (const int16_t item : { 4, 5, 6 }) {
        // Cleared on every pass, so that each item has to set the flag itself and cannot pass on
        // the one before it.
        AppFlags().quitRequested = false;
        EXPECT_TRUE(RunApplicationMenuCommand(a | item)) << item;
        EXPECT_TRUE(AppFlags().quitRequested) << item;
    }
    AppFlags().quitRequested = false;
    // The code of an action and its place in the pop-up are different numbers: code 27 stands at
    // place 25, and the two functions must undo each other.
    EXPECT_EQ(StandardActionPosition(27), 25) << "the pop-up's last entry is Quit";
    EXPECT_EQ(StandardActionAtPosition(25), 27);
    gDatabaseServices = saved;
}

// The same structure under a running scheduler: processes 1 and 2.
class ProcessMenuBarsRunning : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        // Made only after the scheduler is set up, and let go before it is taken down. A plain
        // member would be built before SetUp and outlive TearDown, hence the pointer.
        structure = std::make_unique<StructureWithBars>();
        PutStoredBars({ StoredBar { { 300 } }, StoredBar { { 301 } } }, { { 300, Named("Orders") }, { 301, Named("Reports") } });
        ASSERT_EQ(noErr, LoadStructureMenuBars());
    }
    void TearDown() override
    {
        structure.reset();
        SchedulerFixture::TearDown();
    }
    std::unique_ptr<StructureWithBars> structure;
};

// Written by the process bodies and read by the tests, which compare the order of the entries;
// each test that uses it empties it first.
std::vector<std::string> gLog;
// Lets process 2 hand the list of its own bar to the test, which looks at it after the rounds have
// run.
TbMenuList* gListOf2 = nullptr;

// Process 1 is on screen while process 2 sets and installs its bar. The work must go into process
// 2's own list and reach the screen only when that process is shown.
TEST_F(ProcessMenuBarsRunning, ACallForAProcessNotOnScreenChangesItsOwnList)
{
    gLog.clear();
    ASSERT_NE(NewProcess(schedtest::YieldForever, 1, 0, true), 0);
    ShowProcessMenuBar(1);
    ASSERT_EQ(Sched().shownMenuBarProcess, 1);
    TbMenuList* screen = TbMenuBarGetCurrent();
    TbMenu* mark = TbMenuNew(42, nullptr);
    // A menu put only in the list on screen. Finding just id 42 there afterwards proves that
    // process 2 neither added a menu to that list nor emptied it.
    TbMenuInsert(mark, 0);
    ASSERT_NE(NewProcess(
                  [] {
                      YieldProcess(); // alive from its second slice on
                      gLog.push_back(ShowsProcessMenuBar() ? "shown" : "not shown");
                      SetProcessMenuBarNumber(1);
                      InstallProcessMenuBar();
                      // Read right after the install in the process itself, since the list wanted
                      // is the one of the process that is running.
                      gListOf2 = GetProcessMenuBar(CurrentProcessNumber())->MenuList();
                      schedtest::YieldForever();
                  },
                  1, 0, true),
              0);
    Rounds(2);
    EXPECT_EQ(gLog, (std::vector<std::string> { "not shown" }));
    EXPECT_EQ(TbMenuBarGetCurrent(), screen) << "the screen's list is the one it was";
    EXPECT_EQ(Shown(), (std::vector<int16_t> { 42 }));
    ASSERT_NE(gListOf2, nullptr);
    ASSERT_NE(gListOf2, screen);
    EXPECT_EQ(TbMenuListCount(gListOf2), 2) << "the system's first menu and the bar's one";
    // Shown now: process 2's own list is what the strip shows.
    ShowProcessMenuBar(2);
    // Showing a process changes which list is current; the menus are not copied into the old one.
    EXPECT_EQ(TbMenuBarGetCurrent(), gListOf2);
    EXPECT_EQ(Shown(), (std::vector<int16_t> { kSystemFirstMenuId, LoadedBarMenu(1, 1)->id }));
    TbMenuDispose(mark);
}

// The loading flag holds back other processes but not its holder. A takes it, loads a bar and
// keeps the flag over several slices; B's load must wait until A lets go.
TEST_F(ProcessMenuBarsRunning, TheLoadingFlagsHolderGoesThroughAndOthersWait)
{
    gLog.clear();
    ASSERT_NE(NewProcess(
                  [] {
                      YieldProcess();
                      TakeMenuLoadingFlag();
                      gLog.push_back("A holds");
                      if (LoadMenuBar(1, false))
                          gLog.push_back("A loaded 1");
                      // Gives B its turns while the flag is still held. Without them A would
                      // release the flag before B had asked, and the waiting would never be seen.
                      for (int i = 0; i < 3; ++i)
                          YieldProcess();
                      gLog.push_back("A releases");
                      ReleaseMenuLoadingFlag();
                      schedtest::YieldForever();
                  },
                  1, 0, true),
              0);
    ASSERT_NE(NewProcess(
                  [] {
                      YieldProcess();
                      gLog.push_back("B asks");
                      // The call itself waits, so its log entry can appear only after A's release,
                      // although B asked before it.
                      if (LoadMenuBar(2, false))
                          gLog.push_back("B loaded 2");
                      schedtest::YieldForever();
                  },
                  1, 0, true),
              0);
    Rounds(10, 40);
    EXPECT_EQ(gLog, (std::vector<std::string> { "A holds", "A loaded 1", "B asks", "A releases", "B loaded 2" }));
    // 0 stands for no holder: B's load must not leave the flag taken once it has finished.
    EXPECT_EQ(MenuLoadingFlagHolder(), 0);
}

} // namespace
