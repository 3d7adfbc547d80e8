// The database parameters.
#include "engine/database/DatabaseParameters.h"

#include "app/ProcessLaunch.h"
#include "app/VSecurityManager.h"
#include "engine/services/EngineServices.h"
#include "support/resources/ResourceData.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Packs four characters into a resource type with the first in the top byte, so "wprs" gives
// 0x77707273. The array length of 5 counts the terminator, so a literal of another length does not
// compile.
constexpr ResType Type(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

DatabaseParameterGlobals gGlobals;
DatabaseParameterServices gServices;
// Keyed by process serial number and table, so each process has its own values for the same table.
std::map<std::pair<uint32_t, int16_t>, TableParameters> gTables;
std::map<uint32_t, ProcessParameters> gProcesses;
int32_t gListItems[3] = {};
int16_t gCurrentItem = 1;
std::map<int16_t, int16_t> gTableFields;
std::map<int16_t, int32_t> gSequences;

// Without a current process record the key is 0, so callers in that state share one set of
// entries.
uint32_t ProcessKey()
{
    taskuser* record = CurrentTaskUser();
    return record ? record->serialNumber : 0;
}

void FillHolders();

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

// A 4-byte setting of the structure (or of the preferences file for id >= 0).
int32_t ReadLong(const char (&type)[5], int16_t id, int32_t fallback) { return ReadResourceLong(Type(type), id, fallback); }
void WriteLong(const char (&type)[5], int16_t id, int32_t v) { WriteResourceLong(Type(type), id, v); }

// 'webl' is kept as its bytes; they read as a little-endian value.
int32_t ReadBytesLE(const char (&type)[5], int16_t id, int32_t fallback)
{
    uint8_t b[4] = {};
    // A negative id makes the last argument true, the same split by id sign as for the 4-byte
    // settings. On a read error the partly filled buffer is ignored and the fallback returned.
    if (ReadResourceData(Type(type), id, b, 4, id < 0) != noErr)
        return fallback;
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteBytesLE(const char (&type)[5], int16_t id, int32_t v)
{
    // Splitting by shifts on the unsigned value fixes the byte order whatever the host's:
    // 0x01020304 is stored as 04 03 02 01.
    const uint32_t u = uint32_t(v);
    const uint8_t b[4] = { uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24) };
    WriteResourceData(Type(type), id, b, 4, id < 0);
}

} // namespace

DatabaseParameterGlobals& TheDatabaseParameterGlobals() { return gGlobals; }
DatabaseParameterServices& TheDatabaseParameterServices() { return gServices; }

// The map creates a default entry on first access, so even a read adds one. The reference stays
// valid while other entries are added.
TableParameters& TableParametersOf(int16_t table) { return gTables[{ ProcessKey(), table }]; }
ProcessParameters& CurrentProcessParameters() { return gProcesses[ProcessKey()]; }

// Each setting takes the low 7 bits of its own byte: 20, 50 and 100 pack to 0x643214. Larger
// values are cut by the mask, not limited, so limits must be applied first.
int32_t PackListSettings(int32_t first, int32_t second, int32_t third)
{
    return (first & 0x7F) | (second & 0x7F) << 8 | (third & 0x7F) << 16;
}

void UnpackListSettings(int32_t packed, int32_t& first, int32_t& second, int32_t& third)
{
    // The third is worked out before the second because it also caps it. 0x32647F unpacks to 20
    // (from 127), 50 (from 100, capped by the third) and 50.
    first = std::min(packed & 0x7F, 20);
    third = std::min((packed >> 16) & 0x7F, 100);
    second = std::min(std::min((packed >> 8) & 0x7F, 100), third);
}

// Returns the value from before the call, also when setting, so a caller can restore it later. The
// table matters only to selectors 1, 2, 3, 5, 15 and 31.
int32_t DatabaseParameter(int16_t table, int16_t selector, bool set, int32_t value, bool* unknown)
{
    if (unknown)
        *unknown = false;
    // Only this one entry is tested, yet filling replaces the whole set, so services installed
    // without it would be overwritten here.
    if (!gServices.ListItemSettings)
        FillHolders();
    int32_t before = 0;
    switch (selector) {
    case 1:
    case 3:
    case 5: {
        // Selectors 1, 3 and 5 map to counters 0, 1 and 2.
        int32_t& counter = TableParametersOf(table).counters[(selector - 1) / 2];
        before = counter;
        if (set)
            counter = Clamp(value, 0, 100000);
        break;
    }
    case 2: {
        uint8_t& flag = TableParametersOf(table).flag;
        before = flag;
        if (set)
            flag = value != 0 ? 1 : 0;
        break;
    }
    case 4:
        before = gGlobals.flag4;
        if (set)
            gGlobals.flag4 = value != 0 ? 1 : 0;
        break;
    case 6:
    case 7: {
        // Selector 6 uses id -1 and selector 7 uses id -2.
        const int16_t id = int16_t(-(selector - 5));
        before = ReadLong("wprs", id, selector == 6 ? 0 : 10);
        if (set)
            WriteLong("wprs", id, Clamp(value, 0, 32767));
        break;
    }
    case 8: {
        int16_t& mode = CurrentProcessParameters().mode;
        before = mode;
        // A mode outside 0 to 3 becomes 2 instead of the nearest limit.
        if (set)
            mode = value >= 0 && value <= 3 ? int16_t(value) : int16_t(2);
        break;
    }
    // A set request is ignored here without being reported as unknown.
    case 9:
        before = gGlobals.readOnlyValue9;
        break;
    case 10:
    case 11:
    case 12: {
        const int16_t item = int16_t(selector - 9);
        before = gServices.ListItemSettings(item);
        if (set) {
            // Unpacking and repacking applies the limits and drops stray bits before anything is
            // stored.
            int32_t a, b, c;
            UnpackListSettings(value, a, b, c);
            const int32_t packed = PackListSettings(a, b, c);
            gServices.SetListItemSettings(item, packed);
            // A change to the item in use must also reach the current settings; other items are
            // only stored.
            if (gServices.CurrentListItem() == item)
                gServices.SetCurrentSettings(packed);
        }
        break;
    }
    case 13:
    case 14:
        before = ReadLong("tim!", 0, 2);
        if (set) {
            // A negative value changes the calling process alone: -30 gives it 30 and leaves the
            // stored setting as it was. INT32_MIN has no positive counterpart, so it becomes
            // INT32_MAX. The result is still the stored setting.
            if (value >= 0)
                WriteLong("tim!", 0, value);
            else
                CurrentProcessParameters().ownTimeOut = value == INT32_MIN ? INT32_MAX : -value;
        }
        break;
    case 15:
        before = gServices.TablePropertyField(table);
        // Zero selects 80, the value the default holder also gives for a table never set.
        if (set)
            gServices.SetTablePropertyField(table, value == 0 ? int16_t(80) : int16_t(value));
        break;
    case 16:
        before = ReadBytesLE("webl", -1, 0);
        if (set)
            WriteBytesLE("webl", -1, value);
        break;
    case 17:
        before = ReadLong("cset", -1, 0);
        if (set)
            WriteLong("cset", -1, value);
        break;
    case 18:
        // Reads 0 until something is stored, although written values are at least 10.
        before = ReadLong("wprs", -3, 0);
        if (set)
            WriteLong("wprs", -3, Clamp(value, 10, 32000));
        break;
    case 19:
    case 20: {
        const int16_t id = selector == 19 ? -101 : -102;
        before = ReadLong("wprs", id, selector == 19 ? 0 : 10);
        if (set)
            WriteLong("wprs", id, before);
        break;
    }
    case 21:
        before = ReadLong("rmax", -101, 2147483647);
        if (set)
            WriteLong("rmax", -101, std::max(value, 100000));
        break;
    case 22:
        before = ReadLong("wcpt", -101, 80);
        if (set)
            WriteLong("wcpt", -101, value);
        break;
    case 23:
        before = ReadBytesLE("webl", -101, 0);
        if (set)
            WriteBytesLE("webl", -101, value);
        break;
    case 24:
        before = ReadLong("cset", -101, 0);
        if (set)
            WriteLong("cset", -101, value);
        break;
    case 25:
        before = ReadLong("wprs", -103, 0);
        if (set)
            WriteLong("wprs", -103, Clamp(value, 10, 32000));
        break;
    case 26:
        before = gGlobals.flag26;
        if (set)
            gGlobals.flag26 = value != 0 ? 1 : 0;
        break;
    case 27:
        before = ReadLong("rmax", -1, 2147483647);
        if (set) {
            // The limit in memory and the stored one get the same value, at least 100000.
            gGlobals.recordLimit = std::max(value, 100000);
            WriteLong("rmax", -1, gGlobals.recordLimit);
        }
        break;
    // Accepted but without effect: returns 0 and leaves the unknown flag false.
    case 28:
        break;
    case 29:
        before = ReadLong("wlog", -1, 0);
        if (set) {
            // Only exactly 1 switches this on; 2 or -1 stores 0.
            gGlobals.webLog = value == 1;
            WriteLong("wlog", -1, value == 1 ? 1 : 0);
        }
        break;
    case 30:
        before = ReadLong("wlog", -101, 0);
        if (set)
            WriteLong("wlog", -101, value == 1 ? 1 : 0);
        break;
    case 31:
        before = gServices.SequenceCounter(table);
        if (set) {
            gServices.SetSequenceCounter(table, value);
            gEngineDataFile.MarkTableChanged(table);
        }
        break;
    default:
        // Tells an unknown selector apart from a parameter whose value is 0.
        if (unknown)
            *unknown = true;
        return 0;
    }
    return before;
}

namespace {

void FillHolders()
{
    // Items 1 to 3 use slots 0 to 2; others read as 0, and the setter drops them.
    gServices.ListItemSettings = [](int16_t item) { return item >= 1 && item <= 3 ? gListItems[item - 1] : 0; };
    gServices.SetListItemSettings = [](int16_t item, int32_t packed) {
        if (item >= 1 && item <= 3)
            gListItems[item - 1] = packed;
    };
    gServices.CurrentListItem = [] { return gCurrentItem; };
    gServices.SetCurrentSettings = [](int32_t) {};
    gServices.TablePropertyField = [](int16_t table) -> int16_t {
        // Looked up with find so that reading adds no entry.
        auto it = gTableFields.find(table);
        return it == gTableFields.end() ? int16_t(80) : it->second;
    };
    gServices.SetTablePropertyField = [](int16_t table, int16_t v) { gTableFields[table] = v; };
    gServices.SequenceCounter = [](int16_t table) {
        auto it = gSequences.find(table);
        return it == gSequences.end() ? 0 : it->second;
    };
    gServices.SetSequenceCounter = [](int16_t table, int32_t v) { gSequences[table] = v; };
}

} // namespace

void InstallDatabaseParameters()
{
    // Replaces every service set in this table, so other implementations must be assigned after
    // this call.
    FillHolders();
    // The users' groups decide which records a process may load.
    gEngineLater.UserInGroup = [](int16_t group) { return UserInGroup(group, nullptr); };
}
