// The tool bar as the built 7q shows it on an X server: the strip below the menu bar
// with the design page's buttons while the design environment is in front, the user
// page once Mode > User runs the user environment, and windows opening below it; the
// objects the form "ToolBar" gives (titles, places, the search field and its recent
// searches); and a click on a button of the menu tool bar running its menu command.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XProgram.h"

#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/InjectedInput.h"
#include "tests/design/SettledSteps.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/services/RecentSearchServices.h"
#include "forms/windows/WindowDescriptions.h"
#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "toolbox/Ticks.h"
#include "toolbox/Scrap.h"
#include "app/ApplicationWindowLoop.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/windows/FormToolBar.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/WindowsStart.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "forms/windows/ToolBar.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

bool IsDark(uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96; }

// The pixels of the strip's button row between two columns.
std::vector<uint32_t> StripPixels(const xshots::Shot& shot, int left, int right)
{
    std::vector<uint32_t> pixels;
    for (int y = kTbMenuBarHeight + 10; y < kTbMenuBarHeight + ToolBar7Q::GetHeight(0) - 10; ++y)
        for (int x = left; x < right && x < shot.Width(); ++x)
            pixels.push_back(shot.At(x, y));
    return pixels;
}

// The first and the last column of button n (from 0) of a page: side by side from the
// strip's left, 56 wide with 4 between them.
int ButtonLeft(int n) { return 6 + n * 60; }

// Dark pixels in the strip's button row between two columns.
int Ink(const xshots::Shot& shot, int left, int right)
{
    int n = 0;
    for (uint32_t c : StripPixels(shot, left, right))
        n += IsDark(c) ? 1 : 0;
    return n;
}

class ToolBarProgramTest : public DatabaseRunFixture {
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

TEST_F(ToolBarProgramTest, OnAnXServerTheStripShowsTheDesignPageThenTheUserPageAndWindowsOpenBelowIt)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    const fs::path png = x.Png();
    const std::vector<std::pair<int, int>> design = x.Titles();

    // The design page: its buttons' titles in the strip, the strip's lines around them.
    // The first five buttons are the same on both pages (New, Open, Print, Undo,
    // Redo); the sixth is Structure here and Design on the user page.
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, png);
        return Ink(shot, ButtonLeft(5), ButtonLeft(6)) > 0 && Ink(shot, ButtonLeft(0), ButtonLeft(1)) > 0;
    })) << "the design page's buttons did not show";
    std::vector<uint32_t> firstFive, sixth;
    {
        xshots::Shot shot(window, png);
        firstFive = StripPixels(shot, ButtonLeft(0), ButtonLeft(5));
        sixth = StripPixels(shot, ButtonLeft(5), ButtonLeft(6));
        const int stripBottom = kTbMenuBarHeight + ToolBar7Q::GetHeight(0) - 1;
        const int x0 = shot.Width() - 5;
        EXPECT_TRUE(IsDark(shot.At(x0, kTbMenuBarHeight))) << "the dark line along the strip's top";
        EXPECT_EQ(shot.At(x0, kTbMenuBarHeight + 1), 0xFFFFFFu) << "the white line below it";
        EXPECT_TRUE(IsDark(shot.At(x0, stripBottom))) << "the dark line along its bottom";
        EXPECT_FALSE(IsDark(shot.At(x0, stripBottom - 5))) << "the strip's face between them";
    }

    // Mode > User: the user environment's list opens below the strip, which turns to
    // the user page (more buttons, so its ink reaches further right).
    const int modeX = (design[4].first + design[4].second) / 2;
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " " + std::to_string(modeX) + " 10 click 1").c_str()), 0);
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    auto bandsBelowStrip = [&] {
        xshots::Shot shot(window, png);
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    ASSERT_EQ(std::system(("xdotool key --window " + window + " Down Down Return").c_str()), 0);
    EXPECT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, png);
        return StripPixels(shot, ButtonLeft(5), ButtonLeft(6)) != sixth;
    }, 60)) << "the user page did not show";
    {
        xshots::Shot shot(window, png);
        EXPECT_EQ(StripPixels(shot, ButtonLeft(0), ButtonLeft(5)), firstFive) << "the five buttons both pages share";
    }
    EXPECT_TRUE(programrun::WaitFor([&] { return bandsBelowStrip() == 10; }, 60))
        << "the list (title, header, eight contacts) did not show below the strip: " << bandsBelowStrip();

    // The user page's Report button (the eleventh) opens the report editor on the
    // list's table; its Print and then the print dialog, accepted with Return, print the eight contacts to
    // the built-in PDF printer, whose document stays in the spool folder.
    const fs::path spool = x.Sandbox() / "cache" / "7q" / "tmp" / "spool";
    const std::string report = std::to_string(ButtonLeft(10) + 28) + " " + std::to_string(kTbMenuBarHeight + 27);
    const int listBands = bandsBelowStrip();
    // The dialog over the list may count as many bands as the list alone: the middle of
    // the screen tells them apart.
    auto middle = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, shot.Width() / 2, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4,
            shot.Height() - 4);
    };
    const std::vector<uint32_t> listed = middle();
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " " + report + " click 1").c_str()), 0);
    int editorBands = 0;
    ASSERT_TRUE(programrun::WaitFor([&] { return (editorBands = bandsBelowStrip()) != listBands; }, 60))
        << "the Report button opened no report editor: " << x.Errors();
    // The editor's Print (Return) asks the print dialog.
    ASSERT_EQ(std::system(("xdotool key --window " + window + " Return").c_str()), 0);
    ASSERT_TRUE(programrun::WaitFor([&] {
        const int now = bandsBelowStrip();
        return now != editorBands && middle() != listed;
    }, 60)) << "the editor's Print opened no print dialog: " << x.Errors();
    ASSERT_EQ(std::system(("xdotool key --window " + window + " Return").c_str()), 0);
    fs::path pdf;
    ASSERT_TRUE(programrun::WaitFor([&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(spool, ec))
            if (entry.path().extension() == ".pdf" && entry.file_size(ec) > 0)
                pdf = entry.path();
        return !pdf.empty() && xshots::Output("pdftotext '" + pdf.string() + "' - 2>/dev/null").find("Alan Turing") != std::string::npos;
    }, 60)) << "no printed report in " << spool << ": " << x.Errors();
    const std::string text = xshots::Output("pdftotext '" + pdf.string() + "' -");
    for (const char* name : { "Ada Byron", "Emmy Noether", "Srinivasa Ramanujan" })
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

// The program's real start: the design page's tool bar below the menu bar, the client
// area below it, and the Windows menu of the running program's bar made from its
// windows when the bar opens.
TEST_F(ToolBarProgramTest, TheStartShowsTheDesignToolBarAndTheWindowsMenuListsTheOpenWindows)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolBar7Q* bar = ToolBar7Q::Current();
            testsupport::ChildReport("kind", int64_t(bar ? bar->Kind() : -9));
            testsupport::ChildReport("shift", int64_t(ClientAreaShift()));
            testsupport::ChildReport("stripTop", int64_t(bar && bar->Window() ? bar->Window()->bounds.top : -1));
            testsupport::ChildReport("filled", TheMenuBarServices().rebuildWindowsMenu == RebuildWindowsMenu);
            const uint8_t form[] = { 7, 'T', 'o', 'o', 'l', 'B', 'a', 'r' };
            testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, form) != nullptr);
            const uint8_t title[] = { 6, 'N', 'o', 't', 'e', 's', '1' };
            TbWindow* w = NewAppWindow(TbRect { 300, 100, 400, 300 }, true, title, true, 8, 1, nullptr, -1, true, 0);
            TheMenuBarServices().rebuildWindowsMenu();
            TbMenu* menu = KeptMenu(kWindowsMenuId);
            Str255 last = {};
            if (menu)
                TbMenuItemGetText(menu, TbMenuItemCount(menu), last);
            testsupport::ChildReport("last", std::string(reinterpret_cast<const char*>(last + 1), last[0]));
            testsupport::ChildReport("below", w && bar && bar->Window() && w->bounds.top - kTbTitleBarHeight >= bar->Window()->bounds.bottom);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Int("kind"), 0) << "the design environment's page";
    EXPECT_EQ(run.Int("shift"), 55);
    EXPECT_EQ(run.Int("stripTop"), kTbMenuBarHeight);
    EXPECT_TRUE(run.Bool("filled"));
    EXPECT_TRUE(run.Bool("shipped")) << "the form \"ToolBar\" is compiled into the program's resource file";
    EXPECT_EQ(run.Text("last"), "Notes1") << "the new window is the Windows menu's last row";
    EXPECT_TRUE(run.Bool("below")) << "a new window opens below the strip";
}


// The search field of the design page, where the form "ToolBar" puts it (window
// coordinates of the strip, which lies right below the menu bar).
constexpr TbRect kSearchField { 15, 666, 35, 826 };
constexpr TbRect kSearchPopupButton { 15, 854, 35, 874 };
constexpr TbRect kFindButton { 7, 606, 47, 662 };

int InkIn(const xshots::Shot& shot, const TbRect& r)
{
    int n = 0;
    for (int y = kTbMenuBarHeight + r.top; y < kTbMenuBarHeight + r.bottom; ++y)
        for (int x = r.left; x < r.right && x < shot.Width(); ++x)
            n += IsDark(shot.At(x, y)) ? 1 : 0;
    return n;
}

TbRect Inset(const TbRect& r, int16_t by) { return TbRect { int16_t(r.top + by), int16_t(r.left + by), int16_t(r.bottom - by), int16_t(r.right - by) }; }

// On an X server, in design mode: the strip shows the framed search field right of
// "Find"; a click in it, "Invoice" typed and Return search (the design process says
// a results window of Find in Design opens on it), the recent searches' button is enabled then,
// and after the field is emptied its pop-up gives "Invoice" back.
TEST_F(ToolBarProgramTest, OnAnXServerTheSearchFieldSearchesAndItsPopUpGivesTheRecentSearchBack)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto bands = [&] { return xshots::TextBands(x.Shot(), kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4); };
    const int top = kTbMenuBarHeight;
    // The field: its frame dark round it (a pixel outside its rectangle), white
    // inside, right of Find.
    ASSERT_TRUE(programrun::WaitFor([&] { return InkIn(x.Shot(), kFindButton) > 0; })) << "the strip did not show";
    {
        const xshots::Shot shot = x.Shot();
        const int middle = top + (kSearchField.top + kSearchField.bottom) / 2;
        EXPECT_TRUE(IsDark(shot.At(kSearchField.left - 1, middle))) << "the frame's left edge";
        EXPECT_TRUE(IsDark(shot.At(kSearchField.right, middle))) << "its right edge";
        EXPECT_TRUE(IsDark(shot.At(kSearchField.left + 80, top + kSearchField.top - 1))) << "its top edge";
        EXPECT_TRUE(IsDark(shot.At(kSearchField.left + 80, top + kSearchField.bottom))) << "its bottom edge";
        EXPECT_EQ(shot.At(kSearchField.left + 80, middle) & 0xFFFFFF, 0xFFFFFFu) << "white inside, empty";
        EXPECT_GT(kSearchField.left, kFindButton.right) << "right of Find";
        EXPECT_FALSE(IsDark(shot.At(kFindButton.right + 2, middle))) << "the face between them";
    }
    const int popupInk = InkIn(x.Shot(), Inset(kSearchPopupButton, 3));
    const int cx = (kSearchField.left + kSearchField.right) / 2, cy = top + (kSearchField.top + kSearchField.bottom) / 2;
    ASSERT_TRUE(x.Click(cx, cy));
    ASSERT_TRUE(x.Type("Invoice"));
    ASSERT_TRUE(programrun::WaitFor([&] { return InkIn(x.Shot(), Inset(kSearchField, 3)) > 40; }, 60))
        << "the typed text does not show in the field";
    const int before = bands();
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() > before; }, 60))
        << "no results window came: the search was not posted: " << x.Errors();
    // The recent searches hold the text: their button is enabled (its title dark).
    EXPECT_TRUE(programrun::WaitFor([&] { return InkIn(x.Shot(), Inset(kSearchPopupButton, 3)) > popupInk; }, 60))
        << "the recent searches' button stayed dimmed";
    // The field emptied, then the pop-up's only row chosen.
    ASSERT_TRUE(x.Click(cx, cy));
    ASSERT_TRUE(x.Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(programrun::WaitFor([&] { return InkIn(x.Shot(), Inset(kSearchField, 3)) < 20; }, 60))
        << "the field was not emptied";
    const int below = kTbMenuBarHeight + kSearchPopupButton.bottom + 4;
    auto underButton = [&] { return xshots::ColumnPixels(x.Shot(), kSearchPopupButton.left + 20, below, below + 20); };
    const std::vector<uint32_t> closed = underButton();
    ASSERT_TRUE(x.Click((kSearchPopupButton.left + kSearchPopupButton.right) / 2, top + (kSearchPopupButton.top + kSearchPopupButton.bottom) / 2));
    ASSERT_TRUE(programrun::WaitFor([&] { return underButton() != closed; }, 60)) << "the pop-up did not open";
    ASSERT_TRUE(x.Keys("Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return InkIn(x.Shot(), Inset(kSearchField, 3)) > 40; }, 60))
        << "the chosen search did not come back into the field";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}


// A form "ToolBar" of a resource file searched before the program's: its first button
// has another title, and the Open button is gone.
const char kOtherToolBar[] = R"(
form 20740 "ToolBar" {
    size 5000 58
    page 1 {
        variable "btnTBDV1" 7 6 47 62 button "btnTBDV1" title "Nouveau"
        variable "BtnTBsearch" 7 606 47 662 button "BtnTBsearch" title "Find"
    }
}
)";

// The columns of the strip's ink inside a button (its title's extent), on the screen.
std::pair<int, int> TitleColumns(const TbRect& button)
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    int first = -1, last = -1;
    for (int x = button.left + 4; x < button.right - 4; ++x)
        for (int y = kTbMenuBarHeight + button.top + 4; y < kTbMenuBarHeight + button.bottom - 4; ++y)
            if (IsDark(testsupport::PixelAt(screen, x, y))) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return { first, last };
}

// The strip draws what the form gives: the shipped form's "New" at its place, then,
// with another form "ToolBar" found first, that form's title there and no button where
// the shipped form's second one was.
TEST_F(ToolBarProgramTest, TheStripShowsTheTitlesAndPlacesTheFormGives)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [this] {
            ToolBar7Q* bar = ToolBar7Q::Current();
            if (!bar || !bar->Window() || !bar->FormToolBar())
                return;
            constexpr TbRect kFirst { 7, 6, 47, 62 }, kSecond { 7, 66, 47, 122 };
            auto draw = [&](Dial7QToolBar& form) {
                form.SetWindow(bar->Window());
                form.Draw();
                TbWindowsComposite(HostDisplayScreenSurface());
            };
            draw(*bar->FormToolBar());
            const auto shipped = TitleColumns(kFirst);
            testsupport::ChildReport("shippedSecond", TitleColumns(kSecond).first >= 0);

            const std::string path = (home.path() / "OtherToolBar.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            std::vector<CompiledForm> forms;
            std::string error;
            testsupport::ChildReport("compiled", CompileFormText(kOtherToolBar, "other.forms.txt", &forms, &error));
            if (forms.size() != 1)
                return;
            Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
            std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
            TbResourceAdd(h, "FO7Q"_os, forms[0].id, reinterpret_cast<const uint8_t*>("\x07ToolBar"));
            Dial7QToolBar other(nullptr);
            other.OpenToolBarForm();
            testsupport::ChildReport("title", other.Objects().empty() ? std::string() : other.Objects()[0].title);
            draw(other);
            const auto drawn = TitleColumns(kFirst);
            testsupport::ChildReport("otherSecond", TitleColumns(kSecond).first >= 0);
            // The title's width as the button's font measures it.
            TbPortSetCurrent(&bar->Window()->port);
            TbTextSetFont(other.Objects()[0].font);
            TbTextSetSize(other.Objects()[0].size > 0 ? other.Objects()[0].size : int16_t(12));
            testsupport::ChildReport("width", int64_t(TbTextMeasurePascal(reinterpret_cast<const uint8_t*>("\x07Nouveau"))));
            testsupport::ChildReport("shippedInk", int64_t(shipped.second - shipped.first + 1));
            testsupport::ChildReport("otherInk", int64_t(drawn.second - drawn.first + 1));
            other.CloseToolBarForm();
            TbResFileClose(ref);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_TRUE(run.Bool("compiled"));
    EXPECT_EQ(run.Text("title"), "Nouveau");
    EXPECT_TRUE(run.Bool("shippedSecond")) << "the shipped form's Open";
    EXPECT_FALSE(run.Bool("otherSecond")) << "nothing where the other form has no object";
    EXPECT_NEAR(run.Int("otherInk"), run.Int("width"), 3) << "the ink spans the title the form gives";
    EXPECT_GT(run.Int("otherInk"), run.Int("shippedInk") + 10) << "\"Nouveau\" is wider than \"New\"";
}


// The menu tool bar (kind 2) of the running program, one button for Mode > User: a click
// on it, injected as a person's, is posted to the front window's process as a tool
// bar's choice, which the main loop takes through MenuChoiceOfEvent to its menu command:
// the user environment runs.
TEST_F(ToolBarProgramTest, AClickOnAMenuToolBarButtonRunsItsMenuCommand)
{
    quitAfterMain = false;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            settled::sPhases = {
                [] {
                    ToolBar7Q* bar = ToolBar7Q::Current();
                    if (!bar)
                        return;
                    // A window of the main process in front takes the choice (the steps
                    // run on the scheduler's own fiber).
                    const uint8_t title[] = { 5, 'N', 'o', 't', 'e', 's' };
                    TbWindow* notes = NewAppWindow(TbRect { 300, 100, 400, 300 }, true, title, true, 8, 1, nullptr, -1, true, 0);
                    SetWindowOwner(notes, 1);
                    SelectProcessWindow(notes);
                    Handle list = TbHandleNew(6);
                    const int16_t pair[3] = { 1, 2, 5 }; // one pair: item 2, icon 5
                    std::memcpy(*list, pair, 6);
                    bar->SetShowInApplication(true, false);
                    bar->MenuToolBar().SetItemIcon(1502, list);
                    bar->SetKind(2);
                    testsupport::ChildReport("kind", int64_t(bar->Kind()));
                    testsupport::ChildReport("buttons", int64_t(bar->MenuToolBar().Buttons().size()));
                    const TbRect r = bar->MenuToolBar().ButtonRect(0);
                    const TbRect w = bar->Window()->bounds;
                    testsupport::ChildReport("before", CurrentUserModeContext() != nullptr);
                    testsupport::InjectClick(w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2);
                },
                [] {
                    testsupport::ChildReport("environment", CurrentUserModeContext() != nullptr);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            static testsupport::PresentedScreens screens;
            settled::Begin(screens);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Int("kind"), 2);
    EXPECT_EQ(run.Int("buttons"), 1);
    EXPECT_FALSE(run.Bool("before"));
    EXPECT_TRUE(run.Bool("environment")) << "the button's Mode > User did not run";
}


// The design page's search field in the running program, from the form "ToolBar": a
// click gives it the keys, the typed text is its variable's, Return searches it (a
// recent search of the method editor's, "SRCH" posted to the design process) and an
// empty field posts nothing; the recent searches' button is enabled once there are
// some, its pop-up is refilled only when the list changed and its choice goes into the
// field without a search; a press elsewhere, Escape or the other page take the keys
// away, and a key with Control is not the field's.
TEST_F(ToolBarProgramTest, TheSearchFieldTakesTheKeysSearchesWhatItHoldsAndOffersTheRecentSearches)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolBar7Q* tools = ToolBar7Q::Current();
            Dial7QToolBar* bar = tools ? tools->FormToolBar() : nullptr;
            if (!bar || !tools->Window())
                return;
            TbWindow* strip = tools->Window();
            std::string log;
            auto note = [&](const std::string& what, bool ok) { log += (ok ? "" : "!") + what + " "; };
            auto press = [&](const TbRect& r) {
                TbEventRecord e {};
                e.what = kEventMouseDown;
                e.where = TbPoint { int16_t(strip->bounds.top + (r.top + r.bottom) / 2), int16_t(strip->bounds.left + r.left + 5) };
                return bar->Click(e);
            };
            auto key = [&](uint8_t c, uint16_t modifiers = 0) {
                TbEventRecord e {};
                e.what = kEventKeyDown;
                e.message = c;
                e.modifiers = modifiers;
                return bar->Key(e);
            };
            // The application events posted to the design process since the last look.
            // (The every-event mask makes pending updates into events: those are
            // passed over, as is the tool bar's own 'CHTB', which a menu-bar switch of
            // the starting program posts whenever it comes.)
            auto posted = [] {
                std::string out;
                for (int i = 0; i < 100; ++i) {
                    V7QEvent* e = PeekOrTakeProcessEvent(1, kEveryEvent, true);
                    if (!e)
                        break;
                    if (e->What() == kEventApplication && e->Message() != kChangeToolBarEvent) {
                        const uint32_t m = e->Message();
                        out += std::string { char(m >> 24), char(m >> 16), char(m >> 8), char(m) } + " ";
                    }
                    if (e->What() == kEventUpdate)
                        if (TbWindow* w = TbWindowFromId(e->Message()))
                            ValidateWindowRect(w, w->port.portRect);
                    e->Release();
                }
                return out;
            };
            // The program's clock held still, moved on past the six ticks between
            // two refreshes.
            static uint32_t sNow = TbTicksGet();
            TbTicksSetSource([] { return sNow; });
            auto refresh = [&](bool user) {
                sNow += 10;
                bar->Refresh(user);
            };
            const TbRect field = bar->ObjectRect("SearchField");
            testsupport::ChildReport("fieldLeft", int64_t(field.left));
            posted();
            note("noKeysBefore", !key('x'));
            note("press", press(field) && bar->HasKeys());
            note("menuKey", !key('q', kModifierCommand));
            note("emptyReturn", key(kKeyReturn));
            testsupport::ChildReport("emptyPosted", posted());
            for (char c : std::string("Invoice"))
                key(uint8_t(c));
            testsupport::ChildReport("typed", bar->GetText("SearchField"));
            key(kKeyReturn);
            testsupport::ChildReport("searchPosted", posted());
            testsupport::ChildReport("recent", JoinDialogArray(TheRecentSearchServices().List()));
            note("dimmedUntilRefresh", !bar->IsEnabled("BtnTBsearchPopup"));
            refresh(false);
            note("enabled", bar->IsEnabled("BtnTBsearchPopup"));
            testsupport::ChildReport("items", bar->GetText("_TB_pup_Search.items"));
            note("markCleared", !TheRecentSearchServices().Changed());
            // A list that did not change is not filled again.
            bar->SetText("_TB_pup_Search.items", "stale");
            refresh(false);
            testsupport::ChildReport("unchanged", bar->GetText("_TB_pup_Search.items"));
            TheRecentSearchServices().Add("Quote");
            refresh(false);
            testsupport::ChildReport("refilled", bar->GetText("_TB_pup_Search.items"));
            // Emptied, then the pop-up's second row chosen: it goes into the field, and
            // nothing is searched.
            note("stillKeys", bar->HasKeys());
            for (int i = 0; i < 7; ++i)
                key(8);
            testsupport::ChildReport("emptied", bar->GetText("SearchField"));
            TbMenuPopUpScriptItem(2);
            press(bar->ObjectRect("BtnTBsearchPopup"));
            testsupport::ChildReport("chosen", bar->GetText("SearchField"));
            testsupport::ChildReport("choicePosted", posted());
            note("otherObjectTakesKeys", !bar->HasKeys());
            press(field);
            key(kKeyEscape);
            note("escape", !bar->HasKeys());
            press(field);
            press(TbRect { 50, 950, 52, 990 });
            note("face", !bar->HasKeys());
            press(field);
            refresh(true);
            note("userPage", bar->CurrentPage() == 2 && !bar->HasKeys() && TbRectIsEmpty(bar->ObjectRect("SearchField")));
            refresh(false);
            TbTicksSetSource(nullptr);
            testsupport::ChildReport("log", log);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Int("fieldLeft"), 666) << "where the form puts it";
    EXPECT_EQ(run.Text("log"), "noKeysBefore press menuKey emptyReturn dimmedUntilRefresh enabled markCleared stillKeys "
                               "otherObjectTakesKeys escape face userPage ");
    EXPECT_EQ(run.Text("emptyPosted"), "") << "an empty field searches nothing";
    EXPECT_EQ(run.Text("typed"), "Invoice");
    EXPECT_EQ(run.Text("searchPosted"), "SRCH ");
    EXPECT_EQ(run.Text("recent"), "Invoice");
    EXPECT_EQ(run.Text("items"), "Invoice");
    EXPECT_EQ(run.Text("unchanged"), "stale");
    EXPECT_EQ(run.Text("refilled"), "Quote\rInvoice");
    EXPECT_EQ(run.Text("emptied"), "");
    EXPECT_EQ(run.Text("chosen"), "Invoice");
    EXPECT_EQ(run.Text("choicePosted"), "");
}

// Cut, Copy and Paste of the Edit menu act on the search field while it has the keys
// (the strip floats, never in front): enabled then, and through the bar's command
// road the selection (a press, then a press with Shift at the field's start) goes to
// the clipboard, the clipboard's text comes in at the caret, and a paste that would
// pass 255 characters does nothing. Without the keys the items are off and the field
// takes nothing.
TEST_F(ToolBarProgramTest, TheEditMenusCutCopyAndPasteActOnTheSearchFieldWhileItHasTheKeys)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolBar7Q* tools = ToolBar7Q::Current();
            Dial7QToolBar* bar = tools ? tools->FormToolBar() : nullptr;
            if (!bar || !tools->Window())
                return;
            TbWindow* strip = tools->Window();
            const TbRect field = bar->ObjectRect("SearchField");
            auto press = [&](int16_t h, uint16_t modifiers) {
                TbEventRecord e {};
                e.what = kEventMouseDown;
                e.modifiers = modifiers;
                e.where = TbPoint { int16_t(strip->bounds.top + (field.top + field.bottom) / 2), int16_t(strip->bounds.left + h) };
                return bar->Click(e);
            };
            auto enabled = [] {
                std::string out;
                for (int16_t item = 4; item <= 6; ++item)
                    out += IsMenuCommandEnabled(1500 * 65536 + item) ? '1' : '0';
                return out;
            };
            auto clipboard = [] {
                Handle h = TbHandleNew(0);
                int32_t offset = 0;
                const int32_t n = TbScrapGet(h, 0x54455854 /* 'TEXT' */, &offset);
                std::string text = n > 0 ? std::string(*h, size_t(n)) : std::string();
                TbHandleDispose(h);
                return text;
            };
            auto put = [](const std::string& text) {
                TbScrapClear();
                TbScrapPut(int32_t(text.size()), 0x54455854 /* 'TEXT' */, text.data());
            };
            put("Quote");
            UpdateMenuItemStates();
            testsupport::ChildReport("offBefore", enabled());
            RunMenuCommand(1500 * 65536 + 6);
            testsupport::ChildReport("noKeysPaste", bar->GetText("SearchField"));
            press(int16_t(field.right - 4), 0);
            testsupport::ChildReport("onWithKeys", enabled());
            for (char c : std::string("Invoice")) {
                TbEventRecord e {};
                e.what = kEventKeyDown;
                e.message = uint8_t(c);
                bar->Key(e);
            }
            RunMenuCommand(1500 * 65536 + 6);
            testsupport::ChildReport("pasted", bar->GetText("SearchField"));
            // A copy with nothing selected leaves the clipboard as it was.
            RunMenuCommand(1500 * 65536 + 5);
            testsupport::ChildReport("emptyCopy", clipboard());
            // Everything selected: from the caret at the end back to the field's start.
            press(int16_t(field.left + 1), kModifierShift);
            RunMenuCommand(1500 * 65536 + 5);
            testsupport::ChildReport("copied", clipboard() + "|" + bar->GetText("SearchField"));
            RunMenuCommand(1500 * 65536 + 4);
            testsupport::ChildReport("cut", clipboard() + "|" + bar->GetText("SearchField"));
            put(std::string(250, 'x'));
            RunMenuCommand(1500 * 65536 + 6);
            RunMenuCommand(1500 * 65536 + 6);
            testsupport::ChildReport("overLimit", int64_t(bar->GetText("SearchField").size()));
            TbEventRecord escape {};
            escape.what = kEventKeyDown;
            escape.message = kKeyEscape;
            bar->Key(escape);
            testsupport::ChildReport("offAfter", enabled());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("offBefore"), "000");
    EXPECT_EQ(run.Text("noKeysPaste"), "") << "a field without the keys takes nothing";
    EXPECT_EQ(run.Text("onWithKeys"), "111");
    EXPECT_EQ(run.Text("pasted"), "InvoiceQuote");
    EXPECT_EQ(run.Text("emptyCopy"), "Quote");
    EXPECT_EQ(run.Text("copied"), "InvoiceQuote|InvoiceQuote");
    EXPECT_EQ(run.Text("cut"), "InvoiceQuote|");
    EXPECT_EQ(run.Int("overLimit"), 250) << "the second paste would pass 255 characters";
    EXPECT_EQ(run.Text("offAfter"), "000");
}

} // namespace
