// The method editor reached the way a person reaches it in the built 7q on an X server:
// the title band of the window in front, and Design > Methods with the chooser, a
// name typed and Return, which opens the editor window on that method.
#pragma once

#include "forms/windows/ToolBar.h"
#include "tests/app/XProgram.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace methodeditorx {

// The band of a dialog's or the editor's title as the shots read it (0x00BBGGRR).
inline constexpr uint32_t kTitleBand = 0xDCCCCC;

// The title band of the window in front (a dialog's or the editor's): its top and left.
inline bool FindBand(xprogram::XProgram& x, int& top, int& left)
{
    top = left = -1;
    return programrun::WaitFor([&] {
        xshots::Shot shot(x.Window(), x.Png());
        // Below the tool bar's strip, whose lowest line has the band's colour.
        for (int y = kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 2; y < shot.Height() / 2 && top < 0; ++y)
            if ((shot.At(shot.Width() / 2 - 100, y) & 0xFFFFFF) == kTitleBand)
                top = y;
        if (top < 0)
            return false;
        for (int x0 = 0; x0 < shot.Width() && left < 0; ++x0)
            if ((shot.At(x0, top + 2) & 0xFFFFFF) == kTitleBand)
                left = x0;
        return true;
    }, 60);
}

// Design > Methods (the fourth title of the design bar), the chooser, the method's name
// and Return: the editor window in front, with the method editor's bar (9 titles).
inline void OpenEditor(xprogram::XProgram& x, const std::string& name)
{
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    const std::vector<std::pair<int, int>> titles = x.Titles();
    ASSERT_GE(titles.size(), 4u);
    // Design > Methods, by the mouse (a Return would reach the chooser).
    // The menu opens over the tool bar's strip: the pixels below its title change.
    const int designX = (titles[3].first + titles[3].second) / 2;
    auto underDesign = [&] { return xshots::ColumnPixels(x.Shot(), designX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40); };
    const std::vector<uint32_t> closed = underDesign();
    ASSERT_TRUE(run(at(designX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underDesign() != closed; }, 60)) << "the Design menu did not open";
    // "Methods" is the fourth item: lines of 19 pixels, the first centred 8 below the bar.
    ASSERT_TRUE(run(at(titles[3].first + 20, kTbMenuBarHeight + 8 + 19 * 3) + " click 1"));
    // The chooser: its title band, then its name field 210 pixels below the band.
    int bandTop = -1, bandLeft = -1;
    ASSERT_TRUE(FindBand(x, bandTop, bandLeft)) << "the chooser did not open: " << program.Errors();
    ASSERT_TRUE(run(at(bandLeft + 200, bandTop + 20 + 219) + " click 1"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 '" + name + "'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    // The editor window in front shows the method editor's bar (its "Method" menu).
    ASSERT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 9; }, 60))
        << "the editor window did not open: " << program.Errors();
}

} // namespace methodeditorx
