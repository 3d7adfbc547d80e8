// The editor window's page items the way a person meets them in the running program:
// Design > Forms opens the demo's first form (given three pages), "vPage" shows
// "1/2", clicks on ">" and "<" move between the pages and the item follows, on page 0
// the "<" button is dimmed and a click on it changes nothing, and a click on the page
// item pops up the pages menu whose third item shows page 2.
#include "design/formeditor/FormEditorWindow.h"

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

class PalettePageItemsProgramTest : public demoform::DemoDatabaseFixture {};

// The window's page items as they stand: the page text and whether "<" takes clicks.
std::string PageItems()
{
    CFormEditorDlog* w = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0];
    FormPaletteButton* page = w ? w->Button("vPage") : nullptr;
    FormPaletteButton* previous = w ? w->Button("T40") : nullptr;
    FormPaletteButton* next = w ? w->Button("T41") : nullptr;
    if (!page || !previous || !next)
        return "(no page items)";
    return page->Title() + (previous->IsEnabled() ? " <" : " -") + (next->IsEnabled() ? " >" : " -");
}

// A press and release on the palette button, where the screen shows it.
void ClickButton(const char* name)
{
    CFormEditorDlog* w = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0];
    FormPaletteButton* b = w ? w->Button(name) : nullptr;
    if (!b)
        return;
    int32_t x = 0, y = 0;
    b->GetScreenOrigin(&x, &y);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x + 4, y + 4, SDL_BUTTON_LEFT);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, x + 4, y + 4, SDL_BUTTON_LEFT);
}

TEST_F(PalettePageItemsProgramTest, ThePageItemFollowsThePageButtonsAndTheFirstPageDimsThePreviousOne)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // Pages 0 to 2, whatever the demo's form had.
            while (e.fPages.lastPage < 2)
                e.AppendPage();
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    newDatabase = false;
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("opened", PageItems());
                    ClickButton("T41");
                },
                [] {
                    testsupport::ChildReport("next", PageItems());
                    ClickButton("T40");
                },
                [] { ClickButton("T40"); },
                [] {
                    testsupport::ChildReport("first", PageItems());
                    ClickButton("T40");
                },
                [] {
                    testsupport::ChildReport("dimmed", PageItems());
                    // The page item pops up the pages menu: its third item is page 2.
                    TbMenuPopUpScriptItem(3);
                    ClickButton("vPage");
                },
                [] {
                    TbMenuPopUpScriptClear();
                    testsupport::ChildReport("chosen", PageItems());
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Text("opened"), "1/2 < >");
    EXPECT_EQ(road.Text("next"), "2/2 < >");
    EXPECT_EQ(road.Text("first"), "0/2 - >");
    EXPECT_EQ(road.Text("dimmed"), "0/2 - >") << "a click on the dimmed button changed the page";
    EXPECT_EQ(road.Text("chosen"), "2/2 < >") << "the pages menu's third item";
}

} // namespace
