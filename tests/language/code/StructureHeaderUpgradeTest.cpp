// The header of an older structure brought to the current format: by format level,
// what is told and refused, the 'IN7Q' moved from the toolbox file; and a structure of
// format 12 opened by the program and opened again by the next run.
#include "language/code/StructureHeaderUpgrade.h"

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/code/StructureCheckFixture.h"

#include "engine/database/Maintenance.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"

namespace {

using checktest::T;
namespace fs = std::filesystem;

// The replaced open services record into this and read accept from it when they are called. A test
// can therefore change the answer after SetUp and then check both the messages, kept as pairs of
// list and item, and the number of questions.
struct Told {
    std::vector<std::pair<int16_t, int16_t>> messages;
    int asked = 0;
    bool accept = true;
};
Told gTold;

class StructureHeaderUpgradeTest : public checktest::StructureCheckFixture {
protected:
    void SetUp() override
    {
        StructureCheckFixture::SetUp();
        // The services are shared by the whole process, so the copy is taken before two of them
        // are replaced, and TearDown puts it back for the next test.
        saved = TheDatabaseOpenServices();
        DatabaseOpenServices& s = TheDatabaseOpenServices();
        s.ShowMessage = [](int16_t list, int16_t item) { gTold.messages.push_back({ list, item }); };
        s.ConfirmStructureConversion = [] {
            ++gTold.asked;
            return gTold.accept;
        };
        // A global outlives the test, so what an earlier one recorded is dropped here.
        gTold = Told {};
    }
    void TearDown() override
    {
        TheDatabaseOpenServices() = saved;
        StructureCheckFixture::TearDown();
    }
    // The structure's toolbox file with 'IN7Q' 1 (and 0 when asked).
    void ToolboxInfo(bool withZero)
    {
        // The file is left open and its reference handed to the database context, which is where
        // the upgrade gets the toolbox file from. The caller must have opened the structure first,
        // because the context belongs to it.
        const std::string path = (dir / "Base.RSR").string();
        TbResFileCreateByName(path);
        const int16_t toolbox = TbResFileOpenByName(path, kTbResPermReadWrite);
        ASSERT_NE(-1, toolbox);
        const uint8_t empty[1] = { 0 };
        for (int16_t id : { int16_t(1), int16_t(0) }) {
            if (id == 0 && !withZero)
                continue;
            Handle h = TbHandleNew(4);
            // The content depends on the id: 1 gives 0, 6, 0xAB, 1 and 0 gives 0, 5, 0xAB, 0.
            // Reading the structure's resource afterwards thus shows which of the two was moved.
            const uint8_t bytes[4] = { 0, uint8_t(id == 1 ? 6 : 5), 0xAB, uint8_t(id) };
            std::memcpy(*h, bytes, 4);
            TbResourceAdd(h, T("IN7Q"), id, empty);
        }
        TbResFileUpdate(toolbox);
        TheDatabaseContext().resourcesRef = toolbox;
    }
    DatabaseOpenServices saved;
};

TEST_F(StructureHeaderUpgradeTest, EachFormatLevelIsUpgradedToldOrLeftAlone)
{
    // The formatAfter and levelAfter fields are bytes 4 and 5 of the header after the call, and
    // answer is what the upgrade returned.
    struct Case {
        const char* what;
        uint8_t format;
        bool compiledOnly;
        bool accept;
        bool answer;
        uint8_t formatAfter, levelAfter;
        std::vector<std::pair<int16_t, int16_t>> told;
        int asked;
    };
    // An accepted format 12 ends with byte 4 at 15 while byte 5 stays 12, after one question. When
    // refused, both bytes stay 12 and the answer is false. The compiled-only structure and format
    // 16 get a message instead of a question, and format 9 gets neither.
    const Case cases[] = {
        { "format 9 is the conversion's", 9, false, true, false, 9, 9, {}, 0 },
        { "format 12", 12, false, true, true, 15, 12, {}, 1 },
        { "format 12, refused", 12, false, false, false, 12, 12, {}, 1 },
        { "format 12, compiled only", 12, true, true, false, 12, 12, { { 400, 14 } }, 0 },
        { "format 15", 15, false, true, true, 15, 12, {}, 0 },
        { "format 16", 16, false, true, false, 16, 16, { { 400, 12 } }, 0 },
    };
    MakeStructure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTold = Told {};
        gTold.accept = c.accept;
        Open();
        // The cases share one structure, so 'VART' 0 is removed at the start of each. Four zero
        // bytes written back under that id are all that sets the compiled-only case apart from the
        // plain format 12 one.
        PseudoRemoveResourceByID(T("VART"), 0, true);
        if (c.compiledOnly)
            Write(T("VART"), 0, { 0, 0, 0, 0 });
        // The two bytes are set in the loaded resource, without going through the file. Format 15
        // gets level 12, the pair that an upgraded format 12 header carries; the other cases have
        // the same number in both bytes.
        Handle header = PseudoGet1Resource(T("PR7Q"), 0);
        ASSERT_NE(nullptr, header);
        (*header)[4] = char(c.format);
        (*header)[5] = char(c.format == 15 ? 12 : c.format);
        EXPECT_EQ(c.answer, UpgradeStructureHeader(header, true));
        EXPECT_EQ(c.formatAfter, uint8_t((*header)[4]));
        EXPECT_EQ(c.levelAfter, uint8_t((*header)[5]));
        EXPECT_EQ(c.told, gTold.messages);
        EXPECT_EQ(c.asked, gTold.asked);
        Close();
    }
}

TEST_F(StructureHeaderUpgradeTest, TheToolboxInfoMovesIntoTheStructureOnlyWhenThereIsOne)
{
    MakeStructure();
    Open();
    // This is the structure's own information, which has to survive an upgrade whose toolbox file
    // has nothing to replace it with.
    Write(T("IN7Q"), 0, { 1, 2, 3 });
    // Without an 'IN7Q' 1 nothing is removed.
    const std::string path = (dir / "Base.RSR").string();
    // The toolbox file exists and is open but holds no resources, which is a different case from
    // having no toolbox file at all.
    TbResFileCreateByName(path);
    TheDatabaseContext().resourcesRef = TbResFileOpenByName(path, kTbResPermReadWrite);
    Handle header = PseudoGet1Resource(T("PR7Q"), 0);
    EXPECT_TRUE(UpgradeStructureHeader(header, true));
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3 }), Read(T("IN7Q"), 0));
    Close();

    // ToolboxInfo creates its file under the same path, so the empty one has to go first.
    fs::remove(path);
    Open();
    ToolboxInfo(true);
    EXPECT_TRUE(UpgradeStructureHeader(PseudoGet1Resource(T("PR7Q"), 0), true));
    EXPECT_EQ((std::vector<uint8_t> { 0, 6, 0xAB, 1 }), Read(T("IN7Q"), 0)) << "the toolbox file's 'IN7Q' 1";
    // The lookups that follow search just the current file. Without this line they could return
    // null because another file was current, and would prove nothing about the removal. Both ids
    // must be gone, although only the content of 1 was moved.
    TbResFileSetCurrent(TheDatabaseContext().resourcesRef);
    EXPECT_EQ(nullptr, TbResourceGetFromCurrentFile(T("IN7Q"), 1));
    EXPECT_EQ(nullptr, TbResourceGetFromCurrentFile(T("IN7Q"), 0));
    Close();
}

// --- The open ------------------------------------------------------------------------------

using namespace dbrun;

void StartUpgradingEngine()
{
    // The engine core starts first and the answer is replaced afterwards, so the yes is in place
    // by the time the structure is opened, with nobody there to be asked.
    StartEngineCore();
    TheDatabaseOpenServices().ConfirmStructureConversion = [] { return true; };
}

const std::vector<UpperLayer> kLayers = { { StartUpgradingEngine, StopEngineCore },
                                          { StartLanguageRuntime, ReleaseLanguageGlobals } };

using HeaderUpgradeRunTest = DatabaseRunFixture;

TEST_F(HeaderUpgradeRunTest, AnOlderStructureOpensAndStaysUpgraded)
{
    MakeStructure();
    const std::string resources = (fs::path(structure).parent_path() / "Base.7QR").string();
    // Rewrites the header in the resource file itself, from this process. The managers are set up
    // and the resource manager disposed within the call, so the file is closed again before a
    // child process opens it.
    auto setFormat = [&](uint8_t format) {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle header = PseudoGet1Resource(T("PR7Q"), 0);
        ASSERT_NE(nullptr, header);
        (*header)[4] = char(format);
        (*header)[5] = char(format);
        // Marking the header as changed and closing with true is what carries the two bytes from
        // memory into the file.
        PseudoChangedResource(header);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    };
    setFormat(12);
    // The body is empty because opening the structure is already what upgrades it.
    testsupport::ChildOutcome first = RunInNewProcess([] {}, kLayers);
    EXPECT_TRUE(first.Bool("open"));
    // This run starts with the plain StartEngineCore, so no prepared yes is waiting. It can open
    // the structure without one only if the first run saved the upgraded header.
    testsupport::ChildOutcome second = RunInNewProcess(
        [] {
            // Six bytes are copied, just enough to reach offsets 4 and 5.
            const std::vector<uint8_t> header = [] {
                Handle h = PseudoGetResource(T("PR7Q"), 0, true);
                return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + 6);
            }();
            testsupport::ChildReport("format", int64_t(header[4]));
            testsupport::ChildReport("level", int64_t(header[5]));
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(second.Bool("open")) << "the next run opens it as a current structure, without a question";
    EXPECT_EQ(15, second.Int("format"));
    EXPECT_EQ(12, second.Int("level"));
}

// A damaged record the running program meets is kept beside the data file for the
// maintenance tool, and the next run finds it there.
TEST_F(HeaderUpgradeRunTest, TheDamagedRecordsTheLanguageMeetsAreKept)
{
    MakeStructure();
    // The first process ends after the report, so the second can learn of record 42 only from what
    // was left on disk. The 1 given here is the table number that the second run asks for.
    RunInNewProcess([] { ReportFileError(22, -10503, 1, 42); },
                    { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::vector<int32_t> numbers;
            int32_t count = 0;
            testsupport::ChildReport("read", ReadIncidentNumbers(kDamagedRecordType, 1, &numbers, &count));
            testsupport::ChildReport("numbers", numbers);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(next.Bool("read"));
    EXPECT_EQ("42", next.Text("numbers"));
}

} // namespace
