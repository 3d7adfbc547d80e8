// The chart document stream: the file form (header, settings, objects, editions) of
// files of type 'CTDC' and creator '7Q06', and the block form (a 64-byte header and
// the same parts) appended to the pictures of the scrap and of bound fields.
//
// Integers go in the writer's byte order behind a magic that tells it; reals always
// as 10-byte big-endian extended. The reader trusts no stored length: each is checked
// against what it fills and the bytes left, and a stream that does not hold together
// is refused with 17 (1001 when it ends early), everything read so far released and
// the document left as it was.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kChartDocMagic = 0x43544443;  // 'CTDC'
inline constexpr uint32_t kChartDocCreator = 0x37513036; // '7Q06'
inline constexpr int32_t kChartDocVersion = 9;
inline constexpr int32_t kChartBlockHeader = 64;

enum : int16_t {
    kChartErrReadLength = 1000,
    kChartErrReadPastEnd = 1001,
    kChartErrWriteLength = 1002,
    kChartErrEditionObject = -36,
    kChartErrFileExists = -48,
};

// The places of a chart head's reals (in memory a double in the first 8 bytes of a
// 10-byte slot; in the stream 10 bytes of extended).
inline constexpr int32_t kChartHeadReals[] = { 48, 58, 68, 78, 90, 102, 112 };

// What a chart's type keeps of its own in the stream: message 27 answers its block (a
// new handle the writer releases, or none, through a Handle*); the reader hands the
// block read back to message 1, which builds the type's data from it.

// The file form of the document, appended to `out`. `otherOrder` writes the integers
// in the order that is not this machine's (as the other platform's writer does).
int16_t ChartWriteDocumentBytes(ChartDocument& doc, std::vector<uint8_t>& out, bool otherOrder = false);
// ChartWriteDocument: the file form put at the end of a handle; on failure the handle
// gets its old size back.
int16_t ChartWriteDocument(ChartDocument& doc, Handle target);
// Reads the file form; only a stream read whole replaces the document's settings,
// print record and objects.
int16_t ChartReadDocumentBytes(ChartDocument& doc, const uint8_t* bytes, int32_t size);
// While a chart's stored type block is handed back to its type: whether the file was
// written in the other byte order.
bool ChartReadingOtherOrder();
int16_t ChartReadDocument(ChartDocument& doc, Handle source);

// The save of the language commands: the file replaced in one step (a failure keeps
// the old one), its type and creator set; on success the document's window takes the
// name as title.
int16_t ChartWriteDocumentFile(ChartDocument& doc, const std::string& path, uint32_t fileType = kChartDocMagic);
int16_t ChartReadDocumentFile(ChartDocument& doc, const std::string& path);

// The block form: with the settings (and editions), the objects of `objects` (the
// document's own when null) appended to `target`, made even by a pad byte; on
// failure the handle is cut back to its old size.
int16_t ChartAppendDocumentBlock(ChartDocument& doc, bool withSettings, Handle objects, Handle target,
    bool otherOrder = false);
// The offset of the first magic in the bytes (this order, then the other), or -1.
int32_t ChartFindDocumentBlock(Handle h);
// Reads the block at `offset`: the objects always, the settings only when
// `withSettings`. The objects read replace the document's, or with `replaceObjects`
// false are added to them.
int16_t ChartReadDocumentBlock(Handle h, int32_t offset, ChartDocument& doc, bool withSettings);
int16_t ChartReadDocumentBlock(Handle h, int32_t offset, ChartDocument& doc, bool withSettings, bool replaceObjects);
// A block at the end of a picture removed, so that only the picture is left.
void ChartStripDocumentBlock(Handle h);
