// Picture buttons and picture menus: cell rectangles with their remainders, the cell
// under a point, where the picture goes for a cell, the frames a button steps through,
// a button followed while held (toggling, looping, switching back, a period), and the
// picture menu popped up and chosen from through its own definition.
#include "tests/forms/runtime/ControlFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "forms/appearance/ControlProcedures.h"
#include "forms/appearance/PictureButtons.h"
#include "forms/runtime/PictureDrawing.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormObject_PictureMenu.h"
#include "framework/graphics/GraphicsStart.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/Variables.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace formtest;
using namespace formrec;
using namespace appearance;

namespace {

// Writes a rectangle as "top,left,bottom,right", so the expected values can stand in the tables as
// text and a failed comparison prints all four edges at once.
std::string R(const TbRect& r)
{
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// Pins three helpers that have to agree on one numbering of cells: from 1, along a row first, then
// down. The rectangle of a cell, the cell under a point and the placement of the whole picture are
// all asked about the same 3 x 2 grid over 30 x 20 pixels.
TEST(PictureCells, CellRectanglesGiveTheRemaindersToTheLaterCells)
{
    // For a refused cell, rect stays an empty string and is never compared; the return value is
    // the whole expectation there.
    struct Case {
        TbRect frame;
        int32_t columns, rows, cell;
        bool valid;
        const char* rect;
    };
    // With 31 pixels over 3 columns, cells 1 and 2 share a pixel column: 0 to 11 and 10 to 21.
    // With 30 over 4 the cells meet exactly at 22. The last three rows are refusals: a cell past
    // the sixth, cell 0, and a grid with no columns.
    const Case cases[] = {
        { { 0, 0, 10, 30 }, 3, 1, 1, true, "0,0,10,10" },
        { { 0, 0, 10, 30 }, 3, 1, 3, true, "0,20,10,30" },
        // 31 pixels over 3 columns leave 1: each cell reaches a pixel further right.
        { { 0, 0, 10, 31 }, 3, 1, 1, true, "0,0,10,11" },
        { { 0, 0, 10, 31 }, 3, 1, 2, true, "0,10,10,21" },
        { { 0, 0, 10, 31 }, 3, 1, 3, true, "0,20,10,31" },
        // 30 over 4 leaves 2: the later cells are the wider ones.
        { { 0, 0, 10, 30 }, 4, 1, 1, true, "0,0,10,7" },
        { { 0, 0, 10, 30 }, 4, 1, 3, true, "0,14,10,22" },
        { { 0, 0, 10, 30 }, 4, 1, 4, true, "0,22,10,30" },
        // Rows after columns: cell 5 of 3 x 2 is the middle of the second row.
        { { 0, 0, 20, 30 }, 3, 2, 5, true, "10,10,20,20" },
        { { 0, 0, 20, 30 }, 3, 2, 7, false, "" },
        { { 0, 0, 20, 30 }, 3, 2, 0, false, "" },
        { { 0, 0, 20, 30 }, 0, 2, 1, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(R(c.frame) + " cell " + std::to_string(c.cell));
        TbRect r { 0, 0, 0, 0 };
        EXPECT_EQ(GetPictureCellRect(c.frame, c.columns, c.rows, c.cell, 0, 0, &r), c.valid);
        if (c.valid) {
            EXPECT_EQ(R(r), c.rect);
        }
    }
    const TbRect frame { 0, 0, 20, 30 };
    struct Point {
        TbPoint point;
        int32_t cell;
    };
    // Points are given as v, then h. { 15, 15 } is in the second row and second column, so 3 + 2 =
    // 5. { 25, 5 } lies below the 20-pixel frame and gives -1, the same number the call hands in
    // as its fourth argument.
    const Point points[] = { { { 5, 5 }, 1 }, { { 5, 25 }, 3 }, { { 15, 15 }, 5 }, { { 19, 29 }, 6 },
        { { 25, 5 }, -1 } };
    for (const Point& p : points)
        EXPECT_EQ(CellAtPoint(frame, 3, 2, -1, p.point), p.cell) << p.point.v << "," << p.point.h;
    // The whole picture is drawn so that cell 5 covers the destination.
    TbRect whole;
    // The destination is 20 wide and 40 high, so the whole 3 x 2 picture becomes 60 wide and 80
    // high. Cell 5 has one column to its left and one row above it, which puts the picture's left
    // at 100 - 20 = 80 and its top at 100 - 40 = 60.
    ASSERT_TRUE(PictureRectForCell(TbRect { 0, 0, 20, 30 }, 3, 2, 5, TbRect { 100, 100, 140, 120 }, &whole));
    EXPECT_EQ(R(whole), "60,80,140,140");
    EXPECT_FALSE(PictureRectForCell(TbRect { 0, 0, 20, 30 }, 3, 2, 7, TbRect { 100, 100, 140, 120 }, &whole));
}

// The expected count is columns times rows, less one for flag 0x80 and less one for flag 0x10. 2 x
// 2 with both flags gives 4 - 1 - 1 = 2. A single cell starts from 2 instead of 1, which is why 1
// x 1 with 0x80 still has one frame.
TEST(PictureCells, TheFramesAButtonStepsThrough)
{
    struct Case {
        int32_t columns, rows, flags, frames;
    };
    const Case cases[] = {
        { 1, 1, 0, 2 },       // one cell toggles between two frames
        { 2, 2, 0, 4 },
        { 2, 2, 0x80, 3 },    // the last cell is the disabled one
        { 2, 2, 0x90, 2 },    // and the one before it the roll-over cell
        { 3, 1, 0x10, 2 },
        { 2, 1, 0x10, 2 },    // not below 2 for the roll-over
        { 1, 1, 0x80, 1 },
        { 0, 3, 0, 0 },
    };
    for (const Case& c : cases) {
        VPictureButtonInfoBlock b;
        b.columns = c.columns;
        b.rows = c.rows;
        b.flags = c.flags;
        EXPECT_EQ(PictureButtonFrames(b), c.frames) << c.columns << "x" << c.rows << " flags " << c.flags;
    }
}

// Adds to the control fixture what a picture control needs before it can be loaded: running
// graphics, a current port to draw into, and a process variable vPal holding the picture that the
// titles name.
class PictureButtons : public ControlFixture {
protected:
    // The order matters: the base fixture comes first, then graphics, then the port, and only then
    // the picture value. A failed ASSERT here keeps the test body from running, while TearDown
    // still does.
    void SetUp() override
    {
        ControlFixture::SetUp();
        StartGraphics();
        port_ = std::make_unique<RecordingPort>(300, 300);
        port_->MakeCurrent();
        LanguageValueRecord v;
        ASSERT_TRUE(MakePictureValue(MakePalettePicture(0, 0), v));
        ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vPal"), 0));
        // A pop-up answer scripted by an earlier test would otherwise be taken by the first menu
        // of this one.
        TbMenuPopUpScriptClear();
    }
    // Undoes SetUp backwards: the context and the port go while graphics still runs, and the base
    // fixture is torn down last.
    void TearDown() override
    {
        TbMenuPopUpScriptClear();
        context_.reset();
        port_.reset();
        StopGraphics();
        ControlFixture::TearDown();
    }
    // Loads a form with one control, "pic", bound to vPic. The title carries the settings
    // separated by semicolons: columns, rows, picture name, flags, and then a period for a button
    // or the margins for a menu. Gives null if the control is of another class, so callers assert
    // on the result first.
    VFormObject_PictureMenuButtonBase* LoadPicture(int16_t subtype, const std::string& title)
    {
        SetVar("vPic", 0);
        Load({ Active(subtype, "pic", "vPic", TbRect { 10, 10, 50, 50 }) }, [title](Handle form) {
            Handle h = FindObjectByName(form, PString("pic"));
            (*h)[kActiveControl.text] = char(title.size());
            std::memcpy(*h + kActiveControl.text + 1, title.data(), title.size());
        });
        auto* o = dynamic_cast<VFormObject_PictureMenuButtonBase*>(Control("pic"));
        if (o)
            o->Click(TbPoint { -100, -100 }, false); // reads the variable's picture
        return o;
    }
    // Held by pointer so that TearDown can release the port before graphics stops, rather than
    // when the fixture object is destroyed.
    std::unique_ptr<RecordingPort> port_;
};

// Follows one press from start to release for each title. The value and the return are checked
// apart because they differ: a period leaves the value alone yet counts as a click, while a
// release outside also leaves it alone and does not count.
TEST_F(PictureButtons, AHeldButtonStepsTogglesLoopsAndSwitchesBack)
{
    // The names final and counts are ordinary members; final has a special meaning only after a
    // class name or a virtual function's declarator.
    struct Case {
        const char* what;
        std::string title;
        int32_t start;
        std::vector<MouseStep> held; // 8 ticks apart
        int32_t final;
        bool counts;
    };
    // The control covers 10 to 50 both ways, so 20, 20 is inside it and 200, 200 outside. The
    // third value tells whether the mouse button is still down.
    const MouseStep in { 20, 20, true, 8 }, out { 200, 200, true, 8 }, up { 20, 20, false, 8 };
    const Case cases[] = {
        { "1 x 1 toggles on", "1;1;vPal", 0, { up }, 1, true },
        { "1 x 1 toggles off", "1;1;vPal", 1, { up }, 0, true },
        { "held without flags: one step", "4;1;vPal", 1, { in, in, up }, 2, true },
        { "continuous and looping cycles round", "3;1;vPal;3", 0, { in, in, in, up }, 1, true },
        { "continuous stops at the last", "3;1;vPal;1", 0, { in, in, in, up }, 2, true },
        { "released outside: back to the start", "4;1;vPal", 1, { out, out }, 1, false },
        { "switched back when released", "4;1;vPal;32", 1, { up }, 0, true },
        { "a period: the click changes nothing", "4;1;vPal;0;30", 1, { up }, 1, true },
        { "no columns: nothing", "0;1;vPal", 1, { up }, 1, false },
        { "no picture: nothing", "4;1;vNone", 1, { up }, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Columns, rows and flags come from the title, so each case loads its own form. With
        // "3;1;vPal;3" the button has frames 0 to 2 and goes 0, 1, 2, 0, 1 over the press and
        // three held steps; with flags 1 it stays at 2.
        VFormObject_PictureMenuButtonBase* o = LoadPicture(kCtlPictureButton, c.title);
        ASSERT_NE(o, nullptr);
        // Must follow LoadPicture, which sets vPic to 0.
        SetVar("vPic", c.start);
        ScriptedMouse mouse(c.held);
        const TbPoint at { 20, 20 };
        o->DrawWithPainter(nullptr, 0);
        const bool counted = TrackPictureButton(*o, &at, false);
        EXPECT_EQ(counted, c.counts);
        EXPECT_EQ(o->GetValueAsLong(), c.final);
    }
}

TEST_F(PictureButtons, TheKeyboardStepsAButtonOnce)
{
    // The keyboard route needs the control procedures installed, and they are released again at
    // the end. The tests that call TrackPictureButton or PopUpPictureMenu directly do without
    // them.
    appearance::InstallControlProcedures();
    VFormObject_PictureMenuButtonBase* o = LoadPicture(kCtlPictureButton, "3;1;vPal;3");
    ASSERT_NE(o, nullptr);
    struct Case {
        int32_t before, after;
    };
    for (const Case& c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 0 } }) {
        SetVar("vPic", c.before);
        EXPECT_EQ(ActivateFromKeyboard(*o), 1);
        EXPECT_EQ(o->GetValueAsLong(), c.after) << "a looping button wraps";
    }
    // The last case wrapped from 2 to 0, so a value still at 0 shows that the disabled button did
    // not step.
    o->SetDisabled(true);
    EXPECT_EQ(ActivateFromKeyboard(*o), 0);
    EXPECT_EQ(o->GetValueAsLong(), 0);
    appearance::ReleaseControlProcedures();
}

// The title asks for 4 columns, 2 rows and margins of 3 and 5. The scripted point stands in for
// the user's release over the open menu, and the result must be the cell number stored in vPic.
TEST_F(PictureButtons, TheMenuPopsThePictureUpAndTakesTheCellChosen)
{
    VFormObject_PictureMenuButtonBase* o = LoadPicture(kCtlPictureMenu, "4;2;vPal;3;5");
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->Block().picture, nullptr);
    // Width and height are taken from the picture itself, so the points below keep to the right
    // cells if its size changes.
    const TbRect frame = PictureFrameOf(o->Block().picture);
    const int16_t w = int16_t(frame.right - frame.left), h = int16_t(frame.bottom - frame.top);
    // The picture lies in the menu at its margins (3 across, 5 down), the menu's corner
    // 2 pixels right of and below the click.
    const TbPoint click { 40, 40 };
    // Gives the middle of a cell, with column and row counted from 0: rows are h / 2 high and
    // columns w / 4 wide, so h / 4 and w / 8 reach the centre. For a width of 80, column 2 aims at
    // 2 * 80 / 4 + 80 / 8 = 50, inside 40 to 60.
    auto inCell = [&](int32_t column, int32_t row) {
        return TbPoint { int16_t(click.v + 2 + 5 + row * h / 2 + h / 4), int16_t(click.h + 2 + 3 + column * w / 4 + w / 8) };
    };
    struct Case {
        const char* what;
        bool scripted;
        TbPoint point;
        int32_t value;
        bool chosen;
    };
    // The order matters: the last two cases choose nothing and expect the 2 left by the case
    // before them. The margin point is 4 from the click, so 2 from the menu's corner, short of
    // both the 3 across and the 5 down where the picture begins.
    const Case cases[] = {
        { "cell 7: the third of the second row", true, inCell(2, 1), 7, true },
        { "cell 2", true, inCell(1, 0), 2, true },
        { "the margin is no cell", true, TbPoint { int16_t(click.v + 4), int16_t(click.h + 4) }, 2, false },
        { "dismissed", false, click, 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scripted)
            TbMenuPopUpScriptPoint(c.point);
        else
            TbMenuPopUpScriptItem(0);
        EXPECT_EQ(PopUpPictureMenu(*o, click), c.chosen);
        EXPECT_EQ(o->GetValueAsLong(), c.value);
        EXPECT_EQ(TbMenuFindById(kPictureMenuFirstId), nullptr) << "the menu is gone";
    }
    o->SetDisabled(true);
    // The count is taken before the attempt, and a point in cell 1 is scripted so that a menu
    // popped up by mistake would have something to choose. The unused script is cleared in
    // TearDown.
    const uint32_t shown = TbMenuPopUpCount();
    TbMenuPopUpScriptPoint(inCell(0, 0));
    EXPECT_FALSE(PopUpPictureMenu(*o, click));
    EXPECT_EQ(TbMenuPopUpCount(), shown) << "a disabled menu pops nothing up";
}

} // namespace
