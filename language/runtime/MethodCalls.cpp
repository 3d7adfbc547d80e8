// Calls from code: project methods by name, plug-in routines by name or coded
// reference, and built-in commands with their parameters read by the command's
// parameter graph in 'SYNT' 0.
#include "framework/text/TextCompare.h"
#include "language/dispatch/CommandDispatcher.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/InternalMethods.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/commands/CommandOperand.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

using namespace interp;

// Carries out the calls met in tokenised code. A project method is found through sorted name
// indexes, its parameters gathered in a handle of full value records whose slot 0 takes the
// result, and then run. A built-in command has its parameters read along its graph, or cut into
// token pieces, before the dispatcher gets them. A plug-in routine gets raw buffers, and what it
// changed in them goes back to the variables or fields named. The readers work from the statement
// state's position, and the endedAtSeparator flag they leave tells the loops whether another
// parameter follows. The indexes, the spare parameter handles and the syntax resource are shared
// by the calls and dropped by their own functions.
bool interp::gIndexesBuilt = false;
// Raised whenever the indexes are freed. Whoever remembers an index (a call site, the last name
// found) stores this number beside it and distrusts the index once the two differ, so nobody has
// to be told of a rebuild.
uint32_t interp::gIndexGeneration = 0;
// The record handle the indexes were built from. If the method table is later served from another
// handle, lookups compare the two and fall back to a plain scan.
Handle interp::gIndexedRecords = nullptr;

namespace {

enum : int16_t {
    kErrNoResult = 40,
    kErrUnknownMethod = 44,
    kErrWrongParameter = 1,
    kErrCompiled = 60,
    kErrGroup = 63,
    kErrNilPointer = 17,
    kErrNoSuchObject = 53,
    kCodeNoRight = -9991,
};

// Offsets within a method record and within the 76-byte routine record. A routine starts with its
// Pascal name, and its parameter type codes run from 48 to the record's end, which leaves room for
// 76 - 48 = 28 of them.
enum : int32_t {
    kMethodRecordSize = kMethodRecordBytes,
    kMethodResource = kMethodRecordResourceAt,
    kMethodGroup = kMethodRecordGroupAt,
    kRoutineSize = 76,
    kRoutineOwner = 38,
    kRoutineNumber = 40,
    kRoutineParamCount = 42,
    kRoutineResult = 44,
    kRoutineHooks = 47,
    kRoutineParamTypes = 48,
};

// --- Method name indexes -------------------------------------------------------------

std::vector<int16_t> gAllIndex;
// The subset of gAllIndex whose methods have code. Both hold zero-based record numbers, ordered by
// the records' names, while the lookups return numbers that start at 1 so that 0 can mean not
// found.
std::vector<int16_t> gCodeIndex;

// Computed from the handle's current block, so the pointer must not be kept across a call that may
// move or resize the records.
const uint8_t* RecordName(Handle records, int32_t index) { return reinterpret_cast<uint8_t*>(*records) + index * kMethodRecordSize; }

// Copied rather than read through a cast, because nothing guarantees that the offset is aligned
// for a 16-bit read.
int16_t RecordField(Handle records, int32_t index, int32_t offset)
{
    int16_t v;
    std::memcpy(&v, *records + index * kMethodRecordSize + offset, 2);
    return v;
}

// Cuts at 31 characters so that the result fits the 32-byte buffers used here. A length byte of 40
// gives the first 31 characters; names that differ only after those compare as equal.
void NameOf(const uint8_t* p, uint8_t* out)
{
    out[0] = std::min<uint8_t>(p[0], 31);
    std::memcpy(out + 1, p + 1, out[0]);
}

// Binary search, valid only while the index is sorted with CompareObjectNames itself. An index
// entry of 4 is returned as 5, the number of the record counted from 1.
int32_t Search(const std::vector<int16_t>& index, Handle records, ConstStringPtr name)
{
    size_t low = 0, high = index.size();
    while (low < high) {
        size_t middle = (low + high) / 2;
        uint8_t n[32];
        NameOf(RecordName(records, index[middle]), n);
        // A result of 2 means that the first name sorts before the second, the same reading the
        // sort uses, so the search goes on in the lower half.
        int16_t order = CompareObjectNames(name, n);
        if (order == 0)
            return index[middle] + 1;
        if (order == 2)
            high = middle;
        else
            low = middle + 1;
    }
    return 0;
}

// --- External routines -----------------------------------------------------------------

std::vector<int32_t> gExternalIndex;
bool gExternalIndexBuilt = false;

const uint8_t* Routine(Handle routines, int32_t index) { return reinterpret_cast<uint8_t*>(*routines) + index * kRoutineSize; }

void UpperName(const uint8_t* name, uint8_t* out)
{
    NameOf(name, out);
    for (int i = 1; i <= out[0]; ++i)
        out[i] = uint8_t(UpperCaseChar(out[i]));
}

// --- Command syntax ----------------------------------------------------------------------

Handle gSyntax = nullptr;
// Set before the resource is asked for, so a missing resource is looked up once and not again at
// every command.
bool gSyntaxLoaded = false;

// The syntax resource is big-endian whatever the machine's order, so it is put together byte by
// byte: 0x01 0x2C gives 300.
uint16_t Big16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Big32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The two empty cases differ: 0 nodes means that the command takes no parameters and none are
// read, while -1 means that nothing is known of it, so its parameters are read but not checked.
struct Graph {
    uint8_t* base = nullptr;  // the graph's node count
    int32_t nodes = -1;       // -1: no graph for the command
};

// The resource starts with a 32-bit number of commands, then one 32-bit offset per command, so
// command 1 has its offset at byte 4 and command 10 at byte 40. At the offset stand a node count,
// a call counter and 12 bytes per node. A command number below 1 or above the number of commands
// comes back with nodes at -1.
Graph SyntaxOf(int16_t command)
{
    Graph g;
    if (!gSyntaxLoaded) {
        gSyntaxLoaded = true;
        gSyntax = TbResourceGet("SYNT"_os, 0);
        // The handle is kept in a global and graphs point straight into its block, so the block
        // must not be purged when memory gets short.
        if (gSyntax)
            TbHandleSetState(gSyntax, uint8_t(TbHandleGetState(gSyntax) & ~kTbHandlePurgeable));
    }
    if (!gSyntax || !*gSyntax || command < 1)
        return g;
    uint8_t* data = reinterpret_cast<uint8_t*>(*gSyntax);
    int32_t size = TbHandleGetSize(gSyntax);
    if (size < 4)
        return g;
    uint32_t lines = Big32(data);
    if (uint32_t(command) > lines || 4 + int64_t(command) * 4 > size)
        return g;
    uint32_t offset = Big32(data + 4 * command);
    if (offset + 4 > uint32_t(size))
        return g;
    int32_t m = Big16(data + offset);
    if (offset + 4 + int64_t(m) * 12 > size)
        return g;
    g.base = data + offset;
    g.nodes = m;
    // The graph's second word counts the calls of the command.
    uint16_t calls = uint16_t(Big16(data + offset + 2) + 1);
    // Written back high byte first, as it was read, into the block in memory. The counter wraps
    // from 65535 to 0. Commands that take token pieces do not pass here and are not counted.
    data[offset + 2] = uint8_t(calls >> 8);
    data[offset + 3] = uint8_t(calls);
    return g;
}

// One step of a parameter graph. The links are node numbers from 1, and a link that is no valid
// node ends its chain: alternative leads to another kind for the same parameter, next to the
// following parameter, afterGroup past an optional group.
struct Node {
    uint8_t type;
    int16_t alternative;
    int16_t next;
    uint8_t group;
    int16_t afterGroup;
};

// Nodes are numbered from 1 and start after the two 16-bit words of the graph: node 1 is at byte
// 4, node 3 at 4 + 2 * 12 = 28. The number is not checked here, so callers ask ValidNode first.
Node NodeAt(const Graph& g, int32_t n)
{
    const uint8_t* p = g.base + 4 + (n - 1) * 12;
    return Node{p[0], int16_t(Big16(p + 2)), int16_t(Big16(p + 8)), p[5], int16_t(Big16(p + 10))};
}

// With no graph nodes is -1 and this is false for each number, which is how the unchecked reading
// of parameters comes about.
bool ValidNode(const Graph& g, int32_t n) { return n >= 1 && n <= g.nodes; }

// The parameters of one call: values evaluated, or references.
struct ParameterList {
    static constexpr int kInline = 8;
    LanguageValueRecord inlineValues[kInline];
    // A deque: the pointers below stay on values already read as more are added.
    std::deque<LanguageValueRecord> more;
    // The pointers array keeps addresses of elements of this vector, so it must not reallocate.
    // Each place that adds an element first reserves 64, the most parameters a list can hold.
    std::vector<VariableOperand> refs;
    // What the dispatcher gets. An entry points at a value of this list or, cast, at a
    // VariableOperand in refs.
    LanguageValue* pointers[64] = {};
    // Marks the entries that own nothing. Clear passes over them, since their value record may
    // hold plain numbers under a type byte that otherwise means handles.
    bool isRef[64] = {};
    int16_t count = 0;

    LanguageValueRecord& Value(int16_t i) { return i < kInline ? inlineValues[i] : more[size_t(i - kInline)]; }
    // Takes the next slot. The first eight are inline; parameter 9 has index 8 and becomes
    // more[0], so the deque must grow by exactly one for each slot past the eighth. False at 64,
    // where the pointer array is full.
    bool Add()
    {
        if (count >= 64)
            return false;
        if (count >= kInline)
            more.emplace_back();
        ++count;
        return true;
    }
    void Clear()
    {
        for (int16_t i = 0; i < count; ++i)
            if (!isRef[i])
                ClearValue(Value(i));
    }
};

bool NumberType(uint8_t t) { return t == kLvReal || t == kLvLong || t == kLvLong8 || t == kLvInteger; }

// Whether a value suits a value kind of the syntax, converted for it when it does.
bool MatchValue(LanguageValueRecord& v, uint8_t kind)
{
    // A conversion happens only on a path that then accepts, so a refused value is left as it was
    // and the node's next alternative can be tried on it. A time of one hour, offered to kind 1,
    // becomes the real 3600. The values replaced own no handles, so overwriting them leaks
    // nothing.
    switch (kind) {
    case 1:
        if (v.type == kLvTime)
            v = MakeReal(double(v.Long()));
        return NumberType(v.type);
    case 2:
        if (v.type == kLvLong || v.type == kLvTime)
            v = MakeReal(double(v.Long()));
        else if (v.type == kLvLong8)
            v = MakeReal(double(v.Long8()));
        return v.type == kLvReal;
    case 3: return v.type == kLvText || v.type == kLvFixedString;
    case 4:
        if (v.type == kLvFixedString || v.type == kLvAlpha) {
            uint8_t s[256];
            GetValueText(v, s);
            v = MakeTextFromPString(s);
        }
        return v.type == kLvText;
    case 5: return v.type == kLvDate;
    case 6: return v.type == kLvBoolean;
    case 7: return v.type == kLvTime;
    case 8: return v.type == kLvPointer;
    case 10: return v.type != kLvUndefined;
    // Other kinds take whatever was evaluated. So an expression given where a reference kind
    // stands is passed on as a value rather than refused.
    default: return true;
    }
}

// Kinds 11 to 19 except 16 ask for a variable, field or parameter itself. Kind 9, which
// ReadParameter assumes when there is no node, is not among them, so a parameter beyond the graph
// is evaluated.
bool ReferenceKind(uint8_t kind) { return (kind >= 11 && kind <= 19 && kind != 16) || kind == 17; }

// Indexed by node kind minus 20: kind 20 takes operator code 3 and kind 29 takes 13. Kind 30 is
// outside the table and is tested on its own.
const uint8_t kOperatorOfKind[] = {3, 5, 4, 12, 11, 7, 8, 9, 6, 13};

// Whether the node, or one of its alternatives, takes this operator token.
bool AcceptsOperator(const Graph& graph, int32_t node, uint8_t op)
{
    // The links come from the resource, so the walk stops after 16 nodes even if a chain of
    // alternatives leads back into itself.
    for (int32_t n = node, guard = 0; ValidNode(graph, n) && guard < 16; ++guard) {
        Node nd = NodeAt(graph, n);
        if (nd.type >= 20 && nd.type <= 29 && kOperatorOfKind[nd.type - 20] == op)
            return true;
        if (nd.type == 30 && (op == 5 || op == 4))
            return true;
        n = nd.alternative;
    }
    return false;
}

// Whether the parameter from the state's position is one operand dereferenced and
// nothing else: no operator at its own level, and its one pointer token its last
// (`$p->`, `Table(2)->`, `aP{2}->`, `Get pointer("v")->`).
bool ParameterEndsInDereference(const StatementState& state)
{
    // Looks ahead on a copy of the state, so the caller's position stays at the start of the
    // parameter.
    StatementState probe = state;
    int depth = 0;
    int pointers = 0;
    uint8_t last = kTokEnd;
    for (int guard = 0; guard < 4096; ++guard) {
        const uint8_t* t;
        const uint8_t kind = NextToken(probe, &t);
        if (kind == kTokEnd)
            break;
        if (depth == 0 && (kind == kTokSeparator || kind == kTokCloseParen))
            break;
        if (kind == kTokOpenParen || kind == kTokOpenBrace || kind == kTokOpenBracket) {
            ++depth;
        } else if (kind == kTokCloseParen || kind == kTokCloseBrace || kind == kTokCloseBracket) {
            --depth;
        } else if (depth == 0 && (kind == kTokOperator || kind == kTokAssign)) {
            return false;
        } else if (depth == 0 && kind == kTokPointer) {
            ++pointers;
        }
        // Noted after the depth was adjusted, so a closing bracket counts and what stood inside
        // does not. For `aP{2}->` last becomes the variable, then the closing brace, then the
        // pointer token, and the answer is true.
        if (depth == 0)
            last = kind;
    }
    // Two dereferences in a row give a count of 2 and are left to ordinary evaluation.
    return pointers == 1 && last == kTokPointer;
}

// The operand a dereferenced pointer stands for where the syntax wants a reference:
// a table or field pointer gives the field operand a written [Table] or [Table]Field
// gives, a variable pointer the variable's reference. A nil pointer is runtime error
// 17, a table or field the structure does not have 53. False when an error was raised.
bool PointerOperand(StatementState& state, LanguageValueRecord& value, ParameterList& list, int16_t index)
{
    Handle block = value.PointerBlock();
    uint8_t b[kPointerBlockSize] = {};
    if (block && *block && TbHandleGetSize(block) >= kPointerBlockSize)
        std::memcpy(b, *block, sizeof b);
    // The value owns the pointer block, so its 42 bytes must have been copied to b before this
    // frees it. A missing or short block leaves b zero, which the nil test below catches as table
    // 0.
    ClearValue(value);
    value = MakeUndefined();
    // As Is nil pointer has it: no block, a variable without a name, a table 0.
    const bool nil = !block || b[0] > 1 || (b[0] == 1 && b[2] == 0) || (b[0] == 0 && b[4] == 0 && b[5] == 0);
    if (nil) {
        RaiseStatementError(state, kErrNilPointer);
        return false;
    }
    // A pointer to a variable: the scope at 1, the name as a Pascal string in bytes 2 to 33, the
    // element at 34 and the frame at 38.
    if (b[0] == 1) {
        uint8_t name[32];
        name[0] = std::min<uint8_t>(b[2], 31);
        std::memcpy(name + 1, b + 3, name[0]);
        int32_t element;
        uint32_t frame;
        std::memcpy(&element, b + 34, 4);
        std::memcpy(&frame, b + 38, 4);
        // Keeps the vector from reallocating later, which would leave the addresses already stored
        // in list.pointers dangling.
        list.refs.reserve(64);
        VariableOperand operand;
        operand.ref = MakeVariableRef(name, element, b[1], frame);
        list.refs.push_back(operand);
        list.isRef[index] = true;
        list.pointers[index] = reinterpret_cast<LanguageValue*>(&list.refs.back());
        return true;
    }
    int16_t field, table, steps;
    std::memcpy(&field, b + 2, 2);
    std::memcpy(&table, b + 4, 2);
    std::memcpy(&steps, b + 6, 2);
    // Tables are numbered from 1, so table 1 is entry 0. The range is checked before the entry's
    // address is taken.
    const TableEntry* entry =
        table >= 1 && size_t(table) <= TableEntries().size() ? &TableEntries()[size_t(table - 1)] : nullptr;
    // Field 0 stands for the table itself and needs no field array; another field must lie within
    // the table's field count.
    const bool known = entry && field >= 0 &&
                       (field == 0 || (entry->fieldArray && field <= FieldArrayCount(entry->fieldArray)));
    if (!known || steps < 0 || steps > kMaxFieldSteps) {
        RaiseStatementError(state, kErrNoSuchObject);
        return false;
    }
    value.type = kLvCompositePicture;  // type 3: a field reference
    value.Set<int16_t>(2, field);
    value.Set<int16_t>(4, table);
    value.Set<int16_t>(6, steps);
    // From offset 2 on, the operand is laid out as the pointer block is (field, table, number of
    // steps, then the steps from 8), so step 1 goes from byte 10 to byte 10.
    for (int16_t i = 0; i < steps; ++i) {
        int16_t step;
        std::memcpy(&step, b + 8 + 2 * i, 2);
        value.Set<int16_t>(8 + 2 * i, step);
    }
    list.isRef[index] = true;  // owns nothing
    list.pointers[index] = &value;
    return true;
}

// Reads one parameter by the node's kind (trying its alternatives); false when the
// parameter list ends.
void ReadParameter(StatementState& state, const Graph& graph, int32_t node, ParameterList& list)
{
    const uint8_t* token;
    int16_t start = state.position;
    uint8_t kind = PeekToken(state, &token);
    // Past the end of the graph, or without one, kind 9 is assumed: the parameter is evaluated and
    // the check at the end is left out.
    uint8_t expected = ValidNode(graph, node) ? NodeAt(graph, node).type : 9;
    int16_t index = list.count;
    if (!list.Add())
        return;
    list.isRef[index] = false;
    LanguageValueRecord& value = list.Value(index);
    value = MakeUndefined();
    // An operator token the syntax takes here (a marker such as `*`, a sort direction,
    // a comparison) reaches the body as an operator operand: kind 0, a non-zero
    // reference byte, the operator's code in the byte after.
    if (kind == kTokOperator && AcceptsOperator(graph, node, token[2])) {
        NextToken(state, &token);
        value.type = 0;
        value.reserved = 1;
        value.payload[0] = token[2];
        list.isRef[index] = true;  // owns nothing
        const uint8_t* t;
        // This path does not go through EvaluateExpression, so it must set the two end flags
        // itself; the loop in ReadCommandParameters goes on only when endedAtSeparator is set. A
        // token other than a separator ends the list.
        if (NextToken(state, &t) == kTokSeparator)
            state.endedAtSeparator = true, state.endedAtParen = false;
        else
            state.endedAtSeparator = false, state.endedAtParen = true;
        list.pointers[index] = &value;
        return;
    }
    // A reference where the syntax wants one: a variable, a field or a parameter.
    bool wantsRef = ReferenceKind(expected);
    if (wantsRef && IsVariableKind(kind)) {
        NextToken(state, &token);
        const uint8_t* t;
        uint8_t name[32];
        CopyTokenName(token, name);
        // -1 stands for the variable as a whole; an index in braces replaces it.
        int32_t element = -1;
        if (PeekToken(state, &t) == kTokOpenBrace) {
            NextToken(state, &t);
            LanguageValueRecord iv;
            EvaluateExpression(iv, state);
            element = ValueToLong(iv);
            ClearValue(iv);
        }
        // Only a variable that makes up the whole parameter is passed as a reference. In `v+1` an
        // operator follows, so the variable is just the start of an expression.
        uint8_t after = PeekToken(state, &t);
        if (after == kTokSeparator || after == kTokCloseParen || after == kTokEnd) {
            NextToken(state, &t);
            state.endedAtSeparator = after == kTokSeparator;
            state.endedAtParen = after != kTokSeparator;
            // The address of the stored operand goes into list.pointers, so the space for all 64
            // is reserved before the first is added.
            list.refs.reserve(64);
            VariableOperand operand;
            operand.ref = MakeVariableRef(name, element, ScopeOfKind(kind), 0);
            list.refs.push_back(operand);
            ResolveVariableRefFrom(list.refs.back().ref, token);
            list.isRef[index] = true;
            list.pointers[index] = reinterpret_cast<LanguageValue*>(&list.refs.back());
            return;
        }
        // Back to the parameter's first token: the tokens peeled off while looking for a reference
        // are read again as an expression.
        state.position = start;
    }
    if (wantsRef && (kind == kTokField || kind == kTokParameter)) {
        const uint8_t* t;
        NextToken(state, &token);
        uint8_t after = PeekToken(state, &t);
        if (after == kTokSeparator || after == kTokCloseParen || after == kTokEnd) {
            NextToken(state, &t);
            state.endedAtSeparator = after == kTokSeparator;
            state.endedAtParen = after != kTokSeparator;
            if (kind == kTokField) {
                int16_t field, table;
                std::memcpy(&field, token + 2, 2);
                // The token holds the field at 2, the table at 4, the number of subtable steps at
                // 6 and the steps from 8. A table of 0 means the table the statement runs in.
                std::memcpy(&table, token + 4, 2);
                if (table == 0)
                    table = ContextTable(state);
                value.type = kLvCompositePicture;  // type 3: a field reference
                value.Set<int16_t>(2, field);
                value.Set<int16_t>(4, table);
                // A subfield keeps its path through the subtables, as deep as the
                // operand holds (two levels); a deeper one is refused.
                int16_t steps = 0;
                std::memcpy(&steps, token + 6, 2);
                if (steps > 2 || steps < 0) {
                    RaiseStatementError(state, kErrWrongParameter);
                    // The operand is still completed, as one without a path, so that no slot of
                    // the list is left half filled after the error.
                    steps = 0;
                }
                value.Set<int16_t>(6, steps);
                for (int16_t k = 0; k < steps; ++k) {
                    int16_t step;
                    std::memcpy(&step, token + 8 + 2 * k, 2);
                    value.Set<int16_t>(8 + 2 * k, step);
                }
            } else {
                if (RunningCompiledCode())
                    RaiseStatementError(state, kErrCompiled);
                int16_t number;
                std::memcpy(&number, token + 2, 2);
                value.type = kLvTwoDArray;  // type 13: a parameter of the calling method
                value.Set<int16_t>(2, number);
            }
            // A reference owns nothing: clearing it as the value type its kind byte
            // shares would free whatever its numbers happen to name.
            list.isRef[index] = true;
            list.pointers[index] = &value;
            return;
        }
        state.position = start;
    }
    if (wantsRef && ParameterEndsInDereference(state)) {
        // Evaluated up to its pointer: a pointer there is taken as what it designates.
        SetStopBeforeAssignment();
        EvaluateExpression(value, state);
        const uint8_t* t;
        if (PeekToken(state, &t) == kTokPointer) {
            if (value.type == kLvPointer && CurrentLanguageProcess().stopCode == 0) {
                NextToken(state, &t);
                const uint8_t after = NextToken(state, &t);
                state.endedAtSeparator = after == kTokSeparator;
                state.endedAtParen = after != kTokSeparator;
                // PointerOperand sets no pointer when it raised an error. The slot then gets the
                // value, undefined by now, so that the list has no null entry.
                if (!PointerOperand(state, value, list, index))
                    list.pointers[index] = &value;
                return;
            }
            // The operand was not a pointer or the process is stopping. The expression goes on
            // from the value at hand; starting over would evaluate the operand a second time.
            ContinueExpression(value, state);
        }
    } else {
        EvaluateExpression(value, state);
    }
    list.pointers[index] = &value;
    if (!ValidNode(graph, node))
        return;
    // The node, or one of its alternatives, must accept the value.
    uint8_t tried[8];
    int16_t triedCount = 0;
    for (int32_t n = node, guard = 0; ValidNode(graph, n) && guard < 16; ++guard) {
        Node nd = NodeAt(graph, n);
        // Accepting may also convert the value in place, so the body receives it in the form of
        // the node that took it.
        if (MatchValue(value, nd.type))
            return;
        if (triedCount < 8)
            tried[triedCount++] = nd.type <= 10 ? uint8_t(nd.type) : 0;
        n = nd.alternative;
    }
    RunContext* context = state.context;
    ShowRuntimeError(kErrWrongParameter, context ? context->table : 0, state.line, state.errorPosition, tried,
                     triedCount);
}

// Reads the parenthesised parameters into the list, one node per parameter. When the graph has no
// nodes or no parenthesis follows, nothing is consumed and the list stays empty. Empty parentheses
// are consumed and add nothing.
void ReadCommandParameters(StatementState& state, int16_t command, ParameterList& list)
{
    Graph graph = SyntaxOf(command);
    const uint8_t* token;
    if (graph.nodes == 0 || PeekToken(state, &token) != kTokOpenParen)
        return;
    NextToken(state, &token);
    if (PeekToken(state, &token) == kTokCloseParen) {
        NextToken(state, &token);
        return;
    }
    int32_t node = graph.nodes > 0 ? 1 : 0;
    int32_t repeatFirst = 0;
    LanguageProcessState& process = CurrentLanguageProcess();
    while (process.stopCode == 0) {
        // A repeatable group starts again after its last node; one of a single node too.
        if (ValidNode(graph, node)) {
            Node nd = NodeAt(graph, node);
            if ((nd.group == 1 || nd.group == 3) && nd.afterGroup != int16_t(0xAAAA))
                repeatFirst = node;
        }
        // An optional group of a marker alone (the star before an object's name) that the
        // parameter is not: the parameter is the node's after the group (a variable there
        // is passed by reference, as that node wants).
        if (ValidNode(graph, node)) {
            Node nd = NodeAt(graph, node);
            const uint8_t* t;
            if ((nd.group == 1 || nd.group == 3) && nd.type >= 20 && nd.type <= 30 && nd.alternative < 1 &&
                nd.afterGroup != int16_t(0xAAAA) && ValidNode(graph, nd.afterGroup) &&
                !(PeekToken(state, &t) == kTokOperator && AcceptsOperator(graph, node, t[2])))
                node = nd.afterGroup;
        }
        // Cleared first, so that a separator seen by an earlier read cannot keep the loop going
        // when this read sets no flag.
        state.endedAtSeparator = false;
        ReadParameter(state, graph, node, list);
        if (!state.endedAtSeparator || list.count >= 64)
            break;
        if (ValidNode(graph, node)) {
            int32_t next = NodeAt(graph, node).next;
            // After the last node the walk returns to the start of the last repeatable group met.
            // With nodes 1, 2, 3 and a group starting at 2, the parameters use 1, 2, 3, 2, 3 and
            // so on. With no such group the node becomes 0, and further parameters are taken
            // unchecked.
            node = ValidNode(graph, next) ? next : repeatFirst;
        }
    }
}

// The commands whose criteria or formulas are the tokens of the call themselves,
// read by the body rather than evaluated here.
bool TakesTokenPieces(int16_t command)
{
    return command == 48 || command == 70 || command == 73 || command == 108 || command == 207 || command == 296 || command == 300;
}

// A table alone first (a field token of field 0) becomes a table operand; the rest of
// the call, up to its closing parenthesis, is cut at the separators outside
// parentheses, braces and brackets into token lines, one per piece.
void ReadTokenPieces(StatementState& state, ParameterList& list, std::vector<Handle>& pieces)
{
    const uint8_t* token;
    if (PeekToken(state, &token) != kTokOpenParen)
        return;
    NextToken(state, &token);
    // A table given through a pointer (`Table(2)->`, `$t->`) is the table operand a
    // written [Table] gives; anything else there is the first criterion.
    if (ParameterEndsInDereference(state)) {
        // Evaluating moves the position on. If the pointer turns out not to name a table, the
        // state is put back and the same tokens are cut as the first piece.
        const StatementState saved = state;
        LanguageValueRecord pointer;
        SetStopBeforeAssignment();
        EvaluateExpression(pointer, state);
        if (CurrentLanguageProcess().stopCode != 0) {
            ClearValue(pointer);
            return;
        }
        const uint8_t* t;
        Handle block = pointer.type == kLvPointer ? pointer.PointerBlock() : nullptr;
        const uint8_t* b = block && *block ? reinterpret_cast<const uint8_t*>(*block) : nullptr;
        // A nil pointer is let through as well as a table, so that PointerOperand raises the error
        // for it.
        const bool nil = !b || (b[0] == 1 && b[2] == 0) || (b[0] == 0 && b[4] == 0 && b[5] == 0);
        const bool table = b && b[0] == 0 && b[2] == 0 && b[3] == 0;
        // Add stands last in the condition, so a slot is used up only when everything before it
        // holds.
        if (PeekToken(state, &t) == kTokPointer && pointer.type == kLvPointer && (nil || table) && list.Add()) {
            NextToken(state, &t);
            const uint8_t after = NextToken(state, &t);
            list.isRef[0] = true;
            LanguageValueRecord& value = list.Value(0);
            // Moves the pointer value into the list's slot together with its block. PointerOperand
            // frees the block through that slot, so pointer itself must not be cleared on this
            // path.
            std::memcpy(static_cast<void*>(&value), &pointer, sizeof pointer);
            if (!PointerOperand(state, value, list, 0)) {
                list.pointers[0] = &value;
                return;
            }
            if (after != kTokSeparator)
                return;
        } else {
            ClearValue(pointer);
            state = saved;
        }
    }
    int depth = 0;
    int16_t start = state.position;
    // Turns the tokens from start up to end into one piece; end is not included. An empty stretch
    // gives no piece, so two separators in a row add nothing.
    auto cut = [&](int16_t end) {
        if (end <= start)
            return;
        const uint8_t* area = state.area + start;
        // A field token without subtable steps is 8 bytes long. This length together with the
        // token kind means that the piece is that one token and nothing more. A table that comes
        // later, or after a table was already taken, stays an ordinary piece.
        const int32_t length = end - start;
        // The table alone as the first piece.
        if (pieces.empty() && list.count == 0 && length == 8 && area[0] == kTokField) {
            int16_t field, table, steps;
            std::memcpy(&field, area + 2, 2);
            std::memcpy(&table, area + 4, 2);
            std::memcpy(&steps, area + 6, 2);
            if (field == 0 && steps == 0 && list.Add()) {
                LanguageValueRecord& value = list.Value(0);
                value = MakeUndefined();
                value.type = kLvCompositePicture;  // type 3: a field reference
                value.Set<int16_t>(2, 0);
                value.Set<int16_t>(4, table);
                list.isRef[0] = true;
                list.pointers[0] = &value;
                return;
            }
        }
        Handle piece = NewTokenLineOfArea(area, length);
        if (piece == nullptr) {
            RaiseNegatedError(memFullErr, nullptr);
            return;
        }
        // The handle belongs to the pieces vector from here on; RunCommand disposes it after the
        // command has run.
        pieces.push_back(piece);
    };
    for (;;) {
        const int16_t at = state.position;
        const uint8_t kind = NextToken(state, &token);
        // Tokens that run out before the closing parenthesis still give a last piece from what was
        // read.
        if (kind == kTokEnd) {
            cut(at);
            break;
        }
        if (kind == kTokOpenParen || kind == kTokOpenBrace || kind == kTokOpenBracket) {
            ++depth;
        } else if (depth > 0 && (kind == kTokCloseParen || kind == kTokCloseBrace || kind == kTokCloseBracket)) {
            --depth;
        } else if (depth == 0 && (kind == kTokSeparator || kind == kTokCloseParen)) {
            // at was taken before the separator was read, so the piece ends in front of it, and
            // the next one starts at the position after it.
            cut(at);
            start = state.position;
            if (kind == kTokCloseParen)
                break;
        }
    }
}

// Reads the parameters, publishes the result slot and the calling frame in the registers, and
// dispatches. The list must live until the dispatcher returns, since the body works through
// pointers into it; it is cleared on both ways out.
void RunCommand(StatementState& state, int16_t command, LanguageValueRecord& result)
{
    ParameterList list;
    std::vector<Handle> pieces;
    if (TakesTokenPieces(command))
        ReadTokenPieces(state, list, pieces);
    else
        ReadCommandParameters(state, command, list);
    LanguageProcessState& process = CurrentLanguageProcess();
    // Disposes the token pieces on each return, the early one included. It is declared after the
    // vector it refers to and so is destroyed before it.
    struct PiecesOwner {
        std::vector<Handle>& pieces;
        ~PiecesOwner()
        {
            for (Handle h : pieces)
                TbHandleDispose(h);
        }
    } owner{pieces};
    // Set when reading the parameters stopped the process. The body must not run then, and what
    // was read so far is freed.
    if (process.stopCode != 0) {
        list.Clear();
        return;
    }
    // A command's body can lead to other commands, which come through here too. So the pieces, the
    // result slot and the frame are saved and put back for the outer command.
    const std::vector<Handle>* savedPieces = process.commandPieces;
    process.commandPieces = TakesTokenPieces(command) ? &pieces : nullptr;
    CommandRegisters& r = Registers();
    LanguageValue* savedResult = r.commandResult;
    RunContext* savedFrame = r.currentMethodFrame;
    r.commandResult = &result;
    r.currentCommandNumber = command;
    r.currentMethodFrame = state.context;
    r.pendingLanguageError = 0;
    CommandDispatcher(list.pointers, list.count);
    CurrentLanguageProcess().commandPieces = savedPieces;
    r.commandResult = savedResult;
    r.currentMethodFrame = savedFrame;
    list.Clear();
}

}  // namespace

// --- Project methods -----------------------------------------------------------------

void BuildMethodIndexes()
{
    // Freeing first also raises the generation, so indexes remembered from before are distrusted
    // even if the rebuild stops early. With no records the built flag stays false.
    FreeMethodIndexes();
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return;
    // The count reported is limited to the whole records the handle really holds.
    count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    // The indexes store 16-bit numbers, so the last record they can name is 32766.
    for (int32_t i = 0; i < count && i < 32767; ++i) {
        gAllIndex.push_back(int16_t(i));
        if (gInterpreterServices.MethodHasCode(RecordField(records, i, kMethodResource)))
            gCodeIndex.push_back(int16_t(i));
    }
    auto order = [records](int16_t a, int16_t b) {
        uint8_t na[32], nb[32];
        NameOf(RecordName(records, a), na);
        NameOf(RecordName(records, b), nb);
        return CompareObjectNames(na, nb) == 2;
    };
    // Records with equal names keep their order in the table, because the sort is stable. The
    // comparison must be the one Search uses.
    std::stable_sort(gAllIndex.begin(), gAllIndex.end(), order);
    std::stable_sort(gCodeIndex.begin(), gCodeIndex.end(), order);
    gIndexesBuilt = true;
    gIndexedRecords = records;
}

void FreeMethodIndexes()
{
    gAllIndex.clear();
    gCodeIndex.clear();
    gIndexesBuilt = false;
    ++gIndexGeneration;
    gIndexedRecords = nullptr;
}

// Returns the number of the record counted from 1, or 0. With withCode set, methods without code
// are passed over. While the indexes do not stand, or belong to another record handle, the records
// are scanned from the first.
int32_t FindMethodByName(ConstStringPtr nameIn, bool withCode)
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return 0;
    uint8_t name[32];
    NameOf(nameIn, name);
    if (gIndexesBuilt && records == gIndexedRecords) {
        // The last name found, while the indexes stand.
        static uint8_t lastName[32];
        static int32_t lastIndex = 0;
        static bool lastWithCode = false;
        static uint32_t lastGeneration = 0;
        // The shortcut compares the raw bytes, length included, so a spelling that
        // CompareObjectNames would take as equal but that differs in bytes goes through the
        // search. Names not found are not remembered.
        if (lastIndex && lastWithCode == withCode && lastGeneration == gIndexGeneration &&
            std::memcmp(lastName, name, size_t(name[0]) + 1) == 0)
            return lastIndex;
        int32_t found = Search(withCode ? gCodeIndex : gAllIndex, records, name);
        if (found) {
            std::memcpy(lastName, name, size_t(name[0]) + 1);
            lastIndex = found;
            lastWithCode = withCode;
            lastGeneration = gIndexGeneration;
        }
        return found;
    }
    count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t n[32];
        NameOf(RecordName(records, i), n);
        if (CompareObjectNames(name, n) != 0)
            continue;
        if (withCode && !gInterpreterServices.MethodHasCode(RecordField(records, i, kMethodResource)))
            continue;
        return i + 1;
    }
    return 0;
}

// Looks for the record that holds this resource number; the names and their indexes play no part,
// so it works before the indexes are built.
int32_t FindMethodByCode(int16_t resource)
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records)
        return 0;
    count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    for (int32_t i = 0; i < count; ++i)
        if (RecordField(records, i, kMethodResource) == resource)
            return i + 1;
    return 0;
}

namespace {

// Parameter handles of ended calls, kept for the next calls of as many parameters.
constexpr int32_t kSpareParameterHandles = 8;
// The handles kept here have had their slots cleared, so they own nothing besides their own block.
// The sizes array runs in parallel and the first gSpareParameterCount entries of both are in use.
Handle gSpareParameters[kSpareParameterHandles] = {};
int32_t gSpareParameterSizes[kSpareParameterHandles] = {};
int32_t gSpareParameterCount = 0;

// As NewParameterValues: every slot undefined, the rest zero.
Handle TakeParameterValues(int16_t count)
{
    // One record more than there are parameters, for the result in slot 0: three parameters need 4
    // * 260 = 1040 bytes.
    const int32_t size = int32_t(count + 1) * kLanguageRecordSize;
    for (int32_t i = gSpareParameterCount - 1; i >= 0; --i) {
        Handle h = gSpareParameters[i];
        // Only an exact size fits, since a handle stands for one number of parameters. The search
        // starts with the handle put back last.
        if (gSpareParameterSizes[i] != size)
            continue;
        --gSpareParameterCount;
        // The last entry fills the gap, which keeps the entries in use together without shifting
        // the others.
        gSpareParameters[i] = gSpareParameters[gSpareParameterCount];
        gSpareParameterSizes[i] = gSpareParameterSizes[gSpareParameterCount];
        // Readers of a slot go by its 12-byte head (a whole record only for the string
        // kinds, which their writer fills), so only the heads are made undefined.
        for (int16_t n = 0; n <= count; ++n) {
            char* record = *h + n * kLanguageRecordSize;
            std::memset(record, 0, kLanguageValueSize);
            record[0] = char(kLvUndefined);
        }
        return h;
    }
    return NewParameterValues(count);
}

// As DisposeParameterValues, the handle kept for a next call.
// `count` is the count the handle was taken for (its size is count + 1 records).
void ReturnParameterValues(Handle params, int16_t count)
{
    if (!params || !*params || gSpareParameterCount >= kSpareParameterHandles) {
        DisposeParameterValues(params);
        return;
    }
    // The slots are cleared before the handle is parked, or the values of the ended call would
    // keep their memory until the handle is used again.
    const int32_t size = int32_t(count + 1) * kLanguageRecordSize;
    for (int32_t i = 0; i < size / kLanguageRecordSize; ++i)
        ClearOwned(*reinterpret_cast<LanguageValueRecord*>(*params + i * kLanguageRecordSize));
    gSpareParameterSizes[gSpareParameterCount] = size;
    gSpareParameters[gSpareParameterCount++] = params;
}

}  // namespace

// A plain dispose is enough, because the slots were cleared when the handles were parked.
void interp::ReleaseSpareParameterValues()
{
    while (gSpareParameterCount > 0)
        TbHandleDispose(gSpareParameters[--gSpareParameterCount]);
}

// Evaluates the parameters in order into local records and only then takes the handle, as its size
// depends on how many there are. With no memory for it the values are cleared, the count is 0 and
// null is returned. Without parentheses the result is a handle with the result slot alone.
Handle interp::EvaluateParameters(StatementState& state, int16_t* count)
{
    *count = 0;
    const uint8_t* token;
    ScratchRecord inlineSlots[8];
    std::vector<LanguageValueRecord> slots;
    int16_t n = 0;
    if (PeekToken(state, &token) == kTokOpenParen) {
        NextToken(state, &token);
        if (PeekToken(state, &token) == kTokCloseParen) {
            NextToken(state, &token);
        } else {
            LanguageProcessState& process = CurrentLanguageProcess();
            do {
                if (n < 8) {
                    EvaluateExpression(inlineSlots[n].r, state);
                    // In a command operand a non-zero reserved byte marks something other than a
                    // plain value, so it is zeroed in a value that goes to a method.
                    inlineSlots[n].r.reserved = 0;
                } else {
                    slots.emplace_back();
                    EvaluateExpression(slots.back(), state);
                    slots.back().reserved = 0;
                }
                ++n;
            } while (state.endedAtSeparator && process.stopCode == 0 && n < 32767);
        }
    }
    Handle params = TakeParameterValues(n);
    for (int16_t i = 0; i < n; ++i) {
        LanguageValueRecord& v = i < 8 ? inlineSlots[i].r : slots[size_t(i - 8)];
        // Slot 0 is the result's, so the first parameter lands at byte 260. The value is moved,
        // and its handles now belong to the slot.
        if (params)
            MoveValue(*reinterpret_cast<LanguageValueRecord*>(*params + (i + 1) * kLanguageRecordSize), v);
        else
            ClearValue(v);
    }
    *count = params ? n : int16_t(0);
    return params;
}

void CallProjectMethod(StatementState& state, ConstStringPtr name, LanguageValueRecord& result)
{
    CallProjectMethodWith(state, name, result, nullptr, 0);
}

// The site owns the parameter handle it keeps between calls and its hold on the inlined line; both
// are let go here.
interp::CallSite::~CallSite()
{
    if (params)
        DisposeParameterValues(params);
    ReleaseFastLine(inlined);
}

namespace {

// FindMethodByName(name, false) for a call site: the index the site found while the
// indexes it was found in stand. `records` is the method table.
int32_t FindMethodAt(ConstStringPtr name, CallSite* site, Handle* records)
{
    int32_t count = 0;
    *records = gInterpreterServices.MethodRecords(&count);
    // The remembered index counts only while the generation and the record handle are those it was
    // found with. The handle is still fetched at each call, because the caller reads the record
    // through it.
    if (site && site->index != 0 && gIndexesBuilt && site->generation == gIndexGeneration && *records &&
        **records && count > 0 && *records == gIndexedRecords && *records == site->records)
        return site->index;
    int32_t index = FindMethodByName(name, false);
    if (site) {
        // Without standing indexes there is no generation that would tell when the answer goes
        // stale, so 0 is stored and the next call looks again.
        site->index = gIndexesBuilt ? index : 0;
        site->generation = gIndexGeneration;
        site->records = gIndexedRecords;
    }
    return index;
}

// TakeParameterValues, from the site's handle when it has one of that count; the
// caller writes the heads of slots 1 ... itself.
Handle TakeParameterValuesAt(int16_t count, CallSite* site)
{
    if (!site || !site->params || site->paramsCount != count)
        return TakeParameterValues(count);
    Handle h = site->params;
    // Taken off the site for the length of the call. If the method recurses to this same site, the
    // inner call finds none here and takes another handle.
    site->params = nullptr;
    // Only the result slot is reset. The parameter slots still have the heads of the last call
    // until the caller overwrites them.
    PutUndefined(*reinterpret_cast<LanguageValueRecord*>(*h));
    return h;
}

// MethodCodeOf(resource), as the site found it in this run epoch.
[[gnu::always_inline]] inline bool CodeAt(int16_t resource, CallSite* site, MethodCode* code)
{
    if (!site)
        return gInterpreterServices.MethodCodeOf(resource, code);
    // The answer, including that there is no code, holds for one run epoch and one resource
    // number. Once either changes, the inlined line made from the old code is released as well.
    if (site->codeEpoch != gRunEpoch || site->resource != resource) {
        site->hasCode = gInterpreterServices.MethodCodeOf(resource, &site->code);
        site->codeEpoch = gRunEpoch;
        site->resource = resource;
        ReleaseFastLine(site->inlined);
        site->inlined = nullptr;
    }
    *code = site->code;
    return site->hasCode;
}

[[gnu::always_inline]] inline void ReturnParameterValuesAt(Handle params, int16_t count, CallSite* site)
{
    // The site has room for one handle. After a recursive call the inner one is already back, so
    // the outer one goes to the shared spares.
    if (!site || site->params || !params || !*params) {
        ReturnParameterValues(params, count);
        return;
    }
    for (int32_t i = 0; i <= count; ++i) {
        auto* record = reinterpret_cast<LanguageValueRecord*>(*params + i * kLanguageRecordSize);
        // Values without handles are left as they are: TakeParameterValuesAt resets slot 0 and the
        // caller overwrites the heads of the rest.
        if (!OwnsNothing(record->type))
            ClearValue(*record);
    }
    site->params = params;
    site->paramsCount = count;
}

}  // namespace

namespace {

// The full way to a site's inlined line, checking name, group right and code in turn. Null raises
// no error; it only sends the caller to the ordinary call, which raises what is due.
[[gnu::noinline]] FastLine* FindSiteInlinedLine(ConstStringPtr name, CallSite& site, int32_t* cost)
{
    Handle records;
    int32_t index = FindMethodAt(name, &site, &records);
    if (index == 0)
        return nullptr;
    const int16_t resource = RecordField(records, index - 1, kMethodResource);
    const int16_t group = RecordField(records, index - 1, kMethodGroup);
    if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr))
        return nullptr;
    MethodCode code;
    if (!CodeAt(resource, &site, &code))
        return nullptr;
    if (!site.inlined) {
        if (!code.lines || code.count != -1)
            return nullptr;
        int32_t c = 0;
        FastLine* line = StandingInlinedLine(code, &c);
        if (!line)
            return nullptr;
        // Gives each newly held line its own number. 0 is skipped even when the counter wraps, so
        // a held line does not carry it.
        static uint32_t serial = 0;
        if (++serial == 0)
            ++serial;
        // The hold lasts until CodeAt sees another epoch or resource, or until the site is
        // destroyed.
        site.inlined = HoldFastLine(line);
        site.inlinedCost = c;
        site.inlinedSerial = serial;
    }
    *cost = site.inlinedCost;
    return site.inlined;
}

}  // namespace

FastLine* interp::SiteInlinedLine(const RunContext* caller, ConstStringPtr name, CallSite& site, int32_t* cost)
{
    // CallProjectMethodWith's way to TryInlinedCall, the same checks.
    if (CurrentLanguageProcess().internalDialogs)
        return nullptr;
    if (caller && caller->formObject)
        return nullptr;
    if (site.inlined && site.codeEpoch == gRunEpoch) {
        // FindMethodAt's answer from the site, the method's record naming the code the
        // site found in this epoch and no group.
        int32_t count = 0;
        Handle records = gInterpreterServices.MethodRecords(&count);
        // The record is read again even though its handle is the same, because its contents can
        // change in place: the resource must still be the one the line was made from. A method
        // with a group does not pass here, since the user's right has to be asked for at each
        // call.
        if (records && records == site.records && records == gIndexedRecords && site.generation == gIndexGeneration &&
            gIndexesBuilt && *records && count > 0 && site.index != 0 &&
            RecordField(records, site.index - 1, kMethodResource) == site.resource &&
            RecordField(records, site.index - 1, kMethodGroup) == 0) {
            *cost = site.inlinedCost;
            return site.inlined;
        }
    }
    return FindSiteInlinedLine(name, site, cost);
}

// With given set, the parameters are already evaluated and no tokens are read; otherwise they are
// read from the state. The result is made undefined at the start, so an early return leaves a
// valid value.
void interp::CallProjectMethodWith(StatementState& state, ConstStringPtr name, LanguageValueRecord& result,
                                   const LanguageValue* given, int16_t givenCount, CallSite* site)
{
    PutUndefined(result);
    MethodCode code;
    bool hasCode;
    int16_t resource = 0;
    const bool structure = !CurrentLanguageProcess().internalDialogs;
    if (!structure) {
        // The program's own dialogs call the program's methods, never the structure's.
        if (!FindInternalMethod(name, &code, &resource)) {
            RaiseStatementError(state, kErrUnknownMethod);
            return;
        }
        hasCode = code.lines != nullptr;
    } else {
        Handle records;
        int32_t index = FindMethodAt(name, site, &records);
        if (index == 0) {
            RaiseStatementError(state, kErrUnknownMethod);
            return;
        }
        resource = RecordField(records, index - 1, kMethodResource);
        int16_t group = RecordField(records, index - 1, kMethodGroup);
        // Tested before the parameters are evaluated, so a user without the right causes none of
        // their side effects.
        if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr)) {
            RaiseLanguageError(kErrGroup, kCodeNoRight);
            return;
        }
        hasCode = CodeAt(resource, site, &code);
        // A method of one line over its parameters, from a decoded call, is worked
        // out without a run.
        RunContext* caller = state.context;
        // A call made from a form object is left out, as in SiteInlinedLine. If the method does
        // not suit, the call goes on below as usual.
        if (site && given && hasCode && !(caller && caller->formObject) &&
            TryInlinedCall(code, given, givenCount, result))
            return;
    }
    int16_t paramCount = 0;
    Handle params;
    if (given) {
        params = TakeParameterValuesAt(givenCount, site);
        if (params) {
            paramCount = givenCount;
            char* base = *params;
            // Only the 12-byte heads are taken, so the given values cannot be of the kinds that
            // keep their characters inline. Handles in them belong to the slots from now on and
            // are freed when the parameters are returned.
            for (int32_t i = 0; i < givenCount; ++i)
                std::memcpy(base + (i + 1) * kLanguageRecordSize, &given[i], kLanguageValueSize);
        }
    } else {
        // Done even for a method without code: the tokens must be consumed and the expressions may
        // have effects of their own.
        params = EvaluateParameters(state, &paramCount);
    }
    LanguageProcessState& process = CurrentLanguageProcess();
    // A method without code is no error. The call does nothing and its result stays undefined.
    if (!hasCode || process.stopCode != 0) {
        ReturnParameterValuesAt(params, paramCount, site);
        return;
    }
    // Even a call without parameters needs the handle, for the result slot.
    if (!params) {
        SetLastError(TbMemErrorGet());
        return;
    }
    // The word belongs to one call: the method starts with 0, and the caller gets its own value
    // back afterwards.
    uint32_t savedWord = process.callScopedWord;
    process.callScopedWord = 0;
    RunContext* caller = state.context;
    if (gDebuggerHookServices.PushMethodCallFrame)
        gDebuggerHookServices.PushMethodCallFrame(resource, true);
    if (caller && caller->formObject)
        CallFormMethod(&code, code.count, caller->table, caller->callerContext, caller->codeDescriptor, paramCount,
                       params, resource);
    else
        CallMethodHolding(&code, code.count, caller ? caller->callerContext : nullptr,
                          caller ? caller->contextValue : 0, caller ? caller->table : 0, caller ? caller->mode : 0,
                          caller ? caller->codeDescriptor : 0, paramCount, params, resource, paramCount,
                          structure);
    if (gDebuggerHookServices.PopCallFrame)
        gDebuggerHookServices.PopCallFrame();
    process.callScopedWord = savedWord;
    process.runContext = caller;
    // The slot's address is worked out from the handle after the run, not kept from before it.
    LanguageValueRecord* slot0 = reinterpret_cast<LanguageValueRecord*>(*params);  // the result
    MoveValue(result, *slot0);
    result.reserved = 0;
    // The result now owns what the slot held. Marked undefined, the slot is not cleared a second
    // time when the parameters are returned.
    slot0->type = kLvUndefined;
    ReturnParameterValuesAt(params, paramCount, site);
}

// --- External routines ---------------------------------------------------------------

void FreeExternalIndex()
{
    // The index holds positions in the routine table, so it must be dropped when that table
    // changes; a lookup would otherwise report the wrong routine.
    gExternalIndex.clear();
    gExternalIndexBuilt = false;
}

// Returns the routine's number counted from 1, or 0. The name is either a coded reference to a
// plug-in and an item, or a real name, looked up in the index. With uppercase set, both sides are
// raised to upper case before they are compared.
int32_t FindExternalRoutine(ConstStringPtr name, bool uppercase)
{
    int32_t count = 0;
    Handle routines = gInterpreterServices.ExternalRoutines(&count);
    if (!routines || !*routines || count <= 0)
        return 0;
    count = std::min(count, TbHandleGetSize(routines) / kRoutineSize);
    // A coded reference starts with the character 2. Length 5 is that byte and two 16-bit numbers,
    // length 7 adds a third; without it sub is -1.
    if ((name[0] == 5 || name[0] == 7) && name[1] == 2) {
        int16_t id, item, sub = -1;
        std::memcpy(&id, name + 2, 2);
        std::memcpy(&item, name + 4, 2);
        if (name[0] == 7)
            std::memcpy(&sub, name + 6, 2);
        int32_t entry = 0, first = 0;
        if (!gInterpreterServices.FindPlugin(id, sub, &entry, &first))
            return 0;
        // The item counts from the plug-in's first routine: with first 10 and item 3 the routine
        // is entry 13, returned as 14.
        int32_t index = first + item;
        if (index < 0 || index >= count)
            return 0;
        int16_t owner;
        std::memcpy(&owner, Routine(routines, index) + kRoutineOwner, 2);
        // An item past the plug-in's own routines would land among another's, so the entry found
        // must name this plug-in as its owner.
        return owner == entry ? index + 1 : 0;
    }
    if (!gExternalIndexBuilt) {
        gExternalIndex.clear();
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = Routine(routines, i);
            // Routines without a name, or with one that starts with @, are not indexed and can be
            // reached only by coded reference.
            if (r[0] != 0 && r[1] != '@')
                gExternalIndex.push_back(i);
        }
        std::stable_sort(gExternalIndex.begin(), gExternalIndex.end(), [routines](int32_t a, int32_t b) {
            uint8_t na[32], nb[32];
            NameOf(Routine(routines, a), na);
            NameOf(Routine(routines, b), nb);
            return CompareObjectNames(na, nb) == 2;
        });
        gExternalIndexBuilt = true;
    }
    uint8_t key[32];
    if (uppercase)
        UpperName(name, key);
    else
        NameOf(name, key);
    for (int32_t i : gExternalIndex) {
        // The table may be shorter than when the index was built; positions past its end are
        // passed over.
        if (i >= count)
            continue;
        uint8_t n[32];
        if (uppercase)
            UpperName(Routine(routines, i), n);
        else
            NameOf(Routine(routines, i), n);
        if (CompareObjectNames(key, n) == 0)
            return i + 1;
    }
    return 0;
}

namespace {

// Must agree with what FillBuffer writes and ResultFromBuffer reads for the same code, since
// neither checks the buffer's length. Expects codes already mapped by ReadCode.
int32_t BufferSize(uint8_t code)
{
    switch (code) {
    case 1: return 2;
    case 3:
    case 13:
    case 14: return 10;
    case 4: return 256;
    case 5:
    case 6: return 6;
    case 7:
    case 8: return 4;
    case 10:
    case 15: return kLanguageRecordSize;
    case 11: return kPointerBlockSize;
    case 12: return 8;
    default: return 4;
    }
}

// Maps three codes to the ones whose buffers they share, so that the functions here handle one set
// of codes.
uint8_t ReadCode(uint8_t code)
{
    if (code == 18)
        return 14;
    if (code == 19)
        return 15;
    if (code == 20)
        return 1;
    return code;
}

// Writes the value in the form the routine expects for the code. A value of an unsuitable type for
// a date or pointer leaves the buffer zero, as it was allocated.
void FillBuffer(uint8_t code, const LanguageValueRecord& v, uint8_t* buffer)
{
    switch (code) {
    case 1: {
        // Keeps the low 16 bits: 70000 arrives as 70000 - 65536 = 4464.
        int16_t n = int16_t(ValueToLong(v));
        std::memcpy(buffer, &n, 2);
        break;
    }
    case 3:
    case 13:
    case 14: {
        double d = v.type == kLvReal ? v.Real() : double(ValueToLong(v));
        DoubleToExtended(d, buffer);
        break;
    }
    case 4: GetValueText(v, buffer); break;
    case 5:
    case 6:
        if (v.type == kLvDate)
            std::memcpy(buffer, v.payload, 6);
        break;
    case 7:
    case 8: {
        // Passed as a 32-bit handle. It belongs to the parameter beside the value, and Release
        // disposes both.
        Handle h = ValueTextToHandle(v);
        uint32_t id = h ? TbHandleTo32(h) : 0;
        std::memcpy(buffer, &id, 4);
        break;
    }
    case 10:
    // A shallow copy that shares the value's handles, so the value has to stay alive until the
    // routine has returned.
    case 15: std::memcpy(buffer, &v, kLanguageRecordSize); break;
    case 11:
        if (v.type == kLvPointer && v.PointerBlock() && *v.PointerBlock())
            std::memcpy(buffer, *v.PointerBlock(), kPointerBlockSize);
        break;
    case 12: {
        int64_t n = v.type == kLvLong8 ? v.Long8() : ValueToLong(v);
        std::memcpy(buffer, &n, 8);
        break;
    }
    default: {
        int32_t n = ValueToLong(v);
        std::memcpy(buffer, &n, 4);
        break;
    }
    }
}

// Turns a buffer into a language value. Codes 1 and 2 give reals although the buffer holds
// integers; codes without a case are read as a 32-bit integer.
void ResultFromBuffer(uint8_t code, const uint8_t* buffer, LanguageValueRecord& out)
{
    switch (code) {
    case 1: {
        int16_t n;
        std::memcpy(&n, buffer, 2);
        out = MakeReal(n);
        break;
    }
    case 2: {
        int32_t n;
        std::memcpy(&n, buffer, 4);
        out = MakeReal(n);
        break;
    }
    case 3:
    case 13:
    case 14: {
        double d;
        ExtendedToDouble(buffer, &d);
        out = MakeReal(d);
        break;
    }
    case 4: out = MakeTextFromPString(buffer); break;
    case 5:
    case 6: {
        int16_t d[3];
        std::memcpy(d, buffer, 6);
        out = MakeDate(d[0], d[1], d[2]);
        break;
    }
    case 10:
    // The record is taken over whole, so handles the routine put in it now belong to the result.
    case 15: std::memcpy(&out, buffer, kLanguageRecordSize); break;
    case 12: {
        int64_t n;
        std::memcpy(&n, buffer, 8);
        out = MakeLong8(n);
        break;
    }
    default: {
        int32_t n;
        std::memcpy(&n, buffer, 4);
        out = MakeLong(n);
        break;
    }
    }
}


// A parameter of a plug-in routine: its buffer, the value it was filled from (kept
// alive until the call returns, since a value buffer shares its handles), and the
// variable or field it came from when the argument was one alone. What the routine
// changed in such a buffer goes back to that variable or field.
struct ExternalParameter {
    uint8_t code = 0;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> before;
    std::vector<char> textBefore;  // the contents of a text handle handed out
    LanguageValueRecord value = MakeUndefined();
    enum class Target { None, Variable, Field } target = Target::None;
    uint8_t name[32] = {};
    uint8_t scope = 0;
    FieldPath path;

    // Reads the first four bytes of the buffer as a handle, which makes sense only when
    // PassesHandle is true.
    Handle HandedOut() const
    {
        uint32_t id;
        std::memcpy(&id, buffer.data(), 4);
        return TbHandleFrom32(id);
    }
    bool PassesHandle() const { return code == 7 || code == 8; }
    // Must run after the buffer has its final contents, or filling it would later look like a
    // change made by the routine. For a handle the text is copied too, since editing it in place
    // leaves the handle's number the same.
    void Snapshot()
    {
        before = buffer;
        if (PassesHandle())
            if (Handle h = HandedOut(); h && *h)
                textBefore.assign(*h, *h + TbHandleGetSize(h));
    }
    void Release()
    {
        if (PassesHandle())
            if (Handle h = HandedOut())
                TbHandleDispose(h);
        ClearValue(value);
    }
};

// Notes the variable or field the next argument names when it stands alone (a
// variable without an element, or a field, followed by the end of the argument);
// reads no token.
void PeekReference(StatementState& state, ExternalParameter& p)
{
    int16_t start = state.position;
    const uint8_t* token;
    uint8_t kind = NextToken(state, &token);
    const uint8_t* t;
    uint8_t after = PeekToken(state, &t);
    bool alone = after == kTokSeparator || after == kTokCloseParen || after == kTokEnd;
    if (alone && IsVariableKind(kind)) {
        CopyTokenName(token, p.name);
        p.scope = ScopeOfKind(kind);
        p.target = ExternalParameter::Target::Variable;
    } else if (alone && kind == kTokField) {
        std::memcpy(&p.path.field, token + 2, 2);
        std::memcpy(&p.path.table, token + 4, 2);
        p.target = ExternalParameter::Target::Field;
    }
    // The argument is still to be evaluated, so the position goes back to its first token.
    state.position = start;
}

// The value a changed buffer holds now; false when it cannot be taken back (pointers,
// variable names, and value records that would bring handles of unknown origin).
bool ValueFromBuffer(const ExternalParameter& p, LanguageValueRecord& out)
{
    switch (p.code) {
    case 7:
    case 8: {
        Handle h = p.HandedOut();
        if (!h || !*h)
            return false;
        // At most 32000 characters come back: from a handle of 40000 bytes the rest is dropped.
        out = MakeText(*h, std::min<int32_t>(TbHandleGetSize(h), 32000));
        return true;
    }
    case 10: {
        LanguageValueRecord v;
        std::memcpy(&v, p.buffer.data(), kLanguageRecordSize);
        // Only types that hold no handles are taken back, as a copied handle would have no clear
        // owner.
        switch (v.type) {
        case kLvReal: case kLvInteger: case kLvLong: case kLvLong8: case kLvBoolean: case kLvDate: case kLvTime:
            std::memcpy(&out, &v, kLanguageRecordSize);
            return true;
        default:
            return false;
        }
    }
    case 11:
    case 15:
        return false;
    case 1: {
        int16_t n;
        std::memcpy(&n, p.buffer.data(), 2);
        // Comes back as a long integer here, while a function result of the same code becomes a
        // real.
        out = MakeLong(n);
        return true;
    }
    default:
        ResultFromBuffer(p.code, p.buffer.data(), out);
        return true;
    }
}

void WriteBack(ExternalParameter& p)
{
    if (p.target == ExternalParameter::Target::None)
        return;
    // Bytes equal to the snapshot mean that the routine left the buffer alone; then the variable
    // or field is not written. For text the contents are compared as well.
    bool changed = p.buffer != p.before;
    if (!changed && p.PassesHandle()) {
        Handle h = p.HandedOut();
        changed = h && *h && (size_t(TbHandleGetSize(h)) != p.textBefore.size() ||
                              !std::equal(p.textBefore.begin(), p.textBefore.end(), *h));
    }
    // A handle the routine put in place of ours is not followed.
    if (!changed || (p.PassesHandle() && p.buffer != p.before))
        return;
    LanguageValueRecord v = MakeUndefined();
    if (!ValueFromBuffer(p, v))
        return;
    if (p.target == ExternalParameter::Target::Variable) {
        SetVariableTypedByName(nullptr, p.scope, p.name, v, true);
    } else if (gInterpreterServices.WriteField(p.path, v) == 0) {
        gInterpreterServices.MarkFieldChanged(p.path);
    }
    ClearValue(v);
}

}  // namespace

// Finds the routine, fills one buffer per declared parameter, calls it, writes changed buffers
// back and converts the result. Used as a statement, the call ignores the result.
void CallExternalRoutine(StatementState& state, const uint8_t* token, LanguageValueRecord& result, bool asStatement)
{
    result = MakeUndefined();
    uint8_t name[40];
    name[0] = std::min<uint8_t>(token[2], 31);
    std::memcpy(name + 1, token + 3, name[0]);
    int32_t index = FindExternalRoutine(name, false);
    int32_t count = 0;
    Handle routines = gInterpreterServices.ExternalRoutines(&count);
    if (index == 0 || !routines) {
        RaiseStatementError(state, kErrUnknownMethod);
        return;
    }
    // Copied out of the table, because evaluating the arguments can run other code and the table's
    // block may not stay where it is.
    uint8_t descriptor[kRoutineSize];
    std::memcpy(descriptor, Routine(routines, index - 1), kRoutineSize);
    uint8_t resultCode = descriptor[kRoutineResult];
    // A result code of 0 means the routine returns nothing, so it cannot stand in an expression.
    if (!asStatement && resultCode == 0) {
        RaiseStatementError(state, kErrNoResult);
        return;
    }
    int16_t paramCount, owner, number;
    std::memcpy(&paramCount, descriptor + kRoutineParamCount, 2);
    std::memcpy(&owner, descriptor + kRoutineOwner, 2);
    std::memcpy(&number, descriptor + kRoutineNumber, 2);
    // The type codes end with the 76-byte record, so a larger count is cut to 28 and a negative
    // one becomes 0.
    paramCount = std::clamp<int16_t>(paramCount, 0, kRoutineSize - kRoutineParamTypes);
    // Sized once and not grown, so the buffer addresses collected in pointers stay valid during
    // the call.
    std::vector<ExternalParameter> params(static_cast<size_t>(paramCount));
    std::vector<void*> pointers(size_t(paramCount) + 1, nullptr);
    const uint8_t* t;
    bool open = PeekToken(state, &t) == kTokOpenParen;
    if (open)
        NextToken(state, &t);
    for (int16_t i = 0; i < paramCount; ++i) {
        ExternalParameter& p = params[size_t(i)];
        p.code = ReadCode(descriptor[kRoutineParamTypes + i]);
        p.buffer.assign(size_t(BufferSize(p.code)), 0);
        pointers[size_t(i)] = p.buffer.data();
        // A parameter the call leaves out still gets a buffer, filled with zeros, so the routine
        // finds an address for each parameter it declares. Without a target nothing is written
        // back for it.
        if (open && (i == 0 || state.endedAtSeparator)) {
            // Has to come before the evaluation, which consumes the tokens that tell whether the
            // argument is a variable or field alone.
            PeekReference(state, p);
            EvaluateExpression(p.value, state);
            FillBuffer(p.code, p.value, p.buffer.data());
            // An array named alone goes as its own value record (an array in an
            // expression is its current element's number); the variable keeps it.
            if (p.code == 15 && p.target == ExternalParameter::Target::Variable) {
                LanguageValueRecord array;
                const uint32_t frame =
                    p.scope == kScopeLocal ? LocalFrameOf(state.context, CurrentLanguageProcess().runContext) : 0;
                if (GetVariable(p.scope, p.name, array, frame) && IsArrayType(array.type))
                    std::memcpy(p.buffer.data(), static_cast<const void*>(&array), kLanguageRecordSize);
            }
            p.Snapshot();
        }
    }
    if (CurrentLanguageProcess().stopCode == 0) {
        // As large as the largest buffer a code can ask for, a full value record.
        uint8_t resultBuffer[kLanguageRecordSize] = {};
        gInterpreterServices.CallRoutine(owner, number, pointers.data(), paramCount, resultBuffer,
                                         descriptor[kRoutineHooks] != 0);
        // Goes before the release below, because writing a text back reads the handle that Release
        // disposes.
        for (ExternalParameter& p : params)
            WriteBack(p);
        if (!asStatement)
            ResultFromBuffer(ReadCode(resultCode), resultBuffer, result);
    }
    // Runs also when the process stopped and the routine was not called, since the buffers may
    // already hold handles.
    for (ExternalParameter& p : params)
        p.Release();
}

// --- Built-in commands ---------------------------------------------------------------

void CallCommandInExpression(StatementState& state, int16_t command, LanguageValueRecord& result)
{
    // A command that sets no result thus leaves an undefined value, not what the caller's record
    // held before.
    result = MakeUndefined();
    RunCommand(state, command, result);
}

void CallCommandStatement(StatementState& state, int16_t command)
{
    // The body writes its result through the registers here too, so there must be a place for it,
    // and it is cleared since it may own a handle.
    LanguageValueRecord result;
    RunCommand(state, command, result);
    ClearValue(result);
}

// Only forgets the handle and does not dispose it. The next command whose parameters are read
// along a graph loads the resource anew.
void ForgetCommandSyntax()
{
    gSyntax = nullptr;
    gSyntaxLoaded = false;
}
