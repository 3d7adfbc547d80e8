// Report areas made by methods in the started program over saved records: a method of
// the structure's table makes an offscreen area, adds two columns, sets the printer
// output without its dialogs and runs it, and the printer's PDF (pdftotext) holds every
// record's row; the same area sent to a text file writes the rows as lines.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "toolbox/Print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Runs a report from method text in a child process and checks its results from the parent. The
// test makes the structure and fills sPdf and sText before the child starts, because the child's
// lambda captures nothing and reads both from file scope. In the child the records are saved
// first, then RunText tokenises and runs the lines, and LongVariable fetches the variables they
// set. Those values come back through ChildReport, while the PDF and the text file are read from
// disk afterwards.
constexpr int32_t kRecords = 12;
std::string sPdf, sText;

void SaveRecords()
{
    // The two fields pair up by number: i = 1 gives "Item 101" with 5001, i = 12 gives "Item 112"
    // with 5012, so no two rows look alike.
    for (int32_t i = 1; i <= kRecords; ++i) {
        const std::string text = "Item " + std::to_string(100 + i);
        // A Pascal string: the length byte, 8 for "Item 101", then the characters from p + 1. The
        // buffer has room for 31 characters.
        uint8_t p[32] = { uint8_t(text.size()) };
        std::memcpy(p + 1, text.data(), text.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(5000 + i)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

// The lines as typed, run as one method of the main process; its stop code.
int16_t RunText(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    // Cleared so that the code returned below comes from this run and not from an earlier one.
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

int32_t LongVariable(const char* name)
{
    LanguageValueRecord v;
    GetVariable(kScopeProcess, PString(name), v, 0);
    // The number may be held as a real or as a long. Another type gives -999, which none of the
    // test's expectations equals.
    return v.type == kLvReal ? int32_t(v.Real()) : v.type == kLvLong ? v.Long() : -999;
}

using ReportAreaProgramTest = DatabaseRunFixture;

TEST_F(ReportAreaProgramTest, AMethodPrintsEveryRecordThroughAnOffscreenArea)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "B", kFieldLongValue, 0, 0 } });
    sPdf = (home.path() / "area.pdf").string();
    sText = (home.path() / "area.txt").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            TbPrintDestinationSet(2, sPdf);
            // OK is copied into a variable straight after each ReportRun, since the second run
            // sets it again.
            const int16_t stop = RunText({
                "r:=ReportNewArea",
                "ReportInsertColumn(r;1;\"[T]A\")",
                "ReportInsertColumn(r;2;\"[T]B\")",
                "vColumns:=ReportColumnCount(r)",
                "ReportSetDestination(r;1;\"*\")",
                "ReportRun(r)",
                "vPrinted:=OK",
                "ReportSetDestination(r;2;\"" + sText + "\")",
                "ReportGetDestination(r;vWhere)",
                "ReportRun(r)",
                "vWritten:=OK",
                "ReportDeleteArea(r)",
            });
            testsupport::ChildReport("stop", int32_t(stop));
            testsupport::ChildReport("columns", LongVariable("vColumns"));
            testsupport::ChildReport("printed", LongVariable("vPrinted"));
            testsupport::ChildReport("where", LongVariable("vWhere"));
            testsupport::ChildReport("written", LongVariable("vWritten"));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("stop"), 0);
    EXPECT_EQ(out.Int("columns"), 2);
    EXPECT_EQ(out.Int("printed"), 1) << "the run sets OK";
    EXPECT_EQ(out.Int("where"), 2);
    EXPECT_EQ(out.Int("written"), 1);
    // Text that is empty or no number becomes 0 through atoi, which fails the check for at least
    // one page.
    const int pages = std::atoi(printtest::PdfInfo(sPdf)["Pages"].c_str());
    ASSERT_GE(pages, 1) << "the printer's document";
    std::string pdf;
    for (int page = 1; page <= pages; ++page)
        pdf += printtest::PdfPageText(sPdf, page);
    std::ifstream in(sText, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    for (int32_t i = 1; i <= kRecords; ++i) {
        const std::string name = "Item " + std::to_string(100 + i), number = std::to_string(5000 + i);
        const size_t at = pdf.find(name);
        ASSERT_NE(at, std::string::npos) << name << " in\n" << pdf;
        // The search starts at the name, so the number has to come after it: 5003 after "Item
        // 103".
        EXPECT_NE(pdf.find(number, at), std::string::npos) << "the row holds both columns: " << number;
        EXPECT_NE(file.str().find(name + "\t" + number), std::string::npos) << name << " in\n" << file.str();
    }
}

} // namespace
