// The pictures page's buttons beside the canvas: revert drops the edits, a picture
// array is edited cell by cell with the moves enabled as its grid allows, a row is
// inserted, removing every row is refused, the grid is set anew, and the next run
// reads the grown picture and its grid. Copy and paste by the focused object, and the
// method editors' list of pictures following a new and a deleted picture.
#include "tests/design/toolkit/PictureLibraryPageFixture.h"

#include "design/explorer/ObjectsLists.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/ToolKitPictLib.h"
#include "framework/core/VSystem.h"
#include "framework/core/VToolboxAccessors.h"
#include "host/DialogProvider.h"
#include "language/services/ListServices.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace pictlibtest;

// Adds nothing to the shared fixture; the type only gives these tests a suite name of their own.
class PictureLibraryPageCommandsTest : public PictureLibraryPageFixture { };

// Works in three processes: the first stores a small picture with its array record, the second
// drives the page's buttons, the third reads back what closing the page stored. The button steps
// build on each other, so the grid, cell and size expected at one step depend on the steps before
// it.
TEST_F(PictureLibraryPageCommandsTest, RevertArrayEditingInsertAndGridAreRunByThePageAndStored)
{
    // The lambda captures nothing, as it runs in another process. What a run finds comes back as
    // texts named in ChildReport and is compared here in the parent.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // A strip of 40x20 pixels; with the record's one row and two columns it makes two
            // cells of 20x20. The sizes checked later all derive from these numbers.
            AddPicture(library, "Strip", 640, SolidPicture(40, 20, kRed));
            // Two cells side by side, edited without a question.
            ASSERT_TRUE(WritePictureArrayRecord(640, 1, 1, 1, 2));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    // Cleared once the picture is stored, since the later runs look for picture 640 again.
    newDatabase = false;

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // One round of the page: the answer of the page's own form is queued first, then those
            // of the forms its button opens, in the order they come up. A round queued in another
            // order would answer the wrong form. The values are what the user would have set in
            // the page's form, such as a check box.
            auto round = [&](const std::string& button, DialogVariables values = {},
                             std::vector<DialogScriptStep> then = {}) {
                DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", std::move(values), button));
                for (DialogScriptStep& step : then)
                    DialogScript().Push(std::move(step));
                return page.RunRound();
            };
            // One digit for each name, in the order given, so a whole row of buttons is compared
            // as one text such as 1100.
            auto enabled = [&](std::initializer_list<const char*> names) {
                std::string out;
                for (const char* name : names)
                    out += page.IsEnabled(name) ? "1" : "0";
                return out;
            };
            // Column first, then row. The start values of -1 would show up as "-1,-1" if no cell
            // were filled in.
            auto cell = [&] {
                int16_t column = -1, row = -1;
                page.Editor().PictData()->GetCurrentCell(&column, &row);
                return std::to_string(column) + "," + std::to_string(row);
            };
            testsupport::ChildReport("at open", enabled({ "bat_bArray", "bat_bInsert", "bat_bRevert", "bat_bGrid" }));

            // A pencil dot, then revert: the edits are dropped and nothing is stored.
            round("bat_tPencil");
            // The picture's place on the canvas is asked for only now, and the click goes one
            // point inside its top left corner so that it falls on the picture.
            const VRect r = page.Canvas().PictureRect();
            page.ClickCanvas(r.x + 1, r.y + 1);
            // The first digit is the revert button, the second whether picture data is open; both
            // turn to 1 with the dot and both must return to 0 after the revert.
            testsupport::ChildReport("edited", enabled({ "bat_bRevert" }) +
                                                   std::to_string(page.Editor().PictData()->IsOpen()));
            round("bat_bRevert");
            testsupport::ChildReport("reverted", enabled({ "bat_bRevert" }) +
                                                     std::to_string(page.Editor().PictData()->IsOpen()));

            // The check box's value travels with the button, as a click on it would leave it: "1"
            // turns array editing on, "0" turns it off further down.
            round("bat_bArray", { { "bat_bArray", "1" } });
            // Expected 1:0,0:01001, which reads as array editing on, cell 0,0, then left, right,
            // up, down and grid. With one row, neither up nor down is possible, and the grid
            // button is now enabled.
            testsupport::ChildReport("array", std::to_string(page.ArrayEditing()) + ":" + cell() + ":" +
                                                  enabled({ "bat_bLeft", "bat_bRight", "bat_bUp", "bat_bDown",
                                                      "bat_bGrid" }));
            // Moves to the last of the two columns, so left becomes enabled and right disabled.
            round("bat_bRight");
            testsupport::ChildReport("moved", cell() + ":" + enabled({ "bat_bLeft", "bat_bRight" }));
            round("bat_bLeft");

            // A row inserted at the current row: the picture grows by a row of cells.
            round("bat_bInsert", {}, { DialogScriptStep::Form("ice_Insert", {}, "bOK") });
            // Fetched after the insertion and used up to the grid check, before array editing is
            // switched off and on again.
            VIconEditorPictData* data = page.Editor().PictData();
            // The insert form was accepted as it stood and gave one row: the height goes from 20
            // to 40, the width stays 40, and the rows go from 1 to 2.
            testsupport::ChildReport("inserted", std::to_string(data->FullWidth()) + "x" +
                                                     std::to_string(data->FullHeight()) + ":" +
                                                     std::to_string(data->Rows()));
            // Removing as many rows as there are: refused, nothing changes.
            round("bat_bRemove", {}, { DialogScriptStep::Form("ice_Remove", { { "vInsCombien", "2" } }, "bOK") });
            // Both the height and the row count are reported, since a refusal must leave the
            // pixels as well as the grid alone: still 40 and 2.
            testsupport::ChildReport("removed all", std::to_string(data->FullHeight()) + ":" +
                                                        std::to_string(data->Rows()));
            // Four cells across and two down over the 40x40 picture, so a cell is now 10x20. The
            // picture's own size isn't touched by this.
            round("bat_bGrid", {},
                { DialogScriptStep::Form("ice_WizardSetting", { { "vSizeH", "4" }, { "vSizeV", "2" } }, "bOK") });
            testsupport::ChildReport("grid", std::to_string(data->Columns()) + "x" + std::to_string(data->Rows()));
            // Array editing off and on again: the grid and the cell come back.
            round("bat_bRight");
            // The move just made leaves cell 1,0 current. A cell other than 0,0 is needed here, or
            // a restored cell could not be told from one that was merely reset.
            const std::string before = cell();
            round("bat_bArray", { { "bat_bArray", "0" } });
            const bool off = !page.ArrayEditing();
            round("bat_bArray", { { "bat_bArray", "1" } });
            testsupport::ChildReport("restored", std::to_string(off) + ":" + before + ":" + cell());
            // A drag's outline: the whole picture while the array is edited, else a cell.
            auto outline = [&] {
                // The call fills in rows before columns, while the text puts columns first, as the
                // other reports do.
                int16_t rows = 0, columns = 0, w = 0, h = 0;
                const bool cells = page.GetPictureCellSize(page.GetSelectedIndex(), &rows, &columns, &w, &h);
                return std::to_string(cells) + ":" + std::to_string(columns) + "x" + std::to_string(rows) + "," +
                       std::to_string(w) + "x" + std::to_string(h);
            };
            // Must be taken while array editing is still on: it gives 40x40, the whole picture.
            // With array editing off the same call gives 40/4 by 40/2, that is 10x20. The grid of
            // 4x2 is reported in both cases.
            const std::string whole = outline();
            round("bat_bArray", { { "bat_bArray", "0" } });
            testsupport::ChildReport("outline", whole + " " + outline());
            // Back on, as the play button is used next and the move buttons are checked with it.
            round("bat_bArray", { { "bat_bArray", "1" } });
            // Playing: the cells one after another, no other array command meanwhile.
            const std::string start = cell();
            round("bat_bPlay", { { "bat_bPlay", "1" } });
            // Expected 1000:1: only the play button itself stays enabled, so that it can stop what
            // it started, and the canvas says it is playing.
            const std::string during = enabled({ "bat_bPlay", "bat_bArray", "bat_bInsert", "bat_bRight" }) + ":" +
                                       std::to_string(page.Canvas().IsPlaying());
            round("bat_tPencil"); // the round's timer tick shows the next cell
            // Read before the steps made by hand below, so it shows just the round's own step,
            // from 1,0 to 2,0.
            const std::string ticked = cell();
            // Ticks well past the round's own step.
            const uint32_t t = VSystem::GetTicks() + 1000;
            // The declarators run from left to right, so the ticks rise. The step at t is taken,
            // the one 5 ticks later comes too soon, and the one at t + 10 is due again: 101.
            const bool soon = page.Canvas().PlayStep(t), again = page.Canvas().PlayStep(t + 5),
                       later = page.Canvas().PlayStep(t + 10);
            round("bat_bPlay", { { "bat_bPlay", "0" } });
            // After stopping, the cell is 1,0 again, where playing began, not the one the steps
            // had reached. Array and right are enabled once more, as column 1 of 4 has cells to
            // its right.
            testsupport::ChildReport("played", start + " " + during + " " + ticked + " " + std::to_string(soon) +
                                                   std::to_string(again) + std::to_string(later) + " " + cell() +
                                                   " " + enabled({ "bat_bArray", "bat_bRight" }));
            round("bCancel");
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("at open"), "1100") << "array and insert with a grid; nothing to revert; grid only in array editing";
    EXPECT_EQ(run.Text("edited"), "11");
    EXPECT_EQ(run.Text("reverted"), "00");
    EXPECT_EQ(run.Text("array"), "1:0,0:01001") << "in the first of two cells only the move right";
    EXPECT_EQ(run.Text("moved"), "1,0:10");
    EXPECT_EQ(run.Text("inserted"), "40x40:2");
    EXPECT_EQ(run.Text("removed all"), "40:2");
    EXPECT_EQ(run.Text("grid"), "4x2");
    EXPECT_EQ(run.Text("restored"), "1:1,0:1,0");
    EXPECT_EQ(run.Text("outline"), "1:4x2,40x40 1:4x2,10x20");
    EXPECT_EQ(run.Text("played"), "1,0 1000:1 2,0 101 1,0 11") << "a step every 10 ticks; stopped on the first cell";

    // A process of its own, so nothing can come from the page's memory: what it finds was read
    // from the stored library.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // Items are loaded by index, so the id is turned into one first.
            const int16_t index = library.FindIndexOfId(640);
            int16_t w = 0, h = 0;
            PictureFrameSize(library.LoadItem(index), &w, &h);
            testsupport::ChildReport("size", std::to_string(w) + "x" + std::to_string(h));
            const PictureArrayFields fields =
                EnsurePictureArrayRecord(library.LoadItemOfType(index, kPictureArrayType));
            // The grid set last, 4x2, must have replaced the 2x1 stored at the start, with the
            // approved and array flags still 1.
            testsupport::ChildReport("record", std::to_string(fields.approved) + "," + std::to_string(fields.array) +
                                                   "," + std::to_string(fields.columns) + "x" +
                                                   std::to_string(fields.rows));
            // The blank row inserted above; the reverted dot never reached the file.
            VOffscreenPainter shown(w, h, 32);
            Handle picture = library.LoadItem(index);
            TbHandleLock(picture);
            VPicture p(*picture, TbHandleGetSize(picture), 1);
            TbHandleUnlock(picture);
            // Drawn at the origin in its own size, so a pixel of the painter is the same pixel of
            // the picture.
            p.SetPosition(0, 0);
            p.SetSize(w, h);
            p.displayMode = 5;
            shown.DrawPicture(p, 1.0);
            // The red area must start at 0,20 and measure 40x20: the old strip, pushed down by the
            // new row. Pixel 0,20 is the strip's former first pixel, in the corner where the dot
            // was drawn. The mask leaves out the top byte, which isn't part of the colour.
            testsupport::ChildReport("rows", Extent(shown, 0, 0, w, h, kRed) + ":" +
                                                 std::to_string((shown.GetPixel(0, 20) & 0xFFFFFF) == kRed));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("size"), "40x40") << "stored on closing with the inserted row";
    EXPECT_EQ(next.Text("record"), "1,1,4x2");
    EXPECT_EQ(next.Text("rows"), "0,20 40x20:1");
}

// Sets the focus variable by hand and calls the page's commands directly: OnCommand4 copies,
// OnCommand5 pastes. What a copy puts on the clipboard depends on the focused object, and a paste
// must bring the array settings along.
TEST_F(PictureLibraryPageCommandsTest, CopyAndPasteFollowTheFocusedObjectAndCarryThePictureArray)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            AddPicture(library, "Strip", 640, SolidPicture(40, 20, kRed));
            ASSERT_TRUE(WritePictureArrayRecord(640, 1, 1, 1, 2));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // A focused object with the two clipboard types expected after copying from it.
            struct Case {
                const char* focus;
                bool picture, array; // on the clipboard afterwards
            };
            const Case cases[] = {
                { "Variable5", true, false },     // the thumbnail: the picture alone
                { "bat_pl_list", true, true },    // the list: with its array record
                { "bat_bNew", false, false },     // any other object: nothing
            };
            // Collects the objects whose copy went wrong, so an empty text means that all cases
            // hold and a failure names its culprits.
            std::string copied;
            for (const Case& c : cases) {
                // Emptied before each case, or the last one, which expects nothing, would find
                // what the list's copy left there.
                ClearScrap();
                page.Variables()[kFormFocusObject] = c.focus;
                page.OnCommand4();
                if ((GetScrapSize(kPictureType) > 0) != c.picture || (GetScrapSize(kPictureArrayType) > 0) != c.array)
                    copied += std::string(c.focus) + " ";
            }
            testsupport::ChildReport("copied", copied);
            // Pasted on the list: a new picture with the array settings it came with.
            page.Variables()[kFormFocusObject] = "bat_pl_list";
            // Copied anew, because the last case above left the clipboard empty.
            page.OnCommand4();
            // Queued before the paste, which opens this form. No values are given, so the form's
            // own proposals are accepted and can be read afterwards.
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bOK"));
            page.OnCommand5();
            // The last recorded form holds the proposals. The check for an empty record matters,
            // since back() on an empty container is undefined.
            const auto& rounds = DialogScript().FormRounds();
            testsupport::ChildReport("proposed", rounds.empty() ? std::string("none")
                                                                : rounds.back().at("vPictName") + "," +
                                                                      rounds.back().at("vCol") + "x" +
                                                                      rounds.back().at("vLine"));
            testsupport::ChildReport("count", int64_t(page.Editor().Library().GetCount()));
            // Read at the selected index, so this also expects the pasted picture to be the
            // selected one. It keeps the array flag and the 2x1 grid, but its approved flag is 0
            // where the copied picture had 1.
            const PictureArrayFields fields = EnsurePictureArrayRecord(
                page.Editor().Library().LoadItemOfType(page.GetSelectedIndex(), kPictureArrayType));
            testsupport::ChildReport("record", std::to_string(fields.approved) + "," + std::to_string(fields.array) +
                                                   "," + std::to_string(fields.columns) + "x" +
                                                   std::to_string(fields.rows));
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("copied"), "");
    EXPECT_EQ(run.Text("proposed"), "From ClipBoard,2x1");
    EXPECT_EQ(run.Int("count"), 2);
    EXPECT_EQ(run.Text("record"), "0,1,2x1") << "a clipboard picture is not approved for editing";
}

// Starts without any stored picture, so the list must be empty, show the new name, and be empty
// again after the deletion.
TEST_F(PictureLibraryPageCommandsTest, TheMethodEditorsListOfPicturesFollowsANewAndADeletedPicture)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Reads the list's names into one text, each ended by a semicolon. It acquires and
            // releases the list itself, so calling it leaves the outer hold unchanged.
            auto names = [] {
                void* list = TheObjectsLists().Acquire(ObjectList::Pictures);
                std::string out;
                for (void* item = gHierListServices.FirstItem(list); item; item = gHierListServices.NextItem(item)) {
                    // The first byte is the length and the characters follow it, so 256 bytes hold
                    // the longest possible text of 255.
                    uint8_t text[256];
                    gHierListServices.ItemText(item, text);
                    out += std::string(reinterpret_cast<char*>(text + 1), text[0]) + ";";
                }
                TheObjectsLists().Release(ObjectList::Pictures);
                return out;
            };
            // Held as a method editor holds it while the page changes the library.
            TheObjectsLists().Acquire(ObjectList::Pictures);
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            testsupport::ChildReport("before", names());
            // Both answers are queued before the round: first the page's form with the new button,
            // then the form asking for the picture's name.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bat_bNew"));
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", { { "vPictName", "Fresh" } }, "bOK"));
            page.RunRound();
            testsupport::ChildReport("added", names());
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bat_bDel"));
            // Deleting asks for confirmation, so this answer must be waiting when the round runs.
            DialogScript().Push(DialogScriptStep::Form("areyousur", {}, "OK"));
            page.RunRound();
            testsupport::ChildReport("deleted", names());
            // Given up only after the last reading, so one hold spans both changes; it pairs with
            // the Acquire made before the page was created.
            TheObjectsLists().Release(ObjectList::Pictures);
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("before"), "");
    EXPECT_NE(run.Text("added").find("Fresh"), std::string::npos) << run.Text("added");
    EXPECT_EQ(run.Text("deleted"), "");
}

} // namespace
