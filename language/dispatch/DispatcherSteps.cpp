/*
 * Carries out the commands that the dispatcher handles without a registered body: transactions,
 * process control, quitting and the crypto numbers. CommandIsDispatcherStep decides which numbers
 * come here, and RunDispatcherStep must have a case for each of them. ResolveFieldParameter
 * prepares a call before a field command's body runs, and RunFormContextStep serves three of the
 * computed numbers. Failures are noted in the pending error register as well as raised, so that
 * compiled code sees them too.
 */
#include "language/dispatch/DispatcherSteps.h"

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "engine/records/Transactions.h"
#include "language/commands/CommandOperand.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/CommandFieldServices.h"
#include "language/services/DispatcherServices.h"

namespace {

enum : int16_t {
    kErrNotAField = 2,
    kErrNotASubtable = 6,
};

LanguageValue* Param(const CommandCall& call, int16_t n) { return call.count >= n ? call.params[n - 1] : nullptr; }

// Parameter 1 as a process number (0 when absent or not a number).
int16_t ProcessParam(const CommandCall& call)
{
    LanguageValue* p = Param(call, 1);
    if (!p || (p->type != kLvReal && p->type != kLvInteger && p->type != kLvLong))
        return 0;
    int32_t n = ValueToLong(*p);
    // Out of range counts as absent: 40000 gives 0 instead of wrapping to the negative number
    // -25536.
    return n < INT16_MIN || n > INT16_MAX ? int16_t(0) : int16_t(n);
}

void SetOKCode(bool ok)
{
    CurrentLanguageProcess().okCode = ok ? 1 : 0;
    SetOKVariable();
}

// The first error of the command is the one compiled code and the executor see.
void NoteCommandError(int16_t code)
{
    if (Registers().pendingLanguageError == 0)
        Registers().pendingLanguageError = code;
}

void EndSessionAndQuit()
{
    // An installed service replaces the whole sequence below, not just a part of it.
    if (gDispatcherServices.EndSessionAndQuit) {
        gDispatcherServices.EndSessionAndQuit();
        return;
    }
    // The session is ended first, then the windows of each process are closed, and only then does
    // the application quit.
    EndApplicationSession(1);
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        CloseProcessWindows(n);
    QuitApplication();
}

void CryptoCommand(CommandCall& call)
{
    // OK starts at 0, so a crypto body has to set it on success, and it is already right when no
    // body is loaded.
    SetOKCode(false);
    // 688 to 691 map to indexes 0 to 3, so the table needs an entry for each of the four.
    if (CommandBody body = gDispatcherServices.cryptoCommands[call.number - 688]) {
        body(call);
        return;
    }
    NoteCommandError(1);
    RaiseLanguageError(kMessageCryptoNotLoaded, 1);
}

}  // namespace

bool CommandIsDispatcherStep(int16_t n)
{
    // A number added here without a case in RunDispatcherStep would do nothing and report nothing.
    switch (n) {
    case 239: case 240: case 241: case 291: case 320: case 322: case 325: case 326:
    case 688: case 689: case 690: case 691:
        return true;
    default:
        return false;
    }
}

bool CommandNeedsFieldStep(int16_t n) { return n == 96 || n == 111 || n == 201; }

void RunDispatcherStep(CommandCall& call)
{
    switch (call.number) {
    case 239:
        // A method's transaction is its own: it never takes the engine's exclusive lock
        // (a second start inside one does nothing).
        StartTransaction(false);
        break;
    case 240: {
        int16_t status = ValidateTransaction(false);
        // OK is set on both outcomes; a status other than 0 also becomes the error code.
        SetOKCode(status == 0);
        if (status != 0) {
            NoteCommandError(status);
            RaiseLanguageError(kMessageCommandFailed, status);
        }
        break;
    }
    case 241:
        CancelTransaction();
        gDispatcherServices.RefreshEntryContext();
        break;
    case 291:
        EndSessionAndQuit();
        break;
    case 320:
        // Only 0 is held back, so a negative number does reach ResumeProcess; 325 and 326 require
        // one above 0.
        if (int16_t n = ProcessParam(call))
            ResumeProcess(n);
        break;
    case 322:
        SetNumericResult(*call.result, CurrentProcessNumber());
        break;
    case 325:
        if (int16_t n = ProcessParam(call); n > 0)
            ShowProcess(n);
        break;
    case 326:
        if (int16_t n = ProcessParam(call); n > 0)
            BringProcessToFront(n);
        break;
    case 688: case 689: case 690: case 691:
        CryptoCommand(call);
        break;
    }
}

bool ResolveFieldParameter(CommandCall& call)
{
    LanguageValue* op = Param(call, 1);
    if (!op || !IsFieldOperand(*op)) {
        ThrowCommandError(kErrNotAField, call);
        return false;
    }
    int16_t table = OperandTable(*op);
    // Table 0 in the operand stands for the table of the calling method's frame.
    if (table == 0 && call.callerFrame)
        table = call.callerFrame->table;
    int16_t field = OperandField(*op);
    int16_t type = gCommandFieldServices.FieldType(table, field);
    // A negative type means there is no such field.
    if (type < 0) {
        ThrowCommandError(kErrNotAField, call);
        return false;
    }
    // Subfields are reached through a subtable field only.
    if (op->Get<int16_t>(6) > 0 && type != kLvSubtable) {
        ThrowCommandError(kErrNotASubtable, call);
        return false;
    }
    // Filled only when all checks have passed. The table travels in scratch, already replaced by
    // the frame's table if the operand had none.
    call.fieldNumber = field;
    call.scratch = table;
    return true;
}

void RunFormContextStep(CommandCall& call)
{
    FormContextWords* context = gDispatcherServices.CurrentFormContext();
    // Without a current form these commands quietly do nothing.
    if (!context)
        return;
    switch (call.number) {
    case 250: context->pageWord = 1; break;
    case 251: context->pageWord = context->currentPage; break;
    case 269:
        context->contextMarked = true;
        context->frameMarked = true;
        context->frameRerun = true;
        break;
    }
}

// Gives other files the same way out that command 291 takes.
void EndSessionAndQuitApplication() { EndSessionAndQuit(); }
