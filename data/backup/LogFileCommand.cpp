/*
 * Lets the language move the data log to another file or switch it off, through one registered
 * handler that reports its outcome in OK.
 */
#include "data/backup/LogFileCommand.h"

#include "data/backup/DataLog.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"

#include <string>

namespace {

void SelectLogFileBody(CommandCall& call)
{
    SetOK(false);
    const bool star = IsStarParam(call, 1);
    const std::string path = star ? std::string("*") : GetTextParamBytes(call, 1);
    if (CommandErrorPending())
        return;
    // Comes after the check for argument errors, so a call that fails there leaves the current log
    // running.
    StopLogFile();
    if (path == "*") {
        SetOK(true);
        return;
    }
    const int16_t code = SelectLogFile(path);
    if (code == kLogCancelled)
        return;
    if (code != 0) {
        ThrowCommandErrorCode(code, kLogFileErrorMessage);
        return;
    }
    SetOK(true);
}

} // namespace

void RegisterLogFileCommand() { RegisterCommandBody(kCmdSelectLogFile, SelectLogFileBody); }

void UnregisterLogFileCommand()
{
    // A different body registered under this number since then stays in place.
    if (RegisteredCommandBody(kCmdSelectLogFile) == SelectLogFileBody)
        RegisterCommandBody(kCmdSelectLogFile, nullptr);
}
