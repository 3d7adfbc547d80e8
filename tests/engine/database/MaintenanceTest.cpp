// What the engine keeps of damage and maintenance, written in one process and read back
// from the files in another; the maintenance dialogs' rules; the shortened path.
#include "engine/database/Maintenance.h"
#include "engine/database/MaintenanceDialogs.h"

#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DataFileDialogServices.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads four bytes as one number, highest byte first, so 00 00 01 00 gives 256. There is no bounds
// check: `at + 3` must lie inside the vector, which is why tests assert a record's size or
// presence before they read its words.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    // The casts come before the shifts because a `uint8_t` is promoted to a signed int, and a byte
    // of 0x80 or more shifted by 24 would run into the sign bit.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Gives each test an empty folder and a fresh global database context, then reads results from the
// resource file itself rather than from the engine's memory. The tests share process-wide state
// (context, dialog services, open data file), so SetUp and TearDown have to reset all three.
class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept because one test calls StartMaintenance and then works through this global table;
        // TearDown puts the copy back so that later tests find the services as they were.
        savedDialogs = gDataFileDialogs;
        gDataFileDialogs = DataFileDialogServices {};
        TheDatabaseContext() = DatabaseContext {};
        // Just the path is set; the structure file itself is not created here. The names of the
        // resource files are derived from this path and from `main`.
        TheDatabaseContext().structurePath = (dir / "Base.7QB").string();
        main = (dir / "Base.7QD").string();
    }
    void TearDown() override
    {
        CloseDataFile();
        // The reference lives in the context, so it has to be closed before the context is
        // replaced below; afterwards its number would be lost. A value of -1 means that no file is
        // open.
        DatabaseContext& c = TheDatabaseContext();
        if (c.resourcesRef != -1)
            TbResFileClose(c.resourcesRef);
        c = DatabaseContext {};
        gDataFileDialogs = savedDialogs;
    }
    // Leaves the new data file open, so a test can record damage right after it. A failed
    // ASSERT_EQ returns from this helper alone; the calling test goes on with the failure noted.
    void CreateData()
    {
        DataFileCreation c;
        c.mainPath = main;
        c.structurePath = TheDatabaseContext().structurePath;
        ASSERT_EQ(noErr, CreateDataFile(c));
    }
    // A record of the data file's toolbox resource file, read from the file itself.
    std::vector<uint8_t> StoredRecord(ResType type, int16_t id)
    {
        const std::string path = DataResourceFilePath(main, TheDatabaseContext().structurePath);
        const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
        // An empty vector is the answer both when the file cannot be opened and when it holds no
        // such record. A test that expects "no record" should therefore also read one that does
        // exist, to show that the file was there.
        std::vector<uint8_t> bytes;
        if (ref == -1)
            return bytes;
        // The bytes are copied while the file is open, so the result does not depend on the handle
        // once the file is closed.
        if (Handle h = TbResourceGetFromCurrentFile(type, id); h != nullptr && *h != nullptr)
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        TbResFileClose(ref);
        return bytes;
    }
    // Decodes the list part of a damage record: the count at offset 40, the capacity at 44, then
    // 4-byte numbers from 48. The count can exceed the capacity, since it goes on growing when the
    // room is used up: with a count of 11 and a capacity of 10, ten numbers are returned and
    // `*count` is 11. The record must hold at least its 48-byte head.
    std::vector<int32_t> Numbers(const std::vector<uint8_t>& record, int32_t* count)
    {
        std::vector<int32_t> out;
        *count = int32_t(Be32(record, 40));
        const int32_t capacity = int32_t(Be32(record, 44));
        for (int32_t i = 0; i < std::min(*count, capacity); ++i)
            out.push_back(int32_t(Be32(record, 48 + 4 * size_t(i))));
        return out;
    }

    testsupport::TempDir dir;
    std::string main;
    DataFileDialogServices savedDialogs;
};

TEST_F(MaintenanceTest, DamagedIndexesAreKeptOnceEachAndCountedPastTheRoom)
{
    struct Case {
        const char* what;
        std::vector<int32_t> recorded;
        std::vector<int32_t> stored;
        int32_t count;
    };
    const Case cases[] = {
        { "the same index twice", { 5, 5 }, { 5 }, 1 },
        { "an eleventh index", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing: the data file is closed before its folder is removed, and
        // the folder is made again because remove_all takes the folder itself as well.
        CloseDataFile();
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        CreateData();
        // Closed here so that the child process opens the file on its own instead of inheriting an
        // open one.
        CloseDataFile();
        // Recorded by one run, read back from the file by the next.
        testsupport::RunInChild([&] {
            DataFileOpenOutcome outcome;
            ASSERT_EQ(noErr, OpenDataFile(main, false, &outcome));
            for (int32_t index : c.recorded)
                RecordDamagedIndex(index);
            CloseDataFile();
        });
        const std::vector<uint8_t> record = StoredRecord(kDamagedIndexType, 1);
        // Fatal on purpose: the reads at fixed offsets below need the full record.
        ASSERT_EQ(size_t(kDamagedIndexSize), record.size());
        EXPECT_EQ(256u, Be32(record, 0));
        EXPECT_EQ(kDamagedIndexType, Be32(record, 4));
        // The function gets the whole stored record, the sum at offset 8 included, and still has
        // to yield that same sum.
        EXPECT_EQ(uint32_t(IncidentChecksum(record.data(), int32_t(record.size()))), Be32(record, 8));
        int32_t count = 0;
        EXPECT_EQ(c.stored, Numbers(record, &count));
        EXPECT_EQ(c.count, count);
    }
}

TEST_F(MaintenanceTest, ARecordWithAWrongChecksumIsMadeAnew)
{
    CreateData();
    RecordDamagedIndex(7);
    std::vector<uint8_t> record = StoredRecord(kDamagedIndexType, 1);
    ASSERT_FALSE(record.empty());
    // The index is still there, but a word of the record changed behind its checksum.
    record[60] ^= 1;
    {
        const std::string path = DataResourceFilePath(main, TheDatabaseContext().structurePath);
        const int16_t ref = TbResFileOpenByName(path, kTbResPermReadWrite);
        ASSERT_NE(-1, ref);
        Handle h = TbResourceGetFromCurrentFile(kDamagedIndexType, 1);
        ASSERT_NE(nullptr, h);
        std::memcpy(*h, record.data(), record.size());
        TbResourceMarkChanged(h);
        TbResFileUpdate(ref);
        TbResFileClose(ref);
    }
    // Had the altered record been accepted, the list would be 7, 3 with a count of 2. A lone 3
    // shows that the old content was dropped.
    RecordDamagedIndex(3);
    int32_t count = 0;
    EXPECT_EQ(std::vector<int32_t> { 3 }, Numbers(StoredRecord(kDamagedIndexType, 1), &count));
    EXPECT_EQ(1, count);
}

TEST_F(MaintenanceTest, DamagedRecordsGoByTableBesideTheMarker)
{
    CreateData();
    // The record's id is the table number, and id 0 is the marker. A temporary record number
    // leaves the marker holding a single 0 and adds nothing under table 2.
    RecordDamagedRecord(2, kFirstTemporaryRecord);
    int32_t count = 0;
    EXPECT_EQ(std::vector<int32_t> { 0 }, Numbers(StoredRecord(kDamagedRecordType, 0), &count));
    EXPECT_TRUE(StoredRecord(kDamagedRecordType, 2).empty()) << "a temporary number is not the table's";
    RecordDamagedRecord(2, 17);
    // The conversion of an older data file records its freed slots the same way.
    StartMaintenance();
    // The slot number 40 joins the list after 17; the third argument does not appear among the
    // numbers.
    gDataFileDialogs.RecordDamagedSlot(2, 40, 0x1234);
    EXPECT_EQ((std::vector<int32_t> { 17, 40 }), Numbers(StoredRecord(kDamagedRecordType, 2), &count));
    EXPECT_EQ(std::vector<int32_t> { 0 }, Numbers(StoredRecord(kDamagedRecordType, 0), &count));
    // The structure's own resource file is not touched: the records have a file of
    // their own beside the data file.
    EXPECT_EQ(main + ".RSR", DataResourceFilePath(main, TheDatabaseContext().structurePath));
}

TEST_F(MaintenanceTest, TwoChecksOnOneDayLeaveOneDate)
{
    testsupport::RunInChild([] {
        RecordMaintenanceDate(kActionStructureCheck);
        RecordMaintenanceDate(kActionStructureCheck);
        // The child closes its resource file so that the dates are on disk before the parent opens
        // it. The parent's context is a separate copy and still holds -1.
        DatabaseContext& c = TheDatabaseContext();
        TbResFileClose(c.resourcesRef);
        c.resourcesRef = -1;
    });
    const int16_t ref = TbResFileOpenByName((dir / "Base.RSR").string(), kTbResPermReadWrite);
    ASSERT_NE(-1, ref) << "the structure's resource file is made for the date";
    // Handed to the context so that the date functions below read from this file; TearDown closes
    // it.
    TheDatabaseContext().resourcesRef = ref;
    EXPECT_EQ(1, TbResourceCountInCurrentFile(kMaintenanceDateType));
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    int16_t day = 0, month = 0, year = 0;
    ReadMaintenanceDate(kActionStructureCheck, &day, &month, &year);
    EXPECT_EQ(now.day, day);
    EXPECT_EQ(now.month, month);
    EXPECT_EQ(now.year, year);
    AMaintainDial dialog;
    ShowMaintenanceDates(dialog);
    char today[32];
    std::snprintf(today, sizeof today, "%04d-%02d-%02d", now.year, now.month, now.day);
    EXPECT_EQ(today, dialog.GetText("vLastSCheck"));
    EXPECT_EQ("", dialog.GetText("vLastSRepair")) << "never repaired";
    EXPECT_EQ("", dialog.GetText("vLastDCheck")) << "no data file";
}

TEST(MaintenancePath, IsShortenedFromItsThirdSeparatorOn)
{
    // Expected widths are measured with the same call instead of being written as numbers, so the
    // cases hold whatever the current font is.
    auto width = [](const std::string& s) { return TbTextMeasureBytes(s.data(), 0, int16_t(s.size())); };
    auto shorten = [](const std::string& s, int16_t w) {
        // A Pascal string: the length is in the first byte and the text follows, which limits a
        // path to 255 bytes.
        Str255 p = { uint8_t(s.size()) };
        std::memcpy(p + 1, s.data(), s.size());
        return ShortenPathToWidth(p, w);
    };
    const std::string path = "C:\\Bases\\Clients\\2024\\Archive\\Base.7QB";
    const std::string shortest = "C:\\Bases\\...\\Base.7QB";
    const std::string longer = "C:\\Bases\\...\\Archive\\Base.7QB";
    struct Case {
        const char* what;
        std::string path;
        int16_t width;
        std::string expected;
    };
    // What precedes the third separator is cut back to the second one and "..." put in, then as
    // many trailing parts are kept as fit: "C:\Bases\" stays, "Clients" and "2024" go first, then
    // "Archive". A width exactly equal to the text counts as fitting. If even the shortest form is
    // too wide, or there are fewer than three separators, the path comes back unchanged.
    const Case cases[] = {
        { "fits", path, int16_t(width(path)), path },
        { "room for the last two", path, int16_t(width(longer)), longer },
        { "room for the last one", path, int16_t(width(shortest)), shortest },
        { "nothing fits", path, 1, path },
        { "fewer than three separators", "C:\\Bases\\Base.7QB", 1, "C:\\Bases\\Base.7QB" },
        { "a path of this system", "/home/ann/bases/2024/Base.7QB", int16_t(width("/home/.../Base.7QB")),
          "/home/.../Base.7QB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, shorten(c.path, c.width));
    }
}

TEST(MaintenanceDialogs, TheDamageDialogOpensOnWhatWasFound)
{
    struct Case {
        const char* what;
        int32_t structure, data, index;
        uint8_t blocking;
        int16_t page;
        bool repair;
        int32_t structureChoice, dataChoice, indexChoice;
    };
    // Each choice starts as the status found, so a data status of 3 preselects 3, and bRepair is
    // enabled just where some choice is not 0. A blocked structure keeps choice 0 despite its
    // status of 1, which leaves nothing to repair.
    const Case cases[] = {
        { "nothing damaged", 0, 0, 0, 0, 1, false, 0, 0, 0 },
        { "data to rebuild", 0, 3, 0, 0, 2, true, 0, 3, 0 },
        { "a structure to mend", 1, 0, 0, 0, 1, true, 1, 0, 0 },
        { "a structure to rebuild", 2, 0, 0, 0, 1, true, 2, 0, 0 },
        { "a structure that may not be repaired", 1, 0, 0, 1, 1, false, 0, 0, 0 },
        { "damaged data and indexes", 0, 1, 2, 0, 1, true, 0, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the dialog because the dialog keeps a pointer to it and writes the
        // choices there.
        MaintenanceSettings s;
        s.structureStatus = c.structure;
        s.dataStatus = c.data;
        s.indexStatus = c.index;
        s.blockingA = c.blocking;
        AToolsShowDamagesDial dialog(&s);
        ASSERT_TRUE(dialog.OpenModeless());
        EXPECT_EQ(c.page, dialog.CurrentPage());
        EXPECT_EQ(c.repair, dialog.IsEnabled("bRepair"));
        EXPECT_EQ(c.structureChoice, s.structureChoice);
        EXPECT_EQ(c.dataChoice, s.dataChoice);
        EXPECT_EQ(c.indexChoice, s.indexChoice);
    }

    // Nothing for the data when both were damaged takes nothing for the indexes too.
    MaintenanceSettings s;
    s.dataStatus = 1;
    s.indexStatus = 2;
    AToolsShowDamagesDial dialog(&s);
    ASSERT_TRUE(dialog.OpenModeless());
    dialog.OnObjectEvent("drNothing", 1);
    EXPECT_EQ(0, s.dataChoice);
    EXPECT_EQ(0, s.indexChoice);
    EXPECT_EQ(1, dialog.GetLong("xrNothing"));
    EXPECT_FALSE(dialog.IsEnabled("bRepair"));
    dialog.OnObjectEvent("xrAll", 1);
    EXPECT_TRUE(dialog.IsEnabled("bRepair"));
    // Puts a line in the collector first, so that the empty vReport below shows it was cleared and
    // not merely never filled.
    AppendReportLine(s.collector, std::string("a line"));
    dialog.OnObjectEvent("bRepair", 1);
    EXPECT_EQ(1, s.answer);
    EXPECT_EQ(3, dialog.CurrentPage()) << "the report page";
    EXPECT_FALSE(dialog.IsShown("vTab"));
    EXPECT_EQ("", dialog.GetText("vReport")) << "the collector starts empty for the repair";
    EXPECT_TRUE(IsReportCollecting());
}

TEST(MaintenanceDialogs, PreferencesAndTheStopQuestion)
{
    // A limit of 0 stands for never stopping, so the dialog opens with bNeverStop set and the
    // number field disabled.
    CheckPreferences prefs { 0 };
    ASetPrefDial dialog(&prefs);
    ASSERT_TRUE(dialog.OpenModeless());
    EXPECT_EQ(1, dialog.GetLong("bNeverStop"));
    EXPECT_FALSE(dialog.IsEnabled("vNbErrors"));
    dialog.OnObjectEvent("bStopAfter", 1);
    EXPECT_TRUE(dialog.IsEnabled("vNbErrors"));
    EXPECT_EQ(0, prefs.errorLimit) << "unchanged until the number is edited";
    dialog.SetLong("vNbErrors", 25);
    dialog.OnAccept();
    EXPECT_EQ(25, prefs.errorLimit);

    const std::pair<const char*, int32_t> answers[] = { { "bStopAll", 2 }, { "bStop", 1 }, { "bContinue", 0 } };
    for (const auto& [object, answer] : answers) {
        // 9 is none of the answers, so the 0 checked next must come from the constructor. For
        // bContinue, whose answer is also 0, Ended() is what shows that the event was handled.
        int32_t got = 9;
        ACancelOpDial stop(&got, false);
        EXPECT_EQ(0, got);
        ASSERT_TRUE(stop.OpenModeless());
        stop.OnObjectEvent(object, 1);
        EXPECT_EQ(answer, got) << object;
        EXPECT_TRUE(stop.Ended());
    }
    int32_t got = 0;
    // With true as the second argument bStop is not offered.
    ACancelOpDial single(&got, true);
    ASSERT_TRUE(single.OpenModeless());
    EXPECT_FALSE(single.IsEnabled("bStop"));
}

} // namespace
