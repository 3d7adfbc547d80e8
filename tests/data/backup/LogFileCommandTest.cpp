// SELECT LOG FILE typed as a method writes it: a path starts a new log there, the
// star and "*" leave the data without one, the user's cancel is no error, and a log
// the data does not allow raises error 91 with OK 0 and leaves no file.
#include "tests/language/commands/StructureFixture.h"

#include "data/backup/DataLog.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileDialogs.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/LanguageProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

class LogFileCommandTest : public StructureFixture {};

TEST_F(LogFileCommandTest, SelectLogFileStartsStopsAndTellsWhatWentWrong)
{
    MakeTables(kTables, {});
    std::vector<UpperLayer> layers = kGatewayLayers;
    layers.push_back({ StartDataLog, StopDataLog });
    const std::string log = (home.path() / "Typed.7QL").string();
    Run(
        [&] {
            gDataFileDialogs.Report = [](int16_t, int16_t, const std::string&) {};
            SetDataFileBackupState(true);
            struct Case {
                std::string line;
                int16_t error;
                std::string ok;
                bool open;
            };
            const std::vector<Case> cases = {
                { "SELECT LOG FILE(\"" + log + "\")", 0, "1", true },
                { "SELECT LOG FILE(*)", 0, "1", false },
                { "SELECT LOG FILE(\"" + log + "\")", 0, "1", true },
                { "SELECT LOG FILE(\"*\")", 0, "1", false },
                { "SELECT LOG FILE(\"\")", 0, "0", false }, // the dialog cancelled
            };
            DialogScript().Reset();
            for (const Case& c : cases) {
                EXPECT_EQ(RunTyped({ "CREATE RECORD([T])", c.line, "[T]Out := String(OK)" }), c.error) << c.line;
                EXPECT_EQ(Out(), c.ok) << c.line;
                EXPECT_EQ(DataLogOpen(), c.open) << c.line;
                UnloadRecord(1);
            }
            EXPECT_TRUE(std::filesystem::exists(log));
            // Data changed since its last backup takes no new log.
            SetDataFileBackupState(false);
            const std::string refused = (home.path() / "Refused.7QL").string();
            // The method's error carries the code as the language raises codes.
            EXPECT_EQ(RunTyped({ "SELECT LOG FILE(\"" + refused + "\")" }), -kLogNotAllowed);
            EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
            EXPECT_FALSE(DataLogOpen());
            EXPECT_FALSE(std::filesystem::exists(refused));
        },
        layers);
}

} // namespace
