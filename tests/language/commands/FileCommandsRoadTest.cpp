// The file commands the way a user meets them: method text typed in the running
// program, stored as the structure's "On Startup" method and run by the next start of
// the program (a new process). The method makes a folder beside the structure with
// relative paths, writes a document into it, copies, renames and deletes, lists the
// folder and saves the listing in a record; a further run reads the record back, and
// the files are found in the structure's folder, not in the working folder.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;

class FileCommandsRoadTest : public DatabaseRunFixture {
protected:
    void TypeStartupMethod(const std::vector<std::string>& texts)
    {
        std::vector<std::vector<uint8_t>> tokenised;
        Run(
            [&] {
                for (const std::string& text : texts) {
                    Handle line = NewTokenLine();
                    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                  true);
                    tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                           reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                    TbHandleDispose(line);
                }
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        ASSERT_EQ(tokenised.size(), texts.size());
        StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    }
};

TEST_F(FileCommandsRoadTest, AStartupMethodMakesCopiesRenamesDeletesAndListsDocuments)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 80, 0 } });
    const fs::path cwd = fs::current_path();
    ASSERT_FALSE(fs::exists(cwd / "Docs")) << "the working folder must not hold the test's folder already";
    TypeStartupMethod({
        "CREATE FOLDER(\"Docs\")",
        "CREATE FOLDER(\"Docs/Old\")",
        "ALL RECORDS([T])",
        "CREATE SET([T];\"s\")",
        // The set command takes the folder from the structure file's path.
        "vBase:=Substring(Structure file;1;Length(Structure file)-Length(\"Base.7QB\"))",
        "SAVE SET(\"s\";vBase+\"Docs/a.set\")",
        "COPY DOCUMENT(\"Docs/a.set\";\"Docs/b.set\")",
        "COPY DOCUMENT(\"Docs/a.set\";\"Docs/d.set\")",
        "MOVE DOCUMENT(\"Docs/b.set\";\"Docs/c.set\")",
        "DELETE FOLDER(\"Docs/Old\")",
        "DOCUMENT LIST(\"Docs\";aD)",
        "SORT ARRAY(aD;>)",
        "vT:=\"\"",
        "vI:=1",
        "While (vI<=Size of array(aD))",
        "vT:=vT+aD{vI}+\",\"",
        "vI:=vI+1",
        "End while",
        "FOLDER LIST(\"Docs\";aF)",
        "CREATE RECORD([T])",
        "[T]N:=vT",
        "[T]F:=(Size of array(aF)*1000)+(Test path name(\"Docs\")*100)+(Test path name(\"Docs/c.set\")*10)+OK",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome first = RunInNewProcess([] {}, { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(first.Bool("open"));

    // A run without the start-up method reads what the first one saved.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", {});
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            std::string names;
            int32_t f = -1;
            if (CountTableRecords(1) >= 1 && LoadRecordImage(CountTableRecords(1) - 1, 1, false, false, nullptr)) {
                std::vector<uint8_t> value;
                GetRecordFieldBytes(TableState(1).image, 1, value);
                if (value.size() == 4)
                    std::memcpy(&f, value.data(), 4);
                GetRecordFieldBytes(TableState(1).image, 2, value);
                names.assign(value.begin(), value.end());
                UnloadRecord(1);
            }
            testsupport::ChildReport("names", names);
            testsupport::ChildReport("f", f);
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    // No folder left, "Docs" a folder, the renamed copy a document, and OK from the last command.
    EXPECT_EQ(out.Text("f"), "11");
    EXPECT_NE(out.Text("names").find("a.set,c.set,d.set,"), std::string::npos) << out.Text("names");
    const fs::path docs = home.path() / "Docs";
    EXPECT_TRUE(fs::is_regular_file(docs / "c.set"));
    EXPECT_FALSE(fs::exists(docs / "b.set"));
    EXPECT_FALSE(fs::exists(docs / "Old"));
    EXPECT_EQ(fs::file_size(docs / "a.set"), fs::file_size(docs / "d.set"));
    EXPECT_FALSE(fs::exists(cwd / "Docs")) << "relative paths are the structure folder's";
}

}  // namespace
