// VEngine: the framework's only door into the engine. Framework code never calls
// engine code: it fills a PluginParamBlock, calls the engine callback with a
// selector and reads the answer from the same block. The engine's own requests are
// passed negated (-513), a few positive (441); the callee serves the absolute value.
//
// PluginParamBlock: 1,404 bytes in the host's byte order (little-endian). The same
// offsets serve different purposes for different selectors:
//     0  s16  table number; first 16-bit argument or result
//     2  s16  field number; second 16-bit argument or result
//     4  s32  record number, or 0-based position in a selection
//     8  u8   first option or result flag
//     9  u8   second option or result flag
//    10  248  text area: a Pascal string of at most 247 characters
//   258  s64  8-byte integer value
//   266  u32  pointer or handle argument or result (handles fit 32 bits)
//   270  s16  error code: 0 success, -1 selector not served, other codes per service
//   272  s32  first integer argument or result
//   276  s32  second integer argument or result
//   280  s32  third integer argument or result
//   284  s32  fourth integer argument (911: number tables and fields by custom titles)
//   288  f64  real value
//   298  3×s16 date: day, month, year
//   304  s32  long integer or time value; a further integer argument or result
//   308  s16  integer or boolean value; a further 16-bit argument or result
//   310  82   second text area: a Pascal string of at most 80 characters
//   392  s16  length of the value held in the handle at 394
//   394  u32  handle of a text, picture or blob value
//   398  u8   variable services: clear the variable before storing
//   399  u8   real form flag (1: reals travel as host doubles)
//   400  s16  number of criteria
//   402  20×50 criteria of query and sort requests
// Fields are unaligned: they are read and written through the accessors only.
//
// Requests this layer makes (the callback serves them):
//   -513  resolve a pointer from a name or table and field; answers a 42-byte record
//    566  compare two variable names
//    531  default century (pivot year and century)
//     61  time text to seconds
//    441  compress (flag 1) or expand (flag 0) a block
//    -89 delay, -88 pause, -87 resume, -91 current process, -92 attach a window to a
//         process, -93 one scheduler switch per call, -122 one scheduler switch
//   -591  keyboard descriptions
//   -432  module instance (the rich-edit context)
// and, through the plug-in interface: message -10 (free memory, plug-in 0 = all);
// notifications 6 (memory is short), 17, 40 and 41 (after and before a menu-bar change).
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

enum : int32_t {
    kPbTable = 0,
    kPbField = 2,
    kPbRecord = 4,
    kPbFlag1 = 8,
    kPbFlag2 = 9,
    kPbText = 10,
    kPbLong8 = 258,
    kPbHandle = 266,
    kPbError = 270,
    kPbArg1 = 272,
    kPbArg2 = 276,
    kPbArg3 = 280,
    kPbArg4 = 284,
    kPbReal = 288,
    kPbDate = 298,
    kPbLong = 304,
    kPbWord = 308,
    kPbText2 = 310,
    kPbValueLength = 392,
    kPbValueHandle = 394,
    kPbClearOption = 398,
    kPbRealForm = 399,
    kPbCriteriaCount = 400,
    kPbCriteria = 402,
    kPluginParamBlockSize = 1404,
};

// The error code of a request that nobody serves.
constexpr int16_t kEngineNotServed = -1;

struct PluginParamBlock {
    unsigned char bytes[kPluginParamBlockSize] = {};

    template <typename T>
    T Get(int32_t offset) const
    {
        assert(offset >= 0 && offset + int32_t(sizeof(T)) <= kPluginParamBlockSize);
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    template <typename T>
    void Set(int32_t offset, T value)
    {
        assert(offset >= 0 && offset + int32_t(sizeof(T)) <= kPluginParamBlockSize);
        std::memcpy(bytes + offset, &value, sizeof(T));
    }

    int16_t GetInt16(int32_t offset) const { return Get<int16_t>(offset); }
    void SetInt16(int32_t offset, int16_t value) { Set(offset, value); }
    int32_t GetInt32(int32_t offset) const { return Get<int32_t>(offset); }
    void SetInt32(int32_t offset, int32_t value) { Set(offset, value); }
    uint8_t GetByte(int32_t offset) const { return Get<uint8_t>(offset); }
    void SetByte(int32_t offset, uint8_t value) { Set(offset, value); }
    double GetReal(int32_t offset) const { return Get<double>(offset); }
    void SetReal(int32_t offset, double value) { Set(offset, value); }

    // Handles live in the low arena, so they travel as 32-bit values.
    Handle GetHandle(int32_t offset) const
    {
        return reinterpret_cast<Handle>(uintptr_t(Get<uint32_t>(offset)));
    }
    void SetHandle(int32_t offset, Handle h)
    {
        assert(reinterpret_cast<uintptr_t>(h) <= UINT32_MAX);
        Set(offset, uint32_t(reinterpret_cast<uintptr_t>(h)));
    }

    // Stores a Pascal string, cut to `capacity` characters.
    void SetPString(int32_t offset, ConstStringPtr text, int32_t capacity)
    {
        int32_t length = text != nullptr ? text[0] : 0;
        if (length > capacity)
            length = capacity;
        assert(offset >= 0 && offset + 1 + length <= kPluginParamBlockSize);
        bytes[offset] = uint8_t(length);
        if (length > 0)
            std::memcpy(bytes + offset + 1, text + 1, size_t(length));
    }

    int16_t GetError() const { return GetInt16(kPbError); }
};

// Called with a selector and the caller's block; the answer is in the block.
using EngineCallback = int32_t (*)(int16_t selector, PluginParamBlock* block);

class VString;
class VFile;
class VFolder;
class VFrame;
class VImageData;
class VDesignResFile;
class VMacResFile;
class VMenu;
class VValue;
struct TbRect;

class VEngine : public VObject {
public:
    explicit VEngine(EngineCallback callback) : fCallback(callback) { }
    ~VEngine() override;
    VEngine(const VEngine&) = delete;
    VEngine& operator=(const VEngine&) = delete;

    EngineCallback GetCallback() const { return fCallback; }

    // --- Language value records ---------------------------------------------------
    // The engine's form of a value: a type byte at 0, the payload from 2. Real at 2;
    // boolean byte, integer s16, long and time s32 at 2; date day, month, year at 2;
    // alpha and fixed string (0, 24) s16 length at 2 and a Pascal string at 4; text
    // (2) s16 length at 2 and a handle at 4; picture (10) and blob (30) s32 size at 2
    // and a handle at 6; arrays (14 to 22) s32 count at 2, a handle of elements 0 to
    // count at 6 (element 0 is the spare one), s16 current element at 10. Element
    // sizes: real 8, integer 2, long 4, date 6, text 6 (s16 length, handle), picture
    // 4; a string array's handle starts with the s16 element size (80 when made
    // here); a boolean array holds bit i % 8 of byte i / 8. These touch no engine.
    static constexpr int32_t kRecordTextLimit = 32000;
    static constexpr int32_t kNewStringElementSize = 80;
    static uint8_t KindToLanguageType(int32_t kind);
    static int32_t LanguageTypeToKind(uint8_t type);
    static bool IsNumericArrayType(uint8_t type);
    static bool IsArrayType(uint8_t type);
    static bool IsTextArrayType(uint8_t type);
    static int16_t WildcardChar() { return 64; }

    static int32_t ArrayCount(const uint8_t* record);
    static int16_t ArrayCurrent(const uint8_t* record);
    static void SetArrayCurrent(uint8_t* record, int16_t current);
    static int16_t GetArrayInteger(const uint8_t* record, int32_t index);
    static int32_t GetArrayLong(const uint8_t* record, int32_t index);
    static double GetArrayReal(const uint8_t* record, int32_t index);
    static void SetArrayInteger(uint8_t* record, int32_t index, int16_t value);
    static void SetArrayLong(uint8_t* record, int32_t index, int32_t value);
    static void SetArrayReal(uint8_t* record, int32_t index, double value);
    static bool GetArrayBoolean(const uint8_t* record, int32_t index);
    static void SetArrayBoolean(uint8_t* record, int32_t index, bool value);
    static bool GetArrayDate(const uint8_t* record, int32_t index, DateRecord& out);
    static void SetArrayDate(uint8_t* record, int32_t index, const DateRecord& date);
    // Element of a text or string array into or from a string value.
    static bool GetArrayText(const uint8_t* record, int32_t index, VString& out);
    static void SetArrayText(uint8_t* record, int32_t index, const VString& text);
    // False (nothing changed) when memory is short or the record is no array.
    static bool ResizeArray(uint8_t* record, int32_t count);
    static void DeleteArrayElements(uint8_t* record, int32_t start, int32_t count);
    static bool AppendArrayInteger(uint8_t* record, int16_t value);
    static bool AppendArrayLong(uint8_t* record, int32_t value);
    static bool AppendArrayReal(uint8_t* record, double value);
    static bool AppendArrayText(uint8_t* record, const VString& text);

    // Two-dimensional arrays (type 13): s32 row count at 2, a handle of 12-byte rows
    // at 6, each row an array record as above; rows are numbered from 1. A row out of
    // range, or a record of another type, does nothing (getters answer 0 or empty).
    static int32_t Get2DArrayType(const uint8_t* record);  // -1 for no such array
    static int32_t Get2DRowCount(const uint8_t* record, int32_t row);
    static int16_t Get2DInteger(const uint8_t* record, int32_t row, int32_t index);
    static int32_t Get2DLong(const uint8_t* record, int32_t row, int32_t index);
    static double Get2DReal(const uint8_t* record, int32_t row, int32_t index);
    static bool Get2DDate(const uint8_t* record, int32_t row, int32_t index, DateRecord& out);
    static bool Get2DText(const uint8_t* record, int32_t row, int32_t index, VString& out);
    static void Set2DInteger(uint8_t* record, int32_t row, int32_t index, int16_t value);
    static void Set2DLong(uint8_t* record, int32_t row, int32_t index, int32_t value);
    static void Set2DReal(uint8_t* record, int32_t row, int32_t index, double value);
    static void Set2DDate(uint8_t* record, int32_t row, int32_t index, const DateRecord& date);
    static void Set2DBoolean(uint8_t* record, int32_t row, int32_t index, bool value);
    static void Set2DText(uint8_t* record, int32_t row, int32_t index, const VString& text);
    static bool Resize2DRow(uint8_t* record, int32_t row, int32_t count);

    // A text record (s16 length, handle) and a string value.
    static void TextRecordToValue(const uint8_t* textRecord, VString& out);
    static bool ValueToTextRecord(const VString& text, uint8_t* textRecord);
    static void FreeTextRecord(uint8_t* textRecord);

    // A new value object for the record (null for a type no class takes); arrays
    // take elements 1 to count. `freeHandles` frees the record's handles once
    // converted and clears them in the record.
    // `picturesAsEmf` asks the engine for a picture's metafile form (PictureToEmf);
    // where none is given, and without the flag, a picture keeps its own bytes
    // (the stored form's last 6 bytes dropped). Type 26, eight-byte integers, comes
    // as a real array.
    static VValue* RecordToValue(uint8_t* record, bool freeHandles, bool picturesAsEmf = true);
    // Fills the record from a value (scalars, strings, texts and the framework's
    // arrays); false for a kind it cannot hold.
    static bool ValueToRecord(const VValue& value, uint8_t* record);
    // Fills a 260-byte method-parameter record from a single value (empty, boolean,
    // word, long, real, hour, date, string as an alpha of at most 255, blob as a text
    // handle, pointer); false for any other kind or when memory is short.
    static constexpr int32_t kParameterRecordSize = 260;
    static bool ParameterToRecord(const VValue& value, uint8_t* record);
    // The metafile form of a stored picture, from the engine (selector 254, ' FME'):
    // a new handle of its bytes (the caller's), or null when no one gives one.
    Handle PictureToEmf(Handle picture);
    // The other way: a toolbox picture of a metafile's bytes (the same selector, asked
    // for 'PICT'); null when no one gives one.
    Handle MetafileToPicture(Handle metafile);
    // The value a block answers (type at 272).
    static VValue* BlockToValue(const PluginParamBlock& block);
    // Copies the name into `buffer` (Pascal, at most 31 characters) and answers 0
    // local, 1 process or 2 interprocess for name kind 10, else the kind itself.
    static int32_t ClassifyVariableName(uint8_t* buffer, const VString& name, int32_t nameKind);
    // The long value of the formula between the text's first "{" and first "}"; -1
    // when either is missing. With `remove` the braced part, which ends the text, is
    // cut from it.
    static int32_t EvaluateBracedNumber(VString& text, bool remove);
    // Lets the user edit a formula's text (248: `value` at 0, the text's handle at 266);
    // when the engine gives a text back, `text` takes it and the answer is the engine's
    // compiled form of it (82, the caller's handle); null when the user gave nothing.
    static Handle EditFormula(VString& text, int16_t value);


    // --- Operations -------------------------------------------------------------------
    // Each fills a block of its own, calls the engine with the selector (negated, but
    // for the few that go positive, EngineSelectorGoesPositive) and reads the answer
    // from the same block; a non-zero error word is the only failure, answered as
    // false, 0, -1, null or an empty value. `custom` numbers tables and fields through
    // the structure's custom titles (911 at 284).
    int32_t CallSelector(int16_t selector, PluginParamBlock& block);

    // Structure
    int16_t CountTables(bool custom);
    int16_t CountFields(int16_t table, bool custom);
    void GetTableName(VString& out, int16_t table, bool custom);
    bool IsTableVisible(int16_t table, bool custom);
    void GetFieldName(VString& out, int16_t table, int16_t field, bool custom);
    int16_t GetFieldType(int16_t table, int16_t field, bool custom);
    bool IsFieldIndexed(int16_t table, int16_t field, bool custom);
    bool FieldAttributeClear8(int16_t table, int16_t field, bool custom);
    bool FieldAttribute10(int16_t table, int16_t field, bool custom);
    bool FieldAttribute11(int16_t table, int16_t field, bool custom);
    void GetFieldRelation(int16_t table, int16_t field, bool custom, int16_t* relatedTable, int16_t* relatedField,
                          int32_t* attributes);
    // "[table]field"; empty when either name cannot be had.
    VString& GetFieldReferenceText(VString& inOut, int16_t table, int16_t field, bool custom);
    int16_t FindField(const VString& reference, int16_t* table, int16_t* field, bool custom);
    int16_t FindFieldInBrackets(const VString& text, bool custom);
    bool CustomToRealTable(int16_t* table);
    bool CustomToRealTableField(int16_t* table, int16_t* field);
    bool RealToCustomTable(int16_t* table);
    bool RealToCustomTableField(int16_t* table, int16_t* field);

    // Records and selections
    int32_t CreateRecord(int16_t table);
    int32_t SaveRecord(int16_t table);
    int32_t NextRecord(int16_t table, bool followOne, bool updateMany);
    int32_t PreviousRecord(int16_t table, bool followOne, bool updateMany);
    int16_t GotoSelectedRecord(int16_t table, int32_t position, bool followOne, bool updateMany);
    int32_t RecordsInSelection(int16_t table);
    int32_t OrderBy(int16_t table);
    int32_t QueryTable(int16_t table);
    int32_t FollowRelationsOne(int16_t table);
    int32_t FollowRelationsMany(int16_t table);
    int32_t SelectedRecordPosition(int16_t table);  // 1-based; 0 on failure
    int32_t CurrentRecordNumber(int16_t table);
    int32_t CountSubrecords(int16_t table, int16_t field);
    bool RelateSelection(int16_t source, int16_t destination);
    int32_t RelateField(int16_t table, int16_t other);
    double FieldSum(int16_t table, int16_t field);
    double FieldMaximum(int16_t table, int16_t field);
    double FieldMinimum(int16_t table, int16_t field);
    bool IsRecordLocked(int16_t table);
    bool UserCanAccessTable(int16_t table, int32_t accessKind);
    int32_t RedrawFieldObjects(int16_t table, int16_t field);
    // A new value of the field of the table's current record (the caller's), in the
    // field's own kind; null on failure. `valueKind` is kept for callers that name the
    // kind they expect: a value of another kind is converted into a new one of it.
    VValue* GetFieldValue(int16_t table, int16_t field, bool custom, int32_t valueKind = kValueEmpty);
    // The same value put into the one `slot` holds when it is a number of the field's
    // kind (a report reads one per record and cell); a new one in its place otherwise.
    void LoadFieldValue(int16_t table, int16_t field, std::unique_ptr<VValue>& slot);
    bool SetFieldValue(const VValue& value, int16_t table, int16_t field, bool custom);
    // A text, picture or blob field's bytes as a handle, for a stream that reads and
    // writes them whole: Open (12, then 17) gives the current record's bytes in a new
    // handle (the caller's); Store (12, then 18 with the type at 272) puts the handle's
    // bytes into the field, the handle staying the caller's. False for another type or
    // on failure.
    struct FieldHandle {
        int16_t table = 0;
        int16_t field = 0;
        bool custom = false;
        Handle handle = nullptr;
        int32_t length = 0;
    };
    bool OpenFieldHandle(FieldHandle& stream, int16_t table, int16_t field, bool custom);
    bool StoreFieldHandle(const FieldHandle& stream);

    // Variables, formulas and methods
    int32_t VariableExists(const VString& name, int32_t nameKind);
    int32_t ClearVariable(const VString& name, int32_t nameKind);
    // A new value (the caller's): an empty, null value when the formula yields nothing,
    // null on error.
    VValue* EvaluateFormula(const VString& formula);
    int32_t CompareTexts(const uint8_t* text1, int32_t length1, const uint8_t* text2, int32_t length2);
    int32_t FindMethod(const VString& name);
    int16_t GetCommandNumber(const VString& name);
    int16_t GetMethodNumber(const VString& name);
    int32_t ClearValueRecord(uint8_t* record);
    // A handle of the text's 8-bit characters without terminator, at most 31,999 bytes.
    static Handle ValueToTextHandle(const VString& text);

    // Processes
    int32_t CurrentProcess();
    int32_t GetCurrentPage();
    int32_t EndProcess();
    int32_t PauseProcess(int32_t process);
    int32_t ResumeProcess(int32_t process);
    void DelayProcess(int32_t ticks, int32_t process);
    int32_t Yield(int32_t count);
    int32_t BringProcessToFront(int32_t process);
    bool IsFrozen();
    int32_t CheckStackSpace(int32_t bytes);

    // Files, users, settings
    int16_t CurrentUser();
    int16_t GetDefaultTable();
    bool IsNonDesignProcess();
    int32_t UseNamedSelection(const VString& name);
    int32_t ClearNamedSelection(const VString& name);

    // Pictures: the metafile kind the engine answers for ' FMW' is the same recording.
    Handle PictureToWmf(Handle picture);

    // Names and texts the engine keeps
    void GetCommandName(VString& out, int16_t command);
    void GetMethodName(VString& out, int16_t method);
    void GetSymbolText(int32_t index, VString& out);  // null on error
    bool LookupCompiledName(VString& inOut, int32_t nameKind);
    int32_t SendNamedValue(int32_t first, int16_t second, const VString& name);
    int32_t EditPicture(int32_t first, int32_t second, const VString& name);
    int32_t SetLogFile(const VString& path);
    int32_t ChangeLogFile(const VString& path);
    int32_t Alert(const VString& text);
    bool Confirm(const VString& text);
    // Item `item` of 'STR#' `list`, looked up from resource file `resFile` (0: the
    // current one) down its chain; an empty item sends nothing (-1, false).
    int32_t AlertFromList(int16_t resFile, int16_t list, int16_t item);
    bool ConfirmFromList(int16_t resFile, int16_t list, int16_t item);

    // Windows, tool bar, host state
    int32_t ProcessOfFrontWindow(bool activeOnly);
    void GetToolbarState(bool* shown, int16_t* height);
    int32_t HideToolbar();
    int32_t ShowToolbar();
    int32_t ToggleToolbar();
    int32_t SetNextWindowKind(int16_t kind);
    int32_t InstallTrapHooks();
    int32_t RemoveTrapHooks();
    int32_t RemoveHostPatches();
    int32_t InstallHostPatches();
    int32_t SetHostOption();
    int32_t ClearHostOption();
    int32_t NotifyArea();
    int32_t GetHostByte();
    uint32_t GetSharedPointer();
    int32_t GetPrintResourceFile();
    int16_t KeyInterruptProcess();
    uint8_t IsPluginEnabled(int16_t plugin);
    uint32_t CurrentProcessEventQueue();

    // Files, folders, printer and selections by name
    void GetProgramPath(VString& out);
    void GetStructureFolderPath(VString& out);
    void GetSpecialFolderPath(VString& out);
    // A new string value (the caller's).
    VString* GetCurrentUserName();
    void GetDefaultCentury(int32_t* first, int32_t* second);
    void GetPrinterOption(VString& out);
    int32_t SetPrinterOption(const VString& option);
    int32_t StoreNamedSelection(int16_t table, const VString& name, bool flag);

    // Database information (selector 56), kept until the next load: two names, five
    // flags (266 bits 30 and 29; 272 bits 25, 27 and 26), the value at 276 and the
    // structure resource file's reference number (304). Loaded when the program opens
    // a structure; nothing changes when the call fails.
    bool LoadDatabaseInfo();
    void GetDatabaseName(int which, VString& out) const;  // 0: the text at 10, 1: at 310
    bool GetDatabaseFlag(int index) const;                // 0 to 4, in the order above
    bool DatabaseFolderIsProgramFolder() const { return GetDatabaseFlag(4); }
    int32_t GetDatabaseValue() const { return fInfoValue; }
    int16_t GetStructureResFileRef() const { return fStructureResRef; }
    // The structure's design resources: made on first use after each load of the
    // database information, so it always names the structure then open.
    VDesignResFile* GetDesignResFile();
    // The folder of the program (335) or of the structure (411), cut after its last
    // separator; PathHasFolder: whether the text holds one.
    void GetDatabaseFolderPath(VString& out);
    static bool PathHasFolder(const VString& path);

    // The field menus: with a table from 1 to the count, that table's fields (48);
    // else every table's (49). `point` is in global coordinates (272, 276); the chosen
    // table and field come back, both 0 when nothing was chosen.
    void PopupFieldMenu(int32_t pointH, int32_t pointV, int16_t* table, int16_t* field, bool custom);

    // Variables by name (19/20 process, 125/126 interprocess); the value record goes by
    // its gateway id at 266. A local name fails at once with -1, the engine not called.
    int16_t GetVariable(uint8_t* record, const VString& name, int32_t nameKind);
    VValue* GetVariableValue(const VString& name, int32_t nameKind);  // the caller's; null on failure
    int16_t SetVariable(const VValue& value, const VString& name, int32_t nameKind, int32_t element);
    int16_t SetVariableRecord(const uint8_t* record, const VString& name, int32_t nameKind, int32_t element);
    // The variable named by item `item` of the structure's 'STR#' 3 (cut before its
    // first ":"); -1 when the item gives no name. Item 4 takes a text, item 1 a boolean
    // as a long 0 or 1.
    int16_t SetVariableNamedInList(int16_t item, const VValue& value);
    int16_t SetVariableItem4(const VString& value);
    int16_t SetVariableItem1(bool value);
    // Calls the method (118) with a result slot and the parameters as 260-byte records;
    // the result comes back as a new value (the caller's), null when there is none.
    VValue* CallMethod(int32_t method, const VValue* const* parameters, int32_t count);
    // The request dialog (407): true when accepted; `answer` holds the text typed.
    bool Request(const VString& message, VString& answer, const VString* firstButton,
                 const VString* secondButton);
    int16_t FillValueHandle(uint8_t* record, const void* bytes, int32_t length);
    bool TextFlagQuery(const VString& text);
    // "Unknow" for an index of 0 or past the engine's list.
    VString& GetHostListName(int32_t index, VString& out);

    // Windows go by the gateway's 32-bit reference of their toolbox window.
    int32_t ProcessOfToolboxWindow(uint32_t window);
    // The host takes the window object itself (64 bits at 258), as a task's windows go.
    int32_t RegisterProcessWindow(VObject* window, int32_t process);
    void SetWindowModal(uint32_t window, bool modal);
    bool GetWindowEntryFlagA(uint32_t window);
    bool GetWindowEntryFlagB(uint32_t window);
    int32_t IsActiveWindow(uint32_t window);
    // The 16-byte event record goes by its id; a copy is what the engine keeps.
    int32_t PostEvent(const uint8_t* event, int32_t process);
    int32_t PostProcessEvent(const uint8_t* event, int32_t process);
    int16_t NextProcessEvent(int16_t mask, uint8_t* event, int32_t sleepTicks);
    uint8_t TakeQueuedEvent(int16_t mask, uint8_t* event);
    int32_t SetSharedPointer(uint32_t pointer, bool second);

    // Field values at a position (559), converted as GetFieldValue's.
    VValue* GetFieldValueAt(int16_t table, int16_t field, int16_t first, int16_t second, bool custom,
                            int32_t valueKind = kValueEmpty);
    int32_t MapFieldToObject(int16_t table, int16_t field, uint32_t pointer, bool custom);
    void MapObjectToField(int32_t value, bool custom, int16_t* table, int16_t* field, uint32_t* pointer);

    // Processes started for framework tasks: the entry's gateway reference, the name
    // ("$" before it for a local process), the stack size; the new process's number.
    int32_t NewProcess(uint32_t entry, const VString& name, int32_t stackSize, bool local);
    // The other processes paused (443) and resumed (444); `withLogFile` also closes and
    // reopens the data log file. 443 answers its error.
    int16_t SuspendOtherProcesses(bool withLogFile);
    int32_t ResumeOtherProcesses(bool withLogFile);
    static constexpr int32_t kLogFileMarker = int32_t("GOLF"_os);
    static constexpr int32_t kKeepLogMarker = int32_t("PEEK"_os);
    int32_t ReleasePrinter();
    uint32_t GetInstance();
    void GetSpellerLibrary(uint32_t* library, int32_t* first, int16_t* second);
    void GetLogFileName(VString& out);

    // A logged record image's field (150, 151): the bytes go in a handle of their own.
    int32_t GetLoggedFieldState(int32_t context, int16_t field, const void* bytes, int32_t length);
    void GetLoggedFieldText(int32_t context, int16_t field, const void* bytes, int32_t length, VString& out);

    // Dialogs and plug-in areas
    int32_t SetEntryOptions(int32_t options, const VString& text, const VString& shortText);
    int32_t OpenURL(const VString& url);
    int32_t SetAreaDragProperties(int32_t context, uint32_t object);
    uint32_t GetAreaDragProperties(int32_t context);
    uint32_t FindArea(uint32_t object);
    int32_t NotifyFieldChange(uint32_t object, int32_t dialog, int32_t data, int32_t context, int16_t table,
                              int16_t field);
    int32_t NotifySelectionChange(uint32_t object, int32_t dialog, int32_t data, int32_t context, int16_t table);
    int32_t RemoveNotifier(uint32_t object, int32_t context);
    int32_t NotifyVariableChange(uint32_t object, int32_t dialog, int32_t data, int32_t context,
                                 const VString& name, int32_t nameKind);
    int32_t DeclareVariable(int32_t context, const VString& name, int32_t nameKind);
    // A text drawn in (534) or measured for (538) a dialog object; an empty text sends
    // nothing. Measuring answers the width and height (0, 2) and the line count (4).
    void DrawTextBox(const VString& text, uint32_t object, int32_t dialog, int32_t data, int32_t context,
                     int16_t options);
    void MeasureTextBox(const VString& text, int16_t options, int16_t* width, int16_t* height, int32_t* lines);
    // A time text (the dialog's) to seconds (61, kind 11); 0 on failure.
    int32_t ParseValue(const VString& text);
    // A time (seconds) as the dialog shows it (47, kind 11); empty on failure.
    void FormatValue(int32_t context, int32_t seconds, VString& out);

    // A dialog variable's value (205): the dialog context's gateway id at 272, the name
    // at 310, the value record lent at 266. A new value (the caller's), null on failure;
    // the picture form only for a picture.
    VValue* GetDialogValue(int32_t dialog, const VString& name);
    VValue* GetDialogPicture(int32_t dialog, const VString& name);

    // --- Menus, pictures and objects over the gateway ------------------------------
    // A menu of the shown tables (11 answers 280) that keep at least one field whose
    // type + 1 is not a character of `excludedTypes` (null: none left out): one
    // submenu per table titled with its name, one item per counted field whose
    // attribute bit 8 is clear (12), titled with its name, its command and data
    // table x 65536 + field. Owned by `owner` (or `parent`); null when no table has
    // a field to show. Selectors 9 to 12.
    VMenu* BuildTableFieldMenu(VFrame* owner, const VString& title, VMenu* parent, const VString* excludedTypes,
                               bool custom);
    // A picture's data as a new handle: a toolbox picture's bytes copied, `extra`
    // adding 6 zero bytes (the length out the data's own); other picture kinds through
    // PictDataToHandle (the length out the handle's size). Not a picture: a text's
    // characters, a blob's bytes, a picture value's bytes, `extra` adding the 6
    // bytes too. Null when there is nothing or no memory.
    Handle ValueToHandle(const VValue& value, int32_t* length, bool extra, bool record);
    // The data of a picture object as a toolbox picture handle: kind 1 itself (its
    // handle given up, or a copy with `copy`); kind 2, a metafile, drawn into a
    // recorded picture (the metafile staying its owner's), 6 zero bytes appended and
    // the size word set to the new length. Null for any other kind or no data.
    Handle PictDataToHandle(VImageData& data, bool copy, bool record);
    // PictDataToHandle without recording, then 6 zero bytes (the size word unchanged).
    Handle TextToPictureHandle(VImageData& data, bool copy);
    // Runs, inside the dialog's scope, the method of its object of that name for the
    // event code (393: the context at 272, the name at 310, the code at 276).
    void RunDialogObjectMethod(uint32_t context, const VString& name, int16_t event);
    // Hands a keyboard settings object to the engine (592, its id at 266); the error.
    int16_t PassKeyboardSettings(VObject* settings);
    // A new keyboard settings object (591, at 266); null while none is served.
    VObject* NewKeyboardSettings();
    // The data stored under a name (100: the name at 10) into *out (a new handle the
    // caller owns); a second name, the context then the name, is tried when the first
    // fails. False on failure.
    bool LoadNamedHandle(Handle* out, const VString& name, const VString& context);
    // Stores a handle's data under a name (101: the name at 10, the locked handle at
    // 266, its size at 272, the value at 276, the context at 310). False on failure.
    bool StoreNamedHandle(Handle data, const VString& name, const VString& context, int32_t value);
    // The folder of the path the engine answers (115: 'PATH' at 280, a buffer at 284
    // of the size at 288); null on failure.
    VFolder* GetPathFolder();
    // The file whose full path the engine answers (137: 'MMMM' at 276, a buffer at
    // 280 of 512 bytes at 284); null when 272 answers 0 or on failure.
    VFile* GetNamedFile();
    // The log file record (137): 36 bytes of the handle at 266 into `destination`
    // (when given); the call-back's result.
    int32_t GetLogFileRecord(uint8_t* destination);
    // The logged field's text of a record image (151), the value cleared first and
    // left empty on failure.
    void GetLoggedFieldTextRecord(int32_t record, int16_t field, const void* bytes, int32_t length, VString& out);
    // An area event of the current form's area with a region ('NGRH') or a frame
    // ('CERM') and a rectangle (180: 266 the region or frame, 272 the kind, the
    // rectangle at 276 and 280, 284 the value, 304 the data); on success the 184-byte
    // answer record at 266 and the 32-bit answer at 272 are copied out.
    bool SendAreaRegionEvent(Handle region, const TbRect& rect, int32_t value, int32_t data, uint8_t* record,
                             int32_t* answer);
    bool SendAreaFrameEvent(VObject* frame, const TbRect& rect, int32_t value, int32_t data, uint8_t* record,
                            int32_t* answer);
    // The shared resource file (334 with 8 = 1): a new VMacResFile over the number at
    // 272, owned here; null when none. Released with 8 = 0 after the file is deleted.
    VMacResFile* OpenSharedResFile();
    int32_t ReleaseSharedResFile();
    // Sorts the positions of the table's selection that the request names (504: its
    // handle at 266); the handle of the applied criteria the answer gives at 266 (a
    // copy, the caller's), null on failure.
    Handle SortSelectionRange(Handle request);
    // Printer ownership (556 with wait, 558 without); `isOwner` tells whether the
    // calling process holds it. With wait: true when the owner at 272 is another
    // process. Without: true with no owner (272 0), else false, `isOwner` set when the
    // owner is the calling process. False on any error.
    bool ClaimPrinter(bool wait, bool* isOwner);
    // An event of no dialog offered to the engine first (360: the event at 266, 0 at
    // 272); true when the engine consumed it (276).
    bool HandleEventOutsideDialog(uint8_t* event);
    // Whether the process (0: the current one) has been asked to stop (414, 8).
    bool ProcessAbortRequested(int32_t process);

    // Passes `selector` as given; without a callback the block's error becomes
    // kEngineNotServed and the answer is -1.
    int32_t Call(int16_t selector, PluginParamBlock& block);

private:
    VMacResFile* fSharedResFile = nullptr;
    VDesignResFile* fDesignResFile = nullptr;
    EngineCallback fCallback;
    uint8_t fNames[2][256] = {};
    bool fInfoFlags[5] = {};
    int32_t fInfoValue = 0;
    int16_t fStructureResRef = 0;
};


// The selectors that go to the engine positive; every other one goes negated.
bool EngineSelectorGoesPositive(int16_t selector);

// The kinds of selector 254 and 180, as the engine compares them (host integers).
inline constexpr int32_t kEngineKindEmf = int32_t(" FME"_os);
inline constexpr int32_t kEngineKindWmf = int32_t(" FMW"_os);
inline constexpr int32_t kEngineKindPicture = int32_t("TCIP"_os);
inline constexpr int32_t kEngineKindRegion = int32_t("NGRH"_os);
inline constexpr int32_t kEngineKindFrame = int32_t("CERM"_os);

// The process's engine gateway; null until made and after it is ended.
extern VEngine* gEngine;

// gEngine->Call, or "not served" when there is no gateway yet.
int32_t CallEngine(int16_t selector, PluginParamBlock& block);

// Makes gEngine on `callback` (nothing when it already exists); DestroyEngine
// deletes it and clears it.
void CreateEngine(EngineCallback callback);

// The application's current look number (selector -164, answered in the block's
// first 16-bit field); -1 while no gateway serves it.
constexpr int16_t kEngineSelectorApplicationLook = -164;
constexpr int16_t kEngineSelectorPictureToMetafile = 254;
int16_t EngineGetApplicationLook();
void DestroyEngine();

// Printer ownership among the language processes; the gateway records the owner.
// With wait, selector -556 makes the current process the owner (the gateway waits
// while another holds it) and sets kPbFlag1 when it already was; an error word other
// than 0 refuses. Without wait, selector -558 only asks: kPbArg1 the owner's process
// number (0 none), kPbFlag1 set when that is the current process. The answer is
// whether the printer may be used: -556 without an error, -558 with no owner or the
// current one. While no one serves the selectors the printer is free to every caller.
constexpr int16_t kEngineSelectorAcquirePrinter = -556;
constexpr int16_t kEngineSelectorReleasePrinter = -557;
constexpr int16_t kEngineSelectorAskPrinter = -558;
// Made before the print dialog, with kPrintDialogNotice in kPbArg1; nothing is asked.
constexpr int16_t kEngineSelectorPrintDialog = -554;
constexpr int32_t kPrintDialogNotice = -43200;
bool EngineAcquirePrinter(bool wait, bool* wasOwner);
void EngineReleasePrinter();
void EngineNotePrintDialog();

// The gateway's hook near the end of the framework's start: nothing to do.
inline void EngineStartHook() { }
