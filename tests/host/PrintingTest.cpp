// The printers of the settings store, their settings blocks and dialogs, and the
// printer device: what it draws read back from the PDF by poppler, where documents
// go (a named file, the spool folder, a printer's command) and what a failure leaves.
#include "host/DialogProvider.h"
#include "host/Gdi.h"
#include "host/Printing.h"
#include "tests/host/PrintingFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace gdi;
namespace fs = std::filesystem;

// The scripted dialog answers are reached through one global accessor and outlive a single test,
// so TearDown clears them. Otherwise a step that a failing test pushed and never used would answer
// a dialog of the next test.
class Printing : public printtest::PrinterHome {
protected:
    void TearDown() override { DialogScript().Reset(); }

    // With no mode the device takes the printer's own settings; a given mode overrides the fields
    // its mask names. The caller owns the result and releases it with DeleteDC. A name that is no
    // printer gives nullptr.
    HDC Printer(const char* device = kBuiltInPrinter, const DEVMODEA* mode = nullptr)
    {
        return CreateDCA(kPrinterDriver, device, nullptr, mode);
    }
    // One document of one page drawn by `draw` into the file.
    template <typename Draw>
    void PrintOnePage(HDC dc, const fs::path& file, Draw draw)
    {
        DOCINFOA info;
        info.lpszDocName = "Test";
        const std::string path = file.string();
        // The info block only points at the characters, so the string must stay a named local that
        // lives until the document is finished.
        info.lpszOutput = path.c_str();
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // caller still runs its own checks afterwards.
        ASSERT_GT(StartDocA(dc, &info), 0) << GetPrinterError(dc);
        ASSERT_GT(StartPage(dc), 0);
        draw();
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0) << GetPrinterError(dc);
    }
};

TEST_F(Printing, TheDriverKeepsTheFieldsTheBlockNamesAndMendsWhatCannotPrint)
{
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA(kBuiltInPrinter, &printer, nullptr));
    // Without any block and with mode 0 the call fills nothing and returns the size a settings
    // block needs, the same 156 that dmSize reports below.
    EXPECT_EQ(DocumentPropertiesA(0, printer, kBuiltInPrinter, nullptr, nullptr, 0), 156);
    DEVMODEA in {};
    in.dmFields = DM_ORIENTATION | DM_SCALE | DM_COPIES;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmScale = 0; // nothing prints at scale 0
    in.dmCopies = 3;
    in.dmPaperSize = 11; // not named by the mask: the driver's A4 stays
    DEVMODEA out {};
    // The two flags merge one block into the other: the output starts from the driver's settings
    // and takes the fields dmFields names. Orientation and 3 copies come through, scale 0 is named
    // but comes back as 100, and paper 11 is left out because its bit is not set.
    ASSERT_EQ(DocumentPropertiesA(0, printer, kBuiltInPrinter, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmScale, 100);
    EXPECT_EQ(out.dmCopies, 3);
    EXPECT_EQ(out.dmPaperSize, 9);
    EXPECT_STREQ(out.dmDeviceName, kBuiltInPrinter);
    EXPECT_EQ(out.dmSize, 156);
    EXPECT_TRUE(ClosePrinter(printer));
    EXPECT_FALSE(OpenPrinterA("No Such Printer", &printer, nullptr));
}

TEST_F(Printing, ThePagesGeometryFollowsPaperOrientationScaleAndMargins)
{
    // Lengths are in hundredths of a millimetre, so the left margin 1270 is 300 dots and the top
    // margin 635 is 150 dots at 600 dpi.
    Describe("Office", { { "PaperSize", 11 }, { "MarginLeft", 1270 }, { "MarginTop", 635 } });
    struct Case {
        const char* name;
        int16_t orientation, scale;
        // Dots are length / 2540 * 600, rounded down. At half scale the page holds twice as many,
        // and the scale enters before the rounding: 21000 gives 9921 and not twice 4960. Lying
        // down, the margins turn with the sheet, so the top margin's 150 becomes the horizontal
        // offset and the left margin's 300 the vertical one.
        int32_t physicalWidth, physicalHeight, offsetX, offsetY;
    } cases[] = {
        // A5 is 14800 x 21000: 3496 x 4960 dots at 600 dpi; 12.7 mm is 300 dots.
        { "portrait", DMORIENT_PORTRAIT, 100, 3496, 4960, 300, 150 },
        { "landscape", DMORIENT_LANDSCAPE, 100, 4960, 3496, 150, 300 },
        { "half size", DMORIENT_PORTRAIT, 50, 6992, 9921, 600, 300 },
    };
    for (const Case& c : cases) {
        DEVMODEA mode {};
        // The paper is not named here, so the A5 of the printer's description has to survive the
        // merge.
        mode.dmFields = DM_ORIENTATION | DM_SCALE;
        mode.dmOrientation = c.orientation;
        mode.dmScale = c.scale;
        HDC dc = Printer("Office", &mode);
        ASSERT_NE(dc, nullptr) << c.name;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600) << c.name;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physicalWidth) << c.name;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physicalHeight) << c.name;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offsetX) << c.name;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), c.offsetY) << c.name;
        // No right margin is described, so the printable width loses the left offset alone: 3496 -
        // 300 = 3196 dots in the portrait case.
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.physicalWidth - c.offsetX) << c.name;
        DeleteDC(dc);
    }
    EXPECT_EQ(Printer("No Such Printer"), nullptr);
}

TEST_F(Printing, WhatIsDrawnLandsOnThePageWhereTheDeviceSaysAndFeedbackDoesNot)
{
    // One inch of margin on the left and at the top, 600 device dots, puts the drawing origin at a
    // round place that the pixel checks below can count from.
    Describe("Margins", { { "PaperSize", 9 }, { "MarginLeft", 2540 }, { "MarginTop", 2540 } });
    HDC dc = Printer("Margins");
    ASSERT_NE(dc, nullptr);
    // A blue 2 x 2 image to transfer.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    HDC source = CreateSurfaceDC(image);
    // The test gives up its own reference here although StretchBlt reads the image later, so the
    // device context has to hold a reference of its own.
    cairo_surface_destroy(image);
    const fs::path pdf = Path("drawn.pdf");
    PrintOnePage(dc, pdf, [&] {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT box { 0, 0, 600, 600 }; // one inch square at the printable corner
        FillRect(dc, &box, red);
        // The red brush is the pattern of the inverting fill. If that fill were painted as a plain
        // one, a red square would show up at the spot checked for white.
        SelectObject(dc, red);
        SetROP2(dc, R2_XORPEN);
        PatBlt(dc, 1200, 0, 600, 600, PATINVERT); // an inverting fill prints nothing
        SetROP2(dc, R2_COPYPEN);
        // A stock brush takes the red one's place first, because a GDI object must not be deleted
        // while it is selected into a device.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(red);
        // The 2 x 2 pixels are stretched to one square inch, two inches below the printable
        // corner. At 50 dpi that covers pixels 50 to 100 across and 150 to 200 down.
        StretchBlt(dc, 0, 1200, 600, 600, source, 0, 0, 2, 2, SRCCOPY);
        // Lines print too: a thick green diagonal across an inch, from (1200, 1200).
        HPEN green = CreatePen(PS_SOLID, 60, RGB(0, 255, 0));
        // The device's first pen is kept so that it can be put back before the green and blue pens
        // are deleted.
        HGDIOBJ old = SelectObject(dc, green);
        MoveToEx(dc, 1200, 1200, nullptr);
        LineTo(dc, 1800, 1800);
        // And a polygon's outline: a blue triangle's edge along x = 2400.
        HPEN blue = CreatePen(PS_SOLID, 60, RGB(0, 0, 255));
        SelectObject(dc, blue);
        // With the null brush the polygon paints only its outline, which is what lets the check
        // inside the triangle expect white paper.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        const POINT triangle[3] = { { 2400, 1200 }, { 2400, 1800 }, { 3000, 1800 } };
        Polygon(dc, triangle, 3);
        SelectObject(dc, old);
        DeleteObject(green);
        DeleteObject(blue);
        const char16_t words[] = u"Printed words";
        TextOutW(dc, 2400, 300, words, int32_t(std::char_traits<char16_t>::length(words)));
    });
    // The device still knows its file after EndDoc, but the question has to be asked before
    // DeleteDC.
    EXPECT_EQ(GetPrinterOutputFile(dc), pdf.string());
    DeleteDC(dc);
    DeleteDC(source);

    const auto info = printtest::PdfInfo(pdf);
    EXPECT_EQ(info.at("Pages"), "1");
    EXPECT_NE(info.at("Page size").find("(A4)"), std::string::npos) << info.at("Page size");
    EXPECT_NE(printtest::PdfPageText(pdf, 1).find("Printed words"), std::string::npos);
    // At 50 dpi the printable corner (one inch in) is pixel 50, the square 50 wide.
    const printtest::Raster page = printtest::PdfPageRaster(pdf, 1, 50, home_.path());
    // A device dot d lands at pixel 50 + d / 12. The middle of the diagonal, dot 1500, is pixel
    // 175, and the polygon's edge at x = 2400 is pixel 250. A pen of 60 dots is 5 pixels wide, so
    // the spots sit well inside or outside the shapes, where smoothed edges cannot mix the
    // colours.
    struct Spot {
        int x, y;
        uint32_t rgb;
        const char* what;
    } spots[] = {
        { 75, 75, 0xFF0000, "the red square" },
        { 45, 75, 0xFFFFFF, "left of it, the margin" },
        { 75, 45, 0xFFFFFF, "above it, the margin" },
        { 175, 75, 0xFFFFFF, "where the inverting fill went" },
        { 75, 175, 0x0000FF, "the image" },
        { 175, 175, 0x00FF00, "the middle of the diagonal line" },
        { 195, 155, 0xFFFFFF, "beside the line" },
        { 250, 175, 0x0000FF, "the polygon's left edge" },
        { 262, 192, 0xFFFFFF, "inside the unfilled polygon" },
    };
    for (const Spot& s : spots)
        EXPECT_EQ(page.At(s.x, s.y), s.rgb) << s.what;
}

TEST_F(Printing, ADocumentWithoutAFileGoesToTheSpoolAndAPrintersCommandTakesItOn)
{
    const fs::path handed = Path("handed");
    fs::create_directories(handed);
    // The spooled file is added to the command as its last argument, so cp gets its target folder
    // first through -t.
    Describe("Copier", {}, "cp -t \"" + handed.string() + "\"");
    Describe("Broken", {}, "false");
    // The three devices cover the three ends of a spooled document: no command at all, a command
    // that succeeds and a command that fails. Only success of a command removes the spooled file;
    // after a failure it is the user's sole copy.
    struct Case {
        const char* device;
        bool printed;
        bool spooledFileStays;
    } cases[] = {
        { kBuiltInPrinter, true, true },
        { "Copier", true, false },
        { "Broken", false, true },
    };
    for (const Case& c : cases) {
        HDC dc = Printer(c.device);
        ASSERT_NE(dc, nullptr);
        DOCINFOA info;
        info.lpszDocName = "Report/../of May"; // a name, never a path
        ASSERT_GT(StartDocA(dc, &info), 0);
        ASSERT_GT(StartPage(dc), 0);
        // The page is still open when EndDoc is called. The document is finished all the same, and
        // the copy checked at the end holds that page.
        EXPECT_EQ(EndDoc(dc) > 0, c.printed) << c.device << ": " << GetPrinterError(dc);
        const fs::path spooled = GetPrinterOutputFile(dc);
        EXPECT_EQ(spooled.parent_path().filename(), "spool") << c.device;
        // Each slash of the document name becomes an underscore, which makes exactly these 16
        // characters and keeps the file inside the spool folder. What follows them in the file
        // name is left open.
        EXPECT_EQ(spooled.filename().string().substr(0, 16), "Report_.._of May") << c.device;
        EXPECT_EQ(fs::exists(spooled), c.spooledFileStays) << c.device;
        if (!c.printed) {
            // The command "false" exits with 1, and the error text has to carry that status as
            // well as the place of the kept file.
            EXPECT_NE(GetPrinterError(dc).find("status 1"), std::string::npos) << GetPrinterError(dc);
            EXPECT_NE(GetPrinterError(dc).find(spooled.string()), std::string::npos) << "the user is told where it is";
        }
        DeleteDC(dc);
    }
    // The copier's command received the spooled file as one argument.
    ASSERT_FALSE(fs::is_empty(handed));
    const fs::path copy = fs::directory_iterator(handed)->path();
    EXPECT_EQ(printtest::PdfInfo(copy).at("Pages"), "1");
}

// Stands in for the print server's answer. Besides plain names it holds one listed twice, names
// with a blank, a quote or a backslash, and one of 32 characters, which would leave no room for
// the terminator in a 32 byte device name.
std::vector<std::string> TheServersQueues()
{
    return { "Office", "7Q PDF", "Copier", "has space", "quote\"d", "back\\slash", std::string(32, 'q'), "Office" };
}

TEST_F(Printing, TheServersQueuesJoinThePrintersAndTakeTheirDocumentsThroughLp)
{
    SetServerQueuesForTesting(TheServersQueues);
    // The replacement list is global, so a destructor puts the real one back. A plain call at the
    // end would be skipped when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { SetServerQueuesForTesting(nullptr); }
    } reset;
    // A settings key of a queue's name describes that printer itself.
    Describe("Copier", { { "PaperSize", 11 } }, "cp -t \"" + Path("copied").string() + "\"");
    // Office appears once though the server names it twice, and Copier once though both the
    // settings and the server know it.
    EXPECT_EQ(ListPrinters(), (std::vector<std::string> { kBuiltInPrinter, "Copier", "Office" }));

    PrinterDescription office;
    ASSERT_TRUE(FindPrinter("Office", &office));
    // A queue with no settings key gets a command built from its name and the default paper, code
    // 9.
    EXPECT_EQ(office.command, "lp -d Office");
    EXPECT_EQ(office.paperCode, 9);
    PrinterDescription copier;
    ASSERT_TRUE(FindPrinter("Copier", &copier));
    // Where settings and queue share a name the settings win: paper 11 and the cp command, not lp.
    EXPECT_EQ(copier.paperCode, 11);
    EXPECT_EQ(copier.command.substr(0, 6), "cp -t ");
    // Names refused from the list are refused in a direct lookup too, just like one that neither
    // side knows. The description may be null when only the answer matters.
    for (const char* refused : { "has space", "back\\slash", "Absent" })
        EXPECT_FALSE(FindPrinter(refused, nullptr)) << refused;

    // The queue's document is handed to lp (here a script first on the path that keeps
    // its arguments and the file).
    const fs::path bin = Path("bin");
    fs::create_directories(bin);
    const fs::path said = Path("lp-arguments"), kept = Path("lp-document.pdf");
    {
        std::ofstream lp(bin / "lp");
        // The script writes one argument per line. Its empty loop leaves the last argument in
        // $last, which is the document, and copies it, since a spooled file is removed once its
        // command succeeds.
        lp << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << said.string() << "'\n"
           << "for last; do :; done\ncp \"$last\" '" << kept.string() << "'\n";
    }
    // Without the execute permission the search along the path would not run the script.
    fs::permissions(bin / "lp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The script's folder goes in front so that it is found before any real lp. The old path stays
    // behind it because the script itself needs cp.
    env_.Set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    HDC dc = Printer("Office");
    ASSERT_NE(dc, nullptr);
    DOCINFOA info;
    info.lpszDocName = "Queued";
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0) << GetPrinterError(dc);
    const std::string spooled = GetPrinterOutputFile(dc);
    DeleteDC(dc);
    const std::vector<uint8_t> arguments = testsupport::ReadFileBytes(said);
    // The exact text shows that the queue name and the file arrive as separate arguments, with the
    // file last.
    EXPECT_EQ(std::string(arguments.begin(), arguments.end()), "-d\nOffice\n" + spooled + "\n");
    EXPECT_EQ(printtest::PdfInfo(kept).at("Pages"), "1");
}

TEST_F(Printing, WithoutAnAnsweringPrintServerThePrintersAreTheProgramsOwn)
{
    // A port bound and never listened on refuses the library's connection.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size), 0);
    env_.Set("CUPS_SERVER", "127.0.0.1:" + std::to_string(ntohs(at.sin_port)));
    Describe("Copier", {});
    EXPECT_TRUE(ListServerQueues().empty());
    // A refused connection counts as a server without queues and not as an error: the built-in
    // printer and the described one are still listed.
    EXPECT_EQ(ListPrinters(), (std::vector<std::string> { kBuiltInPrinter, "Copier" }));
    EXPECT_FALSE(FindPrinter("Office", nullptr));
    close(fd);
}

TEST_F(Printing, AFileIsReplacedOnlyByAWholeDocument)
{
    const fs::path file = Path("kept.pdf");
    testsupport::WriteFileBytes(file, { 'o', 'l', 'd' });
    HDC dc = Printer();
    DOCINFOA info;
    const std::string path = file.string();
    info.lpszOutput = path.c_str();
    // The target already exists with three bytes in it, so any early opening or truncating of the
    // file would show in its size.
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(file).size(), 3u) << "nothing is written while the document is made";
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(file).size(), 3u) << "an abandoned document writes nothing";

    const std::string missing = (Path("no folder") / "x.pdf").string();
    info.lpszOutput = missing.c_str();
    // The device is usable again after AbortDoc. This StartDocA is refused because of the missing
    // folder, and the refusal leaves no document open, so the page calls after it fail too.
    EXPECT_EQ(StartDocA(dc, &info), 0);
    EXPECT_NE(GetPrinterError(dc).find("does not exist"), std::string::npos) << GetPrinterError(dc);
    EXPECT_EQ(StartPage(dc), 0) << "no document, no page";
    EXPECT_EQ(EndPage(dc), 0);

    HDC measuring = CreateICA(kPrinterDriver, kBuiltInPrinter, nullptr, nullptr);
    // The good path is put back first, so the refusal that follows can only come from the kind of
    // device.
    info.lpszOutput = path.c_str();
    EXPECT_EQ(StartDocA(measuring, &info), 0) << "an information device prints nothing";
    EXPECT_EQ(GetDeviceCaps(measuring, LOGPIXELSY), 600);
    DeleteDC(measuring);
    DeleteDC(dc);
}

TEST_F(Printing, ThePrintDialogTakesThePagesCopiesAndPrinterTheUserChose)
{
    Describe("Other", { { "PaperSize", 1 } });
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA(kBuiltInPrinter, &printer, nullptr));
    DEVMODEA mode {};
    DocumentPropertiesA(0, printer, kBuiltInPrinter, &mode, nullptr, DM_OUT_BUFFER);
    ClosePrinter(printer);
    std::vector<uint8_t> names = MakeDevNames(kPrinterDriver, kBuiltInPrinter, "FILE:");

    PRINTDLG d;
    d.devMode = &mode;
    d.devNames = &names;
    d.flags = 0;
    // With no display to ask on, the dialog takes what it shows.
    ASSERT_EQ(DialogScript().Pending(), 0u);
    EXPECT_TRUE(PrintDlgA(&d));
    EXPECT_FALSE(d.flags & PD_PAGENUMS);
    EXPECT_STREQ(mode.dmDeviceName, kBuiltInPrinter);
    // PD_RETURNDC stays set for the later calls; the accepted one below has to hand back a printer
    // device because of it.
    d.flags = PD_RETURNDC;
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(PrintDlgA(&d));
    // A cancelled form is recorded as well, so what the dialog showed can be checked: every page
    // was preselected.
    EXPECT_EQ(DialogScript().LastFormName(), kPrintForm);
    EXPECT_EQ(DialogScript().LastFormVariables().at("allPages"), "1");

    DialogScript().Push(DialogScriptStep::Form(kPrintForm,
        { { "printer", "Other" }, { "allPages", "0" }, { "fromPage", "2" }, { "toPage", "5" }, { "copies", "3" } }));
    ASSERT_TRUE(PrintDlgA(&d));
    EXPECT_TRUE(d.flags & PD_PAGENUMS);
    EXPECT_EQ(d.nFromPage, 2);
    EXPECT_EQ(d.nToPage, 5);
    EXPECT_EQ(mode.dmCopies, 3);
    EXPECT_STREQ(mode.dmDeviceName, "Other");
    // Choosing another printer reloads the settings block from that printer, paper 1 here, and the
    // typed copies are laid over it. The names block has to follow, or the two would name
    // different devices.
    EXPECT_EQ(mode.dmPaperSize, 1) << "the chosen printer's settings";
    EXPECT_EQ(DevNamesDevice(names), "Other");
    ASSERT_NE(d.hDC, nullptr);
    EXPECT_TRUE(IsPrinterDC(d.hDC));
    // The device made for PD_RETURNDC belongs to the caller.
    DeleteDC(d.hDC);

    // A range that ends before it starts and a printer that is not there are refused.
    for (const DialogVariables& v : { DialogVariables { { "allPages", "0" }, { "fromPage", "4" }, { "toPage", "2" } },
             DialogVariables { { "printer", "Nowhere" } } }) {
        DialogScript().Push(DialogScriptStep::Form(kPrintForm, v));
        EXPECT_FALSE(PrintDlgA(&d));
    }
    // Both refusals leave the block as the last accepted dialog set it.
    EXPECT_STREQ(mode.dmDeviceName, "Other");
}

// The page fields of the dialog: empty prints every page, one of them empty runs from
// the first or to the last; what is no range or no count is told and refused.
TEST_F(Printing, ThePrintDialogsPageFieldsMakeTheRangeAndBadNumbersAreTold)
{
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA(kBuiltInPrinter, &printer, nullptr));
    DEVMODEA mode {};
    DocumentPropertiesA(0, printer, kBuiltInPrinter, &mode, nullptr, DM_OUT_BUFFER);
    ClosePrinter(printer);
    // The typed map holds only the fields the user touches; the others keep what the dialog shows.
    // The from and to values count only where a range is expected.
    struct Case {
        const char* name;
        DialogVariables typed;
        bool accepted, range;
        uint16_t from, to, copies;
        bool shownRange = false; // the dialog shows pages 2 to 3
    } cases[] = {
        { "both empty", { { "fromPage", "" }, { "toPage", "" } }, true, false, 0, 0, 1 },
        { "both given", { { "fromPage", "2" }, { "toPage", "4" }, { "copies", "3" } }, true, true, 2, 4, 3 },
        { "only the first", { { "fromPage", " 3 " } }, true, true, 3, 9999, 1 },
        { "only the last", { { "toPage", "5" } }, true, true, 1, 5, 1 },
        { "one page", { { "fromPage", "1" }, { "toPage", "1" } }, true, true, 1, 1, 1 },
        { "the range shown kept", {}, true, true, 2, 3, 1, true },
        { "the range shown emptied", { { "fromPage", "" }, { "toPage", "" } }, true, false, 0, 0, 1, true },
        { "every page asked over the range shown", { { "allPages", "1" } }, true, false, 0, 0, 1, true },
        { "a word for a page", { { "fromPage", "two" } }, false, false, 0, 0, 1 },
        { "page 0", { { "fromPage", "0" }, { "toPage", "2" } }, false, false, 0, 0, 1 },
        { "the first after the last", { { "fromPage", "4" }, { "toPage", "2" } }, false, false, 0, 0, 1 },
        { "no copies", { { "copies", "0" } }, false, false, 0, 0, 1 },
        { "too many copies", { { "copies", "10000" } }, false, false, 0, 0, 1 },
        { "a word for copies", { { "copies", "3x" } }, false, false, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PRINTDLG d;
        d.devMode = &mode;
        d.flags = c.shownRange ? uint32_t(PD_PAGENUMS) : 0u;
        // Pages 2 and 3 are set in every case, but the dialog may show them only when PD_PAGENUMS
        // is on. The check of fromPage below catches stale numbers shown without the flag.
        d.nFromPage = 2;
        d.nToPage = 3;
        // An open range ends here: with only " 3 " typed the result is 3 to 9999, and with only
        // "5" as the last page it is 1 to 5. Blanks around a number are accepted.
        d.nMaxPage = 9999;
        d.nCopies = 1;
        // All cases share one settings block, so the copies of the case before must be undone.
        mode.dmCopies = 1;
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form(kPrintForm, c.typed));
        EXPECT_EQ(PrintDlgA(&d), c.accepted);
        EXPECT_EQ(DialogScript().LastFormVariables().at("fromPage"), c.shownRange ? "2" : "")
            << "no range shown: empty fields";
        if (!c.accepted) {
            EXPECT_NE(DialogScript().LastAlertRequest().text.find(c.typed.count("copies") ? "copies" : "pages"),
                std::string::npos)
                << DialogScript().LastAlertRequest().text;
            EXPECT_EQ(mode.dmCopies, 1) << "a refused dialog changes nothing";
            continue;
        }
        // The flag is the caller's only sign of a range, so it has to be cleared as well as set:
        // emptying the fields of a shown range turns it off.
        EXPECT_EQ((d.flags & PD_PAGENUMS) != 0, c.range);
        if (c.range) {
            EXPECT_EQ(d.nFromPage, c.from);
            EXPECT_EQ(d.nToPage, c.to);
        }
        // The count is returned in two places, and both have to agree.
        EXPECT_EQ(d.nCopies, c.copies);
        EXPECT_EQ(mode.dmCopies, c.copies);
    }
}

// Copies asked in the settings block: the PDF holds every page once per copy, in
// order, unless the printer's command takes the count ("%copies"), which then gets
// the file of one copy.
TEST_F(Printing, CopiesArePrintedIntoTheFileOrHandedToTheCommand)
{
    const fs::path handed = Path("handed");
    fs::create_directories(handed);
    const fs::path told = Path("told.txt"), script = Path("counter.sh");
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before anything runs it.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > '" << told.string() << "'\ncp \"$2\" '" << handed.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // The script's path is quoted so that it stays one word. The count replaces %copies and
    // becomes $1; the spooled file is added after it and becomes $2.
    Describe("Counter", {}, "\"" + script.string() + "\" %copies");
    struct Case {
        const char* device;
        int16_t copies;
        // One digit per expected page: "121212" is three whole sets one after another, not each
        // sheet three times in a row.
        const char* pages; // each page's sheet number
    } cases[] = {
        { kBuiltInPrinter, 3, "121212" },
        { kBuiltInPrinter, 1, "12" },
        { "Counter", 3, "12" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " x" + std::to_string(c.copies));
        DEVMODEA mode {};
        mode.dmFields = DM_COPIES;
        mode.dmCopies = c.copies;
        HDC dc = Printer(c.device, &mode);
        ASSERT_NE(dc, nullptr);
        const fs::path pdf = Path("copies.pdf");
        DOCINFOA info;
        info.lpszDocName = "Copies";
        const std::string path = pdf.string();
        const bool spooled = std::string(c.device) == "Counter";
        // A null output sends the document through the spool to the printer's command; the
        // built-in printer writes the named file.
        info.lpszOutput = spooled ? nullptr : path.c_str();
        ASSERT_GT(StartDocA(dc, &info), 0);
        for (int sheet = 1; sheet <= 2; ++sheet) {
            ASSERT_GT(StartPage(dc), 0);
            const std::u16string words = u"Sheet " + std::u16string(1, char16_t(u'0' + sheet));
            TextOutW(dc, 300, 300, words.data(), int32_t(words.size()));
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0) << GetPrinterError(dc);
        DeleteDC(dc);
        fs::path file = pdf;
        if (spooled) {
            ASSERT_FALSE(fs::is_empty(handed));
            file = fs::directory_iterator(handed)->path();
            std::ifstream in(told);
            std::string count;
            std::getline(in, count);
            EXPECT_EQ(count, "3") << "the count is the command's argument";
        }
        const std::string expected = c.pages;
        ASSERT_EQ(printtest::PdfInfo(file).at("Pages"), std::to_string(expected.size()));
        // The string counts from 0 and the PDF's pages from 1, so page 0 of the loop is read as
        // page 1.
        for (size_t page = 0; page < expected.size(); ++page)
            EXPECT_NE(printtest::PdfPageText(file, int(page + 1)).find(std::string("Sheet ") + expected[page]),
                std::string::npos)
                << "page " << page + 1;
    }
}

TEST_F(Printing, ThePageSetupDialogSetsPaperOrientationScaleAndMargins)
{
    DEVMODEA mode {};
    PrinterDescription printer;
    ASSERT_TRUE(FindPrinter(kBuiltInPrinter, &printer));
    DefaultDevMode(printer, &mode);
    PAGESETUPDLG d;
    d.devMode = &mode;
    // The size is in hundredths of a millimetre, upright A4, and the form has to show this width
    // before the user changes the paper.
    d.ptPaperSize = POINT { 21000, 29700 };
    d.rtMargin = RECT { 500, 500, 500, 500 };
    DialogScript().Push(DialogScriptStep::Form(kPageSetupForm,
        { { "paperCode", "11" }, { "orientation", "2" }, { "scale", "80" }, { "marginLeft", "1000" },
            { "marginTop", "1500" }, { "marginRight", "2000" }, { "marginBottom", "-5" } }));
    ASSERT_TRUE(PageSetupDlgA(&d));
    EXPECT_EQ(DialogScript().LastFormVariables().at("paperWidth"), "21000");
    EXPECT_EQ(mode.dmPaperSize, 11);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(mode.dmScale, 80);
    // The size is worked out anew from the chosen paper and orientation: upright A5 is 14800 x
    // 21000, and landscape swaps the two.
    EXPECT_EQ(d.ptPaperSize.x, 21000) << "A5 lying down";
    EXPECT_EQ(d.ptPaperSize.y, 14800);
    EXPECT_EQ(d.rtMargin.left, 1000);
    EXPECT_EQ(d.rtMargin.top, 1500);
    EXPECT_EQ(d.rtMargin.right, 2000);
    // The typed -5 is raised to 0, and the dialog is accepted all the same.
    EXPECT_EQ(d.rtMargin.bottom, 0) << "no margin below nothing";
}

} // namespace
