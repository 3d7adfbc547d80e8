// The default character maps from the Database Properties dialog of the started
// program: its export button opens the export map's editor (the service the common
// windows' start fills), a code typed there is kept in the default export map even
// when the properties are cancelled, and the map saved from the editor is the file's
// 256 bytes, read back here.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabasePropertiesDialog.h"
#include "app/ProgramMain.h"
#include "forms/windows/CharacterMaps.h"
#include "host/DialogProvider.h"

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

} // namespace
