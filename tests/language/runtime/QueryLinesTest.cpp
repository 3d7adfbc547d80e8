// Query lines on a database the program opened: the query file's bytes and their way
// back in a new read, damaged files refused, the index plan, and every query finding
// the same records through indexes as by reading the records.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CachePurge.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/Transactions.h"
#include "host/Files.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryExecution.h"
#include "language/runtime/QueryLines.h"
#include "support/data/RealConversions.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// F long indexed, A alpha indexed, R real indexed, G long without index, D date indexed.
class QueryLinesTest : public DatabaseRunFixture {
protected:
    void MakeQueryStructure()
    {
        // The order fixes the field numbers used throughout the tests: F is 1, A is 2, R is 3, G
        // is 4 and D is 5. Moving an entry changes the meaning of the query lines and of
        // AddRecord.
        MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed },
                        { "A", kFieldAlpha, 20, kFieldFlagIndexed },
                        { "R", kFieldRealValue, 0, kFieldFlagIndexed },
                        { "G", kFieldLongValue, 0, 0 },
                        { "D", kFieldDateValue, 0, kFieldFlagIndexed } });
    }
    // Runs a body with the engine and the language runtime started. Bodies store their findings in
    // variables of the test, which are mostly checked after the run. A failed ASSERT inside a body
    // returns from the body alone, so the clean-up behind it still happens.
    void RunWithLanguage(std::function<void()> body)
    {
        Run(
            [&] {
                body();
                // The loaded record of table 1 is let go before the flush is requested, so no
                // record image is still held at the end of the run.
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }
};

struct Rec {
    int32_t f;
    const char* a;
    double r;
    int32_t g;
    int16_t day, month, year;
};

// Writes a record field by field into the image of a new record, bypassing the language, then
// saves it. Record numbers follow the order of the calls from 0, which is why the expected results
// can name positions in kRecords.
void AddRecord(const Rec& rec)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    Handle image = TableState(1).image;
    ASSERT_TRUE(SetRecordFieldBytes(image, 1, &rec.f, 4));
    // A Pascal string: the length byte, then the characters, passed on as length + 1 bytes. The
    // buffer allows 31 characters, while the field itself is declared with 20.
    uint8_t a[32] = { uint8_t(std::strlen(rec.a)) };
    std::memcpy(a + 1, rec.a, a[0]);
    ASSERT_TRUE(SetRecordFieldBytes(image, 2, a, a[0] + 1));
    uint8_t be[10], le[10];
    DoubleToExtended(rec.r, be);
    // DoubleToExtended delivers its ten bytes big-endian; the record image takes them in the
    // opposite order.
    std::reverse_copy(be, be + 10, le);
    ASSERT_TRUE(SetRecordFieldBytes(image, 3, le, 10));
    ASSERT_TRUE(SetRecordFieldBytes(image, 4, &rec.g, 4));
    const int16_t date[3] = { rec.day, rec.month, rec.year };
    ASSERT_TRUE(SetRecordFieldBytes(image, 5, date, 6));
    // The bytes went straight into the image, so the record is marked as changed by hand before it
    // is saved.
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

QueryLine Line(int16_t field, uint8_t comparison, const LanguageValueRecord& value, uint8_t connector = kQueryAnd)
{
    QueryLine line;
    line.field = field;
    line.comparison = comparison;
    line.connector = connector;
    SetQueryLineValue(line, value);
    return line;
}

// Gives the first line the connector it must have, whatever Line put there, and keeps one path
// entry per line, so paths and lines stay parallel. An empty list is allowed and stays empty.
QueryLineSet Lines(std::vector<QueryLine> lines)
{
    QueryLineSet set;
    set.lines = std::move(lines);
    if (!set.lines.empty())
        set.lines[0].connector = kQueryFirst;
    set.paths.resize(set.lines.size());
    return set;
}

// The values sit on the edges: the largest and smallest long, reals near the ends of the range,
// and 0.1 beside 0.1000000001, which count as equal. "banana" and "Banana" differ only in case.
// Changing a value or the order shifts the expected record numbers in many tests below.
const std::vector<Rec> kRecords = {
    { 10, "apple", 0.1, 5, 1, 1, 2000 },
    { 15, "apricot", 2.5, 9, 15, 6, 2010 },
    { 20, "banana", -3.0, 5, 31, 12, 1999 },
    { std::numeric_limits<int32_t>::max(), "cherry", 1e300, 1, 2, 2, 2020 },
    { std::numeric_limits<int32_t>::min(), "apple pie", -1e300, 2, 1, 1, 2000 },
    { 5, "Banana", 0.1000000001, 7, 29, 2, 2024 },
};

// Runs each query three ways: through indexes, by reading cached records, and by reading records
// after they left the cache. The expected list is the same for the three, so a difference points
// at the road that went wrong.
TEST_F(QueryLinesTest, IndexesAndRecordReadingFindTheSameRecords)
{
    MakeQueryStructure();
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    struct Row {
        const char* what;
        // A function and not a finished set, because planning reorders the lines of the set it
        // gets. Each run therefore builds its own.
        std::function<QueryLineSet()> lines;
        std::vector<int32_t> expected;
    };
    // Two rows traced: "real greater" than 0.1 leaves out record 5, whose 0.1000000001 counts as
    // equal, and finds 1 and 3. "except" takes the records with G below 9, which are 0, 2, 3, 4
    // and 5, and removes record 2, where F is 20. The rows at the largest and smallest long guard
    // against a bound that is moved by one and wraps, which would find everything instead of
    // nothing.
    const std::vector<Row> rows = {
        { "long equal", [] { return Lines({ Line(1, kQueryEqual, MakeLong(15)) }); }, { 1 } },
        { "long greater than the largest but one", [&] { return Lines({ Line(1, kQueryGreater, MakeLong(big - 1)) }); }, { 3 } },
        { "long greater than the largest", [&] { return Lines({ Line(1, kQueryGreater, MakeLong(big)) }); }, {} },
        { "long less or equal the smallest", [&] { return Lines({ Line(1, kQueryLessOrEqual, MakeLong(small)) }); }, { 4 } },
        { "long less than the smallest", [&] { return Lines({ Line(1, kQueryLess, MakeLong(small)) }); }, {} },
        { "a range of two lines",
          [] { return Lines({ Line(1, kQueryGreaterOrEqual, MakeLong(10)), Line(1, kQueryLessOrEqual, MakeLong(20)) }); },
          { 0, 1, 2 } },
        { "an open range", [] { return Lines({ Line(1, kQueryGreater, MakeLong(10)), Line(1, kQueryLess, MakeLong(20)) }); }, { 1 } },
        { "not equal", [] { return Lines({ Line(1, kQueryNotEqual, MakeLong(10)) }); }, { 1, 2, 3, 4, 5 } },
        { "real greater than itself finds nothing equal",
          [] { return Lines({ Line(3, kQueryGreater, MakeReal(0.1)) }); }, { 1, 3 } },
        { "real equal within the epsilon", [] { return Lines({ Line(3, kQueryEqual, MakeReal(0.1)) }); }, { 0, 5 } },
        { "real extremes", [] { return Lines({ Line(3, kQueryLess, MakeReal(-1e299)) }); }, { 4 } },
        { "alpha with a trailing wildcard", [] { return Lines({ Line(2, kQueryEqual, MakeAlpha(PString("ap@"))) }); }, { 0, 1, 4 } },
        { "alpha contains", [] { return Lines({ Line(2, kQueryContains, MakeAlpha(PString("an"))) }); }, { 2, 5 } },
        { "alpha does not contain", [] { return Lines({ Line(2, kQueryNotContains, MakeAlpha(PString("an"))) }); }, { 0, 1, 3, 4 } },
        { "alpha greater or equal", [] { return Lines({ Line(2, kQueryGreaterOrEqual, MakeAlpha(PString("b"))) }); }, { 2, 3, 5 } },
        { "date after", [] { return Lines({ Line(5, kQueryGreater, MakeDate(1, 1, 2000)) }); }, { 1, 3, 5 } },
        { "or of two indexed lines",
          [] { return Lines({ Line(1, kQueryEqual, MakeLong(10)), Line(1, kQueryEqual, MakeLong(20), kQueryOr) }); },
          { 0, 2 } },
        { "or with a line without index",
          [] { return Lines({ Line(1, kQueryEqual, MakeLong(10)), Line(4, kQueryEqual, MakeLong(7), kQueryOr) }); },
          { 0, 5 } },
        { "and with the unindexed line first",
          [] { return Lines({ Line(4, kQueryEqual, MakeLong(5)), Line(1, kQueryGreater, MakeLong(10)) }); }, { 2 } },
        { "except",
          [] { return Lines({ Line(4, kQueryLess, MakeLong(9)), Line(1, kQueryEqual, MakeLong(20), kQueryExcept) }); },
          { 0, 3, 4, 5 } },
        { "an undefined value matches nothing", [] { return Lines({ Line(1, kQueryEqual, MakeUndefined()) }); }, {} },
    };
    std::vector<std::vector<int32_t>> indexed, scanned, scannedFromFile;
    bool purged = false;
    RunWithLanguage([&] {
        for (const Rec& rec : kRecords)
            AddRecord(rec);
        for (const Row& row : rows) {
            for (bool noIndex : { false, true }) {
                QueryLineSet set = row.lines();
                QueryOptions options;
                options.noIndex = noIndex;
                ExecuteQuery(1, set, options);
                (noIndex ? scanned : indexed).push_back(SelectionRecords(1));
            }
        }
        // Once the records left the cache, reading them decides from the data file.
        VCacheManager manager;
        // Flushed before the purge, so the saved records are in the data file when their cached
        // copies go.
        FlushCache(&manager);
        int32_t freed = 0;
        PurgeTableRecords(1, 100, INT32_MAX, &freed);
        // Samples the first and the last record. Were they still cached, the third pass would
        // repeat the second and prove nothing about the file.
        purged = !RecordIsCached(0, 1) && !RecordIsCached(5, 1);
        for (const Row& row : rows) {
            QueryLineSet set = row.lines();
            QueryOptions options;
            options.noIndex = true;
            ExecuteQuery(1, set, options);
            scannedFromFile.push_back(SelectionRecords(1));
        }
    });
    EXPECT_TRUE(purged);
    // The loop below indexes these vectors by row, so a body that stopped early must end the test
    // here and not read past their end.
    ASSERT_EQ(indexed.size(), rows.size());
    ASSERT_EQ(scannedFromFile.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(indexed[i], rows[i].expected) << rows[i].what << " (indexes)";
        EXPECT_EQ(scanned[i], rows[i].expected) << rows[i].what << " (records)";
        EXPECT_EQ(scannedFromFile[i], rows[i].expected) << rows[i].what << " (records read from the file)";
    }
}

// The returned number tells how many lines at the front of the reordered set can be answered from
// indexes; the lines behind them need the records. Only the field numbers are compared, which is
// enough to see the new order.
TEST_F(QueryLinesTest, ThePlanPutsIndexedLinesFirstAndKnowsWhenOrForbidsIndexes)
{
    MakeQueryStructure();
    struct Row {
        const char* what;
        std::vector<QueryLine> lines;
        int32_t prefix;
        std::vector<int16_t> order; // fields after planning
    };
    // In the first row the fields 4, 1, 4, 2 become 1, 2, 4, 4, with both groups keeping their
    // inner order. An Or cannot be moved in front of an unindexed line: the records matching that
    // line alone would be missing from the index result, so the plan gives 0 and leaves the order
    // alone. In the last row 1, 2, 1 becomes 1, 1, 2, which brings the lower and upper bound of
    // one field together.
    const std::vector<Row> rows = {
        { "indexed lines move before the others",
          { Line(4, kQueryEqual, MakeLong(1)), Line(1, kQueryEqual, MakeLong(1)), Line(4, kQueryLess, MakeLong(1)),
            Line(2, kQueryEqual, MakeAlpha(PString("x"))) },
          2, { 1, 2, 4, 4 } },
        { "an or after a line without index uses no index",
          { Line(4, kQueryEqual, MakeLong(1)), Line(1, kQueryEqual, MakeLong(1), kQueryOr) }, 0, { 4, 1 } },
        { "an or-group of indexed lines", { Line(1, kQueryEqual, MakeLong(1)), Line(2, kQueryEqual, MakeAlpha(PString("x")), kQueryOr) }, 2, { 1, 2 } },
        { "a leading wildcard cannot use the index", { Line(2, kQueryEqual, MakeAlpha(PString("@x"))) }, 0, { 2 } },
        { "both ends wildcard with equal uses it", { Line(2, kQueryEqual, MakeAlpha(PString("@x@"))) }, 1, { 2 } },
        { "contains a wildcard cannot use it", { Line(2, kQueryContains, MakeAlpha(PString("x@"))) }, 0, { 2 } },
        { "range halves side by side",
          { Line(1, kQueryGreater, MakeLong(1)), Line(2, kQueryEqual, MakeAlpha(PString("x"))), Line(1, kQueryLess, MakeLong(9)) },
          3, { 1, 1, 2 } },
    };
    std::vector<int32_t> prefixes;
    std::vector<std::vector<int16_t>> orders;
    RunWithLanguage([&] {
        for (const Row& row : rows) {
            // The set is planned in place, so the order is read from the same set afterwards.
            QueryLineSet set = Lines(row.lines);
            prefixes.push_back(PlanIndexedQueryLines(set, 1, false));
            std::vector<int16_t> order;
            for (const QueryLine& l : set.lines)
                order.push_back(l.field);
            orders.push_back(order);
            QueryLineSet none = Lines(row.lines);
            // With the last argument true the plan must give up indexes for lines that could use
            // them; a fresh set is used because the first one is already reordered.
            EXPECT_EQ(PlanIndexedQueryLines(none, 1, true), 0) << row.what;
        }
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(prefixes[i], rows[i].prefix) << rows[i].what;
        EXPECT_EQ(orders[i], rows[i].order) << rows[i].what;
    }
}

// Checks the byte layout and the round trip. The file is a 16-bit count, then 96 bytes for each
// line, then 12 bytes of path entry for each line, so six lines take 2 + 6 * 108 = 650 bytes. The
// path entries stand together behind the last line and are not mixed with the lines.
TEST_F(QueryLinesTest, AQueryFileHoldsBigEndianLinesAndReadsBackInANewRead)
{
    MakeQueryStructure();
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "saved.query").string();
    std::vector<uint8_t> bytes;
    QueryLineSet back;
    int16_t saved = -1, loaded = -1;
    // The structure has five fields, so 99 names none of them. Such a line must survive saving and
    // loading without a change to its value.
    QueryLine outside = Line(99, kQueryEqual, MakeLong(0x01020304));
    RunWithLanguage([&] {
        QueryLineSet set = Lines({ Line(3, kQueryEqual, MakeReal(0.1)), Line(1, kQueryGreater, MakeLong(0x01020304)),
                                   Line(5, kQueryLess, MakeDate(2, 3, 2004)), Line(2, kQueryContains, MakeAlpha(PString("pie"))),
                                   outside, Line(1, kQueryEqual, MakeLong8(int64_t(0x0102030405060708)), kQueryOr) });
        set.paths[1].levels = 0;
        bytes = EncodeQueryFile(set, 1);
        saved = SaveQueryFile(path, set, 1);
        std::filesystem::resize_file(path, bytes.size()); // no trailing bytes either
        loaded = LoadQueryFile(path, 1, back);
        // Must hold before the loop, which reads both sets with the same index.
        ASSERT_EQ(back.lines.size(), set.lines.size());
        for (size_t i = 0; i < set.lines.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&back.lines[i], &set.lines[i], sizeof(QueryLine))) << "line " << i;
        EXPECT_EQ(QueryValueToText(back.lines[3]), "pie");
        // The program's file types know the query file.
        uint8_t ext[256] = {}, description[256] = {};
        ASSERT_TRUE(FileTypeExtension(kQueryFileType, ext, description));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ext + 1), ext[0]), "qry");
    });
    uint32_t type = 0, creator = 0;
    // Gives 0 or an error number. The file type can be checked only where the file system keeps
    // such attributes, so a lack of support is accepted and other errors fail the test.
    const int afp = HostReadAfpInfo(path, type, creator);
    if (afp == 0) {
        EXPECT_EQ(type, kQueryFileType);
        EXPECT_EQ(creator, kQueryFileCreator);
    } else {
        EXPECT_TRUE(afp == ENOTSUP || afp == EOPNOTSUPP) << "only a file system without extended attributes";
    }
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(loaded, 0);
    ASSERT_EQ(bytes.size(), size_t(2 + 6 * 108));
    EXPECT_EQ(TbReadBE16(bytes.data()), 6);
    // Offsets within a line, as used below: the field number at 0, the value type at 6, the value
    // at 8 and the connector at 92.
    const uint8_t* l0 = bytes.data() + 2;
    EXPECT_EQ(TbReadBE16(l0), 3) << "field big-endian";
    uint8_t extended[10];
    DoubleToExtended(0.1, extended);
    EXPECT_EQ(0, std::memcmp(l0 + 8, extended, 10)) << "the real as a big-endian extended";
    // The value of the second line, at 2 + 96 + 8 = 106.
    EXPECT_EQ(TbReadBE32(bytes.data() + 2 + 96 + 8), 0x01020304u);
    // The third line's value starts at 2 + 192 + 8 = 202 and holds day, month and year, two bytes
    // each and swapped one by one; the year is therefore at + 4.
    const uint8_t* date = bytes.data() + 2 + 2 * 96 + 8;
    EXPECT_EQ(TbReadBE16(date), 2);
    EXPECT_EQ(TbReadBE16(date + 4), 2004);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 2 + 3 * 96 + 8, "\x03pie", 4)) << "alpha as it is";
    int32_t kept;
    // Copied in host order on purpose: the value of this line was not swapped, unlike the same
    // number in the second line, which is read big-endian.
    std::memcpy(&kept, bytes.data() + 2 + 4 * 96 + 8, 4);
    EXPECT_EQ(kept, 0x01020304) << "a line outside the structure keeps its value bytes";
    // Field 1 is a long, yet eight bytes are swapped here, so the width follows the type of the
    // value and not that of the field.
    EXPECT_EQ(TbReadBE64(bytes.data() + 2 + 5 * 96 + 8), 0x0102030405060708u);
    EXPECT_EQ(bytes[2 + 5 * 96 + 92], kQueryOr);
}

TEST_F(QueryLinesTest, ADamagedQueryFileIsRefusedOrMendedAndNothingIsHalfRead)
{
    // Builds the bytes of a query file whose count and real number of lines are chosen separately,
    // so the two can disagree. The lines are zero apart from an undefined value type, and damage
    // may then alter single bytes.
    auto file = [](int16_t count, size_t lines, std::function<void(std::vector<uint8_t>&)> damage) {
        std::vector<uint8_t> b(2 + lines * 108, 0);
        TbWriteBE16(b.data(), uint16_t(count));
        for (size_t i = 0; i < lines; ++i)
            b[2 + i * 96 + 6] = kLvUndefined;
        if (damage)
            damage(b);
        return b;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
        size_t lines;
    };
    // The file with count 2 and one line has 110 bytes where 218 are needed. The next row has 109
    // of its 110 bytes, so a single missing byte in the path entries is enough to refuse the file.
    // A count of 0 is a valid, empty query.
    const std::vector<Row> rows = {
        { "empty", {}, kQueryFileReadError, 0 },
        { "negative count", file(-1, 0, nullptr), kQueryFileReadError, 0 },
        { "lines cut short", file(2, 1, nullptr), kQueryFileReadError, 0 },
        { "path entries cut short", [&] { auto b = file(1, 1, nullptr); b.resize(b.size() - 1); return b; }(), kQueryFileReadError, 0 },
        { "no lines", file(0, 0, nullptr), 0, 0 },
        { "a whole line", file(1, 1, nullptr), 0, 1 },
    };
    for (const Row& row : rows) {
        QueryLineSet set;
        // Starts with three old lines. A refused file has to leave none of them, and a good one
        // must replace them rather than add to them.
        set.lines.resize(3);
        EXPECT_EQ(DecodeQueryFile(row.bytes, 1, set), row.error) << row.what;
        EXPECT_EQ(set.lines.size(), row.lines) << row.what;
    }
    // Mended on reading: an unknown type, an alpha length beyond 80, too many levels.
    std::vector<uint8_t> b = file(2, 2, [](std::vector<uint8_t>& b) {
        // The damaged places in turn: the type of the first line, the type and the length byte of
        // the second, and the level count of the first path entry, which lies behind both lines at
        // 2 + 192.
        b[2 + 6] = 77;
        b[2 + 96 + 6] = kLvAlpha;
        b[2 + 96 + 8] = 200;
        TbWriteBE16(b.data() + 2 + 2 * 96, 9);
    });
    QueryLineSet set;
    ASSERT_EQ(DecodeQueryFile(b, 1, set), 0);
    // Damage inside a line does not refuse the file. The unknown type becomes undefined, the
    // length 200 is cut to 80, and 9 levels are reduced to the maximum, so later code can rely on
    // these ranges.
    EXPECT_EQ(set.lines[0].type, kLvUndefined);
    EXPECT_EQ(set.lines[1].payload[0], 80);
    EXPECT_EQ(set.paths[0].levels, kQueryMaxLevels);
    // A path that cannot be opened comes back as an error code in both directions.
    EXPECT_EQ(LoadQueryFile("/nonexistent/dir/q", 1, set), kQueryFileReadError);
    EXPECT_EQ(SaveQueryFile("/nonexistent/dir/q", set, 1), kQueryFileWriteError);
}

// Converts text to a value and back. The line takes the requested type even when that type is
// unknown, as with 200; there is then no value to show and the text comes back empty.
TEST_F(QueryLinesTest, TypedTextBecomesTheLineValue)
{
    MakeQueryStructure();
    struct Row {
        const char* text;
        uint8_t type;
        std::string shown;
    };
    const std::vector<Row> rows = {
        { "12", kLvLong, "12" },
        { "-7", kLvInteger, "-7" },
        { "9223372036854775807", kLvLong8, "9223372036854775807" },
        { "an apple", kLvAlpha, "an apple" },
        { "x", 200, "" },
    };
    RunWithLanguage([&] {
        for (const Row& row : rows) {
            QueryLine line;
            TextToQueryValue(PString(row.text), row.type, line);
            EXPECT_EQ(line.type, row.type) << row.text;
            EXPECT_EQ(QueryValueToText(line), row.shown) << row.text;
        }
        QueryLine longText;
        TextToQueryValue(PString(std::string(100, 'z')), kLvText, longText);
        // The first payload byte is the length of the text, so this shows that 100 characters are
        // cut to the limit and not refused.
        EXPECT_EQ(longText.payload[0], kQueryTextLimit);
    });
}

// An entry may begin with a comparison sign, and without one it means equal; "#" stands for not
// equal. With ">=10" and "5" the first line leaves records 0, 1, 2 and 3, and G equal to 5 narrows
// them to 0 and 2.
TEST_F(QueryLinesTest, QueryByFormEntriesChooseTheComparisonAndJoinByAnd)
{
    MakeQueryStructure();
    struct Row {
        std::string f, g;
        std::vector<int32_t> expected;
    };
    const std::vector<Row> rows = {
        { "15", "", { 1 } },
        { ">=15", "", { 1, 2, 3 } },
        { ">15", "", { 2, 3 } },
        { "#15", "", { 0, 2, 3, 4, 5 } },
        { "<=10", "", { 0, 4, 5 } },
        { "<10", "", { 4, 5 } },
        { "=20", "", { 2 } },
        { ">=10", "5", { 0, 2 } },
        { "", "<5", { 3, 4 } },
    };
    std::vector<std::vector<int32_t>> found;
    bool empty = true, boolean = false;
    RunWithLanguage([&] {
        for (const Rec& rec : kRecords)
            AddRecord(rec);
        for (const Row& row : rows) {
            QueryLineSet set;
            QueryLine line;
            // An empty entry adds no line. Whether the set is still empty decides the connector,
            // so when F is left blank the line for G becomes the first one instead of joining a
            // line that does not exist.
            if (QueryLineFromFormEntry(1, kLvLong, row.f, set.lines.empty(), line))
                set.lines.push_back(line);
            if (QueryLineFromFormEntry(4, kLvLong, row.g, set.lines.empty(), line))
                set.lines.push_back(line);
            ExecuteQuery(1, set, QueryOptions {});
            found.push_back(SelectionRecords(1));
        }
        QueryLine line;
        // Both flags begin with the value that fails the test, so a body that ends early cannot
        // pass unnoticed.
        empty = QueryLineFromFormEntry(1, kLvLong, "", true, line);
        boolean = QueryLineFromFormEntry(1, kLvBoolean, "2", true, line) && line.comparison == kQueryEqual &&
                  line.payload[0] == 0 && line.payload[1] == 0 && line.connector == kQueryFirst;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(found[i], rows[i].expected) << rows[i].f << " / " << rows[i].g;
    EXPECT_FALSE(empty) << "an empty entry gives no line";
    EXPECT_TRUE(boolean) << "false is entered as 2";
}

TEST_F(QueryLinesTest, TheQueryLimitHoldsOnBothRoads)
{
    MakeQueryStructure();
    std::vector<std::vector<int32_t>> found;
    RunWithLanguage([&] {
        for (const Rec& rec : kRecords)
            AddRecord(rec);
        // The limit is a setting outside the query and stays in force for later queries, so it
        // goes back to 0 at the end of the body.
        QueryLimit() = 2;
        for (bool noIndex : { false, true }) {
            QueryLineSet one = Lines({ Line(1, kQueryGreater, MakeLong(0)) });
            ExecuteQuery(1, one, QueryOptions { false, noIndex });
            found.push_back(SelectionRecords(1));
        }
        // The second line has no index, so the limit may not be applied to the index result alone.
        // Cutting there would have kept records 0 and 5, as in the first query; the expected
        // answer is 0 and 1.
        QueryLineSet two = Lines({ Line(1, kQueryGreater, MakeLong(0)), Line(4, kQueryGreater, MakeLong(0)) });
        ExecuteQuery(1, two, QueryOptions {});
        found.push_back(SelectionRecords(1));
        QueryLimit() = 0;
    });
    // The index meets the lowest keys first (5 and 10); reading the records, the first
    // record numbers.
    EXPECT_EQ(found, (std::vector<std::vector<int32_t>> { { 0, 5 }, { 0, 1 }, { 0, 1 } }));
}

TEST_F(QueryLinesTest, DeletedRecordsStayOutAndAnOrStaysWithinTheSelection)
{
    MakeQueryStructure();
    std::vector<std::vector<int32_t>> found;
    RunWithLanguage([&] {
        for (const Rec& rec : kRecords)
            AddRecord(rec);
        // Deletes record 2, where F is 20. It would match "not equal 10", so finding 1, 3, 4 and 5
        // shows that neither road returns a deleted record.
        ASSERT_TRUE(DeleteRecord(1, 2, false, false));
        for (bool noIndex : { false, true }) {
            QueryLineSet notTen = Lines({ Line(1, kQueryNotEqual, MakeLong(10)) });
            ExecuteQuery(1, notTen, QueryOptions { false, noIndex });
            found.push_back(SelectionRecords(1));
        }
        for (bool noIndex : { false, true }) {
            // Set again for each road, because the query before has replaced the selection with
            // its own result.
            SetSelectionRecords(1, { 0, 1 });
            QueryLineSet either = Lines({ Line(1, kQueryEqual, MakeLong(10)), Line(1, kQueryGreater, MakeLong(0), kQueryOr) });
            // The first option restricts the query to the current selection. Over the whole table
            // F greater than 0 would add records 3 and 5; the Or must not bring them in, so 0 and
            // 1 remain.
            ExecuteQuery(1, either, QueryOptions { true, noIndex });
            found.push_back(SelectionRecords(1));
        }
    });
    EXPECT_EQ(found, (std::vector<std::vector<int32_t>> { { 1, 3, 4, 5 }, { 1, 3, 4, 5 }, { 0, 1 }, { 0, 1 } }));
}

// Records saved inside an open transaction get temporary numbers, counted from
// kFirstTemporaryRecord. The query for 15 must return the stored record 1 together with the new
// "fig", and leave out "lime", whose F is 99.
TEST_F(QueryLinesTest, RecordsMadeInTheTransactionAreFoundToo)
{
    MakeQueryStructure();
    std::vector<int32_t> found;
    RunWithLanguage([&] {
        for (const Rec& rec : kRecords)
            AddRecord(rec);
        StartTransaction(false);
        AddRecord({ 15, "fig", 1.0, 3, 1, 1, 2001 });
        AddRecord({ 99, "lime", 1.0, 3, 1, 1, 2001 });
        QueryLineSet fifteen = Lines({ Line(1, kQueryEqual, MakeLong(15)) });
        ExecuteQuery(1, fifteen, QueryOptions {});
        // Read before the transaction is cancelled, while the temporary records still exist.
        found = SelectionRecords(1);
        CancelTransaction();
    });
    EXPECT_EQ(found, (std::vector<int32_t> { 1, kFirstTemporaryRecord }));
}

} // namespace
