/*
 * Routes numbered messages to the handler registered for a chart record's type code, and does the
 * work on records that the types share: element styles, undo, moving, changing type and tips. The
 * handler table is filled through ChartRegisterTypeHandler; a code with an empty slot answers 0.
 * Creating, moving and changing a type go through ChartTypeMessage, while pens, fills and texts
 * are read and written straight in the record's bytes. A style setter saves the old bytes in the
 * record's undo note before it changes them, and ChartUndoElementStyle applies that note again.
 */
#include "plugins/chart/ChartTypes.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartRecords.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kSlots = 14;
// Indexed by ChartTypeHandlerSlot, not by type code. Null entries mean no handler, so the table is
// usable before anything has registered.
ChartTypeHandler gHandlers[kSlots] = {};

// These numbers are stored in the undo note's first field and tell ChartUndoElementStyle how to
// read the 16 bytes that follow the note's header.
constexpr int16_t kUndoFill = 2;
constexpr int16_t kUndoPen = 3;
constexpr int16_t kUndoText = 4;
constexpr int16_t kUndoLegendMoved = 5;
constexpr int16_t kSeriesElement = 8;
constexpr int16_t kLabelElement = 9;

enum StyleKind { kPen, kFill, kText };
// Indexed by StyleKind, so the order must follow the enum. These are the byte sizes inside a
// record, and the largest, 16, is also the room the undo note has for a saved style.
constexpr int32_t kStyleSize[3] = { 16, 14, 10 };

// The series' style entry of a style list: its bytes, or null when it is none.
uint8_t* SeriesStyle(Handle record, int32_t listAt, int32_t entrySize, int16_t index)
{
    // Indexes count from 1. The list is a 2-byte count followed by packed entries.
    if (index < 1)
        return nullptr;
    Handle list = ChartHandleOf(ChartRecordGet32(record, listAt));
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2)
        return nullptr;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    // Both the stored count and the real handle size must cover the entry, so a list shorter than
    // its count claims is never read past its end. Entry 3 of a fill list starts at 2 + 2 * 14 =
    // 30 and needs 44 bytes.
    if (index > count || 2 + int32_t(index) * entrySize > TbHandleGetSize(list))
        return nullptr;
    return reinterpret_cast<uint8_t*>(*list) + 2 + (index - 1) * entrySize;
}

// Where an element's pen, fill or text style lies in the record; null for no element.
uint8_t* ElementStyle(Handle record, StyleKind style, int16_t kind, int16_t index)
{
    // The result points into the record itself or into one of its list handles. It holds only
    // while that memory stays in place, so callers use it at once and do not keep it.
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return nullptr;
    if (kind == kSeriesElement) {
        if (style == kPen)
            return SeriesStyle(record, kCrLineStyles, 16, index);
        if (style == kFill)
            return SeriesStyle(record, kCrFillStyles, 14, index);
        return nullptr;
    }
    // An entry of the label list: its text style, then its box's fill.
    if (kind == kLabelElement) {
        // Label entries exist for 2D charts only and have no pen. One entry holds the text style
        // at its start and the box's fill at kChartLabelFillAt.
        uint8_t* e = style == kPen || r[kCr2DFlag] == 0 ? nullptr : SeriesStyle(record, kCrLabelStyles, kChartLabelStyleSize, index);
        return e == nullptr ? nullptr : style == kFill ? e + kChartLabelFillAt : e;
    }
    // The parts of a 2D chart; an axis is 0 or 1, the plot and the legend 0.
    if (r[kCr2DFlag] == 0 || index < 0 || index > 1 || ((kind == 1 || kind == 2) && index != 0))
        return nullptr;
    // Offset 0 stands for "no such style", so a kind that lacks the asked style, such as a fill
    // for an axis, ends as null.
    int32_t at = 0;
    switch (style) {
    case kPen:
        // Per-axis parts lie in arrays, so the index is multiplied by the size of one axis's
        // block. The axis line's pen opens a 26-byte block that also holds the label text at
        // kCrLabelBlockText; title blocks take 30 bytes, grid pens 16.
        at = kind == 1 ? kCrPlotPen2D
           : kind == 2 ? kCrLegendPen2D
           : kind == 3 ? kCrAxisLabels2D + 26 * index
           : kind == 6 ? kCrMajorGrid2D + 16 * index
           : kind == 7 ? kCrMinorGrid2D + 16 * index
                       : 0;
        break;
    case kFill:
        at = kind == 1 ? kCrPlotFill2D : kind == 2 ? kCrLegendFill2D : 0;
        break;
    case kText:
        at = kind == 2 ? kCrLegendText2D
           : kind == 4 ? kCrAxisLabels2D + 26 * index + kCrLabelBlockText
           : kind == 5 ? kCrAxisTitles2D + 30 * index + kCrLabelBlockText
                       : 0;
        break;
    }
    return at != 0 ? r + at : nullptr;
}

// The note is 24 bytes: change, flags, kind and index at 2 bytes each, then up to 16 bytes of the
// old style. A new note replaces the one before it, so there is one level of undo. The record must
// be valid and size at most 16.
void WriteNote(Handle record, int16_t change, int16_t flags, int16_t kind, int16_t index, const void* before,
               int32_t size)
{
    const int32_t at = ChartRecordUndoNote(record);
    uint8_t* r = ChartRecordBytes(record);
    // Cleared first so that a shorter style, such as a text's 10 bytes, leaves zeros behind it and
    // not the tail of an older note.
    std::memset(r + at, 0, 24);
    std::memcpy(r + at, &change, 2);
    std::memcpy(r + at + 2, &flags, 2);
    std::memcpy(r + at + 4, &kind, 2);
    std::memcpy(r + at + 6, &index, 2);
    std::memcpy(r + at + 8, before, size_t(size));
}

// Copies the flagged fields of a pen or fill (same start: kind, spare, colour, pattern).
void ApplyStyle(uint8_t* target, const uint8_t* source, int16_t flags, bool pen)
{
    // A pattern change takes the kind byte and all 8 pattern bytes, because the kind decides how
    // those bytes are read.
    if ((flags & kChartStylePattern) != 0) {
        target[0] = source[0];
        std::memcpy(target + 6, source + 6, 8);
    }
    // A shade is a 2-byte number in the first pattern bytes and is valid only with kind 1, so the
    // kind is forced. Coming after the pattern step, it decides the kind when both flags are set.
    if ((flags & kChartStyleShade) != 0) {
        target[0] = 1;
        std::memcpy(target + 6, source + 6, 2);
    }
    if ((flags & kChartStyleColour) != 0)
        std::memcpy(target + 2, source + 2, 4);
    // The width lies at bytes 14 and 15, beyond the end of a 14-byte fill; without the pen test a
    // fill's set would overwrite whatever follows it in the record.
    if (pen && (flags & kChartStyleWidth) != 0)
        std::memcpy(target + 14, source + 14, 2);
}

// Copies the flagged fields of a 10-byte text style (font, size, face, colour).
void ApplyText(uint8_t* target, const uint8_t* source, int16_t flags)
{
    if ((flags & kChartTextFont) != 0)
        std::memcpy(target, source, 2);
    if ((flags & kChartTextSize) != 0)
        std::memcpy(target + 2, source + 2, 2);
    if ((flags & kChartTextFace) != 0) {
        int16_t face = 0, given = 0;
        std::memcpy(&face, target + 4, 2);
        std::memcpy(&given, source + 4, 2);
        // With the toggle flag the given bits are flipped in the present face: face 3 with given 1
        // becomes 2. Without it the given face replaces the old one whole.
        face = (flags & kChartTextToggle) != 0 ? int16_t(face ^ given) : given;
        std::memcpy(target + 4, &face, 2);
    }
    if ((flags & kChartTextColour) != 0)
        std::memcpy(target + 6, source + 6, 4);
}

// Fields are copied one by one because the record's form is packed, with the 4-byte colour at
// offset 6, which the struct's own layout need not match.
void TextToBytes(const ChartTextStyle& t, uint8_t* out)
{
    std::memcpy(out, &t.font, 2);
    std::memcpy(out + 2, &t.size, 2);
    std::memcpy(out + 4, &t.face, 2);
    std::memcpy(out + 6, &t.colour, 4);
}

ChartTextStyle TextFromBytes(const uint8_t* in)
{
    ChartTextStyle t {};
    std::memcpy(&t.font, in, 2);
    std::memcpy(&t.size, in + 2, 2);
    std::memcpy(&t.face, in + 4, 2);
    std::memcpy(&t.colour, in + 6, 4);
    return t;
}

// The order matters: the note must take the old bytes before they are changed. An element without
// such a style returns false before the note is touched, so an earlier undo stays available.
bool SetStyle(Handle record, StyleKind style, int16_t change, int16_t kind, int16_t index, const uint8_t* value,
              int16_t flags)
{
    uint8_t* target = ElementStyle(record, style, kind, index);
    if (target == nullptr)
        return false;
    WriteNote(record, change, flags, kind, index, target, kStyleSize[style]);
    // The address is found again after the note is written and not carried over, since it points
    // into handle memory.
    target = ElementStyle(record, style, kind, index);
    if (style == kText)
        ApplyText(target, value, flags);
    else
        ApplyStyle(target, value, flags, style == kPen);
    return true;
}

bool GetStyle(Handle record, StyleKind style, int16_t kind, int16_t index, void* out)
{
    const uint8_t* s = ElementStyle(record, style, kind, index);
    if (s == nullptr)
        return false;
    std::memcpy(out, s, size_t(kStyleSize[style]));
    return true;
}

} // namespace

void ChartApplyStyleFields(uint8_t* target, const uint8_t* source, int16_t flags, bool pen)
{
    ApplyStyle(target, source, flags, pen);
}
void ChartApplyTextFields(uint8_t* target, const uint8_t* source, int16_t flags) { ApplyText(target, source, flags); }

int16_t ChartTypeHandlerSlot(int16_t typeCode)
{
    switch (typeCode) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4:
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8:
    case 80: return 6;
    default:
        // Codes 100 to 105 take slots 7 to 12, so 103 gives 10. The table size kSlots must stay
        // above the highest slot returned here.
        if (typeCode >= 100 && typeCode <= 105)
            return int16_t(7 + typeCode - 100);
        return -1;
    }
}

bool ChartRegisterTypeHandler(int16_t typeCode, ChartTypeHandler handler)
{
    const int16_t slot = ChartTypeHandlerSlot(typeCode);
    if (slot < 0)
        return false;
    // Codes that share a slot share the handler: registering for 5 also replaces the one for 4,
    // and 80 the one for 8.
    gHandlers[slot] = handler;
    return true;
}

int16_t ChartTypeMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    // A 2D type's tip takes the point in the cell; every other message's cell starts
    // cleared.
    if (result != nullptr && message != kChartMsgTip)
        *result = 0;
    // The result cell is already cleared here, so a caller that gets 0 for a bad record or a code
    // without a handler also finds 0 in its cell, except with the tip message.
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return 0;
    // Noted again on each message because one document can be used with different records; the
    // handler then finds the flag of the record it is working on. Without a document the step is
    // skipped.
    if (doc != nullptr)
        doc->valueAxisLog = r[kCrAxisKind] == kChartAxisLog ? 1 : 0;
    const int16_t slot = ChartTypeHandlerSlot(r[kCrType]);
    if (slot < 0 || gHandlers[slot] == nullptr)
        return 0;
    return gHandlers[slot](doc, message, data, result, record);
}

ChartElement ChartDecodeTypeVariant(int16_t kind, int32_t number)
{
    if (kind == 8 || kind == 9) {
        // Division drops the remainder, so 300 and 350 both mean index 3. Numbers below 100 give
        // index 0, which the style lookups refuse because entries count from 1.
        const int32_t index = number / 100;
        if (index < 0 || index > 32767)
            return { 0, 0 };
        return { kind, int16_t(index) };
    }
    // Axis parts accept just two numbers: 0 for axis 0 and 2 for axis 1. Others give kind 0, which
    // means no element.
    if (kind >= 3 && kind <= 7) {
        if (number == 0)
            return { kind, 0 };
        if (number == 2)
            return { kind, 1 };
        return { 0, 0 };
    }
    return { kind, 0 };
}

void ChartPartToReference(int32_t part, int16_t* kind, int32_t* number)
{
    // The range covers kinds 3 to 7, the axis parts, and is the reverse of ChartDecodeTypeVariant:
    // part 0x30001 becomes kind 3, number 2. Part 0x80003 falls through and becomes kind 8, number
    // 300.
    if (part > 0x2FFFF && part < 0x80000) {
        *kind = int16_t(part / 65536);
        *number = (part & 0xFFFF) != 0 ? 2 : 0;
        return;
    }
    *kind = int16_t(part / 65536);
    const int32_t index = part & 0xFFFF;
    // A series or a label entry in the hundreds, as the references decode them.
    *number = *kind == 8 || *kind == 9 ? index * 100 : index;
}

bool ChartGetElementPen(ChartDocument*, int16_t kind, int16_t index, ChartLineStyle* pen, Handle record)
{
    return GetStyle(record, kPen, kind, index, pen);
}

bool ChartSetElementPen(ChartDocument*, int16_t kind, int16_t index, const ChartLineStyle& pen, int16_t flags,
                        Handle record)
{
    return SetStyle(record, kPen, kUndoPen, kind, index, reinterpret_cast<const uint8_t*>(&pen), flags);
}

bool ChartGetElementFill(ChartDocument*, int16_t kind, int16_t index, ChartFillStyle* fill, Handle record)
{
    return GetStyle(record, kFill, kind, index, fill);
}

bool ChartSetElementFill(ChartDocument*, int16_t kind, int16_t index, const ChartFillStyle& fill, int16_t flags,
                         Handle record)
{
    return SetStyle(record, kFill, kUndoFill, kind, index, reinterpret_cast<const uint8_t*>(&fill), flags);
}

bool ChartGetElementText(ChartDocument*, int16_t kind, int16_t index, ChartTextStyle* text, Handle record)
{
    uint8_t bytes[10];
    if (!GetStyle(record, kText, kind, index, bytes))
        return false;
    *text = TextFromBytes(bytes);
    return true;
}

bool ChartSetElementText(ChartDocument*, int16_t kind, int16_t index, const ChartTextStyle& text, int16_t flags,
                         Handle record)
{
    // The text is turned into its 10-byte record form first, so that the note and the flagged copy
    // work on the same offsets as for styles already in the record.
    uint8_t bytes[10];
    TextToBytes(text, bytes);
    return SetStyle(record, kText, kUndoText, kind, index, bytes, flags);
}

bool ChartUndoNoteMovesLayout(Handle record)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return false;
    int16_t change = 0;
    std::memcpy(&change, r + ChartRecordUndoNote(record), 2);
    // The answer is the same before and after the undo, because undoing leaves a note of the same
    // change kind.
    return change == kUndoText || change == kUndoLegendMoved;
}

bool ChartUndoElementStyle(ChartDocument* doc, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return false;
    const int32_t at = ChartRecordUndoNote(record);
    int16_t change, flags, kind, index;
    std::memcpy(&change, r + at, 2);
    std::memcpy(&flags, r + at + 2, 2);
    std::memcpy(&kind, r + at + 4, 2);
    std::memcpy(&index, r + at + 6, 2);
    // Copied out of the record because the setters below write a new note over these same bytes
    // while the old style is still needed.
    uint8_t before[16];
    std::memcpy(before, r + at + 8, 16);
    if (change == kUndoLegendMoved) {
        // The legend's placement and rectangle change places with the noted ones.
        uint8_t now[10];
        // A moved legend's note holds the two placement bytes and then the 8-byte rectangle. The
        // swap leaves the present place in the note and its change kind as it was, so the next
        // undo moves the legend back again.
        now[0] = r[kCrLegendHPlace];
        now[1] = r[kCrLegendVPlace];
        std::memcpy(now + 2, r + kCrLegendRect, 8);
        r[kCrLegendHPlace] = before[0];
        r[kCrLegendVPlace] = before[1];
        std::memcpy(r + kCrLegendRect, before + 2, 8);
        std::memcpy(r + at + 8, now, 10);
        r[kCrChanged] = 1;
        return true;
    }
    if (change == kUndoPen) {
        ChartLineStyle pen;
        std::memcpy(&pen, before, 16);
        return ChartSetElementPen(doc, kind, index, pen, flags, record);
    }
    if (change == kUndoFill) {
        ChartFillStyle fill;
        std::memcpy(&fill, before, 14);
        return ChartSetElementFill(doc, kind, index, fill, flags, record);
    }
    if (change == kUndoText) {
        const ChartTextStyle text = TextFromBytes(before);
        // The face is set back as it was, not toggled once more.
        return ChartSetElementText(doc, kind, index, text, int16_t(flags & ~kChartTextToggle), record);
    }
    return false;
}

bool ChartStyleFromPatternCode(int16_t code, const uint8_t (*patterns)[8], int16_t patternCount, uint8_t* kind,
                               uint8_t* pattern)
{
    // The pattern is cleared even when the code is then refused, while the kind is left alone in
    // that case. A shade fills the first 2 bytes and the rest stay zero.
    std::memset(pattern, 0, 8);
    if (code == 1) {
        *kind = 0;
        return true;
    }
    if (code == 2 || code == 3) {
        *kind = 1;
        const int16_t shade = code == 2 ? 0 : 10000;
        std::memcpy(pattern, &shade, 2);
        return true;
    }
    // Code 4 is patterns[0] and code 36 is patterns[32]; a shorter table refuses the codes beyond
    // its count.
    if (code >= 4 && code <= 36 && patterns != nullptr && code - 4 < patternCount) {
        *kind = 2;
        std::memcpy(pattern, patterns[code - 4], 8);
        return true;
    }
    return false;
}

int16_t ChartPatternCodeOfStyle(uint8_t kind, const uint8_t* pattern, const uint8_t (*patterns)[8],
                                int16_t patternCount)
{
    if (kind == 0)
        return 1;
    if (kind == 1) {
        int16_t shade = 0;
        std::memcpy(&shade, pattern, 2);
        // There are codes for two shades only, so any shade other than 0 is reported as 3; turning
        // the code back into a style then gives 10000.
        return shade == 0 ? 2 : 3;
    }
    // The first equal pattern wins when the table holds duplicates. 0 is the answer for a pattern
    // that is not in the table.
    for (int16_t i = 0; patterns != nullptr && i < patternCount; ++i)
        if (std::memcmp(patterns[i], pattern, 8) == 0)
            return int16_t(i + 4);
    return 0;
}

TbRect ChartMarkAround(int16_t h, int16_t v)
{
    TbRect r;
    r.top = int16_t(v - 3);
    r.left = int16_t(h - 3);
    // The far edges are exclusive, so 3 before and 4 after give seven pixels with the point in the
    // middle: v = 10 covers rows 7 to 13.
    r.bottom = int16_t(v + 4);
    r.right = int16_t(h + 4);
    return r;
}

void ChartRectangleMarks(const TbRect& r, TbRect marks[8])
{
    const int16_t mh = int16_t((r.left + r.right) / 2);
    const int16_t mv = int16_t((r.top + r.bottom) / 2);
    // The marks run clockwise from the top left corner, with corners at even places and side
    // middles at odd ones. Mark i lies opposite mark (i + 4) % 8.
    const int16_t hs[8] = { r.left, mh, r.right, r.right, r.right, mh, r.left, r.left };
    const int16_t vs[8] = { r.top, r.top, r.top, mv, r.bottom, r.bottom, r.bottom, mv };
    for (int i = 0; i < 8; ++i)
        marks[i] = ChartMarkAround(hs[i], vs[i]);
}

void ChartLineMarks(const TbRect& r, TbRect marks[2])
{
    const int16_t mh = int16_t((r.left + r.right) / 2);
    const int16_t mv = int16_t((r.top + r.bottom) / 2);
    // A square counts as horizontal. For left 10, right 50, top 20, bottom 24 the marks are
    // centred on (10, 22) and (50, 22).
    if (r.right - r.left >= r.bottom - r.top) {
        marks[0] = ChartMarkAround(r.left, mv);
        marks[1] = ChartMarkAround(r.right, mv);
    } else {
        marks[0] = ChartMarkAround(mh, r.top);
        marks[1] = ChartMarkAround(mh, r.bottom);
    }
}

int16_t ChartChangeType(ChartDocument* doc, Handle record, int16_t newType)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrNotHandle;
    const uint8_t old = r[kCrType];
    if (old == uint8_t(newType))
        return 0;
    // The new code is put in place just for message 3, since messages go to the handler of the
    // record's code: it is the new type that checks whether the data suits it. The old code
    // returns before the answer is looked at, so a refusal leaves the chart as it was.
    r[kCrType] = uint8_t(newType);
    int32_t data = newType;
    const int16_t error = ChartTypeMessage(doc, kChartMsgTypeChanging, &data, nullptr, record);
    // Fetched again after each message, because a handler may resize or move the record's memory
    // and leave the earlier pointer stale.
    r = ChartRecordBytes(record);
    r[kCrType] = old;
    if (error != 0)
        return error;
    // Sent while the old code still holds, so that the old type's handler releases what it made.
    ChartTypeMessage(doc, kChartMsgRelease, nullptr, nullptr, record);
    r = ChartRecordBytes(record);
    r[kCrType] = uint8_t(newType);
    // The new type makes its own data; the old one released what it kept there.
    if (r[kCr2DFlag] != 0)
        std::memset(r + kCrTypeData2D, 0, 4);
    return ChartTypeMessage(doc, kChartMsgNew, nullptr, nullptr, record);
}

int32_t ChartEnabledMaskOfPart(int16_t partKind, bool threeD)
{
    if (!threeD) {
        switch (partKind) {
        case 1:
        case 8: return 0x2F6DBE0;
        case 2: return 0x2F6DBEF;
        case 3:
        case 6:
        case 7: return 0x2F6DB80;
        case 4:
        case 5: return 0x2F6D80F;
        case 9: return 0x2F6D86F;
        default: return 0x2F6D800;
        }
    }
    switch (partKind) {
    case 1:
    case 8: return 0x2BFFBE0;
    case 2: return 0x2BFFBEF;
    case 4:
    case 5: return 0x2BFF80F;
    // Of the kinds 1 to 8, those that reach this line are 3, 6 and 7. Kind 9 has a mask of its own
    // only in 2D and here shares that of no selection.
    default: return partKind >= 1 && partKind <= 8 ? 0x2BFFB80 : 0x2BFF800;
    }
}

bool ChartFitPlotToFrame(const TbRect& oldFrame, const TbRect& newFrame, int16_t* width, int16_t* height)
{
    const int32_t dw = (newFrame.right - newFrame.left) - (oldFrame.right - oldFrame.left);
    const int32_t dh = (newFrame.bottom - newFrame.top) - (oldFrame.bottom - oldFrame.top);
    // Worked out in 32 bits and then limited, so the result fits 16 bits. A plot 40 wide in a
    // frame that shrinks from 200 to 150 would become -10 and is held at 10.
    const int16_t w = int16_t(std::clamp<int32_t>(*width + dw, 10, 32767));
    const int16_t h = int16_t(std::clamp<int32_t>(*height + dh, 10, 32767));
    if (w == *width && h == *height)
        return false;
    *width = w;
    *height = h;
    return true;
}

namespace {

// The text is a length byte followed by at most 255 characters. What does not fit is cut off: with
// 250 in place, a 10-byte addition gives its first 5.
void AppendText(uint8_t* text, const void* bytes, int32_t length)
{
    const int32_t n = std::min<int32_t>(length, 255 - text[0]);
    if (n <= 0)
        return;
    std::memcpy(text + 1 + text[0], bytes, size_t(n));
    text[0] = uint8_t(text[0] + n);
}

void AppendFormatted(uint8_t* text, const ChartTypedValue& value, const uint8_t* format)
{
    Handle formatted = nullptr;
    if (ChartHostFormatValue(value, 0, 0, format, &formatted) == 0 && ChartIsValidHandle(formatted) &&
        *formatted != nullptr)
        AppendText(text, *formatted, TbHandleGetSize(formatted));
    // Done whether or not the formatting succeeded, so a handle the host did return is not leaked.
    ChartDisposeAndClear(&formatted);
}

} // namespace

void ChartTipText(ChartDocument* doc, int16_t flags, Handle record, int16_t series, int32_t index,
                  const uint8_t* tipFormat, uint8_t* text)
{
    text[0] = 0;
    if (ChartRecordBytes(record) == nullptr)
        return;
    bool category = false;
    if ((flags & kChartTipCategory) != 0) {
        ChartTypedValue v;
        if (ChartGetColumnValue(doc, index, &v, ChartHandleOf(ChartRecordGet32(record, kCrCategories)))) {
            AppendFormatted(text, v, nullptr);
            category = true;
        }
    }
    // Set only when the name was really found, so the value's separator never follows a missing
    // name.
    bool name = false;
    if ((flags & kChartTipSeries) != 0) {
        ChartTypedValue v;
        if (ChartGetColumnValue(doc, series, &v, ChartHandleOf(ChartRecordGet32(record, kCrNames)))) {
            if (category)
                AppendText(text, " / ", 3);
            // A string value already carries its length byte and is added as it is; other kinds go
            // through the host's formatting.
            if (v.kind == kChartValueString)
                AppendText(text, v.value + 1, v.value[0]);
            else
                AppendFormatted(text, v, nullptr);
            name = true;
        }
    }
    if ((flags & kChartTipValue) != 0) {
        ChartSeriesEntry e;
        ChartTypedValue v;
        // Both the series and its value must be found before the separator is written, so a failed
        // lookup leaves no dangling " : ".
        if (ChartGetSeries(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), series, &e) &&
            ChartGetColumnValue(doc, index, &v, ChartHandleOf(e.column))) {
            if (name)
                AppendText(text, " : ", 3);
            AppendFormatted(text, v, tipFormat);
        }
    }
}

void ChartMoveChartRecord(ChartDocument* doc, Handle record, int16_t dh, int16_t dv)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return;
    TbRect frame;
    std::memcpy(&frame, r + kCrFrame, 8);
    frame.top = int16_t(frame.top + dv);
    frame.bottom = int16_t(frame.bottom + dv);
    frame.left = int16_t(frame.left + dh);
    frame.right = int16_t(frame.right + dh);
    std::memcpy(r + kCrFrame, &frame, 8);
    // The offset goes vertical first, in the order of a point's fields. The handler sees the frame
    // already moved and may use the array only during the call.
    int16_t offset[2] = { dv, dh };
    ChartTypeMessage(doc, kChartMsgMoved, offset, nullptr, record);
}

int16_t ChartTypeCreate(ChartDocument* doc, Handle record)
{
    // Message 12 is sent only when message 1 succeeded, so nothing is computed for a part that was
    // not made.
    const int16_t error = ChartTypeMessage(doc, kChartMsgNew, nullptr, nullptr, record);
    if (error != 0)
        return error;
    return ChartTypeMessage(doc, kChartMsgRecompute, nullptr, nullptr, record);
}

namespace {

void ShiftFrame(Handle record, int16_t dh, int16_t dv)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return;
    // The frame's fields in stored order: top, left, bottom, right.
    int16_t f[4];
    std::memcpy(f, r + kCrFrame, 8);
    f[0] = int16_t(f[0] + dv);
    f[1] = int16_t(f[1] + dh);
    f[2] = int16_t(f[2] + dv);
    f[3] = int16_t(f[3] + dh);
    std::memcpy(r + kCrFrame, f, 8);
}

} // namespace

int16_t ChartTypeMessageAt(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record,
                           int16_t dh, int16_t dv)
{
    ShiftFrame(record, dh, dv);
    const int16_t error = ChartTypeMessage(doc, message, data, result, record);
    // Moved back on failure as well, so the caller's record keeps its own frame. Unlike
    // ChartMoveChartRecord, no message 6 is sent, and the type's own rectangles are not shifted.
    ShiftFrame(record, int16_t(-dh), int16_t(-dv));
    return error;
}

bool ChartTypeAxesSwapped(ChartDocument* doc, Handle record)
{
    // Stays 0 when the type has no handler or leaves the cell alone, which reads as not swapped.
    int32_t swapped = 0;
    ChartTypeMessage(doc, kChartMsgAxesSwapped, nullptr, &swapped, record);
    return swapped != 0;
}

int16_t ChartDefaultFillList(Handle palette, const uint8_t (*patterns)[8], int16_t patternCount, Handle* list)
{
    *list = nullptr;
    int16_t colours = 0;
    if (ChartIsValidHandle(palette) && *palette != nullptr && TbHandleGetSize(palette) >= 2) {
        std::memcpy(&colours, *palette, 2);
        // The stored count is limited to the entries the handle really holds, so a short palette
        // is not read past its end.
        colours = int16_t(std::clamp<int32_t>(colours, 0, (TbHandleGetSize(palette) - 2) / 6));
    }
    // A palette of 5 colours gives 4 fills. One with a single colour gives an empty list, and the
    // patterns are used only when the palette has no colours at all.
    const int16_t count = colours > 1 ? int16_t(colours - 1) : (colours == 0 && patterns != nullptr ? std::max<int16_t>(patternCount, 0) : 0);
    Handle h = ChartNewHandle(2 + 14 * count);
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    std::memcpy(p, &count, 2);
    for (int16_t i = 0; i < count; ++i) {
        ChartFillStyle fill {};
        if (colours > 1) {
            // The first two entries change places and the rest follow in order: 5 colours give
            // entries 2, 1, 3, 4.
            const int16_t entry = i == 0 ? 2 : (i == 1 ? 1 : int16_t(i + 1));
            RGBColor c;
            // The palette is dereferenced here and not before ChartNewHandle, since an allocation
            // may move its block.
            std::memcpy(&c, reinterpret_cast<uint8_t*>(*palette) + 2 + 6 * (entry - 1), 6);
            fill.kind = 1;
            fill.colour = ChartRGBToPacked(c);
            const int16_t shade = 10000;
            std::memcpy(fill.pattern, &shade, 2);
        } else {
            fill.kind = 2;
            std::memcpy(fill.pattern, patterns[i], 8);
        }
        std::memcpy(p + 2 + 14 * i, &fill, 14);
    }
    *list = h;
    return 0;
}
