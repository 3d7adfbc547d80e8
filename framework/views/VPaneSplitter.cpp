/*
 * Splits a view into a grid of panes divided by draggable lines and keeps their places, scrolling,
 * bars and accessories in step. Panes are numbered from 1 by column and row, and line i lies
 * between panes i and i + 1. VMultiSplitBar holds the line positions, which LayoutPanes turns into
 * pane rectangles, so a change goes to the lines first and a layout follows. Panes forward scroll,
 * batch and split box notifications to the splitter, and the bar reports its drags and double
 * clicks there; VPaneSplitter then scrolls, inserts, moves or removes.
 */
#include "framework/views/VPaneSplitter.h"

#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VWindow.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// The accessories a new pane above (or left of) a line takes from the pane it was
// cut from.
constexpr VViewSplitter::Accessory kTopAccessories[] = { VViewSplitter::kTopStrip, VViewSplitter::kTopLeftBox,
    VViewSplitter::kTopRightBox, VViewSplitter::kVerticalBarBox };
constexpr VViewSplitter::Accessory kLeftAccessories[] = { VViewSplitter::kLeftStrip, VViewSplitter::kTopLeftBox,
    VViewSplitter::kBottomLeftBox, VViewSplitter::kHorizontalBarBox };

// A line's datum: the position (negated for a row line) in the high part, the moved
// distance in the low 16 bits.
intptr_t PackLine(bool row, int32_t position, int32_t distance)
{
    // A row line at 100 moved by -5 packs as -100 * 65536 - 5 = -6553605. Position and distance
    // must each fit in 16 signed bits.
    const int32_t p = row ? -position : position;
    return intptr_t(int32_t(uint32_t(p) << 16) + int16_t(distance));
}

void UnpackLine(intptr_t data, bool* row, int32_t* position, int32_t* distance)
{
    const auto d = int32_t(data);
    *distance = int16_t(d & 0xFFFF);
    // A negative distance has borrowed from the high part, so it is taken off before the division:
    // -6553605 + 5 is -6553600, which gives -100, a row line at 100.
    const int32_t p = (d - *distance) / 65536;
    *row = p < 0;
    *position = std::abs(p);
}

} // namespace

// ---- VSplittedPane

VSplittedPane::VSplittedPane(VPaneSplitter* splitter) : VViewSplitter(splitter, false, false, false, false) { }

// Null while the parent is not a pane splitter; the callers test for that.
VPaneSplitter* VSplittedPane::GetPaneSplitter() const { return dynamic_cast<VPaneSplitter*>(GetParent()); }

VFrame* VSplittedPane::Clone(VFrame* newParent, intptr_t painter) const
{
    auto* splitter = dynamic_cast<VPaneSplitter*>(newParent);
    auto* copy = new VSplittedPane(splitter);
    copy->CopyFrom(newParent, *this, painter);
    return copy;
}

// Registers the copy with the source's splitter, then takes over its state. The copy ends with the
// source's column and row as well, so until the caller renumbers it two panes share one place;
// InsertSplit does this right after cloning.
void VSplittedPane::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter)
{
    const auto* s = dynamic_cast<const VSplittedPane*>(&source);
    if (s != nullptr)
        if (VPaneSplitter* splitter = s->GetPaneSplitter())
            splitter->RegisterPane(this);
    // The bars a pane shows depend on its place: the copy starts with the source's.
    if (s != nullptr) {
        // The base versions are called because the frozen flags are not copied yet; the bars are
        // made inert further down, once they are.
        VViewSplitter::SetHorizontalScrollBar(s->HasHorizontalBar(), false);
        VViewSplitter::SetVerticalScrollBar(s->HasVerticalBar(), false);
    }
    VViewSplitter::CopyFrom(newParent, source, painter);
    if (s != nullptr) {
        SetHorizontalSplitBox(s->IsHorizontalSplitBoxWanted(), false);
        SetVerticalSplitBox(s->IsVerticalSplitBoxWanted(), false);
        fColumn = s->fColumn;
        fRow = s->fRow;
        fColumnFrozen = s->fColumnFrozen;
        fRowFrozen = s->fRowFrozen;
        fSavedHorizontalBox = s->fSavedHorizontalBox;
        fSavedVerticalBox = s->fSavedVerticalBox;
        if (VScrollBar* h = GetHorizontalBar())
            h->SetInert(fColumnFrozen);
        if (VScrollBar* v = GetVerticalBar())
            v->SetInert(fRowFrozen);
        Layout(kInvalNone);
    }
}

// Scroll and batch notifications go up with this pane as the sender, because the splitter reads
// the column and row from it. A split box press keeps the box as sender, since DragOutLine needs
// its position and direction.
bool VSplittedPane::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    VPaneSplitter* splitter = GetPaneSplitter();
    if (splitter == nullptr)
        return VViewSplitter::Notify(sender, code, data);
    switch (code) {
    case kNotifyScrollHorizontal:
    case kNotifyScrollVertical:
    case kNotifyScrollBoth:
    case kNotifyBeginBatch:
    case kNotifyEndBatch: return splitter->Notify(this, code, data);
    case kNotifySplitBoxPressed:
        if (sender != nullptr && sender->GetParent() == this)
            return splitter->Notify(sender, code, data);
        return VViewSplitter::Notify(sender, code, data);
    case kNotifyExtentChanged:
        // A change that comes down from the splitter ends in a layout of this pane. Sending it
        // back up would make the splitter fit its panes again.
        if (sender == splitter) {
            Layout(1);
            return true;
        }
        return splitter->Notify(sender, code, data);
    default: return VViewSplitter::Notify(sender, code, data);
    }
}

// The bar is looked up after the base call, and the inert state is put on it again, so that
// switching bars does not make a frozen column scrollable.
void VSplittedPane::SetHorizontalScrollBar(bool on, bool relayout)
{
    VViewSplitter::SetHorizontalScrollBar(on, relayout);
    if (VScrollBar* h = GetHorizontalBar(); h != nullptr && fColumnFrozen)
        h->SetInert(true);
}

void VSplittedPane::SetVerticalScrollBar(bool on, bool relayout)
{
    VViewSplitter::SetVerticalScrollBar(on, relayout);
    if (VScrollBar* v = GetVerticalBar(); v != nullptr && fRowFrozen)
        v->SetInert(true);
}

// Freezing makes the horizontal bar inert and hides the split box; thawing brings the box back
// only if it was wanted before.
void VSplittedPane::FreezeColumn(bool on)
{
    // Needed for the saved flag: a second freeze would store the box as unwanted, and thawing
    // could not bring it back.
    if (on == fColumnFrozen)
        return;
    fColumnFrozen = on;
    if (VScrollBar* h = GetHorizontalBar())
        h->SetInert(on);
    if (on) {
        fSavedHorizontalBox = IsHorizontalSplitBoxWanted();
        SetHorizontalSplitBox(false, true);
    } else {
        SetHorizontalSplitBox(fSavedHorizontalBox, true);
    }
}

// Works as FreezeColumn does, with the vertical bar and the vertical split box.
void VSplittedPane::FreezeRow(bool on)
{
    if (on == fRowFrozen)
        return;
    fRowFrozen = on;
    if (VScrollBar* v = GetVerticalBar())
        v->SetInert(on);
    if (on) {
        fSavedVerticalBox = IsVerticalSplitBoxWanted();
        SetVerticalSplitBox(false, true);
    } else {
        SetVerticalSplitBox(fSavedVerticalBox, true);
    }
}

// ---- VMultiSplitBar

VMultiSplitBar::VMultiSplitBar(VPaneSplitter* splitter) : VFrame(splitter), fSplitter(splitter) { }

// Answers the line's index from 1, or 0 for none, in which case row is left unset. A line covers
// its position and thickness - 1 pixels more: at 100 with thickness 4 it takes 100 to 103. Where
// lines cross, the row line wins.
int32_t VMultiSplitBar::LineAt(const VPoint& point, bool* row) const
{
    const int32_t t = fSplitter->GetThickness();
    if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight())
        return 0;
    for (size_t i = 0; i < fRows.size(); ++i)
        if (point.y >= fRows[i] && point.y < fRows[i] + t) {
            *row = true;
            return int32_t(i + 1);
        }
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (point.x >= fColumns[i] && point.x < fColumns[i] + t) {
            *row = false;
            return int32_t(i + 1);
        }
    return 0;
}

// The bar frame spans the whole splitter, so it claims only the points on a line and leaves the
// others to the panes.
bool VMultiSplitBar::ContainsLocalPoint(const VPoint& point) const
{
    bool row;
    return LineAt(point, &row) != 0;
}

// Takes the point in the parent's coordinates, hence the shift by the bar's own position.
bool VMultiSplitBar::ContainsPoint(const VPoint& point) const
{
    return ContainsLocalPoint(VPoint(point.x - GetX(), point.y - GetY()));
}

VFrame* VMultiSplitBar::FindEnabledFrameAt(const VPoint& point, bool)
{
    return ContainsLocalPoint(point) ? this : nullptr;
}

void VMultiSplitBar::Draw(VPainter& painter)
{
    const int32_t t = fSplitter->GetThickness();
    for (int32_t y : fRows)
        DrawSplitStrip(painter, true, 0, y, GetWidth(), t);
    for (int32_t x : fColumns)
        DrawSplitStrip(painter, false, x, 0, t, GetHeight());
}

bool VMultiSplitBar::IsMovable(bool row, int32_t index) const
{
    if (IsFixed(row, index))
        return false;
    return !(index == CountLines(row) && IsFixed(row, index + 1));
}

int32_t VMultiSplitBar::GetCursorAt(const VPoint& point) const
{
    bool row = false;
    const int32_t index = LineAt(point, &row);
    if (index == 0 || !IsMovable(row, index))
        return 0;
    return row ? 9011 : 9010;
}

// The bar never moves a line itself: it tracks the drag and tells the splitter the old position
// and the distance. The old position matters, because the splitter finds the line by it.
bool VMultiSplitBar::MouseDown(VClic& click)
{
    bool row = false;
    const int32_t index = LineAt(click, &row);
    if (index == 0 || !IsMovable(row, index))
        return true;
    const int32_t position = GetLine(row, index);
    if (click.IsDoubleClick()) {
        // The sign carries the direction: a negative position means a row line, as the splitter's
        // Notify reads it.
        NotifyParent(this, kNotifySplitRemoved, row ? -position : position);
        return true;
    }
    const int32_t t = fSplitter->GetThickness();
    const int32_t minimum = index > 1 ? GetLine(row, index - 1) + t : 0;
    int32_t maximum;
    if (index < CountLines(row)) {
        maximum = GetLine(row, index + 1) - t;
    } else {
        maximum = (row ? fSplitter->GetHeight() : fSplitter->GetWidth()) - t;
        if (row ? fSplitter->LastRowShowsHorizontalBars() : fSplitter->LastColumnShowsVerticalBars())
            maximum -= fSplitter->BarThickness();
    }
    VSplitDragger drag(fSplitter, click, position, minimum, maximum, row, t);
    drag.Track();
    NotifyParent(this, kNotifySplitLineDragged, PackLine(row, position, drag.GetPosition() - position));
    return true;
}

// Sorts an index list rather than the positions, so each fixed flag moves with its line; lines at
// equal positions keep their order.
void VMultiSplitBar::Sort(std::vector<int32_t>& positions, std::vector<uint8_t>& flags)
{
    std::vector<size_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<int32_t> p;
    std::vector<uint8_t> f;
    for (size_t i : order) {
        p.push_back(positions[i]);
        f.push_back(flags[i]);
    }
    positions.swap(p);
    flags.swap(f);
}

// Answers the new line's index from 1. In sorted mode a line goes after those at the same
// position, otherwise to the end. Both vectors grow together, since a line and its flag share an
// index.
int32_t VMultiSplitBar::InsertLine(bool row, int32_t position, bool fixed)
{
    auto& p = row ? fRows : fColumns;
    auto& f = row ? fRowFixed : fColumnFixed;
    size_t at = p.size();
    if (fSorted)
        at = size_t(std::upper_bound(p.begin(), p.end(), position) - p.begin());
    p.insert(p.begin() + long(at), position);
    f.insert(f.begin() + long(at), fixed ? 1 : 0);
    return int32_t(at + 1);
}

// An index outside the lines answers 0, which is also a possible position, so callers check the
// index where it matters.
int32_t VMultiSplitBar::GetLine(bool row, int32_t index) const
{
    const auto& p = row ? fRows : fColumns;
    return index >= 1 && index <= int32_t(p.size()) ? p[size_t(index - 1)] : 0;
}

// Writes in place without sorting; a caller that may upset the order has to sort afterwards
// through SetSorted.
void VMultiSplitBar::SetLine(bool row, int32_t index, int32_t position)
{
    auto& p = row ? fRows : fColumns;
    if (index >= 1 && index <= int32_t(p.size()))
        p[size_t(index - 1)] = position;
}

// Needs the exact position and answers the first match, or 0 for none.
int32_t VMultiSplitBar::FindLine(bool row, int32_t position) const
{
    const auto& p = row ? fRows : fColumns;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == position)
            return int32_t(i + 1);
    return 0;
}

void VMultiSplitBar::RemoveLine(bool row, int32_t index)
{
    auto& p = row ? fRows : fColumns;
    auto& f = row ? fRowFixed : fColumnFixed;
    if (index < 1 || index > int32_t(p.size()))
        return;
    p.erase(p.begin() + index - 1);
    f.erase(f.begin() + index - 1);
}

// The index one past the last line stands for the last pane, which has no line after it and keeps
// its flag separately. Without lines, index 1 is that pane.
bool VMultiSplitBar::IsFixed(bool row, int32_t index) const
{
    const auto& f = row ? fRowFixed : fColumnFixed;
    if (index == int32_t(f.size()) + 1)
        return row ? fLastRowFixed : fLastColumnFixed;
    return index >= 1 && index <= int32_t(f.size()) && f[size_t(index - 1)] != 0;
}

void VMultiSplitBar::SetFixed(bool row, int32_t index, bool fixed)
{
    auto& f = row ? fRowFixed : fColumnFixed;
    if (index == int32_t(f.size()) + 1)
        (row ? fLastRowFixed : fLastColumnFixed) = fixed;
    else if (index >= 1 && index <= int32_t(f.size()))
        f[size_t(index - 1)] = fixed ? 1 : 0;
}

// Sorted mode decides where InsertLine puts a line. Turning it on also sorts both directions at
// once, which FitAxis uses after writing its lines.
void VMultiSplitBar::SetSorted(bool on)
{
    fSorted = on;
    if (on) {
        Sort(fRows, fRowFixed);
        Sort(fColumns, fColumnFixed);
    }
}

// ---- VPaneSplitter

VPaneSplitter::VPaneSplitter(VFrame* parent) : VView(parent)
{
    fBar = new VMultiSplitBar(this);
    fBar->SetPositionAndSize(0, 0, GetWidth(), GetHeight(), kInvalNone);
}

// An open batch still holds a painter, so it is ended first. The panes and the bar are only
// forgotten here, not deleted.
VPaneSplitter::~VPaneSplitter()
{
    EndBatch();
    fPanes.clear();
    fBar = nullptr;
}

// The pointers are dropped before the base class closes the view, so a FitPanes call arriving
// meanwhile finds no panes and returns early.
void VPaneSplitter::Close()
{
    EndBatch();
    fPanes.clear();
    fBar = nullptr;
    VView::Close();
}

// Falls back to 16 when there is no look handler or its metric is not positive.
int32_t VPaneSplitter::BarThickness() const
{
    VLookHandler* look = GetLookHandler(GetInheritedLook());
    const int32_t m = look != nullptr ? look->GetMetric(2) : 0;
    return m > 0 ? m : 16;
}

// A pane may come here twice, from its own copying and from AddFirstPane, and must be listed once
// or it would be laid out and scrolled twice.
void VPaneSplitter::RegisterPane(VSplittedPane* pane)
{
    if (std::find(fPanes.begin(), fPanes.end(), pane) == fPanes.end())
        fPanes.push_back(pane);
}

void VPaneSplitter::UnregisterPane(VSplittedPane* pane) { fPanes.erase(std::remove(fPanes.begin(), fPanes.end(), pane), fPanes.end()); }

// Starts the grid as one column and one row with this pane as the current one. The numbering is
// set before FitPanes, which finds panes by column and row.
void VPaneSplitter::AddFirstPane(VSplittedPane* pane, bool fit)
{
    if (pane->GetParent() != this)
        pane->SetParentQuietly(this);
    RegisterPane(pane);
    fColumns = fRows = 1;
    fCurrentColumn = fCurrentRow = 1;
    pane->SetColumn(1);
    pane->SetRow(1);
    if (fit)
        FitPanes(0, 0);
}

// Searches in the order of registration and answers the first match, or null when no pane has that
// place.
VSplittedPane* VPaneSplitter::PaneAt(int16_t column, int16_t row) const
{
    for (VSplittedPane* p : fPanes)
        if (p->GetColumn() == column && p->GetRow() == row)
            return p;
    return nullptr;
}

void VPaneSplitter::SetCurrentPane(VSplittedPane* pane)
{
    if (pane != nullptr)
        SetCurrentPaneAt(pane->GetColumn(), pane->GetRow());
}

// The panes of a column share one width, so the one in row 1 speaks for the column. An unknown
// column answers 0.
int32_t VPaneSplitter::GetColumnWidth(int16_t column) const
{
    VSplittedPane* p = PaneAt(column, 1);
    return p != nullptr ? p->GetWidth() : 0;
}

int32_t VPaneSplitter::GetRowHeight(int16_t row) const
{
    VSplittedPane* p = PaneAt(1, row);
    return p != nullptr ? p->GetHeight() : 0;
}

bool VPaneSplitter::LastRowShowsHorizontalBars() const
{
    VSplittedPane* p = PaneAt(1, fRows);
    return p != nullptr && p->HasHorizontalBar();
}

bool VPaneSplitter::LastColumnShowsVerticalBars() const
{
    VSplittedPane* p = PaneAt(fColumns, 1);
    return p != nullptr && p->HasVerticalBar();
}

// Horizontal bars belong to the panes of the last row, one for each column; ScrollBy looks for
// them there. The vertical bars follow the same rule with the last column.
void VPaneSplitter::ShowHorizontalScrollBars(bool on, bool relayout)
{
    for (VSplittedPane* p : fPanes)
        if (p->GetRow() == fRows)
            p->SetHorizontalScrollBar(on, relayout);
}

void VPaneSplitter::ShowVerticalScrollBars(bool on, bool relayout)
{
    for (VSplittedPane* p : fPanes)
        if (p->GetColumn() == fColumns)
            p->SetVerticalScrollBar(on, relayout);
}

void VPaneSplitter::FreezeColumn(int16_t column, bool on)
{
    for (VSplittedPane* p : fPanes)
        if (p->GetColumn() == column)
            p->FreezeColumn(on);
}

void VPaneSplitter::FreezeRow(int16_t row, bool on)
{
    for (VSplittedPane* p : fPanes)
        if (p->GetRow() == row)
            p->FreezeRow(on);
}

// Moves a single line, so the neighbour across it takes up the difference. Widening column 1 from
// 100 to 130 moves its line by 30. The last column has no line after it, so the line before it
// moves the other way.
void VPaneSplitter::SetColumnWidth(int16_t column, int32_t width)
{
    if (fColumns <= 1 || column < 1 || column > fColumns)
        return;
    const int32_t diff = width - GetColumnWidth(column);
    if (column < fColumns)
        fBar->SetLine(false, column, fBar->GetLine(false, column) + diff);
    else
        fBar->SetLine(false, column - 1, fBar->GetLine(false, column - 1) - diff);
    LayoutPanes();
}

void VPaneSplitter::SetRowHeight(int16_t row, int32_t height)
{
    if (fRows <= 1 || row < 1 || row > fRows)
        return;
    const int32_t diff = height - GetRowHeight(row);
    if (row < fRows)
        fBar->SetLine(true, row, fBar->GetLine(true, row) + diff);
    else
        fBar->SetLine(true, row - 1, fBar->GetLine(true, row - 1) - diff);
    LayoutPanes();
}

void VPaneSplitter::SetThickness(int16_t thickness)
{
    if (thickness == fThickness)
        return;
    fThickness = thickness;
    LayoutPanes();
}

void VPaneSplitter::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The old size is read before the base call changes it, because FitPanes scales the panes from
    // it.
    const int32_t oldW = GetWidth(), oldH = GetHeight();
    VView::SetSize(width, height, redraw);
    if (oldW != width || oldH != height)
        FitPanes(oldW, oldH);
}

// Opens an offscreen drawing that the following ScrollBy calls share. A second call changes
// nothing, so batches do not nest and the first EndBatch closes them. Without a painter no batch
// starts, and each scroll draws for itself.
void VPaneSplitter::BeginBatch()
{
    if (fBatchPainter != nullptr)
        return;
    VPainter* painter = VView::GetPainter();
    if (painter == nullptr)
        return;
    VRegion visible;
    GetVisibleRegion(visible);
    painter->SetDeviceClipRegion(visible, false);
    painter->SetLook(GetInheritedLook());
    painter->BeginOffscreen(this);
    fBatchPainter = painter;
}

// Does nothing without an open batch, which lets the destructor and Close call it freely. The
// pointer is cleared before the painter is released.
void VPaneSplitter::EndBatch()
{
    if (fBatchPainter == nullptr)
        return;
    fBatchPainter->EndOffscreen();
    fBatchPainter = nullptr;
    VView::ReleasePainter();
}

bool VPaneSplitter::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    auto* pane = dynamic_cast<VSplittedPane*>(sender);
    switch (code) {
    case kNotifyScrollHorizontal:
        if (pane != nullptr)
            ScrollBy(int32_t(data), 0, pane->GetColumn(), pane->GetRow(), kInvalImmediate);
        return true;
    case kNotifyScrollVertical:
        if (pane != nullptr)
            ScrollBy(0, int32_t(data), pane->GetColumn(), pane->GetRow(), kInvalImmediate);
        return true;
    case kNotifyScrollBoth:
        if (pane != nullptr) {
            // The horizontal distance is in the high 16 bits and the vertical one in the low 16,
            // both signed: 0x0005FFFE means 5 across and -2 down.
            const auto packed = uint32_t(data);
            ScrollBy(int16_t(packed >> 16), int16_t(packed & 0xFFFF), pane->GetColumn(), pane->GetRow(),
                kInvalImmediate);
        }
        return true;
    case kNotifyExtentChanged: FitPanes(0, 0); return true;
    case kNotifySplitBoxPressed:
        // The datum points to the click and is read only when the sender is a split box directly
        // inside a pane.
        if (auto* box = dynamic_cast<VSplitArea*>(sender))
            if (auto* owner = dynamic_cast<VSplittedPane*>(box->GetParent()))
                DragOutLine(owner, box, *reinterpret_cast<const VClic*>(data));
        return true;
    case kNotifySplitLineDragged: {
        bool row;
        int32_t position, distance;
        UnpackLine(data, &row, &position, &distance);
        MoveSplitLine(row, position, distance);
        return true;
    }
    case kNotifySplitRemoved: {
        const bool row = data < 0;
        const int32_t index = fBar->FindLine(row, int32_t(std::abs(data)));
        if (index != 0)
            RemoveSplit(row, int16_t(index));
        return true;
    }
    // The datum is the address of a frame pointer that a pane may fill in; the first answer ends
    // the search. The loop runs over a copy, so it stays valid if the pane list changes during a
    // call.
    case kNotifyActivePane: {
        auto** out = reinterpret_cast<VFrame**>(data);
        *out = nullptr;
        for (VSplittedPane* p : std::vector<VSplittedPane*>(fPanes)) {
            p->Notify(this, code, data);
            if (*out != nullptr)
                break;
        }
        return true;
    }
    case kNotifyBeginBatch: BeginBatch(); return true;
    case kNotifyEndBatch: EndBatch(); return true;
    default: return NotifyParent(sender, code, data);
    }
}

// Scrolls a pane together with the others in its column or row. Deltas are clamped by the
// addressed pane first, and the bars move before the contents. Only the immediate mode paints; the
// others just shift the contents.
void VPaneSplitter::ScrollBy(int32_t dx, int32_t dy, int16_t column, int16_t row, int16_t mode)
{
    VSplittedPane* pane = PaneAt(column, row);
    VScrolledView* view = pane != nullptr ? pane->GetScrolledView() : nullptr;
    if (view == nullptr)
        return;
    // In immediate mode the bars need no drawing of their own, because the panes that hold them
    // are among the moving ones and are drawn whole below.
    const int16_t barMode = mode == kInvalImmediate ? int16_t(kInvalNone) : mode;
    dx = view->ClampHorizontalDelta(dx);
    if (dx != 0)
        if (VSplittedPane* bottom = PaneAt(column, fRows); bottom != nullptr && bottom->GetHorizontalBar() != nullptr)
            bottom->GetHorizontalBar()->SetValue(bottom->GetHorizontalBar()->GetValue() + dx, barMode);
    dy = view->ClampVerticalDelta(dy);
    if (dy != 0)
        if (VSplittedPane* last = PaneAt(fColumns, row); last != nullptr && last->GetVerticalBar() != nullptr)
            last->GetVerticalBar()->SetValue(last->GetVerticalBar()->GetValue() + dy, barMode);
    if (dx == 0 && dy == 0)
        return;
    std::vector<VSplittedPane*> moving;
    for (VSplittedPane* p : fPanes)
        if ((dx != 0 && p->GetColumn() == column) || (dy != 0 && p->GetRow() == row))
            moving.push_back(p);
    // Gives a pane only the direction it shares, clamped again by its own view. Scrolling pane 1,1
    // of a 2 by 2 grid by 10 and 20 moves 1,2 by 10 across and 2,1 by 20 down; 2,2 does not move.
    auto share = [&](VSplittedPane* p, int32_t* sx, int32_t* sy) {
        *sx = p->GetColumn() == column ? dx : 0;
        *sy = p->GetRow() == row ? dy : 0;
        if (VScrolledView* v = p->GetScrolledView()) {
            *sx = v->ClampHorizontalDelta(*sx);
            *sy = v->ClampVerticalDelta(*sy);
        }
    };
    if (mode != kInvalImmediate) {
        for (VSplittedPane* p : moving) {
            int32_t sx, sy;
            share(p, &sx, &sy);
            p->ShiftContent(sx, sy);
        }
        return;
    }
    const bool batch = fBatchPainter != nullptr;
    VPainter* painter = batch ? fBatchPainter : VView::GetPainter();
    if (painter == nullptr) {
        for (VSplittedPane* p : moving) {
            int32_t sx, sy;
            share(p, &sx, &sy);
            p->ShiftContent(sx, sy);
        }
        return;
    }
    // Inside a batch the clip and the offscreen drawing are already set up by BeginBatch, so they
    // are made here only for a single scroll.
    if (!batch) {
        VRegion visible;
        GetVisibleRegion(visible);
        painter->SaveClip(false);
        painter->SetDeviceClipRegion(visible, true);
        painter->BeginOffscreen(this);
    }
    const int16_t look = GetInheritedLook();
    painter->SetLook(look);
    VRegion drawn;
    bool any = false;
    for (VSplittedPane* p : moving) {
        int32_t sx, sy;
        share(p, &sx, &sy);
        p->ShiftContent(sx, sy);
        // Shifts the origin to the pane's corner, because DrawAll draws in the pane's own
        // coordinates.
        painter->PushOrigin(p->GetX(), p->GetY());
        p->DrawAll(*painter);
        painter->PopOrigin();
        // The first pane sets the region and later ones are added, so the flush covers just the
        // panes that moved.
        if (!any)
            drawn.CopyFrom(p->GetX(), p->GetY(), p->GetWidth(), p->GetHeight());
        else
            drawn.Union(p->GetX(), p->GetY(), p->GetWidth(), p->GetHeight());
        any = true;
    }
    if (any)
        painter->FlushRegion(drawn, 0);
    if (!batch) {
        painter->RestoreClip();
        VView::ReleasePainter();
    }
    if (intptr_t hwnd = GetHWND())
        InvalidateWindowRect(hwnd, nullptr, false);
}

// Derives each pane's rectangle from the lines alone. With thickness 4, width 500 and a column
// line at 200, column 1 runs from 0 to 200 and column 2 from 204 to 500. The panes change without
// redrawing, and one deferred invalidation covers them all.
void VPaneSplitter::LayoutPanes()
{
    const int32_t t = fThickness;
    if (fBar != nullptr)
        fBar->SetPositionAndSize(0, 0, GetWidth(), GetHeight(), kInvalNone);
    for (VSplittedPane* p : fPanes) {
        const int16_t c = p->GetColumn(), r = p->GetRow();
        const int32_t x = c == 1 ? 0 : fBar->GetLine(false, c - 1) + t;
        const int32_t y = r == 1 ? 0 : fBar->GetLine(true, r - 1) + t;
        const int32_t right = c == fColumns ? GetWidth() : fBar->GetLine(false, c);
        const int32_t bottom = r == fRows ? GetHeight() : fBar->GetLine(true, r);
        p->SetPosition(x, y, kInvalNone);
        // Lines closer together than the thickness give a negative size, which is cut to 0.
        p->SetSize(std::max(right - x, 0), std::max(bottom - y, 0), kInvalNone);
    }
    if (IsShown() && !IsClosing())
        Invalidate(kInvalDeferred);
}

// Shares a new total size among the panes of one direction. Frozen panes keep their size, unless
// all are frozen, when all scale. With thickness 4, panes of 100 and 296 going from 400 to 800
// scale by 796/396 to 201 and 594; the missing pixel goes to the first, so its line ends at 202.
void VPaneSplitter::FitAxis(bool rows, int32_t oldSize, int32_t newSize)
{
    const int16_t n = rows ? fRows : fColumns;
    const int32_t t = fThickness;
    // Slot 0 is unused, so the index is the pane's number.
    std::vector<int32_t> sizes(size_t(n) + 1, 0);
    std::vector<bool> frozen(size_t(n) + 1, false);
    int32_t frozenTotal = 0;
    bool all = true;
    for (int16_t i = 1; i <= n; ++i) {
        VSplittedPane* p = rows ? PaneAt(1, i) : PaneAt(i, 1);
        sizes[size_t(i)] = p != nullptr ? (rows ? p->GetHeight() : p->GetWidth()) : 0;
        frozen[size_t(i)] = p != nullptr && (rows ? p->IsRowFrozen() : p->IsColumnFrozen());
        if (frozen[size_t(i)])
            frozenTotal += sizes[size_t(i)];
        else
            all = false;
    }
    const int32_t thicknesses = (n - 1) * t;
    const int32_t fixed = all ? thicknesses : frozenTotal + thicknesses;
    // The part that scales is the total less lines and frozen panes; 64 bits keep the product
    // below from overflowing.
    const int64_t from = int64_t(oldSize) - fixed, to = int64_t(newSize) - fixed;
    int32_t sum = 0;
    int16_t absorber = 0;
    for (int16_t i = 1; i <= n; ++i) {
        const bool scales = all || !frozen[size_t(i)];
        if (scales) {
            if (absorber == 0)
                absorber = i;
            // Without a positive old size there is no ratio, so the sizes stay and the first
            // scaling pane takes up the whole difference.
            if (from > 0)
                sizes[size_t(i)] = int32_t(int64_t(sizes[size_t(i)]) * to / from);
        }
        sum += sizes[size_t(i)];
    }
    if (absorber != 0)
        sizes[size_t(absorber)] = std::max(sizes[size_t(absorber)] + (newSize - thicknesses - sum), 0);
    fBar->SetSorted(false);
    int32_t before = 0;
    for (int16_t i = 1; i < n; ++i) {
        fBar->SetLine(rows, i, before + (i - 1) * t + sizes[size_t(i)]);
        before += sizes[size_t(i)];
    }
    fBar->SetSorted(true);
}

void VPaneSplitter::FitPanes(int32_t oldWidth, int32_t oldHeight)
{
    if (fBar != nullptr)
        fBar->SetPositionAndSize(0, 0, GetWidth(), GetHeight(), kInvalNone);
    if (fPanes.empty())
        return;
    // Two zeros mean that the old size is unknown; it is then taken from the far corner of the
    // last pane, which shows the size the panes were last laid out for.
    if (oldWidth == 0 && oldHeight == 0) {
        if (VSplittedPane* last = PaneAt(fColumns, fRows)) {
            oldWidth = last->GetX() + last->GetWidth();
            oldHeight = last->GetY() + last->GetHeight();
        }
    }
    // A direction with a single pane has no lines to move, and LayoutPanes alone stretches that
    // pane.
    if (fColumns > 1 && oldWidth != GetWidth())
        FitAxis(false, oldWidth, GetWidth());
    if (fRows > 1 && oldHeight != GetHeight())
        FitAxis(true, oldHeight, GetHeight());
    LayoutPanes();
}

// The first sizes are for the pane before a line, the second for the one after it, given by column
// and row. Only the second can lie in the last column or row, so only it gets room for the bars.
void VPaneSplitter::GetMinimumPaneSizes(int16_t column, int16_t row, int32_t* firstWidth, int32_t* firstHeight,
    int32_t* secondWidth, int32_t* secondHeight)
{
    *firstWidth = *firstHeight = *secondWidth = *secondHeight = fMinimumPaneSize;
    if (column == fColumns && LastColumnShowsVerticalBars())
        *secondWidth += BarThickness();
    if (row == fRows && LastRowShowsHorizontalBars())
        *secondHeight += BarThickness();
}

// Cuts the pane row (stacked) or column at index, offset pixels from its start, across the whole
// grid. A clone takes the part before the line under the old number, and the existing pane keeps
// the rest as index + 1. The tests come before any change, so false leaves the grid as it was.
bool VPaneSplitter::InsertSplit(bool stacked, int16_t index, int32_t offset, bool adjust, bool fixed)
{
    if (adjust)
        offset = AdjustSplitPosition(stacked, index, offset);
    if (offset < 1)
        return false;
    VSplittedPane* first = stacked ? PaneAt(1, index) : PaneAt(index, 1);
    if (first == nullptr)
        return false;
    const int32_t t = fThickness;
    const int32_t size = stacked ? first->GetHeight() : first->GetWidth();
    const int32_t minimum = stacked ? first->GetMinimumPaneHeight() : first->GetMinimumPaneWidth();
    // A minimum of -1 means none. The test compares it with half of what the line leaves, not with
    // the offset: size 200 with thickness 4 gives 98, so a minimum of 100 refuses the split.
    if (size < offset || (minimum != -1 && (size - t) / 2 < minimum))
        return false;
    VWindow* window = GetWindow();
    VFrame* focused = window != nullptr ? window->GetFocus() : nullptr;
    fBar->InsertLine(stacked, (stacked ? first->GetY() : first->GetX()) + offset, fixed);
    // Renumbering comes before cloning and frees the number index for the new panes. The current
    // row or column moves along, so the same pane stays current.
    for (VSplittedPane* p : fPanes) {
        if (stacked && p->GetRow() >= index)
            p->SetRow(int16_t(p->GetRow() + 1));
        else if (!stacked && p->GetColumn() >= index)
            p->SetColumn(int16_t(p->GetColumn() + 1));
    }
    if (stacked) {
        ++fRows;
        if (fCurrentRow >= index)
            ++fCurrentRow;
    } else {
        ++fColumns;
        if (fCurrentColumn >= index)
            ++fCurrentColumn;
    }
    const int16_t across = stacked ? fColumns : fRows;
    VComputingPainter measuring;
    for (int16_t k = 1; k <= across; ++k) {
        VSplittedPane* old = stacked ? PaneAt(k, int16_t(index + 1)) : PaneAt(int16_t(index + 1), k);
        if (old == nullptr)
            continue;
        auto* made = static_cast<VSplittedPane*>(old->Clone(this, reinterpret_cast<intptr_t>(&measuring)));
        if (stacked)
            made->SetRow(index);
        else
            made->SetColumn(index);
        // The new pane keeps only the accessories on its side of the line.
        for (int a = 0; a < VViewSplitter::kAccessoryCount; ++a)
            made->SetAccessory(VViewSplitter::Accessory(a), nullptr, false);
        int32_t movedStrip = 0;
        for (VViewSplitter::Accessory a : stacked ? kTopAccessories : kLeftAccessories) {
            VFrame* f = old->DetachAccessory(a);
            if (f == nullptr)
                continue;
            if ((a == VViewSplitter::kTopStrip || a == VViewSplitter::kLeftStrip) && f->IsShownFlag())
                movedStrip = stacked ? f->GetHeight() : f->GetWidth();
            made->SetAccessory(a, f, false);
        }
        // Only the last row or column shows these bars, and the old pane is the one nearer to it.
        if (stacked)
            made->SetHorizontalScrollBar(false, false);
        else
            made->SetVerticalScrollBar(false, false);
        const int32_t ox = old->GetX(), oy = old->GetY(), ow = old->GetWidth(), oh = old->GetHeight();
        // Scrolls the old pane by as much as its contents' origin moved, so they stay in place on
        // screen. With offset 100, thickness 4 and a strip of 20 given away, the pane starts 104
        // lower but its contents start 20 higher inside it, so the shift is 84.
        const int32_t shift = offset + t - (index == 1 ? movedStrip : 0);
        if (stacked) {
            made->SetPositionAndSize(ox, oy, ow, offset, kInvalNone);
            old->SetPositionAndSize(ox, oy + offset + t, ow, std::max(oh - offset - t, 0), kInvalNone);
            if (VScrolledView* v = old->GetScrolledView())
                v->ScrollTo(v->GetScrollX(), v->GetScrollY() + shift, false, kInvalNone);
        } else {
            made->SetPositionAndSize(ox, oy, offset, oh, kInvalNone);
            old->SetPositionAndSize(ox + offset + t, oy, std::max(ow - offset - t, 0), oh, kInvalNone);
            if (VScrolledView* v = old->GetScrolledView())
                v->ScrollTo(v->GetScrollX() + shift, v->GetScrollY(), false, kInvalNone);
        }
        made->Layout(kInvalNone);
        old->Layout(kInvalNone);
    }
    // Cloning and moving accessories can change the focus, so the frame that had it before the
    // split gets it back.
    if (focused != nullptr && window->GetFocus() != focused)
        focused->SetFocused();
    LayoutPanes();
    return true;
}

// Removes the line and the panes after it; those before it survive with their own scroll position
// and grow over the space in LayoutPanes.
void VPaneSplitter::RemoveSplit(bool stacked, int16_t index)
{
    const int16_t count = stacked ? fRows : fColumns;
    // The last pane has no line after it, so its index means the line before it. In a grid of one
    // this gives 0, and nothing happens.
    if (index == count)
        index = int16_t(count - 1);
    if (index < 1 || index > fBar->CountLines(stacked))
        return;
    int16_t& current = stacked ? fCurrentRow : fCurrentColumn;
    if (current > index)
        --current;
    fBar->RemoveLine(stacked, index);
    const int16_t across = stacked ? fColumns : fRows;
    for (int16_t k = 1; k <= across; ++k) {
        VSplittedPane* removed = stacked ? PaneAt(k, int16_t(index + 1)) : PaneAt(int16_t(index + 1), k);
        VSplittedPane* kept = stacked ? PaneAt(k, index) : PaneAt(index, k);
        if (removed == nullptr)
            continue;
        // What InsertSplit divided is joined again: the bars of the removed side and, at the first
        // line, its accessories where the kept pane's slot is empty. This must precede the
        // deletion below.
        if (kept != nullptr) {
            if (stacked && removed->HasHorizontalBar())
                kept->SetHorizontalScrollBar(true, false);
            if (!stacked && removed->HasVerticalBar())
                kept->SetVerticalScrollBar(true, false);
            if (index == 1)
                for (VViewSplitter::Accessory a : stacked ? kTopAccessories : kLeftAccessories)
                    if (kept->GetAccessory(a) == nullptr)
                        if (VFrame* f = removed->DetachAccessory(a))
                            kept->SetAccessory(a, f, false);
        }
        // Taken off the list before it is deleted, so that no later loop meets a dead pane.
        UnregisterPane(removed);
        VFrame::CloseAndDelete(removed);
    }
    for (VSplittedPane* p : fPanes) {
        if (stacked && p->GetRow() > index)
            p->SetRow(int16_t(p->GetRow() - 1));
        else if (!stacked && p->GetColumn() > index)
            p->SetColumn(int16_t(p->GetColumn() - 1));
    }
    if (stacked)
        --fRows;
    else
        --fColumns;
    current = std::max<int16_t>(current, 1);
    LayoutPanes();
    for (VSplittedPane* p : fPanes)
        p->Layout(kInvalNone);
}

// The line is found by its old position; an unknown one is ignored. SplitLinesMoved is called for
// a known line even when it did not move.
void VPaneSplitter::MoveSplitLine(bool row, int32_t position, int32_t distance)
{
    const int32_t index = fBar->FindLine(row, position);
    if (index == 0)
        return;
    const int32_t t = fThickness;
    const int32_t lower = index > 1 ? fBar->GetLine(row, index - 1) : 0;
    int32_t upper;
    if (index < fBar->CountLines(row)) {
        upper = fBar->GetLine(row, index + 1) - t;
    } else {
        upper = (row ? GetHeight() : GetWidth()) - t;
        if (row ? LastRowShowsHorizontalBars() : LastColumnShowsVerticalBars())
            upper -= BarThickness();
    }
    const int32_t next = AdjustSplitPosition(row, int16_t(index), position + distance);
    if (next != position) {
        int32_t fw, fh, sw, sh;
        // The second pane is the one after the line.
        GetMinimumPaneSizes(row ? int16_t(1) : int16_t(index + 1), row ? int16_t(index + 1) : int16_t(1), &fw, &fh,
            &sw, &sh);
        const int32_t firstMin = row ? fh : fw, secondMin = row ? sh : sw;
        // A line dragged too near a neighbour or an edge is not held back at the minimum but
        // removed. With a minimum of 30, width 500, thickness 4, no bars and a single line,
        // positions from 30 to 466 keep the split.
        if (next >= lower + firstMin && next <= upper - secondMin) {
            fBar->SetLine(row, index, next);
            LayoutPanes();
            for (VSplittedPane* p : fPanes)
                p->Layout(kInvalNone);
        } else {
            RemoveSplit(row, int16_t(index));
        }
    }
    SplitLinesMoved();
}

// Follows a press on a pane's split box and cuts the pane where the line is released.
void VPaneSplitter::DragOutLine(VSplittedPane* pane, VSplitArea* box, const VClic& click)
{
    const bool stacked = box->IsVertical();
    const int32_t t = fThickness;
    const int32_t start = stacked ? box->GetY() : box->GetX();
    const int32_t size = stacked ? pane->GetHeight() : pane->GetWidth();
    // The click is in the box's coordinates while the dragger works in the pane's, so the box's
    // position is added.
    VClic press(click);
    press.x = click.x + box->GetX();
    press.y = click.y + box->GetY();
    VSplitDragger drag(pane, press, start, 0, std::max(size - t, 0), stacked, t);
    drag.Track();
    int32_t fw, fh, sw, sh;
    GetMinimumPaneSizes(pane->GetColumn(), pane->GetRow(), &fw, &fh, &sw, &sh);
    const int32_t moved = drag.GetPosition() - start;
    const int32_t offset = drag.GetPosition();
    // The travel from the box is tested against the first minimum and the room left against the
    // second. In a pane 300 high with the box at 0, thickness 4, minimum 30 and no bars, a release
    // at 100 leaves 196 and splits, while one at 20 changes nothing.
    if (moved > (stacked ? fh : fw) && size - offset - t >= (stacked ? sh : sw))
        InsertSplit(stacked, stacked ? pane->GetRow() : pane->GetColumn(), offset, false, false);
}
