// The pictures page's thumbnails: pictures fitted into their box and centred, the
// cached thumbnail drawn anew only after it was forgotten, rows with a selected fill
// and red hidden items, clicks on the page's thumbnails choosing the picture loaded,
// the display mode the page keeps for the next run, and the library changed by a
// method's commands while the page is open.
#include "tests/design/toolkit/PictureLibraryPageFixture.h"
#include "tests/language/commands/TypedMethods.h"

#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/PictureLibraryChooser.h"
#include "design/toolkit/ToolKitPictLib.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VDragDrop.h"
#include "host/DialogProvider.h"
#include "toolbox/Events.h"
#include "framework/windows/VNativeEvent.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace pictlibtest;

class PictureLibraryChooserTest : public PictureLibraryPageFixture { };

// Follows one thumbnail through its life: not drawn while drawing is off, made by the first real
// draw, reused although the stored picture changed, and made anew after it was forgotten. The
// order matters, since each report relies on the state the step before it left behind.
TEST_F(PictureLibraryChooserTest, ThumbnailsAreFittedCentredAndCachedUntilForgotten)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            struct Case {
                int32_t w, h;
                const char* placed; // in the cell: the box starts at (5, 5)
            };
            // The box is 69 x 60 and the offsets round down: for 30 x 20, left is 5 + (69 - 30) /
            // 2 = 24 and top is 5 + (60 - 20) / 2 = 25.
            const Case cases[] = {
                { 30, 20, "24,25 30x20" },  // smaller both ways: its own size, centred
                { 138, 60, "5,22 69x26" },  // wide: the box's width, 60 x 60 / 138 high
                { 60, 120, "24,5 30x60" },  // tall: the box's height
            };
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // The items are owned here, and the list passed to the chooser holds plain pointers to
            // them. Both are declared before the chooser and so outlive it.
            std::vector<std::unique_ptr<XPictLibChooserItem1>> items;
            std::vector<VObject*> list;
            for (size_t i = 0; i < std::size(cases); ++i) {
                const int16_t id = int16_t(700 + i);
                AddPicture(library, ("p" + std::to_string(i)).c_str(), id, SolidPicture(cases[i].w, cases[i].h, kRed));
                // The second argument is the picture's index in the library's directory. It
                // matches because the pictures are added in the same order as the items.
                items.push_back(std::make_unique<XPictLibChooserItem1>(id, int16_t(i), "p", false));
                list.push_back(items.back().get());
            }
            const VRect bounds(0, 0, kPictCellWidth * int32_t(std::size(cases)), kPictCellHeight);
            XPictLibChooser1 chooser(nullptr, kPictCellWidth, kPictCellHeight, &list, 325, 327, &bounds);
            chooser.SetSize(bounds.width, bounds.height, 0);
            chooser.SetLibrary(&library);
            // Mode 0 is the thumbnails; a new chooser starts in mode 1, the rows.
            chooser.SetDisplayMode(0);
            // Every call paints on a fresh surface, so nothing from an earlier draw can be
            // mistaken for the current one. The extents are relative to each cell and read "none"
            // where no red is found.
            auto draw = [&] {
                VOffscreenPainter painter(bounds.width, bounds.height, 32);
                chooser.Draw(painter);
                std::string out;
                for (size_t i = 0; i < std::size(cases); ++i)
                    out += Extent(painter, kPictCellWidth * int32_t(i), 0, kPictCellWidth, kPictCellHeight, kRed) + "|";
                return out;
            };
            testsupport::ChildReport("disabled", draw());
            chooser.SetDrawingEnabled(true);
            std::string expected;
            for (const Case& c : cases)
                expected += std::string(c.placed) + "|";
            testsupport::ChildReport("expected", expected);
            testsupport::ChildReport("drawn", draw());
            // The thumbnail hangs on the item itself, so its presence after a draw shows that the
            // cache was filled.
            testsupport::ChildReport("cached", int64_t(items[0]->Thumbnail() != nullptr));

            // The picture stored in green: the cache still shows red until forgotten.
            Handle stored = library.LoadItem(0);
            Handle green = SolidPicture(30, 20, gdi::RGB(0, 255, 0));
            // The stored picture is overwritten in place through the handle the library gave out.
            // The handle is resized before the copy, because the green picture's data need not be
            // as long as the red one's.
            TbHandleSetSize(stored, TbHandleGetSize(green));
            std::memcpy(*stored, *green, size_t(TbHandleGetSize(green)));
            TbHandleDispose(green);
            // Eleven characters are exactly "24,25 30x20", the first cell without its separator.
            // The draw looks for red, so finding it proves that the old thumbnail was used.
            testsupport::ChildReport("before forgetting", draw().substr(0, 11));
            chooser.ForgetThumbnail(items[0].get());
            // Forgetting asks for a redraw that idle time carries out: at 5 ticks it is too early,
            // at 12 it is done, and nothing is pending afterwards. That gives "010".
            const bool idleSoon = chooser.Idle(5);
            const bool idleLater = chooser.Idle(12);
            testsupport::ChildReport("idle", std::to_string(idleSoon) + std::to_string(idleLater) +
                                                 std::to_string(chooser.RedrawPending()));
            // Painted separately because the draw lambda searches for red, and the new thumbnail
            // has to be found in green.
            VOffscreenPainter painter(bounds.width, bounds.height, 32);
            chooser.Draw(painter);
            testsupport::ChildReport("after forgetting",
                Extent(painter, 0, 0, kPictCellWidth, kPictCellHeight, gdi::RGB(0, 255, 0)));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("disabled"), "none|none|none|") << "nothing is drawn before the form opened";
    EXPECT_EQ(run.Text("drawn"), run.Text("expected"));
    EXPECT_EQ(run.Int("cached"), 1);
    EXPECT_EQ(run.Text("before forgetting"), "24,25 30x20");
    EXPECT_EQ(run.Text("idle"), "010") << "the redraw waits for 10 ticks, then is done once";
    EXPECT_EQ(run.Text("after forgetting"), "24,25 30x20") << "the new thumbnail shows the stored picture";
}

// No library is set here: in this family the row's number and name come from the items themselves.
TEST_F(PictureLibraryChooserTest, RowsFillTheSelectionAndShowHiddenPicturesInRed)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            XPictLibChooserItem1 shown(300, 0, "Logo", false), hidden(301, 1, "Secret", true);
            std::vector<VObject*> list { &shown, &hidden };
            const VRect bounds(0, 0, 200, 100);
            XPictLibChooser1 chooser(nullptr, kPictCellWidth, kPictCellHeight, &list, 325, 327, &bounds);
            chooser.SetSize(200, 100, 0);
            chooser.SetDrawingEnabled(true);
            int16_t w, h;
            chooser.CellSize(&w, &h);
            testsupport::ChildReport("mode", std::to_string(chooser.DisplayMode()) + ":" + std::to_string(w) + "x" +
                                                 std::to_string(h));
            // The chooser was made 200 wide. Widening it to 260 must widen the rows too, and the
            // red number is then looked for in the last 60 pixels.
            chooser.SetSize(260, 100, 0);
            chooser.CellSize(&w, &h);
            testsupport::ChildReport("resized", int64_t(w));
            // Selections count from 1, so this is the first item, and 0 means none.
            chooser.Select(1, false);

            VOffscreenPainter painter(260, 100, 32);
            chooser.Draw(painter);
            // The selection colour is asked of the painter instead of being written out, and the
            // mask drops the top byte, which carries no colour.
            const uint32_t selection = painter.MapColorCode(30) & 0xFFFFFF;
            // One point close to the left edge of each row, one pixel below its top; "10" means
            // that the first row is filled and the second is not.
            testsupport::ChildReport("filled", std::to_string((painter.GetPixel(3, 1) & 0xFFFFFF) == selection) +
                                                   std::to_string((painter.GetPixel(3, kPictRowHeight + 1) & 0xFFFFFF) ==
                                                                  selection));
            // Red: nothing in the first row; the number at the right and the name at
            // the left of the hidden one.
            testsupport::ChildReport("red", Extent(painter, 0, 0, 260, kPictRowHeight, kRed) + "|" +
                                                std::to_string(Extent(painter, 200, kPictRowHeight, 60, kPictRowHeight,
                                                                   kRed) != "none") +
                                                std::to_string(Extent(painter, 0, kPictRowHeight, 60, kPictRowHeight,
                                                                   kRed) != "none"));
            struct Hit {
                int32_t x, y, cell;
            };
            // Rows are 18 pixels high, so y = 20 falls in the second row and y = 37 lies below
            // both. A point left of the chooser hits nothing either.
            const Hit hits[] = { { 5, 5, 1 }, { 250, kPictRowHeight + 2, 2 }, { 5, 2 * kPictRowHeight + 1, 0 },
                { -1, 5, 0 } };
            // Only the points that hit a wrong cell are added, so an empty string means that all
            // were right and anything else names the failures.
            std::string wrong;
            for (const Hit& hit : hits)
                if (chooser.CellAt(hit.x, hit.y) != hit.cell)
                    wrong += std::to_string(hit.x) + "," + std::to_string(hit.y) + " ";
            testsupport::ChildReport("hits", wrong);
            testsupport::ChildReport("types", std::to_string(chooser.IsType(kPictureType)) +
                                                  std::to_string(chooser.IsType(kPictureArrayType)));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("mode"), "1:200x18") << "rows as wide as the chooser from the start";
    EXPECT_EQ(run.Int("resized"), 260) << "rows follow the chooser's width";
    EXPECT_EQ(run.Text("filled"), "10") << "only the selected row is filled";
    EXPECT_EQ(run.Text("red"), "none|11") << "a hidden picture's row is red";
    EXPECT_EQ(run.Text("hits"), "");
    EXPECT_EQ(run.Text("types"), "10") << "only pictures are taken from it";
}

// The library window's family: rows of 16 pixels carrying only the number (read from
// the directory by the item's index), as wide as the chooser was made, whatever it is
// resized to; no 'PICT' for the framework's type test.
TEST_F(PictureLibraryChooserTest, TheWindowsChooserShowsNumberedRowsOfItsOwnHeight)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // This family's items carry an index and the hidden flag but no number, so the chooser
            // needs the library to find 300 and 301.
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            AddPicture(library, "Logo", 300, SolidPicture(4, 4, kRed));
            AddPicture(library, "Secret", 301, SolidPicture(4, 4, kRed));
            XPictLibChooserItem shown(0, false), hidden(1, true);
            std::vector<VObject*> list { &shown, &hidden };
            const VRect bounds(0, 0, 200, 100);
            XPictLibChooser chooser(nullptr, kPictCellWidth, kPictCellHeight, &list, 325, 327, &bounds);
            chooser.SetLibrary(&library);
            chooser.SetDrawingEnabled(true);
            // Resized on purpose before the cell size is read: the rows must stay at the 200 the
            // chooser was made with.
            chooser.SetSize(260, 100, 0);
            int16_t w, h;
            chooser.CellSize(&w, &h);
            testsupport::ChildReport("mode", std::to_string(chooser.DisplayMode()) + ":" + std::to_string(w) + "x" +
                                                 std::to_string(h));
            chooser.Select(1, false);
            VOffscreenPainter painter(260, 100, 32);
            chooser.Draw(painter);
            const uint32_t selection = painter.MapColorCode(30) & 0xFFFFFF;
            testsupport::ChildReport("filled", std::to_string((painter.GetPixel(3, 1) & 0xFFFFFF) == selection) +
                                                   std::to_string((painter.GetPixel(3, kPictDialogRowHeight + 1) &
                                                                   0xFFFFFF) == selection));
            // The hidden row's number in red at the right, clear of the last 20 pixels;
            // no name at the left.
            testsupport::ChildReport("red", Extent(painter, 0, 0, 200, kPictDialogRowHeight, kRed) + "|" +
                                                std::to_string(Extent(painter, 120, kPictDialogRowHeight, 62,
                                                                   kPictDialogRowHeight, kRed) != "none") +
                                                Extent(painter, 0, kPictDialogRowHeight, 100, kPictDialogRowHeight,
                                                       kRed) + "|" +
                                                Extent(painter, 182, kPictDialogRowHeight, 78, kPictDialogRowHeight,
                                                       kRed));
            testsupport::ChildReport("types", int64_t(chooser.IsType(kPictureType)));
            // Its area drags the selection whether or not it is hidden.
            VIconPictChooserPlugIn area(nullptr, VStr<40>("ext_ListImage"), true);
            area.SetChooser(&chooser);
            // Stands in for the mouse: it gives the pointer's position and returns true while the
            // button is down. At (90, 90) the pointer is 80 pixels from the press at once, so the
            // distance never decides these three results.
            auto far = [](VPoint* p) {
                *p = VPoint(90, 90);
                return true;
            };
            // The digits stand for the shown item, the hidden one and no selection at all, in that
            // order.
            std::string drags = std::to_string(area.DragStarts(VPoint(10, 10), far));
            chooser.Select(2, false);
            drags += std::to_string(area.DragStarts(VPoint(10, 10), far));
            chooser.Select(0, false);
            drags += std::to_string(area.DragStarts(VPoint(10, 10), far));
            testsupport::ChildReport("drags", drags);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("mode"), "1:200x16") << "rows keep the width the chooser was made with";
    EXPECT_EQ(run.Text("filled"), "10");
    EXPECT_EQ(run.Text("red"), "none|1none|none") << "only the hidden picture's number is red";
    EXPECT_EQ(run.Int("types"), 0);
    EXPECT_EQ(run.Text("drags"), "110") << "a hidden picture is dragged from the window; no selection, no drag";
}

// The page's area as the dialog layer drives it: an arrow key moves the selection and
// loads the picture, Return shows its properties, the wheel scrolls the rows of
// thumbnails no further than the last.
TEST_F(PictureLibraryChooserTest, TheAreaTakesArrowKeysReturnAndTheWheel)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The names are in alphabetical order like the numbers, 520 for A to 525 for F, so the
            // page's order by name is also the order of the numbers.
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            int16_t id = 520;
            for (const char* name : { "A", "B", "C", "D", "E", "F" })
                AddPicture(library, name, id++, SolidPicture(8, 8, kRed));
            RunFormDialogsOnHeadlessScreen(true);
            DialogScript().Reset();
            ToolKitPictLibWindow page(1);
            ASSERT_TRUE(page.OpenModeless());
            // Messages to the area go through the dialog's handle, which is found from the page's
            // context and so exists only once the page is open.
            DialogHandle dialog = DialogOfContextId(page.Context());
            ASSERT_NE(dialog, nullptr);
            struct Step {
                const char* name;
                int32_t message;  // the area's message
                uint32_t vk;      // the key pressed (key messages)
                int16_t notches;  // the wheel turned (wheel messages)
            };
            // The steps share one page and run on from each other. From 520, right leads to 521,
            // and each down adds a row of two: 523, then 525, which scrolls by 40. The wheel moves
            // only between 0 and 40 and leaves the selection alone, even when it is turned three
            // notches at once.
            const Step steps[] = {
                { "right", kDialogAreaKeyMessage, 39, 0 },
                { "down", kDialogAreaKeyMessage, 40, 0 },
                { "down again", kDialogAreaKeyMessage, 40, 0 },
                { "wheel away", kDialogAreaWheelMessage, 0, 1 },
                { "wheel towards", kDialogAreaWheelMessage, 0, -1 },
                { "wheel again", kDialogAreaWheelMessage, 0, -1 },
                { "wheel away again", kDialogAreaWheelMessage, 0, 3 },
            };
            std::string seen;
            for (const Step& st : steps) {
                TbEventRecord e {};
                e.what = st.message == kDialogAreaKeyMessage ? kEventKeyDown : 0;
                // A key goes into the bits above the low byte, whose character stays 0 for the
                // arrows. Notches are first cast to 16 bits, so -1 travels as 65535 and its sign
                // does not spread into the upper half of the message.
                e.message = st.message == kDialogAreaKeyMessage ? uint32_t(VirtualKeyCode(st.vk)) << 8
                                                                : uint32_t(uint16_t(st.notches));
                const int32_t taken = CallDialogArea(dialog, "ext_ListImage", st.message, e);
                // For each step: whether the area took the message, the selected picture's number,
                // whether the editor has that same picture loaded, and the scroll position.
                seen += std::string(st.name) + ":" + std::to_string(taken) + "," +
                        std::to_string(page.GetSelectedPictureId()) + "," +
                        std::to_string(page.Editor().Loaded() == page.GetSelectedIndex()) + "," +
                        std::to_string(page.Chooser()->GetScrollY()) + " ";
            }
            testsupport::ChildReport("steps", seen);
            // Queued before the key is sent, because Return opens the properties form inside the
            // call. Cancelling it leaves the picture as it was.
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bCancel"));
            TbEventRecord enter {};
            enter.what = kEventKeyDown;
            // Unlike the arrows, Return carries a character as well: 13 in the low byte below the
            // key code.
            enter.message = uint32_t(VirtualKeyCode(13)) << 8 | 13;
            CallDialogArea(dialog, "ext_ListImage", kDialogAreaKeyMessage, enter);
            testsupport::ChildReport("return", DialogScript().LastFormName() + ":" +
                                                   DialogScript().LastFormVariables().at("vPictName"));
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    // Two thumbnails a row in the area, three rows: 40 pixels hidden below, scrolled
    // into sight for the last row's picture.
    EXPECT_EQ(run.Text("steps"), "right:1,521,1,0 down:1,523,1,0 down again:1,525,1,40 wheel away:1,525,1,0 "
                                 "wheel towards:1,525,1,40 wheel again:1,525,1,40 wheel away again:1,525,1,0 ");
    EXPECT_EQ(run.Text("return"), "ice_NewPicture:F") << "Return shows the selected picture's properties";
}

// Three child processes in turn: the first fills the library, the second works on the page and
// changes the display mode, the third opens the page again. What the last one sees can only have
// come through what was saved.
TEST_F(PictureLibraryChooserTest, ThePageShowsThumbnailsAClickLoadsThePictureAndTheModeIsKeptForTheNextRun)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // Blue is stored before Apple, so the order of storing differs from the order by name
            // that the page must show.
            AddPicture(library, "Blue", 501, SolidPicture(20, 10, gdi::RGB(0, 0, 255)));
            AddPicture(library, "Apple", 502, SolidPicture(20, 10, kRed));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    // From here on the child processes open the database just filled instead of starting with an
    // empty one.
    newDatabase = false;

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            testsupport::ChildReport("shown", std::to_string(page.IsShown("ext_ListImage")) +
                                                  std::to_string(page.IsShown("bat_pl_list")));
            // By name: Apple (red) in the first cell, Blue in the second.
            // The area's content as its routine paints it.
            auto cells = [&] {
                VOffscreenPainter shown(kPictCellWidth * 2, kPictCellHeight, 32);
                page.ChooserArea().DrawContent(shown, kPictCellWidth * 2, kPictCellHeight);
                // The pictures are 20 x 10 in a box of 69 x 60 that starts at (5, 5), so they
                // stand at (29, 30) of their cells: 5 + 49 / 2 and 5 + 50 / 2, rounded down.
                return Extent(shown, 0, 0, kPictCellWidth, kPictCellHeight, kRed) + "|" +
                       Extent(shown, kPictCellWidth, 0, kPictCellWidth, kPictCellHeight, gdi::RGB(0, 0, 255));
            };
            testsupport::ChildReport("cells", cells());
            testsupport::ChildReport("first", int64_t(page.GetSelectedPictureId()));
            // Ten pixels into the second cell, which is Blue, number 501.
            page.ClickChooser(kPictCellWidth + 10, 10);
            testsupport::ChildReport("clicked", int64_t(page.GetSelectedPictureId()));
            testsupport::ChildReport("loaded", int64_t(page.Editor().Loaded() == page.GetSelectedIndex()));
            page.ClickChooser(3 * kPictCellWidth, 10);
            testsupport::ChildReport("past the cells", int64_t(page.GetSelectedPictureId()));

            // The scripted form sets the mode variable to 2 and then presses the mode button;
            // RunRound handles that one press. The form's value 2 corresponds to the chooser's
            // display mode 1.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", { { "bat_pl_mode_affichage", "2" } }, "bat_bMode"));
            page.RunRound();
            int16_t rowWidth = 0, rowHeight = 0;
            page.Chooser()->CellSize(&rowWidth, &rowHeight);
            testsupport::ChildReport("rows", std::to_string(page.IsShown("ext_ListImage")) +
                                                 std::to_string(page.IsShown("bat_pl_list")) +
                                                 std::to_string(page.GetLong("bat_pl_list")) + " " +
                                                 std::to_string(page.Chooser()->DisplayMode()) + ":" +
                                                 std::to_string(rowHeight) + ":" +
                                                 std::to_string(page.Chooser()->Selection()));
            // A double click on a line shows the picture's properties.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4",
                { { "bat_pl_list", "1" }, { kFormDoubleClicked, "1" } }, "bat_pl_list"));
            // The second scripted form is used up inside the same round, since the double click
            // opens the properties form before RunRound returns. The scripts must therefore be
            // queued in the order in which the forms appear.
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bCancel"));
            page.RunRound();
            testsupport::ChildReport("double click", DialogScript().LastFormName() + ":" +
                                                         DialogScript().LastFormVariables().at("vPictName"));
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bCancel"));
            page.RunRound();
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("shown"), "10") << "a new user's page shows thumbnails";
    EXPECT_EQ(run.Text("double click"), "ice_NewPicture:Apple");
    EXPECT_EQ(run.Text("cells"), "29,30 20x10|29,30 20x10");
    EXPECT_EQ(run.Int("first"), 502);
    EXPECT_EQ(run.Int("clicked"), 501);
    EXPECT_EQ(run.Int("loaded"), 1);
    EXPECT_EQ(run.Int("past the cells"), 501) << "a click beside the cells changes nothing";
    EXPECT_EQ(run.Text("rows"), "102 1:18:2") << "rows of the chooser, on the picture chosen among the thumbnails";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            PictureLibPrefs prefs;
            // Read before the page is opened, so the value is the one left by the previous
            // process. A failed read gives -1, which neither display mode can produce.
            testsupport::ChildReport("mode", ReadPictureLibPrefs(&prefs) ? int64_t(prefs.displayMode) : -1);
            ToolKitPictLibWindow page(1);
            ASSERT_TRUE(page.OpenModeless());
            testsupport::ChildReport("shown", std::to_string(page.IsShown("ext_ListImage")) +
                                                  std::to_string(page.Chooser()->DisplayMode()));
            page.CloseModeless();
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("mode"), 1);
    EXPECT_EQ(next.Text("shown"), "11") << "the next run opens on the rows";
}

// The page holds indexes into a library that the typed commands change under it. After each change
// the report compares names, selection and loaded picture, to show that the page has moved on to
// the right entry and not merely kept an index that now means another picture.
TEST_F(PictureLibraryChooserTest, AMethodChangingTheLibraryWhileThePageIsOpenIsFollowedByThePage)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            AddPicture(library, "Blue", 501, SolidPicture(20, 10, gdi::RGB(0, 0, 255)));
            AddPicture(library, "Apple", 502, SolidPicture(20, 10, kRed));
            ASSERT_TRUE(WritePictureArrayRecord(501, 1, 0, 1, 1));
            ASSERT_TRUE(WritePictureArrayRecord(502, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // Names and selection are reported together, so a list brought up to date with a stale
            // selection does not go unnoticed.
            auto listed = [&] {
                std::string out;
                for (const std::string& name : page.GetTextArray("_bat_pl_names"))
                    out += name + ";";
                return out + " selected " + std::to_string(page.GetSelectedPictureId());
            };
            testsupport::ChildReport("at open", listed());
            // Cherry is made as a copy of Blue, not of the picture shown. That lets the last
            // process tell whether edits meant for Apple ended up in another picture.
            typedmethods::RunTypedLines({ "GET PICTURE FROM LIBRARY(501;vP)",
                "SET PICTURE TO LIBRARY(vP;503;\"Cherry\")" });
            testsupport::ChildReport("stored", listed() + " cells " + std::to_string(page.Chooser()->CountItems()));
            // The picture shown, edited, goes away under the page: its edits go nowhere.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bat_tPencil"));
            page.RunRound();
            // The pencil is chosen first and then used just inside the picture's top left corner,
            // so Apple has an edit under way when it is removed.
            const VRect r = page.Canvas().PictureRect();
            page.ClickCanvas(r.x + 1, r.y + 1);
            typedmethods::RunTypedLines({ "REMOVE PICTURE FROM LIBRARY(502)" });
            VIconEditorPictData* data = page.Editor().PictData();
            // The editor knows its picture by index, which shifts when an entry goes away; it is
            // turned into the number to make sure that 501 is really the one loaded.
            testsupport::ChildReport("removed", listed() + " loaded " +
                                                    std::to_string(page.Editor().Library().GetItemId(
                                                        page.Editor().Loaded())) +
                                                    " data " + std::to_string(data != nullptr));
            // Deleting on the page now deletes the picture it shows, no other.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bat_bDel"));
            // The confirmation is answered within the same round as the delete button, so both
            // forms are queued before RunRound.
            DialogScript().Push(DialogScriptStep::Form("areyousur", {}, "OK"));
            page.RunRound();
            testsupport::ChildReport("deleted", listed());
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("at open"), "Apple;Blue; selected 502");
    EXPECT_EQ(run.Text("stored"), "Apple;Blue;Cherry; selected 502 cells 3");
    EXPECT_EQ(run.Text("removed"), "Blue;Cherry; selected 501 loaded 501 data 1");
    EXPECT_EQ(run.Text("deleted"), "Cherry; selected 503");

    // A new process reads the library from the file, so it sees what was stored and not what the
    // page held in memory.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            std::string out;
            for (int16_t i = 0; i < library.GetCount(); ++i)
                out += std::to_string(library.GetItemId(i)) + " " + library.GetItemName(i) + ";";
            testsupport::ChildReport("library", out);
            // Blue's copy, untouched by the edits of the picture that went away.
            Handle cherry = library.LoadItem(library.FindIndexOfId(503));
            ASSERT_NE(cherry, nullptr);
            VOffscreenPainter shown(20, 10, 32);
            // The handle stays locked while its data is read through the plain pointer, since an
            // unlocked block may be moved.
            TbHandleLock(cherry);
            VPicture p(*cherry, TbHandleGetSize(cherry), 1);
            TbHandleUnlock(cherry);
            p.SetPosition(0, 0);
            p.SetSize(20, 10);
            p.displayMode = 5;
            shown.DrawPicture(p, 1.0);
            // The extent is the frame around all blue pixels and would still be 20 x 10 with one
            // corner pixel changed. The pixel at (0, 0), the corner the pencil aimed at, is
            // therefore checked by itself.
            testsupport::ChildReport("cherry", Extent(shown, 0, 0, 20, 10, gdi::RGB(0, 0, 255)) + " " +
                                                   std::to_string((shown.GetPixel(0, 0) & 0xFFFFFF) ==
                                                                  gdi::RGB(0, 0, 255)));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("library"), "503 Cherry;");
    EXPECT_EQ(next.Text("cherry"), "0,0 20x10 1");
}

// A press on a thumbnail becomes a drag only after the mouse moved 4 pixels either way
// with the button down, and never from a hidden picture; the drag's outline is centred
// on the press.
TEST(PictureLibraryChooserDrag, APressBecomesADragAfterFourPixelsAndNeverFromAHiddenPicture)
{
    // The path lists the pointer's positions one by one while the button is held; its end is the
    // release. The last argument of DragStarts, anyItem, lifts the ban on hidden pictures.
    struct Case {
        const char* name;
        bool hidden, anyItem;
        std::vector<VPoint> path; // the mouse while the button is down
        bool drags;
    };
    const VPoint start(40, 30);
    // Distances are taken from (40, 30) on each axis. The second path never gets further than 3
    // pixels, while (44, 30) and (40, 26) are exactly 4 away. The hidden picture moves 10 pixels
    // both times, so only the flag makes the difference.
    const Case cases[] = {
        { "released where pressed", false, false, {}, false },
        { "three pixels, released", false, false, { { 41, 30 }, { 43, 32 }, { 37, 27 } }, false },
        { "four pixels across", false, false, { { 42, 30 }, { 44, 30 } }, true },
        { "four pixels up", false, false, { { 40, 26 } }, true },
        { "a hidden picture", true, false, { { 50, 30 } }, false },
        { "a hidden picture from the window", true, true, { { 50, 30 } }, true },
    };
    for (const Case& c : cases) {
        std::vector<VObject*> list;
        XPictLibChooserItem1 item(600, 0, "Tile", c.hidden);
        list.push_back(&item);
        const VRect bounds(0, 0, 200, 100);
        XPictLibChooser1 chooser(nullptr, kPictCellWidth, kPictCellHeight, &list, 325, 327, &bounds);
        chooser.Select(1, false);
        VIconPictChooserPlugIn1 area(nullptr, VStr<40>("ext_ListImage"), true);
        area.SetChooser(&chooser);
        size_t at = 0;
        // Returning false reports the button as released and ends the wait. Without it a path that
        // never reaches the threshold would have no end.
        const bool drags = area.DragStarts(start, [&](VPoint* p) {
            if (at >= c.path.size())
                return false;
            *p = c.path[at++];
            return true;
        }, c.anyItem);
        EXPECT_EQ(drags, c.drags) << c.name;
    }
    // Nothing selected: no drag.
    VIconPictChooserPlugIn1 empty(nullptr, VStr<40>("ext_ListImage"), true);
    // No chooser was set on this area, so there is no selection to drag, although the pointer
    // moves far enough.
    EXPECT_FALSE(empty.DragStarts(start, [](VPoint* p) { *p = VPoint(90, 90); return true; }));
    // The flavours the form editor and the object library know.
    const VDragDropProperties* properties = empty.GetDragProperties();
    ASSERT_NE(properties, nullptr);
    // The library flavour works in both directions, but the other one only leaves the area: it can
    // be dragged out and not dropped in.
    EXPECT_EQ(properties->GetDragFlags(u"__OBJECT_LIBRARY__"), 1);
    EXPECT_EQ(properties->GetDropFlags(u"__OBJECT_LIBRARY__"), 1);
    EXPECT_EQ(properties->GetDragFlags(u"__OBJECT7Q__"), 1);
    EXPECT_EQ(properties->GetDropFlags(u"__OBJECT7Q__"), 0);
    EXPECT_EQ(VIconPictChooserPlugIn1(nullptr, VStr<40>("other"), false).GetDragProperties(), nullptr)
        << "a form without the area gives no drag side";
    // Half the size is taken off the press on each axis: 40 - 12 / 2 = 34 and 30 - 8 / 2 = 26.
    const VRect outline = VIconPictChooserPlugIn1::DragOutline(start, 12, 8);
    EXPECT_EQ(outline.x, 34);
    EXPECT_EQ(outline.y, 26);
    EXPECT_EQ(outline.width, 12);
    EXPECT_EQ(outline.height, 8);
}

} // namespace
