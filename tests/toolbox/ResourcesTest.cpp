/*
 * Runs the resource layer against real files in a temporary directory and checks handles, error
 * codes and the bytes that end up on disk. A typical test makes a file through the fixture, adds
 * resources, closes or updates it so the changes are written, then opens it again and compares.
 * The open files, the current file, the load switch and the last error are state of the layer
 * rather than of a test, so the fixture resets files and switch between tests. The error is read
 * straight after the call it belongs to, before another call can replace it.
 */
#include "toolbox/Resources.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceFork.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// A Pascal string for the calls.
struct PStr {
    // Byte 0 holds the length and the characters follow from byte 1, so 255 characters is the most
    // that fits.
    unsigned char bytes[256];
    // The text must be at most 255 characters: the copy uses the full size, while the length byte
    // keeps only its low 8 bits. "Beta" becomes 4, 'B', 'e', 't', 'a', with no terminating zero.
    explicit PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    // The pointer leads into this object, so it is valid only while the PStr lives. A temporary
    // passed as an argument lasts until the call has returned.
    operator ConstStringPtr() const { return bytes; }
};

// The new handle belongs to the caller until it is added as a resource. If the add is refused it
// still belongs to the caller, who then disposes of it.
Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Copies the data out, so the result stays usable after the handle is released or its file closed.
// A null handle and a purged one, whose master pointer is null, both give an empty vector; tests
// that must tell these from a zero-length resource check the handle itself.
std::vector<uint8_t> BytesOf(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h));
}

std::string NameOf(Handle h)
{
    // Zeroed first, so the result is an empty string if the call leaves the buffer alone, as it
    // may for a handle that is no resource.
    unsigned char name[256] = {0};
    TbResourceGetInfo(h, nullptr, nullptr, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// Gives each test the same starting point: no open resource files and loading switched on.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { TbResLoadSet(true); }
    void TearDown() override
    {
        // Runs even when an ASSERT has ended the test early, so a file left open or a load switch
        // left off does not reach the next test. The directory member is destroyed only after
        // this, when the files are closed.
        TbResFileCloseAll();
        TbResLoadSet(true);
    }

    // A new, empty resource file, opened read-write.
    int16_t NewFile(const std::string& name)
    {
        std::string path = (dir / name).string();
        TbResFileCreateByName(path);
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a number cannot do.
        EXPECT_EQ(TbResErrorGet(), 0);
        int16_t ref = TbResFileOpenByName(path);
        EXPECT_NE(ref, kTbResNoFile);
        return ref;
    }

    // Adds to the current file, so which file was opened or made current last decides where the
    // resource goes. On success the layer owns the handle, which is why it is not disposed of
    // here.
    void Add(ResType type, int16_t id, const std::vector<uint8_t>& bytes, const char* name = nullptr)
    {
        Handle h = HandleOf(bytes);
        // The temporary PStr lives until the end of this whole statement, so the pointer to the
        // name is good for the length of the call. A null name adds a resource without one.
        TbResourceAdd(h, type, id, name ? static_cast<ConstStringPtr>(PStr(name)) : nullptr);
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_EQ(TbResErrorGet(), 0);
    }

    TempDir dir;
};

// The two samples differ in both length and content, so a mix-up between resources shows in
// either.
const std::vector<uint8_t> kOne = {1, 2, 3};
const std::vector<uint8_t> kTwo = {9, 8};

} // namespace

// The resources cover a name, no data and a negative id. The file is compared with a layout built
// separately by ResForkBuild, then read back through the layer.
TEST_F(Resources, WrittenFileReadsBackExactly)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 128, kOne, "first");
    Add("TEST"_os, 129, {});
    Add("DATA"_os, -5, kTwo);
    TbResFileClose(ref);
    ASSERT_EQ(TbResErrorGet(), 0);

    // The file is exactly the layout of those three resources.
    std::vector<uint8_t> expected;
    // A typed null pointer for the item without data, whose size is 0.
    const uint8_t* none = nullptr;
    std::vector<ResForkItem> items = {
        {"TEST"_os, 128, 0, true, "first", kOne.data(), 3},
        {"TEST"_os, 129, 0, false, {}, none, 0},
        {"DATA"_os, -5, 0, false, {}, kTwo.data(), 2},
    };
    ASSERT_EQ(ResForkBuild(items, 0, nullptr, expected), kResForkOk);
    // ByteDiff gives an empty string when the two byte sequences are equal.
    EXPECT_EQ(testsupport::ByteDiff(expected, ReadFileBytes(dir / "a.RSR")), "");

    ref = TbResFileOpenByName((dir / "a.RSR").string(), kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);
    Handle h = TbResourceGet("TEST"_os, 128);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BytesOf(h), kOne);
    EXPECT_EQ(NameOf(h), "first");
    EXPECT_EQ(TbResourceGetAttributes(h), 0); // the changed bit is not stored
    EXPECT_TRUE(TbHandleGetState(h) & kTbHandleResource);
    EXPECT_EQ(TbHandleGetSize(TbResourceGet("TEST"_os, 129)), 0);
    EXPECT_EQ(BytesOf(TbResourceGet("DATA"_os, -5)), kTwo);
    EXPECT_EQ(TbResourceCountInCurrentFile("TEST"_os), 2);
    EXPECT_EQ(TbResourceGet("TEST"_os, 128), h); // the same handle again
}

// Add, remove and mark-changed must each fail with the permission error, and closing must not
// write. The comparison of the whole file at the end proves the latter.
TEST_F(Resources, ReadOnlyFileRefusesChangesAndStaysAsItWas)
{
    int16_t ref = NewFile("ro.RSR");
    Add("TEST"_os, 1, kOne);
    TbResFileClose(ref);
    std::vector<uint8_t> before = ReadFileBytes(dir / "ro.RSR");

    ref = TbResFileOpenByName((dir / "ro.RSR").string(), kTbResPermRead);
    Handle h = HandleOf(kTwo);
    TbResourceAdd(h, "TEST"_os, 2, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrWritePermission);
    // The refused add did not take the handle over, so it is still the test's to free.
    TbHandleDispose(h);
    Handle r = TbResourceGet("TEST"_os, 1);
    TbResourceRemove(r);
    EXPECT_EQ(TbResErrorGet(), kResErrWritePermission);
    TbResourceMarkChanged(r);
    EXPECT_EQ(TbResErrorGet(), kResErrWritePermission);
    TbResFileClose(ref);
    EXPECT_EQ(TbResErrorGet(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "ro.RSR"), before);
}

// A shipped file keeps only its map: each resource is read from the file when it is
// loaded, sizes come from the map, released data is read again; a file cut under the
// program gives the read error, never a crash, and refuses changes like any read-only
// file.
TEST_F(Resources, ShippedFileReadsEachResourceWhenLoaded)
{
    int16_t ref = NewFile("ship.RSR");
    // Each byte depends on its position: the values run 3, 10, 17 and so on, repeating only after
    // 256 bytes. Data read from a slightly wrong offset would therefore not compare equal.
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + 3);
    Add("BIG "_os, 1, big);
    Add("TEST"_os, 128, kOne, "first");
    Add("TEST"_os, 129, {});
    TbResFileClose(ref);
    const std::string path = (dir / "ship.RSR").string();
    const std::vector<uint8_t> before = ReadFileBytes(path);

    ref = TbResFileOpenByName(path, kTbResPermShipped);
    ASSERT_NE(ref, kTbResNoFile);
    // With loading off the get returns a handle without reading the data, so the size checked
    // below cannot come from loaded bytes.
    TbResLoadSet(false);
    Handle unloaded = TbResourceGet("BIG "_os, 1);
    TbResLoadSet(true);
    ASSERT_NE(unloaded, nullptr);
    EXPECT_EQ(TbResourceGetSize(unloaded), int32_t(big.size())) << "the size comes from the map";
    Handle h = TbResourceGet("TEST"_os, 128);
    EXPECT_EQ(BytesOf(h), kOne);
    EXPECT_EQ(NameOf(h), "first");
    EXPECT_EQ(TbHandleGetSize(TbResourceGet("TEST"_os, 129)), 0);
    // The resource already has a map-only handle; this get, with loading on again, brings in its
    // data.
    Handle b = TbResourceGet("BIG "_os, 1);
    EXPECT_EQ(BytesOf(b), big);
    // An unchanged resource gives up its handle on release, so the next get has to go back to the
    // file.
    TbResourceRelease(b);
    b = TbResourceGet("BIG "_os, 1);
    EXPECT_EQ(BytesOf(b), big) << "released data is read again";
    Handle add = HandleOf(kTwo);
    TbResourceAdd(add, "TEST"_os, 2, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrWritePermission);
    TbHandleDispose(add);

    // Cut in place (not replaced): what lies past the cut cannot be read.
    TbResourceRelease(b);
    // The data must be released before the cut, otherwise the next get would be answered from
    // memory. truncate shortens the same file that is open, whereas writing a replacement could
    // leave the open one whole. Only 100 bytes remain, far fewer than the 200000 of the resource.
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    EXPECT_EQ(TbResourceGet("BIG "_os, 1), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrIO);
    TbResFileClose(ref);
    WriteFileBytes(path, before);
}

// Three files are opened in the order a, b, c. Types and ids overlap on purpose, so each result
// tells which file answered.
TEST_F(Resources, ChainSearchesFromTheCurrentFileTowardsOlderOnes)
{
    int16_t a = NewFile("a.RSR");
    Add("TEST"_os, 1, {'a'});
    Add("ONLY"_os, 1, {'A'});
    int16_t b = NewFile("b.RSR");
    Add("TEST"_os, 1, {'b'});
    int16_t c = NewFile("c.RSR");
    Add("NEWE"_os, 1, {'C'});

    EXPECT_EQ(TbResFileGetCurrent(), c); // opening makes the file current
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), std::vector<uint8_t>{'b'}); // newer wins
    EXPECT_EQ(BytesOf(TbResourceGet("ONLY"_os, 1)), std::vector<uint8_t>{'A'});
    EXPECT_EQ(TbResourceGetFromCurrentFile("TEST"_os, 1), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotFound);
    // Resources with the same type and id in two files are both counted: one in a, one in b. The
    // three types counted next are NEWE, TEST and ONLY, with TEST counted once.
    EXPECT_EQ(TbResourceCount("TEST"_os), 2);
    EXPECT_EQ(TbResourceCountTypes(), 3);
    EXPECT_EQ(TbResourceCountTypesInCurrentFile(), 1);
    // Indexes start at 1 and run from the newest file to the oldest: NEWE from c, TEST from b,
    // then ONLY from a. An index past the end gives type 0.
    EXPECT_EQ(TbResourceGetIndexedTypeInAllFiles(1), "NEWE"_os);
    EXPECT_EQ(TbResourceGetIndexedTypeInAllFiles(3), "ONLY"_os);
    EXPECT_EQ(TbResourceGetIndexedTypeInAllFiles(4), 0u);
    // Index 1 is the TEST resource in b and index 2 the one in a, which a get by id cannot reach
    // while b hides it.
    EXPECT_EQ(BytesOf(TbResourceGetIndexed("TEST"_os, 2)), std::vector<uint8_t>{'a'});

    TbResFileSetCurrent(b);
    EXPECT_EQ(TbResourceGet("NEWE"_os, 1), nullptr); // newer files are not searched
    EXPECT_EQ(TbResourceGetIndexedType(1), "TEST"_os);
    // A reference that is not open gives an error and leaves the current file as it was.
    TbResFileSetCurrent(999);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);
    EXPECT_EQ(TbResFileGetCurrent(), b);

    TbResFileClose(b); // closing the current file makes the next one current
    EXPECT_EQ(TbResFileGetCurrent(), a);
    TbResFileClose(a); // the oldest: the newest left becomes current
    EXPECT_EQ(TbResFileGetCurrent(), c);
    TbResFileClose(c);
    EXPECT_EQ(TbResFileGetCurrent(), kTbResNoFile);
    TbResFileClose(c);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);
    // With no file open a chain search reports "not found", not "no such file".
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotFound);
}

// The counterpart of closing the current file: closing an older one must not move the current
// file.
TEST_F(Resources, ClosingANonCurrentFileKeepsTheCurrentOne)
{
    int16_t a = NewFile("a.RSR");
    int16_t b = NewFile("b.RSR");
    TbResFileClose(a);
    EXPECT_EQ(TbResFileGetCurrent(), b);
}

// A second open of the same path returns the same reference, makes that file current and has to be
// balanced by a second close.
TEST_F(Resources, OpeningAnOpenFileAgainSharesIt)
{
    int16_t a = NewFile("a.RSR");
    int16_t b = NewFile("b.RSR");
    Add("TEST"_os, 1, kOne);
    TbResFileSetCurrent(a);
    Add("TEST"_os, 1, kOne);
    // The open file must still be recognised by its path after the update has replaced what is on
    // disk.
    TbResFileUpdate(a); // a new file on disk, still the same open file
    EXPECT_EQ(TbResFileOpenByName((dir / "a.RSR").string()), a);
    EXPECT_EQ(TbResFileGetCurrent(), a);
    TbResFileClose(a);
    TbResFileSetCurrent(a); // still open: it was opened twice
    EXPECT_EQ(TbResErrorGet(), 0);
    TbResFileClose(a);
    TbResFileSetCurrent(a);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);
    // After the last close of a, the file left open is the current one.
    EXPECT_EQ(TbResFileGetCurrent(), b);
}

// The search starts at 128 and takes the first id that is free in the files looked at.
TEST_F(Resources, UniqueIdsAvoidUsedOnes)
{
    int16_t older = NewFile("a.RSR");
    EXPECT_EQ(TbResourceUniqueIdInCurrentFile("TEST"_os), 128);
    Add("TEST"_os, 128, kOne);
    Add("TEST"_os, 130, kOne);
    NewFile("b.RSR");
    Add("TEST"_os, 129, kOne);
    Add("OTHR"_os, 131, kOne);
    EXPECT_EQ(TbResourceUniqueIdInCurrentFile("TEST"_os), 128); // the older file is not looked at
    // The chain from the newer file sees 129 there and 128 and 130 in the older one, so 131 is the
    // first free id.
    EXPECT_EQ(TbResourceUniqueId("TEST"_os), 131);               // ids of other types do not count
    TbResFileSetCurrent(older);
    // From the older file only 128 and 130 are seen, so 129 is offered although the newer file
    // uses it.
    EXPECT_EQ(TbResourceUniqueId("TEST"_os), 129); // the chain from an older file
}

TEST_F(Resources, RemovedResourceBecomesTheCallersHandle)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    Add("TEST"_os, 2, kTwo);
    // Writes both resources first, so the removal below has to take one out of a file that already
    // holds it.
    TbResFileUpdate(ref);
    Handle h = TbResourceGet("TEST"_os, 1);
    TbResourceRemove(h);
    EXPECT_EQ(TbResErrorGet(), 0);
    EXPECT_FALSE(TbHandleGetState(h) & kTbHandleResource);
    EXPECT_EQ(BytesOf(h), kOne); // still the data, owned by the caller now
    TbResourceGetInfo(h, nullptr, nullptr, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    // Removing twice is refused rather than repeated; the handle stays the caller's to dispose of.
    TbResourceRemove(h);
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    TbHandleDispose(h);
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), nullptr);
    Add("TEST"_os, 1, kTwo); // the id is free again
    Handle second = TbResourceGet("TEST"_os, 1);
    EXPECT_EQ(BytesOf(second), kTwo);
    // This resource was added after the last update and is removed before the next, so it must not
    // show up in the reopened file.
    TbResourceRemove(second);
    EXPECT_EQ(TbResErrorGet(), 0);
    TbHandleDispose(second);

    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), nullptr);
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 2)), kTwo);
    EXPECT_EQ(TbResourceCountInCurrentFile("TEST"_os), 1);
}

TEST_F(Resources, NamesFindRenameAndRemove)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne, "Alpha");
    Add("TEST"_os, 2, kTwo, "Beta");
    EXPECT_EQ(BytesOf(TbResourceGetByName("TEST"_os, PStr("Beta"))), kTwo);
    EXPECT_EQ(TbResourceGetByName("TEST"_os, PStr("beta")), nullptr); // names are compared exactly
    EXPECT_EQ(TbResourceGetByName("OTHR"_os, PStr("Beta")), nullptr);
    EXPECT_EQ(TbResourceGetByName("TEST"_os, PStr("")), nullptr);
    // Opening b makes it current, so the current-file search misses Alpha while the chain search
    // still finds it in a.
    NewFile("b.RSR");
    EXPECT_EQ(TbResourceGetByNameFromCurrentFile("TEST"_os, PStr("Alpha")), nullptr);
    Handle alpha = TbResourceGetByName("TEST"_os, PStr("Alpha"));
    ASSERT_NE(alpha, nullptr);

    // Ids are unique within a type in one file, so the change is refused. The next call, with the
    // free id 7, succeeds.
    TbResourceSetInfo(alpha, 2, PStr("Gamma"));
    EXPECT_EQ(TbResErrorGet(), kResErrExists); // Beta has id 2
    TbResourceSetInfo(alpha, 7, PStr("Gamma"));
    EXPECT_EQ(TbResErrorGet(), 0);
    int16_t id = 0;
    ResType type = 0;
    // Each output may be null if it is not wanted; here the name is left out.
    TbResourceGetInfo(alpha, &id, &type, nullptr);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(type, "TEST"_os);
    EXPECT_EQ(TbResourceGet("TEST"_os, 7), alpha);
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), nullptr);
    Handle beta = TbResourceGet("TEST"_os, 2);
    // Passing a resource's own id is no conflict, so the name can be changed alone.
    TbResourceSetInfo(beta, 2, PStr("")); // an empty name removes the name
    TbResourceSetInfo(alpha, 7, nullptr);  // null keeps it
    TbResFileSetCurrent(ref);
    TbResFileUpdate(ref);
    TbResFileCloseAll();

    TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(NameOf(TbResourceGet("TEST"_os, 7)), "Gamma");
    EXPECT_EQ(NameOf(TbResourceGet("TEST"_os, 2)), "");
    EXPECT_EQ(TbResourceGetByName("TEST"_os, PStr("Beta")), nullptr);
}

// Follows one resource through added, written, marked changed and released, checking the stored
// attributes and the handle's own purgeable state at each stage.
TEST_F(Resources, ChangedBitAndAttributes)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    Handle h = TbResourceGet("TEST"_os, 1);
    // A resource just added counts as changed until it is written.
    EXPECT_EQ(TbResourceGetAttributes(h), kResAttrChanged);
    TbResourceRelease(h); // changed: stays loaded
    EXPECT_TRUE(TbHandleIsValid(h));
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), h);
    TbResourceSetAttributes(h, kResAttrPurgeable);
    // Writing clears the changed bit, and only then may the handle be purged, since its data can
    // be read again from the file.
    TbResFileUpdate(ref);
    EXPECT_EQ(TbResourceGetAttributes(h), kResAttrPurgeable);
    EXPECT_TRUE(TbHandleGetState(h) & kTbHandlePurgeable);
    TbResourceMarkChanged(h);
    EXPECT_EQ(TbResourceGetAttributes(h), kResAttrPurgeable | kResAttrChanged);
    EXPECT_FALSE(TbHandleGetState(h) & kTbHandlePurgeable); // a change is not purged
    TbResFileUpdate(ref);
    TbResourceRelease(h); // unchanged: the handle goes
    EXPECT_FALSE(TbHandleIsValid(h));
    // The handle has just been released, so it must be reported as no resource.
    TbResourceGetAttributes(reinterpret_cast<Handle>(h));
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    EXPECT_EQ(TbResourceHomeFile(TbResourceGet("TEST"_os, 1)), ref);
    TbResFileClose(ref);

    TbResFileOpenByName((dir / "a.RSR").string());
    Handle again = TbResourceGet("TEST"_os, 1);
    EXPECT_EQ(TbResourceGetAttributes(again), kResAttrPurgeable);
    EXPECT_TRUE(TbHandleGetState(again) & kTbHandlePurgeable);
}

// Edits to the data alone are not noticed. They last only if the resource is marked changed, and
// then the bytes taken are those present at the write.
TEST_F(Resources, ChangedDataIsWrittenOnUpdate)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    Handle h = TbResourceGet("TEST"_os, 1);
    TbHandleSetSize(h, 5);
    std::memcpy(*h, "hello", 5);
    TbResFileUpdate(ref); // not marked changed: nothing written
    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    h = TbResourceGet("TEST"_os, 1);
    EXPECT_EQ(BytesOf(h), kOne);

    TbHandleSetSize(h, 5);
    std::memcpy(*h, "hello", 5);
    TbResourceMarkChanged(h);
    TbResourceWrite(h); // takes the data as it is now
    EXPECT_EQ(TbResourceGetAttributes(h) & kResAttrChanged, 0);
    std::memcpy(*h, "HELLO", 5); // not marked: not written
    // The changed bit is clear, so release drops the handle with its "HELLO". The next get shows
    // the "hello" that the write took, even before the file is closed.
    TbResourceRelease(h);
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

// The resource is detached while its addition is still unwritten, so the layer has to keep the
// data itself to answer the next get and to write the file on close.
TEST_F(Resources, DetachedHandleBelongsToTheCaller)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    Handle h = TbResourceGet("TEST"_os, 1);
    TbResourceDetach(h);
    EXPECT_EQ(TbResErrorGet(), 0);
    EXPECT_FALSE(TbHandleGetState(h) & kTbHandleResource);
    Handle fresh = TbResourceGet("TEST"_os, 1); // the file still has it (the change too)
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, h);
    EXPECT_EQ(BytesOf(fresh), kOne);
    TbResFileClose(ref);
    EXPECT_TRUE(TbHandleIsValid(h)); // closing frees only the file's own handles
    EXPECT_FALSE(TbHandleIsValid(fresh));
    EXPECT_EQ(BytesOf(h), kOne);
    TbHandleDispose(h);
    TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), kOne);
}

TEST_F(Resources, LoadingOffConsultsTheMapOnly)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne, "one");
    TbResFileClose(ref);
    TbResFileOpenByName((dir / "a.RSR").string());

    TbResLoadSet(false);
    Handle h = TbResourceGet("TEST"_os, 1);
    ASSERT_NE(h, nullptr);
    // The handle is empty although the resource has 3 bytes: one call measures loaded data, the
    // other consults the map.
    EXPECT_EQ(TbHandleGetSize(h), 0);
    EXPECT_EQ(TbResourceGetSize(h), 3);
    EXPECT_EQ(NameOf(h), "one");
    EXPECT_EQ(TbResourceGet("TEST"_os, 2), nullptr);
    // An explicit load reads the data even while the load switch is off.
    TbResourceLoad(h);
    EXPECT_EQ(BytesOf(h), kOne);
    TbResLoadSet(true);

    // Marking a map-only handle changed keeps the stored data.
    TbResourceRelease(h);
    TbResLoadSet(false);
    h = TbResourceGet("TEST"_os, 1);
    TbResLoadSet(true);
    // If the empty handle were simply marked, the next update would store zero bytes. Marking
    // therefore has to bring the data in first, as the check below shows.
    TbResourceMarkChanged(h);
    EXPECT_EQ(BytesOf(h), kOne);
    TbResFileUpdate(TbResFileGetCurrent());
    EXPECT_EQ(TbResErrorGet(), 0);

    // Map-only, then a get with loading on fills the same handle.
    TbResourceRelease(h);
    TbResLoadSet(false);
    h = TbResourceGet("TEST"_os, 1);
    TbResLoadSet(true);
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), h);
    EXPECT_EQ(BytesOf(h), kOne);
}

// Purging empties a handle but keeps it valid, so pointers to it that the program holds must work
// again after a get or a load.
TEST_F(Resources, PurgedHandleIsRefilled)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    Handle added = TbResourceGet("TEST"_os, 1);
    // The attribute is stored with the file on close, so the handle loaded after reopening is
    // purgeable from the start.
    TbResourceSetAttributes(added, kResAttrPurgeable);
    TbResFileClose(ref);
    TbResFileOpenByName((dir / "a.RSR").string());
    Handle h = TbResourceGet("TEST"_os, 1);
    TbHandlePurgeAll();
    // Confirms the purge took place; without it the refill below would prove nothing.
    ASSERT_EQ(*h, nullptr);
    EXPECT_EQ(TbResourceGet("TEST"_os, 1), h);
    EXPECT_EQ(BytesOf(h), kOne);
    TbHandlePurgeAll();
    TbResourceLoad(h);
    EXPECT_EQ(BytesOf(h), kOne);
}

namespace {

// One recorded call of the swap routine. The bytes are a copy taken before the conversion, and
// toHost is 1 when loading and 0 when writing.
struct SwapCall {
    ResType type;
    int32_t size;
    uint8_t toHost;
    std::vector<uint8_t> seen;
};
// A global because the routine is a plain function pointer with no context argument. Tests clear
// it before counting calls.
std::vector<SwapCall> gSwapCalls;

// Reverses each 16-bit unit, as a routine for a type of 16-bit values would.
uint8_t RecordingSwap(ResType type, void* data, int32_t size, uint8_t toHost)
{
    auto* p = static_cast<uint8_t*>(data);
    gSwapCalls.push_back({type, size, toHost, std::vector<uint8_t>(p, p + size)});
    // The test i + 1 < size leaves a last odd byte alone: with size 3 only bytes 0 and 1 are
    // exchanged. Swapping twice restores the data, so one routine serves both directions.
    for (int32_t i = 0; i + 1 < size; i += 2)
        std::swap(p[i], p[i + 1]);
    return 1;
}

} // namespace

// Checks the direction, size and bytes passed to the routine. 01 02 in memory is stored as 02 01
// and comes back as 01 02.
TEST_F(Resources, SwapRoutineConvertsOnLoadAndWrite)
{
    gSwapCalls.clear();
    int16_t ref = NewFile("a.RSR");
    EXPECT_EQ(TbResFileSetSwapRoutine(ref, RecordingSwap), nullptr);
    Add("WORD"_os, 1, {0x01, 0x02});
    // The resource was added from memory and is already in the host's order, so this get must not
    // call the routine. The single call counted below comes from the close.
    Handle h = TbResourceGet("WORD"_os, 1);
    TbResFileClose(ref);
    ASSERT_EQ(gSwapCalls.size(), 1u);
    EXPECT_EQ(gSwapCalls[0].type, "WORD"_os);
    EXPECT_EQ(gSwapCalls[0].size, 2);
    EXPECT_EQ(gSwapCalls[0].toHost, 0);
    EXPECT_EQ(gSwapCalls[0].seen, (std::vector<uint8_t>{0x01, 0x02}));
    (void)h;

    // Stored in the file's order: reversed.
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    // No routine is set on this opening, so the get shows the raw bytes of the file.
    EXPECT_EQ(BytesOf(TbResourceGet("WORD"_os, 1)), (std::vector<uint8_t>{0x02, 0x01}));
    TbResFileClose(ref);

    gSwapCalls.clear();
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    // The routine has to be set before the first get, because the conversion happens when the data
    // is loaded.
    TbResFileSetSwapRoutine(ref, RecordingSwap);
    h = TbResourceGet("WORD"_os, 1);
    ASSERT_EQ(gSwapCalls.size(), 1u);
    EXPECT_EQ(gSwapCalls[0].toHost, 1);
    EXPECT_EQ(BytesOf(h), (std::vector<uint8_t>{0x01, 0x02}));
    // Writing converts a copy: the handle keeps the host's order.
    TbResourceMarkChanged(h);
    TbResFileUpdate(ref);
    EXPECT_EQ(gSwapCalls.back().toHost, 0);
    EXPECT_EQ(BytesOf(h), (std::vector<uint8_t>{0x01, 0x02}));
    TbResFileSetSwapRoutine(999, RecordingSwap);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);
}

TEST_F(Resources, StringListItems)
{
    // A 16-bit count with the high byte first, 3, then each string after its own length byte:
    // "one", an empty string and "three".
    const std::vector<uint8_t> list = {0, 3, 3, 'o', 'n', 'e', 0, 5, 't', 'h', 'r', 'e', 'e'};
    int16_t ref = NewFile("a.RSR");
    Add("STR#"_os, 8, list);
    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    struct Case {
        int16_t list, item;
        const char* text;
    };
    // Items count from 1. Item 2 is truly empty, items 0 and 4 lie outside the list and list 9
    // does not exist; all four give an empty string.
    const Case cases[] = {{8, 1, "one"}, {8, 2, ""}, {8, 3, "three"}, {8, 4, ""}, {8, 0, ""}, {9, 1, ""}};
    for (const Case& c : cases) {
        // Starts with a false length of 9, so a call that left the buffer untouched would fail the
        // comparison.
        unsigned char out[256] = {9, 'x'};
        TbStringListGetItem(out, c.list, c.item);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), c.text) << c.list << "/" << c.item;
    }
    // With a swap routine that converts the count, the list is read in the host's order.
    TbResFileClose(ref);
    ref = TbResFileOpenByName((dir / "a.RSR").string());
    TbResFileSetSwapRoutine(ref, [](ResType, void* data, int32_t size, uint8_t) -> uint8_t {
        // Data too short for a count is left alone and reported as not converted, which keeps the
        // swap inside the data.
        if (size < 2)
            return 0;
        auto* p = static_cast<uint8_t*>(data);
        std::swap(p[0], p[1]);
        return 1;
    });
    unsigned char out[256];
    TbStringListGetItem(out, 8, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "three");
}

TEST_F(Resources, PatternListItems)
{
    // A count of 2, then two patterns of 8 bytes with the values 0 to 7 and 8 to 15. Item 2
    // therefore starts with 8 and ends with 15.
    std::vector<uint8_t> list = {0, 2};
    for (int i = 0; i < 16; ++i)
        list.push_back(uint8_t(i));
    NewFile("a.RSR");
    Add("PAT#"_os, 1, list);
    uint8_t out[8];
    TbPatternListGetItem(out, 1, 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[7], 15);
    // There is no item 3. The buffer still held 8 from the call before, so the 0 shows that it was
    // cleared.
    TbPatternListGetItem(out, 1, 3);
    EXPECT_EQ(out[0], 0);
}

// Checks that each kind of failure has its own code, and that a refused call leaves files and
// handles usable for the calls after it.
TEST_F(Resources, ErrorsOfFilesAndHandles)
{
    EXPECT_EQ(TbResFileOpenByName((dir / "missing.RSR").string()), kTbResNoFile);
    EXPECT_EQ(TbResErrorGet(), kResErrFileNotFound);
    WriteFileBytes(dir / "junk.RSR", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    EXPECT_EQ(TbResFileOpenByName((dir / "junk.RSR").string()), kTbResNoFile);
    EXPECT_EQ(TbResErrorGet(), kResErrBadFile);
    TbResFileCreateByName((dir / "junk.RSR").string());
    EXPECT_EQ(TbResErrorGet(), kResErrExists);
    EXPECT_EQ(ReadFileBytes(dir / "junk.RSR").size(), 17u); // left as it was
    WriteFileBytes(dir / "empty.RSR", {});
    TbResFileCreateByName((dir / "empty.RSR").string()); // nothing to lose in an empty file
    EXPECT_EQ(TbResErrorGet(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "empty.RSR").size(), 286u);

    // The first add fails for want of a current file and leaves the handle with the test, so the
    // same handle can be added once a file is open.
    Handle plain = HandleOf(kOne);
    TbResourceAdd(plain, "TEST"_os, 1, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile); // no current file
    EXPECT_EQ(TbResourceCountInCurrentFile("TEST"_os), 0);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);

    NewFile("a.RSR");
    TbResourceAdd(plain, "TEST"_os, 1, nullptr);
    EXPECT_EQ(TbResErrorGet(), 0);
    TbResourceAdd(plain, "TEST"_os, 2, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrParam); // already a resource
    Handle other = HandleOf(kTwo);
    TbResourceAdd(other, "TEST"_os, 1, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrExists);
    TbResourceAdd(nullptr, "TEST"_os, 3, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrParam);
    TbResourceLoad(other);
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    EXPECT_EQ(TbResourceHomeFile(other), kTbResNoFile);
    EXPECT_EQ(TbResourceGetSize(other), -1);
    TbResourceRelease(other);
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    TbHandleDispose(other);
    EXPECT_EQ(TbResourceGet("NONE"_os, 1), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotFound);
    // The file holds one TEST resource, so index 2 is past the end, and 0 is below the first
    // index, 1.
    EXPECT_EQ(TbResourceGetIndexed("TEST"_os, 2), nullptr);
    EXPECT_EQ(TbResourceGetIndexed("TEST"_os, 0), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotFound);
    TbResFileUpdate(777);
    EXPECT_EQ(TbResErrorGet(), kResErrNoSuchFile);
}

TEST_F(Resources, HandleDisposedBehindTheLayersBackIsForgotten)
{
    NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    // Puts the data on disk, so that a new handle can be filled after this one is gone.
    TbResFileUpdate(TbResFileGetCurrent());
    Handle h = TbResourceGet("TEST"_os, 1);
    // Disposes of the handle directly instead of releasing it through the layer, which must then
    // notice that its record of the handle is stale.
    TbHandleDispose(h);
    TbResourceGetInfo(h, nullptr, nullptr, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotResource);
    Handle again = TbResourceGet("TEST"_os, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BytesOf(again), kOne);
}

// An update that cannot fit the format must fail as a whole: the file stays byte for byte the same
// and the pending additions stay in memory for a later write.
TEST_F(Resources, FailedWriteKeepsTheOldFileAndTheChanges)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    TbResFileUpdate(ref);
    std::vector<uint8_t> before = ReadFileBytes(dir / "a.RSR");
    // More data than the layout's 24-bit offsets can reach.
    Handle big = TbHandleNewZeroed(int32_t(kResForkMaxDataArea));
    ASSERT_NE(big, nullptr);
    TbResourceAdd(big, "BIG "_os, 1, nullptr);
    Add("BIG "_os, 2, kTwo); // starts past the reach of a data offset
    Add("TEST"_os, 2, kTwo);
    TbResFileUpdate(ref);
    EXPECT_EQ(TbResErrorGet(), kResErrDiskFull);
    EXPECT_EQ(ReadFileBytes(dir / "a.RSR"), before);
    // The changes are still there; without the big one the file is written.
    TbResourceRemove(big);
    TbHandleDispose(big);
    TbResFileClose(ref);
    EXPECT_EQ(TbResErrorGet(), 0);
    TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 2)), kTwo);
    EXPECT_EQ(BytesOf(TbResourceGet("BIG "_os, 2)), kTwo);
}

TEST_F(Resources, FileThatCannotBeReplacedIsReported)
{
    int16_t ref = NewFile("a.RSR");
    Add("TEST"_os, 1, kOne);
    // Takes the directory away while the file is open, so the update has nowhere to write.
    std::filesystem::remove_all(dir.path());
    TbResFileUpdate(ref);
    EXPECT_EQ(TbResErrorGet(), kResErrIO);
    std::filesystem::create_directories(dir.path());
    // The failed update kept the change pending, so with the directory back the close writes the
    // whole file anew.
    TbResFileClose(ref);
    EXPECT_EQ(TbResErrorGet(), 0);
    TbResFileOpenByName((dir / "a.RSR").string());
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), kOne);
}

TEST_F(Resources, DamagedFilesAreRefusedByTheReader)
{
    // A small real file, damaged at random; every damaged copy either opens and
    // answers its resources, or is refused as a bad file.
    int16_t ref = NewFile("good.RSR");
    Add("TEST"_os, 128, kOne, "first");
    Add("STR#"_os, 8, {0, 1, 2, 'h', 'i'});
    Add("WORD"_os, -1, kTwo, "w");
    TbResFileClose(ref);
    const std::vector<uint8_t> good = ReadFileBytes(dir / "good.RSR");
    // A fixed seed makes the damage the same on each run, so a failing round can be reproduced.
    // The standard fixes this generator's output, and taking remainders avoids the distributions,
    // whose results vary between libraries.
    std::mt19937 random(7);
    int refused = 0;
    const std::string path = (dir / "bad.RSR").string();
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> f = good;
        // Overwrites 1 to 6 bytes. About one copy in six is also cut to a shorter length, which
        // may be 0.
        for (int i = 0, n = 1 + int(random() % 6); i < n; ++i)
            f[random() % f.size()] = uint8_t(random());
        if (random() % 6 == 0)
            f.resize(random() % f.size());
        WriteFileBytes(path, f);
        int16_t r = TbResFileOpenByName(path, kTbResPermRead);
        if (r == kTbResNoFile) {
            ASSERT_EQ(TbResErrorGet(), kResErrBadFile);
            ++refused;
            continue;
        }
        for (int16_t t = 1; t <= TbResourceCountTypesInCurrentFile(); ++t) {
            ResType type = TbResourceGetIndexedType(t);
            for (int16_t i = 1; i <= TbResourceCountInCurrentFile(type); ++i) {
                Handle h = TbResourceGetIndexedFromCurrentFile(type, i);
                ASSERT_NE(h, nullptr);
                // No resource can hold more data than the file it came from, so a larger size
                // would mean a damaged length was believed.
                ASSERT_LE(TbHandleGetSize(h), int32_t(f.size()));
                unsigned char name[256];
                TbResourceGetInfo(h, nullptr, nullptr, name);
            }
        }
        unsigned char item[256];
        // The list may be damaged or absent here, so the text is not checked; the call only has to
        // return.
        TbStringListGetItem(item, 8, 1);
        // Needed before the next round: opening a path that is already open shares the open file,
        // and the new damage would not be read.
        TbResFileClose(r);
    }
    // Makes sure the damage often reached parts the reader checks; if nearly all copies opened,
    // the rounds would show little.
    EXPECT_GT(refused, 20);
}

// Uses the overloads taking a Pascal string, so the full path has to fit in 255 characters.
// Pictures are loaded by id from PICT resources, with the usual null and "not found" for a missing
// one.
TEST_F(Resources, PascalPathsAndPictures)
{
    const std::string path = (dir / "p.RSR").string();
    TbResFileCreateByName(PStr(path));
    ASSERT_EQ(TbResErrorGet(), 0);
    int16_t ref = TbResFileOpenByName(PStr(path));
    ASSERT_NE(ref, kTbResNoFile);
    Add("PICT"_os, 300, kOne);
    EXPECT_EQ(BytesOf(TbPictureLoad(300)), kOne);
    EXPECT_EQ(TbPictureLoad(301), nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrNotFound);
    TbResFileClose(ref);
    ref = TbResFileOpenByName(PStr(path), kTbResPermRead);
    EXPECT_EQ(TbResFileGetCurrent(), ref);
    EXPECT_EQ(BytesOf(TbPictureLoad(300)), kOne);
}

TEST_F(Resources, FileSpecificationsNameTheFile)
{
    const std::string path = (dir / "spec.RSR").string();
    TbFileSpec spec{};
    // The file-not-found result is the expected one: the file does not exist yet, but the
    // specification is filled in and can be used to create it.
    ASSERT_EQ(TbFileSpecFromPath(path.c_str(), &spec), fnfErr); // filled in for a new file
    TbResFileCreate(&spec, "7QLB"_os, "7QIN"_os, 0);
    ASSERT_EQ(TbResErrorGet(), 0);
    int16_t ref = TbResFileOpen(&spec, kTbResPermReadWrite);
    ASSERT_NE(ref, kTbResNoFile);
    Add("TEST"_os, 1, kOne);
    TbResFileClose(ref);
    // Opening by path what was created by specification shows that both name the same file.
    ref = TbResFileOpenByName(path);
    EXPECT_EQ(BytesOf(TbResourceGet("TEST"_os, 1)), kOne);
    TbResFileCreate(nullptr, 0, 0, 0);
    EXPECT_EQ(TbResErrorGet(), kResErrParam);
}
