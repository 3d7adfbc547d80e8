// Report runs of the started program into its outputs other than the printer, over
// records saved by the engine: the text file's bytes, the HTML page read by xmllint,
// the SYLK text of the spreadsheet area converted by Gnumeric's ssconvert, and the
// chart's arrays handed to a recording graph window. Every file is read back after
// the run's process has ended.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/xml/XmlLint.h"

#include "app/ProgramMain.h"
#include "data/io/DirectImportExport.h"
#include "data/io/IE_Settings.h"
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

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Visible(std::string s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : c == '\t' ? std::string("<TAB>")
                                                                                             : std::string(1, c);
    return out;
}

struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// Records 0 to 2: (B, 4), (A, 1.5), (A, 2.5); the first alpha of a case replaces "B".
void SaveRecords(const std::string& first = "B")
{
    const std::pair<std::string, double> rows[] = { { first, 4 }, { "A", 1.5 }, { "A", 2.5 } };
    for (const auto& [a, r] : rows) {
        Str255 text = { uint8_t(a.size()) };
        std::memcpy(text + 1, a.data(), a.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(r)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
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
        d.SetLineSubtotals(1, 2, kQRSum | kQRCount);
    }
    for (int32_t col = 0; col < 2; ++col)
        d.SetColumnWidth(col, 80);
}

void SetProcessText(const char* name, const std::string& value)
{
    Str255 text = { uint8_t(value.size()) };
    std::memcpy(text + 1, value.data(), value.size());
    LanguageValueRecord v = MakeTextFromPString(text);
    SetProcessVariable(PString(name), v); // the variable takes the text
}

class ReportOutputProgramTest : public DatabaseRunFixture {
protected:
    void MakeTables() { MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "R", kFieldRealValue, 0, 0 } }); }
    fs::path Folder() const { return fs::path(structure).parent_path(); }
};

// ---- the text file

struct TextCase {
    const char* what;
    std::string field, record;  // "FLDdelimit" and "RECdelimit" as texts; empty: undefined
    bool breaks, oneColumn;
    std::string bytes;
};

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
            SaveRecords("B;\nC");
            for (size_t i = 0; i < sTextCases.size(); ++i) {
                const TextCase& c = sTextCases[i];
                if (i == 2)
                    SetProcessText("FLDdelimit", "");
                else if (!c.field.empty())
                    SetProcessText("FLDdelimit", c.field);
                if (!c.record.empty())
                    SetProcessText("RECdelimit", c.record);
                Owner owner;
                CQR_Document d(&owner, 1);
                Prepare(d, c.breaks);
                if (c.oneColumn)
                    d.DeleteColumn(1);
                // A bare name lies in the database's folder.
                const std::string name = "report" + std::to_string(i) + ".txt";
                auto output = std::make_unique<CQR_FileOutput>(&d, name);
                CQR_FileOutput* o = output.get();
                d.SetOutput(std::move(output));
                d.Run();
                testsupport::ChildReport("written" + std::to_string(i), o->WrittenPath());
                testsupport::ChildReport("ok" + std::to_string(i), CurrentLanguageProcess().okCode != 0);
                SetProcessText("FLDdelimit", "\t");
                SetProcessText("RECdelimit", "\r");
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < sTextCases.size(); ++i) {
        SCOPED_TRACE(sTextCases[i].what);
        EXPECT_TRUE(out.Bool("ok" + std::to_string(i)));
        EXPECT_EQ(out.Text("written" + std::to_string(i)), (Folder() / ("report" + std::to_string(i) + ".txt")).string());
        EXPECT_EQ(Visible(Read(Folder() / ("report" + std::to_string(i) + ".txt"))), Visible(sTextCases[i].bytes));
    }
}

// A file that cannot be written (a folder in its place, a missing folder) is told
// and OK is 0; a file that was there before a failed write stays whole, with no
// temporary file beside it. A cancelled save dialog writes nothing.
TEST_F(ReportOutputProgramTest, AFileThatCannotBeWrittenIsToldAndLeavesNoFile)
{
    MakeTables();
    const fs::path folder = Folder() / "out";
    fs::create_directories(folder / "taken.txt");
    const std::string taken = (folder / "taken.txt").string();
    const std::string missing = (Folder() / "missing" / "x.txt").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            SaveRecords();
            int32_t n = 0;
            for (const std::string& path : { taken, missing }) {
                DialogScript().Reset();
                Owner owner;
                CQR_Document d(&owner, 1);
                Prepare(d);
                d.SetOutput(std::make_unique<CQR_FileOutput>(&d, path));
                d.Run();
                const std::string k = std::to_string(n++);
                testsupport::ChildReport("ok" + k, CurrentLanguageProcess().okCode != 0);
                const DialogVariables& told = DialogScript().LastFormVariables();
                testsupport::ChildReport("told" + k, told.count("mess0") ? told.at("mess0") : std::string());
            }
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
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
    EXPECT_FALSE(fs::exists(Folder() / "missing"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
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
            Prepare(d, false);
            d.Column(0)->titleHidden = 1;
            d.SetOutput(std::make_unique<CQR_FileOutput>(&d, "rows.txt"));
            d.Run();
            testsupport::ChildReport("import", RunImportByFormat("rows.txt", 1, kIEFormatText));
            SelectAllRecords(1);
            testsupport::ChildReport("count", SelectionOf(1) ? SelectionOf(1)->count : -1);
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

} // namespace
