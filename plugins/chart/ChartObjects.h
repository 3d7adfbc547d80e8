// Chart objects and the object list. An object is a zero-filled handle whose bytes
// are laid out as the document file stores them (in host order): a 30-byte header
// and the kind's fields. The object list is a handle list (ChartMemory.h): a 16-bit
// count and that many object handles, drawn first to last, the last on top.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>

enum : uint8_t {
    kChartObjText = 1,
    kChartObjPicture = 2,
    kChartObjChart = 3,
    kChartObjImage = 4,
    kChartObjRect = 5,
    kChartObjPolygon = 6,
    kChartObjArc = 7,
    kChartObjLine = 8,
    kChartObjGroup = 9,
};

// The flag word.
enum : uint16_t {
    kChartFlagLocked = 0x0001,
    kChartFlagSelected = 0x0002,
    kChartFlagChanged = 0x0004,
    kChartFlagClosed = 0x0008,
    kChartFlagEditing = 0x0010,
    kChartFlagFixedHeight = 0x0020,
    kChartFlagSavedSelected = 0x2000,
    kChartFlagMarked = 0x4000,
    kChartFlagDeleted = 0x8000,
    // What survives a document read back.
    kChartFlagsKeptOnRead = 0x1FED,
};

// Undo kinds of the arranging commands.
enum : int16_t {
    kChartUndoCut = 2,
    kChartUndoClear = 3,
    kChartUndoToFront = 11,
    kChartUndoForward = 12,
    kChartUndoGroup = 13,
    kChartUndoUngroup = 14,
};

#pragma pack(push, 1)
struct ChartLineStyle {
    uint8_t kind;     // 0 no line, 1 shade, 2 explicit pattern
    uint8_t spare;
    int32_t colour;   // packed RGB
    uint8_t pattern[8];
    int16_t width;    // document units
};
struct ChartFillStyle {
    uint8_t kind;
    uint8_t spare;
    int32_t colour;
    uint8_t pattern[8];
};
struct ChartObject {
    uint8_t kind;
    uint8_t linkLength;
    uint16_t flags;
    int32_t id;
    int32_t creationDefault;
    ChartDocRect bounds;
    int16_t angle;
};
struct ChartShapeObject {  // rectangle, polygon and arc share the start
    ChartObject head;
    ChartLineStyle line;
    ChartFillStyle fill;
};
struct ChartRectObject {
    ChartObject head;
    ChartLineStyle line;
    ChartFillStyle fill;
    int32_t cornerRadius;
};
struct ChartPolygonObject {
    ChartObject head;
    ChartLineStyle line;
    ChartFillStyle fill;
    int32_t points;
};
struct ChartArcObject {
    ChartObject head;
    ChartLineStyle line;
    ChartFillStyle fill;
    int32_t radiusV, radiusH;
    ChartDocPoint centre;
    int16_t start, arc;
};
struct ChartLineObject {
    ChartObject head;
    ChartLineStyle line;
    uint8_t arrowStyle, arrowEnds;
    ChartDocPoint first, second;
};
struct ChartGroupObject {
    ChartObject head;
    int32_t members;
};
struct ChartChartObject {
    ChartObject head;
    int32_t record;
};
struct ChartTextObject {
    ChartObject head;
    uint8_t cache[22];
    int32_t textEdit;
    int32_t runs;
    ChartLineStyle frame;
};
struct ChartPictureObject {
    ChartObject head;
    uint8_t cache[22];
    uint8_t mode;
    uint8_t spare;
    int32_t picture;
    int16_t spare2, spare3;
};
#pragma pack(pop)
static_assert(sizeof(ChartObject) == 30, "the object header is 30 bytes");
static_assert(sizeof(ChartLineStyle) == 16 && sizeof(ChartFillStyle) == 14, "the styles as stored");
static_assert(sizeof(ChartRectObject) == 64 && sizeof(ChartArcObject) == 80 && sizeof(ChartLineObject) == 64,
    "the shapes as stored");
static_assert(sizeof(ChartTextObject) == 76 && sizeof(ChartPictureObject) == 62, "text and picture as stored");

// The size of a kind's record, 0 for a kind outside 1..9.
int32_t ChartObjectKindSize(int32_t kind);
// The record of an object handle (null when it is none).
ChartObject* ChartObjectOf(Handle object);
template <typename T> T* ChartObjectAs(Handle object) { return reinterpret_cast<T*>(ChartObjectOf(object)); }

// A new detached object: zero-filled, its kind and the document's creation default.
// paramErr and no object for a kind outside 1..9; the memory error when it cannot be
// had.
OSErr ChartNewObject(ChartDocument& doc, int32_t kind, Handle* object);
// On top of the list; it and (depth first) a group's members get fresh ids.
OSErr ChartAddObject(ChartDocument& doc, Handle object);
void ChartSetObjectBounds(ChartDocument& doc, const ChartDocRect& rect, Handle object);
void ChartRecalcObjectBounds(ChartDocument& doc, Handle object);
using ChartObjectOperation = void (*)(ChartDocument& doc, Handle object, void* context);
void ChartChangeObject(ChartDocument& doc, Handle object, ChartObjectOperation operation, void* context);
void ChartMoveObjects(ChartDocument& doc, int32_t dh, int32_t dv, Handle list);
void ChartDisposeObject(ChartDocument& doc, Handle* object);
// Every object of the list and the list itself.
void ChartDisposeObjectList(ChartDocument& doc, Handle* list);

// The arranging commands; each answers whether it changed the list.
bool ChartBringToFront(ChartDocument& doc, bool toFront);
bool ChartBringForward(ChartDocument& doc, bool forward);
bool ChartGroupSelection(ChartDocument& doc);
bool ChartUngroup(ChartDocument& doc);
bool ChartDeleteByName(ChartDocument& doc, const uint8_t* name);

// Selection: the flag on the object, and the selection group of the document
// rebuilt from the flags of the top-level objects.
void ChartSelectObject(ChartDocument& doc, Handle object, bool selected);
void ChartRebuildSelection(ChartDocument& doc);
int16_t ChartSelectionCount(const ChartDocument& doc);

// The flag word of a record read back from a file.
inline uint16_t ChartFlagsAfterRead(uint16_t flags) { return uint16_t(flags & kChartFlagsKeptOnRead); }

// Per-object attribute lists: i32 count, i16 entry size, i16 entry kind, then the
// entries, each starting with the object's id.
int16_t ChartInfoEntrySize(int16_t entryKind);
using ChartInfoFill = void (*)(Handle object, uint8_t* entry);
// Releases an info list with the handles its text-style entries (kind 6) own at
// bytes 4 to 7.
void ChartDisposeInfoList(Handle* list);
OSErr ChartCollectObjectInfo(ChartDocument& doc, int16_t entryKind, bool recurse, uint32_t kindMask,
    ChartInfoFill fill, Handle* list);
