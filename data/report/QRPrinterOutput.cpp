// The printer and preview output: rows laid out on pages of the print record, cells
// buffered until their row ends, borders drawn once per column strip, a header and a
// footer on every page, and the pages handed to the print jobs (which show them in
// the preview when the process's preview flag is up).
#include "data/report/QROutput.h"

#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "data/report/QRCellDrawing.h"
#include "data/report/QRDocument.h"
#include "framework/core/VString.h"
#include "framework/core/VToolboxAccessors.h"
#include "framework/core/VValue.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "language/commands/CommandArguments.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

// Pixels per inch of the layout: the print record's units.
constexpr double kResolution = 72.0;

// Points to the session's unit, a thousandth of a centimetre. The cast drops the fraction, so 1
// point becomes 35, not 35.28.
int32_t ToJob(int32_t v) { return int32_t(v * 2.54 / kResolution * 1000); }
int32_t ToPort(int32_t v) { return int32_t(v * 0.001 * kResolution / 2.54); }

// The low byte is red, then green, then blue. Multiplying by 257 spreads 8 bits over the toolbox's
// 16, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
RGBColor Colour(uint32_t c)
{
    return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t(((c >> 16) & 0xFF) * 257) };
}

// Finds the column by its address, not its content. The answer for a null or foreign column is -1,
// which FontOf passes on to the document's font lookup.
int32_t ColumnIndex(const CQR_Document& d, const CQR_Column* c)
{
    for (int32_t i = 0; i < d.ColumnCount(); ++i)
        if (d.Column(i) == c)
            return i;
    return -1;
}

// Changes whichever port is current, so callers put a PortSetter in front of it.
void SetPortFont(const CQR_FontInfo& font)
{
    TbTextSetFont(font.font);
    TbTextSetSize(font.size);
    TbTextSetStyle(font.style);
}

// The number of a column's picture format: the code of its one-character format.
int32_t CellPictureFormat(const CQR_Column& column)
{
    // The unsigned cast keeps codes above 127 positive. An empty or longer format gives 0, so an
    // ordinary number format is never taken for a picture mode.
    const std::string& f = column.Format();
    return f.size() == 1 ? int32_t(uint8_t(f[0])) : 0;
}

// A picture value as a toolbox picture: the picture classes' data converted, a plain
// picture value's bytes taken as they are; null for any other value.
std::unique_ptr<VPictData> ReportPicture(const VValue* value)
{
    if (!value || value->GetKind() != kValuePicture)
        return nullptr;
    // The picture classes are tried before the plain value because each needs its own way of
    // building the toolbox picture.
    if (const auto* image = dynamic_cast<const VImageData*>(value))
        return std::make_unique<VPictData>(*image);
    const auto* plain = dynamic_cast<const VPictureValue*>(value);
    if (!plain || !plain->GetData() || plain->GetDataLength() <= 0)
        return nullptr;
    return std::make_unique<VPictData>(*plain->GetData(), plain->GetDataLength());
}

// Byte 0 of a Pascal string is its length and the text begins at byte 1.
std::string PascalText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

} // namespace

// Measures in the port that is current at the call, so the result depends on that port as well as
// on the font.
int32_t ReportFontLineHeight(const CQR_FontInfo& font)
{
    PortSetter keep;
    SetPortFont(font);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return info.ascent + info.descent + info.leading;
}

// Without a usable width nothing can wrap, and just the carriage returns count: "a\rb" has 2
// lines. With a width the text is wrapped by its measured widths. Both ways give at least 1, so an
// empty text still takes a line.
int32_t ReportWrappedLineCount(const CQR_FontInfo& font, const std::string& text, int32_t width)
{
    if (width <= 0)
        return int32_t(std::count(text.begin(), text.end(), '\r')) + 1;
    PortSetter keep;
    SetPortFont(font);
    QRTextMetrics metrics;
    metrics.width = [](const char* bytes, int32_t count) {
        // The toolbox takes the byte count as a signed 16-bit number, so a longer run is measured
        // by its first 32767 bytes.
        return int32_t(TbTextMeasureBytes(bytes, 0, int16_t(std::min<int32_t>(count, 0x7FFF))));
    };
    const QRLineBounds lines = WrapText(metrics, text, width);
    return std::max<int32_t>(1, int32_t(lines.size()));
}

// ---- the painter

CReportPainter::~CReportPainter()
{
    delete fDevicePainter;
}

// The device painter goes with the port it served. Passing null detaches this painter: its drawing
// methods then return without touching a port, which the session relies on while one page's job
// ends and the next begins.
void CReportPainter::SetPort(TbPort* port)
{
    delete fDevicePainter;
    fDevicePainter = nullptr;
    fPort = port;
}

// Loads this painter's text settings into the current port. The caller must have made the right
// port current first, as Metrics and DrawText do.
void CReportPainter::Prepare()
{
    TbTextSetFont(fFont);
    TbTextSetSize(fSize);
    TbTextSetStyle(fStyle);
    TbForeColorSet(Colour(fTextColour));
}

void CReportPainter::SetBorderPen(const CQR_BorderEntry& entry)
{
    SetPenWidth(BorderLineWidth(entry.style));
    // Packs the colour in the order Colour unpacks, red lowest: red 255, green 128, blue 0 gives
    // 0x0080FF.
    fLineColour = uint32_t(entry.red) | uint32_t(entry.green) << 8 | uint32_t(entry.blue) << 16;
}

void CReportPainter::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    if (!fPort)
        return;
    PortSetter keep(fPort);
    TbForeColorSet(Colour(colour));
    TbRect r;
    TbRectSet(&r, int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height));
    TbRectPaint(r);
}

void CReportPainter::EraseRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    FillRect(x, y, width, height, 0xFFFFFF);
}

// The four lines are centred on the edges, so a wide pen reaches outside the rectangle. They use
// the pen width and line colour set last.
void CReportPainter::FrameRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Line(x, y, x + width, y);
    Line(x, y + height, x + width, y + height);
    Line(x, y, x, y + height);
    Line(x + width, y, x + width, y + height);
}

void CReportPainter::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!fPort)
        return;
    const double w = fPenWidth;
    // Each line is noted with its corner, extent and pen width before it is drawn, whichever way
    // it is then painted. Without a port nothing is noted.
    fLines.push_back({ std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1), w });
    // A line of the report is a bar of its pen's width, centred on the line.
    PortSetter keep(fPort);
    TbForeColorSet(Colour(fLineColour));
    // For a pen of 0.25 the bar runs from 0.375 to 0.625 past the coordinate, so a vertical line
    // at 100 covers 100.375 to 100.625.
    if (w > 0 && w < 1) {
        // Thinner than a point: the printer draws the width itself, centred where a
        // one-point bar would lie; a screen shows it one pixel wide.
        const double a = 0.5 - w / 2, b = 0.5 + w / 2;
        // Equal x values mean a vertical line; everything else is drawn as a horizontal one at y1,
        // so callers must pass only lines along an axis.
        if (x1 == x2)
            TbRectPaintFractional(x1 + a, std::min(y1, y2), x1 + b, std::max(y1, y2));
        else
            TbRectPaintFractional(std::min(x1, x2), y1 + a, std::max(x1, x2), y1 + b);
        return;
    }
    // The width is rounded and is at least one pixel, also for a pen of 0. A pen of 3 at x 100 has
    // a half of 1 and covers 99 to 102; a pen of 1 covers 100 to 101.
    const int32_t pen = std::max(1, int32_t(w + 0.5)), half = pen / 2;
    TbRect r;
    if (x1 == x2)
        TbRectSet(&r, int16_t(x1 - half), int16_t(std::min(y1, y2)), int16_t(x1 - half + pen), int16_t(std::max(y1, y2)));
    else
        TbRectSet(&r, int16_t(std::min(x1, x2)), int16_t(y1 - half), int16_t(std::max(x1, x2)), int16_t(y1 - half + pen));
    TbRectPaint(r);
}

// Draws the sides whose bits are set in the flags, each with its own style and colour. Callers
// pick the bits so that an edge shared by neighbouring cells is not drawn by both; the inner sides
// lie on the right and bottom edges.
void CReportPainter::DrawBorders(const CQR_CellBorder& border, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t flags)
{
    const int32_t right = x + width, bottom = y + height;
    struct Edge {
        int32_t flag, side;
        bool vertical;
        int32_t at;
    };
    const Edge edges[] = {
        { 1, CQR_CellBorder::kLeft, true, x },
        { 2, CQR_CellBorder::kTop, false, y },
        { 4, CQR_CellBorder::kRight, true, right },
        { 8, CQR_CellBorder::kBottom, false, bottom },
        { 32, CQR_CellBorder::kInnerVertical, true, right },
        { 64, CQR_CellBorder::kInnerHorizontal, false, bottom },
    };
    for (const Edge& e : edges) {
        if (!(flags & e.flag) || !border[e.side].Draws())
            continue;
        // The pen must be set before the lengthening is worked out from it. A pen of 3 adds 2 at
        // both ends, a pen of 1 adds 1 and a hairline of 0.25 adds nothing.
        SetBorderPen(border[e.side]);
        // Lengthened by the pen so that the corners close.
        const int32_t grow = int32_t(fPenWidth / 2 + 0.5);
        if (e.vertical)
            Line(e.at, y - grow, e.at, bottom + grow);
        else
            Line(x - grow, e.at, right + grow, e.at);
    }
}

// Without a port of its own the painter measures in the current one, which lets a painter made
// just for measuring work before a job has started.
QRTextMetrics CReportPainter::Metrics()
{
    QRTextMetrics m;
    TbPort* port = fPort ? fPort : TbPortCurrent();
    PortSetter keep(port);
    Prepare();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    m.lineHeight = info.ascent + info.descent + info.leading;
    m.ascent = info.ascent;
    const int16_t font = fFont, size = fSize;
    const uint8_t style = fStyle;
    // The function holds copies of the port and the font settings, so later font changes of this
    // painter do not alter its measurements. The port itself must still exist when it is called.
    m.width = [port, font, size, style](const char* text, int32_t count) {
        PortSetter inner(port);
        TbTextSetFont(font);
        TbTextSetSize(size);
        TbTextSetStyle(style);
        int32_t total = 0;
        for (int32_t at = 0; at < count; at += 32000)
            total += TbTextMeasureBytes(text, int16_t(at), int16_t(std::min(count - at, 32000)));
        return total;
    };
    return m;
}

int32_t CReportPainter::MeasureText(const std::string& text)
{
    return Metrics().width(text.data(), int32_t(text.size()));
}

void CReportPainter::DrawText(const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    if (!fPort || width < 2)
        return;
    // The lines are placed for the full cell first; the clip then cuts off what is too long or too
    // high, so the text cannot run into a neighbouring cell.
    const std::vector<QRPlacedLine> lines = PlaceTextInCell(Metrics(), text, h, v, x, y, width, height);
    PushClip(x, y, width, height);
    {
        PortSetter keep(fPort);
        Prepare();
        for (const QRPlacedLine& line : lines) {
            TbPenSetLocation(int16_t(line.x), int16_t(line.baseline));
            TbTextDrawBytes(line.text.data(), 0, int16_t(std::min<size_t>(line.text.size(), 32000)));
        }
    }
    PopClip();
}

void CReportPainter::DrawPicture(const std::vector<uint8_t>& picture, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    if (!fPort || picture.empty() || width <= 0 || height <= 0)
        return;
    // The picture object has to stay alive until the draw below is done, because the handle comes
    // from it.
    VPictData data(picture.data(), int32_t(picture.size()));
    DrawPicture(data.GetHandle(), x, y, width, height);
}

void CReportPainter::DrawPicture(Handle picture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!fPort || !picture || width <= 0 || height <= 0)
        return;
    PortSetter keep(fPort);
    TbRect r;
    TbRectSet(&r, int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height));
    TbPictureDraw(picture, r);
}

void CReportPainter::DrawPictureInReportCell(const VValue& picture, int32_t mode, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    // Without a port the value is not even converted. A value that is no picture, or one the mode
    // finds no frame for, draws nothing.
    const std::unique_ptr<VPictData> pict = fPort ? ReportPicture(&picture) : nullptr;
    QRFrame frame;
    if (!pict || !PictureFrameInCell(mode, pict->GetWidth(), pict->GetHeight(), x, y, width, height, &frame))
        return;
    // The clip holds back any part of the frame that lies beyond the cell.
    PushClip(x, y, width, height);
    DrawPicture(pict->GetHandle(), frame.x, frame.y, frame.width, frame.height);
    PopClip();
}

// Sets the clip outright and does not intersect it with the one before. Pairs of PushClip and
// PopClip therefore must not be nested: the inner PopClip would open the whole page to the outer
// caller.
void CReportPainter::PushClip(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!fPort)
        return;
    PortSetter keep(fPort);
    TbRect r;
    TbRectSet(&r, int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height));
    TbClipSetRect(r);
    ++fClipDepth;
}

void CReportPainter::PopClip()
{
    // A pop without a matching push is ignored, so the depth never goes below zero.
    if (!fPort || fClipDepth == 0)
        return;
    // The page is never clipped otherwise: the clip goes back to the whole page.
    PortSetter keep(fPort);
    TbClipSetRect(fPort->portRect);
    --fClipDepth;
}

// ---- the print job

CReportPrintSession::CReportPrintSession(Handle record)
{
    // Opening and closing the printing are tied to the session's life: the destructor closes what
    // is opened here.
    OpenPrinting();
    ReadMeasures(record);
}

CReportPrintSession::~CReportPrintSession()
{
    // A port can be left over from a start that failed, so it calls for EndJob even when no job
    // counts as started.
    if (fPainter || fStarted || fPort)
        EndJob();
    ClosePrinting();
}

// Converts the record's rectangles into the session's measures. The edges at the left and top come
// from how far the paper begins before the page's origin: a paper rectangle starting at -20 gives
// an edge of 20 points, stored as 705. Without a record the measures stay as they were.
void CReportPrintSession::ReadMeasures(Handle record)
{
    if (!record || !*record)
        return;
    const TbRect page = PrintRecordGetRect(*record, kPrintPageRect);
    const TbRect paper = PrintRecordGetRect(*record, kPrintPaperRect);
    paperWidth = ToJob(paper.right - paper.left);
    paperHeight = ToJob(paper.bottom - paper.top);
    left = ToJob(-paper.left);
    top = ToJob(-paper.top);
    right = ToJob(paper.right - page.right);
    bottom = ToJob(paper.bottom - page.bottom);
    landscape = page.right - page.left > page.bottom - page.top;
}

// The title and the record must be in place before the job begins. The result is null when
// printing was stopped, failed or gave no port. The session owns the painter, and callers must not
// delete it.
CReportPainter* CReportPrintSession::StartJob(ConstStringPtr title, Handle record)
{
    SetPrintDocumentName(title);
    if (record && *record)
        SetCurrentPrintRecord(*record);
    BeginPrintJob(&fPort);
    if (!CurrentPrintProcess().stopRequest && GetPrintError() == 0 && fPort) {
        fPainter = new CReportPainter(nullptr);
        fPainter->SetPort(fPort);
        fStarted = true;
    }
    return fPainter;
}

// Each page is a print job of its own: the current one is ended and another begun. On success the
// same painter object goes on with the new port. On failure EndJob has deleted it, so callers must
// ask for Painter() again and not use the pointer they held.
bool CReportPrintSession::NextPage()
{
    if (fPainter)
        fPainter->SetPort(nullptr);
    if (fStarted)
        EndPrintJob(&fPort);
    // Cleared before the new start, so that EndJob on the failing path does not end the finished
    // job a second time.
    fStarted = false;
    BeginPrintJob(&fPort);
    if (CurrentPrintProcess().stopRequest || GetPrintError() != 0 || !fPort) {
        EndJob();
        return false;
    }
    if (fPainter)
        fPainter->SetPort(fPort);
    fStarted = true;
    return true;
}

// The painter lets go of the port before the port is closed. All state is reset afterwards, so the
// destructor finds nothing left to end.
void CReportPrintSession::EndJob()
{
    if (fPainter)
        fPainter->SetPort(nullptr);
    if (fStarted)
        EndPrintJob(&fPort);
    ClosePrintPort(&fPort);
    delete fPainter;
    fPainter = nullptr;
    FinishPrinting();
    fStarted = false;
    fPort = nullptr;
}

bool CReportPrintSession::RunPageSetup(Handle record)
{
    if (!RunPageSetupDialog(record))
        return false;
    // The dialog works on the record itself, so the measures read earlier may be out of date. A
    // cancelled dialog leaves them alone.
    ReadMeasures(record);
    return true;
}

bool CReportPrintSession::RunJobDialog(Handle record)
{
    if (!RunPrintJobDialog(record, true))
        return false;
    ReadMeasures(record);
    return true;
}

// ---- buffers

CQR_CellBuffer::~CQR_CellBuffer() { delete values; }

// ---- the output

CQR_Printer_Output::CQR_Printer_Output(CQR_Document* document, bool preview, bool askPrintDialog)
    : CQR_Output(document), fPreview(preview), fAskPrintDialog(askPrintDialog)
{
    // The output starts from the system's current record.
    uint8_t bytes[kPrintRecordSize] = {};
    CopyPrintRecordTo(CurrentPrintRecord(), bytes);
    // The output owns this copy, so its dialogs do not write into the bytes it was copied from.
    fPrintRecord = NewPrintRecordFromBytes(bytes);
}

// The run ends first, while the print record still exists, and the record is disposed last.
CQR_Printer_Output::~CQR_Printer_Output()
{
    EndRun();
    delete fMeasurer;
    if (fPrintRecord)
        TbHandleDispose(fPrintRecord);
}

// Takes ownership of the handle and disposes of the one held before. Pass a fresh handle, as the
// preview does with its copy; null keeps the present record.
void CQR_Printer_Output::SetPrintRecord(Handle record)
{
    if (!record)
        return;
    if (fPrintRecord)
        TbHandleDispose(fPrintRecord);
    fPrintRecord = record;
}

VPainter* CQR_Printer_Output::GetMeasuringPainter()
{
    if (!fMeasurer)
        fMeasurer = new VComputingPainter();
    return fMeasurer;
}

int16_t CQR_Printer_Output::IsCancelled() { return GetPrintError() != 0 ? 1 : 0; }

// The width of the record's page rectangle in points, before the document's margins are taken off.
int32_t CQR_Printer_Output::GetPageWidth()
{
    if (!fPrintRecord || !*fPrintRecord)
        return 0;
    const TbRect page = PrintRecordGetRect(*fPrintRecord, kPrintPageRect);
    return page.right - page.left;
}

// Made on first request and kept until a run ends or a dialog is done. EndRun, SetUpPage and a
// cancelled Open delete it, so callers should not store the pointer.
CReportPrintSession* CQR_Printer_Output::GetPrintSession()
{
    if (!fSession)
        fSession = new CReportPrintSession(fPrintRecord);
    return fSession;
}

bool CQR_Printer_Output::SetUpPage()
{
    const bool accepted = GetPrintSession()->RunPageSetup(fPrintRecord);
    // The session goes after the dialog whether or not it was accepted; the next one reads its
    // measures anew from the record.
    delete fSession;
    fSession = nullptr;
    return accepted;
}

// The margins arrive in points in the order left, top, right, bottom; the session's measures are
// converted to match. The resulting frame is where OpenPage starts the rows and what DoesNotFit
// tests against.
QRFrame CQR_Printer_Output::ComputePageRect(const CReportPrintSession& s, int16_t a, int16_t b, int16_t c, int16_t d)
{
    // One negative margin is enough to lay out all four sides from the full paper size. With -10
    // on every side and paper of 600 by 800 points, the page starts at 10, 10 and is 580 by 780.
    if (a < 0 || b < 0 || c < 0 || d < 0) {
        // A negative margin reaches into the paper's edge.
        return QRFrame { -a, -b, ToPort(s.paperWidth) + a + c, ToPort(s.paperHeight) + b + d };
    }
    // Here the margins are added to the edge the printer leaves free: a left margin of 20 on an
    // edge of 18 points starts the page at 38.
    return QRFrame { a + ToPort(s.left), b + ToPort(s.top), ToPort(s.paperWidth - 2 * s.right - 2 * s.left) - a - c,
        ToPort(s.paperHeight - 2 * s.top - 2 * s.bottom) - b - d };
}

bool CQR_Printer_Output::Open()
{
    // A run that is still open is ended first, so Open can be called again on the same output.
    EndRun();
    CReportPrintSession* session = GetPrintSession();
    // The dialog appears only if both the document and this output ask for it. Cancelling clears
    // OK and leaves no session behind.
    if (Document()->askPrintSettings && fAskPrintDialog && !session->RunJobDialog(fPrintRecord)) {
        SetOK(false);
        delete fSession;
        fSession = nullptr;
        return false;
    }
    Str255 title = {};
    // A null painter does not make Open fail. The methods that draw test for it, and the layout
    // position still moves on without it.
    fPainter = session->StartJob(title, fPrintRecord);
    const CQR_Document& d = *Document();
    // Worked out after the job dialog, because that can change the paper and with it the session's
    // measures.
    fPage = ComputePageRect(*session, d.leftMargin, d.topMargin, d.rightMargin, d.bottomMargin);
    fPagesStarted = 0;
    // A value no row uses, so the first row counts as a change of line and gets its full top
    // border.
    fLastLine = -1000;
    fStrips.clear();
    return true;
}

// Throws away a row not yet ended without drawing it. The painter belongs to the session and went
// with it, so here the pointer is merely cleared. Calling this with nothing open does nothing.
void CQR_Printer_Output::EndRun()
{
    if (fRow) {
        delete fRow;
        fRow = nullptr;
    }
    if (fSession) {
        if (fSession->Started() || fSession->Painter())
            fSession->EndJob();
        delete fSession;
        fSession = nullptr;
    }
    fPainter = nullptr;
}

void CQR_Printer_Output::Close() { EndRun(); }

// A row that ends exactly on the page's bottom still fits: with the bottom at 720 and the position
// at 690, a height of 30 fits and 31 does not.
bool CQR_Printer_Output::DoesNotFit(int16_t height) { return fY + height > fPage.y + fPage.height; }

// Replaces #h, #p and #d in either case by time, page and date. On page 3 "Page #P #x" becomes
// "Page 3 #x": an unknown code, like a # at the end, stays as it is. Inserted text is not searched
// again.
std::string CQR_Printer_Output::ReplacePageCodes(const std::string& text, int32_t page, const std::string& time,
    const std::string& date)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && i + 1 < text.size()) {
            const char c = char(std::tolower(static_cast<unsigned char>(text[i + 1])));
            if (c == 'h' || c == 'p' || c == 'd') {
                out += c == 'h' ? time : c == 'p' ? std::to_string(page) : date;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void CQR_Printer_Output::DrawHeaderOrFooter(bool footer)
{
    const CQR_Document& d = *Document();
    const int16_t height = d.HeaderHeight(footer);
    if (height <= 0)
        return;
    // The footer hangs from the page's bottom, the header starts at the current position. This is
    // read before the header moves that position, which happens even without a painter so that the
    // rows keep their place.
    const int32_t top = footer ? fPage.y + fPage.height - height : fY;
    if (!footer)
        fY += height;
    if (!fPainter)
        return;
    const CQR_FontInfo& font = footer ? d.footerFont : d.headerFont;
    fPainter->SetFontNumber(font.font);
    fPainter->SetFontSize(font.size);
    fPainter->SetFontStyle(font.style);
    fPainter->SetTextColour(uint32_t(font.textColor));
    Str255 time = {}, date = {};
    // The clock is read once, so the time and the date belong to the same moment.
    const uint32_t now = TbClockGet();
    TimeToText(now, time, true);
    TbDateToText(now, kTbDateLong, date);
    // The picture at its own size, placed across the page by its mode, inside the page.
    const std::vector<uint8_t>& picture = footer ? d.footerPicture : d.headerPicture;
    if (!picture.empty()) {
        const VPictData data(picture.data(), int32_t(picture.size()));
        const int32_t pw = data.GetWidth(), ph = data.GetHeight();
        const int32_t mode = footer ? d.footerPictureMode : d.headerPictureMode;
        int32_t x = fPage.x;
        // On a page 500 wide a picture of 100 moves 200 to the right in mode 1 and 400 in mode 2;
        // any other mode leaves it at the left.
        if (mode == 1)
            x += (fPage.width - pw) / 2;
        else if (mode == 2)
            x += fPage.width - pw;
        // A footer's picture stands on the band's bottom edge, a header's hangs from its top. The
        // clip is the page, not the band, so a picture higher than the band can reach into the
        // rows.
        const int32_t y = footer ? top + height - ph : top;
        fPainter->PushClip(fPage.x, fPage.y, fPage.width, fPage.height);
        fPainter->DrawPicture(picture, x, y, pw, ph);
        fPainter->PopClip();
    }
    // The part's index also serves as its horizontal alignment. All three parts get the full page
    // width, so long ones can overlap.
    for (int16_t part = 0; part < 3; ++part) {
        const std::string& text = d.HeaderText(footer, part);
        if (text.empty())
            continue;
        fPainter->DrawText(ReplacePageCodes(text, fPagesStarted, PascalText(time), PascalText(date)), part, 0,
            fPage.x, top, fPage.width, height);
    }
}

bool CQR_Printer_Output::OpenPage()
{
    const int16_t last = fPrintRecord && *fPrintRecord ? PrintRecordGet16(*fPrintRecord, kPrintLastPage) : 0;
    // The record's last page limits the run: with 3, the fourth call clears OK and fails. The
    // first page opens in any case, and a last page of 0 never matches, so it sets no limit.
    if (fPagesStarted != 0 && fPagesStarted == last) {
        SetOK(false);
        fPageOpen = false;
        return false;
    }
    fPageOpen = true;
    ++fPagesStarted;
    // The first page uses the job that Open started; only later pages need a new one.
    if (fPagesStarted > 1) {
        if (!fSession || !fSession->NextPage()) {
            // The session deleted its painter when the page failed, so the old pointer is replaced
            // at once.
            fPainter = fSession ? fSession->Painter() : nullptr;
            SetOK(false);
            fPageOpen = false;
            return false;
        }
        fPainter = fSession->Painter();
        OnNewPage();
    }
    fY = fPage.y;
    // The header goes first and moves the position down to where the rows begin. The footer leaves
    // the position alone.
    DrawHeaderOrFooter(false);
    DrawHeaderOrFooter(true);
    fRowsOnPage = 0;
    return true;
}

// While rows are painted, a strip's bottom border is left open, because another row may still
// lengthen it. Here the strips still on the page get theirs, and the list is emptied so that the
// next page starts its own.
void CQR_Printer_Output::ClosePage()
{
    if (fPainter) {
        fPainter->SetPenWidth(0.25);
        for (const CQR_Strip& s : fStrips)
            fPainter->DrawBorders(s.border, s.rect.left, s.rect.top, s.rect.right - s.rect.left,
                s.rect.bottom - s.rect.top, 8);
    }
    fStrips.clear();
    fPageOpen = false;
}

namespace {

struct CellFont {
    const CQR_FontInfo* font;
    int16_t align;
};

CellFont FontOf(const CQR_Document& d, const CQR_Column* column, int16_t line)
{
    static const CQR_FontInfo kDefault;
    const int32_t n = ColumnIndex(d, column);
    const int32_t outputLine = line < 0 ? 0 : line;
    const CQR_FontInfo* font = d.GetFont(n, outputLine);
    return { font ? font : &kDefault, d.CellAlignment(n, outputLine) };
}

void UseFont(CReportPainter& p, const CQR_FontInfo& f)
{
    p.SetFontNumber(f.font);
    p.SetFontSize(f.size);
    p.SetFontStyle(f.style);
    p.SetTextColour(uint32_t(f.textColor));
}

} // namespace

void CQR_Printer_Output::MeasureTitleCell(const VValue* value, CQR_Column* column, int16_t line, int32_t* width,
    int32_t* height)
{
    // With no page painter yet, the measurer falls back on the current port.
    CReportPainter measurer(fPainter ? fPainter->Port() : nullptr);
    UseFont(measurer, *FontOf(*Document(), column, line).font);
    const std::string text = FormatReportValue(value, {});
    int32_t w = 0, h = 0;
    ::MeasureText(measurer.Metrics(), text, &w, &h);
    *width = w + 4;
    *height = h + 3;
}

// A title is drawn at once and not buffered, since its height is already fixed in the column. The
// 4 and 3 taken off the size are the same allowance MeasureTitleCell adds.
void CQR_Printer_Output::DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last)
{
    if (!fPainter || !fPageOpen || !value || !column)
        return;
    const int32_t x = column->x + fPage.x, y = fY, w = column->effectiveWidth, h = column->titleHeight;
    const CellFont f = FontOf(*Document(), column, line);
    if (uint32_t(f.font->backColor) != 0xFFFFFF)
        fPainter->FillRect(x, y, w, h, uint32_t(f.font->backColor));
    UseFont(*fPainter, *f.font);
    // An automatic justification draws a title on the left.
    const int16_t align = f.font->justification == 0 ? int16_t(kQRAlignLeft) : f.align;
    if (value->GetKind() == kValuePicture)
        fPainter->DrawPictureInReportCell(*value, CellPictureFormat(*column), x + 2, y + 2, w - 4, h - 3);
    else
        fPainter->DrawText(FormatReportValue(value, {}), align, 0, x + 2, y + 2, w - 4, h - 3);
    fTitleHeight = column->titleHeight;
    CQR_CellBorder border = column->titleBorder;
    // Between two titles the inner vertical border replaces the left one. The right side is drawn
    // for the last title only, so no shared edge is drawn twice.
    if (!first)
        border[CQR_CellBorder::kLeft] = border[CQR_CellBorder::kInnerVertical];
    int32_t flags = 1 | 2 | 8;
    if (last)
        flags |= 4;
    fPainter->DrawBorders(border, x, y, w, h, flags);
}

void CQR_Printer_Output::EndTitleRow()
{
    fY += fTitleHeight;
    // The row after the titles must not count as a continuation, or it would get an inner line in
    // place of its top border.
    fLastLine = -1000;
}

void CQR_Printer_Output::StartRow(int16_t line)
{
    // A row that was started but never ended is dropped undrawn.
    delete fRow;
    fRow = new std::vector<std::unique_ptr<CQR_CellBuffer>>();
    fRowHeight = 0;
    // Tells the painting whether this row continues the kind of line before it, which decides
    // between an inner line and a full border.
    fSameLine = fLastLine == line;
    fLastLine = line;
    fRowSpacing = 0;
    const CQR_Document& d = *Document();
    const int32_t level = line - 2;
    if (line >= 2 && d.Kind() == CQR_Document::kListReport && level < int32_t(d.SortList().size())) {
        for (int32_t i = d.ColumnCount() - 1; i >= 0; --i)
            if (const CQR_BreakLine* b = d.Column(i)->Line(line - 1)) {
                fRowSpacing = b->spacing;
                break;
            }
    }
}

// Takes ownership of the values, also when there is no row to put them in. The cell is only
// measured now: its background and borders need the height of the highest cell, which is known
// once the row is complete.
void CQR_Printer_Output::WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated)
{
    if (!fRow || !column) {
        delete values;
        return;
    }
    auto cell = std::make_unique<CQR_CellBuffer>();
    cell->values = values;
    cell->column = column;
    cell->line = line;
    cell->x = column->x;
    cell->width = column->effectiveWidth;
    cell->repeated = repeated;
    if (line == 1) {
        cell->border = column->columnBorder;
    } else if (const CQR_BreakLine* b = column->Line(line - 1)) {
        cell->border = b->border;
    }
    int32_t w = 0, h = 0;
    PaintCellBuffer(*cell, false, &w, &h);
    fRowHeight = int16_t(std::max<int32_t>(fRowHeight, h));
    fRow->push_back(std::move(cell));
}

void CQR_Printer_Output::MeasureCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated,
    int32_t* width, int32_t* height)
{
    // The temporary cell owns the values and deletes them on return, so the caller must not use
    // them afterwards. A width of 0 asks for the natural size without wrapping.
    CQR_CellBuffer cell;
    cell.values = values;
    cell.column = column;
    cell.line = line;
    cell.repeated = repeated;
    cell.width = 0;
    PaintCellBuffer(cell, false, width, height);
}

// Serves two passes over a cell. Measuring fills in width and height and draws nothing; painting
// uses the finished row height and leaves both results untouched. Both passes must choose the same
// font and texts, or the measured height would not suit what is drawn.
void CQR_Printer_Output::PaintCellBuffer(CQR_CellBuffer& cell, bool painting, int32_t* width, int32_t* height)
{
    const CQR_Document& d = *Document();
    const CellFont f = FontOf(d, cell.column, cell.line);
    CReportPainter measurer(fPainter ? fPainter->Port() : nullptr);
    CReportPainter& p = painting && fPainter ? *fPainter : measurer;
    UseFont(p, *f.font);
    const QRTextMetrics metrics = p.Metrics();
    // A repeated value shows only in the first row of a page and is left out below. The row count
    // is therefore raised only after the whole row is painted.
    const bool hideValues = cell.repeated && fRowsOnPage > 0;
    const int32_t count = cell.values && !hideValues ? cell.values->Count() : 0;
    const std::string format = cell.column ? cell.column->FormatValue(true) : std::string();
    const int32_t mode = cell.column ? CellPictureFormat(*cell.column) : 0;
    auto text = [&](const VValue* v) {
        // On break lines a text value is shown without the column's format; numbers and other
        // kinds keep it.
        const bool plain = cell.line > 1 && v && v->GetKind() == kValueString;
        return FormatReportValue(v, plain ? std::string() : format);
    };
    if (!painting) {
        int32_t widest = 0, total = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The text has the cell's width less 4 to wrap in. A cell too narrow for that is
            // measured unwrapped.
            int32_t w = cell.width > 0 ? cell.width - 4 : 0, h = 0;
            const VValue* v = cell.values->At(i);
            if (const std::unique_ptr<VPictData> pict = ReportPicture(v)) {
                // A picture measures its own size; shrunk to fit, it takes the width given.
                w = pict->GetWidth();
                h = pict->GetHeight();
                if ((mode == 5 || mode == 6) && cell.width != 0 && cell.width < w && w > 0) {
                    // The height is scaled first because it needs the old width: a picture of 200
                    // by 100 in a cell 50 wide becomes 50 by 25.
                    h = h * cell.width / w;
                    w = cell.width;
                }
                widest = std::max(widest, w);
                total += h;
                continue;
            }
            const std::string t = text(v);
            if (w > 0) {
                const QRLineBounds lines = WrapText(metrics, t, w);
                int32_t lw = 0;
                for (const auto& [a, b] : lines)
                    lw = std::max(lw, metrics.width(t.data() + a, b - a));
                h = metrics.lineHeight * int32_t(lines.size());
                w = lw;
            } else {
                ::MeasureText(metrics, t, &w, &h);
            }
            widest = std::max(widest, w);
            total += h;
        }
        // A cell without values still takes one line, so a row of hidden repeats does not
        // collapse.
        if (count == 0)
            total = metrics.lineHeight;
        *width = widest + 4;
        *height = total + 3;
        return;
    }
    if (!fPainter)
        return;
    const int32_t x = cell.x + fPage.x, y = fY, w = cell.width, h = fRowHeight;
    int32_t background = f.font->backColor;
    // A third colour other than -1 shades every second row, beginning with the first on the page.
    // White is not painted at all.
    if (f.font->thirdColor != -1 && fRowsOnPage % 2 == 0)
        background = f.font->thirdColor;
    if (uint32_t(background) != 0xFFFFFF)
        fPainter->FillRect(x, y, w, h, uint32_t(background));
    bool drewValue = false;
    if (count > 0) {
        // The values share the row's height equally, whatever each one measured: 3 values in a row
        // 63 high get 20 each.
        const int32_t lineHeight = (h - 3) / count;
        for (int32_t i = 0; i < count; ++i) {
            const VValue* v = cell.values->At(i);
            if (v && v->GetKind() == kValuePicture) {
                fPainter->DrawPictureInReportCell(*v, mode, x + 2, y + 2 + i * lineHeight, w - 4, lineHeight);
                drewValue = true;
                continue;
            }
            const std::string t = text(v);
            drewValue = drewValue || !t.empty();
            fPainter->DrawText(t, f.align, 0, x + 2, y + 2 + i * lineHeight, w - 4, lineHeight);
        }
    }
    // Borders: each column's strip of cells on the page.
    int32_t strip = -1;
    // A strip is the run of cells a column has drawn on this page, recognised by its left edge.
    for (int32_t i = int32_t(fStrips.size()) - 1; i >= 0; --i)
        if (fStrips[size_t(i)].rect.left == x) {
            strip = i;
            break;
        }
    // A change of line closes the strip above with its own bottom border before the new cell draws
    // its top. The old border must be read here, since it is overwritten further down.
    if (!fSameLine) {
        if (strip >= 0) {
            const CQR_Strip& s = fStrips[size_t(strip)];
            fPainter->DrawBorders(s.border, s.rect.left, s.rect.top, s.rect.right - s.rect.left,
                s.rect.bottom - s.rect.top, 8);
        }
        fPainter->DrawBorders(cell.border, x, y, w, h, 2);
    } else if (strip >= 0 && (cell.line > 1 || drewValue)) {
        CQR_CellBorder inner = cell.border;
        inner[CQR_CellBorder::kTop] = inner[CQR_CellBorder::kInnerHorizontal];
        fPainter->DrawBorders(inner, x, y, w, h, 2);
    }
    fPainter->DrawBorders(cell.border, x, y, w, h, 1 | 4);
    if (strip >= 0) {
        // Lengthens the strip to this row and keeps the latest border, which is the one its bottom
        // will be drawn with.
        fStrips[size_t(strip)].rect.bottom = int16_t(y + h);
        fStrips[size_t(strip)].border = cell.border;
    } else {
        CQR_Strip s;
        TbRectSet(&s.rect, int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h));
        s.border = cell.border;
        fStrips.push_back(s);
    }
}

void CQR_Printer_Output::EndRow()
{
    if (!fRow)
        return;
    // Without an open page the cells are discarded, but the position and the row count still
    // advance.
    if (fPainter && fPageOpen) {
        for (const auto& cell : *fRow) {
            int32_t w = 0, h = 0;
            PaintCellBuffer(*cell, true, &w, &h);
        }
    }
    delete fRow;
    fRow = nullptr;
    fY += fRowHeight;
    ++fRowsOnPage;
    int32_t spacing = fRowSpacing;
    // A negative spacing is a percentage of the row's height: -50 after a row 20 high adds 10. A
    // positive one is added as it is.
    if (spacing < 0)
        spacing = -spacing * fRowHeight / 100;
    fY += spacing;
}

// ---- the preview

CQR_PrinterPreviewOutput::CQR_PrinterPreviewOutput(CQR_Document* document) : CQR_Printer_Output(document, true, true)
{
    // The preview lays out with a copy of the current output's record, so its pages match that
    // setup. Without one it keeps the system's record from the base class.
    if (CQR_Output* current = document->Output())
        if (Handle record = current->GetPrintRecord(); record && *record)
            SetPrintRecord(NewPrintRecordFromBytes(*record));
    // The flag belongs to the whole print process, so its earlier value is kept and put back by
    // the destructor. Previews that overlap must end in the reverse order of their start.
    fSavedPreview = CurrentPrintProcess().preview;
    CurrentPrintProcess().preview = 1;
}

CQR_PrinterPreviewOutput::~CQR_PrinterPreviewOutput() { CurrentPrintProcess().preview = fSavedPreview; }
