// The scrolling styled-text editors: VTextEditorImp is the interface, VAsiTextEditor
// keeps its text in a styled text-edit record of the toolbox shown by its zone (with a
// one-step undo of text and styles), VRTFTextEditor keeps it in a windowless rich edit
// and reads and writes rich text or its own styled stream.
//
// Style tables cross this interface in the toolbox's in-memory form (toolbox/
// TextEditStyled.h): a 16-bit count and 20-byte runs, native byte order.
#pragma once

#include "framework/views/NativeTextEdit.h"
#include "framework/views/VScroller.h"
#include "toolbox/TextEditStyled.h"

#include <cstdint>
#include <memory>
#include <vector>

class VArrayString;
class VResourceFile;
class VStream;
class VString;

// The limit of the toolbox-based editor's text, in bytes.
inline constexpr int32_t kTextEditorMaxBytes = 32700;

class VTextEditorImp : public VViewScroller {
public:
    VTextEditorImp(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect = nullptr);
    ~VTextEditorImp() override;

    virtual bool GetFlag1() const { return fFlag1; }
    virtual void SetFlag1(bool on);
    virtual bool GetFlag2() const { return fFlag2; }
    virtual void SetFlag2(bool on) { fFlag2 = on; }
    virtual bool GetFlag3() const { return fFlag3; }
    virtual void SetFlag3(bool on) { fFlag3 = on; }
    // The code SetFlag1 sends to the parent when it turns the flag on (0: none).
    void SetNotificationCode(int32_t code) { fNotifyCode = code; }

    // Mac Roman bytes for the whole text or over the selection.
    virtual bool SetText(const void* text, int32_t length, bool whole);
    // 'TEXT', 'styl' (with the 'TEXT' of the id) and 'EHxx'; false and an empty text
    // for another type, a missing or a malformed resource.
    virtual bool LoadFromResource(VResourceFile* file, ResType type, int16_t id, bool whole);
    virtual bool Reserved1(intptr_t, intptr_t) { return false; }
    // A new handle of Mac Roman bytes (the caller frees it); null when none.
    virtual Handle GetTextHandle(bool whole);
    virtual void GetText(VString& value, bool whole);
    virtual void Clear(bool) { }
    virtual int32_t GetTextLength(bool) { return 0; }
    // 0 left, 1 centre, 2 right, 3 justified.
    virtual void SetAlignment(int32_t) { }
    virtual void SetFont(int16_t) { }
    virtual void SetFontSize(int16_t) { }
    virtual void SetBold(bool) { }
    virtual void SetItalic(bool) { }
    virtual void SetUnderline(bool) { }
    virtual void SetOutline(bool) { }
    virtual void SetShadow(bool) { }
    virtual void SetCondensed(bool) { }
    virtual void SetExtended(bool) { }
    virtual void SetPlain() { }
    void SetColorRefFromParts(uint8_t red, uint8_t green, uint8_t blue);
    // The background.
    virtual void SetColorRef(gdi::COLORREF) { }
    void SetColorFromParts(uint8_t red, uint8_t green, uint8_t blue);
    // The text colour of the selection.
    virtual void SetColor(gdi::COLORREF) { }
    void SetFontByName(const VString& name);
    // The look's font of a kind ("MS Sans Serif", 8, plain when the look has none) for
    // the selection: plain, then face, size, bold and italic.
    virtual void SetLookFont(int32_t kind);
    virtual void UpdateStyleCommands() { }
    virtual void GetFontName(VString& value);
    virtual void GetFace(int16_t* face) { *face = 0; }
    virtual void GetFontSize(int16_t* size) { *size = 0; }
    virtual void GetColor(gdi::COLORREF* color) { *color = 0; }
    virtual void SetSelection(int32_t, int32_t) { }
    virtual void GetSelection(int32_t* start, int32_t* end) { *start = *end = 0; }
    virtual void ShowSelection() { }
    void SelectAll() { SetSelection(0, 0x7FFFFFFF); }
    void PlaceCaret(bool atEnd) { SetSelection(atEnd ? 0x7FFFFFFF : 0, atEnd ? 0x7FFFFFFF : 0); }
    void PushSelection();
    void PopSelection();
    // The 0-based position of the string from position, -1 when it is not there.
    virtual int32_t FindAt(int32_t, const VString&, bool) { return -1; }
    // position -1: the selection; count -1: the string's length.
    virtual bool ReplaceSelection(int32_t, int32_t, const VString&) { return false; }
    virtual void EmptyUndo() { }
    virtual void Redo() { }
    virtual void Undo() { }
    virtual bool SetStyles(const void*, int32_t, bool) { return false; }
    virtual Handle GetStyles() { return nullptr; }

    // Changes are told: the count grows and the parent hears kNotifyTextChanged.
    virtual void TellChanged();
    int32_t GetChangeCount() const { return fChanges; }

protected:
    bool fFlag1 = true, fFlag2 = true, fFlag3 = false;
    int32_t fNotifyCode = 0;
    int32_t fChanges = 0;
    std::vector<int32_t> fPushedStarts, fPushedEnds;
};

enum : int32_t { kNotifyTextChanged = -1300 };

class VAsiTextEditor : public VTextEditorImp {
public:
    class VAsiTextZone;

    VAsiTextEditor(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect = nullptr);
    ~VAsiTextEditor() override;

    bool SetText(const void* text, int32_t length, bool whole) override;
    Handle GetTextHandle(bool whole) override;
    void Clear(bool whole) override;
    int32_t GetTextLength(bool whole) override;
    void SetAlignment(int32_t alignment) override;
    void SetFont(int16_t font) override;
    void SetFontSize(int16_t size) override;
    void SetBold(bool on) override { SetFaceBit(1, on); }
    void SetItalic(bool on) override { SetFaceBit(2, on); }
    void SetUnderline(bool on) override { SetFaceBit(4, on); }
    void SetOutline(bool on) override { SetFaceBit(8, on); }
    void SetShadow(bool on) override { SetFaceBit(16, on); }
    void SetCondensed(bool on) override { SetFaceBit(32, on); }
    void SetExtended(bool on) override { SetFaceBit(64, on); }
    void SetPlain() override;
    void SetColorRef(gdi::COLORREF color) override;
    void SetColor(gdi::COLORREF color) override;
    void SetLookFont(int32_t kind) override;
    void UpdateStyleCommands() override;
    void GetFontName(VString& value) override;
    void GetFace(int16_t* face) override;
    void GetFontSize(int16_t* size) override;
    void GetColor(gdi::COLORREF* color) override;
    void SetSelection(int32_t start, int32_t end) override;
    void GetSelection(int32_t* start, int32_t* end) override;
    void ShowSelection() override;
    int32_t FindAt(int32_t position, const VString& text, bool select) override;
    bool ReplaceSelection(int32_t position, int32_t count, const VString& text) override;
    void EmptyUndo() override;
    void Redo() override;
    void Undo() override;
    bool SetStyles(const void* styles, int32_t length, bool asScrap) override;
    Handle GetStyles() override;
    bool CanUndo() const override;

    void GetFontNumber(int16_t* font);
    void ToggleFace(uint8_t bit);
    VAsiTextZone* GetZone() const { return fZone; }
    TbTextEdit* GetRecord() const;

private:
    void SetFaceBit(uint8_t bit, bool on);
    // A style change as one undoable step, then the layout, size, selection and redraw.
    void Restyle(int16_t mode, const TbTextStyle& style);
    VAsiTextZone* fZone = nullptr;
};

class VAsiTextEditor::VAsiTextZone : public VScrolledView {
public:
    VAsiTextZone(VAsiTextEditor* editor, const VRect& rect);
    ~VAsiTextZone() override;

    // Undo: the outermost BeginChange keeps copies of the text and styles (the
    // selection's styles only for a style change); EndChange(commit) makes them the
    // undo state. Undo swaps it with the present, so a second undo redoes.
    bool BeginChange(bool styleOnly);
    void EndChange(bool commit);
    bool CanUndoChange() const;
    void EmptyUndo();
    void UndoChange();
    int32_t GetLength(bool whole) const;
    int32_t LengthWithoutSelection() const;
    int32_t GetEditFlags() const override;
    bool CanPaste(OSType kind) const override { return kind == "TEXT"_os; }
    bool CanUndo() const override { return CanUndoChange(); }
    // The height of the line 5 pixels inside the top (or the bottom); 20 without one.
    int32_t LineHeightAt(bool top);
    void SetBackgroundColor(gdi::COLORREF color);
    gdi::COLORREF GetBackgroundColor() const;
    void ScrollToSelection();
    void UpdateContentSize();

    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    // The text menu of list 540: undo, cut, copy, paste, clear, select all.
    bool RightMouseDown(VClic& click) override;
    void MouseWheel(const VWheelEvent& event) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    void SetActive(bool active) override;
    void IdleAll(int32_t arg) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;

    TbTextEdit* GetRecord() const { return fRecord; }
    // Record coordinates follow the zone's size and scroll position.
    void SyncRects();

private:
    static bool ClickLoop(TbTextEdit* edit, void* context, TbPoint* mouse);
    void AfterEdit();
    void TypeByte(uint8_t byte);

    VAsiTextEditor* fEditor;
    TbTextEdit* fRecord = nullptr;
    int16_t fPendingScrollX = 0, fPendingScrollY = 0;
    bool fExtendBackward = false, fAnchorAtEnd = false;
    uint16_t fBackground[3] { 0xFFFF, 0xFFFF, 0xFFFF };
    int16_t fSavedStart = 0, fSavedEnd = 0;
    bool fUndoEnabled = true;
    bool fRedoSide = false;
    Handle fUndoText = nullptr, fUndoStyles = nullptr;
    Handle fPendingText = nullptr, fPendingStyles = nullptr;
    bool fPendingStyleOnly = false, fUndoStyleOnly = false;
    int32_t fChangeDepth = 0;
    int32_t fPendingStart = 0, fPendingEnd = 0, fUndoStart = 0, fUndoEnd = 0;
    int32_t fAnchor = 0;
};

class VRTFTextEditor : public VTextEditorImp {
public:
    VRTFTextEditor(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect = nullptr);
    ~VRTFTextEditor() override;

    bool SetText(const void* text, int32_t length, bool whole) override;
    Handle GetTextHandle(bool whole) override;
    void GetText(VString& value, bool whole) override;
    void Clear(bool whole) override;
    int32_t GetTextLength(bool whole) override;
    void SetAlignment(int32_t alignment) override;
    void SetFont(int16_t font) override;
    void SetFontSize(int16_t size) override;
    void SetBold(bool on) override;
    void SetItalic(bool on) override;
    void SetUnderline(bool on) override;
    void SetOutline(bool on) override;
    void SetShadow(bool on) override;
    void SetColor(gdi::COLORREF color) override;
    void GetFontName(VString& value) override;
    void GetFace(int16_t* face) override;
    void GetFontSize(int16_t* size) override;
    void GetColor(gdi::COLORREF* color) override;
    void SetSelection(int32_t start, int32_t end) override;
    void GetSelection(int32_t* start, int32_t* end) override;
    void ShowSelection() override;
    int32_t FindAt(int32_t position, const VString& text, bool select) override;
    bool ReplaceSelection(int32_t position, int32_t count, const VString& text) override;
    void EmptyUndo() override;
    void Redo() override;
    void Undo() override;
    bool SetStyles(const void* styles, int32_t length, bool asScrap) override;
    bool CanUndo() const override;

    void Draw(VPainter& painter) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    bool MouseDown(VClic& click) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;

    // Rich text (asRtf) or the editor's own styled stream. ReadFrom answers true when
    // the stream was read; a stream that is not of the form changes nothing.
    bool ReadFrom(VStream* stream, bool asRtf);
    bool WriteTo(VStream* stream, bool asRtf);
    // A UTF-16 string as it is, another through Mac text, into SetText.
    bool SetTextFromString(const VString& text, bool whole);
    void CollectFontNames(VArrayString& names);
    void AddFontName(const VString& name);
    const VArrayString& GetFontNames() const { return *fFontNames; }
    host::TextEngine& Engine() { return fEdit->engine; }
    NativeTextEdit* GetNative() const { return fEdit.get(); }

private:
    gdi::RECT DeviceRect() const;
    void Format(const host::CharFormat& f, uint32_t mask);
    void FormatStyle(bool host::CharFormat::*style, uint32_t mask, bool on);
    void FormatTbFaceBit(uint8_t bit, bool on);
    std::unique_ptr<NativeTextEdit> fEdit;
    std::unique_ptr<VArrayString> fFontNames;
    int32_t fPointsPerInch = 72;
};

// The views' shared offscreen world of the text zones, freed at the framework's end.
void ReleaseTextZoneOffscreen();
// One blink of a record's caret: true when it appeared or went.
bool BlinkRecordCaret(TbTextEdit* record);
// Draws a styled record laid out in frame coordinates (0, 0) .. (width, height) over
// the background through that world, and copies it to the painter's device with the
// frame's (0, 0) at the painter's origin moved by (dx, dy).
void DrawRecordOffscreen(VPainter& painter, TbTextEdit* record, int32_t width, int32_t height, gdi::COLORREF back,
    int32_t dx, int32_t dy);
