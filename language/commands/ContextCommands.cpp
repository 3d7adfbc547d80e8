/*
 * Holds the bodies of commands that ask about or change the surroundings of the running method:
 * tables and fields, selections and records, display titles, relations, handlers and query
 * settings. InstallContextCommands ties each body to its command numbers, and a body that serves
 * several of them branches on call.number. Parameter helpers report trouble by raising a command
 * error, so bodies test CommandErrorPending before they change anything that depends on the values
 * read. The event and serial handlers work differently: their command fills a program-wide record
 * and launches a process, whose loop keeps consulting that record until it is switched off or
 * replaced.
 */
#include "language/commands/ContextCommands.h"
#include "host/SerialPorts.h"
#include "language/commands/ChannelCommands.h"

#include "app/ApplicationStart.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "engine/database/ChoiceListDirectory.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/records/RecordLocks.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Relations.h"
#include "language/code/MethodParser.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/DisplayTitles.h"
#include "language/runtime/FieldConversion.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"

#include "app/ProcessWindows.h"
#include "language/runtime/Variables.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

enum : int16_t {
    kErrNoTable = 5,
    kErrNotSubtable = 6,
    kErrNilPointer = 17,
    kErrNumberOutOfRange = 53,
    kErrValueRefused = 48,
};
// A position with this value means the selection has no current record. The bodies below also use
// it when a table has no selection at all, and treat a negative position in the same way.
constexpr int32_t kNoCurrentPosition = 17000000;

// Table numbers start at 1, so this is also the highest valid number. It is read from the
// structure at each call and not cached.
int16_t TableCount() { return int16_t(TableEntries().size()); }

// The table parameter, else the default table; 0 with error 5 when there is none.
int16_t TableOrDefault(const CommandCall& call)
{
    // A missing parameter, a first parameter that is not a field operand and an operand with table
    // 0 all fall through to the default table. The range check then covers both sources. Callers
    // must stop on 0, because the error has already been raised.
    int16_t table = 0;
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table < 1 || table > TableCount()) {
        ThrowCommandError(kErrNoTable);
        return 0;
    }
    return table;
}

// Parameter n as a pointer: a pointer value, or a variable (the syntax may pass one as
// a reference) that holds one.
bool PointerParam(const CommandCall& call, int16_t n, PointerTarget* target = nullptr)
{
    // Parameter numbers start at 1 and the array at 0. The count is tested first, so params[n - 1]
    // is not read beyond the parameters passed.
    if (n > call.count || call.params[n - 1] == nullptr)
        return false;
    const LanguageValue& p = call.Param(n);
    // The reference byte separates a pointer value from a variable operand; with a non-zero byte
    // the payload is a VariableRef, and reading it as a pointer would give nonsense.
    if (p.type == kLvPointer && p.reserved == 0) {
        if (target)
            *target = ReadPointer(p);
        return true;
    }
    if (!IsVariableOperand(p))
        return false;
    // The target is read before ReleaseFetchedValue gives the fetched value back. When the
    // variable holds something other than a pointer, the value is still released and *target stays
    // as the caller left it.
    LanguageValueRecord value;
    GetVariableRefValue(OperandVariable(p), value);
    const bool pointer = value.type == kLvPointer;
    if (pointer && target)
        *target = ReadPointer(value);
    ReleaseFetchedValue(OperandVariable(p), value);
    return pointer;
}

bool IsPointerParam(const CommandCall& call, int16_t n) { return PointerParam(call, n); }

// A table given by number (1..tables) or by a pointer; 0 with error 53 otherwise (17
// for a nil pointer).
int16_t NumberedTable(CommandCall& call)
{
    // Three forms lead to one number: a pointer to a table or a field gives its table, a field
    // operand gives the table it names, and anything else is read as a long. A pointer to a
    // variable names no table and is refused like a nil pointer.
    int32_t table = 0;
    if (PointerTarget target; PointerParam(call, 1, &target)) {
        if (IsNilPointer(target) || target.variable) {
            ThrowCommandError(kErrNilPointer);
            return 0;
        }
        table = target.table;
    } else {
        table = call.count >= 1 && IsFieldOperand(call.Param(1)) ? OperandTable(call.Param(1)) : GetLongParam(call, 1);
    }
    // Leaves an error from reading the parameter as it is, instead of raising error 53 after it.
    if (CommandErrorPending())
        return 0;
    // The check is made on 32 bits, before narrowing: 65537 cast to int16_t would become 1 and
    // pass for the first table.
    if (table < 1 || table > TableCount()) {
        ThrowCommandError(kErrNumberOutOfRange);
        return 0;
    }
    return int16_t(table);
}

void CountTablesBody(CommandCall& call) { SetLongResult(call, TableCount()); }

void TableInfoBody(CommandCall& call)
{
    // 255 answers the number of fields, 256 the name. NumberedTable has raised the error when it
    // returns 0, so no result is set then.
    const int16_t table = NumberedTable(call);
    if (table == 0)
        return;
    if (call.number == 255) {
        SetLongResult(call, FieldArrayCount(TableEntryOf(table)->fieldArray));
        return;
    }
    // A Pascal string: the length byte and up to 255 characters, hence 256 bytes.
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    SetStringResult(call, name);
}

// The table must already lie in 1..TableCount(), since the entry is dereferenced without a test.
int16_t FieldCountOf(int16_t table) { return FieldArrayCount(TableEntryOf(table)->fieldArray); }

// 252: a number gives a table pointer, a pointer its table's number.
void TablePointerBody(CommandCall& call)
{
    // Asked separately because NumberedTable returns only a number, and the direction of the
    // conversion depends on which form the parameter had.
    const bool pointer = IsPointerParam(call, 1);
    const int16_t table = NumberedTable(call);
    if (table == 0)
        return;
    if (pointer) {
        SetLongResult(call, table);
        return;
    }
    PointerTarget target;
    target.variable = false;
    target.table = table;
    LanguageValueRecord value = MakePointerValue(target);
    TakePointerResult(call.result, value);
}

// 253 and 257: a field by table and field number (and a subfield), or by a pointer.
void FieldInfoBody(CommandCall& call)
{
    // The pointer branch takes table, field and subfield from the target; the other branch builds
    // them from parameters 1 to 3. Both then meet in the same code, where 257 answers a name and
    // 253 converts between pointer and number.
    int16_t table = 0, field = 0, subfield = 0;
    PointerTarget target;
    const bool pointer = PointerParam(call, 1, &target);
    if (pointer) {
        if (IsNilPointer(target) || target.variable) {
            ThrowCommandError(kErrNilPointer);
            return;
        }
        table = target.table;
        field = target.field;
        subfield = target.subfield;
    } else {
        table = NumberedTable(call);
        if (table == 0)
            return;
        const int32_t number = GetLongParam(call, 2);
        int32_t sub = 0;
        GetOptionalLongParam(call, 3, &sub);
        if (CommandErrorPending())
            return;
        // The field number is checked before it is narrowed and used to find the subtable. A
        // subfield of 0 means none was given; otherwise it must lie within the subtable's own
        // field count.
        if (number < 1 || number > FieldCountOf(table) || sub < 0 ||
            (sub > 0 && sub > FieldArrayCount(FieldArraySubtable(TableEntryOf(table)->fieldArray, int16_t(number))))) {
            ThrowCommandError(kErrNumberOutOfRange);
            return;
        }
        field = int16_t(number);
        subfield = int16_t(sub);
    }
    if (call.number == 257) {
        if (subfield != 0) {
            uint8_t name[256] = {};
            FieldArrayFieldName(FieldArraySubtable(TableEntryOf(table)->fieldArray, field), subfield, name);
            SetStringResult(call, name);
        } else {
            SetStringResult(call, PString(FieldName(table, field)));
        }
        return;
    }
    // Given a pointer, 253 answers the field number, also when the pointer designates a subfield.
    if (pointer) {
        SetLongResult(call, field);
        return;
    }
    target = PointerTarget{};
    target.variable = false;
    target.table = table;
    target.field = field;
    target.subfield = subfield;
    LanguageValueRecord value = MakePointerValue(target);
    TakePointerResult(call.result, value);
}

void CountParametersBody(CommandCall& call)
{
    // Without a calling frame the answer is 0, and a negative count is raised to 0.
    SetLongResult(call, call.callerFrame != nullptr ? std::max<int32_t>(call.callerFrame->paramCount, 0) : 0);
}

void MethodNameBody(CommandCall& call)
{
    // The cut at 255 characters keeps the length within the single length byte; a longer name
    // would wrap it. Without a calling frame the name is empty.
    const std::string name = call.callerFrame != nullptr ? call.callerFrame->name.substr(0, 255) : std::string();
    uint8_t s[256];
    s[0] = uint8_t(name.size());
    std::memcpy(s + 1, name.data(), name.size());
    SetStringResult(call, s);
}

void SelectionStateBody(CommandCall& call)
{
    const int16_t table = TableOrDefault(call);
    // These four numbers answer a boolean and the rest a long. The distinction is needed even when
    // no table was found, so that the result still has the type the command promises.
    const bool boolean = call.number == 36 || call.number == 198 || call.number == 147 || call.number == 314;
    if (table == 0) {
        if (boolean)
            SetBooleanResult(call, false);
        else
            SetLongResult(call, 0);
        return;
    }
    const TableSelection* sel = SelectionOf(table);
    const int32_t count = sel ? sel->count : 0;
    // Positions count from 0. With 5 records, position 4 is the last one and 36 answers false;
    // position 5 is past the end and it answers true. With no position 36 answers false, while 198
    // answers true, as it also does for an empty selection.
    const int32_t position = sel ? sel->position : kNoCurrentPosition;
    const bool noPosition = position == kNoCurrentPosition || position < 0;
    switch (call.number) {
    case 36: SetBooleanResult(call, !noPosition && position >= count); break;
    case 198: SetBooleanResult(call, noPosition || count == 0); break;
    case 76: SetLongResult(call, count); break;
    case 147: SetBooleanResult(call, TableState(table).stateFlags[0]); break;
    case 314: SetBooleanResult(call, TableState(table).stateFlags[2]); break;
    default: SetLongResult(call, CountTableRecords(table)); break;
    }
}

// 362: the entry's second state flag.
void TableStateFlagBody(CommandCall& call)
{
    const int16_t table = TableOrDefault(call);
    SetBooleanResult(call, table != 0 && TableState(table).stateFlags[1]);
}

void ProcessLongBody(CommandCall& call) { SetLongResult(call, CurrentLanguageProcess().processLong); }

// 399: entry N of the process's list into three variables; N out of range does nothing.
void ProcessListEntryBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    const std::vector<LanguageProcessState::ListEntry>& list = CurrentLanguageProcess().processList;
    // The test for n < 1 comes first: a negative n cast to size_t would become huge, and the
    // comparison would only work by accident of that wrap.
    if (n < 1 || size_t(n) > list.size())
        return;
    // A copy, so the three writes below do not depend on the list staying unchanged. An error in
    // one write stops those after it, but variables already written keep their new values.
    const LanguageProcessState::ListEntry entry = list[size_t(n) - 1];
    SetLongVarParam(call, 2, entry.byte);
    if (!CommandErrorPending())
        SetLongVarParam(call, 3, entry.count);
    if (!CommandErrorPending())
        SetLongVarParam(call, 4, entry.firstLong);
}

// 716: whether any segment of the open data file carries its flag.
void AnySegmentFlagBody(CommandCall& call)
{
    bool any = false;
    for (const DataSegment7& segment : TheDataFile().segments)
        any = any || segment.flag != 0;
    SetBooleanResult(call, any);
}

// 687: a table's invisible flag, then the four event flags of its field array (the
// events its trigger runs on: saving, deleting, a new record, loading).
void TablePropertiesBody(CommandCall& call)
{
    const int16_t table = NumberedTable(call);
    if (table == 0)
        return;
    const Handle fieldArray = TableEntryOf(table)->fieldArray;
    // Parameter 1 is the table, so the outputs start at 2, and fewer than five may be passed.
    // Parameter 2 receives the invisible flag, and parameters 3 to 6 map to bytes 24 to 27 of the
    // field array: n = 5 reads byte 24 + 5 - 3 = 26. Without a field array those flags are false.
    for (int16_t n = 2; n <= call.count && n <= 6 && !CommandErrorPending(); ++n) {
        const bool flag = n == 2 ? TablePropertiesOf(table).invisible
                                 : fieldArray != nullptr && storedbytes::Bytes(fieldArray)[24 + n - 3] != 0;
        SetBooleanOutParam(call, n, flag);
    }
}

// 190: the event handler, program-wide: its method, the off flag, its process.
struct EventHandler {
    // The name is a Pascal string: a length byte and at most 31 characters. `process` is 0 while
    // no handler process has registered itself. The installing command, the handler process and
    // command 705 all share this one record.
    uint8_t method[32] = {};
    bool off = true;
    int16_t process = 0;
};
EventHandler gEventHandler;

constexpr int16_t kProcessNamesList = 170;
constexpr int16_t kEventHandlerNameItem = 4;
constexpr int16_t kEventHandlerStackKind = 5;
constexpr int32_t kHandlerProcessType = -10;
constexpr int16_t kErrEventHandlerNotStarted = 93;
constexpr int16_t kCodeHandlerNotStarted = -9958;
// One bit for each event kind, at the position of its event number. The loop in RunEventHandler
// tests for the same three kinds, so a kind added here must be added there too.
constexpr uint16_t kHandlerEvents = (1u << kEventMouseDown) | (1u << kEventKeyDown) | (1u << kEventAutoKey);

// The handler process: routing posts it a copy of every mouse-down and key event, and
// the handler method runs once for each. It ends when the handler is switched off or
// another process has become the handler.
void StoreEventCallValues(const EventCallValues& values)
{
    // The values go into process variables, where the handler method, run by this same process,
    // finds them. All six are written for each event, so a key press also overwrites what the last
    // mouse click left behind.
    const std::pair<const char*, int32_t> named[] = {
        { "Mousex", values.mouseX },     { "Mousey", values.mouseY },   { "Mouseproc", values.mouseProcess },
        { "Mousedown", values.mouseDown }, { "Keycode", values.keyCode }, { "Modifiers", values.modifiers },
    };
    for (const auto& [name, value] : named) {
        // The first byte holds the length and the rest of the buffer is zero. A name may therefore
        // have at most 31 characters.
        uint8_t pname[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(pname + 1, name, pname[0]);
        SetVariable(kScopeProcess, MakeLong(value), pname, 0);
    }
}

void RunEventHandler()
{
    // Taking over the record is also what ends an earlier handler process: its loop sees that
    // gEventHandler.process is no longer its own number.
    const int16_t me = CurrentProcessNumber();
    gEventHandler.process = me;
    SetEventHandlerProcess(me);
    while (!gEventHandler.off && gEventHandler.process == me && !CurrentLanguageProcess().abortRequested) {
        TbEventRecord event {};
        // A wait that ends without an event goes back to the loop condition, which is how a change
        // of handler or an abort is noticed while no events arrive. The off flag is tested again
        // because it may have been set during the wait.
        if (!WaitNextProcessEvent(kHandlerEvents, &event, 30) || gEventHandler.off)
            continue;
        if (event.what != kEventMouseDown && event.what != kEventKeyDown && event.what != kEventAutoKey)
            continue;
        // The name is read afresh for each event, so installing another method while the process
        // runs takes effect at the next event without a restart.
        const std::string method(reinterpret_cast<const char*>(gEventHandler.method + 1), gEventHandler.method[0]);
        // The variables must be set before the method runs, since they are its only description of
        // the event.
        StoreEventCallValues(EventCallValuesOf(event));
        gDatabaseServices.RunProjectMethod(method);
    }
    // Cleared only when the record still names this process; otherwise the registration of the
    // handler that replaced it would be wiped out.
    if (gEventHandler.process == me) {
        gEventHandler.process = 0;
        SetEventHandlerProcess(0);
    }
}

void SetEventHandlerBody(CommandCall& call)
{
    uint8_t method[256] = {}, processName[256] = {};
    GetStringParam(call, 1, method);
    if (call.count >= 2)
        GetStringParam(call, 2, processName);
    // Both parameters are read before the shared record is touched, so a bad parameter leaves the
    // installed handler as it was.
    if (CommandErrorPending())
        return;
    // Clears the old name first, so no tail of a longer one remains. The new name is cut to 31
    // characters: a name of 40 keeps its first 31, and the length byte says 31.
    std::memset(gEventHandler.method, 0, sizeof gEventHandler.method);
    gEventHandler.method[0] = std::min<uint8_t>(method[0], 31);
    std::memcpy(gEventHandler.method + 1, method + 1, gEventHandler.method[0]);
    gEventHandler.off = gEventHandler.method[0] == 0;
    if (gEventHandler.off) {
        // Woken from its wait, the process sees the flag and ends.
        SetEventHandlerProcess(0);
        if (gEventHandler.process != 0)
            ResumeProcess(gEventHandler.process);
        return;
    }
    // A live handler process needs no restart, because its loop picks up the new name by itself.
    // LiveTaskUser is asked as well, since the recorded number may belong to a process that has
    // already ended.
    if (gEventHandler.process != 0 && LiveTaskUser(gEventHandler.process) != nullptr)
        return;
    // Without a process name of its own the handler takes one from the string list.
    if (processName[0] == 0)
        TbStringListGetItem(processName, kProcessNamesList, kEventHandlerNameItem);
    const int16_t n = LaunchProcess(RunEventHandler, 1, GetProcessStackSize(kEventHandlerStackKind), processName,
                                    false, kHandlerProcessType);
    // A process number of 0 means the launch failed. The handler is switched off again, so that
    // command 705 does not report a method nobody runs.
    if (n == 0) {
        gEventHandler.off = true;
        RaiseLanguageError(kErrEventHandlerNotStarted, kCodeHandlerNotStarted);
    }
}

// 171: the serial handler, program-wide: its method, the off flag, its process and
// the two port keys it reads (-6 and -7: the installer had no port).
struct SerialHandler {
    // The name has the same layout as in EventHandler. `ports` carries the installer's input and
    // output keys, in that order, to the process that is launched.
    uint8_t method[32] = {};
    bool off = true;
    int16_t process = 0;
    int16_t ports[2] = {};
};
SerialHandler gSerialHandler;

constexpr int16_t kSerialHandlerNameItem = 5;
constexpr int16_t kSerialHandlerStackKind = 5;
constexpr int16_t kErrSerialHandlerNotStarted = 94;
constexpr int16_t kNoPortIn = -6;
constexpr int16_t kNoPortOut = -7;
constexpr uint32_t kSerialPollTicks = 10;

// The handler process: while bytes wait on the port it was given, the handler method
// runs (it reads them); between looks it sleeps. A failed look counts as nothing
// waiting and the loop goes on.
void RunSerialHandler()
{
    const int16_t me = CurrentProcessNumber();
    gSerialHandler.process = me;
    taskuser* self = CurrentTaskUser();
    // The ports are copied from the shared record only here, at the start. When the handler is
    // installed again while this process lives, SetSerialHandlerBody writes them into its task
    // record directly.
    if (self != nullptr) {
        self->serialIn = gSerialHandler.ports[0];
        self->serialOut = gSerialHandler.ports[1];
    }
    while (!gSerialHandler.off && gSerialHandler.process == me && !CurrentLanguageProcess().abortRequested &&
           !Sched().quit && Sched().quitAll == 0) {
        uint32_t waiting = 0;
        const int16_t port = ProcessSerialPort();
        // Without a positive port the port is not queried, `waiting` stays 0 and the process
        // merely sleeps until something changes.
        if (port > 0)
            SerGetBufN(port, &waiting);
        if (waiting > 0 && !gSerialHandler.off) {
            const std::string method(reinterpret_cast<const char*>(gSerialHandler.method + 1),
                                     gSerialHandler.method[0]);
            // After the method has run, the loop yields and looks again without the delay. A
            // method that leaves bytes unread is therefore called again almost at once.
            gDatabaseServices.RunProjectMethod(method);
            YieldProcess();
            continue;
        }
        DelayProcess(me, kSerialPollTicks);
        YieldProcess();
    }
    // The ports are only lent to this process, so its task record is emptied before it ends. The
    // shared record is released only if no other process has taken it over.
    if (self != nullptr)
        self->serialIn = self->serialOut = 0;
    if (gSerialHandler.process == me)
        gSerialHandler.process = 0;
}

void SetSerialHandlerBody(CommandCall& call)
{
    uint8_t method[256] = {}, processName[256] = {};
    GetStringParam(call, 1, method);
    if (call.count >= 2)
        GetStringParam(call, 2, processName);
    if (CommandErrorPending())
        return;
    // Same steps as for the event handler: clear, cut to 31 characters, and derive the off flag
    // from the length, so an empty name switches the handler off.
    std::memset(gSerialHandler.method, 0, sizeof gSerialHandler.method);
    gSerialHandler.method[0] = std::min<uint8_t>(method[0], 31);
    std::memcpy(gSerialHandler.method + 1, method + 1, gSerialHandler.method[0]);
    gSerialHandler.off = gSerialHandler.method[0] == 0;
    if (gSerialHandler.off) {
        // Woken from its sleep, the process sees the flag and ends.
        if (gSerialHandler.process != 0)
            ResumeProcess(gSerialHandler.process);
        return;
    }
    const taskuser* self = CurrentTaskUser();
    // `in` is 0 when there is no current task, so the test in != 0 below also guards the read of
    // self->serialOut. An installer without an input port passes on the keys -6 and -7 as a pair.
    const int16_t in = self != nullptr ? self->serialIn : int16_t(0);
    gSerialHandler.ports[0] = in != 0 ? in : kNoPortIn;
    gSerialHandler.ports[1] = in != 0 ? self->serialOut : kNoPortOut;
    // A running handler has already copied its ports, so the new ones are put straight into its
    // task record; changing only the shared record would leave it listening on the old port.
    if (gSerialHandler.process != 0) {
        if (taskuser* handler = LiveTaskUser(gSerialHandler.process)) {
            handler->serialIn = gSerialHandler.ports[0];
            handler->serialOut = gSerialHandler.ports[1];
            return;
        }
    }
    if (processName[0] == 0)
        TbStringListGetItem(processName, kProcessNamesList, kSerialHandlerNameItem);
    const int16_t n = LaunchProcess(RunSerialHandler, 1, GetProcessStackSize(kSerialHandlerStackKind), processName,
                                    false, kHandlerProcessType);
    // After a failed launch the off flag goes back to true, so the record does not claim an active
    // handler.
    if (n == 0) {
        gSerialHandler.off = true;
        RaiseLanguageError(kErrSerialHandlerNotStarted, kCodeHandlerNotStarted);
    }
}

// 705: the event handler method's name, empty when none is on.
void EventHandlerNameBody(CommandCall& call)
{
    const uint8_t empty[1] = {0};
    SetStringResult(call, gEventHandler.off ? empty : gEventHandler.method);
}

void RecordInfoBody(CommandCall& call)
{
    // TableOrDefault has already raised the error when it returns 0. The cases below can then use
    // the table's state without further range checks.
    const int16_t table = TableOrDefault(call);
    if (table == 0)
        return;
    const ProcessTableState& state = TableState(table);
    switch (call.number) {
    // -3 is answered even when the record is not flagged as loaded; any other number counts only
    // while it is loaded, and -1 stands for no record.
    case 243: SetLongResult(call, state.loaded || state.currentRecord == -3 ? state.currentRecord : -1); break;
    case 246: {
        const TableSelection* sel = SelectionOf(table);
        const int32_t count = sel ? sel->count : 0;
        const int32_t position = sel ? sel->position : kNoCurrentPosition;
        // Positions count from 0 and the answer from 1. With 5 records, position 2 gives 3; any
        // position past the end is held at 5 and gives 6. An empty selection or a missing position
        // gives 0.
        if (position == kNoCurrentPosition || position < 0 || count == 0)
            SetLongResult(call, 0);
        else
            SetLongResult(call, std::min(position, count) + 1);
        break;
    }
    case 244: {
        // Taken once per record: the save that follows leaves the counter alone. With
        // the entry's no-increment flag and an empty process list it is only read.
        ProcessTableState& own = TableState(table);
        // This branch only previews: with the counter at 41 it answers 42 each time and stores
        // nothing.
        if (!own.sequenceTaken && own.noIncrement && CurrentLanguageProcess().processList.empty()) {
            const DataTable* counter = DataTableOf(table);
            SetLongResult(call, counter != nullptr ? counter->sequence + 1 : 0);
            break;
        }
        // The first call raises the counter, say from 41 to 42, and remembers 42 in the table's
        // state. Later calls answer the remembered 42 as long as sequenceTaken stays set, so
        // asking twice does not use up two numbers. The data file's directory is flagged as
        // changed together with the counter.
        if (!own.sequenceTaken) {
            DataTable* counter = DataTableOf(table);
            // Without a counter the answer is 0 and sequenceTaken stays false, so a later call
            // tries again.
            if (counter == nullptr) {
                SetLongResult(call, 0);
                break;
            }
            own.sequenceGiven = ++counter->sequence;
            own.sequenceTaken = true;
            TheDataFile().directoryChanged = true;
        }
        SetLongResult(call, own.sequenceGiven);
        break;
    }
    case 668: SetBooleanResult(call, state.currentRecord == -3); break;
    // Only 669 arrives here from the numbers installed for this body. It answers true for any
    // current record, including the special number -3.
    default: SetBooleanResult(call, state.currentRecord != -1); break;
    }
}

// 7: the subrecords of a subtable field in the table's current record.
void CountSubrecordsBody(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr || !IsFieldOperand(call.Param(1))) {
        ThrowCommandError(kErrNotSubtable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1)), field = OperandField(call.Param(1));
    // A null entry stands for a table number out of range and is tested first, before its field
    // array is used. Offset 6 of the operand holds the count of subtable fields; non-zero means a
    // field inside a subtable, which this command does not accept.
    const TableEntry* entry = table >= 1 && table <= TableCount() ? TableEntryOf(table) : nullptr;
    if (entry == nullptr || call.Param(1).Get<int16_t>(6) != 0 || FieldArrayType(entry->fieldArray, field) != kFieldSubtable) {
        ThrowCommandError(kErrNotSubtable);
        return;
    }
    int32_t count = 0;
    const ProcessTableState& state = TableState(table);
    // With no record image or no current record the count stays 0, and that is a normal answer,
    // not an error.
    if (state.image != nullptr && state.currentRecord != -1)
        for (Handle r = FirstSubrecord(state.image, field); r != nullptr; r = NextSubrecord(r))
            ++count;
    SetLongResult(call, count);
}

// 155: the process's error handler method; an empty name removes it.
void SetErrorHandlerBody(CommandCall& call)
{
    uint8_t name[256] = {};
    GetStringParam(call, 1, name);
    if (CommandErrorPending())
        return;
    // Unlike the event and serial handlers, this one belongs to the current process alone. The old
    // name is cleared, the new one cut to 31 characters, and the installed flag follows from the
    // length, so name and flag cannot disagree.
    LanguageProcessState& process = CurrentLanguageProcess();
    std::memset(process.handlerName, 0, sizeof process.handlerName);
    process.handlerName[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(process.handlerName + 1, name + 1, process.handlerName[0]);
    process.handlerInstalled = process.handlerName[0] != 0;
}

void ErrorHandlerNameBody(CommandCall& call) { SetStringResult(call, CurrentLanguageProcess().handlerName); }

void SetProcessFlagsBody(CommandCall& call)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    // The first payload byte is taken as the flag without any conversion. A parameter that is not
    // passed leaves its flag unchanged.
    for (int16_t n = 1; n <= 2 && n <= call.count; ++n)
        process.processFlags[n - 1] = call.Param(n).payload[0] != 0;
    SetOK(true);
}

void GetProcessFlagsBody(CommandCall& call)
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    SetOK(false);
    for (int16_t n = 1; n <= 2 && n <= call.count; ++n)
        SetBooleanVarParam(call, n, process.processFlags[n - 1]);
    SetOK(true);
}

// 662: the process's locks in a table, in every table with the star.
void UnlockProcessRecordsBody(CommandCall& call)
{
    // The star is tested before the table, because TableOrDefault would raise error 5 when there
    // is no default table, which the star form does not need. Table 0 stands for all tables.
    if (IsStarParam(call, 1)) {
        UnlockProcessRecordsInTables(0, CurrentProcessNumber());
        return;
    }
    const int16_t table = TableOrDefault(call);
    if (table != 0)
        UnlockProcessRecordsInTables(table, CurrentProcessNumber());
}

// 642 sets, 643 reads a numbered database or table setting: [table]; number; value.
void DatabaseParameterBody(CommandCall& call)
{
    // The table is optional and shifts what follows: with it, the setting's number is parameter 2
    // and the value parameter 3; without it, they are 1 and 2. A usable table is required in
    // either case, so a missing default table ends the command with error 5.
    const bool hasTable = call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(call.Param(1));
    const int16_t table = TableOrDefault(call);
    if (table == 0)
        return;
    const int16_t n = hasTable ? 2 : 1;
    const int32_t selector = GetLongParam(call, n);
    const bool set = call.number == 642;
    const int32_t value = set ? GetLongParam(call, int16_t(n + 1)) : 0;
    if (CommandErrorPending())
        return;
    bool unknown = false;
    // A selector outside 16 bits is refused here, since narrowing would turn 65537 into setting 1.
    // The comma expression marks it as unknown and supplies a dummy 0.
    const int32_t before = selector >= INT16_MIN && selector <= INT16_MAX
                               ? DatabaseParameter(table, int16_t(selector), set, value, &unknown)
                               : (unknown = true, 0);
    if (unknown) {
        ThrowCommandError(kErrValueRefused);
        return;
    }
    // The value returned by DatabaseParameter is used only by the reading command; 642 discards
    // it.
    if (!set)
        SetLongResult(call, before);
}


// --- Display titles ----------------------------------------------------------------

enum : int16_t {
    kErrNotAFieldOrTable = 2,
    kErrNoRelation = 16,
    kErrInvalidTitle = 36,
    kErrNotATextArray = 52,
};

// The whole array a parameter names (the body's own copy), or false when the
// parameter is no variable.
bool WholeArrayParam(CommandCall& call, int16_t n, VariableRef& ref, LanguageValueRecord& array)
{
    // The result is made undefined first, so it holds a valid value on each failing path. On
    // success the caller owns the copy and must clear it.
    array = MakeUndefined();
    if (n > call.count || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    if (!IsVariableOperand(call.Param(n))) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    ref = OperandVariable(call.Param(n));
    // -1 in both indexes selects the whole array and not one element. The callers keep this
    // reference, so GetTitlesBody later writes back the whole array through it.
    ref.elementIndex = -1;
    ref.secondIndex = -1;
    LanguageValueRecord shared;
    GetVariableRefValue(ref, shared);
    // The fetched value is released whether or not the copy succeeded, and before the error is
    // raised.
    const bool copied = DuplicateValue(shared, array);
    ReleaseFetchedValue(ref, shared);
    if (!copied)
        ThrowCommandError(kErrorArrayMemory);
    return copied;
}

bool NumericArray(uint8_t type)
{
    return type == kLvRealArray || type == kLvIntegerArray || type == kLvLongArray;
}

// The level a field-titles command works on: a table, or a subtable field, which
// designates its subtable (error 6 for any other field). Its structure handle, and
// its table number (0 for a subtable); null with the error raised otherwise.
Handle TitleLevel(CommandCall& call, int16_t* table)
{
    *table = 0;
    // A field operand with field number 0 designates the table itself, so it goes on to
    // NumberedTable like a number or a pointer.
    if (call.count >= 1 && IsFieldOperand(call.Param(1)) && OperandField(call.Param(1)) != 0) {
        const int16_t owner = OperandTable(call.Param(1));
        const TableEntry* entry = owner >= 1 && owner <= TableCount() ? TableEntryOf(owner) : nullptr;
        // A field inside a subtable (offset 6 non-zero), a table out of range and a field without
        // a subtable all end up null here and share error 6.
        Handle subtable = entry && call.Param(1).Get<int16_t>(6) == 0
                              ? FieldArraySubtable(entry->fieldArray, OperandField(call.Param(1)))
                              : nullptr;
        if (subtable == nullptr)
            ThrowCommandError(kErrNotSubtable);
        return subtable;
    }
    *table = NumberedTable(call);
    return *table != 0 ? TableEntryOf(*table)->fieldArray : nullptr;
}

// The registry is held from the first check to the last write, whatever the exit.
struct TitlesHeld {
    // The destructor releases the lock on each early return of SetTitlesBody. Copying is forbidden
    // because a second object would unlock the registry a second time.
    TitlesHeld() { LockTitles(); }
    ~TitlesHeld() { UnlockTitles(); }
    TitlesHeld(const TitlesHeld&) = delete;
    TitlesHeld& operator=(const TitlesHeld&) = delete;
};

// 601 and 602: every number and every title is checked before any title changes.
void SetTitlesBody(CommandCall& call)
{
    // Cleared at the start and set only at the very end, so each early return leaves OK at false.
    SetOK(false);
    TitlesHeld held;
    const bool fields = call.number == 602;
    int16_t table = 0;
    Handle level = nullptr;
    if (fields && (level = TitleLevel(call, &table)) == nullptr)
        return;
    // 602 has the table or subtable as its first parameter, so its arrays are parameters 2 and 3;
    // for 601 they are 1 and 2.
    const int16_t first = fields ? 2 : 1;
    VariableRef titlesRef, numbersRef;
    LanguageValueRecord titles, numbers;
    if (!WholeArrayParam(call, first, titlesRef, titles))
        return;
    // Only the first copy exists at this point, so it is cleared by hand; from here on `done`
    // clears both.
    if (!WholeArrayParam(call, int16_t(first + 1), numbersRef, numbers)) {
        ClearValue(titles);
        return;
    }
    auto done = [&] {
        ClearValue(titles);
        ClearValue(numbers);
    };
    if (titles.type != kLvTextArray && titles.type != kLvStringArray) {
        done();
        ThrowCommandError(kErrNotATextArray);
        return;
    }
    if (!NumericArray(numbers.type)) {
        done();
        ThrowCommandError(kErrNumberOutOfRange);
        return;
    }
    const int32_t limit = fields ? FieldArrayCount(level) : TableCount();
    // Surplus elements of the longer array are ignored: 5 titles with 3 numbers give 3 pairs.
    const int32_t count = std::min(titles.ArrayCount(), numbers.ArrayCount());
    DisplayTitleList list;
    for (int32_t i = 1; i <= count; ++i) {
        LanguageValueRecord e;
        GetArrayElement(numbers, i, -1, false, e);
        // The element's type follows from the array's, and NumericArray has limited that to real,
        // integer and long, so the last branch is the long one.
        const int32_t number = e.type == kLvReal ? RealToLong(e.Real()) : e.type == kLvInteger ? e.Integer() : e.Long();
        GetArrayElement(titles, i, -1, true, e);
        uint8_t s[256] = {};
        GetValueText(e, s);
        ClearValue(e);
        // The title is cut before IsValidName sees it, so what is checked is exactly what will be
        // stored.
        s[0] = uint8_t(std::min<size_t>(s[0], kDisplayTitleLength));
        if (number < 1 || number > limit) {
            done();
            ThrowCommandError(kErrNumberOutOfRange);
            return;
        }
        if (!IsValidName(s)) {
            done();
            ThrowCommandError(kErrInvalidTitle);
            return;
        }
        list.emplace_back(int16_t(number), std::string(reinterpret_cast<const char*>(s + 1), s[0]));
    }
    // The list holds its own strings, so both array copies can go before the registry is changed.
    done();
    bool stored = false;
    if (fields) {
        stored = ReplaceFieldTitles(level, list);
    } else {
        std::vector<std::pair<Handle, std::string>> tables;
        // Table titles are registered under the table's field array handle and not under its
        // number. The numbers were checked against TableCount() above, so each entry exists.
        for (const auto& [number, title] : list)
            tables.emplace_back(TableEntryOf(number)->fieldArray, title);
        stored = ReplaceTableTitles(tables);
    }
    if (!stored) {
        ThrowCommandError(kErrorArrayMemory);
        return;
    }
    SetOK(true);
}

bool InvisibleField(Handle fieldArray, int16_t field)
{
    // A field without a descriptor counts as visible.
    const uint8_t* d = FieldDescriptorAt(fieldArray, field);
    return d != nullptr && (storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagInvisible) != 0;
}

// 803 and 804: the titles and numbers in the order of presentation (the custom order
// first, then what it leaves out in the structure's order), invisible tables and
// fields left out.
void GetTitlesBody(CommandCall& call)
{
    SetOK(false);
    const bool fields = call.number == 804;
    int16_t table = 0;
    Handle fieldArray = nullptr;
    if (fields && (fieldArray = TitleLevel(call, &table)) == nullptr)
        return;
    const int16_t first = fields ? 2 : 1;
    VariableRef titlesRef, numbersRef;
    // The arrays' contents are not needed. Fetching them proves that both parameters are variables
    // and fills the references used for writing at the end; the copies are cleared at once.
    LanguageValueRecord unused;
    if (!WholeArrayParam(call, first, titlesRef, unused))
        return;
    ClearValue(unused);
    if (!WholeArrayParam(call, int16_t(first + 1), numbersRef, unused))
        return;
    ClearValue(unused);
    const int16_t limit = fields ? FieldArrayCount(fieldArray) : TableCount();
    std::vector<std::pair<int16_t, std::string>> shown;
    // Indexed by table or field number, so it has limit + 1 slots and slot 0 stays unused.
    std::vector<bool> listed(size_t(limit) + 1, false);
    auto invisible = [&](int16_t n) {
        return fields ? InvisibleField(fieldArray, n) : TablePropertiesOf(n).invisible;
    };
    DisplayTitleList custom;
    if (!fields) {
        // The custom order comes from entry 0 for tables and from the level's own entry for
        // fields. A fieldCount of -1 is treated as no custom field list.
        custom = DisplayTitlesOf(0);
    } else if (const TableTitles* entry = FindTableTitles(fieldArray); entry && entry->fieldCount != -1) {
        for (const FieldTitleEntry& f : entry->fields)
            custom.emplace_back(f.field, f.title);
    }
    for (const auto& [number, title] : custom)
        if (number >= 1 && number <= limit && !listed[size_t(number)]) {
            // A number is marked even when it is invisible, so the second loop does not look at it
            // again. Repeated numbers keep their first title, and numbers beyond the limit are
            // dropped. With 4 fields, a custom order of 3, 1 and field 2 invisible, the result is
            // 3, 1, 4.
            listed[size_t(number)] = true;
            if (!invisible(number))
                shown.emplace_back(number, title);
        }
    for (int16_t n = 1; n <= limit; ++n) {
        if (listed[size_t(n)] || invisible(n))
            continue;
        uint8_t name[256] = {};
        if (fields) {
            FieldArrayFieldName(fieldArray, n, name);
            shown.emplace_back(n, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        } else {
            gInterpreterServices.TableName(n, name);
            shown.emplace_back(n, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        }
    }
    LanguageValueRecord titles = MakeUndefined(), numbers = MakeUndefined();
    // Both values start undefined, so clearing them is valid even when the first declaration fails
    // and the second is never tried.
    if (!DeclareArray(titles, kLvText, int32_t(shown.size()), true, 0, true) ||
        !DeclareArray(numbers, kLvLong, int32_t(shown.size()), true, 0, true)) {
        ClearValue(titles);
        ClearValue(numbers);
        ThrowCommandError(kErrorArrayMemory);
        return;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        LanguageValueRecord text = MakeTextFromPString(PString(shown[i].second));
        SetArrayElementAt(titles, int32_t(i + 1), -1, text);
        ClearValue(text);
        // Array elements count from 1, so row i goes to slot i + 1. The data address is taken from
        // the handle again for each row, because an address kept from an earlier row could be out
        // of date after text has been allocated.
        reinterpret_cast<int32_t*>(*numbers.DataHandle())[i + 1] = shown[i].first;
    }
    SetVariableRefValue(titlesRef, titles);
    SetVariableRefValue(numbersRef, numbers);
    SetOK(true);
}

// --- Fields: relation modes and properties -----------------------------------------

// A field given as a field, as a pointer or as table and field numbers; `next` is the
// parameter after it. False with error 2 (or the pointer's error) otherwise.
bool FieldOfParams(CommandCall& call, int16_t& table, int16_t& field, int16_t& next)
{
    // The caller continues at `next`, which depends on the form used: 2 after a field or a
    // pointer, 3 after separate table and field numbers.
    table = field = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1))) {
        if (OperandField(call.Param(1)) == 0 || call.Param(1).Get<int16_t>(6) != 0) {
            ThrowCommandError(kErrNotAFieldOrTable);
            return false;
        }
        table = OperandTable(call.Param(1));
        field = OperandField(call.Param(1));
        next = 2;
    } else if (PointerTarget target; PointerParam(call, 1, &target)) {
        if (IsNilPointer(target) || target.variable) {
            ThrowCommandError(kErrNilPointer);
            return false;
        }
        if (target.field == 0 || target.subfield != 0) {
            ThrowCommandError(kErrNotAFieldOrTable);
            return false;
        }
        table = target.table;
        field = target.field;
        next = 2;
    } else {
        const int32_t t = GetLongParam(call, 1);
        int32_t f = 0;
        if (call.count >= 2 && IsVariableOperand(call.Param(2))) {
            LanguageValueRecord v;
            GetVariableRefValue(OperandVariable(call.Param(2)), v);
            f = ValueToLong(v);
            ReleaseFetchedValue(OperandVariable(call.Param(2)), v);
        } else {
            f = GetLongParam(call, 2);
        }
        if (CommandErrorPending())
            return false;
        // Checked on 32 bits before narrowing, and t before f, because FieldCountOf needs a valid
        // table.
        if (t < 1 || t > TableCount() || f < 1 || f > FieldCountOf(int16_t(t))) {
            ThrowCommandError(kErrNumberOutOfRange);
            return false;
        }
        table = int16_t(t);
        field = int16_t(f);
        next = 3;
    }
    // Covers the field and pointer forms, whose numbers have not been checked yet; numbers given
    // separately have already passed the stricter test with error 53.
    if (table < 1 || table > TableCount() || field < 1 || field > FieldCountOf(table)) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return false;
    }
    return true;
}

// 919: modes 0 leave a direction as it is, 1 the structure's setting, 2 off, 3 on.
void SetRelationModesBody(CommandCall& call)
{
    SetOK(false);
    const int32_t one = GetLongParam(call, 2);
    const int32_t many = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    // The range is enforced before the casts to uint8_t below, where 256 would turn into 0 and
    // mean "leave as it is".
    if (one < 0 || one > 3 || many < 0 || many > 3) {
        ThrowCommandError(kErrValueRefused);
        return;
    }
    if (one == 0 && many == 0)
        return;
    if (call.count < 1 || !IsFieldOperand(call.Param(1))) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    if (table < 1 || table > TableCount() || call.Param(1).Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    // Field 0 means the table as a whole, and the modes then go to all its relations. For a single
    // field, a failed call is reported as error 16.
    if (field == 0) {
        SetAllRelationModes(fieldArray, uint8_t(one), uint8_t(many));
    } else if (!SetFieldRelationModes(fieldArray, field, uint8_t(one), uint8_t(many))) {
        ThrowCommandError(kErrNoRelation);
        return;
    }
    SetOK(true);
}

// 920: each mode is 1 + the process's setting (1 the structure's, 2 off, 3 on); with
// the star, 3 when the relation is followed automatically and 2 when not.
void GetRelationModesBody(CommandCall& call)
{
    SetOK(false);
    if (call.count < 1 || !IsFieldOperand(call.Param(1)) || OperandField(call.Param(1)) == 0 ||
        call.Param(1).Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    if (table < 1 || table > TableCount() || field > FieldCountOf(table)) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    uint8_t one = 0, many = 0;
    // Called with the star as well, because this is the step that refuses a field without a
    // relation.
    if (!GetFieldRelationOverrides(fieldArray, field, one, many)) {
        ThrowCommandError(kErrNoRelation);
        return;
    }
    // The stored override counts from 0 and the command's modes from 1, so an override of 0 is
    // answered as 1, the structure's setting. The star replaces both with the state in effect,
    // which is only ever 2 or 3.
    int32_t oneMode = one + 1, manyMode = many + 1;
    if (IsStarParam(call, 4)) {
        oneMode = IsAutoOneRelation(fieldArray, field) ? 3 : 2;
        manyMode = IsAutoManyRelation(fieldArray, field) ? 3 : 2;
    }
    SetLongOutParam(call, 2, oneMode);
    SetLongOutParam(call, 3, manyMode);
    if (!CommandErrorPending())
        SetOK(true);
}

// 258: the type, the alpha length, and whether the field is indexed, unique and
// invisible.
void FieldPropertiesBody(CommandCall& call)
{
    int16_t table = 0, field = 0, next = 0;
    if (!FieldOfParams(call, table, field, next))
        return;
    // The descriptor is used without a null test; this relies on FieldOfParams having checked the
    // table and field numbers.
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
    const uint8_t type = d[kFdType];
    SetLongOutParam(call, next, type);
    // The outputs after the type are optional and shift with the form of the field: given as a
    // field, the length goes to parameter 3; given as two numbers, to parameter 4. Types other
    // than alpha answer a length of 0.
    if (call.count >= next + 1)
        SetLongOutParam(call, int16_t(next + 1), type == kFieldAlpha ? storedbytes::Get<int16_t>(d + kFdAlphaLength) : 0);
    if (call.count >= next + 2)
        SetBooleanOutParam(call, int16_t(next + 2), (flags & kFieldFlagIndexed) != 0);
    if (call.count >= next + 3)
        SetBooleanOutParam(call, int16_t(next + 3), (flags & kFieldFlagUnique) != 0);
    if (call.count >= next + 4)
        SetBooleanOutParam(call, int16_t(next + 4), (flags & kFieldFlagInvisible) != 0);
}

// The name of the structure's choice list with that number (the directory's entry);
// empty when there is none.
void ChoiceListNameOf(int16_t number, uint8_t name[32])
{
    // The name is emptied first, so a missing directory and an unknown number both give an empty
    // string.
    name[0] = 0;
    Handle directory = PseudoGetResource(kChoiceDirectoryType, 0, true);
    if (directory == nullptr || *directory == nullptr)
        return;
    const uint8_t* bytes = storedbytes::Bytes(directory);
    const int16_t count = ChoiceDirectoryCount(bytes, TbHandleGetSize(directory));
    for (int16_t i = 1; i <= count; ++i) {
        // Entries are found by the number they carry, not by their place, so the directory is
        // searched from the start. The name is cut to 31 characters to fit the caller's 32 bytes.
        if (ChoiceDirectoryNumber(bytes, i) != number)
            continue;
        const uint8_t* entry = ChoiceDirectoryEntry(bytes, i);
        name[0] = std::min<uint8_t>(entry[0], 31);
        std::memcpy(name + 1, entry + 1, name[0]);
        return;
    }
}

// 685: the choice list attached to the field (none for pictures, subtables and BLOBs),
// then its entry flags as the field's properties show them: mandatory, display only,
// not modifiable.
void FieldEntryPropertiesBody(CommandCall& call)
{
    int16_t table = 0, field = 0, next = 0;
    if (!FieldOfParams(call, table, field, next))
        return;
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
    const uint8_t type = d[kFdType];
    const int16_t list = storedbytes::Get<int16_t>(d + kFdChoiceList);
    uint8_t name[32] = {};
    // A list number counts only when the field's choice list flag is set and the number is not
    // negative; otherwise the name stays empty.
    if (type != kFieldPicture && type != kFieldSubtable && type != kFieldBlob && (flags & kFieldFlagChoiceList) != 0 &&
        list >= 0)
        ChoiceListNameOf(list, name);
    SetStringVarParam(call, next, name);
    // The last two flags are inverted: the descriptor stores "enterable" and "modifiable", while
    // the command answers "display only" and "not modifiable".
    const bool entry[3] = { (flags & kFieldFlagMandatoryEntry) != 0, (flags & kFieldFlagEnterable) == 0,
                            (flags & kFieldFlagModifiable) == 0 };
    // With the field given as a pointer, the list name goes to parameter 2 and the flags to 3, 4
    // and 5. For a subtable all three flags are false.
    for (int16_t n = 0; n < 3 && call.count >= next + 1 + n && !CommandErrorPending(); ++n)
        SetBooleanOutParam(call, int16_t(next + 1 + n), type != kFieldSubtable && entry[n]);
}

// --- Execution phases ----------------------------------------------------------------

// Whether the running method's phase is one the command tests for.
bool InPhase(int16_t command, int16_t phase)
{
    // The tests are not exclusive: phases 8 and 9 satisfy both 29 and 30. A command number outside
    // the list answers false.
    switch (command) {
    case 29: return phase == 1 || phase == 8 || phase == 9;
    case 30:
        return phase == 2 || phase == 4 || phase == 8 || phase == 9 || (phase >= 13 && phase <= 15) ||
               (phase >= 18 && phase <= 20) || phase == 22 || phase == 23 || phase == 25 || phase == 26;
    case 31: return phase == 3;
    case 112: return phase == 5;
    case 113: return phase == 6;
    case 191: return phase == 7;
    case 328: return phase == 10;
    case 346: return phase == 11;
    case 347: return phase == 12;
    default: return false;
    }
}

void FieldModifiedBody(CommandCall& call);

// One body for the group; 32 tests a field.
void ExecutionPhaseBody(CommandCall& call)
{
    // 32 belongs to the same group of numbers but asks about a field and not about the phase, so
    // it goes to its own body.
    if (call.number == 32) {
        FieldModifiedBody(call);
        return;
    }
    SetBooleanResult(call, InPhase(call.number, gInterpreterServices.ExecutionPhase()));
}

// 32: whether the field is marked changed in its table's current record.
void FieldModifiedBody(CommandCall& call)
{
    if (call.count < 1 || !IsFieldOperand(call.Param(1)) || OperandField(call.Param(1)) == 0) {
        // The false result is set along with the error, so the command still leaves a boolean
        // behind.
        ThrowCommandError(kErrNotAFieldOrTable);
        SetBooleanResult(call, false);
        return;
    }
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    if (table < 1 || table > TableCount() || field > FieldCountOf(table)) {
        ThrowCommandError(kErrNotAFieldOrTable);
        SetBooleanResult(call, false);
        return;
    }
    Handle image = TableState(table).image;
    // Without a loaded record nothing counts as modified, and a field inside a subtable answers
    // false too.
    SetBooleanResult(call, image != nullptr && call.Param(1).Get<int16_t>(6) == 0 && FieldChanged(image, field));
}


// --- Old values ------------------------------------------------------------------------

bool FixedSizeType(uint8_t type)
{
    // OldValueBody uses this to choose its source: these types are looked up in the copy saved
    // with the record, the others in the record itself.
    switch (type) {
    case kFieldAlpha:
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldDateValue:
    case kFieldTimeValue:
    case kFieldBooleanValue:
    case kFieldInteger64: return true;
    default: return false;
    }
}

// The record as stored, read into an image of its own; the table's state is left as
// it was. Null when it cannot be read.
Handle StoredImage(int16_t table, int32_t record)
{
    ProcessTableState& state = TableState(table);
    EngineProcess& process = CurrentEngineProcess();
    // ReadRecord reports through the table's state and the process's error fields. They are saved
    // here and put back below, so that looking at the stored version does not disturb the record
    // being edited.
    const auto address = state.address;
    const auto storedSize = state.storedSize;
    const auto readOnly = state.readOnly;
    const auto deleted = state.deleted;
    const bool abortFlag = process.abortFlag;
    const auto pendingError = process.pendingError;
    Handle image = nullptr;
    const bool read = ReadRecord(TableEntryOf(table)->fieldArray, &image, record, table, false);
    // Must be read before the state is restored, since the next lines overwrite `deleted` with its
    // old value.
    const bool gone = state.deleted != 0;
    state.address = address;
    state.storedSize = storedSize;
    state.readOnly = readOnly;
    state.deleted = deleted;
    process.abortFlag = abortFlag;
    process.pendingError = pendingError;
    // A failed read may still have allocated an image, so it is disposed of here. An image that is
    // returned belongs to the caller.
    if (!read || gone) {
        if (image != nullptr)
            DisposeRecordBuffer(image);
        return nullptr;
    }
    return image;
}

// 35: the value the field had when its record was loaded. Values of a fixed size are
// kept with the loaded record; a text, picture or BLOB changed since is read again as
// stored.
void OldValueBody(CommandCall& call)
{
    if (call.count < 1 || !IsFieldOperand(call.Param(1)) || OperandField(call.Param(1)) == 0 ||
        call.Param(1).Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    if (table < 1 || table > TableCount() || field > FieldCountOf(table)) {
        ThrowCommandError(kErrNotAFieldOrTable);
        return;
    }
    const ProcessTableState& state = TableState(table);
    const uint8_t type = DeclaredFieldType(table, field);
    Handle source = nullptr, own = nullptr;
    // An unchanged value of variable size is still the old one, so the loaded image serves. A
    // changed one is read from the data file into `own`, which is possible only with a record
    // number of 0 or more; otherwise the source stays null.
    if (state.image != nullptr) {
        if (FixedSizeType(type))
            source = SavedCopy(state.image);
        else if (!FieldChanged(state.image, field))
            source = state.image;
        else if (state.currentRecord >= 0)
            source = own = StoredImage(table, state.currentRecord);
    }
    LanguageValueRecord value = MakeUndefined();
    const OSErr error = GetFieldAsValue(table, source, field, value, false);
    // Disposed of before the error test, so the error path frees the extra image too.
    if (own != nullptr)
        DisposeRecordBuffer(own);
    if (error != noErr) {
        ClearValue(value);
        RaiseNegatedError(error, nullptr);
        return;
    }
    // Alpha and fixed strings are turned into an ordinary string result, and the fetched value is
    // cleared. A text without a handle is answered as an empty string.
    if (value.type == kLvAlpha || value.type == kLvFixedString) {
        uint8_t s[256] = {};
        GetValueText(value, s);
        SetStringResult(call, s);
        ClearValue(value);
        return;
    }
    if (value.type == kLvText) {
        if (value.TextHandle() != nullptr)
            SetTextResultFromHandle(call, value.TextHandle());
        else
            SetStringResult(call, PString(""));
        ClearValue(value);
        return;
    }
    // The result takes the value over, with its handle when it has one.
    std::memcpy(static_cast<void*>(call.result), value.Bytes(), sizeof(LanguageValue));
}


// --- Where queries deliver -----------------------------------------------------------

enum : int16_t {
    // These values are both the modes the command accepts and what is stored as the destination's
    // kind.
    kDestinationSelection = 0,
    kDestinationSet = 1,
    kDestinationNamedSelection = 2,
    kDestinationCount = 3,
};

// 396: the mode, and for a set or a named selection its name (the text of the value,
// or of the variable given), for a count the variable. Without a second parameter, or
// with an empty name, the queries go to the selection again.
void SetQueryDestinationBody(CommandCall& call)
{
    const int32_t mode = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    if (mode < kDestinationSelection || mode > kDestinationCount) {
        ThrowCommandError(kErrValueRefused);
        return;
    }
    QueryDestination& destination = ProcessQueryDestination();
    LanguageProcessState& process = CurrentLanguageProcess();
    // With no second parameter the destination is reset whatever the mode, even for a set or a
    // count.
    if (call.count < 2 || call.params[1] == nullptr) {
        destination = QueryDestination {};
        return;
    }
    const LanguageValue& p = call.Param(2);
    if (mode == kDestinationCount) {
        if (!IsVariableOperand(p)) {
            ThrowCommandError(kErrNotAVariable);
            return;
        }
        // The reference is copied into the process's state because the destination only keeps a
        // pointer to it, and later queries use that pointer after this call has ended.
        process.queryCountTarget = OperandVariable(p);
        destination = QueryDestination {};
        destination.kind = kDestinationCount;
        destination.variable = &process.queryCountTarget;
        return;
    }
    uint8_t name[256] = {};
    if (IsVariableOperand(p)) {
        LanguageValueRecord v;
        GetVariableRefValue(OperandVariable(p), v);
        GetValueText(v, name);
        ReleaseFetchedValue(OperandVariable(p), v);
    } else {
        GetValueText(p, name);
    }
    // Resetting first drops the name or variable of an earlier mode, and it is also all that an
    // empty name or the plain selection mode needs.
    destination = QueryDestination {};
    if (mode == kDestinationSelection || name[0] == 0)
        return;
    destination.kind = int16_t(mode);
    destination.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
}

// 661: the most records a query of the process finds (0: no limit).
void SetQueryLimitBody(CommandCall& call)
{
    int32_t limit = 0;
    GetOptionalLongParam(call, 1, &limit);
    if (CommandErrorPending())
        return;
    // A negative limit is treated as 0. The limit remains at 0 as well when the parameter is left
    // out.
    QueryLimit() = std::max<int32_t>(0, limit);
}

} // namespace

// The number is recorded by the handler process itself when it starts, so this stays 0 until the
// launched process has begun to run.
int16_t SerialHandlerProcess() { return gSerialHandler.process; }

void InstallContextCommands()
{
    // Installing starts without an event handler: no name, switched off, no process recorded.
    gEventHandler = EventHandler {};
    RegisterCommandBody(254, CountTablesBody);
    RegisterCommandBody(255, TableInfoBody);
    RegisterCommandBody(256, TableInfoBody);
    RegisterCommandBody(252, TablePointerBody);
    RegisterCommandBody(253, FieldInfoBody);
    RegisterCommandBody(257, FieldInfoBody);
    RegisterCommandBody(259, CountParametersBody);
    RegisterCommandBody(684, MethodNameBody);
    RegisterCommandBody(7, CountSubrecordsBody);
    RegisterCommandBody(155, SetErrorHandlerBody);
    RegisterCommandBody(704, ErrorHandlerNameBody);
    RegisterCommandBody(310, SetProcessFlagsBody);
    RegisterCommandBody(899, GetProcessFlagsBody);
    RegisterCommandBody(662, UnlockProcessRecordsBody);
    RegisterCommandBody(642, DatabaseParameterBody);
    RegisterCommandBody(643, DatabaseParameterBody);
    RegisterCommandBody(601, SetTitlesBody);
    RegisterCommandBody(602, SetTitlesBody);
    RegisterCommandBody(803, GetTitlesBody);
    RegisterCommandBody(804, GetTitlesBody);
    RegisterCommandBody(919, SetRelationModesBody);
    RegisterCommandBody(920, GetRelationModesBody);
    RegisterCommandBody(258, FieldPropertiesBody);
    RegisterCommandBody(29, ExecutionPhaseBody);
    RegisterCommandBody(35, OldValueBody);
    RegisterCommandBody(396, SetQueryDestinationBody);
    RegisterCommandBody(661, SetQueryLimitBody);
    InstallDisplayTitles();
    RegisterCommandBody(36, SelectionStateBody);
    RegisterCommandBody(362, TableStateFlagBody);
    RegisterCommandBody(369, ProcessLongBody);
    RegisterCommandBody(399, ProcessListEntryBody);
    RegisterCommandBody(685, FieldEntryPropertiesBody);
    RegisterCommandBody(687, TablePropertiesBody);
    RegisterCommandBody(190, SetEventHandlerBody);
    RegisterCommandBody(171, SetSerialHandlerBody);
    RegisterCommandBody(705, EventHandlerNameBody);
    RegisterCommandBody(716, AnySegmentFlagBody);
    for (int16_t number : {243, 244, 246, 668, 669})
        RegisterCommandBody(number, RecordInfoBody);
}

EventCallValues EventCallValuesOf(const TbEventRecord& event)
{
    EventCallValues v;
    v.modifiers = event.modifiers;
    if (event.what == kEventMouseDown) {
        TbWindow* window = nullptr;
        // A click is converted from screen to window coordinates: at h = 300 in a window whose
        // left edge is 120, mouseX becomes 180. With no window under the point, the coordinates
        // stay as they came and no process is filled in.
        TbWindowFindAtPoint(event.where, &window);
        v.mouseX = event.where.h;
        v.mouseY = event.where.v;
        if (window) {
            v.mouseX -= window->bounds.left;
            v.mouseY -= window->bounds.top;
            v.mouseProcess = ProcessOfWindow(window);
        }
        v.mouseDown = 1;
        return v;
    }
    // In a key event the low byte of the message is the character and the next byte the key code.
    const int32_t character = int32_t(event.message & 0xFF), key = int32_t((event.message >> 8) & 0xFF);
    // On the classic Mac OS the function keys share character code 16, so the key code is answered
    // instead, negated to keep it apart from characters. A message ending in 0x7A10 has character
    // 16 and key 122 and gives -122; one ending in 0x0041 gives 65.
    v.keyCode = character == 16 ? -key : character;
    return v;
}
