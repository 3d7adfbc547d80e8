// The icon editor's dialogs on the scripted dialog host, over the shipped forms and
// resources: sizes shown by cell and typed back, a refused row count, the insert
// dialog's limits, the array dialog's frame choice and the text dialog's size list.
// The new-picture dialog's check of a taken number runs on the program's structure in
// the picture library's tests.
#include "design/toolkit/IconEditorDialogs.h"

#include "app/ToolboxStart.h"
#include "design/toolkit/IconSelection.h"
#include "design/toolkit/ToolKitWindow.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's picture as a dialog's picture variable holds it.
std::string ProgramPicture(int16_t id)
{
    // Preview checks compare text, so the resource's bytes go through FormPictureText() to match
    // what a form's picture variable holds.
    Handle h = TbResourceGet("PICT"_os, id);
    return h != nullptr ? FormPictureText(reinterpret_cast<const uint8_t*>(*h), size_t(TbHandleGetSize(h))) : "none";
}

// Each test queues its answers with Round(), runs DoModal(), and then reads through Shown() what
// the form displayed in each round. Rounds count from 0 and start again after
// DialogScript().Reset().
class IconEditorDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        // A fatal failure here skips the test body, but TearDown() still runs, which is why it
        // checks fProgram before closing the file.
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        DialogScript().Reset();
        // The hook keeps a pointer to this fixture, so it must not outlive it; TearDown() resets
        // the host for that reason.
        TheToolboxHost().beep = [this] { ++fBeeps; };
    }
    void TearDown() override
    {
        DialogScript().Reset();
        ResetToolboxHost();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // Queues one answer: the values typed into the form and the control that ends the round. That
    // control may be a button or an edited field, which lets the dialog react to the field before
    // the form is shown again.
    static void Round(const std::string& form, DialogVariables values, const std::string& button)
    {
        DialogScript().Push(DialogScriptStep::Form(form, std::move(values), button));
    }
    // Both lookups use at(), so a round that never took place or a variable that was not shown
    // throws and fails the test instead of reading something undefined.
    static const DialogVariables& Shown(size_t round) { return DialogScript().FormRounds().at(round); }
    int16_t fProgram = kTbResNoFile;
    int fBeeps = 0;
};

TEST_F(IconEditorDialogsTest, TheShippedResourcesAreThere)
{
    // The loop needs the preview numbers to follow one another without gaps from kPreviewFullArray
    // to kPreviewRemoveRows.
    for (int16_t id = kPreviewFullArray; id <= kPreviewRemoveRows; ++id)
        EXPECT_NE(TbResourceGet("PICT"_os, id), nullptr) << "'PICT' " << id;
    // Holds a Pascal string: the length in byte 0 and up to 255 characters from byte 1.
    uint8_t text[256] = {};
    TbStringListGetItem(text, kIconEditorStrings, 3);
    EXPECT_NE(std::string(reinterpret_cast<char*>(text + 1), text[0]).find('^'), std::string::npos);
    TbStringListGetItem(text, kIconEditorStrings, 9);
    EXPECT_GT(text[0], 0) << "a new picture's name";
    TbMenu* sizes = TbMenuGetResource(kIconEditorFontSizeMenu);
    ASSERT_NE(sizes, nullptr);
    // FontSizeItem() gives the listed sizes the items 1 to 7, so the menu needs at least that
    // many.
    EXPECT_GE(TbMenuItemCount(sizes), 7);
    TbMenuDispose(sizes);
}

TEST_F(IconEditorDialogsTest, ACellsSizeIsShownAndTypedBackAsTheFullSize)
{
    PictureRecord record;
    record.name = "Frames";
    record.id = 300;
    record.width = 64;
    record.height = 32;
    record.array = true;
    record.columns = 4;
    record.rows = 2;
    // The record holds full sizes, while the form shows those of one cell: 64 / 4 = 16 wide and 32
    // / 2 = 16 high. On the way back a typed width of 32 becomes 32 * 4 = 128.
    VDU_NewPicture dialog(nullptr, &record, nullptr);
    Round("ice_NewPicture", { { "vSizeH", "32" } }, "vSizeH");
    // 0 rows cannot divide a height, so the entry is refused. The form comes back in the next
    // round with the former 2 rows, and the width typed before is kept.
    Round("ice_NewPicture", { { "vLine", "0" } }, "vLine");
    Round("ice_NewPicture", {}, "bOK");
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(Shown(0).at("vSizeH"), "16") << "64 pixels over 4 columns";
    EXPECT_EQ(Shown(0).at("vSizeV"), "16");
    EXPECT_EQ(Shown(0).at("vPictID.enabled"), "0") << "an existing picture keeps its number";
    // Typing 0 rows: the rows and the cell height come back, with a beep.
    EXPECT_EQ(Shown(2).at("vLine"), "2");
    EXPECT_EQ(Shown(2).at("vSizeV"), "16");
    EXPECT_EQ(fBeeps, 1);
    EXPECT_EQ(dialog.fWidth, 128) << "32 pixels by 4 columns";
    EXPECT_EQ(dialog.fHeight, 32);
    EXPECT_EQ(dialog.fRows, 2);
    EXPECT_EQ(dialog.fName, "Frames");

    // Read-only: nothing can be changed.
    VDU_NewPicture locked(nullptr, &record, nullptr);
    // Has to be set before DoModal(), since the form's first round already shows the fields
    // disabled.
    locked.fReadOnly = 1;
    DialogScript().Reset();
    Round("ice_NewPicture", {}, "bCancel");
    EXPECT_EQ(locked.DoModal(), 0);
    for (const char* v : { "vLine", "vCol", "vPictID", "vSizeV", "vSizeH", "vPictName", "bPictArray" })
        EXPECT_EQ(Shown(0).at(std::string(v) + ".enabled"), "0") << v;
}

TEST_F(IconEditorDialogsTest, TheInsertDialogAcceptsAPositionAfterTheLastAndNoFurther)
{
    // The grid has 3 columns and 2 rows, and positions count from 0. Columns can therefore go in
    // at 0 to 3, where 3 means after the last; 4 is refused with a beep and the form is shown
    // again.
    VDU_InsertWiz dialog(nullptr, 3, 2, true);
    Round("ice_Insert", {}, "cColone");
    Round("ice_Insert", { { "vColone", "4" } }, "bOK");
    Round("ice_Insert", { { "vColone", "3" } }, "bOK");
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(DialogScript().FormRounds().size(), 3u) << "4 kept the dialog open";
    EXPECT_EQ(fBeeps, 1);
    EXPECT_EQ(dialog.fSubject, VDU_InsertWiz::kColumns);
    EXPECT_EQ(dialog.fColumn, 3);
    EXPECT_EQ(dialog.fCount, 1);
    EXPECT_TRUE(dialog.fBlank);
    EXPECT_EQ(Shown(0).at("cLine"), "1") << "rows at first";
    EXPECT_EQ(Shown(0).at("vColone.enabled"), "0");
    EXPECT_EQ(Shown(1).at("vColone.enabled"), "1") << "columns take the column";
    EXPECT_EQ(Shown(1).at("vLine.enabled"), "0");
    EXPECT_EQ(Shown(0).at("vPreview.picture"), ProgramPicture(kPreviewInsertRows));
    EXPECT_EQ(Shown(1).at("vPreview.picture"), ProgramPicture(kPreviewInsertColumns));

    // Copies need a source inside the grid; a count of 0 stays without a beep.
    VDU_InsertWiz copies(nullptr, 3, 2, true);
    DialogScript().Reset();
    fBeeps = 0;
    Round("ice_Insert", {}, "dCopy");
    Round("ice_Insert", { { "vLine1", "2" } }, "bOK");
    Round("ice_Insert", { { "vLine1", "1" }, { "vInsCombien", "0" } }, "bOK");
    // Only the count is typed here: source row 1 was accepted in the round before and is kept.
    Round("ice_Insert", { { "vInsCombien", "2" } }, "bOK");
    ASSERT_EQ(copies.DoModal(), 1);
    EXPECT_EQ(fBeeps, 1);
    EXPECT_EQ(DialogScript().FormRounds().size(), 4u);
    EXPECT_FALSE(copies.fBlank);
    EXPECT_EQ(copies.fSourceRow, 1);
    EXPECT_EQ(copies.fCount, 2);
    EXPECT_EQ(Shown(1).at("vLine1.enabled"), "1");
    EXPECT_EQ(Shown(1).at("vColone1.enabled"), "0") << "rows copy a row";
}

TEST_F(IconEditorDialogsTest, TheArrayDialogShowsOneFrameOnlyWhenAskedTo)
{
    VDU_WizardSetting dialog(nullptr, 3, 3);
    // Choosing cFrame ends the first round, so the second one shows the effect: the frame field is
    // enabled and the preview has changed.
    Round("ice_WizardSetting", {}, "cFrame");
    Round("ice_WizardSetting", { { "vSizeH", "4" }, { "vFrameH", "2" } }, "bOK");
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(Shown(0).at("vSizeH"), "3");
    EXPECT_EQ(Shown(0).at("cFull"), "1");
    EXPECT_EQ(Shown(0).at("vFrameH.enabled"), "0");
    EXPECT_EQ(Shown(0).at("vPreview.picture"), ProgramPicture(kPreviewFullArray));
    EXPECT_EQ(Shown(1).at("vFrameH.enabled"), "1");
    EXPECT_EQ(Shown(1).at("vPreview.picture"), ProgramPicture(kPreviewOneFrame));
    EXPECT_EQ(dialog.fColumns, 4);
    // The row count was not typed, so it keeps the 3 the dialog was opened with.
    EXPECT_EQ(dialog.fRows, 3);
    EXPECT_EQ(dialog.fFrameColumn, 2);
    EXPECT_TRUE(dialog.fFrameChosen);
}

TEST_F(IconEditorDialogsTest, TheTextDialogShowsTheSizeAndStyleAndTakesThemBack)
{
    // The dialog works on this object through a pointer and writes the answers back into it, so
    // the results are read from text and not from the dialog.
    SingleStyleText text;
    text.fSize = 11;
    text.fJustification = 2;
    text.fFaces[1] = 1;
    text.fText->FromAnsiCString("Hello");
    VDU_EnterText dialog(nullptr, &text);
    EXPECT_EQ(dialog.WindowKind(), 5);
    // The field holds a menu item, not a size: item 5 of 9, 10, 12, 14, 18, 24, 36 is 18, the size
    // expected below.
    Round("ice_EnterTexte", { { "vFontSize", "5" } }, "vFontSize");
    // Both justification buttons are given, the old one off and the new one on. cbFace405 belongs
    // to fFaces[0] and cbFace406 to fFaces[1].
    Round("ice_EnterTexte",
          { { "vTexte", "Good bye" }, { "j413", "0" }, { "j412", "1" }, { "cbFace405", "1" }, { "cbFace406", "0" } },
          "bOK");
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(Shown(0).at("vFontSize"), "8") << "a size of 11 is none of the listed ones";
    EXPECT_EQ(Shown(0).at("j413"), "1") << "justification 2";
    EXPECT_EQ(Shown(0).at("cbFace406"), "1");
    EXPECT_EQ(Shown(0).at("cbFace404"), "0");
    EXPECT_EQ(Shown(0).at("vTexte"), "Hello");
    EXPECT_NE(Shown(0).at("vFontSize.items").find("36"), std::string::npos) << "the sizes of the menu";
    EXPECT_EQ(text.fSize, 18);
    EXPECT_EQ(text.fJustification, 1);
    EXPECT_EQ(text.fFaces[0], 1);
    EXPECT_EQ(text.fFaces[1], 0);
    uint8_t back[256];
    text.fText->ToPString(back, 255, kCharSetAnsi);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "Good bye");

    // The two arrays run in parallel and must have the same length. The seven listed sizes give
    // items 1 to 7, and other values, such as 11 or 0, give item 8.
    const int16_t sizes[] = { 9, 10, 12, 14, 18, 24, 36, 11, 0 };
    const int16_t items[] = { 1, 2, 3, 4, 5, 6, 7, 8, 8 };
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(FontSizeItem(sizes[i]), items[i]) << sizes[i];
}

TEST_F(IconEditorDialogsTest, TheResizeDialogTellsWhetherTheSizeChanged)
{
    // OK with nothing typed still returns 1, so a caller has to look at fChanged to tell whether
    // there is anything to resize.
    VDU_ResizePict same(nullptr, 40, 30);
    Round("ice_ResizePict", {}, "bOK");
    ASSERT_EQ(same.DoModal(), 1);
    EXPECT_EQ(Shown(0).at("sizeH"), "40");
    EXPECT_EQ(Shown(0).at("bAjust"), "1");
    EXPECT_FALSE(same.fChanged);
    VDU_ResizePict other(nullptr, 40, 30);
    DialogScript().Reset();
    // The height goes from 30 to 60 while the width stays 40, and bAjust, which is on at first, is
    // switched off and comes back as fScale.
    Round("ice_ResizePict", { { "sizeV", "60" }, { "bAjust", "0" } }, "bOK");
    ASSERT_EQ(other.DoModal(), 1);
    EXPECT_TRUE(other.fChanged);
    EXPECT_FALSE(other.fScale);
    EXPECT_EQ(other.fHeight, 60);
}

} // namespace
