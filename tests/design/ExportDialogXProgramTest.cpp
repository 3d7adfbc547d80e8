// The export dialog the way a user meets it: the built 7q on an X server, File > Export
// > Export Data... in the user environment, the field delimiter's pop-up opened by a
// click and "Comma" chosen in its menu by the keys, every field added, the file named
// in the program's own file chooser, Export. The file written holds the contacts with
// commas between their fields. And the tabs of the advanced pages: the options' tab,
// hexadecimal codes chosen there, the file's tab showing them, a code typed in them.
#include "tests/app/XProgram.h"
#include "tests/app/XDialogs.h"
#include "tests/app/XWindowShots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace xdialogs;

// The export dialog's objects from the top left of its title strip: the field
// delimiter's pop-up, Add All, Browse... and Export.
constexpr int kDelimiterX = 168, kDelimiterY = 127;
constexpr int kAddAllX = 456, kAddAllY = 238;
constexpr int kBrowseX = 456, kBrowseY = 66;
constexpr int kExportX = 458, kExportY = 469;

TEST(ExportDialogXProgram, AChoiceInAPopUpMenuOfTheExportDialogGoesIntoTheFile)
{
    // A screen the program's 1024 x 768 window fits on, as a user's does.
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    fs::create_directories(x.Sandbox() / "examples");
    const std::string structure = (x.Sandbox() / "examples" / "Demo.7QB").string();
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return"));
    ASSERT_TRUE(x.ReadTitles(9)) << "the runtime bar did not show: " << x.Errors();

    // File > Export (after New, Open and Import) > Export Data...
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(x.ChooseFromMenu(1, "Down Down Down Down Right Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the export dialog did not open: " << x.Errors();
    const auto [h, v] = at;
    auto area = [&](int left, int top, int right, int bottom) { return Area(x, h + left, v + top, h + right, v + bottom); };

    // A dialog is drawn whole before it is clicked: its title strip shows first, and a
    // click made while its window is still being activated is dropped with the other
    // pending events, so a click that changed nothing is made again.
    auto dialogArea = [&] { return area(0, 20, 520, 466); };
    auto settle = [&] {
        std::vector<uint32_t> before = dialogArea();
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = dialogArea();
            const bool settled = now == before;
            before = now;
            return settled;
        }, 60);
    };
    auto clickUntil = [&](int left, int top, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!settle() || !x.Click(h + left, v + top))
                return false;
            if (programrun::WaitFor(done, attempt < 2 ? 15 : 60))
                return true;
        }
        return false;
    };

    // The pop-up's menu opens below it, over the record delimiter's row.
    auto menuArea = [&] { return area(kDelimiterX - 30, kDelimiterY + 12, kDelimiterX + 60, kDelimiterY + 80); };
    ASSERT_TRUE(settle()) << "the export dialog did not settle";
    const std::vector<uint32_t> closed = menuArea();
    // One click only: a second one while a slow menu is coming would land beside it
    // and close it.
    ASSERT_TRUE(x.Click(h + kDelimiterX, v + kDelimiterY));
    ASSERT_TRUE(programrun::WaitFor([&] { return menuArea() != closed; }, 120)) << "the pop-up's menu did not open";
    // Tab, Comma, Semicolon...: the second. The dialog's next round shows its code
    // beside the pop-up ("9" becomes "44").
    auto code = [&] { return area(256, 118, 308, 134); };
    const std::vector<uint32_t> tab = code();
    // The keys go to the menu once it is drawn whole and tracking, not while it opens.
    std::vector<uint32_t> opening = menuArea();
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = menuArea();
        const bool still = now == opening && now != closed;
        opening = now;
        return still;
    }, 60)) << "the pop-up's menu did not hold still";
    ASSERT_TRUE(x.Keys("Down Down Return"));
    // The dialog's next round: its window again, the menu gone, the new code shown.
    auto dialogUp = [&] { return DialogOrigin(x.Shot()) == at; };
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && code() != tab && menuArea() == closed; }, 60))
        << "the choice did not show";

    // Every field: the preview shows the records.
    auto columns = [&] { return area(128, 306, 478, 396); };
    const std::vector<uint32_t> noColumns = columns();
    ASSERT_TRUE(clickUntil(kAddAllX, kAddAllY, [&] { return columns() != noColumns; })) << "no columns were added";

    // The file named in the chooser, whose name field takes the keys; the chooser's
    // title strip lies over a blank band of the export dialog.
    auto band = [&] { return area(148, 22, 368, 30); };
    auto fileRow = [&] { return area(84, 60, 400, 74); };
    const std::vector<uint32_t> noChooser = band(), noFile = fileRow();
    ASSERT_TRUE(clickUntil(kBrowseX, kBrowseY, [&] { return band() != noChooser; })) << "the file chooser did not open";
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Type((x.Sandbox() / "contacts.txt").string()));
    ASSERT_TRUE(x.Keys("Return"));
    // Back in the export dialog's next round, which names the file.
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && band() == noChooser && fileRow() != noFile; }, 60))
        << "the file chooser did not close";
    const fs::path file = x.Sandbox() / "contacts.txt";
    auto written = [&] { return fs::exists(file) && ReadFile(file).find("Turing") != std::string::npos; };
    ASSERT_TRUE(clickUntil(kExportX, kExportY, written)) << "nothing was exported: " << x.Errors();
    // The file has the name typed, its extension as written.
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("Ada Byron,London,+44 20 7946 0001"), std::string::npos) << text;
    EXPECT_EQ(text.find('\t'), std::string::npos) << "a tab is left: " << text;
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

TEST(ExportDialogXProgram, TheOptionsTabShowsCodesInHexadecimalAndACodeTypedSoGoesIntoTheFile)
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
    auto area = [&](int left, int top, int right, int bottom) { return Area(x, h + left, v + top, h + right, v + bottom); };
    auto dialogArea = [&] { return area(0, 20, 520, 466); };
    auto settle = [&] {
        std::vector<uint32_t> before = dialogArea();
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = dialogArea();
            const bool settled = now == before;
            before = now;
            return settled;
        }, 60);
    };
    auto clickUntil = [&](int left, int top, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!settle() || !x.Click(h + left, v + top))
                return false;
            if (programrun::WaitFor(done, attempt < 2 ? 15 : 60))
                return true;
        }
        return false;
    };
    auto dialogUp = [&] { return DialogOrigin(x.Shot()) == at; };

    // The tabs "File" and "Options" above the pages: the options' page shows the
    // pop-up of how codes are shown in place of the file's objects.
    auto page = [&] { return area(16, 40, 500, 180); };
    auto code = [&] { return area(256, 118, 308, 134); };
    ASSERT_TRUE(settle()) << "the export dialog did not settle";
    const std::vector<uint32_t> filePage = page(), decimal = code();
    ASSERT_TRUE(clickUntil(68, 32, [&] { return page() != filePage; })) << "the options' page did not show";
    const std::vector<uint32_t> optionsPage = page();
    // Characters, Decimal, Hexadecimal: the third. The menu opens over the pop-up and
    // reaches right of it.
    auto menuArea = [&] { return area(252, 140, 282, 190); };
    const std::vector<uint32_t> closed = menuArea();
    ASSERT_TRUE(clickUntil(187, 147, [&] { return menuArea() != closed; })) << "the codes' menu did not open";
    ASSERT_TRUE(x.Keys("Down Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && menuArea() == closed && page() != optionsPage; }, 60))
        << "the choice did not show";
    // The file's tab again: the tab's code is "09" now.
    ASSERT_TRUE(clickUntil(20, 32, [&] { return page() != optionsPage && page() != filePage; }))
        << "the file's page did not come back";
    EXPECT_NE(code(), decimal) << "the field delimiter's code shows in hexadecimal";

    // "3B", a semicolon's code in hexadecimal, typed into the field delimiter's text.
    ASSERT_TRUE(clickUntil(300, 126, [] { return true; }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Keys("End BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(x.Type("3B"));
    auto columns = [&] { return area(128, 306, 478, 396); };
    const std::vector<uint32_t> noColumns = columns();
    ASSERT_TRUE(clickUntil(456, 238, [&] { return columns() != noColumns; })) << "no columns were added";
    auto band = [&] { return area(148, 22, 368, 30); };
    auto fileRow = [&] { return area(84, 60, 400, 74); };
    const std::vector<uint32_t> noChooser = band(), noFile = fileRow();
    ASSERT_TRUE(clickUntil(456, 66, [&] { return band() != noChooser; })) << "the file chooser did not open";
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Type((x.Sandbox() / "semicolons.txt").string()));
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return dialogUp() && band() == noChooser && fileRow() != noFile; }, 60))
        << "the file chooser did not close";
    const fs::path file = x.Sandbox() / "semicolons.txt";
    auto written = [&] { return fs::exists(file) && ReadFile(file).find("Turing") != std::string::npos; };
    ASSERT_TRUE(clickUntil(458, 469, written)) << "nothing was exported: " << x.Errors();
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("Ada Byron;London;+44 20 7946 0001"), std::string::npos) << text;
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

} // namespace
