// What the running program does with the helps of code and the documents' lists: at its
// start the file-type descriptions join the file-type table and the tip filter watches
// the events; a framework tip reaches the tip window through the engine; opening a
// database reads its choice lists, and one that cannot be read is told and left out.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/lists/ChoiceLists.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/windows/VCursor.h"
#include "language/code/CommandTips.h"
#include "language/runtime/DocumentSelection.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

class CodeHelpsProgramTest : public DatabaseRunFixture {
protected:
    // Two choice lists in the structure: "Colors" and one whose record is damaged.
    void AddChoiceLists()
    {
        LoadChoiceListTemplates();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        ChoiceList colors;
        for (const char* t : {"Red", "Green"}) {
            ChoiceItem i;
            i.text = t;
            colors.items.push_back(i);
        }
        uint8_t name[] = {6, 'C', 'o', 'l', 'o', 'r', 's'}, other[] = {6, 'B', 'r', 'o', 'k', 'e', 'n'};
        colorsNumber = 0;
        brokenNumber = 0;
        ASSERT_EQ(1, AddChoiceListRecord(colors, name, &colorsNumber));
        ASSERT_EQ(2, AddChoiceListRecord(colors, other, &brokenNumber));
        Handle broken = PseudoGetResource(kChoiceListType, brokenNumber, true);
        ASSERT_NE(nullptr, broken);
        TbHandleSetSize(broken, 50); // the header and a record cut short
        (*broken)[45] = 1;
        ASSERT_EQ(noErr, PseudoChangedResource(broken));
        ReleaseOpenChoiceLists();
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    int16_t colorsNumber = 0;
    int16_t brokenNumber = 0;
};

TEST_F(CodeHelpsProgramTest, TheProgramsStartAndTheOpenBringThemIn)
{
    MakeStructure();
    AddChoiceLists();
    std::string colors, fileType;
    bool brokenLeftOut = false, filtered = false, tipShown = false, tipGone = false;
    testing::internal::CaptureStderr();
    Run(
        [&] {
            if (const ChoiceList* list = OpenChoiceList(colorsNumber))
                for (const ChoiceItem& i : list->items)
                    colors += i.text + ";";
            brokenLeftOut = OpenChoiceList(brokenNumber) == nullptr;
            uint8_t ext[256], description[256];
            if (FileTypeExtension("TFRM"_os, ext, description))
                fileType = std::string(reinterpret_cast<char*>(ext + 1), ext[0]) + " " +
                           std::string(reinterpret_cast<char*>(description + 1), description[0]);
            filtered = TheSchedulerHooks().filterEvent != nullptr;
            VStr<255> text("A tip of the framework");
            gTip->Show(text, nullptr, nullptr);
            tipShown = TipWindow() != nullptr;
            gTip->Hide();
            tipGone = TipWindow() == nullptr;
        },
        ProgramLayers());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ("Red;Green;", colors);
    EXPECT_TRUE(brokenLeftOut);
    EXPECT_NE(std::string::npos, told.find("The choice list \xE2\x80\x9C" "Broken\xE2\x80\x9D could not be read")) << told;
    EXPECT_EQ("frm Formula", fileType) << "the program's 'ExtW' rows";
    EXPECT_TRUE(filtered);
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(tipGone);
}

} // namespace
