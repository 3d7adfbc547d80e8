/*
 * Does the arithmetic of the structure diagram on plain rectangles, points and byte blocks, with
 * no window or port involved. Measured font and icon sizes become row metrics, the metrics turn a
 * table's rectangle into a box of whole rows, and the rows of two boxes give the path of a
 * relation line and its hit test. A second group keeps the order of the tables as a vector running
 * back to front with a current position in it. The rest limits moves and scrolls, maps field types
 * and converts picture compression settings to bytes or text and back. Nothing is remembered
 * between calls, so callers hold the boxes, orders and scroll positions and pass them in.
 */
#include "design/explorer/StructureGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

StructureMetrics ComputeStructureMetrics(bool typeIcons, int16_t lineHeight, int16_t iconHeight, int16_t iconWidth,
                                         int16_t referenceWidth, int16_t boldA88Width)
{
    StructureMetrics m;
    if (typeIcons) {
        // The taller of text and icon sets the row. A 16-pixel line with 12-pixel icons gives rows
        // of 20 with the text 2 down; with 24-pixel icons the row is 24 and the text sits (24 -
        // 16) / 2 = 4 down.
        if (iconHeight < lineHeight) {
            m.rowHeight = int16_t(lineHeight + 4);
            m.textOffset = 2;
        } else {
            m.rowHeight = iconHeight;
            m.textOffset = int16_t((iconHeight - lineHeight) / 2);
        }
        m.typeColumn = iconWidth >= referenceWidth ? iconWidth : referenceWidth;
    } else {
        m.rowHeight = int16_t(lineHeight + 6);
        m.textOffset = 2;
        m.typeColumn = boldA88Width;
    }
    m.titleHeight = int16_t(lineHeight + 4);
    return m;
}

void LayoutTableBox(StructureBox& box, const StructureMetrics& m, int16_t fieldCount, int16_t titleWidth,
                    int16_t widestField, int16_t arrowWidth)
{
    TbRect& r = box.rect;
    // One bad edge discards the whole rectangle, since a partly repaired box could end up
    // anywhere. A bottom above the top is not tested here; it yields 0 shown rows below.
    if (r.top < 0 || r.left < 0 || r.bottom < 0 || r.right < 0 || r.left > 5000 || r.top > 5000)
        r = kResetBoxRect;
    // The row height divides below, so metrics that are still zero must not reach it.
    const int16_t row = std::max<int16_t>(m.rowHeight, 1);
    // The 14 taken off here and the 16 added to the bottom keep repeated layouts stable. With top
    // 50, bottom 250, title 20 and rows of 20, (250 - 20 - 50 - 14) / 20 gives 8 rows and a bottom
    // of 246; a second pass computes 162 / 20, again 8.
    box.shown = int16_t(std::max(0, (r.bottom - m.titleHeight - r.top - 14) / row));
    r.bottom = int16_t(r.top + box.shown * row + m.titleHeight + 16);
    // A list scrolled past its end comes back so that its last row is shown.
    if (box.first < 0 || box.first > std::max(0, fieldCount - 1))
        box.first = 0;
    box.arrows = box.first != 0 || box.shown < fieldCount;
    // The box is as wide as the wider of its title line and its rows. A title of 60 without arrows
    // asks for 70, a widest name of 90 with a type column of 30 asks for 140, so the box becomes
    // 150 wide with the last 10.
    int32_t width = titleWidth >= 30 ? titleWidth + 10 : 40;
    if (box.arrows)
        width += 2 * arrowWidth + 10;
    width = std::max<int32_t>(width, widestField + m.typeColumn + 20);
    r.right = int16_t(r.left + width + 10);
}

TbRect FieldRowRect(const StructureBox& box, const StructureMetrics& m, int16_t field, int16_t scrollH,
                    int16_t scrollV)
{
    TbRect r;
    r.left = int16_t(box.rect.left + 5);
    r.right = int16_t(box.rect.right - 7);
    // Shown fields run from first + 1 to first + shown. Anything else, field 0 included, gets the
    // title row, so a relation line to a field scrolled out of its list ends at the title.
    if (field > box.first && field <= box.first + box.shown) {
        r.top = int16_t(box.rect.top + 5 + m.titleHeight + (field - box.first - 1) * m.rowHeight + 4);
        r.bottom = int16_t(r.top + m.rowHeight);
    } else {
        r.top = int16_t(box.rect.top + 5);
        r.bottom = int16_t(r.top + m.titleHeight);
    }
    // The box is in canvas coordinates and the scroll comes off last, so the same formula serves
    // window drawing and, with both scrolls 0, the canvas itself.
    r.left = int16_t(r.left - scrollH);
    r.right = int16_t(r.right - scrollH);
    r.top = int16_t(r.top - scrollV);
    r.bottom = int16_t(r.bottom - scrollV);
    return r;
}

TbRect FieldRowRectWide(const StructureBox& box, const StructureMetrics& m, int16_t field, int16_t scrollH,
                        int16_t scrollV)
{
    TbRect r = FieldRowRect(box, m, field, scrollH, scrollV);
    // The 5 pixels undo the row's inset, which puts the left end on the box's own left edge and
    // the right end 2 pixels inside its right edge. Relation lines start and end there.
    r.left = int16_t(r.left - 5);
    r.right = int16_t(r.right + 5);
    return r;
}

namespace {

TbRect Spanned(TbPoint p, TbPoint q)
{
    // Points may come in either order. A straight segment has no height or no width, and would be
    // empty for the half-open tests, so it is made one pixel thick.
    TbRect r { std::min(p.v, q.v), std::min(p.h, q.h), std::max(p.v, q.v), std::max(p.h, q.h) };
    if (r.bottom == r.top)
        ++r.bottom;
    if (r.right == r.left)
        ++r.right;
    return r;
}

TbRect Union(const TbRect& a, const TbRect& b)
{
    return TbRect { std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                    std::max(a.right, b.right) };
}

int16_t Toward(int16_t from, int16_t to) { return int16_t(from + (to > from ? 2 : to < from ? -2 : 0)); }

} // namespace

// Routes a line of three segments: out from the source row to a vertical bend, along it, and in to
// the destination row. The horizontal order of the two rows decides which sides are joined and
// where the bend stands.
RelationPathPoints RelationPath(const TbRect& r1, const TbRect& r2, bool sameTable, bool sameField)
{
    RelationPathPoints p;
    const int16_t mid1 = int16_t((r1.top + r1.bottom) / 2);
    if (sameTable && sameField) {
        p.loop = true;
        p.bounds = TbRect { int16_t(mid1 - 16), int16_t(r1.left - 30), int16_t(mid1 + 16), r1.left };
        p.a = p.b = p.c = p.d = TbPoint { mid1, r1.left };
        return p;
    }
    const int16_t mid2 = int16_t((r2.top + r2.bottom) / 2);
    int16_t a = 0, d = 0, bend = 0;
    if (sameTable) {
        a = r1.left;
        d = r2.left;
        bend = int16_t(r2.left - 20);
    } else if (r1.right < r2.left) {
        a = r1.right;
        // A gap under 40 leaves no room for a bend between the boxes, so the line runs on to the
        // far side of the destination. With the source ending at 100 and the destination at 130 to
        // 250, the bend is at 270; were the destination to start at 160, it would be at 130.
        if (r2.left - r1.right < 40) {
            d = r2.right;
            bend = int16_t(r2.right + 20);
        } else {
            d = r2.left;
            bend = int16_t((r1.right + r2.left) / 2);
        }
    } else if (r2.right < r1.left) {
        a = r1.left;
        if (r1.left - r2.right < 40) {
            d = r2.left;
            bend = int16_t(r2.left - 20);
        } else {
            d = r2.right;
            bend = int16_t((r2.right + r1.left) / 2);
        }
    } else if (r2.left < r1.left) {
        a = r1.left;
        d = r2.left;
        bend = int16_t(r2.left - 20);
    } else {
        a = r1.right;
        d = r2.right;
        bend = int16_t(std::max(r1.right, r2.right) + 20);
    }
    // Both ends are pulled 2 pixels toward the bend, which keeps them off the box edges whichever
    // side was chosen.
    p.a = TbPoint { mid1, Toward(a, bend) };
    p.b = TbPoint { mid1, bend };
    p.c = TbPoint { mid2, bend };
    p.d = TbPoint { mid2, Toward(d, bend) };
    p.bounds = Union(Spanned(p.a, p.b), Spanned(p.c, p.d));
    return p;
}

bool RelationPathHit(const RelationPathPoints& path, TbPoint point)
{
    // Half-open like the rectangles: the top and left edges count, the bottom and right ones do
    // not.
    auto inside = [&point](TbRect r) {
        return point.v >= r.top && point.v < r.bottom && point.h >= r.left && point.h < r.right;
    };
    if (path.loop)
        return inside(path.bounds);
    const TbPoint seg[3][2] = { { path.a, path.b }, { path.b, path.c }, { path.c, path.d } };
    for (const auto& s : seg) {
        TbRect r = Spanned(s[0], s[1]);
        // Grown across the segment only: a horizontal one in height, a vertical one in width.
        if (s[0].v == s[1].v) {
            r.top = int16_t(r.top - 3);
            r.bottom = int16_t(r.bottom + 3);
        } else {
            r.left = int16_t(r.left - 3);
            r.right = int16_t(r.right + 3);
        }
        if (inside(r))
            return true;
    }
    return false;
}

namespace {

int16_t Word(const uint8_t* p)
{
    int16_t v = 0;
    // Copied bytewise because the pointer may be at an odd address; the value stays in the host's
    // byte order.
    std::memcpy(&v, p, 2);
    return v;
}

void PutWord(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

} // namespace

TableOrder ReadTableOrder(const uint8_t* bytes, int32_t size, int16_t tableCount)
{
    TableOrder order;
    if (!bytes || size < 8)
        return order;
    int16_t count = Word(bytes);
    // The stored count is not relied on: it is cut to what the bytes can hold. A 14-byte block
    // claiming 10 tables yields (14 - 8) / 2 = 3.
    count = int16_t(std::clamp<int32_t>(count, 0, std::min<int32_t>(kTableOrderMaxTables, (size - 8) / 2)));
    order.current = Word(bytes + 2);
    order.hideInvisible = Word(bytes + 4);
    order.drawAll = Word(bytes + 6);
    for (int16_t i = 0; i < count; ++i) {
        const int16_t t = Word(bytes + 8 + 2 * i);
        // A table repeated in the block keeps its first place, so later searches by number find
        // one position.
        if (t >= 1 && t <= tableCount && TableOrderPosition(order, t) < 0)
            order.tables.push_back(t);
    }
    // Checked after the list is built, because dropped numbers may have left it shorter than the
    // stored position assumes. An empty list ends with 0 too.
    if (order.current < 0 || order.current >= int16_t(order.tables.size()))
        order.current = 0;
    return order;
}

std::array<uint8_t, kTableOrderBlockSize> TableOrderBytes(const TableOrder& order)
{
    std::array<uint8_t, kTableOrderBlockSize> b {};
    const int16_t count = int16_t(std::min<size_t>(order.tables.size(), kTableOrderMaxTables));
    PutWord(&b[0], count);
    PutWord(&b[2], order.current);
    PutWord(&b[4], order.hideInvisible);
    PutWord(&b[6], order.drawAll);
    for (int16_t i = 0; i < count; ++i)
        PutWord(&b[size_t(8 + 2 * i)], order.tables[size_t(i)]);
    return b;
}

bool CompleteTableOrder(TableOrder& order, int16_t tableCount)
{
    bool changed = false;
    // Counting down puts the lowest missing number at the end, which is the front. With the order
    // {2} and three tables the result is {2, 3, 1}.
    for (int16_t t = std::min<int16_t>(tableCount, kTableOrderMaxTables); t >= 1; --t)
        if (TableOrderPosition(order, t) < 0) {
            order.tables.push_back(t);
            changed = true;
        }
    return changed;
}

int16_t TableOrderPosition(const TableOrder& order, int16_t table)
{
    const auto it = std::find(order.tables.begin(), order.tables.end(), table);
    return it == order.tables.end() ? int16_t(-1) : int16_t(it - order.tables.begin());
}

int16_t NextTableBehind(TableOrder& order, const std::function<bool(int16_t)>& readable)
{
    const int16_t n = int16_t(order.tables.size());
    for (int16_t step = 1; step <= n; ++step) {
        // The second addition of n keeps the index positive, as the remainder of a negative number
        // is negative: of 3 tables with current 0, the first step gives (-1 + 3) % 3 = 2. The last
        // step returns to the current table, so a sole readable one is found.
        const int16_t at = int16_t(((order.current - step) % n + n) % n);
        if (readable(order.tables[size_t(at)])) {
            order.current = at;
            return order.tables[size_t(at)];
        }
    }
    return 0;
}

void BringToFrontOfOrder(TableOrder& order, int16_t table)
{
    // The old place is removed before the append, so the table stays in the list once; a table not
    // yet in the order is simply added.
    const int16_t at = TableOrderPosition(order, table);
    if (at >= 0)
        order.tables.erase(order.tables.begin() + at);
    order.tables.push_back(table);
    order.current = int16_t(order.tables.size() - 1);
}

TbRect MovedBox(const TbRect& box, int16_t dh, int16_t dv)
{
    // The movement is shortened, not the rectangle, so the size survives: left 10 moved by -30
    // moves by -10.
    if (box.left + dh < 0)
        dh = int16_t(-box.left);
    if (box.top + dv < 0)
        dv = int16_t(-box.top);
    return TbRect { int16_t(box.top + dv), int16_t(box.left + dh), int16_t(box.bottom + dv), int16_t(box.right + dh) };
}

TbRect ResizedBox(const TbRect& box, TbPoint mouse)
{
    TbRect r = box;
    // The height is carried over when a negative top is brought to 0. The mouse then sets the far
    // corner, with at least 1 pixel of width left.
    if (r.top < 0) {
        r.bottom = int16_t(r.bottom - r.top);
        r.top = 0;
    }
    r.right = std::max<int16_t>(mouse.h, int16_t(r.left + 1));
    r.bottom = std::max<int16_t>(mouse.v, int16_t(r.top + kMinBoxHeight));
    return r;
}

int16_t ArrowRepeatDelay(int32_t step)
{
    // Step 6 waits 9 ticks, step 7 waits 8, and step 12 and later wait 3.
    if (step <= 5)
        return 10;
    return int16_t(std::max<int32_t>(3, 10 - (step - 5)));
}

bool RelationDragType(uint8_t type)
{
    switch (type) {
    case 0: case 1: case 4: case 6: case 8: case 9: case 11: case 25: return true;
    default: return false;
    }
}

uint8_t FieldTypeOfMenuItem(int16_t item)
{
    switch (item) {
    case 2: return 2;   // text
    case 3: return 1;   // real
    case 4: return 8;   // integer
    case 5: return 9;   // long integer
    case 6: return 4;   // date
    case 7: return 11;  // time
    case 8: return 6;   // boolean
    case 9: return 3;   // picture
    case 10: return 7;  // subtable
    case 11: return 30; // blob
    default: return 0;  // alpha
    }
}

int16_t FieldTypeStringItem(uint8_t type)
{
    switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 5;
    case 4: return 3;
    case 6: return 17;
    case 7: return 6;
    case 8: return 14;
    case 9: return 15;
    case 11: return 16;
    case 25: return 18;
    case 30: return 19;
    default: return 1;
    }
}

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

std::array<uint8_t, kPictureCompressionSize> PictureCompressionBytes(const PictureCompression& s)
{
    // Bytes not assigned below stay zero, so equal settings give equal blocks.
    std::array<uint8_t, kPictureCompressionSize> b {};
    Put32(&b[4], s.type);
    Put32(&b[8], uint32_t(s.compressor));
    b[12] = uint8_t(uint16_t(s.quality) >> 8);
    b[13] = uint8_t(s.quality);
    b[20] = uint8_t(uint16_t(s.depth) >> 8);
    b[21] = uint8_t(s.depth);
    return b;
}

PictureCompression ReadPictureCompression(const uint8_t* b, int32_t size)
{
    PictureCompression s;
    if (!b || size < kPictureCompressionSize)
        return s;
    s.type = Get32(b + 4);
    s.compressor = int32_t(Get32(b + 8));
    s.quality = int16_t(uint16_t(b[12] << 8 | b[13]));
    s.depth = int16_t(uint16_t(b[20] << 8 | b[21]));
    return s;
}

bool CenteredScroll(const TbRect& box, const TbRect& view, int16_t limit, int16_t* scrollH, int16_t* scrollV)
{
    const TbRect inner { int16_t(view.top + 10), int16_t(view.left + 20), int16_t(view.bottom - 10),
                         int16_t(view.right - 20) };
    const TbRect shown { int16_t(box.top - *scrollV), int16_t(box.left - *scrollH), int16_t(box.bottom - *scrollV),
                         int16_t(box.right - *scrollH) };
    // Only a box wholly outside the inner view moves it.
    if (shown.left < inner.right && shown.right > inner.left && shown.top < inner.bottom && shown.bottom > inner.top)
        return false;
    // The distance between the two centres is the scroll that makes them meet. A box from 1000 to
    // 1200 in a view from 0 to 800 gives 1100 - 400 = 700, which the clamp then limits.
    const int32_t h = (box.left + box.right) / 2 - (view.left + view.right) / 2;
    const int32_t v = (box.top + box.bottom) / 2 - (view.top + view.bottom) / 2;
    *scrollH = int16_t(std::clamp<int32_t>(h, 0, limit));
    *scrollV = int16_t(std::clamp<int32_t>(v, 0, limit));
    return true;
}

PictureCompressionTexts PictureCompressionToTexts(const PictureCompression& settings)
{
    std::string type;
    for (int shift = 24; shift >= 0; shift -= 8)
        type += char((settings.type >> shift) & 0xFF);
    return PictureCompressionTexts { type, std::to_string(settings.compressor), std::to_string(settings.quality),
                                     std::to_string(settings.depth) };
}

namespace {

bool Number(const std::string& text, int64_t least, int64_t most, int64_t* value)
{
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    if (at >= text.size())
        return false;
    int64_t n = 0;
    for (; at < text.size() && text[at] != ' '; ++at) {
        // The size test comes before the multiplication, so the 64-bit value cannot overflow
        // however many digits are typed. Range limits are applied after the sign.
        if (text[at] < '0' || text[at] > '9' || n > 0x7FFFFFFF)
            return false;
        n = n * 10 + (text[at] - '0');
    }
    for (; at < text.size(); ++at)
        if (text[at] != ' ')
            return false;
    n = negative ? -n : n;
    if (n < least || n > most)
        return false;
    *value = n;
    return true;
}

} // namespace

bool PictureCompressionFromTexts(const PictureCompressionTexts& texts, PictureCompression* settings)
{
    if (texts.type.empty() || texts.type.size() > 4)
        return false;
    int64_t compressor = 0, quality = 0, depth = 0;
    if (!Number(texts.compressor, INT32_MIN, INT32_MAX, &compressor) || !Number(texts.quality, 0, 1024, &quality) ||
        !Number(texts.depth, 0, 40, &depth))
        return false;
    // Reached after the three numbers have passed, so a refused form leaves the caller's settings
    // untouched. The type "abc" becomes "abc " and the space fills the lowest byte.
    std::string type = texts.type;
    type.resize(4, ' ');
    settings->type = (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
                     (uint32_t(uint8_t(type[2])) << 8) | uint32_t(uint8_t(type[3]));
    settings->compressor = int32_t(compressor);
    settings->quality = int16_t(quality);
    settings->depth = int16_t(depth);
    return true;
}
