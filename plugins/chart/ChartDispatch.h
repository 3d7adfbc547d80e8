// The chart's command dispatch: the table of handlers by command number, the
// document a command addresses, the last error (per process too), the error method,
// and the one way handlers find an object from a reference number.
//
// A method's call arrives as the routine's parameter buffers, each in the form of its
// code in the command's 'STR#' 14500 item (plugins/gateway/SevenQPluginApi.h): a
// 16-bit integer, a long, a real as 10 bytes of extended, a 256-byte Pascal string,
// a text handle or a language value record. Outputs go back through the same buffers.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

// The command error codes.
enum : int16_t {
    kChartErrNoDocument = 1,
    kChartErrTextTooLong = 2,
    kChartErrNoItem = 3,
    kChartErrItemDisabled = 4,
    kChartErrNoEdition = 5,
    kChartErrBadTable = 6,
    kChartErrBadField = 7,
    kChartErrEmptyHandle = 8,
    kChartErrBadReference = 11,
    kChartErrNoSuchObject = 12,
    kChartErrWrongObjectType = 13,
    kChartErrBadIndex = 14,
    kChartErrNothingSelected = 15,
    kChartErrNoObjects = 16,
    kChartErrNotChartDocument = 17,
    kChartErrVersionTooOld = 18,
    kChartErrVersionTooNew = 19,
    kChartErrCancelled = 20,
    kChartErrWouldLeave = 23,
    kChartErrEmptyCategories = 27,
    kChartErrEmptySeries = 29,
    kChartErrTooManyElements = 30,
    kChartErrBadChartType = 31,
    kChartErrBadCreationOption = 32,
    kChartErrCategoryField = 33,
    kChartErrNumericField = 34,
    kChartErrBadArrayType = 35,
    kChartErrValuesDiffer = 36,
    kChartErrEmptyText = 38,
    kChartErrBadRect = 39,
    kChartErrBadRadius = 40,
    kChartErrBadComponent = 41,
    kChartErrBadColour = 42,
    kChartErrBadPaletteIndex = 43,
    kChartErrNoClipboardPicture = 44,
    kChartErrNothingToChange = 45,
    kChartErrNoTextEdited = 46,
    kChartErrTooManyPoints = 49,
    kChartErrNoAttribute = 52,
    kChartErrNotPictureField = 54,
    kChartErrWrongFamily = 55,
    kChartErrBadRange = 58,
    kChartErrNoPrintSettings = 59,
    kChartErrNoPalette = 61,
    kChartErrBadOption = 62,
    kChartErrNoFont = 64,
    kChartErrStack = -9996,
};
inline constexpr int16_t kChartLastErrorText = 66;
inline constexpr int16_t kChartErrorTexts = 14521;
// A numeric output a command cannot give, and the keep value of set commands.
inline constexpr int32_t kChartNoValue = -32000;
inline constexpr int32_t kChartLeastStack = 18000;

// Command numbers the dispatch answers itself or treats apart.
enum : int16_t {
    kChartCmdLastError = 13,
    kChartCmdRunMenuItem = 19,
    kChartCmdDialog = 500,
};

using ChartGlobalHandler = int16_t (*)(ChartDocument& model, void* result, void** params);
using ChartDocumentHandler = int16_t (*)(ChartDocument& doc, void* result, void** params);
struct ChartCommandEntry {
    ChartGlobalHandler global = nullptr;
    ChartDocumentHandler document = nullptr;
};

// The handlers of a number (both empty when it has none).
ChartCommandEntry ChartCommandTable(int32_t command);
// Fills a number of the table (2 to 121 and 500); false for any other.
bool ChartRegisterGlobalCommand(int32_t command, ChartGlobalHandler handler);
bool ChartRegisterDocumentCommand(int32_t command, ChartDocumentHandler handler);
// The chart's own commands put into the table (the entry's RunCommand hook too).
void ChartInstallCommands();

// The entry's command: the default document made when missing, the handler run, the
// last error and the process's entry kept, the error method called on a failure.
// kChartNoCommandBody for a number the commands list but no handler serves yet.
int16_t ChartRunCommand(int32_t command, void* params, void* result);
int16_t ChartCallCommandHandler(int32_t command, void** params, void* result);

// The default offscreen document, made as command 10 makes one the first time it is
// asked for (0 when that fails).
int32_t ChartDefaultDocument();
// A new offscreen document, listed and current; 0 and the memory error on failure.
int32_t ChartNewOffscreenDocument(int16_t* error);

// The object a reference names: -1 the first object, 0 the first selected, n > 0 the
// top-level object with id n; it must be of `type` (0: any). Null on any error.
int16_t ChartResolveObjectRef(ChartDocument& doc, int16_t type, int32_t reference, Handle* object);

// The text of an error code (item `code` of 'STR#' 14521; empty outside 1..66).
void ChartErrorText(int16_t code, uint8_t* text);
// The code command 13 answers the calling process: its own entry, else the last error.
int16_t ChartLastErrorFor(int32_t process);

// The number of parameters the current call came with, when the caller told it
// (the plug-in entry does); -1 otherwise.
void ChartSetCallParameterCount(int16_t count);
int16_t ChartCallParameterCount();

// Parameter buffers of a command (0-based, in the order of the command's syntax).
int16_t ChartArg16(void** params, int index);
int32_t ChartArg32(void** params, int index);
double ChartArgReal(void** params, int index);
void ChartArgString(void** params, int index, uint8_t* text);  // into text[256]
// The handle a value-record parameter holds (a picture or BLOB), null when none.
Handle ChartArgPicture(void** params, int index);
void ChartSetArg16(void** params, int index, int16_t v);
void ChartSetArg32(void** params, int index, int32_t v);
void ChartSetArgReal(void** params, int index, double v);
void ChartSetArgString(void** params, int index, const uint8_t* text);
// Results.
void ChartResult32(void* result, int32_t v);
void ChartResultReal(void* result, double v);
void ChartResultString(void* result, const uint8_t* text);
// A picture result: a value record holding a copy of the bytes and the 6-byte trailer
// every picture value carries (null or empty: an empty picture).
void ChartResultPicture(void* result, const void* bytes, int32_t size);
