// A form's pop-up over a stored choice list, the way the program goes: the demo (made by
// `7q --demo`) has choice list 2 "Regions" (Europe, Americas with the sublist North and
// South, Asia) and its input form the pop-up "vRegion", whose method gives it the list's
// number when the form loads and counts the choices made in it. In the user environment
// a new record's form shows the first item in the pop-up's box on the headless screen;
// the second submenu's second item chosen makes line 4 (South) the pop-up's, shown in
// its box, and runs the method once; a pop-up closed without a choice keeps the line.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "language/runtime/Variables.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using steprun::gNext;
using steprun::gSteps;

// The input form's pop-up "vRegion" and its window; null while no record is open.
VFormObject_Control* RegionPopUp(TbWindow** window)
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        saisierec* entry = w->visible ? EntryContextOfWindow(w) : nullptr;
        Handle record = entry && entry->Form() ? FindObjectByName(entry->Form(), reinterpret_cast<ConstStringPtr>("\x07vRegion")) : nullptr;
        if (auto* popup = record ? dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record)) : nullptr) {
            *window = w;
            return popup;
        }
    }
    return nullptr;
}

bool ListShows()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && w->title[0] > 9 && std::memcmp(w->title + 1, "Contacts:", 9) == 0)
            return true;
    return false;
}

// Whether the box shows `text` on the screen: the columns its ink spans (the box's frame
// left out) against the width of the text in the pop-up's font.
std::string BoxShows(const char* text)
{
    TbWindow* window = nullptr;
    VFormObject_Control* popup = RegionPopUp(&window);
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (!popup || !screen)
        return "no pop-up";
    TbWindowsComposite(screen);
    const TbRect r = popup->GetRectInWindow();
    TbPoint origin { r.top, r.left };
    uint8_t pascal[64] = { uint8_t(std::strlen(text)) };
    std::memcpy(pascal + 1, text, pascal[0]);
    int16_t width = 0;
    TbFontInfo info {};
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
        TbTextSetFont(popup->FontNumber());
        TbTextSetSize(popup->FontSize() > 0 ? popup->FontSize() : int16_t(12));
        width = TbTextMeasurePascal(pascal);
        TbFontGetMetrics(&info);
    }
    // Inside the box's frame: as high as the font and 4 more.
    int first = -1, last = -1;
    for (int x = origin.h + 2; x < origin.h + (r.right - r.left) - 4; ++x)
        for (int y = origin.v + 2; y < origin.v + info.ascent + info.descent + 3; ++y)
            if (listroad::Dark(testsupport::PixelAt(screen, x, y))) {
                if (first < 0)
                    first = x;
                last = x;
            }
    const int ink = first < 0 ? 0 : last - first + 1;
    return std::abs(ink - width) <= 2 ? "shows" : "ink " + std::to_string(ink) + " for " + std::to_string(width);
}

// A click in the middle of the pop-up's box.
void ClickRegionPopUp()
{
    TbWindow* window = nullptr;
    VFormObject_Control* popup = RegionPopUp(&window);
    if (!popup)
        return;
    const TbRect r = popup->GetRectInWindow();
    TbPoint at { int16_t(r.top + 8), int16_t((r.left + r.right) / 2) };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&at);
    }
    testsupport::InjectClick(at.h, at.v);
}

int16_t RegionLine()
{
    TbWindow* window = nullptr;
    VFormObject_Control* popup = RegionPopUp(&window);
    return popup ? popup->popUpListLine_ : int16_t(-1);
}

// The count the pop-up's method keeps (interprocess: readable outside its process).
int64_t RegionChoices()
{
    LanguageValueRecord v;
    GetVariable(kScopeInterprocess, reinterpret_cast<ConstStringPtr>("\x0EvRegionChoices"), v, 0);
    const int64_t n = v.type == kLvReal ? int64_t(v.Real()) : -1;
    ClearValue(v);
    return n;
}

void Key(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, key);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

class ChoiceListPopUpProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
        quitAfterMain = false;
        eventWait = steprun::SteppingWait;
    }
};

TEST_F(ChoiceListPopUpProgramTest, ThePopUpShowsTheListsFirstItemAndASubmenuChoiceMakesItsLineTheObjects)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            static uint32_t sPopUps = 0;
            gSteps = {
                // Mode > User, then a new record.
                { [] { return TbMenuFindById(1502) != nullptr && HostDisplayScreenSurface(); },
                  [] { testsupport::ChildReport("mode", menuclicks::ChooseMenuItem(1502, 2)); } },
                { [] { return ListShows(); }, [] { ControlKey(SDLK_n); } },
                { [] { return RegionLine() == 1; },
                  [] {
                      testsupport::ChildReport("loadedChoices", RegionChoices());
                      testsupport::ChildReport("first", BoxShows("Europe"));
                      // The second submenu's second item: Americas' South.
                      sPopUps = TbMenuPopUpCount();
                      TbMenuPopUpScriptSubmenuItem(1, 2);
                      ClickRegionPopUp();
                  } },
                { [] { return TbMenuPopUpCount() > sPopUps && RegionChoices() >= 1; },
                  [] {
                      testsupport::ChildReport("chosenLine", int64_t(RegionLine()));
                      testsupport::ChildReport("chosenChoices", RegionChoices());
                      testsupport::ChildReport("shown", BoxShows("South"));
                      // Closed without a choice.
                      sPopUps = TbMenuPopUpCount();
                      TbMenuPopUpScriptItem(0);
                      ClickRegionPopUp();
                  } },
                { [] { return TbMenuPopUpCount() > sPopUps; },
                  [] {
                      testsupport::ChildReport("dismissedLine", int64_t(RegionLine()));
                      testsupport::ChildReport("dismissedChoices", RegionChoices());
                      testsupport::ChildReport("kept", BoxShows("South"));
                      Key(SDLK_ESCAPE);
                  } },
                { [] { return ListShows(); }, [] { ControlKey(SDLK_q); } },
            };
            gNext = 0;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("alert"), "") << "no alert, no error of the method";
    EXPECT_TRUE(run.Bool("mode"));
    EXPECT_EQ(run.Int("loadedChoices"), 0) << "the form's load set the count";
    EXPECT_EQ(run.Text("first"), "shows") << "the box shows the first item, \"Europe\"";
    EXPECT_EQ(run.Int("chosenLine"), 4) << "Americas is line 2, its sublist's second item line 4";
    EXPECT_EQ(run.Int("chosenChoices"), 1) << "the object's method ran once";
    EXPECT_EQ(run.Text("shown"), "shows") << "the box shows \"South\"";
    EXPECT_EQ(run.Int("dismissedLine"), 4) << "no choice keeps the line";
    EXPECT_EQ(run.Int("dismissedChoices"), 1) << "and runs nothing";
    EXPECT_EQ(run.Text("kept"), "shows");
}

} // namespace
