// The standard bars built from the shipped MENU resources, and shown through
// InstallMenuBar as the program shows them.
#include "app/StandardMenuBars.h"

#include "app/ApplicationWindowLoop.h"

#include "app/GlobalInit.h"
#include "app/HelpMenu.h"
#include "app/ToolboxStart.h"
#include "support/services/ListServices.h"
#include "support/windows/WindowChores.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Lists the menu ids a slot's bar was defined with, in entry order, taking either the bar's own
// menus or its submenus. An empty slot gives { -1 }, which can't be mistaken for a bar without
// matching entries. An entry whose menu is null gives 0 and so keeps its place in the list.
std::vector<int16_t> BarMenus(int16_t slot, bool submenus = false)
{
    std::vector<int16_t> ids;
    V7QMenuBar* bar = MenuBarOfSlot(slot);
    if (!bar)
        return { -1 };
    const StandardMenuDefinition& d = bar->Definition();
    for (int16_t i = 0; i < d.count; ++i)
        if (d.entries[size_t(i)].submenu == submenus)
            ids.push_back(d.entries[size_t(i)].menu ? d.entries[size_t(i)].menu->id : int16_t(0));
    return ids;
}

// Reads the menu bar itself instead of a slot's definition, so it shows the effect of
// InstallMenuBar. Indexes start at 1 and the walk ends at the first null.
std::vector<int16_t> ShownMenus()
{
    std::vector<int16_t> ids;
    for (int16_t i = 1; TbMenuAtIndex(i); ++i)
        ids.push_back(TbMenuAtIndex(i)->id);
    return ids;
}

// The text comes back as a Pascal string: byte 0 holds the length and the characters follow.
// Zeroing the buffer first makes an item that writes nothing read as empty.
std::string ItemText(TbMenu* menu, int16_t item)
{
    Str255 text = {};
    TbMenuItemGetText(menu, item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class StandardMenuBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current resource file is state shared by the whole process. The tests open and
        // select other files, so the selection is kept here and put back in TearDown.
        m_saved = TbResFileGetCurrent();
        InstallStandardMenuBars();
    }
    void TearDown() override
    {
        // The bars are released before CloseProgramResourceFiles closes the files their menus were
        // read from.
        ReleaseStandardMenuBars();
        TbMenuBarClear();
        CloseProgramResourceFiles();
        // One test points this at a TempDir local to its body, which is already destroyed when
        // TearDown runs, so the setting must not reach the next test.
        SetProgramShareFolder("");
        TheListServices() = ListServices {};
        if (m_saved != kTbResNoFile)
            TbResFileSetCurrent(m_saved);
    }
    int16_t m_saved = kTbResNoFile;
};

TEST_F(StandardMenuBarsTest, TheSixBarsFromTheShippedMenus)
{
    OpenProgramResourceFiles();
    ASSERT_GE(ApplicationResFileRef(), 0);
    ASSERT_NE(TbResourceGet("MENU"_os, 1400), nullptr) << "the shipped resources hold the menus";
    InitHelpMenu();
    GlobalInitHooksInUse().buildStandardMenuBars();

    EXPECT_EQ(BarMenus(1), (std::vector<int16_t> { 1, 1700, 1701, 1702, 1703, 1800, 1801, 1601 }));
    EXPECT_EQ(BarMenus(2), (std::vector<int16_t> { 1, 1400, 1500, 1501, 1502, 1600, 1601 }));
    EXPECT_EQ(BarMenus(3), (std::vector<int16_t> { 1, 1400, 1500, 1501, 1502, 1600, 289, 288, 1601 }));
    EXPECT_EQ(BarMenus(3, true), (std::vector<int16_t> { 105, 106, 109, 107, kFontSubmenuId }));
    EXPECT_EQ(BarMenus(4), (std::vector<int16_t> { 1, 1400, 1500, 1501, 1502, 1600, 300, 1601 }));
    // Bars 5 and 6 differ only in their second menu.
    EXPECT_EQ(BarMenus(5), (std::vector<int16_t> { 1, 331, 332, kFontMenuId, 282 }));
    EXPECT_EQ(BarMenus(6), (std::vector<int16_t> { 1, 333, 332, kFontMenuId, 282 }));
    for (int16_t slot = 7; slot <= kMenuBarSlots; ++slot)
        EXPECT_EQ(MenuBarOfSlot(slot), nullptr) << slot;
    EXPECT_TRUE(ShownMenus().empty()) << "no bar shows until one is installed";

    // The first menu, the font menu and the substitution of the File menu.
    TbMenu* first = MenuBarOfSlot(2)->Definition().entries[0].menu;
    EXPECT_EQ(ItemText(first, 1), "About 7Q...");
    TbMenu* fonts = MenuBarOfSlot(5)->Definition().entries[3].menu;
    // The font menu is expected to hold one item for each table entry not marked fixed. The number
    // is counted from the table because it depends on the fonts present, and the assertion above
    // zero keeps an empty table from matching an empty menu.
    size_t families = 0;
    for (const TbFontEntry& f : TbFontTable())
        families += f.fixed ? 0 : 1;
    ASSERT_GT(families, 0u);
    EXPECT_EQ(size_t(TbMenuItemCount(fonts)), families);
    TbMenu* runFile = MenuBarOfSlot(1)->Definition().entries[1].menu;
    EXPECT_EQ(ItemText(runFile, 7), "Flush 7Q Data");
    EXPECT_EQ(ItemText(runFile, 16), "Quit");
    TbMenu* special = KeptMenu(1801);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(TbMenuItemCount(special), 3) << "no separator ends the Special menu over nothing";
    EXPECT_EQ(ItemText(special, 3), "Chart...");
    TbMenu* object = KeptMenu(288);
    ASSERT_NE(object, nullptr);
    // On an item with this key the mark is the id of the attached submenu, not a check mark: item
    // 1 leads to menu 101.
    EXPECT_EQ(TbMenuItemGetKey(object, 1), kTbMenuKeySubmenu);
    EXPECT_EQ(TbMenuItemGetMark(object, 1), 101);
    EXPECT_EQ(TbMenuItemGetMark(object, 4), 108);

    // InstallMenuBar shows bar 5, the Help menu last; its command keys answer.
    InstallMenuBar(5);
    EXPECT_EQ(ShownMenus(), (std::vector<int16_t> { 1, 331, 332, kFontMenuId, 282, kHelpMenuId }));
    // A menu command carries the menu id in the high 16 bits and the item number in the low 16, so
    // item 1 of menu 331 is 331 * 65536 + 1 = 21692417.
    EXPECT_EQ(TbMenuKey('s'), 331 << 16 | 1);
    InstallMenuBar(2);
    EXPECT_EQ(ShownMenus(), (std::vector<int16_t> { 1, 1400, 1500, 1501, 1502, 1600, 1601, kHelpMenuId }));
    // Attached submenus count for command keys: "Database..." of 141 has N.
    EXPECT_EQ(TbMenuKey('N'), 141 << 16 | 1);

    // Built again (a new start in the same run): one set of bars, not two.
    GlobalInitHooksInUse().buildStandardMenuBars();
    EXPECT_EQ(BarMenus(5), (std::vector<int16_t> { 1, 331, 332, kFontMenuId, 282 }));
}

TEST_F(StandardMenuBarsTest, AMissingMenuStillGivesTheSlotABar)
{
    testsupport::TempDir share;
    // The test removes a resource, so it works on a copy and leaves the shipped file as it is.
    std::filesystem::copy_file(testsupport::ShareDir() / "Res7Q.RSR", share / "Res7Q.RSR");
    const int16_t ref = TbResFileOpenByName((share / "Res7Q.RSR").string());
    ASSERT_GE(ref, 0);
    TbResFileSetCurrent(ref);
    // The lookup is limited to the current file, which is why the copy is selected first: the menu
    // removed must be the copy's own.
    Handle menu = TbResourceGetFromCurrentFile("MENU"_os, 331);
    ASSERT_NE(menu, nullptr);
    // Removing takes the resource out of the file's map but does not free its memory. The handle
    // then belongs to the caller, hence the dispose that follows.
    TbResourceRemove(menu);
    TbHandleDispose(menu);
    // Closing writes the changed map back, so the copy lacks menu 331 when
    // OpenProgramResourceFiles opens it again below.
    TbResFileClose(ref);

    SetProgramShareFolder(share.path().string());
    OpenProgramResourceFiles();
    BuildStandardMenuBars();
    ASSERT_NE(MenuBarOfSlot(5), nullptr);
    // The missing menu leaves a null entry in second place, and the later entries don't move up.
    // Bar 6 has 333 there and is unaffected.
    EXPECT_EQ(BarMenus(5), (std::vector<int16_t> { 1, 0, 332, kFontMenuId, 282 }));
    EXPECT_EQ(BarMenus(6), (std::vector<int16_t> { 1, 333, 332, kFontMenuId, 282 }));
    InstallMenuBar(5);
    const std::vector<int16_t> shown = ShownMenus();
    // On screen the null entry is skipped, so 332 follows 1 directly. Comparing the first four
    // leaves open whether a Help menu comes after them.
    EXPECT_EQ(std::vector<int16_t>(shown.begin(), shown.begin() + 4), (std::vector<int16_t> { 1, 332, kFontMenuId, 282 }));
}

TEST(StandardMenuBarsHelpers, StringListItems)
{
    // A big-endian count of 3, then strings led by their length: "a" at offset 2, "bc" at offset
    // 4, and at offset 7 a length of 5 with a single byte left.
    const uint8_t bytes[] = { 0, 3, 1, 'a', 2, 'b', 'c', 5, 'd' }; // the third runs past the data
    Handle h = TbHandleNew(sizeof bytes);
    std::memcpy(*h, bytes, sizeof bytes);
    struct Case {
        int16_t n;
        // Item 3 is the cut-off string, 4 is past the count and 0 is before the first item; all
        // three must give an empty string.
        std::string text;
    } cases[] = { { 1, "a" }, { 2, "bc" }, { 3, "" }, { 4, "" }, { 0, "" } };
    for (const Case& c : cases) {
        // The length starts at 9, so a call that left the buffer untouched would fail the
        // comparison instead of passing as empty.
        Str255 out = { 9 };
        GetPStringListItem(h, c.n, out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), out[0]), c.text) << c.n;
    }
    Str255 out = { 9 };
    GetPStringListItem(nullptr, 1, out);
    EXPECT_EQ(out[0], 0);
    TbHandleDispose(h);
}

} // namespace

// The tool bar's buttons post codes that run the items they stand for, in whichever
// bar shows: a wrong number would run a neighbouring item (Quit for Print).
TEST_F(StandardMenuBarsTest, EachToolBarCodeNamesItsItemInTheBarShown)
{
    OpenProgramResourceFiles();
    InitHelpMenu();
    GlobalInitHooksInUse().buildStandardMenuBars();
    struct Case {
        const char* code;
        const char* design; // item text in the design bar, "" for none
        const char* runtime;
    };
    const Case cases[] = {
        { "NWDB", "Database...", "Database..." }, { "OPEN", "Database...", "Database..." },
        { "NWFM", "Form...", "" },                { "NWMT", "Method...", "" },
        { "PRNT", "Print...", "Print..." },       { "UNDO", "Undo", "Undo" },
        { "REDO", "Redo", "Redo" },               { "DSMD", "Design", "Design" },
        { "MCMD", "Application", "Application" }, { "EXPL", "Explorer", "" },
        { "STRC", "Structure", "" },              { "TOOL", "Tool Box", "" },
        { "COMP", "", "Compiler..." },            { "SRCH", "Find in Design", "" },
        { "NREC", "", "New Record" },             { "SALL", "", "Show All" },
        { "SUBT", "", "Show Subset" },            { "ORDR", "", "Order By..." },
        { "QURY", "", "Query..." },               { "QYBE", "", "Query by Example..." },
        { "QYMD", "", "Modify Query..." },        { "QYBF", "", "Query by Formula..." },
        { "RPRT", "", "Quick Report..." },        { "LBLS", "", "Labels..." },
        { "CHRT", "", "Chart..." },               { "EXEM", "", "Execute Method..." },
        { "AFOR", "", "Apply Formula..." },
    };
    // The same codes are resolved against the design bar (2) and then the runtime bar (1), since
    // the answer depends on the bar installed at that moment.
    for (const int16_t bar : { int16_t(2), int16_t(1) }) {
        InstallMenuBar(bar);
        for (const Case& c : cases) {
            // Packs the four characters with the first in the high byte, so "NWDB" becomes
            // 0x4E574442. The uint8_t casts stop a signed char from spreading its sign bit over
            // the other bytes.
            const uint32_t code = uint32_t(uint8_t(c.code[0])) << 24 | uint32_t(uint8_t(c.code[1])) << 16 |
                                  uint32_t(uint8_t(c.code[2])) << 8 | uint8_t(c.code[3]);
            const int32_t command = ToolBarEventCommand(code);
            const std::string want = bar == 2 ? c.design : c.runtime;
            SCOPED_TRACE(std::string(c.code) + " in bar " + std::to_string(bar));
            if (want.empty()) {
                // A code without an item in this bar must give 0, and there is then no menu to
                // look up.
                EXPECT_EQ(command, 0);
                continue;
            }
            // The item may sit in the bar's own menus or in an attached submenu, as "Database..."
            // does in menu 141, so both are searched.
            TbMenu* menu = TbMenuFindById(int16_t(command >> 16));
            if (!menu)
                menu = TbMenuFindSubmenu(int16_t(command >> 16));
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(ItemText(menu, int16_t(command & 0xFFFF)), want);
        }
    }
}
