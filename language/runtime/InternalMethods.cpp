/*
 * Finds built-in methods by name and parses their code from resources on demand. The method table
 * is read once into a sorted list, and a lookup searches that list first, then falls back to a
 * code resource bearing the name itself. Code from either route is kept for later lookups until
 * ForgetInternalMethods releases it.
 */
#include "language/runtime/InternalMethods.h"

#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr ResType kMethodTableType = MakeOSType('T', 'P', '7', 'Q');
constexpr ResType kCodeType = MakeOSType('C', 'C', '7', 'Q');
constexpr int32_t kEntrySize = 44;

struct InternalMethod {
    uint8_t name[32] = {};
    int16_t resource = 0;
    int32_t lineCount = 0;
    bool tried = false;   // the code was asked for once
    MethodCode code;      // lines null when it could not be loaded
};

std::vector<InternalMethod> gList;
bool gBuilt = false;
// Code resources reached by their own name, by number.
std::map<int16_t, MethodCode> gByName;

// A comparison result of 2 means that the first name sorts before the second, and 0 that they are
// equal.
bool Less(const InternalMethod& a, const InternalMethod& b) { return CompareObjectNames(a.name, b.name) == 2; }

void Build()
{
    if (gBuilt)
        return;
    // Set before the resource is fetched, so a missing table is not asked for again until
    // ForgetInternalMethods resets the flag.
    gBuilt = true;
    Handle h = TbResourceGet(kMethodTableType, 0);
    if (!h || !*h)
        return;
    // The division drops an incomplete last entry: 100 bytes give 2 entries and 12 ignored bytes.
    int32_t count = TbHandleGetSize(h) / kEntrySize;
    gList.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*h) + i * kEntrySize;
        InternalMethod m;
        // The length is capped at 31 to fit the 32-byte name field; the resource number follows at
        // offset 32.
        m.name[0] = std::min<uint8_t>(e[0], 31);
        std::memcpy(m.name + 1, e + 1, m.name[0]);
        if (m.name[0] == 0)
            continue;
        std::memcpy(&m.resource, e + 32, 2);
        gList.push_back(m);
    }
    // Stable, so among equal names the one first in the table is the one lower_bound finds.
    std::stable_sort(gList.begin(), gList.end(), Less);
}

bool Load(Handle h, MethodCode* code)
{
    if (!h || !*h)
        return false;
    return ParseMethodCode(*h, TbHandleGetSize(h), code) == noErr && code->lines;
}

}  // namespace

bool FindInternalMethod(ConstStringPtr name, MethodCode* code, int16_t* resource)
{
    Build();
    uint8_t key[32];
    key[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(key + 1, name + 1, key[0]);
    InternalMethod probe;
    std::memcpy(probe.name, key, sizeof key);
    auto it = std::lower_bound(gList.begin(), gList.end(), probe, Less);
    if (it != gList.end() && CompareObjectNames(key, it->name) == 0) {
        // Loading is tried once per entry. After a failure the method still counts as found, so
        // callers must check the code's lines for null.
        if (!it->tried) {
            it->tried = true;
            if (Load(TbResourceGet(kCodeType, it->resource), &it->code))
                it->lineCount = MethodLineCount(it->code);
        }
        *resource = it->resource;
        *code = it->code;
        return true;
    }
    Handle h = TbResourceGetByName(kCodeType, key);
    if (!h)
        return false;
    int16_t id = 0;
    ResType type;
    uint8_t resourceName[256];
    TbResourceGetInfo(h, &id, &type, resourceName);
    auto loaded = gByName.find(id);
    if (loaded == gByName.end()) {
        MethodCode parsed;
        // A failed parse is not stored, so the next lookup by this name tries again.
        if (!Load(h, &parsed))
            return false;
        loaded = gByName.emplace(id, parsed).first;
    }
    *resource = id;
    *code = loaded->second;
    return true;
}

int32_t InternalMethodCount()
{
    // Building first makes the count right even before any lookup; nameless entries and methods
    // reached by resource name are not counted.
    Build();
    return int32_t(gList.size());
}

void ForgetInternalMethods()
{
    for (InternalMethod& m : gList)
        DisposeMethodCode(&m.code);
    gList.clear();
    for (auto& [id, code] : gByName)
        DisposeMethodCode(&code);
    gByName.clear();
    // Lets the next lookup or count read the method table again.
    gBuilt = false;
}
