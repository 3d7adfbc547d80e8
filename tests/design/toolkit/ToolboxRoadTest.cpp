// The toolbox the way a designer meets it: the built 7q on an X server, Design > Tool
// Box, a user's name typed on the users page (its name field has the keys) and "Add
// User" pressed, the choice-list page's button, a new list and an item typed into it,
// the window closed, Control-Q.
// The next process finds the user and the list's item in the structure.
#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "forms/lists/ChoiceLists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace xdialogs;

// The page forms' objects from the top left of the dialog's title strip (the form's
// places below a strip of 19 pixels): the middle of each.
constexpr int kStrip = 19;
struct Spot {
    int x, y;
};
constexpr Spot kAddUser { 434, 120 + kStrip };
constexpr Spot kListsButton { 396, 19 + kStrip };
constexpr Spot kNewList { 61, 372 + kStrip };
constexpr Spot kAddItem { 470, 118 + kStrip };
constexpr Spot kClose { 555, 372 + kStrip };

class ToolboxRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

// Kept beside the test's output when SEVENQ_KEEP_SHOTS names a folder.
void KeepShot(const xprogram::XProgram& x, const std::string& name)
{
    if (const char* folder = std::getenv("SEVENQ_KEEP_SHOTS")) {
        std::error_code error;
        fs::copy_file(x.Png(), fs::path(folder) / name, fs::copy_options::overwrite_existing, error);
    }
}

TEST_F(ToolboxRoadTest, AUserAndAChoiceListItemAddedOnThePagesAreInTheNextRun)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    // Design > Tool Box: the fifth item the keys reach (the separator is passed over).
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    const auto [h, v] = at;
    auto area = [&] { return Area(x, h, v + 20, h + 620, v + 400); };
    auto settle = [&] {
        std::vector<uint32_t> was = area();
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = area();
            const bool settled = now == was;
            was = now;
            return settled;
        }, 60);
    };
    // A click that changes what the page shows (a click while the window is still
    // being activated is dropped, so it is tried again).
    auto press = [&](Spot s) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<uint32_t> before = area();
            if (!settle() || !x.Click(h + s.x, v + s.y))
                return false;
            if (programrun::WaitFor([&] { return area() != before; }, attempt < 2 ? 15 : 60))
                return settle();
        }
        return false;
    };
    // Text typed into the field the page gave the keys, until the page shows it.
    auto type = [&](const std::string& text) {
        const std::vector<uint32_t> before = area();
        if (!settle() || !x.Type(text))
            return false;
        return programrun::WaitFor([&] { return area() != before; }, 60) && settle();
    };

    ASSERT_TRUE(settle());
    KeepShot(x, "toolbox-users-open.png");
    ASSERT_TRUE(type("Road User")) << "the name field took no keys";
    ASSERT_TRUE(press(kAddUser)) << "Add User changed nothing on the page";
    KeepShot(x, "toolbox-users-added.png");
    ASSERT_TRUE(press(kListsButton)) << "the choice-list page did not come";
    KeepShot(x, "toolbox-lists-open.png");
    ASSERT_TRUE(press(kNewList)) << "New made no list";
    ASSERT_TRUE(type("Road Item")) << "the item field took no keys";
    ASSERT_TRUE(press(kAddItem)) << "Add Item changed nothing";
    KeepShot(x, "toolbox-lists-item.png");
    ASSERT_TRUE(x.Click(h + kClose.x, v + kClose.y));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60)) << "the toolbox stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            uint8_t user[] = "\x09" "Road User";
            int16_t number = 0;
            testsupport::ChildReport("user", int64_t(TheSecurityManager()->OwnProvider()->FindUser(user, number)));
            testsupport::ChildReport("number", int64_t(number));
            std::string items;
            for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
                ChoiceList list;
                if (ReadChoiceList(ChoiceListNumberAt(i), list) == noErr)
                    for (const ChoiceItem& item : list.items)
                        items += item.text + ";";
            }
            testsupport::ChildReport("items", items);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("user"), 1) << "the user typed on the users page";
    EXPECT_GT(next.Int("number"), int64_t(kAdministratorUser)) << "a user of its own, not a built-in one";
    EXPECT_EQ(next.Text("items"), "Road Item;");
}

// The toolbox is one window among the design windows: another window comes in front
// of it, the Windows menu lists it and brings it back, and a quit with it open ends
// well; the next run's layout of the designer's windows holds it.
TEST_F(ToolboxRoadTest, TheWindowsMenuBringsTheToolboxBackAndAQuitWithItOpenEndsWell)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    KeepShot(x, "toolbox-front.png");
    // Design > Explorer: its window comes in front of the toolbox's title.
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Return")) << "the Design menu did not open";
    ASSERT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()) != at; }, 60))
        << "the explorer did not come in front of the toolbox";
    KeepShot(x, "toolbox-behind.png");
    // Windows: Minimize, Cascade, Arrange Icons, Minimize All, Close All, the clipboard,
    // then the design windows in the order they opened.
    ASSERT_TRUE(x.ChooseFromMenu(6, "Down Down Down Down Down Down Down Return")) << "the Windows menu did not open";
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()) == at; }, 60))
        << "the Windows menu's row did not bring the toolbox back";
    KeepShot(x, "toolbox-back.png");
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::string types;
            for (const DesignWindowLayoutEntry& e : ReadDesignWindowsLayout(kDesignerUser))
                types += std::to_string(e.type) + ";";
            testsupport::ChildReport("types", types);
        },
        ProgramLayers());
    EXPECT_NE(next.Text("types").find("5;"), std::string::npos) << next.Text("types");
}

} // namespace
