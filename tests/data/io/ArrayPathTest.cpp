// The engine's two roads for a run: whole windows through the engine's array
// operations, or record by record. The same 450 records (three windows, the last one
// short) exported and imported both ways give the same files and the same records;
// a window the arrays cannot carry (a subtable column) is left empty by the array
// fetch and read record by record instead.
#include "tests/data/io/FormatsFixture.h"

#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/database/CurrentSelections.h"
#include "framework/services/CacheServices.h"
#include "support/services/DataFileServices.h"
#include "support/services/RuntimeServices.h"
#include "engine/records/RecordImage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace iotest;

// The format's engine, kept on the per-record road whatever its columns.
template <class Base>
class RecordByRecord : public Base {
public:
    using Base::Base;
    // The base class chooses first and the zero is written after it, since in the other order its
    // choice would replace the zero. Callers read settings->arrayMode after the run to prove which
    // road was taken.
    void ChooseBatchMode() override
    {
        Base::ChooseBatchMode();
        this->settings->arrayMode = 0;
    }
};

// Both branches return the same base pointer, so callers handle either road alike. The size is 0
// for an export and the input stream's length for an import.
template <class Engine>
std::unique_ptr<IE> Make(bool recordByRecord, IE_Settings* s, int32_t size)
{
    if (recordByRecord)
        return std::make_unique<RecordByRecord<Engine>>(s, size);
    return std::make_unique<Engine>(s, size);
}

// The format given here must agree with the one put in the settings, because nothing in this
// function reads or sets s->format. Plain text has no case of its own and falls to the default.
std::unique_ptr<IE> EngineOf(uint8_t format, bool recordByRecord, IE_Settings* s, int32_t size)
{
    switch (format) {
    case kIEFormatDIF: return Make<DIF_IE>(recordByRecord, s, size);
    case kIEFormatSYLK: return Make<SYLK_IE>(recordByRecord, s, size);
    case kIEFormatDBF: return Make<DBF_IE>(recordByRecord, s, size);
    case kIEFormat7Q: return Make<_7Q_IE>(recordByRecord, s, size);
    default: return Make<TEXT_IE>(recordByRecord, s, size);
    }
}

// The order matters: exports append columns in this order, and ImportAll binds the k-th column of
// the file to the k-th field here.
const std::vector<int16_t> kFields { fName, fPrice, fCount, fBorn, fActive };

class ArrayPathTest : public FormatsFixture {
protected:
    void Fill()
    {
        for (int i = 0; i < 450; ++i) {
            std::string name = "N" + std::to_string(i);
            // Record 0 gets "N0" and thirty w's, 32 characters in all, so both roads must cut the
            // name at the same place.
            if (i % 11 == 0)
                name += std::string(30, 'w'); // longer than the field
            // Every seventh record has an empty date. The others stay valid because the day never
            // passes 28: record 449 gets day 2, month 6, year 2399.
            const IE_Value born = i % 7 == 0 ? IE_Value {} : Date(int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1950 + i));
            // The reals are multiples of a quarter, from -100 to 461.25, so two decimals hold them
            // exactly and a text format loses nothing. The counts run from 0 down to -3143.
            Add({ Alpha(name), Real(i * 1.25 - 100), Integer(kIELong, -7 * i), born, Integer(kIEBoolean, i % 3 == 0) });
        }
    }
    // The selection exported in the format; the file's bytes and the road taken.
    std::string ExportAll(uint8_t format, bool recordByRecord, uint8_t* arrayMode)
    {
        IE_Settings s;
        s.table = table;
        s.format = format;
        s.platform = 1;
        s.DefaultDelimiters();
        // The engine has to be in place before the columns are added, as each column below is
        // built with s.Engine().
        s.SetEngine(EngineOf(format, recordByRecord, &s, 0));
        // Typed files carry their format's extension.
        const char* extensions[] = { "txt", "txt", "dif", "slk", "dbf", "7qie" };
        // The format's number is the index into the extensions, and the road is part of the name,
        // so the second export does not write over the first.
        const std::string path =
            Path(std::string("out") + (recordByRecord ? "-records." : "-arrays.") + extensions[format]);
        // Each char becomes one UTF-16 unit with no decoding, which holds for plain ASCII paths.
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        for (int16_t f : kFields)
            s.AppendExportColumn(
                std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }), s.Engine()));
        // A non-fatal check is needed here, since the fatal ASSERT macros return without a value
        // and this function returns a string. The road is read only after the run, once the engine
        // has chosen it.
        EXPECT_TRUE(s.Engine()->Export());
        *arrayMode = s.arrayMode;
        return ReadFile(path);
    }
    // The file imported into the emptied selection; each new record as its fields' text.
    std::vector<std::string> ImportAll(uint8_t format, const std::string& bytes, bool recordByRecord,
                                       uint8_t* arrayMode)
    {
        // The counter gives each import its own file, so the two roads never share an input file.
        const std::string path = Path("in-" + std::to_string(++opened));
        WriteFile(path, bytes);
        // Declared before the settings and therefore destroyed after them: the stream handed to
        // the settings points at this object.
        VFile file(path.c_str());
        IE_Settings s;
        s.table = table;
        s.format = format;
        s.platform = 1;
        s.DefaultDelimiters();
        auto stream = std::make_unique<VFileStream>(&file);
        EXPECT_EQ(0, stream->OpenReading());
        // The length must be taken now, because the move on the next line leaves this pointer
        // null, and the engine needs the size afterwards.
        const int32_t size = stream->GetSize();
        s.SetInputStream(std::move(stream));
        s.SetEngine(EngineOf(format, recordByRecord, &s, size));
        // The columns are asked for only after the header has been read and the data analysed, and
        // they must be bound to fields before Import runs.
        EXPECT_EQ(0, s.Engine()->ReadHeader());
        s.Engine()->Analyse();
        std::vector<IE_Field*> columns = s.ImportColumns();
        EXPECT_EQ(kFields.size(), columns.size());
        // Both sizes bound the loop, so a wrong column count is reported by the check above
        // without reading past either vector.
        for (size_t k = 0; k < columns.size() && k < kFields.size(); ++k) {
            IE_Item item { table, kFields[k], {} };
            columns[k]->BindItem(&item, true);
        }
        // With the selection emptied first, whatever it holds after the run was put there by this
        // import.
        SetSelectionSize(table, 0);
        EXPECT_TRUE(s.Engine()->Import());
        *arrayMode = s.arrayMode;
        std::vector<std::string> records;
        // Records are compared by content and not by number, as the two imports create different
        // records. A date of 2 February 1951 ends its field with "2/2/1951|". The type leads each
        // field, so an empty value and a zero of another type stay apart.
        for (int32_t r : SelectionRecords(table)) {
            std::string line;
            for (int16_t f : kFields) {
                const IE_Value v = Field(r, f);
                line += std::to_string(v.type) + ":" + v.bytes + ":" + std::to_string(v.real) + ":"
                    + std::to_string(v.integer) + ":" + std::to_string(v.day) + "/" + std::to_string(v.month) + "/"
                    + std::to_string(v.year) + "|";
            }
            records.push_back(line);
        }
        s.CloseImportFile();
        return records;
    }
};

TEST_F(ArrayPathTest, TheArrayRoadAndTheRecordRoadGiveTheSameFilesAndRecords)
{
    Fill();
    // A copy is kept because each import replaces the table's selection, and every format has to
    // export the same 450 records again.
    const std::vector<int32_t> originals = records;
    for (uint8_t format : { kIEFormatText, kIEFormatDIF, kIEFormatSYLK, kIEFormatDBF, kIEFormat7Q }) {
        SCOPED_TRACE("format " + std::to_string(format));
        SetSelectionRecords(table, originals);
        // The start value 9 is neither road's number, so a mode that was never written back cannot
        // pass the checks.
        uint8_t arrays = 9, perRecord = 9;
        const std::string byArrays = ExportAll(format, false, &arrays);
        SetSelectionRecords(table, originals);
        const std::string byRecords = ExportAll(format, true, &perRecord);
        EXPECT_EQ(1, arrays) << "the export went through the arrays";
        EXPECT_EQ(0, perRecord);
        // Two empty files would compare equal, so emptiness is ruled out before the comparison.
        ASSERT_FALSE(byArrays.empty());
        EXPECT_TRUE(byArrays == byRecords) << "the two exports differ";

        // Both imports read the same bytes, so a difference between their records can come only
        // from the import roads.
        const std::vector<std::string> imported = ImportAll(format, byRecords, false, &arrays);
        const std::vector<std::string> importedOneByOne = ImportAll(format, byRecords, true, &perRecord);
        EXPECT_EQ(1, arrays) << "the import went through the arrays";
        EXPECT_EQ(0, perRecord);
        EXPECT_EQ(450u, imported.size());
        EXPECT_TRUE(imported == importedOneByOne) << "the two imports saved different records";
        // The whole vectors are already compared above. This samples records 0, 97, 194, 291 and
        // 388 so that a failure prints the differing text.
        for (size_t r = 0; r < imported.size() && r < importedOneByOne.size(); r += 97)
            EXPECT_EQ(importedOneByOne[r], imported[r]) << r;
    }
}

TEST_F(ArrayPathTest, AWindowWithASubtableColumnIsLeftEmptyByTheArraysAndReadRecordByRecord)
{
    // The second column of the table is a subtable with a single long field. That column is what
    // the array fetch cannot carry.
    Handle sub = NewFieldArray(0, { FieldDesc { kFieldLongValue } });
    const int16_t nested = AddTable({ FieldDesc { kFieldAlpha, 20 }, FieldDesc { kFieldSubtable, 0, -1, 0, sub } });
    std::vector<int32_t> saved;
    for (const char* name : { "Ann", "Bob", "Cy" }) {
        ASSERT_TRUE(LoadRecordImage(kRecordNew, nested, false, false, nullptr));
        ASSERT_TRUE(IE::StoreFieldValue(nested, 1, Alpha(name)));
        TableState(nested).modified = 1;
        ASSERT_EQ(0, SaveRecord(nested, nullptr, false));
        // The record's number is taken after the save and before the unload, while the table's
        // state still stands for this record.
        saved.push_back(TableState(nested).currentRecord);
        UnloadRecord(nested);
    }
    ASSERT_TRUE(SetSelectionRecords(nested, saved));
    auto run = [&](bool recordByRecord, const std::string& name) {
        IE_Settings s;
        s.table = nested;
        s.format = kIEFormatText;
        s.platform = 1;
        s.DefaultDelimiters();
        s.SetEngine(EngineOf(kIEFormatText, recordByRecord, &s, 0));
        const std::string path = Path(name);
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        for (int16_t f : { 1, 2 })
            s.AppendExportColumn(
                std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { nested, f, {} }), s.Engine()));
        if (!recordByRecord) {
            // The array fetch alone: nothing is copied for the window.
            IE* e = s.Engine();
            // These lines put the engine by hand into the state of a run at its first window, so
            // that one fetch can be watched alone. The idle flag is set back to 1 below, before
            // the real Export begins.
            e->Reset();
            e->idle = 0;
            e->windowStart = 0;
            EXPECT_EQ(0, e->FetchWindowAsArrays(0, 200));
            EXPECT_TRUE(e->arraysRefused);
            for (IE_Field* c : s.ExportColumns())
                EXPECT_EQ(0, c->ValidCount()) << "the window arrays stay empty";
            e->idle = 1;
        }
        EXPECT_TRUE(s.Engine()->Export());
        return ReadFile(path);
    };
    const std::string byRecords = run(true, "records.txt");
    const std::string byArrays = run(false, "arrays.txt");
    // The subtable column contributes an empty text, so every line has its tab and then nothing
    // before the carriage return.
    EXPECT_EQ("Ann\t\rBob\t\rCy\t\r", byRecords);
    EXPECT_EQ(byRecords, byArrays) << "the run itself read the window record by record";
}

// Values at their edges over three windows, the selection in the reverse of the
// records' order: the window read straight from the records, the engine's arrays
// filled the ordinary way and the record road write the same files in every format,
// with the Windows platform's character map.
TEST_F(ArrayPathTest, ValuesAtTheirEdgesWriteAlikeStraightThroughTheArraysAndRecordByRecord)
{
    // The record reader sees the engine's cache as the program's start wires it, so
    // that the window can be read from the records' images.
    struct WiredCache {
        // The member initialisers copy the three globals before the constructor's body rewires
        // them, and the destructor puts them back. This also holds when a fatal check leaves the
        // test early.
        CacheServices cache = gCacheServices;
        RuntimeServices runtime = gRuntimeServices;
        DataFileState dataFile = gDataFile;
        WiredCache()
        {
            WireCacheServices();
            StartEngineLowerServices();
            gDataFile.RecordCount = [](int16_t t) { return gEngineDataFile.RecordSlotCount(t); };
        }
        ~WiredCache()
        {
            gCacheServices = cache;
            gRuntimeServices = runtime;
            gDataFile = dataFile;
        }
    } wired;
    // The fixture's table member is pointed at this new table, so the test's later uses of it mean
    // these seven fields and not the fixture's own.
    table = AddTable({ FieldDesc { kFieldAlpha, 19 }, FieldDesc { kFieldRealValue }, FieldDesc { kFieldLongValue },
                       FieldDesc { kFieldDateValue }, FieldDesc { kFieldBooleanValue },
                       FieldDesc { kFieldIntegerValue }, FieldDesc { kFieldLongValue } });
    // Names are written straight into the descriptors as a length byte and the characters: field 1
    // gets 2, 'F', '1'. Field numbers start at 1.
    for (int16_t f = 1; f <= 7; ++f) {
        uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, f) + kFdName;
        const std::string name = "F" + std::to_string(f);
        d[0] = uint8_t(name.size());
        std::memcpy(d + 1, name.data(), name.size());
    }
    records.clear();
    struct Case {
        std::string name;
        double real;
        int64_t count;
        IE_Value born;
        bool active;
        int16_t small;
    };
    // Among the edges are a negative zero, the first and last dates, a leap day, the limits of
    // both integer sizes, a text that fills all 19 characters, and a tab and a carriage return
    // inside a text.
    const std::vector<Case> cases {
        { "", 0.0, 0, {}, false, 0 },
        { "a", -0.0, -1, Date(1, 1, 1), true, -1 },
        { std::string(19, 'z'), 1e300, INT32_MAX, Date(31, 12, 9999), false, INT16_MAX },
        { "tab\there\rcr", -1.5e-300, INT32_MIN, Date(29, 2, 2000), true, INT16_MIN },
        { "\x80\xA5\xFF caf\x8E", 0.1, 7919, Date(5, 6, 1950), false, 300 },
        { "fifteen chars..", 123456789012345.0, 100000, Date(12, 11, 10), true, 9 },
        { "sixteen chars...", -2.5e-7, -100000, Date(1, 10, 2024), false, -300 },
    };
    // The seven cases repeat through the 450 records. The last field holds the running number, so
    // two records with the same case still differ and a wrong order shows in the file.
    for (int i = 0; i < 450; ++i) {
        const Case& c = cases[size_t(i) % cases.size()];
        Add({ Alpha(c.name), Real(c.real), Integer(kIELong, c.count), c.born, Integer(kIEBoolean, c.active),
              Integer(kIEInteger, c.small), Integer(kIELong, i) });
    }
    std::vector<int32_t> reversed(records.rbegin(), records.rend());
    auto run = [&](uint8_t format, bool recordByRecord, bool fast, const std::string& name) {
        SetSelectionRecords(table, reversed);
        // Set after the selection is replaced, and put back to 1 at the end of the run.
        SelectionOf(table)->fastReading = fast ? 1 : 0;
        IE_Settings s;
        s.table = table;
        s.format = format;
        s.platform = 2;
        s.DefaultDelimiters();
        s.SetEngine(EngineOf(format, recordByRecord, &s, 0));
        const std::string path = Path(name);
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        for (int16_t f = 1; f <= 7; ++f)
            s.AppendExportColumn(
                std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }), s.Engine()));
        EXPECT_TRUE(s.Engine()->Export());
        // The mode is 1 with and without fast reading, so it tells the record road from the arrays
        // but not the two array runs from each other. Only the fast argument separates those.
        EXPECT_EQ(recordByRecord ? 0 : 1, s.arrayMode);
        SelectionOf(table)->fastReading = 1;
        return ReadFile(path);
    };
    std::string straight;
    for (uint8_t format : { kIEFormatText, kIEFormatDIF, kIEFormatSYLK, kIEFormatDBF, kIEFormat7Q }) {
        SCOPED_TRACE("format " + std::to_string(format));
        const char* extensions[] = { "txt", "txt", "dif", "slk", "dbf", "7qie" };
        const std::string ext = extensions[format];
        const std::string direct = run(format, false, true, "straight." + ext);
        ASSERT_FALSE(direct.empty());
        EXPECT_TRUE(direct == run(format, true, true, "records." + ext)) << "the record road wrote otherwise";
        // Without the table's fast reading the engine fills its arrays the ordinary way.
        EXPECT_TRUE(direct == run(format, false, false, "arrays." + ext)) << "the arrays wrote otherwise";
        if (format == kIEFormatText)
            straight = direct;
    }
    const std::vector<std::string> lines = Lines(straight);
    ASSERT_EQ(450u, lines.size());
    // The last record saved comes first: line l holds case (449 - l) % 7.
    EXPECT_EQ("a\t-0\t-1\t01/01/0001\tTrue\t-1\t449", lines[0]);
    // Only the length is checked, because the platform's character map may change the bytes: the
    // first tab at position 8 shows one byte written for each of the eight characters.
    EXPECT_EQ(std::string("\x80\xA5\xFF caf\x8E").size(), lines[4].find('\t'));
    EXPECT_EQ(0u, lines[6].find(std::string(19, 'z') + "\t1e+300\t2147483647\t12/31/9999\t")) << lines[6];
    EXPECT_EQ(0u, lines[5].find("tab here cr\t-1.5e-300\t-2147483648\t02/29/2000\t")) << lines[5];
}

// The engine's arrays-to-records operation refuses a table the user may not add
// records to: the refusal sets the abort flag, which ends the run as failed and
// saves nothing.
TEST_F(ArrayPathTest, AnImportTheEngineRefusesForLackOfAccessFailsAndSavesNothing)
{
    SetGroup(table, 6, 3); // the add group
    // The user belongs to group 0 alone, so group 3, set above as the one that may add records, is
    // denied.
    gEngineLater.UserInGroup = [](int16_t group) { return group == 0; };
    Import in = Open("Ann\t1.5\rBob\t2\rCy\t3\r");
    ASSERT_TRUE(in.chosen);
    std::vector<int32_t> back = Run(in, { fName, fPrice });
    // Mode 1 shows that the run did choose the arrays, so the failure was not a fall back to the
    // record road.
    EXPECT_EQ(1, in.settings->arrayMode) << "the run went through the arrays";
    EXPECT_FALSE(imported);
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(CurrentEngineProcess().abortFlag) << "the run clears it at its end";
}

} // namespace
