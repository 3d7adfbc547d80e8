// The demo's list of contacts, in the program as it starts on the headless screen with
// SDL input handed to its event loop, sixty contacts more than its window holds: Down
// pressed past the last line shown scrolls the list so that the highlighted line is
// drawn inside the window. A double click on a line enters its record in the list's
// window, in place of the list; the name typed longer and OK: the list shows again with
// the change, and the next run reads it from the data file.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/ListEntry.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using listroad::Dark;
using steprun::gNext;
using steprun::gSteps;
using testsupport::ChildReport;

constexpr int16_t kDesignModeMenu = 1502, kRecordsMenu = 1800;
// The input form's OK button (window coordinates).
constexpr TbRect kOk { 128, 310, 150, 400 };

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

bool Busy() { return settled::EventsWaiting(); }

// The list in front and its window (null when the front window shows no list).
saisierec_list* FrontList()
{
    return dynamic_cast<saisierec_list*>(EntryContextOfWindow(TbWindowGetFront()));
}

TbPoint OnScreen(TbWindow* window, int32_t v, int32_t h)
{
    TbPoint p { int16_t(v), int16_t(h) };
    PortSetter port(&window->port);
    TbPortLocalToGlobal(&p);
    return p;
}

// The share of dark pixels along the middle row of a line of the list on the screen.
double DarkShare(cairo_surface_t* screen, saisierec_list& list, int32_t line)
{
    TbWindow* window = list.EntryWindow();
    const int32_t middle = list.LineTop(line) + list.LineHeight() / 2;
    int dark = 0, all = 0;
    for (int32_t h = 10; h < window->port.portRect.right - 30; h += 2, ++all) {
        const TbPoint p = OnScreen(window, middle, h);
        dark += Dark(testsupport::PixelAt(screen, p.h, p.v)) ? 1 : 0;
    }
    return all > 0 ? double(dark) / all : 0;
}

// Dark pixels of a line's name column (its first 200 pixels) on the screen.
int NameInk(cairo_surface_t* screen, saisierec_list& list, int32_t line)
{
    TbWindow* window = list.EntryWindow();
    int ink = 0;
    for (int32_t v = list.LineTop(line) + 2; v < list.LineTop(line) + list.LineHeight() - 2; ++v)
        for (int32_t h = 30; h < 220; ++h) {
            const TbPoint p = OnScreen(window, v, h);
            ink += Dark(testsupport::PixelAt(screen, p.h, p.v)) ? 1 : 0;
        }
    return ink;
}

testsupport::PresentedScreens* sShown = nullptr;
// The list, once shown (the window's entry context is its nested one while a record
// is entered).
saisierec_list* sList = nullptr;
int32_t sDowns = 0, sOpened = -1, sInkBefore = 0;

class DemoListProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(DemoListProgramTest, TheHighlightedLineStaysShownAndARecordIsEnteredInTheListsWindow)
{
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        auto shown = std::make_unique<testsupport::PresentedScreens>();
        sShown = shown.get();
        gSteps = {
            { [] { return TbMenuFindById(kDesignModeMenu) != nullptr; },
                [] { ChildReport("mode menu", menuclicks::ChooseMenuItem(kDesignModeMenu, 2)); } },
            // The list: Down from nothing highlighted to the line past the last shown.
            { [] { return TbMenuFindById(kRecordsMenu) && FrontList() && !Busy(); },
                [] {
                    sList = FrontList();
                    saisierec_list& list = *sList;
                    sDowns = list.FullLineCount() + 2;
                    for (int32_t i = 0; i < sDowns; ++i)
                        Key(SDLK_DOWN);
                } },
            { [] {
                 saisierec_list* list = FrontList();
                 return list && !Busy() && list->currentLine_ == sDowns - 1 && sShown->Last()
                     && DarkShare(sShown->Last(), *list, sDowns - 1) > 0.5;
             },
                [] {
                    saisierec_list& list = *FrontList();
                    const int32_t line = list.currentLine_;
                    ChildReport("highlighted", int64_t(line));
                    ChildReport("first shown", int64_t(list.FirstShown()));
                    ChildReport("whole lines", int64_t(list.FullLineCount()));
                    // The line's bottom is inside the window's lines.
                    ChildReport("inside", list.LineTop(line) + list.LineHeight() <= list.DetailBottom()
                                              && list.LineTop(line) >= list.LineTop(list.FirstShown()));
                    // The line above it, double-clicked, opens for entry.
                    sOpened = line - 1;
                    sInkBefore = NameInk(sShown->Last(), list, sOpened);
                    const TbPoint p = OnScreen(list.EntryWindow(), list.LineTop(sOpened) + list.LineHeight() / 2, 60);
                    testsupport::InjectClick(p.h, p.v);
                    testsupport::InjectClick(p.h, p.v);
                } },
            { [] { return sList->nested_ && !Busy(); },
                [] {
                    ChildReport("nested", EntryContextOfWindow(TbWindowGetFront()) == sList->nested_);
                    Key(SDLK_END);
                    Key(SDLK_x, "x");
                    const TbPoint ok = OnScreen(sList->EntryWindow(), (kOk.top + kOk.bottom) / 2,
                        (kOk.left + kOk.right) / 2);
                    testsupport::InjectClick(ok.h, ok.v);
                } },
            // The list drawn again: until it is, the screen may still show the closed
            // form over a blank line.
            { [] {
                 saisierec_list* list = FrontList();
                 if (!list || list->nested_ || Busy() || !sShown->Last())
                     return false;
                 const int ink = NameInk(sShown->Last(), *list, sOpened);
                 return ink > 0 && ink != sInkBefore;
             },
                [] {
                    saisierec_list& list = *FrontList();
                    ChildReport("list again", list.saisierec::suspended_ == 0);
                    ChildReport("more ink", NameInk(sShown->Last(), list, sOpened) > sInkBefore);
                    ChildReport("opened", int64_t(sOpened));
                    ControlKey(SDLK_q);
                } },
        };
        gNext = 0;
        const int code = Run(
            [] {
                std::vector<std::string> names;
                for (int i = 1; i <= 60; ++i) {
                    char name[16];
                    std::snprintf(name, sizeof name, "Contact %02d", i % 100);
                    names.push_back(name);
                }
                ChildReport("saved", listroad::SaveNames(names));
            },
            ProgramLayers());
        sShown = nullptr;
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    quitAfterMain = true;
    eventWait = nullptr;
    EXPECT_TRUE(run.Bool("saved"));
    EXPECT_TRUE(run.Bool("mode menu"));
    ASSERT_EQ(run.Int("steps"), 5) << "every step was given";
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_GT(run.Int("first shown"), 0) << "the list scrolled";
    EXPECT_TRUE(run.Bool("inside")) << "the highlighted line is drawn whole inside the window";
    EXPECT_TRUE(run.Bool("nested")) << "the double click entered the record in the list's window";
    EXPECT_TRUE(run.Bool("list again"));
    EXPECT_TRUE(run.Bool("more ink")) << "the list's line shows the longer name";
    // The line's contact, one of the sixty after the demo's eight, with the "x" typed.
    const int64_t opened = run.Int("opened");
    ASSERT_GE(opened, 8);
    char name[32];
    std::snprintf(name, sizeof name, "Contact %02dx", int(opened - 7));

    static int32_t sLine;
    sLine = int32_t(opened);
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        ChildReport("count", int64_t(SelectionOf(1)->count));
        ChildReport("name", listroad::StoredName(SelectedRecordNumber(sLine, 1), 1));
    });
    EXPECT_EQ(next.Int("count"), 68);
    EXPECT_EQ(next.Text("name"), std::string(name)) << "the next run reads the change";
}

} // namespace
