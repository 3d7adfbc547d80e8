// The chart's calls of the host. Each fills a fresh, zeroed 1,404-byte block of the
// plug-in interface, makes its call through ChartCallHost and copies out what the
// chart needs; unless told otherwise it answers the block's error word. Texts longer
// than their slot are cut to the slot's limit (255 or 247 in the text slot at 10, 81
// in the name slot at 310) and the call is still made.
//
// A 32-bit field that holds an address of ours holds its id of the gateway's table
// (SevenQRegisterAddress), retired when the call returns; handles travel as their
// own 32-bit values.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>

// The block's slots the chart uses.
enum : int32_t {
    kChartBlockSize = 1404,
    kCbTable = 0,
    kCbField = 2,
    kCbPosition = 4,
    kCbFlagA = 8,
    kCbFlagB = 9,
    kCbText = 10,
    kCbHandle = 266,
    kCbError = 270,
    kCbValue1 = 272,
    kCbValue2 = 276,
    kCbValue3 = 280,
    kCbValue4 = 284,
    kCbReal = 288,
    kCbDate = 298,
    kCbLong = 304,
    kCbInteger = 308,
    kCbName = 310,
    kCbTextForm = 392,
    kCbValueHandle = 394,
    kCbRealResult = 399,
    kCbCriteria = 400,
};
inline constexpr int32_t kChartTextLimit = 255;
inline constexpr int32_t kChartShortTextLimit = 247;
inline constexpr int32_t kChartNameLimit = 81;
inline constexpr int32_t kChartUserNames = 911;
inline constexpr int32_t kChartResultRecordSize = 260;

struct ChartParamBlock {
    uint8_t bytes[kChartBlockSize] = {};

    int16_t Get16(int32_t at) const;
    int32_t Get32(int32_t at) const;
    double GetReal(int32_t at) const;
    void Set16(int32_t at, int16_t v);
    void Set32(int32_t at, int32_t v);
    void SetReal(int32_t at, double v);
    // A length-prefixed string cut to `limit` characters.
    void SetPString(int32_t at, const uint8_t* text, int32_t limit);
    // A zero-terminated name (from a C string), at most `limit` characters.
    void SetCName(int32_t at, const char* name, int32_t limit = kChartNameLimit);
    // The length-prefixed string at `at`, at most `limit` characters, into out[256].
    void GetPString(int32_t at, uint8_t* out, int32_t limit) const;
    int16_t Error() const { return Get16(kCbError); }
    int16_t Call(int16_t selector);
};

// A value of any kind: the host's field kind, then its value.
enum : int16_t {
    kChartValueString = 0,
    kChartValueReal = 1,
    kChartValueText = 2,
    kChartValuePicture = 3,
    kChartValueDate = 4,
    kChartValueBoolean = 6,
    kChartValueInteger = 8,
    kChartValueLong = 9,
    kChartValueTime = 11,
    kChartValueBlob = 30,
    kChartValueNone = -1,
};
#pragma pack(push, 2)
struct ChartTypedValue {
    int16_t kind = kChartValueNone;
    uint8_t value[256] = {};
};
#pragma pack(pop)
double ChartValueReal(const ChartTypedValue& v);
int32_t ChartValueLong(const ChartTypedValue& v);   // integer, long and time
int32_t ChartValueHandle(const ChartTypedValue& v); // text (after its form word), picture, BLOB
int16_t ChartValueTextForm(const ChartTypedValue& v);

// The result record of calls 31 and 84 (260 bytes, its host kind first).
void ChartDecodeHostResult(const uint8_t* record, ChartTypedValue* out);
// The value the host left in a block for call 17 (kind at 272).
void ChartDecodeBlockValue(const ChartParamBlock& block, ChartTypedValue* out);

// Parameter lists of method calls: n + 1 entries of 260 bytes; entry 0 the result,
// its first byte 5.
OSErr ChartNewParamList(int16_t count, Handle* list);
uint8_t* ChartParamEntry(Handle list, int16_t index);
void ChartGetParamEntry(Handle list, int16_t index, uint8_t* entry);
void ChartSetParamEntry(Handle list, int16_t index, const uint8_t* entry);

// Records and selections.
int16_t ChartHostNextRecord(int16_t table);
int16_t ChartHostPreviousRecord(int16_t table);
int16_t ChartHostGotoSelectedRecord(int16_t table, int32_t position);
int16_t ChartHostRecordsInSelection(int16_t table, int32_t* count);
int16_t ChartHostFirstRecord(int16_t table);
int16_t ChartHostSelectedRecordNumber(int16_t table, int32_t* position);
int16_t ChartHostSortSelection(int16_t table);
int16_t ChartHostQuerySelection(int16_t table);

// Structure.
int16_t ChartHostCountTables(int16_t* count);
int16_t ChartHostCountFields(int16_t table, int16_t* count);
int16_t ChartHostGetTableName(int16_t table, bool* shown, uint8_t* name);
int16_t ChartHostGetFieldType(int16_t table, int16_t field, int16_t* type);
int16_t ChartHostGetFieldLength(int16_t table, int16_t field, int16_t* length);
int16_t ChartHostGetFieldInfo(int16_t table, int16_t field, int16_t* type, int16_t* attributes, uint8_t* name,
                              bool userNames);
int16_t ChartHostParseFieldName(const uint8_t* name, int16_t* table, int16_t* field);
bool ChartHostListsInvisible();
int16_t ChartHostRealTable(int16_t table);
int16_t ChartHostRealField(int16_t table, int16_t field);
int16_t ChartHostUserTable(int16_t table);
int16_t ChartHostUserField(int16_t table, int16_t field);
int16_t ChartHostChooseField(int32_t value1, int32_t value2, int16_t* table, int16_t* field);

// Field values.
int16_t ChartHostGetFieldValue(int16_t table, int16_t field, ChartTypedValue* value);
int16_t ChartHostGetFieldHandle(int16_t table, int16_t field, int32_t* handle);
int16_t ChartHostSetFieldFromHandle(int16_t table, int16_t field, int32_t handle);

// Formulas and methods.
int16_t ChartHostPrepareExecution();
int16_t ChartHostExecuteFormula(const uint8_t* text, int32_t length);
int16_t ChartHostEvaluateFormula(ChartTypedValue* value, const uint8_t* text, int32_t length);
int16_t ChartHostTokenizeFormula(int32_t textHandle, int32_t* tokens);
int16_t ChartHostEvaluateTokens(ChartTypedValue* value, int32_t tokens);
int16_t ChartHostTokensToText(int32_t tokens, int32_t* textHandle);
int16_t ChartHostConvertTokens(int32_t tokens);
// The value as text in a new handle; null format: none. Kinds 3, 5, 7, 10 and above
// 11 answer -1 without a call.
int16_t ChartHostFormatValue(const ChartTypedValue& value, int16_t dateFormat, int16_t timeFormat,
                             const uint8_t* format, Handle* out);
int16_t ChartHostFindMethod(const uint8_t* name, int32_t* number);
int16_t ChartHostCallMethod(int32_t number, Handle params, int16_t count);
// In/out text of up to 255 characters; true when the user accepted.
bool ChartHostEditFormula(uint8_t* text);

// Windows, processes, events and the host's interface.
int16_t ChartHostGetEnvironment();
int16_t ChartHostSetWindowTitle(int32_t window, const uint8_t* title);
int16_t ChartHostGetRunMode();
int32_t ChartHostGetFrontWindow();
int16_t ChartHostWindowProcess(int32_t window, int32_t* process);
int16_t ChartHostCurrentProcess(int32_t* process);
int16_t ChartHostSetProcessValue(int32_t value, int32_t process);
int16_t ChartHostFindWindowByName(const uint8_t* name, int32_t* window);
int32_t ChartHostToolbarState();
void ChartHostSetToolbar(int32_t mode);
void ChartHostAlert(const uint8_t* message);
bool ChartHostConfirm(const uint8_t* message);
int32_t ChartHostCheckStack(int32_t bytes, int16_t* error);
void ChartHostShowTip(const uint8_t* text, int32_t value);
// The host's next event into the record; false when none came. The call's error (a
// host that does not serve it) goes to `error` when given.
bool ChartHostNextEvent(int32_t mask, int32_t ticks, int32_t flag, void* eventRecord, int16_t* error = nullptr);

// Dialogs (names zero-terminated in the name slot, the context in the first value).
int32_t ChartHostNewDialogContext();
int32_t ChartHostOpenDialog(const char* form, const uint8_t* title, const TbRect* rect, int16_t mode,
                            int32_t windowKind, bool flag, int32_t context);
void ChartHostCloseDialog(int32_t dialog);
bool ChartHostDialogStep(int32_t dialog, uint8_t* objectName, bool* cancelled);
void ChartHostEnableDialogVariable(int32_t context, const char* name, bool on);
int32_t ChartHostGetDialogLong(int32_t context, const char* name);
void ChartHostSetDialogLong(int32_t context, const char* name, int32_t value);
double ChartHostGetDialogReal(int32_t context, const char* name);
void ChartHostSetDialogReal(int32_t context, const char* name, double value);
void ChartHostGetDialogText(int32_t context, const char* name, uint8_t* text);
void ChartHostSetDialogText(int32_t context, const char* name, const uint8_t* text);
bool ChartHostMatchObjectName(const uint8_t* objectName, const char* pattern);
void ChartHostEnableDialogObject(int32_t context, const char* name, bool on);
void ChartHostShowDialogObject(int32_t context, const char* name, bool shown);
int32_t ChartHostGetDialogPage(int32_t dialog);
bool ChartHostDialogStepFiltered(int32_t dialog, void* filter, uint8_t* objectName, bool* cancelled);
void ChartHostSetDialogValue(int32_t context, const char* name, const void* valueRecord);
void ChartHostSetDialogLongFrom(int32_t context, const char* name, const int32_t* value);
void ChartHostSetDialogPicture(int32_t context, const char* name, int16_t pictureId);
int32_t ChartHostBeginDialogVariables(int32_t context);
void ChartHostEndDialogVariables(int32_t context, int32_t saved);
void ChartHostGetArrayItemText(int32_t context, const char* name, int32_t index, uint8_t* text);
int32_t ChartHostGetArrayItemNumber(int32_t context, const char* name, int32_t index);
// The routine's id, which stays registered while the host may call it (0 for none).
uint32_t ChartHostSetAreaProc(int32_t context, const char* name, void* routine);
void ChartHostFillListFromResource(int32_t context, const char* name, ResType type, int16_t id);
void ChartHostFillListWithTables(int32_t context, const char* name, int32_t handle, bool structureNames);
void ChartHostFillListWithFields(int32_t context, const char* name, int16_t table, const char* excludedTypes,
                                 bool structureNames);
void ChartHostBeginDialogUpdate(int32_t dialog);
void ChartHostEndDialogUpdate(int32_t dialog);
void ChartHostClearDialogArray(int32_t context, const char* name);
void ChartHostSetArrayItemText(int32_t context, const char* name, int32_t index, const uint8_t* text);
void ChartHostSetDialogDate(int32_t context, const char* name, const uint8_t* date);
void ChartHostGetDialogDate(int32_t context, const char* name, uint8_t* date);
// The last drop on a form: the object dragged from and the one dropped on, the
// element dragged, and whether it came from the same form.
void ChartHostGetDragInfo(int32_t dialog, uint8_t* source, uint8_t* target, int32_t* sourceElement, bool* same);
void ChartHostClearDialogNumbers(int32_t context, const char* name);
void ChartHostSetArrayItemNumber(int32_t context, const char* name, int32_t index, int32_t value);
void ChartHostFillListFromText(int32_t context, const char* name, int32_t textHandle, int32_t kind);
int32_t ChartHostGetArraySize(int32_t context, const char* name);
void ChartHostDeleteArrayItems(int32_t context, const char* name, int16_t first, int16_t count);
void ChartHostRedrawDialogObject(int32_t dialog, const char* name);
// The object's rectangle in the dialog's window (empty when the form has none).
void ChartHostGetDialogObjectRect(int32_t context, const char* name, TbRect* rect);
// No limit (kind 5), or a double as the lowest value (kind 1).
void ChartHostSetEntryMinimum(int32_t context, const char* name);
void ChartHostSetEntryMinimum(int32_t context, const char* name, double low);

// Composite routines.
// "[Table]Field" with the chart's bracket characters; "??" for a name the host
// cannot give.
void ChartFieldReference(int16_t table, int16_t field, uint8_t* text);
// The same with "[" and "]"; empty when the field's name cannot be had.
void ChartFieldReferenceBracketed(int16_t table, int16_t field, uint8_t* text);
int16_t ChartTableAtShownPosition(int16_t position);
int16_t ChartFieldAtShownPosition(int16_t table, int16_t position, const char* excludedTypes);

// Printing and files.
int16_t ChartHostGetDefaultFolder(uint8_t* name, int16_t* volume);
// The document's bytes handed to the host to be kept under `name` (call 101); they
// travel in a handle of the host's made for the call. 0 or the host's error.
int16_t ChartHostDocumentSaved(const uint8_t* name, uint32_t creator, uint32_t fileType, const void* data,
                               int32_t length);
// Whether the host's file search finds `name` (call 127); `found` (256 bytes, may be
// null) receives the path of the file found.
int16_t ChartHostFileRequest(const uint8_t* name, uint32_t creator, uint32_t fileType, bool* exists,
                             uint8_t* found = nullptr);
// A name holding ":", "\" or "/" is a path used as it is; a plain name goes into the
// folder of the structure file (call 411). -43 counts as success unless the file must
// exist. `path` (256 bytes, may be null) receives the path used.
OSErr ChartMakeFileSpec(const uint8_t* name, TbFileSpec* spec, bool mustExist, uint8_t* path);

// The nine edition routines: editions are not available here, so each answers a
// nonzero error (or false) and calls nobody.
inline constexpr int16_t kChartEditionsUnavailable = -1;
int16_t ChartEditionCall1(void* edition);
int16_t ChartEditionCall2(void* edition);
int16_t ChartEditionCall3(void* edition);
int16_t ChartEditionCall4(void* edition);
int16_t ChartEditionCall5(void* edition);
int16_t ChartEditionCall6(void* edition);
int16_t ChartEditionCall7(void* edition);
// The two status queries: a live publisher, a live subscriber.
bool ChartEditionCall8(void* edition);
bool ChartEditionCall9(void* edition);

// Printing: 104 and the toolbox print service; 556, 130 and 557 for the host's record
// (a copy), else a new default record.
int16_t ChartOpenPrinting();
void ChartClosePrinting();
int16_t ChartHostGetPrintRecord(Handle* record);
