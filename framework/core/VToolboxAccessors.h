// Thin accessors over the toolbox layer that the whole program shares: the key tables
// (key codes and characters to the framework's key identifiers), the standard
// colours, the clipboard scrap, date and time texts, patterns, text comparison and
// drawing, port records, print records in handles, chains of handles, file-name
// extensions, the shortcut resource 'XKEY' and shell links.
#pragma once

#include "toolbox/PrintRecord.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class VResourceFile;

// The framework's key identifiers; 0 is no key. 5 to 19 are F1 to F15.
enum : uint8_t {
    kKeyNone = 0,
    kKeyF1 = 5,
    kKeyF15 = 19,
    kKeyHelp = 20,
    kKeyForwardDelete = 21,
    kKeyHome = 22,
    kKeyEnd = 23,
    kKeyPageUp = 24,
    kKeyPageDown = 25,
    kKeyLeft = 26,
    kKeyRight = 27,
    kKeyUp = 28,
    kKeyDown = 29,
    kKeyTab = 30,
    kKeySpace = 31,
    kKeyBackspace = 33,
    kKeyEnter = 34,
    kKeyEscape = 35,
    kKeyReturn = 37,
};

// A key code of the layer's key events.
uint8_t KeyCodeToKeyId(uint8_t keyCode);
// A typed character.
uint8_t CharToKeyId(uint8_t c);
// The extended characters the framework's key events carry for special keys (138 to
// 169, see KeyCodeToChar) and the few plain ones.
uint8_t ExtendedCharToKeyId(uint8_t c);
// The character of a key code (bit 7 ignored): digits and operators of the keypad,
// 128 to 137 for the keypad's numbers, 138 to 169 for the special keys. Other codes
// go through the current key-translation table; its answer counts only when it is a
// digit or an upper-case ASCII letter, else 0.
uint8_t KeyCodeToChar(uint8_t keyCode);

// 0xRRGGBB of a standard-colour index: the current look's colour when a look
// handler is current, else 0 to 10 greys from white to black, 11 to 16 blue, green,
// red, cyan, 0xFF0FFF and yellow; -1 for any other index.
int32_t GetStandardColor(int32_t index);

// The date of a clock time (seconds since 1904) as text, in one of the layer's date
// forms (short, long, abbreviated); `text` is a 256-byte Pascal string.
void DateToText(uint32_t seconds, StringPtr text, int16_t form);
// The time of day of a clock time as "h:mm AM" or, withSeconds, "h:mm:ss PM": hours 1
// to 12, the time separator of the layer's international settings, English words
// like the date texts. `text` is a 256-byte Pascal string.
void TimeToText(uint32_t seconds, StringPtr text, bool withSeconds);

// The layer's standard patterns (shared, never changed).
const TbPattern* GetDarkGrayPattern();
const TbPattern* GetLightGrayPattern();
const TbPattern* GetGrayPattern();
const TbPattern* GetBlackPattern();
const TbPattern* GetWhitePattern();

// Texts of given lengths (a negative length counts as 0) in the system's text order.
// CompareText answers 0 when they are equal in that order, else 1;
// CompareTextWithLengths answers -1, 0 or 1 (a sorts before, equal, after b).
int16_t CompareText(const void* a, const void* b, int32_t lengthA, int32_t lengthB);
int16_t CompareTextWithLengths(const void* a, const void* b, int32_t lengthA, int32_t lengthB);

// Draws `length` bytes of text with the baseline's left end at (h, v) of the current
// port; the pen ends past the text.
void DrawTextAt(const void* bytes, int16_t length, int16_t h, int16_t v);
void InvertRect(const TbRect& rect);

// Makes the item open the submenu `submenuId`. A mark holds one byte, so an id
// outside 0..255 is refused (false, the item unchanged) rather than cut to another
// menu's id.
struct TbMenu;
bool SetItemSubmenu(TbMenu* menu, int16_t item, int16_t submenuId);

// A new port record, opened and made current, kept in *owner (null when no memory).
// ClosePortRecord closes and frees it and clears *owner; a null one is skipped.
void OpenPortRecord(TbPort** owner);
void ClosePortRecord(TbPort** owner);
// The bounding box of the port's visible or clip region; empty for a null port or
// region.
void GetVisibleRegionBounds(const TbPort* port, TbRect* rect);
void GetClipRegionBounds(const TbPort* port, TbRect* rect);

// The clipboard scrap. GetScrapSize answers the length of the item of `type`, or a
// value <= 0 when there is none; GetScrapData also copies it into h (resized to fit).
// HasScrapChanged tells whether the scrap was cleared since RememberScrapCount.
int32_t GetScrapSize(ResType type);
int32_t GetScrapData(Handle h, ResType type);
bool HasScrapType(ResType type);
void ClearScrap();
OSErr PutScrapData(int32_t length, ResType type, const void* bytes);
void RememberScrapCount();
bool HasScrapChanged();
// Cuts (cut true) or copies a text-edit record's selection to the scrap; exports the
// record's own scrap. Both answer the toolbox's 16-bit code.
struct TbTextEdit;
OSErr TextEditCutOrCopy(TbTextEdit* edit, bool cut);
OSErr TextEditExportScrap(TbTextEdit* edit);

// Print records (toolbox/PrintRecord.h has the layout), each in a 120-byte handle.
// The getters answer an empty rectangle or 0 for a null handle, or one whose block
// is shorter than a record.
Handle NewPrintRecord();
Handle NewPrintRecordFrom(const void* record);
// A copy of the record in a new handle, null on error.
Handle DuplicatePrintRecord(Handle h);
// Clears the variable first, then disposes of the handle (a null one is skipped).
void DisposePrintRecord(Handle* variable);
void ClearPrintRecord(void* record);
// False (nothing copied) when h holds no record.
bool CopyPrintRecord(Handle h, void* destination);
void GetPrintPageRect(Handle h, TbRect* rect);
void GetPrintPaperRect(Handle h, TbRect* rect);
// (0, 0, page height, page width).
void GetPrintPageSize(Handle h, TbRect* rect);
int16_t GetPrintVerticalResolution(Handle h);
int16_t GetPrintHorizontalResolution(Handle h);
int16_t GetPrintFirstPage(Handle h);
int16_t GetPrintLastPage(Handle h);
// Keeps `proc` in the record and remembers the procedure it replaces, which
// RestorePrintIdleProc puts back. False, and the record unchanged, when h holds no
// record or the routine has no 32-bit address.
bool SetPrintIdleProc(Handle h, PrintIdleProc proc);
bool RestorePrintIdleProc(Handle h);

// A chain of handles linked through the first 32 bits of each block (a handle in
// host order, 0 at the end). A link that is not a live handle ends the chain, and a
// chain that loops is counted once around.
void CountHandleChain(Handle first, int32_t* count);
// Item n, from 1; paramErr (-50) with `item` untouched when n is 0 or past the end.
OSErr GetHandleChainItem(Handle first, int32_t n, Handle* item);

// Creates an empty resource file (not opened); the layer's resource error tells how
// it went.
struct TbFileSpec;
void NewResourceFile(const TbFileSpec* spec, OSType creator, OSType fileType, int16_t script);

// Disposes of h and answers the layer's memory error.
OSErr DisposeHandleGetError(Handle h);

// Pascal-string file names: StripExtension cuts the name before a "." among its last
// four characters; ReplaceExtension strips it, then, when the name has at most 251
// characters, appends "." and up to the first three characters of `extension`.
void StripExtension(StringPtr name);
void ReplaceExtension(ConstStringPtr extension, StringPtr name);

// One entry of an 'XKEY' resource, as the shortcut it becomes.
//   'XKEY' (big-endian): s16 count, then count entries of 6 bytes:
//     s32 target, u8 key character, u8 flags (bit 7 command, bit 6 option,
//     bit 5 shift, bit 4 the shortcut's own flag; bits 1, 2, 3 its option bits 5, 3, 1)
struct ShortcutEntry {
    int32_t target = 0;
    uint8_t key = 0;
    bool command = false;
    bool option = false;
    bool shift = false;
    bool flag = false;
    uint8_t options = 0;
};
constexpr ResType kShortcutResourceType = MakeOSType('X', 'K', 'E', 'Y');
constexpr int32_t kShortcutEntrySize = 6;

// Sets option bits 1, 3 and 5 from bit 0 of a, b and c; the other bits stay.
void SetShortcutOptions(uint8_t* options, int32_t a, int32_t b, int32_t c);
// Empties the list, then appends the entries of 'XKEY' data. paramErr, and the list
// left empty, when the data is shorter than its count says; a count below 1 gives
// an empty list.
OSErr ReadShortcuts(const void* data, int32_t size, std::vector<ShortcutEntry>& list);
// 'XKEY' `id` of the resource file: true when it was found and read whole. The list
// is emptied first; the resource is unlocked and released afterwards, so no handle
// to it is handed out.
bool LoadShortcuts(VResourceFile* resourceFile, std::vector<ShortcutEntry>& list, int16_t id);

// A shell link is a symbolic link at `linkPath` to `targetPath`, replacing whatever
// link or file was there. False when it could not be made.
bool CreateShellLink(const std::string& linkPath, const std::string& targetPath);
