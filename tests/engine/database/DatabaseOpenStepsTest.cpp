// The open's checks and the resources it sets right, the way the program goes: a
// database made by "7q --new", tables added by the structure creation calls, the
// structure changed by hand where a case needs it, then opened by the program's real
// start and read back from its files afterwards.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "host/DialogProvider.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/Relations.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <sys/stat.h>

namespace {

using namespace dbrun;

struct Seen {
    std::vector<std::pair<int16_t, int16_t>> messages;
    std::vector<std::pair<int16_t, int16_t>> questions;
    std::vector<int16_t> errors;
    bool answer = false;
    int conversionAsked = 0;
    int32_t port = -1;
    bool reconnection = false;
    int16_t look = -99;
};
Seen gSeen;

// The engine's start, then the open's messages and questions recorded.
void StartRecordingEngine()
{
    StartEngineCore();
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.ShowMessage = [](int16_t list, int16_t item) { gSeen.messages.push_back({ list, item }); };
    s.Confirm = [](int16_t list, int16_t item) {
        gSeen.questions.push_back({ list, item });
        return gSeen.answer;
    };
    s.ShowErrorAlert = [](int16_t error, int16_t) { gSeen.errors.push_back(error); };
    s.ConfirmStructureConversion = [] {
        ++gSeen.conversionAsked;
        return true;
    };
    s.NetSetServerPort = [](int32_t port) { gSeen.port = port; };
    s.NetSetReconnection = [](bool on) { gSeen.reconnection = on; };
    s.SelectLook = [](int16_t look) { gSeen.look = look; };
}

template <typename T> T At(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The structure's resource file open for a change made by hand, written when it goes.
class StructureFile {
public:
    explicit StructureFile(const fs::path& resources)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoOpenResFileByPath(resources.c_str());
        EXPECT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    ~StructureFile()
    {
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    std::vector<uint8_t> Bytes(ResType type, int16_t id)
    {
        Handle h = PseudoGet1Resource(type, id);
        if (h == nullptr)
            return {};
        const uint8_t* p = reinterpret_cast<uint8_t*>(*h);
        return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
    }
    bool Has(ResType type, int16_t id) { return PseudoGet1Resource(type, id) != nullptr; }
    void Put(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        PseudoRemoveResourceByID(type, id, true);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        ASSERT_NE(h, nullptr);
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, type, id));
    }
    void Remove(ResType type, int16_t id) { PseudoRemoveResourceByID(type, id, true); }
    // Changes bytes of the structure header 'PR7Q' 0 in place.
    template <typename F> void EditHeader(const F& edit)
    {
        Handle h = PseudoGet1Resource(kPrefsResType, 0);
        ASSERT_NE(h, nullptr);
        edit(reinterpret_cast<uint8_t*>(*h));
        PseudoChangedResource(h);
    }
    // Changes the flags word of a field of a table in its 'FI7Q' resource.
    void EditFieldFlags(int16_t table, int16_t field, uint16_t set, uint16_t clear = 0)
    {
        const std::vector<uint8_t> header = Bytes(kPrefsResType, 0);
        int16_t id = 0;
        std::memcpy(&id, &header[size_t(kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize)], 2);
        Handle h = PseudoGet1Resource(kFieldArrayResType, id);
        ASSERT_NE(h, nullptr);
        uint8_t* flags = reinterpret_cast<uint8_t*>(*h) + kFieldArrayHeader + (field - 1) * kFieldDescriptorSize + kFdFlags;
        uint16_t v = 0;
        std::memcpy(&v, flags, 2);
        v = uint16_t((v | set) & ~clear);
        std::memcpy(flags, &v, 2);
        PseudoChangedResource(h);
    }
    int16_t ref = 0;
};

std::vector<uint8_t> Long(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

class DatabaseOpenStepsTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        gSeen = Seen {};
        resources = home.path() / "Base.7QR";
    }
    // "7q --new Base.7QB", then tables T (long F) and U (long G related to [T]F).
    void MakeDatabase()
    {
        newDatabase = true;
        EXPECT_EQ(0, Run(nullptr, Layers()));
        EXPECT_TRUE(gOpenSeen) << "the new database opened";
        newDatabase = false;
        ASSERT_TRUE(fs::exists(home.path() / "Base.7QD"));
        StructureFile file(resources);
        const uint8_t t[] = { 1, 'T' }, u[] = { 1, 'U' }, f[] = { 1, 'F' }, g[] = { 1, 'G' };
        int16_t table = 0, field = 0;
        ASSERT_EQ(0, CreateTable(file.ref, t, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(file.ref, table, 0, f, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateTable(file.ref, u, false, true, 10, 80, &table));
        ASSERT_EQ(0, CreateField(file.ref, table, 0, g, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateRelation(file.ref, 2, 1, 1, 1));
    }
    std::vector<UpperLayer> Layers() { return { { StartRecordingEngine, nullptr } }; }
    // One run; true when the database opened.
    bool Open(std::function<void()> inMain = nullptr)
    {
        Run(std::move(inMain), Layers());
        return gOpenSeen;
    }
    uintmax_t DataFileSize() { return fs::file_size(home.path() / "Base.7QD"); }

    fs::path resources;
};

TEST_F(DatabaseOpenStepsTest, OpeningSetsTheStructuresResourcesRightAndTheyStaySo)
{
    MakeDatabase();
    {
        StructureFile file(resources);
        file.Remove("Look"_os, 128);
        file.Put("DBPR"_os, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
        file.Remove("LE7Q"_os, 0);
        file.Put("LAYC"_os, 1, { 1, 2, 3, 4 });
        file.Put("LAYC"_os, 7, { 5, 6 });
        // A menu of two items, both with the no-validation flag (0x40) among others.
        std::vector<uint8_t> menu(24 + 2 * 86, 0);
        menu[0] = 2;
        for (int i = 0; i < 2; ++i) {
            const uint16_t flags = 0x0140;
            std::memcpy(menu.data() + 24 + i * 86 + 64, &flags, 2);
            menu[24 + i * 86] = 1;
            menu[24 + i * 86 + 1] = 'A';
        }
        file.Put("MEN4"_os, 300, menu);
        file.Remove("VLFG"_os, -2); // as in a structure of a version before the upgrade
        file.Put("cmps"_os, -2, Long(7));
        file.Put("SEpo"_os, -1, Long(8123));
        file.Put("AUre"_os, -1, Long(1));
    }

    std::vector<uint8_t> runtime;
    Handle firstFields = nullptr;
    uint16_t targetFlags = 0, relationFlags = 0;
    bool comparisonChanged = false;
    EXPECT_TRUE(Open([&] {
        ASSERT_EQ(2u, TableEntries().size());
        firstFields = TableEntries()[0].fieldArray;
        if (uint8_t* r = TableRuntimeRecord(1))
            runtime.assign(r, r + kTableRuntimeRecordSize);
        EXPECT_EQ(nullptr, TableRuntimeRecord(3));
        targetFlags = FieldDescriptorFlags(TableEntries()[0].fieldArray, 1);
        relationFlags = FieldDescriptorFlags(TableEntries()[1].fieldArray, 1);
        comparisonChanged = TheDatabaseContext().comparisonChanged;
    }));

    ASSERT_EQ(size_t(kTableRuntimeRecordSize), runtime.size());
    EXPECT_EQ(TbHandleTo32(firstFields), At<uint32_t>(&runtime[kTrFieldArray])) << "filled from the engine's table";
    EXPECT_EQ(-1, At<int32_t>(&runtime[kTrLiveRecords]));
    EXPECT_EQ(9000, At<int32_t>(&runtime[kTrStart8]));
    EXPECT_EQ(1, At<int16_t>(&runtime[kTrStart9]));
    EXPECT_EQ(10, At<int16_t>(&runtime[kTrStart10]));
    EXPECT_EQ(std::vector<uint8_t>(20, 0), std::vector<uint8_t>(runtime.begin() + kTrTail, runtime.end()));
    EXPECT_TRUE(targetFlags & kFieldFlagRelationTarget) << "[T]F is the target of [U]G's relation";
    EXPECT_FALSE(relationFlags & kFieldFlagRelationTarget);
    EXPECT_TRUE(comparisonChanged) << "'cmps' -1 (none: 0) and -2 (7) differ";
    EXPECT_EQ(8123, gSeen.port);
    EXPECT_TRUE(gSeen.reconnection);
    EXPECT_EQ(3, gSeen.look) << "the look created at open is selected";
    EXPECT_TRUE(gSeen.messages.empty());

    // Read back from the file the open wrote.
    StructureFile file(resources);
    EXPECT_EQ(std::vector<uint8_t>({ 3 }), file.Bytes("Look"_os, 128));
    const std::vector<uint8_t> properties = file.Bytes("DBPR"_os, 0);
    ASSERT_EQ(20u, properties.size());
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }),
              std::vector<uint8_t>(properties.begin(), properties.begin() + 12));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(properties.begin() + 12, properties.end()));
    EXPECT_EQ(std::vector<uint8_t>(50, 0), file.Bytes("LE7Q"_os, 0));
    EXPECT_FALSE(file.Has("LAYC"_os, 1));
    EXPECT_FALSE(file.Has("LAYC"_os, 7));
    const std::vector<uint8_t> menu = file.Bytes("MEN4"_os, 300);
    ASSERT_EQ(size_t(24 + 2 * 86), menu.size());
    EXPECT_EQ(0x0100, At<uint16_t>(&menu[24 + 64]));
    EXPECT_EQ(0x0100, At<uint16_t>(&menu[24 + 86 + 64]));
    const std::vector<uint8_t> done = file.Bytes("VLFG"_os, -2);
    ASSERT_EQ(4u, done.size());
    EXPECT_EQ(1, At<int32_t>(done.data()));
    EXPECT_EQ(Long(0), file.Bytes("cmps"_os, -1)) << "the comparison setting stored back";
    EXPECT_EQ(Long(7), file.Bytes("cmps"_os, -2));
}

TEST_F(DatabaseOpenStepsTest, TheMenuUpgradeRunsOnceInAStructuresLife)
{
    MakeDatabase();
    ASSERT_TRUE(Open());
    std::vector<uint8_t> menu(24 + 86, 0);
    menu[0] = 1;
    const uint16_t flags = 0x0040;
    std::memcpy(menu.data() + 24 + 64, &flags, 2);
    {
        StructureFile file(resources);
        file.Put("MEN4"_os, 301, menu);
    }
    ASSERT_TRUE(Open());
    StructureFile file(resources);
    EXPECT_EQ(menu, file.Bytes("MEN4"_os, 301)) << "a menu made after the upgrade keeps its flag";
}

// A structure the open refuses: what the user sees, and that nothing was written.
struct Refusal {
    const char* name;
    std::function<void(StructureFile&)> change;
    std::vector<std::pair<int16_t, int16_t>> messages;
    int conversionAsked;
};

TEST_F(DatabaseOpenStepsTest, RefusedStructuresOpenNothingAndStayAsTheyWere)
{
    const Refusal cases[] = {
        { "compiled code only", [](StructureFile& f) { f.Put("VART"_os, 0, { 0, 0, 0, 0 }); }, { { 164, 7 } }, 0 },
        { "made by a version too old",
          [](StructureFile& f) { f.Put("XX7Q"_os, 256, { 0x03, 0xE8 }); },
          { { 400, 17 } },
          0 },
        { "a format to convert with methods and nothing to convert them",
          [](StructureFile& f) {
              f.EditHeader([](uint8_t* h) { h[kPrFormat] = 9; });
              f.Put("CC7Q"_os, 1, std::vector<uint8_t>(10, 0));
          },
          { { 1012, 26 } },
          1 },
        { "an older version",
          [](StructureFile& f) { f.EditHeader([](uint8_t* h) { h[kPrFormat] = 14; }); },
          { { 1012, 26 } },
          1 },
        { "no table names", [](StructureFile& f) { f.Remove(kTableNamesResType, 0); }, { { 400, 1 } }, 0 },
        { "command names not switched",
          [](StructureFile& f) { f.EditHeader([](uint8_t* h) { h[kPrFlags] |= 0x10; }); },
          {},
          0 },
    };
    MakeDatabase();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(resources, home.path() / "saved.7QR", fs::copy_options::overwrite_existing);
        {
            StructureFile file(resources);
            c.change(file);
            file.Remove("Look"_os, 128); // an open that went on would create it
        }
        const uintmax_t dataSize = DataFileSize();
        gSeen = Seen {};
        EXPECT_FALSE(Open());
        EXPECT_EQ(c.messages, gSeen.messages);
        EXPECT_EQ(c.conversionAsked, gSeen.conversionAsked);
        EXPECT_FALSE(DataFileIsOpen());
        EXPECT_TRUE(TableEntries().empty());
        EXPECT_EQ(dataSize, DataFileSize());
        {
            StructureFile file(resources);
            EXPECT_FALSE(file.Has("Look"_os, 128)) << "the refused structure was not changed";
        }
        fs::copy_file(home.path() / "saved.7QR", resources, fs::copy_options::overwrite_existing);
    }
    gSeen = Seen {};
    EXPECT_TRUE(Open()) << "the structure as it was opens";
}

TEST_F(DatabaseOpenStepsTest, ATableWithoutItsFieldTableOrFormListClosesEverything)
{
    MakeDatabase();
    int16_t fields = 0, forms = 0;
    {
        StructureFile file(resources);
        const std::vector<uint8_t> header = file.Bytes(kPrefsResType, 0);
        fields = At<int16_t>(&header[kPrefsHeaderSize]);
        forms = At<int16_t>(&file.Bytes(kFieldArrayResType, fields)[4]);
    }
    fs::copy_file(resources, home.path() / "saved.7QR");
    const std::pair<ResType, int16_t> missing[] = { { kFieldArrayResType, fields }, { kTableFormsResType, forms } };
    for (const auto& [type, id] : missing) {
        SCOPED_TRACE(id);
        fs::copy_file(home.path() / "saved.7QR", resources, fs::copy_options::overwrite_existing);
        {
            StructureFile file(resources);
            file.Remove(type, id);
        }
        gSeen = Seen {};
        EXPECT_FALSE(Open());
        EXPECT_EQ(std::vector<int16_t>({ -192 }), gSeen.errors);
        EXPECT_FALSE(DataFileIsOpen());
        EXPECT_TRUE(TableEntries().empty());
        EXPECT_EQ(nullptr, TableRuntimeRecord(1));
    }
    fs::copy_file(home.path() / "saved.7QR", resources, fs::copy_options::overwrite_existing);
    gSeen = Seen {};
    EXPECT_TRUE(Open()) << "the data file was left closed properly";
    EXPECT_TRUE(gSeen.errors.empty());
}

TEST_F(DatabaseOpenStepsTest, SwitchingToTheStandardCommandNamesIsKeptInTheHeader)
{
    MakeDatabase();
    {
        StructureFile file(resources);
        file.EditHeader([](uint8_t* h) { h[kPrFlags] |= 0x10; });
    }
    gSeen.answer = true;
    EXPECT_TRUE(Open());
    EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 400, 9 } }), gSeen.questions);
    gSeen = Seen {};
    EXPECT_TRUE(Open());
    EXPECT_TRUE(gSeen.questions.empty()) << "asked once: the header was saved without the flag";
}

TEST_F(DatabaseOpenStepsTest, CompiledStructuresWithTheirMethodsOpenInterpreted)
{
    MakeDatabase();
    {
        StructureFile file(resources);
        file.Put("VART"_os, 0, { 0, 0, 0, 0 });
        file.Put("CC7Q"_os, 5000, std::vector<uint8_t>(10, 0));
    }
    bool compiled = false;
    EXPECT_TRUE(Open([&] { compiled = TheDatabaseContext().compiled; }));
    EXPECT_TRUE(compiled);
    EXPECT_TRUE(gSeen.messages.empty());
}

// The toolbox companion "Base.RSR" and the program versions it allows.
class ResourcesCompanion {
public:
    ResourcesCompanion(const fs::path& path, const std::vector<uint8_t>& window)
    {
        TbResFileCreateByName(path.string());
        int16_t ref = TbResFileOpenByName(path.string(), kTbResPermReadWrite);
        EXPECT_NE(ref, -1);
        Handle h = TbHandleNew(int32_t(window.size()));
        std::memcpy(*h, window.data(), window.size());
        const uint8_t name[] = { 0 };
        TbResourceAdd(h, "VE7Q"_os, 128, name);
        TbResFileClose(ref);
    }
};

std::vector<uint8_t> Window(int16_t lowest, int16_t highest)
{
    return { uint8_t(lowest >> 8), uint8_t(lowest), uint8_t(highest >> 8), uint8_t(highest) };
}

TEST_F(DatabaseOpenStepsTest, TheVersionWindowOfTheCompanionDecides)
{
    MakeDatabase();
    const fs::path companion = home.path() / "Base.RSR";
    struct Case {
        std::vector<uint8_t> window;
        bool opens;
    };
    const Case cases[] = {
        { Window(kProgramVersionNumber, kProgramVersionNumber), true },
        { Window(1, kProgramVersionNumber - 1), false },
        { Window(kProgramVersionNumber + 1, 32000), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.window));
        fs::remove(companion);
        ResourcesCompanion make(companion, c.window);
        gSeen = Seen {};
        EXPECT_EQ(c.opens, Open());
        const std::vector<std::pair<int16_t, int16_t>> refused = { { 400, 10 } };
        const std::vector<std::pair<int16_t, int16_t>> none;
        EXPECT_EQ(c.opens ? none : refused, gSeen.messages);
    }
}

TEST_F(DatabaseOpenStepsTest, ACompanionThatCannotBeWrittenIsOpenedForReading)
{
    const std::string structure = (home.path() / "Base.7QB").string();
    EXPECT_FALSE(IsFileReadOnly(structure, true)) << "no companion";
    fs::create_directory(home.path() / "Base.RSR");
    EXPECT_TRUE(IsFileReadOnly(structure, true)) << "a folder cannot be opened for writing";
    fs::remove(home.path() / "Base.RSR");
    { std::FILE* f = std::fopen((home.path() / "Base.RSR").c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_FALSE(IsFileReadOnly(structure, true));
    EXPECT_EQ((home.path() / "Base.RSR").string(), SiblingFileSpec(structure, "RSR"));
}

TEST_F(DatabaseOpenStepsTest, ADatabaseOpensWithACompanionItCannotWrite)
{
    MakeDatabase();
    fs::create_directory(home.path() / "Base.RSR");
    bool readOnly = false;
    int16_t reference = 0;
    EXPECT_TRUE(Open([&] {
        readOnly = TheDatabaseContext().resourcesReadOnly;
        reference = TheDatabaseContext().resourcesRef;
    }));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(-1, reference) << "a folder is no resource file: no version window to check";
}

// Indexes queued for rebuilding hold the open until they are built or the user
// presses Esc; a queue that never empties does not hold it for ever.
int gQueueAsks = 0;
int gEscapeAsks = 0;

void StartEngineWithAQueueThatNeverEmpties()
{
    StartRecordingEngine();
    gEngineDurability.IndexRequestsQueued = [] { return ++gQueueAsks > 0; };
    TheDatabaseOpenServices().EscapePressed = [] { return ++gEscapeAsks >= 2; };
}

TEST_F(DatabaseOpenStepsTest, TheOpenWaitsForQueuedIndexesUntilEsc)
{
    MakeDatabase();
    gQueueAsks = gEscapeAsks = 0;
    Run(nullptr, { { StartEngineWithAQueueThatNeverEmpties, nullptr } });
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(2, gEscapeAsks) << "asked before each 120-tick wait until Esc";
    EXPECT_GT(gQueueAsks, 2);
}

// The program's own Esc: the key-downs posted to the opening process are read, the
// one before Esc passed over; the wait ends at the first ask after Esc came. (The
// cache manager asks for the queue too: keys go to the process that asks for Esc.)
std::vector<bool> gEscapeAnswers;
int16_t gOpener = 0;
bool gEscapePosted = false;

void PostKeyDown(uint8_t character, int16_t process)
{
    TbEventRecord key {};
    key.what = kEventKeyDown;
    key.message = character;
    PostProcessEvent(key, process);
}

void StartEngineWhoseQueueWaitsForARealEsc()
{
    StartRecordingEngine();
    gEngineDurability.IndexRequestsQueued = [] {
        ++gQueueAsks;
        if (!gEscapePosted && !gEscapeAnswers.empty() && CurrentProcessNumber() == gOpener) {
            PostKeyDown(27, gOpener);
            gEscapePosted = true;
        }
        // A backstop counted in the open's own polls of Esc (one each 120 ticks), not in
        // asks, whose rate is the machine's: a missed Esc fails, never hangs.
        return gEscapeAnswers.size() < 10;
    };
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.EscapePressed = [real = s.EscapePressed] {
        if (gEscapeAnswers.empty()) {
            gOpener = CurrentProcessNumber();
            PostKeyDown('a', gOpener);
        }
        gEscapeAnswers.push_back(real());
        return gEscapeAnswers.back();
    };
}

TEST_F(DatabaseOpenStepsTest, TheOpensWaitEndsAtAnEscTypedToItsProcess)
{
    MakeDatabase();
    gQueueAsks = 0;
    gEscapeAnswers.clear();
    gEscapePosted = false;
    Run(nullptr, { { StartEngineWhoseQueueWaitsForARealEsc, nullptr } });
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(gEscapeAnswers, (std::vector<bool> { false, true }));
}

// Maintenance asked for at open checks the structure; only a check that found
// nothing wrong (or was cancelled) lets the open go on.
int16_t gCheckResult = 0;
int gChecks = 0;

void StartEngineWithMaintenance()
{
    StartRecordingEngine();
    TheDatabaseOpenServices().MaintenanceRequested = [] { return true; };
    TheDatabaseOpenServices().CheckStructure = [] {
        ++gChecks;
        return gCheckResult;
    };
}

TEST_F(DatabaseOpenStepsTest, MaintenanceAtOpenChecksTheStructureFirst)
{
    MakeDatabase();
    const std::pair<int16_t, bool> cases[] = { { 0, true }, { -128, true }, { 2, false } };
    for (const auto& [result, opens] : cases) {
        SCOPED_TRACE(result);
        gCheckResult = result;
        gChecks = 0;
        Run(nullptr, { { StartEngineWithMaintenance, nullptr } });
        EXPECT_EQ(1, gChecks);
        EXPECT_EQ(opens, gOpenSeen);
    }
}

TEST_F(DatabaseOpenStepsTest, AStoredFolderForDocumentsBecomesTheDefault)
{
    MakeDatabase();
    const fs::path folder = home.path() / "documents";
    fs::create_directory(folder);
    {
        StructureFile file(resources);
        file.Put("tmpm"_os, -1, Long(1));
        std::vector<uint8_t> path(256, 0);
        const std::string text = folder.string();
        path[0] = uint8_t(text.size());
        std::memcpy(path.data() + 1, text.data(), text.size());
        file.Put("tmpf"_os, -1, path);
    }
    std::string chosen;
    EXPECT_TRUE(Open([&] { chosen = TheDatabaseContext().defaultFolder; }));
    EXPECT_EQ(folder.string(), chosen);
}

// A new structure carries the version of the program that made it, stored
// big-endian, so the version check of the open has something to check.
TEST_F(DatabaseOpenStepsTest, ANewStructureCarriesTheProgramsVersion)
{
    MakeDatabase();
    {
        StructureFile file(resources);
        EXPECT_EQ(std::vector<uint8_t>({ uint8_t(kProgramVersionNumber >> 8), uint8_t(kProgramVersionNumber & 0xFF) }),
                  file.Bytes(kStructureVersionResType, kStructureVersionId));
    }
    uint16_t version = 0;
    EXPECT_TRUE(Open([&] { version = TheDatabaseContext().structureVersion; }));
    EXPECT_EQ(uint16_t(kProgramVersionNumber), version);
}

// The target of a relation under referential integrity gets the integrity mark and
// its key can no longer be changed; a target that holds a relation of its own keeps
// that relation's own loading choice.
TEST_F(DatabaseOpenStepsTest, RelationTargetsUnderIntegrityAreMarkedAndNotModifiable)
{
    struct Case {
        const char* name;
        bool integrity;
        bool targetHasItsOwnRelation;
        uint16_t set;   // expected on [T]F
        uint16_t clear; // expected off [T]F
    };
    const Case cases[] = {
        { "plain relation", false, false, kFieldFlagRelationTarget | kFieldFlagModifiable, kFieldFlagAutoOne },
        { "integrity", true, false, kFieldFlagRelationTarget | kFieldFlagAutoOne, kFieldFlagModifiable },
        { "integrity, target related itself", true, true, kFieldFlagRelationTarget,
          kFieldFlagModifiable | kFieldFlagAutoOne },
    };
    MakeDatabase();
    fs::copy_file(resources, home.path() / "saved.7QR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(home.path() / "saved.7QR", resources, fs::copy_options::overwrite_existing);
        {
            StructureFile file(resources);
            file.EditFieldFlags(1, 1, kFieldFlagModifiable);
            if (c.integrity)
                file.EditFieldFlags(2, 1, kFieldFlagDeletionControl);
            if (c.targetHasItsOwnRelation) {
                ASSERT_EQ(0, CreateRelation(file.ref, 1, 1, 2, 1));
            }
        }
        uint16_t target = 0, source = 0;
        EXPECT_TRUE(Open([&] {
            target = FieldDescriptorFlags(TableEntries()[0].fieldArray, 1);
            source = FieldDescriptorFlags(TableEntries()[1].fieldArray, 1);
        }));
        EXPECT_EQ(c.set, target & c.set);
        EXPECT_EQ(0, target & c.clear);
        EXPECT_EQ(0, source & kFieldFlagAutoOne) << "the source's own loading choice is left alone";
    }
}

// A structure still holding its menus in the old packed form is refused with its
// error, and keeps them.
TEST_F(DatabaseOpenStepsTest, PackedMenusOfAnOldStructureRefuseTheOpenAndStay)
{
    MakeDatabase();
    {
        StructureFile file(resources);
        file.Put("ME7Q"_os, 0, { 0, 1, 2, 3 });
    }
    EXPECT_FALSE(Open());
    EXPECT_EQ(std::vector<int16_t>({ -199 }), gSeen.errors);
    EXPECT_FALSE(DataFileIsOpen());
    {
        StructureFile file(resources);
        EXPECT_EQ(std::vector<uint8_t>({ 0, 1, 2, 3 }), file.Bytes("ME7Q"_os, 0));
        file.Remove("ME7Q"_os, 0);
    }
    gSeen = Seen {};
    EXPECT_TRUE(Open());
}

// A table added to the structure gets its directory entry at open; the open asks the
// running cache manager to flush it at once instead of leaving it to the flush
// period (a quarter of an hour) or the close.
TEST_F(DatabaseOpenStepsTest, WhatTheOpenChangedInTheDataFileIsFlushedAtOnce)
{
    MakeDatabase();
    bool writtenAfter = false;
    EXPECT_TRUE(Open([&] {
        const uint8_t v[] = { 1, 'V' }, h[] = { 1, 'H' };
        int16_t table = 0, field = 0;
        const int16_t ref = TheDatabaseContext().structureRef;
        ASSERT_EQ(0, CreateTable(ref, v, false, true, 10, 150, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, h, kFieldLongValue, 0, 0, &field));
        ASSERT_NE(0, Sched().cacheManagerProcess);
        // As after a periodic flush: the next one is not due for a while.
        CacheFlush().lastFlushTicks = TbTicksGet();
        ASSERT_TRUE(gDatabaseServices.OpenStructure(structure));
        ASSERT_EQ(3u, TableEntries().size());
        writtenAfter = !TheDataFile().directoryChanged;
    }));
    EXPECT_TRUE(writtenAfter);
}

// Opening the structure again in the same session keeps the user who logged in to it;
// the open's selections of the main process exist from the open on.
TEST_F(DatabaseOpenStepsTest, AReopenOfTheSameStructureKeepsItsUser)
{
    MakeDatabase();
    int16_t before = -2, after = -2, other = -2;
    EXPECT_TRUE(Open([&] {
        VSecurityManager* m = TheSecurityManager();
        ASSERT_NE(m, nullptr);
        VSecurityToken* t = m->GetToken(0, nullptr);
        ASSERT_NE(t, nullptr);
        m->SetCurrentToken(t, true);
        t->Release();
        before = CurrentToken()->User();
        ASSERT_TRUE(gDatabaseServices.OpenStructure(structure));
        after = CurrentToken() ? CurrentToken()->User() : -1;
        // A structure the session has not opened yet logs its user in.
        TheDatabaseContext().checkedStructure.clear();
        ASSERT_TRUE(gDatabaseServices.OpenStructure(structure));
        other = CurrentToken() ? CurrentToken()->User() : -1;
    }));
    EXPECT_EQ(0, before);
    EXPECT_EQ(0, after) << "no second log-in";
    EXPECT_EQ(kDesignerUser, other) << "a structure not checked logs its user in";
}

// The kept user is the same user: a user whose record changed between the opens (a
// new password, or another file in the structure's place) logs in again.
TEST_F(DatabaseOpenStepsTest, AReopenKeepsOnlyTheSameUser)
{
    MakeDatabase();
    int16_t user = -2, kept = -2;
    int32_t keptDialogs = -1, changedDialogs = -1;
    EXPECT_TRUE(Open([&] {
        VSecurityProvider_7Q* own = TheSecurityManager()->OwnProvider();
        ASSERT_NE(own, nullptr);
        ASSERT_GT(own->AddUser(0, "Ann", "first"), 0);
        ASSERT_EQ(noErr, own->Save());
        ASSERT_TRUE(gDatabaseServices.OpenStructure(structure));
        ASSERT_NE(CurrentToken(), nullptr);
        user = CurrentToken()->User();
        int32_t runs = DialogScript().DialogsRun();
        ASSERT_TRUE(gDatabaseServices.OpenStructure(structure));
        kept = CurrentToken() ? CurrentToken()->User() : -1;
        keptDialogs = DialogScript().DialogsRun() - runs;
        // The file changes behind the open structure's back, as when another copy of
        // it is put in its place.
        VSecurityProvider_7Q* other = new VSecurityProvider_7Q(false);
        ASSERT_EQ(noErr, other->Load());
        ASSERT_TRUE(other->StorePassword(user, "second"));
        ASSERT_EQ(noErr, other->Save());
        other->Release();
        runs = DialogScript().DialogsRun();
        gDatabaseServices.OpenStructure(structure);
        changedDialogs = DialogScript().DialogsRun() - runs;
    }));
    EXPECT_EQ(kept, user) << "the same user goes on";
    EXPECT_EQ(keptDialogs, 0) << "no log-in for the same user";
    EXPECT_GT(changedDialogs, 0) << "a changed user record asks for the log-in again";
}

} // namespace
