/*
 * Checks element lists, which are handles with a 4-byte head followed by elements of one fixed
 * size, and then the small helpers around them: file length, window placement, text arrays,
 * preferences blocks and library loading. Most tests build their data with a helper, call one
 * service and compare the bytes of the resulting handle. The services reach the rest of the
 * program through replaceable hooks in TheElementListServices() and gStorageServices, so a test
 * that sets hooks puts the defaults back at its end or in TearDown. The preferences blocks, the
 * pointer registry and the bitmap cache are also global, so tests empty them before or after use.
 */
#include "support/resources/ElementLists.h"
#include "framework/core/VObject.h"
#include "framework/services/StorageServices.h"

#include "framework/memory/LastError.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "host/Library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <link.h>
#include <filesystem>
#include <sys/stat.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A list of 2-byte elements holding the given values.
Handle ListOf(const std::vector<int16_t>& values)
{
    Handle list = NewElementList(2);
    // Inserting at the current count appends, so the list keeps the order of the values.
    for (int16_t v : values)
        EXPECT_TRUE(InsertElement(list, &v, ElementCount(list)));
    return list;
}

// Copies exactly 2 bytes per element, so it suits only lists made with an element size of 2.
std::vector<int16_t> Values(Handle list)
{
    std::vector<int16_t> out;
    for (int16_t i = 0; i < ElementCount(list); ++i) {
        int16_t v;
        std::memcpy(&v, ElementAt(list, i), 2);
        out.push_back(v);
    }
    return out;
}

TEST(ElementLists, InsertClampsTheIndex)
{
    Handle list = ListOf({ 1, 2, 3 });
    int16_t v = 9;
    // An index below zero counts as 0, so the 9 goes in front.
    EXPECT_TRUE(InsertElements(list, -3, &v, 1));
    EXPECT_EQ(Values(list), (std::vector<int16_t> { 9, 1, 2, 3 }));
    v = 8;
    // Index 40 lies beyond the four elements present, so the 8 is appended.
    EXPECT_TRUE(InsertElements(list, 40, &v, 1));
    EXPECT_EQ(Values(list), (std::vector<int16_t> { 9, 1, 2, 3, 8 }));
    const int16_t two[2] = { 5, 6 };
    // Both values go in as one block before the element at index 2, which moves 2, 3 and 8 up by
    // two places.
    EXPECT_TRUE(InsertElements(list, 2, two, 2));
    EXPECT_EQ(Values(list), (std::vector<int16_t> { 9, 1, 5, 6, 2, 3, 8 }));
    // A null source still makes room for the element: the count goes from 7 to 8. What the new
    // element holds is not checked.
    EXPECT_TRUE(InsertElements(list, 0, nullptr, 1));
    EXPECT_EQ(ElementCount(list), 8);
    // The size is exact, with no spare room: a 4-byte head and eight elements of 2 bytes make 20.
    EXPECT_EQ(TbHandleGetSize(list), 4 + 16);
    // The last valid index is 7; asking for one past it gives null rather than a pointer to the
    // end.
    EXPECT_EQ(ElementAt(list, 8), nullptr);
    // Takes the address of the variable so that it can clear it as well as dispose of the handle.
    DisposeHandleRef(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(ElementLists, RemoveCutsAtTheEnd)
{
    struct Case {
        int16_t index, n;
        std::vector<int16_t> left;
    };
    // From index 8 only two elements are left, so a request for 5 removes 8 and 9. The index -2
    // becomes 0 while the number stays 3, so 0, 1 and 2 go, not just the part of the range that
    // overlaps the list. Index 10 is one past the end and removes nothing.
    const Case cases[] = {
        { 8, 5, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { -2, 3, { 3, 4, 5, 6, 7, 8, 9 } },
        { 10, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 4, 1, { 0, 1, 2, 3, 5, 6, 7, 8, 9 } },
    };
    for (const Case& c : cases) {
        Handle list = ListOf({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
        RemoveElements(list, c.index, c.n);
        EXPECT_EQ(Values(list), c.left) << c.index << "," << c.n;
        // The handle shrinks with the list: removing one of ten elements leaves 4 + 2 * 9 = 22
        // bytes.
        EXPECT_EQ(TbHandleGetSize(list), 4 + 2 * int32_t(c.left.size()));
        TbHandleDispose(list);
    }
    Handle list = ListOf({ 1, 2 });
    // Resetting drops the elements but keeps the head, which holds the element size, so the list
    // can be filled again without being made anew.
    ResetElementList(list);
    EXPECT_EQ(ElementCount(list), 0);
    EXPECT_EQ(ElementSize(list), 2);
    EXPECT_EQ(TbHandleGetSize(list), 4);
    TbHandleDispose(list);
}

TEST(ElementLists, GrowKeepsTheCountWhenItCannot)
{
    Handle list = NewElementList(100);
    // Growing has to work on a locked list too, and must leave it locked, since the caller may
    // rely on the lock afterwards.
    TbHandleLock(list);
    EXPECT_TRUE(GrowElementList(list, 3));
    EXPECT_EQ(ElementCount(list), 3);
    EXPECT_TRUE(TbHandleGetState(list) & 0x80); // still locked
    TbHandleUnlock(list);
    // A refused growth must not touch the count; otherwise the list would claim elements that its
    // handle has no room for.
    EXPECT_FALSE(GrowElementList(list, 32767));
    EXPECT_EQ(ElementCount(list), 3);
    TbHandleDispose(list);
    // An element size of zero is refused with null instead of giving a list.
    EXPECT_EQ(NewElementList(0), nullptr);
}

// Gives each test its own open file of 1000 bytes, long enough to seek into and to shorten.
class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = (fDir / "data").string();
        std::vector<uint8_t> bytes(1000, 0xAB);
        testsupport::WriteFileBytes(path, bytes);
        // An ASSERT, because without an open file the test body has nothing to work on.
        ASSERT_EQ(TbFileOpenByName(path.c_str(), 3, &fRef), noErr);
    }
    void TearDown() override
    {
        TbFileClose(fRef);
        // Puts the default hooks back, so that a flag set by one test does not reach the next.
        TheElementListServices() = ElementListServices {};
    }
    int32_t Length()
    {
        // Starts at -1, so a call that reports noErr without storing a length does not pass for a
        // real one.
        int32_t n = -1;
        EXPECT_EQ(GetFileLength(fRef, &n), noErr);
        return n;
    }
    // A member rather than a local of SetUp, so the folder outlives the test body and the close in
    // TearDown.
    testsupport::TempDir fDir;
    int16_t fRef = 0;
};

TEST_F(FileHelpers, LengthBySeekingComesBackToThePosition)
{
    // This flag makes GetFileLength find the length by moving the file position, which is why the
    // position has to be checked afterwards.
    TheElementListServices().NewerSystemFlag = [] { return true; };
    ASSERT_EQ(SetFilePosition(fRef, 1, 123), noErr);
    EXPECT_EQ(Length(), 1000);
    int32_t at = 0;
    ASSERT_EQ(GetFilePosition(fRef, &at), noErr);
    // Measuring the length must be invisible to the caller: the position is 123 again, neither 0
    // nor 1000.
    EXPECT_EQ(at, 123);
    // The file is cut to 10 bytes, below the position used so far, and the length must follow.
    EXPECT_EQ(SetFileLength(fRef, 10), noErr);
    EXPECT_EQ(Length(), 10);
}

TEST(WindowPlacement, OffScreenWindowsAreCentredOrPlaced)
{
    // The desktop rectangle is global, so it is kept here and put back once the placement checks
    // are done.
    TbRect savedDesktop = TbDesktopRect();
    TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
    TheElementListServices().MainContentRect = [](TbRect* r) {
        *r = TbRect { 0, 0, 600, 800 };
        return true;
    };
    TbRect small { 5000, 5000, 5100, 5200 };
    // Rectangles are top, left, bottom, right. This one is 100 high and 200 wide and fits the 600
    // by 800 area, so it is centred: top (600 - 100) / 2 = 250, left (800 - 200) / 2 = 300.
    EnsureWindowRectVisible(&small);
    EXPECT_TRUE(TbRectEqual(small, TbRect { 250, 300, 350, 500 }));
    TbRect large { -3000, 0, -2000, 1000 };
    // At 1000 by 1000 this window is larger than the area and cannot be centred inside it. It goes
    // to 10, 10 and keeps its size, hence 1010 for the bottom and the right.
    EnsureWindowRectVisible(&large);
    EXPECT_TRUE(TbRectEqual(large, TbRect { 10, 10, 1010, 1010 }));
    TbRect visible { 100, 100, 200, 300 };
    // A window that already shows is left exactly where it is.
    EnsureWindowRectVisible(&visible);
    EXPECT_TRUE(TbRectEqual(visible, TbRect { 100, 100, 200, 300 }));
    // The strip lies 5 to 15 pixels above the window's top.
    EXPECT_FALSE(TitleStripVisible(TbRect { 5, 100, 200, 300 }));
    // With the top at 5 the strip runs from -10 to 0 and merely touches the desktop; at 6 it runs
    // from -9 to 1, so one row shows.
    EXPECT_TRUE(TitleStripVisible(TbRect { 6, 100, 200, 300 }));
    // The checks above are EXPECTs, which do not leave the test when they fail, so both restores
    // are reached.
    TheElementListServices() = ElementListServices {};
    TbDesktopSetRect(savedDesktop);

    TbRect reversed { 50, 40, 10, 20 };
    // Each pair is put in order on its own: top and bottom 50, 10 become 10, 50, and left and
    // right 40, 20 become 20, 40.
    OrderRect(&reversed);
    EXPECT_TRUE(TbRectEqual(reversed, TbRect { 10, 20, 50, 40 }));
    EXPECT_EQ(MaxShort(-3, 2), 2);
    EXPECT_TRUE(PointsEqual(TbPoint { 1, 2 }, TbPoint { 1, 2 }));
    EXPECT_FALSE(PointsEqual(TbPoint { 1, 2 }, TbPoint { 2, 1 }));
}

TEST(SmallServices, NamesTrailersAndTheRegistry)
{
    Str63 name;
    MakeSelectionFileName(12, 3, name);
    // The name is a Pascal string: its length is in byte 0 and the characters start at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "12$3.sel");
    MakeSelectionFileName(-1, 32767, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "-1$32767.sel");

    Handle h = TbHandleNewZeroed(10);
    // The trailer is the last 6 bytes of the handle, a 4-byte value and then a 2-byte one. In 10
    // bytes they start at 10 - 6 = 4 and at 8.
    EXPECT_TRUE(SetHandleTrailer(h, 0x01020304, 0x0506));
    int32_t v4;
    int16_t v2;
    std::memcpy(&v4, *h + 4, 4);
    std::memcpy(&v2, *h + 8, 2);
    EXPECT_EQ(v4, 0x01020304);
    EXPECT_EQ(v2, 0x0506);
    TbHandleSetSize(h, 5);
    // Five bytes cannot hold a 6-byte trailer, so the call refuses instead of writing in front of
    // the block.
    EXPECT_FALSE(SetHandleTrailer(h, 1, 1));
    TbHandleDispose(h);

    int a = 0, b = 0, c = 0;
    RegisterPointer(&a, &b);
    RegisterPointer(&b, &c);
    EXPECT_EQ(LookUpPointer(&a), &b);
    // Registering a key a second time replaces its value; the lookup then gives the new one.
    RegisterPointer(&a, &c);
    EXPECT_EQ(LookUpPointer(&a), &c);
    // Removing one pair keeps the pairs after it.
    RegisterPointer(&a, nullptr);
    EXPECT_EQ(LookUpPointer(&a), nullptr);
    EXPECT_EQ(LookUpPointer(&b), &c);
    // The keys are addresses of locals, so the last pair is removed before they go out of scope.
    // Registering null is how a pair is removed.
    RegisterPointer(&b, nullptr);
}

// Builds a list in the old layout: a count word, a second word, then records of kOldRecordSize
// bytes. A record starts with a letter, has a number at 32 and three runs of 68 bytes at 34, 102
// and 170. The runs are filled with 1, 2 and 3, so a check can tell which of them a byte came
// from.
Handle OldList(int16_t records)
{
    Handle h = TbHandleNewZeroed(4 + records * kOldRecordSize);
    int16_t count = records, second = 77;
    std::memcpy(*h, &count, 2);
    // An arbitrary value that must come through the upgrade unchanged.
    std::memcpy(*h + 2, &second, 2);
    for (int16_t i = 0; i < records; ++i) {
        char* r = *h + 4 + i * kOldRecordSize;
        r[0] = char('A' + i);
        int16_t value = int16_t(100 + i);
        std::memcpy(r + 32, &value, 2);
        std::memset(r + 34, 1, 68);
        std::memset(r + 102, 2, 68);
        std::memset(r + 170, 3, 68);
    }
    return h;
}

TEST(RecordLists, UpgradeMakesKindFiveRecords)
{
    Handle old = OldList(2);
    EXPECT_TRUE(IsOldRecordList(old));
    EXPECT_FALSE(IsUpgradedRecordList(old));
    Handle upgraded = UpgradeRecordList(old);
    ASSERT_NE(upgraded, nullptr);
    // The upgrade gives a new handle and leaves the old one to the caller, so both are disposed of
    // below.
    ASSERT_NE(upgraded, old);
    ASSERT_EQ(TbHandleGetSize(upgraded), 4 + 2 * kUpgradedRecordSize);
    EXPECT_TRUE(IsUpgradedRecordList(upgraded));
    int16_t word;
    std::memcpy(&word, *upgraded + 2, 2);
    EXPECT_EQ(word, 77);
    // The second record is examined because it shows a wrong record stride, which the first would
    // hide.
    const char* r = *upgraded + 4 + kUpgradedRecordSize;
    EXPECT_EQ(r[0], 'B');
    std::memcpy(&word, r + 32, 2);
    EXPECT_EQ(word, 101);
    // The kind word is inserted at 34, so the three runs move up by 2 bytes, to 36, 104 and 172.
    std::memcpy(&word, r + 34, 2);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(r[36], 1);
    EXPECT_EQ(r[36 + 68], 2);
    EXPECT_EQ(r[36 + 136], 3);
    // The third run ends at 172 + 68 = 240. After it come bytes of the first run again, and from
    // 308 bytes of the third, up to the record's last byte at 375.
    EXPECT_EQ(r[240], 1);
    EXPECT_EQ(r[308], 3);
    EXPECT_EQ(r[375], 3);
    // A list that is already upgraded comes back as the same handle, so a caller must compare the
    // two before disposing of both.
    EXPECT_EQ(UpgradeRecordList(upgraded), upgraded);
    TbHandleDispose(upgraded);
    TbHandleDispose(old);

    Handle odd = TbHandleNewZeroed(4 + 100);
    // A body of 100 bytes is not a whole number of records in either layout, so there is no result
    // and the handle stays with the caller.
    EXPECT_EQ(UpgradeRecordList(odd), nullptr);
    TbHandleDispose(odd);
    EXPECT_EQ(UpgradeRecordList(nullptr), nullptr);

    // A size that is a multiple of both is upgraded only when every kind is 5.
    Handle both = TbHandleNewZeroed(4 + 238 * 376);
    // The body of 89488 bytes can be read as 376 old records or 238 upgraded ones, so the size
    // cannot decide. The kinds are still zero here, so the list counts as old.
    EXPECT_FALSE(IsUpgradedRecordList(both));
    for (int i = 0; i < 238; ++i) {
        int16_t five = 5;
        std::memcpy(*both + 4 + i * 376 + 34, &five, 2);
    }
    EXPECT_TRUE(IsUpgradedRecordList(both));
    TbHandleDispose(both);
}

// Opens a new resource file holding one string list, for the services that look resources up in
// the open files.
class IndexedRefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = (fDir / "strings.rsrc").string();
        TbResFileCreateByName(path);
        fRef = TbResFileOpenByName(path);
        // Stops here when the file did not open, since the resource below would then have nowhere
        // to go.
        ASSERT_GT(fRef, 0);
        // 'STR#' 104: three items, big-endian count.
        const char bytes[] = "\0\3\3one\3two\5three";
        // The size leaves out the zero byte that the compiler adds to the literal.
        Handle h = TbHandleNew(sizeof bytes - 1);
        std::memcpy(*h, bytes, sizeof bytes - 1);
        TbResourceAdd(h, "STR#"_os, 104, nullptr);
    }
    void TearDown() override
    {
        TbResFileClose(fRef);
        TheElementListServices() = ElementListServices {};
    }
    testsupport::TempDir fDir;
    int16_t fRef = -1;
};

// Makes a Pascal string. The length has to fit in one byte, and no zero byte is written after the
// text.
void SetP(StringPtr s, const char* text)
{
    s[0] = uint8_t(std::strlen(text));
    std::memcpy(s + 1, text, s[0]);
}

TEST_F(IndexedRefs, MarkerListCommaItem)
{
    Str255 text;
    // The literal is in two pieces because a hex escape takes all the hex digits that follow;
    // joined, it would swallow the 104.
    SetP(text, "\xA5" "104,3");
    EXPECT_EQ(ResolveIndexedStringRef(text), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "three");
    SetP(text, "\xA5" "104,0");
    // Items count from 1, so item 0 does not exist. The result is 0 and the text keeps its six
    // characters, the marker and 104,0.
    EXPECT_EQ(ResolveIndexedStringRef(text), 0);
    EXPECT_EQ(text[0], 6);
    SetP(text, ",104");
    // Without the marker the text is no reference: it is left as it is and the result is 1.
    EXPECT_EQ(ResolveIndexedStringRef(text), 1);
    EXPECT_EQ(text[0], 4);

    TheElementListServices().GetVariable = [](ConstStringPtr name, uint8_t* kind, double* real, int64_t*) {
        // The name arrives as a Pascal string without the <> in front, so the length is compared
        // before the four characters.
        if (name[0] != 4 || std::memcmp(name + 1, "item", 4) != 0)
            return false;
        *kind = 1;
        *real = 1.6;
        return true;
    };
    SetP(text, "\xA5" "104,<>item");
    // The value 1.6 is rounded to item 2; cutting it off would give item 1 and the text "one".
    EXPECT_EQ(ResolveIndexedStringRef(text), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "two");
    SetP(text, "\xD7" "nothing");
    // The hook knows no variable but item, so the lookup fails and the value is 0.
    EXPECT_EQ(EvalNumberOrVariable(text), 0);
}

TEST_F(IndexedRefs, CustomSettingsFillTheBlock)
{
    // The block is global and may be left from an earlier test; it has to be gone for the null
    // check below to mean anything.
    DisposePreferencesBlock();
    LoadCustomSettings();
    // While the file has no 'CUST' resource, loading makes no block.
    EXPECT_EQ(PreferencesBlock(), nullptr);
    Handle custom = TbHandleNew(10);
    std::memset(*custom, 7, 10);
    TbResourceAdd(custom, "CUST"_os, 0, nullptr);
    LoadCustomSettings();
    Handle block = PreferencesBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TbHandleGetSize(block), kPreferencesSize);
    // The ten bytes of the resource go to the front of a full-size block. Byte 9 is the last one
    // copied; bytes 10 and 91 show that the rest is zero.
    EXPECT_EQ((*block)[9], 7);
    EXPECT_EQ((*block)[10], 0);
    EXPECT_EQ((*block)[91], 0);
    EXPECT_EQ(LastError(), 0);
    DisposePreferencesBlock();
}

// A library is taken only from a registered folder, never by bare name nor from
// where the system keeps its own; once loaded it is reused.
TEST(LoadLibraryProcTest, LoadsOnlyFromTheAllowedFolders)
{
    // Where the system keeps the mathematics library this program already uses.
    void* resident = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so null means
    // there is no system path to try.
    ASSERT_NE(resident, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(resident, RTLD_DI_LINKMAP, &map), 0);
    // The name is copied out because the link map belongs to the loader and should not be read
    // after the handle is closed.
    const std::string system = map->l_name;
    // The RTLD_NOLOAD call also took a reference, which is given back here.
    dlclose(resident);
    ASSERT_EQ(system[0], '/') << system;
    EXPECT_EQ(LoadLibraryProc("libm.so.6", "cos"), nullptr);
    // The full path leads to a real library that is already loaded, yet it is refused because its
    // folder is not registered.
    EXPECT_EQ(LoadLibraryProc(system.c_str(), "cos"), nullptr);

    testsupport::TempDir plugins;
    // Sets the mode outright, for the folder here and for the copy below, so that neither depends
    // on the umask.
    ASSERT_EQ(chmod(plugins.path().c_str(), 0755), 0);
    const std::string copy = (plugins / "libmath.so").string();
    std::filesystem::copy_file(system, copy);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    // The same path is refused before registration and accepted after it, so it is the
    // registration that makes the difference.
    EXPECT_EQ(LoadLibraryProc(copy.c_str(), "cos"), nullptr);
    ASSERT_TRUE(HostAddLibraryFolder(plugins.path().string()));
    auto loaded = reinterpret_cast<double (*)(double)>(LoadLibraryProc(copy.c_str(), "cos"));
    // Cleared before the next ASSERT, which could leave the test with the folder still registered.
    // It also means that the call for "sin" below cannot succeed by way of the folder, only
    // through the library loaded already.
    HostClearLibraryFolders();
    ASSERT_NE(loaded, nullptr);
    EXPECT_DOUBLE_EQ(loaded(0.0), 1.0);
    EXPECT_NE(LoadLibraryProc(copy.c_str(), "sin"), nullptr) << "the loaded library is reused";
    // A library that is loaded but lacks the name gives null.
    EXPECT_EQ(LoadLibraryProc(copy.c_str(), "NoSuchProc"), nullptr);
}

} // namespace

namespace {

// A text array of the given texts as elements 1..n (element 0 empty).
ValueCell TextArray(const std::vector<std::string>& texts)
{
    ValueCell cell;
    cell.SetKind(kCellTextArray);
    int32_t n = int32_t(texts.size());
    // One element more than there are texts. The zeroed memory leaves element 0 with length 0 and
    // no handle.
    Handle elements = TbHandleNewZeroed((n + 1) * kTextElementSize);
    for (int32_t i = 0; i < n; ++i) {
        Handle chars = TbHandleNew(int32_t(texts[i].size()));
        std::memcpy(*chars, texts[i].data(), texts[i].size());
        int16_t length = int16_t(texts[i].size());
        // An element has 2 bytes for the length and 4 for the handle, so the handle is stored in
        // its 32-bit form and not as a pointer.
        uint32_t slot = TbHandleTo32(chars);
        std::memcpy(*elements + (i + 1) * kTextElementSize, &length, 2);
        std::memcpy(*elements + (i + 1) * kTextElementSize + 2, &slot, 4);
    }
    // The stored size is the last index, n, and does not count element 0.
    cell.Set<int32_t>(kCellSize, n);
    cell.SetHandle(kCellDataHandle, elements);
    // Starts at 2, so that a later 0 must come from the call under test.
    cell.Set<int16_t>(kCellCurrent, 2);
    return cell;
}

// The length comes from the element and not from the handle's size. An element without a handle
// reads as an empty string.
std::string ElementText(const ValueCell& cell, int i)
{
    Handle elements = cell.GetHandle(kCellDataHandle);
    int16_t length;
    uint32_t slot;
    std::memcpy(&length, *elements + i * kTextElementSize, 2);
    std::memcpy(&slot, *elements + i * kTextElementSize + 2, 4);
    Handle chars = TbHandleFrom32(slot);
    return chars ? std::string(*chars, size_t(length)) : std::string();
}

TEST(DialogItems, TextAndStringArrays)
{
    ValueCell texts = TextArray({ "red", "green", "blue" });
    const unsigned char green[] = { 5, 'g', 'r', 'e', 'e', 'n' };
    const unsigned char grey[] = { 4, 'g', 'r', 'e', 'y' };
    EXPECT_EQ(FindTextInArray(green, texts), 2);
    // Matches are numbered from 1, which leaves 0 to mean that the text was not found.
    EXPECT_EQ(FindTextInArray(grey, texts), 0);
    // The text need not be among the elements: it is stored in element 0, and the current index
    // moves from 2 to 0.
    ASSERT_TRUE(SetArrayCurrentText(grey, texts));
    EXPECT_EQ(ElementText(texts, 0), "grey");
    EXPECT_EQ(texts.Get<int16_t>(kCellCurrent), 0);
    ASSERT_TRUE(SetArrayCurrentText(green, texts));
    // Although "green" is element 2, it is stored in element 0 too, in place of "grey".
    EXPECT_EQ(ElementText(texts, 0), "green");
    ClearValueCell(texts);

    // A string array of width 4: at most 3 characters an element.
    ValueCell strings;
    strings.SetKind(kCellStringArray);
    Handle h = TbHandleNewZeroed(2 + 3 * 4);
    int16_t width = 4;
    std::memcpy(*h, &width, 2);
    // The elements follow the 2-byte width, so element 1 starts at 2 + 4 = 6 and element 2 at 10.
    // Each is a length byte and up to three characters.
    std::memcpy(*h + 2 + 4, "\3abc", 4);
    std::memcpy(*h + 2 + 8, "\3gre", 4);
    strings.Set<int32_t>(kCellSize, 2);
    strings.SetHandle(kCellDataHandle, h);
    const unsigned char gre[] = { 3, 'g', 'r', 'e' };
    EXPECT_EQ(FindTextInArray(gre, strings), 2);
    ASSERT_TRUE(SetArrayCurrentText(green, strings));
    // "green" does not fit a width of 4, so element 0 takes its first three characters and the
    // length 3.
    EXPECT_EQ(std::memcmp(*h + 2, "\3gre", 4), 0);
    // A last index beyond the handle is refused rather than read.
    strings.Set<int32_t>(kCellSize, 50);
    // Elements 0 to 50 would need 2 + 51 * 4 = 206 bytes, while the handle has 14.
    EXPECT_EQ(FindTextInArray(gre, strings), 0);
    EXPECT_FALSE(SetArrayCurrentText(gre, strings));
    TbHandleDispose(h);

    ValueCell other;
    other.SetKind(kCellLong);
    // A cell that is no array is refused by both calls.
    EXPECT_EQ(FindTextInArray(gre, other), 0);
    EXPECT_FALSE(SetArrayCurrentText(gre, other));
}

TEST(DialogItems, FontSizesAndNumbers)
{
    // Static because the hook below captures nothing and could not reach ordinary locals.
    static ValueCell stored;
    static std::string storedName;
    TheElementListServices().SetDialogVariable = [](void*, const char* name, const ValueCell& array) {
        stored = array;
        storedName = name;
        return true;
    };
    TheElementListServices().GetDialogText = [](void*, const char*, StringPtr text) {
        // An octal escape ends after three digits, so this is the length 7 and then the character
        // 1. Eight bytes are copied, the length and seven characters.
        std::memcpy(text, "\0071a2-b34", 8);
    };
    ASSERT_TRUE(FillFontSizeMenu(nullptr, "sizes", 13));
    EXPECT_EQ(storedName, "sizes");
    // Twelve sizes, from 6 in element 1 to 36 in element 12. The size asked for, 13, is not looked
    // for among them but stored in element 0.
    EXPECT_EQ(stored.Get<int32_t>(kCellSize), 12);
    EXPECT_EQ(ElementText(stored, 0), "13");
    EXPECT_EQ(ElementText(stored, 1), "6");
    EXPECT_EQ(ElementText(stored, 12), "36");
    ClearValueCell(stored);
    // The characters that are not digits are skipped, the minus sign included, so 1a2-b34 reads as
    // 1234.
    EXPECT_EQ(GetDialogNumber(nullptr, "field"), 1234);
    const unsigned char big[] = { 6, '9', '9', '9', '9', '9', '9' };
    // The number is kept in 16 bits and wraps: 999999 - 15 * 65536 = 16959.
    EXPECT_EQ(DigitsToNumber(big), uint16_t(999999 % 65536));
    TheElementListServices() = ElementListServices {};
}

// The structure's resources, as the storage services serve them.
std::map<std::pair<ResType, int16_t>, Handle>* gStructureResources = nullptr;

// Serves the structure's resources from a map owned by the fixture. The hooks capture nothing, so
// they find the map through gStructureResources, which is valid only between SetUp and TearDown.
class PropertiesSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisposePreferencesBlock();
        gStructureResources = &fResources;
        gStorageServices.StructureResFile = []() -> int16_t { return 42; };
        gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
            auto found = gStructureResources->find({ type, id });
            return found != gStructureResources->end() ? found->second : nullptr;
        };
    }
    void TearDown() override
    {
        DisposePreferencesBlock();
        // The map's handles belong to the fixture, since the service only lends them out.
        for (auto& [key, h] : fResources)
            TbHandleDispose(h);
        gStructureResources = nullptr;
        gStorageServices = StorageServices {};
        TheElementListServices() = ElementListServices {};
    }
    // Stores a one-byte resource under id -1. Storing the same type twice would lose the first
    // handle, so the map has to be emptied between cases.
    void PutByte(ResType type, uint8_t value)
    {
        Handle h = TbHandleNew(1);
        **h = char(value);
        fResources[{ type, -1 }] = h;
    }
    std::map<std::pair<ResType, int16_t>, Handle> fResources;
};

TEST_F(PropertiesSettings, PagesThenTheTwoResourceFlags)
{
    // A missing resource and a zero byte both give flag 0. Every other value gives exactly 1, as
    // 3, 7 and 255 show, and the two flags do not affect each other.
    struct Case {
        int prpg, shcw; // -1: no resource
        uint8_t pagesFlag, windowFlag;
    } const cases[] = {
        { -1, -1, 0, 0 },
        { 0, 0, 0, 0 },
        { 3, -1, 1, 0 },
        { -1, 1, 0, 1 },
        { 255, 7, 1, 1 },
    };
    // Marks two bytes, to show that setting the flags afterwards leaves the pages' data alone.
    TheElementListServices().FillFromPropertiesPages = [](uint8_t* block, int32_t size) {
        ASSERT_EQ(size, kPreferencesSize);
        block[0] = 0x11;
        block[40] = 0x22;
    };
    for (const Case& c : cases) {
        for (auto& [key, h] : fResources)
            TbHandleDispose(h);
        fResources.clear();
        if (c.prpg >= 0)
            PutByte("PRPG"_os, uint8_t(c.prpg));
        if (c.shcw >= 0)
            PutByte("SHCW"_os, uint8_t(c.shcw));
        // Without this the flags of the case before could still be in the block.
        DisposePreferencesBlock();
        FillPropertiesSettings();
        Handle block = PreferencesBlock();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(TbHandleGetSize(block), kPreferencesSize);
        EXPECT_EQ(uint8_t((*block)[0]), 0x11);
        EXPECT_EQ(uint8_t((*block)[40]), 0x22);
        EXPECT_EQ(uint8_t((*block)[kPreferencesPagesFlag]), c.pagesFlag) << c.prpg << " " << c.shcw;
        EXPECT_EQ(uint8_t((*block)[kPreferencesWindowFlag]), c.windowFlag) << c.prpg << " " << c.shcw;
        EXPECT_EQ(LastError(), 0);
    }
}

// Counts its own deletions in an int of the caller's, which has to outlive the object.
struct CountedCache : VObject {
    explicit CountedCache(int* deletions) : deletions_(deletions) { }
    ~CountedCache() override { ++*deletions_; }
    int* deletions_;
};

TEST(BitmapCache, DisposedOnceAndForgotten)
{
    int deletions = 0;
    // The cache takes over the object, so the test must not delete it itself.
    gResBitmapCache = new CountedCache(&deletions);
    DisposeBitmapCache();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(gResBitmapCache, nullptr);
    DisposeBitmapCache(); // none left: nothing happens
    EXPECT_EQ(deletions, 1);
}

} // namespace

TEST_F(PropertiesSettings, SecondPartFillsBothBlocksKeepingTheRest)
{
    // Covers no block, one that is too short, one of the exact size and one of 120 bytes.
    struct Case {
        int32_t preferencesHad; // -1: no block yet
    } const cases[] = { { -1 }, { 10 }, { kPreferencesSize }, { 120 } };
    // Writes one byte in each block, so that every other byte checked below shows what the service
    // itself kept or cleared.
    TheElementListServices().FillFromPropertiesPart = [](uint8_t* block, int32_t size, uint8_t* companion,
                                                         int32_t companionSize) {
        ASSERT_EQ(size, kPreferencesSize);
        ASSERT_EQ(companionSize, kPropertiesCompanionSize);
        block[60] = 0x33;
        companion[33] = 0x44;
    };
    for (const Case& c : cases) {
        DisposePreferencesBlock();
        DisposePropertiesCompanionBlock();
        if (c.preferencesHad >= 0) {
            // Used only to get a block into being; its size and first byte are then changed for
            // the case.
            FillPropertiesSettings();
            TbHandleSetSize(PreferencesBlock(), c.preferencesHad);
            // The bytes gained by growing are cleared by hand, so the case does not depend on what
            // the resize leaves in them.
            if (c.preferencesHad > kPreferencesSize)
                std::memset(*PreferencesBlock() + kPreferencesSize, 0, size_t(c.preferencesHad - kPreferencesSize));
            (*PreferencesBlock())[0] = 0x5A;
        }
        FillPropertiesSettingsPart();
        Handle block = PreferencesBlock();
        Handle companion = PropertiesCompanionBlock();
        ASSERT_NE(block, nullptr);
        ASSERT_NE(companion, nullptr);
        // A short block is enlarged to kPreferencesSize, but a longer one is not cut: 10 grows,
        // while 120 stays 120.
        EXPECT_EQ(TbHandleGetSize(block), std::max(c.preferencesHad, kPreferencesSize));
        EXPECT_EQ(TbHandleGetSize(companion), kPropertiesCompanionSize);
        EXPECT_EQ(uint8_t((*block)[60]), 0x33);
        EXPECT_EQ(uint8_t((*companion)[33]), 0x44);
        // The marker 0x5A shows that an existing block is added to and not replaced; a new block
        // starts with zero.
        EXPECT_EQ(uint8_t((*block)[0]), c.preferencesHad >= 0 ? 0x5A : 0) << c.preferencesHad;
        // For the block that had 10 bytes this byte was added by the enlargement, so it shows that
        // the new part is cleared.
        EXPECT_EQ(uint8_t((*block)[kPreferencesSize - 1]), 0);
        EXPECT_EQ(LastError(), 0);
    }
    // TearDown disposes of the preferences block but not of the companion, so that is done here.
    DisposePropertiesCompanionBlock();
}
