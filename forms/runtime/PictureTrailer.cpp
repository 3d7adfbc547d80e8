/*
 * Keeps a picture's placement in the last six bytes of its handle and runs the grid of eight
 * transfer-mode cells. The trailer is located from the handle's current size at each access, and
 * length alone decides whether there is one: no mark tells a trailer from picture data. The grid's
 * drawing and its hit test share one cell size, and a cell's index plus 8 is the mode it is drawn
 * in and the mode a click returns.
 */
#include "forms/runtime/PictureTrailer.h"

#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <cstdlib>

namespace {

// The result points into the handle's block, so it holds only until the handle is resized or
// moved. The size must be at least 6, or it would lie before the block.
uint8_t* TrailerBytes(Handle picture)
{
    return reinterpret_cast<uint8_t*>(*picture) + TbHandleGetSize(picture) - kPictureTrailerSize;
}

void Put(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
}

uint16_t Get(const uint8_t* at) { return uint16_t(at[0] << 8 | at[1]); }

void Store(Handle picture, const PictureTrailer& t)
{
    uint8_t* at = TrailerBytes(picture);
    Put(at, uint16_t(t.v));
    Put(at + 2, uint16_t(t.h));
    Put(at + 4, t.mode);
}

constexpr int16_t kCellWidth = 75, kCellHeight = 60;

// Cell 5 is column 1 of row 1: left 75, top 60, right 150, bottom 120.
TbRect CellRect(int16_t i)
{
    const int16_t left = int16_t((i % 4) * kCellWidth), top = int16_t((i / 4) * kCellHeight);
    return TbRect { top, left, int16_t(top + kCellHeight), int16_t(left + kCellWidth) };
}

} // namespace

bool HasPictureTrailer(Handle picture)
{
    return picture && *picture && TbHandleGetSize(picture) >= kPictureTrailerSize;
}

bool AppendPictureTrailer(Handle picture, const PictureTrailer& trailer)
{
    if (!picture || !*picture)
        return false;
    const int32_t size = TbHandleGetSize(picture);
    TbHandleSetSize(picture, size + kPictureTrailerSize);
    // Both the error and the new size are tested, so that Store below writes only into a block
    // that really grew.
    if (TbMemErrorGet() != 0 || TbHandleGetSize(picture) != size + kPictureTrailerSize)
        return false;
    Store(picture, trailer);
    return true;
}

bool WritePictureTrailer(Handle picture, const PictureTrailer& trailer)
{
    if (!HasPictureTrailer(picture))
        return AppendPictureTrailer(picture, trailer);
    Store(picture, trailer);
    return true;
}

bool ReadPictureTrailer(Handle picture, PictureTrailer* trailer)
{
    if (!HasPictureTrailer(picture))
        return false;
    const uint8_t* at = TrailerBytes(picture);
    trailer->v = int16_t(Get(at));
    trailer->h = int16_t(Get(at + 2));
    trailer->mode = Get(at + 4);
    return true;
}

TbPoint ReadPictureOffset(Handle picture)
{
    PictureTrailer t;
    if (!ReadPictureTrailer(picture, &t))
        return TbPoint { 0, 0 };
    return TbPoint { t.v, t.h };
}

uint16_t ReadPictureMode(Handle picture)
{
    PictureTrailer t;
    return ReadPictureTrailer(picture, &t) ? t.mode : uint16_t(0);
}

void TransferModeWindowTitle(StringPtr out) { TbStringListGetItem(out, 15, 4); }

bool PictureMoveStarted(TbPoint start, TbPoint now)
{
    return std::abs(now.h - start.h) >= 3 || std::abs(now.v - start.v) >= 3;
}

int16_t TransferModeCellAt(TbPoint point)
{
    // Negative coordinates are turned away before the division, which truncates toward zero and
    // would put -10 in column 0.
    if (point.h < 0 || point.v < 0 || point.h >= 4 * kCellWidth || point.v >= 2 * kCellHeight)
        return -1;
    // The point h 160, v 70 gives 160 / 75 = 2 and 70 / 60 = 1, so cell 6.
    return int16_t(point.h / kCellWidth + (point.v / kCellHeight) * 4);
}

void DrawTransferModeCells(uint16_t currentMode)
{
    TbPenState saved;
    TbPenStateGet(&saved);
    RGBColor fore, back;
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    for (int16_t i = 0; i < 8; ++i) {
        const TbRect cell = CellRect(i);
        // Each cell starts from a plain pen, since the mode and pattern would otherwise carry into
        // the next one.
        TbPenReset();
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(cell);
        TbRectFillPattern(TbRect { int16_t(cell.top + 5), int16_t(cell.left + 10), int16_t(cell.top + 50),
                              int16_t(cell.left + 60) },
            kTbPatLightGray);
        // Both squares are drawn in the cell's mode and reach past the light grey patch, so the
        // mode shows over grey and over white.
        TbPenSetMode(int16_t(8 + i));
        const TbRect square { int16_t(cell.top + 30), int16_t(cell.left + 15), int16_t(cell.top + 55),
            int16_t(cell.left + 40) };
        TbPenSetPattern(kTbPatBlack);
        TbRectPaint(square);
        TbRect second = square;
        TbRectOffset(&second, 30, 0);
        TbPenSetPattern(kTbPatDarkGray);
        TbRectPaint(second);
        // The frame must not be drawn in the sample's mode and pattern.
        TbPenReset();
        if (currentMode == 8 + i) {
            TbForeColorSetClassic(409);
            TbPenSetSize(2, 2);
        }
        TbRectFrame(cell);
    }
    TbPenStateSet(saved);
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

bool ChooseTransferModeAt(const TbPoint* point, uint16_t currentMode, uint16_t* newMode)
{
    if (!point)
        return false;
    const int16_t cell = TransferModeCellAt(*point);
    if (cell < 0 || 8 + cell == currentMode)
        return false;
    *newMode = uint16_t(8 + cell);
    return true;
}
