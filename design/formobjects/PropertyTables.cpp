/*
 * Reads the property tables, names and codes of the form editor from resources into one
 * function-local static and answers lookups from it. A load copies the bytes of each resource,
 * decodes them with bounds checks and fills the whole set at once; a release replaces the set with
 * an empty one. Lookups that call EnsurePropertyTables trigger the load themselves, so they can be
 * the first call made. Ids, kinds and list positions count from 1 here while the vectors count
 * from 0, hence the frequent "- 1". The synonym groups live in a separate static with its own
 * load. ObjectPropertyApplicability joins the tables with the object's own answer.
 */
#include "design/formobjects/PropertyTables.h"

#include "design/formobjects/EditableObject.h"

#include "framework/core/VArrayValue.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

// The property list's cached icons go with the tables (PropertyEditors.cpp).
void ReleasePropertyListIcons();

namespace {

constexpr int kKindCount = kLastPropertyTable - kFirstPropertyTable + 1;

// Everything one load produces, kept together so that a release can reset it with a single
// assignment. The name and code vectors of the dialects and of the sub-subtypes are parallel: the
// same index is the same entry.
struct PropertyTables {
    bool loaded = false;
    bool anyTable = false;  // some 'XPRO' was found
    std::unique_ptr<VArrayBoolean> kinds[kKindCount];
    std::unique_ptr<VArrayBoolean> subObjects[2];
    std::vector<std::string> kindNames;    // item k at index k - 1
    std::vector<std::string> subObjectNames;
    std::vector<std::string> dialectNames;
    std::vector<int32_t> dialectCodes;
    std::vector<std::string> subSubtypeNames;
    std::vector<int32_t> subSubtypeCodes;
};

PropertyTables& Tables()
{
    static PropertyTables tables;
    return tables;
}

// Resource bytes are big-endian whatever the machine. Each byte is widened to unsigned before its
// shift, so a top byte of 0x80 or more is well defined: FF FF FF FE gives -2.
int32_t BigLong(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

int16_t BigShort(const uint8_t* p) { return int16_t(uint16_t(p[0]) << 8 | p[1]); }

// A resource's bytes, empty when it is missing.
std::vector<uint8_t> ResourceBytes(ResType type, int16_t id)
{
    std::vector<uint8_t> bytes;
    Handle h = TbResourceGet(type, id);
    if (!h)
        return bytes;
    const int32_t size = TbResourceGetSize(h);
    // An empty resource ends up the same as a missing one. The bytes are copied before the
    // release, so callers never hold a pointer into the handle.
    if (size > 0 && *h)
        bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    TbResourceRelease(h);
    return bytes;
}

// One 'XPRO': the name and the ids. The count is bounded by the bytes there are.
struct PropertyList {
    bool present = false;
    std::string name;
    std::vector<int32_t> ids;
};

PropertyList ReadPropertyList(int16_t id)
{
    PropertyList list;
    const std::vector<uint8_t> b = ResourceBytes(kPropertyTableType, id);
    // The fixed part is a 32-byte name field and a 16-bit count; anything shorter counts as
    // missing, and present stays false.
    if (b.size() < 34)
        return list;
    list.present = true;
    uint8_t name[32] = { 0 };
    std::memcpy(name, b.data(), 32);
    // The field holds the length byte and at most 31 characters, so the length is cut to stay
    // inside the local copy.
    name[0] = std::min<uint8_t>(name[0], 31);
    list.name = ResolvePropertyName(name);
    int32_t count = BigShort(b.data() + 32);
    // A negative count becomes 0 and a large one stops at the whole longs that follow: a 43-byte
    // resource has (43 - 34) / 4 = 2 ids at most, whatever its count says.
    count = std::clamp<int32_t>(count, 0, int32_t((b.size() - 34) / 4));
    for (int32_t i = 0; i < count; ++i)
        list.ids.push_back(BigLong(b.data() + 34 + 4 * i));
    return list;
}

std::unique_ptr<VArrayBoolean> MakeTable(const std::vector<int32_t>& ids, int32_t size)
{
    auto table = std::make_unique<VArrayBoolean>(size);
    // Elements count from 1, so the id is used as the index directly. Ids outside 1 to size are
    // dropped, and a repeated id sets the same element again.
    for (int32_t id : ids)
        if (id >= 1 && id <= size)
            table->FromBoolean(true, id);
    return table;
}

} // namespace

std::string ResolvePropertyName(ConstStringPtr name)
{
    if (!name || name[0] == 0)
        return {};
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    if (text[0] != ':')
        return text;
    // ":list,item" or ":number"; anything else names nothing.
    const std::string rest = text.substr(1);
    const size_t comma = rest.find(',');
    auto number = [](const std::string& s, long* out) {
        // Six characters are enough for "-32768". The character test also lets "12-3" or "-"
        // through, but there strtol stops early and the check of end refuses them.
        if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789-") != std::string::npos)
            return false;
        char* end = nullptr;
        *out = std::strtol(s.c_str(), &end, 10);
        return *end == 0 && *out >= -32768 && *out <= 32767;
    };
    long list = 0, item = 0;
    uint8_t out[256] = { 0 };
    if (comma == std::string::npos) {
        if (!number(rest, &list))
            return {};
        const std::vector<uint8_t> b = ResourceBytes(MakeOSType('S', 'T', 'R', ' '), int16_t(list));
        if (b.empty())
            return {};
        // The length byte is not trusted beyond the resource: a length of 20 with only 8 bytes
        // after it gives 8 characters.
        const size_t n = std::min<size_t>(b[0], b.size() - 1);
        return std::string(reinterpret_cast<const char*>(b.data() + 1), n);
    }
    if (!number(rest.substr(0, comma), &list) || !number(rest.substr(comma + 1), &item))
        return {};
    // The buffer was zeroed, so its length byte reads 0, an empty name, if nothing is written to
    // it.
    GetIndexedString(out, int16_t(list), int16_t(item));
    return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
}

// Starts from an empty set, since the lists below are appended to and a second load would
// otherwise double them.
void LoadPropertyTables()
{
    ReleasePropertyTables();
    PropertyTables& t = Tables();
    t.kindNames.reserve(100);

    PropertyList lists[kKindCount];
    // The highest id of all kinds sets one common size, so the lists are all read before the first
    // table is made. With 600 as the highest id each kind's table has 600 elements; with none
    // above 521 it has 521.
    int32_t size = kLeastPropertyId;
    for (int k = 0; k < kKindCount; ++k) {
        lists[k] = ReadPropertyList(int16_t(kFirstPropertyTable + k));
        for (int32_t id : lists[k].ids)
            size = std::max(size, id);
    }
    for (int k = 0; k < kKindCount; ++k) {
        if (!lists[k].present)
            continue;
        t.kinds[k] = MakeTable(lists[k].ids, size);
        t.anyTable = true;
        if (k >= 1) {
            // Item k is kind k's name: kinds missing before it keep empty items.
            if (t.kindNames.size() < size_t(k))
                t.kindNames.resize(size_t(k));
            t.kindNames[size_t(k) - 1] = lists[k].name;
        }
    }
    for (int i = 0; i < 2; ++i) {
        const PropertyList list = ReadPropertyList(int16_t(kColumnPropertyTable + i));
        // Pushed even when the resource is missing, so that the header's name stays item 2.
        t.subObjectNames.push_back(list.name);
        if (list.present) {
            t.subObjects[i] = MakeTable(list.ids, kLeastPropertyId);
            t.anyTable = true;
        }
    }

    // The dialects: a code and a Pascal name each, up to the end of the resource.
    const std::vector<uint8_t> d = ResourceBytes(MakeOSType('X', 'D', 'L', 'N'), 128);
    std::vector<std::pair<std::string, int32_t>> dialects;
    for (size_t at = 0; at + 5 <= d.size();) {
        const int32_t code = BigLong(d.data() + at);
        const size_t n = d[at + 4];
        // The entry is 4 code bytes, a length byte and n characters, so a name of 6 takes 11
        // bytes. A name running past the end stops the reading and the entries before it are kept.
        if (at + 5 + n > d.size())
            break;
        dialects.emplace_back(std::string(reinterpret_cast<const char*>(d.data() + at + 5), n), code);
        at += 5 + n;
    }
    // Names and codes are sorted as pairs to stay matched. Equal names keep their resource order,
    // and the comparison is by byte value, which puts capitals before small letters.
    std::stable_sort(dialects.begin(), dialects.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Added after the sort, so it stays first whatever the other names are.
    t.dialectNames.push_back("<None>");
    t.dialectCodes.push_back(kNoDialectCode);
    for (const auto& [name, code] : dialects) {
        t.dialectNames.push_back(name);
        t.dialectCodes.push_back(code);
    }

    // The automatic actions, in the order listed; an entry cut short ends the list.
    const std::vector<uint8_t> a = ResourceBytes(kSubSubtypeTableType, kSubSubtypeTable);
    for (size_t at = 0; at + 5 <= a.size();) {
        const size_t n = a[at + 4];
        if (at + 5 + n > a.size())
            break;
        t.subSubtypeCodes.push_back(BigLong(a.data() + at));
        // The pointer is to the length byte, as the resolver expects a Pascal string; the check
        // above has made sure that all its characters are there.
        t.subSubtypeNames.push_back(ResolvePropertyName(a.data() + at + 4));
        at += 5 + n;
    }
    t.loaded = true;
}

// Destroys the tables, so pointers obtained from PropertyTableOf or SubObjectPropertyTable must
// not be kept across a release or a reload.
void ReleasePropertyTables()
{
    Tables() = PropertyTables {};
    ReleasePropertyListIcons();
}

bool PropertyTablesLoaded() { return Tables().loaded; }

void EnsurePropertyTables()
{
    // Tables built while no program resources were open are built again.
    if (!Tables().loaded || !Tables().anyTable)
        LoadPropertyTables();
}

const VArrayBoolean* PropertyTableOf(int16_t classKind)
{
    EnsurePropertyTables();
    if (classKind < 0 || classKind >= kKindCount)
        return nullptr;
    return Tables().kinds[classKind].get();
}

bool KindHasProperty(int16_t classKind, int32_t id)
{
    // The range is tested before the element is read; an id beyond the table simply is not listed.
    const VArrayBoolean* table = PropertyTableOf(classKind);
    return table && id >= 1 && id <= table->GetCount() && table->GetBoolean(id);
}

const VArrayBoolean* SubObjectPropertyTable(int which)
{
    EnsurePropertyTables();
    // Anything but 1 or 2 gives null, which SubObjectHasProperty turns into false.
    return which == 1 || which == 2 ? Tables().subObjects[which - 1].get() : nullptr;
}

bool SubObjectHasProperty(int which, int32_t id)
{
    EnsurePropertyTables();
    const VArrayBoolean* table = SubObjectPropertyTable(which);
    return table && id >= 1 && id <= table->GetCount() && table->GetBoolean(id);
}

const std::vector<std::string>& ClassKindNames()
{
    EnsurePropertyTables();
    return Tables().kindNames;
}
// This accessor and the two dialect ones below do not load anything; before a load they return
// empty lists.
const std::vector<std::string>& SubObjectTableNames() { return Tables().subObjectNames; }
const std::vector<std::string>& DialectNames() { return Tables().dialectNames; }
const std::vector<int32_t>& DialectCodes() { return Tables().dialectCodes; }

const std::vector<std::string>& SubSubtypeNames()
{
    EnsurePropertyTables();
    return Tables().subSubtypeNames;
}

const std::vector<int32_t>& SubSubtypeCodes()
{
    EnsurePropertyTables();
    return Tables().subSubtypeCodes;
}

// The first match counts when a code is repeated. With codes 10, 20, 30 the code 20 is at index 1
// and gives 2.
int32_t SubSubtypePosition(int32_t code)
{
    const std::vector<int32_t>& codes = SubSubtypeCodes();
    const auto at = std::find(codes.begin(), codes.end(), code);
    return at == codes.end() ? 0 : int32_t(at - codes.begin()) + 1;
}

std::string ClassKindName(int16_t classKind)
{
    // Kind 103 becomes item 43, at index 42. Zero, negative kinds and items past the end give an
    // empty name.
    const int item = classKind >= 100 ? classKind - 60 : classKind;
    const auto& names = ClassKindNames();
    return item >= 1 && size_t(item) <= names.size() ? names[size_t(item) - 1] : std::string();
}

std::vector<std::pair<int16_t, std::string>> ConversionChoices(int16_t classKind)
{
    static const std::vector<std::vector<int16_t>> families = {
        { 1, 2, 3, 9 }, { 5, 6 }, { 7, 8 }, { 12, 13 },
        { 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 }, { 25, 26, 37 },
        { 27, 28, 29, 30 }, { 32, 33, 34 },
    };
    std::vector<int16_t> family;
    for (const auto& f : families)
        if (std::find(f.begin(), f.end(), classKind) != f.end())
            family = f;
    if (classKind == 35 || classKind >= 100) {
        // The plug-in area with every plug-in kind whose name the list holds.
        family = { 35 };
        // With 42 names the loop adds 100, 101 and 102 (items 40 to 42); with fewer than 40 it
        // adds none and only 35 remains.
        for (int16_t k = 100; size_t(k - 60) <= ClassKindNames().size(); ++k)
            family.push_back(k);
    }
    std::vector<std::pair<int16_t, std::string>> choices;
    for (int16_t k : family) {
        std::string name = ClassKindName(k);
        if (!name.empty())
            choices.emplace_back(k, std::move(name));
    }
    return choices;
}

// Flattens the groups into one list. Resource number 5 holding 10 and 11 becomes 5, 10, 11, -1,
// each with state 3. Clearing first keeps a repeated load from doubling the groups.
void CSynonymProperties::Load()
{
    fEntries.clear();
    const ResType type = MakeOSType('X', 's', 'y', 'n');
    const int16_t count = TbResourceCount(type);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = TbResourceGetIndexed(type, i);
        if (!h)
            continue;
        int16_t number = 0;
        TbResourceGetInfo(h, &number, nullptr, nullptr);
        const int32_t size = TbResourceGetSize(h);
        fEntries.push_back({ number, 3 });
        // All longs, which the resource layer hands over in the machine's order.
        for (int32_t at = 0; *h && at + 4 <= size; at += 4) {
            int32_t id = 0;
            std::memcpy(&id, reinterpret_cast<const uint8_t*>(*h) + at, 4);
            fEntries.push_back({ id, 3 });
        }
        fEntries.push_back({ -1, 3 });
        TbResourceRelease(h);
    }
    fLoaded = true;
}

// Walks the flat list: the first entry after a -1 is the key and the ones up to the next -1 are
// its members. In 5, 10, 11, -1 the id 11 gives 5, while 5 itself is a key and is not matched. The
// first group holding the id wins.
int32_t CSynonymProperties::GroupOf(int32_t id) const
{
    int32_t key = 0;
    bool atKey = true;
    for (const Entry& e : fEntries) {
        if (e.id == -1) {
            atKey = true;
            continue;
        }
        if (atKey) {
            key = e.id;
            atKey = false;
        } else if (e.id == id) {
            return key;
        }
    }
    return 0;
}

CSynonymProperties& SynonymProperties()
{
    static CSynonymProperties synonyms;
    if (!synonyms.Loaded())
        synonyms.Load();
    return synonyms;
}

// The table is asked first, so the object's own answer can hide or disable a listed property but
// never add an unlisted one.
int32_t ObjectPropertyApplicability(const LayoutObject& object, int32_t id)
{
    EnsurePropertyTables();
    if (object.IsGridSubObject()) {
        if (!SubObjectHasProperty(object.GetSubObjectKind() == 1 ? 1 : 2, id))
            return 0;
    } else if (!KindHasProperty(object.GetClassKind(), id)) {
        return 0;
    }
    // The cast relies on IsEditable being true only for objects that are EditableObject.
    if (object.IsEditable())
        return static_cast<const EditableObject&>(object).IsPropertyApplicable(id);
    // A static object's appearance is its own (221), never its look's (517).
    if (id == 517)
        return 0;
    return 1;
}
