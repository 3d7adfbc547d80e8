// The query by value pairs, the picture export formats and the build command as the
// dispatcher runs them by number: the pairs search the running program's table and a
// subtable field stops them before anything runs; the formats come from the picture
// library (one empty element per array when it lists none); the build goes to the
// builder's run with the chosen settings file.
#include "net/xml/OtherCommands.h"

#include "engine/database/CurrentSelections.h"
#include "framework/graphics/VQuickTime.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "net/services/BuildServices.h"

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Looks the body up by the number the call was built with and calls it directly, with no method
// line interpreted. A number with no registered body is recorded as a test failure, and the answer
// is then 0.
int16_t RunBody(cmdtest::CallBuilder& b)
{
    // Zeroed before the call so that an error left pending by an earlier one is not taken for this
    // command's, and again after reading it so that the next call starts clear.
    Registers().pendingLanguageError = 0;
    CommandBody body = RegisteredCommandBody(b.Call().number);
    EXPECT_NE(body, nullptr) << b.Call().number;
    if (body)
        body(b.Call());
    const int16_t error = Registers().pendingLanguageError;
    Registers().pendingLanguageError = 0;
    return error;
}

std::vector<std::string> TextElements(const char* name)
{
    LanguageValueRecord v = MakeUndefined();
    std::vector<std::string> out;
    if (!GetVariable(kScopeProcess, PString(name), v, 0))
        return { "<none>" };
    // Elements count from 1. Each text arrives with its length in the first byte, so 256 bytes
    // hold the longest one, 255 characters.
    for (int32_t i = 1; i <= v.ArrayCount(); ++i) {
        LanguageValueRecord e;
        GetArrayElement(v, i, -1, false, e);
        uint8_t s[256] = {};
        GetValueText(e, s);
        out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
        ClearValue(e);
    }
    return out;
}

using QueryPairsRunTest = dbrun::DatabaseRunFixture;

// The three records are (F, G) = (1, 1), (1, 2) and (2, 2). F = 1 with G = 2 fits only the second;
// G = 2 alone fits the second and third, hence 1 and then 2.
TEST_F(QueryPairsRunTest, PairsSelectTheMatchingRecordsAndASubtableFieldRunsNothing)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "G", kFieldLongValue, 0, 0 }, { "S", kFieldSubtable, 0, 0 } });
    // An ASSERT that fails inside the callback leaves only the callback, and the checks after Run
    // still happen. The starting values differ from the expected ones, so a step that was never
    // reached cannot look right.
    int32_t afterPairs = -1, afterSubtable = -1, afterOnePair = -1;
    int16_t subtableError = 0, pairsError = -1;
    EXPECT_EQ(0, Run(
                     [&] {
                         RegisterOtherXmlCommands();
                         const int32_t rows[][2] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };
                         for (const auto& row : rows) {
                             ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                             ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &row[0], 4));
                             ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, &row[1], 4));
                             // The field bytes were written straight into the image, so the test
                             // marks the record as modified itself before saving it.
                             TableState(1).modified = 1;
                             ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                             UnloadRecord(1);
                         }
                         {
                             cmdtest::CallBuilder b(kCmdQueryByValuePairs);
                             // A pair is the value first, then its field: 1 for field 1 of table 1
                             // (F), 2 for field 2 (G).
                             b.Long(1).Field(1, 1).Long(2).Field(1, 2);
                             pairsError = RunBody(b);
                             afterPairs = SelectionOf(1)->count;
                         }
                         {
                             cmdtest::CallBuilder b(kCmdQueryByValuePairs);
                             b.Long(2).Field(1, 2);
                             RunBody(b);
                             afterOnePair = SelectionOf(1)->count;
                         }
                         {
                             cmdtest::CallBuilder b(kCmdQueryByValuePairs);
                             b.Long(1).Field(1, 1).Long(0).Field(1, 3);
                             subtableError = RunBody(b);
                             afterSubtable = SelectionOf(1)->count;
                         }
                         UnregisterOtherXmlCommands();
                     },
                     { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } }));
    EXPECT_EQ(pairsError, 0);
    EXPECT_EQ(afterPairs, 1) << "F = 1 and G = 2";
    EXPECT_EQ(afterOnePair, 2);
    EXPECT_EQ(subtableError, 2);
    EXPECT_EQ(afterSubtable, 2) << "the selection of the last query stays";
}

// Registers the commands for each test and puts back the process-wide state the tests change: the
// picture library's version, the build services and the memory manager.
class OtherXmlCommandsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        // Noted before CreateMemoryMgr, so that TearDown destroys only a manager made here and
        // leaves one that was already there.
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        RegisterOtherXmlCommands();
        fVersion = GetQuickTimeVersion();
    }
    void TearDown() override
    {
        SetQuickTimeVersion(fVersion);
        UnregisterOtherXmlCommands();
        gBuildServices = BuildServices {};
        if (fMadeMemory)
            DestroyMemoryMgr();
        InterpreterFixture::TearDown();
    }
    int32_t fVersion = 0;
    bool fMadeMemory = false;
};

TEST_F(OtherXmlCommandsTest, ExportFormatsComeFromThePictureLibrary)
{
    // The version number decides whether the library counts as present: 0 gives the empty lists,
    // and the later kQuickTimeVersion4 gives the five codes.
    SetQuickTimeVersion(0);
    {
        cmdtest::CallBuilder b(kCmdListPictureExportFormats);
        b.Variable("aCodes").Variable("aNames");
        EXPECT_EQ(RunBody(b), 0);
    }
    EXPECT_EQ(TextElements("aCodes"), std::vector<std::string> { "" }) << "no library: one empty element";
    EXPECT_EQ(TextElements("aNames"), std::vector<std::string> { "" });
    SetQuickTimeVersion(kQuickTimeVersion4);
    {
        cmdtest::CallBuilder b(kCmdListPictureExportFormats);
        b.Variable("aCodes");
        EXPECT_EQ(RunBody(b), 0);
    }
    const std::vector<std::string> codes = TextElements("aCodes");
    EXPECT_EQ(codes, (std::vector<std::string> { "PICT", "PNGf", "JPEG", "GIFf", "BMPf" }));
    EXPECT_EQ(TextElements("aNames"), std::vector<std::string> { "" }) << "a second array not given stays";
}

TEST_F(OtherXmlCommandsTest, TheBuildRunsFromTheChosenSettingsFile)
{
    // Static, so that the builder lambda below can reach both without capturing anything.
    static std::vector<std::string> sBuilt;
    static int16_t sAnswer = 0;
    sBuilt.clear();
    testsupport::TempDir dir;
    const std::string settings = (dir.path() / "Build.xml").string();
    std::ofstream(settings) << "<Preferences/>";
    auto run = [&](const std::string& path) {
        cmdtest::CallBuilder b(kCmdBuildApplication);
        b.Text(path);
        const int16_t error = RunBody(b);
        return std::make_pair(error, CurrentLanguageProcess().okCode != 0);
    };
    // No builder in this run: the command is not available (told), never a success.
    EXPECT_FALSE(run(settings).second);
    // This builder only records the path and answers sAnswer: 0 makes the command set OK to 1, and
    // -43 makes it set OK to 0.
    gBuildServices.BuildApplicationFromSettings = [](const std::string& path) {
        sBuilt.push_back(path);
        return sAnswer;
    };
    auto built = run(settings);
    EXPECT_EQ(built.first, 0);
    EXPECT_TRUE(built.second);
    // Stops the test here if nothing was built, since the next line reads sBuilt[0].
    ASSERT_EQ(sBuilt.size(), 1u);
    EXPECT_EQ(fs::path(sBuilt[0]).filename(), "Build.xml");
    sAnswer = -43;
    EXPECT_FALSE(run(settings).second) << "a failed build answers OK 0";
}

} // namespace
