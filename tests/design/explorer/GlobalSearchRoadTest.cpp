// Find in Design the way a designer uses it, in the real program on a structure with
// methods and a form: Tools > Find in Design opens the dialog (answered as the user
// answers it), the results window of kind 'SRCH' runs the search on the design
// process's timer and lists the method, the comment and the form with its objects;
// the line of the method, clicked twice while the clock stands still, opens the
// method in the method editor.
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

} // namespace
