// Printing in the running program: after the program's own start, the main process
// prints a three-page job through the current print record into a PDF file; the
// windows' forms and the wait texts come from the program's resource file, and the
// lower layers' service entries answer from the job.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"

#include "app/ProgramMain.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "forms/services/AppearanceServices.h"
#include "forms/services/EntryServices.h"
#include "support/services/DrawingHelperServices.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dbrun;

// Looks a form up by name among the FO7Q resources and tells only whether one was found. The
// lookup takes a length-prefixed name, so "Print_Progress" becomes the byte 14 followed by its 14
// characters; a name must stay within the 255 that one length byte can hold.
bool Shipped(const char* form)
{
    Str255 name = {};
    name[0] = uint8_t(std::strlen(form));
    std::memcpy(name + 1, form, name[0]);
    return TbResourceGetByName("FO7Q"_os, name) != nullptr;
}

using PrintingProgramTest = DatabaseRunFixture;

TEST_F(PrintingProgramTest, TheMainProcessPrintsAThreePageJobToAFile)
{
    MakeStructure();
    const std::string pdf = (home.path() / "printed.pdf").string();
    // The lambda below captures nothing, so it reaches the path through a static, which must be
    // filled before the run starts.
    static std::string sPdf;
    sPdf = pdf;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("progress form", Shipped("Print_Progress"));
            testsupport::ChildReport("preview form", Shipped("Print_Preview"));
            testsupport::ChildReport("wait title", PrinterWaitTitle());
            testsupport::ChildReport("wait text", PrinterWaitMessage(0));
            TbPrintDestinationSet(2, sPdf);
            TbPort* port = nullptr;
            // One pass prints one page: begin, draw, end. The same port variable is carried
            // through all passes and on to the closing call.
            for (int p = 1; p <= 3; ++p) {
                BeginPrintJob(&port);
                // Without a port nothing can be drawn; the loop ends, but the closing calls and
                // the last two reports still run.
                if (port == nullptr)
                    break;
                // These answers are taken while a page is open, between begin and end, because the
                // owner is expected to be 0 again once printing is closed.
                if (p == 1) {
                    testsupport::ChildReport("owner", int64_t(PrinterOwner()));
                    testsupport::ChildReport("entry owner", int64_t(TheEntryServices().PrintJobOwner()));
                    testsupport::ChildReport("printing port", TheAppearanceServices().IsPrintingPort());
                    testsupport::ChildReport("same port", TheDrawingHelperServices().PrintingPort() == port);
                }
                const std::string text = "Sheet " + std::to_string(p);
                // "Sheet 1" is stored as the length byte 7 and then seven characters.
                Str255 s = {};
                s[0] = uint8_t(text.size());
                std::memcpy(s + 1, text.data(), text.size());
                TbPenSetLocation(72, 120);
                TbTextDrawPascal(s);
                EndPrintJob(&port);
            }
            // Closing stands outside the loop so that the three pages land in one PDF; the owner
            // is read only after all three calls.
            ClosePrintPort(&port);
            FinishPrinting();
            ClosePrinting();
            testsupport::ChildReport("owner after", int64_t(PrinterOwner()));
            testsupport::ChildReport("error", int64_t(TbPrintErrorGet()));
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("progress form")) << "the forms are compiled into the program's resource file";
    EXPECT_TRUE(run.Bool("preview form"));
    EXPECT_EQ(run.Text("wait title"), "Printer busy");
    EXPECT_NE(run.Text("wait text").find(" waits for the printer"), std::string::npos) << run.Text("wait text");
    EXPECT_GT(run.Int("owner"), 0) << "the main process runs the job";
    EXPECT_EQ(run.Int("entry owner"), run.Int("owner"));
    EXPECT_TRUE(run.Bool("printing port"));
    EXPECT_TRUE(run.Bool("same port"));
    EXPECT_EQ(run.Int("owner after"), 0);
    EXPECT_EQ(run.Int("error"), 0);
    auto info = printtest::PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Page size"], "595.2 x 841.8 pts (A4)");
    // Each page is searched for its own number, so repeated or swapped pages fail even when the
    // count is 3.
    for (int p = 1; p <= 3; ++p)
        EXPECT_NE(printtest::PdfPageText(pdf, p).find("Sheet " + std::to_string(p)), std::string::npos);
}

} // namespace
