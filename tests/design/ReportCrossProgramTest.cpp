// Cross-table reports in the started program, over records saved by the engine: the
// headings, rows, cells and totals in the order of the calls into an output that
// records them, for the sort lists that order the records and the headings; and a
// cross table saved to its ".9qr" file in one run, opened from it in the next and
// printed to a PDF read back with pdftotext.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"

#include "app/ProgramMain.h"
#include "data/report/QRCrossTable.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "engine/database/CurrentSelections.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Logs the calls a cross-table report makes on its output, one line for each, and checks documents
// that are saved, reopened, printed or read from older bytes. PrepareCross gives the log and print
// tests the same layout over the three records of SaveRecords. The reports run in child processes,
// whose lambdas capture nothing, so the cases and paths they need are put into file-scope
// variables before the child starts. Results return through ChildReport or as files that the
// parent reads.
class RecordingOutput : public CQR_Output {
public:
    using CQR_Output::CQR_Output;
    bool Open() override
    {
        Note("Open");
        return true;
    }
    void Close() override { Note("Close"); }
    bool OpenPage() override
    {
        // Noted before the base call, so that whatever the base logs through this object stands
        // after "OpenPage".
        Note("OpenPage");
        return CQR_Output::OpenPage();
    }
    void ClosePage() override
    {
        Note("ClosePage");
        CQR_Output::ClosePage();
    }
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override
    {
        // CellText takes an array, so the single title is wrapped in one. Only a clone goes in,
        // which leaves the caller's value alone; a null value leaves the array empty.
        CGenValueArray one;
        if (value)
            one.Append(value->Clone());
        Note("Title " + CellText(&one) + " @" + std::to_string(column ? column->x : -1) + " line "
            + std::to_string(line) + (first ? " first" : "") + (last ? " last" : ""));
    }
    void EndTitleRow() override { Note("EndTitleRow"); }
    void StartRow(int16_t line) override { Note("Row " + std::to_string(line)); }
    void WriteCell(CGenValueArray* values, CQR_Column*, int16_t line, bool) override
    {
        std::string text = CellText(values);
        // The values of one cell come separated by carriage returns. As bars they stay readable on
        // the cell's log line: a sum of 1 and a count of 1 read "1|1".
        for (char& c : text)
            c = c == '\r' ? '|' : c;
        Note("  " + text + " (" + std::to_string(line) + ")");
        // This call disposes of the array it was handed, so the text has to be taken before this
        // line.
        delete values;
    }
    void EndRow() override { Note("EndRow"); }
    int32_t Kind() const override { return kQROutputFile; }

    void Note(const std::string& line) { log += line + "\n"; }
    std::string log;
};

// The documents are constructed with an owner to notify. These tests have no view to update, so
// the notices are ignored.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// (heading, row, value): (A, x, 1), (B, x, 2), (A, y, 3).
void SaveRecords()
{
    // No record has heading B in row y, so the cross table gets one empty cell.
    const struct {
        char h, r;
        double v;
    } rows[] = { { 'A', 'x', 1 }, { 'B', 'x', 2 }, { 'A', 'y', 3 } };
    for (const auto& row : rows) {
        // Pascal strings of one character: the length 1, then the letter.
        const uint8_t h[] = { 1, uint8_t(row.h) }, r[] = { 1, uint8_t(row.r) };
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(h)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeAlpha(r)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 3 }, MakeReal(row.v)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

// Headings from H, rows from R, cells of V with the given bits; row totals (sum,
// titled "All") and a totals row ("Total", sum).
void PrepareCross(CQR_Document& d, uint8_t cellBits, const std::vector<int16_t>& sorts)
{
    d.SetKind(CQR_Document::kCrossTable);
    EXPECT_EQ(d.SetColumnReference(0, "[T]H"), 1);
    EXPECT_EQ(d.SetColumnReference(1, "[T]R"), 1);
    EXPECT_EQ(d.SetColumnReference(2, "[T]V"), 1);
    for (int n = 0; n < 3; ++n)
        d.SetColumnWidth(n, 60);
    d.SetLineSubtotals(1, 2, cellBits);
    d.SetLineText(2, 1, "All");
    d.SetLineSubtotals(2, 2, kQRSum);
    d.SetLineText(0, 3, "Total");
    d.SetLineSubtotals(1, 3, kQRSum);
    d.SetSortList(sorts);
    // Nobody can answer a dialog in the child process, so the print settings are not asked for.
    d.askPrintSettings = 0;
}

class ReportCrossProgramTest : public DatabaseRunFixture {
protected:
    void MakeTables()
    {
        // The order gives the field numbers that SaveRecords assigns by: H is 1, R is 2, V is 3.
        MakeStructure({ { "H", kFieldAlpha, 20, 0 }, { "R", kFieldAlpha, 20, 0 }, { "V", kFieldRealValue, 0, 0 } });
    }
};

struct CrossCase {
    const char* what;
    // An entry is a column's number counted from 1, unlike the column calls in PrepareCross, which
    // count from 0. A minus sign means descending: { -2 } sorts by R downwards and puts row y
    // before row x.
    std::vector<int16_t> sorts;
    std::string log;
};

std::vector<CrossCase> sCrossCases;

TEST_F(ReportCrossProgramTest, ACrossTableWritesHeadingsRowsCellsAndTotals)
{
    MakeTables();
    // The start shared by the expected logs. Its title has no text, which is why two spaces stand
    // before @0.
    const std::string open = "Open\nOpenPage\nTitle  @0 line -1\n";
    // In the first case row x has 1 under A and 2 under B, each from one record, so its cells read
    // 1|1 and 2|1 and its total 3. Row y has 3 under A and a bare 0 under B. The totals row adds
    // downwards: 1 + 3 = 4, then 2, then 6. Columns 60 wide put the titles at 60, 120 and 180. The
    // second case swaps the headings and the cells with them, the third swaps the rows.
    sCrossCases = {
        { "no sort: the order of first appearance", {},
          open + "Title A @60 line 2 first\nTitle B @120 line 2 last\nTitle All @180 line 2 first last\nEndTitleRow\n"
                 "Row 1\n  x (3)\n  1|1 (3)\n  2|1 (3)\n  3 (3)\nEndRow\n"
                 "Row 1\n  y (3)\n  3|1 (3)\n  0 (3)\n  3 (3)\nEndRow\n"
                 "Row 0\n  Total (4)\n  4 (4)\n  2 (4)\n  6 (4)\nEndRow\n"
                 "ClosePage\nClose\n" },
        { "headings descending, records by the rows' column", { -1, 2 },
          open + "Title B @60 line 2 first\nTitle A @120 line 2 last\nTitle All @180 line 2 first last\nEndTitleRow\n"
                 "Row 1\n  x (3)\n  2|1 (3)\n  1|1 (3)\n  3 (3)\nEndRow\n"
                 "Row 1\n  y (3)\n  0 (3)\n  3|1 (3)\n  3 (3)\nEndRow\n"
                 "Row 0\n  Total (4)\n  2 (4)\n  4 (4)\n  6 (4)\nEndRow\n"
                 "ClosePage\nClose\n" },
        { "a single entry sorts the records by its column", { -2 },
          open + "Title A @60 line 2 first\nTitle B @120 line 2 last\nTitle All @180 line 2 first last\nEndTitleRow\n"
                 "Row 1\n  y (3)\n  3|1 (3)\n  0 (3)\n  3 (3)\nEndRow\n"
                 "Row 1\n  x (3)\n  1|1 (3)\n  2|1 (3)\n  3 (3)\nEndRow\n"
                 "Row 0\n  Total (4)\n  4 (4)\n  2 (4)\n  6 (4)\nEndRow\n"
                 "ClosePage\nClose\n" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            // The records are saved once for the whole loop, while each case gets a new document
            // and output, so no sort list or log carries over.
            for (size_t i = 0; i < sCrossCases.size(); ++i) {
                // Declared before the document that is given its address, so it is destroyed after
                // it.
                Owner owner;
                CQR_Document d(&owner, 1);
                PrepareCross(d, kQRSum | kQRCount, sCrossCases[i].sorts);
                auto output = std::make_unique<RecordingOutput>(&d);
                // Taken before the move, which leaves output null. The pointer is good only while
                // the document keeps this output.
                RecordingOutput* recording = output.get();
                d.SetOutput(std::move(output));
                d.Run();
                testsupport::ChildReport("log " + std::to_string(i), recording->log);
                // Rows by headings, with the totals left out: x and y by A and B make "2x2". A
                // document without cross data reports "none" and fails the comparison.
                const CQR_CrossData* data = d.CrossData();
                testsupport::ChildReport("cells " + std::to_string(i),
                    data ? std::to_string(data->RowCount()) + "x" + std::to_string(data->ColumnCount()) : "none");
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < sCrossCases.size(); ++i) {
        SCOPED_TRACE(sCrossCases[i].what);
        EXPECT_EQ(out.Text("log " + std::to_string(i)), sCrossCases[i].log);
        EXPECT_EQ(out.Text("cells " + std::to_string(i)), "2x2");
    }
}

std::string sPdf, sDocument;

// The words of each line of the page's text in its layout.
std::vector<std::vector<std::string>> Lines(const std::string& pdf)
{
    std::string text;
    // The final "-" makes pdftotext write to standard output, which is captured in text. A failure
    // is recorded, but the function still returns the lines it got.
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-layout", pdf, "-" }, &text), 0);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Lines without words are dropped, so an index in the result tells the order on the page,
        // not the distance.
        if (!w.empty())
            lines.push_back(w);
    }
    return lines;
}

TEST_F(ReportCrossProgramTest, ACrossTableSavedInOneRunIsOpenedAndPrintedInTheNext)
{
    MakeTables();
    sDocument = (home.path() / "cross.9qr").string();
    sPdf = (home.path() / "cross.pdf").string();
    testsupport::ChildOutcome saved = RunInNewProcess(
        [] {
            SaveRecords();
            Owner owner;
            CQR_Document d(&owner, 1);
            PrepareCross(d, kQRSum, { -1, 2 });
            d.leftMargin = d.topMargin = 72;
            testsupport::ChildReport("saved", int64_t(d.Save(sDocument)));
        },
        ProgramLayers());
    ASSERT_EQ(saved.Int("saved"), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sDocument);
    // Checked with ASSERT because the next line takes four bytes from the start, which a shorter
    // file would not have.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t> { 0x80, 0x1A, 0x00, 0x02 }));

    testsupport::ChildOutcome printed = RunInNewProcess(
        [] {
            // The selection made in the first run ended with its process, so the saved records are
            // selected again here.
            SelectAllRecords(1);
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            testsupport::ChildReport("opened", int64_t(d.Open(sDocument)));
            testsupport::ChildReport("kind", int64_t(d.Kind()));
            // PrepareCross set this on the first run's document object; this one was filled by
            // Open, so it is set here too.
            d.askPrintSettings = 0;
            d.Run();
            // Again with automatic widths, measured on the printer.
            TbPrintDestinationSet(2, sPdf + ".auto.pdf");
            for (int n = 0; n < 3; ++n)
                d.SetColumnWidth(n, 0);
            d.Run();
            testsupport::ChildReport("first width", int64_t(d.Column(0)->effectiveWidth));
        },
        ProgramLayers());
    ASSERT_EQ(printed.Int("opened"), 0);
    EXPECT_EQ(printed.Int("kind"), CQR_Document::kCrossTable);
    EXPECT_GT(printed.Int("first width"), 4) << "the first column was widened to its values";
    // Each line's words joined: narrow automatic columns may put two numbers so close
    // that the text extraction joins them.
    for (const std::string& pdf : { sPdf, sPdf + ".auto.pdf" }) {
        SCOPED_TRACE(pdf);
        std::vector<std::string> lines, spaced;
        for (const std::vector<std::string>& l : Lines(pdf)) {
            // Each line is kept in two forms: without spaces for the comparison, and with them for
            // the failure message.
            std::string joined, with;
            for (const std::string& w : l) {
                joined += w;
                with += w + " ";
            }
            lines.push_back(joined);
            spaced.push_back(with);
        }
        std::string all;
        for (const std::string& l : spaced)
            all += l + "\n";
        // Gives the index of the first equal line, or lines.size() if there is none.
        auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
        // Headings sort descending, so B stands before A. Row x reads 2, 1 and its total 3; row y
        // prints nothing under B, then 3 and its total 3; the totals are 2, 4 and 6.
        const long headings = at("BAAll"), x = at("x213"), y = at("y33"), totals = at("Total246");
        // A line that was not found has the index lines.size(). This check rules that out for the
        // totals, and the comparisons below then rule it out for the other three, as each must lie
        // before the next.
        ASSERT_LT(totals, long(lines.size())) << all;
        EXPECT_LT(headings, x) << all;
        EXPECT_LT(x, y) << all;
        EXPECT_LT(y, totals) << all;
    }
}

// A document of the older fixed-record form (version 0: no prefix) opened in the
// started program, which loaded the byte-order templates it is read with.
TEST_F(ReportCrossProgramTest, TheStartedProgramOpensAnOlderReportDocument)
{
    MakeTables();
    // Whatever is not set below stays zero.
    std::vector<uint8_t> b(834, 0);
    auto put16 = [&](size_t at, int16_t v) {
        // High byte first, whatever the machine's own order: 33 is stored as 0x00, 0x21.
        b[at] = uint8_t(uint16_t(v) >> 8);
        b[at + 1] = uint8_t(v);
    };
    put16(0, 33);   // header height
    put16(4, 44);   // left margin
    put16(704, 1);  // lines
    put16(706, 1);  // table
    const std::string left = "Older head";
    // A Pascal string again: the length 10 at offset 114, the characters from 115.
    b[114] = uint8_t(left.size());
    std::memcpy(&b[115], left.data(), left.size());
    sDocument = (home.path() / "older.9qr").string();
    testsupport::WriteFileBytes(sDocument, b);
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The document is only opened and not run, so this test saves no records.
            Owner owner;
            CQR_Document d(&owner, 1);
            testsupport::ChildReport("opened", int64_t(d.Open(sDocument)));
            testsupport::ChildReport("head", d.HeaderText(false, 0));
            testsupport::ChildReport("height", int64_t(d.HeaderHeight(false)));
            testsupport::ChildReport("margin", int64_t(d.leftMargin));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("opened"), 0);
    EXPECT_EQ(out.Text("head"), "Older head");
    // These values show the byte order was handled: with the bytes swapped, 33 would read as 8448
    // and the margin's 44 as 11264.
    EXPECT_EQ(out.Int("height"), 33);
    EXPECT_EQ(out.Int("margin"), 44);
}

} // namespace
