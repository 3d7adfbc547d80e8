// The column model of a list box: the column (a cell-view column), its header cell,
// and the style records a column or header owns: font, display format and row colours.
// Each record writes and reads itself as a framework stream and as a chunk of the
// form resource (the writer's byte order; a big-endian form is read swapped). Chunks
// that grew over time are read with optional tails: a later group of fields is read
// only when the chunk holds more data, else the defaults stay. A field that runs past
// the chunk inside a group is the reader's error; the fields read before it stay.
//
// Chunk bodies (texts: 32-bit count, UTF-16 units, a zero unit):
//   "GCLR" even-row colour 32, odd-row colour 32
//   "GFON" style sheet 16, font 16, size 16, style byte, alignment byte, colour 32
//   "GFOR" text format, number format, date, time, picture and boolean-display bytes,
//          true text, false text | check-box title
//   "GHDR" name, header variable, scope byte, title, reserved byte, picture position
//          | picture source byte, picture reference, picture scope byte
//          | help tip 16, tip list 16, tip item 16
//   "GCLM" name, visible byte, width 16, minimum 16, maximum 16, resizable, enterable
//          | entry filter, choice list 16, required list 16, excluded list 16
//          | event-set length 32 (8), the event set, method number 16
//          | numeric display byte
#pragma once

#include "forms/listbox/VGridData.h"
#include "framework/core/VObject.h"
#include "framework/views/VCell.h"
#include "framework/views/VCellView.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VGridColumn;
class VGridControlView;
class VGridTextEditor;
class VGridInputTextBox;
class VGridView;
class VPainter;
class VStream;
class VString;
class VValue;
struct IFFContext;

constexpr OSType kGridColorTag = MakeOSType('G', 'C', 'L', 'R');
constexpr OSType kGridFontTag = MakeOSType('G', 'F', 'O', 'N');
constexpr OSType kGridFormatTag = MakeOSType('G', 'F', 'O', 'R');
constexpr OSType kGridHeaderTag = MakeOSType('G', 'H', 'D', 'R');
constexpr OSType kGridColumnTag = MakeOSType('G', 'C', 'L', 'M');
constexpr OSType kGridChunkTag = MakeOSType('G', 'R', 'I', 'D');

// Font parts.
enum : int32_t {
    kGridFontStyleSheet = 0x01,
    kGridFontNumber = 0x02,
    kGridFontSize = 0x04,
    kGridFontBold = 0x08,
    kGridFontItalic = 0x10,
    kGridFontUnderline = 0x20,
    kGridFontColor = 0x40,
    kGridFontAlignment = 0x80,
    kGridAllParts = -1,
};

// Display-format parts.
enum : int32_t {
    kGridFormatText = 0x001,
    kGridFormatNumber = 0x002,
    kGridFormatDate = 0x004,
    kGridFormatTime = 0x008,
    kGridFormatPicture = 0x010,
    kGridFormatBoolean = 0x020,
    kGridFormatTrue = 0x040,
    kGridFormatFalse = 0x080,
    kGridFormatCheckTitle = 0x100,
};

// Field limits in characters.
enum : int32_t {
    kGridNameLimit = 63,
    kGridFormatTextLimit = 80,
    kGridFilterLimit = 255,
};

class VGridFont : public VObject {
public:
    VGridFont() = default;
    VGridFont(const VGridFont&) = default;
    VGridFont& operator=(const VGridFont&) = default;

    // A style bit is copied alone; the other bits keep their value.
    void CopyParts(const VGridFont& source, int32_t mask);
    bool operator==(const VGridFont& other) const;
    bool operator!=(const VGridFont& other) const { return !(*this == other); }
    // The style sheet's font, size and missing style bits; the parts that changed
    // (0 without a style sheet).
    int32_t MergeStyleSheet();
    void SetFontName(const VString& name);
    void GetFontName(VString& out) const;

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteChunk(IFFContext* context) const;
    int32_t ReadChunk(IFFContext* context);

    // The text in this font through a temporary editor: vertical alignment 0 top,
    // 1 centre, 2 bottom, within the rectangle.
    void DrawText(VPainter& painter, const VString& text, int32_t verticalAlignment, const VRect& rect,
        int32_t options) const;

    int16_t styleSheet = -1;
    int16_t fontNumber = 1;
    int16_t size = 9;
    uint8_t style = 0;      // 1 bold, 2 italic, 4 underline
    int32_t alignment = 0;  // 0 automatic, 1 left, 2 right, 3 centre
    int32_t textColor = -1;
};

class VGridColor : public VObject {
public:
    VGridColor() = default;
    VGridColor(int32_t even, int32_t odd) : evenColor(even), oddColor(odd) { }

    // 1 the even-row colour, 2 the odd-row colour.
    void CopyParts(const VGridColor& source, int32_t mask);
    bool operator==(const VGridColor& other) const
    {
        return evenColor == other.evenColor && oddColor == other.oddColor;
    }
    // Row 1 is odd.
    int32_t ColorOfRow(int32_t row) const { return (row & 1) != 0 ? oddColor : evenColor; }

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteChunk(IFFContext* context) const;
    int32_t ReadChunk(IFFContext* context);

    int32_t evenColor = -2;
    int32_t oddColor = -2;
};

class VGridFormat : public VObject {
public:
    VGridFormat() = default;
    VGridFormat(const VGridFormat& source, int32_t mask) { CopyParts(source, mask); }
    VGridFormat(const VGridFormat&) = default;
    VGridFormat& operator=(const VGridFormat&) = default;

    void CopyParts(const VGridFormat& source, int32_t mask);
    bool operator==(const VGridFormat& other) const;
    // The value in this format in the column's drawing editor (a check box for the
    // boolean and numeric displays that ask for one).
    void DrawCellValue(VGridView& view, VGridColumn& column, VPainter& painter, const VValue& value,
        const VRect& rect, int32_t options) const;

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteChunk(IFFContext* context) const;
    int32_t ReadChunk(IFFContext* context);

    std::u16string textFormat;
    std::u16string numberFormat;
    uint8_t dateFormat = 1;
    uint8_t timeFormat = 1;
    uint8_t pictureFormat = 1;
    uint8_t booleanDisplay = 1;  // 1 as text, 2 as a check box
    std::u16string trueText;
    std::u16string falseText;
    std::u16string checkBoxTitle;
};

// The defaults of every list box of the application (one set, not one per process).
VGridFont& GridDefaultColumnFont();
VGridFont& GridDefaultHeaderFont();
VGridFormat& GridDefaultColumnFormat();
// A form-editor list box replaces both default fonts with its own default font.
void ReplaceGridDefaultFonts(const VGridFont& font);

class VGridColumn;

class VGridHeader : public VCell, public VGridVarObject {
public:
    VGridHeader(VGridColumn* column, const std::u16string& title = {});
    VGridHeader(VGridColumn* column, const VGridHeader& source);
    ~VGridHeader() override;

    // The source's header variable (name and scope), title, effective font, picture
    // source, reference, scope and position, display state and tip; not the name.
    void CopyFrom(const VGridHeader& source);
    void GetEffectiveFont(VGridFont& out) const;
    void SetFont(const VGridFont& font, int32_t mask);
    const VGridFont* GetFont() const { return fFont.get(); }
    // Deletes the font and the cached picture.
    void ClearContents();

    void SetName(const std::u16string& name) { fName = name.substr(0, kGridNameLimit); }
    const std::u16string& GetName() const { return fName; }
    void SetTitle(const std::u16string& title) { fTitle = title.substr(0, kGridNameLimit); }
    const std::u16string& GetTitle() const { return fTitle; }

    // Scope 10 parses the name's prefix.
    void SetHeaderVariableName(const VString& name, int32_t scope);
    // "<>" before an interprocess name.
    void GetHeaderVariableName(VString& out) const;
    // The name as stored, without the interprocess mark.
    const std::u16string& GetStoredHeaderVariable() const { return fHeaderVariable; }
    int32_t GetHeaderVariableScope() const { return fHeaderScope; }
    bool GetHeaderVariableRef(uint8_t* record) const;
    // Writes a numeric header variable; with notify the variable's stamp is taken.
    void SetSortValue(int32_t value, bool notify);
    int32_t GetSortValue() const { return fSortValue; }
    // Takes the header variable's value when it changed; true then.
    bool RefreshSortValue();
    void EnsureVariable() override;

    void SetPictureSource(uint8_t source);
    uint8_t GetPictureSource() const { return fPictureSource; }
    void SetPictureReference(const VString& reference);
    // With the scope of a variable reference (10: the name's prefix tells).
    void SetPictureReference(const VString& reference, int32_t scope);
    const std::u16string& GetPictureReference() const { return fPictureReference; }
    int32_t GetPictureScope() const { return fPictureScope; }
    void SetPicturePosition(uint8_t position) { fPicturePosition = position; }
    uint8_t GetPicturePosition() const { return fPicturePosition; }
    // Stores the tip number; its list and item come from the tips store (none here).
    void SetTipId(int16_t tip);
    int16_t GetTipId() const { return fTip; }
    int16_t GetTipList() const { return fTipList; }
    int16_t GetTipItem() const { return fTipItem; }
    void SetDisplayState(uint8_t state) { fDisplayState = state; }
    uint8_t GetDisplayState() const { return fDisplayState; }
    int32_t GetChangeCount() const { return fChangeCount; }
    VGridColumn* GetColumn() const { return fColumn; }
    void SetColumn(VGridColumn* column) { fColumn = column; }
    // The themed header element, the picture and the title in the rectangle.
    void Draw(VGridView& view, VPainter& painter, int32_t columnIndex, const VRect& rect, bool inactive,
        bool showSort, int32_t options);
    // The header picture (the PICT bytes, header in host order) built at the last drawing.
    Handle GetCachedPicture() const { return fPicture; }

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteChunk(IFFContext* context) const;
    int32_t ReadChunk(IFFContext* context);

private:
    void ParseVariable(std::u16string& name, int32_t& scope, const VString& given, int32_t givenScope);
    bool HeaderVariable(uint8_t* pascal) const;

    VGridColumn* fColumn;
    std::u16string fName;
    std::u16string fHeaderVariable;
    int32_t fHeaderScope = kGridScopeNotGiven;
    std::u16string fTitle;
    std::unique_ptr<VGridFont> fFont;
    uint8_t fPictureSource = 1;
    std::u16string fPictureReference;
    int32_t fPictureScope = kGridScopeNotGiven;
    uint8_t fPicturePosition = 1;
    Handle fPicture = nullptr;
    int16_t fTip = 0, fTipList = 0, fTipItem = 0;
    uint8_t fDisplayState = 0;
    int32_t fChangeCount = 0;
    int32_t fSortValue = 0;
    int64_t fStamp = -1;
};

class VGridColumn : public VCellColumn {
public:
    explicit VGridColumn(int16_t width = 120);
    explicit VGridColumn(const VGridColumn& source);
    ~VGridColumn() override;
    VGridColumn& operator=(const VGridColumn&) = delete;

    // A list-box column is never a default record of the cell view.
    bool IsDefault() override { return false; }

    void CopyFrom(const VGridColumn& source);
    // Deletes the header, font, format, binding, control and choice array.
    void DeleteParts();

    void GetEffectiveFont(VGridFont& out) const;
    void GetEffectiveFormat(VGridFormat& out) const;
    void SetFont(const VGridFont& font, int32_t mask);
    void SetFormat(const VGridFormat& format, int32_t mask);
    const VGridFont* GetFont() const { return fFont.get(); }
    const VGridFormat* GetFormat() const { return fFormat.get(); }

    // Adopts the binding, or (not adopting) copies it when it is a variable binding.
    void SetData(VGridData* data, bool adopt);
    VGridData* GetData() const { return fData.get(); }
    VGridVarData* GetVarData() const;

    void SetShowControls(bool on);
    bool GetShowControls() const { return fShowControls != 0; }
    // With show controls, the control is built again when the bound array's kind or
    // the column's boolean or numeric display is not what it was built for (an array
    // that came to exist, or changed type).
    void RefreshControl();
    // The drop-down's arrow in a cell: 7 x 7 at the bottom right of the cell inset by 2.
    static VRect DropDownRect(const VRect& cell);
    // The check box in a cell: 13 x 13 at the bottom left of the cell inset by 2.
    static VRect CheckBoxRect(const VRect& cell);
    // The column's in-cell control (with show controls), null for none.
    VGridControlView* GetControlView() const { return fControl.get(); }
    void SetChoiceList(int16_t id);
    void SetRequiredList(int16_t id);
    void SetExcludedList(int16_t id) { fExcludedList = id; }
    int16_t GetChoiceList() const { return fChoiceList; }
    int16_t GetRequiredList() const { return fRequiredList; }
    int16_t GetExcludedList() const { return fExcludedList; }
    // Null clears it; copied unless adopted.
    void SetChoiceArray(std::vector<std::u16string>* items, bool adopt);
    const std::vector<std::u16string>* GetChoiceArray() const { return fChoiceArray.get(); }
    // What a drop-down's choice stores: 0 the value chosen, 1 (numeric data) the item's
    // position. Not stored with the form.
    void SetValueMode(uint8_t mode) { fValueMode = mode; }
    uint8_t GetValueMode() const { return fValueMode; }

    bool IsTextEditable();
    // The editor of a cell of the row: a new box (the caller's) in the column's font,
    // the row arrays' style and colour, the column's filter and lists; null unless the
    // column is bound, the row is one of its rows and its cells are edited as text.
    VGridInputTextBox* CreateCellEditor(VGridView& view, int32_t row);
    bool IsEnterableText() { return fEnterable != 0 && IsTextEditable(); }
    bool IsEnterableColumn();
    void EnsureVariables();

    void SetHeader(VGridHeader* header) { SetHeaderCell(header); }
    VGridHeader* GetHeader() const { return static_cast<VGridHeader*>(header); }
    void SetName(const std::u16string& name) { fName = name.substr(0, kGridNameLimit); }
    const std::u16string& GetName() const { return fName; }
    void SetEnterable(bool on);
    bool GetEnterable() const { return fEnterable != 0; }
    void SetEntryFilter(const std::u16string& filter) { fEntryFilter = filter.substr(0, kGridFilterLimit); }
    const std::u16string& GetEntryFilter() const { return fEntryFilter; }
    void SetSaveAsReference(bool on) { fSaveAsReference = on ? 1 : 0; }
    bool GetSaveAsReference() const { return fSaveAsReference != 0; }
    void SetNumericDisplay(uint8_t display) { fNumericDisplay = display; }
    uint8_t GetNumericDisplay() const { return fNumericDisplay; }
    void SetResizable(bool on) { fResizable = on ? 1 : 0; }
    bool GetResizable() const { return fResizable != 0; }
    VGridColor& RowColors() { return fRowColors; }
    const VGridColor& RowColors() const { return fRowColors; }
    void SetStoredVisible(bool on) { fVisible = on ? 1 : 0; }
    bool GetStoredVisible() const { return fVisible != 0; }
    void SetMethodNumber(int16_t number) { fMethodNumber = number; }
    int16_t GetMethodNumber() const { return fMethodNumber; }
    void SetEventSet(uint32_t low, uint32_t high) { fEvents[0] = low, fEvents[1] = high; }
    uint32_t GetEventWord(int32_t i) const { return fEvents[i & 1]; }
    bool IsEventEnabled(int32_t event) const
    {
        return event >= 0 && event < 64 && (fEvents[event / 32] >> (event % 32) & 1) != 0;
    }
    int16_t GetWidthIfShown() const { return visible ? size : int16_t(0); }
    bool IsEditing() const { return fEditing != 0; }
    void SetEditing(bool on) { fEditing = on ? 1 : 0; }

    // State 1: the row is selected.
    void DrawCell(VGridView& view, VPainter& painter, int32_t columnIndex, int32_t row, int32_t x, int32_t y,
        int32_t width, int32_t height, int32_t state, int32_t options);
    void DrawHeader(VGridView& view, VPainter& painter, int32_t columnIndex, int32_t x, int32_t y, int32_t width,
        int32_t height, bool inactive, bool showSort, int32_t options);
    VGridTextEditor* GetDrawingEditor() const { return fDrawingEditor.get(); }

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteChunk(IFFContext* context, int16_t width) const;
    int32_t ReadChunk(IFFContext* context);

private:
    void BuildControl();
    void RebuildDropDown();
    int32_t ControlSignature() const;

    std::u16string fName;
    std::unique_ptr<VGridData> fData;
    uint8_t fEnterable = 1;
    std::u16string fEntryFilter;
    int16_t fChoiceList = -1;
    int16_t fRequiredList = -1;
    std::unique_ptr<std::vector<std::u16string>> fChoiceArray;
    int16_t fExcludedList = -1;
    uint8_t fSaveAsReference = 0;
    uint8_t fNumericDisplay = 1;
    uint8_t fResizable = 1;
    std::unique_ptr<VGridFont> fFont;
    std::unique_ptr<VGridFormat> fFormat;
    VGridColor fRowColors { 0xFFFFFF, 0xFFFFFF };
    std::unique_ptr<VGridControlView> fControl;
    int32_t fControlBuiltFor = -1;  // ControlSignature when the control was built
    uint8_t fVisible = 1;
    uint8_t fShowControls = 0;
    int16_t fMethodNumber = 0;
    uint32_t fEvents[2] = { 0, 0 };
    uint8_t fEditing = 0;
    uint8_t fValueMode = 0;
    std::unique_ptr<VGridTextEditor> fDrawingEditor;
};

// Choice lists by id (-1 none): the texts of the top-level items; the reference of
// the first item whose text equals `text`; the text of the first item with the
// reference. A list that does not load answers nothing found.
void LoadChoiceListItems(int16_t listId, std::vector<std::u16string>& out);
bool FindChoiceItemRef(int16_t listId, const std::u16string& text, int32_t* ref);
bool GetChoiceItemText(int16_t listId, int32_t ref, std::u16string& out);

// The rows a list box shows: every bound column's binding refreshes its row count, and
// the smallest count wins (0 when no column is bound). *changed tells whether any
// binding took a new count.
int32_t RefreshGridRowCount(const std::vector<VGridColumn*>& columns, bool* changed = nullptr);
