#include "language/code/StructureHelpers.h"

#include "engine/records/CurrentRecord.h"
#include "framework/files/VStream.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/code/TokensToText.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "support/resources/FormResources.h"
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

// --- Tokens, references and values as display text ------------------------------------

namespace {

void PutText(const std::string& text, StringPtr out, int16_t maximum)
{
    const size_t n = std::min<size_t>(text.size(), size_t(std::clamp<int16_t>(maximum, 0, 255)));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string Punctuation(int16_t item)
{
    uint8_t s[256];
    PunctuationText(item, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string ListItem(int16_t list, int16_t item)
{
    uint8_t s[256];
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

constexpr int16_t kTypeNamesList = 22;
// A table's form list: a count, then from byte 6 records of 270 bytes, the id at 32.
constexpr int32_t kFormListHead = 6;
constexpr int32_t kFormListEntrySize = 270;
constexpr int32_t kFormEntryId = 32;
// A block shorter than its size says.
constexpr OSErr kDamagedCodeBlock = eofErr;
constexpr int16_t kCommandWordsList = 8;
constexpr int16_t kPointerNameItem = 11;

} // namespace

void TokenToText(int16_t table, const uint8_t* token, StringPtr out, int16_t maximum, int16_t* routineKind,
                 int16_t* styleClass)
{
    int16_t routine = 0, style = 0;
    std::string text;
    if (token != nullptr) {
        TokenToText(token, TableFieldArrayOf(table), false, false, text, &style);
        const uint8_t kind = token[0];
        if (kind == kTokCommand || (kind >= kTokWhile && kind <= kTokEndCase) ||
            (kind >= kTokFor && kind <= kTokUntil) || kind > kTokLastKind)
            routine = 1;
        else if (kind == kTokMethodCall)
            routine = 2;
        else if (kind == kTokExternalCall)
            routine = 3;
        else if (kind == kTokNamedConstant)
            routine = 4;
        if (kind == kTokField && style == kStyleTable)
            text.clear(); // a table or field the structure does not have
    }
    PutText(text, out, maximum);
    if (routineKind)
        *routineKind = routine;
    if (styleClass)
        *styleClass = style;
}

void FieldReferenceToText(const LanguageValue& operand, StringPtr out, int16_t maximum)
{
    std::string text;
    if (IsFieldOperand(operand)) {
        FieldPath path;
        path.field = OperandField(operand);
        path.table = OperandTable(operand);
        path.stepCount = std::clamp<int16_t>(operand.Get<int16_t>(6), 0, 2);
        for (int16_t i = 0; i < path.stepCount; ++i)
            path.steps[i] = operand.Get<int16_t>(8 + 2 * i);
        int16_t field = path.field;
        if (Handle structure = ResolveFieldReference(path, &field)) {
            uint8_t s[256];
            FieldPathName(structure, field, s);
            text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
        }
    } else if (IsVariableOperand(operand)) {
        const VariableRef& ref = OperandVariable(operand);
        if (ref.scope == kScopeLocal)
            text = Punctuation(kPunctLocal);
        else if (ref.scope == kScopeInterprocess)
            text = Punctuation(kPunctInterprocess);
        text.append(reinterpret_cast<const char*>(ref.name + 1), std::min<size_t>(ref.name[0], 31));
        if (ref.elementIndex != -1)
            text += Punctuation(kPunctOpenBrace) + std::to_string(ref.elementIndex) + Punctuation(kPunctCloseBrace);
    }
    PutText(text, out, maximum);
}

void ValueTypeName(uint8_t type, int32_t element, StringPtr out, int16_t maximum)
{
    struct Row {
        uint8_t type;
        int16_t list;
        int16_t item;
    };
    static const Row kRows[] = {
        { kLvAlpha, kTypeNamesList, 19 },        { kLvFixedString, kTypeNamesList, 19 },
        { kLvReal, kTypeNamesList, 20 },         { 28, kTypeNamesList, 20 },
        { kLvText, kTypeNamesList, 22 },         { kLvCompositePicture, kTypeNamesList, 23 },
        { kLvPicture, kTypeNamesList, 23 },      { kLvDate, kTypeNamesList, 21 },
        { kLvBoolean, kTypeNamesList, 38 },      { kLvSubtable, kTypeNamesList, 24 },
        { kLvInteger, kTypeNamesList, 33 },      { kLvLong, kTypeNamesList, 34 },
        { kLvTime, kTypeNamesList, 37 },         { kLvLong8, kTypeNamesList, 40 },
        { kLvBlob, kTypeNamesList, 41 },         { kLvRealArray, kCommandWordsList, 219 },
        { 29, kCommandWordsList, 219 },          { kLvIntegerArray, kCommandWordsList, 220 },
        { kLvLongArray, kCommandWordsList, 221 }, { kLvLong8Array, kCommandWordsList, 221 },
        { kLvDateArray, kCommandWordsList, 224 }, { kLvTextArray, kCommandWordsList, 222 },
        { kLvPictureArray, kCommandWordsList, 279 }, { kLvBlobArray, kCommandWordsList, 279 },
        { kLvPointerArray, kCommandWordsList, 280 }, { kLvStringArray, kCommandWordsList, 218 },
        { kLvBooleanArray, kCommandWordsList, 223 }, { kLvPointer, kCodeNamesList, kPointerNameItem },
    };
    std::string text;
    for (const Row& row : kRows)
        if (row.type == type) {
            text = ListItem(row.list, row.item);
            break;
        }
    if (!text.empty() && (type == kLvAlpha || type == kLvStringArray || type == kLvFixedString))
        text += "(" + std::to_string(element) + ")";
    PutText(text, out, maximum);
}

uint8_t ValueKindAndElement(const LanguageValue& value, int32_t* element)
{
    int32_t e = 0;
    if (value.type == kLvAlpha || value.type == kLvFixedString)
        e = value.Get<int16_t>(kLvFixedCapacity);
    else if (value.type == kLvStringArray)
        e = value.ArrayCount() - 1;
    if (element)
        *element = e;
    return value.type;
}

bool MakePictureValue(Handle picture, LanguageValue& out)
{
    out = MakeUndefined();
    if (picture == nullptr || *picture == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(picture);
    TbHandleSetSize(picture, size + 6);
    if (TbHandleGetSize(picture) != size + 6)
        return false;
    static const uint8_t kTrailer[6] = { 0, 0, 0, 0, 0, 1 };
    std::memcpy(*picture + size, kTrailer, 6);
    out.type = kLvPicture;
    out.Set<int32_t>(kLvDataSize, size + 6 > 32767 ? -1 : size + 6);
    out.SetHandle(kLvDataHandle, picture);
    return true;
}

void SetWordOfHandleElement(Handle handles, int16_t value, int32_t index)
{
    if (handles == nullptr || *handles == nullptr || index < 0 || (index + 1) * 4 > TbHandleGetSize(handles))
        return;
    uint32_t slot = 0;
    std::memcpy(&slot, *handles + 4 * index, 4);
    Handle element = TbHandleFrom32(slot);
    if (element != nullptr && *element != nullptr && TbHandleGetSize(element) >= 2)
        std::memcpy(*element, &value, 2);
}

bool FindProcessVariable(ConstStringPtr name, bool shared, LanguageValue& out)
{
    return GetVariable(shared ? kScopeInterprocess : kScopeProcess, name, out, 0);
}

OSErr ReadMethodHandle(VStream& stream, Handle* out)
{
    *out = nullptr;
    const int32_t size = stream.GetLong();
    if (stream.GetError() != noErr)
        return stream.GetError();
    if (size < 0 || size > stream.GetSize() - stream.GetPos())
        return kDamagedCodeBlock;
    Handle h = TbHandleNew(size);
    if (h == nullptr)
        return memFullErr;
    int32_t count = size;
    const OSErr err = size > 0 ? OSErr(stream.GetData(*h, &count)) : OSErr(noErr);
    if (err != noErr || count != size) {
        TbHandleDispose(h);
        return err != noErr ? err : kDamagedCodeBlock;
    }
    // Stored code of the other byte order: its frame, count and lines turned round.
    if (stream.NeedsSwap() && size > 0 && !ConvertResourceFromFileOrder(true, "CC7Q"_os, size, *h)) {
        TbHandleDispose(h);
        return kDamagedCodeBlock;
    }
    *out = h;
    return noErr;
}

OSErr WriteHandle(VStream& stream, Handle h)
{
    const int32_t size = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
    OSErr err = stream.PutLong(size);
    if (err == noErr && size > 0)
        err = stream.PutData(*h, size);
    return err;
}

// --- Forms of a table -------------------------------------------------------------------

int16_t FindFormById(int16_t table, int16_t formId, uint8_t* record)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    if (list == nullptr || *list == nullptr || TbHandleGetSize(list) < kFormListHead)
        return -1;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    const int32_t fits = (TbHandleGetSize(list) - kFormListHead) / kFormListEntrySize;
    count = int16_t(std::clamp<int32_t>(count, 0, fits));
    for (int16_t i = 1; i <= count; ++i) {
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(*list) + kFormListHead + (i - 1) * kFormListEntrySize;
        int16_t id = 0;
        std::memcpy(&id, entry + kFormEntryId, 2);
        if (id == formId) {
            if (record)
                std::memcpy(record, entry, kFormListEntrySize);
            return i;
        }
    }
    return -1;
}

int16_t AddFormRecord(int16_t table, const uint8_t* record, int16_t formId)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    if (list == nullptr || *list == nullptr || TbHandleGetSize(list) < kFormListHead)
        return -1;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    const int32_t fits = (TbHandleGetSize(list) - kFormListHead) / kFormListEntrySize;
    if (count < 0 || count > fits || count == 32767)
        return -1;
    const int32_t size = kFormListHead + (count + 1) * kFormListEntrySize;
    TbHandleSetSize(list, size);
    if (TbHandleGetSize(list) != size)
        return -1;
    uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead + count * kFormListEntrySize;
    std::memcpy(entry, record, kFormListEntrySize);
    std::memcpy(entry + kFormEntryId, &formId, 2);
    ++count;
    std::memcpy(*list, &count, 2);
    TheFormResourceServices().FormListChanged(table);
    return count;
}

int16_t ExecuteTokensInOwnStack(Handle contextHandle, int16_t table, Handle line, LanguageValueRecord& out,
                                int16_t mode)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    struct Saved {
        RunContext* context;
        int16_t stop, lastError;
        bool handler, starting;
    } saved { p.runContext, p.stopCode, p.lastLanguageError, p.handlerInstalled, p.handlerStarting };
    CommandRegisters& r = Registers();
    RunContext* savedFrame = r.currentMethodFrame;
    const int16_t savedPending = r.pendingLanguageError;
    p.runContext = nullptr;
    p.stopCode = 0;
    p.handlerInstalled = false;
    p.handlerStarting = false;
    r.pendingLanguageError = 0;
    out = MakeUndefined();
    if (line != nullptr)
        ExecuteTokens(contextHandle, 0, line, mode, out, table, 0, 0, 0, nullptr, nullptr);
    const int16_t stop = p.stopCode;
    p.runContext = saved.context;
    p.stopCode = saved.stop;
    p.lastLanguageError = saved.lastError;
    p.handlerInstalled = saved.handler;
    p.handlerStarting = saved.starting;
    r.currentMethodFrame = savedFrame;
    r.pendingLanguageError = savedPending;
    return stop;
}

void ArrayElementToText(const LanguageValue& array, int32_t element, StringPtr out, int16_t maximum, int16_t flags)
{
    out[0] = 0;
    if (!IsArrayType(array.type) || element < 0 || element > array.ArrayCount())
        return;
    LanguageValueRecord e;
    GetArrayElement(array, element, -1, true, e);
    std::string text;
    if ((flags & kElementAsSize) && (e.type == kLvInteger || e.type == kLvLong)) {
        text = SizeToText(e.type == kLvInteger ? e.Integer() : e.Long());
    } else if (e.type == kLvBoolean) {
        text = ListItem(kCommandWordsList, e.Boolean() ? 214 : 215);
    } else {
        uint8_t s[256] = { 0 };
        switch (e.type) {
        case kLvReal: {
            const double r = e.Real();
            FormatNumber(&r, s, false);
            break;
        }
        case kLvInteger: text = std::to_string(e.Integer()); break;
        case kLvLong: text = std::to_string(e.Long()); break;
        case kLvTime: TimeToString(e.Long(), s, 0); break;
        case kLvDate: {
            DateRecord date;
            date.day = e.Get<int16_t>(2);
            date.month = e.Get<int16_t>(4);
            date.year = e.Get<int16_t>(6);
            DateToString(date, s, 0);
            break;
        }
        default: GetValueText(e, s); break;
        }
        if (text.empty())
            text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
        if (e.type == kLvAlpha || array.type == kLvStringArray)
            text = text.substr(0, 79);
    }
    ClearValue(e);
    PutText(text, out, maximum);
}

bool SetArrayElementFromText(ConstStringPtr text, LanguageValue& array, int32_t element)
{
    if (!IsArrayType(array.type) || element < 0 || element > array.ArrayCount())
        return false;
    double number = 0;
    LanguageValueRecord value;
    switch (array.type) {
    case kLvRealArray: PStringToReal(text, &number, false); value = MakeReal(number); break;
    case kLvIntegerArray: value = MakeInteger(int16_t(PStringToLong(text))); break;
    case kLvLongArray: value = MakeLong(PStringToLong(text)); break;
    case kLvTimeArray: value = MakeTime(PStringToLong(text)); break;
    case kLvBooleanArray: value = MakeBoolean(text[0] > 0 && PStringToLong(text) != 0); break;
    case kLvDateArray: {
        DateRecord date;
        StringToDate(text, &date);
        value = MakeDate(date.day, date.month, date.year);
        break;
    }
    case kLvTextArray:
    case kLvStringArray: {
        uint8_t cut[256];
        const uint8_t n = array.type == kLvStringArray ? std::min<uint8_t>(text[0], 79) : text[0];
        cut[0] = n;
        std::memcpy(cut + 1, text + 1, n);
        value = MakeTextFromPString(cut);
        break;
    }
    default: return false;
    }
    const bool stored = SetArrayElementAt(array, element, -1, value);
    ClearValue(value);
    return stored;
}

Handle TokensToText(int16_t table, Handle line, int32_t* length)
{
    if (length)
        *length = 0;
    if (line == nullptr)
        return TbHandleNew(0);
    int32_t start = 0, size = 0;
    Handle text = LineTextWithToken(TableFieldArrayOf(table), line, -1, &start, &size);
    if (length && text)
        *length = TbHandleGetSize(text);
    return text;
}

bool StoreFormResource(int16_t table, const uint8_t* record, Handle form, int16_t* formId, int16_t* index)
{
    if (form == nullptr || *form == nullptr || formId == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(form);
    Handle stored = *formId != 0 ? PseudoGet1Resource("FO7Q"_os, *formId) : nullptr;
    if (stored != nullptr) {
        TbHandleSetSize(stored, size);
        if (TbHandleGetSize(stored) != size)
            return false;
        std::memcpy(*stored, *form, size_t(size));
        if (PseudoChangedResource(stored) != noErr)
            return false;
    } else {
        if (*formId == 0)
            *formId = PseudoUnique1ID("FO7Q"_os);
        stored = TbHandleNew(size);
        if (stored == nullptr)
            return false;
        std::memcpy(*stored, *form, size_t(size));
        if (PseudoAddResource(stored, "FO7Q"_os, *formId) != noErr) {
            TbHandleDispose(stored);
            return false;
        }
        if (record != nullptr && FindFormById(table, *formId, nullptr) < 0) {
            const int16_t added = AddFormRecord(table, record, *formId);
            if (index)
                *index = added;
        }
    }
    if (index && *index <= 0)
        *index = FindFormById(table, *formId, nullptr);
    // A layout cached for the old form would show it again.
    PseudoRemoveResourceByID("LAYc"_os, *formId, false);
    PseudoSetResourcePurgeFlag(stored);
    return true;
}
