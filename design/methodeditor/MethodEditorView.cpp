/*
 * Draws a method's text in a scrolled pane and turns keys, mouse actions, menu commands and drops
 * into edits of an ME_Document that several panes can share. Text, selection and folding live in
 * the document; the pane holds its metrics, caret, drop mark, flash and timers. LayOut supplies
 * the positions used for drawing, measuring and hit-testing, which keeps them in agreement. After
 * acting on the document a handler calls Changed to measure, place the caret and repaint; Idle
 * does so when the selection's change count shows that something else altered it. A drag of
 * selected text is held in one global record, tracked and finished by its source pane.
 */
#include "design/methodeditor/MethodEditorView.h"

#include "app/ProcessDragRecord.h"
#include "app/ProcessTable.h"
#include "forms/entry/Frame7Q.h"

#include "design/debugger/BreakLists.h"
#include "design/debugger/BreakManager.h"
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodFind.h"
#include "design/methodeditor/MethodStyles.h"
#include "design/methodeditor/MethodTipsWindow.h"
#include "framework/windows/VWindow.h"
#include "design/methodeditor/MethodUndo.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "language/code/CommandTips.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodScanner.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VScrap.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/code/CodeDescriptors.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr char16_t kCR = 13;

// Length of the marker run starting at i, or 0 for an ordinary character. A run is a unit n from 0
// to 4, n units of content, then n again: 1, 3, 1 has length 3. The closing unit is checked, so a
// stray control character is not taken for a run. The caller must pass an i inside the text.
int32_t RunAt(const std::u16string& text, size_t i)
{
    const char16_t n = text[i];
    if (n > 4 || i + n + 1 >= text.size() || text[i + n + 1] != n)
        return 0;
    return int32_t(n) + 2;
}

// Codes below 0x80 are the same in both sets; the table starts at 0x80, so 0x8E is looked up at
// index 14.
char16_t Unicode(uint8_t c) { return c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80]; }

// The break point of a line is made for the method by its name.
class MethodCodeSource : public ACodeSource {
public:
    explicit MethodCodeSource(const ME_Document& d) : fDocument(d) { }
    // By the method's number: a descriptor made by name has no number until it is
    // looked up, and its break would match no line of the method.
    ACodeDesc* CopyCodeDesc() override { return new AProcDesc(fDocument.MethodId(), true); }

private:
    // Held by reference: the source must not outlive the document. MouseDown makes one on the
    // stack just for the call that adds a break point.
    const ME_Document& fDocument;
};

// Every pane alive, for the pane under the mouse at a drop.
std::vector<ME_EditorView*>& LivePanes()
{
    // A local static, so the list exists by the time the first pane registers, whatever the order
    // in which globals are set up.
    static std::vector<ME_EditorView*> panes;
    return panes;
}

// The one drag of a selection under way: its pane, the press's offset, the pane the
// mouse was last over and where.
struct TextDrag {
    // Null means that no drag is under way; the tracking and finishing methods test it before they
    // use the other fields.
    ME_EditorView* source = nullptr;
    int32_t pressOffset = 0;
    // The pane that may be showing a drop mark. It is remembered so that the mark can be removed
    // when the mouse goes elsewhere or the drag ends.
    ME_EditorView* over = nullptr;
    int32_t lastX = 0, lastY = 0;
    // Scrolling at an edge: the next step's time and the delay, shrinking per step.
    uint32_t nextScroll = 0;
    // Assigning a fresh TextDrag restores this along with the rest, so each drag begins at the
    // slow scrolling rate.
    int32_t scrollDelay = kTextDragFirstScrollDelay;
};
TextDrag gTextDrag;

constexpr uint16_t kMouseUpMask = uint16_t(1u << kEventMouseUp);

void SetMouseCursor(int32_t id)
{
    if (gCursor != nullptr)
        gCursor->SetCursor(id);
}

} // namespace

// Registers in two places: with the document, whose first pane becomes its main one, and in the
// list of live panes used to find a drop's target. The destructor has to undo both.
ME_EditorView::ME_EditorView(VFrame* parent, ME_Document* document) : VScrolledView(parent), fDocument(document)
{
    SetFocusable(true);
    SetWidthFollowsFrame(true);
    SetCursorId(1);
    fDocument->AddPane(this);
    LivePanes().push_back(this);
}

// Clears each outside reference to this pane: the type-ahead window, the live list, the drag
// record and the document.
ME_EditorView::~ME_EditorView()
{
    // The type-ahead window is closed outright only while the pane's own window is still there and
    // not closing. During a teardown it is just made to forget the pane.
    if (ME_TipsWindow* tips = ME_TipsWindow::Current(); tips && tips->Pane() == this) {
        VWindow* window = GetWindow();
        if (window && !window->IsClosing())
            ME_TipsWindow::CloseCurrent();
        else
            ME_TipsWindow::ForgetPane(this);
    }
    std::vector<ME_EditorView*>& panes = LivePanes();
    panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
    // A drag cannot go on without its source, so the whole record is reset; if the pane was merely
    // the one under the mouse, only that pointer is cleared.
    if (gTextDrag.source == this)
        gTextDrag = TextDrag {};
    if (gTextDrag.over == this)
        gTextDrag.over = nullptr;
    // When the document went first, fDocument no longer points at a live object and must not be
    // called.
    if (!fDocumentGone)
        fDocument->RemovePane(this);
}

// Answers ME_Document::RecomputeWidths. The -1 returned without a painter leaves the line marked
// as unmeasured, so a later pass tries again; a line out of range gives 0.
int32_t ME_EditorView::MeasureLine(int32_t line)
{
    if (line < 0 || line >= fDocument->LineCount())
        return 0;
    VPainter* painter = Painter();
    if (!painter)
        return -1; // measured when a painter can be had
    if (!fMeasured)
        Measure(*painter);
    // Laid out as drawn (styles, tabs; runs take no room), from the indentation.
    const int32_t indent = fDocument->Lines()[size_t(line)].indent * TheSyntaxStyles().indentation;
    const std::vector<Segment> segments = LayOut(*painter, line, indent);
    // Pairs with the Painter call above. Each path that obtained a painter has to release it.
    DonePainter();
    if (segments.empty())
        return indent;
    return int32_t(std::lround(segments.back().x + segments.back().width));
}

// Widths here carry a margin of 100. In a pane 600 wide, a widest line of 520 gives an extent of
// 620 and the pane scrolls sideways; 480 gives 580, which fits. A negative widestLine means the
// width is not known yet. The height counts visible lines, so folding shortens the pane.
void ME_EditorView::ApplyExtent(int32_t widestLine)
{
    const int32_t height = std::max<int32_t>(fDocument->VisibleLineCount() * fLineHeight, 1);
    // A pane wider than every line keeps its width following the frame.
    const bool wide = widestLine >= 0 && widestLine + 100 > GetWidth();
    // Also taken when the pane has stopped following its frame, so that once the long line is gone
    // the -1 can withdraw the fixed width.
    if (wide || !WidthFollowsFrame())
        SetExtent(wide ? widestLine + 100 : -1, height, true, 1);
    else
        SetExtentHeight(height, true, 1);
}

// The constructor already registers the copy with the same document, so both panes show one text
// and one selection. Copying the metrics with fMeasured spares the copy a measurement of its own,
// and without windowCommand its save, print and close commands would do nothing.
VFrame* ME_EditorView::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new ME_EditorView(newParent, fDocument);
    copy->SetPositionAndSize(GetX(), GetY(), GetWidth(), GetHeight(), kInvalNone);
    copy->CopyFrom(newParent, *this, arg);
    copy->windowCommand = windowCommand;
    copy->fLineHeight = fLineHeight;
    copy->fAscent = fAscent;
    copy->fWidth9 = fWidth9;
    copy->fWidthW = fWidthW;
    copy->fMeasured = fMeasured;
    return copy;
}

// ---- Metrics and geometry

void ME_EditorView::Measure(VPainter& painter)
{
    // Sets the font on the painter as well as reading its metrics. The style is cleared first so
    // that the widths of "9" and "W" are those of the plain face; the width of "9" sizes the
    // line-number column.
    const MethodEditorFont font = GetMethodEditorFont();
    painter.SetFontNameAnsi(font.name.c_str());
    painter.SetFontSize(font.size, false);
    painter.ClearStyle();
    // At least 1: LineAtY and the drawing loops step down the pane by this height and would make
    // no progress with 0.
    fLineHeight = std::max(1, painter.GetLineHeight());
    fAscent = painter.GetFontAscent();
    fWidth9 = int32_t(std::lround(painter.GetCharsWidth(u"9", 1, kCharSetUni)));
    fWidthW = int32_t(std::lround(painter.GetCharsWidth(u"W", 1, kCharSetUni)));
    fMeasured = true;
}

int32_t ME_EditorView::NumberWidth() const { return MethodLineNumberWidth(fDocument->LineCount(), fWidth9); }

int32_t ME_EditorView::GutterWidth() const { return MethodGutterWidth(TheSyntaxStyles().showLineNumbers, NumberWidth()); }

// The x of a line's first character at an indentation level, in content coordinates. The gutter
// and the fold column are counted in when the styles show them, so changing those settings moves
// the text.
int32_t ME_EditorView::TextLeft(int32_t level) const
{
    const ME_SyntaxStyles& s = TheSyntaxStyles();
    return MethodTextLeft(s.showLineNumbers, NumberWidth(), s.expandCollapse, level, s.indentation);
}

int32_t ME_EditorView::LineTop(int32_t line) const
{
    int32_t y = 0;
    const VME_LineArray& lines = fDocument->Lines();
    for (int32_t i = 0; i < line && i < int32_t(lines.size()); ++i)
        if (lines[size_t(i)].visible)
            y += fLineHeight;
    return y;
}

// Counterpart of LineTop. A y above the text gives the first visible line and a y below it the
// last visible one, so callers get a usable index even for a click in the empty space under the
// text.
int32_t ME_EditorView::LineAtY(int32_t y) const
{
    const VME_LineArray& lines = fDocument->Lines();
    int32_t top = 0, last = 0;
    for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
        if (!lines[size_t(i)].visible)
            continue;
        last = i;
        if (y < top + fLineHeight)
            return i;
        top += fLineHeight;
    }
    return last;
}

VPainter* ME_EditorView::Painter() { return GetPainter(); }
void ME_EditorView::DonePainter() { ReleasePainter(); }

// Entry -1 stands for plain text: the zeroed colour is black and no face bit is set. Measuring
// code passes colour as false, since colour has no effect on widths while bold and italic do.
void ME_EditorView::UseEntry(VPainter& painter, int entry, bool colour)
{
    RGBColor rgb {};
    uint8_t face = 0;
    if (entry >= 0)
        GetSyntaxStyle(&rgb, entry, &face);
    painter.ClearStyle();
    painter.SetBold(face & 1);
    painter.SetItalic(face & 2);
    painter.SetUnderline(face & 4);
    // Channels of an RGBColor have 16 bits; the high byte is the 8-bit value, so 0xB400 becomes
    // 0xB4.
    if (colour)
        painter.SetTextRGB(uint8_t(rgb.red >> 8), uint8_t(rgb.green >> 8), uint8_t(rgb.blue >> 8));
}

// Cuts a line into segments of one style each, with text offsets and x positions starting from
// left. Marker runs produce no segment and take no width, so offsets can jump between neighbours
// while x stays continuous. A line with nothing to show gives an empty list, which callers must
// allow for.
std::vector<ME_EditorView::Segment> ME_EditorView::LayOut(VPainter& painter, int32_t line, double left)
{
    std::vector<Segment> out;
    int32_t ls, le;
    fDocument->LineRange(line, &ls, &le);
    const std::u16string& text = fDocument->Text();
    // Taken from the line's own text and not from the end that LineRange returns, so that what
    // separates it from the next line is not laid out.
    const int32_t stop = ls + int32_t(fDocument->LineText(line).size());
    int entry = -1;
    UseEntry(painter, entry, false);
    double x = left;
    int32_t from = -1;
    // Closes the open stretch of text, if there is one, and moves x past it. It has to run before
    // entry or the painter's style changes, because it measures with the style now set and stores
    // the entry now current.
    auto flush = [&](int32_t to) {
        if (from < 0 || to <= from)
            return;
        const double w = painter.GetCharsWidth(text.data() + from, to - from, kCharSetUni);
        out.push_back({ from, to, x, w, entry, false });
        x += w;
        from = -1;
    };
    for (int32_t i = ls; i < stop;) {
        const int32_t run = RunAt(text, size_t(i));
        if (run > 0) {
            flush(i);
            // A run of kind 1 switches the style, and its second unit is the style number counted
            // from 1: the run 1, 3, 1 selects entry 2. Numbers outside the table and other kinds
            // of run are skipped and leave the style as it was.
            if (text[size_t(i)] == 1 && text[size_t(i) + 1] >= 1 && text[size_t(i) + 1] <= kSyntaxKinds) {
                entry = int(text[size_t(i) + 1]) - 1;
                UseEntry(painter, entry, false);
            }
            i += run;
            continue;
        }
        const char16_t c = text[size_t(i)];
        if (c == 9) {
            flush(i);
            // A tab gets a segment to itself, one space wide. The flag tells the other methods not
            // to measure or draw the tab character itself.
            const double w = painter.GetCharsWidth(u" ", 1, kCharSetUni);
            out.push_back({ i, i + 1, x, w, entry, true });
            x += w;
        } else if (c >= 32) {
            if (from < 0)
                from = i;
        } else {
            // Any other control character ends the segment and has no width of its own.
            flush(i);
        }
        ++i;
    }
    flush(stop);
    // Leaves the painter in the plain style, so the next measurement does not inherit this line's
    // bold or italic.
    UseEntry(painter, -1, false);
    return out;
}

// Text offset nearest to a point in content coordinates. Left of the text gives the first
// segment's start, right of it the line's end. Without a painter the start of the line is
// returned, as no widths can be had.
int32_t ME_EditorView::OffsetAt(int32_t x, int32_t y)
{
    const int32_t line = LineAtY(y);
    int32_t ls, le;
    fDocument->LineRange(line, &ls, &le);
    const int32_t stop = ls + int32_t(fDocument->LineText(line).size());
    VPainter* painter = Painter();
    if (!painter)
        return ls;
    if (!fMeasured)
        Measure(*painter);
    const std::vector<Segment> segments = LayOut(*painter, line, TextLeft(fDocument->Lines()[size_t(line)].indent));
    int32_t best = segments.empty() ? stop : segments.front().from;
    if (!segments.empty() && x >= segments.back().x + segments.back().width)
        best = stop;
    for (const Segment& s : segments) {
        if (x < s.x || x >= s.x + s.width)
            continue;
        UseEntry(*painter, s.entry, false);
        best = s.to;
        for (int32_t k = s.from; k < s.to; ++k) {
            // Widths are taken from the segment's start each time instead of adding up single
            // characters, so they match the segment drawn as one piece. The split is at a
            // character's middle: for one spanning 10 to 18, x = 13 goes before it and x = 15
            // after.
            const double left = s.tab ? 0 : painter->GetCharsWidth(fDocument->Text().data() + s.from, k - s.from, kCharSetUni);
            const double right = s.tab ? s.width : painter->GetCharsWidth(fDocument->Text().data() + s.from, k + 1 - s.from, kCharSetUni);
            if (x < s.x + (left + right) / 2) {
                best = k;
                break;
            }
        }
        UseEntry(*painter, -1, false);
        break;
    }
    DonePainter();
    return best;
}

// Reverse of OffsetAt. Both results are set before a painter is asked for, so without one the
// caller still gets the line's left edge.
void ME_EditorView::PointOf(int32_t offset, int32_t* x, int32_t* y)
{
    const int32_t line = fDocument->LineOfOffset(offset);
    *y = LineTop(line);
    *x = TextLeft(fDocument->Lines()[size_t(line)].indent);
    VPainter* painter = Painter();
    if (!painter)
        return;
    if (!fMeasured)
        Measure(*painter);
    for (const Segment& s : LayOut(*painter, line, *x)) {
        // Each segment that ends at or before the offset pushes x to its right edge. An offset
        // inside a marker run, which no segment covers, ends up at the start of the segment that
        // follows.
        if (offset >= s.to) {
            *x = int32_t(std::lround(s.x + s.width));
            continue;
        }
        if (offset > s.from) {
            UseEntry(*painter, s.entry, false);
            *x = int32_t(std::lround(s.x + (s.tab ? 0 : painter->GetCharsWidth(fDocument->Text().data() + s.from, offset - s.from, kCharSetUni))));
            UseEntry(*painter, -1, false);
        } else {
            *x = int32_t(std::lround(s.x));
        }
        break;
    }
    DonePainter();
}

// ---- Drawing

void ME_EditorView::DrawLine(VPainter& painter, int32_t line, int32_t y)
{
    const ME_LineRecord& record = fDocument->Lines()[size_t(line)];
    const ME_SyntaxStyles& styles = TheSyntaxStyles();
    const int32_t left = TextLeft(record.indent);
    const std::u16string& text = fDocument->Text();
    double end = left;
    for (const Segment& s : LayOut(painter, line, left)) {
        UseEntry(painter, s.entry, true);
        painter.SetTextPosition(s.x, y + fAscent, true);
        if (s.tab)
            painter.DrawChars(u" ", 1, kCharSetUni);
        else
            painter.DrawChars(text.data() + s.from, s.to - s.from, kCharSetUni);
        end = s.x + s.width;
    }
    UseEntry(painter, -1, true);
    // The stored width has 16 bits, so a wider line is recorded as 32767 instead of wrapping to a
    // negative number, which would read as not measured.
    const_cast<ME_LineRecord&>(record).width = int16_t(std::min<double>(end - left, 32767));
    if (!styles.expandCollapse)
        return;
    const int32_t base = TextLeft(0);
    // The guides of the enclosing levels.
    for (int32_t k = record.indent; k >= 1; --k) {
        // One guide for each level the line is inside, 9 left of that level's text. With an
        // indentation of 20 and base 50, level 1 is drawn at 41 and level 2 at 61; odd and even
        // levels differ in tint.
        const int32_t gx = (k - 1) * styles.indentation + base - 9;
        if (k % 2)
            painter.SetLineRGB(200, 200, 230);
        else
            painter.SetLineRGB(220, 220, 220);
        painter.DrawLine(gx, y, gx, y + fLineHeight - 1);
    }
    if (record.header) {
        // The marker: a box with a minus (open) or a plus (collapsed).
        const int32_t mx = left - 11 - 4, my = y + (fLineHeight - 9) / 2;
        painter.SetLineRGB(125, 125, 125);
        painter.SetFillRGB(255, 255, 255);
        painter.FillAndFrameRect(mx, my, 9, 9);
        painter.SetLineRGB(0, 0, 0);
        // The box is 9 wide, so its centre is at offset 4. The horizontal stroke is drawn in both
        // states, and a collapsed header adds the vertical one that turns it into a plus.
        painter.DrawLine(mx + 2, my + 4, mx + 6, my + 4);
        if (!record.expanded)
            painter.DrawLine(mx + 4, my + 2, mx + 4, my + 6);
    }
    // The line before was deeper, so a block ends here: an elbow half a line high joins its guide
    // to this line. The comparison is with the previous line in the text, hidden or not.
    if (line > 0 && fDocument->Lines()[size_t(line) - 1].indent > record.indent) {
        const int32_t cx = left - 9;
        painter.SetLineRGB(160, 160, 160);
        painter.DrawLine(cx, y, cx, y + fLineHeight / 2);
        painter.DrawLine(cx, y + fLineHeight / 2, cx + 3, y + fLineHeight / 2);
    }
}

// Runs after the lines are drawn, so its background covers text that strays into the column.
// firstY and lastY bound the part in view; lines above are stepped over for their height but not
// drawn.
void ME_EditorView::DrawGutter(VPainter& painter, int32_t firstY, int32_t lastY)
{
    const int32_t g = GutterWidth();
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, firstY, g - 1, lastY - firstY);
    painter.SetLineRGB(125, 125, 125);
    painter.DrawLine(g - 2, firstY, g - 2, lastY);
    const VME_LineArray& lines = fDocument->Lines();
    int32_t y = 0;
    for (int32_t i = 0; i < int32_t(lines.size()) && y < lastY; ++i) {
        if (!lines[size_t(i)].visible)
            continue;
        if (y + fLineHeight > firstY) {
            if (TheSyntaxStyles().showLineNumbers) {
                const std::string number = std::to_string(i + 1);
                std::u16string wide(number.begin(), number.end());
                UseEntry(painter, -1, false);
                painter.SetTextRGB(90, 90, 90);
                const double w = painter.GetCharsWidth(wide.data(), int32_t(wide.size()), kCharSetUni);
                // Right-aligned, ending 18 from the gutter's edge, which leaves the strip at g -
                // 12 free for the break point's dot.
                painter.SetTextPosition(g - 4 - w - 14, y + fAscent, true);
                painter.DrawChars(wide.data(), int32_t(wide.size()), kCharSetUni);
            }
            if (fDocument->BreakIdAt(i) != 0) {
                painter.SetFillRGB(200, 0, 0);
                painter.PaintOval(g - 12, y + (fLineHeight - 8) / 2, 8, 8);
            }
        }
        y += fLineHeight;
    }
}

// Paints up to three pieces: the first row from the start rightwards, a block for the full rows
// between, and the last row up to the end. With rows of 15, a start at y 30 and an end at y 75,
// the block begins at 45 and is 30 high.
void ME_EditorView::DrawSelection(VPainter& painter)
{
    const ME_Selection& s = fDocument->Selection();
    if (s.start == s.end)
        return;
    int32_t ax, ay, cx, cy;
    PointOf(s.start, &ax, &ay);
    PointOf(s.end, &cx, &cy);
    const int32_t e = TextLeft(0);
    painter.SetFillRGB(181, 213, 255);
    // Rows are compared by y, so two ends brought to the same y by folding are painted as one
    // piece.
    if (ay == cy) {
        painter.PaintRect(ax, ay, std::max(1, cx - ax), fLineHeight);
        return;
    }
    // The width runs far past the pane on purpose: a selection that continues on the next line is
    // shown to the right edge however wide the pane is.
    painter.PaintRect(ax, ay, 32767, fLineHeight);
    if (cy > ay + fLineHeight)
        painter.PaintRect(e, ay + fLineHeight, 10000, cy - ay - fLineHeight);
    // At least 1 wide, so a selection that ends right at a line's start still shows there.
    painter.PaintRect(e, cy, std::max(1, cx - e), fLineHeight);
}

// Painted back to front: background, selection, bracket flash, text, gutter, drop mark, caret. The
// fills have to precede the text or they would hide it. Coordinates are those of the content, so
// the visible part runs from the scroll position to that plus the pane's height.
void ME_EditorView::Draw(VPainter& painter)
{
    if (!fMeasured)
        Measure(painter);
    const int32_t top = GetScrollY(), bottom = top + GetHeight();
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, top, std::max(GetWidth(), GetExtentWidth()), GetHeight());
    DrawSelection(painter);
    // Even phases show the mark and odd ones hide it, so the countdown from 4 gives shown, hidden,
    // shown, hidden.
    if (fFlashPhase > 0 && fFlashPhase % 2 == 0 && fFlashTo > fFlashFrom) {
        // The opener of the closer just typed, shown and hidden in turn.
        int32_t ax, ay, cx, cy;
        PointOf(fFlashFrom, &ax, &ay);
        PointOf(fFlashTo, &cx, &cy);
        painter.SetFillRGB(255, 214, 112);
        // A span that crosses rows is not painted.
        if (ay == cy)
            painter.PaintRect(ax, ay, std::max(1, cx - ax), fLineHeight);
    }
    const VME_LineArray& lines = fDocument->Lines();
    int32_t y = 0;
    for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
        if (!lines[size_t(i)].visible)
            continue;
        if (y >= bottom)
            break;
        if (y + fLineHeight > top)
            DrawLine(painter, i, y);
        y += fLineHeight;
    }
    DrawGutter(painter, top, bottom);
    if (fDropMark >= 0) {
        // Where a dragged selection would go.
        int32_t mx, my;
        PointOf(fDropMark, &mx, &my);
        painter.SetFillRGB(0, 0, 0);
        painter.PaintRect(mx, my + 1, 2, fLineHeight - 1);
    }
    const ME_Selection& s = fDocument->Selection();
    // A caret is drawn for an empty selection in the focused pane; a range is shown by its
    // highlight instead.
    if (IsFocused() && s.start == s.end && fCaret.enabled && fCaret.shown) {
        painter.SetLineRGB(0, 0, 0);
        painter.PaintRect(fCaret.x, fCaret.y + 1, 1, fCaret.height - 1);
        painter.SetFillRGB(0, 0, 0);
        painter.PaintRect(fCaret.x, fCaret.y + 1, 1, fCaret.height - 1);
    }
}

// To be called after each change to text, selection or folding. It measures new lines, places the
// caret, optionally scrolls to it, restarts the suggestion timer and repaints. Extents are updated
// in all panes of the document, but only this one is repainted: the others notice the new change
// count in their own Idle.
void ME_EditorView::Changed(bool reveal)
{
    // Only the lines not measured yet are measured.
    fDocument->RecomputeWidths(true, true);
    const ME_Selection& s = fDocument->Selection();
    if (fDocument->IsEditable() && s.start == s.end) {
        fCaret.Enable();
        fCaret.shown = true;
        // The caret is shown at once and its next toggle put off by a whole period, so it stays
        // solid while typing or moving.
        fCaret.nextToggle = TbTicksGet() + VSystem::GetCaretTime();
        PointOf(s.start, &fCaret.x, &fCaret.y);
        fCaret.height = fLineHeight;
        if (IsFocused()) {
            // The input method composes at the caret.
            int32_t sx = 0, sy = 0;
            GetScreenOrigin(&sx, &sy);
            const int32_t x = sx + fCaret.x - GetScrollX(), y = sy + fCaret.y - GetScrollY();
            HostDisplaySetTextInputRect(HostRect { x, y, x + 2, y + fLineHeight });
        }
    } else {
        fCaret.Disable();
    }
    if (reveal)
        RevealSelection();
    if (s.changeCount != fSeenChange) {
        // A new selection: the suggestion waits for the typing to rest again.
        fSuggestAt = TbTicksGet() + kSuggestionDelay;
        // Zero means that no suggestion is due, so a tick sum that wraps to exactly 0 is moved on
        // by one.
        if (fSuggestAt == 0)
            fSuggestAt = 1;
    }
    // Marks this selection as dealt with. Without it Idle would call Changed again on each pass.
    fSeenChange = s.changeCount;
    if (IsFocused())
        fDocument->UpdateCommandStates();
    Invalidate(kInvalImmediate);
}

// Scrolls vertically by the least that brings the line of the selection's end into view. With a
// line from 300 to 315 in a view of 310 at scroll 0, delta is 5. The pane does not scroll itself;
// it asks its parent to.
void ME_EditorView::RevealSelection()
{
    const int32_t line = fDocument->LineOfOffset(fDocument->Selection().end);
    const int32_t top = LineTop(line), bottom = top + fLineHeight;
    int32_t delta = 0;
    if (top < GetScrollY())
        delta = top - GetScrollY();
    else if (bottom > GetScrollY() + GetHeight())
        delta = bottom - (GetScrollY() + GetHeight());
    if (delta != 0 && GetParent() != nullptr)
        NotifyParent(this, kNotifyScrollVertical, delta);
}

// ---- Keys

void ME_EditorView::Typed(const std::u16string& text)
{
    fDocument->TypeText(text);
    // Forgets the column that Up and Down aim for, since typing has moved the caret sideways.
    fRememberedX = -1;
    Changed();
}

// Up starts from the selection's beginning and Down from its end, so a range is left on the side
// of the movement. Collapsed lines are stepped over; with no visible line left in that direction
// it beeps and leaves the selection alone.
void ME_EditorView::MoveVertically(int direction, bool extend)
{
    const ME_Selection& s = fDocument->Selection();
    const int32_t from = direction < 0 ? s.start : s.end;
    int32_t line = fDocument->LineOfOffset(from);
    int32_t j = line + direction;
    while (j >= 0 && j < fDocument->LineCount() && !fDocument->Lines()[size_t(j)].visible)
        j += direction;
    if (j < 0 || j >= fDocument->LineCount()) {
        VSystem::Beep();
        return;
    }
    int32_t x, y;
    PointOf(from, &x, &y);
    // The x is kept over a series of vertical moves, so a caret that passed through a short line
    // returns to its former column. KeyDown resets it to -1 at any other key.
    if (fRememberedX < 0)
        fRememberedX = x;
    const int32_t to = OffsetAt(fRememberedX, LineTop(j));
    fDocument->EndTypingRun();
    // The document hands out its selection as const; movement keys and the mouse alter it in place
    // here.
    ME_Selection& sel = const_cast<ME_Selection&>(fDocument->Selection());
    if (extend)
        sel.ExtendTo(to);
    else
        sel.CollapseTo(to);
}

// Returns 0 for a key it has dealt with, even by a beep or by ignoring it, and 1 for one it leaves
// to others. The type-ahead window gets the first say, then the editing keys, then Ctrl shortcuts,
// and what remains is typed.
int32_t ME_EditorView::KeyDown(const TbEventRecord& event)
{
    const int32_t key = EventKeyCode(event);
    const bool ctrl = (event.modifiers & (kModifierCommand | kModifierControl)) != 0;
    const bool shift = (event.modifiers & kModifierShift) != 0;
    // Ctrl takes precedence: when both are held, the key is treated as a Ctrl shortcut and not as
    // an Alt one.
    const bool alt = (event.modifiers & kModifierOption) != 0 && !ctrl;
    const uint8_t byte = uint8_t(event.message & 0xFF);
    StopFlash();
    ME_Selection& sel = const_cast<ME_Selection&>(fDocument->Selection());
    const bool vertical = key == kKeyUp || key == kKeyDown;
    if (!vertical)
        fRememberedX = -1;
    // A line the caret leaves is rendered as the tokeniser writes it.
    const int32_t lineBefore = fDocument->LineOfOffset(sel.start);
    // Does its work in the destructor, so it runs on whichever return ends the key, after the
    // caret has moved. The old line is rewritten only if it still exists and neither end of the
    // selection is on it any more; rewriting a line that still holds the caret would disturb
    // typing there.
    struct LeaveCheck {
        ME_EditorView* v;
        int32_t line;
        ~LeaveCheck()
        {
            ME_Document* d = v->Document();
            const ME_Selection& s = d->Selection();
            if (line < d->LineCount() && d->LineOfOffset(s.start) != line && d->LineOfOffset(s.end) != line) {
                d->ReformatLine(line);
                v->Changed(false);
            }
        }
    };
    if (ME_TipsWindow* tips = ME_TipsWindow::Current(); tips && tips->Pane() == this) {
        // The type-ahead window's own keys; the others go on into the method.
        if (vertical) {
            tips->MoveSelection(key == kKeyUp ? -1 : 1);
            return 0;
        }
        if (key == kKeyEscape) {
            ME_TipsWindow::CloseCurrent();
            return 0;
        }
        if ((key == kKeyTab && !shift) || key == kKeyReturn || key == kKeyEnter) {
            tips->Accept();
            return 0;
        }
        // These keys end a word, so the offered entry is accepted first and the key then goes on
        // to have its usual effect. Any other key makes the list follow what is being typed.
        if (ctrl || byte == '(' || byte == ')' || byte == ':' || byte == ';')
            tips->Accept();
        else
            tips->SetTracking(true);
    }
    const bool moves = vertical || key == kKeyLeft || key == kKeyRight || key == kKeyHome || key == kKeyEnd;
    // Made only for keys that move the caret. Return and the deleting keys are left out, so they
    // do not rewrite the line here.
    std::unique_ptr<LeaveCheck> leave(moves ? new LeaveCheck { this, lineBefore } : nullptr);
    switch (key) {
    case kKeyTab:
        // The word before the caret completed; several candidates go to the window
        // that offers them.
        if (!fDocument->IsEditable() || !MethodTypeAheadOn()) {
            VSystem::Beep();
            return 0;
        }
        HideCommandTip(false);
        // A result of 1 means the word was completed in place, so the pane must be refreshed.
        // Other results leave the text to the window that offers the candidates.
        if (fDocument->CompleteWord() == 1)
            Changed();
        return 0;
    case kKeyEscape: return 0;
    case kKeyF1:
        // The problem of the line (or of the selected text) goes to "vError".
        fDocument->ShowLineProblem(sel.start != sel.end ? fDocument->SelectionWideText()
                                                        : fDocument->LineText(lineBefore));
        return 0;
    // The keypad's Enter tidies the line and checks the syntax; Return, just below, is the one
    // that inserts a line break.
    case kKeyEnter:
        fDocument->ReformatLine(lineBefore);
        fDocument->CheckSyntax();
        Changed();
        return 0;
    case kKeyReturn:
        Typed(std::u16string(1, kCR));
        return 0;
    case kKeyHome:
    case kKeyEnd: {
        int32_t to;
        if (ctrl) {
            to = key == kKeyHome ? 0 : int32_t(fDocument->Text().size());
        } else {
            // Home looks at the line of the selection's start and End at that of its end, which
            // matters when the selection spans several lines.
            const int32_t line = fDocument->LineOfOffset(key == kKeyHome ? sel.start : sel.end);
            int32_t ls, le;
            fDocument->LineRange(line, &ls, &le);
            to = key == kKeyHome ? ls : ls + int32_t(fDocument->LineText(line).size());
        }
        fDocument->EndTypingRun();
        shift ? sel.ExtendTo(to) : sel.CollapseTo(to);
        Changed();
        return 0;
    }
    case kKeyPageUp:
    case kKeyPageDown:
        // Page keys scroll the view and leave the caret where it is.
        NotifyParent(this, kNotifyScrollVertical, (key == kKeyPageUp ? -1 : 1) * GetVerticalPageStep(false));
        return 0;
    case kKeyLeft:
    case kKeyRight:
        fDocument->MoveCaret(key == kKeyLeft ? -1 : 1, ctrl ? 1 : 0, shift);
        Changed();
        return 0;
    case kKeyUp:
    case kKeyDown:
        MoveVertically(key == kKeyUp ? -1 : 1, shift);
        Changed();
        return 0;
    case kKeyBackspace:
    case kKeyDelete:
        fDocument->KeyDelete(key == kKeyDelete);
        Changed();
        return 0;
    default: break;
    }
    // Alt with a digit is taken here and types nothing.
    if (alt && byte >= '0' && byte <= '9' && !shift)
        return 0;
    if (ctrl) {
        // Ctrl+1 to 9 (main row or keypad) paste numbered clipboards 0 to 8; with
        // Shift the selection is stored there.
        int32_t digit = -1;
        // Key codes are tried before the character, because Shift can turn the character of a
        // digit key into a sign. The character comes last, for keys whose code is not a digit.
        // Ctrl+3 gives digit 3 and so clipboard 2.
        if (key >= kKeyPad0 + 1 && key <= kKeyPad0 + 9)
            digit = key - kKeyPad0;
        else if (key >= '1' && key <= '9')
            digit = key - '0';
        else if (byte >= '1' && byte <= '9')
            digit = byte - '0';
        if (digit > 0) {
            if (shift)
                fDocument->StoreNumbered(digit - 1);
            else
                fDocument->PasteNumbered(digit - 1);
            Changed();
            return 0;
        }
        const char letter = ShortcutLetter(event);
        int32_t command = 0;
        switch (letter) {
        case 'a': command = kMethodSelectAllCommand; break;
        case 'z': command = shift ? kMethodRedoCommand : kMethodUndoCommand; break;
        case 'x': command = kMethodCutCommand; break;
        case 'c': command = kMethodCopyCommand; break;
        case 'v': command = kMethodPasteCommand; break;
        case 's': command = kMethodSaveCommand; break;
        // Ctrl+W (File > Close) comes through the menu bar: closing from within the
        // pane's own key handling would delete the pane under it.
        case 'p': command = kMethodPrintCommand; break;
        case 'l': command = kMethodGoToLineCommand; break;
        case 'f': command = kMethodFindCommand; break;
        case 'g': command = shift ? kMethodFindPreviousCommand : kMethodFindNextCommand; break;
        default: break;
        }
        if (command != 0)
            HandleMenuCommand(command, shift);
        // A Ctrl letter without a command is passed on, so a menu shortcut handled elsewhere can
        // still take it.
        return command != 0 ? 0 : 1;
    }
    if (byte == 0 || byte < 32) // control characters are not typed
        return 1;
    // A character outside the Mac set comes with its own unit: it is typed as it is (the
    // save tells when code cannot hold it), never as the "?" that stands for it.
    const char16_t typed = TbEventWideUnit(event) != 0 ? TbEventWideUnit(event) : Unicode(byte);
    Typed(std::u16string(1, typed));
    // Follows Typed because the search for an opener and the end of the marked span both rely on
    // the text and caret as they are after the insertion.
    StartFlash(typed);
    return 0;
}

// Mode 0 turns the flash off, mode 1 marks the opening character alone, and any other mode marks
// everything from the opener to the caret. A character with no matching opener starts nothing.
void ME_EditorView::StartFlash(char16_t typed)
{
    const int32_t mode = BracketFlashMode();
    if (mode == 0)
        return;
    const int32_t opener = fDocument->MatchingOpener(typed);
    if (opener < 0)
        return;
    fFlashFrom = opener;
    fFlashTo = opener;
    // NextPosition moves the end one caret position on from the opener, so the mark covers just
    // that character.
    if (mode == 1)
        fDocument->NextPosition(fFlashTo);
    else
        fFlashTo = fDocument->Selection().start;
    // Four phases of about 15 ticks: shown, hidden, shown, hidden.
    fFlashPhase = 4;
    fFlashNext = TbTicksGet() + 15;
    Invalidate(kInvalImmediate);
}

// Called at the start of key and mouse handling, because fFlashFrom and fFlashTo are plain offsets
// and would point at the wrong text after an edit.
void ME_EditorView::StopFlash()
{
    if (fFlashPhase == 0)
        return;
    fFlashPhase = 0;
    Invalidate(kInvalDeferred);
}

// ---- Mouse

ME_EditorView* ME_EditorView::TextDragSource() { return gTextDrag.source; }

// Finishes the drag under way, if there is one, whichever pane started it. A point that lies over
// no pane ends it without a drop, and the selection then collapses to where the press was.
void ME_EditorView::EndTextDrag(int32_t screenX, int32_t screenY, bool copy)
{
    if (gTextDrag.source)
        gTextDrag.source->FinishTextDrag(screenX, screenY, copy);
}

// Tries the parts of the pane in turn: gutter, fold marker, press inside the selection, and last
// an ordinary selection. It keeps control until the button is released when the press is still
// held, so the drag is followed here and not through later events.
bool ME_EditorView::MouseDown(VClic& click)
{
    // A drag whose release no pane saw (let go over another window) ends undropped.
    EndTextDrag(-32000, -32000, false);
    StopFlash();
    if (!IsFocused())
        RequestFocus();
    const int32_t line = LineAtY(click.y);
    const ME_SyntaxStyles& styles = TheSyntaxStyles();
    // Gutter presses return early and leave the selection untouched. With a break point on the
    // line, a click removes it and Alt edits it; without one, a break point is added, provided the
    // method has a number and a name.
    if (click.x < GutterWidth()) {
        // The gutter: a break point taken away or set on the line.
        if (ABreakManager* breaks = TheBreakManager()) {
            // Alt (without Shift) opens the break point's dialog; a new one is taken
            // back when the dialog is cancelled.
            const bool dialog = click.IsAlt() && !click.IsShift();
            if (const int32_t id = fDocument->BreakIdAt(line); id != 0 && dialog)
                EditBreakpoint(id, true);
            else if (id != 0)
                breaks->RemoveBreakById(id);
            else if (fDocument->MethodId() != 0 && !fDocument->Name().empty()) {
                MethodCodeSource source(*fDocument);
                // Break points count lines from 1, the document from 0.
                const int32_t made = breaks->AddBreak(source, int16_t(line + 1), true);
                if (dialog && made != 0 && !EditBreakpoint(made, true))
                    breaks->RemoveBreakById(made);
            }
            // The gutter draws from the break lines held by the document, so they are read again
            // before the repaint.
            fDocument->ReloadBreakLines();
        }
        Invalidate(kInvalImmediate);
        return true;
    }
    const ME_LineRecord& record = fDocument->Lines()[size_t(line)];
    const int32_t markerLeft = GutterWidth() + record.indent * styles.indentation;
    // Accepts x from 5 to 16 past the left edge of the marker column, a little more than the box
    // itself so that it is easier to hit.
    if (styles.expandCollapse && record.header && click.x > markerLeft + 4 && click.x < markerLeft + 11 + 4 + 2) {
        fDocument->ToggleFold(line, click.IsControl());
        const ME_Selection& s = fDocument->Selection();
        // Folding may have hidden the line with the caret. The caret then goes to the start of the
        // header, as a position inside hidden lines cannot be shown.
        if (!fDocument->Lines()[size_t(fDocument->LineOfOffset(s.start))].visible) {
            int32_t ls, le;
            fDocument->LineRange(line, &ls, &le);
            fDocument->SetSelection(ls, ls);
        }
        Changed(false);
        return true;
    }
    // One click selects by character (0), two by word (1), three or more by line (2). With Shift
    // the previous mode stays, so extending a word selection goes on by words.
    if (!click.IsShift())
        fDragMode = click.GetClickCount() >= 3 ? 2 : click.GetClickCount() == 2 ? 1 : 0;
    const ME_Selection& s = fDocument->Selection();
    int32_t at = OffsetAt(click.x, click.y);
    // Both comparisons are strict: a press exactly at either edge of the selection begins a new
    // selection instead of a drag.
    if (styles.allowDrag && !click.IsShift() && fDragMode == 0 && s.start < at && at < s.end) {
        // A press inside the selection drags it; the release decides.
        fTextWasDropped = false;
        gTextDrag = TextDrag {};
        gTextDrag.source = this;
        gTextDrag.pressOffset = at;
        ContentToScreen(click.x, click.y, &gTextDrag.lastX, &gTextDrag.lastY);
        fDocument->EndTypingRun();
        SetMouseCursor(click.IsControl() ? kMethodDragCopyCursor : kMethodDragMoveCursor);
        // A press still held is followed here until its release; one already let go
        // is finished by the release's own event.
        TbEventRecord up {};
        if (MouseStillDown()) {
            int32_t x = gTextDrag.lastX, y = gTextDrag.lastY;
            do {
                HostInputGetPointer(x, y);
                // Repeated positions are skipped, so a mouse at rest causes no tracking calls. The
                // loop also ends if something else finished the drag meanwhile; FinishTextDrag
                // then returns without effect.
                if (x != gTextDrag.lastX || y != gTextDrag.lastY)
                    TrackTextDrag(x, y, VSystem::IsControlKeyDown());
            } while (gTextDrag.source == this && MouseStillDown());
            // The release is where its queued event says (the last moves come with it).
            if (TbEventAvailable(kMouseUpMask, &up))
                x = up.where.h, y = up.where.v;
            else
                HostInputGetPointer(x, y);
            FinishTextDrag(x, y, VSystem::IsControlKeyDown());
        } else if (TbEventAvailable(kMouseUpMask, &up)) {
            // Let go before the press was served: the queued release says where.
            FinishTextDrag(up.where.h, up.where.v, (up.modifiers & (kModifierCommand | kModifierControl)) != 0);
        }
        return true;
    }
    if (s.start == s.end && fDocument->LineOfOffset(at) != fDocument->LineOfOffset(s.start)) {
        // Leaving a line renders it; the click's offset is taken again after.
        fDocument->ReformatLine(fDocument->LineOfOffset(s.start));
        at = OffsetAt(click.x, click.y);
    }
    fDocument->EndTypingRun();
    ME_Selection& sel = const_cast<ME_Selection&>(fDocument->Selection());
    int32_t a = at, b = at;
    // a and b become the bounds of the unit under the mouse: a word, a line, or, by character, the
    // same offset twice.
    if (fDragMode == 1) {
        fDocument->WordStartBefore(a, true);
        fDocument->WordEndAfter(b, true);
    } else if (fDragMode == 2) {
        const int32_t l = fDocument->LineOfOffset(at);
        fDocument->LineRange(l, &a, &b);
    }
    if (click.IsShift()) {
        // Extends to the far side of the unit as seen from the anchor. With the anchor at 20, a
        // click in the word 10 to 15 extends to 10, and one in the word 28 to 33 extends to 33.
        sel.ExtendTo(at < sel.anchorStart ? a : b);
    } else {
        sel.SetRange(a, b);
    }
    fRememberedX = -1;
    fNextDragStep = 0;
    Changed(false);
    // A press still held extends the selection as the mouse moves, until its release.
    bool held = false;
    while (MouseStillDown()) {
        held = true;
        int32_t x, y;
        GetMouseLocal(&x, &y);
        MouseDragged(VClic(x, y, 0, false, false, false, false, false, 1, 0));
    }
    // The last step at the release itself, whatever the throttle.
    TbEventRecord up {};
    if (held && TbEventAvailable(kMouseUpMask, &up)) {
        int32_t ox = 0, oy = 0;
        GetScreenOrigin(&ox, &oy);
        fNextDragStep = 0;
        // The queued event has screen coordinates; taking off the origin and adding the scroll
        // position turns them into content coordinates.
        MouseDragged(VClic(up.where.h - ox + GetScrollX(), up.where.v - oy + GetScrollY(), 0, false, false, false,
                           false, false, 1, 0));
    }
    return true;
}

// Translates an item number of the context menu into a command. The result 0 also covers
// separators and submenu titles, which RightMouseDown therefore disables.
int32_t ContextMenuCommand(int32_t number)
{
    switch (number) {
    case 1314: return kMethodUndoCommand;
    case 1315: return kMethodRedoCommand;
    case 1316: return kMethodCutCommand;
    case 1317: return kMethodCopyCommand;
    case 1318: return kMethodPasteCommand;
    case 1324: return kMethodToggleCommentCommand;
    case 1326: return kMethodExpandCommand;
    case 1327: return kMethodExpandAllCommand;
    case 1328: return kMethodCollapseAllCommand;
    case 1330: return kMethodSwapLinesCommand;
    case 1331: return kMethodSaveLayoutCommand;
    case 1332: return kMethodSelectAllCommand;
    case 1313: return kMethodPropertiesCommand;
    default: return 0; // the submenus' titles
    }
}

namespace {

// The items of menu 1312 as authored, in order, and their command numbers (0: a
// separator or a submenu's title).
constexpr int16_t kContextItems[] = { 1313, 1314, 1315, 1316, 1317, 1318, 1319, 0, 1324, 1325, 0,
                                      1327, 1328, 0, 1330, 0, 1331, 1332 };

} // namespace

// Builds the clipboards submenu afresh for each click, tracks the pop-up and carries out the
// choice. Commands are found by position, so kContextItems must list the items in the same order
// as the menu resource.
bool ME_EditorView::RightMouseDown(VClic& click)
{
    StopFlash();
    if (!IsFocused())
        RequestFocus();
    TbMenu* menu = TbMenuGetResource(kMethodContextMenu);
    if (!menu)
        return true;
    const int16_t count = int16_t(std::size(kContextItems));
    for (int16_t item = 1; item <= count; ++item) {
        const int32_t command = ContextMenuCommand(kContextItems[item - 1]);
        if (command != 0 && IsCommandEnabled(command))
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
    // The clipboards' submenu: the history (1401 + i), then the numbered ones that
    // hold a text (1450 + j).
    std::vector<int32_t> clipCommands;
    // The text is a Pascal string: \012 is octal for 10, the length of "Clipboards".
    TbMenu* clips = TbMenuNew(kMethodClipboardsSubmenu, reinterpret_cast<const uint8_t*>("\012Clipboards"));
    auto addClip = [&](const std::u16string& shown, int32_t command) {
        if (!clips)
            return;
        std::string text;
        for (char16_t c : shown)
            text += char(MacCharacterOf(c));
        uint8_t item[256] = { uint8_t(std::min<size_t>(text.size(), 255)) };
        std::memcpy(item + 1, text.data(), item[0]);
        // The item is added with a placeholder and then given its real text, because appending
        // interprets certain characters as formatting while setting the text does not.
        TbMenuAppend(clips, reinterpret_cast<const uint8_t*>("\1x"));
        TbMenuItemSetText(clips, TbMenuItemCount(clips), item); // literally: no metacharacters
        // Kept parallel to the submenu's items: entry n - 1 belongs to item n. The separator below
        // adds a 0 for the same reason.
        clipCommands.push_back(command);
    };
    for (int32_t i = 0; i < MethodHistoryCount(); ++i)
        addClip(MethodHistoryEntry(i, true), 1401 + i);
    // Starts as true when there is no history, so the submenu cannot begin with a separator line.
    bool separated = clipCommands.empty();
    for (int32_t j = 0; j < 10; ++j)
        if (!MethodNumberedEntry(j).empty()) {
            if (!separated && clips) {
                TbMenuAppend(clips, reinterpret_cast<const uint8_t*>("\1-"));
                clipCommands.push_back(0);
                separated = true;
            }
            addClip(MethodNumberedEntry(j, true), 1450 + j);
        }
    // The place of item 1319 in kContextItems, counted from 1. The loop above disabled it because
    // it has no command of its own; it is enabled again when there is something to paste and the
    // method can be edited.
    const int16_t clipItem = 7;
    TbMenuItemSetKey(menu, clipItem, kTbMenuKeySubmenu);
    // A Toolbox submenu is attached through the item's mark, which holds the submenu's number. The
    // mark is one byte, so that number has to fit in it.
    TbMenuItemSetMark(menu, clipItem, uint8_t(kMethodClipboardsSubmenu));
    if (!clipCommands.empty() && fDocument->IsEditable())
        TbMenuItemEnable(menu, clipItem);
    if (clips)
        TbMenuInsertSubmenu(clips);
    int32_t sx = 0, sy = 0;
    GetScreenOrigin(&sx, &sy);
    const int32_t gx = sx + click.x - GetScrollX(), gy = sy + click.y - GetScrollY();
    // On a screen the pop-up is tracked there; a test's script answers it otherwise.
    const int32_t chosen = TbMenuPopUpTrack(menu, int16_t(gy), int16_t(gx), 1);
    if (clips) {
        // Taken out of the menu list before it is disposed of, or the list would keep a pointer to
        // a menu that is gone.
        TbMenuRemove(kMethodClipboardsSubmenu);
        TbMenuDispose(clips);
    }
    TbMenuDispose(menu);
    // The result packs the menu's number in the high 16 bits and the item in the low 16. If
    // nothing was chosen, neither menu matches and the method returns without acting.
    const int16_t from = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    if (from == kMethodClipboardsSubmenu) {
        const int32_t command = item >= 1 && size_t(item) <= clipCommands.size() ? clipCommands[size_t(item) - 1] : 0;
        // The numbered range is tested first, as its commands are also above 1401: 1452 is
        // numbered clipboard 2, and 1403 is history entry 2.
        if (command >= 1450)
            fDocument->PasteNumbered(command - 1450);
        else if (command >= 1401)
            fDocument->PasteHistory(command - 1401);
        if (command != 0)
            Changed();
        return true;
    }
    if (from != kMethodContextMenu || item < 1 || item > count)
        return true;
    if (const int32_t command = ContextMenuCommand(kContextItems[item - 1]))
        HandleMenuCommand(command, false);
    return true;
}

// Serves both kinds of drag. While selected text is being dragged it only passes the position on;
// otherwise it extends the selection by the unit chosen at the press.
void ME_EditorView::MouseDragged(const VClic& click)
{
    if (gTextDrag.source == this) {
        int32_t sx, sy;
        ContentToScreen(click.x, click.y, &sx, &sy);
        TrackTextDrag(sx, sy, click.IsControl());
        return;
    }
    // At most a step every 4 ticks; a step that comes sooner waits for the next.
    if (DragThrottleWait(TbTicksGet(), fNextDragStep) > 0)
        return;
    const int32_t at = OffsetAt(click.x, click.y);
    ME_Selection& sel = const_cast<ME_Selection&>(fDocument->Selection());
    int32_t a = at, b = at;
    if (fDragMode == 1) {
        fDocument->WordStartBefore(a, true);
        fDocument->WordEndAfter(b, true);
    } else if (fDragMode == 2) {
        fDocument->LineRange(fDocument->LineOfOffset(at), &a, &b);
    }
    // The same rule as for a Shift click in MouseDown, so the anchor's side stays put when the
    // mouse crosses over it.
    sel.ExtendTo(at < sel.anchorStart ? a : b);
    Changed();
}

void ME_EditorView::MouseWheel(const VWheelEvent& event)
{
    const int32_t steps = -event.click.GetWheelCount();
    if (event.horizontal)
        NotifyParent(this, kNotifyScrollHorizontal, steps * 30);
    else
        NotifyParent(this, kNotifyScrollVertical, steps * fLineHeight);
}

// Returns false when no text is being dragged, as an ordinary selection is completed inside
// MouseDown.
bool ME_EditorView::MouseUp(VClic& click)
{
    // The release of a drag lands in the pane under it (this one or another of the
    // window): the drag's own pane drops.
    if (!gTextDrag.source)
        return false;
    int32_t sx, sy;
    ContentToScreen(click.x, click.y, &sx, &sy);
    gTextDrag.source->FinishTextDrag(sx, sy, click.IsControl());
    return true;
}

bool ME_EditorView::IsDraggingText() const { return gTextDrag.source == this; }

// With a pane origin of 100 and a scroll position of 200, content x 250 is at screen x 150.
// OffsetAtScreen applies the reverse.
void ME_EditorView::ContentToScreen(int32_t x, int32_t y, int32_t* screenX, int32_t* screenY) const
{
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    *screenX = ox + x - GetScrollX();
    *screenY = oy + y - GetScrollY();
}

// Pane under a screen point, or null. The right and bottom edges are exclusive, so adjoining panes
// do not both claim a pixel. Panes that are not shown or have lost their document are passed over.
ME_EditorView* ME_EditorView::PaneAtScreen(int32_t screenX, int32_t screenY)
{
    TbWindow* front = nullptr;
    // A Toolbox point has its vertical coordinate first.
    TbWindowFindAtPoint(TbPoint { int16_t(screenY), int16_t(screenX) }, &front);
    for (ME_EditorView* pane : LivePanes()) {
        if (pane->fDocumentGone || !pane->IsShown())
            continue;
        // Only the window in front at the point; a pane of no window is taken as is.
        TbWindow* w = pane->GetToolboxWindow();
        if (front && w && w != front)
            continue;
        int32_t ox = 0, oy = 0;
        pane->GetScreenOrigin(&ox, &oy);
        if (screenX >= ox && screenX < ox + pane->GetWidth() && screenY >= oy && screenY < oy + pane->GetHeight())
            return pane;
    }
    return nullptr;
}

int32_t ME_EditorView::OffsetAtScreen(int32_t screenX, int32_t screenY)
{
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    return OffsetAt(screenX - ox + GetScrollX(), screenY - oy + GetScrollY());
}

namespace {

// The drop position over a pane: -1 for none (the method is not editable), -2 inside
// the dragged selection itself.
int32_t DropPositionIn(ME_EditorView* target, ME_EditorView* source, int32_t screenX, int32_t screenY)
{
    if (!target || !target->Document()->IsEditable())
        return -1;
    const int32_t pos = target->OffsetAtScreen(screenX, screenY);
    const ME_Selection& s = source->Document()->Selection();
    // The selection's edges are not counted as inside. A drop there returns the offset itself, and
    // DropText then treats a move as done without changing the text.
    if (target->Document() == source->Document() && pos > s.start && pos < s.end)
        return -2;
    return pos;
}

} // namespace

// ---- Drops of the framework's drags ------------------------------------------------------

namespace {

constexpr const char16_t* kMethodEditorFlavor = u"__METHOD_EDITOR__";
constexpr const char16_t* kObjectFlavor = u"__OBJECT7Q__";
constexpr const char16_t* kScrapFlavor = u"__SCRAP__";

const VDragDropProperties& PaneDragProperties()
{
    // Built once, at the first call, and shared by all panes.
    static const VDragDropProperties table = [] {
        VDragDropProperties t;
        t.AddFlavor(1, 1, kMethodEditorFlavor);
        t.AddFlavor(0, 1, kObjectFlavor);
        t.AddFlavor(0, 1, kScrapFlavor);
        t.SetActions(0xFFFFFFFFu);
        return t;
    }();
    return table;
}

// Whether the drag offers the flavour.
bool Offers(const VDragDropDragger& dragger, const char16_t* flavor)
{
    // The flavours the drag itself carries come first; if it has none, those of the view it
    // started from are asked. With neither, nothing is on offer.
    const VDragDropProperties* offered = dragger.GetFlavors();
    if (offered == nullptr && dragger.GetSource() != nullptr)
        offered = dragger.GetSource()->GetDragProperties();
    return offered != nullptr && offered->GetDragFlags(flavor) != 0;
}

// The drag scrap's text: 'utxt' before 'TEXT'; false when it holds neither.
bool DragText(const VDragDropDragger& dragger, std::u16string& out)
{
    VDragScrap* scrap = const_cast<VDragDropDragger&>(dragger).GetDragScrap();
    out.clear();
    if (Handle h = scrap->GetData("utxt"_os); h && *h) {
        // Two bytes make one unit, so an odd last byte is dropped: 7 bytes give 3 units.
        const int32_t n = TbHandleGetSize(h) / 2;
        out.resize(size_t(n));
        std::memcpy(out.data(), *h, size_t(n) * 2);
        return true;
    }
    if (Handle h = scrap->GetData("TEXT"_os); h && *h) {
        // 'TEXT' holds Mac characters of one byte each, converted one at a time. Handles with no
        // bytes still return true with an empty string, which is why Drop tests for that
        // separately.
        const int32_t n = TbHandleGetSize(h);
        for (int32_t i = 0; i < n; ++i)
            out.push_back(Unicode(uint8_t((*h)[i])));
        return true;
    }
    return false;
}

} // namespace

const VDragDropProperties* ME_EditorView::GetDragProperties() const { return &PaneDragProperties(); }

// Three cases: a selection dragged from another editor pane or this one, a name from a list, and a
// text scrap. The names need both a drag record that ListLineDragAccepted approves and readable
// text. Drop calls this again, so both steps follow the same rules.
bool ME_EditorView::AcceptsDrop(const VDragDropDragger& dragger, const VPoint&)
{
    if (fDocumentGone || !fDocument || !fDocument->IsEditable())
        return false;
    std::u16string text;
    if (Offers(dragger, kMethodEditorFlavor) && dynamic_cast<ME_EditorView*>(dragger.GetSource()))
        return true;
    // An object's name only from the lists that drag their lines towards methods; a
    // form object dragged with the same flavour is no name to type.
    if (Offers(dragger, kObjectFlavor) && !Offers(dragger, kScrapFlavor))
        return ListLineDragAccepted(GetWindow()) && DragText(dragger, text);
    return Offers(dragger, kScrapFlavor) && DragText(dragger, text);
}

void ME_EditorView::Drop(const VDragDropDragger& dragger, const VPoint& point, intptr_t)
{
    if (!AcceptsDrop(dragger, point))
        return;
    // The point is relative to the source's window.
    int32_t screenX = point.x, screenY = point.y;
    if (VFrame* source = dragger.GetSource())
        if (VWindow* window = source->GetWindow()) {
            int32_t ox = 0, oy = 0;
            window->GetScreenOrigin(&ox, &oy);
            screenX += ox;
            screenY += oy;
        }
    auto* sourcePane = dynamic_cast<ME_EditorView*>(dragger.GetSource());
    if (Offers(dragger, kMethodEditorFlavor) && sourcePane) {
        const int32_t pos = DropPositionIn(this, sourcePane, screenX, screenY);
        // Covers both negative results: a method that cannot be edited, and a drop inside the
        // dragged selection.
        if (pos < 0)
            return;
        // Between two documents the text is copied, whatever the key, so the source method keeps
        // it.
        const bool copy = HostInputIsKeyDown(kHostKeyControl) || sourcePane->Document() != fDocument;
        if (fDocument->DropText(sourcePane, pos, copy)) {
            // Set on the pane where the drag started, which may differ from the one receiving the
            // drop.
            sourcePane->fTextWasDropped = true;
            SetFocused();
        }
        return;
    }
    std::u16string text;
    if (!DragText(dragger, text) || text.empty())
        return;
    if (Offers(dragger, kObjectFlavor)) {
        fDocument->DropName(OffsetAtScreen(screenX, screenY), text);
        return;
    }
    // A scrap's text goes in at the selection once the drag is over.
    fPendingDrop = text;
    // Idle picks the text up and pastes it. The separate flag marks it as waiting, and a second
    // drop before then replaces the first.
    fHasPendingDrop = true;
}

// Notes which list a drag of lines comes from, for ListLineDragAccepted to check at the drop.
// There is one record per process, so a new drag overwrites the last. The name is stored as a
// Pascal string and cut to 31 characters.
void RecordListLineDrag(const char* listName, const VWindow* window)
{
    ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    r = ProcessDragRecord {};
    r.sourceContext = const_cast<VWindow*>(window);
    r.dragKind = kListLineDragKind;
    r.source.kind = 1;
    const size_t n = std::min<size_t>(std::strlen(listName), 31);
    r.source.name[0] = uint8_t(n);
    std::memcpy(r.source.name + 1, listName, n);
}

void ForgetListLineDrag() { DragRecordOfProcess(CurrentProcessNumber()) = ProcessDragRecord {}; }

bool ListLineDragAccepted(const VWindow* window)
{
    const ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    if (r.dragKind != kListLineDragKind)
        return false;
    const std::string name(reinterpret_cast<const char*>(r.source.name + 1), std::min<uint8_t>(r.source.name[0], 31));
    // Lists whose names start this way are accepted for a method in any window.
    if (name.rfind("explo_lh_", 0) == 0)
        return true;
    // One of this window's own lists.
    if (name.size() == 12 && name.rfind("me_lh_liste", 0) == 0 && name[11] >= '1' && name[11] <= '8')
        return window != nullptr && r.sourceContext == window;
    return false;
}

// Puts the name at the drop point, not at the old selection. If no pane qualifies it returns
// before ForgetListLineDrag, so the drag record is kept; once a drop is attempted the record is
// cleared, whether or not the text went in.
bool DropExplorerNameAtScreen(int32_t screenX, int32_t screenY, const std::u16string& name)
{
    ME_EditorView* pane = ME_EditorView::PaneAtScreen(screenX, screenY);
    if (!pane || name.empty() || !pane->Document() || !pane->Document()->IsEditable()
        || !ListLineDragAccepted(pane->GetWindow()))
        return false;
    const int32_t at = pane->OffsetAtScreen(screenX, screenY);
    pane->Document()->EndTypingRun();
    pane->Document()->SetSelection(at, at);
    const bool dropped = pane->Document()->DropName(at, name);
    ForgetListLineDrag();
    if (dropped) {
        pane->RequestFocus();
        pane->Changed();
    }
    return dropped;
}

// x and y are relative to the pane. The amount is how far the mouse is past the margin, limited to
// what can still scroll: 4 pixels past it on the left gives -4, but just -3 when scrollX is 3. The
// result is false when neither direction can move.
bool TextDragScrollAmount(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scrollX, int32_t scrollY,
                          int32_t extentWidth, int32_t extentHeight, int32_t* dx, int32_t* dy)
{
    *dx = *dy = 0;
    // In a pane this small the margins would take up much of the area, leaving little room to drop
    // without scrolling.
    if (width <= 30 || height <= 30)
        return false;
    if (x < kTextDragScrollMargin && scrollX > 0)
        *dx = std::max(x - kTextDragScrollMargin, -scrollX);
    else if (x > width - kTextDragScrollMargin && scrollX + width < extentWidth)
        *dx = std::min(x - (width - kTextDragScrollMargin), extentWidth - width - scrollX);
    if (y < kTextDragScrollMargin && scrollY > 0)
        *dy = std::max(y - kTextDragScrollMargin, -scrollY);
    else if (y > height - kTextDragScrollMargin && scrollY + height < extentHeight)
        *dy = std::min(y - (height - kTextDragScrollMargin), extentHeight - height - scrollY);
    return *dx != 0 || *dy != 0;
}

// One step of a text drag: it sets the cursor, scrolls near an edge, and shows the drop mark in
// the pane under the mouse.
void ME_EditorView::TrackTextDrag(int32_t screenX, int32_t screenY, bool copy)
{
    if (gTextDrag.source != this)
        return;
    gTextDrag.lastX = screenX;
    gTextDrag.lastY = screenY;
    SetMouseCursor(copy ? kMethodDragCopyCursor : kMethodDragMoveCursor);
    ME_EditorView* target = PaneAtScreen(screenX, screenY);
    // Outside every pane the source itself is used, so dragging beyond its edge keeps it
    // scrolling.
    if (ME_EditorView* pane = target ? target : this) {
        // Near an edge that can still scroll, the pane scrolls by the overshoot, a
        // little faster at each step.
        int32_t ox = 0, oy = 0;
        pane->GetScreenOrigin(&ox, &oy);
        int32_t dx = 0, dy = 0;
        const bool scrolls = TextDragScrollAmount(screenX - ox, screenY - oy, pane->GetWidth(), pane->GetHeight(),
                                                  pane->GetScrollX(), pane->GetScrollY(), pane->GetExtentWidth(),
                                                  pane->GetExtentHeight(), &dx, &dy);
        const uint32_t now = TbTicksGet();
        if (!scrolls) {
            gTextDrag.scrollDelay = kTextDragFirstScrollDelay;
            gTextDrag.nextScroll = 0;
        } else if (gTextDrag.nextScroll == 0) {
            // The first step at an edge just starts the timer, so crossing the margin on the way
            // out does not scroll. Later steps each shorten the delay by a tick down to the least
            // allowed, and leaving the margin resets it.
            gTextDrag.nextScroll = now + uint32_t(gTextDrag.scrollDelay);
        } else if (now >= gTextDrag.nextScroll || gTextDrag.nextScroll - now > 60) {
            // Both amounts travel in one value, dx in the high 16 bits and dy in the low ones: -4
            // and 6 become 0xFFFC0006. The casts to uint16_t keep a negative dy from spilling into
            // dx.
            pane->NotifyParent(pane, kNotifyScrollBoth, intptr_t((uint32_t(uint16_t(dx)) << 16) | uint16_t(dy)));
            gTextDrag.scrollDelay = std::max(kTextDragLeastScrollDelay, gTextDrag.scrollDelay - 1);
            gTextDrag.nextScroll = now + uint32_t(gTextDrag.scrollDelay);
        }
    }
    const int32_t pos = DropPositionIn(target, this, screenX, screenY);
    // The mark of the pane just left is removed first, so no more than one pane shows a mark
    // during the drag.
    if (gTextDrag.over && gTextDrag.over != target) {
        gTextDrag.over->fDropMark = -1;
        gTextDrag.over->Invalidate(kInvalImmediate);
    }
    gTextDrag.over = target;
    // Both negative positions are stored as -1, for no mark, and a repaint is asked for only when
    // the mark really changes.
    if (target && target->fDropMark != (pos >= 0 ? pos : -1)) {
        target->fDropMark = pos >= 0 ? pos : -1;
        target->Invalidate(kInvalImmediate);
    }
}

// Ends the drag at the given point. It does nothing in a pane that is not the source, so a second
// release for the same drag is harmless.
void ME_EditorView::FinishTextDrag(int32_t screenX, int32_t screenY, bool copy)
{
    if (gTextDrag.source != this)
        return;
    const int32_t press = gTextDrag.pressOffset;
    if (gTextDrag.over) {
        gTextDrag.over->fDropMark = -1;
        gTextDrag.over->Invalidate(kInvalImmediate);
    }
    // The record is cleared before the drop is made, so the drag already counts as over while the
    // document changes and the panes refresh. The press offset was copied out above for that
    // reason.
    gTextDrag = TextDrag {};
    SetMouseCursor(1);
    ME_EditorView* target = PaneAtScreen(screenX, screenY);
    const int32_t pos = DropPositionIn(target, this, screenX, screenY);
    fTextWasDropped = false;
    if (pos >= 0) {
        // Into another method the text is copied; within this one, moved unless Ctrl.
        const bool other = target->Document() != fDocument;
        fTextWasDropped = target->Document()->DropText(*fDocument, pos, copy || other);
        if (fTextWasDropped) {
            if (target != this && !target->IsFocused())
                target->RequestFocus();
            // Each pane of the changed document is refreshed at once, but only the one dropped on
            // scrolls to the new selection; the others keep their place.
            for (ME_EditorView* pane : target->Document()->Panes())
                pane->Changed(pane == target);
        }
    }
    if (!fTextWasDropped) {
        // Without a drop the gesture counts as a plain click, so the caret goes to where the
        // button was pressed.
        fDocument->SetSelection(press, press);
        Changed(false);
    } else if (target->Document() != fDocument) {
        Changed(false);
    }
}

int32_t ME_EditorView::GetCursorAt(const VPoint& point) const
{
    if (point.x < GutterWidth())
        return 0;
    // Over a selection that can be dragged: the move cursor, the copy one with Ctrl.
    const ME_Selection& s = fDocument->Selection();
    if (s.start != s.end && TheSyntaxStyles().allowDrag && !VSystem::IsShiftKeyDown()) {
        // OffsetAt is not const because it may measure the font on first use.
        const int32_t at = const_cast<ME_EditorView*>(this)->OffsetAt(point.x, point.y);
        if (at > s.start && at < s.end)
            return VSystem::IsControlKeyDown() ? kMethodDragCopyCursor : kMethodDragMoveCursor;
    }
    return 1;
}

// Periodic work, in order: a waiting drop, the type-ahead window, the flash, changes made
// elsewhere, the caret's blink and the suggestion. A changed selection ends the pass early, as
// Changed has just reset the caret and the suggestion's delay.
void ME_EditorView::Idle(int32_t)
{
    if (fHasPendingDrop && !fDocumentGone && fDocument) {
        // Flag and text are both cleared before pasting, so the same drop cannot be pasted twice.
        fHasPendingDrop = false;
        std::u16string text;
        text.swap(fPendingDrop);
        if (fDocument->IsEditable())
            fDocument->PasteText(text);
    }
    if (ME_TipsWindow* tips = ME_TipsWindow::Current(); tips && tips->Pane() == this)
        tips->Follow();
    if (fFlashPhase > 0) {
        const uint32_t now = TbTicksGet();
        // A clock that went back (the next phase 60 or more ticks ahead) ends the wait.
        if (now >= fFlashNext || fFlashNext - now >= 60) {
            // Counts 4, 3, 2, 1, 0 with 15 ticks between, and Draw shows the mark at the even
            // values above 0. At 0 this repaint clears the last trace.
            --fFlashPhase;
            fFlashNext = now + 15;
            Invalidate(kInvalImmediate);
        }
    }
    const ME_Selection& s = fDocument->Selection();
    if (s.changeCount != fSeenChange) {
        Changed(false);
        return;
    }
    // Only a strip 3 wide around the caret is repainted at each blink, not the whole pane.
    if (IsFocused() && fCaret.Blink(false, TbTicksGet(), VSystem::GetCaretTime()))
        InvalidateRect(fCaret.x - 1, fCaret.y, 3, fCaret.height + 1, kInvalImmediate);
    if (fSuggestAt != 0 && IsFocused() && fDocument->IsEditable() && s.start == s.end) {
        const uint32_t now = TbTicksGet();
        // A clock that went back (the time 60 or more ticks past the delay) ends the wait.
        if (now >= fSuggestAt || fSuggestAt - now > kSuggestionDelay + 60) {
            // Cleared before showing, so a pause in typing gives one suggestion; Changed sets the
            // time again at the next change of the selection.
            fSuggestAt = 0;
            if (MethodTypeAheadOn())
                ShowSuggestion();
        }
    }
}

void ME_EditorView::ShowSuggestion()
{
    const std::u16string suggestion = fDocument->UpdateSuggestion();
    TbWindow* window = GetToolboxWindow();
    if (suggestion.empty() || !window)
        return;
    const std::string mac = MacTextOf(suggestion);
    uint8_t text[256];
    // The tip takes a Pascal string, so a longer suggestion is cut to 255 bytes.
    text[0] = uint8_t(std::min<size_t>(mac.size(), 255));
    std::memcpy(text + 1, mac.data(), text[0]);
    // Two pixels below the caret's line; the tip stays while the mouse is over the window.
    int32_t sx, sy;
    ContentToScreen(fCaret.x, fCaret.y + fLineHeight + 2, &sx, &sy);
    const TbPoint at { int16_t(sy), int16_t(sx) };
    // The tip is shown with this window's port as the current one. The former port is put back
    // afterwards, because the setting is global and other drawing code depends on it.
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    ShowCommandTip(text, window->port.portRect, &at);
    TbPortSetCurrent(saved);
}

void ME_EditorView::SetFocused()
{
    // Comes before Changed, since the menu states that Changed updates are taken from the
    // document's main pane and must be those of the pane now focused.
    fDocument->SetMainPane(this);
    VScrolledView::SetFocused();
    Changed(false);
}

void ME_EditorView::LoseFocus(VFrame* newFocus)
{
    VScrolledView::LoseFocus(newFocus);
    if (fCaret.Blink(true, TbTicksGet(), VSystem::GetCaretTime()))
        Invalidate(kInvalDeferred);
}

// ---- Commands

bool ME_EditorView::IsCommandEnabled(int32_t command) const
{
    const ME_Selection& s = fDocument->Selection();
    switch (command) {
    case kMethodSaveCommand:
    case kMethodRevertCommand: return fDocument->IsDirty();
    case kMethodPrintCommand:
    case kMethodSelectAllCommand: return !fDocument->Text().empty();
    case kMethodUndoCommand: return fDocument->CanUndo();
    case kMethodRedoCommand: return fDocument->CanRedo();
    case kMethodCutCommand:
    case kMethodClearCommand: return s.start != s.end && fDocument->IsEditable();
    case kMethodCopyCommand: return s.start != s.end;
    case kMethodPasteCommand:
    case kMethodReplaceCommand:
    case kMethodCommentCommand:
    case kMethodUncommentCommand:
    case kMethodToggleCommentCommand:
    case kMethodSwapLinesCommand: return fDocument->IsEditable();
    case kMethodFindNextCommand:
    case kMethodFindPreviousCommand: return TheSearchState().hasFind;
    case kMethodFindSelectionCommand: return s.start != s.end;
    case kMethodReplaceNextCommand:
    case kMethodReplacePreviousCommand: return fDocument->IsEditable() && TheSearchState().hasReplace;
    case kMethodExpandAllCommand:
    case kMethodCollapseAllCommand: return TheSyntaxStyles().expandCollapse;
    case kMethodToggleListsCommand:
    case kMethodSaveLayoutCommand: return bool(windowCommand);
    case kMethodPropertiesCommand: return bool(windowCommand) && fDocument->MethodId() != 0;
    default: return true;
    }
}

// Writes the states into the menu bar. A command number holds the menu in its high 16 bits and the
// item in its low 16: 0x00030002 is item 2 of menu 3. Menus that are not present are skipped, and
// all enables each listed item regardless of its state.
void ME_EditorView::UpdateCommandStates(bool all) const
{
    static const int32_t kCommands[] = { kMethodSaveCommand, kMethodRevertCommand, kMethodPrintCommand,
                                         kMethodUndoCommand, kMethodRedoCommand, kMethodCutCommand,
                                         kMethodCopyCommand, kMethodPasteCommand, kMethodClearCommand,
                                         kMethodSelectAllCommand, kMethodFindCommand, kMethodFindNextCommand,
                                         kMethodReplaceCommand, kMethodCommentCommand, kMethodUncommentCommand };
    for (int32_t command : kCommands) {
        TbMenu* menu = TbMenuFindById(int16_t(command >> 16));
        if (!menu)
            continue;
        const int16_t item = int16_t(command & 0xFFFF);
        if (all || IsCommandEnabled(command))
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
}

// Entry point for the menu bar, the context menu and the Ctrl shortcuts. True means the command
// was recognised, even if it just beeped or a dialog was cancelled; an unknown one returns false.
// Commands that concern the window go to windowCommand, whose own answer is returned, or false if
// none is set.
bool ME_EditorView::HandleMenuCommand(int32_t command, bool shift)
{
    switch (command) {
    case kMethodSaveCommand:
    case kMethodCloseCommand:
    case kMethodPrintCommand:
    case kMethodRevertCommand:
    case kMethodToggleListsCommand:
    case kMethodSaveLayoutCommand:
    case kMethodPropertiesCommand:
        return windowCommand && windowCommand(command);
    case kMethodUndoCommand:
    case kMethodRedoCommand:
        if (!IsCommandEnabled(command)) {
            VSystem::Beep();
            return true;
        }
        command == kMethodUndoCommand ? fDocument->Undo() : fDocument->Redo();
        Changed();
        return true;
    case kMethodCutCommand:
    case kMethodCopyCommand: {
        if (fDocument->Selection().start == fDocument->Selection().end) {
            VSystem::Beep();
            return true;
        }
        if (!gClipScrap)
            CreateClipScrap();
        const std::u16string plain = command == kMethodCutCommand ? fDocument->Cut() : fDocument->CopyText();
        if (gClipScrap) {
            gClipScrap->Clear();
            VText text;
            text.FromUniChars(plain.data(), 0, int32_t(plain.size()));
            gClipScrap->PutText(text);
        }
        Changed();
        return true;
    }
    case kMethodPasteCommand: {
        if (!gClipScrap)
            CreateClipScrap();
        // GetText hands over a string that this code must delete, which the unique_ptr does on
        // each way out.
        std::unique_ptr<VString> text(gClipScrap ? gClipScrap->GetText() : nullptr);
        if (!text) {
            VSystem::Beep();
            return true;
        }
        // Sized from the string's length beforehand, as ToUniChars fills memory the caller
        // provides. An empty string skips the call.
        std::u16string units(size_t(text->GetLength()), u'\0');
        if (!units.empty())
            text->ToUniChars(units.data(), 0, int32_t(units.size()));
        fDocument->PasteText(units);
        Changed();
        return true;
    }
    case kMethodClearCommand:
        fDocument->DeleteSelection();
        Changed();
        return true;
    case kMethodSelectAllCommand:
        fDocument->EndTypingRun();
        fDocument->SetSelection(0, int32_t(fDocument->Text().size()));
        Changed(false);
        return true;
    case kMethodSyntaxCheckCommand:
        fDocument->CheckSyntax();
        Changed();
        return true;
    case kMethodExpandCommand:
        fDocument->ExpandSelection(shift);
        Changed();
        return true;
    case kMethodCommentCommand:
    case kMethodUncommentCommand:
    case kMethodToggleCommentCommand:
        if (!fDocument->IsEditable()) {
            VSystem::Beep();
            return true;
        }
        fCaret.Blink(true, TbTicksGet(), VSystem::GetCaretTime());
        if (command == kMethodToggleCommentCommand)
            fDocument->ToggleComment();
        else
            fDocument->CommentLines(command == kMethodCommentCommand);
        Changed();
        return true;
    case kMethodSwapLinesCommand:
        fDocument->SwapSelectedLines();
        Changed();
        return true;
    case kMethodExpandAllCommand:
    case kMethodCollapseAllCommand:
        command == kMethodExpandAllCommand ? fDocument->ExpandAll() : fDocument->CollapseTopLevel();
        Changed();
        return true;
    case kMethodBracketModeCommand:
    case kMethodBracketModeCommand + 1:
    case kMethodBracketModeCommand + 2:
        // The three commands are consecutive, so the distance from the first is the mode: 0, 1 or
        // 2, as StartFlash reads it.
        SetBracketFlashMode(command - kMethodBracketModeCommand);
        return true;
    case kMethodFindCommand:
        ::FindCommand(*fDocument);
        Changed();
        return true;
    case kMethodFindNextCommand:
    case kMethodFindPreviousCommand:
        FindAgain(*fDocument, command == kMethodFindPreviousCommand || shift || VSystem::IsShiftKeyDown());
        Changed();
        return true;
    case kMethodFindSelectionCommand:
        FindSelection(*fDocument, shift || VSystem::IsShiftKeyDown());
        Changed();
        return true;
    case kMethodReplaceCommand:
        ::ReplaceCommand(*fDocument);
        Changed();
        return true;
    case kMethodReplaceNextCommand:
    case kMethodReplacePreviousCommand:
        ReplaceNext(*fDocument, command == kMethodReplacePreviousCommand);
        Changed();
        return true;
    case kMethodGoToLineCommand: {
        Str255 prompt = {};
        GetIndexedString(prompt, kListMethodEditorPrompts, 1);
        DialogVariables vars { { "mess0", std::string(reinterpret_cast<const char*>(prompt + 1), prompt[0]) },
                               { "Ent0", "" } };
        if (!RunFormDialog("Ask2", vars).accepted)
            return true;
        const std::string& typed = vars["Ent0"];
        long n = 0;
        // An empty entry, a sign or any other character that is not a digit is refused with a
        // beep, so "-3" and "12a" do not move the caret.
        bool digits = !typed.empty();
        for (char c : typed)
            digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            VSystem::Beep();
            return true;
        }
        n = std::strtol(typed.c_str(), nullptr, 10);
        fDocument->EndTypingRun();
        fDocument->GoToLine(int32_t(std::clamp<long>(n, 1, fDocument->LineCount())));
        Changed();
        return true;
    }
    default: return false;
    }
}
