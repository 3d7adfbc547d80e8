// The quick report the way a user meets it, as scripts/run shows the demo: the built
// 7q on an X server, Mode > User lists the contacts, Special > Quick Report... opens
// the report editor on the table (its report starts from the table's fields), Return
// on its Print asks the print dialog, Return prints, and the printer's document (the
// PDF the default printer leaves in its spool folder) holds every contact, the
// header's page and date, and the count of the last line.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/XProgram.h"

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
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    const std::vector<std::string> names = DemoNames();
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto bands = [&] {
        // Below the menu bar and the tool bar's strip.
        return xshots::TextBands(x.Shot(), kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    // Mode > User.
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return")) << "the Mode menu did not open";
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == int(names.size()) + 2; }, 60))
        << "the list did not show: " << bands() << " bands; " << x.Errors();
    auto middle = [&] {
        const xshots::Shot shot = x.Shot();
        return xshots::ColumnPixels(shot, shot.Width() / 2, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4,
            shot.Height() - 4);
    };
    const std::vector<uint32_t> list = middle();

    // The runtime bar: Special is the seventh title; its first item chosen by keys (the
    // Return stays the menu's, so the dialog it opens is not answered by it).
    ASSERT_TRUE(x.ReadTitles(9)) << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(6, "Down Return")) << "the Special menu did not open";
    // The report editor covers the list; Return (its Print) closes it, the print
    // dialog comes; Return prints.
    const int listed = int(names.size()) + 2;
    int editor = 0;
    ASSERT_TRUE(programrun::WaitFor([&] { return (editor = bands()) != listed; }, 60))
        << "the report editor did not show: " << x.Errors();
    ASSERT_TRUE(x.Keys("Return"));
    // The dialog over the list may count as many bands as the list alone: the middle
    // of the screen tells them apart.
    ASSERT_TRUE(programrun::WaitFor([&] { const int now = bands(); return now != editor && middle() != list; }, 60))
        << "the print dialog did not show: " << x.Errors();
    ASSERT_TRUE(x.Keys("Return"));
    std::vector<fs::path> pdfs;
    ASSERT_TRUE(programrun::WaitFor([&] { return !(pdfs = PdfFiles(x.Sandbox())).empty(); }, 120))
        << "nothing was printed: " << x.Errors();
    [[maybe_unused]] const bool again =
        programrun::WaitFor([&] { return bands() == int(names.size()) + 2; }, 60); // the list again
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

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
