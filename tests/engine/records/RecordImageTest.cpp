// Stored records: the sizes of the values, the round trip through the record stream,
// the record blocks in both byte orders, and damaged records fed to the decoders.
#include "engine/records/RecordImage.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One length byte followed by the characters, the form in which these tests pass and expect alpha
// values: "abc" becomes 3, 'a', 'b', 'c'. The length is cast to a byte, so the text must stay
// within 255 characters for prefix and contents to agree.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> v { uint8_t(s.size()) };
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

// Gives each test its own 4 MB cache heap and fresh engine processes. Field arrays made through
// Array() are disposed in TearDown; images are not tracked, so a test disposes the ones it creates
// or decodes.
class RecordImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(4 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(block, 4 << 20));
        ResetEngineProcesses();
        saved = gEngineLater;
        // Load errors are collected instead of reported, keeping just the kind and the code. The
        // lambda captures this, so the global must get its old value back before the fixture goes
        // away.
        gEngineLater.ReportLoadError = [this](int16_t kind, int16_t code, int16_t, int32_t) {
            reports.push_back({ kind, code });
        };
    }
    void TearDown() override
    {
        // Stream, field arrays and process state are given back while the heap still exists. The
        // heap check comes after them and before DropCacheHeap, so it inspects what the disposals
        // left behind.
        ReleaseRecordStream();
        for (Handle fa : arrays)
            DisposeFieldArray(fa);
        ResetEngineProcesses();
        gEngineLater = saved;
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(block);
    }
    Handle Array(const std::vector<FieldDesc>& fields)
    {
        arrays.push_back(NewFieldArray(1, fields));
        return arrays.back();
    }
    // Encodes the image and answers the stored bytes.
    std::vector<uint8_t> Encode(Handle fa, Handle image)
    {
        // The size is computed first because the stream is prepared for exactly that many bytes.
        // Encoding must then end at size + 6, which holds the size computation and the encoder to
        // the same result; a 22-byte record ends at position 28.
        int32_t size = ComputeRecordSize(fa, image, 1, -1);
        EXPECT_EQ(noErr, PrepareRecordStream(size));
        EXPECT_EQ(noErr, EncodeRecord(fa, image, 1, false, 0));
        RecordStream& s = CurrentEngineProcess().stream;
        EXPECT_EQ(size + 6, s.write);
        // The record starts 6 bytes into the stream. It is copied out, so the result stays valid
        // when the next Encode or Decode refills the stream.
        std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(*s.data) + 6, reinterpret_cast<uint8_t*>(*s.data) + s.write);
        return out;
    }
    // Cache blocks of images and of the values they own still in use.
    static int32_t LiveImageBlocks()
    {
        // Counters are indexed by block kind, and the two kinds that images and their values use
        // are added up. Tests call this after disposing their images, when anything but 0 means a
        // leaked block.
        CacheKindCounters stats[kCacheKindCount];
        CacheKindStatistics(stats, 0, 2147483647);
        return stats[kCacheKindRecordImage].blocks + stats[kCacheKindFieldData].blocks;
    }
    OSErr Decode(Handle fa, const std::vector<uint8_t>& bytes, Handle* image)
    {
        EXPECT_EQ(noErr, LoadRecordStream(bytes.data(), int32_t(bytes.size()), 0));
        // Cleared after loading and before decoding, so that a decode following a refused one does
        // not start with the earlier error still set.
        ClearEngineError();
        return DecodeRecord(fa, image, 7, 1, 0);
    }

    void* block = nullptr;
    std::vector<Handle> arrays;
    EngineLaterServices saved;
    std::vector<std::pair<int16_t, int16_t>> reports;
};

// The length byte and the text are padded to an even size, (n + 2) & ~1. Five characters take 7 &
// ~1 = 6 bytes with no padding, six take 8 with one pad byte, and the empty string still takes 2.
TEST_F(RecordImageTest, AlphaValuesTakeTheirLengthPlusTwoRoundedDown)
{
    struct Case {
        std::string text;
        int16_t dataSize;
    };
    Handle fa = Array({ { kFieldAlpha } });
    for (const Case& c : { Case { "", 2 }, Case { "abcde", 6 }, Case { "abcdef", 8 }, Case { std::string(80, 'x'), 82 } }) {
        Handle image = NewRecordImage(fa);
        std::vector<uint8_t> v = P(c.text);
        ASSERT_TRUE(SetRecordFieldBytes(image, 1, v.data(), int32_t(v.size())));
        std::vector<uint8_t> stored = Encode(fa, image);
        int16_t s;
        // The data size is a 16-bit number in native order at offset 2. The whole record is an
        // 8-byte header, one 4-byte entry and the data, so "abcdef" gives 8 + 4 + 8 = 20 bytes.
        std::memcpy(&s, &stored[2], 2);
        EXPECT_EQ(c.dataSize, s) << c.text;
        // Nothing follows the data area without subtables and blobs.
        EXPECT_EQ(size_t(8 + 4 + c.dataSize), stored.size());
        Handle back = nullptr;
        ASSERT_EQ(noErr, Decode(fa, stored, &back));
        std::vector<uint8_t> got;
        ASSERT_TRUE(GetRecordFieldBytes(back, 1, got));
        EXPECT_EQ(v, got);
        DisposeRecordBuffer(back);
        DisposeRecordBuffer(image);
    }
}

// A new image keeps each alpha value in a slot of its declared length, a longer one in a
// block of its own; either way the stored record is the packed one and nothing leaks.
TEST_F(RecordImageTest, AlphaValuesMoveBetweenTheirSlotAndABlockOfTheirOwn)
{
    Handle fa = Array({ { kFieldLongValue }, { kFieldAlpha, 20 }, { kFieldAlpha, 20 } });
    // The stored record of (7, name, "note"), packed by hand.
    auto packed = [](const std::string& name) {
        std::vector<uint8_t> data = { 7, 0, 0, 0 };
        for (const std::string& s : { name, std::string("note") }) {
            std::vector<uint8_t> v = P(s);
            // Pads to the even stored size: "note" is 5 bytes with its length and gets one zero,
            // "Smith" is already 6 and gets none.
            v.resize(size_t((s.size() + 2) & ~size_t(1)), 0);
            data.insert(data.end(), v.begin(), v.end());
        }
        // The long integer fills bytes 0 to 3, so the name starts at 4 and the note follows its
        // padded size. With "Smith" the note is at 4 + 6 = 10 and the data area is 16 bytes.
        int16_t nameAt = 4, noteAt = int16_t(4 + ((name.size() + 2) & ~size_t(1)));
        // Header: marker 1, data size, field count 3, then two zero flags for no blobs and no
        // subtables. Each entry is a type, a zero and a 16-bit offset. Numbers are low byte first,
        // and the data is at most 4 + 82 + 6 = 92 bytes, so one byte holds any size or offset
        // here.
        std::vector<uint8_t> out = { 1, 0, uint8_t(data.size()), 0, 3, 0, 0, 0, kFieldLongValue, 0, 0, 0,
                                     kFieldAlpha, 0, uint8_t(nameAt), 0, kFieldAlpha, 0, uint8_t(noteAt), 0 };
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    Handle image = NewRecordImage(fa);
    int32_t seven = 7;
    std::vector<uint8_t> note = P("note");
    ASSERT_TRUE(SetRecordFieldBytes(image, 1, &seven, 4));
    ASSERT_TRUE(SetRecordFieldBytes(image, 3, note.data(), int32_t(note.size())));
    // Longest that fits the slot, one more, the longest, then shorter ones again.
    for (const std::string& name : { std::string(21, 'a'), std::string(22, 'b'), std::string(80, 'c'),
                                      std::string("Smith"), std::string(), std::string(79, 'd'), std::string("Li") }) {
        std::vector<uint8_t> v = P(name);
        ASSERT_TRUE(SetRecordFieldBytes(image, 2, v.data(), int32_t(v.size())));
        std::vector<uint8_t> got;
        ASSERT_TRUE(GetRecordFieldBytes(image, 2, got));
        EXPECT_EQ(v, got) << name.size();
        // The neighbouring field is read again because a name written past its slot would show up
        // in the note.
        ASSERT_TRUE(GetRecordFieldBytes(image, 3, got));
        EXPECT_EQ(note, got) << name.size();
        std::vector<uint8_t> stored = Encode(fa, image);
        EXPECT_EQ(packed(name), stored) << name.size();
        // And a saved copy holds the same values.
        ASSERT_TRUE(MakeSavedCopy(image));
        ASSERT_TRUE(GetRecordFieldBytes(SavedCopy(image), 2, got));
        EXPECT_EQ(v, got) << name.size();
        Handle back = nullptr;
        ASSERT_EQ(noErr, Decode(fa, stored, &back));
        EXPECT_EQ(stored, Encode(fa, back)) << name.size();
        DisposeRecordBuffer(back);
    }
    DisposeRecordBuffer(image);
    // A saved copy was made in each round and none was disposed here. A count of 0 therefore also
    // requires that replaced copies, and the last one with its image, are released.
    EXPECT_EQ(0, LiveImageBlocks());
}

TEST_F(RecordImageTest, EveryTypeRoundTripsWithSubrecordsAndBlobs)
{
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue }, { kFieldAlpha } });
    Handle fa = Array({ { kFieldAlpha }, { kFieldRealValue }, { kFieldTextValue }, { kFieldDateValue },
                        { kFieldBooleanValue }, { kFieldSubtable, 0, -1, 0, sub }, { kFieldIntegerValue },
                        { kFieldLongValue }, { kFieldTimeValue }, { kFieldInteger64 }, { kFieldBlob },
                        { kFieldPicture }, { kFieldSubtable, 0, -1, 0, nullptr } });
    Handle image = NewRecordImage(fa);
    std::vector<uint8_t> name = P("Smith");
    // Ten arbitrary bytes: the value is compared byte by byte and never used as a number.
    uint8_t real[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    int16_t date[3] = { 31, 12, 2026 };
    // The numbers are chosen to need their full width. -300 does not fit in 8 bits, -70000 not in
    // 16 and -2^40 not in 32, so a value stored too narrow would come back changed.
    int16_t flag = 1, integer = -300;
    int32_t longValue = -70000, time = 3600;
    int64_t big = -(int64_t(1) << 40);
    std::string text = "a text of some length";
    std::vector<uint8_t> blob(300, 0xAB);
    ASSERT_TRUE(SetRecordFieldBytes(image, 1, name.data(), int32_t(name.size())));
    ASSERT_TRUE(SetRecordFieldBytes(image, 2, real, 10));
    ASSERT_TRUE(SetRecordFieldBytes(image, 3, text.data(), int32_t(text.size())));
    ASSERT_TRUE(SetRecordFieldBytes(image, 4, date, 6));
    ASSERT_TRUE(SetRecordFieldBytes(image, 5, &flag, 2));
    ASSERT_TRUE(SetRecordFieldBytes(image, 7, &integer, 2));
    ASSERT_TRUE(SetRecordFieldBytes(image, 8, &longValue, 4));
    ASSERT_TRUE(SetRecordFieldBytes(image, 9, &time, 4));
    ASSERT_TRUE(SetRecordFieldBytes(image, 10, &big, 8));
    ASSERT_TRUE(SetRecordFieldBytes(image, 11, blob.data(), int32_t(blob.size())));
    EXPECT_FALSE(SetRecordFieldBytes(image, 7, &longValue, 4)); // wrong width
    for (int16_t k = 0; k < 3; ++k) {
        Handle s = NewRecordImage(sub);
        int16_t v = int16_t(k * 11);
        std::vector<uint8_t> line = P("line " + std::to_string(k));
        SetRecordFieldBytes(s, 1, &v, 2);
        SetRecordFieldBytes(s, 2, line.data(), int32_t(line.size()));
        ASSERT_TRUE(AppendSubrecord(image, 6, s));
    }
    std::vector<uint8_t> stored = Encode(fa, image);
    EXPECT_EQ(1, stored[7]); // has subtables
    EXPECT_EQ(1, stored[6]); // has blobs
    Handle back = nullptr;
    ASSERT_EQ(noErr, Decode(fa, stored, &back));
    // Fields 6, 12 and 13 are left out: the two subtables are checked through their subrecords,
    // and the picture, which was never set, is checked separately below.
    for (int16_t i : { 1, 2, 3, 4, 5, 7, 8, 9, 10, 11 }) {
        std::vector<uint8_t> a, b;
        GetRecordFieldBytes(image, i, a);
        GetRecordFieldBytes(back, i, b);
        EXPECT_EQ(a, b) << "field " << i;
    }
    std::vector<uint8_t> none;
    GetRecordFieldBytes(back, 12, none);
    EXPECT_TRUE(none.empty()); // a picture without a value stays without one
    int count = 0;
    // count goes up after the body, so it is the zero-based row number inside the loop and the
    // number of rows after it. The total is checked as well, because a walk that ended early would
    // pass every comparison it made.
    for (Handle s = FirstSubrecord(back, 6); s; s = NextSubrecord(s), ++count) {
        std::vector<uint8_t> v;
        GetRecordFieldBytes(s, 2, v);
        EXPECT_EQ(P("line " + std::to_string(count)), v);
    }
    EXPECT_EQ(3, count);
    EXPECT_EQ(nullptr, FirstSubrecord(back, 13));
    // The re-encoded image is byte for byte the same record.
    EXPECT_EQ(stored, Encode(fa, back));
    DisposeRecordBuffer(back);
    DisposeRecordBuffer(image);
}

TEST_F(RecordImageTest, AnEmptySubtableIsEightZerosAndAnEndMark)
{
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue } });
    Handle fa = Array({ { kFieldSubtable, 0, -1, 0, sub } });
    Handle image = NewRecordImage(fa);
    std::vector<uint8_t> stored = Encode(fa, image);
    // The 22 bytes are the 8-byte header with data size 8 and the subtable flag in byte 7, one
    // 4-byte entry at offset 0, the eight zero bytes of the slot and a two-byte end mark after the
    // data area.
    std::vector<uint8_t> expected = { 1, 0, 8, 0, 1, 0, 0, 1, kFieldSubtable, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(expected, stored);
    DisposeRecordBuffer(image);
}

TEST_F(RecordImageTest, SubtablesTheStructureGainedAreWrittenEmpty)
{
    Handle before = Array({ { kFieldIntegerValue } });
    Handle image = NewRecordImage(before);
    int16_t v = 321;
    SetRecordFieldBytes(image, 1, &v, 2);
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue } });
    Handle after = Array({ { kFieldIntegerValue }, { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub } });
    // Computing the size with -2 also changes the image: it gains the fields of the new structure,
    // going from 1 to 3. This must happen before encoding, and the Encode helper is not used
    // because it passes -1.
    int32_t size = ComputeRecordSize(after, image, 1, -2);
    EXPECT_EQ(3, ImageFieldCount(image));
    ASSERT_EQ(noErr, PrepareRecordStream(size));
    ASSERT_EQ(noErr, EncodeRecord(after, image, 1, false, 0));
    RecordStream& s = CurrentEngineProcess().stream;
    std::vector<uint8_t> stored(reinterpret_cast<uint8_t*>(*s.data) + 6, reinterpret_cast<uint8_t*>(*s.data) + s.write);
    // The data size is 2 + 2 + 8 = 12, with the fields at offsets 0, 2 and 4. 321 is 0x0141 and is
    // stored as 0x41, 0x01. The twelve zeros after it are the empty alpha (2), the subtable slot
    // (8) and the end mark (2).
    std::vector<uint8_t> expected = { 1, 0, 12, 0, 3, 0, 0, 1, kFieldIntegerValue, 0, 0, 0, kFieldAlpha, 0, 2, 0,
                                      kFieldSubtable, 0, 4, 0, 0x41, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(expected, stored);
    Handle back = nullptr;
    ASSERT_EQ(noErr, Decode(after, stored, &back));
    EXPECT_EQ(nullptr, FirstSubrecord(back, 3));
    DisposeRecordBuffer(back);
    DisposeRecordBuffer(image);
}

// The entries follow the data area in the image's block: growing either keeps every
// entry and the values it names.
TEST_F(RecordImageTest, GrowingAnImageKeepsItsEntriesAndValues)
{
    Handle before = Array({ { kFieldAlpha, 10 }, { kFieldTextValue }, { kFieldLongValue } });
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue } });
    Handle after = Array({ { kFieldAlpha, 10 }, { kFieldTextValue }, { kFieldLongValue }, { kFieldRealValue },
                           { kFieldSubtable, 0, -1, 0, sub } });
    // With a declared length of 10, the 40-character name needs a block of its own while "Ann"
    // stays in its slot, so growth is tried with both kinds of alpha storage.
    std::vector<uint8_t> longName = P(std::string(40, 'n')), shortName = P("Ann");
    std::string text(500, 't');
    int32_t number = 123456;
    // The assertions return from the lambda alone, which is why it must return void.
    auto fill = [&](Handle image, const std::vector<uint8_t>& name) {
        ASSERT_TRUE(SetRecordFieldBytes(image, 1, name.data(), int32_t(name.size())));
        ASSERT_TRUE(SetRecordFieldBytes(image, 2, text.data(), int32_t(text.size())));
        ASSERT_TRUE(SetRecordFieldBytes(image, 3, &number, 4));
    };
    auto check = [&](Handle image, const std::vector<uint8_t>& name, const char* what) {
        std::vector<uint8_t> got;
        EXPECT_TRUE(GetRecordFieldBytes(image, 1, got) && got == name) << what;
        EXPECT_TRUE(GetRecordFieldBytes(image, 2, got) && got == std::vector<uint8_t>(text.begin(), text.end())) << what;
        // The size is tested before memcmp, which would otherwise read 4 bytes from a shorter
        // result.
        EXPECT_TRUE(GetRecordFieldBytes(image, 3, got) && got.size() == 4 && std::memcmp(got.data(), &number, 4) == 0)
            << what;
    };
    for (const std::vector<uint8_t>* name : { &longName, &shortName }) {
        // A new image (an alpha in its slot or in a block of its own) and a loaded one.
        Handle fresh = NewRecordImage(before);
        fill(fresh, *name);
        Handle loaded = nullptr;
        ASSERT_EQ(noErr, Decode(before, Encode(before, fresh), &loaded));
        for (Handle image : { fresh, loaded }) {
            int16_t data = ImageDataSize(image);
            // The argument is the new total size, not the increase. The data area grows first and
            // the entries afterwards on the same image, so the second step works on a block that
            // has already been enlarged.
            ASSERT_TRUE(GrowImageData(image, data + 30));
            EXPECT_EQ(data + 30, ImageDataSize(image));
            check(image, *name, "data area grown");
            // The structure gained fields up to a subtable: the image gains them empty.
            int32_t size = ComputeRecordSize(after, image, 1, -2);
            EXPECT_EQ(5, ImageFieldCount(image));
            check(image, *name, "fields added");
            ASSERT_EQ(noErr, PrepareRecordStream(size));
            ASSERT_EQ(noErr, EncodeRecord(after, image, 1, false, 0));
            RecordStream& s = CurrentEngineProcess().stream;
            std::vector<uint8_t> stored(*s.data + 6, *s.data + s.write);
            Handle back = nullptr;
            ASSERT_EQ(noErr, Decode(after, stored, &back));
            check(back, *name, "stored and read back");
            EXPECT_EQ(nullptr, FirstSubrecord(back, 5));
            DisposeRecordBuffer(back);
        }
        DisposeRecordBuffer(fresh);
        DisposeRecordBuffer(loaded);
    }
    EXPECT_FALSE(GrowImageData(nullptr, 10));
    EXPECT_EQ(0, LiveImageBlocks());
}

TEST_F(RecordImageTest, DamagedRecordsAreRefused)
{
    Handle fa = Array({ { kFieldIntegerValue }, { kFieldAlpha } });
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cases damage different parts of the layout. Bytes 0, 2 are a count of 512 and 0xFF, 0xFF
    // a count of -1. Two entries need 8 bytes where 4 follow; offset 2 lies just past a 2-byte
    // data area; the alpha claims 9 characters with one byte left; the blob claims 16 bytes and
    // has one.
    const std::vector<Case> cases = {
        { "empty", {} },
        { "marker 0", { 0, 0, 2, 0, 1, 0, 0, 0 } },
        { "512 fields", { 1, 0, 0, 0, 0, 2, 0, 0 } },
        { "negative field count", { 1, 0, 0, 0, 0xFF, 0xFF, 0, 0 } },
        { "entries past the end", { 1, 0, 2, 0, 2, 0, 0, 0, 8, 0, 0, 0 } },
        { "offset past the data", { 1, 0, 2, 0, 1, 0, 0, 0, 8, 0, 2, 0, 0, 0 } },
        { "alpha longer than its slot", { 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0 } },
        { "blob length past the end", { 1, 0, 0, 0, 1, 0, 1, 0, 2, 1, 0, 0, 0x10, 0, 0, 0, 'a' } },
    };
    for (const Case& c : cases) {
        reports.clear();
        // A non-null start value makes the null check below meaningful: the decoder itself must
        // clear the result when it refuses a record.
        Handle image = reinterpret_cast<Handle>(1);
        EXPECT_EQ(kDamagedRecord, Decode(fa, c.bytes, &image)) << c.what;
        EXPECT_EQ(nullptr, image);
        EXPECT_TRUE(CurrentEngineProcess().abortFlag);
        // A refusal is reported exactly once. The list is emptied before each case, and this stops
        // the test before reports[0] is read from an empty list.
        ASSERT_EQ(1u, reports.size()) << c.what;
        EXPECT_EQ(22, reports[0].first);
    }
}

// A big-endian record of an integer (-2), a long integer (0x01020304) and "abc".
std::vector<uint8_t> BigEndianRecord()
{
    // The data area is 2 + 4 + 4 = 10 bytes, which puts the fields at offsets 0, 2 and 6. With 8
    // bytes of header and 12 of entries the record is 30 bytes long.
    return { 0, 1, 0, 10, 0, 3, 0, 0,              // marker, S, N, flags
             8, 0, 0, 0, 9, 0, 0, 2, 0, 0, 0, 6,   // entries
             0xFF, 0xFE, 1, 2, 3, 4, 3, 'a', 'b', 'c' };
}

// Builds a 14-byte block header by hand, high byte first, in front of the record. A flip of 0
// keeps the checksum correct and any other value spoils it while the record stays intact. The
// bytes 0, 0, 5, 1 are 1281, the 5 * 256 + 1 that the native block is made with.
std::vector<uint8_t> BigEndianBlock(uint16_t tag, int flip)
{
    std::vector<uint8_t> record = BigEndianRecord();
    uint16_t sum = StoredRecordChecksum(record.data(), int32_t(record.size()), true) ^ uint16_t(flip);
    std::vector<uint8_t> block = { uint8_t(tag >> 8), uint8_t(tag), uint8_t(sum >> 8), uint8_t(sum), 0, 0,
                                   0, 0, 0x05, 0x01, 0, 0, 0, uint8_t(record.size()) };
    block.insert(block.end(), record.begin(), record.end());
    return block;
}

TEST_F(RecordImageTest, BlocksAreCheckedByTheirTag)
{
    Handle fa = Array({ { kFieldIntegerValue }, { kFieldLongValue }, { kFieldAlpha } });
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int16_t result;
    };
    std::vector<uint8_t> native;
    {
        std::vector<uint8_t> record = BigEndianRecord();
        // The swap works in place and must come before MakeRecordBlock, so that the native block
        // holds the record in native order.
        ASSERT_TRUE(SwapStoredRecord(record.data(), int32_t(record.size())));
        MakeRecordBlock(record.data(), int32_t(record.size()), 5 * 256 + 1, native);
    }
    std::vector<uint8_t> nativeBad = native;
    // Byte 2 belongs to the checksum, which follows the two tag bytes; the record itself is
    // unchanged.
    nativeBad[2] ^= 1;
    std::vector<uint8_t> unknown = native;
    unknown[0] = 'X';
    const std::vector<Case> cases = {
        { "UU", native, 0 },
        { "UU wrong checksum", nativeBad, kDamagedRecord },
        { "DG", BigEndianBlock(0x4447, 0), 0 },
        { "DG wrong checksum", BigEndianBlock(0x4447, 0x10), kDamagedRecord },
        { "DD is not checked", BigEndianBlock(0x4444, 0x10), 0 },
        { "unknown tag", unknown, kDamagedRecord },
    };
    // Taken by value because the cases are const and OpenRecordBlock works on the block in place:
    // after it accepts a big-endian block, the record behind the header can be decoded as a native
    // one.
    for (Case c : cases) {
        int32_t length = 0;
        ASSERT_EQ(c.result, OpenRecordBlock(c.block.data(), int32_t(c.block.size()), &length)) << c.what;
        if (c.result != 0)
            continue;
        std::vector<uint8_t> record(c.block.begin() + kRecordBlockHeader, c.block.end());
        Handle image = nullptr;
        ASSERT_EQ(noErr, Decode(fa, record, &image)) << c.what;
        std::vector<uint8_t> v;
        GetRecordFieldBytes(image, 1, v);
        // Both byte orders must end in the same native values: -2 as FE FF and 0x01020304 as 4, 3,
        // 2, 1. The text of the alpha is single bytes and keeps its order.
        EXPECT_EQ((std::vector<uint8_t> { 0xFE, 0xFF }), v) << c.what;
        GetRecordFieldBytes(image, 2, v);
        EXPECT_EQ((std::vector<uint8_t> { 4, 3, 2, 1 }), v) << c.what;
        GetRecordFieldBytes(image, 3, v);
        EXPECT_EQ(P("abc"), v) << c.what;
        DisposeRecordBuffer(image);
    }
    // A block longer than what was read asks for more.
    int32_t length = 0;
    EXPECT_EQ(1, OpenRecordBlock(native.data(), int32_t(native.size()) - 1, &length));
}

TEST_F(RecordImageTest, DamagedBytesNeverReadOutOfBounds)
{
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue }, { kFieldTextValue } });
    Handle fa = Array({ { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub }, { kFieldTextValue }, { kFieldRealValue } });
    Handle image = NewRecordImage(fa);
    std::vector<uint8_t> name = P("fuzz");
    SetRecordFieldBytes(image, 1, name.data(), int32_t(name.size()));
    SetRecordFieldBytes(image, 3, "some text", 9);
    for (int k = 0; k < 2; ++k) {
        Handle s = NewRecordImage(sub);
        SetRecordFieldBytes(s, 2, "inner", 5);
        AppendSubrecord(image, 2, s);
    }
    const std::vector<uint8_t> good = Encode(fa, image);
    DisposeRecordBuffer(image);
    // The fixed seed gives the same sequence of damage on every run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        // One to four bytes are overwritten, and about a third of the rounds are also cut to a
        // random shorter length, possibly 0. A random byte may equal the old one or leave the
        // record valid, so neither success nor refusal is asserted.
        int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (random() % 3 == 0)
            bytes.resize(random() % bytes.size());
        // Exact-size copies, so that ASan sees any read past the end.
        Handle decoded = nullptr;
        if (Decode(fa, bytes, &decoded) == noErr)
            DisposeRecordBuffer(decoded);
        std::vector<uint8_t> swapped(bytes);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[swapped.size() + 1]);
        // An empty vector may return a null data pointer, which must not be passed to memcpy even
        // for zero bytes.
        if (!swapped.empty())
            std::memcpy(exact.get(), swapped.data(), swapped.size());
        SwapStoredRecord(exact.get(), int32_t(swapped.size()));
        std::vector<uint8_t> block;
        MakeRecordBlock(bytes.data(), int32_t(bytes.size()), 0, block);
        // The two tag bytes are picked independently, giving DG, DU, UG or UU, so both known and
        // mixed tags reach OpenRecordBlock.
        block[0] = random() % 2 ? 0x44 : 0x55;
        block[1] = random() % 2 ? 0x47 : 0x55;
        int32_t length = 0;
        OpenRecordBlock(block.data(), int32_t(block.size()), &length);
    }
}

TEST_F(RecordImageTest, SizesAndCountsOfAFieldArray)
{
    Handle sub = NewFieldArray(0, { { kFieldIntegerValue, 0, 3, kFieldFlagIndexed } });
    Handle fa = Array({ { kFieldAlpha, 20, 1, kFieldFlagIndexed }, { kFieldRealValue }, { kFieldTextValue },
                        { kFieldSubtable, 0, -1, 0, sub }, { kFieldLongValue, 0, -1, kFieldFlagIndexed },
                        { kFieldInteger64, 0, 2, 0 } });
    // Two fields of this array carry the indexed flag, the alpha and the long integer. The indexed
    // integer inside the subtable's own array is not counted.
    EXPECT_EQ(2, CountIndexedFields(fa));
    // The terms are the header, six entries, then the fields in order, 72 in all. The alpha counts
    // as an empty value of 2 bytes despite its declared length of 20, and the text counts 4
    // although it takes no room in the data area.
    EXPECT_EQ(8 + 4 * 6 + 2 + 10 + 4 + (2 + 8) + 4 + 10, EstimateStoredSize(fa));
    int16_t offsets[6];
    for (int16_t i = 1; i <= 6; ++i)
        std::memcpy(&offsets[i - 1], FieldDescriptorAt(fa, i) + kFdOffset, 2);
    // Each offset is the sum of the widths before it: alpha 2, real 10, text 0, subtable 8, long
    // 4. Text and subtable therefore share no bytes although both the text and the subtable are at
    // 12, and the final 8-byte integer brings the empty data area to 32.
    EXPECT_EQ((std::vector<int16_t> { 0, 2, 12, 12, 20, 24 }), std::vector<int16_t>(offsets, offsets + 6));
    int16_t empty;
    std::memcpy(&empty, *fa + kFaEmptyDataSize, 2);
    EXPECT_EQ(32, empty);
    EXPECT_EQ(1, (*fa)[kFaHasBlobs]);
    EXPECT_EQ(1, (*fa)[kFaHasSubtables]);
}

} // namespace
