/*
 * Implements three unrelated language commands: an equality query built from value and field
 * pairs, the listing of picture export components into arrays, and an application build from a
 * settings file. They share no state and meet just in the table at the end, which ties command
 * numbers to bodies for registering and unregistering. Each body checks its parameters itself and
 * hands the real work to the query, picture or build services.
 */
#include "net/xml/OtherCommands.h"

#include "engine/records/RecordImage.h"
#include "framework/core/VList.h"
#include "framework/graphics/VQuickTime.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/compiler/CompilerHost.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/QueryRoad.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "net/services/BuildServices.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void QueryByValuePairsBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    CallerQueryLines lines;
    int16_t table = 0;
    // n is the number of the value parameter, and params counts from 0, so params[n] is the field
    // after it. With 5 parameters the pairs are (1, 2) and (3, 4); the unpaired fifth is ignored.
    for (int16_t n = 1; n + 1 <= call.count; n = int16_t(n + 2)) {
        const LanguageValue* fieldOperand = call.params[n];
        const bool plainField = fieldOperand && IsFieldOperand(*fieldOperand) && fieldOperand->Get<int16_t>(6) == 0 &&
                                OperandField(*fieldOperand) > 0;
        if (!plainField ||
            DeclaredFieldType(OperandTable(*fieldOperand), OperandField(*fieldOperand)) == kFieldSubtable) {
            ThrowCommandError(kErrorFieldParameter);
            return;
        }
        const int16_t fieldTable = OperandTable(*fieldOperand);
        const int16_t field = OperandField(*fieldOperand);
        // The first pair fixes the table that the query runs on.
        if (table == 0)
            table = fieldTable;
        LanguageValueRecord value = MakeUndefined();
        // The value is converted to the declared type of its field before it enters the line; one
        // that cannot be converted stops the command before the query runs.
        if (!call.params[n - 1] ||
            !ValueForFieldType(call.Param(n), DeclaredFieldType(fieldTable, field), value)) {
            ClearValue(value);
            ThrowCommandError(kErrorFieldParameter);
            return;
        }
        QueryLine line;
        line.field = field;
        // Table 0 stands for the query's own table. If the first field is in table 5 and the
        // second in table 7, the lines hold 0 and 7.
        line.table = fieldTable == table ? int16_t(0) : fieldTable;
        line.comparison = kQueryEqual;
        line.connector = lines.set.lines.empty() ? uint8_t(kQueryFirst) : uint8_t(kQueryAnd);
        // The line must take the value before the local record is cleared.
        SetQueryLineValue(line, value);
        ClearValue(value);
        lines.set.lines.push_back(line);
    }
    // Keeps one path entry per line, empty for these plain fields.
    lines.set.paths.resize(lines.set.lines.size());
    lines.count = int16_t(lines.set.lines.size());
    SetOK(RunQuery(table, false, lines, false, 0) == QueryRoadResult::Ran);
}

// Four characters, as the code reads left to right.
void FourCharacters(uint32_t code, uint8_t out[5])
{
    // A Pascal string: the length 4, then the bytes from the highest down, with shifts 24, 16, 8
    // and 0. The code 0x54455854 gives "TEXT". It fills the 5 bytes exactly, without a terminator.
    out[0] = 4;
    for (int i = 0; i < 4; ++i)
        out[1 + i] = uint8_t(code >> (24 - 8 * i));
}

void ListPictureExportFormatsBody(CommandCall& call)
{
    VArrayListOf<VQT_IEComponentInfo*>* list = GetQTGraphicsComponents(kExporterType);
    // A null list counts as 0 entries, so the loops below never touch it.
    const int32_t count = list ? list->GetCount() : 0;
    for (int16_t n = 1; n <= 2 && n <= call.count; ++n) {
        ResizeTextArrayParam(call, n, count > 0 ? count : 1);
        for (int32_t i = 1; i <= count; ++i) {
            VQT_IEComponentInfo* info = list->GetItem(i);
            uint8_t text[256] = {};
            if (n == 1) {
                FourCharacters(info->GetComponentSubtype(), text);
            } else {
                // At most 255 bytes, which with the length byte fills the buffer.
                info->GetName().ToPString(text, 255, kCharSetMac);
            }
            // This call names no parameter, so one array is sized, filled and stored before the
            // next is begun.
            SetTextArrayElement(i, text);
        }
        StoreArrayParam(call, n);
    }
    if (list) {
        // The entries are deleted one by one, while the list can still be asked for them.
        for (int32_t i = 1; i <= count; ++i)
            delete list->GetItem(i);
        delete list;
    }
}

void BuildApplicationBody(CommandCall& call)
{
    SetOK(false);
    // The builder is a service that may not be installed; the command then raises an error instead
    // of calling through an empty entry.
    if (!gBuildServices.BuildApplicationFromSettings) {
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        return;
    }
    uint8_t path[256] = {};
    GetStringParam(call, 1, path);
    if (CommandErrorPending())
        return;
    DocumentReply reply;
    // A choice that fails or leaves an empty path ends the command without an error raised here,
    // and OK stays false.
    if (SelectDocumentToOpen(path, "TEXT"_os, false, &reply, nullptr, false) != 0 || path[0] == 0)
        return;
    // Compiled code that is not current is compiled again first, where a compiler is.
    ACompiler* host = TheCompilerHost();
    // Without a host or a compiler this whole test is skipped and the build goes on with the code
    // as it is. A failed compilation stops the command with OK false.
    if (host && host->HasCompiler() && GetCompiledCodeState(CompilerStructureFile(), false) != 2 &&
        !host->Compile(false))
        return;
    // The path is a Pascal string: path[0] holds the length and the characters begin at path + 1.
    const int16_t result = gBuildServices.BuildApplicationFromSettings(
        std::string(reinterpret_cast<const char*>(path + 1), path[0]));
    SetOK(result == 0 && !CommandErrorPending());
}

struct Row {
    int16_t number;
    CommandBody body;
};
// Both registering and unregistering walk this table, so a new command needs just a row here.
const Row kRows[] = {
    { kCmdQueryByValuePairs, QueryByValuePairsBody },
    { kCmdListPictureExportFormats, ListPictureExportFormatsBody },
    { kCmdBuildApplication, BuildApplicationBody },
};

} // namespace

void RegisterOtherXmlCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterOtherXmlCommands()
{
    // A number whose body has been replaced in the meantime keeps its present body.
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
