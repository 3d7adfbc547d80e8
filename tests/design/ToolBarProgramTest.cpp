// The tool bar as the built 7q shows it on an X server: the strip below the menu bar
// with the design page's buttons while the design environment is in front, the user
// page once Mode > User runs the user environment, and windows opening below it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XProgram.h"

#include "app/ProgramMain.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "forms/lists/MenuCommands.h"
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

} // namespace
