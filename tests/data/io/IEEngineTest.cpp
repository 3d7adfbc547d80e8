// The engine's runs over real tables: records saved and read through the engine's
// own saving and loading code, exports written to real files and read back.
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "engine/records/CacheManager.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VHandleStream.h"
#include "host/Extended80.h"
#include "toolbox/Memory.h"
#include "language/runtime/LanguageProcess.h"

#include "host/DialogProvider.h"

#include "tests/data/io/RecordingEngines.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/engine/records/TablesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::TablesFixture;
using iotest::RecordingReader;
using iotest::RecordingWriter;

// Field numbers of the fixture table.
enum : int16_t { fName = 1, fPrice, fCount, fBorn, fActive, fAt, fNote, fPhoto, fBig, fSmall };

// What the run asked of its progress window; Stop is pressed at update gStopAtUpdate.
std::vector<std::string> gProgress;
// Raised by the update hook before the stop hook compares it with gStopAtUpdate, so updates count
// from 1. A stop value of -1 is never reached.
int gUpdates = 0;
int gStopAtUpdate = -1;
// The lambdas capture nothing and share the globals above. A test that makes several runs must
// clear gProgress and gUpdates between them, or the log and the stop position carry over.
const IEProgressHooks kRecordingProgress {
    [](const std::string& title, uint8_t kind) { gProgress.push_back("open " + title + " " + std::to_string(kind)); },
    [](int32_t value, int32_t maximum) {
        ++gUpdates;
        gProgress.push_back(std::to_string(value) + "/" + std::to_string(maximum));
    },
    [] { gProgress.push_back("close"); },
    [] { return gUpdates == gStopAtUpdate; },
};

// A sum of ticks, not a count of calls: three delays of one tick and one delay of three ticks both
// give 3.
int gDelays = 0;
int gYields = 0;
// The number of the yield in which the stop flag is raised. With -1 the comparison in the Yield
// hook does not match, as gYields starts at 0 and grows before it is compared.
int gStopAfter = -1;
bool gFlushing = false;

class IEEngineTest : public TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        // The order must follow the field enum: the alpha field comes first as fName = 1 and the
        // integer field last as fSmall = 10. The declared length of 20 is what the clipping case
        // of the conversion table relies on.
        table = AddTable({ { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldLongValue }, { kFieldDateValue },
                           { kFieldBooleanValue }, { kFieldTimeValue }, { kFieldTextValue }, { kFieldPicture },
                           { kFieldInteger64 }, { kFieldIntegerValue } });
        // Both hook sets are saved before anything is replaced. Progress is saved too, although
        // SetUp leaves it alone, because some tests install kRecordingProgress themselves.
        savedScheduling = gIEScheduling;
        savedProgress = gIEProgress;
        gProgress.clear();
        gUpdates = 0;
        gStopAtUpdate = -1;
        gDelays = gYields = 0;
        gStopAfter = -1;
        gIEScheduling.Delay = [](uint32_t ticks) { gDelays += int(ticks); };
        gFlushing = false;
        gIEScheduling.Flushing = [] { return gFlushing; };
        // Counts first, then compares: with gStopAfter = 2 the first yield passes and the second
        // raises the stop flag while the engine is still inside the yield.
        gIEScheduling.Yield = [] {
            if (++gYields == gStopAfter)
                IEFlags().stop = true;
        };
        IEFlags() = IERunFlags {};
        // The tests run on the main fiber: the deletion's yields pass.
        Sched().noYield = true;
        // The program's start loads 'TEXT' with ".txt" from its resources.
        RegisterFileType(ExportFileType(kIEFormatText), ExtensionCodeOfText("TXT"));
    }
    // Undoes SetUp in reverse, with the base fixture last. The pending error is cleared here as
    // well, so that a code left behind by a failing run does not stop the next test's run.
    void TearDown() override
    {
        gIEScheduling = savedScheduling;
        gIEProgress = savedProgress;
        DialogScript().Reset();
        Sched().noYield = false;
        ResetFileTypes();
        CurrentEngineProcess().pendingError = 0;
        IEReports().clear();
        ReleaseLanguageGlobals();
        TablesFixture::TearDown();
    }
    // Saves one new record through the engine's own record code and returns its number. The
    // selection is left to the caller, which sets it where the test needs one.
    int32_t AddClient(const std::string& name, int32_t count)
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        // An alpha value is stored as a length byte followed by its characters: "Ann" becomes 3,
        // 'A', 'n', 'n'. Names should stay within the 20 characters the field declares.
        std::string p(1, char(name.size()));
        p += name;
        EXPECT_TRUE(SetRecordFieldBytes(TableState(table).image, fName, p.data(), int32_t(p.size())));
        EXPECT_TRUE(SetRecordFieldBytes(TableState(table).image, fCount, &count, 4));
        // The setters above are handed the image alone, so the table's state is marked as changed
        // here, ahead of the save.
        TableState(table).modified = 1;
        EXPECT_EQ(0, SaveRecord(table, nullptr, false));
        // Taken before the unload, while the saved record is still the table's current one.
        int32_t n = TableState(table).currentRecord;
        UnloadRecord(table);
        return n;
    }
    // Loads the record, takes its name out and unloads it again, so calls can follow one another.
    // A field without bytes gives an empty string; otherwise the first byte tells how many
    // characters follow.
    std::string FieldName(int32_t record)
    {
        EXPECT_TRUE(GotoRecord(record, table));
        std::vector<uint8_t> bytes;
        GetRecordFieldBytes(TableState(table).image, fName, bytes);
        UnloadRecord(table);
        return bytes.empty() ? std::string() : std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]);
    }
    // Runs a whole export of the name and count columns to out.txt in the test's directory and
    // returns the file's bytes. The result of the run goes to lastResult, since the return value
    // is taken. The writer handed back belongs to the settings and is valid as long as they are.
    std::string Export(RecordingWriter*& writer, IE_Settings& s)
    {
        std::string path = (dir.path() / "out.txt").string();
        s.table = table;
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        auto w = std::make_unique<RecordingWriter>(&s);
        writer = w.get();
        s.SetEngine(std::move(w));
        // Columns are written in the order they are appended, which gives lines such as "Ann",
        // delimiter, "1".
        s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fName, {} }),
                                                            writer));
        s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fCount, {} }),
                                                            writer));
        lastResult = writer->Export();
        // Binary mode keeps the line ends as written, so CR and CR LF can be told apart on any
        // platform.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Prepares an import whose rows come from memory, with the n-th text of a row going to the
    // n-th field of the list. The settings own the returned reader, so it must not outlive them.
    RecordingReader* Reader(IE_Settings& s, std::vector<std::vector<std::string>> rows, std::vector<int16_t> fields)
    {
        s.table = table;
        // An empty stream serves as the input: the reader takes its rows from the vector given to
        // it.
        s.SetInputStream(std::make_unique<VHandleStream>(TbHandleNew(0)));
        auto r = std::make_unique<RecordingReader>(&s, std::move(rows));
        RecordingReader* reader = r.get();
        s.SetEngine(std::move(r));
        for (int16_t f : fields) {
            // Every column is declared as alpha, whatever the field's type, so numbers and
            // booleans have to be converted from text when they are stored. The columns end up in
            // the order of these calls, which lets a test reach the third field as
            // ImportColumns()[2].
            IE_Field* c = s.AddImportColumn(kIEAlpha, "c", 0, reinterpret_cast<IE_Field*>(-1));
            IE_Item item { table, f, {} };
            c->BindItem(&item, true);
        }
        return reader;
    }

    int16_t table = 0;
    bool lastResult = false;
    IESchedulingHooks savedScheduling;
    IEProgressHooks savedProgress;
};

// The most demanding column decides the window: text with picture gives 20, not the 50 of text
// alone. Being idle also lowers the size, from 200 to 50 for a plain alpha column.
TEST_F(IEEngineTest, WindowSizeByColumnKind)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> kinds;
        bool idle;
        int32_t size;
    } cases[] = {
        { "alpha and real", { kIEAlpha, kIEReal }, false, 200 },
        { "a text column", { kIEAlpha, kIEText }, false, 50 },
        { "a picture column", { kIEText, kIEPicture }, false, 20 },
        { "a BLOB column", { kIEBlob }, false, 20 },
        { "idle", { kIEAlpha }, true, 50 },
    };
    for (const Case& c : cases) {
        IE_Settings s;
        s.table = table;
        s.CreateEngine();
        for (uint8_t k : c.kinds) {
            // The item names a variable instead of a table field, so the kind set on the next line
            // does not come from any field of the table.
            auto col = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(IE_Item { 0, 0, "v" }), s.Engine());
            col->kind = k;
            s.AppendExportColumn(std::move(col));
        }
        // Must be set before ChooseBatchMode, which takes it into account for the size read below.
        s.Engine()->idle = c.idle;
        s.Engine()->ChooseBatchMode();
        EXPECT_EQ(c.size, s.Engine()->WindowSize()) << c.what;
    }
}

TEST_F(IEEngineTest, ExportWritesHeaderRecordsAndFooterOfTheSelection)
{
    // A braced list is evaluated from left to right, so the clients are created in the order in
    // which the file is expected to show them.
    std::vector<int32_t> records { AddClient("Ann", 1), AddClient("Bob", 2), AddClient("Cy\tz", 3) };
    ASSERT_TRUE(SetSelectionRecords(table, records));
    IE_Settings s;
    // The platform is set ahead of the default delimiters. Lines end in CR for 1 here, and in CR
    // LF for 2 in the test of the last error.
    s.platform = 1;
    s.DefaultDelimiters();
    RecordingWriter* w = nullptr;
    std::string file = Export(w, s);
    EXPECT_TRUE(lastResult);
    EXPECT_EQ((std::vector<std::string> { "header", "record", "record", "record", "footer" }), w->calls);
    // A field delimiter inside a value becomes a space.
    EXPECT_EQ("H\rAnn\t1\rBob\t2\rCy z\t3\rF\r", file);
}

TEST_F(IEEngineTest, ExportOfAnEmptySelectionWritesHeaderAndFooter)
{
    // The table holds a record, so an export that walked the table instead of the selection would
    // write "Ann" and fail the test.
    AddClient("Ann", 1);
    SetSelectionSize(table, 0);
    IE_Settings s;
    RecordingWriter* w = nullptr;
    std::string file = Export(w, s);
    EXPECT_TRUE(lastResult);
    EXPECT_EQ((std::vector<std::string> { "header", "footer" }), w->calls);
    EXPECT_EQ("H\rF\r", file);
}

TEST_F(IEEngineTest, ALastErrorStopsTheExportWhichFails)
{
    // Mac Roman 0x8E is ANSI 0xE9 in a Windows text file.
    std::vector<int32_t> records { AddClient("Ann\x8e", 1), AddClient("Bob", 2), AddClient("Cy", 3) };
    ASSERT_TRUE(SetSelectionRecords(table, records));
    IE_Settings s;
    s.platform = 2;
    s.DefaultDelimiters();
    RecordingWriter* w = nullptr;
    // The writer leaves a last-error code while it writes record 2.
    std::string path = (dir.path() / "out.txt").string();
    s.table = table;
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    // Built by hand because the Export helper starts the run at once, leaving no moment to set
    // failAt.
    auto writer = std::make_unique<RecordingWriter>(&s);
    w = writer.get();
    w->failAt = 2;
    s.SetEngine(std::move(writer));
    s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fName, {} }), w));
    EXPECT_FALSE(w->Export());
    // Record 2 is still written in full. The error is noticed after it, so neither record 3 nor
    // the footer follows, and the lines already written stay in the file.
    EXPECT_EQ((std::vector<std::string> { "header", "record", "record" }), w->calls);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ("H\rAnn\xe9\r\nBob\r\n", std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(IEEngineTest, ExportReplacesALinkInsteadOfWritingThroughIt)
{
    AddClient("Ann", 1);
    SelectAllRecords(table);
    std::string target = (dir.path() / "other.txt").string();
    // The temporary stream is closed at the end of this statement, so "keep" is on disk before the
    // link is made and the export runs.
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.path() / "out.txt");
    IE_Settings s;
    RecordingWriter* w = nullptr;
    std::string file = Export(w, s);
    EXPECT_TRUE(lastResult);
    std::ifstream in(target);
    EXPECT_EQ("keep", std::string(std::istreambuf_iterator<char>(in), {}));
    // is_symlink looks at the entry itself and does not follow it, so this shows that a file of
    // its own has taken the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "out.txt"));
}

TEST_F(IEEngineTest, ImportInReplaceModeLeavesExactlyTheSavedRecordsInFileOrder)
{
    int32_t old1 = AddClient("Old", 1), old2 = AddClient("Older", 2);
    ASSERT_TRUE(SetSelectionRecords(table, { old1, old2 }));
    IE_Settings s;
    s.mode = kIEModeReplace;
    // More records than the estimate of one: the run continues to the reader's end.
    Reader(s, { { "Zed", "3" }, { "Amy", "1" }, { "Max", "2" } }, { fName, fCount });
    EXPECT_TRUE(s.Engine()->Import());
    // The old records went before the new ones were saved (which may take their slots).
    std::vector<int32_t> selected = SelectionRecords(table);
    ASSERT_EQ(3u, selected.size());
    for (int32_t r : selected)
        EXPECT_TRUE(Exists(table, r));
    // A new record may have been given an old number. Such a number is in the selection and
    // rightly exists, so only old numbers that were not reused are checked for absence.
    for (int32_t r : { old1, old2 })
        if (std::find(selected.begin(), selected.end(), r) == selected.end()) {
            EXPECT_FALSE(Exists(table, r)) << r;
        }
    // Two old and three new records would make five entries. Three proves that both old ones are
    // gone, even where a number was reused.
    EXPECT_EQ(3u, files[table].entries.size());
    EXPECT_EQ("Zed", FieldName(selected[0]));
    EXPECT_EQ("Amy", FieldName(selected[1]));
    EXPECT_EQ("Max", FieldName(selected[2]));
    EXPECT_EQ(0, gYields) << "no flush, no yield";
}

TEST_F(IEEngineTest, AnUpdateWritesOverTheSelectionInOrderAndAddsTheRest)
{
    int32_t a = AddClient("A", 1), b = AddClient("B", 2), c = AddClient("C", 3);
    // The selection's order, not the records', decides which record a line updates.
    ASSERT_TRUE(SetSelectionRecords(table, { c, a }));
    IE_Settings s;
    s.mode = kIEModeUpdate;
    // The first line goes to record c and the second to a, following the selection; the third
    // finds no record left and is added. Just the name column is bound, which is what lets the
    // count be checked further down.
    Reader(s, { { "C2" }, { "A2" }, { "New" } }, { fName });
    EXPECT_TRUE(s.Engine()->Import());
    std::vector<int32_t> selected = SelectionRecords(table);
    ASSERT_EQ(3u, selected.size());
    EXPECT_EQ(c, selected[0]);
    EXPECT_EQ(a, selected[1]);
    EXPECT_EQ("C2", FieldName(c));
    EXPECT_EQ("A2", FieldName(a));
    EXPECT_EQ("B", FieldName(b)) << "outside the selection";
    EXPECT_EQ("New", FieldName(selected[2]));
    // Three records from before plus the one added.
    EXPECT_EQ(4u, files[table].entries.size());
    // The fields no column names keep their values.
    EXPECT_TRUE(GotoRecord(c, table));
    std::vector<uint8_t> count;
    GetRecordFieldBytes(TableState(table).image, fCount, count);
    UnloadRecord(table);
    // The size is asserted before the copy, which reads four bytes regardless.
    ASSERT_EQ(4u, count.size());
    int32_t three = 0;
    std::memcpy(&three, count.data(), 4);
    EXPECT_EQ(3, three);
}

TEST_F(IEEngineTest, WhileTheCacheFlushesEachRecordDelaysOneTickAndYields)
{
    gFlushing = true;
    IE_Settings s;
    // The totals below hold for a reader in this mode: three records give three delays of one tick
    // and three yields.
    Reader(s, { { "A" }, { "B" }, { "C" } }, { fName })->recordByRecord = true;
    EXPECT_TRUE(s.Engine()->Import());
    gFlushing = false;
    EXPECT_EQ(3, gDelays);
    EXPECT_EQ(3, gYields);
    EXPECT_EQ(3u, SelectionRecords(table).size());
}

TEST_F(IEEngineTest, TheStopFlagEndsTheImportAndKeepsWhatWasSaved)
{
    gFlushing = true;
    gStopAfter = 2; // the stop button is pressed while record 2 yields
    IE_Settings s;
    // The first yield passes, and the second sets the stop flag after "B" has been saved. The run
    // ends there, so "C" and "D" are not added, while "A" and "B" remain selected.
    Reader(s, { { "A" }, { "B" }, { "C" }, { "D" } }, { fName })->recordByRecord = true;
    EXPECT_FALSE(s.Engine()->Import());
    gFlushing = false;
    std::vector<int32_t> selected = SelectionRecords(table);
    ASSERT_EQ(2u, selected.size());
    EXPECT_EQ("A", FieldName(selected[0]));
    EXPECT_EQ("B", FieldName(selected[1]));
    EXPECT_FALSE(IEFlags().stop) << "cleared at the end of the run";
}

TEST_F(IEEngineTest, AnImportIntoANewTableThatCannotBeMadeFails)
{
    IE_Settings s;
    s.createTable = 1;
    // The table of the fixture is bound here, yet the run must fail on the table it was told to
    // create, with exactly one report.
    Reader(s, { { "A" } }, { fName });
    EXPECT_FALSE(s.Engine()->Import());
    ASSERT_EQ(1u, IEReports().size());
    EXPECT_EQ(kIEErrorNewTable, IEReports()[0].kind);
}

TEST_F(IEEngineTest, ImportedTextsConvertByTheBoundFieldsType)
{
    IE_Settings s;
    // The price uses a comma as its decimal sign. The last text is 2^53 + 1, which a double cannot
    // hold, so a conversion by way of floating point would end in 992 and be caught.
    RecordingReader* r = Reader(s, { { "Ann", "3,5", "Yes", "-12", "9007199254740993" } },
                                { fName, fPrice, fActive, fCount, fBig });
    // Column 2 is bound to fActive. The part before the semicolon is the text for true, so "Yes"
    // is stored as 1.
    s.ImportColumns()[2]->formatText = "Yes;No";
    ASSERT_TRUE(r->Import());
    std::vector<int32_t> selected = SelectionRecords(table);
    ASSERT_EQ(1u, selected.size());
    ASSERT_TRUE(GotoRecord(selected[0], table));
    Handle image = TableState(table).image;
    std::vector<uint8_t> b;
    ASSERT_TRUE(GetRecordFieldBytes(image, fPrice, b));
    // A real field holds a ten-byte extended number, least significant byte first, hence the
    // conversion before the comparison.
    ASSERT_EQ(10u, b.size());
    EXPECT_DOUBLE_EQ(3.5, HostExtended80ToDouble(b.data(), Extended80Order::LittleEndian));
    ASSERT_TRUE(GetRecordFieldBytes(image, fActive, b));
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(1, b[0]);
    ASSERT_TRUE(GetRecordFieldBytes(image, fCount, b));
    int32_t count = 0;
    std::memcpy(&count, b.data(), 4);
    EXPECT_EQ(-12, count);
    ASSERT_TRUE(GetRecordFieldBytes(image, fBig, b));
    int64_t big = 0;
    std::memcpy(&big, b.data(), 8);
    EXPECT_EQ(9007199254740993LL, big);
    UnloadRecord(table);
}

// Stores one typed value directly into a loaded record, without a reader or columns, and compares
// the field's raw bytes. A refused conversion is told by the return value false.
TEST_F(IEEngineTest, StoreFieldValueConversionTable)
{
    auto value = [](uint8_t type, double real, int64_t integer, std::string bytes = {}) {
        IE_Value v;
        v.type = type;
        v.real = real;
        v.integer = integer;
        v.bytes = std::move(bytes);
        return v;
    };
    // Expected bytes are little-endian: 0x12345 cut to 16 bits is 0x2345, stored as 45 23. Halves
    // round away from zero: -2.5 becomes -3, or FD FF FF FF, where rounding to even would give -2.
    struct Case {
        const char* what;
        int16_t field;
        IE_Value element;
        bool stored;
        std::vector<uint8_t> bytes; // empty: not compared
    } cases[] = {
        { "real into integer rounds", fSmall, value(kIEReal, 2.6, 0), true, { 3, 0 } },
        { "long into integer keeps the low 16 bits", fSmall, value(kIELong, 0x12345, 0x12345), true, { 0x45, 0x23 } },
        { "text into alpha clips to the declared length", fName, value(kIEText, 0, 0, std::string(30, 'x')), true,
          [] { std::vector<uint8_t> v { 20 }; v.insert(v.end(), 20, 'x'); return v; }() },
        { "real into long rounds", fCount, value(kIEReal, -2.5, 0), true, { 0xFD, 0xFF, 0xFF, 0xFF } },
        { "long into 8-byte integer", fBig, value(kIELong, 0, -1), true, std::vector<uint8_t>(8, 0xFF) },
        { "picture into picture", fPhoto, value(kIEPicture, 0, 0, "PICT"), true, { 'P', 'I', 'C', 'T' } },
        { "alpha into boolean stores nothing", fActive, value(kIEAlpha, 0, 0, "1"), false, {} },
        { "alpha into real stores nothing", fPrice, value(kIEAlpha, 0, 0, "1"), false, {} },
        { "any other kind into a date stores the empty date", fBorn, value(kIELong, 0, 5), true, { 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        // A new image for each case keeps the bytes of an earlier one from passing as a result.
        // The record is unloaded without being saved, so the table stays empty.
        ASSERT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        EXPECT_EQ(c.stored, IE::StoreFieldValue(table, c.field, c.element)) << c.what;
        if (!c.bytes.empty()) {
            std::vector<uint8_t> b;
            ASSERT_TRUE(GetRecordFieldBytes(TableState(table).image, c.field, b)) << c.what;
            EXPECT_EQ(c.bytes, b) << c.what;
        }
        UnloadRecord(table);
    }
}

} // namespace

namespace {

TEST_F(IEEngineTest, TheRunsShowTheirProgressAndItsStopEndsThem)
{
    xmltest::ProgramResources resources; // the titles
    gIEProgress = kRecordingProgress;
    struct Case {
        const char* what;
        bool exporting;
        // Counts updates, not records. An import reports 0/3 before its first record, so stopping
        // after record 2 means update 3, while an export starts at 1/3 and needs update 2.
        int stopAt; // the update whose Stop is pressed; -1 none
        bool result;
        // The opening entry is the title, a space and the window's kind. The import title itself
        // ends in a space, hence the two spaces before 16.
        std::vector<std::string> progress;
        std::vector<std::string> writerCalls; // export
        std::vector<std::string> kept;        // import: the records saved
    } const cases[] = {
        { "export", true, -1, true, { "open Export: Text 17", "1/3", "2/3", "3/3", "close" },
          { "header", "record", "record", "record", "footer" }, {} },
        { "export stopped after record 2", true, 2, false, { "open Export: Text 17", "1/3", "2/3", "close" },
          { "header", "record", "record" }, {} },
        // The first window holds the whole file: the range is its count from the start.
        { "import", false, -1, true, { "open Import: Text into  16", "0/3", "1/3", "2/3", "3/3", "close" }, {},
          { "A", "B", "C" } },
        { "import stopped after record 2", false, 3, false, { "open Import: Text into  16", "0/3", "1/3", "2/3", "close" },
          {}, { "A", "B" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so the log, the counter and the stop position are
        // set anew for each case.
        gProgress.clear();
        gUpdates = 0;
        gStopAtUpdate = c.stopAt;
        IE_Settings s;
        if (c.exporting) {
            // Clients of an earlier case remain in the table. Selecting just these three keeps the
            // range at 3.
            ASSERT_TRUE(SetSelectionRecords(table, { AddClient("Ann", 1), AddClient("Bob", 2), AddClient("Cy", 3) }));
            RecordingWriter* w = nullptr;
            std::string file = Export(w, s);
            EXPECT_EQ(c.result, lastResult);
            EXPECT_EQ(c.writerCalls, w->calls);
        } else {
            // Drops the selection an export case left behind, so that the one read after the run
            // lists the imported records alone.
            SetSelectionSize(table, 0);
            Reader(s, { { "A" }, { "B" }, { "C" } }, { fName })->recordByRecord = true;
            EXPECT_EQ(c.result, s.Engine()->Import());
            std::vector<std::string> kept;
            for (int32_t r : SelectionRecords(table))
                kept.push_back(FieldName(r));
            EXPECT_EQ(c.kept, kept);
        }
        EXPECT_EQ(c.progress, gProgress);
        EXPECT_FALSE(IEFlags().stop) << "cleared at the end of the run";
    }
}

// The same error kind can reach either form: a damaged file with file error 0 gets the alert, with
// 211 the error dialog. The file error does not decide alone, though, as a failed export with 0
// still goes to the dialog.
TEST_F(IEEngineTest, ErrorsAreToldInTheAlertOrTheErrorDialogOfTheirKind)
{
    xmltest::ProgramResources resources; // list 441
    struct Case {
        int16_t kind, fileError;
        const char* text;
        const char* second;
        const char* form;
        // Zero stands for the plain alert; another value is the kind expected in the report of the
        // error dialog.
        int16_t dialogKind;
        // The alert joins everything into one message, with the file error in parentheses or the
        // text at its end. The dialog keeps the message apart from the text, which goes to
        // "Mess1".
        std::string shown; // "mess0" of the alert, "Mess0" of the error dialog
    } const cases[] = {
        { kIEErrorCreate, -43, "", "", "attention", 0, "The export file cannot be created. (-43)" },
        { kIEErrorVersion, 0, "", "", "attention", 0,
          "The settings file is of a version this program cannot read." },
        { kIEErrorDamaged, 0, "SYLK record 4", "", "attention", 0,
          "The file is not of a format that can be imported. SYLK record 4" },
        { kIEErrorCreate, 203, "out.txt", "", "ErrorAction", 33, "The export file cannot be created." },
        { kIEErrorOpen, 204, "in.txt", "more", "ErrorRuntime", 44, "The import file cannot be opened." },
        { kIEErrorDamaged, 211, "", "", "ErrorAction", 43, "The file is not of a format that can be imported." },
        { kIEErrorExportFailed, 0, "", "", "ErrorAction", 48, "The export file cannot be created." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.fileError));
        // Script and reports are emptied for each case, since the checks below expect exactly one
        // dialog and one report.
        DialogScript().Reset();
        IEReports().clear();
        ReportImportExportError(c.kind, c.fileError, c.text, c.second);
        EXPECT_EQ(1, DialogScript().DialogsRun());
        EXPECT_EQ(c.form, DialogScript().LastFormName());
        const DialogVariables& v = DialogScript().LastFormVariables();
        if (c.dialogKind == 0) {
            // A missing variable is compared as an empty string, which gives a readable failure
            // where at() would throw.
            EXPECT_EQ(c.shown, v.count("mess0") ? v.at("mess0") : "");
        } else {
            EXPECT_EQ(c.shown, v.count("Mess0") ? v.at("Mess0") : "");
            EXPECT_EQ(c.text, v.count("Mess1") ? v.at("Mess1") : "");
        }
        ASSERT_EQ(1u, IEReports().size());
        EXPECT_EQ(c.dialogKind, IEReports()[0].dialogKind);
    }
}

TEST_F(IEEngineTest, AnExportFileThatCannotBeMadeIsToldAndNothingIsWritten)
{
    xmltest::ProgramResources resources;
    gIEProgress = kRecordingProgress;
    ASSERT_TRUE(SetSelectionRecords(table, { AddClient("Ann", 1) }));
    IE_Settings s;
    s.table = table;
    // The directory "missing" is not created, so the file cannot be made in it.
    std::string path = (dir.path() / "missing" / "out.txt").string();
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    auto w = std::make_unique<RecordingWriter>(&s);
    RecordingWriter* writer = w.get();
    s.SetEngine(std::move(w));
    EXPECT_FALSE(writer->Export());
    // The file has to be opened before the header is written and before the progress window is
    // shown; the empty logs here and below hold the engine to that order.
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(gProgress.empty()) << "no progress window for a run that never began";
    EXPECT_EQ("attention", DialogScript().LastFormName());
    const DialogVariables& v = DialogScript().LastFormVariables();
    // Asserted first because at() throws when the variable is absent.
    ASSERT_EQ(1u, v.count("mess0"));
    // rfind from position 0 returns 0 only if the message starts with this text, which leaves the
    // error number behind it free to differ.
    EXPECT_EQ(0u, v.at("mess0").rfind("The export file cannot be created.", 0)) << v.at("mess0");
}

} // namespace
