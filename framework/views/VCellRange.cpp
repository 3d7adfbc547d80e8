/*
 * Does rectangle arithmetic on cell ranges with inclusive edges, and keeps lists of ranges that
 * stand for a set of cells. MergeIntoList adds a range and SubtractFromList takes one away, both
 * by cutting rectangles into pieces and calling themselves on the pieces. Merging adds only cells
 * no entry holds yet, and subtraction relies on entries that don't overlap. The lists hold heap
 * objects, which are deleted here once taken out.
 */
#include "framework/views/VCellRange.h"

#include <algorithm>

namespace {

// A shift that stays below the end marker.
int32_t Shifted(int32_t value, int64_t by)
{
    if (value == kCellEnd)
        return kCellEnd;
    const int64_t v = int64_t(value) + by;
    // A finite edge stops one short of the marker, so a large insert can't turn it into one.
    return int32_t(std::clamp<int64_t>(v, 0, kCellEnd - 1));
}

void RemoveAndDelete(VCellRangeList& list, VCellRange* range)
{
    list.Remove(range, true);
    delete range;
}

// The parts of outer around inner, which it contains: the full-height part on the
// left, the parts above and below inner, the full-height part on the right.
template <typename Use>
void ForEachPieceAround(const VCellRange& outer, const VCellRange& inner, Use use)
{
    // The pieces never overlap. Around columns 2-3, rows 2-4 within columns 1-5, rows 1-5 they are
    // columns 1 and 4-5 at full height, and rows 1 and 5 of columns 2-3. Both ranges are read
    // again after each use, so they mustn't be list entries that use may delete.
    if (inner.left > outer.left)
        use(VCellRange(outer.left, outer.top, inner.left - 1, outer.bottom));
    if (inner.top > outer.top)
        use(VCellRange(inner.left, outer.top, inner.right, inner.top - 1));
    if (inner.bottom < outer.bottom)
        use(VCellRange(inner.left, inner.bottom + 1, inner.right, outer.bottom));
    if (inner.right < outer.right)
        use(VCellRange(inner.right + 1, outer.top, outer.right, outer.bottom));
}

} // namespace

void VCellRange::IntersectWith(const VCellRange& o)
{
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::min(bottom, o.bottom);
    // Columns 1-3 and 5-7 give left 5 and right 3; such crossed edges become the all-zero range.
    if (right < left || bottom < top)
        Set(0, 0, 0, 0);
}

void VCellRange::UnionWith(const VCellRange& o)
{
    // This is the bounding box: columns 1-2 and 5-6 give 1-6, gap included. An all-zero range
    // would pull left and top to 0, so both should hold cells.
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
}

void VCellRange::AdjustInserted(int32_t& first, int32_t& last, int32_t at, int32_t count)
{
    if (count <= 0)
        return;
    // Inserting 2 at 4 turns 3-5 into 3-7; inserting 2 at 3 moves it to 5-7.
    if (first >= at) {
        first = Shifted(first, count);
        last = Shifted(last, count);
    } else if (last >= at && last != kCellEnd) {
        last = Shifted(last, count);
    }
}

void VCellRange::AdjustRemoved(int32_t& first, int32_t& last, int32_t at, int32_t count)
{
    if (count <= 0)
        return;
    // The removed span is at to end - 1. Taking 3 out at 2 turns 3-8 into 2-5, taking 2 out at 5
    // gives 3-6, and a range wholly inside the span becomes 0, 0.
    const int64_t end = int64_t(at) + count;
    if (first >= end) {
        first = Shifted(first, -int64_t(count));
        last = Shifted(last, -int64_t(count));
    } else if (first >= at) {
        if (last >= end) {
            first = at;
            last = Shifted(last, -int64_t(count));
        } else {
            first = last = 0;
        }
    } else if (last != kCellEnd) {
        if (last >= end)
            last = Shifted(last, -int64_t(count));
        else if (last >= at)
            last = at - 1;
    }
}

void VCellRange::CopyList(const VCellRangeList& from, VCellRangeList& to)
{
    for (int32_t i = 1; i <= from.GetCount(); ++i)
        Append(to, *At(from, i));
}

void VCellRange::MergeIntoList(VCellRangeList& list) const
{
    if (IsEmpty())
        return;
    // Walks backwards, so a removal doesn't shift the indexes still to come.
    for (int32_t i = list.GetCount(); i >= 1; --i)
        if (VCellRange* e = At(list, i); Contains(*e))
            RemoveAndDelete(list, e);

    // 64-bit sums: an edge may be the end marker.
    const int64_t l = left, t = top, r = right, b = bottom;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        VCellRange* e = At(list, i);
        if (e->Contains(*this))
            return;
        // Touching is enough: columns 1-3 and 4-6 on the same rows become 1-6.
        const bool sameRows = e->top == top && e->bottom == bottom && int64_t(e->right) + 1 >= l
            && r >= int64_t(e->left) - 1;
        const bool sameColumns = !sameRows && e->left == left && e->right == right && int64_t(e->bottom) + 1 >= t
            && b >= int64_t(e->top) - 1;
        if (sameRows || sameColumns) {
            // Touching or overlapping along one side: the union is merged again.
            if (sameRows) {
                e->left = std::min(e->left, left);
                e->right = std::max(e->right, right);
            } else {
                e->top = std::min(e->top, top);
                e->bottom = std::max(e->bottom, bottom);
            }
            // e leaves the list before it is merged again; still listed, it would contain itself
            // and be deleted in the middle of its own call.
            list.Remove(e, true);
            e->MergeIntoList(list);
            delete e;
            return;
        }
        if (!e->Intersects(*this))
            continue;
        // Pieces are copied first: the recursion may delete e.
        const VCellRange el(*e);
        // Within e's rows and past one side only, so one piece is left: columns 3-6 against 1-4
        // leave 5-6.
        if (top >= el.top && bottom <= el.bottom && (left >= el.left || right <= el.right)) {
            if (right > el.right)
                VCellRange(el.right + 1, top, right, bottom).MergeIntoList(list);
            else
                VCellRange(left, top, el.left - 1, bottom).MergeIntoList(list);
        } else if (left < el.left || right > el.right || (top < el.top && bottom > el.bottom)) {
            // These pieces may share corners, which merging them one after another sorts out. With
            // e at columns and rows 3-5, a range over columns and rows 1-4 gives a left and a top
            // piece that both hold columns and rows 1-2.
            if (left < el.left)
                VCellRange(left, top, el.left - 1, bottom).MergeIntoList(list);
            if (top < el.top)
                VCellRange(left, top, right, el.top - 1).MergeIntoList(list);
            if (right > el.right)
                VCellRange(el.right + 1, top, right, bottom).MergeIntoList(list);
            if (bottom > el.bottom)
                VCellRange(left, el.bottom + 1, right, bottom).MergeIntoList(list);
        } else {
            if (bottom > el.bottom)
                VCellRange(left, el.bottom + 1, right, bottom).MergeIntoList(list);
            else
                VCellRange(left, top, right, el.top - 1).MergeIntoList(list);
        }
        return;
    }
    Append(list, *this);
}

void VCellRange::SubtractFromList(VCellRangeList& list) const
{
    VCellRange copy(*this);
    int32_t i = 1;
    while (!copy.IsEmpty() && i <= list.GetCount()) {
        VCellRange* e = At(list, i);
        if (copy.Contains(*e)) {
            const VCellRange el(*e);
            RemoveAndDelete(list, e);
            ForEachPieceAround(copy, el, [&](const VCellRange& piece) { piece.SubtractFromList(list); });
            return;
        }
        if (e->Contains(copy)) {
            const VCellRange el(*e);
            RemoveAndDelete(list, e);
            // Entries don't overlap, so no other one holds these cells and the search can end
            // here.
            ForEachPieceAround(el, copy, [&](const VCellRange& piece) { Append(list, piece); });
            return;
        }
        if (!e->Intersects(copy)) {
            ++i;
            continue;
        }
        // One side overlaps (containment was handled above): each keeps its own part
        // along that axis.
        auto trim = [](int32_t& first, int32_t& last, int32_t& eFirst, int32_t& eLast) {
            // With copy at 1-4 and e at 3-6, copy keeps 1-2 and e keeps 5-6. The old edge is saved
            // because it is overwritten before the other range needs it.
            if (first < eFirst) {
                const int32_t oldLast = last;
                last = eFirst - 1;
                eFirst = oldLast + 1;
            } else {
                const int32_t oldFirst = first;
                first = eLast + 1;
                eLast = oldFirst - 1;
            }
        };
        if (e->top == copy.top && e->bottom == copy.bottom) {
            trim(copy.left, copy.right, e->left, e->right);
        } else if (e->left == copy.left && e->right == copy.right) {
            trim(copy.top, copy.bottom, e->top, e->bottom);
        } else {
            // The overlap lies inside e, so the first call splits e around it; the rest of copy is
            // then subtracted piece by piece. e is deleted on the way, so the loop can't go on
            // with it.
            VCellRange x(copy);
            x.IntersectWith(*e);
            x.SubtractFromList(list);
            ForEachPieceAround(copy, x, [&](const VCellRange& piece) { piece.SubtractFromList(list); });
            return;
        }
        if (e->IsEmpty())
            RemoveAndDelete(list, e);
        else
            ++i;
    }
}
