#include "engine/database/StructureConversion.h"

#include "app/VSecurityManager.h"
#include "engine/database/StructureCreation.h"
#include "engine/services/DataFileDialogServices.h"
#include "host/Settings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kConversionKey = "SOFTWARE\\7Q\\Conversion";
// The default of the setting: ten characters, as older structures kept it.
constexpr const char* kDefaultOlderUsersKey = "7Q-older-1";

constexpr ResType Type(const char (&s)[5])
{
    return (ResType(uint8_t(s[0])) << 24) | (ResType(uint8_t(s[1])) << 16) | (ResType(uint8_t(s[2])) << 8) |
           ResType(uint8_t(s[3]));
}

bool Exists(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    return h != nullptr && *h != nullptr;
}

std::vector<uint8_t> Bytes(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    if (h == nullptr || *h == nullptr)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

template <typename T>
std::vector<uint8_t> ValueBytes(T value)
{
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

template <typename T>
T ReadValue(ResType type, int16_t id, T fallback)
{
    std::vector<uint8_t> b = Bytes(type, id);
    if (b.size() < sizeof(T))
        return fallback;
    T v;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

} // namespace

std::string OlderUsersKey()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string key;
    if (store.GetString(kConversionKey, "OlderUsersKey", key) != SettingsStatus::Ok || key.empty())
        key = kDefaultOlderUsersKey;
    return key.substr(0, 255);
}

void UnscrambleOlderUsers(uint8_t* data, size_t length, const std::string& key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < length; ++i)
        data[i] ^= uint8_t(key[i % key.size()]);
}

std::vector<uint8_t> WidenMethodTable(const uint8_t* old, size_t length)
{
    const size_t count = length / kOldMethodEntryBytes;
    std::vector<uint8_t> out(count * kMethodEntryBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = old + i * kOldMethodEntryBytes;
        uint8_t* to = out.data() + i * kMethodEntryBytes;
        const uint8_t nameLength = std::min<uint8_t>(from[0], kOldTableNameBytes - 1);
        to[0] = nameLength;
        std::memcpy(to + 1, from + 1, nameLength);
        std::memcpy(to + 32, from + kOldTableNameBytes, kOldMethodEntryBytes - kOldTableNameBytes);
    }
    return out;
}

std::vector<uint8_t> WidenTableNames(const uint8_t* old, size_t length)
{
    const size_t count = length / kOldTableNameBytes;
    std::vector<uint8_t> out(count * kTableNameSize, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = old + i * kOldTableNameBytes;
        const uint8_t nameLength = std::min<uint8_t>(from[0], kOldTableNameBytes - 1);
        out[i * kTableNameSize] = nameLength;
        std::memcpy(out.data() + i * kTableNameSize + 1, from + 1, nameLength);
    }
    return out;
}

std::vector<uint8_t> RebuildStructureHeader(const uint8_t* old, size_t length)
{
    if (length < size_t(kPrefsHeaderSize))
        return {};
    int16_t tables = 0;
    std::memcpy(&tables, old, 2);
    if (tables < 0 || tables > kMaxStructureTables ||
        length < size_t(kPrefsHeaderSize) + size_t(tables) * kPrefsTableEntrySize)
        return {};
    const size_t size = size_t(kPrefsHeaderSize) + size_t(tables) * kPrefsTableEntrySize;
    std::vector<uint8_t> out(old, old + size);
    uint16_t flags = 0;
    std::memcpy(&flags, &out[2], 2);
    flags |= 0x20;
    std::memcpy(&out[2], &flags, 2);
    out[4] = uint8_t(kStructureFormat); // the format byte; +5 keeps the old version byte
    const int16_t check = 4444;
    std::memcpy(&out[10], &check, 2);
    const int16_t sixtyEight = 80;
    std::memcpy(&out[68], &sixtyEight, 2);
    return out;
}

int16_t ConvertStructureSettings()
{
    struct Setting {
        ResType type;
        int16_t id;
        std::vector<uint8_t> value;
        bool replace; // set whatever is there
    };
    const std::vector<uint8_t> toolBar = Exists(Type("TBar"), 128) ? Bytes(Type("TBar"), 128) : ValueBytes<int16_t>(1);
    const std::vector<Setting> settings = {
        { Type("WEDD"), -1, { 0 }, false },
        { Type("PRPG"), -1, { 0 }, false },
        { Type("SHCW"), -1, { 0 }, false },
        { Type("DICS"), -1, ValueBytes<int16_t>(0), false },
        { Type("SHDT"), 1, ValueBytes<int16_t>(0), false },
        { Type("TBar"), -128, toolBar, false },
        { Type("TBa2"), -128, toolBar, false },
        { Type("wsla"), -1, ValueBytes<int16_t>(1), true },
        { Type("wsla"), -101, ValueBytes<int16_t>(1), true },
        { Type("mem!"), -2, ValueBytes<int32_t>(ReadValue<int32_t>(Type("mem!"), -2, 104857600)), true },
        { Type("mem!"), -3, ValueBytes<int32_t>(ReadValue<int32_t>(Type("mem!"), -3, 16777216)), true },
        { Type("mem!"), -5, ValueBytes<int32_t>(134217728), true },
        { Type("mem!"), -6, ValueBytes<int32_t>(50), true },
        { Type("mem!"), -8, ValueBytes<int32_t>(1), true },
    };
    OSErr err = noErr;
    for (const Setting& s : settings) {
        if (!s.replace && Exists(s.type, s.id))
            continue;
        err = PseudoWriteResource(s.value.data(), int32_t(s.value.size()), s.type, s.id, 0);
        if (err != noErr)
            break;
    }
    // The users: from the older scrambling to the program's own form.
    if (err == noErr) {
        for (int16_t set : { int16_t(0), int16_t(1) }) {
            std::vector<uint8_t> users = Bytes(kUsersType, set);
            if (users.empty())
                continue;
            UnscrambleOlderUsers(users.data(), users.size(), OlderUsersKey());
            ObfuscateUsers(users.data(), users.size());
            err = PseudoWriteResource(users.data(), int32_t(users.size()), kUsersType, set, 0);
            if (err != noErr)
                break;
        }
    }
    if (err != noErr) {
        gDataFileDialogs.Report(1012, 26, "");
        return int16_t(err);
    }
    return noErr;
}
