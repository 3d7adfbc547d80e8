// Report cell borders: six lines of style and colour around a cell (or a block of
// cells edited together), their comparison, merging, chunk form and drawing.
#pragma once

#include <cstdint>

class CIFF_File;
class VPainter;

// One line of a border.
struct CQR_BorderEntry {
    enum : uint8_t {
        kNone = 0,
        kHairline = 1,
        kThin = 2,
        kOnePoint = 3,
        kTwoPoints = 4,
        kUnchanged = 255,  // the cells edited together differ in this line
    };
    uint8_t style = kHairline;
    uint8_t red = 0, green = 0, blue = 0;

    // Bytes 1, 2, 3 stand for the default colour (-1 as a 32-bit colour).
    static CQR_BorderEntry DefaultColored(uint8_t style) { return { style, 1, 2, 3 }; }
    static CQR_BorderEntry Unchanged() { return DefaultColored(kUnchanged); }
    static CQR_BorderEntry NoLine() { return { kNone, 0, 0, 0 }; }

    bool HasDefaultColor() const { return red == 1 && green == 2 && blue == 3; }
    // -1 for the default colour, else red | green << 8 | blue << 16.
    int32_t GetColor() const;
    void SetColor(int32_t color);
    // A style that draws a line (1 to 4).
    bool Draws() const { return style >= kHairline && style <= kTwoPoints; }

    bool operator==(const CQR_BorderEntry& o) const
    {
        return style == o.style && red == o.red && green == o.green && blue == o.blue;
    }
    bool operator!=(const CQR_BorderEntry& o) const { return !(*this == o); }
};

// Six entries: left, inner vertical, right, top, inner horizontal, bottom.
struct CQR_CellBorder {
    enum Side : int { kLeft = 0, kInnerVertical, kRight, kTop, kInnerHorizontal, kBottom, kSides };
    CQR_BorderEntry entries[kSides];

    // Every line a black hairline.
    CQR_CellBorder();
    static CQR_CellBorder Unchanged();
    static CQR_CellBorder NoLines();

    CQR_BorderEntry& operator[](int side) { return entries[side]; }
    const CQR_BorderEntry& operator[](int side) const { return entries[side]; }
    bool operator==(const CQR_CellBorder& o) const;
    bool operator!=(const CQR_CellBorder& o) const { return !(*this == o); }

    // Every entry that differs from the other's becomes the unchanged entry.
    void Merge(const CQR_CellBorder& other);
    // Entries of `edited` at style 255 leave this border's line as it is.
    void Apply(const CQR_CellBorder& edited);

    // The 30-byte chunk data: left, top, inner horizontal, inner vertical, right,
    // bottom, each a style byte and a 32-bit colour. The first error stops either;
    // reading keeps the entries read before it.
    int32_t WriteTo(CIFF_File& file) const;
    int32_t ReadFrom(CIFF_File& file);
};

// The standard colours by index (white, greys, black, red, green, blue, yellow,
// magenta, cyan), as red | green << 8 | blue << 16; -1 for any other index.
int32_t StandardBorderColor(int32_t index);

// The pen widths of the styles in points (0 for a style that draws nothing).
double BorderLineWidth(uint8_t style);

// One line of an entry inside a rectangle (frame coordinates, right and bottom
// exclusive). A vertical line: the neighbours are the lines meeting its top end
// (two) and its bottom end (two); a horizontal one: at its left and right ends.
void DrawBorderVertical(const CQR_BorderEntry& entry, VPainter& painter, int32_t left, int32_t top, int32_t right,
    int32_t bottom, const CQR_BorderEntry* topNeighbours, const CQR_BorderEntry* bottomNeighbours);
void DrawBorderHorizontal(const CQR_BorderEntry& entry, VPainter& painter, int32_t left, int32_t top, int32_t right,
    int32_t bottom, const CQR_BorderEntry* leftNeighbours, const CQR_BorderEntry* rightNeighbours);
