// The in-process scrap. Items keep the order they were put in; an item's offset
// counts a 4-byte type and 4-byte length before each item's bytes, which are padded
// to an even length, the way the layer's scrap lays them out.
#include "toolbox/Scrap.h"

#include "toolbox/Memory.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct ScrapItem {
    ResType type;
    std::vector<uint8_t> bytes;
};

constexpr int64_t kItemHeaderSize = 8;
// Offsets are 32-bit, so the whole scrap must stay below 2 GB.
constexpr int64_t kScrapLimit = INT32_MAX;

std::mutex sMutex;
std::vector<ScrapItem> sItems;
uint16_t sChangeCount = 0;
TbScrapBridge sBridge = nullptr;
bool sInBridge = false; // a bridge calling the scrap is not asked again

OSErr PutLocally(int32_t length, ResType type, const void* bytes);

int64_t ItemSpan(int64_t length) { return kItemHeaderSize + length + (length & 1); }

int64_t ScrapSize()
{
    int64_t size = 0;
    for (const ScrapItem& item : sItems)
        size += ItemSpan(int64_t(item.bytes.size()));
    return size;
}

// Asks the bridge for the host's item; another program's data replaces the scrap.
void TakeFromHost(ResType type)
{
    if (sBridge == nullptr || sInBridge)
        return;
    Handle data = TbHandleNew(0);
    if (data == nullptr)
        return;
    int32_t length = 0;
    sInBridge = true;
    const int32_t answer = sBridge(kTbScrapBridgeRead, type, data, &length);
    sInBridge = false;
    if (answer == 1 && length >= 0 && TbHandleGetSize(data) >= length) {
        std::lock_guard lock(sMutex);
        try {
            const uint8_t* p = length > 0 ? reinterpret_cast<const uint8_t*>(*data) : nullptr;
            std::vector<ScrapItem> items;
            items.push_back(ScrapItem { type, p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>() });
            sItems.swap(items);
            sChangeCount = uint16_t(sChangeCount + 1);
        } catch (const std::bad_alloc&) {
        }
    }
    TbHandleDispose(data);
}

} // namespace

TbScrapBridge TbScrapSetBridge(TbScrapBridge bridge)
{
    TbScrapBridge previous = sBridge;
    sBridge = bridge;
    return previous;
}

int32_t TbScrapGet(Handle h, ResType type, int32_t* offset)
{
    TakeFromHost(type);
    std::lock_guard lock(sMutex);
    if (offset != nullptr)
        *offset = 0;
    int64_t position = 0;
    for (const ScrapItem& item : sItems) {
        const int64_t length = int64_t(item.bytes.size());
        if (item.type != type) {
            position += ItemSpan(length);
            continue;
        }
        if (h != nullptr) {
            if (!TbHandleIsValid(h))
                return nilHandleErr;
            TbHandleSetSize(h, int32_t(length));
            if (TbHandleGetSize(h) != length || (length > 0 && *h == nullptr))
                return memFullErr;
            if (length > 0)
                std::memcpy(*h, item.bytes.data(), size_t(length));
        }
        if (offset != nullptr)
            *offset = int32_t(position + kItemHeaderSize);
        return int32_t(length);
    }
    return noTypeErr;
}

OSErr TbScrapPut(int32_t length, ResType type, const void* bytes)
{
    const OSErr err = PutLocally(length, type, bytes);
    if (err != noErr || sBridge == nullptr || sInBridge)
        return err;
    // The bridge gets its own copy: it may convert it in place.
    Handle data = TbHandleNew(length);
    if (data == nullptr)
        return noErr;
    if (length > 0)
        std::memcpy(*data, bytes, size_t(length));
    int32_t count = length;
    sInBridge = true;
    sBridge(kTbScrapBridgeWrite, type, data, &count);
    sInBridge = false;
    TbHandleDispose(data);
    return noErr;
}

namespace {

OSErr PutLocally(int32_t length, ResType type, const void* bytes)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return paramErr;
    std::lock_guard lock(sMutex);
    int64_t size = ScrapSize();
    size_t existing = sItems.size();
    for (size_t i = 0; i < sItems.size(); ++i)
        if (sItems[i].type == type) {
            existing = i;
            size -= ItemSpan(int64_t(sItems[i].bytes.size()));
            break;
        }
    if (size + ItemSpan(length) > kScrapLimit)
        return memFullErr;
    try {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        ScrapItem item { type, length > 0 ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>() };
        sItems.reserve(sItems.size() + 1);
        if (existing < sItems.size())
            sItems.erase(sItems.begin() + std::ptrdiff_t(existing));
        sItems.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

} // namespace

void TbScrapClear()
{
    std::lock_guard lock(sMutex);
    sItems.clear();
    sChangeCount = uint16_t(sChangeCount + 1);
}

int16_t TbScrapInfo()
{
    std::lock_guard lock(sMutex);
    return int16_t(sChangeCount);
}
