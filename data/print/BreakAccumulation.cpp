/*
 * Collects the totals a form needs while it prints and answers the language's subtotal and
 * aggregate functions from them. The scans read method tokens and register entries; the accumulate
 * functions fold the current record into those entries, and the command bodies look them up by
 * field or variable name. Lists, levels and flags sit in one state per process, which the printing
 * run shares. The number of break levels has to be set before the subtotals are reset, because the
 * reset sizes the break values from it. Two aggregate bodies wrap the ones registered earlier and
 * pass on the calls they do not answer.
 */
#include "data/print/BreakAccumulation.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "language/code/FieldReferences.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr int16_t kSubtotalCommand = 97;
constexpr int16_t kBreakLevelCommand = 302;
constexpr int16_t kAccumulateCommand = 303;
constexpr int16_t kErrOutsidePrinting = -7;
constexpr int16_t kErrRange = 53;
constexpr int16_t kErrNoField = 28;

// Keyed by process number. A map keeps its elements in place when others are added, so a run can
// hold a reference to its own state; only the clearing of the map ends such a reference.
std::map<int16_t, FormPrintProcess> gProcesses;

bool NumericType(uint8_t type)
{
    return type == kFieldRealValue || type == kFieldIntegerValue || type == kFieldLongValue || type == kFieldTimeValue ||
           type == kFieldInteger64;
}

// The type of a field, with 0xFF for a table or field number out of range, so that callers get the
// bounds check and the type in one call. Both numbers count from 1.
uint8_t FieldType(int16_t table, int16_t field)
{
    const TableEntry* entry = table >= 1 && table <= int16_t(TableEntries().size()) ? TableEntryOf(table) : nullptr;
    if (!entry || !entry->fieldArray || field < 1 || field > FieldArrayCount(entry->fieldArray))
        return 0xFF;
    return FieldArrayType(entry->fieldArray, field);
}

// A value as a real: the numeric kinds (8-byte integers converted), false for others.
bool NumberOfValue(const LanguageValue& v, double* out)
{
    switch (v.type) {
    case kLvReal: *out = v.Get<double>(kLvPayload); return true;
    case kLvLong:
    case kLvTime: *out = double(v.Get<int32_t>(kLvPayload)); return true;
    case kLvInteger: *out = double(v.Get<int16_t>(kLvPayload)); return true;
    // A double holds whole numbers exactly only up to 2^53, so larger 8-byte integers are rounded
    // here.
    case kLvLong8: *out = double(v.Get<int64_t>(kLvPayload)); return true;
    default: return false;
    }
}

// Looks the variable up by a length-prefixed name: "Total" becomes the byte 5 followed by its
// letters. A name is cut at 31 characters to fit the 32-byte buffer.
bool VariableValue(const std::string& name, double* out)
{
    uint8_t pname[32] = {};
    pname[0] = uint8_t(std::min<size_t>(name.size(), 31));
    std::memcpy(pname + 1, name.data(), pname[0]);
    LanguageValueRecord value;
    bool ok = GetVariable(0, pname, value, 0) && NumberOfValue(value, out);
    // The value is cleared whether or not it was a number, since the lookup may have filled it
    // with a text.
    ClearValue(value);
    return ok;
}

// The entry's value for the current record: false when there is none (no current
// record, a variable of another type).
template <typename Entry>
bool EntryValue(const Entry& e, double* out)
{
    *out = 0;
    return e.isField ? NumericFieldValue(e.table, e.field, out) : VariableValue(e.name, out);
}

// The name decides what is compared: an empty one looks for a field entry by field and table, any
// other for a variable entry by name alone. A variable entry with an empty name would therefore
// not be found.
template <typename Entry>
bool Matches(const Entry& e, int16_t field, int16_t table, const std::string& name)
{
    if (name.empty())
        return e.isField && e.field == field && e.table == table;
    return !e.isField && e.name == name;
}

// The watched commands and the kinds each one registers (bit k: kind k).
uint8_t SubtotalMask(int16_t command)
{
    // The kinds are bits, so command 5 gives 4, which is bit 2 and registers an entry of kind 2.
    switch (command) {
    case 97: return 1;
    case 6: return 2;
    case 5: return 4;
    default: return 0;
    }
}

uint8_t StatisticMask(int16_t command)
{
    // An average needs only the sum, as the divisor is the run's record count. Commands 26 and 27
    // give 3, bits 0 and 1, because a variance needs the sum and the sum of squares; command 4
    // gives 8, the minimum's kind 3.
    switch (command) {
    case 1:
    case 2: return 1;
    case 3: return 1 << 4;
    case 4: return 1 << 3;
    case 26:
    case 27: return 3;
    case 28: return 2;
    default: return 0;
    }
}

// One reference read after a watched command: a numeric field or a variable name.
struct ScannedReference {
    bool isField = false;
    int16_t field = 0, table = 0;
    std::string name;
};

// Walks the tokens of each line. After a watched command it expects an open parenthesis and then a
// field or a variable; for that reference it calls `add` once per kind in the command's mask. Only
// the first parameter is looked at, and a first parameter of another sort registers nothing.
template <typename Add>
void ScanMethod(Handle lines, int32_t lineCount, int16_t defaultTable, uint8_t (*mask)(int16_t), Add add)
{
    if (!lines)
        return;
    MethodCode code;
    code.lines = lines;
    code.count = int16_t(std::clamp<int32_t>(lineCount, 0, 32767));
    const int32_t count = MethodLineCount(code);
    for (int32_t i = 0; i < count; ++i) {
        Handle line = MethodLine(code, i);
        if (!line)
            continue;
        int16_t position = 0;
        uint8_t t[kTokenBufferSize + 256];
        while (ReadLineToken(line, t, &position) != kTokEnd) {
            if (t[0] != kTokCommand)
                continue;
            int16_t command = 0;
            // The number is copied out bytewise because the token buffer gives no alignment for a
            // 16-bit read.
            std::memcpy(&command, t + 2, 2);
            const uint8_t bits = mask(command);
            if (bits == 0)
                continue;
            if (ReadLineToken(line, t, &position) != kTokOpenParen)
                continue;
            const uint8_t kind = ReadLineToken(line, t, &position);
            ScannedReference ref;
            if (kind == kTokProcessVariable) {
                // A variable token carries its name's length in byte 2 and the characters from
                // byte 3.
                ref.name.assign(reinterpret_cast<const char*>(t + 3), t[2]);
            } else if (kind == kTokField) {
                std::memcpy(&ref.field, t + 2, 2);
                std::memcpy(&ref.table, t + 4, 2);
                if (ref.table == 0)
                    ref.table = defaultTable;
                // Checked after the default table is filled in, since the type can only be found
                // with the real table number. Texts, dates and other fields that cannot be summed
                // are dropped here.
                if (ref.field == 0 || !NumericType(FieldType(ref.table, ref.field)))
                    continue;
                ref.isField = true;
            } else {
                // The line ended inside the call; the break leaves this line and the outer loop
                // goes on with the next.
                if (kind == kTokEnd)
                    break;
                continue;
            }
            // One call per set bit: a mask of 3 adds the reference with kind 0 and again with kind
            // 1.
            for (uint8_t k = 0; k < 8; ++k)
                if (bits & (1 << k))
                    add(k, ref);
        }
    }
}

// Loads one method, scans it and gives it back. An id of 0 stands for an object or form without a
// method.
void ScanComponent(int16_t id, int16_t defaultTable, bool subtotals)
{
    if (id == 0)
        return;
    MethodCode code;
    code.lines = LoadComponentResource(id, &code.count, nullptr);
    if (!code.lines)
        return;
    const int32_t count = MethodLineCount(code);
    if (subtotals)
        ScanMethodForSubtotals(code.lines, count, defaultTable);
    else
        ScanMethodForStatistics(code.lines, count, defaultTable);
    DisposeMethodCode(&code);
}

// Registers what the methods around a table's output form refer to. Object methods are scanned for
// subtotals only; statistics come from the form method and the table's method. Without a chosen
// form the table's method is still scanned.
void RegisterForm(int16_t table, bool subtotals)
{
    const FormRef& output = TableOutputForm(table);
    const uint8_t* entry = output.FormList() && output.GetIndex() > 0 ? FormListEntry(output.FormList(), output.GetIndex()) : nullptr;
    if (entry) {
        int16_t id = 0, method = 0;
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        std::memcpy(&method, entry + kFormEntryMethodOffset, 2);
        if (subtotals) {
            if (Handle form = ReadFormRecord(id, entry[0] ? entry : nullptr, nullptr)) {
                // The method numbers are gathered first and scanned after the form is freed, so
                // the scan does not depend on the form record staying in memory.
                std::vector<int16_t> methods;
                formrec::ForEachObject(form, [&](Handle object, int32_t) {
                    const uint8_t kind = formrec::Kind(object);
                    if (kind == 1)
                        methods.push_back(formrec::Word(object, formrec::kFieldMethodOffset));
                    else if (kind == 9)
                        methods.push_back(formrec::Word(object, formrec::kActiveMethodOffset));
                    return true;
                });
                formrec::FreeForm(form, nullptr);
                for (int16_t m : methods)
                    ScanComponent(m, table, true);
            }
        }
        ScanComponent(method, table, subtotals);
    }
    ScanComponent(FieldArrayMethodNumber(TableFieldArrayOf(table)), table, subtotals);
}

// The field or variable a function's first parameter names; false (an error raised)
// for another kind.
bool ReferenceParam(CommandCall& call, int16_t* field, int16_t* table, std::string* name)
{
    if (call.count < 1 || call.params[0] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    const CommandOperand& op = call.Param(1);
    if (IsFieldOperand(op)) {
        *field = OperandField(op);
        *table = OperandTable(op);
        // A field token without a table belongs to the table the run prints, which matches how the
        // scans filled in their default table.
        if (*table == 0)
            *table = CurrentFormPrint().printedTable;
        // The empty name is what makes the later lookup search for a field entry.
        name->clear();
        return true;
    }
    if (IsVariableOperand(op)) {
        const VariableRef& ref = OperandVariable(op);
        name->assign(reinterpret_cast<const char*>(ref.name + 1), std::min<uint8_t>(ref.name[0], 31));
        *field = *table = 0;
        return true;
    }
    ThrowCommandError(kErrNoField);
    return false;
}

// Answers with the sum kept for the level whose break area is printing: at level 1 it is the total
// of the group that just ended, at level 0 the total of all records. The optional second parameter
// also sets down to which level a break starts a new page, held within 0 to 20.
void SubtotalBody(CommandCall& call)
{
    FormPrintProcess& p = CurrentFormPrint();
    if (!p.printing) {
        ThrowCommandError(kErrOutsidePrinting);
        return;
    }
    int16_t field = 0, table = 0;
    std::string name;
    if (!ReferenceParam(call, &field, &table, &name))
        return;
    int32_t pageBreak = 0;
    if (GetOptionalLongParam(call, 2, &pageBreak))
        p.pageBreakLevel = int16_t(std::clamp<int32_t>(pageBreak, 0, kMaxBreakLevel));
    SetRealResult(call, GetSubtotal(0, field, table, p.currentBreakLevel, name));
}

void BreakLevelBody(CommandCall& call)
{
    const int32_t levels = GetLongParam(call, 1);
    int32_t pageBreak = 0;
    GetOptionalLongParam(call, 2, &pageBreak);
    // Conversion errors are checked before the range, so that a parameter that failed to convert
    // does not raise a second error or change the levels.
    if (CommandErrorPending())
        return;
    // Entries keep 21 level sums: a deeper level would be written past them.
    if (levels < 0 || levels > kMaxBreakLevel || pageBreak < 0 || pageBreak > kMaxBreakLevel) {
        ThrowCommandError(kErrRange);
        return;
    }
    FormPrintProcess& p = CurrentFormPrint();
    // Tells the next run to keep these levels and the entries registered by command instead of
    // scanning the form's methods.
    p.breakCommandGiven = true;
    p.breakLevels = int16_t(levels);
    p.pageBreakLevel = int16_t(pageBreak);
}

// Replaces all entries by those of the parameters. Since no method is scanned, each reference gets
// every kind at once, three subtotal and five statistic entries, so that whichever function the
// form calls finds its entry.
void AccumulateBody(CommandCall& call)
{
    ResetSubtotals();
    ResetStatistics();
    FormPrintProcess& p = CurrentFormPrint();
    for (int16_t n = 1; n <= call.count; ++n) {
        if (call.params[n - 1] == nullptr)
            continue;
        const CommandOperand& op = call.Param(n);
        SubtotalEntry s;
        if (IsFieldOperand(op)) {
            s.field = OperandField(op);
            s.table = OperandTable(op) != 0 ? OperandTable(op) : p.printedTable;
        } else if (IsVariableOperand(op)) {
            const VariableRef& ref = OperandVariable(op);
            s.isField = false;
            s.name.assign(reinterpret_cast<const char*>(ref.name + 1), std::min<uint8_t>(ref.name[0], 31));
        } else {
            ThrowCommandError(kErrNoField);
            // Parameters before the wrong one stay registered.
            return;
        }
        for (uint8_t kind = 0; kind <= 2; ++kind) {
            s.kind = kind;
            p.subtotals.push_back(s);
        }
        for (uint8_t kind = 0; kind <= 4; ++kind) {
            StatisticEntry e;
            e.kind = kind;
            e.isField = s.isField;
            e.field = s.field;
            e.table = s.table;
            e.name = s.name;
            // A minimum starts high so that the first record's value replaces it; starting at 0 it
            // would hide every positive value.
            e.value = kind == 3 ? kMinimumStart : 0;
            p.statistics.push_back(e);
        }
    }
}

// The bodies that were registered before the two wrappers. Calls the statistics cannot answer go
// on to them.
CommandBody gPreviousAggregate = nullptr;
CommandBody gPreviousStatistics = nullptr;

// A variable has no selection to run over, so it is answered from the statistics even when nothing
// prints. A field is answered from them only while a form prints; otherwise the earlier body takes
// the call.
bool AnswersFromStatistics(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr)
        return false;
    const CommandOperand& op = call.Param(1);
    if (IsVariableOperand(op))
        return true;
    return CurrentFormPrint().printing && IsFieldOperand(op) && op.Get<int16_t>(6) == 0;
}

void PrintingAggregateBody(CommandCall& call)
{
    if (!AnswersFromStatistics(call)) {
        if (gPreviousAggregate)
            gPreviousAggregate(call);
        return;
    }
    int16_t field = 0, table = 0;
    std::string name;
    if (!ReferenceParam(call, &field, &table, &name))
        return;
    const FormPrintProcess& p = CurrentFormPrint();
    switch (call.number) {
    case 1: SetRealResult(call, GetStatistic(0, field, table, 0, name)); break;
    case 2:
        // The divisor is the number of records in the whole run, not those printed so far. A sum
        // of 10 over 4 records gives 2.5, and a run of no records gives 0 instead of a division by
        // zero.
        SetRealResult(call, p.printedCount > 0 ? GetStatistic(0, field, table, 0, name) / double(p.printedCount) : 0);
        break;
    case 3: SetRealResult(call, GetStatistic(4, field, table, 0, name)); break;
    default: SetRealResult(call, GetStatistic(3, field, table, 0, name)); break;
    }
}

void PrintingStatisticsBody(CommandCall& call)
{
    if (!AnswersFromStatistics(call)) {
        if (gPreviousStatistics)
            gPreviousStatistics(call);
        return;
    }
    int16_t field = 0, table = 0;
    std::string name;
    if (!ReferenceParam(call, &field, &table, &name))
        return;
    const FormPrintProcess& p = CurrentFormPrint();
    const double sum = GetStatistic(0, field, table, 0, name);
    const double squares = GetStatistic(1, field, table, 0, name);
    const double n = double(p.printedCount);
    // The sample variance from running sums, without keeping the values. For 2, 4 and 6 the sum is
    // 12 and the squares 56, so (3 * 56 - 144) / (3 * 2) = 4. Fewer than two records would divide
    // by zero and give 0.
    const double variance = n >= 2 ? (n * squares - sum * sum) / (n * (n - 1)) : 0;
    switch (call.number) {
    // Rounding can leave a variance a little below zero when the values are nearly equal, and its
    // root would be NaN.
    case 26: SetRealResult(call, std::sqrt(std::max(0.0, variance))); break;
    case 27: SetRealResult(call, variance); break;
    default: SetRealResult(call, squares); break;
    }
}

} // namespace

// Creates a default state the first time a process asks for it.
FormPrintProcess& CurrentFormPrint() { return gProcesses[CurrentProcessNumber()]; }

// Ends every reference got from CurrentFormPrint, so it must not run while a form is printing.
void ResetFormPrintProcesses() { gProcesses.clear(); }

// Drops the entries and sizes the break values for the current number of levels. The slots are
// indexed by level from 1, hence one more than the levels; a negative count still leaves one slot.
// The first-record mark makes the next record print its headers without a break test.
void ResetSubtotals()
{
    FormPrintProcess& p = CurrentFormPrint();
    p.subtotals.clear();
    p.breakValues.assign(size_t(std::max<int16_t>(0, p.breakLevels) + 1), BreakValueSlot {});
    p.firstRecordMark = true;
}

void ResetStatistics()
{
    FormPrintProcess& p = CurrentFormPrint();
    p.statistics.clear();
    p.snapshot.clear();
    p.readSnapshot = false;
}

int16_t FindSubtotalEntry(uint8_t kind, int16_t field, int16_t table, const std::string& name)
{
    const auto& list = CurrentFormPrint().subtotals;
    for (size_t i = list.size(); i > 0; --i)
        if (list[i - 1].kind == kind && Matches(list[i - 1], field, table, name))
            return int16_t(i);
    return 0;
}

// Searches the list that GetStatistic will read, so the index is only good while `readSnapshot`
// stays as it is.
int16_t FindStatisticEntry(uint8_t kind, int16_t field, int16_t table, int16_t subKey, const std::string& name)
{
    const FormPrintProcess& p = CurrentFormPrint();
    const auto& list = p.readSnapshot ? p.snapshot : p.statistics;
    for (size_t i = list.size(); i > 0; --i)
        if (list[i - 1].kind == kind && list[i - 1].subKey == subKey && Matches(list[i - 1], field, table, name))
            return int16_t(i);
    return 0;
}

void ScanMethodForSubtotals(Handle lines, int32_t lineCount, int16_t defaultTable)
{
    ScanMethod(lines, lineCount, defaultTable, SubtotalMask, [](uint8_t kind, const ScannedReference& ref) {
        if (FindSubtotalEntry(kind, ref.field, ref.table, ref.name) != 0)
            return;
        SubtotalEntry e;
        e.kind = kind;
        e.isField = ref.isField;
        e.field = ref.field;
        e.table = ref.table;
        e.name = ref.name;
        CurrentFormPrint().subtotals.push_back(e);
    });
}

void ScanMethodForStatistics(Handle lines, int32_t lineCount, int16_t defaultTable)
{
    ScanMethod(lines, lineCount, defaultTable, StatisticMask, [](uint8_t kind, const ScannedReference& ref) {
        FormPrintProcess& p = CurrentFormPrint();
        const bool saved = p.readSnapshot;
        // New entries go into the live list, so the test for an existing one has to look there
        // too, even if a footer is reading the snapshot at the moment.
        p.readSnapshot = false;
        const bool exists = FindStatisticEntry(kind, ref.field, ref.table, 0, ref.name) != 0;
        p.readSnapshot = saved;
        if (exists)
            return;
        StatisticEntry e;
        e.kind = kind;
        e.isField = ref.isField;
        e.field = ref.field;
        e.table = ref.table;
        e.name = ref.name;
        e.value = kind == 3 ? kMinimumStart : 0;
        p.statistics.push_back(e);
    });
}

void RegisterFormSubtotals(int16_t table) { RegisterForm(table, true); }
void RegisterFormStatistics(int16_t table) { RegisterForm(table, false); }

// Adds the current record to every level's sum after clearing the levels whose group has ended.
// With two levels, sums of 30, 12 and 4, a break at level 2 and a value of 5, the sums become 35,
// 17 and 5. A lowest level above the top clears nothing, and level 0 runs on as the grand total.
void AccumulateSubtotals(int16_t lowest)
{
    FormPrintProcess& p = CurrentFormPrint();
    // From the second record on there are stored sort values to compare with.
    p.firstRecordMark = false;
    const int16_t top = std::min<int16_t>(p.breakLevels, kMaxBreakLevel);
    const int16_t from = std::max<int16_t>(lowest, 0);
    for (SubtotalEntry& e : p.subtotals) {
        for (int16_t level = from; level <= top; ++level)
            e.sums[level] = 0;
        double value = 0;
        // A missing value leaves 0 here and changes no sum.
        EntryValue(e, &value);
        if (e.kind == 0)
            for (int16_t level = 0; level <= top; ++level)
                e.sums[level] += value;
    }
}

void AccumulateStatistics()
{
    for (StatisticEntry& e : CurrentFormPrint().statistics) {
        double value = 0;
        // A record without a value must not pull a minimum down to 0, so the minimum gets its own
        // starting value, which cannot win.
        if (!EntryValue(e, &value))
            value = e.kind == 3 ? kMinimumStart : 0;
        switch (e.kind) {
        case 0: e.value += value; break;
        case 1: e.value += value * value; break;
        case 3: e.value = std::min(e.value, value); break;
        case 4: e.value = std::max(e.value, value); break;
        default: break;
        }
    }
}

double GetSubtotal(uint8_t kind, int16_t field, int16_t table, int16_t level, const std::string& name)
{
    const int16_t i = FindSubtotalEntry(kind, field, table, name);
    // Level 20 is the last slot of an entry's sums; a level beyond it reads as 0.
    if (i == 0 || level < 0 || level > kMaxBreakLevel)
        return 0;
    return CurrentFormPrint().subtotals[size_t(i - 1)].sums[level];
}

double GetStatistic(uint8_t kind, int16_t field, int16_t table, int16_t subKey, const std::string& name)
{
    const int16_t i = FindStatisticEntry(kind, field, table, subKey, name);
    if (i == 0)
        return 0;
    const FormPrintProcess& p = CurrentFormPrint();
    // The same flag chose the list that was searched, so the index fits the list read here.
    return (p.readSnapshot ? p.snapshot : p.statistics)[size_t(i - 1)].value;
}

bool NumericFieldValue(int16_t table, int16_t field, double* out)
{
    *out = 0;
    if (table < 1 || table > int16_t(TableEntries().size()))
        return false;
    const ProcessTableState& state = TableState(table);
    // A field can only be read from a loaded record.
    if (!state.image || state.currentRecord == -1)
        return false;
    LanguageValueRecord value;
    const bool ok = GetFieldAsValue(table, state.image, field, value, true) == 0 && NumberOfValue(value, out);
    ClearValue(value);
    return ok;
}

// Makes each selected record current in turn and folds in the field, then puts back the
// selection's position and the record that was loaded. The kind numbers are not those of a
// statistic entry: here 3 is the maximum and 4 the minimum.
double ComputeSelectionStatistic(int16_t kind, int16_t table, int16_t field, int32_t skip, double start)
{
    if (table == 0 || field == 0)
        return 0;
    const uint8_t type = FieldType(table, field);
    if (type == 0xFF)
        return 0;
    if (!NumericType(type))
        return start;
    if (skip == -1)
        start = kind == 3 ? -1e200 : kind == 4 ? 1e200 : 0;
    TableSelection* selection = SelectionOf(table);
    if (!selection || selection->count <= 0)
        return 0;
    ProcessTableState& state = TableState(table);
    const int32_t current = state.currentRecord;
    const bool wasLoaded = state.loaded != 0;
    const int32_t position = selection->position;
    double result = start;
    int32_t folded = 0;
    for (int32_t i = 0; i < selection->count; ++i) {
        const int32_t record = SelectedRecordNumber(i, table);
        if (record < 0 || record == skip || !GotoRecord(record, table) || !state.image)
            continue;
        double value = 0;
        if (!NumericFieldValue(table, field, &value))
            continue;
        ++folded;
        switch (kind) {
        case 3: result = std::max(result, value); break;
        case 4: result = std::min(result, value); break;
        default: result += value; break;
        }
    }
    selection->position = position;
    if (wasLoaded && current >= 0)
        GotoRecord(current, table);
    else
        UnloadRecord(table);
    // With no value folded in, a maximum or minimum returns its starting value, while a sum or
    // average gives 0.
    if (folded == 0)
        return kind == 1 || kind == 2 ? 0 : result;
    return kind == 2 ? result / double(folded) : result;
}

void InstallBreakCommands()
{
    RegisterCommandBody(kSubtotalCommand, SubtotalBody);
    RegisterCommandBody(kBreakLevelCommand, BreakLevelBody);
    RegisterCommandBody(kAccumulateCommand, AccumulateBody);
    // Installing twice must not store the wrapper as its own predecessor, because a call passed on
    // would then call itself without end.
    if (RegisteredCommandBody(1) != PrintingAggregateBody) {
        gPreviousAggregate = RegisteredCommandBody(1);
        RegisterCommandBody(1, PrintingAggregateBody);
    }
    if (RegisteredCommandBody(26) != PrintingStatisticsBody) {
        gPreviousStatistics = RegisteredCommandBody(26);
        RegisterCommandBody(26, PrintingStatisticsBody);
    }
}

void RemoveBreakCommands()
{
    for (int16_t n : { kSubtotalCommand, kBreakLevelCommand, kAccumulateCommand })
        RegisterCommandBody(n, nullptr);
    // The earlier body is put back only while the wrapper is still the registered one; a body
    // registered later stays.
    if (RegisteredCommandBody(1) == PrintingAggregateBody)
        RegisterCommandBody(1, gPreviousAggregate);
    if (RegisteredCommandBody(26) == PrintingStatisticsBody)
        RegisterCommandBody(26, gPreviousStatistics);
    gPreviousAggregate = gPreviousStatistics = nullptr;
    ResetFormPrintProcesses();
}
