// The one region type of the program: y-bands of sorted, disjoint x-intervals, the
// classic scan-line form. The toolbox's region handles keep these band words in their
// blocks and the device layer's region objects hold one, so both share every
// operation here.
//
// Band words (32-bit each): for every band top, bottom, n, then n pairs x0, x1 of
// half-open intervals [x0, x1). Bands are sorted by top, do not overlap, hold at least
// one interval, and two touching bands never hold the same intervals (they are
// merged). An empty region has no words.
//
// Region data (the stored form of a device region, little-endian throughout):
//   0  4  dwSize 32         4  4  iType 1 (rectangles)
//   8  4  nCount            12 4  nRgnSize (nCount x 16)
//   16 16 rcBound left, top, right, bottom
//   32 nCount x 16 rectangles left, top, right, bottom, band by band, x ascending
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct RegionRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct RegionPoint {
    int32_t x = 0, y = 0;
};

class Region {
public:
    enum class Op { kCopy, kAnd, kOr, kDiff, kXor };

    Region() = default;
    static Region FromRect(const RegionRect& rect);
    // The ellipse inscribed in rect; a round rectangle with corner ellipses of the
    // given diameters; a polygon filled by the winding (or even-odd) rule. Each row is
    // covered where its pixel centre lies inside.
    // Only the rows in `rows` (top and bottom) are built, so that a shape far larger
    // than what is drawn costs what is drawn.
    static Region FromEllipse(const RegionRect& rect, const RegionRect* rows = nullptr);
    static Region FromRoundRect(const RegionRect& rect, int32_t cornerWidth, int32_t cornerHeight,
        const RegionRect* rows = nullptr);
    static Region FromPolygon(const RegionPoint* points, size_t count, bool winding, const RegionRect* rows = nullptr);
    // Pixel rows from `top` down, each a list of x0, x1 pairs (sorted, disjoint).
    static Region FromRows(int32_t top, const std::vector<std::vector<int32_t>>& rows);
    // Band words as described above; false (and the region unchanged) when they break
    // the rules.
    bool SetBandWords(const int32_t* words, size_t count);
    const std::vector<int32_t>& BandWords() const { return words_; }

    // The region data form; nullopt-like failure as false, the region unchanged.
    std::vector<uint8_t> ToRegionData() const;
    bool SetFromRegionData(const uint8_t* data, size_t size);

    static Region Combine(const Region& a, const Region& b, Op op);
    void Offset(int32_t dx, int32_t dy);
    bool IsEmpty() const { return words_.empty(); }
    // (0, 0, 0, 0) when empty.
    RegionRect Box() const { return box_; }
    bool Contains(int32_t x, int32_t y) const;
    bool IntersectsRect(const RegionRect& rect) const;
    bool Equals(const Region& other) const { return words_ == other.words_; }
    // The rectangles of the region, band by band, x ascending.
    std::vector<RegionRect> Rects() const;
    size_t RectCount() const;
    // Calls f(left, top, right, bottom) for every rectangle in order.
    template <typename F>
    void ForEachRect(F f) const
    {
        size_t i = 0;
        while (i < words_.size()) {
            int32_t top = words_[i], bottom = words_[i + 1], n = words_[i + 2];
            for (int32_t k = 0; k < n; ++k)
                f(words_[i + 3 + 2 * k], top, words_[i + 4 + 2 * k], bottom);
            i += 3 + size_t(n) * 2;
        }
    }

private:
    void Recompute();
    std::vector<int32_t> words_;
    RegionRect box_;
};

} // namespace host
