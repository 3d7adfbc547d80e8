#include "language/commands/SubrecordCommands.h"

#include "app/Scheduler.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RecordStack.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DispatcherServices.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kCmdAddSubrecord = 202;
constexpr int16_t kCmdModifySubrecord = 203;

// Each subrecord carries the next one of the whole list (link 1) and the next one of
// the subselection (link 2); the field's data holds the subselection's head, then the
// current subrecord.
struct SubtableField {
    int16_t table = 0;
    int16_t field = 0;
    Handle fields = nullptr; // the field array that holds the subtable field
    Handle buffer = nullptr; // the record buffer that holds it
};

uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Write32(uint8_t* p, Handle h)
{
    const uint32_t v = h ? TbHandleTo32(h) : 0;
    std::memcpy(p, &v, 4);
}

Handle SubselectionHead(const SubtableField& s)
{
    const FieldEntry e = ImageEntry(s.buffer, s.field);
    return e.offset >= 0 && e.offset + 8 <= ImageDataSize(s.buffer) ? TbHandleFrom32(Read32(ImageData(s.buffer) + e.offset))
                                                                    : nullptr;
}

void SetSubselectionHead(const SubtableField& s, Handle head)
{
    const FieldEntry e = ImageEntry(s.buffer, s.field);
    if (e.offset >= 0 && e.offset + 8 <= ImageDataSize(s.buffer))
        Write32(ImageData(s.buffer) + e.offset, head);
}

Handle NextInSubselection(Handle subrecord)
{
    return TbHandleFrom32(Read32(reinterpret_cast<const uint8_t*>(*subrecord) + kImLink2));
}

void SetNextInSubselection(Handle subrecord, Handle next) { Write32(reinterpret_cast<uint8_t*>(*subrecord) + kImLink2, next); }

// The counters that displayed forms follow: the current subrecord's and the
// subselection's.
void CountChange(const SubtableField& s, bool subselection)
{
    TableRelationData* data = FindTableDataHandle(s.fields);
    if (data == nullptr || s.field < 1 || size_t(s.field) > data->fields.size())
        return;
    RelationEntry& e = data->fields[size_t(s.field - 1)];
    e.counter1 += 1;
    if (subselection)
        e.counter2 += 1;
}

void MakeCurrent(const SubtableField& s, Handle subrecord)
{
    SetCurrentSubrecord(s.buffer, s.field, subrecord);
    CountChange(s, false);
}

// A form of the table that shows the field draws it again. (A subtable deeper down
// shows only inside its parent's subrecords.)
void RedrawShown(const SubtableField& s)
{
    const TableEntry* entry = TableEntryOf(s.table);
    if (entry != nullptr && entry->fieldArray == s.fields)
        gDispatcherServices.RedrawFieldObjects(s.table, s.field);
}

// The subtable field that a table, a field and a path of subtable fields name in the
// current record of the table, following the current subrecord at each step. Error 6
// when the field is no subtable; false without an error when there is no record.
bool SubtableOf(int16_t table, int16_t field, const std::vector<int16_t>& path, SubtableField& out)
{
    if (table == 0 && gInterpreterServices.DefaultTable)
        table = gInterpreterServices.DefaultTable();
    const TableEntry* entry = table >= 1 && table <= int16_t(TableEntries().size()) ? TableEntryOf(table) : nullptr;
    if (entry == nullptr) {
        ThrowCommandError(kErrNotASubtable);
        return false;
    }
    Handle fields = entry->fieldArray;
    Handle buffer = TableState(table).image;
    for (int16_t next : path) {
        if (FieldArrayType(fields, field) != kFieldSubtable) {
            ThrowCommandError(kErrNotASubtable);
            return false;
        }
        buffer = buffer ? GetCurrentSubrecord(buffer, field) : nullptr;
        fields = FieldArraySubtable(fields, field);
        field = next;
    }
    if (fields == nullptr || field < 1 || field > FieldArrayCount(fields) || FieldArrayType(fields, field) != kFieldSubtable) {
        ThrowCommandError(kErrNotASubtable);
        return false;
    }
    out = SubtableField { table, field, fields, buffer };
    return buffer != nullptr && ImageEntry(buffer, field).type == kFieldSubtable;
}

std::vector<int16_t> OperandPath(const CommandOperand& op)
{
    std::vector<int16_t> path;
    for (int16_t k = 0, n = std::min<int16_t>(op.Get<int16_t>(6), 8); k < n; ++k)
        path.push_back(op.Get<int16_t>(8 + 2 * k));
    return path;
}

bool SubtableOfOperand(const CommandOperand& op, SubtableField& out)
{
    if (!IsFieldOperand(op)) {
        ThrowCommandError(kErrNotASubtable);
        return false;
    }
    return SubtableOf(OperandTable(op), OperandField(op), OperandPath(op), out);
}

bool SubtableParam(CommandCall& call, SubtableField& out)
{
    if (call.count < 1 || call.params[0] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    return SubtableOfOperand(*call.params[0], out);
}

// 37 and 199: whether the walk of the subselection is over.
void EndSubselectionBody(CommandCall& call)
{
    SubtableField s;
    const bool found = SubtableParam(call, s);
    if (CommandErrorPending())
        return;
    SetBooleanResult(call, !found || GetCurrentSubrecord(s.buffer, s.field) == nullptr);
}

void FirstSubrecordBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableParam(call, s))
        return;
    MakeCurrent(s, SubselectionHead(s));
    RedrawShown(s);
}

void NextSubrecordBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableParam(call, s))
        return;
    if (Handle current = GetCurrentSubrecord(s.buffer, s.field)) {
        MakeCurrent(s, NextInSubselection(current));
        RedrawShown(s);
    }
}

// 109: the subselection becomes the whole list.
void AllSubrecordsBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableParam(call, s))
        return;
    Handle first = FirstSubrecord(s.buffer, s.field);
    SetSubselectionHead(s, first);
    for (Handle h = first; h != nullptr; h = NextSubrecord(h))
        SetNextInSubselection(h, NextSubrecord(h));
    CountChange(s, true);
    MakeCurrent(s, first);
    RedrawShown(s);
}

// 72: a new empty subrecord at the end of the list and of the subselection.
void CreateSubrecordBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableParam(call, s))
        return;
    Handle sub = NewRecordImage(FieldArraySubtable(s.fields, s.field));
    if (sub == nullptr) {
        ThrowCommandErrorCode(-108, kErrWrongObjectKind);
        return;
    }
    // The list and the subselection may differ: each is extended at its own end.
    Handle lastOfSelection = nullptr;
    for (Handle h = SubselectionHead(s); h != nullptr; h = NextInSubselection(h))
        lastOfSelection = h;
    Handle lastOfList = FirstSubrecord(s.buffer, s.field);
    while (lastOfList != nullptr && NextSubrecord(lastOfList) != nullptr)
        lastOfList = NextSubrecord(lastOfList);
    Handle keptLink = lastOfList ? NextInSubselection(lastOfList) : nullptr;
    Handle head = SubselectionHead(s);
    if (!AppendSubrecord(s.buffer, s.field, sub)) {
        DisposeRecordBuffer(sub);
        ThrowCommandErrorCode(-108, kErrWrongObjectKind);
        return;
    }
    if (lastOfList != nullptr)
        SetNextInSubselection(lastOfList, keptLink);
    if (lastOfSelection != nullptr)
        SetNextInSubselection(lastOfSelection, sub);
    SetSubselectionHead(s, head != nullptr ? head : sub);
    TableState(s.table).modified = 1;
    CountChange(s, true);
    MakeCurrent(s, sub);
    RedrawShown(s);
}

// `sub` leaves the list and the subselection (and stops being current); it is freed
// with its own subrecords, or, with a replacement, that one takes its place in both.
void TakeOutOfChains(const SubtableField& s, Handle sub, Handle replacement)
{
    const uint32_t nextInList = Read32(reinterpret_cast<const uint8_t*>(*sub) + kImLink1);
    const uint32_t nextInSelection = Read32(reinterpret_cast<const uint8_t*>(*sub) + kImLink2);
    Handle stands = replacement;
    if (replacement != nullptr) {
        std::memcpy(reinterpret_cast<uint8_t*>(*replacement) + kImLink1, &nextInList, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(*replacement) + kImLink2, &nextInSelection, 4);
    }
    // The list: its head is the field's entry, each subrecord leads to the next.
    FieldEntry e = ImageEntry(s.buffer, s.field);
    if (e.value == sub) {
        e.value = stands ? stands : TbHandleFrom32(nextInList);
        SetImageEntry(s.buffer, s.field, e);
    } else {
        for (Handle h = e.value; h != nullptr; h = NextSubrecord(h))
            if (NextSubrecord(h) == sub) {
                const uint32_t v = stands ? TbHandleTo32(stands) : nextInList;
                std::memcpy(reinterpret_cast<uint8_t*>(*h) + kImLink1, &v, 4);
                break;
            }
    }
    // The subselection: its head is the field's data.
    if (SubselectionHead(s) == sub) {
        SetSubselectionHead(s, stands ? stands : TbHandleFrom32(nextInSelection));
    } else {
        for (Handle h = SubselectionHead(s); h != nullptr; h = NextInSubselection(h))
            if (NextInSubselection(h) == sub) {
                SetNextInSubselection(h, stands ? stands : TbHandleFrom32(nextInSelection));
                break;
            }
    }
    std::memset(reinterpret_cast<uint8_t*>(*sub) + kImLink1, 0, 4);
    std::memset(reinterpret_cast<uint8_t*>(*sub) + kImLink2, 0, 4);
    DisposeRecordBuffer(sub);
    MakeCurrent(s, stands);
    CountChange(s, true);
}

// Whether the subrecord is still one of the field's (a method the entry ran may have
// changed the list).
bool InList(const SubtableField& s, Handle sub)
{
    for (Handle h = FirstSubrecord(s.buffer, s.field); h != nullptr; h = NextSubrecord(h))
        if (h == sub)
            return true;
    return false;
}

bool InWebConnection()
{
    const SchedulerHooks& hooks = TheSchedulerHooks();
    return hooks.isWebConnection && hooks.isWebConnection(CurrentProcessNumber());
}

// 202 and 203: a subrecord (new, or the current one) entered in a form of the subtable
// named by the second parameter. A new one stays only when the entry is accepted; a
// cancelled entry leaves the current one as it was.
void EditSubrecordBody(CommandCall& call)
{
    SetOK(false);
    if (InWebConnection())
        return;
    SubtableField s;
    const bool found = SubtableParam(call, s);
    uint8_t form[256] = {};
    if (call.count >= 2)
        GetStringParam(call, 2, form);
    if (CommandErrorPending() || !found)
        return;
    if (gDispatcherServices.RunSubrecordEntry == nullptr) {
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        return;
    }
    Handle subtable = FieldArraySubtable(s.fields, s.field);
    if (call.number == kCmdAddSubrecord) {
        CreateSubrecordBody(call);
        if (CommandErrorPending())
            return;
        Handle added = GetCurrentSubrecord(s.buffer, s.field);
        if (added == nullptr)
            return;
        if (!gDispatcherServices.RunSubrecordEntry(call.number, s.table, subtable, form)) {
            // The record entry may have moved the current subrecord: the new one is
            // taken out wherever it is.
            if (InList(s, added))
                TakeOutOfChains(s, added, nullptr);
            else
                MakeCurrent(s, nullptr);
            return;
        }
        MarkFieldChanged(s.buffer, s.field);
        TableState(s.table).modified = 1;
        SetOK(true);
        return;
    }
    Handle current = GetCurrentSubrecord(s.buffer, s.field);
    if (current == nullptr)
        return;
    // The entry works on the subrecord itself; what it was comes back on a cancel.
    Handle kept = DuplicateRecordBuffer(current);
    if (kept == nullptr) {
        ThrowCommandErrorCode(-108, kErrWrongObjectKind);
        return;
    }
    if (!gDispatcherServices.RunSubrecordEntry(call.number, s.table, subtable, form)) {
        if (InList(s, current))
            TakeOutOfChains(s, current, kept);
        else
            DisposeRecordBuffer(kept);
        return;
    }
    DisposeRecordBuffer(kept);
    if (InList(s, current))
        MakeCurrent(s, current);
    MarkFieldChanged(s.buffer, s.field);
    TableState(s.table).modified = 1;
    SetOK(true);
}

// The formula piece of 108: a copy of its tokens as a line of its own, or null with
// the error raised.
Handle FormulaPiece(CommandCall& call)
{
    const std::vector<Handle>* pieces = CurrentLanguageProcess().commandPieces;
    if (pieces == nullptr || pieces->size() < 2 || (*pieces)[1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return nullptr;
    }
    (void)call;
    Handle piece = (*pieces)[1];
    int16_t length = 0;
    std::memcpy(&length, *piece + kLineLengthOffset, 2);
    const uint8_t* area = reinterpret_cast<const uint8_t*>(*piece) + kLineHeaderSize;
    const int32_t size = std::max<int32_t>(0, std::min<int32_t>(length, TbHandleGetSize(piece) - kLineHeaderSize));
    for (int32_t p = 0; p < size;) {
        const int32_t n = TokenSize(area + p, size - p);
        if (n <= 0)
            break;
        int16_t table = 0;
        if (area[p] == kTokField && n >= 6)
            std::memcpy(&table, area + p + 4, 2);
        if (area[p] == kTokField && table == 0) {
            ThrowCommandError(kErrFieldWithoutTable);
            return nullptr;
        }
        p += n;
    }
    Handle line = NewTokenLineOfArea(area, size);
    if (line == nullptr)
        ThrowCommandErrorCode(-108, kErrWrongObjectKind);
    return line;
}

bool Stopped() { return CurrentLanguageProcess().stopCode != 0 || CommandErrorPending(); }

// 73 and 108 come in pieces of their line: the subtable field is the first, one
// field token.
bool SubtableOfFirstPiece(SubtableField& s)
{
    // The line comes in pieces: the field is the first, one field token.
    const std::vector<Handle>* pieces = CurrentLanguageProcess().commandPieces;
    if (pieces == nullptr || pieces->size() < 2) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    Handle piece = (*pieces)[0];
    int16_t length = 0;
    std::memcpy(&length, *piece + kLineLengthOffset, 2);
    const uint8_t* area = reinterpret_cast<const uint8_t*>(*piece) + kLineHeaderSize;
    const int32_t size = std::max<int32_t>(0, std::min<int32_t>(length, TbHandleGetSize(piece) - kLineHeaderSize));
    const int32_t tokenSize = size > 0 ? TokenSize(area, size) : 0;
    if (tokenSize != size || area[0] != kTokField || size < 8) {
        ThrowCommandError(kErrNotASubtable);
        return false;
    }
    auto read16 = [&](int32_t at) {
        int16_t v = 0;
        std::memcpy(&v, area + at, 2);
        return v;
    };
    std::vector<int16_t> path;
    for (int16_t k = 0, n = std::min<int16_t>(read16(6), 8); k < n && 8 + 2 * k + 2 <= size; ++k)
        path.push_back(read16(8 + 2 * k));
    return SubtableOf(read16(4), read16(2), path, s);
}

// 73: the statement run for each subrecord of the list in turn; the first one is
// current afterwards.
void ApplyToSubrecordsBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableOfFirstPiece(s))
        return;
    Handle statement = FormulaPiece(call);
    if (statement == nullptr)
        return;
    for (Handle h = FirstSubrecord(s.buffer, s.field); h != nullptr && !Stopped(); h = NextSubrecord(h)) {
        SetCurrentSubrecord(s.buffer, s.field, h);
        LanguageValueRecord unused;
        ExecuteTokens(nullptr, 0, statement, kStatementMode, unused, s.table, 0, 0, 0, nullptr, nullptr);
        ClearValue(unused);
    }
    TbHandleDispose(statement);
    MakeCurrent(s, FirstSubrecord(s.buffer, s.field));
    RedrawShown(s);
}

// 108: the subrecords for which the condition holds, in list order, become the
// subselection.
void QuerySubrecordsBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableOfFirstPiece(s))
        return;
    Handle formula = FormulaPiece(call);
    if (formula == nullptr)
        return;
    Handle kept = GetCurrentSubrecord(s.buffer, s.field);
    std::vector<Handle> chosen;
    for (Handle h = FirstSubrecord(s.buffer, s.field); h != nullptr && !Stopped(); h = NextSubrecord(h)) {
        SetCurrentSubrecord(s.buffer, s.field, h);
        LanguageValueRecord value;
        ExecuteTokens(nullptr, 0, formula, kExpressionMode, value, s.table, 0, 0, 0, nullptr, nullptr);
        if (!Stopped() && value.type == kLvBoolean && value.Boolean())
            chosen.push_back(h);
        ClearValue(value);
    }
    TbHandleDispose(formula);
    if (Stopped()) {
        SetCurrentSubrecord(s.buffer, s.field, kept);
        return;
    }
    for (size_t k = 0; k < chosen.size(); ++k)
        SetNextInSubselection(chosen[k], k + 1 < chosen.size() ? chosen[k + 1] : nullptr);
    SetSubselectionHead(s, chosen.empty() ? nullptr : chosen.front());
    CountChange(s, true);
    MakeCurrent(s, chosen.empty() ? nullptr : chosen.front());
    RedrawShown(s);
}

// 107: the subselection sorted by subfields of the same subtable, a ">" after a key
// making it descending.
void OrderSubrecordsBody(CommandCall& call)
{
    SubtableField s;
    if (!SubtableParam(call, s))
        return;
    Handle subFields = FieldArraySubtable(s.fields, s.field);
    struct Key {
        int16_t field = 0;
        bool descending = false;
    };
    std::vector<Key> keys;
    const int16_t depth = call.params[0]->Get<int16_t>(6);
    for (int16_t n = 2; n <= call.count; ++n) {
        const CommandOperand* op = call.params[n - 1];
        if (op == nullptr)
            continue;
        if (IsOperatorOperand(*op, kOperatorGreater) || IsOperatorOperand(*op, kOperatorLess)) {
            if (!keys.empty())
                keys.back().descending = IsOperatorOperand(*op, kOperatorGreater);
            continue;
        }
        // A key is one level below the subtable field: the same table, field and path,
        // then its own subfield.
        bool same = IsFieldOperand(*op) && OperandTable(*op) == OperandTable(*call.params[0]) &&
                    OperandField(*op) == OperandField(*call.params[0]) && op->Get<int16_t>(6) == depth + 1;
        for (int16_t k = 0; same && k < depth; ++k)
            same = op->Get<int16_t>(8 + 2 * k) == call.params[0]->Get<int16_t>(8 + 2 * k);
        const int16_t subfield = same ? op->Get<int16_t>(8 + 2 * depth) : 0;
        if (!same || subfield < 1 || subfield > FieldArrayCount(subFields)) {
            ThrowCommandError(kErrKeyNotInSubtable);
            return;
        }
        keys.push_back({ subfield, false });
    }
    std::vector<Handle> order;
    for (Handle h = SubselectionHead(s); h != nullptr; h = NextInSubselection(h))
        order.push_back(h);
    if (keys.empty() || order.size() < 2)
        return;
    // The keys read once per subrecord.
    std::vector<std::vector<LanguageValueRecord>> values(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        values[i].resize(keys.size());
        for (size_t k = 0; k < keys.size(); ++k)
            GetFieldAsValue(-1, order[i], keys[k].field, values[i][k], false);
    }
    std::vector<size_t> rank(order.size());
    for (size_t i = 0; i < rank.size(); ++i)
        rank[i] = i;
    std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const bool less = CompareForSort(values[a][k], values[b][k]) == 0;
            const bool more = CompareForSort(values[b][k], values[a][k]) == 0;
            if (less == more)
                continue;
            return keys[k].descending ? more : less;
        }
        return false;
    });
    for (auto& row : values)
        for (LanguageValueRecord& v : row)
            ClearValue(v);
    for (size_t k = 0; k < rank.size(); ++k)
        SetNextInSubselection(order[rank[k]], k + 1 < rank.size() ? order[rank[k + 1]] : nullptr);
    SetSubselectionHead(s, order[rank.front()]);
    CountChange(s, true);
}

} // namespace

void InstallSubrecordCommands()
{
    RegisterCommandBody(37, EndSubselectionBody);
    RegisterCommandBody(199, EndSubselectionBody);
    RegisterCommandBody(61, FirstSubrecordBody);
    RegisterCommandBody(62, NextSubrecordBody);
    RegisterCommandBody(109, AllSubrecordsBody);
    RegisterCommandBody(72, CreateSubrecordBody);
    RegisterCommandBody(107, OrderSubrecordsBody);
    RegisterCommandBody(108, QuerySubrecordsBody);
    RegisterCommandBody(73, ApplyToSubrecordsBody);
    RegisterCommandBody(kCmdAddSubrecord, EditSubrecordBody);
    RegisterCommandBody(kCmdModifySubrecord, EditSubrecordBody);
}
