// Report runs of the started program into its outputs other than the printer, over
// records saved by the engine: the text file's bytes, the HTML page read by xmllint,
// the SYLK text of the spreadsheet area converted by Gnumeric's ssconvert, and the
// chart's arrays handed to a recording graph window. Every file is read back after
// the run's process has ended.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/xml/XmlLint.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProcessLaunch.h"
#include "app/ProgramMain.h"
#include "data/io/DirectImportExport.h"
#include "data/io/IE_Settings.h"
#include "data/report/QRArea.h"
#include "data/report/QRDocument.h"
#include "engine/database/CurrentSelections.h"
#include "data/report/QROutput.h"
#include "forms/entry/DialogArrays.h"
#include "framework/core/VText.h"
#include "host/DialogProvider.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include "plugins/gateway/ExternalWindows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// A file that is missing or can't be opened gives an empty string, not an error, so a test
// comparing bytes fails with an empty left side. Binary mode keeps carriage returns and line feeds
// exactly as the run wrote them.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Used on both sides of a comparison and in failure messages, so that a wrong line end shows as a
// name instead of moving the cursor: "A\tR\r\n" reads as "A<TAB>R<CR><LF>".
std::string Visible(std::string s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : c == '\t' ? std::string("<TAB>")
                                                                                             : std::string(1, c);
    return out;
}

// The document reports its changes to an owner, and here nobody needs them. Each test declares the
// owner before its documents, so that it is destroyed after them and the pointer they hold stays
// valid for their whole life.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// Records 0 to 2: (B, 4), (A, 1.5), (A, 2.5); the first alpha of a case replaces "B".
void SaveRecords(const std::string& first = "B")
{
    // The rows are saved unsorted, B before both A's, so a sorted report (A, A, B) can be told
    // from one in record order. R sums to 4 for A, 4 for B and 8 in all, the figures the later
    // tests expect.
    const std::pair<std::string, double> rows[] = { { first, 4 }, { "A", 1.5 }, { "A", 2.5 } };
    for (const auto& [a, r] : rows) {
        // A Pascal string: the first byte is the length and the characters follow it, so "B;\nC"
        // is stored as 4 and then four bytes. The length is a single byte, so a text passed in
        // must not exceed 255 characters.
        Str255 text = { uint8_t(a.size()) };
        std::memcpy(text + 1, a.data(), a.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(r)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    // The reports run over the table's current selection, so all saved records are selected once
    // the last one is stored.
    SelectAllRecords(1);
}

// A by A with its subtotal lines: "Sub #" and the sum of R at each A, "Total" and the
// sum and count of R at the end; A not repeated.
void Prepare(CQR_Document& d, bool breaks = true)
{
    d.AddFieldColumn(0, "[T]A");
    d.AddFieldColumn(1, "[T]R");
    if (breaks) {
        d.SetSortList({ 1 });
        d.SetColumnRepeatValues(0, false);
        d.SetLineText(0, 1, "Sub #");
        d.SetLineSubtotals(1, 1, kQRSum);
        d.SetLineText(0, 2, "Total");
        // Two totals in one cell. The outputs treat them differently: the text file and the
        // spreadsheet text keep the first value, 8, while the HTML page shows both, 8 and 3.
        d.SetLineSubtotals(1, 2, kQRSum | kQRCount);
    }
    for (int32_t col = 0; col < 2; ++col)
        d.SetColumnWidth(col, 80);
}

// Defines or replaces a variable of the child's process. An empty value still defines the
// variable, as a text of length 0, which is not the same as a variable that was never set. Values
// are limited to 255 bytes by the length byte.
void SetProcessText(const char* name, const std::string& value)
{
    Str255 text = { uint8_t(value.size()) };
    std::memcpy(text + 1, value.data(), value.size());
    LanguageValueRecord v = MakeTextFromPString(text);
    SetProcessVariable(PString(name), v); // the variable takes the text
}

class ReportOutputProgramTest : public DatabaseRunFixture {
protected:
    // One table, with A as field 1 and R as field 2; SaveRecords assigns by these numbers and the
    // columns name the fields as [T]A and [T]R, so a change of order here must be made there too.
    void MakeTables() { MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "R", kFieldRealValue, 0, 0 } }); }
    // The folder of the structure file. Bare output names given to a run land here, which is how
    // the parent finds the files after the child has ended.
    fs::path Folder() const { return fs::path(structure).parent_path(); }
};

// ---- the text file

struct TextCase {
    // Shown by SCOPED_TRACE when a case fails, since all cases share one test and one child
    // process.
    const char* what;
    std::string field, record;  // "FLDdelimit" and "RECdelimit" as texts; empty: undefined
    bool breaks, oneColumn;
    std::string bytes;
};

// Kept at namespace scope because the child's lambda captures nothing: the test fills the table
// before the child starts, the child reads the settings from it and the parent reads the expected
// bytes.
std::vector<TextCase> sTextCases;

TEST_F(ReportOutputProgramTest, TheTextFileHoldsTheRowsWithTheProcessDelimiters)
{
    MakeTables();
    sTextCases = {
        // A line feed is no delimiter here: it stays in its value.
        { "default delimiters, a repeated value, break cells with their first value only", "", "", true, false,
          "A\tR\r\nA\t1.5\r\n\t2.5\r\nSub A\t4\r\nB;\nC\t4\r\nSub B;\nC\t4\r\nTotal\t8\r\n" },
        { "semicolons and line feeds; a delimiter inside a value becomes a space", ";", "\n", false, false,
          "A;R\nB  C;4\nA;1.5\nA;2.5\n" },
        { "an empty text keeps the tab", "", "", false, false, "A\tR\r\nB;\nC\t4\r\nA\t1.5\r\nA\t2.5\r\n" },
        { "one column writes no field delimiter", "", "", false, true, "A\r\nB;\nC\r\nA\r\nA\r\n" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The alpha value holds both a semicolon and a line feed. With the default delimiters
            // both stay in the value; in the second case both are delimiters, and "B;\nC" is
            // written as "B  C" with two spaces.
            SaveRecords("B;\nC");
            for (size_t i = 0; i < sTextCases.size(); ++i) {
                // The cases run one after another in a single process, and the position of a case
                // matters: only the first one finds the two variables undefined.
                const TextCase& c = sTextCases[i];
                // An empty field in the table means that the variable is left as it is, so the
                // case that must set a really empty text is picked by its index. Moving the cases
                // means changing this number as well.
                if (i == 2)
                    SetProcessText("FLDdelimit", "");
                else if (!c.field.empty())
                    SetProcessText("FLDdelimit", c.field);
                if (!c.record.empty())
                    SetProcessText("RECdelimit", c.record);
                // Owner and document are new for each case, so no column, sort or output of one
                // case reaches the next.
                Owner owner;
                CQR_Document d(&owner, 1);
                Prepare(d, c.breaks);
                if (c.oneColumn)
                    d.DeleteColumn(1);
                // A bare name lies in the database's folder.
                const std::string name = "report" + std::to_string(i) + ".txt";
                auto output = std::make_unique<CQR_FileOutput>(&d, name);
                // The plain pointer stays usable after the move, because moving a unique_ptr hands
                // over the ownership and leaves the object where it is. It is needed to ask for
                // the written path once the run is over.
                CQR_FileOutput* o = output.get();
                d.SetOutput(std::move(output));
                d.Run();
                testsupport::ChildReport("written" + std::to_string(i), o->WrittenPath());
                testsupport::ChildReport("ok" + std::to_string(i), CurrentLanguageProcess().okCode != 0);
                // Puts the usual delimiters back, so a case doesn't inherit those of the one
                // before. The variables are now defined, and a record delimiter of a single
                // carriage return still gives lines ending in CR LF, as the expected bytes of the
                // last two cases show.
                SetProcessText("FLDdelimit", "\t");
                SetProcessText("RECdelimit", "\r");
            }
        },
        ProgramLayers());
    // The child's results reach the parent as reported values and as files; the parent checks them
    // by the same index that the child put into the report keys and file names.
    for (size_t i = 0; i < sTextCases.size(); ++i) {
        SCOPED_TRACE(sTextCases[i].what);
        EXPECT_TRUE(out.Bool("ok" + std::to_string(i)));
        EXPECT_EQ(out.Text("written" + std::to_string(i)), (Folder() / ("report" + std::to_string(i) + ".txt")).string());
        EXPECT_EQ(Visible(Read(Folder() / ("report" + std::to_string(i) + ".txt"))), Visible(sTextCases[i].bytes));
    }
}

// A long report: more records than the walk asks ahead for at once and than a sort
// takes by quicksort, keys with ties and signs. Each group's records come in the order
// of their numbers, each break line sums its group, the last all of them.
TEST_F(ReportOutputProgramTest, AReportOfManyRecordsGroupsEveryRecordUnderItsKey)
{
    MakeStructure({ { "K", kFieldLongValue, 0, 0 }, { "R", kFieldRealValue, 0, 0 } });
    constexpr int32_t kRecords = 2500;
    // Spreads 13 keys from -6 to 6 over the records. 7919 leaves 2 when divided by 13, so records
    // 0, 1 and 2 get -6, -4 and -2, and record 7 gets -5. Neighbouring records differ in key, and
    // each key comes back every 13 records: 193 times for -6, -4, -2 and 0, and 192 times for the
    // others.
    auto key = [](int32_t i) { return int32_t((int64_t(i) * 7919) % 13) - 6; };
    // The values are quarters from 0 to 1.5, which a double holds exactly. Their sums are
    // therefore exact in whatever order they are added, and the expected text can be compared byte
    // for byte. The sum over all 2500 records is 1874.25.
    auto real = [](int32_t i) { return double(i % 7) / 4; };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            for (int32_t i = 0; i < kRecords; ++i) {
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeLong(key(i))));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(real(i))));
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            Owner owner;
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]K");
            d.AddFieldColumn(1, "[T]R");
            d.SetSortList({ 1 });
            d.SetColumnRepeatValues(0, false);
            d.SetLineText(0, 1, "Sub #");
            d.SetLineSubtotals(1, 1, kQRSum);
            d.SetLineText(0, 2, "Total");
            d.SetLineSubtotals(1, 2, kQRSum);
            for (int32_t col = 0; col < 2; ++col)
                d.SetColumnWidth(col, 80);
            d.SetOutput(std::make_unique<CQR_FileOutput>(&d, "long.txt"));
            d.Run();
            testsupport::ChildReport("ok", CurrentLanguageProcess().okCode != 0);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("ok"));
    // Fifteen significant digits without trailing zeros, the form in which the report writes
    // reals: 1.5 stays "1.5" and 2.0 becomes "2".
    auto number = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", v);
        return std::string(text);
    };
    // The expected file is worked out from the same two formulas, without sorting: for each key in
    // rising order the records are scanned by number, which gives the groups in numeric order and
    // the ties in record order.
    std::string want = "K\tR\r\n";
    double all = 0;
    for (int32_t k = -6; k <= 6; ++k) {
        double sum = 0;
        bool first = true;
        for (int32_t i = 0; i < kRecords; ++i) {
            if (key(i) != k)
                continue;
            // The key stands only in the first row of its group because repeated values are
            // switched off for column 0. The rows after it begin directly with the tab.
            want += (first ? std::to_string(k) : std::string()) + "\t" + number(real(i)) + "\r\n";
            first = false;
            sum += real(i);
        }
        want += "Sub " + std::to_string(k) + "\t" + number(sum) + "\r\n";
        all += sum;
    }
    want += "Total\t" + number(all) + "\r\n";
    EXPECT_EQ(Read(Folder() / "long.txt"), want);
}

// A file that cannot be written (a folder in its place, a missing folder) is told
// and OK is 0; a file that was there before a failed write stays whole, with no
// temporary file beside it. A cancelled save dialog writes nothing.
TEST_F(ReportOutputProgramTest, AFileThatCannotBeWrittenIsToldAndLeavesNoFile)
{
    MakeTables();
    const fs::path folder = Folder() / "out";
    // Creates the folder "out" and, inside it, a folder with the name of the output file. A file
    // can't replace it, so the write must fail although the parent folder exists and can be
    // written to.
    fs::create_directories(folder / "taken.txt");
    const std::string taken = (folder / "taken.txt").string();
    const std::string missing = (Folder() / "missing" / "x.txt").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            SaveRecords();
            int32_t n = 0;
            for (const std::string& path : { taken, missing }) {
                // Clears what the last dialogs left, so that the message read after the run
                // belongs to this path and not to the one before.
                DialogScript().Reset();
                Owner owner;
                CQR_Document d(&owner, 1);
                Prepare(d);
                d.SetOutput(std::make_unique<CQR_FileOutput>(&d, path));
                d.Run();
                // The numbers 0 and 1 in the report keys follow the order of the path list: 0 is
                // the folder in the file's place, 1 the missing folder. The parent loops over the
                // same two.
                const std::string k = std::to_string(n++);
                testsupport::ChildReport("ok" + k, CurrentLanguageProcess().okCode != 0);
                const DialogVariables& told = DialogScript().LastFormVariables();
                // The message is looked up before it is read: if no form was shown, an empty text
                // is reported and the parent's search fails, instead of at() throwing in the
                // child.
                testsupport::ChildReport("told" + k, told.count("mess0") ? told.at("mess0") : std::string());
            }
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            // An output without a path asks for one in the save dialog when the run starts; the
            // scripted cancel is the answer to that question.
            d.SetOutput(std::make_unique<CQR_FileOutput>(&d, ""));
            SetOK(true);
            d.Run();
            testsupport::ChildReport("asked", DialogScript().LastFileRequest().filterText.find("*.txt") != std::string::npos);
        },
        ProgramLayers());
    for (const char* k : { "0", "1" }) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(out.Bool(std::string("ok") + k));
        EXPECT_NE(out.Text(std::string("told") + k).find("could not be written"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(taken));
    // The run must not create the missing folder on its way to the file.
    EXPECT_FALSE(fs::exists(Folder() / "missing"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // The folder holds only "taken.txt", itself a folder, from before the runs. Any other name
    // here would have been left by a failed write.
    EXPECT_EQ(names, std::vector<std::string> { "taken.txt" }) << "no temporary file is left";
    EXPECT_TRUE(out.Bool("asked")) << "the save dialog offers the text file kinds";
}

// The text file of a run reads back through the program's own delimited import: the
// records exported after the import are the report's rows twice.
TEST_F(ReportOutputProgramTest, TheTextFileImportsBackWithTheSameValues)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords("Ann Lee");
            Owner owner;
            CQR_Document d(&owner, 1);
            // Without breaks the file holds nothing but record rows. Subtotal lines would be
            // imported as records of their own.
            Prepare(d, false);
            // Hiding the title of the first column removes the whole title row from the file, as
            // the expected bytes show. Otherwise "A" and "R" would come in as a further record.
            d.Column(0)->titleHidden = 1;
            d.SetOutput(std::make_unique<CQR_FileOutput>(&d, "rows.txt"));
            d.Run();
            testsupport::ChildReport("import", RunImportByFormat("rows.txt", 1, kIEFormatText));
            // The imported records are new to the table, so everything is selected again before
            // counting: 3 saved and 3 imported give 6. A missing selection is reported as -1,
            // which can't be mistaken for an empty one.
            SelectAllRecords(1);
            testsupport::ChildReport("count", SelectionOf(1) ? SelectionOf(1)->count : -1);
            // A second document with the same settings writes all six records. Unsorted, they come
            // in record order, the saved ones first and then the imported ones, so the file must
            // equal the first file twice over.
            CQR_Document e(&owner, 1);
            Prepare(e, false);
            e.Column(0)->titleHidden = 1;
            e.SetOutput(std::make_unique<CQR_FileOutput>(&e, "all.txt"));
            e.Run();
        },
        ProgramLayers());
    const std::string rows = Read(Folder() / "rows.txt");
    EXPECT_EQ(Visible(rows), Visible("Ann Lee\t4\r\nA\t1.5\r\nA\t2.5\r\n"));
    EXPECT_TRUE(out.Bool("import"));
    EXPECT_EQ(out.Int("count"), 6);
    EXPECT_EQ(Visible(Read(Folder() / "all.txt")), Visible(rows + rows));
}

// ---- the HTML page

// The shipped template over a run: xmllint finds every cell text in its column, the
// title row in bold and underline, the header's line break and the escaped value.
TEST_F(ReportOutputProgramTest, TheHtmlPageShowsEveryCellInItsColumn)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The value holds the characters that HTML must escape. Written raw, "<x>" would be
            // parsed as a tag and be lost from the cell's text.
            SaveRecords("B&<x>");
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            // The third argument is the alignment and the fourth the style bits: here no alignment
            // and 1 | 4, which the page shows as bold and underlined.
            CQR_FontInfo title(1, 12, 0, 1 | 4, 0, 0xFFFFFF, -1);
            d.SetFont(0, 0, title);
            d.SetFont(1, 0, title);
            d.SetHeaderText(false, 0, "Sales\nby name");
            d.SetOutput(std::make_unique<CQR_HTML_Output>(&d, "page.html"));
            d.Run();
            testsupport::ChildReport("ok", CurrentLanguageProcess().okCode != 0);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("ok"));
    const fs::path page = Folder() / "page.html";
    const std::string html = Read(page);
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("charset=ISO-8859-1"), std::string::npos);
    EXPECT_NE(html.find("Sales<br>by name"), std::string::npos);
    EXPECT_NE(html.find("<B><U>A</B></U>"), std::string::npos);
    EXPECT_EQ(html.find("<!--#7QQR"), std::string::npos) << "no tag is left";
    // Collects the texts of the nth cell of each row of the page's second table, one per line. It
    // goes through a real HTML parser, so a cell that is never closed or lands in the wrong column
    // changes the list even if all texts are in the page.
    auto column = [&](int n) {
        return xmllint::Run("xmllint --html --nonet --xpath '//table[2]//tr[td]/td[" + std::to_string(n) +
            "]//text()' " + xmllint::Quote(page.string()) + " 2>/dev/null");
    };
    // The page shows a repeated value again; xmllint writes the texts escaped, and a
    // cell of two subtotals as its two texts.
    EXPECT_EQ(column(1), "A\nA\nSub A\nB&amp;&lt;x&gt;\nSub B&amp;&lt;x&gt;\nTotal");
    // Seven texts against six in the first column: the details 1.5 and 2.5, the sum 4 of A, the
    // detail 4 of B, its sum 4, and then 8 and 3, which share the cell of the total line.
    EXPECT_EQ(column(2), "1.5\n2.5\n4\n4\n4\n8\n3");
    EXPECT_NE(html.find("<td bgcolor='#ffffff'><font name=\"Application\" color=\"#000000\">8<br>3</font></td>"),
        std::string::npos) << html;
}

// ---- the spreadsheet area

TEST_F(ReportOutputProgramTest, TheSpreadsheetTextConvertsWithTheSameCells)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords("B;C");
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            // A hidden column before the others takes no position.
            d.AddFieldColumn(0, "[T]R");
            // After the insertion the columns are 0 (hidden R), 1 (A) and 2 (R), so the format and
            // fonts below use 1 and 2. The sort and break lines set by Prepare still belong to A,
            // as the expected groups show.
            d.SetColumnHidden(0, true);
            d.SetColumnFormat(2, "###0.00");
            // Alignment 1 centres the title of A, which is the letter C in the style "SM1C" looked
            // for below.
            d.SetFont(1, 0, CQR_FontInfo(1, 12, 1, 1, 0, 0xFFFFFF, -1));
            d.SetFont(2, 2, CQR_FontInfo(1, 10, -1, 0, 0, 0xFFFFFF, -1));
            VText target;
            d.SetOutput(std::make_unique<CQR_GridbookOutput>(&d, &target));
            d.Run();
            // The buffer is larger than the text, which leaves room for the terminating zero.
            std::vector<char> bytes(size_t(target.GetLength()) + 2);
            target.ToCString(bytes.data(), int32_t(bytes.size()), kCharSetAnsi);
            testsupport::ChildReport("sylk", std::string(bytes.data()));
            testsupport::ChildReport("ok", CurrentLanguageProcess().okCode != 0);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("ok"));
    const std::string sylk = out.Text("sylk");
    // rfind with position 0 can match only at the start, so this tests the first record without
    // searching the rest of the text. The assertion stops the test here, since none of the later
    // checks would say more.
    ASSERT_EQ(sylk.rfind("ID;P7QREPORT;N;E\r", 0), 0u) << Visible(sylk);
    // Guards the next line: for a shorter text size() - 2 would wrap round to a huge position, and
    // substr would throw.
    ASSERT_GE(sylk.size(), 2u);
    EXPECT_EQ(sylk.substr(sylk.size() - 2), "E\r");
    EXPECT_EQ(sylk.find('\n'), std::string::npos) << "records end with a carriage return alone";
    // Pictures 1 and 2 for columns 2 and 3; fonts: column 2 title, detail, two break
    // lines (fonts 1 to 4), column 3 the same (5 to 8).
    EXPECT_NE(sylk.find("P;P\rP;P###0.00\r"), std::string::npos) << Visible(sylk);
    EXPECT_NE(sylk.find("F;X1;Y1;SM1C;\rC;KA\r"), std::string::npos) << "the title cell, centred" << Visible(sylk);
    // Only the first cell of a row names its row with Y; the cells after it give just their column
    // and stay in the current row. Row 1 is the title, so the first record is in row 2.
    EXPECT_NE(sylk.find("F;X2;SM5L;\rC;KR\r"), std::string::npos) << Visible(sylk);
    EXPECT_NE(sylk.find("F;X1;Y2;P1;SM2L;\rC;KA\r"), std::string::npos) << Visible(sylk);
    EXPECT_NE(sylk.find("F;X2;P2;SM6R;\rC;K4.00\r"), std::string::npos)
        << "a break row names the detail font with the break line's alignment" << Visible(sylk);
    EXPECT_NE(sylk.find("F;X1;Y3;P1;SM2L;\rC;K\r"), std::string::npos) << "a repeated value is empty" << Visible(sylk);
    // A semicolon separates the fields of a SYLK record, so one inside a value is doubled. The
    // converted table below must show it single again.
    EXPECT_NE(sylk.find("C;KSub B;;C\r"), std::string::npos) << Visible(sylk);
    // The stream that writes the file is a temporary: it is closed at the end of its own
    // statement, so the converter finds the complete text.
    const fs::path file = Folder() / "report.slk";
    { std::ofstream(file, std::ios::binary) << sylk; }
    const fs::path csv = Folder() / "report.csv";
    // HOME points to the test's folder, so that settings the converter looks for or stores under
    // the home directory don't involve those of the user running the tests. The importer is named
    // outright and doesn't depend on detection by content.
    const std::string command = "HOME=" + xmllint::Quote(Folder().string()) +
        " ssconvert --import-type=Gnumeric_sylk:sylk " + xmllint::Quote(file.string()) + " " +
        xmllint::Quote(csv.string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ssconvert is needed (scripts/setup installs gnumeric)";
    // ssconvert reads the numbers back as numbers.
    EXPECT_EQ(Read(csv), "A,R\nA,1.5\n,2.5\n\"Sub A\",4\nB;C,4\n\"Sub B;C\",4\nTotal,8\n");
}

// ---- the chart

struct GraphCall {
    // The arrays are copied out of the language values during the call, so the test can look at
    // them after the run, when the arrays themselves may be gone.
    std::vector<std::string> first, second;
    std::vector<double> values;
    int16_t type = 0;
    int calls = 0;
};
// Filled by RecordGraph, which is handed over as a plain function and has no other place to put
// its results. It is written in the child, so the parent sees only what the child reports from it.
GraphCall sGraph;

std::vector<std::string> Texts(const LanguageValue& a)
{
    std::vector<std::string> out;
    // Elements count from 1. The type test in the loop condition makes a value that isn't a text
    // array come out as an empty list, which then fails the comparison in the test.
    for (int32_t i = 1; a.type == kLvTextArray && i <= a.ArrayCount(); ++i) {
        Str255 s = {};
        GetArrayElementText(a, i, s, 255);
        out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    return out;
}

// Stands in for the graph window: it keeps the arguments, counts the call and returns true as if
// the window had opened. A new call replaces the arrays of the last one, but the counter goes on.
bool RecordGraph(const LanguageValue& first, const LanguageValue& second, const LanguageValue& values, int16_t type)
{
    sGraph.first = Texts(first);
    sGraph.second = Texts(second);
    sGraph.values.clear();
    for (int32_t i = 1; values.type == kLvRealArray && i <= values.ArrayCount(); ++i)
        sGraph.values.push_back(GetArrayReal(values, i));
    sGraph.type = type;
    ++sGraph.calls;
    return true;
}

std::string Joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const auto& s : v)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

std::string Joined(const std::vector<double>& v)
{
    std::ostringstream out;
    for (size_t i = 0; i < v.size(); ++i)
        out << (i ? "," : "") << v[i];
    return out.str();
}

TEST_F(ReportOutputProgramTest, TheChartTakesGroupsSeriesAndSubtotals)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            {
                Owner owner;
                CQR_Document d(&owner, 1);
                Prepare(d);
                auto graph = std::make_unique<CQR_Graph_Output>(&d);
                // Must be set before the output is moved into the document, because the local
                // pointer is empty after that.
                graph->SetGraphWindowCall(RecordGraph);
                d.SetOutput(std::move(graph));
                d.Run();
                testsupport::ChildReport("ok", CurrentLanguageProcess().okCode != 0);
                // In a list report the first array holds the labels, one for each group, and the
                // second the titles of the value columns. The test of the cross table reads them
                // the other way round.
                testsupport::ChildReport("labels", Joined(sGraph.first));
                testsupport::ChildReport("titles", Joined(sGraph.second));
                testsupport::ChildReport("values", Joined(sGraph.values));
                testsupport::ChildReport("type", int32_t(sGraph.type));
            }
            // Without a sort level: refused with its own message even though the
            // columns would chart.
            sGraph = GraphCall {};
            DialogScript().Reset();
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d, false);
            // The only thing missing in this report is the sort: the subtotal is set, so a refusal
            // can't come from a lack of values to chart.
            d.SetLineSubtotals(1, 1, kQRSum);
            auto graph = std::make_unique<CQR_Graph_Output>(&d);
            graph->SetGraphWindowCall(RecordGraph);
            d.SetOutput(std::move(graph));
            d.Run();
            const DialogVariables& told = DialogScript().LastFormVariables();
            testsupport::ChildReport("refused", told.count("mess0") ? told.at("mess0") : std::string());
            testsupport::ChildReport("refused ok", CurrentLanguageProcess().okCode != 0);
            // The record was cleared before this run, so 0 proves that the refused report never
            // called the graph window.
            testsupport::ChildReport("refused calls", int32_t(sGraph.calls));
            // The program's own graph window: the chart's area in a window of its own.
            CQR_Document e(&owner, 1);
            Prepare(e);
            // No call is set on this output, so it takes the program's own way of showing a chart
            // instead of RecordGraph.
            e.SetOutput(std::make_unique<CQR_Graph_Output>(&e));
            e.Run();
            testsupport::ChildReport("window ok", CurrentLanguageProcess().okCode != 0);
            int32_t graphs = 0;
            // Counts the chart windows really opened: the entry must carry the chart area's name
            // and also private data, so a window whose area was never set up isn't counted.
            for (const ExternalWindowEntry& w : ExternalWindowTable())
                graphs += w.areaName == "CT Area" && w.privateData != 0 ? 1 : 0;
            testsupport::ChildReport("graph windows", int64_t(graphs));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("ok"));
    EXPECT_EQ(out.Text("labels"), "A,B");
    EXPECT_EQ(out.Text("titles"), "R");
    // The sum of A, 1.5 + 2.5, and the sum of B, 4. The total of 8 isn't charted.
    EXPECT_EQ(out.Text("values"), "4,4");
    EXPECT_EQ(out.Int("type"), 1);
    EXPECT_EQ(out.Text("refused"), "A chart needs at least one break level.");
    EXPECT_FALSE(out.Bool("refused ok"));
    EXPECT_EQ(out.Int("refused calls"), 0);
    EXPECT_TRUE(out.Bool("window ok"));
    EXPECT_EQ(out.Int("graph windows"), 1);
}

// A cross table charts one label per data row, one title per cross column and the
// cells in row order; a list report with nine value columns charts the first eight.
TEST_F(ReportOutputProgramTest, ACrossTableChartsItsRowsAndColumns)
{
    MakeStructure({ { "H", kFieldAlpha, 20, 0 }, { "R", kFieldAlpha, 20, 0 }, { "V", kFieldRealValue, 0, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // (heading, row, value): (A, x, 1), (B, x, 2), (A, y, 3), (B, y, 5).
            const struct {
                char h, r;
                double v;
            } rows[] = { { 'A', 'x', 1 }, { 'B', 'x', 2 }, { 'A', 'y', 3 }, { 'B', 'y', 5 } };
            for (const auto& row : rows) {
                // Pascal strings of one character: the length byte 1 and the letter.
                const uint8_t h[] = { 1, uint8_t(row.h) }, r[] = { 1, uint8_t(row.r) };
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(h)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeAlpha(r)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 3 }, MakeReal(row.v)));
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            Owner owner;
            {
                CQR_Document d(&owner, 1);
                // Comes before the references: the three columns set below are not added by the
                // test but belong to this kind of document. Column 0 heads the cross columns,
                // column 1 makes the data rows and column 2 fills the cells.
                d.SetKind(CQR_Document::kCrossTable);
                d.SetColumnReference(0, "[T]R");
                d.SetColumnReference(1, "[T]H");
                d.SetColumnReference(2, "[T]V");
                d.SetLineSubtotals(1, 2, kQRSum);
                auto graph = std::make_unique<CQR_Graph_Output>(&d);
                graph->SetGraphWindowCall(RecordGraph);
                d.SetOutput(std::move(graph));
                d.Run();
                // A cross table passes its column titles in the first array and its row labels in
                // the second, the reverse of a list report.
                testsupport::ChildReport("titles", Joined(sGraph.first));
                testsupport::ChildReport("labels", Joined(sGraph.second));
                testsupport::ChildReport("values", Joined(sGraph.values));
                testsupport::ChildReport("type", int32_t(sGraph.type));
            }
            // Nine value columns after the label column: eight series.
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]H");
            for (int32_t i = 1; i <= 9; ++i) {
                d.AddFieldColumn(i, "[T]V");
            }
            d.SetSortList({ 1 });
            for (int32_t i = 1; i <= 9; ++i)
                d.SetLineSubtotals(i, 1, kQRSum);
            auto graph = std::make_unique<CQR_Graph_Output>(&d);
            // Kept to ask the output for its series count after the document has taken it over.
            CQR_Graph_Output* g = graph.get();
            graph->SetGraphWindowCall(RecordGraph);
            d.SetOutput(std::move(graph));
            d.Run();
            testsupport::ChildReport("series", g->SeriesCount());
            testsupport::ChildReport("nine titles", int32_t(sGraph.second.size()));
            testsupport::ChildReport("nine values", Joined(sGraph.values));
        },
        ProgramLayers());
    // The first column's values head the cross columns (x, y), the second's make the
    // data rows (A, B): row A holds 1 and 3, row B 2 and 5.
    EXPECT_EQ(out.Text("titles"), "x,y");
    EXPECT_EQ(out.Text("labels"), "A,B");
    EXPECT_EQ(out.Text("values"), "1,3,2,5");
    EXPECT_EQ(out.Int("type"), 100);
    EXPECT_EQ(out.Int("series"), 8);
    EXPECT_EQ(out.Int("nine titles"), 8);
    // Each value column holds the same field, so its sums are 1 + 3 = 4 for A and 2 + 5 = 7 for B.
    // The values are ordered by group and then by series, which gives eight 4s followed by eight
    // 7s, without a trace of the ninth column.
    EXPECT_EQ(out.Text("nine values"), "4,4,4,4,4,4,4,4,7,7,7,7,7,7,7,7");
}

// The output and its settings are kept in the document's file: a new process opens
// it, the run asks for the file in the save dialog (the stored outputs keep no path)
// and writes it with the stored delimiter or template.
TEST_F(ReportOutputProgramTest, AStoredOutputRunsInTheNextProcessWithItsSettings)
{
    MakeTables();
    const std::string text = (Folder() / "r-text.9qr").string(), page = (Folder() / "r-page.9qr").string();
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            SaveRecords();
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d, false);
            // The path is given only to show that it isn't stored: the next process must ask for a
            // file, and no "ignored.txt" may appear.
            auto file = std::make_unique<CQR_FileOutput>(&d, "ignored.txt");
            file->fieldDelimiter = ',';
            // Character code 10, a line feed. Both delimiters differ from the defaults, so the
            // bytes written in the next process prove that they came from the document's file.
            file->recordDelimiter = 10;
            d.SetOutput(std::move(file));
            testsupport::ChildReport("text saved", d.Save(text));
            auto html = std::make_unique<CQR_HTML_Output>(&d, "");
            // A small template whose result can be compared as a whole: each row goes into square
            // brackets and each cell is followed by a bar, so the record (B, 4) becomes "[B|4|]".
            // The title row isn't part of it.
            html->SetTemplate("<!--#7QQRRow-->[<!--#7QQRCol--><!--#7QQRData-->|<!--/#7QQRCol-->]<!--/#7QQRRow-->");
            // The new output replaces the file output. The same document is then saved under a
            // second name and is never run in this process.
            d.SetOutput(std::move(html));
            testsupport::ChildReport("page saved", d.Save(page));
        },
        ProgramLayers());
    ASSERT_EQ(first.Int("text saved"), 0);
    ASSERT_EQ(first.Int("page saved"), 0);
    const std::string textOut = (Folder() / "chosen.txt").string(), pageOut = (Folder() / "chosen.html").string();
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            Owner owner;
            for (const auto& [document, target] : { std::pair { text, textOut }, std::pair { page, pageOut } }) {
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Save(target));
                // Opened without any column, sort or output set by the test: all of these must
                // come from the file.
                CQR_Document d(&owner, 1);
                testsupport::ChildReport("open " + target, d.Open(document));
                // The document keeps the layout and not the records. They come from the database
                // of the first process and must be selected here before the run.
                SelectAllRecords(1);
                testsupport::ChildReport("records " + target, SelectionOf(1) ? SelectionOf(1)->count : -1);
                d.Run();
                // The script held exactly one answer. If none is pending after the run, the save
                // dialog was really shown and took it.
                testsupport::ChildReport("asked " + target, DialogScript().Pending() == 0);
            }
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("open " + textOut), 0);
    EXPECT_EQ(next.Int("records " + textOut), 3);
    EXPECT_TRUE(next.Bool("asked " + textOut));
    EXPECT_TRUE(next.Bool("asked " + pageOut));
    EXPECT_EQ(Visible(Read(textOut)), Visible("A,R\nB,4\nA,1.5\nA,2.5\n"));
    EXPECT_EQ(Read(pageOut), "[B|4|][A|1.5|][A|2.5|]");
    EXPECT_FALSE(fs::exists(Folder() / "ignored.txt"));
}

// QUICK REPORT as a method types it: a document saved by one run is read by the next,
// by its name relative to the structure's folder, and run on the table the command
// names; the document's own table gives way.
TEST_F(ReportOutputProgramTest, QuickReportInAMethodRunsTheNamedDocumentOnTheTable)
{
    MakeTables();
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            // The records are saved here as well, since the second process only selects them and
            // runs the command.
            SaveRecords();
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d, false);
            auto file = std::make_unique<CQR_FileOutput>(&d, "");
            file->fieldDelimiter = ',';
            file->recordDelimiter = 10;
            d.SetOutput(std::move(file));
            testsupport::ChildReport("saved", d.Save((Folder() / "typed.9qr").string()));
        },
        ProgramLayers());
    ASSERT_EQ(first.Int("saved"), 0);
    const std::string target = (Folder() / "typed.txt").string();
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Save(target));
            SelectAllRecords(1);
            // OK is copied to vOK in the line right after the command, so that the test reads the
            // command's result and not one set by something that ran later.
            testsupport::ChildReport("stop", int64_t(typedmethods::RunTypedLines(
                                                 { "QUICK REPORT([T];\"typed.9qr\")", "vOK := OK" })));
            testsupport::ChildReport("ok", int64_t(typedmethods::VariableNumber("vOK")));
            testsupport::ChildReport("asked", DialogScript().Pending() == 0);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("stop"), 0);
    EXPECT_EQ(next.Int("ok"), 1);
    EXPECT_TRUE(next.Bool("asked"));
    EXPECT_EQ(Visible(Read(target)), Visible("A,R\nB,4\nA,1.5\nA,2.5\n"));
}

// A file output whose run is stopped leaves the file that was there before.
class StoppingFileOutput : public CQR_FileOutput {
public:
    using CQR_FileOutput::CQR_FileOutput;
    // The cell is written first and the stop is requested afterwards, so the run ends with part of
    // its output already produced. That is the case in which a file written in place would be
    // damaged.
    void WriteValueCell(const VValue* value, CQR_Column* column, int16_t line, bool repeated) override
    {
        CQR_FileOutput::WriteValueCell(value, column, line, repeated);
        CurrentTaskUser()->interruptRequested = 1;
    }
};

TEST_F(ReportOutputProgramTest, AStoppedRunLeavesThePreviousFile)
{
    MakeTables();
    const fs::path target = Folder() / "kept.txt";
    { std::ofstream(target, std::ios::binary) << "previous"; }
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            SaveRecords();
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            d.SetOutput(std::make_unique<StoppingFileOutput>(&d, target.string()));
            d.Run();
            // Read before the request is cleared, so that the answer describes the run as it
            // ended.
            testsupport::ChildReport("stopped", d.RunInterrupted());
            CurrentTaskUser()->interruptRequested = 0;
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("stopped"));
    EXPECT_EQ(Read(target), "previous");
    std::vector<std::string> names;
    // The folder also holds the database's own files, so only names containing that of the target
    // are collected. A temporary file named after it would show up as a second entry.
    for (const auto& e : fs::directory_iterator(Folder()))
        if (e.path().filename().string().find("kept.txt") != std::string::npos)
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "kept.txt" });
}

// A plug-in runs a live report area into a text value (selector 522): the SYLK text
// of the area's report over the current selection.
TEST_F(ReportOutputProgramTest, APluginRunsAnAreaIntoAText)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            auto* area = new CQR_BuilderPlugin(true, 1);
            area->Document().AddFieldColumn(0, "[T]A");
            area->Document().AddFieldColumn(1, "[T]R");
            // The area is named by 12 bytes in a handle: three 32-bit numbers in big-endian order,
            // namely 0, the code "NQR " and the area's reference. The handle belongs to the caller
            // and is released after the call.
            Handle reference = TbHandleNew(12);
            TbWriteBE32(*reference, 0);
            TbWriteBE32(*reference + 4, 0x4E515220); // "NQR "
            TbWriteBE32(*reference + 8, area->Reference());
            PluginParamBlock b;
            b.SetHandle(kPbHandle, reference);
            b.SetInt16(kPbTable, 1);
            GatewayDispatch(522, b);
            testsupport::ChildReport("error", int32_t(b.GetError()));
            Handle text = b.GetHandle(kPbValueHandle);
            // The text is taken only if the call succeeded and returned a handle. It carries no
            // terminating zero, so its length comes from the size of the handle, and the caller
            // disposes of it.
            if (b.GetError() == 0 && text) {
                testsupport::ChildReport("text", std::string(*text, size_t(TbHandleGetSize(text))));
                TbHandleDispose(text);
            }
            TbHandleDispose(reference);
            // The area was created with new and must outlive the dispatch, which finds it through
            // its reference. It is deleted only after both handles are done with.
            delete area;
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("error"), 0);
    const std::string sylk = out.Text("text");
    EXPECT_EQ(sylk.rfind("ID;P7QREPORT;N;E\r", 0), 0u) << Visible(sylk);
    for (const char* cell : { "C;KB\r", "C;K4\r", "C;K1.5\r", "C;K2.5\r" })
        EXPECT_NE(sylk.find(cell), std::string::npos) << cell << " in " << Visible(sylk);
}

} // namespace

// Reports over every field kind a column shows, with empty values (a record whose
// fields were never given one), breaks on one and two levels and every kind of
// total, into the text file. The values a run reads record after record are put
// into the objects of the record before: a value left over from one record, or a
// total taken from the wrong one, changes these bytes.
struct KindsCase {
    const char* what;
    // A plain function pointer, which the lambdas in the table can become because they capture
    // nothing.
    void (*prepare)(CQR_Document&);
    std::string bytes;
};

std::vector<KindsCase> sKindsCases;

// The column number is the field number less 1, so R, L, I, D, H are columns 1 to 5. Values are
// repeated unless a case switches that off for a column.
void AddAllColumns(CQR_Document& d)
{
    const char* names[] = { "[T]A", "[T]R", "[T]L", "[T]I", "[T]D", "[T]H", "[T]B", "[T]X" };
    for (int16_t i = 0; i < 8; ++i) {
        d.AddFieldColumn(i, names[i]);
        d.SetColumnWidth(i, 80);
    }
}

// Asks for all six totals in the number, date and time columns and leaves out the alpha, boolean
// and text ones. The text file shows the first value of each cell: the sum for numbers and times,
// and the count of records for dates, such as 2 for A and 6 in all.
void SetEveryTotal(CQR_Document& d, int16_t line)
{
    for (int16_t col = 1; col <= 5; ++col)
        d.SetLineSubtotals(col, line, kQRSum | kQRAverage | kQRMinimum | kQRMaximum | kQRCount | kQRDeviation);
}

TEST_F(ReportOutputProgramTest, EveryFieldKindAndTotalPrintsAsBefore)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "R", kFieldRealValue, 0, 0 }, { "L", kFieldLongValue, 0, 0 },
        { "I", kFieldIntegerValue, 0, 0 }, { "D", kFieldDateValue, 0, 0 }, { "H", kFieldTimeValue, 0, 0 },
        { "B", kFieldBooleanValue, 0, 0 }, { "X", kFieldTextValue, 0, 0 } });
    sKindsCases = {
        { "no sort: every kind, the empty record among them", [](CQR_Document& d) { AddAllColumns(d); },
          "A\tR\tL\tI\tD\tH\tB\tX\r\n"
          "B\t4.25\t7\t-3\t03/12/21\t01:00:00\tTrue\tfirst line second\r\n"
          "A\t-1.5\t7\t9\t01/01/99\t00:00:59\tFalse\t\r\n"
          "B\t4.25\t-2\t0\t02/29/24\t23:59:59\tTrue\tx\r\n"
          "A\t1E+15\t7\t32767\t12/31/2099\t00:00:00\tFalse\tlong text of a record\r\n"
          "C\t0.1\t-2\t-32768\t00/00/00\t12:34:56\tTrue\tc\r\n"
          "\t0\t0\t0\t00/00/00\t00:00:00\tFalse\t\r\n" },
        { "one level on the alpha, every total of every number", [](CQR_Document& d) {
             // Sums must go beyond the range of their fields: the integers of A give 32767 + 9 =
             // 32776, more than 16 bits hold with a sign, and the times add up to 135354 seconds,
             // written as 37:35:54. The record without values forms a group of its own, before A.
             AddAllColumns(d);
             d.SetSortList({ 1 });
             d.SetColumnRepeatValues(0, false);
             d.SetLineText(0, 1, "Sub #");
             SetEveryTotal(d, 1);
             d.SetLineText(0, 2, "Total");
             SetEveryTotal(d, 2);
         },
          "A\tR\tL\tI\tD\tH\tB\tX\r\n"
          "\t0\t0\t0\t00/00/00\t00:00:00\tFalse\t\r\n"
          "Sub \t0\t0\t0\t1\t00:00:00\t\t\r\n"
          "A\t-1.5\t7\t9\t01/01/99\t00:00:59\tFalse\t\r\n"
          "\t1E+15\t7\t32767\t12/31/2099\t00:00:00\tFalse\tlong text of a record\r\n"
          "Sub A\t1E+15\t14\t32776\t2\t00:00:59\t\t\r\n"
          "B\t4.25\t7\t-3\t03/12/21\t01:00:00\tTrue\tfirst line second\r\n"
          "\t4.25\t-2\t0\t02/29/24\t23:59:59\tTrue\tx\r\n"
          "Sub B\t8.5\t5\t-3\t2\t24:59:59\t\t\r\n"
          "C\t0.1\t-2\t-32768\t00/00/00\t12:34:56\tTrue\tc\r\n"
          "Sub C\t0.1\t-2\t-32768\t1\t12:34:56\t\t\r\n"
          "Total\t1E+15\t17\t5\t6\t37:35:54\t\t\r\n" },
        { "two levels, the long descending, codes in the break texts", [](CQR_Document& d) {
             AddAllColumns(d);
             d.SetSortList({ -3, 1 });
             // L is left out only where it repeats within a group. After the break line of A the
             // next row shows 7 again, although the record before had the same value.
             d.SetColumnRepeatValues(2, false);
             d.SetColumnRepeatValues(0, false);
             // "#" stands for the value of the break, "##" with a number for that column, counted
             // from 1, in the last record of the group, and "##C" for the count of records. For
             // the first group this gives "A A -1.5     2 ": the other letters are empty in this
             // alpha column and leave only their spaces.
             d.SetLineText(0, 1, "# ##1 ##2 ##S ##A ##N ##X ##C ##D");
             d.SetLineText(1, 2, "L # ##3 ##5 ##6");
             d.SetLineSubtotals(3, 1, kQRSum | kQRCount);
             // The minimum comes before the maximum in the cell whatever the order here, so the
             // file shows the smallest time: 12:34:56 for L = -2, where the other record has
             // 23:59:59.
             d.SetLineSubtotals(5, 2, kQRMaximum | kQRMinimum);
             d.SetLineText(0, 3, "All");
             SetEveryTotal(d, 3);
         },
          "A\tR\tL\tI\tD\tH\tB\tX\r\n"
          "A\t1E+15\t7\t32767\t12/31/2099\t00:00:00\tFalse\tlong text of a record\r\n"
          "\t-1.5\t\t9\t01/01/99\t00:00:59\tFalse\t\r\n"
          "A A -1.5     2 \t\t\t32776\t\t\t\t\r\n"
          "B\t4.25\t7\t-3\t03/12/21\t01:00:00\tTrue\tfirst line second\r\n"
          "B B 4.25     1 \t\t\t-3\t\t\t\t\r\n"
          "\tL 7 7 03/12/21 01:00:00\t\t\t\t00:00:00\t\t\r\n"
          "\t0\t0\t0\t00/00/00\t00:00:00\tFalse\t\r\n"
          "  0     1 \t\t\t0\t\t\t\t\r\n"
          "\tL 0 0 00/00/00 00:00:00\t\t\t\t00:00:00\t\t\r\n"
          "B\t4.25\t-2\t0\t02/29/24\t23:59:59\tTrue\tx\r\n"
          "B B 4.25     1 \t\t\t0\t\t\t\t\r\n"
          "C\t0.1\t-2\t-32768\t00/00/00\t12:34:56\tTrue\tc\r\n"
          "C C 0.1     1 \t\t\t-32768\t\t\t\t\r\n"
          "\tL -2 -2 00/00/00 12:34:56\t\t\t\t12:34:56\t\t\r\n"
          "All\t1E+15\t17\t5\t6\t37:35:54\t\t\r\n" },
        { "a sort on the real and on the time, values repeated", [](CQR_Document& d) {
             AddAllColumns(d);
             // Both records with R = 4.25 stay in one outer group and are split by their times, so
             // two lines of level 1 come before one line of level 2.
             d.SetSortList({ 2, 6 });
             d.SetLineSubtotals(3, 1, kQRSum);
             // An average of dates gives no value, yet the line is still written, as a row of
             // tabs. The line for the whole report, on which nothing is set, writes no row at all.
             d.SetLineSubtotals(4, 2, kQRAverage);
         },
          "A\tR\tL\tI\tD\tH\tB\tX\r\n"
          "A\t-1.5\t7\t9\t01/01/99\t00:00:59\tFalse\t\r\n"
          "\t\t\t9\t\t\t\t\r\n"
          "\t\t\t\t\t\t\t\r\n"
          "\t0\t0\t0\t00/00/00\t00:00:00\tFalse\t\r\n"
          "\t\t\t0\t\t\t\t\r\n"
          "\t\t\t\t\t\t\t\r\n"
          "C\t0.1\t-2\t-32768\t00/00/00\t12:34:56\tTrue\tc\r\n"
          "\t\t\t-32768\t\t\t\t\r\n"
          "\t\t\t\t\t\t\t\r\n"
          "B\t4.25\t7\t-3\t03/12/21\t01:00:00\tTrue\tfirst line second\r\n"
          "\t\t\t-3\t\t\t\t\r\n"
          "B\t4.25\t-2\t0\t02/29/24\t23:59:59\tTrue\tx\r\n"
          "\t\t\t0\t\t\t\t\r\n"
          "\t\t\t\t\t\t\t\r\n"
          "A\t1E+15\t7\t32767\t12/31/2099\t00:00:00\tFalse\tlong text of a record\r\n"
          "\t\t\t32767\t\t\t\t\r\n"
          "\t\t\t\t\t\t\t\r\n" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            struct Row {
                const char* a;
                double r;
                int32_t l;
                // Date parts are stored as day, month, year but printed with the month first: 12,
                // 3, 2021 appears as 03/12/21. Three zeros make the empty date, 00/00/00.
                int16_t i, day, month, year;
                int32_t h;
                bool b;
                const char* x;
            };
            // Chosen at the edges: both ends of the 16-bit range, the last second of a day, a leap
            // day, a year printed with four digits, a real printed with an exponent, and a
            // carriage return in a text, which the file shows as a space.
            const Row rows[] = {
                { "B", 4.25, 7, -3, 12, 3, 2021, 3600, true, "first line\rsecond" },
                { "A", -1.5, 7, 9, 1, 1, 1999, 59, false, "" },
                { "B", 4.25, -2, 0, 29, 2, 2024, 86399, true, "x" },
                { "A", 1e15, 7, 32767, 31, 12, 2099, 0, false, "long text of a record" },
                { "C", 0.1, -2, -32768, 0, 0, 0, 45296, true, "c" },
            };
            for (const Row& row : rows) {
                Str255 a = { uint8_t(std::strlen(row.a)) };
                std::memcpy(a + 1, row.a, a[0]);
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(a)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(row.r)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 3 }, MakeLong(row.l)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 4 }, MakeInteger(row.i)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 5 }, MakeDate(row.day, row.month, row.year)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 6 }, MakeTime(row.h)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 7 }, MakeBoolean(row.b)));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 8 }, MakeText(row.x, int32_t(std::strlen(row.x)))));
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            // The record no field was given a value.
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            // Saved without assigning any field, so each column must print the empty value of its
            // kind (0, 00/00/00, 00:00:00, False or nothing) and none may carry over from the
            // record before it.
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
            SelectAllRecords(1);
            // All cases run in the same process over the same selection, so each run, with its own
            // sort, must also leave the records usable for the next.
            for (size_t i = 0; i < sKindsCases.size(); ++i) {
                Owner owner;
                CQR_Document d(&owner, 1);
                sKindsCases[i].prepare(d);
                d.SetOutput(std::make_unique<CQR_FileOutput>(&d, "kinds" + std::to_string(i) + ".txt"));
                d.Run();
                testsupport::ChildReport("ok" + std::to_string(i), CurrentLanguageProcess().okCode != 0);
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < sKindsCases.size(); ++i) {
        SCOPED_TRACE(sKindsCases[i].what);
        EXPECT_TRUE(out.Bool("ok" + std::to_string(i)));
        EXPECT_EQ(Visible(Read(Folder() / ("kinds" + std::to_string(i) + ".txt"))), Visible(sKindsCases[i].bytes));
    }
}
