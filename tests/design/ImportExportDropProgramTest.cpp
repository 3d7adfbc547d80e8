// A field dragged from the export dialog's field pop-up onto its column area, the way a
// user does it on the headless screen: the press on "l_Fields", the mouse moved onto
// the area left of the one column there, released, in the dialog's one window. The
// drop ends the dialog's turn at the area, the field's column goes in where it was
// dropped, and the file written holds it there. In the import dialog the field dropped on a column takes that column's
// values, which a new run finds in the records.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/forms/fixtures/DialogTurns.h"
#include "tests/support/InjectedInput.h"

#include "app/services/MenuBarServices.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "host/DialogProvider.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace dbrun;

std::string sFolder;
int sRounds = 0;

std::string Exported()
{
    std::ifstream in(sFolder + "/names.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TbPoint Centre(DialogHandle dialog, const char* object, const TbWindow* w)
{
    TbRect r {};
    GetDialogObjectRect(dialog, object, &r);
    return TbPoint { int16_t(w->bounds.top + (r.top + r.bottom) / 2), int16_t(w->bounds.left + (r.left + r.right) / 2) };
}

// The press on `from`, a move there and on to (h, v) with the button held, the release:
// a drag as the user's mouse makes it.
void DragTo(TbPoint from, int h, int v)
{
    testsupport::InjectMotion(from.h, from.v);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, from.h, from.v);
    testsupport::InjectMotion(from.h + 8, from.v + 8, SDL_BUTTON_LMASK);
    testsupport::InjectMotion(h, v, SDL_BUTTON_LMASK);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, h, v);
}

using ImportExportDropProgramTest = DatabaseRunFixture;

TEST_F(ImportExportDropProgramTest, AFieldDroppedOnTheColumnAreaIsExportedWhereItWasDropped)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Code", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "a1", "b2" }));
            SelectAllRecords(1);
            ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
            // A first export, answered by the script, takes the code alone (the pop-up's
            // third line); the process keeps the columns accepted.
            DialogScript().Push(DialogScriptStep::Form("", { { "l_Fields", "3" } }, "l_Fields"));
            DialogScript().Push(DialogScriptStep::Form("", {}, "b_Browse"));
            DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
            DialogScript().Push(DialogScriptStep::Form("", {}, "b_OK"));
            TheMenuBarServices().runImportExport(174, 1);
            testsupport::ChildReport("first", Exported());

            // The second on the screen: the pop-up shows the name (its first field);
            // it is pressed, dragged onto the area's left end and released there.
            RunFormDialogsOnHeadlessScreen(true);
            sRounds = 0;
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int) {
                if (++sRounds > 2)
                    return;
                if (sRounds == 1) {
                    const TbPoint from = Centre(dialog, "l_Fields", w);
                    TbRect area {};
                    GetDialogObjectRect(dialog, "ExportView", &area);
                    const int h = w->bounds.left + area.left + 12, v = w->bounds.top + area.top + 10;
                    DragTo(from, h, v);
                } else {
                    DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
                    const TbPoint ok = Centre(dialog, "b_OK", w);
                    testsupport::InjectClick(ok.h, ok.v);
                }
            });
            TheMenuBarServices().runImportExport(174, 1);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(sRounds));
            testsupport::ChildReport("second", Exported());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("first"), "\r\n\r\n") << "the code alone, which the records leave empty";
    EXPECT_EQ(run.Int("rounds"), 2) << "the drop's turn, then OK";
    EXPECT_EQ(run.Text("second"), "a1\t\r\nb2\t\r\n") << "the name went in before the code";
}

// The import's columns are bound to the fields in order; the name dropped on the
// second column binds it there instead, and the second values become the names.
TEST_F(ImportExportDropProgramTest, AFieldDroppedOnAnImportColumnTakesThatColumnsValues)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Code", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    {
        std::ofstream out(sFolder + "/pairs.txt", std::ios::binary);
        out << "x1\ta1\rx2\tb2\r";
    }
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
            RunFormDialogsOnHeadlessScreen(true);
            sRounds = 0;
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int) {
                if (++sRounds > 2)
                    return;
                if (sRounds == 1) {
                    // Each column's view is 100 wide: 150 lies on the second.
                    const TbPoint from = Centre(dialog, "l_Fields", w);
                    TbRect area {};
                    GetDialogObjectRect(dialog, "ImportView", &area);
                    const int h = w->bounds.left + area.left + 150, v = w->bounds.top + area.top + 10;
                    DragTo(from, h, v);
                } else {
                    const TbPoint ok = Centre(dialog, "b_OK", w);
                    testsupport::InjectClick(ok.h, ok.v);
                }
            });
            DialogScript().Push(DialogScriptStep::Open({ sFolder + "/pairs.txt" }));
            TheMenuBarServices().runImportExport(173, 1);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(sRounds));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Int("rounds"), 2) << "the drop's turn, then OK";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names, codes;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i) {
            names += listroad::StoredName(SelectedRecordNumber(i, 1)) + " ";
            codes += listroad::StoredName(SelectedRecordNumber(i, 1), 2) + " ";
        }
        testsupport::ChildReport("names", names);
        testsupport::ChildReport("codes", codes);
    });
    EXPECT_EQ(next.Text("names"), "a1 b2 ") << "the names from the second column";
    EXPECT_EQ(next.Text("codes").find('x'), std::string::npos) << "the first column went nowhere: "
                                                                  << next.Text("codes");
}

} // namespace
