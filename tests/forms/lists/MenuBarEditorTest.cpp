// The menu-bar editor over stored bars of a structure file of its own: item keys,
// separators, the enabled flag, new items, menus and bars, standard-action positions,
// shared and deleted menus, and read-only bars refusing every change with a beep and
// leaving the resources byte for byte as they were; what it wrote read back after the
// file is reopened.
#include "forms/lists/MenuBarEditor.h"

#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "storage/CPseudoResManager.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Drives ToolKitMenusWindow over two menu bars stored in a temporary structure file and checks
// both the rows it shows and the resources it leaves. Each test starts from the bars that SetUp
// writes and loads, selects a bar and a row, makes changes through the window, and then reads the
// stored items, titles and bars directly. Reopen closes the file and loads it again, so what is
// read afterwards comes from the file. Dialog answers are queued in DialogScript before the call
// that asks for them.
menutest::Item NamedItem(const std::string& text)
{
    menutest::Item i;
    i.text = text;
    i.flags = 0x1900; // enabled, with bits 11 and 12
    return i;
}

class MenuBarEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (dir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        // Makes the new file the current one before any resource is written, so that the bars go
        // into it and are found there by the load.
        PseudoUseResFile(ref);
        // Bar 1: File (Open, Close) and Edit (Undo); bar 2 shares Edit.
        menutest::PutStoredBars({ { { 300, 301 }, 1 }, { { 301 }, 1 } },
                                { { 300, menutest::Menu { "File", { NamedItem("Open"), NamedItem("Close") } } },
                                  { 301, menutest::Menu { "Edit", { NamedItem("Undo") } } } });
        ASSERT_EQ(noErr, LoadStructureMenuBars());
        DialogScript().Reset();
    }
    void TearDown() override
    {
        ReleaseStructureMenuBars();
        // When SetUp fails at creating the file the test body is skipped, but TearDown still runs,
        // and then there is no file to close.
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
        // Drops steps a test queued but did not use, which would otherwise answer a dialog of the
        // next test.
        DialogScript().Reset();
    }
    void Reopen()
    {
        // The loaded bars are released while their file is still open, and loaded afresh once it
        // is current again.
        ReleaseStructureMenuBars();
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        ASSERT_EQ(noErr, LoadStructureMenuBars());
    }
    // Reads the stored resource and not the editor's view of it. Items count from 1, so
    // ItemOf(300, 1) is Open.
    StoredMenuItem ItemOf(int16_t menu, int16_t item)
    {
        StoredMenuItem out;
        EXPECT_TRUE(ReadStoredMenuItem(PseudoGetResource(kStoredMenuType, menu, true), item, &out));
        return out;
    }
    std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
    std::string Rows(const ToolKitMenusWindow& w)
    {
        std::string out;
        for (const std::string& r : w.RowTexts())
            out += r + "|";
        return out;
    }
    // Copies the bytes of every bar list, bar and menu in the current file, keyed by type and
    // number. Two snapshots are then equal only when no such resource was added, removed or
    // altered between them, whatever order they are found in.
    std::map<std::pair<ResType, int16_t>, Bytes> Snapshot()
    {
        std::map<std::pair<ResType, int16_t>, Bytes> out;
        for (ResType type : { kMenuBarListType, kMenuBarType, kStoredMenuType })
            for (int16_t i = 1; i <= PseudoCount1Resources(type, true); ++i) {
                Handle h = PseudoGet1IndResource(type, i);
                int16_t id = 0;
                ResType t = 0;
                PseudoGetResInfo(h, &id, &t);
                out[{ type, id }] = Bytes(*h, *h + TbHandleGetSize(h));
            }
        return out;
    }

    testsupport::TempDir dir;
    std::string path;
    int16_t ref = 0;
};

TEST_F(MenuBarEditorTest, TheBarShowsMenusWithTheirItemsAsRows)
{
    ToolKitMenusWindow w;
    w.Open();
    EXPECT_EQ(w.SelectedBar(), 1);
    // Titles stand flush and items are indented by two blanks. Rows count from 1 across the whole
    // bar: here File is 1, Open 2, Close 3, Edit 4 and Undo 5.
    EXPECT_EQ(Rows(w), "File|  Open|  Close|Edit|  Undo|");
    ASSERT_TRUE(w.SelectBar(2));
    EXPECT_EQ(Rows(w), "Edit|  Undo|");
    EXPECT_FALSE(w.SelectBar(3));
}

TEST_F(MenuBarEditorTest, KeysSeparatorsAndFlagsGoIntoTheStoredItem)
{
    {
        ToolKitMenusWindow w;
        w.Open();
        ASSERT_TRUE(w.SelectRow(2)); // Open
        struct KeyCase {
            const char* entry;
            bool hasKey;
            uint8_t key;
        };
        // The cases run in order on one item, so each clearing entry follows one that set a key.
        // Only the first byte counts: "Kx" gives K, a blank is a real key, and an empty entry or
        // the byte 0xCA takes the key away.
        for (const KeyCase& c : { KeyCase { " ", true, ' ' }, KeyCase { "", false, 0 }, KeyCase { "Kx", true, 'K' },
                                  KeyCase { "\xCA", false, 0 } }) {
            SCOPED_TRACE(c.entry);
            ASSERT_TRUE(w.SetKey(c.entry));
            StoredMenuItem item;
            ASSERT_TRUE(w.SelectedItem(&item));
            EXPECT_EQ((item.flags & kStoredItemHasKey) != 0, c.hasKey);
            if (c.hasKey) {
                EXPECT_EQ(item.key, c.key);
            }
        }
        // The separator only covers the text: the row shows "-", and Open returns when the setting
        // is taken back.
        ASSERT_TRUE(w.SetSeparator(true));
        EXPECT_EQ(Rows(w), "File|  -|  Close|Edit|  Undo|");
        EXPECT_FALSE(w.SetEnabled(true)) << "a separator stays disabled";
        EXPECT_FALSE(w.SetMethod("M_Open")) << "a separator has no method";
        ASSERT_TRUE(w.SetSeparator(false));
        EXPECT_EQ(Rows(w), "File|  Open|  Close|Edit|  Undo|");
        // Has to come after the separator is switched off, since a separator refuses it.
        ASSERT_TRUE(w.SetEnabled(true));
        ASSERT_TRUE(w.SetMethod("M_Open"));
        ASSERT_TRUE(w.SetFlag(kStoredItemItalic, true));
        ASSERT_TRUE(w.SetFlag(kStoredItemNewProcess, true));
        EXPECT_FALSE(w.SetFlag(kStoredItemEnabled, false)) << "only the faces and the two options";
        ASSERT_TRUE(w.SetAccess(3));
        // A position in the list of actions, not the stored code: position 14 is stored as action
        // 31, which the reopened file shows below.
        ASSERT_TRUE(w.SetActionPosition(14));
        ASSERT_TRUE(w.SetPictureEntry(5));
        ASSERT_TRUE(w.SelectRow(1));
        ASSERT_TRUE(w.SetRowText("A title longer than fifteen"));
    }
    // The window's scope has ended and WriteOut was not called, so what is read back was stored by
    // the changes themselves or by the window's end.
    Reopen();
    const StoredMenuItem open = ItemOf(300, 1);
    EXPECT_EQ(Text(open.text), "Open");
    EXPECT_EQ(Text(open.method), "M_Open");
    // The mask leaves out the other flag bits. The separator bit is in it and not in the expected
    // value, so it must have been cleared again.
    EXPECT_EQ(open.flags & (kStoredItemSeparator | kStoredItemEnabled | kStoredItemItalic | kStoredItemNewProcess),
              kStoredItemEnabled | kStoredItemItalic | kStoredItemNewProcess);
    EXPECT_EQ(open.access, 3);
    EXPECT_EQ(open.action, 31);
    EXPECT_EQ(open.picture, 0x20003);
    Str255 title = { 0 };
    StoredMenuTitle(PseudoGetResource(kStoredMenuType, 300, true), title);
    EXPECT_EQ(Text(title), "A title longer ") << "a title keeps 15 characters";
}

TEST_F(MenuBarEditorTest, StandardActionsHaveTheirPositions)
{
    struct Case {
        int16_t code, position;
    };
    for (const Case& c : { Case { 0, 1 }, Case { 11, 12 }, Case { 17, 13 }, Case { 31, 14 }, Case { 18, 15 },
                           Case { 32, 21 }, Case { 27, 25 }, Case { 12, 1 }, Case { 28, 1 } }) {
        EXPECT_EQ(StandardActionPosition(c.code), c.position) << c.code;
        // Codes 12 and 28 have no position of their own and answer 1, the same as code 0. Position
        // 1 leads back only to 0, so the way back is checked for 0 and for the positions above 1.
        if (c.position > 1 || c.code == 0) {
            EXPECT_EQ(StandardActionAtPosition(c.position), c.code);
        }
    }
    // One past 25, the highest position in the table.
    EXPECT_EQ(StandardActionAtPosition(26), 0);
}

TEST_F(MenuBarEditorTest, NewItemsMenusAndBarsAreStored)
{
    int16_t newBar = 0;
    {
        ToolKitMenusWindow w;
        w.Open();
        ASSERT_TRUE(w.SelectRow(2));
        ASSERT_TRUE(w.AddItem());
        EXPECT_EQ(Rows(w), "File|  Open|  |  Close|Edit|  Undo|");
        EXPECT_EQ(w.SelectedLine(), 3);
        // Names the new item, because AddItem moved the selection from row 2 to the row it
        // inserted.
        ASSERT_TRUE(w.SetRowText("Save"));
        ASSERT_TRUE(w.SelectRow(1));
        ASSERT_TRUE(w.AddMenu());
        // The new menu has an empty title, which shows as two bars in a row. It goes in behind all
        // of File's items, not directly under the title.
        EXPECT_EQ(Rows(w), "File|  Open|  Save|  Close||Edit|  Undo|") << "after the selected menu";
        ASSERT_TRUE(w.SetRowText("Tools"));
        // File is already in this bar, and connecting it again adds a second entry for the same
        // menu: the bar then holds File, Tools, Edit and File, which makes the four counted below.
        ASSERT_TRUE(w.ConnectMenu(300));
        newBar = w.AddBar();
        EXPECT_EQ(newBar, 3);
        EXPECT_EQ(w.SelectedBar(), 3);
    }
    Reopen();
    const StoredMenuItem save = ItemOf(300, 2);
    EXPECT_EQ(Text(save.text), "Save");
    EXPECT_EQ(save.mark, 18);
    EXPECT_EQ(save.flags, 0x1900) << "enabled, bits 11 and 12 of the item before";
    EXPECT_EQ(save.action, 0);
    Handle bar = PseudoGetResource(kMenuBarType, StructureMenuBarResource(1), true);
    ASSERT_EQ(StoredBarMenuCount(bar), 4);
    EXPECT_EQ(StoredBarMenuNumber(bar, 1), 300);
    EXPECT_EQ(StoredBarMenuNumber(bar, 4), 300) << "the connected menu joins at the end";
    Str255 title = { 0 };
    StoredMenuTitle(PseudoGetResource(kStoredMenuType, StoredBarMenuNumber(bar, 2), true), title);
    EXPECT_EQ(Text(title), "Tools");
    ASSERT_EQ(StructureMenuBarCount(), 3);
    Handle made = PseudoGetResource(kMenuBarType, StructureMenuBarResource(3), true);
    ASSERT_TRUE(IsSoundStoredBar(made));
    // The stored flag runs opposite to the check box: 1 means unchecked, as a new bar starts.
    EXPECT_EQ(StoredBarEditFlag(made), 1);
}

TEST_F(MenuBarEditorTest, DeletingAMenuSharedByAnotherBarOnlyTakesItsEntry)
{
    ToolKitMenusWindow w;
    w.Open();
    ASSERT_TRUE(w.SelectRow(2)); // Open: an item goes without asking
    ASSERT_TRUE(w.DeleteRow());
    EXPECT_EQ(Rows(w), "File|  Close|Edit|  Undo|");
    // Row 3 because Open is gone: File, Close and Edit are now rows 1 to 3.
    ASSERT_TRUE(w.SelectRow(3)); // Edit, shared with bar 2
    ASSERT_TRUE(w.DeleteRow());
    EXPECT_EQ(Rows(w), "File|  Close|");
    // Bar 2 still lists menu 301, so its resource has to outlive the entry in bar 1.
    EXPECT_NE(PseudoGetResource(kStoredMenuType, 301, true), nullptr);
    // The last user of File: asked first, refused keeps it.
    ASSERT_TRUE(w.SelectRow(1));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(w.DeleteRow());
    EXPECT_EQ(Rows(w), "File|  Close|");
    // The same deletion again, now with a yes. File is in no other bar, so its resource goes with
    // the entry, unlike Edit's.
    DialogScript().Push(DialogScriptStep::Form("areyousur", {}, "OK"));
    ASSERT_TRUE(w.DeleteRow());
    EXPECT_EQ(Rows(w), "");
    EXPECT_EQ(PseudoGetResource(kStoredMenuType, 300, true), nullptr);
}

TEST_F(MenuBarEditorTest, ABarsEditFlagPictureAndDeletion)
{
    {
        ToolKitMenusWindow w;
        w.Open();
        const int16_t bar = w.AddBar();
        ASSERT_EQ(bar, 3);
        EXPECT_FALSE(w.SystemEditMenu()) << "a new bar shows the check box unchecked";
        ASSERT_TRUE(w.SetEditFromResources(true));
        EXPECT_TRUE(w.SystemEditMenu());
        const uint8_t picture[] = { 0, 10, 0, 0, 0, 0, 0, 8, 0, 8 };
        // Goes to bar 3, which AddBar left selected; it has to come before bar 2 is selected for
        // deletion.
        ASSERT_TRUE(w.SetBarPicture(picture, int32_t(sizeof picture)));
        ASSERT_TRUE(w.SelectBar(2));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(w.DeleteBar()) << "not without the designer's yes";
        DialogScript().Push(DialogScriptStep::Form("areyousur", {}, "OK"));
        ASSERT_TRUE(w.DeleteBar());
    }
    Reopen();
    EXPECT_EQ(StructureMenuBarResource(2), -1) << "the bar's entry stays, as no bar";
    // The new bar keeps its number 3 although bar 2 was deleted. Its flag went from 1 to 0 when
    // the box was checked.
    EXPECT_EQ(StoredBarEditFlag(PseudoGetResource(kMenuBarType, StructureMenuBarResource(3), true)), 0);
    Handle picture = PseudoGetResource(kBarPictureType, 503, true);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(TbHandleGetSize(picture), 10);
    EXPECT_NE(PseudoGetResource(kStoredMenuType, 301, true), nullptr) << "the menus of a deleted bar stay";
}

// A bar an installed module holds read only is read only in the editor: its changes
// beep and change nothing; a bar no module lists stays editable. A menu the module keeps
// unreadable is neither shown nor offered.
TEST_F(MenuBarEditorTest, TheModulesRightToEditDecidesWhetherABarIsReadOnly)
{
    Module module;
    module.name = "Menus";
    module.texts = { "a", "b", "c", "d", "e" };
    // The module's lists name resources, so the bar goes in by its resource number and not as bar
    // 2.
    module.lists[4] = { { StructureMenuBarResource(2), kObjectReadOnly, 0 } }; // 'BA7Q'
    module.lists[5] = { { 300, kObjectUsableOnly, 0 } };                        // 'MEN4' File
    const std::vector<uint8_t> bytes = EncodeModule(module, false);
    Handle stored = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*stored, bytes.data(), bytes.size());
    ASSERT_EQ(noErr, PseudoAddResource(stored, kModuleResType, 1));
    Handle mark = TbHandleNew(1);
    // The module and its mark are both added before LoadModules runs, which must find them in the
    // current file.
    ASSERT_EQ(noErr, PseudoAddResource(mark, kModuleMarkResType, 1));
    std::unique_ptr<ModuleMgr> modules(new ModuleMgr);
    ASSERT_EQ(kModulesLoaded, modules->LoadModules(false));
    // Set before the window opens, so that the module's rights already apply to the first bar
    // shown.
    SetModuleMgr(modules.get());
    ToolKitMenusWindow w;
    w.Open();
    EXPECT_FALSE(w.ReadOnly()) << "bar 1 is no module's";
    EXPECT_EQ(w.RowTexts(), (std::vector<std::string> { "Edit", "  Undo" })) << "an unreadable menu is not shown";
    const auto offered = w.ConnectableMenus();
    ASSERT_EQ(offered.size(), 1u) << "nor offered";
    // Menu 300 is missing because of the module. Menu 301 is offered although bar 1 already has
    // it.
    EXPECT_EQ(offered[0].first, 301);
    ASSERT_TRUE(w.SelectBar(2));
    EXPECT_TRUE(w.ReadOnly());
    // Selecting still works in a read-only bar. With the item Undo selected, the refusal below
    // comes from the bar and not from a missing selection.
    ASSERT_TRUE(w.SelectRow(2));
    const uint32_t beeps = TbBeepCount();
    EXPECT_FALSE(w.SetMethod("M_Changed"));
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    ASSERT_TRUE(w.SelectBar(1));
    EXPECT_FALSE(w.ReadOnly());
    // The global pointer is cleared before the unique_ptr deletes the manager at the end of the
    // test, so that nothing is left pointing at it.
    SetModuleMgr(nullptr);
}

// "Try" shows the bar's stored menus (with a change not yet written) in a menu list of
// its own while its message is up, then gives back the bar shown before.
TEST_F(MenuBarEditorTest, TryingABarShowsItsMenusAndGivesTheStripBack)
{
    TbMenuList* before = TbMenuBarGetCurrent();
    ToolKitMenusWindow w;
    w.Open();
    ASSERT_TRUE(w.SelectRow(1));
    ASSERT_TRUE(w.SetRowText("Records"));
    // Queued first, because TryBar shows its message and waits for the answer before it returns.
    DialogScript().Push(DialogScriptStep::Form("attention", {}, "OK"));
    EXPECT_EQ(w.TryBar(), 2) << "File and Edit";
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    ASSERT_FALSE(rounds.empty()) << "the message is shown";
    EXPECT_EQ(TbMenuBarGetCurrent(), before);
    EXPECT_EQ(LoadedMenuBar(1), nullptr) << "the trial's load is given back";
    Str255 title = { 0 };
    // Read while the window is still open and without a call to WriteOut, so it must be TryBar
    // that stored the new title.
    StoredMenuTitle(PseudoGetResource(kStoredMenuType, 300, true), title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Records") << "written out before it is tried";
}

TEST_F(MenuBarEditorTest, AReadOnlyBarRefusesEveryChangeWithABeep)
{
    // Taken before the window opens, so that opening and selecting are also held to leaving the
    // resources alone.
    const auto before = Snapshot();
    ToolKitMenusWindow w;
    w.Open();
    w.SetReadOnly(true);
    // An item is selected so that the changes to an item have something to act on; read-only is
    // then the reason for the refusal.
    ASSERT_TRUE(w.SelectRow(2));
    const std::pair<const char*, std::function<bool()>> changes[] = {
        { "method", [&] { return w.SetMethod("M"); } },
        { "key", [&] { return w.SetKey("K"); } },
        { "separator", [&] { return w.SetSeparator(true); } },
        { "enabled", [&] { return w.SetEnabled(false); } },
        { "face", [&] { return w.SetFlag(kStoredItemBold, true); } },
        { "access", [&] { return w.SetAccess(2); } },
        { "action", [&] { return w.SetActionPosition(3); } },
        { "picture", [&] { return w.SetPictureEntry(4); } },
        { "text", [&] { return w.SetRowText("X"); } },
        { "add item", [&] { return w.AddItem(); } },
        { "add menu", [&] { return w.AddMenu(); } },
        { "delete", [&] { return w.DeleteRow(); } },
        { "connect", [&] { return w.ConnectMenu(301); } },
        { "edit menu", [&] { return w.SetEditFromResources(true); } },
        { "delete bar", [&] { return w.DeleteBar(); } },
        { "bar picture", [&] { return w.SetBarPicture(reinterpret_cast<const uint8_t*>("PICT"), 4); } },
        { "no bar picture", [&] { return w.RemoveBarPicture(); } },
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Counted anew for each change, so that one beep too many or too few shows at the change
        // that caused it.
        const uint32_t beeps = TbBeepCount();
        EXPECT_FALSE(change());
        EXPECT_EQ(TbBeepCount(), beeps + 1);
        EXPECT_EQ(TbBeepLastDuration(), kRefusedBeep);
    }
    // The editor can hold changes it has not yet written. Writing out first brings such a change
    // into the resources, where the comparison would find it.
    w.WriteOut();
    EXPECT_EQ(Snapshot(), before);
}

} // namespace
