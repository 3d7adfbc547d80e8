// A field dragged into the export dialog's columns the way a user does it: the built 7q
// on an X server, File > Export > Export Data... in the user environment, every field
// added, then the field shown in the fields' pop-up pressed, dragged onto the column
// area between the second and the third column and let go there. The file exported
// holds that field a second time, at the place it was dropped.
#include "tests/app/XProgram.h"
#include "tests/app/XDialogs.h"
#include "tests/app/XWindowShots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace xdialogs;

// A point of the dialog's form from the top left of its title strip.
constexpr int kFormX = -1, kFormY = 19;

// xdotool's mouse steps ("mousemove --window W X Y mousedown 1").
bool Mouse(const std::string& steps) { return std::system(("xdotool " + steps).c_str()) == 0; }

TEST(ExportDropXProgram, AFieldDraggedFromThePopUpOntoTheColumnsIsExportedWhereItWasDropped)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    fs::create_directories(x.Sandbox() / "examples");
    const std::string structure = (x.Sandbox() / "examples" / "Demo.7QB").string();
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return"));
    ASSERT_TRUE(x.ReadTitles(9)) << "the runtime bar did not show: " << x.Errors();

    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(x.ChooseFromMenu(1, "Down Down Down Down Right Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the export dialog did not open: " << x.Errors();
    const auto [h, v] = at;
    // Form coordinates of the dialog to the window's.
    auto wx = [&](int formX) { return h + kFormX + formX; };
    auto wy = [&](int formY) { return v + kFormY + formY; };
    auto area = [&](int left, int top, int right, int bottom) {
        return Area(x, wx(left), wy(top), wx(right), wy(bottom));
    };
    auto dialogArea = [&] { return Area(x, h, v + 20, h + 520, v + 466); };
    auto settle = [&] {
        std::vector<uint32_t> before = dialogArea();
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = dialogArea();
            const bool settled = now == before;
            before = now;
            return settled;
        }, 60);
    };
    // A click made while the dialog's window is still being activated is dropped, so
    // a click that changed nothing is made again.
    auto clickUntil = [&](int formX, int formY, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!settle() || !x.Click(wx(formX), wy(formY)))
                return false;
            if (programrun::WaitFor(done, attempt < 2 ? 15 : 60))
                return true;
        }
        return false;
    };
    auto dialogUp = [&] { return DialogOrigin(x.Shot()) == at; };

    // Add All: the three columns, each 100 wide, over the preview.
    auto columns = [&] { return area(124, 260, 504, 394); };
    const std::vector<uint32_t> noColumns = columns();
    ASSERT_TRUE(clickUntil(457, 219, [&] { return columns() != noColumns; })) << "no columns were added";
    ASSERT_TRUE(settle());

    // The fields' pop-up shows the first field. Pressed there, the mouse goes down and
    // right onto the column strip, 190 into it (past the second column's middle, before
    // the third's), and is let go.
    const std::vector<uint32_t> three = columns();
    const std::string window = x.Window();
    ASSERT_TRUE(Mouse("mousemove --window " + window + " " + std::to_string(wx(200)) + " " + std::to_string(wy(220))
                             + " mousedown 1"));
    for (const auto& [fx, fy] : std::vector<std::pair<int, int>> { { 206, 226 }, { 250, 250 }, { 290, 268 }, { 314, 270 } })
        ASSERT_TRUE(Mouse("mousemove --window " + window + " " + std::to_string(wx(fx)) + " " + std::to_string(wy(fy))));
    ASSERT_TRUE(Mouse("mouseup 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && columns() != three; }, 60))
        << "the dropped field's column did not show: " << x.Errors();

    // The file named in the chooser, then Export.
    auto band = [&] { return area(148, 3, 368, 11); };
    auto fileRow = [&] { return area(84, 41, 400, 55); };
    const std::vector<uint32_t> noChooser = band(), noFile = fileRow();
    ASSERT_TRUE(clickUntil(457, 47, [&] { return band() != noChooser; })) << "the file chooser did not open";
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Type((x.Sandbox() / "dropped.txt").string()));
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && band() == noChooser && fileRow() != noFile; }, 60))
        << "the file chooser did not close";
    const fs::path file = x.Sandbox() / "dropped.txt";
    auto written = [&] { return fs::exists(file) && ReadFile(file).find("Turing") != std::string::npos; };
    ASSERT_TRUE(clickUntil(459, 450, written)) << "nothing was exported: " << x.Errors();
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("Ada Byron\tLondon\tAda Byron\t+44 20 7946 0001"), std::string::npos) << text;
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

} // namespace
