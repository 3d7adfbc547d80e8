/*
 * Breaks, measures and paints text in a report cell's rectangle, frames pictures there, and serves
 * the editing, dragging and ruler parts of a report builder. Text runs through a set of font
 * metrics: WrapText and BreakParagraph turn it into byte ranges, PlaceTextInCell turns these into
 * positioned lines, and DrawPlaced paints them. Measuring and placing share WrapText, so they
 * agree on the line count for the same font and width. The font must therefore be set on the
 * painter before any of these calls.
 */
#include "data/report/QRCellDrawing.h"

#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "support/text/WordBreaks.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>

// The width function asks the live painter at each call, while line height and ascent are read
// once here. A font change afterwards would mix two fonts, and the painter must outlive the
// metrics because the lambda keeps its address.
QRTextMetrics PainterTextMetrics(VPainter& painter)
{
    QRTextMetrics m;
    VPainter* p = &painter;
    m.width = [p](const char* text, int32_t count) {
        return int32_t(p->GetCharsWidth(text, count, kCharSetAnsi, 1.0));
    };
    m.lineHeight = painter.GetLineHeight();
    m.ascent = painter.GetFontAscent();
    return m;
}

// With bytes 10 wide and a width of 45, "one two" measures 70, so n grows to 4. If the space
// counts as a word break, the cut falls after it: (0, 4) is stored, the remaining "two" measures
// 30 and ends the loop as (4, 7).
void BreakParagraph(const QRTextMetrics& metrics, const std::string& text, int32_t width, int32_t start, int32_t end,
    QRLineBounds& out)
{
    const char* s = text.data();
    // A rest of one byte leaves the loop even when it is too wide, since it cannot be split
    // further.
    while (end - start > 1 && metrics.width(s + start, end - start) > width) {
        // The first byte is taken without measuring, so start moves forward on every pass. Without
        // that, a width smaller than one character would loop forever.
        int32_t n = 1;
        while (start + n < end && metrics.width(s + start, n + 1) <= width)
            ++n;
        int32_t cut = -1;
        // The search runs backwards from the last byte that fits. The break byte itself stays at
        // the end of its line, and its width counts there.
        for (int32_t i = n - 1; i >= 0; --i)
            if (IsWordBreak(reinterpret_cast<const uint8_t*>(s), int32_t(text.size()), start + i)) {
                cut = start + i + 1;
                break;
            }
        // A word longer than the line has no break to use, so it is split where the width runs
        // out.
        if (cut < 0)
            cut = start + n;
        out.emplace_back(start, cut);
        start = cut;
    }
    out.emplace_back(start, end);
}

QRLineBounds WrapText(const QRTextMetrics& metrics, const std::string& text, int32_t width)
{
    QRLineBounds lines;
    int32_t start = 0;
    const int32_t length = int32_t(text.size());
    // The index runs up to length itself, so the end of the text closes a paragraph like a return
    // does. "a\r" gives (0, 1) and (2, 2), and an empty text gives the single line (0, 0).
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[size_t(i)] != '\r')
            continue;
        if (i == start)
            lines.emplace_back(i, i);
        else
            BreakParagraph(metrics, text, width, start, i, lines);
        start = i + 1;
    }
    return lines;
}

QRLineBounds WrapText(VPainter& painter, const std::string& text, int32_t width)
{
    return WrapText(PainterTextMetrics(painter), text, width);
}

void MeasureText(const QRTextMetrics& metrics, const std::string& text, int32_t* width, int32_t* height)
{
    // No wrapping takes place in this case. An empty text still counts as one line, so its height
    // is one lineHeight and its width whatever the metrics give for zero bytes.
    if (*width == 0) {
        int32_t widest = 0, lines = 0;
        size_t start = 0;
        for (;;) {
            const size_t end = text.find('\r', start);
            const size_t stop = end == std::string::npos ? text.size() : end;
            widest = std::max(widest, metrics.width(text.data() + start, int32_t(stop - start)));
            ++lines;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        *width = widest;
        *height = metrics.lineHeight * lines;
        return;
    }
    *height = metrics.lineHeight * int32_t(WrapText(metrics, text, *width).size());
}

void MeasureText(VPainter& painter, const std::string& text, int32_t* width, int32_t* height)
{
    MeasureText(PainterTextMetrics(painter), text, width, height);
}

namespace {

int32_t AlignedX(int16_t h, int32_t x, int32_t width, int32_t lineWidth)
{
    if (h == 1)
        return x + (width - lineWidth) / 2;
    if (h == 2 && lineWidth < width)
        return x + width - lineWidth;
    return x;
}

} // namespace

std::vector<QRPlacedLine> PlaceTextInCell(const QRTextMetrics& m, const std::string& text, int16_t h, int16_t v,
    int32_t x, int32_t y, int32_t width, int32_t height)
{
    std::vector<QRPlacedLine> out;
    if (width < 2)
        return out;
    const bool single = text.find('\r') == std::string::npos;
    const int32_t whole = m.width(text.data(), int32_t(text.size()));
    // A text without returns that fits needs no wrapping. The empty text also ends here, as it has
    // no width to exceed, and yields no line.
    if (single && whole <= width) {
        int32_t top = y;
        if (v == 1)
            top = y + (height - m.lineHeight) / 2;
        else if (v == 2)
            top = y + height - m.lineHeight;
        if (!text.empty())
            out.push_back({ text, AlignedX(h, x, width, whole), top + m.ascent + m.topOffset });
        return out;
    }
    const QRLineBounds lines = WrapText(m, text, width);
    // This goes negative when the lines are taller than the cell: middle alignment then overflows
    // at top and bottom, bottom alignment at the top. With height 40 and two lines of 12 it is 16,
    // so the middle starts 8 below y.
    const int32_t free = height - m.lineHeight * int32_t(lines.size());
    int32_t top = y;
    if (v == 1)
        top = y + free / 2;
    else if (v == 2)
        top = y + free;
    for (const auto& [start, end] : lines) {
        // Empty lines are not emitted, yet top still advances below, which keeps the gap a blank
        // line makes.
        if (end > start) {
            const std::string line = text.substr(size_t(start), size_t(end - start));
            out.push_back({ line, AlignedX(h, x, width, m.width(line.data(), int32_t(line.size()))),
                top + m.ascent + m.topOffset });
        }
        top += m.lineHeight;
    }
    return out;
}

namespace {

// The positions are base lines, with ascent and top offset already added by the caller.
void DrawPlaced(VPainter& painter, const std::vector<QRPlacedLine>& lines)
{
    for (const QRPlacedLine& line : lines) {
        painter.SetTextPosition(line.x, line.baseline, true);
        painter.DrawChars(line.text.data(), int32_t(line.text.size()), kCharSetAnsi, 1.0);
    }
}

} // namespace

void DrawTextInCell(VPainter& painter, const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    if (width < 2)
        return;
    const std::vector<QRPlacedLine> lines = PlaceTextInCell(PainterTextMetrics(painter), text, h, v, x, y, width, height);
    // The clip must be saved before it is narrowed to the cell, and restored after drawing.
    // Otherwise later drawing on this painter would stay cut to this cell.
    painter.SaveClip(false);
    painter.SetClipRect(VRect(x, y, width, height), true);
    DrawPlaced(painter, lines);
    painter.RestoreClip();
}

// Unlike DrawTextInCell this sets no clip and has no minimum width, so a long text runs past the
// rectangle.
void DrawTextLine(VPainter& painter, const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    const QRTextMetrics m = PainterTextMetrics(painter);
    int32_t top = y;
    if (v == 1)
        top = y + (height - m.lineHeight) / 2;
    else if (v == 2)
        top = y + height - m.lineHeight;
    const int32_t w = m.width(text.data(), int32_t(text.size()));
    DrawPlaced(painter, { { text, AlignedX(h, x, width, w), top + m.ascent + m.topOffset } });
}

void FrameRectLines(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The last pixel belongs to the rectangle: x 10 and width 5 give right 14, so the outline
    // stays within the given size.
    const int32_t right = x + width - 1, bottom = y + height - 1;
    painter.DrawLine(x, y, right, y);
    painter.DrawLine(x, bottom, right, bottom);
    painter.DrawLine(x, y, x, bottom);
    painter.DrawLine(right, y, right, bottom);
}

// On false, out is left untouched, so the result must be checked before the frame is used.
bool PictureFrameInCell(int32_t mode, int32_t pw, int32_t ph, int32_t x, int32_t y, int32_t width, int32_t height,
    QRFrame* out)
{
    if (width < 2 || mode < 0 || mode > 6)
        return false;
    QRFrame f { x, y, pw, ph };
    switch (mode) {
    case 1: f = { x + (width - pw) / 2, y + (height - ph) / 2, pw, ph }; break;
    case 2: f = { x, y, width, height }; break;
    case 5:
    case 6:
        // Pictures that already fit keep their size, and the tests for positive sizes keep zero
        // out of the divisions below.
        if ((pw > width || ph > height) && pw > 0 && ph > 0) {
            // The side with the smaller scale decides. A 200 x 100 picture in a 100 x 100 cell has
            // scales 1 for the height and 0.5 for the width, so the width becomes 100 and the
            // height 100 * 100 / 200 = 50. The products are formed in 64 bits so that they cannot
            // overflow.
            if (double(height) / ph > double(width) / pw) {
                f.width = width;
                f.height = int32_t(int64_t(width) * ph / pw);
            } else {
                f.height = height;
                f.width = int32_t(int64_t(height) * pw / ph);
            }
            if (mode == 6) {
                // Centring applies only as a move up or left.
                const int32_t dx = (width - f.width) / 2, dy = (height - f.height) / 2;
                if (dx < 0)
                    f.x += dx;
                if (dy < 0)
                    f.y += dy;
            }
        }
        break;
    default: break; // 0, 3 and 4: the top left at the picture's own size
    }
    *out = f;
    return true;
}

int32_t CellPictureDisplayMode(int32_t mode)
{
    switch (mode) {
    case 1:
    case 4: return 2;
    case 2: return 5;
    case 5: return 4;
    case 6: return 6;
    case 0:
    case 3: return 1;
    default: return -1;
    }
}

// ---- The cell editor

CQR_CellEditor::CQR_CellEditor(VFrame* view, const VRect& rect) : VAsiTextEditor(view, false, false, &rect)
{
    SetShown(false);
}

// The parent is told only after the base class has accepted the text; a refused text sends no
// change command.
bool CQR_CellEditor::SetText(const void* text, int32_t length, bool whole)
{
    if (!VAsiTextEditor::SetText(text, length, whole))
        return false;
    // The view takes the cell's text again at once.
    TellChanged();
    return true;
}

void CQR_CellEditor::TellChanged() { NotifyParent(this, kQRCellEditorChanged, 0); }

// SetText sends the change command before the selection is made, so a parent reacting to it sees
// the new text but not yet the full selection.
bool CQR_CellEditor::SetCellText(const std::string& text)
{
    if (!SetText(text.data(), int32_t(text.size()), true))
        return false;
    SetSelection(0, int32_t(text.size()));
    return true;
}

void CQR_CellEditor::SetFocused()
{
    VAsiTextEditor::SetFocused();
    if (VAsiTextZone* zone = GetZone(); zone && zone->CanTakeFocus())
        zone->RequestFocus();
}

std::string CQR_CellEditor::CellText()
{
    Handle h = GetTextHandle(true);
    if (!h)
        return {};
    // The bytes are copied by handle size, so embedded zeros survive, and the handle is disposed
    // once they are out.
    std::string out(*h, size_t(TbHandleGetSize(h)));
    TbHandleDispose(h);
    return out;
}

// ---- The column dragger

CQR_ColResizeDragger::CQR_ColResizeDragger(CQR_ColumnResizeTarget* view, VFrame* source, const VClic& mouseDown)
    : VDragger(source, mouseDown), fView(view), fCurrent(mouseDown.x, mouseDown.y), fMouseDown(mouseDown.x, mouseDown.y)
{
}

// Must run before Move, which relies on the column, start width and scroll offset set here.
void CQR_ColResizeDragger::Start()
{
    bool leftEdge = false;
    fColumn = fView->ColumnAtPoint(fMouseDown.x, fMouseDown.y, &leftEdge);
    // A left edge belongs to the column before it. For column 0 this gives -1, which makes Move do
    // nothing.
    if (leftEdge && fColumn >= 0)
        --fColumn;
    fStartWidth = fShownWidth = fColumn >= 0 ? fView->GetColumnWidth(fColumn) : 0;
    fScroll = fView->ScrollOffset();
    // From here on positions include the scroll offset, so they refer to the content.
    // ColumnAtPoint above still needs the plain mouse point.
    fCurrent.x = fMouseDown.x + fScroll.x;
    fCurrent.y = fMouseDown.y + fScroll.y;
    fMouseDown = fCurrent;
}

// The steps are added up and the width is taken from the total distance: start width 80 and a
// pointer 30 to the right give 110. More than 19 pixels above or below the starting point brings
// back the start width until the pointer returns. No width goes below 10.
void CQR_ColResizeDragger::Move(int32_t dx, int32_t dy)
{
    if (fColumn < 0)
        return;
    fCurrent.x += dx + fOffset.x;
    fCurrent.y += dy + fOffset.y;
    const int32_t vertical = fCurrent.y - fMouseDown.y;
    int32_t width = vertical < -19 || vertical > 19 ? fStartWidth : fStartWidth + (fCurrent.x - fMouseDown.x);
    width = std::max(width, 10);
    // The target is called only on a real change, as each call stores the width and redraws.
    if (width != fShownWidth) {
        fShownWidth = width;
        fView->SetColumnWidth(fColumn, width);
    }
}

// Scrolling moves the content under a still pointer, so the content position shifts by the same
// amount. The width itself follows at the next Move.
void CQR_ColResizeDragger::Scrolled()
{
    const VPoint now = fView->ScrollOffset();
    fCurrent.x += now.x - fScroll.x;
    fCurrent.y += now.y - fScroll.y;
    fScroll = now;
}

void CQR_ColResizeDragger::BeginDrag(VPainter&, int32_t&) { Start(); }

void CQR_ColResizeDragger::DragMoved(VPainter&, VFrame*, VFrame*, int32_t dx, int32_t dy, int32_t&) { Move(dx, dy); }

// Nothing is left to do, because Move has already passed on every width.
void CQR_ColResizeDragger::EndDrag(VPainter&, VFrame*, int32_t&) {}

void CQR_ColResizeDragger::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    // The base class scrolls first; Scrolled then reads the new offset and compares it with the
    // old one.
    VDragger::AutoScroll(painter, dx, dy);
    Scrolled();
}

// ---- The ruler

std::vector<QRRulerMark> RulerMarks(int32_t left, int32_t right, int32_t unit, int32_t pixelsPerInch,
    int32_t digitWidth, int32_t skip)
{
    double step = 50;
    int32_t subTicks = 5, longTick = 2, labelStep = 50;
    if (unit == 1) {
        step = pixelsPerInch * 0.39370078740157477;
        subTicks = 4;
        longTick = 2;
        labelStep = 1;
    } else if (unit == 2) {
        step = pixelsPerInch;
        subTicks = 8;
        // No sub-tick number matches -1, so inches get no long tick.
        longTick = -1;
        labelStep = 1;
    }
    std::vector<QRRulerMark> marks;
    for (int32_t i = 0;; ++i) {
        // Each position is computed from i rather than by adding rounded steps, so errors do not
        // pile up: centimetres at 72 per inch fall at 28, 56 and 85. The step must be positive, or
        // the loop finds no end.
        const int32_t at = left + int32_t(i * step);
        if (at > right)
            break;
        const std::string label = std::to_string(i * labelStep);
        const int32_t labelLeft = at - int32_t(label.size()) * digitWidth / 2;
        const int32_t labelRight = labelLeft + int32_t(label.size()) * digitWidth;
        const bool covers = skip != 0 && labelLeft <= skip && skip <= labelRight;
        if (i > 0 && labelRight <= right && !covers)
            marks.push_back({ labelLeft, true, label, false, false });
        for (int32_t t = 1; t < subTicks; ++t) {
            const int32_t x = left + int32_t(i * step + t * step / subTicks);
            if (x > left && x < right)
                marks.push_back({ x, false, {}, true, t == longTick });
        }
    }
    return marks;
}

// The font is set on the painter only when the height is not yet known; later calls return the
// stored height and leave the painter alone.
int16_t CRulerView::GetHeight(VPainter& painter)
{
    if (fHeight == 0) {
        painter.SetFontNameAnsi("Arial");
        painter.SetFontSize(7.0, false);
        fHeight = int16_t(painter.GetLineHeight());
    }
    return fHeight;
}

void CRulerView::Draw(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, int32_t zeroX,
    int32_t unit)
{
    // A solid fill whatever pattern the painter was left with.
    painter.SetFillColor(17);
    painter.SetFillPattern(6);
    painter.PaintRect(x, y, width, height);
    painter.DrawThemeElement(18, 1, x, y, width, height, nullptr, nullptr);
    DrawTicks(painter, zeroX, y + 1, width - zeroX, height - 4, unit);
}

void CRulerView::DrawTicks(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t, int32_t unit)
{
    // Set here because GetHeight skips it once its height is stored, and the labels need this
    // font.
    painter.SetFontNameAnsi("Arial");
    painter.SetFontSize(7.0, false);
    if (fDigitWidth == 0)
        fDigitWidth = int16_t(painter.GetCharsWidth("0", 1, kCharSetAnsi, 1.0));
    const int32_t h = GetHeight(painter);
    for (const QRRulerMark& mark : RulerMarks(x, x + width, unit, 72, fDigitWidth)) {
        if (mark.labelled) {
            painter.SetTextPosition(mark.x, y + h, true);
            painter.DrawChars(mark.label.data(), int32_t(mark.label.size()), kCharSetAnsi, 1.0);
        } else if (mark.longTick) {
            painter.DrawLine(mark.x, y + h - 5, mark.x, y + h - 2);
        } else {
            painter.DrawLine(mark.x, y + h - 4, mark.x, y + h - 3);
        }
    }
}
