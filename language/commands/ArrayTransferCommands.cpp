/*
 * Each command body builds a local transfer on the default table, fills it through AddPairs and
 * runs the move only when that returns true. One bad pair therefore stops the whole command before
 * the move starts, even if earlier pairs were accepted. The bodies differ in where their pairs
 * begin and in which side of a pair comes first.
 */
#include "language/commands/ArrayTransferCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/services/InterpreterServices.h"

namespace {

// The pairs from parameter `from` on, field first or array first. False (an error
// raised, nothing added after it) when a pair cannot be added.
bool AddPairs(CommandCall& call, ACVCritArray& transfer, int16_t from, bool fieldFirst)
{
    // A last parameter without a partner is ignored: from 3 with a count of 5, only (3, 4) is
    // added. With no pairs at all the result is still true.
    for (int16_t n = from; n + 1 <= call.count; n += 2) {
        const LanguageValue& field = call.Param(fieldFirst ? n : int16_t(n + 1));
        const LanguageValue& array = call.Param(fieldFirst ? int16_t(n + 1) : n);
        // A subtable path, or a subtable field, cannot pair with an array.
        if (!IsFieldOperand(field) || field.Get<int16_t>(6) != 0) {
            ThrowCommandError(kErrorFieldParameter);
            return false;
        }
        if (!IsVariableOperand(array)) {
            ThrowCommandError(kErrNotAVariable);
            return false;
        }
        if (transfer.AddFieldArrayPair(array, field) != 0) {
            ThrowCommandError(kErrorFieldParameter);
            return false;
        }
    }
    return true;
}

void SelectionToArraysBody(CommandCall& call)
{
    ACVCritArray transfer(gInterpreterServices.DefaultTable());
    if (AddPairs(call, transfer, 1, true))
        SelectionToArrays(transfer, 0, 2000000000, false);
}

void SelectionRangeToArraysBody(CommandCall& call)
{
    // Without both bounds the command ends quietly, with no error raised.
    if (call.count < 2)
        return;
    // Positions 1 to 10 become 0 to 9 here, both bounds shifted alike.
    const int32_t first = GetLongParam(call, 1) - 1, last = GetLongParam(call, 2) - 1;
    ACVCritArray transfer(gInterpreterServices.DefaultTable());
    if (AddPairs(call, transfer, 3, true))
        SelectionToArrays(transfer, first, last, false);
}

void ArraysToSelectionBody(CommandCall& call)
{
    ACVCritArray transfer(gInterpreterServices.DefaultTable());
    if (AddPairs(call, transfer, 1, false))
        ArraysToSelection(transfer, false, false);
}

} // namespace

void InstallArrayTransferCommands()
{
    RegisterCommandBody(kCmdSelectionToArrays, SelectionToArraysBody);
    RegisterCommandBody(kCmdSelectionRangeToArrays, SelectionRangeToArraysBody);
    RegisterCommandBody(kCmdArraysToSelection, ArraysToSelectionBody);
}
