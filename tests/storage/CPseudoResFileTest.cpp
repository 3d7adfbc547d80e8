/*
 * Exercises the resource file class and its custom companion against real files, checking both the
 * in-memory state and the bytes on disk. Expected offsets follow from 64-byte blocks: header at 0,
 * page table at 64, first bitmap page at 4,160, first map at 4,672 and data from 5,696. Files come
 * either from the creating call or from ImageBuilder, whose images can be altered before they are
 * opened. Changes collect in memory until an update or a close writes them, so the order of add,
 * remove, update and read matters in almost every case. Write faults are injected through a
 * process-wide hook that has to be cleared before a retry can succeed.
 */
#include "storage/CPseudoResFile.h"

#include "framework/core/VArray.h"
#include "storage/PseudoFileIO.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace pseudotest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

constexpr ResType kTest = "TEST"_os;
constexpr ResType kKeys = "KEYS"_os;

// Widens access to AllocateRun, so that a run can be requested by size alone, without building a
// handle of hundreds of megabytes.
class TestFile : public CPseudoResFile {
public:
    using CPseudoResFile::CPseudoResFile;
    using CPseudoResFile::AllocateRun;
};

// Reads a little-endian value whatever the host order is. There is no bounds check, so the caller
// must know that at + 4 bytes exist.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) { return TbReadLE32(&b[at]); }

class PseudoResFileTest : public StorageFixture {
protected:
    // Goes through the public creating call and then looks the object up by reference number, so
    // the manager knows the file. Tests that close and reopen a file assign the result of OpenFile
    // to their pointer instead of using the old one again.
    CPseudoResFile* CreateFile(const std::string& name)
    {
        int16_t ref = PseudoCreateResFileByPath(PathOf(name).c_str(), "BAS5"_os, "7Q06"_os);
        // ASSERT macros need a function returning void, so a failure is only recorded here and
        // callers check the pointer with ASSERT_TRUE where they depend on it.
        EXPECT_NE(ref, 0);
        return PseudoResManager()->FindFileByRefNum(ref);
    }
    CPseudoResFile* OpenFile(const std::string& name)
    {
        // A refused open gives reference number 0, which becomes a null pointer here; the reason
        // stays readable through PseudoResError.
        int16_t ref = PseudoOpenResFileByPath(PathOf(name).c_str());
        return ref > 0 ? PseudoResManager()->FindFileByRefNum(ref) : nullptr;
    }
};

// The new file, byte for byte, from the format's table.
std::vector<uint8_t> NewFileImage(uint32_t flags)
{
    // 5,696 bytes are 64 for the header, 4,096 for the page table, 512 for one bitmap page and
    // 1,024 for the map area. The zero fill also supplies the map's type count of 0, which is why
    // a 2-byte map needs no explicit write.
    std::vector<uint8_t> b(5696, 0);
    TbWriteLE32(&b[0], 0x44445558);
    TbWriteLE32(&b[4], 5696);
    TbWriteLE32(&b[8], 4672);
    TbWriteLE32(&b[12], 64);
    TbWriteLE32(&b[16], 2);
    TbWriteLE32(&b[20], flags);
    TbWriteLE32(&b[24], 0x4D676963);
    // Entry 0 of the page table holds the file offset of the first bitmap page.
    TbWriteLE32(&b[64], 4160);
    // One bit stands for one block, lowest bit first. The file has 5,696 / 64 = 89 blocks, so
    // eleven full bytes cover blocks 0 to 87 and the single bit in byte 4,171 covers block 88.
    for (int i = 0; i < 11; ++i)
        b[size_t(4160 + i)] = 0xFF;
    b[4171] = 0x01;
    return b;
}

TEST_F(PseudoResFileTest, NewFileIsExactlyAsTabled)
{
    CPseudoResFile* f = CreateFile("new.7QR");
    ASSERT_TRUE(f);
    EXPECT_TRUE(testsupport::ByteDiff(NewFileImage(1), ReadFileBytes(PathOf("new.7QR"))).empty())
        << "a created file is marked open until it closes";
    // Closing clears the open flag at offset 20, the one field in which NewFileImage(1) and
    // NewFileImage(0) differ.
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("new.7QR"));
    EXPECT_EQ(bytes.size(), 5696u);
    EXPECT_EQ(testsupport::ByteDiff(NewFileImage(0), bytes), "");
    // The two byte checks pin the little-endian order on disk independently of the helper that
    // built the expected image.
    EXPECT_EQ(bytes[0], 0x58);
    EXPECT_EQ(bytes[3], 0x44);

    f = OpenFile("new.7QR");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CountTypes(), 0);
    // An empty map is just its 16-bit type count.
    EXPECT_EQ(f->MapSize(), 2u);
    EXPECT_EQ(f->PageCount(), 1);
    int used = 0;
    // 4,096 is the number of blocks one bitmap page describes: 512 bytes of 8 bits.
    for (int b = 0; b < 4096; ++b)
        used += f->IsBlockInUse(b) ? 1 : 0;
    EXPECT_EQ(used, 89);
    EXPECT_TRUE(f->IsBlockInUse(88));
    EXPECT_FALSE(f->IsBlockInUse(89));
}

TEST_F(PseudoResFileTest, FirstResourceGoesAtTheEndAndTheMapMovesToAFreshArea)
{
    CPseudoResFile* f = CreateFile("add.7QR");
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    ASSERT_EQ(PseudoAddResource(HandleOf(data), kTest, 7), noErr);
    // The reference points into the map's own vectors, so it is read before anything else changes
    // the map.
    const PseudoResEntry& e = f->Map()[0].entries[0];
    // The 100 data bytes get an 8-byte prefix, giving a size of 108. That rounds up to two blocks,
    // so the file grows from 5,696 to 5,824 while the recorded size stays at 108.
    EXPECT_EQ(e.offset, 5696u);
    EXPECT_EQ(e.size, 108u);
    EXPECT_EQ(f->FileSize(), 5824u);
    ASSERT_EQ(f->Update(), noErr);
    // The disk state's map is never overwritten: the new one goes after the data.
    EXPECT_EQ(f->MapSize(), 28u);
    // The map is 2 bytes of type count, 6 for the type and 20 for the entry. Its area is still
    // 1,024 bytes, which takes the file from 5,824 to 6,848.
    EXPECT_EQ(f->MapOffset(), 5824u);
    EXPECT_EQ(f->FileSize(), 6848u);
    // The first map area starts at 4,672 / 64 = block 73 and is 16 blocks long, hence 73 to 88.
    for (int b = 73; b <= 88; ++b)
        EXPECT_FALSE(f->IsBlockInUse(b)) << "the old map area is free once the header moved, block " << b;

    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("add.7QR"));
    ASSERT_GE(bytes.size(), 5824u + 28u) << "the map area's unused tail need not exist yet";
    // The prefix is a 16-bit tag, the type as a little-endian 32-bit value, which reverses its
    // letters, and the 16-bit ID.
    const std::vector<uint8_t> prefix = {0x46, 0x44, 'T', 'S', 'E', 'T', 7, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5696, bytes.begin() + 5704), prefix);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5704, bytes.begin() + 5804), data);
    EXPECT_EQ(LE32(bytes, 4), 6848u);
    EXPECT_EQ(LE32(bytes, 8), 5824u);
    EXPECT_EQ(LE32(bytes, 16), 28u);
    // Bitmap byte 4,171 is the twelfth, so it starts at block 11 * 8 = 88. Memory already has
    // block 88 free, but the bitmap on disk was written while the old map still counted, so a
    // crash in between cannot leave the live map marked free.
    EXPECT_EQ(bytes[4171], 0xFF) << "blocks 88 to 95 in use on disk (the old map's blocks until the next update)";
    EXPECT_EQ(bytes[4173], 0x07) << "blocks 104 to 106: the end of the new map";
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    bytes = ReadFileBytes(PathOf("add.7QR"));
    // Byte 4,169 covers blocks 72 to 79. Only block 72, the end of the bitmap page, is still in
    // use; in byte 4,171 only block 88 has been cleared.
    EXPECT_EQ(bytes[4169], 0x01) << "the next update writes the old map's blocks as free";
    EXPECT_EQ(bytes[4171], 0xFE);
}

TEST_F(PseudoResFileTest, NullDataAddsAnEntryWithoutRun)
{
    CPseudoResFile* f = CreateFile("null.7QR");
    // A null handle is valid input: the entry gets size 0, no prefix and no blocks, and the file
    // keeps its length. Other tests use this to fill maps without moving any data.
    ASSERT_EQ(f->AddResource(nullptr, kTest, 3), noErr);
    EXPECT_EQ(f->Map()[0].entries[0].size, 0u);
    EXPECT_EQ(f->FileSize(), 5696u);
    EXPECT_TRUE(f->Verify(nullptr, nullptr));
}

TEST_F(PseudoResFileTest, MapMovesToALargerAreaOnlyAfterItWasWritten)
{
    CPseudoResFile* f = CreateFile("grow.7QR");
    // 7 types and 49 entries make a map of exactly 1,024 bytes.
    for (int t = 0; t < 7; ++t) {
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(f->AddResource(nullptr, MakeOSType('T', 'Y', 'P', char('A' + t)), int16_t(i)), noErr);
    }
    // The size is 2 + 7 * 6 + 49 * 20 = 1,024, so the map fills its area to the last byte and one
    // more entry forces a larger one.
    ASSERT_EQ(f->Update(), noErr);
    EXPECT_EQ(f->MapSize(), 1024u);
    const uint32_t oldMap = f->MapOffset();
    const std::vector<uint8_t> before = ReadFileBytes(PathOf("grow.7QR"));

    // One entry of 20 bytes more makes 1,044, which no longer fits into 16 blocks.
    ASSERT_EQ(f->AddResource(nullptr, "TYPA"_os, 100), noErr);
    const uint32_t newMapSize = 1044;
    // The fault recognises the map write by its length alone. With no resource data in this file,
    // no run has to be written, and the bytes on disk can be compared as a whole.
    SetPseudoWriteFault([&](int64_t, int32_t length) -> OSErr { return length == int32_t(newMapSize) ? -36 : 0; });
    EXPECT_EQ(f->Update(), -36);
    EXPECT_EQ(f->MapOffset(), oldMap);
    EXPECT_EQ(ReadFileBytes(PathOf("grow.7QR")), before) << "a failed map write leaves the old map and header";
    for (uint32_t b = oldMap / 64; b < oldMap / 64 + 16; ++b)
        EXPECT_TRUE(f->IsBlockInUse(int32_t(b))) << "the old area stays in use, block " << b;

    // An empty function removes the fault. The failed update must have left the change pending,
    // since the next one has to write it without a new edit.
    SetPseudoWriteFault({});
    ASSERT_EQ(f->Update(), noErr);
    EXPECT_EQ(f->MapSize(), newMapSize);
    EXPECT_NE(f->MapOffset(), oldMap);
    EXPECT_EQ(f->MapOffset() % 64, 0u);
    for (uint32_t b = oldMap / 64; b < oldMap / 64 + 16; ++b)
        EXPECT_FALSE(f->IsBlockInUse(int32_t(b))) << "the old area is free again, block " << b;
    // The new area doubles to 32 blocks, leaving room for later entries before the map has to grow
    // again.
    for (uint32_t b = f->MapOffset() / 64; b < f->MapOffset() / 64 + 32; ++b)
        EXPECT_TRUE(f->IsBlockInUse(int32_t(b))) << "2,048 bytes for the map, block " << b;
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);

    f = OpenFile("grow.7QR");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CountTypes(), 7);
    // Seven entries with IDs 0 to 6 plus ID 100, so the entry added before the failed update
    // reached the disk as well.
    EXPECT_EQ(f->CountResources("TYPA"_os, true), 8);
    EXPECT_TRUE(f->Verify(nullptr, nullptr));
}

TEST_F(PseudoResFileTest, CrossingBlock4096AddsBitmapPageAfterTheData)
{
    CPseudoResFile* f = CreateFile("big.7QR");
    std::vector<uint8_t> data(300000, 0x5A);
    // The size is 300,008 with the prefix. One bitmap page covers 4,096 * 64 = 262,144 bytes, so
    // this run ends beyond what page 0 can describe and a second page has to be added.
    ASSERT_EQ(f->AddResource(HandleOf(data), kTest, 1), noErr);
    // Run 5,696 .. 305,704 ends in block 4,776; page 1 goes at block 4,784.
    EXPECT_EQ(f->PageCount(), 2);
    EXPECT_EQ(f->FileSize(), 4784u * 64 + 512);
    // A bitmap page is 512 bytes, or eight blocks, and those blocks are marked in the bitmap
    // themselves. Blocks 4,777 to 4,783 lie between the run and the page and remain available.
    for (int b = 4784; b < 4792; ++b)
        EXPECT_TRUE(f->IsBlockInUse(b));
    EXPECT_FALSE(f->IsBlockInUse(4777));
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("big.7QR"));
    // Page-table entries are 4 bytes from offset 64, so entry 1 is at 68.
    EXPECT_EQ(LE32(bytes, 68), 4784u * 64) << "page-table entry 1";

    f = OpenFile("big.7QR");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Verify(nullptr, nullptr));
    Handle h = f->GetResource(kTest, 1, true);
    ASSERT_TRUE(h);
    EXPECT_EQ(BytesOf(h), data);
}

TEST_F(PseudoResFileTest, FirstFitFindsARunAcrossTwoPages)
{
    CPseudoResFile* f = CreateFile("span.7QR");
    std::vector<uint8_t> big(300000, 1);
    ASSERT_EQ(f->AddResource(HandleOf(big), kTest, 1), noErr);
    const uint32_t spanning = f->Map()[0].entries[0].offset;
    // The handle is fetched before the entry goes, because it cannot be looked up afterwards.
    // RemoveResource leaves it to the caller to dispose of.
    Handle h = f->GetLoadedHandle(kTest, 1);
    ASSERT_EQ(f->RemoveResource(kTest, 1, true), noErr);
    TbHandleDispose(h);
    // Until an update moves the header, the map on disk may still refer to a freed run, so its
    // blocks must not be handed out. The small resource therefore has to land somewhere else.
    ASSERT_EQ(f->AddResource(HandleOf({1}), kTest, 2), noErr);
    EXPECT_NE(f->Map()[0].entries[0].offset, spanning) << "a run freed since the last update stays taken";
    ASSERT_EQ(f->RemoveResource(kTest, 2, true), noErr);
    ASSERT_EQ(f->Update(), noErr);
    // The first map's area and the old run are now one free run across the pages.
    ASSERT_EQ(f->AddResource(HandleOf(big), kTest, 3), noErr);
    const PseudoResEntry& e = f->Map()[0].entries[0];
    // The free stretch starts at the first map's area, block 73, and joins the old run at 5,696.
    // The new run ends at 4,672 + 300,008 = 304,680, in block 4,760, so the search has to carry a
    // run over from page 0 to page 1.
    EXPECT_EQ(e.offset, 4672u);
    EXPECT_LT(e.offset / 64, 4096u);
    EXPECT_GE((e.offset + e.size - 1) / 64, 4096u);
    EXPECT_EQ(f->PageCount(), 2);
}

TEST_F(PseudoResFileTest, GrowthPastTheLastBitmapPageIsRefusedAndChangesNothing)
{
    // Built directly instead of through the manager's opening calls, to reach AllocateRun, so the
    // test deletes the object itself.
    auto* f = new TestFile(PathOf("full.7QR"), false);
    ASSERT_EQ(f->Create(0, 0), noErr);
    const uint32_t size = f->FileSize();
    uint32_t offset = 0;
    // The page table has room for 4,096 / 4 = 1,024 pages, and 1,024 * 262,144 is 268,435,456
    // bytes for the whole file. A run of that size cannot fit behind the existing 5,696 bytes.
    EXPECT_EQ(f->AllocateRun(int64_t(268435456), &offset), kPseudoFileFullErr);
    // The refusal must come before any bookkeeping changes: size, page count and the next free
    // block are all as before, and the following update leaves a new file's bytes on disk.
    EXPECT_EQ(f->FileSize(), size);
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_FALSE(f->IsBlockInUse(89));
    EXPECT_EQ(f->Update(), noErr);
    EXPECT_EQ(ReadFileBytes(PathOf("full.7QR")), NewFileImage(1));
    // The largest run that fits is still given.
    EXPECT_EQ(f->AllocateRun(int64_t(200) * 1024 * 1024, &offset), noErr);
    delete f;
}

TEST_F(PseudoResFileTest, AddingTheEntrysOwnHandleCountsAsAChange)
{
    CPseudoResFile* f = CreateFile("same.7QR");
    Handle h = HandleOf({1, 2, 3});
    ASSERT_EQ(f->AddResource(h, kTest, 1), noErr);
    ASSERT_EQ(f->Update(), noErr);
    // The file already holds this handle, so resizing it changes the entry's data in place while
    // the entry still records 3 + 8 bytes.
    TbHandleSetSize(h, 200);
    std::memset(*h, 9, 200);
    // Adding the same handle again must not dispose of it as replaced data, or the entry would
    // point at freed memory. The entry takes the new size, 200 + 8, and the change is counted
    // once; the first add did not count.
    ASSERT_EQ(f->AddResource(h, kTest, 1), noErr);
    EXPECT_TRUE(TbHandleIsValid(h));
    EXPECT_EQ(f->GetLoadedHandle(kTest, 1), h);
    EXPECT_EQ(PseudoGetChangeCount(kTest, 1), 1);
    EXPECT_EQ(f->Map()[0].entries[0].size, 208u);
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    f = OpenFile("same.7QR");
    EXPECT_EQ(BytesOf(f->GetResource(kTest, 1, true)), std::vector<uint8_t>(200, 9));
}

TEST_F(PseudoResFileTest, GetCountsUsesAndSavesThePurgeableState)
{
    CPseudoResFile* f = CreateFile("use.7QR");
    ASSERT_EQ(PseudoWriteResource("abcd", 4, kTest, 1, 0), noErr);
    Handle h = f->GetResource(kTest, 1, true);
    ASSERT_TRUE(h);
    uint16_t a1 = f->Map()[0].entries[0].attributes;
    EXPECT_FALSE(a1 & kPseudoAttrPurgeable);
    EXPECT_TRUE(a1 & kPseudoAttrPurgeableWhenReleased) << "a fresh load was purgeable";
    ASSERT_EQ(f->GetResource(kTest, 1, true), h);
    uint16_t a2 = f->Map()[0].entries[0].attributes;
    // The low byte of the attributes is the use count. It wraps, so 255 is followed by 0, and the
    // comparison has to allow for that.
    EXPECT_EQ(a2 & 0xFF, ((a1 & 0xFF) + 1) % 256);
    // Each get records the purgeable state it found before making the handle unpurgeable. The
    // second get finds it already unpurgeable, so the saved bit goes from set to clear.
    EXPECT_FALSE(a2 & kPseudoAttrPurgeableWhenReleased) << "the previous get left it not purgeable";
    EXPECT_EQ(BytesOf(h), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

TEST_F(PseudoResFileTest, UniqueIDIsPositiveAndGivesUpAfterAFullSweep)
{
    CPseudoResFile* f = CreateFile("uid.7QR");
    for (int i = 0; i < 50; ++i) {
        // The ID is added straight away, so the next call has to avoid it; a repeated ID would
        // replace the entry instead of making a new one.
        int16_t id = f->UniqueID(kTest);
        ASSERT_GT(id, 0);
        ASSERT_EQ(f->AddResource(nullptr, kTest, id), noErr);
    }
    std::vector<ImageResource> all;
    // The counter is an int because an int16_t could never exceed 32,767 to end the loop.
    for (int id = 1; id <= 32767; ++id)
        all.push_back({kTest, int16_t(id), {}, 0, 1000, true});
    WriteFileBytes(PathOf("allids.7QR"), ImageBuilder(false).Build(all));
    CPseudoResFile* g = OpenFile("allids.7QR");
    ASSERT_TRUE(g);
    // Zero is the failure value, which is why valid results are positive. The sweep is limited to
    // one type, so a type without entries still gets an ID.
    EXPECT_EQ(g->UniqueID(kTest), 0);
    EXPECT_EQ(PseudoResError(), kPseudoNoFreeIDErr);
    EXPECT_GT(g->UniqueID("OTHR"_os), 0);
}

TEST_F(PseudoResFileTest, RemovingTheLastEntryRemovesTheTypeAndItsName)
{
    CPseudoResFile* f = CreateFile("rm.7QR");
    ASSERT_EQ(PseudoWriteResource("x", 1, kTest, 5, 0), noErr);
    ASSERT_EQ(PseudoWriteResource("y", 1, kKeys, 6, 0), noErr);
    // Names are Pascal strings with the length in the first byte. The hex escape stops at H only
    // because H is no hex digit; a name starting with A to F would need its literal split after
    // the length.
    const uint8_t name[] = "\x05Hello";
    ASSERT_EQ(f->SetName(kTest, 5, name), noErr);
    Str255 out;
    ASSERT_EQ(f->GetName(kTest, 5, out), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Hello");
    const uint8_t other[] = "\x05hello";
    EXPECT_EQ(f->GetIDByName(kTest, other, false), 5) << "names compare without case";
    // Names are kept in a resource of their own type in the same file, so setting the first one
    // adds a third type.
    EXPECT_EQ(f->CountTypes(), 3) << "TEST, KEYS and NAM#";
    ASSERT_EQ(f->RemoveResource(kTest, 5, true), noErr);
    EXPECT_EQ(f->FindType(kTest), 0);
    EXPECT_EQ(f->GetIDByName(kTest, name, true), 0);
    EXPECT_EQ(PseudoResError(), kPseudoResNotFoundErr);
    ASSERT_EQ(f->Update(), noErr);
    EXPECT_TRUE(f->Verify(nullptr, nullptr));
}

TEST_F(PseudoResFileTest, ProtectedDataAreScrambledOnDiskAndHiddenFromPlainLookups)
{
    CPseudoResFile* f = CreateFile("prot.7QR");
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t('A' + i);
    ASSERT_EQ(f->AddResource(HandleOf(data), kTest, 9), noErr);
    Handle h = f->GetLoadedHandle(kTest, 9);
    ASSERT_EQ(PseudoSetResourceProtection(h, false), noErr);
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("prot.7QR"));
    // The data start 8 bytes into the run, at 5,704. Scrambling happens on the way to the disk, so
    // the difference shows only in the file's bytes.
    EXPECT_NE(std::vector<uint8_t>(bytes.begin() + 5704, bytes.begin() + 5744), data);

    f = OpenFile("prot.7QR");
    EXPECT_EQ(f->CountResources(kTest, false), 0);
    EXPECT_EQ(f->CountResources(kTest, true), 1);
    // The last argument decides whether protected entries are visible. The lookup in the current
    // file alone finds them and returns the data unscrambled.
    EXPECT_FALSE(PseudoGetResource(kTest, 9, false));
    Handle got = PseudoGet1Resource(kTest, 9);
    ASSERT_TRUE(got);
    EXPECT_EQ(BytesOf(got), data);
    EXPECT_TRUE(PseudoIsProtected(got));
}

TEST_F(PseudoResFileTest, HeaderWithoutMagicIsReadAsNotOpenAndTimeMinusOneAsNow)
{
    // The second argument of Build sets the open flag. Clearing the field at offset 24 makes that
    // flag meaningless, so the plain open succeeds where a valid mark would refuse it.
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2}, 0, 0xFFFFFFFFu}}, 1);
    std::memset(&image[24], 0, 4);
    WriteFileBytes(PathOf("nomagic.7QR"), image);
    auto* f = new CPseudoResFile(PathOf("nomagic.7QR"), false);
    ASSERT_TRUE(f->Open(false));
    EXPECT_FALSE(f->WasOpen());
    // A stored time of 0xFFFFFFFF is replaced by the current time, which the fixture fixes at
    // kFixedClock.
    EXPECT_EQ(f->GetModTime(kTest, 1, true), kFixedClock);
    // Opening for writing already rewrites the header to mark the file open, so the new flag and
    // magic are on disk before anything is changed or closed.
    std::vector<uint8_t> marked = ReadFileBytes(PathOf("nomagic.7QR"));
    EXPECT_EQ(LE32(marked, 20), 1u);
    EXPECT_EQ(LE32(marked, 24), 0x4D676963u) << "the next header write stores the magic";
    delete f;
}

TEST_F(PseudoResFileTest, ClosingAReadOnlyFileWritesNothing)
{
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3}}});
    WriteFileBytes(PathOf("ro.7QR"), image);
    TbFileSpec spec{};
    ASSERT_EQ(TbFileSpecFromPath(PathOf("ro.7QR").c_str(), &spec), noErr);
    int16_t ref = PseudoOpenResFile(spec, true);
    ASSERT_NE(ref, 0);
    EXPECT_FALSE(PseudoIsResFileWritable(ref));
    EXPECT_TRUE(PseudoGet1Resource(kTest, 1));
    EXPECT_EQ(PseudoCloseResFile(ref, true), noErr);
    // Comparing the whole file also shows that opening did not set the open flag, which a writable
    // open does at once.
    EXPECT_EQ(ReadFileBytes(PathOf("ro.7QR")), image);
}

TEST_F(PseudoResFileTest, AFileThatCannotBeWrittenOpensForReading)
{
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3}}});
    WriteFileBytes(PathOf("locked.7QR"), image);
    std::filesystem::permissions(PathOf("locked.7QR"), std::filesystem::perms::owner_read);
    // A privileged user can write in spite of the mode bits. Then the file would open as writable
    // and the expectations below would not apply.
    if (::access(PathOf("locked.7QR").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore file modes";
    int16_t ref = PseudoOpenResFileByPath(PathOf("locked.7QR").c_str());
    ASSERT_NE(ref, 0);
    EXPECT_FALSE(PseudoIsResFileWritable(ref));
    EXPECT_EQ(PseudoCloseResFile(ref, true), noErr);
    EXPECT_EQ(ReadFileBytes(PathOf("locked.7QR")), image);
}

// --- The big-endian twin -----------------------------------------------------------

TEST_F(PseudoResFileTest, BigEndianTwinOpensWithTheSameMapAndIsWrittenBigEndian)
{
    // Both arrays hold the 16-bit values 1 to 6, in the two byte orders. The KEYS data have to be
    // swapped as 2-byte units, while the single byte of the TEST resource reads the same either
    // way.
    const std::vector<uint8_t> keysLE = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    const std::vector<uint8_t> keysBE = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
    WriteFileBytes(PathOf("le.7QR"), ImageBuilder(false).Build({{kKeys, 1, keysLE, 0, 77}, {kTest, 2, {9}, 0, 78}}));
    WriteFileBytes(PathOf("be.7QR"), ImageBuilder(true).Build({{kKeys, 1, keysBE, 0, 77}, {kTest, 2, {9}, 0, 78}}));
    CPseudoResFile* le = OpenFile("le.7QR");
    CPseudoResFile* be = OpenFile("be.7QR");
    ASSERT_TRUE(le);
    ASSERT_TRUE(be) << PseudoResError();
    EXPECT_TRUE(le->IsNative());
    EXPECT_FALSE(be->IsNative());
    ASSERT_EQ(be->Map().size(), le->Map().size());
    for (size_t t = 0; t < le->Map().size(); ++t) {
        EXPECT_EQ(be->Map()[t].type, le->Map()[t].type);
        ASSERT_EQ(be->Map()[t].entries.size(), le->Map()[t].entries.size());
        for (size_t i = 0; i < le->Map()[t].entries.size(); ++i) {
            const PseudoResEntry &a = le->Map()[t].entries[i], &b = be->Map()[t].entries[i];
            EXPECT_EQ(a.offset, b.offset);
            EXPECT_EQ(a.size, b.size);
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.modTime, b.modTime);
        }
    }
    // Swapping happens on load, so callers get the same bytes from either twin and need not know
    // the file's order.
    EXPECT_EQ(BytesOf(be->GetResource(kKeys, 1, true)), keysLE);
    EXPECT_EQ(BytesOf(le->GetResource(kKeys, 1, true)), keysLE);

    ASSERT_EQ(be->AddResource(HandleOf({0x11, 0x22, 0x33, 0x44}), kKeys, 3), noErr);
    const uint32_t at = be->Map()[0].entries[1].offset;
    ASSERT_EQ(PseudoCloseResFile(be->RefNum(), true), noErr);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("be.7QR"));
    EXPECT_EQ((std::vector<uint8_t>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<uint8_t>{0x44, 0x44, 0x55, 0x58}));
    // The type count, then 6 + 2 * 20 for KEYS with its added entry and 6 + 20 for TEST: 74 bytes.
    EXPECT_EQ(TbReadBE32(&bytes[16]), 2u + 6 + 40 + 6 + 20);
    // The file keeps its own byte order when written. The prefix fields are big-endian, so the
    // type's letters read forwards, and the data go back in swapped pairs: 11 22 33 44 becomes 22
    // 11 44 33.
    const std::vector<uint8_t> expected = {0x44, 0x46, 'K', 'E', 'Y', 'S', 0, 3, 0x22, 0x11, 0x44, 0x33};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 12), expected);
    const uint32_t mapAt = TbReadBE32(&bytes[8]);
    EXPECT_EQ(TbReadBE16(&bytes[mapAt]), 2u);
    EXPECT_EQ(TbReadBE16(&bytes[mapAt + 2]), 2u) << "two KEYS entries";
    EXPECT_EQ(TbReadBE32(&bytes[mapAt + 4]), kKeys);
    // The second entry follows 8 bytes of counts and type plus one 20-byte entry. Within an entry
    // the offset is at +4 and the ID at +14.
    EXPECT_EQ(TbReadBE32(&bytes[mapAt + 8 + 20 + 4]), at);
    EXPECT_EQ(TbReadBE16(&bytes[mapAt + 8 + 20 + 14]), 3u);

    be = OpenFile("be.7QR");
    ASSERT_TRUE(be);
    EXPECT_EQ(BytesOf(be->GetResource(kKeys, 3, true)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(be->Verify(nullptr, nullptr));
}

TEST_F(PseudoResFileTest, WithoutTheTemplatesABigEndianFileIsNotRecognised)
{
    WriteFileBytes(PathOf("be.7QR"), ImageBuilder(true).Build({{kTest, 2, {9}}}));
    // Recognising the swapped header depends on the templates being loaded, so the file fails as a
    // foreign format and not as a damaged one.
    UnloadByteSwapTemplates();
    EXPECT_EQ(PseudoOpenResFileByPath(PathOf("be.7QR").c_str()), 0);
    EXPECT_EQ(PseudoResError(), kPseudoNotResFileErr);
}

// --- Damaged files ------------------------------------------------------------------

struct Damage {
    const char* what;
    // Edits a fresh copy of the sound image, so the cases do not build on each other.
    std::function<void(std::vector<uint8_t>&)> apply;
    OSErr expected;
};

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { TbWriteLE32(&b[at], v); }
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) { TbWriteLE16(&b[at], v); }

TEST_F(PseudoResFileTest, DamagedFilesAreRefusedWithoutTouchingThem)
{
    // One type at 4,672: count, entry count, type, entry (offset at +10, size at +14).
    const std::vector<Damage> cases = {
        {"not this format", [](auto& b) { Set32(b, 0, 0x12345678); }, kPseudoNotResFileErr},
        {"older release", [](auto& b) { Set32(b, 0, 0x44445555); }, kPseudoOldReleaseErr},
        {"shorter than a header", [](auto& b) { b.resize(20); }, kPseudoNotResFileErr},
        {"truncated map", [](auto& b) { b.resize(4680); Set32(b, 4, 5760); }, kPseudoMapReadErr},
        {"negative type count", [](auto& b) { Set16(b, 4672, 0x8000); }, kPseudoMapReadErr},
        {"entry count beyond the map", [](auto& b) { Set16(b, 4674, 2); }, kPseudoMapReadErr},
        {"type count beyond the map", [](auto& b) { Set16(b, 4672, 2); }, kPseudoMapReadErr},
        {"map size beyond the file", [](auto& b) { Set32(b, 16, 100000); }, kPseudoMapReadErr},
        {"map size too large for its entries", [](auto& b) { Set32(b, 16, 30); }, kPseudoMapReadErr},
        {"map offset not on a block", [](auto& b) { Set32(b, 8, 4673); }, kPseudoMapReadErr},
        {"map over the page table", [](auto& b) { Set32(b, 8, 128); }, kPseudoMapReadErr},
        {"file size beyond the format", [](auto& b) { Set32(b, 4, 0x10000040); }, kPseudoMapReadErr},
        {"file size not on a block", [](auto& b) { Set32(b, 4, 5761); }, kPseudoMapReadErr},
        {"page-table offset not 64", [](auto& b) { Set32(b, 12, 128); }, kPseudoMapReadErr},
        {"bitmap page not on a block", [](auto& b) { Set32(b, 64, 4161); }, kPseudoMapReadErr},
        {"bitmap page outside the file", [](auto& b) { Set32(b, 64, 0x00F00000); }, kPseudoMapReadErr},
        {"bitmap page over the header", [](auto& b) { Set32(b, 64, 0); }, kPseudoMapReadErr},
        {"bitmap page past the physical end", [](auto& b) { Set32(b, 4, 262144); Set32(b, 64, 200000); }, kPseudoMapReadErr},
    };
    // This image has one run of 4 + 8 bytes, so its size is 5,696 + 64 = 5,760 and its map 28
    // bytes. The altered values are measured against that: a map size of 30 leaves 2 bytes over,
    // and two entries would need 48. For the page past the physical end, the declared size of
    // 262,144 covers offset 200,000, a multiple of 64, so only the real file length gives it away.
    const std::vector<uint8_t> good = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3, 4}}});
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = good;
        c.apply(image);
        WriteFileBytes(PathOf("bad.7QR"), image);
        EXPECT_EQ(PseudoOpenResFileByPath(PathOf("bad.7QR").c_str()), 0);
        EXPECT_EQ(PseudoResError(), c.expected);
        EXPECT_EQ(PseudoCurResFile(), 0) << "nothing left in the chain";
        // Opening may write the open mark before a fault is found, so a refusal has to restore the
        // header; comparing the whole file proves it.
        EXPECT_EQ(ReadFileBytes(PathOf("bad.7QR")), image) << "the header goes back as it was read";
    }
}

TEST_F(PseudoResFileTest, MarkedOpenFileOpensWhenForced)
{
    WriteFileBytes(PathOf("open.7QR"), ImageBuilder(false).Build({{kTest, 1, {1}}}, 1));
    auto* f = new CPseudoResFile(PathOf("open.7QR"), false);
    EXPECT_FALSE(f->Open(false));
    EXPECT_EQ(PseudoResError(), kPseudoNotResFileErr);
    EXPECT_EQ(PseudoCurResFile(), 0);
    // The same object can be opened again after the refusal, which left it out of the chain.
    // WasOpen keeps the mark that was found, although the file was accepted.
    EXPECT_TRUE(f->Open(true));
    EXPECT_TRUE(f->WasOpen());
    EXPECT_EQ(PseudoCurResFile(), f->RefNum());
    delete f;
}

TEST_F(PseudoResFileTest, DamagedEntriesCannotBeReadAndFailVerification)
{
    struct EntryDamage {
        const char* what;
        size_t field;
        uint32_t value;
    };
    // Field positions are the map at 4,672, 2 bytes of type count, 6 of count and type, then the
    // entry with its offset at +4 and its size at +8. The map's structure stays sound in these
    // cases, so the file opens and only the entry is rejected.
    const std::vector<EntryDamage> cases = {
        {"size below the prefix", 4672 + 2 + 6 + 8, 4},
        {"data beyond the file", 4672 + 2 + 6 + 8, 100000},
        {"offset beyond the file", 4672 + 2 + 6 + 4, 0x7FFFFFC0},
        {"offset inside the page table", 4672 + 2 + 6 + 4, 128},
    };
    const std::vector<uint8_t> good = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3, 4}}, {kTest, 2, {5}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = good;
        Set32(image, c.field, c.value);
        WriteFileBytes(PathOf("entry.7QR"), image);
        int16_t ref = PseudoOpenResFileByPath(PathOf("entry.7QR").c_str());
        ASSERT_NE(ref, 0);
        EXPECT_FALSE(PseudoGet1Resource(kTest, 1));
        EXPECT_EQ(PseudoResError(), kPseudoResNotFoundErr);
        EXPECT_TRUE(PseudoGet1Resource(kTest, 2)) << "the sound entry still reads";
        EXPECT_FALSE(PseudoVerify1ResFile(nullptr, nullptr));
        EXPECT_EQ(PseudoResError(), kPseudoVerifyErr);
        EXPECT_EQ(PseudoCloseResFile(ref, false), noErr);
    }
}

TEST_F(PseudoResFileTest, VerifyFindsABlockSharedByTwoResources)
{
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2}}, {kTest, 2, {3, 4}}});
    // Skips one whole 20-byte entry to reach the offset field of the second.
    Set32(image, 4672 + 2 + 6 + 20 + 4, 5696); // the second entry points at the first run
    WriteFileBytes(PathOf("shared.7QR"), image);
    CPseudoResFile* f = OpenFile("shared.7QR");
    ASSERT_TRUE(f);
    std::vector<int32_t> calls;
    auto progress = [](int32_t n, int32_t total, void* context) -> int32_t {
        // Packs both arguments into one number: 1 means step 0 of 1 and 101 means step 1 of 1. The
        // total is 1 although there are two resources of one type. Returning 0 lets the check go
        // on.
        static_cast<std::vector<int32_t>*>(context)->push_back(n * 100 + total);
        return 0;
    };
    EXPECT_FALSE(f->Verify(progress, &calls));
    EXPECT_EQ(PseudoResError(), kPseudoVerifyErr);
    EXPECT_EQ(calls, (std::vector<int32_t>{1, 101}));
}

// --- The custom companion -----------------------------------------------------------

TEST_F(PseudoResFileTest, CustomCompanionExistsOnlyAfterTheFirstWrite)
{
    EXPECT_EQ(CPseudoCustResFile::CompanionPath("/a/Base.7QB"), "/a/Base.7QA");
    // Without an extension to replace, the last part of the path itself becomes 7QA.
    EXPECT_EQ(CPseudoCustResFile::CompanionPath("/a/Base"), "/a/7QA");
    CPseudoResFile* f = CreateFile("Base.7QR");
    // The companion object exists before its file does. Reads and checks treat it as empty and
    // must not create the file, which is tested again after these calls.
    CPseudoCustResFile* c = f->GetCustomFile("7Q06"_os);
    ASSERT_TRUE(c);
    EXPECT_FALSE(std::filesystem::exists(PathOf("Base.7QA")));
    EXPECT_FALSE(c->GetResource(kTest, 1, true));
    EXPECT_EQ(c->CountTypes(), 0);
    EXPECT_EQ(c->GetIndType(1), "????"_os);
    EXPECT_EQ(c->UniqueID(kTest), 1);
    EXPECT_TRUE(c->Verify(nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(PathOf("Base.7QA")));

    ASSERT_EQ(c->AddResource(HandleOf({1, 2}), kTest, 1), noErr);
    EXPECT_TRUE(std::filesystem::exists(PathOf("Base.7QA")));
    EXPECT_EQ(c->Role(), kPseudoRoleCustom);
    // The companion is reached through its parent only, so it neither joins the search chain nor
    // becomes the current file. Closing the parent still saves it, as the reopened pair shows.
    EXPECT_FALSE(PseudoResManager()->IsInChain(c));
    EXPECT_EQ(PseudoCurResFile(), f->RefNum());
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), true), noErr);
    f = OpenFile("Base.7QR");
    c = f->GetCustomFile("7Q06"_os);
    EXPECT_EQ(BytesOf(c->GetResource(kTest, 1, true)), (std::vector<uint8_t>{1, 2}));
    // Closed by its own number, the companion leaves its parent safely.
    ASSERT_EQ(PseudoCloseResFile(c->RefNum(), true), noErr);
    // The parent must drop its pointer when the companion closes first, so that this call makes a
    // new object instead of returning a dead one.
    EXPECT_NE(f->GetCustomFile("7Q06"_os), nullptr);
}

TEST_F(PseudoResFileTest, DamagedNamesAreRefused)
{
    // 'NAM#' 128 naming 'TEST' 1 with a length byte of 40.
    std::vector<uint8_t> names(4 + 8 + 34, 0);
    TbWriteLE32(&names[0], 1);
    TbWriteLE32(&names[4], kTest);
    TbWriteLE32(&names[8], 1);
    TbWriteLE16(&names[12], 1);
    names[14] = 40;
    std::vector<uint8_t> shortNames = names;
    // Claims 1,000 names, or 34,000 bytes of records, where the data hold 34. Reading must check
    // the count against the data's size before walking the records.
    TbWriteLE32(&shortNames[8], 1000);
    for (const auto& data : {names, shortNames}) {
        WriteFileBytes(PathOf("names.7QR"), ImageBuilder(false).Build({{kTest, 1, {1}}, {kPseudoNamesType, 128, data}}));
        CPseudoResFile* f = OpenFile("names.7QR");
        ASSERT_TRUE(f);
        Str255 out;
        EXPECT_EQ(f->GetName(kTest, 1, out), kPseudoMapReadErr);
        // The output is set to an empty string on failure, so a caller that ignores the error does
        // not read an uninitialised buffer.
        EXPECT_EQ(out[0], 0);
        PseudoCloseResFile(f->RefNum(), false);
    }
}

TEST_F(PseudoResFileTest, ListAndDuplicates)
{
    WriteFileBytes(PathOf("dup.7QR"),
                   ImageBuilder(false).Build({{kTest, 1, {1}, 0, 10}, {kTest, 2, {2}, 0, 11}, {kTest, 1, {3, 3}, 0, 12}}));
    CPseudoResFile* f = OpenFile("dup.7QR");
    ASSERT_TRUE(f);
    Handle list = f->ListResources();
    // A record is 18 bytes: type at 0, ID at 4, data size at 6, offset at 10 and time at 14.
    ASSERT_EQ(TbHandleGetSize(list), 3 * 18);
    Handle dups = f->FindDuplicateIDs(nullptr, nullptr);
    ASSERT_EQ(TbHandleGetSize(dups), 18);
    std::vector<uint8_t> r = BytesOf(dups);
    EXPECT_EQ(TbReadLE32(&r[0]), kTest);
    EXPECT_EQ(TbReadLE16(&r[4]), 1u);
    // The record draws on both entries with ID 1: the size comes from the later one, {3, 3}, while
    // the offset and the time 10 are those of the first.
    EXPECT_EQ(TbReadLE32(&r[6]), 2u) << "the later entry's data size";
    EXPECT_EQ(TbReadLE32(&r[10]), 5696u) << "this entry's offset";
    EXPECT_EQ(TbReadLE32(&r[14]), 10u);
    TbHandleDispose(list);
    TbHandleDispose(dups);
    // A nonzero result from the callback cancels the search, which then returns no handle at all
    // and reports the cancellation as the error.
    auto stop = [](int32_t, int32_t, void*) -> int32_t { return 1; };
    EXPECT_FALSE(f->FindDuplicateIDs(stop, nullptr));
    EXPECT_EQ(PseudoResError(), kPseudoCancelledErr);
}

class FixedKey : public CPseudoResKeyProvider {
public:
    // A result of 0 means that there is no key for this resource, and the file falls back to the
    // key derived from the time.
    uint32_t KeyFor(ResType, int16_t id) override { return id == 1 ? 0x12345678u : 0; }
};

TEST_F(PseudoResFileTest, AKeyProviderScramblesWithItsOwnKey)
{
    CPseudoResFile* f = CreateFile("key.7QR");
    FixedKey provider;
    f->SetKeyProvider(&provider);
    const std::vector<uint8_t> data(16, 0);
    for (int16_t id : {1, 2}) {
        ASSERT_EQ(f->AddResource(HandleOf(data), kTest, id), noErr);
        ASSERT_EQ(PseudoProtectResource(f->GetLoadedHandle(kTest, id)), noErr);
    }
    ASSERT_EQ(f->Update(), noErr);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("key.7QR"));
    std::vector<uint8_t> first(bytes.begin() + 5704, bytes.begin() + 5720);
    std::vector<uint8_t> expected = data;
    PseudoScrambleBytes(expected.data(), 16, 0x12345678u);
    EXPECT_EQ(first, expected);
    // The first run, 16 + 8 bytes, takes one block, so the second starts at 5,760 and its data at
    // 5,768.
    std::vector<uint8_t> second(bytes.begin() + 5768, bytes.begin() + 5784);
    expected = data;
    PseudoScrambleBytes(expected.data(), 16, PseudoKeyFromTime(kFixedClock, true));
    EXPECT_EQ(second, expected) << "no key from the provider: the second derivation from the time";
    // The file is still open when this function returns and its local provider ends, so the
    // pointer has to be withdrawn first.
    f->SetKeyProvider(nullptr);
}

TEST_F(PseudoResFileTest, ListsOfTypesIdsAndNames)
{
    CPseudoResFile* f = CreateFile("lists.7QR");
    for (int16_t id : {5, 3, 9})
        ASSERT_EQ(f->AddResource(nullptr, kTest, id), noErr);
    ASSERT_EQ(f->AddResource(nullptr, kKeys, 1), noErr);
    const uint8_t name[] = "\x04Nine";
    ASSERT_EQ(f->SetName(kTest, 9, name), noErr);
    VWordArray* ids = f->GetIDsOfType(kTest);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->GetCount(), 3);
    // IDs come in the order of the map, which here is the order of adding, not sorted. The caller
    // owns the returned array and deletes it.
    EXPECT_EQ(ids->Get(0), 5);
    EXPECT_EQ(ids->Get(2), 9);
    delete ids;
    VLongArray* types = f->GetTypes();
    ASSERT_EQ(types->GetCount(), 3);
    EXPECT_EQ(uint32_t(types->Get(1)), kKeys);
    delete types;
    Handle names = f->GetNamesOfType(kTest);
    // One 32-byte field per entry in map order, so ID 9 is at 2 * 32 = 64; entries without a name
    // have length 0.
    ASSERT_EQ(TbHandleGetSize(names), 3 * 32);
    EXPECT_EQ((*names)[0], 0);
    EXPECT_EQ((*names)[64], 4);
    EXPECT_EQ(std::string(*names + 65, 4), "Nine");
    TbHandleDispose(names);
    ASSERT_EQ(f->RemoveAllOfType(kTest), noErr);
    EXPECT_EQ(f->FindType(kTest), 0);
    // KEYS and the names' own type remain; removing every TEST entry does not take the names
    // resource with it.
    EXPECT_EQ(f->CountTypes(), 2);
}

TEST_F(PseudoResFileTest, GetResourceForRestoresThePurgeableState)
{
    CPseudoResFile* f = CreateFile("for.7QR");
    ASSERT_EQ(PseudoWriteResource("abcd", 4, kTest, 1, 0), noErr);
    struct Seen : CPseudoResFunctor {
        void Apply(CPseudoResFile*, int16_t ti, int16_t ei, Handle data) override
        {
            typeIndex = ti;
            entryIndex = ei;
            bytes = BytesOf(data);
        }
        int16_t typeIndex = 0, entryIndex = 0;
        std::vector<uint8_t> bytes;
    } seen;
    ASSERT_EQ(f->GetResourceFor(kTest, 1, true, &seen), noErr);
    // Type and entry indexes count from 1, while the vectors behind Map() count from 0.
    EXPECT_EQ(seen.typeIndex, 1);
    EXPECT_EQ(seen.entryIndex, 1);
    EXPECT_EQ(seen.bytes, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_FALSE(f->Map()[0].entries[0].attributes & kPseudoAttrPurgeable) << "as before the load";
    ASSERT_EQ(PseudoSetResourcePurgeFlag(f->GetLoadedHandle(kTest, 1)), noErr);
    // Repeats the call on a handle that is already loaded and purgeable, showing that the state is
    // put back as found and not simply cleared.
    ASSERT_EQ(f->GetResourceFor(kTest, 1, true, &seen), noErr);
    EXPECT_TRUE(f->Map()[0].entries[0].attributes & kPseudoAttrPurgeable);
    EXPECT_EQ(f->GetResourceFor(kTest, 2, true, &seen), kPseudoResNotFoundErr);
}

TEST_F(PseudoResFileTest, Statistics)
{
    CPseudoResFile* f = CreateFile("stats.7QR");
    ASSERT_EQ(PseudoWriteResource("abcd", 4, kTest, 1, 0), noErr);
    int32_t used = 0, overhead = 0, end = 0;
    ASSERT_EQ(PseudoGetResFileStatistics(f->RefNum(), &used, &overhead, &end), noErr);
    // The 12 is the entry's recorded size, 4 data bytes plus the 8-byte prefix, not the whole
    // block it occupies.
    EXPECT_EQ(used, 12 + 8);
    EXPECT_EQ(overhead, 2 + 552) << "the map size of the last update, no second page";
    // The end is that of the last run's bytes, 5,708, and is not rounded up to the block boundary
    // at 5,760.
    EXPECT_EQ(end, 5696 + 12);
}

TEST_F(PseudoResFileTest, AFailedDataWriteKeepsTheChangeForTheNextUpdate)
{
    CPseudoResFile* f = CreateFile("retry.7QR");
    ASSERT_EQ(f->AddResource(HandleOf({1, 2, 3}), kTest, 1), noErr);
    // Hits only the write of the data run at 5,696. Data go out before the map and header, so this
    // failure must stop the update before those could refer to bytes that are not there.
    SetPseudoWriteFault([](int64_t offset, int32_t) -> OSErr { return offset == 5696 ? -34 : 0; });
    EXPECT_EQ(f->Update(), -34);
    EXPECT_TRUE(f->Map()[0].entries[0].attributes & kPseudoAttrChanged);
    EXPECT_EQ(ReadFileBytes(PathOf("retry.7QR")), NewFileImage(1)) << "nothing else was written";
    SetPseudoWriteFault({});
    ASSERT_EQ(f->Update(), noErr);
    // The changed bit is cleared only once the data have been written; clearing it earlier would
    // make the retry skip them and lose the resource.
    EXPECT_FALSE(f->Map()[0].entries[0].attributes & kPseudoAttrChanged);
    ASSERT_EQ(PseudoCloseResFile(f->RefNum(), false), noErr);
    f = OpenFile("retry.7QR");
    EXPECT_EQ(BytesOf(f->GetResource(kTest, 1, true)), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PseudoResFileTest, FirstFitReusesTheFirstHoleThatIsLargeEnough)
{
    CPseudoResFile* f = CreateFile("holes.7QR");
    auto add = [&](int16_t id, size_t bytes) {
        EXPECT_EQ(f->AddResource(HandleOf(std::vector<uint8_t>(bytes, 1)), kTest, id), noErr);
        int16_t ti, ei;
        // Finds the entry through its indexes, which count from 1, and returns the offset the
        // allocator chose.
        EXPECT_TRUE(f->FindEntry(kTest, id, true, &ti, &ei));
        return f->Map()[size_t(ti - 1)].entries[size_t(ei - 1)].offset;
    };
    // Sizes include the 8-byte prefix: 58 bytes need one block, 188 need three. Nothing is free
    // below 5,696 yet, because the map on disk still occupies the first area.
    EXPECT_EQ(add(1, 50), 5696u);        // 1 block
    EXPECT_EQ(add(2, 180), 5760u);       // 3 blocks
    EXPECT_EQ(add(3, 50), 5952u);        // 1 block
    ASSERT_EQ(f->Update(), noErr);
    EXPECT_EQ(f->MapOffset(), 6016u) << "after the data; the first area is free from now on";
    Handle h = f->GetLoadedHandle(kTest, 2);
    ASSERT_EQ(f->RemoveResource(kTest, 2, true), noErr);
    TbHandleDispose(h);
    // This update both releases the removed run and moves the map. The area at 6,016 becomes free
    // only now, so the three adds below depend on it.
    ASSERT_EQ(f->Update(), noErr);
    EXPECT_EQ(f->MapOffset(), 4672u) << "the map takes the first area back";
    EXPECT_EQ(add(4, 100), 5760u) << "2 blocks in the 3-block hole";
    EXPECT_EQ(add(5, 100), 6016u) << "the 1 block left is too small; the last map's area is free";
    // 40 + 8 bytes fit the one block left at 5,888. The search starts from the front again and
    // does not continue after the last run.
    EXPECT_EQ(add(6, 40), 5888u) << "and is taken by the next small one";
    // The file still ends where the second map's area did, 6,016 + 1,024, although most of that
    // area is free.
    EXPECT_EQ(f->FileSize(), 7040u);
}

} // namespace
