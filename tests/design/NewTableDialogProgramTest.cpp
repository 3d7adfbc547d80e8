// The import dialog's new table, on the program's real start: the user ticks "create"
// and names the table, the import makes it with a field per column and fills it, and
// the next run finds the table and its records.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "net/services/ImportExportServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace dbrun;
using NewTableDialogProgramTest = DatabaseRunFixture;

// The engine hands the name back as a Pascal string, its length in byte 0 and its text from byte
// 1. The buffer starts zeroed, so a name that is never filled in reads as empty.
std::string TableName(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

TEST_F(NewTableDialogProgramTest, TheDialogsNewTableIsMadeFilledAndKept)
{
    MakeStructure();
    const std::string path = (home.path() / "clients.txt").string();
    {
        // The inner block closes the stream, so the whole file is on disk before the child process
        // reads it. Tabs part the columns and a carriage return ends each row: two rows of two
        // columns, which is where the counts of 2 records and 2 fields below come from.
        std::ofstream out(path, std::ios::binary);
        out << "Ann\tOslo\rBo\tRiga\r";
    }
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // Both answers are queued before the import starts, because the dialog takes them
            // while RunImportEditor is still running.
            DialogScript().Push(DialogScriptStep::Form("", { { "ck_Create", "1" }, { "v_TableName", "Clients" } }, "b_OK"));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            testsupport::ChildReport("returned", gImportExportServices.RunImportEditor(path, nullptr, true));
            testsupport::ChildReport("ok", CurrentLanguageProcess().okCode != 0);
            testsupport::ChildReport("tables", int64_t(TableEntries().size()));
            // MakeStructure has already made table 1, so the dialog's table is expected as number
            // 2.
            testsupport::ChildReport("name", TableName(2));
            testsupport::ChildReport("selected", int64_t(SelectionRecords(2).size()));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_TRUE(run.Bool("returned"));
    EXPECT_TRUE(run.Bool("ok"));
    EXPECT_EQ(2, run.Int("tables"));
    EXPECT_EQ("Clients", run.Text("name"));
    EXPECT_EQ(2, run.Int("selected"));

    // A second process shares no memory with the first, so these counts can only come from what
    // the import left on disk.
    testsupport::ChildOutcome again = RunInNewProcess(
        [] {
            testsupport::ChildReport("tables", int64_t(TableEntries().size()));
            testsupport::ChildReport("records", int64_t(CountTableRecords(2)));
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(2)->fieldArray)));
        },
        ProgramLayers());
    ASSERT_TRUE(again.Bool("open"));
    EXPECT_EQ(2, again.Int("tables"));
    EXPECT_EQ(2, again.Int("records"));
    EXPECT_EQ(2, again.Int("fields"));
}

} // namespace
