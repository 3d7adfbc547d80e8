// A report column of a subfield over a record the started program saved with its
// subrecords: the reference counts them and gives each one's value, and a run writes
// one row per subrecord to its text file, read back after the process has ended.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "engine/database/CurrentSelections.h"
#include "framework/core/VValue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace dbrun;

// The document takes an owner to notify; these empty bodies let it run without anything reacting
// to its changes.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// Copies v's raw bytes, so T must have the field's stored width: int32_t for the long fields here.
// A failed ASSERT returns from Put alone, and the caller goes on.
template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

class ReportSubrecordsProgramTest : public DatabaseRunFixture {
protected:
    // T: F, Lines { V }.
    void MakeTables()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // Names carry their length in the first byte: 5, then the five letters.
        const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, v[] = { 1, 'V' };
        int16_t n = 0;
        // Lines must come out as field 2, after F. That number is then the parent given for V, and
        // the one SaveRecords and the report reference use.
        ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateField(ref, 1, 2, v, kFieldLongValue, 0, 0, &n));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Record 0: F 7 with the lines 10, 20, 30; record 1: F 8 without lines.
void SaveRecords()
{
    // The subtable's own field array lays out each line's image, in which V is field 1, not a
    // field of T.
    Handle lines = FieldArraySubtable(TableEntryOf(1)->fieldArray, 2);
    ASSERT_NE(lines, nullptr);
    for (int32_t f : { 7, 8 }) {
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        Handle image = TableState(1).image;
        Put(image, 1, f);
        if (f == 7) {
            for (int32_t value : { 10, 20, 30 }) {
                Handle line = NewRecordImage(lines);
                ASSERT_NE(line, nullptr);
                Put(line, 1, value);
                ASSERT_TRUE(AppendSubrecord(image, 2, line));
            }
        }
        // The values went straight into the image's bytes, so the record is marked changed by hand
        // before it is saved.
        TableState(1).modified = 1;
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
}

TEST_F(ReportSubrecordsProgramTest, ASubfieldColumnCountsTheRecordsSubrecordsAndRunsARowForEach)
{
    MakeTables();
    // Saving in a process of its own means the next one can only get the records from disk, hence
    // the flush before it ends.
    RunInNewProcess([] { SaveRecords(); RequestCacheFlush(false); }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Table 1, field 2, subfield 1: the same [T]Lines'V the second column names. It reads
            // whichever record is loaded, so one reference serves both.
            CQR_Data_Field_Ref sub(1, 2, 1);
            std::ostringstream counts;
            for (int32_t record : { 0, 1 }) {
                ASSERT_TRUE(GotoRecord(record, 1, true, false));
                const int32_t count = sub.GetValueCount();
                counts << count << ":";
                // Subrecords are numbered from 1. A missing value would show as -1 in the text.
                for (int32_t i = 1; i <= count; ++i) {
                    std::unique_ptr<VValue> v(sub.GetSubValue(i));
                    counts << (v ? v->GetLong() : -1) << ",";
                }
                counts << ";";
                UnloadRecord(1);
            }
            testsupport::ChildReport("counts", counts.str());

            SelectAllRecords(1);
            // Declared before the document, which holds its address, so it is destroyed after it.
            Owner owner;
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]F");
            d.AddFieldColumn(1, "[T]Lines'V");
            // With both titles hidden, the file holds data rows only.
            d.Column(0)->titleHidden = 1;
            d.Column(1)->titleHidden = 1;
            d.SetOutput(std::make_unique<CQR_FileOutput>(&d, "lines.txt"));
            d.Run();
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("counts"), "3:10,20,30,;0:;") << "a record without lines has none";
    // Binary mode keeps each \r\n as written for the exact comparison.
    std::ifstream in(fs::path(structure).parent_path() / "lines.txt", std::ios::binary);
    const std::string rows((std::istreambuf_iterator<char>(in)), {});
    // The tab is written even where a cell is empty: "\t20" continues record 0, and "8\t" is
    // record 1 with no value.
    EXPECT_EQ(rows, "7\t10\r\n\t20\r\n\t30\r\n8\t\r\n")
        << "a row per line, the record's own field in its first; a record without lines has one row";
}

} // namespace
