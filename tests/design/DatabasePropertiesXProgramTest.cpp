// The Database Properties dialog the way a designer meets it: the built 7q on an X
// server, the tool bar's Settings, the "Database" entry of the page list, "Check the
// relations' integrity" ticked and OK pressed. The next process finds the switch on
// in the structure.
#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabaseSettings.h"
#include "app/ProgramMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace xdialogs;

// The form's places below the dialog's title strip of 19 pixels.
constexpr int kStrip = 19;
constexpr int kListLeft = 12, kListTop = 12, kListRight = 180, kListBottom = 420;
constexpr int kIntegrityX = 204, kIntegrityY = 145;
constexpr int kOkX = 608, kOkY = 452;
// The tool bar's Settings button, below the menu bar.
constexpr int kSettingsX = 574, kSettingsY = kTbMenuBarHeight + 27;

class DatabasePropertiesXProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        structure = (home.path() / "Props.7QB").string();
        newDatabase = true;
    }
};

void ReportIntegrity(const std::string& tag)
{
    DialogVariables v;
    LoadSettingsVariables(v);
    testsupport::ChildReport(tag, v["bintegre"]);
}

// The rows of the page list holding ink: (top, bottom) of each, from the top.
std::vector<std::pair<int, int>> ListRows(const xshots::Shot& shot, int h, int v)
{
    const uint32_t face = shot.At(h + kListRight - 2, v + kListBottom - 2) & 0xFFFFFF;
    std::vector<std::pair<int, int>> rows;
    int start = -1;
    for (int y = v + kListTop; y < v + kListBottom; ++y) {
        bool ink = false;
        for (int x = h + kListLeft + 2; x < h + kListRight - 2 && !ink; ++x)
            ink = (shot.At(x, y) & 0xFFFFFF) != face;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            rows.emplace_back(start, y);
            start = -1;
        }
    }
    return rows;
}

TEST_F(DatabasePropertiesXProgramTest, TheSettingsButtonsDialogStoresATickedSwitch)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] { ReportIntegrity("before"); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    ASSERT_EQ(made.Text("before"), "0") << "a new structure starts without the integrity check";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] {
        if ((at = DialogOrigin(x.Shot())).first >= 0)
            return true;
        [[maybe_unused]] const bool clicked = x.Click(kSettingsX, kSettingsY);
        return programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 10);
    }, 60)) << "the dialog did not open: " << x.Errors();
    const auto [h, v] = at;
    const int top = v + kStrip;
    auto area = [&](int l, int t, int r, int b) { return Area(x, h + l, top + t, h + r, top + b); };
    auto settle = [&] {
        std::vector<uint32_t> was = area(0, 0, 640, 460);
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = area(0, 0, 640, 460);
            const bool settled = now == was;
            was = now;
            return settled;
        }, 60);
    };

    // The list opens on the design section: its entries, then the other sections'.
    ASSERT_TRUE(settle());
    std::vector<std::pair<int, int>> rows = ListRows(x.Shot(), h, top);
    ASSERT_EQ(rows.size(), 9u) << "Design mode with its six pages, Application mode, Database, Web";
    // "Database": its section opens on its first page, the data storage.
    const std::vector<uint32_t> page = area(190, 0, 650, 420);
    ASSERT_TRUE(x.Click(h + kListLeft + 30, (rows[7].first + rows[7].second) / 2));
    ASSERT_TRUE(programrun::WaitFor([&] { return ListRows(x.Shot(), h, top).size() == 7u; }, 60))
        << "the Database section did not open alone";
    ASSERT_TRUE(programrun::WaitFor([&] { return area(190, 0, 650, 420) != page; }, 60)) << "the page stayed";
    ASSERT_TRUE(settle());

    const std::vector<uint32_t> box = area(kIntegrityX - 8, kIntegrityY - 8, kIntegrityX + 8, kIntegrityY + 8);
    bool ticked = false;
    for (int attempt = 0; attempt < 3 && !ticked; ++attempt) {
        ASSERT_TRUE(x.Click(h + kIntegrityX, top + kIntegrityY));
        ticked = programrun::WaitFor(
            [&] { return area(kIntegrityX - 8, kIntegrityY - 8, kIntegrityX + 8, kIntegrityY + 8) != box; }, 20);
    }
    ASSERT_TRUE(ticked) << "the check box did not take the click";
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Click(h + kOkX, top + kOkY));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60)) << "the dialog stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportIntegrity("after"); }, ProgramLayers());
    EXPECT_EQ(next.Text("after"), "1") << "the ticked switch is in the structure";
}

} // namespace
