// The system menus by command: the edit commands of the standard actions, menus
// disabled around dialogs, and the Windows menu made from the open windows, on the
// program's own shipped menus.
#include "tests/forms/windows/ProgramWindowsFixture.h"

#include "app/AboutBox.h"
#include "app/DesignWindowRegistry.h"
#include "app/services/DatabaseServices.h"
#include "host/DialogProvider.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "app/EngineDispatch.h"
#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "forms/lists/MenuCommands.h"
#include "forms/entry/DialogApi.h"
#include "forms/lists/ProcessMenuBars.h"
#include "framework/windows/VDial7Q.h"
#include "language/code/CommandTips.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using progwin::ProgramWindowsFixture;

std::string Text(TbMenu* menu, int16_t item)
{
    Str255 s = {};
    TbMenuItemGetText(menu, item, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

int32_t Cmd(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

class MenuCommandsTest : public ProgramWindowsFixture {
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        OpenProgramResourceFiles();
        BuildStandardMenuBars();
        TbMenuBarSetCurrent(nullptr);
        TbMenuBarClear();
        StartMenuCommands();
        first_ = Launch();
        other_ = Launch();
    }
    void TearDown() override
    {
        StopMenuCommands();
        TbMenuBarSetCurrent(nullptr);
        TbMenuBarClear();
        ReleaseStandardMenuBars();
        CloseProgramResourceFiles();
        ProgramWindowsFixture::TearDown();
    }
    TbWindow* Titled(int16_t n, const char* title, int32_t kind)
    {
        Str255 t = { uint8_t(std::strlen(title)) };
        std::memcpy(t + 1, title, t[0]);
        TbWindow* w = nullptr;
        In(n, [&] { w = NewAppWindow(TbRect { 200, 100, 300, 300 }, false, t, true, 8, kind, nullptr, -1, true, 0); });
        return w;
    }
    static std::string Clipboard()
    {
        Str255 clip = {};
        TbStringListGetItem(clip, kClipboardTitleList, kClipboardTitleItem);
        return std::string(reinterpret_cast<const char*>(clip + 1), clip[0]);
    }
    const std::vector<std::string> kFixed = { "Minimize", "Cascade", "Arrange Icons", "Minimize All", "Close All" };
    std::vector<std::string> Items()
    {
        TbMenu* menu = KeptMenu(kWindowsMenuId);
        std::vector<std::string> items;
        for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i)
            items.push_back(Text(menu, i));
        return items;
    }
    int16_t first_ = 0, other_ = 0;
};

TEST_F(MenuCommandsTest, TheWindowsMenuListsTheClipboardThenTheWindowsOfEveryProcessKindByKindSorted)
{
    ASSERT_NE(KeptMenu(kWindowsMenuId), nullptr) << "menu 1601 is shipped";
    const std::string clipboard = Clipboard();
    ASSERT_FALSE(clipboard.empty());

    In(first_, [] { RebuildWindowsMenu(); });
    std::vector<std::string> want = kFixed;
    want.insert(want.end(), { "-", clipboard });
    EXPECT_EQ(Items(), want) << "only the clipboard's row: items 1 to 5, the separator, the title";
    In(first_, [] { RebuildWindowsMenu(); });
    EXPECT_EQ(Items(), want) << "rebuilt, not grown";

    TbWindow* b = Titled(first_, "B", kWindowKindDocument);
    TbWindow* a = Titled(first_, "A", kWindowKindDocument);
    Titled(first_, "Tools", kWindowKindPalette);
    Titled(other_, "Elsewhere", kWindowKindDocument);
    TbWindow* hidden = Titled(other_, "Hidden", kWindowKindDocument);
    In(other_, [&] { HideProcessWindow(hidden); });
    // The rebuild runs in whichever process took the press on the menu bar.
    In(other_, [] { RebuildWindowsMenu(); });
    want = kFixed;
    want.insert(want.end(), { "-", clipboard, "-", "Tools", "-", "A", "B", "Elsewhere" });
    EXPECT_EQ(Items(), want) << "palettes first, then documents of every process, each kind sorted; a hidden "
                                "window is not listed";

    // A window's new title reaches its row (the rows keep their places until rebuilt).
    const uint8_t renamed[] = { 1, 'C' };
    TbWindowSetTitle(a, renamed);
    In(first_, [] { SetWindowsMenuTitle(-1); });
    EXPECT_EQ(Items()[want.size() - 3], "C");
    EXPECT_EQ(Items()[want.size() - 2], "B");
    TbWindowSetTitle(a, reinterpret_cast<const uint8_t*>("\1A"));
    In(first_, [&] { SetWindowsMenuTitle(FindWindowEntry(a)); });
    EXPECT_EQ(Items()[want.size() - 3], "A") << "by its index in the window table";
    In(first_, [] { SetWindowsMenuTitle(999); });
    EXPECT_EQ(Items(), want) << "no such window: nothing changes";

    // Choosing a row brings its window to the front; items of the menu's own stay the caller's.
    TbWindow* chosen = nullptr;
    In(first_, [&] { chosen = ChooseWindowsMenuItem(int16_t(want.size() - 1)); });
    EXPECT_EQ(chosen, b);
    In(first_, [&] { chosen = ChooseWindowsMenuItem(int16_t(want.size() - 2)); });
    EXPECT_EQ(chosen, a);
    EXPECT_EQ(ChooseWindowsMenuItem(3), nullptr);
    EXPECT_EQ(ChooseWindowsMenuItem(8), nullptr) << "a separator row";
    EXPECT_EQ(ChooseWindowsMenuItem(50), nullptr);
}

// The special rows: the design environment's windows held elsewhere (-2 to -4) and the
// window lent to a running form dialog (-6), each only while it exists, then a
// separator; the design windows after the process windows, in registry order.
TEST_F(MenuCommandsTest, TheWindowsMenuListsTheSpecialWindowsFirstAndTheDesignWindowsLast)
{
    const std::string clipboard = Clipboard();
    struct Case {
        const char* what;
        bool heldWindow;       // a window behind code -3
        bool lentWindow;       // a window lent to the form dialog
        bool designWindows;    // two registered design windows
        bool processWindow;    // a document window of the process
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        { "nothing but the clipboard", false, false, false, false, { clipboard } },
        { "a window held for -3", true, false, false, false, { "Held", "-", clipboard } },
        { "a window lent to the form dialog", false, true, false, false, { "Lent", "-", clipboard } },
        { "design windows only", false, false, true, false, { clipboard, "-", "Editor", "Explorer" } },
        { "process and design windows", false, false, true, true, { clipboard, "-", "Doc", "-", "Editor", "Explorer" } },
        { "all of them", true, true, true, true,
          { "Held", "Lent", "-", clipboard, "-", "Doc", "-", "Editor", "Explorer" } },
    };
    static TbWindow* sHeld = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, TbWindow*> made;
        sHeld = c.heldWindow ? Titled(first_, "Held", kWindowKindDocument) : nullptr;
        if (sHeld)
            made["Held"] = sHeld;
        TheMenuBarServices().designSpecialWindow = [](int16_t code) { return code == -3 ? sHeld : nullptr; };
        if (c.lentWindow) {
            made["Lent"] = Titled(first_, "Lent", kWindowKindDocument);
            GetProcessWindowEntry(made["Lent"], false)->owner = kFormDialogWindowsOwner;
        }
        std::vector<Handle> records;
        if (c.designWindows) {
            // Made in the other order than registered: the registry's order counts.
            made["Explorer"] = Titled(other_, "Explorer", kWindowKindDocument);
            made["Editor"] = Titled(other_, "Editor", kWindowKindDocument);
            for (const char* title : { "Editor", "Explorer" }) {
                records.push_back(NewDesignWindowRecord(1));
                AttachDesignWindow(made[title], records.back());
            }
        }
        if (c.processWindow)
            made["Doc"] = Titled(first_, "Doc", kWindowKindDocument);
        In(first_, [] { RebuildWindowsMenu(); });
        std::vector<std::string> want = kFixed;
        want.push_back("-");
        want.insert(want.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(Items(), want);
        // Every row of a window brings that window forward.
        for (size_t r = 0; r < c.rows.size(); ++r) {
            if (c.rows[r] == "-" || c.rows[r] == clipboard)
                continue;
            TbWindow* chosen = nullptr;
            In(first_, [&] { chosen = ChooseWindowsMenuItem(int16_t(kWindowsMenuFirstRow + r)); });
            EXPECT_EQ(chosen, made[c.rows[r]]) << c.rows[r];
            EXPECT_EQ(TbWindowGetFront(), made[c.rows[r]]) << c.rows[r];
        }
        for (Handle h : records)
            UnregisterDesignWindow(h);
        for (const auto& [title, w] : made)
            HideAndDisposeWindow(w);
        TheMenuBarServices().designSpecialWindow = nullptr;
    }
    In(first_, [] { RebuildWindowsMenu(); });
    std::vector<std::string> want = kFixed;
    want.insert(want.end(), { "-", clipboard });
    EXPECT_EQ(Items(), want) << "the windows gone, their rows go";
}

TEST_F(MenuCommandsTest, StandardActionsHaveTheirEditCommands)
{
    // The design process: the design Edit menu.
    const struct {
        int16_t code;
        int32_t command;
    } design[] = { { 17, Cmd(1500, 1) }, { 18, Cmd(1500, 4) }, { 19, Cmd(1500, 5) }, { 20, Cmd(1500, 6) },
                   { 21, Cmd(1500, 7) }, { 22, Cmd(1500, 8) }, { 23, Cmd(1500, 10) }, { 31, Cmd(1500, 2) },
                   { 27, Cmd(1400, 11) }, { 5, 0 }, { 0, 0 } };
    // The shipped menus' own items: Show Clipboard and Quit, whatever their numbers.
    for (const auto& [code, text] : { std::pair { 23, "Show Clipboard" }, std::pair { 27, "Quit" } }) {
        int16_t item = 0;
        TbMenu* menu = FindMenuForCommand(EditCommandForAction(int16_t(code)), &item);
        ASSERT_NE(menu, nullptr) << code;
        EXPECT_EQ(Text(menu, item), text);
    }
    for (const auto& c : design)
        EXPECT_EQ(EditCommandForAction(c.code), c.command) << c.code;
    // Another process: the runtime Edit menu when its list holds it, else nothing.
    In(other_, [] {
        EXPECT_EQ(EditCommandForAction(19), 0) << "no menu 1701 in the list";
        TbMenuInsert(StandardMenu(1701), 0);
        EXPECT_EQ(EditCommandForAction(19), Cmd(1701, 5));
        EXPECT_EQ(EditCommandForAction(23), Cmd(1701, 10));
        EXPECT_EQ(EditCommandForAction(27), 0);
        TbMenuBarClear();
    });
    EXPECT_EQ(FindCommandForAction(27, false), Cmd(1400, 11));
    EXPECT_EQ(FindCommandForAction(5, false), Cmd(1500, 15));
    EXPECT_EQ(FindPreferencesCommand(false), Cmd(1500, 15));
    EnableMenuCommand(Cmd(1500, 15), false);
    EXPECT_EQ(FindPreferencesCommand(true), 0) << "disabled: none when only enabled ones count";
    EnableMenuCommand(Cmd(1500, 15), true);

    // Applying states: 1 on, 0 off, 255 left alone.
    uint8_t states[kActionStateCount];
    std::fill(std::begin(states), std::end(states), kActionLeave);
    states[19] = 0;
    states[20] = 1;
    EnableMenuCommand(Cmd(1500, 6), false);
    EnableMenuCommand(Cmd(1500, 4), false);
    ApplyActionStates(states);
    EXPECT_FALSE(IsMenuCommandEnabled(Cmd(1500, 5)));
    EXPECT_TRUE(IsMenuCommandEnabled(Cmd(1500, 6)));
    EXPECT_FALSE(IsMenuCommandEnabled(Cmd(1500, 4))) << "255 leaves it";
    bool wanted[kActionStateCount] = {};
    wanted[18] = wanted[19] = wanted[20] = true;
    uint8_t read[kActionStateCount];
    std::fill(std::begin(read), std::end(read), kActionLeave);
    GetActionStates(wanted, read);
    EXPECT_EQ(read[18], 0);
    EXPECT_EQ(read[19], 0);
    EXPECT_EQ(read[20], 1);
    EXPECT_EQ(read[17], kActionLeave) << "not wanted";
    SetActionEnabled(19, true);
    EXPECT_TRUE(IsMenuCommandEnabled(Cmd(1500, 5)));
}

TEST_F(MenuCommandsTest, MenusAreDisabledAroundADialogAndEnabledAgain)
{
    for (int16_t id : { int16_t(1), int16_t(1400), int16_t(1500), int16_t(151) })
        TbMenuInsert(StandardMenu(id), 0);
    TbMenu* system = StandardMenu(1);
    ASSERT_NE(system, nullptr);
    const uint8_t second[] = { 5, 'S', 'e', 'c', 'n', 'd' };
    const int16_t items = TbMenuItemCount(system);
    TbMenuAppend(system, second);
    TbMenuItemDisable(system, 2);
    DisableMenusExcept(1500);
    EXPECT_FALSE(TbMenuItemIsEnabled(system, 1));
    EXPECT_TRUE(system->enabled) << "menu 1 by its first item only";
    EXPECT_FALSE(TbMenuItemIsEnabled(system, 2)) << "item 2 as it was";
    EXPECT_FALSE(StandardMenu(1400)->enabled);
    EXPECT_TRUE(StandardMenu(1500)->enabled);
    EnableAllMenus();
    EXPECT_TRUE(TbMenuItemIsEnabled(system, 1));
    EXPECT_FALSE(TbMenuItemIsEnabled(system, 2)) << "the whole-menu calls leave item 2";
    EXPECT_TRUE(StandardMenu(1400)->enabled);

    const std::vector<SavedMenuItem> saved = DisableMenusSaving();
    EXPECT_EQ(saved.size(), 2u) << "1500 and 151 stay";
    EXPECT_TRUE(StandardMenu(151)->enabled);
    EXPECT_FALSE(StandardMenu(1400)->enabled);
    EnableSavedItems(saved);
    EXPECT_TRUE(StandardMenu(1400)->enabled);
    EXPECT_TRUE(TbMenuItemIsEnabled(system, 1));
    while (TbMenuItemCount(system) > items)
        TbMenuItemDelete(system, TbMenuItemCount(system));
}

// When the front window changes the standard items take their fixed states, by
// command on the shipped menus: what a user reaches for stays reachable (Quit, Open,
// Page Setup, Show Clipboard, Database Properties) and what needs a window that sets
// its own is dimmed until then.
TEST_F(MenuCommandsTest, TheFrontWindowChangeGivesTheStandardItemsTheirFixedStates)
{
    TbMenu* file = StandardMenu(1400);
    TbMenu* edit = StandardMenu(1500);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(edit, nullptr);
    // The fixed items start the other way round from what the update gives them; the
    // others are left as they are.
    struct Row {
        int16_t menu, item;
        const char* text;
        bool enabled;
        bool fixed = true;
    };
    const Row rows[] = {
        { 1400, 1, "New", true, false }, { 1400, 2, "Open", true, false }, { 1400, 3, "Close", false },
        { 1400, 5, "Save", false }, { 1400, 6, "Revert to Saved", false }, { 1400, 8, "Page Setup...", true },
        { 1400, 9, "Print...", false }, { 1400, 11, "Quit", true },
        { 1500, 1, "Undo", false }, { 1500, 2, "Redo", false }, { 1500, 4, "Cut", false },
        { 1500, 5, "Copy", false }, { 1500, 6, "Paste", false }, { 1500, 7, "Clear", false },
        { 1500, 8, "Select All", false }, { 1500, 10, "Show Clipboard", true },
        { 1500, 14, "Preferences...", true, false }, { 1500, 15, "Database Properties...", true, false },
        { 1600, 4, "Find in Design", true }, { 151, 1, "As Text", false }, { 151, 3, "As Rich Text", false },
        { 1502, 1, "Design", true },
    };
    for (const Row& r : rows) {
        int16_t item = 0;
        TbMenu* menu = FindMenuForCommand(Cmd(r.menu, r.item), &item);
        ASSERT_NE(menu, nullptr) << r.menu << "/" << r.item;
        ASSERT_EQ(Text(menu, item), r.text) << "the shipped menu's item " << r.menu << "/" << r.item;
        EnableMenuCommand(Cmd(r.menu, r.item), r.fixed ? !r.enabled : r.enabled);
    }
    CheckMenuCommand(Cmd(1502, 1), false);
    CheckMenuCommand(Cmd(1502, 2), true);
    UpdateMenuItemStates();
    for (const Row& r : rows)
        EXPECT_EQ(IsMenuCommandEnabled(Cmd(r.menu, r.item)), r.enabled) << r.text;
    EXPECT_EQ(TbMenuItemGetMark(StandardMenu(1502), 1), kTbMenuCheckMark) << "Design is the mode";
    EXPECT_EQ(TbMenuItemGetMark(StandardMenu(1502), 2), 0);

    // Quit and Database Properties stay reachable by their keys; Save's key finds nothing.
    TbMenuInsert(file, 0);
    TbMenuInsert(edit, 0);
    EXPECT_EQ(TbMenuKey('Q'), Cmd(1400, 11));
    EXPECT_EQ(TbMenuKey('S'), 0) << "Save is dimmed";
    EXPECT_EQ(TbMenuKey('C'), 0) << "Copy is dimmed";

    // Close follows the front window: on for the clipboard window, off for a plain one.
    In(first_, [] { ShowClipboardWindow(); });
    ASSERT_NE(ClipboardWindow(), nullptr);
    UpdateMenuItemStates();
    EXPECT_TRUE(IsMenuCommandEnabled(kFileCloseCommand)) << "the clipboard window counts as a document";
    Titled(first_, "Plain", kWindowKindDocument);
    UpdateMenuItemStates();
    EXPECT_FALSE(IsMenuCommandEnabled(kFileCloseCommand)) << "a window that sets no states of its own";
    TbMenuBarClear();
}

// The main loop's turn: the fixed states come again only when the front window is
// another one; the window's own states stand until then, and a command tip shown over
// it changes nothing.
TEST_F(MenuCommandsTest, TheFixedStatesFollowOnlyAChangeOfTheFrontWindow)
{
    Titled(first_, "Editor", kWindowKindDocument);
    FollowFrontWindow();
    EXPECT_FALSE(IsMenuCommandEnabled(kFileSaveCommand));
    EnableMenuCommand(kFileSaveCommand, true); // the window's own state
    FollowFrontWindow();
    EXPECT_TRUE(IsMenuCommandEnabled(kFileSaveCommand)) << "the same front window: its states stand";
    SetTipsOn(true);
    const uint8_t tip[] = { 3, 'T', 'i', 'p' };
    ShowCommandTip(tip, TbRect { 0, 0, 20, 20 }, nullptr);
    ASSERT_NE(TipWindow(), nullptr);
    FollowFrontWindow();
    EXPECT_TRUE(IsMenuCommandEnabled(kFileSaveCommand)) << "a tip over it is no new front window";
    HideCommandTip(false);
    FollowFrontWindow();
    EXPECT_TRUE(IsMenuCommandEnabled(kFileSaveCommand)) << "nor is its going";
    Titled(first_, "Other", kWindowKindDocument);
    FollowFrontWindow();
    EXPECT_FALSE(IsMenuCommandEnabled(kFileSaveCommand)) << "another window in front";
}

// A plug-in lends the windows of a process to a four-character code and takes them
// back through the host's entry; the windows of other owners stay as they are, and the
// menus follow the front window again as if it were new.
TEST_F(MenuCommandsTest, ARetagLendsAProcesssWindowsToACodeAndGivesThemBack)
{
    // The program's wiring of the host's entry to the gateway.
    EngineRequestHandler previous = SetEngineRequestHandler(
        [](int16_t selector, PluginParamBlock& block) { return GatewayDispatch(selector, block); });
    RegisterDialogApiServices();
    ASSERT_EQ(SevenQSelectorServed(kApiRetagWindowRegistry), 1);
    TbWindow* a = Titled(first_, "A", kWindowKindDocument);
    TbWindow* b = Titled(first_, "B", kWindowKindPalette);
    TbWindow* c = Titled(other_, "C", kWindowKindDocument);
    const int32_t code = 0x444C3751; // "DL7Q"
    auto retag = [](int32_t owner, int32_t to, uint8_t direction) {
        PluginParamBlock block;
        block.SetInt32(kPbArg1, owner);
        block.SetInt32(kPbArg2, to);
        block.SetByte(kPbFlag1, direction);
        SevenQHostDispatch(kApiRetagWindowRegistry, block.bytes);
        return block.GetInt16(kPbError);
    };
    auto entry = [](TbWindow* w) { return *GetProcessWindowEntry(w, false); };

    FollowFrontWindow();
    EnableMenuCommand(kFileSaveCommand, true); // the front window's own state
    EXPECT_EQ(retag(first_, code, 0), 0);
    for (TbWindow* w : { a, b }) {
        EXPECT_EQ(entry(w).owner, code);
        EXPECT_EQ(entry(w).savedOwner, first_);
        EXPECT_EQ(ProcessOfWindow(w), 0) << "a code is no process";
    }
    EXPECT_TRUE(ProcessWindowStack(first_).empty());
    EXPECT_EQ(entry(c).owner, other_);
    EXPECT_EQ(entry(c).savedOwner, 0);
    FollowFrontWindow();
    EXPECT_FALSE(IsMenuCommandEnabled(kFileSaveCommand)) << "the front window was forgotten";

    // Owner 0 and other directions change nothing.
    for (uint8_t direction : { 0, 2 })
        retag(direction ? first_ : 0, other_, direction);
    EXPECT_EQ(entry(a).owner, code);
    EXPECT_EQ(entry(c).owner, other_);

    EXPECT_EQ(retag(first_, 0, 1), 0);
    for (TbWindow* w : { a, b }) {
        EXPECT_EQ(entry(w).owner, first_);
        EXPECT_EQ(entry(w).savedOwner, 0);
        EXPECT_EQ(ProcessOfWindow(w), first_);
    }
    EXPECT_EQ(ProcessWindowStack(first_).size(), 2u);
    EXPECT_EQ(entry(c).owner, other_);
    ClearApiServices();
    SetEngineRequestHandler(std::move(previous));
}

// The first menu's first item takes a method's text and runs its method in place of
// the About box; the Help menu's About item keeps the box; a closed database gives
// the item back.
TEST_F(MenuCommandsTest, TheAboutItemTakesAMethodsTextAndRunsItsMethodInsteadOfTheBox)
{
    TbMenu* system = StandardMenu(1);
    ASSERT_NE(system, nullptr);
    const std::string shipped = Text(system, 1);
    ASSERT_FALSE(shipped.empty()) << "the shipped menu texts name the item";
    auto P = [](const std::string& s) {
        std::vector<uint8_t> p(s.size() + 1, uint8_t(s.size()));
        std::memcpy(p.data() + 1, s.data(), s.size());
        return p;
    };
    struct Case {
        std::string text, method, item, kept;
    };
    const std::vector<Case> cases = {
        { "About Orders...", "M_About", "About Orders...", "M_About" },
        { "Orders;(-", "M_About", "Orders", "M_About" },
        { ";(-", "M", shipped, "M" },
        { "", "", shipped, "" },
        { "Long", std::string(40, 'm'), "Long", std::string(29, 'm') },
        { "a;(", "M", "a;(", "M" },
    };
    for (const Case& c : cases) {
        SetAboutItem(P(c.text).data(), P(c.method).data());
        EXPECT_EQ(Text(system, 1), c.item) << c.text;
        EXPECT_EQ(AboutItemMethod(), c.kept) << c.text;
    }

    const DatabaseServices saved = gDatabaseServices;
    static std::vector<std::string> ran;
    ran.clear();
    gDatabaseServices.MethodExists = [](const std::string& name) { return name == "M_About"; };
    gDatabaseServices.RunProjectMethod = [](const std::string& name) { ran.push_back(name); };
    ScriptedDialogProvider dialogs;
    DialogProviderInstall(&dialogs);
    SetAboutItem(P("Orders").data(), P("M_About").data());
    EXPECT_TRUE(HandleAboutCommand(Cmd(1, 1)));
    EXPECT_EQ(ran, std::vector<std::string> { "M_About" });
    SetAboutItem(P("Orders").data(), P("M_Gone").data());
    EXPECT_TRUE(HandleAboutCommand(Cmd(1, 1))) << "a method the database lacks: the box";
    EXPECT_EQ(ran.size(), 1u);
    ResetAboutItem();
    EXPECT_EQ(Text(system, 1), shipped);
    EXPECT_EQ(AboutItemMethod(), "");
    DialogProviderInstall(nullptr);
    gDatabaseServices = saved;
}

} // namespace
