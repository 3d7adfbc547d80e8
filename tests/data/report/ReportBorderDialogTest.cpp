// The border dialog on the shipped form "NQR Borders", driven round by round through
// the scripted dialog provider as a user would: colours, the chooser, patterns, side
// boxes, the mixed mark of cells that differ, and the inner lines a selection allows.
#include "app/DialogArrays.h"
#include "data/report/QRBorderDialog.h"
#include "data/report/QRResources.h"
#include "framework/text/IndexedStrings.h"
#include "tests/data/report/ReportFixture.h"
#include "toolbox/Resources.h"
#include "framework/graphics/VPainter.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <gtest/gtest.h>

namespace {

using B = CQR_CellBorder;

// Answers the dialog's question about inner lines with two fixed flags, so a test picks the shape
// of the selection by its constructor arguments: (true, true) allows both inner lines, (false,
// false) neither. The dialogs take its address, so it is declared before them.
struct Selection : CQR_BorderSelection {
    Selection(bool v, bool h) : vertical(v), horizontal(h) {}
    void GetInnerBorderChoices(bool* v, bool* h) override
    {
        *v = vertical;
        *h = horizontal;
    }
    bool vertical, horizontal;
};

class ReportBorderDialog : public reporttest::ReportFixture {
protected:
    // Builds one step but does not queue it; the caller pushes it. The values go into the form's
    // variables first and then the button is hit, so a round can pick a line and use it at once.
    static DialogScriptStep Round(DialogVariables values, std::string button)
    {
        return DialogScriptStep::Form("NQR Borders", std::move(values), std::move(button));
    }
};

TEST_F(ReportBorderDialog, TheFormAndItsListsAreShipped)
{
    // A Pascal string: the first byte, 0x0b, is the length, and "NQR Borders" has 11 characters.
    // The hex escape stops at N because N is no hex digit; a name starting with A to F would be
    // swallowed by it.
    const uint8_t name[] = "\x0bNQR Borders";
    Handle form = TbResourceGetByName("FO7Q"_os, name);
    ASSERT_NE(form, nullptr) << "the form is in the program's resource file";
    // The form is not parsed: its raw bytes are searched for the names of the objects the dialog
    // works with.
    const std::string bytes(reinterpret_cast<const char*>(*form), size_t(TbHandleGetSize(form)));
    for (const char* name : {"vChooser", "vPreview", "arColors", "bRestore", "bNone", "bBottom", "bBorder", "bAll",
                             "bColumn", "bRow", "chkLeft", "chkVInner", "chkRight", "chkTop", "chkHInner",
                             "chkBottom", "bOK"})
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
    for (int16_t list : {kQRBorderColorsList, kQRBorderChooserList, kQRDateFormatsList, kQRTimeFormatsList,
                         kQRPictureFormatsList, kQRSubtotalLabelsList}) {
        uint8_t item[256] = {};
        // Byte 0 of the item is its length, so anything above 0 means the list exists and its
        // first item has text.
        GetIndexedString(item, list, 1);
        EXPECT_GT(item[0], 0) << "list " << list << " is shipped";
    }
}

TEST_F(ReportBorderDialog, CheckingASideGivesItTheCurrentLineAndUncheckingBringsBackTheCellsLine)
{
    CQR_CellBorder a, b;
    // The left lines differ in style and colour while the top lines are equal, so the merged
    // border has one mixed side and one shared side, which is {2, 0, 0, 0}.
    a[B::kLeft] = {3, 0, 0, 0};
    b[B::kLeft] = {4, 0, 255, 0};
    a[B::kTop] = b[B::kTop] = {2, 0, 0, 0};
    CQR_CellBorder merged = a;
    merged.Merge(b);
    Selection selection(true, true);

    // Red from the pop-up, the 2-point item, the top box on; then off and on again.
    DialogScript().Push(Round({{"arColors", "5"}}, "arColors"));
    DialogScript().Push(Round({{"vChooser", "5"}, {"chkTop", "1"}}, "chkTop"));
    // The box goes off after the red 2-point line was set. The expected result is the line the
    // dialog opened with, not "no line".
    DialogScript().Push(Round({{"chkTop", "0"}}, "chkTop"));
    DialogScript().Push(Round({}, "bOK"));
    CQRCellBorderDialog unchecked(&selection, merged);
    ASSERT_EQ(unchecked.DoModal(), 1);
    EXPECT_EQ(unchecked.ResultBorder()[B::kTop], merged[B::kTop]) << "the cells' own top line";

    // The same two rounds without the unchecking. The first dialog has used up its four steps by
    // now; a step left behind would be played to this one.
    DialogScript().Push(Round({{"arColors", "5"}}, "arColors"));
    DialogScript().Push(Round({{"vChooser", "5"}, {"chkTop", "1"}}, "chkTop"));
    DialogScript().Push(Round({}, "bOK"));
    CQRCellBorderDialog dialog(&selection, merged);
    EXPECT_EQ(dialog.InitialBorder(), merged);
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(DialogScript().Pending(), 0u);
    const CQR_CellBorder& result = dialog.ResultBorder();
    EXPECT_EQ(result[B::kTop].style, CQR_BorderEntry::kTwoPoints);
    // The colour number has red in its low byte, so 0x0000FF is red and matches entry bytes 255,
    // 0, 0.
    EXPECT_EQ(result[B::kTop].GetColor(), 0x0000FF);
    EXPECT_EQ(result[B::kLeft], CQR_BorderEntry::Unchanged()) << "the untouched mixed side stays 255";
    // Applied to each cell, the left lines stay each cell's own.
    CQR_CellBorder cellA = a, cellB = b;
    // Apply skips an entry whose style is 255 and copies the others, so the result can go to cells
    // that began with different borders: only the top line becomes common to both.
    cellA.Apply(result);
    cellB.Apply(result);
    EXPECT_EQ(cellA[B::kLeft], a[B::kLeft]);
    EXPECT_EQ(cellB[B::kLeft], b[B::kLeft]);
    EXPECT_EQ(cellA[B::kTop], result[B::kTop]);
    EXPECT_EQ(dialog.InitialBorder(), merged) << "the initial border never changes";
    const uint8_t* thin = dialog.ThinPattern();
    EXPECT_EQ(thin[0], 0x77);
    EXPECT_EQ(thin[7], 0xEE);
}

TEST_F(ReportBorderDialog, TheButtonsSetPatternsAndTheirBoxes)
{
    Selection selection(true, true);
    struct Case {
        const char* button;
        bool on[B::kSides];  // left, inner vertical, right, top, inner horizontal, bottom
    } cases[] = {
        {"bNone", {false, false, false, false, false, false}},
        {"bBottom", {false, false, false, false, false, true}},
        {"bBorder", {true, false, true, true, false, true}},
        {"bAll", {true, true, true, true, true, true}},
        {"bColumn", {true, true, true, true, false, true}},
        {"bRow", {true, false, true, true, true, true}},
    };
    // In the order of the side indexes, as is the array "on" in each case: the loop below uses one
    // index for the border entry, the expected flag and the box.
    const char* boxes[] = {"chkLeft", "chkVInner", "chkRight", "chkTop", "chkHInner", "chkBottom"};
    for (const Case& c : cases) {
        DialogScript().Reset();
        // The colour gets a round of its own before the pattern button, because the button draws
        // with the line that is current when it is hit.
        DialogScript().Push(Round({{"arColors", "3"}}, "arColors"));  // green
        // The chooser's item number is one above the style: item 4 gives style 3, and item 2,
        // where the chooser opens, gives the hairline, style 1.
        DialogScript().Push(Round({{"vChooser", "4"}}, c.button));    // 1-point lines
        DialogScript().Push(Round({}, "bOK"));
        // The default border has six hairlines, so a button must also clear the sides outside its
        // pattern. After "bBottom" side 5 is {3, 0, 255, 0} and sides 0 to 4 are NoLine, not the
        // old hairlines.
        CQRCellBorderDialog dialog(&selection, CQR_CellBorder());
        ASSERT_EQ(dialog.DoModal(), 1) << c.button;
        for (int side = 0; side < B::kSides; ++side) {
            const CQR_BorderEntry expected = c.on[side] ? CQR_BorderEntry{3, 0, 255, 0} : CQR_BorderEntry::NoLine();
            EXPECT_EQ(dialog.ResultBorder()[side], expected) << c.button << " side " << side;
            EXPECT_EQ(dialog.GetLong(boxes[side]), c.on[side] ? 1 : 0) << c.button << " " << boxes[side];
        }
    }
}

TEST_F(ReportBorderDialog, ASelectionWithoutInnerLinesDisablesTheirControls)
{
    Selection single(false, false);
    DialogScript().Push(Round({{"vChooser", "3"}}, "bBorder"));
    DialogScript().Push(Round({}, "bOK"));
    CQRCellBorderDialog dialog(&single, CQR_CellBorder());
    ASSERT_EQ(dialog.DoModal(), 1);
    // The two inner boxes and the three buttons whose patterns contain an inner line; "bBorder"
    // sets outer sides only and stays usable.
    for (const char* name : {"chkVInner", "chkHInner", "bAll", "bColumn", "bRow"})
        EXPECT_FALSE(dialog.IsEnabled(name)) << name;
    EXPECT_TRUE(dialog.IsEnabled("bBorder"));
    EXPECT_FALSE(dialog.Preview()->innerVertical);
    EXPECT_FALSE(dialog.Preview()->innerHorizontal) << "the preview shows one cell";
    EXPECT_EQ(dialog.Variables().count("chkVInner"), 0u) << "a button leaves a box the preview cannot show";
    // The pop-up holds the shipped colour names; the chooser opened on the hairline.
    EXPECT_EQ(SplitDialogArray(dialog.GetText("arColors.items")).size(), 9u);
    // The second round set no variables, so the 3 is the item carried over from the first.
    EXPECT_EQ(DialogScript().LastFormVariables().at("vChooser"), "3");

    // With only the inner vertical line allowed, "bColumn" is available because its pattern needs
    // no other inner line. "bAll" and "bRow" need the horizontal one as well and stay disabled.
    Selection columns(true, false);
    DialogScript().Push(Round({}, "bOK"));
    CQRCellBorderDialog two(&columns, CQR_CellBorder());
    ASSERT_EQ(two.DoModal(), 1);
    EXPECT_TRUE(two.IsEnabled("chkVInner"));
    EXPECT_TRUE(two.IsEnabled("bColumn"));
    EXPECT_FALSE(two.IsEnabled("bAll"));
    EXPECT_FALSE(two.IsEnabled("bRow"));
}

TEST_F(ReportBorderDialog, TheSystemColourDialogAndRestore)
{
    Selection selection(true, true);
    // Item 9, the last in the colour pop-up, opens the system colour dialog. The script is played
    // in order, so a Color step has to follow each round that picks this item.
    DialogScript().Push(Round({{"arColors", "9"}}, "arColors"));
    DialogScript().Push(DialogScriptStep::Color(0x123456));
    DialogScript().Push(Round({{"arColors", "9"}}, "arColors"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Color));
    DialogScript().Push(Round({{"chkBottom", "1"}}, "chkBottom"));
    DialogScript().Push(Round({}, "bOK"));
    CQRCellBorderDialog dialog(&selection, CQR_CellBorder());
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(dialog.Chooser()->color, 0x123456) << "a cancelled colour dialog changes nothing";
    // Style 1 comes from the chooser's opening item. The colour 0x123456 splits from the low byte
    // up: red 0x56, green 0x34, blue 0x12.
    EXPECT_EQ(dialog.ResultBorder()[B::kBottom], (CQR_BorderEntry{1, 0x56, 0x34, 0x12}));

    // Restore brings back the initial border and the opening state.
    DialogScript().Push(Round({{"vChooser", "5"}}, "bAll"));
    DialogScript().Push(Round({}, "bRestore"));
    DialogScript().Push(Round({}, "bOK"));
    CQR_CellBorder initial;
    // One side differs from a default border, so a Restore that merely went back to the defaults
    // would fail the comparison.
    initial[B::kRight] = CQR_BorderEntry::NoLine();
    CQRCellBorderDialog again(&selection, initial);
    ASSERT_EQ(again.DoModal(), 1);
    EXPECT_EQ(again.ResultBorder(), initial);
    // The first round had moved the chooser to item 5; Restore puts it back to item 2 along with
    // the border.
    EXPECT_EQ(again.Chooser()->selected, 2);
    // Cancelled: the result border is the initial one.
    DialogScript().Push(Round({{"vChooser", "5"}}, "bAll"));
    // "bAll" has already changed the border being edited when the form is cancelled, so this shows
    // that the edits are dropped.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    CQRCellBorderDialog cancelled(&selection, initial);
    EXPECT_EQ(cancelled.DoModal(), 0);
    EXPECT_EQ(cancelled.ResultBorder(), initial);
}

TEST_F(ReportBorderDialog, ThePreviewShowsTheLinesAndTheMixedMark)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 100);
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    gdi::RECT all {0, 0, 120, 100};
    gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
    CQRBorderViewer viewer;
    // Starts from no lines at all, so ink can come only from the sides set below.
    viewer.border = CQR_CellBorder::NoLines();
    viewer.border[B::kLeft] = CQR_BorderEntry::Unchanged();
    viewer.border[B::kTop] = {4, 255, 0, 0};
    viewer.innerVertical = false;
    viewer.border[B::kInnerVertical] = {4, 0, 0, 255};  // not shown: one column
    {
        // The inner block ends the painter's life before pixels are read and the device context is
        // deleted.
        VPainter p(dc, false);
        viewer.Draw(p, 120, 100);
    }
    // The mask drops the alpha byte. Pixels read as 0xRRGGBB, with red on top, the reverse of the
    // colour numbers in border entries.
    auto at = [&](int x, int y) { return testsupport::PixelAt(surface, x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(60, 10), 0xFF0000u) << "the top line in red";
    EXPECT_EQ(at(10, 50), 0xC0C0C0u) << "the left side differs: the mixed mark";
    EXPECT_EQ(at(60, 50), 0xFFFFFFu) << "no inner line in one cell";
    EXPECT_EQ(at(110, 50), 0xFFFFFFu) << "no right line";
    // The device context draws on the surface, so it goes first.
    gdi::DeleteDC(dc);
    cairo_surface_destroy(surface);
}

} // namespace
