// The backup the way a user meets it: the built 7q opens a database whose
// "Backup.xml" plans an hourly backup that never ran, so its cache manager starts
// "BackupProcess" at once; the archive it leaves is read back through the archive
// reader and holds the files byte for byte.
#include "tests/app/ProgramRun.h"

#include "data/backup/Backup.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace programrun;

TEST(BackupProgramTest, AScheduledBackupOfTheOpenDatabaseRestoresByteForByte)
{
    testsupport::TempDir home;
    const fs::path sandbox = home.path();
    MakeSandbox(sandbox);
    const fs::path db = sandbox / "db";
    fs::create_directories(db);
    const fs::path structure = db / "Made.7QB";
    ASSERT_TRUE(MakeDatabase(sandbox, structure));
    const fs::path xml = db / "Preferences" / "Backup" / "Backup.xml";
    fs::create_directories(xml.parent_path());
    // Paths as another system stores them: a "./" start and "\" separators.
    std::ofstream(xml) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<Preferences7Q><Backup><Settings>"
                          "<General><DestinationFolder>./Saves\\</DestinationFolder>"
                          "<IncludesFiles><ItemsCount>1</ItemsCount><Item1>./Docs\\</Item1></IncludesFiles></General>"
                          "<Advanced><CompressionRate>Compact</CompressionRate></Advanced>"
                          "<Scheduler><Frequency>Hourly</Frequency></Scheduler>"
                          "</Settings></Backup></Preferences7Q>\r\n";
    fs::create_directories(db / "Docs" / "inner");
    std::ofstream(db / "Docs" / "inner" / "n.txt") << "notes kept with the database";

    const fs::path archive = db / "Saves" / "Made[0001].9BK";
    Program p(sandbox, { structure.string() });
    // Set 1 is recorded once its archive was written and verified.
    const bool recorded = WaitFor([&] {
        const std::string text = FileBytes(xml);
        return text.find("<CurrentBackupSet>") != std::string::npos &&
               text.find("<Item1>1</Item1>", text.find("<CurrentBackupSet>")) != std::string::npos;
    });
    // What the files hold while the program still has the database open.
    const std::string data = FileBytes(db / "Made.7QD");
    const std::string structureBytes = FileBytes(structure);
    kill(p.Pid(), SIGTERM);
    EXPECT_EQ(0, p.Finish()) << p.Errors();
    ASSERT_TRUE(recorded) << p.Errors();
    ASSERT_TRUE(fs::exists(archive)) << p.Errors();
    EXPECT_FALSE(fs::exists(db / "Saves" / "Made[0002].9BK")) << "the next hourly backup is not due yet";

    const fs::path restored = sandbox / "restored";
    fs::create_directories(restored / "Preferences" / "Backup");
    fs::create_directories(restored / "Docs" / "inner");
    SegmentFileName namer;
    VFileFolderUnStream reader;
    VText path, destination;
    VPath::SetUtf8(path, archive.string());
    VPath::SetUtf8(destination, restored.string() + "/");
    ASSERT_EQ(0, reader.SetArchivePath(path));
    ASSERT_EQ(0, reader.SetDestinationFolder(destination));
    reader.SetNamingHook(&namer);
    ASSERT_EQ(0, reader.ReadArchive());
    EXPECT_TRUE(reader.IsCompressed());
    EXPECT_TRUE(data == FileBytes(restored / "Made.7QD")) << "the data file byte for byte";
    EXPECT_TRUE(structureBytes == FileBytes(restored / "Made.7QB"));
    EXPECT_EQ("notes kept with the database", FileBytes(restored / "Docs" / "inner" / "n.txt"));
    EXPECT_FALSE(fs::exists(restored / "Made.7QD.undo"));
}

} // namespace
