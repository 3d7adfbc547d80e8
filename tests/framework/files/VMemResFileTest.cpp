/*
 * Reads and writes resource files held in a memory handle, using images built here byte by byte.
 * Image builds a file in either byte order, and EntriesOf walks a saved one, so the layout is
 * checked against code of its own. A file made on a handle writes its changes back into that
 * handle on Save or when it is destroyed, while one made from a pointer and a size is read-only.
 * Several tests therefore close a file in an inner scope and then examine the handle or open a
 * second file on it. The last part feeds in damaged images and expects the sound entries to stay
 * usable.
 */
#include "framework/files/VMemResFile.h"

#include "framework/core/VArrayValue.h"

#include "tests/framework/files/ResourceTestSupport.h"

#include <memory>
#include <random>

namespace {

// One resource for Image to write. The name may have at most 31 characters, because it goes into a
// 32-byte field that starts with its length.
struct ImageEntry {
    ResType type;
    int16_t id;
    std::string name;
    std::vector<uint8_t> data;
};

// 0x12345678 gives 12 34 56 78 in big-endian order and 78 56 34 12 otherwise, whatever the host's
// own order.
void Put32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v, bool bigEndian)
{
    out.push_back(uint8_t(bigEndian ? v >> 8 : v));
    out.push_back(uint8_t(bigEndian ? v : v >> 8));
}

// A 'VRES' image in either byte order; `count` apart from the entries makes a
// damaged one.
std::vector<uint8_t> Image(const std::vector<ImageEntry>& entries, bool bigEndian, int64_t count = -1)
{
    // A header of 12 bytes (tag, version, count), then for each entry 48 bytes and its data.
    // Within an entry the marker is at 0, the type at 4, the name at 8, the size at 40, the id at
    // 44, two zero bytes at 46 and the data at 48.
    std::vector<uint8_t> out;
    Put32(out, kMemResTag, bigEndian);
    Put32(out, kMemResVersion, bigEndian);
    // A negative count means the true number of entries; any other value is written as given, even
    // if it disagrees with them.
    Put32(out, uint32_t(count < 0 ? int64_t(entries.size()) : count), bigEndian);
    for (const ImageEntry& e : entries) {
        Put32(out, kMemResEntryMarker, bigEndian);
        Put32(out, e.type, bigEndian);
        uint8_t name[32] = {uint8_t(e.name.size())};
        std::memcpy(name + 1, e.name.data(), e.name.size());
        out.insert(out.end(), name, name + 32);
        Put32(out, uint32_t(e.data.size()), bigEndian);
        Put16(out, uint16_t(e.id), bigEndian);
        Put16(out, 0, bigEndian);
        out.insert(out.end(), e.data.begin(), e.data.end());
        // The next entry has to start on a multiple of four. Five data bytes after the 48 of the
        // header are filled up to 56, but the size field still says 5.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

class MemResFile : public ResourceTest {
protected:
    // Takes the base class, copies the data and releases the handle again, so a check does not
    // keep the entry loaded.
    std::vector<uint8_t> DataOf(VResourceFile& file, ResType type, int16_t id)
    {
        Handle h = file.GetResource(type, id);
        if (h == nullptr)
            return Bytes("<none>");
        std::vector<uint8_t> data = BytesOf(h);
        file.ReleaseHandle(h);
        return data;
    }
    static int16_t Add(VResourceFile& file, ResType type, int16_t id, const std::string& data)
    {
        return file.AddResource(type, id, nullptr, data.data(), int32_t(data.size()));
    }
    // The entries of a saved image in order: type and id.
    static std::vector<std::pair<ResType, int16_t>> EntriesOf(const std::vector<uint8_t>& image)
    {
        std::vector<std::pair<ResType, int16_t>> entries;
        size_t at = kMemResHeaderSize;
        // Stops when less than a whole entry header is left, so the fixed offsets below stay
        // inside the image. The fields are read in host order, which suits a saved image only.
        while (at + kMemResEntryHeaderSize <= image.size()) {
            uint32_t type, size;
            int16_t id;
            std::memcpy(&type, &image[at + 4], 4);
            std::memcpy(&size, &image[at + 40], 4);
            std::memcpy(&id, &image[at + 44], 2);
            entries.emplace_back(type, id);
            // The size is rounded up to a multiple of four, as in Image: a size of 5 moves on by
            // 48 + 8 = 56 bytes.
            at += kMemResEntryHeaderSize + ((size + 3) & ~3u);
        }
        return entries;
    }
};

TEST_F(MemResFile, TagOrderTellsTheImagesByteOrder)
{
    // The second entry has a negative id, no name and no data, so the id must be read as signed
    // and an empty entry must still count as present.
    const std::vector<ImageEntry> entries = {{"DATA"_os, 300, "first", Bytes("abc")}, {"CODE"_os, -2, "", Bytes("")}};
    for (bool bigEndian : {false, true}) {
        const std::vector<uint8_t> image = Image(entries, bigEndian);
        // The tag is one 32-bit value, so its letters appear reversed in a little-endian image.
        // That is how a reader tells the two orders apart.
        EXPECT_EQ(std::string(image.begin(), image.begin() + 4), bigEndian ? "VRES" : "SERV");
        VMemResFile file(image.data(), int32_t(image.size()));
        ASSERT_TRUE(file.IsValid());
        EXPECT_EQ(file.IsReversed(), bigEndian);
        EXPECT_TRUE(file.HasResource("DATA"_os, 300));
        EXPECT_TRUE(file.HasResource("CODE"_os, -2));
        EXPECT_EQ(DataOf(file, "DATA"_os, 300), Bytes("abc"));
        VStr<255> name;
        file.GetResourceName(name, "DATA"_os, 300);
        EXPECT_EQ(TextOf(name), "first");
    }
    // 16 bytes are enough for a header, so it is the tag that makes this image invalid and not its
    // length.
    const std::vector<uint8_t> junk = Bytes("JUNKJUNKJUNKJUNK");
    VMemResFile invalid(junk.data(), int32_t(junk.size()));
    EXPECT_FALSE(invalid.IsOpen());
    EXPECT_EQ(invalid.Save(), 400);
    EXPECT_EQ(invalid.GetResource("DATA"_os, 1), nullptr);
}

TEST_F(MemResFile, SavedImagesHaveTheirExactSize)
{
    Handle image = Track(gMemoryMgr->NewHandle(0, 0));
    {
        // A file created new counts as changed from the start, so the end of the scope writes a
        // header even though nothing was added.
        VMemResFile empty(image, true);
        EXPECT_TRUE(empty.IsChanged());
    }
    // The version is a 32-bit value like the tag, so its characters are stored in reverse too. The
    // last four bytes are the count, zero.
    const std::vector<uint8_t> header = {'S', 'E', 'R', 'V', '0', '0', '1', '0', 0, 0, 0, 0};
    EXPECT_EQ(testsupport::ByteDiff(header, BytesOf(image)), "");

    VMemResFile file(image, false);
    EXPECT_EQ(Add(file, "DATA"_os, 1, "12345"), 1);
    ASSERT_EQ(file.Save(), 0);
    std::vector<uint8_t> expected = Image({{"DATA"_os, 1, "", Bytes("12345")}}, false);
    // 12 bytes of header, then 48 + 5 bytes of entry and 3 of padding. The handle must be exactly
    // this long, with no spare room at its end.
    EXPECT_EQ(expected.size(), 12u + 56u);
    EXPECT_EQ(testsupport::ByteDiff(expected, BytesOf(image)), "");
}

TEST_F(MemResFile, SaveWritesTypesAndIdsFromTheLastToTheFirst)
{
    Handle image = Track(gMemoryMgr->NewHandle(0, 0));
    VMemResFile file(image, true);
    // The ids are added as 1, 5, 3, so the expected 5, 3, 1 can only come from sorting and not
    // from the order of adding, forwards or backwards.
    for (ResType type : {"AAAA"_os, "BBBB"_os})
        for (int16_t id : {1, 5, 3})
            ASSERT_EQ(Add(file, type, id, "x"), id);
    ASSERT_EQ(file.Save(), 0);
    const std::vector<std::pair<ResType, int16_t>> expected = {
        {"BBBB"_os, 5}, {"BBBB"_os, 3}, {"BBBB"_os, 1}, {"AAAA"_os, 5}, {"AAAA"_os, 3}, {"AAAA"_os, 1}};
    EXPECT_EQ(EntriesOf(BytesOf(image)), expected);
    EXPECT_FALSE(file.IsChanged());
    // With nothing changed since the last save, saving again still reports success.
    EXPECT_EQ(file.Save(), 0);
}

TEST_F(MemResFile, UsedIdsAreNotReplaced)
{
    VMemResFile file(Track(gMemoryMgr->NewHandle(0, 0)), true);
    EXPECT_EQ(file.GetUniqueID("DATA"_os), 1);
    ASSERT_EQ(Add(file, "DATA"_os, 7, "first"), 7);
    // Unlike a resource file on disk, which replaces the old data, this one keeps it and gives the
    // newcomer another id. A caller has to use the returned id, not the one it asked for.
    const int16_t other = Add(file, "DATA"_os, 7, "second");
    EXPECT_NE(other, 7);
    EXPECT_GE(other, 1);
    EXPECT_LT(other, 32000);
    EXPECT_EQ(DataOf(file, "DATA"_os, 7), Bytes("first"));
    EXPECT_EQ(DataOf(file, "DATA"_os, other), Bytes("second"));
    EXPECT_EQ(file.CountResources("DATA"_os), 2);
}

TEST_F(MemResFile, ReadOnlyFilesRefuseChanges)
{
    const std::vector<uint8_t> image = Image({{"DATA"_os, 1, "n", Bytes("abcd")}}, false);
    // Built from a pointer and a size, which makes the file read-only.
    VMemResFile file(image.data(), int32_t(image.size()));
    EXPECT_EQ(Add(file, "DATA"_os, 2, "x"), -1);
    // Saving is not an error here, since a read-only file has no changes to write.
    EXPECT_EQ(file.Save(), 0);
    EXPECT_FALSE(file.RemoveResource("DATA"_os, 1));
    EXPECT_FALSE(file.RemoveAllOfType("DATA"_os));
    // This call returns nothing, so the refusal shows only in the name staying as it was.
    file.SetResourceName("DATA"_os, 1, VAnsiStr<255>("other"));
    VStr<255> name;
    file.GetResourceName(name, "DATA"_os, 1);
    EXPECT_EQ(TextOf(name), "n");
    Handle h = file.GetResource("DATA"_os, 1);
    EXPECT_FALSE(file.SetHandleSize(h, 10));
    file.ReleaseHandle(h);
    EXPECT_EQ(DataOf(file, "DATA"_os, 1), Bytes("abcd"));
}

// A swap hook that reverses 16-bit units and counts its calls.
int gHookCalls = 0;
// Swaps the bytes of each pair, and an odd last byte would stay where it is. The direction must be
// 1, the one for data being read.
uint8_t Reverse16(uint8_t direction, ResType, int32_t size, void* data)
{
    EXPECT_EQ(direction, 1);
    ++gHookCalls;
    auto* p = static_cast<uint8_t*>(data);
    for (int32_t i = 0; i + 1 < size; i += 2)
        std::swap(p[i], p[i + 1]);
    return 1;
}

TEST_F(MemResFile, ReversedImagesAreConvertedOnceAndSavedInHostOrder)
{
    // Each entry holds a 16-bit number in big-endian order; the hook turns 00 01 into 01 00.
    Handle image = HandleOf(Image({{"WORD"_os, 1, "", {0x00, 0x01}}, {"WORD"_os, 2, "", {0x00, 0x02}}}, true));
    VMemResFile file(image, false);
    ASSERT_TRUE(file.IsReversed());
    gHookCalls = 0;
    // The hook must be set before the first load, since data is converted at that point.
    file.SetSwapHook(Reverse16);
    // Entry 1 is loaded here and converted by one call. Entry 2 stays unread on purpose, so that
    // the save has to deal with it.
    EXPECT_EQ(DataOf(file, "WORD"_os, 1), std::vector<uint8_t>({0x01, 0x00}));
    EXPECT_EQ(gHookCalls, 1);
    // The addition makes the file changed; without it, Save would have nothing to write and the
    // image would stay reversed.
    Add(file, "WORD"_os, 3, "zz");
    ASSERT_EQ(file.Save(), 0);
    EXPECT_FALSE(file.IsReversed());
    EXPECT_EQ(std::string(*image, 4), "SERV");
    // Cleared after the save, which calls the hook itself. A further call from here on would swap
    // the bytes back.
    gHookCalls = 0;
    // Entry 2 was never loaded: the save converted it, so it reads as host order now.
    EXPECT_EQ(DataOf(file, "WORD"_os, 2), std::vector<uint8_t>({0x02, 0x00}));
    EXPECT_EQ(DataOf(file, "WORD"_os, 1), std::vector<uint8_t>({0x01, 0x00}));
    EXPECT_EQ(gHookCalls, 0);
    // A second file on the same handle has no hook, so the bytes it reads are the ones stored in
    // the image.
    VMemResFile reread(image, false);
    EXPECT_EQ(DataOf(reread, "WORD"_os, 2), std::vector<uint8_t>({0x02, 0x00}));
}

// After a save, an entry whose loaded data was let go reads again from its new
// place in the rewritten image.
TEST_F(MemResFile, ReleasedEntriesReloadFromTheRewrittenImage)
{
    Handle image = HandleOf(Image({{"DATA"_os, 1, "", Bytes("one!")}, {"DATA"_os, 2, "", Bytes("two!")}}, false));
    VMemResFile file(image, false);
    // The handle is held across the save, so that the entry is loaded while its place in the image
    // changes.
    Handle h = file.GetResource("DATA"_os, 2);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(file.RemoveResource("DATA"_os, 1)); // moves entry 2 in the new image
    ASSERT_EQ(Add(file, "AAAA"_os, 9, "before everything"), 9);
    // Entry 2 started at 12 + 48 + 4 = 64. Entry 1 is gone and 'DATA' is written before 'AAAA', so
    // it now starts at 12, and its data moves from 112 to 60.
    ASSERT_EQ(file.Save(), 0);
    file.ReleaseHandle(h); // unchanged: its data handle goes
    // The data has to be read again, from offset 60. With the old offset of 112 it would be taken
    // from the other entry.
    EXPECT_EQ(DataOf(file, "DATA"_os, 2), Bytes("two!"));
}

TEST_F(MemResFile, ResizingAResourceIsSaved)
{
    Handle image = HandleOf(Image({{"DATA"_os, 1, "", Bytes("abcd")}}, false));
    {
        // There is no call to Save in this scope; closing the file must store the resized entry.
        VMemResFile file(image, false);
        Handle h = file.GetResource("DATA"_os, 1);
        // The size has to be raised before the copy, because the block holds just 4 bytes until
        // then.
        ASSERT_TRUE(file.SetHandleSize(h, 6));
        std::memcpy(file.LockResource(h), "abcdef", 6);
        file.UnlockResource(h);
        file.ReleaseHandle(h);
        EXPECT_TRUE(file.IsChanged());
    }
    VMemResFile reread(image, false);
    EXPECT_EQ(DataOf(reread, "DATA"_os, 1), Bytes("abcdef"));
}

TEST_F(MemResFile, DetachedUnchangedDataLoadsAgain)
{
    Handle image = HandleOf(Image({{"DATA"_os, 1, "", Bytes("keep")}}, false));
    VMemResFile file(image, false);
    Handle h = file.GetResource("DATA"_os, 1);
    Handle own = file.DetachResource(h);
    // Detaching hands over the very handle that was loaded, not a copy of it.
    EXPECT_EQ(own, h);
    EXPECT_EQ(file.GetResourceID(own), -1); // no longer the file's
    // Overwriting the detached data must not reach the file: the next request reads the entry from
    // the image again.
    std::memcpy(*own, "XXXX", 4);
    EXPECT_EQ(DataOf(file, "DATA"_os, 1), Bytes("keep"));
    gMemoryMgr->DisposeHandle(own);
}

// Reading an image changes nothing, so an unchanged file is never rewritten: not
// even entries that a rewrite would drop (a repeated id, bytes between entries).
TEST_F(MemResFile, AnUnchangedFileIsNeverRewritten)
{
    std::vector<uint8_t> bytes =
        Image({{"DATA"_os, 1, "", Bytes("one")}, {"DATA"_os, 1, "", Bytes("dup")}, {"DATA"_os, 2, "", Bytes("x")}}, false);
    // Put between the header and the first entry, so the reader has to step over a word to find
    // the first marker.
    bytes.insert(bytes.begin() + 12, {0xAB, 0xCD, 0xEF, 0x01}); // not a marker: skipped
    // Four more bytes after the last entry, which a rewrite would drop as well.
    Put32(bytes, 0x12345678, false);
    // Offset 8 is the low byte of the little-endian count. The skipped word uses up one try, so
    // with a count of 3 the last entry would not be reached.
    bytes[8] = 4; // four tries: three entries and the skipped word
    Handle image = HandleOf(bytes);
    {
        VMemResFile file(image, false);
        EXPECT_FALSE(file.IsChanged());
        EXPECT_EQ(DataOf(file, "DATA"_os, 1), Bytes("one")); // the first entry of an id stays
        EXPECT_EQ(DataOf(file, "DATA"_os, 2), Bytes("x"));
        EXPECT_EQ(file.CountResources("DATA"_os), 2);
    }
    EXPECT_EQ(testsupport::ByteDiff(bytes, BytesOf(image)), "");
}

TEST_F(MemResFile, EntriesRunningPastTheImageAreRefused)
{
    const std::vector<uint8_t> good = Image({{"DATA"_os, 1, "", Bytes("good")}, {"DATA"_os, 2, "", Bytes("tail")}}, false);
    // The first entry takes 48 bytes of header and 4 of data, so the second starts at 64 and the
    // image ends at 116.
    const size_t second = 12 + 52; // the second entry's start
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"size past the end",
         [&] {
             auto b = good;
             const uint32_t size = 1000;
             std::memcpy(&b[second + 40], &size, 4);
             return b;
         }()},
        {"negative size",
         [&] {
             // Added to the data's start at 112, -8 gives 104, which lies before the end of the
             // image. A check against the end alone would accept it.
             auto b = good;
             const int32_t size = -8;
             std::memcpy(&b[second + 40], &size, 4);
             return b;
         }()},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(second + 30))},
        {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 2)},
    };
    for (const auto& c : cases) {
        VMemResFile file(c.bytes.data(), int32_t(c.bytes.size()));
        // One bad entry does not make the image invalid: the entries before it must stay readable,
        // and the bad one must not be listed.
        ASSERT_TRUE(file.IsValid()) << c.what;
        EXPECT_EQ(DataOf(file, "DATA"_os, 1), Bytes("good")) << c.what;
        EXPECT_FALSE(file.HasResource("DATA"_os, 2)) << c.what;
        EXPECT_EQ(file.GetResource("DATA"_os, 2), nullptr) << c.what;
    }
}

TEST_F(MemResFile, ListsOfTypesNamesAndIds)
{
    VMemResFile file(Track(gMemoryMgr->NewHandle(0, 0)), true);
    EXPECT_EQ(file.GetTypes(), nullptr);
    // The name field holds 31 characters, so the stored name ends after "thirty-". Looking it up
    // by the full name must still succeed.
    VAnsiStr<255> longName("a name much longer than thirty-one characters");
    ASSERT_EQ(file.AddResource("ZZZZ"_os, 4, &longName, "d", 1), 4);
    ASSERT_EQ(Add(file, "AAAA"_os, 2, "d"), 2);
    ASSERT_EQ(Add(file, "ZZZZ"_os, -3, "d"), -3);
    std::unique_ptr<VArrayLong> types(file.GetTypes());
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->GetCount(), 2);
    // Types and ids come back sorted, not in the order of adding, and ids compare as signed
    // numbers, so -3 precedes 4.
    EXPECT_EQ(uint32_t(types->GetLong(1)), "AAAA"_os);
    EXPECT_EQ(uint32_t(types->GetLong(2)), "ZZZZ"_os);
    std::unique_ptr<VArrayWord> ids(file.GetIDs("ZZZZ"_os));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->GetWord(1), -3);
    EXPECT_EQ(ids->GetWord(2), 4);
    EXPECT_EQ(file.GetIndexedID("ZZZZ"_os, 2), 4);
    EXPECT_EQ(file.GetIndexedID("ZZZZ"_os, 3), -1);
    std::unique_ptr<VArrayString> names(file.GetNames("ZZZZ"_os));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(TextOf(*names->StringAt(2)), "a name much longer than thirty-");
    EXPECT_EQ(file.GetIDByName("ZZZZ"_os, longName), 4);
    EXPECT_TRUE(file.RemoveAllOfType("ZZZZ"_os));
    EXPECT_EQ(file.CountResources("ZZZZ"_os), 0);
    // The type was removed just before, so there is nothing left to remove and the answer is
    // false.
    EXPECT_FALSE(file.RemoveResource("ZZZZ"_os, 4));
}

// Damaged images, made from a sound one by random changes, are read safely and
// whatever was read can be loaded and saved.
TEST_F(MemResFile, DamagedImagesAreReadSafely)
{
    const std::vector<uint8_t> sound = Image({{"DATA"_os, 1, "one", Bytes("first entry")},
                                              {"STR#"_os, 2, "", StringListBody({"a", "bb", "ccc"})},
                                              {"DATA"_os, 3, "three", std::vector<uint8_t>(40, 7)}},
                                             false);
    // A fixed seed makes the 3000 rounds the same on each run, and the round printed on a failure
    // can be reached again.
    std::mt19937 random(20261231);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = sound;
        const int changes = 1 + int(random() % 6);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        // About one round in four also cuts the image short, possibly down to nothing. The next
        // step therefore has to check the length before it writes a tag.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        // Replacing just the tag makes the reader take the little-endian fields as big-endian,
        // which turns small sizes and counts into very large ones.
        if (random() % 3 == 0 && bytes.size() >= 4) // the other byte order
            std::memcpy(bytes.data(), "VRES", 4);
        Handle image = gMemoryMgr->NewHandleFromBytes(bytes.data(), int32_t(bytes.size()));
        {
            // The inner scope ends before the image is read again, so the file has written its
            // changes into the handle by then.
            VMemResFile file(image, false);
            if (std::unique_ptr<VArrayLong> types{file.GetTypes()}) {
                for (int32_t t = 1; t <= types->GetCount(); ++t) {
                    const ResType type = uint32_t(types->GetLong(t));
                    for (int32_t i = 1; i <= file.CountResources(type); ++i) {
                        const int16_t id = file.GetIndexedID(type, i);
                        Handle h = file.GetResource(type, id);
                        // Whatever the file lists it must also be able to load, and the loaded
                        // size must agree with the one it reports.
                        ASSERT_NE(h, nullptr);
                        ASSERT_EQ(file.GetHandleSize(h), file.GetResourceSize(type, id));
                        std::vector<uint8_t> data = BytesOf(h);
                        file.ReleaseHandle(h);
                        VStr<255> text;
                        // Called for each id whatever its type, so a damaged string list is also
                        // parsed. Its result is not compared, since the damage may have changed
                        // the text.
                        file.GetListString(text, id, 2);
                    }
                }
            }
            Add(file, "NEW "_os, 1, "added");
        }
        VMemResFile reread(image, false);
        // Damage to the tag can leave an image that is no resource file at all, and then nothing
        // can be added. If the image is valid, the added entry must be there.
        if (reread.IsValid()) {
            EXPECT_TRUE(reread.HasResource("NEW "_os, 1)) << round;
        }
        gMemoryMgr->DisposeHandle(image);
    }
}

} // namespace
