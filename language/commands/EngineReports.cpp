#include "language/commands/EngineReports.h"

#include "language/services/DebuggerHookServices.h"

#include "engine/EngineLowerServices.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "support/services/RemainingHelperServices.h"

#include <cstring>

namespace {

constexpr int16_t kDamagedRecordCode = -10502;
// The engine error list's message of a memory shortage inside a transaction.
constexpr int16_t kMemoryErrorMessage = 80;
// Item of the language's error list for a damaged index.
constexpr int16_t kIndexErrorMessage = 11;

} // namespace

int32_t CallTableTrigger(int16_t table, int16_t event, int16_t method)
{
    (void)event;
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf(method, &code))
        return 0;
    // A result of type undefined: a trigger that leaves $0 alone accepts.
    Handle params = NewParameterValues(0);
    if (params == nullptr)
        return -108;
    const bool framed = gDebuggerHookServices.PushTriggerFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushTriggerFrame(table);
    CallMethod(&code, code.count, nullptr, 0, table, 0, 0, 0, params, method);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
    const int32_t result = ValueToLong(*reinterpret_cast<LanguageValueRecord*>(*params));
    DisposeParameterValues(params);
    return result;
}

void InstallEngineReports()
{
    gEngineSave.CallTrigger = CallTableTrigger;
    gEngineSave.ReportDataError = [](int16_t kind, int16_t code, int16_t table, int32_t record) {
        ReportFileError(kind, code, table, record);
    };
    gEngineSave.ReportKeyError = [](int16_t kind, int16_t code, int16_t table, int32_t record,
                                    const uint8_t* fieldName) {
        static const uint8_t kNoName[1] = { 0 };
        ReportFieldError(kind, code, table, record, fieldName ? fieldName : kNoName);
    };
    gEngineLater.ReportLoadError = [](int16_t kind, int16_t code, int16_t table, int32_t record) {
        if (code == kDamagedRecordCode)
            ReportDamagedRecord(kind, code, table, record);
        else
            ReportFileError(kind, code, table, record);
    };
    // The index is named by its table; the dialog offers no repair.
    gEngineLater.ReportIndexError = [](int16_t code, int16_t index) {
        Str255 table = { 0 };
        const auto& descriptors = IndexDescriptors();
        if (index >= 1 && size_t(index) <= descriptors.size())
            EngineTableName(descriptors[size_t(index - 1)].table, table);
        ShowErrorWithText(kIndexErrorMessage, code, table);
        return false;
    };
    // A real of a value record is the runtime's 8-byte double, copied as it is.
    TheRemainingHelperServices().CopyReal = [](const uint8_t* from, uint8_t* to) { std::memcpy(to, from, 8); };
    gEngineDurability.SetOK = [](bool ok) { SetOK(ok); };
    gEngineDurability.RaiseMemoryError = [](int16_t code) { RaiseLanguageError(kMemoryErrorMessage, code); };
    gEngineQueries.RaiseLanguageError = [](int16_t message, int16_t code) { RaiseLanguageError(message, code); };
    // The variable a query destination names is the process's reference to it.
    gEngineQueries.SetVariableToLong = [](void* variable, int32_t value) {
        if (variable != nullptr)
            SetVariableToLong(*static_cast<const VariableRef*>(variable), value);
    };
}
