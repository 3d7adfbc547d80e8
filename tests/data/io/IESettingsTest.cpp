/*
 * Checks that import and export settings survive being written to a stream and read back, and that
 * the right reader is chosen for a file. Written and ReadBack turn an IE_Settings into bytes and
 * back through a memory handle, so tests can patch or cut the bytes in between; ExpectSameSettings
 * compares the two ends. Other tests cover the default delimiters taken from language variables, a
 * settings file passed between two child processes, and the order in which ChooseReader tries
 * formats. Reports, language variables and the table of readers are shared state, which the
 * fixtures reset.
 */
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VHandleStream.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"

#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a name with its length in front: "vA" becomes 2, 'v', 'A'. The length is a single byte,
// so names must stay within 255 characters.
std::vector<uint8_t> P(const char* s)
{
    std::vector<uint8_t> p { uint8_t(std::strlen(s)) };
    p.insert(p.end(), s, s + std::strlen(s));
    return p;
}

void SetProcessValue(const char* name, LanguageValueRecord v)
{
    auto p = P(name);
    SetProcessVariable(p.data(), v);
}

// Settings of an XML export with an XML block and three export columns.
void FillXmlSettings(IE_Settings& s)
{
    s.CreateEngine(); // an exporter: no input stream
    s.table = 3;
    s.format = kIEFormatXML;
    s.form = 4;
    s.codeDisplay = 3;
    s.alphaPad[0] = '_';
    s.numericPad[0] = '0';
    s.platform = 1;
    s.allRecords = 1;
    s.columnTitles = 1;
    s.firstLine = 7;
    s.titleText = "Clients \x8e";
    s.mode = kIEModeReplace;
    s.newTableName = "Imported";
    s.filePath = u"/tmp/expo\u00e9rt.xml";
    s.encoding = "UTF-8";
    s.xmlOptions[2] = 1;
    s.xmlText = "root";
    s.referStylesheet = 1;
    s.applyStylesheet = 1;
    s.applyPath = "/tmp/style.xsl";
    s.referDTD = 1;
    s.dtdPath = "/tmp/a.dtd";
    // A field column is identified by table and field number, with an empty name; the variable
    // column below has 0 for both and is identified by its name alone. Each column owns its item.
    auto field = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { 3, 2, {} }), s.Engine());
    field->kind = kIEReal;
    field->width = 12;
    field->formatText = "###0.00";
    s.AppendExportColumn(std::move(field));
    auto var = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(IE_Item { 0, 0, "vTotal" }), s.Engine());
    var->kind = kIEDate;
    var->dateFormat = 5;
    s.AppendExportColumn(std::move(var));
    auto flag = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { 3, 4, {} }), s.Engine());
    flag->kind = kIEBoolean;
    flag->formatText = "Yes;No";
    s.AppendExportColumn(std::move(flag));
}

// The strings of delimiters and pads are compared over their whole arrays, so bytes after the
// terminator count too.
void ExpectSameSettings(IE_Settings& a, IE_Settings& b)
{
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.form, b.form);
    EXPECT_EQ(a.codeDisplay, b.codeDisplay);
    EXPECT_EQ(0, std::memcmp(a.alphaPad, b.alphaPad, 4));
    EXPECT_EQ(0, std::memcmp(a.numericPad, b.numericPad, 4));
    EXPECT_EQ(0, std::memcmp(a.recordDelimiter, b.recordDelimiter, 4));
    EXPECT_EQ(a.platform, b.platform);
    EXPECT_EQ(a.allRecords, b.allRecords);
    EXPECT_EQ(a.columnTitles, b.columnTitles);
    EXPECT_EQ(a.firstLine, b.firstLine);
    EXPECT_EQ(a.titleText, b.titleText);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.newTableName, b.newTableName);
    EXPECT_EQ(a.filePath, b.filePath);
    EXPECT_EQ(a.encoding, b.encoding);
    EXPECT_EQ(0, std::memcmp(a.xmlOptions, b.xmlOptions, 5));
    EXPECT_EQ(a.xmlText, b.xmlText);
    EXPECT_EQ(a.applyStylesheet, b.applyStylesheet);
    EXPECT_EQ(a.applyPath, b.applyPath);
    EXPECT_EQ(a.referDTD, b.referDTD);
    EXPECT_EQ(a.dtdPath, b.dtdPath);
    auto ca = a.ExportColumns(), cb = b.ExportColumns();
    // Stops here when the counts differ, because the loop uses one index for both lists.
    ASSERT_EQ(ca.size(), cb.size());
    for (size_t i = 0; i < ca.size(); ++i) {
        // A column can be read back without an item when its field is not found, so this is
        // checked before the item is used.
        ASSERT_TRUE(cb[i]->item);
        EXPECT_EQ(ca[i]->item->table, cb[i]->item->table) << i;
        EXPECT_EQ(ca[i]->item->field, cb[i]->item->field) << i;
        EXPECT_EQ(ca[i]->item->name, cb[i]->item->name) << i;
        EXPECT_EQ(ca[i]->kind, cb[i]->kind) << i;
        EXPECT_EQ(ca[i]->width, cb[i]->width) << i;
        EXPECT_EQ(ca[i]->formatText, cb[i]->formatText) << i;
        EXPECT_EQ(ca[i]->dateFormat, cb[i]->dateFormat) << i;
    }
}

// The order argument sets the byte order of the stream, so the same settings can be written as
// another machine would have written them.
std::vector<uint8_t> Written(IE_Settings& s, int16_t order)
{
    Handle h = TbHandleNew(0);
    std::vector<uint8_t> bytes;
    {
        VHandleStream out(h);
        out.OpenWriting();
        out.SetByteOrders(order, kStreamOrderNative);
        EXPECT_TRUE(s.WriteSettings(out));
        out.CloseWriting(true);
        // The bytes are copied while the handle still exists. The inner block then ends the stream
        // before the handle it writes to is disposed.
        bytes.assign(*h, *h + TbHandleGetSize(h));
    }
    TbHandleDispose(h);
    return bytes;
}

// No byte order is set on the reading side: the reader has to find it from the stream itself.
bool ReadBack(IE_Settings& into, const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // An empty vector may have a null data pointer, which must not be passed to memcpy even for
    // zero bytes.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    bool ok = false;
    {
        VHandleStream in(h);
        in.OpenReading();
        ok = into.ReadSettings(in);
        in.CloseReading();
    }
    TbHandleDispose(h);
    return ok;
}

class IESettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembers whether a memory manager was there before, so that TearDown destroys only one
        // made by this test.
        madeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (madeMemory)
            DestroyMemoryMgr();
        ReleaseLanguageGlobals();
        IEReports().clear();
    }
    bool madeMemory = false;
};

TEST_F(IESettingsTest, StreamRoundTripsInBothByteOrders)
{
    IE_Settings written;
    FillXmlSettings(written);
    for (int16_t order : { int16_t(kStreamOrderNative), int16_t(kStreamOrderBig) }) {
        std::vector<uint8_t> bytes = Written(written, order);
        ASSERT_GT(bytes.size(), 7u);
        // The version is the two-byte number at offset 4. For version 2 the native order gives 02
        // 00 and the big order 00 02; the byte at offset 6 also differs, 2 against 1.
        if (order == kStreamOrderNative) {
            EXPECT_EQ(0x02, bytes[4]);
            EXPECT_EQ(0x00, bytes[5]);
            EXPECT_EQ(0x02, bytes[6]);
        } else {
            EXPECT_EQ(0x00, bytes[4]);
            EXPECT_EQ(0x02, bytes[5]);
            EXPECT_EQ(0x01, bytes[6]);
        }
        IE_Settings read;
        // With an engine and no input stream the object is an exporter, as the written one was, so
        // the columns are read into its export list.
        read.CreateEngine();
        ASSERT_TRUE(ReadBack(read, bytes)) << order;
        ExpectSameSettings(written, read);
    }
}

TEST_F(IESettingsTest, UnknownFormatVersionsAreReportedAndNothingMoreIsRead)
{
    IE_Settings written;
    FillXmlSettings(written);
    std::vector<uint8_t> bytes = Written(written, kStreamOrderNative);
    // 0 and 3 lie on either side of the known versions 1 and 2, and 0x7fff is the largest value
    // the field can hold.
    for (int16_t version : { 0, 3, 0x7fff }) {
        std::memcpy(&bytes[4], &version, 2);
        IE_Settings read;
        read.CreateEngine();
        // Reports add up in a shared list; without this, the second version would find two.
        IEReports().clear();
        EXPECT_FALSE(ReadBack(read, bytes)) << version;
        ASSERT_EQ(1u, IEReports().size()) << version;
        EXPECT_EQ(kIEErrorVersion, IEReports()[0].kind);
        EXPECT_EQ(5, IEReports()[0].item); // list 441 item 5
        // The written table is 3, so a 0 shows that reading stopped at the version.
        EXPECT_EQ(0, read.table) << "nothing after the version is read";
        EXPECT_TRUE(read.ExportColumns().empty());
    }
}

TEST_F(IESettingsTest, VersionOneHasNoXmlBlockAndIsReadWhole)
{
    IE_Settings written;
    written.CreateEngine();
    written.table = 2;
    written.format = kIEFormatText;
    written.filePath = u"/tmp/a.txt";
    // Title and table name are left empty so that each takes up only its 4-byte length, which the
    // offset computed below relies on.
    written.newTableName.clear();
    auto column = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(IE_Item { 0, 0, "vName" }), written.Engine());
    written.AppendExportColumn(std::move(column));
    std::vector<uint8_t> bytes = Written(written, kStreamOrderNative);
    // Version 2 with format 0 holds one flag byte (0) before the columns: drop it.
    int16_t one = 1;
    std::memcpy(&bytes[4], &one, 2);
    // Fixed part 55, empty title 4, array mode 1, mode 2, empty table name 4, path 30.
    size_t flagAt = 55 + 4 + 1 + 2 + 4 + (4 + 4 + 11 * 2);
    ASSERT_EQ(0, bytes[flagAt]);
    // Taking the byte out moves the columns up to where a version 1 reader looks for them. A
    // reader that still expected the flag would be one byte off and lose the name "vName".
    bytes.erase(bytes.begin() + long(flagAt));
    IE_Settings read;
    read.CreateEngine();
    ASSERT_TRUE(ReadBack(read, bytes));
    EXPECT_EQ(u"/tmp/a.txt", read.filePath);
    ASSERT_EQ(1u, read.ExportColumns().size());
    EXPECT_EQ("vName", read.ExportColumns()[0]->item->name);
}

TEST_F(IESettingsTest, EveryShortStreamFailsWithoutReadingPastItsEnd)
{
    IE_Settings written;
    FillXmlSettings(written);
    std::vector<uint8_t> bytes = Written(written, kStreamOrderNative);
    // Tries each length from 0 to one byte less than the whole, so the stream breaks off inside
    // every number, string and column in turn.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        IE_Settings read;
        read.CreateEngine();
        EXPECT_FALSE(ReadBack(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
    // A string length beyond the bytes left is refused, not allocated.
    std::vector<uint8_t> huge = bytes;
    // As a length this is 2147483632 bytes, far more than the stream holds, yet still positive, so
    // a check for negative lengths alone would let it through.
    int32_t big = 0x7ffffff0;
    std::memcpy(&huge[55], &big, 4); // the title text's length
    IE_Settings read;
    read.CreateEngine();
    EXPECT_FALSE(ReadBack(read, huge));
}

TEST_F(IESettingsTest, SavedImportColumnOfAVanishedFieldReadsUnbound)
{
    // Records: a variable, a field of a table that does not exist, a variable.
    IE_Settings written;
    written.CreateEngine();
    // The -1 is a marker and not a column to be followed; with it the three columns end up in the
    // order they are added.
    IE_Field* a = written.AddImportColumn(kIEAlpha, "a", 0, reinterpret_cast<IE_Field*>(-1));
    IE_Field* b = written.AddImportColumn(kIELong, "b", 0, reinterpret_cast<IE_Field*>(-1));
    IE_Field* c = written.AddImportColumn(kIEReal, "c", 0, reinterpret_cast<IE_Field*>(-1));
    IE_Item va { 0, 0, "vA" }, gone { 9, 3, {} }, vc { 0, 0, "vC" };
    a->BindItem(&va, false);
    b->BindItem(&gone, false);
    c->BindItem(&vc, false);
    // The last column gets a width and a format of its own. They come back right only if the
    // reader consumed the whole record of the vanished field before it.
    c->width = 33;
    c->formatText = "0.0";
    Handle h = TbHandleNew(0);
    {
        VHandleStream out(h);
        out.OpenWriting();
        // Exporter engine: the columns written are the export ones, so write the import
        // list through a reader-side settings object.
        written.SetInputStream(std::make_unique<VHandleStream>(TbHandleNew(0)));
        // Engine and input stream are set after the columns were added and bound, just before
        // writing, so that WriteColumns sees an importer.
        written.SetEngine(std::make_unique<IE>(&written));
        ASSERT_TRUE(written.WriteColumns(out));
        out.CloseWriting(true);
    }
    IE_Settings read;
    // This column must be gone afterwards: reading replaces the list, so 3 columns are expected
    // and not 4.
    read.AddImportColumn(kIEAlpha, "x", 0, reinterpret_cast<IE_Field*>(-1));
    {
        VHandleStream in(h);
        in.OpenReading();
        // The handle holds just the column list, without version or fixed part, so the columns are
        // read directly and not through ReadSettings.
        ASSERT_TRUE(read.ReadImportColumns(in));
    }
    TbHandleDispose(h);
    auto cols = read.ImportColumns();
    ASSERT_EQ(3u, cols.size());
    ASSERT_TRUE(cols[0]->item);
    EXPECT_EQ("vA", cols[0]->item->name);
    // The unbound column keeps its place, so the columns after it still line up with the file's
    // columns.
    EXPECT_FALSE(cols[1]->item);
    ASSERT_TRUE(cols[2]->item);
    EXPECT_EQ("vC", cols[2]->item->name);
    EXPECT_EQ(33, cols[2]->width);
    EXPECT_EQ("0.0", cols[2]->formatText);
}

// Both expected arrays are filled up with zeros and compared over all four bytes, so each case
// also checks that nothing follows the delimiter.
struct DelimiterCase {
    const char* what;
    LanguageValueRecord fld;
    LanguageValueRecord rec;
    uint8_t platform;
    uint8_t format;
    uint8_t field[4];
    uint8_t record[4];
};

TEST_F(IESettingsTest, DefaultDelimitersFollowTheLanguageVariables)
{
    // One character serves two cases: with length 1 it is a comma, with length 0 an empty text
    // that must fall back to the tab, 9.
    uint8_t comma = ',';
    const DelimiterCase cases[] = {
        { "text comma, CR on Windows", MakeText(&comma, 1), MakeLong(13), 2, 0, { ',', 0 }, { 13, 10, 0 } },
        { "empty text gives a tab", MakeText(&comma, 0), MakeLong(10), 2, 0, { 9, 0 }, { 10, 0 } },
        { "real rounds", MakeReal(59.4), MakeReal(13.0), 1, 0, { 59, 0 }, { 13, 0 } },
        { "undefined gives the defaults", LanguageValueRecord {}, LanguageValueRecord {}, 2, 0, { 9, 0 }, { 13, 10 } },
        { "fixed width has no field delimiter", MakeLong(44), MakeLong(13), 1, 1, { 0 }, { 13, 0 } },
    };
    for (const DelimiterCase& c : cases) {
        // Removes the variables of the case before; otherwise the undefined case would still find
        // the earlier delimiters.
        ReleaseLanguageGlobals();
        // For an undefined value no variable is created at all, which is how a program that never
        // set one looks.
        if (c.fld.type != kLvUndefined)
            SetProcessValue("FLDdelimit", c.fld);
        if (c.rec.type != kLvUndefined)
            SetProcessValue("RECdelimit", c.rec);
        // On platform 2 a record delimiter of 13 grows to 13, 10, while 10 stays alone; on
        // platform 1 the 13 stays alone. The real 59.4 rounds to 59. Format 1 drops the field
        // delimiter although the variable holds 44.
        IE_Settings s;
        s.platform = c.platform;
        s.format = c.format;
        // A leftover character, to show that DefaultDelimiters clears the end-of-file mark and
        // doesn't merely leave it empty.
        s.endOfFile[0] = 'Z';
        s.DefaultDelimiters();
        EXPECT_EQ(0, std::memcmp(c.field, s.fieldDelimiter, 4)) << c.what;
        EXPECT_EQ(0, std::memcmp(c.record, s.recordDelimiter, 4)) << c.what;
        EXPECT_EQ(0, s.endOfFile[0]) << c.what;
    }
}

TEST_F(IESettingsTest, SettingsFileIsReadBackByTheNextRun)
{
    testsupport::TempDir dir;
    std::string path = (dir.path() / "Clients.7qsi").string();
    // The program's start registers the settings files' type from its resources.
    auto types = [] { RegisterFileType(kIESettingsType, ExtensionCodeOfText("7QSI"), kIESettingsType); };
    // Writing and reading take place in separate child processes, so the second knows only what
    // the file holds. For the same reason each one registers the file type for itself.
    testsupport::RunInChild([&] {
        types();
        IE_Settings s;
        FillXmlSettings(s);
        VFile file(path.c_str(), kIESettingsType, kIECreator);
        ASSERT_EQ(0, file.Create(true));
        VFileStream out(&file);
        ASSERT_EQ(0, out.OpenWriting());
        ASSERT_TRUE(s.WriteSettings(out));
        ASSERT_EQ(0, out.CloseWriting(true));
    });
    testsupport::RunInChild([&] {
        types();
        // The first child's settings are gone with its process, so the same ones are built again
        // for the comparison.
        IE_Settings expected;
        FillXmlSettings(expected);
        IE_Settings read;
        read.CreateEngine();
        VFile file(path.c_str());
        VFileStream in(&file);
        ASSERT_EQ(0, in.OpenReading());
        ASSERT_TRUE(read.ReadSettings(in));
        in.CloseReading();
        ExpectSameSettings(expected, read);
    });
}

} // namespace

namespace {

// Filled by the probes during ChooseReader: the formats in the order tried, and the first field
// delimiter byte seen by each fixed-width probe. gAccept names the one format whose probe accepts,
// and -1 makes all of them refuse.
std::vector<int> gProbed;
int gAccept = -1;
std::vector<uint8_t> gDelimiterSeen;

// Stands in for a real reader: ReadHeader notes that it was asked and answers 0 for the accepted
// format, without looking at any data.
template <uint8_t F>
class ProbeReader : public IE {
public:
    using IE::IE;
    int16_t ReadHeader() override
    {
        gProbed.push_back(F);
        if (F == kIEFormatFixed)
            gDelimiterSeen.push_back(settings->fieldDelimiter[0]);
        return F == gAccept ? 0 : kIENotThisFormat;
    }
};

// Has the signature of an entry in the reader table, and one instance per format lets each slot
// make its own probe.
template <uint8_t F>
std::unique_ptr<IE> MakeProbe(IE_Settings* s, int32_t size)
{
    return std::make_unique<ProbeReader<F>>(s, size);
}

class ChooseReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEReaderFor(0) = MakeProbe<0>;
        IEReaderFor(1) = MakeProbe<1>;
        IEReaderFor(2) = MakeProbe<2>;
        IEReaderFor(3) = MakeProbe<3>;
        IEReaderFor(4) = MakeProbe<4>;
        IEReaderFor(5) = MakeProbe<5>;
        IEReaderFor(6) = MakeProbe<6>;
    }
    void TearDown() override
    {
        // Empties the slots through kIEFormatODBC, so no probe stays behind in the shared table
        // for a later test.
        for (uint8_t f = 0; f <= kIEFormatODBC; ++f)
            IEReaderFor(f) = nullptr;
        ReleaseLanguageGlobals();
    }
};

TEST_F(ChooseReaderTest, CandidatesAreProbedInTheOrderOfTheFileType)
{
    struct Case {
        const char* type;
        bool keepText;
        bool textOnly;
        int accept;
        std::vector<int> probed;
        bool found;
    } cases[] = {
        { "SYLK", false, false, 3, { 3 }, true },
        { "SYLK", false, false, 0, { 3 }, false },
        { "DBFF", false, false, 4, { 4 }, true },
        { "BINA", false, false, -1, { 4 }, false },
        { "DIFF", false, false, 2, { 2 }, true },
        { "7QIE", false, false, 5, { 5 }, true },
        { "TEXT", false, false, 1, { 6, 3, 0, 1 }, true },
        { "9CSV", true, false, 0, { 0 }, true },
        { "9PRN", false, true, -1, { 0 }, false },
        { "9XML", false, false, -1, { 6, 3, 0, 1, 0 }, false },
        { "????", false, false, 0, { 3, 2, 4, 5, 6, 1, 0 }, true },
    };
    for (const Case& c : cases) {
        gProbed.clear();
        gDelimiterSeen.clear();
        gAccept = c.accept;
        // New settings for each case, so neither a format nor an engine from the case before can
        // satisfy the checks.
        IE_Settings s(c.textOnly);
        // The fixed-width probe must see 0 here. If it refuses, as for "9XML", the ';' has to be
        // back afterwards; if it accepts, as for "TEXT", the delimiter stays empty.
        s.fieldDelimiter[0] = ';';
        EXPECT_EQ(c.found, s.ChooseReader(100, MakeOSType(c.type[0], c.type[1], c.type[2], c.type[3]), c.keepText))
            << c.type;
        EXPECT_EQ(c.probed, gProbed) << c.type;
        if (c.found) {
            EXPECT_EQ(c.accept, s.format) << c.type;
            EXPECT_NE(nullptr, s.Engine());
        } else {
            // After a failed choice no engine may remain, not even that of the last probe.
            EXPECT_EQ(nullptr, s.Engine());
        }
        for (uint8_t seen : gDelimiterSeen)
            EXPECT_EQ(0, seen) << "the fixed-width probe runs without a field delimiter";
        // Kept for an accepted fixed-width reader only.
        EXPECT_EQ(c.found && c.accept == 1 ? 0 : ';', s.fieldDelimiter[0]) << c.type;
    }
}

} // namespace
