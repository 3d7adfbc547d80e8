// The Windows menu as the built 7q shows it on an X server, over the demo database: with
// a record open in the user environment it lists the record's window, whose row brings
// it back in front of the clipboard window; in design mode a method editor and the
// runtime explorer are listed after the process windows in the order they were opened
// (the design-window registry's), and each row brings its window to the front.
#include "tests/app/XProgram.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/windows/ToolBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// The content of the demo's windows (the list and the input form) on the screen: left
// 40, below the menu bar and the strip.
const int kContentLeft = 40, kContentTop = 60 + ToolBar7Q::GetHeight(0);

// The pixels of a rectangle of the screen.
std::vector<uint32_t> Pixels(const xshots::Shot& shot, int left, int top, int right, int bottom)
{
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            pixels.push_back(shot.At(x, y) & 0xFFFFFF);
    return pixels;
}

class WindowsMenuProgramTest : public DatabaseRunFixture {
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

TEST_F(WindowsMenuProgramTest, OnAnXServerItListsTheOpenRecordsWindowAndTheDesignWindowsAndBringsThemForward)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto bands = [&] { return xshots::TextBands(x.Shot(), kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4); };
    // The Windows menu is the title before Help on every bar; Up from no row is its last
    // row, the separators passed over.
    auto windows = [&](const std::string& keys) { return x.ChooseFromMenu(x.Titles().size() - 2, keys); };

    // Mode > User: the list of contacts; a double click on the first line opens its
    // record in the input form ("Contact").
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return")) << "the Mode menu did not open";
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == 10; }, 60)) << "the list did not show: " << bands();
    ASSERT_TRUE(x.ReadTitles(9)) << "the runtime bar did not show";
    const std::string line = std::to_string(kContentLeft + 15) + " " + std::to_string(kContentTop + 30);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + x.Window() + " " + line + " click --repeat 2 --delay 80 1").c_str()), 0);
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() != 10; }, 60)) << "the record did not open";
    // The input form's "Name:" label, which the clipboard window covers when in front.
    auto label = [&] { return Pixels(x.Shot(), kContentLeft + 16, kContentTop + 20, kContentLeft + 96, kContentTop + 36); };
    std::vector<uint32_t> record;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = label();
        const bool settled = !now.empty() && now == record;
        record = now;
        return settled;
    }, 60));

    // Windows: the clipboard's row, then the record's window (the last row); the list is
    // hidden behind the record and not listed.
    ASSERT_TRUE(windows("Up Up Return")) << "the Windows menu did not open";
    ASSERT_TRUE(programrun::WaitFor([&] { return label() != record; }, 60))
        << "the clipboard's row did not bring the clipboard window over the record: " << x.Errors();
    ASSERT_TRUE(windows("Up Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return label() == record; }, 60))
        << "the record's row did not bring its window back to the front: " << x.Errors();

    // Back to the design environment: the record cancelled, Mode > Design.
    ASSERT_TRUE(x.Keys("Escape"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == 10 || bands() < 3; }, 60)) << bands();
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Return")) << "the runtime Mode menu did not open";
    ASSERT_TRUE(x.ReadTitles(8)) << "the design bar did not come back: " << x.Errors();

    // A method editor, then the runtime explorer over it.
    methodeditorx::OpenEditor(x, "Probe");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(x.ReadTitles(9));
    // Where both windows lie: the explorer's pixels while it is in front.
    auto middle = [&] { return Pixels(x.Shot(), 300, 300, 420, 340); };
    // The editor's pixels once two readings agree: a loaded machine may show it half drawn.
    std::vector<uint32_t> editor;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = middle();
        const bool settled = !now.empty() && now == editor;
        editor = now;
        return settled;
    }, 60));
    // Tools > Runtime Explorer (its fifth row, the separator passed over).
    ASSERT_TRUE(x.ChooseFromMenu(5, "Down Down Down Down Return")) << "the Tools menu did not open";
    std::vector<uint32_t> explorer;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = middle();
        const bool settled = now != editor && now == explorer;
        explorer = now;
        return settled;
    }, 60)) << "the runtime explorer did not open over the editor: " << x.Errors();
    ASSERT_TRUE(x.ReadTitles(x.Titles().size()));
    // The design windows are the last two rows, the editor's before the explorer's.
    ASSERT_TRUE(windows("Up Up Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return middle() == editor; }, 60))
        << "the row before the last did not bring the method editor to the front";
    ASSERT_TRUE(x.ReadTitles(9));
    ASSERT_TRUE(windows("Up Return"));
    // The explorer's panes change as the processes run (their times), so its pixels are
    // told by their not being the editor's, which stays as it was.
    EXPECT_TRUE(programrun::WaitFor([&] { return middle() != editor; }, 60))
        << "the last row did not bring the runtime explorer to the front";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

} // namespace
