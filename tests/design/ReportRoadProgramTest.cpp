// The quick report the way a user meets it, as scripts/run shows the demo: the built
// 7q on an X server, Mode > User lists the contacts, Special > Quick Report... asks
// the print dialog, Return prints, and the printer's document (the PDF the default
// printer leaves in its spool folder) holds every contact, the header's page and date,
// and the count of the last line.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XWindowShots.h"
#include "tests/support/XvfbDisplay.h"

#include "forms/windows/ToolBar.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// The PDF files under a folder.
std::vector<fs::path> PdfFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(folder, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e))
        if (it->path().extension() == ".pdf")
            found.push_back(it->path());
    return found;
}

// The contacts' names of the share folder's demo records.
std::vector<std::string> DemoNames()
{
    std::ifstream in(fs::path(SEVENQ_SHARE_DIR) / "demo" / "Contacts.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            names.push_back(line.substr(0, line.find('\t')));
    return names;
}

class ReportRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
    }
};

TEST_F(ReportRoadTest, QuickReportInTheUserEnvironmentPrintsTheListedContacts)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    const std::vector<std::string> names = DemoNames();
    ASSERT_FALSE(names.empty());
    testsupport::TempDir sandbox;
    programrun::MakeSandbox(sandbox.path());
    programrun::Options options;
    options.env = { { "DISPLAY", x.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" } };
    programrun::Program program(sandbox.path(), { "--demo", structure }, options);
    env.Set("DISPLAY", x.Display());
    const fs::path png = sandbox.path() / "shot.png";
    std::string window;
    ASSERT_TRUE(programrun::WaitFor([&] { return !(window = xshots::WindowOfProcess(program.Pid())).empty(); }))
        << "no window came: " << program.Errors();
    auto titles = [&] { return xshots::MenuTitles(window, png); };
    auto bands = [&] {
        xshots::Shot shot(window, png);
        // Below the menu bar and the tool bar's strip.
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto click = [&](const std::pair<int, int>& title) {
        return run("mousemove --window " + window + " " + std::to_string((title.first + title.second) / 2)
            + " 10 click 1");
    };
    std::vector<std::pair<int, int>> bar;
    ASSERT_TRUE(programrun::WaitFor([&] { return (bar = titles()).size() == 8; })) << program.Errors();
    // The menu opens over the tool bar's strip: the pixels below its title change.
    const int modeX = (bar[4].first + bar[4].second) / 2;
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_TRUE(click(bar[4]));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    ASSERT_TRUE(run("key --window " + window + " Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == int(names.size()) + 2; }, 60))
        << "the list did not show: " << bands() << " bands; " << program.Errors();

    // The runtime bar: Special is the seventh title.
    ASSERT_TRUE(programrun::WaitFor([&] { return (bar = titles()).size() >= 7; })) << program.Errors();
    const int specialX = (bar[6].first + bar[6].second) / 2;
    auto underSpecial = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, specialX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> shut = underSpecial();
    ASSERT_TRUE(click(bar[6]));
    ASSERT_TRUE(programrun::WaitFor([&] { return underSpecial() != shut; }, 60)) << "the Special menu did not open";
    // Its first item, by the mouse (a Return would go on to the dialog).
    ASSERT_TRUE(run("mousemove --window " + window + " " + std::to_string(bar[6].first + 20) + " "
        + std::to_string(kTbMenuBarHeight + 9) + " click 1"));
    // The print dialog covers the list; Return prints.
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() != int(names.size()) + 2; }, 60))
        << "the print dialog did not show: " << program.Errors();
    ASSERT_TRUE(run("key --window " + window + " Return"));
    std::vector<fs::path> pdfs;
    ASSERT_TRUE(programrun::WaitFor([&] { return !(pdfs = PdfFiles(sandbox.path())).empty(); }, 120))
        << "nothing was printed: " << program.Errors();
    [[maybe_unused]] const bool listed =
        programrun::WaitFor([&] { return bands() == int(names.size()) + 2; }, 60); // the list again
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    ASSERT_EQ(pdfs.size(), 1u);
    std::string text;
    ASSERT_EQ(testsupport::RunProgram({ "pdftotext", pdfs[0].string(), "-" }, &text), 0);
    for (const std::string& name : names)
        EXPECT_NE(text.find(name), std::string::npos) << name << " is not in\n" << text;
    EXPECT_NE(text.find("1/"), std::string::npos) << "the header's page and date:\n" << text;
    EXPECT_NE(text.find("Contacts"), std::string::npos) << "the table's name in the header";
    EXPECT_NE(text.find("\n" + std::to_string(names.size()) + "\n"), std::string::npos)
        << "the last line counts the records:\n" << text;
}

} // namespace
