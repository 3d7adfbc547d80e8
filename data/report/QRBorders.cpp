/*
 * Holds, stores and draws the six lines of a cell border. Merge folds one border into another and
 * leaves style 255 where they differ; Apply writes an edited border onto another and passes over
 * the entries still at 255. The default colour is kept as the bytes 1, 2, 3 in an entry and as -1
 * in 32-bit form. The two draw functions share PreparePen for the pen and then adjust the ends of
 * the line to its neighbours.
 */
#include "data/report/QRBorders.h"

#include "framework/files/VIFFFile.h"
#include "framework/graphics/VPainter.h"

int32_t CQR_BorderEntry::GetColor() const
{
    if (HasDefaultColor())
        return -1;
    return int32_t(uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16);
}

void CQR_BorderEntry::SetColor(int32_t color)
{
    // Undoes GetColor: 0x0080FF splits into red 255, green 128, blue 0. An explicit 0x030201
    // yields the same bytes as -1 and so counts as the default colour.
    if (color == -1) {
        red = 1;
        green = 2;
        blue = 3;
        return;
    }
    red = uint8_t(color);
    green = uint8_t(color >> 8);
    blue = uint8_t(color >> 16);
}

CQR_CellBorder::CQR_CellBorder() = default;

CQR_CellBorder CQR_CellBorder::Unchanged()
{
    CQR_CellBorder b;
    for (CQR_BorderEntry& e : b.entries)
        e = CQR_BorderEntry::Unchanged();
    return b;
}

CQR_CellBorder CQR_CellBorder::NoLines()
{
    CQR_CellBorder b;
    for (CQR_BorderEntry& e : b.entries)
        e = CQR_BorderEntry::NoLine();
    return b;
}

bool CQR_CellBorder::operator==(const CQR_CellBorder& o) const
{
    for (int i = 0; i < kSides; ++i)
        if (entries[i] != o.entries[i])
            return false;
    return true;
}

void CQR_CellBorder::Merge(const CQR_CellBorder& other)
{
    // An entry already at 255 differs from every real line and so stays at 255 through later
    // merges. Colours count even for style 0, so two absent lines of different colours also merge
    // to 255.
    for (int i = 0; i < kSides; ++i)
        if (entries[i] != other.entries[i])
            entries[i] = CQR_BorderEntry::Unchanged();
}

void CQR_CellBorder::Apply(const CQR_CellBorder& edited)
{
    // Style 0 is an edit like any other and removes the line; only 255 is passed over.
    for (int i = 0; i < kSides; ++i)
        if (edited.entries[i].style != CQR_BorderEntry::kUnchanged)
            entries[i] = edited.entries[i];
}

namespace {

// The order of the entries in the chunk.
constexpr int kFileOrder[CQR_CellBorder::kSides] = {
    CQR_CellBorder::kLeft, CQR_CellBorder::kTop, CQR_CellBorder::kInnerHorizontal,
    CQR_CellBorder::kInnerVertical, CQR_CellBorder::kRight, CQR_CellBorder::kBottom,
};

} // namespace

// Goes through the entries in the order of kFileOrder, which ReadFrom shares, so the two must
// change together. Six entries of 1 + 4 bytes make the 30.
int32_t CQR_CellBorder::WriteTo(CIFF_File& file) const
{
    for (int side : kFileOrder) {
        const CQR_BorderEntry& e = entries[side];
        if (int32_t r = file.WriteByte(e.style))
            return r;
        if (int32_t r = file.WriteLong(e.GetColor()))
            return r;
    }
    return 0;
}

int32_t CQR_CellBorder::ReadFrom(CIFF_File& file)
{
    for (int side : kFileOrder) {
        // Both parts go to locals first, so an entry whose colour cannot be read keeps its old
        // style too.
        uint8_t style = 0;
        int32_t color = 0;
        if (int32_t r = file.ReadBytes(&style, 1))
            return r;
        if (int32_t r = file.ReadLongs(&color, 4))
            return r;
        entries[side].style = style;
        entries[side].SetColor(color);
    }
    return 0;
}

int32_t StandardBorderColor(int32_t index)
{
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return int32_t(r | g << 8 | b << 16); };
    auto grey = [&](uint32_t v) { return rgb(v, v, v); };
    switch (index) {
    case 0: return grey(255);
    case 1: return grey(230);
    case 2: return grey(204);
    case 3: return grey(179);  // the drawing layer's own light grey
    case 4: return grey(153);
    case 5: return grey(128);
    case 6: return grey(104);
    case 7: return grey(77);
    case 8: return grey(52);
    case 9: return grey(26);
    case 10: return rgb(0, 0, 0);
    case 11: return rgb(255, 0, 0);
    case 12: return rgb(0, 255, 0);
    case 13: return rgb(0, 0, 255);
    case 14: return rgb(255, 255, 0);
    case 15: return rgb(255, 15, 255);
    case 16: return rgb(0, 255, 255);
    default: return -1;
    }
}

double BorderLineWidth(uint8_t style)
{
    switch (style) {
    case CQR_BorderEntry::kHairline: return 0.25;
    case CQR_BorderEntry::kThin: return 0.5;
    case CQR_BorderEntry::kOnePoint: return 1.0;
    case CQR_BorderEntry::kTwoPoints: return 2.0;
    default: return 0.0;
    }
}

namespace {

bool Draws(const CQR_BorderEntry* pair, int i) { return pair && pair[i].Draws(); }
bool IsTwoPoints(const CQR_BorderEntry* pair, int i)
{
    return pair && pair[i].style == CQR_BorderEntry::kTwoPoints;
}

// Sets the pen of the entry; false when it draws nothing.
bool PreparePen(const CQR_BorderEntry& entry, VPainter& painter)
{
    if (!entry.Draws())
        return false;
    static const uint8_t kSolid[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    painter.SetLinePatternBits(kSolid);
    painter.SetLineRGBColor(uint32_t(entry.red) | uint32_t(entry.green) << 8 | uint32_t(entry.blue) << 16);
    // The thin-line pattern draws as a solid quarter-point line on this device.
    if (entry.style == CQR_BorderEntry::kThin)
        painter.SetPenMode(3);
    painter.SetLineSize(BorderLineWidth(entry.style));
    return true;
}

} // namespace

void DrawBorderVertical(const CQR_BorderEntry& entry, VPainter& painter, int32_t left, int32_t top, int32_t right,
    int32_t bottom, const CQR_BorderEntry* topNeighbours, const CQR_BorderEntry* bottomNeighbours)
{
    if (!PreparePen(entry, painter))
        return;
    const int32_t x = (left + right) / 2;
    int32_t y1 = top, y2 = bottom - 1;
    // The line starts a pixel lower only when both top neighbours draw, but one bottom neighbour
    // is enough to carry it a pixel further. From top 10 to bottom 30 it runs 10 to 29, or 11 to
    // 30 with all neighbours present.
    if (Draws(topNeighbours, 0) && Draws(topNeighbours, 1))
        y1 += 1;
    if (Draws(bottomNeighbours, 0) || Draws(bottomNeighbours, 1))
        y2 += 1;
    painter.DrawLine(x, y1, x, y2);
    painter.SetPenMode(6);
}

void DrawBorderHorizontal(const CQR_BorderEntry& entry, VPainter& painter, int32_t left, int32_t top, int32_t right,
    int32_t bottom, const CQR_BorderEntry* leftNeighbours, const CQR_BorderEntry* rightNeighbours)
{
    if (!PreparePen(entry, painter))
        return;
    const int32_t y = (top + bottom) / 2;
    int32_t x1 = left, x2 = right - 1;
    // Only a pair of two-point lines pulls the start back by a pixel; any drawn line on the right
    // extends the end. From 10 to 50 the line runs 10 to 49, or 9 to 50 with both.
    if (IsTwoPoints(leftNeighbours, 0) && IsTwoPoints(leftNeighbours, 1))
        x1 -= 1;
    if (Draws(rightNeighbours, 0) || Draws(rightNeighbours, 1))
        x2 += 1;
    painter.DrawLine(x1, y, x2, y);
    painter.SetPenMode(6);
}
