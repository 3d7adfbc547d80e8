// The drop-down list of the demo's input form, in the program as it starts on the
// headless screen with SDL input handed to its event loop: clicked open, its list window
// stands out from the white desk by a frame on all four sides, and its items are drawn
// in the type of the fields: "London" in the list is as high as "London" typed into the
// Name field.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "host/DialogProvider.h"
#include "forms/appearance/ArrayPopups.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using steprun::gNext;
using steprun::gSteps;
using testsupport::ChildReport;

constexpr int16_t kDesignModeMenu = 1502, kRecordsMenu = 1800;
// The input form's Name field and drop-down (window coordinates).
constexpr TbRect kName { 18, 104, 38, 400 }, kDropDown { 128, 104, 148, 204 };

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

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        Key(SDL_Keycode(c), s);
    }
}

bool Busy() { return settled::EventsWaiting(); }

// A rectangle of the front window's content on the screen.
TbRect OnScreen(const TbRect& r)
{
    TbPoint a { r.top, r.left }, b { r.bottom, r.right };
    if (TbWindow* window = TbWindowGetFront()) {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&a);
        TbPortLocalToGlobal(&b);
    }
    return TbRect { a.v, a.h, b.v, b.h };
}

// Ink on white: a pixel clearly darker than the paper (the edges of smoothed text too).
bool Ink(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r + g + b < 3 * 160;
}

// The first and last rows holding ink in a screen rectangle ({-1, -1}: none).
std::pair<int, int> InkRows(cairo_surface_t* screen, const TbRect& r)
{
    int first = -1, last = -1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (Ink(testsupport::PixelAt(screen, x, y))) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

class DropDownListProgramTest : public DatabaseRunFixture {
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

testsupport::PresentedScreens* sShown = nullptr;
TbRect sName {};

// The list window as the last screen shows it: its first item's text drawn.
bool ListShown()
{
    const appearance::ListWindowView* list = appearance::OpenListWindowView();
    cairo_surface_t* screen = sShown ? sShown->Last() : nullptr;
    if (!list || !list->window || !screen)
        return false;
    const TbRect b = list->window->bounds;
    return InkRows(screen, TbRect { int16_t(b.top + 2), int16_t(b.left + 3), int16_t(b.top + 1 + list->itemHeight),
                               int16_t(b.right - 3) })
               .first
        >= 0;
}

TEST_F(DropDownListProgramTest, TheOpenListIsFramedAndItsItemsAreAsHighAsTheFieldsText)
{
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        auto shown = std::make_unique<testsupport::PresentedScreens>();
        sShown = shown.get();
        static ReportingDialogs spy;
        DialogProviderInstall(&spy);
        gSteps = {
            { [] { return TbMenuFindById(kDesignModeMenu) != nullptr; },
                [] { ChildReport("mode menu", menuclicks::ChooseMenuItem(kDesignModeMenu, 2)); } },
            { [] { return TbMenuFindById(kRecordsMenu) != nullptr && !Busy(); },
                [] {
                    ControlKey(SDLK_n);
                    Type("London");
                } },
            // The name shows: the drop-down is clicked open.
            { [] {
                 cairo_surface_t* screen = sShown->Last();
                 return screen && TbMenuFindById(kRecordsMenu) && !Busy()
                     && InkRows(screen, OnScreen(kName)).first >= 0;
             },
                [] {
                    sName = OnScreen(kName);
                    const TbRect d = OnScreen(kDropDown);
                    testsupport::InjectClick((d.left + d.right) / 2, (d.top + d.bottom) / 2);
                } },
            { [] { return ListShown() && !Busy(); },
                [] {
                    cairo_surface_t* screen = sShown->Last();
                    const TbRect b = appearance::OpenListWindowView()->window->bounds;
                    const uint32_t desk = gdi::GetSysColor(gdi::COLOR_WINDOW);
                    int border = 0, deskColoured = 0;
                    auto edge = [&](int x, int y) {
                        ++border;
                        deskColoured += testsupport::ColorAt(screen, x, y) == desk ? 1 : 0;
                    };
                    for (int x = b.left; x < b.right; ++x) {
                        edge(x, b.top);
                        edge(x, b.bottom - 1);
                    }
                    for (int y = b.top + 1; y < b.bottom - 1; ++y) {
                        edge(b.left, y);
                        edge(b.right - 1, y);
                    }
                    ChildReport("border", int64_t(border));
                    ChildReport("border as the desk", int64_t(deskColoured));
                    // "London", the first item, against "London" in the field.
                    const appearance::ListWindowView* list = appearance::OpenListWindowView();
                    const TbRect row { int16_t(b.top + 1), int16_t(b.left + 2), int16_t(b.top + 1 + list->itemHeight),
                        int16_t(b.right - 2) };
                    const auto item = InkRows(screen, row);
                    const auto field = InkRows(screen, TbRect { int16_t(sName.top + 2), int16_t(sName.left + 2),
                                                                int16_t(sName.bottom - 2), int16_t(sName.left + 80) });
                    ChildReport("item ink", int64_t(item.second - item.first + 1));
                    ChildReport("field ink", int64_t(field.second - field.first + 1));
                    Key(SDLK_ESCAPE);
                } },
            { [] { return appearance::OpenListWindowView() == nullptr && !Busy(); },
                [] {
                    // The typed record is asked about before Cancel drops it.
                    DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                    Key(SDLK_ESCAPE);
                    ControlKey(SDLK_q);
                } },
        };
        gNext = 0;
        const int code = Run([] {}, ProgramLayers());
        sShown = nullptr;
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    quitAfterMain = true;
    eventWait = nullptr;
    EXPECT_TRUE(run.Bool("mode menu"));
    ASSERT_EQ(run.Int("steps"), 5) << "every step was given";
    EXPECT_GT(run.Int("border"), 100);
    EXPECT_EQ(run.Int("border as the desk"), 0) << "the list's edges stand out from the white desk";
    EXPECT_GT(run.Int("field ink"), 5);
    EXPECT_EQ(run.Int("item ink"), run.Int("field ink")) << "the items in the field's type";
    EXPECT_EQ(run.All("asked").size(), 1u) << "the save question";
}

} // namespace
