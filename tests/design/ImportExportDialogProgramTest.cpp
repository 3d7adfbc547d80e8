// Export and import the way a user goes in the running program: in the user
// environment, File > Export > Export Data... (chosen by clicks on the menu bar and its
// submenu) opens the export dialog on the shipped form "Export"; its rounds add every
// field, ask for the file and accept, and the selection goes out as delimited text.
// File > Import > Import Data... reads that file back through the import dialog, and
// a new run of the program finds the imported records in the data file. The same
// dialogs also run on the headless screen, where the user's clicks on their buttons
// answer them.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "tests/forms/fixtures/DialogTurns.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "framework/graphics/VOffscreenPainter.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/VMenuBar.h"
#include "app/services/MenuBarServices.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "host/Menus.h"
#include "language/runtime/FieldConversion.h"
#include "net/services/ImportExportServices.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using listroad::StoredName;

constexpr int16_t kRuntimeFileMenu = 1700;

using settled::sPhases;
std::string sFolder;

// Item `row` (from 0) of the File menu is the submenu whose first item is chosen.
bool ChooseFileSubmenuItem(int16_t submenu, int row)
{
    return menuclicks::ChooseMenuItem(kRuntimeFileMenu, row + 1, submenu, 1);
}

void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

DialogScriptStep Round(DialogVariables variables, const std::string& button)
{
    return DialogScriptStep::Form("", std::move(variables), button);
}

std::string DocumentText()
{
    std::ifstream in(sFolder + "/names.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "+" when the File menu can be chosen, "-" when it is dimmed.
std::string FileMenuState()
{
    TbMenu* file = TbMenuFindById(kRuntimeFileMenu);
    return file && TbMenuItemIsEnabled(file, 0) ? "+" : "-";
}

// The dialogs answered by the script; the File menu's state noted at each form round.
struct MenuNotingDialogs : ReportingDialogs {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        if (name == "Import" || name == "Export")
            menus += FileMenuState();
        return ReportingDialogs::RunForm(name, v);
    }
    std::string menus;
};

using ImportExportDialogProgramTest = DatabaseRunFixture;

TEST_F(ImportExportDialogProgramTest, TheSelectionGoesOutThroughTheExportDialogAndComesBackThroughTheImport)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static MenuNotingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                // Export: every field, the file asked for by Browse, OK.
                [] {
                    DialogScript().Push(Round({}, "b_AddAll"));
                    DialogScript().Push(Round({}, "b_Browse"));
                    DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
                    DialogScript().Push(Round({}, "b_OK"));
                    testsupport::ChildReport("export menu", ChooseFileSubmenuItem(174, 4));
                },
                // Import: the file chosen, its columns bound to the fields in order, OK.
                [] {
                    testsupport::ChildReport("exported", DocumentText());
                    testsupport::ChildReport("record delimiter", DialogScript().LastFormVariables().count("v_EndRec")
                                                                     ? DialogScript().LastFormVariables().at("v_EndRec")
                                                                     : std::string("none"));
                    testsupport::ChildReport("export columns", DialogScript().LastFormVariables().count("v_Columns")
                                                                   ? DialogScript().LastFormVariables().at("v_Columns")
                                                                   : std::string("none"));
                    DialogScript().Push(DialogScriptStep::Open({ sFolder + "/names.txt" }));
                    DialogScript().Push(Round({}, "b_OK"));
                    testsupport::ChildReport("import menu", ChooseFileSubmenuItem(173, 3));
                },
                [] {
                    testsupport::ChildReport("import form", DialogScript().LastFormName());
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("menus", spy.menus + " " + FileMenuState());
                    ControlQ();
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3) << "every step was given";
    EXPECT_TRUE(run.Bool("export menu"));
    EXPECT_TRUE(run.Bool("import menu"));
    EXPECT_EQ(run.Text("alert"), "") << "nothing was refused";
    EXPECT_EQ(run.Text("export columns"), "Name");
    EXPECT_EQ(run.Text("exported"), "r00\r\nr01\r\nr02\r\n") << "the platform's line ends";
    EXPECT_EQ(run.Text("record delimiter"), "13 10") << "decimal codes, the settings' first display";
    EXPECT_EQ(run.Text("import form"), "Import");
    EXPECT_EQ(run.Int("pending"), 0) << "every answer was taken";
    EXPECT_EQ(run.Text("menus"), "---- +") << "dimmed while a dialog is up, enabled after";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "r00 r01 r02 r00 r01 r02 ");
}

// The dialogs on the headless screen, answered by clicks: a dialog opens one window
// for its life, where each turn the next button of the list is clicked.
formtest::ScriptedMouse* gMouse = nullptr;
std::vector<std::string> gButtons;
size_t gNextButton = 0;
std::string gWindowsShown;

void ClickNextButtonOf(DialogHandle dialog, TbWindow* w)
{
    if (gNextButton >= gButtons.size())
        return;
    const std::string& button = gButtons[gNextButton++];
    // The save dialog Browse opens is answered by the script (a step waiting before
    // the opening would answer the whole dialog).
    if (button == "b_Browse")
        DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
    TbRect r {};
    GetDialogObjectRect(dialog, button.c_str(), &r);
    TbRectOffset(&r, w->bounds.left, w->bounds.top);
    gMouse->Click(int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0, 30);
}

TEST_F(ImportExportDialogProgramTest, TheDialogsOnTheScreenTakeTheUsersClicks)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "a1", "b2" }));
            SelectAllRecords(1);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                gWindowsShown += std::string(reinterpret_cast<const char*>(request.title + 1), request.title[0]) + ";";
                return window;
            });
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int turn) {
                if (turn == 1 && w->title[0] == 6 && std::memcmp(w->title + 1, "Import", 6) == 0) {
                    // The name a new table would take: the structure's next table.
                    Handle h = GetDialogTextHandle(dialog, "v_TableName");
                    testsupport::ChildReport("new table", h ? std::string(*h, size_t(TbHandleGetSize(h))) : "");
                    if (h)
                        TbHandleDispose(h);
                }
                ClickNextButtonOf(dialog, w);
            });
            ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
            // Export Data...: Add All, Browse (the save dialog answered by the script), OK.
            gButtons = { "b_AddAll", "b_Browse", "b_OK" };
            TheMenuBarServices().runImportExport(174, 1);
            testsupport::ChildReport("exported", DocumentText());
            // Import Data...: the file chosen, OK.
            gButtons = { "b_OK" };
            gNextButton = 0;
            DialogScript().Push(DialogScriptStep::Open({ sFolder + "/names.txt" }));
            TheMenuBarServices().runImportExport(173, 1);
            testsupport::ChildReport("windows", gWindowsShown);
            testsupport::ChildReport("clicked", int64_t(gNextButton));
            testsupport::ChildReport("turns", int64_t(turns.Count()));
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("exported"), "a1\r\nb2\r\n");
    EXPECT_EQ(run.Text("windows"), "Export;Import;") << "one window a dialog";
    EXPECT_EQ(run.Text("new table"), "Table2");
    EXPECT_EQ(run.Int("clicked"), 1);
    EXPECT_EQ(run.Int("turns"), 4) << "three in the export's window, one in the import's";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "a1 b2 a1 b2 ");
}

// The area of the export dialog on the headless screen: the column of a fixed-width
// export is drawn as a view over the preview, the user drags its right border three
// characters wider, and the file written then holds the wider column.
testsupport::PresentedScreens* gScreens = nullptr;
struct AreaWindow {
    TbPoint origin {};
    TbRect area {};
};
std::vector<AreaWindow> gAreaWindows;
// The screens shown when the drag's turn and OK's were played.
size_t gDragScreen = 0, gOkScreen = 0;
int32_t gDragBy = 0;
int32_t gColumnWidth = 0; // the view's width before the drag

// The width of "m" in the area's font, as the area measures it.
double AreaCharWidth()
{
    VOffscreenPainter p(16, 16, 32);
    p.Begin();
    p.SetFontNameAnsi("courier");
    p.SetFontSize(12, false);
    const double w = p.GetCharsWidth("m", 1, kCharSetMac);
    p.End();
    return w;
}

// Where the view's colour ends along a line of the strip between the names and the
// length boxes (its right border), in screen k of the dialog's window: -1 when that
// screen does not show the view.
int64_t BorderSeen(const AreaWindow& window, size_t k)
{
    cairo_surface_t* s = gScreens->Shown(k);
    if (!s)
        return -1;
    const int y = window.origin.v + window.area.top + 19;
    const int x0 = window.origin.h + window.area.left;
    // Right of the column's kind icon.
    const uint32_t view = testsupport::ColorAt(s, x0 + 24, y);
    if (view == testsupport::ColorAt(s, x0 + 24, window.origin.v + window.area.bottom - 4))
        return -1; // the grid's colour: no view drawn there
    int x = x0 + 24;
    while (x < window.origin.h + window.area.right && testsupport::ColorAt(s, x, y) == view)
        ++x;
    return x - x0;
}

TEST_F(ImportExportDialogProgramTest, AColumnsBorderDraggedInTheAreaWidensTheFixedWidthExport)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "a1", "b2" }));
            SelectAllRecords(1);
            ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
            // A first export, answered by the script, makes it fixed width with every
            // field; the process keeps what was accepted.
            DialogScript().Push(Round({ { "a_Format", "2" } }, "a_Format"));
            DialogScript().Push(Round({}, "b_AddAll"));
            DialogScript().Push(Round({}, "b_Browse"));
            DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
            DialogScript().Push(Round({}, "b_OK"));
            TheMenuBarServices().runImportExport(174, 1);
            testsupport::ChildReport("first", DocumentText());

            // The second on the screen: the right border of the column dragged, then OK.
            const double cw = AreaCharWidth();
            gDragBy = int32_t(3 * cw + cw / 2);
            gColumnWidth = int32_t(cw * 20) + 8;
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            testsupport::PresentedScreens screens;
            gScreens = &screens;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr) {
                    AreaWindow shown;
                    shown.origin = TbPoint { w->bounds.top, w->bounds.left };
                    GetDialogObjectRect(request.dialog, "ExportView", &shown.area);
                    gAreaWindows.push_back(shown);
                }
                return window;
            });
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int turn) {
                if (gAreaWindows.empty())
                    return;
                const AreaWindow& shown = gAreaWindows.back();
                if (turn == 1) {
                    // Down on the view's right border, moved, released: the display's
                    // own mouse events.
                    gDragScreen = gScreens->Count();
                    const int h = w->bounds.left + shown.area.left + gColumnWidth - 2;
                    const int v = w->bounds.top + shown.area.top + 10;
                    testsupport::InjectMotion(h, v);
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, h, v);
                    testsupport::InjectMotion(h + gDragBy / 2, v, SDL_BUTTON_LMASK);
                    testsupport::InjectMotion(h + gDragBy, v, SDL_BUTTON_LMASK);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, h + gDragBy, v);
                } else if (turn == 2) {
                    // The run asks for the file (a settings stream never names one);
                    // the script answers the save dialog.
                    gOkScreen = gScreens->Count();
                    DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
                    TbRect r {};
                    GetDialogObjectRect(dialog, "b_OK", &r);
                    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
                }
            });
            TheMenuBarServices().runImportExport(174, 1);
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("windows", int64_t(gAreaWindows.size()));
            testsupport::ChildReport("second", DocumentText());
            testsupport::ChildReport("turns", int64_t(turns.Count()));
            if (!gAreaWindows.empty()) {
                // The screen the user saw when the turn's act began.
                auto border = [&](size_t at) { return at == 0 ? -1 : BorderSeen(gAreaWindows[0], at - 1); };
                testsupport::ChildReport("border before", border(gDragScreen));
                testsupport::ChildReport("border after", border(gOkScreen));
            }
            testsupport::ChildReport("drag", int64_t(gDragBy));
            testsupport::ChildReport("width", int64_t(gColumnWidth));
            testsupport::ChildReport("widened", int64_t(int32_t(cw * 23) + 8));
            gScreens = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("first"), "a1" + std::string(18, ' ') + "\r\nb2" + std::string(18, ' ') + "\r\n");
    EXPECT_EQ(run.Int("windows"), 1) << "the dialog's one window";
    EXPECT_EQ(run.Int("turns"), 2) << "the drag's turn, then OK";
    EXPECT_EQ(run.Text("second"), "a1" + std::string(21, ' ') + "\r\nb2" + std::string(21, ' ') + "\r\n")
        << "three characters wider";
    // On the screen: the view is drawn to its right border, which moved right with the
    // mouse to the last whole character it passed.
    EXPECT_EQ(run.Int("border before"), run.Int("width") - 1);
    EXPECT_EQ(run.Int("border after"), run.Int("widened") - 1);
    EXPECT_GT(run.Int("drag"), run.Int("widened") - run.Int("width"));
}

// A column's name clicked in the area selects it; the Delete key the user types then
// takes the column out of the export, and the file holds the other one only (the
// records have a name and no code).
TEST_F(ImportExportDialogProgramTest, TheDeleteKeyRemovesTheColumnSelectedInTheArea)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Code", kFieldAlpha, 20, 0 } });
    sFolder = home.path().string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "a1", "b2" }));
            SelectAllRecords(1);
            ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
            // The first export, answered by the script, takes both fields; the process
            // keeps the columns accepted.
            DialogScript().Push(Round({}, "b_AddAll"));
            DialogScript().Push(Round({}, "b_Browse"));
            DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
            DialogScript().Push(Round({}, "b_OK"));
            TheMenuBarServices().runImportExport(174, 1);
            testsupport::ChildReport("first", DocumentText());

            RunFormDialogsOnHeadlessScreen(true);
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int turn) {
                TbRect area {};
                GetDialogObjectRect(dialog, "ExportView", &area);
                if (turn == 1) {
                    // On the second column's name (each view is 100 wide).
                    testsupport::InjectClick(w->bounds.left + area.left + 140, w->bounds.top + area.top + 10);
                } else if (turn == 2) {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_DELETE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_DELETE);
                    DialogScript().Push(DialogScriptStep::Save(sFolder + "/names.txt"));
                    TbRect r {};
                    GetDialogObjectRect(dialog, "b_OK", &r);
                    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
                }
            });
            TheMenuBarServices().runImportExport(174, 1);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("turns", int64_t(turns.Count()));
            testsupport::ChildReport("second", DocumentText());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("first"), "a1\t\r\nb2\t\r\n");
    EXPECT_EQ(run.Int("turns"), 2) << "the selection's turn, then the key and OK";
    EXPECT_EQ(run.Text("second"), "a1\r\nb2\r\n") << "the code's column is gone";
}

// The date format chosen in the export dialog's pop-up reaches the file, and the
// settings BLOB the dialog wrote keeps it: the export command with the BLOB and the
// asterisk (the dialog shown on it, its answers scripted) and, in a new process, the
// same command with the BLOB alone (no dialog).
std::string sBlobFile;

TEST_F(ImportExportDialogProgramTest, TheDateFormatOfThePopUpReachesTheFileAndStaysInTheSettingsBlob)
{
    MakeStructure({ { "Born", kFieldDateValue, 0, 0 } });
    sFolder = home.path().string();
    sBlobFile = (home.path() / "settings.blob").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (int16_t year : { 2004, 1999 }) {
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeDate(5, 3, year)));
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            // Every field, then the fourth date format ("MM/DD/YY" in two digits) for the
            // selected column, then OK.
            DialogScript().Push(Round({}, "b_AddAll"));
            DialogScript().Push(Round({ { "a_FormDate", "4" } }, "a_FormDate"));
            DialogScript().Push(Round({}, "b_OK"));
            Handle blob = TbHandleNew(0);
            gImportExportServices.RunExportEditor(sFolder + "/dialog.txt", blob, true);
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            std::ofstream(sBlobFile, std::ios::binary).write(*blob, TbHandleGetSize(blob));
            TbHandleDispose(blob);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("pending"), 0) << "every answer was taken";
    std::ifstream dialogFile(home.path() / "dialog.txt", std::ios::binary);
    const std::string dialogText((std::istreambuf_iterator<char>(dialogFile)), {});
    EXPECT_EQ(dialogText, "03/05/04\r\n03/05/99\r\n") << "the format the pop-up chose";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::ifstream in(sBlobFile, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            Handle blob = TbHandleNew(int32_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(*blob, bytes.data(), bytes.size());
            SelectAllRecords(1);
            gImportExportServices.RunExportEditor(sFolder + "/again.txt", blob, false);
            TbHandleDispose(blob);
        },
        ProgramLayers());
    std::ifstream againFile(home.path() / "again.txt", std::ios::binary);
    const std::string again((std::istreambuf_iterator<char>(againFile)), {});
    EXPECT_EQ(again, dialogText) << "the BLOB holds the format for the next run";
}

} // namespace
