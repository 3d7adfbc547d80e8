#include "host/Region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace host {

namespace {

using Spans = std::vector<int32_t>; // x0, x1 pairs, sorted and disjoint

// Builds band words row range by row range, merging a band into the one above it when
// they touch and hold the same intervals.
class BandBuilder {
public:
    explicit BandBuilder(std::vector<int32_t>& out) : out_(out) { out_.clear(); }
    void Add(int32_t top, int32_t bottom, const Spans& spans)
    {
        if (spans.empty() || bottom <= top)
            return;
        if (last_ != SIZE_MAX && out_[last_ + 1] == top && size_t(out_[last_ + 2]) * 2 == spans.size()
            && std::equal(spans.begin(), spans.end(), out_.begin() + long(last_) + 3)) {
            out_[last_ + 1] = bottom;
            return;
        }
        last_ = out_.size();
        out_.push_back(top);
        out_.push_back(bottom);
        out_.push_back(int32_t(spans.size() / 2));
        out_.insert(out_.end(), spans.begin(), spans.end());
    }

private:
    std::vector<int32_t>& out_;
    size_t last_ = SIZE_MAX;
};

bool Covers(Region::Op op, bool a, bool b)
{
    switch (op) {
    case Region::Op::kCopy: return a;
    case Region::Op::kAnd: return a && b;
    case Region::Op::kOr: return a || b;
    case Region::Op::kDiff: return a && !b;
    case Region::Op::kXor: return a != b;
    }
    return false;
}

// One dimension of a combination: the intervals of a and b combined by op.
void CombineSpans(const int32_t* a, size_t na, const int32_t* b, size_t nb, Region::Op op, Spans& out)
{
    out.clear();
    size_t i = 0, j = 0; // indexes into the edge lists (2 per interval)
    bool inA = false, inB = false, in = false;
    int32_t start = 0;
    while (i < na * 2 || j < nb * 2) {
        int32_t xa = i < na * 2 ? a[i] : std::numeric_limits<int32_t>::max();
        int32_t xb = j < nb * 2 ? b[j] : std::numeric_limits<int32_t>::max();
        int32_t x = std::min(xa, xb);
        if (xa == x) {
            inA = !inA;
            ++i;
        }
        if (xb == x) {
            inB = !inB;
            ++j;
        }
        bool now = Covers(op, inA, inB);
        if (now != in) {
            if (now) {
                start = x;
            } else if (x > start) {
                out.push_back(start);
                out.push_back(x);
            }
            in = now;
        }
    }
}

struct BandView {
    int32_t top, bottom, n;
    const int32_t* spans;
};

std::vector<BandView> Bands(const std::vector<int32_t>& w)
{
    std::vector<BandView> bands;
    for (size_t i = 0; i < w.size(); i += 3 + size_t(w[i + 2]) * 2)
        bands.push_back(BandView { w[i], w[i + 1], w[i + 2], w.data() + i + 3 });
    return bands;
}

void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + size_t(k)] = uint8_t(v >> (8 * k));
}

int32_t GetLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

Region Region::FromRows(int32_t top, const std::vector<Spans>& rows)
{
    std::vector<int32_t> words;
    BandBuilder builder(words);
    for (size_t r = 0; r < rows.size(); ++r)
        builder.Add(top + int32_t(r), top + int32_t(r) + 1, rows[r]);
    Region region;
    region.SetBandWords(words.data(), words.size());
    return region;
}

namespace {

// Half the width of an ellipse of radii rx, ry at vertical distance dy from its centre.
double HalfWidth(double rx, double ry, double dy)
{
    double t = ry > 0 ? dy / ry : 1;
    return rx * std::sqrt(std::max(0.0, 1 - t * t));
}

} // namespace

Region Region::FromRect(const RegionRect& r)
{
    Region region;
    if (!r.IsEmpty())
        region.words_ = { r.top, r.bottom, 1, r.left, r.right };
    region.Recompute();
    return region;
}

namespace {

// The rows [from, to) of a shape spanning [top, bottom) that lie in the window.
bool RowWindow(int32_t top, int32_t bottom, const RegionRect* window, int32_t& from, int32_t& to)
{
    from = window ? std::max(top, window->top) : top;
    to = window ? std::min(bottom, window->bottom) : bottom;
    return to > from;
}

} // namespace

Region Region::FromEllipse(const RegionRect& r, const RegionRect* window)
{
    // The diameters as the round rectangle takes them, without overflowing a far shape.
    const auto diameter = [](int64_t d) { return int32_t(std::min<int64_t>(d, INT32_MAX)); };
    return FromRoundRect(r, diameter(int64_t(r.right) - r.left), diameter(int64_t(r.bottom) - r.top), window);
}

Region Region::FromRoundRect(const RegionRect& r, int32_t cornerWidth, int32_t cornerHeight, const RegionRect* window)
{
    if (r.IsEmpty())
        return Region();
    double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    double rx = std::clamp(double(std::max(cornerWidth, 0)) / 2, 0.0, w / 2);
    double ry = std::clamp(double(std::max(cornerHeight, 0)) / 2, 0.0, h / 2);
    if (rx <= 0 || ry <= 0)
        return FromRect(r);
    int32_t from = 0, to = 0;
    if (!RowWindow(r.top, r.bottom, window, from, to))
        return Region();
    std::vector<Spans> rows(size_t(int64_t(to) - from));
    for (int32_t y = from; y < to; ++y) {
        double cy = y + 0.5, inset = 0;
        if (cy < r.top + ry)
            inset = rx - HalfWidth(rx, ry, r.top + ry - cy);
        else if (cy > r.bottom - ry)
            inset = rx - HalfWidth(rx, ry, cy - (r.bottom - ry));
        int32_t left = int32_t(std::lround(r.left + inset)), right = int32_t(std::lround(r.right - inset));
        if (right > left)
            rows[size_t(int64_t(y) - from)] = { left, right };
    }
    return FromRows(from, rows);
}

Region Region::FromPolygon(const RegionPoint* points, size_t count, bool winding, const RegionRect* window)
{
    if (!points || count < 3)
        return Region();
    int32_t top = points[0].y, bottom = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    if (bottom <= top)
        return Region();
    int32_t from = 0, to = 0;
    if (!RowWindow(top, bottom, window, from, to))
        return Region();
    std::vector<Spans> rows(size_t(int64_t(to) - from));
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> xs;
    for (int32_t y = from; y < to; ++y) {
        double cy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < count; ++i) {
            RegionPoint p = points[i], q = points[(i + 1) % count];
            if ((p.y <= cy) == (q.y <= cy))
                continue;
            double x = p.x + (cy - p.y) * (double(q.x) - p.x) / (double(q.y) - p.y);
            xs.push_back(Crossing { x, q.y > p.y ? 1 : -1 });
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        Spans& row = rows[size_t(int64_t(y) - from)];
        int wind = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += winding ? xs[k].dir : 1;
            bool inside = winding ? wind != 0 : (wind & 1) != 0;
            if (!inside)
                continue;
            // Pixels whose centres lie between the two crossings.
            int32_t x0 = int32_t(std::ceil(xs[k].x - 0.5)), x1 = int32_t(std::ceil(xs[k + 1].x - 0.5));
            if (x1 <= x0)
                continue;
            if (!row.empty() && row.back() >= x0)
                row.back() = std::max(row.back(), x1);
            else {
                row.push_back(x0);
                row.push_back(x1);
            }
        }
    }
    return FromRows(from, rows);
}

bool Region::SetBandWords(const int32_t* words, size_t count)
{
    size_t i = 0;
    bool first = true;
    int32_t lastBottom = 0;
    while (i < count) {
        if (count - i < 3)
            return false;
        int32_t top = words[i], bottom = words[i + 1], n = words[i + 2];
        if (bottom <= top || n <= 0 || (!first && top < lastBottom) || size_t(n) > (count - i - 3) / 2)
            return false;
        const int32_t* s = words + i + 3;
        for (int32_t k = 0; k < n; ++k)
            if (s[2 * k + 1] <= s[2 * k] || (k > 0 && s[2 * k] <= s[2 * k - 1]))
                return false;
        lastBottom = bottom;
        first = false;
        i += 3 + size_t(n) * 2;
    }
    words_.assign(words, words + count);
    Recompute();
    return true;
}

void Region::Recompute()
{
    if (words_.empty()) {
        box_ = RegionRect {};
        return;
    }
    RegionRect b { std::numeric_limits<int32_t>::max(), words_[0], std::numeric_limits<int32_t>::min(), 0 };
    size_t i = 0;
    while (i < words_.size()) {
        int32_t n = words_[i + 2];
        b.left = std::min(b.left, words_[i + 3]);
        b.right = std::max(b.right, words_[i + 2 + 2 * size_t(n)]);
        b.bottom = words_[i + 1];
        i += 3 + size_t(n) * 2;
    }
    box_ = b;
}

Region Region::Combine(const Region& a, const Region& b, Op op)
{
    if (op == Op::kCopy)
        return a;
    std::vector<BandView> ba = Bands(a.words_), bb = Bands(b.words_);
    std::vector<int32_t> ys;
    ys.reserve((ba.size() + bb.size()) * 2);
    for (const BandView& v : ba) {
        ys.push_back(v.top);
        ys.push_back(v.bottom);
    }
    for (const BandView& v : bb) {
        ys.push_back(v.top);
        ys.push_back(v.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    BandBuilder builder(out.words_);
    Spans spans;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int32_t y0 = ys[k], y1 = ys[k + 1];
        while (ia < ba.size() && ba[ia].bottom <= y0)
            ++ia;
        while (ib < bb.size() && bb[ib].bottom <= y0)
            ++ib;
        bool hasA = ia < ba.size() && ba[ia].top <= y0;
        bool hasB = ib < bb.size() && bb[ib].top <= y0;
        CombineSpans(hasA ? ba[ia].spans : nullptr, hasA ? size_t(ba[ia].n) : 0, hasB ? bb[ib].spans : nullptr,
            hasB ? size_t(bb[ib].n) : 0, op, spans);
        builder.Add(y0, y1, spans);
    }
    out.Recompute();
    return out;
}

void Region::Offset(int32_t dx, int32_t dy)
{
    size_t i = 0;
    while (i < words_.size()) {
        int32_t n = words_[i + 2];
        words_[i] += dy;
        words_[i + 1] += dy;
        for (int32_t k = 0; k < 2 * n; ++k)
            words_[i + 3 + size_t(k)] += dx;
        i += 3 + size_t(n) * 2;
    }
    Recompute();
}

bool Region::Contains(int32_t x, int32_t y) const
{
    size_t i = 0;
    while (i < words_.size()) {
        int32_t top = words_[i], bottom = words_[i + 1], n = words_[i + 2];
        if (y < top)
            return false;
        if (y < bottom) {
            for (int32_t k = 0; k < n; ++k)
                if (x >= words_[i + 3 + 2 * size_t(k)] && x < words_[i + 4 + 2 * size_t(k)])
                    return true;
            return false;
        }
        i += 3 + size_t(n) * 2;
    }
    return false;
}

bool Region::IntersectsRect(const RegionRect& r) const
{
    if (r.IsEmpty())
        return false;
    bool hit = false;
    ForEachRect([&](int32_t l, int32_t t, int32_t rt, int32_t b) {
        if (l < r.right && rt > r.left && t < r.bottom && b > r.top)
            hit = true;
    });
    return hit;
}

std::vector<RegionRect> Region::Rects() const
{
    std::vector<RegionRect> out;
    ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) { out.push_back(RegionRect { l, t, r, b }); });
    return out;
}

size_t Region::RectCount() const
{
    size_t n = 0, i = 0;
    while (i < words_.size()) {
        n += size_t(words_[i + 2]);
        i += 3 + size_t(words_[i + 2]) * 2;
    }
    return n;
}

std::vector<uint8_t> Region::ToRegionData() const
{
    size_t n = RectCount();
    std::vector<uint8_t> out(32 + n * 16, 0);
    PutLE32(out, 0, 32);
    PutLE32(out, 4, 1);
    PutLE32(out, 8, uint32_t(n));
    PutLE32(out, 12, uint32_t(n * 16));
    PutLE32(out, 16, uint32_t(box_.left));
    PutLE32(out, 20, uint32_t(box_.top));
    PutLE32(out, 24, uint32_t(box_.right));
    PutLE32(out, 28, uint32_t(box_.bottom));
    size_t at = 32;
    ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        PutLE32(out, at, uint32_t(l));
        PutLE32(out, at + 4, uint32_t(t));
        PutLE32(out, at + 8, uint32_t(r));
        PutLE32(out, at + 12, uint32_t(b));
        at += 16;
    });
    return out;
}

bool Region::SetFromRegionData(const uint8_t* data, size_t size)
{
    if (!data || size < 32 || GetLE32(data) != 32 || GetLE32(data + 4) != 1)
        return false;
    uint32_t n = uint32_t(GetLE32(data + 8));
    if (n > (size - 32) / 16)
        return false;
    // Banded rectangles (as written here) become band words directly; rectangles in
    // any other order are united one by one.
    std::vector<int32_t> words;
    BandBuilder builder(words);
    Spans spans;
    int32_t top = 0, bottom = 0;
    bool banded = true;
    for (uint32_t k = 0; k < n && banded; ++k) {
        const uint8_t* p = data + 32 + size_t(k) * 16;
        RegionRect r { GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12) };
        if (r.IsEmpty()) {
            banded = false;
        } else if (!spans.empty() && r.top == top && r.bottom == bottom) {
            banded = r.left > spans.back();
            spans.push_back(r.left);
            spans.push_back(r.right);
        } else {
            banded = spans.empty() || r.top >= bottom;
            builder.Add(top, bottom, spans);
            spans = { r.left, r.right };
            top = r.top;
            bottom = r.bottom;
        }
    }
    builder.Add(top, bottom, spans);
    Region direct;
    if (banded && direct.SetBandWords(words.data(), words.size())) {
        *this = std::move(direct);
        return true;
    }
    Region result;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* p = data + 32 + size_t(k) * 16;
        RegionRect r { GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12) };
        if (r.IsEmpty())
            continue;
        result = Combine(result, FromRect(r), Op::kOr);
    }
    *this = std::move(result);
    return true;
}

} // namespace host
