// Find in Design the way a designer uses it, in the real program on a structure with
// methods and a form: Tools > Find in Design opens the dialog (answered as the user
// answers it), the results window of kind 'SRCH' runs the search on the design
// process's timer and lists the method, the comment and the form with its objects;
// the line of the method, clicked twice while the clock stands still, opens the
// method in the method editor. With the results window in front the File menu's Print
// is dimmed and the window's row of the Windows menu checked; its close box closes it,
// the window gone from the screen and from the Windows menu.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "design/explorer/GlobalSearch.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/MenuCommands.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowKinds.h"
#include "host/DialogProvider.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::gSteps;

bool BarShown(int16_t menu) { return TbMenuFindById(menu) != nullptr && TbMenuAtIndex(2) != nullptr; }

SearchList_Dialog* Results()
{
    const std::vector<SearchList_Dialog*> all = OpenSearchWindows();
    return all.empty() ? nullptr : all.front();
}

// The texts of the list's top lines, ";" after each.
std::string Lines(AItemListView* list)
{
    std::string out;
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line) {
        Str255 text {};
        GetListItemText(list->GetListItem(line), text);
        out += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
    }
    return out;
}

int16_t LineOf(AItemListView* list, const std::string& text)
{
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line) {
        Str255 t {};
        GetListItemText(list->GetListItem(line), t);
        if (std::string(reinterpret_cast<const char*>(t + 1), t[0]) == text)
            return line;
    }
    return 0;
}

// The screen rectangle of a line of the results list.
TbRect LineRect(int16_t line)
{
    TbRect r {};
    AItemListView* list = SearchListOf(Results());
    TbWindow* w = SearchWindowOf(Results());
    if (!list || !w || !GetListLineRect(list->List(), line, &r, nullptr))
        return TbRect {};
    TbRectOffset(&r, w->bounds.left, w->bounds.top);
    return r;
}

// Dark pixels inside a line of the list on the screen saved now.
int64_t InkOf(const std::filesystem::path& png, const TbRect& r)
{
    if (!testsupport::SaveScreenPng(png))
        return -1;
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    if (!screen)
        return -1;
    int64_t ink = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 2; x < r.right - 20; ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    cairo_surface_destroy(screen);
    return ink;
}

std::string FrontEditorName()
{
    MethodEditor* front = FrontMethodEditor();
    return front ? std::string(front->Document().Name().begin(), front->Document().Name().end()) : std::string();
}

uint32_t gStill = 0;

class GlobalSearchRoadTest : public DatabaseRunFixture {};

TEST_F(GlobalSearchRoadTest, ToolsFindInDesignListsWhatHoldsTheTextAndOpensTheFoundMethod)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            auto name = [](const std::string& s) {
                static uint8_t n[32];
                n[0] = uint8_t(s.size());
                std::memcpy(n + 1, s.data(), s.size());
                return n;
            };
            int16_t a = 0, b = 0, c = 0;
            int64_t made = 0;
            made += MakeProjectMethod(name("Billing"), "vSum:=0\rvInvoice:=vSum+1", &a) >= 0;
            made += MakeProjectMethod(name("Other"), "vSum:=2", &b) >= 0;
            made += MakeProjectMethod(name("Notes"), "vSum:=3", &c) >= 0;
            CommentRecord comment;
            comment.text = "Prints the invoice";
            made += WriteComment(kMethodCommentType, c, comment);
            testsupport::ChildReport("made", made);
        },
        ProgramLayers());
    ASSERT_EQ(made.Int("made"), 4);

    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    const std::filesystem::path png = home.path() / "search.png";
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form("GlobalSearch", { { "cFind", "invoice" }, { "a_Type", "6" } }, "bOK"));
                    testsupport::ChildReport("menu item", menuclicks::ChooseMenuItem(1600, 4));
                } },
            // The window comes and the design process's idle runs the search to its end.
            { [] { return Results() && SearchOf(Results())->Done() && SearchWindowOf(Results()) &&
                          TbWindowGetFront() == SearchWindowOf(Results()); },
                [] {} },
            { [] { return true; },
                [png] {
                    TbWindow* w = SearchWindowOf(Results());
                    testsupport::ChildReport("form", DialogScript().LastFormName());
                    testsupport::ChildReport("kind", int64_t(WindowKindOf(w)));
                    Str255 title {};
                    TbWindowGetTitle(w, title);
                    testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(title + 1), title[0]));
                    testsupport::ChildReport("message", SearchOf(Results())->Message());
                    AItemListView* list = SearchListOf(Results());
                    testsupport::ChildReport("lines", Lines(list));
                    const int16_t line = LineOf(list, "Billing");
                    const TbRect r = LineRect(line);
                    testsupport::ChildReport("ink", InkOf(png, r));
                    // Two presses at one tick of a clock held still: a double click.
                    gStill = TbTicksGet();
                    TbTicksSetSource([] { return gStill; });
                    const int x = r.left + 20, y = (r.top + r.bottom) / 2;
                    testsupport::InjectClick(x, y);
                    testsupport::InjectClick(x, y);
                } },
            { [] { return FrontEditorName() == "Billing"; },
                [] {
                    TbTicksSetSource(nullptr);
                    testsupport::ChildReport("editor", FrontEditorName());
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(out.Int("steps"), 4) << "every step was given";
    EXPECT_TRUE(out.Bool("menu item"));
    EXPECT_EQ(out.Text("form"), "GlobalSearch");
    EXPECT_EQ(out.Int("kind"), int64_t("SRCH"_os));
    EXPECT_EQ(out.Text("title"), "Search: invoice");
    EXPECT_EQ(out.Text("message"), "Found: 2");
    EXPECT_EQ(out.Text("lines"), "Billing;Method: Notes;");
    EXPECT_GT(out.Int("ink"), 10) << "the line's text is drawn";
    EXPECT_EQ(out.Text("editor"), "Billing");
    EXPECT_EQ(out.Int("code"), 0);
}

// Every screen the display presents; the dark pixels of a rectangle of the last one.
testsupport::PresentedScreens* gShown = nullptr;

int64_t ShownInk(const TbRect& r)
{
    cairo_surface_t* screen = gShown ? gShown->Last() : nullptr;
    if (!screen)
        return -1;
    int64_t ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

// The title band of a window's frame, where its title and close box are drawn.
TbRect FrameBand(TbWindow* w)
{
    return TbRect { int16_t(w->bounds.top - kTbTitleBarHeight), w->bounds.left, w->bounds.top, w->bounds.right };
}

// The window's row of the Windows menu shown: "+" checked, "-" not, "none".
std::string WindowsRow(TbWindow* w)
{
    TbMenu* menu = TbMenuFindById(kWindowsMenuId);
    const std::vector<WindowsMenuRow>& rows = WindowsMenuRows();
    for (size_t r = 0; menu && w && r < rows.size(); ++r)
        if (rows[r].window == w)
            return TbMenuItemGetMark(menu, int16_t(kWindowsMenuFirstRow + r)) != 0 ? "+" : "-";
    return "none";
}

// Whether an item of the Windows menu shown reads the text.
bool WindowsMenuHolds(const std::string& text)
{
    TbMenu* menu = TbMenuFindById(kWindowsMenuId);
    for (int16_t item = 1; menu && item <= TbMenuItemCount(menu); ++item) {
        Str255 t {};
        TbMenuItemGetText(menu, item, t);
        if (std::string(reinterpret_cast<const char*>(t + 1), t[0]) == text)
            return true;
    }
    return false;
}

bool PrintEnabled()
{
    TbMenu* file = TbMenuFindById(1400);
    return file && TbMenuItemIsEnabled(file, 9);
}

TbWindow* gResults = nullptr;
TbRect gFrame {};

TEST_F(GlobalSearchRoadTest, WithTheResultsInFrontPrintIsDimmedAndTheirCloseBoxClosesThem)
{
    MakeStructure();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        testsupport::PresentedScreens shown;
        gShown = &shown;
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form("GlobalSearch", { { "cFind", "invoice" }, { "a_Type", "6" } }, "bOK"));
                    testsupport::ChildReport("menu item", menuclicks::ChooseMenuItem(1600, 4));
                } },
            // The window in front and on the screen, its search done and the design
            // menus brought up to date for it at the design process's idle.
            { [] { return Results() && SearchOf(Results())->Done() && SearchWindowOf(Results()) &&
                          TbWindowGetFront() == SearchWindowOf(Results()) &&
                          WindowsRow(SearchWindowOf(Results())) != "-" &&
                          ShownInk(FrameBand(SearchWindowOf(Results()))) > 20; },
                [] {
                    gResults = SearchWindowOf(Results());
                    testsupport::ChildReport("print", PrintEnabled());
                    testsupport::ChildReport("row", WindowsRow(gResults));
                    Str255 title {};
                    TbWindowGetTitle(gResults, title);
                    const std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
                    testsupport::ChildReport("listed", WindowsMenuHolds(text));
                    gFrame = FrameBand(gResults);
                    TbPoint box {};
                    bool found = false;
                    for (int16_t h = gFrame.left; h < gFrame.right && !found; ++h)
                        for (int16_t v = gFrame.top; v < gFrame.bottom && !found; ++v) {
                            TbWindow* at = nullptr;
                            if (TbWindowFindAtPoint(TbPoint { v, h }, &at) == kTbInGoAway && at == gResults) {
                                box = TbPoint { int16_t(v + 2), int16_t(h + 2) };
                                found = true;
                            }
                        }
                    testsupport::ChildReport("box", found);
                    testsupport::InjectClick(box.h, box.v);
                } },
            // Gone, and the screen shows it gone: nothing drawn where its title was.
            { [] { return !TbWindowIsListed(gResults) && OpenSearchWindows().empty() && ShownInk(gFrame) == 0; },
                [] {
                    testsupport::ChildReport("still listed", WindowsMenuHolds("Search: invoice"));
                    testsupport::ChildReport("row after", WindowsRow(gResults));
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
        gShown = nullptr;
    });
    EXPECT_EQ(out.Int("steps"), 3) << "every step was given, the window's frame shown and then gone from the screen";
    EXPECT_TRUE(out.Bool("menu item"));
    EXPECT_FALSE(out.Bool("print")) << "Print is dimmed for the results window";
    EXPECT_EQ(out.Text("row"), "+") << "its row of the Windows menu is checked";
    EXPECT_TRUE(out.Bool("listed"));
    EXPECT_TRUE(out.Bool("box"));
    EXPECT_FALSE(out.Bool("still listed")) << "the Windows menu no longer lists it";
    EXPECT_EQ(out.Text("row after"), "none");
    EXPECT_EQ(out.Int("code"), 0);
}

} // namespace
