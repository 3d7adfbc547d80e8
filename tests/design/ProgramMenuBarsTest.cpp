// The real program on a structure whose 'LIBA' holds a bar ('BA7Q', 'MEN4' stored in
// big-endian order): made the main process's bar, its titles are on the screen's
// strip; a press opens its menu, the item chosen runs its method (which saves a record
// the next run reads), and the item that leaves brings the design environment's bar
// back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "app/ProcessLaunch.h"
#include "forms/lists/ProcessMenuBars.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "language/runtime/LanguageProcess.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Menus.h"

#include "app/ProgramMain.h"

#include <SDL.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::CentreX;
using steprun::CentreY;
using steprun::gNext;
using steprun::gSteps;
using steprun::MenuRows;
using steprun::Title;
using testsupport::ChildReport;
using testsupport::ColorAt;

// Prepares a structure in two stages. The method's text is first tokenised inside a short run,
// then the bytes are written to the resource file with managers opened only for that purpose, so
// the later full run finds both method and bar when it opens the database.
class ProgramMenuBarsTest : public DatabaseRunFixture {
protected:
    // The method as typed, tokenised by a run of the program against the structure.
    std::vector<std::vector<uint8_t>> Tokenised(const std::vector<std::string>& texts)
    {
        std::vector<std::vector<uint8_t>> lines;
        Run(
            [&] {
                for (const std::string& text : texts) {
                    Handle line = NewTokenLine();
                    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
                    // The bytes are copied out while the handle is alive, since it is disposed
                    // straight after; AddMethodAndBar makes new handles from the copies.
                    lines.emplace_back(reinterpret_cast<uint8_t*>(*line), reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                    TbHandleDispose(line);
                }
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        return lines;
    }

    // The method "M_Orders" and the menu bar into the structure's resource file.
    void AddMethodAndBar(const std::vector<std::vector<uint8_t>>& tokenised)
    {
        // No program is running at this point, so the memory and resource managers are set up by
        // hand. The file is closed before the resource manager is disposed.
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (const std::vector<uint8_t>& bytes : tokenised) {
            Handle line = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*line, bytes.data(), bytes.size());
            method.AddLine(line);
        }
        StoreOnlyProjectMethod("M_Orders", method);
        menutest::Item add { "New Order", "M_Orders" }, leave { "Leave", "" };
        // The flag and the key are set together on the first item; the key is stored as 'n' and
        // later asked for as 'N'.
        add.flags |= kStoredItemHasKey;
        add.key = 'n';
        menutest::PutStoredBars({ menutest::StoredBar { { 300, 301 }, 0 } },
                                { { 300, menutest::Menu { "Orders", { add, leave } } },
                                  { 301, menutest::Menu { "Reports", { menutest::Item { "Print", "" } } } } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Menu indexes start at 1 and the walk ends at the first null. A title of a single character is
// written as "*", and every title is followed by a space, hence the trailing space in the expected
// texts.
std::string ShownTitles()
{
    std::string titles;
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
        titles += std::string(m->title.size() == 1 ? "*" : m->title) + " ";
    return titles;
}

// Titles whose rectangle on the screen holds ink of their text.
int32_t InkedTitles(cairo_surface_t* screen)
{
    // Every pixel that differs from the menu colour counts as ink, and a title needs more than 10
    // of them. Menus count from 1 but titles from 0, hence the i - 1.
    const uint32_t menuColour = gdi::GetSysColor(gdi::COLOR_MENU);
    int32_t inked = 0;
    for (int16_t i = 1; TbMenuAtIndex(i); ++i) {
        const TbRect r = Title(i - 1);
        int ink = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left; x < r.right; ++x)
                ink += ColorAt(screen, x, y) != menuColour;
        inked += ink > 10;
    }
    return inked;
}

TEST_F(ProgramMenuBarsTest, AStoredBarShowsItsMenusAndItsItemRunsTheMethod)
{
    MakeStructure();
    // The item's method keeps what Menu choice answers: Orders is the bar's first menu.
    const std::vector<std::vector<uint8_t>> method = Tokenised({ "CREATE RECORD", "[T]F := Menu choice", "SAVE RECORD" });
    ASSERT_EQ(method.size(), 3u);
    AddMethodAndBar(method);

    // The run must outlive its main body to receive the injected events; it ends with the
    // Control-Q of the last step.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        auto shown = std::make_shared<testsupport::PresentedScreens>();
        const uint32_t menuColour = gdi::GetSysColor(gdi::COLOR_MENU);
        // Counts from 0, as Title and MenuRows do; TbMenuAtIndex counts from 1 and therefore gets
        // kOrders + 1, which is 3.
        constexpr int32_t kOrders = 2; // after the program's first menu and the system's Edit menu
        gSteps = {
            { [&] {
                 // Nothing is clicked until the third menu is Orders and all four titles have been
                 // drawn; the surface and the menu may still be null on earlier calls.
                 cairo_surface_t* s = HostDisplayScreenSurface();
                 TbMenu* orders = TbMenuAtIndex(kOrders + 1);
                 return s && orders && orders->title == "Orders"
                     && ColorAt(s, TbDesktopRect().right - 3, 3) == menuColour && InkedTitles(s) == 4;
             },
                [&] {
                    ChildReport("titles", ShownTitles());
                    ChildReport("inked", InkedTitles(HostDisplayScreenSurface()));
                    // The answer packs the menu's id in the high 16 bits and the item in the low
                    // ones: an id of 300 with item 1 would give 19,660,801.
                    ChildReport("key", TbMenuKey('N') == (int32_t(TbMenuAtIndex(kOrders + 1)->id) << 16 | 1));
                    const TbRect orders = Title(kOrders);
                    const gdi::RECT add = MenuRows(kOrders)[0];
                    // Earlier screens are dropped so that the next step searches only those
                    // presented from this click on.
                    shown->Clear();
                    testsupport::InjectClick(CentreX(orders), CentreY(orders));
                    testsupport::InjectMotion(add.left + 20, (add.top + add.bottom) / 2);
                    testsupport::InjectClick(add.left + 20, (add.top + add.bottom) / 2);
                } },
            { [] { return CountTableRecords(1) == 1; },
                [&] {
                    // The menu is closed again by now, so the kept screens are searched. One and
                    // the same screen must show the highlighted title and, four pixels below the
                    // bar, something other than white.
                    const TbRect orders = Title(kOrders);
                    bool opened = false;
                    for (size_t i = 0; i < shown->Count(); ++i)
                        opened = opened
                            || (ColorAt(shown->Shown(i), orders.left + 2, 3) == gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)
                                && ColorAt(shown->Shown(i), orders.left + 10, kTbMenuBarHeight + 4) != 0xFFFFFFu);
                    ChildReport("opened", opened);
                    // Reaching this step is the proof: its condition is that table 1 holds exactly
                    // one record, which the item's method creates.
                    ChildReport("ran", true);
                    // Orders' second item has no method: with design access it leaves.
                    const gdi::RECT leave = MenuRows(kOrders)[1];
                    testsupport::InjectClick(CentreX(orders), CentreY(orders));
                    testsupport::InjectMotion(leave.left + 20, (leave.top + leave.bottom) / 2);
                    testsupport::InjectClick(leave.left + 20, (leave.top + leave.bottom) / 2);
                } },
            { [] { return TbMenuAtIndex(2) && TbMenuAtIndex(2)->id == 1400; },
                [] {
                    // The step waits for the second menu to have id 1400, so the titles are read
                    // once the bar has been replaced.
                    ChildReport("after leaving", ShownTitles());
                    ChildReport("bar number", CurrentMenuState().processBar);
                    // Control goes down first so that the Q arrives while it is held.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                } },
        };
        // Counts the steps from the first one; the final value of 3 shows that each condition was
        // met in turn.
        gNext = 0;
        const int code = Run(
            [] {
                ChildReport("bars", StructureMenuBarCount());
                // The number is chosen before the install, which takes no argument and so relies
                // on the number already set.
                ChildReport("number", SetProcessMenuBarNumber(1));
                InstallProcessMenuBar();
            },
            ProgramLayers());
        ChildReport("open", gOpenSeen);
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Int("bars"), 1) << "the open loaded the structure's bar list";
    EXPECT_TRUE(out.Bool("number"));
    EXPECT_EQ(out.Text("titles"), "* Edit Orders Reports ") << "the program's first menu, the system's Edit menu, the bar's";
    EXPECT_EQ(out.Int("inked"), 4) << "every title's text is on the screen";
    EXPECT_TRUE(out.Bool("key")) << "the stored key equivalent is the item's";
    EXPECT_TRUE(out.Bool("opened")) << "the menu showed below its highlighted title";
    EXPECT_TRUE(out.Bool("ran")) << "the item's method made its record";
    EXPECT_EQ(out.Text("after leaving"), "* File Edit Design Mode Tools Windows Help ");
    EXPECT_EQ(out.Int("bar number"), 0);
    EXPECT_EQ(out.Int("steps"), 3);
    EXPECT_EQ(out.Int("code"), 0) << "Control-Q quit";

    // Both were set in the parent before the child started, so they are put back here; the second
    // run then needs no injected quit and no steps.
    quitAfterMain = true;
    eventWait = nullptr;
    // A new process shares no memory with the first run, so the count and the field can come only
    // from what was saved to the database.
    testsupport::ChildOutcome next = RunInNewProcess([] {
        ChildReport("count", CountTableRecords(1));
        ChildReport("f", StoredLong(0, -1));
    });
    EXPECT_EQ(next.Int("count"), 1);
    EXPECT_EQ(next.Int("f"), 65537) << "the record the item's method saved: menu 1 x 65,536 + item 1";
}

} // namespace
