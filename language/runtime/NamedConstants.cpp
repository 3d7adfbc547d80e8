/*
 * Parses the "name:value:type" items of the constants resources into one variables table and
 * answers lookups against it. BuildConstantsTable drops the previous table, walks the resources
 * with ForEachItem, turns each item's tail into a value with ValueOf, and installs the finished
 * table for the interpreter. LookUpNamedConstant and ConstantSource then read the installed table,
 * while ConstantItemName goes back to the resource itself. The table must be built before lookups
 * can find a constant; until then they report undefined or false.
 */
#include "language/runtime/NamedConstants.h"

#include "language/runtime/Interpreter.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr ResType kConstantsType = MakeOSType('7', 'Q', 'K', '#');
// Numbers from here up may appear in several files (plug-ins bring their own).
constexpr int16_t kSharedNumbersFrom = 15000;
constexpr size_t kNameLimit = 80;
constexpr size_t kStringLimit = 80;

// Owned here; the interpreter holds only the pointer given to SetNamedConstantsTable, so the two
// must be changed together.
V7QVariables* gTable = nullptr;

// The items of a constants resource; the count is in host order (the toolbox layer
// turns it), and an item that would run past the data ends the list.
template <typename F>
void ForEachItem(Handle h, F f)
{
    int32_t size = TbHandleGetSize(h);
    if (size < 2 || !*h)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    uint16_t count;
    std::memcpy(&count, p, 2);
    int32_t at = 2;
    // Items number from 1, and the callback stops the walk by returning false.
    for (int16_t item = 1; item <= int32_t(count) && at < size; ++item) {
        uint8_t length = p[at];
        if (at + 1 + length > size)
            return;
        std::string text(reinterpret_cast<const char*>(p + at + 1), length);
        at += 1 + length;
        if (!f(item, text))
            return;
    }
}

LanguageValueRecord ValueOf(const std::string& rest)
{
    // `rest` is what follows the name's colon, so the next colon ends the value and one character
    // after it picks the type: "12:r" is the real 12. A value cannot hold a colon itself: "a:b:s"
    // gives the value "a" with the letter "b", hence the long 0.
    size_t colon = rest.find(':');
    std::string value = rest.substr(0, colon);
    char kind = colon == std::string::npos || colon + 1 >= rest.size() ? 'l' : char(std::tolower(rest[colon + 1]));
    switch (kind) {
    case 'r': {
        // Either separator is accepted: the first "." (else ",") becomes the
        // program's own, and the parse ignores the locale.
        size_t dot = value.find('.');
        if (dot == std::string::npos && (dot = value.find(',')) != std::string::npos)
            value[dot] = '.';
        const char* first = value.data();
        const char* last = first + value.size();
        // std::from_chars skips no blanks and refuses a leading "+", so both are stepped over
        // first.
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        if (first < last && *first == '+')
            ++first;
        double real = 0;
        // Text that is no number, or one out of range, becomes 0; characters after a valid number
        // are ignored.
        if (std::from_chars(first, last, real).ec != std::errc())
            real = 0;
        return MakeReal(real);
    }
    case 's': {
        uint8_t s[256];
        s[0] = uint8_t(std::min(value.size(), kStringLimit));
        std::memcpy(s + 1, value.data(), s[0]);
        return MakeAlpha(s);
    }
    case 't':
        return MakeText(value.data(), int32_t(std::min<size_t>(value.size(), 32000)));
    default: {
        // Unknown letters land here too. strtol gives 0 for text without digits, and the clamp
        // matters where long is wider than 32 bits.
        long n = std::strtol(value.c_str(), nullptr, 10);
        return MakeLong(int32_t(std::clamp<long>(n, INT32_MIN, INT32_MAX)));
    }
    }
}

// Writes a length byte and then the characters, so `out` needs limit + 1 bytes and the limit may
// not exceed 255.
void PutName(const std::string& name, size_t limit, uint8_t* out)
{
    out[0] = uint8_t(std::min(name.size(), limit));
    std::memcpy(out + 1, name.data(), out[0]);
}

// Length 5 is the marker byte plus two 16-bit numbers; a reference of length 7 carries two more
// bytes that the lookup does not read.
bool IsCodedReference(ConstStringPtr name) { return (name[0] == 5 || name[0] == 7) && name[1] == 2; }

}  // namespace

V7QVariables* BuildConstantsTable()
{
    ReleaseSharedVariables();
    gTable = new V7QVariables;
    std::set<int16_t> met;
    int16_t resources = TbResourceCount(kConstantsType);
    for (int16_t index = 1; index <= resources; ++index) {
        Handle h = TbResourceGetIndexed(kConstantsType, index);
        if (!h)
            continue;
        int16_t id = 0;
        ResType type;
        uint8_t resourceName[256];
        TbResourceGetInfo(h, &id, &type, resourceName);
        // Below the shared range the first resource met with a number wins and later ones are
        // skipped; from 15000 up all are read.
        if (id < kSharedNumbersFrom && !met.insert(id).second)
            continue;
        ForEachItem(h, [&](int16_t item, const std::string& text) {
            size_t colon = text.find(':');
            if (colon == std::string::npos || colon == 0)
                return true;
            uint8_t name[256];
            PutName(text.substr(0, colon), std::min(kNameLimit, size_t(kVariableNameMax)), name);
            LanguageValueRecord value = ValueOf(text.substr(colon + 1));
            // Resource 15000, item 3 packs to 0x3A980003; the 16-bit casts keep a sign from
            // spilling into the other half.
            uint32_t source = uint32_t(uint16_t(id)) << 16 | uint16_t(item);
            // A value the table did not accept is still ours to clear.
            if (!gTable->SetValue(name, &value, std::nullopt, source))
                ClearValue(value);
            return true;
        });
    }
    SetNamedConstantsTable(gTable);
    return gTable;
}

void ReleaseSharedVariables()
{
    // Uninstall before releasing, so that the interpreter is not left with a dangling pointer; a
    // table someone else installed stays in place.
    if (NamedConstantsTable() == gTable)
        SetNamedConstantsTable(nullptr);
    if (gTable)
        gTable->Release();
    gTable = nullptr;
}

bool ConstantItemName(int16_t id, int16_t item, StringPtr out)
{
    out[0] = 0;
    Handle h = TbResourceGet(kConstantsType, id);
    if (!h)
        return false;
    bool found = false;
    ForEachItem(h, [&](int16_t n, const std::string& text) {
        if (n != item)
            return true;
        // The limit of 255 means `out` must have room for 256 bytes.
        PutName(text.substr(0, text.find(':')), 255, out);
        found = true;
        return false;
    });
    return found;
}

void LookUpNamedConstant(ConstStringPtr name, LanguageValueRecord& out)
{
    out = MakeUndefined();
    V7QVariables* table = NamedConstantsTable();
    if (!table)
        return;
    uint8_t resolved[256];
    if (IsCodedReference(name)) {
        int16_t id, item;
        std::memcpy(&id, name + 2, 2);
        std::memcpy(&item, name + 4, 2);
        if (!ConstantItemName(id, item, resolved))
            return;
        // Cut to the table's name limit, since the resource may hold a longer name than the key it
        // was stored under.
        resolved[0] = uint8_t(std::min<size_t>(resolved[0], kVariableNameMax));
        name = resolved;
    }
    LanguageValueRecord shallow;
    // The caller gets its own duplicate, independent of the table's entry; a failed duplication
    // reads as undefined.
    if (table->GetValue(name, shallow) && !DuplicateValue(shallow, out))
        out = MakeUndefined();
}

bool ConstantSource(ConstStringPtr name, int16_t* id, int16_t* item)
{
    V7QVariables* table = NamedConstantsTable();
    Handle entry = table ? table->FindEntry(name) : nullptr;
    if (!entry)
        return false;
    // Undoes the packing of BuildConstantsTable; on a false return both outputs stay untouched.
    uint32_t source = EntryCounter(entry);
    *id = int16_t(source >> 16);
    *item = int16_t(source & 0xFFFF);
    return true;
}
