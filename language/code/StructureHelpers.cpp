#include "language/code/StructureHelpers.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Subtables nest a few levels; a damaged structure whose subtables lead back to
// themselves must not send the walk round for ever.
constexpr int kSubtableDepthLimit = 32;
constexpr int16_t kCodeNamesList = 852;
constexpr int16_t kBytesSuffixItem = 30;
constexpr int16_t kUnitsSuffixItem = 31;

bool Contains(Handle definition, Handle subtable, int depth)
{
    if (definition == nullptr || depth > kSubtableDepthLimit)
        return false;
    const int16_t n = FieldArrayCount(definition);
    for (int16_t f = 1; f <= n; ++f) {
        Handle inner = FieldArraySubtable(definition, f);
        if (inner == nullptr || inner == definition)
            continue;
        if (inner == subtable || Contains(inner, subtable, depth + 1))
            return true;
    }
    return false;
}

// The commands a display may evaluate: ranges of command numbers, both ends included.
constexpr int16_t kListedCommands[][2] = {
    { 7, 25 },    { 29, 37 },   { 76, 76 },   { 82, 83 },   { 90, 91 },   { 94, 95 },   { 98, 102 },
    { 112, 114 }, { 147, 147 }, { 152, 152 }, { 178, 180 }, { 182, 182 }, { 187, 188 }, { 191, 191 },
    { 195, 195 }, { 198, 199 }, { 214, 215 }, { 230, 230 }, { 246, 246 }, { 252, 257 }, { 259, 259 },
    { 273, 276 }, { 278, 278 }, { 294, 295 }, { 304, 304 }, { 308, 308 }, { 314, 315 }, { 322, 322 },
    { 327, 328 }, { 330, 330 }, { 335, 335 }, { 338, 338 }, { 342, 343 }, { 346, 347 }, { 356, 356 },
    { 360, 360 }, { 362, 363 }, { 369, 369 }, { 372, 372 }, { 379, 380 }, { 388, 388 }, { 390, 390 },
    { 393, 393 }, { 397, 398 }, { 400, 400 }, { 404, 405 }, { 422, 422 }, { 424, 424 }, { 426, 426 },
    { 428, 428 }, { 430, 430 }, { 437, 437 }, { 440, 441 }, { 445, 447 }, { 449, 450 }, { 458, 459 },
    { 461, 464 }, { 470, 470 }, { 476, 476 }, { 479, 479 }, { 481, 481 }, { 483, 486 }, { 488, 495 },
    { 538, 539 }, { 543, 547 }, { 562, 563 }, { 605, 605 }, { 608, 608 }, { 616, 616 }, { 621, 621 },
    { 627, 627 }, { 629, 629 }, { 633, 633 },
};

bool Listed(int16_t command)
{
    for (const auto& r : kListedCommands)
        if (command >= r[0] && command <= r[1])
            return true;
    return false;
}

int16_t CommandNumber(const uint8_t* token)
{
    int16_t n;
    std::memcpy(&n, token + 2, 2);
    return n;
}

} // namespace

Handle FindOwningTable(Handle definition)
{
    if (definition == nullptr)
        return nullptr;
    for (const TableEntry& entry : TableEntries())
        if (entry.fieldArray == definition)
            return definition;
    for (const TableEntry& entry : TableEntries())
        if (Contains(entry.fieldArray, definition, 0))
            return entry.fieldArray;
    return nullptr;
}

int16_t OwningTableNumber(Handle definition)
{
    Handle owner = FindOwningTable(definition);
    const auto& tables = TableEntries();
    for (size_t i = 0; owner != nullptr && i < tables.size(); ++i)
        if (tables[i].fieldArray == owner)
            return int16_t(i + 1);
    return 0;
}

bool ContainsSubtable(Handle definition, Handle subtable)
{
    return subtable != nullptr && Contains(definition, subtable, 0);
}

int32_t CountRelatedFields(Handle definition)
{
    int32_t n = 0;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        const uint8_t type = d[kFdType];
        if (type == kFieldPicture || type == kFieldSubtable || type == kFieldBlob)
            continue;
        int16_t table, field, flagWord;
        std::memcpy(&table, d + kFdRelatedTable, 2);
        std::memcpy(&field, d + kFdRelatedField, 2);
        std::memcpy(&flagWord, d + kFdNoRelatedSave, 2);
        if (table != 0 && field != 0 && flagWord == 0)
            ++n;
    }
    return n;
}

std::string FieldName(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr || field < 0)
        return std::string();
    const uint8_t* d = FieldDescriptorAt(entry->fieldArray, field);
    if (d == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
}

void LockHandleSaveState(HandleLockGuard* guard, Handle h)
{
    guard->handle = h;
    if (h != nullptr) {
        guard->state = TbHandleGetState(h);
        TbHandleLock(h);
    }
}

void RestoreHandleState(HandleLockGuard* guard)
{
    if (guard->handle != nullptr)
        TbHandleSetState(guard->handle, guard->state);
}

bool TestBitLsb(const uint8_t* buffer, int32_t n) { return (buffer[n / 8] >> (n % 8) & 1) != 0; }
void SetBitLsb(uint8_t* buffer, int32_t n) { buffer[n / 8] |= uint8_t(1u << (n % 8)); }
void ClearBitLsb(uint8_t* buffer, int32_t n) { buffer[n / 8] &= uint8_t(~(1u << (n % 8))); }

bool LineUsesOnlyListedCommands(Handle line)
{
    if (line == nullptr)
        return true;
    int16_t position = 0;
    const uint8_t* token = nullptr;
    const int16_t length = LineTokenLength(line);
    while (position < length) {
        int16_t before = position;
        uint8_t kind = PeekLineToken(line, &token, &position);
        if (position <= before)
            break;
        switch (kind) {
        case kTokAssign:
        case kTokMethodCall:
        case kTokExternalCall:
        case kTokWhile:
        case kTokEndWhile:
        case kTokIf:
        case kTokElse:
        case kTokEndIf:
        case kTokCase:
        case kTokCaseBranch:
        case kTokEndCase:
        case kTokFor:
        case kTokEndFor:
        case kTokRepeat:
        case kTokUntil:
        case 10:
            return false;
        case kTokCommand:
            if (!Listed(CommandNumber(token)))
                return false;
            break;
        default:
            if (kind >= 37)
                return false;
            break;
        }
    }
    return true;
}

bool LineContainsCommand(Handle line, int16_t command, bool* noCommand)
{
    bool anyCommand = false;
    bool found = false;
    if (line != nullptr) {
        int16_t position = 0;
        const uint8_t* token = nullptr;
        const int16_t length = LineTokenLength(line);
        while (position < length && !found) {
            int16_t before = position;
            uint8_t kind = PeekLineToken(line, &token, &position);
            if (position <= before)
                break;
            if (kind == kTokCommand) {
                anyCommand = true;
                found = CommandNumber(token) == command;
            }
        }
    }
    if (noCommand)
        *noCommand = !anyCommand;
    return found;
}

Handle TokeniseTextForTable(int16_t table, const uint8_t* text, int32_t length)
{
    Handle line = NewTokenLine();
    if (line == nullptr)
        return nullptr;
    const TableEntry* entry = TableEntryOf(table);
    TokeniseBytes(entry ? entry->fieldArray : nullptr, line, text, std::max(0, length), false);
    return line;
}

std::vector<Handle> TokeniseLines(int16_t table, const uint8_t* text, int32_t length)
{
    std::vector<Handle> lines;
    const TableEntry* entry = TableEntryOf(table);
    Handle fields = entry ? entry->fieldArray : nullptr;
    int32_t start = 0;
    length = std::max(0, length);
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\r')
            continue;
        Handle line = NewTokenLine();
        if (line == nullptr)
            break;
        TokeniseBytes(fields, line, text + start, i - start, true);
        lines.push_back(line);
        start = i + 1;
    }
    return lines;
}

Handle PackMethodLines(std::vector<Handle>& lines, bool freeLines)
{
    MethodCode code;
    code.head = TbRect{ 80, 40, 400, 400 };
    code.count = int16_t(-int32_t(lines.size()));
    Handle list = TbHandleNew(int32_t(4 * lines.size()));
    if (list == nullptr)
        return nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        uint32_t v = TbHandleTo32(lines[i]);
        std::memcpy(*list + 4 * i, &v, 4);
    }
    code.lines = list;
    Handle packed = StoredMethodCode(code, false);
    TbHandleDispose(list);
    if (freeLines) {
        for (Handle line : lines)
            if (line)
                TbHandleDispose(line);
        lines.clear();
        NoteMethodCodeChanged();
    }
    return packed;
}

int32_t ParseNumber(ConstStringPtr text)
{
    const int32_t n = text[0];
    int32_t i = 1;
    bool negative = false;
    while (i <= n && text[i] == ' ')
        ++i;
    if (i <= n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    if (i + 1 <= n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i <= n; ++i) {
            uint8_t c = text[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                              : -1;
            if (digit < 0)
                break;
            value = (value << 4 | digit) & 0xFFFFFFFFll;
        }
        int32_t v = int32_t(uint32_t(value));
        return negative ? -v : v;
    }
    for (; i <= n && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string SizeToText(int32_t bytes)
{
    const bool units = bytes >= 10240;
    Str255 suffix = { 0 };
    GetIndexedString(suffix, kCodeNamesList, units ? kUnitsSuffixItem : kBytesSuffixItem);
    return std::to_string(units ? bytes / 1024 : bytes) + std::string(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
}

int32_t Percentage(int32_t part, int32_t whole)
{
    return whole == 0 ? 0 : int32_t(int64_t(part) * 100 / whole);
}
