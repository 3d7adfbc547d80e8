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
#include "data/backup/BackupSettings.h"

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

void ReportFrequency(const std::string& tag)
{
    testsupport::ChildReport(tag, int64_t(BackupSettingsExist() ? TheBackupSettings().Frequency : -1));
}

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

// The dialog on a started program: opened from the tool bar, its entries clicked, its
// switches ticked, OK pressed.
class PropertiesOnScreen {
public:
    explicit PropertiesOnScreen(xprogram::XProgram& x) : x(x) { }

    bool Open()
    {
        return programrun::WaitFor([&] {
            if ((at = DialogOrigin(x.Shot())).first >= 0)
                return true;
            [[maybe_unused]] const bool clicked = x.Click(kSettingsX, kSettingsY);
            return programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 10);
        }, 60) && Settle();
    }
    std::vector<uint32_t> Area(int l, int t, int r, int b) const
    {
        return xdialogs::Area(x, at.first + l, Top() + t, at.first + r, Top() + b);
    }
    bool Settle() const
    {
        std::vector<uint32_t> was = Area(0, 0, 640, 460);
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = Area(0, 0, 640, 460);
            const bool settled = now == was;
            was = now;
            return settled;
        }, 60);
    }
    size_t Rows() const { return ListRows(x.Shot(), at.first, Top()).size(); }
    // Entry `index` (from 0) of the page list; then the list holds `rowsAfter` entries
    // and the page has changed.
    bool ChooseEntry(size_t index, size_t rowsAfter)
    {
        const std::vector<std::pair<int, int>> rows = ListRows(x.Shot(), at.first, Top());
        if (index >= rows.size())
            return false;
        const std::vector<uint32_t> page = Area(190, 0, 650, 420);
        return x.Click(at.first + kListLeft + 30, (rows[index].first + rows[index].second) / 2)
            && programrun::WaitFor([&] { return Rows() == rowsAfter; }, 60)
            && programrun::WaitFor([&] { return Area(190, 0, 650, 420) != page; }, 60) && Settle();
    }
    // A check box or radio button clicked until its box shows the change.
    bool Tick(int bx, int by)
    {
        const std::vector<uint32_t> box = Area(bx - 8, by - 8, bx + 8, by + 8);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!x.Click(at.first + bx, Top() + by))
                return false;
            if (programrun::WaitFor([&] { return Area(bx - 8, by - 8, bx + 8, by + 8) != box; }, 20))
                return Settle();
        }
        return false;
    }
    bool Accept()
    {
        return x.Click(at.first + kOkX, Top() + kOkY)
            && programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60);
    }

private:
    int Top() const { return at.second + kStrip; }
    xprogram::XProgram& x;
    std::pair<int, int> at { -1, -1 };
};

TEST_F(DatabasePropertiesXProgramTest, TheSettingsButtonsDialogStoresATickedSwitch)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] { ReportIntegrity("before"); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    ASSERT_EQ(made.Text("before"), "0") << "a new structure starts without the integrity check";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    PropertiesOnScreen dialog(x);
    ASSERT_TRUE(dialog.Open()) << "the dialog did not open: " << x.Errors();
    // The list opens on the design section: its entries, then the other sections'.
    ASSERT_EQ(dialog.Rows(), 10u) << "Design mode with its six pages, Application mode, Database, Backup, Web";
    // "Database": its section opens alone, on its first page, the data storage.
    ASSERT_TRUE(dialog.ChooseEntry(7, 8)) << "the Database section did not open alone";
    ASSERT_TRUE(dialog.Tick(kIntegrityX, kIntegrityY)) << "the check box did not take the click";
    EXPECT_TRUE(dialog.Accept()) << "the dialog stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportIntegrity("after"); }, ProgramLayers());
    EXPECT_EQ(next.Text("after"), "1") << "the ticked switch is in the structure";
}

// The backup pages: "Backup" opens its scheduler; "Every (days)" chosen and OK pressed,
// the next run plans a daily backup.
TEST_F(DatabasePropertiesXProgramTest, TheBackupSchedulerPageStoresTheChosenFrequency)
{
    constexpr int kDailyX = 220, kDailyY = 87;
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] { ReportFrequency("before"); }, ProgramLayers());
    ASSERT_EQ(made.Int("before"), 0) << "a new database is never backed up by itself";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    PropertiesOnScreen dialog(x);
    ASSERT_TRUE(dialog.Open()) << "the dialog did not open: " << x.Errors();
    ASSERT_TRUE(dialog.ChooseEntry(8, 8)) << "Backup did not open alone with its three pages";
    ASSERT_TRUE(dialog.Tick(kDailyX, kDailyY)) << "the radio button did not take the click";
    EXPECT_TRUE(dialog.Accept()) << "the dialog stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFrequency("after"); }, ProgramLayers());
    EXPECT_EQ(next.Int("after"), 2) << "daily";
}

} // namespace
