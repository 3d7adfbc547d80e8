// Small services over toolbox handles, files and windows: counted element lists,
// file length and extension, window placement, a few named resources, the pointer
// registry and text references to indexed strings.
//
// Element list, in memory only (host order): a handle of a 16-bit element count, a
// 16-bit element size, then count x size bytes. Indexes count from 0.
//
// Record lists in element-list form: the older layout holds 238-byte records (a 32-byte
// name, a 16-bit value, three 68-byte blocks); the upgraded layout 376-byte records
// (the name, the value, a 16-bit kind at offset 34 that is 5, the three blocks, then
// the first and the third block again).
#pragma once

#include "support/services/RuntimeServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

inline constexpr int32_t kElementListHeader = 4;
inline constexpr int32_t kOldRecordSize = 238;
inline constexpr int32_t kUpgradedRecordSize = 376;
inline constexpr int32_t kPreferencesSize = 92;

// Element lists. A list taken in from elsewhere is first checked with
// IsSoundElementList: a non-negative count, a positive size and 4 + count x size
// bytes within the handle. Every operation below treats a list that fails it as no
// list (count 0, no element, nothing changed).
bool IsSoundElementList(Handle list);
Handle NewElementList(int16_t elementSize);
int16_t ElementCount(Handle list);
int16_t ElementSize(Handle list);
// The address of element `index` (null when out of range); moves when the list grows.
void* ElementAt(Handle list, int16_t index);
// Grows by n elements; false (count unchanged) when the handle cannot grow or the
// count would pass 32767.
bool GrowElementList(Handle list, int16_t n);
bool AddElementSpace(Handle list);
// A negative index counts as 0, one past the count as the count; data may be null.
bool InsertElements(Handle list, int16_t index, const void* data, int16_t n);
bool InsertElement(Handle list, const void* data, int16_t index);
void RemoveElements(Handle list, int16_t index, int16_t n);
void RemoveElement(Handle list, int16_t index);
void ResetElementList(Handle list);
void DisposeHandleRef(Handle* ref);

// Files (the layer's 16-bit file references).
OSErr GetFileLength(int16_t file, int32_t* length);
OSErr SetFileLength(int16_t file, int32_t length);
OSErr GetFilePosition(int16_t file, int32_t* position);
OSErr SetFilePosition(int16_t file, int16_t mode, int32_t offset);
// Growing a file with zero blocks is ExtendFile of support/data/DataFileIO.h.

// Windows and rectangles.
bool TitleStripVisible(const TbRect& windowRect);
void EnsureWindowRectVisible(TbRect* rect);
void OrderRect(TbRect* rect);
inline int16_t MaxShort(int16_t a, int16_t b) { return a > b ? a : b; }
inline bool PointsEqual(TbPoint a, TbPoint b) { return a.h == b.h && a.v == b.v; }
inline constexpr int16_t kVScrollBarWidth = 16;
inline int16_t VScrollBarWidth() { return kVScrollBarWidth; }
// Writes a 4-byte and a 2-byte value into the handle's last 6 bytes (host order);
// false when the handle is shorter.
bool SetHandleTrailer(Handle h, int32_t value4, int16_t value2);

// Items of internal dialogs. Arrays are the runtime's value cells: text arrays (18)
// and string arrays (21); elements count from 1, element 0 is the current text.
// The index of the first element equal to text, 0 when none or for other kinds.
int16_t FindTextInArray(ConstStringPtr text, const ValueCell& array);
// Element 0 takes the text and becomes the current element; other kinds are left.
bool SetArrayCurrentText(ConstStringPtr text, ValueCell& array);
// The sizes 6 to 36 as a text array in the dialog's variable, the current size (as
// text) in element 0.
bool FillFontSizeMenu(void* dialog, const char* variable, int16_t currentSize);
// The decimal digits of the dialog object's text in order, all else skipped (16-bit,
// unsigned).
uint16_t GetDialogNumber(void* dialog, const char* objectName);
uint16_t DigitsToNumber(ConstStringPtr text);

// Resources and other services.
// Reads 'CUST' 0 into the preferences block (at least 92 bytes, the rest cleared); no
// resource disposes the block. LastError holds a failure to make it.
void LoadCustomSettings();
Handle PreferencesBlock();
// The block, made zeroed (or grown with zeros) to 92 bytes when needed; null (LastError
// set) when memory runs out.
Handle EnsurePreferencesBlock();
void DisposePreferencesBlock();
// Fills the preferences block (made, or grown to 92 bytes, when needed) from the
// database-properties pages, then sets its two flags when the structure's 1-byte
// resources 'PRPG' -1 and 'SHCW' -1 are non-zero. LastError holds a failure to make
// the block (nothing is filled then).
void FillPropertiesSettings();
inline constexpr int32_t kPreferencesPagesFlag = 90; // set by 'PRPG' -1
inline constexpr int32_t kPreferencesWindowFlag = 91; // set by 'SHCW' -1
// Lets the properties page of the second part write its two fields into the
// preferences block and into the 34-byte companion block, each made (zeroed) or
// grown when needed; the page decides which fields. LastError holds a failure to
// make either block (nothing is filled then).
inline constexpr int32_t kPropertiesCompanionSize = 34;
void FillPropertiesSettingsPart();
Handle PropertiesCompanionBlock();
void DisposePropertiesCompanionBlock();

// The program-wide bitmap cache of resource pictures, made by its owner on first
// need; DisposeBitmapCache deletes it when there is one and clears the global.
class VObject;
inline VObject* gResBitmapCache = nullptr;
void DisposeBitmapCache();
Handle GetPluginResource(bool lowerCase, int16_t id);
// The Pascal string first$second.sel into a 64-byte target.
void MakeSelectionFileName(int16_t first, int16_t second, StringPtr target);
// The pointer registry: one value per key; a null value removes the key's pair.
void RegisterPointer(const void* key, void* value);
void* LookUpPointer(const void* key);
// A marker, then list,item (each a number or a variable): replaced by that item of
// that 'STR#' list when both are non-zero. Answers the comma's position (or the
// value FindPString gave when it is 1 or less).
int16_t ResolveIndexedStringRef(StringPtr text);
int32_t EvalNumberOrVariable(ConstStringPtr text);
bool IsOldRecordList(Handle h);
bool IsUpgradedRecordList(Handle list);
// Null for null or for a list in neither layout; the list itself when already
// upgraded; otherwise a new list (the old one is left to the caller).
Handle UpgradeRecordList(Handle list);
// Looks the procedure up in a library given by absolute path inside the program's or
// a plug-in folder; null when the library cannot be loaded safely or lacks it. A
// library stays loaded once loaded and is not loaded twice.
void* LoadLibraryProc(const char* libraryPath, const char* procName);

// What these helpers need of the shell and the language runtime; the defaults are a
// program without a main window and without variables.
struct ElementListServices {
    // Set by the start-up on newer systems: file lengths are read by seeking.
    std::function<bool()> NewerSystemFlag = [] { return false; };
    // The main window's content rectangle (global); false when there is none.
    std::function<bool(TbRect* rect)> MainContentRect = [](TbRect*) { return false; };
    // A variable's value by name: the kind (1 real, 8 integer, 9 long, 25 8-byte
    // integer) and the value; false when there is no such variable.
    std::function<bool(ConstStringPtr name, uint8_t* kind, double* real, int64_t* integer)> GetVariable =
        [](ConstStringPtr, uint8_t*, double*, int64_t*) { return false; };
    // Makes the process's resource file current and answers the one it replaced.
    std::function<int16_t()> UseProcessResFile = []() -> int16_t { return -1; };
    std::function<void(int16_t previous)> RestoreResFile = [](int16_t) {};
    // Internal dialogs: an object's text, and a variable set to an array (the
    // dialog takes the array's handles).
    std::function<void(void* dialog, const char* object, StringPtr text)> GetDialogText =
        [](void*, const char*, StringPtr text) { text[0] = 0; };
    std::function<bool(void* dialog, const char* variable, const ValueCell& array)> SetDialogVariable =
        [](void*, const char*, const ValueCell&) { return false; };
    // The database-properties pages write their values into the preferences block
    // (92 bytes).
    std::function<void(uint8_t* block, int32_t size)> FillFromPropertiesPages = [](uint8_t*, int32_t) {};
    // The page of the second part, writing into the preferences block (92 bytes) and
    // the companion block (34 bytes).
    std::function<void(uint8_t* block, int32_t size, uint8_t* companion, int32_t companionSize)>
        FillFromPropertiesPart = [](uint8_t*, int32_t, uint8_t*, int32_t) {};
};
ElementListServices& TheElementListServices();
