// The record stack over real record images and the engine's lock table: a pushed
// record keeps its lock through its complement while other records come and go, comes
// back as a deep copy, and an ended process leaves neither buffers nor locks behind.
#include "language/runtime/RecordStack.h"

#include "app/Scheduler.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int16_t kProcess = 2;

// Builds a length-prefixed string, one length byte and then the characters, so "Ann" becomes 3,
// 'A', 'n', 'n'. The length is cut to one byte, so a name must not exceed 255 characters.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> v(1, uint8_t(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

class RecordStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(4 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(block, 4 << 20));
        // Sixteen handles are made and freed before the free space is measured, so that any room
        // the heap keeps after their first use does not look like a leak in the final comparison.
        std::vector<Handle> warm;
        for (int i = 0; i < 16; ++i)
            warm.push_back(NewCacheHandle(8, kCacheKindSort));
        for (Handle h : warm)
            DisposeCacheHandle(h);
        ResetEngineProcesses();
        savedLater = gEngineLater;
        gEngineLater.UnlockRecord = UnlockRecord; // as the engine's start wires it
        Sched().current = kProcess;
        // The subtable's definition comes first because field 2 of fa carries its handle. Fields
        // count from 1: name, subtable, text.
        sub = NewFieldArray(0, { { kFieldAlpha } });
        fa = NewFieldArray(1, { { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub }, { kFieldTextValue } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        // Measured after the definitions are in the heap, so a test that ends at this number has
        // given back its images, pushed buffers and lock page.
        freeAtStart = CacheFreeBytes();
    }
    void TearDown() override
    {
        // The order matters: records and locks go while the process number and the UnlockRecord
        // hook are still in place, the table entry is cleared before the definition it points to
        // is disposed, and the heap is checked before it is dropped.
        UnloadRecord(1);
        DisposePushedRecords();
        DropRecordLocks();
        gEngineLater = savedLater;
        Sched().current = 0;
        TableEntries().clear();
        DisposeFieldArray(fa);
        ResetEngineProcesses();
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(block);
    }

    // Makes record `number` current and locked, with a name, two subrecords and a text.
    void Load(int32_t number, const std::string& name)
    {
        Handle image = NewRecordImage(fa);
        std::vector<uint8_t> p = P(name);
        SetRecordFieldBytes(image, 1, p.data(), int32_t(p.size()));
        for (int k = 0; k < 2; ++k) {
            Handle s = NewRecordImage(sub);
            std::vector<uint8_t> line = P(name + " line " + std::to_string(k));
            SetRecordFieldBytes(s, 1, line.data(), int32_t(line.size()));
            AppendSubrecord(image, 2, s);
        }
        std::string text = name + " notes";
        SetRecordFieldBytes(image, 3, text.data(), int32_t(text.size()));
        MakeSavedCopy(image);
        ProcessTableState& s = TableState(1);
        s.image = image;
        s.currentRecord = number;
        s.loaded = 1;
        s.readOnly = 0;
        ASSERT_TRUE(LockRecord(1, number));
    }

    static std::string Field(Handle image, int16_t field)
    {
        std::vector<uint8_t> bytes;
        GetRecordFieldBytes(image, field, bytes);
        // Field 3 is stored without a length byte and is returned whole. The other fields lose
        // their first byte, after a check for empty, since begin() + 1 would lie past the end of
        // an empty vector.
        if (field == 3)
            return std::string(bytes.begin(), bytes.end());
        return bytes.empty() ? std::string() : std::string(bytes.begin() + 1, bytes.end());
    }

    void* block = nullptr;
    Handle sub = nullptr, fa = nullptr;
    uint32_t freeAtStart = 0;
    EngineLaterServices savedLater;
};

TEST_F(RecordStackTest, APushedRecordKeepsItsLockAndComesBackWhole)
{
    Load(5, "Ann");
    ASSERT_TRUE(PushRecord(1));
    EXPECT_EQ(1, PushedRecordCount(1));
    // Another record is loaded and unloaded meanwhile: record 5 stays ours.
    UnloadRecord(1);
    EXPECT_EQ(kProcess, RecordLocker(1, 5)) << "locked through its complement";
    // Record 6 is current when the pop comes, so PopRecord has to unload it and give up its lock
    // as well as bring record 5 back.
    Load(6, "Bob");
    ASSERT_TRUE(PopRecord(1));
    EXPECT_EQ(0, RecordLocker(1, 6)) << "the record that was current is unloaded";
    ProcessTableState& s = TableState(1);
    EXPECT_EQ(5, s.currentRecord);
    ASSERT_NE(nullptr, s.image);
    EXPECT_EQ("Ann", Field(s.image, 1));
    EXPECT_EQ("Ann notes", Field(s.image, 3));
    int lines = 0;
    for (Handle r = FirstSubrecord(s.image, 2); r != nullptr; r = NextSubrecord(r), ++lines)
        EXPECT_EQ("Ann line " + std::to_string(lines), Field(r, 1));
    EXPECT_EQ(2, lines);
    ASSERT_NE(nullptr, SavedCopy(s.image));
    // The lock is on the number again: an ordinary unload releases it.
    UnloadRecord(1);
    EXPECT_EQ(0, RecordLocker(1, 5));
    EXPECT_FALSE(PopRecord(1)) << "the stack is empty";
    UnlockProcessRecords(1, kProcess); // frees the emptied lock page
    EXPECT_EQ(freeAtStart, CacheFreeBytes()) << "nothing left behind";
}

TEST_F(RecordStackTest, PushingTheSameRecordTwiceMovesItsLockOnce)
{
    Load(7, "Cy");
    ASSERT_TRUE(PushRecord(1));
    ASSERT_TRUE(PushRecord(1));
    // After this pop one copy is still on the stack and the other is current, so the single lock
    // on record 7 must hold. The unload after the second pop releases it.
    ASSERT_TRUE(PopRecord(1));
    EXPECT_EQ(kProcess, RecordLocker(1, 7));
    ASSERT_TRUE(PopRecord(1));
    UnloadRecord(1);
    EXPECT_EQ(0, RecordLocker(1, 7));
}

TEST_F(RecordStackTest, PushedRecordsGoWithTheirProcess)
{
    Load(9, "Dee");
    ASSERT_TRUE(PushRecord(1));
    UnloadRecord(1);
    // The owner is no longer current, so the call must find the records by the process number it
    // is given.
    Sched().current = 0;
    DisposePushedRecordsOf(kProcess);
    EXPECT_EQ(0, RecordLocker(1, 9));
    // PushedRecordCount takes a table and no process, so the owner has to be current again to be
    // asked about.
    Sched().current = kProcess;
    EXPECT_EQ(0, PushedRecordCount(1));
    UnlockProcessRecords(1, kProcess); // frees the emptied lock page
    EXPECT_EQ(freeAtStart, CacheFreeBytes()) << "the pushed buffer is freed";
}

} // namespace
