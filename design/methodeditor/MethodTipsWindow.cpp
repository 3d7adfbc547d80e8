/*
 * Shows the type-ahead candidates and puts the chosen one into the method. After
 * InstallMethodTipsWindow has set the hook, OpenForDocument copies the document's candidates and
 * builds a window over its main pane; the constructor sorts them and gives each one that is not a
 * separator a row. MoveSelection, MouseDown and Follow then set fSelected, and Accept inserts the
 * candidate of that row. The constructor, CloseCurrent, ForgetPane and the destructor share
 * gTipsWindow, so an open list is closed through CloseCurrent before another is built.
 */
#include "design/methodeditor/MethodTipsWindow.h"

#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodStyles.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VWindow.h"
#include "language/code/MethodParser.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

ME_TipsWindow* gTipsWindow = nullptr;
constexpr uint32_t kDoubleClickTicks = 30;

// The window's case-blind comparison of a row's start with the typed text.
bool BeginsWith(const std::u16string& text, const std::u16string& prefix)
{
    // An empty prefix matches every row.
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i], b = prefix[i];
        // Only codes below 128 are folded, which keeps the argument in the range std::tolower
        // accepts. "Al" matches "ALERT", but é and É stay different.
        if (a < 128)
            a = char16_t(std::tolower(a));
        if (b < 128)
            b = char16_t(std::tolower(b));
        if (a != b)
            return false;
    }
    return true;
}

void OpenForDocument(ME_Document& document, const CTipInfoArray& candidates, int32_t start)
{
    ME_EditorView* pane = document.MainPane();
    if (!pane)
        return;
    // The window needs an array of its own: CompleteWord frees the one it passes when it returns,
    // while the list stays open.
    auto copy = std::make_unique<CTipInfoArray>();
    for (int32_t i = 0; i < candidates.Count(); ++i) {
        const CTipInfo* tip = candidates.TipAt(i);
        auto c = std::make_unique<CTipInfo>();
        c->text = tip->text;
        c->value = tip->value;
        c->kind = tip->kind;
        c->separator = tip->separator;
        copy->AddTip(c.release());
    }
    // Below the word's start on the caret's line.
    int32_t x = 0, y = 0;
    pane->PointOf(start, &x, &y);
    int32_t sx = 0, sy = 0;
    pane->ContentToScreen(x, y + pane->LineHeight(), &sx, &sy);
    // The constructor overwrites gTipsWindow without looking at it, so an older list still open
    // here would be out of CloseCurrent's reach.
    ME_TipsWindow::CloseCurrent();
    new ME_TipsWindow(pane, std::move(copy), sx, sy, start, 0);
}

} // namespace

void TipsWindowPlace(int32_t x, int32_t y, int32_t fontSize, int32_t workLeft, int32_t workTop, int32_t workRight,
                     int32_t workBottom, int32_t* left, int32_t* top)
{
    *left = x;
    *top = y;
    const bool inside = x >= workLeft && x < workRight && y >= workTop && y < workBottom;
    if (!inside)
        return;
    // The caller passes the bottom of the caret's line as y. With a 12 point font the upper place
    // is y - 16 - 155, which puts the window's lower edge 21 pixels above y. Too little room at
    // the right also sends the list up; x is not shifted.
    if (x + ME_TipsWindow::kWidth <= workRight && y + ME_TipsWindow::kHeight <= workBottom)
        *top = y + 3;
    else
        *top = y - (fontSize * 96 / 72) - 155;
}

ME_TipsWindow::ME_TipsWindow(ME_EditorView* pane, std::unique_ptr<CTipInfoArray> candidates, int32_t x, int32_t y,
                             int32_t start, int32_t second)
    : VView(pane->GetWindow()), fPane(pane), fCandidates(std::move(candidates)), fStart(start), fSecond(second)
{
    gTipsWindow = this;
    fWindowPlace = PlaceOfWindow();
    if (!fCandidates)
        fCandidates = std::make_unique<CTipInfoArray>();
    // Sorting comes first because fRows keeps indices into the array, and a later sort would make
    // them name other candidates.
    fCandidates->SortFrom(0);
    for (int32_t i = 0; i < fCandidates->Count(); ++i)
        if (const CTipInfo* tip = fCandidates->TipAt(i); tip && !tip->separator)
            fRows.push_back(i);
    if (!fRows.empty())
        fSelected = 0;
    const MethodEditorFont font = GetMethodEditorFont();
    // The floor of 12 also keeps the height above zero, as Reveal, Draw and MouseDown divide by
    // it.
    fRowHeight = std::max<int32_t>(12, font.size + 5);
    const TbRect work = TbDesktopRect();
    int32_t left = x, top = y;
    TipsWindowPlace(x, y, font.size, work.left, work.top, work.right, work.bottom, &left, &top);
    // The window's frames are placed in the window's own coordinates.
    int32_t ox = 0, oy = 0;
    if (VWindow* w = pane->GetWindow())
        w->GetScreenOrigin(&ox, &oy);
    SetPositionAndSize(left - ox, top - oy, kWidth, kHeight, 0);
    Invalidate(kInvalImmediate);
}

ME_TipsWindow::~ME_TipsWindow()
{
    if (gTipsWindow == this)
        gTipsWindow = nullptr;
}

ME_TipsWindow* ME_TipsWindow::Current() { return gTipsWindow; }

void ME_TipsWindow::CloseCurrent()
{
    ME_TipsWindow* w = gTipsWindow;
    if (!w)
        return;
    // Cleared before the deletion, so code that runs during the closing already finds no open
    // list.
    gTipsWindow = nullptr;
    VFrame* parent = w->GetParent();
    // Read now because w is gone after CloseAndDelete, while the redraw still needs its place.
    const int32_t x = w->GetX(), y = w->GetY(), width = w->GetWidth(), height = w->GetHeight();
    VFrame::CloseAndDelete(w);
    // What lay under the list is drawn again: the window's gaps, then each part of the
    // window the list covered.
    if (!parent)
        return;
    parent->InvalidateRect(x, y, width, height, kInvalImmediate);
    if (!parent->IsView())
        return;
    const std::vector<VFrame*> parts = static_cast<VView*>(parent)->Children();
    for (VFrame* part : parts) {
        // Edges that only touch do not count: for a list from x 100 to 350, a part that starts at
        // 350 is not drawn again.
        const bool covered = part->IsShown() && part->GetX() < x + width && x < part->GetX() + part->GetWidth() &&
                             part->GetY() < y + height && y < part->GetY() + part->GetHeight();
        if (covered)
            part->Invalidate(kInvalImmediate);
    }
}

// Taken once at opening and again in each Follow; any difference in origin or size closes the
// list, which was placed for the old position.
ME_TipsWindow::WindowPlace ME_TipsWindow::PlaceOfWindow() const
{
    WindowPlace p;
    if (VWindow* w = fPane->GetWindow()) {
        w->GetScreenOrigin(&p.x, &p.y);
        p.width = w->GetWidth();
        p.height = w->GetHeight();
    }
    return p;
}

int32_t ME_TipsWindow::SelectedIndex() const
{
    // Turns a row into an index of the sorted array; the two differ after a separator that got no
    // row.
    return fSelected >= 0 && fSelected < RowCount() ? fRows[size_t(fSelected)] : -1;
}

const CTipInfo* ME_TipsWindow::CandidateAt(int32_t row) const
{
    return row >= 0 && row < RowCount() ? fCandidates->TipAt(fRows[size_t(row)]) : nullptr;
}

int32_t ME_TipsWindow::ColumnWidth() const
{
    return RowCount() > kRowsWithoutScrollBar ? kWidth - 2 - kScrollBarWidth : kWidth - 2;
}

// Scrolls just far enough to show the selected row. With rows of 17 pixels, 148 / 17 gives 8 full
// rows, so selecting row 8 while fTop is 0 moves fTop to 1.
void ME_TipsWindow::Reveal()
{
    const int32_t visible = std::max<int32_t>(1, (kHeight - 2) / fRowHeight);
    if (fSelected < fTop)
        fTop = fSelected;
    else if (fSelected >= fTop + visible)
        fTop = fSelected - visible + 1;
    fTop = std::max<int32_t>(0, fTop);
}

void ME_TipsWindow::MoveSelection(int32_t direction)
{
    // From here on Follow leaves the selection alone, so typing does not undo a choice made by
    // hand.
    fTracking = false;
    if (fRows.empty())
        return;
    fSelected = std::clamp<int32_t>(fSelected + direction, 0, RowCount() - 1);
    Reveal();
    Invalidate(kInvalImmediate);
}

bool ME_TipsWindow::Accept()
{
    const int32_t index = SelectedIndex();
    ME_EditorView* pane = fPane;
    if (index < 0 || !pane) {
        CloseCurrent();
        return false;
    }
    // Copied out because CloseCurrent deletes this window and fCandidates with it, before the text
    // is inserted.
    CTipInfo chosen;
    chosen.text = fCandidates->TipAt(index)->text;
    chosen.value = fCandidates->TipAt(index)->value;
    chosen.kind = fCandidates->TipAt(index)->kind;
    const int32_t start = fStart;
    CloseCurrent(); // this is gone from here on
    pane->Document()->InsertCandidate(chosen, start);
    pane->Changed();
    return true;
}

void ME_TipsWindow::Follow()
{
    if (!fPane)
        return;
    ME_Document* doc = fPane->Document();
    const ME_Selection& s = doc->Selection();
    const int32_t from = std::min(s.start, s.end), to = std::max(s.start, s.end);
    const int32_t line = doc->LineOfOffset(fStart);
    // With a start of 7, a bare caret at 7 closes the list but a selection from 7 to 9 does not.
    // Past these tests the end is never before fStart, so the length given to substr below is not
    // negative.
    if (from < fStart || (from == fStart && to == fStart) || doc->LineOfOffset(from) != line ||
        doc->LineOfOffset(to) != line || !fPane->IsFocused() || PlaceOfWindow() != fWindowPlace) {
        CloseCurrent();
        return;
    }
    if (!fTracking)
        return;
    const std::u16string typed = WithoutMarkers(doc->Text().substr(size_t(fStart), size_t(to - fStart)));
    // The first match in sorted order wins. When no row matches, the old selection stays and the
    // list remains open.
    for (int32_t row = 0; row < RowCount(); ++row)
        if (BeginsWith(CandidateAt(row)->text, typed)) {
            if (row != fSelected) {
                fSelected = row;
                Reveal();
                Invalidate(kInvalImmediate);
            }
            break;
        }
}

void ME_TipsWindow::Draw(VPainter& painter)
{
    const int32_t w = GetWidth(), h = GetHeight();
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, w, h);
    const MethodEditorFont font = GetMethodEditorFont();
    painter.SetFontNameAnsi(font.name.c_str());
    painter.SetFontSize(font.size, false);
    const int32_t column = ColumnWidth();
    const int32_t ascent = painter.GetFontAscent();
    // The last row may be cut by the lower border: with 17 pixel rows the ninth starts at 137, and
    // its highlight is 12 pixels high.
    for (int32_t row = fTop, y = 1; row < RowCount() && y < h - 1; ++row, y += fRowHeight) {
        const CTipInfo* tip = CandidateAt(row);
        if (row == fSelected) {
            painter.SetFillRGB(181, 213, 255);
            painter.PaintRect(1, y, column, std::min(fRowHeight, h - 1 - y));
        }
        RGBColor rgb {};
        uint8_t face = 0;
        // The kind picks the syntax style, so it is held within the table's entries.
        GetSyntaxStyle(&rgb, std::clamp<int>(tip->kind, 0, int(kSyntaxKinds) - 1), &face);
        painter.ClearStyle();
        painter.SetBold(face & 1);
        painter.SetItalic(face & 2);
        painter.SetUnderline(face & 4);
        // A component is the style's byte times 257, and the shift gives the byte back: 200 is
        // stored as 51400, and 51400 >> 8 is 200.
        painter.SetTextRGB(uint8_t(rgb.red >> 8), uint8_t(rgb.green >> 8), uint8_t(rgb.blue >> 8));
        painter.SetTextPosition(4, y + (fRowHeight - painter.GetLineHeight()) / 2 + ascent, true);
        const std::u16string text = tip->text.substr(0, 511);
        painter.DrawChars(text.data(), int32_t(text.size()), kCharSetUni);
    }
    if (RowCount() > kRowsWithoutScrollBar) {
        // The scroll bar: its track and a thumb for the rows shown.
        const int32_t trackX = w - 1 - kScrollBarWidth, trackH = h - 2;
        painter.SetFillRGB(236, 236, 236);
        painter.PaintRect(trackX, 1, kScrollBarWidth, trackH);
        const int32_t visible = std::max<int32_t>(1, trackH / fRowHeight);
        const int32_t thumbH = std::max<int32_t>(10, trackH * visible / RowCount());
        // For 20 rows of 17 pixels the track is 148 high, 8 rows show and the thumb is 59. At the
        // last fTop, 12, it starts at 1 + 89 and ends exactly at the track's end.
        const int32_t thumbY = 1 + (trackH - thumbH) * fTop / std::max<int32_t>(1, RowCount() - visible);
        painter.SetFillRGB(190, 190, 190);
        painter.PaintRect(trackX + 3, thumbY, kScrollBarWidth - 6, thumbH);
    }
    painter.SetLineRGB(96, 96, 96);
    painter.FrameRect(0, 0, w, h);
}

bool ME_TipsWindow::MouseDown(VClic& click)
{
    fTracking = false;
    const int32_t row = fTop + (click.y - 1) / fRowHeight;
    // A click on the scroll bar or below the last row is answered with true and selects nothing.
    if (click.x >= 1 + ColumnWidth() || row < 0 || row >= RowCount())
        return true;
    const uint32_t now = TbTicksGet();
    // Two single clicks count as a double one only on the same row. The unsigned difference stays
    // right when the tick counter wraps between them.
    const bool twice = click.IsDoubleClick() || (row == fLastClickRow && now - fLastClick <= kDoubleClickTicks);
    fLastClick = now;
    fLastClickRow = row;
    fSelected = row;
    Invalidate(kInvalImmediate);
    // Accept deletes this window, so no member may be used after it.
    if (twice)
        Accept();
    return true;
}

int32_t ME_TipsWindow::KeyDown(const TbEventRecord& event)
{
    // Keys reach the pane, which hands the list its own.
    return fPane ? fPane->KeyDown(event) : 1;
}

void ME_TipsWindow::ForgetPane(const ME_EditorView* pane)
{
    // The window goes with its parent; it is no longer the one open.
    if (gTipsWindow && gTipsWindow->fPane == pane) {
        // Accept, Follow and KeyDown test fPane, so the null keeps them from calling a pane that
        // has closed.
        gTipsWindow->fPane = nullptr;
        gTipsWindow = nullptr;
    }
}

void InstallMethodTipsWindow() { SetMethodCandidatesHook(OpenForDocument); }
