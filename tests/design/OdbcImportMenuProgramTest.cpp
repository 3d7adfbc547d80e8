// The ODBC import and export the way a user goes: in the user environment, File >
// Import > Import from ODBC (chosen by clicks on the menu bar and its submenu) asks for
// the data source in the login form, then opens the import dialog, where the outside
// table is chosen in its pop-up and OK imports its rows; File > Export > Export to ODBC
// sends the imported selection into a second outside table the same way. Menus stay
// dimmed while the dialogs are up; a new run of the program finds the records in the
// data file, and SQLite finds the exported rows.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/net/odbc/OdbcFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DialogArrays.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "framework/windows/VMenuBar.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using listroad::StoredName;
using settled::sPhases;

constexpr int16_t kRuntimeFileMenu = 1700;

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

std::string FileMenuState()
{
    TbMenu* file = TbMenuFindById(kRuntimeFileMenu);
    return file && TbMenuItemIsEnabled(file, 0) ? "+" : "-";
}

// The forms answered by the script, the logins and the editor dialogs noted with the
// File menu's state; at its first round an editor dialog's table pop-up is answered
// with the element of its table ("people" to import, "copy" to export, where every
// field is added), then OK.
struct NotingDialogs : ReportingDialogs {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        if (name == "OdbcLogin" || name == "Import" || name == "Export")
            forms += name + FileMenuState() + " ";
        if ((name == "Import" || name == "Export") && chosen.find(name) == std::string::npos) {
            chosen += name;
            const std::vector<std::string> items = SplitDialogArray(v["a_TableName.items"]);
            tables += name + ":" + JoinDialogArray(items) + " ";
            const auto table = std::find(items.begin(), items.end(), name == "Import" ? "people" : "copy");
            if (table != items.end()) {
                DialogScript().Push(Round({ { "a_TableName", std::to_string(table - items.begin() + 1) } }, "a_TableName"));
                if (name == "Export")
                    DialogScript().Push(Round({}, "b_AddAll"));
                DialogScript().Push(Round({}, "b_OK"));
            }
        }
        return ReportingDialogs::RunForm(name, v);
    }
    std::string forms;
    std::string tables;
    std::string chosen;
};

std::vector<std::string> Sqlite(const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    char* error = nullptr;
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row += (i ? "/" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    if (sqlite3_open(odbctest::DatabaseFile().c_str(), &db) != SQLITE_OK
        || sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

using OdbcImportMenuProgramTest = DatabaseRunFixture;

TEST_F(OdbcImportMenuProgramTest, TheMenusOdbcImportAndExportAskTheDataSourceAndTheTableAndTheRowsStay)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    std::filesystem::remove(odbctest::DatabaseFile(), ec);
    Sqlite("CREATE TABLE people (name TEXT, city TEXT);"
           "INSERT INTO people VALUES ('Ann', 'Oslo'), ('O''Brien', 'Cork'), ('Cy', 'Lima');"
           "CREATE TABLE other (x TEXT); CREATE TABLE copy (name TEXT, city TEXT)");
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "City", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static NotingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                // The login form: the data source it offers first, OK. The import
                // dialog's rounds are given once it shows the tables.
                [] {
                    DialogScript().Push(Round({ { "vSource", "SevenQ" } }, "bOK"));
                    testsupport::ChildReport("import menu", menuclicks::ChooseMenuItem(kRuntimeFileMenu, 4, 173, 2));
                },
                // Export from ODBC: the data source asked for again, "copy" chosen.
                [] {
                    DialogScript().Push(Round({ { "vSource", "SevenQ" } }, "bOK"));
                    testsupport::ChildReport("export menu", menuclicks::ChooseMenuItem(kRuntimeFileMenu, 5, 174, 2));
                },
                [] {
                    testsupport::ChildReport("forms", spy.forms + FileMenuState());
                    testsupport::ChildReport("tables", spy.tables);
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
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
    EXPECT_TRUE(run.Bool("import menu"));
    EXPECT_TRUE(run.Bool("export menu"));
    EXPECT_EQ(run.Text("alert"), "") << "nothing was refused";
    EXPECT_NE(run.Text("tables").find("people"), std::string::npos) << run.Text("tables");
    EXPECT_NE(run.Text("tables").find("other"), std::string::npos) << run.Text("tables");
    EXPECT_EQ(run.Text("forms"), "OdbcLogin- Import- Import- OdbcLogin- Export- Export- Export- +")
        << "the logins and the editor dialogs' rounds over dimmed menus; enabled after";
    EXPECT_EQ((std::vector<std::string> { "Ann/Oslo", "Cy/Lima", "O'Brien/Cork" }),
              Sqlite("SELECT name, city FROM copy ORDER BY name"));
    EXPECT_EQ(run.Int("pending"), 0) << "every answer was taken";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string rows;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            rows += StoredName(SelectedRecordNumber(i, 1)) + "/" + StoredName(SelectedRecordNumber(i, 1), 2) + " ";
        testsupport::ChildReport("rows", rows);
    });
    EXPECT_EQ(next.Text("rows"), "Ann/Oslo O'Brien/Cork Cy/Lima ");
}

} // namespace
