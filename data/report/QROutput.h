// The output of a report run: the computation drives one of these through open,
// pages, a title row, rows of cells and close, and never draws or writes itself.
// Output line numbers: -1 the title row, 1 the detail line, 2 + k the break line of
// level k; in a cross table 2 heading, 3 data rows, 4 total row.
#pragma once

#include "data/report/QRBorders.h"
#include "data/report/QRCellDrawing.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGenValueArray;
class CIFF_File;
class CQR_Column;
class CQR_Document;
class CQR_FontInfo;
class VPainter;
class VValue;

// The kinds, also the commands of the builder's destination menu.
enum : int32_t {
    kQROutputPrinter = 2500,
    kQROutputFile = 2501,
    kQROutputGraph = 2502,
    kQROutputGridbook = 2503,
    kQROutputHTML = 2504,
};

constexpr OSType kQROutputChunk = MakeOSType('O', 'u', 't', 'p');

class CQR_Output {
public:
    explicit CQR_Output(CQR_Document* document) : fDocument(document) {}
    virtual ~CQR_Output() = default;
    CQR_Output(const CQR_Output&) = delete;
    CQR_Output& operator=(const CQR_Output&) = delete;

    virtual bool DoesNotFit(int16_t /*height*/) { return false; }
    virtual bool Open() = 0;
    virtual void Close() {}
    virtual bool OpenPage()
    {
        fPageOpen = true;
        return true;
    }
    virtual void ClosePage() { fPageOpen = false; }
    virtual bool IsPageOpen() { return fPageOpen; }
    virtual void ClearRow() {}
    virtual void DrawCell(const VValue* /*value*/, CQR_Column* /*column*/, int16_t /*line*/, bool /*first*/,
        bool /*last*/)
    {
    }
    virtual void MeasureTitleCell(const VValue*, CQR_Column*, int16_t, int32_t* /*width*/, int32_t* /*height*/) {}
    virtual void EndTitleRow() {}
    virtual void StartRow(int16_t /*line*/) {}
    // Takes the array (null: an empty cell) and deletes it.
    virtual void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated);
    // A cell of one value (null: empty) lent for the call: a detail row's. Outputs
    // that keep their cells get a copy through WriteCell; those that only read it
    // take it here, with no copy per cell.
    virtual void WriteValueCell(const VValue* value, CQR_Column* column, int16_t line, bool repeated);
    virtual void MeasureCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated,
        int32_t* width, int32_t* height);
    virtual int32_t GetRowHeight() { return 0; }
    virtual void EndRow() {}
    virtual int32_t ReservedQuery() { return 0; }
    virtual void AddSpace(int32_t /*points*/) {}
    virtual void SetTemplate(const std::string& /*text*/) {}
    virtual std::string GetTemplate() { return {}; }
    virtual int32_t Kind() const = 0;
    virtual bool CanSetUpPage() { return false; }
    virtual bool HasHeadersFooters() { return false; }
    virtual bool SetUpPage() { return false; }
    virtual void GetDestination(std::string& out) { out.clear(); }
    virtual int32_t ReadSettings(CIFF_File& /*file*/) { return 0; }
    virtual VPainter* GetMeasuringPainter() { return nullptr; }
    virtual Handle GetPrintRecord() { return nullptr; }
    // Takes the handle.
    virtual void SetPrintRecord(Handle record);
    virtual int16_t IsCancelled() { return 0; }
    virtual int32_t GetPageWidth() { return 0; }
    virtual int32_t WriteSettings(CIFF_File& /*file*/) const { return 0; }

    // An 'Outp' chunk: the kind as a 32-bit integer, then the output's settings.
    int32_t WriteChunk(CIFF_File& file) const;

    CQR_Document* Document() const { return fDocument; }

protected:
    // What a cell of the array shows as text (the values joined by returns).
    static std::string CellText(const CGenValueArray* values);
    // A value as the column shows it on an output line: with the column's format,
    // but a text of a break row (line above 1) without one.
    static std::string FormatCellValue(const VValue* value, const CQR_Column* column, int16_t line);
    // The 0-based position of a column in the document (-1 when it is none of its).
    int32_t ColumnIndexOf(const CQR_Column* column) const;
    // The document's font of a column on an output line (the title font for -1).
    const CQR_FontInfo& ColumnFont(const CQR_Column* column, int16_t line) const;
    // A plain file name is taken in the database's folder.
    static std::string InDatabaseFolder(const std::string& path);
    // Tells the user that a file could not be written and sets OK to 0.
    static void TellWriteFailed(const std::string& path, int error);

    bool fPageOpen = false;

private:
    CQR_Document* fDocument;
};

// The drawing context of a running print job: it draws on the job's printing port
// (the printer's page, or the page the preview records) and makes that port current
// for each call. Colours are 24-bit with red in the low byte.
class CReportPainter {
public:
    explicit CReportPainter(TbPort* port) : fPort(port) {}
    ~CReportPainter();
    // The port of the next page; the page's printer device, when it has one, draws
    // the lines at their real widths.
    void SetPort(TbPort* port);
    TbPort* Port() const { return fPort; }

    void SetFontNumber(int16_t font) { fFont = font; }
    void SetFontSize(int16_t size) { fSize = size; }
    void SetFontStyle(uint8_t style) { fStyle = style; }
    void SetTextColour(uint32_t colour) { fTextColour = colour; }
    // Points: 0.25 and 0.5 give hairline and half-point lines.
    void SetPenWidth(double points) { fPenWidth = points; }
    void SetBorderPen(const CQR_BorderEntry& entry);
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void EraseRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void FrameRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Flags: 1 left, 2 top, 4 right, 8 bottom, 32 inner vertical at the right edge,
    // 64 inner horizontal at the bottom edge.
    void DrawBorders(const CQR_CellBorder& border, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    // The metrics of the font set now.
    QRTextMetrics Metrics();
    int32_t MeasureText(const std::string& text);
    // Wrapped in the rectangle with the alignment (0 left, 1 centred, 2 right), clipped.
    void DrawText(const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y, int32_t width, int32_t height);
    // A toolbox picture handle's bytes drawn into the rectangle.
    void DrawPicture(const std::vector<uint8_t>& picture, int32_t x, int32_t y, int32_t width, int32_t height);
    void DrawPicture(Handle picture, int32_t x, int32_t y, int32_t width, int32_t height);
    // A picture value placed in the rectangle by a cell's picture format, clipped to it.
    void DrawPictureInReportCell(const VValue& picture, int32_t mode, int32_t x, int32_t y, int32_t width,
        int32_t height);
    void PushClip(int32_t x, int32_t y, int32_t width, int32_t height);
    void PopClip();

    // What was drawn (tests and the page's texts): the lines drawn as rectangles of
    // their pen, in port coordinates.
    struct DrawnLine {
        int32_t x, y, width, height;
        double points;
    };
    const std::vector<DrawnLine>& Lines() const { return fLines; }

private:
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Prepare();

    TbPort* fPort;
    VPainter* fDevicePainter = nullptr; // the printer page's device, null in preview
    int16_t fFont = 1, fSize = 12;
    uint8_t fStyle = 0;
    uint32_t fTextColour = 0, fLineColour = 0;
    double fPenWidth = 0.25;
    int32_t fClipDepth = 0;
    std::vector<DrawnLine> fLines;
};

// One print job over the print manager's jobs: the paper and margins of the record
// (thousandths of a centimetre), and the painter of the job once it started.
class CReportPrintSession {
public:
    explicit CReportPrintSession(Handle record);
    ~CReportPrintSession();
    CReportPainter* StartJob(ConstStringPtr title, Handle record);
    void EndJob();
    bool NextPage();
    bool RunPageSetup(Handle record);
    bool RunJobDialog(Handle record);
    void ReadMeasures(Handle record);
    CReportPainter* Painter() const { return fPainter; }
    bool Started() const { return fStarted; }

    int32_t paperWidth = 0, paperHeight = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool landscape = false;

private:
    TbPort* fPort = nullptr;
    bool fStarted = false;
    CReportPainter* fPainter = nullptr;
};

// A buffered cell of the current row.
struct CQR_CellBuffer {
    ~CQR_CellBuffer();
    CGenValueArray* values = nullptr;  // owned
    CQR_Column* column = nullptr;
    int16_t line = 0;
    int32_t x = 0, width = 0;
    bool repeated = false;
    CQR_CellBorder border;
};

// A column strip of a page: the cells of one column drawn one after the other, whose
// bottom line is drawn once when the strip ends.
struct CQR_Strip {
    TbRect rect;
    CQR_CellBorder border;
};

// The printer; the preview is the same output with the process's preview flag up, so
// the print job shows its pages in the preview window.
class CQR_Printer_Output : public CQR_Output {
public:
    CQR_Printer_Output(CQR_Document* document, bool preview, bool askPrintDialog);
    ~CQR_Printer_Output() override;
    bool DoesNotFit(int16_t height) override;
    bool Open() override;
    void Close() override;
    bool OpenPage() override;
    void ClosePage() override;
    void ClearRow() override { fTitleHeight = 0; }
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override;
    void MeasureTitleCell(const VValue* value, CQR_Column* column, int16_t line, int32_t* width,
        int32_t* height) override;
    void EndTitleRow() override;
    void StartRow(int16_t line) override;
    void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated) override;
    void MeasureCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated, int32_t* width,
        int32_t* height) override;
    int32_t GetRowHeight() override { return fRowHeight; }
    void EndRow() override;
    void AddSpace(int32_t points) override { fY += points; }
    int32_t Kind() const override { return kQROutputPrinter; }
    bool CanSetUpPage() override { return true; }
    bool HasHeadersFooters() override { return true; }
    bool SetUpPage() override;
    void GetDestination(std::string& out) override { out = fAskPrintDialog ? "" : "*"; }
    VPainter* GetMeasuringPainter() override;
    Handle GetPrintRecord() override { return fPrintRecord; }
    void SetPrintRecord(Handle record) override;
    int16_t IsCancelled() override;
    int32_t GetPageWidth() override;
    virtual CReportPrintSession* GetPrintSession();
    virtual void OnNewPage() {}

    bool IsPreview() const { return fPreview; }
    bool AsksPrintDialog() const { return fAskPrintDialog; }
    // The content area of a page in port coordinates (x, y, width, height).
    const QRFrame& PageRect() const { return fPage; }
    int32_t Y() const { return fY; }
    int16_t PagesStarted() const { return fPagesStarted; }
    CReportPainter* Painter() const { return fPainter; }
    // The page rectangle of the job measures and the document margins.
    static QRFrame ComputePageRect(const CReportPrintSession& session, int16_t a, int16_t b, int16_t c, int16_t d);
    // The header and footer texts with "#h", "#p" and "#d" replaced (any case).
    static std::string ReplacePageCodes(const std::string& text, int32_t page, const std::string& time,
        const std::string& date);
    // Measures a buffer (painting false) or paints it.
    void PaintCellBuffer(CQR_CellBuffer& cell, bool painting, int32_t* width, int32_t* height);

protected:
    bool fPreview;

private:
    void DrawHeaderOrFooter(bool footer);
    void EndRun();

    CReportPrintSession* fSession = nullptr;
    Handle fPrintRecord = nullptr;
    CReportPainter* fPainter = nullptr;
    std::vector<std::unique_ptr<CQR_CellBuffer>>* fRow = nullptr;
    std::vector<CQR_Strip> fStrips;
    int32_t fY = 0;
    int32_t fRowsOnPage = 0;
    int32_t fRowSpacing = 0;
    int32_t fLastLine = -1000;
    QRFrame fPage;
    int16_t fPagesStarted = 0;
    int16_t fRowHeight = 0;
    int16_t fTitleHeight = 0;
    bool fSameLine = false;
    bool fAskPrintDialog;
    bool fPageOpenFlag = false;
    VPainter* fMeasurer = nullptr;
};

class CQR_PrinterPreviewOutput : public CQR_Printer_Output {
public:
    explicit CQR_PrinterPreviewOutput(CQR_Document* document);
    ~CQR_PrinterPreviewOutput() override;

private:
    uint8_t fSavedPreview = 0;
};

// The line height of a report font on the current port.
int32_t ReportFontLineHeight(const CQR_FontInfo& font);
// The lines of a text in the font broken at a width (width 0 or less: at its
// carriage returns only).
int32_t ReportWrappedLineCount(const CQR_FontInfo& font, const std::string& text, int32_t width);

// The text file: one line per row, the cells separated by the field delimiter and
// the rows ended by the record delimiter (and a line feed after a carriage return).
// The file is written beside the target and takes its place when the run closes.
class CQR_FileOutput : public CQR_Output {
public:
    // A plain name goes into the database's folder; the delimiters come from the
    // process variables "FLDdelimit" and "RECdelimit".
    CQR_FileOutput(CQR_Document* document, std::string path);
    ~CQR_FileOutput() override;
    bool Open() override;
    void Close() override;
    void ClearRow() override { fFieldPending = false; }
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override;
    void EndTitleRow() override { EndLine(); }
    void StartRow(int16_t) override { fFieldPending = false; }
    void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated) override;
    void WriteValueCell(const VValue* value, CQR_Column* column, int16_t line, bool repeated) override;
    void EndRow() override;
    int32_t Kind() const override { return kQROutputFile; }
    void GetDestination(std::string& out) override { out = fPath; }
    int32_t ReadSettings(CIFF_File& file) override;
    int32_t WriteSettings(CIFF_File& file) const override;

    uint8_t fieldDelimiter = 9, recordDelimiter = 13;
    // The file the last run wrote (empty when it wrote none).
    const std::string& WrittenPath() const { return fWritten; }

private:
    void WriteField(const std::string& text);
    void EndLine();

    std::string fPath, fWritten, fTarget;
    std::unique_ptr<class HeldSafeFile> fFile;
    std::string fBuffer;
    int32_t fRowsWritten = 0;
    bool fFieldPending = false;
};

// The values a chart is made of, handed to the graph command at the end of a run:
// (first text array, second text array, real array, graph type).
struct LanguageValue;
using GraphWindowCall = bool (*)(const LanguageValue& first, const LanguageValue& second,
    const LanguageValue& values, int16_t type);

class CQR_Graph_Output : public CQR_Output {
public:
    explicit CQR_Graph_Output(CQR_Document* document);
    ~CQR_Graph_Output() override;
    bool Open() override;
    void Close() override;
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override;
    void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated) override;
    int32_t Kind() const override { return kQROutputGraph; }
    // Tests hand a recording call here.
    void SetGraphWindowCall(GraphWindowCall call) { fShow = call; }

    int32_t SeriesCount() const { return fSeriesCount; }
    int32_t LabelColumn() const { return fLabelColumn; }

private:
    void ClearArrays();
    bool IsSeries(int32_t index) const;

    GraphWindowCall fShow;
    int32_t fSeriesCount = 0;
    int32_t fSeries[8] = {};
    int32_t fLabelColumn = -1;
    bool fReady = false;
    struct Arrays;
    std::unique_ptr<Arrays> fArrays;
    std::string fLabelText;
};

class SylkReport;

// The spreadsheet area: the report as a SYLK text with the columns' formats and
// fonts, stored in a target value or handed to a spreadsheet window.
class CQR_GridbookOutput : public CQR_Output {
public:
    explicit CQR_GridbookOutput(CQR_Document* document, VValue* target = nullptr);
    ~CQR_GridbookOutput() override;
    bool Open() override;
    void Close() override;
    void ClearRow() override;
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override;
    void EndTitleRow() override;
    void StartRow(int16_t line) override;
    void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated) override;
    int32_t Kind() const override { return kQROutputGridbook; }
    // The text of the last run when it had no target (tests read it).
    const std::string& LastText() const { return fLastText; }

private:
    std::unique_ptr<SylkReport> fSylk;
    VValue* fTarget;
    int32_t fRow = 0, fColumn = 0, fLastRow = 0;
    std::string fLastText;
};

// Opens a window with a spreadsheet area holding the SYLK text; nothing without the
// spreadsheet plug-in (number 13000). Whether a window was opened.
bool OpenSpreadsheetWindow(const std::string& text);

// The HTML page: a template whose comment tags mark the title row, the repeated data
// row with its cells, the header and footer texts and the character set.
class CQR_HTML_Output : public CQR_Output {
public:
    CQR_HTML_Output(CQR_Document* document, std::string path);
    ~CQR_HTML_Output() override;
    bool Open() override;
    void Close() override;
    void ClearRow() override { fCurrentRow.clear(); }
    void DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool first, bool last) override;
    void EndTitleRow() override;
    void StartRow(int16_t line) override;
    void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated) override;
    void EndRow() override;
    int32_t Kind() const override { return kQROutputHTML; }
    void SetTemplate(const std::string& text) override { fTemplate = text; }
    std::string GetTemplate() override { return fTemplate; }
    void GetDestination(std::string& out) override { out = fPath; }
    int32_t ReadSettings(CIFF_File& file) override;
    int32_t WriteSettings(CIFF_File& file) const override;
    const std::string& WrittenPath() const { return fWritten; }

    // The template helpers (texts in the system's 8-bit set).
    struct TagMatch {
        size_t position = std::string::npos;
        size_t length = 0;
        int32_t column = 0; // the number after ";", 0 without one
    };
    static TagMatch FindCommentTag(const std::string& text, size_t start, const std::string& tag, bool closing);
    static std::string ExtractBetweenTags(const std::string& text, size_t start, const std::string& tag);
    static void ReplaceHtmlTag(std::string& text, const std::string& tag, const std::string& replacement);
    static void ReplaceHtmlRegion(std::string& text, const std::string& tag, const std::string& replacement);
    static std::string FormatHtmlColour(int32_t colour);
    static std::string EncodeHtmlText(const std::string& text);
    std::string BuildHtmlCell(const std::string& cellTemplate, const std::string& text, const CQR_FontInfo& font) const;

private:
    std::string fTemplate, fRowTemplate, fCellTemplate, fHeaderTemplate, fHeaderCellTemplate;
    std::string fCurrentRow, fHeaderRow, fRows;
    std::string fPath, fWritten;
    int32_t fRowCounter = 0;
};

// The save dialog of an output (file kinds from the list of the program's
// resources), outside the editor dialog's modal state; empty when cancelled.
std::string AskReportFile(const CQR_Document* document, int16_t filterList);

// A new output of the kind read from an open 'Outp' chunk, with its settings; null
// for an unknown kind or a failed read.
CQR_Output* ReadReportOutput(CQR_Document* document, CIFF_File& file);
