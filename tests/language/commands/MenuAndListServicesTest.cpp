// The menu-bar and list-dialog services in a run of the program: the bar emptied and
// shown again (hiding twice and showing once gives back the bar's own menus), and the
// shipped list dialog answering the entry count with the choice, or the count alone
// when cancelled.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "language/commands/SystemServices.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;

class MenuAndListServicesTest : public DatabaseRunFixture {};

TEST_F(MenuAndListServicesTest, TheBarHidesOnceAndShowsItsMenusAgain)
{
    TbMenuList* own = TbMenuListNew();
    ASSERT_NE(own, nullptr);
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(own);
    TbMenu* menu = TbMenuNew(300, reinterpret_cast<ConstStringPtr>("\004File"));
    TbMenuInsert(menu, 0);
    HideMenuBar();
    EXPECT_TRUE(MenuBarHidden());
    EXPECT_EQ(TbMenuAtIndex(1), nullptr) << "the hidden bar shows no menu";
    TbMenuList* hidden = TbMenuBarGetCurrent();
    HideMenuBar();
    EXPECT_EQ(TbMenuBarGetCurrent(), hidden) << "a second hide does nothing";
    ShowMenuBar();
    EXPECT_FALSE(MenuBarHidden());
    EXPECT_EQ(TbMenuBarGetCurrent(), own);
    EXPECT_EQ(TbMenuAtIndex(1), menu);
    ShowMenuBar();
    EXPECT_EQ(TbMenuBarGetCurrent(), own) << "showing a shown bar changes nothing";
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(own);
    TbMenuDispose(menu);
}

TEST_F(MenuAndListServicesTest, TheListDialogAnswersTheCountAndTheChoice)
{
    MakeStructure();
    int32_t chosen = -1, cancelled = -1, twice = -1;
    std::string shownTitle, shownItems;
    int16_t shipped = 0;
    Run([&] {
        // The form is one of the program's own.
        const uint8_t name[] = "\016ChooseFromList";
        if (Handle form = TbResourceGetByName("FO7Q"_os, name)) {
            ResType type = 0;
            uint8_t ignored[256];
            TbResourceGetInfo(form, &shipped, &type, ignored);
        }
        interptest::RecordingDialogsScope scope;
        const std::vector<std::string> entries = { "red", "green", "blue" };
        scope.dialogs.Push(DialogScriptStep::Form("ChooseFromList", { { "xItems", "2" } }, "bOK"));
        chosen = ChooseFromListDialog(entries, "Colour");
        scope.dialogs.Push(DialogScriptStep::Cancel(DialogKind::Form));
        cancelled = ChooseFromListDialog(entries, "Colour");
        scope.dialogs.Push(DialogScriptStep::Form("ChooseFromList", { { "xDouble", "3" } }, "tItems"));
        twice = ChooseFromListDialog(entries, "Colour");
        if (!scope.dialogs.shown.empty()) {
            shownTitle = scope.dialogs.shown[0].variables["tTitle"];
            shownItems = scope.dialogs.shown[0].variables["tItems"];
        }
    });
    EXPECT_EQ(shipped, 20799) << "the list dialog's form is shipped";
    EXPECT_EQ(chosen, (3 << 16) + 2);
    EXPECT_EQ(cancelled, 3 << 16) << "cancelled: the count alone";
    EXPECT_EQ(twice, (3 << 16) + 3) << "a double click chooses at once";
    EXPECT_EQ(shownTitle, "Colour");
    EXPECT_EQ(shownItems, "red\rgreen\rblue");
}

}  // namespace
