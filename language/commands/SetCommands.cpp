/*
 * Gives the bodies of the commands on sets and named selections, and those that move record
 * numbers between arrays, selections, sets and the highlighted records of a table.
 * InstallSetCommands registers them, often one body for several command numbers, which the body
 * tells apart by call.number. Most bodies take an optional table first, settled by TableOf, then a
 * name, and they check for a pending error before changing anything. The set store answers with
 * codes that Raise turns into runtime errors. SaveSetBody and LoadSetBody pass through
 * SetDocumentBytes, ReadSetDocument and SetDocumentRecords, which hold the file format apart from
 * the commands.
 */
#include "language/commands/SetCommands.h"

#include "app/ProcessLaunch.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/Transactions.h"
#include "framework/memory/LastError.h"
#include "language/runtime/Arrays.h"
#include "host/SafeFile.h"
#include "toolbox/Reals.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/InterpreterServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

enum : int16_t {
    kErrNoTable = 5,
    kErrNoSuchTable = 40,
    kMessageRecordNumbers = 86,
    kMessageSelectionToArray = 87,
    kMessageNamedSelectionClear = 117,
    kBadRecordNumber = -10503,
};
// Record numbers from here up belong to records added in the current transaction; RecordsOfArray
// accepts as many of them as TransactionRecordCount gives.
constexpr int32_t kFirstTransactionRecord = 18000000;

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// Parameter n, when it is a table.
bool IsTableParam(const CommandCall& call, int16_t n)
{
    // An omitted parameter can lie within the count as a null pointer, so the pointer is tested
    // before Param reads it.
    return n <= call.count && call.params[n - 1] != nullptr && IsFieldOperand(call.Param(n));
}

// The table of a command with an optional table first; 0 (error raised) when none.
int16_t TableOf(const CommandCall& call)
{
    // Without a table parameter the default table is used. Having none at all raises error 5, and
    // a number outside the structure's tables raises error 40.
    const int16_t table = IsTableParam(call, 1) ? OperandTable(call.Param(1)) : gInterpreterServices.DefaultTable();
    if (table == 0) {
        ThrowCommandError(kErrNoTable);
        return 0;
    }
    if (!KnownTable(table)) {
        ThrowCommandError(kErrNoSuchTable);
        return 0;
    }
    return table;
}

// Reads a Pascal string, so at most 255 characters, and cuts it to limit. Callers test
// CommandErrorPending afterwards, since a failed read is not told by the result.
std::string TextParam(CommandCall& call, int16_t n, size_t limit)
{
    uint8_t s[256] = {};
    GetStringParam(call, n, s);
    return std::string(reinterpret_cast<const char*>(s + 1), std::min<size_t>(s[0], limit));
}

// Names are cut to kSetNameLimit here, so that storing and finding a set use the same shortened
// name.
std::string NameParam(CommandCall& call, int16_t n) { return TextParam(call, n, kSetNameLimit); }

// A positive code of the set store is the method's runtime error.
void Raise(int16_t code)
{
    // Zero and negative codes raise nothing, and the caller goes on after either outcome: code
    // that depends on success must test CommandErrorPending itself.
    if (code > 0)
        ThrowCommandError(code);
}

// The file error of an errno, as the language's file commands give it.
int16_t FileCode(int error)
{
    // Several causes share one code: a missing file and a missing folder on the way both give -43,
    // and an error not listed gives the general -36.
    switch (error) {
    case 0: return 0;
    case ENOENT:
    case ENOTDIR: return -43;
    case ENOSPC: return -34;
    case EACCES:
    case EPERM:
    case EROFS: return -54;
    default: return -36;
    }
}

void RaiseFileError(int16_t message, int error, const std::string& path)
{
    uint8_t text[256];
    // The path becomes a Pascal string for the message, cut to the 255 characters its length byte
    // can count.
    text[0] = uint8_t(std::min<size_t>(path.size(), 255));
    std::memcpy(text + 1, path.data(), text[0]);
    RaiseErrorWithText(message, FileCode(error), text);
}

// Four commands with the same parameters: 116 makes a set from the selection, 119 adds to it, 561
// removes from it and 140 makes it empty. The name is parameter 2 when a table comes first, else
// parameter 1.
void SetFamilyBody(CommandCall& call)
{
    const int16_t table = TableOf(call);
    if (table == 0)
        return;
    const int16_t n = IsTableParam(call, 1) ? 2 : 1;
    const std::string name = NameParam(call, n);
    if (CommandErrorPending())
        return;
    switch (call.number) {
    case 116: {
        const TableSelection* sel = SelectionOf(table);
        // A table without a selection passes position 0.
        Raise(CreateSetFromSelection(name, table, sel ? sel->position : 0));
        break;
    }
    case 119: Raise(AddToSet(name, table)); break;
    case 561: Raise(RemoveFromSet(name, table)); break;
    case 140: Raise(CreateEmptySet(name, table)); break;
    default: break;
    }
}

// 117 clears a set and any other number uses it, which here means 118. Without a parameter both
// work on the set named by kUserSet.
void UseOrClearBody(CommandCall& call)
{
    std::string name = kUserSet;
    if (call.count >= 1)
        name = NameParam(call, 1);
    if (CommandErrorPending())
        return;
    if (call.number == 117) {
        Raise(ClearSetWithCompanion(name));
        return;
    }
    int16_t table = 0;
    int32_t position = 0;
    // UseSet fills in the table and the position, so the selection can be looked up only after it
    // succeeds.
    const int16_t code = UseSet(name, &table, &position);
    if (code != 0) {
        Raise(code);
        return;
    }
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    sel->position = position;
    // A position inside the selection loads the record found there; a position outside it leaves
    // the table with no record loaded.
    if (position >= 0 && position < sel->count)
        GotoRecordSelecting(SelectedRecordNumber(position, table), table, false);
    else
        UnloadRecord(table);
}

void CombineBody(CommandCall& call)
{
    const std::string first = NameParam(call, 1), second = NameParam(call, 2), result = NameParam(call, 3);
    if (CommandErrorPending())
        return;
    // 120 maps to operation 2, 121 to 1, and whatever else is registered here, now 122, to 3.
    const int16_t operation = call.number == 120 ? 2 : call.number == 121 ? 1 : 3;
    Raise(CombineSets(operation, first, second, result));
}

void CopySetBody(CommandCall& call)
{
    const std::string from = NameParam(call, 1), to = NameParam(call, 2);
    if (!CommandErrorPending())
        Raise(CopySet(from, to));
}

void RecordsInSetBody(CommandCall& call)
{
    const std::string name = call.count >= 1 ? NameParam(call, 1) : kUserSet;
    // A set that does not exist counts 0 records and raises no error.
    if (FindSet(name) == nullptr) {
        SetLongResult(call, 0);
        return;
    }
    SetLongResult(call, CountRecordsInNamedSet(name));
}

void SetExistsBody(CommandCall& call)
{
    const std::string name = NameParam(call, 1);
    SetBooleanResult(call, FindSet(name) != nullptr);
}

// OK is true only once the file has been written. A missing set or an empty path ends with OK
// false and no error, while a failed write also raises the file error.
void SaveSetBody(CommandCall& call)
{
    SetOK(false);
    const std::string name = NameParam(call, 1);
    const std::string path = TextParam(call, 2, 255);
    if (CommandErrorPending())
        return;
    Handle set = FindSet(name);
    if (set == nullptr || path.empty())
        return;
    const int32_t count = SetRecordBitCount(set);
    // The bitmap is rebuilt bit by bit in the document's order. For 20 records it has 20 / 8 + 2 =
    // 4 bytes, and record 10 sets bit 2 of byte 1, the value 4.
    std::vector<uint8_t> bitmap(size_t(count / 8 + 2), 0);
    for (int32_t i = 0; i < count; ++i)
        if (SetRecordHasBit(set, i))
            bitmap[size_t(i / 8)] = uint8_t(bitmap[size_t(i / 8)] | (1 << (i % 8)));
    const std::vector<uint8_t> bytes = SetDocumentBytes(SetRecordCurrent(set), count, bitmap);
    const int error = ReplaceFileSafely(path, bytes.data(), bytes.size());
    if (error != 0) {
        RaiseFileError(kMessageSetNotSaved, error, path);
        return;
    }
    SetOK(true);
}

void LoadSetBody(CommandCall& call)
{
    SetOK(false);
    const int16_t table = TableOf(call);
    if (table == 0)
        return;
    const int16_t n = IsTableParam(call, 1) ? 2 : 1;
    const std::string name = NameParam(call, n);
    const std::string path = TextParam(call, int16_t(n + 1), 255);
    if (CommandErrorPending() || path.empty())
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream itself gives no cause, so errno is used; if that is 0 the file is reported as
        // not found, since FileCode(0) would mean no error.
        RaiseFileError(kMessageSetNotLoaded, errno != 0 ? errno : ENOENT, path);
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetDocument document;
    if (!ReadSetDocument(bytes, document)) {
        // Too short for its header: the set keeps no record.
        Raise(CreateEmptySet(name, table));
        // EIO has no case of its own in FileCode and so is told as -36.
        RaiseFileError(kMessageSetNotLoaded, EIO, path);
        return;
    }
    const int32_t tableCount = CountTableRecords(table);
    // SetDocumentRecords drops the numbers beyond the table's present count, so a document saved
    // when the table was larger gives a smaller set.
    Raise(CreateSetFromArray(table, name, SetDocumentRecords(document, tableCount)));
    if (Handle set = FindSet(name)) {
        int32_t current = document.current;
        // CreateSetFromArray is not given the current record, so it is written afterwards into
        // bytes 4 to 7 of the set. GetBig has already put it in the machine's byte order.
        std::memcpy(*set + 4, &current, 4);
    }
    // Raise does not leave the body, so an error from making the set is caught here and OK stays
    // false.
    if (!CommandErrorPending())
        SetOK(true);
}

// ---- Named selections, and record numbers between arrays, selections and sets.

// The parameter after an optional table.
int16_t AfterTable(const CommandCall& call) { return IsTableParam(call, 1) ? 2 : 1; }

// 331 copy, 334 cut.
void NamedSelectionBody(CommandCall& call)
{
    const int16_t table = TableOf(call);
    if (table == 0)
        return;
    const std::string name = NameParam(call, AfterTable(call));
    if (CommandErrorPending())
        return;
    if (call.number == 331)
        CopyNamedSelection(name, table);
    else
        CutNamedSelection(name, table);
}

void UseNamedSelectionBody(CommandCall& call)
{
    const std::string name = NameParam(call, 1);
    if (!CommandErrorPending())
        UseNamedSelection(name);
}

void ClearNamedSelectionBody(CommandCall& call)
{
    const std::string name = NameParam(call, 1);
    if (CommandErrorPending())
        return;
    // ClearNamedSelection reports through LastError. Resetting it first keeps an older error from
    // being taken for a failure of this call.
    SetLastError(noErr);
    ClearNamedSelection(name);
    if (const OSErr e = LastError(); e != noErr)
        RaiseLanguageError(kMessageNamedSelectionClear, e);
}

// The whole array a parameter names, as a copy the body owns; false (error raised)
// when the parameter is no variable.
bool ArrayParam(CommandCall& call, int16_t n, VariableRef& ref, LanguageValueRecord& array)
{
    // On success the caller owns the copy in array and must pass it to ClearValue; ref is kept for
    // storing a new value in the same variable.
    if (n > call.count || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    if (!IsVariableOperand(call.Param(n))) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    ref = OperandVariable(call.Param(n));
    // With both indexes at -1 the reference means the whole array, even if the operand named one
    // element.
    ref.elementIndex = -1;
    ref.secondIndex = -1;
    LanguageValueRecord shared;
    GetVariableRefValue(ref, shared);
    const bool copied = DuplicateValue(shared, array);
    // The fetched value is released whether or not the copy succeeded; the error is raised after
    // that.
    ReleaseFetchedValue(ref, shared);
    if (!copied)
        ThrowCommandError(kErrorArrayMemory);
    return copied;
}

// The record numbers an array gives a table: numbers from a real or long array, one
// flag per record from a boolean array. False with nothing given when a number is not
// a record of the table (data error, told) or the array is of another kind (54).
bool RecordsOfArray(const LanguageValue& array, int16_t table, std::vector<int32_t>& records)
{
    const int32_t count = CountTableRecords(table);
    const int32_t n = array.ArrayCount();
    if (array.type == kLvBooleanArray) {
        const uint8_t* bits = array.DataHandle() ? reinterpret_cast<const uint8_t*>(*array.DataHandle()) : nullptr;
        // Boolean elements count from 0, with element 0 standing for record 0, so i runs up to n
        // inclusive. Flags past the table's count are ignored: an array of size 4 on a table of 3
        // records reads elements 0 to 2.
        for (int32_t i = 0; bits != nullptr && i <= n && i < count; ++i)
            if (TestArrayBit(bits, i))
                records.push_back(i);
        return true;
    }
    if (array.type != kLvRealArray && array.type != kLvLongArray) {
        ThrowCommandError(kErrorWrongElementType);
        return false;
    }
    // Outside a transaction this is 0, which makes the transaction range below empty.
    const int32_t temporary = InTransaction() ? TransactionRecordCount(table) : 0;
    // Unlike the flags above, numbers are read from element 1; element 0 is skipped.
    for (int32_t i = 1; i <= n; ++i) {
        LanguageValueRecord e;
        GetArrayElement(array, i, -1, false, e);
        const int32_t record = e.type == kLvReal ? RealToLong(e.Real()) : e.Long();
        const bool ordinary = record >= 0 && record < count;
        // With 3 transaction records, 18000000 to 18000002 pass and 18000003 is refused.
        const bool inTransaction = record >= kFirstTransactionRecord && record < kFirstTransactionRecord + temporary;
        if (!ordinary && !inTransaction) {
            // One bad number voids the whole list, so no part of the array is applied.
            records.clear();
            RaiseLanguageError(kMessageRecordNumbers, kBadRecordNumber);
            return false;
        }
        records.push_back(record);
    }
    return true;
}

// 640 into the selection or a named selection, 641 into a set.
void ArrayToSelectionBody(CommandCall& call)
{
    const int16_t table = TableOf(call);
    if (table == 0)
        return;
    const int16_t n = AfterTable(call);
    VariableRef ref;
    LanguageValueRecord array;
    if (!ArrayParam(call, n, ref, array))
        return;
    std::string name = call.number == 641 ? kUserSet : std::string();
    // params counts from 0, so params[n] is parameter n + 1, the name after the array.
    if (n + 1 <= call.count && call.params[n] != nullptr)
        name = NameParam(call, int16_t(n + 1));
    std::vector<int32_t> records;
    const bool fits = !CommandErrorPending() && RecordsOfArray(array, table, records);
    // The copy is freed before the result is tested, so both ways out release it.
    ClearValue(array);
    if (!fits)
        return;
    // Kind 2 fills a set, 1 a named selection and 0 the current selection. An empty name given to
    // 640 therefore means the current selection.
    const int16_t kind = call.number == 641 ? 2 : name.empty() ? 0 : 1;
    SelectionFromArray(table, name, kind, records);
}

void SetToBooleanArrayBody(CommandCall& call)
{
    VariableRef ref;
    LanguageValueRecord array;
    if (!ArrayParam(call, 1, ref, array))
        return;
    // The old contents are not needed: ArrayParam served to check the parameter and to give the
    // reference that receives the new array.
    ClearValue(array);
    const std::string name = call.count >= 2 ? NameParam(call, 2) : kUserSet;
    if (CommandErrorPending())
        return;
    Handle set = FindSet(name);
    const int32_t count = set != nullptr ? SetRecordBitCount(set) : 0;
    LanguageValueRecord bits = MakeUndefined();
    // Element i is record i: the size is the set's record count.
    if (!DeclareArray(bits, kLvBoolean, count, true, 0, true)) {
        ThrowCommandError(kErrorArrayMemory);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        SetArrayBit(reinterpret_cast<uint8_t*>(*bits.DataHandle()), i, SetRecordHasBit(set, i));
    SetVariableRefValue(ref, bits);
    // The error comes after the variable has been set, so a missing set leaves an array of size 0
    // in it.
    if (set == nullptr)
        ThrowCommandError(kNoSuchSet);
}

void SelectionToLongArrayBody(CommandCall& call)
{
    const bool hasTable = IsTableParam(call, 1);
    const int16_t n = AfterTable(call);
    VariableRef ref;
    LanguageValueRecord array;
    if (!ArrayParam(call, n, ref, array))
        return;
    ClearValue(array);
    const std::string name = n + 1 <= call.count ? NameParam(call, int16_t(n + 1)) : std::string();
    if (CommandErrorPending())
        return;
    int16_t table = 0;
    // A named selection can be asked for without a table, and table then stays 0. The current
    // selection needs one, and a table that was given is checked in either case.
    if (name.empty() || hasTable)
        if ((table = TableOf(call)) == 0)
            return;
    std::vector<int32_t> records;
    SetLastError(noErr);
    if (!GetSelectionAsArray(table, name, &records)) {
        // A failure that left no last error is told as lack of memory.
        RaiseLanguageError(kMessageSelectionToArray, LastError() != noErr ? LastError() : int16_t(memFullErr));
        return;
    }
    LanguageValueRecord longs = MakeUndefined();
    if (!DeclareArray(longs, kLvLong, int32_t(records.size()), true, 0, true)) {
        RaiseLanguageError(kMessageSelectionToArray, memFullErr);
        return;
    }
    int32_t* at = reinterpret_cast<int32_t*>(*longs.DataHandle());
    // Element 0 is set to -1 and the records start at element 1: records 7 and 3 give -1, 7, 3.
    at[0] = -1;
    std::copy(records.begin(), records.end(), at + 1);
    SetVariableRefValue(ref, longs);
}

// The highlighted records of a table in the running process (null when it has none).
VUserSet* UserSetOfTable(int16_t table)
{
    taskuser* process = CurrentTaskUser();
    if (process == nullptr || table < 1 || table > kPerTableSlots)
        return nullptr;
    // The per-table records are made on first need. The pointers are read again afterwards, since
    // the call may have set them or failed to.
    if (process->perTable == nullptr || process->perTable[table - 1] == nullptr)
        EnsurePerTableRecords(0);
    if (process->perTable == nullptr || process->perTable[table - 1] == nullptr)
        return nullptr;
    return static_cast<VUserSet*>(process->perTable[table - 1]->userSet);
}

// The set of that name, in the process's list and then, for a plain name, in the
// interprocess one.
Handle SetForHighlight(const std::string& name)
{
    if (Handle set = FindSet(name))
        return set;
    // A name that already has the interprocess form was covered by the first search and must not
    // get the prefix twice.
    if (IsInterprocessSetName(name))
        return nullptr;
    return FindSet(InterprocessSetPrefix() + name);
}

// 656 and 902: the table's highlighted records become the set's.
void HighlightBody(CommandCall& call)
{
    const int16_t table = TableOf(call);
    if (table == 0)
        return;
    const int16_t n = AfterTable(call);
    std::string name = kUserSet;
    // A star in the name's place is not a name, so the set named by kUserSet is kept.
    if (n <= call.count && call.params[n - 1] != nullptr && !IsStarParam(call, n))
        name = NameParam(call, n);
    if (CommandErrorPending())
        return;
    SetOK(true);
    Handle set = SetForHighlight(name);
    if (set == nullptr) {
        SetOK(false);
        // 656 treats a missing set as an error; 902 tells it through OK alone.
        if (call.number == 656)
            ThrowCommandError(kNoSuchSet);
        return;
    }
    // The bits of a set are record numbers of its own table and would pick unrelated records in
    // another, so the tables must match.
    if (SetRecordTable(set) != table) {
        SetOK(false);
        ThrowCommandError(kSetsOfOtherTables);
        return;
    }
    VUserSet* highlighted = UserSetOfTable(table);
    if (highlighted == nullptr || !highlighted->LoadFromSetRecord(set, false)) {
        SetOK(false);
        ThrowCommandError(kErrorArrayMemory);
        return;
    }
    // The list that shows the set brings the records highlighted into view.
    highlighted->SetScrollFlag(true);
}

// Appends the highest byte first whatever the machine's order: 258 gives 0, 0, 1, 2. GetBig reads
// it back.
void PutBig(std::vector<uint8_t>& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(u >> shift));
}

int32_t GetBig(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, so a first byte of 128 or more does not
    // shift into the sign of an int.
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

} // namespace

std::vector<uint8_t> SetDocumentBytes(int32_t current, int32_t count, const std::vector<uint8_t>& bitmap)
{
    std::vector<uint8_t> out;
    PutBig(out, current);
    PutBig(out, count);
    // The length follows from count, not from the bitmap given: a short bitmap is filled with
    // zeros and a long one cut. A count of 20 gives 8 + 4 = 12 bytes in all, and a negative count
    // still gives 2 bytes of bitmap.
    const size_t size = size_t(std::max(count, int32_t(0)) / 8 + 2);
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < bitmap.size() ? bitmap[i] : 0);
    return out;
}

bool ReadSetDocument(const std::vector<uint8_t>& bytes, SetDocument& out)
{
    if (bytes.size() < 8)
        return false;
    out.current = GetBig(bytes.data());
    // A negative count is read as 0. The bitmap keeps whatever bytes follow the header, even if
    // they do not match the count; SetDocumentRecords sets the bounds.
    out.count = std::max(GetBig(bytes.data() + 4), int32_t(0));
    out.bitmap.assign(bytes.begin() + 8, bytes.end());
    return true;
}

std::vector<int32_t> SetDocumentRecords(const SetDocument& document, int32_t tableCount)
{
    std::vector<int32_t> records;
    // The bitmap's own length is the third bound, so a cut-off file is not read past its end. A
    // count of 20, a table of 15 records and 4 bytes of bitmap give a limit of 15. The product is
    // taken in 64 bits so that a large file cannot overflow it.
    const int64_t limit = std::min<int64_t>({document.count, tableCount, int64_t(document.bitmap.size()) * 8});
    for (int32_t i = 0; i < limit; ++i)
        if ((document.bitmap[size_t(i / 8)] >> (i % 8)) & 1)
            records.push_back(i);
    return records;
}

// A number added to a shared body must also be handled inside it: SetFamilyBody ignores numbers it
// does not list, while CombineBody and UseOrClearBody treat them as their last case.
void InstallSetCommands()
{
    for (int16_t number : {116, 119, 561, 140})
        RegisterCommandBody(number, SetFamilyBody);
    RegisterCommandBody(117, UseOrClearBody);
    RegisterCommandBody(118, UseOrClearBody);
    for (int16_t number : {120, 121, 122})
        RegisterCommandBody(number, CombineBody);
    RegisterCommandBody(600, CopySetBody);
    RegisterCommandBody(195, RecordsInSetBody);
    RegisterCommandBody(273, SetExistsBody);
    RegisterCommandBody(184, SaveSetBody);
    RegisterCommandBody(185, LoadSetBody);
    RegisterCommandBody(331, NamedSelectionBody);
    RegisterCommandBody(334, NamedSelectionBody);
    RegisterCommandBody(332, UseNamedSelectionBody);
    RegisterCommandBody(333, ClearNamedSelectionBody);
    RegisterCommandBody(640, ArrayToSelectionBody);
    RegisterCommandBody(641, ArrayToSelectionBody);
    RegisterCommandBody(646, SetToBooleanArrayBody);
    RegisterCommandBody(647, SelectionToLongArrayBody);
    RegisterCommandBody(656, HighlightBody);
    RegisterCommandBody(902, HighlightBody);
}
