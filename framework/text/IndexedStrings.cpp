// The indexed string lists and their one list cache.
#include "framework/text/IndexedStrings.h"

#include "framework/memory/HandleWrappers.h"
#include "framework/text/Pascal.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

constexpr ResType kStringListType = "STR#"_os;
constexpr ResType kCommandNameListType = "THM#"_os;
constexpr ResType kIntlSettingsType = "itl0"_os;
// The count word fills bytes 0 and 1, so item 1's length byte is at offset 2. The same number is
// the smallest size a body may have before its count is read.
constexpr int32_t kFirstItemOffset = 2;
constexpr int32_t kIntlDateOrderOffset = 7;
constexpr int32_t kIntlDateSeparatorOffset = 9;
constexpr uint8_t kWordMaxLength = 80;

// `lastIndex` and `lastOffset` change together: the offset is that of the length byte of item
// `lastIndex` + 1. The starting pair 0 and 2 therefore means item 1 at offset 2, and after item 5
// is read the pair is 4 and the start of item 5.
struct ListCache {
    bool loaded = false;
    int16_t list = 0;
    Handle handle = nullptr;
    int16_t resFile = kTbResNoFile;
    int16_t lastIndex = 0;     // the item number of the last item read, minus 1
    int32_t lastOffset = kFirstItemOffset;
};

ListCache gCache;
int16_t gCommandList = kCommandListDefault;

// A stored count of 0x8000 or more turns negative here, so the callers' test `item >
// ListCount(data)` then rejects every item from 1 up.
int16_t ListCount(const uint8_t* data)
{
    return int16_t(uint16_t((data[0] << 8) | data[1]));
}

// Still the list's resource, with its data in memory? A handle freed with its file
// (or purged) is never read through.
bool CachedHandleUsable()
{
    Handle h = gCache.handle;
    // The order matters: the handle is dereferenced only after it is known to be valid, and a null
    // master pointer means its data is gone.
    if (h == nullptr || !TbHandleIsValid(h) || *h == nullptr)
        return false;
    int16_t id = 0;
    ResType type = 0;
    // A valid handle may by now belong to something else, so the resource type and id must still
    // match what the cache recorded.
    TbResourceGetInfo(h, &id, &type, nullptr);
    return TbResErrorGet() == noErr && type == kStringListType && id == gCache.list
        && TbHandleGetSize(h) >= kFirstItemOffset;
}

// A list that can't be loaded leaves a null handle, which `CachedHandleUsable` refuses, so the
// next request for it tries the load again instead of remembering the failure.
void LoadList(int16_t list)
{
    const int16_t current = TbResFileGetCurrent();
    if (gCache.loaded && gCache.list == list && gCache.resFile == current && CachedHandleUsable())
        return;
    gCache.loaded = true;
    gCache.list = list;
    gCache.handle = TbResourceGet(kStringListType, list);
    // A body too short for its count is treated as absent, so a non-null handle lets
    // `GetIndexedString` read the count without a check of its own.
    if (gCache.handle != nullptr && (*gCache.handle == nullptr || TbHandleGetSize(gCache.handle) < kFirstItemOffset))
        gCache.handle = nullptr;
    // The remembered position belongs to the previous body and would point into the middle of some
    // string in this one.
    gCache.lastIndex = 0;
    gCache.lastOffset = kFirstItemOffset;
    gCache.resFile = current;
}

// "MM", "DD" and "YY" in the system's date order, joined by its separator.
void BuildDateOrder(StringPtr out)
{
    Handle intl = gIndexedStringServices.IntlSettings ? gIndexedStringServices.IntlSettings()
                                                      : TbResourceGet(kIntlSettingsType, 0);
    // The separator at offset 9 is the last byte read, so at least 10 bytes are needed. Each early
    // return leaves `out` as the caller set it, which is empty.
    if (intl == nullptr || *intl == nullptr || TbHandleGetSize(intl) <= kIntlDateSeparatorOffset)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*intl);
    const uint8_t order = bytes[kIntlDateOrderOffset];
    const char separator = char(bytes[kIntlDateSeparatorOffset]);
    static const char* const kOrders[6][3] = {
        {"MM", "DD", "YY"}, {"DD", "MM", "YY"}, {"YY", "MM", "DD"},
        {"MM", "YY", "DD"}, {"DD", "YY", "MM"}, {"YY", "DD", "MM"},
    };
    if (order >= 6)
        return;
    // `n` is raised before each store, so byte 0 stays free for the length. Order 0 with the
    // separator '/' gives "MM/DD/YY" and a length of 8.
    uint8_t n = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out[++n] = uint8_t(separator);
        out[++n] = uint8_t(kOrders[order][i][0]);
        out[++n] = uint8_t(kOrders[order][i][1]);
    }
    out[0] = n;
}

// The item's length byte in a list body, walking from `offset` (where item `from` + 1
// starts); -1 when the body ends first.
int32_t SkipStrings(const uint8_t* data, int32_t size, int32_t offset, int32_t skip)
{
    // Each step adds the length byte and its characters: from offset 2, a string of 3 characters
    // leads to 2 + 1 + 3 = 6. The bound stops the walk before a length byte outside the body is
    // read.
    for (int32_t i = 0; i < skip && offset < size; ++i)
        offset += 1 + data[offset];
    // The item must fit whole, so callers can copy its characters without another size check.
    if (offset >= size || offset + 1 + data[offset] > size)
        return -1;
    return offset;
}

// A Pascal string of a 'STR#'-shaped body, cut to `max` characters; empty when there
// is no such item.
void ListItem(Handle list, int16_t item, uint8_t max, StringPtr out)
{
    // This walks from item 1 each time and leaves the list cache alone, since the list it gets is
    // not a 'STR#' list the cache knows.
    out[0] = 0;
    if (list == nullptr || *list == nullptr)
        return;
    const int32_t size = TbHandleGetSize(list);
    if (size < kFirstItemOffset || item < 1)
        return;
    const auto* data = reinterpret_cast<const uint8_t*>(*list);
    if (item > ListCount(data))
        return;
    const int32_t at = SkipStrings(data, size, kFirstItemOffset, item - 1);
    if (at < 0)
        return;
    const uint8_t n = data[at] < max ? data[at] : max;
    out[0] = n;
    std::memcpy(out + 1, data + at + 1, n);
}

}  // namespace

// The result is emptied first, so every early return below means "no such item" without further
// work.
void GetIndexedString(StringPtr out, int16_t list, int16_t item)
{
    out[0] = 0;
    if (list == kDateOrderList && gIndexedStringServices.DoubleByteScript()) {
        // Under a double-byte script items up to 3 come from the replacement list and item 4 is
        // built from the system settings; items from 5 up are still read from list 73.
        if (item <= 3) {
            list = kDoubleByteDateList;
        } else if (item == 4) {
            BuildDateOrder(out);
            return;
        }
    }
    LoadList(list);
    if (gCache.handle == nullptr) {
        TbStringListGetItem(out, list, item);
        return;
    }
    // Items below 1 are not asked for; they give nothing and leave the cache as it is.
    if (item < 1)
        return;
    const auto* data = reinterpret_cast<const uint8_t*>(*gCache.handle);
    const int32_t size = TbHandleGetSize(gCache.handle);
    if (item > ListCount(data))
        return;
    int32_t at;
    // Asking for the same item again skips 0 strings, and the next one skips 1. With item 5 read
    // last (`lastIndex` 4), item 6 skips 6 - 4 - 1 = 1, while item 4 has to start over from the
    // first string.
    if (gCache.lastIndex < item)
        at = SkipStrings(data, size, gCache.lastOffset, item - gCache.lastIndex - 1);
    else
        at = SkipStrings(data, size, kFirstItemOffset, item - 1);
    // A failed walk returns before the position is stored, so the cache keeps the last good one.
    if (at < 0)
        return;
    // The length byte is copied with the text, at most 256 bytes, which is why `out` must be a
    // full-size buffer.
    std::memcpy(out, data + at, size_t(data[at]) + 1);
    gCache.lastIndex = int16_t(item - 1);
    gCache.lastOffset = at;
}

int16_t CommandLanguageList()
{
    return gCommandList;
}

void SetCommandLanguageList(int16_t list)
{
    gCommandList = list;
}

void BooleanToText(bool flag, StringPtr out)
{
    GetIndexedString(out, gCommandList, flag ? kTrueWordItem : kFalseWordItem);
}

// Only the word for true is compared. Any other text, the word for false included, gives false, so
// the result can't tell a false value from an unknown word.
bool TextToBoolean(ConstStringPtr text, int16_t* flag)
{
    Str255 word;
    uint8_t cut[kWordMaxLength + 1];
    CopyPString(text, cut, int16_t(sizeof cut));
    GetIndexedString(word, gCommandList, kTrueWordItem);
    const int16_t order = gIndexedStringServices.ComparePStringsIntl
                              ? gIndexedStringServices.ComparePStringsIntl(cut, word, 1)
                              : ComparePStrings(cut, word);
    const bool result = order == 0;
    if (flag != nullptr)
        *flag = result ? 1 : 0;
    return result;
}

void PluginCommandName(StringPtr out, int16_t plugin, int16_t command)
{
    out[0] = 0;
    int16_t resFile = kTbResNoFile;
    int16_t listId = 0;
    if (!gIndexedStringServices.PluginEntry(plugin, resFile, listId))
        return;
    // The current file takes part in the list cache's key and in later resource searches, so it is
    // put back on both paths, whether or not the names were found.
    const int16_t saved = TbResFileGetCurrent();
    Handle names = nullptr;
    if (resFile != kTbResNoFile) {
        TbResFileSetCurrent(resFile);
        names = TbResourceGetFromCurrentFile(kCommandNameListType, listId);
    }
    // Reached when the plug-in names no file or its file lacks the list.
    if (names == nullptr)
        names = GetResourceChecked(kCommandNameListType, listId);
    TbResFileSetCurrent(saved);
    ListItem(names, command, kWordMaxLength, out);
}

void PrimeStringListCache()
{
    // The text itself is unwanted, but `GetIndexedString` needs a full buffer to write to.
    Str255 discard;
    GetIndexedString(discard, kPrimedStringList, 2);
}
