// The structure diagram's geometry, apart from any window: the row and title metrics,
// a table box laid out on whole rows, the rectangle of a field's row, the path of a
// relation line and its hit test, the per-user table order ('fbo_'), the limits of
// moving and resizing a box, the repeat delays of a box's scroll arrows and the
// stored picture compression settings of a picture field.
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StructureMetrics {
    int16_t rowHeight = 0;
    int16_t textOffset = 0;
    int16_t typeColumn = 0;
    int16_t titleHeight = 0;
};

// lineHeight: the structure font's; with type icons, the icons' height and width and
// the font's reference width; without, the bold width of "A88".
StructureMetrics ComputeStructureMetrics(bool typeIcons, int16_t lineHeight, int16_t iconHeight, int16_t iconWidth,
                                         int16_t referenceWidth, int16_t boldA88Width);

// A table's box: its rectangle (window coordinates before the scroll), the field
// before the first one shown (0: the list starts at field 1) and the rows shown.
struct StructureBox {
    TbRect rect {};
    int16_t first = 0;
    int16_t shown = 0;
    bool arrows = false;
};

inline constexpr TbRect kResetBoxRect { 50, 50, 250, 150 };

// Resets an impossible rectangle, snaps the bottom to whole rows, decides the
// arrows and the width. titleWidth and widestField are the widths of the title and
// of the widest field name in their styles.
void LayoutTableBox(StructureBox& box, const StructureMetrics& m, int16_t fieldCount, int16_t titleWidth,
                    int16_t widestField, int16_t arrowWidth);

// Field n's row (the title row for a field that is not shown), scroll subtracted.
TbRect FieldRowRect(const StructureBox& box, const StructureMetrics& m, int16_t field, int16_t scrollH = 0,
                    int16_t scrollV = 0);
TbRect FieldRowRectWide(const StructureBox& box, const StructureMetrics& m, int16_t field, int16_t scrollH = 0,
                        int16_t scrollV = 0);

struct RelationPathPoints {
    TbPoint a {}, b {}, c {}, d {};
    TbRect bounds {};
    bool loop = false;
};
// From the source row (widened) to the destination row (widened); sameTable and
// sameField tell a line within one box and a field related to itself.
RelationPathPoints RelationPath(const TbRect& source, const TbRect& destination, bool sameTable, bool sameField);
// Whether a point lies within 3 pixels of one of the path's segments (the loop: its
// bounds).
bool RelationPathHit(const RelationPathPoints& path, TbPoint point);

// The per-user table order: 16-bit count, current position, hide-invisible flag,
// draw-all flag, then the table numbers back to front, in a 518-byte block.
inline constexpr int32_t kTableOrderBlockSize = 518;
inline constexpr int16_t kTableOrderMaxTables = 255;
struct TableOrder {
    int16_t current = 0;
    int16_t hideInvisible = 0;
    int16_t drawAll = 0;
    std::vector<int16_t> tables;
};
// The stored bytes (host order, as the resource layer hands them); counts above 255
// and numbers outside 1..tableCount are dropped.
TableOrder ReadTableOrder(const uint8_t* bytes, int32_t size, int16_t tableCount);
std::array<uint8_t, kTableOrderBlockSize> TableOrderBytes(const TableOrder& order);
// Appends every missing table number, highest first; true when the order changed
// (it is then to be written back).
bool CompleteTableOrder(TableOrder& order, int16_t tableCount);
// 0-based position of a table, -1 when absent.
int16_t TableOrderPosition(const TableOrder& order, int16_t table);
// The Tab key: the readable table behind the current one, cyclically (the current
// position moves there); 0 when none is readable.
int16_t NextTableBehind(TableOrder& order, const std::function<bool(int16_t)>& readable);
// Moves a table to the front (the end of the order) and makes it current.
void BringToFrontOfOrder(TableOrder& order, int16_t table);

// A box moved by (dh, dv) stops at the canvas's left and top edges.
TbRect MovedBox(const TbRect& box, int16_t dh, int16_t dv);
// A box resized from its top-left corner to the mouse: at least 55 high, its top
// kept at or below 0.
inline constexpr int16_t kMinBoxHeight = 55;
TbRect ResizedBox(const TbRect& box, TbPoint mouse);
// Ticks before step n (1-based) of a held scroll arrow: 10, then after the fifth
// step one less each step, down to 3.
int16_t ArrowRepeatDelay(int32_t step);

// The scroll positions (0 to limit) that centre a box of the canvas in the view;
// false, the positions kept, when part of the box lies in the view inset by 20 pixels
// left and right and 10 top and bottom at the current positions.
bool CenteredScroll(const TbRect& box, const TbRect& view, int16_t limit, int16_t* scrollH, int16_t* scrollV);

// Field types a relation may be drawn from by a drag.
bool RelationDragType(uint8_t type);
// The field type of an item of the type pop-up.
uint8_t FieldTypeOfMenuItem(int16_t item);
// The item of string list 21 naming a field type (without type icons).
int16_t FieldTypeStringItem(uint8_t type);

// A picture field's compression settings, stored as 38 bytes big-endian.
inline constexpr int32_t kPictureCompressionSize = 38;
struct PictureCompression {
    OSType type = 0x6A706567; // 'jpeg'
    int32_t compressor = 0;
    int16_t quality = 512;
    int16_t depth = 0;
};
std::array<uint8_t, kPictureCompressionSize> PictureCompressionBytes(const PictureCompression& settings);
// The defaults for missing or short bytes.
PictureCompression ReadPictureCompression(const uint8_t* bytes, int32_t size);
// The settings as the compression form shows them (the type as up to 4 characters,
// the numbers in decimal), and back: false for a type of no or more than 4
// characters, a number that is not one, a quality outside 0 to 1024 or a depth outside
// 0 to 40. A shorter type is padded with spaces.
struct PictureCompressionTexts {
    std::string type, compressor, quality, depth;
};
PictureCompressionTexts PictureCompressionToTexts(const PictureCompression& settings);
bool PictureCompressionFromTexts(const PictureCompressionTexts& texts, PictureCompression* settings);
// 'QT' followed by the table's 16-bit identifier.
inline constexpr ResType PictureCompressionType(int16_t tableId)
{
    return ResType((uint32_t('Q') << 24) | (uint32_t('T') << 16) | uint16_t(tableId));
}
