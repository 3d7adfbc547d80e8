// The form editor reached the way a person reaches it in the built 7q on an X server:
// Design > Forms, the chooser's first table and its first form, Return.
#pragma once

#include "tests/app/XProgram.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace formeditorx {

// The editor window in front with the form editor's bar (10 titles); its title band's
// top and left into `top` and `left`.
inline void OpenFirstForm(xprogram::XProgram& x, int& top, int& left)
{
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    const std::vector<std::pair<int, int>> titles = x.Titles();
    ASSERT_GE(titles.size(), 4u);
    // Design > Forms: the third item of the fourth title. The menu opens over the tool
    // bar's strip: the pixels below its title change.
    const int designX = (titles[3].first + titles[3].second) / 2;
    auto under = [&] { return xshots::ColumnPixels(x.Shot(), designX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 440); };
    const std::vector<uint32_t> closed = under();
    ASSERT_TRUE(run(at(designX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under() != closed; }, 60)) << "the Design menu did not open";
    ASSERT_TRUE(run(at(titles[3].first + 20, kTbMenuBarHeight + 8 + 19 * 2) + " click 1"));
    // The chooser: the first table is chosen; its first form is clicked in the list of
    // forms, then Return opens it.
    int bandTop = -1, bandLeft = -1;
    ASSERT_TRUE(methodeditorx::FindBand(x, bandTop, bandLeft)) << "the chooser did not open: " << program.Errors();
    ASSERT_TRUE(run(at(bandLeft + 300, bandTop + 20 + 38) + " click 1"));
    ASSERT_TRUE(methodeditorx::FindBand(x, bandTop, bandLeft)) << "the chooser went away: " << program.Errors();
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Return"));
    // The form editor's bar: its Object menus before Windows and Help.
    ASSERT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 10; }, 60))
        << "the form editor window did not open: " << program.Errors();
    ASSERT_TRUE(methodeditorx::FindBand(x, top, left)) << "no title band of the editor";
}

} // namespace formeditorx
