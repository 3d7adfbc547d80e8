// Pointer values and the engine requests that resolve and compare them.
#include "framework/core/VPointerValue.h"

#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// What the fake engine was last asked, together with the answers a test prepares: answerRecord
// makes a name lookup succeed, and sameName is the result of a name comparison.
struct EngineLog {
    int16_t selector = 0;
    std::string text;
    int16_t table = -1;
    uint8_t scopes[2] = {};
    std::string names[2];
    bool answerRecord = false;
    int32_t sameName = 0;
};
EngineLog gLog;

std::string PString(const unsigned char* p)
{
    // Byte 0 is the length, so the text starts one byte later.
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Plays the engine for two requests and writes down their arguments: -513 resolves a name to a
// pointer record, 566 compares two scoped names. Any other selector is only noted. It always
// returns 0, so a failed lookup shows as a missing handle, not as an error.
int32_t FakeEngine(int16_t selector, PluginParamBlock* block)
{
    gLog.selector = selector;
    if (selector == -513) {
        gLog.table = block->GetInt16(kPbTable);
        gLog.text = PString(block->bytes + kPbText);
        if (gLog.answerRecord) {
            // Builds the record of a variable "v": byte 1 is the scope, byte 2 the length of the
            // name, and the name follows. The handle goes out in the block and is not disposed
            // here.
            Handle h = gMemoryMgr->NewHandleClear(kPointerRecordSize, 0);
            (*h)[0] = 1;
            (*h)[1] = 2;
            (*h)[2] = 1;
            (*h)[3] = 'v';
            (*h)[kPointerType] = 7;
            block->SetHandle(kPbHandle, h);
        }
    } else if (selector == 566) {
        gLog.scopes[0] = block->GetByte(kPbFlag1);
        gLog.scopes[1] = block->GetByte(kPbFlag2);
        gLog.names[0] = PString(block->bytes + kPbText);
        gLog.names[1] = PString(block->bytes + kPbText2);
        block->SetInt32(kPbArg1, gLog.sameName);
    }
    return 0;
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeMgr = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        // An engine left from elsewhere goes first, so that requests reach FakeEngine. The log is
        // reset last, which wipes anything noted while the engine was made.
        DestroyEngine();
        CreateEngine(FakeEngine);
        gLog = EngineLog{};
    }
    void TearDown() override
    {
        DestroyEngine();
        if (fMadeMgr)
            DestroyMemoryMgr();
    }
    bool fMadeMgr = false;
};

TEST_F(PointerTest, KindsOfPointers)
{
    VPointer nil;
    EXPECT_EQ(nil.GetKind(), kValuePointer);
    EXPECT_FALSE(nil.IsSingle());
    EXPECT_EQ(nil.GetPointerKind(), kPointerNil);
    EXPECT_EQ(VPointer(int16_t(3)).GetPointerKind(), kPointerToTable);
    EXPECT_EQ(VPointer(3, 5).GetPointerKind(), kPointerToField);
    EXPECT_EQ(nil.CompareTo(VPointer(3, 5)), kCompareUnordered);
    EXPECT_EQ(nil.WriteToStream(nullptr, 0), -2);
}

TEST_F(PointerTest, TableAndFieldPointersCompareByNumbers)
{
    VPointer a(3, 5), b(3, 5), table(int16_t(3));
    EXPECT_TRUE(PointerRecordsEqual(a.GetRecord(), b.GetRecord()));
    EXPECT_FALSE(PointerRecordsEqual(a.GetRecord(), table.GetRecord()));

    // The further numbers count, but never past the record.
    uint8_t r1[kPointerRecordSize] = {}, r2[kPointerRecordSize] = {};
    // Claims far more numbers than the record has room for. A comparison that trusted this count
    // would run past both arrays.
    int16_t count = 30000;
    for (uint8_t* r : {r1, r2}) {
        r[4] = 3;
        std::memcpy(r + kPointerCount, &count, 2);
    }
    r2[41] = 9;  // beyond the 16 numbers that fit: the type
    EXPECT_TRUE(PointerRecordsEqual(r1, r2));
    // This byte lies among the numbers that fit, so here the difference must be seen.
    r2[kPointerNumbers + 4] = 1;
    EXPECT_FALSE(PointerRecordsEqual(r1, r2));
}

TEST_F(PointerTest, SetFromNameAsksTheEngine)
{
    VStr<10> name("v");
    VPointer none(name, 4, kScopeInterprocess);
    EXPECT_EQ(gLog.selector, -513);
    EXPECT_EQ(gLog.table, 0);
    // The element index follows the name in braces, and the interprocess scope puts the byte 0xD7
    // in front. With index -1 and process scope, as further down, the text is the bare "v".
    EXPECT_EQ(gLog.text, "\xD7v{4}");
    // The fake gave no handle, so the pointer stays nil.
    EXPECT_EQ(none.GetPointerKind(), kPointerNil);

    gLog.answerRecord = true;
    VPointer found(name, -1, kScopeProcess);
    EXPECT_EQ(gLog.text, "v");
    EXPECT_EQ(found.GetPointerKind(), kPointerVariable);
    EXPECT_EQ(found.GetRecord()[kPointerType], 7);

    // Each call makes a handle holding a copy of the whole record, and the caller has to dispose
    // it.
    Handle h = found.NewRecordHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), uint32_t(kPointerRecordSize));
    EXPECT_EQ(std::memcmp(*h, found.GetRecord(), kPointerRecordSize), 0);
    gMemoryMgr->DisposeHandle(h);

    std::unique_ptr<VValue> copy(found.Clone());
    EXPECT_EQ(static_cast<VPointer&>(*copy).GetPointerKind(), kPointerVariable);
    found.Clear();
    EXPECT_EQ(found.GetPointerKind(), kPointerNil);
}

TEST_F(PointerTest, VariablePointersCompareThroughTheEngine)
{
    // The two records differ in scope (1 and 2) and in the case of the name. Neither decides the
    // result here: both go to the engine, and its answer in sameName is what comes back.
    uint8_t a[kPointerRecordSize] = {1, 1, 1, 'x'};
    uint8_t b[kPointerRecordSize] = {1, 2, 1, 'X'};
    gLog.sameName = 1;
    EXPECT_TRUE(PointerRecordsEqual(a, b));
    EXPECT_EQ(gLog.selector, 566);
    EXPECT_EQ(gLog.scopes[0], 1);
    EXPECT_EQ(gLog.scopes[1], 2);
    EXPECT_EQ(gLog.names[0], "x");
    EXPECT_EQ(gLog.names[1], "X");
    gLog.sameName = 0;
    EXPECT_FALSE(PointerRecordsEqual(a, b));

    // Different element indexes, or a table pointer, are never equal.
    int32_t element = 2;
    std::memcpy(b + kPointerElement, &element, 4);
    // Cleared so that a selector still at 0 afterwards proves the engine was not asked. sameName
    // is 1, so a question would have answered equal.
    gLog.selector = 0;
    gLog.sameName = 1;
    EXPECT_FALSE(PointerRecordsEqual(a, b));
    EXPECT_EQ(gLog.selector, 0);
    VPointer table(int16_t(3));
    // Tried in both orders, since the check for a table pointer has to look at either side.
    EXPECT_FALSE(PointerRecordsEqual(a, table.GetRecord()));
    EXPECT_FALSE(PointerRecordsEqual(table.GetRecord(), a));
}

} // namespace
