// The icon editor's plug-in area over a canvas, with the program's own resources: the
// commands it hands to the canvas, its context menu, the cursors the mouse gets over
// the canvas, and the menu bar's command that follows the clipboard.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/toolkit/IconEditorArea.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/IconSelection.h"
#include "host/DialogProvider.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "framework/core/VFramework.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/views/VViewSplitter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VControl.h"
#include "framework/windows/VStatusBar.h"
#include "framework/windows/VToolBar.h"
#include "host/InputState.h"
#include "framework/windows/VCursor.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace dbrun;

// A canvas of 200 x 200 over a blank 10 x 10 picture at zoom 1, in an area.
struct AreaFixture {
    // The canvas is a member and is lent to the area by address, as the data is to the canvas, so
    // the parts are built from the picture outwards.
    AreaFixture()
    {
        picture = CreateBlankPicture(10, 10);
        data = std::make_unique<VIconEditorPictData>(picture, true);
        canvas.SetViewSize(200, 200);
        canvas.SetPictData(data.get());
        area = std::make_unique<VIconEditorArea>(nullptr, VStr<40>("ext"), &canvas);
    }
    // Taken down from the outside in: the area lets go of the canvas, then the canvas of the data,
    // before the picture is disposed. The data object itself goes after this body, with the
    // members.
    ~AreaFixture()
    {
        area.reset();
        canvas.SetPictData(nullptr);
        TbHandleDispose(picture);
    }
    // The middle of the picture on the canvas, in the area's points.
    std::pair<int32_t, int32_t> Inside() const
    {
        // The picture's rectangle is in the canvas's points and the canvas's in the area's, so the
        // two origins are added. At zoom 4 the 10-pixel picture is 40 points wide, and its middle,
        // 20 points in, falls on pixel 5.
        const VRect r = canvas.PictureRect(), c = area->CanvasRect();
        return { c.x + r.x + r.width / 2, c.y + r.y + r.height / 2 };
    }
    Handle picture = nullptr;
    std::unique_ptr<VIconEditorPictData> data;
    // Declared after the data and before the area: members are destroyed in reverse order, so the
    // canvas outlives the area and goes before the data.
    VIconEditorView canvas;
    std::unique_ptr<VIconEditorArea> area;
};

// Puts the state a command can change into one line, so that a child process can report it as text
// and a failed comparison shows every value at once.
std::string CanvasState(const VIconEditorView& c)
{
    char text[96];
    // The mask drops the top byte of a colour, which leaves six hex digits: 0x00FF00 prints as
    // 00FF00.
    std::snprintf(text, sizeof text, "zoom %d grid %d pen %06X fill %06X", c.Zoom(), c.Grid() ? 1 : 0,
                  unsigned(c.PenColour() & 0xFFFFFF), unsigned(c.FillColour() & 0xFFFFFF));
    return text;
}

class IconEditorAreaTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // Set once the base fixture is up and before a test starts its child process.
        newDatabase = true;
    }
};

// One canvas goes through the whole table, so a step checks both its own effect and that the rest
// of the state stays as it was.
TEST_F(IconEditorAreaTest, TheAreaHandsItsCommandsToTheCanvasAndTakesOthersWithoutEffect)
{
    struct Case {
        // The value counts for the commands that set something, such as 310 with a zoom of 4; the
        // stepping commands 200 and 201 are given 0.
        int32_t command, value;
        const char* after;
    };
    // Each step starts from where the one before left the canvas.
    const Case steps[] = {
        { 310, 4, "zoom 4 grid 0 pen 000000 fill FFFFFF" },
        { 310, 11, "zoom 4 grid 0 pen 000000 fill FFFFFF" },  // beyond 10: ignored
        { 200, 0, "zoom 5 grid 0 pen 000000 fill FFFFFF" },
        { 201, 0, "zoom 4 grid 0 pen 000000 fill FFFFFF" },
        { 202, 1, "zoom 4 grid 1 pen 000000 fill FFFFFF" },
        { 301, 0x00FF00, "zoom 4 grid 1 pen 00FF00 fill FFFFFF" },
        { 302, 0x0000FF, "zoom 4 grid 1 pen 00FF00 fill 0000FF" },
        { 4010, 3, "zoom 4 grid 1 pen 00FF00 fill 0000FF" },  // not the area's: taken, ignored
    };
    // The body runs in a process of its own with the program's layers, so it sends its results
    // back by name through ChildReport and the parent compares them after it has ended.
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            AreaFixture f;
            testsupport::ChildReport("area commands", f.area->FindCommand(kCmdZoomIn) != nullptr &&
                                                          f.area->FindCommand(914) != nullptr);
            // The menu bar is made without a parent: its commands can be looked up without a
            // window around it.
            VIconEditorMenuBar bar(nullptr, VStr<40>("xmenu"));
            testsupport::ChildReport("bar commands", bar.FindCommand(kBarNewFromClipboard) != nullptr &&
                                                         bar.FindCommand(kBarSortByName) != nullptr);
            testsupport::ChildReport("pen size value", f.area->FindCommand(kCmdPenSizeValue) != nullptr &&
                                                           f.area->FindCommand(kCmdPenSizeValue)->GetLong() == 1);
            int32_t n = 0;
            for (const Case& c : steps) {
                // A command that the area does not know, such as 4010, has to pass through here
                // without changing the canvas.
                f.area->RunCommand(c.command, c.value);
                // The steps are reported by number, "step 0" onwards, and the parent builds the
                // same names from the table's index, so both loops have to run in the same order.
                testsupport::ChildReport("step " + std::to_string(n++), CanvasState(f.canvas));
            }
        },
        ProgramLayers());
    // Checked before the rest, so that a child that did not get through fails here and not once
    // for each missing report.
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("area commands")) << "the area's commands come from the program's resources";
    EXPECT_TRUE(out.Bool("bar commands")) << "the menu bar's too";
    EXPECT_TRUE(out.Bool("pen size value"));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(out.Text("step " + std::to_string(i)), steps[i].after) << "command " << steps[i].command;
}

TEST_F(IconEditorAreaTest, TheContextMenuRunsTheCommandOfTheItemChosen)
{
    struct Case {
        const char* name;
        // Items count from 1, and 0 stands for a menu closed without a choice. That case and the
        // separator both give command 0 and leave the canvas as it was.
        int16_t item;
        uint16_t modifiers;  // the press that opens it: Control, or none for a right press
        int32_t command;
        const char* after;
    };
    const Case cases[] = {
        { "zoom in", 9, 0, 200, "zoom 3 grid 0 pen 000000 fill FFFFFF" },
        { "zoom out by Control", 10, kModifierControl, 201, "zoom 1 grid 0 pen 000000 fill FFFFFF" },
        { "grid", 11, 0, 202, "zoom 2 grid 1 pen 000000 fill FFFFFF" },
        { "a separator", 2, 0, 0, "zoom 2 grid 0 pen 000000 fill FFFFFF" },
        { "dismissed", 0, 0, 0, "zoom 2 grid 0 pen 000000 fill FFFFFF" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            testsupport::ChildReport("menu", TbResourceGet("MENU"_os, kIconEditorContextMenu) != nullptr);
            for (const Case& c : cases) {
                // A fresh area for each case, so that the grid turned on in one does not show in
                // the next.
                AreaFixture f;
                // Zoom 2 leaves room both ways: zooming in gives 3 and zooming out gives 1,
                // neither of them the starting value.
                f.canvas.SetZoom(2);
                const auto [x, y] = f.Inside();
                // The choice is laid down before the menu opens, because no user is there to pick
                // an item once it is up.
                TbMenuPopUpScriptItem(c.item);
                // A Control press opens it as a right press does.
                if (c.modifiers != 0)
                    f.area->Press(x, y, c.modifiers, false);
                else
                    testsupport::ChildReport(std::string(c.name) + " command", int64_t(f.area->ContextMenu(x, y)));
                testsupport::ChildReport(c.name, CanvasState(f.canvas));
            }
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("menu")) << "the context menu is a resource of the program";
    for (const Case& c : cases) {
        // The Control case goes through Press, from which no command is reported, so there the
        // state of the canvas is the whole check.
        if (c.modifiers == 0) {
            EXPECT_EQ(out.Int(std::string(c.name) + " command"), c.command) << c.name;
        }
        EXPECT_EQ(out.Text(c.name), c.after) << c.name;
    }
}

TEST_F(IconEditorAreaTest, TheMouseOverTheCanvasShowsTheCursorOfTheToolAndThePlace)
{
    struct Case {
        const char* name;
        int16_t tool;
        bool inside;
        uint16_t modifiers;
        bool readOnly;
        // The cursor's resource number; 0 is the arrow, expected where the tool has no effect and
        // after the mouse has left.
        int32_t cursor;
    };
    const Case cases[] = {
        { "pencil", kToolPencil, true, 0, false, 551 },
        { "outside the picture", kToolPencil, false, 0, false, 0 },
        { "line", kToolLine, true, 0, false, 552 },
        { "eraser", kToolEraser, true, 0, false, 553 },
        { "fill", kToolFill, true, 0, false, 554 },
        { "Alt: the colour picker", kToolPencil, true, kModifierOption, false, 557 },
        { "a picture that cannot be edited", kToolPencil, true, 0, true, 558 },
        { "zoom", kToolZoom, true, 0, false, 560 },
        { "zoom with Control", kToolZoom, true, kModifierControl, false, 559 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            // The numbers are gathered into one text, so a failure names the missing cursors. The
            // list goes beyond those the cases below show, with 555, 561 and 562.
            std::string missing;
            for (int16_t id : { 551, 552, 553, 554, 555, 557, 558, 559, 560, 561, 562 })
                if (TbResourceGet("CURS"_os, id) == nullptr)
                    missing += std::to_string(id) + " ";
            testsupport::ChildReport("missing", missing);
            for (const Case& c : cases) {
                AreaFixture f;
                f.canvas.SelectTool(c.tool, false);
                // The pencil is still the chosen tool here, but a picture that cannot be edited
                // must win over it: 558 and not 551.
                if (c.readOnly)
                    f.data->SetReadOnly(kIconKindPict, true);
                const auto [x, y] = f.Inside();
                // Outside: a corner of the canvas, off the centred picture.
                const VRect canvas = f.area->CanvasRect();
                // At zoom 1 the picture takes 10 of the canvas's 200 points, so a place 2 points
                // from the corner is well outside it.
                f.area->Hover(c.inside ? x : canvas.x + 2, c.inside ? y : canvas.y + 2, c.modifiers);
                testsupport::ChildReport(c.name, int64_t(f.area->CursorShown()));
                // CursorShown is the area's own account, and this is the cursor the program really
                // has. -9 stands for no cursor object and matches no case, so a missing one cannot
                // pass for the arrow.
                testsupport::ChildReport(std::string(c.name) + " shown", int64_t(gCursor ? gCursor->GetCursor() : -9));
                // Leaving is checked after each case, since a tool's cursor left behind would
                // follow the mouse over the rest of the window.
                f.area->Left();
                testsupport::ChildReport(std::string(c.name) + " left", int64_t(gCursor ? gCursor->GetCursor() : -9));
            }
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Text("missing"), "") << "cursors the program lacks";
    for (const Case& c : cases) {
        EXPECT_EQ(out.Int(c.name), c.cursor) << c.name;
        EXPECT_EQ(out.Int(std::string(c.name) + " shown"), c.cursor) << c.name << ": the program's cursor";
        EXPECT_EQ(out.Int(std::string(c.name) + " left"), 0) << c.name << ": leaving gives the arrow back";
    }
}

TEST_F(IconEditorAreaTest, TheMenuBarOffersANewPictureFromTheClipboardOnlyWhenItHoldsOne)
{
    // The three rounds add a digit each to one text, 1 for enabled, so "010" shows both that a
    // picture turns the command on and that its removal turns it off again.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            VIconEditorMenuBar bar(nullptr, VStr<40>("xmenu"));
            std::string seen;
            // Cleared before each new content: a put adds a type to the scrap, so an older entry
            // would otherwise stay beside the new one.
            TbScrapClear();
            const char text[] = "words";
            // Five bytes, the word without the terminating zero of the C string.
            TbScrapPut(5, "TEXT"_os, text);
            // The command's state is worked out here from the clipboard and not at the moment it
            // changes, so this has to follow each change and come before the question.
            bar.UpdateMenus();
            seen += bar.IsCommandEnabled(kBarNewFromClipboard) ? "1" : "0";
            Handle picture = CreateBlankPicture(4, 4);
            TbScrapClear();
            // *picture is a bare pointer into a block that may move, and the lock holds the block
            // in place while the scrap reads from it.
            TbHandleLock(picture);
            TbScrapPut(TbHandleGetSize(picture), "PICT"_os, *picture);
            TbHandleDispose(picture);
            bar.UpdateMenus();
            seen += bar.IsCommandEnabled(kBarNewFromClipboard) ? "1" : "0";
            TbScrapClear();
            bar.UpdateMenus();
            seen += bar.IsCommandEnabled(kBarNewFromClipboard) ? "1" : "0";
            testsupport::ChildReport("enabled", seen);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Text("enabled"), "010") << "text, a picture, nothing";
}

// The text tool: a box dragged out, then a double click in it asks for its text and
// style (the text dialog), which the box takes; a single click does not ask.
TEST_F(IconEditorAreaTest, ADoubleClickInATextBoxEditsItsTextThroughTheTextDialog)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            AreaFixture f;
            // At zoom 10 the picture is 100 points wide, so the drag from 15,15 to 75,55 goes from
            // pixel 1,1 to pixel 7,5, and a click at 40,30 falls on pixel 4,3, within the box.
            f.canvas.SetZoom(10);
            f.canvas.SelectTool(kToolText, false);
            const VRect r = f.canvas.PictureRect();
            // These calls go to the canvas directly, in its own points; the presses further down
            // go through the area and so add the canvas's origin.
            f.canvas.MouseDown(r.x + 15, r.y + 15, 0);
            f.canvas.MouseMove(r.x + 75, r.y + 55, 0);
            f.canvas.MouseUp(r.x + 75, r.y + 55, 0);
            auto* box = dynamic_cast<VIconTexteSelection*>(f.data->Selection());
            testsupport::ChildReport("box", box != nullptr);
            // Ends the body early. "box" has been reported as false by then, and the parent stops
            // at it with its own message.
            if (box == nullptr)
                return;
            // Starts the count of dialogs from zero, so that the single click answers for itself
            // alone.
            DialogScript().Reset();
            const VRect c = f.area->CanvasRect();
            f.area->Press(c.x + r.x + 40, c.y + r.y + 30, 0, false);
            testsupport::ChildReport("single asked", int64_t(DialogScript().DialogsRun()));
            // The answer must be in place before the double click, because the dialog runs inside
            // Press: it fills vTexte and closes with bOK.
            DialogScript().Push(DialogScriptStep::Form("ice_EnterTexte", { { "vTexte", "Hello" } }, "bOK"));
            f.area->Press(c.x + r.x + 40, c.y + r.y + 30, 0, true);
            // 0 means that the scripted step was used up, so the dialog did run; a step still
            // waiting would show that the double click asked nothing.
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            // The selection is fetched again and not taken from the old pointer, which the edit
            // may have replaced.
            box = dynamic_cast<VIconTexteSelection*>(f.data->Selection());
            // Filled with zeros, so that without a box the report is an empty text and the
            // comparison fails cleanly.
            char text[64] = {};
            if (box != nullptr)
                box->Text().fText->ToCString(text, sizeof text, kCharSetAnsi);
            testsupport::ChildReport("text", std::string(text));
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    ASSERT_TRUE(out.Bool("box")) << "the text tool made no box";
    EXPECT_EQ(out.Int("single asked"), 0) << "a single click asks nothing";
    EXPECT_EQ(out.Int("pending"), 0) << "the double click runs the text dialog";
    EXPECT_EQ(out.Text("text"), "Hello");
}

} // namespace

// The canvas is the scrolled view of the area's splitter: the splitter's bars take
// the zoomed picture's size, scrolling them moves the picture under the pencil, a
// press on a bar paints nothing, zooming out brings the position back, and the canvas
// outlives the area (its holder's).
TEST_F(IconEditorAreaTest, TheCanvasIsShownScrolledByTheAreasSplitter)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Held by pointer, so that the body can also end the fixture itself while still in the
            // child.
            auto f = std::make_unique<AreaFixture>();
            f->data->OpenForEditing();
            VIconEditorArea& area = *f->area;
            area.SetSize(150, 150, 0);
            VViewSplitter* splitter = area.Splitter();
            ASSERT_NE(splitter, nullptr);
            testsupport::ChildReport("shown by", splitter->GetScrolledView() == &f->canvas);
            // The canvas takes what the docked bars and the splitter's own bars leave.
            const VRect c = area.CanvasRect();
            // What stands to the right of the canvas, the vertical bar and the docked band, is
            // added to its right edge. The sum must be the area's full 150, so neither a gap nor
            // an overlap goes unseen.
            const int32_t right = c.x + c.width + splitter->GetVerticalBar()->GetWidth() + area.RightBand();
            const int32_t bottom = c.y + c.height + splitter->GetHorizontalBar()->GetHeight() + area.BottomBand();
            // The two leading digits are the comparisons with the left and top bands, 1 for equal,
            // which gives "11 150x150".
            testsupport::ChildReport("canvas", std::to_string(c.x == area.LeftBand()) +
                                                   std::to_string(c.y == area.TopBand()) + " " +
                                                   std::to_string(right) + "x" + std::to_string(bottom));
            area.RunCommand(kCmdZoom, 10);
            area.SetSize(150, 150, 0);
            VScrollBar* h = splitter->GetHorizontalBar();
            // At zoom 10 the picture is 100 points wide, and the bar's maximum is the part of it
            // that the canvas cannot show: 100 less the canvas's width.
            testsupport::ChildReport("bar", std::to_string(h->IsScrollable()) + ":" +
                                                std::to_string(h->GetMaximum() == 100 - c.width));
            // The bar's scroll: the picture moves left under the canvas.
            splitter->Notify(h, kNotifyScrollHorizontal, 30);
            // The picture's left edge must be the scroll position negated: 30 gives -30.
            testsupport::ChildReport("scrolled", std::to_string(f->canvas.ScrollX()) + ":" +
                                                     std::to_string(f->canvas.PictureRect().x));
            // A pencil press at the canvas's x 5 is the picture's pixel (30 + 5) / 10.
            area.Press(c.x + 5, c.y + 5, 0, false);
            VOffscreenPainter* work = f->data->GetWorkingPainter();
            // Pixel 3 must be black, and pixel 0, where the press would land if the scroll were
            // left out (5 / 10 = 0), must not be. Hence "10".
            testsupport::ChildReport("painted", std::to_string((work->GetPixel(3, 0) & 0xFFFFFF) == 0) +
                                                    std::to_string((work->GetPixel(0, 0) & 0xFFFFFF) == 0));
            // A press on the vertical bar draws nothing.
            const std::string before = std::to_string(work->GetPixel(9, 1) & 0xFFFFFF);
            area.Press(c.x + c.width + 2, c.y + 10, 0, false);
            testsupport::ChildReport("on the bar", std::to_string(work->GetPixel(9, 1) & 0xFFFFFF) == before);
            // At zoom 1 the picture is 10 points wide and fits the canvas, so the old position of
            // 30 must fall back to 0 and the bar must have nothing left to scroll.
            area.RunCommand(kCmdZoom, 1);
            testsupport::ChildReport("zoomed out", std::to_string(f->canvas.ScrollX()) + ":" +
                                                       std::to_string(h->IsScrollable()));
            // The area goes while the canvas is still in use: it must be left without a parent,
            // yet with its picture data.
            f->area.reset();
            testsupport::ChildReport("kept", f->canvas.GetParent() == nullptr && f->canvas.PictData() == f->data.get());
            // The destructor resets an area that is already empty, which does nothing, and then
            // detaches the canvas and disposes the picture.
            f.reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("shown by"));
    EXPECT_EQ(out.Text("canvas"), "11 150x150") << "the canvas, the splitter's bars and the docked bars fill the area";
    EXPECT_EQ(out.Text("bar"), "1:1") << "the scroll area is the zoomed picture";
    EXPECT_EQ(out.Text("scrolled"), "30:-30");
    EXPECT_EQ(out.Text("painted"), "10");
    EXPECT_TRUE(out.Bool("on the bar"));
    EXPECT_EQ(out.Text("zoomed out"), "0:0") << "a picture smaller than the canvas is not scrolled";
    EXPECT_TRUE(out.Bool("kept"));
}

// Where a control of the area's bars bound to the command stands in the area; (-1, -1)
// when none is.
VPoint ControlCentre(VIconEditorArea& area, int32_t command)
{
    // Looks through the toolbars that are direct children of the area and takes the first match.
    // An item's position counts from its bar, so the bar's own is added, and half the size leads
    // to the middle.
    for (VFrame* child : area.Children())
        if (auto* bar = dynamic_cast<VToolBar*>(child))
            for (VFrame* item : bar->Items())
                if (item->IsControl() && static_cast<VControl*>(item)->GetCommandId() == command)
                    return VPoint(bar->GetX() + item->GetX() + item->GetWidth() / 2,
                                  bar->GetY() + item->GetY() + item->GetHeight() / 2);
    // A negative place lets the caller tell a missing button from a real one; the step's report
    // then begins with "no button" and cannot match.
    return VPoint(-1, -1);
}

// The text a control of the status bar shows for the command ("-" without one).
std::string StatusText(VIconEditorArea& area, int32_t command)
{
    // An area without a status bar gives the same "-" as a bar without the control, so either one
    // fails a comparison with a real text.
    VStatusBar* status = area.GetStatusBar();
    if (status == nullptr)
        return "-";
    for (VFrame* item : status->Children())
        if (item->IsControl() && static_cast<VControl*>(item)->GetCommandId() == command) {
            VStr<255> text;
            // The text comes from the command's value and not from what is drawn, so it can be
            // read without painting the bar.
            static_cast<VControl*>(item)->GetCommand()->GetValueText(text);
            // Room for the 255 characters of the string and the terminating zero.
            char out[256] = {};
            text.ToCString(out, sizeof out, kCharSetAnsi);
            return out;
        }
    return "-";
}

// The area's docked bars from its layout: the tools on the left and the right, the
// zoom on top and the status texts at the bottom. A button pressed there runs its
// command on the canvas; the tool buttons show the tool chosen and stay off without
// a picture to edit; the status bar shows the mouse and the picture's size.
TEST_F(IconEditorAreaTest, TheDockedBarsRunTheCanvasCommandsAndTheStatusBarShowsItsTexts)
{
    struct Case {
        const char* name;
        int32_t command;  // the button pressed
        const char* after;
        // The tool expected after the press. Its button's command is 900 plus this number: 903
        // gives 3, 913 gives 13 and 901 gives 1.
        int16_t tool;
    };
    // Each press starts from where the one before left the canvas.
    const Case steps[] = {
        { "rectangle", 903, "zoom 4 grid 0 pen 000000 fill FFFFFF", 3 },
        { "lasso, on the right", 913, "zoom 4 grid 0 pen 000000 fill FFFFFF", 13 },
        { "zoom in", 200, "zoom 5 grid 0 pen 000000 fill FFFFFF", 13 },
        { "zoom out", 201, "zoom 4 grid 0 pen 000000 fill FFFFFF", 13 },
        { "grid on", 202, "zoom 4 grid 1 pen 000000 fill FFFFFF", 13 },
        { "grid off", 202, "zoom 4 grid 0 pen 000000 fill FFFFFF", 13 },
        { "pencil", 901, "zoom 4 grid 0 pen 000000 fill FFFFFF", 1 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            AreaFixture f;
            // The tool buttons stay off until there is a picture to edit, so without this the
            // presses below would choose nothing.
            f.data->OpenForEditing();
            f.area->SetSize(300, 260, 0);
            f.canvas.SetZoom(4);
            testsupport::ChildReport("bars", std::to_string(f.area->Bars(kSideLeft).size()) +
                                                 std::to_string(f.area->Bars(kSideRight).size()) +
                                                 std::to_string(f.area->Bars(kSideTop).size()) + ":" +
                                                 std::to_string(f.area->GetStatusBar() != nullptr));
            int32_t n = 0;
            for (const Case& c : steps) {
                const VPoint at = ControlCentre(*f.area, c.command);
                // The host's pointer is put where the press falls, so that code asking for the
                // pointer and code given the press agree on the place.
                HostInputSetPointer(at.x, at.y);
                f.area->Press(at.x, at.y, 0, false);
                // Looked up by the tool the step expects, so the zoom and grid steps also check
                // that the lasso's button still shows as chosen.
                const VCommand* chosen = f.area->FindCommand(900 + c.tool);
                testsupport::ChildReport("step " + std::to_string(n++),
                    std::string(at.x >= 0 ? "" : "no button ") + CanvasState(f.canvas) + " tool " +
                        std::to_string(f.canvas.Tool()) + " shown " +
                        std::to_string(chosen != nullptr && chosen->GetLong() == 1));
            }
            const auto [x, y] = f.Inside();
            f.area->Hover(x, y, 0);
            // Called after the hover and before the texts are read, so that the status bar has the
            // canvas's latest state.
            f.area->FollowCanvas();
            testsupport::ChildReport("status", StatusText(*f.area, 320) + " " + StatusText(*f.area, 324));

            // Without a picture the tools do nothing.
            AreaFixture empty;
            // A second area beside the first, with its canvas emptied before the size is set and
            // the press is made.
            empty.canvas.SetPictData(nullptr);
            empty.area->SetSize(300, 260, 0);
            const VPoint at = ControlCentre(*empty.area, 905);
            HostInputSetPointer(at.x, at.y);
            empty.area->Press(at.x, at.y, 0, false);
            // The press on 905 must leave the pencil, the tool a new canvas starts with.
            testsupport::ChildReport("no picture", int64_t(empty.canvas.Tool()));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Text("bars"), "111:1");
    // "shown 1" is asked for at every step, so a tool chosen on the canvas without its button
    // following fails as well.
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(out.Text("step " + std::to_string(i)), std::string(steps[i].after) + " tool " +
                                                             std::to_string(steps[i].tool) + " shown 1")
            << steps[i].name;
    EXPECT_EQ(out.Text("status"), "5,5 10,10") << "the mouse over the picture's middle pixel, the picture's size";
    EXPECT_EQ(out.Int("no picture"), int64_t(kToolPencil));
}
