// The framework's editable text area: a frame owning one native edit, with the style
// codes of its clients, the change flag, focus and transparency, drawing into painters,
// the clipboard and the spelling bridge's text chunks.
#pragma once

#include "framework/views/NativeTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VString;
class VFrameTextEdit;

// The edit of a control's field: one line, shown, enabled.
inline constexpr uint32_t kFieldEditStyle = 0x40000 | 0x20000;

// Dropped data handed to an edit's client: a copy of the bytes (followed by two zero
// bytes), their count, the kind (1 rich text, 2 UTF-16 text, 3 and 4 ANSI text) and the
// character index at the drop point.
class VFrameTextEditDropInfo {
public:
    int32_t GetPosition() const { return fPosition; }
    void SetPosition(int32_t index) { fPosition = index; }
    void SetData(const void* bytes, int32_t length, int32_t kind);
    const uint8_t* GetData() const { return fData.data(); }
    int32_t GetLength() const { return fLength; }
    int32_t GetKind() const { return fKind; }
    // The data as text; the string is left as it is for another kind.
    void GetText(VString& text) const;

private:
    int32_t fPosition = 0;
    std::vector<uint8_t> fData = std::vector<uint8_t>(2, 0);
    int32_t fLength = 0;
    int32_t fKind = 3;
};

// A client's drop handler: nonzero takes the drop, 0 lets the edit insert it.
using VFrameTextEditDropHandler = int32_t (*)(VFrameTextEdit* edit, VFrameTextEditDropInfo& info, void* data);

class VFrameTextEdit : public VFrame, public VInputFilterFrame {
public:
    VFrameTextEdit(VFrame* parent, uint32_t style, const VRect& bounds, const VPoint* margins = nullptr);
    ~VFrameTextEdit() override;

    // Frame operations.
    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void UpdateWindowOrigin(bool parentScrolled) override;
    void Draw(VPainter& painter) override;
    int32_t KeyDown(const TbEventRecord& key) override;
    bool MouseDown(VClic& click) override;
    // Pops up the edit menu (list 541 of the framework's resources: undo, cut, copy,
    // paste, clear, select all, spelling) at the click and runs the item chosen.
    bool RightMouseDown(VClic& click) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    void Idle(int32_t) override;

    // Text.
    using VFrame::GetText;
    using VFrame::SetText;
    virtual int32_t GetText(VString& value, int32_t start, int32_t end);
    virtual void SetText(const VString& value, bool replaceSelection);
    virtual bool Cut();
    virtual bool Copy();
    virtual bool Paste();
    virtual bool Undo();
    virtual bool CanUndo() { return fNative->engine.CanUndo(); }
    virtual bool Redo();
    virtual bool CanRedo() { return fNative->engine.CanRedo(); }
    virtual void ClearText();
    // The edit commands a control passes on to its editor: 1 undo, 2 redo, 3 cut, 4 copy,
    // 5 paste, 6 clear (the whole text, marked changed), 7 select all; false for others.
    bool RunEditCommand(int32_t code);
    virtual void InsertTextAt(const VString& value, int32_t position);
    void SetTextFromMacBytes(const void* bytes, int32_t length, bool replaceSelection);
    std::u16string GetWholeText() const { return fNative->engine.Text(); }
    void GetWholeText(VString& text) const;
    // Through a control's input filter when it has one, else straight to the edit.
    // A key with the command or control modifier is a shortcut, taken before the
    // filter sees a character.
    void SetFilteredText(VInputFilter* filter, const VString& value);
    void GetFilteredText(VInputFilter* filter, VString& value);
    // The filter's answer for the key (its HandleKey), 0 without a filter.
    int32_t FilteredKeyDown(VInputFilter* filter, const TbEventRecord& key);
    // The filter of the control this edit serves (not owned): pastes go through it.
    void SetInputFilter(VInputFilter* filter) { fFilter = filter; }
    VInputFilter* GetInputFilter() const { return fFilter; }

    // Style codes.
    int32_t HasStyle(uint32_t code) const;
    int32_t SetStyle(uint32_t code, bool on);
    uint32_t GetStyles() const;
    void SetStyles(uint32_t styles);

    // Character formats; scope 0 the whole text, 1 the selection, others nothing.
    int32_t SetFontFace(const char* face, int32_t scope);
    int32_t SetFontByNumber(int16_t number, int32_t scope);
    int32_t SetFontSize(int32_t size, int32_t scope);
    int32_t SetCharSet(uint8_t charset, int32_t scope);
    int32_t SetBold(bool on, int32_t scope);
    int32_t SetItalic(bool on, int32_t scope);
    int32_t SetUnderline(bool on, int32_t scope);
    int32_t SetStrikeOut(bool on, int32_t scope);
    int32_t ClearTextStyles(int32_t) { return 0; }
    int32_t SetTextColorRef(gdi::COLORREF color, int32_t scope);
    int32_t SetTextColor(uint16_t red, uint16_t green, uint16_t blue, int32_t scope);
    int32_t SetAutoTextColor(int32_t scope);
    int32_t SetTextBackColorRef(gdi::COLORREF color, int32_t scope);
    void SetBackColorRef(gdi::COLORREF color);

    // Paragraphs.
    void SetAlignment(int32_t alignment, bool selectionOnly);
    int32_t GetAlignment() const;

    // Draws the text into a painter (its origin moves the rectangle) or, without one,
    // into the current port's device; for printing (highResolution) the rectangle is
    // scaled from 72 to the device's pixels per inch and the text zoomed to match.
    void DrawInto(VPainter* painter, const VRect& source, bool highResolution);
    // The rectangle a cell's text takes within rect: the rect's left and width, the
    // text's height, at the top (vertical alignment 0), centred (1) or at the bottom (2).
    VRect ComputeCellTextRect(const VRect& rect, int32_t verticalAlignment);
    // The text (it becomes the edit's text) drawn within the rectangle, aligned as above.
    void DrawTextInCell(VPainter& painter, const VString& text, int32_t verticalAlignment, const VRect& rect,
        int32_t options);

    // Selection.
    void GetSelection(int32_t* start, int32_t* end) const;
    void SetSelection(int32_t start, int32_t end);
    void SelectAll() { SetSelection(0, -1); }
    int32_t CharFromPoint(int32_t x, int32_t y);
    // The edit's point of the top of a character's cell.
    VPoint PointFromChar(int32_t index);
    int32_t GetLineCount() { return int32_t(fNative->engine.Lines().size()); }
    void GetNaturalSize(int32_t* width, int32_t* height);
    void SetMaxLength(int32_t n) { fNative->engine.SetMaxLength(n); }
    int32_t GetMaxLength() const { return fNative->engine.MaxLength(); }
    void SetMode(int32_t n)
    {
        if (n <= 2)
            fMode = n;
    }
    int32_t GetMode() const { return fMode; }

    // The spelling bridge's view of the text: from start, at most end - start and at
    // most 32,000 characters, cut back after the last sentence mark when it was cut.
    int32_t GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) const;

    // Runs the spelling dialog over the text; a password edit is never checked.
    void CheckSpelling();

    // A click on a link of an edit with links on opens it when it is http, https or
    // mailto (with Control held when the edit asks for it); the URL is handed to the
    // opener as one argument. Answers the URL opened, empty for none.
    std::string OpenLinkAt(int32_t index, bool control);
    using LinkOpener = void (*)(const std::string& url);
    // The default runs "xdg-open" with the URL through the process launcher.
    static void SetLinkOpener(LinkOpener opener);
    void SetLinkNeedsControl(bool on) { fNative->linkNeedsControl = on; }
    bool GetLinkNeedsControl() const { return fNative->linkNeedsControl; }

    // Installs the handler and its datum; answers the previous handler.
    VFrameTextEditDropHandler SetDropHandler(VFrameTextEditDropHandler handler, void* data);
    // Data dropped at a point of the edit (kind 1 ANSI text, 2 rich text, as the drag
    // brings them); true when it was dropped.
    bool DropData(const void* data, int32_t size, int32_t kind, const VPoint& at);

    bool IsChanged() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }
    NativeTextEdit* GetNative() const { return fNative.get(); }

    // The frame as an input filter serves it.
    void FilterGetSelection(int32_t* start, int32_t* end) const override { GetSelection(start, end); }
    void FilterSetSelection(int32_t start, int32_t end) override { SetSelection(start, end); }
    void FilterGetText(VString& value) override { GetText(value, 0, -1); }
    std::u16string FilterWholeText() const override { return GetWholeText(); }
    void FilterSetText(const VString& value, bool replaceSelection) override { SetText(value, replaceSelection); }
    int32_t FilterKeyDown(const TbEventRecord& key) override { return KeyDown(key); }
    void FilterMouseDown(VClic& click) override { MouseDown(click); }
    void FilterSetChanged(bool on) override { SetChanged(on); }

private:
    gdi::RECT DeviceRect() const;
    int32_t Format(const host::CharFormat& f, uint32_t mask, int32_t scope);
    std::unique_ptr<NativeTextEdit> fNative;
    int32_t fSavedTransparent = 0;
    bool fChanged = false;
    int32_t fMode = 0;
    int32_t fAlignmentCache = -1;
    VFrameTextEditDropHandler fDropHandler = nullptr;
    void* fDropData = nullptr;
    VInputFilter* fFilter = nullptr;
    static int32_t OnNativeDrop(void* datum, const host::TextHostDrop& drop);
};

// Turns redrawing off for a scope and gives the outer state back.
class VNoDrawFrameTextEdit {
public:
    explicit VNoDrawFrameTextEdit(VFrameTextEdit* edit);
    ~VNoDrawFrameTextEdit();
    VNoDrawFrameTextEdit(const VNoDrawFrameTextEdit&) = delete;
    VNoDrawFrameTextEdit& operator=(const VNoDrawFrameTextEdit&) = delete;

private:
    VFrameTextEdit* fEdit;
    bool fWasOff = false;
};

// The locator of text drags: the frame under the point when it is a text editor.
class VDropFrameLocatorVFrameTextEdit : public VDropFrameLocator {
public:
    VFrame* FindFrame(intptr_t hwnd, const VPoint& point) override;
};
