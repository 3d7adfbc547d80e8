// Toolbox accessors: key and colour tables, the scrap, print records, handle chains, names,
// shortcut resources and shell links.
#include "framework/core/VToolboxAccessors.h"

#include "toolbox/TextEdit.h"

#include "framework/services/AppearanceServices.h"
#include "framework/files/VResourceFile.h"
#include "framework/text/TextCompare.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Clock.h"
#include "toolbox/Intl.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

using KeyTable = std::array<uint8_t, 256>;

// One table entry: index `from` holds `to`. Both are single bytes, so an entry cannot fall outside
// a 256-byte table.
struct KeyPair {
    uint8_t from, to;
};

// Spreads a sparse pair list over a full table at compile time. Indexes that no pair names stay 0,
// which the lookups hand back as "no entry". If two pairs share a `from`, the later one wins.
template <size_t N>
constexpr KeyTable MakeTable(const KeyPair (&pairs)[N])
{
    KeyTable table{};
    for (const KeyPair& p : pairs)
        table[p.from] = p.to;
    return table;
}

// Several codes may share an id: 52 and 76 both give kKeyEnter. For the keys that have an extended
// character, these ids must agree with the route through kKeyCodeToCharPairs and
// kExtendedCharToKeyIdPairs. Code 122, for instance, gives 5 here, and 158 and then 5 there.
constexpr KeyPair kKeyCodeToKeyIdPairs[] = {
    { 36, kKeyReturn }, { 48, kKeyTab }, { 49, kKeySpace }, { 51, kKeyBackspace },
    { 52, kKeyEnter }, { 76, kKeyEnter }, { 53, kKeyEscape },
    { 96, 9 }, { 97, 10 }, { 98, 11 }, { 99, 7 }, { 100, 12 }, { 101, 13 }, { 103, 15 },
    { 105, 17 }, { 107, 18 }, { 109, 14 }, { 111, 16 }, { 113, 19 },
    { 114, kKeyHelp }, { 115, kKeyHome }, { 116, kKeyPageUp }, { 117, kKeyForwardDelete },
    { 118, 8 }, { 119, kKeyEnd }, { 120, 6 }, { 121, kKeyPageDown }, { 122, 5 },
    { 123, kKeyLeft }, { 124, kKeyRight }, { 125, kKeyDown }, { 126, kKeyUp },
};

constexpr KeyPair kCharToKeyIdPairs[] = {
    { 3, kKeyEnter }, { 8, kKeyReturn }, { 9, kKeyTab }, { 13, kKeyReturn }, { 27, kKeyEscape },
    { 28, kKeyLeft }, { 29, kKeyRight }, { 30, kKeyUp }, { 31, kKeyDown }, { 32, kKeySpace },
};

// Keyed by the characters that KeyCodeToChar makes up for keys without a printable one (138 and
// above), plus tab, return and space. The characters 128 to 137 have no entry and give 0.
constexpr KeyPair kExtendedCharToKeyIdPairs[] = {
    { 9, kKeyTab }, { 13, kKeyReturn }, { 32, kKeySpace },
    { 138, kKeyHome }, { 139, kKeyEnd }, { 140, kKeyPageUp }, { 141, kKeyPageDown },
    { 142, kKeyLeft }, { 143, kKeyRight }, { 144, kKeyUp }, { 145, kKeyDown },
    { 149, kKeyBackspace }, { 150, kKeyForwardDelete }, { 152, kKeyEnter }, { 153, kKeyEscape },
    { 154, kKeyHelp }, { 155, 17 }, { 156, 18 }, { 157, 19 },
    { 158, 5 }, { 159, 6 }, { 160, 7 }, { 161, 8 }, { 162, 9 }, { 163, 10 },
    { 164, 11 }, { 165, 12 }, { 166, 13 }, { 167, 14 }, { 168, 15 }, { 169, 16 },
};

// The digits of codes 18 to 29 come out as ASCII, those of codes 82 to 92 as 128 to 137, so a
// receiver can tell the two groups apart. A new value above 137 also needs its pair in
// kExtendedCharToKeyIdPairs.
constexpr KeyPair kKeyCodeToCharPairs[] = {
    { 18, '1' }, { 19, '2' }, { 20, '3' }, { 21, '4' }, { 22, '6' }, { 23, '5' }, { 25, '9' },
    { 26, '7' }, { 28, '8' }, { 29, '0' }, { 36, 13 }, { 44, '=' }, { 48, 9 }, { 49, 32 },
    { 65, '.' }, { 67, '*' }, { 69, '+' }, { 75, '/' }, { 78, '-' },
    { 82, 128 }, { 83, 129 }, { 84, 130 }, { 85, 131 }, { 86, 132 }, { 87, 133 }, { 88, 134 },
    { 89, 135 }, { 91, 136 }, { 92, 137 },
    { 115, 138 }, { 119, 139 }, { 116, 140 }, { 121, 141 }, { 123, 142 }, { 124, 143 },
    { 126, 144 }, { 125, 145 }, { 51, 149 }, { 117, 150 }, { 52, 152 }, { 76, 152 },
    { 53, 153 }, { 114, 154 }, { 105, 155 }, { 107, 156 }, { 113, 157 },
    { 122, 158 }, { 120, 159 }, { 99, 160 }, { 118, 161 }, { 96, 162 }, { 97, 163 },
    { 98, 164 }, { 100, 165 }, { 101, 166 }, { 109, 167 }, { 103, 168 }, { 111, 169 },
};

// Each table has 256 entries, so a lookup with a uint8_t needs no range check.
constexpr KeyTable kKeyCodeToKeyId = MakeTable(kKeyCodeToKeyIdPairs);
constexpr KeyTable kCharToKeyId = MakeTable(kCharToKeyIdPairs);
constexpr KeyTable kExtendedCharToKeyId = MakeTable(kExtendedCharToKeyIdPairs);
constexpr KeyTable kKeyCodeToChar = MakeTable(kKeyCodeToCharPairs);

// The position is the index that GetStandardColor takes, 0 to 16. Inserting or reordering entries
// changes the colours callers get for the numbers they already use.
constexpr int32_t kStandardColors[] = {
    0xFFFFFF, 0xE6E6E6, 0xCCCCCC, 0xB3B3B3, 0x999999, 0x808080, 0x686868, 0x4D4D4D, 0x343434,
    0x1A1A1A, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF0FFF, 0xFFFF00,
};

// The record's bytes in h, or null when h holds no whole record.
uint8_t* RecordBytes(Handle h)
{
    // Validity is tested before *h is read, and the size last. A larger block passes too. The
    // result points into the block itself, so writing through it changes the record.
    if (h == nullptr || !TbHandleIsValid(h) || *h == nullptr || TbHandleGetSize(h) < kPrintRecordSize)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*h);
}

// An unusable handle reads as 0, which a caller cannot tell from a stored 0.
int16_t RecordField(Handle h, int32_t offset)
{
    const uint8_t* bytes = RecordBytes(h);
    return bytes != nullptr ? PrintRecordGet16(bytes, offset) : 0;
}

// The scrap's change counter at the last RememberScrapCount.
int16_t sRememberedScrapCount = 0;

// The idle procedure a SetPrintIdleProc replaced.
uint32_t sPreviousIdleProc = 0;

// The next link of a chain, or null at its end.
Handle NextInChain(Handle h)
{
    // Expects a valid h: WalkChain checks the first handle, and the last line here checks each one
    // it goes on to.
    if (TbHandleGetSize(h) < 4 || *h == nullptr)
        return nullptr;
    // The link is the first four bytes of the block, a 32-bit form of the next handle rather than
    // a pointer. A link that names no live handle ends the chain just as a null one does.
    uint32_t link;
    std::memcpy(&link, *h, 4);
    Handle next = TbHandleFrom32(link);
    return next != nullptr && TbHandleIsValid(next) ? next : nullptr;
}

// Walks at most n items (a chain cannot hold more distinct handles than are live, so
// a loop ends there); answers the items walked and the last one.
int32_t WalkChain(Handle first, int32_t n, Handle* last)
{
    // On a 0 result *last is not written, so callers set it beforehand.
    if (first == nullptr || !TbHandleIsValid(first) || n <= 0)
        return 0;
    int64_t limit = TbHandleCountLive();
    int32_t walked = 1;
    Handle h = first;
    // With five live handles and a chain a, b, a, ... the walk stops at 5. A looping chain thus
    // counts as the number of live handles, and item 4 of it is b.
    while (walked < n && walked < limit) {
        Handle next = NextInChain(h);
        if (next == nullptr)
            break;
        h = next;
        ++walked;
    }
    *last = h;
    return walked;
}

} // namespace

uint8_t KeyCodeToKeyId(uint8_t keyCode) { return kKeyCodeToKeyId[keyCode]; }
uint8_t CharToKeyId(uint8_t c) { return kCharToKeyId[c]; }
uint8_t ExtendedCharToKeyId(uint8_t c) { return kExtendedCharToKeyId[c]; }

uint8_t KeyCodeToChar(uint8_t keyCode)
{
    // The top bit is dropped, so 0xA4 is looked up as 0x24, code 36, and gives 13.
    keyCode &= 0x7F;
    // The fixed table comes first, so its keys give the same character under any keyboard layout.
    // Only the remaining keys reach the layout's table.
    if (uint8_t c = kKeyCodeToChar[keyCode]; c != 0)
        return c;
    // Shifted through the current table, so that letters come out in upper case.
    uint32_t state = 0;
    // `state` starts at 0 on each call, so nothing carries over from one key to the next.
    uint32_t translated = TbKeyCodeToChar(TbScriptVariableGet(kTbScriptVarKeyTable),
                                          uint16_t(keyCode | kTbKeyModShift), &state);
    // The character sits in the top byte of the result: 0x41000000 gives 'A'.
    auto c = uint8_t(translated >> 24);
    bool digit = c >= '0' && c <= '9';
    bool upper = c >= 'A' && c <= 'Z';
    // Only ASCII digits and capitals pass. Punctuation and accented letters of the current layout
    // give 0, the same answer as for no character.
    return digit || upper ? c : 0;
}

// LookStandardColor is asked first, with the index unchecked, and the built-in table serves only
// when it declines. An index outside the table then gives -1, which no table colour equals.
int32_t GetStandardColor(int32_t index)
{
    int32_t rgb = 0;
    if (LookStandardColor(index, &rgb))
        return rgb;
    if (index < 0 || index >= int32_t(std::size(kStandardColors)))
        return -1;
    return kStandardColors[index];
}

void DateToText(uint32_t seconds, StringPtr text, int16_t form) { TbDateToText(seconds, form, text); }

// Writes a Pascal string: the length in text[0], no terminating zero. "12:59:59 PM" takes 11
// characters, so 12 bytes.
void TimeToText(uint32_t seconds, StringPtr text, bool withSeconds)
{
    TbDateTimeRecord date {};
    TbClockToDateRecord(seconds, &date);
    char separator = ':';
    // The size test keeps the read inside the resource. A missing resource, a short one or a zero
    // byte leaves the colon.
    if (Handle intl = TbIntlResourceGet(0); intl != nullptr && *intl != nullptr
        && TbHandleGetSize(intl) > kTbIntlTimeSeparator && (*intl)[kTbIntlTimeSeparator] != 0)
        separator = (*intl)[kTbIntlTimeSeparator];
    // Hours 0 and 12 both show as 12: 0:05 gives "12:05 AM", 12:05 gives "12:05 PM" and 13:05
    // gives "1:05 PM".
    int hour12 = date.hour % 12 == 0 ? 12 : date.hour % 12;
    const char* half = date.hour < 12 ? "AM" : "PM";
    char buffer[32];
    int n = withSeconds ? std::snprintf(buffer, sizeof buffer, "%d%c%02d%c%02d %s", hour12, separator,
                                        int(date.minute), separator, int(date.second), half)
                        : std::snprintf(buffer, sizeof buffer, "%d%c%02d %s", hour12, separator,
                                        int(date.minute), half);
    n = n < 0 ? 0 : (n > 255 ? 255 : n);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, buffer, size_t(n));
}

const TbPattern* GetDarkGrayPattern() { return &kTbPatDarkGray; }
const TbPattern* GetLightGrayPattern() { return &kTbPatLightGray; }
const TbPattern* GetGrayPattern() { return &kTbPatGray; }
const TbPattern* GetBlackPattern() { return &kTbPatBlack; }
const TbPattern* GetWhitePattern() { return &kTbPatWhite; }

// Orders two byte texts as -1, 0 or 1. A null pointer or a negative length counts as an empty
// text.
int16_t CompareTextWithLengths(const void* a, const void* b, int32_t lengthA, int32_t lengthB)
{
    lengthA = a != nullptr && lengthA > 0 ? lengthA : 0;
    lengthB = b != nullptr && lengthB > 0 ? lengthB : 0;
    // Gives an empty text a real address, so that CompareTextIntl is not handed a null pointer.
    static const uint8_t kNone = 0;
    const auto* x = lengthA > 0 ? static_cast<const uint8_t*>(a) : &kNone;
    const auto* y = lengthB > 0 ? static_cast<const uint8_t*>(b) : &kNone;
    switch (CompareTextIntl(x, lengthA, y, lengthB, kCompareOrder)) {
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        return -1;
    }
}

// Tells equal (0) from different (1) only. The order is lost, so it cannot serve for sorting.
int16_t CompareText(const void* a, const void* b, int32_t lengthA, int32_t lengthB)
{
    return CompareTextWithLengths(a, b, lengthA, lengthB) == 0 ? 0 : 1;
}

void DrawTextAt(const void* bytes, int16_t length, int16_t h, int16_t v)
{
    // The pen moves even when there is no text to draw.
    TbPenSetLocation(h, v);
    if (bytes != nullptr && length > 0)
        TbTextDrawBytes(bytes, 0, length);
}

void InvertRect(const TbRect& rect) { TbRectInvert(rect); }

bool SetItemSubmenu(TbMenu* menu, int16_t item, int16_t submenuId)
{
    // The submenu id is kept in the item's mark, one byte, hence the range 0 to 255. The item's
    // former key and mark are overwritten; a refused call changes neither.
    if (menu == nullptr || submenuId < 0 || submenuId > 255)
        return false;
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, item, uint8_t(submenuId));
    return true;
}

void OpenPortRecord(TbPort** owner)
{
    // When memory runs out *owner becomes null, which ClosePortRecord accepts. A port already in
    // *owner is not closed, only overwritten.
    auto* port = new (std::nothrow) TbPort;
    if (port != nullptr)
        TbPortOpen(port);
    *owner = port;
}

void ClosePortRecord(TbPort** owner)
{
    // The variable is emptied before the port goes, so a second call through it does nothing.
    TbPort* port = *owner;
    *owner = nullptr;
    if (port == nullptr)
        return;
    TbPortClose(port);
    delete port;
}

void GetVisibleRegionBounds(const TbPort* port, TbRect* rect)
{
    *rect = port != nullptr && port->visRegion != nullptr && *port->visRegion != nullptr ? (*port->visRegion)->bounds : TbRect {};
}

void GetClipRegionBounds(const TbPort* port, TbRect* rect)
{
    *rect = port != nullptr && port->clipRegion != nullptr && *port->clipRegion != nullptr ? (*port->clipRegion)->bounds : TbRect {};
}

// Without a handle to fill, only the return value of TbScrapGet is used, as the size.
int32_t GetScrapSize(ResType type) { return TbScrapGet(nullptr, type, nullptr); }

int32_t GetScrapData(Handle h, ResType type) { return TbScrapGet(h, type, nullptr); }

// Zero and negative answers both count as absent, so a type present with no data is reported as
// missing.
bool HasScrapType(ResType type) { return GetScrapSize(type) > 0; }

void ClearScrap() { TbScrapClear(); }

OSErr PutScrapData(int32_t length, ResType type, const void* bytes) { return TbScrapPut(length, type, bytes); }

void RememberScrapCount() { sRememberedScrapCount = TbScrapInfo(); }

// Compares for difference, not for greater, so a counter that wraps around still shows as changed.
// Before the first RememberScrapCount the comparison is with 0.
bool HasScrapChanged() { return TbScrapInfo() != sRememberedScrapCount; }

Handle NewPrintRecord() { return TbHandleNewZeroed(kPrintRecordSize); }

Handle NewPrintRecordFrom(const void* record)
{
    // A given record must have kPrintRecordSize readable bytes; a null one yields a zeroed record.
    // The result is null when the allocation fails.
    Handle h = TbHandleNew(kPrintRecordSize);
    if (h != nullptr && record != nullptr)
        std::memcpy(*h, record, kPrintRecordSize);
    else if (h != nullptr)
        std::memset(*h, 0, kPrintRecordSize);
    return h;
}

OSErr TextEditCutOrCopy(TbTextEdit* edit, bool cut)
{
    return cut ? TbTextEditCutToClipboard(edit) : TbTextEditCopyToClipboard(edit);
}

OSErr TextEditExportScrap(TbTextEdit* edit)
{
    return TbTextEditScrapExport(edit);
}

Handle DuplicatePrintRecord(Handle h)
{
    if (RecordBytes(h) == nullptr)
        return nullptr;
    // TbHandleDuplicate takes the source in the variable and leaves the duplicate there. An
    // unchanged variable counts as failure, as otherwise two owners would dispose the same handle.
    Handle copy = h;
    if (TbHandleDuplicate(&copy) != noErr || copy == h)
        return nullptr;
    TbOrd5038(h);
    return copy;
}

void DisposePrintRecord(Handle* variable)
{
    Handle h = *variable;
    *variable = nullptr;
    if (h == nullptr)
        return;
    // The release needs the handle still alive, so it comes before the disposal.
    TbPrintRecordRelease(h);
    TbHandleDispose(h);
}

void ClearPrintRecord(void* record) { std::memset(record, 0, kPrintRecordSize); }

bool CopyPrintRecord(Handle h, void* destination)
{
    // When the handle holds no whole record, `destination` keeps its contents.
    const uint8_t* bytes = RecordBytes(h);
    if (bytes == nullptr)
        return false;
    std::memcpy(destination, bytes, kPrintRecordSize);
    return true;
}

void GetPrintPageRect(Handle h, TbRect* rect)
{
    const uint8_t* bytes = RecordBytes(h);
    *rect = bytes != nullptr ? PrintRecordGetRect(bytes, kPrintPageRect) : TbRect{};
}

void GetPrintPaperRect(Handle h, TbRect* rect)
{
    const uint8_t* bytes = RecordBytes(h);
    *rect = bytes != nullptr ? PrintRecordGetRect(bytes, kPrintPaperRect) : TbRect{};
}

// The stored height and width become a rectangle with its origin at 0, 0: only bottom and right
// are set. An unusable handle gives an empty rectangle.
void GetPrintPageSize(Handle h, TbRect* rect)
{
    const uint8_t* bytes = RecordBytes(h);
    *rect = TbRect{};
    if (bytes == nullptr)
        return;
    rect->bottom = PrintRecordGet16(bytes, kPrintPageHeight);
    rect->right = PrintRecordGet16(bytes, kPrintPageWidth);
}

int16_t GetPrintVerticalResolution(Handle h) { return RecordField(h, kPrintVerticalResolution); }
int16_t GetPrintHorizontalResolution(Handle h) { return RecordField(h, kPrintHorizontalResolution); }
int16_t GetPrintFirstPage(Handle h) { return RecordField(h, kPrintFirstPage); }
int16_t GetPrintLastPage(Handle h) { return RecordField(h, kPrintLastPage); }

// The record stores the procedure as 32 bits, so one that cannot be converted is refused. Both
// checks come before the save, so a refused call leaves the record and the remembered procedure
// alone.
bool SetPrintIdleProc(Handle h, PrintIdleProc proc)
{
    uint8_t* bytes = RecordBytes(h);
    uint32_t value;
    if (bytes == nullptr || !PrintIdleProcTo32(proc, &value))
        return false;
    // There is one slot for all records, and each successful call overwrites it. Pair each call
    // with a RestorePrintIdleProc on the same record before setting another.
    sPreviousIdleProc = PrintRecordGet32(bytes, kPrintIdleProc);
    PrintRecordSet32(bytes, kPrintIdleProc, value);
    return true;
}

bool RestorePrintIdleProc(Handle h)
{
    uint8_t* bytes = RecordBytes(h);
    if (bytes == nullptr)
        return false;
    // The slot is not emptied, so a repeated call writes the same value again. With no earlier
    // SetPrintIdleProc it writes 0.
    PrintRecordSet32(bytes, kPrintIdleProc, sPreviousIdleProc);
    return true;
}

// A null or invalid first handle counts as 0.
void CountHandleChain(Handle first, int32_t* count)
{
    Handle last = nullptr;
    *count = WalkChain(first, INT32_MAX, &last);
}

OSErr GetHandleChainItem(Handle first, int32_t n, Handle* item)
{
    Handle last = nullptr;
    // Items count from 1, so n = 1 gives `first` itself. With three items and n = 5 the walk
    // returns 3, which differs from n, and *item stays unwritten.
    if (n <= 0 || WalkChain(first, n, &last) != n)
        return paramErr;
    *item = last;
    return noErr;
}

void NewResourceFile(const TbFileSpec* spec, OSType creator, OSType fileType, int16_t script)
{
    TbResFileCreate(spec, creator, fileType, script);
}

OSErr DisposeHandleGetError(Handle h)
{
    TbHandleDispose(h);
    // Read directly after the disposal: the call names no handle, so nothing else may come between
    // the two.
    return TbMemErrorGet();
}

// Looks for a dot in the last four characters, from the end, so it removes extensions of up to
// three characters. "report.txt" (10) has its dot at 7 and becomes "report" (6); "page.html" (9)
// is searched from 9 down to 6, misses the dot at 5 and stays whole. Only the length byte changes.
void StripExtension(StringPtr name)
{
    int32_t length = name[0];
    for (int32_t i = length; i > 0 && i > length - 4; --i) {
        if (name[i] == '.') {
            name[0] = uint8_t(i - 1);
            return;
        }
    }
}

void ReplaceExtension(ConstStringPtr extension, StringPtr name)
{
    StripExtension(name);
    int32_t length = name[0];
    // A dot and three characters must fit the 255 a Pascal string can hold: 251 + 1 + 3 = 255. A
    // longer name ends up stripped, without a new extension.
    if (length > 251)
        return;
    // Only the characters copied count: an extension shorter than three adds no
    // stray bytes, and a longer one is cut at three.
    int32_t copied = extension[0] < 3 ? extension[0] : 3;
    // The dot is written even for an empty extension: "a.txt" then becomes "a.".
    name[length + 1] = '.';
    std::memcpy(name + length + 2, extension + 1, size_t(copied));
    name[0] = uint8_t(length + 1 + copied);
}

void SetShortcutOptions(uint8_t* options, int32_t a, int32_t b, int32_t c)
{
    // 0x2A is bits 1, 3 and 5, which take the lowest bit of a, b and c; the other bits stay.
    // Options 0xFF with 1, 0, 0 becomes 0xD5, then 0xD7.
    uint8_t v = *options & uint8_t(~0x2A);
    v |= uint8_t((a & 1) << 1);
    v |= uint8_t((b & 1) << 3);
    v |= uint8_t((c & 1) << 5);
    *options = v;
}

// Reads a big-endian count of two bytes, then entries of kShortcutEntrySize bytes: target in bytes
// 0 to 3, key in 4, flags in 5. The list is emptied first, so an error leaves no old entries
// behind.
OSErr ReadShortcuts(const void* data, int32_t size, std::vector<ShortcutEntry>& list)
{
    list.clear();
    if (data == nullptr || size < 2)
        return paramErr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The count is signed, so 0x8000 and above read as negative and, like 0, give an empty list
    // without an error.
    auto count = int16_t(TbReadBE16(bytes));
    if (count < 1)
        return noErr;
    // Multiplied in 64 bits so that the product cannot overflow. Bytes left over after the last
    // entry are accepted.
    if (int64_t(count) * kShortcutEntrySize > int64_t(size) - 2)
        return paramErr;
    list.reserve(size_t(count));
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + 2 + size_t(i) * kShortcutEntrySize;
        uint8_t flags = e[5];
        ShortcutEntry entry;
        entry.target = int32_t(TbReadBE32(e));
        entry.key = e[4];
        entry.command = (flags & 0x80) != 0;
        entry.option = (flags & 0x40) != 0;
        entry.shift = (flags & 0x20) != 0;
        entry.flag = (flags & 0x10) != 0;
        // Flag bits 0x08, 0x04 and 0x02 move to option bits 1, 3 and 5. Flags 0x0A therefore set
        // bits 1 and 5 and clear bit 3.
        SetShortcutOptions(&entry.options, flags >> 3, flags >> 2, flags >> 1);
        list.push_back(entry);
    }
    return noErr;
}

bool LoadShortcuts(VResourceFile* resourceFile, std::vector<ShortcutEntry>& list, int16_t id)
{
    list.clear();
    if (resourceFile == nullptr)
        return false;
    Handle h = resourceFile->GetResource(kShortcutResourceType, id);
    if (h == nullptr)
        return false;
    Ptr data = resourceFile->LockResource(h);
    // The entries are copied into the list while the data is locked, so the list does not depend
    // on the resource released below. A resource with a count of 0 still answers true, with an
    // empty list.
    OSErr err = data != nullptr ? ReadShortcuts(data, resourceFile->GetHandleSize(h), list) : OSErr(paramErr);
    resourceFile->UnlockResource(h);
    resourceFile->ReleaseHandle(h);
    return err == noErr;
}

// The target is stored as text and not checked for existence. A relative target is resolved from
// the link's directory, not the current one.
bool CreateShellLink(const std::string& linkPath, const std::string& targetPath)
{
    if (linkPath.empty() || targetPath.empty())
        return false;
    // Made beside the link under a private name, then moved over the old link, so
    // that a failure leaves the old one as it was.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".lnk%d-%d", int(getpid()), attempt);
        std::string temp = linkPath + suffix;
        if (::symlink(targetPath.c_str(), temp.c_str()) != 0) {
            // Only a name already taken is worth another attempt; a different error would not go
            // away with a new suffix.
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Both names lie in the same directory, so the rename replaces an old link in one step. It
        // fails when linkPath is a directory, and the temporary link is then removed.
        if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        return true;
    }
    // All 100 temporary names were taken.
    return false;
}
