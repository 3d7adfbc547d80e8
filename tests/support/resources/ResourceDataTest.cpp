/*
 * Checks that small values, strings, rectangles and handles survive a trip through two stores: the
 * open structure's resources and a shared resource file on disk. The raw calls choose the store
 * with their last argument, true for the structure; the typed calls go by the sign of the id,
 * negative for the structure. The fixture puts the shared file in a temporary directory and saves
 * the global storage services. A test that needs a structure calls OpenStructure, which points
 * those services at a map; without that call the structure has no store. TearDown closes the
 * files, frees the map's handles and restores the services.
 */
#include "support/resources/ResourceData.h"

#include "support/services/ShellServices.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Windows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr ResType kType = "TeSt"_os;

// The structure's resources as the design storage would hold them.
struct FakeStructure {
    // Type and id form the key together. The map owns its handles: PseudoRemoveResource disposes
    // the one it erases, and TearDown disposes those still there.
    std::map<std::pair<ResType, int16_t>, Handle> resources;
    int updates = 0;
    int changed = 0;
    int purgeFlags = 0;
};
// The service lambdas capture nothing, so they reach the running test's map through this pointer.
// It is set only between SetUp and TearDown.
FakeStructure* gStructure = nullptr;

class ResourceData : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSaved = gStorageServices;
        SetSharedResourceFilePath((fDir / "prefs" / "7QV6Prf.RSR").string());
        gStructure = &fStructure;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave the file open more than once. Each close
        // takes off one user, so the loop ends at zero.
        while (SharedResourceFileUsers() > 0)
            CloseSharedResourceFile();
        // Also closes files such as other.rsrc, which the tests open and never close themselves.
        TbResFileCloseAll();
        SetSharedResourceFilePath("");
        for (auto& [key, h] : fStructure.resources)
            TbHandleDispose(h);
        gStorageServices = fSaved;
        gStructure = nullptr;
    }
    void OpenStructure()
    {
        // PseudoUpdateResFile below compares against the same 42, so an update of some other file
        // is not counted.
        gStorageServices.StructureResFile = []() -> int16_t { return 42; };
        gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
            auto found = gStructure->resources.find({ type, id });
            return found != gStructure->resources.end() ? found->second : nullptr;
        };
        // Keeps the handle it is given, not a copy, so the map is responsible for it from here on.
        gStorageServices.PseudoAddResource = [](Handle h, ResType type, int16_t id) {
            gStructure->resources[{ type, id }] = h;
        };
        gStorageServices.PseudoChangedResource = [](Handle) { ++gStructure->changed; };
        gStorageServices.PseudoUpdateResFile = [](int16_t ref) { gStructure->updates += ref == 42; };
        gStorageServices.PseudoSetResourcePurgeFlag = [](Handle) { ++gStructure->purgeFlags; };
        gStorageServices.PseudoRemoveResource = [](ResType type, int16_t id) {
            auto found = gStructure->resources.find({ type, id });
            if (found != gStructure->resources.end()) {
                TbHandleDispose(found->second);
                gStructure->resources.erase(found);
            }
        };
    }

    testsupport::TempDir fDir;
    FakeStructure fStructure;
    StorageServices fSaved;
};

} // namespace

TEST_F(ResourceData, WithoutAStructureTheStructureHasNoStore)
{
    char buffer[4];
    EXPECT_EQ(ReadResourceData(kType, -5, buffer, 4, true), kResourceDataNoStore);
    EXPECT_EQ(WriteResourceData(kType, -5, buffer, 4, true), kResourceDataNoStore);
    // The raw calls report the lack of a store as an error code; the typed read has no way to
    // report it and gives the caller's default.
    EXPECT_EQ(ReadResourceLong(kType, -5, 77), 77);
}

TEST_F(ResourceData, StructureValuesRoundTripAndMissingOnesGiveTheDefault)
{
    OpenStructure();
    EXPECT_EQ(ReadResourceLong(kType, -1, 123), 123);
    EXPECT_TRUE(fStructure.resources.empty()); // the store is untouched
    EXPECT_EQ(WriteResourceLong(kType, -1, 0x01020304), noErr);
    EXPECT_EQ(ReadResourceLong(kType, -1, 0), 0x01020304);
    EXPECT_EQ(fStructure.updates, 1);
    EXPECT_EQ(WriteResourceShort(kType, -1, -7), noErr); // the same resource shrinks
    // Two writes but one change: the first write added the resource, and only the second altered
    // an existing one.
    EXPECT_EQ(fStructure.changed, 1);
    EXPECT_EQ(TbHandleGetSize(fStructure.resources.at({ kType, -1 })), 2);
    EXPECT_EQ(ReadResourceShort(kType, -1, 0), -7);
    // Ends in PseudoRemoveResource, after which the read falls back to its default of 5.
    DeleteResourceData(kType, -1, true);
    EXPECT_EQ(ReadResourceShort(kType, -1, 5), 5);
}

TEST_F(ResourceData, ReadingMoreThanTheResourceHoldsGivesMinusThree)
{
    OpenStructure();
    ASSERT_EQ(WriteResourceLong(kType, -2, 9), noErr);
    char buffer[10];
    // The resource holds 4 bytes and 10 are asked for. That must stay distinct from the next case,
    // where no resource has the id.
    EXPECT_EQ(ReadResourceData(kType, -2, buffer, 10, true), kResourceDataTooShort);
    EXPECT_EQ(ReadResourceData(kType, -3, buffer, 10, true), kResourceDataMissing);

    // The same two cases against the shared file: a positive id for the typed write, false for the
    // raw reads.
    ASSERT_EQ(WriteResourceLong(kType, 2, 9), noErr);
    EXPECT_EQ(ReadResourceData(kType, 2, buffer, 10, false), kResourceDataTooShort);
    EXPECT_EQ(ReadResourceData(kType, 3, buffer, 10, false), kResourceDataMissing);
}

TEST_F(ResourceData, TheSharedFileIsMadePrivateAndKeepsValues)
{
    unsigned char name[] = "\x05Hello";
    EXPECT_EQ(WriteResourcePString(kType, 128, name), noErr);
    EXPECT_EQ(WriteResourceByte(kType, 129, 0xAB), noErr);
    // A write with no user present opens the file and closes it again by itself, so neither a user
    // nor a reference remains.
    EXPECT_EQ(SharedResourceFileUsers(), 0);
    EXPECT_EQ(SharedResourceFileRef(), kTbResNoFile);
    struct stat info {};
    ASSERT_EQ(stat(SharedResourceFilePath().c_str(), &info), 0);
    // The mask drops the file type bits; what is left allows reading and writing by the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Str255 text;
    EXPECT_EQ(ReadResourcePString(kType, 128, text), noErr);
    // Six bytes are the length byte and the five letters.
    EXPECT_EQ(std::memcmp(text, name, 6), 0);
    EXPECT_EQ(ReadResourceByte(kType, 129, 0), 0xAB);
    EXPECT_EQ(ReadResourcePString(kType, 130, text), kResourceDataMissing);
    // The buffer still held "Hello" from the read above, so a missing string must actively empty
    // it.
    EXPECT_EQ(text[0], 0);

    Handle copy = nullptr;
    EXPECT_EQ(GetResourceCopy(kType, 128, &copy, false), noErr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TbHandleGetSize(copy), 6);
    // The copy belongs to the caller, and disposing it leaves the stored resource alone.
    TbHandleDispose(copy);

    DeleteResourceData(kType, 129, false);
    EXPECT_EQ(ReadResourceByte(kType, 129, 3), 3);
}

TEST_F(ResourceData, NestedUsersOpenTheSharedFileOnceAndTheCurrentFileStays)
{
    std::string other = (fDir / "other.rsrc").string();
    TbResFileCreateByName(other);
    int16_t otherRef = TbResFileOpenByName(other);
    ASSERT_NE(otherRef, kTbResNoFile);
    ASSERT_TRUE(OpenSharedResourceFile());
    int16_t ref = SharedResourceFileRef();
    // Opening the shared file must put the current file back to what it was, or the caller's later
    // resource calls would go to the wrong file.
    EXPECT_EQ(TbResFileGetCurrent(), otherRef);
    ASSERT_TRUE(OpenSharedResourceFile());
    EXPECT_EQ(SharedResourceFileRef(), ref);
    EXPECT_EQ(SharedResourceFileUsers(), 2);
    // The first of two closes only lowers the count; the reference stays valid for the remaining
    // user.
    CloseSharedResourceFile();
    EXPECT_EQ(SharedResourceFileRef(), ref);
    CloseSharedResourceFile();
    EXPECT_EQ(SharedResourceFileRef(), kTbResNoFile);
    EXPECT_EQ(TbResFileGetCurrent(), otherRef);
    CloseSharedResourceFile(); // one close too many changes nothing
    EXPECT_EQ(SharedResourceFileUsers(), 0);
}

TEST_F(ResourceData, WritingAResourceThatLivesInAnotherFileAddsOneToTheSharedFile)
{
    std::string other = (fDir / "other.rsrc").string();
    TbResFileCreateByName(other);
    int16_t otherRef = TbResFileOpenByName(other);
    ASSERT_NE(otherRef, kTbResNoFile);
    Handle h = TbHandleNew(4);
    int32_t original = 1111;
    std::memcpy(*h, &original, 4);
    // Goes into the current file, which is the one just opened. The test does not dispose the
    // handle afterwards.
    TbResourceAdd(h, kType, 500, nullptr);
    TbResFileUpdate(otherRef);

    ASSERT_TRUE(OpenSharedResourceFile()); // newer than the other file in the chain
    EXPECT_EQ(ReadResourceLong(kType, 500, 0), 1111); // found through the chain
    // The resource found by type and id belongs to the other file, so the write may not change it
    // in place. It adds a second one to the shared file, which the next read meets first.
    EXPECT_EQ(WriteResourceLong(kType, 500, 2222), noErr);
    EXPECT_EQ(ReadResourceLong(kType, 500, 0), 2222);

    int32_t kept = 0;
    // Both files now hold the same type and id, so each is made current in turn and searched
    // alone: 1111 must survive here.
    TbResFileSetCurrent(otherRef);
    Handle inOther = TbResourceGetFromCurrentFile(kType, 500);
    ASSERT_NE(inOther, nullptr);
    std::memcpy(&kept, *inOther, 4);
    EXPECT_EQ(kept, 1111);
    TbResFileSetCurrent(SharedResourceFileRef());
    Handle inShared = TbResourceGetFromCurrentFile(kType, 500);
    ASSERT_NE(inShared, nullptr);
    EXPECT_EQ(TbResourceHomeFile(inShared), SharedResourceFileRef());
    CloseSharedResourceFile();
}

TEST_F(ResourceData, WriteResourceHandleKeepsTheHandlesState)
{
    OpenStructure();
    Handle h = TbHandleNew(3);
    std::memcpy(*h, "abc", 3);
    uint8_t state = TbHandleGetState(h);
    EXPECT_EQ(WriteResourceHandle(kType, -9, h, true), noErr);
    // Whatever the write does to the handle's state while it copies, the state must be back as the
    // caller had it.
    EXPECT_EQ(TbHandleGetState(h), state);
    char buffer[3];
    EXPECT_EQ(ReadResourceData(kType, -9, buffer, 3, true), noErr);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    // The caller still owns its handle. TearDown disposes the stored one, so the two must be
    // different handles.
    TbHandleDispose(h);
}

TEST_F(ResourceData, UserRectanglesLiveUnderTheUsersNegativeId)
{
    OpenStructure();
    // The fixture saves only the storage services, so this test keeps and restores the shell
    // services itself.
    ShellServices savedShell = gShellServices;
    // Static, so the lambda below can read it without a capture.
    static int16_t user;
    gShellServices.CurrentUserNumber = []() -> int16_t { return user; };
    TbWindow window;
    // The order is top, left, bottom, right, which is why left is 20 and right is 220 below.
    window.bounds = { 10, 20, 110, 220 };
    struct Case {
        int16_t user;
        int16_t id;
    };
    // User 0 shares id -1 with user 1, a positive number is negated, and a negative one is used as
    // it is.
    const Case cases[] = { { 0, -1 }, { 1, -1 }, { 5, -5 }, { -3, -3 } };
    for (const Case& c : cases) {
        user = c.user;
        EXPECT_EQ(WriteUserRect(kType, &window), noErr) << c.user;
        EXPECT_EQ(fStructure.resources.count({ kType, c.id }), 1u) << c.user;
        TbRect rect {};
        ReadUserRect(kType, &rect);
        EXPECT_EQ(rect.left, 20);
        EXPECT_EQ(rect.right, 220);
    }
    user = 9; // nothing stored: the default rectangle
    TbRect rect {};
    ReadUserRect(kType, &rect);
    // Same order as the rectangle: index 0 is the top and index 3 the right.
    int16_t fallback[4];
    gShellServices.DefaultWindowRect(fallback);
    EXPECT_EQ(rect.top, fallback[0]);
    EXPECT_EQ(rect.right, fallback[3]);
    gShellServices = savedShell;
}
