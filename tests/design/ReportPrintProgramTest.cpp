// Reports printed in the started program over saved records: a three-page list report
// goes through the print jobs into a PDF whose third page shows "3/" and the date in
// its header (pdftotext) and whose cells carry their two-point border at the computed
// place (pdftoppm at 72 dpi); a job range ends the run at its last page; and the
// preview output shows the same report page by page in the preview.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"
#include "tests/framework/graphics/PictTestSupport.h"

#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "host/DialogProvider.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "framework/core/VString.h"
#include "engine/database/CurrentSelections.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// Runs reports in a child process and judges them from outside: the child saves records, sets up a
// document, runs it and reports measured values, and the parent opens the resulting PDF as text or
// as pixels. Positions expected in the PDF are built from the margins here plus values the child
// reports, such as column places and page size. Other tests replace the preview form's user with a
// provider of their own, call the layout without a job, or start the quick report from the menu's
// service. The large top and bottom margins leave little height, so 36 records are enough for
// three pages.
constexpr int32_t kRecords = 36;
constexpr int16_t kLeft = 100, kTop = 250, kBottom = 250;

// The child's lambdas capture nothing, so the path reaches them through this variable. It has to
// be set before the child starts, and the parent opens the same path afterwards.
std::string sPdf;

// Fills the alpha field with "Row 101" to "Row 136" and then selects all records, which is what
// the reports run over. It returns void because gtest's fatal assertions need that; a failing one
// leaves this helper, not its caller.
void SaveRecords()
{
    for (int32_t i = 1; i <= kRecords; ++i) {
        const std::string text = "Row " + std::to_string(100 + i);
        uint8_t p[32] = { uint8_t(text.size()) };
        std::memcpy(p + 1, text.data(), text.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

// The document needs an owner to notify; the tests read the document and its output directly, so
// the notifications do nothing.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// The report: one automatic-width column of the field with a two-point border on
// every side of its cells, a header of "#p/#d" and no footer.
void Prepare(CQR_Document& d)
{
    d.AddFieldColumn(0, "[T]A");
    CQR_CellBorder border;
    for (CQR_BorderEntry& e : border.entries)
        e.style = CQR_BorderEntry::kTwoPoints;
    d.SetColumnBorder(0, 1, border);
    // The codes are replaced page by page: on page 3 the text becomes "3/" followed by the long
    // date.
    d.SetHeaderText(false, 2, "#p/#d");
    // True selects the footer, false the header. A height of 0 takes no room on the page.
    d.SetHeaderHeight(true, 0);
    d.leftMargin = kLeft;
    d.topMargin = kTop;
    d.bottomMargin = kBottom;
    d.askPrintSettings = 0;
}

// The toolbox returns a string with its length in byte 0, so the characters start at date + 1. The
// child reports this text and the parent looks for it in the PDF, which keeps the expectation
// independent of the date's format.
std::string Today()
{
    Str255 date = {};
    TbDateToText(TbClockGet(), kTbDateLong, date);
    return std::string(reinterpret_cast<const char*>(date + 1), date[0]);
}

using ReportPrintProgramTest = DatabaseRunFixture;

TEST_F(ReportPrintProgramTest, AThreePageReportIsPrintedWithItsHeaderCodesAndBorders)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "report.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            // This colour has red in its low byte, whereas the raster read back later has red in
            // bits 16 to 23.
            d.Column(0)->dataFont.thirdColor = 0x0000FF; // red on the first row of a page, then every other
            // Fetched before the run and read after it, so the document must keep the same output
            // object throughout.
            auto* printer = static_cast<CQR_Printer_Output*>(d.Output());
            testsupport::ChildReport("date", Today());
            d.Run();
            testsupport::ChildReport("pages", int32_t(printer->PagesStarted()));
            testsupport::ChildReport("page x", printer->PageRect().x);
            testsupport::ChildReport("page y", printer->PageRect().y);
            testsupport::ChildReport("width", int32_t(d.Column(0)->effectiveWidth));
            testsupport::ChildReport("owner", int32_t(PrinterOwner()));
        },
        ProgramLayers());
    // Fatal, because the checks below read page 3.
    ASSERT_EQ(out.Int("pages"), 3) << "the records fill three pages";
    EXPECT_EQ(out.Int("owner"), 0) << "the printer is free again";
    EXPECT_EQ(out.Int("page x"), kLeft) << "the margin inside a printer without margins of its own";
    EXPECT_EQ(out.Int("page y"), kTop);
    EXPECT_GT(out.Int("width"), 30) << "the automatic width was measured";
    EXPECT_EQ(printtest::PdfInfo(sPdf)["Pages"], "3");
    const std::string third = printtest::PdfPageText(sPdf, 3);
    EXPECT_NE(third.find("3/" + out.Text("date")), std::string::npos) << third;
    EXPECT_NE(printtest::PdfPageText(sPdf, 1).find("Row 101"), std::string::npos);
    EXPECT_NE(third.find("Row " + std::to_string(100 + kRecords)), std::string::npos) << "the last record on the last page";

    // The left line of the cells: two points wide, centred on the page's left edge.
    const printtest::Raster page = printtest::PdfPageRaster(sPdf, 1, 72, home.path());
    // At 72 dpi a pixel is a point, so layout coordinates serve directly as pixels: 250 + 25 + 40
    // = 315.
    const int y = kTop + 25 + 40;
    // The line centred on x = 100 covers pixels 99 and 100. Both must be dark and their neighbours
    // 98 and 101 light, which fixes the width as well as the place.
    EXPECT_TRUE(page.Dark(kLeft - 1, y));
    EXPECT_TRUE(page.Dark(kLeft, y));
    EXPECT_FALSE(page.Dark(kLeft - 2, y));
    EXPECT_FALSE(page.Dark(kLeft + 1, y));
    EXPECT_FALSE(page.Dark(kLeft - 4, y)) << "nothing left of the cells";

    // The third colour: the first row of every page and every other row after it.
    auto red = [](const printtest::Raster& r, int x, int y) {
        const uint32_t p = r.At(x, y);
        return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80;
    };
    const printtest::Raster second = printtest::PdfPageRaster(sPdf, 2, 72, home.path());
    // Rows are 18 pixels apart, so the probes fall at 296, 314 and 332. Page 2 is probed at the
    // same heights to show that the alternation starts again with red at the top of a page.
    const int firstRow = kTop + 25 + 18 + 3, secondRow = firstRow + 18, thirdRow = secondRow + 18;
    for (const printtest::Raster* r : { &page, &second }) {
        EXPECT_TRUE(red(*r, kLeft + 53, firstRow));
        EXPECT_FALSE(red(*r, kLeft + 53, secondRow));
        EXPECT_TRUE(red(*r, kLeft + 53, thirdRow));
    }
}

// Cell lines thinner than a point print at their own width: three columns whose
// detail cells have only a left line, of 0.25, 0.5 and 1 point, measured in the PDF
// drawn at 600 dpi (8.33 dots to the point).
TEST_F(ReportPrintProgramTest, ThinCellLinesPrintAtTheirWidth)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "lines.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            // The order matters: the index is also the column, and the widths measured later are
            // expected to grow from column 0 to column 2.
            const uint8_t styles[] = { CQR_BorderEntry::kHairline, CQR_BorderEntry::kThin, CQR_BorderEntry::kOnePoint };
            for (int32_t k = 0; k < 3; ++k) {
                d.AddFieldColumn(k, "[T]A");
                d.SetColumnWidth(k, 100);
                // Starting from no lines keeps a neighbour's right border from falling on the same
                // edge, where it would be measured together with the left line.
                CQR_CellBorder border = CQR_CellBorder::NoLines();
                border[CQR_CellBorder::kLeft].style = styles[k];
                d.SetColumnBorder(k, 1, border);
            }
            d.SetHeaderHeight(true, 0);
            d.SetHeaderHeight(false, 0);
            d.leftMargin = kLeft;
            d.topMargin = kTop;
            d.bottomMargin = kBottom;
            d.askPrintSettings = 0;
            d.Run();
            // The left edges are summed from the effective widths, so the parent need not assume
            // that the requested 100 was used as it stands.
            int32_t x = kLeft;
            for (int32_t k = 0; k < 3; ++k) {
                testsupport::ChildReport("left " + std::to_string(k), x);
                x += d.Column(k)->effectiveWidth;
            }
        },
        ProgramLayers());
    // A quarter point is far less than a pixel at 72 dpi; at 600 dpi it is about two, enough to
    // tell the three widths apart.
    const printtest::Raster page = printtest::PdfPageRaster(sPdf, 1, 600, home.path());
    // A row of detail cells, well below the titles.
    const int y = (kTop + 25 + 18 * 4) * 600 / 72;
    std::vector<int> widths;
    for (int k = 0; k < 3; ++k) {
        // Points to pixels, rounded down: a left edge at 100 becomes 833.
        const int at = int(out.Int("left " + std::to_string(k)) * 600 / 72);
        // The dark run nearest the column's left edge (the text starts further in).
        int best = -1;
        // The window of 25 pixels on either side is 3 points, which leaves room for rounding and
        // for a line centred on the edge.
        for (int x = at - 25; x <= at + 25; ++x) {
            // Only the first pixel of a dark run passes: it is dark and its left neighbour is not.
            // Without this a run would be counted again from each of its pixels, with a shorter
            // length each time.
            if (!page.Dark(x, y) || page.Dark(x - 1, y))
                continue;
            int run = 0;
            while (page.Dark(x + run, y))
                ++run;
            // A nearer run replaces the one held for this column. Cutting the vector back to k
            // entries before appending does that: with k = 1 and widths {2, 9}, a nearer run of 4
            // gives {2, 4}. The vector so ends with one width per column.
            if (best < 0 || std::abs(x - at) < std::abs(best - at))
                best = x, widths.resize(size_t(k)), widths.push_back(run);
        }
        ASSERT_GE(best, 0) << "no line at column " << k;
    }
    ASSERT_EQ(widths.size(), 3u);
    // The exact widths are 2.08, 4.17 and 8.33 pixels; one pixel either way allows for how the
    // edges fall on the grid.
    EXPECT_NEAR(widths[0], 2, 1) << "0.25 point";
    EXPECT_NEAR(widths[1], 4, 1) << "0.5 point";
    EXPECT_NEAR(widths[2], 8, 1) << "1 point";
    // The tolerances meet at 3 pixels, so two equal lines could pass the checks above. The strict
    // order rules that out.
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
}

TEST_F(ReportPrintProgramTest, AJobRangeEndsTheRunAtItsLastPage)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "range.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            auto* printer = static_cast<CQR_Printer_Output*>(d.Output());
            // The range goes into the output's own print record and must be there before the run
            // starts.
            PrintRecordSet16(*printer->GetPrintRecord(), kPrintFirstPage, 1);
            PrintRecordSet16(*printer->GetPrintRecord(), kPrintLastPage, 2);
            d.Run();
            testsupport::ChildReport("pages", int32_t(printer->PagesStarted()));
        },
        ProgramLayers());
    // The count of pages started and the pages in the file are checked separately: a run that went
    // on to page 3 without printing it would show in the first.
    EXPECT_EQ(out.Int("pages"), 2);
    EXPECT_EQ(printtest::PdfInfo(sPdf)["Pages"], "2");
    // "Row 136" belongs on the third page of the full report, so finding it on page 2 would mean
    // that the rows had been laid out differently rather than cut off.
    EXPECT_EQ(printtest::PdfPageText(sPdf, 2).find("Row " + std::to_string(100 + kRecords)), std::string::npos) << "the run ended there";
}

// A toolbox picture of one colour.
std::vector<uint8_t> Plain(int16_t width, int16_t height, uint32_t rgb)
{
    picttest::Pict p(width, height);
    // One 32-bit value for each pixel, so a picture of 60 by 20 needs 1200 of them.
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), rgb);
    p.DirectBits(width, height, pixels.data());
    return picttest::HostForm(p.End());
}

TEST_F(ReportPrintProgramTest, HeaderAndFooterPicturesArePlacedByTheirModes)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "pictures.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            d.SetHeaderText(false, 2, ""); // the texts would cover the pictures
            // Header and footer are made higher than their pictures, 40 against 20 and 30 against
            // 16. The spare room lets the probes tell a picture at its own size from one stretched
            // to the full height.
            d.SetHeaderHeight(false, 40);
            d.SetHeaderHeight(true, 30);
            d.headerPicture = Plain(60, 20, 0xFF0000);
            d.headerPictureMode = 2;
            d.footerPicture = Plain(50, 16, 0x0000FF);
            d.footerPictureMode = 0;
            auto* printer = static_cast<CQR_Printer_Output*>(d.Output());
            d.Run();
            testsupport::ChildReport("pages", int32_t(printer->PagesStarted()));
            // The page's size is known only in the child; the parent needs it to find the right
            // and bottom edges.
            testsupport::ChildReport("page width", printer->PageRect().width);
            testsupport::ChildReport("page height", printer->PageRect().height);
        },
        ProgramLayers());
    ASSERT_GE(out.Int("pages"), 2);
    const int right = kLeft + out.Int("page width"), bottom = kTop + out.Int("page height");
    // Compares channel by channel and accepts a difference of up to 40 in each, so small changes
    // of colour on the way through the PDF and the raster do not matter.
    auto near = [](uint32_t p, uint32_t want) {
        for (int shift : { 16, 8, 0 })
            if (std::abs(int(p >> shift & 0xFF) - int(want >> shift & 0xFF)) > 40)
                return false;
        return true;
    };
    // With inside false the colour must be absent at the point, so a picture that is too large or
    // misplaced fails as well as a missing one.
    struct Probe {
        const char* what;
        int x, y;
        uint32_t colour;
        bool inside;
    };
    // The header picture, 60 wide, starts at right - 60: right - 30 is its middle and right - 64
    // lies 4 pixels outside. It is 20 high, so kTop + 10 hits it and kTop + 25 does not. The
    // footer picture, 50 by 16, stands on the bottom edge: kLeft + 25 is inside, kLeft + 54 is
    // past it, bottom - 8 is inside and bottom - 20 is above it.
    const Probe probes[] = {
        { "header picture at the page's right edge", right - 30, kTop + 10, 0xFF0000, true },
        { "just left of the header picture", right - 64, kTop + 10, 0xFF0000, false },
        { "below the header picture, inside the header", right - 30, kTop + 25, 0xFF0000, false },
        { "footer picture at the page's left edge", kLeft + 25, bottom - 8, 0x0000FF, true },
        { "just right of the footer picture", kLeft + 54, bottom - 8, 0x0000FF, false },
        { "above the footer picture", kLeft + 25, bottom - 20, 0x0000FF, false },
    };
    // Two pages, because the pictures must be repeated and not drawn on the first page alone.
    for (int page : { 1, 2 }) {
        const printtest::Raster r = printtest::PdfPageRaster(sPdf, page, 72, home.path());
        for (const Probe& p : probes)
            EXPECT_EQ(near(r.At(p.x, p.y), p.colour), p.inside)
                << "page " << page << ": " << p.what << " " << std::hex << r.At(p.x, p.y);
    }
}

TEST_F(ReportPrintProgramTest, APictureValueIsDrawnInItsCellByThePictureFormat)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "P", kFieldPicture, 0, 0 } });
    sPdf = (home.path() / "cells.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            const std::vector<uint8_t> bytes = Plain(24, 30, 0x00C000);
            for (int32_t i = 1; i <= 3; ++i) {
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                // A one-character string: length 1, then "b", "c" or "d" for the three records.
                uint8_t p[8] = { 1, uint8_t('a' + i) };
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
                LanguageValueRecord picture;
                picture.type = kLvPicture;
                // The value carries its picture in a handle, so the bytes are copied into a new
                // one, and the record gets both the handle and its size.
                Handle h = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                picture.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
                picture.SetHandle(kLvDataHandle, h);
                const int16_t e = AssignFieldOperand(FieldOperand { 1, 2 }, picture);
                // Cleared before the result is checked: a failing ASSERT returns from the lambda
                // and would skip the clearing.
                ClearValue(picture);
                ASSERT_EQ(0, e);
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            // Columns 1 and 2 show the same field, so any difference between their cells comes
            // from the format set on column 2.
            d.AddFieldColumn(1, "[T]P");
            d.SetColumnWidth(1, 60);
            d.AddFieldColumn(2, "[T]P");
            d.SetColumnWidth(2, 60);
            testsupport::ChildReport("format", d.SetColumnFormat(2, std::string(1, char(2)))); // scaled
            auto* printer = static_cast<CQR_Printer_Output*>(d.Output());
            d.Run();
            // Reached only if no assertion above has left the lambda. The parent checks this value
            // first, before it relies on the measurements.
            testsupport::ChildReport("variable", 1);
            testsupport::ChildReport("column x", d.Column(1)->x);
            testsupport::ChildReport("scaled x", d.Column(2)->x);
            testsupport::ChildReport("title", int32_t(d.Column(1)->titleHeight));
            testsupport::ChildReport("pages", int32_t(printer->PagesStarted()));
        },
        ProgramLayers());
    ASSERT_EQ(out.Int("variable"), 1);
    ASSERT_GE(out.Int("pages"), 1);
    const printtest::Raster r = printtest::PdfPageRaster(sPdf, 1, 72, home.path());
    // The picture's green is 0xC0, or 192, so above 150 counts as green provided that red and blue
    // stay low.
    auto green = [&](int x, int y) {
        const uint32_t p = r.At(x, y);
        return (p >> 8 & 0xFF) > 150 && (p >> 16 & 0xFF) < 80 && (p & 0xFF) < 80;
    };
    // The first row's cell: its own size at the top left of the inner rectangle, and
    // the row as tall as the picture.
    const int x = kLeft + out.Int("column x") + 2, y = kTop + 25 + out.Int("title") + 2;
    // The picture is 24 by 30. The points (2, 2) and (21, 27) lie just inside opposite corners,
    // and 27 across is past its right side, so together they show that it was not scaled.
    EXPECT_TRUE(green(x + 2, y + 2));
    EXPECT_TRUE(green(x + 21, y + 27));
    EXPECT_FALSE(green(x + 27, y + 15)) << "right of the picture";
    // 43 pixels down is beyond the first picture's 30, so green here must come from the second
    // row, directly below a row that grew to the picture's height.
    EXPECT_TRUE(green(x + 10, y + 33 + 10)) << "the next row's picture below it";
    // Scaled: the inner rectangle, 56 wide and the row's 30 high.
    ASSERT_EQ(out.Int("format"), 1);
    const int sx = kLeft + out.Int("scaled x") + 2;
    // The column is 60 wide and loses 2 on each side, which leaves 56. A point 54 across is far
    // beyond the picture's own 24, so it is green only if the picture was stretched; 58 is already
    // outside.
    EXPECT_TRUE(green(sx + 1, y + 1));
    EXPECT_TRUE(green(sx + 54, y + 28));
    EXPECT_FALSE(green(sx + 58, y + 15)) << "the cell's inner rectangle holds it";
}

// Plays the user of the preview: each shown page is drawn at full size into an
// offscreen port and its cell line read back, then the next page is asked for; the
// last round stops.
struct PreviewUser : ScriptedDialogProvider {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        // Forms other than the preview go on to the dialog script, so tests can still answer them
        // there.
        if (name != "Print_Preview")
            return DialogScript().RunForm(name, v);
        PrintJobState& job = ThePrintJob();
        // No window supplies an area here, so it is set by hand together with the zoom and scroll.
        // ComputePreviewRect then places the page, and the pixel reads below add that position to
        // their page coordinates.
        job.area = TbRect { 0, 0, 842, 595 };
        job.zoomed = true;
        job.scrollH = job.scrollV = 0;
        ComputePreviewRect();
        TbPort* saved = TbPortCurrent();
        TbPort* world = nullptr;
        std::string seen = "?";
        // If the offscreen port cannot be made, "?" stays in the text and the test's comparison
        // fails.
        if (TbOffscreenNew(&world, 32, job.area, 0) == noErr) {
            // The preview draws into the current port, so the offscreen one has to be current
            // before the call. The earlier port is put back before the offscreen one is disposed
            // of, so a port that is gone is never left current.
            TbPortSetCurrent(world);
            PreviewAreaProc(6);
            auto dark = [&](int x, int y) {
                return (testsupport::PixelAt(world->surface, x + job.pageRect.left, y + job.pageRect.top) & 0xFFFFFF)
                    < 0x404040;
            };
            const int y = kTop + 25 + 40;
            // Either of the two pixels at the edge is enough for "line", a looser check than the
            // one on the printed page. A dark pixel 4 to the left gives "ink", so a good page
            // reads "line/clear".
            seen = std::string(dark(kLeft - 1, y) || dark(kLeft, y) ? "line" : "none") + "/"
                + (dark(kLeft - 4, y) ? "ink" : "clear");
            TbPortSetCurrent(saved);
            TbOffscreenDispose(world);
        }
        shown += "page " + std::to_string(job.pageNumber) + ": " + seen + "; ";
        FormDialogAnswer answer;
        answer.accepted = true;
        // The counter is raised before the comparison: rounds 1 and 2 answer with "b4", the next
        // page, and round 3 with "b2", which stops. Three pages are therefore shown.
        answer.button = ++rounds < 3 ? "b4" : "b2";
        return answer;
    }
    FileDialogAnswer RunFile(const FileDialogRequest& r) override { return DialogScript().RunFile(r); }
    FolderDialogAnswer RunFolder(const FolderDialogRequest& r) override { return DialogScript().RunFolder(r); }
    ColorDialogAnswer RunColor(const ColorDialogRequest& r) override { return DialogScript().RunColor(r); }
    PageSetupDialogAnswer RunPageSetup(const PageSetup& s) override { return DialogScript().RunPageSetup(s); }
    AlertAnswer RunAlert(const AlertRequest& r) override { return DialogScript().RunAlert(r); }
    std::string shown;
    int rounds = 0;
};

TEST_F(ReportPrintProgramTest, ThePreviewShowsTheReportPageByPageUntilStopped)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "preview.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            // The destination is a file although nothing should be printed: if the preview did
            // print, the file would exist and the last check would fail.
            TbPrintDestinationSet(2, sPdf);
            Owner owner;
            CQR_Document d(&owner, 1);
            Prepare(d);
            PreviewUser user;
            // The provider is a local object, so the earlier one is installed again right after
            // the preview, before this one goes out of scope.
            DialogProvider* earlier = DialogProviderInstall(&user);
            const uint8_t before = CurrentPrintProcess().preview;
            d.RunPreview();
            DialogProviderInstall(earlier);
            testsupport::ChildReport("shown", user.shown);
            testsupport::ChildReport("preview flag", int32_t(CurrentPrintProcess().preview) - int32_t(before));
            // The preview uses an output of its own kind for the run; afterwards the document must
            // hold a printer output again.
            testsupport::ChildReport("own output", d.Output() && d.Output()->Kind() == kQROutputPrinter);
            testsupport::ChildReport("owner", int32_t(PrinterOwner()));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("shown"), "page 1: line/clear; page 2: line/clear; page 3: line/clear; ")
        << "three pages shown; the third round stops";
    EXPECT_EQ(out.Int("preview flag"), 0) << "the process's preview flag is put back";
    EXPECT_TRUE(out.Bool("own output"));
    EXPECT_EQ(out.Int("owner"), 0);
    EXPECT_FALSE(std::filesystem::exists(sPdf)) << "a previewed report prints nothing";
}

} // namespace

namespace {

// The layout without a job: a page opened, one break row of a cell ended, and where
// the next row starts.
TEST_F(ReportPrintProgramTest, RowsTakeTheirSpacingAndHeadersTheirHeight)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            struct Case {
                int16_t spacing, header;
            };
            // A negative spacing is a percentage of the row's height, a positive one is a
            // distance, and 0 adds nothing. The last case has no spacing and checks that a header
            // of 25 moves the first row down by 25.
            const Case cases[] = { { -50, 0 }, { -33, 0 }, { 0, 0 }, { 7, 0 }, { 0, 25 } };
            std::string seen;
            for (const Case& c : cases) {
                // A new document and output for each case, so no position or spacing carries over
                // from the one before.
                Owner owner;
                CQR_Document d(&owner, 1);
                d.AddFieldColumn(0, "[T]A");
                d.SetSortList({ 1 });
                d.SetLineSpacing(1, c.spacing);
                d.SetHeaderHeight(false, c.header);
                d.SetHeaderHeight(true, 0);
                CQR_Printer_Output output(&d, false, false);
                output.OpenPage();
                const int32_t top = output.Y();
                // Row kind 1 is a detail row and 2 the first break row, which needs the sort list
                // set above.
                output.StartRow(2);
                auto* values = new CGenValueArray();
                values->Append(new VStr<255>("x"));
                output.WriteCell(values, d.Column(0), 2, false);
                // Read while the row is still open. Ending the row moves Y by this height plus the
                // spacing, so subtracting it leaves the spacing alone.
                const int32_t height = output.GetRowHeight();
                output.EndRow();
                // Writes top, added space and whether the row had a height. With a row 18 high, a
                // spacing of -50 gives "0+9/1".
                seen += std::to_string(top) + "+" + std::to_string(output.Y() - top - height) + "/"
                    + std::to_string(height > 0) + " ";
                output.ClosePage();
            }
            testsupport::ChildReport("seen", seen);
            // The row heights the spacing is a share of.
            Owner owner;
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]A");
            CQR_Printer_Output output(&d, false, false);
            output.OpenPage();
            // The height depends on the font, so it is measured instead of written into the
            // expectation. This is a detail row without values; the comparison relies on its being
            // as high as the break rows above.
            output.StartRow(1);
            output.WriteCell(nullptr, d.Column(0), 1, false);
            testsupport::ChildReport("row height", output.GetRowHeight());
        },
        ProgramLayers());
    const int32_t h = out.Int("row height");
    ASSERT_GT(h, 0);
    // The shares are rounded down by integer division: for a height of 18, 33 percent is 5.
    EXPECT_EQ(out.Text("seen"), "0+" + std::to_string(50 * h / 100) + "/1 0+" + std::to_string(33 * h / 100)
            + "/1 0+0/1 0+7/1 25+0/1 ")
        << "a negative spacing is a share of the row; a header of 0 takes no room";
}

} // namespace

namespace {

// The menu's quick report as the program wires it: the print dialog's choice sends the
// shown records to the printer or to the preview.
TEST_F(ReportPrintProgramTest, TheQuickReportOfTheMenuPrintsOrPreviewsAsTheDialogChose)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "quick.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            // Record numbers start at 0 and the texts at 101, so records 3 and 4 are "Row 104" and
            // "Row 105".
            SetSelectionRecords(1, { 3, 4 });
            TbPrintDestinationSet(2, sPdf);
            // Reported before the early return, so that the parent can name a missing service as
            // the cause.
            testsupport::ChildReport("service", TheMenuBarServices().runQuickReport != nullptr);
            if (!TheMenuBarServices().runQuickReport)
                return;
            // The report editor first: its Print runs the report.
            DialogScript().Push(DialogScriptStep::Form("NQR_Dialog", {}, "bOK"));
            // Steps are pushed in the order in which the forms open, and all of them before the
            // report is started, since the call returns only when its dialogs have been answered.
            DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "1" } }));
            DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b2"));
            TheMenuBarServices().runQuickReport(1);
            testsupport::ChildReport("previewed", DialogScript().LastFormName() == "Print_Preview");
            // Zero left over means that the editor, the print dialog and the preview each took
            // their step.
            testsupport::ChildReport("pending", int32_t(DialogScript().Pending()));
            // Has to be read here, because the second run prints to the same path.
            testsupport::ChildReport("file after preview", std::filesystem::exists(sPdf));
            // Clears the process's preview flag so that the first choice cannot carry over; the
            // second run must print because its own dialog says so. No preview step is pushed for
            // it.
            CurrentPrintProcess().preview = 0;
            DialogScript().Push(DialogScriptStep::Form("NQR_Dialog", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
            TheMenuBarServices().runQuickReport(1);
            // Both runs must leave the selection as it was set, "3,4".
            testsupport::ChildReport("selection", SelectionRecords(1));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("service")) << "the report layer fills the menu's entry";
    EXPECT_TRUE(out.Bool("previewed"));
    EXPECT_EQ(out.Int("pending"), 0);
    EXPECT_FALSE(out.Bool("file after preview"));
    EXPECT_EQ(out.Text("selection"), "3,4");
    const std::string text = printtest::PdfPageText(sPdf, 1);
    EXPECT_NE(text.find("Row 104"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 105"), std::string::npos) << text;
    EXPECT_EQ(text.find("Row 103"), std::string::npos) << "only the shown records";
    // The count stands alone on its line, so it is searched for with a line break on either side;
    // a bare "2" could match some other number.
    EXPECT_NE(text.find("\n2\n"), std::string::npos) << "the last line counts them:\n" << text;
}

} // namespace
