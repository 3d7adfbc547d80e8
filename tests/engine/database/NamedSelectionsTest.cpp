// Named selections with their files on disk: copied and cut lists and bitmaps, a paged
// selection cut by one process and used by another (its file renamed twice, its dirty
// pages written back first), names that would leave the folder, a damaged file, and
// the arrays of record numbers.
#include "engine/database/NamedSelections.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Arena.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The table number shows up in file names: an unnamed paged selection of table 12 in process 3
// lives in "12$3.sel".
constexpr int16_t kTable = 12;
// Reported as the slot count of whatever table is asked for. At one bit a record, a bitmap over it
// takes 40000 / 8 = 5000 bytes.
constexpr int32_t kSlots = 40000;

// Each test gets its own heap, cache folder and service hooks, and starts as process 3. The engine
// state is global, so whatever SetUp starts or replaces has to be undone in TearDown, or it would
// reach the next test.
class NamedSelectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = TbArenaAllocate(kHeap, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, kHeap));
        // Set before the engine starts. The tests compare the folder's whole list of names, so
        // files left by another run would make them fail.
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        // Copied before the hooks below are replaced, so that TearDown can put the tables back
        // whole.
        savedFile = gEngineDataFile;
        savedQueries = gEngineQueries;
        StartCurrentSelections();
        StartNamedSets();
        StartNamedSelections();
        gEngineDataFile.RecordSlotCount = [](int16_t) { return kSlots; };
        // The lambda holds a pointer to this fixture. TearDown restores the old table, so the hook
        // does not outlive the object.
        gEngineQueries.RaiseLanguageError = [this](int16_t message, int16_t code) {
            raised.push_back({ message, code });
        };
        // Names without the interprocess prefix belong to this process, and their files end in
        // ".3".
        Sched().current = 3;
    }

    void TearDown() override
    {
        // The drops run while the heap is still there, the check of the heap follows them, and
        // only then do the heap and the arena under it go. Dropping the heap earlier would leave
        // the engine's handles pointing into freed memory.
        DropAllNamedSelections();
        DropAllNamedSets();
        DropAllSelections();
        DropTransactions();
        ResetEngineProcesses();
        Sched().current = 0;
        gEngineDataFile = savedFile;
        gEngineQueries = savedQueries;
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(heap);
    }

    // Looked up afresh at each call, so no reference is held across a cut or a use that changes
    // the selection.
    TableSelection& S() { return *SelectionOf(kTable); }
    std::string Folder() { return GetTemporaryFolder(); }

    static std::vector<int32_t> Numbers(int32_t n, int32_t base)
    {
        std::vector<int32_t> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            v[size_t(i)] = base + i;
        return v;
    }

    // A paged selection of n numbers 100 + position.
    void MakePaged(int32_t n)
    {
        // Fatal assertions need a function returning void, which is why this helper reports
        // nothing back itself. The last one proves the selection really is paged, as the file
        // tests depend on it.
        ASSERT_TRUE(SetSelectionRecords(kTable, Numbers(n, 100)));
        ASSERT_EQ(noErr, SpillSelectionToFile(kTable, -1));
        ASSERT_EQ(1, S().paged);
    }

    std::vector<std::string> FolderNames()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr uint32_t kHeap = 8 << 20;
    void* heap = nullptr;
    testsupport::TempDir dir;
    ScopedEnv env;
    EngineDataFileServices savedFile;
    EngineQueryServices savedQueries;
    // Message and code of each language error, in the order raised.
    std::vector<std::pair<int16_t, int16_t>> raised;
};

// Both in-memory forms take the same road. A copy leaves the selection alone and can be used
// repeatedly, while a cut empties the selection and is consumed by its first use.
TEST_F(NamedSelectionsTest, CopiedSelectionsServeTwiceAndCutOnesOnce)
{
    struct Case {
        const char* label;
        bool bitmap;
    };
    for (const Case c : { Case{ "list", false }, Case{ "bitmap", true } }) {
        SCOPED_TRACE(c.label);
        raised.clear();
        if (c.bitmap) {
            Handle bits = NewCacheHandle(0, kCacheKindSelection);
            ASSERT_TRUE(ResizeRecordBitmap(bits, kSlots));
            // 0x16 is binary 00010110. Counted from the least significant bit, bits 1, 2 and 4 are
            // set, the same records as in the list case.
            reinterpret_cast<uint8_t*>(*bits)[0] = 0x16; // 1, 2, 4
            ASSERT_TRUE(InstallBitmapSelection(kTable, bits));
        } else {
            ASSERT_TRUE(SetSelectionRecords(kTable, { 4, 1, 2 }));
        }
        // Read back instead of written out, because the two forms may give the records in
        // different orders: the list was stored as 4, 1, 2.
        const std::vector<int32_t> selected = SelectionRecords(kTable);
        S().position = 3; // the count: nothing current after a use
        ASSERT_NE(nullptr, CopyNamedSelection("Kept", kTable));
        EXPECT_EQ(selected, SelectionRecords(kTable));
        NamedSelectionInfo info = NamedSelectionOf(FindNamedSelection("Kept"));
        EXPECT_EQ(c.bitmap, info.bitmap);
        EXPECT_FALSE(info.cut);
        for (int use = 0; use < 2; ++use) {
            // Emptied before each use, so the records compared below can only have come from the
            // named selection.
            SetSelectionSize(kTable, 0);
            ASSERT_EQ(kTable, UseNamedSelection("Kept"));
            EXPECT_EQ(selected, SelectionRecords(kTable));
            EXPECT_EQ(3, S().position);
            // Positions count from 0, so with three records the last is 2. Position 3 is restored
            // as it was, but no record stands there.
            EXPECT_EQ(-1, TableState(kTable).currentRecord);
        }

        ASSERT_TRUE(CutNamedSelection("Moved", kTable));
        EXPECT_EQ(0, S().count);
        EXPECT_EQ(0, S().bitmap);
        ASSERT_EQ(kTable, UseNamedSelection("Moved"));
        EXPECT_EQ(selected, SelectionRecords(kTable));
        EXPECT_EQ(nullptr, FindNamedSelection("Moved"));
        // The first use removed the name, so this one fails. It accounts for the single error
        // counted below, as the list was cleared at the top of the round.
        EXPECT_EQ(-1, UseNamedSelection("Moved"));
        EXPECT_EQ(kNoSuchNamedSelection, LastError());
        ASSERT_EQ(1u, raised.size());
        EXPECT_EQ(kNamedSelectionUse, raised[0].first);
        EXPECT_EQ(kNoSuchNamedSelection, raised[0].second);
        ClearNamedSelection("Kept");
        // The second call finds nothing left to clear and says so through LastError.
        ClearNamedSelection("Kept");
        EXPECT_EQ(kNothingCleared, LastError());
    }
}

// The file passes through three names: the process's own, the shared name after the cut, and the
// second process's own after the use.
TEST_F(NamedSelectionsTest, APagedSelectionCutByOneProcessIsUsedByAnotherThroughItsFile)
{
    constexpr int32_t kCount = 3000;
    MakePaged(kCount);
    // A change still in memory only: the cut writes it back before the rename.
    ASSERT_TRUE(SetSelectedRecordNumber(2500, kTable, 777777));
    const std::string shared = InterprocessSetPrefix() + "Big";
    // The position is no part of the file's numbers; it must travel with the named selection and
    // is checked after the use.
    S().position = 7;
    ASSERT_TRUE(CutNamedSelection(shared, kTable));
    EXPECT_EQ(0, S().count);
    EXPECT_EQ(0, S().paged);
    // A shared name belongs to no single process, so its file carries 0 where a process's own
    // carries the process number.
    const std::string named = NamedSelectionFileName(shared, 0);
    EXPECT_EQ(shared + ".0", named);
    // One name in all: the cut left no second file behind under the old name.
    EXPECT_EQ(std::vector<std::string>{ named }, FolderNames());

    // The file holds the numbers as the selection had them: read back from disk.
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(Folder() + "/" + named);
    // At least 4 * 3000 = 12000 bytes are needed; the file may be longer than its numbers.
    ASSERT_GE(bytes.size(), 4u * kCount);
    int32_t at2500;
    // Position 2500 starts at byte 10000. Copying the bytes avoids reading an int32_t through a
    // pointer into a byte buffer.
    std::memcpy(&at2500, bytes.data() + 4 * 2500, 4);
    EXPECT_EQ(777777, at2500);

    std::vector<int32_t> viaArray;
    // Reading into an array does not consume the named selection, even a cut one: the use by
    // process 5 below still finds it.
    ASSERT_TRUE(GetSelectionAsArray(kTable, shared, &viaArray));
    ASSERT_EQ(size_t(kCount), viaArray.size());
    EXPECT_EQ(101, viaArray[1]);
    EXPECT_EQ(777777, viaArray[2500]);

    Sched().current = 5;
    ASSERT_EQ(kTable, UseNamedSelection(shared));
    EXPECT_EQ(std::vector<std::string>{ "12$5.sel" }, FolderNames());
    EXPECT_EQ(1, S().paged);
    EXPECT_EQ(kCount, S().count);
    EXPECT_EQ(7, S().position);
    EXPECT_EQ(100, SelectedRecordNumber(0, kTable));
    EXPECT_EQ(777777, SelectedRecordNumber(2500, kTable));
    // The last position, 2999, holds 100 + 2999 = 3099, so the file was taken over to its end.
    EXPECT_EQ(100 + kCount - 1, SelectedRecordNumber(kCount - 1, kTable));
    EXPECT_EQ(nullptr, FindNamedSelection(shared));

    // Copying a paged selection is refused and changes nothing.
    ASSERT_EQ(nullptr, CopyNamedSelection("Copy", kTable));
    ASSERT_EQ(1u, raised.size());
    EXPECT_EQ(kNamedSelectionMemory, raised[0].first);
    EXPECT_EQ(memFullErr, raised[0].second);
    EXPECT_EQ(1, S().paged);
    EXPECT_EQ(kCount, S().count);
    EXPECT_EQ(nullptr, FindNamedSelection("Copy"));
}

// Characters that mean something to the file system are written as a percent sign and two hex
// digits, while the name in the engine stays as given.
TEST_F(NamedSelectionsTest, ANameThatWouldLeaveTheFolderStaysInIt)
{
    MakePaged(2000);
    const fs::path outside = fs::path(Folder()).parent_path();
    // Counted once the paged file exists, so making the folder itself cannot alter the number.
    const auto before = std::distance(fs::directory_iterator(outside), fs::directory_iterator());
    ASSERT_TRUE(CutNamedSelection("../x", kTable));
    const std::string file = NamedSelectionFileName("../x", 3);
    // Only the leading dot and the slash are escaped; the second dot stays. "../x" becomes "%2E",
    // ".", "%2F", "x" and the process suffix.
    EXPECT_EQ("%2E.%2Fx.3", file);
    EXPECT_EQ(std::vector<std::string>{ file }, FolderNames());
    EXPECT_EQ(before, std::distance(fs::directory_iterator(outside), fs::directory_iterator()));
    EXPECT_FALSE(fs::exists(outside / "x.3"));

    struct Case {
        const char* name;
        const char* file;
    };
    // The percent sign is escaped too, so a name containing "%2F" as text cannot share a file with
    // one containing a slash. Dots inside a name stay.
    const Case cases[] = {
        { "a/b", "a%2Fb.3" },       { "100%", "100%25.3" }, { ".hidden", "%2Ehidden.3" },
        { "in.side", "in.side.3" }, { "tab\t", "tab%09.3" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.file, NamedSelectionFileName(c.name, 3)) << c.name;
    // The length is given because a string built from the literal alone would stop at the zero
    // byte.
    EXPECT_EQ(std::string("nul%00.3"), NamedSelectionFileName(std::string("nul\0", 4), 3));

    ASSERT_EQ(kTable, UseNamedSelection("../x"));
    EXPECT_EQ(2000, S().count);
    EXPECT_EQ(std::vector<std::string>{ "12$3.sel" }, FolderNames());
}

// A refused use must keep the current selection, the name and the file, so that a later use can
// still succeed.
TEST_F(NamedSelectionsTest, ADamagedFileIsRefusedAndLosesNothing)
{
    MakePaged(2000);
    ASSERT_TRUE(CutNamedSelection("Damaged", kTable));
    const std::string path = Folder() + "/" + NamedSelectionFileName("Damaged", 3);
    std::vector<uint8_t> whole = testsupport::ReadFileBytes(path);
    ASSERT_TRUE(SetSelectionRecords(kTable, { 5, 6 }));
    // Leaves room for 25 of the 2000 numbers.
    fs::resize_file(path, 100);

    EXPECT_EQ(-1, UseNamedSelection("Damaged"));
    EXPECT_EQ(-39, LastError());
    ASSERT_EQ(1u, raised.size());
    EXPECT_EQ(kNamedSelectionUse, raised[0].first);
    EXPECT_EQ((std::vector<int32_t>{ 5, 6 }), SelectionRecords(kTable));
    std::vector<int32_t> numbers;
    EXPECT_FALSE(GetSelectionAsArray(kTable, "Damaged", &numbers));
    EXPECT_TRUE(fs::exists(path));
    ASSERT_NE(nullptr, FindNamedSelection("Damaged"));

    // The file put right, the same named selection serves.
    {
        // The block closes the stream at its end, so the bytes are written out before the file is
        // used again.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
    }
    ASSERT_EQ(kTable, UseNamedSelection("Damaged"));
    EXPECT_EQ(Numbers(2000, 100), SelectionRecords(kTable));

    // Gone altogether: refused as well.
    ASSERT_TRUE(CutNamedSelection("Gone", kTable));
    fs::remove(Folder() + "/" + NamedSelectionFileName("Gone", 3));
    EXPECT_EQ(-1, UseNamedSelection("Gone"));
    EXPECT_EQ(fnfErr, LastError());
}

// The child checks the file with plain stream reads and asks nothing of the engine state it
// inherited.
TEST_F(NamedSelectionsTest, TheFileOfACutSelectionIsReadBackByAnotherProgramProcess)
{
    MakePaged(1500);
    ASSERT_TRUE(CutNamedSelection("Kept", kTable));
    const std::string path = Folder() + "/" + NamedSelectionFileName("Kept", 3);
    // A new process knows only the file: its numbers in order from offset 0.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream in(path, std::ios::binary);
        for (int32_t i = 0; i < 1500; ++i) {
            int32_t v = 0;
            in.read(reinterpret_cast<char*>(&v), 4);
            if (!in || v != 100 + i)
                _exit(1);
        }
        // _exit skips destructors and exit handlers, so the child neither cleans up the parent's
        // temporary folder nor carries on as a second test run.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The third argument picks the destination: 0 the current selection, 1 a named selection, 2 a set.
TEST_F(NamedSelectionsTest, ArraysOfRecordNumbersBecomeSelectionsNamedSelectionsAndSets)
{
    SelectionFromArray(kTable, "", 0, { 9, 3, 6 });
    EXPECT_EQ((std::vector<int32_t>{ 9, 3, 6 }), SelectionRecords(kTable));
    std::vector<int32_t> out;
    ASSERT_TRUE(GetSelectionAsArray(kTable, "", &out));
    EXPECT_EQ((std::vector<int32_t>{ 9, 3, 6 }), out);
    EXPECT_FALSE(GetSelectionAsArray(0, "", &out));

    std::string longName(100, 'n');
    SelectionFromArray(kTable, longName, 1, { 8, 2 });
    // Names are cut to 80 characters when stored. The lookup by the full 100 below works as well,
    // so searching cuts in the same way.
    Handle record = FindNamedSelection(longName.substr(0, 80));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, NamedSelectionOf(record).count);
    ASSERT_TRUE(GetSelectionAsArray(kTable, longName, &out));
    EXPECT_EQ((std::vector<int32_t>{ 8, 2 }), out);
    EXPECT_FALSE(GetSelectionAsArray(kTable, "Missing", &out));
    EXPECT_EQ(kNoSuchNamedSelection, LastError());

    SelectionFromArray(kTable, "AsSet", 2, { 8, 2 });
    ASSERT_NE(nullptr, FindSet("AsSet"));
    EXPECT_EQ(2, CountRecordsInNamedSet("AsSet"));

    // The stash of the sorts and queries goes through the same named selections.
    int32_t stash = StashSelection(kTable);
    EXPECT_EQ(0, S().count);
    RestoreStashedSelection(stash);
    // The order 9, 3, 6 is still that of the first call: making the named selection and the set
    // left the current selection alone.
    EXPECT_EQ((std::vector<int32_t>{ 9, 3, 6 }), SelectionRecords(kTable));
}

TEST_F(NamedSelectionsTest, AProcessEndDeletesItsNamedSelectionFiles)
{
    MakePaged(1200);
    ASSERT_TRUE(CutNamedSelection("Mine", kTable));
    ASSERT_EQ(1u, FolderNames().size());
    // Process 3 is the one SetUp made current, hence the owner of "Mine". Both the record and its
    // file must go.
    ReleaseProcessNamedSelections(3);
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_EQ(nullptr, FindNamedSelection("Mine"));
}

} // namespace
