// dBASE III files and the own typed format: header and record bytes, round trips, and
// the lengths of damaged files.
#include "tests/data/io/FormatsFixture.h"

namespace {

using namespace iotest;

// Reads from the highest byte down: 61 00 gives 0x0061, or 97. The result has 32 bits, so n is at
// most 4, and the caller keeps at + n within the string. The cast to uint8_t stops a byte above
// 0x7F from being sign-extended into the bits already gathered.
uint32_t Le(const std::string& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}
// The mirror of Le, first byte highest: 00 08 gives 8. The same limits on n and on the position
// hold.
uint32_t Be(const std::string& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}
// Writes the low n bytes of v, highest first, for n up to 8: the value 2 in four bytes is 00 00 00
// 02. Higher bytes are dropped without notice.
std::string BeBytes(uint64_t v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s.push_back(char(v >> (8 * i)));
    return s;
}
// Lowest byte first: 97 in two bytes is 61 00. Dbf uses it for its header numbers, and the
// own-format test for lengths inside little-endian records.
std::string LeBytes(uint64_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char(v >> (8 * i)));
    return s;
}

// One column as its descriptor in the file states it. The length is the width in bytes that the
// field takes in every record, whatever its type.
struct DbfField {
    const char* name;
    char type;
    uint8_t length;
    uint8_t decimals;
};

// A dBASE file of the fields and records (each record: its deletion byte and fields).
std::string Dbf(const std::vector<DbfField>& fields, const std::vector<std::string>& records, int32_t count = -1,
                int32_t recordLength = -1)
{
    // The count starts at 1 for the deletion byte that opens every record. A single field of 4
    // therefore gives a record length of 5.
    int32_t length = 1;
    for (const DbfField& f : fields)
        length += f.length;
    std::string b;
    b += char(3);
    b += char(104), b += char(3), b += char(5);
    // A negative count or record length means the true one. Passing another value makes a header
    // that contradicts the records after it, which is how the damaged files are built.
    b += LeBytes(uint32_t(count < 0 ? int32_t(records.size()) : count), 4);
    // The header length is 32 bytes, 32 more for each field and one closing byte, so one field
    // gives 65.
    b += LeBytes(32 * fields.size() + 33, 2);
    b += LeBytes(uint32_t(recordLength < 0 ? length : recordLength), 2);
    // Twelve bytes are written so far, and these twenty fill the fixed part of the header to 32.
    b += std::string(20, '\0');
    for (const DbfField& f : fields) {
        std::string name(f.name);
        // The name is cut or zero-filled to 11 bytes. With the type, 4 zeros, the length, the
        // decimals and 14 zeros, each descriptor comes to exactly 32 bytes.
        name.resize(11, '\0');
        b += name;
        b += f.type;
        b += std::string(4, '\0');
        b += char(f.length);
        b += char(f.decimals);
        b += std::string(14, '\0');
    }
    b += char(13);
    for (const std::string& r : records)
        b += r;
    // The end mark follows the last record and belongs to neither the record count nor the record
    // length.
    b += char(26);
    return b;
}

class BinaryFormatsTest : public FormatsFixture {
protected:
    // Overwrites the name in the field's descriptor as a length byte followed by the characters.
    // Nothing here checks the length, so the caller must pass a name that the descriptor has room
    // for.
    void Rename(int16_t field, const std::string& name)
    {
        uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field) + kFdName;
        d[0] = uint8_t(name.size());
        std::memcpy(d + 1, name.data(), name.size());
    }
};

TEST_F(BinaryFormatsTest, DbfHeaderFieldsAndRecordBytes)
{
    Add({ Alpha("Ann"), Real(3.5) });
    Add({ Alpha("Bob"), Real(-12.25) });
    std::string b = Export(kIEFormatDBF, { fName, fPrice });
    ASSERT_TRUE(exported);
    EXPECT_EQ(3, b[0]);
    // The date in the header is that of the run, so only the month's range can be checked.
    EXPECT_GE(b[2], 1);
    EXPECT_LE(b[2], 12);
    EXPECT_EQ(2u, Le(b, 4, 4));
    // Two fields: 32 + 2 * 32 + 1 = 97, which is also where the first record begins.
    EXPECT_EQ(97u, Le(b, 8, 2));
    EXPECT_EQ(0x61, uint8_t(b[8]));
    EXPECT_EQ(0x00, uint8_t(b[9]));
    EXPECT_EQ(1u + 20 + 16, Le(b, 10, 2));
    EXPECT_EQ(std::string(20, '\0'), b.substr(12, 20));
    // The explicit length of 12 keeps the embedded zeros, which would otherwise end the string
    // after "Name". It covers the 11 bytes of the name and the type letter.
    EXPECT_EQ(std::string("Name\0\0\0\0\0\0\0C", 12), b.substr(32, 12));
    EXPECT_EQ(20, b[32 + 16]);
    EXPECT_EQ(std::string("Price\0\0\0\0\0\0F", 12), b.substr(64, 12));
    EXPECT_EQ(16, b[64 + 16]);
    EXPECT_EQ(2, b[64 + 17]);
    EXPECT_EQ(13, b[96]);
    // The header, two records of 37 bytes (1 + 20 + 16) and the end mark: 172 bytes.
    ASSERT_EQ(97u + 2 * 37 + 1, b.size());
    EXPECT_EQ(" Ann" + std::string(17, ' ') + std::string(13, ' ') + "3.5", b.substr(97, 37));
    // The second record begins at 97 + 37, and its price lies 21 bytes in, past the deletion byte
    // and the name. Numbers are set to the right of their 16 bytes.
    EXPECT_EQ(std::string(10, ' ') + "-12.25", b.substr(97 + 37 + 21, 16));
    EXPECT_EQ(0x1A, uint8_t(b.back()));
}

TEST_F(BinaryFormatsTest, DbfValuesOfEveryKind)
{
    Rename(fName, "AVeryLongName\x8e"); // cut to 10; e-acute through the code-page table
    Add({ Alpha("\x8e" "cole"), Real(1), Integer(kIELong, -2147483647 - 1), Date(5, 3, 2004), Integer(kIEBoolean, 1),
          Integer(kIETime, 3723), Text("note"), Integer(kIELong8, -1234567890123456789LL) });
    std::vector<int16_t> all { fName, fPrice, fCount, fBorn, fActive, fAt, fNote, fBig };
    std::string b = Export(kIEFormatDBF, all);
    ASSERT_TRUE(exported);
    EXPECT_EQ(std::string("AVeryLongN\0", 11), b.substr(32, 11));
    // The type letter is byte 11 of each 32-byte descriptor. Times and texts have no type of their
    // own here and are written as characters.
    std::string types;
    for (size_t i = 0; i < all.size(); ++i)
        types += b[32 + 32 * i + 11];
    EXPECT_EQ("CFNDLCCN", types);
    // The first value of the first record: eight descriptors and 33 bytes of header make 289, and
    // one more passes the deletion byte. From here the position moves on by each column's width.
    size_t at = 32 * all.size() + 33 + 1;
    EXPECT_EQ("\x82" "cole", b.substr(at, 5));
    at += 20 + 16;
    EXPECT_EQ("-2147483648", b.substr(at, 11)); // the whole number: a long needs 11
    at += 11;
    EXPECT_EQ("20040305", b.substr(at, 8));
    at += 8;
    EXPECT_EQ("T", b.substr(at, 1));
    at += 1;
    EXPECT_EQ("01:02:03", b.substr(at, 8));
    // Steps over the 8 characters of the time and the 80 of the text column. The number after them
    // fills its 20 bytes exactly, a sign and 19 digits.
    at += 8 + 80;
    EXPECT_EQ("-1234567890123456789", b.substr(at, 20));

    Import in = Open(b, {}, MakeOSType('D', 'B', 'F', 'F'));
    ASSERT_TRUE(in.chosen);
    ASSERT_EQ(all.size(), in.Columns().size());
    EXPECT_EQ("AVeryLongN", in.Columns()[0]->name);
    std::vector<int32_t> back = Run(in, all);
    EXPECT_TRUE(imported);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ("\x8e" "cole" + std::string(15, ' '), Field(back[0], fName).bytes); // trailing spaces kept
    EXPECT_DOUBLE_EQ(1, Field(back[0], fPrice).real);
    EXPECT_EQ(-2147483647 - 1, Field(back[0], fCount).integer);
    IE_Value born = Field(back[0], fBorn);
    EXPECT_EQ(5, born.day);
    EXPECT_EQ(3, born.month);
    EXPECT_EQ(2004, born.year);
    EXPECT_EQ(1, Field(back[0], fActive).integer);
    // The time column was stored as the characters "01:02:03", and importing into a time field
    // turns them back: 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(3723, Field(back[0], fAt).integer);
    EXPECT_EQ(-1234567890123456789LL, Field(back[0], fBig).integer);
}

TEST_F(BinaryFormatsTest, DbfReadingByFieldTypeSkipsDeletedRecords)
{
    std::vector<DbfField> fields { { "NAME", 'C', 4, 0 }, { "PRICE", 'N', 6, 2 }, { "QTY", 'N', 4, 0 },
                                   { "DAY", 'D', 8, 0 }, { "OK", 'L', 1, 0 } };
    // Each record is 1 + 4 + 6 + 4 + 8 + 1 = 24 bytes. A space in the first byte marks a live
    // record and an asterisk a deleted one, so "Gone" must not be imported.
    std::string b = Dbf(fields, { " Ann   3.50  1220040305T", "*Gone  1.00   119990101F", " Bob  -2.25  -4        n" });
    Import in = Open(b);
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatDBF, in.settings->format);
    std::vector<uint8_t> kinds;
    for (IE_Field* c : in.Columns())
        kinds.push_back(c->kind);
    // Both PRICE and QTY are of type N, and the decimals decide the kind: two make it a real, none
    // a long.
    EXPECT_EQ((std::vector<uint8_t> { kIEAlpha, kIEReal, kIELong, kIEDate, kIEBoolean }), kinds);
    std::vector<int32_t> back = Run(in, { fName, fPrice, fCount, fBorn, fActive });
    EXPECT_TRUE(imported);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("Ann ", Field(back[0], fName).bytes);
    EXPECT_DOUBLE_EQ(3.5, Field(back[0], fPrice).real);
    EXPECT_EQ(12, Field(back[0], fCount).integer);
    EXPECT_EQ(2004, Field(back[0], fBorn).year);
    EXPECT_EQ(1, Field(back[0], fActive).integer);
    EXPECT_EQ("Bob ", Field(back[1], fName).bytes);
    EXPECT_EQ(-4, Field(back[1], fCount).integer);
    // Eight spaces in the date column read as an empty date and not as damage. The small "n" in
    // the next column reads as false.
    EXPECT_EQ(0, Field(back[1], fBorn).year);
    EXPECT_EQ(0, Field(back[1], fActive).integer);
}

TEST_F(BinaryFormatsTest, DbfLengthsThatDoNotFit)
{
    std::vector<DbfField> fields { { "NAME", 'C', 4, 0 } };
    // A header longer than the file is not a dBASE file.
    std::string tooLong = Dbf(fields, {});
    // Lowest byte first, FF 7F claims a header of 32767 bytes in a file that has 66.
    tooLong[8] = char(0xFF), tooLong[9] = char(0x7F);
    EXPECT_FALSE(Open(tooLong, {}, MakeOSType('D', 'B', 'F', 'F')).chosen);
    // Opened by its name, the refusal names the file whole, its extension with it.
    {
        // Emptied first, so that the count of one below covers this opening alone.
        IEReports().clear();
        const std::string path = Path("clients.dbf");
        WriteFile(path, tooLong);
        IE_Settings s;
        s.table = table;
        EXPECT_FALSE(s.OpenImportFile(std::make_unique<VFile>(path.c_str()), false));
        ASSERT_EQ(1u, IEReports().size());
        EXPECT_EQ(kIEErrorOpen, IEReports()[0].kind);
        EXPECT_EQ(3, IEReports()[0].fileError);
        EXPECT_EQ("The file is not of a format that can be imported. " + path, IEReports()[0].message);
        EXPECT_EQ(nullptr, s.InputStream()) << "the file is closed again";
    }

    // The first file gives 3 as its record length where the deletion byte and the name need 5, so
    // nothing can be read. The second is cut at byte 73: header 65, one whole record of 5, and 3
    // bytes of the next, so one record is kept.
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    } cases[] = {
        { "fields longer than the record length", Dbf(fields, { " Ann " }, -1, 3), 0 },
        { "the file ends inside a record", Dbf(fields, { " Ann ", " Bob " }).substr(0, 33 + 32 + 5 + 3), 1 },
    };
    for (const Case& c : cases) {
        IEReports().clear();
        Import in = Open(c.bytes, {}, MakeOSType('D', 'B', 'F', 'F'));
        // Both files pass as dBASE when opened. The damage is met only in the run, which fails yet
        // leaves the records saved before it.
        ASSERT_TRUE(in.chosen) << c.what;
        std::vector<int32_t> back = Run(in, { fName });
        EXPECT_FALSE(imported) << c.what;
        EXPECT_EQ(c.records, back.size()) << c.what;
        ASSERT_FALSE(IEReports().empty()) << c.what;
        EXPECT_EQ(kIEErrorDamaged, IEReports().back().kind) << c.what;
    }
}

// Stops the run with a last-error code after its second record.
class FailingDbf : public DBF_IE {
public:
    using DBF_IE::DBF_IE;
    // The base class writes first and the count is looked at afterwards, so the second record is
    // already in the file when the error is set. The result returned is still the base's own,
    // which leaves the pending error as the only cause of the stop.
    bool WriteRecord(int32_t index) override
    {
        bool ok = DBF_IE::WriteRecord(index);
        if (recordsWritten == 2)
            CurrentEngineProcess().pendingError = -108;
        return ok;
    }
};

TEST_F(BinaryFormatsTest, AStoppedDbfExportCountsTheRecordsItWrote)
{
    Add({ Alpha("Ann") });
    Add({ Alpha("Bob") });
    Add({ Alpha("Cy") });
    IE_Settings s;
    s.table = table;
    s.format = kIEFormatDBF;
    std::string path = Path("stopped.dbf");
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    s.SetEngine(std::make_unique<FailingDbf>(&s));
    s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fName, {} }),
                                                        s.Engine()));
    EXPECT_FALSE(s.Engine()->Export());
    // The pending error belongs to the process and not to this export, so it is cleared before the
    // import below runs in the same process.
    CurrentEngineProcess().pendingError = 0;
    std::string b = ReadFile(path);
    EXPECT_EQ(2u, Le(b, 4, 4));
    // The header's 65 bytes and two records of 21, with no end mark after them. The header counts
    // 2 although three records were selected, and the file can still be imported.
    EXPECT_EQ(65u + 2 * 21, b.size());
    Import in = Open(b, {}, MakeOSType('D', 'B', 'F', 'F'));
    std::vector<int32_t> back = Run(in, { fName });
    EXPECT_TRUE(imported);
    EXPECT_EQ(2u, back.size());
}

TEST_F(BinaryFormatsTest, TheShippedCodePageTableAndItsInverse)
{
    std::array<uint8_t, 256> out {}, in {};
    ASSERT_NE(nullptr, TbResourceGet(MakeOSType('C', 'F', 'L', 'T'), 431)) << "'CFLT' 431 is shipped";
    EnsureImportCharTable(out, in);
    // Each pair is checked in both directions. 0x8E stands on both sides: written out it becomes
    // 0x82, while read in it gives 0x80, so a table used the wrong way round would fail.
    struct Case {
        uint8_t mac, dos;
    } cases[] = { { 'A', 'A' }, { 0, 0 }, { 0x8E, 0x82 }, { 0x80, 0x8E }, { 0x9F, 0x81 }, { 0xA7, 0xE1 } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dos, out[c.mac]) << int(c.mac);
        EXPECT_EQ(c.mac, in[c.dos]) << int(c.dos);
    }
    // A letter the code page lacks is written "?", and "?" reads back as itself.
    EXPECT_EQ('?', out[0xAD]);
    EXPECT_EQ('?', in['?']);
    // A byte that is nobody's image reads as itself.
    EXPECT_EQ(0xB0, in[0xB0]);
}

TEST_F(BinaryFormatsTest, OwnFormatHeaderAndRoundTrip)
{
    // A name of 31 characters must survive whole here, where the dBASE header cuts names to 10.
    std::string name31(31, 'n');
    Rename(fNote, name31);
    Add({ Alpha("Ann"), Real(3.5), Integer(kIELong, -7), Date(5, 3, 2004), Integer(kIEBoolean, 1),
          Integer(kIETime, 3723), Text(std::string(1000, 't')), Integer(kIELong8, 1LL << 40) });
    Add({ Alpha("Bob") });
    std::vector<int16_t> all { fName, fPrice, fCount, fBorn, fActive, fAt, fNote, fBig };
    std::string b = Export(kIEFormat7Q, all);
    ASSERT_TRUE(exported);
    EXPECT_EQ("7QIE", b.substr(0, 4));
    EXPECT_EQ(std::string("\x00\x01\x00\x01", 4), b.substr(8, 4));
    // Byte 12 tells the order of the bytes inside the values, 1 for lowest first. The header's own
    // numbers are highest first either way, which is why Be reads the counts below.
    EXPECT_EQ(1, b[12]);
    EXPECT_EQ(0, b[13]);
    EXPECT_EQ(2u, Be(b, 14, 4));
    EXPECT_EQ(8u, Be(b, 18, 2));
    // A column is a length byte, the name and its kind in two bytes. The seven bytes here end with
    // kind 0, the alpha.
    EXPECT_EQ(std::string("\x04Name\x00\x00", 7), b.substr(20, 7));
    EXPECT_NE(std::string::npos, b.find(char(31) + name31 + std::string("\x00\x02", 2)));

    Import in = Open(b);
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormat7Q, in.settings->format);
    ASSERT_EQ(all.size(), in.Columns().size());
    EXPECT_EQ(name31, in.Columns()[6]->name);
    std::vector<uint8_t> kinds;
    for (IE_Field* c : in.Columns())
        kinds.push_back(c->kind);
    // Every kind comes back as it was written, time, text and 8-byte long included, which the
    // dBASE columns cannot do.
    EXPECT_EQ((std::vector<uint8_t> { kIEAlpha, kIEReal, kIELong, kIEDate, kIEBoolean, kIETime, kIEText, kIELong8 }),
              kinds);
    std::vector<int32_t> back = Run(in, all);
    EXPECT_TRUE(imported);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("Ann", Field(back[0], fName).bytes);
    EXPECT_DOUBLE_EQ(3.5, Field(back[0], fPrice).real);
    EXPECT_EQ(-7, Field(back[0], fCount).integer);
    EXPECT_EQ(2004, Field(back[0], fBorn).year);
    EXPECT_EQ(3, Field(back[0], fBorn).month);
    EXPECT_EQ(1, Field(back[0], fActive).integer);
    EXPECT_EQ(3723, Field(back[0], fAt).integer);
    // All 1000 characters return, since values carry their length and are not cut to a column's
    // width.
    EXPECT_EQ(std::string(1000, 't'), Field(back[0], fNote).bytes);
    EXPECT_EQ(1LL << 40, Field(back[0], fBig).integer);
    // No spaces follow the name, unlike the same field read back from a dBASE file.
    EXPECT_EQ("Bob", Field(back[1], fName).bytes);
}

TEST_F(BinaryFormatsTest, OwnFormatOfNoRecordsAndOfBigEndianValues)
{
    SetSelectionSize(table, 0);
    std::string empty = Export(kIEFormat7Q, { fName, fPrice });
    ASSERT_TRUE(exported);
    EXPECT_EQ(0u, Be(empty, 14, 4));
    Import none = Open(empty);
    ASSERT_TRUE(none.chosen);
    EXPECT_EQ(2u, none.Columns().size());
    EXPECT_TRUE(Run(none, { fName, fPrice }).empty());

    // Value order 0: every value's bytes are big-endian.
    double r = 2.75;
    uint64_t bits = 0;
    // Copying the bits lets BeBytes write the real highest byte first: 2.75 becomes 40 06 and six
    // zeros.
    std::memcpy(&bits, &r, 8);
    // Each value opens with a byte for its kind, and an alpha adds a four-byte length before its
    // characters. The record is 9 + 5 + 7 = 21 bytes, and that length is written in front of it.
    std::string values = std::string(1, char(kIEReal)) + BeBytes(bits, 8) + std::string(1, char(kIELong))
        + BeBytes(uint32_t(-5), 4) + std::string(1, char(kIEAlpha)) + BeBytes(2, 4) + "Hi";
    std::string b = "7QIE" + BeBytes(1800, 4) + BeBytes(0x00010001, 4) + std::string(2, '\0') + BeBytes(1, 4)
        + BeBytes(3, 2) + "\x01p" + BeBytes(kIEReal, 2) + "\x01q" + BeBytes(kIELong, 2) + "\x01s"
        + BeBytes(kIEAlpha, 2) + BeBytes(values.size(), 4) + values;
    Import in = Open(b);
    ASSERT_TRUE(in.chosen);
    // Columns are bound by position, so p, q and s of the file go to the price, the count and the
    // name.
    std::vector<int32_t> back = Run(in, { fPrice, fCount, fName });
    EXPECT_TRUE(imported);
    ASSERT_EQ(1u, back.size());
    EXPECT_DOUBLE_EQ(2.75, Field(back[0], fPrice).real);
    EXPECT_EQ(-5, Field(back[0], fCount).integer);
    EXPECT_EQ("Hi", Field(back[0], fName).bytes);
}

TEST_F(BinaryFormatsTest, OwnFormatLengthsThatOverrun)
{
    // Builds a file with one alpha column whose values are lowest byte first. The record count is
    // given apart from the records, so the two can disagree.
    auto file = [](uint32_t count, const std::string& records) {
        return "7QIE" + BeBytes(1800, 4) + BeBytes(0x00010001, 4) + std::string(1, '\1') + std::string(1, '\0')
            + BeBytes(count, 4) + BeBytes(1, 2) + "\x01s" + BeBytes(kIEAlpha, 2) + records;
    };
    // A whole record of 7 bytes: the kind, a length of 2 in four bytes, and "ab".
    std::string one = std::string(1, char(kIEAlpha)) + LeBytes(2, 4) + "ab";
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    } cases[] = {
        { "a record length past the file", file(2, BeBytes(one.size(), 4) + one + BeBytes(1000000, 4) + one), 1 },
        { "a value longer than its record",
          file(1, BeBytes(7, 4) + std::string(1, char(kIEAlpha)) + LeBytes(500, 4) + "ab"), 0 },
        { "more records than the file can hold", file(100000, BeBytes(one.size(), 4) + one), 0 },
    };
    // The first file keeps its good record and fails on the next, which claims 1000000 bytes. In
    // the second, a value of 500 bytes lies in a record of 7. The third saves nothing although its
    // single record is whole, because its count of 100000 is refused before that record is saved.
    for (const Case& c : cases) {
        IEReports().clear();
        Import in = Open(c.bytes);
        ASSERT_TRUE(in.chosen) << c.what;
        std::vector<int32_t> back = Run(in, { fName });
        EXPECT_FALSE(imported) << c.what;
        EXPECT_EQ(c.records, back.size()) << c.what;
        ASSERT_FALSE(IEReports().empty()) << c.what;
        EXPECT_EQ(kIEErrorDamaged, IEReports().back().kind) << c.what;
    }
}

} // namespace
