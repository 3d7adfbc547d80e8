// The layer's print manager over the PDF printer: records filled from the paper
// table, documents whose pages hold the drawn texts as text, and recorded pages.
#include "toolbox/Print.h"

#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/PrintRecord.h"

#include "tests/host/PrintingFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using printtest::PdfInfo;
using printtest::PdfPageText;

// The print destination and the print error belong to the layer, not to the record, so they
// outlast a test. SetUp puts both in a known state, and TearDown takes the output path away again.
class PrintManager : public printtest::PrinterHome {
protected:
    void SetUp() override
    {
        PrinterHome::SetUp();
        record_ = TbHandleNewZeroed(kPrintRecordSize);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(TbPrintRecordReset(record_));
        TbPrintDestinationSet(2, Path("out.pdf").string());
        TbPrintErrorSet(0);
    }
    void TearDown() override
    {
        TbPrintDestinationSet(1, "");
        TbHandleDispose(record_);
        PrinterHome::TearDown();
    }
    TbRect Rect(int32_t offset) const { return PrintRecordGetRect(*record_, offset); }

    Handle record_ = nullptr;
};

struct PaperCase {
    int16_t code;
    bool landscape;
    int16_t width, height; // the sheet in 72nds of an inch
    const char* pdfSize;
};

const PaperCase kPapers[] = {
    { 9, false, 595, 842, "595.2 x 841.8 pts (A4)" },
    { 1, false, 612, 792, "612 x 792 pts (letter)" },
    { 5, false, 612, 1008, "612 x 1008 pts" },
    { 9, true, 842, 595, "841.8 x 595.2 pts (A4)" },
};

TEST_F(PrintManager, TheRecordTakesThePaperAndTheDocumentPrintsOnIt)
{
    // The rounds share one record and one output path, so each document has to replace the PDF of
    // the round before.
    for (const PaperCase& c : kPapers) {
        SCOPED_TRACE(c.pdfSize);
        ASSERT_TRUE(TbPrintRecordSetPaper(record_, c.code, c.landscape));
        const TbRect paper = Rect(kPrintPaperRect), page = Rect(kPrintPageRect);
        EXPECT_EQ(paper.right - paper.left, c.width);
        EXPECT_EQ(paper.bottom - paper.top, c.height);
        // The built-in printer prints to the edges: the page is the paper.
        EXPECT_EQ(page.top, 0);
        EXPECT_EQ(page.left, 0);
        EXPECT_EQ(page.right, c.width);
        EXPECT_EQ(PrintRecordGet16(*record_, kPrintVerticalResolution), 72);
        // The bytes are big-endian: the page's right edge at 14.
        EXPECT_EQ(uint8_t((*record_)[14]), uint8_t(c.width >> 8));
        // Width 842 is 0x034A, so byte 14 holds 0x03 and byte 15 holds 0x4A.
        EXPECT_EQ(uint8_t((*record_)[15]), uint8_t(c.width & 0xFF));

        TbPort* port = TbPrintDocOpen(record_);
        ASSERT_NE(port, nullptr) << TbPrintErrorText();
        TbPrintPageOpen(port);
        // The pen and text calls take no port and draw on the current one, so they belong between
        // opening and closing the page.
        TbPenSetLocation(72, 100);
        // The first byte is the length. The hex escape ends at H, which is no hex digit; a text
        // starting with A to F would be swallowed into it.
        TbTextDrawPascal(reinterpret_cast<const unsigned char*>("\x05Hello"));
        TbPrintPageClose(port);
        TbPrintDocClose(port);
        ASSERT_EQ(TbPrintErrorGet(), 0) << TbPrintErrorText();
        EXPECT_EQ(TbPrintLastOutputFile(), Path("out.pdf").string());
        auto info = PdfInfo(Path("out.pdf"));
        EXPECT_EQ(info["Pages"], "1");
        EXPECT_EQ(info["Page size"], c.pdfSize);
        EXPECT_NE(PdfPageText(Path("out.pdf"), 1).find("Hello"), std::string::npos);
    }
}

TEST_F(PrintManager, APrinterMarginMakesThePageSmallerThanThePaper)
{
    // 12.7 mm on every side: 36 units.
    Describe("Office", { { "PaperSize", 1 }, { "MarginLeft", 1270 }, { "MarginTop", 1270 }, { "MarginRight", 1270 },
                         { "MarginBottom", 1270 } });
    SetDefaultPrinter("Office,winspool,FILE:");
    // SetUp filled the record before this printer became the default, so it has to be filled
    // again.
    ASSERT_TRUE(TbPrintRecordReset(record_));
    const TbRect paper = Rect(kPrintPaperRect), page = Rect(kPrintPageRect);
    // The origin is the corner of the printable page, which puts the paper's own corner at -36.
    // Letter paper then ends at 612 - 36 = 576, while the page loses both margins and ends at 540.
    EXPECT_EQ(paper.top, -36);
    EXPECT_EQ(paper.left, -36);
    EXPECT_EQ(paper.right, 612 - 36);
    EXPECT_EQ(page.right, 612 - 72);
    EXPECT_EQ(page.bottom, 792 - 72);
    EXPECT_EQ(TbPrintRecordPaperCode(record_), 1);
}

TEST_F(PrintManager, ValidationRepairsARecordTheLayerDidNotFill)
{
    std::memset(*record_, 0, kPrintRecordSize);
    // True means the record had to be repaired. False covers both a sound record and, below, a
    // handle too small to hold one.
    EXPECT_TRUE(TbPrintRecordValidate(record_));
    EXPECT_EQ(TbPrintRecordPaperCode(record_), 9);
    EXPECT_GT(Rect(kPrintPageRect).right, 0);
    EXPECT_FALSE(TbPrintRecordValidate(record_)) << "a sound record stays as it is";
    Handle tiny = TbHandleNew(10);
    EXPECT_FALSE(TbPrintRecordReset(tiny));
    EXPECT_FALSE(TbPrintRecordValidate(tiny));
    TbHandleDispose(tiny);
}

TEST_F(PrintManager, AnAbortedDocumentWritesNothing)
{
    TbPort* port = TbPrintDocOpen(record_);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(TbPrintDocOpen(record_), nullptr) << "one document at a time";
    // Clears whatever the refused second open left behind, so that the abort below is the error
    // the close finds.
    TbPrintErrorSet(0);
    TbPrintPageOpen(port);
    TbRectPaint(TbRect { 10, 10, 50, 50 });
    // The abort is set with the page still open, and closing the document must then discard the
    // page and end the print job.
    TbPrintErrorSet(kTbPrintAbort);
    TbPrintDocClose(port);
    EXPECT_FALSE(std::filesystem::exists(Path("out.pdf")));
    EXPECT_FALSE(TbPrintDocIsOpen());
}

TEST_F(PrintManager, ADestinationFileInAMissingFolderIsAnError)
{
    TbPrintDestinationSet(2, Path("missing/out.pdf").string());
    TbPort* port = TbPrintDocOpen(record_);
    // The failure may show at open or not until close; both are accepted as long as an error
    // remains and no document stays open.
    if (port != nullptr) {
        TbPrintPageOpen(port);
        TbPrintPageClose(port);
        TbPrintDocClose(port);
    }
    EXPECT_NE(TbPrintErrorGet(), 0);
    EXPECT_FALSE(TbPrintErrorText().empty());
    EXPECT_FALSE(TbPrintDocIsOpen());
}

TEST_F(PrintManager, ARecordedPagePlaysItsTextsAndShapesIntoADocument)
{
    // The rectangle runs top, left, bottom, right: 842 high and 595 wide.
    TbPageRecorder* recorder = TbPageRecordBegin(TbRect { 0, 0, 842, 595 });
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(TbPortCurrent(), TbPageRecorderPort(recorder));
    TbPenSetLocation(50, 60);
    TbTextDrawPascal(reinterpret_cast<const unsigned char*>("\x06Shown!"));
    TbRectFrame(TbRect { 100, 100, 200, 300 });
    Handle page = TbPageRecordEnd(recorder);
    ASSERT_TRUE(TbPageIsRecorded(page));
    EXPECT_EQ(TbPageTexts(page), "Shown!");
    EXPECT_EQ(TbPageFrame(page).bottom, 842);

    TbPort* port = TbPrintDocOpen(record_);
    ASSERT_NE(port, nullptr);
    TbPrintPageOpen(port);
    TbPageDraw(page, TbPageFrame(page));
    // No page close comes first, so closing the document has to finish the open page as well.
    TbPrintDocClose(port);
    ASSERT_EQ(TbPrintErrorGet(), 0) << TbPrintErrorText();
    EXPECT_NE(PdfPageText(Path("out.pdf"), 1).find("Shown!"), std::string::npos);
    // The frame is drawn as a path: pixels dark at its edge, light inside.
    const printtest::Raster r = printtest::PdfPageRaster(Path("out.pdf"), 1, 72, home_.path());
    // The frame spans 100 to 200 down and 100 to 300 across, so this point lies on its edge and
    // the next one inside it.
    EXPECT_TRUE(r.Dark(150, 100));
    EXPECT_FALSE(r.Dark(150, 150));
    TbHandleDispose(page);
    EXPECT_FALSE(TbPageIsRecorded(nullptr));
}

} // namespace
