/*
 * Drives the Pseudo* resource calls, the manager object behind them and their gStorageServices
 * counterparts against small files that the tests write to disk themselves. The calls share state
 * across the process: the chain of open files, the current file, the last error, the loading
 * switch and the list of change listeners. Opening a file makes it current, lookups walk from the
 * current file to older ones, and PseudoResError() reports on the call before it. The order of
 * calls within a test is therefore part of what it checks, and a call slipped in before an error
 * check can change the answer.
 */
#include "storage/CPseudoResManager.h"

#include "framework/services/StorageServices.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"

#include <gtest/gtest.h>

using namespace pseudotest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

constexpr ResType kTest = "TEST"_os;
// Held by just the second file of a two-file chain, so finding it or not tells whether that file
// was searched.
constexpr ResType kOnlyB = "ONLB"_os;

class PseudoResManagerTest : public StorageFixture {
protected:
    // Writes an image of the resources under the given name, opens it and returns its reference
    // number. Opening makes the file current, so the order of Make calls fixes the search order. A
    // failed open is recorded with EXPECT_NE and the test goes on with 0, because the ASSERT
    // macros of gtest need a function that returns void.
    int16_t Make(const std::string& name, const std::vector<ImageResource>& resources)
    {
        WriteFileBytes(PathOf(name), ImageBuilder(false).Build(resources));
        int16_t ref = PseudoOpenResFileByPath(PathOf(name).c_str());
        EXPECT_NE(ref, 0) << name;
        return ref;
    }
};

TEST_F(PseudoResManagerTest, SearchChainStartsAtTheCurrentFile)
{
    int16_t a = Make("A.7QR", {{kTest, 1, {'A'}}});
    int16_t b = Make("B.7QR", {{kTest, 1, {'B'}}, {kOnlyB, 2, {'b'}}});
    // B was opened last and is current without a PseudoUseResFile call. Both files hold TEST 1
    // with different bytes, so the byte that comes back names the file that answered.
    EXPECT_EQ(PseudoCurResFile(), b);
    EXPECT_EQ(BytesOf(PseudoGetResource(kTest, 1, false)), std::vector<uint8_t>{'B'});
    ASSERT_EQ(PseudoUseResFile(a), noErr);
    EXPECT_EQ(BytesOf(PseudoGetResource(kTest, 1, false)), std::vector<uint8_t>{'A'});
    // The search runs from the current file to older ones only. B was opened after A, so with A
    // current its resource is out of reach although B is still open. Passing true also admits
    // protected resources, which rules out protection as the reason for the miss.
    EXPECT_FALSE(PseudoGetResource(kOnlyB, 2, true));
    EXPECT_EQ(PseudoResError(), kPseudoResNotFoundErr);
    // A refused switch must leave the current file as it was, so A is still expected afterwards.
    EXPECT_EQ(PseudoUseResFile(999), kPseudoNoFileErr);
    EXPECT_EQ(PseudoCurResFile(), a);
}

TEST_F(PseudoResManagerTest, ClosingTheCurrentFileHandsOverAlongTheChain)
{
    int16_t a = Make("A.7QR", {{kTest, 1, {1}}});
    int16_t b = Make("B.7QR", {{kTest, 1, {1}}});
    int16_t c = Make("C.7QR", {{kTest, 1, {1}}});
    // Chain C -> B -> A. Closing the current C makes the next older B current.
    ASSERT_EQ(PseudoCloseResFile(c, false), noErr);
    EXPECT_EQ(PseudoCurResFile(), b);
    // The oldest file current: closing it makes its predecessor current.
    ASSERT_EQ(PseudoUseResFile(a), noErr);
    ASSERT_EQ(PseudoCloseResFile(a, false), noErr);
    // A has no older file to hand over to, so the choice falls on B, the neighbour that was opened
    // after it.
    EXPECT_EQ(PseudoCurResFile(), b);
    ASSERT_EQ(PseudoCloseResFile(b, false), noErr);
    // With the chain empty the current number is 0, and asking for it sets the no-file error that
    // the next line reads.
    EXPECT_EQ(PseudoCurResFile(), 0);
    EXPECT_EQ(PseudoResError(), kPseudoNoFileErr);
    // The number of a closed file is no longer known, so a second close reports an error.
    EXPECT_EQ(PseudoCloseResFile(b, false), kPseudoNoFileErr);
}

TEST_F(PseudoResManagerTest, CallsWithoutAFileOrResourceGiveTheirEmptyAnswers)
{
    EXPECT_EQ(PseudoCurResFile(), 0);
    EXPECT_EQ(PseudoResError(), kPseudoNoFileErr);
    EXPECT_EQ(PseudoAddResource(HandleOf({1}), kTest, 1), kPseudoNoFileErr);
    // Indexes count from 1. With no file open there is no first type, and the answer is this
    // placeholder, not 0.
    EXPECT_EQ(PseudoGet1IndType(1), "????"_os);
    EXPECT_EQ(PseudoCount1Resources(kTest, true), 0);
    // Counting and asking for a unique ID set the not-a-resource error even though no file is
    // open, unlike PseudoAddResource above, which sets the no-file error. Callers that compare
    // codes depend on the difference.
    EXPECT_EQ(PseudoResError(), kPseudoNotResourceErr);
    EXPECT_EQ(PseudoUnique1ID(kTest), 0);
    EXPECT_EQ(PseudoResError(), kPseudoNotResourceErr);

    Handle plain = HandleOf({1, 2});
    int16_t id = 0;
    ResType type = 0;
    // The handle belongs to no resource file. Both outputs are still written on failure, with
    // marker values that differ from the zeros they start from, so a caller cannot read the old
    // contents as an answer.
    EXPECT_EQ(PseudoGetResInfo(plain, &id, &type), kPseudoResNotFoundErr);
    EXPECT_EQ(type, "!!!!"_os);
    EXPECT_EQ(id, -10000);
    EXPECT_EQ(PseudoChangedResource(plain), kPseudoNotResourceErr);
    EXPECT_EQ(PseudoRemoveResource(plain), kPseudoNotResourceErr);
    EXPECT_EQ(PseudoLockResource(plain), kPseudoNotResourceErr);
    EXPECT_EQ(PseudoGetModTimeOfHandle(plain), 0u);
    EXPECT_EQ(PseudoResError(), kPseudoNotResourceErr);
    // Started at 1 so that the sum tells the cases apart: 3 if the failing call left the outputs
    // alone, 0 once it has cleared them.
    int32_t used = 1, overhead = 1, end = 1;
    EXPECT_EQ(PseudoGetResFileStatistics(5, &used, &overhead, &end), kPseudoNotResourceErr);
    EXPECT_EQ(used + overhead + end, 0);
    EXPECT_FALSE(PseudoIsResFileWritable(5));
    // None of the failed calls above took the handle over, so the test still has to dispose of it.
    TbHandleDispose(plain);
}

TEST_F(PseudoResManagerTest, ProtectedResourcesAreFoundOnlyWhenAskedFor)
{
    Make("P.7QR", {{kTest, 1, {1, 2, 3, 4}, kPseudoAttrProtected}});
    EXPECT_FALSE(PseudoGetResource(kTest, 1, false));
    // The flag works as in PseudoGetResource: false leaves protected resources out, so the file's
    // single resource is not counted.
    EXPECT_EQ(PseudoCount1Resources(kTest, false), 0);
    // This lookup takes no flag and does return protected resources.
    Handle h = PseudoGet1Resource(kTest, 1);
    ASSERT_TRUE(h);
    // Starts as true, so the false expected below must have been written by the call.
    bool second = true;
    EXPECT_TRUE(PseudoGetProtection(h, &second));
    EXPECT_FALSE(second);
    int16_t id = 0;
    EXPECT_TRUE(PseudoGet1IndProtected(kTest, 1, &id));
    EXPECT_EQ(id, 1);
}

TEST_F(PseudoResManagerTest, AttributeOperationsByCode)
{
    int16_t ref = Make("ops.7QR", {{kTest, 1, {1, 2, 3, 4}}});
    Handle h = PseudoGet1Resource(kTest, 1);
    CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
    // Reads the map entry anew at each call, so every step sees the bits the operation has just
    // left. The file holds one type with one resource, hence index 0 twice.
    auto attributes = [&] { return f->Map()[0].entries[0].attributes; };
    // After the operation with this code, the bits in set must all be on and the bits in clear all
    // off. Other bits are not checked.
    struct Step {
        int16_t code;
        uint16_t set, clear;
    };
    // The order matters, because the steps run on one resource and each starts from the bits left
    // by the one before. Step 2 undoes 1 and step 4 undoes 3; step 7 must drop the second-key bit
    // that 6 turned on, and 8 must drop the protected bit that 7 kept.
    const Step steps[] = {
        {1, kPseudoAttrLocked, 0},
        {2, 0, kPseudoAttrLocked},
        {3, kPseudoAttrPurgeable, 0},
        {4, 0, kPseudoAttrPurgeable},
        {6, kPseudoAttrChanged | kPseudoAttrProtected | kPseudoAttrSecondKey, 0},
        {7, kPseudoAttrChanged | kPseudoAttrProtected, kPseudoAttrSecondKey},
        {8, kPseudoAttrChanged, kPseudoAttrProtected | kPseudoAttrSecondKey},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        ASSERT_EQ(PseudoResourceOperation(h, s.code), noErr);
        EXPECT_EQ(attributes() & s.set, s.set);
        EXPECT_EQ(attributes() & s.clear, 0);
    }
    EXPECT_EQ(PseudoResourceOperation(h, 9), paramErr);
    // Detaching keeps the map entry but empties its data handle. The manager then no longer
    // recognises h, so disposing of it falls to the test.
    ASSERT_EQ(PseudoDetachResource(h), noErr);
    EXPECT_FALSE(f->Map()[0].entries[0].data) << "the caller owns the handle now";
    EXPECT_EQ(PseudoGetResInfo(h, nullptr, nullptr), kPseudoResNotFoundErr);
    TbHandleDispose(h);
}

TEST_F(PseudoResManagerTest, ChangeNoticesReachEveryListenerOfTheType)
{
    Make("N.7QR", {{kTest, 1, {1}}});
    SetStandInProcessRecordCount(3);
    // Each entry gives a type, a listener and a process number. Listeners 11 and 12 should hear of
    // the changes. 13 waits for another type, 14 belongs to process 3, which is marked as ending,
    // and 15 names process 9, beyond the three records set up above.
    PseudoResListeners() = {{kTest, 11, 1}, {kTest, 12, 2}, {"OTHR"_os, 13, 1}, {kTest, 14, 3}, {kTest, 15, 9}};
    MarkStandInProcessEnding(3, true);
    Handle h = PseudoGet1Resource(kTest, 1);
    ASSERT_EQ(PseudoChangedResource(h), noErr);
    ASSERT_EQ(PseudoAddResource(HandleOf({2}), kTest, 2), noErr);
    ASSERT_EQ(PseudoRemoveResourceByID(kTest, 2, true), noErr);
    // One message for each of the three calls, in call order. Listener 13 is in process 1 too, so
    // without the match on type there would be six.
    ASSERT_EQ(StandInProcessMessages(1).size(), 3u);
    EXPECT_EQ(StandInProcessMessages(1)[0].listener, 11);
    EXPECT_EQ(StandInProcessMessages(1)[0].kind, kResChangeChanged);
    EXPECT_EQ(StandInProcessMessages(1)[1].kind, kResChangeAdded);
    EXPECT_EQ(StandInProcessMessages(1)[2].kind, kResChangeRemoved);
    EXPECT_EQ(StandInProcessMessages(1)[2].id, 2);
    EXPECT_EQ(StandInProcessMessages(2).size(), 3u);
    EXPECT_TRUE(StandInProcessMessages(3).empty()) << "an ending process gets nothing";
    // Counts are kept by type and ID. The change to ID 1 counts once, while adding and removing ID
    // 2 leaves its count at 0.
    EXPECT_EQ(PseudoGetChangeCount(kTest, 1), 1);
    EXPECT_EQ(PseudoGetChangeCount(kTest, 2), 0);
    ResetPseudoResChangeCounter();
    EXPECT_EQ(PseudoGetChangeCount(kTest, 1), 0);
}

TEST_F(PseudoResManagerTest, PurgeFreesOnlyPurgeableUnchangedDataAndIsTheShortageStep)
{
    int16_t ref = Make("purge.7QR", {{kTest, 1, std::vector<uint8_t>(1000, 1)}, {kTest, 2, std::vector<uint8_t>(1000, 2)},
                                    {kTest, 3, std::vector<uint8_t>(1000, 3)}});
    Handle h1 = PseudoGet1Resource(kTest, 1);
    Handle h2 = PseudoGet1Resource(kTest, 2);
    Handle h3 = PseudoGet1Resource(kTest, 3);
    // Sets up three cases of 1000 bytes: 1 is purgeable and unchanged, 2 is purgeable but changed,
    // 3 is not purgeable. Only 1 may go, since it can be read from the file again, whereas the
    // change to 2 exists in memory alone.
    PseudoSetResourcePurgeFlag(h1);
    PseudoSetResourcePurgeFlag(h2);
    ASSERT_EQ(PseudoChangedResource(h2), noErr); // changed data stay
    // Asks for 100 bytes and gets 1000, because data are freed by whole resources and the result
    // is the amount really freed.
    EXPECT_EQ(gStorageServices.PseudoPurgeResources(100), 1000);
    CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
    // GetLoadedHandle shows what is in memory without loading it. PseudoGet1Resource would bring
    // resource 1 back and hide the purge.
    EXPECT_FALSE(f->GetLoadedHandle(kTest, 1));
    EXPECT_EQ(f->GetLoadedHandle(kTest, 2), h2);
    EXPECT_EQ(f->GetLoadedHandle(kTest, 3), h3);
    EXPECT_EQ(PseudoPurgeResources(100), 0);
    EXPECT_EQ(BytesOf(PseudoGet1Resource(kTest, 1)), std::vector<uint8_t>(1000, 1)) << "a purged resource reloads";
}

TEST_F(PseudoResManagerTest, StorageServicesReachTheManager)
{
    int16_t ref = Make("svc.7QR", {{kTest, 1, {1, 2}}});
    CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
    EXPECT_EQ(gStorageServices.StructureResFile(), -1);
    // Registering the file gives it the structure role and makes its reference number the answer,
    // in place of the -1 that stands for none.
    PseudoSetStructureResFile(f);
    EXPECT_EQ(f->Role(), kPseudoRoleStructure);
    EXPECT_EQ(gStorageServices.StructureResFile(), ref);
    Handle h = PseudoGet1Resource(kTest, 1);
    gStorageServices.PseudoChangedResource(h);
    EXPECT_EQ(gStorageServices.PseudoResError(), noErr);
    gStorageServices.PseudoUpdateResFile(ref);
    EXPECT_EQ(gStorageServices.PseudoResError(), noErr);
    // ID 1 is taken in this file, so a free ID must lie above it.
    EXPECT_GT(gStorageServices.PseudoUnique1ID(kTest), 1);
    EXPECT_TRUE(gStorageServices.PseudoGetResource(kTest, 1));
    gStorageServices.PseudoAddResource(HandleOf({7}), kTest, 8);
    EXPECT_EQ(PseudoGetResourceSize(kTest, 8), 1);
    gStorageServices.PseudoRemoveResource(kTest, 8);
    EXPECT_FALSE(PseudoGetResource(kTest, 8, true));
    ASSERT_EQ(PseudoCloseResFile(ref, false), noErr);
    EXPECT_EQ(gStorageServices.StructureResFile(), -1) << "destroying the file clears the registration";

    // The template seam: the bytes from `start`, the bytes walked back, and an
    // unknown template is an error.
    std::vector<uint8_t> b = {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    // The walk starts at index 1, past the leading 9. A map entry takes 20 bytes, so 12 are too
    // few.
    int32_t length = 12;
    EXPECT_EQ(gStorageServices.SwapByTemplate(kTemplateResMapEntry, b.data(), 1, &length), kSwapDataTooShort);
    length = 20;
    std::vector<uint8_t> entry(21, 0);
    // The entry starts at index 1, so its first four-byte field covers indexes 1 to 4. Swapping
    // moves the 1 from index 1 to index 4, and swapping back returns it.
    entry[1] = 1;
    EXPECT_EQ(gStorageServices.SwapByTemplate(kTemplateResMapEntry, entry.data(), 1, &length), noErr);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(entry[4], 1);
    EXPECT_EQ(gStorageServices.SwapBackByTemplate(kTemplateResMapEntry, entry.data(), 1, &length), noErr);
    EXPECT_EQ(entry[1], 1);
    EXPECT_EQ(gStorageServices.SwapByTemplate(999, entry.data(), 0, &length), kSwapUnknownTemplate);
}

TEST_F(PseudoResManagerTest, NamesThroughTheChain)
{
    Make("A.7QR", {{kTest, 1, {1}}});
    Make("B.7QR", {{kOnlyB, 2, {2}}});
    // A Pascal string: the first byte holds the length, 7 for Startup. The escape ends after 07
    // because S is not a hexadecimal digit.
    const uint8_t name[] = "\x07Startup";
    // B is current but has no TEST 1, so the call has to walk on to A.
    EXPECT_EQ(PseudoSetResName(kTest, 1, name), noErr) << "set in the file that holds it";
    EXPECT_EQ(PseudoSetResName(kTest, 77, name), kPseudoResNotFoundErr);
    Str255 out;
    ASSERT_EQ(PseudoGetResName(kTest, 1, out), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Startup");
    EXPECT_EQ(PseudoGetIDByName(kTest, name, false), 1);
    EXPECT_EQ(PseudoGetResourceSize(kTest, 1), 1);
    EXPECT_EQ(PseudoGetResourceSize(kTest, 99), 0);
}

TEST_F(PseudoResManagerTest, OldFormatFilesOpenOnlyThroughTheOldOpen)
{
    // The older release: tag "DDUU", 16-byte map entries without a time.
    std::vector<uint8_t> b(5696 + 64, 0);
    TbWriteLE32(&b[0], 0x44445555);
    TbWriteLE32(&b[4], uint32_t(b.size()));
    // The map starts at 4672 and is 24 bytes long: 2 for the count of types, 6 for the one type
    // record and 16 for its entry. The entry therefore begins at 4672 + 8 = 4680.
    TbWriteLE32(&b[8], 4672);
    TbWriteLE32(&b[12], 64);
    // Position of the word written below, which in turn points to the block bitmap at 4160.
    TbWriteLE32(&b[16], 2 + 6 + 16);
    TbWriteLE32(&b[64], 4160);
    // One bit for each 64-byte block of the file: 5760 / 64 = 90. The bits fill eleven bytes and
    // the two lowest bits of the twelfth.
    for (int block = 0; block < 90; ++block)
        b[size_t(4160 + block / 8)] |= uint8_t(1u << (block % 8));
    TbWriteLE16(&b[4672], 1);
    TbWriteLE16(&b[4674], 1);
    TbWriteLE32(&b[4676], kTest);
    TbWriteLE32(&b[4680 + 4], 5696);
    // The length covers the 8-byte header at 5696, which repeats the type and ID, plus the 4 data
    // bytes, so it is 12 and not 4.
    TbWriteLE32(&b[4680 + 8], 12);
    TbWriteLE16(&b[4680 + 12], 0x4000);
    TbWriteLE16(&b[4680 + 14], 5);
    TbWriteLE16(&b[5696], 0x4446);
    TbWriteLE32(&b[5698], kTest);
    TbWriteLE16(&b[5702], 5);
    b[5704] = 'o';
    b[5705] = 'l';
    b[5706] = 'd';
    b[5707] = '!';
    WriteFileBytes(PathOf("old.7QR"), b);
    EXPECT_EQ(PseudoOpenResFileByPath(PathOf("old.7QR").c_str()), 0);
    EXPECT_EQ(PseudoResError(), kPseudoOldReleaseErr);

    TbFileSpec spec{};
    ASSERT_EQ(TbFileSpecFromPath(PathOf("old.7QR").c_str(), &spec), noErr);
    int16_t ref = PseudoOpenOldResFile(spec);
    ASSERT_NE(ref, 0);
    // The old entry carries no time, so the one reported comes from the fixed clock of the tests.
    EXPECT_EQ(PseudoGetModTime(kTest, 5, true), kFixedClock);
    EXPECT_EQ(BytesOf(PseudoGet1Resource(kTest, 5)), (std::vector<uint8_t>{'o', 'l', 'd', '!'}));
    // Closed without an update, it is left exactly as it was (its map is still the old one).
    ASSERT_EQ(PseudoCloseResFile(ref, false), noErr);
    EXPECT_EQ(b, testsupport::ReadFileBytes(PathOf("old.7QR")));
    ref = PseudoOpenOldResFile(spec);
    ASSERT_NE(ref, 0);
    // Passing true writes the file back on closing, and that is what converts it.
    ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
    // Written back in the current form, it opens the ordinary way.
    ref = PseudoOpenResFileByPath(PathOf("old.7QR").c_str());
    ASSERT_NE(ref, 0);
    EXPECT_EQ(BytesOf(PseudoGet1Resource(kTest, 5)), (std::vector<uint8_t>{'o', 'l', 'd', '!'}));
}

TEST_F(PseudoResManagerTest, AFileThatCannotBeMarkedAsksBeforeOpeningADatabaseThatWantsIt)
{
    WriteFileBytes(PathOf("rw.7QR"), ImageBuilder(false).Build({{"RWDB"_os, -2, {1, 0, 0, 0}}}));
    int asked = 0;
    SetPseudoOpenConfirm([&] {
        ++asked;
        return false;
    });
    // Fails just the write at offset 0, so the file cannot be marked as open while other writes
    // still succeed.
    SetPseudoWriteFault([](int64_t offset, int32_t) -> OSErr { return offset == 0 ? -36 : 0; });
    EXPECT_EQ(PseudoOpenResFileByPath(PathOf("rw.7QR").c_str()), 0);
    // A refusal leaves nothing open and is reported as a cancellation, not as the write error
    // behind the question.
    EXPECT_EQ(PseudoResError(), kPseudoCancelledErr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(PseudoCurResFile(), 0);
    // The write failure is still in force, so the second open asks again, and this time the answer
    // lets it proceed.
    SetPseudoOpenConfirm([&] {
        ++asked;
        return true;
    });
    EXPECT_NE(PseudoOpenResFileByPath(PathOf("rw.7QR").c_str()), 0);
    EXPECT_EQ(asked, 2);
}

TEST_F(PseudoResManagerTest, LoadingSwitchAttachesEmptyHandles)
{
    Make("load.7QR", {{kTest, 1, {1, 2, 3}}});
    // Returns the previous setting: true here, since loading starts switched on, and false from
    // the last call, which switches it on again.
    EXPECT_TRUE(PseudoSetResLoad(false));
    Handle h = PseudoGet1Resource(kTest, 1);
    ASSERT_TRUE(h);
    // The resource has 3 bytes on disk. With loading off the handle is valid but empty, so a
    // non-null handle alone does not mean the data are there.
    EXPECT_EQ(TbHandleGetSize(h), 0);
    EXPECT_FALSE(PseudoSetResLoad(true));
}

} // namespace
