// The styled-text engine of the edits: UTF-16 text with character runs and paragraph
// alignments, the selection and caret, multi-level undo, line layout with word wrap
// over the device layer's fonts, drawing into a device, hit testing, and rich text in
// and out. The rich-edit face and the toolbox text-edit face both sit on it.
#pragma once

#include "host/Gdi.h"
#include "host/TextRuns.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

struct CharFormat {
    std::string face = "Arial";
    int32_t twips = 200;            // character height in twentieths of a point
    bool bold = false, italic = false, underline = false, strike = false;
    bool autoColor = true;
    gdi::COLORREF color = 0;
    bool hasBack = false;
    gdi::COLORREF back = 0xFFFFFF;
    uint8_t charset = 0;
    // The toolbox face's own: its font number (-1 none) and the face bits the device
    // fonts do not draw (outline 8, shadow 16, condense 32, extend 64), kept so a style
    // table reads back as it was written.
    int16_t tbFont = -1;
    uint8_t tbFace = 0;
    bool operator==(const CharFormat& o) const
    {
        return face == o.face && twips == o.twips && bold == o.bold && italic == o.italic && tbFont == o.tbFont &&
               tbFace == o.tbFace &&
               underline == o.underline && strike == o.strike && autoColor == o.autoColor &&
               (autoColor || color == o.color) && hasBack == o.hasBack && (!hasBack || back == o.back) &&
               charset == o.charset;
    }
    bool operator!=(const CharFormat& o) const { return !(*this == o); }
};

// Which fields of a CharFormat a change sets.
enum : uint32_t {
    kFmtFace = 1, kFmtSize = 2, kFmtBold = 4, kFmtItalic = 8, kFmtUnderline = 0x10, kFmtStrike = 0x20,
    kFmtColor = 0x40, kFmtBack = 0x80, kFmtCharset = 0x100, kFmtTbFont = 0x200, kFmtTbFace = 0x400,
    kFmtAll = 0x7FF
};

// Paragraph alignments: 0 left, 1 right, 2 centre, 3 justified (justified lays out as left).
enum : uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3 };

struct TextRun {
    int32_t start = 0, length = 0;
    CharFormat format;
};

struct TextLine {
    int32_t start = 0, end = 0; // [start, end) without the paragraph mark
    int32_t next = 0;           // where the following line starts
    int32_t top = 0, height = 0, ascent = 0, width = 0, left = 0;
};

class TextEngine {
public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // ---- Text
    int32_t Length() const { return int32_t(text_.size()); }
    const std::u16string& Text() const { return text_; }
    std::u16string GetRange(int32_t start, int32_t end) const;
    // Replaces the whole text in the insertion format; keepUndo makes it one undo step,
    // else the undo history is cleared.
    void SetText(const std::u16string& text, bool keepUndo);
    // Replaces [start, end) by text, as one undo step. The maximum length cuts what is
    // inserted; the answer is the number of characters inserted (-1 when nothing could
    // change because the text is full and nothing was removed).
    int32_t Replace(int32_t start, int32_t end, const std::u16string& text);
    // The selection replaced by text, the caret after it.
    int32_t ReplaceSelection(const std::u16string& text);

    // ---- Properties
    void SetMaxLength(int32_t n) { maxLength_ = n; }
    int32_t MaxLength() const { return maxLength_; }
    bool readOnly = false, password = false, multiLine = true, wantReturn = false, wordWrap = true;
    bool transparent = false, hideSelection = false, focused = false;
    char16_t passwordChar = u'*';
    gdi::COLORREF backColor = 0xFFFFFF;
    int32_t leftMargin = 1, rightMargin = 1;

    // ---- Selection
    void SetSelection(int32_t start, int32_t end); // end -1: to the end; start -1: none
    int32_t SelStart() const { return selStart_; }
    int32_t SelEnd() const { return selEnd_; }
    bool HasSelection() const { return selStart_ != selEnd_; }

    // ---- Formats
    // The format of the character at index (the insertion format for an empty text).
    CharFormat FormatAt(int32_t index) const;
    CharFormat& InsertionFormat() { return insertion_; }
    // Applies the masked fields to [start, end); start == end sets the insertion format.
    void SetFormat(int32_t start, int32_t end, const CharFormat& format, uint32_t mask);
    // The runs of equal format over the whole text.
    std::vector<TextRun> Runs() const;
    // Alignment of the paragraphs touched by [start, end).
    void SetAlignment(int32_t start, int32_t end, uint8_t alignment);
    uint8_t AlignmentAt(int32_t index) const;
    // 0..3 when every paragraph of [start, end] has one alignment, else 4.
    int32_t AlignmentOfRange(int32_t start, int32_t end) const;

    // ---- Undo
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();
    void ClearUndo();
    // A format-only step for undo, before a style change.
    void PushUndo();

    // ---- Keys: character code and key code as the toolbox event has them. Answers
    // true when the text changed, false for navigation or a refused key; beep is set
    // when a key was refused because the text is full or read-only.
    bool Key(char16_t ch, int32_t keyCode, bool shift, bool command);
    bool beeped = false;

    // ---- Zoom: every character drawn at its size x numerator / denominator (1, 1 is
    // none; a ratio outside 1/64 ... 64 or with a zero is refused).
    bool SetZoom(int32_t numerator, int32_t denominator);
    void GetZoom(int32_t* numerator, int32_t* denominator) const
    {
        *numerator = zoomNum_;
        *denominator = zoomDen_;
    }

    // ---- Layout and drawing, in the device's coordinates of the view rectangle.
    void SetView(const gdi::RECT& rect);
    const gdi::RECT& View() const { return view_; }
    void Layout();
    const std::vector<TextLine>& Lines();
    int32_t LineOf(int32_t index);
    void SetScroll(int32_t y) { scrollY_ = y < 0 ? 0 : y; }
    int32_t Scroll() const { return scrollY_; }
    // Lines that do not wrap scroll sideways too, by this many pixels.
    void SetScrollX(int32_t x) { scrollX_ = x < 0 ? 0 : x; }
    int32_t ScrollX() const { return scrollX_; }
    // Scrolls so that the caret's line (and, on lines that do not wrap, the caret
    // itself) is in view.
    void ScrollToCaret();
    // The height the text needs at the view's width.
    int32_t NaturalHeight();
    int32_t CharFromPoint(int32_t x, int32_t y);
    gdi::POINT PointFromChar(int32_t index);
    void Draw(gdi::HDC dc);
    // A click at a device point: places the caret (extend: grows the selection from the
    // anchor); clicks 2 select a word.
    void Click(int32_t x, int32_t y, bool extend, int32_t clicks);
    void DragTo(int32_t x, int32_t y);
    bool caretOn = true;

    // ---- Links: the URL-like word at index (a scheme and ':' or "www." start it;
    // spaces, quotes and brackets end it). False when there is none.
    bool LinkAt(int32_t index, int32_t* start, int32_t* end) const;

    // ---- Rich text
    std::string WriteRtf(int32_t start = 0, int32_t end = -1) const;
    // Reads a rich-text stream over the selection (selectionOnly) or the whole text;
    // false for text that is not rich text, nothing changed then.
    bool ReadRtf(const std::string& rtf, bool selectionOnly);

private:
    using FormatRuns = std::vector<TextRuns<int32_t>::Run>;
    using AlignRuns = std::vector<TextRuns<uint8_t>::Run>;
    // What [start, start + length) of the text, as it stands when the piece is applied,
    // goes back to: its characters (for a text edit) and their format and alignment
    // runs. A style piece keeps the length and holds only the runs.
    struct Piece {
        int32_t start = 0, length = 0;
        bool hasText = false;
        std::u16string text;
        FormatRuns formats;
        AlignRuns aligns;
    };
    // One undo or redo step: its pieces go back from the last to the first.
    struct Step {
        std::vector<Piece> pieces;
        int32_t selStart = 0, selEnd = 0;
    };
    // The piece that gives [start, end) back once it has become length characters.
    Piece Capture(int32_t start, int32_t end, int32_t length, bool withText) const;
    // Applies a piece and answers the one that undoes it.
    Piece ApplyPiece(const Piece& piece);
    Step ApplyStep(const Step& step);
    void PushStep(Step step);
    // Before a style change of [start, end): its runs join the open style step.
    void CaptureStyles(int32_t start, int32_t end);
    int32_t FormatIndex(const CharFormat& f);
    // Everything is laid out again at the next layout.
    void Invalidate()
    {
        layoutValid_ = false;
        dirty_ = false;
    }
    // [start, end) of the text became count characters (or changed its style, count
    // end - start): the paragraphs around them are laid out again at the next layout.
    void Touch(int32_t start, int32_t end, int32_t count);
    // Lines from index i (a paragraph start) at height y, up to the paragraph start
    // stop (or the end of the text).
    void LayoutRange(int32_t i, int32_t stop, int32_t y, std::vector<TextLine>& out);
    bool Wraps() const { return wordWrap && multiLine; }
    gdi::HFONT FontFor(int32_t formatIndex);
    int32_t ParagraphStart(int32_t index) const;
    int32_t ParagraphEnd(int32_t index) const;
    // The nearest index that does not split a surrogate pair, forward or back.
    int32_t Boundary(int32_t index, bool forward) const;
    int32_t NextChar(int32_t index) const;
    int32_t PreviousChar(int32_t index) const;
    void ReplaceRaw(int32_t start, int32_t end, const std::u16string& text, const FormatRuns* formats,
        const AlignRuns* aligns);
    int32_t MeasureSpan(gdi::HDC dc, int32_t start, int32_t end);
    // The first line whose bottom is below the content height y.
    size_t LineAtHeight(int32_t y);

    std::u16string text_;
    TextRuns<int32_t> fmt_;    // the format of each character, an index into formats_
    TextRuns<uint8_t> align_;  // the alignment of each character's paragraph
    std::vector<CharFormat> formats_;
    std::vector<gdi::HFONT> fonts_;
    CharFormat insertion_;
    uint8_t insertionAlign_ = kAlignLeft;
    int32_t selStart_ = 0, selEnd_ = 0, anchor_ = 0;
    int32_t maxLength_ = 32767;
    std::deque<Step> undo_, redo_;
    bool styleStepOpen_ = false; // the last undo step was pushed for a style change
    gdi::RECT view_ { 0, 0, 100, 20 };
    std::vector<TextLine> lines_;
    bool layoutValid_ = false;
    // What the lines were laid out for; a change of any lays everything out again.
    struct LayoutKey {
        int32_t width = -1, leftMargin = 0, rightMargin = 0;
        bool multiLine = false, wordWrap = false, password = false;
        char16_t passwordChar = 0;
        bool operator==(const LayoutKey& o) const
        {
            return width == o.width && leftMargin == o.leftMargin && rightMargin == o.rightMargin &&
                multiLine == o.multiLine && wordWrap == o.wordWrap && password == o.password &&
                passwordChar == o.passwordChar;
        }
    };
    LayoutKey CurrentLayoutKey() const;
    LayoutKey layoutKey_;
    // The range changed since the lines were laid out, in the text's present indices,
    // and the change of its length.
    bool dirty_ = false;
    int32_t dirtyLo_ = 0, dirtyHi_ = 0, dirtyDelta_ = 0;
    int32_t scrollY_ = 0, scrollX_ = 0;
    int32_t zoomNum_ = 1, zoomDen_ = 1;
    gdi::HDC measureDc_ = nullptr;
};

// The run table's colours and fonts of a rich-text stream are read into formats; a
// plain word list for the tests of peers.
std::u16string RtfPlainText(const std::string& rtf);

} // namespace host
