// Element lists, file length helpers, window placement and small named services.
#include "support/resources/ElementLists.h"

#include "framework/core/VObject.h"
#include "host/Library.h"
#include "framework/memory/LastError.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/Pascal.h"
#include "support/data/RealConversions.h"
#include "support/resources/ResourceData.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copying the bytes avoids a misaligned 16-bit read, since values may lie at odd addresses within
// a block.
int16_t Read16(const char* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Write16(char* p, int16_t v) { std::memcpy(p, &v, 2); }

// The stored count and size are trusted only when the handle holds that many
// elements: a damaged list is no list, so nothing reads or writes past its block.
bool ValidList(Handle list) { return IsSoundElementList(list); }

Handle gPreferences = nullptr;

// The pairs are searched one after another, so the cost of a lookup grows with the number of
// registered keys.
std::vector<std::pair<const void*, void*>>& Registry()
{
    static std::vector<std::pair<const void*, void*>> registry;
    return registry;
}

// A variable marker is either the single byte 0xD7 or the two characters <>. The skip is the
// marker's length, which the caller needs to find where the name starts.
bool IsVariableMarker(ConstStringPtr s, int* skip)
{
    if (s[0] >= 1 && s[1] == 0xD7) {
        *skip = 1;
        return true;
    }
    if (s[0] >= 2 && s[1] == '<' && s[2] == '>') {
        *skip = 2;
        return true;
    }
    return false;
}

} // namespace

ElementListServices& TheElementListServices()
{
    static ElementListServices services;
    return services;
}

// ---- Element lists

bool IsSoundElementList(Handle list)
{
    if (!list || !*list)
        return false;
    const int32_t bytes = TbHandleGetSize(list);
    if (bytes < kElementListHeader)
        return false;
    const int32_t count = Read16(*list);
    const int32_t size = Read16(*list + 2);
    // Spare bytes after the last element are allowed: 3 elements of 10 bytes need 34, so a 40-byte
    // handle passes and a 33-byte one fails.
    return count >= 0 && size > 0 && int64_t(kElementListHeader) + int64_t(count) * size <= bytes;
}

Handle NewElementList(int16_t elementSize)
{
    if (elementSize <= 0)
        return nullptr;
    Handle h = TbHandleNew(kElementListHeader);
    if (!h)
        return nullptr;
    Write16(*h, 0);
    Write16(*h + 2, elementSize);
    return h;
}

int16_t ElementCount(Handle list) { return ValidList(list) ? Read16(*list) : 0; }
int16_t ElementSize(Handle list) { return ValidList(list) ? Read16(*list + 2) : 0; }

void* ElementAt(Handle list, int16_t index)
{
    if (!ValidList(list) || index < 0 || index >= ElementCount(list))
        return nullptr;
    // The address points into the handle's block, so it is good only until something resizes or
    // moves that block.
    return *list + kElementListHeader + int32_t(index) * ElementSize(list);
}

bool GrowElementList(Handle list, int16_t n)
{
    if (!ValidList(list) || n < 0)
        return false;
    int32_t count = ElementCount(list), size = ElementSize(list);
    // The sum is made in 32 bits: 32760 elements plus 10 give 32770 and are refused, where a
    // 16-bit count would have turned negative.
    if (count + n > 32767 || size <= 0)
        return false;
    uint8_t state = TbHandleGetState(list);
    // The handle is unlocked for the resize because a locked block cannot move to find room. Its
    // earlier state comes back on success and on failure alike.
    TbHandleUnlock(list);
    TbHandleSetSize(list, TbHandleGetSize(list) + int32_t(n) * size);
    OSErr err = TbMemErrorGet();
    TbHandleSetState(list, state);
    if (err != noErr)
        return false;
    // The count is raised only once the room is there, so a failed growth leaves a valid list. The
    // new elements are not given values here.
    Write16(*list, int16_t(count + n));
    return true;
}

bool AddElementSpace(Handle list) { return GrowElementList(list, 1); }

bool InsertElements(Handle list, int16_t index, const void* data, int16_t n)
{
    if (!ValidList(list) || n <= 0)
        return false;
    int16_t count = ElementCount(list);
    if (index < 0)
        index = 0;
    if (index > count)
        index = count;
    if (!GrowElementList(list, n))
        return false;
    // Size and base are taken after the growth, which may have moved the block. For the same
    // reason data must not point into this list.
    int32_t size = ElementSize(list);
    char* base = *list + kElementListHeader;
    // The tail shifts up to open the gap, and the regions may overlap, hence memmove. With 5
    // elements of 4 bytes, inserting 3 at index 2 moves 12 bytes from offset 8 to offset 20. The
    // count used is the one from before the growth.
    std::memmove(base + (int32_t(index) + n) * size, base + int32_t(index) * size, size_t(count - index) * size_t(size));
    // Null data leaves whatever bytes the gap held, so the caller must then fill the new elements
    // itself.
    if (data)
        std::memcpy(base + int32_t(index) * size, data, size_t(n) * size_t(size));
    return true;
}

bool InsertElement(Handle list, const void* data, int16_t index) { return InsertElements(list, index, data, 1); }

void RemoveElements(Handle list, int16_t index, int16_t n)
{
    if (!ValidList(list) || n <= 0)
        return;
    int16_t count = ElementCount(list);
    if (index >= count)
        return;
    // A negative index is raised to 0 without shortening n: index -2 with n 3 removes elements 0
    // to 2.
    if (index < 0)
        index = 0;
    // A run past the end is cut to what is there: index 3 and n 10 in a list of 5 remove 2
    // elements. This also keeps the length of the move below from going negative.
    if (n > count - index)
        n = int16_t(count - index);
    int32_t size = ElementSize(list);
    char* base = *list + kElementListHeader;
    std::memmove(base + int32_t(index) * size, base + (int32_t(index) + n) * size, size_t(count - index - n) * size_t(size));
    int16_t left = int16_t(count - n);
    Write16(*list, left);
    // The new size comes from the count alone, so spare bytes behind the elements are dropped too.
    TbHandleSetSize(list, kElementListHeader + int32_t(left) * size);
}

void RemoveElement(Handle list, int16_t index) { RemoveElements(list, index, 1); }

void ResetElementList(Handle list)
{
    if (!ValidList(list))
        return;
    // The element size in the header stays, so the emptied list can be filled again with elements
    // of the same size.
    TbHandleSetSize(list, kElementListHeader);
    Write16(*list, 0);
}

void DisposeHandleRef(Handle* ref)
{
    // Since the caller's variable is cleared after the disposal, a second call on it does nothing.
    if (!ref || !*ref)
        return;
    TbHandleUnlock(*ref);
    TbHandleDispose(*ref);
    *ref = nullptr;
}

// ---- Files

OSErr GetFileLength(int16_t file, int32_t* length)
{
    if (!TheElementListServices().NewerSystemFlag())
        return TbFileGetSize(file, length);
    // The length is found by seeking to the end and asking for the position, so the caller's
    // position is remembered first.
    int32_t remembered = 0;
    OSErr err = TbFileGetPosition(file, &remembered);
    if (err != noErr)
        return err;
    err = TbFileSetPosition(file, 2, 0);
    if (err == noErr)
        err = TbFileGetPosition(file, length);
    // The old position is restored even when the seek or the query failed. The first error is the
    // one reported; a failure to go back counts only when the rest succeeded.
    OSErr back = TbFileSetPosition(file, 1, remembered);
    return err != noErr ? err : back;
}

OSErr SetFileLength(int16_t file, int32_t length) { return TbFileSetSize(file, length); }
OSErr GetFilePosition(int16_t file, int32_t* position) { return TbFileGetPosition(file, position); }
OSErr SetFilePosition(int16_t file, int16_t mode, int32_t offset) { return TbFileSetPosition(file, mode, offset); }


// ---- Windows and rectangles

bool TitleStripVisible(const TbRect& r)
{
    // The strip lies above the content, where a title bar can be grabbed. A rectangle with top
    // 100, left 50 and right 250 gives a strip from 85 to 95 and from 60 to 240. Any overlap with
    // the desktop is enough.
    TbRect strip { int16_t(r.top - 15), int16_t(r.left + 10), int16_t(r.top - 5), int16_t(r.right - 10) };
    TbRect meet;
    return TbRectIntersect(strip, TbDesktopRect(), &meet);
}

void EnsureWindowRectVisible(TbRect* rect)
{
    if (!rect || TitleStripVisible(*rect))
        return;
    TbRect area;
    // Without a main window the area is the desktop below the menu bar, so that the bar does not
    // cover the placed window.
    if (!TheElementListServices().MainContentRect(&area)) {
        area = TbDesktopRect();
        area.top = int16_t(area.top + kTbMenuBarHeight);
    }
    int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
    int32_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    int32_t left, top;
    // A window smaller than the area both ways is centred: width 400 in an area from 0 to 1000
    // starts at 300. Otherwise it goes 10 in from the top left corner, so its title stays
    // reachable even if the far edges hang out. The size is not changed.
    if (width < areaWidth && height < areaHeight) {
        left = area.left + (areaWidth - width) / 2;
        top = area.top + (areaHeight - height) / 2;
    } else {
        left = area.left + 10;
        top = area.top + 10;
    }
    *rect = TbRect { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) };
}

void OrderRect(TbRect* r)
{
    if (r->left > r->right)
        std::swap(r->left, r->right);
    if (r->top > r->bottom)
        std::swap(r->top, r->bottom);
}

bool SetHandleTrailer(Handle h, int32_t value4, int16_t value2)
{
    if (!h || !*h)
        return false;
    int32_t size = TbHandleGetSize(h);
    if (size < 6)
        return false;
    // The values fill the last 6 bytes: in a 20-byte handle the first takes offsets 14 to 17 and
    // the second 18 and 19. Copying bytes allows any alignment.
    std::memcpy(*h + size - 6, &value4, 4);
    std::memcpy(*h + size - 2, &value2, 2);
    return true;
}

// ---- Items of internal dialogs

namespace {

// The elements 0..last of an array cell whose handle holds them all, or false.
bool ArrayElements(const ValueCell& array, int32_t elementSize, int32_t header, Handle* h, int32_t* last)
{
    *h = array.GetHandle(kCellDataHandle);
    *last = array.Get<int32_t>(kCellSize);
    if (!*h || !**h || *last < 0)
        return false;
    // The size cell holds the last index, not the number of elements, since element 0 is extra. A
    // string array of width 32 with last index 3 needs 2 + 4 x 32 = 130 bytes. The 64-bit product
    // keeps a damaged index from wrapping past the check.
    return int64_t(TbHandleGetSize(*h)) >= header + (int64_t(*last) + 1) * elementSize;
}

int32_t StringArrayWidth(const ValueCell& array)
{
    Handle h = array.GetHandle(kCellDataHandle);
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return 0;
    // A string array's block opens with its 16-bit element width, header of the fixed-width
    // strings that follow.
    return Read16(*h);
}

} // namespace

int16_t FindTextInArray(ConstStringPtr text, const ValueCell& array)
{
    Handle h;
    int32_t last;
    if (array.Kind() == kCellTextArray && ArrayElements(array, kTextElementSize, 0, &h, &last)) {
        // The search starts at 1 because element 0 is the current text, and stops at 32767 so that
        // the index fits the 16-bit result.
        for (int32_t i = 1; i <= last && i <= 32767; ++i) {
            const char* e = *h + i * kTextElementSize;
            int16_t length = Read16(e);
            uint32_t slot;
            std::memcpy(&slot, e + 2, 4);
            Handle chars = TbHandleFrom32(slot);
            // An element whose length is negative or exceeds its text handle is passed over, and
            // the search goes on. An empty element needs no handle.
            if (length < 0 || (length > 0 && (!chars || !*chars || TbHandleGetSize(chars) < length)))
                continue;
            // For an empty element the pointer is only a non-null placeholder, as its length of 0
            // leaves nothing to read from it.
            const uint8_t* bytes = length > 0 ? reinterpret_cast<const uint8_t*>(*chars) : text + 1;
            if (CompareTextBuffers(text + 1, text[0], bytes, length) == 0)
                return int16_t(i);
        }
    } else if (array.Kind() == kCellStringArray) {
        int32_t width = StringArrayWidth(array);
        if (width <= 0 || !ArrayElements(array, width, 2, &h, &last))
            return 0;
        for (int32_t i = 1; i <= last && i <= 32767; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(*h) + 2 + i * width;
            // The stored length is cut to what the element can hold: in width 16 a length byte of
            // 200 counts as 15, so the comparison stays inside the element.
            uint8_t length = e[0] < width ? e[0] : uint8_t(width - 1);
            if (CompareTextBuffers(text + 1, text[0], e + 1, length) == 0)
                return int16_t(i);
        }
    }
    return 0;
}

bool SetArrayCurrentText(ConstStringPtr text, ValueCell& array)
{
    Handle h;
    int32_t last;
    if (array.Kind() == kCellTextArray) {
        if (!ArrayElements(array, kTextElementSize, 0, &h, &last))
            return false;
        uint32_t slot;
        std::memcpy(&slot, *h + 2, 4);
        Handle chars = TbHandleFrom32(slot);
        // Element 0 may have no text handle yet. One is made and stored in its slot, where it
        // belongs to the array; later calls resize that same handle.
        if (!chars) {
            chars = TbHandleNew(text[0]);
            if (!chars)
                return false;
            slot = TbHandleTo32(chars);
            std::memcpy(*h + 2, &slot, 4);
        } else {
            TbHandleSetSize(chars, text[0]);
            if (TbMemErrorGet() != noErr)
                return false;
        }
        if (text[0])
            std::memcpy(*chars, text + 1, text[0]);
        // The length is written last, once the text is in place. The array's handle is
        // dereferenced again here because the allocation or resize above may have moved its block.
        Write16(*h, text[0]);
    } else if (array.Kind() == kCellStringArray) {
        int32_t width = StringArrayWidth(array);
        if (width <= 0 || !ArrayElements(array, width, 2, &h, &last))
            return false;
        uint8_t* e = reinterpret_cast<uint8_t*>(*h) + 2;
        // One byte of the width is the length byte, so a 20-character text in width 16 is cut to
        // 15 characters.
        uint8_t length = text[0] < width ? text[0] : uint8_t(width - 1);
        e[0] = length;
        std::memcpy(e + 1, text + 1, length);
    } else {
        return false;
    }
    array.Set<int16_t>(kCellCurrent, 0);
    return true;
}

bool FillFontSizeMenu(void* dialog, const char* variable, int16_t currentSize)
{
    static const int16_t kSizes[] = { 6, 8, 9, 10, 12, 14, 16, 18, 20, 22, 24, 36 };
    constexpr int32_t n = int32_t(sizeof kSizes / sizeof kSizes[0]);
    ValueCell array;
    array.SetKind(kCellTextArray);
    // The elements start zeroed so that, if a later allocation fails, those not yet filled hold no
    // stray handles when the array is cleared.
    Handle elements = TbHandleNewZeroed((n + 1) * kTextElementSize);
    if (!elements)
        return false;
    array.Set<int32_t>(kCellSize, n);
    array.SetHandle(kCellDataHandle, elements);
    bool ok = true;
    for (int32_t i = 0; i <= n && ok; ++i) {
        Str255 text;
        // Element 0 gets the current size and element i the list's entry i - 1, so element 1 is 6
        // and element 12 is 36. The current size need not be one of the listed ones.
        NumToPString(i == 0 ? currentSize : kSizes[i - 1], text);
        Handle chars = TbHandleNew(text[0]);
        ok = chars != nullptr;
        if (ok) {
            std::memcpy(*chars, text + 1, text[0]);
            Write16(*elements + i * kTextElementSize, text[0]);
            uint32_t slot = TbHandleTo32(chars);
            std::memcpy(*elements + i * kTextElementSize + 2, &slot, 4);
        }
    }
    // On success the dialog has taken the array's handles, so they must not be released here. On
    // any failure they are still owned by this function and ClearValue gives them up.
    if (ok && TheElementListServices().SetDialogVariable(dialog, variable, array))
        return true;
    gRuntimeServices.ClearValue(array);
    return false;
}

uint16_t DigitsToNumber(ConstStringPtr text)
{
    uint16_t n = 0;
    // Signs and other characters are skipped, not treated as an end: "-1a2" gives 12. The result
    // wraps at 16 bits, so "70000" gives 4464.
    for (int i = 1; i <= text[0]; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            n = uint16_t(n * 10u + (text[i] - '0'));
    return n;
}

uint16_t GetDialogNumber(void* dialog, const char* objectName)
{
    Str255 text;
    // The text starts empty so that a service that writes nothing yields 0.
    text[0] = 0;
    TheElementListServices().GetDialogText(dialog, objectName, text);
    return DigitsToNumber(text);
}

// ---- Resources and other services

void LoadCustomSettings()
{
    Handle custom = TbResourceGet("CUST"_os, 0);
    if (!custom || !*custom) {
        DisposePreferencesBlock();
        return;
    }
    int32_t have = TbResourceGetSize(custom);
    // A resource longer than the standard 92 bytes is kept whole, while a shorter one still gets a
    // full block.
    int32_t size = have > kPreferencesSize ? have : kPreferencesSize;
    if (!gPreferences) {
        gPreferences = TbHandleNewZeroed(size);
    } else if (TbHandleGetSize(gPreferences) < size) {
        TbHandleSetSize(gPreferences, size);
        if (TbMemErrorGet() != noErr) {
            SetLastError(TbMemErrorGet());
            return;
        }
    }
    if (!gPreferences) {
        SetLastError(TbMemErrorGet() != noErr ? TbMemErrorGet() : OSErr(memFullErr));
        return;
    }
    std::memcpy(*gPreferences, *custom, size_t(have));
    // A 60-byte resource leaves 32 bytes to clear, so settings from an earlier load do not show
    // through.
    if (have < kPreferencesSize)
        std::memset(*gPreferences + have, 0, size_t(kPreferencesSize - have));
    SetLastError(noErr);
}

Handle PreferencesBlock() { return gPreferences; }

void DisposePreferencesBlock()
{
    if (gPreferences)
        TbHandleDispose(gPreferences);
    gPreferences = nullptr;
}

namespace {

Handle gPropertiesCompanion = nullptr;

// Makes the block, or grows it with zeros, to at least size bytes; false (LastError
// set) when memory runs out.
bool EnsureZeroedBlock(Handle& block, int32_t size)
{
    if (!block)
        block = TbHandleNewZeroed(size);
    else if (TbHandleGetSize(block) < size) {
        // Only the bytes beyond the old size are cleared; what the block already held is kept.
        int32_t had = TbHandleGetSize(block);
        TbHandleSetSize(block, size);
        if (TbMemErrorGet() == noErr)
            std::memset(*block + had, 0, size_t(size - had));
    }
    // This one test covers a failed creation and a failed growth. If the memory layer reports no
    // error of its own, memFullErr stands in, so LastError is never left at noErr on failure.
    if (!block || TbHandleGetSize(block) < size) {
        SetLastError(TbMemErrorGet() != noErr ? TbMemErrorGet() : OSErr(memFullErr));
        return false;
    }
    return true;
}

} // namespace

Handle EnsurePreferencesBlock() { return EnsureZeroedBlock(gPreferences, kPreferencesSize) ? gPreferences : nullptr; }

Handle PropertiesCompanionBlock() { return gPropertiesCompanion; }

void DisposePropertiesCompanionBlock()
{
    if (gPropertiesCompanion)
        TbHandleDispose(gPropertiesCompanion);
    gPropertiesCompanion = nullptr;
}

void FillPropertiesSettingsPart()
{
    // Both blocks are secured before the page runs. If the second cannot be made, the first may
    // already exist or have grown, but its fields are unfilled.
    if (!EnsureZeroedBlock(gPreferences, kPreferencesSize) ||
        !EnsureZeroedBlock(gPropertiesCompanion, kPropertiesCompanionSize))
        return;
    // The page may move memory: it writes into copies that go back afterwards.
    std::vector<uint8_t> block(reinterpret_cast<uint8_t*>(*gPreferences),
                               reinterpret_cast<uint8_t*>(*gPreferences) + kPreferencesSize);
    std::vector<uint8_t> companion(reinterpret_cast<uint8_t*>(*gPropertiesCompanion),
                                   reinterpret_cast<uint8_t*>(*gPropertiesCompanion) + kPropertiesCompanionSize);
    TheElementListServices().FillFromPropertiesPart(block.data(), kPreferencesSize, companion.data(),
                                                    kPropertiesCompanionSize);
    // Only the first 92 bytes go back, so a preferences block that was loaded longer keeps its
    // tail.
    std::memcpy(*gPreferences, block.data(), size_t(kPreferencesSize));
    std::memcpy(*gPropertiesCompanion, companion.data(), size_t(kPropertiesCompanionSize));
    SetLastError(noErr);
}

void FillPropertiesSettings()
{
    if (!EnsureZeroedBlock(gPreferences, kPreferencesSize))
        return;
    // A page may move memory; the block's address is taken again after it.
    std::vector<uint8_t> pages(reinterpret_cast<uint8_t*>(*gPreferences),
                               reinterpret_cast<uint8_t*>(*gPreferences) + kPreferencesSize);
    TheElementListServices().FillFromPropertiesPages(pages.data(), kPreferencesSize);
    // The flags come after the pages so that a page cannot overwrite them. They are only ever set
    // here: a zero resource byte leaves what the pages put in bytes 90 and 91.
    if (ReadResourceByte("PRPG"_os, -1, 0) != 0)
        pages[kPreferencesPagesFlag] = 1;
    if (ReadResourceByte("SHCW"_os, -1, 0) != 0)
        pages[kPreferencesWindowFlag] = 1;
    std::memcpy(*gPreferences, pages.data(), size_t(kPreferencesSize));
    SetLastError(noErr);
}

void DisposeBitmapCache()
{
    VObject* cache = gResBitmapCache;
    // The global is cleared before the deletion, so code reached from the destructor does not find
    // a half-destroyed cache through it.
    gResBitmapCache = nullptr;
    delete cache;
}

Handle GetPluginResource(bool lowerCase, int16_t id) { return TbResourceGet(lowerCase ? "7Qpx"_os : "7QPX"_os, id); }

void MakeSelectionFileName(int16_t first, int16_t second, StringPtr target)
{
    // The numbers 3 and 12 give "3$12.sel". The cut at 63 characters leaves room for the length
    // byte in a 64-byte target.
    std::string name = std::to_string(first) + "$" + std::to_string(second) + ".sel";
    size_t n = name.size() > 63 ? 63 : name.size();
    target[0] = uint8_t(n);
    std::memcpy(target + 1, name.data(), n);
}

void RegisterPointer(const void* key, void* value)
{
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end(); ++it)
        if (it->first == key) {
            if (value)
                it->second = value;
            else
                registry.erase(it);
            return;
        }
    // Null keys and null values are not stored, so a null from LookUpPointer means that the key
    // has no pair.
    if (key && value)
        registry.emplace_back(key, value);
}

void* LookUpPointer(const void* key)
{
    for (const auto& [k, v] : Registry())
        if (k == key)
            return v;
    return nullptr;
}

int32_t EvalNumberOrVariable(ConstStringPtr text)
{
    int skip = 0;
    if (!IsVariableMarker(text, &skip))
        return PStringToLong(text);
    Str255 name;
    // The name is what follows the marker: "<>abc" has length 5 and skip 2, so 3 characters are
    // copied from position 3.
    CopySubPString(name, 256, text, int16_t(1 + skip), int16_t(text[0] - skip));
    uint8_t kind = 0;
    double real = 0;
    int64_t integer = 0;
    if (!TheElementListServices().GetVariable(name, &kind, &real, &integer))
        return 0;
    // An unknown variable or a kind not listed here counts as 0, which ResolveIndexedStringRef
    // takes as no reference.
    switch (kind) {
    case 1:
        return RealToInteger(&real);
    case 8:
    case 9:
        return int32_t(integer);
    // An 8-byte value outside the 32-bit range becomes 0 instead of being truncated to an
    // unrelated number.
    case 25:
        return integer > INT32_MAX || integer < INT32_MIN ? 0 : int32_t(integer);
    default:
        return 0;
    }
}

int16_t ResolveIndexedStringRef(StringPtr text)
{
    static const unsigned char comma[] = { 1, ',' };
    int16_t p = FindPString(comma, text);
    // A comma in first place leaves no room for the leading marker, so the text is not a reference
    // and stays unchanged.
    if (p <= 1)
        return p;
    Str255 listText, itemText;
    // In "#128,3" the comma is at 5: the list is the 3 characters from position 2, and the item
    // the 1 character from position 6. The first character is skipped without being checked.
    CopySubPString(listText, 256, text, 2, int16_t(p - 2));
    CopySubPString(itemText, 256, text, int16_t(p + 1), int16_t(text[0] - p));
    int32_t list = EvalNumberOrVariable(listText), item = EvalNumberOrVariable(itemText);
    // Both numbers must be non-zero and fit 16 bits before the casts below, or the text stays as
    // it was. The result is then the item number, or 0 if that does not fit.
    if (list == 0 || item == 0 || list < -32768 || list > 32767 || item < -32768 || item > 32767)
        return int16_t(item < -32768 || item > 32767 ? 0 : item);
    ElementListServices& s = TheElementListServices();
    // The lookup runs with the process's resource file current, and the earlier file is put back
    // afterwards so the caller's own resource calls are unaffected.
    int16_t previous = s.UseProcessResFile();
    TbStringListGetItem(text, int16_t(list), int16_t(item));
    s.RestoreResFile(previous);
    return int16_t(item);
}

bool IsOldRecordList(Handle h)
{
    if (!h || !*h)
        return false;
    // The layout is judged by the block's size alone; the count in the header plays no part. A
    // list with no records fits both layouts.
    int32_t body = TbHandleGetSize(h) - kElementListHeader;
    return body >= 0 && body % kOldRecordSize == 0;
}

bool IsUpgradedRecordList(Handle list)
{
    if (!list || !*list)
        return false;
    int32_t body = TbHandleGetSize(list) - kElementListHeader;
    if (body < 0 || body % kUpgradedRecordSize != 0)
        return false;
    // Sizes that divide by both record lengths are ambiguous: 44744 bytes are 188 old or 119
    // upgraded records. Only then does the value 5 at offset 34 of each record decide.
    if (body % kOldRecordSize != 0)
        return true;
    for (int32_t at = kElementListHeader; at < kElementListHeader + body; at += kUpgradedRecordSize)
        if (Read16(*list + at + 34) != 5)
            return false;
    return true;
}

Handle UpgradeRecordList(Handle list)
{
    if (!list || !*list)
        return nullptr;
    // The upgraded test must come first, because a list whose size fits both layouts would
    // otherwise be converted a second time.
    if (IsUpgradedRecordList(list))
        return list;
    if (!IsOldRecordList(list))
        return nullptr;
    int32_t records = (TbHandleGetSize(list) - kElementListHeader) / kOldRecordSize;
    Handle upgraded = TbHandleNewZeroed(kElementListHeader + records * kUpgradedRecordSize);
    if (!upgraded)
        return nullptr;
    std::memcpy(*upgraded, *list, kElementListHeader);
    // The old blocks at offsets 34, 102 and 170 move up by 2 to make room for the kind. The copies
    // of the first and third then fill 240 to 307 and 308 to 375, which completes the 376 bytes.
    for (int32_t i = 0; i < records; ++i) {
        const char* from = *list + kElementListHeader + i * kOldRecordSize;
        char* to = *upgraded + kElementListHeader + i * kUpgradedRecordSize;
        std::memcpy(to, from, 34);        // name and value
        Write16(to + 34, 5);
        std::memcpy(to + 36, from + 34, 204); // the three blocks
        std::memcpy(to + 240, from + 34, 68); // the first again
        std::memcpy(to + 308, from + 170, 68); // the third again
    }
    // The caller must compare the result with the list it passed in: only when they differ are
    // there two handles to dispose.
    return upgraded;
}

void* LoadLibraryProc(const char* libraryPath, const char* procName)
{
    if (!libraryPath || !procName)
        return nullptr;
    // A procedure handed out must stay callable, so each library stays loaded once
    // loaded; asking again for it reuses the handle instead of loading it anew.
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    // The lock is held through the load, so two threads asking for the same path cannot both load
    // it.
    std::lock_guard<std::mutex> hold(lock);
    auto known = loaded.find(libraryPath);
    void* library = known != loaded.end() ? known->second : nullptr;
    if (!library) {
        std::string reason;
        library = LoadLibrarySafely(libraryPath, reason);
        // A failed load is not recorded, so the next call for that path tries again.
        if (!library)
            return nullptr;
        loaded.emplace(libraryPath, library);
    }
    return LibrarySymbol(library, procName);
}
