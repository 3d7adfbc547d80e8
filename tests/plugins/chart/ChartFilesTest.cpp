// A chart document's own files and printing, through its File menu: saved and opened
// again (a file that cannot be read leaves the document as it was), pictures exported
// behind their 512-byte header and imported again, and the pages of a document printed
// into a PDF and read back with poppler.
#include "plugins/chart/ChartFiles.h"

#include "host/DialogProvider.h"
#include "host/Files.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartPrinting.h"
#include "plugins/chart/ChartTextObjects.h"
#include "tests/host/PrintingFixture.h"
#include "tests/plugins/chart/ChartCommandFixture.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace charttest;
namespace fs = std::filesystem;

class ChartFilesTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallMenus();
        ChartLoadMenus();
        keepProvider = DialogProviderInstall(&DialogScript());
        DialogScript().Reset();
        document = NewDocument();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        DialogProviderInstall(keepProvider);
        TbPrintDestinationSet(1, "");
        ChartCommandTest::TearDown();
    }
    // A black rectangle, in points from the document's top-left corner.
    int32_t Box(int left, int top, int right, int bottom)
    {
        Run(60, { I32(document), Real(left), Real(top), Real(right), Real(bottom), Real(0) });
        const int32_t id = Result32();
        Run(74, { I32(document), I32(id), I16(3), I32(0) });
        return id;
    }
    void Size(int width, int height) { Run(107, { I32(document), Real(width), Real(height) }); }
    int16_t Objects() { return ChartHandleListCount(ChartHandleOf(Doc(document).objects)); }
    int16_t Menu(int16_t item)
    {
        ChartRunMenuCommand(Doc(document), 2, item);
        return ChartLastMenuError();
    }

    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        if (selector == -6)
            b.Set32(kCbValue1, records);
        if (selector == -51)
            b.Set32(kCbValue1, 7);
        if (selector == -3 && abortOnNext)
            TbPrintErrorSet(kTbPrintAbort);
        if (selector == -5)
            restoredTo = b.Get32(kCbPosition);
        if (selector == -3 || selector == -8)
            ++moves;
        // One text field, "[T]Name": the current record's value names the record.
        if (selector == -50) {
            uint8_t name[256] = {};
            b.GetPString(kCbText, name, 255);
            const bool field = std::string(reinterpret_cast<const char*>(name + 1), name[0]) == "[T]Name";
            b.Set16(kCbError, field ? 0 : -1);
            b.Set16(kCbTable, field ? 1 : 0);
            b.Set16(kCbField, field ? 1 : 0);
        }
        if (selector == -17 && b.Get16(kCbField) == 1) {
            const std::string value = "Record" + std::to_string(moves);
            b.Set32(kCbValue1, kChartValueString);
            b.bytes[kCbName] = uint8_t(value.size());
            std::memcpy(b.bytes + kCbName + 1, value.data(), value.size());
        }
    }

    int32_t records = 0, restoredTo = 0, moves = 0;
    bool abortOnNext = false;
    DialogProvider* keepProvider = nullptr;
    testsupport::TempDir dir;
    int32_t document = 0;
};

TEST_F(ChartFilesTest, SaveAsThenOpenGivesTheDocumentBackAndAFailedOpenKeepsIt)
{
    Box(10, 10, 60, 40);
    Box(100, 10, 150, 40);
    ChartMarkModified(Doc(document));
    const std::string path = (dir / "Sales.ctdc").string();
    DialogScript().Push(DialogScriptStep::Save(path));
    ASSERT_EQ(0, Menu(5));
    EXPECT_EQ(path, ChartDocumentFilePath(Doc(document)));
    EXPECT_EQ(0, Doc(document).changed);
    EXPECT_EQ("Sales.ctdc", ChartDocumentName(Doc(document)));
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(0, HostReadAfpInfo(path, type, creator));
    EXPECT_EQ(kChartDocMagic, type);
    EXPECT_EQ(kChartDocCreator, creator);

    // New empties the document; Open reads the file into it.
    ASSERT_EQ(0, Menu(1));
    EXPECT_EQ(0, Objects());
    EXPECT_TRUE(ChartDocumentFilePath(Doc(document)).empty());
    DialogScript().Push(DialogScriptStep::Open({ path }));
    ASSERT_EQ(0, Menu(2));
    EXPECT_EQ(2, Objects());
    EXPECT_EQ(path, ChartDocumentFilePath(Doc(document)));

    // Files that cannot be read: the document keeps its objects and its file.
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    std::vector<uint8_t> damaged = bytes;
    damaged[14] = 0x11;
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        bool exists;
    } cases[] = {
        { "cut short", cut, true },
        { "damaged", damaged, true },
        { "empty", {}, true },
        { "missing", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = (dir / (std::string(c.name) + ".ctdc")).string();
        if (c.exists)
            testsupport::WriteFileBytes(bad, c.content);
        EXPECT_NE(0, ChartOpenDocumentFile(Doc(document), bad, true));
        EXPECT_EQ(2, Objects());
        EXPECT_EQ(path, ChartDocumentFilePath(Doc(document)));
    }

    // Save writes to the document's file; a cancelled dialog is no error.
    Box(10, 100, 40, 120);
    ASSERT_EQ(0, Menu(4));
    int32_t again = NewDocument();
    ASSERT_EQ(0, ChartOpenDocumentFile(Doc(again), path, false));
    EXPECT_EQ(3, ChartHandleListCount(ChartHandleOf(Doc(again).objects)));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
    EXPECT_EQ(kChartErrCancelled, Menu(2));
    EXPECT_EQ(3, Objects());
}

TEST_F(ChartFilesTest, PictureFilesHaveTheirHeaderAndComeBackAsAPicture)
{
    Box(10, 10, 60, 40);
    const std::string path = (dir / "Shape.pict").string();
    DialogScript().Push(DialogScriptStep::Save(path));
    ASSERT_EQ(0, Menu(6));
    EXPECT_EQ("Save the picture as:", DialogScript().LastFileRequest().title);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 522u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 512, [](uint8_t b) { return b == 0; }));
    // Size and frame big-endian: the frame is the rectangle's 50 by 30 points and more.
    const int top = int16_t(bytes[514] << 8 | bytes[515]), left = int16_t(bytes[516] << 8 | bytes[517]);
    const int bottom = int16_t(bytes[518] << 8 | bytes[519]), right = int16_t(bytes[520] << 8 | bytes[521]);
    EXPECT_GE(right - left, 50);
    EXPECT_GE(bottom - top, 30);
    EXPECT_EQ(uint16_t(bytes.size() - 512), uint16_t(bytes[512] << 8 | bytes[513]));
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(0, HostReadAfpInfo(path, type, creator));
    EXPECT_EQ(kChartPictureFileType, type);
    EXPECT_EQ(kChartDocCreator, creator);

    int16_t error = 0;
    Handle picture = ChartReadPictureFile(path, &error);
    ASSERT_EQ(0, error);
    ASSERT_NE(nullptr, picture);
    int16_t frame[4];
    std::memcpy(frame, *picture + 2, 8);
    EXPECT_EQ(top, frame[0]);
    EXPECT_EQ(right, frame[3]);
    ChartDisposeHandle(picture);

    // Imported, it is a picture object the size of its frame.
    DialogScript().Push(DialogScriptStep::Open({ path }));
    ASSERT_EQ(0, Menu(3));
    ASSERT_EQ(2, Objects());
    const ChartObject* o = ChartObjectOf(ChartHandleListEntry(ChartHandleOf(Doc(document).objects), 2));
    EXPECT_EQ(kChartObjPicture, o->kind);
    EXPECT_EQ((right - left) * 1024, o->bounds.right - o->bounds.left);

    // A file no longer than its header holds no picture: nothing imported, no error.
    const std::string shortFile = (dir / "Short.pict").string();
    testsupport::WriteFileBytes(shortFile, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(nullptr, ChartReadPictureFile(shortFile, &error));
    EXPECT_EQ(0, error);
    DialogScript().Push(DialogScriptStep::Open({ shortFile }));
    EXPECT_EQ(0, Menu(3));
    EXPECT_EQ(2, Objects());
}

TEST_F(ChartFilesTest, ExportRefusesWhatItCannotWriteBeforeAnyFileIsMade)
{
    const std::string old = (dir / "Old.pict").string();
    testsupport::WriteFileBytes(old, { 1, 2, 3 });
    // With nothing selected, then an empty document, then a wrong type.
    Box(10, 10, 60, 40);
    EXPECT_EQ(kChartErrNothingSelected, Menu(7));
    EXPECT_EQ(kChartErrNothingSelected, ChartWriteDocumentAs(Doc(document), false, true, kChartPictureFileType, old));
    EXPECT_EQ(kChartErrNotChartDocument, ChartWriteDocumentAs(Doc(document), false, false, 0x54455854, old));
    // New asks first; a question that cannot be shown keeps the document.
    ASSERT_EQ(0, Menu(1));
    EXPECT_EQ(1, Objects());
    Doc(document).changed = 0;
    ASSERT_EQ(0, Menu(1));
    EXPECT_EQ(0, Objects());
    EXPECT_EQ(kChartErrNoObjects, Menu(6));
    EXPECT_EQ(0u, DialogScript().Pending());
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3 }), testsupport::ReadFileBytes(old));

    // Replacing an existing picture file replaces it whole.
    Box(10, 10, 60, 40);
    ASSERT_EQ(0, ChartWriteDocumentAs(Doc(document), false, false, kChartPictureFileType, old));
    EXPECT_GT(testsupport::ReadFileBytes(old).size(), 522u);
}

// A letter page's record; the document's drawing area and print order as given.
struct PageCase {
    const char* name;
    int width, height;  // points
    bool across;
    int16_t first, last;
    int32_t expectAcross, expectDown, expectFirst, expectLast;
};

TEST_F(ChartFilesTest, PagesFollowTheAreaThePaperAndTheRange)
{
    ChartDocument& doc = Doc(document);
    Handle record = TbHandleNewZeroed(kPrintRecordSize);
    ASSERT_NE(nullptr, record);
    PrintRecordSetRect(*record, kPrintPageRect, TbRect { 0, 0, 720, 540 });
    doc.settings.printRecord = ChartHandleValue(record);
    const PageCase cases[] = {
        { "smaller than the paper", 300, 200, true, 0, 0, 1, 1, 1, 1 },
        { "two across", 1000, 600, true, 0, 0, 2, 1, 1, 2 },
        { "first only zero", 1000, 1000, true, 0, 3, 2, 2, 1, 3 },
        { "negative first, last too far", 1000, 1000, false, -5, 99, 2, 2, 1, 4 },
        { "first above the count", 1000, 600, true, 7, 9, 2, 1, 2, 2 },
        { "first above last", 1000, 1000, true, 4, 2, 2, 2, 4, 2 },
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.settings.pageRect = ChartDocRect { 0, 0, -c.height * 1024, c.width * 1024 };
        doc.printAcross = c.across;
        const ChartPagination p = ChartPaginate(doc, c.first, c.last);
        EXPECT_EQ(c.expectAcross, p.across);
        EXPECT_EQ(c.expectDown, p.down);
        EXPECT_EQ(c.expectFirst, p.first);
        EXPECT_EQ(c.expectLast, p.last);
    }

    // One page, centred on the paper and clipped to the area.
    doc.settings.pageRect = ChartDocRect { 0, 0, -200 * 1024, 300 * 1024 };
    ChartPrintPage page = ChartPageOf(doc, ChartPaginate(doc, 0, 0), 1);
    EXPECT_EQ(120, page.offsetH);
    EXPECT_EQ(260, page.offsetV);
    EXPECT_EQ(120 + 300 + 1, page.clipWidth);
    EXPECT_EQ(260 + 200 + 1, page.clipHeight);

    // Two across: the second page begins a point before the first one's nominal end;
    // down first, page 2 of a 2 by 2 layout is the one below.
    doc.settings.pageRect = ChartDocRect { 0, 0, -1000 * 1024, 1000 * 1024 };
    doc.printAcross = 1;
    ChartPagination p = ChartPaginate(doc, 0, 0);
    const ChartPrintPage first = ChartPageOf(doc, p, 1), second = ChartPageOf(doc, p, 2);
    EXPECT_EQ(-1024, first.rect.left);
    EXPECT_EQ(540 * 1024 - 1024, second.rect.left);
    EXPECT_EQ(first.rect.right, second.rect.left);
    EXPECT_EQ(first.rect.top, second.rect.top);
    doc.printAcross = 0;
    const ChartPrintPage below = ChartPageOf(doc, p, 2);
    EXPECT_EQ(first.rect.left, below.rect.left);
    EXPECT_EQ(first.rect.top - 720 * 1024, below.rect.top);
}

TEST_F(ChartFilesTest, PrintFromTheFileMenuMakesAPdfOfTheNonEmptyPages)
{
    ChartDocument& doc = Doc(document);
    // Two pages across, one down; the first box on page 1, the second on page 2.
    Size(1000, 300);
    Box(100, 50, 200, 150);
    Box(700, 50, 800, 150);
    const fs::path pdf = dir / "Chart.pdf";
    TbPrintDestinationSet(2, pdf.string());
    ASSERT_EQ(0, Menu(11)) << TbPrintErrorText();
    ASSERT_EQ(pdf.string(), TbPrintLastOutputFile());
    EXPECT_EQ(2, TbPrintDocumentPageCount());
    EXPECT_EQ("2", printtest::PdfInfo(pdf)["Pages"]);

    // Where page 1 puts the first box: its document position less the page's left and
    // top, on the paper at the printable area's corner.
    Handle record = ChartHandleOf(doc.settings.printRecord);
    ASSERT_NE(nullptr, record);
    const TbRect paper = PrintRecordGetRect(*record, kPrintPaperRect);
    const ChartPagination p = ChartPaginate(doc, 0, 0);
    ASSERT_EQ(2, p.across);
    const ChartPrintPage page = ChartPageOf(doc, p, 1);
    const ChartDocRect area = ChartDocumentRect(doc);
    const int x = (area.left + 150 * 1024 - page.rect.left) / 1024 + page.offsetH - paper.left;
    const int y = (page.rect.top - (area.top - 100 * 1024)) / 1024 + page.offsetV - paper.top;
    const printtest::Raster r = printtest::PdfPageRaster(pdf, 1, 72, dir.path());
    ASSERT_GT(r.width, x + 60);
    EXPECT_TRUE(r.Dark(x, y)) << x << "," << y;
    EXPECT_FALSE(r.Dark(x + 60, y)) << "beyond the box";
    EXPECT_FALSE(r.Dark(x, y - 60)) << "above the box";

    // A page range whose first page lies above its last prints nothing.
    PrintRecordSet16(*record, kPrintFirstPage, 2);
    PrintRecordSet16(*record, kPrintLastPage, 1);
    fs::remove(pdf);
    EXPECT_EQ(0, ChartPrintDocument(doc, false, 0, nullptr));
}

// Merge printing goes once through the table's selection and back to the record it
// was on; no records print no page; the driver's cancel (128) ends it as 20.
TEST_F(ChartFilesTest, MergePrintingFollowsTheSelectionAndACancelIsTwenty)
{
    ChartDocument& doc = Doc(document);
    Box(100, 50, 200, 150);
    const std::string pdf = (dir / "Merged.pdf").string();
    TbPrintDestinationSet(2, pdf);
    const struct {
        const char* name;
        int32_t records;
        bool abort;
        int16_t result;
        int32_t pages;
    } cases[] = {
        { "three records", 3, false, 0, 3 },
        { "no record", 0, false, 0, 0 },
        { "cancelled in the driver", 3, true, kChartErrCancelled, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records = c.records;
        abortOnNext = c.abort;
        restoredTo = moves = 0;
        EXPECT_EQ(c.result, ChartPrintDocument(doc, false, 1, nullptr));
        EXPECT_EQ(7, restoredTo) << "back on the record it was on";
        if (!c.abort) {
            EXPECT_EQ(c.pages, TbPrintDocumentPageCount());
            EXPECT_EQ(c.records == 0 ? 0 : c.records + 1, moves) << "the first record, then the next after each pass";
        }
    }
    // The command: no print settings give 59, a negative table 6.
    doc.settings.printRecord = 0;
    Run(56, { I32(document), I16(0), I16(0) });
    EXPECT_EQ(kChartErrNoPrintSettings, LastError());
    Run(57, { I32(document), I16(-1), I16(0), I16(0) });
    EXPECT_EQ(kChartErrBadTable, LastError());
}

// Each record of a merged print is printed with its own values: the text that shows a
// field is filled again for every pass, and after the print for the record it was on.
TEST_F(ChartFilesTest, MergePrintingShowsEachRecordsValueOnItsPage)
{
    ChartDocument& doc = Doc(document);
    const std::string reference = "[T]Name";
    Handle h = TbHandleNew(int32_t(reference.size()));
    std::memcpy(*h, reference.data(), reference.size());
    Run(58, { I32(document), Real(20), Real(20), Real(300), Real(60), I32(ChartHandleValue(h)) });
    TbHandleDispose(h);
    Handle text = ChartHandleListEntry(ChartHandleOf(doc.objects), 1);
    ChartTextRun run;
    run.first = 1;
    run.length = int16_t(reference.size());
    run.reference = reference;
    ASSERT_EQ(0, ChartSetTextRuns(text, { run }));
    ChartSetShowValues(doc, true);

    const std::string pdf = (dir / "PerRecord.pdf").string();
    TbPrintDestinationSet(2, pdf);
    records = 3;
    ASSERT_EQ(0, ChartPrintDocument(doc, true, 1, nullptr));
    ASSERT_EQ(3, TbPrintDocumentPageCount());
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::string shown = printtest::PdfPageText(pdf, page);
        EXPECT_NE(std::string::npos, shown.find("Record" + std::to_string(page))) << shown;
    }
    EXPECT_EQ("Record4", ChartTextOf(doc, text)) << "filled again once the record was put back";
    EXPECT_NE(0, doc.saveToFieldPending) << "what it shows changed";
}

// The progress window's text names the document before the first record, then the
// record and the number of records.
TEST_F(ChartFilesTest, TheProgressTextNamesTheDocumentThenThePass)
{
    ChartDocument& doc = Doc(document);
    const std::string path = (dir / "Sales.ctdc").string();
    DialogScript().Push(DialogScriptStep::Save(path));
    ASSERT_EQ(0, Menu(5));
    const struct {
        int32_t pass, passes;
        const char* expected;
    } cases[] = {
        { 0, 0, "Printing Sales.ctdc" },
        { 1, 3, "Printing record 1 of 3" },
        { 3, 3, "Printing record 3 of 3" },
    };
    for (const auto& c : cases) {
        uint8_t text[256] = {};
        ChartPrintProgressText(doc, c.pass, c.passes, text);
        EXPECT_EQ(c.expected, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    }
}

// The host's close request answers from the document's close box and the area's
// closing state; asked too early it waits.
TEST_F(ChartFilesTest, TheCloseRequestAnswersFromTheCloseBoxAndTheAreasState)
{
    ChartDocument& doc = Doc(document);
    const struct {
        const char* name;
        uint8_t closeBox, state, pendingBefore;
        int16_t answer;
        uint8_t pendingAfter;
    } cases[] = {
        { "no close box", 0, 3, 0, 0, 0 },
        { "not agreed yet: waits", 1, 0, 0, 0, 1 },
        { "agreed: the wait ends", 1, 2, 1, 0, 0 },
        { "closing", 1, 3, 1, 1, 1 },
        { "another state: its difference from 2", 1, 1, 0, 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.closeBox = c.closeBox;
        doc.closeState = c.state;
        doc.closePending = c.pendingBefore;
        EXPECT_EQ(c.answer, ChartFileMenu(doc, 14));
        EXPECT_EQ(c.pendingAfter, doc.closePending);
    }
}

// An object's link block (its name) is kept through a save and an open: with no edition
// services nothing says the edition is gone, so the open changes nothing.
TEST_F(ChartFilesTest, AnOpenedDocumentKeepsItsObjectsNames)
{
    Box(10, 10, 60, 40);
    Handle first = ChartHandleListEntry(ChartHandleOf(Doc(document).objects), 1);
    std::vector<uint8_t> link(14, 0);
    std::memcpy(link.data() + 8, "\x05Total", 6);
    ASSERT_EQ(0, ChartSetObjectExtraInfo(first, link));
    const std::string path = (dir / "Named.ctdc").string();
    DialogScript().Push(DialogScriptStep::Save(path));
    ASSERT_EQ(0, Menu(5));

    const int32_t again = NewDocument();
    ASSERT_EQ(0, ChartOpenDocumentFile(Doc(again), path, false));
    Handle opened = ChartHandleListEntry(ChartHandleOf(Doc(again).objects), 1);
    EXPECT_EQ(link, ChartObjectExtraInfo(opened));
    EXPECT_EQ(0, Doc(again).changed);
}

// More than 128 pages go into print documents of 128 pages each.
TEST_F(ChartFilesTest, APrintOfManyPagesOpensANewDocumentAfterEach128)
{
    ChartDocument& doc = Doc(document);
    Size(3500, 3500);
    Box(0, 0, 3500, 3500);
    const std::string pdf = (dir / "Many.pdf").string();
    TbPrintDestinationSet(2, pdf);
    ASSERT_EQ(0, ChartPrintDocument(doc, false, 0, nullptr));
    const ChartPagination p = ChartPaginate(doc, 0, 0);
    const int32_t pages = p.across * p.down;
    ASSERT_GT(pages, 1);
    Handle record = ChartHandleOf(doc.settings.printRecord);
    const int16_t copies = int16_t(kChartPagesPerPrintDocument * 2 / pages + 1);
    PrintRecordSet16(*record, kPrintCopies, copies);
    ASSERT_EQ(0, ChartPrintDocument(doc, false, 0, nullptr));
    const int32_t all = pages * copies;
    ASSERT_GT(all, 2 * kChartPagesPerPrintDocument);
    EXPECT_EQ(all - 2 * kChartPagesPerPrintDocument, TbPrintDocumentPageCount()) << "the third document holds the rest";
}

} // namespace
