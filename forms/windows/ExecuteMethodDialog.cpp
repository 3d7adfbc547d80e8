#include "forms/windows/ExecuteMethodDialog.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/services/DatabaseServices.h"
#include "forms/entry/MethodListDialog.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/InternalDialog.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kMethodProcessKind = 3;
constexpr int32_t kMethodProcessType = 3;
constexpr int32_t kRecordBytes = 44;
constexpr int32_t kGroupAt = 40;

int32_t gProcessCounter = 0;
std::string gPendingMethod;

std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

int32_t NumberOf(const std::string& text, int32_t otherwise)
{
    int32_t out = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() ? out : otherwise;
}

// The access group of a project method by name; 0 for none (or no such method).
int16_t AccessGroupOf(const std::string& name)
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return 0;
    count = std::min(count, TbHandleGetSize(records) / kRecordBytes);
    for (int32_t i = 0; i < count; ++i) {
        const char* record = *records + i * kRecordBytes;
        const uint8_t length = std::min<uint8_t>(uint8_t(record[0]), 31);
        if (std::string(record + 1, length) == name) {
            int16_t group = 0;
            std::memcpy(&group, record + kGroupAt, 2);
            return group;
        }
    }
    return 0;
}

// The entry of a method process: the method its starter handed over.
void RunMethodProcess()
{
    std::string method;
    method.swap(gPendingMethod);
    if (method.empty())
        return;
    if (gTraceNextProcess && gDebuggerHookServices.TraceCurrentProcess) {
        gTraceNextProcess = false;
        gDebuggerHookServices.TraceCurrentProcess();
    }
    gDatabaseServices.RunProjectMethod(method);
}

// The debugger is loaded and has a window to stop in.
bool DebuggerAvailable()
{
    return gDebuggerHookServices.TraceCurrentProcess != nullptr && gErrorDialogServices.CanShowDebugger();
}

class ADialExecProc : public ADial7Q {
public:
    explicit ADialExecProc(std::vector<std::string> names) : ADial7Q("ExecProc"), fNames(std::move(names)) {}

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        std::string rows;
        for (size_t k = 0; k < fNames.size(); ++k)
            rows += (k ? "\r" : "") + fNames[k];
        v["tProcNames"] = rows;
        v["listeProc"] = fNames.empty() ? "0" : "1";
        v["vClientsLists"] = ListItem(kExecuteTargetsList, 7);
        v["cbnewprocess"] = "0";
        v["doisexe"] = "0";
        EnableVariable("bex", !fNames.empty());
        EnableVariable("bDebug", DebuggerAvailable());
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        DialogVariables& v = Variables();
        if (object == "vClientsLists") {
            // Another target runs nothing in a new process or under the debugger.
            const bool here = NumberOf(v["vClientsLists"], 1) <= 1;
            if (!here)
                v["cbnewprocess"] = "0";
            EnableVariable("cbnewprocess", here);
            EnableVariable("bDebug", here && DebuggerAvailable());
            *ended = false;
            return 0;
        }
        if (object == "bex" || object == "bDebug" || NumberOf(v["doisexe"], 0) == 1) {
            fEndedBy = object == "bDebug" ? 2 : 1;
            *ended = true;
        } else {
            // A choice in the list or the check box keeps the dialog open.
            *ended = false;
        }
        return fEndedBy;
    }

    std::string Chosen()
    {
        const int32_t row = NumberOf(Variables()["listeProc"], 0);
        return row >= 1 && size_t(row) <= fNames.size() ? fNames[size_t(row - 1)] : std::string();
    }
    bool NewProcess() { return NumberOf(Variables()["cbnewprocess"], 0) != 0; }
    int fEndedBy = 0;

private:
    std::vector<std::string> fNames;
};

} // namespace

std::string NextMethodProcessName() { return "P_" + std::to_string(gProcessCounter + 1); }

bool RunProjectMethodChosen(const std::string& name, bool debug, bool newProcess)
{
    if (name.empty() || !gDatabaseServices.MethodExists(name))
        return false;
    const int16_t group = AccessGroupOf(name);
    if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr)) {
        RaiseLanguageError(kExecuteMethodAccessError, kExecuteMethodAccessCode);
        return false;
    }
    // Without a debugger to stop in, a debug run is a plain run.
    debug = debug && DebuggerAvailable();
    if (!newProcess) {
        if (debug)
            gDebuggerHookServices.TraceCurrentProcess();
        gDatabaseServices.RunProjectMethod(name);
        return true;
    }
    const std::string processName = "P_" + std::to_string(++gProcessCounter);
    uint8_t pname[32] = { uint8_t(processName.size()) };
    std::memcpy(pname + 1, processName.data(), processName.size());
    gPendingMethod = name;
    // The new process stops at its method's first line; the process's start takes the
    // request.
    if (debug)
        gTraceNextProcess = true;
    const int16_t process =
        LaunchProcess(RunMethodProcess, 1, GetProcessStackSize(kMethodProcessKind), pname, false, kMethodProcessType);
    if (process == 0) {
        gPendingMethod.clear();
        if (debug)
            gTraceNextProcess = false;
        return false;
    }
    SetProcessType(process, kMethodProcessType);
    return true;
}

bool ShowExecuteMethodDialog()
{
    ADialExecProc dialog(RunnableProjectMethods());
    if (dialog.Run() == 0 || dialog.fEndedBy == 0)
        return false;
    const std::string name = dialog.Chosen();
    return RunProjectMethodChosen(name, dialog.fEndedBy == 2, dialog.NewProcess());
}
