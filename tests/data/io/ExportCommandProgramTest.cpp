// The export command of a method, the way the built 7q runs it: a structure whose "On
// Startup" method imports a text file, selects every record and exports them with
// EXPORT DATA and an empty BLOB (no dialog: every exportable field, the default
// delimited format). Gnumeric's ssconvert reads the file back with the cells.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;

constexpr int16_t kCmdAllRecords = 47, kCmdImportText = 168, kCmdDeclareBlob = 604, kCmdExportData = 666;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using ExportCommandProgramTest = StartupMethodProgramTest;

TEST_F(ExportCommandProgramTest, AnExportWithAnEmptyBlobWritesEveryFieldThatASpreadsheetReadsBack)
{
    ASSERT_EQ(0, std::system("command -v ssconvert >/dev/null")) << "ssconvert is missing (scripts/setup installs gnumeric)";
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Price", kFieldRealValue, 0, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    {
        std::ofstream in(home.path() / "in.txt", std::ios::binary);
        in << "Ann\t3.5\t12\rCy\t-0.25\t-3\r";
    }
    AddStartupMethod({ Line("", kCmdDeclareBlob, { V("vSettings") }), Line("", kCmdImportText, { S("in.txt") }),
                       Line("", kCmdAllRecords, {}), Line("", kCmdExportData, { S("out.txt"), V("vSettings") }),
                       Line("", kCmdQuit, {}) });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure }, {});
    ASSERT_EQ(0, program.Finish()) << program.Errors();
    const fs::path out = home.path() / "out.txt";
    ASSERT_TRUE(fs::exists(out)) << program.Errors();

    const fs::path csv = home.path() / "out.csv";
    const std::string command = "HOME='" + home.path().string() + "' ssconvert --import-type=Gnumeric_stf:stf_csvtab"
        + " --export-type=Gnumeric_stf:stf_csv '" + out.string() + "' '" + csv.string() + "' >'"
        + (home.path() / "ssconvert.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(home.path() / "ssconvert.log");
    std::vector<std::string> rows;
    std::istringstream lines(Read(csv));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            rows.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string> { "Ann,3.5,12", "Cy,-0.25,-3" }), rows) << Read(out);
}

} // namespace
