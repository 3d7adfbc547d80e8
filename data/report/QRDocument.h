// The Quick Report document: one ad-hoc report over one table. Columns in display
// order, each bound to a data reference, with its titles, fonts, format, widths and
// the stack of break lines below the detail line; the sort list that also gives the
// break levels; header and footer; margins; the kind (list report or cross table);
// and the output a run is sent to.
//
// Line numbers of the per-line operations: -1 the title line, -2 the detail line,
// 1 .. line count a break line, -3 the last break line (0 names none). Font and
// border lookups use the output numbering: 0 title, 1 detail, 2 + k break line k + 1,
// 1000 header, 1001 footer.
//
// Break line k + 1 (k from 0) of every column belongs to level k; level k belongs to
// sort entry n - 1 - k of n entries, so index 0 is the innermost level and index n
// the grand total.
#pragma once

#include "data/report/QRBorders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGenValueArray;
class CQR_Column;
class CQR_Data_Ref;
class CQR_Document;
class CQR_CrossData;
class CQR_DocumentIFFReader;
class CQR_Output;
class VPainter;
class VStream;
class VValue;

// What the document tells the area that shows it. A document without an owner
// tells nobody.
class CQR_DocumentOwner {
public:
    virtual ~CQR_DocumentOwner() = default;
    virtual void DocumentChanged(CQR_Document& document) = 0;
    virtual void DocumentKindChanged(CQR_Document& document, int32_t kind) = 0;
    virtual void DocumentRedraw(CQR_Document& document) = 0;
    // Whether a run may go to an output of the kind.
    virtual bool AcceptsOutput(int32_t /*kind*/) { return true; }
    // The report editor dialog the document sits in; null elsewhere.
    virtual class saisierec* EditorDialog() const { return nullptr; }
    // Around every evaluation of one of the document's formulas (a column's value or
    // type, the sort on it): the owner sets up the process environment the formula
    // runs in and takes it down again.
    virtual void EnterFormulaEnvironment(CQR_Document& /*document*/) {}
    virtual void LeaveFormulaEnvironment(CQR_Document& /*document*/) {}
};

class CQR_FontInfo {
public:
    // Font number 1, size 12, justification 0, style 0, black on no background.
    CQR_FontInfo();
    // A negative third colour is stored as -1.
    CQR_FontInfo(int16_t font, int16_t size, int16_t justification, uint8_t style, int32_t textColor,
        int32_t backColor, int32_t thirdColor);

    // Keeps what both share (a multiple selection): style bits AND-ed, a differing
    // size -1, font -1000 with no name, text colour -1, the others 0x8FFFFFFF.
    void Intersect(const CQR_FontInfo& other);
    bool operator==(const CQR_FontInfo& o) const;

    int32_t textColor = 0;
    int32_t backColor = 0xFFFFFF;  // 0xFFFFFF: none
    int32_t thirdColor = -1;       // -1: none
    int16_t font = 1;
    int16_t size = 12;
    int16_t justification = 0;     // 0 automatic, 1 and 11 centred, -1 and 9 right, 10 left
    uint8_t style = 0;             // 1 bold, 2 italic, 4 underline
    std::string name;
};

// The name of a font number of the font table (empty when it has none).
std::string ReportFontName(int16_t font);

// Justification resolved: 0 left, 1 centred, 2 right.
enum : int16_t { kQRAlignLeft = 0, kQRAlignCentre = 1, kQRAlignRight = 2 };

struct SubtotalAccumulator {
    int32_t count = 0;
    int32_t numericCount = 0;  // the values that were numbers (the others count only)
    double minimum = 1.6e308;
    double maximum;  // the null real
    double sum = 0;
    double sumOfSquares = 0;
    SubtotalAccumulator();
    void Reset() { *this = SubtotalAccumulator(); }
    // A null real (a value that is no number) raises the count only.
    void Add(double value);
    // Takes in what another accumulator holds.
    void Merge(const SubtotalAccumulator& other);
};

// The subtotals of the bits that have a value, in the order sum, average, minimum,
// maximum, count (a text), deviation; time values for a time column (type 11).
CGenValueArray* MakeSubtotalValues(const SubtotalAccumulator& accumulator, uint8_t bits, uint8_t valueType);
// A value as the accumulators take it: numbers as reals, times as seconds, anything
// else the null real (NaN).
double AccumulatedReportReal(const VValue* value);
// A value as a cell shows it: with the format when one is given.
std::string FormatReportValue(const VValue* value, const std::string& format);

// The bits of the subtotals a break line shows.
enum : uint8_t {
    kQRSum = 1, kQRAverage = 2, kQRMinimum = 4, kQRMaximum = 8, kQRCount = 16, kQRDeviation = 32,
};

class CQR_BreakLine {
public:
    std::string text;
    CQR_FontInfo font;
    uint8_t subtotals = 0;
    uint8_t hidden = 0;
    SubtotalAccumulator accumulator;
    int16_t reserved = 0;
    int16_t spacing = 0;  // points added when the level breaks and the line shows nothing
    CQR_CellBorder border;

    // (carriage returns + 1) x font height + 3 with a text; set bits x font height
    // + 3 without; font height + 3 with neither.
    int32_t Height(int32_t fontHeight) const;
    bool ShowsNothing() const { return text.empty() && subtotals == 0; }
};

// The values of one cell handed to an output.
class CGenValueArray {
public:
    CGenValueArray() = default;
    ~CGenValueArray();
    CGenValueArray(const CGenValueArray&) = delete;
    CGenValueArray& operator=(const CGenValueArray&) = delete;
    void Append(VValue* value) { fValues.push_back(value); }  // owned
    int32_t Count() const { return int32_t(fValues.size()); }
    VValue* At(int32_t i) const { return fValues[size_t(i)]; }

private:
    std::vector<VValue*> fValues;
};

class CQR_Column {
    friend class CQR_DocumentIFFReader;

public:
    explicit CQR_Column(CQR_Document* document);
    ~CQR_Column();
    CQR_Column(const CQR_Column&) = delete;
    CQR_Column& operator=(const CQR_Column&) = delete;

    CQR_Data_Ref* Reference() const { return fReference.get(); }
    void SetReference(std::unique_ptr<CQR_Data_Ref> reference);
    // The language value type of the reference (5 without one).
    uint8_t ValueType() const;

    int32_t LineCount() const { return int32_t(breakLines.size()); }
    // The title's height: its lines at the title font's line height, plus 3.
    int16_t TitleHeight() const;
    // The current value (the previous one kept) and whether it changed.
    void TakeValue(VValue* value);
    // The same with the reference's value of the current record, read into the
    // value that held the previous one.
    void LoadValue();
    // The break line of a per-line number (1 .. count, -3 the last), or null.
    CQR_BreakLine* Line(int32_t line);
    // Inserts before `position` (appends past the end) kept line `kept`, which leaves
    // the kept lines, or a blank line when there is no such kept line.
    void InsertLine(int32_t position, int32_t kept);
    // Puts every break line aside.
    void KeepLines();

    // Accepted as the column's type allows: for picture, date and time columns a
    // one-character reference to an item of the type's list; anything for the others.
    bool SetFormat(const std::string& format);
    const std::string& Format() const { return fFormat; }
    // The format, a one-character reference resolved to the list's text, or without
    // resolving turned into its decimal code.
    std::string FormatValue(bool resolve) const;

    // The effective width: the width without automatic width; measured with the
    // painter (the output's measuring painter) otherwise; -1 without a painter.
    int16_t ComputeWidth(VPainter* painter);
    // Before a run: an automatic width measured again, with the texts of the break
    // lines where ComputeWidth measures the subtotal labels; the held values dropped.
    void ResetValues(VPainter* painter);
    void DropValues();

    CQR_CellBorder titleBorder, columnBorder;
    std::string title;
    CQR_FontInfo titleFont, dataFont;
    int32_t x = 0;
    int16_t titleHeight = 0;
    int16_t width = 0;
    int16_t effectiveWidth = -1;
    std::unique_ptr<VValue> currentValue, previousValue;
    uint8_t automaticWidth = 1;
    uint8_t optionA = 0;
    uint8_t repeatValues = 1;
    uint8_t hidden = 0;
    uint8_t changed = 0;
    uint8_t titleHidden = 0, detailHidden = 0;
    uint8_t inSortList = 0;
    std::vector<std::unique_ptr<CQR_BreakLine>> breakLines;
    std::vector<std::unique_ptr<CQR_BreakLine>> keptLines;
    CQR_Document* document;

private:
    int16_t MeasureWidth(VPainter* painter, bool breakTexts);

    std::unique_ptr<CQR_Data_Ref> fReference;
    std::string fFormat;
};

class CQR_Document {
    friend class CQR_DocumentIFFReader;

public:
    enum : int32_t { kListReport = 0, kCrossTable = 1 };

    CQR_Document(CQR_DocumentOwner* owner, int16_t table);
    ~CQR_Document();
    CQR_Document(const CQR_Document&) = delete;
    CQR_Document& operator=(const CQR_Document&) = delete;

    void Reset();
    void SetKind(int32_t kind);
    int32_t Kind() const { return fKind; }

    // The output (owned); a new document has a printer output.
    CQR_Output* Output() const { return fOutput.get(); }
    void SetOutput(std::unique_ptr<CQR_Output> output);

    // ---- columns
    int32_t ColumnCount() const { return int32_t(fColumns.size()); }
    CQR_Column* Column(int32_t n) const;  // 0-based; null out of range
    // A reference made from the text: a field "[Table]Field" or "[Table]Field'Sub",
    // else a formula; null when it does not parse.
    std::unique_ptr<CQR_Data_Ref> MakeReference(const std::string& text, int16_t number);
    // Adds a column at the position (clamped); 0 when the text makes no reference.
    int32_t AddFieldColumn(int32_t position, const std::string& text);
    // The same with a reference already made (null: nothing is added).
    int32_t AddColumn(int32_t position, std::unique_ptr<CQR_Data_Ref> reference);
    int32_t DeleteColumn(int32_t n);
    int32_t MoveColumn(int32_t n, bool right);
    void CopyLineOptions(CQR_Column& column) const;

    // ---- per column (0-based numbers; out of range: nothing, 0)
    int32_t SetColumnTitle(int32_t n, const std::string& title);
    int32_t SetColumnReference(int32_t n, const std::string& text);
    int32_t SetColumnVariable(int32_t n, const std::string& name);
    int32_t SetColumnFormat(int32_t n, const std::string& format);
    int32_t SetColumnWidth(int32_t n, int16_t width);
    int32_t SetColumnRepeatValues(int32_t n, bool on);
    int32_t SetColumnHidden(int32_t n, bool on);
    int32_t SetColumnOptionA(int32_t n, bool on);
    int32_t SetColumnBorder(int32_t n, int32_t outputLine, const CQR_CellBorder& border);
    // Fonts by the output numbering (1000 header, 1001 footer).
    int32_t SetFont(int32_t n, int32_t outputLine, const CQR_FontInfo& font);
    const CQR_FontInfo* GetFont(int32_t n, int32_t outputLine) const;
    const CQR_CellBorder* GetBorder(int32_t n, int32_t outputLine) const;
    // The alignment of a cell of column n on an output line.
    int16_t CellAlignment(int32_t n, int32_t outputLine) const;

    // ---- per line (per-line numbers)
    int32_t SetLineText(int32_t n, int32_t line, const std::string& text);
    int32_t SetLineSubtotals(int32_t n, int32_t line, uint8_t bits);
    int32_t SetLineHidden(int32_t n, int32_t line, bool on);  // n -1: every column
    int32_t SetLineSpacing(int32_t line, int16_t spacing);      // every column
    int32_t DeleteLine(int32_t line);
    int32_t InsertLineAll(int32_t position);
    int16_t LineCount() const { return fLineCount; }

    // ---- sort list
    const std::vector<int16_t>& SortList() const { return fSortList; }
    void SetSortList(const std::vector<int16_t>& entries);

    // ---- header and footer
    int32_t SetHeaderText(bool footer, int32_t part, const std::string& text);
    const std::string& HeaderText(bool footer, int32_t part) const { return fTexts[footer ? 1 : 0][size_t(part)]; }
    int32_t SetHeaderHeight(bool footer, int16_t height);
    int16_t HeaderHeight(bool footer) const { return footer ? fFooterHeight : fHeaderHeight; }

    // ---- the file (".9qr"): 0 or the error of the chunk file or of a chunk
    // The document's bytes: a 4-byte prefix, then the chunk form "REPT".
    int32_t WriteTo(VStream& stream);
    // Reads either form; on failure the document holds what was read up to it.
    int32_t ReadFrom(VStream& stream);
    // Reads the file at the path (or the same name in the database's folder; an empty
    // path: the one chosen in the open dialog); a failed read leaves a reset document,
    // a missing file or a cancelled dialog the document as it was. The file becomes
    // the document's file when it was read.
    int32_t Open(const std::string& path);
    // Writes the whole file or nothing: the old file stays until the new one is done.
    // The path (empty: the document's file) becomes the document's file.
    int32_t Save(const std::string& path = std::string());
    // Reads the document's file again.
    int32_t Revert();
    const std::string& FilePath() const { return fFilePath; }
    // A new report has no file yet.
    void ForgetFile() { fFilePath.clear(); }
    // A change made outside the editing operations (the page set-up).
    int32_t MarkChanged() { return Changed(); }

    // ---- runs
    bool CanRun();
    // Computes the report over the current selection into the output.
    void Run();
    // One run on a new preview output; the document's own output comes back.
    void RunPreview();
    // The table walked: -1 when a column has no reference.
    int16_t ChooseRunTable();
    // The text of a break line with its codes replaced.
    std::string ReplaceBreakCodes(const CQR_BreakLine& line, const CQR_Column& column, const std::string& breakText) const;
    // The values of the cell of a column's break line at a level.
    CGenValueArray* BuildBreakCellValue(const CQR_BreakLine& line, const CQR_Column& column,
        const std::string& breakText) const;
    // The output the current run writes to (the document's, or a preview's).
    CQR_Output* RunOutput() const { return fRunOutput ? fRunOutput : fOutput.get(); }

    // The state a change leaves.
    int32_t ChangeCount() const { return fChangeCount; }
    int32_t StructureChangeCount() const { return fStructureChangeCount; }
    bool IsDirty() const { return fDirty; }
    void ClearDirty() { fDirty = false; }
    int16_t Table() const { return fTable; }
    // The report's table (the caller checks it is one of the structure's).
    void SetTable(int16_t table) { fTable = table; }
    int16_t FormulaCount() const { return fFormulaCount; }
    // The next free formula number.
    int16_t NextFormulaNumber() const;
    // A formula read without a number takes the next free one.
    void NumberReadReference(CQR_Data_Ref& reference);
    CQR_DocumentOwner* Owner() const { return fOwner; }
    // While set, the views do not draw the document.
    bool UpdatesSuppressed() const { return fUpdatesSuppressed; }
    // The current run was stopped (by the user or the output).
    bool RunInterrupted() const { return fRunInterrupted; }

    int16_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    int16_t headerUnits = 0;
    CQR_FontInfo headerFont, footerFont;
    uint8_t withFrame = 1;
    uint8_t askPrintSettings = 1;
    uint8_t running = 0;
    // Formula environments open on the document: the owner sets up only the outermost.
    int16_t formulaEnvironments = 0;
    int32_t headerPictureMode = 1, footerPictureMode = 1;
    // The header's and footer's pictures (empty: none), their first ten 16-bit fields
    // in the machine's order.
    std::vector<uint8_t> headerPicture, footerPicture;
    // The cross table of the last run (null before one).
    const CQR_CrossData* CrossData() const { return fCross.get(); }
    int32_t recordCount = 0;

private:
    // A change: the counts, the dirty flag and the owner.
    int32_t Changed(bool structural = false);
    void TellOwner();

    CQR_DocumentOwner* fOwner;
    std::vector<std::unique_ptr<CQR_Column>> fColumns;
    std::unique_ptr<CQR_Output> fOutput;
    std::vector<int16_t> fSortList;
    std::string fTexts[2][3];
    int32_t fStructureChangeCount = 0;
    int32_t fChangeCount = 0;
    int32_t fKind = kListReport;
    int16_t fHeaderHeight = 25, fFooterHeight = 25;
    int16_t fTable;
    int16_t fLineCount = 1;
    int16_t fFormulaCount = 0;
    bool fDirty = false;
    bool fUpdatesSuppressed = false;

    // The run's parts.
    void ApplySorts(int16_t table);
    void LoadRecordValues();
    int32_t SubRowCount() const;
    void LoadSubRow(int32_t j);
    void AccumulateSubRow();
    bool ProcessBreaks(bool final, bool measuring);
    bool StartListPage();
    bool WriteDetailRow(int32_t j, bool firstRow, bool firstRecord, bool measuring);
    void MeasureList(int16_t table, int32_t n, bool loadRelated);
    void OutputList(int16_t table, int32_t n, bool loadRelated);
    int32_t FooterHeight() const;
    std::string BreakText(int32_t level) const;
    bool LineHasContent(int32_t line) const;

    // The cross table's passes.
    void AccumulateCross(int16_t table, int32_t n, bool loadRelated);
    void MeasureCross();
    bool StartCrossPage();
    void OutputCross();
    bool CrossRowTotalsShown() const;
    bool CrossTotalsRowShown() const;
    void PlaceCrossColumns(int32_t crossColumn);

    std::unique_ptr<CQR_CrossData> fCross;
    std::string fFilePath;
    CQR_Output* fRunOutput = nullptr;
    bool fRunInterrupted = false;
    std::vector<double> fRecordReals;  // the walk's, kept from record to record
    bool fFirstRow = true;
};
