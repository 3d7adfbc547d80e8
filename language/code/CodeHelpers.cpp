/*
 * Answers small lookups about screens and form objects and gives the results as Pascal strings, a
 * length byte followed by the characters. Names are first put together as std::string; SetText
 * then cuts them to the caller's limit and writes the length. Form objects are read as raw byte
 * records whose kind byte decides which other offsets have a meaning, so the kind is tested first.
 * InstallObjectNames puts a fixed form of the object naming into gMethodCodeServices.
 */
#include "language/code/CodeHelpers.h"

#include "language/code/CodeDescriptors.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/services/MethodCodeServices.h"
#include "language/services/PrintServices.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kScreenEntrySize = 68;
constexpr int32_t kScreenTolerance = 5;

// `out` needs room for the length byte and `maximum` characters. The clamp keeps the count within
// one byte: a limit of -3 gives an empty string, one of 400 at most 255 characters.
void SetText(StringPtr out, const std::string& s, int32_t maximum = 255)
{
    const size_t n = std::min<size_t>(s.size(), size_t(std::clamp<int32_t>(maximum, 0, 255)));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string Item(int16_t list, int16_t item)
{
    uint8_t p[256];
    TbStringListGetItem(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

constexpr int32_t kObjectKind = 8;
constexpr int32_t kObjectField = 64;
constexpr int32_t kObjectFieldTable = 67;
constexpr int32_t kObjectListBoxName = 58;
constexpr int32_t kObjectActiveName = 144;
enum : uint8_t { kObjectKindField = 1, kObjectKindActive = 9, kObjectKindListBox = 22 };

// Copies two bytes in host order, whatever the alignment of `p`; the 'SCD#' words go through
// TbReadBE16 instead.
int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::string Pascal(const uint8_t* p, uint8_t most)
{
    return std::string(reinterpret_cast<const char*>(p + 1), std::min(p[0], most));
}

} // namespace

void FindScreenName(int16_t first, int16_t second, StringPtr out, int16_t maximum)
{
    Handle list = TbResourceGet("SCD#"_os, kScreenSizesResource);
    if (list && *list && TbHandleGetSize(list) >= 2) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*list);
        const int32_t size = TbHandleGetSize(list);
        const int32_t count = int16_t(TbReadBE16(p));
        // An entry must lie wholly inside the handle: with 138 bytes, entries 0 and 1 are read (2
        // + 2 * 68 = 138) even if the count says 5. A negative count runs no pass.
        for (int32_t i = 0; i < count && 2 + (i + 1) * kScreenEntrySize <= size; ++i) {
            const uint8_t* e = p + 2 + i * kScreenEntrySize;
            const int32_t atSecond = int16_t(TbReadBE16(e + 64));
            const int32_t atFirst = int16_t(TbReadBE16(e + 66));
            if (std::abs(atFirst - first) <= kScreenTolerance && std::abs(atSecond - second) <= kScreenTolerance) {
                SetText(out, std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 63)),
                        maximum);
                return;
            }
        }
    }
    SetText(out, Item(kListCodeNames, kItemOtherScreen), maximum);
}

void AbortPrintingUnlessBusy()
{
    PrintServices& s = ThePrintServices();
    if (!s.PrintingBusy())
        s.AbortPrintJob();
}

int16_t GetObjectMethodNumber(const uint8_t* object)
{
    if (object == nullptr)
        return 0;
    switch (object[kObjectKind]) {
    case kObjectKindField: return Word(object + 80);
    case kObjectKindActive: return Word(object + 86);
    case kObjectKindListBox: return Word(object + 92);
    default: return 0;
    }
}

void GetObjectName(Handle table, const uint8_t* object, StringPtr out, int16_t maximum)
{
    std::string name;
    if (object != nullptr) {
        switch (object[kObjectKind]) {
        case kObjectKindActive: name = Pascal(object + kObjectActiveName, 31); break;
        case kObjectKindListBox: name = Pascal(object + kObjectListBoxName, 31); break;
        case kObjectKindField: {
            // A single byte, so the object itself can name tables 1 .. 255; 0 leaves the choice to
            // the form's table.
            int16_t owner = object[kObjectFieldTable];
            if (owner == 0)
                owner = OwningTableNumber(table);
            uint8_t tableName[256], open[256], close[256];
            CodeTableName(owner, tableName);
            PunctuationText(kPunctOpenBracket, open);
            PunctuationText(kPunctCloseBracket, close);
            name = Pascal(open, 255) + Pascal(tableName, 255) + Pascal(close, 255) +
                   FieldName(owner, Word(object + kObjectField));
            break;
        }
        default: break;
        }
    }
    SetText(out, name, maximum);
}

void InstallObjectNames()
{
    // No form table is known here, so a field object with table byte 0 is resolved through
    // OwningTableNumber(nullptr). With the limit of 63 the caller's buffer needs 64 bytes.
    gMethodCodeServices.GetObjectName = [](const uint8_t* object, StringPtr out) {
        GetObjectName(nullptr, object, out, 63);
    };
}
