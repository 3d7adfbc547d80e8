// A database across sessions, each a new process through the program's real start (its
// preferences through Xerces): sessions that change only the data file's preferences,
// a preferences block that does not parse, and the modes of every file of a database
// with a password, its undo file included.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "host/DialogProvider.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

using namespace dbrun;
using testsupport::ChildReport;

class DataFileSessionsRunTest : public DatabaseRunFixture {
protected:
    // A session of the structure in `folder`; its alerts come back as "alert".
    testsupport::ChildOutcome Session(const fs::path& folder, std::function<void()> inMain)
    {
        structure = (folder / "Base.7QB").string();
        return testsupport::RunInChild([&] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            int code = Run(
                [&] {
                    inMain();
                    ChildReport("ran", true);
                },
                ProgramLayers());
            ChildReport("code", int64_t(code));
            ChildReport("open", gOpenSeen);
        });
    }

    // The structure with table "T" and long field "F", and its first session, which
    // makes its data file.
    testsupport::ChildOutcome NewDatabase(const fs::path& folder)
    {
        fs::create_directories(folder);
        structure = (folder / "Base.7QB").string();
        MakeStructure();
        testsupport::ChildOutcome out = Session(folder, [] {});
        EXPECT_TRUE(out.Bool("open"));
        return out;
    }
};

// The structure's folder renamed between sessions makes the path the data file keeps
// longer, then shorter again: the first session changes nothing but that (its block
// grows into new units), the next moves it back and saves records. The block and the
// bitmaps that hold it went out together: in the third, the link and the path read
// back, every record does, and none lies inside the block.
TEST_F(DataFileSessionsRunTest, SessionsThatChangeOnlyThePreferencesLoseNothing)
{
    const fs::path near = home.path() / "db";
    const fs::path far = home.path() / ("db" + std::string(120, 'x')) / std::string(120, 'y');
    NewDatabase(near);
    fs::create_directories(far.parent_path());
    fs::rename(near, far);
    testsupport::ChildOutcome longer = Session(far, [] {
        std::string path;
        ReadStructurePathPreference(&path);
        ChildReport("path", path);
    });
    ASSERT_TRUE(longer.Bool("open"));
    EXPECT_EQ((far / "Base.7QB").string(), longer.Text("path"));
    fs::rename(far, near);
    constexpr int32_t kRecords = 60;
    testsupport::ChildOutcome saved = Session(near, [] {
        for (int32_t k = 0; k < kRecords; ++k)
            SaveStoredLong(-1, 1000 + k);
    });
    ASSERT_TRUE(saved.Bool("open"));
    testsupport::ChildOutcome third = Session(near, [] {
        std::string path;
        ReadStructurePathPreference(&path);
        ChildReport("path", path);
        ChildReport("dataLink", ReadDataFileLink());
        ChildReport("structureLink", ReadStructureLink());
        const DataFileHeader& h = TheDataFile().header;
        const int64_t start = datafile::OffsetOf(h.preferencesAddress);
        const int64_t end = start + (h.preferencesLength + 127) / 128 * 128;
        int32_t read = 0, inside = 0;
        for (int32_t r = 0; r < kRecords; ++r) {
            read += StoredLong(r, -1) == 1000 + r ? 1 : 0;
            int32_t size = 0;
            int16_t error = 0;
            const int32_t address = gEngineDataFile.ReadRecordAddress(r, 1, &size, &error);
            const int64_t at = datafile::OffsetOf(address);
            inside += (address & 0x3F) == (h.preferencesAddress & 0x3F) && at < end && at + size > start ? 1 : 0;
        }
        ChildReport("read", int64_t(read));
        ChildReport("inside", int64_t(inside));
    });
    ASSERT_TRUE(third.Bool("open")) << ::testing::PrintToString(third.All("alert"));
    EXPECT_EQ((near / "Base.7QB").string(), third.Text("path"));
    EXPECT_FALSE(third.Text("dataLink").empty());
    EXPECT_EQ(third.Text("structureLink"), third.Text("dataLink"));
    EXPECT_EQ(kRecords, third.Int("read"));
    EXPECT_EQ(0, third.Int("inside"));
}

// A block that does not parse is damage: the open says so with the file's name (not
// that the file belongs to another structure) and writes nothing.
TEST_F(DataFileSessionsRunTest, APreferencesBlockThatDoesNotParseIsRefusedAsDamageAndKept)
{
    const fs::path folder = home.path() / "db";
    NewDatabase(folder);
    const fs::path data = folder / "Base.7QD";
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(data);
    int32_t length = 0, address = 0;
    std::memcpy(&length, &bytes[24], 4);
    std::memcpy(&address, &bytes[28], 4);
    ASSERT_GT(length, 20);
    const char broken[] = "<Preferences7Q><Prefe";
    std::memcpy(&bytes[size_t(address)], broken, sizeof broken - 1);
    bytes[size_t(address) + 30] = '<';
    testsupport::WriteFileBytes(data, bytes);
    testsupport::ChildOutcome out = Session(folder, [] {});
    EXPECT_FALSE(out.Bool("open"));
    const std::vector<std::string> alerts = out.All("alert");
    EXPECT_TRUE(std::any_of(alerts.begin(), alerts.end(), [&](const std::string& text) {
        return text.find("damaged") != std::string::npos && text.find(data.string()) != std::string::npos;
    })) << ::testing::PrintToString(alerts);
    EXPECT_TRUE(std::none_of(alerts.begin(), alerts.end(), [](const std::string& text) {
        return text.find("belongs to another structure") != std::string::npos;
    })) << ::testing::PrintToString(alerts);
    EXPECT_EQ(bytes, testsupport::ReadFileBytes(data)) << "nothing is written to it";
}

unsigned ModeOf(const fs::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// Once the Designer has a password, every file of the database is its owner's alone:
// the undo file the flushes keep (which holds copies of data pages) with the others,
// and one made afresh takes the data file's mode.
TEST_F(DataFileSessionsRunTest, WithAPasswordEveryFileOfTheDatabaseIsTheOwnersAloneTheUndoFileToo)
{
    const fs::path folder = home.path() / "db";
    NewDatabase(folder);
    const fs::path data = folder / "Base.7QD";
    const std::vector<fs::path> files { folder / "Base.7QB", folder / "Base.7QR", data };
    testsupport::ChildOutcome out = Session(folder, [&] {
        // Records rewritten in place: the flush keeps what they overwrite.
        SaveStoredLong(-1, 1);
        RequestCacheFlush(true);
        SaveStoredLong(0, 2);
        RequestCacheFlush(true);
        const fs::path undo = FlushUndoPath(data.string());
        ChildReport("undoBefore", int64_t(ModeOf(undo)));
        VSecurityProvider_7Q* own = TheSecurityManager()->OwnProvider();
        ASSERT_NE(own, nullptr);
        if (own->First().users.empty()) {
            ASSERT_EQ(1, own->AddUser(0, "Designer", ""));
        }
        ASSERT_TRUE(own->StorePassword(1, "secret"));
        ASSERT_EQ(noErr, own->Save());
        for (const fs::path& file : files)
            ChildReport("mode", file.filename().string() + " " + std::to_string(ModeOf(file)));
        ChildReport("mode", "undo " + std::to_string(ModeOf(undo)));
        // A new undo file for the next flush.
        fs::remove(undo);
        SaveStoredLong(0, 3);
        RequestCacheFlush(true);
        ChildReport("mode", "new undo " + std::to_string(ModeOf(undo)));
    });
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_NE(0, out.Int("undoBefore")) << "the flushes kept an undo file";
    EXPECT_EQ((std::vector<std::string> { "Base.7QB 384", "Base.7QR 384", "Base.7QD 384", "undo 384", "new undo 384" }),
              out.All("mode"));
}

} // namespace
