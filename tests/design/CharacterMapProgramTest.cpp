// The default character maps from the Database Properties dialog of the started
// program: its export button opens the export map's editor (the service the common
// windows' start fills), a code typed there is kept in the default export map even
// when the properties are cancelled, and the map saved from the editor is the file's
// 256 bytes, read back here.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/DatabasePropertiesDialog.h"
#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "forms/windows/CharacterMaps.h"
#include "host/DialogProvider.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace dbrun;

class CharacterMapProgramTest : public DatabaseRunFixture {};

std::string sMapPath;

TEST_F(CharacterMapProgramTest, ThePropertiesExportButtonEditsAndSavesTheDefaultExportMap)
{
    MakeStructure();
    sMapPath = (home.path() / "out.map").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bExportMap"));
            DialogScript().Push(
                DialogScriptStep::Form("ExportASCIIMap", { { "listeASCII", "66" }, { "Code", "97" } }, "bSave"));
            DialogScript().Push(DialogScriptStep::Save(sMapPath));
            DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "Btncancel"));
            testsupport::ChildReport("accepted", OpenDatabaseProperties(0));
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            testsupport::ChildReport("mapped", int64_t(CharacterMap(true, true)[65]));
            testsupport::ChildReport("input", int64_t(CharacterMap(false, true)[65]));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_FALSE(run.Bool("accepted"));
    EXPECT_EQ(run.Int("pending"), 0) << "every dialog the script names was opened";
    EXPECT_EQ(run.Int("mapped"), 97) << "A is exported as a";
    EXPECT_EQ(run.Int("input"), 65) << "the input map is another";

    std::ifstream in(sMapPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(uint8_t(bytes[65]), 97);
    EXPECT_EQ(uint8_t(bytes[66]), 66);
}

// File > Export > Export Character Map..., chosen by clicks on the user environment's
// menu bar, edits the process's export map, which the next export writes every byte
// through; File > Import > Input Character Map... edits its input map, which the import
// reads every byte through before it finds the delimiters. A new run reads the records
// the import stored.
constexpr int16_t kRuntimeFileMenu = 1700;
constexpr int kImportRow = 4, kExportRow = 5;

void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

TEST_F(CharacterMapProgramTest, TheProcessMapsFromTheMenusGoIntoExportAndImport)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    sMapPath = (home.path() / "names.txt").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "abc", "ba" }));
            DialogScript().Reset();
            settled::sPhases = {
                // Row 98 is code 97: "a" goes out as "Z".
                [] {
                    DialogScript().Push(
                        DialogScriptStep::Form("ExportASCIIMap", { { "listeASCII", "98" }, { "Code", "90" } }, "bOK"));
                    testsupport::ChildReport("export map menu",
                                             menuclicks::ChooseMenuItem(kRuntimeFileMenu, kExportRow, 174, 3));
                },
                [] {
                    DialogScript().Push(DialogScriptStep::Form("", {}, "b_AddAll"));
                    DialogScript().Push(DialogScriptStep::Form("", {}, "b_Browse"));
                    DialogScript().Push(DialogScriptStep::Save(sMapPath));
                    DialogScript().Push(DialogScriptStep::Form("", {}, "b_OK"));
                    testsupport::ChildReport("export menu",
                                             menuclicks::ChooseMenuItem(kRuntimeFileMenu, kExportRow, 174, 1));
                },
                // "Z" comes in as "q".
                [] {
                    std::ifstream in(sMapPath, std::ios::binary);
                    testsupport::ChildReport(
                        "exported", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
                    DialogScript().Push(
                        DialogScriptStep::Form("InputASCIIMap", { { "listeASCII", "91" }, { "Code", "113" } }, "bOK"));
                    testsupport::ChildReport("input map menu",
                                             menuclicks::ChooseMenuItem(kRuntimeFileMenu, kImportRow, 173, 3));
                },
                [] {
                    DialogScript().Push(DialogScriptStep::Open({ sMapPath }));
                    DialogScript().Push(DialogScriptStep::Form("", {}, "b_OK"));
                    testsupport::ChildReport("import menu",
                                             menuclicks::ChooseMenuItem(kRuntimeFileMenu, kImportRow, 173, 1));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("default export map", int64_t(CharacterMap(true, true)[97]));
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
    ASSERT_EQ(run.Int("steps"), 5) << "every step was given";
    for (const char* menu : { "export map menu", "export menu", "input map menu", "import menu" })
        EXPECT_TRUE(run.Bool(menu)) << menu;
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Int("pending"), 0) << "every dialog the script names was opened";
    EXPECT_EQ(run.Text("exported"), "Zbc\r\nbZ\r\n");
    EXPECT_EQ(run.Int("default export map"), 97) << "the process's map, not the database's";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += listroad::StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "abc ba qbc bq ");
}

} // namespace
