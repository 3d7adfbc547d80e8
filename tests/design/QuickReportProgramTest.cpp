// Quick Report in the running program: after the program's own start, a document is
// built over the open structure through the plug-in gateway as the program wires it,
// its references, a border and its output are written to a file, and a new run of the
// program reads them back against the structure; the border dialog runs on the form
// of the program's resource file.
#include "tests/data/report/ChunkFiles.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "data/report/QRBorderDialog.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

using QuickReportProgramTest = DatabaseRunFixture;

// Both runs use this id: the writer opens the border's chunk with it, and the reader would take a
// border under another id for a data reference.
constexpr OSType kBorderChunk = MakeOSType('B', 'r', 'd', 'r');

// The bodies of both runs capture nothing, so the path reaches them through this variable, which
// has to be set before the first run starts.
std::string sFile;

// Offers the border dialog both inner choices, so the absence of inner lines read back at the end
// comes from what the script chose.
struct AllInner : CQR_BorderSelection {
    void GetInnerBorderChoices(bool* v, bool* h) override { *v = *h = true; }
};

TEST_F(QuickReportProgramTest, ADocumentsChunksWrittenInOneRunReadBackInTheNext)
{
    MakeStructure({{"Name", kFieldAlpha, 20, 0}, {"Born", kFieldDateValue, 0, 0}, {"Total", kFieldRealValue, 0, 0}});
    sFile = (home.path() / "report.iff").string();
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            CQR_Document d(nullptr, 1);
            int added = 0;
            // Inserting at the current column count appends, so the columns are 0 Name, 1 Born and
            // 2 the formula; the later calls rely on these numbers.
            for (const char* text : {"[T]Name", "[T]Born", "[T]Total * 2"})
                added += d.AddFieldColumn(d.ColumnCount(), text);
            testsupport::ChildReport("added", added);
            d.SetSortList({-1});
            testsupport::ChildReport("lines", int32_t(d.LineCount()));
            // Column 1 is the date field, and the format is passed as a string holding the single
            // byte 3, expected to show as "Long".
            testsupport::ChildReport("format", d.SetColumnFormat(1, "\x03"));
            testsupport::ChildReport("format text", d.Column(1)->FormatValue(true));
            testsupport::ChildReport("titles", d.Column(0)->title + "," + d.Column(1)->title);

            // The border dialog on the shipped form: red two-point lines all round.
            DialogScript().Push(DialogScriptStep::Form("NQR Borders", {{"arColors", "5"}}, "arColors"));
            // The steps are queued before DoModal because the dialog takes its answers from the
            // script: first the colour, then the line choice with the border button, then OK.
            DialogScript().Push(DialogScriptStep::Form("NQR Borders", {{"vChooser", "5"}}, "bBorder"));
            DialogScript().Push(DialogScriptStep::Form("NQR Borders", {}, "bOK"));
            AllInner selection;
            CQRCellBorderDialog dialog(&selection, d.Column(0)->columnBorder);
            testsupport::ChildReport("dialog", dialog.DoModal());
            testsupport::ChildReport("form", DialogScript().LastFormName());
            d.SetColumnBorder(0, 1, dialog.ResultBorder());

            // The callback returns 0 or the first error, and an error skips the remaining writes.
            // The file order is three references, the border, then the output.
            reporttest::WriteForm(sFile, [&](CIFF_File& f) {
                for (int32_t c = 0; c < d.ColumnCount(); ++c)
                    if (int32_t r = d.Column(c)->Reference()->WriteTo(f))
                        return r;
                // The border writes only its content, so its chunk is opened and closed here. The
                // size is not known in advance, which is why EndChunk must follow the content.
                int32_t r = f.BeginChunk(kBorderChunk, kIFFSizeUnknown);
                if (r == 0)
                    r = d.GetBorder(0, 1)->WriteTo(f);
                if (r == 0)
                    r = f.EndChunk();
                return r ? r : d.Output()->WriteChunk(f);
            });
        },
        ProgramLayers());
    EXPECT_EQ(wrote.Int("added"), 3) << "two fields and a formula";
    EXPECT_EQ(wrote.Int("lines"), 2);
    EXPECT_EQ(wrote.Int("format"), 1);
    EXPECT_EQ(wrote.Text("format text"), "Long") << "the date formats come from the program's resource file";
    EXPECT_EQ(wrote.Text("titles"), "Name,Born");
    EXPECT_EQ(wrote.Int("dialog"), 1);
    EXPECT_EQ(wrote.Text("form"), "NQR Borders");

    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            CQR_Document d(nullptr, 1);
            PosixFileAccess access(sFile);
            VFileStream stream(&access);
            if (stream.OpenReading() != 0)
                return;
            CIFF_File file(&stream);
            IFFContext top, form;
            // The group's header must be read before the group can be entered; only then does the
            // loop below see the chunks inside it.
            file.OpenRead(&top);
            file.GetChunkHeader();
            file.EnterGroup(&form);
            std::string names;
            int32_t id;
            // Zero or a negative result ends the loop. Ids made of ASCII letters stay positive as
            // int32_t, since their top bit is clear.
            while ((id = file.GetFormChunkHeader()) > 0) {
                if (OSType(id) == kBorderChunk) {
                    // Starting from no lines means that the style 4 expected below can only come
                    // from the chunk.
                    CQR_CellBorder b = CQR_CellBorder::NoLines();
                    testsupport::ChildReport("border read", b.ReadFrom(file));
                    testsupport::ChildReport("top", int32_t(b[CQR_CellBorder::kTop].style));
                    testsupport::ChildReport("top colour", b[CQR_CellBorder::kTop].GetColor());
                    testsupport::ChildReport("inner", int32_t(b[CQR_CellBorder::kInnerVertical].style));
                } else if (OSType(id) == kQROutputChunk) {
                    std::unique_ptr<CQR_Output> out(ReadReportOutput(&d, file));
                    testsupport::ChildReport("output", out ? out->Kind() : 0);
                } else {
                    // Remaining chunks are taken as references. One that yields no object still
                    // adds a bare semicolon, so a loss shows in the compared text.
                    int32_t error = 0;
                    auto ref = ReadDataRef(file, OSType(id), &error);
                    std::string name;
                    if (ref)
                        ref->GetName(name, 1, false);
                    names += name + ";";
                }
            }
            file.LeaveGroup();
            testsupport::ChildReport("names", names);
        },
        ProgramLayers());
    // The formula was entered as "[T]Total * 2" and comes back without its spaces.
    EXPECT_EQ(read.Text("names"), "[T]Name;[T]Born;[T]Total*2;") << "read back against the structure of the new run";
    EXPECT_EQ(read.Int("border read"), 0);
    EXPECT_EQ(read.Int("top"), 4);
    // Red is the low byte of the colour value.
    EXPECT_EQ(read.Int("top colour"), 0x0000FF);
    EXPECT_EQ(read.Int("inner"), 0);
    // The first run chose no output, so this is the kind its new document already had.
    EXPECT_EQ(read.Int("output"), kQROutputPrinter);
}

} // namespace
