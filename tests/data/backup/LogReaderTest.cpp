// The log reader over small logs built here byte by byte from the layout: the verdict
// of its check, its index and the entries it hands out by number.
#include "data/backup/LogReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A log under construction: its entries appended, its header written at the end.
struct LogBuilder {
    std::vector<uint8_t> body;
    // The number before the first counted entry: with 100 here, the first save is number 101.
    uint64_t first = 100;
    // Numbered entries only, operations 1 to 6. The field `entries` below also takes in openings,
    // closes and flushes, so the two differ in nearly every log built here.
    uint64_t counted = 0;
    uint32_t entries = 0;

    static void Be32(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    }
    static void Be16(std::vector<uint8_t>& b, uint16_t v)
    {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    // Appends a head of 24 bytes, numbers high byte first, and then the data. Returning the
    // builder lets a case be written as a chain. A marker other than the default makes an entry
    // that the check must refuse.
    LogBuilder& Entry(uint8_t op, int16_t process = 1, std::vector<uint8_t> data = {}, int32_t record = 0,
                      int16_t table = 1, uint32_t marker = kLogEntryMarker)
    {
        Be32(body, marker);
        Be32(body, 1000);
        body.push_back(op);
        body.push_back(0);
        Be16(body, uint16_t(process));
        Be16(body, 0);
        Be32(body, uint32_t(record));
        Be16(body, uint16_t(table));
        Be32(body, uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        // Operations 7 to 10 take no number, so they never shift the number of a later save.
        if (op >= 1 && op <= 6)
            counted += 1;
        entries += 1;
        return *this;
    }
    // An opening entry with a map of one table: two fields, the second a subtable of
    // one field.
    LogBuilder& Opening()
    {
        // The head says data length 0 although the map follows it. A reader can't skip the map by
        // that length; it has to walk the table and field blocks to find the next entry.
        Entry(7, 0);
        Be16(body, 1);
        // A fixed name of 32 bytes: the length in the first byte, then the characters, then zeros.
        std::vector<uint8_t> name(32, 0);
        name[0] = 5;
        std::copy_n("Table", 5, name.begin() + 1);
        body.insert(body.end(), name.begin(), name.end());
        // A block is a 2-byte field count, 30 more bytes and 66 bytes per field with the type at
        // offset 32. Two fields take 2 + 30 + 132 = 164 bytes, one field 98.
        auto block = [&](std::vector<uint8_t> types) {
            Be16(body, uint16_t(types.size()));
            body.insert(body.end(), 30, 0);
            for (uint8_t type : types) {
                std::vector<uint8_t> d(66, 0);
                d[32] = type;
                body.insert(body.end(), d.begin(), d.end());
            }
        };
        // Type 7 marks the field that has a subtable, and the subtable's own block comes right
        // after. Another order would make a reader take the wrong bytes for the next entry.
        block({ 1, 7 });
        block({ 2 });
        return *this;
    }
    LogBuilder& Saves(int n)
    {
        // Record number and entry number run together, so a test can tell from the record which
        // entry it was given. The first two data bytes repeat the number, low byte first: save 300
        // carries 2C 01 AB.
        for (int k = 0; k < n; ++k)
            Entry(1, 1, { uint8_t(counted + 1), uint8_t((counted + 1) >> 8), 0xAB }, int32_t(counted + 1));
        return *this;
    }
    // The header can only be written now, when the counts are known. It is nine 32-bit words, 36
    // bytes, with the last and first numbers as two words each. The default argument means "first
    // + counted"; any other value is written as it is.
    std::vector<uint8_t> Bytes(uint64_t last = ~0ull) const
    {
        std::vector<uint8_t> b;
        if (last == ~0ull)
            last = first + counted;
        Be32(b, entries);
        Be32(b, 0);
        Be32(b, uint32_t(last >> 32));
        Be32(b, uint32_t(last));
        Be32(b, uint32_t(first >> 32));
        Be32(b, uint32_t(first));
        Be32(b, 3);
        Be32(b, 0x55);
        Be32(b, 0);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
};

class LogReaderTest : public testing::Test {
protected:
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "Base.7QL")
    {
        const std::string path = (dir.path() / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(LogReaderTest, TheCheckGivesEachLogItsVerdict)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    // The header was written for the whole log and still gives the full count after the cut. A
    // save is 24 + 3 = 27 bytes, so taking off 2 leaves the last one with its head and one data
    // byte.
    auto cut = [](std::vector<uint8_t> b, size_t less) {
        b.resize(b.size() - less);
        return b;
    };
    // Transactions must pair up per process, and a flush start (9) needs its end (10) before the
    // next save. Openings and closes are looser: an opening without a close passes, while a close
    // without an opening does not.
    const Case cases[] = {
        { "the header and the opening map only", LogBuilder().Opening().Bytes(), 0 },
        { "saves, a transaction validated, one cancelled, a flush, the close",
          LogBuilder().Opening().Saves(3).Entry(4, 2, { 0, 2 }).Entry(3, 2, { 1 }, 9).Entry(5, 2, { 0, 2 })
              .Entry(4, 3, { 0, 3 }).Entry(6, 3, { 0, 3 }).Entry(9).Entry(10).Entry(8).Bytes(),
          0 },
        { "more openings than closes", LogBuilder().Opening().Entry(8).Opening().Saves(1).Bytes(), 0 },
        { "cut in the middle of an entry's data", cut(LogBuilder().Opening().Saves(4).Bytes(), 2), kLogDamaged },
        { "cut in the middle of an entry's head", cut(LogBuilder().Opening().Saves(4).Bytes(), 30), kLogDamaged },
        { "a validation without a transaction", LogBuilder().Opening().Entry(5, 2, { 0, 2 }).Bytes(), kLogDamaged },
        { "a transaction started twice",
          LogBuilder().Opening().Entry(4, 2, { 0, 2 }).Entry(4, 2, { 0, 2 }).Entry(5, 2, { 0, 2 }).Bytes(), kLogDamaged },
        { "a transaction still open", LogBuilder().Opening().Entry(4, 2, { 0, 2 }).Bytes(), kLogDamaged },
        { "one more close than openings", LogBuilder().Opening().Entry(8).Entry(8).Bytes(), kLogDamaged },
        { "a flush that did not end", LogBuilder().Opening().Entry(9).Saves(1).Bytes(), kLogDamaged },
        { "a wrong marker", LogBuilder().Opening().Saves(2).Entry(1, 1, { 1 }, 3, 1, 0x04049998).Saves(1).Bytes(),
          kLogDamaged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xBackupLogReader reader;
        const xBackupError e = reader.Open(NewLogFileObject(Write(c.bytes)));
        EXPECT_EQ(c.code, e.code);
        // The verdict names the file without its folder, and it is filled in for a whole log as
        // well as for a damaged one.
        EXPECT_EQ("Base.7QL", e.fileName);
        EXPECT_NE(0u, e.date.year) << "the code is stamped";
    }
}

TEST_F(LogReaderTest, AMissingFileAndAShortHeaderAreRefused)
{
    xBackupLogReader reader;
    EXPECT_EQ(kLogReaderNoFile, reader.Open(NewLogFileObject((dir.path() / "none.7QL").string())).code);
    EXPECT_EQ(kLogReaderNoFile, reader.Open(nullptr).code);
    // Six bytes can't hold the 36-byte header. Only the fact of an error is checked here, not
    // which one.
    EXPECT_NE(0, reader.Open(NewLogFileObject(Write({ 0, 0, 0, 1, 0, 0 }))).code);
    EXPECT_EQ(nullptr, reader.GetEntryHeader(1));
}

// A damaged log can still be read up to its damage, and nothing past it is handed out
// in its place.
TEST_F(LogReaderTest, ACutLogHandsOutTheEntriesBeforeTheCutAndNoneAfter)
{
    LogBuilder b;
    b.Opening().Saves(5);
    std::vector<uint8_t> bytes = b.Bytes();
    // One byte less leaves the fifth save with a whole head and two of its three data bytes. Even
    // so its header is not handed out below.
    bytes.resize(bytes.size() - 1);
    xBackupLogReader reader;
    ASSERT_EQ(kLogDamaged, reader.Open(NewLogFileObject(Write(bytes))).code);
    for (uint64_t k = 1; k <= 4; ++k) {
        const LogEntryHeader* h = reader.GetEntryHeader(b.first + k);
        ASSERT_NE(nullptr, h) << k;
        EXPECT_EQ(int32_t(k), h->record);
        EXPECT_EQ(3u, reader.GetEntryDataLength(b.first + k));
        EXPECT_EQ(uint8_t(k), reader.GetEntryData(b.first + k)[0]);
    }
    EXPECT_EQ(nullptr, reader.GetEntryHeader(b.first + 5)) << "the cut entry";
    EXPECT_EQ(nullptr, reader.GetEntryData(b.first + 5));
    EXPECT_EQ(0u, reader.GetEntryDataLength(b.first + 5));
}

TEST_F(LogReaderTest, TheIndexAndTheSeekReadOnlyWhatTheyMust)
{
    LogBuilder b;
    b.Opening().Saves(200).Entry(9).Entry(10).Saves(200);
    xBackupLogReader reader;
    ASSERT_EQ(0, reader.Open(NewLogFileObject(Write(b.Bytes()))).code);
    xBackupLogParser& p = *reader.Parser();
    EXPECT_EQ(400u, reader.GetEntryCount());
    // One element for the start and one for each full 128 counted entries: 400 saves pass 128, 256
    // and 384, which makes four.
    ASSERT_EQ(4u, p.Index().size());
    EXPECT_EQ(36, p.Index()[0]);
    // Element k + 1 lies right after the 128 k-th counted entry.
    const int32_t map = 24 + 2 + 32 + (2 + 30 + 2 * 66) + (2 + 30 + 66);
    const int32_t save = 24 + 3;
    EXPECT_EQ(36 + map + 128 * save, p.Index()[1]);
    EXPECT_EQ(36 + map + 256 * save + 2 * 24, p.Index()[2]) << "the flush entries lie before the 256th save";
    EXPECT_EQ(0u, p.CountedEntries()) << "positioned at the first number after opening";

    // first + 300: from element 3, then 44 counted entries.
    uint64_t before = p.EntriesRead();
    const LogEntryHeader* h = reader.GetEntryHeader(b.first + 300);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(300, h->record);
    // Index()[2] lies right after save 256, so reaching 300 takes 300 - 256 = 44 entries.
    EXPECT_EQ(44u, p.EntriesRead() - before);

    // The same number again reads nothing; the following ones one each.
    before = p.EntriesRead();
    EXPECT_EQ(300, reader.GetEntryHeader(b.first + 300)->record);
    EXPECT_EQ(before, p.EntriesRead());
    for (uint64_t k = 301; k <= 310; ++k)
        EXPECT_EQ(int32_t(k), reader.GetEntryHeader(b.first + k)->record);
    EXPECT_EQ(before + 10, p.EntriesRead());

    // Back to a multiple of 128: from the element before it, 128 entries.
    before = p.EntriesRead();
    EXPECT_EQ(256, reader.GetEntryHeader(b.first + 256)->record);
    // Index()[2] is already past save 256, so the seek has to start at Index()[1], after save 128.
    // The two flush entries between saves 200 and 201 are passed on the way but not counted in
    // EntriesRead.
    EXPECT_EQ(128u, p.EntriesRead() - before);
    // Back to the first entries, and to the number before the first entry.
    EXPECT_EQ(1, reader.GetEntryHeader(b.first + 1)->record);
    // The first number names no entry. Seeking to it is allowed and puts the parser before the
    // opening entry, which is why the header asked for next is null.
    EXPECT_EQ(0u, p.SeekToEntry(b.first));
    EXPECT_EQ(0u, p.CountedEntries());
    EXPECT_EQ(nullptr, reader.GetEntryHeader(b.first));
    EXPECT_EQ(1, reader.GetEntryHeader(b.first + 1)->record);

    // Outside the log: nothing moves.
    before = p.EntriesRead();
    EXPECT_EQ(0u, p.SeekToEntry(b.first + 401));
    EXPECT_EQ(0u, p.SeekToEntry(b.first - 1));
    EXPECT_EQ(nullptr, reader.GetEntryHeader(b.first + 401));
    EXPECT_EQ(before, p.EntriesRead());
    // Still 1, from the read of the first save above: a refused seek keeps the parser where it
    // was.
    EXPECT_EQ(1u, p.CountedEntries());
}

TEST_F(LogReaderTest, TheOpeningMapIsReadWithItsSubtable)
{
    LogBuilder b;
    b.Opening().Saves(1);
    xBackupLogParser parser(NewLogFileObject(Write(b.Bytes())));
    xBackupError e;
    parser.Open(e);
    ASSERT_EQ(0, e.code);
    EXPECT_EQ(100u, parser.FirstNumber());
    EXPECT_EQ(101u, parser.LastNumber());
    EXPECT_EQ(3u, parser.Header()[6]);
    // Reading the opening entry also fills the table map, so the map can be looked at only after
    // this call.
    const LogEntryHeader* h = parser.ReadNextEntry();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(7, h->operation);
    ASSERT_EQ(1u, parser.TableMap().size());
    const LogTableEntry& t = parser.TableMap()[0];
    EXPECT_EQ('T', t.name[1]);
    ASSERT_EQ(2u, t.fields.size());
    EXPECT_EQ(nullptr, t.fields[0].subtable);
    ASSERT_NE(nullptr, t.fields[1].subtable);
    EXPECT_EQ(1u, t.fields[1].subtable->fields.size());
    EXPECT_EQ(2, t.fields[1].subtable->fields[0].type);
    // The save is found although the opening's length field is 0, which shows that the whole map
    // was walked, subtable included.
    h = parser.ReadNextEntry();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, h->operation);
    // Two entries have been read, but the opening takes no number.
    EXPECT_EQ(1u, parser.CountedEntries());
    EXPECT_EQ(nullptr, parser.ReadNextEntry()) << "the end";
}

} // namespace
