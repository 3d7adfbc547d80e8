// VCellRange: a rectangle of cells of a cell grid, by first and last column and row
// (from 1, inclusive). kCellEnd in right or bottom means "to the last column (row)",
// whatever the grid's size: inserting or removing lines never moves it.
//
// A range list holds VCellRange objects it owns. MergeIntoList keeps a list of
// pairwise disjoint, non-empty ranges; SubtractFromList takes cells out of one,
// splitting ranges where needed. Both copy this range, never store it.
#pragma once

#include "framework/core/VChainList.h"
#include "framework/core/VObject.h"

#include <cstdint>

inline constexpr int32_t kCellEnd = 2147483647;

using VCellRangeList = VChainListPtrOf<VObject*>;

class VCellRange : public VObject {
public:
    VCellRange() : VObject() { }
    VCellRange(int32_t l, int32_t t, int32_t r, int32_t b) : VObject(), left(l), top(t), right(r), bottom(b) { }
    VCellRange(const VCellRange& other) : VObject(), left(other.left), top(other.top), right(other.right), bottom(other.bottom) { }
    VCellRange& operator=(const VCellRange& other)
    {
        CopyFrom(other);
        return *this;
    }

    void Set(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void CopyFrom(const VCellRange& other) { Set(other.left, other.top, other.right, other.bottom); }

    bool IsEmpty() const { return right == 0 || bottom == 0 || right < left || bottom < top; }
    bool Contains(const VCellRange& o) const
    {
        return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
    }
    bool ContainsCell(int32_t column, int32_t row) const
    {
        return left <= column && column <= right && top <= row && row <= bottom;
    }
    bool Intersects(const VCellRange& o) const
    {
        return !(o.right < left || o.bottom < top || right < o.left || bottom < o.top);
    }
    bool Equals(const VCellRange& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool Differs(const VCellRange& o) const { return !Equals(o); }
    bool IsWholeGrid() const { return left == 1 && top == 1 && right == kCellEnd && bottom == kCellEnd; }

    void IntersectWith(const VCellRange& o);
    void UnionWith(const VCellRange& o);
    void AdjustForInsertedColumns(int32_t at, int32_t count) { AdjustInserted(left, right, at, count); }
    void AdjustForInsertedRows(int32_t at, int32_t count) { AdjustInserted(top, bottom, at, count); }
    void AdjustForRemovedColumns(int32_t at, int32_t count) { AdjustRemoved(left, right, at, count); }
    void AdjustForRemovedRows(int32_t at, int32_t count) { AdjustRemoved(top, bottom, at, count); }

    void MergeIntoList(VCellRangeList& list) const;
    void SubtractFromList(VCellRangeList& list) const;

    // The range at a list position (from 1), null outside.
    static VCellRange* At(const VCellRangeList& list, int32_t index)
    {
        return static_cast<VCellRange*>(list.GetItem(index));
    }
    // Appends a copy.
    static void Append(VCellRangeList& list, const VCellRange& range) { list.AddLast(new VCellRange(range)); }
    static void CopyList(const VCellRangeList& from, VCellRangeList& to);

    int32_t left = 0, top = 0, right = 0, bottom = 0;

private:
    static void AdjustInserted(int32_t& first, int32_t& last, int32_t at, int32_t count);
    static void AdjustRemoved(int32_t& first, int32_t& last, int32_t at, int32_t count);
};
