/*
 * Lays the drawing area of a chart document out on sheets of paper and prints them, and runs the
 * dialogs that go with printing. ChartPaginate turns the print record's paper size and page range
 * into a grid, ChartPageOf turns one page number into a rectangle of the document, and DrawPage
 * draws that rectangle by moving the document's origin for a moment. ChartPrintDocument nests
 * passes, copies and pages around these and stops at the first error. It borrows the document's
 * zoom, recording flag and current port, so these have to be put back before it returns. The print
 * record lives in the document's settings and is fetched from the host on first need.
 */
#include "plugins/chart/ChartPrinting.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTextObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kUnitsPerPoint = 1024;
// Limits the drawing area in ChartPageSetup only; the paper size itself is stored uncapped in
// pageExtent.
constexpr int32_t kLargestSide = 3584000;  // 3,500 points
constexpr int16_t kPrintingItem = 8, kPrintingPassItem = 9;

// Gives null for a handle that is invalid or shorter than a print record, because callers read the
// result at fixed offsets without a further size check.
Handle RecordOf(const ChartDocument& doc)
{
    Handle h = ChartHandleOf(doc.settings.printRecord);
    return ChartIsValidHandle(h) && TbHandleGetSize(h) >= kPrintRecordSize ? h : nullptr;
}

int16_t RecordGet16(Handle record, int32_t offset) { return PrintRecordGet16(*record, offset); }

// Rounds up and yields at least 1, so an empty area still counts as one page: 577 by 576 gives
// 1152 / 576 = 2, and 0 by 576 gives 0, raised to 1. A divisor of 0 or less gives 1 instead of
// dividing.
int32_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? 1 : int32_t(std::max<int64_t>(1, (a + b - 1) / b)); }

// Document units to points, half a point rounding away from zero.
int32_t ToPoints(int32_t v) { return v < 0 ? -((-int64_t(v) + 256) / 1024) : int32_t((int64_t(v) + 256) / 1024); }

// The document gets the host's print record when it has none of its own.
Handle EnsureRecord(ChartDocument& doc)
{
    if (Handle h = RecordOf(doc))
        return h;
    Handle fresh = nullptr;
    if (ChartHostGetPrintRecord(&fresh) != 0 || fresh == nullptr)
        return nullptr;
    // A host record that is too short is freed here, since RecordOf would refuse it on later calls
    // anyway.
    if (TbHandleGetSize(fresh) < kPrintRecordSize) {
        TbHandleDispose(fresh);
        return nullptr;
    }
    // From here the settings hold the handle, so the next call returns it at the first test and
    // the host is not asked again.
    doc.settings.printRecord = ChartHandleValue(fresh);
    return fresh;
}

// The text of an item of the messages with "^0" and "^1" put in.
void MessageWith(int16_t item, const std::string& zero, const std::string& one, uint8_t* text)
{
    TbStringListGetItem(text, kChartDialogMessages, item);
    std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
    // Only the first occurrence of each mark is replaced, "^0" before "^1"; a mark the message
    // lacks is passed over.
    for (const auto& [mark, by] : { std::pair<const char*, const std::string&> { "^0", zero }, { "^1", one } })
        if (const size_t at = message.find(mark); at != std::string::npos)
            message.replace(at, 2, by);
    // The text is a length byte followed by the characters, so anything past 255 is cut off.
    const size_t n = std::min<size_t>(message.size(), 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, message.data(), n);
}

// Whether an object of the list takes a value from the current record: a text with a
// reference or a bound picture, in groups too.
bool ListReadsRecord(Handle list)
{
    std::vector<std::pair<int16_t, int16_t>> sources;
    ChartCollectSources(list, &sources);
    return !sources.empty();
}

// The window telling which pass of a print is being made, open while it prints.
class PrintProgress {
public:
    // If the window is not wanted or does not open, open_ stays false and Pass does nothing;
    // printing goes on without it. Pass number 0 selects the message with the document's name,
    // shown until the first pass starts.
    PrintProgress(ChartDocument& doc, bool shown) : doc_(doc)
    {
        if (!shown || !dialog_.Begin())
            return;
        uint8_t text[256] = {};
        ChartPrintProgressText(doc_, 0, 0, text);
        dialog_.SetText("vMessage", text);
        uint8_t title[256] = {};
        const std::string name = ChartDocumentName(doc_);
        title[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(title + 1, name.data(), title[0]);
        open_ = dialog_.OpenTitled(kChartPrintProgressForm, title, 1);
    }
    void Pass(int32_t pass, int32_t passes)
    {
        if (!open_)
            return;
        uint8_t text[256] = {};
        ChartPrintProgressText(doc_, pass, passes, text);
        dialog_.BeginUpdate();
        dialog_.SetText("vMessage", text);
        dialog_.EndUpdate();
    }
    // Runs on each return from ChartPrintDocument after the object is made, so no error path there
    // has to close the window itself.
    ~PrintProgress() { dialog_.Close(); }
    PrintProgress(const PrintProgress&) = delete;
    PrintProgress& operator=(const PrintProgress&) = delete;

private:
    ChartDocument& doc_;
    ChartFormDialog dialog_;
    bool open_ = false;
};

// A group is judged by its members and not by its own bounds: a page that lies wholly in the gap
// between two members does not count as holding an object, and ChartPrintDocument then uses no
// sheet for it.
bool ListHasObjectIn(Handle list, const ChartDocRect& rect)
{
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        Handle object = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup) {
            if (ListHasObjectIn(ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members), rect))
                return true;
        } else if (ChartRectsIntersect(o->bounds, rect)) {
            return true;
        }
    }
    return false;
}

void DrawPage(ChartDocument& doc, const ChartPrintPage& page, Handle list)
{
    ChartSettings& s = doc.settings;
    const int32_t keepH = s.originH, keepV = s.originV;
    const int16_t keepOffH = s.windowOffsetH, keepOffV = s.windowOffsetV;
    // The drawing code takes its position from these settings, so the page's top-left corner
    // becomes the origin for the length of one call and the window's values return below.
    s.originH = page.rect.left;
    s.originV = page.rect.top;
    s.windowOffsetH = page.offsetH;
    s.windowOffsetV = page.offsetV;
    TbRgnHandle clip = nullptr;
    // Clipping is set up only when the area is centred both ways. With an offset of 0 in either
    // direction, clipWidth or clipHeight may still be 0, and the rectangle would be empty.
    if (page.offsetH > 0 && page.offsetV > 0) {
        clip = TbRegionNew();
        if (clip != nullptr)
            TbClipGetRegion(clip);
        // The order is top, left, bottom, right: clipHeight and clipWidth are the bottom and right
        // edges, with the offset already added, not sizes.
        TbClipSetRect(TbRect { page.offsetV, page.offsetH, page.clipHeight, page.clipWidth });
    }
    ChartDrawListInRect(doc, page.rect, list);
    if (clip != nullptr) {
        TbClipSetRegion(clip);
        TbRegionDispose(clip);
    }
    s.originH = keepH;
    s.originV = keepV;
    s.windowOffsetH = keepOffH;
    s.windowOffsetV = keepOffV;
}

} // namespace

void ChartPageSize(const ChartDocument& doc, int32_t* width, int32_t* height)
{
    *width = 576 * kUnitsPerPoint;
    *height = 756 * kUnitsPerPoint;
    if (Handle record = RecordOf(doc)) {
        const TbRect page = PrintRecordGetRect(*record, kPrintPageRect);
        // An empty or inverted page rectangle is ignored and the default size stays. A page 612
        // points wide gives 612 * 1024 = 626688 units.
        if (page.right > page.left && page.bottom > page.top) {
            *width = (page.right - page.left) * kUnitsPerPoint;
            *height = (page.bottom - page.top) * kUnitsPerPoint;
        }
    }
}

ChartPagination ChartPaginate(const ChartDocument& doc, int32_t first, int32_t last)
{
    ChartPagination p;
    ChartPageSize(doc, &p.pageWidth, &p.pageHeight);
    const ChartDocRect area = ChartDocumentRect(doc);
    p.across = CeilDiv(int64_t(area.right) - area.left, p.pageWidth);
    // Vertical document coordinates grow upwards, so the height is top minus bottom.
    p.down = CeilDiv(int64_t(area.top) - area.bottom, p.pageHeight);
    const int32_t pages = p.across * p.down;
    // Only 0 and 0 together ask for all pages. With 6 pages, 0 to 9 is clamped to 1 to 6 and 9 to
    // 9 becomes 6 to 6, while 3 to 0 becomes 3 to 1, which stays reversed and prints nothing.
    if (first == 0 && last == 0) {
        first = 1;
        last = pages;
    }
    if (first <= 0)
        first = 1;
    if (first > pages)
        first = pages;
    if (last < 1)
        last = 1;
    if (last > pages)
        last = pages;
    p.first = first;
    p.last = last;
    return p;
}

ChartPrintPage ChartPageOf(const ChartDocument& doc, const ChartPagination& p, int32_t n)
{
    const ChartDocRect area = ChartDocumentRect(doc);
    int32_t row = 0, column = 0;
    // With 3 pages across and 2 down, page 4 is row 1, column 0 when counting across (3 / 3, 3 %
    // 3), and row 1, column 1 when counting down (3 % 2, 3 / 2). Rows and columns start at 0.
    if (doc.printAcross) {
        row = (n - 1) / p.across;
        column = (n - 1) % p.across;
    } else {
        row = (n - 1) % p.down;
        column = (n - 1) / p.down;
    }
    ChartPrintPage page;
    page.rect = area;
    const int64_t width = int64_t(area.right) - area.left, height = int64_t(area.top) - area.bottom;
    if (p.pageWidth < width) {
        // An area wider than the paper is cut into columns, each starting one point before its
        // multiple of the page width. The product is taken in 64 bits, and the offset stays 0, so
        // DrawPage sets no clip.
        page.rect.left = int32_t(area.left + int64_t(column) * p.pageWidth - kUnitsPerPoint);
        page.rect.right = page.rect.left + p.pageWidth;
    } else {
        // A narrower area is centred. For 400 points on paper of 576, the offset is 176 / 2 = 88
        // and the right clip edge is 400 + 88 + 1 = 489.
        page.offsetH = int16_t(ToPoints(int32_t((p.pageWidth - width) / 2)));
        page.clipWidth = int16_t(ToPoints(int32_t(width)) + page.offsetH + 1);
    }
    if (p.pageHeight < height) {
        page.rect.top = int32_t(area.top - int64_t(row) * p.pageHeight + kUnitsPerPoint);
        page.rect.bottom = page.rect.top - p.pageHeight;
    } else {
        page.offsetV = int16_t(ToPoints(int32_t((p.pageHeight - height) / 2)));
        page.clipHeight = int16_t(ToPoints(int32_t(height)) + page.offsetV + 1);
    }
    return page;
}

void ChartPrintProgressText(ChartDocument& doc, int32_t pass, int32_t passes, uint8_t* text)
{
    if (pass == 0)
        MessageWith(kPrintingItem, ChartDocumentName(doc), std::string(), text);
    else
        MessageWith(kPrintingPassItem, std::to_string(pass), std::to_string(passes), text);
}

int16_t ChartPrintDocument(ChartDocument& doc, bool showProgress, int16_t table, Handle list)
{
    if (list == nullptr)
        list = ChartHandleOf(doc.objects);
    Handle record = EnsureRecord(doc);
    if (record == nullptr)
        return kChartErrNoPrintSettings;
    ChartPagination pages =
        ChartPaginate(doc, RecordGet16(record, kPrintFirstPage), RecordGet16(record, kPrintLastPage));
    // A range that still runs backwards asks for no page at all.
    if (pages.first > pages.last)
        return 0;
    // The early returns above come before anything is changed. From here on the function has to
    // run to its end, where the port, zoom and recording flag are restored.
    TbPort* keepPort = TbPortCurrent();
    const Fixed keepZoom = doc.settings.zoom, keepH64 = doc.settings.zoomH64, keepV64 = doc.settings.zoomV64;
    const uint8_t keepRecording = doc.recording;
    // Fixed holds 16 fraction bits, so 0x10000 is a zoom of 1 and the other two are 64 times that;
    // the window's own zoom does not reach the paper.
    doc.settings.zoom = 0x10000;
    doc.settings.zoomH64 = doc.settings.zoomV64 = Fixed(uint32_t(0x10000) << 6);
    doc.recording = 1;
    PrintProgress progress(doc, showProgress);
    const bool perRecord = table > 0 && ListReadsRecord(list);

    int16_t error = ChartOpenPrinting();
    // Only -1 means that printing was not opened. After another error ChartClosePrinting is still
    // called, to balance the open.
    const bool opened = error != -1;
    TbPort* port = nullptr;
    int32_t onDocument = 0;
    if (error == 0) {
        // The printer may change the paper, and the pages with it.
        if (TbPrintRecordValidate(record))
            pages = ChartPaginate(doc, RecordGet16(record, kPrintFirstPage), RecordGet16(record, kPrintLastPage));
        port = TbPrintDocOpen(record);
        error = port == nullptr ? TbPrintErrorGet() : int16_t(0);
        // A null port without a reported error is turned into one, so that the page loop is never
        // entered with a null port.
        if (port == nullptr && error == 0)
            error = kTbPrintDeviceError;
    }
    const bool spooled = error == 0 && (*record)[kPrintDocumentLoop] == 1;
    // A spooled document is drawn once and handed to TbPrintSpoolFile after it is closed.
    // Otherwise the copy loop draws it again for each copy, and a count of 0 or less is taken as
    // 1.
    const int32_t copies = spooled ? 1 : std::max<int32_t>(1, RecordGet16(record, kPrintCopies));
    int32_t passes = 1, remembered = 0;
    if (error == 0 && table > 0) {
        // The selected record is noted before the walk through the selection starts, so that it
        // can be selected again afterwards. An empty selection gives 0 passes and the loop does
        // not run.
        ChartHostSelectedRecordNumber(table, &remembered);
        error = ChartHostRecordsInSelection(table, &passes);
        if (error == 0 && passes > 0)
            error = ChartHostFirstRecord(table);
    }
    for (int32_t pass = 1; error == 0 && pass <= passes; ++pass) {
        progress.Pass(pass, passes);
        // What the objects show is taken from the record this pass prints.
        if (perRecord) {
            ChartMarkModified(doc);
            ChartRefreshObjectValues(doc, list);
        }
        for (int32_t copy = 1; error == 0 && copy <= copies; ++copy) {
            for (int32_t n = pages.first; error == 0 && n <= pages.last; ++n) {
                const ChartPrintPage page = ChartPageOf(doc, pages, n);
                if (!ListHasObjectIn(list, page.rect))
                    continue;
                // A full document is closed, and spooled if need be, before the next page opens a
                // new one. If that fails, port is null and the close after the loops is skipped.
                if (onDocument == kChartPagesPerPrintDocument) {
                    TbPrintDocClose(port);
                    if (spooled && TbPrintErrorGet() == 0)
                        TbPrintSpoolFile(record);
                    onDocument = 0;
                    port = TbPrintDocOpen(record);
                    if (port == nullptr) {
                        error = TbPrintErrorGet() != 0 ? TbPrintErrorGet() : int16_t(kTbPrintDeviceError);
                        break;
                    }
                }
                TbPrintPageOpen(port);
                ++onDocument;
                TbPenSetLocation(-32000, -32000);
                TbLineDrawToPoint(-32000, -32000);
                // When opening the page fails nothing is drawn, but the page is still closed, so
                // opens and closes stay paired.
                if (TbPrintErrorGet() == 0)
                    DrawPage(doc, page, list);
                TbPrintPageClose(port);
                error = TbPrintErrorGet();
            }
            if (error == 0)
                error = TbPrintErrorGet();
        }
        if (table > 0 && error == 0)
            ChartHostNextRecord(table);
    }
    // This has to come before the last refresh of values below, which reads the current record:
    // the objects then show the record that was selected before printing.
    if (table > 0 && remembered > 0)
        ChartHostGotoSelectedRecord(table, remembered);
    if (port != nullptr) {
        TbPrintDocClose(port);
        // After an error the document is still closed but no longer sent to the printer.
        if (spooled && error == 0)
            TbPrintSpoolFile(record);
    }
    if (opened)
        ChartClosePrinting();
    doc.settings.zoom = keepZoom;
    doc.settings.zoomH64 = keepH64;
    doc.settings.zoomV64 = keepV64;
    doc.recording = keepRecording;
    TbPortSetCurrent(keepPort);
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
    if (perRecord) {
        ChartMarkModified(doc);
        ChartRefreshObjectValues(doc, list);
    }
    return error == kTbPrintAbort ? int16_t(kChartErrCancelled) : error;
}

void ChartResizeDrawingArea(ChartDocument& doc, int32_t width, int32_t height)
{
    const ChartDocRect old = ChartDocumentRect(doc);
    if (int64_t(old.right) - old.left == width && int64_t(old.top) - old.bottom == height)
        return;
    ChartMarkModified(doc);
    ChartDocRect r;
    // The odd unit goes to the right and the bottom: a width of 101 gives left -50 and right 51.
    r.left = -(width / 2);
    r.right = r.left + width;
    r.top = height / 2;
    r.bottom = r.top - height;
    doc.settings.pageRect = r;
    // Objects shift with the top-left corner. If the width grows from 1000 to 1400, left goes from
    // -500 to -700 and they move by -200.
    ChartMoveObjects(doc, r.left - old.left, r.top - old.top, ChartHandleOf(doc.objects));
    ChartInvalidateDocRect(doc, r);
}

int16_t ChartPageSetup(ChartDocument& doc)
{
    Handle record = EnsureRecord(doc);
    if (record == nullptr)
        return 0;
    int16_t error = ChartOpenPrinting();
    bool accepted = false;
    if (error == 0)
        accepted = TbPrintDialogForPage(record);
    // Closed before the results are looked at, so that an error or a cancelled dialog leaves
    // printing closed too.
    if (error != -1)
        ChartClosePrinting();
    if (error != 0)
        return error;
    if (!accepted)
        return kChartErrCancelled;
    ChartMarkModified(doc);
    int32_t width = 0, height = 0;
    ChartPageSize(doc, &width, &height);
    // The drawing area is resized only if the paper's size differs from the one last stored; other
    // changes in the dialog leave the objects where they are.
    if (width != doc.settings.pageExtent[0] || height != doc.settings.pageExtent[1]) {
        doc.settings.pageExtent[0] = width;
        doc.settings.pageExtent[1] = height;
        ChartResizeDrawingArea(doc, std::min(kLargestSide, width), std::min(kLargestSide, height));
    }
    return 0;
}

int16_t ChartPrintJob(ChartDocument& doc)
{
    Handle record = EnsureRecord(doc);
    if (record == nullptr)
        return kChartErrNoPrintSettings;
    TbPort* keep = TbPortCurrent();
    int16_t error = ChartOpenPrinting();
    // An accepted dialog can still leave a print error, which is then returned in place of 0.
    if (error == 0)
        error = TbPrintDialogForJob(record) ? TbPrintErrorGet() : int16_t(kChartErrCancelled);
    if (error != -1)
        ChartClosePrinting();
    TbPortSetCurrent(keep);
    return error;
}

bool ChartMergeSelectionDialog(ChartDocument&, int16_t* table)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    int16_t current = *table > 0 ? *table : int16_t(0);
    ChartHostFillListWithTables(d.Context(), "vList", 0, false);
    int32_t shown = 0;
    // The list works with positions while the caller has a table number, so positions are tried in
    // turn until the table turns up, the tables run out or 255 is passed. If it is not found, 0 is
    // set as the position.
    for (int16_t p = 1; current > 0 && p <= 255 && shown == 0; ++p) {
        const int16_t at = ChartTableAtShownPosition(p);
        if (at <= 0)
            break;
        if (at == current)
            shown = p;
    }
    d.SetLong("vList", shown);
    if (!d.Open("ct_MergeSelection", 29))
        return false;
    // The count of the table's selection, and what it allows.
    auto refresh = [&] {
        int32_t count = 0;
        if (current > 0)
            ChartHostRecordsInSelection(current, &count);
        uint8_t text[256] = {};
        TbStringListGetItem(text, 14512, 13);
        std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
        if (const size_t at = message.find("^0"); at != std::string::npos)
            message.replace(at, 2, std::to_string(count));
        const size_t n = std::min<size_t>(message.size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, message.data(), n);
        d.BeginUpdate();
        d.SetText("vMessage", text);
        d.EnableObject("vOK", current > 0);
        d.EnableObject("vSearch", current > 0);
        // Sorting needs at least one record, while searching and accepting need only a table, so
        // an empty selection can still be filled by a search.
        d.EnableObject("vSort", count > 0);
        d.EndUpdate();
    };
    refresh();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick)
            return;
        if (d.Is(object, "vList")) {
            const int32_t position = d.Long("vList");
            current = position >= 1 ? ChartTableAtShownPosition(int16_t(position)) : int16_t(0);
            if (current < 0)
                current = 0;
        } else if (d.Is(object, "vSort") && current > 0) {
            ChartHostSortSelection(current);
        } else if (d.Is(object, "vSearch") && current > 0) {
            ChartHostQuerySelection(current);
        }
        // Runs after each click, because a search can change the number of records as much as
        // another table does.
        refresh();
    });
    d.Run();
    // The caller's table is written only when the dialog is accepted with a table chosen;
    // otherwise it keeps its value.
    if (!d.Accepted() || current <= 0)
        return false;
    *table = current;
    return true;
}
