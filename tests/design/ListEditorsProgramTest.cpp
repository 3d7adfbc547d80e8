// The List Editor and the menu-bar editor the way a designer goes: the program started
// on its database, Design > Choice Lists... and Design > Menu Bars... chosen with
// injected clicks on the design bar, the editors' forms answered by the script; what
// they stored is read by the next run, in a new process.
#include "tests/design/MenuClicks.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/support/InjectedInput.h"

#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/FlowchartEditor.h"
#include "forms/lists/MenuBarEditor.h"
#include "forms/windows/WindowKinds.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"
#include "forms/lists/ProcessMenuBars.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Menus.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"
#include "framework/text/IndexedStrings.h"
#include "tests/host/PrintingFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using steprun::gSteps;

// The number the list is asked for when it is made and the one the next run opens it by. Nothing
// in memory passes from one process to the other, so both sides have to agree on this constant.
constexpr int16_t kColours = 5000;

// Control goes down before Q and comes up after it, so the Q arrives while the modifier is held.
// The tests that set quitAfterMain to false give this as their last step: it is what lets Run
// return.
void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// First condition of the stepped runs. It asks for menu 1501 and for a second menu in the bar, so
// no menu item is chosen and no window asked for before the design bar is up.
bool DesignBarShown() { return TbMenuFindById(1501) != nullptr && TbMenuAtIndex(2) != nullptr; }

// A variable the form did not report comes back as "?", while the callers report "" when the whole
// round is absent. A failed comparison therefore shows which of the two happened.
std::string Field(const DialogVariables& v, const std::string& name)
{
    const auto it = v.find(name);
    return it == v.end() ? std::string("?") : it->second;
}

// One title with one item. The menu-bar editor lists this as two rows, "Records" and "  Open",
// which is why the test below selects row 2 to reach the item.
menutest::Menu OpenMenu()
{
    menutest::Item open;
    open.text = "Open";
    return menutest::Menu { "Records", { open } };
}

// The tests share one pattern: one process makes or edits something, another process reads it
// back. Because the reader starts with fresh memory, what it finds can come only from the stored
// file.
class ListEditorsProgramTest : public DatabaseRunFixture {
protected:
    // A choice list "Colours" (Red, Green) in the structure, made by a run of its own.
    void MakeColours()
    {
        // The list is made by a separate process that has ended before the editor is started, so
        // the editor has to read the list from the structure and cannot find it already loaded.
        testsupport::ChildOutcome made = RunInNewProcess(
            [] {
                ChoiceList colours;
                for (const char* text : { "Red", "Green" }) {
                    ChoiceItem item;
                    item.text = text;
                    colours.items.push_back(item);
                }
                int16_t number = kColours;
                // A length-prefixed name: the first byte is 7 and the seven characters of
                // "Colours" follow, with no terminating zero. The count has to be changed together
                // with the letters.
                const uint8_t name[] = { 7, 'C', 'o', 'l', 'o', 'u', 'r', 's' };
                testsupport::ChildReport("index", int64_t(AddChoiceListRecord(colours, name, &number)));
            },
            ProgramLayers());
        ASSERT_GT(made.Int("index"), 0);
    }
};

// Design > Choice Lists...: the editor shows the list, an item added after "Red" and
// named "Violet"; closing the editor saves the list, which the next run reads.
TEST_F(ListEditorsProgramTest, AnItemAddedInTheListEditorIsInTheListForTheNextRun)
{
    MakeStructure();
    MakeColours();
    // Set after MakeColours, whose own run is meant to end once its function is done. From here
    // the program stays in its event loop, and SteppingWait plays gSteps: each entry is a
    // condition to wait for and an action to take once it holds.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); },
              [] {
                  // Both answers are queued before the menu item is chosen, because the form takes
                  // its answers from the script as it runs. The first round presses the new-item
                  // button; the second types the name and leaves by bCancel, which in this form
                  // closes and keeps the changes.
                  DialogScript().Push(DialogScriptStep::Form("List Editor", {}, "bnewitem"));
                  DialogScript().Push(DialogScriptStep::Form("List Editor", { { "lalistEdit", "Violet" } }, "bCancel"));
                  testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1501, 8));
              } },
            { [] { return DialogScript().Pending() == 0; },
              [] {
                  // A round holds the form's variables as they stood before that round's answer
                  // was applied. Round 1 therefore shows Red and Green alone, and round 2 shows
                  // the new item before it is named. The size checks turn a script that stopped
                  // early into empty reports instead of a read past the end.
                  const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                  testsupport::ChildReport("form", DialogScript().LastFormName());
                  testsupport::ChildReport("lists", rounds.empty() ? "" : Field(rounds.front(), "leslistsLines"));
                  testsupport::ChildReport("first items", rounds.empty() ? "" : Field(rounds.front(), "lalistLines"));
                  testsupport::ChildReport("added", rounds.size() < 2 ? "" : Field(rounds[1], "lalist"));
                  ControlQ();
              } },
        };
        // The main function is empty because all the work is done by the steps. Run comes back
        // after the quit keys, and gNext then tells how many steps were taken.
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    // Checked before the rest: a step whose condition never held leaves its reports unmade, and
    // the comparisons below would then fail without showing the cause.
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("item"));
    EXPECT_EQ(out.Text("form"), "List Editor");
    EXPECT_EQ(out.Text("lists"), "Colours");
    EXPECT_EQ(out.Text("first items"), JoinDialogArray({ "Red", "Green" }));
    EXPECT_EQ(out.Text("added"), "2") << "the new item follows the selected one and is selected";
    EXPECT_EQ(out.Int("code"), 0);

    // The reader needs no events: its function does everything, and the run ends after it. Left in
    // stepping mode, it would stay in the event loop with no step to quit it.
    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const ChoiceList* colours = OpenChoiceList(kColours);
            std::string items;
            // If the list cannot be opened the loop runs over an empty vector, so the report is ""
            // and the comparison fails without a null pointer being followed. The conditional
            // yields a temporary copy, which the range loop keeps alive until it ends.
            for (const ChoiceItem& item : colours ? colours->items : std::vector<ChoiceItem> {})
                items += item.text + "/" + std::to_string(item.editable) + " ";
            testsupport::ChildReport("items", items);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("items"), "Red/0 Violet/1 Green/0 ") << "a new item is editable";
}

// Design > Menu Bars...: an item of bar 1 gets a key, a method and the group of the
// second set chosen in the access pop-up (the structure's users and groups); the
// stored menu the next run reads holds them.
TEST_F(ListEditorsProgramTest, AnItemChangedInTheMenuBarEditorIsStoredForTheNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VSecurityProvider_7Q* users = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
            // The sign of the returned number tells the set: the first group of set 0 is 1, the
            // first of set 1 is -1. The && chain stops at the first unexpected answer, so the
            // groups are saved only when both have the numbers the test relies on.
            testsupport::ChildReport("groups", users && users->AddGroup(0, "Sales", {}) == 1 &&
                                                   users->AddGroup(1, "Remote", {}) == -1 && users->Save() == noErr);
            menutest::PutStoredBars({ { { 2000 }, 1 } }, { { 2000, OpenMenu() } });
            // The bars have so far been changed as resources in this process. The file that holds
            // the bar list is looked up and updated explicitly, and 0 means it was written; the
            // type and entry numbers are filled in by the same call but not used.
            Handle list = PseudoGetResource(kMenuBarListType, 0, true);
            int16_t file = 0, type = 0, entry = 0;
            PseudoHomeResFile(list, &file, &type, &entry);
            testsupport::ChildReport("written", int64_t(PseudoUpdateResFile(file)));
        },
        ProgramLayers());
    ASSERT_EQ(made.Int("written"), 0);
    ASSERT_TRUE(made.Bool("groups"));
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); },
              [] {
                  // The first round clicks row 2 of the list, the item "Open" under its title
                  // "Records". It has to come before the round that fills in the fields, since the
                  // fields belong to the selected row.
                  DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_3", { { "vList1", "2" } }, "vList1"));
                  // The pop-up values are positions, not the values stored. In the access list 1
                  // is everybody, 2 is Sales and 3 is Remote, so "3" is stored as group -1. In the
                  // same way position 14 of the standard actions is stored as action 31.
                  DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_3",
                                                             { { "vKey7", "K" },
                                                               { "vProc9", "M_Open" },
                                                               { "vStandardAct22", "14" },
                                                               { "tAccess18", "3" } },
                                                             "bCancel"));
                  testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1501, 7));
              } },
            { [] { return DialogScript().Pending() == 0; },
              [] {
                  // The second round is read as it was shown, before its answer was applied:
                  // tAccess18 still reads 1 there although the same round goes on to set it to 3.
                  // That gives the access of an item nobody has changed yet.
                  const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                  testsupport::ChildReport("rows", rounds.empty() ? "" : Field(rounds.front(), "vList1Lines"));
                  testsupport::ChildReport("access list", rounds.size() < 2 ? "" : Field(rounds[1], "tAccess18Lines"));
                  testsupport::ChildReport("access shown", rounds.size() < 2 ? "" : Field(rounds[1], "tAccess18"));
                  ControlQ();
              } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("item"));
    EXPECT_EQ(out.Text("rows"), JoinDialogArray({ "Records", "  Open" }));
    const std::string groups = JoinDialogArray({ "Sales", "Remote" });
    const std::string list = out.Text("access list");
    // Only the tail of the list is compared, so the wording of the entry for everybody is left
    // open. Requiring the list to be longer than the two groups proves that something stands
    // before them, and it keeps the subtraction from wrapping below zero.
    EXPECT_TRUE(list.size() > groups.size() && list.compare(list.size() - groups.size(), groups.size(), groups) == 0)
        << "everybody, then the groups of both sets: " << list;
    EXPECT_EQ(out.Text("access shown"), "1") << "an item open to everybody";

    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            StoredMenuItem item;
            // Item numbers start at 1, so this is "Open", the single item of menu 2000.
            const bool read = ReadStoredMenuItem(PseudoGetResource(kStoredMenuType, 2000, true), 1, &item);
            testsupport::ChildReport("read", read);
            testsupport::ChildReport("key", std::string(1, char(item.key)));
            // The key character and the flag saying that there is one are stored separately. Both
            // are checked, because a character without its flag would not show that the item has a
            // key.
            testsupport::ChildReport("has key", (item.flags & kStoredItemHasKey) != 0);
            // The method name is length-prefixed: byte 0 is the count and the text starts at byte
            // 1, so the string is built from a pointer and a length.
            testsupport::ChildReport("method", std::string(reinterpret_cast<char*>(item.method + 1), item.method[0]));
            testsupport::ChildReport("action", int64_t(item.action));
            testsupport::ChildReport("access", int64_t(item.access));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Int("access"), -1) << "the first group of the second set";
    EXPECT_EQ(next.Text("key"), "K");
    EXPECT_TRUE(next.Bool("has key"));
    EXPECT_EQ(next.Text("method"), "M_Open");
    EXPECT_EQ(next.Int("action"), 31) << "position 14 of the standard actions";
}

// New > Menu Bar...'s bar holds the system's default menus, copied from the program's
// resources into the structure once and reused by title for the next new bar; it does
// not use the system's Edit menu. The next run finds both bars.
TEST_F(ListEditorsProgramTest, ANewBarHoldsTheSystemsDefaultMenus)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The window object is driven directly here, with no scripted form and no injected
            // clicks; AddBar returns the number of the bar it made, 1 and then 2.
            ToolKitMenusWindow w;
            w.Open();
            testsupport::ChildReport("first", int64_t(w.AddBar()));
            std::string rows;
            // Each row is closed with a bar character so that the indent survives in the report:
            // titles start at the margin and items are set in by two spaces. The expected ten rows
            // are File with one item and Edit with seven, its separator included.
            for (const std::string& r : w.RowTexts())
                rows += r + "|";
            testsupport::ChildReport("rows", rows);
            testsupport::ChildReport("system edit", w.SystemEditMenu());
            // Counted after the first bar has brought in its menus and before the second is made.
            // The difference is then what the second bar added, and 0 means it points at the menus
            // already there.
            const int16_t menus = PseudoCount1Resources(kStoredMenuType, true);
            testsupport::ChildReport("second", int64_t(w.AddBar()));
            testsupport::ChildReport("added menus", int64_t(PseudoCount1Resources(kStoredMenuType, true) - menus));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("first"), 1);
    EXPECT_EQ(out.Text("rows"), "File|  Quit|Edit|  Undo|  -|  Cut|  Copy|  Paste|  Clear|  Select All|");
    EXPECT_FALSE(out.Bool("system edit"));
    EXPECT_EQ(out.Int("second"), 2);
    EXPECT_EQ(out.Int("added menus"), 0) << "the menus of the same titles are shared";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("bars", int64_t(StructureMenuBarCount()));
            // The second bar is the one read, since it made no menus of its own: finding Quit
            // through it shows that its stored menu numbers lead to the shared menus. The path
            // goes from bar position to bar resource, then to the number of its first menu, then
            // to that menu's item 1.
            Handle bar = PseudoGetResource(kMenuBarType, StructureMenuBarResource(2), true);
            testsupport::ChildReport("menus", int64_t(StoredBarMenuCount(bar)));
            StoredMenuItem quit;
            const bool read = ReadStoredMenuItem(PseudoGetResource(kStoredMenuType, StoredBarMenuNumber(bar, 1), true), 1, &quit);
            testsupport::ChildReport("quit", read ? std::string(reinterpret_cast<char*>(quit.text + 1), quit.text[0]) + "/" +
                                                        std::string(1, char(quit.key)) + "/" + std::to_string(quit.action)
                                                  : std::string());
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("bars"), 2);
    EXPECT_EQ(next.Int("menus"), 2);
    EXPECT_EQ(next.Text("quit"), "Quit/Q/27");
}

// What the editors read from the program's resource files is shipped: their forms, menus,
// cursors and the test box's link labels, as the program's start opens them.
// A database made by the program's start ("--new") has bar 1, named from string list 71,
// holding the system's default menus; the next run reads it from the file.
TEST_F(ListEditorsProgramTest, ANewDatabaseStartsWithBarOneOfTheDefaultMenus)
{
    // There is no MakeStructure here, because the program's own start has to create the database.
    newDatabase = true;
    // One function reads the bars for both runs, so the making run and the opening run are
    // compared on the same reports. It captures nothing, and all it finds comes from the running
    // program.
    auto report = [] {
        Handle list = PseudoGetResource(kMenuBarListType, 0, true);
        int16_t count = 0, number = 0;
        // The list starts with a two-byte count, followed by the number of the first bar at offset
        // 2, so four bytes are needed before either is copied. With a shorter list both stay 0 and
        // the "named" report is false.
        if (list && TbHandleGetSize(list) >= 4) {
            std::memcpy(&count, *list, 2);
            std::memcpy(&number, *list + 2, 2);
        }
        testsupport::ChildReport("bars", int64_t(count));
        const uint8_t name[] = { 11, 'M', 'e', 'n', 'u', ' ', 'B', 'a', 'r', ' ', '#', '1' };
        // The bar is looked up by name and has to be the same one the list gives as its first. The
        // test for 0 keeps an unread number from matching a lookup that also gave 0.
        testsupport::ChildReport("named", number != 0 && PseudoGetIDByName(kMenuBarType, name, true) == number);
        Handle bar = PseudoGetResource(kMenuBarType, number, true);
        testsupport::ChildReport("menus", int64_t(bar ? StoredBarMenuCount(bar) : -1));
        testsupport::ChildReport("edit flag", int64_t(bar ? StoredBarEditFlag(bar) : -1));
        StoredMenuItem quit;
        Handle file = bar && StoredBarMenuCount(bar) > 0 ? PseudoGetResource(kStoredMenuType, StoredBarMenuNumber(bar, 1), true)
                                                          : nullptr;
        // The item is filled in by the call in the condition before its action is read. A bar,
        // menu or item that is missing gives -1, which no expectation here accepts.
        testsupport::ChildReport("first action", int64_t(file && ReadStoredMenuItem(file, 1, &quit) ? quit.action : -1));
    };
    testsupport::ChildOutcome made = RunInNewProcess(report, ProgramLayers());
    EXPECT_EQ(made.Int("code"), 0);
    EXPECT_EQ(made.Int("bars"), 1);
    EXPECT_TRUE(made.Bool("named"));
    EXPECT_GE(made.Int("menus"), 2) << "File and Edit at least";
    EXPECT_EQ(made.Int("edit flag"), 1);
    EXPECT_EQ(made.Int("first action"), 27) << "File's Quit";

    // Cleared so that the second start opens the existing file instead of making a database again.
    // The count of 1 then shows that the first bar is not added at every start.
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(report, ProgramLayers());
    EXPECT_EQ(next.Int("bars"), 1) << "the next run finds the bar in the file, and makes no other";
    EXPECT_TRUE(next.Bool("named"));
    EXPECT_EQ(next.Int("menus"), made.Int("menus"));
}

TEST_F(ListEditorsProgramTest, TheEditorsResourcesAreShipped)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // What is absent is collected into one text instead of stopping at the first, so a
            // single failure names all the resources that were not found.
            std::string missing;
            for (const char* form : { "List Editor", "BAT_Dialog_3", "GetConnectMenu" }) {
                // The name is built length-first: the count goes into byte 0, and that many
                // characters are copied behind it. The 64 bytes leave room for 63 characters; the
                // longest name here has 14.
                uint8_t name[64] = { uint8_t(std::strlen(form)) };
                std::memcpy(name + 1, form, name[0]);
                if (!TbResourceGetByName("FO7Q"_os, name))
                    missing += std::string("form ") + form + "; ";
            }
            for (int16_t id : { 300, 301, 352, 500 })
                if (!TbResourceGet("CURS"_os, id))
                    missing += "cursor " + std::to_string(id) + "; ";
            for (int16_t id : { 343, 344, 291 })
                if (!TbResourceGet("MENU"_os, id))
                    missing += "menu " + std::to_string(id) + "; ";
            Str255 label = { 0 };
            GetIndexedString(label, 15, 3);
            if (label[0] == 0)
                missing += "link labels; ";
            GetIndexedString(label, kTryBarList, kTryBarItem);
            if (label[0] == 0)
                missing += "the trial's message; ";
            GetIndexedString(label, kFirstBarNameList, 1);
            if (label[0] == 0)
                missing += "the first bar's name; ";
            testsupport::ChildReport("missing", missing);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("missing"), "");
}

// The flowchart window the way the designer uses it: a click on the palette's action-box
// tool, a click in the diagram makes the box there, File > Save stores it; the next run
// finds the box in the method's flowchart.
TEST_F(ListEditorsProgramTest, ABoxDrawnInTheFlowchartWindowIsSavedWithTheMethod)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Rectangles are given as top, left, bottom, right. The start box is therefore 140
            // wide and 30 high, and the last argument is the rectangle stored for the window, 400
            // wide and 250 high.
            FlowchartBox start;
            start.rect = TbRect { 10, 10, 40, 150 };
            testsupport::ChildReport("stored", int64_t(StoreFlowchart(901, { start }, TbRect { 150, 100, 400, 500 })));
        },
        ProgramLayers());
    ASSERT_EQ(made.Int("stored"), 0);
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    // Static so that the step functions, which capture nothing, can share the window. The second
    // step fills it in, and the conditions of the later steps test it for null before using it.
    static FlowchartWindow* shown = nullptr;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); }, [] { PostApplicationEvent(1, kFlowchartOpenEvent, 901); } },
            { [] { return FrontFlowchartWindow() != nullptr; },
              [] {
                  shown = FrontFlowchartWindow();
                  testsupport::ChildReport("opened", shown->Method() == 901);
                  if (!shown->window)
                      return;
                  const TbRect b = shown->window->bounds;
                  // The third palette cell, then the diagram 50 pixels right and 100 down.
                  testsupport::InjectClick(b.left + 11, b.top + 2 * kPaletteCellSize + 11);
                  // Measured from the diagram's left edge, beside the palette, the click falls 57
                  // across and 104 down. The new box is expected at left 50 and top 100, so the
                  // extra 7 and 4 pixels show that it is moved to the grid.
                  testsupport::InjectClick(b.left + kPaletteCellSize + 57, b.top + 104);
              } },
            { [] { return shown && shown->Boxes().size() == 2; },
              [] {
                  const TbRect r = shown->Boxes()[1].rect;
                  testsupport::ChildReport("box", std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                                                      std::to_string(r.bottom) + "," + std::to_string(r.right));
                  // Read after the box was made: the palette is expected to have gone back to the
                  // selection tool, so a second click would not draw another box.
                  testsupport::ChildReport("tool", int64_t(shown->tool));
                  // The window drawn by its kind's handler, its pixels read back.
                  const WindowKindHandlerProc handler = WindowKindHandler(shown->window);
                  // The redraw message is sent straight to the handler, so that the surface holds
                  // the current boxes before its pixels are read below.
                  testsupport::ChildReport("drawn", handler && handler(shown->window, 0, kWindowMessageRedraw, nullptr, nullptr));
                  const TbBitMap bits = TbPortSurfaceBits(shown->window->port);
                  // Brightness of one pixel as the mean of its first three bytes, from 0 for black
                  // to 255 for white; the fourth byte is left out. Rows are rowBytes apart, and a
                  // pixel takes 4 bytes. The answer is -1 when the surface is not 32 bits deep or
                  // has no memory.
                  auto level = [&](int h, int v) -> int64_t {
                      if (bits.depth != 32 || !bits.baseAddr || v < 0 || h < 0)
                          return -1;
                      const uint8_t* p = bits.baseAddr + v * bits.rowBytes + h * 4;
                      return (p[0] + p[1] + p[2]) / 3;
                  };
                  // The start box (10, 10, 40, 150) with its thick outline, light inside; the
                  // new box selected, so shown inverted.
                  testsupport::ChildReport("edge", level(kPaletteCellSize + 80, 8));
                  // Row 25 is halfway between the box's top at 10 and its bottom at 40, clear of
                  // the outline. The edge sample at row 8 lies 2 pixels above the top, where the
                  // thick outline is drawn outside the rectangle.
                  testsupport::ChildReport("inside", level(kPaletteCellSize + 80, 25));
                  // The point 120 across and 115 down is inside the new box, which spans 50 to 190
                  // and 100 to 130. An unselected box would be light there.
                  testsupport::ChildReport("selected", level(kPaletteCellSize + 120, 115));
                  TbMenu* file = TbMenuFindById(1400);
                  testsupport::ChildReport("save enabled", file && TbMenuItemIsEnabled(file, 5));
                  // File > Save by its key.
                  testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                  testsupport::InjectKey(SDL_KEYDOWN, SDLK_s);
                  testsupport::InjectKey(SDL_KEYUP, SDLK_s);
                  testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
              } },
            { [] { return shown && !shown->modified; },
              [] { ControlQ(); } },
        };
        // The last step waits until modified is cleared before it quits, so the save asked for by
        // key has been carried out by the time Run returns.
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 4) << "every step was given";
    EXPECT_TRUE(out.Bool("opened"));
    EXPECT_EQ(out.Text("box"), "100,50,130,190") << "an action box of 140 x 30 at the click, on the grid";
    EXPECT_EQ(out.Int("tool"), kToolSelect);
    EXPECT_TRUE(out.Bool("drawn"));
    // This check has to stand beside the next one: level gives -1 when the pixels cannot be read,
    // and -1 alone would pass as darker than 100.
    EXPECT_GE(out.Int("edge"), 0) << "the window's pixels are read";
    EXPECT_LT(out.Int("edge"), 100) << "the start box's outline";
    EXPECT_GT(out.Int("inside"), 200) << "the start box's inside";
    EXPECT_LT(out.Int("selected"), 100) << "the selected box is inverted";
    EXPECT_TRUE(out.Bool("save enabled")) << "the window in front lets File > Save be used";

    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::vector<FlowchartBox> boxes;
            TbRect rect {};
            testsupport::ChildReport("load", int64_t(LoadFlowchart(901, &boxes, &rect)));
            testsupport::ChildReport("count", int64_t(boxes.size()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("load"), 0);
    EXPECT_EQ(next.Int("count"), 2);
}

// Design > Methods...: a new method made as a flowchart opens in the flowchart window;
// the next run opens it by name from the same chooser, in the flowchart window again
// and never in the line editor.
TEST_F(ListEditorsProgramTest, AFlowchartMethodOpensInTheFlowchartWindowFromTheMethodsChooser)
{
    MakeStructure();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    // Runs the program once and answers the chooser with the given button and flowchart setting.
    // Both calls use the name "Chart", so the first creates the method and the second has to find
    // it in the file.
    auto openByChooser = [&](const char* button, const char* flowchart) {
        return testsupport::RunInChild([&] {
            // The step functions have no captures, so the two arguments are copied into statics
            // they can reach. They are assigned separately, because a static's initializer runs
            // only once.
            static std::string pressed, asFlowchart;
            pressed = button;
            asFlowchart = flowchart;
            gSteps = {
                { [] { return DesignBarShown(); },
                  [] {
                      DialogScript().Push(DialogScriptStep::Form(
                          "method_chooser", { { "vName", "Chart" }, { "cFlowchart", asFlowchart } }, pressed));
                      testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1501, 4));
                  } },
                { [] { return DialogScript().Pending() == 0 && FrontFlowchartWindow() != nullptr; },
                  [] {
                      FlowchartWindow* f = FrontFlowchartWindow();
                      testsupport::ChildReport("method", int64_t(f->Method()));
                      testsupport::ChildReport("flowchart", IsFlowchartMethod(f->Method()));
                      testsupport::ChildReport("boxes", int64_t(f->Boxes().size()));
                      // Counted in the same run that opened the flowchart, so a line editor opened
                      // beside the flowchart window would be noticed too.
                      testsupport::ChildReport("line editors", int64_t(CountMethodEditors()));
                      // Drawn as it opens: the start box's thick top edge (50, 50, 150, 150).
                      const TbBitMap bits = TbPortSurfaceBits(f->window->port);
                      // Row 48 is 2 pixels above the box's top at 50, within its thick outline,
                      // and column 100 is midway between its sides. No redraw is asked for here,
                      // so a dark pixel shows that opening the window drew it.
                      const int h = kPaletteCellSize + 100, v = 48;
                      const uint8_t* p = bits.depth == 32 && bits.baseAddr ? bits.baseAddr + v * bits.rowBytes + h * 4 : nullptr;
                      testsupport::ChildReport("start edge", p ? int64_t((p[0] + p[1] + p[2]) / 3) : int64_t(-1));
                      testsupport::ChildReport("tools menu", TbMenuFindById(kFlowchartToolsMenu) != nullptr);
                      Str255 title = { 0 };
                      TbWindowGetTitle(f->window, title);
                      testsupport::ChildReport("title", std::string(reinterpret_cast<char*>(title + 1), title[0]));
                      ControlQ();
                  } },
            };
            testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
            testsupport::ChildReport("steps", int64_t(steprun::gNext));
        });
    };
    testsupport::ChildOutcome made = openByChooser("bNew", "1");
    ASSERT_EQ(made.Int("steps"), 2) << "every step was given";
    EXPECT_GT(made.Int("method"), 0);
    EXPECT_TRUE(made.Bool("flowchart"));
    EXPECT_EQ(made.Int("boxes"), 1) << "a new flowchart starts with its start box";
    EXPECT_EQ(made.Int("line editors"), 0);
    EXPECT_EQ(made.Text("title"), "Chart");
    EXPECT_GE(made.Int("start edge"), 0) << "the window's pixels are read";
    EXPECT_LT(made.Int("start edge"), 100) << "the window is drawn as it opens";
    EXPECT_TRUE(made.Bool("tools menu"));
    EXPECT_EQ(made.Int("code"), 0);

    // The flowchart setting is "0" this time: the window must be chosen from what is stored for
    // the method, not from the chooser's check box.
    testsupport::ChildOutcome opened = openByChooser("bOK", "0");
    ASSERT_EQ(opened.Int("steps"), 2) << "the next run opens the method by its name";
    EXPECT_EQ(opened.Int("method"), made.Int("method"));
    EXPECT_EQ(opened.Int("line editors"), 0) << "a flowchart never opens in the line editor";
    EXPECT_EQ(opened.Int("boxes"), 1);
}

// A failed run's flowchart: the request for its box (negative, with the run's message
// pending) tells the message and selects the box; zooming the window changes the
// stored rectangle, so File > Save stores it and the next run reads it.
TEST_F(ListEditorsProgramTest, AZoomedFlowchartIsSavedWithItsRectangleAndAFailedBoxIsTold)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            FlowchartBox first, second;
            first.rect = TbRect { 10, 10, 40, 150 };
            // Boxes refer to each other by number, counted from 1, so 2 means the second box of
            // the vector being stored.
            first.next = 2;
            second.rect = TbRect { 80, 10, 110, 150 };
            testsupport::ChildReport("stored", int64_t(StoreFlowchart(902, { first, second }, TbRect { 100, 100, 320, 450 })));
        },
        ProgramLayers());
    ASSERT_EQ(made.Int("stored"), 0);
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); },
              [] {
                  // The message and the answer to its alert are in place before the event is
                  // posted, since handling the event shows the alert at once. The number 2 names
                  // the same box as the request below.
                  SetPendingMethodError(2, "The second box failed.");
                  DialogScript().Push(DialogScriptStep::Form("attention", {}, "OK"));
                  // The low 16 bits carry the method and the high 16 bits the box. Going through
                  // uint16_t turns -2 into 0xFFFE without its sign spreading over the whole word,
                  // so with method 902 (0x0386) the value is 0xFFFE0386.
                  PostApplicationEvent(1, kFlowchartOpenEvent, 902u | (uint32_t(uint16_t(-2)) << 16));
              } },
            { [] { return FrontFlowchartWindow() != nullptr; },
              [] {
                  FlowchartWindow* f = FrontFlowchartWindow();
                  const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                  testsupport::ChildReport("alert", rounds.empty() ? "" : Field(rounds.back(), "mess0"));
                  testsupport::ChildReport("selected", f->Selection().size() == 1 ? int64_t(f->Selection()[0]) : -1);
                  // Recorded before the zoom, so that the flag read afterwards can be put down to
                  // the zoom and not to opening the window or selecting the box.
                  testsupport::ChildReport("modified at open", f->modified);
                  // The zoom box, found along the title bar.
                  TbPoint zoom { -1, -1 };
                  // A copy, not a reference: the zoom changes the window's bounds, and the old
                  // ones are needed for the comparison afterwards.
                  const TbRect b = f->window->bounds;
                  for (int16_t h = b.left; h < b.right && zoom.h < 0; ++h) {
                      TbWindow* hit = nullptr;
                      // Points are written vertical first. The bounds do not include the title
                      // bar, so the scan runs half a title bar above their top, one pixel at a
                      // time, and ends at the first point that is this window's zoom box.
                      const TbPoint at { int16_t(b.top - kTbTitleBarHeight / 2), h };
                      const int16_t part = TbWindowFindAtPoint(at, &hit);
                      if ((part == kTbInZoomIn || part == kTbInZoomOut) && hit == f->window)
                          zoom = at;
                  }
                  testsupport::ChildReport("zoom box", zoom.h >= 0);
                  TbEventRecord press {};
                  press.what = kEventMouseDown;
                  press.where = zoom;
                  // The press goes directly to the window's handler as an event record, not
                  // through injected input, so the zoom is finished when the call returns and the
                  // new bounds can be read on the next line.
                  const WindowKindHandlerProc handler = WindowKindHandler(f->window);
                  if (handler && zoom.h >= 0)
                      handler(f->window, 0, kWindowMessageEvent, nullptr, &press);
                  const TbRect z = f->window->bounds;
                  testsupport::ChildReport("zoomed", std::memcmp(&z, &b, sizeof z) != 0);
                  testsupport::ChildReport("modified by zoom", f->modified);
                  testsupport::ChildReport("width", int64_t(z.right - z.left));
                  testsupport::ChildReport("height", int64_t(z.bottom - z.top));
                  testsupport::ChildReport("view width", int64_t(f->viewWidth));
                  // The command's own answer is not enough: modified must also have been cleared,
                  // which shows that the changed rectangle was taken as stored.
                  testsupport::ChildReport("saved", RunFlowchartCommand(kFlowchartSave) && !f->modified);
                  TbMenu* tools = TbMenuFindById(kFlowchartToolsMenu);
                  testsupport::ChildReport("tools", tools != nullptr && TbMenuItemIsEnabled(tools, 1));
                  testsupport::ChildReport("closed", CloseFlowchartWindow(f));
                  // Looked up again instead of reusing the pointer from before, because closing
                  // the window takes the menu away.
                  testsupport::ChildReport("tools after close", TbMenuFindById(kFlowchartToolsMenu) != nullptr);
                  ControlQ();
              } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_EQ(out.Text("alert"), "The second box failed.");
    EXPECT_EQ(out.Int("selected"), 2);
    EXPECT_FALSE(out.Bool("modified at open"));
    ASSERT_TRUE(out.Bool("zoom box"));
    ASSERT_TRUE(out.Bool("zoomed"));
    EXPECT_TRUE(out.Bool("modified by zoom")) << "the rectangle is stored with the flowchart";
    EXPECT_EQ(out.Int("view width"), out.Int("width") - kPaletteCellSize - kScrollBarSize);
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_TRUE(out.Bool("tools")) << "the tools menu is in the bar while the flowchart is in front";
    EXPECT_TRUE(out.Bool("closed"));
    EXPECT_FALSE(out.Bool("tools after close"));

    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::vector<FlowchartBox> boxes;
            TbRect rect {};
            testsupport::ChildReport("load", int64_t(LoadFlowchart(902, &boxes, &rect)));
            testsupport::ChildReport("width", int64_t(rect.right - rect.left));
            testsupport::ChildReport("height", int64_t(rect.bottom - rect.top));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("load"), 0);
    // Compared with the size the first run reported, since the zoomed size is not fixed by the
    // test. That the size did change was established above, so the rectangle stored at the start
    // would not pass here.
    EXPECT_EQ(next.Int("width"), out.Int("width"));
    EXPECT_EQ(next.Int("height"), out.Int("height"));
}

// A flowchart taller than a page, printed through File > Print's job into a PDF: one
// page for each of its two boxes, each showing its box's code; the method's stored
// flowchart is what the next run reads.
TEST_F(ListEditorsProgramTest, AFlowchartTallerThanAPageIsPrintedOnTwoPages)
{
    MakeStructure();
    // Static so that the function run in the new process can reach it without a capture. The path
    // is assigned on its own line because the home folder belongs to the test being run.
    static std::string pdf;
    pdf = (home.path() / "flowchart.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            FlowchartBox first, second;
            first.rect = TbRect { 20, 20, 60, 200 };
            first.next = 2;
            first.code = BoxCodeOfText("vFirstBox:=1");
            // The second box starts at 1500, far below the first, which ends at 60. That gap is
            // what makes the diagram need a second page.
            second.rect = TbRect { 1500, 20, 1540, 200 };
            second.code = BoxCodeOfText("vSecondBox:=2");
            testsupport::ChildReport("stored", int64_t(StoreFlowchart(900, { first, second }, TbRect { 80, 80, 300, 430 })));
            FlowchartWindow* f = OpenFlowchartWindow(900);
            testsupport::ChildReport("opened", f != nullptr);
            if (!f)
                return;
            // The commands below take no window argument, so it is first confirmed that this
            // window is the one in front.
            testsupport::ChildReport("front", FrontFlowchartWindow() == f);
            // The destination and the answer to the Print form are both set before the command
            // runs, because printing uses them straight away.
            TbPrintDestinationSet(2, pdf);
            DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
            testsupport::ChildReport("printed", RunFlowchartCommand(kFlowchartPrint));
            testsupport::ChildReport("scroll", int64_t(f->scrollV));
            testsupport::ChildReport("closed", CloseFlowchartWindow(f));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("stored"), 0);
    ASSERT_TRUE(out.Bool("opened"));
    EXPECT_TRUE(out.Bool("front"));
    EXPECT_TRUE(out.Bool("printed"));
    EXPECT_EQ(out.Int("scroll"), 0) << "the offsets come back after printing";
    EXPECT_TRUE(out.Bool("closed"));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(printtest::PdfInfo(pdf)["Pages"], "2");
    const std::string one = printtest::PdfPageText(pdf, 1), two = printtest::PdfPageText(pdf, 2);
    // Each page is read for its own box, and page 1 also for the absence of the other. The page
    // count alone would not notice the same part of the diagram being printed twice.
    EXPECT_NE(one.find("vFirstBox"), std::string::npos) << one;
    EXPECT_EQ(one.find("vSecondBox"), std::string::npos) << one;
    EXPECT_NE(two.find("vSecondBox"), std::string::npos) << two;

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::vector<FlowchartBox> boxes;
            TbRect rect {};
            testsupport::ChildReport("load", int64_t(LoadFlowchart(900, &boxes, &rect)));
            testsupport::ChildReport("count", int64_t(boxes.size()));
            // The text and the link are read only when the boxes they need are there; otherwise
            // the reports are "" and -1, and the expectations fail without indexing an empty
            // vector.
            testsupport::ChildReport("text", boxes.size() == 2 ? BoxCodeText(boxes[1].code) : std::string());
            testsupport::ChildReport("link", boxes.empty() ? int64_t(-1) : int64_t(boxes[0].next));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("load"), 0);
    EXPECT_EQ(next.Int("count"), 2);
    EXPECT_NE(next.Text("text").find("vSecondBox"), std::string::npos) << next.Text("text");
    EXPECT_EQ(next.Int("link"), 2);
}

} // namespace
