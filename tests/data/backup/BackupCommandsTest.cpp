// The backup commands typed as a method: BACKUP runs a backup in its own process and
// waits for it, OK telling how it ended; GET BACKUP INFORMATION and GET RESTORE INFORMATION fill their two
// variables by selector and do nothing without exactly three parameters. The archive
// the method made restores.
#include "tests/language/commands/StructureFixture.h"

#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "engine/database/DataFile.h"
#include "engine/records/RecordImage.h"
#include "engine/services/DataFileDialogServices.h"
#include "host/DialogProvider.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Clock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace structtest;

// Runs typed language lines against a made database, with the data log and backup layers added to
// the gateway ones, and compares the text each case leaves in [T]Out. A case creates a record,
// writes its result into the field declared here, and Out reads the bytes from the record in
// memory, so nothing needs saving first. The cases share one run: BACKUP comes first because the
// later GET BACKUP INFORMATION cases read the status and date it left. Once the run has returned,
// the archive is restored into a new folder.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

// Gives "(none)" when table 1 has no record in memory or field 1 cannot be read, so a record that
// was never created is not taken for an empty text.
std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

class BackupCommandsTest : public StructureFixture {};

TEST_F(BackupCommandsTest, BackupFromAMethodWritesAnArchiveThatRestoresAndTheInfoCommandsTellIt)
{
    MakeTables(kTables, {});
    // A copy of the shared list, so the two layers added below stay with this test.
    std::vector<UpperLayer> layers = kGatewayLayers;
    layers.push_back({ StartDataLog, StopDataLog });
    layers.push_back({ StartBackup, StopBackup });
    const fs::path saves = home.path() / "saves";
    const fs::path archive = saves / "Base[0001].9BK";
    Run(
        [&] {
            gDataFileDialogs.Report = [](int16_t, int16_t, const std::string&) {};
            TheBackupSettings().DestinationFolder = saves.string() + "/";
            ASSERT_EQ(0, SaveBackupSettings());
            struct Case {
                std::vector<std::string> lines;
                std::string out;
            };
            TbDateTimeRecord today {};
            TbClockToDateRecord(TbClockGet(), &today);
            // A preset value tells writing from leaving alone: vT goes from "x" to empty when the
            // command fills it, while vS stays 7 when the command does nothing.
            const std::vector<Case> cases = {
                { { "BACKUP", "[T]Out := String(OK)" }, "1" },
                { { "DECLARE LONG(vS)", "DECLARE TEXT(vT)", "vT := \"x\"", "GET BACKUP INFORMATION(2; vS; vT)",
                    "[T]Out := String(vS) + \"/\" + vT" },
                  "0/" },
                { { "DECLARE DATE(vD)", "DECLARE TIME(vH)", "GET BACKUP INFORMATION(0; vD; vH)",
                    "[T]Out := String(Year of(vD)) + \"-\" + String(Month of(vD)) + \"-\" + String(Day of(vD))" },
                  std::to_string(today.year) + "-" + std::to_string(today.month) + "-" + std::to_string(today.day) },
                // Two parameters, or an unknown selector: nothing changes.
                { { "DECLARE LONG(vS)", "vS := 7", "GET BACKUP INFORMATION(2; vS)", "[T]Out := String(vS)" }, "7" },
                { { "DECLARE LONG(vS)", "DECLARE TEXT(vT)", "vS := 7", "GET BACKUP INFORMATION(1; vS; vT)", "[T]Out := String(vS)" }, "7" },
                { { "DECLARE LONG(vS)", "DECLARE TEXT(vT)", "vS := 7", "vT := \"x\"", "GET RESTORE INFORMATION(2; vS; vT)",
                    "[T]Out := String(vS) + \"/\" + vT" },
                  "0/" },
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.lines.back());
                std::vector<std::string> lines = { "CREATE RECORD([T])" };
                lines.insert(lines.end(), c.lines.begin(), c.lines.end());
                EXPECT_EQ(0, RunTyped(lines));
                EXPECT_EQ(c.out, Out());
                // Lets go of the record, so that the next case starts with its own.
                UnloadRecord(1);
            }
            // One case out of the six makes a backup, so the counter has moved from 0 to 1.
            EXPECT_EQ(1, TheBackupSettings().CurrentBackupSet);
            // 918: the open-database chooser's result, here its cancel.
            DialogScript().Reset();
            // The script was reset and no step pushed, so the chooser finds no answer waiting,
            // which counts as a cancel.
            CommandBody choose = SelectCommandBody(918);
            ASSERT_NE(nullptr, choose);
            LanguageValue result;
            CommandCall call;
            call.number = 918;
            call.result = &result;
            choose(call);
            EXPECT_EQ(1.0, result.Real());
            // A database without backup settings: nobody would take the request up.
            DisposeBackupSettings();
            // The lines still run without a language error; the refusal shows in OK alone, which
            // is 0.
            EXPECT_EQ(0, RunTyped({ "CREATE RECORD([T])", "BACKUP", "[T]Out := String(OK)" }));
            EXPECT_EQ("0", Out());
            UnloadRecord(1);
        },
        layers);
    ASSERT_TRUE(fs::exists(archive));
    const fs::path restored = home.path() / "restored";
    fs::create_directories(restored);
    ASSERT_EQ(0, RestoreBackupSet(archive.string(), restored.string() + "/"));
    EXPECT_TRUE(fs::exists(restored / "Base.7QD"));
}

} // namespace
